// The login and registration window: one borderless dialog with two faces, each field checked
// by the patterns of InputChecks.h. On the registration face the code requested through the
// captcha window is verified with the service's web side before the window closes. The window
// never logs in or registers itself: on OK its owner reads UserName, PassWord, IsLogin,
// IsAntoLogin and RegisterKind and asks the service client.
#pragma once
#include "InputChecks.h"
#include "OnlineKit.h"
#include "SkinControls.h"

class TLoginForm : public TForm {
 public:
  explicit TLoginForm(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TLoginForm"; }

  // Each writes the field's edit too when the value changes.
  UnicodeString UserName() const { return FUserName; }
  void SetUserName(const UnicodeString& v);
  UnicodeString PassWord() const { return FPassWord; }
  void SetPassWord(const UnicodeString& v);
  UnicodeString Confirm() const { return FConfirm; }
  void SetConfirm(const UnicodeString& v);
  UnicodeString Verify() const { return FVerify; }
  void SetVerify(const UnicodeString& v);
  // true: the login face; a change lays the window out again.
  bool IsLogin() const { return FIsLogin; }
  void SetIsLogin(bool v);
  bool IsAntoLogin() const { return FIsAntoLogin; }
  void SetIsAntoLogin(bool v);
  // After a registration: 1 e-mail, 2 mobile, by the pattern the contact matched.
  int RegisterKind() const { return FRegisterKind; }

  // The main window's countdown, once a second: the seconds before a new code may be asked for.
  void SetResendCountdown(int seconds);

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void DoGoClick(TObject* Sender);
  void DoSendClick(TObject* Sender);
  void DoSwitchClick(TObject* Sender);
  void DoAutoCheck(TObject* Sender);
  void AgreeChange(TObject* Sender);
  void AgreementClick(TObject* Sender);
  void ResetPassClick(TObject* Sender);

  TGeneralDialogPanel* m_logDialogPanel = nullptr;
  TLabel* m_lblLogUser = nullptr;
  TLineEdit* m_logUserEdit = nullptr;
  TLabel* m_lblLogPassword = nullptr;
  TLineEdit* m_logPasswordEdit = nullptr;
  TCKBox* m_IsAutoLogin = nullptr;
  TTextButton* m_logButton = nullptr;
  TLabel* m_lblResetPass = nullptr;
  TLabel* m_logSwitchLabel = nullptr;
  TGeneralDialogPanel* m_regDialogPanel = nullptr;
  TLabel* m_lblRegUser = nullptr;
  TLineEdit* m_regUserEdit = nullptr;
  TLabel* m_lblVerify = nullptr;
  TLineEdit* m_VerifyEdit = nullptr;
  TLabel* m_lblRegPassword = nullptr;
  TLineEdit* m_regPasswordEdit = nullptr;
  TLabel* m_lblConfirm = nullptr;
  TLineEdit* m_ConfirmEdit = nullptr;
  TTextButton* m_sendButton = nullptr;
  TTextButton* m_regButton = nullptr;
  TCKBox* m_ckAgree = nullptr;
  TLabel* m_lblAgreement = nullptr;
  TLabel* m_regSwitchLabel = nullptr;
  TRESTClient* RESTClient = nullptr;
  TRESTRequest* RESTRequest = nullptr;
  TRESTResponse* RESTResponse = nullptr;

 private:
  void LayoutFace();
  void LoginGo();
  void RegisterGo();
  // Sends a request with the form's fields; false when it came back other than 200 (said so)
  // or without a code (silently).
  bool Post(const char16_t* resource, std::initializer_list<std::pair<const char16_t*, UnicodeString>> params,
            std::string& code);
  void Hover(TLabel* link, bool over);

  UnicodeString FUserName, FPassWord, FConfirm, FVerify;
  bool FIsLogin = false, FIsAntoLogin = false;
  int FRegisterKind = REGISTER_NONE;
};

// While the main window shows the login window: the window, else null.
extern TLoginForm* LoginForm;
