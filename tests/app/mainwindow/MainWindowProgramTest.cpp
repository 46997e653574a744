// The real program under a private X server on fresh folders, with the local service on a free
// port: the splash, the plug-in folder dialog of a first start (Esc closes it), then the main
// window "Harmora专业版" grabbed to screenshots/mainwindow.png; its close button ends the
// program with 0 and the settings stored, the installation's device record among them, as the
// service knew it.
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
  // The local service on a free port, its state under the home folder; the port.
  std::string StartService() {
    state = home.path + "/service";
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
  // The program started on the local service, past the folder dialog of a first start (Esc
  // closes it); where its main window is.
  void StartPastTheFolderDialog(int& mx, int& my) {
    std::string port = StartService();
    ASSERT_FALSE(port.empty());
    program = std::make_unique<Child>(std::vector<std::string>{Bin() + "/HM_Pro"},
                                      std::vector<std::string>{"HARMORA_SERVICE_PORT=" + port}, home.path + "/program.log");
    // The first start asks for the plug-in folders over the main window.
    ASSERT_TRUE(AwaitWindow(410, 230, 40)) << "no folder dialog:\n" << ReadAll(home.path + "/program.log");
    ASSERT_TRUE(AwaitWindow(1024, 680, 5));
    Settle();
    ASSERT_TRUE(coretest::PressKey("Escape"));
    ASSERT_TRUE(AwaitWindow(410, 230, 10, false));
    Settle();
    ASSERT_TRUE(coretest::WindowAt(1024, 680, mx, my));
  }
  coretest::Home home;
  std::string state;
  std::unique_ptr<Child> program;
  std::unique_ptr<Child> service;
  hmtest::PrivateXServer x;
};

TEST_F(MainWindowProgram, OpensForRealAfterTheFolderDialogAndClosesByItsButton) {
  int mx = 0, my = 0;
  ASSERT_NO_FATAL_FAILURE(StartPastTheFolderDialog(mx, my));
  EXPECT_TRUE(coretest::SaveScreen(Screenshots() + "mainwindow.png", mx, my, 1024, 680));
  // The title row's colour, the bottom strip's, and text in the menu band.
  EXPECT_EQ(coretest::ScreenPixel(mx + 500, my + 40), 0x4A5058L) << "the title row";
  EXPECT_EQ(coretest::ScreenPixel(mx + 500, my + 660), 0x272A2FL) << "the bottom strip";
  int lit = 0;
  for (int px = mx + 60; px < mx + 120; ++px)
    for (int py = my + 8; py < my + 20; ++py) lit += coretest::ScreenPixel(px, py) != 0x4A5058L;
  EXPECT_GT(lit, 20) << "no text in the menu band";
  // The File menu drops down under its item.
  const long before = coretest::ScreenPixel(mx + 80, my + 60);
  ASSERT_TRUE(coretest::ClickAt(mx + 75, my + 14));
  Settle();
  EXPECT_TRUE(coretest::SaveScreen(Screenshots() + "mainwindow-menu.png", mx, my, 1024, 680));
  EXPECT_NE(coretest::ScreenPixel(mx + 80, my + 60), before) << "no drop-down";
  ASSERT_TRUE(coretest::ClickAt(mx + 600, my + 300));  // a click elsewhere closes it
  Settle();
  // The close button ends the program.
  ASSERT_TRUE(coretest::ClickAt(mx + 1000, my + 19));
  int status = program->Wait(20);
  ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << ReadAll(home.path + "/program.log");
  EXPECT_EQ(WEXITSTATUS(status), 0);
  service->Stop();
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
  EXPECT_GT(value("FontName").size(), 1u);
  RegCloseKey(k);
  char mac[16];
  std::snprintf(mac, sizeof mac, "%02x%02x%02x%02x%02x%02x", device[0], device[1], device[2], device[3], device[4],
                device[5]);
  std::string log = ReadAll(state + "/requests.log");
  EXPECT_NE(log.find(std::string("mac=") + mac), std::string::npos) << log.substr(0, 400);
}

// The clock commands on the running program: F8 opens the device settings on the machine's
// devices; four taps 500 ms apart in the tempo dialog and Enter leave the setting Tempo at 120
// once the program has closed.
TEST_F(MainWindowProgram, F8ShowsTheDevicesAndTappedTempoOutlivesTheProgram) {
  int mx = 0, my = 0;
  ASSERT_NO_FATAL_FAILURE(StartPastTheFolderDialog(mx, my));
  ASSERT_TRUE(coretest::FocusWindow(1024, 680));
  ASSERT_TRUE(coretest::PressKey("F8"));
  ASSERT_TRUE(AwaitWindow(382, 324, 10)) << "no device settings";
  Settle();
  int dx, dy;
  ASSERT_TRUE(coretest::WindowAt(382, 324, dx, dy));
  EXPECT_TRUE(coretest::SaveScreen(Screenshots() + "mainwindow-device-settings.png", dx, dy, 382, 324));
  ASSERT_TRUE(coretest::PressKey("Escape"));
  ASSERT_TRUE(AwaitWindow(382, 324, 10, false));
  Settle();
  ASSERT_TRUE(coretest::FocusWindow(1024, 680));
  // The tempo button of the toolbar, then the taps on a schedule of their own: a little under
  // 500 ms, so that the program's whole milliseconds average to 120, not 119. A first key of
  // the dialog may come late (the keys' first way through the program); the pause after it
  // starts the run of four afresh.
  ASSERT_TRUE(coretest::ClickAt(mx + 350, my + 58));
  ASSERT_TRUE(AwaitWindow(418, 238, 10)) << "no tempo dialog";
  Settle();
  ASSERT_TRUE(coretest::PressKey("space"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  auto at = std::chrono::steady_clock::now();
  for (int i = 0; i < 4; ++i) {
    std::this_thread::sleep_until(at);
    ASSERT_TRUE(coretest::PressKey("space"));
    at += std::chrono::milliseconds(498);
  }
  Settle();
  ASSERT_TRUE(coretest::PressKey("Return"));
  ASSERT_TRUE(AwaitWindow(418, 238, 10, false));
  Settle();
  ASSERT_TRUE(coretest::ClickAt(mx + 1000, my + 19));
  int status = program->Wait(20);
  ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << ReadAll(home.path + "/program.log");
  HKEY k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Vellora\\HM_Pro", 0, KEY_READ, &k), ERROR_SUCCESS);
  DWORD tempo = 0, size = sizeof tempo;
  EXPECT_EQ(RegQueryValueExA(k, "Tempo", nullptr, nullptr, reinterpret_cast<BYTE*>(&tempo), &size), ERROR_SUCCESS);
  EXPECT_EQ(tempo, 120u);
  RegCloseKey(k);
}

}  // namespace
