// Input: the events of the backend and the tests routed to the controls, with the keys and
// buttons held, logical capture, focus, the active window and the list of top-level windows.
// The windowed controls' side of them (focus leaving a hidden control, key preview of the
// form, the top-level window of a shown control) is here too, where the forms are known.
#include <algorithm>
#include <set>

#include "Backend.h"
#include "Forms.h"

namespace {
// Turns input events into window messages and sends them to the control that should get them.
// Input and the Inject methods only queue; DeliverInput takes one event and passes it to the mouse
// or key path, which picks a target from the capture, focus, active window and stacking order,
// runs the hooks and then dispatches. The held keys and buttons here are shared by those paths and
// the state queries. Handlers can free controls at almost any step, so window handles are kept
// across calls and looked up again with FindControl.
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

// Buttons are held in g_buttons, not among the keys, so their codes are answered separately. Only
// the high bit is set, which makes the result negative while held; the toggle state of lock keys
// is not reported.
int16_t GetKeyState(int vk) {
  bool down = g_keysDown.count(vk) > 0;
  if (vk == VK_LBUTTON) down = g_buttons & MK_LBUTTON;
  if (vk == VK_RBUTTON) down = g_buttons & MK_RBUTTON;
  if (vk == VK_MBUTTON) down = g_buttons & MK_MBUTTON;
  return down ? int16_t(0x8000) : 0;
}

// ---------------------------------------------------------------------------------------------
// The application's input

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
  if (FFocusLost && (FFocusLost == c || (c->IsWinControl() && static_cast<TWinControl*>(c)->ContainsControl(FFocusLost))))
    FFocusLost = nullptr;
  if (FMoving == c) FMoving = nullptr;
  if (c == FHint) {
    FHint = nullptr;
    FHintShown = false;
  }
  // Entries are set to null rather than removed, so the modal stack keeps its length and the other
  // forms keep their places.
  for (auto*& f : FModalStack)
    if (f == c) f = nullptr;
  FReleased.erase(std::remove(FReleased.begin(), FReleased.end(), c), FReleased.end());
}

void TApplication::SetCaptureControl(TControl* c) {
  if (c == FCapture) return;
  TControl* old = FCapture;
  // The new owner is in place before the old one is told, so a handler that asks for the capture
  // sees the new state. Setting the same control again ends at the first line, which stops a loop.
  FCapture = c;
  if (old) old->Perform(WM_CAPTURECHANGED, 0, 0);
}

void TApplication::SetFocusedControl(TWinControl* c) {
  if (c == FFocus) return;
  TWinControl* old = FFocus;
  FFocus = c;
  // FFocus already names c here, and the handler may call back into this method; the next test
  // notices that and leaves the later choice alone.
  if (old) old->Perform(WM_KILLFOCUS, c ? c->Handle() : 0);
  if (FFocus != c) return;  // the old owner moved the focus on
  if (c) {
    // A control of a popup that the form only owns does not become the form's active control.
    if (auto* f = GetParentForm(c)) {
      if (f != c && f->TopLevel() == c->TopLevel()) f->ActiveControl = c;
    }
    TWinControl* top = c->TopLevel();
    // The window becomes active by assignment alone: no CM_ACTIVATE, no OnActivate and no raising,
    // unlike SetActiveWindow.
    if (top && FActive != top && !(top->ExStyle & WS_EX_NOACTIVATE)) FActive = top;
    c->Perform(WM_SETFOCUS, old ? old->Handle() : 0);
  }
}

// The order is fixed: the old window hears of its deactivation, the new one is raised, then it
// hears of its activation, and last the focus is settled. A focus that a handler already placed
// inside w is kept.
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
    // A form gives the focus to its active control; a popup takes it itself. While another
    // program has the keyboard, the focus waits for the return.
    if (FProgramFocused && (!FFocus || FFocus->TopLevel() != w)) {
      auto* f = dynamic_cast<TCustomForm*>(w);
      if (f && f->ActiveControl && f->ActiveControl->CanFocus()) SetFocusedControl(f->ActiveControl);
      else if (w->CanFocus()) SetFocusedControl(w);
    }
  }
}

// Focus passing between the program's own windows is no loss; the backend tells only when
// none of them keeps the keyboard.
void TApplication::SetProgramFocused(bool focused) {
  if (focused == FProgramFocused) return;
  FProgramFocused = focused;
  if (!focused) {
    TWinControl* old = FFocus;
    // Remembered so that the return of the keyboard can restore it. ForgetControl clears it if the
    // control goes away in between.
    FFocusLost = old;
    FFocus = nullptr;
    if (old) old->Perform(WM_KILLFOCUS, 0);
    return;
  }
  TWinControl* back = FFocusLost;
  FFocusLost = nullptr;
  // Something took the focus while the program was in the background; that choice wins over the
  // remembered control.
  if (FFocus) return;
  // The remembered control counts only if it can still take the focus and its top-level window is
  // shown. Otherwise the active form's active control is tried, then the form itself, or an active
  // window that is no form.
  if (!back || !back->CanFocus() || !back->TopLevel() || !back->TopLevel()->TopWindow() ||
      !back->TopLevel()->TopWindow()->shown) {
    back = nullptr;
    if (auto* f = dynamic_cast<TCustomForm*>(FActive))
      back = f->ActiveControl && f->ActiveControl->CanFocus() ? f->ActiveControl : f;
    else if (FActive && FActive->CanFocus())
      back = FActive;
  }
  if (back) SetFocusedControl(back);
}

void TApplication::SetCursorPos(TPoint p) {
  // Recorded here as well as sent to the backend, so the position is right even without one.
  FCursorPos = p;
  if (FBackend) FBackend->WarpPointer(p);
}

void TApplication::AddTopWindow(TWinControl* w) {
  // Removing first keeps a window from being listed twice. It also clears FActive when w was the
  // active window.
  RemoveTopWindow(w);
  FTopWindows.insert(FTopWindows.begin(), w);
  RaiseTopWindow(w);
}

void TApplication::RemoveTopWindow(TWinControl* w) {
  FTopWindows.erase(std::remove(FTopWindows.begin(), FTopWindows.end(), w), FTopWindows.end());
  if (FActive == w) FActive = nullptr;
}

void TApplication::BringToFront() {
  TWinControl* w = FActive ? FActive : FMainForm;
  if (w && w->Visible()) w->BringToFront();
}

// Front first; top-most windows stay in front of the others.
void TApplication::RaiseTopWindow(TWinControl* w) {
  auto it = std::find(FTopWindows.begin(), FTopWindows.end(), w);
  if (it == FTopWindows.end()) return;
  FTopWindows.erase(it);
  FTopWindows.insert(FTopWindows.begin(), w);
  // What the window owns, however deep, stays in front of it, in its own order.
  auto ownedBy = [](TWinControl* x, TWinControl* owner) {
    // The limit of 32 steps ends the walk even if owners form a circle.
    for (int depth = 0; x && depth < 32; ++depth) {
      x = FindControl(x->OwnerWindow());
      if (x == owner) return true;
    }
    return false;
  };
  // Example, front first: raising w in A, w, P, B, where w owns P, gives w, A, P, B and then P, w,
  // A, B. If A is top-most, the second partition makes it A, P, w, B. Both must be stable to keep
  // the order within each group.
  std::stable_partition(FTopWindows.begin(), FTopWindows.end(), [&](TWinControl* x) { return ownedBy(x, w); });
  std::stable_partition(FTopWindows.begin(), FTopWindows.end(),
                        [](TWinControl* x) { return x->TopWindow() && x->TopWindow()->topmost; });
}

TWinControl* TApplication::TopWindowAt(TPoint p) const {
  // The list runs front to back, so the first window that accepts the point hides those behind it.
  for (TWinControl* w : FTopWindows) {
    if (!w->TopWindow() || !w->TopWindow()->shown) continue;
    if (w->TopWindow()->tooltip) continue;  // hints let the pointer through
    if (!w->BoundsRect().Contains(p)) continue;
    // A polygon-shaped window lets the pointer through outside its shape.
    const TRegion* rg = w->WindowRegion();
    // The region is measured from the window's corner: screen point (130, 80) over a window at
    // (100, 50) tests (30, 30).
    if (rg && !rg->polygon.empty() && !rg->ContainsPixel(p.X - w->Left(), p.Y - w->Top())) continue;
    return w;
  }
  return nullptr;
}

// A child answering HTTRANSPARENT to the hit test lets the pointer through to what lies beneath.
TWinControl* TApplication::WindowAt(TWinControl* top, TPoint p, bool allowDisabled) const {
  TWinControl* w = top;
  for (bool descended = true; descended;) {
    descended = false;
    TPoint q = w->ScreenToClient(p);
    // The highest index is tried first, so it wins where siblings overlap. Each child found
    // becomes the next parent to search, until no child takes the point.
    for (int i = w->WinControlCount() - 1; i >= 0; --i) {
      TWinControl* c = w->WinControls(i);
      // Such a child has a window of its own, which TopWindowAt finds.
      if (c->IsTopLevel()) continue;
      // The hit test comes last because it runs the control's own code; it is asked only of
      // children that otherwise qualify.
      if (c->Visible() && (allowDisabled || c->Enabled()) && c->BoundsRect().Contains(q) &&
          c->Perform(WM_NCHITTEST, 0, MAKELPARAM(p.X, p.Y)) != HTTRANSPARENT) {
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
  // A window keeps the modal level at which it was shown. A main form shown at level 0 is shut out
  // once the level is 1, while a dialog shown at level 1 still takes input.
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
  // The move comes first so that hover, enter messages and hints are settled before the press.
  InjectMouseMove(x, y);
  InjectMouseDown(mbLeft, x, y);
  InjectMouseUp(mbLeft, x, y);
}

void TApplication::InjectWheel(int delta) {
  TInputEvent e;
  e.kind = TInputEvent::Wheel;
  // The position is taken when the event is queued, so a mouse move still waiting in the queue
  // does not count.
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

void TApplication::InjectProgramFocus(bool focused) {
  TInputEvent e;
  e.kind = TInputEvent::ProgramFocus;
  e.focused = focused;
  FInput.push_back(e);
}

// The pointer's control counts disabled ones too, as the system's hover does: they get their
// enter, leave and hint, while presses and moves pass through them to the parent.
void TApplication::UpdateHover(TPoint p, TWinControl*) {
  TWinControl* top = TopWindowAt(p);
  TControl* c = nullptr;
  // Over a window blocked by a modal one c stays null, so the control left behind still gets its
  // leave message.
  if (top && AcceptsInput(top)) {
    TWinControl* w = WindowAt(top, p, true);
    c = w->ControlAtPos(w->ScreenToClient(p), true, false);
    // Without a control found at that point inside it, the window itself is the one hovered.
    if (!c) c = w;
  }
  if (c == FMouse) {
    // Over a sizeable form the pointer changes at the edges, within one control.
    auto* form = dynamic_cast<TCustomForm*>(top);
    if (Screen && form && form->Sizeable()) Screen->SetCursor(Screen->Cursor());
    return;
  }
  TControl* old = FMouse;
  FMouse = c;
  if (old) old->Perform(CM_MOUSELEAVE, 0, 0);
  // The leave handler may have changed the hover or freed c, in which case ForgetControl has
  // cleared FMouse; comparing before using c covers both.
  if (FMouse == c && c) c->Perform(CM_MOUSEENTER, 0, 0);
  HintChanged(FMouse);
  if (Screen) Screen->SetCursor(Screen->Cursor());
}

// Starts a drag that DeliverMouse carries on. The start point and bounds are kept, and each move
// is worked out from them rather than from the previous step, so rounding at a size limit does not
// add up.
void TApplication::StartWindowMove(TWinControl* top, int hit) {
  if (!top || !top->IsTopLevel()) return;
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
  // A running drag takes every mouse event, so no control sees moves or presses until a button is
  // released.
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
        // Dragging the left edge by dx = -20 turns a width of 300 into 320.
        int w = r.Width() + (right ? dx : left ? -dx : 0), h = r.Height() + (bottom ? dy : topEdge ? -dy : 0);
        w = std::max(w, 16);
        h = std::max(h, 16);
        // Limits of zero or less are ignored. The maximum is applied after the minimum and so wins
        // if the two conflict.
        const TSizeConstraints& c = FMoving->Constraints;
        if (c.MinWidth > 0) w = std::max(w, c.MinWidth);
        if (c.MaxWidth > 0) w = std::min(w, c.MaxWidth);
        if (c.MinHeight > 0) h = std::max(h, c.MinHeight);
        if (c.MaxHeight > 0) h = std::min(h, c.MaxHeight);
        // The position comes from the limited size, so once a limit is reached the dragged edge
        // stops and the opposite edge does not move.
        int l = left ? r.Right - w : r.Left, t = topEdge ? r.Bottom - h : r.Top;
        FMoving->SetBounds(l, t, w, h);
      }
    } else if (e.kind == TInputEvent::MouseUp) {
      // The button has to be cleared here, because the return below skips the normal bookkeeping.
      g_buttons &= ~bit;
      FMoving = nullptr;
    }
    return;
  }
  if (e.kind == TInputEvent::Leave) {
    // During a capture the leave is ignored, since the captured control goes on receiving the
    // mouse.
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
    // A control without a window cannot receive messages itself, so its parent gets them on its
    // behalf.
    win = FCapture->IsWinControl() ? static_cast<TWinControl*>(FCapture) : FCapture->Parent();
    top = win ? win->TopLevel() : nullptr;
  } else {
    top = TopWindowAt(p);
    if (top && !AcceptsInput(top)) top = nullptr;
    if (top) win = WindowAt(top, p);
  }
  // Held buttons are updated before the check for a target; otherwise a release outside every
  // window would leave the button down.
  if (e.kind == TInputEvent::MouseDown) g_buttons |= bit;
  if (e.kind == TInputEvent::MouseUp) g_buttons &= ~bit;
  if (!win) return;
  uint32_t msg = WM_MOUSEMOVE;
  if (e.kind == TInputEvent::MouseDown) CancelHint();
  // Without a capture the window under the pointer says which part of it lies there, on every
  // move and press; its frame and caption parts get the non-client messages instead.
  if (!FCapture && (e.kind == TInputEvent::MouseMove || e.kind == TInputEvent::MouseDown)) {
    const HWND under = win->Handle();
    TWinControl* h = win;
    LRESULT ht = HTCLIENT;
    // A sizeable form's edges lie over whatever it holds there.
    auto* form = dynamic_cast<TCustomForm*>(top);
    const LRESULT edge = form && form->Sizeable() ? form->Perform(WM_NCHITTEST, 0, MAKELPARAM(p.X, p.Y)) : HTCLIENT;
    // The test relies on the Windows edge codes being consecutive, from HTLEFT to HTBOTTOMRIGHT.
    const bool onEdge = edge >= HTLEFT && edge <= HTBOTTOMRIGHT;
    if (onEdge) {
      h = form;
      ht = edge;
    }
    while (!onEdge) {
      ht = h->Perform(WM_NCHITTEST, 0, MAKELPARAM(p.X, p.Y));
      // A transparent answer passes the question up to the parent; without a parent the answer
      // stands and is filtered out below.
      if (ht == HTTRANSPARENT && h->Parent()) {
        h = h->Parent();
        continue;
      }
      break;
    }
    // The hit test may have closed or freed what lay under the pointer.
    HWND target = h->Handle();
    // HTNOWHERE is 0 and the transparent and error codes are negative, so only real frame and
    // caption parts get through.
    if (ht != HTCLIENT && ht > HTNOWHERE && FindControl(target)) {
      uint32_t nc = WM_NCMOUSEMOVE;
      if (e.kind == TInputEvent::MouseDown) {
        uint64_t now = Now();
        // A double click needs the same window and button, the time limit and at most 2 pixels of
        // movement each way. FLastWasDouble makes a third quick press count as a single one.
        const bool dbl = !FLastWasDouble && FLastDownWnd == target && FLastDownButton == e.button &&
                         now - FLastDownTime <= DoubleClickTime && std::abs(p.X - FLastDownPt.X) <= 2 &&
                         std::abs(p.Y - FLastDownPt.Y) <= 2;
        FLastDownWnd = target;
        FLastDownButton = e.button;
        FLastDownTime = now;
        FLastDownPt = p;
        FLastWasDouble = dbl;
        // A middle press on the frame has no message here, yet it is still used up by the return
        // below.
        nc = e.button == mbRight ? WM_NCRBUTTONDOWN : e.button == mbLeft ? (dbl ? WM_NCLBUTTONDBLCLK : WM_NCLBUTTONDOWN) : 0;
      }
      if (nc) {
        MSG m{target, nc, WPARAM(ht), MAKELPARAM(p.X, p.Y), uint32_t(Now()), {p.X, p.Y}};
        if (!RunHooks(m)) DispatchMsg(m);
      }
      return;
    }
    win = FindControl(under);
    if (!win || !win->TopLevel()) return;
  }
  if (e.kind == TInputEvent::MouseDown) {
    // The focus moves before the press arrives, so that whoever loses it reacts first.
    TWinControl* focusTo = nullptr;
    // A control with TabStop takes the focus itself. Otherwise the focus moves only if it is in
    // another window and top is no popup, so pressing a plain panel leaves the focus where it was
    // in that window.
    if (win->TabStop && win->CanFocus()) focusTo = win;
    else if (FFocus && FFocus->TopLevel() != top && top && !(top->TopWindow() && top->TopWindow()->popup)) {
      auto* f = dynamic_cast<TCustomForm*>(top);
      focusTo = f && f->ActiveControl && f->ActiveControl->CanFocus() ? f->ActiveControl : top;
    }
    HWND pressed = win->Handle();
    // Activation comes before the focus, because SetActiveWindow may place the focus by itself.
    // Popups and no-activate windows take the press without deactivating the current window.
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
    // These tables are indexed by the button value, so their order must match TMouseButton: left,
    // right, middle.
    static const uint32_t down[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static const uint32_t dblc[] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
    msg = dbl ? dblc[e.button] : down[e.button];
  } else if (e.kind == TInputEvent::MouseUp) {
    static const uint32_t up[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    msg = up[e.button];
  }
  // The flags show the state after the event: a press includes its own button and a release does
  // not.
  uint32_t keys = g_buttons;
  if (g_keysDown.count(VK_SHIFT)) keys |= MK_SHIFT;
  if (g_keysDown.count(VK_CONTROL)) keys |= MK_CONTROL;
  // Converted only now, because activation and focus handlers may have moved the window.
  TPoint c = win->ScreenToClient(p);
  MSG m{win->Handle(), msg, WPARAM(keys), MAKELPARAM(c.X, c.Y), uint32_t(Now()), {p.X, p.Y}};
  if (RunHooks(m)) return;
  DispatchMsg(m);
}

void TApplication::DeliverKey(const TInputEvent& e) {
  if (e.kind == TInputEvent::KeyDown) {
    g_keysDown.insert(e.key);
    // The event's modifiers count as held keys, so an injected Ctrl+C needs no separate press of
    // Ctrl.
    if (e.shift.Contains(ssShift)) g_keysDown.insert(VK_SHIFT);
    if (e.shift.Contains(ssCtrl)) g_keysDown.insert(VK_CONTROL);
    if (e.shift.Contains(ssAlt)) g_keysDown.insert(VK_MENU);
  }
  TWinControl* target = FFocus ? FFocus : FActive ? FActive : FMainForm;
  if (!target || !AcceptsInput(target->TopLevel())) {
    // With nobody to receive it, a release must still clear the key and the modifiers, or they
    // would stay held.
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
      // Control characters are made from key-downs further below; passing them here too would
      // deliver them twice.
      if (ch < 0x20) continue;
      // The focus is looked up for each character, so one that moves it sends the rest to the new
      // control. Characters outside the basic plane arrive as two messages, one per UTF-16 unit.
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
  // Bit 0 is a repeat count of one, bit 29 marks Alt, and bits 30 and 31 mark a release. A plain
  // press gives 1, a press with Alt 0x20000001, and a plain release 0xC0000001.
  LPARAM lp = 1 | (alt ? (1 << 29) : 0) | (down ? 0 : (LPARAM(3) << 30));
  if (down) CancelHint();
  MSG m{target->Handle(), msg, WPARAM(e.key), lp, uint32_t(Now()), {FCursorPos.X, FCursorPos.Y}};
  HWND targetWnd = m.hwnd;
  if (!RunHooks(m)) {
    // Key-downs go to the control as a reflected message first, as the VCL's key check does.
    // A hook may have freed the control meanwhile.
    if (TWinControl* t = FindControl(targetWnd)) {
      LRESULT r = t->Perform(down ? CN_KEYDOWN : CN_KEYUP, m.wParam, m.lParam);
      // A non-zero answer means the control used the key, so the ordinary message is not sent. The
      // control is looked up again because its handler may have freed it.
      if (!r && FindControl(m.hwnd)) DispatchMsg(m);
    }
  }
  target = FindControl(targetWnd);
  if (down && !alt) {
    // What TranslateMessage makes of a key-down: the control characters.
    WORD ch = 0;
    bool ctrl = g_keysDown.count(VK_CONTROL) > 0;
    // Ctrl with a letter gives its place in the alphabet: Ctrl+C is 'C' - 'A' + 1 = 3.
    if (ctrl && e.key >= 'A' && e.key <= 'Z') ch = WORD(e.key - 'A' + 1);
    else if (e.key == VK_BACK) ch = 8;
    else if (e.key == VK_TAB) ch = 9;
    else if (e.key == VK_RETURN) ch = 13;
    else if (e.key == VK_ESCAPE) ch = 27;
    if (ch) {
      // The character goes to whoever has the focus now, which may differ from the control that
      // got the key-down.
      TWinControl* t = FFocus ? FFocus : target;
      if (t) {
        MSG c{t->Handle(), WM_CHAR, WPARAM(ch), 1, uint32_t(Now()), {FCursorPos.X, FCursorPos.Y}};
        if (!RunHooks(c)) DispatchMsg(c);
      }
    }
  }
  // Released keys are cleared after the dispatch, so handlers of the key-up still find them held.
  // Modifiers stay only if the event names them.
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
      // To the window under the pointer, as current desktops do (a window that does not take
      // it hands it to its parent); to the focused control only off every window.
      TWinControl* t = nullptr;
      if (TWinControl* top = TopWindowAt(e.screen)) {
        if (AcceptsInput(top)) t = WindowAt(top, e.screen);
      } else if (FFocus && AcceptsInput(FFocus->TopLevel())) {
        t = FFocus;
      }
      if (!t) return;
      uint32_t keys = g_buttons;
      // The position stays in screen coordinates here, unlike the button and move messages, which
      // carry client coordinates.
      MSG m{t->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(keys, e.wheel), MAKELPARAM(e.screen.X, e.screen.Y), uint32_t(Now()),
            {e.screen.X, e.screen.Y}};
      if (!RunHooks(m)) DispatchMsg(m);
      break;
    }
    case TInputEvent::KeyDown:
    case TInputEvent::KeyUp:
    case TInputEvent::Text: DeliverKey(e); break;
    case TInputEvent::Drop: {
      // The window named by the event comes first, then the one under the pointer, then the main
      // form.
      TWinControl* w = e.window ? e.window : TopWindowAt(e.screen);
      if (!w) w = FMainForm;
      if (!w) return;
      auto* d = new TDropFiles;
      for (const std::string& f : e.files) d->files.push_back(vcl::FromUtf8(f));
      d->point = w->ScreenToClient(e.screen);
      MSG m{w->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(d), 0, uint32_t(Now()), {e.screen.X, e.screen.Y}};
      if (!RunHooks(m)) DispatchMsg(m);
      // The file list lives only while the message is handled; a handler must copy what it wants
      // to keep.
      delete d;
      break;
    }
    case TInputEvent::ProgramFocus: SetProgramFocused(e.focused); break;
    case TInputEvent::WindowState:
      if (auto* f = dynamic_cast<TCustomForm*>(e.window)) f->WindowStateChanged(TWindowState(e.state));
      break;
    case TInputEvent::Close: {
      TWinControl* w = e.window ? e.window : FMainForm;
      // The close is posted rather than performed, so the window is not closed in the middle of
      // delivering this event.
      if (w) PostMessageA(w->Handle(), WM_CLOSE, 0, 0);
      break;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The windowed controls' side

void TWinControl::SetVisible(bool v) {
  if (v == FVisible) return;
  // The state changes first, so handlers run by the focus changes below already see the control as
  // hidden.
  TControl::SetVisible(v);
  if (!v && Application) {
    TWinControl* f = Application->FocusedControl();
    bool focused = f && ContainsControl(f);
    if (FParent && IsTopLevel() && (focused || Application->ActiveWindow() == this)) {
      // A popup that goes hands the activation and the focus back to its owner's window, as the
      // system activates the owner.
      TWinControl* owner = FParent->TopLevel();
      if (owner && owner->Showing()) Application->SetActiveWindow(owner);
      // Asked again because activating the owner may have moved the focus. If it is still inside
      // the hidden popup, it is dropped.
      f = Application->FocusedControl();
      if (f && ContainsControl(f)) Application->SetFocusedControl(nullptr);
    } else if (focused) {
      TCustomForm* form = GetParentForm(this);
      // The form takes over the focus if it is visible and not the control being hidden; otherwise
      // nobody has it.
      Application->SetFocusedControl(form && form != this && form->Visible() ? form : nullptr);
    }
  }
  // UpdateTopWindow shows only a control that has a handle, so the handle must be made before that
  // call.
  if (v) HandleNeeded();
  UpdateTopWindow();
  PlaceNativeChildren();
}

namespace {

// How many native child windows exist: the layer walks its controls for them only then.
int g_nativeChildren = 0;

// A form is never marked as popup or tooltip, even with those style bits. Other windows count as
// tooltips only with both the tool-window and popup styles.
TWindowFlags TopWindowFlags(const TWinControl* w) {
  TWindowFlags f;
  const bool form = dynamic_cast<const TCustomForm*>(w) != nullptr;
  f.topmost = (w->ExStyle & WS_EX_TOPMOST) != 0;
  f.popup = (w->Style & WS_POPUP) != 0 && !form;
  f.noActivate = (w->ExStyle & WS_EX_NOACTIVATE) != 0;
  f.tooltip = (w->ExStyle & WS_EX_TOOLWINDOW) && (w->Style & WS_POPUP) && !form;
  f.noTaskbar = (w->ExStyle & WS_EX_TOOLWINDOW) != 0;
  if (auto* cf = dynamic_cast<const TCustomForm*>(w); cf && cf->FormStyle == fsStayOnTop) f.topmost = true;
  return f;
}

}  // namespace

void* TWinControl::NativeWindow() {
  IBackend* b = Application ? Application->Backend() : nullptr;
  if (!b || !IsTopLevel()) return nullptr;
  HandleNeeded();
  if (!FTopWin) FTopWin = std::make_unique<TTopWindow>();
  // The native window may be made here before the control is first shown; UpdateTopWindow then
  // uses it instead of making another. If the backend answers null, the next call tries again.
  if (!FTopWin->native)
    FTopWin->native =
        b->CreateWindow(this, TRect(FLeft, TControl::FTop, FLeft + FWidth, TControl::FTop + FHeight), TopWindowFlags(this));
  return FTopWin->native;
}

HWND TWinControl::NativeChildWindow() {
  if (FNativeChild) return HWND(FNativeChild);
  TWinControl* top = TopLevel();
  IBackend* b = Application ? Application->Backend() : nullptr;
  // A top-level control is refused because it has no window above it to serve as the host.
  if (!top || top == this || !b) return 0;
  void* host = top->NativeWindow();
  if (!host) return 0;
  TPoint at = WindowOffset();
  // The system's window takes its colour as 0x00RRGGBB.
  const TColor c = ColorToRGB(FColor);
  const uint32_t rgb = uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | uint32_t(GetBValue(c));
  FNativeChild = b->CreateChildWindow(host, TRect(at.X, at.Y, at.X + FWidth, at.Y + FHeight), rgb);
  if (!FNativeChild) return 0;
  FNativeHost = host;
  ++g_nativeChildren;
  // Placed at once so that its visibility matches Showing(), since creation passes only position
  // and colour.
  PlaceNativeChildren();
  return HWND(FNativeChild);
}

void TWinControl::PlaceNativeChildren() {
  if (g_nativeChildren == 0 || !Application || !Application->Backend()) return;
  if (FNativeChild) {
    TPoint at = WindowOffset();
    Application->Backend()->PlaceChildWindow(FNativeHost, FNativeChild, TRect(at.X, at.Y, at.X + FWidth, at.Y + FHeight),
                                             Showing());
  }
  for (TWinControl* c : FWindows)
    if (!c->IsTopLevel()) c->PlaceNativeChildren();
}

void TWinControl::DestroyNativeChild() {
  // A second call ends here, which keeps the count in step with the windows that exist.
  if (!FNativeChild) return;
  if (Application && Application->Backend()) Application->Backend()->DestroyChildWindow(FNativeHost, FNativeChild);
  FNativeChild = 0;
  FNativeHost = nullptr;
  --g_nativeChildren;
}

void TWinControl::UpdateTopWindow() {
  if (!Application) return;
  bool want = WantsTopWindow() && FVisible && FHandle;
  if (want) {
    if (!FTopWin) FTopWin = std::make_unique<TTopWindow>();
    // Flags, buffer and modal level are taken only on the change from hidden to shown; later calls
    // leave them alone.
    if (FTopWin->shown) return;
    const TWindowFlags fl = TopWindowFlags(this);
    FTopWin->topmost = fl.topmost;
    FTopWin->popup = fl.popup;
    FTopWin->noActivate = fl.noActivate;
    FTopWin->tooltip = fl.tooltip;
    FTopWin->noTaskbar = fl.noTaskbar;
    // At least one pixel each way, so a control of zero size still gets a surface.
    FTopWin->buffer = std::make_shared<TSurface>(std::max(1, FWidth), std::max(1, FHeight), false);
    FTopWin->dirty = TRect(0, 0, FWidth, FHeight);
    FTopWin->modalLevel = Application->ModalLevel();
    FTopWin->shown = true;
    Application->AddTopWindow(this);
    if (IBackend* b = Application->Backend()) {
      if (!FTopWin->native)
        FTopWin->native = b->CreateWindow(this, TRect(FLeft, TControl::FTop, FLeft + FWidth, TControl::FTop + FHeight), fl);
      // A backend may answer null, as the headless one does. The window is then still listed and
      // has its buffer.
      if (FTopWin->native) {
        b->MoveWindow(FTopWin->native, TRect(FLeft, TControl::FTop, FLeft + FWidth, TControl::FTop + FHeight));
        if (FRegion) b->SetWindowShape(FTopWin->native, FRegion.get());
        // An owned popup comes up without taking the activation from its owner.
        b->ShowWindow(FTopWin->native, true, !FTopWin->noActivate && !FParent);
      }
    }
  } else if (FTopWin && FTopWin->shown) {
    // The native window and the record are kept, so showing the control again needs no new window.
    FTopWin->shown = false;
    if (FTopWin->native && Application->Backend()) Application->Backend()->ShowWindow(FTopWin->native, false, false);
    Application->RemoveTopWindow(this);
  }
}

bool TWinControl::DoKeyDown(TMessage& m) {
  WORD key = WORD(m.WParam);
  TShiftState s = vcl::KeyShift();
  TCustomForm* form = GetParentForm(this);
  // With KeyPreview the form sees the key first and may replace it, or set it to 0 to keep it from
  // the control. A form handling its own key is not asked twice.
  if (form && form != this && form->KeyPreview) {
    form->KeyDown(key, s);
    if (key == 0) {
      m.WParam = 0;
      return true;
    }
  }
  KeyDown(key, s);
  // Written back so that a key changed by a handler is what later handling of the message sees;
  // true tells the caller that the key was used up.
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
    // The form may change the character before the control gets it, for example to upper case, or
    // set it to 0 to swallow it.
    form->KeyPress(c);
    if (c == 0) return true;
  }
  KeyPress(c);
  m.WParam = c;
  return c == 0;
}
