/*
 * Plays a second X client for the tests, over an Xlib connection that opens in the constructor and
 * closes in the destructor. Its windows start unmapped, so a later map shows that someone acted on
 * them. ActAsWindowManager publishes a client list and redirects the root's requests here;
 * WaitForActivation then drains the event queue for the activation message.
 */
#include "OtherProgramWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

namespace hmtest {

namespace {
Display* D(void* d) { return static_cast<Display*>(d); }
}  // namespace

OtherProgramWindows::OtherProgramWindows() : FDisplay(XOpenDisplay(nullptr)) {}

OtherProgramWindows::~OtherProgramWindows() {
  if (FDisplay) XCloseDisplay(D(FDisplay));
}

unsigned long OtherProgramWindows::MakeWindow(const std::string& title, bool netWmName) {
  Display* d = D(FDisplay);
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 40, 40, 200, 120, 0, 0, 0xFFFFFF);
  if (netWmName)
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
  else
    XStoreName(d, w, title.c_str());
  // Waits until the server has handled the requests; left in Xlib's buffer, they would not show to
  // the connection under test.
  XSync(d, False);
  return w;
}

bool OtherProgramWindows::Viewable(unsigned long window) {
  XWindowAttributes a{};
  XSync(D(FDisplay), False);
  return XGetWindowAttributes(D(FDisplay), Window(window), &a) && a.map_state == IsViewable;
}

void OtherProgramWindows::ActAsWindowManager(unsigned long window) {
  Display* d = D(FDisplay);
  Window root = DefaultRootWindow(d);
  // Other clients' requests to map the root's children now arrive here as events instead of taking
  // effect.
  XSelectInput(d, root, SubstructureRedirectMask | SubstructureNotifyMask);
  Window list[1] = {Window(window)};
  XChangeProperty(d, root, XInternAtom(d, "_NET_CLIENT_LIST", False), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(list), 1);
  XSync(d, False);
}

int OtherProgramWindows::WaitForActivation(unsigned long window, int ms) {
  Display* d = D(FDisplay);
  Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  // Polls before each 10 ms sleep, so ms = 0 still looks once; events that don't match are
  // dropped.
  for (int waited = 0; waited <= ms; waited += 10) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == ClientMessage && e.xclient.message_type == active && e.xclient.window == Window(window))
        return int(e.xclient.data.l[0]);
    }
    usleep(10000);
  }
  return -1;
}

}  // namespace hmtest
