/*
 * Reads back from the X server what SDL windows really look like, where they are and what they
 * contain. The functions that take an SDL window first turn it into an X display and window id on
 * SDL's own connection, and answer false when that fails; the readers then sync, so that requests
 * already sent take effect before the answer is taken. OtherXProgram opens a connection of its
 * own, which makes it a separate client to the server.
 */
#include "XShot.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {
bool X11Of(SDL_Window* win, Display** dpy, Window* w) {
  SDL_SysWMinfo info;
  // SDL checks this version before it fills the struct, so it must be set before the call.
  SDL_VERSION(&info.version);
  if (!win || !SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *dpy = info.info.x11.display;
  *w = info.info.x11.window;
  return true;
}

bool Grab(Display* dpy, Window from, int x, int y, int w, int h, std::vector<uint32_t>& out) {
  XSync(dpy, False);
  XImage* img = XGetImage(dpy, from, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  if (!img) return false;
  out.resize(size_t(w) * size_t(h));
  // The mask drops whatever a 32-bit visual keeps in the top byte.
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx) out[size_t(yy) * size_t(w) + size_t(xx)] = uint32_t(XGetPixel(img, xx, yy)) & 0xFFFFFF;
  XDestroyImage(img);
  return true;
}
}  // namespace

bool GrabSdlWindow(SDL_Window* win, int w, int h, std::vector<uint32_t>& out) {
  Display* dpy;
  Window xw;
  return X11Of(win, &dpy, &xw) && Grab(dpy, xw, 0, 0, w, h, out);
}

bool GrabSdlScreen(SDL_Window* win, int x, int y, int w, int h, std::vector<uint32_t>& out) {
  Display* dpy;
  Window xw;
  return X11Of(win, &dpy, &xw) && Grab(dpy, DefaultRootWindow(dpy), x, y, w, h, out);
}

bool SdlWindowPlace(SDL_Window* win, int* x, int* y, int* w, int* h) {
  Display* dpy;
  Window xw, child;
  if (!X11Of(win, &dpy, &xw)) return false;
  XSync(dpy, False);
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, xw, &a)) return false;
  // The attributes give a position relative to the parent, which may be a window manager's frame;
  // translating the window's own (0, 0) to the root gives the place on the screen.
  if (!XTranslateCoordinates(dpy, xw, DefaultRootWindow(dpy), 0, 0, x, y, &child)) return false;
  *w = a.width;
  *h = a.height;
  return true;
}

bool FocusSdlWindow(SDL_Window* win) {
  Display* dpy;
  Window xw;
  if (!X11Of(win, &dpy, &xw)) return false;
  XSetInputFocus(dpy, xw, RevertToNone, CurrentTime);
  XSync(dpy, False);
  return true;
}

namespace hmtest {

OtherXProgram::OtherXProgram() {
  Display* dpy = XOpenDisplay(nullptr);
  // Without a connection FDisplay stays null, and TakeFocus and the destructor then do nothing.
  if (!dpy) return;
  Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 700, 500, 40, 40, 0, 0, 0);
  XMapWindow(dpy, w);
  XSync(dpy, False);
  FDisplay = dpy;
  FWindow = w;
}

OtherXProgram::~OtherXProgram() {
  if (!FDisplay) return;
  auto* dpy = static_cast<Display*>(FDisplay);
  XDestroyWindow(dpy, FWindow);
  XCloseDisplay(dpy);
}

void OtherXProgram::TakeFocus() {
  if (!FDisplay) return;
  auto* dpy = static_cast<Display*>(FDisplay);
  XSetInputFocus(dpy, FWindow, RevertToNone, CurrentTime);
  XSync(dpy, False);
}

}  // namespace hmtest

bool SdlChildWindows(SDL_Window* win, std::vector<XChildWindow>& out) { return XChildWindows(win, 0, out); }

bool XChildWindows(SDL_Window* win, uintptr_t window, std::vector<XChildWindow>& out) {
  Display* dpy;
  Window xw, root, parent, *children = nullptr;
  unsigned n = 0;
  out.clear();
  if (!X11Of(win, &dpy, &xw)) return false;
  if (window) xw = Window(window);
  XSync(dpy, False);
  if (!XQueryTree(dpy, xw, &root, &parent, &children, &n)) return false;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, children[i], &a)) continue;
    // A mapped window under an unmapped ancestor is IsUnviewable, and so counts as mapped here.
    out.push_back({uintptr_t(children[i]), a.x, a.y, a.width, a.height, a.map_state != IsUnmapped});
  }
  if (children) XFree(children);
  return true;
}
