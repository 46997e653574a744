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

// The exports bound, each list written once for the declarations and the binding.
#define TST_COMPOSER_EXPORTS(X) \
  X(CM_GetVersion) \
  X(CM_Initialize) \
  X(CM_Release) \
  X(CM_Clear) \
  X(CM_Compose) \
  X(CM_GetStyleInfos) \
  X(CM_GetStyleInfo) \
  X(CM_CheckStyle) \
  X(CM_GetStyleRecomIDs) \
  X(CM_SetMelodyNotes) \
  X(CM_AutoChords) \
  X(CM_GetNextLocalID) \
  X(CM_SaveLocalStyle) \
  X(CM_ChangeLocalStyle) \
  X(CM_DeleteLocalStyle) \
  X(CM_AddTempSegment) \
  X(CM_DeleteTempSegment) \
  X(CM_DeleteTempStyle) \
  X(CM_ProjBackupStyle) \
  X(CM_ProjRestoreStyle) \
  X(CM_GetCollectionIDs) \
  X(CM_SetCollectionStyle) \
  X(CM_MakeStyle)
#define TST_STORE_EXPORTS(X) \
  X(SF_Initialize) \
  X(SF_Release) \
  X(SF_UpdateIDlist) \
  X(SF_UpdateDetail) \
  X(SF_UpdateData) \
  X(SF_GetInfo) \
  X(SF_GetLocalInfos)

namespace tst {

// The member names equal the export names, so one token gives the pointer type, the member and the
// string looked up. The pointers start null, which lets TearDown tell how far SetUp got.
struct Api {
  hm::ModuleHandle cm = nullptr, sf = nullptr;
#define FN(name) PFN_##name name = nullptr;
  TST_COMPOSER_EXPORTS(FN)
  TST_STORE_EXPORTS(FN)
#undef FN
};

// The trace lines of the running test, and whether one ends in text.
inline std::vector<std::string> Lines() { return hmtest::TraceCapture::Lines(); }
inline bool Traced(const std::string& text) { return hmtest::TraceCapture::Saw(text); }

// Each test gets freshly bound modules and its own profile folder. The order matters: the store
// starts on the folder before the composer is initialised, and the composer is released before the
// store.
class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string bin = getenv("HARMORA_BIN") ? getenv("HARMORA_BIN") : ".";
    api.cm = hm::LoadModule((bin + "/Arrangix.so").c_str());
    api.sf = hm::LoadModule((bin + "/Stylvault.so").c_str());
    ASSERT_TRUE(api.cm && api.sf);
// A fatal assertion leaves SetUp at the first export that cannot be bound and prints its name. The
// test body is then skipped, but TearDown still runs.
#define B(name) ASSERT_TRUE(hm::Bind(api.cm, #name, api.name)) << #name;
    TST_COMPOSER_EXPORTS(B)
#undef B
#define B(name) ASSERT_TRUE(hm::Bind(api.sf, #name, api.name)) << #name;
    TST_STORE_EXPORTS(B)
#undef B
    char tmpl[] = "/tmp/arrangix-test-XXXXXX";
    // mkdtemp writes the final name over the X characters, so the template has to be a writable
    // array and not a string literal.
    ASSERT_TRUE(mkdtemp(tmpl));
    base = tmpl;
    api.SF_Initialize(0, base.c_str());
    // Capture starts before CM_Initialize, so a test can also see the lines traced while the
    // module starts.
    trace.emplace();
    ASSERT_EQ(api.CM_Initialize(), 0);
  }
  // Runs after a failed SetUp too, hence the null checks. The libraries are freed last because the
  // release functions called above live in them.
  void TearDown() override {
    if (api.CM_Release) api.CM_Release();
    trace.reset();
    if (api.SF_Release) api.SF_Release();
    // An empty base means SetUp stopped before the folder was made. The error_code overload keeps
    // a failed removal from throwing out of TearDown.
    if (!base.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(base, ignored);
    }
    hm::FreeModule(api.sf);
    hm::FreeModule(api.cm);
  }

  // Puts a catalogue style into the store: list entry, information record, data.
  void AddStoreStyle(uint32_t id, const std::vector<uint8_t>& blob, int bpm = 120, int meter = 0) {
    // An assertion that fails here returns from this helper alone; the calling test records the
    // failure and carries on.
    CatalogueUpdate u{id, 0, 0, 0};
    int outCount = 0;
    int32_t outIds[1];
    ASSERT_EQ(api.SF_UpdateIDlist(1, &u, &outCount, outIds), 0);
    std::vector<uint8_t> rec(1780, 0);
    // The tempo is stored low byte first: 120 gives 0x78, 0x00 and 300 gives 0x2C, 0x01. The meter
    // follows in byte 10 and the name starts at byte 60.
    rec[8] = uint8_t(bpm);
    rec[9] = uint8_t(bpm >> 8);
    rec[10] = uint8_t(meter);
    rec[16] = 0x01;
    std::strcpy((char*)rec.data() + 60, "Test style");
    ASSERT_EQ(api.SF_UpdateDetail(int(id), rec.data()), 0);
    ASSERT_EQ(api.SF_UpdateData(int(id), int(blob.size()), blob.data()), 0);
  }
  // Takes the record's meter from the style itself, so that the record and the data agree.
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
    // Both lengths go in as capacities and come back as the bytes used, which is why the buffers
    // are cut to them after the call.
    uint32_t len = capacity, slen = summaryCapacity;
    r.code = api.CM_Compose(&len, r.data.data(), meter, tempo, int(stages.size()), stages.data(), autoChannels,
                            withSummary ? &slen : nullptr, withSummary ? r.summary.data() : nullptr);
    r.data.resize(len);
    r.summary.resize(withSummary ? slen : 0);
    // The bytes are parsed on success alone; after a failure file stays default-built and code is
    // what to look at.
    if (r.code == 0) r.file = ReadMidi(r.data.data(), r.data.size());
    return r;
  }

  Api api;
  std::string base;
  std::optional<hmtest::TraceCapture> trace;  // from the store's start to the module's release
};

// A stage over parts; the chord rows are owned by the holder.
struct StageBuilder {
  // The three vectors run in parallel: entry i of each belongs to stage i.
  std::vector<std::vector<uint8_t>> rows;
  std::vector<std::vector<tagComposeTrack>> parts;
  std::vector<tagStage> stages;

  // One chord per beat group: chords as (root, type) per beat, 4 beats a bar.
  void Add(uint8_t kind, uint8_t key, int bars, const std::vector<std::pair<int, int>>& beatChords,
           std::vector<tagComposeTrack> p) {
    std::vector<uint8_t> r;
    // Stages of kind 2 and above get an empty row, which Build turns into a null chord pointer;
    // they rely on the key instead.
    if (kind < 2) {
      r.assign(size_t(bars) * 8, 0);
      for (int b = 0; b < bars; ++b)
        for (int j = 0; j < 4; ++j) {
          // The list is repeated over the whole stage, so it may be shorter than a bar or span
          // several. It must not be empty for kinds 0 and 1, because its size is the divisor.
          auto c = beatChords[(b * 4 + j) % beatChords.size()];
          // A bar takes eight bytes, four roots and then four types. Beat 2 of bar 1 has its root
          // at byte 10 and its type at byte 14.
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
  // The stages point into this builder, so it has to outlive the compose call. Calling Build again
  // without an Add in between yields the same stages.
  std::vector<tagStage>& Build() {
    for (size_t i = 0; i < stages.size(); ++i) {
      stages[i].chords = rows[i].empty() ? nullptr : rows[i].data();
      stages[i].partCount = int(parts[i].size());
      stages[i].parts = parts[i].empty() ? nullptr : parts[i].data();
    }
    return stages;
  }
};

// Values are narrowed to bytes, so 255 passes unchanged as the "not set" program or channel. For
// intros and outros the tests pass 0x10 for segment 0 in major and 0x21 for segment 1 in minor.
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
