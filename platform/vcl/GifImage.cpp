// GIF pictures on giflib: the first frame only, as a still picture shows it.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "Painting.h"

namespace {

// The unread part of the bytes in memory; ReadGif moves p forward and shrinks left by the same
// amount.
struct GifCursor {
  const uint8_t* p;
  size_t left;
};

// Feeds giflib from memory. Near the end it hands over fewer bytes than asked for, which giflib
// takes as a read error, so a cut file fails instead of reading past the buffer.
int ReadGif(GifFileType* f, GifByteType* out, int n) {
  auto* c = static_cast<GifCursor*>(f->UserData);
  size_t take = std::min(size_t(n < 0 ? 0 : n), c->left);
  std::memcpy(out, c->p, take);
  c->p += take;
  c->left -= take;
  return int(take);
}

// Closes the decoder on each way out of DecodeGif; f is null when opening failed.
struct GifCloser {
  GifFileType* f;
  ~GifCloser() {
    int err = 0;
    if (f) DGifCloseFile(f, &err);
  }
};

}  // namespace

namespace vcl {

std::shared_ptr<TSurface> DecodeGif(const uint8_t* d, size_t n) {
  // A GIF starts with a 6-byte signature and a 7-byte screen descriptor, so fewer than 13 bytes
  // cannot be one.
  if (n < 13 || std::memcmp(d, "GIF8", 4) != 0) return nullptr;
  GifCursor cursor{d, n};
  int err = 0;
  GifCloser gif{DGifOpen(&cursor, ReadGif, &err)};
  GifFileType* f = gif.f;
  if (!f) return nullptr;
  uint32_t sw = uint32_t(f->SWidth), sh = uint32_t(f->SHeight);
  if (sw == 0 || sh == 0 || sw > kMaxPictureSide || sh > kMaxPictureSide) return nullptr;
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(f, &type) == GIF_ERROR) return nullptr;
    if (type == TERMINATE_RECORD_TYPE) return nullptr;  // no frame at all
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(f, &code, &ext) == GIF_ERROR) return nullptr;
      // ext[0] is the block's length, bit 0 of ext[1] says that a transparent colour exists, and
      // ext[4] is its palette index.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1)) transparent = ext[4];
      // The remaining sub-blocks have to be read before the next record can be.
      while (ext) {
        if (DGifGetExtensionNext(f, &ext) == GIF_ERROR) return nullptr;
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(f) == GIF_ERROR) return nullptr;
    const GifImageDesc& desc = f->Image;
    if (desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0 ||
        uint32_t(desc.Width) > kMaxPictureSide || uint32_t(desc.Height) > kMaxPictureSide)
      return nullptr;
    // The frame's own palette wins over the shared one.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : f->SColorMap;
    if (!map) return nullptr;
    std::vector<GifPixelType> line(size_t(desc.Width));
    std::vector<std::vector<GifPixelType>> rows(size_t(desc.Height));
    // Interlaced frames deliver their rows in four passes.
    static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    auto readRow = [&](int y) {
      if (DGifGetLine(f, line.data(), desc.Width) == GIF_ERROR) return false;
      rows[size_t(y)] = line;
      return true;
    };
    // Rows are collected first because of this order: a frame 10 high delivers 0, 8, then 4, then
    // 2, 6, then 1, 3, 5, 7, 9.
    if (desc.Interlace) {
      for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < desc.Height; y += step[pass])
          if (!readRow(y)) return nullptr;
    } else {
      for (int y = 0; y < desc.Height; ++y)
        if (!readRow(y)) return nullptr;
    }
    auto s = std::make_shared<TSurface>(int(sw), int(sh), true);
    for (int y = 0; y < int(sh); ++y) std::memset(s->Row(y), 0, size_t(sw) * 4);
    for (int y = 0; y < desc.Height; ++y) {
      int sy = desc.Top + y;
      // A frame may reach past the screen size; the part outside is dropped.
      if (sy >= int(sh)) break;
      uint32_t* row = s->Row(sy);
      for (int x = 0; x < desc.Width; ++x) {
        int sx = desc.Left + x;
        if (sx >= int(sw)) break;
        int index = rows[size_t(y)][size_t(x)];
        // Pixels left out here, and those the frame does not cover, stay zero, which is fully
        // transparent.
        if (index == transparent || index >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[index];
        row[sx] = 0xFF000000u | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
      }
    }
    s->MarkDirty();
    return s;
  }
}

}  // namespace vcl

void TGIFImage::Draw(TCanvas* canvas, const TRect& r, uint8_t opacity) {
  vcl::DrawGraphicSurface(canvas, FSurface.get(), r, opacity);
}

bool TGIFImage::LoadFromBytes(const void* data, size_t size) {
  auto s = vcl::DecodeGif(static_cast<const uint8_t*>(data), size);
  // On failure the picture held before stays.
  if (!s) return false;
  FSurface = s;
  Changed();
  return true;
}

bool TGIFImage::LoadFromStream(TStream* st) {
  std::vector<uint8_t> bytes(size_t(std::max<int64_t>(0, st->Size() - st->Position())));
  st->Read(bytes.data(), int64_t(bytes.size()));
  return LoadFromBytes(bytes.data(), bytes.size());
}
