// Phaser: six first-order all-pass stages whose common break frequency a sine LFO sweeps
// from the base frequency up by the range in octaves; mixed with the dry signal the phase
// shift carves moving notches. The right side's LFO runs a quarter cycle ahead.
#include <array>
#include <cmath>
#include <vector>

#include "DspParts.h"
#include "FxMakers.h"

namespace builtinfx {
namespace {

constexpr int kStages = 6;
constexpr uint32_t kCoefStep = 8;

class Phaser final : public Effect {
public:
  Phaser(int channels, int fs, int maxBlock)
      : Effect(FX_PHASER, channels, fs, maxBlock), coefs_(maxBlock / kCoefStep + 1) {}

  int TailFor(const float* v) const override { return sampleRate_ / 10; }

protected:
  void Configure(const float* v) override {
    dry_ = v[0];
    wet_ = v[1];
    feedback_ = v[2];
    lfo_.SetStep(2 * kPi * v[3] / sampleRate_);
    range_ = v[4];
    base_ = v[5];
  }

  void Clear() override {
    for (State& s : st_) s = State{};
    lfo_.Reset();
    tick_ = 0;
  }

  void Run(float* x, int frames) override {
    // The sweep is slow against the sample rate: new coefficients every few samples, worked
    // out for the block first so that each side then runs on its own with its state held in
    // registers.
    int ticks = 0;
    for (int i = 0; i < frames; ++i) {
      if (((tick_ + i) & (kCoefStep - 1)) == 0) {
        coefs_[ticks][0] = Coefficient(lfo_.Sin());
        coefs_[ticks][1] = Coefficient(lfo_.Cos());
        ++ticks;
      }
      lfo_.Next();
    }
    for (int c = 0; c < channels_; ++c) RunSide(st_[c], c, x, frames);
    tick_ += static_cast<uint32_t>(frames);
  }

private:
  struct State {
    double z[kStages] = {};
    double last = 0;
    double a = 0;
  };

  // The all-pass coefficient for an LFO value in -1..1.
  double Coefficient(double lfo) const {
    const double fs = sampleRate_;
    double fb = BelowNyquist(base_ * std::exp2(range_ * (0.5 + 0.5 * lfo)), fs);
    double t = std::tan(kPi * fb / fs);
    return (t - 1.0) / (t + 1.0);
  }

  void RunSide(State& st, int c, float* x, int frames) const {
    const int ch = channels_;
    const float feedback = static_cast<float>(feedback_);
    const double dry = dry_, wet = wet_;
    State s = st;
    for (int i = 0, tick = 0; i < frames; ++i) {
      const uint32_t t = tick_ + static_cast<uint32_t>(i);
      if ((t & (kCoefStep - 1)) == 0) s.a = coefs_[tick++][c];
      const double a = s.a;
      float in = x[i * ch + c];
      double v = in;
      if (feedback != 0.0f) v += feedback * FastTanh(static_cast<float>(s.last));
      for (int k = 0; k < kStages; ++k) {
        // y = a*v + z; z = v - a*y  (first-order all-pass, transposed form)
        double y = a * v + s.z[k];
        s.z[k] = v - a * y;
        v = y;
      }
      s.last = v;
      x[i * ch + c] = static_cast<float>(dry * in + wet * v);
      if ((t + 1) % kFlushPeriod == 0)
        for (double& z : s.z)
          if (std::fabs(z) < 1e-25) z = 0;
    }
    st = s;
  }

  std::vector<std::array<double, 2>> coefs_;  // per coefficient step of a block, per side
  State st_[2];
  Lfo lfo_;
  double dry_ = 0, wet_ = 0, feedback_ = 0, range_ = 0, base_ = 0;
  uint32_t tick_ = 0;  // frames since the start
};

}  // namespace

std::unique_ptr<Effect> MakePhaser(int channels, int fs, int maxBlock) {
  return std::make_unique<Phaser>(channels, fs, maxBlock);
}

}  // namespace builtinfx
