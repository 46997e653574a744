// Fixture styles for sharing and publishing: published styles of two parts a segment in the
// catalogue list, and custom (local) styles put together from them or from local sources.
#pragma once
#include <cstring>

#include "Bytes.h"
#include "StyleLists.h"
#include "StyleSharing.h"
#include "Text.h"

namespace onlinetest {

// A published style: every segment of every kind holds two parts, on channels 0 and 1.
inline tagProStyle* AddStoreStyle(int32_t id, int8_t genre0, int8_t genre1) {
  tagProStyle* s = NewProStyle(STYLE_KIND_STORE, id, InfoSizeOfKind(STYLE_KIND_STORE));
  uint8_t* info = s->info;
  info[24] = uint8_t(genre0);
  info[25] = uint8_t(genre1);
  for (int k = 0; k < 4; ++k)
    for (int v = 0; v < 8; ++v) {
      uint8_t* seg = info + 256 + size_t(k) * 384 + size_t(v) * 48;
      std::memset(seg, 0xFF, 48);
      for (int c = 0; c < 2; ++c) {
        seg[c * 3] = uint8_t(c);
        seg[c * 3 + 1] = uint8_t(10 + c);  // program
        seg[c * 3 + 2] = 100;              // volume
      }
    }
  StoreStyles.push_back(s);
  return s;
}

// A custom style with enough segments of every kind and nothing in its parts table yet.
struct Custom {
  explicit Custom(int32_t kind = 1, int32_t id = 77) {
    style.kind = kind;
    style.id = id;
    style.info = reinterpret_cast<uint8_t*>(&local);
    std::memset(&local, 0, sizeof local);
    local.tempo = 96;
    local.meter = 1;
    hm::CopyToField(local.name, sizeof local.name, "我的风格");
    const uint8_t counts[4] = {4, 2, 0x22, 0x22};
    std::memcpy(local.variantCounts, counts, 4);
    std::memset(local.levels, 100, sizeof local.levels);
  }
  // A copy's record names the copy's information.
  Custom(const Custom& o) : local(o.local), style(o.style) { style.info = reinterpret_cast<uint8_t*>(&local); }
  Custom& operator=(const Custom&) = delete;
  // The part at (kind, variant, slot) from the source's segment and channel, as the source has it.
  void Put(int k, int v, int slot, int32_t sourceKind, int32_t id, int sourceVariant, int channel, int program = -1) {
    uint8_t* p = reinterpret_cast<uint8_t*>(&local) + 96 + size_t(k) * 1536 + size_t(v) * 192 + size_t(slot) * 12;
    hm::PutLe32(p, uint32_t(sourceKind));
    hm::PutLe32(p + 4, uint32_t(id));
    p[8] = uint8_t(sourceVariant);
    p[9] = uint8_t(channel);
    p[10] = uint8_t(program < 0 ? 10 + channel : program);
    p[11] = 100;
  }
  // Both parts of the same segment of the published style id.
  void Copy(int k, int v, int32_t id) {
    Put(k, v, 0, STYLE_KIND_STORE, id, v, 0);
    Put(k, v, 1, STYLE_KIND_STORE, id, v, 1);
  }
  void ClearSegment(int k, int v) {
    std::memset(reinterpret_cast<uint8_t*>(&local) + 96 + size_t(k) * 1536 + size_t(v) * 192, 0, 192);
  }
  tagStyleLocal local;
  tagProStyle style{};
};

// The segments the score looks at.
constexpr int kScored[14][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {2, 0},
                                {2, 1}, {2, 4}, {2, 5}, {3, 0}, {3, 1}, {3, 4}, {3, 5}};

inline Custom ShareOf(int32_t id, int32_t kind = 1, int32_t styleId = 77) {
  Custom c(kind, styleId);
  for (const auto& s : kScored) c.Copy(s[0], s[1], id);
  return c;
}

// A share of the highest score (8.5) over the published styles 1001 to 1003: eight parts a
// scored segment, from three sources.
inline Custom RichShare(int32_t kind = 1, int32_t styleId = 77) {
  Custom c = ShareOf(1001, kind, styleId);
  for (const auto& s : kScored)
    for (int slot = 0; slot < 8; ++slot) c.Put(s[0], s[1], slot, 0, 1001 + slot % 3, slot, 0);
  return c;
}

// A style to publish: one part a scored segment from the local style (kind 1, 55).
inline Custom LocalOnly(int32_t kind = 1, int32_t styleId = 77) {
  Custom c(kind, styleId);
  for (const auto& s : kScored) c.Put(s[0], s[1], 0, 1, 55, 0, 0);
  return c;
}

}  // namespace onlinetest
