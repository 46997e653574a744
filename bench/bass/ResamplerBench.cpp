// A minute of stereo from 48,000 Hz to 44,100 Hz in the mixing thread's blocks (10 ms): the
// converter a comp.bas channel keeps, against the linear interpolation the mix used before.
// The counter "realtime" is the minute over the time it took.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "BenchKit.h"
#include "StreamResampler.h"

namespace {

constexpr uint32_t kIn = 48000, kOut = 44100, kBlock = kOut / 100;
constexpr double kSeconds = 60.0;

// 1 kHz on the left, 5 kHz on the right: both repeat every 48 frames, so a table serves.
struct Source {
  uint64_t at = 0;
  float table[96];
  Source() {
    for (int k = 0; k < 48; ++k) {
      table[2 * k] = float(0.5 * std::sin(2 * M_PI * 1000 * k / kIn));
      table[2 * k + 1] = float(0.5 * std::sin(2 * M_PI * 5000 * k / kIn));
    }
  }
  static uint32_t Make(void* user, float* stereo, uint32_t frames, bool& ended) {
    auto* s = static_cast<Source*>(user);
    for (uint32_t k = 0; k < frames; ++k, ++s->at) {
      stereo[2 * k] = s->table[2 * (s->at % 48)];
      stereo[2 * k + 1] = s->table[2 * (s->at % 48) + 1];
    }
    ended = false;
    return frames;
  }
};

void BM_RealTimeMode(benchmark::State& state) {
  std::vector<float> mix(size_t(kBlock) * 2);
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    StreamResampler r;
    r.Open(kIn, kOut);
    Source src;
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    for (uint64_t done = 0; done < uint64_t(kSeconds * kOut); done += kBlock) {
      uint32_t got = 0;
      while (got < kBlock) {
        const float* p = nullptr;
        uint32_t n = r.Take(p, kBlock - got, &Source::Make, &src);
        for (uint32_t j = 0; j < 2 * n; ++j) mix[2 * got + j] += p[j];
        got += n;
      }
      benchmark::DoNotOptimize(mix.data());
    }
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["realtime"] = kSeconds * double(state.iterations()) / total;
}
BENCHMARK(BM_RealTimeMode)->Unit(benchmark::kMillisecond)->Iterations(5);

// The mix's former conversion, kept here only as the yardstick: frames pulled as the
// interpolation reached them, then each output frame between two neighbours.
void BM_FormerLinear(benchmark::State& state) {
  std::vector<float> mix(size_t(kBlock) * 2), pending, chunk(size_t(kBlock) * 4);
  double total = 0;
  for (auto _ : state) {
    Source src;
    pending.clear();
    pending.reserve(size_t(kBlock) * 8);
    double position = 0, step = double(kIn) / kOut;
    auto t0 = std::chrono::steady_clock::now();
    for (uint64_t done = 0; done < uint64_t(kSeconds * kOut); done += kBlock) {
      size_t need = size_t(std::floor(position + double(kBlock - 1) * step)) + 2, have = pending.size() / 2;
      if (have < need) {
        bool ended = false;
        uint32_t n = Source::Make(&src, chunk.data(), uint32_t(need - have), ended);
        pending.insert(pending.end(), chunk.begin(), chunk.begin() + 2 * n);
        have += n;
      }
      const float* in = pending.data();
      for (uint32_t j = 0; j < kBlock; ++j) {
        double p = position + double(j) * step;
        size_t i = size_t(p);
        float frac = float(p - double(i));
        mix[2 * j] += in[2 * i] + (in[2 * (i + 1)] - in[2 * i]) * frac;
        mix[2 * j + 1] += in[2 * i + 1] + (in[2 * (i + 1) + 1] - in[2 * i + 1]) * frac;
      }
      double end = position + double(kBlock) * step;
      size_t used = size_t(end);
      position = end - double(used);
      pending.erase(pending.begin(), pending.begin() + ptrdiff_t(used * 2));
      benchmark::DoNotOptimize(mix.data());
    }
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["realtime"] = kSeconds * double(state.iterations()) / total;
}
BENCHMARK(BM_FormerLinear)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

HM_BENCH_MAIN()
