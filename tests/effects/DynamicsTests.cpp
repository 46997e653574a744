// Compressor: gain reduction above the threshold, make-up gain, attack and release times.
#include <gtest/gtest.h>

#include "Signals.h"

using namespace builtinfx;
using namespace fxtest;

namespace {

// Output peak level in dB over the last 100 ms of a steady sine at `levelDb` peak.
double SteadyOutDb(const std::vector<float>& p, double levelDb) {
  auto fx = Make(FX_COMPRESSOR, 2, p);
  double amp = std::pow(10.0, levelDb / 20.0);
  Audio a = Sine(1000, amp, kRate, 2);
  Feed(*fx, a);
  std::vector<double> w = WindowPeaks(a.Channel(1), kRate - kRate / 10, kRate, kRate / 10);
  return Db(w[0]);
}

TEST(Compressor, SteadyGainAboveAndBelowThreshold) {
  struct Case {
    float gain, threshold, ratio;
    double in, out;
  } cases[] = {
      {0, -20, 4, -6, -20 + 14.0 / 4},    // 14 dB over, a quarter of it left
      {0, -12, 6, -3, -12 + 9.0 / 6},
      {8, -13, 4, -1, -13 + 12.0 / 4 + 8},
      {0, -30, 20, 0, -30 + 30.0 / 20},
      {0, -20, 1, -6, -6},                // ratio 1 does nothing
      {6, -20, 8, -26, -20},              // below the threshold only the gain applies
      {-10, 0, 10, -6, -16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_NEAR(SteadyOutDb({c.gain, c.threshold, c.ratio, 10, 200}, c.in), c.out, 0.25);
  }
}

// Gain reduction in dB at each frame for a tone stepping between two levels.
std::vector<double> ReductionTrace(float attackMs, float releaseMs, double firstDb,
                                   double secondDb, int stepAt, int frames) {
  auto fx = Make(FX_COMPRESSOR, 1, {0, -20, 10, attackMs, releaseMs});
  // A square wave keeps the level steady from sample to sample.
  Audio a = Silence(frames, 1);
  for (int i = 0; i < frames; ++i) {
    double amp = std::pow(10.0, (i < stepAt ? firstDb : secondDb) / 20.0);
    a.At(i, 0) = static_cast<float>((i / 50) % 2 ? amp : -amp);
  }
  Audio in = a;
  Feed(*fx, a);
  std::vector<double> gr(frames);
  for (int i = 0; i < frames; ++i) gr[i] = -Db(std::fabs(a.At(i, 0) / in.At(i, 0)));
  return gr;
}

// Milliseconds after `from` until the trace has moved 63 % of the way to its end value.
double TimeConstantMs(const std::vector<double>& gr, int from) {
  double start = gr[from - 1], end = gr.back();
  double target = start + 0.632 * (end - start);
  for (size_t i = from; i < gr.size(); ++i)
    if ((end > start) ? gr[i] >= target : gr[i] <= target) return 1000.0 * (i - from) / kRate;
  return 1e9;
}

TEST(Compressor, AttackAndReleaseTimes) {
  struct Case {
    float attack, release;
  } cases[] = {{10, 200}, {1, 50}, {50, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attack);
    int step = kRate / 2;
    // 0 dB against a -20 dB threshold at ratio 10: 18 dB of reduction once settled.
    std::vector<double> up = ReductionTrace(c.attack, c.release, -40, 0, step, kRate * 3 / 2);
    EXPECT_NEAR(up.back(), 18.0, 0.1);
    EXPECT_NEAR(up[step - 1], 0.0, 1e-6);
    EXPECT_NEAR(TimeConstantMs(up, step), c.attack, 0.2 * c.attack + 0.1);
    std::vector<double> down =
        ReductionTrace(c.attack, c.release, 0, -40, step, step + 8 * c.release * kRate / 1000);
    EXPECT_NEAR(down[step - 1], 18.0, 0.1);
    EXPECT_NEAR(TimeConstantMs(down, step), c.release, 0.2 * c.release + c.attack);
  }
}

}  // namespace
