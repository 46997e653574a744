// The application: its message loop, timers, hints and painting, and the input it routes to
// the controls with logical capture, focus and the list of top-level windows.
#pragma once
#include <deque>
#include <functional>

#include "Controls.h"

class TCustomForm;
class THintWindow;
class TTimer;
class TApplicationEvents;
struct TCursorImage;

// Input events as the backend hands them over (and as tests inject them).
struct TInputEvent {
  // ProgramFocus: whether any window of the program keeps the keyboard focus (false: the user
  // switched to another program).
  // WindowState: the window manager minimised (state 1), maximised (2) or restored (0) the window.
  enum Kind { MouseMove, MouseDown, MouseUp, Wheel, KeyDown, KeyUp, Text, Leave, Drop, Close, ProgramFocus, WindowState } kind = MouseMove;
  TWinControl* window = nullptr;  // top-level window the event came to (null: find by point)
  TPoint screen;
  TMouseButton button = mbLeft;
  int wheel = 0;
  WORD key = 0;
  TShiftState shift;
  std::string text;
  std::vector<std::string> files;
  bool focused = true;
  int state = 0;
};

class IBackend;

class TApplication : public TComponent {
  friend class TApplicationEvents;
  friend class TTimer;
  friend class TWinControl;
  friend class TControl;
  friend class TCustomForm;

 public:
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;
  UnicodeString ClassName() const override { return u"TApplication"; }

  TCustomForm* MainForm() const { return FMainForm; }
  void SetMainForm(TCustomForm* f) { FMainForm = f; }
  template <class T>
  void CreateForm(T** ref) {
    T* f = new T(this);
    if (ref) *ref = f;
    if (!FMainForm) FMainForm = f;
    f->AfterConstruction();
  }
  UnicodeString Title;
  bool Terminated() const { return FTerminated; }
  void Terminate();
  void Run();
  void ProcessMessages();
  void HandleMessage();
  // The main form (or the active window) before the other programs' windows.
  void BringToFront();
  void Minimize();
  void Restore();

  TMessageEvent OnMessage;
  TNotifyEvent OnIdle;

  // An exception out of a handler that the message or modal loop ran: the loop hands it to
  // HandleException (inside its catch) and goes on. HandleException gives it to OnException
  // when one is set, else to ShowException, which tells its text in a modal box titled with
  // Title.
  std::function<void(TObject* Sender, const std::exception& E)> OnException;
  void HandleException(TObject* Sender);
  void ShowException(const std::exception& E);

  // Hints.
  bool ShowHint = true;
  unsigned HintPause = 500, HintHidePause = 2500, HintShortPause = 50;
  TColor HintColor = clInfoBk;
  std::function<THintWindow*(TComponent*)> HintWindowClass;
  void CancelHint();
  THintWindow* HintWindow() const { return FHint; }

  // The clock of timers, double clicks and hints: real milliseconds, or a virtual clock that
  // only moves when told (and jumps to the next timer when a loop would wait).
  uint64_t Now() const;
  void UseVirtualClock(bool on);
  // Moves the virtual clock on, firing each timer as its time comes.
  void AdvanceTime(unsigned ms);
  unsigned DoubleClickTime = 500;

  // Input from the backend or from tests (screen coordinates).
  void Input(const TInputEvent& e);
  void InjectMouseMove(int x, int y);
  void InjectMouseDown(TMouseButton b, int x, int y);
  void InjectMouseUp(TMouseButton b, int x, int y);
  void InjectClick(int x, int y);
  void InjectWheel(int delta);
  void InjectKeyDown(WORD key, TShiftState s = TShiftState());
  void InjectKeyUp(WORD key, TShiftState s = TShiftState());
  void InjectText(const std::string& utf8);
  // The keyboard going to another program (false) and coming back (true).
  void InjectProgramFocus(bool focused);
  TPoint CursorPos() const { return FCursorPos; }
  void SetCursorPos(TPoint p);

  // Logical capture and focus.
  TControl* CaptureControl() const { return FCapture; }
  void SetCaptureControl(TControl* c);
  TWinControl* FocusedControl() const { return FFocus; }
  void SetFocusedControl(TWinControl* c);
  TWinControl* ActiveWindow() const { return FActive; }
  void SetActiveWindow(TWinControl* w);
  TControl* MouseControl() const { return FMouse; }
  // Whether a window of the program has the keyboard (not another program). While it has not,
  // no control is focused; the one that was gets WM_KILLFOCUS, and WM_SETFOCUS on the return.
  bool ProgramFocused() const { return FProgramFocused; }
  void SetProgramFocused(bool focused);

  // Top-level windows, front first.
  const std::vector<TWinControl*>& TopWindows() const { return FTopWindows; }
  // Paints what is invalid in every top-level window and presents it.
  void PaintAll();
  // The rendered pixels of a top-level window (its back buffer).
  std::shared_ptr<TSurface> WindowPixels(TWinControl* topLevel);
  IBackend* Backend() const { return FBackend.get(); }
  void SetBackend(std::unique_ptr<IBackend> b);
  int ModalLevel() const { return int(FModalStack.size()); }
  // A loop of its own that is modal (a popup's) begins and ends: the hooks are told.
  void ModalStarted();
  void ModalFinished();
  int ModalStartedCount() const { return FModalStarted; }
  TNotifyEvent OnModalBegin, OnModalEnd;
  void ModalLoop(TCustomForm* f);

  // Releases device contexts that controls took outside painting and presents them.
  void FreeDeviceContexts();
  void RegisterDirectCanvas(TControlCanvas* c);
  void ForgetCanvas(TControlCanvas* c);

 private:
  bool ProcessOne();
  void AfterMessages();
  bool ProcessOneGuarded();
  void AfterMessagesGuarded();
  void DispatchMsg(MSG& m);
  bool RunHooks(MSG& m);
  void RunTimers();
  void DeliverInput(const TInputEvent& e);
  void DeliverMouse(const TInputEvent& e);
  void DeliverKey(const TInputEvent& e);
  void UpdateHover(TPoint screen, TWinControl* top);
  void UpdateHint();
  TWinControl* TopWindowAt(TPoint screen) const;
  TWinControl* WindowAt(TWinControl* top, TPoint screen, bool allowDisabled = false) const;
  bool AcceptsInput(TWinControl* top) const;
  void ForgetControl(TControl* c);
  void AddTopWindow(TWinControl* w);
  void RemoveTopWindow(TWinControl* w);
  void RaiseTopWindow(TWinControl* w);
  void PaintTop(TWinControl* w);
  void Present(TWinControl* w);
  void StartWindowMove(TWinControl* top, int hit = 2);
  void ReleaseForms();

  TCustomForm* FMainForm = nullptr;
  bool FTerminated = false;
  int FModalStarted = 0;
  std::vector<TApplicationEvents*> FEvents;
  TApplicationEvents* FCancelled = nullptr;
  bool FCancelRequested = false;
  std::vector<TTimer*> FTimers;
  bool FVirtual = false;
  uint64_t FVirtualNow = 0;
  std::deque<TInputEvent> FInput;
  TPoint FCursorPos;
  TControl* FCapture = nullptr;
  TWinControl* FFocus = nullptr;
  TWinControl* FActive = nullptr;
  TControl* FMouse = nullptr;
  bool FProgramFocused = true;
  TWinControl* FFocusLost = nullptr;  // focused when the keyboard went to another program
  std::vector<TWinControl*> FTopWindows;
  std::vector<TCustomForm*> FModalStack;
  std::vector<TCustomForm*> FReleased;
  std::vector<TControlCanvas*> FDirect;
  std::unique_ptr<IBackend> FBackend;
  // Double click.
  HWND FLastDownWnd = 0;
  TMouseButton FLastDownButton = mbLeft;
  uint64_t FLastDownTime = 0;
  TPoint FLastDownPt;
  bool FLastWasDouble = false;
  // Window move by the caption.
  TWinControl* FMoving = nullptr;
  TPoint FMoveStart, FMoveOrigin;
  TRect FMoveBounds;
  int FMoveHit = 2;  // HTCAPTION moves; the edge answers size
  // Hints.
  THintWindow* FHint = nullptr;
  TControl* FHintControl = nullptr;
  uint64_t FHintDue = 0, FHintHide = 0;
  bool FHintShown = false;
  UnicodeString FHintText;

 public:
  void HintChanged(TControl* c);
};

extern TApplication* Application;
