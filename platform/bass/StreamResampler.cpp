#include "StreamResampler.h"

#include <soxr.h>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

uint32_t Silence(void*, float* stereo, uint32_t frames, bool& ended) {
  std::memset(stereo, 0, size_t(frames) * 2 * sizeof(float));
  ended = false;
  return frames;
}

}  // namespace

StreamResampler::~StreamResampler() { soxr_delete(soxr_); }

bool StreamResampler::Open(uint32_t inRate, uint32_t outRate) {
  soxr_delete(soxr_);
  soxr_ = nullptr;
  if (inRate == 0 || outRate == 0) return false;
  inRate_ = inRate;
  outRate_ = outRate;
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_LINEAR_PHASE);
  soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  runtime.log2_min_dft_size = 8;  // short transforms: a short delay and even work per block
  runtime.log2_large_dft_size = 8;
  soxr_error_t error = nullptr;
  soxr_ = soxr_create(inRate, outRate, 2, &error, &io, &quality, &runtime);
  if (error || !soxr_) {
    soxr_delete(soxr_);
    soxr_ = nullptr;
    return false;
  }
  input_.assign(size_t(kChunk) * 2, 0.0f);
  // Room for what one chunk can bring on top of what is left: the filter releases its output
  // in transform-sized pieces.
  capacity_ = (size_t(uint64_t(kChunk) * outRate / inRate) + 8192) * 2;
  ring_.assign(capacity_ * 2, 0.0f);
  Prime();
  return true;
}

void StreamResampler::Restart() {
  if (!soxr_) return;
  soxr_clear(soxr_);
  Prime();
}

// The library grows its buffers while its pipeline fills. Silence run through first, as much as
// gives a whole number of output frames, fills it here rather than on the mixing thread; its
// output is thrown away, so the signal starts where it would have started without it.
void StreamResampler::Prime() {
  head_ = count_ = 0;
  ended_ = flushed_ = false;
  uint64_t step = inRate_ / std::gcd(inRate_, outRate_);  // input frames per whole output frame
  uint64_t frames = std::max<uint64_t>(inRate_, 64 * kChunk);
  frames = (frames + step - 1) / step * step;
  skip_ = frames * outRate_ / inRate_;
  for (uint64_t done = 0; done < frames; done += kChunk) {
    bool ended = false;
    uint32_t n = uint32_t(std::min<uint64_t>(kChunk, frames - done));
    Silence(nullptr, input_.data(), n, ended);
    Drain(input_.data(), n);
    count_ = 0;
    head_ = 0;
  }
  fed_ = produced_ = due_ = 0;
}

// Feeds frames and keeps every converted frame, past the priming.
void StreamResampler::Drain(const float* in, size_t frames) {
  if (head_ > 0) {
    std::memmove(ring_.data(), ring_.data() + head_ * 2, count_ * 2 * sizeof(float));
    head_ = 0;
  }
  size_t fed = 0;
  for (;;) {
    size_t used = 0, made = 0;
    float* at = ring_.data() + count_ * 2;
    soxr_process(soxr_, in + fed * 2, frames - fed, &used, at, capacity_ - count_, &made);
    fed += used;
    if (skip_ > 0 && made > 0) {
      size_t drop = size_t(std::min<uint64_t>(skip_, made));
      std::memmove(at, at + drop * 2, (made - drop) * 2 * sizeof(float));
      skip_ -= drop;
      made -= drop;
    }
    count_ += made;
    produced_ += made;
    if (fed >= frames && made == 0) break;
    if (count_ >= capacity_) break;  // the rest waits inside the library for the next take
    if (used == 0 && made == 0) break;
  }
}

// After the input's end, silence pushes out what the filter still holds, and the output stops
// where the input's converted length ends. (The library's own flush grows its buffers: on the
// mixing thread that would allocate.)
bool StreamResampler::Refill(Source source, void* user) {
  if (flushed_) return false;
  if (!ended_) {
    bool ended = false;
    uint32_t got = source(user, input_.data(), kChunk, ended);
    if (got > 0) Drain(input_.data(), got);
    fed_ += got;
    if (!ended) return got > 0;
    ended_ = true;
    due_ = (fed_ * outRate_ + inRate_ / 2) / inRate_;
  } else {
    std::memset(input_.data(), 0, input_.size() * sizeof(float));
    Drain(input_.data(), kChunk);
  }
  if (produced_ >= due_) {
    count_ -= size_t(std::min<uint64_t>(count_, produced_ - due_));
    produced_ = due_;
    flushed_ = true;
  }
  return true;
}

uint32_t StreamResampler::Take(const float*& out, uint32_t want, Source source, void* user) {
  // Real-time: no allocation, no lock.
  if (!soxr_) return 0;
  // A chunk is pulled only while what it brings still fits; a long block is given in parts.
  size_t enough = std::min<size_t>(want, capacity_ / 2);
  while (count_ < enough && !flushed_ && Refill(source, user)) {
  }
  uint32_t n = uint32_t(std::min<size_t>(want, count_));
  out = ring_.data() + head_ * 2;
  head_ += n;
  count_ -= n;
  if (count_ == 0) head_ = 0;
  return n;
}

double StreamResampler::DelayFrames() const {
  if (!soxr_) return 0.0;
  return std::max(0.0, soxr_delay(soxr_) - double(skip_)) + double(count_);
}
