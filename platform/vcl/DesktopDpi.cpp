// The desktop's logical resolution: the X resource Xft.dpi, as the desktop's own programs scale
// by it. Apart from the layer's other units, as the X headers' names (Screen, None) meet the
// layer's.
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace vcl {

// The dpi Xft.dpi names in a resource text ("Xft.dpi:\t120\n..."); 0 when it names none.
int XftDpiOf(const char* resources) {
  if (!resources) return 0;
  std::string r = resources;
  for (size_t at = 0; at < r.size();) {
    size_t end = r.find('\n', at);
    if (end == std::string::npos) end = r.size();
    std::string line = r.substr(at, end - at);
    at = end + 1;
    if (line.compare(0, 8, "Xft.dpi:") != 0) continue;
    double v = std::strtod(line.c_str() + 8, nullptr);
    if (v >= 48 && v <= 480) return int(v + 0.5);
  }
  return 0;
}

int DesktopLogicalDpi() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return 96;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 96;
  int dpi = XftDpiOf(XResourceManagerString(d));
  XCloseDisplay(d);
  return dpi ? dpi : 96;
}

}  // namespace vcl
