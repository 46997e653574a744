// Rendering speed of the built-in effects: a reverb, chorus and equaliser chain over one
// minute of stereo audio, and each effect alone. "x_realtime" is seconds of audio rendered
// per second of processing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BuiltinFx.h"

using namespace builtinfx;

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 60;
constexpr int kBlock = 512;

const std::vector<float>& Minute() {
  static std::vector<float> audio = [] {
    std::vector<float> a(static_cast<size_t>(kRate) * kSeconds * 2);
    uint32_t x = 99;
    for (size_t i = 0; i < a.size() / 2; ++i) {
      x = x * 1664525u + 1013904223u;
      float noise = static_cast<float>((x >> 8) / 8388608.0 - 1.0) * 0.05f;
      double t = double(i) / kRate;
      a[2 * i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 220 * t)) + noise;
      a[2 * i + 1] = static_cast<float>(0.3 * std::sin(2 * M_PI * 330 * t)) - noise;
    }
    return a;
  }();
  return audio;
}

void Render(benchmark::State& state, std::vector<std::unique_ptr<Effect>>& chain) {
  std::vector<float> work = Minute();
  for (auto _ : state) {
    state.PauseTiming();
    work = Minute();
    for (auto& fx : chain) fx->Reset();
    state.ResumeTiming();
    const int frames = static_cast<int>(work.size() / 2);
    for (int at = 0; at < frames; at += kBlock) {
      int n = std::min(kBlock, frames - at);
      for (auto& fx : chain) fx->Process(work.data() + static_cast<size_t>(at) * 2, n);
    }
    benchmark::DoNotOptimize(work.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(double(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}

std::unique_ptr<Effect> WithPreset(int kind, std::vector<float> p) {
  auto fx = CreateEffect(kind, 2, kRate, kBlock);
  fx->SetParams(p.data(), static_cast<int>(p.size()));
  return fx;
}

void BM_ReverbChorusEqualiserMinute(benchmark::State& state) {
  std::vector<std::unique_ptr<Effect>> chain;
  chain.push_back(WithPreset(FX_REVERB, {0, -21, 1573, 0.001f}));
  chain.push_back(WithPreset(FX_CHORUS, {50, 10, 25, 1.1f, 16}));
  chain.push_back(WithPreset(FX_EQUALISER, {932, 20, 6}));
  Render(state, chain);
}
BENCHMARK(BM_ReverbChorusEqualiserMinute)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EffectMinute(benchmark::State& state) {
  const int kinds[] = {FX_ECHO,   FX_DISTORTION, FX_ROTATION,  FX_REVERB, FX_COMPRESSOR,
                       FX_AUTOWAH, FX_CHORUS,    FX_EQUALISER, FX_PHASER, FX_PITCHSHIFT};
  int kind = kinds[state.range(0)];
  std::vector<std::unique_ptr<Effect>> chain;
  chain.push_back(CreateEffect(kind, 2, kRate, kBlock));
  if (kind == FX_PITCHSHIFT) {
    const float up = 12;
    chain.back()->SetParams(&up, 1);
  }
  state.SetLabel(std::to_string(kind));
  Render(state, chain);
}
BENCHMARK(BM_EffectMinute)->DenseRange(0, 9)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
