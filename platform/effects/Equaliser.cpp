// Equaliser: one peaking band, the centre in Hz, the width in semitones between the
// half-gain points, the gain in dB at the centre.
#include "DspParts.h"
#include "FxMakers.h"

namespace builtinfx {
namespace {

class Equaliser final : public Effect {
public:
  Equaliser(int channels, int fs, int maxBlock) : Effect(FX_EQUALISER, channels, fs, maxBlock) {}

  int TailFor(const float* v) const override { return sampleRate_ / 20; }

protected:
  void Configure(const float* v) override {
    double fs = sampleRate_;
    for (Biquad& b : band_) {
      double keep[4] = {b.x1, b.x2, b.y1, b.y2};
      b.Peaking(fs, BelowNyquist(v[0], fs), v[1] / 12.0, v[2]);
      b.x1 = keep[0], b.x2 = keep[1], b.y1 = keep[2], b.y2 = keep[3];
    }
  }

  void Clear() override {
    for (Biquad& b : band_) b.Clear();
    clock_ = 0;
  }

  void Run(float* x, int frames) override {
    BiquadBlock(band_, channels_, x, frames, clock_);
    clock_ += static_cast<uint32_t>(frames);
  }

private:
  Biquad band_[2];
  uint32_t clock_ = 0;
};

}  // namespace

std::unique_ptr<Effect> MakeEqualiser(int channels, int fs, int maxBlock) {
  return std::make_unique<Equaliser>(channels, fs, maxBlock);
}

}  // namespace builtinfx
