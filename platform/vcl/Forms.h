// Forms, hint windows, timers, the application's event hooks and the screen.
#pragma once
#include <deque>
#include <map>

#include "Application.h"

class TCustomForm : public TCustomControl {
  friend class TApplication;

 public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;
  UnicodeString ClassName() const override { return u"TCustomForm"; }

  // bsSizeable and bsSizeToolWin: the edges (SizingBorder pixels wide) size the form with the
  // mouse; every other style keeps the size the program gives it.
  TBorderStyle BorderStyle = bsNone;
  static constexpr int SizingBorder = 5;
  bool Sizeable() const { return BorderStyle == bsSizeable || BorderStyle == bsSizeToolWin; }
  uint8_t BorderIcons = 0;
  TPosition Position = poDesigned;
  bool KeyPreview = false;
  bool Scaled = false;
  TFormStyle FormStyle = fsNormal;
  TWindowState WindowState = wsNormal;
  TWinControl* ActiveControl = nullptr;
  int PixelsPerInch = 96;

  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult r) { FModalResult = r; }
  int ShowModal();
  void Close();
  void Release();
  void SetVisible(bool v) override;
  // Runs OnCreate once, after the layout has been built.
  void AfterConstruction();
  void SetWindowState(TWindowState s);
  // The window manager changed the state itself (its own buttons or keys).
  void WindowStateChanged(TWindowState s);

  TNotifyEvent OnCreate, OnShow, OnHide, OnDestroy, OnPaint, OnActivate, OnDeactivate;
  TCloseQueryEvent OnCloseQuery;
  TCloseEvent OnClose;
  TDropFilesEvent OnDropFiles;

  void Dispatch(TMessage& m) override;
  void Paint() override;

 protected:
  // A form belongs to the main form unless it names another owner (ParentWindow) or sets
  // WndParent to 0, the desktop, to belong to no window.
  void CreateParams(TCreateParams& p) override;
  virtual bool CloseQuery();
  void PlaceForShow();
  void ApplyWindowState(TWindowState s, bool tellBackend);

  TModalResult FModalResult = 0;
  bool FModal = false, FCreated = false;
};

class TForm : public TCustomForm {
 public:
  explicit TForm(TComponent* AOwner) : TCustomForm(AOwner) {}
  UnicodeString ClassName() const override { return u"TForm"; }
};

class THintWindow : public TCustomControl {
 public:
  explicit THintWindow(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"THintWindow"; }
  virtual void ActivateHint(TRect screenRect, const UnicodeString& hint);
  virtual TRect CalcHintRect(int maxWidth, const UnicodeString& hint);
  void ReleaseHandle() { Hide(); }
  void Paint() override;
  virtual void NCPaint(HDC dc) {}
  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& p) override;
};

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;
  UnicodeString ClassName() const override { return u"TTimer"; }
  unsigned Interval() const { return FInterval; }
  void SetInterval(unsigned ms);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool e);
  TNotifyEvent OnTimer;
  void SetOnTimer(TNotifyEvent e);
  // The application's timer pass calls it when the time has come.
  void Fire();
  uint64_t Due = 0;

 private:
  void Restart();
  unsigned FInterval = 1000;
  bool FEnabled = true;
};

class TApplicationEvents : public TComponent {
 public:
  explicit TApplicationEvents(TComponent* AOwner);
  ~TApplicationEvents() override;
  UnicodeString ClassName() const override { return u"TApplicationEvents"; }
  TMessageEvent OnMessage;
  TNotifyEvent OnIdle;
  // Stops the instances after this one from seeing the current message.
  void CancelDispatch();
};

struct TCursorImage {
  std::shared_ptr<TSurface> image;
  TPoint hotspot;
};
typedef TCursorImage* HCURSOR;
HCURSOR LoadCursorFromPngResource(const char* name, int hotX, int hotY);

class TScreen : public TComponent {
 public:
  explicit TScreen(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TScreen"; }
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor c);
  std::map<int, HCURSOR> Cursors;  // our own cursors by number
  TRect WorkAreaRect() const;
  TRect DesktopRect() const;
  int Width() const { return DesktopRect().Width(); }
  int Height() const { return DesktopRect().Height(); }
  int PixelsPerInch() const;
  TFont* HintFont() { return &FHintFont; }
  // The installed font families.
  std::vector<UnicodeString> Fonts() const;
  TCustomForm* ActiveForm() const;
  TWinControl* ActiveControl() const;

 private:
  TCursor FCursor = crDefault;
  TFont FHintFont;
};

extern TScreen* Screen;
