// Distortion: a low-pass ahead of the shaper keeps the top end from turning into harsh
// aliasing, the pre-gain sets how hard the signal hits the curve, the edge sets how sharp
// the curve bends, and a band boost after it brings out the added harmonics.
#include <cmath>

#include "DspParts.h"
#include "FxMakers.h"

namespace hm::fx {
namespace {

constexpr double kPostBoostDb = 9.0;

class Distortion final : public Effect {
public:
  Distortion(int channels, int fs, int maxBlock)
      : Effect(FX_DISTORTION, channels, fs, maxBlock) {}

  int TailFor(const float* v) const override { return sampleRate_ / 50; }  // the filters' ringing

protected:
  void Configure(const float* v) override {
    preGain_ = static_cast<float>(DbToGain(v[0]));
    // Edge 0 % leaves a gentle saturation, 100 % drives the curve 40 dB harder.
    double k = std::pow(10.0, v[1] / 100.0 * 2.0);
    drive_ = static_cast<float>(k);
    norm_ = static_cast<float>(1.0 / std::tanh(k));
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
  }

  void Run(float* x, int frames) override {
    const int ch = channels_;
    for (int i = 0; i < frames; ++i) {
      for (int c = 0; c < ch; ++c) {
        float u = pre_[c].Tick(x[i * ch + c]) * preGain_;
        float shaped = std::tanh(drive_ * u) * norm_;
        x[i * ch + c] = post_[c].Tick(shaped);
      }
    }
  }

private:
  Biquad pre_[2], post_[2];
  float preGain_ = 1, drive_ = 1, norm_ = 1;
};

}  // namespace

std::unique_ptr<Effect> MakeDistortion(int channels, int fs, int maxBlock) {
  return std::make_unique<Distortion>(channels, fs, maxBlock);
}

}  // namespace hm::fx
