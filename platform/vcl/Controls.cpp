// TControl, the control canvases, graphic controls and custom controls.
#include "Controls.h"

#include <algorithm>

#include "Application.h"
#include "ControlsPrivate.h"

using vcl::IsMouseMsg;
using vcl::VisibleRectOf;

namespace {

// Translates the key and button bits of a mouse message. These bits have no flag for Alt, so ssAlt
// is not set here.
TShiftState ShiftFromKeys(WPARAM keys) {
  TShiftState s;
  if (keys & MK_SHIFT) s << ssShift;
  if (keys & MK_CONTROL) s << ssCtrl;
  if (keys & MK_LBUTTON) s << ssLeft;
  if (keys & MK_RBUTTON) s << ssRight;
  if (keys & MK_MBUTTON) s << ssMiddle;
  return s;
}

// The control's rectangle in coordinates of its top-level window, before clipping by its parents.
TRect DeviceRectOf(const TControl* c) {
  TPoint o = c->WindowOffset();
  return TRect(o.X, o.Y, o.X + c->Width(), o.Y + c->Height());
}

}  // namespace

namespace vcl {

// The wheel is left out although it lies in the range: its message has screen coordinates, and
// Dispatch sends it to DoMouseWheel instead of WMMouse.
bool IsMouseMsg(uint32_t m) { return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST && m != WM_MOUSEWHEEL; }

// Cuts the control's rectangle down by each parent below the top-level window and then by that
// window's size. The result can be empty for a control scrolled or placed outside its parent.
// Visibility flags are not looked at.
TRect VisibleRectOf(const TControl* c) {
  TRect r = DeviceRectOf(c);
  if (!c->IsTopLevel())
    for (TWinControl* p = c->Parent(); p && !p->IsTopLevel(); p = p->Parent()) r = r.Intersect(DeviceRectOf(p));
  TWinControl* top = c->TopLevel();
  if (top) r = r.Intersect(TRect(0, 0, top->Width(), top->Height()));
  return r;
}

}  // namespace vcl

// ---------------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
  ControlStyle << csCaptureMouse << csClickEvents << csSetCaption << csDoubleClicks;
  // Messages sent by Perform go through this replaceable function, so code can put its own handler
  // in front of WndProc.
  WindowProc = [this](TMessage& m) { WndProc(m); };
  // A change made to the font itself ends the inheritance from the parent. Code that copies the
  // parent's font must therefore take this hook off first.
  FFont.OnChange = [this](TObject*) {
    FParentFont = false;
    ParentFontChanged();
  };
}

TControl::~TControl() {
  // The application lets go of the control before anything else is torn down.
  if (Application) Application->ForgetControl(this);
  if (FParent) {
    // The area has to be marked while the parent link still leads to the window.
    Invalidate();
    FParent->RemoveControl(this);
  }
  FParent = nullptr;
}

// Tells this control, then hands its font down to the children that follow their parent, and
// through them further down. A child with a font of its own stops the descent along its branch.
void TControl::ParentFontChanged() {
  Perform(CM_FONTCHANGED);
  if (IsWinControl()) {
    auto* w = static_cast<TWinControl*>(this);
    for (int i = 0; i < w->ControlCount(); ++i) {
      TControl* c = w->Controls(i);
      if (c->FParentFont) {
        auto keep = c->FFont.OnChange;
        // With the hook in place the copy would count as a change by the user, and clear the
        // child's FParentFont.
        c->FFont.OnChange = nullptr;
        c->FFont.Assign(FFont);
        c->FFont.OnChange = keep;
        c->ParentFontChanged();
      }
    }
  }
  Invalidate();
}

// Passes the colour down in the same way; FParentColor needs no guarding, since the field is
// written directly.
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
  // Cleared even when the colour is the same: choosing a colour ends the inheritance, so later
  // changes of the parent no longer reach this control.
  FParentColor = false;
  if (c == FColor) return;
  FColor = c;
  Perform(CM_COLORCHANGED);
  ParentColorChanged();
  Invalidate();
}

void TControl::SetParentColor(bool v) {
  FParentColor = v;
  // Without a parent just the flag is kept, and SetParent applies it once there is one.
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

void TControl::SetCursor(TCursor c) {
  FCursor = c;
  Perform(CM_CURSORCHANGED);
}

void TControl::SetAlign(TAlign a) {
  if (a == FAlign) return;
  FAlign = a;
  if (FParent) FParent->Realign();
}

// The order matters: the old place is marked while the old parent is still linked, the control
// changes lists, then it takes over font and colour and is aligned, and last the new place is
// marked. A null parent detaches it.
void TControl::SetParent(TWinControl* p) {
  if (p == FParent) return;
  if (p == this) return;
  Invalidate();
  if (FParent) FParent->RemoveControl(this);
  if (p) p->InsertControl(this);
  if (p) {
    // Setting the flag to true again is what copies the new parent's font, and likewise its colour
    // below.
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
  // A hidden control must not go on holding the mouse, or other controls would miss its messages.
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

// Each control up to the top-level one must be visible, and that window must be shown. A chain
// that ends in a control without a window answers false.
bool TControl::Showing() const {
  const TControl* c = this;
  while (c) {
    if (!c->FVisible) return false;
    if (!c->FParent || c->IsTopLevel()) {
      if (!c->IsWinControl()) return false;
      const TTopWindow* t = static_cast<const TWinControl*>(c)->TopWindow();
      return t && t->shown;
    }
    c = c->FParent;
  }
  return false;
}

// A limit of 0 means none. The maximum is applied after the minimum and wins a conflict: with a
// minimum of 100 and a maximum of 80, a width of 50 becomes 100 and then 80.
void TControl::SetBounds(int l, int t, int w, int h) {
  if (Constraints.MinWidth > 0 && w < Constraints.MinWidth) w = Constraints.MinWidth;
  if (Constraints.MaxWidth > 0 && w > Constraints.MaxWidth) w = Constraints.MaxWidth;
  if (Constraints.MinHeight > 0 && h < Constraints.MinHeight) h = Constraints.MinHeight;
  if (Constraints.MaxHeight > 0 && h > Constraints.MaxHeight) h = Constraints.MaxHeight;
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  // Unchanged bounds cause no repaint, no realigning and no Resize call. The comparison uses the
  // limited size, so a request cut back to the present size stops here too.
  if (l == FLeft && t == FTop && w == FWidth && h == FHeight) return;
  // Marked before and after the move, so that both the uncovered area and the new one are
  // repainted.
  Invalidate();
  FLeft = l;
  FTop = t;
  FWidth = w;
  FHeight = h;
  Invalidate();
  if (FParent && FAlign != alNone) FParent->Realign();
  Resize();
}

bool TControl::IsTopLevel() const {
  if (!IsWinControl()) return false;
  if (!FParent) return true;
  uint32_t style = static_cast<const TWinControl*>(this)->Style;
  // A popup counts as top-level even with a parent, unless it is also a child window.
  return (style & WS_POPUP) && !(style & WS_CHILD);
}

TWinControl* TControl::TopLevel() const {
  const TControl* c = this;
  while (c->FParent && !c->IsTopLevel()) c = c->FParent;
  // A windowless control with no parent has no top-level window and gets null.
  return c->IsWinControl() ? const_cast<TWinControl*>(static_cast<const TWinControl*>(c)) : nullptr;
}

// Adds up positions from the control to just below its top-level window. That window's own Left
// and Top are left out because they are a place on the screen.
TPoint TControl::WindowOffset() const {
  TPoint o;
  const TControl* c = this;
  while (c->FParent && !c->IsTopLevel()) {
    o.X += c->FLeft;
    o.Y += c->FTop;
    c = c->FParent;
  }
  return o;
}

// For a control at (10, 5) in a panel at (20, 30) of a window at (100, 100), the point (1, 1)
// becomes (131, 136).
TPoint TControl::ClientToScreen(TPoint p) const {
  TPoint o = WindowOffset();
  TWinControl* top = TopLevel();
  int sx = top ? top->Left() : 0, sy = top ? top->Top() : 0;
  return TPoint(p.X + o.X + sx, p.Y + o.Y + sy);
}

TPoint TControl::ScreenToClient(TPoint p) const {
  // The control's origin on the screen is the whole difference between the two systems, so
  // subtracting it reverses ClientToScreen.
  TPoint o = ClientToScreen(TPoint(0, 0));
  return TPoint(p.X - o.X, p.Y - o.Y);
}

// Through the screen, which also holds for a popup whose parent is only its owner.
TPoint TControl::ClientToParent(TPoint p, TWinControl* ancestor) const {
  TWinControl* to = ancestor ? ancestor : FParent;
  if (!to) return p;
  return to->ScreenToClient(ClientToScreen(p));
}

TPoint TControl::ParentToClient(TPoint p, TWinControl* ancestor) const {
  TPoint o = ClientToParent(TPoint(0, 0), ancestor);
  return TPoint(p.X - o.X, p.Y - o.Y);
}

// Takes client coordinates and adds the visible part to the window's dirty rectangle; nothing is
// painted here. As one rectangle holds all marks, two distant areas also take in what lies between
// them. A control without a window marks nothing.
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
  // Passed up through the parents, since a plain control has no window of its own to update.
  if (FParent) FParent->Update();
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

// Runs the handler at once and answers its Result, without a message queue.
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
      // With the capture, the release arrives even when the pointer has left the control.
      if (ControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
      if (ControlStyle.Contains(csClickEvents)) FClicked = true;
      MouseDown(mbLeft, s, x, y);
      break;
    case WM_LBUTTONDBLCLK:
      if (ControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
      // FClicked is not set here, so the release after a double click does not fire another Click.
      // A control without csDoubleClicks gets a plain press instead and clicks again.
      if (ControlStyle.Contains(csClickEvents)) DblClick();
      MouseDown(mbLeft, TShiftState(s.bits | ssDouble), x, y);
      break;
    case WM_LBUTTONUP:
      if (ControlStyle.Contains(csCaptureMouse)) SetMouseCapture(false);
      if (FClicked) {
        // Cleared before Click runs, so messages handled inside it cannot click a second time.
        // Releasing outside the client area gives up the click, yet MouseUp still follows.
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
  // The point stays in screen coordinates, as the wheel message has it; the keys are in the low
  // word of WParam and the wheel's movement in the high word.
  TPoint p(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
  OnMouseWheel(this, ShiftFromKeys(LOWORD(m.WParam)), GET_WHEEL_DELTA_WPARAM(m.WParam), p, handled);
  m.Result = handled ? 1 : 0;
  // Default handling follows when no handler took the wheel.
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
  TWinControl* parent = FParent;
  if (!parent) return;
  // Moved among its siblings, never out of its parent: the focus, the capture and the control
  // under the pointer stay as they were.
  auto move = [&](auto& siblings, auto* self) {
    auto it = std::find(siblings.begin(), siblings.end(), self);
    if (it == siblings.end()) return;
    siblings.erase(it);
    if (top) siblings.push_back(self);
    else siblings.insert(siblings.begin(), self);
  };
  // Windowed and windowless controls are kept in separate lists, so a control changes its place
  // within its own kind. The end of the list is the top.
  if (IsWinControl()) move(parent->FWindows, static_cast<TWinControl*>(this));
  else move(parent->FGraphics, this);
  Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Control canvases

TControlCanvas::~TControlCanvas() {
  if (Application) Application->ForgetCanvas(this);
  FreeHandle();
}

void TControlCanvas::SetControl(TControl* c) {
  // The old DC was made for the previous control's place and size.
  FreeHandle();
  FControl = c;
}

// Gives back a DC taken outside painting and signs the canvas off from the application. It is also
// called when the canvas has none.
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
      // The parent's DC is narrowed to the control. With the origin at (20, 30), a 40x10 control
      // at (5, 5) moves it to (25, 35) and limits the clip to (25, 35, 65, 45).
      dc->OriginX += FControl->Left();
      dc->OriginY += FControl->Top();
      dc->BaseClip = dc->BaseClip.Intersect(
          TRect(dc->OriginX, dc->OriginY, dc->OriginX + FControl->Width(), dc->OriginY + FControl->Height()));
      // The new clip must be in force before the background is drawn, or that would spill over the
      // siblings.
      dc->ApplyClip();
      TWinControl::DrawParentBackground(FControl, dc, nullptr);
    }
  }
  (void)top;
  if (!dc) return;
  FDC = dc;
  FOwnsDC = true;
  // Signed on here and off in ReleaseDirect, so the application knows which canvases hold a
  // window's DC.
  if (Application) Application->RegisterDirectCanvas(this);
}

// ---------------------------------------------------------------------------------------------
// TGraphicControl

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner), FCanvas(this) {}

// Released in the destructor's body, while the control the canvas points to still has its members.
TGraphicControl::~TGraphicControl() { FCanvas.ReleaseDirect(); }

void TGraphicControl::Dispatch(TMessage& m) {
  if (m.Msg == WM_PAINT) {
    // WParam carries the DC to paint on. Without one, or while the control is being destroyed, the
    // message is swallowed.
    if (m.WParam && !ComponentState.Contains(csDestroying)) {
      // SetHandle would free an old DC too, but would leave the canvas signed on with the
      // application.
      FCanvas.ReleaseDirect();
      FCanvas.SetHandle(reinterpret_cast<HDC>(m.WParam));
      Paint();
      // The DC belongs to the sender and is borrowed for the length of Paint; a later use of the
      // canvas has to get its own.
      FCanvas.SetHandle(nullptr);
    }
    return;
  }
  TControl::Dispatch(m);
}

// ---------------------------------------------------------------------------------------------
// TCustomControl

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner), FCanvas(this) {}

TCustomControl::~TCustomControl() { FCanvas.ReleaseDirect(); }

// Lends the window's paint DC to the canvas for one Paint call, after giving up any DC taken
// outside painting.
void TCustomControl::PaintWindow(HDC dc) {
  FCanvas.ReleaseDirect();
  FCanvas.SetHandle(dc);
  Paint();
  FCanvas.SetHandle(nullptr);
}
