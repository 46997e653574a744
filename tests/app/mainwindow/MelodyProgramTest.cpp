// Melody to song on the real program: HM_Pro under a private X server with the local service's
// starter styles, the engine on SDL's dummy driver and its takes read from a WAVE file the test
// hums (HARMORA_RECORD_WAVE), driven by X key presses and clicks: F12 imports a hummed WAVE into
// a song in the style view that plays; a take with R goes into the song and Ctrl+Z brings the
// song before it back; a first take becomes a song; a predefined project of three sections has
// 40 bars. Screenshots: mainwindow-melody-{song,recording,take,undone,undone-song}.png,
// mainwindow-melody-first-{take,song}.png, mainwindow-predefined-{dialog,song,40}.png.
#include <filesystem>

#include "CoreFixture.h"
#include "HummedWave.h"
#include "PrivateXServer.h"
#include "ProgramSession.h"
#include "Settings.h"
#include "Text.h"
#include "XDesktop.h"

namespace {

using coretest::Bin;
using coretest::Child;
using coretest::ReadAll;
using coretest::Screenshots;
using programtest::AwaitTrue;
using programtest::Picture;
using programtest::Settle;

// A tune of quarter notes over the scale of key (a pitch class), bars bars of 4/4.
std::vector<melodytest::HummedNote> TuneIn(int key, int bars) {
  std::vector<melodytest::HummedNote> notes = melodytest::ScaleTune(bars, 4);
  for (auto& n : notes) n.pitch += key;
  return notes;
}

class MelodyProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!hmtest::PrivateXServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    if (!x.Start("1280x800x24")) GTEST_SKIP() << "Xvfb did not start";
    log = home.path + "/program.log";
    ASSERT_NO_FATAL_FAILURE(programtest::FirstStart(service, log));
  }
  // The program with the take's stand-in, its window found and given the keyboard.
  void Start(const std::string& take) {
    program = std::make_unique<Child>(std::vector<std::string>{Bin() + "/HM_Pro"},
                                      std::vector<std::string>{"HARMORA_SERVICE_PORT=" + service.port,
                                                               "SDL_AUDIODRIVER=dummy", "HARMORA_RECORD_WAVE=" + take},
                                      log);
    ASSERT_NO_FATAL_FAILURE(programtest::PassFolderDialog(log));
    ASSERT_TRUE(coretest::AwaitWindow(1024, 680, 10));
    ASSERT_TRUE(coretest::WindowAt(1024, 680, mx, my));
    ASSERT_TRUE(coretest::FocusWindow(1024, 680));
  }
  // The position display, the key box and the editor's canvas.
  std::string Position() const { return Picture(home.path, mx + 150, my + 46, 80, 26); }
  std::string Key() const { return Picture(home.path, mx + 238, my + 46, 46, 25); }
  std::string Canvas() const { return Picture(home.path, mx + 4, my + 80, 750, 555); }
  // The view's tabs above the side panels: a point of the style view's tab beside its text,
  // lighter while the tab is in front.
  long Tabs() const { return coretest::ScreenPixel(mx + 893, my + 63); }
  // Until the canvas stood still for a second in the view of tabs (any with none) and is no
  // longer was.
  bool AwaitNewCanvas(const std::string& was, long tabs, int seconds, std::string& now) const {
    std::string last;
    int still = 0;
    return AwaitTrue([&] {
      now = Canvas();
      still = now == last ? still + 1 : 0;
      last = now;
      return still >= 10 && now != was && (tabs < 0 || Tabs() == tabs);
    }, seconds);
  }
  // A key to the main window; the keyboard given to it first, as the private server runs no
  // window manager to give it back after a dialog.
  static bool Press(const char* key, const char* held = nullptr) {
    return coretest::FocusWindow(1024, 680) && coretest::PressKey(key, held);
  }
  void Shot(const char* name) const {
    EXPECT_TRUE(coretest::SaveScreen(Screenshots() + name, mx, my, 1024, 680));
  }

  hmtest::PrivateXServer x;
  coretest::Home home;  // outlives the service that writes into it
  programtest::Service service{home.path};
  std::string log;
  std::unique_ptr<Child> program;
  int mx = 0, my = 0;
};

TEST_F(MelodyProgram, F12GivesASongThatPlaysAndCtrlZAfterATakeBringsItBack) {
  // The dialog offers the file last imported.
  const std::string hum = home.path + "/hum.wav", take = home.path + "/take.wav";
  melodytest::WriteHummedWave(hum, 75, 0.0, TuneIn(0, 8));
  melodytest::WriteHummedWave(take, 75, 0.0, TuneIn(7, 8));
  LoadSettings();
  LastImportFile = vcl::FromUtf8(hum);
  ASSERT_EQ(SaveSettings(false), 0);
  ASSERT_NO_FATAL_FAILURE(Start(take));
  const std::string noKey = Key(), empty = Canvas();

  // F12: the melody file dialog with the hummed file, Enter; the song comes in the style view.
  ASSERT_TRUE(Press("F12"));
  ASSERT_TRUE(coretest::AwaitWindow(410, 206, 20)) << "no melody file dialog:\n" << ReadAll(log);
  Settle();
  ASSERT_TRUE(coretest::FocusWindow(410, 206));
  ASSERT_TRUE(coretest::PressKey("Return"));
  ASSERT_TRUE(coretest::AwaitWindow(410, 206, 10, false)) << "the dialog stayed";
  ASSERT_TRUE(AwaitTrue([&] { return Key() != noKey; }, 60)) << "no key shown:\n" << ReadAll(log);
  std::string song;
  ASSERT_TRUE(AwaitNewCanvas(empty, -1, 20, song)) << "no song";
  const long styleTabs = Tabs();
  Shot("mainwindow-melody-song.png");

  // Space plays it: the position display moves on; W stops and goes back to the start.
  const std::string atStart = Position();
  ASSERT_TRUE(Press("space"));
  EXPECT_TRUE(AwaitTrue([&] { return Position() != atStart; }, 30)) << "the song did not play:\n" << ReadAll(log);
  ASSERT_TRUE(Press("w"));
  ASSERT_TRUE(AwaitTrue([&] { return Position() == atStart; }, 5)) << "not back at the start";
  ASSERT_TRUE(AwaitTrue([&] { return Canvas() == song; }, 5)) << "the play cursor stayed";

  // R: the take goes into the song's audio track (the melody's copy; the melody track stays
  // hidden under a song) in the track view, after a bar of count-in (the position moves). Space
  // stops it once its level reached the end of the second bar; the position goes back to the
  // start. F11 shows the song in the style view again, the take's level in its first bars.
  ASSERT_TRUE(Press("r"));
  ASSERT_TRUE(AwaitTrue([&] { return Tabs() != styleTabs; }, 5)) << "no track view for the take";
  // The end of the second bar in the track's row, empty before the take.
  const auto secondBarEnd = [&] { return coretest::ScreenPixel(mx + 245, my + 149); };
  const long silent = secondBarEnd();
  ASSERT_TRUE(AwaitTrue([&] { return Position() != atStart; }, 20)) << "the take did not start:\n" << ReadAll(log);
  ASSERT_TRUE(AwaitTrue([&] { return secondBarEnd() != silent; }, 20)) << "no level in the second bar";
  Shot("mainwindow-melody-recording.png");
  ASSERT_TRUE(Press("space"));
  ASSERT_TRUE(AwaitTrue([&] { return Position() == atStart; }, 10)) << "the take did not end";
  ASSERT_TRUE(Press("F11"));
  std::string taken;
  const bool inSong = AwaitNewCanvas(song, styleTabs, 10, taken);
  Shot("mainwindow-melody-take.png");
  ASSERT_TRUE(inSong) << "the take is not in the song";

  // Ctrl+Z: the track as before the take, its bars selected in the track view where the take
  // was; F11 shows the song as it was.
  ASSERT_TRUE(Press("z", "Control_L"));
  ASSERT_TRUE(AwaitTrue([&] { return Tabs() != styleTabs; }, 10)) << "no undo";
  Settle(500);
  Shot("mainwindow-melody-undone.png");
  ASSERT_TRUE(Press("F11"));
  EXPECT_TRUE(AwaitTrue([&] { return Canvas() == song; }, 10)) << "the song before the take did not come back";
  Shot("mainwindow-melody-undone-song.png");

  const int status = programtest::CloseWithoutSaving(*program, mx, my);
  ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << ReadAll(log);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// File > 新建工程 > 预定义工程..., three sections in the dialog, Enter: a song of 40 bars (16 + 8 +
// 16), sung twice between an intro, an interlude and an ending in the section structure a new
// song starts with ("I M I M E": 2 + 40 + 4 + 40 + 2 bars); its first entry (初始化) leaves the 40
// bars alone. The style view lays out six bars a row, 58 pixels a row without audio tracks.
TEST_F(MelodyProgram, APredefinedProjectOfThreeSectionsHasFortyBars) {
  const std::string take = home.path + "/take.wav";
  melodytest::WriteSilentWave(take, 1.0);
  ASSERT_NO_FATAL_FAILURE(Start(take));
  // A bar's chord cell at (row, column) of the layout, or the canvas's background as it shows
  // right of the rows.
  const auto cellShown = [&](int row, int column) {
    const int y = my + 90 + 58 * row + 30;
    return coretest::ScreenPixel(mx + 10 + 120 * column + 60, y) != coretest::ScreenPixel(mx + 742, y);
  };
  ASSERT_TRUE(coretest::ClickAt(mx + 75, my + 14));
  Settle(500);
  ASSERT_TRUE(coretest::ClickAt(mx + 100, my + 40));
  Settle(500);
  ASSERT_TRUE(coretest::ClickAt(mx + 292, my + 97));
  ASSERT_TRUE(coretest::AwaitWindow(520, 260, 10)) << "no predefined-project dialog";
  Settle(500);
  int dx, dy;
  ASSERT_TRUE(coretest::WindowAt(520, 260, dx, dy));
  // The sections' list drops down under its box, a row of 18 pixels an entry.
  ASSERT_TRUE(coretest::ClickAt(dx + 96, dy + 126));
  Settle(500);
  ASSERT_TRUE(coretest::ClickAt(dx + 96, dy + 138 + 18 * 2 + 9));
  Settle(500);
  EXPECT_TRUE(coretest::SaveScreen(Screenshots() + "mainwindow-predefined-dialog.png", dx, dy, 520, 260));
  ASSERT_TRUE(coretest::FocusWindow(520, 260));
  ASSERT_TRUE(coretest::PressKey("Return"));
  ASSERT_TRUE(coretest::AwaitWindow(520, 260, 10, false)) << "the dialog stayed";
  // 88 bars: the rows go on past the eighth, its first four bars the interlude's.
  ASSERT_TRUE(AwaitTrue([&] { return cellShown(0, 0); }, 20)) << "no song:\n" << ReadAll(log);
  Settle(500);
  Shot("mainwindow-predefined-song.png");
  for (int row = 0; row < 9; ++row) EXPECT_TRUE(cellShown(row, 5)) << "row " << row;

  // The section structure's first entry: the 40 bars alone, the seventh row ending after four.
  ASSERT_TRUE(coretest::ClickAt(mx + 410, my + 58));
  Settle(500);
  ASSERT_TRUE(coretest::ClickAt(mx + 400, my + 80));
  const bool cut = AwaitTrue([&] { return !cellShown(6, 4); }, 20);
  Settle(500);
  Shot("mainwindow-predefined-40.png");
  ASSERT_TRUE(cut) << "the song kept its sections";
  for (int row = 0; row < 6; ++row)
    for (int column = 0; column < 6; ++column) EXPECT_TRUE(cellShown(row, column)) << row << ", " << column;
  for (int column = 0; column < 4; ++column) EXPECT_TRUE(cellShown(6, column)) << "bar " << 37 + column;
  EXPECT_FALSE(cellShown(6, 4)) << "bar 41";
  EXPECT_FALSE(cellShown(7, 0)) << "bar 43";

  const int status = programtest::CloseWithoutSaving(*program, mx, my);
  ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << ReadAll(log);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// R in a program without a song: bar 0 counts in, the melody track grows bar by bar while the
// hummed tune is sung; Space ends the take after four bars and the melody becomes a song in the
// style view (its key shown; intro, sections and ending over more than one row of six bars).
TEST_F(MelodyProgram, ATakeInAnEmptyProgramBecomesASong) {
  const std::string take = home.path + "/take.wav";
  melodytest::WriteHummedWave(take, 75, 0.0, TuneIn(0, 4));
  ASSERT_NO_FATAL_FAILURE(Start(take));
  const std::string noKey = Key();
  // Whether the editor shows a bar at (row, column): rows of 89 pixels with an audio track.
  const auto barShown = [&](int row, int column) {
    const int y = my + 90 + 89 * row + 30;
    return coretest::ScreenPixel(mx + 10 + 120 * column + 60, y) != coretest::ScreenPixel(mx + 742, y);
  };
  ASSERT_FALSE(barShown(0, 0));
  ASSERT_TRUE(Press("r"));
  ASSERT_TRUE(AwaitTrue([&] { return barShown(0, 0); }, 10)) << "the take did not start:\n" << ReadAll(log);
  ASSERT_TRUE(AwaitTrue([&] { return barShown(0, 4); }, 30)) << "the melody track did not grow";
  Shot("mainwindow-melody-first-take.png");
  ASSERT_FALSE(barShown(1, 0)) << "a take is no song yet";
  ASSERT_TRUE(Press("space"));
  ASSERT_TRUE(AwaitTrue([&] { return Key() != noKey; }, 60)) << "no song from the take:\n" << ReadAll(log);
  Settle(500);
  Shot("mainwindow-melody-first-song.png");
  EXPECT_TRUE(barShown(1, 0)) << "the song's second row";

  const int status = programtest::CloseWithoutSaving(*program, mx, my);
  ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << ReadAll(log);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
