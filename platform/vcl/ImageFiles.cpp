// Image files: PNG and BMP decoding, PNG and JPEG pictures, and the named resources compiled
// into the program.
#include <cairo.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>

extern "C" {
#include <jpeglib.h>
}

#include "Painting.h"

using vcl::CopySurface;
using vcl::DecodePng;
using vcl::DrawGraphicSurface;
using vcl::FromArgb;

// Turns PNG, BMP and JPEG bytes into surfaces and writes pictures back out. Stream and resource
// loads end in LoadFromBytes, which decodes into a new surface and only on success swaps it in and
// calls Changed, so undecodable bytes leave the old picture standing. The decoders refuse empty or
// oversized dimensions before their pixel loops. Resources sit in one table keyed by upper-case
// name and must be registered before they are looked up.
uintptr_t HInstance = 1;

namespace {

struct ReadCursor {
  const uint8_t* p;
  size_t left;
};

cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length) {
  ReadCursor* c = static_cast<ReadCursor*>(closure);
  // A request is met whole or refused, so a cut-off file ends as a cairo read error instead of a
  // read past the buffer.
  if (length > c->left) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, c->p, length);
  c->p += length;
  c->left -= length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

namespace vcl {

std::shared_ptr<TSurface> DecodePng(const uint8_t* data, size_t size, bool withAlpha) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  if (size < 8 || std::memcmp(data, sig, 8) != 0) return nullptr;
  // cairo's loader takes the pixel memory before it reads a row: the header's size is checked
  // first, with the same bound as the other decoders.
  if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return nullptr;
  // PNG numbers are big-endian: the bytes 00 00 01 00 give 256. Width sits at 16 to 19 and height
  // at 20 to 23, which the 24-byte check covers.
  auto be32 = [&](size_t o) {
    return uint32_t(data[o]) << 24 | uint32_t(data[o + 1]) << 16 | uint32_t(data[o + 2]) << 8 | data[o + 3];
  };
  uint32_t pw = be32(16), ph = be32(20);
  if (pw == 0 || ph == 0 || pw > kMaxPictureSide || ph > kMaxPictureSide) return nullptr;
  ReadCursor c{data, size};
  cairo_surface_t* img = cairo_image_surface_create_from_png_stream(ReadBytes, &c);
  // On failure cairo returns an error surface rather than null, so the status has to be asked.
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    return nullptr;
  }
  int w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
  auto s = std::make_shared<TSurface>(w, h, withAlpha);
  cairo_t* cr = cairo_create(s->surface);
  cairo_set_source_surface(cr, img, 0, 0);
  // SOURCE copies the pixels with their alpha instead of blending them over what the new surface
  // holds.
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
  // 54 bytes are the 14-byte file header and the 40-byte info header; the fixed offsets read below
  // all lie inside them.
  if (n < 54 || d[0] != 'B' || d[1] != 'M') return nullptr;
  uint32_t off = u32(10);
  int32_t w = int32_t(u32(18)), h = int32_t(u32(22));
  uint32_t bpp = u16(28), comp = u32(30);
  // The height is widened to 64 bits before abs, because the smallest 32-bit value has no positive
  // counterpart. It is refused here, so the plain abs further down cannot overflow.
  if (w <= 0 || h == 0 || uint32_t(w) > kMaxPictureSide || uint64_t(std::abs(int64_t(h))) > kMaxPictureSide ||
      (bpp != 24 && bpp != 32) || (comp != 0 && comp != 3))
    return nullptr;
  bool topDown = h < 0;
  int hh = std::abs(h);
  // File rows are padded to a multiple of four bytes: 3 pixels at 24 bits take 9 bytes and are
  // stored in 12.
  size_t stride = (size_t(w) * bpp / 8 + 3) & ~size_t(3);
  // Checking off first lets the room left be found by subtraction, which cannot wrap as adding off
  // to the data size could.
  if (off > n || stride * size_t(hh) > n - off) return nullptr;
  auto s = std::make_shared<TSurface>(w, hh, false);
  for (int y = 0; y < hh; ++y) {
    // A positive height means the bottom row is stored first: with 4 rows, y = 0 reads file row 3.
    // A negative height reads in order.
    const uint8_t* src = d + off + stride * size_t(topDown ? y : hh - 1 - y);
    uint32_t* row = s->Row(y);
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = src + size_t(x) * (bpp / 8);
      // Pixels are stored blue, green, red. The fourth byte of a 32-bit pixel is ignored and the
      // result is opaque.
      row[x] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
  }
  s->MarkDirty();
  return s;
}

}  // namespace vcl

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
  // Takes what lies between the position and the end. A position past the end gives an empty
  // buffer, which the decoder then refuses.
  std::vector<uint8_t> bytes(size_t(std::max<int64_t>(0, st->Size() - st->Position())));
  st->Read(bytes.data(), int64_t(bytes.size()));
  return LoadFromBytes(bytes.data(), bytes.size());
}

void TPngImage::LoadFromResourceName(uintptr_t, const UnicodeString& name) {
  const uint8_t* d;
  size_t n;
  // The pointer and size are set only when the name is found, so the order of the two tests
  // matters. Data that does not decode throws the same exception as a missing name.
  if (!vcl::FindResource(vcl::ToUtf8(name), &d, &n) || !LoadFromBytes(d, n)) throw EResNotFound();
}

void TPngImage::Assign(const TPngImage* other) {
  FSurface = other ? CopySurface(other->FSurface, true) : nullptr;
  Changed();
}

void TPngImage::SetSize(int w, int h) { FSurface = std::make_shared<TSurface>(w, h, true); }

bool TPngImage::SaveToFile(const std::string& path) const {
  return FSurface && cairo_surface_write_to_png(FSurface->surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// JPEG through libjpeg; its errors come back through a jump instead of an exit.
namespace {
// mgr must stay the first member: libjpeg hands back a pointer to it, and JpegFail casts that to
// the whole struct to reach the jump buffer.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};
// libjpeg requires that error_exit does not return to it, hence the jump to the setjmp of the
// running load or save.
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
  // This has to be armed before the first libjpeg call that can fail. The zeroed info lets the
  // destroy call work even when creation itself failed.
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
  // Has libjpeg convert to three components, so grey pictures arrive as RGB too. A colour space it
  // cannot convert ends in JpegFail.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  if (info.output_width > vcl::kMaxPictureSide || info.output_height > vcl::kMaxPictureSide || info.output_components != 3) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  s = std::make_shared<TSurface>(int(info.output_width), int(info.output_height), false);
  // The row comes from the library's pool: a fault jumps past the destructors of this scope.
  JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * 3, 1);
  const JSAMPLE* line = rows[0];
  while (info.output_scanline < info.output_height) {
    // Read before jpeg_read_scanlines, which moves output_scanline on to the next row.
    int y = int(info.output_scanline);
    jpeg_read_scanlines(&info, rows, 1);
    uint32_t* row = s->Row(y);
    for (size_t x = 0; x < info.output_width; ++x)
      row[x] = 0xFF000000u | uint32_t(line[x * 3]) << 16 | uint32_t(line[x * 3 + 1]) << 8 | line[x * 3 + 2];
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  s->MarkDirty();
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
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    free(out);
    return false;
  }
  jpeg_create_compress(&info);
  // libjpeg allocates the output with malloc and may replace the buffer as it grows; freeing it is
  // left to this method.
  jpeg_mem_dest(&info, &out, &outSize);
  info.image_width = JDIMENSION(FSurface->width);
  info.image_height = JDIMENSION(FSurface->height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  // The quality is clamped: 0 encodes as 1 and 150 as 100.
  jpeg_set_quality(&info, std::clamp(CompressionQuality, 1, 100), TRUE);
  jpeg_start_compress(&info, TRUE);
  JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               JDIMENSION(FSurface->width) * 3, 1);
  JSAMPLE* line = rows[0];
  while (info.next_scanline < info.image_height) {
    uint32_t* row = FSurface->Row(int(info.next_scanline));
    for (int x = 0; x < FSurface->width; ++x) {
      TColor c = FromArgb(row[x], FSurface->alpha);
      line[size_t(x) * 3] = uint8_t(GetRValue(c));
      line[size_t(x) * 3 + 1] = uint8_t(GetGValue(c));
      line[size_t(x) * 3 + 2] = uint8_t(GetBValue(c));
    }
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // out and outSize are final only after jpeg_finish_compress, so the stream is written last and
  // receives nothing from a failed encoding.
  st->Write(out, int64_t(outSize));
  free(out);
  return true;
}

void TJPEGImage::Draw(TCanvas* canvas, const TRect& r, uint8_t opacity) {
  DrawGraphicSurface(canvas, FSurface.get(), r, opacity);
}

void TJPEGImage::Assign(const TGraphic* g) {
  // A null graphic empties the picture; Changed is called in either case.
  FSurface = g ? CopySurface(g->Surface(), false) : nullptr;
  Changed();
}

// ---------------------------------------------------------------------------------------------
// Resources

namespace vcl {
namespace {
// The map is made on first use, so registering from a static initialiser works whatever the order
// of the files. It is never freed and stays usable during exit.
std::map<std::string, std::pair<const uint8_t*, size_t>>& Resources() {
  static auto* m = new std::map<std::string, std::pair<const uint8_t*, size_t>>;
  return *m;
}
std::string Upper(std::string s) {
  // The cast keeps bytes above 127 from reaching toupper as negative values, which would be
  // undefined.
  for (char& c : s) c = char(std::toupper(uint8_t(c)));
  return s;
}
}  // namespace

// Only the pointer is kept, so the data must outlive the table. A second registration of a name,
// in any letter case, replaces the first.
void RegisterResource(const char* name, const uint8_t* data, size_t size) { Resources()[Upper(name)] = {data, size}; }

bool FindResource(const std::string& name, const uint8_t** data, size_t* size) {
  auto it = Resources().find(Upper(name));
  if (it == Resources().end()) return false;
  *data = it->second.first;
  *size = it->second.second;
  return true;
}
}  // namespace vcl
