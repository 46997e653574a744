// The captcha picture: four characters, each turned and coloured by chance, over a pale ground
// crossed by a few lines and dots that make it hard for a program but easy for a person.
#include <cairo.h>

#include <cmath>

#include "Registrations.h"

namespace hmservice {
namespace {

constexpr int kWidth = 120, kHeight = 36;

// A number in [lo, hi) from the kernel's randomness (a picture needs no uniformity proofs).
double Between(double lo, double hi) {
  uint32_t v = 0;
  RandomFill(&v, sizeof v);
  return lo + (hi - lo) * (v / 4294967296.0);
}

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool DrawCaptcha(const std::string& text, std::vector<uint8_t>& png) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0.93, 0.95, 0.97);
  cairo_paint(cr);
  for (int i = 0; i < 40; ++i) {
    cairo_set_source_rgba(cr, Between(0.4, 0.8), Between(0.4, 0.8), Between(0.4, 0.8), 0.6);
    cairo_arc(cr, Between(0, kWidth), Between(0, kHeight), Between(0.5, 1.4), 0, 2 * M_PI);
    cairo_fill(cr);
  }
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  double slot = double(kWidth - 16) / double(text.empty() ? 1 : text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char ch[2] = {text[i], 0};
    cairo_save(cr);
    cairo_set_font_size(cr, Between(21, 26));
    cairo_text_extents_t e;
    cairo_text_extents(cr, ch, &e);
    cairo_translate(cr, 8 + slot * (double(i) + 0.5), kHeight / 2.0 + Between(-2, 2));
    cairo_rotate(cr, Between(-0.4, 0.4));
    cairo_move_to(cr, -e.x_bearing - e.width / 2, -e.y_bearing - e.height / 2);
    cairo_set_source_rgb(cr, Between(0.05, 0.45), Between(0.1, 0.45), Between(0.2, 0.6));
    cairo_show_text(cr, ch);
    cairo_restore(cr);
  }
  cairo_set_line_width(cr, 1.3);
  for (int i = 0; i < 3; ++i) {
    cairo_set_source_rgba(cr, Between(0.2, 0.6), Between(0.2, 0.6), Between(0.2, 0.6), 0.8);
    cairo_move_to(cr, 0, Between(4, kHeight - 4));
    cairo_curve_to(cr, Between(20, 50), Between(0, kHeight), Between(70, 100), Between(0, kHeight), kWidth,
                   Between(4, kHeight - 4));
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  png.clear();
  bool ok = cairo_surface_write_to_png_stream(s, Append, &png) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok && !png.empty();
}

}  // namespace hmservice
