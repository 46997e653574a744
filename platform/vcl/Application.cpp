// The application's message loop, event hooks, timers, hints and painting.
#include "Application.h"

#include <algorithm>
#include <map>

#include "Backend.h"
#include "ControlsPrivate.h"
#include "Dialogs.h"
#include "Forms.h"

// Drives the program from one thread of control: ProcessOne takes a posted message or, when there
// is none, a queued input event, and once both queues are empty AfterMessages runs timers, hints,
// painting and deferred form deletion. The guarded variants pass whatever a handler throws to
// HandleException, so the loop goes on. HandleMessage takes one step and may wait, ProcessMessages
// drains the queues without waiting, and Run and ModalLoop repeat HandleMessage. Timers and hints
// both measure time with Now(), real or virtual. Handlers may change the lists being walked, so
// several loops work on copies and look an entry up again before using it.
TApplication* Application = nullptr;

namespace {
struct Globals {
  Globals() {
    (void)vcl::UiThread();
    Application = new TApplication(nullptr);
    Screen = new TScreen(nullptr);
  }
};
// Filled in during static initialisation, whose order against other translation units is
// unspecified: a static object elsewhere can still find Application or Screen null in its
// constructor.
Globals g_globals;
}  // namespace

// ---------------------------------------------------------------------------------------------
// The application

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
  // A headless backend is there from the start, so windows can be used before SetBackend installs
  // another one.
  FBackend = vcl::CreateHeadlessBackend();
  HintWindowClass = [](TComponent* owner) { return new THintWindow(owner); };
}

TApplication::~TApplication() {}

void TApplication::SetBackend(std::unique_ptr<IBackend> b) {
  FBackend = std::move(b);
  SetProgramFocused(true);  // a new display starts with the keyboard
  // A post from another thread must end a wait in PumpEvents. The hook looks FBackend up through
  // the application at each call, so it wakes whichever backend is current.
  SetPostMessageHook(
      [](void* ctx) {
        auto* app = static_cast<TApplication*>(ctx);
        if (app->FBackend) app->FBackend->Wake();
      },
      this);
}

uint64_t TApplication::Now() const {
  if (FVirtual) return FVirtualNow;
  return GetTickCount64();
}

void TApplication::UseVirtualClock(bool on) {
  if (on && !FVirtual) FVirtualNow = 1000000;
  FVirtual = on;
  // The two clocks have unrelated origins, so due times from one mean nothing on the other; each
  // timer starts a full interval afresh.
  for (TTimer* t : FTimers) t->Due = Now() + t->Interval();
}

// On the virtual clock, time moves in stops at each due moment rather than in one leap. From
// 1000000 with ms = 250 and a timer due at 1000100 and next at 1000300, it stops at 1000100, then
// ends at 1000250.
void TApplication::AdvanceTime(unsigned ms) {
  if (!FVirtual) {
    Sleep(ms);
    ProcessMessages();
    return;
  }
  ProcessMessages();  // what is queued happens now, before the clock moves
  uint64_t target = FVirtualNow + ms;
  for (int guard = 0; guard < 1000000; ++guard) {
    uint64_t next = UINT64_MAX;
    for (TTimer* t : FTimers)
      if (t->Enabled() && t->Interval() > 0 && t->OnTimer) next = std::min(next, t->Due);
    if (FHintControl && !FHintShown) next = std::min(next, FHintDue);
    if (FHintShown) next = std::min(next, FHintHide);
    if (next > target) break;
    // An entry that is already overdue must not turn the clock back.
    FVirtualNow = std::max(FVirtualNow, next);
    ProcessMessages();
  }
  FVirtualNow = target;
  ProcessMessages();
}

void TApplication::Terminate() { FTerminated = true; }

namespace {
// What a loop caught that is no std::exception.
class EUnknown : public std::exception {
 public:
  const char* what() const noexcept override { return "未知错误"; }
};
}  // namespace

// Must be called while an exception is being handled: the bare rethrow recovers its type, and
// without a current exception it would terminate the program.
void TApplication::HandleException(TObject* Sender) {
  try {
    throw;
  } catch (const std::exception& e) {
    if (auto handler = OnException) handler(Sender, e);
    else ShowException(e);
  } catch (...) {
    EUnknown e;
    if (auto handler = OnException) handler(Sender, e);
    else ShowException(e);
  }
}

void TApplication::ShowException(const std::exception& E) {
  std::string text = E.what();
  // "Disk full" is shown as "Disk full."; empty text and text ending in a full stop or line break
  // stay as they are.
  if (!text.empty() && text.back() != '.' && text.back() != '\n') text += '.';
  OutputDebugStringA(text.c_str());
  vcl::ShowMessageText(vcl::FromUtf8(text), Title);
}

void TApplication::Minimize() {
  if (FMainForm) FMainForm->SetWindowState(wsMinimized);
}

void TApplication::Restore() {
  if (FMainForm && FMainForm->WindowState == wsMinimized) FMainForm->SetWindowState(wsNormal);
}

// Returns whether a hook handled the message, in which case the caller skips normal delivery.
// Setting handled does not stop later hooks from seeing the message; only a cancel request does,
// and that alone does not count as handled.
bool TApplication::RunHooks(MSG& m) {
  bool handled = false;
  // Handlers run from copies: one may re-point or free the hook that holds it.
  if (TMessageEvent own = OnMessage) own(m, handled);
  FCancelRequested = false;
  // The most recently created instance sees the message first.
  std::vector<TApplicationEvents*> list(FEvents.rbegin(), FEvents.rend());
  for (TApplicationEvents* ev : list) {
    // An earlier handler may have freed this instance, so the pointer is looked up before it is
    // dereferenced.
    if (std::find(FEvents.begin(), FEvents.end(), ev) == FEvents.end()) continue;
    if (TMessageEvent handler = ev->OnMessage) handler(m, handled);
    if (FCancelRequested) break;
  }
  FCancelRequested = false;
  return handled;
}

void TApplication::DispatchMsg(MSG& m) {
  if (TWinControl* c = FindControl(m.hwnd)) {
    TMessage t;
    t.Msg = m.message;
    t.WParam = m.wParam;
    t.LParam = m.lParam;
    c->WindowProc(t);
    return;
  }
  DispatchToMessageProc(m);
}

// Collects the due timers first and fires them afterwards, since a handler may create, free or
// re-arm timers.
void TApplication::RunTimers() {
  uint64_t now = Now();
  std::vector<TTimer*> due;
  for (TTimer* t : FTimers) {
    // A timer without a handler does not run; its count starts when the handler is given.
    if (!t->OnTimer) t->Due = now + t->Interval();
    else if (t->Enabled() && t->Interval() > 0 && t->Due <= now) due.push_back(t);
  }
  // Earliest due goes first; equal due times keep their order in FTimers.
  std::stable_sort(due.begin(), due.end(), [](TTimer* a, TTimer* b) { return a->Due < b->Due; });
  static std::map<TTimer*, HWND> handles;
  for (TTimer* t : due) {
    if (std::find(FTimers.begin(), FTimers.end(), t) == FTimers.end()) continue;
    // A handler that ran before this one may have disabled the timer or moved its due time.
    if (!t->Enabled() || t->Due > now) continue;
    MSG m{0, WM_TIMER, WPARAM(1), reinterpret_cast<LPARAM>(t), uint32_t(now), {FCursorPos.X, FCursorPos.Y}};
    if (RunHooks(m)) {
      // A hook that handles WM_TIMER replaces Fire, so the due time moves on here; otherwise the
      // timer would still be due on the next pass.
      t->Due = now + t->Interval();
      continue;
    }
    if (std::find(FTimers.begin(), FTimers.end(), t) == FTimers.end()) continue;
    t->Fire();
  }
}

// Restarts the hint pause for the control under the mouse; calls for other controls are ignored. A
// null control passes when the mouse is over none, and then just clears the hint.
void TApplication::HintChanged(TControl* c) {
  if (c != FMouse) return;
  if (FHintShown) {
    if (FHint) FHint->Hide();
    FHintShown = false;
  }
  FHintControl = nullptr;
  if (c && ShowHint && c->EffectiveShowHint() && !c->Hint().empty()) {
    FHintControl = c;
    FHintDue = Now() + HintPause;
  }
}

void TApplication::CancelHint() {
  if (FHintShown && FHint) FHint->Hide();
  FHintShown = false;
  FHintControl = nullptr;
}

void TApplication::UpdateHint() {
  uint64_t now = Now();
  if (FHintControl && !FHintShown && now >= FHintDue) {
    if (!FHint) FHint = HintWindowClass ? HintWindowClass(this) : new THintWindow(this);
    if (Screen) FHint->Font()->Assign(*Screen->HintFont());
    TRect r = FHint->CalcHintRect(Screen ? Screen->Width() / 2 : 400, FHintControl->Hint());
    TRect desk = Screen ? Screen->DesktopRect() : TRect(0, 0, 1920, 1080);
    int x = FCursorPos.X, y = FCursorPos.Y + 20;
    // Keeps the hint on the desktop: with a right edge of 1920, a width of 200 and the cursor at
    // 1800, x becomes 1720. At the bottom it flips above the cursor instead, so it does not cover
    // the pointer.
    if (x + r.Width() > desk.Right) x = desk.Right - r.Width();
    if (y + r.Height() > desk.Bottom) y = FCursorPos.Y - r.Height() - 4;
    r.Offset(x, y);
    FHintText = FHintControl->Hint();
    FHint->ActivateHint(r, FHintText);
    FHintShown = true;
    FHintHide = now + HintHidePause;
  } else if (FHintShown && now >= FHintHide) {
    if (FHint) FHint->Hide();
    FHintShown = false;
    // Forgetting the control keeps the expired hint from reappearing at once, as its due time has
    // long passed.
    FHintControl = nullptr;
  }
}

void TApplication::RegisterDirectCanvas(TControlCanvas* c) {
  if (std::find(FDirect.begin(), FDirect.end(), c) == FDirect.end()) FDirect.push_back(c);
}

void TApplication::ForgetCanvas(TControlCanvas* c) { FDirect.erase(std::remove(FDirect.begin(), FDirect.end(), c), FDirect.end()); }

void TApplication::FreeDeviceContexts() {
  std::vector<TControlCanvas*> list;
  // Swapping first leaves FDirect free to take canvases registered during the release, without
  // disturbing this walk.
  list.swap(FDirect);
  for (TControlCanvas* c : list) c->ReleaseDirect();
}

void TApplication::PaintTop(TWinControl* w) {
  TTopWindow* t = w->TopWindow();
  if (!t || !t->shown || !t->buffer) return;
  TRect r = t->dirty.Intersect(TRect(0, 0, t->buffer->width, t->buffer->height));
  // Cleared before painting, so that areas invalidated while painting stay marked for the next
  // pass.
  t->dirty = TRect();
  if (!r.IsEmpty()) {
    PaintWindowTree(w, t->buffer, r);
    t->present = t->present.Union(r);
  }
  Present(w);
}

void TApplication::Present(TWinControl* w) {
  TTopWindow* t = w->TopWindow();
  if (!t || t->present.IsEmpty()) return;
  if (FBackend && t->native) FBackend->Present(t->native, t->buffer.get(), t->present);
  // Cleared even without a native window, so headless windows do not pile up areas to present.
  t->present = TRect();
}

void TApplication::PaintAll() {
  for (TWinControl* w : std::vector<TWinControl*>(FTopWindows)) PaintTop(w);
}

std::shared_ptr<TSurface> TApplication::WindowPixels(TWinControl* top) {
  if (!top || !top->TopWindow()) return nullptr;
  PaintTop(top);
  top->TopWindow()->buffer->Flush();
  return top->TopWindow()->buffer;
}

void TApplication::ReleaseForms() {
  std::vector<TCustomForm*> list;
  list.swap(FReleased);
  for (TCustomForm* f : list) delete f;
}

// Returns true when it took something from a queue. Posted messages go before input, so input
// waits until the posts are used up.
bool TApplication::ProcessOne() {
  MSG m;
  if (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      Terminate();
      return true;
    }
    if (RunCrossSend(m)) return true;
    m.pt = {FCursorPos.X, FCursorPos.Y};
    if (!RunHooks(m)) DispatchMsg(m);
    return true;
  }
  if (!FInput.empty()) {
    TInputEvent e = FInput.front();
    // Removed before delivery: a handler that runs a nested loop would otherwise receive the same
    // event again.
    FInput.pop_front();
    DeliverInput(e);
    return true;
  }
  return false;
}

// Timers and hints may change what is on screen, so they come before painting. An exception skips
// the remaining steps of this pass.
void TApplication::AfterMessages() {
  RunTimers();
  UpdateHint();
  FreeDeviceContexts();
  PaintAll();
  ReleaseForms();
}

bool TApplication::ProcessOneGuarded() {
  try {
    return ProcessOne();
  } catch (...) {
    HandleException(this);
    // The failing message is already off its queue, so this counts as progress and draining
    // continues.
    return true;
  }
}

void TApplication::AfterMessagesGuarded() {
  try {
    AfterMessages();
  } catch (...) {
    HandleException(this);
  }
}

void TApplication::ProcessMessages() {
  if (FBackend) FBackend->PumpEvents(0);
  // The bound lets timers and painting have their turn even when handlers keep posting new
  // messages.
  for (int guard = 0; guard < 100000 && ProcessOneGuarded(); ++guard) {
  }
  AfterMessagesGuarded();
}

void TApplication::HandleMessage() {
  // One message at a time, so that a loop waiting for a result sees it at once.
  if (FBackend) FBackend->PumpEvents(0);
  if (ProcessOneGuarded()) {
    FreeDeviceContexts();
    MSG peek;
    // Timers and painting wait for the last queued item, so a burst of messages is painted once.
    if (!PeekMessageA(&peek, 0, 0, 0, PM_NOREMOVE) && FInput.empty()) AfterMessagesGuarded();
    return;
  }
  AfterMessagesGuarded();
  if (FTerminated) return;
  MSG peek;
  // Timer handlers may have posted work, which must run before the program counts as idle.
  if (PeekMessageA(&peek, 0, 0, 0, PM_NOREMOVE) || !FInput.empty()) return;
  try {
    if (TNotifyEvent idle = OnIdle) idle(this);
    for (TApplicationEvents* ev : std::vector<TApplicationEvents*>(FEvents))
      if (TNotifyEvent idle = ev->OnIdle) idle(ev);
  } catch (...) {
    HandleException(this);
  }
  uint64_t next = UINT64_MAX;
  for (TTimer* t : FTimers)
    if (t->Enabled() && t->Interval() > 0 && t->OnTimer) next = std::min(next, t->Due);
  if (FHintControl && !FHintShown) next = std::min(next, FHintDue);
  if (FHintShown) next = std::min(next, FHintHide);
  uint64_t now = Now();
  if (FVirtual) {
    // Nothing to do: the virtual clock jumps to the next timer; with none, wait for a post.
    if (next != UINT64_MAX) {
      FVirtualNow = std::max(now, next);
      return;
    }
    if (FBackend) FBackend->PumpEvents(50);
    return;
  }
  // Waits until the next due time but at most 100 ms: due in 30 gives 30, due in 400 gives 100,
  // overdue gives 0.
  int wait = next == UINT64_MAX ? 100 : int(std::min<uint64_t>(100, next > now ? next - now : 0));
  if (FBackend) FBackend->PumpEvents(wait);
}

// Nested modal loops are counted, so the hooks hear only the outermost begin and end.
void TApplication::ModalStarted() {
  if (++FModalStarted == 1 && OnModalBegin) OnModalBegin(this);
}

void TApplication::ModalFinished() {
  if (FModalStarted > 0 && --FModalStarted == 0 && OnModalEnd) OnModalEnd(this);
}

void TApplication::ModalLoop(TCustomForm* f) {
  while (!FTerminated) {
    if (f->FModalResult != mrNone) {
      // A result ends the loop unless the form's close query says no.
      bool can = false;
      TCloseAction action = caHide;
      try {
        can = f->CloseQuery();
        if (can && f->OnClose) f->OnClose(f, action);
      } catch (...) {
        can = false;  // the dialog stays; what failed is told
        HandleException(f);
      }
      if (can && action != caNone) break;
      // Refused by the close query, by caNone or by an exception: the result is reset so the
      // dialog runs on and can be answered again.
      f->FModalResult = mrNone;
    }
    if (!f->Visible()) {
      // A form hidden without a result counts as cancelled, so the caller never gets mrNone from
      // it.
      if (f->FModalResult == mrNone) f->FModalResult = mrCancel;
      break;
    }
    HandleMessage();
  }
  // The program's end cancels what the dialog asked, so that no caller takes it as an answer.
  if (FTerminated && f->FModalResult == mrNone) f->FModalResult = mrCancel;
}

void TApplication::Run() {
  if (FMainForm && !FMainForm->Visible()) FMainForm->Show();
  while (!FTerminated) HandleMessage();
}
