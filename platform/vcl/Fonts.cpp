// Fonts and text through pango: metrics, layout, DrawText and the canvas's text calls.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <map>

#include "Painting.h"

using vcl::FillLogical;
using vcl::SetColor;

// ---------------------------------------------------------------------------------------------
// Fonts and text

namespace vcl {

// Turns a Windows font name into a list of families that pango tries in order. The Chinese family
// is in every list, so Chinese text finds glyphs whatever font was asked for. An unknown name
// stays in front, with the substitutes behind it.
std::string FontFamilies(const UnicodeString& name) {
  std::string n = ToUtf8(name);
  std::string lower;
  // The cast keeps the bytes of UTF-8 characters from reaching tolower as negative values, which
  // it doesn't allow. The Chinese names are compared in n, as they have no case.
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

// Converts pixels to points, rounded to the nearest: at 96 pixels per inch a height of -12 gives
// (864 + 48) / 96 = 9.
int TFont::Size() const {
  int px = FHeight < 0 ? -FHeight : FHeight;
  int dpi = vcl::ScreenPixelsPerInch();
  return (px * 72 + dpi / 2) / dpi;
}

// The reverse of Size: 9 points at 96 pixels per inch give (864 + 36) / 72 = 12, stored as -12.
// The minus sign marks a character height and not a cell height.
void TFont::SetSize(int points) { SetHeight(-((points * vcl::ScreenPixelsPerInch() + 36) / 72)); }

// Copies the fields directly, so that Changed runs once, after the font is complete.
void TFont::Assign(const TFont& o) {
  FName = o.FName;
  FHeight = o.FHeight;
  FColor = o.FColor;
  FStyle = o.FStyle;
  Quality = o.Quality;
  Changed();
}

// The size handed to pango: -12 gives 12, a cell height of 15 gives 15 * 4 / 5 = 12, and 0 stands
// for a default of 11.
int TFont::PixelHeight() const {
  if (FHeight < 0) return -FHeight;
  if (FHeight > 0) return std::max(1, FHeight * 4 / 5);  // a cell height holds some leading
  return 11;
}

namespace {

// The pango context used for measuring, the two sets of font options for drawing, and the metrics
// already worked out, by FontKey.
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
    // Copied after the hinting is set, so both sets differ in antialiasing alone.
    aliased = cairo_font_options_copy(options);
    cairo_font_options_set_antialias(aliased, CAIRO_ANTIALIAS_NONE);
    pango_cairo_context_set_font_options(ctx, options);
  }
};

// Made on first use and never destroyed, so text can still be measured while other static objects
// are being torn down.
TextEngine& Engine() {
  static TextEngine* e = new TextEngine;
  return *e;
}

// The caller frees the description. The size is absolute, in pixels times PANGO_SCALE, so pango
// applies no resolution of its own.
PangoFontDescription* Describe(const TFont& f) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, vcl::FontFamilies(f.Name()).c_str());
  pango_font_description_set_absolute_size(d, double(f.PixelHeight()) * PANGO_SCALE);
  pango_font_description_set_weight(d, (f.Style() & fsBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, (f.Style() & fsItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

// Holds what Describe uses: name, pixel height and style. Colour and quality don't affect the
// metrics; anything added to Describe has to be added here too, or fonts would share wrong cache
// entries.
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
  // Rounds up to whole pixels, so that no part of a glyph's height is cut off: with a PANGO_SCALE
  // of 1024, 11300 gives 12.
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

// The caller releases the layout with g_object_unref. The layout keeps its own copy of the
// description and its own reference to the attributes, so both are let go here.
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

// The height comes from the font's metrics and not from the layout, so it stays the same when some
// characters are taken from a taller substitute font. An empty string has no width but still a
// line's height.
TSize Extent(const TFont& f, const UnicodeString& s) {
  TEXTMETRIC tm = Metrics(f);
  if (s.empty()) return {0, tm.tmHeight};
  PangoLayout* l = MakeLayout(Engine().ctx, f, vcl::ToUtf8(s));
  int w = 0, h = 0;
  pango_layout_get_pixel_size(l, &w, &h);
  g_object_unref(l);
  return {w, tm.tmHeight};
}

// Draws text with its cell's top-left at (x, y) in logical coordinates.
void DrawTextAt(TDC* dc, const TFont& f, TColor color, double x, double y, PangoLayout* measured) {
  cairo_t* cr = dc->cr;
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  PangoContext* pc = pango_layout_get_context(measured);
  (void)pc;
  // The measured layout belongs to the engine's context, so a new one is made for this cairo
  // context and takes over the font, attributes, width, wrapping, ellipsis, alignment and text. A
  // layout property newly set by a caller must be copied here as well, or it won't show.
  PangoLayout* l = pango_cairo_create_layout(cr);
  pango_cairo_context_set_font_options(pango_layout_get_context(l),
                                       f.Quality == fqNonAntialiased ? Engine().aliased : Engine().options);
  // Pango doesn't notice by itself that the context's options have changed; the layout has to be
  // told.
  pango_layout_context_changed(l);
  pango_layout_set_font_description(l, pango_layout_get_font_description(measured));
  pango_layout_set_attributes(l, pango_layout_get_attributes(measured));
  pango_layout_set_width(l, pango_layout_get_width(measured));
  pango_layout_set_wrap(l, pango_layout_get_wrap(measured));
  pango_layout_set_ellipsize(l, pango_layout_get_ellipsize(measured));
  pango_layout_set_alignment(l, pango_layout_get_alignment(measured));
  pango_layout_set_text(l, pango_layout_get_text(measured), -1);
  TEXTMETRIC tm = Metrics(f);
  int baseline = pango_layout_get_baseline(l) / PANGO_SCALE;
  SetColor(cr, color);
  // Puts the baseline tmAscent below y, whatever the layout's own baseline is. If a substitute
  // font moves that to 14 while tmAscent is 12, the layout starts 2 pixels higher, and mixed text
  // lines up with plain text.
  cairo_move_to(cr, x, y + tm.tmAscent - baseline);
  pango_cairo_show_layout(cr, l);
  g_object_unref(l);
  cairo_restore(cr);
  dc->surface->MarkDirty();
}

// Removes accelerator marks: "&File" becomes "File" and "A && B" becomes "A & B". A single '&' at
// the end is dropped.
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

// The common part of both DrawText calls. It lays the text out with the engine's context, then
// either measures (DT_CALCRECT) or draws. The return value is the text's height, and r changes
// only when measuring.
static int DrawTextImpl(TDC* dc, const TFont& f, TColor color, bool fillBack, TColor back,
                        const UnicodeString& text, TRect* r, uint32_t format) {
  UnicodeString s = (format & DT_NOPREFIX) ? text : StripPrefix(text);
  TEXTMETRIC tm = Metrics(f);
  PangoLayout* l = MakeLayout(Engine().ctx, f, vcl::ToUtf8(s));
  // Text wraps only with DT_WORDBREAK and without DT_SINGLELINE. Anything else keeps its natural
  // width, and pango still breaks it at line breaks in the text.
  bool single = (format & DT_SINGLELINE) || !(format & DT_WORDBREAK);
  if (!single) {
    pango_layout_set_width(l, std::max(1, r->Width()) * PANGO_SCALE);
    pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
  }
  if (format & DT_CENTER) pango_layout_set_alignment(l, PANGO_ALIGN_CENTER);
  else if (format & DT_RIGHT) pango_layout_set_alignment(l, PANGO_ALIGN_RIGHT);
  // A line too long for the rectangle ends in "…" (cut on a character); the layout then has the
  // rectangle's width and aligns the line within it itself.
  const bool ellipsized = (format & DT_END_ELLIPSIS) && single && r->Width() > 0 && !(format & DT_CALCRECT);
  if (ellipsized) {
    pango_layout_set_width(l, r->Width() * PANGO_SCALE);
    pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
  }
  int lines = std::max(1, pango_layout_get_line_count(l));
  int w = 0, h = 0;
  pango_layout_get_pixel_size(l, &w, &h);
  // Lines are counted at the font's own height, so the result agrees with Extent and
  // GetTextMetrics.
  int height = lines * tm.tmHeight;
  // Measuring ends before dc is looked at, so it works without one. Unwrapped text sets the width
  // to its own; wrapped text never widens a rectangle that has a width.
  if (format & DT_CALCRECT) {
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
  // Horizontal alignment is done here for a plain line, since its layout has no width to align in;
  // wrapped and ellipsized layouts do it themselves and start at r->Left. Vertical alignment
  // doesn't apply to wrapped text: a 24 pixel rectangle and a 14 pixel line give an offset of 5.
  if (single) {
    if (ellipsized) x = r->Left;
    else if (format & DT_CENTER) x = r->Left + (r->Width() - w) / 2;
    else if (format & DT_RIGHT) x = r->Right - w;
    if (format & DT_VCENTER) y = r->Top + (r->Height() - tm.tmHeight) / 2;
    else if (format & DT_BOTTOM) y = r->Bottom - tm.tmHeight;
  }
  cairo_save(dc->cr);
  // The clip and the saved state also cover the background fill, and cairo_restore below takes the
  // clip away again.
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
  // A negative count means the whole string.
  UnicodeString t = count < 0 ? s : s.substr(0, size_t(count));
  TFont fallback;
  const TFont& f = dc && dc->Font ? *dc->Font : fallback;
  // Colours and background mode come from the DC here, whereas TCanvas::DrawText takes them from
  // its font and brush.
  return DrawTextImpl(dc, f, dc ? dc->TextColor : clBlack, dc && dc->BkMode == OPAQUE, dc ? dc->BkColor : 0, t, r,
                      format);
}

TSize TCanvas::TextExtent(const UnicodeString& s) { return Extent(FFont, s); }

void TCanvas::TextOut(int x, int y, const UnicodeString& s) {
  HDC dc = Handle();
  if (!dc || !dc->cr || s.empty()) return;
  TSize e = Extent(FFont, s);
  // A solid brush paints the text's cell first; callers that want the background to show through
  // set bsClear.
  if (FBrush.Style == bsSolid) FillLogical(dc, TRect(x, y, x + e.cx, y + e.cy), FBrush.Color);
  PangoLayout* l = MakeLayout(Engine().ctx, FFont, vcl::ToUtf8(s));
  DrawTextAt(dc, FFont, FFont.Color(), x, y, l);
  g_object_unref(l);
  // Leaves the pen at the right end of the text.
  dc->PenPos = {x + e.cx, y};
}

void TCanvas::TextRect(const TRect& r, int x, int y, const UnicodeString& s) {
  HDC dc = Handle();
  if (!dc || !dc->cr) return;
  cairo_save(dc->cr);
  cairo_rectangle(dc->cr, r.Left, r.Top, r.Width(), r.Height());
  cairo_clip(dc->cr);
  // Fills the whole rectangle and not just the text's cell, even for an empty string. The clip set
  // before it holds the text within r.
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
  // A solid brush fills the rectangle behind the text, except when only measuring.
  return DrawTextImpl(dc, FFont, FFont.Color(), FBrush.Style == bsSolid && !(format & DT_CALCRECT), FBrush.Color, s,
                      &r, format);
}
