// Reverb: a Schroeder-Moorer network, eight parallel damped combs into four series
// all-passes per side. Every comb's loop gain is set from the reverb time, so the tail falls
// 60 dB in that time at low frequencies; a shelf in each loop makes the highs die in the
// ratio's share of it. The two sides use slightly different lengths for width.
#include <cmath>

#include "DspParts.h"
#include "FxMakers.h"

namespace builtinfx {
namespace {

constexpr int kCombs = 8;
constexpr int kAllpasses = 4;
// Lengths at 44.1 kHz, mutually prime, spread over 25..37 ms for the combs.
constexpr int kCombLength[kCombs] = {1103, 1171, 1249, 1327, 1399, 1453, 1531, 1613};
constexpr int kAllpassLength[kAllpasses] = {557, 443, 347, 227};
constexpr int kSpread = 29;           // extra samples on the right side
constexpr double kAllpassGain = 0.6;
constexpr double kShelfHz = 5000.0;   // where "high frequencies" begin

class Reverb final : public Effect {
public:
  Reverb(int channels, int fs, int maxBlock) : Effect(FX_REVERB, channels, fs, maxBlock) {
    double scale = fs / 44100.0;
    for (int s = 0; s < 2; ++s) {
      for (int c = 0; c < kCombs; ++c) {
        int len = static_cast<int>(std::lround((kCombLength[c] + s * kSpread) * scale));
        side_[s].comb[c].len = std::max(len, 2);
        side_[s].comb[c].line.Allocate(side_[s].comb[c].len);
      }
      for (int a = 0; a < kAllpasses; ++a) {
        int len = static_cast<int>(std::lround((kAllpassLength[a] + s * kSpread) * scale));
        side_[s].ap[a].len = std::max(len, 2);
        side_[s].ap[a].line.Allocate(side_[s].ap[a].len);
      }
    }
    shelfCoef_ = std::exp(-2 * kPi * kShelfHz / fs);
  }

  int TailFor(const float* v) const override {
    double ms = v[2] + 1000.0 * (kCombLength[kCombs - 1] + kSpread) / 44100.0 +
                1000.0 * 1400 / 44100.0;
    return static_cast<int>(ms * sampleRate_ / 1000.0);
  }

protected:
  void Configure(const float* v) override {
    inGain_ = static_cast<float>(DbToGain(v[0]));
    double timeMs = v[2];
    double ratio = v[3];
    double energy = 0;
    for (int s = 0; s < 2; ++s) {
      for (int c = 0; c < kCombs; ++c) {
        Comb& k = side_[s].comb[c];
        double delayMs = 1000.0 * k.len / sampleRate_;
        double gLow = std::pow(10.0, -3.0 * delayMs / timeMs);
        double gHigh = std::pow(10.0, -3.0 * delayMs / (timeMs * ratio));
        k.gain = gLow;
        k.highShare = gLow > 0 ? gHigh / gLow : 0;
        if (s == 0) energy += 1.0 / (1.0 - gLow * gLow);
      }
    }
    // Steady noise comes out of the network at about its input power, so the mix in dB is
    // the level of the reverb against the dry signal.
    wetGain_ = static_cast<float>(DbToGain(v[1]) / std::sqrt(energy));
  }

  void Clear() override {
    for (Side& s : side_) {
      for (Comb& c : s.comb) {
        c.line.Clear();
        c.low = 0;
      }
      for (Allpass& a : s.ap) a.line.Clear();
    }
  }

  void Run(float* x, int frames) override {
    const int ch = channels_;
    for (int i = 0; i < frames; ++i) {
      float* f = x + i * ch;
      float in = (ch == 2 ? 0.5f * (f[0] + f[1]) : f[0]) * inGain_;
      for (int s = 0; s < ch; ++s) {
        float wet = Network(side_[s], in);
        f[s] = f[s] * inGain_ + wet * wetGain_;
      }
    }
  }

private:
  struct Comb {
    DelayLine line;
    int len = 2;
    double gain = 0, highShare = 0, low = 0;
  };
  struct Allpass {
    DelayLine line;
    int len = 2;
  };
  struct Side {
    Comb comb[kCombs];
    Allpass ap[kAllpasses];
  };

  float Network(Side& s, float in) {
    double sum = 0;
    for (Comb& c : s.comb) {
      double y = c.line.Read(c.len);
      // Loop filter: full gain below the shelf, highShare of it above.
      c.low = y + shelfCoef_ * (c.low - y);
      if (std::fabs(c.low) < 1e-25) c.low = 0;
      double loop = c.gain * (c.highShare * y + (1.0 - c.highShare) * c.low);
      c.line.Write(Flush(static_cast<float>(in + loop)));
      sum += y;
    }
    double v = sum;
    for (Allpass& a : s.ap) {
      double d = a.line.Read(a.len);
      double w = v + kAllpassGain * d;
      a.line.Write(Flush(static_cast<float>(w)));
      v = d - kAllpassGain * w;
    }
    return static_cast<float>(v);
  }

  Side side_[2];
  double shelfCoef_ = 0;
  float inGain_ = 1, wetGain_ = 0;
};

}  // namespace

std::unique_ptr<Effect> MakeReverb(int channels, int fs, int maxBlock) {
  return std::make_unique<Reverb>(channels, fs, maxBlock);
}

}  // namespace builtinfx
