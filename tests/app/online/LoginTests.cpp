// The login and registration window by injected input: the field checks of both faces, the
// replies of the web side with their texts, the countdown, the keys, the links and the
// agreement box; the whole registration against the local service, through the captcha and the
// outbox, to an account that logs in; and no password in the trace or on the standard output.
#include "LoginFormUnit.h"
#include "OnlineFixture.h"
#include "ProgressFormUnit.h"
#include "TinyHttpServer.h"
#include "VerifyCodeFormUnit.h"

namespace {

using namespace onlinetest;

std::string g_restBase;  // what the bound CS_GetWebPageURL answers for page 14

// Answers the three pages the window asks for. Any other page, or page 14 while g_restBase is
// empty, gives an empty address and status 1.
int32_t FakePages(int32_t page, char* out) {
  std::string a = page == 14 ? g_restBase : page == 13 ? "http://127.0.0.1:12072/agreement.html"
                                      : page == 15 ? "http://127.0.0.1:12072/user/reset.html"
                                                   : "";
  std::strcpy(out, a.c_str());
  return a.empty() ? 1 : 0;
}

class LoginTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    CS_GetWebPageURL = FakePages;
  }
  void TearDown() override {
    // The form goes while FakePages is still bound. Tests that open several forms delete each one
    // themselves and set the pointer to null, so nothing is deleted twice here.
    delete form;
    CS_GetWebPageURL = nullptr;
    OnlineTest::TearDown();
  }
  // The window shown (not modal), on the face asked for.
  TLoginForm* Open(bool login = true) {
    form = new TLoginForm(nullptr);
    form->Show();
    // A new window starts on the login face, so the registration face is reached as a user would,
    // through the switch label.
    if (!login) Click(form->m_logSwitchLabel);
    Application->ProcessMessages();
    return form;
  }
  // Replaces whatever the field holds. The deletion is a step of its own, so that an empty text
  // leaves the field empty instead of leaving the old content selected.
  static void Type(TLineEdit* e, const std::string& text) {
    Click(e);
    e->SelectAll();
    Application->InjectKeyDown(VK_DELETE);
    Application->InjectText(text);
    Application->ProcessMessages();
  }
  // A registration face filled in as it may be sent.
  void FillRegistration() {
    Type(form->m_regUserEdit, "a@b.cn");
    Type(form->m_VerifyEdit, "123456");
    Type(form->m_regPasswordEdit, "secret1");
    Type(form->m_ConfirmEdit, "secret1");
  }
  // Sends the key and handles the messages it causes, so results can be checked right after the
  // call.
  static void Enter() {
    PressKey(VK_RETURN);
    Application->ProcessMessages();
  }
  TLoginForm* form = nullptr;
};

TEST_F(LoginTest, TheLoginFaceChecksItsFieldsAndTrimsThem) {
  // Each failing case breaks one field. That field is emptied and gets the focus, while the other
  // keeps its text. Blanks around a text are trimmed before it is judged, but a blank inside a
  // password fails it.
  struct Case {
    const char* user;
    const char* password;
    bool ok;
    const char* focus;  // "user", "password" or "" (OK: none asked)
    const char16_t* userAfter;
    const char16_t* passwordAfter;
  } cases[] = {
      {"ab", "secret", false, "user", u"", u"secret"},  // too short, and no e-mail address
      {"alice", "ab", false, "password", u"alice", u""},
      {"", "secret", false, "user", u"", u"secret"},
      {"alice", "", false, "password", u"alice", u""},
      {"alice", "pa ss", false, "password", u"alice", u""},
      {"alice", "密码密码", false, "password", u"alice", u""},
      {"  alice  ", " secret ", true, "", u"alice", u"secret"},
      {"a.b@c.com", "secret", true, "", u"a.b@c.com", u"secret"},
      // Two-byte names are judged by their GBK bytes: eight characters are 16 of them.
      {"张三李四王五赵六", "abc", true, "", u"张三李四王五赵六", u"abc"},
      {"张三李四王五赵六七", "abc", false, "user", u"", u"abc"},
      {"ab☃", "secret", false, "user", u"", u"secret"},  // a character GBK lacks
  };
  for (const Case& c : cases) {
    Open();
    Type(form->m_logUserEdit, c.user);
    Type(form->m_logPasswordEdit, c.password);
    Enter();
    // The window is shown without a modal loop, so it stays alive after the key and its
    // ModalResult can be read directly.
    EXPECT_EQ(form->ModalResult(), c.ok ? mrOk : mrNone) << c.user << "/" << c.password;
    EXPECT_EQ(form->m_logUserEdit->GetText(), c.userAfter) << c.user;
    EXPECT_EQ(form->m_logPasswordEdit->GetText(), c.passwordAfter) << c.user;
    if (c.ok) {
      EXPECT_EQ(form->UserName(), c.userAfter);
      EXPECT_EQ(form->PassWord(), c.passwordAfter);
    } else {
      TLineEdit* want = std::string(c.focus) == "user" ? form->m_logUserEdit : form->m_logPasswordEdit;
      EXPECT_TRUE(want->Focused()) << c.user << "/" << c.password;
      // The results are handed over only once both fields pass; until then the name stays empty.
      EXPECT_EQ(form->UserName(), u"") << c.user;
    }
    delete form;
    form = nullptr;
  }
}

TEST_F(LoginTest, ALoginKeepsTheRememberedLoginByTheAutoLoginBox) {
  // The order matters: the pass without the box runs after a password has been stored, so it shows
  // that the old one is removed and not just left unwritten.
  for (bool keep : {true, false}) {
    Open();
    form->SetIsAntoLogin(keep);
    EXPECT_EQ(form->m_IsAutoLogin->Checked(), keep);
    Type(form->m_logUserEdit, "alice");
    Type(form->m_logPasswordEdit, "secret");
    Enter();
    ASSERT_EQ(form->ModalResult(), mrOk);
    char user[32], password[17];
    EXPECT_EQ(LoadRememberedLogin(user, password), keep);
    // The name is remembered either way; the box decides about the password and the return value.
    EXPECT_STREQ(user, "alice");
    EXPECT_STREQ(password, keep ? "secret" : "");
    delete form;
    form = nullptr;
  }
  // The box writes the choice back.
  Open();
  Click(form->m_IsAutoLogin);
  // One click ends with the property true, so the box was unchecked when this window opened, after
  // the pass that did not keep the login.
  EXPECT_TRUE(form->IsAntoLogin());
}

TEST_F(LoginTest, TheRegistrationFaceChecksItsFieldsBeforeAnyRequest) {
  // Answers every request with success. A form that let a bad field through would therefore close
  // with mrOk and add to the request count.
  hmtest::TinyServer web(hmtest::Reply("200 OK", "application/json", "{\"code\":\"00000\",\"msg\":\"成功\"}"));
  g_restBase = web.Url() + "/api/reg";
  // A missing field just gets the focus, whereas one with unusable content is emptied too. The
  // confirmation is trimmed before it is compared, so " secret1" matches "secret1".
  struct Case {
    const char* contact;
    const char* code;
    const char* password;
    const char* confirm;
    int focus;  // 0 contact, 1 code, 2 password, 3 confirm; -1: the request went out
    int emptied;  // the same numbers; -1 none
    int kind;
  } cases[] = {
      {"", "123456", "secret1", "secret1", 0, -1, 0},
      {"a@b.cn", "", "secret1", "secret1", 1, -1, 0},
      {"a@b.cn", "123456", "", "secret1", 2, -1, 0},
      {"a@b.cn", "123456", "secret1", "", 3, -1, 0},
      {"a@b.cn", "123456", "12345", "12345", 2, 2, 0},  // five characters: too short
      {"a@b.cn", "123456", "secret1", "secret2", 3, 3, 0},
      {"12812345678", "123456", "secret1", "secret1", 0, 0, 0},  // neither kind of contact
      {" a@b.cn ", "123456", "secret1", " secret1", -1, -1, REGISTER_EMAIL},
      {"13812345678", "123456", "123456", "123456", -1, -1, REGISTER_MOBILE},
  };
  // The server is shared by the cases and its list of requests keeps growing, so this holds how
  // many are expected so far.
  size_t sent = 0;
  for (const Case& c : cases) {
    Open(false);
    EXPECT_EQ(form->Height(), 235);
    TLineEdit* fields[] = {form->m_regUserEdit, form->m_VerifyEdit, form->m_regPasswordEdit, form->m_ConfirmEdit};
    const char* texts[] = {c.contact, c.code, c.password, c.confirm};
    for (int i = 0; i < 4; ++i) Type(fields[i], texts[i]);
    Enter();
    std::string what = std::string(c.contact) + "/" + c.password + "/" + c.confirm;
    if (c.focus >= 0) {
      EXPECT_TRUE(fields[c.focus]->Focused()) << what;
      EXPECT_EQ(form->ModalResult(), mrNone) << what;
      // A field may be empty for two reasons: the form wiped it, or the case never filled it. Any
      // other field must have kept its text.
      for (int i = 0; i < 4; ++i)
        EXPECT_EQ(fields[i]->GetText().empty(), i == c.emptied || texts[i][0] == 0) << what << " field " << i;
      EXPECT_EQ(web.Requests().size(), sent) << what;
    } else {
      EXPECT_EQ(web.Requests().size(), ++sent) << what;
      EXPECT_EQ(form->ModalResult(), mrOk) << what;
      EXPECT_EQ(form->RegisterKind(), c.kind) << what;
      EXPECT_EQ(form->UserName(), TrimText(vcl::FromUtf8(c.contact)));
      EXPECT_EQ(form->PassWord(), vcl::FromUtf8(c.password));
      EXPECT_EQ(form->m_regUserEdit->GetText(), TrimText(vcl::FromUtf8(c.contact)));  // shown trimmed
      std::string q = web.Requests().back();
      // Searching backwards from position 0 can match only at the start, so this is a test for the
      // beginning of the request.
      EXPECT_EQ(q.rfind("POST /api/reg/verifyRegCode ", 0), 0u) << q;
      EXPECT_NE(q.find("verifyCode=123456"), std::string::npos) << q;
    }
    delete form;
    form = nullptr;
  }
}

TEST_F(LoginTest, TheVerificationRepliesShowTheirTexts) {
  hmtest::TinyServer web("");
  g_restBase = web.Url() + "/api/reg";
  // A null box means that no box appears, an empty string that one appears without text. Known
  // codes have texts of their own that win over msg, as A0213 with msg "x" shows. Other codes show
  // msg, and an HTTP error shows its status text. Replies that are no JSON or lack a code leave
  // the form open in silence.
  struct Case {
    std::string reply;
    bool closes;
    const char* box;  // null: no box
  } cases[] = {
      {hmtest::Reply("200 OK", "application/json", "{\"code\":\"A0213\",\"msg\":\"x\"}"), false, "注册验证码已过期"},
      {hmtest::Reply("200 OK", "application/json", "{\"code\":\"A0214\"}"), false, "注册验证码错误"},
      {hmtest::Reply("200 OK", "application/json", "{\"code\":\"A0400\",\"msg\":\"请换一个\"}"), false, "请换一个"},
      {hmtest::Reply("200 OK", "application/json", "{\"code\":\"B0001\"}"), false, ""},
      {hmtest::Reply("500 Internal Server Error", "text/plain", "x"), false, "Internal Server Error"},
      {hmtest::Reply("200 OK", "text/html", "<html></html>"), false, nullptr},
      {hmtest::Reply("200 OK", "application/json", "{\"msg\":\"no code\"}"), false, nullptr},
      {hmtest::Reply("200 OK", "application/json", "{\"code\":\"00000\"}"), true, nullptr},
  };
  for (const Case& c : cases) {
    web.SetReply(c.reply);
    Open(false);
    FillRegistration();
    // Has to exist before Enter is pressed, because a box opened by the reply is modal and is
    // answered from within that call.
    ModalDriver d;
    Enter();
    EXPECT_EQ(form->ModalResult(), c.closes ? mrOk : mrNone) << c.reply;
    ASSERT_EQ(d.boxes.size(), c.box ? 1u : 0u) << c.reply;
    if (c.box) {
      EXPECT_EQ(d.boxes[0], c.box);
    }
    EXPECT_EQ(form->m_VerifyEdit->GetText(), u"123456");  // the fields stay
    delete form;
    form = nullptr;
  }
  // A request that gets no reply has no status text: the box says the server is out of reach.
  int closed;
  {
    // Started just to learn a port number. It is gone at the end of the block, so nothing listens
    // on that port and the request below fails without a reply.
    hmtest::TinyServer gone("");
    closed = gone.port;
  }
  g_restBase = "http://127.0.0.1:" + std::to_string(closed) + "/api/reg";
  // Begins to collect trace lines before the request is made, so the line for the failed
  // connection is among them.
  ProgramTrace programTrace;
  const std::vector<std::string>& trace = programTrace.lines;
  Open(false);
  FillRegistration();
  ModalDriver d;
  Enter();
  ASSERT_EQ(d.boxes.size(), 1u);
  EXPECT_EQ(d.boxes[0], "访问服务器异常，请稍后重试");
  bool traced = false;
  for (const std::string& l : trace) traced = traced || l.rfind("exception: ", 0) == 0;
  EXPECT_TRUE(traced);
}

TEST_F(LoginTest, TheResendButtonCountsDownAndTheKeysActAsTheButtons) {
  Open(false);
  struct Case {
    int seconds;
    const char16_t* caption;
    bool enabled;
  } cases[] = {{120, u"120秒", false}, {7, u"7秒", false}, {1, u"1秒", false}, {0, u"重新发送", true}};
  for (const Case& c : cases) {
    // Sets the countdown directly, without waiting for a timer. Any second left keeps the button
    // disabled, and 0 brings back a caption for sending again.
    form->SetResendCountdown(c.seconds);
    EXPECT_EQ(form->m_sendButton->Caption(), c.caption);
    EXPECT_EQ(form->m_sendButton->Enabled(), c.enabled);
  }
  delete form;
  form = nullptr;
  // Escape on either face closes with Cancel; Enter acts as the face's button.
  for (bool login : {true, false}) {
    form = new TLoginForm(nullptr);
    form->SetIsLogin(login);
    ModalDriver d;
    // Queued before ShowModal, which does not return until the window closes. A step answers false
    // while another window is on top and is then offered the next one again.
    d.Then([](TCustomForm* top) {
      if (!dynamic_cast<TLoginForm*>(top)) return false;
      PressKey(VK_ESCAPE);
      return true;
    });
    EXPECT_EQ(form->ShowModal(), mrCancel);
    // The two faces differ in height, 190 for login and 235 for registration, which confirms that
    // the intended face was shown.
    EXPECT_EQ(form->Height(), login ? 190 : 235);
    delete form;
    form = nullptr;
  }
}

TEST_F(LoginTest, TheAgreementGatesRegisteringAndTheLinksOpenTheirPages) {
  OpenedAddresses shell;
  std::vector<std::string>& opened = shell.urls;
  // Would accept a registration, so the mrNone below can only come from the agreement box.
  hmtest::TinyServer web(hmtest::Reply("200 OK", "application/json", "{\"code\":\"00000\"}"));
  g_restBase = web.Url() + "/api/reg";
  Open(false);
  EXPECT_TRUE(form->m_ckAgree->Checked());
  EXPECT_TRUE(form->m_regButton->Enabled());
  Click(form->m_ckAgree);
  EXPECT_FALSE(form->m_regButton->Enabled());
  FillRegistration();
  // The button is disabled, and Enter must not get around it even though all the fields are filled
  // in properly.
  Enter();
  EXPECT_EQ(form->ModalResult(), mrNone);
  EXPECT_TRUE(web.Requests().empty());
  Click(form->m_ckAgree);
  EXPECT_TRUE(form->m_regButton->Enabled());
  Click(form->m_lblAgreement);
  // The link for a new password is clicked on the login face, hence the switch first. The
  // addresses are then expected in the order of the clicks.
  Click(form->m_regSwitchLabel);  // back to the login face
  EXPECT_TRUE(form->IsLogin());
  EXPECT_EQ(form->Height(), 190);
  Click(form->m_lblResetPass);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], "http://127.0.0.1:12072/agreement.html");
  EXPECT_EQ(opened[1], "http://127.0.0.1:12072/user/reset.html");
  // The links light up under the pointer.
  TPoint p = form->m_lblResetPass->ClientToScreen(TPoint(3, 3));
  Application->InjectMouseMove(p.X, p.Y);
  Application->ProcessMessages();
  EXPECT_EQ(form->m_lblResetPass->Font()->Color(), TColor(0x00F5EBE1));
  // A point far outside the window, so the pointer leaves the link and its usual colour returns.
  Application->InjectMouseMove(5000, 5000);
  Application->ProcessMessages();
  EXPECT_EQ(form->m_lblResetPass->Font()->Color(), TColor(0x00DACBBF));
}

// Against the local service: a code is asked for through the captcha (its answer read from the
// outbox), sent, verified; the account the window hands over registers and logs in.
class RegistrationTest : public LoginTest {
 protected:
  // Call this first in a test: it starts the service and points page 14 at the port the service
  // got. The arguments given come before the common ones, which add a known account and make the
  // captcha answers readable.
  void Start(std::vector<std::string> args = {}) {
    args.insert(args.end(), {"--reveal-captcha", "--user", "alice:secret:Alice"});
    svc = std::make_unique<LocalService>(args);
    ASSERT_GT(svc->httpPort, 0);
    g_restBase = "http://127.0.0.1:" + std::to_string(svc->httpPort) + "/api/reg";
  }
  // Answers the captcha window with the outbox's answer (or `answer`), or Escape.
  void AnswerCaptcha(ModalDriver& d, bool cancel = false, std::string answer = "") {
    // Captures by value, because the step runs later, when this function and its arguments are
    // gone.
    d.Then([this, cancel, answer](TCustomForm* top) {
      auto* c = dynamic_cast<TVerifyCodeForm*>(top);
      if (!c) return false;
      if (cancel) {
        PressKey(VK_ESCAPE);
        return true;
      }
      // The answer is looked up when the step runs, since the captcha's key is known only once its
      // window is open.
      std::string a = answer.empty() ? CaptchaAnswer(*svc, vcl::ToUtf8(c->CaptchaKey)) : answer;
      c->m_editCode->SetFocus();
      Application->InjectText(a);
      PressKey(VK_RETURN);
      return true;
    });
  }
  // Held by the fixture, so the service is still running when TearDown deletes the form.
  std::unique_ptr<LocalService> svc;
};

TEST_F(RegistrationTest, AnAccountRegistersWithTheCodeFromTheOutboxAndLogsIn) {
  Start();
  BoundClient client;
  ASSERT_TRUE(client.Bound());
  std::string folder = home.path + "/client";
  fs::create_directories(folder);
  ASSERT_EQ(client.Start(main->Handle(), *svc, folder), 0);
  // Binding the client replaced FakePages, so the address now comes from the client itself and has
  // to match the one built from the port.
  EXPECT_EQ(WebPageAddress(WEB_PAGE_REST_BASE), g_restBase);  // the client's own address now
  ProgramTrace traced;
  const std::vector<std::string>& trace = traced.lines;
  // Captures the output from here until the search for the password near the end, so the whole
  // registration and both sessions are covered.
  testing::internal::CaptureStdout();

  form = new TLoginForm(nullptr);
  form->SetIsLogin(false);
  // All four steps are queued before ShowModal, which blocks: ask for a code, answer the captcha,
  // close the notice, fill in the rest and send.
  ModalDriver d;
  const std::string contact = "reg@example.cn", password = "Pa55-word";
  // The first and the last step both wait for the same form. This flag, set when the notice was
  // seen, keeps the last one from running before a code has been sent.
  bool sent = false;
  d.Then([&](TCustomForm* top) {
    if (top != form) return false;
    Type(form->m_regUserEdit, contact);
    Click(form->m_sendButton);
    return true;
  });
  AnswerCaptcha(d);
  d.Then([&](TCustomForm* top) {
    auto* box = dynamic_cast<TMessageForm*>(top);
    if (!box) return false;
    // This step handles the box itself, so it also records the text that the count of boxes below
    // relies on.
    d.boxes.push_back(vcl::ToUtf8(box->m_lblMessage->Caption()));
    // The countdown is already running while the notice is still open.
    EXPECT_EQ(form->m_sendButton->Caption(), u"120秒");
    EXPECT_FALSE(form->m_sendButton->Enabled());
    sent = true;
    PressKey(VK_RETURN);
    return true;
  });
  d.Then([&](TCustomForm* top) {
    if (top != form || !sent) return false;
    // Read from the outbox only now, because the code does not exist before the request has gone
    // out.
    Type(form->m_VerifyEdit, OutboxCode(*svc, contact));
    Type(form->m_regPasswordEdit, password);
    Type(form->m_ConfirmEdit, password);
    Enter();
    return true;
  });
  ASSERT_EQ(form->ShowModal(), mrOk);
  Application->ProcessMessages();
  ASSERT_EQ(d.boxes.size(), 1u);
  EXPECT_EQ(d.boxes[0], "已向 " + contact + " 发送注册验证码\n（15分钟内有效，请勿重复提交!）");
  EXPECT_EQ(main->Count(UM_START_CODE_COUNTDOWN), 1);
  EXPECT_EQ(form->UserName(), vcl::FromUtf8(contact));
  EXPECT_EQ(form->PassWord(), vcl::FromUtf8(password));
  EXPECT_EQ(form->RegisterKind(), REGISTER_EMAIL);

  // What the main window does next: the account takes the window's texts, the job registers.
  hm::CopyToField(UserAccount.userName, sizeof UserAccount.userName, WideToAnsi(form->UserName()));
  hm::CopyToField(UserAccount.password, sizeof UserAccount.password, WideToAnsi(form->PassWord()));
  {
    // Registers with the name and password now in UserAccount; the kind tells whether the name is
    // an e-mail address or a mobile number.
    TProgressForm job(nullptr);
    EXPECT_EQ(job.StartRegister(form->RegisterKind()), mrOk);
    EXPECT_EQ(job.JobResult(), 0);
  }
  EXPECT_GT(UserAccount.userId, 0u);
  CS_Logoff();
  // Waits up to about two seconds until the service has logged the end of the session, so that the
  // login below starts a new one.
  for (int i = 0; i < 200 && svc->Count("logoff: id=") == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // A fresh record, filled from the constants alone, so the login does not lean on anything the
  // registration left in UserAccount. The equal ids below show that it is the same account.
  AccountInfo again{};
  hm::CopyToField(again.userName, sizeof again.userName, contact);
  hm::CopyToField(again.password, sizeof again.password, password);
  int32_t login = -1;
  for (int i = 0; i < 100 && (login = CS_Login(&again, true)) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(login, 0);
  EXPECT_EQ(again.userId, UserAccount.userId);
  CS_Logoff();

  std::string out = testing::internal::GetCapturedStdout();
  // The password must not turn up in any of three places: the standard output, the trace lines and
  // the service's log.
  EXPECT_EQ(out.find(password), std::string::npos);
  for (const std::string& l : trace) EXPECT_EQ(l.find(password), std::string::npos) << l;
  EXPECT_EQ(svc->Log().find(password), std::string::npos);
}

TEST_F(RegistrationTest, TheCodeRequestsRepliesShowTheirTexts) {
  Start({"--time-scale", "0.001"});  // a captcha lasts 300 ms
  // The first two cases fail at the captcha. The others pass it and meet a fault that the service
  // applies once to the code request, so no fault is left over for the next case.
  struct Case {
    const char* what;
    const char* fault;   // for the code request
    std::string answer;  // "": the right one
    int waitMs;
    const char* box;  // null: none
  } cases[] = {
      {"a wrong answer", "", "0000", 0, "人机验证码错误"},
      {"an expired captcha", "", "", 450, "人机验证码已过期"},
      {"HTTP 500", "status http:sendRegCode 500 times=1", "", 0, "Internal Server Error"},
      {"no JSON", "notjson http:sendRegCode times=1", "", 0, nullptr},
      {"no code", "nocode http:sendRegCode times=1", "", 0, nullptr},
  };
  for (const Case& c : cases) {
    svc->Faults(std::string(c.fault) + "\n");
    Open(false);
    Type(form->m_regUserEdit, "c@b.cn");
    ModalDriver d;
    // Copies for the step to capture by value, since the lambda takes everything else by
    // reference.
    std::string answer = c.answer;
    int wait = c.waitMs;
    d.Then([&, answer, wait](TCustomForm* top) {
      auto* v = dynamic_cast<TVerifyCodeForm*>(top);
      if (!v) return false;
      std::string a = answer.empty() ? CaptchaAnswer(*svc, vcl::ToUtf8(v->CaptchaKey)) : answer;
      // The right answer is read first and typed after the pause. With 450 ms against a life of
      // 300 ms, the captcha has run out although the answer is correct.
      if (wait) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
      v->m_editCode->SetFocus();
      Application->InjectText(a);
      PressKey(VK_RETURN);
      return true;
    });
    Click(form->m_sendButton);
    Application->ProcessMessages();
    ASSERT_EQ(d.boxes.size(), c.box ? 1u : 0u) << c.what;
    if (c.box) {
      EXPECT_EQ(d.boxes[0], c.box) << c.what;
    }
    // After any failure the button has its first caption and can be pressed again at once; no
    // countdown has begun.
    EXPECT_EQ(form->m_sendButton->Caption(), u"获取注册验证码") << c.what;
    EXPECT_TRUE(form->m_sendButton->Enabled()) << c.what;
    delete form;
    form = nullptr;
  }
  // Counted over all the cases together: not one of them may have started the countdown in the
  // main window.
  EXPECT_EQ(main->Count(UM_START_CODE_COUNTDOWN), 0);
}

TEST_F(RegistrationTest, CancellingTheCaptchaSendsNothing) {
  Start();
  Open(false);
  Type(form->m_regUserEdit, "");
  ModalDriver d;
  AnswerCaptcha(d, true);
  Click(form->m_sendButton);  // an empty contact still asks for a captcha
  Application->ProcessMessages();
  // The captcha was fetched once, so the window did open, and Escape then ended the matter before
  // a code was asked for.
  EXPECT_EQ(svc->Count("GET /api/reg/captcha"), 1);
  EXPECT_EQ(svc->Count("sendRegCode"), 0);
  EXPECT_TRUE(d.boxes.empty());
}

}  // namespace
