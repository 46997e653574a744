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
      Side& side = side_[s];
      int longest = 2;
      for (int c = 0; c < kCombs; ++c) {
        int len = static_cast<int>(std::lround((kCombLength[c] + s * kSpread) * scale));
        side.len[c] = std::max(len, 2);
        longest = std::max(longest, side.len[c]);
      }
      side.size = 1;
      while (side.size < longest + 1) side.size <<= 1;
      side.lines.assign(static_cast<size_t>(side.size) * kCombs, 0.0f);
      for (int a = 0; a < kAllpasses; ++a) {
        int len = static_cast<int>(std::lround((kAllpassLength[a] + s * kSpread) * scale));
        side.ap[a].len = std::max(len, 2);
        side.ap[a].line.Allocate(side.ap[a].len);
      }
    }
    shelfCoef_ = static_cast<float>(std::exp(-2 * kPi * kShelfHz / fs));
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
      Side& side = side_[s];
      for (int c = 0; c < kCombs; ++c) {
        double delayMs = 1000.0 * side.len[c] / sampleRate_;
        double gLow = std::pow(10.0, -3.0 * delayMs / timeMs);
        double gHigh = std::pow(10.0, -3.0 * delayMs / (timeMs * ratio));
        double highShare = gLow > 0 ? gHigh / gLow : 0;
        // The loop filter: full gain below the shelf, highShare of it above.
        side.direct[c] = static_cast<float>(gLow * highShare);
        side.shelved[c] = static_cast<float>(gLow * (1.0 - highShare));
        if (s == 0) energy += 1.0 / (1.0 - gLow * gLow);
      }
    }
    // Steady noise comes out of the network at about its input power, so the mix in dB is
    // the level of the reverb against the dry signal.
    wetGain_ = static_cast<float>(DbToGain(v[1]) / std::sqrt(energy));
  }

  void Clear() override {
    for (Side& s : side_) {
      std::fill(s.lines.begin(), s.lines.end(), 0.0f);
      std::fill(std::begin(s.low), std::end(s.low), 0.0f);
      s.pos = 0;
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
  struct Allpass {
    DelayLine line;
    int len = 2;
  };
  // The eight combs of a side share one ring, sample by sample, so that they run side by side
  // in vector registers: sample i of comb c is at lines[i * kCombs + c].
  struct Side {
    std::vector<float> lines;
    int size = 0, pos = 0;
    int len[kCombs] = {};
    float direct[kCombs] = {}, shelved[kCombs] = {}, low[kCombs] = {};
    Allpass ap[kAllpasses];
  };

  float Network(Side& s, float in) {
    const int mask = s.size - 1;
    const float* lines = s.lines.data();
    auto delayed = [&](int c) {
      return lines[static_cast<size_t>((s.pos - s.len[c]) & mask) * kCombs + c];
    };
    Float4 sum = {};
    for (int h = 0; h < kCombs; h += 4) {
      Float4 y = {delayed(h), delayed(h + 1), delayed(h + 2), delayed(h + 3)};
      Float4 low = FlushBelow(y + shelfCoef_ * (Load4(s.low + h) - y), 1e-25f);
      Store4(s.low + h, low);
      Float4 next = in + Load4(s.direct + h) * y + Load4(s.shelved + h) * low;
      Store4(&s.lines[static_cast<size_t>(s.pos) * kCombs + h], FlushBelow(next, 1e-20f));
      sum += y;
    }
    double v = (sum[0] + sum[1]) + (sum[2] + sum[3]);
    s.pos = (s.pos + 1) & mask;
    for (Allpass& a : s.ap) {
      double d = a.line.Read(a.len);
      a.line.Write(Flush(static_cast<float>(v + kAllpassGain * d)));
      // d - g * (v + g * d), so that only one product and one sum lie on the chain through v
      v = (1.0 - kAllpassGain * kAllpassGain) * d - kAllpassGain * v;
    }
    return static_cast<float>(v);
  }

  Side side_[2];
  float shelfCoef_ = 0;
  float inGain_ = 1, wetGain_ = 0;
};

}  // namespace

std::unique_ptr<Effect> MakeReverb(int channels, int fs, int maxBlock) {
  return std::make_unique<Reverb>(channels, fs, maxBlock);
}

}  // namespace builtinfx
