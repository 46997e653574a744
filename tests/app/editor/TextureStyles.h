// Style records for the texture dialog's tests, written byte by byte at each kind's offsets
// into the core's lists (NewProStyle records: Clear deletes them).
#pragma once
#include <algorithm>
#include <cstring>

#include "StyleLists.h"

namespace texturestyles {

inline void Put32(uint8_t* r, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) r[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

// A published style: 3 bytes a part (channel, program, volume) from offset 0x100, the variant
// counts at 0x1C and the download state at 8. Every slot starts empty (channel -1).
inline tagProStyle* Published(int32_t id, bool downloaded = true) {
  tagProStyle* s = NewProStyle(STYLE_KIND_STORE, id, InfoSizeOfKind(STYLE_KIND_STORE));
  std::memset(s->info + 0x100, 0xFF, 4 * 8 * 48);
  Put32(s->info, 8, downloaded ? 4 : 2);
  StoreStyles.push_back(s);
  return s;
}
inline void PublishedPart(tagProStyle* s, int kind, int v, int p, uint8_t channel, uint8_t program, uint8_t volume = 90) {
  uint8_t* at = s->info + 0x100 + kind * 0x180 + v * 0x30 + p * 3;
  at[0] = channel;
  at[1] = program;
  at[2] = volume;
  s->info[0x1C + kind] = std::max<uint8_t>(s->info[0x1C + kind], uint8_t(v + 1));
}

// A shared style: 8 bytes a part (source id, variant, channel, program, volume) from 0x108, the
// variant counts at 0x0C.
inline tagProStyle* Shared(int32_t id) {
  tagProStyle* s = NewProStyle(STYLE_KIND_SHARED, id, InfoSizeOfKind(STYLE_KIND_SHARED));
  SharedStyles.push_back(s);
  return s;
}
inline void SharedPart(tagProStyle* s, int kind, int v, int p, int32_t source, uint8_t channel, uint8_t program) {
  uint8_t* at = s->info + 0x108 + kind * 0x400 + v * 0x80 + p * 8;
  Put32(at, 0, source);
  at[4] = uint8_t(v);
  at[5] = channel;
  at[6] = program;
  at[7] = 90;
  s->info[0x0C + kind] = std::max<uint8_t>(s->info[0x0C + kind], uint8_t(v + 1));
}

// A local style: 12 bytes a part (source kind, source id, variant, channel, program, volume)
// from 0x60, the variant counts at 0x2C.
inline tagProStyle* Local(int32_t kind, int32_t id) {
  tagProStyle* s = NewProStyle(kind, id, InfoSizeOfKind(kind));
  LocalStyles.push_back(s);
  return s;
}
inline void LocalPart(tagProStyle* s, int kind, int v, int p, int32_t srcKind, int32_t srcId, uint8_t srcVariant,
               uint8_t channel, uint8_t program, uint8_t volume) {
  uint8_t* at = s->info + 0x60 + kind * 0x600 + v * 0xC0 + p * 0xC;
  Put32(at, 0, srcKind);
  Put32(at, 4, srcId);
  at[8] = srcVariant;
  at[9] = channel;
  at[10] = program;
  at[11] = volume;
  s->info[0x2C + kind] = std::max<uint8_t>(s->info[0x2C + kind], uint8_t(v + 1));
}

// Every style of the three lists deleted, and the look-up cache emptied.
inline void Clear() {
  for (auto* list : {&StoreStyles, &SharedStyles, &LocalStyles}) {
    for (tagProStyle* s : *list) DeleteProStyle(s);
    list->clear();
  }
  StyleCache.clear();
}

}  // namespace texturestyles
