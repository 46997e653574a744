// The real program under a private X server with the local service and one account: a click on
// "点击登录", the user name and password typed into the login window and Enter log in; the
// label then shows the nick name and the badge the service's two public notices, grabbed to
// screenshots/mainwindow-account.png.
#include "ChildProcess.h"
#include "CoreFixture.h"
#include "PrivateXServer.h"
#include "XDesktop.h"

namespace {

namespace fs = std::filesystem;
using coretest::Bin;
using coretest::Child;
using coretest::ReadAll;

void Settle(int ms = 500) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool Type(const std::string& keys) {
  for (char c : keys)
    if (!coretest::PressKey(std::string(1, c).c_str())) return false;
  return true;
}

TEST(AccountProgram, AClickOnTheLabelLogsInAndShowsTheNickAndTheBadge) {
  if (!hmtest::PrivateXServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  hmtest::PrivateXServer x;
  if (!x.Start("1280x800x24")) GTEST_SKIP() << "Xvfb did not start";
  coretest::Home home;
  std::string state = home.path + "/service", portFile = home.path + "/port";
  fs::create_directories(state);
  Child service({Bin() + "/HM_Service", "--state", state, "--port", "0", "--port-file", portFile, "--http-port", "0",
                 "--user", "alice:secret1:爱丽丝"},
                {}, home.path + "/service.log");
  for (int i = 0; i < 500 && !fs::exists(portFile); ++i) Settle(10);
  std::string port = ReadAll(portFile);
  ASSERT_FALSE(port.empty());
  while (!port.empty() && (port.back() == '\n' || port.back() == ' ')) port.pop_back();
  Child program({Bin() + "/HM_Pro"}, {"HARMORA_SERVICE_PORT=" + port}, home.path + "/program.log");
  ASSERT_TRUE(coretest::AwaitWindow(410, 230, 40)) << "no folder dialog:\n" << ReadAll(home.path + "/program.log");
  Settle();
  ASSERT_TRUE(coretest::PressKey("Escape"));
  ASSERT_TRUE(coretest::AwaitWindow(410, 230, 10, false));
  Settle();
  int mx, my;
  ASSERT_TRUE(coretest::WindowAt(1024, 680, mx, my));
  const long badgeBefore = coretest::ScreenPixel(mx + 911, my + 8);
  // The account label, right-aligned in its 85 pixels from x 817.
  ASSERT_TRUE(coretest::ClickAt(mx + 880, my + 16));
  ASSERT_TRUE(coretest::AwaitWindow(377, 190, 10)) << ReadAll(home.path + "/program.log");
  Settle();
  int lx, ly;
  ASSERT_TRUE(coretest::WindowAt(377, 190, lx, ly));
  ASSERT_TRUE(coretest::ClickAt(lx + 223, ly + 59));
  ASSERT_TRUE(Type("alice"));
  ASSERT_TRUE(coretest::ClickAt(lx + 223, ly + 93));
  ASSERT_TRUE(Type("secret1"));
  ASSERT_TRUE(coretest::PressKey("Return"));
  ASSERT_TRUE(coretest::AwaitWindow(377, 190, 10, false));
  // The login's result, then the notice counts.
  long badge = badgeBefore;
  for (int i = 0; i < 100 && badge == badgeBefore; ++i, Settle(100)) badge = coretest::ScreenPixel(mx + 911, my + 8);
  Settle();
  EXPECT_TRUE(coretest::SaveScreen(coretest::Screenshots() + "mainwindow-account.png", mx, my, 1024, 680));
  EXPECT_NE(badge, badgeBefore) << "no badge";
  EXPECT_NE(ReadAll(state + "/requests.log").find("alice"), std::string::npos);
  ASSERT_TRUE(coretest::ClickAt(mx + 1000, my + 19));
  int status = program.Wait(20);
  ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << ReadAll(home.path + "/program.log");
  EXPECT_EQ(WEXITSTATUS(status), 0);
  service.Stop();
}

}  // namespace
