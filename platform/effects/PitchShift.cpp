// Pitch shift through the Rubber Band library in its real-time mode. The stretcher hands
// back audio in its own steps, so its output goes through a queue that starts with a run of
// silence: the output then lags the input by exactly Latency() frames whatever the block
// size, and the queue never runs dry. The lag grows for shifts downward (the stretcher
// needs longer windows there), so it is worked out per semitone when the effect is made.
#include <rubberband/RubberBandStretcher.h>

#include <cmath>
#include <vector>

#include "DspParts.h"
#include "FxMakers.h"

namespace builtinfx {
namespace {

using RubberBand::RubberBandStretcher;

constexpr int kSemis = 36;

class PitchShift final : public Effect {
public:
  PitchShift(int channels, int fs, int maxBlock)
      : Effect(FX_PITCHSHIFT, channels, fs, maxBlock),
        rb_(fs, channels,
            RubberBandStretcher::OptionProcessRealTime |
                RubberBandStretcher::OptionPitchHighConsistency |
                RubberBandStretcher::OptionEngineFaster,
            1.0, 1.0) {
    rb_.setMaxProcessSize(maxBlock);
    // Per whole semitone: how far the stretcher's output can fall behind its input (about
    // 4096 frames plus a block, more for deep shifts downward) is the queue's lead; the
    // stretcher's own delay comes on top of it.
    int most = 0;
    for (int s = -kSemis; s <= kSemis; ++s) {
      rb_.setPitchScale(std::exp2(s / 12.0));
      int own = static_cast<int>(rb_.getStartDelay()) - static_cast<int>(rb_.getPreferredStartPad());
      int lead = 4096 + maxBlock + static_cast<int>(rb_.getStartDelay());
      lead_[s + kSemis] = lead;
      latency_[s + kSemis] = lead + std::max(own, 0);
      most = std::max(most, lead);
    }
    rb_.setPitchScale(1.0);
    capacity_ = most + 2 * maxBlock + 1024;
    for (int c = 0; c < channels; ++c) {
      queue_[c].assign(capacity_, 0.0f);
      in_[c].assign(maxBlock, 0.0f);
      out_[c].assign(maxBlock, 0.0f);
    }
  }

  int Latency() const override {
    float semis = 0;
    GetParams(&semis, 1);
    return Pick(latency_, semis);
  }
  int TailFor(const float* v) const override { return Pick(latency_, v[0]) + sampleRate_ / 10; }

protected:
  void Configure(const float* v) override {
    double scale = std::exp2(v[0] / 12.0);
    // No shift passes the signal through the queue alone, delayed but otherwise untouched.
    bool direct = v[0] == 0.0f;
    if (scale != scale_ || direct != direct_) {
      scale_ = scale;
      rb_.setPitchScale(scale);
      bool restart = LeadFor(v[0]) != queueLead_ || direct != direct_;
      direct_ = direct;
      // A new lag means starting the queue again; the pitch jumps there anyway.
      if (restart) Clear();
    }
  }

  // Called at creation, on Reset, when the effect is switched back on and when a new shift
  // changes the lag.
  void Clear() override {
    rb_.reset();
    for (int c = 0; c < channels_; ++c) std::fill(queue_[c].begin(), queue_[c].end(), 0.0f);
    head_ = 0;
    queueLead_ = LeadFor(static_cast<float>(12.0 * std::log2(scale_)));
    count_ = queueLead_;
  }

  void Run(float* x, int frames) override {
    const int ch = channels_;
    for (int i = 0; i < frames; ++i)
      for (int c = 0; c < ch; ++c) in_[c][i] = x[i * ch + c];
    if (direct_) {
      for (int i = 0; i < frames && count_ < capacity_; ++i) {
        int at = (head_ + count_) % capacity_;
        for (int c = 0; c < ch; ++c) queue_[c][at] = in_[c][i];
        ++count_;
      }
    } else {
      const float* in[2] = {in_[0].data(), ch == 2 ? in_[1].data() : in_[0].data()};
      rb_.process(in, frames, false);
      Drain();
    }
    for (int i = 0; i < frames; ++i) {
      for (int c = 0; c < ch; ++c) x[i * ch + c] = count_ > 0 ? queue_[c][head_] : 0.0f;
      if (count_ > 0) {
        head_ = (head_ + 1) % capacity_;
        --count_;
      }
    }
  }

private:
  // The table's value for a semitone count, the larger of its neighbours between two.
  static int Pick(const int* table, float semis) {
    int lo = std::clamp(static_cast<int>(std::floor(semis)), -kSemis, kSemis);
    int hi = std::clamp(static_cast<int>(std::ceil(semis)), -kSemis, kSemis);
    return std::max(table[lo + kSemis], table[hi + kSemis]);
  }
  int LeadFor(float semis) const { return Pick(lead_, semis); }

  // Moves what the stretcher has ready into the queue.
  void Drain() {
    float* out[2] = {out_[0].data(), channels_ == 2 ? out_[1].data() : out_[0].data()};
    for (;;) {
      int avail = rb_.available();
      if (avail <= 0) break;
      int n = std::min(avail, maxBlock_);
      n = static_cast<int>(rb_.retrieve(out, n));
      if (n <= 0) break;
      for (int i = 0; i < n; ++i) {
        if (count_ >= capacity_) break;  // cannot happen with the lead above; never overwrite
        int at = (head_ + count_) % capacity_;
        for (int c = 0; c < channels_; ++c) queue_[c][at] = out_[c][i];
        ++count_;
      }
    }
  }

  RubberBandStretcher rb_;
  std::vector<float> queue_[2], in_[2], out_[2];
  int lead_[2 * kSemis + 1] = {}, latency_[2 * kSemis + 1] = {};
  int capacity_ = 0, head_ = 0, count_ = 0, queueLead_ = 0;
  double scale_ = 1.0;
  bool direct_ = true;
};

}  // namespace

std::unique_ptr<Effect> MakePitchShift(int channels, int fs, int maxBlock) {
  return std::make_unique<PitchShift>(channels, fs, maxBlock);
}

}  // namespace builtinfx
