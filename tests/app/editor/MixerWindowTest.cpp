// The mixer on real windows under a private X server: as rendered headless
// (screenshots/mixer.png in the build folder), and shown modally above a main window, closing on
// a click outside it and when another X client takes the keyboard.
#include <SDL.h>
#include <gtest/gtest.h>

#include "AudioTrack.h"
#include "Backend.h"
#include "Compose.h"
#include "Globalunit.h"
#include "PrivateXServer.h"
#include "Project.h"
#include "Settings.h"
#include "SkinControls.h"
#include "Startup.h"
#include "Undo.h"
#include "VolumeFormUnit.h"
#include "XShot.h"

namespace {

using namespace model;

// A song of one stage and three audio tracks, the second muted.
void MakeSong() {
  RegisterSkinControls();
  SongOpus.Clear();
  UndoHistory.Clear();
  auto* s = new tagOpusStage;
  s->bars.push_back(new tagBar);
  SongOpus.InsertStage(-1, s);
  ::MM_AudioNewTrack = [] { return 0; };
  ::MM_SetStreamVolume = [](int, float) { return 0; };
  ::MM_SetAudioTrackParam = [](int, int, float) { return 0; };
  while (SongAudio->Count() < 3) NewAudioTrack(1, false);
  SongAudio->Track(1)->volume = 72;
  SongAudio->Track(2)->volume = 45;
  SongAudio->Track(2)->flags = TRACK_FLAG_MUTE;
  SpeakerVolume = 0.9f;
  RecordVolume = 0.6f;
  AccompanimentVolume = 0.8f;
  AccompanimentMuted = false;
}

void ClearSong() {
  SongOpus.Clear();
  UndoHistory.Clear();
  for (size_t i = 1; i < SongAudio->tracks.size(); ++i) delete SongAudio->tracks[i];
  SongAudio->tracks.resize(1);
}

TEST(MixerWindow, TheMixerShowsAsRenderedHeadless) {
  hmtest::RealWindowResult r = hmtest::ShowForReal(
      [] {
        MakeSong();
        auto* mixer = new TVolumeForm(nullptr);
        mixer->SetLeft(60);
        mixer->SetTop(40);
        mixer->Show();
        Application->ProcessMessages();
        return static_cast<TWinControl*>(mixer);
      },
      "mixer.png");
  ClearSong();
  if (!r.skipped.empty()) GTEST_SKIP() << r.skipped;
  ASSERT_TRUE(r.fault.empty()) << r.fault;
  EXPECT_GT(r.total, 0);
  EXPECT_EQ(r.same, r.total) << "the window differs from the headless rendering";
}

class MainWindow : public TForm {
 public:
  MainWindow() : TForm(nullptr) {}
  int closes = 0;
  void Dispatch(TMessage& m) override {
    if (m.Msg == UM_SHOW_MIXER && m.WParam == 0) ++closes;
    TForm::Dispatch(m);
  }
};

TEST(MixerWindow, ShownModallyItClosesOnAClickOutsideAndWhenTheFocusGoes) {
  if (!hmtest::PrivateXServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  hmtest::PrivateXServer x;
  if (!x.Start()) GTEST_SKIP() << "Xvfb did not start";
  auto sdl = vcl::CreateSdlBackend();
  ASSERT_NE(sdl, nullptr) << SDL_GetError();
  Application->SetBackend(std::move(sdl));
  MakeSong();
  auto* main = new MainWindow;
  main->SetBounds(20, 20, 640, 440);
  main->SetColor(TColor(0x3B3531));
  ::MainForm = main;
  main->Show();
  SDL_Window* mainWindow = hmtest::FirstSdlWindow(main);
  ASSERT_NE(mainWindow, nullptr);
  ASSERT_TRUE(FocusSdlWindow(mainWindow));

  // Shows a mixer modally; once it is up, act runs, and then the loop runs until it closes
  // (at most about three seconds).
  auto run = [&](const std::function<void(TVolumeForm*)>& act) {
    // Away from the middle of the screen, where the X server's pointer starts.
    auto* mixer = new TVolumeForm(nullptr);
    mixer->SetLeft(450);
    mixer->SetTop(20);
    int idles = 0;
    bool acted = false;
    TNotifyEvent before = Application->OnIdle;
    Application->OnIdle = [&](TObject*) {
      if (Application->ModalLevel() == 0) return;
      SDL_Delay(10);
      if (!acted && ++idles > 20) {
        acted = true;
        act(mixer);
      } else if (++idles > 300) {
        ADD_FAILURE() << "the mixer stayed open";
        mixer->SetModalResult(mrAbort);
      }
    };
    const int result = mixer->ShowModal();
    Application->OnIdle = before;
    for (int i = 0; i < 10; ++i) Application->ProcessMessages();
    delete mixer;
    return result;
  };

  // A click on the main window, outside the mixer.
  int result = run([&](TVolumeForm* mixer) {
    EXPECT_FALSE(mixer->MouseInside());
    for (uint32_t type : {uint32_t(SDL_MOUSEMOTION), uint32_t(SDL_MOUSEBUTTONDOWN), uint32_t(SDL_MOUSEBUTTONUP)}) {
      SDL_Event ev{};
      ev.type = type;
      if (type == SDL_MOUSEMOTION) {
        ev.motion.windowID = SDL_GetWindowID(mainWindow);
        ev.motion.x = 40;
        ev.motion.y = 300;
      } else {
        ev.button.windowID = SDL_GetWindowID(mainWindow);
        ev.button.button = SDL_BUTTON_LEFT;
        ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        ev.button.clicks = 1;
        ev.button.x = 40;
        ev.button.y = 300;
      }
      SDL_PushEvent(&ev);
    }
  });
  EXPECT_EQ(result, mrCancel);
  EXPECT_EQ(main->closes, 1);

  // Another program takes the keyboard.
  ASSERT_TRUE(FocusSdlWindow(mainWindow));
  for (int i = 0; i < 20; ++i) Application->ProcessMessages(), SDL_Delay(5);
  hmtest::OtherXProgram other;
  ASSERT_TRUE(other.Opened());
  result = run([&](TVolumeForm*) { other.TakeFocus(); });
  EXPECT_EQ(result, mrCancel);
  EXPECT_EQ(main->closes, 2);

  ::MainForm = nullptr;
  delete main;
  ClearSong();
  Application->SetBackend(vcl::CreateHeadlessBackend());
}

}  // namespace
