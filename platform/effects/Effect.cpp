// The part every built-in effect shares: the parameter mailbox between the control thread
// and the mixing thread, on and off, block splitting, and the maker by kind.
#include <cmath>
#include <new>

#include "BuiltinFx.h"
#include "FxMakers.h"

namespace builtinfx {

Effect::Effect(int kind, int channels, int sampleRate, int maxBlock)
    : kind_(kind),
      channels_(channels),
      sampleRate_(sampleRate),
      maxBlock_(maxBlock),
      paramCount_(builtinfx::ParamCount(kind)) {
  float start[kMaxParams] = {};
  DefaultParams(kind, start);
  for (int i = 0; i < kMaxParams; ++i) {
    staged_[i].store(start[i], std::memory_order_relaxed);
    current_[i] = start[i];
  }
}

Effect::~Effect() = default;

void Effect::Start() {
  Configure(current_);
  Clear();
}

void Effect::SetParams(const float* values, int count) {
  if (!values) return;
  if (count <= 0 || count > paramCount_) count = paramCount_;
  uint32_t s = seq_.load(std::memory_order_relaxed);
  seq_.store(s + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  for (int i = 0; i < count; ++i) {
    if (std::isnan(values[i])) continue;
    staged_[i].store(ClampParam(kind_, i, values[i]), std::memory_order_relaxed);
  }
  seq_.store(s + 2, std::memory_order_release);
}

int Effect::GetParams(float* out, int max) const {
  if (!out || max <= 0) return 0;
  int n = max < paramCount_ ? max : paramCount_;
  for (int i = 0; i < n; ++i) out[i] = staged_[i].load(std::memory_order_relaxed);
  return n;
}

int Effect::Tail() const {
  float v[kMaxParams];
  for (int i = 0; i < kMaxParams; ++i) v[i] = staged_[i].load(std::memory_order_relaxed);
  return TailFor(v);
}

void Effect::SetOn(bool on) { on_.store(on, std::memory_order_release); }

// Real-time: copies new values when the control thread is not in the middle of writing them;
// a write caught half-way is picked up on the next block.
void Effect::PickUp() {
  uint32_t s1 = seq_.load(std::memory_order_acquire);
  if (s1 != seenSeq_ && (s1 & 1) == 0) {
    float v[kMaxParams];
    for (int i = 0; i < kMaxParams; ++i) v[i] = staged_[i].load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (seq_.load(std::memory_order_relaxed) == s1) {
      seenSeq_ = s1;
      for (int i = 0; i < kMaxParams; ++i) current_[i] = v[i];
      Configure(current_);
    }
  }
  bool on = on_.load(std::memory_order_acquire);
  if (on && !runningOn_) Clear();
  runningOn_ = on;
}

// Real-time: no allocation, no lock.
void Effect::Process(float* samples, int frames) {
  if (!samples || frames <= 0) return;
  PickUp();
  if (!runningOn_) return;
  // A NaN or infinity that got in (from a plug-in ahead in the chain, say) would circulate
  // in the delays and filters for ever: it enters as silence.
  for (size_t i = 0; i < static_cast<size_t>(frames) * channels_; ++i)
    if (!std::isfinite(samples[i])) samples[i] = 0.0f;
  while (frames > 0) {
    int n = frames < maxBlock_ ? frames : maxBlock_;
    Run(samples, n);
    samples += static_cast<size_t>(n) * channels_;
    frames -= n;
  }
}

void Effect::Reset() { Clear(); }

std::unique_ptr<Effect> CreateEffect(int kind, int channels, int sampleRate, int maxBlock) {
  if (channels != 1 && channels != 2) return nullptr;
  if (sampleRate < 8000 || sampleRate > 192000) return nullptr;
  if (maxBlock < 1 || maxBlock > 65536) return nullptr;
  std::unique_ptr<Effect> fx;
  try {
    switch (kind) {
      case FX_ECHO: fx = MakeEcho(channels, sampleRate, maxBlock); break;
      case FX_DISTORTION: fx = MakeDistortion(channels, sampleRate, maxBlock); break;
      case FX_ROTATION: fx = MakeRotation(channels, sampleRate, maxBlock); break;
      case FX_REVERB: fx = MakeReverb(channels, sampleRate, maxBlock); break;
      case FX_COMPRESSOR: fx = MakeCompressor(channels, sampleRate, maxBlock); break;
      case FX_AUTOWAH: fx = MakeAutoWah(channels, sampleRate, maxBlock); break;
      case FX_CHORUS: fx = MakeChorus(channels, sampleRate, maxBlock); break;
      case FX_EQUALISER: fx = MakeEqualiser(channels, sampleRate, maxBlock); break;
      case FX_PHASER: fx = MakePhaser(channels, sampleRate, maxBlock); break;
      case FX_PITCHSHIFT: fx = MakePitchShift(channels, sampleRate, maxBlock); break;
      default: return nullptr;
    }
    if (fx) fx->Start();
  } catch (...) {
    return nullptr;
  }
  return fx;
}

void ApplySetFxParam(Effect& effect, const float* values, int count) {
  if (!values) {
    effect.SetOn(false);
    return;
  }
  effect.SetParams(values, count);
  effect.SetOn(true);
}

}  // namespace builtinfx
