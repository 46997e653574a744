// Chorus: each side reads its delay line at a time that a sine LFO swings around the set
// delay by the depth's share of it; the right side's LFO runs a quarter cycle ahead, which
// widens the sound. Feedback sends the delayed signal back into the line.
#include <cmath>

#include "DspParts.h"
#include "FxMakers.h"

namespace builtinfx {
namespace {

constexpr double kMaxDelayMs = 20.0;

class Chorus final : public Effect {
public:
  Chorus(int channels, int fs, int maxBlock) : Effect(FX_CHORUS, channels, fs, maxBlock) {
    int cap = static_cast<int>(std::ceil(2 * kMaxDelayMs * fs / 1000.0)) + 4;
    for (DelayLine& d : line_) d.Allocate(cap);
  }

  int TailFor(const float* v) const override {
    double ms = 2.0 * v[4] + 1;
    double fb = std::fabs(v[2]) / 100.0;
    if (fb > 0.001) ms *= 1.0 + std::log(0.001) / std::log(fb);
    return static_cast<int>(ms * sampleRate_ / 1000.0);
  }

protected:
  void Configure(const float* v) override {
    mix_ = v[0] / 100.0f;
    depth_ = v[1] / 100.0;
    feedback_ = v[2] / 100.0f;
    lfo_.SetStep(2 * kPi * v[3] / sampleRate_);
    centre_ = v[4] * sampleRate_ / 1000.0;
  }

  void Clear() override {
    for (DelayLine& d : line_) d.Clear();
    lfo_.Reset();
  }

  void Run(float* x, int frames) override {
    const int ch = channels_;
    const float dry = 1.0f - mix_, wet = mix_;
    for (int i = 0; i < frames; ++i) {
      for (int c = 0; c < ch; ++c) {
        double d = std::max(1.0, centre_ * (1.0 + depth_ * (c ? lfo_.Cos() : lfo_.Sin())));
        float in = x[i * ch + c];
        float y = line_[c].ReadFrac(d);
        line_[c].Write(Flush(in + feedback_ * y));
        x[i * ch + c] = dry * in + wet * y;
      }
      lfo_.Next();
    }
  }

private:
  DelayLine line_[2];
  Lfo lfo_;
  double depth_ = 0, centre_ = 0;
  float mix_ = 0, feedback_ = 0;
};

}  // namespace

std::unique_ptr<Effect> MakeChorus(int channels, int fs, int maxBlock) {
  return std::make_unique<Chorus>(channels, fs, maxBlock);
}

}  // namespace builtinfx
