// Pitch shift: a phase vocoder that moves every spectral peak, with the bins around it, to
// the shifted frequency and turns its phase on by the shift's share of each hop, so that the
// partials keep their shape and move by exactly the ratio (peak shifting after Laroche and
// Dolson). Frames of 2048 samples at 44.1 kHz (the nearest power of two to that length at
// other rates), a hop of a quarter frame, Hann windows in and out. The output lags the input
// by one frame whatever the shift and the block size; with no shift it is a pure delay.
#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "DspParts.h"
#include "FxMakers.h"

namespace builtinfx {
namespace {

// FFTW's planner is shared by the whole process (the engine's recogniser plans too).
void MakePlannerThreadSafe() {
  static std::once_flag once;
  std::call_once(once, [] { fftwf_make_planner_thread_safe(); });
}

int FrameFor(int fs) {
  double want = 2048.0 * fs / 44100.0;
  int n = 256;
  while (n < 16384 && n < want / std::sqrt(2.0)) n <<= 1;
  return n;
}

// Into -pi..pi.
inline float Wrap(float a) {
  return a - static_cast<float>(2 * kPi) * std::nearbyint(a * static_cast<float>(1 / (2 * kPi)));
}

template <typename T>
T* FftwArray(size_t count) {
  void* p = fftwf_malloc(sizeof(T) * count);
  if (!p) throw std::bad_alloc();
  std::memset(p, 0, sizeof(T) * count);
  return static_cast<T*>(p);
}

class PitchShift final : public Effect {
public:
  PitchShift(int channels, int fs, int maxBlock)
      : Effect(FX_PITCHSHIFT, channels, fs, maxBlock),
        n_(FrameFor(fs)),
        hop_(n_ / 4),
        bins_(n_ / 2 + 1),
        window_(n_),
        power_(bins_),
        peaks_(bins_),
        edges_(bins_ + 1) {
    for (int i = 0; i < n_; ++i) window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * kPi * i / n_));
    for (int c = 0; c < channels; ++c) {
      Side& s = side_[c];
      s.ring.assign(n_, 0.0f);
      s.sum.assign(n_, 0.0f);
      s.ready.assign(hop_, 0.0f);
      s.last.assign(2 * bins_, 0.0f);
      s.turn.assign(bins_, 0.0f);
      s.nextTurn.assign(bins_, 0.0f);
    }
    frame_ = FftwArray<float>(n_);
    spectrum_ = FftwArray<fftwf_complex>(bins_);
    shifted_ = FftwArray<fftwf_complex>(bins_);
    MakePlannerThreadSafe();
    forward_ = fftwf_plan_dft_r2c_1d(n_, frame_, spectrum_, FFTW_ESTIMATE);
    inverse_ = fftwf_plan_dft_c2r_1d(n_, shifted_, frame_, FFTW_ESTIMATE);
    if (!forward_ || !inverse_) {
      Release();
      throw std::bad_alloc();
    }
  }

  ~PitchShift() override { Release(); }

  int Latency() const override { return n_; }
  int TailFor(const float* v) const override { return n_ + sampleRate_ / 10; }

protected:
  void Configure(const float* v) override {
    ratio_ = static_cast<float>(std::exp2(v[0] / 12.0));
    bool direct = v[0] == 0.0f;
    // Shifting again after a stretch without: from a clean vocoder, not from stale frames.
    if (direct_ && !direct) ClearVocoder();
    direct_ = direct;
  }

  void Clear() override {
    for (int c = 0; c < channels_; ++c) std::fill(side_[c].ring.begin(), side_[c].ring.end(), 0.0f);
    pos_ = 0;
    ClearVocoder();
  }

  void Run(float* x, int frames) override {
    const int ch = channels_;
    const int mask = n_ - 1;
    for (int i = 0; i < frames;) {
      int run = std::min(frames - i, hop_ - inHop_);
      for (int c = 0; c < ch; ++c) {
        float* ring = side_[c].ring.data();
        const float* ready = side_[c].ready.data() + inHop_;
        float* io = x + static_cast<size_t>(i) * ch + c;
        for (int j = 0; j < run; ++j) {
          int at = (pos_ + j) & mask;
          float in = io[j * ch];
          // The ring's oldest sample is the input of one frame ago.
          io[j * ch] = direct_ ? ring[at] : ready[j];
          ring[at] = in;
        }
      }
      pos_ = (pos_ + run) & mask;
      inHop_ += run;
      i += run;
      if (inHop_ == hop_) {
        inHop_ = 0;
        if (!direct_)
          for (int c = 0; c < ch; ++c) Frame(side_[c]);
      }
    }
  }

private:
  struct Side {
    std::vector<float> ring;   // the last n_ input samples; the oldest at pos_
    std::vector<float> sum;    // overlap-add of the synthesised frames
    std::vector<float> ready;  // the output of the current hop
    std::vector<float> last;   // the previous frame's spectrum, re and im
    std::vector<float> turn, nextTurn;  // phase turn of each bin's peak region
  };

  void ClearVocoder() {
    for (int c = 0; c < channels_; ++c) {
      Side& s = side_[c];
      for (auto* v : {&s.sum, &s.ready, &s.last, &s.turn}) std::fill(v->begin(), v->end(), 0.0f);
    }
    inHop_ = 0;
  }

  void Release() {
    if (forward_) fftwf_destroy_plan(forward_);
    if (inverse_) fftwf_destroy_plan(inverse_);
    forward_ = inverse_ = nullptr;
    fftwf_free(frame_);
    fftwf_free(spectrum_);
    fftwf_free(shifted_);
    frame_ = nullptr;
    spectrum_ = shifted_ = nullptr;
  }

  // One analysis and synthesis frame of a side, from the ring's last n_ samples; adds the
  // result into the overlap sum and hands out the hop that is now complete.
  void Frame(Side& s) {
    const int n = n_, bins = bins_;
    // The ring from its oldest sample on, in two runs.
    const int older = n - pos_;
    for (int i = 0; i < older; ++i) frame_[i] = s.ring[pos_ + i] * window_[i];
    for (int i = older; i < n; ++i) frame_[i] = s.ring[i - older] * window_[i];
    fftwf_execute(forward_);

    float top = 0;
    for (int k = 0; k < bins; ++k) {
      power_[k] = spectrum_[k][0] * spectrum_[k][0] + spectrum_[k][1] * spectrum_[k][1];
      top = std::max(top, power_[k]);
    }
    // Peaks: above their two neighbours on each side and within 100 dB of the loudest; each
    // rules the bins up to the lowest point between it and the next.
    const float floor = std::max(top * 1e-10f, 1e-24f);
    int count = 0;
    for (int k = 2; k + 2 < bins; ++k) {
      float p = power_[k];
      if (p > floor && p > power_[k - 1] && p >= power_[k + 1] && p > power_[k - 2] && p >= power_[k + 2])
        peaks_[count++] = k;
    }
    edges_[0] = 0;
    for (int r = 1; r < count; ++r) {
      int low = peaks_[r - 1] + 1;
      for (int k = low + 1; k < peaks_[r]; ++k)
        if (power_[k] < power_[low]) low = k;
      edges_[r] = low;
    }
    edges_[count] = bins;

    std::memset(shifted_, 0, sizeof(fftwf_complex) * bins);
    std::fill(s.nextTurn.begin(), s.nextTurn.end(), 0.0f);
    const float advance = static_cast<float>(2 * kPi) * hop_ / n;  // a bin's phase a hop
    for (int r = 0; r < count; ++r) {
      const int k = peaks_[r];
      // The peak's true frequency, in bins, from its phase change since the last frame.
      float re = spectrum_[k][0] * s.last[2 * k] + spectrum_[k][1] * s.last[2 * k + 1];
      float im = spectrum_[k][1] * s.last[2 * k] - spectrum_[k][0] * s.last[2 * k + 1];
      float exact = k + Wrap(FastAtan2(im, re) - advance * k) / advance;
      int move = static_cast<int>(std::lround((ratio_ - 1.0f) * exact));  // the region sits on exact
      // The region turns on by the frequency it gains, so its phase advances at the new rate.
      float turn = Wrap(s.turn[k] + (ratio_ - 1.0f) * advance * exact);
      float tr, ti;
      FastSinCos(turn, ti, tr);
      int from = std::max(edges_[r], 1 - move), to = std::min(edges_[r + 1], bins - 1 - move);
      for (int b = edges_[r]; b < edges_[r + 1]; ++b) s.nextTurn[b] = turn;
      for (int b = from; b < to; ++b) {
        float xr = spectrum_[b][0], xi = spectrum_[b][1];
        shifted_[b + move][0] += xr * tr - xi * ti;
        shifted_[b + move][1] += xr * ti + xi * tr;
      }
    }
    s.turn.swap(s.nextTurn);
    for (int k = 0; k < bins; ++k) {
      s.last[2 * k] = spectrum_[k][0];
      s.last[2 * k + 1] = spectrum_[k][1];
    }

    fftwf_execute(inverse_);
    // Hann in and out overlap to 3/8 of the frames a hop covers; the inverse is n times too loud.
    const float scale = 1.0f / (0.375f * (n / hop_) * n);
    float* sum = s.sum.data();
    for (int i = 0; i < n; ++i) sum[i] += frame_[i] * window_[i] * scale;
    std::memcpy(s.ready.data(), sum, sizeof(float) * hop_);
    std::memmove(sum, sum + hop_, sizeof(float) * (n - hop_));
    std::fill(sum + n - hop_, sum + n, 0.0f);
  }

  const int n_, hop_, bins_;
  std::vector<float> window_, power_;
  std::vector<int> peaks_, edges_;
  Side side_[2];
  float* frame_ = nullptr;
  fftwf_complex* spectrum_ = nullptr;
  fftwf_complex* shifted_ = nullptr;
  fftwf_plan forward_ = nullptr, inverse_ = nullptr;
  int pos_ = 0, inHop_ = 0;
  float ratio_ = 1.0f;
  bool direct_ = true;
};

}  // namespace

std::unique_ptr<Effect> MakePitchShift(int channels, int fs, int maxBlock) {
  return std::make_unique<PitchShift>(channels, fs, maxBlock);
}

}  // namespace builtinfx
