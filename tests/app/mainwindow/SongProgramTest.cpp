// The real program with a song: a project of a starter style written by the project writer with
// the real composition library, style store and engine, then HM_Pro under a private X server
// with the local service and that project on its command line, driven by X key presses and
// clicks as a person would: Space plays it (the position display moves), F3 saves it (the
// current version, the length equal to the file size), and F4 exports it as WAVE (RIFF/WAVE at
// 44,100 Hz over the song's length), MIDI ("MThd" with its tracks) and MP3 (a frame sync or an
// ID3 header). Screenshots: mainwindow-song.png, mainwindow-playing.png, mainwindow-export.png.
#include <filesystem>
#include <memory>
#include <optional>

#include "ChildProcess.h"
#include "CoreFixture.h"
#include "PrivateXServer.h"
#include "ProgramSession.h"
#include "ProjectModuleFixture.h"
#include "Text.h"
#include "XDesktop.h"

namespace {

namespace fs = std::filesystem;
using coretest::Bin;
using coretest::Child;
using coretest::ReadAll;
using coretest::Screenshots;
using programtest::AnswerBox;
using programtest::PassFolderDialog;
using programtest::Picture;
using programtest::Settle;

constexpr int kBars = 8;  // at 120 beats a minute in 4/4: 16 seconds

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return at + 4 <= b.size() ? uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24) : 0;
}
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return at + 4 <= b.size() ? uint32_t(uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]) : 0;
}

// The one file of that extension anywhere under folder; "" when there is none or more.
std::string FindOne(const std::string& folder, const std::string& ext) {
  std::string found;
  int n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ext) found = it->path().string(), ++n;
  return n == 1 ? found : "";
}

// Whether the screen's rectangle shows something as light as the program's texts on its dark
// panels (a caption, a row of a list).
bool ShowsText(int x, int y, int w, int h) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const long c = coretest::ScreenPixel(x + i, y + j);
      if (c >= 0 && (c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF) > 3 * 0x90) return true;
    }
  return false;
}

class SongProgram : public projecttest::ProjectModuleTest {
 protected:
  void SetUp() override {
    if (!hmtest::PrivateXServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_NO_FATAL_FAILURE(ProjectModuleTest::SetUp());
    if (!x.Start("1280x800x24")) GTEST_SKIP() << "Xvfb did not start";
  }

  // Two sections of the starter style, composed and written by the project writer.
  void WriteFixture(const std::string& path) {
    // The song's sound library by the name the engine gives the font, as the program lists it.
    static SoundFontPreset melodic[128], drums[128];
    int melodicCount = 0, drumCount = 0;
    ASSERT_EQ(::MM_GetFontInfo(font->path, font->name, &melodicCount, melodic, &drumCount, drums), 0);
    hm::CopyToField(::DefaultFontName, sizeof ::DefaultFontName, font->name);
    ASSERT_NE(StarterTheme(kBars, {3, 7}), nullptr);
    ASSERT_GE(SongTheme.StageCount(), 2);
    SongOpus.Assign(SongTheme.styleKind, SongTheme.styleId, SongTheme.stages);
    SongMidi->SyncWithOpus();
    ASSERT_TRUE(ComposeSong());
    ::SongKey = 0;  // the key of its bars: a song the program makes of them has it
    ASSERT_EQ(WriteProjectFile(path.c_str(), SAVE_KIND_USER, progress), 1);
  }

  // F4, the type's row chosen in the dialog's list, Enter; the export runs and its box is
  // answered. row: 0 project, 1 MP3, 2 WAVE, 3 MIDI.
  void Export(int row, const char* shot, const std::string& log) {
    ASSERT_TRUE(coretest::PressKey("F4"));
    ASSERT_TRUE(coretest::AwaitWindow(410, 210, 10)) << "no export dialog";
    Settle();
    int dx, dy;
    ASSERT_TRUE(coretest::WindowAt(410, 210, dx, dy));
    // The type list drops down under its box, one row of 18 pixels a type.
    ASSERT_TRUE(coretest::ClickAt(dx + 230, dy + 63));
    Settle();
    ASSERT_TRUE(coretest::ClickAt(dx + 230, dy + 76 + 18 * row + 9));
    Settle();
    if (shot) {
      EXPECT_TRUE(coretest::SaveScreen(Screenshots() + shot, dx, dy, 410, 210));
    }
    // The private server runs no window manager: the keyboard goes where it is given.
    ASSERT_TRUE(coretest::FocusWindow(410, 210));
    ASSERT_TRUE(coretest::PressKey("Return"));
    ASSERT_TRUE(coretest::AwaitWindow(410, 210, 10, false)) << "the export dialog stayed:\n" << ReadAll(log);
    ASSERT_TRUE(AnswerBox(120)) << "the export did not end";
  }

  // F3 over the project's file, emptied first: true when the program wrote the song there (a
  // song is open from that file).
  ::testing::AssertionResult SavedOver(const std::string& project, const std::string& log) {
    fs::resize_file(project, 0);
    if (!coretest::PressKey("F3")) return ::testing::AssertionFailure() << "no key";
    if (auto r = AnswerBox(60); !r) return r << ", no save box:\n" << ReadAll(log);
    const std::vector<uint8_t> b = Bytes(project);
    if (b.size() < 8 || Le32(b, 0) != 0x00050007u || Le32(b, 4) != uint32_t(b.size()))
      return ::testing::AssertionFailure() << "not the program's project file (" << b.size() << " bytes)";
    return ::testing::AssertionSuccess();
  }

  // The program's own configuration and data in a home of the test's; the local service on a
  // free port, its state there; port is what the program is given.
  void StartService() {
    service.emplace(ownHome.emplace().path);
    port = service->port;
    ASSERT_FALSE(port.empty());
  }

  hmtest::PrivateXServer x;
  std::optional<coretest::Home> ownHome;  // outlives the service that writes into it
  std::optional<programtest::Service> service;
  std::string port;
};

TEST_F(SongProgram, PlaysSavesAndExportsAProjectFromTheCommandLine) {
  const std::string project = folder + "/song.hpj";
  ASSERT_NO_FATAL_FAILURE(WriteFixture(project));
  ASSERT_NO_FATAL_FAILURE(StartService());
  const coretest::Home& home = *ownHome;
  const std::string log = home.path + "/program.log";
  // A first start fetches the starter catalogue; a project needs its styles in it.
  ASSERT_NO_FATAL_FAILURE(programtest::FirstStart(*service, log));
  Child program({Bin() + "/HM_Pro", project}, {"HARMORA_SERVICE_PORT=" + port}, log);
  ASSERT_NO_FATAL_FAILURE(PassFolderDialog(log));
  Settle(2000);
  coretest::FocusWindow(1024, 680);
  int mx, my;
  ASSERT_TRUE(coretest::WindowAt(1024, 680, mx, my));
  EXPECT_TRUE(coretest::SaveScreen(Screenshots() + "mainwindow-song.png", mx, my, 1024, 680));

  // Space plays: the position display moves on (the first play loads the sound font); Space
  // again pauses.
  const auto position = [&] { return Picture(home.path, mx + 150, my + 46, 80, 26); };
  const std::string atStart = position();
  ASSERT_FALSE(atStart.empty());
  ASSERT_TRUE(coretest::PressKey("space"));
  bool moved = false;
  for (int i = 0; i < 150 && !moved; ++i, Settle(100)) moved = position() != atStart;
  ASSERT_TRUE(moved) << "the position display did not move:\n" << ReadAll(log);
  Settle(1000);
  EXPECT_TRUE(coretest::SaveScreen(Screenshots() + "mainwindow-playing.png", mx, my, 1024, 680));
  const std::string playing = position();
  Settle(1000);
  EXPECT_NE(position(), playing) << "the position display stopped";
  ASSERT_TRUE(coretest::PressKey("space"));
  Settle(1000);
  const std::string paused = position();
  Settle(1000);
  EXPECT_EQ(position(), paused) << "the song went on after the pause:\n" << ReadAll(log);

  // F3 writes the song over its file (emptied here, so the bytes are the program's).
  ASSERT_TRUE(SavedOver(project, log));
  std::vector<uint8_t> b;

  // F4: WAVE, MIDI and MP3 files of the song, in the program's own export folder.
  ASSERT_NO_FATAL_FAILURE(Export(2, "mainwindow-export.png", log));
  const std::string wave = FindOne(home.path, ".wav");
  ASSERT_FALSE(wave.empty()) << "no WAVE file";
  b = Bytes(wave);
  ASSERT_GE(b.size(), 44u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "WAVE");
  EXPECT_EQ(Le32(b, 4), uint32_t(b.size() - 8));
  EXPECT_EQ(Le32(b, 24), 44100u);
  const uint32_t bytesPerSecond = Le32(b, 28);
  ASSERT_GT(bytesPerSecond, 0u);
  const double seconds = double(b.size() - 44) / bytesPerSecond;
  EXPECT_GE(seconds, kBars * 2.0 - 0.1) << "shorter than the song";
  EXPECT_LE(seconds, kBars * 2.0 + 6.0) << "much longer than the song";

  ASSERT_NO_FATAL_FAILURE(Export(3, nullptr, log));
  const std::string midi = FindOne(home.path, ".mid");
  ASSERT_FALSE(midi.empty()) << "no MIDI file";
  b = Bytes(midi);
  ASSERT_GE(b.size(), 14u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "MThd");
  const int tracks = b[10] << 8 | b[11];
  EXPECT_GE(tracks, 2) << "a conductor and the song's tracks";
  int chunks = 0;
  for (size_t at = 8 + Be32(b, 4); at + 8 <= b.size(); at += 8 + Be32(b, at + 4))
    chunks += std::string(b.begin() + long(at), b.begin() + long(at) + 4) == "MTrk";
  EXPECT_EQ(chunks, tracks);

  ASSERT_NO_FATAL_FAILURE(Export(1, nullptr, log));
  const std::string mp3 = FindOne(home.path, ".mp3");
  ASSERT_FALSE(mp3.empty()) << "no MP3 file";
  b = Bytes(mp3);
  ASSERT_GE(b.size(), 4u);
  const bool id3 = std::string(b.begin(), b.begin() + 3) == "ID3";
  const bool sync = b[0] == 0xFF && (b[1] & 0xE0) == 0xE0;
  EXPECT_TRUE(id3 || sync) << "neither an ID3 header nor a frame sync";
  EXPECT_GT(b.size(), 16u * 1000) << "too short for 16 seconds";

  // The volume button opens the mixer above it (the playback and record levels and the
  // accompaniment's column); the playback level dragged from the top to half way down, Enter.
  ASSERT_TRUE(coretest::ClickAt(mx + 24, my + 651));
  ASSERT_TRUE(coretest::AwaitWindow(173, 240, 10)) << "no mixer:\n" << ReadAll(log);
  Settle();
  int vx, vy;
  ASSERT_TRUE(coretest::WindowAt(173, 240, vx, vy));
  ASSERT_TRUE(coretest::DragFrom(vx + 34, vy + 44, vx + 34, vy + 34 + 85));
  Settle();
  EXPECT_TRUE(coretest::SaveScreen(Screenshots() + "mainwindow-mixer.png", vx, vy, 173, 240));
  ASSERT_TRUE(coretest::FocusWindow(173, 240));
  ASSERT_TRUE(coretest::PressKey("Return"));
  ASSERT_TRUE(coretest::AwaitWindow(173, 240, 10, false)) << "the mixer stayed";
  Settle();
  // The project keeps its playback level too: the song changed, F3 saves it.
  coretest::FocusWindow(1024, 680);
  ASSERT_TRUE(SavedOver(project, log));

  // The close button ends the program; nothing is left unsaved, the playback level is in the
  // settings.
  ASSERT_TRUE(coretest::ClickAt(mx + 1000, my + 19));
  int status = program.Wait(20);
  ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << ReadAll(log);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  HKEY k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Vellora\\HM_Pro", 0, KEY_READ, &k), ERROR_SUCCESS);
  float level = -1;
  DWORD size = sizeof level;
  EXPECT_EQ(RegQueryValueExA(k, "SpeakerVolume", nullptr, nullptr, reinterpret_cast<BYTE*>(&level), &size),
            ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_NEAR(level, 0.5f, 0.05f) << "the mixer's playback level";
}

// The very first start on a new profile gets the starter catalogue from the service after its
// window is up; the project on its command line is opened once the catalogue is there. The
// profile only says not to show the plug-in folder dialog, which would hold the open back
// until after the catalogue came.
TEST_F(SongProgram, AFirstStartOpensTheProjectOnItsCommandLineOnceTheCatalogueArrives) {
  const std::string project = folder + "/first.hpj";
  ASSERT_NO_FATAL_FAILURE(WriteFixture(project));
  ASSERT_NO_FATAL_FAILURE(StartService());
  const coretest::Home& home = *ownHome;
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Vellora\\HM_Pro", 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                            nullptr),
            ERROR_SUCCESS);
  const DWORD no = 0;
  ASSERT_EQ(RegSetValueExA(k, "ShowVSTPathHint", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&no), sizeof no),
            ERROR_SUCCESS);
  RegCloseKey(k);
  const std::string log = home.path + "/program.log";
  Child program({Bin() + "/HM_Pro", project}, {"HARMORA_SERVICE_PORT=" + port}, log);
  ASSERT_TRUE(coretest::AwaitWindow(1024, 680, 40)) << ReadAll(log);
  service->AwaitQuiet();
  Settle(1000);
  coretest::FocusWindow(1024, 680);
  int mx, my;
  ASSERT_TRUE(coretest::WindowAt(1024, 680, mx, my));
  EXPECT_TRUE(coretest::SaveScreen(Screenshots() + "mainwindow-first-start.png", mx, my, 1024, 680));
  // The key box shows the song's key; the style library the catalogue that came after it was
  // made.
  EXPECT_TRUE(ShowsText(mx + 241, my + 49, 30, 19)) << "an empty key box";
  EXPECT_TRUE(ShowsText(mx + 770, my + 331, 140, 16)) << "an empty style library:\n" << ReadAll(log);
  EXPECT_TRUE(SavedOver(project, log));
  ASSERT_TRUE(coretest::ClickAt(mx + 1000, my + 19));
  const int status = program.Wait(20);
  ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << ReadAll(log);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
