// TWinControl: windowed controls, their handles, alignment, messages and the paint of a
// window's tree.
#include <cairo.h>

#include <algorithm>
#include <unordered_map>

#include "Backend.h"
#include "ControlsPrivate.h"

using vcl::IsMouseMsg;

namespace {

// The map is allocated once and not freed, so a control destroyed during static destruction can
// still take its handle out of it.
std::unordered_map<HWND, TWinControl*>& Windows() {
  static auto* m = new std::unordered_map<HWND, TWinControl*>;
  return *m;
}

// The paint pass that renders what lies beneath a control stops when it reaches it.
TControl* g_stopAt = nullptr;
// Once this is set, PaintTree, PaintHandler and PaintControls return at each level, so neither the
// control that was reached nor anything above it is drawn.
bool g_stopped = false;

void PaintTree(TWinControl* w, TDC* parent, TPoint offset);

}  // namespace

// Handles that were destroyed or replaced by RecreateWnd are no longer in the map and give null.
TWinControl* FindControl(HWND h) {
  auto it = Windows().find(h);
  return it == Windows().end() ? nullptr : it->second;
}
// ---------------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {
  FBrush.Color = FColor;
}

// Children go first, while this control's lists and handle still exist. After that it leaves its
// parent, gives up the platform windows and drops its own handle last.
TWinControl::~TWinControl() {
  ComponentState.bits |= csDestroying;
  // Children that nobody owns go with their parent; owned ones are only let go.
  while (!FWindows.empty() || !FGraphics.empty()) {
    // The lists are read afresh on each pass because deleting or removing a child shortens them;
    // an iterator held across the delete would be left dangling.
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
  DestroyNativeChild();
  // The platform window is destroyed while FTopWin still holds its handle; only then is the entry
  // taken from the application's list.
  if (FTopWin && FTopWin->native && Application && Application->Backend()) Application->Backend()->DestroyWindow(FTopWin->native);
  if (FTopWin && Application) Application->RemoveTopWindow(this);
  DestroyHandle();
}

// Windowless children are numbered first, then the windowed ones: with two windowless children,
// index 2 is FWindows[0]. The index is not checked against the count.
TControl* TWinControl::Controls(int i) const {
  if (i < int(FGraphics.size())) return FGraphics[size_t(i)];
  return FWindows[size_t(i) - FGraphics.size()];
}

// The child is added at the end, which is the top of the stacking order, since painting runs
// forward and hit testing backward. Nothing is taken out of an earlier parent's list here, so the
// child must have left it before. If this window already has a handle, a windowed child gets one
// at once.
void TWinControl::InsertControl(TControl* c) {
  c->FParent = this;
  if (c->IsWinControl()) {
    FWindows.push_back(static_cast<TWinControl*>(c));
    if (FHandle) static_cast<TWinControl*>(c)->HandleNeeded();
  } else {
    FGraphics.push_back(c);
  }
}

// Only unlinks the child and does not delete it. A control that isn't in the list does no harm,
// and its FParent is cleared only when it points here. The application is told in either case.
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

// A control contains itself; null gives false.
bool TWinControl::ContainsControl(const TControl* c) const {
  for (const TControl* p = c; p; p = p->Parent())
    if (p == this) return true;
  return false;
}

// Searches direct children only, from the topmost down, with p in this window's coordinates.
// Windowed children are asked before windowless ones because they are painted over them.
TControl* TWinControl::ControlAtPos(TPoint p, bool allowDisabled, bool allowWinControls) {
  if (allowWinControls) {
    for (auto it = FWindows.rbegin(); it != FWindows.rend(); ++it) {
      TWinControl* w = *it;
      if (w->IsTopLevel()) continue;  // an owned popup stands on the screen, not in this window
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

// This window gets its handle before its children do, because CreateParams in a child reads
// FParent->FHandle. The loop runs over a copy of the list, so creating a child may change FWindows
// without breaking it.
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
  // This replaces the child style as a whole, clip flags included, so it has to come before the
  // flags that are added below.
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

// The handle is entered in the map before the first message goes out, so FindControl already works
// during creation. WM_CREATE and WM_SETTEXT go straight to the class procedure and not through
// Perform, so the control's own WndProc doesn't see them.
void TWinControl::CreateWindowHandle(const TCreateParams& p) {
  FHandle = CreateMessageWindow();
  Windows()[FHandle] = this;
  Style = p.Style;
  ExStyle = p.ExStyle;
  FOwnerWindow = FParent ? 0 : p.WndParent;
  FClassName = p.WinClassName;
  UnicodeString sub = p.SubclassName;
  // Window class names are compared without regard to case, so "Edit" must match "EDIT"; only
  // ASCII letters are raised.
  for (auto& ch : sub)
    if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - 32);
  if (sub == u"EDIT") {
    // A new window starts afresh, as a created window does: no password character, margins
    // or limit of the old one.
    bool memo = (p.Style & ES_MULTILINE) && (p.Style & ES_AUTOVSCROLL);
    // The memo needs both ES_MULTILINE and ES_AUTOVSCROLL; with just one of them the window gets
    // the one-line editor.
    FClassProc = memo ? CreateMemoClassProc() : CreateEditClassProc();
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

// Focus and capture are let go while the handle still exists, so the application does not keep
// pointing at a control without a window.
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

// Replaces the handle while keeping the control, its children and its text. The text is fetched
// first because CreateParams passes FText on as the caption and CreateWindowHandle throws the old
// class procedure away. A handle stored elsewhere before this call is no longer valid.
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
  // The new class procedure starts out unfocused, so it has to be told again that the control
  // holds the focus.
  if (focused) Perform(WM_SETFOCUS, 0);
  Invalidate();
}

// With a class procedure the current text lives there, and FText may lag behind what the user
// typed.
UnicodeString TWinControl::GetText() const {
  if (!FClassProc) return FText;
  UnicodeString s;
  const_cast<TWinControl*>(this)->Perform(WM_GETTEXT, 0, reinterpret_cast<LPARAM>(&s));
  return s;
}

void TWinControl::SetCaption(const UnicodeString& s) {
  // A top-level window's title is the window manager's too, also after the window exists.
  if (IsTopLevel() && FTopWin && FTopWin->native && Application && Application->Backend())
    Application->Backend()->SetTitle(FTopWin->native, vcl::ToUtf8(s));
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

// One hidden or disabled ancestor is enough to rule the focus out.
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

// Constrains the size, stores it, and then tells the platform window, the parent, the children and
// the control itself, in that order. When position and size both stay the same it returns early,
// which also ends the round trip between an aligned child and its parent's Realign.
void TWinControl::SetBounds(int l, int t, int w, int h) {
  // A constraint of 0 means no limit. The maximum is applied after the minimum and wins a
  // conflict: with MinWidth 200 and MaxWidth 100, a width of 150 becomes 200 and then 100.
  if (Constraints.MinWidth > 0 && w < Constraints.MinWidth) w = Constraints.MinWidth;
  if (Constraints.MaxWidth > 0 && w > Constraints.MaxWidth) w = Constraints.MaxWidth;
  if (Constraints.MinHeight > 0 && h < Constraints.MinHeight) h = Constraints.MinHeight;
  if (Constraints.MaxHeight > 0 && h > Constraints.MaxHeight) h = Constraints.MaxHeight;
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  bool moved = l != FLeft || t != TControl::FTop, sized = w != FWidth || h != FHeight;
  if (!moved && !sized) return;
  // Invalidated once here for the place being left and again after the change for the new one;
  // without this call the old area would keep its stale picture.
  if (FParent) Invalidate();
  FLeft = l;
  TControl::FTop = t;
  FWidth = w;
  FHeight = h;
  if (FTopWin && IsTopLevel()) {
    // A mere move keeps the back buffer. A new one is at least 1 by 1, so a window of zero width
    // or height still has a surface to draw on.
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
  // The anchors follow the size whatever a control's own size handling does with WM_SIZE.
  if (sized) ApplyAnchors();
  if (sized) Perform(WM_SIZE, SIZE_RESTORED, MAKELPARAM(ClientWidth(), ClientHeight()));
  // Only a window that exists tells (asking its handle would make one).
  if (IsTopLevel() && FTopWin && HandleAllocated()) {
    WINDOWPOS pos{Handle(), 0, l, t, w, h, uint32_t((moved ? 0 : SWP_NOMOVE) | (sized ? 0 : SWP_NOSIZE))};
    Perform(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  }
  // A top-level window that only moved skips this, as its children keep their offsets inside it.
  if (!IsTopLevel() || sized) PlaceNativeChildren();
}

// For a top-level window only raising has an effect, and only while it is shown. A child moves to
// the end of its parent's FWindows for the top or to the start for the bottom; it passes windowed
// siblings only, since windowless ones are painted beneath them all.
void TWinControl::SetZOrder(bool top) {
  if (IsTopLevel()) {
    if (top && FTopWin && FTopWin->shown && Application) {
      Application->RaiseTopWindow(this);
      if (FTopWin->native && Application->Backend()) Application->Backend()->Raise(FTopWin->native);
    }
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

// Paints at once, without waiting for the loop, and does so for the whole top-level window;
// nothing happens while that window is not shown.
void TWinControl::Update() {
  TWinControl* top = TopLevel();
  if (top && top->FTopWin && top->FTopWin->shown && Application) Application->PaintTop(top);
}

void TWinControl::Repaint() {
  Invalidate();
  Update();
}

// Each placed child takes its strip off r and leaves the rest to those after it. In 200 by 100, an
// alTop child 20 high gets the full width, an alLeft child 50 wide then gets 80 of height, and
// alClient gets the remaining 150 by 80 at (50, 20). Several alClient children all get that same
// rectangle.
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
        // r shrinks by the height read back after SetBounds, so a child held to a larger or
        // smaller size by its constraints takes up the space it really has.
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

void TWinControl::ApplyAnchors() {
  int w = ClientWidth(), h = ClientHeight();
  // A negative stored size means none was recorded yet, so the first call only notes the size and
  // moves nothing. Growing from 300 to 340 gives dw 40: a child anchored left and right widens by
  // 40, one anchored right moves by 40, and one anchored to neither moves by 20.
  int dw = FAnchorWidth < 0 ? 0 : w - FAnchorWidth, dh = FAnchorHeight < 0 ? 0 : h - FAnchorHeight;
  // The new size is stored before any child moves, so a nested call measures from it and doesn't
  // apply the same difference twice.
  FAnchorWidth = w;
  FAnchorHeight = h;
  if (!dw && !dh) return;
  std::vector<TControl*> all(FGraphics.begin(), FGraphics.end());
  all.insert(all.end(), FWindows.begin(), FWindows.end());
  for (TControl* c : all) {
    if (c->Align() != alNone || c->IsTopLevel()) continue;
    uint8_t a = c->Anchors;
    int l = c->Left(), t = c->Top(), cw = c->Width(), ch = c->Height();
    // Each anchored edge keeps its distance to the parent's edge; an axis anchored on neither
    // side keeps the control where it is in proportion (its centre moves by half).
    if ((a & akLeft) && (a & akRight)) cw += dw;
    else if (a & akRight) l += dw;
    else if (!(a & akLeft)) l += dw / 2;
    if ((a & akTop) && (a & akBottom)) ch += dh;
    else if (a & akBottom) t += dh;
    else if (!(a & akTop)) t += dh / 2;
    if (l != c->Left() || t != c->Top() || cw != c->Width() || ch != c->Height()) c->SetBounds(l, t, cw, ch);
  }
}

void TWinControl::Realign() {
  if (FAlignLevel > 4) return;  // a child that fights its alignment stops here
  // The count lets five nested calls run before the sixth is refused.
  ++FAlignLevel;
  TRect r = ClientRect();
  AlignControls(nullptr, r);
  --FAlignLevel;
}

// Hands the paint to DefaultHandler with the context's address in WParam, so an edit or memo draws
// through its class procedure; a plain windowed control draws nothing here.
void TWinControl::PaintWindow(HDC dc) {
  TMessage m;
  m.Msg = WM_PAINT;
  m.WParam = reinterpret_cast<WPARAM>(dc);
  DefaultHandler(m);
}

// The window's own picture comes first and its windowless children go over it. Windowed children
// are not painted here but by PaintTree afterwards.
void TWinControl::PaintHandler(TMessage& m) {
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  if (!dc) return;
  PaintWindow(dc);
  if (g_stopped) return;
  PaintControls(dc, nullptr);
}

// With first given, painting starts at that child, and nothing is painted if it isn't in the list.
// Each child gets a context of its own, with its origin at its corner and clipped to its bounds:
// with an origin of 100, a child at Left 20 and 30 wide covers 120 to 150 on the surface.
void TWinControl::PaintControls(HDC dc, TControl* first) {
  if (!dc || !dc->surface) return;
  bool started = first == nullptr;
  for (TControl* c : std::vector<TControl*>(FGraphics)) {
    if (!started) {
      if (c != first) continue;
      started = true;
    }
    // Tested before visibility, so the pass also ends at a windowless control that is hidden.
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
  // The control takes ownership of the region and releases the previous one, so the caller must
  // not delete rgn afterwards; null removes the region.
  FRegion.reset(rgn);
  if (FTopWin && FTopWin->native && Application && Application->Backend())
    Application->Backend()->SetWindowShape(FTopWin->native, FRegion.get());
  Invalidate();
}

// Passes mouse messages to windowless children, which have no window to receive them. A windowless
// child holding the capture gets them even outside its bounds; otherwise the enabled child under
// the pointer does. When this window or another control inside it holds the capture, no child is
// looked for.
void TWinControl::WndProc(TMessage& m) {
  if (IsMouseMsg(m.Msg) && Application) {
    TControl* cap = Application->CaptureControl();
    TControl* target = nullptr;
    TPoint p(m.XPos(), m.YPos());
    if (cap && cap->Parent() == this && !cap->IsWinControl()) target = cap;
    else if (!cap || cap == this || !ContainsControl(cap)) target = ControlAtPos(p, false, false);
    if (cap == this) target = nullptr;
    if (target) {
      // The point is moved into the child's coordinates: (50, 30) for a child at (40, 10) becomes
      // (10, 20). It can turn negative during a capture, which the signed reading of LPARAM
      // preserves.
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
      // Children are aligned before Resize runs, so a handler there finds them in their new
      // places.
      Realign();
      Resize();
      return;
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(m.WParam);
      if (ParentBackground() && FParent && !IsTopLevel()) {
        // PaintTree sets CycleControl to the control being painted, and by then the parent's
        // picture is already in the buffer. Only another context, such as one over a separate
        // bitmap, needs the background drawn into it.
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
      // A true answer from DoKeyDown ends the key here, so the class procedure does not act on it;
      // key releases and characters follow the same rule.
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
      // Zero says the key was not taken, which lets the ordinary key message follow.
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
  // The class procedure comes first, and the defaults below run only for what it does not finish.
  // With an edit or memo this means the text messages are answered from its own text and not from
  // FText.
  if (FClassProc && FClassProc->Handle(this, m)) return;
  switch (m.Msg) {
    case WM_NCHITTEST: m.Result = HTCLIENT; break;
    case WM_NCLBUTTONDOWN:
      // A press on the caption or on a sizing border starts a move or resize of the whole
      // top-level window, even when a child reported that hit code.
      if (Application && (m.WParam == WPARAM(HTCAPTION) || (m.WParam >= WPARAM(HTLEFT) && m.WParam <= WPARAM(HTBOTTOMRIGHT))))
        Application->StartWindowMove(TopLevel(), int(m.WParam));
      break;
    case WM_MOUSEWHEEL:
      // Unhandled, it goes on to the parent, as the system's default handling does.
      if (FParent) m.Result = FParent->Perform(WM_MOUSEWHEEL, m.WParam, m.LParam);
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

// Paints what lies beneath c into dc by running the top-level window's paint again, clipped to c
// and stopped when c is reached. Siblings lower in the order therefore show through as well as the
// parent. r narrows the area and is in c's own coordinates.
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
    // The user clip is reduced to the bounding box of its rectangles, so the gaps between them may
    // be painted too.
    for (const TRect& x : dc->UserClip) u = u.Union(x);
    u.Offset(dc->OriginX, dc->OriginY);
    clip = clip.Intersect(u);
  }
  if (clip.IsEmpty()) return;
  TDC base;
  // The origin is shifted so that c's place in the window falls on dc's origin. For c at (30, 40)
  // in the window and a separate bitmap with origin (0, 0), the window's corner lands at (-30,
  // -40).
  base.Bind(dc->surface, dc->OriginX - off.X, dc->OriginY - off.Y, clip);
  {
    cairo_t* cr = base.cr;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    // SOURCE replaces the pixels with opaque black where the default operator would blend, so
    // nothing left in the area shows through what is painted next.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  // This can run in the middle of another paint pass, so that pass's stop state is put back
  // afterwards; a leftover g_stopped would cut it short.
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

// Draws a window and everything in it in the order erase, own paint with windowless children,
// windowed children, so that later ones cover earlier ones. Each level's clip is cut to its
// parent's, so a child can't draw outside its parent, and an empty clip skips the whole subtree.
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
  // A polygon region takes precedence; otherwise the region's rectangle is used, with corner sizes
  // of 0 unless it is round. ApplyClip has to follow the assignments to put them into effect.
  if (const TRegion* rg = w->WindowRegion(); rg && !rg->polygon.empty()) {
    dc.PolygonRegion = rg;
    dc.ApplyClip();
  } else if (rg) {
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
  // The count is read again on each turn, so a paint handler that removes a child can't make the
  // index run past the end.
  for (int i = 0; i < w->WinControlCount(); ++i) {
    TWinControl* c = w->WinControls(i);
    if (c->IsTopLevel()) continue;  // an owned popup paints into its own buffer
    PaintTree(c, &dc, TPoint(offset.X + c->Left(), offset.Y + c->Top()));
    if (g_stopped) return;
  }
}

}  // namespace

// Repaints the part r of a top-level window's buffer. The area is first overwritten with opaque
// black, and the stop state is cleared because an ordinary pass has to draw everything. The tree
// starts at (0, 0), since the window's Left and Top are its place on the screen and not in the
// buffer.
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
