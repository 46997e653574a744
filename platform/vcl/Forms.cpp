/*
 * Runs the life of forms, hint windows, timers and event hooks, working through the lists and the
 * active window that the global Application holds. A form shown through SetVisible is placed
 * first, then shown, then activated. Close asks the handlers and ends in Hide, Release or
 * Terminate, while ShowModal stacks the form on Application and stays in its loop until that
 * returns. Timers and event hooks enter Application's lists when constructed and leave them when
 * destroyed. Application, its backend and Screen may be null, and the screen queries then answer
 * with fixed sizes.
 */
#include "Forms.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <set>

#include "Backend.h"

TScreen* Screen = nullptr;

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
  // Set before OnDestroy runs, so the handler can already see that the form is going away.
  ComponentState.bits |= csDestroying;
  if (OnDestroy) OnDestroy(this);
  // Otherwise Application would keep a pointer to a freed main form.
  if (Application && Application->MainForm() == this) Application->SetMainForm(nullptr);
}

void TCustomForm::AfterConstruction() {
  if (FCreated) return;
  // Set before the handler, so a nested call from OnCreate does not run it a second time.
  FCreated = true;
  if (OnCreate) OnCreate(this);
}

// Centres the form according to Position; other positions keep the bounds as they are. In a work
// area of 1920 by 1040 at (0, 0), a form of 320 by 240 lands at (800, 400).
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
      // An owner that is missing, hidden or this form itself gives no place to centre on, so the
      // work area takes over.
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
  // Placed before the base call shows it, so the form appears at its final spot and OnShow sees
  // the final bounds.
  if (v) PlaceForShow();
  TWinControl::SetVisible(v);
  if (v) {
    if (OnShow) OnShow(this);
    if (Application && !(ExStyle & WS_EX_NOACTIVATE)) Application->SetActiveWindow(this);
  } else {
    if (OnHide) OnHide(this);
  }
}

void TCustomForm::SetWindowState(TWindowState s) { ApplyWindowState(s, true); }

void TCustomForm::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  TCustomForm* mainForm = Application ? Application->MainForm() : nullptr;
  // A main form without a handle yet is passed over, and a WndParent filled in by the base call is
  // kept.
  if (!Parent() && !p.WndParent && mainForm && mainForm != this && mainForm->HandleAllocated())
    p.WndParent = mainForm->Handle();
}

void TCustomForm::WindowStateChanged(TWindowState s) {
  // Read here because ApplyWindowState overwrites WindowState.
  const bool wasMinimized = WindowState == wsMinimized;
  // The window manager has already made the change, so the backend is not told again.
  ApplyWindowState(s, false);
  // Back from the task bar nothing moved, yet the form lays itself out again.
  if (wasMinimized && s != wsMinimized) Perform(WM_SIZE, SIZE_RESTORED, MAKELPARAM(ClientWidth(), ClientHeight()));
}

void TCustomForm::ApplyWindowState(TWindowState s, bool tellBackend) {
  if (s == WindowState) return;
  // Holds the bounds a form had just before it was maximized, keyed by the form and shared by all
  // forms, for the way back to wsNormal.
  static std::map<const TCustomForm*, TRect> normal;
  if (s == wsMaximized) {
    normal[this] = BoundsRect();
    if (Screen) SetBoundsRect(Screen->WorkAreaRect());
  } else if (s == wsNormal && WindowState == wsMaximized) {
    auto it = normal.find(this);
    if (it != normal.end()) SetBoundsRect(it->second);
  }
  IBackend* b = Application ? Application->Backend() : nullptr;
  // The backend hears just whether the form is minimized; maximizing is done above through the
  // bounds.
  if (tellBackend && b && FTopWin && FTopWin->native) b->Minimize(FTopWin->native, s == wsMinimized);
  // Stored last, since the steps above compare the old state with the new one.
  WindowState = s;
}

bool TCustomForm::CloseQuery() {
  bool can = true;
  if (OnCloseQuery) OnCloseQuery(this, can);
  return can;
}

void TCustomForm::Close() {
  if (FModal) {
    // While ShowModal is running, closing just sets the result; the form is hidden after ModalLoop
    // returns, and neither OnCloseQuery nor OnClose is asked.
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  // OnClose gets this default and may change it. For the main form, whatever comes back other than
  // caNone ends the application.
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
  // Queued instead of deleted here, because the form's own code, such as Close, can still be
  // running on the stack.
  if (Application) Application->FReleased.push_back(this);
}

int TCustomForm::ShowModal() {
  // A form that is already modal refuses a second run, which would push it on the stack twice.
  if (FModal || !Application) return mrNone;
  FModal = true;
  FModalResult = mrNone;
  // Remembered before the form takes over, so that both can be given back after the loop.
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
  // Taken before Hide, whose OnHide handler could still change FModalResult.
  TModalResult r = FModalResult;
  Hide();
  Application->FModalStack.pop_back();
  FModal = false;
  // The window that was active may have been destroyed during the loop, so its address is looked
  // up among the live top windows before it is used.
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
    case WM_NCHITTEST: {
      // The edge of a sizeable form stands for the frame a bordered window sizes by.
      const TPoint p(m.XPos() - Left(), m.YPos() - Top());
      // With a border of 5, a form 320 wide and 240 high has its left edge at x 0 to 4 and its
      // bottom edge at y 235 to 239, so the point (2, 237) gives HTBOTTOMLEFT. Points outside the
      // form and forms that cannot be sized go to the base class.
      const int e = SizingBorder;
      const bool left = p.X < e, right = p.X >= Width() - e, top = p.Y < e, bottom = p.Y >= Height() - e;
      if (!Sizeable() || !IsTopLevel() || !(left || right || top || bottom) || p.X < 0 || p.Y < 0 ||
          p.X >= Width() || p.Y >= Height()) {
        TCustomControl::Dispatch(m);
        return;
      }
      m.Result = top ? (left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP)
                     : bottom ? (left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM) : left ? HTLEFT : HTRIGHT;
      return;
    }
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

// Climbs from c, which counts itself, to the nearest form, or with topLevel to the outermost one.
// A null c or a chain without a form gives null.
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
  // Measured with the font that Paint uses, or the wrapped lines would not fit the rectangle.
  FCanvas.Font()->Assign(*Font());
  FCanvas.DrawText(hint, r, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  // Room around the text: Paint starts it 2 pixels in and 1 down, so text 100 wide needs a window
  // 106 wide.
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
  // DrawText fills its rectangle again while the brush is solid; the clear style leaves just the
  // glyphs.
  FCanvas.Brush()->Style = bsClear;
  r.Left += 2;
  r.Top += 1;
  FCanvas.DrawText(Caption(), r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  // Put back for the next Paint, whose FillRect does nothing with a clear brush.
  FCanvas.Brush()->Style = bsSolid;
}

void THintWindow::Dispatch(TMessage& m) {
  if (m.Msg == WM_NCPAINT) {
    NCPaint(reinterpret_cast<HDC>(m.WParam));
    return;
  }
  if (m.Msg == WM_NCHITTEST) {
    // Lets the mouse reach the window under the hint.
    m.Result = HTTRANSPARENT;
    return;
  }
  TCustomControl::Dispatch(m);
}

// Here, where forms are known: a form's own setting ends the search up the parents.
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

// Due is counted from the present moment: with Now at 5000 and the default interval of 1000 it
// becomes 6000. Changing the interval, the enabled state or the handler starts a full new period.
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
  // Done before the handler, because the timer may no longer exist afterwards.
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

namespace {
// Cursors the layer draws itself (pictures of the art, registered by the program at start-up),
// for numbers the window system's set has no picture for.
struct DrawnCursor {
  TCursor cursor;
  const char* picture;
  int hotX, hotY;
};
const DrawnCursor kDrawnCursors[] = {{crDrag, "CursorDrag", 1, 1}};

// The sizing arrows over the edges of a sizeable form, else crDefault.
TCursor SizingCursor(TWinControl* top) {
  auto* f = dynamic_cast<TCustomForm*>(top);
  if (!f || !f->Sizeable() || !Application) return crDefault;
  // The form is asked through its own hit test, so the arrow matches the edge that a press there
  // would size.
  const TPoint p = Application->CursorPos();
  switch (f->Perform(WM_NCHITTEST, 0, MAKELPARAM(p.X, p.Y))) {
    case HTLEFT:
    case HTRIGHT: return crSizeWE;
    case HTTOP:
    case HTBOTTOM: return crSizeNS;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: return crSizeNWSE;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: return crSizeNESW;
    default: return crDefault;
  }
}
}  // namespace

// Picks the picture in steps: the cursor asked for, then the sizing arrow of the window under the
// mouse, then the first control up the parents with a cursor of its own. FCursor keeps what was
// asked for, not what is shown.
void TScreen::SetCursor(TCursor c) {
  FCursor = c;
  if (Application && Application->Backend()) {
    TCursor shown = c;
    if (shown == crDefault && Application->MouseControl()) shown = SizingCursor(Application->MouseControl()->TopLevel());
    if (shown == crDefault && Application->MouseControl()) {
      for (TControl* p = Application->MouseControl(); p; p = p->Parent())
        if (p->Cursor() != crDefault) {
          shown = p->Cursor();
          break;
        }
    }
    // A drawn cursor is loaded on first use and kept in Cursors; a failed load is not stored and
    // is tried again next time. Without a picture the backend gets the number and null.
    auto it = Cursors.find(shown);
    if (it == Cursors.end()) {
      for (const DrawnCursor& d : kDrawnCursors)
        if (d.cursor == shown)
          if (HCURSOR h = LoadCursorFromPngResource(d.picture, d.hotX, d.hotY)) it = Cursors.emplace(shown, h).first;
    }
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

namespace vcl {
int ScreenPixelsPerInch() { return Screen ? Screen->PixelsPerInch() : 96; }
}  // namespace vcl

int TScreen::PixelsPerInch() const {
  IBackend* b = Application ? Application->Backend() : nullptr;
  int d = b ? b->Dpi() : 96;
  return d > 0 ? d : 96;
}

std::vector<UnicodeString> TScreen::Fonts() const {
  // Fontconfig can list a family once for several styles; the set drops the repeats and sorts the
  // names.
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
    // Frees the strings that fam pointed to, which is why the names were copied first.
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
    // A missing or unreadable picture becomes null here, so cursor code needs no exception
    // handling. A cursor that is returned belongs to the caller.
    return nullptr;
  }
  auto* c = new TCursorImage;
  c->image = png.Surface();
  c->hotspot = TPoint(hotX, hotY);
  return c;
}
