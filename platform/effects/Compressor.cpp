// Compressor: feed-forward, both sides linked. The gain reduction the level asks for goes
// through a peak detector that releases at the release time and is then smoothed at the
// attack time, so a steady tone settles on its peak and the two times stay independent.
#include <cmath>
#include <vector>

#include "DspParts.h"
#include "FxMakers.h"

namespace builtinfx {
namespace {

class Compressor final : public Effect {
public:
  Compressor(int channels, int fs, int maxBlock)
      : Effect(FX_COMPRESSOR, channels, fs, maxBlock), reduction_(maxBlock) {}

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
    float* r = reduction_.data();
    // The reduction each sample asks for, then the detector over it, then the gains: only
    // the middle pass runs sample after sample; the others vectorise.
    Wanted(x, frames, ch, static_cast<float>(threshold_), static_cast<float>(slope_), r);
    for (int i = 0; i < frames; ++i) {
      double want = r[i];
      peak_ = std::max(want, release_ * peak_ + (1.0 - release_) * want);
      smooth_ = attack_ * smooth_ + (1.0 - attack_) * peak_;
      if (smooth_ < 1e-9) smooth_ = 0;
      r[i] = static_cast<float>(smooth_);
    }
    Apply(x, frames, ch, static_cast<float>(makeupDb_), r);
  }

private:
  static constexpr float kDbPerOctave = 6.02059991f;  // 20 log10(2)

  HM_FX_VECTOR_CLONES static void Wanted(const float* x, int frames, int ch, float threshold,
                                         float slope, float* want) {
    for (int i = 0; i < frames; ++i) {
      float level = std::fabs(x[i * ch]);
      if (ch == 2) level = std::max(level, std::fabs(x[i * ch + 1]));
      float over = level > 1e-9f ? kDbPerOctave * FastLog2(level) - threshold : -200.0f;
      want[i] = over > 0 ? over * slope : 0.0f;
    }
  }

  HM_FX_VECTOR_CLONES static void Apply(float* x, int frames, int ch, float makeupDb,
                                        const float* reduction) {
    for (int i = 0; i < frames; ++i) {
      float g = FastExp2((makeupDb - reduction[i]) * (1.0f / kDbPerOctave));
      for (int c = 0; c < ch; ++c) x[i * ch + c] *= g;
    }
  }

  std::vector<float> reduction_;  // dB a sample, for one block
  double makeupDb_ = 0, threshold_ = 0, slope_ = 0, attack_ = 0, release_ = 0;
  double peak_ = 0, smooth_ = 0;  // gain reduction in dB
};

}  // namespace

std::unique_ptr<Effect> MakeCompressor(int channels, int fs, int maxBlock) {
  return std::make_unique<Compressor>(channels, fs, maxBlock);
}

}  // namespace builtinfx
