// The notice window opened for real under a private X server (Xvfb), with the local service's
// sample notices: what the server shows equals the headless rendering; the screenshot goes to
// screenshots/online-notices.png in the build folder. Skips itself where Xvfb is missing.
#include <thread>

#include "NotificationFormUnit.h"
#include "OnlineFixture.h"
#include "PrivateXServer.h"
#include "XShot.h"

namespace {

using namespace onlinetest;

TEST(NoticeWindow, ShowsTheSampleAsRenderedHeadless) {
  if (!hmtest::PrivateXServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  coretest::Home home;
  UserDataFolder = vcl::FromUtf8(home.path + "/user/");
  LocalService svc;
  BoundClient client;
  ASSERT_TRUE(client.Bound());
  fs::create_directories(home.path + "/client");
  ASSERT_EQ(client.Start(0, svc, home.path + "/client"), 0);
  char url[256];
  for (int i = 0; i < 300 && CS_GetWebPageURL(WEB_PAGE_NOTICE_LIST, url) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  hmtest::RealWindowResult r = hmtest::ShowForReal(
      []() -> TWinControl* {
        auto* f = new TNotificationForm(nullptr);
        for (int i = 0; i < 500 && !f->m_thread->Finished(); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (f->m_slides.empty() || f->m_notices.empty()) {
          ADD_FAILURE() << "the sample notices did not arrive";
          delete f;
          return nullptr;
        }
        f->ShowNotices();
        f->Show();
        Application->ProcessMessages();
        return f;
      },
      "online-notices.png");
  if (!r.skipped.empty()) GTEST_SKIP() << r.skipped;
  ASSERT_TRUE(r.fault.empty()) << r.fault;
  EXPECT_GT(r.total, 0);
  EXPECT_EQ(r.same, r.total) << "the window differs from the headless rendering";
}

}  // namespace
