// Test signals and measurements for the effect tests: everything is synthesised here.
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "BuiltinFx.h"

namespace fxtest {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 44100;

// Interleaved buffer of `frames` x `channels`.
struct Audio {
  int channels = 2;
  std::vector<float> s;
  int Frames() const { return static_cast<int>(s.size()) / channels; }
  float& At(int frame, int ch) { return s[static_cast<size_t>(frame) * channels + ch]; }
  float At(int frame, int ch) const { return s[static_cast<size_t>(frame) * channels + ch]; }
  std::vector<float> Channel(int ch) const {
    std::vector<float> v(Frames());
    for (int i = 0; i < Frames(); ++i) v[i] = At(i, ch);
    return v;
  }
};

inline Audio Silence(int frames, int channels = 2) {
  Audio a;
  a.channels = channels;
  a.s.assign(static_cast<size_t>(frames) * channels, 0.0f);
  return a;
}

inline Audio Sine(double hz, double amp, int frames, int channels = 2) {
  Audio a = Silence(frames, channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      a.At(i, c) = static_cast<float>(amp * std::sin(2 * kPi * hz * i / kRate));
  return a;
}

// Deterministic white noise in -amp..amp, a different stream per channel.
inline Audio Noise(double amp, int frames, int channels = 2, uint32_t seed = 12345) {
  Audio a = Silence(frames, channels);
  uint32_t x = seed;
  for (float& v : a.s) {
    x = x * 1664525u + 1013904223u;
    v = static_cast<float>(amp * ((x >> 8) / 8388608.0 - 1.0));
  }
  return a;
}

// A test mixture: two tones and noise, different on each side.
inline Audio Music(int frames, int channels = 2) {
  Audio a = Noise(0.1, frames, channels, 777);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      a.At(i, c) += static_cast<float>(0.3 * std::sin(2 * kPi * (220.0 + 110 * c) * i / kRate) +
                                       0.2 * std::sin(2 * kPi * 1370.0 * i / kRate));
  return a;
}

inline std::unique_ptr<builtinfx::Effect> Make(int kind, int channels, const std::vector<float>& p,
                                            int maxBlock = builtinfx::kDefaultMaxBlock) {
  auto fx = builtinfx::CreateEffect(kind, channels, kRate, maxBlock);
  if (fx && !p.empty()) fx->SetParams(p.data(), static_cast<int>(p.size()));
  return fx;
}

// Runs the whole buffer through the effect in blocks of `block` frames.
inline void Feed(builtinfx::Effect& fx, Audio& a, int block = 512) {
  for (int at = 0; at < a.Frames(); at += block) {
    int n = std::min(block, a.Frames() - at);
    fx.Process(a.s.data() + static_cast<size_t>(at) * a.channels, n);
  }
}

inline double Rms(const std::vector<float>& v, int from, int to) {
  double e = 0;
  for (int i = from; i < to; ++i) e += double(v[i]) * v[i];
  return std::sqrt(e / std::max(1, to - from));
}

inline double Db(double g) { return 20.0 * std::log10(std::max(g, 1e-12)); }

// Amplitude of the component at `hz` over [from, to), Hann-windowed (exact on a bin).
inline double ToneAmplitude(const std::vector<float>& v, int from, int to, double hz) {
  double re = 0, im = 0, wsum = 0;
  int n = to - from;
  for (int i = 0; i < n; ++i) {
    double w = 0.5 - 0.5 * std::cos(2 * kPi * i / n);
    double ph = 2 * kPi * hz * (from + i) / kRate;
    re += w * v[from + i] * std::cos(ph);
    im += w * v[from + i] * std::sin(ph);
    wsum += w;
  }
  return 2.0 * std::sqrt(re * re + im * im) / wsum;
}

// The strongest frequency between lo and hi Hz, found on a 1 Hz grid and refined.
inline double PeakFrequency(const std::vector<float>& v, int from, int to, double lo, double hi) {
  double best = lo, bestA = -1;
  for (double f = lo; f <= hi; f += 1.0) {
    double a = ToneAmplitude(v, from, to, f);
    if (a > bestA) bestA = a, best = f;
  }
  for (double step = 0.5; step > 0.01; step /= 2) {
    double a1 = ToneAmplitude(v, from, to, best - step);
    double a2 = ToneAmplitude(v, from, to, best + step);
    if (a1 > bestA) bestA = a1, best -= step;
    else if (a2 > bestA) bestA = a2, best += step;
  }
  return best;
}

// Peak level of each window of `win` frames.
inline std::vector<double> WindowPeaks(const std::vector<float>& v, int from, int to, int win) {
  std::vector<double> out;
  for (int at = from; at + win <= to; at += win) {
    double m = 0;
    for (int i = at; i < at + win; ++i) m = std::max(m, double(std::fabs(v[i])));
    out.push_back(m);
  }
  return out;
}

}  // namespace fxtest
