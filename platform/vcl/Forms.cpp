#include "Forms.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "Backend.h"

TApplication* Application = nullptr;
TScreen* Screen = nullptr;

bool DispatchToMessageProc(MSG& msg);                                               // Controls.cpp
bool RunCrossSend(const MSG& m);                                                    // Controls.cpp
namespace vcl {
std::thread::id UiThread();
}
void PaintWindowTree(TWinControl* top, std::shared_ptr<TSurface> buffer, const TRect& r);  // Controls.cpp

namespace {
struct Globals {
  Globals() {
    (void)vcl::UiThread();
    Application = new TApplication(nullptr);
    Screen = new TScreen(nullptr);
  }
};
Globals g_globals;

std::set<int> g_keysDown;
uint32_t g_buttons = 0;  // MK_ flags of the buttons held
}  // namespace

namespace vcl {
TShiftState KeyShift() {
  TShiftState s;
  if (g_keysDown.count(VK_SHIFT)) s << ssShift;
  if (g_keysDown.count(VK_CONTROL)) s << ssCtrl;
  if (g_keysDown.count(VK_MENU)) s << ssAlt;
  if (g_buttons & MK_LBUTTON) s << ssLeft;
  if (g_buttons & MK_RBUTTON) s << ssRight;
  if (g_buttons & MK_MBUTTON) s << ssMiddle;
  return s;
}
}  // namespace vcl

int16_t GetKeyState(int vk) {
  bool down = g_keysDown.count(vk) > 0;
  if (vk == VK_LBUTTON) down = g_buttons & MK_LBUTTON;
  if (vk == VK_RBUTTON) down = g_buttons & MK_RBUTTON;
  if (vk == VK_MBUTTON) down = g_buttons & MK_MBUTTON;
  return down ? int16_t(0x8000) : 0;
}

// ---------------------------------------------------------------------------------------------
// Forms

TCustomForm::TCustomForm(TComponent* AOwner) : TCustomControl(AOwner) {
  FVisible = false;
  FShowHint = false;
  FParentShowHint = false;
  ControlStyle << csAcceptsControls;
  SetBounds(0, 0, 320, 240);
}

TCustomForm::~TCustomForm() {
  ComponentState.bits |= csDestroying;
  if (OnDestroy) OnDestroy(this);
  if (Application && Application->MainForm() == this) Application->SetMainForm(nullptr);
}

void TCustomForm::AfterConstruction() {
  if (FCreated) return;
  FCreated = true;
  if (OnCreate) OnCreate(this);
}

void TCustomForm::PlaceForShow() {
  if (!Screen) return;
  TRect area = Screen->WorkAreaRect();
  TCustomForm* mainForm = Application ? Application->MainForm() : nullptr;
  switch (Position) {
    case poScreenCenter:
    case poDesktopCenter:
      SetBounds(area.Left + (area.Width() - Width()) / 2, area.Top + (area.Height() - Height()) / 2, Width(), Height());
      break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
      TCustomForm* o = Position == poOwnerFormCenter ? dynamic_cast<TCustomForm*>(Owner()) : mainForm;
      if (!o || o == this || !o->Visible()) o = nullptr;
      TRect r = o ? o->BoundsRect() : area;
      SetBounds(r.Left + (r.Width() - Width()) / 2, r.Top + (r.Height() - Height()) / 2, Width(), Height());
      break;
    }
    default: break;
  }
}

void TCustomForm::SetVisible(bool v) {
  if (v == FVisible) return;
  if (v) PlaceForShow();
  TWinControl::SetVisible(v);
  if (v) {
    if (OnShow) OnShow(this);
    if (Application && !(ExStyle & WS_EX_NOACTIVATE)) Application->SetActiveWindow(this);
  } else {
    if (OnHide) OnHide(this);
  }
}

void TCustomForm::SetWindowState(TWindowState s) {
  if (s == WindowState) return;
  static std::map<const TCustomForm*, TRect> normal;
  if (s == wsMaximized) {
    normal[this] = BoundsRect();
    if (Screen) SetBoundsRect(Screen->WorkAreaRect());
  } else if (s == wsNormal && WindowState == wsMaximized) {
    auto it = normal.find(this);
    if (it != normal.end()) SetBoundsRect(it->second);
  }
  IBackend* b = Application ? Application->Backend() : nullptr;
  if (b && FTopWin && FTopWin->native) b->Minimize(FTopWin->native, s == wsMinimized);
  WindowState = s;
}

bool TCustomForm::CloseQuery() {
  bool can = true;
  if (OnCloseQuery) OnCloseQuery(this, can);
  return can;
}

void TCustomForm::Close() {
  if (FModal) {
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = (Application && Application->MainForm() == this) ? caFree : caHide;
  if (OnClose) OnClose(this, action);
  if (action == caNone) return;
  if (Application && Application->MainForm() == this) {
    Hide();
    Application->Terminate();
    return;
  }
  if (action == caHide || action == caMinimize) Hide();
  else if (action == caFree) Release();
}

void TCustomForm::Release() {
  Hide();
  if (Application) Application->FReleased.push_back(this);
}

int TCustomForm::ShowModal() {
  if (FModal || !Application) return mrNone;
  FModal = true;
  FModalResult = mrNone;
  TWinControl* prevActive = Application->ActiveWindow();
  TWinControl* prevFocus = Application->FocusedControl();
  Application->CancelHint();
  Application->SetCaptureControl(nullptr);
  Application->FModalStack.push_back(this);
  if (!Visible()) Show();
  else if (FTopWin) FTopWin->modalLevel = Application->ModalLevel();
  Application->SetActiveWindow(this);
  if (ActiveControl && ActiveControl->CanFocus()) ActiveControl->SetFocus();
  else Application->SetFocusedControl(this);
  Application->ModalLoop(this);
  TModalResult r = FModalResult;
  Hide();
  Application->FModalStack.pop_back();
  FModal = false;
  if (prevActive && std::find(Application->FTopWindows.begin(), Application->FTopWindows.end(), prevActive) !=
                        Application->FTopWindows.end()) {
    Application->SetActiveWindow(prevActive);
    if (prevFocus && prevFocus->CanFocus()) Application->SetFocusedControl(prevFocus);
    else Application->SetFocusedControl(prevActive);
  }
  return r;
}

void TCustomForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_CLOSE: Close(); return;
    case WM_DROPFILES: {
      HDROP d = reinterpret_cast<HDROP>(m.WParam);
      if (OnDropFiles && d) OnDropFiles(this, d->files.data(), int(d->files.size()));
      return;
    }
    default: TCustomControl::Dispatch(m);
  }
}

void TCustomForm::Paint() {
  if (OnPaint) OnPaint(this);
}

// ---------------------------------------------------------------------------------------------
// Hints

THintWindow::THintWindow(TComponent* AOwner) : TCustomControl(AOwner) {
  FVisible = false;
  FColor = clInfoBk;
  Font()->SetColor(clInfoText);
  if (Screen) Font()->Assign(*Screen->HintFont());
}

void THintWindow::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  p.Style = WS_POPUP | WS_BORDER;
  p.ExStyle |= WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW;
}

TRect THintWindow::CalcHintRect(int maxWidth, const UnicodeString& hint) {
  TRect r(0, 0, maxWidth, 0);
  FCanvas.Font()->Assign(*Font());
  FCanvas.DrawText(hint, r, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  r.Right += 6;
  r.Bottom += 2;
  return r;
}

void THintWindow::ActivateHint(TRect r, const UnicodeString& hint) {
  SetCaption(hint);
  HandleNeeded();
  ExStyle |= WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW;
  SetBounds(r.Left, r.Top, r.Width(), r.Height());
  Show();
  BringToFront();
  Invalidate();
}

void THintWindow::Paint() {
  TRect r = ClientRect();
  FCanvas.Brush()->Color = FColor;
  FCanvas.FillRect(r);
  FCanvas.Font()->Assign(*Font());
  FCanvas.Brush()->Style = bsClear;
  r.Left += 2;
  r.Top += 1;
  FCanvas.DrawText(Caption(), r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  FCanvas.Brush()->Style = bsSolid;
}

void THintWindow::Dispatch(TMessage& m) {
  if (m.Msg == WM_NCPAINT) {
    NCPaint(reinterpret_cast<HDC>(m.WParam));
    return;
  }
  if (m.Msg == WM_NCHITTEST) {
    m.Result = HTTRANSPARENT;
    return;
  }
  TCustomControl::Dispatch(m);
}

// ---------------------------------------------------------------------------------------------
// Timers and hooks

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  if (Application) Application->FTimers.push_back(this);
  Restart();
}

TTimer::~TTimer() {
  if (!Application) return;
  auto& v = Application->FTimers;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void TTimer::Restart() { Due = (Application ? Application->Now() : 0) + FInterval; }

void TTimer::SetInterval(unsigned ms) {
  if (ms == FInterval) return;
  FInterval = ms;
  Restart();
}

void TTimer::SetEnabled(bool e) {
  if (e == FEnabled) return;
  FEnabled = e;
  Restart();
}

void TTimer::SetOnTimer(TNotifyEvent e) {
  OnTimer = std::move(e);
  Restart();
}

void TTimer::Fire() {
  Restart();
  // Run from a copy: a handler may free its timer, and with it the stored handler.
  TNotifyEvent handler = OnTimer;
  if (handler) handler(this);
}

TApplicationEvents::TApplicationEvents(TComponent* AOwner) : TComponent(AOwner) {
  if (Application) Application->FEvents.push_back(this);
}

TApplicationEvents::~TApplicationEvents() {
  if (!Application) return;
  auto& v = Application->FEvents;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void TApplicationEvents::CancelDispatch() {
  if (Application) Application->FCancelRequested = true;
}

// ---------------------------------------------------------------------------------------------
// Screen

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {
  FHintFont.SetName(u"Tahoma");
  FHintFont.SetHeight(-11);
  FHintFont.SetColor(clInfoText);
}

void TScreen::SetCursor(TCursor c) {
  FCursor = c;
  if (Application && Application->Backend()) {
    TCursor shown = c;
    if (shown == crDefault && Application->MouseControl()) {
      for (TControl* p = Application->MouseControl(); p; p = p->Parent())
        if (p->Cursor() != crDefault) {
          shown = p->Cursor();
          break;
        }
    }
    auto it = Cursors.find(shown);
    Application->Backend()->SetCursor(shown, it == Cursors.end() ? nullptr : it->second);
  }
}

TRect TScreen::WorkAreaRect() const {
  IBackend* b = Application ? Application->Backend() : nullptr;
  return b ? b->WorkArea(Application->CursorPos()) : TRect(0, 0, 1920, 1040);
}

TRect TScreen::DesktopRect() const {
  IBackend* b = Application ? Application->Backend() : nullptr;
  return b ? b->DesktopRect() : TRect(0, 0, 1920, 1080);
}

int TScreen::PixelsPerInch() const {
  IBackend* b = Application ? Application->Backend() : nullptr;
  int d = b ? b->Dpi() : 96;
  return d > 0 ? d : 96;
}

namespace vcl {
int ScreenPixelsPerInch() { return Screen ? Screen->PixelsPerInch() : 96; }
}  // namespace vcl

std::vector<UnicodeString> TScreen::Fonts() const {
  std::set<std::string> names;
  FcPattern* pat = FcPatternCreate();
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fs = FcFontList(nullptr, pat, os);
  if (fs) {
    for (int i = 0; i < fs->nfont; ++i) {
      FcChar8* fam = nullptr;
      if (FcPatternGetString(fs->fonts[i], FC_FAMILY, 0, &fam) == FcResultMatch && fam)
        names.insert(reinterpret_cast<const char*>(fam));
    }
    FcFontSetDestroy(fs);
  }
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  std::vector<UnicodeString> out;
  for (const std::string& n : names) out.push_back(vcl::FromUtf8(n));
  return out;
}

TCustomForm* TScreen::ActiveForm() const {
  return Application ? dynamic_cast<TCustomForm*>(Application->ActiveWindow()) : nullptr;
}

TWinControl* TScreen::ActiveControl() const { return Application ? Application->FocusedControl() : nullptr; }

HCURSOR LoadCursorFromPngResource(const char* name, int hotX, int hotY) {
  TPngImage png;
  try {
    png.LoadFromResourceName(HInstance, vcl::FromUtf8(name));
  } catch (...) {
    return nullptr;
  }
  auto* c = new TCursorImage;
  c->image = png.Surface();
  c->hotspot = TPoint(hotX, hotY);
  return c;
}

// ---------------------------------------------------------------------------------------------
// The application

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
  FBackend = vcl::CreateHeadlessBackend();
  HintWindowClass = [](TComponent* owner) { return new THintWindow(owner); };
}

TApplication::~TApplication() {}

void TApplication::SetBackend(std::unique_ptr<IBackend> b) {
  FBackend = std::move(b);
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
  for (TTimer* t : FTimers) t->Due = Now() + t->Interval();
}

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
    FVirtualNow = std::max(FVirtualNow, next);
    ProcessMessages();
  }
  FVirtualNow = target;
  ProcessMessages();
}

void TApplication::Terminate() { FTerminated = true; }

void TApplication::ForgetControl(TControl* c) {
  if (FCapture && (FCapture == c || (c->IsWinControl() && static_cast<TWinControl*>(c)->ContainsControl(FCapture))))
    FCapture = nullptr;
  if (FFocus && (FFocus == c || (c->IsWinControl() && static_cast<TWinControl*>(c)->ContainsControl(FFocus))))
    FFocus = nullptr;
  if (FMouse && (FMouse == c || (c->IsWinControl() && static_cast<TWinControl*>(c)->ContainsControl(FMouse))))
    FMouse = nullptr;
  if (FHintControl && (FHintControl == c || (c->IsWinControl() && static_cast<TWinControl*>(c)->ContainsControl(FHintControl)))) {
    FHintControl = nullptr;
  }
  if (FActive == c) FActive = nullptr;
  if (FMoving == c) FMoving = nullptr;
  if (c == FHint) {
    FHint = nullptr;
    FHintShown = false;
  }
  for (auto*& f : FModalStack)
    if (f == c) f = nullptr;
  FReleased.erase(std::remove(FReleased.begin(), FReleased.end(), c), FReleased.end());
}

void TApplication::SetCaptureControl(TControl* c) {
  if (c == FCapture) return;
  TControl* old = FCapture;
  FCapture = c;
  if (old) old->Perform(WM_CAPTURECHANGED, 0, 0);
}

void TApplication::SetFocusedControl(TWinControl* c) {
  if (c == FFocus) return;
  TWinControl* old = FFocus;
  FFocus = c;
  if (old) old->Perform(WM_KILLFOCUS, c ? c->Handle() : 0);
  if (FFocus != c) return;  // the old owner moved the focus on
  if (c) {
    if (auto* f = GetParentForm(c)) {
      if (f != c) f->ActiveControl = c;
    }
    TWinControl* top = c->TopLevel();
    if (top && FActive != top && !(top->ExStyle & WS_EX_NOACTIVATE)) FActive = top;
    c->Perform(WM_SETFOCUS, old ? old->Handle() : 0);
  }
}

void TApplication::SetActiveWindow(TWinControl* w) {
  if (w == FActive) return;
  TWinControl* old = FActive;
  FActive = w;
  if (old) {
    old->Perform(CM_DEACTIVATE);
    if (auto* f = dynamic_cast<TCustomForm*>(old))
      if (f->OnDeactivate) f->OnDeactivate(f);
  }
  if (w) {
    RaiseTopWindow(w);
    w->Perform(CM_ACTIVATE);
    if (auto* f = dynamic_cast<TCustomForm*>(w))
      if (f->OnActivate) f->OnActivate(f);
    if (!FFocus || FFocus->TopLevel() != w) {
      auto* f = dynamic_cast<TCustomForm*>(w);
      if (f && f->ActiveControl && f->ActiveControl->CanFocus()) SetFocusedControl(f->ActiveControl);
      else if (f) SetFocusedControl(f);
    }
  }
}

void TApplication::SetCursorPos(TPoint p) {
  FCursorPos = p;
  if (FBackend) FBackend->WarpPointer(p);
}

void TApplication::AddTopWindow(TWinControl* w) {
  RemoveTopWindow(w);
  FTopWindows.insert(FTopWindows.begin(), w);
  RaiseTopWindow(w);
}

void TApplication::RemoveTopWindow(TWinControl* w) {
  FTopWindows.erase(std::remove(FTopWindows.begin(), FTopWindows.end(), w), FTopWindows.end());
  if (FActive == w) FActive = nullptr;
}

// Front first; top-most windows stay in front of the others.
void TApplication::RaiseTopWindow(TWinControl* w) {
  auto it = std::find(FTopWindows.begin(), FTopWindows.end(), w);
  if (it == FTopWindows.end()) return;
  FTopWindows.erase(it);
  FTopWindows.insert(FTopWindows.begin(), w);
  std::stable_partition(FTopWindows.begin(), FTopWindows.end(),
                        [](TWinControl* x) { return x->TopWindow() && x->TopWindow()->topmost; });
}

TWinControl* TApplication::TopWindowAt(TPoint p) const {
  for (TWinControl* w : FTopWindows) {
    if (!w->TopWindow() || !w->TopWindow()->shown) continue;
    if (w->TopWindow()->tooltip) continue;  // hints let the pointer through
    if (w->BoundsRect().Contains(p)) return w;
  }
  return nullptr;
}

TWinControl* TApplication::WindowAt(TWinControl* top, TPoint p, bool allowDisabled) const {
  TWinControl* w = top;
  for (bool descended = true; descended;) {
    descended = false;
    TPoint q = w->ScreenToClient(p);
    for (int i = w->WinControlCount() - 1; i >= 0; --i) {
      TWinControl* c = w->WinControls(i);
      if (c->Visible() && (allowDisabled || c->Enabled()) && c->BoundsRect().Contains(q)) {
        w = c;
        descended = true;
        break;
      }
    }
  }
  return w;
}

bool TApplication::AcceptsInput(TWinControl* top) const {
  if (!top || !top->TopWindow() || !top->TopWindow()->shown || !top->Enabled()) return false;
  return top->TopWindow()->modalLevel >= ModalLevel();
}

void TApplication::Input(const TInputEvent& e) { FInput.push_back(e); }

void TApplication::InjectMouseMove(int x, int y) {
  TInputEvent e;
  e.kind = TInputEvent::MouseMove;
  e.screen = TPoint(x, y);
  FInput.push_back(e);
}

void TApplication::InjectMouseDown(TMouseButton b, int x, int y) {
  TInputEvent e;
  e.kind = TInputEvent::MouseDown;
  e.screen = TPoint(x, y);
  e.button = b;
  FInput.push_back(e);
}

void TApplication::InjectMouseUp(TMouseButton b, int x, int y) {
  TInputEvent e;
  e.kind = TInputEvent::MouseUp;
  e.screen = TPoint(x, y);
  e.button = b;
  FInput.push_back(e);
}

void TApplication::InjectClick(int x, int y) {
  InjectMouseMove(x, y);
  InjectMouseDown(mbLeft, x, y);
  InjectMouseUp(mbLeft, x, y);
}

void TApplication::InjectWheel(int delta) {
  TInputEvent e;
  e.kind = TInputEvent::Wheel;
  e.screen = FCursorPos;
  e.wheel = delta;
  FInput.push_back(e);
}

void TApplication::InjectKeyDown(WORD key, TShiftState s) {
  TInputEvent e;
  e.kind = TInputEvent::KeyDown;
  e.key = key;
  e.shift = s;
  FInput.push_back(e);
}

void TApplication::InjectKeyUp(WORD key, TShiftState s) {
  TInputEvent e;
  e.kind = TInputEvent::KeyUp;
  e.key = key;
  e.shift = s;
  FInput.push_back(e);
}

void TApplication::InjectText(const std::string& utf8) {
  TInputEvent e;
  e.kind = TInputEvent::Text;
  e.text = utf8;
  FInput.push_back(e);
}

bool TApplication::RunHooks(MSG& m) {
  bool handled = false;
  // Handlers run from copies: one may re-point or free the hook that holds it.
  if (TMessageEvent own = OnMessage) own(m, handled);
  FCancelRequested = false;
  // The most recently created instance sees the message first.
  std::vector<TApplicationEvents*> list(FEvents.rbegin(), FEvents.rend());
  for (TApplicationEvents* ev : list) {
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

// The pointer's control counts disabled ones too, as the system's hover does: they get their
// enter, leave and hint, while presses and moves pass through them to the parent.
void TApplication::UpdateHover(TPoint p, TWinControl*) {
  TWinControl* top = TopWindowAt(p);
  TControl* c = nullptr;
  if (top && AcceptsInput(top)) {
    TWinControl* w = WindowAt(top, p, true);
    c = w->ControlAtPos(w->ScreenToClient(p), true, false);
    if (!c) c = w;
  }
  if (c == FMouse) return;
  TControl* old = FMouse;
  FMouse = c;
  if (old) old->Perform(CM_MOUSELEAVE, 0, 0);
  if (FMouse == c && c) c->Perform(CM_MOUSEENTER, 0, 0);
  HintChanged(FMouse);
  if (Screen) Screen->SetCursor(Screen->Cursor());
}

void TApplication::StartWindowMove(TWinControl* top, int hit) {
  if (!top || top->Parent()) return;
  SetCaptureControl(nullptr);
  FMoving = top;
  FMoveHit = hit;
  FMoveStart = FCursorPos;
  FMoveOrigin = TPoint(top->Left(), top->Top());
  FMoveBounds = top->BoundsRect();
}

void TApplication::DeliverMouse(const TInputEvent& e) {
  TPoint p = e.screen;
  FCursorPos = p;
  uint32_t bit = e.button == mbLeft ? MK_LBUTTON : e.button == mbRight ? MK_RBUTTON : MK_MBUTTON;
  if (FMoving) {
    if (e.kind == TInputEvent::MouseMove) {
      int dx = p.X - FMoveStart.X, dy = p.Y - FMoveStart.Y;
      if (FMoveHit == HTCAPTION) {
        FMoving->SetBounds(FMoveOrigin.X + dx, FMoveOrigin.Y + dy, FMoving->Width(), FMoving->Height());
      } else {
        // Sizing by an edge or a corner; the far edges stay where they were.
        TRect r = FMoveBounds;
        bool left = FMoveHit == HTLEFT || FMoveHit == HTTOPLEFT || FMoveHit == HTBOTTOMLEFT;
        bool right = FMoveHit == HTRIGHT || FMoveHit == HTTOPRIGHT || FMoveHit == HTBOTTOMRIGHT;
        bool topEdge = FMoveHit == HTTOP || FMoveHit == HTTOPLEFT || FMoveHit == HTTOPRIGHT;
        bool bottom = FMoveHit == HTBOTTOM || FMoveHit == HTBOTTOMLEFT || FMoveHit == HTBOTTOMRIGHT;
        int w = r.Width() + (right ? dx : left ? -dx : 0), h = r.Height() + (bottom ? dy : topEdge ? -dy : 0);
        w = std::max(w, 16);
        h = std::max(h, 16);
        const TSizeConstraints& c = FMoving->Constraints;
        if (c.MinWidth > 0) w = std::max(w, c.MinWidth);
        if (c.MaxWidth > 0) w = std::min(w, c.MaxWidth);
        if (c.MinHeight > 0) h = std::max(h, c.MinHeight);
        if (c.MaxHeight > 0) h = std::min(h, c.MaxHeight);
        int l = left ? r.Right - w : r.Left, t = topEdge ? r.Bottom - h : r.Top;
        FMoving->SetBounds(l, t, w, h);
      }
    } else if (e.kind == TInputEvent::MouseUp) {
      g_buttons &= ~bit;
      FMoving = nullptr;
    }
    return;
  }
  if (e.kind == TInputEvent::Leave) {
    if (!FCapture && FMouse) {
      TControl* old = FMouse;
      FMouse = nullptr;
      old->Perform(CM_MOUSELEAVE, 0, 0);
      HintChanged(nullptr);
    }
    return;
  }
  UpdateHover(p, nullptr);
  TWinControl* win = nullptr;
  TWinControl* top = nullptr;
  if (FCapture) {
    win = FCapture->IsWinControl() ? static_cast<TWinControl*>(FCapture) : FCapture->Parent();
    top = win ? win->TopLevel() : nullptr;
  } else {
    top = TopWindowAt(p);
    if (top && !AcceptsInput(top)) top = nullptr;
    if (top) win = WindowAt(top, p);
  }
  if (e.kind == TInputEvent::MouseDown) g_buttons |= bit;
  if (e.kind == TInputEvent::MouseUp) g_buttons &= ~bit;
  if (!win) return;
  uint32_t msg = WM_MOUSEMOVE;
  if (e.kind == TInputEvent::MouseDown) {
    CancelHint();
    if (e.button == mbLeft && !FCapture) {
      TWinControl* h = win;
      LRESULT ht = HTCLIENT;
      for (;;) {
        ht = h->Perform(WM_NCHITTEST, 0, MAKELPARAM(p.X, p.Y));
        if (ht == HTTRANSPARENT && h->Parent()) {
          h = h->Parent();
          continue;
        }
        break;
      }
      if (ht == HTCAPTION || (ht >= HTLEFT && ht <= HTBOTTOMRIGHT)) {
        MSG nc{h->Handle(), WM_NCLBUTTONDOWN, WPARAM(ht), MAKELPARAM(p.X, p.Y), uint32_t(Now()), {p.X, p.Y}};
        if (!RunHooks(nc)) DispatchMsg(nc);
        return;
      }
    }
    // The focus moves before the press arrives, so that whoever loses it reacts first.
    TWinControl* focusTo = nullptr;
    if (win->TabStop && win->CanFocus()) focusTo = win;
    else if (FFocus && FFocus->TopLevel() != top && top) {
      auto* f = dynamic_cast<TCustomForm*>(top);
      focusTo = f && f->ActiveControl && f->ActiveControl->CanFocus() ? f->ActiveControl : top;
    }
    HWND pressed = win->Handle();
    if (top && !(top->ExStyle & WS_EX_NOACTIVATE) && !(top->TopWindow() && top->TopWindow()->popup))
      SetActiveWindow(top);
    if (focusTo) SetFocusedControl(focusTo);
    // Whoever lost the focus may have hidden or freed the press's window meanwhile.
    win = FindControl(pressed);
    if (!win || !win->TopLevel()) return;
    uint64_t now = Now();
    bool dbl = !FLastWasDouble && FLastDownWnd == win->Handle() && FLastDownButton == e.button &&
               now - FLastDownTime <= DoubleClickTime && std::abs(p.X - FLastDownPt.X) <= 2 &&
               std::abs(p.Y - FLastDownPt.Y) <= 2;
    FLastDownWnd = win->Handle();
    FLastDownButton = e.button;
    FLastDownTime = now;
    FLastDownPt = p;
    FLastWasDouble = dbl;
    static const uint32_t down[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static const uint32_t dblc[] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
    msg = dbl ? dblc[e.button] : down[e.button];
  } else if (e.kind == TInputEvent::MouseUp) {
    static const uint32_t up[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    msg = up[e.button];
  }
  uint32_t keys = g_buttons;
  if (g_keysDown.count(VK_SHIFT)) keys |= MK_SHIFT;
  if (g_keysDown.count(VK_CONTROL)) keys |= MK_CONTROL;
  TPoint c = win->ScreenToClient(p);
  MSG m{win->Handle(), msg, WPARAM(keys), MAKELPARAM(c.X, c.Y), uint32_t(Now()), {p.X, p.Y}};
  if (RunHooks(m)) return;
  DispatchMsg(m);
}

void TApplication::DeliverKey(const TInputEvent& e) {
  if (e.kind == TInputEvent::KeyDown) {
    g_keysDown.insert(e.key);
    if (e.shift.Contains(ssShift)) g_keysDown.insert(VK_SHIFT);
    if (e.shift.Contains(ssCtrl)) g_keysDown.insert(VK_CONTROL);
    if (e.shift.Contains(ssAlt)) g_keysDown.insert(VK_MENU);
  }
  TWinControl* target = FFocus ? FFocus : FActive ? FActive : FMainForm;
  if (!target || !AcceptsInput(target->TopLevel())) {
    if (e.kind == TInputEvent::KeyUp) {
      g_keysDown.erase(e.key);
      for (WORD k : {VK_SHIFT, VK_CONTROL, VK_MENU}) g_keysDown.erase(k);
    }
    return;
  }
  if (e.kind == TInputEvent::Text) {
    UnicodeString s = vcl::FromUtf8(e.text);
    HWND targetWnd = target->Handle();
    for (char16_t ch : s) {
      if (ch < 0x20) continue;
      TWinControl* t = FFocus ? FFocus : FindControl(targetWnd);  // a hook may have freed it
      if (!t) return;
      MSG m{t->Handle(), WM_CHAR, WPARAM(ch), 1, uint32_t(Now()), {FCursorPos.X, FCursorPos.Y}};
      if (RunHooks(m)) continue;
      DispatchMsg(m);
    }
    return;
  }
  bool alt = g_keysDown.count(VK_MENU) > 0;
  bool down = e.kind == TInputEvent::KeyDown;
  uint32_t msg = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
  LPARAM lp = 1 | (alt ? (1 << 29) : 0) | (down ? 0 : (LPARAM(3) << 30));
  if (down) CancelHint();
  MSG m{target->Handle(), msg, WPARAM(e.key), lp, uint32_t(Now()), {FCursorPos.X, FCursorPos.Y}};
  HWND targetWnd = m.hwnd;
  if (!RunHooks(m)) {
    // Key-downs go to the control as a reflected message first, as the VCL's key check does.
    // A hook may have freed the control meanwhile.
    if (TWinControl* t = FindControl(targetWnd)) {
      LRESULT r = t->Perform(down ? CN_KEYDOWN : CN_KEYUP, m.wParam, m.lParam);
      if (!r && FindControl(m.hwnd)) DispatchMsg(m);
    }
  }
  target = FindControl(targetWnd);
  if (down && !alt) {
    // What TranslateMessage makes of a key-down: the control characters.
    WORD ch = 0;
    bool ctrl = g_keysDown.count(VK_CONTROL) > 0;
    if (ctrl && e.key >= 'A' && e.key <= 'Z') ch = WORD(e.key - 'A' + 1);
    else if (e.key == VK_BACK) ch = 8;
    else if (e.key == VK_TAB) ch = 9;
    else if (e.key == VK_RETURN) ch = 13;
    else if (e.key == VK_ESCAPE) ch = 27;
    if (ch) {
      TWinControl* t = FFocus ? FFocus : target;
      if (t) {
        MSG c{t->Handle(), WM_CHAR, WPARAM(ch), 1, uint32_t(Now()), {FCursorPos.X, FCursorPos.Y}};
        if (!RunHooks(c)) DispatchMsg(c);
      }
    }
  }
  if (!down) {
    g_keysDown.erase(e.key);
    if (!e.shift.Contains(ssShift)) g_keysDown.erase(VK_SHIFT);
    if (!e.shift.Contains(ssCtrl)) g_keysDown.erase(VK_CONTROL);
    if (!e.shift.Contains(ssAlt)) g_keysDown.erase(VK_MENU);
  }
}

void TApplication::DeliverInput(const TInputEvent& e) {
  switch (e.kind) {
    case TInputEvent::MouseMove:
    case TInputEvent::MouseDown:
    case TInputEvent::MouseUp:
    case TInputEvent::Leave: DeliverMouse(e); break;
    case TInputEvent::Wheel: {
      FCursorPos = e.screen;
      TWinControl* t = FFocus;
      if (!t || !AcceptsInput(t->TopLevel())) {
        TWinControl* top = TopWindowAt(e.screen);
        t = top && AcceptsInput(top) ? WindowAt(top, e.screen) : nullptr;
      }
      if (!t) return;
      uint32_t keys = g_buttons;
      MSG m{t->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(keys, e.wheel), MAKELPARAM(e.screen.X, e.screen.Y), uint32_t(Now()),
            {e.screen.X, e.screen.Y}};
      if (!RunHooks(m)) DispatchMsg(m);
      break;
    }
    case TInputEvent::KeyDown:
    case TInputEvent::KeyUp:
    case TInputEvent::Text: DeliverKey(e); break;
    case TInputEvent::Drop: {
      TWinControl* w = e.window ? e.window : TopWindowAt(e.screen);
      if (!w) w = FMainForm;
      if (!w) return;
      auto* d = new TDropFiles;
      for (const std::string& f : e.files) d->files.push_back(vcl::FromUtf8(f));
      d->point = w->ScreenToClient(e.screen);
      MSG m{w->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(d), 0, uint32_t(Now()), {e.screen.X, e.screen.Y}};
      if (!RunHooks(m)) DispatchMsg(m);
      delete d;
      break;
    }
    case TInputEvent::Close: {
      TWinControl* w = e.window ? e.window : FMainForm;
      if (w) PostMessageA(w->Handle(), WM_CLOSE, 0, 0);
      break;
    }
  }
}

void TApplication::RunTimers() {
  uint64_t now = Now();
  std::vector<TTimer*> due;
  for (TTimer* t : FTimers) {
    // A timer without a handler does not run; its count starts when the handler is given.
    if (!t->OnTimer) t->Due = now + t->Interval();
    else if (t->Enabled() && t->Interval() > 0 && t->Due <= now) due.push_back(t);
  }
  std::stable_sort(due.begin(), due.end(), [](TTimer* a, TTimer* b) { return a->Due < b->Due; });
  static std::map<TTimer*, HWND> handles;
  for (TTimer* t : due) {
    if (std::find(FTimers.begin(), FTimers.end(), t) == FTimers.end()) continue;
    if (!t->Enabled() || t->Due > now) continue;
    MSG m{0, WM_TIMER, WPARAM(1), reinterpret_cast<LPARAM>(t), uint32_t(now), {FCursorPos.X, FCursorPos.Y}};
    if (RunHooks(m)) {
      t->Due = now + t->Interval();
      continue;
    }
    if (std::find(FTimers.begin(), FTimers.end(), t) == FTimers.end()) continue;
    t->Fire();
  }
}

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
    FHintControl = nullptr;
  }
}

void TApplication::RegisterDirectCanvas(TControlCanvas* c) {
  if (std::find(FDirect.begin(), FDirect.end(), c) == FDirect.end()) FDirect.push_back(c);
}

void TApplication::ForgetCanvas(TControlCanvas* c) { FDirect.erase(std::remove(FDirect.begin(), FDirect.end(), c), FDirect.end()); }

void TApplication::FreeDeviceContexts() {
  std::vector<TControlCanvas*> list;
  list.swap(FDirect);
  for (TControlCanvas* c : list) c->ReleaseDirect();
}

void TApplication::PaintTop(TWinControl* w) {
  TTopWindow* t = w->TopWindow();
  if (!t || !t->shown || !t->buffer) return;
  TRect r = t->dirty.Intersect(TRect(0, 0, t->buffer->width, t->buffer->height));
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
    FInput.pop_front();
    DeliverInput(e);
    return true;
  }
  return false;
}

void TApplication::AfterMessages() {
  RunTimers();
  UpdateHint();
  FreeDeviceContexts();
  PaintAll();
  ReleaseForms();
}

void TApplication::ProcessMessages() {
  if (FBackend) FBackend->PumpEvents(0);
  for (int guard = 0; guard < 100000 && ProcessOne(); ++guard) {
  }
  AfterMessages();
}

void TApplication::HandleMessage() {
  // One message at a time, so that a loop waiting for a result sees it at once.
  if (FBackend) FBackend->PumpEvents(0);
  if (ProcessOne()) {
    FreeDeviceContexts();
    MSG peek;
    if (!PeekMessageA(&peek, 0, 0, 0, PM_NOREMOVE) && FInput.empty()) AfterMessages();
    return;
  }
  AfterMessages();
  if (FTerminated) return;
  MSG peek;
  if (PeekMessageA(&peek, 0, 0, 0, PM_NOREMOVE) || !FInput.empty()) return;
  if (OnIdle) OnIdle(this);
  for (TApplicationEvents* ev : std::vector<TApplicationEvents*>(FEvents))
    if (ev->OnIdle) ev->OnIdle(ev);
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
  int wait = next == UINT64_MAX ? 100 : int(std::min<uint64_t>(100, next > now ? next - now : 0));
  if (FBackend) FBackend->PumpEvents(wait);
}

void TApplication::ModalLoop(TCustomForm* f) {
  while (!FTerminated) {
    if (f->FModalResult != mrNone) {
      // A result ends the loop unless the form's close query says no.
      bool can = f->CloseQuery();
      TCloseAction action = caHide;
      if (can && f->OnClose) f->OnClose(f, action);
      if (can && action != caNone) break;
      f->FModalResult = mrNone;
    }
    if (!f->Visible()) {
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
