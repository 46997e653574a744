// A stream's rate converter on the mixing path, kept with its channel: libsoxr's high-quality
// filter (20 bits) with short transforms, which holds back little (about 8 ms from 48,000 to
// 44,100 Hz) - soxr's real-time use. It pulls its input in chunks of a fixed size, so the
// output is the same sample for sample whatever blocks the mix asks for, and block edges are
// seamless. Open and Restart run on the API's threads and allocate; Take runs on the mixing
// thread and neither allocates nor blocks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct soxr;

class StreamResampler {
 public:
  // Fills up to frames interleaved stereo float frames and answers how many; sets ended when the
  // stream has nothing more (a short answer without ended is a stream that has nothing yet).
  using Source = uint32_t (*)(void* user, float* stereo, uint32_t frames, bool& ended);
  static constexpr uint32_t kChunk = 256;  // input frames per pull

  StreamResampler() = default;
  StreamResampler(const StreamResampler&) = delete;
  StreamResampler& operator=(const StreamResampler&) = delete;
  ~StreamResampler();

  // Set-up: false when the rates cannot be converted.
  bool Open(uint32_t inRate, uint32_t outRate);
  // Set-up: forgets the signal, as for a new one.
  void Restart();
  // Real-time: up to want converted frames (fewer for a long block: ask again), contiguous at
  // out; 0 when none can be had now (the source has nothing yet, or the stream is drained).
  uint32_t Take(const float*& out, uint32_t want, Source source, void* user);
  // The stream ended and every converted frame was taken.
  bool Drained() const { return flushed_ && count_ == 0; }
  // Output frames it holds back behind the input it pulled: what it adds to a live stream's latency.
  double DelayFrames() const;

 private:
  bool Refill(Source source, void* user);
  void Drain(const float* in, size_t frames);
  void Prime();

  soxr* soxr_ = nullptr;
  uint32_t inRate_ = 0, outRate_ = 0;
  std::vector<float> input_;  // one chunk
  std::vector<float> ring_;   // converted frames not yet taken, from head_
  size_t capacity_ = 0, head_ = 0, count_ = 0;
  uint64_t skip_ = 0;  // converted frames of the priming silence still to come
  // Input frames pulled and frames converted since the priming; past the input's end, the
  // converted frames it is due.
  uint64_t fed_ = 0, produced_ = 0, due_ = 0;
  bool ended_ = false, flushed_ = false;
};
