// Equaliser, distortion, auto-wah and phaser: gains at frequencies, harmonics, sweeps.
#include <gtest/gtest.h>

#include "Signals.h"

using namespace builtinfx;
using namespace fxtest;

namespace {

// Gain in dB of a sine at `hz` through the effect, measured after it settles.
double GainAt(Effect& fx, double hz, int channels = 2) {
  fx.Reset();
  Audio a = Sine(hz, 0.25, kRate / 2, channels);
  Feed(fx, a);
  std::vector<float> out = a.Channel(channels - 1);
  int from = kRate / 4, to = kRate / 2;
  Audio ref = Sine(hz, 0.25, kRate / 2, 1);
  return Db(ToneAmplitude(out, from, to, hz) / ToneAmplitude(ref.s, from, to, hz));
}

TEST(Equaliser, GainAtTheCentreAndUnityFarFromIt) {
  struct Case {
    float centre, semis, gain;
    double far;
  } cases[] = {
      {2220, 14, 10, 100},   {932, 20, 6, 12000},   {1110, 11, 6, 90},
      {500, 12, -12, 8000},  {8000, 6, 15, 500},    {16000, 4, -15, 1000},
      {80, 36, 9, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.centre);
    auto fx = Make(FX_EQUALISER, 2, {c.centre, c.semis, c.gain});
    EXPECT_NEAR(GainAt(*fx, c.centre), c.gain, 0.3);
    EXPECT_NEAR(GainAt(*fx, c.far), 0.0, 0.5);
  }
  // At the band's edges (half the width each side) the gain is half in dB.
  auto fx = Make(FX_EQUALISER, 1, {1000, 12, 12});
  EXPECT_NEAR(GainAt(*fx, 1000 * std::sqrt(2.0), 1), 6.0, 0.6);
  EXPECT_NEAR(GainAt(*fx, 1000 / std::sqrt(2.0), 1), 6.0, 0.6);
}

// Level in dB of harmonic `n` against the fundamental, for a sine of amplitude `amp`.
double HarmonicDb(Effect& fx, double hz, int n, double amp = 0.5) {
  fx.Reset();
  Audio a = Sine(hz, amp, kRate / 2, 1);
  Feed(fx, a);
  double f1 = ToneAmplitude(a.s, kRate / 4, kRate / 2, hz);
  double fn = ToneAmplitude(a.s, kRate / 4, kRate / 2, n * hz);
  return Db(fn / f1);
}

TEST(Distortion, AddsHarmonicsAsTheDriveRises) {
  // Flat bands, so only the curve shapes the tone.
  auto at = [](float gain, float edge) {
    return Make(FX_DISTORTION, 1, {gain, edge, 100, 100, 8000});
  };
  auto unity = at(-60, 60), mid = at(-30, 60), hard = at(0, 60);
  double h0 = HarmonicDb(*unity, 440, 3), h1 = HarmonicDb(*mid, 440, 3),
         h2 = HarmonicDb(*hard, 440, 3);
  EXPECT_LT(h0, -30.0);
  EXPECT_GT(h1, h0 + 10);
  EXPECT_GT(h2, -15.0);  // nearly a square wave: its third harmonic is at -9.5 dB
  // At unity drive a quiet tone passes nearly clean.
  EXPECT_LT(HarmonicDb(*unity, 440, 3, 0.01), -80.0);
  // A harder edge puts more into the high harmonics at the same drive.
  auto soft = at(-50, 0), edged = at(-50, 100);
  EXPECT_GT(HarmonicDb(*edged, 440, 7), HarmonicDb(*soft, 440, 7) + 6);
  // The curve keeps the output bounded however hard it is driven (the band adds 6 dB).
  auto boosted = Make(FX_DISTORTION, 1, {0, 100, 1320, 500, 8000});
  Audio loud = Sine(440, 1.0, kRate / 4, 1);
  Feed(*boosted, loud);
  for (float v : loud.s) ASSERT_LE(std::fabs(v), 2.0f);
}

TEST(Distortion, BandsShapeTheResult) {
  // The pre-lowpass takes away what lies above its cutoff before the shaper.
  auto lowCut = Make(FX_DISTORTION, 1, {-60, 0, 1000, 1000, 500});
  auto open = Make(FX_DISTORTION, 1, {-60, 0, 1000, 1000, 8000});
  EXPECT_LT(GainAt(*lowCut, 4000, 1), GainAt(*open, 4000, 1) - 12);
  // The post band lifts its centre against the rest.
  auto band = Make(FX_DISTORTION, 1, {-60, 0, 3000, 800, 8000});
  EXPECT_NEAR(GainAt(*band, 3000, 1) - GainAt(*band, 300, 1), 6.0, 1.0);
}

// Mean squared frequency of a signal, from the energy of its first difference.
double Brightness(const std::vector<float>& v, int from) {
  double d = 0, e = 0;
  for (size_t i = from + 1; i < v.size(); ++i) {
    double dv = v[i] - v[i - 1];
    d += dv * dv;
    e += double(v[i]) * v[i];
  }
  return d / e;
}

TEST(AutoWah, FilterFollowsTheLoudness) {
  auto loudFx = Make(FX_AUTOWAH, 1, {0, 1, 0, 5, 4, 200});
  auto quietFx = Make(FX_AUTOWAH, 1, {0, 1, 0, 5, 4, 200});
  Audio loud = Noise(0.9, kRate / 2, 1), quiet = Noise(0.009, kRate / 2, 1);
  Feed(*loudFx, loud);
  Feed(*quietFx, quiet);
  // Loud playing opens the filter four octaves up: far brighter than the quiet take.
  EXPECT_GT(Brightness(loud.s, kRate / 10), 8 * Brightness(quiet.s, kRate / 10));
}

TEST(AutoWah, DryAndWetLevels) {
  Audio in = Music(kRate / 4, 2);
  Audio a = in;
  auto dryOnly = Make(FX_AUTOWAH, 2, {0.5f, 0, 0.5f, 2, 4.3f, 50});
  Feed(*dryOnly, a);
  for (size_t i = 0; i < a.s.size(); ++i) ASSERT_EQ(a.s[i], 0.5f * in.s[i]);
  // Wet with a negative level is the same band turned over.
  Audio p = in, n = in;
  auto pos = Make(FX_AUTOWAH, 2, {0, 1.5f, 0.5f, 2, 4.3f, 50});
  auto neg = Make(FX_AUTOWAH, 2, {0, -1.5f, 0.5f, 2, 4.3f, 50});
  Feed(*pos, p);
  Feed(*neg, n);
  for (size_t i = 0; i < p.s.size(); ++i) ASSERT_EQ(p.s[i], -n.s[i]);
  EXPECT_GT(Rms(p.Channel(0), 0, p.Frames()), 0.01);
}

TEST(Phaser, NotchesSweepAtTheRate) {
  auto moving = Make(FX_PHASER, 2, {0.999f, 0.999f, 0, 2, 4, 100});
  auto still = Make(FX_PHASER, 2, {0.999f, 0.999f, 0, 2, 0.001f, 100});
  Audio a = Sine(400, 0.5, 2 * kRate, 2), b = a;
  Feed(*moving, a);
  Feed(*still, b);
  std::vector<double> ea = WindowPeaks(a.Channel(0), kRate / 20, a.Frames(), kRate / 100);
  std::vector<double> eb = WindowPeaks(b.Channel(0), kRate / 20, b.Frames(), kRate / 100);
  auto spread = [](const std::vector<double>& e) {
    auto [lo, hi] = std::minmax_element(e.begin(), e.end());
    return *hi - *lo;
  };
  EXPECT_GT(spread(ea), 0.4);
  EXPECT_LT(spread(eb), 0.01);
  double same = 0, half = 0;  // one cycle is 0.5 s = 50 windows
  for (size_t i = 0; i + 50 < ea.size(); ++i) {
    same += std::fabs(ea[i] - ea[i + 50]);
    half += std::fabs(ea[i] - ea[i + 25]);
  }
  EXPECT_LT(same, 0.2 * half);
  // Dry and wet together, the all-passes null the tone where they turn it over.
  EXPECT_LT(*std::min_element(ea.begin(), ea.end()), 0.1);
}

TEST(Phaser, FeedbackStaysBounded) {
  for (float fb : {-1.0f, 1.0f}) {
    auto fx = Make(FX_PHASER, 2, {1, 2, fb, 9.999f, 9.999f, 999});
    Audio a = Music(kRate, 2);
    Feed(*fx, a);
    for (float v : a.s) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 10);
  }
}

}  // namespace
