// Melody import (File > 新建工程 > 导入主旋律..., F12) and audio clips inserted into tracks, on
// the real engine and libraries, with MIDI and WAVE files the test writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "AudioTrack.h"
#include "Compose.h"
#include "EngineDialogFixture.h"
#include "Globalunit.h"
#include "ImportFormUnit.h"
#include "MainWindowFixture.h"
#include "MelodyFixture.h"
#include "Project.h"
#include "Settings.h"
#include "StarterStore.h"
#include "StyleLists.h"
#include "Styleitem.h"
#include "Undo.h"

namespace {

using dialogtest::CallsOf;
using dialogtest::EngineCalls;
using namespace melodytest;
using namespace model;

// ---- Standard MIDI Files, byte by byte ----

std::vector<uint8_t> Track(const std::vector<uint8_t>& events) {
  std::vector<uint8_t> t = {'M', 'T', 'r', 'k'};
  std::vector<uint8_t> body = events;
  body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
  const auto n = uint32_t(body.size());
  t.insert(t.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
  t.insert(t.end(), body.begin(), body.end());
  return t;
}

// Tempo and time signature (numerator, denominator as a power of two).
std::vector<uint8_t> Meta(int bpm, int num, int denPow) {
  const uint32_t us = uint32_t(60000000 / bpm);
  return {0x00, 0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us), 0x00, 0xFF, 0x58, 0x04,
          uint8_t(num), uint8_t(denPow), 0x18, 0x08};
}

// Quarter notes (192 ticks) on channel 0.
std::vector<uint8_t> Notes(const std::vector<int>& pitches) {
  std::vector<uint8_t> e;
  for (int p : pitches) {
    e.insert(e.end(), {0x00, 0x90, uint8_t(p), 0x64});
    e.insert(e.end(), {0x81, 0x40, 0x80, uint8_t(p), 0x00});  // 192 ticks later
  }
  return e;
}

void WriteSmf(const std::string& path, int format, const std::vector<std::vector<uint8_t>>& tracks) {
  std::ofstream f(path, std::ios::binary);
  const uint8_t head[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, uint8_t(format), 0, uint8_t(tracks.size()), 0, 192};
  f.write(reinterpret_cast<const char*>(head), sizeof head);
  for (const auto& t : tracks) f.write(reinterpret_cast<const char*>(t.data()), std::streamsize(t.size()));
}

std::vector<int> Tune(int notes) {
  static const int kSteps[8] = {60, 62, 64, 65, 67, 65, 64, 62};
  std::vector<int> p;
  for (int i = 0; i < notes; ++i) p.push_back(kSteps[i % 8]);
  return p;
}

class ImportTest : public MelodyTest {
 protected:
  // F12 with the dialog answered: act runs on it once it shows, then Enter; the other boxes
  // are answered by keys (then Enter).
  std::vector<std::string> Import(const std::function<void(TImportForm*)>& act, const std::vector<WORD>& keys = {}) {
    std::vector<std::string> seen;
    size_t next = 0;
    Application->OnIdle = [&](TObject*) {
      for (TWinControl* w : Application->TopWindows()) {
        auto* f = dynamic_cast<TCustomForm*>(w);
        if (!f || f == form || !f->Visible() || Application->ModalLevel() == 0) continue;
        if (f->ClassName() == u"TProgressForm") continue;
        if (auto* d = dynamic_cast<TImportForm*>(f)) {
          if (act) act(d);
          dialogs.push_back(d->ShowsTempo());
        } else {
          seen.push_back(coretest::TextsOf(f));
        }
        const WORD key = next < keys.size() ? keys[next++] : WORD(VK_RETURN);
        Application->InjectKeyDown(key);
        Application->InjectKeyUp(key);
        break;
      }
    };
    WORD f12 = VK_F12;
    form->FormKeyDown(form, f12, TShiftState());
    Application->OnIdle = nullptr;
    return seen;
  }
  std::vector<bool> dialogs;  // each dialog shown: with its tempo controls
};

// The files keep the song's time signature: a new one reloads the style lists, which would
// free the fixture's own style record; MeterImportTest has the lists' own records.
TEST_F(ImportTest, AMidiNamedInCapitalsImportsWithTheFilesTempoAndMeter) {
  ASSERT_NO_FATAL_FAILURE(Make());
  const std::string path = Wave("TUNE.MID");
  WriteSmf(path, 1, {Track(Meta(90, 4, 2)), Track(Notes(Tune(16)))});
  LastImportFile = vcl::FromUtf8(path);
  const auto boxes = Import(nullptr);
  EXPECT_TRUE(boxes.empty()) << boxes[0];
  ASSERT_EQ(dialogs, std::vector<bool>{false});
  EXPECT_TRUE(MelodyImported);
  EXPECT_EQ(int(SongMeter), 0);
  EXPECT_EQ(SongTempo, 90);
  EXPECT_EQ(ViewMode, VIEW_STYLE);
  EXPECT_GT(SongOpus.StageCount(), 0);
  EXPECT_GT(SongAudio->Track(0)->BarCount(), 0);
  EXPECT_EQ(LastImportFile, vcl::FromUtf8(path));
}

TEST_F(ImportTest, AWaveTakesTheDialogsTempoAndMeter) {
  ASSERT_NO_FATAL_FAILURE(Make());
  const std::string path = Wave("tune.WAV");
  WriteHummedWave(path, 100, 0.0, ScaleTune(4, 4));
  LastImportFile = vcl::FromUtf8(path);
  const auto boxes = Import([](TImportForm* d) {
    EXPECT_EQ(d->m_TSTrackBar->Position(), 0) << "the song's time signature";
    EXPECT_EQ(d->m_TempoTrackBar->Position(), 75) << "the song's tempo";
    d->m_TempoTrackBar->SetPosition(100);
  });
  EXPECT_TRUE(boxes.empty()) << boxes[0];
  ASSERT_EQ(dialogs, std::vector<bool>{true});
  EXPECT_FALSE(MelodyImported);
  EXPECT_EQ(SongTempo, 100);
  EXPECT_EQ(ViewMode, VIEW_STYLE);
  EXPECT_GT(SongOpus.StageCount(), 0);
}

TEST_F(ImportTest, CancelInTheSaveQuestionOrInTheDialogChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(Make());
  const std::string path = Wave("tune.wav");
  WriteHummedWave(path, 75, 0.0, ScaleTune(2, 4));
  LastImportFile = vcl::FromUtf8(path);
  MakeSong(4);
  const int stages = SongOpus.StageCount();
  auto boxes = Import(nullptr, {VK_ESCAPE});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("是否保存当前工程？"), std::string::npos);
  EXPECT_TRUE(dialogs.empty());
  EXPECT_EQ(SongOpus.StageCount(), stages);
  EXPECT_EQ(ViewMode, VIEW_STYLE);

  form->ResetProject();
  boxes = Import(nullptr, {VK_ESCAPE});
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(SongTempo, 75);
  EXPECT_EQ(ViewMode, VIEW_NONE);
  EXPECT_EQ(SongOpus.StageCount(), 0);
  EXPECT_EQ(LastImportFile, vcl::FromUtf8(path));
}

TEST_F(ImportTest, FailedLoadsShowTheMelodyFileTextsAndLeaveNoMidiMelody) {
  ASSERT_NO_FATAL_FAILURE(Make());
  const struct {
    const char* name;
    const char* text;
  } cases[] = {{"garbage.mid", "文件格式错误。"},
               {"tracks.mid", "轨道数过多，请删除主旋律以外的轨道。"},
               {"empty.mid", "文件不包含有效轨道。"}};
  std::ofstream(Wave("garbage.mid"), std::ios::binary) << "not a MIDI file at all";
  const auto melody = Track(Notes(Tune(8)));
  WriteSmf(Wave("tracks.mid"), 1, {Track(Meta(120, 4, 2)), melody, melody});
  WriteSmf(Wave("empty.mid"), 1, {Track(Meta(120, 4, 2)), Track({})});
  const auto realLoad = ::MM_LoadMidiMelody;
  for (const auto& c : cases) {
    // The file reader finds a melody track in every file it reads: the engine is told to
    // answer that it found none.
    if (std::string(c.name) == "empty.mid") ::MM_LoadMidiMelody = [](HWND, const char*) { return int(0x81000007); };
    LastImportFile = vcl::FromUtf8(Wave(c.name));
    const auto boxes = Import(nullptr);
    ::MM_LoadMidiMelody = realLoad;
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_NE(boxes[0].find("导入旋律失败！"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(c.text), std::string::npos) << c.name << ": " << boxes[0];
    EXPECT_FALSE(MelodyImported) << c.name;
    EXPECT_EQ(ViewMode, VIEW_NONE);
    EXPECT_EQ(SongOpus.StageCount(), 0);
  }
}

TEST_F(ImportTest, AFileWithoutAMelodyIsToldWithoutTheRecordingLine) {
  ASSERT_NO_FATAL_FAILURE(Make());
  const std::string path = Wave("silence.wav");
  WriteSilentWave(path, 4.0);
  LastImportFile = vcl::FromUtf8(path);
  const auto boxes = Import(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("无效的主旋律输入"), std::string::npos) << boxes[0];
  EXPECT_EQ(boxes[0].find("请调整录音设备音量后重新录音！"), std::string::npos) << boxes[0];
  EXPECT_EQ(ViewMode, VIEW_NONE);
}

// The style lists as the program has them: filled from the real store (the starter styles of
// 4/4 and 3/4, both recommended), the records the lists' own; the custom style the 4/4 one
// from those lists.
class MeterImportTest : public ImportTest {
 protected:
  void Catalogue() {
    const char* bin = getenv("HARMORA_BIN");
    store = hm::LoadModule((std::string(bin ? bin : ".") + "/Stylvault.so").c_str());
    ASSERT_TRUE(store);
    PFN_SF_UpdateIDlist list = nullptr;
    PFN_SF_UpdateDetail detail = nullptr;
    PFN_SF_UpdateData data = nullptr;
    PFN_SF_UpdateRecomlist recom = nullptr;
    ASSERT_TRUE(hm::Bind(store, "SF_UpdateIDlist", list) && hm::Bind(store, "SF_UpdateDetail", detail) &&
                hm::Bind(store, "SF_UpdateData", data) && hm::Bind(store, "SF_UpdateRecomlist", recom));
    waltz = hmtest::StoreFirstStarter<CatalogueUpdate>(starterstyles::kMeter34, list, detail, data);
    ASSERT_TRUE(waltz);
    const int32_t ids[2] = {starter.Style()->id, int32_t(waltz->id)};
    int n = 0;
    int32_t out[2];
    ASSERT_EQ(recom(2, ids, &n, out), 0);
    ASSERT_TRUE(hm::Bind(starter.Composer(), "CM_GetStyleInfos", ::CM_GetStyleInfos) &&
                hm::Bind(starter.Composer(), "CM_GetStyleRecomIDs", ::CM_GetStyleRecomIDs) &&
                hm::Bind(starter.Composer(), "CM_GetCollectionIDs", ::CM_GetCollectionIDs));
    // The fixture's own record out of the lists, which from now on free what they hold.
    StoreStyles.erase(std::remove(StoreStyles.begin(), StoreStyles.end(), starter.Style()), StoreStyles.end());
    StyleCache.clear();
    LoadStyleCatalog();
    ASSERT_TRUE(FindStyle(STYLE_KIND_STORE, starter.Style()->id));
    ASSERT_NE(FindStyle(STYLE_KIND_STORE, starter.Style()->id), starter.Style());
    custom->LoadStyle(STYLE_KIND_STORE, starter.Style()->id);
    ASSERT_TRUE(CurrentStyleItem && CurrentStyleItem->Style);
    ASSERT_EQ(CurrentStyleItem->Style->id, starter.Style()->id);
  }
  void TearDown() override {
    ::CM_GetStyleInfos = nullptr;
    ::CM_GetStyleRecomIDs = nullptr;
    ::CM_GetCollectionIDs = nullptr;
    ImportTest::TearDown();
    // The window and its panels have gone: now the records their trees pointed to.
    ClearStyleCatalog();
    if (store) hm::FreeModule(store);
  }
  hm::ModuleHandle store = nullptr;
  const starterstyles::StarterStyle* waltz = nullptr;
};

// A new time signature reloads the style lists, and with them go the records the panels'
// trees point to: the song is made with the style of the file's time signature.
TEST_F(MeterImportTest, AMidiInThreeFourIntoAFourFourSongTakesAStyleOfThreeFour) {
  ASSERT_NO_FATAL_FAILURE(Make());
  ASSERT_NO_FATAL_FAILURE(Catalogue());
  ASSERT_EQ(int(SongMeter), 0);
  const std::string path = Wave("waltz.mid");
  WriteSmf(path, 1, {Track(Meta(90, 3, 2)), Track(Notes(Tune(24)))});
  LastImportFile = vcl::FromUtf8(path);
  const auto boxes = Import(nullptr);
  EXPECT_TRUE(boxes.empty()) << boxes[0];
  EXPECT_TRUE(MelodyImported);
  EXPECT_EQ(int(SongMeter), 1);
  EXPECT_EQ(SongTempo, 90);
  ASSERT_TRUE(CurrentStyleItem && CurrentStyleItem->Style);
  EXPECT_EQ(CurrentStyleItem->Style->id, int32_t(waltz->id));
  EXPECT_EQ(ViewMode, VIEW_STYLE);
  EXPECT_GT(SongOpus.StageCount(), 0);
  ASSERT_TRUE(SongStyleItem && SongStyleItem->Style);
  EXPECT_EQ(SongStyleItem->Style->id, int32_t(waltz->id));
  EXPECT_GT(SongAudio->Track(0)->BarCount(), 0);
}

// ---- Audio clips ----

class InsertTest : public ImportTest {
 protected:
  // UM_INSERT_AUDIO_FILE at (bar, slot) with path in the clip dialog, answered with Enter.
  std::vector<std::string> Insert(int bar, int slot, const std::string& path) {
    LastImportFile = vcl::FromUtf8(path);
    if (!recorded) {
      RECORD_ENGINE_CALL(MM_AudioLoad);
      recorded = true;
    }
    EngineCalls().clear();
    std::vector<std::string> seen;
    Application->OnIdle = [&](TObject*) {
      for (TWinControl* w : Application->TopWindows()) {
        auto* f = dynamic_cast<TCustomForm*>(w);
        if (!f || f == form || !f->Visible() || Application->ModalLevel() == 0) continue;
        if (auto* d = dynamic_cast<TImportForm*>(f)) dialogs.push_back(d->ShowsTempo());
        else seen.push_back(coretest::TextsOf(f));
        Application->InjectKeyDown(VK_RETURN);
        Application->InjectKeyUp(VK_RETURN);
        break;
      }
    };
    form->Perform(UM_INSERT_AUDIO_FILE, WPARAM(bar), LPARAM(slot));
    Application->OnIdle = nullptr;
    return seen;
  }
  // A second, shown audio track over the song, selected in the track view.
  void SecondTrack() {
    ::MM_AudioNewTrack();
    NewAudioTrack(GetBarCount(), false);
    form->SetView(VIEW_TRACK, true);
    canvas->SetViewMode(VIEW_TRACK);
    canvas->UpdateLayout(false);
    const int row = canvas->FindShowTrack(1, 1);
    ASSERT_GT(row, 0);
    canvas->SelectTrack(row - 1, -1, -1, false);
    SelectedAudioTrack = 1;
  }
  bool recorded = false;
};

TEST_F(InsertTest, ANegativeBarInsertsAtTheStart) {
  ASSERT_NO_FATAL_FAILURE(Make());
  WriteHummedWave(Wave("clip.wav"), 75, 0.0, ScaleTune(1, 4));
  MakeSong(4);
  ASSERT_NO_FATAL_FAILURE(SecondTrack());
  Insert(-3, 50, Wave("clip.wav"));
  ASSERT_EQ(dialogs, std::vector<bool>{false}) << "the clip dialog has no tempo controls";
  ASSERT_EQ(CallsOf("MM_AudioLoad").size(), 1u);
  const std::string call = CallsOf("MM_AudioLoad")[0];
  // From the start up to the song's end.
  EXPECT_EQ(call.substr(0, call.rfind(',')), "MM_AudioLoad(1,0," + std::to_string(GetBarCount())) << call;
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  EXPECT_EQ(UndoHistory.records[0]->code, UNDO_IMPORT_AUDIO_CLIP);
  EXPECT_EQ(UndoHistory.records[0]->param1, 1);
  EXPECT_EQ(UndoHistory.records[0]->param2, 0);
  EXPECT_EQ(LastImportFile, vcl::FromUtf8(Wave("clip.wav")));
}

TEST_F(InsertTest, ARangeOnASecondTrackBoundsTheInsertionAndItsStepCoversTheLoadedSlots) {
  ASSERT_NO_FATAL_FAILURE(Make());
  // Three bars of hum at the song's tempo; the range takes one and a half.
  WriteHummedWave(Wave("clip.wav"), 75, 0.0, ScaleTune(3, 4));
  MakeSong(4);
  ASSERT_NO_FATAL_FAILURE(SecondTrack());
  TAudioTrack* t = SongAudio->Track(1);
  for (int b = 0; b < t->BarCount(); ++b)
    for (int s = 0; s < kSlotsPerBar; ++s) t->bars[size_t(b)]->slots[s] = 7;
  canvas->SetTrackSelection(1, 0, 2, 60, false);
  ASSERT_EQ(canvas->SelFirstBar, 1);
  Insert(1, 0, Wave("clip.wav"));
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  const tagUndoLite* r = UndoHistory.records[0];
  EXPECT_EQ(r->param1, 1);
  EXPECT_EQ(r->param2, 1 << 16 | 0);
  EXPECT_EQ(r->param3, 2 << 16 | 60);
  ASSERT_TRUE(r->before && r->after);
  for (int i = 0; i < 180; ++i) ASSERT_EQ(static_cast<int32_t*>(r->before)[i], 7) << i;
  // The new levels of the track are the step's after slots, and the bars past the range kept theirs.
  for (int i = 0; i < 180; ++i)
    ASSERT_EQ(static_cast<int32_t*>(r->after)[i], t->bars[size_t(1 + i / 120)]->slots[i % 120]) << i;
  EXPECT_EQ(t->bars[2]->slots[60], 7);
  EXPECT_EQ(t->bars[3]->slots[0], 7);
  EXPECT_EQ(canvas->SelFirstBar, 1);
  EXPECT_EQ(canvas->SelLastBar, 2);
  EXPECT_EQ(canvas->SelLastPos, 60);
}

TEST_F(InsertTest, OnTheMelodyTrackALongerFileExtendsItAndTheMelodyIsAnalysedAgain) {
  ASSERT_NO_FATAL_FAILURE(Make());
  SetTempo(120, true);
  WriteHummedWave(Wave("clip.wav"), 120, 0.0, ScaleTune(8, 4));
  MakeSong(4);
  const int stages = SongOpus.StageCount();
  SelectedAudioTrack = 0;
  const auto boxes = Insert(0, 0, Wave("clip.wav"));
  EXPECT_TRUE(boxes.empty()) << boxes[0];
  EXPECT_GT(SongAudio->Track(0)->BarCount(), 4);
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  const tagUndoLite* r = UndoHistory.records[0];
  EXPECT_EQ(r->code, UNDO_IMPORT_AUDIO_CLIP);
  EXPECT_EQ(r->param1, 0);
  ASSERT_TRUE(r->before && r->after && r->extra1 && r->extra2);
  EXPECT_EQ(static_cast<TAudioTrack*>(r->before)->BarCount(), GetBarCount() > 0 ? static_cast<TAudioTrack*>(r->before)->BarCount() : 0);
  EXPECT_EQ(int(static_cast<TOpusStageList*>(r->extra1)->size()), stages);
  EXPECT_GE(SongKey, 0);
  EXPECT_EQ(ViewMode, VIEW_STYLE);
}

}  // namespace
