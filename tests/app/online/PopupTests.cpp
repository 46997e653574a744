// The account popup, headless: the name shown, its results (log out, the personal page, and
// dismissed by a title bar, another window or the focus going to another program), the
// outline, and the avatar on a second opening.
#include "OnlineFixture.h"
#include "PictureFixtures.h"
#include "ShowUserInfoPanel.h"

namespace {

using namespace onlinetest;

// A window whose top 24 rows are its title bar.
class TTitledForm : public TForm {
 public:
  explicit TTitledForm(TComponent* o) : TForm(o) {}
  void Dispatch(TMessage& m) override {
    TForm::Dispatch(m);
    if (m.Msg == WM_NCHITTEST && m.Result == HTCLIENT && m.YPos() < Top() + 24) m.Result = HTCAPTION;
  }
};

class PopupTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    UserDataFolder = vcl::FromUtf8(home.path + "/user/");
    fs::create_directories(home.path + "/user/header");
    hm::CopyToField(UserAccount.userName, sizeof UserAccount.userName, "alice");
  }
  void TearDown() override {
    Application->OnIdle = nullptr;
    delete popup;
    OnlineTest::TearDown();
  }
  // Opens the popup and, once it waits, runs act; answers the popup's result.
  int Run(std::function<void()> act) {
    delete popup;
    popup = new TShowUserInfo(main);
    popup->SetBounds(600, 80, popup->Width(), popup->Height());
    bool done = false;
    Application->OnIdle = [&](TObject*) {
      if (done || !popup->Visible()) return;
      done = true;
      Application->PaintAll();
      shot = Application->WindowPixels(popup);
      act();
    };
    int r = popup->ShowPopup();
    Application->OnIdle = nullptr;
    return r;
  }
  static void ClickAt(TControl* c, int x, int y) {
    TPoint p = c->ClientToScreen(TPoint(x, y));
    Application->InjectClick(p.X, p.Y);
  }
  TShowUserInfo* popup = nullptr;
  std::shared_ptr<TSurface> shot;
};

TEST_F(PopupTest, TheNameAndTheResults) {
  EXPECT_EQ(Run([&] { ClickAt(popup->LogOutButton(), 30, 12); }), 1);
  EXPECT_EQ(popup->UserName(), u"alice");  // no nick name: the user name
  EXPECT_FALSE(popup->Visible());
  EXPECT_EQ(Application->ModalStartedCount(), 0);
  hm::CopyToField(UserAccount.nickName, sizeof UserAccount.nickName, "小爱");
  EXPECT_EQ(Run([&] { ClickAt(popup->Avatar(), 30, 30); }), 2);
  EXPECT_EQ(popup->UserName(), u"小爱");
  EXPECT_EQ(popup->NameLabel()->Hint(), u"用户名：alice\n昵   称：小爱\n\n点击查看详情");
  EXPECT_EQ(Run([&] { ClickAt(popup->NameLabel(), 50, 9); }), 2);
}

TEST_F(PopupTest, ClicksElsewhereAndTheFocusGoingAwayDismiss) {
  // Another window's client area.
  EXPECT_EQ(Run([&] { ClickAt(main, 50, 300); }), -1);
  // A title bar (a non-client area).
  auto* titled = new TTitledForm(nullptr);
  titled->SetBounds(100, 400, 300, 200);
  titled->Show();
  Application->ProcessMessages();
  EXPECT_EQ(Run([&] { ClickAt(titled, 100, 10); }), -1);
  delete titled;
  // Another program takes the keyboard.
  EXPECT_EQ(Run([&] { Application->InjectProgramFocus(false); }), -1);
  Application->InjectProgramFocus(true);
  Application->ProcessMessages();
  // A click inside the popup but on nothing keeps it open until an item is clicked.
  EXPECT_EQ(Run([&] {
              ClickAt(popup, 20, 170);
              Application->ProcessMessages();
              EXPECT_TRUE(popup->Visible());
              ClickAt(popup->LogOutButton(), 30, 12);
            }),
            1);
}

TEST_F(PopupTest, TheOutlineAndTheRegion) {
  Run([&] { ClickAt(popup->LogOutButton(), 30, 12); });
  ASSERT_TRUE(shot);
  EXPECT_EQ(Argb(shot, 100, 5), 0x646C77u);   // the top edge, 0x776C64 as red, green, blue
  EXPECT_EQ(Argb(shot, 249, 100), 0x646C77u); // the right edge one pixel inside
  EXPECT_EQ(Argb(shot, 100, 189), 0x646C77u); // the bottom edge one pixel inside
  EXPECT_EQ(Argb(shot, 0, 100), 0x646C77u);
  EXPECT_EQ(Argb(shot, 229, 1), 0x646C77u);   // the pointer's side by its tip
  EXPECT_EQ(Argb(shot, 120, 132), 0x989A9Cu); // the separator
  EXPECT_EQ(Argb(shot, 20, 60), 0x272A2Fu);   // the ground
  EXPECT_NE(Argb(shot, 100, 2), 0x272A2Fu);   // outside the polygon: nothing painted
  EXPECT_NE(Argb(shot, 245, 2), 0x272A2Fu);
}

TEST_F(PopupTest, TheAvatarIsThereOnASecondOpening) {
  hm::CopyToField(UserAccount.avatarFile, sizeof UserAccount.avatarFile, "me.tmp");
  picturetest::WriteBytes(home.path + "/user/header/me.tmp", picturetest::PngBytes(32, 32, 0xFF0000));
  for (int opening = 0; opening < 2; ++opening) {
    Run([&] { ClickAt(popup->LogOutButton(), 30, 12); });
    TGraphic* g = popup->Avatar()->Picture()->Graphic();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Width(), 32) << opening;  // not the 64-pixel default
    EXPECT_EQ(picturetest::PixelOf(g, 5, 5) & 0xFFFFFF, 0xFF0000u) << opening;
  }
  EXPECT_TRUE(fs::exists(home.path + "/user/header/me.tmp"));
  EXPECT_TRUE(fs::exists(home.path + "/user/header/me.png"));
  // A missing avatar leaves the default.
  hm::CopyToField(UserAccount.avatarFile, sizeof UserAccount.avatarFile, "none.jpg");
  Run([&] { ClickAt(popup->LogOutButton(), 30, 12); });
  EXPECT_EQ(popup->Avatar()->Picture()->Width(), 64);
}

}  // namespace
