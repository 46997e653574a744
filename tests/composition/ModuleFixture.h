// The composition module over the real style store in a fresh profile folder.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "Arrangix.h"
#include "Module.h"
#include "TestSupport.h"
#include "TraceCapture.h"

namespace tst {

struct Api {
  hm::ModuleHandle cm = nullptr, sf = nullptr;
#define FN(name) decltype(&::name) name = nullptr
  FN(CM_GetVersion);
  FN(CM_Initialize);
  FN(CM_Release);
  FN(CM_Clear);
  FN(CM_Compose);
  FN(CM_GetStyleInfos);
  FN(CM_GetStyleInfo);
  FN(CM_CheckStyle);
  FN(CM_GetStyleRecomIDs);
  FN(CM_SetMelodyNotes);
  FN(CM_AutoChords);
  FN(CM_GetNextLocalID);
  FN(CM_SaveLocalStyle);
  FN(CM_ChangeLocalStyle);
  FN(CM_DeleteLocalStyle);
  FN(CM_AddTempSegment);
  FN(CM_DeleteTempSegment);
  FN(CM_DeleteTempStyle);
  FN(CM_ProjBackupStyle);
  FN(CM_ProjRestoreStyle);
  FN(CM_GetCollectionIDs);
  FN(CM_SetCollectionStyle);
  FN(CM_MakeStyle);
  FN(SF_Initialize);
  FN(SF_Release);
  FN(SF_UpdateIDlist);
  FN(SF_UpdateDetail);
  FN(SF_UpdateData);
  FN(SF_GetInfo);
  FN(SF_GetLocalInfos);
#undef FN
};

// The trace lines of the running test, and whether one ends in text.
inline std::vector<std::string> Lines() { return hmtest::TraceCapture::Lines(); }
inline bool Traced(const std::string& text) { return hmtest::TraceCapture::Saw(text); }

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string bin = getenv("HARMORA_BIN") ? getenv("HARMORA_BIN") : ".";
    api.cm = hm::LoadModule((bin + "/Arrangix.so").c_str());
    api.sf = hm::LoadModule((bin + "/Stylvault.so").c_str());
    ASSERT_TRUE(api.cm && api.sf);
#define B(m, name) ASSERT_TRUE(hm::Bind(api.m, #name, api.name)) << #name
    B(cm, CM_GetVersion);
    B(cm, CM_Initialize);
    B(cm, CM_Release);
    B(cm, CM_Clear);
    B(cm, CM_Compose);
    B(cm, CM_GetStyleInfos);
    B(cm, CM_GetStyleInfo);
    B(cm, CM_CheckStyle);
    B(cm, CM_GetStyleRecomIDs);
    B(cm, CM_SetMelodyNotes);
    B(cm, CM_AutoChords);
    B(cm, CM_GetNextLocalID);
    B(cm, CM_SaveLocalStyle);
    B(cm, CM_ChangeLocalStyle);
    B(cm, CM_DeleteLocalStyle);
    B(cm, CM_AddTempSegment);
    B(cm, CM_DeleteTempSegment);
    B(cm, CM_DeleteTempStyle);
    B(cm, CM_ProjBackupStyle);
    B(cm, CM_ProjRestoreStyle);
    B(cm, CM_GetCollectionIDs);
    B(cm, CM_SetCollectionStyle);
    B(cm, CM_MakeStyle);
    B(sf, SF_Initialize);
    B(sf, SF_Release);
    B(sf, SF_UpdateIDlist);
    B(sf, SF_UpdateDetail);
    B(sf, SF_UpdateData);
    B(sf, SF_GetInfo);
    B(sf, SF_GetLocalInfos);
#undef B
    char tmpl[] = "/tmp/arrangix-test-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    base = tmpl;
    api.SF_Initialize(0, base.c_str());
    trace.emplace();
    ASSERT_EQ(api.CM_Initialize(), 0);
  }
  void TearDown() override {
    if (api.CM_Release) api.CM_Release();
    trace.reset();
    if (api.SF_Release) api.SF_Release();
    if (!base.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(base, ignored);
    }
    hm::FreeModule(api.sf);
    hm::FreeModule(api.cm);
  }

  // Puts a catalogue style into the store: list entry, information record, data.
  void AddStoreStyle(uint32_t id, const std::vector<uint8_t>& blob, int bpm = 120, int meter = 0) {
    CatalogueUpdate u{id, 0, 0, 0};
    int outCount = 0;
    int32_t outIds[1];
    ASSERT_EQ(api.SF_UpdateIDlist(1, &u, &outCount, outIds), 0);
    std::vector<uint8_t> rec(1780, 0);
    rec[8] = uint8_t(bpm);
    rec[9] = uint8_t(bpm >> 8);
    rec[10] = uint8_t(meter);
    rec[16] = 0x01;
    std::strcpy((char*)rec.data() + 60, "Test style");
    ASSERT_EQ(api.SF_UpdateDetail(int(id), rec.data()), 0);
    ASSERT_EQ(api.SF_UpdateData(int(id), int(blob.size()), blob.data()), 0);
  }
  void AddStoreStyle(uint32_t id, const Style& s, int bpm = 120) { AddStoreStyle(id, Blob(s), bpm, s.meter); }

  struct Result {
    int code = 0;
    std::vector<uint8_t> data, summary;
    MidiFile file;
  };
  Result Compose(std::vector<tagStage>& stages, int meter = 0, int tempo = 120, bool autoChannels = false,
                 bool withSummary = true, uint32_t capacity = 2000000, uint32_t summaryCapacity = 1000000) {
    Result r;
    r.data.assign(capacity, 0);
    r.summary.assign(summaryCapacity, 0);
    uint32_t len = capacity, slen = summaryCapacity;
    r.code = api.CM_Compose(&len, r.data.data(), meter, tempo, int(stages.size()), stages.data(), autoChannels,
                            withSummary ? &slen : nullptr, withSummary ? r.summary.data() : nullptr);
    r.data.resize(len);
    r.summary.resize(withSummary ? slen : 0);
    if (r.code == 0) r.file = ReadMidi(r.data.data(), r.data.size());
    return r;
  }

  Api api;
  std::string base;
  std::optional<hmtest::TraceCapture> trace;  // from the store's start to the module's release
};

// A stage over parts; the chord rows are owned by the holder.
struct StageBuilder {
  std::vector<std::vector<uint8_t>> rows;
  std::vector<std::vector<tagComposeTrack>> parts;
  std::vector<tagStage> stages;

  // One chord per beat group: chords as (root, type) per beat, 4 beats a bar.
  void Add(uint8_t kind, uint8_t key, int bars, const std::vector<std::pair<int, int>>& beatChords,
           std::vector<tagComposeTrack> p) {
    std::vector<uint8_t> r;
    if (kind < 2) {
      r.assign(size_t(bars) * 8, 0);
      for (int b = 0; b < bars; ++b)
        for (int j = 0; j < 4; ++j) {
          auto c = beatChords[(b * 4 + j) % beatChords.size()];
          r[b * 8 + j] = uint8_t(c.first);
          r[b * 8 + 4 + j] = uint8_t(c.second);
        }
    }
    rows.push_back(r);
    parts.push_back(p);
    tagStage s{};
    s.kind = kind;
    s.key = key;
    s.barCount = bars;
    stages.push_back(s);
  }
  std::vector<tagStage>& Build() {
    for (size_t i = 0; i < stages.size(); ++i) {
      stages[i].chords = rows[i].empty() ? nullptr : rows[i].data();
      stages[i].partCount = int(parts[i].size());
      stages[i].parts = parts[i].empty() ? nullptr : parts[i].data();
    }
    return stages;
  }
};

inline tagComposeTrack Part(int id, int segment, int src, int out, int program, int volume = 100, int key = 0,
                            int kind = 0) {
  tagComposeTrack p{};
  p.styleKind = kind;
  p.styleId = id;
  p.segment = uint8_t(segment);
  p.sourceChannel = uint8_t(src);
  p.outputChannel = uint8_t(out);
  p.program = uint8_t(program);
  p.volume = uint8_t(volume);
  p.groupKey = uint8_t(key);
  return p;
}

}  // namespace tst
