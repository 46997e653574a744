// Auto-wah: a resonant band-pass whose centre follows the loudness of the playing. An
// envelope follower, as quick as the rate says, maps -40..0 dB onto the sweep from the base
// frequency up by the range in octaves; the band's output can be fed back into its input.
#include <cmath>

#include "DspParts.h"
#include "FxMakers.h"

namespace builtinfx {
namespace {

constexpr double kDamp = 1.0 / 3.5;  // 1 / Q
constexpr unsigned kCoefStep = 8;
constexpr double kFloorDb = -40.0;

class AutoWah final : public Effect {
public:
  AutoWah(int channels, int fs, int maxBlock) : Effect(FX_AUTOWAH, channels, fs, maxBlock) {}

  int TailFor(const float* v) const override { return sampleRate_ / 10; }

protected:
  void Configure(const float* v) override {
    dry_ = v[0];
    wet_ = v[1];
    feedback_ = v[2];
    // The follower's corner frequency is the rate: 2 Hz follows in about 80 ms.
    follow_ = std::exp(-2 * kPi * v[3] / sampleRate_);
    range_ = v[4];
    base_ = v[5];
  }

  void Clear() override {
    env_ = 0;
    tick_ = 0;
    for (State& s : st_) s = State{};
  }

  void Run(float* x, int frames) override {
    const int ch = channels_;
    const double fs = sampleRate_;
    for (int i = 0; i < frames; ++i) {
      float* f = x + i * ch;
      double level = std::fabs(f[0]);
      if (ch == 2) level = std::max(level, static_cast<double>(std::fabs(f[1])));
      env_ = follow_ * env_ + (1.0 - follow_) * level;
      if (env_ < 1e-12) env_ = 0;
      // The follower is slow against the sample rate: a new centre every few samples.
      if ((tick_++ & (kCoefStep - 1)) == 0) {
        double db = env_ > 1e-6 ? 20.0 * std::log10(env_ * 1.4142) : -120.0;
        double pos = std::clamp((db - kFloorDb) / -kFloorDb, 0.0, 1.0);
        double fc = BelowNyquist(base_ * std::exp2(range_ * pos), fs);
        g_ = std::tan(kPi * fc / fs);
        a1_ = 1.0 / (1.0 + g_ * (g_ + kDamp));
      }
      // Zero-delay-feedback state-variable filter, band-pass output at unity peak gain.
      const double g = g_, k = kDamp, a1 = a1_;
      for (int c = 0; c < ch; ++c) {
        State& s = st_[c];
        double in = f[c] + feedback_ * std::tanh(s.last);
        double v1 = a1 * (s.ic1 + g * (in - s.ic2));
        double v2 = s.ic2 + g * v1;
        s.ic1 = 2 * v1 - s.ic1;
        s.ic2 = 2 * v2 - s.ic2;
        if (std::fabs(s.ic1) < 1e-25) s.ic1 = 0;
        if (std::fabs(s.ic2) < 1e-25) s.ic2 = 0;
        double band = k * v1;
        s.last = band;
        f[c] = static_cast<float>(dry_ * f[c] + wet_ * band);
      }
    }
  }

private:
  struct State {
    double ic1 = 0, ic2 = 0, last = 0;
  };
  State st_[2];
  double dry_ = 0, wet_ = 0, feedback_ = 0, follow_ = 0, range_ = 0, base_ = 0;
  double env_ = 0, g_ = 0, a1_ = 1;
  unsigned tick_ = 0;
};

}  // namespace

std::unique_ptr<Effect> MakeAutoWah(int channels, int fs, int maxBlock) {
  return std::make_unique<AutoWah>(channels, fs, maxBlock);
}

}  // namespace builtinfx
