// Shaped real windows through X11's shape extension, on an SDL window's X11 handles. Kept apart
// from the layer's headers: X11's names (Screen, Window, None) clash with the layer's.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <vector>

namespace vcl {

struct ShapeSpan {
  int x, y, width;
};

void ShapeSdlWindow(SDL_Window* win, const std::vector<ShapeSpan>& spans, bool whole) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!win || !SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* dpy = info.info.x11.display;
  ::Window xw = info.info.x11.window;
  int event = 0, error = 0;
  if (!XShapeQueryExtension(dpy, &event, &error)) return;
  if (whole) {
    XShapeCombineMask(dpy, xw, ShapeBounding, 0, 0, None, ShapeSet);
  } else {
    std::vector<XRectangle> rects;
    rects.reserve(spans.size());
    for (const ShapeSpan& s : spans)
      rects.push_back(XRectangle{short(s.x), short(s.y), static_cast<unsigned short>(s.width), 1});
    XShapeCombineRectangles(dpy, xw, ShapeBounding, 0, 0, rects.data(), int(rects.size()), ShapeSet, YXBanded);
  }
  XFlush(dpy);
}

}  // namespace vcl
