// Distortion: a low-pass ahead of the shaper keeps the top end from turning into harsh
// aliasing, the pre-gain sets how hard the signal hits the curve, the edge sets how sharp
// the curve bends, and a band boost after it brings out the added harmonics. The pre-gain
// counts down from the hardest drive: 0 dB drives the curve 60 dB hard, -60 dB meets it at
// unity, where only loud peaks bend. The curve never leaves -1..1; the band boost adds at
// most 6 dB to that.
#include <cmath>

#include "DspParts.h"
#include "FxMakers.h"

namespace builtinfx {
namespace {

constexpr double kPostBoostDb = 6.0;
constexpr double kMostDriveDb = 60.0;

class Distortion final : public Effect {
public:
  Distortion(int channels, int fs, int maxBlock)
      : Effect(FX_DISTORTION, channels, fs, maxBlock) {}

  int TailFor(const float* v) const override { return sampleRate_ / 50; }  // the filters' ringing

protected:
  void Configure(const float* v) override {
    drive_ = DbToGain(v[0] + kMostDriveDb);
    // u / (1 + |u|^p)^(1/p): p = 2 bends softly from the start, p = 10 is nearly a hard clip.
    double e = v[1] / 100.0;
    knee_ = 2.0 + 8.0 * e * e;
    double fs = sampleRate_;
    double centre = BelowNyquist(v[2], fs);
    double octaves = std::log2((centre + v[3] / 2.0) / std::max(1.0, centre - v[3] / 2.0));
    octaves = std::clamp(octaves, 0.05, 8.0);
    for (int c = 0; c < 2; ++c) {
      pre_[c].Lowpass(fs, BelowNyquist(v[4], fs), 0.7071);
      post_[c].Peaking(fs, centre, octaves, kPostBoostDb);
    }
  }

  void Clear() override {
    for (int c = 0; c < 2; ++c) {
      pre_[c].Clear();
      post_[c].Clear();
    }
    clock_ = 0;
  }

  void Run(float* x, int frames) override {
    BiquadBlock(pre_, channels_, x, frames, clock_);
    Shape(x, frames * channels_, static_cast<float>(drive_), static_cast<float>(knee_));
    BiquadBlock(post_, channels_, x, frames, clock_);
    clock_ += static_cast<uint32_t>(frames);
  }

private:
  // The curve over the whole block at once, so that the loop vectorises.
  HM_FX_VECTOR_CLONES static void Shape(float* x, int n, float drive, float p) {
    const float invP = 1.0f / p;
    for (int i = 0; i < n; ++i) x[i] = KneeCurve(x[i] * drive, p, invP);
  }

  Biquad pre_[2], post_[2];
  double drive_ = 1, knee_ = 1;
  uint32_t clock_ = 0;
};

}  // namespace

std::unique_ptr<Effect> MakeDistortion(int channels, int fs, int maxBlock) {
  return std::make_unique<Distortion>(channels, fs, maxBlock);
}

}  // namespace builtinfx
