// What the layer needs of a window system. The headless backend keeps everything in memory;
// the SDL backend opens real windows.
#pragma once
#include <memory>
#include <string>

#include "Application.h"

struct TWindowFlags {
  bool popup = false, tooltip = false, topmost = false, noActivate = false;
  bool noTaskbar = false;  // a tool window: no taskbar entry
};

class IBackend {
 public:
  virtual ~IBackend() = default;
  virtual const char* Name() const = 0;
  virtual void* CreateWindow(TWinControl* w, const TRect& screen, const TWindowFlags& f) = 0;
  virtual void DestroyWindow(void* native) = 0;
  virtual void ShowWindow(void* native, bool show, bool activate) = 0;
  virtual void MoveWindow(void* native, const TRect& screen) = 0;
  // Shapes a real window to a polygon region (null or another region: the whole rectangle).
  virtual void SetWindowShape(void* native, const TRegion* region) {}
  virtual void Present(void* native, TSurface* buffer, const TRect& r) = 0;
  // Hands pending events to Application->Input; waits up to timeoutMs for one (0: no wait).
  virtual void PumpEvents(int timeoutMs) = 0;
  // Wakes a wait from another thread.
  virtual void Wake() = 0;
  virtual TRect DesktopRect() = 0;
  virtual TRect WorkArea(TPoint p) = 0;
  // The one logical resolution of the screen: GetDeviceCaps answers it and font points are
  // converted at it.
  virtual int Dpi() = 0;
  virtual void SetCursor(TCursor c, const TCursorImage* custom) = 0;
  virtual void WarpPointer(TPoint p) {}
  virtual void Minimize(void* native, bool minimized) {}
  virtual bool GlobalPointer(TPoint* p, bool* leftDown) { return false; }
  virtual void SetClipboardText(const std::string& utf8) = 0;
  virtual std::string ClipboardText() = 0;
  virtual void Beep() {}
  virtual void StartTextInput() {}
};

namespace vcl {
std::unique_ptr<IBackend> CreateHeadlessBackend();
// The resolution headless screens report (96 unless a test sets another).
void SetHeadlessDpi(int dpi);
// The SDL backend, or null when no video device opens (no display). Its resolution is the
// desktop's logical one, the X resource Xft.dpi, else 96; the monitor's physical size plays no
// part.
std::unique_ptr<IBackend> CreateSdlBackend();
// SDL when a display is there and HARMORA_HEADLESS is not set, else headless.
std::unique_ptr<IBackend> CreateDefaultBackend();
// The dpi an X resource text names as Xft.dpi (48 to 480), 0 when it names none.
int XftDpiOf(const char* resources);
}  // namespace vcl
