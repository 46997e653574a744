#include "Startup.h"

#include <cfenv>
#include <deque>
#include <stdexcept>

#include "Globalunit.h"
#include "MessageFormUnit.h"
#include "SplashFormUnit.h"

const char kInstanceName[] = "HM_Pro";
const char16_t kMainWindowTitle[] = u"Harmora专业版";
TCustomForm* MainForm = nullptr;
bool StartupExceptionShown = false;
UnicodeString CommandLineProject;
std::function<TCustomForm*(TComponent*)> MainFormFactory;

namespace {

// The layer's listener announces a later start to the core's own window with this.
constexpr uint32_t UM_INSTANCE_HANDED_OVER = WM_USER + 0x3F0;
constexpr size_t kHandOverMax = 4096;

HWND g_coreWindow = 0;
std::deque<UnicodeString> g_waiting;  // hand-overs that came before the main window
UnicodeString g_handedOver;

}  // namespace

void DeliverHandOvers() {
  char buf[kHandOverMax + 1];
  for (int n; (n = SingleInstanceTakePath(buf, sizeof buf)) >= 0;)
    g_waiting.push_back(AnsiToWide(std::string(buf, size_t(std::min<int>(n, int(kHandOverMax))))));
  if (!MainForm) return;
  while (!g_waiting.empty()) {
    UnicodeString path = g_waiting.front();
    g_waiting.pop_front();
    MainForm->Perform(UM_ACTIVATE_INSTANCE, 0, 0);
    if (path.empty()) continue;
    g_handedOver = path;
    MainForm->Perform(UM_OPEN_PROJECT_FILE, 0, LPARAM(path.size()));
  }
}

namespace {

void DestroyMessageForm() {
  delete MessageForm;
  MessageForm = nullptr;
}

int FirstStart() {
  Application->Title = kMainWindowTitle;
  if (HDC dc = GetDC(0)) {
    ScreenDpiX = GetDeviceCaps(dc, LOGPIXELSX);
    ScreenDpiY = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(0, dc);
  }
  ScaleFontSizes(ScreenDpiY);
  SplashForm = new TSplashForm(Application);
  SplashForm->Show();
  Application->PaintAll();
  SetupUserFolders();
  std::u16string message = ModuleFailureMessage(LoadModules());
  MessageForm = new TMessageForm(Application);
  MessageForm->Position = poDesktopCenter;
  if (!message.empty()) {
    delete SplashForm;
    SplashForm = nullptr;
    // What a library started is stopped before the library goes.
    StopStartedLibraries();
    FreeModules();
    MessageForm->ShowMessageBox(message, MB_ICONERROR, UnicodeString());
    DestroyMessageForm();
    return 0;
  }
  // All floating-point exceptions masked while the main window exists.
  std::fenv_t saved;
  std::feholdexcept(&saved);
  if (!MainFormFactory) throw std::runtime_error("no main window");
  MainForm = MainFormFactory(Application);
  Application->SetMainForm(MainForm);
  DeliverHandOvers();
  MainForm->Hide();
  delete SplashForm;
  SplashForm = nullptr;
  if (!SoundFontList.empty()) {
    MainForm->Show();
    MessageForm->Position = poMainFormCenter;
    Application->Run();
  }
  DestroyMessageForm();
  delete MainForm;
  MainForm = nullptr;
  // After a failed creation the main window's own shutdown never ran.
  StopStartedLibraries();
  FreeModules();
  std::fesetenv(&saved);
  return 0;
}

}  // namespace

UnicodeString TakeHandedOverPath() {
  UnicodeString p = g_handedOver;
  g_handedOver.clear();
  return p;
}

int WinMain(int argc, char** argv) {
  std::string arg = argc > 1 && argv[1] ? argv[1] : "";
  g_coreWindow = AllocateHWnd([](TMessage& m) {
    if (m.Msg == UM_INSTANCE_HANDED_OVER) DeliverHandOvers();
  });
  if (SingleInstanceAcquire(kInstanceName, g_coreWindow, UM_INSTANCE_HANDED_OVER) == 0) {
    // A second start: the running one comes to the front and takes the path, whole or not at
    // all (a cut path names another file).
    SingleInstanceHandOver(kInstanceName, arg.size() <= kHandOverMax ? arg.c_str() : "");
    DeallocateHWnd(g_coreWindow);
    g_coreWindow = 0;
    return 0;
  }
  CommandLineProject = AnsiToWide(arg);
  try {
    FirstStart();
  } catch (const std::exception& e) {
    StartupExceptionShown = true;
    Application->ShowException(e);
  } catch (...) {
    StartupExceptionShown = true;
    Application->ShowException(std::runtime_error("未知错误"));
  }
  SingleInstanceRelease();
  DeallocateHWnd(g_coreWindow);
  g_coreWindow = 0;
  return 0;
}

