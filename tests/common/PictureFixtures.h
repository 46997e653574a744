// Picture files made by the tests: PNG through cairo, JPEG through the layer's encoder, GIF
// through giflib, each a plain colour so a test can read its pixels back.
#pragma once
#include <cairo.h>
#include <gif_lib.h>

#include <cstring>
#include <string>
#include <vector>

#include "Vcl.h"

namespace picturetest {

// A PNG of w x h in one colour (0xRRGGBB).
inline std::string PngBytes(int w, int h, uint32_t rgb) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string out;
  cairo_surface_write_to_png_stream(
      s,
      [](void* c, const unsigned char* d, unsigned n) {
        static_cast<std::string*>(c)->append(reinterpret_cast<const char*>(d), n);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  cairo_surface_destroy(s);
  return out;
}

inline std::string JpegBytes(int w, int h, uint32_t rgb) {
  TBitmap b;
  b.SetSize(w, h);
  b.Canvas()->Brush()->Color = RGB(int(rgb >> 16) & 255, int(rgb >> 8) & 255, int(rgb) & 255);
  b.Canvas()->FillRect(TRect(0, 0, w, h));
  TJPEGImage j;
  j.Assign(&b);
  TMemoryStream m;
  j.SaveToStream(&m);
  return std::string(reinterpret_cast<const char*>(m.Memory()), m.ByteCount());
}

// A GIF of w x h whose frames fill the whole picture with one colour each, in order; the first
// frame's pixel (0,0) is transparent when asked.
inline std::string GifBytes(int w, int h, const std::vector<uint32_t>& frames, bool firstCornerClear = false) {
  std::string out;
  int err = 0;
  GifFileType* g = EGifOpen(&out,
                            [](GifFileType* f, const GifByteType* d, int n) {
                              static_cast<std::string*>(f->UserData)->append(reinterpret_cast<const char*>(d),
                                                                             size_t(n));
                              return n;
                            },
                            &err);
  GifColorType colours[4] = {};
  for (size_t i = 0; i < frames.size() && i < 3; ++i)
    colours[i + 1] = {GifByteType(frames[i] >> 16), GifByteType(frames[i] >> 8), GifByteType(frames[i])};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifSetGifVersion(g, true);
  EGifPutScreenDesc(g, w, h, 2, 0, map);
  std::vector<GifPixelType> row(static_cast<size_t>(w));
  for (size_t f = 0; f < frames.size() && f < 3; ++f) {
    if (f == 0 && firstCornerClear) {
      GraphicsControlBlock gcb{};
      gcb.TransparentColor = 0;
      gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
      GifByteType ext[4];
      size_t n = EGifGCBToExtension(&gcb, ext);
      EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, int(n), ext);
    }
    EGifPutImageDesc(g, 0, 0, w, h, false, nullptr);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x)
        row[size_t(x)] = GifPixelType(f == 0 && firstCornerClear && x == 0 && y == 0 ? 0 : f + 1);
      EGifPutLine(g, row.data(), w);
    }
  }
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return out;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A picture's pixel as 0xRRGGBB with its alpha in the high byte.
inline uint32_t PixelOf(const TGraphic* g, int x, int y) {
  auto s = g->Surface();
  s->Flush();
  return s->Pixel(x, y);
}

}  // namespace picturetest
