#include "Controls.h"

#include <cairo.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "Backend.h"
#include "Forms.h"

namespace {

std::unordered_map<HWND, TWinControl*>& Windows() {
  static auto* m = new std::unordered_map<HWND, TWinControl*>;
  return *m;
}

std::unordered_map<HWND, std::function<void(TMessage&)>>& MessageProcs() {
  static auto* m = new std::unordered_map<HWND, std::function<void(TMessage&)>>;
  return *m;
}

// The paint pass that renders what lies beneath a control stops when it reaches it.
TControl* g_stopAt = nullptr;
bool g_stopped = false;

std::function<void(uint32_t)> g_beep;

TShiftState ShiftFromKeys(WPARAM keys) {
  TShiftState s;
  if (keys & MK_SHIFT) s << ssShift;
  if (keys & MK_CONTROL) s << ssCtrl;
  if (keys & MK_LBUTTON) s << ssLeft;
  if (keys & MK_RBUTTON) s << ssRight;
  if (keys & MK_MBUTTON) s << ssMiddle;
  return s;
}

bool IsMouseMsg(uint32_t m) { return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST && m != WM_MOUSEWHEEL; }

TRect DeviceRectOf(const TControl* c) {
  TPoint o = c->WindowOffset();
  return TRect(o.X, o.Y, o.X + c->Width(), o.Y + c->Height());
}

// The part of a control not cut away by its parents, in top-level coordinates.
TRect VisibleRectOf(const TControl* c) {
  TRect r = DeviceRectOf(c);
  for (TWinControl* p = c->Parent(); p && p->Parent(); p = p->Parent()) r = r.Intersect(DeviceRectOf(p));
  TWinControl* top = c->TopLevel();
  if (top) r = r.Intersect(TRect(0, 0, top->Width(), top->Height()));
  return r;
}

void PaintTree(TWinControl* w, TDC* parent, TPoint offset);

}  // namespace

TWinControl* FindControl(HWND h) {
  auto it = Windows().find(h);
  return it == Windows().end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
  ControlStyle << csCaptureMouse << csClickEvents << csSetCaption << csDoubleClicks;
  WindowProc = [this](TMessage& m) { WndProc(m); };
  FFont.OnChange = [this](TObject*) {
    FParentFont = false;
    ParentFontChanged();
  };
}

TControl::~TControl() {
  if (Application) Application->ForgetControl(this);
  if (FParent) {
    Invalidate();
    FParent->RemoveControl(this);
  }
  FParent = nullptr;
}

void TControl::ParentFontChanged() {
  Perform(CM_FONTCHANGED);
  if (IsWinControl()) {
    auto* w = static_cast<TWinControl*>(this);
    for (int i = 0; i < w->ControlCount(); ++i) {
      TControl* c = w->Controls(i);
      if (c->FParentFont) {
        auto keep = c->FFont.OnChange;
        c->FFont.OnChange = nullptr;
        c->FFont.Assign(FFont);
        c->FFont.OnChange = keep;
        c->ParentFontChanged();
      }
    }
  }
  Invalidate();
}

void TControl::ParentColorChanged() {
  if (IsWinControl()) {
    auto* w = static_cast<TWinControl*>(this);
    for (int i = 0; i < w->ControlCount(); ++i) {
      TControl* c = w->Controls(i);
      if (c->FParentColor) {
        c->FColor = FColor;
        c->Perform(CM_COLORCHANGED);
        c->ParentColorChanged();
      }
    }
  }
}

void TControl::SetColor(TColor c) {
  FParentColor = false;
  if (c == FColor) return;
  FColor = c;
  Perform(CM_COLORCHANGED);
  ParentColorChanged();
  Invalidate();
}

void TControl::SetParentColor(bool v) {
  FParentColor = v;
  if (v && FParent) {
    FColor = FParent->Color();
    Perform(CM_COLORCHANGED);
    Invalidate();
  }
}

void TControl::SetParentFont(bool v) {
  FParentFont = v;
  if (v && FParent) {
    auto keep = FFont.OnChange;
    FFont.OnChange = nullptr;
    FFont.Assign(*FParent->Font());
    FFont.OnChange = keep;
    ParentFontChanged();
  }
}

void TControl::SetCaption(const UnicodeString& s) {
  if (s == FText) return;
  FText = s;
  Perform(CM_TEXTCHANGED);
  Invalidate();
}

void TControl::SetHint(const UnicodeString& h) {
  if (h == FHint) return;
  FHint = h;
  if (Application) Application->HintChanged(this);
}

bool TControl::EffectiveShowHint() const {
  const TControl* c = this;
  while (c && c->FParentShowHint && c->FParent) c = c->FParent;
  if (!c) return false;
  if (c->FParentShowHint && !c->FParent) {
    if (auto* f = dynamic_cast<const TCustomForm*>(c)) return f->FShowHint;
    return c->FShowHint;
  }
  return c->FShowHint;
}

void TControl::SetCursor(TCursor c) {
  FCursor = c;
  Perform(CM_CURSORCHANGED);
}

void TControl::SetAlign(TAlign a) {
  if (a == FAlign) return;
  FAlign = a;
  if (FParent) FParent->Realign();
}

void TControl::SetParent(TWinControl* p) {
  if (p == FParent) return;
  if (p == this) return;
  Invalidate();
  if (FParent) FParent->RemoveControl(this);
  if (p) p->InsertControl(this);
  if (p) {
    if (FParentFont) SetParentFont(true);
    if (FParentColor) SetParentColor(true);
    if (FAlign != alNone) p->Realign();
  }
  if (IsWinControl()) static_cast<TWinControl*>(this)->UpdateTopWindow();
  Invalidate();
}

void TControl::SetVisible(bool v) {
  if (v == FVisible) return;
  if (!v) Invalidate();
  FVisible = v;
  if (v) Invalidate();
  Perform(CM_VISIBLECHANGED, v ? 1 : 0);
  if (!v && Application && Application->CaptureControl() == this) Application->SetCaptureControl(nullptr);
  if (FParent && FAlign != alNone) FParent->Realign();
}

void TControl::SetEnabled(bool e) {
  if (e == FEnabled) return;
  FEnabled = e;
  Perform(CM_ENABLEDCHANGED);
  if (!e && Application && Application->CaptureControl() == this) Application->SetCaptureControl(nullptr);
  Invalidate();
}

bool TControl::Showing() const {
  const TControl* c = this;
  while (c) {
    if (!c->FVisible) return false;
    if (!c->FParent) {
      if (!c->IsWinControl()) return false;
      const TTopWindow* t = static_cast<const TWinControl*>(c)->TopWindow();
      return t && t->shown;
    }
    c = c->FParent;
  }
  return false;
}

void TControl::SetBounds(int l, int t, int w, int h) {
  if (Constraints.MinWidth > 0 && w < Constraints.MinWidth) w = Constraints.MinWidth;
  if (Constraints.MaxWidth > 0 && w > Constraints.MaxWidth) w = Constraints.MaxWidth;
  if (Constraints.MinHeight > 0 && h < Constraints.MinHeight) h = Constraints.MinHeight;
  if (Constraints.MaxHeight > 0 && h > Constraints.MaxHeight) h = Constraints.MaxHeight;
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  if (l == FLeft && t == FTop && w == FWidth && h == FHeight) return;
  Invalidate();
  FLeft = l;
  FTop = t;
  FWidth = w;
  FHeight = h;
  Invalidate();
  if (FParent && FAlign != alNone) FParent->Realign();
  Resize();
}

TWinControl* TControl::TopLevel() const {
  const TControl* c = this;
  while (c->FParent) c = c->FParent;
  return c->IsWinControl() ? const_cast<TWinControl*>(static_cast<const TWinControl*>(c)) : nullptr;
}

TPoint TControl::WindowOffset() const {
  TPoint o;
  const TControl* c = this;
  while (c->FParent) {
    o.X += c->FLeft;
    o.Y += c->FTop;
    c = c->FParent;
  }
  return o;
}

TPoint TControl::ClientToScreen(TPoint p) const {
  TPoint o = WindowOffset();
  TWinControl* top = TopLevel();
  int sx = top ? top->Left() : 0, sy = top ? top->Top() : 0;
  return TPoint(p.X + o.X + sx, p.Y + o.Y + sy);
}

TPoint TControl::ScreenToClient(TPoint p) const {
  TPoint o = ClientToScreen(TPoint(0, 0));
  return TPoint(p.X - o.X, p.Y - o.Y);
}

TPoint TControl::ClientToParent(TPoint p, TWinControl* ancestor) const {
  const TControl* c = this;
  while (c->FParent) {
    p.X += c->FLeft;
    p.Y += c->FTop;
    c = c->FParent;
    if (!ancestor || c == ancestor) break;
  }
  return p;
}

TPoint TControl::ParentToClient(TPoint p, TWinControl* ancestor) const {
  TPoint o = ClientToParent(TPoint(0, 0), ancestor);
  return TPoint(p.X - o.X, p.Y - o.Y);
}

void TControl::InvalidateRect(const TRect& r) {
  TWinControl* top = TopLevel();
  if (!top || !top->TopWindow()) return;
  TPoint o = WindowOffset();
  TRect d = r;
  d.Offset(o.X, o.Y);
  d = d.Intersect(VisibleRectOf(this));
  if (d.IsEmpty()) return;
  top->TopWindow()->dirty = top->TopWindow()->dirty.Union(d);
}

void TControl::Invalidate() { InvalidateRect(TRect(0, 0, FWidth, FHeight)); }

void TControl::Update() {
  if (FParent) FParent->Update();
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

LRESULT TControl::Perform(uint32_t msg, WPARAM w, LPARAM l) {
  TMessage m;
  m.Msg = msg;
  m.WParam = w;
  m.LParam = l;
  if (WindowProc) WindowProc(m);
  else WndProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& m) {
  // Double clicks reach only controls that take them; the others see a second press.
  if (!ControlStyle.Contains(csDoubleClicks)) {
    if (m.Msg == WM_LBUTTONDBLCLK) m.Msg = WM_LBUTTONDOWN;
    else if (m.Msg == WM_RBUTTONDBLCLK) m.Msg = WM_RBUTTONDOWN;
    else if (m.Msg == WM_MBUTTONDBLCLK) m.Msg = WM_MBUTTONDOWN;
  }
  Dispatch(m);
}

void TControl::WMMouse(TMessage& m) {
  DefaultHandler(m);  // the window class sees the press first, as the system's handling does
  TShiftState s = ShiftFromKeys(m.WParam);
  int x = m.XPos(), y = m.YPos();
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
      if (ControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
      if (ControlStyle.Contains(csClickEvents)) FClicked = true;
      MouseDown(mbLeft, s, x, y);
      break;
    case WM_LBUTTONDBLCLK:
      if (ControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
      if (ControlStyle.Contains(csClickEvents)) DblClick();
      MouseDown(mbLeft, TShiftState(s.bits | ssDouble), x, y);
      break;
    case WM_LBUTTONUP:
      if (ControlStyle.Contains(csCaptureMouse)) SetMouseCapture(false);
      if (FClicked) {
        FClicked = false;
        if (ClientRect().Contains(TPoint(x, y))) Click();
      }
      MouseUp(mbLeft, s, x, y);
      break;
    case WM_RBUTTONDOWN: MouseDown(mbRight, s, x, y); break;
    case WM_RBUTTONDBLCLK: MouseDown(mbRight, TShiftState(s.bits | ssDouble), x, y); break;
    case WM_RBUTTONUP: MouseUp(mbRight, s, x, y); break;
    case WM_MBUTTONDOWN: MouseDown(mbMiddle, s, x, y); break;
    case WM_MBUTTONDBLCLK: MouseDown(mbMiddle, TShiftState(s.bits | ssDouble), x, y); break;
    case WM_MBUTTONUP: MouseUp(mbMiddle, s, x, y); break;
    case WM_MOUSEMOVE: MouseMove(s, x, y); break;
  }
}

void TControl::DoMouseWheel(TMessage& m) {
  if (!OnMouseWheel) {
    DefaultHandler(m);
    return;
  }
  bool handled = false;
  TPoint p(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
  OnMouseWheel(this, ShiftFromKeys(LOWORD(m.WParam)), GET_WHEEL_DELTA_WPARAM(m.WParam), p, handled);
  m.Result = handled ? 1 : 0;
  if (!handled) DefaultHandler(m);
}

void TControl::Dispatch(TMessage& m) {
  if (IsMouseMsg(m.Msg)) {
    WMMouse(m);
    return;
  }
  switch (m.Msg) {
    case WM_MOUSEWHEEL: DoMouseWheel(m); break;
    case CM_MOUSEENTER: CMMouseEnter(m); break;
    case CM_MOUSELEAVE: CMMouseLeave(m); break;
    default: DefaultHandler(m); break;
  }
}

bool TControl::MouseCapture() const { return Application && Application->CaptureControl() == this; }

void TControl::SetMouseCapture(bool v) {
  if (!Application) return;
  if (v) Application->SetCaptureControl(this);
  else if (Application->CaptureControl() == this) Application->SetCaptureControl(nullptr);
}

void TControl::Click() {
  vcl::FireEvent(OnClick, this);
}
void TControl::DblClick() {
  vcl::FireEvent(OnDblClick, this);
}
void TControl::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
  vcl::FireEvent(OnMouseDown, this, b, s, x, y);
}
void TControl::MouseMove(TShiftState s, int x, int y) {
  vcl::FireEvent(OnMouseMove, this, s, x, y);
}
void TControl::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
  vcl::FireEvent(OnMouseUp, this, b, s, x, y);
}

void TControl::SetZOrder(bool top) {
  if (!FParent) return;
  FParent->RemoveControl(this);
  FParent->InsertControl(this);
  if (!top) {
    auto& v = FParent->FGraphics;
    auto it = std::find(v.begin(), v.end(), this);
    if (it != v.end()) {
      v.erase(it);
      v.insert(v.begin(), this);
    }
  }
  Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Control canvases

TControlCanvas::~TControlCanvas() {
  if (Application) Application->ForgetCanvas(this);
  FreeHandle();
}

void TControlCanvas::SetControl(TControl* c) {
  FreeHandle();
  FControl = c;
}

void TControlCanvas::ReleaseDirect() {
  if (Application) Application->ForgetCanvas(this);
  FreeHandle();
}

// A canvas used outside painting draws straight into the window's buffer. A windowless
// control first gets what lies beneath it, so that drawing it again does not pile up alpha.
void TControlCanvas::CreateHandle() {
  if (!FControl) return;
  TWinControl* top = FControl->TopLevel();
  HDC dc = nullptr;
  if (FControl->IsWinControl()) {
    dc = GetDC(static_cast<TWinControl*>(FControl)->Handle());
  } else if (FControl->Parent()) {
    dc = GetDC(FControl->Parent()->Handle());
    if (dc) {
      dc->OriginX += FControl->Left();
      dc->OriginY += FControl->Top();
      dc->BaseClip = dc->BaseClip.Intersect(
          TRect(dc->OriginX, dc->OriginY, dc->OriginX + FControl->Width(), dc->OriginY + FControl->Height()));
      dc->ApplyClip();
      TWinControl::DrawParentBackground(FControl, dc, nullptr);
    }
  }
  (void)top;
  if (!dc) return;
  FDC = dc;
  FOwnsDC = true;
  if (Application) Application->RegisterDirectCanvas(this);
}

// ---------------------------------------------------------------------------------------------
// TGraphicControl

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner), FCanvas(this) {}

TGraphicControl::~TGraphicControl() { FCanvas.ReleaseDirect(); }

void TGraphicControl::Dispatch(TMessage& m) {
  if (m.Msg == WM_PAINT) {
    if (m.WParam && !ComponentState.Contains(csDestroying)) {
      FCanvas.ReleaseDirect();
      FCanvas.SetHandle(reinterpret_cast<HDC>(m.WParam));
      Paint();
      FCanvas.SetHandle(nullptr);
    }
    return;
  }
  TControl::Dispatch(m);
}

// ---------------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {
  FBrush.Color = FColor;
}

TWinControl::~TWinControl() {
  ComponentState.bits |= csDestroying;
  // Children that nobody owns go with their parent; owned ones are only let go.
  while (!FWindows.empty() || !FGraphics.empty()) {
    TControl* c = !FWindows.empty() ? static_cast<TControl*>(FWindows.back()) : FGraphics.back();
    if (!c->Owner()) {
      delete c;
    } else {
      RemoveControl(c);
    }
  }
  if (Application) Application->ForgetControl(this);
  // Left here while still a window: the base destructor would look among the windowless ones.
  if (FParent) {
    Invalidate();
    FParent->RemoveControl(this);
  }
  if (FTopWin && FTopWin->native && Application && Application->Backend()) Application->Backend()->DestroyWindow(FTopWin->native);
  if (FTopWin && Application) Application->RemoveTopWindow(this);
  DestroyHandle();
}

TControl* TWinControl::Controls(int i) const {
  if (i < int(FGraphics.size())) return FGraphics[size_t(i)];
  return FWindows[size_t(i) - FGraphics.size()];
}

void TWinControl::InsertControl(TControl* c) {
  c->FParent = this;
  if (c->IsWinControl()) {
    FWindows.push_back(static_cast<TWinControl*>(c));
    if (FHandle) static_cast<TWinControl*>(c)->HandleNeeded();
  } else {
    FGraphics.push_back(c);
  }
}

void TWinControl::RemoveControl(TControl* c) {
  if (c->IsWinControl()) {
    auto it = std::find(FWindows.begin(), FWindows.end(), static_cast<TWinControl*>(c));
    if (it != FWindows.end()) FWindows.erase(it);
  } else {
    auto it = std::find(FGraphics.begin(), FGraphics.end(), c);
    if (it != FGraphics.end()) FGraphics.erase(it);
  }
  if (c->FParent == this) c->FParent = nullptr;
  if (Application) Application->ForgetControl(c);
}

bool TWinControl::ContainsControl(const TControl* c) const {
  for (const TControl* p = c; p; p = p->Parent())
    if (p == this) return true;
  return false;
}

TControl* TWinControl::ControlAtPos(TPoint p, bool allowDisabled, bool allowWinControls) {
  if (allowWinControls) {
    for (auto it = FWindows.rbegin(); it != FWindows.rend(); ++it) {
      TWinControl* w = *it;
      if (w->Visible() && (allowDisabled || w->Enabled()) && w->BoundsRect().Contains(p)) return w;
    }
  }
  for (auto it = FGraphics.rbegin(); it != FGraphics.rend(); ++it) {
    TControl* c = *it;
    if (c->Visible() && (allowDisabled || c->Enabled()) && c->BoundsRect().Contains(p)) return c;
  }
  return nullptr;
}

HWND TWinControl::Handle() {
  if (!FHandle) CreateHandle();
  return FHandle;
}

void TWinControl::CreateHandle() {
  if (FHandle) return;
  CreateWnd();
  for (TWinControl* c : std::vector<TWinControl*>(FWindows)) c->HandleNeeded();
  UpdateTopWindow();
}

void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  DestroyWnd();
}

void TWinControl::CreateParams(TCreateParams& p) {
  p.Caption = FText;
  p.Style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  if (!FParent) p.Style = WS_POPUP;
  if (FVisible) p.Style |= WS_VISIBLE;
  if (!FEnabled) p.Style |= WS_DISABLED;
  if (TabStop) p.Style |= WS_TABSTOP;
  p.ExStyle = 0;
  p.X = FLeft;
  p.Y = TControl::FTop;
  p.Width = FWidth;
  p.Height = FHeight;
  p.WndParent = FParent ? FParent->FHandle : ParentWindow;
  p.WindowClassStyle = ControlStyle.Contains(csDoubleClicks) ? uint32_t(CS_DBLCLKS) : 0u;
  p.WinClassName = ClassName();
}

void TWinControl::CreateWnd() {
  TCreateParams p;
  CreateParams(p);
  CreateWindowHandle(p);
}

std::unique_ptr<TWindowClassProc> CreateEditClassProc();  // StdCtrls.cpp

void TWinControl::CreateWindowHandle(const TCreateParams& p) {
  FHandle = CreateMessageWindow();
  Windows()[FHandle] = this;
  Style = p.Style;
  ExStyle = p.ExStyle;
  FClassName = p.WinClassName;
  UnicodeString sub = p.SubclassName;
  for (auto& ch : sub)
    if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - 32);
  if (sub == u"EDIT") {
    // A new window starts afresh, as a created window does: no password character, margins
    // or limit of the old one.
    FClassProc = CreateEditClassProc();
  } else {
    FClassProc.reset();
  }
  if (FClassProc) {
    TMessage m;
    m.Msg = WM_CREATE;
    FClassProc->Handle(this, m);
    // The window starts with the caption as its text, as a created window does.
    TMessage t;
    t.Msg = WM_SETTEXT;
    t.LParam = reinterpret_cast<LPARAM>(&p.Caption);
    FClassProc->Handle(this, t);
  }
}

void TWinControl::DestroyWnd() {
  if (!FHandle) return;
  if (Application) {
    if (Application->FocusedControl() == this && !FRecreating) Application->SetFocusedControl(nullptr);
    if (Application->CaptureControl() == this && !FRecreating) Application->SetCaptureControl(nullptr);
  }
  Windows().erase(FHandle);
  DestroyMessageWindow(FHandle);
  FHandle = 0;
}

void TWinControl::RecreateWnd() {
  if (!FHandle) return;
  bool focused = Application && Application->FocusedControl() == this;
  FText = GetText();  // the new window starts with what the old one held
  FRecreating = true;
  HWND old = FHandle;
  Windows().erase(old);
  DestroyMessageWindow(old);
  FHandle = 0;
  CreateWnd();
  FRecreating = false;
  if (focused) Perform(WM_SETFOCUS, 0);
  Invalidate();
}

UnicodeString TWinControl::GetText() const {
  if (!FClassProc) return FText;
  UnicodeString s;
  const_cast<TWinControl*>(this)->Perform(WM_GETTEXT, 0, reinterpret_cast<LPARAM>(&s));
  return s;
}

void TWinControl::SetCaption(const UnicodeString& s) {
  if (!FClassProc) {
    TControl::SetCaption(s);
    return;
  }
  FText = s;
  Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(&s));
  Perform(CM_TEXTCHANGED);
  Invalidate();
}

void TWinControl::SetParentBackground(bool v) {
  if (v) ControlStyle << csParentBackground;
  else ControlStyle >> csParentBackground;
  Invalidate();
}

bool TWinControl::Focused() const { return Application && Application->FocusedControl() == this; }

bool TWinControl::CanFocus() const {
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

void TWinControl::SetFocus() {
  if (!Application) return;
  HandleNeeded();
  Application->SetFocusedControl(this);
}

void TWinControl::SetBounds(int l, int t, int w, int h) {
  if (Constraints.MinWidth > 0 && w < Constraints.MinWidth) w = Constraints.MinWidth;
  if (Constraints.MaxWidth > 0 && w > Constraints.MaxWidth) w = Constraints.MaxWidth;
  if (Constraints.MinHeight > 0 && h < Constraints.MinHeight) h = Constraints.MinHeight;
  if (Constraints.MaxHeight > 0 && h > Constraints.MaxHeight) h = Constraints.MaxHeight;
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  bool moved = l != FLeft || t != TControl::FTop, sized = w != FWidth || h != FHeight;
  if (!moved && !sized) return;
  if (FParent) Invalidate();
  FLeft = l;
  TControl::FTop = t;
  FWidth = w;
  FHeight = h;
  if (FTopWin && !FParent) {
    if (sized && FTopWin->buffer) {
      FTopWin->buffer = std::make_shared<TSurface>(std::max(1, w), std::max(1, h), false);
    }
    FTopWin->dirty = TRect(0, 0, w, h);
    if (FTopWin->native && Application && Application->Backend())
      Application->Backend()->MoveWindow(FTopWin->native, TRect(l, t, l + w, t + h));
  }
  Invalidate();
  if (FParent && FAlign != alNone) FParent->Realign();
  if (moved) Perform(WM_MOVE, 0, MAKELPARAM(l, t));
  if (sized) Perform(WM_SIZE, SIZE_RESTORED, MAKELPARAM(ClientWidth(), ClientHeight()));
}

void TWinControl::SetVisible(bool v) {
  if (v == FVisible) return;
  TControl::SetVisible(v);
  if (!v && Application) {
    TWinControl* f = Application->FocusedControl();
    if (f && ContainsControl(f)) {
      TCustomForm* form = GetParentForm(this);
      Application->SetFocusedControl(form && form != this && form->Visible() ? form : nullptr);
    }
  }
  if (v) HandleNeeded();
  UpdateTopWindow();
}

void TWinControl::UpdateTopWindow() {
  if (!Application) return;
  bool want = WantsTopWindow() && FVisible && FHandle;
  if (want) {
    if (!FTopWin) FTopWin = std::make_unique<TTopWindow>();
    if (FTopWin->shown) return;
    FTopWin->topmost = (ExStyle & WS_EX_TOPMOST) != 0;
    FTopWin->popup = (Style & WS_POPUP) != 0 && !dynamic_cast<TCustomForm*>(this);
    FTopWin->noActivate = (ExStyle & WS_EX_NOACTIVATE) != 0;
    FTopWin->tooltip = (ExStyle & WS_EX_TOOLWINDOW) && (Style & WS_POPUP) && !dynamic_cast<TCustomForm*>(this);
    FTopWin->buffer = std::make_shared<TSurface>(std::max(1, FWidth), std::max(1, FHeight), false);
    FTopWin->dirty = TRect(0, 0, FWidth, FHeight);
    FTopWin->modalLevel = Application->ModalLevel();
    FTopWin->shown = true;
    Application->AddTopWindow(this);
    if (IBackend* b = Application->Backend()) {
      TWindowFlags fl;
      fl.popup = FTopWin->popup;
      fl.tooltip = FTopWin->tooltip;
      fl.topmost = FTopWin->topmost;
      fl.noActivate = FTopWin->noActivate;
      if (!FTopWin->native)
        FTopWin->native = b->CreateWindow(this, TRect(FLeft, TControl::FTop, FLeft + FWidth, TControl::FTop + FHeight), fl);
      if (FTopWin->native) {
        b->MoveWindow(FTopWin->native, TRect(FLeft, TControl::FTop, FLeft + FWidth, TControl::FTop + FHeight));
        b->ShowWindow(FTopWin->native, true, !FTopWin->noActivate);
      }
    }
  } else if (FTopWin && FTopWin->shown) {
    FTopWin->shown = false;
    if (FTopWin->native && Application->Backend()) Application->Backend()->ShowWindow(FTopWin->native, false, false);
    Application->RemoveTopWindow(this);
  }
}

void TWinControl::SetZOrder(bool top) {
  if (!FParent) {
    if (top && FTopWin && FTopWin->shown && Application) Application->RaiseTopWindow(this);
    return;
  }
  auto& v = FParent->FWindows;
  auto it = std::find(v.begin(), v.end(), this);
  if (it == v.end()) return;
  v.erase(it);
  if (top) v.push_back(this);
  else v.insert(v.begin(), this);
  Invalidate();
}

void TWinControl::Invalidate() {
  TControl::Invalidate();
}

void TWinControl::Update() {
  TWinControl* top = TopLevel();
  if (top && top->FTopWin && top->FTopWin->shown && Application) Application->PaintTop(top);
}

void TWinControl::Repaint() {
  Invalidate();
  Update();
}

void TWinControl::AlignControls(TControl*, TRect& r) {
  auto place = [&](TAlign a) {
    for (TControl* c : std::vector<TControl*>(FGraphics.begin(), FGraphics.end())) {
      (void)c;
    }
    std::vector<TControl*> all;
    for (TControl* c : FGraphics) all.push_back(c);
    for (TWinControl* c : FWindows) all.push_back(c);
    for (TControl* c : all) {
      if (c->Align() != a || !c->Visible()) continue;
      switch (a) {
        case alTop: c->SetBounds(r.Left, r.Top, r.Width(), c->Height()); r.Top += c->Height(); break;
        case alBottom: c->SetBounds(r.Left, r.Bottom - c->Height(), r.Width(), c->Height()); r.Bottom -= c->Height(); break;
        case alLeft: c->SetBounds(r.Left, r.Top, c->Width(), r.Height()); r.Left += c->Width(); break;
        case alRight: c->SetBounds(r.Right - c->Width(), r.Top, c->Width(), r.Height()); r.Right -= c->Width(); break;
        case alClient: c->SetBounds(r.Left, r.Top, r.Width(), r.Height()); break;
        default: break;
      }
    }
  };
  place(alTop);
  place(alBottom);
  place(alLeft);
  place(alRight);
  place(alClient);
}

void TWinControl::Realign() {
  if (FAlignLevel > 4) return;  // a child that fights its alignment stops here
  ++FAlignLevel;
  TRect r = ClientRect();
  AlignControls(nullptr, r);
  --FAlignLevel;
}

bool TWinControl::DoKeyDown(TMessage& m) {
  WORD key = WORD(m.WParam);
  TShiftState s = vcl::KeyShift();
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview) {
    form->KeyDown(key, s);
    if (key == 0) {
      m.WParam = 0;
      return true;
    }
  }
  KeyDown(key, s);
  m.WParam = key;
  return key == 0;
}

bool TWinControl::DoKeyUp(TMessage& m) {
  WORD key = WORD(m.WParam);
  TShiftState s = vcl::KeyShift();
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview) {
    form->KeyUp(key, s);
    if (key == 0) return true;
  }
  KeyUp(key, s);
  m.WParam = key;
  return key == 0;
}

bool TWinControl::DoKeyPress(TMessage& m) {
  WideChar c = WideChar(m.WParam);
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview) {
    form->KeyPress(c);
    if (c == 0) return true;
  }
  KeyPress(c);
  m.WParam = c;
  return c == 0;
}

void TWinControl::PaintWindow(HDC dc) {
  TMessage m;
  m.Msg = WM_PAINT;
  m.WParam = reinterpret_cast<WPARAM>(dc);
  DefaultHandler(m);
}

void TWinControl::PaintHandler(TMessage& m) {
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  if (!dc) return;
  PaintWindow(dc);
  if (g_stopped) return;
  PaintControls(dc, nullptr);
}

void TWinControl::PaintControls(HDC dc, TControl* first) {
  if (!dc || !dc->surface) return;
  bool started = first == nullptr;
  for (TControl* c : std::vector<TControl*>(FGraphics)) {
    if (!started) {
      if (c != first) continue;
      started = true;
    }
    if (c == g_stopAt) {
      g_stopped = true;
      return;
    }
    if (!c->Visible()) continue;
    TRect dev(dc->OriginX + c->Left(), dc->OriginY + c->Top(), dc->OriginX + c->Left() + c->Width(),
              dc->OriginY + c->Top() + c->Height());
    TRect clip = dc->BaseClip.Intersect(dev);
    if (clip.IsEmpty()) continue;
    TDC cd;
    cd.Bind(dc->surface, dev.Left, dev.Top, clip);
    cd.CycleControl = c;
    c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(&cd), 0);
    if (g_stopped) return;
  }
}

void TWinControl::SetWindowRegion(HRGN rgn) {
  FRegion.reset(rgn);
  Invalidate();
}

void TWinControl::WndProc(TMessage& m) {
  if (IsMouseMsg(m.Msg) && Application) {
    TControl* cap = Application->CaptureControl();
    TControl* target = nullptr;
    TPoint p(m.XPos(), m.YPos());
    if (cap && cap->Parent() == this && !cap->IsWinControl()) target = cap;
    else if (!cap || cap == this || !ContainsControl(cap)) target = ControlAtPos(p, false, false);
    if (cap == this) target = nullptr;
    if (target) {
      TPoint q(p.X - target->Left(), p.Y - target->Top());
      m.Result = target->Perform(m.Msg, m.WParam, MAKELPARAM(q.X, q.Y));
      return;
    }
  }
  TControl::WndProc(m);
}

void TWinControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_SIZE:
      Realign();
      Resize();
      return;
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(m.WParam);
      if (ParentBackground() && FParent) {
        if (dc && dc->CycleControl != this) DrawParentBackground(this, dc, nullptr);
      } else if (dc && !DoubleBuffered) {
        FillLogicalRect(dc, ClientRect(), FColor);
      } else if (dc) {
        FillLogicalRect(dc, ClientRect(), FColor);
      }
      m.Result = 1;
      return;
    }
    case WM_PAINT: PaintHandler(m); return;
    case WM_SETFOCUS:
      DoEnter();
      DefaultHandler(m);
      return;
    case WM_KILLFOCUS:
      DoExit();
      DefaultHandler(m);
      return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (!DoKeyDown(m)) DefaultHandler(m);
      return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (!DoKeyUp(m)) DefaultHandler(m);
      return;
    case WM_CHAR:
      if (!DoKeyPress(m)) DefaultHandler(m);
      return;
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(m.WParam);
      SetTextColor(dc, FFont.Color());
      SetBkColor(dc, FColor);
      m.Result = 0;
      return;
    }
    case CN_KEYDOWN:
    case CN_KEYUP:
    case CN_CHAR:
    case CN_COMMAND:
      m.Result = 0;
      return;
    case CM_COLORCHANGED:
      FBrush.Color = FColor;
      Invalidate();
      return;
    default: TControl::Dispatch(m);
  }
}

void TWinControl::DefaultHandler(TMessage& m) {
  if (FClassProc && FClassProc->Handle(this, m)) return;
  switch (m.Msg) {
    case WM_NCHITTEST: m.Result = HTCLIENT; break;
    case WM_NCLBUTTONDOWN:
      if (Application && (m.WParam == WPARAM(HTCAPTION) || (m.WParam >= WPARAM(HTLEFT) && m.WParam <= WPARAM(HTBOTTOMRIGHT))))
        Application->StartWindowMove(TopLevel(), int(m.WParam));
      break;
    case WM_GETTEXTLENGTH: m.Result = LRESULT(FText.size()); break;
    case WM_SETTEXT:
      if (m.LParam) FText = *reinterpret_cast<const UnicodeString*>(m.LParam);
      m.Result = 1;
      break;
    case WM_GETTEXT:
      if (m.LParam) *reinterpret_cast<UnicodeString*>(m.LParam) = FText;
      m.Result = LRESULT(FText.size());
      break;
    default: break;
  }
}

void TWinControl::DrawParentBackground(TControl* c, HDC dc, const TRect* r) {
  if (!c || !dc || !dc->surface) return;
  TWinControl* top = c->TopLevel();
  if (!top) return;
  TPoint off = c->WindowOffset();
  TRect clip = dc->BaseClip.Intersect(TRect(dc->OriginX, dc->OriginY, dc->OriginX + c->Width(), dc->OriginY + c->Height()));
  if (r) {
    TRect rr = *r;
    rr.Offset(dc->OriginX, dc->OriginY);
    clip = clip.Intersect(rr);
  }
  if (dc->hasUserClip) {
    TRect u;
    for (const TRect& x : dc->UserClip) u = u.Union(x);
    u.Offset(dc->OriginX, dc->OriginY);
    clip = clip.Intersect(u);
  }
  if (clip.IsEmpty()) return;
  TDC base;
  base.Bind(dc->surface, dc->OriginX - off.X, dc->OriginY - off.Y, clip);
  {
    cairo_t* cr = base.cr;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  TControl* keepStop = g_stopAt;
  bool keepStopped = g_stopped;
  g_stopAt = c;
  g_stopped = false;
  PaintTree(top, &base, TPoint(base.OriginX, base.OriginY));
  g_stopAt = keepStop;
  g_stopped = keepStopped;
  dc->surface->MarkDirty();
}

namespace {

void PaintTree(TWinControl* w, TDC* parent, TPoint offset) {
  if (!w->Visible()) return;
  if (w == g_stopAt) {
    g_stopped = true;
    return;
  }
  TRect dev(offset.X, offset.Y, offset.X + w->Width(), offset.Y + w->Height());
  TRect clip = parent->BaseClip.Intersect(dev);
  if (clip.IsEmpty()) return;
  TDC dc;
  dc.Bind(parent->surface, offset.X, offset.Y, clip);
  dc.CycleControl = w;
  if (const TRegion* rg = w->WindowRegion()) {
    dc.hasRoundRegion = true;
    dc.RoundRegion = rg->rect;
    dc.RoundW = rg->round ? rg->rw : 0;
    dc.RoundH = rg->round ? rg->rh : 0;
    dc.ApplyClip();
  }
  w->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc), reinterpret_cast<LPARAM>(&dc));
  if (g_stopped) return;
  w->Perform(WM_PAINT, reinterpret_cast<WPARAM>(&dc), 0);
  if (g_stopped) return;
  for (int i = 0; i < w->WinControlCount(); ++i) {
    TWinControl* c = w->WinControls(i);
    PaintTree(c, &dc, TPoint(offset.X + c->Left(), offset.Y + c->Top()));
    if (g_stopped) return;
  }
}

}  // namespace

void PaintWindowTree(TWinControl* top, std::shared_ptr<TSurface> buffer, const TRect& r) {
  TDC root;
  root.Bind(buffer, 0, 0, r);
  cairo_t* cr = root.cr;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_paint(cr);
  cairo_restore(cr);
  g_stopAt = nullptr;
  g_stopped = false;
  PaintTree(top, &root, TPoint(0, 0));
  buffer->MarkDirty();
}

// ---------------------------------------------------------------------------------------------
// TCustomControl

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner), FCanvas(this) {}

TCustomControl::~TCustomControl() { FCanvas.ReleaseDirect(); }

void TCustomControl::PaintWindow(HDC dc) {
  FCanvas.ReleaseDirect();
  FCanvas.SetHandle(dc);
  Paint();
  FCanvas.SetHandle(nullptr);
}

TCustomForm* GetParentForm(TControl* c, bool topLevel) {
  TCustomForm* found = nullptr;
  for (TControl* p = c; p; p = p->Parent()) {
    if (auto* f = dynamic_cast<TCustomForm*>(p)) {
      found = f;
      if (!topLevel) return f;
    }
  }
  return found;
}

// ---------------------------------------------------------------------------------------------
// Window calls

namespace vcl {
std::thread::id UiThread() {
  static const std::thread::id id = std::this_thread::get_id();  // the thread that set up the layer
  return id;
}
}  // namespace vcl

namespace {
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
  if (m.message != vcl::kCrossSendMessage) return false;
  auto* req = reinterpret_cast<CrossSend*>(m.lParam);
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

LRESULT SendMessage(HWND h, uint32_t msg, WPARAM w, LPARAM l) {
  if (std::this_thread::get_id() != vcl::UiThread()) {
    // Another thread: the user-interface thread runs it, and this one waits for the answer.
    if (!IsWindow(h)) return 0;
    CrossSend req;
    req.hwnd = h;
    req.msg = msg;
    req.w = w;
    req.l = l;
    if (!PostMessageA(CrossSendWindow(), vcl::kCrossSendMessage, 0, reinterpret_cast<LPARAM>(&req))) return 0;
    std::unique_lock<std::mutex> g(req.lock);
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
    auto proc = it->second;
    proc(m);
    return m.Result;
  }
  return 0;
}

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
  MessageProcs().erase(h);
  DestroyMessageWindow(h);
}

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

int MapWindowPoints(HWND from, HWND to, POINT* pts, unsigned count) {
  TWinControl* a = FindControl(from);
  TWinControl* b = FindControl(to);
  TPoint oa = a ? a->ClientToScreen(TPoint()) : TPoint();
  TPoint ob = b ? b->ClientToScreen(TPoint()) : TPoint();
  for (unsigned i = 0; i < count; ++i) {
    pts[i].x += oa.X - ob.X;
    pts[i].y += oa.Y - ob.Y;
  }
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
    case SM_XVIRTUALSCREEN: return d.Left;
    case SM_YVIRTUALSCREEN: return d.Top;
    case SM_CXVIRTUALSCREEN: return d.Width();
    case SM_CYVIRTUALSCREEN: return d.Height();
    default: return 0;
  }
}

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
  if (!tw || !tw->buffer) {
    // Not on screen: drawing goes to a scratch surface of the control's size.
    dc->Bind(std::make_shared<TSurface>(std::max(1, c->Width()), std::max(1, c->Height()), false), 0, 0,
             TRect(0, 0, c->Width(), c->Height()));
    return dc;
  }
  TPoint o = c->WindowOffset();
  TRect clip = VisibleRectOf(c);
  dc->Bind(tw->buffer, o.X, o.Y, clip);
  dc->OnRelease = [top](TDC* d) {
    TTopWindow* t = top->TopWindow();
    if (!t) return;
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
  if (after == HWND_TOPMOST) c->ExStyle |= WS_EX_TOPMOST;
  else if (after == HWND_NOTOPMOST) c->ExStyle &= ~WS_EX_TOPMOST;
  if (c->TopWindow()) c->TopWindow()->topmost = (c->ExStyle & WS_EX_TOPMOST) != 0;
  if (flags & SWP_NOACTIVATE) c->ExStyle |= WS_EX_NOACTIVATE;
  int l = (flags & SWP_NOMOVE) ? c->Left() : x, t = (flags & SWP_NOMOVE) ? c->Top() : y;
  int w = (flags & SWP_NOSIZE) ? c->Width() : cx, hh = (flags & SWP_NOSIZE) ? c->Height() : cy;
  c->SetBounds(l, t, w, hh);
  if (flags & SWP_SHOWWINDOW) c->Show();
  if (flags & SWP_HIDEWINDOW) c->Hide();
  if (!(flags & SWP_NOZORDER) && (after == HWND_TOPMOST || after == HWND_TOP)) c->BringToFront();
  return 1;
}

BOOL ShowWindow(HWND h, int cmd) {
  TWinControl* c = FindControl(h);
  if (!c) return 0;
  bool was = c->Visible();
  if (cmd == SW_HIDE) c->Hide();
  else {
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
  return c->ParentWindow;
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

HWND FindWindow(const UnicodeString* className, const UnicodeString* title) {
  if (!Application) return 0;
  for (TWinControl* w : Application->TopWindows()) {
    if (className && w->ClassName() != *className) continue;
    if (title && w->Caption() != *title) continue;
    return w->Handle();
  }
  return 0;
}

BOOL DestroyWindow(HWND h) {
  TWinControl* c = FindControl(h);
  if (!c) return 0;
  c->Hide();
  return 1;
}

void DragAcceptFiles(HWND, BOOL) {}

unsigned DragQueryFile(HDROP d, unsigned index, UnicodeString* out) {
  if (!d) return 0;
  if (index == 0xFFFFFFFFu) return unsigned(d->files.size());
  if (index >= d->files.size()) return 0;
  if (out) *out = d->files[index];
  return unsigned(d->files[index].size());
}

void DragFinish(HDROP d) { delete d; }
