// Recording on the real engine, the take read from a WAVE the test synthesises: the count-in,
// the melody track growing while it is sung, the end of a take turned into a song, a take of
// silence, a selection, a take stopped before its range, and a record device that is not there.
#include <gtest/gtest.h>

#include "AudioTrack.h"
#include "Compose.h"
#include "EngineDialogFixture.h"
#include "Globalunit.h"
#include "MelodyFixture.h"
#include "Project.h"
#include "Settings.h"
#include "Undo.h"
#include "WindowTestSupport.h"

namespace {

using dialogtest::CallsOf;
using dialogtest::EngineCalls;
using namespace melodytest;
using namespace model;

class RecordingTest : public MelodyTest {
 protected:
  void Record() {
    if (!recorded) {
      RECORD_ENGINE_CALL(MM_AudioRecord);
      RECORD_ENGINE_CALL(MM_CancelAddUndo);
      RECORD_ENGINE_CALL(MM_AddUndoAfter);
      recorded = true;
    }
    EngineCalls().clear();
    PostMessage(form->Handle(), UM_START_RECORDING, 0, 0);
    Application->ProcessMessages();
  }
  void SetUp() override {
    MelodyTest::SetUp();
    Application->OnMessage = [this](MSG& m, bool&) {
      if (m.message == UM_RECORD_FINISHED) finished = true;
    };
  }
  void TearDown() override {
    Application->OnMessage = nullptr;
    MelodyTest::TearDown();
  }
  // Stop, then the boxes shown until the engine's end of the take has been handled.
  std::vector<std::string> StopAndFinish() {
    finished = false;
    form->StopClick(form);
    return Boxes([&] { EXPECT_TRUE(Await([this] { return finished; })) << "the take did not end"; });
  }
  bool finished = false;
  bool recorded = false;  // the engine calls go through the recorders
};

TEST_F(RecordingTest, FromBarZeroTheCountInShowsOneImagePerBeatOfTheMeter) {
  ASSERT_NO_FATAL_FAILURE(Make());
  WriteHummedWave(Wave("hum.wav"), 100, 0.0, ScaleTune(2, 4));
  setenv("HARMORA_RECORD_WAVE", Wave("hum.wav").c_str(), 1);
  const struct {
    int meter;
    unsigned beatMs;
    std::vector<int> images;
  } cases[] = {{0, 600, {3, 2, 1, 0}}, {1, 600, {2, 1, 0}}, {2, 600, {1, 0}}, {3, 900, {1, 0}}};
  for (const auto& c : cases) {
    form->ResetProject();
    SetTimeSignature(c.meter, true);
    SetTempo(100, true);
    MakeSong(4);
    Record();
    ASSERT_TRUE(form->Recording()) << c.meter;
    ASSERT_TRUE(form->m_countInClock);
    EXPECT_EQ(form->m_countInClock->Interval(), c.beatMs) << c.meter;
    EXPECT_EQ(form->m_songTimer, 0u) << "the song timer waits for the count-in";
    std::vector<int> shown{canvas->BeatHint};
    while (form->m_countInTimer && shown.size() < 8) {
      Application->AdvanceTime(c.beatMs);
      Application->ProcessMessages();
      shown.push_back(canvas->BeatHint);
    }
    EXPECT_EQ(shown.back(), -1) << c.meter;
    shown.pop_back();
    EXPECT_EQ(shown, c.images) << "meter " << c.meter;
    EXPECT_NE(form->m_songTimer, 0u);
    EXPECT_TRUE(form->IsPlaying);
    // Stopped at once: nothing reached the range, the attempt leaves no step behind.
    StopAndFinish();
    EXPECT_EQ(UndoHistory.records.size(), 0u) << c.meter;
    EXPECT_EQ(CallsOf("MM_CancelAddUndo").size(), 1u) << c.meter;
  }
}

TEST_F(RecordingTest, WithASelectionTheTakeStartsOneBarBefore) {
  ASSERT_NO_FATAL_FAILURE(Make());
  WriteHummedWave(Wave("hum.wav"), 75, 0.0, ScaleTune(2, 4));
  setenv("HARMORA_RECORD_WAVE", Wave("hum.wav").c_str(), 1);
  MakeSong(8);
  form->SetView(VIEW_TRACK, true);
  canvas->SetViewMode(VIEW_TRACK);
  canvas->UpdateLayout(false);
  const int row = canvas->FindShowTrack(1, 0);
  ASSERT_GT(row, 0) << "rows " << canvas->ShownRows.size() << " preset " << StagePreset;
  canvas->SelectTrack(row - 1, -1, -1, false);
  SelectedAudioTrack = 0;
  canvas->SetTrackSelection(3, 0, 5, 60, false);
  ASSERT_EQ(canvas->SelFirstBar, 3);
  form->m_playBar = 4;
  form->m_playTick = 10.0;
  Record();
  ASSERT_TRUE(form->Recording());
  ASSERT_EQ(CallsOf("MM_AudioRecord").size(), 1u);
  const std::string call = CallsOf("MM_AudioRecord")[0];
  EXPECT_EQ(call.substr(call.find(',')), ",0,2,3,5.5,2)") << "track, start, range and flags";
  EXPECT_EQ(form->m_playBar, 2);
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  const tagUndoLite* r = UndoHistory.records[0];
  EXPECT_EQ(r->code, UNDO_RECORD);
  EXPECT_EQ(r->param1, 0);
  EXPECT_EQ(r->param2, SongKey);
  EXPECT_EQ(r->param3, -1);
  ASSERT_TRUE(r->before);
  EXPECT_EQ(static_cast<TAudioTrack*>(r->before)->BarCount(), 8);
  EXPECT_EQ(r->after, nullptr);
}

TEST_F(RecordingTest, ADeviceTheEngineCannotOpenIsToldAndTheDeviceFallsBackToTheDefault) {
  ASSERT_NO_FATAL_FAILURE(Make());
  // The engine's answers for a record device that is not there or does not open (SDL's dummy
  // driver always has one): the engine is told to answer them.
  static int answer = 0;
  ::MM_AudioRecord = [](HWND, int, double, double, double, int) { return answer; };
  const struct {
    int code;
    const char* text;
    bool fallsBack;
  } cases[] = {{23, "录音设备不可用。", true}, {3, "录音设备驱动无效。", true}, {46, "录音设备被其它程序占用。", true},
               {1, "内存空间不足。", false}};
  for (const auto& c : cases) {
    answer = c.code;
    RecordDevice = 2;
    RecordInput = 1;
    const auto boxes = Boxes([&] { Record(); });
    ASSERT_EQ(boxes.size(), 1u) << c.code;
    EXPECT_NE(boxes[0].find(c.text), std::string::npos) << boxes[0];
    EXPECT_EQ(RecordDevice, c.fallsBack ? -1 : 2) << c.code;
    EXPECT_EQ(RecordInput, c.fallsBack ? -1 : 1) << c.code;
    EXPECT_FALSE(form->Recording());
    EXPECT_TRUE(UndoHistory.records.empty());
    EXPECT_EQ(SongAudio->Track(0)->BarCount(), 0);
  }
  // In a song the attempt's step is dropped again, with the engine's snapshot.
  MakeSong(4);
  answer = 23;
  Boxes([&] { Record(); });
  EXPECT_TRUE(UndoHistory.records.empty());
  EXPECT_EQ(CallsOf("MM_CancelAddUndo").size(), 1u);
}

TEST_F(RecordingTest, ATakeOfSilenceIsNoMelodyAndAsksForTheRecordVolume) {
  ASSERT_NO_FATAL_FAILURE(Make());
  SetTempo(200, true);
  WriteSilentWave(Wave("silence.wav"), 6.0);
  setenv("HARMORA_RECORD_WAVE", Wave("silence.wav").c_str(), 1);
  Record();
  ASSERT_TRUE(form->Recording());
  RecordFor(2);
  const auto boxes = StopAndFinish();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("无效的主旋律输入\n请调整录音设备音量后重新录音！"), std::string::npos) << boxes[0];
  EXPECT_EQ(ViewMode, VIEW_NONE);
  EXPECT_EQ(SongAudio->Track(0)->BarCount(), 0);
  EXPECT_EQ(SongKey, -1);
  EXPECT_TRUE(UndoHistory.records.empty());
}

TEST_F(RecordingTest, AHummedTakeGrowsTheMelodyTrackAndEndsAsASongInTheStyleView) {
  ASSERT_NO_FATAL_FAILURE(Make());
  SetTempo(200, true);
  // A bar of the song timer counts in before the tune.
  WriteHummedWave(Wave("hum.wav"), 200, 1.2, ScaleTune(4, 4));
  setenv("HARMORA_RECORD_WAVE", Wave("hum.wav").c_str(), 1);
  Record();
  ASSERT_TRUE(form->Recording());
  EXPECT_EQ(ViewMode, VIEW_NONE);
  EXPECT_EQ(SongAudio->Track(0)->BarCount(), 1);
  EXPECT_EQ(canvas->BeatHint, 3);
  // One bar more for every bar the song timer passes.
  for (int bar = 1; bar <= 5; ++bar) {
    ASSERT_TRUE(Await([&] { return form->m_playBar >= bar; }, 5000)) << bar;
    EXPECT_EQ(SongAudio->Track(0)->BarCount(), bar + 1) << bar;
    EXPECT_EQ(canvas->BarCount, bar + 1) << bar;
  }
  const auto boxes = StopAndFinish();
  EXPECT_TRUE(boxes.empty()) << boxes[0];
  EXPECT_EQ(ViewMode, VIEW_STYLE);
  EXPECT_GT(SongOpus.StageCount(), 0);
  EXPECT_GE(SongKey, 0);
  EXPECT_EQ(form->m_playBar, 0);
  EXPECT_EQ(form->m_playTick, 0.0);
  EXPECT_EQ(form->m_preStyleHeight, 26);
  EXPECT_EQ(custom->Height(), 26);
  EXPECT_EQ(custom->Top(), arrange->Top() + form->m_useStyleHeight);
  EXPECT_TRUE(form->m_btnPlay->Enabled());
  EXPECT_FALSE(form->Recording());
}

// The level envelope of a first take shows in the melody track's bars as they are sung: the
// canvas repaints what the song timer wrote, in the placeholder row of a program without a song.
TEST_F(RecordingTest, AFirstTakeDrawsItsLevelIntoTheGrowingMelodyTrack) {
  ASSERT_NO_FATAL_FAILURE(Make());
  // Shown as the start-up shows it.
  canvas->Show();
  Application->ProcessMessages();
  SetTempo(200, true);
  WriteHummedWave(Wave("hum.wav"), 200, 1.2, ScaleTune(4, 4));
  setenv("HARMORA_RECORD_WAVE", Wave("hum.wav").c_str(), 1);
  Record();
  ASSERT_TRUE(form->Recording());
  ASSERT_EQ(ViewMode, VIEW_NONE);
  ASSERT_TRUE(Await([&] { return form->m_playBar >= 3; }, 10000));
  ASSERT_TRUE(form->Recording());
  // Sung from bar 1 on: the slots hold the level.
  const TAudioTrack* melody = SongAudio->Track(0);
  ASSERT_GE(melody->BarCount(), 3);
  int written = 0;
  for (int b = 1; b < 3; ++b)
    for (int s = 0; s < 120; ++s) written += melody->bars[size_t(b)]->slots[s] != 0;
  EXPECT_GT(written, 120) << "no level in the melody track";
  // The pixels of the melody row in bars 1 and 2 as the canvas's repaints left them.
  ASSERT_EQ(canvas->FirstLine, 0);
  const std::shared_ptr<TSurface> shot = Application->WindowPixels(form);
  ASSERT_TRUE(shot);
  const TPoint o = canvas->WindowOffset();
  const int rowTop = canvas->MarginTop + canvas->CursorBandHeight + canvas->BarRowHeight;
  const uint32_t peak = Rgb(RGB(15, 229, 226));
  int drawn = 0;
  for (int x = canvas->BarsLeft + 120; x < canvas->BarsLeft + 360; ++x) {
    bool lit = false;
    for (int y = rowTop; y < rowTop + 30 && !lit; ++y) lit = Argb(shot, o.X + x, o.Y + y) == peak;
    drawn += lit;
  }
  EXPECT_GT(drawn, 120) << "the envelope is not drawn";
  StopAndFinish();
}

}  // namespace

namespace {

class RetakeTest : public RecordingTest {
 protected:
  // A song of four bars in the style view, then a take over its melody track from the start:
  // the count-in on the layer's clock, the take to the song's end (real time).
  void RetakeMelody() {
    SetTempo(200, true);
    MakeSong(4);
    beforeStages = SongOpus.StageCount();
    Take();
  }
  // The take over the song there is.
  void Take() {
    WriteHummedWave(Wave("hum.wav"), 200, 1.2, ScaleTune(4, 4));
    setenv("HARMORA_RECORD_WAVE", Wave("hum.wav").c_str(), 1);
    Record();
    ASSERT_TRUE(form->Recording());
    ASSERT_EQ(SelectedAudioTrack, 0);
    while (form->m_countInTimer) {
      Application->AdvanceTime(form->m_countInTimer);
      Application->ProcessMessages();
    }
    finished = false;
    boxes = Boxes([&] { EXPECT_TRUE(Await([this] { return finished; }, 30000)) << "the take did not end"; });
  }
  int beforeStages = 0;
  std::vector<std::string> boxes;
};

TEST_F(RetakeTest, ATakeOverTheMelodyTrackIsOneStepWithTheMelodyAndTheSectionsBeforeAndAfter) {
  ASSERT_NO_FATAL_FAILURE(Make());
  ASSERT_NO_FATAL_FAILURE(RetakeMelody());
  EXPECT_TRUE(boxes.empty()) << boxes[0];
  EXPECT_GT(form->m_recordEndBar, 0);
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  const tagUndoLite* r = UndoHistory.records[0];
  EXPECT_EQ(r->code, UNDO_RECORD);
  EXPECT_EQ(r->param1, 0);
  EXPECT_EQ(r->param2, 0) << "the key before";
  EXPECT_EQ(r->param3, SongKey) << "the key after";
  ASSERT_TRUE(r->before && r->after && r->extra1 && r->extra2);
  auto* before = static_cast<TAudioTrack*>(r->before);
  ASSERT_EQ(before->BarCount(), 4);
  for (int b = 0; b < 4; ++b) EXPECT_EQ(before->bars[size_t(b)]->slots[0], 1000 + b);
  EXPECT_EQ(static_cast<TAudioTrack*>(r->after)->BarCount(), SongAudio->Track(0)->BarCount());
  EXPECT_EQ(int(static_cast<TOpusStageList*>(r->extra1)->size()), beforeStages);
  EXPECT_EQ(int(static_cast<TOpusStageList*>(r->extra2)->size()), SongOpus.StageCount()) << "the song as rebuilt";
  EXPECT_EQ(r->amend1, STYLE_KIND_STORE);
  EXPECT_EQ(r->amend2, starter.Style()->id);
  EXPECT_EQ(CallsOf("MM_AddUndoAfter").size(), 1u);
  EXPECT_EQ(ViewMode, VIEW_STYLE);
}

// The chord step failing after a change that came with its own step: the step is completed
// as a successful one is, with the song's sections on both sides, so that undoing it keeps
// the sections.
TEST_F(RetakeTest, AFailedChordStepStillCompletesTheStepWithTheUnchangedSections) {
  ASSERT_NO_FATAL_FAILURE(Make());
  ::CM_AutoChords = [](int, int*, uint8_t*, int*, int32_t*) { return -1; };
  ASSERT_NO_FATAL_FAILURE(RetakeMelody());
  EXPECT_EQ(SongOpus.StageCount(), beforeStages) << "the song stays as it was";
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  const tagUndoLite* r = UndoHistory.records[0];
  ASSERT_TRUE(r->after) << "the trimmed melody track as the after bars";
  ASSERT_TRUE(r->extra1 && r->extra2) << "both stage lists";
  EXPECT_EQ(r->param3, SongKey);
  const auto* a = static_cast<TOpusStageList*>(r->extra1);
  const auto* b = static_cast<TOpusStageList*>(r->extra2);
  ASSERT_EQ(int(a->size()), beforeStages);
  ASSERT_EQ(a->size(), b->size());
  for (size_t i = 0; i < a->size(); ++i) EXPECT_EQ((*a)[i]->BarCount(), (*b)[i]->BarCount()) << i;
  EXPECT_EQ(CallsOf("MM_AddUndoAfter").size(), 1u) << "the engine's step is closed";
}

}  // namespace

namespace {

TEST_F(RecordingTest, TheKeyRStartsATakeAndDuringItF12DoesNothing) {
  ASSERT_NO_FATAL_FAILURE(Make());
  WriteHummedWave(Wave("hum.wav"), 75, 0.0, ScaleTune(2, 4));
  setenv("HARMORA_RECORD_WAVE", Wave("hum.wav").c_str(), 1);
  Record();
  ASSERT_TRUE(form->Recording());
  // While the take runs the import is not offered.
  bool dialog = false;
  Application->OnIdle = [&](TObject*) {
    if (Application->ModalLevel() > 0) {
      dialog = true;
      Application->InjectKeyDown(VK_ESCAPE);
      Application->InjectKeyUp(VK_ESCAPE);
    }
  };
  WORD f12 = VK_F12;
  form->FormKeyDown(form, f12, TShiftState());
  Application->OnIdle = nullptr;
  EXPECT_FALSE(dialog);
  StopAndFinish();
  ASSERT_FALSE(form->Recording());
  EngineCalls().clear();
  WORD r = 'R';
  form->FormKeyDown(form, r, TShiftState());
  Application->ProcessMessages();
  EXPECT_EQ(CallsOf("MM_AudioRecord").size(), 1u);
  EXPECT_TRUE(form->Recording());
}

}  // namespace

namespace {

// Ctrl+Z and Ctrl+Shift+Z after a take over the melody track of a song: the step the main
// window restores itself, the melody with the arrangement.
class RetakeUndoTest : public RetakeTest {
 protected:
  struct Song {
    std::vector<int> melody;  // the first slot of every bar of the melody track
    int key = -1;
    std::vector<int> stageBars;
    int32_t styleId = -1;
  };
  static Song Now() {
    Song s;
    for (const tagWaveBar* b : SongAudio->Track(0)->bars) s.melody.push_back(b->slots[0]);
    s.key = SongKey;
    for (const auto* st : SongOpus.stages) s.stageBars.push_back(st->BarCount());
    s.styleId = SongStyleItem && SongStyleItem->Style ? SongStyleItem->Style->id : -1;
    return s;
  }
  static void ExpectSong(const Song& want, const char* when) {
    const Song got = Now();
    EXPECT_EQ(got.melody, want.melody) << when;
    EXPECT_EQ(got.key, want.key) << when;
    EXPECT_EQ(got.stageBars, want.stageBars) << when;
    EXPECT_EQ(got.styleId, want.styleId) << when;
  }
  // Ctrl+Z, with Shift when redo is false, pressed and let go as the user does on the focused
  // main window.
  void CtrlZ(bool undo) {
    TShiftState s(ssCtrl);
    Application->InjectKeyDown(VK_CONTROL, s);
    if (!undo) s << ssShift, Application->InjectKeyDown(VK_SHIFT, s);
    Application->InjectKeyDown('Z', s);
    Application->InjectKeyUp('Z', s);
    if (!undo) Application->InjectKeyUp(VK_SHIFT, s), s >> ssShift;
    Application->InjectKeyUp(VK_CONTROL, s);
    Application->ProcessMessages();
  }
};

TEST_F(RetakeUndoTest, CtrlZRestoresTheMelodyKeySectionsAndStyleAndRewindsAndCtrlShiftZRedoes) {
  ASSERT_NO_FATAL_FAILURE(Make());
  SetTempo(200, true);
  MakeSong(4);
  const Song before = Now();
  ASSERT_EQ(before.melody, (std::vector<int>{1000, 1001, 1002, 1003}));
  ASSERT_EQ(before.styleId, starter.Style()->id);
  ASSERT_NO_FATAL_FAILURE(Take());
  ASSERT_TRUE(boxes.empty()) << boxes[0];
  const Song after = Now();
  ASSERT_NE(after.melody, before.melody);
  ASSERT_EQ(UndoHistory.cursor, 1);
  form->SetFocus();

  form->m_playBar = 2;
  form->m_playTick = 40.0;
  CtrlZ(true);
  EXPECT_EQ(UndoHistory.cursor, 0);
  ExpectSong(before, "after the undo");
  EXPECT_EQ(form->m_playBar, 0);
  EXPECT_EQ(form->m_playTick, 0.0);
  EXPECT_EQ(canvas->PlayCursorBar, 0);
  EXPECT_EQ(form->m_cbKey->GetDefaultItem(), before.key);
  EXPECT_TRUE(form->m_btnPlay->Enabled());

  form->m_playBar = 3;
  CtrlZ(false);
  EXPECT_EQ(UndoHistory.cursor, 1);
  ExpectSong(after, "after the redo");
  EXPECT_EQ(form->m_playBar, 0);
  EXPECT_EQ(form->m_cbKey->GetDefaultItem(), after.key);
}

// The mend's step, completed with the unchanged sections: undone it gives back the melody and
// keeps the sections; redone, the trimmed take and the same sections.
TEST_F(RetakeUndoTest, TheStepOfAFailedChordStepUndoesAndRedoesCleanly) {
  ASSERT_NO_FATAL_FAILURE(Make());
  ::CM_AutoChords = [](int, int*, uint8_t*, int*, int32_t*) { return -1; };
  SetTempo(200, true);
  MakeSong(4);
  const Song before = Now();
  ASSERT_NO_FATAL_FAILURE(Take());
  const Song after = Now();
  ASSERT_EQ(after.stageBars, before.stageBars);
  ASSERT_EQ(UndoHistory.cursor, 1);
  form->SetFocus();
  ASSERT_TRUE(boxes.empty()) << boxes[0];
  CtrlZ(true);
  EXPECT_EQ(UndoHistory.cursor, 0);
  ExpectSong(before, "after the undo");
  EXPECT_GT(SongOpus.StageCount(), 0) << "the song keeps its sections";
  CtrlZ(false);
  EXPECT_EQ(UndoHistory.cursor, 1);
  ExpectSong(after, "after the redo");
}

}  // namespace
