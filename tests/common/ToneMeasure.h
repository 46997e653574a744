// Measurements of a recorded tone, for the tests of rate conversion: its frequency and level,
// and the strongest other component (image, alias, click) relative to it. Header-only; the
// test links FFTW (fftw3).
#pragma once
#include <fftw3.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace tonemeasure {

// One channel (0 left, 1 right) of interleaved stereo frames [from, to).
inline std::vector<double> Channel(const std::vector<float>& stereo, int channel, size_t from, size_t to) {
  std::vector<double> x;
  for (size_t f = from; f < to && 2 * f + 1 < stereo.size(); ++f) x.push_back(stereo[2 * f + size_t(channel)]);
  return x;
}

// Frequency from the rising zero crossings (placed by linear interpolation), in Hz.
inline double Frequency(const std::vector<double>& x, double rate) {
  double first = -1, last = -1;
  int cycles = -1;
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      double t = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = t;
      last = t;
      ++cycles;
    }
  }
  return cycles > 0 ? cycles * rate / (last - first) : 0.0;
}

// Peak amplitude of a steady sine: its RMS over the whole stretch times the square root of 2.
inline double Amplitude(const std::vector<double>& x) {
  double sum = 0;
  for (double v : x) sum += v * v;
  return x.empty() ? 0.0 : std::sqrt(2.0 * sum / double(x.size()));
}

inline double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 80; ++k) {
    term *= x / 2 / k;
    sum += term * term;
  }
  return sum;
}

// The strongest component from 20 Hz to maxHz other than the tone at toneHz, in dB relative to the
// tone, over the first 32,768 samples of x. A Kaiser window (beta 20) keeps its own leakage
// far below anything measured here; the tone's main lobe (+-40 bins) is left out. atHz, when
// given, receives where the strongest other component stands.
inline double WorstSpurDb(const std::vector<double>& x, double rate, double toneHz, double maxHz,
                          double* atHz = nullptr) {
  const size_t n = 32768;
  if (x.size() < n) return 0.0;
  std::vector<double> in(n);
  for (size_t i = 0; i < n; ++i) {
    double r = 2.0 * double(i) / double(n - 1) - 1.0;
    in[i] = x[i] * BesselI0(20.0 * std::sqrt(std::max(0.0, 1.0 - r * r))) / BesselI0(20.0);
  }
  std::vector<fftw_complex> out(n / 2 + 1);
  fftw_plan plan = fftw_plan_dft_r2c_1d(int(n), in.data(), out.data(), FFTW_ESTIMATE);
  fftw_execute(plan);
  fftw_destroy_plan(plan);
  auto mag = [&](size_t k) { return std::hypot(out[k][0], out[k][1]); };
  size_t tone = size_t(std::lround(toneHz * double(n) / rate));
  double peak = 0;
  for (size_t k = tone - 3; k <= tone + 3; ++k) peak = std::max(peak, mag(k));
  double worst = 0;
  size_t top = std::min(n / 2, size_t(maxHz * double(n) / rate)), at = 0;
  for (size_t k = size_t(20.0 * double(n) / rate) + 1; k < top; ++k)
    if ((k + 40 < tone || k > tone + 40) && mag(k) > worst) {
      worst = mag(k);
      at = k;
    }
  if (atHz) *atHz = double(at) * rate / double(n);
  return 20.0 * std::log10(std::max(worst, 1e-300) / peak);
}

}  // namespace tonemeasure
