// Compressor: feed-forward, both sides linked. The gain reduction the level asks for goes
// through a peak detector that releases at the release time and is then smoothed at the
// attack time, so a steady tone settles on its peak and the two times stay independent.
#include <cmath>

#include "DspParts.h"
#include "FxMakers.h"

namespace builtinfx {
namespace {

class Compressor final : public Effect {
public:
  Compressor(int channels, int fs, int maxBlock)
      : Effect(FX_COMPRESSOR, channels, fs, maxBlock) {}

protected:
  void Configure(const float* v) override {
    makeupDb_ = v[0];
    threshold_ = v[1];
    slope_ = 1.0 - 1.0 / v[2];
    attack_ = OnePoleCoef(v[3], sampleRate_);
    release_ = OnePoleCoef(v[4], sampleRate_);
  }

  void Clear() override { peak_ = smooth_ = 0; }

  void Run(float* x, int frames) override {
    const int ch = channels_;
    for (int i = 0; i < frames; ++i) {
      float* f = x + i * ch;
      float level = std::fabs(f[0]);
      if (ch == 2) level = std::max(level, std::fabs(f[1]));
      double over = level > 1e-9f ? 20.0 * std::log10(level) - threshold_ : -200.0;
      double want = over > 0 ? over * slope_ : 0.0;
      peak_ = std::max(want, release_ * peak_ + (1.0 - release_) * want);
      smooth_ = attack_ * smooth_ + (1.0 - attack_) * peak_;
      if (smooth_ < 1e-9) smooth_ = 0;
      float g = static_cast<float>(DbToGain(makeupDb_ - smooth_));
      for (int c = 0; c < ch; ++c) f[c] *= g;
    }
  }

private:
  double makeupDb_ = 0, threshold_ = 0, slope_ = 0, attack_ = 0, release_ = 0;
  double peak_ = 0, smooth_ = 0;  // gain reduction in dB
};

}  // namespace

std::unique_ptr<Effect> MakeCompressor(int channels, int fs, int maxBlock) {
  return std::make_unique<Compressor>(channels, fs, maxBlock);
}

}  // namespace builtinfx
