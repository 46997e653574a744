// The real program under a private X server on fresh folders, with the local service on a free
// port: the splash, the plug-in folder dialog of a first start (Esc closes it), then the main
// window "Harmora专业版" grabbed to screenshots/mainwindow.png; its close button ends the
// program with 0 and the settings stored.
#include "ChildProcess.h"
#include "CoreFixture.h"
#include "PrivateXServer.h"
#include "XDesktop.h"

namespace {

namespace fs = std::filesystem;
using coretest::Bin;
using coretest::Child;
using coretest::ReadAll;
using coretest::Screenshots;

class MainWindowProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!hmtest::PrivateXServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    if (!x.Start("1280x800x24")) GTEST_SKIP() << "Xvfb did not start";
  }
  static bool AwaitWindow(int w, int h, int seconds, bool shown = true) {
    return coretest::AwaitWindow(w, h, seconds, shown);
  }
  static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }
  coretest::Home home;
  hmtest::PrivateXServer x;
};

TEST_F(MainWindowProgram, OpensForRealAfterTheFolderDialogAndClosesByItsButton) {
  std::string state = home.path + "/service", portFile = home.path + "/port";
  fs::create_directories(state);
  Child service({Bin() + "/HM_Service", "--state", state, "--port", "0", "--port-file", portFile}, {},
                home.path + "/service.log");
  for (int i = 0; i < 500 && !fs::exists(portFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string port = ReadAll(portFile);
  ASSERT_FALSE(port.empty());
  while (!port.empty() && (port.back() == '\n' || port.back() == ' ')) port.pop_back();
  Child program({Bin() + "/HM_Pro"}, {"HARMORA_SERVICE_PORT=" + port}, home.path + "/program.log");
  // The first start asks for the plug-in folders over the main window.
  ASSERT_TRUE(AwaitWindow(410, 230, 40)) << "no folder dialog:\n" << ReadAll(home.path + "/program.log");
  ASSERT_TRUE(AwaitWindow(1024, 680, 5));
  Settle();
  ASSERT_TRUE(coretest::PressKey("Escape"));
  ASSERT_TRUE(AwaitWindow(410, 230, 10, false));
  Settle();
  int mx, my;
  ASSERT_TRUE(coretest::WindowAt(1024, 680, mx, my));
  EXPECT_TRUE(coretest::SaveScreen(Screenshots() + "mainwindow.png", mx, my, 1024, 680));
  // The title row's colour, the bottom strip's, and text in the menu band.
  EXPECT_EQ(coretest::ScreenPixel(mx + 500, my + 40), 0x4A5058L) << "the title row";
  EXPECT_EQ(coretest::ScreenPixel(mx + 500, my + 660), 0x272A2FL) << "the bottom strip";
  int lit = 0;
  for (int px = mx + 60; px < mx + 120; ++px)
    for (int py = my + 8; py < my + 20; ++py) lit += coretest::ScreenPixel(px, py) != 0x4A5058L;
  EXPECT_GT(lit, 20) << "no text in the menu band";
  // The close button ends the program.
  ASSERT_TRUE(coretest::ClickAt(mx + 1000, my + 19));
  int status = program.Wait(20);
  ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << ReadAll(home.path + "/program.log");
  EXPECT_EQ(WEXITSTATUS(status), 0);
  service.Stop();
  HKEY k;
  DWORD disp;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Vellora\\HM_Pro", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            &disp),
            ERROR_SUCCESS);
  DWORD v = 0, size = sizeof v;
  EXPECT_EQ(RegQueryValueExA(k, "NormalClosed", nullptr, nullptr, reinterpret_cast<uint8_t*>(&v), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(v, 1u);
  RegCloseKey(k);
}

}  // namespace
