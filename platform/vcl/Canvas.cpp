// The canvas with the Windows drawing rules, and the colours it draws with.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "Painting.h"

using vcl::FillLogical;
using vcl::FromArgb;
using vcl::PaintSurface;
using vcl::RoundRectPath;
using vcl::SetColor;

// ---------------------------------------------------------------------------------------------
// Colours

TColor ColorToRGB(TColor c) {
  // Values from zero up are plain colours and lose their top byte, so 0x02123456 becomes 0x123456.
  // Negative values are system colours, looked up below; one that is not listed gives black.
  if (c >= 0) return c & 0xFFFFFF;
  switch (c) {
    // The constants have blue in the high byte and red in the low one, so this is red 0x30, green
    // 0x34, blue 0x39.
    case clBtnFace: return 0x00393430;
    case clWindow: return 0x002F2A27;
    case clWindowText: return 0x00BDAA9C;
    case clHighlight: return 0x00D77800;
    case clHighlightText: return clWhite;
    case clInfoBk: return 0x00403A35;
    case clInfoText: return 0x00BDAA9C;
    default: return 0;
  }
}

namespace vcl {

void SetColor(cairo_t* cr, TColor c, double alpha) {
  c = ColorToRGB(c);
  cairo_set_source_rgba(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0, alpha);
}

// Surface pixels hold colours already multiplied by alpha, and this divides it out again with
// rounding. With alpha 128 a stored red of 64 gives (64 * 255 + 64) / 128 = 128. Alpha 0 skips the
// division, and 255 needs none; the cap at 255 covers a channel larger than its alpha.
TColor FromArgb(uint32_t p, bool alpha) {
  uint32_t a = alpha ? (p >> 24) : 255;
  uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
  if (a && a != 255) {
    r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
    g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
    b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
  }
  return RGB(int(r), int(g), int(b));
}

void FillLogical(TDC* dc, const TRect& r, TColor c) {
  if (!dc || !dc->cr || r.IsEmpty()) return;
  SetColor(dc->cr, c);
  cairo_rectangle(dc->cr, r.Left, r.Top, r.Width(), r.Height());
  cairo_fill(dc->cr);
  dc->surface->MarkDirty();
}

// dest is in the DC's logical coordinates, src in pixels of the surface. With copy set the pixels
// replace the target, alpha included; otherwise they are blended over it. The save and restore
// pair keeps the clip, transform and operator from leaking into later drawing.
void PaintSurface(TDC* dc, TSurface* s, const TRect& dest, const TRect& src, uint8_t opacity, bool copy) {
  if (!dc || !dc->cr || !s || dest.IsEmpty() || src.IsEmpty()) return;
  cairo_t* cr = dc->cr;
  cairo_save(cr);
  // The clip is set before the transform because dest is given in untransformed coordinates;
  // cairo_paint then fills just that area.
  cairo_rectangle(cr, dest.Left, dest.Top, dest.Width(), dest.Height());
  cairo_clip(cr);
  cairo_translate(cr, dest.Left, dest.Top);
  bool scaled = dest.Width() != src.Width() || dest.Height() != src.Height();
  // From here one unit is one source pixel. A 10x10 src drawn into a 40x20 dest gives the factors
  // 4 and 2, and the negative offsets below put src's corner on dest's corner.
  if (scaled) cairo_scale(cr, double(dest.Width()) / src.Width(), double(dest.Height()) / src.Height());
  cairo_surface_t* from = s->surface;
  cairo_surface_t* tmp = nullptr;
  if (dc->surface && dc->surface.get() == s) {  // copying inside one surface goes through a copy
    // The copy has the full size and the same format, so the src offsets stay valid and alpha
    // survives.
    tmp = cairo_image_surface_create(cairo_image_surface_get_format(from), s->width, s->height);
    cairo_t* c2 = cairo_create(tmp);
    cairo_set_source_surface(c2, from, 0, 0);
    cairo_set_operator(c2, CAIRO_OPERATOR_SOURCE);
    cairo_paint(c2);
    cairo_destroy(c2);
    from = tmp;
  }
  cairo_set_source_surface(cr, from, -src.Left, -src.Top);
  // Unscaled pixels are taken exactly; smoothing is used when the size changes.
  cairo_pattern_set_filter(cairo_get_source(cr), scaled ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
  // Repeating the edge pixels keeps the bilinear filter from mixing transparency into the border
  // of a scaled picture.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  if (copy) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (opacity == 255) cairo_paint(cr);
  else cairo_paint_with_alpha(cr, opacity / 255.0);
  cairo_restore(cr);
  if (tmp) cairo_surface_destroy(tmp);
  dc->surface->MarkDirty();
}

}  // namespace vcl

// ---------------------------------------------------------------------------------------------
// The canvas

TCanvas::TCanvas() {}

TCanvas::~TCanvas() { FreeHandle(); }

// Deletes the DC when this canvas owns it, after OnRelease has had it intact; a borrowed one is
// just forgotten. Calling it with no handle does nothing.
void TCanvas::FreeHandle() {
  if (FDC && FOwnsDC) {
    if (FDC->OnRelease) FDC->OnRelease(FDC);
    delete FDC;
  }
  FDC = nullptr;
  FOwnsDC = false;
}

// Makes the DC on first use and points it at this canvas's font on each call, borrowed DCs
// included. The answer can be null when CreateHandle finds nothing to draw on, so callers check
// it.
HDC TCanvas::Handle() {
  if (!FDC) CreateHandle();
  if (FDC) FDC->Font = &FFont;
  return FDC;
}

void TCanvas::SetHandle(HDC dc) {
  // Setting the handle already held must stop here, as FreeHandle could otherwise delete the very
  // DC being set.
  if (dc == FDC) return;
  FreeHandle();
  FDC = dc;
  // The caller keeps ownership of a DC given this way.
  FOwnsDC = false;
}

namespace {

// A brush bitmap with a surface wins over the brush colour, and a clear brush draws nothing.
void FillWithBrush(TDC* dc, TBrush* b, const TRect& r) {
  if (!dc || !dc->cr || r.IsEmpty() || b->Style == bsClear) return;
  if (b->Bitmap && b->Bitmap->Surface()) {
    cairo_t* cr = dc->cr;
    cairo_save(cr);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(b->Bitmap->Surface()->surface);
    // The tiles are anchored at the DC's logical origin, not at the corner of r, so fills side by
    // side continue one pattern.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height());
    cairo_fill(cr);
    // The context keeps its own reference to the pattern, so this one can be dropped.
    cairo_pattern_destroy(p);
    cairo_restore(cr);
    dc->surface->MarkDirty();
    return;
  }
  FillLogical(dc, r, b->Color);
}

}  // namespace

void TCanvas::FillRect(const TRect& r) { FillWithBrush(Handle(), &FBrush, r); }

// Draws a one-pixel frame inside r in the brush colour; the pen plays no part. Right and Bottom
// are exclusive: for (0, 0, 10, 5) the lower edge is row 4.
void TCanvas::FrameRect(const TRect& r) {
  HDC dc = Handle();
  if (!dc || r.IsEmpty()) return;
  TColor c = FBrush.Color;
  FillLogical(dc, TRect(r.Left, r.Top, r.Right, r.Top + 1), c);
  FillLogical(dc, TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom), c);
  FillLogical(dc, TRect(r.Left, r.Top, r.Left + 1, r.Bottom), c);
  FillLogical(dc, TRect(r.Right - 1, r.Top, r.Right, r.Bottom), c);
}

void TCanvas::MoveTo(int x, int y) {
  HDC dc = Handle();
  if (!dc) return;
  dc->PenPos = {x, y};
  // Each MoveTo starts the dash pattern afresh, while LineTo calls that follow one another carry
  // it on around corners.
  dc->DashPhase = 0;
}

// A 1-pixel line from the pen position up to, not including, (x, y); dotted pens put their
// gaps in the brush colour while the brush is solid, as the system's opaque background mode.
void TCanvas::LineTo(int x, int y) {
  HDC dc = Handle();
  if (!dc || !dc->cr) return;
  int x0 = dc->PenPos.X, y0 = dc->PenPos.Y;
  // The position moves before the clear-pen return, so an invisible line still sets where the next
  // one starts.
  dc->PenPos = {x, y};
  if (FPen.Style == psClear) return;
  // Lengths in pixels, alternately drawn and skipped, beginning with a drawn run.
  static const int kDot[] = {3, 3}, kDash[] = {18, 6}, kDashDot[] = {9, 6, 3, 6}, kDashDotDot[] = {9, 3, 3, 3, 3, 3};
  const int* pat = nullptr;
  int patLen = 0;
  switch (FPen.Style) {
    case psDot: pat = kDot; patLen = 2; break;
    case psDash: pat = kDash; patLen = 2; break;
    case psDashDot: pat = kDashDot; patLen = 4; break;
    case psDashDotDot: pat = kDashDotDot; patLen = 6; break;
    default: break;
  }
  int period = 0;
  for (int i = 0; i < patLen; ++i) period += pat[i];
  // Tells whether the pixel at this phase is drawn. For psDash, phase 20 lies past the 18 drawn
  // pixels but within the period of 24, so it is a gap. The null test comes first because a solid
  // pen has period 0, which must not reach the modulo.
  auto on = [&](int phase) {
    if (!pat) return true;
    int p = phase % period, acc = 0;
    for (int i = 0; i < patLen; ++i) {
      acc += pat[i];
      if (p < acc) return (i & 1) == 0;
    }
    return true;
  };
  cairo_t* cr = dc->cr;
  cairo_new_path(cr);
  std::vector<TPoint> gaps;
  // Integer line stepping with one error term: dy is kept negative, and each turn moves px, py or
  // both. From (0, 0) to (4, 2) it visits (0, 0), (1, 1), (2, 1) and (3, 2), then stops at the end
  // point without drawing it. Equal end points draw nothing.
  int dx = std::abs(x - x0), dy = -std::abs(y - y0);
  int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
  int err = dx + dy;
  int px = x0, py = y0;
  int w = std::max(1, FPen.Width);
  while (!(px == x && py == y)) {
    // A wide pen stamps a square at each step: width 3 reaches one pixel to either side, width 2
    // covers px and the next pixel.
    if (on(dc->DashPhase)) cairo_rectangle(cr, px - (w - 1) / 2, py - (w - 1) / 2, w, w);
    else gaps.push_back({px, py});
    ++dc->DashPhase;
    int e2 = 2 * err;
    if (e2 >= dy) { err += dy; px += sx; }
    if (e2 <= dx) { err += dx; py += sy; }
  }
  SetColor(cr, FPen.Color);
  cairo_fill(cr);
  // The gaps were collected apart because they need a second fill in another colour.
  if (!gaps.empty() && FBrush.Style == bsSolid) {
    for (const TPoint& p : gaps) cairo_rectangle(cr, p.X, p.Y, 1, 1);
    SetColor(cr, FBrush.Color);
    cairo_fill(cr);
  }
  dc->surface->MarkDirty();
}

void TCanvas::Rectangle(int l, int t, int r, int b) {
  HDC dc = Handle();
  if (!dc || r <= l || b <= t) return;
  if (FPen.Style == psClear) {
    // Without a pen the fill stops one pixel earlier on the right and bottom: (0, 0, 10, 10)
    // paints columns and rows 0 to 8.
    FillWithBrush(dc, &FBrush, TRect(l, t, r - 1, b - 1));
    return;
  }
  // With a pen, the brush fills inside a border that is one pixel thick whatever the pen's width.
  FillWithBrush(dc, &FBrush, TRect(l + 1, t + 1, r - 1, b - 1));
  TColor c = FPen.Color;
  FillLogical(dc, TRect(l, t, r, t + 1), c);
  FillLogical(dc, TRect(l, b - 1, r, b), c);
  FillLogical(dc, TRect(l, t, l + 1, b), c);
  FillLogical(dc, TRect(r - 1, t, r, b), c);
}

void TCanvas::RoundRect(int l, int t, int r, int b, int w, int h) {
  HDC dc = Handle();
  if (!dc || !dc->cr || r <= l || b <= t) return;
  cairo_t* cr = dc->cr;
  cairo_save(cr);
  // Curves are smoothed; the setting ends with the restore below.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  if (FBrush.Style != bsClear) {
    RoundRectPath(cr, l, t, r, b, w, h);
    SetColor(cr, FBrush.Color);
    cairo_fill(cr);
  }
  if (FPen.Style != psClear) {
    // The half-pixel inset centres the stroke on the pixels, so with width 1 the straight edge at
    // l = 0 covers exactly column 0.
    RoundRectPath(cr, l + 0.5, t + 0.5, r - 0.5, b - 0.5, w, h);
    SetColor(cr, FPen.Color);
    cairo_set_line_width(cr, std::max(1, FPen.Width));
    cairo_stroke(cr);
  }
  cairo_restore(cr);
  dc->surface->MarkDirty();
}

void TCanvas::Ellipse(int l, int t, int r, int b) {
  HDC dc = Handle();
  if (!dc || !dc->cr || r <= l || b <= t) return;
  cairo_t* cr = dc->cr;
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  // Builds the ellipse as a scaled unit circle. The inner restore comes before the stroke, so the
  // line width is not stretched with the shape. For (0, 0, 20, 10) the centre is (10, 5) and the
  // radii are 10 and 5, or 9.5 and 4.5 with the outline's inset.
  auto path = [&](double inset) {
    cairo_save(cr);
    cairo_translate(cr, (l + r) / 2.0, (t + b) / 2.0);
    cairo_scale(cr, (r - l) / 2.0 - inset, (b - t) / 2.0 - inset);
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
  };
  if (FBrush.Style != bsClear) {
    path(0);
    SetColor(cr, FBrush.Color);
    cairo_fill(cr);
  }
  if (FPen.Style != psClear) {
    path(0.5);
    SetColor(cr, FPen.Color);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
  dc->surface->MarkDirty();
}

void TCanvas::Polygon(const TPoint* pts, int n) {
  HDC dc = Handle();
  if (!dc || !dc->cr || n < 2) return;
  cairo_t* cr = dc->cr;
  if (FBrush.Style != bsClear) {
    cairo_new_path(cr);
    // The half pixel moves the corners to pixel centres, where the outline's pixels lie.
    cairo_move_to(cr, pts[0].X + 0.5, pts[0].Y + 0.5);
    for (int i = 1; i < n; ++i) cairo_line_to(cr, pts[i].X + 0.5, pts[i].Y + 0.5);
    cairo_close_path(cr);
    SetColor(cr, FBrush.Color);
    cairo_fill(cr);
    dc->surface->MarkDirty();
  }
  if (FPen.Style != psClear) {
    TPoint keep = dc->PenPos;
    // The outline goes through MoveTo and LineTo, so it takes the pen's width and dashes, and the
    // pattern runs on over the corners. As LineTo leaves out its end point, each corner is drawn
    // by the edge that starts there. The closing line ends at the first point, already drawn by
    // the first edge.
    MoveTo(pts[0].X, pts[0].Y);
    for (int i = 1; i < n; ++i) LineTo(pts[i].X, pts[i].Y);
    LineTo(pts[0].X, pts[0].Y);
    // Drawing a polygon leaves the caller's pen position where it was.
    dc->PenPos = keep;
  }
}

TColor TCanvas::GetPixel(int x, int y) {
  HDC dc = Handle();
  // A pixel outside the visible area answers -1, not a colour.
  if (!dc || !dc->PixelVisible(x, y)) return TColor(-1);
  // Reading the surface directly bypasses cairo's transform, so the DC's origin is added by hand.
  return FromArgb(dc->surface->Pixel(x + dc->OriginX, y + dc->OriginY), dc->surface->alpha);
}

void TCanvas::SetPixel(int x, int y, TColor c) {
  HDC dc = Handle();
  if (!dc || !dc->PixelVisible(x, y)) return;
  c = ColorToRGB(c);
  uint32_t* row = dc->surface->Row(y + dc->OriginY);
  // The pixel is written fully opaque, so its colour channels need no multiplying by alpha.
  row[x + dc->OriginX] = 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | uint32_t(GetBValue(c));
  dc->surface->MarkDirty();
}

void TCanvas::Draw(int x, int y, TGraphic* g) { Draw(x, y, g, 255); }

void TCanvas::Draw(int x, int y, TGraphic* g, uint8_t opacity) {
  // An empty or null graphic draws nothing, which also keeps its Width and Height from being
  // asked.
  if (!g || g->Empty()) return;
  g->Draw(this, TRect(x, y, x + g->Width(), y + g->Height()), opacity);
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* g) {
  if (!g || g->Empty()) return;
  g->Draw(this, r, 255);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* src, const TRect& source) {
  HDC s = src ? src->Handle() : nullptr;
  HDC d = Handle();
  if (!s || !d || !s->surface) return;
  TRect sr = source;
  // PaintSurface takes the source in surface pixels, so the source DC's origin is added; dest
  // stays logical because the target's context handles it. Copying within one surface is handled
  // there too.
  sr.Offset(s->OriginX, s->OriginY);
  PaintSurface(d, s->surface.get(), dest, sr, 255, true);
}

TRect TCanvas::ClipRect() {
  HDC dc = Handle();
  if (!dc) return TRect();
  // BaseClip is in surface pixels and is shifted back to logical coordinates; UserClip is already
  // logical.
  TRect r = dc->BaseClip;
  r.Offset(-dc->OriginX, -dc->OriginY);
  if (dc->hasUserClip) {
    TRect u;
    // The answer is the box around the clip rectangles, so it can cover points between them that
    // are clipped away.
    for (const TRect& x : dc->UserClip) u = u.Union(x);
    r = r.Intersect(u);
  }
  return r;
}

void TCanvas::IntersectClipRect(const TRect& r) {
  HDC dc = Handle();
  if (!dc) return;
  ::IntersectClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
}

// A null rectangle asks for no user clip at all; otherwise the rectangle is selected as a region.
void TCanvas::SelectClipRect(const TRect* r) {
  HDC dc = Handle();
  if (!dc) return;
  if (!r) {
    SelectClipRgn(dc, nullptr);
    return;
  }
  TRegion g;
  g.rect = *r;
  SelectClipRgn(dc, &g);
}
