// The control tree: controls, windowed controls with handles, graphic controls, and the
// window calls the controls make (capture, focus, invalidation, coordinates).
#pragma once
#include <memory>
#include <utility>
#include <vector>

#include "Graphics.h"

namespace vcl {
// Runs an event from a copy, so that its handler may re-point or clear it, or free its control.
template <class Event, class... Args>
void FireEvent(const Event& event, Args&&... args) {
  if (Event handler = event) handler(std::forward<Args>(args)...);
}
}  // namespace vcl

class TControl;
class TWinControl;
class TCustomForm;

enum TControlStyleFlag : uint32_t {
  csAcceptsControls = 1, csCaptureMouse = 2, csClickEvents = 8, csFramed = 16, csSetCaption = 32,
  csOpaque = 64, csDoubleClicks = 128, csFixedWidth = 256, csFixedHeight = 512, csNoStdEvents = 4096,
  csParentBackground = 0x40000, csReplicatable = 0x800,
};
struct TControlStyle {
  uint32_t bits = 0;
  bool Contains(TControlStyleFlag f) const { return (bits & f) != 0; }
  TControlStyle& operator<<(TControlStyleFlag f) { bits |= f; return *this; }
  TControlStyle& operator>>(TControlStyleFlag f) { bits &= ~uint32_t(f); return *this; }
};

enum TAnchorKind : uint8_t { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

struct TSizeConstraints {
  int MinWidth = 0, MaxWidth = 0, MinHeight = 0, MaxHeight = 0;  // 0: no limit
};

struct TCreateParams {
  UnicodeString Caption;
  uint32_t Style = 0, ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = 0;
  uint32_t WindowClassStyle = 0;
  UnicodeString WinClassName;
  UnicodeString SubclassName;  // a system class whose behaviour the window takes ("EDIT")
};

// A system window class behind a control's default handling.
class TWindowClassProc {
 public:
  virtual ~TWindowClassProc() = default;
  // Answers true when it handled the message.
  virtual bool Handle(TWinControl* w, TMessage& m) = 0;
};

class TControlCanvas : public TCanvas {
 public:
  explicit TControlCanvas(TControl* c = nullptr) : FControl(c) {}
  ~TControlCanvas() override;
  TControl* Control() const { return FControl; }
  void SetControl(TControl* c);
  void ReleaseDirect();

 protected:
  void CreateHandle() override;

 private:
  TControl* FControl;
};

class TControl : public TComponent {
  friend class TWinControl;
  friend class TApplication;

 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;
  UnicodeString ClassName() const override { return u"TControl"; }

  // Geometry, in the parent's client coordinates (screen coordinates for a top-level window,
  // an owned popup included).
  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int v) { SetBounds(v, FTop, FWidth, FHeight); }
  void SetTop(int v) { SetBounds(FLeft, v, FWidth, FHeight); }
  void SetWidth(int v) { SetBounds(FLeft, FTop, v, FHeight); }
  void SetHeight(int v) { SetBounds(FLeft, FTop, FWidth, v); }
  virtual void SetBounds(int l, int t, int w, int h);
  TRect BoundsRect() const { return TRect(FLeft, FTop, FLeft + FWidth, FTop + FHeight); }
  void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
  virtual TRect ClientRect() const { return TRect(0, 0, FWidth, FHeight); }
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }
  void SetClientWidth(int w) { SetWidth(w + FWidth - ClientWidth()); }
  void SetClientHeight(int h) { SetHeight(h + FHeight - ClientHeight()); }
  TSizeConstraints Constraints;
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign a);
  uint8_t Anchors = akLeft | akTop;

  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* p);

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool v);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool e);
  // Visible with every parent, up to a showing top-level window.
  bool Showing() const;

  TColor Color() const { return FColor; }
  void SetColor(TColor c);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool v);
  TFont* Font() { return &FFont; }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool v);
  UnicodeString Caption() const { return FText; }
  virtual void SetCaption(const UnicodeString& s);
  UnicodeString Text() const { return GetText(); }
  void SetText(const UnicodeString& s) { SetCaption(s); }
  UnicodeString Hint() const { return FHint; }
  void SetHint(const UnicodeString& h);
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool v) { FShowHint = v; FParentShowHint = false; }
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool v) { FParentShowHint = v; }
  // ShowHint as it applies, through ParentShowHint.
  bool EffectiveShowHint() const;
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor c);
  TControlStyle ControlStyle;
  bool Transparent() const { return !ControlStyle.Contains(csOpaque); }

  void* PopupMenu = nullptr;  // published by the buttons; unused
  void* Action = nullptr;

  // Coordinates.
  TPoint ClientToScreen(TPoint p) const;
  TPoint ScreenToClient(TPoint p) const;
  TPoint ClientToParent(TPoint p, TWinControl* ancestor = nullptr) const;
  TPoint ParentToClient(TPoint p, TWinControl* ancestor = nullptr) const;
  // The position of the client origin in the top-level window's coordinates.
  TPoint WindowOffset() const;
  TWinControl* TopLevel() const;
  // A windowed control that stands on the screen by itself: one without a parent, or a popup
  // (WS_POPUP without WS_CHILD) that its parent only owns. Its Left and Top are on the screen.
  bool IsTopLevel() const;

  // Painting.
  virtual void Invalidate();
  void InvalidateRect(const TRect& r);
  virtual void Repaint();
  void Refresh() { Repaint(); }
  virtual void Update();

  // Messages.
  LRESULT Perform(uint32_t msg, WPARAM w = 0, LPARAM l = 0);
  std::function<void(TMessage&)> WindowProc;
  virtual void WndProc(TMessage& m);
  void Dispatch(TMessage& m) override;
  void DefaultHandler(TMessage& m) override {}

  bool MouseCapture() const;
  void SetMouseCapture(bool v);

  TNotifyEvent OnClick, OnDblClick, OnMouseEnter, OnMouseLeave, OnResize;
  TMouseEvent OnMouseDown, OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TMouseWheelEvent OnMouseWheel;
  std::function<void(TObject*, TPoint, bool&)> OnContextPopup;

  virtual void Click();
  virtual void DblClick();
  virtual void MouseDown(TMouseButton b, TShiftState s, int x, int y);
  virtual void MouseMove(TShiftState s, int x, int y);
  virtual void MouseUp(TMouseButton b, TShiftState s, int x, int y);
  virtual void Resize() {
    vcl::FireEvent(OnResize, this);
  }
  // Direct drawing outside the paint cycle.
  virtual void Paint() {}
  virtual bool IsWinControl() const { return false; }

 protected:
  virtual UnicodeString GetText() const { return FText; }
  virtual void DoMouseWheel(TMessage& m);
  void WMMouse(TMessage& m);
  virtual void CMMouseEnter(TMessage& m) {
    vcl::FireEvent(OnMouseEnter, this);
  }
  virtual void CMMouseLeave(TMessage& m) {
    vcl::FireEvent(OnMouseLeave, this);
  }
  virtual void ChangeScale(int, int) {}
  void ParentFontChanged();
  void ParentColorChanged();
  virtual void SetZOrder(bool top);

  TWinControl* FParent = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  bool FVisible = true, FEnabled = true;
  TAlign FAlign = alNone;
  TColor FColor = clBtnFace;
  bool FParentColor = false, FParentFont = true;
  TFont FFont;
  UnicodeString FText, FHint;
  bool FShowHint = false, FParentShowHint = true;
  TCursor FCursor = crDefault;
  bool FClicked = false;

 public:
  void BringToFront() { SetZOrder(true); }
  void SendToBack() { SetZOrder(false); }
};

class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TComponent* AOwner);
  ~TGraphicControl() override;
  UnicodeString ClassName() const override { return u"TGraphicControl"; }
  TControlCanvas* Canvas() { return &FCanvas; }
  void Dispatch(TMessage& m) override;

 protected:
  TControlCanvas FCanvas;
};

struct TTopWindow;

class TWinControl : public TControl {
  friend class TApplication;
  friend class TControl;

 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;
  UnicodeString ClassName() const override { return u"TWinControl"; }
  bool IsWinControl() const override { return true; }

  HWND Handle();
  bool HandleAllocated() const { return FHandle != 0; }
  void HandleNeeded() { Handle(); }
  void RecreateWnd();
  HWND ParentWindow = 0;  // owner window of a parentless popup

  int ControlCount() const { return int(FGraphics.size() + FWindows.size()); }
  TControl* Controls(int i) const;
  int WinControlCount() const { return int(FWindows.size()); }
  TWinControl* WinControls(int i) const { return FWindows[size_t(i)]; }
  void InsertControl(TControl* c);
  void RemoveControl(TControl* c);
  bool ContainsControl(const TControl* c) const;
  // The visible, enabled control at a client point, windowless children first.
  TControl* ControlAtPos(TPoint p, bool allowDisabled = false, bool allowWinControls = false);

  virtual void SetFocus();
  bool Focused() const;
  virtual bool CanFocus() const;
  bool TabStop = false;
  int TabOrder = 0;
  TNotifyEvent OnEnter, OnExit;
  TKeyEvent OnKeyDown, OnKeyUp;
  TKeyPressEvent OnKeyPress;
  bool DoubleBuffered = false, Ctl3D = false, ParentCtl3D = false, ParentDoubleBuffered = false;
  bool ParentBackground() const { return ControlStyle.Contains(csParentBackground); }
  TBrush* Brush() { return &FBrush; }
  void SetParentBackground(bool v);

  void SetBounds(int l, int t, int w, int h) override;
  void SetVisible(bool v) override;
  void SetCaption(const UnicodeString& s) override;
  void Invalidate() override;
  void Update() override;
  void Repaint() override;
  void Realign();
  void Dispatch(TMessage& m) override;
  void DefaultHandler(TMessage& m) override;
  void WndProc(TMessage& m) override;

  // A native window of the system at this control's place and size, made on the first call, for
  // what another program draws into it (a plug-in's editor): shown while the control shows,
  // moved and sized with it, destroyed with it. 0 where the backend has none (headless).
  HWND NativeChildWindow();
  // Gives that window up (what was to draw into it did not come), so the control's own
  // drawing shows again; the next NativeChildWindow makes a new one.
  void ReleaseNativeChildWindow() { DestroyNativeChild(); }

  // The window's shape; the region belongs to the window afterwards (null: none).
  void SetWindowRegion(HRGN rgn);
  const TRegion* WindowRegion() const { return FRegion.get(); }
  uint32_t Style = 0, ExStyle = 0;  // the window styles now in force
  TWindowClassProc* ClassProc() const { return FClassProc.get(); }
  TTopWindow* TopWindow() const { return FTopWin.get(); }
  // The window a top-level window belongs to (0: none, as for one whose parent is the
  // desktop): it stays in front of its owner. Taken from the creation's WndParent.
  HWND OwnerWindow() const { return FOwnerWindow; }

  // Paints the controls beneath c (its parents' background and earlier siblings) on dc,
  // whose logical origin is c's top-left.
  static void DrawParentBackground(TControl* c, HDC dc, const TRect* r);

 protected:
  virtual void CreateParams(TCreateParams& p);
  // Makes the window take the behaviour of a system class ("EDIT").
  static void CreateSubClass(TCreateParams& p, const UnicodeString& systemClass) { p.SubclassName = systemClass; }
  virtual void CreateWnd();
  virtual void CreateWindowHandle(const TCreateParams& p);
  virtual void DestroyWnd();
  virtual void PaintWindow(HDC dc);
  void PaintHandler(TMessage& m);
  void PaintControls(HDC dc, TControl* first);
  virtual void AlignControls(TControl* c, TRect& r);
  // Moves and sizes the children by their anchors after the client area changed size.
  void ApplyAnchors();

 public:
  virtual void KeyDownPublic(WORD& key, TShiftState s) { KeyDown(key, s); }

 protected:
  virtual bool DoKeyDown(TMessage& m);
  virtual bool DoKeyPress(TMessage& m);
  virtual bool DoKeyUp(TMessage& m);
  virtual void KeyDown(WORD& key, TShiftState s) {
    vcl::FireEvent(OnKeyDown, this, key, s);
  }
  virtual void KeyUp(WORD& key, TShiftState s) {
    vcl::FireEvent(OnKeyUp, this, key, s);
  }
  virtual void KeyPress(WideChar& key) {
    vcl::FireEvent(OnKeyPress, this, key);
  }
  virtual void DoEnter() {
    vcl::FireEvent(OnEnter, this);
  }
  virtual void DoExit() {
    vcl::FireEvent(OnExit, this);
  }
  void SetZOrder(bool top) override;
  // Makes the window a top-level one of the screen (a form, a popup, the hint).
  virtual bool WantsTopWindow() const { return IsTopLevel(); }
  UnicodeString GetText() const override;
  void UpdateTopWindow();

  HWND FHandle = 0, FOwnerWindow = 0;
  std::unique_ptr<TWindowClassProc> FClassProc;
  std::unique_ptr<TTopWindow> FTopWin;
  std::unique_ptr<TRegion> FRegion;
  TBrush FBrush;
  UnicodeString FClassName;

 private:
  void CreateHandle();
  void DestroyHandle();
  // The backend's window of this top-level control, made hidden when it has none yet.
  void* NativeWindow();
  // Where the native children of this control and those under it stand now.
  void PlaceNativeChildren();
  void DestroyNativeChild();
  uintptr_t FNativeChild = 0;
  void* FNativeHost = nullptr;
  std::vector<TControl*> FGraphics;
  std::vector<TWinControl*> FWindows;
  bool FRecreating = false;
  int FAlignLevel = 0;
  int FAnchorWidth = -1, FAnchorHeight = -1;  // the client size the anchors were last applied at
};

class TCustomControl : public TWinControl {
 public:
  explicit TCustomControl(TComponent* AOwner);
  ~TCustomControl() override;
  UnicodeString ClassName() const override { return u"TCustomControl"; }
  TCanvas* Canvas() { return &FCanvas; }
  void Paint() override {}

 protected:
  void PaintWindow(HDC dc) override;
  TControlCanvas FCanvas;
};

// The form holding a control (its top-level form), or null.
TCustomForm* GetParentForm(TControl* c, bool topLevel = true);
TWinControl* FindControl(HWND h);

// What a top-level window keeps: its back buffer, what needs painting and presenting.
struct TTopWindow {
  std::shared_ptr<TSurface> buffer;
  TRect dirty, present;
  void* native = nullptr;  // the backend's window
  bool shown = false, topmost = false, popup = false, noActivate = false, tooltip = false, noTaskbar = false;
  int modalLevel = 0;
};

// The window calls of the Windows API, on the control tree. SendMessage from another thread
// waits until the user-interface thread's loop has run it.
LRESULT SendMessage(HWND h, uint32_t msg, WPARAM w, LPARAM l);
inline LRESULT SendMessageA(HWND h, uint32_t msg, WPARAM w, LPARAM l) { return SendMessage(h, msg, w, l); }
inline BOOL PostMessage(HWND h, uint32_t msg, WPARAM w, LPARAM l) { return PostMessageA(h, msg, w, l); }
HWND SetCapture(HWND h);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL GetCursorPos(POINT* p);
BOOL SetCursorPos(int x, int y);
BOOL ClientToScreen(HWND h, POINT* p);
BOOL ScreenToClient(HWND h, POINT* p);
int MapWindowPoints(HWND from, HWND to, POINT* pts, unsigned count);
int GetSystemMetrics(int index);
BOOL SystemParametersInfo(uint32_t action, uint32_t param, void* out, uint32_t winIni);
BOOL TrackMouseEvent(TRACKMOUSEEVENT* t);
BOOL InvalidateRect(HWND h, const TRect* r, BOOL erase);
BOOL UpdateWindow(HWND h);
HDC GetDC(HWND h);
int ReleaseDC(HWND h, HDC dc);
int SetWindowRgn(HWND h, HRGN rgn, BOOL redraw);
BOOL SetWindowPos(HWND h, HWND after, int x, int y, int cx, int cy, uint32_t flags);
BOOL ShowWindow(HWND h, int cmd);
BOOL IsWindowVisible(HWND h);
BOOL IsWindowEnabled(HWND h);
BOOL EnableWindow(HWND h, BOOL enable);
HWND GetActiveWindow();
HWND SetActiveWindow(HWND h);
HWND GetFocus();
HWND SetFocus(HWND h);
HWND GetParent(HWND h);
// GW_OWNER: the owner of a top-level window; other kinds answer 0.
HWND GetWindow(HWND h, uint32_t kind);
int32_t GetWindowLong(HWND h, int index);
int32_t SetWindowLong(HWND h, int index, int32_t value);
BOOL GetWindowRect(HWND h, TRect* r);
BOOL GetClientRect(HWND h, TRect* r);
BOOL MessageBeep(uint32_t type);
int16_t GetKeyState(int vk);  // high bit set while the key is down
uint32_t GetDoubleClickTime();
// The program's top-level windows first, then (with no class name) those of other programs on
// the screen; ShowWindow restores and raises another program's window (SW_HIDE leaves it).
HWND FindWindow(const UnicodeString* className, const UnicodeString* title);
// The same by a part of the title.
HWND FindWindowByTitlePart(const UnicodeString& part);
BOOL DestroyWindow(HWND h);

// A message window whose messages go to a function (the VCL's AllocateHWnd).
HWND AllocateHWnd(std::function<void(TMessage&)> proc);
void DeallocateHWnd(HWND h);

// Dropped files, as WM_DROPFILES carries them.
struct TDropFiles {
  std::vector<UnicodeString> files;
  TPoint point;
};
typedef TDropFiles* HDROP;
void DragAcceptFiles(HWND h, BOOL accept);
unsigned DragQueryFile(HDROP d, unsigned index, UnicodeString* out);
void DragFinish(HDROP d);

namespace vcl {
// Carries a message sent from another thread through the queue; never seen by hooks.
constexpr uint32_t kCrossSendMessage = 0xBFF0;
// The shift keys held now (and the mouse buttons).
TShiftState KeyShift();
// Observes MessageBeep (tests count the beeps).
void SetBeepHook(std::function<void(uint32_t)> hook);
}  // namespace vcl
