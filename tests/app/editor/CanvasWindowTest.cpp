// The canvas opened for real under a private X server (Xvfb): a composed song in the chord view
// with the chord palette beside it, and in the track view's horizontal layout. What the server
// shows equals the headless rendering; the screenshots go to screenshots/editor-chords.png and
// screenshots/editor-tracks.png in the build folder. Skips itself where Xvfb is missing.
#include "EditorFixture.h"
#include "PrivateXServer.h"
#include "RealScreen.h"
#include "StarterSong.h"
#include "XShot.h"

namespace {

using namespace model;

class CanvasWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!hmtest::PrivateXServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    InstallEngineStandIns();
    ResetModel();
    std::string error;
    ASSERT_TRUE(song.Open(error)) << error;
    ASSERT_TRUE(song.Build(24, 7, error)) << error;
    // A sung take over the first phrases.
    TAudioTrack* take = NewAudioTrack(GetBarCount(), false);
    for (int b = 0; b < 10; ++b)
      for (int s = 0; s < kSlotsPerBar; ++s) {
        int phrase = (b * kSlotsPerBar + s) % 240;
        int level = phrase > 200 ? 200 : 4000 + (phrase * 97 % 9000);
        take->bars[size_t(b)]->slots[s] = level << 16 | (level * 3 / 4);
      }
    SongOpus.stages[0]->bars[1]->root[2] = 2;  // a change of chord inside a bar
  }
  void TearDown() override {
    ResetModel();
    song.Close();
    ::MainForm = nullptr;
  }
  // The main window's stand-in with the canvas (and the palette in the chord view).
  static TWinControl* Show(bool chords) {
    auto* main = new TMainStandIn(nullptr);
    main->SetBounds(0, 0, 790, 470);
    main->SetColor(RGB(29, 31, 35));
    ::MainForm = main;
    auto* canvas = new TContentPanel(main);
    canvas->SetParent(main);
    canvas->SetBounds(0, 0, chords ? 545 : 790, 470);
    main->Canvas = canvas;
    TChordPanel* palette = nullptr;
    if (chords) {
      palette = new TChordPanel(main);
      palette->SetParent(main);
      palette->SetBounds(548, 0, 242, 470);
      palette->EditorCanvas = canvas;
      canvas->ChordPanelRef = palette;
      palette->Show();
    }
    main->Show();
    canvas->Show();
    canvas->HandleNeeded();
    canvas->SetBounds(0, 0, chords ? 545 : 790, 470);
    if (chords) {
      canvas->SetViewMode(VIEW_CHORD);
      canvas->SetChordSelection(5, 0, 5, 3);
      int key, root, type;
      canvas->GetSelectionChord(&key, &root, &type);
      palette->ShowChord(root >= 0, key, root, type);
      canvas->SetPlayCursor(2, 60);
    } else {
      canvas->SetViewMode(VIEW_TRACK);
      canvas->SetVerticalLayout(false);
      canvas->SelectTrack(int(canvas->ShownRows.size()) - 1, 1, 40, true);
      canvas->SetTrackRange(1, 40, 3, 80, false);
      canvas->SetPlayCursor(4, 30);
    }
    Application->ProcessMessages();
    return main;
  }
  StarterSong song;
};

using hmtest::ExpectShownAsRenderedHeadless;

TEST_F(CanvasWindow, TheChordViewShowsAsRenderedHeadless) {
  ExpectShownAsRenderedHeadless([] { return Show(true); }, "editor-chords.png");
}

TEST_F(CanvasWindow, TheTrackViewShowsAsRenderedHeadless) {
  ExpectShownAsRenderedHeadless([] { return Show(false); }, "editor-tracks.png");
}

}  // namespace
