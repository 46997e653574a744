// Small signal-processing parts the built-in effects are made of. Everything here runs on
// the mixing thread: buffers are sized once at set-up, nothing allocates afterwards.
#pragma once
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace builtinfx {

constexpr double kPi = 3.14159265358979323846;

inline double DbToGain(double db) { return std::pow(10.0, db / 20.0); }

// Flushes values too small to matter, so decaying loops do not fall into denormals.
inline float Flush(float v) { return std::fabs(v) < 1e-20f ? 0.0f : v; }

// Marks a block loop heavy in arithmetic to be built twice, for the baseline processor and for
// one with AVX2 and FMA; the loader picks the one the machine runs.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define HM_FX_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define HM_FX_VECTOR_CLONES
#endif

// Base-2 logarithm and power in float, to about 1e-7 relative, with no calls and no branches
// so that loops over a block of samples vectorise (the library is built without trapping
// math for that). FastLog2 wants x > 0 and finite (below the smallest normal float it answers
// as for that); FastExp2 holds its argument to -126..126.
inline float FastLog2(float x) {
  int32_t bits = std::bit_cast<int32_t>(std::max(x, 1.17549435e-38f));
  float e = static_cast<float>((bits >> 23) - 127);
  float m = std::bit_cast<float>((bits & 0x007fffff) | 0x3f800000);  // 1 <= m < 2
  bool high = m > 1.41421356f;
  m = high ? 0.5f * m : m;
  e = high ? e + 1.0f : e;
  // log2(m) = 2/ln2 * atanh(t), t = (m - 1) / (m + 1), |t| < 0.172
  float t = (m - 1.0f) / (m + 1.0f);
  float t2 = t * t;
  float p = 0.41219858f + t2 * 0.32059889f;  // 2/ln2 * (1/7, 1/9)
  p = 0.57707801f + t2 * p;                 // 2/ln2 / 5
  p = 0.96179669f + t2 * p;                 // 2/ln2 / 3
  p = 2.88539008f + t2 * p;                 // 2/ln2
  return e + t * p;
}

inline float FastExp2(float x) {
  x = std::clamp(x, -126.0f, 126.0f);
  // Round to the nearest whole number: adding 1.5 * 2^23 pushes the fraction out.
  float n = (x + 12582912.0f) - 12582912.0f;
  float f = (x - n) * 0.69314718f;  // |f| <= ln2 / 2
  float p = 1.0f / 720;
  for (float k : {1.0f / 120, 1.0f / 24, 1.0f / 6, 0.5f, 1.0f, 1.0f}) p = k + f * p;
  return p * std::bit_cast<float>((static_cast<int32_t>(n) + 127) << 23);
}

// tanh to about 1e-7 (absolute), from FastExp2: tanh|x| = 1 - 2 / (2^(2|x|/ln2) + 1).
inline float FastTanh(float x) {
  float e = FastExp2(std::fabs(x) * 2.88539008f);
  return std::copysign(1.0f - 2.0f / (e + 1.0f), x);
}

// atan2 to about 1e-5 radians (Abramowitz and Stegun 4.4.49 on the first octant).
inline float FastAtan2(float y, float x) {
  float ax = std::fabs(x), ay = std::fabs(y);
  float hi = std::max(ax, ay), lo = std::min(ax, ay);
  float a = hi > 0 ? lo / hi : 0.0f;
  float s = a * a;
  float r = -0.01172120f;
  for (float k : {0.05265332f, -0.11643287f, 0.19354346f, -0.33262347f, 0.99997726f}) r = k + s * r;
  r *= a;
  r = ay > ax ? static_cast<float>(kPi / 2) - r : r;
  r = x < 0 ? static_cast<float>(kPi) - r : r;
  return y < 0 ? -r : r;
}

// Sine and cosine to about 3e-7 for angles of a few turns (float reduction loses digits on
// larger ones).
inline void FastSinCos(float a, float& sine, float& cosine) {
  float q = std::nearbyint(a * static_cast<float>(2 / kPi));
  float r = a - q * static_cast<float>(kPi / 2);  // |r| <= pi/4
  float r2 = r * r;
  float s = r * (1.0f + r2 * (-1.0f / 6 + r2 * (1.0f / 120 + r2 * (-1.0f / 5040))));
  float c = 1.0f + r2 * (-0.5f + r2 * (1.0f / 24 + r2 * (-1.0f / 720 + r2 * (1.0f / 40320))));
  int quadrant = static_cast<int>(q) & 3;
  sine = quadrant == 0 ? s : quadrant == 1 ? c : quadrant == 2 ? -s : -c;
  cosine = quadrant == 0 ? c : quadrant == 1 ? -s : quadrant == 2 ? -c : s;
}

// The distortion's curve u / (1 + |u|^p)^(1/p), worked in base-2 logarithms so that no power
// overflows: log2(1 + 2^L) = max(L, 0) + log2(1 + 2^-|L|) with L = p * log2|u|.
inline float KneeCurve(float u, float p, float invP) {
  float l = p * FastLog2(std::fabs(u));
  float soft = std::max(l, 0.0f) + FastLog2(1.0f + FastExp2(-std::fabs(l)));
  return u * FastExp2(-soft * invP);
}

// A sine LFO read every sample: sine and cosine by rotation, worked out again from the phase
// every kExact samples of the stream. So rounding cannot pile up, and the values at a sample
// do not depend on how the stream was cut into blocks.
class Lfo {
public:
  static constexpr uint32_t kExact = 256;
  // Radians a sample; takes effect from the current phase on.
  void SetStep(double step) {
    step_ = step;
    ds_ = std::sin(step);
    dc_ = std::cos(step);
    Exact();
  }
  void Reset() {
    phase_ = 0;
    count_ = 0;
    Exact();
  }
  double Sin() const { return s_; }
  double Cos() const { return c_; }  // a quarter cycle ahead
  void Next() {
    phase_ += step_;
    if (phase_ >= 2 * kPi) phase_ -= 2 * kPi;
    if ((++count_ & (kExact - 1)) == 0) {
      Exact();
    } else {
      double s = s_ * dc_ + c_ * ds_;
      c_ = c_ * dc_ - s_ * ds_;
      s_ = s;
    }
  }

private:
  void Exact() {
    s_ = std::sin(phase_);
    c_ = std::cos(phase_);
  }
  double phase_ = 0, step_ = 0, s_ = 0, c_ = 1, ds_ = 0, dc_ = 1;
  uint32_t count_ = 0;
};

// Filter states decaying into silence are flushed every kFlushPeriod samples of the stream,
// counted from its start, so that block loops keep the flush off their critical path and
// the output still does not depend on the block size.
constexpr uint32_t kFlushPeriod = 64;

// Four floats in one vector register, for loops that run four filters side by side.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));
inline Float4 Load4(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }
// Each lane below `tiny` in size becomes 0, as Flush does one value.
inline Float4 FlushBelow(Float4 v, float tiny) {
  Int4 bits = reinterpret_cast<Int4>(v) & 0x7fffffff;
  Int4 keep = reinterpret_cast<Float4>(bits) >= tiny;
  return reinterpret_cast<Float4>(reinterpret_cast<Int4>(v) & keep);
}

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
  // One sample without the flush, for block loops that flush every kFlushPeriod samples.
  float Step(float in) {
    double x = in;
    // The last output's term is added last: it is the only one on the loop's critical path.
    double y = (b0 * x + b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return static_cast<float>(y);
  }
  void FlushState() {
    if (std::fabs(y1) < 1e-30) y1 = 0;
    if (std::fabs(y2) < 1e-30) y2 = 0;
  }
  // One sample, a tail decaying into silence flushed at once.
  float Tick(float in) {
    float out = Step(in);
    if (std::fabs(y1) < 1e-30) y1 = 0;
    return out;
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

// Runs one biquad per channel over `frames` interleaved frames in place; `clock` is the
// stream's frame count at the block's start. The states stay in registers for the block and
// both sides run in one loop, so that their two chains overlap.
template <int Channels>
inline void BiquadBlockOf(Biquad* band, float* x, int frames, uint32_t clock) {
  Biquad b[Channels];
  for (int c = 0; c < Channels; ++c) b[c] = band[c];
  for (int i = 0; i < frames;) {
    int run = std::min(frames - i, static_cast<int>(kFlushPeriod - clock % kFlushPeriod));
    for (int end = i + run; i < end; ++i)
      for (int c = 0; c < Channels; ++c) x[i * Channels + c] = b[c].Step(x[i * Channels + c]);
    clock += static_cast<uint32_t>(run);
    if (clock % kFlushPeriod == 0)
      for (Biquad& q : b) q.FlushState();
  }
  for (int c = 0; c < Channels; ++c) band[c] = b[c];
}

inline void BiquadBlock(Biquad* band, int channels, float* x, int frames, uint32_t clock) {
  if (channels == 2) BiquadBlockOf<2>(band, x, frames, clock);
  else BiquadBlockOf<1>(band, x, frames, clock);
}

// Keeps a frequency below the Nyquist limit with a margin, for filters that need it.
inline double BelowNyquist(double f, double fs) { return std::min(f, 0.45 * fs); }

// Coefficient of a one-pole smoother with time constant `ms` (0 = follow at once).
inline double OnePoleCoef(double ms, double fs) {
  if (ms <= 0) return 0.0;
  return std::exp(-1000.0 / (ms * fs));
}

}  // namespace builtinfx
