// The main window's account commands, notices, help centre and web links, against the local
// service on free ports: the window starts on the stand-ins, then the real service client is
// bound and started for it, so that the service's results reach it as they reach the program.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "CustomStyles.h"
#include "HelpFormUnit.h"
#include "LoginFormUnit.h"
#include "MainWindowFixture.h"
#include "MessageFormUnit.h"
#include "NotificationFormUnit.h"
#include "OnlineFixture.h"
#include "Settings.h"
#include "Startup.h"
#include "ScoreFormUnit.h"
#include "ShowUserInfoPanel.h"
#include "StyleRulesFormUnit.h"
#include "StyleUploadFormUnit.h"
#include "Styleitem.h"
#include "Stylvault.h"
#include "Text.h"
#include "UpdateFormUnit.h"

namespace {

using namespace mainwindowtest;
using namespace onlinetest;

const std::vector<std::string> kUsers = {"--user", "alice:secret1:爱丽丝", "--user", "bob:secret2:Bob"};

class AccountTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    MessageForm = new TMessageForm(Application);
    InstallStandIns(home.path);
    CommandLineProject.clear();
  }
  void TearDown() override {
    driver.reset();
    Application->SetMainForm(nullptr);
    if (form) CloseMainForm(form);
    form = nullptr;
    client.reset();
    svc.reset();
    FreeSoundFonts();
    DeviceRecords.clear();
    LoggedIn = OfflineMode = AutoLogin = PasswordRemembered = false;
    UserAccount = AccountInfo{};
    g_infoSong = tSongInfo{};
    ComposerInitialized = EngineObjectsCreated = ServiceStarted = false;
    delete MessageForm;
    MessageForm = nullptr;
    LayerTest::TearDown();
  }
  // The service (with a version file when one is given), the window, the client started for it.
  void Start(const std::string& version = "", const std::string& faults = "") {
    svc = std::make_unique<LocalService>(kUsers, faults);
    if (!version.empty()) WriteText(svc->state + "/version", version);
    std::vector<std::string> boxes;
    form = MakeMainForm(boxes);
    ASSERT_NE(form, nullptr);
    Application->SetMainForm(form);
    form->Show();
    client = std::make_unique<BoundClient>();
    ASSERT_TRUE(client->Bound());
    ASSERT_EQ(client->Start(form->Handle(), *svc, home.path), 0);
    driver = std::make_unique<ModalDriver>();
  }
  // Runs the queue (real time: the service's thread posts) until done says so.
  static bool WaitFor(const std::function<bool()>& done, int ms = 8000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    return true;
  }
  static void Type(TLineEdit* e, const std::string& text) {
    Click(e);
    e->SelectAll();
    Application->InjectKeyDown(VK_DELETE);
    Application->InjectText(text);
    Application->ProcessMessages();
  }
  // A step that fills the login face and presses Enter.
  static ModalDriver::Step LogInAs(const std::string& user, const std::string& password, bool* met = nullptr) {
    return [=](TCustomForm* top) {
      auto* l = dynamic_cast<TLoginForm*>(top);
      if (!l) return false;
      if (met) *met = true;
      Type(l->m_logUserEdit, user);
      Type(l->m_logPasswordEdit, password);
      PressKey(VK_RETURN);
      return true;
    };
  }
  static ModalDriver::Step CancelLogin(std::function<void(TLoginForm*)> look = nullptr) {
    return [=](TCustomForm* top) {
      auto* l = dynamic_cast<TLoginForm*>(top);
      if (!l) return false;
      if (look) look(l);
      l->SetModalResult(mrCancel);
      return true;
    };
  }
  std::string LabelText() const { return vcl::ToUtf8(form->m_lblLogon->Caption()); }
  void LogInNow() {
    driver->Then(LogInAs("alice", "secret1"));
    Click(form->m_lblLogon);
    ASSERT_TRUE(WaitFor([&] { return form->m_lblLogon->Tag == 2; }));
  }

  coretest::Home home;
  std::unique_ptr<LocalService> svc;
  std::unique_ptr<BoundClient> client;
  std::unique_ptr<ModalDriver> driver;
  TMainForm* form = nullptr;
};

TEST_F(AccountTest, AClickLogsInThroughTheLabelsThreeStates) {
  // The service holds the login a moment, so that the state between shows.
  Start("", "delay 33 400\n");
  EXPECT_EQ(LabelText(), "点击登录");
  EXPECT_EQ(form->m_lblLogon->Tag, 0);
  driver->Then(LogInAs("alice", "secret1"));
  Click(form->m_lblLogon);
  ASSERT_TRUE(WaitFor([&] { return form->m_lblLogon->Tag != 0; }));
  EXPECT_EQ(form->m_lblLogon->Tag, 1);
  EXPECT_EQ(LabelText(), "正在登录...");
  EXPECT_EQ(vcl::ToUtf8(form->m_lblLogon->Hint()), "点击取消登录");
  EXPECT_FALSE(LoggedIn);
  ASSERT_TRUE(WaitFor([&] { return form->m_lblLogon->Tag == 2; }));
  EXPECT_EQ(LabelText(), "爱丽丝");
  EXPECT_EQ(vcl::ToUtf8(form->m_lblLogon->Hint()), "爱丽丝");
  EXPECT_TRUE(LoggedIn);
  EXPECT_EQ(LoginForm, nullptr);
}

TEST_F(AccountTest, AClickDuringTheLoginLogsOff) {
  Start("", "delay 33 600\n");
  driver->Then(LogInAs("alice", "secret1"));
  Click(form->m_lblLogon);
  ASSERT_TRUE(WaitFor([&] { return form->m_lblLogon->Tag == 1; }));
  Click(form->m_lblLogon);
  ASSERT_TRUE(WaitFor([&] { return form->m_lblLogon->Tag == 0; }));
  EXPECT_EQ(LabelText(), "点击登录");
  EXPECT_EQ(vcl::ToUtf8(form->m_lblLogon->Hint()), "点击登录或注册");
  EXPECT_FALSE(LoggedIn);
}

TEST_F(AccountTest, AWrongPasswordSaysSoAndOpensTheWindowAgain) {
  Start();
  bool again = false;
  driver->Then(LogInAs("alice", "wrong11"));
  driver->Then(CancelLogin([&](TLoginForm* l) {
    again = true;
    EXPECT_EQ(l->UserName(), u"alice");
  }));
  Click(form->m_lblLogon);
  ASSERT_TRUE(WaitFor([&] { return again && !LoginForm; }));
  ASSERT_EQ(driver->boxes.size(), 1u);
  EXPECT_EQ(driver->boxes[0].rfind("登录失败!", 0), 0u) << driver->boxes[0];
  EXPECT_GT(driver->boxes[0].size(), std::string("登录失败!").size());  // with the service's text
  EXPECT_EQ(form->m_lblLogon->Tag, 0);
  EXPECT_EQ(UserAccount.password[0], 0);
  EXPECT_FALSE(LoggedIn);
}

TEST_F(AccountTest, ASentRequestReturnsLoggedInThroughTheProgressDialog) {
  Start();
  driver->Then(LogInAs("alice", "secret1"));
  // Logged in when the send returns: the login ran to its end in the progress dialog (the
  // asynchronous one would still be under way).
  SendMessage(form->Handle(), UM_LOGIN_REQUEST, 1, 0);
  EXPECT_TRUE(LoggedIn);
  EXPECT_NE(UserAccount.userId, 0u);
  EXPECT_EQ(LoginForm, nullptr);
}

TEST_F(AccountTest, ASentRequestWithAWrongPasswordShowsTheWindowAgainWithoutIt) {
  Start();
  std::u16string passwordSeen = u"x";
  driver->Then(LogInAs("alice", "wrong11"));
  driver->Then(CancelLogin([&](TLoginForm* l) { passwordSeen = l->m_logPasswordEdit->GetText(); }));
  SendMessage(form->Handle(), UM_LOGIN_REQUEST, 1, 0);
  EXPECT_FALSE(LoggedIn);
  EXPECT_EQ(passwordSeen, u"");
  ASSERT_EQ(driver->boxes.size(), 1u);
  EXPECT_EQ(driver->boxes[0].rfind("登录失败!", 0), 0u);
}

TEST_F(AccountTest, CancelRestoresTheRecordAndAnUntickedBoxForgetsThePassword) {
  Start();
  hm::CopyToField(UserAccount.userName, sizeof UserAccount.userName, "carol");
  hm::CopyToField(UserAccount.password, sizeof UserAccount.password, "remembered");
  ASSERT_EQ(SaveRememberedLogin(true, "carol", "remembered"), 0);
  AutoLogin = true;
  driver->Then([&](TCustomForm* top) {
    auto* l = dynamic_cast<TLoginForm*>(top);
    if (!l) return false;
    EXPECT_TRUE(l->IsAntoLogin());
    EXPECT_EQ(l->UserName(), u"carol");
    Type(l->m_logUserEdit, "dave");
    l->SetIsAntoLogin(false);
    l->SetModalResult(mrCancel);
    return true;
  });
  SendMessage(form->Handle(), UM_LOGIN_REQUEST, 0, 0);
  EXPECT_EQ(hm::FieldText(UserAccount.userName, 32), "carol");
  EXPECT_EQ(hm::FieldText(UserAccount.password, 80), "remembered");
  EXPECT_FALSE(AutoLogin);
  char user[32] = {}, password[80] = {};
  LoadRememberedLogin(user, password);
  EXPECT_STREQ(user, "carol");
  EXPECT_STREQ(password, "");
}

TEST_F(AccountTest, TextLongerThanTheRecordsFieldsIsCutOnACharacter) {
  Start();
  // 10 three-byte characters and a letter: 31 bytes hold 10 of them (30 bytes) and the letter.
  const std::string name = "张三李四王五赵六七八ab", password = std::string(78, 'p') + "密";
  driver->Then([&](TCustomForm* top) {
    auto* l = dynamic_cast<TLoginForm*>(top);
    if (!l) return false;
    l->SetUserName(vcl::FromUtf8(name));
    l->SetPassWord(vcl::FromUtf8(password));
    l->SetModalResult(mrOk);
    return true;
  });
  CS_Login = [](AccountInfo*, bool) { return int32_t(0); };  // only the record is looked at
  SendMessage(form->Handle(), UM_LOGIN_REQUEST, 0, 0);
  EXPECT_EQ(hm::FieldText(UserAccount.userName, 32), "张三李四王五赵六七八a");
  EXPECT_EQ(hm::FieldText(UserAccount.password, 80), std::string(78, 'p'));
  EXPECT_EQ(UserAccount.userName[31], 0);
}

TEST_F(AccountTest, ARegistrationAlwaysRunsInTheProgressDialog) {
  Start("", "delay 39 120\n");
  driver->Then([&](TCustomForm* top) {
    auto* l = dynamic_cast<TLoginForm*>(top);
    if (!l) return false;
    l->SetIsLogin(false);
    l->SetUserName(u"erin@example.com");
    l->SetPassWord(u"secret9");
    l->SetModalResult(mrOk);
    return true;
  });
  bool progressShown = false;
  driver->Then([&](TCustomForm* top) {
    if (top->ClassName() == u"TProgressForm") progressShown = true;
    return false;
  });
  SendMessage(form->Handle(), UM_LOGIN_REQUEST, 0, 0);
  EXPECT_TRUE(progressShown);
  EXPECT_EQ(LoginForm, nullptr);
}

TEST_F(AccountTest, TheCountdownShows120DownTo0AndEnds) {
  Start();
  SendMessage(form->Handle(), UM_START_CODE_COUNTDOWN, 0, 0);
  ASSERT_NE(form->m_timerCode, nullptr);
  EXPECT_EQ(form->m_timerCode->Interval(), 1000u);
  EXPECT_EQ(form->m_timerCode->Tag, 120);
  Application->AdvanceTime(30500);
  EXPECT_EQ(form->m_timerCode->Tag, 90);
  // A second request changes nothing.
  SendMessage(form->Handle(), UM_START_CODE_COUNTDOWN, 0, 0);
  EXPECT_EQ(form->m_timerCode->Tag, 90);
  // 121 ticks in all: the one 121 seconds after the start shows 0 and ends the timer.
  Application->AdvanceTime(90000);
  ASSERT_NE(form->m_timerCode, nullptr);
  EXPECT_EQ(form->m_timerCode->Tag, 0);
  Application->AdvanceTime(1000);
  EXPECT_EQ(form->m_timerCode, nullptr);
}

TEST_F(AccountTest, ALoginWindowOpenedAgainShowsTheSecondsLeft) {
  Start();
  SendMessage(form->Handle(), UM_START_CODE_COUNTDOWN, 0, 0);
  Application->AdvanceTime(40500);
  std::u16string shown, want;
  driver->Then(CancelLogin([&](TLoginForm* l) {
    ASSERT_NE(form->m_timerCode, nullptr);
    want = AnsiToWide(std::to_string(form->m_timerCode->Tag)) + u"秒";
    Application->AdvanceTime(1000);
    shown = l->m_sendButton->Caption();
    EXPECT_FALSE(l->m_sendButton->Enabled());
  }));
  SendMessage(form->Handle(), UM_LOGIN_REQUEST, 0, 0);
  EXPECT_EQ(want, u"80秒");
  EXPECT_EQ(shown, want);
  // With no login window the ticks only count.
  Application->AdvanceTime(5000);
  ASSERT_NE(form->m_timerCode, nullptr);
  EXPECT_LT(form->m_timerCode->Tag, 80);
}

TEST_F(AccountTest, TheLogOffResultResetsTheLabelBadgeAndUploadNames) {
  Start();
  LogInNow();
  ASSERT_TRUE(WaitFor([&] { return form->m_pbUserNoticeNum->Visible(); }));
  hm::CopyToField(g_infoSong.szSinger, 32, "爱丽丝");
  hm::CopyToField(g_infoSong.szComposer, 32, "爱丽丝");
  hm::CopyToField(g_infoSong.szLyricist, 32, "someone");
  form->ShowHelpCentre();
  ASSERT_NE(form->m_helpForm, nullptr);
  form->LogOff();
  ASSERT_TRUE(WaitFor([&] { return form->m_lblLogon->Tag == 0; }));
  EXPECT_EQ(LabelText(), "点击登录");
  EXPECT_FALSE(form->m_pbUserNoticeNum->Visible());
  EXPECT_FALSE(LoggedIn);
  EXPECT_EQ(hm::FieldText(g_infoSong.szSinger, 32), "");
  EXPECT_EQ(hm::FieldText(g_infoSong.szComposer, 32), "");
  EXPECT_EQ(hm::FieldText(g_infoSong.szLyricist, 32), "someone");
  EXPECT_EQ(hm::FieldText(UserAccount.userName, 32), "alice");  // for the next login
  EXPECT_EQ(UserAccount.userId, 0u);
  EXPECT_NE(form->m_helpForm, nullptr);
}

TEST_F(AccountTest, TwoPublicNoticesShowOnTheBadgeCentred) {
  Start();
  LogInNow();
  ASSERT_TRUE(WaitFor([&] { return form->m_pbUserNoticeNum->Visible(); }));
  EXPECT_EQ(form->m_pbUserNoticeNum->Tag, 2);
  EXPECT_EQ(vcl::ToUtf8(form->m_pbUserNoticeNum->Hint()), "有 2 条网站最新公告");
  // Right of the label, clear of its text.
  EXPECT_EQ(form->m_pbUserNoticeNum->Left(), form->m_lblLogon->Left() + form->m_lblLogon->Width());
  // Drawn: the background, and the digit in the middle of the 21-pixel square.
  Application->PaintAll();
  std::shared_ptr<TSurface> shot = Application->WindowPixels(form);
  const TPoint at = form->ScreenToClient(form->m_pbUserNoticeNum->ClientToScreen(TPoint(0, 0)));
  int minX = 99, maxX = -1, minY = 99, maxY = -1;
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 21; ++x) {
      const uint32_t c = Argb(shot, at.X + x, at.Y + y);
      if (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 600) continue;  // the text is light
      minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  ASSERT_GE(maxX, 0);
  EXPECT_LE(std::abs((minX + maxX) - 20), 3) << minX << ".." << maxX;
  EXPECT_LE(std::abs((minY + maxY) - 20), 4) << minY << ".." << maxY;
}

TEST_F(AccountTest, TheLinksOpenOnlyTheirWebPages) {
  Start();
  OpenedAddresses opened;
  const std::string web = "http://127.0.0.1:" + std::to_string(svc->httpPort);
  form->UserNoticeNumClick(form->m_pbUserNoticeNum);
  form->OpenDownloadPage();
  PostMessage(form->Handle(), UM_OPEN_DOWNLOAD_PAGE, 0, 0);
  Application->ProcessMessages();
  Click(form->m_lblExtFont);
  form->URLClick(form->m_lblWebsite);
  ASSERT_EQ(opened.urls.size(), 5u);
  EXPECT_EQ(opened.urls[0], WebPageAddress(4));
  EXPECT_EQ(opened.urls[1], WebPageAddress(3));
  EXPECT_EQ(opened.urls[2], WebPageAddress(3));
  EXPECT_EQ(opened.urls[3], WebPageAddress(12));
  EXPECT_EQ(opened.urls[4], web);
  for (const std::string& u : opened.urls) EXPECT_EQ(u.rfind(web, 0), 0u) << u;
  // The hover colours.
  form->URLMouseEnter(form->m_lblExtFont);
  form->URLMouseEnter(form->m_lblWebsite);
  EXPECT_EQ(form->m_lblExtFont->Font()->Color(), TColor(16760976));
  EXPECT_EQ(form->m_lblWebsite->Font()->Color(), TColor(53503));
  form->URLMouseLeave(form->m_lblExtFont);
  form->URLMouseLeave(form->m_lblWebsite);
  EXPECT_EQ(form->m_lblExtFont->Font()->Color(), clHighlight);
  EXPECT_EQ(form->m_lblWebsite->Font()->Color(), TColor(1934582));
  // A page the client answers with another scheme is not opened.
  CS_GetWebPageURL = [](int32_t, char* out) {
    std::strcpy(out, "file:///etc/passwd");
    return int32_t(0);
  };
  form->OpenDownloadPage();
  EXPECT_EQ(opened.urls.size(), 5u);
}

TEST_F(AccountTest, TheAccountPopupOpensThePersonalPageOrLogsOff) {
  Start();
  LogInNow();
  OpenedAddresses opened;
  driver.reset();
  // The popup runs its own loop; once it waits, a press on one of its items ends it.
  auto pressInPopup = [&](bool logOut) {
    TShowUserInfo* seen = nullptr;
    TPoint at;
    Application->OnIdle = [&](TObject*) {
      if (seen) return;
      for (TWinControl* w : Application->TopWindows())
        if (auto* p = dynamic_cast<TShowUserInfo*>(w); p && p->Visible()) {
          seen = p;
          at = TPoint(p->Left(), p->Top());
          TControl* item = logOut ? static_cast<TControl*>(p->LogOutButton()) : p->NameLabel();
          const TPoint c = item->ClientToScreen(TPoint(item->Width() / 2, item->Height() / 2));
          Application->InjectClick(c.X, c.Y);
          return;
        }
    };
    form->UserNameClick(form->m_lblLogon);
    Application->OnIdle = nullptr;
    EXPECT_NE(seen, nullptr);
    return at;
  };
  const TPoint at = pressInPopup(false);
  const TPoint want = form->ClientToScreen(TPoint(form->m_lblLogon->Left() + form->m_lblLogon->Width() - 250,
                                                  form->m_lblLogon->Top() + form->m_lblLogon->Height() - 5));
  EXPECT_EQ(at.X, want.X);
  EXPECT_EQ(at.Y, want.Y);
  ASSERT_EQ(opened.urls.size(), 1u);
  EXPECT_EQ(opened.urls[0], WebPageAddress(1));
  EXPECT_TRUE(LoggedIn);
  pressInPopup(true);
  ASSERT_TRUE(WaitFor([&] { return form->m_lblLogon->Tag == 0; }));
  EXPECT_FALSE(LoggedIn);
  EXPECT_EQ(opened.urls.size(), 1u);
}

TEST_F(AccountTest, F1MakesOneHelpCentreAndRestoresItWhenMinimised) {
  Start();
  PressKey(VK_F1);
  Application->ProcessMessages();
  THelpForm* help = form->m_helpForm;
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->Visible());
  Application->SetActiveWindow(form);
  PressKey(VK_F1);
  Application->ProcessMessages();
  EXPECT_EQ(form->m_helpForm, help);
  help->SetSizeMode(2);
  Application->SetActiveWindow(form);  // the key goes to the main window again
  PressKey(VK_F1);
  Application->ProcessMessages();
  EXPECT_EQ(help->SizeMode(), 1);
  // A nonzero high word keeps it; a plain one frees it.
  SendMessage(form->Handle(), UM_HELP_CLOSED, 0x10000, 0);
  EXPECT_EQ(form->m_helpForm, help);
  SendMessage(form->Handle(), UM_HELP_CLOSED, 0, 0);
  EXPECT_EQ(form->m_helpForm, nullptr);
}

TEST_F(AccountTest, TheHelpCentreFollowsTheMainWindow) {
  Start();
  form->SetBounds(50, 40, 1000, 700);
  form->ShowHelpCentre();
  THelpForm* help = form->m_helpForm;
  ASSERT_NE(help, nullptr);
  help->SetSizeMode(2);
  form->SetBounds(80, 60, 1100, 720);
  Application->ProcessMessages();
  EXPECT_EQ(help->Left(), 80 + 1100 - 160);
  EXPECT_EQ(help->Top(), 60 + 720 - 34);
  help->SetSizeMode(0);
  form->SetBounds(90, 70, 1000, 700);
  Application->ProcessMessages();
  EXPECT_EQ(help->BoundsRect(), TRect(90, 110, 1090, 770));
  help->SetSizeMode(1);
  const TRect restored = help->BoundsRect();
  form->SetBounds(10, 10, 1000, 700);
  Application->ProcessMessages();
  EXPECT_EQ(help->BoundsRect(), restored);
}

struct VersionCase {
  const char* name;
  const char* file;
  bool offline;
};

class VersionTest : public AccountTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionTest, ANewerVersionShowsTheUpdateWindow) {
  bool updateShown = false;
  // The window comes from the result of the client's start, before the test's driver exists.
  Application->OnIdle = [&](TObject*) {
    for (TWinControl* w : Application->TopWindows())
      if (auto* u = dynamic_cast<TUpdateForm*>(w); u && u->Visible() && Application->ModalLevel() > 0) {
        updateShown = true;
        u->SetModalResult(mrOk);
      }
  };
  svc = std::make_unique<LocalService>(kUsers);
  WriteText(svc->state + "/version", GetParam().file);
  std::vector<std::string> boxes;
  form = MakeMainForm(boxes);
  Application->SetMainForm(form);
  form->Show();
  const bool uploadBefore = form->m_btnUpload->Enabled();
  client = std::make_unique<BoundClient>();
  ASSERT_EQ(client->Start(form->Handle(), *svc, home.path) & ~2 & ~1, 0);
  ASSERT_TRUE(WaitFor([&] { return updateShown; }));
  Application->OnIdle = nullptr;
  EXPECT_EQ(OfflineMode, GetParam().offline);
  EXPECT_EQ(form->m_lblLogon->Visible(), !GetParam().offline);
  EXPECT_EQ(form->m_btnUpload->Enabled(), GetParam().offline ? false : uploadBefore);
  if (GetParam().offline) {
    // No login is offered any more.
    SendMessage(form->Handle(), UM_LOGIN_REQUEST, 0, 0);
    EXPECT_EQ(LoginForm, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionTest,
                         ::testing::Values(VersionCase{"Required", "current 99 0 0 0\nrequired 99 0 0 0\n", true},
                                           VersionCase{"CurrentOnly", "current 99 0 0 0\n", false}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(AccountTest, TheNoticesComeWhenAskedAndALateFailureIsTaken) {
  Start();
  // A failure with no notice window (the window already gone) changes nothing and says nothing.
  SendMessage(form->Handle(), UM_NOTICES, 1, 0);
  EXPECT_EQ(form->m_notificationForm, nullptr);
  EXPECT_TRUE(driver->boxes.empty());
  // Asked for: the window is made and fetches; the service's sample list fills it.
  SendMessage(form->Handle(), UM_NOTICES, 2, 0);
  ASSERT_NE(form->m_notificationForm, nullptr);
  ASSERT_TRUE(WaitFor([&] { return form->m_notificationForm && form->m_notificationForm->Visible(); }));
  // Closed by the user: freed; the 1 its ending thread may post later is taken quietly.
  SendMessage(form->Handle(), UM_NOTICES, 0, 0);
  EXPECT_EQ(form->m_notificationForm, nullptr);
  SendMessage(form->Handle(), UM_NOTICES, 1, 0);
  Application->ProcessMessages();
  EXPECT_TRUE(driver->boxes.empty());
}

TEST_F(AccountTest, AFailedFetchTheUserAskedForSaysSo) {
  Start("", "status http:notices/list.json 404\n");
  SendMessage(form->Handle(), UM_NOTICES, 2, 0);
  ASSERT_TRUE(WaitFor([&] { return !driver->boxes.empty(); }));
  EXPECT_EQ(driver->boxes[0], "暂不能获取Norvale动态，请稍后再试！");
  EXPECT_EQ(form->m_notificationForm, nullptr);
}

}  // namespace

namespace {

// A published style's information as the style store answers it: its score at byte 2, its
// name at byte 72.
struct PublishedStyle {
  PublishedStyle(int id, int score, const char* name) {
    info.assign(STYLE_ORIGIN_SIZE, 0);
    info[2] = uint8_t(score);
    info[3] = uint8_t(score >> 8);
    std::strcpy(reinterpret_cast<char*>(info.data()) + 72, name);
    style = tagProStyle{0, id, info.data()};
  }
  int Score() const { return info[2] | info[3] << 8; }
  std::vector<uint8_t> info;
  tagProStyle style{};
};

class RatingTest : public AccountTest {
 protected:
  // Rates through the bubble: star n of the user's row, then OK (0: Cancel); answers the
  // bubble met.
  TScoreForm* RateWith(PublishedStyle& s, int star, int x, int y) {
    // A driver of its own: a new window may take the address of one the last driver handled.
    driver.reset();  // before the new one takes the idle hook
    driver = std::make_unique<ModalDriver>();
    TScoreForm* met = nullptr;
    driver->Then([&](TCustomForm* top) {
      auto* f = dynamic_cast<TScoreForm*>(top);
      if (!f) return false;
      met = f;
      bounds = f->BoundsRect();
      earlierShown = f->m_MyScore->Caption();
      if (star == 0) return f->SetModalResult(mrCancel), true;
      Click(f->MyStar(star));
      Click(f->m_btnOk);
      return true;
    });
    SendMessage(form->Handle(), UM_SCORE_STYLE, WPARAM(MAKELONG(y, x)), LPARAM(&s.style));
    return met;
  }
  TRect bounds;
  std::u16string earlierShown;
};

TEST_F(RatingTest, ARatingReachesTheServiceAndTheSameOneAgainSendsNothing) {
  Start();
  LogInNow();
  PublishedStyle s(1001, 0, "清晨的吉他");
  ASSERT_NE(RateWith(s, 4, 600, 200), nullptr);
  ASSERT_EQ(driver->boxes.size(), 1u);
  EXPECT_EQ(driver->boxes.back(), "成功提交评分。");
  EXPECT_EQ(s.Score(), 400);  // the service's mean, written back
  // Read back from the service.
  int32_t mine = -1, all = 0;
  EXPECT_EQ(CS_StyleScore(UserAccount.userId, 1001, 1, &mine, &all), 0);
  EXPECT_EQ(mine, 400);
  // The same score again: fetched, nothing submitted, and still the change's text.
  const std::string before = ReadText(svc->state + "/requests.log");
  ASSERT_NE(RateWith(s, 4, 600, 200), nullptr);
  EXPECT_EQ(driver->boxes.back(), "成功修改评分。");
  const std::string after = ReadText(svc->state + "/requests.log").substr(before.size());
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 1) << after;  // the fetch alone
  // Another score changes the rating.
  ASSERT_NE(RateWith(s, 8, 600, 200), nullptr);
  EXPECT_EQ(driver->boxes.back(), "成功修改评分。");
  mine = -1;
  EXPECT_EQ(CS_StyleScore(UserAccount.userId, 1001, 1, &mine, &all), 0);
  EXPECT_EQ(mine, 800);
}

TEST_F(RatingTest, TheBubbleOpensBelowTheRowOrAboveItNearTheBottom) {
  Start();
  LogInNow();
  PublishedStyle s(1002, 0, "夜色");
  ASSERT_NE(RateWith(s, 0, 600, 100), nullptr);
  const int w = bounds.Width(), h = bounds.Height();
  EXPECT_EQ(bounds.Left, form->Left() + 600 - w);
  EXPECT_EQ(bounds.Top, form->Top() + 100);
  const int y = form->ClientHeight() - 42 - h + 1;
  ASSERT_NE(RateWith(s, 0, 600, y), nullptr);
  EXPECT_EQ(bounds.Top, form->Top() + y - h - 20);
  EXPECT_TRUE(driver->boxes.empty());  // cancelled: nothing said
}

TEST_F(RatingTest, NotLoggedInTheLoginComesFirstAndCancellingItEndsTheCommand) {
  Start();
  PublishedStyle s(1001, 0, "清晨的吉他");
  bool asked = false;
  driver->Then(CancelLogin([&](TLoginForm*) { asked = true; }));
  SendMessage(form->Handle(), UM_SCORE_STYLE, WPARAM(MAKELONG(200, 600)), LPARAM(&s.style));
  EXPECT_TRUE(asked);
  EXPECT_TRUE(driver->boxes.empty());
  EXPECT_FALSE(LoggedIn);
}

}  // namespace

namespace {

// What the upload job handed the service client and what the composition library was asked to
// build, with what the library's stand-in answers.
struct ShareSpy {
  int uploads = 0, kind = 0;
  std::vector<uint8_t> data;
  int makes = 0, makeKind = 0, makeId = 0, capacity = 0;
  std::vector<uint8_t> info, made;
  int makeResult = 0;
  bool madeNothing = false;
};
ShareSpy& Spy() {
  static ShareSpy s;
  return s;
}
PFN_CS_UploadStyle RealUpload = nullptr;

// A local style's kind and id (its creation time, its tick count and number).
constexpr int32_t kLocalKind = 1700000000, kLocalId = 0x00030001;

class ShareTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    Spy() = ShareSpy{};
    for (int i = 0; i < 2000; ++i) Spy().made.push_back(uint8_t(i % 251));
  }
  void TearDown() override {
    CM_MakeStyle = nullptr;
    ClearStyleCatalog();
    AccountTest::TearDown();
  }
  // The service with the published sources of the fixture styles, the client's upload and the
  // composition library's build watched; logged in unless asked not to be.
  void StartSharing(const std::string& faults = "", bool logIn = true) {
    Start("", faults);
    if (logIn) LogInNow();
    AddStoreStyle(1001, 3, -1);
    AddStoreStyle(1002, 12, 3);
    AddStoreStyle(1003, 0, 1);
    RealUpload = CS_UploadStyle;
    CS_UploadStyle = [](int32_t kind, int32_t id, int32_t size, const void* record, HWND progress) {
      ShareSpy& s = Spy();
      ++s.uploads;
      s.kind = kind;
      s.data.assign(static_cast<const uint8_t*>(record), static_cast<const uint8_t*>(record) + size);
      return RealUpload(kind, id, size, record, progress);
    };
    CM_MakeStyle = [](int kind, int id, tagMakeStyleInfo* info, int* length, uint8_t* output) {
      ShareSpy& s = Spy();
      ++s.makes;
      s.makeKind = kind;
      s.makeId = id;
      s.capacity = *length;
      s.info.assign(reinterpret_cast<uint8_t*>(info), reinterpret_cast<uint8_t*>(info) + sizeof *info);
      if (s.makeResult != 0) return s.makeResult;
      if (s.madeNothing) return *length = 0, 0;
      std::memcpy(output, info, sizeof *info);
      std::memcpy(output + sizeof *info, s.made.data(), s.made.size());
      *length = int(sizeof *info + s.made.size());
      return 0;
    };
  }
  // Shares or publishes c from its row: the sharing window, when it comes, gets a description
  // (and for a publish a genre) and OK, or Cancel.
  void Share(Custom& c, bool confirm = true) {
    driver.reset();  // a window may take the address of one the last driver handled
    driver = std::make_unique<ModalDriver>();
    met = nullptr;
    metShare = false;
    // Each step knows its window: a new one may take the address of the one before.
    for (auto& step : before) driver->ThenSame(step);
    before.clear();
    driver->ThenSame([this, confirm](TCustomForm* top) {
      auto* f = dynamic_cast<TStyleUploadForm*>(top);
      if (!f) return false;
      met = f;
      metShare = f->IsShare;
      if (!confirm) return f->SetModalResult(mrCancel), true;
      if (!f->IsShare) Click(f->m_ckGenre[0]);
      Click(f->m_memoDescription);
      Application->InjectText("描述");
      Application->ProcessMessages();
      EXPECT_TRUE(f->m_btnOk->Enabled());
      Click(f->m_btnOk);
      return true;
    });
    TStyleItem item(&c.style, 0);
    SendMessage(form->Handle(), UM_SHARE_STYLE, 0, LPARAM(&item));
  }
  std::string Requests() const { return ReadText(svc->state + "/requests.log"); }
  std::vector<ModalDriver::Step> before;  // steps for the windows before the sharing window
  TStyleUploadForm* met = nullptr;
  bool metShare = false;
};

TEST_F(ShareTest, LoggedOutTheLoginComesFirst) {
  StartSharing("", false);
  Custom c = RichShare(kLocalKind, kLocalId);
  // Cancelled: the command ends without a word.
  bool asked = false;
  before.push_back(CancelLogin([&](TLoginForm*) { asked = true; }));
  Share(c);
  EXPECT_TRUE(asked);
  EXPECT_EQ(met, nullptr);
  EXPECT_TRUE(driver->boxes.empty());
  // Logged in through it: the sharing window follows; cancelled, nothing goes.
  before.push_back(LogInAs("alice", "secret1"));
  Share(c, false);
  EXPECT_TRUE(LoggedIn);
  EXPECT_NE(met, nullptr);
  EXPECT_TRUE(driver->boxes.empty());
  EXPECT_EQ(Spy().uploads, 0);
  EXPECT_EQ(Requests().find("upload style"), std::string::npos);
}

TEST_F(ShareTest, AShareUploadsTheRecordTheProgramBuilt) {
  StartSharing();
  Custom c = RichShare(kLocalKind, kLocalId);
  c.local.tempo = 132;
  c.local.meter = 2;
  c.local.levels[1][1] = 77;
  c.local.introBytes[2] = 0x5A;
  Share(c);
  ASSERT_NE(met, nullptr);
  EXPECT_TRUE(metShare);
  ASSERT_EQ(driver->boxes.size(), 1u);
  EXPECT_EQ(driver->boxes[0], "风格分享成功!");
  ASSERT_EQ(Spy().uploads, 1);
  EXPECT_EQ(Spy().kind, 3);
  EXPECT_EQ(Spy().makes, 0);
  ASSERT_EQ(Spy().data.size(), 4360u);
  const uint8_t* r = Spy().data.data();
  EXPECT_EQ(hm::GetLe32(r), UserAccount.userId);
  EXPECT_EQ(hm::GetLe16(r + 4), 850);  // the window's score
  EXPECT_EQ(hm::GetLe16(r + 6), 132);
  EXPECT_EQ(hm::GetLe16(r + 8), 2);
  EXPECT_EQ(0, std::memcmp(r + 12, "\x04\x02\x22\x22", 4));
  EXPECT_EQ(r[16 + 2], 0x5A);
  EXPECT_EQ(r[32 + 8 + 1], 77);
  EXPECT_STREQ(reinterpret_cast<const char*>(r + 64), "爱丽丝");
  EXPECT_STREQ(reinterpret_cast<const char*>(r + 104), "我的风格");
  EXPECT_STREQ(reinterpret_cast<const char*>(r + 144), "描述");
  // Every part at 264 + k x 1024 + v x 128 + p x 8: its source's id, variant, channel,
  // program, volume; the free slots and unused segments zero.
  for (const auto& seg : kScored)
    for (int slot = 0; slot < 16; ++slot) {
      const uint8_t* part = r + 264 + seg[0] * 1024 + seg[1] * 128 + slot * 8;
      const uint8_t want[8] = {uint8_t(slot < 8 ? 0xE9 + slot % 3 : 0), uint8_t(slot < 8 ? 3 : 0), 0, 0,
                               uint8_t(slot < 8 ? slot : 0), 0, uint8_t(slot < 8 ? 10 : 0), uint8_t(slot < 8 ? 100 : 0)};
      ASSERT_EQ(0, std::memcmp(part, want, 8)) << seg[0] << " " << seg[1] << " " << slot;
    }
  for (size_t at = 264 + 6 * 128; at < 264 + 7 * 128; ++at) ASSERT_EQ(r[at], 0) << at;
  // The service took the whole record from the account.
  const std::string log = Requests();
  EXPECT_NE(log.find("upload style: kind=3 id=" + std::to_string(UserAccount.userId)), std::string::npos) << log;
  EXPECT_NE(log.find("upload complete: style_3_" + std::to_string(UserAccount.userId) + ".bin"), std::string::npos)
      << log;
}

TEST_F(ShareTest, APublishUploadsWhatTheLibraryBuiltFromThePublishInformation) {
  StartSharing();
  Custom c = LocalOnly(kLocalKind, kLocalId);
  c.local.tempo = 150;
  c.local.meter = 3;
  Share(c);
  ASSERT_NE(met, nullptr);
  EXPECT_FALSE(metShare);
  ASSERT_EQ(driver->boxes.size(), 1u);
  EXPECT_EQ(driver->boxes[0], "风格提交成功!");
  // Built from the local style into a buffer of 1,000,000 bytes.
  ASSERT_EQ(Spy().makes, 1);
  EXPECT_EQ(Spy().makeKind, kLocalKind);
  EXPECT_EQ(Spy().makeId, kLocalId);
  EXPECT_EQ(Spy().capacity, 1000000);
  ASSERT_EQ(Spy().info.size(), 1784u);
  const uint8_t* r = Spy().info.data();
  EXPECT_EQ(hm::GetLe32(r), 0u);
  EXPECT_EQ(hm::GetLe32(r + 4), 1780u);
  EXPECT_EQ(hm::GetLe32(r + 8), UserAccount.userId);
  EXPECT_EQ(hm::GetLe16(r + 12), 150);
  EXPECT_EQ(hm::GetLe16(r + 14), 3);
  EXPECT_EQ(0, std::memcmp(r + 16, "\x00\xFF\xFF\xFF\x00\x00\x00\x00", 8));  // 流行, then none
  EXPECT_STREQ(reinterpret_cast<const char*>(r + 24), "爱丽丝");
  EXPECT_STREQ(reinterpret_cast<const char*>(r + 64), "我的风格");
  EXPECT_STREQ(reinterpret_cast<const char*>(r + 104), "描述");
  for (size_t at = 224; at < 240; ++at) ASSERT_EQ(r[at], 0) << at;
  for (size_t at = 240; at < 1784; ++at) ASSERT_EQ(r[at], 0xFF) << at;
  // Uploaded: the bytes built, as many as built.
  ASSERT_EQ(Spy().uploads, 1);
  EXPECT_EQ(Spy().kind, 2);
  ASSERT_EQ(Spy().data.size(), 1784u + Spy().made.size());
  EXPECT_EQ(0, std::memcmp(Spy().data.data(), r, 1784));
  EXPECT_EQ(0, std::memcmp(Spy().data.data() + 1784, Spy().made.data(), Spy().made.size()));
  EXPECT_NE(Requests().find("upload complete: style_2_" + std::to_string(UserAccount.userId) + ".bin"),
            std::string::npos);
}

TEST_F(ShareTest, AFailedBuildUploadsNothingAndSaysSo) {
  struct Case {
    const char* what;
    int result;
    bool nothing;
  } cases[] = {{"a source style missing", int(0x8000000B), false}, {"nothing built", 0, true}};
  StartSharing();
  for (const Case& k : cases) {
    Spy().makeResult = k.result;
    Spy().madeNothing = k.nothing;
    Custom c = LocalOnly(kLocalKind, kLocalId);
    Share(c);
    EXPECT_EQ(Spy().uploads, 0) << k.what;
    ASSERT_EQ(driver->boxes.size(), 1u) << k.what;
    EXPECT_EQ(driver->boxes[0], "风格提交失败!\n\n未知原因。") << k.what;
  }
  EXPECT_EQ(Spy().makes, 2);
  EXPECT_EQ(Requests().find("upload style"), std::string::npos);
}

TEST_F(ShareTest, TheServicesRefusalIsShown) {
  StartSharing("status 129 0x8010\n");
  Custom share = RichShare(kLocalKind, kLocalId);
  Share(share);
  ASSERT_EQ(driver->boxes.size(), 1u);
  EXPECT_EQ(driver->boxes[0], "风格分享失败!\n\n该用户无操作权限。");
  Custom publish = LocalOnly(kLocalKind, kLocalId);
  Share(publish);
  ASSERT_EQ(driver->boxes.size(), 1u);
  EXPECT_EQ(driver->boxes[0], "风格提交失败!\n\n该用户无操作权限。");
  EXPECT_EQ(Spy().uploads, 2);
}

TEST_F(ShareTest, AStyleThatBreaksARuleShowsTheRulesAlone) {
  struct Case {
    const char* what;
    std::function<void(Custom&)> change;
    uint8_t mask;
  } cases[] = {
      {"three accompaniments", [](Custom& c) { c.local.variantCounts[0] = 3; }, 0x01},
      {"one fill, one minor outro", [](Custom& c) { c.local.variantCounts[1] = 1, c.local.variantCounts[3] = 0x12; },
       0x22},
      {"a local part after published ones", [](Custom& c) { c.Put(1, 0, 1, 1, 55, 0, 1); }, 0x40},
      {"a published part after local ones", [](Custom& c) {
         for (const auto& s : kScored) c.Put(s[0], s[1], 0, 1, 55, 0, 0);
         c.Put(3, 5, 1, STYLE_KIND_STORE, 1001, 5, 1);
       }, 0x80},
  };
  StartSharing();
  for (const Case& k : cases) {
    Custom c = RichShare(kLocalKind, kLocalId);
    k.change(c);
    int shown = -1;
    before.push_back([&](TCustomForm* top) {
      auto* f = dynamic_cast<TStyleRulesForm*>(top);
      if (!f) return false;
      shown = f->FailedRules;
      Click(f->m_btnOk);
      return true;
    });
    Share(c);
    EXPECT_EQ(shown, k.mask) << k.what;
    EXPECT_EQ(met, nullptr) << k.what;
    EXPECT_TRUE(driver->boxes.empty()) << k.what;
  }
  EXPECT_EQ(Spy().uploads, 0);
}

}  // namespace
