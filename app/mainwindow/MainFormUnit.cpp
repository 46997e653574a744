// The main window's start-up, shutdown, message map and service results.
#include "MainFormUnit.h"

#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "AudStylePanel.h"
#include "ContentPanelUnit.h"
#include "FormFields.h"
#include "Globalunit.h"
#include "MenuBar.h"
#include "MessageFormUnit.h"
#include "PlayTimePanel.h"
#include "Project.h"
#include "SkinHintWindow.h"
#include "SkinKit.h"
#include "SplashFormUnit.h"
#include "Startup.h"
#include "Text.h"

int MenuBarBottom = 0;
// While this is set, a recording stops at the song's end instead of adding bars (see
// UMMediaTimer).
bool MelodyImported = false;

namespace {

void Status(const char16_t* text) {
  // Start-up steps report here whether or not a splash window exists.
  if (SplashForm) SplashForm->SetStatusText(text);
}

// Reply types as they come in the high word of a service result's WParam; OnServiceResult sorts by
// them.
constexpr uint32_t kVersionReply = 2, kLoginReply = 34, kLogoffReply = 48, kNoticeReply = 150,
                   kCatalogueUpdated = 98;

}  // namespace

TMainForm::TMainForm(TComponent* AOwner) : TForm(AOwner) {
  Application->HintWindowClass = &TSkinHintWindow::Create;
  vcl::TLayoutBinder b;
  // The layout is tied to the members by these names, so a control renamed in the layout must be
  // renamed here as well.
  b.fields = FieldMap(
      std::pair{"m_btnClose", &m_btnClose}, std::pair{"m_btnMax", &m_btnMax}, std::pair{"m_btnMin", &m_btnMin},
      std::pair{"m_btnRest", &m_btnRest}, std::pair{"m_btnRecord", &m_btnRecord}, std::pair{"m_btnPlay", &m_btnPlay},
      std::pair{"m_btnStop", &m_btnStop}, std::pair{"m_btnPause", &m_btnPause}, std::pair{"m_lblTitle", &m_lblTitle},
      std::pair{"m_lblLogon", &m_lblLogon}, std::pair{"m_tabStyle", &m_tabStyle}, std::pair{"m_tabChord", &m_tabChord},
      std::pair{"m_tabAudio", &m_tabAudio}, std::pair{"m_cbPreStage", &m_cbPreStage}, std::pair{"m_btnTS", &m_btnTS},
      std::pair{"m_btnTempo", &m_btnTempo}, std::pair{"m_panelVolLevel", &m_panelVolLevel},
      std::pair{"m_imgVolLevelBk", &m_imgVolLevelBk}, std::pair{"m_pbVolLevel", &m_pbVolLevel},
      std::pair{"m_cbFontSelect", &m_cbFontSelect}, std::pair{"m_cbKey", &m_cbKey}, std::pair{"m_btnOpen", &m_btnOpen},
      std::pair{"m_btnSave", &m_btnSave}, std::pair{"m_btnUpload", &m_btnUpload},
      std::pair{"m_btnKeyboard", &m_btnKeyboard}, std::pair{"m_btnVolSet", &m_btnVolSet}, std::pair{"m_Logo", &m_Logo},
      std::pair{"m_pbUserNoticeNum", &m_pbUserNoticeNum}, std::pair{"m_btnExtFontOn", &m_btnExtFontOn},
      std::pair{"m_btnExtFontOff", &m_btnExtFontOff}, std::pair{"m_lblExtFont", &m_lblExtFont},
      std::pair{"m_lblWebsite", &m_lblWebsite});
  // Handlers by name: the clicks, then the form's own events.
  const std::map<std::string, void (TMainForm::*)(TObject*)> clicks = {
      {"CloseClick", &TMainForm::CloseClick}, {"MaxClick", &TMainForm::MaxClick},
      {"MinClick", &TMainForm::MinClick},     {"RestClick", &TMainForm::RestClick},
      {"RecordClick", &TMainForm::RecordClick}, {"PlayClick", &TMainForm::PlayClick},
      {"StopClick", &TMainForm::StopClick},   {"PauseClick", &TMainForm::PauseClick},
      {"TabClick", &TMainForm::TabClick},     {"OpenClick", &TMainForm::OpenClick},
      {"TTClick", &TMainForm::TTClick},
      {"SaveClick", &TMainForm::SaveClick},   {"LogonMouseEnter", &TMainForm::LogonMouseEnter},
      {"LogonMouseLeave", &TMainForm::LogonMouseLeave}, {"VolLevelPaint", &TMainForm::VolLevelPaint},
      {"FormCreate", &TMainForm::FormCreate}, {"FormResize", &TMainForm::FormResize},
      {"FormPaint", &TMainForm::FormPaint},
      {"UserNameClick", &TMainForm::UserNameClick}, {"UserNoticeNumClick", &TMainForm::UserNoticeNumClick},
      {"DoShowNoticeNumPaint", &TMainForm::DoShowNoticeNumPaint}, {"URLClick", &TMainForm::URLClick},
      {"URLMouseEnter", &TMainForm::URLMouseEnter}, {"URLMouseLeave", &TMainForm::URLMouseLeave},
      {"UploadClick", &TMainForm::UploadClick}};
  // Returns true once an event is wired and false for a pair it does not know. A handler needs an
  // entry in the map above, or a case of its own below if it takes more than the sender.
  b.connect = [this, clicks](TComponent* target, const std::string& event, const std::string& handler) {
    auto* control = dynamic_cast<TControl*>(target);
    auto c = clicks.find(handler);
    if (c != clicks.end()) {
      // The member pointer is copied into the handler, since the map is gone when the constructor
      // ends but the handler lives as long as its control.
      auto f = [this, m = c->second](TObject* s) { (this->*m)(s); };
      // These two events belong to the form itself, so they are tried before the ones that
      // controls share.
      if (target == this && event == "OnCreate") return OnCreate = f, true;
      if (target == this && event == "OnPaint") return OnPaint = f, true;
      if (!control) return false;
      if (event == "OnClick") return control->OnClick = f, true;
      if (event == "OnMouseEnter") return control->OnMouseEnter = f, true;
      if (event == "OnMouseLeave") return control->OnMouseLeave = f, true;
      if (event == "OnResize") return control->OnResize = f, true;
      if (auto* pb = dynamic_cast<TPaintBox*>(target); pb && event == "OnPaint") return pb->OnPaint = f, true;
      return false;
    }
    // The remaining handlers take further arguments and belong to the form alone, so each is wired
    // with its own signature.
    if (target != this) return false;
    if (event == "OnClose" && handler == "FormClose")
      return OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); }, true;
    if (event == "OnCloseQuery" && handler == "FormCloseQuery")
      return OnCloseQuery = [this](TObject* s, bool& can) { FormCloseQuery(s, can); }, true;
    if (event == "OnKeyDown" && handler == "FormKeyDown")
      return OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); }, true;
    if (event == "OnKeyUp" && handler == "FormKeyUp")
      return OnKeyUp = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyUp(s, k, sh); }, true;
    if (event == "OnMouseDown" && handler == "FormMouseDown")
      return OnMouseDown = [this](TObject* s, TMouseButton bt, TShiftState sh, int x, int y) {
        FormMouseDown(s, bt, sh, x, y);
      }, true;
    return false;
  };
  std::string err;
  // A window with unbound members could not run, so a bad layout ends construction. The destructor
  // does not run after this throw; nothing it deletes has been made yet.
  if (!controls::LoadFormLayout(this, "TMainForm", b, err)) throw std::runtime_error("TMainForm: " + err);
}

TMainForm::~TMainForm() {
  // FormClose has normally deleted the menu bar and set it to null, which makes the second delete
  // do nothing. It matters when the window goes without having been closed.
  delete m_volumeForm;
  delete m_menuBar;
  m_menuBar = nullptr;
}

void TMainForm::Fail(const char16_t* text) {
  MessageForm->ShowMessageBox(text, MB_ICONERROR, UnicodeString());
  // The close is posted, so FormCreate returns first. FStarted is still false then: FormCloseQuery
  // asks nothing, and FormClose neither saves settings nor deletes the autosave file.
  PostMessage(Handle(), WM_CLOSE, 0, 0);
}

bool TMainForm::IsFontMissing(const UnicodeString& face) {
  bool trueType = false;
  EnumFontFamilies([&](const UnicodeString& family, bool outline) {
    // The callback returns true to go on and false to stop at the first match. A face that exists
    // without outlines counts as missing.
    if (family != face || !outline) return true;
    trueType = true;
    return false;
  });
  return !trueType;
}

void TMainForm::FormCreate(TObject*) {
  // Start-up goes in a fixed order: fonts and menu, engine, settings, devices, toolbar, sound
  // fonts, online service, panels, and last the project to open. Each part uses what earlier ones
  // made, and a fatal failure leaves through Fail.
  Screen->SetCursor(crHourGlass);
  std::srand(unsigned(std::time(nullptr)));
  DragAcceptFiles(Handle(), 1);
  // An auto-reset event that starts signalled works as a lock: the first wait passes and resets
  // it, and the next one blocks until it is set again. FormClose closes the handle.
  model::ProjectFileLock = CreateEventA(nullptr, 0, 1, nullptr);
  // Colours are written blue, green, red: 0x58504A has red 0x4A, green 0x50 and blue 0x58.
  SetColor(TColor(0x58504A));
  Application->HintHidePause = 10000;
  Screen->HintFont()->SetColor(TColor(0xE8DDD5));
  Screen->HintFont()->SetSize(10);
  if (!IsFontMissing(u"Microsoft YaHei UI")) {
    Canvas()->Font()->SetName(u"Microsoft YaHei UI");
    Canvas()->Font()->SetSize(FontSize10);
  } else {
    Canvas()->Font()->SetName(u"Tahoma");
    Canvas()->Font()->SetSize(FontSize9);
  }
  BuildMenuBar();
  MenuBarBottom = MenuBarHeight + 9;

  m_lblLogon->Font()->SetColor(TColor(0xBDAA9C));
  m_lblLogon->SetHeight(MenuBarHeight);
  m_lblTitle->Font()->SetColor(TColor(0xE5D6C9));
  // The title takes the room between the menu and the login label, less a gap of 24. The menu must
  // exist by now, and Left must be set before the width, which is reckoned from it.
  m_lblTitle->SetLeft(m_menuBar->TotalWidth() + 74);
  m_lblTitle->SetWidth(m_lblLogon->Left() - 24 - m_lblTitle->Left());
  m_lblTitle->SetHeight(MenuBarHeight);
  ShowTitle();

  m_panelPlayTime = new TPlayTimePanel(this);
  m_panelPlayTime->SetParent(this);
  m_panelPlayTime->OnClick = [this](TObject* s) { PlayTimeClick(s); };
  m_panelPlayTime->SetBounds(150, 46, 80, 26);

  ReadProgramVersion();
  FUserFolderAnsi = WideToAnsi(UserDataFolder);
  // The version must match exactly and is asked before the service is used for anything else.
  if (CS_GetVersion() != SERVICE_API_VERSION) return Fail(u"初始化网络服务组件失败!");
  Status(u"初始化媒体控制组件......");
  // The version is tested first, so an engine with another interface is not initialised. The
  // window's handle goes along for the engine's messages.
  if (MM_GetVersion() != ENGINE_API_VERSION || MM_InitialObjects(Handle(), FUserFolderAnsi.c_str()) != 0)
    return Fail(u"初始化媒体控制组件失败！");
  // Set only after success, so that FormClose does not destroy objects that were not created.
  EngineObjectsCreated = true;
  LoadSettings();
  SetSegmentColorScheme();
  SetTimeSignature(TimeSignature, true);
  SetTempo(Tempo, true);

  Status(u"初始化输入输出设备......");
  // The result packs two answers: the low byte for playback, the next one for recording. 0x0100
  // means that only the recording device was found, so PlaybackOutput becomes -1.
  int found = MM_CheckIODevice(&PlaybackDevice, PlaybackDeviceName, &RecordDevice, RecordDeviceName);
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
  // A negative volume means that none has been chosen, so the current level is taken over, from
  // percent to a fraction: 80 gives 0.8. Otherwise the chosen volume is set.
  if (SpeakerVolume < 0.0f) SpeakerVolume = float(MM_GetStreamVolume(0) / 100.0);
  else MM_SetStreamVolume(0, SpeakerVolume);
  if (RecordVolume < 0.0f) RecordVolume = float(MM_GetStreamVolume(1) / 100.0);
  else MM_SetStreamVolume(1, RecordVolume);
  // Taken once both levels are settled, so the snapshot does not hold the negative marks.
  model::SavedSnapshot.recordLevel = RecordVolume;
  model::SavedSnapshot.playbackLevel = SpeakerVolume;

  // The toolbar's selectors, from the play display on.
  const int top = m_panelPlayTime->Top();
  m_cbKey->SetFont(u"Tahoma", FontSize9);
  // Each selector is placed from the right edge of the one before, so the order of these blocks
  // matters. The play display gives the first: 150 + 80 + 36 = 266.
  m_cbKey->SetLeft(m_panelPlayTime->Left() + m_panelPlayTime->Width() + 36);
  m_cbKey->SetTop(top);
  // An item's index is the value of SongKey, in semitones from C: 0 is C, 9 is A.
  for (const char16_t* k : {u"  C", u"bD", u"  D", u"bE", u"  E", u"  F", u"#F", u"  G", u"bA", u"  A", u"bB", u"  B"})
    m_cbKey->AddItem(k);
  // No key is chosen and the selector is off until the song has one.
  m_cbKey->SetDefaultItem(-1);
  m_cbKey->SetEnabled(false);
  m_btnTS->SetFont(u"Tahoma", FontSize9);
  m_btnTS->SetBounds(m_cbKey->Left() + m_cbKey->Width() + 12, top, m_btnTS->Width(), m_btnTS->Height());
  m_btnTS->SetCaption(MeterCaption(SongMeter));
  m_btnTempo->SetFont(u"Tahoma", FontSize9);
  m_btnTempo->SetBounds(m_btnTS->Left() + m_btnTS->Width() + 12, top, m_btnTempo->Width(), m_btnTempo->Height());
  m_btnTempo->SetCaption(AnsiToWide(std::to_string(SongTempo)));
  m_cbPreStage->SetFont(u"Tahoma", FontSize9);
  m_cbPreStage->SetBounds(m_btnTempo->Left() + m_btnTempo->Width() + 12, top, m_cbPreStage->Width(),
                          m_cbPreStage->Height());
  // The index is used as StagePreset itself, so the order of these captions must stay: 0 is the
  // first, 3 the last.
  for (const char16_t* s : {u"初始化", u"I M E", u"I M I M E", u"自定义"}) m_cbPreStage->AddItem(s);
  m_cbPreStage->SetDefaultItem(StagePreset);

  Status(u"扫描SF音色库......");
  ScanSoundFonts();
  // Nothing can be played without a sound font, so an empty list ends the start.
  if (SoundFontList.empty()) return Fail(u"初始化音色库失败！");
  SelectDefaultSoundFont();
  // The size is that of the snapshot's field, so DefaultFontName must be at least as long.
  std::memcpy(model::SavedSnapshot.fontName, DefaultFontName, sizeof model::SavedSnapshot.fontName);
  m_cbFontSelect->SetFont(u"Tahoma", FontSize9);
  int selected = -1;
  for (size_t i = 0; i < SoundFontList.size(); ++i) {
    const SoundFontRecord* f = SoundFontList[i];
    // Fonts that lack melodic sounds or drums are not offered, so an item's place may differ from
    // its index in the list. If font 0 is left out, font 1 becomes item 0, and its m_data still
    // says 1.
    if (f->melodic.empty() || f->drums.empty()) continue;
    TComboBoxItem* item = m_cbFontSelect->AddItem(AnsiToWide(f->name));
    item->m_data = int32_t(i);
    // If the default font was not listed, selected stays -1 and no item is chosen.
    if (int(i) == DefaultFontIndex) selected = m_cbFontSelect->GetItemsCount() - 1;
  }
  m_cbFontSelect->SetDefaultItem(selected);
  m_cbFontSelect->SetEnabled(!ExtendFont);
  // Exactly one of these three shows: on or off when the extended fonts are complete, the label
  // when they are not.
  m_btnExtFontOn->SetVisible(ExtendedFontsComplete && ExtendFont);
  m_btnExtFontOff->SetVisible(ExtendedFontsComplete && !ExtendFont);
  m_lblExtFont->SetVisible(!ExtendedFontsComplete);

  Status(u"初始化网络服务组件......");
  const DeviceRecord& device = EnsureDeviceRecord();
  int service = CS_InitialService(Handle(), 6, &ClientVersion, ServiceAddress, FUserFolderAnsi.c_str(), device.bytes);
  ServiceStarted = true;  // whatever it answered, the client is stopped at the end
  // -1 ends the start; 1 means that the program goes on offline; with other answers the service is
  // used.
  if (service == -1) return Fail(u"初始化风格组件失败!");
  m_lblWebsite->SetCaption(AnsiToWide(hm::FieldText(ServiceAddress, sizeof ServiceAddress)));
  if (service == 1) {
    m_lblLogon->Hide();
    OfflineMode = true;
    MessageForm->ShowMessageBox(u"网络服务启动失败!\n(将无法进行网络相关操作)", MB_ICONERROR, UnicodeString());
  } else {
    AutoLogin = PasswordRemembered = LoadRememberedLogin(UserAccount.userName, UserAccount.password);
    if (AutoLogin) {
      m_lblLogon->SetCaption(u"正在登录...");
      // The label's Tag holds the login state: 0 logged out, 1 logging in, 2 logged in.
      m_lblLogon->Tag = 1;
      m_lblLogon->SetHint(u"点击取消登录");
      // The outcome is not known here; it arrives later as a login reply in OnServiceResult.
      CS_Login(&UserAccount, false);
    }
    CS_AutoDownloadStyle(AutoDownloadStyle);
  }

  Status(u"初始化窗体组件......");
  CreatePanels();
  m_popupMenu = new TMenuPanel(this, 0);
  m_popupMenu->SetParent(this);
  PopupMenuPanel = m_popupMenu;
  // The style library panel fills an empty catalogue when it is made; until the editing panels
  // are, the window does, or no project would open.
  if (StoreStyles.empty()) LoadStyleCatalog();
  MM_ActiveAPR(0);
  for (auto [id, name] : {std::pair{80, "CursorBrush"}, std::pair{81, "CursorBrushAdd"}, std::pair{82, "CursorBrushNo"}})
    Screen->Cursors[id] = LoadCursorFromPngResource(name, 4, 28);
  // The global WindowState is the remembered one, 2 for maximised; the form has a member of the
  // same name, hence the scope marks.
  SetWindowState(::WindowState == 2 ? wsMaximized : wsNormal);
  MakeLabelsTransparent(this);
  if (ToolPanelShow != 0) {
    const int flags = ToolPanelShow;
    // Cleared first so that the remembered flags are applied as a change from no panels shown.
    ToolPanelShow = 0;
    SetToolPanelFlags(flags);
  } else if (TForm::WindowState == wsNormal) {
    LayoutPanels();
  }
  AutoSavePath = UserDataFolder + u"temp/~last.sav";

  LoadVstScanState();
  // Set when the plug-in folder dialog is to come up first. Opening a project then waits for its
  // end, though the path is stored already.
  bool folderDialog = false;
  if (!VSTPluginsPath.empty() || !VSTiPluginsPath.empty()) {
    Status(u"扫描VST插件......");
    ScanVstPlugins();
  } else if (ShowVSTPathHint) {
    PostMessage(Handle(), UM_VST_PATH_SETTINGS, 1, 0);
    folderDialog = true;
  }
  // The first that applies decides: a project from the command line, recovery of an autosave, the
  // last project, a new one. The work is posted, so it begins after this method has finished.
  if (!CommandLineProject.empty()) {
    m_strOpenPath = CommandLineProject;
    if (!folderDialog) PostMessage(Handle(), UM_OPEN_PROJECT_FILE, 0, 0);
    SaveAutoSaveState(false);
  } else if (AutoSave) {
    if (!folderDialog) PostMessage(Handle(), UM_OFFER_RECOVERY, 0, 0);
  } else if (AutoOpenProject && AutoOpenProjectEnable) {
    ClearAutoOpenProjectEnable();
    if (!RecentProjectList.empty() && FileExists(RecentProjectList.front())) {
      m_strOpenPath = RecentProjectList.front();
      if (!folderDialog) PostMessage(Handle(), UM_OPEN_PROJECT_FILE, 0, 0);
    } else {
      // The latest project's file is gone, so its entry leaves the list and a new project is
      // started instead.
      if (!RecentProjectList.empty()) RecentProjectList.erase(RecentProjectList.begin());
      PostMessage(Handle(), UM_NEW_PROJECT, 0, 0);
    }
  } else {
    PostMessage(Handle(), UM_NEW_PROJECT, 0, 0);
  }
  // Set only when all the steps have passed. Closing depends on it to tell a finished start from
  // one that left through Fail.
  FStarted = true;
  SetView(VIEW_NONE, true);
  Screen->SetCursor(crDefault);
}

void TMainForm::CloseClick(TObject*) { Close(); }

void TMainForm::FormCloseQuery(TObject*, bool& CanClose) {
  CanClose = true;
  // After a failed start there is nothing to save, and the window must close without questions.
  if (!FStarted) return;
  if (HasUnsavedCustomStyle()) {
    switch (MessageForm->ShowMessageBox(u"是否保存预编风格到本地？", MB_ICONQUESTION | MB_YESNOCANCEL, UnicodeString())) {
      // Perform returns only when the message has been handled, so the style is dealt with before
      // the question about the project.
      case mrYes: Perform(UM_SAVE_LOCAL_STYLE, 0, 0); break;
      case mrNo: break;
      // Cancel, or closing the box, keeps the window open and skips the question about the
      // project.
      default: CanClose = false; return;
    }
  }
  if (model::IsProjectModified(false) && SongHasStages()) {
    switch (MessageForm->ShowMessageBox(u"是否保存当前工程？", MB_ICONQUESTION | MB_YESNOCANCEL, UnicodeString())) {
      case mrYes:
        // A save that did not write the file keeps the window: the song would be lost.
        CanClose = SaveProject();
        break;
      case mrNo: break;
      default: CanClose = false; break;
    }
  }
}

void TMainForm::FormClose(TObject*, TCloseAction&) {
  // The service functions are pointers and may be null, so each is tested before its call here and
  // below.
  if (LoggedIn && CS_Logoff) CS_Logoff();
  LoggedIn = false;
  FreeOnlineWindows();
  if (m_popupMenu) {
    m_popupMenu->Hide();
    m_popupMenu->SetParent(nullptr);
    // The panel is taken out of the window before it is deleted, and the global pointer to it is
    // cleared with the member.
    delete m_popupMenu;
    m_popupMenu = nullptr;
    PopupMenuPanel = nullptr;
  }
  if (FStarted) {
    // Stopping touches the buttons, the editor and the engine, so it must come before any of them
    // is freed.
    StopClick(this);
    SaveSettings(true);
  }
  // A start that failed leaves the autosave file for the next one.
  if (FStarted) model::DeleteAutoSaveFile();
  if (m_openMenu) {
    delete m_openMenu;
    m_openMenu = nullptr;
  }
  // The panels go before the service, the engine and the sound fonts, as they work with all of
  // these.
  FreePanels();
  delete m_menuBar;
  m_menuBar = nullptr;
  FreeMenuResources();
  FreeSidePanels();
  // Each module is shut down only if its flag says that it was started. A failure is written to
  // the debug output and does not hold up the rest of the closing.
  if (ServiceStarted && CS_DestroyService && CS_DestroyService() < 0)
    DebugPrint("Destroy client service failed! code=%x\n", 0);
  ServiceStarted = false;
  if (EngineObjectsCreated && MM_DestroyObjects && MM_DestroyObjects() < 0)
    DebugPrint("Destroy media module Failed! code=%x\n", 0);
  EngineObjectsCreated = false;
  if (ComposerInitialized && CM_Release && CM_Release() < 0) DebugPrint("Relase compose module failed! code=%x\n", 0);
  ComposerInitialized = false;
  // These lists are freed last, when no panel or engine is left to use their records.
  FreeSoundFonts();
  FreeVstPlugins();
  ClearStyleCatalog();
  if (model::ProjectFileLock) {
    CloseHandle(model::ProjectFileLock);
    model::ProjectFileLock = nullptr;
  }
  DeviceRecords.clear();
  FStarted = false;
}

// ---- Service results and a second start ----

void TMainForm::OnServiceResult(TMessage& m) {
  // WParam holds the reply type in its high word and the status in its low word, 0 for success.
  // What LParam means depends on the type.
  const uint32_t type = uint32_t(m.WParam) >> 16, status = uint32_t(m.WParam) & 0xFFFF;
  if (type == kLoginReply) {
    // A login reply may come without an account; the one that was sent is used then.
    AccountInfo* a = m.LParam ? reinterpret_cast<AccountInfo*>(m.LParam) : &UserAccount;
    if (status == 0) {
      const UnicodeString nick = AnsiToWide(hm::FieldText(a->nickName, sizeof a->nickName));
      m_lblLogon->SetCaption(nick);
      m_lblLogon->Tag = 2;
      m_lblLogon->SetHint(nick);
      LoggedIn = true;
      StyleMakerRight = (a->authFlags & AUTH_STYLE_MAKER) != 0;
      SetNoticeBadge(CS_GetNewNoticeNum(a->userId), CS_GetNewNoticeNum(0));
      if (m_panelAudStyle) m_panelAudStyle->RefreshList(false);
      return;
    }
    // Any failed login empties the password, so it has to be given again.
    a->password[0] = 0;
    // These statuses return the label to its logged-out state, show the error and ask for a login
    // again. The request is posted, so this handler ends before the login window opens.
    if (status == 0x8005 || status == 0x8006 || status == 0x8015 || status == 0x8016 || status == 0x8017) {
      m_lblLogon->Tag = 0;
      m_lblLogon->SetCaption(u"点击登录");
      m_lblLogon->SetHint(u"点击登录或注册");
      ShowOperationError(int(status), u"登录失败!");
      PostMessage(Handle(), UM_LOGIN_REQUEST, 0, 0);
    }
    return;
  }
  if (type == kLogoffReply) {
    m_lblLogon->SetCaption(u"点击登录");
    m_lblLogon->Tag = 0;
    m_lblLogon->SetHint(u"点击登录或注册");
    // This needs the nickname, so it must come before the account is replaced below.
    ForgetAccountNames(hm::FieldText(UserAccount.nickName, sizeof UserAccount.nickName));
    // The account is forgotten but its user name, for the next login.
    AccountInfo kept{};
    std::memcpy(kept.userName, UserAccount.userName, sizeof kept.userName);
    UserAccount = kept;
    m_pbUserNoticeNum->Hide();
    LoggedIn = false;
    return;
  }
  if (type == REPLY_STYLE_INFO || type == REPLY_STYLE_DOWNLOADED || type == REPLY_RECOMMENDED_LIST)
    return PassStyleResult(m);
  if (type == kCatalogueUpdated) {
    // A first start on a new profile gets its catalogue only now; the path it was given waits
    // for it (the folder dialog's end opens it by itself).
    if (m_strOpenPath.empty() || !StoreStyles.empty()) return;
    LoadStyleCatalog();
    if (!StoreStyles.empty() && !FFolderDialogUp) PostMessage(Handle(), UM_OPEN_PROJECT_FILE, 0, 0);
    return;
  }
  if (type == kNoticeReply && status == 0) {
    // The reply only says that there is news; the counts are fetched here. Without a login there
    // are no personal notices to ask for.
    const int personal = LoggedIn ? CS_GetNewNoticeNum(UserAccount.userId) : 0, shared = CS_GetNewNoticeNum(0);
    SetNoticeBadge(shared, personal);
    return;
  }
  if (type == kVersionReply) ShowVersionResult(status);
}

void TMainForm::OnServiceError(TMessage& m) {
  // Network errors go to the debug output only and do not interrupt the user.
  DebugPrint("网络访问错误，消息号：%d，错误号：0x%X\n", int(uint32_t(m.WParam) >> 16), unsigned(m.WParam & 0xFFFF));
}

void TMainForm::UMActivateInstance(TMessage&) {
  // Brought back from the taskbar as maximised or normal, by the remembered state.
  if (TForm::WindowState == wsMinimized) SetWindowState(::WindowState == 2 ? wsMaximized : wsNormal);
  // Stay-on-top for a moment brings it before other programs' windows; it does not stay there.
  SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  Application->BringToFront();
  SetWindowPos(Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// ---- The message map ----

void TMainForm::Dispatch(TMessage& m) {
  // The window's own UM_ messages come in two ways: Perform and SendMessage wait for the handler,
  // PostMessage returns at once. A message listed here reaches TForm only if its handler passes it
  // on, so a new one needs both a case and a handler.
  switch (m.Msg) {
    case WM_ERASEBKGND: return WMEraseBkgnd(m);
    case WM_WINDOWPOSCHANGED: return WMWindowPosChanged(m);
    case WM_NCHITTEST: return WMNCHitTest(m);
    case WM_NCLBUTTONDOWN: return WMNCLButtonDown(m);
    case WM_NCLBUTTONDBLCLK: return WMNCLButtonDblClk(m);
    case WM_NCRBUTTONDOWN: return WMNCRButtonDown(m);
    case WM_DROPFILES: return WMDropFiles(m);
    case UM_PLAYBACK_ENDED: return UMPlaybackEnded(m);
    case UM_MEDIA_TIMER: return UMMediaTimer(m);
    case UM_SERVICE_RESULT: return OnServiceResult(m);
    case UM_SERVICE_ERROR: return OnServiceError(m);
    case UM_ACTIVATE_INSTANCE: return UMActivateInstance(m);
    case UM_LOGIN_REQUEST: return UMLoginRequest(m);
    case UM_START_CODE_COUNTDOWN: return UMStartCodeCountdown(m);
    case UM_HELP_CLOSED: return UMHelpClosed(m);
    case UM_OPEN_DOWNLOAD_PAGE: return UMOpenDownloadPage(m);
    case UM_NOTICES: return UMNotices(m);
    case UM_SCORE_STYLE: return UMScoreStyle(m);
    case UM_SHARE_STYLE: return UMShareStyle(m);
    case UM_UPLOAD_SONG: return UMUploadSong(m);
    case UM_MENU_DROPDOWN: return UMMenuDropDown(m);
    case UM_OPEN_PROJECT_FILE: return UMOpenProjectFile(m);
    case UM_SAVE_AS: return UMSaveAs(m);
    case UM_NEW_PROJECT: return UMNewProject(m);
    case UM_MENU_CLOSED: return UMMenuClosed(m);
    case UM_SEEK: return UMSeek(m);
    case UM_STOP_PLAYBACK: return UMStopPlayback(m);
    case UM_SET_TEMPO_OR_METER: return UMSetTempoOrMeter(m);
    case UM_APPLY_TEMPO: return UMApplyTempo(m);
    case UM_SHOW_MANUAL: return UMShowManual(m);
    case UM_SHOW_ABOUT: return UMShowAbout(m);
    case UM_PREFERENCE_CHANGED: return UMPreferenceChanged(m);
    case UM_OFFER_RECOVERY: return UMOfferRecovery(m);
    case UM_SET_VIEW: return UMSetView(m);
    case UM_UPDATE_BUTTONS: return UMUpdateButtons(m);
    case UM_VST_PATH_SETTINGS: return UMVstPathSettings(m);
    case UM_REBUILD_EDITOR: return UMRebuildEditor(m);
    case UM_QUERY_LAYOUT: return UMQueryLayout(m);
    case UM_BEGIN_BRUSH_DRAG: return UMBeginBrushDrag(m);
    case UM_USE_STYLE: return UMUseStyle(m);
    case UM_SYNC_KEY: return UMSyncKey(m);
    case UM_SAVE_LOCAL_STYLE: return UMSaveLocalStyle(m);
    case UM_IMPORT_SEGMENT: return UMImportSegment(m);
    case UM_SET_STAGE_PRESET: return UMSetStagePreset(m);
    case UM_TOGGLE_KEYBOARD: return UMToggleKeyboard(m);
    case UM_START_RECORDING: return UMStartRecording(m);
    case UM_RECORD_FINISHED: return UMRecordFinished(m);
    case UM_RECORD_VOLUME: return UMRecordVolume(m);
    case UM_ANALYSE_TRACK: return UMAnalyseTrack(m);
    case UM_INSERT_AUDIO_FILE: return UMInsertAudioFile(m);
    case UM_SHOW_MIXER: return UMShowMixer(m);
    case UM_TRACK_STATE_CHANGED: return UMTrackStateChanged(m);
    default: TForm::Dispatch(m);
  }
}
