// The starter catalogue, built once from the style definitions.
#include <algorithm>
#include <stdexcept>

#include "Bytes.h"
#include "Patterns.h"
#include "StarterStyles.h"

namespace starterstyles {

namespace {

std::vector<StarterStyle> BuildAll() {
  std::vector<StyleDef> defs;
  AddCommonTimeStyles(defs);
  AddOtherMeterStyles(defs);
  std::vector<StarterStyle> out;
  out.reserve(defs.size());
  for (const auto& d : defs) out.push_back(Build(d));
  // FindStyle's binary search and the neighbour check below both need ascending ids, so the order
  // in which styles were added does not matter.
  std::sort(out.begin(), out.end(), [](const StarterStyle& a, const StarterStyle& b) { return a.id < b.id; });
  for (size_t i = 1; i < out.size(); ++i)
    if (out[i].id == out[i - 1].id) throw std::logic_error("two starter styles with id " + std::to_string(out[i].id));
  return out;
}

}  // namespace

const std::vector<StarterStyle>& Catalogue() {
  // Built on the first call, with concurrent first callers waiting for it. If BuildAll throws on a
  // duplicate id, nothing is kept and the next call tries again.
  static const std::vector<StarterStyle> all = BuildAll();
  return all;
}

const StarterStyle* FindStyle(uint32_t id) {
  const auto& all = Catalogue();
  auto it = std::lower_bound(all.begin(), all.end(), id, [](const StarterStyle& s, uint32_t v) { return s.id < v; });
  return it != all.end() && it->id == id ? &*it : nullptr;
}

// Layout: id at byte 0, status at 4, score at 6, zero at 8. Status and score are cut to their low
// 16 bits.
std::array<uint8_t, 12> CatalogueUpdateRecord(const StarterStyle& style) {
  std::array<uint8_t, 12> r{};
  hm::PutLe32(r.data(), style.id);
  hm::PutLe16(r.data() + 4, uint16_t(style.status));
  hm::PutLe16(r.data() + 6, uint16_t(style.score));
  hm::PutLe32(r.data() + 8, 0);
  return r;
}

}  // namespace starterstyles
