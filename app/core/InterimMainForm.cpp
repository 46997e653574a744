/*
 * Runs the program's start-up steps in a fixed order while the form is created, and undoes them
 * when it closes. FormCreate returns through Fail at the first step the program cannot do without;
 * Fail tells the user and posts the close. A start-up that reaches its end posts UM_SHOW_ABOUT,
 * whose handler shows the dialog and then closes the form. Global flags such as
 * EngineObjectsCreated and ServiceStarted record what was started, and FormClose reads them to
 * decide what to shut down. The login's reply arrives later, as a message to Dispatch.
 */
#include "InterimMainForm.h"

#include <stdexcept>

#include "AboutFormUnit.h"
#include "FormFields.h"
#include "SkinKit.h"
#include "Globalunit.h"
#include "Text.h"
#include "MessageFormUnit.h"
#include "SplashFormUnit.h"
#include "Startup.h"

namespace {

// The service client's login reply.
constexpr uint32_t kLoginReply = 34;

// Without a splash form the text is dropped, so the start-up steps need no check of their own.
void Status(const char16_t* text) {
  if (SplashForm) SplashForm->SetStatusText(text);
}

}  // namespace

TInterimMainForm::TInterimMainForm(TComponent* AOwner) : TForm(AOwner) {
  vcl::TLayoutBinder b;
  b.fields = FieldMap(std::pair{"m_lblTitle", &m_lblTitle}, std::pair{"m_lblLogon", &m_lblLogon},
                            std::pair{"m_imgLogo", &m_imgLogo}, std::pair{"m_imgName", &m_imgName});
  // Matches the layout's events to handlers by name. The comma operator stores the lambda and then
  // answers true; a pair not listed here answers false.
  b.connect = [this](TComponent* target, const std::string& event, const std::string& handler) {
    if (target == this && event == "OnCreate" && handler == "FormCreate")
      return OnCreate = [this](TObject* s) { FormCreate(s); }, true;
    if (target == this && event == "OnClose" && handler == "FormClose")
      return OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); }, true;
    return false;
  };
  std::string err;
  if (!controls::LoadFormLayout(this, "TInterimMainForm", b, err)) throw std::runtime_error("TInterimMainForm: " + err);
}

void TInterimMainForm::Fail(const char16_t* text) {
  MessageForm->ShowMessageBox(text, MB_ICONERROR, UnicodeString());
  // Posted, so the form closes from the message loop after FormCreate has returned. FStartedUp is
  // still false then, and FormClose does not save the settings.
  PostMessage(Handle(), WM_CLOSE, 0, 0);
}

void TInterimMainForm::FormCreate(TObject*) {
  m_lblTitle->Font()->SetSize(FontSize10);
  m_lblLogon->Font()->SetSize(FontSize9);
  ReadProgramVersion();
  FUserFolderAnsi = WideToAnsi(UserDataFolder);
  if (CS_GetVersion() != SERVICE_API_VERSION) return Fail(u"初始化网络服务组件失败!");
  Status(u"初始化媒体控制组件......");
  if (MM_GetVersion() != ENGINE_API_VERSION) return Fail(u"初始化媒体控制组件失败！");
  if (MM_InitialObjects(Handle(), FUserFolderAnsi.c_str()) != 0) return Fail(u"初始化媒体控制组件失败！");
  // Set only after the engine has accepted, so a close after an earlier failure does not destroy
  // objects that were never made.
  EngineObjectsCreated = true;
  LoadSettings();
  SetSegmentColorScheme();

  Status(u"初始化输入输出设备......");
  int found = MM_CheckIODevice(&PlaybackDevice, PlaybackDeviceName, &RecordDevice, RecordDeviceName);
  // The low byte tells of playback, the next one of recording: 0x0100 sets PlaybackOutput to -1
  // and leaves RecordInput as it is.
  if ((found & 0xFF) == 0) PlaybackOutput = -1;
  if (((found >> 8) & 0xFF) == 0) RecordInput = -1;
  if (MM_SetIODevice(&PlaybackDevice, &PlaybackOutput, &RecordDevice, &RecordInput) != 0) {
    // The system's default devices instead.
    PlaybackDevice = PlaybackOutput = RecordDevice = RecordInput = -1;
    PlaybackDeviceName[0] = RecordDeviceName[0] = 0;
    MM_SetIODevice(&PlaybackDevice, &PlaybackOutput, &RecordDevice, &RecordInput);
    MM_CheckIODevice(&PlaybackDevice, PlaybackDeviceName, &RecordDevice, RecordDeviceName);
  }
  MM_SetRecordAutoAdjust(RecordAutoAdjust ? 1 : 0);
  // A negative volume is replaced by the engine's own, a percentage turned into a fraction (75
  // gives 0.75); any other value is set on the engine.
  if (SpeakerVolume < 0.0f) SpeakerVolume = float(MM_GetStreamVolume(0) / 100.0);
  else MM_SetStreamVolume(0, SpeakerVolume);
  if (RecordVolume < 0.0f) RecordVolume = float(MM_GetStreamVolume(1) / 100.0);
  else MM_SetStreamVolume(1, RecordVolume);

  Status(u"扫描SF音色库......");
  ScanSoundFonts();
  if (SoundFontList.empty()) return Fail(u"初始化音色库失败！");
  SelectDefaultSoundFont();

  Status(u"初始化网络服务组件......");
  const DeviceRecord& device = EnsureDeviceRecord();
  int service = CS_InitialService(Handle(), 6, &ClientVersion, ServiceAddress, FUserFolderAnsi.c_str(), device.bytes);
  ServiceStarted = true;  // whatever it answered, the client is stopped at the end
  // -1 ends the start-up, 1 goes on offline without a login, and any other answer goes on to the
  // remembered login.
  if (service == -1) return Fail(u"初始化风格组件失败!");
  if (service == 1) {
    m_lblLogon->Hide();
    OfflineMode = true;
    MessageForm->ShowMessageBox(u"网络服务启动失败!\n(将无法进行网络相关操作)", MB_ICONERROR, UnicodeString());
  } else {
    AutoLogin = PasswordRemembered = LoadRememberedLogin(UserAccount.userName, UserAccount.password);
    if (AutoLogin) {
      m_lblLogon->SetCaption(u"正在登录...");
      // Tag 1 marks the label while the login is under way; Dispatch puts it back to 0 on a
      // successful reply.
      m_lblLogon->Tag = 1;
      m_lblLogon->SetHint(u"点击取消登录");
      CS_Login(&UserAccount, false);
    }
    CS_AutoDownloadStyle(AutoDownloadStyle);
  }

  AutoSavePath = UserDataFolder + u"temp/~last.sav";
  LoadVstScanState();
  if (!VSTPluginsPath.empty() || !VSTiPluginsPath.empty()) {
    Status(u"扫描VST插件......");
    ScanVstPlugins();
  }
  FStartedUp = true;
  // Posted so that the modal dialog opens from the message loop and not inside FormCreate.
  PostMessage(Handle(), UM_SHOW_ABOUT, 0, 0);
}

void TInterimMainForm::ShowAbout() {
  auto* about = new TAboutForm(Application);
  about->ShowModal();
  delete about;
  Close();
}

// The order matters: the logoff needs the service still running, so it comes before
// CS_DestroyService. Each flag is cleared after its part is shut down, so a second run does not
// shut it down again.
void TInterimMainForm::FormClose(TObject*, TCloseAction&) {
  if (LoggedIn && CS_Logoff) CS_Logoff();
  LoggedIn = false;
  if (FStartedUp) SaveSettings(true);
  if (ServiceStarted && CS_DestroyService && CS_DestroyService() < 0)
    DebugPrint("Destroy client service failed! code=%x\n", 0);
  ServiceStarted = false;
  if (EngineObjectsCreated && MM_DestroyObjects && MM_DestroyObjects() < 0)
    DebugPrint("Destroy media module Failed! code=%x\n", 0);
  EngineObjectsCreated = false;
  if (ComposerInitialized && CM_Release && CM_Release() < 0) DebugPrint("Relase compose module failed! code=%x\n", 0);
  ComposerInitialized = false;
  FreeSoundFonts();
  FreeVstPlugins();
  ClearStyleCatalog();
  DeviceRecords.clear();
}

void TInterimMainForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case UM_SHOW_ABOUT:
      ShowAbout();
      return;
    case UM_ACTIVATE_INSTANCE:
      // The form's own WindowState tells whether it is minimised; the global one tells which state
      // to return to, 2 being maximised.
      if (TForm::WindowState == wsMinimized) SetWindowState(::WindowState == 2 ? wsMaximized : wsNormal);
      BringToFront();
      Application->BringToFront();
      return;
    case UM_OPEN_PROJECT_FILE:
      if (m.LParam) FOpenPath = TakeHandedOverPath();
      return;
    case UM_SERVICE_RESULT:
      // The high word is the reply's type and the low word its status, so a successful login is
      // 0x00220000. Without a record in lParam, the name and the rights come from UserAccount.
      if ((uint32_t(m.WParam) >> 16) == kLoginReply && (m.WParam & 0xFFFF) == 0) {
        const AccountInfo* a = m.LParam ? reinterpret_cast<const AccountInfo*>(m.LParam) : &UserAccount;
        LoggedIn = true;
        StyleMakerRight = (a->authFlags & AUTH_STYLE_MAKER) != 0;
        m_lblLogon->SetCaption(AnsiToWide(hm::FieldText(a->nickName, sizeof a->nickName)));
        m_lblLogon->Tag = 0;
        m_lblLogon->SetHint(UnicodeString());
      }
      return;
    default: break;
  }
  TForm::Dispatch(m);
}
