// What the drawing units share among themselves: colour, fills and surface copies on cairo,
// and the picture decoders. Not for the layer's callers.
#pragma once
#include <memory>

#include "Graphics.h"

namespace vcl {

void SetColor(cairo_t* cr, TColor c, double alpha = 1.0);
// A stored pixel (premultiplied when the surface has alpha) as a colour.
TColor FromArgb(uint32_t p, bool alpha);
void RoundRectPath(cairo_t* cr, double l, double t, double r, double b, double w, double h);
// A solid fill of a logical rectangle.
void FillLogical(TDC* dc, const TRect& r, TColor c);
// Paints src of a surface into dest of a context, scaled when the sizes differ.
void PaintSurface(TDC* dc, TSurface* s, const TRect& dest, const TRect& src, uint8_t opacity, bool copy);
void DrawGraphicSurface(TCanvas* canvas, TSurface* s, const TRect& r, uint8_t opacity);
std::shared_ptr<TSurface> CopySurface(const std::shared_ptr<TSurface>& from, bool withAlpha);
// The longest side any decoder takes, checked before pixel memory is taken.
constexpr uint32_t kMaxPictureSide = 16384;
// PNG bytes, or null.
std::shared_ptr<TSurface> DecodePng(const uint8_t* data, size_t size, bool withAlpha);
// Uncompressed 24- and 32-bit Windows bitmaps, or null.
std::shared_ptr<TSurface> DecodeBmp(const uint8_t* d, size_t n);
// The first frame of GIF bytes (transparent where its transparent index stands), or null.
std::shared_ptr<TSurface> DecodeGif(const uint8_t* d, size_t n);

}  // namespace vcl
