// The first starter style of a time signature put into a style store through the store's three
// update calls, as the service hands it out, for tests and benchmarks that need a stored style.
// Update is the store's 12-byte catalogue update record.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "StarterStyles.h"

namespace hmtest {

// The style stored, or null when there is none of that time signature or the store refused it.
template <class Update, class List, class Detail, class Data>
const starterstyles::StarterStyle* StoreFirstStarter(uint8_t meter, List list, Detail detail, Data data) {
  static_assert(sizeof(Update) == 12, "the catalogue update record");
  for (const starterstyles::StarterStyle& s : starterstyles::Catalogue()) {
    if (s.meter != meter) continue;
    const auto record = starterstyles::CatalogueUpdateRecord(s);
    Update u;
    std::memcpy(&u, record.data(), sizeof u);
    int count = 0;
    int32_t ids[4];
    std::vector<uint8_t> info(s.info.begin(), s.info.end());
    if (list(1, &u, &count, ids) != 0 || detail(int(s.id), info.data()) != 0 ||
        data(int(s.id), int(s.blob.size()), s.blob.data()) != 0)
      return nullptr;
    return &s;
  }
  return nullptr;
}

}  // namespace hmtest
