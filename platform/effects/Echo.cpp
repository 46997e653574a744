// Echo: one delay line per side with its own delay time and feedback, mixed with the dry
// signal. A mono track hears both delays.
#include <cmath>

#include "DspParts.h"
#include "FxMakers.h"

namespace builtinfx {
namespace {

class Echo final : public Effect {
public:
  Echo(int channels, int fs, int maxBlock) : Effect(FX_ECHO, channels, fs, maxBlock) {
    int cap = static_cast<int>(std::ceil(2000.0 * fs / 1000.0)) + 2;
    for (DelayLine& d : line_) d.Allocate(cap);
  }

  int TailFor(const float* v) const override {
    double longest = std::max(v[2], v[3]) * sampleRate_ / 1000.0;
    double feedback = std::min(v[1] / 100.0, 0.995);
    if (v[0] <= 0) return 0;
    if (feedback <= 0.001) return static_cast<int>(longest);
    // Repeats until the echoes fall 60 dB below the first one.
    double repeats = std::ceil(std::log(0.001) / std::log(feedback));
    return static_cast<int>(std::min((repeats + 1) * longest, 600.0 * sampleRate_));
  }

protected:
  void Configure(const float* v) override {
    mix_ = v[0] / 100.0f;
    // A feedback of 100 % would ring for ever; just below it the echoes still last minutes.
    feedback_ = std::min(v[1] / 100.0f, 0.995f);
    for (int s = 0; s < 2; ++s) {
      int d = static_cast<int>(std::lround(v[2 + s] * sampleRate_ / 1000.0));
      delay_[s] = std::clamp(d, 1, line_[s].Capacity());
    }
  }

  void Clear() override {
    for (DelayLine& d : line_) d.Clear();
  }

  void Run(float* x, int frames) override {
    const float dry = 1.0f - mix_, wet = mix_;
    if (channels_ == 2) {
      for (int i = 0; i < frames; ++i) {
        for (int s = 0; s < 2; ++s) {
          float in = x[2 * i + s];
          float y = line_[s].Read(delay_[s]);
          line_[s].Write(Flush(in + feedback_ * y));
          x[2 * i + s] = dry * in + wet * y;
        }
      }
    } else {
      for (int i = 0; i < frames; ++i) {
        float in = x[i];
        float yl = line_[0].Read(delay_[0]);
        float yr = line_[1].Read(delay_[1]);
        line_[0].Write(Flush(in + feedback_ * yl));
        line_[1].Write(Flush(in + feedback_ * yr));
        x[i] = dry * in + wet * 0.5f * (yl + yr);
      }
    }
  }

private:
  DelayLine line_[2];
  int delay_[2] = {1, 1};
  float mix_ = 0, feedback_ = 0;
};

}  // namespace

std::unique_ptr<Effect> MakeEcho(int channels, int fs, int maxBlock) {
  return std::make_unique<Echo>(channels, fs, maxBlock);
}

}  // namespace builtinfx
