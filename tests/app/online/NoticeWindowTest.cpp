// The notice window (with the local service's sample notices), the update notice and the
// rating bubble opened for real under a private X server (Xvfb): what the server shows equals
// the headless rendering; the screenshots go to screenshots/online-notices.png,
// online-update.png and online-score.png in the build folder. The account popup is shaped: the
// window beneath shows outside its polygon (online-popup.png). Skip themselves where Xvfb is
// missing.
#include <SDL.h>
#include <sys/stat.h>

#include <thread>

#include "NotificationFormUnit.h"
#include "OnlineFixture.h"
#include "PrivateXServer.h"
#include "ScoreFormUnit.h"
#include "ShowUserInfoPanel.h"
#include "UpdateFormUnit.h"
#include "XShot.h"

namespace {

using namespace onlinetest;

// ShowForReal builds the window through show and reports how much was compared and how much
// agreed. The check on total matters because 0 of 0 would otherwise pass. GTEST_SKIP and
// ASSERT_TRUE leave only this helper, so a caller's later lines still run.
void ShowsAsRenderedHeadless(const std::function<TWinControl*()>& show, const char* shot) {
  hmtest::RealWindowResult r = hmtest::ShowForReal(show, shot);
  if (!r.skipped.empty()) GTEST_SKIP() << r.skipped;
  ASSERT_TRUE(r.fault.empty()) << r.fault;
  EXPECT_GT(r.total, 0);
  EXPECT_EQ(r.same, r.total) << "the window differs from the headless rendering";
}

TEST(NoticeWindow, ShowsTheSampleAsRenderedHeadless) {
  if (!hmtest::PrivateXServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  coretest::Home home;
  UserDataFolder = vcl::FromUtf8(home.path + "/user/");
  LocalService svc;
  // Declared after svc, so it is destroyed first: its destructor calls CS_DestroyService while the
  // local service still exists.
  BoundClient client;
  ASSERT_TRUE(client.Bound());
  fs::create_directories(home.path + "/client");
  ASSERT_EQ(client.Start(0, svc, home.path + "/client"), 0);
  char url[256];
  // The call is repeated until it returns 0, at most 300 times 10 ms apart, about 3 s in all.
  for (int i = 0; i < 300 && CS_GetWebPageURL(WEB_PAGE_NOTICE_LIST, url) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ShowsAsRenderedHeadless(
      []() -> TWinControl* {
        auto* f = new TNotificationForm(nullptr);
        // Waits up to about 5 s for the form's thread. The loop only sleeps and handles no
        // messages; ShowNotices is called once both lists are known to be filled.
        for (int i = 0; i < 500 && !f->m_thread->Finished(); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (f->m_slides.empty() || f->m_notices.empty()) {
          // ASSERT macros need a void function, so the failure is added by hand and the form freed
          // before null is returned.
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
}

TEST(UpdateWindow, ShowsAsRenderedHeadless) {
  ClientVersion.major = 1;
  ClientVersion.minor = 3;
  ClientVersion.modify = 0;
  ClientVersion.build = 12;
  VersionText = "1.2.0.5";
  std::string notes = "本次更新：\n1. 新增消息通知窗口，轮播图片与最新消息\n2. 风格评分改为十颗星\n\n"
                      "3. 修复了导入 MIDI 文件时偶尔丢失最后一小节的问题，并改进了长时间录音时的内存占用与界面响应速度\n";
  for (int i = 4; i <= 16; ++i) notes += std::to_string(i) + ". 其它改进\n";
  // Copies at most one byte less than the field holds. memcpy adds no terminator, so the text ends
  // at a zero byte already in the field.
  std::memcpy(ClientVersion.description, notes.data(), std::min(notes.size(), sizeof ClientVersion.description - 1));
  ShowsAsRenderedHeadless(
      []() -> TWinControl* {
        auto* f = new TUpdateForm(nullptr);
        f->Show();
        Application->ProcessMessages();
        return f;
      },
      "online-update.png");
}

TEST(ScoreWindow, ShowsAsRenderedHeadless) {
  ShowsAsRenderedHeadless(
      []() -> TWinControl* {
        auto* f = new TScoreForm(nullptr);
        f->SetBubbleShape(true);
        f->SetStyleScore("[1001] 清晨的吉他", 855);
        f->SetMyScore(700, true);
        f->Show();
        Application->ProcessMessages();
        return f;
      },
      "online-score.png");
}

TEST(PopupWindow, TheWindowBeneathShowsOutsideThePolygon) {
  if (!hmtest::PrivateXServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  hmtest::PrivateXServer x;
  if (!x.Start("800x600x24")) GTEST_SKIP() << "Xvfb did not start";
  auto sdl = vcl::CreateSdlBackend();
  ASSERT_NE(sdl, nullptr) << SDL_GetError();
  Application->SetBackend(std::move(sdl));
  auto* main = new TForm(nullptr);
  // Covers x 100 to 600 and y 50 to 450. The popup's corner is put at 300, 120, so its point 245,
  // 2 falls on 545, 122, with this form beneath.
  main->SetBounds(100, 50, 500, 400);
  main->SetColor(RGB(20, 160, 90));
  Application->SetMainForm(main);
  main->Show();
  hm::CopyToField(UserAccount.userName, sizeof UserAccount.userName, "alice");
  hm::CopyToField(UserAccount.nickName, sizeof UserAccount.nickName, "小爱");
  auto* popup = new TShowUserInfo(main);
  popup->SetBounds(300, 120, popup->Width(), popup->Height());
  popup->SetUserName(u"小爱");
  popup->Show();
  // X maps and exposes windows asynchronously, so both are repainted over 30 rounds before the
  // screen is read.
  for (int i = 0; i < 30; ++i) {
    Application->Backend()->PumpEvents(10);
    main->Invalidate();
    popup->Invalidate();
    Application->ProcessMessages();
  }
  std::vector<uint32_t> shown;
  TRect r = popup->BoundsRect();
  ASSERT_TRUE(GrabSdlScreen(static_cast<SDL_Window*>(popup->TopWindow()->native), r.Left, r.Top, r.Width(), r.Height(),
                            shown));
  // Rows follow one another without padding, so point 245, 2 is at 2 * width + 245. The mask drops
  // the top byte and leaves the colour.
  auto at = [&](int px, int py) { return shown[size_t(py) * size_t(r.Width()) + size_t(px)] & 0xFFFFFF; };
  EXPECT_EQ(at(100, 2), 0x14A05Au);   // the main window, beside the pointer
  EXPECT_EQ(at(245, 2), 0x14A05Au);
  EXPECT_EQ(at(20, 60), 0x272A2Fu);   // the popup's ground
  EXPECT_EQ(at(100, 5), 0x646C77u);   // its outline
  TBitmap shot;
  shot.SetSize(r.Width(), r.Height());
  // The top byte was masked off by at(), so full alpha is put back, or the picture would be
  // transparent.
  for (int py = 0; py < r.Height(); ++py)
    for (int px = 0; px < r.Width(); ++px) shot.ScanLine(py)[px] = 0xFF000000u | at(px, py);
  shot.Surface()->MarkDirty();
  std::string dir = BinDir() + "/../screenshots";
  mkdir(dir.c_str(), 0755);
  shot.SaveToPngFile(dir + "/online-popup.png");
  delete popup;
  // Application lets go of the main form before it is deleted, so it keeps no pointer to a freed
  // form; the popup, owned by main, went first.
  Application->SetMainForm(nullptr);
  delete main;
}

}  // namespace
