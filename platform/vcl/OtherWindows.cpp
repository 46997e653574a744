/*
 * Lists the top-level windows of an X11 display with their titles, and asks for one of them to be
 * brought forward. Both calls swap in an error handler that swallows failures, do their requests,
 * wait for the server, then put the old handler back and close the connection. Xlib keeps one
 * handler for the whole process, so errors on other connections are swallowed too in that time.
 */
#include "OtherWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The property's items of 32 bits, as Xlib hands them (longs).
std::vector<unsigned long> Longs(Display* d, Window w, Atom property, Atom type) {
  std::vector<unsigned long> out;
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length counts units of 32 bits, so up to 4096 items are read in one go.
  if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actual, &format, &count, &after, &data) == Success &&
      data && actual == type && format == 32) {
    // Xlib stores items of format 32 as longs, which take 8 bytes each on 64-bit Linux; stepping
    // through them as uint32_t would split every item in two.
    auto* items = reinterpret_cast<unsigned long*>(data);
    out.assign(items, items + count);
  }
  if (data) XFree(data);
  return out;
}

std::string Title(Display* d, Window w, Atom netName, Atom utf8) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &actual, &format, &count, &after, &data) == Success &&
      data && actual == utf8 && format == 8)
    out.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  if (!out.empty()) return out;
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) out = name;
  if (name) XFree(name);
  return out;
}

// A failed request (a window gone meanwhile) is no reason to end the program.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

namespace vcl::x11top {

std::vector<std::pair<uintptr_t, std::string>> List() {
  std::vector<std::pair<uintptr_t, std::string>> out;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return out;
  auto before = XSetErrorHandler(IgnoreErrors);
  Window root = DefaultRootWindow(d);
  std::vector<unsigned long> ids = Longs(d, root, XInternAtom(d, "_NET_CLIENT_LIST", False), XA_WINDOW);
  if (ids.empty()) {
    Window r = 0, p = 0, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(d, root, &r, &p, &children, &n) && children) ids.assign(children, children + n);
    if (children) XFree(children);
  }
  Atom netName = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
  for (unsigned long id : ids) out.emplace_back(uintptr_t(id), Title(d, Window(id), netName, utf8));
  // Errors arrive with a delay. Waiting for the server here brings them in while the ignoring
  // handler is still set.
  XSync(d, False);
  XSetErrorHandler(before);
  XCloseDisplay(d);
  return out;
}

void Activate(uintptr_t window) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  auto before = XSetErrorHandler(IgnoreErrors);
  Window root = DefaultRootWindow(d);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = Window(window);
  e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // the user's own request, past focus-stealing prevention
  e.xclient.data.l[1] = CurrentTime;
  // A window manager listens on the root window with these masks, so the request goes there and
  // not to the window itself.
  XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XMapRaised(d, Window(window));
  XSync(d, False);
  XSetErrorHandler(before);
  XCloseDisplay(d);
}

}  // namespace vcl::x11top
