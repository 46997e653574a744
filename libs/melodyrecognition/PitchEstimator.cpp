// One pitch per spectrum frame: the strongest peak, a weaker peak below it of which it is a
// harmonic, and interpolation between bins.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <new>

#include "Trace.h"
#include "TonescanCore.h"

namespace tonescan {

namespace {

// Width factor of the search windows: a whole tone relative to the bin.
const double kWindow = std::pow(2.0, 1.0 / 6.0) - 1.0;

// Magnitudes of one spectrum of fft/2 + 1 bins; reads outside are clamped to the nearest bin.
struct Spectrum {
  const float* s;
  int last;
  // Search windows run past both ends of the spectrum near its edges; clamping lets them do so
  // without checks of their own.
  double operator[](int k) const {
    if (k < 0) k = 0;
    if (k > last) k = last;
    return s[k];
  }
};

// Returns a fractional bin, moved towards the higher neighbour. With 2, 10, 6 around bin k the
// shift is 0.5 * 4 / 8 = 0.25. A bin that does not rise above its lower neighbour is returned
// unshifted.
double Refine(const Spectrum& s, int k) {
  double l = s[k - 1], c = s[k], r = s[k + 1];
  double den = c - (l < r ? l : r);
  if (den <= 0.0) return k;
  return k + 0.5 * (r - l) / den;
}

// The window grows with the bin, as a tone spans more bins higher up: 12 at bin 100, and never
// less than 2.
int HarmonicWindow(int h) {
  double w = h * kWindow + 0.5;
  return int(w > 2.0 ? w : 2.0);
}

bool PeakAt(const Spectrum& s, int k, double threshold) {
  double d = kWindow * k + 0.5;
  int w = d > 2.0 ? 3 * int(d) : 6;
  double sum = 0.0;
  int n = 0;
  for (int j = k - w; j < k + w; ++j) {
    if (j >= k - 1 && j <= k + 1) continue;
    sum += s[j];
    ++n;
  }
  double peak = s[k];
  // The first way to qualify: above the threshold and about one and a half times the mean of its
  // surroundings, peak and direct neighbours left out.
  if (n > 0 && peak > threshold && peak > 1.495 * (sum / n)) return true;
  bool left = false, right = false;
  // The second way, which ignores the threshold: the level falls below half the peak on both sides
  // within w bins. It gives up after five bins if neither side has fallen.
  for (int j = 0; j < w; ++j) {
    if (s[k - 1 - j] < 0.5 * peak) left = true;
    if (s[k + 1 + j] < 0.5 * peak) right = true;
    if (left && right) return true;
    if (j + 1 > 4 && !left && !right) return false;
  }
  return false;
}

}  // namespace

int BeatsPerBar(int meter) {
  static const int kBeats[4] = {4, 3, 2, 3};
  return meter >= 0 && meter < 4 ? kBeats[meter] : 4;
}

int TicksPerBar(int meter) { return BeatsPerBar(meter) * kTicksPerBeat; }

bool ValidAnalyserArgs(int tempo, int meter, int fftSize, int framesPerBeat) {
  return tempo > 0 && meter >= 0 && meter <= 3 && fftSize >= 64 && fftSize <= kMaxFftSize &&
         framesPerBeat >= 1 && framesPerBeat <= kMaxFramesPerBeat;
}

MelodyAnalyser::MelodyAnalyser(int tempo_, int meter_, int fft, int fpb)
    : tempo(tempo_), meter(meter_), fftSize(fft), framesPerBeat(fpb < 1 ? 1 : fpb) {
  a4Bin = double(fft) * 440.0 / kSampleRate;
  lowBin = fft / 735 + 1;
  highBin = int(int64_t(fft) * 3600 / kSampleRate);
  beatsPerBar = BeatsPerBar(meter);
  framesPerBlock = framesPerBeat * beatsPerBar * barsPerBlock;
  // PrepareBars picks its grid by the same condition; the two must change together.
  notesPerBeat = (tempo > 120 || meter == 3) ? 2 : 4;
}

int MelodyAnalyser::GridStep() const {
  int u = framesPerBeat / notesPerBeat;
  // A beat of fewer frames than notesPerBeat would give a step of 0.
  return u < 1 ? 1 : u;
}

bool MelodyAnalyser::Reserve(int frame) {
  if (frame < Allocated()) return true;
  if (frame >= kMaxFrames) {
    DebugTrace("realloc error errno=%d.\n", EFBIG);
    return false;
  }
  int newBlocks = frame / framesPerBlock + 1;
  size_t frames = size_t(newBlocks) * size_t(framesPerBlock);
  // A block of a long beat may reach past what any recording can store.
  frames = std::min(frames, size_t(kMaxFrames));
  try {
    strengths.resize(frames, 0.0);
    pitches.resize(frames, -1.0);
    frequencies.resize(frames, 0.0);
  } catch (const std::bad_alloc&) {
    DebugTrace("realloc error errno=%d.\n", ENOMEM);
    // The three arrays are indexed together, so after a failure partway all are cut back to one
    // length.
    size_t keep = size_t(Allocated());
    strengths.resize(keep);
    pitches.resize(keep);
    frequencies.resize(keep);
    return false;
  }
  blocks = newBlocks;
  return true;
}

bool IsPeak(const MelodyAnalyser& a, const float* spectrum, int k, double threshold) {
  return PeakAt(Spectrum{spectrum, a.fftSize / 2}, k, threshold);
}

// Returns a fractional bin, not a frequency, and 0 when no pitch is found. The strength is written
// even then.
double EstimatePitch(const MelodyAnalyser& a, const float* spectrum, double* strength) {
  Spectrum s{spectrum, a.fftSize / 2};
  const int lo = a.lowBin, hi = a.highBin;
  int k0 = lo;
  double best = 0.0;
  for (int k = lo; k < hi; ++k) {
    double v = s[k];
    if (v > best) {
      best = v;
      k0 = k;
    }
  }
  if (strength) *strength = best;
  if (best <= 0.0) return 0.0;
  const double threshold = 0.08 * best;
  if (!PeakAt(s, k0, threshold)) return 0.0;
  const double p0 = Refine(s, k0);

  // A weaker peak below, of which the strongest one is a harmonic.
  int candidate = -1, window = 0, counter = 0, lower = -1;
  double e = 0.0;
  for (int b = lo; b < k0; ++b) {
    double v = s[b];
    if (v > threshold && v > e && v > s[b + 1]) {
      candidate = b;
      e = v;
      counter = 0;
      window = HarmonicWindow(b);
      continue;
    }
    if (candidate < 0) continue;
    // A candidate must stay unbeaten for more than three windows before it is tested; a stronger
    // bin meanwhile replaces it and restarts the count.
    if (counter <= 3 * window) {
      ++counter;
    } else if (PeakAt(s, candidate, threshold)) {
      lower = candidate;
      break;
    } else {
      candidate = -1;
      e = 0.0;
    }
  }

  if (lower >= 0) {
    const double p1 = Refine(s, lower);
    // With p1 = 20.2 and p0 = 60.7, m = 3 gives h = 61 and w = 7, so p0 is the third harmonic and
    // p1 is returned. If no multiple fits, the frame has no pitch.
    for (int m = 2; m <= 8; ++m) {
      int h = int(m * p1 + 0.5);
      int w = HarmonicWindow(h);
      if (h - w < p0 && p0 < h + w) return p1;
    }
    return 0.0;
  }

  // No lower peak: the strongest one is a fundamental only when a harmonic shows.
  for (int m = 2; m <= 5; ++m) {
    int h = int(m * p0 + 0.5);
    int w = HarmonicWindow(h);
    if (h + w >= 2 * hi) continue;
    double top = 0.0;
    for (int j = h - w; j <= h + w; ++j) top = std::max(top, s[j]);
    double sum = 0.0;
    for (int j = h - 3 * w; j <= h + 3 * w; ++j) {
      if (j >= h - 1 && j <= h + 1) continue;
      sum += s[j];
    }
    // The sum covers 6w - 2 bins but is divided by half that, so the harmonic must exceed twice
    // the mean around it.
    if (top > threshold && top > sum / (3 * w - 1)) return p0;
  }
  return 0.0;
}

void StoreFrame(MelodyAnalyser& a, int index, const float* spectrum) {
  if (!spectrum) return;
  // A negative index appends. An index below framesReceived rewrites that frame and leaves the
  // counters alone, while maxStrength can only grow.
  if (index < 0) index = a.framesReceived;
  if (!a.Reserve(index)) return;
  if (index > a.framesReceived) {
    // Skipped frames stay unvoiced, and the frame becomes the next one.
    for (int i = a.framesReceived; i < index; ++i) {
      a.strengths[i] = 0.0;
      a.pitches[i] = -1.0;
      a.frequencies[i] = 0.0;
    }
    a.framesReceived = index;
    a.beatCount = index / a.framesPerBeat;
  }
  double strength = 0.0;
  double f = EstimatePitch(a, spectrum, &strength);
  a.frequencies[index] = f * kSampleRate / a.fftSize;
  if (f > 0.0) {
    // The bin of 440 Hz gives 69, and each doubling adds 12.
    a.pitches[index] = 12.0 * std::log2(f / a.a4Bin) + 69.0;
    a.strengths[index] = strength;
    if (strength > a.maxStrength) a.maxStrength = strength;
  } else {
    a.pitches[index] = -1.0;
    a.strengths[index] = 0.0;
  }
  if (index == a.framesReceived) {
    ++a.framesReceived;
    if (a.framesReceived % a.framesPerBeat == 0) ++a.beatCount;
  }
}

}  // namespace tonescan
