// Rotation: the sound circles the listener, its level swinging from one side to the other
// at the rate in cycles a second. A mono track hears the swing as a rise and fall of level.
#include <cmath>

#include "DspParts.h"
#include "FxMakers.h"

namespace builtinfx {
namespace {

class Rotation final : public Effect {
public:
  Rotation(int channels, int fs, int maxBlock) : Effect(FX_ROTATION, channels, fs, maxBlock) {}

protected:
  void Configure(const float* v) override { step_ = 2 * kPi * v[0] / sampleRate_; }
  void Clear() override { phase_ = 0; }

  void Run(float* x, int frames) override {
    for (int i = 0; i < frames; ++i) {
      double s = std::sin(phase_);
      phase_ += step_;
      if (phase_ >= 2 * kPi) phase_ -= 2 * kPi;
      if (channels_ == 2) {
        // Equal-power pan around the centre, scaled so the centre is unity.
        double a = (1.0 + s) * kPi / 4;
        x[2 * i] *= static_cast<float>(std::sqrt(2.0) * std::cos(a));
        x[2 * i + 1] *= static_cast<float>(std::sqrt(2.0) * std::sin(a));
      } else {
        x[i] *= static_cast<float>(1.0 + 0.5 * s);
      }
    }
  }

private:
  double phase_ = 0, step_ = 0;
};

}  // namespace

std::unique_ptr<Effect> MakeRotation(int channels, int fs, int maxBlock) {
  return std::make_unique<Rotation>(channels, fs, maxBlock);
}

}  // namespace builtinfx
