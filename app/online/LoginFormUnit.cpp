/*
 * Runs the login and registration dialog, from binding its layout to closing it with mrOk. The
 * constructor ties layout names to members and handlers, FormCreate fills in the remembered user
 * name and the REST objects, and LayoutFace shows the face that FIsLogin selects. The register
 * button's path and the Enter key meet in DoGoClick, which checks the fields of the current face.
 * Registration needs two web requests, DoSendClick's for a code and RegisterGo's to verify it;
 * both go through Post and share one request and one response object. The result members are set
 * only after the checks have passed.
 */
#include "LoginFormUnit.h"

#include <stdexcept>

#include "FormFields.h"
#include "Text.h"
#include "VerifyCodeFormUnit.h"

TLoginForm* LoginForm = nullptr;

namespace {

// The faces' heights.
constexpr int kLoginHeight = 190, kRegisterHeight = 235;
// The links' colours, at rest and under the pointer.
constexpr TColor kLink = 0x00DACBBF, kLinkHot = 0x00F5EBE1;
constexpr TColor kAgreementLink = 0x00C8C800, kAgreementLinkHot = 0x00FFFF00;
// Reply codes that RegisterGo and DoSendClick both compare with; for a code outside these three
// they show the reply's own "msg" text.
constexpr const char* kCodeOk = "00000";
constexpr const char* kCodeExpired = "A0213";
constexpr const char* kCodeWrong = "A0214";

}  // namespace

TLoginForm::TLoginForm(TComponent* AOwner) : TForm(AOwner) {
  vcl::TLayoutBinder b;
  b.fields = FieldMap(
      std::pair{"m_logDialogPanel", &m_logDialogPanel}, std::pair{"m_lblLogUser", &m_lblLogUser},
      std::pair{"m_logUserEdit", &m_logUserEdit}, std::pair{"m_lblLogPassword", &m_lblLogPassword},
      std::pair{"m_logPasswordEdit", &m_logPasswordEdit}, std::pair{"m_IsAutoLogin", &m_IsAutoLogin},
      std::pair{"m_logButton", &m_logButton}, std::pair{"m_lblResetPass", &m_lblResetPass},
      std::pair{"m_logSwitchLabel", &m_logSwitchLabel}, std::pair{"m_regDialogPanel", &m_regDialogPanel},
      std::pair{"m_lblRegUser", &m_lblRegUser}, std::pair{"m_regUserEdit", &m_regUserEdit},
      std::pair{"m_lblVerify", &m_lblVerify}, std::pair{"m_VerifyEdit", &m_VerifyEdit},
      std::pair{"m_lblRegPassword", &m_lblRegPassword}, std::pair{"m_regPasswordEdit", &m_regPasswordEdit},
      std::pair{"m_lblConfirm", &m_lblConfirm}, std::pair{"m_ConfirmEdit", &m_ConfirmEdit},
      std::pair{"m_sendButton", &m_sendButton}, std::pair{"m_regButton", &m_regButton},
      std::pair{"m_ckAgree", &m_ckAgree}, std::pair{"m_lblAgreement", &m_lblAgreement},
      std::pair{"m_regSwitchLabel", &m_regSwitchLabel}, std::pair{"RESTClient", &RESTClient},
      std::pair{"RESTRequest", &RESTRequest}, std::pair{"RESTResponse", &RESTResponse});
  // Turns a handler name from the layout into a call on this form. It returns false for a name,
  // event or target it does not know, so a new handler in the layout also needs a line here.
  b.connect = [this](TComponent* target, const std::string& event, const std::string& handler) {
    auto notify = [this](const std::string& name) -> TNotifyEvent {
      if (name == "DoGoClick") return [this](TObject* s) { DoGoClick(s); };
      if (name == "DoSendClick") return [this](TObject* s) { DoSendClick(s); };
      if (name == "DoSwitchClick") return [this](TObject* s) { DoSwitchClick(s); };
      if (name == "DoAutoCheck") return [this](TObject* s) { DoAutoCheck(s); };
      if (name == "AgreeChange") return [this](TObject* s) { AgreeChange(s); };
      if (name == "AgreementClick") return [this](TObject* s) { AgreementClick(s); };
      if (name == "ResetPassClick") return [this](TObject* s) { ResetPassClick(s); };
      if (name == "FormCreate") return [this](TObject* s) { FormCreate(s); };
      if (name == "FormShow") return [this](TObject* s) { FormShow(s); };
      return nullptr;
    };
    // The key handler has its own signature, so it is settled before the lookup of plain notify
    // handlers, which would not find its name.
    if (target == this && event == "OnKeyDown" && handler == "FormKeyDown")
      return OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); }, true;
    TNotifyEvent e = notify(handler);
    if (!e) return false;
    if (target == this && event == "OnCreate") return OnCreate = e, true;
    if (target == this && event == "OnShow") return OnShow = e, true;
    auto* ctl = dynamic_cast<TControl*>(target);
    if (!ctl) return false;
    if (event == "OnClick") return ctl->OnClick = e, true;
    if (auto* box = dynamic_cast<TCKBox*>(target); box && event == "OnChange") return box->OnChange = e, true;
    return false;
  };
  std::string err;
  // The lines below use the bound controls without null checks, so a layout that does not load has
  // to end the construction here.
  if (!controls::LoadFormLayout(this, "TLoginForm", b, err)) throw std::runtime_error("TLoginForm: " + err);
  FUserName.clear();
  FPassWord.clear();
  FConfirm.clear();
  FVerify.clear();
  // FIsLogin starts as false, so this call counts as a change and lays out the login face. It has
  // to come after the layout is loaded, because LayoutFace uses the controls.
  SetIsLogin(true);
  for (TLabel* link : {m_lblResetPass, m_logSwitchLabel, m_lblAgreement, m_regSwitchLabel}) {
    // The link is captured by value: the handlers run long after the loop variable is gone.
    link->OnMouseEnter = [this, link](TObject*) { Hover(link, true); };
    link->OnMouseLeave = [this, link](TObject*) { Hover(link, false); };
  }
  MakeLabelsTransparent(this);
}

// Sets the fonts and prepares what the other methods rely on: the remembered user name in the
// login edit, the base address that Post and the captcha window use, and the request's client and
// response.
void TLoginForm::FormCreate(TObject*) {
  for (TLineEdit* e : {m_logUserEdit, m_logPasswordEdit, m_regUserEdit, m_VerifyEdit, m_regPasswordEdit, m_ConfirmEdit})
    e->SetTextFont(u"Tahoma", FontSize9);
  for (TControl* c : std::initializer_list<TControl*>{m_logDialogPanel, m_regDialogPanel, m_IsAutoLogin, m_ckAgree})
    c->Font()->SetSize(FontSize9);
  for (TTextButton* t : {m_logButton, m_sendButton, m_regButton}) t->SetFontSize(FontSize9);
  // The account field has a fixed size, so its size goes along with it as the bound for reading
  // the text.
  SetUserName(AnsiToWide(hm::FieldText(UserAccount.userName, sizeof UserAccount.userName)));
  RESTClient->BaseURL = AnsiToWide(WebPageAddress(WEB_PAGE_REST_BASE));
  RESTRequest->Client = RESTClient;
  RESTRequest->Response = RESTResponse;
}

// Lays the face out once more so that the focus follows what FormCreate filled in: with a
// remembered name and no password, the password edit gets it.
void TLoginForm::FormShow(TObject*) { LayoutFace(); }

// This setter and the three below compare with the member and not with the edit. Typing does not
// change the member, so setting the value it already holds leaves the typed text in place.
void TLoginForm::SetUserName(const UnicodeString& v) {
  if (v == FUserName) return;
  FUserName = v;
  m_logUserEdit->SetText(v);
}

void TLoginForm::SetPassWord(const UnicodeString& v) {
  if (v == FPassWord) return;
  FPassWord = v;
  m_logPasswordEdit->SetText(v);
}

void TLoginForm::SetConfirm(const UnicodeString& v) {
  if (v == FConfirm) return;
  FConfirm = v;
  m_ConfirmEdit->SetText(v);
}

void TLoginForm::SetVerify(const UnicodeString& v) {
  if (v == FVerify) return;
  FVerify = v;
  m_VerifyEdit->SetText(v);
}

void TLoginForm::SetIsLogin(bool v) {
  if (v == FIsLogin) return;
  FIsLogin = v;
  LayoutFace();
}

// The member is set before the box, so a change event raised by SetChecked finds the new value
// already stored.
void TLoginForm::SetIsAntoLogin(bool v) {
  if (v == FIsAntoLogin) return;
  FIsAntoLogin = v;
  m_IsAutoLogin->SetChecked(v);
}

// Shows one panel, hides the other, fits the height and puts the focus on the first empty field.
// On the login face with both fields filled the focus stays where it is.
void TLoginForm::LayoutFace() {
  m_logDialogPanel->SetVisible(FIsLogin);
  m_regDialogPanel->SetVisible(!FIsLogin);
  SetHeight(FIsLogin ? kLoginHeight : kRegisterHeight);
  if (FIsLogin) {
    if (m_logUserEdit->GetText().empty()) m_logUserEdit->SetFocus();
    else if (m_logPasswordEdit->GetText().empty()) m_logPasswordEdit->SetFocus();
    return;
  }
  // Each layout of the registration face ticks the agreement again and clears the confirmation.
  // The loop below therefore always finds an empty field, at the latest the confirmation.
  m_ckAgree->SetChecked(true);
  m_ConfirmEdit->SetText(u"");
  for (TLineEdit* e : {m_regUserEdit, m_VerifyEdit, m_regPasswordEdit, m_ConfirmEdit})
    if (e->GetText().empty()) {
      e->SetFocus();
      break;
    }
}

void TLoginForm::Hover(TLabel* link, bool over) {
  if (link == m_lblAgreement) link->Font()->SetColor(over ? kAgreementLinkHot : kAgreementLink);
  else link->Font()->SetColor(over ? kLinkHot : kLink);
  link->Invalidate();
}

// The face follows from the sender: m_logSwitchLabel leads to registration, any other sender to
// login.
void TLoginForm::DoSwitchClick(TObject* Sender) {
  SetIsLogin(Sender != m_logSwitchLabel);
  LayoutFace();
}

void TLoginForm::DoAutoCheck(TObject*) { FIsAntoLogin = m_IsAutoLogin->Checked(); }

// The agreement gates registration: without it ticked the register button is off.
void TLoginForm::AgreeChange(TObject*) { m_regButton->SetEnabled(m_ckAgree->Checked()); }

void TLoginForm::AgreementClick(TObject*) { OpenWebAddressOf(Handle(), WebPageAddress(WEB_PAGE_AGREEMENT)); }

void TLoginForm::ResetPassClick(TObject*) { OpenWebAddressOf(Handle(), WebPageAddress(WEB_PAGE_PASSWORD_RESET)); }

void TLoginForm::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  if (Key == VK_RETURN) DoGoClick(this);
  else if (Key == VK_ESCAPE) SetModalResult(mrCancel);
}

// Goes by the face and not by the sender, because FormKeyDown calls it with the form itself.
void TLoginForm::DoGoClick(TObject*) {
  if (FIsLogin) LoginGo();
  else RegisterGo();
}

namespace {

// A field trimmed, and the edit showing the trimmed text.
UnicodeString Trimmed(TLineEdit* e) {
  UnicodeString t = TrimText(e->GetText());
  if (t != e->GetText()) e->SetText(t);
  return t;
}

// Empties a field that failed its check and moves the focus there; no message is shown.
void Refuse(TLineEdit* e) {
  e->SetText(u"");
  e->SetFocus();
}

}  // namespace

// Checks the login face without asking the service. The members change only after all checks, so a
// refused field leaves FUserName and FPassWord as they were.
void TLoginForm::LoginGo() {
  UnicodeString user = Trimmed(m_logUserEdit), password = Trimmed(m_logPasswordEdit);
  if (user.empty()) return m_logUserEdit->SetFocus();
  if (password.empty()) return m_logPasswordEdit->SetFocus();
  std::string ansiUser = WideToAnsi(user), ansiPassword = WideToAnsi(password);
  // A user name or an e-mail address will do; the field is refused only when both patterns fail.
  if (!MatchInputPattern(hm::INPUT_PATTERN_USER_NAME, ansiUser) && !MatchInputPattern(hm::INPUT_PATTERN_EMAIL, ansiUser))
    return Refuse(m_logUserEdit);
  if (!MatchInputPattern(hm::INPUT_PATTERN_TEXT, ansiPassword)) return Refuse(m_logPasswordEdit);
  FUserName = user;
  FPassWord = password;
  SetModalResult(mrOk);
  SaveRememberedLogin(FIsAntoLogin, ansiUser.c_str(), ansiPassword.c_str());
}

// Checks in the order agreement, empty fields, password, confirmation, contact, and asks the
// service last, so no request is sent for input that fails here.
void TLoginForm::RegisterGo() {
  // The Enter key comes here through DoGoClick without the register button, so the button being
  // off is not enough to keep registration back.
  if (!m_ckAgree->Checked()) return;
  UnicodeString contact = Trimmed(m_regUserEdit), password = Trimmed(m_regPasswordEdit);
  UnicodeString confirm = Trimmed(m_ConfirmEdit), code = Trimmed(m_VerifyEdit);
  for (TLineEdit* e : {m_regUserEdit, m_VerifyEdit, m_regPasswordEdit, m_ConfirmEdit})
    if (e->GetText().empty()) return e->SetFocus();
  if (!MatchInputPattern(hm::INPUT_PATTERN_PASSWORD, WideToAnsi(password))) return Refuse(m_regPasswordEdit);
  if (confirm != password) return Refuse(m_ConfirmEdit);
  std::string ansiContact = WideToAnsi(contact);
  // E-mail is tried first, so the mobile pattern is tested only on a contact that is no e-mail
  // address.
  int kind = MatchInputPattern(hm::INPUT_PATTERN_EMAIL, ansiContact)    ? REGISTER_EMAIL
             : MatchInputPattern(hm::INPUT_PATTERN_MOBILE, ansiContact) ? REGISTER_MOBILE
                                                                         : REGISTER_NONE;
  if (kind == REGISTER_NONE) return Refuse(m_regUserEdit);
  std::string reply;
  // When the request fails the window stays open with its fields kept, so the user can try again.
  if (!Post(u"verifyRegCode", {{u"username", contact}, {u"verifyCode", code}}, reply)) return;
  if (reply == kCodeOk) {
    FUserName = contact;
    FPassWord = password;
    FRegisterKind = kind;
    SetModalResult(mrOk);
    return;
  }
  ShowOnlineError(reply == kCodeExpired ? UnicodeString(u"注册验证码已过期")
                  : reply == kCodeWrong ? UnicodeString(u"注册验证码错误")
                                        : ReplyText(RESTResponse, "msg"));
}

// Both requests go through here one after the other. After true, code holds the service's code and
// RESTResponse still holds the reply, from which the callers take the "msg" text; after false,
// code is unchanged.
bool TLoginForm::Post(const char16_t* resource,
                      std::initializer_list<std::pair<const char16_t*, UnicodeString>> params, std::string& code) {
  RESTRequest->Resource = resource;
  // The request object is reused: without this the parameters of the previous request would be
  // sent again with the new ones.
  RESTRequest->ClearParams();
  for (const auto& [name, value] : params) RESTRequest->AddParameter(name, value);
  RunWebRequest(this, RESTRequest);
  if (RESTResponse->StatusCode() != 200) {
    ShowOnlineError(FailedReplyText(RESTResponse));
    return false;
  }
  std::optional<std::string> c = ReplyCode(RESTResponse);
  if (!c) return false;
  code = *c;
  return true;
}

// Gets a captcha answer, then asks the service to send the registration code to the contact. The
// countdown starts only when the service accepts, so after a refusal the button can be used again
// at once.
void TLoginForm::DoSendClick(TObject*) {
  // As typed: the service judges the contact.
  UnicodeString contact = AnsiToWide(WideToAnsi(m_regUserEdit->GetText()));
  UnicodeString key, answer;
  {
    // The inner block ends the captcha window before the request runs; its key and answer are
    // copied out first. If it is cancelled both stay empty and nothing is sent.
    TVerifyCodeForm captcha(this, RESTClient->BaseURL);
    if (captcha.ShowModal() == mrOk) {
      key = captcha.CaptchaKey;
      answer = captcha.CaptchaCode;
    }
  }
  if (key.empty() || answer.empty()) return;
  std::string reply;
  if (!Post(u"sendRegCode", {{u"contact", contact}, {u"captchaKey", key}, {u"captchaCode", answer}}, reply)) return;
  if (reply == kCodeOk) {
    // The button shows the full 120 seconds and goes off at once. The message to the main window
    // is only posted, so it is handled later, from the message queue.
    SetResendCountdown(120);
    if (TCustomForm* main = Application->MainForm()) PostMessage(main->Handle(), UM_START_CODE_COUNTDOWN, 0, 0);
    ShowOnlineInformation(u"已向 " + contact + u" 发送注册验证码\n（15分钟内有效，请勿重复提交!）");
    return;
  }
  ShowOnlineError(reply == kCodeExpired ? UnicodeString(u"人机验证码已过期")
                  : reply == kCodeWrong ? UnicodeString(u"人机验证码错误")
                                        : ReplyText(RESTResponse, "msg"));
}

// With 5 the button reads "5秒" and is off; with 0 or less it offers to send again and is on.
void TLoginForm::SetResendCountdown(int seconds) {
  if (seconds > 0) {
    m_sendButton->SetCaption(AnsiToWide(std::to_string(seconds)) + u"秒");
    m_sendButton->SetEnabled(false);
  } else {
    m_sendButton->SetCaption(u"重新发送");
    m_sendButton->SetEnabled(true);
  }
  controls::RepaintAtOnce(m_sendButton);
}
