// Pictures: bitmaps with their canvas, and the picture that holds any graphic.
#include <cairo.h>

#include <algorithm>
#include <cctype>

#include "Painting.h"

using vcl::CopySurface;
using vcl::DecodeBmp;
using vcl::DecodePng;
using vcl::DrawGraphicSurface;

// ---------------------------------------------------------------------------------------------
// Pictures

bool TGraphic::LoadFromFile(const std::string& path) {
  TMemoryStream m;
  if (!m.LoadFromFile(path)) return false;
  return LoadFromStream(&m);
}

namespace vcl {

// The whole surface is stretched or shrunk to fill r and blended over what is there. A null canvas
// or surface draws nothing, which is how an empty bitmap passes through Draw.
void DrawGraphicSurface(TCanvas* canvas, TSurface* s, const TRect& r, uint8_t opacity) {
  if (!canvas || !s) return;
  PaintSurface(canvas->Handle(), s, r, TRect(0, 0, s->width, s->height), opacity, false);
}

// Makes an independent surface, so drawing on either one leaves the other alone. With alpha, the
// SOURCE operator carries the transparency over as it is; without it, cairo's default OVER blends
// translucent pixels onto the new surface. A null input gives null.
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

}  // namespace vcl

class TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap* b) : FBitmap(b) {}
  // Drops the TDC bound to the old surface; the next Handle() call makes one for the current
  // surface. The bitmap must therefore store its new FSurface first and call this afterwards.
  void Rebind() { FreeHandle(); }

 protected:
  void CreateHandle() override {
    // Without a surface FDC stays null, so Handle() answers null and the drawing methods return
    // early.
    if (!FBitmap->Surface()) return;
    FDC = new TDC;
    FOwnsDC = true;
    FDC->Bind(FBitmap->Surface(), 0, 0, TRect(0, 0, FBitmap->Width(), FBitmap->Height()));
  }

 private:
  TBitmap* FBitmap;
};

TBitmap::TBitmap() = default;
// The canvas holds a plain pointer back to this bitmap, so it goes while the bitmap's members
// still exist.
TBitmap::~TBitmap() { FCanvas.reset(); }

// Keeps the picture's top left part: going from 100x50 to 60x80 copies 60x50 pixels. Negative
// sizes count as 0, and an unchanged size returns without a new surface or a Changed call.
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
  // The new format also decides whether surfaces made later by SetSize or Assign have alpha; an
  // existing one is converted here.
  PixelFormat = f;
  if (FSurface) {
    FSurface = CopySurface(FSurface, f == pf32bit);
    if (FCanvas) static_cast<TBitmapCanvas*>(FCanvas.get())->Rebind();
  }
}

TCanvas* TBitmap::Canvas() {
  if (!FCanvas) FCanvas = std::make_unique<TBitmapCanvas>(this);
  return FCanvas.get();
}

void TBitmap::Draw(TCanvas* canvas, const TRect& r, uint8_t opacity) {
  DrawGraphicSurface(canvas, FSurface.get(), r, opacity);
}

bool TBitmap::LoadFromStream(TStream* st) {
  // Takes everything from the stream's position to its end; the clamp gives an empty buffer when
  // the position lies past the end.
  std::vector<uint8_t> bytes(size_t(std::max<int64_t>(0, st->Size() - st->Position())));
  st->Read(bytes.data(), int64_t(bytes.size()));
  auto s = DecodePng(bytes.data(), bytes.size(), PixelFormat == pf32bit);
  // PNG is tried first, then BMP. When neither decodes, the method returns before touching
  // FSurface, so the old picture stays.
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
  // Write left the position at the end, and LoadFromStream reads from the position onwards.
  m.SetPosition(0);
  if (!LoadFromStream(&m)) throw EResNotFound();
}

void TBitmap::Assign(const TGraphic* g) {
  // The pixels are copied before the old surface is let go, so a bitmap can be assigned to itself.
  // A null graphic empties the bitmap.
  FSurface = g ? CopySurface(g->Surface(), PixelFormat == pf32bit) : nullptr;
  if (FCanvas) static_cast<TBitmapCanvas*>(FCanvas.get())->Rebind();
  Changed();
}

uint32_t* TBitmap::ScanLine(int y) {
  if (!FSurface || y < 0 || y >= FSurface->height) return nullptr;
  return FSurface->Row(y);
}

bool TBitmap::SaveToPngFile(const std::string& path) const {
  return FSurface && cairo_surface_write_to_png(FSurface->surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// Stores a copy, with PNG images keeping their class and other graphics becoming a TBitmap. The
// copy is finished before FGraphic is replaced, so g may be the graphic this picture already
// holds.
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

void TPicture::LoadFromFile(const std::string& path) {
  std::string ext;
  size_t dot = path.rfind('.'), slash = path.rfind('/');
  // A dot before the last slash belongs to a directory: "/a.b/pic" has no extension and ends in
  // EInvalidGraphic.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    for (char c : path.substr(dot)) ext += char(std::tolower(static_cast<unsigned char>(c)));
  std::unique_ptr<TGraphic> g;
  if (ext == ".bmp") g = std::make_unique<TBitmap>();
  else if (ext == ".png") g = std::make_unique<TPngImage>();
  else if (ext == ".jpg" || ext == ".jpeg") g = std::make_unique<TJPEGImage>();
  else if (ext == ".gif") g = std::make_unique<TGIFImage>();
  else throw EInvalidGraphic();
  // A bitmap also takes PNG bytes; a picture named .bmp must be a bitmap.
  if (ext == ".bmp") {
    TMemoryStream m;
    if (!m.LoadFromFile(path) || m.Size() < 2 || m.Memory()[0] != 'B' || m.Memory()[1] != 'M') throw EInvalidGraphic();
  }
  // The graphic is handed over after a successful load, so a failed one leaves the picture as it
  // was.
  if (!g->LoadFromFile(path)) throw EInvalidGraphic();
  SetGraphic(std::move(g));
}

// Changes the picture itself when it holds something else: the content is copied into a new
// TBitmap and the old graphic is freed, so pointers to it become invalid. An empty picture gets an
// empty bitmap.
TBitmap* TPicture::Bitmap() {
  if (auto* b = dynamic_cast<TBitmap*>(FGraphic.get())) return b;
  auto n = std::make_unique<TBitmap>();
  if (FGraphic) n->Assign(FGraphic.get());
  FGraphic = std::move(n);
  return static_cast<TBitmap*>(FGraphic.get());
}
