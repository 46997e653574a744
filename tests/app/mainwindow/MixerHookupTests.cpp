// The main window's side of the mixer and of the track panel on the headless screen: the mixer
// opened above the volume button and freed when it reports its close, the undo step of a
// mixer record through it, the record level, and the track panel's records routed to it.
#include "AudioTrack.h"
#include "CoreFixture.h"
#include "MainFormUnit.h"
#include "MainWindowFixture.h"
#include "MessageFormUnit.h"
#include "Settings.h"
#include "Startup.h"
#include "TrackPanel.h"
#include "Undo.h"
#include "VolumeFormUnit.h"

namespace {

using namespace mainwindowtest;

class MixerHookupTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    MessageForm = new TMessageForm(Application);
    InstallStandIns(home.path);
    CommandLineProject.clear();
    std::vector<std::string> boxes;
    form = MakeMainForm(boxes);
    ::MainForm = form;  // as the start-up has it
    TakePosted(form);
    ::MM_SetStreamVolume = [](int, float) { return 0; };
    ::MM_SetAudioTrackParam = [](int, int, float) { return 0; };
    Application->InjectMouseMove(5000, 5000);
    Application->ProcessMessages();
  }
  void TearDown() override {
    delete tracks;
    form->m_panelTrack = nullptr;
    for (size_t i = 1; i < model::SongAudio->tracks.size(); ++i) delete model::SongAudio->tracks[i];
    model::SongAudio->tracks.resize(1);
    model::UndoHistory.Clear();
    CloseMainForm(form);
    ::MainForm = nullptr;
    FreeSoundFonts();
    delete MessageForm;
    MessageForm = nullptr;
    LayerTest::TearDown();
  }
  // Runs run; once the mixer shows modally act runs (it ends with the mixer closed).
  void WhileMixer(const std::function<void()>& run, const std::function<void(TVolumeForm*)>& act) {
    bool done = false;
    TNotifyEvent before = Application->OnIdle;
    Application->OnIdle = [&](TObject*) {
      if (done || Application->ModalLevel() == 0 || !form->m_volumeForm || !form->m_volumeForm->Visible()) return;
      done = true;
      act(form->m_volumeForm);
      if (form->m_volumeForm->Visible() && form->m_volumeForm->ModalResult() == mrNone) {
        ADD_FAILURE() << "the mixer stayed open";
        form->m_volumeForm->SetModalResult(mrAbort);
      }
    };
    run();
    Application->OnIdle = before;
    EXPECT_TRUE(done);
  }
  static void Esc() {
    Application->InjectKeyDown(VK_ESCAPE);
    Application->InjectKeyUp(VK_ESCAPE);
    Application->ProcessMessages();
  }
  coretest::Home home;
  TMainForm* form = nullptr;
  TTrackPanel* tracks = nullptr;
};

TEST_F(MixerHookupTest, TheVolumeButtonOpensTheMixerAboveItAndItsCloseFreesIt) {
  WhileMixer([&] { form->VolSetClick(form); },
             [&](TVolumeForm* mixer) {
               const TPoint at = form->ClientToScreen(TPoint(form->m_btnVolSet->Left(), form->m_btnVolSet->Top() - 245));
               EXPECT_EQ(mixer->Left(), at.X);
               EXPECT_EQ(mixer->Top(), at.Y);
               EXPECT_TRUE(form->m_btnVolSet->Down());
               EXPECT_FALSE(mixer->Locked());
               Esc();
             });
  ASSERT_TRUE(form->m_volumeForm);  // until its close message comes
  Application->ProcessMessages();
  EXPECT_FALSE(form->m_volumeForm);
  EXPECT_FALSE(form->m_btnVolSet->Down());
}

TEST_F(MixerHookupTest, AMixerRecordIsUndoneThroughTheMixerAndTheRecordLevelFollows) {
  model::NewAudioTrack(2, false)->volume = 70;
  model::UndoHistory.Add(model::UNDO_SET_VOLUME, 0x11, 0, 0, reinterpret_cast<void*>(90), reinterpret_cast<void*>(70));
  WhileMixer([&] { EXPECT_TRUE(form->UndoRedoMixerOrTrack(true)); },
             [&](TVolumeForm* mixer) {
               Application->AdvanceTime(150);
               Application->ProcessMessages();
               EXPECT_EQ(model::SongAudio->Track(1)->volume, 90);
               EXPECT_EQ(mixer->Sliders[0]->Position(), 90);
               SendMessageA(form->Handle(), UM_RECORD_VOLUME, 37, 0);
               EXPECT_FLOAT_EQ(RecordVolume, 0.37f);
               EXPECT_EQ(mixer->m_InputTrackBar->Position(), 37);
               Esc();
             });
  Application->ProcessMessages();
  EXPECT_EQ(model::UndoHistory.cursor, 0);
  EXPECT_FALSE(form->m_volumeForm);
  // Any other record is not the mixer's.
  model::UndoHistory.Add(model::UNDO_SET_SONG_KEY, 0, 0, 1, nullptr, nullptr);
  EXPECT_FALSE(form->UndoRedoMixerOrTrack(true));
  EXPECT_EQ(model::UndoHistory.cursor, 1);
}

TEST_F(MixerHookupTest, TrackPanelRecordsGoToTheTrackPanel) {
  tracks = new TTrackPanel(nullptr);
  tracks->SetParent(form);
  tracks->SetBounds(700, 100, 263, 340);
  tracks->HandleNeeded();
  form->m_panelTrack = tracks;
  model::NewAudioTrack(2, false)->volume = 70;
  tracks->ShowTrack(model::TRACK_KIND_AUDIO, 1);
  tracks->ApplyTrackParam(0, 55, true);
  ASSERT_EQ(model::UndoHistory.cursor, 1);
  EXPECT_TRUE(form->UndoRedoMixerOrTrack(true));
  EXPECT_EQ(model::SongAudio->Track(1)->volume, 70);
  EXPECT_EQ(tracks->ParamSliders[0]->Position(), 70);
  // The mixer's change of the shown track reaches the panel's slider.
  model::SongAudio->Track(1)->volume = 33;
  SelectedAudioTrack = 1;
  SendMessageA(form->Handle(), UM_TRACK_STATE_CHANGED, 1, 0);
  EXPECT_EQ(tracks->ParamSliders[0]->Position(), 33);
  SelectedAudioTrack = -1;
}

}  // namespace
