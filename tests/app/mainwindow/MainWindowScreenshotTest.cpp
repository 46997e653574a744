// The main window with its panels opened for real under a private X server (skipped where Xvfb
// is missing), against its headless rendering: a song composed from a starter style shown in
// the style view, with the arrangement, the custom style and the style library (the starter
// styles published) beside the canvas. The screenshot goes to screenshots/main-window.png in the build folder.
#include "ContentPanelUnit.h"
#include "CoreFixture.h"
#include "MainWindowFixture.h"
#include "MessageFormUnit.h"
#include "PreStylePanel.h"
#include "PrivateXServer.h"
#include "Project.h"
#include "RealWindowCheck.h"
#include "Settings.h"
#include "StarterSong.h"
#include "Startup.h"
#include "Undo.h"
#include "UseStylePanel.h"

namespace {

using namespace mainwindowtest;

class MainWindowShot : public LayerTest {
 protected:
  void SetUp() override {
    if (!hmtest::PrivateXServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    LayerTest::SetUp();
    MessageForm = new TMessageForm(Application);
    CommandLineProject.clear();
    ToolPanelShow = 0;
    std::string error;
    ASSERT_TRUE(Song().Open(error)) << error;
    // Published before either window is made: both fill their library and custom style alike.
    ASSERT_TRUE(Song().Publish(error)) << error;
    clock = CustomStyleClock;
    CustomStyleClock = [] { return int64_t(2); };
  }
  void TearDown() override {
    Song().Close();
    if (clock) CustomStyleClock = clock;
    model::SongOpus.Clear();
    model::SongTheme.Clear();
    model::UndoHistory.Clear();
    ::SongStyleItem = nullptr;
    FreeSoundFonts();
    DeviceRecords.clear();
    ComposerInitialized = EngineObjectsCreated = ServiceStarted = false;
    delete MessageForm;
    MessageForm = nullptr;
    LayerTest::TearDown();
  }
  int64_t (*clock)() = nullptr;
  static editortest::StarterSong& Song() {
    static editortest::StarterSong s;
    return s;
  }
  // The window as the program shows a song just built: made, the song composed, shown.
  static TWinControl* Show() {
    static coretest::Home* home = nullptr;
    delete home;
    home = new coretest::Home;
    FreeSoundFonts();
    InstallStandIns(home->path);
    // The panels made by an earlier window took their trees with them.
    ::SongStyleItem = nullptr;
    std::vector<std::string> boxes;
    TMainForm* f = MakeMainForm(boxes);
    TakePosted(f);
    f->SetBounds(0, 0, 1024, 680);
    f->Show();
    Application->ProcessMessages();
    std::string error;
    // The custom style the window chose at its start stays the panel's; the song's own tree is
    // the starter song's.
    if (f->m_panelPreStyle->HoldsItem(::CurrentStyleItem)) ::CurrentStyleItem = nullptr;
    if (!Song().Build(24, 7, error)) {
      ADD_FAILURE() << error;
      return f;
    }
    StagePreset = 0;
    model::CheckStyleFiles(model::SongOpus);
    model::ViewMode = VIEW_STYLE;
    f->RefreshSongView();
    // As the window's next resize does: the editor snaps to whole bars.
    f->FormResize(f);
    f->m_panelContent->SetPlayCursor(3, 40);
    f->m_panelContent->SetBarSelection(4, 7);
    Application->ProcessMessages();
    return f;
  }
};

TEST_F(MainWindowShot, TheWindowWithItsPanelsShowsAsRenderedHeadless) {
  hmtest::ExpectShownAsRenderedHeadless(Show, "main-window.png", "1100x720x24");
}

}  // namespace
