/*
 * Turns the application's message stream into mouse events and visual states for a rectangle of a
 * host control, and paints that rectangle through the owner's drawing handler. AppMessage filters
 * and translates messages, DoEvent updates the state and fires the mouse event, and UpdateState
 * repaints when CalcState yields a different look. BtnCurState links both halves: it selects the
 * look and, through AcceptPoint, decides whether a point on a child reaches this panel. FHovered
 * and the held flags track messages, FInside and FPressed drive the state, and the two sets can
 * differ during a drag or over a child.
 */
#include "BtnPanelUnit.h"

#include <algorithm>
#include <memory>

using namespace controls;

TBtnPanel::TBtnPanel(TControl* host) : TComponent(host), FHost(host) {
  // Created without an owner, so the destructor has to delete it; its handler captures this and
  // must not outlive the panel.
  FHook = new TApplicationEvents(nullptr);
  FHook->OnMessage = [this](MSG& m, bool& handled) { AppMessage(m, handled); };
}

TBtnPanel::~TBtnPanel() { delete FHook; }

void TBtnPanel::SetBounds(int left, int top, int width, int height) {
  Left = left;
  Top = top;
  Width = width;
  Height = height;
}

void TBtnPanel::AddChild(TBtnPanel* child) {
  if (!child) return;
  FChildren.push_back(child);
  child->FParent = this;
}

bool TBtnPanel::PtInChild(int x, int y) const {
  for (const TBtnPanel* c : FChildren)
    if (PtInRect(c->Rect(), TPoint(x, y))) return true;
  return false;
}

bool TBtnPanel::AcceptPoint(int x, int y) const { return !(PtInChild(x, y) && BtnCurState == StateNormal); }

HWND TBtnPanel::HostWindow() const {
  if (!FHost) return 0;
  if (FHost->IsWinControl()) return static_cast<TWinControl*>(FHost)->Handle();
  return FHost->Parent() ? FHost->Parent()->Handle() : 0;
}

// Sees every message the application takes from its queue; marks none handled.
void TBtnPanel::AppMessage(MSG& msg, bool&) {
  if (!Enabled || !HostEnabled()) return;
  // Once hovered, messages for other windows count too; otherwise a pointer that jumps from the
  // panel onto another window would leave it lit.
  if (!FHovered && msg.hwnd != HostWindow()) return;
  switch (msg.message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: break;
    default: return;
  }
  TPoint p = FHost->ScreenToClient(TPoint(msg.pt.x, msg.pt.y));
  int x = p.X, y = p.Y;
  if (!AcceptPoint(x, y)) return;
  bool inside = PtInRect(Rect(), p);
  if (FHovered && !inside) {
    if (msg.message == WM_MOUSEMOVE) {
      FHovered = false;
      DoEvent(MsLeave, x, y);
    }
    return;
  }
  if (!FHovered && !inside) {
    if (FLeftHeld) DoEvent(MsDrag, x, y);
    // A release outside still goes through if its press began here; without it the panel would
    // stay pressed.
    bool goesOn = (msg.message == WM_LBUTTONUP && FLeftHeld) || (msg.message == WM_RBUTTONUP && FRightHeld);
    if (!goesOn) return;
  }
  int code = -1;
  switch (msg.message) {
    case WM_MOUSEMOVE:
      code = FHovered && FLeftHeld ? MsDrag : FHovered ? MsMove : MsEnter;
      FHovered = true;
      break;
    case WM_LBUTTONDOWN:
      FLeftHeld = true;
      code = MsLeftDown;
      break;
    case WM_LBUTTONUP:
      if (FLeftHeld) code = MsLeftUp;
      FLeftHeld = false;
      break;
    // FLeftHeld is not set here, so the release that follows a double click reports no MsLeftUp.
    case WM_LBUTTONDBLCLK: code = MsLeftDblClick; break;
    case WM_RBUTTONDOWN:
      FRightHeld = true;
      code = MsRightDown;
      break;
    case WM_RBUTTONUP:
      if (FRightHeld) code = MsRightUp;
      FRightHeld = false;
      break;
  }
  if (code != -1) DoEvent(code, x, y);
}

void TBtnPanel::DoEvent(int code, int x, int y) {
  int passed = code;
  bool update = false;
  switch (code) {
    case MsLeftDown:
      FPressed = true;
      BtnCurState = StatePressed;
      update = true;
      break;
    case MsLeftUp:
      FPressed = false;
      BtnCurState = PtInRect(Rect(), TPoint(x, y)) ? StateHover : StateNormal;
      update = true;
      break;
    case MsEnter:
    case MsLeave:
      if (FPressed) return;  // nothing at all while pressed
      FInside = code == MsEnter;
      BtnCurState = FInside ? StateHover : StateNormal;
      update = true;
      break;
    case MsMove:
      // FHovered stays true while the pointer is over a child, so coming back arrives as MsMove
      // and is passed on as MsEnter; moving onto a child is likewise passed on as MsLeave.
      if (!FInside) {
        FInside = true;
        BtnCurState = StateHover;
        passed = MsEnter;
        update = true;
      } else if (PtInChild(x, y)) {
        FInside = false;
        BtnCurState = StateNormal;
        passed = MsLeave;
        update = true;
      }
      break;
    default: break;
  }
  // The handler runs before the repaint, so fields it writes, such as Down, already count in
  // CalcState.
  vcl::FireEvent(OnPanelMsEvent, passed, x, y);
  if (update) UpdateState(BtnCurState);
}

void TBtnPanel::UpdateState(int state) {
  if (state != StateNormal && state != StateHover && state != StatePressed) return;
  int before = FDrawnState;
  CalcState();
  if (FDrawnState != before) PaintPanel(nullptr, true);
}

void TBtnPanel::CalcState() {
  int s = StateDisabled;
  if (Enabled && HostEnabled()) {
    s = BtnCurState;
    if (!StateEnter && s == StateHover) s = StateNormal;
    if (Down) s = StatePressed;
    // Too few looks fall back to the last one: with StateCount 2, pressed (2) becomes 1. The
    // disabled state skips this limit.
    if (StateCount <= s) s = std::max(0, StateCount - 1);
  }
  BtnCurState = FDrawnState = s;
}

void TBtnPanel::PaintParent(TCanvas* target) {
  if (FParent) FParent->PaintPanel(target, false);
}

void TBtnPanel::PaintChildren(TCanvas* target) {
  // Iterates over a copy, so a drawing handler may add children meanwhile. Passing false keeps
  // grandchildren out.
  for (TBtnPanel* c : std::vector<TBtnPanel*>(FChildren)) c->PaintPanel(target, false);
}

// What lies beneath the host (its background as the parent draws it) on dc, and with
// Transparent once more over r.
static void HostBackground(TControl* host, HDC dc, bool transparent, const TRect& r) {
  StyleServices()->DrawParentBackground(host, dc, nullptr);
  if (transparent) StyleServices()->DrawParentBackground(host, dc, &r);
}

void TBtnPanel::PaintPanel(TCanvas* canvas, bool family) {
  if (!FHost || (!canvas && (!FHost->IsWinControl() || !FHost->Showing()))) return;
  int w = FHost->Width(), h = FHost->Height();
  TRect r = Rect();
  std::unique_ptr<TOffscreen> first;
  TCanvas* target = canvas;
  if (!canvas) {
    first = std::make_unique<TOffscreen>(w, h);
    HostBackground(FHost, first->DC(), Transparent, r);
    target = first->Canvas();
  }
  if (OnPanelDrEvent) {
    CalcState();
    TOffscreen face(w, h);
    HostBackground(FHost, face.DC(), Transparent, r);
    if (Transparent && FParent && family && !canvas) {
      PaintParent(target);
      face.Canvas()->CopyRect(r, target, r);
    }
    vcl::FireEvent(OnPanelDrEvent, BtnCurState, r, face.Canvas());
    if (Transparent) {
      // Constant alpha for the whole rectangle: 255 replaces what lies beneath, 0 leaves it
      // unchanged.
      BLENDFUNCTION blend{AC_SRC_OVER, 0, TransparentValue, 0};
      AlphaBlend(target->Handle(), r.Left, r.Top, r.Width(), r.Height(), face.DC(), r.Left, r.Top, r.Width(),
                 r.Height(), blend);
    } else {
      BitBlt(target->Handle(), r.Left, r.Top, r.Width(), r.Height(), face.DC(), r.Left, r.Top, SRCCOPY);
    }
    if (family) PaintChildren(target);
  }
  if (first) {
    HWND hw = static_cast<TWinControl*>(FHost)->Handle();
    HDC dc = GetDC(hw);
    BitBlt(dc, r.Left, r.Top, r.Width(), r.Height(), first->DC(), r.Left, r.Top, SRCCOPY);
    ReleaseDC(hw, dc);
  }
}
