// Phaser: six first-order all-pass stages whose common break frequency a sine LFO sweeps
// from the base frequency up by the range in octaves; mixed with the dry signal the phase
// shift carves moving notches. The right side's LFO runs a quarter cycle ahead.
#include <cmath>

#include "DspParts.h"
#include "FxMakers.h"

namespace builtinfx {
namespace {

constexpr int kStages = 6;
constexpr unsigned kCoefStep = 8;

class Phaser final : public Effect {
public:
  Phaser(int channels, int fs, int maxBlock) : Effect(FX_PHASER, channels, fs, maxBlock) {}

  int TailFor(const float* v) const override { return sampleRate_ / 10; }

protected:
  void Configure(const float* v) override {
    dry_ = v[0];
    wet_ = v[1];
    feedback_ = v[2];
    step_ = 2 * kPi * v[3] / sampleRate_;
    range_ = v[4];
    base_ = v[5];
  }

  void Clear() override {
    for (State& s : st_) s = State{};
    phase_ = 0;
    tick_ = 0;
  }

  void Run(float* x, int frames) override {
    const int ch = channels_;
    const double fs = sampleRate_;
    for (int i = 0; i < frames; ++i) {
      for (int c = 0; c < ch; ++c) {
        State& s = st_[c];
        // The sweep is slow against the sample rate: new coefficients every few samples.
        if ((tick_ & (kCoefStep - 1)) == 0) {
          double lfo = 0.5 + 0.5 * std::sin(phase_ + c * (kPi / 2));
          double fb = BelowNyquist(base_ * std::exp2(range_ * lfo), fs);
          double t = std::tan(kPi * fb / fs);
          s.a = (t - 1.0) / (t + 1.0);
        }
        const double a = s.a;
        double v = x[i * ch + c] + feedback_ * std::tanh(s.last);
        for (int k = 0; k < kStages; ++k) {
          // y = a*v + z; z = v - a*y  (first-order all-pass, transposed form)
          double y = a * v + s.z[k];
          s.z[k] = v - a * y;
          if (std::fabs(s.z[k]) < 1e-25) s.z[k] = 0;
          v = y;
        }
        s.last = v;
        x[i * ch + c] = static_cast<float>(dry_ * x[i * ch + c] + wet_ * v);
      }
      phase_ += step_;
      if (phase_ >= 2 * kPi) phase_ -= 2 * kPi;
      ++tick_;
    }
  }

private:
  struct State {
    double z[kStages] = {};
    double last = 0;
    double a = 0;
  };
  State st_[2];
  double dry_ = 0, wet_ = 0, feedback_ = 0, step_ = 0, range_ = 0, base_ = 0, phase_ = 0;
  unsigned tick_ = 0;
};

}  // namespace

std::unique_ptr<Effect> MakePhaser(int channels, int fs, int maxBlock) {
  return std::make_unique<Phaser>(channels, fs, maxBlock);
}

}  // namespace builtinfx
