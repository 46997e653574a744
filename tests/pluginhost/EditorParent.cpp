/*
 * Starts a private X server, opens a display on it and maps a 500 by 400 window. Destruction goes
 * backwards: the window, its connection, then the server.
 */
#include "EditorParent.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace kit {

EditorParent::EditorParent() {
  if (!server_.Start("640x480x24")) return;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  display_ = d;
  window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 500, 400, 0, 0, 0);
  XMapWindow(d, window_);
  XSync(d, False);
}

EditorParent::~EditorParent() {
  if (auto* d = static_cast<Display*>(display_)) {
    XDestroyWindow(d, window_);
    XCloseDisplay(d);
  }
  server_.Stop();
  unsetenv("DISPLAY");
}

}  // namespace kit
