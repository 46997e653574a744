// Building the starter catalogue from its patterns: what the local service pays once at
// start-up, and the decoding a composer pays per style.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include "BenchKit.h"
#include "Patterns.h"
#include "StyleData.h"

namespace {

void BM_BuildCatalogue(benchmark::State& state) {
  std::vector<starterstyles::StyleDef> defs;
  starterstyles::AddCommonTimeStyles(defs);
  starterstyles::AddOtherMeterStyles(defs);
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const auto& d : defs) bytes += starterstyles::Build(d).blob.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["styles"] = double(defs.size());
  state.counters["blob_bytes"] = double(bytes);
}
BENCHMARK(BM_BuildCatalogue)->Unit(benchmark::kMillisecond);

void BM_DecodeEveryStyle(benchmark::State& state) {
  const auto& all = starterstyles::Catalogue();
  for (auto _ : state)
    for (const auto& s : all) {
      arrangix::CStyleDecoder d(0, int32_t(s.id));
      benchmark::DoNotOptimize(d.Decode(int(s.blob.size()), s.blob.data(), &::uncompress));
    }
  state.counters["styles"] = double(all.size());
}
BENCHMARK(BM_DecodeEveryStyle)->Unit(benchmark::kMillisecond);

}  // namespace

HM_BENCH_MAIN()
