// Real windows under a private X server, for the window tests (link hmxshot): the first SDL
// window, what the X server shows of it, and that picture against the headless rendering.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SDL_Window;
class TWinControl;

// The window's pixels as 0x00RRGGBB, row by row; false when it is not an X11 window.
bool GrabSdlWindow(SDL_Window* win, int w, int h, std::vector<uint32_t>& out);
// What the X server's screen shows in (x, y, w, h), as above; win names the display.
bool GrabSdlScreen(SDL_Window* win, int x, int y, int w, int h, std::vector<uint32_t>& out);
// Where the X server has the window: its top-left on the screen and its size.
bool SdlWindowPlace(SDL_Window* win, int* x, int* y, int* w, int* h);
// Gives the window the X keyboard focus, as a window manager would on a click.
bool FocusSdlWindow(SDL_Window* win);
// The X11 windows directly inside the SDL window, with their place in it, size and whether
// they are mapped; false when it is not an X11 window.
struct XChildWindow {
  uintptr_t id;
  int x, y, w, h;
  bool mapped;
};
bool SdlChildWindows(SDL_Window* win, std::vector<XChildWindow>& out);
// The same of another X11 window on the SDL window's display (one another program made inside
// a native child window, say).
bool XChildWindows(SDL_Window* win, uintptr_t window, std::vector<XChildWindow>& out);

namespace hmtest {
// Another client of the X server, standing for another program: a window of its own on its own
// connection, which can take the keyboard focus.
class OtherXProgram {
 public:
  OtherXProgram();
  ~OtherXProgram();
  OtherXProgram(const OtherXProgram&) = delete;
  OtherXProgram& operator=(const OtherXProgram&) = delete;
  bool Opened() const { return FDisplay != nullptr; }
  void TakeFocus();

 private:
  void* FDisplay = nullptr;
  unsigned long FWindow = 0;
};
}  // namespace hmtest

namespace hmtest {

// A top-level window's back buffer as 0x00RRGGBB, row by row, as the layer rendered it.
std::vector<uint32_t> RenderedPixels(TWinControl* top);

// The SDL window of the first window shown on the SDL backend, after some rounds of painting
// `top`; null when none comes.
SDL_Window* FirstSdlWindow(TWinControl* top);

// Saves what the X server shows of win (w x h) as a PNG at path (its folder made) and answers
// how many of its pixels equal want; -1 when it cannot be grabbed.
long CompareShot(SDL_Window* win, int w, int h, const std::vector<uint32_t>& want, const std::string& path);

// Saves what the X server's screen shows in (x, y, w, h) (win names the display) as
// screenshots/<shot> in the build folder, for a picture of several windows (a popup over its
// owner); false when it cannot be grabbed.
bool SaveScreenShot(SDL_Window* win, int x, int y, int w, int h, const std::string& shot);

// A window shown headless, then for real under a private X server (96 dpi on both), the
// server's picture saved as screenshots/<shot> in the build folder. show() makes the window
// and shows it (null on a fault it reports); each window is freed after use.
struct RealWindowResult {
  std::string skipped;  // why the real window could not be shown (Xvfb missing, ...)
  std::string fault;    // what went wrong on the way
  long same = 0, total = 0;
};
// screen: the server's screen, big enough for the window.
RealWindowResult ShowForReal(const std::function<TWinControl*()>& show, const std::string& shot,
                             const char* screen = "800x600x24");

}  // namespace hmtest
