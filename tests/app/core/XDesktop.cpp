/*
 * Looks at an X screen and plays a person's input on it through Xlib and the XTest extension. The
 * free functions open a connection of their own for the job and close it on return, so they share
 * no state and need no order of calls; AwaitWindow does so anew at each look, through WindowShown
 * and WindowAt. MapWatch instead keeps one connection for its whole life, because the server
 * queues events per connection. Windows are told apart by exact size alone.
 */
#include "XDesktop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>
#include <cairo.h>
#include <sys/stat.h>

namespace coretest {

namespace {

// A window may go between the listing of the screen's windows and the question about one: the
// question then fails, which is no fault of the test.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// Closes the connection on every return path. The connection is opened before the constructor's
// body runs; the handler set there is process-wide and outlives the object. Without it, Xlib's own
// handler would end the process on the first error.
struct Display_ {
  Display_() { XSetErrorHandler(IgnoreErrors); }
  Display* d = XOpenDisplay(nullptr);
  ~Display_() {
    if (d) XCloseDisplay(d);
  }
};

// Calls visit for each viewable child of the root, lowest in the stacking order first, until visit
// returns true.
template <class Visit>
void EachTopWindow(Display* d, Visit visit) {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && visit(a)) break;
  }
  if (children) XFree(children);
}

}  // namespace

// The position is relative to the root, so it is a screen position. With two windows of one size
// the lower one is taken; x and y stay untouched when none fits.
bool WindowAt(int w, int h, int& x, int& y) {
  Display_ x11;
  if (!x11.d) return false;
  bool found = false;
  EachTopWindow(x11.d, [&](const XWindowAttributes& a) {
    if (a.width != w || a.height != h) return false;
    x = a.x;
    y = a.y;
    // The assignment notes the find and, as the returned value, ends the walk.
    return found = true;
  });
  return found;
}

bool WindowShown(int w, int h) {
  int x, y;
  return WindowAt(w, h, x, y);
}

bool SaveScreen(const std::string& path, int x, int y, int w, int h) {
  Display_ x11;
  if (!x11.d) return false;
  Window root = DefaultRootWindow(x11.d);
  XWindowAttributes a;
  XGetWindowAttributes(x11.d, root, &a);
  // A zero width takes the root's size, and the given x, y and h are dropped.
  if (w == 0) {
    x = y = 0;
    w = a.width;
    h = a.height;
  }
  // A rectangle reaching off the screen makes the server refuse; the error is ignored and the null
  // image reported as false.
  XImage* im = XGetImage(x11.d, root, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  if (!im) return false;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  // Cairo's RGB24 has 32-bit pixels with the top byte unused, so 0xFF336699 is stored as 0x336699.
  // Rows are stepped by the stride, which counts bytes.
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col)
      reinterpret_cast<uint32_t*>(data + row * stride)[col] = uint32_t(XGetPixel(im, col, row)) & 0xFFFFFF;
  // Cairo has to be told that the pixels were written past its own drawing calls.
  cairo_surface_mark_dirty(s);
  XDestroyImage(im);
  size_t slash = path.rfind('/');
  // Makes the last folder only: for "a/b/c.png", "a" must exist. A folder already there is no
  // failure, and a missing one shows when the PNG is written.
  if (slash != std::string::npos) mkdir(path.substr(0, slash).c_str(), 0755);
  bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

long ScreenPixel(int x, int y) {
  Display_ x11;
  if (!x11.d) return -1;
  XImage* im = XGetImage(x11.d, DefaultRootWindow(x11.d), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!im) return -1;
  // The mask keeps colours within 0 to 0xFFFFFF, so none can be taken for the -1 of a failure.
  long p = long(XGetPixel(im, 0, 0) & 0xFFFFFF);
  XDestroyImage(im);
  return p;
}

bool PressKey(const char* name, const char* held) {
  Display_ x11;
  if (!x11.d) return false;
  KeyCode k = XKeysymToKeycode(x11.d, XStringToKeysym(name));
  KeyCode h = held ? XKeysymToKeycode(x11.d, XStringToKeysym(held)) : 0;
  // An unknown name gives key code 0, and nothing is pressed then, so no key is left down.
  if (!k || (held && !h)) return false;
  // The held key goes down first and comes up last, so that the program sees the other key with
  // the modifier on.
  if (h) XTestFakeKeyEvent(x11.d, h, True, 0);
  XTestFakeKeyEvent(x11.d, k, True, 0);
  XTestFakeKeyEvent(x11.d, k, False, 0);
  if (h) XTestFakeKeyEvent(x11.d, h, False, 0);
  XSync(x11.d, False);
  return true;
}

// Looks every 2 ms until the deadline; with seconds 0 it returns false without looking.
bool AwaitWindow(int w, int h, int seconds, bool shown) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (WindowShown(w, h) == shown) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// The pointer to the point, the left button down there.
static void PressAt(Display* d, int x, int y) {
  XTestFakeMotionEvent(d, -1, x, y, 0);
  // Sends the motion now; left in the buffer it would reach the server together with the press,
  // after the pause.
  XSync(d, False);
  // The program sees the pointer arrive before the press.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  XTestFakeButtonEvent(d, 1, True, 0);
}

bool ClickAt(int x, int y) {
  Display_ x11;
  if (!x11.d) return false;
  PressAt(x11.d, x, y);
  XTestFakeButtonEvent(x11.d, 1, False, 0);
  XSync(x11.d, False);
  return true;
}

bool DragFrom(int x, int y, int toX, int toY) {
  Display_ x11;
  if (!x11.d) return false;
  PressAt(x11.d, x, y);
  // PressAt leaves the press in the buffer; it must be out before the first pause.
  XSync(x11.d, False);
  constexpr int kSteps = 8;
  for (int i = 1; i <= kSteps; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Multiplying before dividing makes the last step land exactly on the target: from 10 to 30
    // the stops are 12, 15, 17, 20 and so on to 30.
    XTestFakeMotionEvent(x11.d, -1, x + (toX - x) * i / kSteps, y + (toY - y) * i / kSteps, 0);
    XSync(x11.d, False);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  XTestFakeButtonEvent(x11.d, 1, False, 0);
  XSync(x11.d, False);
  return true;
}

// Walks the windows itself, as EachTopWindow hands its visitor the attributes but not the window's
// id, which the focus call needs.
bool FocusWindow(int w, int h) {
  Display_ x11;
  if (!x11.d) return false;
  bool found = false;
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(x11.d, DefaultRootWindow(x11.d), &root, &parent, &children, &n)) return false;
  for (unsigned i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(x11.d, children[i], &a) && a.map_state == IsViewable && a.width == w && a.height == h) {
      XSetInputFocus(x11.d, children[i], RevertToParent, CurrentTime);
      found = true;
    }
  }
  if (children) XFree(children);
  XSync(x11.d, False);
  return found;
}

MapWatch::MapWatch() {
  XSetErrorHandler(IgnoreErrors);
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  // The server has taken the selection when this returns, so a window mapped right after the
  // making is not missed.
  XSync(d, False);
  FDisplay = d;
}

MapWatch::~MapWatch() {
  if (FDisplay) XCloseDisplay(static_cast<Display*>(FDisplay));
}

// Drains the waiting events without blocking. The reference is to the growing list itself, so a
// later call changes what an earlier caller holds.
const std::vector<std::string>& MapWatch::Mapped() {
  auto* d = static_cast<Display*>(FDisplay);
  if (!d) return FMapped;
  auto size = [](int w, int h) { return std::to_string(w) + "x" + std::to_string(h); };
  while (XPending(d)) {
    XEvent e;
    XNextEvent(d, &e);
    // A map event carries no size, so the latest one is kept by window id: created at 1x1 and
    // resized to 400x100 before mapping, a window is listed as "400x100".
    if (e.type == CreateNotify) FSizes[e.xcreatewindow.window] = size(e.xcreatewindow.width, e.xcreatewindow.height);
    else if (e.type == ConfigureNotify) FSizes[e.xconfigure.window] = size(e.xconfigure.width, e.xconfigure.height);
    else if (e.type == MapNotify) FMapped.push_back(FSizes[e.xmap.window]);
  }
  return FMapped;
}

}  // namespace coretest
