// Echo, chorus, reverb and rotation: delay times, feedback, mix levels, modulation and tails.
#include <gtest/gtest.h>

#include "Signals.h"

using namespace builtinfx;
using namespace fxtest;

namespace {

// Measures the time-based effects from their output. Impulses show where echoes land and how loud
// they are, window peaks of a steady tone show modulation, and noise or a constant level shows mix
// and panning. Envelope turns a processed buffer into peaks for Spread, while MeasuredReverbMs
// runs a whole reverb and returns one decay time. Expected positions are in frames at 44100 Hz, so
// 100 ms is 4410 frames.
Audio Impulse(int frames, int channels) {
  Audio a = Silence(frames, channels);
  for (int c = 0; c < channels; ++c) a.At(0, c) = 1.0f;
  return a;
}

TEST(Echo, DelaysOfEachSideAndFeedbackDecay) {
  auto fx = Make(FX_ECHO, 2, {50, 50, 100, 250});
  Audio a = Impulse(kRate, 2);
  Feed(*fx, a, 333);
  const int dl = 4410, dr = 11025;
  for (int i = 0; i < a.Frames(); ++i) {
    float wantL = 0, wantR = 0;
    if (i == 0) wantL = wantR = 0.5f;
    // The first echo comes at the full wet level and the feedback halves each later one: 0.5 at
    // 4410, 0.25 at 8820, 0.125 at 13230.
    if (i > 0 && i % dl == 0) wantL = 0.5f * std::pow(0.5f, i / dl - 1);
    if (i > 0 && i % dr == 0) wantR = 0.5f * std::pow(0.5f, i / dr - 1);
    ASSERT_FLOAT_EQ(a.At(i, 0), wantL) << "left " << i;
    ASSERT_FLOAT_EQ(a.At(i, 1), wantR) << "right " << i;
  }
}

TEST(Echo, WetDryMixLevels) {
  struct Case {
    float mix, dry, wet;
  } cases[] = {{0, 1, 0}, {20, 0.8f, 0.2f}, {50, 0.5f, 0.5f}, {100, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mix);
    auto fx = Make(FX_ECHO, 2, {c.mix, 0, 10, 20});
    Audio a = Impulse(2000, 2);
    Feed(*fx, a);
    EXPECT_FLOAT_EQ(a.At(0, 0), c.dry);
    EXPECT_FLOAT_EQ(a.At(441, 0), c.wet);
    EXPECT_FLOAT_EQ(a.At(882, 1), c.wet);
    EXPECT_FLOAT_EQ(a.At(882, 0), 0.0f);  // no feedback: one echo only
  }
}

TEST(Echo, MonoHearsBothDelaysAndTailFollowsFeedback) {
  auto fx = Make(FX_ECHO, 1, {100, 0, 10, 30});
  Audio a = Impulse(3000, 1);
  Feed(*fx, a);
  // In mono both delays share the wet level, so each echo of the unit impulse comes out at half:
  // 10 ms is frame 441 and 30 ms is frame 1323.
  EXPECT_FLOAT_EQ(a.At(441, 0), 0.5f);
  EXPECT_FLOAT_EQ(a.At(1323, 0), 0.5f);
  auto shortFx = Make(FX_ECHO, 2, {50, 10, 500, 500});
  auto longFx = Make(FX_ECHO, 2, {50, 90, 500, 500});
  EXPECT_GE(shortFx->Tail(), 22050);
  // Each pass loses 20 dB at 10 % feedback but only about 0.9 dB at 90 %, so the second tail has
  // to be more than five times as long.
  EXPECT_GT(longFx->Tail(), 20 * shortFx->Tail() / 4);
}

// Peak level of each window of 45 frames (about one cycle of 1 kHz) of the left side,
// from 50 ms on.
std::vector<double> Envelope(const Audio& a, int ch = 0) {
  return WindowPeaks(a.Channel(ch), kRate / 20, a.Frames(), 45);
}

// The list must not be empty, since both iterators are dereferenced.
double Spread(const std::vector<double>& e) {
  auto [lo, hi] = std::minmax_element(e.begin(), e.end());
  return *hi - *lo;
}

TEST(Chorus, ModulationIsVisibleAtItsRate) {
  auto moving = Make(FX_CHORUS, 2, {50, 50, 0, 2, 10});
  auto still = Make(FX_CHORUS, 2, {50, 0, 0, 2, 10});
  Audio a = Sine(1000, 0.5, 2 * kRate, 2), b = a;
  Feed(*moving, a);
  Feed(*still, b);
  std::vector<double> ea = Envelope(a), eb = Envelope(b);
  // The moving delay shifts the copy against the dry tone, so the two add and cancel in turn; at 1
  // kHz a shift of 0.5 ms is half a cycle.
  EXPECT_GT(Spread(ea), 0.3);
  EXPECT_LT(Spread(eb), 0.01);
  // The pattern repeats every LFO cycle (0.5 s = 490 windows) and not half-way through.
  double same = 0, half = 0;
  for (size_t i = 0; i + 490 < ea.size(); ++i) {
    same += std::fabs(ea[i] - ea[i + 490]);
    half += std::fabs(ea[i] - ea[i + 245]);
  }
  EXPECT_LT(same, 0.2 * half);
}

TEST(Chorus, FullyWetIsTheDelayedSignal) {
  auto fx = Make(FX_CHORUS, 1, {100, 0, 0, 1, 5});
  Audio a = Impulse(1000, 1);
  Feed(*fx, a);
  EXPECT_FLOAT_EQ(a.At(0, 0), 0.0f);
  // The half frame splits the impulse over two neighbours, so the test relies on their sum alone.
  EXPECT_NEAR(a.At(220, 0) + a.At(221, 0), 1.0f, 1e-5);  // 5 ms = 220.5 frames
}

// Reverb time measured as the envelope's fall from -5 to -35 dB, doubled.
double MeasuredReverbMs(float timeMs) {
  auto fx = Make(FX_REVERB, 1, {0, 0, timeMs, 0.999f});
  // A fall of 35 dB takes about 35/60 of the reverb time, so 0.9 of it plus 300 ms leaves room:
  // 400 ms gives 660 ms, or 29106 frames.
  int frames = static_cast<int>((timeMs * 0.9 + 300) * kRate / 1000);
  Audio a = Impulse(frames, 1);
  Feed(*fx, a);
  const int win = kRate / 100;
  std::vector<double> db;
  // The first 10 ms window is skipped because it holds the dry impulse, which would be taken for
  // the top.
  for (int at = win; at + win <= frames; at += win) db.push_back(Db(Rms(a.Channel(0), at, at + win)));
  size_t topAt = std::max_element(db.begin(), db.end()) - db.begin();
  double top = db[topAt];
  int t5 = -1, t35 = -1;
  for (size_t i = topAt; i < db.size(); ++i) {
    if (t5 < 0 && db[i] < top - 5) t5 = static_cast<int>(i);
    if (t5 >= 0 && t35 < 0 && db[i] < top - 35) t35 = static_cast<int>(i);
  }
  EXPECT_GT(t5, 0);
  EXPECT_GT(t35, t5);
  // Windows are 10 ms apart, so a fall from window 5 to window 25 gives 2 * 20 * 10 = 400 ms, and
  // results move in steps of 20 ms.
  return 2.0 * (t35 - t5) * 10.0;
}

TEST(Reverb, TailLengthTracksReverbTime) {
  for (float ms : {400.0f, 1573.0f, 2500.0f}) {
    SCOPED_TRACE(ms);
    EXPECT_NEAR(MeasuredReverbMs(ms), ms, 0.15 * ms);
  }
  auto fx = Make(FX_REVERB, 2, {0, -21, 1573, 0.001f});
  EXPECT_GE(fx->Tail(), 1573 * kRate / 1000);
}

TEST(Reverb, MixAndInputGain) {
  Audio in = Noise(0.3, kRate, 2);
  // The reverb's level against the dry signal is the mix in dB.
  auto fx = Make(FX_REVERB, 2, {0, -6, 1000, 0.999f});
  Audio a = in;
  Feed(*fx, a);
  std::vector<float> wet(a.Frames());
  // At 0 dB input gain the dry signal passes unscaled, so subtracting it leaves the reverb alone.
  // The level is then taken from the second half, once the reverb has built up.
  for (int i = 0; i < a.Frames(); ++i) wet[i] = a.At(i, 0) - in.At(i, 0);
  double rel = Db(Rms(wet, kRate / 2, kRate) / Rms(in.Channel(0), kRate / 2, kRate));
  EXPECT_NEAR(rel, -6.0, 3.0);
  // Input gain scales everything; a -96 dB mix leaves the dry signal.
  auto quiet = Make(FX_REVERB, 2, {-12, -96, 1000, 0.5f});
  Audio b = in;
  Feed(*quiet, b);
  double g = Rms(b.Channel(1), 0, kRate) / Rms(in.Channel(1), 0, kRate);
  EXPECT_NEAR(Db(g), -12.0, 0.05);
  // A smaller high-frequency ratio leaves a darker tail.
  auto dark = Make(FX_REVERB, 1, {0, 0, 1500, 0.001f});
  auto bright = Make(FX_REVERB, 1, {0, 0, 1500, 0.999f});
  Audio d = Impulse(kRate, 1), e = d;
  Feed(*dark, d);
  Feed(*bright, e);
  auto brightness = [](const Audio& x) {
    double diff = 0, all = 0;
    for (int i = kRate / 4 + 1; i < x.Frames(); ++i) {
      double dv = x.At(i, 0) - x.At(i - 1, 0);
      diff += dv * dv;
      all += double(x.At(i, 0)) * x.At(i, 0);
    }
    return diff / all;
  };
  EXPECT_LT(brightness(d), 0.5 * brightness(e));
}

TEST(Rotation, LevelMovesBetweenSidesAtItsRate) {
  for (float rate : {1.0f, 2.28f}) {
    SCOPED_TRACE(rate);
    auto fx = Make(FX_ROTATION, 2, {rate});
    Audio a = Silence(3 * kRate, 2);
    for (float& v : a.s) v = 0.5f;
    Feed(*fx, a);
    std::vector<int> rises;
    int loudest = 0;
    for (int i = 1; i < a.Frames(); ++i) {
      float l = a.At(i, 0);
      // Both inputs are 0.5, so the power to keep is 0.25 + 0.25 = 0.5.
      ASSERT_NEAR(l * l + a.At(i, 1) * a.At(i, 1), 0.5f, 1e-4);  // equal power
      if (l >= 0.6f && a.At(i - 1, 0) < 0.6f) rises.push_back(i);
      if (l > a.At(loudest, 0)) loudest = i;
    }
    // The period is an average over whole turns, so fewer than two crossings would leave nothing
    // to divide by.
    ASSERT_GE(rises.size(), 2u);
    double period = double(rises.back() - rises.front()) / (rises.size() - 1) / kRate;
    EXPECT_NEAR(period, 1.0 / rate, 0.01 / rate);
    // At its peak the left side holds all of it.
    EXPECT_NEAR(a.At(loudest, 0), 0.7071f, 1e-3);
    EXPECT_NEAR(a.At(loudest, 1), 0.0f, 2e-3);
  }
  auto mono = Make(FX_ROTATION, 1, {2});
  Audio m = Silence(kRate, 1);
  for (float& v : m.s) v = 0.5f;
  Feed(*mono, m);
  auto [lo, hi] = std::minmax_element(m.s.begin(), m.s.end());
  // With one channel the level itself swings, between half and one and a half times the input of
  // 0.5.
  EXPECT_NEAR(*lo, 0.25f, 1e-3);
  EXPECT_NEAR(*hi, 0.75f, 1e-3);
}

}  // namespace
