// Small signal-processing parts the built-in effects are made of. Everything here runs on
// the mixing thread: buffers are sized once at set-up, nothing allocates afterwards.
#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

namespace builtinfx {

constexpr double kPi = 3.14159265358979323846;

inline double DbToGain(double db) { return std::pow(10.0, db / 20.0); }

// Flushes values too small to matter, so decaying loops do not fall into denormals.
inline float Flush(float v) { return std::fabs(v) < 1e-20f ? 0.0f : v; }

// A delay line of fixed capacity, read at whole or fractional delays behind the last write.
class DelayLine {
public:
  void Allocate(int capacity) {
    size_ = 1;
    while (size_ < capacity + 4) size_ <<= 1;
    buf_.assign(size_, 0.0f);
    mask_ = size_ - 1;
    pos_ = 0;
  }
  void Clear() {
    std::fill(buf_.begin(), buf_.end(), 0.0f);
    pos_ = 0;
  }
  int Capacity() const { return size_ - 4; }
  void Write(float v) {
    buf_[pos_] = v;
    pos_ = (pos_ + 1) & mask_;
  }
  // The sample written `d` writes ago (d >= 1).
  float Read(int d) const { return buf_[(pos_ - d) & mask_]; }
  // Linear interpolation between whole delays; d >= 1.
  float ReadFrac(double d) const {
    int i = static_cast<int>(d);
    float f = static_cast<float>(d - i);
    float a = Read(i), b = Read(i + 1);
    return a + (b - a) * f;
  }

private:
  std::vector<float> buf_;
  int size_ = 0, mask_ = 0, pos_ = 0;
};

// Direct-form-I biquad with double state; coefficients as the usual cookbook forms give them.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

  void Clear() { x1 = x2 = y1 = y2 = 0; }
  float Tick(float in) {
    double x = in;
    double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = std::fabs(y) < 1e-30 ? 0.0 : y;
    return static_cast<float>(y);
  }
  void Set(double nb0, double nb1, double nb2, double na0, double na1, double na2) {
    b0 = nb0 / na0;
    b1 = nb1 / na0;
    b2 = nb2 / na0;
    a1 = na1 / na0;
    a2 = na2 / na0;
  }
  // Peaking equaliser at f0 with a bandwidth in octaves between the half-gain points.
  void Peaking(double fs, double f0, double octaves, double gainDb) {
    double A = std::pow(10.0, gainDb / 40.0);
    double w0 = 2 * kPi * f0 / fs;
    double s = std::sin(w0), c = std::cos(w0);
    double alpha = s * std::sinh(std::log(2.0) / 2 * octaves * w0 / s);
    Set(1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A);
  }
  void Lowpass(double fs, double f0, double q) {
    double w0 = 2 * kPi * f0 / fs;
    double s = std::sin(w0), c = std::cos(w0);
    double alpha = s / (2 * q);
    Set((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
  }
};

// Keeps a frequency below the Nyquist limit with a margin, for filters that need it.
inline double BelowNyquist(double f, double fs) { return std::min(f, 0.45 * fs); }

// Coefficient of a one-pole smoother with time constant `ms` (0 = follow at once).
inline double OnePoleCoef(double ms, double fs) {
  if (ms <= 0) return 0.0;
  return std::exp(-1000.0 / (ms * fs));
}

}  // namespace builtinfx
