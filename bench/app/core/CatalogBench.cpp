// The style lists of a large store: loading 5,000 published, 500 shared and 500 local styles
// from a stand-in composition library, and FindStyle through the cache, past it into the
// list, and for a style no list holds.
#include <benchmark/benchmark.h>

#include <cstring>

#include "Globalunit.h"

namespace {

using namespace core;

constexpr int kStore = 5000, kShared = 500, kLocal = 500;
constexpr int32_t kLocalKind = 1600000000;

int GetStyleInfos(int list, int, tagProStyle* array, int* count) {
  int n = list == 1 ? kStore : list == 3 ? kShared : kLocal;
  if (!array) {
    *count = n;
    return 0;
  }
  n = std::min(n, *count);
  for (int i = 0; i < n; ++i) {
    array[i].id = i + 1;
    if (list == 2) array[i].kind = kLocalKind + i % 7;
    if (list == 3) array[i].kind = STYLE_KIND_SHARED;
    array[i].info[0] = uint8_t(i);
  }
  *count = n;
  return 0;
}
int GetCollectionIDs(int, int* count, StyleRef* array) {
  if (!array) {
    *count = 100;
    return 0;
  }
  for (int i = 0; i < *count; ++i) array[i] = {0, 1 + i * 37};
  return 0;
}
int GetStyleRecomIDs(int, int32_t* ids, int* count) {
  for (int i = 0; i < *count; ++i) ids[i] = 1 + i * 97;
  return 0;
}

void UseStandIn() {
  core::CM_GetStyleInfos = GetStyleInfos;
  core::CM_GetCollectionIDs = GetCollectionIDs;
  core::CM_GetStyleRecomIDs = GetStyleRecomIDs;
}

void BM_LoadStyleCatalog(benchmark::State& state) {
  UseStandIn();
  for (auto _ : state) {
    LoadStyleCatalog();
    benchmark::DoNotOptimize(StoreStyles.data());
  }
  state.counters["styles"] = double(StoreStyles.size() + SharedStyles.size() + LocalStyles.size());
  ClearStyleCatalog();
}
BENCHMARK(BM_LoadStyleCatalog)->Unit(benchmark::kMillisecond);

// The same few styles again and again: found in the cache.
void BM_FindStyleCached(benchmark::State& state) {
  UseStandIn();
  LoadStyleCatalog();
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindStyle(0, 4990 + (i++ & 7)));
  }
  ClearStyleCatalog();
}
BENCHMARK(BM_FindStyleCached);

// More styles than the cache holds, near the end of the published list: each look-up misses the
// cache and walks the list.
void BM_FindStyleInTheList(benchmark::State& state) {
  UseStandIn();
  LoadStyleCatalog();
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindStyle(0, kStore - (i++ % 64)));
  }
  ClearStyleCatalog();
}
BENCHMARK(BM_FindStyleInTheList);

// A style no list holds: the cache and the whole local list are searched.
void BM_FindStyleMissing(benchmark::State& state) {
  UseStandIn();
  LoadStyleCatalog();
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindStyle(kLocalKind + 3, 999999));
  }
  ClearStyleCatalog();
}
BENCHMARK(BM_FindStyleMissing);

}  // namespace

BENCHMARK_MAIN();
