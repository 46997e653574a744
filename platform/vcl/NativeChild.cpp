#include "NativeChild.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>

namespace {

// The X connection SDL opened and the top window's X11 window; false off X11.
bool X11Of(SDL_Window* top, Display** display, Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!top || !SDL_GetWindowWMInfo(top, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *window = info.info.x11.window;
  return *display && *window;
}

}  // namespace

namespace vcl::x11child {

uintptr_t Create(SDL_Window* top, int x, int y, int w, int h, uint32_t rgb) {
  Display* d = nullptr;
  Window parent = 0;
  if (!X11Of(top, &d, &parent)) return 0;
  Window child = XCreateSimpleWindow(d, parent, x, y, unsigned(std::max(1, w)), unsigned(std::max(1, h)), 0, 0, rgb);
  // Another client (a plug-in on a connection of its own) embeds into it at once.
  XSync(d, False);
  return uintptr_t(child);
}

void Place(SDL_Window* top, uintptr_t child, int x, int y, int w, int h, bool shown) {
  Display* d = nullptr;
  Window parent = 0;
  if (!child || !X11Of(top, &d, &parent)) return;
  XMoveResizeWindow(d, Window(child), x, y, unsigned(std::max(1, w)), unsigned(std::max(1, h)));
  if (shown)
    XMapWindow(d, Window(child));
  else
    XUnmapWindow(d, Window(child));
  XFlush(d);
}

void Destroy(SDL_Window* top, uintptr_t child) {
  Display* d = nullptr;
  Window parent = 0;
  if (!child || !X11Of(top, &d, &parent)) return;
  XDestroyWindow(d, Window(child));
  XSync(d, False);
}

}  // namespace vcl::x11child
