// The mixer popup on the headless screen with the engine's calls noted: its columns by song,
// the undo records of the columns (none for the levels), its own undo and redo steps, the
// delayed step, the lock, and the ways it closes.
#include "EditorFixture.h"
#include "Messages.h"
#include "Project.h"
#include "Settings.h"
#include "VolumeFormUnit.h"

using namespace model;

namespace {

class MixerTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ::MM_SetStreamVolume = [](int stream, float v) {
      Calls().push_back(Format("Stream(%d,%.2f)", stream, double(v)));
      return 0;
    };
    ::MM_SetAudioTrackParam = [](int track, int param, float value) {
      Calls().push_back(Format("Audio(%d,%d,%.2f)", track, param, double(value)));
      return 0;
    };
    SpeakerVolume = 0.8f;
    RecordVolume = 0.5f;
    AccompanimentVolume = 1.0f;
    AccompanimentMuted = false;
  }
  void TearDown() override {
    delete mixer;
    EditorTest::TearDown();
  }
  // count audio tracks in all (track 0 included), each of two bars at volume 80.
  void Song(int count, bool stages = true) {
    if (stages) MakeSong({{0, 2}});
    for (int i = 1; i < count; ++i) NewAudioTrack(2, false)->volume = 80;
    SongAudio->Track(0)->volume = 80;
  }
  // Shown without a modal loop unless modal: ShowModal shows it itself.
  TVolumeForm* Open(bool modal = false) {
    mixer = new TVolumeForm(nullptr);
    mixer->SetLeft(300);
    mixer->SetTop(200);
    if (!modal) mixer->Show();
    Application->ProcessMessages();
    Calls().clear();
    return mixer;
  }
  std::string Names() {
    std::string s;
    for (size_t k = 0; k < mixer->Sliders.size(); ++k)
      s += Format(s.empty() ? "%s:0x%x" : " %s:0x%x", vcl::ToUtf8(mixer->Labels[2 * k + 1]->Caption()).c_str(),
                  mixer->Sliders[k]->Tag);
    return s;
  }
  static std::string Records() {
    std::string s;
    for (int i = 0; i < UndoHistory.cursor; ++i) {
      const tagUndoLite* r = UndoHistory.records[size_t(i)];
      s += Format("%s0x%x:%x(%d,%d)", s.empty() ? "" : " ", r->code, r->param1, int(intptr_t(r->before)),
                  int(intptr_t(r->after)));
    }
    return s;
  }
  // Runs the mixer modally; act runs once it shows. Answers its modal result.
  // With settle the messages left are handled after it (the virtual clock has by then jumped
  // to the next timer).
  int RunModal(const std::function<void()>& act, const std::function<int()>& show = nullptr, bool settle = true) {
    bool done = false;
    TNotifyEvent before = Application->OnIdle;
    Application->OnIdle = [&](TObject*) {
      if (done || Application->ModalLevel() == 0 || !mixer->Visible()) return;
      done = true;
      act();
      // Every act ends with the mixer closed; one that did not must not hang the test.
      if (mixer->Visible() && mixer->ModalResult() == mrNone) {
        ADD_FAILURE() << "the mixer stayed open";
        mixer->SetModalResult(mrAbort);
      }
    };
    const int r = show ? show() : mixer->ShowModal();
    Application->OnIdle = before;
    if (settle) Application->ProcessMessages();
    return r;
  }
  static void Key(WORD key, TShiftState s = TShiftState()) {
    Application->InjectKeyDown(key, s);
    Application->InjectKeyUp(key);  // the modifiers released with it
    Application->ProcessMessages();
  }
  TVolumeForm* mixer = nullptr;
};

TEST_F(MixerTest, ColumnsBySong) {
  struct Case {
    int tracks;
    bool stages;
    bool trackZeroBars;
    const char* names;
  } cases[] = {
      {1, false, false, ""},
      {1, false, true, "音轨1:0x10"},
      {3, false, false, "音轨1:0x11 音轨2:0x12"},
      {3, true, false, "伴奏:0x4 音轨1:0x11 音轨2:0x12"},
  };
  for (const Case& c : cases) {
    ResetModel();
    Song(c.tracks, c.stages);
    if (c.trackZeroBars && SongAudio->Track(0)->bars.empty()) SongAudio->Track(0)->bars.push_back(new tagWaveBar);
    Open();
    EXPECT_EQ(Names(), c.names) << c.tracks << c.stages;
    const int columns = int(mixer->Sliders.size());
    EXPECT_EQ(mixer->ClientWidth(), columns ? 120 + 52 * columns + 1 : 120);
    delete mixer;
    mixer = nullptr;
  }
  // 17 tracks: the last column is track 16.
  ResetModel();
  Song(17, false);
  Open();
  ASSERT_EQ(mixer->Sliders.size(), 16u);
  EXPECT_EQ(mixer->Sliders.back()->Tag, 0x20);
  EXPECT_EQ(mixer->Sliders.back()->Left(), 129 + 52 * 15);
  EXPECT_EQ(mixer->Labels.back()->Caption(), u"音轨16");
  EXPECT_EQ(mixer->Sliders[0]->Position(), 80);
  EXPECT_EQ(mixer->m_PlayTrackBar->Position(), 80);
  EXPECT_EQ(mixer->m_ShowInput->Caption(), u"50");
}

TEST_F(MixerTest, ChangesBackToTheStartLeaveNoRecordAndLevelsNone) {
  Song(3);
  Open();
  TSkinTrackBar* track1 = mixer->Sliders[1];
  for (int v : {75, 60, 70, 80}) track1->SetPosition(v);
  EXPECT_EQ(Records(), "");
  EXPECT_EQ(Calls().back(), "Audio(1,0,0.80)");
  for (int v : {75, 60}) track1->SetPosition(v);
  EXPECT_EQ(Records(), "0x0:11(80,60)");
  EXPECT_EQ(SongAudio->Track(1)->volume, 60);
  EXPECT_EQ(mixer->Labels[2]->Caption(), u"60");
  UndoHistory.Clear();
  // The accompaniment's box off and on again.
  ClickControl(mixer->Boxes[0]);
  EXPECT_TRUE(AccompanimentMuted);
  EXPECT_FALSE(mixer->Sliders[0]->Enabled());
  EXPECT_EQ(Records(), "0x0:4(100,-1)");
  ClickControl(mixer->Boxes[0]);
  EXPECT_FALSE(AccompanimentMuted);
  EXPECT_EQ(Records(), "");
  EXPECT_EQ(Calls().back(), "Stream(4,1.00)");
  // The levels: engine and settings, never a record.
  Calls().clear();
  mixer->m_PlayTrackBar->SetPosition(40);
  mixer->m_InputTrackBar->SetPosition(30);
  EXPECT_EQ(CallsJoined(), "Stream(0,0.40) Stream(1,0.30)");
  EXPECT_FLOAT_EQ(SpeakerVolume, 0.4f);
  EXPECT_FLOAT_EQ(RecordVolume, 0.3f);
  EXPECT_EQ(mixer->m_ShowPlay->Caption(), u"40");
  EXPECT_EQ(Records(), "");
}

TEST_F(MixerTest, UntickingASoloedTrackMutesItAndItsUndoSolosIt) {
  Song(3);
  bool on = false, exclusive = false;
  SetTrackMuteSolo(TRACK_KIND_AUDIO, 2, TRACK_FLAG_SOLO, on, exclusive);
  Open();
  Main->Messages.clear();
  ClickControl(mixer->Boxes[2]);
  EXPECT_TRUE(SongAudio->Track(2)->Muted());
  EXPECT_FALSE(SongAudio->Track(2)->Soloed());
  EXPECT_EQ(Records(), "0x0:12(1,-1)");
  Application->ProcessMessages();
  EXPECT_EQ(Main->MessagesJoined(), "0x1535(2,65537)");
  mixer->UndoRedo(true);
  EXPECT_TRUE(SongAudio->Track(2)->Soloed());
  EXPECT_FALSE(SongAudio->Track(2)->Muted());
  EXPECT_TRUE(mixer->Boxes[2]->Checked());
  EXPECT_TRUE(mixer->Sliders[2]->Enabled());
  mixer->UndoRedo(false);
  EXPECT_TRUE(SongAudio->Track(2)->Muted());
  EXPECT_FALSE(mixer->Boxes[2]->Checked());
}

// Records the open mixer has no column for, and volume records met on a muted track.
TEST_F(MixerTest, StepsWithoutAColumnAndOnAMutedTrack) {
  Song(2, false);
  Open();
  ASSERT_EQ(Names(), "音轨1:0x11");
  UndoHistory.Add(UNDO_SET_VOLUME, MIXER_TAG_ACCOMPANIMENT, 0, 0, reinterpret_cast<void*>(90),
                  reinterpret_cast<void*>(40));
  mixer->UndoRedo(true);
  EXPECT_FLOAT_EQ(AccompanimentVolume, 0.9f);
  EXPECT_EQ(Calls().back(), "Stream(4,0.90)");
  EXPECT_EQ(mixer->Sliders[0]->Position(), 80);  // the track's column is left alone
  mixer->UndoRedo(false);
  EXPECT_FLOAT_EQ(AccompanimentVolume, 0.4f);
  // A volume record of the muted track: model and slider, nothing to the engine, box unticked.
  UndoHistory.Clear();
  mixer->Sliders[0]->SetPosition(50);
  ClickControl(mixer->Boxes[0]);
  ASSERT_TRUE(SongAudio->Track(1)->Muted());
  UndoHistory.cursor = 1;  // as though the mute had been undone elsewhere and redone by hand
  Calls().clear();
  mixer->UndoRedo(true);
  EXPECT_EQ(SongAudio->Track(1)->volume, 80);
  EXPECT_EQ(mixer->Sliders[0]->Position(), 80);
  EXPECT_EQ(CallsJoined(), "");
  EXPECT_FALSE(mixer->Boxes[0]->Checked());
  EXPECT_FALSE(mixer->Sliders[0]->Enabled());
}

TEST_F(MixerTest, KeysLockAndTheRecordsOfOthers) {
  Song(2, false);
  Open();
  mixer->Sliders[0]->SetPosition(60);
  // Ctrl+Z on its own record undoes it and stays open; on another record it closes.
  int r = RunModal([&] {
    Key('Z', TShiftState() << ssCtrl);
    EXPECT_EQ(SongAudio->Track(1)->volume, 80);
    EXPECT_TRUE(mixer->Visible());
    Key('Z', TShiftState() << ssCtrl << ssShift);
    EXPECT_EQ(SongAudio->Track(1)->volume, 60);
    UndoHistory.Add(UNDO_SET_TRACK_VOLUME, 1 | 1 << 16, 0, 0, nullptr, nullptr);
    Main->Messages.clear();
    Key('Z', TShiftState() << ssCtrl);
  });
  EXPECT_EQ(r, mrCancel);
  EXPECT_EQ(UndoHistory.cursor, 2);
  EXPECT_EQ(Main->MessagesJoined(), "0x1528(0,0)");
  // Locked: Ctrl+Z does nothing, the columns are off, the levels still work.
  UndoHistory.CancelLast();
  mixer->SetLocked(true);
  EXPECT_FALSE(mixer->Sliders[0]->Enabled());
  EXPECT_FALSE(mixer->Boxes[0]->Enabled());
  r = RunModal([&] {
    Key('Z', TShiftState() << ssCtrl);
    EXPECT_EQ(UndoHistory.cursor, 1);
    mixer->m_PlayTrackBar->SetPosition(20);
    EXPECT_FLOAT_EQ(SpeakerVolume, 0.2f);
    Key(VK_RETURN);
  });
  EXPECT_EQ(r, mrOk);
  mixer->SetLocked(false);
  EXPECT_TRUE(mixer->Sliders[0]->Enabled());
}

TEST_F(MixerTest, TheDelayedStepRunsOnceAfterATenthOfASecond) {
  Song(2, false);
  Open();
  mixer->Sliders[0]->SetPosition(60);
  mixer->Sliders[0]->SetPosition(60);
  int seen = -1;
  RunModal(
      [&] {
        Application->AdvanceTime(99);
        Application->ProcessMessages();
        EXPECT_EQ(SongAudio->Track(1)->volume, 60);
        EXPECT_TRUE(mixer->StepPending());
        Key('Z', TShiftState() << ssCtrl);  // ignored while the step is pending
        Application->AdvanceTime(2);
        Application->ProcessMessages();
        seen = SongAudio->Track(1)->volume;
        Application->AdvanceTime(500);
        Application->ProcessMessages();
        EXPECT_FALSE(mixer->StepPending());
        EXPECT_TRUE(mixer->Visible());
        Key(VK_ESCAPE);
      },
      [&] { return mixer->ScheduleUndoRedo(true), mixer->ModalResult(); });
  EXPECT_EQ(seen, 80);
  EXPECT_EQ(UndoHistory.cursor, 0);
  EXPECT_EQ(mixer->Sliders[0]->Position(), 80);
}

// Freed with the step still pending: the step runs before the columns go.
TEST_F(MixerTest, ClosingWithAStepPendingPerformsItFirst) {
  Song(2, false);
  Open();
  mixer->Sliders[0]->SetPosition(60);
  mixer->Hide();
  RunModal([&] { Key(VK_ESCAPE); }, [&] { return mixer->ScheduleUndoRedo(true), 0; }, false);
  ASSERT_TRUE(mixer->StepPending());
  delete mixer;
  mixer = nullptr;
  EXPECT_EQ(SongAudio->Track(1)->volume, 80);
  EXPECT_EQ(UndoHistory.cursor, 0);
}

TEST_F(MixerTest, ClosesOnKeysAnOutsideClickAndTheLossOfFocus) {
  Song(2, false);
  struct Case {
    const char* how;
    std::function<void(TVolumeForm*)> act;
    int result;
  } cases[] = {
      {"Esc", [](TVolumeForm*) { Key(VK_ESCAPE); }, mrCancel},
      {"Enter", [](TVolumeForm*) { Key(VK_RETURN); }, mrOk},
      {"outside click",
       [](TVolumeForm* f) {
         const TPoint p = f->ClientToScreen(TPoint(f->ClientWidth() + 40, 20));
         Application->InjectMouseMove(p.X, p.Y);
         Application->InjectMouseDown(mbLeft, p.X, p.Y);
         Application->InjectMouseUp(mbLeft, p.X, p.Y);
         Application->ProcessMessages();
       },
       mrCancel},
      {"focus loss",
       [](TVolumeForm*) {
         Application->InjectProgramFocus(false);
         Application->ProcessMessages();
       },
       mrCancel},
  };
  for (const Case& c : cases) {
    Application->InjectMouseMove(5000, 5000);
    Open(true);
    Main->Messages.clear();
    const int r = RunModal([&] {
      EXPECT_FALSE(mixer->MouseInside());
      c.act(mixer);
    });
    Application->InjectProgramFocus(true);
    Application->ProcessMessages();
    EXPECT_EQ(r, c.result) << c.how;
    EXPECT_EQ(Main->MessagesJoined(), "0x1528(0,0)") << c.how;
    delete mixer;
    mixer = nullptr;
  }
  // A click inside does not close it.
  Open(true);
  const int r = RunModal([&] {
    ClickControl(mixer->m_PlayLabel);
    EXPECT_TRUE(mixer->MouseInside());
    EXPECT_TRUE(mixer->Visible());
    Key(VK_ESCAPE);
  });
  EXPECT_EQ(r, mrCancel);
}

}  // namespace
