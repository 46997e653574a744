// The effects' fast arithmetic against the library functions it stands in for: the speed
// work must not be heard.
#include <gtest/gtest.h>

#include "DspParts.h"

using namespace builtinfx;

namespace {

// Compares the fast maths routines, the oscillator and the block filter with slower references and
// holds the error under a limit. Where an argument is cut to float, the reference is computed from
// that float, so rounding of the argument does not count as error. Edge values such as zero are
// checked apart from the sweeps.
TEST(DspParts, FastLogAndPowerMatchTheLibrary) {
  double worstLog = 0, worstPow = 0;
  // Multiplying keeps the spacing even in octaves, about 51 points in each, so tiny values are
  // covered as densely as huge ones.
  for (double x = 1e-30; x < 1e30; x *= 1.0137) {
    float f = static_cast<float>(x);
    worstLog = std::max(worstLog, std::fabs(FastLog2(f) - std::log2(double(f))));
  }
  for (double x = -125; x < 125; x += 0.00731) {
    float f = static_cast<float>(x);
    double want = std::exp2(double(f));
    worstPow = std::max(worstPow, std::fabs(FastExp2(f) - want) / want);
  }
  EXPECT_LT(worstLog, 1e-5);   // absolute, over a hundred octaves either way
  EXPECT_LT(worstPow, 5e-7);   // relative
  // The edges: zero and negative numbers answer as the smallest normal float; the power
  // holds its range instead of overflowing.
  EXPECT_NEAR(FastLog2(0.0f), -126.0f, 1e-4);
  EXPECT_NEAR(FastLog2(-3.0f), -126.0f, 1e-4);
  EXPECT_TRUE(std::isfinite(FastExp2(1000.0f)));
  EXPECT_GT(FastExp2(-1000.0f), 0.0f);
}

TEST(DspParts, FastTanhMatchesTheLibrary) {
  double worst = 0;
  for (double x = -20; x < 20; x += 0.0011) {
    float f = static_cast<float>(x);
    worst = std::max(worst, std::fabs(FastTanh(f) - std::tanh(double(f))));
  }
  EXPECT_LT(worst, 3e-7);
  EXPECT_EQ(FastTanh(0.0f), 0.0f);
}

TEST(DspParts, FastAnglesMatchTheLibrary) {
  double worstAtan = 0, worstSin = 0;
  for (double a = -3.2; a < 3.2; a += 0.000731) {
    // The angle depends only on the ratio of y to x, so lengths far apart have to reach the same
    // accuracy.
    for (double r : {1e-6, 0.7, 1234.5}) {
      float y = static_cast<float>(r * std::sin(a)), x = static_cast<float>(r * std::cos(a));
      worstAtan = std::max(worstAtan, std::fabs(FastAtan2(y, x) - std::atan2(double(y), double(x))));
    }
  }
  // 13 is just past two full turns, so angles that need wrapping are covered both ways.
  for (double a = -13; a < 13; a += 0.000917) {
    float s, c, f = static_cast<float>(a);
    FastSinCos(f, s, c);
    worstSin = std::max({worstSin, std::fabs(s - std::sin(double(f))), std::fabs(c - std::cos(double(f)))});
  }
  EXPECT_LT(worstAtan, 2e-5);
  EXPECT_LT(worstSin, 1e-6);
  EXPECT_EQ(FastAtan2(0.0f, 0.0f), 0.0f);
  EXPECT_NEAR(FastAtan2(0.0f, -1.0f), kPi, 1e-6);
}

TEST(DspParts, KneeCurveIsTheDistortionsCurve) {
  for (float p : {2.0f, 2.5f, 4.7f, 10.0f}) {
    SCOPED_TRACE(p);
    double worst = 0;
    // Steps of 1 % shrink towards zero from below and would not cross it; near zero the added
    // 1.3e-5 carries u over, and then it grows again.
    for (double u = -1e4; u < 1e4; u = u * (u > 0 ? 1.01 : 0.99) + (std::fabs(u) < 1e-3 ? 1.3e-5 : 0)) {
      float f = static_cast<float>(u);
      double want = f / std::pow(1.0 + std::pow(std::fabs(double(f)), double(p)), 1.0 / p);
      worst = std::max(worst, std::fabs(KneeCurve(f, p, 1.0f / p) - want) / std::max(1e-6, std::fabs(want)));
    }
    EXPECT_LT(worst, 2e-6);
    EXPECT_EQ(KneeCurve(0.0f, p, 1.0f / p), 0.0f);
    // Even at p = 2 the inner power is 1e60, beyond the range of float.
    EXPECT_NEAR(KneeCurve(1e30f, p, 1.0f / p), 1.0f, 1e-5);  // a NaN-free top
  }
}

TEST(DspParts, LfoFollowsTheSineForMinutes) {
  const double step = 2 * kPi * 1.1 / 44100;
  Lfo lfo;
  lfo.SetStep(step);
  lfo.Reset();
  double phase = 0, worst = 0;
  for (int i = 0; i < 44100 * 600; ++i) {
    worst = std::max(worst, std::fabs(lfo.Sin() - std::sin(phase)));
    worst = std::max(worst, std::fabs(lfo.Cos() - std::cos(phase)));
    phase += step;
    // Wrapping keeps the reference phase small, so less is lost to rounding over 26 million steps.
    if (phase >= 2 * kPi) phase -= 2 * kPi;
    lfo.Next();
  }
  EXPECT_LT(worst, 1e-12);
}

TEST(DspParts, BiquadBlockIsTheSampleLoop) {
  Biquad a[2], b[2];
  for (int c = 0; c < 2; ++c) {
    a[c].Peaking(44100, 932 + 500 * c, 1.5, 6);
    // Copied before either filter runs, so both start from the same coefficients and state.
    b[c] = a[c];
  }
  std::vector<float> block(2 * 5000), single(block.size());
  uint32_t x = 5;
  for (float& v : block) {
    x = x * 1664525u + 1013904223u;
    // x >> 8 keeps 24 bits, so the quotient lies between 0 and 2 and the sample between -0.5 and
    // 0.5.
    v = static_cast<float>((x >> 8) / 8388608.0 - 1.0) * 0.5f;
  }
  single = block;
  uint32_t clock = 0;
  for (int at = 0; at < 5000; at += 333) {
    int n = std::min(333, 5000 - at);
    BiquadBlock(a, 2, block.data() + 2 * at, n, clock);
    // The clock counts the frames already done: 0, 333, 666 and so on, up to a last block of 5
    // frames at 4995.
    clock += static_cast<uint32_t>(n);
  }
  for (int i = 0; i < 5000; ++i)
    for (int c = 0; c < 2; ++c) single[2 * i + c] = b[c].Tick(single[2 * i + c]);
  for (size_t i = 0; i < block.size(); ++i) ASSERT_NEAR(block[i], single[i], 1e-6) << i;
}

}  // namespace
