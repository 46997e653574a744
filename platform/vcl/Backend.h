// What the layer needs of a window system. The headless backend keeps everything in memory;
// the SDL backend opens real windows.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
  // The title the window manager shows, in UTF-8.
  virtual void SetTitle(void* native, const std::string& utf8) {}
  // Before the other programs' windows, and kept there or not.
  virtual void Raise(void* native) {}
  virtual void SetAlwaysOnTop(void* native, bool on) {}
  virtual bool GlobalPointer(TPoint* p, bool* leftDown) { return false; }
  virtual void SetClipboardText(const std::string& utf8) = 0;
  virtual std::string ClipboardText() = 0;
  virtual void Beep() {}
  virtual void StartTextInput() {}
  // A native window inside a top-level window (r in its client coordinates), hidden, for what
  // another program draws itself (a plug-in's editor); its system id, 0 where there is none.
  // The backend forgets the children of a top-level window it destroys, and then ignores them.
  virtual uintptr_t CreateChildWindow(void* top, const TRect& r, uint32_t rgb) { return 0; }
  virtual void PlaceChildWindow(void* top, uintptr_t child, const TRect& r, bool shown) {}
  virtual void DestroyChildWindow(void* top, uintptr_t child) {}
  // The top-level windows of every program on the screen, with their titles (UTF-8), by the
  // window system's ids; none where there is no window system.
  virtual std::vector<std::pair<uintptr_t, std::string>> OtherTopWindows() { return {}; }
  // Restores and raises one of them.
  virtual void ActivateOtherWindow(uintptr_t id) {}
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
