/*
 * Draws shapes, text and pictures with cairo and Pango behind a canvas and a set of GDI-like
 * calls. A TSurface holds the pixels, and a TDC ties one to a cairo context, an origin and the
 * clip that ApplyClip rebuilds. Canvas methods get their TDC from Handle(), which creates it on
 * demand, and then draw in logical coordinates. Text is measured with one shared Pango engine and
 * drawn with a second layout made for the target. Decoders turn PNG, BMP and JPEG bytes into new
 * surfaces that replace the old one after success. Code that writes pixels directly must call
 * MarkDirty afterwards.
 */
#include "Graphics.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <map>
#include <mutex>

extern "C" {
#include <jpeglib.h>
}

// The resource loaders take this handle and ignore it; resources are found by name alone.
uintptr_t HInstance = 1;

// ---------------------------------------------------------------------------------------------
// Surfaces and contexts

TSurface::TSurface(int w, int h, bool withAlpha) : width(std::max(0, w)), height(std::max(0, h)), alpha(withAlpha) {
  // Cairo is asked for at least 1 by 1, so an empty picture still has a valid surface behind it
  // while width and height stay 0.
  surface = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, std::max(1, width),
                                       std::max(1, height));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    // Too big to make (or no memory): an empty picture, not one whose rows are not there.
    cairo_surface_destroy(surface);
    width = height = 0;
    surface = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, 1, 1);
  }
  // Cairo wants a flush before its pixels are touched directly and a dirty mark afterwards. Zero
  // means black without alpha and fully transparent with it.
  cairo_surface_flush(surface);
  std::memset(cairo_image_surface_get_data(surface), 0,
              size_t(cairo_image_surface_get_stride(surface)) * size_t(std::max(1, height)));
  cairo_surface_mark_dirty(surface);
}

TSurface::~TSurface() {
  if (surface) cairo_surface_destroy(surface);
}

// Gives the address of a row, counted from the top, after finishing pending drawing. There is no
// range check, so y must lie in 0 to height - 1. The stride is in bytes and may be wider than the
// picture, so rows must be reached through here rather than by adding width.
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

// Points the DC at another surface and drops the old context. A null surface leaves cr null, which
// the drawing functions test for. The user clip and the round region survive the change and are
// applied to the new context.
void TDC::Bind(std::shared_ptr<TSurface> s, int ox, int oy, TRect baseClip) {
  if (cr) cairo_destroy(cr);
  cr = nullptr;
  surface = std::move(s);
  OriginX = ox;
  OriginY = oy;
  BaseClip = baseClip;
  if (!surface) return;
  cr = cairo_create(surface->surface);
  // Shapes get hard pixel edges by default; text, round rectangles and ellipses switch smoothing
  // on for themselves.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  ApplyClip();
}

static void RoundRectPath(cairo_t* cr, double l, double t, double r, double b, double w, double h) {
  // w and h are the full width and height of the corner ellipse, and a radius is held to half the
  // side: w = 10 on a box 6 wide gives rx = 3.
  double rx = std::min(w / 2.0, (r - l) / 2.0), ry = std::min(h / 2.0, (b - t) / 2.0);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, l, t, r - l, b - t);
    return;
  }
  // Starts afresh, so no line joins the first arc to an earlier point. The corners are quarter
  // unit circles under a scaled matrix, which is restored after each arc so that a later stroke
  // keeps an even width.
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

// Builds the clip anew from the fields, since a cairo clip can only shrink. The result is the
// overlap of BaseClip, the round region and the user clip, so code that changes one of these
// fields must call this for it to take effect.
void TDC::ApplyClip() {
  if (!cr) return;
  cairo_identity_matrix(cr);
  cairo_reset_clip(cr);
  cairo_new_path(cr);
  // BaseClip is in surface coordinates and so goes in before the origin is applied; the other two
  // are in logical ones.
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
        // Takes the ellipse centre for rows in the top or bottom corner zone. Rows between them
        // get their own centre, so dy is 0 and the sides stay straight.
        double cy = y + 0.5 < g.Top + ry ? g.Top + ry : y + 0.5 > g.Bottom - ry ? g.Bottom - ry : y + 0.5;
        double dy = (y + 0.5 - cy) / ry;
        // Tests a pixel by its centre. With RoundW and RoundH of 4 the radii are 2: the corner
        // pixel gives 0.75² + 0.75² = 1.125, over 0.8, and is cut, while its neighbour gives 0.25²
        // + 0.75² = 0.625 and stays.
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
  if (hasUserClip) {
    cairo_new_path(cr);
    for (const TRect& r : UserClip) cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height());
    // hasUserClip with an empty list means that nothing is visible, not that there is no clip.
    if (UserClip.empty()) cairo_rectangle(cr, 0, 0, 0, 0);
    cairo_clip(cr);
  }
}

// GetPixel and SetPixel index the row directly after this test, so it has to check the surface
// bounds as well as the clip. The clip is asked at the pixel's centre, in logical coordinates.
bool TDC::PixelVisible(int x, int y) {
  if (!cr || !surface) return false;
  int dx = x + OriginX, dy = y + OriginY;
  if (dx < 0 || dy < 0 || dx >= surface->width || dy >= surface->height) return false;
  return cairo_in_clip(cr, x + 0.5, y + 0.5);
}

// ---------------------------------------------------------------------------------------------
// Colours

TColor ColorToRGB(TColor c) {
  // Plain colours hold red in the lowest byte and blue in the highest of three, so 0x00D77800 is a
  // strong blue. Negative values are system colour numbers, looked up below; unknown ones become
  // black.
  if (c >= 0) return c & 0xFFFFFF;
  switch (c) {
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

static void SetColor(cairo_t* cr, TColor c, double alpha = 1.0) {
  c = ColorToRGB(c);
  cairo_set_source_rgba(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0, alpha);
}

// Cairo stores colours multiplied by their alpha; this divides it out again with rounding. A
// stored red of 64 at alpha 128 gives (64 * 255 + 64) / 128 = 128. Alpha 0 has no colour to
// recover and keeps the stored value.
static TColor FromArgb(uint32_t p, bool alpha) {
  uint32_t a = alpha ? (p >> 24) : 255;
  uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
  if (a && a != 255) {
    r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
    g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
    b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
  }
  return RGB(int(r), int(g), int(b));
}

// ---------------------------------------------------------------------------------------------
// Fonts and text

namespace vcl {

// Gives Pango a list of families to try in order. Common Windows names map to free fonts, other
// names stay first in their own list, and a Chinese font is in each list so that such text finds
// its glyphs.
std::string FontFamilies(const UnicodeString& name) {
  std::string n = ToUtf8(name);
  std::string lower;
  for (char ch : n) lower += char(std::tolower(uint8_t(ch)));
  const char* cjk = "WenQuanYi Micro Hei";
  if (lower == "tahoma" || lower == "arial" || lower == "ms sans serif" || lower == "segoe ui" || lower.empty())
    return std::string("DejaVu Sans, Liberation Sans, ") + cjk;
  if (lower == "times new roman") return std::string("Liberation Serif, DejaVu Serif, ") + cjk;
  if (lower == "courier new") return std::string("Liberation Mono, DejaVu Sans Mono, ") + cjk;
  if (lower == "simhei" || n == "黑体" || lower == "microsoft yahei ui" || lower == "microsoft yahei" ||
      n == "微软雅黑" || lower == "simsun" || n == "宋体")
    return std::string(cjk) + ", DejaVu Sans";
  return n + ", DejaVu Sans, " + cjk;
}

}  // namespace vcl

// Turns the pixel height into points, rounded: 11 pixels at 96 dpi give (792 + 48) / 96 = 8.
int TFont::Size() const {
  int px = FHeight < 0 ? -FHeight : FHeight, dpi = vcl::ScreenPixelsPerInch();
  return (px * 72 + dpi / 2) / dpi;
}

// Stores a negative height, meaning glyph size: 8 points at 96 dpi give (768 + 36) / 72 = 11, kept
// as -11, which Size() turns back into 8.
void TFont::SetSize(int points) { SetHeight(-((points * vcl::ScreenPixelsPerInch() + 36) / 72)); }

void TFont::Assign(const TFont& o) {
  FName = o.FName;
  FHeight = o.FHeight;
  FColor = o.FColor;
  FStyle = o.FStyle;
  Quality = o.Quality;
  Changed();
}

// A negative height is the glyph size itself, a positive one a whole cell of which four fifths are
// used, so 20 gives 16. Zero stands for the default of 11.
int TFont::PixelHeight() const {
  if (FHeight < 0) return -FHeight;
  if (FHeight > 0) return std::max(1, FHeight * 4 / 5);  // a cell height holds some leading
  return 11;
}

namespace {

// The font map, measuring context and smoothing options shared by all text here, with a cache of
// measured fonts.
struct TextEngine {
  PangoFontMap* map = nullptr;
  PangoContext* ctx = nullptr;
  cairo_font_options_t* options = nullptr;
  cairo_font_options_t* aliased = nullptr;
  std::map<std::string, TEXTMETRIC> metrics;
  TextEngine() {
    map = pango_cairo_font_map_new();
    ctx = pango_font_map_create_context(map);
    options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    aliased = cairo_font_options_copy(options);
    cairo_font_options_set_antialias(aliased, CAIRO_ANTIALIAS_NONE);
    pango_cairo_context_set_font_options(ctx, options);
  }
};

TextEngine& Engine() {
  // Built on first use and never deleted, so text code that runs while static objects are
  // destroyed still finds it.
  static TextEngine* e = new TextEngine;
  return *e;
}

// The caller frees the result. The size is given in absolute pixels, so Pango applies no dpi of
// its own.
PangoFontDescription* Describe(const TFont& f) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, vcl::FontFamilies(f.Name()).c_str());
  pango_font_description_set_absolute_size(d, double(f.PixelHeight()) * PANGO_SCALE);
  pango_font_description_set_weight(d, (f.Style() & fsBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, (f.Style() & fsItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

// Holds the properties that Describe uses. Colour and Quality do not change the metrics and are
// left out.
std::string FontKey(const TFont& f) {
  return vcl::ToUtf8(f.Name()) + "/" + std::to_string(f.PixelHeight()) + "/" + std::to_string(f.Style());
}

TEXTMETRIC Metrics(const TFont& f) {
  TextEngine& e = Engine();
  std::string key = FontKey(f);
  auto it = e.metrics.find(key);
  if (it != e.metrics.end()) return it->second;
  PangoFontDescription* d = Describe(f);
  PangoFontMetrics* m = pango_context_get_metrics(e.ctx, d, pango_language_from_string("en"));
  TEXTMETRIC tm{};
  // Rounded up to whole pixels, so 10.2 becomes 11 and the cell does not cut the glyphs.
  tm.tmAscent = (pango_font_metrics_get_ascent(m) + PANGO_SCALE - 1) / PANGO_SCALE;
  tm.tmDescent = (pango_font_metrics_get_descent(m) + PANGO_SCALE - 1) / PANGO_SCALE;
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = std::max(0, tm.tmHeight - f.PixelHeight());
  tm.tmAveCharWidth = pango_font_metrics_get_approximate_char_width(m) / PANGO_SCALE;
  tm.tmMaxCharWidth = tm.tmAveCharWidth * 2;
  pango_font_metrics_unref(m);
  pango_font_description_free(d);
  e.metrics[key] = tm;
  return tm;
}

// The caller releases the layout with g_object_unref. The description and the attribute list can
// be freed at once, because the layout keeps its own copy or reference.
PangoLayout* MakeLayout(PangoContext* ctx, const TFont& f, const std::string& text) {
  PangoLayout* l = pango_layout_new(ctx);
  PangoFontDescription* d = Describe(f);
  pango_layout_set_font_description(l, d);
  pango_font_description_free(d);
  if (f.Style() & (fsUnderline | fsStrikeOut)) {
    PangoAttrList* a = pango_attr_list_new();
    if (f.Style() & fsUnderline) pango_attr_list_insert(a, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (f.Style() & fsStrikeOut) pango_attr_list_insert(a, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(l, a);
    pango_attr_list_unref(a);
  }
  pango_layout_set_text(l, text.c_str(), int(text.size()));
  return l;
}

TSize Extent(const TFont& f, const UnicodeString& s) {
  TEXTMETRIC tm = Metrics(f);
  if (s.empty()) return {0, tm.tmHeight};
  PangoLayout* l = MakeLayout(Engine().ctx, f, vcl::ToUtf8(s));
  int w = 0, h = 0;
  pango_layout_get_pixel_size(l, &w, &h);
  g_object_unref(l);
  // The height comes from the font's metrics, not from the layout, so a fallback font with taller
  // glyphs does not change the row height.
  return {w, tm.tmHeight};
}

// Draws text with its cell's top-left at (x, y) in logical coordinates.
void DrawTextAt(TDC* dc, const TFont& f, TColor color, double x, double y, PangoLayout* measured) {
  cairo_t* cr = dc->cr;
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  PangoContext* pc = pango_layout_get_context(measured);
  (void)pc;
  // The measured layout belongs to the engine's context, so its settings are copied to one made
  // for this target, with smoothing chosen by the font's Quality.
  PangoLayout* l = pango_cairo_create_layout(cr);
  pango_cairo_context_set_font_options(pango_layout_get_context(l),
                                       f.Quality == fqNonAntialiased ? Engine().aliased : Engine().options);
  // Makes the layout notice that the context's font options have changed.
  pango_layout_context_changed(l);
  pango_layout_set_font_description(l, pango_layout_get_font_description(measured));
  pango_layout_set_attributes(l, pango_layout_get_attributes(measured));
  pango_layout_set_width(l, pango_layout_get_width(measured));
  pango_layout_set_wrap(l, pango_layout_get_wrap(measured));
  pango_layout_set_alignment(l, pango_layout_get_alignment(measured));
  pango_layout_set_text(l, pango_layout_get_text(measured), -1);
  TEXTMETRIC tm = Metrics(f);
  int baseline = pango_layout_get_baseline(l) / PANGO_SCALE;
  SetColor(cr, color);
  // Pango places a layout by its top, which a fallback font can shift. This moves it so that the
  // baseline falls at the cell's ascent: y = 20, ascent 11 and a layout baseline of 13 draw at 18,
  // which puts the baseline at 31.
  cairo_move_to(cr, x, y + tm.tmAscent - baseline);
  pango_cairo_show_layout(cr, l);
  g_object_unref(l);
  cairo_restore(cr);
  dc->surface->MarkDirty();
}

// Takes out the accelerator marks: "&File" becomes "File", "A&&B" becomes "A&B", and a lone & at
// the end disappears.
std::u16string StripPrefix(const std::u16string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'&') {
      if (i + 1 < s.size() && s[i + 1] == u'&') {
        out += u'&';
        ++i;
      }
      continue;
    }
    out += s[i];
  }
  return out;
}

}  // namespace

bool GetTextMetricsOf(const TFont& font, TEXTMETRIC* tm) {
  if (!tm) return false;
  *tm = Metrics(font);
  return true;
}

bool GetTextMetrics(HDC dc, TEXTMETRIC* tm) {
  if (!tm) return false;
  TFont fallback;
  *tm = Metrics(dc && dc->Font ? *dc->Font : fallback);
  return true;
}

// The common core of both DrawText calls. It returns the text height as lines times the font's
// cell height. With DT_CALCRECT it just fits r to the text and draws nothing; otherwise r is left
// alone.
static int DrawTextImpl(TDC* dc, const TFont& f, TColor color, bool fillBack, TColor back,
                        const UnicodeString& text, TRect* r, uint32_t format) {
  UnicodeString s = (format & DT_NOPREFIX) ? text : StripPrefix(text);
  TEXTMETRIC tm = Metrics(f);
  PangoLayout* l = MakeLayout(Engine().ctx, f, vcl::ToUtf8(s));
  bool single = (format & DT_SINGLELINE) || !(format & DT_WORDBREAK);
  if (!single) {
    // Wrapping happens at the rectangle's width, between words where possible and inside a word
    // that is too long by itself.
    pango_layout_set_width(l, std::max(1, r->Width()) * PANGO_SCALE);
    pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
  }
  if (format & DT_CENTER) pango_layout_set_alignment(l, PANGO_ALIGN_CENTER);
  else if (format & DT_RIGHT) pango_layout_set_alignment(l, PANGO_ALIGN_RIGHT);
  int lines = std::max(1, pango_layout_get_line_count(l));
  int w = 0, h = 0;
  pango_layout_get_pixel_size(l, &w, &h);
  int height = lines * tm.tmHeight;
  if (format & DT_CALCRECT) {
    // Wrapped text shrinks the rectangle to its widest line but does not widen it: 150 pixels of
    // text in a rectangle 200 wide leave 150. A single line takes its full width, even past the
    // old right edge.
    r->Right = r->Left + (single ? w : std::min(w, r->Width() > 0 ? r->Width() : w));
    if (!single && r->Width() <= 0) r->Right = r->Left + w;
    r->Bottom = r->Top + (s.empty() ? tm.tmHeight : height);
    g_object_unref(l);
    return r->Height();
  }
  if (!dc || !dc->cr) {
    g_object_unref(l);
    return height;
  }
  double x = r->Left, y = r->Top;
  if (single) {
    // A single line has no layout width for Pango to align in, so its place is worked out here.
    // Wrapped text is aligned by the layout and starts at the rectangle's left edge.
    if (format & DT_CENTER) x = r->Left + (r->Width() - w) / 2;
    else if (format & DT_RIGHT) x = r->Right - w;
    // A cell 13 high in a rectangle 20 high starts (20 - 13) / 2 = 3 pixels down. Wrapped text
    // takes no part in vertical alignment.
    if (format & DT_VCENTER) y = r->Top + (r->Height() - tm.tmHeight) / 2;
    else if (format & DT_BOTTOM) y = r->Bottom - tm.tmHeight;
  }
  // Keeps the text clip temporary; without the matching restore it would narrow later drawing on
  // this DC.
  cairo_save(dc->cr);
  if (!(format & DT_NOCLIP)) {
    cairo_rectangle(dc->cr, r->Left, r->Top, r->Width(), r->Height());
    cairo_clip(dc->cr);
  }
  if (fillBack) {
    SetColor(dc->cr, back);
    cairo_rectangle(dc->cr, r->Left, r->Top, r->Width(), r->Height());
    cairo_fill(dc->cr);
  }
  DrawTextAt(dc, f, color, x, y, l);
  cairo_restore(dc->cr);
  g_object_unref(l);
  return height;
}

int DrawText(HDC dc, const UnicodeString& s, int count, TRect* r, uint32_t format) {
  if (!r) return 0;
  // A negative count means the whole string, and a count beyond the end stops at the end.
  UnicodeString t = count < 0 ? s : s.substr(0, size_t(count));
  TFont fallback;
  const TFont& f = dc && dc->Font ? *dc->Font : fallback;
  return DrawTextImpl(dc, f, dc ? dc->TextColor : clBlack, dc && dc->BkMode == OPAQUE, dc ? dc->BkColor : 0, t, r,
                      format);
}

// ---------------------------------------------------------------------------------------------
// The canvas

TCanvas::TCanvas() {}

TCanvas::~TCanvas() { FreeHandle(); }

// Deletes the DC if the canvas owns it, letting OnRelease see it first; a borrowed one is simply
// forgotten. The next Handle() call may create a new one.
void TCanvas::FreeHandle() {
  if (FDC && FOwnsDC) {
    if (FDC->OnRelease) FDC->OnRelease(FDC);
    delete FDC;
  }
  FDC = nullptr;
  FOwnsDC = false;
}

HDC TCanvas::Handle() {
  if (!FDC) CreateHandle();
  // Set on each call, so the GDI-like functions given this handle use the canvas's font. The DC
  // holds just a pointer to it.
  if (FDC) FDC->Font = &FFont;
  return FDC;
}

void TCanvas::SetHandle(HDC dc) {
  // Without this test, setting a DC that the canvas owns would delete it and then keep the dead
  // pointer.
  if (dc == FDC) return;
  FreeHandle();
  FDC = dc;
  FOwnsDC = false;
}

namespace {

void FillLogical(TDC* dc, const TRect& r, TColor c) {
  if (!dc || !dc->cr || r.IsEmpty()) return;
  SetColor(dc->cr, c);
  cairo_rectangle(dc->cr, r.Left, r.Top, r.Width(), r.Height());
  cairo_fill(dc->cr);
  dc->surface->MarkDirty();
}

void FillWithBrush(TDC* dc, TBrush* b, const TRect& r) {
  if (!dc || !dc->cr || r.IsEmpty() || b->Style == bsClear) return;
  if (b->Bitmap && b->Bitmap->Surface()) {
    cairo_t* cr = dc->cr;
    cairo_save(cr);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(b->Bitmap->Surface()->surface);
    // The bitmap repeats from the logical origin, not from the corner of r, so neighbouring fills
    // join without a seam.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height());
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // Also brings back the old source, so the pattern does not leak into later drawing.
    cairo_restore(cr);
    dc->surface->MarkDirty();
    return;
  }
  FillLogical(dc, r, b->Color);
}

}  // namespace

void TCanvas::FillRect(const TRect& r) { FillWithBrush(Handle(), &FBrush, r); }

// Draws a one-pixel frame just inside r, in the brush's colour and not the pen's.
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
  // A new start begins the dash pattern afresh. LineTo carries it on, so dashes run evenly around
  // the corners of joined lines.
  dc->DashPhase = 0;
}

// A 1-pixel line from the pen position up to, not including, (x, y); dotted pens put their
// gaps in the brush colour while the brush is solid, as the system's opaque background mode.
void TCanvas::LineTo(int x, int y) {
  HDC dc = Handle();
  if (!dc || !dc->cr) return;
  int x0 = dc->PenPos.X, y0 = dc->PenPos.Y;
  // The position moves even when a clear pen draws nothing, since later lines start from it.
  dc->PenPos = {x, y};
  if (FPen.Style == psClear) return;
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
  // Tells whether a step along the line is drawn. Even entries of the pattern are dashes and odd
  // ones gaps: with kDot, phases 0 to 2 are on, 3 to 5 off, and 6 starts over. A solid pen has no
  // pattern and is on throughout.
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
  int dx = std::abs(x - x0), dy = -std::abs(y - y0);
  int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
  // Whole-number line stepping: err tracks the distance from the ideal line and decides whether x,
  // y or both advance.
  int err = dx + dy;
  int px = x0, py = y0;
  int w = std::max(1, FPen.Width);
  // Stops before the end point, so (0, 0) to (3, 0) covers x = 0, 1 and 2, and a line to the same
  // point draws nothing.
  while (!(px == x && py == y)) {
    // A thick pen puts a square around each point; width 3 starts one pixel before it. The squares
    // gather in one path that is filled once after the loop.
    if (on(dc->DashPhase)) cairo_rectangle(cr, px - (w - 1) / 2, py - (w - 1) / 2, w, w);
    else gaps.push_back({px, py});
    ++dc->DashPhase;
    int e2 = 2 * err;
    if (e2 >= dy) { err += dy; px += sx; }
    if (e2 <= dx) { err += dx; py += sy; }
  }
  SetColor(cr, FPen.Color);
  cairo_fill(cr);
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
    // Without an outline the fill still stops one pixel short on the right and bottom: (0, 0, 10,
    // 10) fills 0 to 8.
    FillWithBrush(dc, &FBrush, TRect(l, t, r - 1, b - 1));
    return;
  }
  // The outline takes the outer ring of pixels, so for (0, 0, 10, 10) the inside is 1 to 8 and the
  // edges lie at 0 and 9.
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
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  if (FBrush.Style != bsClear) {
    RoundRectPath(cr, l, t, r, b, w, h);
    SetColor(cr, FBrush.Color);
    cairo_fill(cr);
  }
  if (FPen.Style != psClear) {
    // Moved in by half a pixel, so a stroke one pixel wide covers whole pixels instead of halves
    // of two.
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
  // Builds the ellipse from a unit circle. The matrix is restored before the caller strokes, or
  // the pen would be stretched along with the circle.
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
    // Corners sit at pixel centres, which lines the fill up with the outline that LineTo steps
    // through.
    cairo_move_to(cr, pts[0].X + 0.5, pts[0].Y + 0.5);
    for (int i = 1; i < n; ++i) cairo_line_to(cr, pts[i].X + 0.5, pts[i].Y + 0.5);
    cairo_close_path(cr);
    SetColor(cr, FBrush.Color);
    cairo_fill(cr);
    dc->surface->MarkDirty();
  }
  if (FPen.Style != psClear) {
    // The outline is made of LineTo calls, which leave out their end point; the next one starts
    // there, so the ring closes without gaps. The pen position is put back because those calls
    // move it.
    TPoint keep = dc->PenPos;
    MoveTo(pts[0].X, pts[0].Y);
    for (int i = 1; i < n; ++i) LineTo(pts[i].X, pts[i].Y);
    LineTo(pts[0].X, pts[0].Y);
    dc->PenPos = keep;
  }
}

TColor TCanvas::GetPixel(int x, int y) {
  HDC dc = Handle();
  // Pixels outside the surface or the clip read as -1, which differs from each real colour.
  if (!dc || !dc->PixelVisible(x, y)) return TColor(-1);
  return FromArgb(dc->surface->Pixel(x + dc->OriginX, y + dc->OriginY), dc->surface->alpha);
}

void TCanvas::SetPixel(int x, int y, TColor c) {
  HDC dc = Handle();
  if (!dc || !dc->PixelVisible(x, y)) return;
  c = ColorToRGB(c);
  // The row is in surface coordinates, so the origin is added by hand here, unlike in calls that
  // go through cairo's matrix.
  uint32_t* row = dc->surface->Row(y + dc->OriginY);
  row[x + dc->OriginX] = 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | uint32_t(GetBValue(c));
  dc->surface->MarkDirty();
}

TSize TCanvas::TextExtent(const UnicodeString& s) { return Extent(FFont, s); }

void TCanvas::TextOut(int x, int y, const UnicodeString& s) {
  HDC dc = Handle();
  if (!dc || !dc->cr || s.empty()) return;
  TSize e = Extent(FFont, s);
  if (FBrush.Style == bsSolid) FillLogical(dc, TRect(x, y, x + e.cx, y + e.cy), FBrush.Color);
  PangoLayout* l = MakeLayout(Engine().ctx, FFont, vcl::ToUtf8(s));
  DrawTextAt(dc, FFont, FFont.Color(), x, y, l);
  g_object_unref(l);
  // Leaves the pen at the right end of the text, at the same y, so further text can follow on.
  dc->PenPos = {x + e.cx, y};
}

void TCanvas::TextRect(const TRect& r, int x, int y, const UnicodeString& s) {
  HDC dc = Handle();
  if (!dc || !dc->cr) return;
  cairo_save(dc->cr);
  cairo_rectangle(dc->cr, r.Left, r.Top, r.Width(), r.Height());
  cairo_clip(dc->cr);
  // The whole rectangle gets the background even when there is no text, and the text is cut off at
  // its edges.
  if (FBrush.Style == bsSolid) FillLogical(dc, r, FBrush.Color);
  if (!s.empty()) {
    PangoLayout* l = MakeLayout(Engine().ctx, FFont, vcl::ToUtf8(s));
    DrawTextAt(dc, FFont, FFont.Color(), x, y, l);
    g_object_unref(l);
  }
  cairo_restore(dc->cr);
}

int TCanvas::DrawText(const UnicodeString& s, TRect& r, uint32_t format) {
  HDC dc = Handle();
  // Measuring must leave the picture untouched, so the background is not asked for with
  // DT_CALCRECT.
  return DrawTextImpl(dc, FFont, FFont.Color(), FBrush.Style == bsSolid && !(format & DT_CALCRECT), FBrush.Color, s,
                      &r, format);
}

void TCanvas::Draw(int x, int y, TGraphic* g) { Draw(x, y, g, 255); }

void TCanvas::Draw(int x, int y, TGraphic* g, uint8_t opacity) {
  if (!g || g->Empty()) return;
  g->Draw(this, TRect(x, y, x + g->Width(), y + g->Height()), opacity);
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* g) {
  if (!g || g->Empty()) return;
  g->Draw(this, r, 255);
}

// The way pictures and blits get onto a DC. dest is in the target's logical coordinates and src in
// the pixels of s, so callers add the source's origin themselves. With copy set, the source
// replaces what was there, alpha included; otherwise it is blended.
static void PaintSurface(TDC* dc, TSurface* s, const TRect& dest, const TRect& src, uint8_t opacity, bool copy) {
  if (!dc || !dc->cr || !s || dest.IsEmpty() || src.IsEmpty()) return;
  cairo_t* cr = dc->cr;
  cairo_save(cr);
  cairo_rectangle(cr, dest.Left, dest.Top, dest.Width(), dest.Height());
  cairo_clip(cr);
  cairo_translate(cr, dest.Left, dest.Top);
  bool scaled = dest.Width() != src.Width() || dest.Height() != src.Height();
  // Cairo maps source to target, so a source 16 wide drawn 32 wide needs a factor of 2.
  if (scaled) cairo_scale(cr, double(dest.Width()) / src.Width(), double(dest.Height()) / src.Height());
  cairo_surface_t* from = s->surface;
  cairo_surface_t* tmp = nullptr;
  if (dc->surface && dc->surface.get() == s) {  // copying inside one surface goes through a copy
    tmp = cairo_image_surface_create(cairo_image_surface_get_format(from), s->width, s->height);
    cairo_t* c2 = cairo_create(tmp);
    cairo_set_source_surface(c2, from, 0, 0);
    cairo_set_operator(c2, CAIRO_OPERATOR_SOURCE);
    cairo_paint(c2);
    cairo_destroy(c2);
    from = tmp;
  }
  cairo_set_source_surface(cr, from, -src.Left, -src.Top);
  // Unscaled pixels are copied exactly. When scaling, smoothing reads past the border, and the pad
  // setting repeats the edge pixels there instead of mixing in transparency.
  cairo_pattern_set_filter(cairo_get_source(cr), scaled ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  if (copy) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (opacity == 255) cairo_paint(cr);
  else cairo_paint_with_alpha(cr, opacity / 255.0);
  cairo_restore(cr);
  if (tmp) cairo_surface_destroy(tmp);
  dc->surface->MarkDirty();
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* src, const TRect& source) {
  HDC s = src ? src->Handle() : nullptr;
  HDC d = Handle();
  if (!s || !d || !s->surface) return;
  TRect sr = source;
  // Turns the source rectangle from the other canvas's logical coordinates into those of its
  // surface.
  sr.Offset(s->OriginX, s->OriginY);
  PaintSurface(d, s->surface.get(), dest, sr, 255, true);
}

TRect TCanvas::ClipRect() {
  HDC dc = Handle();
  if (!dc) return TRect();
  TRect r = dc->BaseClip;
  // BaseClip is in surface coordinates; this makes it logical, like the user clip it is joined
  // with. The answer is a bounding box, so several clip rectangles come back as one that encloses
  // them.
  r.Offset(-dc->OriginX, -dc->OriginY);
  if (dc->hasUserClip) {
    TRect u;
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

// ---------------------------------------------------------------------------------------------
// Pictures

bool TGraphic::LoadFromFile(const std::string& path) {
  TMemoryStream m;
  if (!m.LoadFromFile(path)) return false;
  return LoadFromStream(&m);
}

namespace {

// The unread part of a PNG in memory, passed through cairo's reader as its closure.
struct ReadCursor {
  const uint8_t* p;
  size_t left;
};

cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length) {
  ReadCursor* c = static_cast<ReadCursor*>(closure);
  // Cairo expects the full length or an error, so a short rest is reported as a failure and not
  // handed over in part.
  if (length > c->left) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, c->p, length);
  c->p += length;
  c->left -= length;
  return CAIRO_STATUS_SUCCESS;
}

std::shared_ptr<TSurface> DecodePng(const uint8_t* data, size_t size, bool withAlpha) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  if (size < 8 || std::memcmp(data, sig, 8) != 0) return nullptr;
  ReadCursor c{data, size};
  cairo_surface_t* img = cairo_image_surface_create_from_png_stream(ReadBytes, &c);
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    return nullptr;
  }
  int w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
  auto s = std::make_shared<TSurface>(w, h, withAlpha);
  cairo_t* cr = cairo_create(s->surface);
  cairo_set_source_surface(cr, img, 0, 0);
  // Copies the pixels as they are instead of blending. Without alpha, what was transparent turns
  // out black.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(img);
  return s;
}

// Uncompressed 24- and 32-bit Windows bitmaps.
std::shared_ptr<TSurface> DecodeBmp(const uint8_t* d, size_t n) {
  auto u16 = [&](size_t o) { return uint32_t(d[o]) | uint32_t(d[o + 1]) << 8; };
  auto u32 = [&](size_t o) { return u16(o) | u16(o + 2) << 16; };
  if (n < 54 || d[0] != 'B' || d[1] != 'M') return nullptr;
  uint32_t off = u32(10);
  int32_t w = int32_t(u32(18)), h = int32_t(u32(22));
  uint32_t bpp = u16(28), comp = u32(30);
  if (w <= 0 || h == 0 || w > 16384 || std::abs(h) > 16384 || (bpp != 24 && bpp != 32) || (comp != 0 && comp != 3))
    return nullptr;
  // A negative height means that the first stored row is the top one; normally the bottom row
  // comes first.
  bool topDown = h < 0;
  int hh = std::abs(h);
  // Rows are padded to 4 bytes: 3 pixels of 24 bits take 9 bytes and fill 12.
  size_t stride = (size_t(w) * bpp / 8 + 3) & ~size_t(3);
  // off is compared first because n - off would wrap round to a huge number otherwise.
  if (off > n || stride * size_t(hh) > n - off) return nullptr;
  auto s = std::make_shared<TSurface>(w, hh, false);
  for (int y = 0; y < hh; ++y) {
    const uint8_t* src = d + off + stride * size_t(topDown ? y : hh - 1 - y);
    uint32_t* row = s->Row(y);
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = src + size_t(x) * (bpp / 8);
      row[x] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
  }
  s->MarkDirty();
  return s;
}

void DrawGraphicSurface(TCanvas* canvas, TSurface* s, const TRect& r, uint8_t opacity) {
  if (!canvas || !s) return;
  PaintSurface(canvas->Handle(), s, r, TRect(0, 0, s->width, s->height), opacity, false);
}

// Makes an independent copy, so drawing on one picture does not show in the other. Without alpha
// the source is blended onto the new surface, which starts black.
std::shared_ptr<TSurface> CopySurface(const std::shared_ptr<TSurface>& from, bool withAlpha) {
  if (!from) return nullptr;
  auto s = std::make_shared<TSurface>(from->width, from->height, withAlpha);
  cairo_t* cr = cairo_create(s->surface);
  cairo_set_source_surface(cr, from->surface, 0, 0);
  if (withAlpha) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return s;
}


}  // namespace

// A canvas that draws on a bitmap's surface. Its DC shares ownership of the surface it was bound
// to, so after the bitmap changes surfaces Rebind must drop the DC, or drawing would still go to
// the old pixels. The next Handle() call binds the new surface.
class TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap* b) : FBitmap(b) {}
  void Rebind() { FreeHandle(); }

 protected:
  void CreateHandle() override {
    if (!FBitmap->Surface()) return;
    FDC = new TDC;
    FOwnsDC = true;
    FDC->Bind(FBitmap->Surface(), 0, 0, TRect(0, 0, FBitmap->Width(), FBitmap->Height()));
  }

 private:
  TBitmap* FBitmap;
};

TBitmap::TBitmap() = default;
// The canvas holds a bare pointer to this bitmap, so it goes while the bitmap's members still
// exist.
TBitmap::~TBitmap() { FCanvas.reset(); }

// Keeps the part that fits both sizes, from the top left: going from 10 by 10 to 20 by 5 keeps 10
// by 5, and the new area is zero. An unchanged size returns early and leaves the contents alone;
// negative sizes count as 0.
void TBitmap::SetSize(int w, int h) {
  w = std::max(0, w);
  h = std::max(0, h);
  if (FSurface && FSurface->width == w && FSurface->height == h) return;
  auto s = std::make_shared<TSurface>(w, h, PixelFormat == pf32bit);
  if (FSurface) {
    cairo_t* cr = cairo_create(s->surface);
    cairo_set_source_surface(cr, FSurface->surface, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, 0, 0, std::min(w, FSurface->width), std::min(h, FSurface->height));
    cairo_fill(cr);
    cairo_destroy(cr);
  }
  FSurface = s;
  if (FCanvas) static_cast<TBitmapCanvas*>(FCanvas.get())->Rebind();
  Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat f) {
  if (f == PixelFormat) return;
  PixelFormat = f;
  if (FSurface) {
    // Just pf32bit carries alpha, so the pixels are converted by copying them to a surface of the
    // matching kind.
    FSurface = CopySurface(FSurface, f == pf32bit);
    if (FCanvas) static_cast<TBitmapCanvas*>(FCanvas.get())->Rebind();
  }
}

TCanvas* TBitmap::Canvas() {
  // Made on first use. The same canvas then lives through resizing and loading, because Rebind
  // replaces just its DC, so callers may keep the pointer as long as the bitmap exists.
  if (!FCanvas) FCanvas = std::make_unique<TBitmapCanvas>(this);
  return FCanvas.get();
}

void TBitmap::Draw(TCanvas* canvas, const TRect& r, uint8_t opacity) {
  DrawGraphicSurface(canvas, FSurface.get(), r, opacity);
}

bool TBitmap::LoadFromStream(TStream* st) {
  std::vector<uint8_t> bytes(size_t(std::max<int64_t>(0, st->Size() - st->Position())));
  st->Read(bytes.data(), int64_t(bytes.size()));
  auto s = DecodePng(bytes.data(), bytes.size(), PixelFormat == pf32bit);
  // PNG is tried first and BMP second; both check their signature before decoding. If both refuse,
  // the old picture stays.
  if (!s) s = DecodeBmp(bytes.data(), bytes.size());
  if (!s) return false;
  FSurface = s;
  if (FCanvas) static_cast<TBitmapCanvas*>(FCanvas.get())->Rebind();
  Changed();
  return true;
}

void TBitmap::LoadFromResourceName(uintptr_t, const UnicodeString& name) {
  const uint8_t* d;
  size_t n;
  if (!vcl::FindResource(vcl::ToUtf8(name), &d, &n)) throw EResNotFound();
  TMemoryStream m;
  m.Write(d, int64_t(n));
  m.SetPosition(0);
  // Data that is found but cannot be decoded is reported the same way as a missing resource.
  if (!LoadFromStream(&m)) throw EResNotFound();
}

void TBitmap::Assign(const TGraphic* g) {
  // Copies the pixels instead of sharing them; a null g empties the bitmap.
  FSurface = g ? CopySurface(g->Surface(), PixelFormat == pf32bit) : nullptr;
  if (FCanvas) static_cast<TBitmapCanvas*>(FCanvas.get())->Rebind();
  Changed();
}

// Row 0 is the top one, and a row outside the picture gives null. The pointer belongs to the
// present surface, so it must not be kept across SetSize, SetPixelFormat, Assign or a load.
uint32_t* TBitmap::ScanLine(int y) {
  if (!FSurface || y < 0 || y >= FSurface->height) return nullptr;
  return FSurface->Row(y);
}

bool TBitmap::SaveToPngFile(const std::string& path) const {
  return FSurface && cairo_surface_write_to_png(FSurface->surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void TPngImage::Draw(TCanvas* canvas, const TRect& r, uint8_t opacity) {
  DrawGraphicSurface(canvas, FSurface.get(), r, opacity);
}

bool TPngImage::LoadFromBytes(const void* data, size_t size) {
  auto s = DecodePng(static_cast<const uint8_t*>(data), size, true);
  if (!s) return false;
  FSurface = s;
  Changed();
  return true;
}

bool TPngImage::LoadFromStream(TStream* st) {
  std::vector<uint8_t> bytes(size_t(std::max<int64_t>(0, st->Size() - st->Position())));
  st->Read(bytes.data(), int64_t(bytes.size()));
  return LoadFromBytes(bytes.data(), bytes.size());
}

void TPngImage::LoadFromResourceName(uintptr_t, const UnicodeString& name) {
  const uint8_t* d;
  size_t n;
  if (!vcl::FindResource(vcl::ToUtf8(name), &d, &n) || !LoadFromBytes(d, n)) throw EResNotFound();
}

// Takes its own copy with alpha; null empties the picture.
void TPngImage::Assign(const TPngImage* other) {
  FSurface = other ? CopySurface(other->FSurface, true) : nullptr;
  Changed();
}

// Starts a fresh, transparent picture; unlike TBitmap::SetSize it keeps nothing of the old one.
void TPngImage::SetSize(int w, int h) { FSurface = std::make_shared<TSurface>(w, h, true); }

bool TPngImage::SaveToFile(const std::string& path) const {
  return FSurface && cairo_surface_write_to_png(FSurface->surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// JPEG through libjpeg; its errors come back through a jump instead of an exit.
namespace {
// mgr has to stay the first member: libjpeg hands back a pointer to it, and JpegFail casts that to
// the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};
// libjpeg requires that this handler does not return; the jump lands in the setjmp branch of the
// function that is loading or saving.
void JpegFail(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void JpegQuiet(j_common_ptr, int) {}
}  // namespace

bool TJPEGImage::LoadFromBytes(const void* data, size_t size) {
  if (size < 4) return false;
  jpeg_decompress_struct info{};
  JpegError err{};
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  err.mgr.emit_message = JpegQuiet;
  std::shared_ptr<TSurface> s;
  // Must come before the first library call that can fail. A fault comes back here with a nonzero
  // value, and the picture held before is left in place.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  // The loop below reads three bytes per pixel, so another component count cannot be used.
  if (info.output_width > 16384 || info.output_height > 16384 || info.output_components != 3) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  s = std::make_shared<TSurface>(int(info.output_width), int(info.output_height), false);
  // The row comes from the library's pool: a fault jumps past the destructors of this scope.
  JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * 3, 1);
  const JSAMPLE* line = rows[0];
  while (info.output_scanline < info.output_height) {
    // Read before jpeg_read_scanlines, which moves output_scanline on.
    int y = int(info.output_scanline);
    jpeg_read_scanlines(&info, rows, 1);
    uint32_t* row = s->Row(y);
    for (size_t x = 0; x < info.output_width; ++x)
      row[x] = 0xFF000000u | uint32_t(line[x * 3]) << 16 | uint32_t(line[x * 3 + 1]) << 8 | line[x * 3 + 2];
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  s->MarkDirty();
  // Replaced after the whole picture has been decoded, so a failed load does not leave half of
  // one.
  FSurface = s;
  Changed();
  return true;
}

bool TJPEGImage::LoadFromStream(TStream* st) {
  std::vector<uint8_t> bytes(size_t(std::max<int64_t>(0, st->Size() - st->Position())));
  st->Read(bytes.data(), int64_t(bytes.size()));
  return LoadFromBytes(bytes.data(), bytes.size());
}

bool TJPEGImage::SaveToStream(TStream* st) const {
  if (!FSurface || FSurface->width <= 0 || FSurface->height <= 0) return false;
  jpeg_compress_struct info{};
  JpegError err{};
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  // jpeg_mem_dest allocates this buffer and lets it grow; destroying the compressor does not free
  // it, so it is freed here.
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    free(out);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &out, &outSize);
  info.image_width = JDIMENSION(FSurface->width);
  info.image_height = JDIMENSION(FSurface->height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the colour space set above and also reset the quality, so this call has
  // to stand between the two.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, std::clamp(CompressionQuality, 1, 100), TRUE);
  jpeg_start_compress(&info, TRUE);
  JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               JDIMENSION(FSurface->width) * 3, 1);
  JSAMPLE* line = rows[0];
  while (info.next_scanline < info.image_height) {
    uint32_t* row = FSurface->Row(int(info.next_scanline));
    for (int x = 0; x < FSurface->width; ++x) {
      // JPEG has no alpha. The colour is divided back to its full strength, and the transparency
      // itself is dropped.
      TColor c = FromArgb(row[x], FSurface->alpha);
      line[size_t(x) * 3] = uint8_t(GetRValue(c));
      line[size_t(x) * 3 + 1] = uint8_t(GetGValue(c));
      line[size_t(x) * 3 + 2] = uint8_t(GetBValue(c));
    }
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // The size and the buffer are final once jpeg_finish_compress has run.
  st->Write(out, int64_t(outSize));
  free(out);
  return true;
}

void TJPEGImage::Draw(TCanvas* canvas, const TRect& r, uint8_t opacity) {
  DrawGraphicSurface(canvas, FSurface.get(), r, opacity);
}

void TJPEGImage::Assign(const TGraphic* g) {
  FSurface = g ? CopySurface(g->Surface(), false) : nullptr;
  Changed();
}

// Stores a copy, so g stays with its owner. A PNG remains a PNG with its alpha, other kinds become
// a bitmap, and null empties the picture.
void TPicture::Assign(const TGraphic* g) {
  if (!g) {
    FGraphic.reset();
  } else if (auto* p = dynamic_cast<const TPngImage*>(g)) {
    auto n = std::make_unique<TPngImage>();
    n->Assign(p);
    FGraphic = std::move(n);
  } else {
    auto n = std::make_unique<TBitmap>();
    n->Assign(g);
    FGraphic = std::move(n);
  }
  Changed();
}

// Gives the graphic as a bitmap to work on. Another kind is converted and replaced for good, which
// makes earlier pointers to it invalid; an empty picture gets a new, empty bitmap.
TBitmap* TPicture::Bitmap() {
  if (auto* b = dynamic_cast<TBitmap*>(FGraphic.get())) return b;
  auto n = std::make_unique<TBitmap>();
  if (FGraphic) n->Assign(FGraphic.get());
  FGraphic = std::move(n);
  return static_cast<TBitmap*>(FGraphic.get());
}

// ---------------------------------------------------------------------------------------------
// Resources

namespace vcl {
namespace {
std::map<std::string, std::pair<const uint8_t*, size_t>>& Resources() {
  // Created by the first call and never freed, so registration works even from static initialisers
  // that run before this file's own.
  static auto* m = new std::map<std::string, std::pair<const uint8_t*, size_t>>;
  return *m;
}
std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(uint8_t(c)));
  return s;
}
}  // namespace

// Keeps the pointer and not the bytes, so the data must outlive its use. Names are stored in upper
// case, which makes lookups ignore case, and registering a name again replaces the earlier entry.
void RegisterResource(const char* name, const uint8_t* data, size_t size) { Resources()[Upper(name)] = {data, size}; }

bool FindResource(const std::string& name, const uint8_t** data, size_t* size) {
  auto it = Resources().find(Upper(name));
  // A miss leaves data and size unset, so callers must test the result before they use them.
  if (it == Resources().end()) return false;
  *data = it->second.first;
  *size = it->second.second;
  return true;
}
}  // namespace vcl

// ---------------------------------------------------------------------------------------------
// GDI calls

HDC CreateCompatibleDC(HDC) {
  HDC dc = new TDC;
  dc->Bind(std::make_shared<TSurface>(1, 1, false), 0, 0, TRect(0, 0, 1, 1));
  return dc;
}

HBITMAP CreateCompatibleBitmap(HDC, int w, int h) {
  auto* b = new TGdiBitmap;
  // The size comes from the arguments and the DC is ignored; the pixels start out black, without
  // alpha.
  b->surface = std::make_shared<TSurface>(w, h, false);
  return b;
}

// Chooses by the object's kind tag. For a font it returns the handle of the one selected before,
// if there was one; bitmaps and regions return null, so there is nothing to select back.
void* SelectObject(HDC dc, void* object) {
  if (!dc || !object) return nullptr;
  auto* o = static_cast<TGdiObject*>(object);
  if (o->kind == 1) {
    auto* b = static_cast<TGdiBitmap*>(o);
    // The DC shares the surface with the bitmap object, so the pixels stay valid if the object is
    // deleted while still selected. The origin goes back to (0, 0).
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
  // Runs while the DC is still whole, so the listener can read its surface.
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
  TRect s(sx + src->OriginX, sy + src->OriginY, sx + src->OriginX + w, sy + src->OriginY + h);
  // The raster operation is ignored: this copies the source over the target, unscaled since both
  // rectangles have the same size.
  PaintSurface(dst, src->surface.get(), TRect(x, y, x + w, y + h), s, 255, true);
  return true;
}

bool AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, BLENDFUNCTION bf) {
  if (!dst || !src || !src->surface || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return false;
  TRect s(sx + src->OriginX, sy + src->OriginY, sx + src->OriginX + sw, sy + src->OriginY + sh);
  // Of the blend settings just the constant alpha is used, from 0 for nothing to 255 for full
  // strength; alpha in the source's own pixels counts as well. Differing sizes stretch the
  // picture.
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
    // Copies the rectangle, so the region may be deleted right after this call.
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
    // Without a user clip the new rectangle becomes the clip, still bounded by BaseClip.
    dc->UserClip = {n};
  } else {
    std::vector<TRect> out;
    for (const TRect& u : dc->UserClip) {
      // Clips can only get smaller here: one from 0 to 10 met by one from 5 to 20 leaves 5 to 10.
      TRect i = u.Intersect(n);
      if (!i.IsEmpty()) out.push_back(i);
    }
    // The list may end up empty while hasUserClip stays true, and ApplyClip then hides everything.
    dc->UserClip = out;
  }
  dc->ApplyClip();
  return 2;
}

void FillLogicalRect(HDC dc, const TRect& r, TColor c) { FillLogical(dc, r, c); }
