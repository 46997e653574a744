// The real program: a second start hands its path to the running one and loads nothing; under
// a private X server an empty Fonts folder ends the start-up with its message. Screenshots go
// to screenshots/ in the build folder. (The full start-up to the main window is the main
// window's test.)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "ChildProcess.h"
#include "CoreFixture.h"
#include "PrivateXServer.h"
#include "XDesktop.h"


namespace {

using coretest::Bin;
using coretest::Child;
using coretest::ReadAll;
using coretest::Screenshots;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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
  static bool AwaitWindow(int w, int h, int seconds) { return coretest::AwaitWindow(w, h, seconds); }
  static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(400)); }
  coretest::Home home;
  hmtest::PrivateXServer x;
};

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
