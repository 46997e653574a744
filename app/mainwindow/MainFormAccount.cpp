// The account label's commands: log in (the login window, then the service or the progress
// dialog), register, log off, the account popup; the verification code's countdown; the
// version check's result with the update window.
#include <cstring>

#include "HelpFormUnit.h"
#include "LoginFormUnit.h"
#include "MainFormUnit.h"
#include "MessageFormUnit.h"
#include "OnlineKit.h"
#include "ProgressFormUnit.h"
#include "Settings.h"
#include "ShowUserInfoPanel.h"
#include "Text.h"
#include "UpdateFormUnit.h"

namespace {

// Counted in ticks of the 1000 ms timer that UMStartCodeCountdown creates.
constexpr int kCountdownSeconds = 120;

void SetLabelLoggingIn(TLabel* l) {
  l->SetCaption(u"正在登录...");
  // UserNameClick reads this tag: 1 makes the next click on the label cancel the login.
  l->Tag = 1;
  l->SetHint(u"点击取消登录");
}

// The statuses the user can put right in the window: it opens again.
bool Correctable(int status) { return status == 0x8005 || status == 0x8006 || status == 0x8012; }

}  // namespace

void TMainForm::UserNameClick(TObject*) {
  switch (m_lblLogon->Tag) {
    // Posted, not called, so the click handler has returned before the login window starts its
    // modal loop.
    case 0: PostMessage(Handle(), UM_LOGIN_REQUEST, 0, 0); return;
    case 1: LogOff(); return;  // cancels the login under way
    case 2: break;
    default: return;
  }
  auto* popup = new TShowUserInfo(nullptr);
  // Right-aligned to the label: the popup starts 250 left of the label's right edge and overlaps
  // its bottom by 5.
  const TPoint at = ClientToScreen(
      TPoint(m_lblLogon->Left() + m_lblLogon->Width() - 250, m_lblLogon->Top() + m_lblLogon->Height() - 5));
  popup->SetBounds(at.X, at.Y, popup->Width(), popup->Height());
  const int chosen = popup->ShowPopup();
  // The popup is gone before the choice is carried out; only the chosen number is needed from here
  // on.
  delete popup;
  if (chosen == TShowUserInfo::POPUP_LOG_OUT) {
    LogOff();
  } else if (chosen == TShowUserInfo::POPUP_PERSONAL_PAGE) {
    const std::string url = WebPageAddress(WEB_PAGE_USER_SPACE);
    if (!url.empty()) OpenWebAddressOf(Handle(), url);
  }
}

void TMainForm::LogOff() {
  if (CS_Logoff) CS_Logoff();
}

void TMainForm::UMLoginRequest(TMessage& m) {
  // LoginForm doubles as the guard against a second window: it is non-null for as long as this
  // method's loop runs.
  if (OfflineMode || LoginForm) return;
  // Each round of the loop overwrites the account record with what was typed, so a cancel after a
  // failed attempt needs these copies to restore it.
  char keptUser[sizeof UserAccount.userName], keptPassword[sizeof UserAccount.password];
  std::memcpy(keptUser, UserAccount.userName, sizeof keptUser);
  std::memcpy(keptPassword, UserAccount.password, sizeof keptPassword);
  LoginForm = new TLoginForm(nullptr);
  LoginForm->SetIsAntoLogin(AutoLogin);
  LoginForm->SetUserName(AnsiToWide(hm::FieldText(UserAccount.userName, sizeof UserAccount.userName)));
  LoginForm->SetPassWord(AnsiToWide(hm::FieldText(UserAccount.password, sizeof UserAccount.password)));
  for (;;) {
    if (LoginForm->ShowModal() != mrOk) {
      std::memcpy(UserAccount.userName, keptUser, sizeof keptUser);
      std::memcpy(UserAccount.password, keptPassword, sizeof keptPassword);
      // Switching automatic login off counts even when the window is cancelled; switching it on
      // does not.
      if (!LoginForm->IsAntoLogin() && AutoLogin) {
        AutoLogin = false;
        SaveRememberedLogin(false, UserAccount.userName, nullptr);
      }
      break;
    }
    AutoLogin = LoginForm->IsAntoLogin();
    // The record's fields hold 31 and 79 bytes of text: longer text is cut on a character.
    hm::CopyToField(UserAccount.userName, sizeof UserAccount.userName, WideToAnsi(LoginForm->UserName()));
    hm::CopyToField(UserAccount.password, sizeof UserAccount.password, WideToAnsi(LoginForm->PassWord()));
    const bool login = LoginForm->IsLogin();
    // With WParam 0 the window closes at once and the outcome is not awaited here. Another WParam,
    // and registering, go through the progress dialog, whose result decides whether the loop goes
    // on.
    if (login && m.WParam == 0) {
      SetLabelLoggingIn(m_lblLogon);
      CS_Login(&UserAccount, false);
      break;
    }
    auto* progress = new TProgressForm(nullptr);
    const int modal = login ? progress->StartLogin() : progress->StartRegister(LoginForm->RegisterKind());
    const int status = progress->JobResult();
    delete progress;
    if (status == 0 && modal == mrOk) {
      if (UserAccount.userId == 0) DebugPrint("Invalid user ID.\n");
      LoggedIn = true;
      break;
    }
    // Ends without a message: status 0 here means the job reported no error but the dialog did not
    // return mrOk.
    if (status == 0 || status == 0x8009) break;
    ShowOperationError(status, login ? u"登录失败!" : u"注册失败!");
    // The user name stays for the next try, while the password is emptied in the record and in the
    // window.
    UserAccount.password[0] = 0;
    LoginForm->SetPassWord(u"");
    LoginForm->SetConfirm(u"");
    if (!Correctable(status)) break;
  }
  delete LoginForm;
  // Lets the next request pass the guard at the top.
  LoginForm = nullptr;
}

void TMainForm::UMStartCodeCountdown(TMessage&) {
  if (m_timerCode) return;  // one countdown: a second request does not restart it
  m_timerCode = new TTimer(this);
  m_timerCode->SetInterval(1000);
  m_timerCode->Tag = kCountdownSeconds;
  m_timerCode->SetOnTimer([this](TObject* s) { CodeTimerTimer(s); });
  m_timerCode->SetEnabled(true);
}

// The first tick shows 120 and the 121st shows 0 and ends the countdown. It runs on while the
// login window is closed, and a window opened meanwhile gets the remaining seconds at the next
// tick.
void TMainForm::CodeTimerTimer(TObject*) {
  if (!m_timerCode) return;
  if (LoginForm) LoginForm->SetResendCountdown(int(m_timerCode->Tag));
  // StopCodeCountdown sets the timer pointer to null, so the tag may be counted down only in the
  // other branch.
  if (m_timerCode->Tag == 0) StopCodeCountdown();
  else --m_timerCode->Tag;
}

void TMainForm::StopCodeCountdown() {
  if (!m_timerCode) return;
  m_timerCode->SetEnabled(false);
  delete m_timerCode;
  m_timerCode = nullptr;
}

void TMainForm::ShowVersionResult(uint32_t status) {
  if (status == 0x8003) {
    DebugPrint("服务器数据访问失败！\n");
    return;
  }
  // Only 2 and 3 lead to the update window; any other status passes silently.
  if (status != 2 && status != 3) return;
  const VersionInfo& v = ClientVersion;
  // The release date is packed in one number: 0x00010203 prints as 1/2/3.
  DebugPrint("New version %d.%d.%d.%d, %d/%d/%d, %u KB: %s\n", v.major, v.minor, v.modify, v.build,
             int(v.releaseDate >> 16), int((v.releaseDate >> 8) & 0xFF), int(v.releaseDate & 0xFF), unsigned(v.sizeKB),
             hm::FieldText(v.description, sizeof v.description).c_str());
  if (status == 3) {
    // An update is required: this program stays offline for the rest of its run.
    LogOff();
    // From here on UMLoginRequest returns at once, and the hidden label offers no click to ask for
    // a login.
    OfflineMode = true;
    m_lblLogon->Hide();
    m_btnUpload->SetEnabled(false);
  }
  auto* update = new TUpdateForm(nullptr);
  update->ShowModal();
  delete update;
}

// Clears those song credits that equal the nick exactly and leaves other names alone; an empty
// nick skips straight to the notices.
void TMainForm::ForgetAccountNames(const std::string& nick) {
  if (!nick.empty()) {
    // The pointers carry no array size, so the literal 32 has to match these fields' length.
    for (char* field : {g_infoSong.szSinger, g_infoSong.szLyricist, g_infoSong.szComposer, g_infoSong.szArranger})
      if (hm::FieldText(field, 32) == nick) std::memset(field, 0, 32);
  }
  if (m_helpForm) m_helpForm->RefreshNotices(0, 1);
}
