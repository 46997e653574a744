// Time of a whole analysis of a long song: 256 bars of eighth notes at 192 ticks a beat.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "BenchKit.h"
#include "Keyscope.h"
#include "Module.h"

namespace {

struct Bound {
  PFN_MA_KeyAnalysis key = nullptr;
  PFN_MA_SetMelodyNotes set = nullptr;
  PFN_MA_MelodyAnalysis analyse = nullptr;
  PFN_MA_Release release = nullptr;
  Bound() {
    std::string path = hm::bench::BinDir() + "/Keyscope.so";
    hm::ModuleHandle m = hm::LoadModule(path.c_str());
    if (m) {
      hm::Bind(m, "MA_KeyAnalysis", key);
      hm::Bind(m, "MA_SetMelodyNotes", set);
      hm::Bind(m, "MA_MelodyAnalysis", analyse);
      hm::Bind(m, "MA_Release", release);
    }
  }
  bool ok() const { return key && set && analyse && release; }
};

Bound& Api() {
  static Bound b;
  return b;
}

// 256 bars of eighths wandering through C major in four-bar turns, varied every 16 bars.
struct Song {
  std::vector<int8_t> pitches;
  std::vector<uint16_t> lengths;
  Song() {
    static const int8_t scale[] = {60, 62, 64, 65, 67, 69, 71, 72, 74, 76};
    for (int bar = 0; bar < 256; ++bar)
      for (int e = 0; e < 8; ++e) {
        const int step = (bar % 4) * 2 + (e % 4) + ((e / 4) ^ (bar / 16 % 3));
        pitches.push_back(scale[step % 10]);
        lengths.push_back(96);
      }
  }
  int count() const { return int(pitches.size()); }
};

void SetAndAnalyse(benchmark::State& state) {
  if (!Api().ok()) return state.SkipWithError("Keyscope.so did not load");
  Song song;
  std::vector<uint8_t> rows(256 * 8);
  std::vector<int32_t> ends(256);
  for (auto _ : state) {
    Api().release();  // a new context each time, so that nothing is answered from before
    Api().set(song.count(), song.pitches.data(), song.lengths.data(), 192, 0);
    int bars = 0, phrases = 0;
    Api().analyse(0, &bars, rows.data(), &phrases, ends.data());
    benchmark::DoNotOptimize(bars);
  }
}
BENCHMARK(SetAndAnalyse)->Unit(benchmark::kMicrosecond);

void KeyAnalysis(benchmark::State& state) {
  if (!Api().ok()) return state.SkipWithError("Keyscope.so did not load");
  Song song;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        Api().key(song.count(), song.pitches.data(), song.lengths.data(), 192, 0));
}
BENCHMARK(KeyAnalysis)->Unit(benchmark::kMicrosecond);

}  // namespace

HM_BENCH_MAIN()
