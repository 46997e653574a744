// The window calls of the Windows API over the controls: messages across threads, capture,
// cursor, coordinates, device contexts, visibility, activation and focus.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "Backend.h"
#include "ControlsPrivate.h"
#include "Forms.h"

using vcl::VisibleRectOf;

namespace {

// Another program's window: its window system id under a bit no window of the program has.
constexpr HWND kOtherWindow = HWND(1) << 62;

// The map is created on first use and never freed, so a window given back while static objects are
// being destroyed still finds it. AllocateHWnd adds entries and DeallocateHWnd removes them.
std::unordered_map<HWND, std::function<void(TMessage&)>>& MessageProcs() {
  static auto* m = new std::unordered_map<HWND, std::function<void(TMessage&)>>;
  return *m;
}

// Empty until SetBeepHook fills it; while set, it replaces the backend's beep.
std::function<void(uint32_t)> g_beep;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Window calls

namespace vcl {
// The first call fixes the id, whichever thread makes it. That call must come from the
// user-interface thread before another thread uses SendMessage, or the roles of the threads would
// be swapped.
std::thread::id UiThread() {
  static const std::thread::id id = std::this_thread::get_id();  // the thread that set up the layer
  return id;
}
}  // namespace vcl

namespace {
// One request from SendMessage, kept on the waiting sender's stack and passed by address in
// lParam. It stays valid because the sender does not return until done is set; lock guards done
// and result.
struct CrossSend {
  HWND hwnd;
  uint32_t msg;
  WPARAM w;
  LPARAM l;
  LRESULT result = 0;
  bool done = false;
  std::mutex lock;
  std::condition_variable cv;
};
}  // namespace

// A message sent from the user-interface thread's queue on behalf of another thread.
bool RunCrossSend(const MSG& m) {
  // False tells the caller that the message is not a cross-thread request and still needs its
  // normal handling.
  if (m.message != vcl::kCrossSendMessage) return false;
  auto* req = reinterpret_cast<CrossSend*>(m.lParam);
  // Runs before the lock is taken, so a long handler does not hold it. On the user-interface
  // thread this inner call takes the direct path and queues nothing.
  LRESULT r = SendMessage(req->hwnd, req->msg, req->w, req->l);
  // Notified under the lock: the sender's record goes away as soon as it sees done.
  std::lock_guard<std::mutex> g(req->lock);
  req->result = r;
  req->done = true;
  req->cv.notify_all();
  return true;
}

namespace {
// Requests go to a window of their own, which is never destroyed: a request queued for a
// window that goes away before the loop runs it would otherwise be dropped with the
// window's messages, and its sender would wait for ever.
HWND CrossSendWindow() {
  static const HWND h = CreateMessageWindow();
  return h;
}
}  // namespace

// On the user-interface thread the handler runs inside the call. Any other thread blocks until the
// queue reaches its request, so it must not hold a lock that the user-interface thread needs to
// get there. A window with neither a control nor a message procedure answers 0.
LRESULT SendMessage(HWND h, uint32_t msg, WPARAM w, LPARAM l) {
  if (std::this_thread::get_id() != vcl::UiThread()) {
    // Another thread: the user-interface thread runs it, and this one waits for the answer.
    if (!IsWindow(h)) return 0;
    CrossSend req;
    req.hwnd = h;
    req.msg = msg;
    req.w = w;
    req.l = l;
    // If posting fails, nobody will ever set done, so the wait below must not be entered.
    if (!PostMessageA(CrossSendWindow(), vcl::kCrossSendMessage, 0, reinterpret_cast<LPARAM>(&req))) return 0;
    std::unique_lock<std::mutex> g(req.lock);
    // The condition is tested before sleeping and after each wake-up, which covers an answer that
    // arrives before the wait starts as well as spurious wake-ups.
    req.cv.wait(g, [&] { return req.done; });
    return req.result;
  }
  if (TWinControl* c = FindControl(h)) return c->Perform(msg, w, l);
  auto it = MessageProcs().find(h);
  if (it != MessageProcs().end()) {
    TMessage m;
    m.Msg = msg;
    m.WParam = w;
    m.LParam = l;
    // A copy, because the handler may call DeallocateHWnd on its own window; that erases the map
    // entry and would destroy the function while it runs.
    auto proc = it->second;
    proc(m);
    return m.Result;
  }
  return 0;
}

// Counterpart of SendMessage for messages taken from the queue. True means that the window has a
// procedure, not that the message was acted on; the result is dropped, as a posted message has no
// one waiting for it.
bool DispatchToMessageProc(MSG& msg) {
  auto it = MessageProcs().find(msg.hwnd);
  if (it == MessageProcs().end()) return false;
  TMessage m;
  m.Msg = msg.message;
  m.WParam = msg.wParam;
  m.LParam = msg.lParam;
  auto proc = it->second;
  proc(m);
  return true;
}

HWND AllocateHWnd(std::function<void(TMessage&)> proc) {
  HWND h = CreateMessageWindow();
  MessageProcs()[h] = std::move(proc);
  return h;
}

void DeallocateHWnd(HWND h) {
  // The entry goes first, so no message can reach the procedure once the window is being
  // destroyed.
  MessageProcs().erase(h);
  DestroyMessageWindow(h);
}

// A control without a window of its own is reported by its parent's handle, or 0 if it has no
// parent.
static HWND HandleOfCapture(TControl* c) {
  if (!c) return 0;
  if (c->IsWinControl()) return static_cast<TWinControl*>(c)->Handle();
  return c->Parent() ? c->Parent()->Handle() : 0;
}

HWND SetCapture(HWND h) {
  HWND old = GetCapture();
  if (Application) Application->SetCaptureControl(FindControl(h));
  return old;
}

BOOL ReleaseCapture() {
  if (Application) Application->SetCaptureControl(nullptr);
  return 1;
}

HWND GetCapture() { return Application ? HandleOfCapture(Application->CaptureControl()) : 0; }

BOOL GetCursorPos(POINT* p) {
  if (!p || !Application) return 0;
  TPoint c = Application->CursorPos();
  p->x = c.X;
  p->y = c.Y;
  return 1;
}

BOOL SetCursorPos(int x, int y) {
  if (!Application) return 0;
  Application->SetCursorPos(TPoint(x, y));
  return 1;
}

BOOL ClientToScreen(HWND h, POINT* p) {
  TWinControl* c = FindControl(h);
  if (!c || !p) return 0;
  TPoint q = c->ClientToScreen(TPoint(p->x, p->y));
  p->x = q.X;
  p->y = q.Y;
  return 1;
}

BOOL ScreenToClient(HWND h, POINT* p) {
  TWinControl* c = FindControl(h);
  if (!c || !p) return 0;
  TPoint q = c->ScreenToClient(TPoint(p->x, p->y));
  p->x = q.X;
  p->y = q.Y;
  return 1;
}

// Shifts the points by the distance between the two client origins; a handle without a control
// counts as the screen, with origin 0,0. From origin 100,50 to origin 30,20 the shift is 70,30, so
// point 5,5 becomes 75,35.
int MapWindowPoints(HWND from, HWND to, POINT* pts, unsigned count) {
  TWinControl* a = FindControl(from);
  TWinControl* b = FindControl(to);
  TPoint oa = a ? a->ClientToScreen(TPoint()) : TPoint();
  TPoint ob = b ? b->ClientToScreen(TPoint()) : TPoint();
  for (unsigned i = 0; i < count; ++i) {
    pts[i].x += oa.X - ob.X;
    pts[i].y += oa.Y - ob.Y;
  }
  // The horizontal shift is in the low word and the vertical one in the high word, each cut to 16
  // bits.
  return MAKELONG(oa.X - ob.X, oa.Y - ob.Y);
}

int GetSystemMetrics(int index) {
  TRect d = Screen ? Screen->DesktopRect() : TRect(0, 0, 1920, 1080);
  switch (index) {
    case SM_CXSCREEN: return d.Width();
    case SM_CYSCREEN: return d.Height();
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return 13;
    case SM_CXVSCROLL:
    case SM_CYVSCROLL: return 17;
    case SM_XVIRTUALSCREEN: return d.Left;
    case SM_YVIRTUALSCREEN: return d.Top;
    case SM_CXVIRTUALSCREEN: return d.Width();
    case SM_CYVIRTUALSCREEN: return d.Height();
    default: return 0;
  }
}

// Answers only the work area query; for other actions it returns 0 and leaves the output
// untouched.
BOOL SystemParametersInfo(uint32_t action, uint32_t, void* out, uint32_t) {
  if (action == SPI_GETWORKAREA && out && Screen) {
    *static_cast<TRect*>(out) = Screen->WorkAreaRect();
    return 1;
  }
  return 0;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT*) { return 1; }

BOOL InvalidateRect(HWND h, const TRect* r, BOOL) {
  TWinControl* c = FindControl(h);
  if (!c) return 0;
  if (r) c->InvalidateRect(*r);
  else c->Invalidate();
  return 1;
}

BOOL UpdateWindow(HWND h) {
  TWinControl* c = FindControl(h);
  if (!c) return 0;
  c->Update();
  return 1;
}

// For a control on screen, the context draws straight into the top-level window's buffer, limited
// to the control's visible part. Contexts are allocated here and must be handed back through
// ReleaseDC.
HDC GetDC(HWND h) {
  TWinControl* c = FindControl(h);
  if (!c && h == 0) {  // the screen: good for measuring
    HDC dc = new TDC;
    dc->Bind(std::make_shared<TSurface>(1, 1, false), 0, 0, TRect(0, 0, 1, 1));
    return dc;
  }
  if (!c) return nullptr;
  TWinControl* top = c->TopLevel();
  HDC dc = new TDC;
  TTopWindow* tw = top ? top->TopWindow() : nullptr;
  // The surface is at least 1 by 1 even for an empty control, while the clip keeps the real size:
  // a control 0 wide gets a surface 1 wide and an empty clip.
  if (!tw || !tw->buffer) {
    // Not on screen: drawing goes to a scratch surface of the control's size.
    dc->Bind(std::make_shared<TSurface>(std::max(1, c->Width()), std::max(1, c->Height()), false), 0, 0,
             TRect(0, 0, c->Width(), c->Height()));
    return dc;
  }
  TPoint o = c->WindowOffset();
  TRect clip = VisibleRectOf(c);
  dc->Bind(tw->buffer, o.X, o.Y, clip);
  // Looked up again by handle: the window may be gone by the time the context is let go (a
  // form's owned controls are freed after the form's window part).
  dc->OnRelease = [th = top->Handle()](TDC* d) {
    TWinControl* w = FindControl(th);
    TTopWindow* t = w ? w->TopWindow() : nullptr;
    if (!t) return;
    // The whole base clip is marked for presenting, however little was drawn.
    t->present = t->present.Union(d->BaseClip);
    if (Application) Application->PaintAll();
  };
  return dc;
}

int ReleaseDC(HWND, HDC dc) {
  if (!dc) return 0;
  DeleteDC(dc);
  return 1;
}

int SetWindowRgn(HWND h, HRGN rgn, BOOL) {
  TWinControl* c = FindControl(h);
  // With no control to take the region, it is deleted here, so the caller must not delete it again
  // after a 0.
  if (!c) {
    DeleteObject(rgn);
    return 0;
  }
  c->SetWindowRegion(rgn);
  return 1;
}

BOOL SetWindowPos(HWND h, HWND after, int x, int y, int cx, int cy, uint32_t flags) {
  TWinControl* c = FindControl(h);
  if (!c) return 0;
  // The style bit is updated first because the top-level window's topmost flag is derived from it
  // below.
  if (after == HWND_TOPMOST) c->ExStyle |= WS_EX_TOPMOST;
  else if (after == HWND_NOTOPMOST) c->ExStyle &= ~WS_EX_TOPMOST;
  if (c->TopWindow()) {
    c->TopWindow()->topmost = (c->ExStyle & WS_EX_TOPMOST) != 0;
    if ((after == HWND_TOPMOST || after == HWND_NOTOPMOST) && c->TopWindow()->native && Application &&
        Application->Backend())
      Application->Backend()->SetAlwaysOnTop(c->TopWindow()->native, after == HWND_TOPMOST);
  }
  if (flags & SWP_NOACTIVATE) c->ExStyle |= WS_EX_NOACTIVATE;
  // Each flag keeps the current values and ignores the arguments. With SWP_NOSIZE, a 200 by 100
  // control moved to 10,20 gets bounds 10,20,200,100 whatever cx and cy are.
  int l = (flags & SWP_NOMOVE) ? c->Left() : x, t = (flags & SWP_NOMOVE) ? c->Top() : y;
  int w = (flags & SWP_NOSIZE) ? c->Width() : cx, hh = (flags & SWP_NOSIZE) ? c->Height() : cy;
  c->SetBounds(l, t, w, hh);
  if (flags & SWP_SHOWWINDOW) c->Show();
  if (flags & SWP_HIDEWINDOW) c->Hide();
  if (!(flags & SWP_NOZORDER) && (after == HWND_TOPMOST || after == HWND_TOP)) c->BringToFront();
  return 1;
}

BOOL ShowWindow(HWND h, int cmd) {
  // Another program's window can only be activated: the marker bit is removed to recover its id,
  // and hiding does nothing yet still returns 1.
  if ((h & kOtherWindow) && !FindControl(h)) {
    if (cmd != SW_HIDE && Application && Application->Backend())
      Application->Backend()->ActivateOtherWindow(uintptr_t(h & ~kOtherWindow));
    return 1;
  }
  TWinControl* c = FindControl(h);
  if (!c) return 0;
  // Read before any change, since the result is the earlier visibility, not success: showing a
  // hidden window returns 0.
  bool was = c->Visible();
  if (cmd == SW_HIDE) c->Hide();
  else {
    // Set before Show, so that the style is already in place when the window appears.
    if (cmd == SW_SHOWNA || cmd == SW_SHOWNOACTIVATE) c->ExStyle |= WS_EX_NOACTIVATE;
    c->Show();
    if (auto* f = dynamic_cast<TCustomForm*>(c)) {
      if (cmd == SW_MAXIMIZE) f->SetWindowState(wsMaximized);
      else if (cmd == SW_RESTORE) f->SetWindowState(wsNormal);
    }
    if (cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && Application && !c->Parent()) Application->SetActiveWindow(c);
  }
  return was ? 1 : 0;
}

BOOL IsWindowVisible(HWND h) {
  TWinControl* c = FindControl(h);
  return c && c->Showing() ? 1 : 0;
}

BOOL IsWindowEnabled(HWND h) {
  TWinControl* c = FindControl(h);
  return c && c->Enabled() ? 1 : 0;
}

BOOL EnableWindow(HWND h, BOOL enable) {
  TWinControl* c = FindControl(h);
  if (!c) return 0;
  // The result is whether the control was disabled before, so enabling an enabled control returns
  // 0.
  bool was = !c->Enabled();
  c->SetEnabled(enable != 0);
  return was ? 1 : 0;
}

HWND GetActiveWindow() {
  TWinControl* w = Application ? Application->ActiveWindow() : nullptr;
  return w ? w->Handle() : 0;
}

HWND SetActiveWindow(HWND h) {
  HWND old = GetActiveWindow();
  // A child's handle activates the top-level window that contains it.
  if (TWinControl* c = FindControl(h)) Application->SetActiveWindow(c->TopLevel());
  return old;
}

HWND GetFocus() {
  TWinControl* w = Application ? Application->FocusedControl() : nullptr;
  return w ? w->Handle() : 0;
}

HWND SetFocus(HWND h) {
  HWND old = GetFocus();
  TWinControl* c = FindControl(h);
  if (Application) Application->SetFocusedControl(c);
  return old;
}

HWND GetParent(HWND h) {
  TWinControl* c = FindControl(h);
  if (!c) return 0;
  if (c->Parent()) return c->Parent()->Handle();
  return c->OwnerWindow();
}

HWND GetWindow(HWND h, uint32_t kind) {
  TWinControl* c = FindControl(h);
  return c && kind == GW_OWNER && !c->Parent() ? c->OwnerWindow() : 0;
}

int32_t GetWindowLong(HWND h, int index) {
  TWinControl* c = FindControl(h);
  if (!c) return 0;
  if (index == GWL_STYLE) return int32_t(c->Style);
  if (index == GWL_EXSTYLE) return int32_t(c->ExStyle);
  return 0;
}

int32_t SetWindowLong(HWND h, int index, int32_t value) {
  TWinControl* c = FindControl(h);
  if (!c) return 0;
  // Read before the store; an index other than the two styles returns 0 and changes nothing.
  int32_t old = GetWindowLong(h, index);
  if (index == GWL_STYLE) c->Style = uint32_t(value);
  if (index == GWL_EXSTYLE) c->ExStyle = uint32_t(value);
  return old;
}

BOOL GetWindowRect(HWND h, TRect* r) {
  TWinControl* c = FindControl(h);
  if (!c || !r) return 0;
  TPoint p = c->ClientToScreen(TPoint());
  *r = TRect(p.X, p.Y, p.X + c->Width(), p.Y + c->Height());
  return 1;
}

BOOL GetClientRect(HWND h, TRect* r) {
  TWinControl* c = FindControl(h);
  if (!c || !r) return 0;
  *r = c->ClientRect();
  return 1;
}

namespace vcl {
void SetBeepHook(std::function<void(uint32_t)> hook) { g_beep = std::move(hook); }
}  // namespace vcl

BOOL MessageBeep(uint32_t type) {
  if (g_beep) g_beep(type);
  else if (Application && Application->Backend()) Application->Backend()->Beep();
  return 1;
}

uint32_t GetDoubleClickTime() { return Application ? Application->DoubleClickTime : 500; }

namespace {

// The first of the program's top-level windows, then of the other programs' (by title only:
// their class names are not the program's), whose title passes.
template <class Match>
HWND FindTopWindow(const UnicodeString* className, Match titleMatches) {
  if (!Application) return 0;
  for (TWinControl* w : Application->TopWindows()) {
    if (className && w->ClassName() != *className) continue;
    if (!titleMatches(w->Caption())) continue;
    return w->Handle();
  }
  // A search by class name ends with the program's own windows.
  if (className || !Application->Backend()) return 0;
  for (const auto& [id, title] : Application->Backend()->OtherTopWindows())
    if (id && titleMatches(vcl::FromUtf8(title))) return kOtherWindow | HWND(id);
  return 0;
}

}  // namespace

HWND FindWindow(const UnicodeString* className, const UnicodeString* title) {
  // A null title matches every window, so with both arguments null the program's first top-level
  // window is returned.
  return FindTopWindow(className, [title](const UnicodeString& t) { return !title || t == *title; });
}

HWND FindWindowByTitlePart(const UnicodeString& part) {
  return FindTopWindow(nullptr, [&part](const UnicodeString& t) { return t.find(part) != UnicodeString::npos; });
}

BOOL DestroyWindow(HWND h) {
  TWinControl* c = FindControl(h);
  if (!c) return 0;
  // The control is only hidden here; its object is not freed.
  c->Hide();
  return 1;
}

void DragAcceptFiles(HWND, BOOL) {}

// Index 0xFFFFFFFF asks for the number of files. Otherwise the result is the name's length,
// without a terminator, and a null out asks for the length alone. An index past the end returns 0
// and leaves out unchanged.
unsigned DragQueryFile(HDROP d, unsigned index, UnicodeString* out) {
  if (!d) return 0;
  if (index == 0xFFFFFFFFu) return unsigned(d->files.size());
  if (index >= d->files.size()) return 0;
  if (out) *out = d->files[index];
  return unsigned(d->files[index].size());
}

// Frees the record, so DragQueryFile must not be called with it afterwards.
void DragFinish(HDROP d) { delete d; }
