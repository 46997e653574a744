// Draws the program's pictures into PNG files at build time: button strips (one frame per
// state), icons, glyphs and cursors, in the dark skin's colours.
//
// Usage: harmora_artgen <output folder> [default avatar JPEG]
#include <cairo.h>

#include <cstddef>
#include <cstdio>
// libjpeg's header needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// Channels run from 0 to 1 because cairo's colour calls take doubles in that range, while the
// program's colours are written as 0xRRGGBB numbers.
struct Rgb {
  double r, g, b;
};
// Takes each byte out by shifting and masking, so bits above the lowest 24 are dropped. For
// 0x3D8FD8 the result is 61/255, 143/255 and 216/255, about 0.24, 0.56 and 0.85.
Rgb Hex(unsigned v) { return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0}; }
// Replaces the context's source, including a gradient set earlier, and stays in force until the
// next source or an enclosing cairo_restore. Opacity comes in as a separate argument because the
// colour number has no alpha byte.
void Set(cairo_t* cr, unsigned v, double a = 1) {
  Rgb c = Hex(v);
  cairo_set_source_rgba(cr, c.r, c.g, c.b, a);
}

// The skin (RGB).
const unsigned kBack = 0x272A2F, kPanel = 0x2F3239, kHover = 0x434950, kFrame = 0x6A6F75, kText = 0x9CAABD,
               kBright = 0xD5DDE8, kDark = 0x1D1F23, kAccent = 0x3D8FD8, kRed = 0xD04848;

// Face colour, glyph colour and glyph offset of a button frame by state (0 normal, 1 hover,
// 2 pressed, 3 disabled).
struct State {
  // Colours in the 0xRRGGBB form that Hex and Set take.
  unsigned face, glyph;
  // Pixels by which the glyph moves right and down, so that a pressed button looks pushed in. Some
  // painters use half of it.
  double shift;
};
// Painters pass their frame number straight in, so the order of frames in a strip has to match
// these cases. A number outside 1 to 3 gives the normal look. Strips with a different palette
// choose their colours themselves.
State StateOf(int s) {
  switch (s) {
    case 1: return {0x575E66, kBright, 0};
    case 2: return {0x2E3237, kText, 1};
    case 3: return {0x33373C, 0x5A6068, 0};
    default: return {0x3C4248, kText, 0};
  }
}

// The whole w x h in a gradient from top to bottom through the stops (offset 0-1, colour).
void FillTopDown(cairo_t* cr, double w, double h, std::initializer_list<std::pair<double, unsigned>> stops) {
  // Both ends of the gradient have the same x, so the colour depends on y alone. That is what lets
  // tiles painted with it stand side by side without a visible edge.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
  for (const auto& [at, color] : stops) {
    Rgb c = Hex(color);
    cairo_pattern_add_color_stop_rgb(p, at, c.r, c.g, c.b);
  }
  // The rectangle joins whatever path is pending, and the fill then clears the path, so painters
  // call this with an empty path.
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

// Fills with the source and antialiasing in force, so the caller sets the colour first and can
// draw several boxes with one Set. Whole-number coordinates give crisp edges. A path still pending
// would be filled along with the box.
void Px(cairo_t* cr, double x, double y, double w, double h) {
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

// Draws a triangle centred on (cx, cy) whose height is half its base. With size 7 pointing down,
// the base runs from cx - 3.5 to cx + 3.5 and the tip lies 1.75 below cy. Values of dir other than
// 0, 1 and 2 point right. Antialiasing is off by default for hard-edged arrows.
void Triangle(cairo_t* cr, double cx, double cy, double size, int dir, unsigned color, bool aa = false) {
  // dir: 0 up, 1 down, 2 left, 3 right; size is the base.
  double h = size / 2;
  cairo_save(cr);
  cairo_set_antialias(cr, aa ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  // The current path is not part of what cairo_save keeps, so a path the caller had begun is
  // dropped here and does not come back after cairo_restore.
  cairo_new_path(cr);
  switch (dir) {
    case 0: cairo_move_to(cr, cx - h, cy + h / 2); cairo_line_to(cr, cx + h, cy + h / 2); cairo_line_to(cr, cx, cy - h / 2); break;
    case 1: cairo_move_to(cr, cx - h, cy - h / 2); cairo_line_to(cr, cx + h, cy - h / 2); cairo_line_to(cr, cx, cy + h / 2); break;
    case 2: cairo_move_to(cr, cx + h / 2, cy - h); cairo_line_to(cr, cx + h / 2, cy + h); cairo_line_to(cr, cx - h / 2, cy); break;
    default: cairo_move_to(cr, cx - h / 2, cy - h); cairo_line_to(cr, cx - h / 2, cy + h); cairo_line_to(cr, cx + h / 2, cy); break;
  }
  cairo_close_path(cr);
  Set(cr, color);
  cairo_fill(cr);
  cairo_restore(cr);
}

// Draws an open arrowhead as wide as w and half as high, with y growing downwards. For w 8
// pointing down, the arms start at cy - 2 and the tip is at cy + 2; up mirrors this through the
// sign of d. Colour and line width are put back on return, which callers rely on when they go on
// stroking.
void Chevron(cairo_t* cr, double cx, double cy, double w, bool up, unsigned color, double width = 1.6) {
  cairo_save(cr);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  double d = up ? -1 : 1;
  cairo_move_to(cr, cx - w / 2, cy - d * w / 4);
  cairo_line_to(cr, cx, cy + d * w / 4);
  cairo_line_to(cr, cx + w / 2, cy - d * w / 4);
  Set(cr, color);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// The value s is half the side of the square the cross spans. The round caps add half the line
// width beyond it: s 4 with width 1.6 reaches 4.8 from the centre.
void Cross(cairo_t* cr, double cx, double cy, double s, unsigned color, double width) {
  cairo_save(cr);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, cx - s, cy - s);
  cairo_line_to(cr, cx + s, cy + s);
  cairo_move_to(cr, cx + s, cy - s);
  cairo_line_to(cr, cx - s, cy + s);
  Set(cr, color);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// The value s is the length of one arm from the centre. Cairo's default flat caps end exactly
// there, so unlike Cross nothing sticks out beyond s.
void Plus(cairo_t* cr, double cx, double cy, double s, unsigned color, double width) {
  cairo_save(cr);
  cairo_set_line_width(cr, width);
  cairo_move_to(cr, cx - s, cy);
  cairo_line_to(cr, cx + s, cy);
  cairo_move_to(cr, cx, cy - s);
  cairo_line_to(cr, cx, cy + s);
  Set(cr, color);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// Walks ten points around the centre, alternating between the outer radius r and an inner radius
// of 0.45 r, and closes them into a five-pointed star.
void Star(cairo_t* cr, double cx, double cy, double r, bool filled, unsigned color) {
  cairo_save(cr);
  cairo_new_path(cr);
  for (int i = 0; i < 10; ++i) {
    // Steps of 36 degrees from straight up, since negative y is up: point 0 lies at (cx, cy - r),
    // and point 1 at -54 degrees on the inner radius.
    double a = -M_PI / 2 + i * M_PI / 5;
    double rr = (i % 2) ? r * 0.45 : r;
    double x = cx + rr * std::cos(a), y = cy + rr * std::sin(a);
    if (i == 0) cairo_move_to(cr, x, y);
    else cairo_line_to(cr, x, y);
  }
  cairo_close_path(cr);
  Set(cr, color);
  if (filled) {
    cairo_fill(cr);
  } else {
    cairo_set_line_width(cr, 1.2);
    // The stroke is centred on the path, so an outlined star comes out slightly larger than a
    // filled one of the same radius.
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

// Centres the drawn ink on (cx, cy), not the advance width or the line height, so one digit or
// letter sits in the middle of its button. Strings of different ink height therefore get different
// baselines. The text is UTF-8, and Chinese labels pass a family that has those glyphs.
void Text(cairo_t* cr, const char* s, double cx, double cy, double size, unsigned color, bool bold = true,
          const char* family = "DejaVu Sans") {
  cairo_save(cr);
  cairo_select_font_face(cr, family, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s, &e);
  // The bearings are the offsets from the pen's origin to the ink's top-left corner, and y_bearing
  // is negative for ink above the baseline. With height 8, y_bearing -8 and cy 12, the baseline is
  // 12 - 4 + 8 = 16 and the ink covers 8 to 16.
  cairo_move_to(cr, cx - e.width / 2 - e.x_bearing, cy - e.height / 2 - e.y_bearing);
  Set(cr, color);
  // Showing text leaves a current point behind the last glyph, and cairo_restore does not remove
  // it. An arc added next would begin with a line from that point.
  cairo_show_text(cr, s);
  cairo_restore(cr);
}

// Adds the outline to the path and leaves filling or stroking to the caller. Cairo joins the four
// corner arcs with straight lines. The radius must not exceed half the shorter side; at exactly
// half, the short ends become half circles.
void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Starts without a current point, so the first arc is not tied by a line to whatever was drawn
  // before.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
  cairo_close_path(cr);
}

// A whole picture's ground, from the top-left colour to the bottom-right one (0xRRGGBB).
void DiagonalGround(cairo_t* cr, double w, double h, unsigned from, unsigned to) {
  // The gradient runs along the diagonal, so colours are constant across it. In a picture that is
  // not square the other two corners differ from each other: at 400 x 148 the top-right corner is
  // already about 0.88 of the way to the second colour.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, h);
  // The shift binds more tightly than the mask, so from >> 16 & 255 takes the red byte as
  // intended.
  cairo_pattern_add_color_stop_rgb(p, 0, (from >> 16 & 255) / 255.0, (from >> 8 & 255) / 255.0, (from & 255) / 255.0);
  cairo_pattern_add_color_stop_rgb(p, 1, (to >> 16 & 255) / 255.0, (to >> 8 & 255) / 255.0, (to & 255) / 255.0);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

// The product's mark: a rounded square in the accent's blues with a white beamed note and a
// sound wave under it.
void Logo(cairo_t* cr, double x, double y, double size) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  double s = size;
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, s, s);
  cairo_pattern_add_color_stop_rgb(p, 0, 0x5A / 255.0, 0xB0 / 255.0, 0xF0 / 255.0);
  cairo_pattern_add_color_stop_rgb(p, 1, 0x1F / 255.0, 0x5F / 255.0, 0xB8 / 255.0);
  RoundRect(cr, 0, 0, s, s, s * 0.22);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // The gloss of the upper half.
  RoundRect(cr, s * 0.04, s * 0.04, s * 0.92, s * 0.46, s * 0.18);
  Set(cr, 0xFFFFFF, 0.10);
  cairo_fill(cr);
  // Two beamed notes.
  Set(cr, 0xFFFFFF);
  double stem = s * 0.045;
  // The head is a circle stretched 1.25 times sideways. Path points are transformed as they are
  // added, so the ellipse keeps its shape after cairo_restore, and the fill happens in the normal
  // scale.
  cairo_save(cr);
  cairo_translate(cr, s * 0.31, s * 0.62);
  cairo_scale(cr, 1.25, 1);
  cairo_arc(cr, 0, 0, s * 0.085, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_fill(cr);
  cairo_save(cr);
  cairo_translate(cr, s * 0.63, s * 0.54);
  cairo_scale(cr, 1.25, 1);
  cairo_arc(cr, 0, 0, s * 0.085, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_fill(cr);
  // The stems start 0.085 of the size right of the head centres, while the heads reach 0.085 x
  // 1.25 = 0.106, so the two overlap and no gap shows. Both stems end at the height of their
  // head's centre: 0.24 + 0.38 = 0.62 and 0.16 + 0.38 = 0.54.
  cairo_rectangle(cr, s * 0.31 + s * 0.085, s * 0.24, stem, s * 0.38);
  cairo_rectangle(cr, s * 0.63 + s * 0.085, s * 0.16, stem, s * 0.38);
  cairo_fill(cr);
  // The beam is a slanted band a tenth of the size thick. It runs from the first stem's left edge
  // to the second stem's right edge and follows their different tops.
  cairo_move_to(cr, s * 0.31 + s * 0.085, s * 0.24);
  cairo_line_to(cr, s * 0.63 + s * 0.085 + stem, s * 0.16);
  cairo_line_to(cr, s * 0.63 + s * 0.085 + stem, s * 0.26);
  cairo_line_to(cr, s * 0.31 + s * 0.085, s * 0.34);
  cairo_close_path(cr);
  cairo_fill(cr);
  // The wave.
  cairo_set_line_width(cr, s * 0.035);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, s * 0.16, s * 0.82);
  // Approximates a sine with 24 straight pieces. The factor 4 pi over t from 0 to 1 makes two full
  // periods of 12 pieces each, so the line starts and ends at the same height.
  for (int i = 1; i <= 24; ++i) {
    double t = i / 24.0;
    cairo_line_to(cr, s * (0.16 + 0.68 * t), s * 0.82 + std::sin(t * 4 * M_PI) * s * 0.035);
  }
  Set(cr, 0xFFFFFF, 0.85);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// "Harmora" and, smaller, "专业版" beside it, on a baseline at y.
void ProductName(cairo_t* cr, double x, double y, double size, unsigned color) {
  cairo_save(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, "Harmora", &e);
  // The value y marks a line below the letters: the baseline lies 0.28 of the size above it. For y
  // 36 and size 24 it is 36 - 6.72 = 29.28.
  double base = y - size * 0.28;
  // Taking off the bearing puts the first letter's ink, not its pen origin, at x.
  cairo_move_to(cr, x - e.x_bearing, base);
  Set(cr, color);
  cairo_show_text(cr, "Harmora");
  cairo_select_font_face(cr, "WenQuanYi Micro Hei", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size * 0.46);
  // The extents in e were measured in the large bold face, before the font changed, and give the
  // place where the name ends. The smaller words follow after a gap of 0.14 of the size, on the
  // same baseline.
  cairo_move_to(cr, x + e.x_advance + size * 0.14, base);
  Set(cr, kAccent);
  cairo_show_text(cr, "专业版");
  cairo_restore(cr);
}

// A person's outline on a soft ground: the avatar of a user without a picture of their own.
void Avatar(cairo_t* cr, double w, double h) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgb(p, 0, 0x8F / 255.0, 0xA7 / 255.0, 0xC2 / 255.0);
  cairo_pattern_add_color_stop_rgb(p, 1, 0x5B / 255.0, 0x6F / 255.0, 0x88 / 255.0);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  Set(cr, 0xE9EEF4);
  cairo_arc(cr, w / 2, h * 0.38, w * 0.18, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_save(cr);
  // The shoulders are the upper half of an ellipse centred just below the lower edge, so they run
  // out of the picture. At 100 x 100 the centre is at y 102 and the top at 62, while the head ends
  // at 38 + 18 = 56, which leaves a gap as the neck.
  cairo_translate(cr, w / 2, h * 1.02);
  cairo_scale(cr, w * 0.36, h * 0.40);
  cairo_arc(cr, 0, 0, 1, M_PI, 2 * M_PI);
  cairo_restore(cr);
  cairo_fill(cr);
}

// One picture: size, frames side by side (or stacked), and a painter per frame.
struct Art {
  // Becomes the file name, with .png added, so it has to be unique in the catalogue; a repeated
  // name would overwrite the earlier picture.
  std::string name;
  // The size is that of one frame. The whole bitmap is larger by the number of frames, along the
  // direction that stacked chooses.
  int frameW, frameH, frames;
  // An opaque picture is drawn on a surface without alpha that starts out black, so its painter
  // must cover the whole frame. A picture that is not opaque starts out fully transparent.
  bool stacked, opaque;
  // Called once per frame with the origin at that frame's top-left corner, drawing clipped to the
  // frame, and w and h as the frame's size. It runs after Catalogue has returned, so closures must
  // hold what they use by value.
  std::function<void(cairo_t*, int frame, double w, double h)> draw;
};

// The main window's pictures: the frame buttons of the title row, the transport, the view tabs,
// the file buttons and the bottom row's buttons, each a strip of three frames (normal, hover,
// pressed) drawn for the window's colours (title row 0x4A5058, bottom strip 0x272A2F).
void MainWindowArt(std::vector<Art>& a) {
  const unsigned title = 0x4A5058, bottom = 0x272A2F;
  // A glyph on a face that shows only under the pointer.
  auto frameButton = [title](std::function<void(cairo_t*, double, double, unsigned)> glyph, bool danger) {
    return [=](cairo_t* cr, int f, double w, double h) {
      // The normal frame gets no face, so its ground stays transparent and the window's own title
      // row shows through.
      if (f) {
        RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 2.5);
        Set(cr, danger ? (f == 1 ? 0xC84444 : 0x9A3030) : (f == 1 ? 0x68707A : 0x3A3F45));
        cairo_fill(cr);
      }
      (void)title;
      glyph(cr, w, h, f ? 0xFFFFFF : 0xC9D6E5);
    };
  };
  // Strokes at once, so the line does not linger in the path, but leaves the colour and line width
  // set for what follows.
  auto line = [](cairo_t* cr, double x0, double y0, double x1, double y1, unsigned c, double width) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    Set(cr, c);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
  };
  a.push_back({"btnMainClose", 23, 18, 3, false, false, frameButton([](cairo_t* cr, double w, double h, unsigned c) {
                 Cross(cr, w / 2, h / 2, 4, c, 1.6);
               }, true)});
  a.push_back({"btnMainMax", 21, 18, 3, false, false, frameButton([](cairo_t* cr, double w, double h, unsigned c) {
                 // Turned off after the rounded face is painted, so just the glyph gets hard
                 // edges. The setting ends with the frame, because main wraps each call in a save
                 // and restore.
                 cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
                 Set(cr, c);
                 cairo_set_line_width(cr, 1);
                 cairo_rectangle(cr, w / 2 - 4.5, h / 2 - 3.5, 9, 8);
                 cairo_stroke(cr);
                 // A two-pixel bar over the upper edge makes the outline read as a window with a
                 // caption.
                 Px(cr, w / 2 - 4.5, h / 2 - 4, 9.5, 2);
               }, false)});
  a.push_back({"btnMainMin", 23, 13, 3, false, false, frameButton([line](cairo_t* cr, double w, double h, unsigned c) {
                 cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
                 // In a frame 13 high the line's centre is at 6.5 + 2.5 = 9, so its width of 2
                 // fills exactly rows 8 and 9.
                 line(cr, w / 2 - 5, h / 2 + 2.5, w / 2 + 5, h / 2 + 2.5, c, 2);
               }, false)});
  a.push_back({"btnMainRestore", 22, 22, 3, false, false, frameButton([](cairo_t* cr, double w, double h, unsigned c) {
                 cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
                 Set(cr, c);
                 cairo_set_line_width(cr, 1);
                 // The rear window comes first. With the frame 22 x 22 both outlines start at half
                 // pixels, here (8.5, 5.5), so a line one wide covers whole pixels.
                 cairo_rectangle(cr, w / 2 - 2.5, h / 2 - 5.5, 8, 7);
                 cairo_stroke(cr);
                 cairo_rectangle(cr, w / 2 - 5.5, h / 2 - 2.5, 8, 7);
                 // Fills the front window with the title row's colour to hide the part of the rear
                 // outline behind it. The path is kept by the preserving fill and then stroked in
                 // the glyph's colour.
                 Set(cr, 0x4A5058);
                 cairo_fill_preserve(cr);
                 Set(cr, c);
                 cairo_stroke(cr);
               }, false)});
  // The transport: a rounded dark key with its symbol.
  auto transport = [](std::function<void(cairo_t*, double, double, unsigned)> glyph) {
    return [=](cairo_t* cr, int f, double w, double h) {
      cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
      // In the pressed frame the upper colour is the darker of the two, the reverse of the other
      // states, which makes the key look sunken.
      const unsigned top = f == 1 ? 0x5C646E : f == 2 ? 0x2A2E33 : f == 3 ? 0x383C42 : 0x454C54;
      const unsigned low = f == 1 ? 0x3E444B : f == 2 ? 0x363B41 : f == 3 ? 0x2E3237 : 0x30353B;
      Rgb t = Hex(top), l = Hex(low);
      cairo_pattern_add_color_stop_rgb(p, 0, t.r, t.g, t.b);
      cairo_pattern_add_color_stop_rgb(p, 1, l.r, l.g, l.b);
      RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
      cairo_set_source(cr, p);
      cairo_fill_preserve(cr);
      // The context holds its own reference to the pattern while it is the source, so letting go
      // of it here is allowed even before the next Set.
      cairo_pattern_destroy(p);
      Set(cr, 0x1D1F23);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      cairo_save(cr);
      // A pressed key moves its symbol by half a pixel. The save and restore around it keep the
      // shift away from the face.
      if (f == 2) cairo_translate(cr, 0.5, 0.5);
      glyph(cr, w, h, f == 1 ? 0xFFFFFF : f == 3 ? 0x5A6068 : 0xD5DDE8);
      cairo_restore(cr);
    };
  };
  // Four frames here: the last is the disabled look, which the keys of the tempo dialog do not
  // have.
  a.push_back({"btnMainRecord", 39, 26, 4, false, false, transport([](cairo_t* cr, double w, double h, unsigned c) {
                 cairo_arc(cr, w / 2, h / 2, 6, 0, 2 * M_PI);
                 // The record dot has its own red, so it recognises the disabled state by the grey
                 // that transport passes. If that grey changes in transport, it has to change in
                 // this comparison too, or the disabled dot will stay bright.
                 Set(cr, c == 0x5A6068 ? 0x6A4040 : 0xE04A4A);
                 cairo_fill(cr);
               })});
  a.push_back({"btnMainPlay", 39, 26, 4, false, false, transport([](cairo_t* cr, double w, double h, unsigned c) {
                 // The triangle reaches 4 left and 7 right of the middle, which puts its centre of
                 // mass at (-4 - 4 + 7) / 3, about a third of a pixel off, so it looks centred
                 // although its box is not.
                 cairo_move_to(cr, w / 2 - 4, h / 2 - 7);
                 cairo_line_to(cr, w / 2 + 7, h / 2);
                 cairo_line_to(cr, w / 2 - 4, h / 2 + 7);
                 cairo_close_path(cr);
                 Set(cr, c);
                 cairo_fill(cr);
               })});
  a.push_back({"btnMainStop", 39, 26, 4, false, false, transport([](cairo_t* cr, double w, double h, unsigned c) {
                 RoundRect(cr, w / 2 - 6, h / 2 - 6, 12, 12, 1.5);
                 Set(cr, c);
                 cairo_fill(cr);
               })});
  a.push_back({"btnMainPause", 39, 26, 4, false, false, transport([](cairo_t* cr, double w, double h, unsigned c) {
                 Set(cr, c);
                 // The bars cover -6 to -2 and 2 to 6 around the middle, so the gap equals a bar's
                 // width.
                 Px(cr, w / 2 - 6, h / 2 - 7, 4, 14);
                 Px(cr, w / 2 + 2, h / 2 - 7, 4, 14);
               })});
  // The tempo dialog: the metronome preview (a metronome; while it plays, with a stop mark)
  // and the round tap pad.
  auto metronome = [](bool playing) {
    return [playing](cairo_t* cr, double w, double h, unsigned c) {
      // While playing, the body moves 5 to the left to make room for the stop mark. In a 39-pixel
      // frame the body then ends at 14.5 + 7 = 21.5 and the mark covers 24.5 to 32.5.
      double cx = playing ? w / 2 - 5 : w / 2, base = h / 2 + 7, top = h / 2 - 8;
      cairo_move_to(cr, cx - 3, top);
      cairo_line_to(cr, cx + 3, top);
      cairo_line_to(cr, cx + 7, base);
      cairo_line_to(cr, cx - 7, base);
      cairo_close_path(cr);
      Set(cr, c);
      cairo_set_line_width(cr, 1.4);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_stroke(cr);
      // The pendulum leans to the right and reuses the colour and line width of the body's
      // outline.
      cairo_move_to(cr, cx, base - 2);
      cairo_line_to(cr, cx + 5, top + 1);
      cairo_stroke(cr);
      if (playing) {
        Set(cr, c == 0x5A6068 ? 0x6A4040 : 0xE04A4A);
        RoundRect(cr, w / 2 + 5, h / 2 - 4, 8, 8, 1);
        cairo_fill(cr);
      }
    };
  };
  a.push_back({"btnTempoTry", 39, 26, 3, false, false, transport(metronome(false))});
  a.push_back({"btnTempoTrying", 39, 26, 3, false, false, transport(metronome(true))});
  a.push_back({"btnTempoTap", 37, 37, 3, false, false, [](cairo_t* cr, int f, double w, double h) {
                 State s = StateOf(f);
                 // The inner circle sits up and to the left of the outer one, so the highlight
                 // looks like light falling from that side. The outer colour comes from StateOf,
                 // the inner one is chosen per frame here.
                 cairo_pattern_t* p = cairo_pattern_create_radial(w * 0.45, h * 0.4, 1, w / 2, h / 2, w / 2);
                 Rgb hi = Hex(f == 1 ? 0x6B737C : f == 2 ? 0x2E3237 : 0x4E555D), lo = Hex(s.face);
                 cairo_pattern_add_color_stop_rgb(p, 0, hi.r, hi.g, hi.b);
                 cairo_pattern_add_color_stop_rgb(p, 1, lo.r, lo.g, lo.b);
                 // One pixel is kept free because the outline adds 0.6 beyond the radius: 17.5 +
                 // 0.6 = 18.1 stays inside the half width of 18.5.
                 cairo_arc(cr, w / 2, h / 2, w / 2 - 1, 0, 2 * M_PI);
                 cairo_set_source(cr, p);
                 cairo_fill_preserve(cr);
                 cairo_pattern_destroy(p);
                 Set(cr, kDark);
                 cairo_set_line_width(cr, 1.2);
                 cairo_stroke(cr);
                 // Two rings of the beat around the pad's centre.
                 cairo_set_line_width(cr, 1.2);
                 // The inner ring is solid and the outer one fainter. Stroking inside the loop
                 // clears the path, which keeps a line from joining the two rings.
                 for (double r : {5.0, 10.0}) {
                   cairo_arc(cr, w / 2 + s.shift, h / 2 + s.shift, r, 0, 2 * M_PI);
                   Set(cr, f == 1 ? kBright : kAccent, r < 6 ? 1.0 : 0.6);
                   cairo_stroke(cr);
                 }
                 cairo_arc(cr, w / 2 + s.shift, h / 2 + s.shift, 2, 0, 2 * M_PI);
                 Set(cr, f == 1 ? kBright : kAccent);
                 cairo_fill(cr);
               }});
  // The view tabs: a tab shape open at the bottom with its name; the side names the tab's
  // slant (the tool column on the left or on the right).
  struct ViewTab {
    const char* name;
    const char* text;
  };
  static const ViewTab viewTabs[] = {{"btnViewStyle", "风格"}, {"btnViewChord", "和弦"}, {"btnViewTrack", "轨道"}};
  for (const ViewTab& t : viewTabs)
    for (bool left : {true, false}) {
      std::string txt = t.text;
      // Yields two names per tab, such as btnViewStyleLeft and btnViewStyleRight. The painter
      // holds its own copy of the label.
      a.push_back({std::string(t.name) + (left ? "Left" : "Right"), 55, 28, 4, false, false,
                   [txt, left](cairo_t* cr, int f, double w, double h) {
                     const double slant = 8;
                     cairo_new_path(cr);
                     // The left form is upright on its left and slants on its right: the top edge
                     // ends at 55 - 8 - 3 = 44 and the foot at 54.5. The other branch is its
                     // mirror image.
                     if (left) {
                       cairo_move_to(cr, 0.5, h);
                       cairo_line_to(cr, 0.5, 3.5);
                       cairo_line_to(cr, w - slant - 3, 3.5);
                       cairo_line_to(cr, w - 0.5, h);
                     } else {
                       cairo_move_to(cr, 0.5, h);
                       cairo_line_to(cr, slant + 3, 3.5);
                       cairo_line_to(cr, w - 0.5, 3.5);
                       cairo_line_to(cr, w - 0.5, h);
                     }
                     cairo_close_path(cr);
                     // 0 up (behind), 1 hover, 2 down (in front, the editor's colour).
                     Set(cr, f == 2 ? 0x2F3239 : f == 1 ? 0x5C646E : f == 3 ? 0x33373C : 0x3C4248);
                     cairo_fill_preserve(cr);
                     Set(cr, f == 2 ? 0x6A6F75 : 0x2A2D32);
                     cairo_set_line_width(cr, 1);
                     cairo_stroke(cr);
                     // The label moves 3 pixels towards the upright side, because the slant takes
                     // room from the other one.
                     Text(cr, txt.c_str(), w / 2 + (left ? -3 : 3), h / 2 + 2, 12,
                          f == 0 ? 0x9CAABD : f == 3 ? 0x5A6068 : 0xE5EAF0,
                          false, "WenQuanYi Micro Hei");
                   }});
    }
  // The file buttons of the toolbar: a folder, a disk, an upward arrow.
  auto fileButton = [](std::function<void(cairo_t*, double, double, unsigned)> glyph) {
    return [=](cairo_t* cr, int f, double w, double h) {
      if (f == 1 || f == 2) {
        RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 3);
        Set(cr, f == 1 ? 0x5C646E : 0x2E3237);
        cairo_fill(cr);
      }
      glyph(cr, w, h, f == 1 ? 0xFFFFFF : f == 3 ? 0x5A6068 : 0xC9D6E5);
    };
  };
  a.push_back({"btnMainOpen", 37, 24, 4, false, false, fileButton([](cairo_t* cr, double w, double h, unsigned c) {
                 Set(cr, c);
                 cairo_move_to(cr, w / 2 - 9, h / 2 - 6);
                 cairo_line_to(cr, w / 2 - 3, h / 2 - 6);
                 cairo_line_to(cr, w / 2 - 1, h / 2 - 4);
                 cairo_line_to(cr, w / 2 + 8, h / 2 - 4);
                 cairo_line_to(cr, w / 2 + 8, h / 2 + 7);
                 cairo_line_to(cr, w / 2 - 9, h / 2 + 7);
                 cairo_close_path(cr);
                 cairo_fill(cr);
                 // Paints a thin dark slit across the folder, in a fixed colour in all four
                 // frames.
                 Set(cr, 0x3C4248);
                 cairo_rectangle(cr, w / 2 - 7, h / 2 - 1, 13, 1.2);
                 cairo_fill(cr);
               })});
  a.push_back({"btnMainSave", 37, 24, 4, false, false, fileButton([](cairo_t* cr, double w, double h, unsigned c) {
                 Set(cr, c);
                 RoundRect(cr, w / 2 - 8, h / 2 - 8, 16, 16, 1.5);
                 cairo_fill(cr);
                 // The shutter and the label are painted over the solid disk in a dark colour; the
                 // glyph's colour then has to be set again for the small slot inside the shutter.
                 Set(cr, 0x3C4248);
                 Px(cr, w / 2 - 5, h / 2 - 8, 10, 5);
                 Px(cr, w / 2 - 5, h / 2 + 1, 10, 6);
                 Set(cr, c);
                 Px(cr, w / 2 + 1, h / 2 - 7, 2, 3);
               })});
  a.push_back({"btnMainUpload", 37, 24, 4, false, false, fileButton([line](cairo_t* cr, double w, double h, unsigned c) {
                 // The shaft ends 5 above the middle, just under the chevron's tip at 3 + 11/4 =
                 // 5.75, so shaft and head join. Below them lies the line they rise from.
                 line(cr, w / 2, h / 2 + 6, w / 2, h / 2 - 5, c, 2.2);
                 Chevron(cr, w / 2, h / 2 - 3, 11, true, c, 2.2);
                 line(cr, w / 2 - 8, h / 2 + 8, w / 2 + 8, h / 2 + 8, c, 1.6);
               })});
  // The bottom row: the keyboard, the volume and the two sound-library buttons.
  auto bottomButton = [bottom](std::function<void(cairo_t*, double, double, unsigned)> glyph) {
    return [=](cairo_t* cr, int f, double w, double h) {
      RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 3);
      Set(cr, f == 1 ? 0x4A5058 : f == 2 ? 0x1D1F23 : 0x353940);
      cairo_fill_preserve(cr);
      Set(cr, f == 1 ? 0x6A6F75 : 0x1D1F23);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      (void)bottom;
      glyph(cr, w, h, f == 1 ? 0xFFFFFF : 0xC9D6E5);
    };
  };
  a.push_back({"btnMainKeyboard", 53, 29, 3, false, false, bottomButton([](cairo_t* cr, double w, double h, unsigned c) {
                 cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
                 // Eight keys at a step of 5 run from x 7 to 7 + 35 + 4 = 46, which leaves 7 on
                 // both sides of the 53-pixel frame.
                 const double x0 = 7, y0 = 6, kw = 5, kh = h - 12;
                 Set(cr, c);
                 // Keys are one pixel narrower than their step, so the button's face shows through
                 // as the line between them.
                 for (int k = 0; k < 8; ++k) Px(cr, x0 + k * (kw + 0.0), y0, kw - 1, kh);
                 Set(cr, 0x1D1F23);
                 // The dark keys sit over the gaps after white keys 0, 1, 3, 4 and 5, the pattern
                 // of an octave. Starting 3 into the step and 3 wide, they are centred on the gap
                 // at 4 to 5.
                 for (int k : {0, 1, 3, 4, 5}) Px(cr, x0 + k * kw + 3, y0, 3, kh * 0.6);
                 (void)w;
               })});
  a.push_back({"btnMainVolume", 31, 20, 3, false, false, bottomButton([](cairo_t* cr, double w, double h, unsigned c) {
                 Set(cr, c);
                 cairo_move_to(cr, w / 2 - 8, h / 2 - 3);
                 cairo_line_to(cr, w / 2 - 5, h / 2 - 3);
                 cairo_line_to(cr, w / 2, h / 2 - 7);
                 cairo_line_to(cr, w / 2, h / 2 + 7);
                 cairo_line_to(cr, w / 2 - 5, h / 2 + 3);
                 cairo_line_to(cr, w / 2 - 8, h / 2 + 3);
                 cairo_close_path(cr);
                 cairo_fill(cr);
                 cairo_set_line_width(cr, 1.4);
                 // The two sound waves span 0.8 radians, about 46 degrees, above and below the
                 // horizontal. Starting a new sub-path after an arc keeps its end from being
                 // joined to the start of the next.
                 for (double r : {4.0, 7.0}) {
                   cairo_arc(cr, w / 2, h / 2, r, -0.8, 0.8);
                   cairo_new_sub_path(cr);
                 }
                 cairo_stroke(cr);
               })});
  // When on, the lettering and the lamp are green in all frames. When off, the lettering follows
  // the button's state and the lamp is grey.
  auto extFont = [bottomButton](bool on) {
    return bottomButton([on](cairo_t* cr, double w, double h, unsigned c) {
      Text(cr, "EXT", w / 2 - 4, h / 2, 8, on ? 0x7FD27F : c, true);
      // The text leaves a current point, so this circle begins with a line from it. A filled full
      // circle hides that line, since it encloses no area; a stroke would show it.
      cairo_arc(cr, w - 7, h / 2, 3, 0, 2 * M_PI);
      Set(cr, on ? 0x5BC85B : 0x6A6F75);
      cairo_fill(cr);
    });
  };
  a.push_back({"btnMainExtFontOn", 36, 23, 3, false, false, extFont(true)});
  a.push_back({"btnMainExtFontOff", 36, 23, 3, false, false, extFont(false)});
  // The title row's logo and the level meter's groove.
  a.push_back({"MainLogo", 47, 42, 1, false, false, [](cairo_t* cr, int, double w, double h) {
                 // Centres a 34-pixel logo, at (47 - 34) / 2 = 6.5 across and 4 down.
                 Logo(cr, (w - 34) / 2, (h - 34) / 2, 34);
               }});
  a.push_back({"VolLevelBk", 166, 18, 1, false, true, [](cairo_t* cr, int, double w, double h) {
                 cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
                 Set(cr, 0x272A2F);
                 // The picture has no alpha, so the surround is painted first and the groove is
                 // laid inside it with a margin of 2.
                 Px(cr, 0, 0, w, h);
                 Set(cr, 0x15171A);
                 Px(cr, 2, 2, w - 4, h - 4);
                 Set(cr, 0x3C4248);
                 Px(cr, 2, h - 2, w - 4, 1);
                 // The unlit segments of the meter, every 3 pixels.
                 Set(cr, 0x23262A);
                 // Two lit columns and one gap per step. At width 166 the loop starts at 4 and the
                 // last segment starts at 160, ending exactly at the limit of 162, so no segment
                 // is cut short.
                 for (double x = 4; x + 2 <= w - 4; x += 3) Px(cr, x, 4, 2, h - 8);
               }});
}

// Builds a list of descriptions and draws nothing itself; main calls the painters afterwards. To
// add a picture, push an entry with a new name. The frame count and the states its painter handles
// have to agree.
std::vector<Art> Catalogue() {
  std::vector<Art> a;
  // Scroll-bar buttons: a frame, a body in the state's colour, a crisp arrow.
  auto arrowButton = [](int dir) {
    return [dir](cairo_t* cr, int f, double w, double h) {
      State s = StateOf(f);
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
      // The border is made by painting the whole frame dark and then the body one pixel smaller on
      // each side, so no stroke has to be lined up with the pixel grid.
      Set(cr, kDark);
      Px(cr, 0, 0, w, h);
      Set(cr, s.face);
      Px(cr, 1, 1, w - 2, h - 2);
      Triangle(cr, w / 2 + s.shift * 0.5, h / 2 + s.shift * 0.5, 7, dir, s.glyph);
    };
  };
  // The vertical pair is laid out side by side as 42 x 14, while the horizontal pair below is
  // stacked as 14 x 42. Code that cuts out frames has to know which is which.
  a.push_back({"SBLineUp", 14, 14, 3, false, true, arrowButton(0)});
  a.push_back({"SBLineDown", 14, 14, 3, false, true, arrowButton(1)});
  a.push_back({"SBLineLeft", 14, 14, 3, true, true, arrowButton(2)});
  a.push_back({"SBLineRight", 14, 14, 3, true, true, arrowButton(3)});
  // The drop-down list's arrows: border, body by state, a dark triangle with an 8-pixel base.
  auto listArrow = [](bool up) {
    return [up](cairo_t* cr, int f, double w, double h) {
      // Indexed directly by the frame number, so pictures made with this painter must have no more
      // than three frames.
      static const unsigned body[3] = {0x3C4248, 0x707984, 0x575E66};
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
      Set(cr, f == 2 ? 0x000000 : kDark);
      Px(cr, 0, 0, w, h);
      Set(cr, body[f]);
      Px(cr, 1, 1, w - 2, h - 2);
      unsigned tri = f == 0 ? kDark : 0x292C31;
      Set(cr, tri);
      // Six rows with an 8-pixel base: rows 3 to 8 pointing up, 4 to 9 pointing down.
      static const int widths[6] = {2, 4, 4, 6, 6, 8};
      // Row 0 is the tip. Pointing up, it lies at y 3 and the widest row at 8; pointing down, the
      // count runs backwards from 9 to 4.
      for (int r = 0; r < 6; ++r) {
        int y = up ? 3 + r : 9 - r;
        // Widths are even, so halving them centres the row on x 7 of the 14-pixel frame: width 2
        // covers 6 to 8, width 8 covers 3 to 11.
        Px(cr, 7 - widths[r] / 2, y, widths[r], 1);
      }
    };
  };
  a.push_back({"DropListUp", 14, 14, 3, false, true, listArrow(true)});
  a.push_back({"DropListDown", 14, 14, 3, false, true, listArrow(false)});
  // The track-bar knob.
  a.push_back({"round", 12, 12, 1, false, false, [](cairo_t* cr, int, double w, double h) {
                 cairo_pattern_t* p = cairo_pattern_create_radial(w * 0.4, h * 0.35, 0.5, w / 2, h / 2, w / 2);
                 cairo_pattern_add_color_stop_rgb(p, 0, 0.93, 0.95, 0.98);
                 cairo_pattern_add_color_stop_rgb(p, 1, 0.55, 0.60, 0.67);
                 // Radius 5.5 plus half of the one-pixel outline reaches 6, exactly the edge of
                 // the 12-pixel frame.
                 cairo_arc(cr, w / 2, h / 2, w / 2 - 0.5, 0, 2 * M_PI);
                 cairo_set_source(cr, p);
                 cairo_fill_preserve(cr);
                 cairo_pattern_destroy(p);
                 Set(cr, kDark, 0.8);
                 cairo_set_line_width(cr, 1);
                 cairo_stroke(cr);
               }});
  // Collect icons: a filled star (collected) and an outlined one.
  auto star = [](bool filled) {
    return [filled](cairo_t* cr, int f, double w, double h) {
      // The filled star has its own gold for each state; the outlined one takes the ordinary glyph
      // colours.
      unsigned c = filled ? (f == 1 ? 0xFFD45A : f == 2 ? 0xC89B2E : 0xF0B93C) : StateOf(f).glyph;
      // A five-pointed star of radius 6.5 reaches 6.5 up but about 5.3 down, so its centre is set
      // half a pixel low to make it look centred.
      Star(cr, w / 2, h / 2 + 0.5, 6.5, filled, c);
    };
  };
  a.push_back({"imgCollect", 21, 15, 3, false, false, star(true)});
  a.push_back({"imgUnCollect", 21, 15, 3, false, false, star(false)});
  a.push_back({"imgStar", 16, 16, 3, false, false, star(true)});
  // Menu glyphs.
  a.push_back({"ImgSubMenu", 10, 11, 2, false, false, [](cairo_t* cr, int f, double w, double h) {
                 Triangle(cr, w / 2, h / 2, 7, 3, f ? 0xFFFFFF : kText, true);
               }});
  auto menuScroll = [](bool up) {
    return [up](cairo_t* cr, int f, double w, double h) {
      // Four states, with pressed brighter than hover and disabled nearly sunk into the menu's
      // colour.
      unsigned c = f == 1 ? kBright : f == 2 ? 0xFFFFFF : f == 3 ? 0x4A5058 : kText;
      Chevron(cr, w / 2, h / 2, 8, up, c);
    };
  };
  a.push_back({"ImgUpMenu", 20, 10, 4, false, false, menuScroll(true)});
  a.push_back({"ImgDownMenu", 20, 10, 4, false, false, menuScroll(false)});
  // Title-bar button "显示英文和弦": the letter A with a small m.
  a.push_back({"imgAlphaChord", 20, 20, 3, false, false, [](cairo_t* cr, int f, double w, double h) {
                 State s = StateOf(f);
                 if (f) {
                   RoundRect(cr, 1, 1, w - 2, h - 2, 3);
                   Set(cr, s.face);
                   cairo_fill(cr);
                 }
                 // The two letters are placed by their own centres, the small one to the lower
                 // right, and both move with the pressed shift.
                 Text(cr, "A", w / 2 - 2 + s.shift, h / 2 + s.shift, 12, s.glyph);
                 Text(cr, "m", w / 2 + 5 + s.shift, h / 2 + 4 + s.shift, 7, s.glyph, false);
               }});
  a.push_back({"imgNewStyle", 20, 20, 3, false, false, [](cairo_t* cr, int f, double w, double h) {
                 State s = StateOf(f);
                 if (f) {
                   RoundRect(cr, 1, 1, w - 2, h - 2, 3);
                   Set(cr, s.face);
                   cairo_fill(cr);
                 }
                 Plus(cr, w / 2 + s.shift, h / 2 + s.shift, 5, s.glyph, 2);
               }});
  // The drop-down selector's glyph: 9 pixels wide at the top, down to 1 over 7 rows.
  auto dropGlyph = [](unsigned c) {
    return [c](cairo_t* cr, int, double, double) {
      // The coordinates are fixed for an 11 x 10 frame and the size passed in is ignored, so
      // changing the entry's size means changing these points as well.
      cairo_move_to(cr, 1, 2);
      cairo_line_to(cr, 10, 2);
      cairo_line_to(cr, 5.5, 9);
      cairo_close_path(cr);
      Set(cr, c);
      cairo_fill(cr);
    };
  };
  a.push_back({"DropGlyph", 11, 10, 1, false, false, dropGlyph(0x75808E)});
  a.push_back({"DropGlyphHot", 11, 10, 1, false, false, dropGlyph(0x9CAABD)});
  a.push_back({"CheckMark", 12, 11, 1, false, false, [](cairo_t* cr, int, double, double) {
                 cairo_set_line_width(cr, 2.2);
                 cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                 cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                 cairo_move_to(cr, 1.8, 5.8);
                 cairo_line_to(cr, 4.6, 8.6);
                 cairo_line_to(cr, 10.2, 2.2);
                 Set(cr, kBright);
                 cairo_stroke(cr);
               }});
  a.push_back({"DialogClose", 23, 18, 3, false, false, [](cairo_t* cr, int f, double w, double h) {
                 if (f) {
                   cairo_rectangle(cr, 0, 0, w, h);
                   Set(cr, f == 1 ? kRed : 0xA33636);
                   cairo_fill(cr);
                 }
                 Cross(cr, w / 2, h / 2, 4, f ? 0xFFFFFF : kText, 1.6);
               }});
  // The account popup's default avatar: a head and shoulders on a round ground.
  a.push_back({"UserInfo_Icon", 64, 64, 1, false, false, [](cairo_t* cr, int, double w, double h) {
                 // The corners outside this circle stay transparent, which makes the avatar round
                 // on whatever ground it is shown.
                 cairo_arc(cr, w / 2, h / 2, w / 2 - 1, 0, 2 * M_PI);
                 Set(cr, 0x4A5F7A);
                 cairo_fill_preserve(cr);
                 cairo_save(cr);
                 // Limits the shoulders to the disc, since their arc would otherwise run past its
                 // edge. The clip uses up the path that the fill preserved.
                 cairo_clip(cr);
                 Set(cr, 0xC9D3DF);
                 cairo_arc(cr, w / 2, h * 0.4, w * 0.17, 0, 2 * M_PI);
                 cairo_fill(cr);
                 cairo_arc(cr, w / 2, h * 0.98, w * 0.33, M_PI, 2 * M_PI);
                 cairo_fill(cr);
                 // Lifts the clip before the rim is stroked; under the clip the outer half of the
                 // line would be cut away. The circle has to be added again because the clip
                 // consumed it.
                 cairo_restore(cr);
                 cairo_arc(cr, w / 2, h / 2, w / 2 - 1, 0, 2 * M_PI);
                 Set(cr, 0x776C64);
                 cairo_set_line_width(cr, 1.5);
                 cairo_stroke(cr);
               }});
  a.push_back({"imgClose", 16, 16, 3, false, false, [](cairo_t* cr, int f, double w, double h) {
                 Cross(cr, w / 2, h / 2, 4, StateOf(f).glyph, 1.6);
               }});
  // The effect dialog's buttons (39 x 26): the preview's play, stop and loop, and the effect's
  // power, lit while on. A rounded face per state, the glyph in the middle.
  auto transport = [](std::function<void(cairo_t*, double cx, double cy, unsigned glyph)> glyph, bool lit) {
    return [glyph, lit](cairo_t* cr, int f, double w, double h) {
      State s = StateOf(f);
      RoundRect(cr, 1.5, 1.5, w - 3, h - 3, 4);
      Set(cr, s.face);
      cairo_fill_preserve(cr);
      Set(cr, f == 2 ? kDark : kFrame, 0.9);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      // A lit button uses the accent colours, brighter under the pointer. The disabled frame falls
      // back to grey even when lit is set.
      glyph(cr, w / 2 + s.shift, h / 2 + s.shift, lit && f != 3 ? (f == 1 ? 0x6FB6F0 : kAccent) : s.glyph);
    };
  };
  auto power = [](cairo_t* cr, double cx, double cy, unsigned c) {
    cairo_save(cr);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    Set(cr, c);
    // The ring leaves a gap of 0.7 radians on both sides of the top, about 80 degrees together.
    // Its top would lie at cy - 5.5, and the vertical stroke from cy - 7 to cy passes through the
    // opening.
    cairo_arc(cr, cx, cy + 1, 6.5, -M_PI / 2 + 0.7, 3 * M_PI / 2 - 0.7);
    cairo_stroke(cr);
    cairo_move_to(cr, cx, cy - 7);
    cairo_line_to(cr, cx, cy);
    cairo_stroke(cr);
    cairo_restore(cr);
  };
  a.push_back({"FxPowerOn", 39, 26, 3, false, false, transport(power, true)});
  a.push_back({"FxPowerOff", 39, 26, 3, false, false, transport(power, false)});
  a.push_back({"FxPlay", 39, 26, 4, false, false, transport([](cairo_t* cr, double cx, double cy, unsigned c) {
                                                   // This triangle's centre of mass lies one pixel left
                                                   // of its middle, at (-3 - 3 + 3) / 3, and the offset
                                                   // of 1 brings it back onto cx.
                                                   Triangle(cr, cx + 1, cy, 12, 3, c, true);
                                                 }, false)});
  a.push_back({"FxStop", 39, 26, 4, false, false, transport([](cairo_t* cr, double cx, double cy, unsigned c) {
                                                   Set(cr, c);
                                                   Px(cr, cx - 5, cy - 5, 10, 10);
                                                 }, false)});
  // The loop: two arrows chasing each other round; a fourth look for the latched state is not
  // there, the pressed frame stands for it.
  a.push_back({"FxLoop", 39, 26, 3, false, false, transport([](cairo_t* cr, double cx, double cy, unsigned c) {
                                                   cairo_save(cr);
                                                   cairo_set_line_width(cr, 1.8);
                                                   Set(cr, c);
                                                   // With y growing downwards this is the lower arc and
                                                   // the next one the upper. They are stroked
                                                   // separately, or a straight line would join the end
                                                   // of one to the start of the other.
                                                   cairo_arc(cr, cx, cy, 6, M_PI * 0.15, M_PI * 0.85);
                                                   cairo_stroke(cr);
                                                   cairo_arc(cr, cx, cy, 6, M_PI * 1.15, M_PI * 1.85);
                                                   cairo_stroke(cr);
                                                   cairo_restore(cr);
                                                   Triangle(cr, cx - 5.5, cy + 3.5, 6, 1, c, true);
                                                   Triangle(cr, cx + 5.5, cy - 3.5, 6, 0, c, true);
                                                 }, false)});
  // Message-box icons.
  auto badge = [](unsigned c, std::function<void(cairo_t*, double, double)> mark) {
    return [c, mark](cairo_t* cr, int, double w, double h) {
      cairo_arc(cr, w / 2, h / 2, w / 2 - 1, 0, 2 * M_PI);
      Set(cr, c);
      cairo_fill_preserve(cr);
      Set(cr, 0x000000, 0.35);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      mark(cr, w, h);
    };
  };
  a.push_back({"IconError", 28, 28, 1, false, false,
               badge(kRed, [](cairo_t* cr, double w, double h) { Cross(cr, w / 2, h / 2, 5.5, 0xFFFFFF, 3); })});
  a.push_back({"IconInformation", 28, 28, 1, false, false,
               badge(0xE8A23A, [](cairo_t* cr, double w, double h) { Text(cr, "!", w / 2, h / 2, 19, 0xFFFFFF); })});
  a.push_back({"IconQuestion", 28, 28, 1, false, false,
               badge(kAccent, [](cairo_t* cr, double w, double h) { Text(cr, "?", w / 2, h / 2 + 0.5, 19, 0xFFFFFF); })});
  // Cursors of the texture brush (hot spot at the tip, 3, 28).
  auto brush = [](int extra) {
    return [extra](cairo_t* cr, int, double, double) {
      cairo_save(cr);
      // Moves the origin to the hot spot, so the tip stays there whatever the rotation. Turning by
      // minus 45 degrees makes the x axis run up and to the right, and the brush is then drawn
      // along it: bristles 0 to 3, metal 3 to 7, handle 6 to 22. The handle's end lands near
      // (18.6, 12.4).
      cairo_translate(cr, 3, 28);
      cairo_rotate(cr, -M_PI / 4);
      RoundRect(cr, 6, -2.5, 16, 5, 2);
      Set(cr, 0x8A5A2B);
      cairo_fill_preserve(cr);
      Set(cr, 0x000000);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      // Drawn after the handle, so it covers the handle's first pixel and hides the joint.
      cairo_rectangle(cr, 3, -3, 4, 6);
      Set(cr, 0xC0C6CC);
      cairo_fill_preserve(cr);
      Set(cr, 0x000000);
      cairo_stroke(cr);
      cairo_move_to(cr, 0, 0);
      cairo_line_to(cr, 3, -3);
      cairo_line_to(cr, 3, 3);
      cairo_close_path(cr);
      Set(cr, kAccent);
      cairo_fill_preserve(cr);
      Set(cr, 0x000000);
      cairo_stroke(cr);
      cairo_restore(cr);
      if (extra == 1) {
        // A larger black plus lies under a white one, giving an outline that keeps the mark
        // visible on light and dark grounds. It is 1 pixel wide along the arms and 0.5 at their
        // ends.
        Plus(cr, 24, 8, 5, 0x000000, 4);
        Plus(cr, 24, 8, 4.5, 0xFFFFFF, 2);
      } else if (extra == 2) {
        // The wide black ring comes first as an outline for the red one, which follows with half
        // the width on the same circle.
        cairo_arc(cr, 23, 9, 6, 0, 2 * M_PI);
        Set(cr, 0x000000);
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
        cairo_arc(cr, 23, 9, 6, 0, 2 * M_PI);
        // Starts a new sub-path, so the bar is not linked to the ring's end. It runs 4.2 each way
        // from (23, 9), about 5.9 along the diagonal, and so meets the ring of radius 6.
        cairo_move_to(cr, 18.8, 4.8);
        cairo_line_to(cr, 27.2, 13.2);
        Set(cr, kRed);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
      }
    };
  };
  a.push_back({"CursorBrush", 32, 32, 1, false, false, brush(0)});
  a.push_back({"CursorBrushAdd", 32, 32, 1, false, false, brush(1)});
  a.push_back({"CursorBrushNo", 32, 32, 1, false, false, brush(2)});
  // The drag cursor (hot spot at the arrow's tip, 1, 1): the pointer over a dotted box, the
  // thing being moved.
  a.push_back({"CursorDrag", 32, 32, 1, false, false, [](cairo_t* cr, int, double, double) {
                 cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
                 cairo_rectangle(cr, 8.5, 16.5, 14, 10);
                 Set(cr, 0xFFFFFF);
                 cairo_fill_preserve(cr);
                 const double dash[] = {1, 1};
                 // One pixel on and one off gives the dotted outline. Half-pixel coordinates and
                 // no antialiasing keep the dots separate.
                 cairo_set_dash(cr, dash, 2, 0);
                 cairo_set_line_width(cr, 1);
                 Set(cr, 0x000000);
                 cairo_stroke(cr);
                 // Without this reset the pointer's own outline below would be dotted as well.
                 // Antialiasing is switched back for the same reason, as the pointer has slanted
                 // edges.
                 cairo_set_dash(cr, nullptr, 0, 0);
                 cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
                 // The tip is the centre of pixel (1, 1), where the hot spot is. The pointer is
                 // drawn last and covers the box where they overlap.
                 cairo_move_to(cr, 1.5, 1.5);
                 cairo_line_to(cr, 1.5, 17.5);
                 cairo_line_to(cr, 5.5, 13.8);
                 cairo_line_to(cr, 8.5, 20.5);
                 cairo_line_to(cr, 11, 19.3);
                 cairo_line_to(cr, 8.2, 12.8);
                 cairo_line_to(cr, 13.5, 12.8);
                 cairo_close_path(cr);
                 Set(cr, 0xFFFFFF);
                 cairo_fill_preserve(cr);
                 Set(cr, 0x000000);
                 cairo_set_line_width(cr, 1);
                 cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
                 cairo_stroke(cr);
               }});
  // The notice badge, the play cursor's head, the track icons.
  a.push_back({"NoticeBk", 18, 14, 1, false, false, [](cairo_t* cr, int, double w, double h) {
                 // The radius is half the height, 6.5 for a box 13 high, so the ends are full half
                 // circles.
                 RoundRect(cr, 0.5, 0.5, w - 1, h - 1, (h - 1) / 2);
                 Set(cr, kRed);
                 cairo_fill(cr);
               }});
  a.push_back({"imgPlayCursor", 11, 8, 1, false, true, [](cairo_t* cr, int, double w, double h) {
                 // The picture has no alpha, so the area around the triangle needs the
                 // background's colour; it will match the surface it is drawn on just as long as
                 // that uses kBack.
                 cairo_rectangle(cr, 0, 0, w, h);
                 Set(cr, kBack);
                 cairo_fill(cr);
                 Triangle(cr, w / 2, h / 2, 10, 1, 0xE04040, true);
               }});
  a.push_back({"imgMidiIcon", 16, 16, 1, false, true, [](cairo_t* cr, int, double w, double h) {
                 cairo_rectangle(cr, 0, 0, w, h);
                 Set(cr, kPanel);
                 cairo_fill(cr);
                 cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
                 Set(cr, kBright);
                 Px(cr, 2, 3, 12, 10);
                 Set(cr, kDark);
                 // Three dividers at x 5, 8 and 11 split the white block into four keys; the dark
                 // keys of the next line cover the upper 6 of its 10 rows.
                 for (int i = 1; i < 4; ++i) Px(cr, 2 + i * 3, 3, 1, 10);
                 for (int i = 0; i < 3; ++i) Px(cr, 4 + i * 3, 3, 2, 6);
               }});
  a.push_back({"imgWaveIcon", 16, 16, 1, false, true, [](cairo_t* cr, int, double w, double h) {
                 cairo_rectangle(cr, 0, 0, w, h);
                 Set(cr, kPanel);
                 cairo_fill(cr);
                 cairo_set_line_width(cr, 1.3);
                 for (int x = 1; x < 15; ++x) {
                   // A fixed formula, so the picture is the same in every build. A negative value
                   // merely swaps the ends of the line. For x 1 it is 0.96 x 3, about 2.9, so the
                   // line covers roughly 5.1 to 10.9 of 16.
                   double amp = std::sin(x * 1.3) * (x % 3 + 2);
                   cairo_move_to(cr, x + 0.5, h / 2 - amp);
                   cairo_line_to(cr, x + 0.5, h / 2 + amp);
                 }
                 Set(cr, 0x5CC8A0);
                 cairo_stroke(cr);
               }});
  // Chord glyphs: dark marks on clear ground, over the light stage colours of the chord row.
  // Sized for the label layout: a numeral's strokes 12 high (an I 5 wide, a V 10), the type
  // marks and digits about 7 high, the accidentals small marks at the numeral's top left.
  const unsigned kChordInk = 0x3C2B17;
  // Sets the colour and width at the moment of stroking, so painters build the complete glyph as
  // one path first and then call this once.
  auto stroke = [kChordInk](cairo_t* cr, double width) {
    Set(cr, kChordInk);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
  };
  a.push_back({"chordI", 5, 12, 1, false, false, [stroke](cairo_t* cr, int, double w, double h) {
                 cairo_move_to(cr, w / 2, 1);
                 cairo_line_to(cr, w / 2, h - 1);
                 // Begins the first of the two serifs; moving instead of drawing keeps the strokes
                 // apart within the one path.
                 cairo_move_to(cr, 0.5, 1);
                 cairo_line_to(cr, w - 0.5, 1);
                 cairo_move_to(cr, 0.5, h - 1);
                 cairo_line_to(cr, w - 0.5, h - 1);
                 stroke(cr, 1.6);
               }});
  a.push_back({"chordV", 10, 12, 1, false, false, [stroke](cairo_t* cr, int, double w, double h) {
                 cairo_move_to(cr, 1, 1);
                 cairo_line_to(cr, w / 2, h - 1);
                 cairo_line_to(cr, w - 1, 1);
                 stroke(cr, 1.6);
               }});
  a.push_back({"chordUp", 5, 7, 1, false, false, [stroke](cairo_t* cr, int, double w, double h) {
                 cairo_move_to(cr, 1.8, 0.5);
                 cairo_line_to(cr, 1.8, h - 0.5);
                 cairo_move_to(cr, 3.4, 0.5);
                 cairo_line_to(cr, 3.4, h - 0.5);
                 // The two crossbars rise by 0.6 from left to right, which tells the mark apart
                 // from a plain grid at this size.
                 cairo_move_to(cr, 0.3, 2.6);
                 cairo_line_to(cr, w - 0.3, 2.0);
                 cairo_move_to(cr, 0.3, 5.0);
                 cairo_line_to(cr, w - 0.3, 4.4);
                 stroke(cr, 0.9);
               }});
  a.push_back({"chordDown", 4, 7, 1, false, false, [stroke](cairo_t* cr, int, double, double h) {
                 cairo_move_to(cr, 1, 0.3);
                 cairo_line_to(cr, 1, h - 0.5);
                 // The bowl leaves the foot of the stem, swings out to the right and returns to
                 // the stem at y 4.2.
                 cairo_curve_to(cr, 4.2, h - 2.0, 4.0, 2.6, 1, 4.2);
                 stroke(cr, 1.0);
               }});
  struct Mark {
    const char* name;
    const char* text;
    int w;
  };
  static const Mark marks[] = {{"chordMaj", "M", 8}, {"chordMin", "m", 8}, {"chordSus", "s", 6},
                               {"chord2", "2", 5},   {"chord4", "4", 5},   {"chord6", "6", 5}, {"chord7", "7", 5}};
  for (const Mark& m : marks) {
    std::string t = m.text;
    // The widths come from the table, while the height is 7 throughout. Text centres the ink, so
    // letters and digits line up by their middles.
    a.push_back({m.name, m.w, 7, 1, false, false, [t, kChordInk](cairo_t* cr, int, double w, double h) {
                   Text(cr, t.c_str(), w / 2, h / 2, 8, kChordInk, true);
                 }});
  }
  // Count-in digits.
  for (int i = 1; i <= 4; ++i) {
    std::string d = std::to_string(i);
    // Makes imgBeatHint1 to imgBeatHint4. The disc is partly transparent, so these pictures need
    // the alpha channel.
    a.push_back({"imgBeatHint" + d, 96, 96, 1, false, false, [d](cairo_t* cr, int, double w, double h) {
                   cairo_arc(cr, w / 2, h / 2, w / 2 - 2, 0, 2 * M_PI);
                   Set(cr, 0x000000, 0.55);
                   cairo_fill_preserve(cr);
                   Set(cr, kAccent);
                   cairo_set_line_width(cr, 3);
                   cairo_stroke(cr);
                   Text(cr, d.c_str(), w / 2, h / 2, 56, 0xFFFFFF);
                 }});
  }
  a.push_back({"imgPylon", 6, 24, 1, false, false, [](cairo_t* cr, int, double w, double h) {
                 cairo_move_to(cr, 0, 0);
                 cairo_line_to(cr, w, h / 2);
                 cairo_line_to(cr, 0, h);
                 cairo_close_path(cr);
                 Set(cr, kHover);
                 cairo_fill(cr);
               }});
  // The check boxes of the instrument tree: a 12-pixel box in the middle of a 20-pixel cell,
  // normal, then under the mouse.
  auto checkBox = [](bool checked) {
    return [checked](cairo_t* cr, int f, double w, double h) {
      // The box starts at (20 - 12) / 2 = 4, a whole pixel. An odd difference between cell and box
      // would put its edges between pixels.
      const double x = (w - 12) / 2, y = (h - 12) / 2;
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
      Set(cr, f ? kBright : kFrame);
      Px(cr, x, y, 12, 12);
      Set(cr, f ? 0x343941 : 0x2A2E33);
      Px(cr, x + 1, y + 1, 10, 10);
      // The box needs hard edges but the tick has slanted strokes, so smoothing is turned back on
      // before it is drawn.
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
      if (checked) {
        cairo_set_line_width(cr, 1.8);
        cairo_move_to(cr, x + 2.5, y + 6);
        cairo_line_to(cr, x + 5, y + 8.5);
        cairo_line_to(cr, x + 9.5, y + 3.2);
        Set(cr, f ? 0xFFFFFF : kBright);
        cairo_stroke(cr);
      }
    };
  };
  a.push_back({"imgItemChecked", 20, 20, 2, false, false, checkBox(true)});
  a.push_back({"imgItemUnchecked", 20, 20, 2, false, false, checkBox(false)});
  // Fold marks of the style rows and the part lists: normal, then under the mouse.
  a.push_back({"imgFold", 12, 12, 2, false, false, [](cairo_t* cr, int f, double w, double h) {
                 Triangle(cr, w / 2, h / 2, 7, 3, f ? kBright : kText, true);
               }});
  a.push_back({"imgUnfold", 12, 12, 2, false, false, [](cairo_t* cr, int f, double w, double h) {
                 Triangle(cr, w / 2, h / 2, 7, 1, f ? kBright : kText, true);
               }});
  // A part's switch, on and off: normal, then under the mouse.
  a.push_back({"imgTrackOn", 16, 16, 2, false, false, [](cairo_t* cr, int f, double w, double h) {
                 cairo_arc(cr, w / 2, h / 2, 4.5, 0, 2 * M_PI);
                 Set(cr, f ? 0x7FE0BC : 0x5CC8A0);
                 cairo_fill(cr);
               }});
  a.push_back({"imgTrackOff", 16, 16, 2, false, false, [](cairo_t* cr, int f, double w, double h) {
                 cairo_arc(cr, w / 2, h / 2, 4, 0, 2 * M_PI);
                 Set(cr, f ? kBright : kText);
                 cairo_set_line_width(cr, 1.3);
                 cairo_stroke(cr);
               }});
  // Row buttons of the style lists, three frames each.
  struct Row {
    const char* name;
    std::function<void(cairo_t*, double, double, unsigned)> mark;
    // Entries in the table that stop after the painter get these values: 16 x 16 and three frames.
    int w = 16, h = 16, frames = 3;
  };
  std::vector<Row> rows = {
      // The effect list's cells are 21 x 15; the style rows take the delete mark at that size too.
      {"imgDelete", [](cairo_t* cr, double w, double h, unsigned c) { Cross(cr, w / 2, h / 2, 3.5, c, 1.6); }, 21, 15},
      {"imgAddSegment", [](cairo_t* cr, double w, double h, unsigned c) { Plus(cr, w / 2, h / 2, 4.5, c, 1.8); }},
      {"imgDownload", [](cairo_t* cr, double w, double h, unsigned c) {
         cairo_set_line_width(cr, 1.6);
         cairo_move_to(cr, w / 2, 3);
         cairo_line_to(cr, w / 2, h - 5);
         Set(cr, c);
         cairo_stroke(cr);
         // Chevron puts back the colour and line width, so the closing stroke for the base line
         // still uses the ones set above. Its tip is at h - 7 + 2 = h - 5, where the shaft ends.
         Chevron(cr, w / 2, h - 7, 8, false, c);
         cairo_move_to(cr, 3, h - 2.5);
         cairo_line_to(cr, w - 3, h - 2.5);
         cairo_stroke(cr);
       }},
      {"imgStyleUpload", [](cairo_t* cr, double w, double h, unsigned c) {
         cairo_set_line_width(cr, 1.6);
         cairo_move_to(cr, w / 2, 4);
         cairo_line_to(cr, w / 2, h - 4);
         Set(cr, c);
         cairo_stroke(cr);
         // The tip lies at 6 - 2 = 4, which is where the shaft begins.
         Chevron(cr, w / 2, 6, 8, true, c);
         cairo_move_to(cr, 3, 2.5);
         cairo_line_to(cr, w - 3, 2.5);
         cairo_stroke(cr);
       }},
      {"imgStyleSave", [](cairo_t* cr, double w, double h, unsigned c) {
         cairo_rectangle(cr, 3, 3, w - 6, h - 6);
         Set(cr, c);
         cairo_set_line_width(cr, 1.3);
         cairo_stroke(cr);
         // The outline's colour is still set, so the label is filled with it.
         cairo_rectangle(cr, 5.5, 3, w - 11, 4);
         cairo_fill(cr);
       }},
      {"imgBrush", [](cairo_t* cr, double w, double h, unsigned c) {
         cairo_set_line_width(cr, 2.5);
         cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
         cairo_move_to(cr, 4, h - 4);
         cairo_line_to(cr, w - 4, 4);
         Set(cr, c);
         cairo_stroke(cr);
       }},
      {"imgProg", [](cairo_t* cr, double w, double h, unsigned c) {
         Set(cr, c);
         // Three bars 3, 6 and 9 high stand on a common foot at h - 4. In a 16-pixel frame the
         // tallest starts at 12 - 9 = 3.
         for (int i = 0; i < 3; ++i) Px(cr, 3 + i * 4, h - 4 - (i + 1) * 3, 3, (i + 1) * 3);
       }},
      {"imgTexture", [](cairo_t* cr, double w, double h, unsigned c) {
         Set(cr, c);
         // Fills the cells whose column and row add up to an even number, five of nine, like a
         // chequerboard.
         for (int y = 0; y < 3; ++y)
           for (int x = 0; x < 3; ++x)
             if ((x + y) % 2 == 0) Px(cr, 3 + x * 3.5, 3 + y * 3.5, 3, 3);
       }},
      {"imgVolume", [](cairo_t* cr, double w, double h, unsigned c) {
         cairo_move_to(cr, 3, 6);
         cairo_line_to(cr, 6, 6);
         cairo_line_to(cr, 9, 3);
         cairo_line_to(cr, 9, h - 3);
         cairo_line_to(cr, 6, h - 6);
         cairo_line_to(cr, 3, h - 6);
         cairo_close_path(cr);
         Set(cr, c);
         cairo_fill(cr);
         // The fill before it cleared the path, so the sound wave starts on its own and is not
         // joined to the loudspeaker.
         cairo_arc(cr, 9, h / 2, 4, -M_PI / 3, M_PI / 3);
         cairo_set_line_width(cr, 1.2);
         cairo_stroke(cr);
       }},
      {"imgEffectOn", [](cairo_t* cr, double w, double h, unsigned) {
         cairo_arc(cr, w / 2, h / 2, 4.5, 0, 2 * M_PI);
         Set(cr, 0x5CC8A0);
         cairo_fill(cr);
       }, 21, 15},
      {"imgEffectOff", [](cairo_t* cr, double w, double h, unsigned c) {
         cairo_arc(cr, w / 2, h / 2, 4, 0, 2 * M_PI);
         Set(cr, c);
         cairo_set_line_width(cr, 1.3);
         cairo_stroke(cr);
       }, 21, 15},
      // The add button's four states (normal, hover, pressed, disabled) of 18 x 18.
      {"imgEffectAdd", [](cairo_t* cr, double w, double h, unsigned c) { Plus(cr, w / 2, h / 2, 5, c, 1.8); }, 18, 18, 4},
      {"imgScore", [](cairo_t* cr, double w, double h, unsigned) { Star(cr, w / 2, h / 2, 8, true, 0xF0B93C); }, 21, 21},  // the rating row's stars
      {"imgUnScore", [](cairo_t* cr, double w, double h, unsigned c) { Star(cr, w / 2, h / 2, 8, false, c); }, 21, 21},
  };
  for (const Row& r : rows) {
    // Copied out because the table is destroyed when Catalogue returns, before the painters run.
    auto mark = r.mark;
    a.push_back({r.name, r.w, r.h, r.frames, false, false, [mark](cairo_t* cr, int f, double w, double h) {
                   State s = StateOf(f);
                   // The normal and disabled frames stay without a face. The disabled one exists
                   // in the add button's strip and shows through its grey glyph.
                   if (f == 1 || f == 2) {
                     RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 2.5);
                     Set(cr, s.face);
                     cairo_fill(cr);
                   }
                   cairo_save(cr);
                   // Moves the mark as a whole by half a pixel when pressed, so the painters in
                   // the table need not know about states.
                   cairo_translate(cr, s.shift * 0.5, s.shift * 0.5);
                   mark(cr, w, h, s.glyph);
                   cairo_restore(cr);
                 }});
  }
  // Tabs of the style browser: a glyph per tab, three frames.
  struct Tab {
    const char* name;
    const char* text;
  };
  static const Tab tabs[] = {{"imgTabSelect", "\u2630"}, {"imgTabLocal", "L"}, {"imgTabCollect", "\u2605"},
                             {"imgTabShare", "S"},       {"imgTabRelease", "R"}, {"imgTabRecom", "\u2665"}};
  for (const Tab& t : tabs) {
    std::string txt = t.text;
    // The same face and shift as the other small buttons, but the glyph is a character, so its
    // look depends on the font found on the building machine.
    a.push_back({t.name, 24, 20, 3, false, false, [txt](cairo_t* cr, int f, double w, double h) {
                   State s = StateOf(f);
                   if (f) {
                     RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 3);
                     Set(cr, s.face);
                     cairo_fill(cr);
                   }
                   Text(cr, txt.c_str(), w / 2 + s.shift, h / 2 + s.shift, 11, s.glyph, true);
                 }});
  }
  // The help centre's tab strip: normal, hover, pressed (the selected tab, in the page's colour,
  // open at the bottom where it meets the page), disabled. Rounded at the top.
  a.push_back({"HelpPNG", 80, 28, 4, false, false, [](cairo_t* cr, int f, double w, double h) {
                 // One colour per frame, indexed by the frame number, so the strip must not have
                 // more than these four.
                 static const unsigned face[4] = {0x3A3E45, 0x4A5058, 0x35383F, 0x383B40};
                 cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
                 cairo_new_path(cr);
                 // The outline starts and ends at the bottom and is not closed. The fill closes it
                 // by itself, while the stroke leaves the lower edge open.
                 cairo_move_to(cr, 0.5, h);
                 cairo_line_to(cr, 0.5, 5.5);
                 cairo_arc(cr, 5.5, 5.5, 5, M_PI, 1.5 * M_PI);
                 cairo_line_to(cr, w - 5.5, 0.5);
                 cairo_arc(cr, w - 5.5, 5.5, 5, 1.5 * M_PI, 2 * M_PI);
                 cairo_line_to(cr, w - 0.5, h);
                 Set(cr, face[f]);
                 cairo_fill_preserve(cr);
                 Set(cr, f == 2 ? 0x2B2F32 : 0x2A2D31);
                 cairo_set_line_width(cr, 1);
                 cairo_stroke(cr);
                 if (f == 2) {
                   // The selected tab's top edge catches the light.
                   cairo_move_to(cr, 6, 1.5);
                   cairo_line_to(cr, w - 6, 1.5);
                   Set(cr, 0x4375E9);
                   cairo_stroke(cr);
                 }
                 if (f != 2) {
                   // Draws the page's border under the tabs that are not selected. It is missing
                   // under the selected one, which therefore runs into the page.
                   cairo_rectangle(cr, 0, h - 1, w, 1);
                   Set(cr, 0x2B2F32);
                   cairo_fill(cr);
                 }
               }});
  // The help window's own buttons: minimise, maximise, restore (normal, hover, pressed).
  auto windowButton = [](int kind) {
    return [kind](cairo_t* cr, int f, double w, double h) {
      unsigned glyph = f == 0 ? 0xB8BCBD : 0xFFFFFF;
      if (f) {
        RoundRect(cr, 0, 0, w, h, 2);
        Set(cr, f == 1 ? 0x575E66 : 0x2E3237);
        cairo_fill(cr);
      }
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
      Set(cr, glyph);
      // Rounding down gives a whole-pixel centre even in odd frames, such as 11 for a width of 23.
      // The offsets of a half below then put one-pixel lines exactly on pixels.
      double cx = std::floor(w / 2), cy = std::floor(h / 2);
      cairo_set_line_width(cr, 1);
      if (kind == 0) {
        Px(cr, cx - 5, cy + 2, 10, 2);
      } else if (kind == 1) {
        cairo_rectangle(cr, cx - 5.5, cy - 4.5, 11, 9);
        cairo_stroke(cr);
        Px(cr, cx - 5, cy - 4, 10, 2);
      } else {
        cairo_rectangle(cr, cx - 2.5, cy - 6.5, 9, 7);
        cairo_stroke(cr);
        // Clears the front window's area before its outline is drawn, so the rear one does not
        // show through. The fill is exactly as large as the outline's outer edge, from cx - 6 to
        // cx + 4, and its colour follows the face of the frame.
        cairo_rectangle(cr, cx - 6, cy - 3, 10, 9);
        Set(cr, f == 0 ? 0x41464D : f == 1 ? 0x575E66 : 0x2E3237);
        cairo_fill(cr);
        Set(cr, glyph);
        cairo_rectangle(cr, cx - 5.5, cy - 2.5, 9, 8);
        cairo_stroke(cr);
        Px(cr, cx - 5, cy - 2, 8, 2);
      }
    };
  };
  a.push_back({"HelpMinimize", 23, 13, 3, false, false, windowButton(0)});
  a.push_back({"HelpMaximize", 21, 18, 3, false, false, windowButton(1)});
  a.push_back({"HelpRestore", 22, 22, 3, false, false, windowButton(2)});
  // The product's pictures: the logo, its name, the splash's background, the default avatar.
  a.push_back({"AboutLogo", 90, 90, 1, false, false, [](cairo_t* cr, int, double w, double h) {
                 // Leaves a margin of 3 on each side, for a logo of 84 pixels.
                 Logo(cr, 3, 3, w - 6);
                 (void)h;
               }});
  // The window's small icon: the logo at 28 pixels (the main window shows it as well).
  a.push_back({"AppIcon", 28, 28, 1, false, false, [](cairo_t* cr, int, double w, double) {
                 Logo(cr, 2, 2, w - 4);
               }});
  // A song's cover until the user picks one: a dark disc on a blue ground, opaque.
  a.push_back({"music_cover_default", 260, 260, 1, false, true, [](cairo_t* cr, int, double w, double h) {
                 DiagonalGround(cr, w, h, 0x3A4A62, 0x1A202B);
                 // A record with its grooves and label.
                 cairo_arc(cr, w / 2, h / 2, 92, 0, 2 * M_PI);
                 Set(cr, 0x121418);
                 cairo_fill(cr);
                 cairo_set_line_width(cr, 1);
                 // Makes eight rings, from radius 40 to 89, inside the disc of 92. The logo in the
                 // middle reaches about 37 at its rounded corners, so it stays clear of the
                 // innermost ring.
                 for (int r = 40; r < 90; r += 7) {
                   cairo_arc(cr, w / 2, h / 2, r, 0, 2 * M_PI);
                   Set(cr, 0xFFFFFF, 0.06);
                   cairo_stroke(cr);
                 }
                 Logo(cr, w / 2 - 30, h / 2 - 30, 60);
                 Text(cr, "封面", w / 2, h - 24, 14, 0xC8D2DE, false, "WenQuanYi Micro Hei");
               }});
  a.push_back({"AboutName", 166, 36, 1, false, false, [](cairo_t* cr, int, double, double h) {
                 // Passes the frame's height as y, so the baseline ends up about 7 pixels above
                 // the lower edge.
                 ProductName(cr, 0, h, 24, 0xE8EEF5);
               }});
  a.push_back({"SplashBack", 400, 148, 1, false, true, [](cairo_t* cr, int, double w, double h) {
                 DiagonalGround(cr, w, h, 0x333841, 0x1B1D22);
                 // A stave of soft lines behind the name.
                 cairo_set_line_width(cr, 1);
                 for (int i = 0; i < 5; ++i) {
                   cairo_move_to(cr, 118, 30.5 + i * 9);
                   cairo_line_to(cr, w - 18, 30.5 + i * 9);
                 }
                 Set(cr, 0xFFFFFF, 0.05);
                 cairo_stroke(cr);
                 Logo(cr, 22, 18, 78);
                 ProductName(cr, 118, 70, 36, 0xF2F5F9);
                 // The tagline starts under the name.
                 const char* tagline = "智能编曲  ·  自动伴奏";
                 cairo_select_font_face(cr, "WenQuanYi Micro Hei", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
                 cairo_set_font_size(cr, 11);
                 cairo_text_extents_t te;
                 // Text places by the centre, but this line has to begin at a fixed x. Half of the
                 // measured width added to 121 puts the ink's left edge at 121. The font and size
                 // selected for measuring must be those passed to Text, or the line will shift.
                 cairo_text_extents(cr, tagline, &te);
                 Text(cr, tagline, 121 + te.width / 2, 88, 11, kText, false, "WenQuanYi Micro Hei");
                 // The strip of the status line.
                 cairo_rectangle(cr, 0, 110, w, 1);
                 Set(cr, 0xFFFFFF, 0.08);
                 cairo_fill(cr);
                 cairo_rectangle(cr, 0, h - 3, w, 3);
                 Set(cr, kAccent);
                 cairo_fill(cr);
               }});
  // The progress strip's tiles, laid side by side: the done part (a lit bar with slanted
  // stripes of 10 pixels, so that tiles of 20 join without a seam) and the remaining groove.
  // Both change only from top to bottom otherwise.
  a.push_back({"imgProgressLeft", 20, 20, 1, false, true, [](cairo_t* cr, int, double w, double h) {
                 FillTopDown(cr, w, h, {{0, 0x7FB9EE}, {0.45, kAccent}, {1, 0x245E9C}});
                 // The stripes lean by the tile's full height, so one with its foot at -20 appears
                 // at the top from x 0 to 5. Starting there fills the upper left corner; the
                 // stripes beyond the right edge are clipped off. A period of 10 fits twice into
                 // 20, so the pattern continues into the next tile.
                 for (int x = -20; x < 40; x += 10) {
                   cairo_move_to(cr, x, h);
                   cairo_line_to(cr, x + 5, h);
                   cairo_line_to(cr, x + 5 + h, 0);
                   cairo_line_to(cr, x + h, 0);
                   cairo_close_path(cr);
                 }
                 Set(cr, 0xFFFFFF, 0.10);
                 cairo_fill(cr);
                 // Set after the slanted stripes, which need smoothing; the light and dark edge
                 // rows are straight.
                 cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
                 Set(cr, 0xBFDDF7);
                 Px(cr, 0, 1, w, 1);
                 Set(cr, 0x1B3E66);
                 Px(cr, 0, h - 1, w, 1);
               }});
  a.push_back({"imgProgressRight", 20, 20, 1, false, true, [](cairo_t* cr, int, double w, double h) {
                 FillTopDown(cr, w, h, {{0, 0x1F2226}, {1, 0x33373D}});
                 cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
                 Set(cr, 0x16181B);
                 Px(cr, 0, 0, w, 2);
                 Set(cr, 0x4A4F56);
                 Px(cr, 0, h - 1, w, 1);
               }});
  // The on-screen keyboard: three octaves of 20-pixel white keys at (6, 19), black keys 16 x 83
  // at 12, 32, 72, 92 and 112 of each octave, and the pressed keys laid over it. A pressed white
  // key is notched where its black neighbours cover it; the notch shows the black key.
  const unsigned kKeyWhite = 0xE9EBEE, kKeyShade = 0xB9BEC5, kKeyBlack = 0x17191C, kKeyLit = 0x8CC3F0;
  // The gradient starts at y 0, so the caller moves the origin to the key's top first. Both the
  // resting and the pressed keys come from here, which keeps their shapes identical.
  auto blackKey = [=](cairo_t* cr, double x, double w, double h, bool lit) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    Rgb top = Hex(lit ? 0x2F6FAE : 0x3A3E44), bottom = Hex(lit ? kAccent : kKeyBlack);
    cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
    cairo_rectangle(cr, x, 0, w, h);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    Set(cr, lit ? 0x5FA8E8 : 0x4A4F56);
    // A lighter ledge near the front end, 5 pixels above the bottom and 2 inside from both sides.
    Px(cr, x + 2, h - 5, w - 4, 2);
  };
  a.push_back({"KeyBoard", 430, 145, 1, false, true, [=](cairo_t* cr, int, double w, double h) {
                 // The middle stop lies at 0.13 x 145, about 19, where the title strip ends and
                 // the keys begin.
                 FillTopDown(cr, w, h, {{0, 0x3A3F46}, {0.13, kPanel}, {1, kBack}});
                 Set(cr, kFrame);
                 cairo_set_line_width(cr, 1);
                 cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
                 cairo_stroke(cr);
                 for (int g = 0; g < 3; ++g) {  // a grip in the title strip
                   Set(cr, kFrame);
                   Px(cr, 8 + g * 4, 7, 2, 2);
                   Px(cr, 8 + g * 4, 11, 2, 2);
                 }
                 // This ground remains visible as the one-pixel dividers, because the white keys
                 // drawn over it are 19 wide at a step of 20. Its width is 21 x 20 = 420.
                 Set(cr, kKeyShade);
                 Px(cr, 6, 19, 420, 121);
                 for (int k = 0; k < 21; ++k) {
                   // The gradient uses the picture's own coordinates, from the keys' top at 19 to
                   // their foot at 140.
                   cairo_pattern_t* p = cairo_pattern_create_linear(0, 19, 0, 140);
                   Rgb a0 = Hex(0xFFFFFF), a1 = Hex(kKeyWhite);
                   cairo_pattern_add_color_stop_rgb(p, 0, a1.r, a1.g, a1.b);
                   cairo_pattern_add_color_stop_rgb(p, 0.92, a0.r, a0.g, a0.b);
                   cairo_pattern_add_color_stop_rgb(p, 1, 0.78, 0.8, 0.83);
                   cairo_rectangle(cr, 6 + k * 20, 19, 19, 121);
                   cairo_set_source(cr, p);
                   cairo_fill(cr);
                   cairo_pattern_destroy(p);
                 }
                 for (int o = 0; o < 3; ++o)
                   for (int x : {12, 32, 72, 92, 112}) {
                     cairo_save(cr);
                     // An octave is seven white keys, 140 pixels. A black key is centred on the
                     // line between two white ones: at 12 and 16 wide it covers 12 to 28, around
                     // 20.
                     cairo_translate(cr, 6 + o * 140, 19);
                     blackKey(cr, x, 16, 83, false);
                     cairo_restore(cr);
                   }
               }});
  // The flags say on which sides a black key covers this white one. The painter captures the
  // colours and blackKey by value.
  auto whiteDown = [=](bool left, bool right) {
    return [=](cairo_t* cr, int, double w, double h) {
      FillTopDown(cr, w, h, {{0, 0xA9D2F5}, {0.85, kKeyLit}, {1, 0x5E9DD2}});
      Set(cr, kKeyShade);
      Px(cr, 0, 0, 1, h);  // the divider before the key
      // The picture begins one pixel before the key, at its divider. For the key starting at 20
      // that is x 19: the black key on the left ends at 28, so it covers 9 columns, and the one on
      // the right starts at 32, which is column 13, leaving 7 to the edge at 39.
      if (left) blackKey(cr, 0, 9, 83, false);
      if (right) blackKey(cr, 13, 7, 83, false);
    };
  };
  a.push_back({"KBWhiteDDown", 20, 121, 1, false, true, whiteDown(true, true)});
  a.push_back({"KBWhiteLDown", 20, 121, 1, false, true, whiteDown(true, false)});
  a.push_back({"KBWhiteRDown", 20, 121, 1, false, true, whiteDown(false, true)});
  // The same size as the resting black keys on the keyboard, so it covers one of them completely.
  a.push_back({"KBBlackDown", 16, 83, 1, false, true, [=](cairo_t* cr, int, double w, double h) {
                 blackKey(cr, 0, w, h, true);
               }});
  // The instrument dialog's library tabs (64 x 24): normal, hover, down (the active tab, joined
  // to the lists below it).
  auto libraryTab = [](const char* label) {
    return [label](cairo_t* cr, int f, double w, double h) {
      const unsigned face = f == 2 ? 0x434950 : f == 1 ? 0x3A3F46 : 0x2F3339;
      cairo_new_path(cr);
      // The path is left open at the bottom, so the outline has no lower edge and the active tab
      // can merge with what lies beneath.
      cairo_move_to(cr, 0.5, h);
      cairo_line_to(cr, 0.5, 4);
      cairo_arc(cr, 4.5, 4.5, 4, M_PI, 1.5 * M_PI);
      cairo_line_to(cr, w - 4.5, 0.5);
      cairo_arc(cr, w - 4.5, 4.5, 4, 1.5 * M_PI, 2 * M_PI);
      cairo_line_to(cr, w - 0.5, h);
      Set(cr, face);
      cairo_fill_preserve(cr);
      Set(cr, f == 2 ? kFrame : 0x4A4F56);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      // The active tab also gets a bar in the accent colour, set in by 3 to stay clear of the
      // rounded corners.
      if (f == 2) {
        Set(cr, kAccent);
        Px(cr, 3, 1, w - 6, 2);
      }
      Text(cr, label, w / 2, h / 2 + 1, 11, f == 2 ? kBright : f == 1 ? 0xC2CCD8 : kText);
    };
  };
  a.push_back({"SwitchTabSF2", 64, 24, 3, false, false, libraryTab("SF2")});
  a.push_back({"SwitchTabVSTi", 64, 24, 3, false, false, libraryTab("VSTi")});
  a.push_back({"DefaultAvatar", 100, 100, 1, false, true, [](cairo_t* cr, int, double w, double h) {
                 Avatar(cr, w, h);
               }});
  MainWindowArt(a);
  return a;
}

}  // namespace

// The default avatar as the JPEG file a new user's folder is given.
bool WriteAvatarJpeg(const std::string& path) {
  const int w = 100, h = 100;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  Avatar(cr, w, h);
  cairo_destroy(cr);
  // Cairo may still hold drawing back; this makes sure it has reached the pixel memory that is
  // read directly below.
  cairo_surface_flush(s);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    cairo_surface_destroy(s);
    return false;
  }
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The error handler has to be in place before the compressor is created, because creating it can
  // already report errors. It must live as long as the compressor does.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first. The quality comes
  // afterwards, because this call would overwrite it.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 92, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(size_t(w) * 3);
  const unsigned char* data = cairo_image_surface_get_data(s);
  // A row in memory may be longer than its pixels, so rows are found by the stride and not by the
  // width.
  int stride = cairo_image_surface_get_stride(s);
  // There is no counter to advance here: jpeg_write_scanlines raises next_scanline by the lines it
  // has taken.
  while (c.next_scanline < c.image_height) {
    // Cairo stores a pixel as a 32-bit number in the machine's byte order, with the top byte
    // unused. Reading whole numbers and shifting gives red, green and blue on either byte order,
    // and the row is packed to 3 bytes per pixel for libjpeg.
    const uint32_t* px = reinterpret_cast<const uint32_t*>(data + size_t(c.next_scanline) * size_t(stride));
    for (int x = 0; x < w; ++x) {
      row[size_t(x) * 3] = (px[x] >> 16) & 255;
      row[size_t(x) * 3 + 1] = (px[x] >> 8) & 255;
      row[size_t(x) * 3 + 2] = px[x] & 255;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  // Writes out what libjpeg still holds and the end marker, so it has to come before the file is
  // closed.
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // Buffered data may reach the disk only now, so a full disk can show up here first.
  bool ok = std::fclose(f) == 0;
  cairo_surface_destroy(s);
  return ok;
}

// Exits with 2 for wrong arguments, 1 if something could not be written and 0 otherwise, so a
// build can stop on failure. The avatar is written first, and its failure ends the run before a
// picture is drawn; a failed picture is reported and the rest are still made.
int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <folder> [avatar.jpg]\n", argv[0]);
    return 2;
  }
  if (argc == 3 && !WriteAvatarJpeg(argv[2])) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  std::string dir = argv[1];
  int failed = 0;
  // The list is a temporary that the loop keeps alive until it ends.
  for (const Art& art : Catalogue()) {
    // Frames extend the bitmap in one direction: four frames of 39 x 26 give 156 x 26, while three
    // stacked ones of 14 x 14 give 14 x 42.
    int w = art.stacked ? art.frameW : art.frameW * art.frames;
    int h = art.stacked ? art.frameH * art.frames : art.frameH;
    cairo_surface_t* s = cairo_image_surface_create(art.opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    for (int f = 0; f < art.frames; ++f) {
      // Wrapping each frame this way undoes the painter's colours, line settings, antialiasing and
      // clip, so frames do not affect one another. The path is not covered: a painter has to fill
      // or stroke what it builds, or the remainder would join the next frame's clip rectangle.
      cairo_save(cr);
      // Moving the origin first lets the clip and the painter work in the frame's own coordinates.
      // Frame 2 of a 39-pixel strip starts at x 78.
      cairo_translate(cr, art.stacked ? 0 : f * art.frameW, art.stacked ? f * art.frameH : 0);
      cairo_rectangle(cr, 0, 0, art.frameW, art.frameH);
      // Keeps overhanging parts out of the neighbouring frame. It also uses up the rectangle, so
      // the painter begins with an empty path.
      cairo_clip(cr);
      art.draw(cr, f, art.frameW, art.frameH);
      cairo_restore(cr);
    }
    cairo_destroy(cr);
    // The folder has to exist already, since nothing here creates it.
    std::string path = dir + "/" + art.name + ".png";
    // Also catches a surface that could not be created, because cairo hands its error on to this
    // call.
    if (cairo_surface_write_to_png(s, path.c_str()) != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      ++failed;
    }
    cairo_surface_destroy(s);
  }
  return failed ? 1 : 0;
}
