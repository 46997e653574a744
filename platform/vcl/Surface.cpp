// Surfaces, device contexts and the GDI calls the controls make.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Painting.h"

using vcl::FillLogical;
using vcl::PaintSurface;
using vcl::RoundRectPath;

// ---------------------------------------------------------------------------------------------
// Surfaces and contexts

TSurface::TSurface(int w, int h, bool withAlpha) : width(std::max(0, w)), height(std::max(0, h)), alpha(withAlpha) {
  // Cairo gets at least one pixel each way, while width and height may stay 0. An empty surface
  // thus still has valid data, and Pixel refuses every coordinate on it.
  surface = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, std::max(1, width),
                                       std::max(1, height));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    // Too big to make (or no memory): an empty picture, not one whose rows are not there.
    cairo_surface_destroy(surface);
    width = height = 0;
    surface = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, 1, 1);
  }
  cairo_surface_flush(surface);
  std::memset(cairo_image_surface_get_data(surface), 0,
              size_t(cairo_image_surface_get_stride(surface)) * size_t(std::max(1, height)));
  cairo_surface_mark_dirty(surface);
}

TSurface::~TSurface() {
  if (surface) cairo_surface_destroy(surface);
}

// Flushes first so that pending cairo drawing is in the memory returned. The row isn't
// range-checked, and a caller that writes through the pointer must call MarkDirty afterwards, or
// cairo may go on using stale contents.
uint32_t* TSurface::Row(int y) {
  cairo_surface_flush(surface);
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                     size_t(y) * size_t(cairo_image_surface_get_stride(surface)));
}

uint32_t TSurface::Pixel(int x, int y) {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  return Row(y)[x];
}

void TSurface::Flush() { cairo_surface_flush(surface); }
void TSurface::MarkDirty() { cairo_surface_mark_dirty(surface); }

TDC::~TDC() {
  if (cr) cairo_destroy(cr);
}

// Points the context at another surface, sharing its ownership. A null surface leaves cr null,
// which ApplyClip and PixelVisible check for. Clips and regions set earlier are not reset:
// ApplyClip lays them on the new cairo context. baseClip is in surface pixels, not shifted by the
// origin.
void TDC::Bind(std::shared_ptr<TSurface> s, int ox, int oy, TRect baseClip) {
  if (cr) cairo_destroy(cr);
  cr = nullptr;
  surface = std::move(s);
  OriginX = ox;
  OriginY = oy;
  BaseClip = baseClip;
  if (!surface) return;
  cr = cairo_create(surface->surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  ApplyClip();
}

namespace vcl {

// w and h are the full width and height of the corner ellipse, capped so that opposite corners
// can't overlap: for a 20 by 10 rectangle with w and h of 16, rx is 8 and ry is 5. Each corner is
// a quarter of a unit circle, scaled only while it is added; cairo_arc joins it to the previous
// one with a straight line, which makes the sides.
void RoundRectPath(cairo_t* cr, double l, double t, double r, double b, double w, double h) {
  double rx = std::min(w / 2.0, (r - l) / 2.0), ry = std::min(h / 2.0, (b - t) / 2.0);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, l, t, r - l, b - t);
    return;
  }
  cairo_new_sub_path(cr);
  cairo_save(cr);
  cairo_translate(cr, l + rx, t + ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, M_PI, 1.5 * M_PI);
  cairo_restore(cr);
  cairo_save(cr);
  cairo_translate(cr, r - rx, t + ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 1.5 * M_PI, 2 * M_PI);
  cairo_restore(cr);
  cairo_save(cr);
  cairo_translate(cr, r - rx, b - ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 0, 0.5 * M_PI);
  cairo_restore(cr);
  cairo_save(cr);
  cairo_translate(cr, l + rx, b - ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 0.5 * M_PI, M_PI);
  cairo_restore(cr);
  cairo_close_path(cr);
}

}  // namespace vcl

// Rebuilds the whole clip, since cairo can only narrow one that is in place. Call it after any
// change to the origin, the regions or the user clip. BaseClip is applied before the translation,
// as it is in surface pixels; the rest comes after, in logical coordinates. Each cairo_clip
// intersects with those before it, and the translation stays in force for later drawing.
void TDC::ApplyClip() {
  if (!cr) return;
  cairo_identity_matrix(cr);
  cairo_reset_clip(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, BaseClip.Left, BaseClip.Top, BaseClip.Width(), BaseClip.Height());
  cairo_clip(cr);
  cairo_translate(cr, OriginX, OriginY);
  if (hasRoundRegion) {
    // Row by row, so that a pixel is in or out as a region's pixel is (a small corner
    // ellipse takes just the corner pixel away).
    const TRect& g = RoundRegion;
    double rx = RoundW / 2.0, ry = RoundH / 2.0;
    cairo_new_path(cr);
    for (int y = g.Top; y < g.Bottom; ++y) {
      int x0 = g.Left, x1 = g.Right;
      if (rx > 0 && ry > 0) {
        // cy is the centre line of the nearer corner ellipses, or the row's own centre between
        // them. With RoundW and RoundH of 3, the corner pixel has dx and dy of -0.67, whose
        // squares add up to 0.89, so it is dropped; the next pixel is past the corner and stays.
        double cy = y + 0.5 < g.Top + ry ? g.Top + ry : y + 0.5 > g.Bottom - ry ? g.Bottom - ry : y + 0.5;
        double dy = (y + 0.5 - cy) / ry;
        auto inside = [&](int x, double cx) {
          double dx = (x + 0.5 - cx) / rx;
          return dx * dx + dy * dy <= 0.8;
        };
        while (x0 < x1 && x0 + 0.5 < g.Left + rx && !inside(x0, g.Left + rx)) ++x0;
        while (x1 > x0 && x1 - 0.5 > g.Right - rx && !inside(x1 - 1, g.Right - rx)) --x1;
      }
      if (x1 > x0) cairo_rectangle(cr, x0, y, x1 - x0, 1);
    }
    cairo_clip(cr);
  }
  if (PolygonRegion) {
    // The region's own pixels, span by span.
    const TRegion& g = *PolygonRegion;
    cairo_new_path(cr);
    for (int y = g.rect.Top; y < g.rect.Bottom; ++y)
      for (int x = g.rect.Left; x < g.rect.Right;) {
        if (!g.ContainsPixel(x, y)) {
          ++x;
          continue;
        }
        // Neighbouring pixels join into one rectangle: 3, 4 and 5 become x 3, width 3. The inner
        // loop moves at least one pixel, as this one was just found inside.
        int x0 = x;
        while (x < g.rect.Right && g.ContainsPixel(x, y)) ++x;
        cairo_rectangle(cr, x0, y, x - x0, 1);
      }
    cairo_clip(cr);
  }
  if (hasUserClip) {
    cairo_new_path(cr);
    // All rectangles go into one path, so the clip is their union; clipping one by one would leave
    // only what they share.
    for (const TRect& r : UserClip) cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height());
    // An empty list with hasUserClip set means that nothing is visible, not that there is no clip.
    if (UserClip.empty()) cairo_rectangle(cr, 0, 0, 0, 0);
    cairo_clip(cr);
  }
}

bool TDC::PixelVisible(int x, int y) {
  if (!cr || !surface) return false;
  // The surface's bounds are tested in surface pixels, but cairo_in_clip takes logical
  // coordinates, as ApplyClip left the origin in the matrix.
  int dx = x + OriginX, dy = y + OriginY;
  if (dx < 0 || dy < 0 || dx >= surface->width || dy >= surface->height) return false;
  return cairo_in_clip(cr, x + 0.5, y + 0.5);
}

// ---------------------------------------------------------------------------------------------
// GDI calls

HDC CreateCompatibleDC(HDC) {
  HDC dc = new TDC;
  dc->Bind(std::make_shared<TSurface>(1, 1, false), 0, 0, TRect(0, 0, 1, 1));
  return dc;
}

HBITMAP CreateCompatibleBitmap(HDC, int w, int h) {
  auto* b = new TGdiBitmap;
  b->surface = std::make_shared<TSurface>(w, h, false);
  return b;
}

void* SelectObject(HDC dc, void* object) {
  if (!dc || !object) return nullptr;
  auto* o = static_cast<TGdiObject*>(object);
  if (o->kind == 1) {
    auto* b = static_cast<TGdiBitmap*>(o);
    // The DC shares the bitmap's surface, so its pixels outlive a DeleteObject on the bitmap.
    dc->Bind(b->surface, 0, 0, TRect(0, 0, b->surface->width, b->surface->height));
  } else if (o->kind == 2) {
    SelectClipRgn(dc, static_cast<HRGN>(o));
  } else if (o->kind == 3) {
    TFont* old = dc->Font;
    dc->Font = static_cast<TGdiFont*>(o)->font;
    return old ? old->Handle() : nullptr;
  }
  return nullptr;
}

bool DeleteDC(HDC dc) {
  if (!dc) return false;
  // Runs while the surface and the cairo context still exist, so the handler can use them.
  if (dc->OnRelease) dc->OnRelease(dc);
  delete dc;
  return true;
}

bool DeleteObject(void* object) {
  if (!object) return false;
  if (static_cast<TGdiObject*>(object)->kind == 3) return true;  // a font's handle belongs to the font
  delete static_cast<TGdiObject*>(object);
  return true;
}

bool BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, uint32_t) {
  if (!dst || !src || !src->surface) return false;
  // PaintSurface reads the bare surface, so the source's origin is added here: with an origin of
  // (10, 20), source point (5, 5) is surface pixel (15, 25). The destination stays logical.
  TRect s(sx + src->OriginX, sy + src->OriginY, sx + src->OriginX + w, sy + src->OriginY + h);
  PaintSurface(dst, src->surface.get(), TRect(x, y, x + w, y + h), s, 255, true);
  return true;
}

bool AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, BLENDFUNCTION bf) {
  if (!dst || !src || !src->surface || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return false;
  TRect s(sx + src->OriginX, sy + src->OriginY, sx + src->OriginX + sw, sy + src->OriginY + sh);
  PaintSurface(dst, src->surface.get(), TRect(x, y, x + w, y + h), s, bf.SourceConstantAlpha, false);
  return true;
}

int SetBkMode(HDC dc, int mode) {
  if (!dc) return 0;
  int old = dc->BkMode;
  dc->BkMode = mode;
  return old;
}

TColor SetTextColor(HDC dc, TColor c) {
  if (!dc) return 0;
  TColor old = dc->TextColor;
  dc->TextColor = c;
  return old;
}

TColor SetBkColor(HDC dc, TColor c) {
  if (!dc) return 0;
  TColor old = dc->BkColor;
  dc->BkColor = c;
  return old;
}

HRGN CreateRectRgn(int l, int t, int r, int b) {
  auto* g = new TRegion;
  g->rect = TRect(l, t, r, b);
  return g;
}

HRGN CreatePolygonRgn(const TPoint* points, int count, int) {
  auto* g = new TRegion;
  if (!points || count < 3) return g;  // an empty region
  g->polygon.assign(points, points + count);
  int l = points[0].X, t = points[0].Y, r = l, b = t;
  for (int i = 1; i < count; ++i) {
    l = std::min(l, points[i].X);
    t = std::min(t, points[i].Y);
    r = std::max(r, points[i].X);
    b = std::max(b, points[i].Y);
  }
  g->rect = TRect(l, t, r, b);
  return g;
}

// Casts a ray to the right from the pixel's centre and flips at each edge crossed; an odd count
// means inside. In a square from 0 to 4, pixel (3, 1) crosses one edge and is in, while (4, 1)
// crosses none. Vertices are whole numbers and py ends in .5, so no vertex lies on the ray, and a
// level edge is skipped before the division.
bool TRegion::ContainsPixel(int x, int y) const {
  if (polygon.empty()) return rect.Contains(TPoint(x, y));
  double px = x + 0.5, py = y + 0.5;
  bool in = false;
  for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const TPoint &a = polygon[i], &b = polygon[j];
    if ((a.Y > py) != (b.Y > py) && px < (b.X - a.X) * (py - a.Y) / double(b.Y - a.Y) + a.X) in = !in;
  }
  return in;
}

HRGN CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
  auto* g = new TRegion;
  g->round = true;
  g->rect = TRect(l, t, r, b);
  g->rw = w;
  g->rh = h;
  return g;
}

int SelectClipRgn(HDC dc, HRGN rgn) {
  if (!dc) return 0;
  if (!rgn) {
    dc->hasUserClip = false;
    dc->UserClip.clear();
  } else {
    dc->hasUserClip = true;
    // The rectangle is copied, so the caller still owns the region and may delete it.
    dc->UserClip = {rgn->rect};
  }
  dc->ApplyClip();
  return 2;
}

int IntersectClipRect(HDC dc, int l, int t, int r, int b) {
  if (!dc) return 0;
  TRect n(l, t, r, b);
  if (!dc->hasUserClip) {
    dc->hasUserClip = true;
    dc->UserClip = {n};
  } else {
    std::vector<TRect> out;
    for (const TRect& u : dc->UserClip) {
      // Pieces that fall outside are dropped. If none is left, the list is empty with hasUserClip
      // still true, which ApplyClip takes as nothing visible.
      TRect i = u.Intersect(n);
      if (!i.IsEmpty()) out.push_back(i);
    }
    dc->UserClip = out;
  }
  dc->ApplyClip();
  return 2;
}

void FillLogicalRect(HDC dc, const TRect& r, TColor c) { FillLogical(dc, r, c); }
