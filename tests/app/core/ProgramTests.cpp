// The real program: a second start hands its path to the running one and loads nothing; under
// a private X server, with the local service on a free port, the start-up shows the splash and
// the About dialog, Esc ends it with 0 and the settings are stored; a melody file on the
// command line is read behind the progress dialog before the About dialog, and one a second
// start hands over is read too; an empty Fonts folder ends the start-up with its message.
// Screenshots go to screenshots/ in the build folder.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "CoreFixture.h"
#include "PrivateXServer.h"
#include "SmfBuilder.h"
#include "XDesktop.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Bin() {
  const char* b = getenv("HARMORA_BIN");
  return fs::absolute(b ? b : ".").lexically_normal().string();
}
std::string Screenshots() { return Bin() + "/../screenshots/"; }

// A child process with the test's environment and some more, its output in a file.
struct Child {
  pid_t pid = -1;
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, const std::string& output) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    pid = fork();
    if (pid == 0) {
      int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      std::vector<char*> a, e;
      for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
      for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
      a.push_back(nullptr);
      e.push_back(nullptr);
      execve(a[0], a.data(), e.data());
      _exit(127);
    }
  }
  // The exit status as waitpid gives it; -1 when it did not end in time (then it is killed).
  int Wait(int seconds) {
    auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop();
    return -1;
  }
  void Stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~Child() { Stop(); }
};

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// ---- A second start ----

class SecondStart : public ::testing::Test {
 protected:
  void SetUp() override {
    target = CreateMessageWindow();
    ASSERT_EQ(SingleInstanceAcquire("HM_Pro", target, 0x7001), 1);  // the test is the running one
  }
  void TearDown() override {
    SingleInstanceRelease();
    DestroyMessageWindow(target);
  }
  // Starts the real program with one argument; answers what it handed over (or "-" for none).
  std::string HandOver(const std::string& arg, std::string& loaded) {
    std::string out = home.path + "/second.log";
    Child c({Bin() + "/HM_Pro", arg}, {"HARMORA_HEADLESS=1", "LD_DEBUG=files"}, out);
    int status = c.Wait(20);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    loaded = ReadAll(out);
    char buf[8192];
    int n = SingleInstanceTakePath(buf, sizeof buf);
    return n < 0 ? std::string("-") : std::string(buf, size_t(n));
  }
  coretest::Home home;
  HWND target = 0;
};

TEST_F(SecondStart, HandsItsPathOverWholeAndLoadsNothing) {
  for (size_t length : {size_t(127), size_t(300)}) {
    std::string path = "/songs/" + std::string(length - 11, 'p') + ".hpj";
    ASSERT_EQ(path.size(), length);
    std::string loaded;
    EXPECT_EQ(HandOver(path, loaded), path);
    MSG m;
    EXPECT_TRUE(PeekMessageA(&m, target, 0x7001, 0x7001, PM_REMOVE));
    // No library of the program was loaded, no user folder made.
    for (const char* lib : {"Audiomotor", "Arrangix", "Wirelo", "QRcode"}) EXPECT_EQ(loaded.find(lib), std::string::npos) << lib;
    EXPECT_NE(loaded.find("Winapi.so"), std::string::npos);  // the trace is there
    EXPECT_FALSE(fs::exists(home.path + "/data/Vellora"));
  }
  // Without an argument it only activates; a path longer than the hand-over takes is not cut.
  std::string loaded;
  EXPECT_EQ(HandOver("", loaded), "");
  EXPECT_EQ(HandOver("/" + std::string(5000, 'x'), loaded), "");
}

// ---- Under a private X server ----

class ProgramWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!hmtest::PrivateXServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    if (!x.Start("1280x800x24")) GTEST_SKIP() << "Xvfb did not start";
  }
  // Waits until a window of w x h is up (or gone, with shown false).
  static bool AwaitWindow(int w, int h, int seconds, bool shown = true) {
    auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
      if (coretest::WindowShown(w, h) == shown) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(400)); }
  // Starts the local service with its state in state; answers its port ("" when it did not come).
  std::string StartService(const std::string& state) {
    std::string portFile = home.path + "/port";
    fs::create_directories(state);
    service = std::make_unique<Child>(
        std::vector<std::string>{Bin() + "/HM_Service", "--state", state, "--port", "0", "--port-file", portFile,
                                 "--http-port", "0"},
        std::vector<std::string>{}, home.path + "/service.log");
    for (int i = 0; i < 500 && !fs::exists(portFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string port = ReadAll(portFile);
    while (!port.empty() && (port.back() == '\n' || port.back() == ' ')) port.pop_back();
    return port;
  }
  coretest::Home home;
  hmtest::PrivateXServer x;
  std::unique_ptr<Child> service;
};

TEST_F(ProgramWindow, StartsUpToTheAboutDialogAndEscapeEndsItWithTheSettingsStored) {
  std::string state = home.path + "/service";
  std::string port = StartService(state);
  ASSERT_FALSE(port.empty());
  Child program({Bin() + "/HM_Pro"}, {"HARMORA_SERVICE_PORT=" + port}, home.path + "/program.log");
  // The splash, while the start-up runs.
  ASSERT_TRUE(AwaitWindow(400, 148, 20)) << "no splash";
  // Its picture is painted while the start-up blocks the loop: a status line at least once.
  bool painted = false;
  for (int sx, sy; !painted && coretest::WindowAt(400, 148, sx, sy);) {
    painted = coretest::ScreenPixel(sx + 300, sy + 20) > 0x101010;  // the background's upper right
    if (painted) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      coretest::SaveScreen(Screenshots() + "core-splash.png", sx, sy, 400, 148);
    }
  }
  EXPECT_TRUE(painted) << "the splash was never painted";
  // The main window with the About dialog over it.
  ASSERT_TRUE(AwaitWindow(325, 176, 30)) << "no About dialog:\n" << ReadAll(home.path + "/program.log");
  ASSERT_TRUE(AwaitWindow(1024, 680, 5));
  Settle();
  EXPECT_TRUE(coretest::SaveScreen(Screenshots() + "core-about.png"));
  int ax, ay;
  ASSERT_TRUE(coretest::WindowAt(325, 176, ax, ay));
  EXPECT_EQ(coretest::ScreenPixel(ax + 160, ay + 110), 0x41464DL) << "the dialog's colour";  // 5064257
  int mx, my;
  ASSERT_TRUE(coretest::WindowAt(1024, 680, mx, my));
  EXPECT_EQ(coretest::ScreenPixel(mx + 500, my + 40), 0x4A5058L) << "the main window's colour";
  ASSERT_TRUE(coretest::PressKey("Escape"));
  int status = program.Wait(20);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  service->Stop();

  // What the program stored: read from the same store, as it left it.
  HKEY k;
  DWORD disp;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Vellora\\HM_Pro", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, DWORD(REG_OPENED_EXISTING_KEY));
  auto value = [&](const char* name) {
    uint8_t b[300];
    DWORD size = sizeof b;
    if (RegQueryValueExA(k, name, nullptr, nullptr, b, &size) != ERROR_SUCCESS) return std::vector<uint8_t>{0xEE};
    return std::vector<uint8_t>(b, b + size);
  };
  EXPECT_EQ(value("NormalClosed"), (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(value("deviceNum"), (std::vector<uint8_t>{1, 0, 0, 0}));
  std::vector<uint8_t> device = value("device0");
  ASSERT_EQ(device.size(), 6u);
  std::vector<uint8_t> font = value("FontName");
  EXPECT_GT(font.size(), 1u);
  RegCloseKey(k);
  // The service knew the installation by that record.
  char mac[16];
  std::snprintf(mac, sizeof mac, "%02x%02x%02x%02x%02x%02x", device[0], device[1], device[2], device[3], device[4],
                device[5]);
  std::string log = ReadAll(state + "/requests.log");
  EXPECT_NE(log.find(std::string("mac=") + mac), std::string::npos) << log.substr(0, 400);
}

TEST_F(ProgramWindow, AMelodyFileIsReadBehindTheProgressDialogBeforeTheAboutDialog) {
  std::string port = StartService(home.path + "/service");
  ASSERT_FALSE(port.empty());
  // Two MIDI melodies, the second named in capitals.
  for (const char* name : {"/曲.mid", "/OTHER.MID"}) {
    smf::Bytes file = smf::File(1, 192, {smf::Conductor(500000, 3, 2), smf::Melody({{0, 192, 60}, {192, 384, 64}})});
    std::ofstream(home.path + name, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  coretest::MapWatch watch;
  Child program({Bin() + "/HM_Pro", home.path + "/曲.mid"}, {"HARMORA_SERVICE_PORT=" + port}, home.path + "/program.log");
  ASSERT_TRUE(AwaitWindow(325, 176, 30)) << "no About dialog:\n" << ReadAll(home.path + "/program.log");
  auto at = [&](const char* size, size_t from = 0) {
    const auto& m = watch.Mapped();
    auto it = std::find(m.begin() + long(std::min(from, m.size())), m.end(), size);
    return it == m.end() ? std::string::npos : size_t(it - m.begin());
  };
  size_t progress = at("400x100"), about = at("325x176");
  ASSERT_NE(progress, std::string::npos) << "the progress dialog never showed";
  EXPECT_LT(progress, about);
  EXPECT_LT(at("1024x680"), progress);  // over the main window
  EXPECT_FALSE(coretest::WindowShown(314, 140)) << "a message box: the import failed";
  // A second start hands over another melody file: the running program reads it too.
  Child second({Bin() + "/HM_Pro", home.path + "/OTHER.MID"}, {"HARMORA_SERVICE_PORT=" + port}, home.path + "/second.log");
  int handed = second.Wait(20);
  ASSERT_TRUE(WIFEXITED(handed) && WEXITSTATUS(handed) == 0) << handed;
  auto until = Clock::now() + std::chrono::seconds(10);
  while (at("400x100", progress + 1) == std::string::npos && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_NE(at("400x100", progress + 1), std::string::npos) << "the handed-over melody was not read";
  Settle();
  EXPECT_FALSE(coretest::WindowShown(314, 140)) << "a message box: the import failed";
  EXPECT_TRUE(coretest::WindowShown(325, 176));
  EXPECT_TRUE(coretest::SaveScreen(Screenshots() + "core-melody-imported.png"));
  ASSERT_TRUE(coretest::FocusWindow(325, 176));
  ASSERT_TRUE(coretest::PressKey("Escape"));
  int status = program.Wait(20);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ProgramWindow, AnEmptyFontsFolderEndsTheStartUpWithItsMessage) {
  // The program from a folder of its own, beside every library of the build, with no sound font.
  std::string folder = home.path + "/program/";
  fs::create_directories(folder + "Fonts");
  for (const auto& e : fs::directory_iterator(Bin())) {
    std::string name = e.path().filename().string();
    if (name == "HM_Pro" || name == "Fonts") continue;
    fs::create_symlink(e.path(), folder + name);
  }
  fs::copy_file(Bin() + "/HM_Pro", folder + "HM_Pro");
  Child program({folder + "HM_Pro"}, {}, home.path + "/program.log");
  ASSERT_TRUE(AwaitWindow(314, 140, 30)) << "no message:\n" << ReadAll(home.path + "/program.log");
  Settle();
  int bx, by;
  ASSERT_TRUE(coretest::WindowAt(314, 140, bx, by));
  EXPECT_TRUE(coretest::SaveScreen(Screenshots() + "core-no-fonts.png", bx, by, 314, 140));
  EXPECT_FALSE(coretest::WindowShown(1024, 680));  // the main window is never shown
  ASSERT_TRUE(coretest::PressKey("Return"));
  int status = program.Wait(20);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
