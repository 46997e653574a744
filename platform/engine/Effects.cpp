#include "Effects.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>

#include "Sequence.h"
#include "VstHost.h"

namespace am {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kRate = float(kSampleRate);

float DbToGain(float db) { return std::pow(10.0f, db / 20.0f); }
float P(const std::vector<float>& p, size_t i, float fallback) { return i < p.size() && std::isfinite(p[i]) ? p[i] : fallback; }

// A fractional delay line.
struct Delay {
  std::vector<float> buf;
  size_t w = 0;
  void Size(size_t n) { buf.assign(std::max<size_t>(n, 4), 0.0f); w = 0; }
  void Push(float x) { buf[w] = x; w = (w + 1) % buf.size(); }
  float Tap(float samples) const {  // samples ago, >= 1
    samples = std::clamp(samples, 1.0f, float(buf.size() - 2));
    float pos = float(w) - samples;
    while (pos < 0) pos += float(buf.size());
    size_t i = size_t(pos);
    float f = pos - float(i);
    return buf[i % buf.size()] * (1 - f) + buf[(i + 1) % buf.size()] * f;
  }
  void Clear() { std::fill(buf.begin(), buf.end(), 0.0f); }
};

// Biquad filters from the well-known audio cookbook formulas.
struct Biquad {
  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
  float Run(float x) {
    float y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
  void Set(double b0_, double b1_, double b2_, double a0, double a1_, double a2_) {
    b0 = float(b0_ / a0); b1 = float(b1_ / a0); b2 = float(b2_ / a0); a1 = float(a1_ / a0); a2 = float(a2_ / a0);
  }
  void Peaking(double f, double octaves, double db) {
    double A = std::pow(10.0, db / 40), w = 2 * kPi * std::clamp(f, 10.0, 20000.0) / kRate;
    double alpha = std::sin(w) * std::sinh(std::log(2.0) / 2 * std::max(octaves, 0.01) * w / std::sin(w));
    Set(1 + alpha * A, -2 * std::cos(w), 1 - alpha * A, 1 + alpha / A, -2 * std::cos(w), 1 - alpha / A);
  }
  void Lowpass(double f, double q = 0.707) {
    double w = 2 * kPi * std::clamp(f, 10.0, 20000.0) / kRate, alpha = std::sin(w) / (2 * q);
    Set((1 - std::cos(w)) / 2, 1 - std::cos(w), (1 - std::cos(w)) / 2, 1 + alpha, -2 * std::cos(w), 1 - alpha);
  }
  void Bandpass(double f, double q) {
    double w = 2 * kPi * std::clamp(f, 10.0, 20000.0) / kRate, alpha = std::sin(w) / (2 * std::max(q, 0.1));
    Set(alpha, 0, -alpha, 1 + alpha, -2 * std::cos(w), 1 - alpha);
  }
  void Clear() { z1 = z2 = 0; }
};

class Echo : public Effect {
 public:
  Echo() { for (auto& d : d_) d.Size(size_t(2.1 * kRate)); }
  void SetParams(const std::vector<float>& p) override {
    mix_ = std::clamp(P(p, 0, 20), 0.0f, 100.0f) / 100;
    fb_ = std::clamp(P(p, 1, 6), 0.0f, 100.0f) / 100;
    len_[0] = std::clamp(P(p, 2, 250), 1.0f, 2000.0f) * kRate / 1000;
    len_[1] = std::clamp(P(p, 3, 250), 1.0f, 2000.0f) * kRate / 1000;
  }
  void Process(float* io, int frames) override {
    for (int i = 0; i < frames; ++i)
      for (int c = 0; c < 2; ++c) {
        float x = io[2 * i + c], wet = d_[c].Tap(len_[c]);
        d_[c].Push(x + wet * fb_);
        io[2 * i + c] = x * (1 - mix_) + wet * mix_;
      }
  }
  void Reset() override { for (auto& d : d_) d.Clear(); }

 private:
  Delay d_[2];
  float mix_ = 0.2f, fb_ = 0.06f, len_[2] = {11025, 11025};
};

class Distortion : public Effect {
 public:
  void SetParams(const std::vector<float>& p) override {
    gain_ = DbToGain(std::clamp(P(p, 0, -18), -60.0f, 0.0f));
    drive_ = 1 + std::clamp(P(p, 1, 15), 0.0f, 100.0f) / 100 * 30;
    float centre = std::clamp(P(p, 2, 2400), 100.0f, 8000.0f), width = std::clamp(P(p, 3, 2400), 100.0f, 8000.0f);
    for (auto& f : post_) f.Bandpass(centre, centre / width);
    for (auto& f : pre_) f.Lowpass(std::clamp(P(p, 4, 8000), 100.0f, 8000.0f));
  }
  void Process(float* io, int frames) override {
    float norm = std::tanh(drive_);
    for (int i = 0; i < frames; ++i)
      for (int c = 0; c < 2; ++c) {
        float x = pre_[c].Run(io[2 * i + c]);
        float y = std::tanh(drive_ * x) / norm;
        io[2 * i + c] = (y + post_[c].Run(y)) * gain_;  // the band lifted above the rest
      }
  }
  void Reset() override { for (int c = 0; c < 2; ++c) { pre_[c].Clear(); post_[c].Clear(); } }

 private:
  Biquad pre_[2], post_[2];
  float gain_ = 1, drive_ = 2;
};

class Rotation : public Effect {
 public:
  void SetParams(const std::vector<float>& p) override { rate_ = std::clamp(P(p, 0, 1), 0.0f, 5.0f); }
  void Process(float* io, int frames) override {
    for (int i = 0; i < frames; ++i) {
      double pan = std::sin(phase_);  // -1 left .. 1 right, equal power
      float l = float(std::cos((pan + 1) * kPi / 4)), r = float(std::sin((pan + 1) * kPi / 4));
      float m = 0.5f * (io[2 * i] + io[2 * i + 1]);
      io[2 * i] = m * l * float(std::sqrt(2.0));
      io[2 * i + 1] = m * r * float(std::sqrt(2.0));
      phase_ += 2 * kPi * rate_ / kRate;
      if (phase_ > 2 * kPi) phase_ -= 2 * kPi;
    }
  }
  void Reset() override { phase_ = 0; }

 private:
  float rate_ = 1;
  double phase_ = 0;
};

// A Schroeder-Moorer reverb: parallel damped combs, then allpasses, per channel.
class Reverb : public Effect {
 public:
  Reverb() {
    static const int combs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int passes[4] = {556, 441, 341, 225};
    for (int c = 0; c < 2; ++c) {
      for (int k = 0; k < 8; ++k) comb_[c][k].Size(size_t(combs[k] + 23 * c) + 2), len_[c][k] = combs[k] + 23 * c;
      for (int k = 0; k < 4; ++k) ap_[c][k].Size(size_t(passes[k] + 23 * c) + 2), apLen_[c][k] = passes[k] + 23 * c;
    }
  }
  void SetParams(const std::vector<float>& p) override {
    in_ = DbToGain(std::clamp(P(p, 0, 0), -96.0f, 0.0f));
    wet_ = DbToGain(std::clamp(P(p, 1, -21), -96.0f, 0.0f));
    float t = std::clamp(P(p, 2, 1573), 0.001f, 3000.0f) / 1000;
    float hf = std::clamp(P(p, 3, 0.001f), 0.001f, 0.999f);
    for (int c = 0; c < 2; ++c)
      for (int k = 0; k < 8; ++k) g_[c][k] = std::pow(10.0f, -3.0f * len_[c][k] / kRate / t);
    damp_ = 1 - hf;  // a low ratio darkens the tail
  }
  void Process(float* io, int frames) override {
    for (int i = 0; i < frames; ++i)
      for (int c = 0; c < 2; ++c) {
        float x = io[2 * i + c] * in_, acc = 0;
        for (int k = 0; k < 8; ++k) {
          float y = comb_[c][k].Tap(float(len_[c][k]));
          lp_[c][k] = y * (1 - damp_ * 0.5f) + lp_[c][k] * damp_ * 0.5f;
          comb_[c][k].Push(x * 0.015f + lp_[c][k] * g_[c][k]);
          acc += y;
        }
        for (int k = 0; k < 4; ++k) {
          float b = ap_[c][k].Tap(float(apLen_[c][k]));
          ap_[c][k].Push(acc + b * 0.5f);
          acc = b - acc * 0.5f;
        }
        io[2 * i + c] = x + acc * wet_;
      }
  }
  void Reset() override {
    for (int c = 0; c < 2; ++c) {
      for (int k = 0; k < 8; ++k) comb_[c][k].Clear(), lp_[c][k] = 0;
      for (int k = 0; k < 4; ++k) ap_[c][k].Clear();
    }
  }

 private:
  Delay comb_[2][8], ap_[2][4];
  int len_[2][8], apLen_[2][4];
  float g_[2][8] = {}, lp_[2][8] = {};
  float in_ = 1, wet_ = 0.1f, damp_ = 0.5f;
};

class Compressor : public Effect {
 public:
  void SetParams(const std::vector<float>& p) override {
    gain_ = DbToGain(std::clamp(P(p, 0, 0), -60.0f, 60.0f));
    threshold_ = std::clamp(P(p, 1, -12), -60.0f, 0.0f);
    ratio_ = std::clamp(P(p, 2, 6), 1.0f, 20.0f);
    attack_ = std::exp(-1.0f / (std::clamp(P(p, 3, 10), 0.01f, 1000.0f) / 1000 * kRate));
    release_ = std::exp(-1.0f / (std::clamp(P(p, 4, 200), 0.01f, 5000.0f) / 1000 * kRate));
  }
  void Process(float* io, int frames) override {
    for (int i = 0; i < frames; ++i) {
      float peak = std::max(std::fabs(io[2 * i]), std::fabs(io[2 * i + 1]));
      env_ = peak > env_ ? attack_ * env_ + (1 - attack_) * peak : release_ * env_ + (1 - release_) * peak;
      float db = 20 * std::log10(std::max(env_, 1e-9f)), over = db - threshold_;
      float g = over > 0 ? DbToGain(-over * (1 - 1 / ratio_)) : 1.0f;
      io[2 * i] *= g * gain_;
      io[2 * i + 1] *= g * gain_;
    }
  }
  void Reset() override { env_ = 0; }

 private:
  float gain_ = 1, threshold_ = -12, ratio_ = 6, attack_ = 0.9f, release_ = 0.99f, env_ = 0;
};

// A band-pass filter whose centre follows the input's envelope.
class AutoWah : public Effect {
 public:
  void SetParams(const std::vector<float>& p) override {
    dry_ = std::clamp(P(p, 0, 0.5f), -2.0f, 2.0f);
    wet_ = std::clamp(P(p, 1, 1.5f), -2.0f, 2.0f);
    fb_ = std::clamp(P(p, 2, 0.5f), -1.0f, 1.0f);
    follow_ = 1 - std::exp(-std::clamp(P(p, 3, 2), 0.001f, 9.999f) * 10 / kRate);
    range_ = std::clamp(P(p, 4, 4.3f), 0.001f, 9.999f);
    base_ = std::clamp(P(p, 5, 50), 1.0f, 999.0f);
  }
  void Process(float* io, int frames) override {
    for (int i = 0; i < frames; ++i) {
      float level = std::max(std::fabs(io[2 * i]), std::fabs(io[2 * i + 1]));
      env_ += (std::min(1.0f, level * 4) - env_) * follow_;
      if (i % 32 == 0) {
        double f = std::min(base_ * std::pow(2.0, range_ * env_), 16000.0);
        for (auto& b : bp_) b.Bandpass(f, 2 + 8 * std::fabs(fb_));
      }
      for (int c = 0; c < 2; ++c) {
        float x = io[2 * i + c];
        io[2 * i + c] = x * dry_ + bp_[c].Run(x) * wet_;
      }
    }
  }
  void Reset() override { env_ = 0; for (auto& b : bp_) b.Clear(); }

 private:
  Biquad bp_[2];
  float dry_ = 0.5f, wet_ = 1.5f, fb_ = 0.5f, follow_ = 0.001f, range_ = 4, base_ = 50, env_ = 0;
};

class Chorus : public Effect {
 public:
  Chorus() { for (auto& d : d_) d.Size(size_t(0.06 * kRate)); }
  void SetParams(const std::vector<float>& p) override {
    mix_ = std::clamp(P(p, 0, 50), 0.0f, 100.0f) / 100;
    depth_ = std::clamp(P(p, 1, 10), 0.0f, 100.0f) / 100;
    fb_ = std::clamp(P(p, 2, 25), -99.0f, 99.0f) / 100;
    rate_ = std::clamp(P(p, 3, 1.1f), 0.0f, 10.0f);
    delay_ = std::clamp(P(p, 4, 16), 0.0f, 20.0f) * kRate / 1000;
  }
  void Process(float* io, int frames) override {
    for (int i = 0; i < frames; ++i) {
      for (int c = 0; c < 2; ++c) {
        // The right side runs a quarter turn behind, for width.
        double lfo = std::sin(phase_ + c * kPi / 2);
        float tap = 1 + delay_ * (1 + depth_ * float(lfo)) ;
        float x = io[2 * i + c], wet = d_[c].Tap(tap);
        d_[c].Push(x + wet * fb_);
        io[2 * i + c] = x * (1 - mix_) + wet * mix_;
      }
      phase_ += 2 * kPi * rate_ / kRate;
      if (phase_ > 2 * kPi) phase_ -= 2 * kPi;
    }
  }
  void Reset() override { for (auto& d : d_) d.Clear(); phase_ = 0; }

 private:
  Delay d_[2];
  float mix_ = 0.5f, depth_ = 0.1f, fb_ = 0.25f, rate_ = 1.1f, delay_ = 700;
  double phase_ = 0;
};

class Equaliser : public Effect {
 public:
  void SetParams(const std::vector<float>& p) override {
    float f = std::clamp(P(p, 0, 2220), 80.0f, 16000.0f), bw = std::clamp(P(p, 1, 12), 1.0f, 36.0f);
    float g = std::clamp(P(p, 2, 0), -15.0f, 15.0f);
    for (auto& b : f_) b.Peaking(f, bw / 12.0, g);
  }
  void Process(float* io, int frames) override {
    for (int i = 0; i < frames; ++i)
      for (int c = 0; c < 2; ++c) io[2 * i + c] = f_[c].Run(io[2 * i + c]);
  }
  void Reset() override { for (auto& b : f_) b.Clear(); }

 private:
  Biquad f_[2];
};

// Six first-order allpass stages swept by a sine between base and base * 2^range.
class Phaser : public Effect {
 public:
  void SetParams(const std::vector<float>& p) override {
    dry_ = std::clamp(P(p, 0, 0.999f), -2.0f, 2.0f);
    wet_ = std::clamp(P(p, 1, 0.999f), -2.0f, 2.0f);
    fb_ = std::clamp(P(p, 2, 0), -0.95f, 0.95f);
    rate_ = std::clamp(P(p, 3, 1), 0.001f, 9.999f);
    range_ = std::clamp(P(p, 4, 4), 0.001f, 9.999f);
    base_ = std::clamp(P(p, 5, 100), 1.0f, 999.0f);
  }
  void Process(float* io, int frames) override {
    for (int i = 0; i < frames; ++i) {
      double f = std::min(base_ * std::pow(2.0, range_ * (std::sin(phase_) + 1) / 2), 18000.0);
      double t = std::tan(kPi * f / kRate);
      float a = float((t - 1) / (t + 1));
      for (int c = 0; c < 2; ++c) {
        float x = io[2 * i + c], y = x + last_[c] * fb_;
        for (int k = 0; k < 6; ++k) {
          float o = a * y + z_[c][k];
          z_[c][k] = y - a * o;
          y = o;
        }
        last_[c] = y;
        io[2 * i + c] = x * dry_ + y * wet_;
      }
      phase_ += 2 * kPi * rate_ / kRate;
      if (phase_ > 2 * kPi) phase_ -= 2 * kPi;
    }
  }
  void Reset() override { for (auto& c : z_) for (auto& v : c) v = 0; last_[0] = last_[1] = 0; phase_ = 0; }

 private:
  float dry_ = 1, wet_ = 1, fb_ = 0, rate_ = 1, range_ = 4, base_ = 100, z_[2][6] = {}, last_[2] = {};
  double phase_ = 0;
};

// Pitch shift through Rubber Band in its real-time mode; the stretcher's delay is taken out
// by discarding its first output, so the shifted sound stays in time.
class PitchShift : public Effect {
 public:
  PitchShift() { Make(); }
  void SetParams(const std::vector<float>& p) override {
    float st = std::clamp(P(p, 0, 0), -36.0f, 36.0f);
    if (st != semitones_) {
      semitones_ = st;
      rb_->setPitchScale(std::pow(2.0, st / 12.0));
    }
  }
  void Process(float* io, int frames) override {
    if (semitones_ == 0) return;
    in_[0].resize(size_t(frames));
    in_[1].resize(size_t(frames));
    for (int i = 0; i < frames; ++i) { in_[0][size_t(i)] = io[2 * i]; in_[1][size_t(i)] = io[2 * i + 1]; }
    int done = 0;
    while (done < frames) {
      int n = std::min(frames - done, 1024);
      const float* ptrs[2] = {in_[0].data() + done, in_[1].data() + done};
      rb_->process(ptrs, size_t(n), false);
      done += n;
      Drain();
    }
    for (int i = 0; i < frames; ++i) {
      float l = 0, r = 0;
      if (!outL_.empty()) { l = outL_.front(); r = outR_.front(); outL_.erase(outL_.begin()); outR_.erase(outR_.begin()); }
      io[2 * i] = l;
      io[2 * i + 1] = r;
    }
  }
  void Reset() override { Make(); }

 private:
  void Make() {
    using RB = RubberBand::RubberBandStretcher;
    rb_ = std::make_unique<RB>(size_t(kSampleRate), 2, RB::OptionProcessRealTime | RB::OptionPitchHighConsistency);
    rb_->setPitchScale(std::pow(2.0, semitones_ / 12.0));
    skip_ = rb_->getLatency();
    outL_.clear();
    outR_.clear();
  }
  void Drain() {
    int avail;
    while ((avail = rb_->available()) > 0) {
      tmp_[0].resize(size_t(avail));
      tmp_[1].resize(size_t(avail));
      float* ptrs[2] = {tmp_[0].data(), tmp_[1].data()};
      size_t got = rb_->retrieve(ptrs, size_t(avail));
      for (size_t k = 0; k < got; ++k) {
        if (skip_ > 0) { --skip_; continue; }
        outL_.push_back(tmp_[0][k]);
        outR_.push_back(tmp_[1][k]);
      }
    }
  }
  std::unique_ptr<RubberBand::RubberBandStretcher> rb_;
  float semitones_ = 0;
  size_t skip_ = 0;
  std::vector<float> in_[2], tmp_[2], outL_, outR_;
};

class VstFx : public Effect {
 public:
  bool Open(const FxSpec& spec) { return host_.Open(spec.vstPath, spec.program); }
  void Process(float* io, int frames) override { host_.Process(io, frames); }
  void SetParams(const std::vector<float>& p) override { host_.SetParams(p); }
  void Reset() override {}

 private:
  VstEffectHost host_;
};

}  // namespace

int FxParamCount(int kind) {
  static const int counts[9] = {4, 5, 1, 4, 5, 6, 5, 3, 6};
  if (kind >= 0 && kind <= 8) return counts[kind];
  if (kind == 256) return 1;
  return -1;
}

std::vector<float> FxDefaults(int kind) {
  switch (kind) {
    case 0: return {20, 6, 250, 250};
    case 1: return {-60, 60, 6466, 1327, 7080};
    case 2: return {0.2f};
    case 3: return {0, -44, 1428, 0.001f};
    case 4: return {0, -12, 6, 10, 200};
    case 5: return {0.5f, 1.5f, 0.5f, 2, 4.3f, 50};
    case 6: return {25, 10, 10, 1.1f, 10};
    case 7: return {2220, 14, 10};
    case 8: return {0.999f, 0.999f, 0, 1, 4, 100};
    case 256: return {0};
  }
  return {};
}

std::unique_ptr<Effect> MakeEffect(const FxSpec& spec) {
  std::unique_ptr<Effect> e;
  switch (spec.kind) {
    case 0: e = std::make_unique<Echo>(); break;
    case 1: e = std::make_unique<Distortion>(); break;
    case 2: e = std::make_unique<Rotation>(); break;
    case 3: e = std::make_unique<Reverb>(); break;
    case 4: e = std::make_unique<Compressor>(); break;
    case 5: e = std::make_unique<AutoWah>(); break;
    case 6: e = std::make_unique<Chorus>(); break;
    case 7: e = std::make_unique<Equaliser>(); break;
    case 8: e = std::make_unique<Phaser>(); break;
    case 256: e = std::make_unique<PitchShift>(); break;
    default: {
      if (spec.kind < 0x10000 || spec.vstPath.empty()) return nullptr;
      auto v = std::make_unique<VstFx>();
      if (!v->Open(spec)) return nullptr;
      if (!spec.params.empty()) v->SetParams(spec.params);
      return v;
    }
  }
  e->SetParams(spec.params.empty() ? FxDefaults(spec.kind) : spec.params);
  return e;
}

FxChain::FxChain(const std::vector<FxSpec>& specs, const FxSpec* temporary) {
  for (const FxSpec& s : specs) {
    effects_.push_back(MakeEffect(s));
    on_.push_back(s.on);
  }
  if (temporary) {
    effects_.push_back(MakeEffect(*temporary));
    on_.push_back(temporary->on);
  }
}

void FxChain::Process(float* io, int frames) {
  for (size_t i = 0; i < effects_.size(); ++i)
    if (effects_[i] && on_[i]) effects_[i]->Process(io, frames);
}

}  // namespace am
