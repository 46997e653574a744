/*
 * Feeds windowed magnitude spectra of an audio take to the Tonescan library and carries its stored
 * melody to and from project files. The library keeps one melody for the process: recognising,
 * loading and clearing all change it, and ReadStored copies it out. The functions that use the
 * library hold LibLock from start to end, so ReadStored takes no lock itself and must be called
 * with it held. A recognition has to go clear, create, frames, merge, destroy, then read.
 */
#include "Recognizer.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Audiomotor.h"
#include "Module.h"
#include "Sequence.h"
#include "Tonescan.h"
#include "Trace.h"

namespace audiomotor {

namespace {

// A non-null module means every pointer below is bound; callers go through Load, under LibLock,
// before using them.
struct Tonescan {
  hm::ModuleHandle module = nullptr;
  PFN_MR_CreateAnalyser create = nullptr;
  PFN_MR_DestroyAnalyser destroy = nullptr;
  PFN_MR_FrameAnalysis frame = nullptr;
  PFN_MR_MergeMelody merge = nullptr;
  PFN_MR_GetMelodyBars bars = nullptr;
  PFN_MR_GetMelodyNotes notes = nullptr;
  PFN_MR_ClearMelody clear = nullptr;
  PFN_MR_SaveProject save = nullptr;
  PFN_MR_LoadProject load = nullptr;
  bool Load() {
    if (module) return true;
    module = hm::LoadModule("Tonescan.dll");
    if (!module) return false;
    bool ok = hm::Bind(module, "MR_CreateAnalyser", create) && hm::Bind(module, "MR_DestroyAnalyser", destroy) &&
              hm::Bind(module, "MR_FrameAnalysis", frame) && hm::Bind(module, "MR_MergeMelody", merge) &&
              hm::Bind(module, "MR_GetMelodyBars", bars) && hm::Bind(module, "MR_GetMelodyNotes", notes) &&
              hm::Bind(module, "MR_ClearMelody", clear) && hm::Bind(module, "MR_SaveProject", save) &&
              hm::Bind(module, "MR_LoadProject", load);
    // Some pointers may be set by now; with module null again, the next Load starts over instead
    // of trusting a partial set.
    if (!ok) {
      hm::FreeModule(module);
      module = nullptr;
    }
    return ok;
  }
};

Tonescan& Lib() {
  static Tonescan t;
  return t;
}

std::mutex& LibLock() {  // Tonescan is not re-entrant
  static std::mutex m;
  return m;
}

constexpr int kFft = 4096;

}  // namespace

int ReadStored(Tonescan& t, RecognizedMelody& out);

// A beat lasts 6000 / tempo hundredths of a second: tempo 120 gives 50 frames, 130 gives 46 (from
// 46.15). The inner max keeps a zero tempo from dividing, the outer one gives very fast tempos one
// frame.
int FramesPerBeat(int tempo) { return std::max(1, int(std::lround(6000.0 / std::max(1, tempo)))); }

int RecognizeMelody(const std::vector<float>& stereo, int tempo, int meter, RecognizedMelody& out,
                    const std::function<void(int)>& progress, const std::atomic<bool>& cancel) {
  std::lock_guard<std::mutex> lk(LibLock());
  Tonescan& t = Lib();
  if (!t.Load()) {
    DebugTrace("Tonescan does not load.\n");
    return MM_ERR_INIT;
  }
  // The take replaces the stored melody: merged over it, a shorter or silent take would keep
  // the old notes past its end.
  t.clear();
  int fpb = FramesPerBeat(tempo);
  if (t.create(tempo, meter, kFft, fpb) != 0) return MM_ERR_ILLPARAM;
  size_t frames = stereo.size() / 2;
  std::vector<float> mono(frames);
  for (size_t i = 0; i < frames; ++i) mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
  float* in = fftwf_alloc_real(kFft);
  fftwf_complex* spectrum = fftwf_alloc_complex(kFft / 2 + 1);
  fftwf_plan plan;
  {
    static std::mutex planLock;  // planning is not thread-safe in FFTW
    std::lock_guard<std::mutex> pl(planLock);
    plan = fftwf_plan_dft_r2c_1d(kFft, in, spectrum, FFTW_ESTIMATE);
  }
  std::vector<float> window(kFft), mags(kFft / 2 + 1);
  for (int i = 0; i < kFft; ++i) window[size_t(i)] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * i / kFft));
  // Frame k is centred on sample k * (samples a beat) / frames a beat, so the grid stays on the
  // beat whatever the tempo.
  double hop = 60.0 * kSampleRate / tempo / fpb;
  // Audio shorter than one hop gives no frames: the loop, with its division by count, is skipped
  // and the merge still runs.
  int64_t count = int64_t(double(frames) / hop);
  int result = 0, last = -1;
  for (int64_t k = 0; k < count; ++k) {
    if (cancel) { result = MM_ERR_CANCELED; break; }
    // Rounding from k each time keeps errors from adding up: at tempo 130 the hop is about 442.47,
    // so frame 100 sits at 44247, not at 44200 as with a whole hop of 442.
    int64_t centre = int64_t(std::llround(double(k) * hop)), first = centre - kFft / 2;
    for (int i = 0; i < kFft; ++i) {
      int64_t s = first + i;
      // Frame 0 begins at sample -2048, so positions outside the take read as silence.
      in[i] = (s >= 0 && s < int64_t(frames) ? mono[size_t(s)] : 0.0f) * window[size_t(i)];
    }
    fftwf_execute(plan);
    for (int b = 0; b <= kFft / 2; ++b) mags[size_t(b)] = std::sqrt(spectrum[b][0] * spectrum[b][0] + spectrum[b][1] * spectrum[b][1]);
    t.frame(-1, mags.data());
    int percent = int((k + 1) * 100 / count);
    if (percent != last && progress) { progress(percent); last = percent; }
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(spectrum);
  // A cancelled run skips the merge but still destroys the analyser; the earlier melody is already
  // cleared by then.
  if (result == 0) t.merge(0.0, 0.0);
  t.destroy();
  if (result != 0) return result;
  return ReadStored(t, out);
}

int ReadStored(Tonescan& t, RecognizedMelody& out) {
  int lead = 0, bars = 0;
  t.bars(&lead, &bars);
  int key = -1;
  // Null arrays ask only for the note count, which sizes the buffers for the second call.
  int n = t.notes(nullptr, nullptr, &key);
  out = RecognizedMelody();
  out.firstBar = lead;
  out.barCount = bars;
  out.key = key;
  if (n > 0) {
    std::vector<int8_t> p(static_cast<size_t>(n));
    std::vector<int16_t> l(static_cast<size_t>(n));
    t.notes(p.data(), l.data(), &key);
    for (int i = 0; i < n; ++i) {
      out.pitches.push_back(p[size_t(i)] == -128 ? 0x80 : uint8_t(p[size_t(i)]));
      out.lengths.push_back(uint16_t(l[size_t(i)]));
    }
  }
  return 0;
}

int SaveMelodyBlock(const std::string& path) {
  std::lock_guard<std::mutex> lk(LibLock());
  Tonescan& t = Lib();
  if (!t.Load()) return 0;
  int lead = 0, bars = 0;
  t.bars(&lead, &bars);
  if (bars <= 0) return 0;  // no melody: no block
  // A failed save counts as 0 bytes, so the caller can add the result to its own length.
  return std::max(0, t.save(path.c_str()));
}

bool LoadMelodyBlock(const std::string& path, int64_t offset, uint32_t version, RecognizedMelody& out) {
  std::lock_guard<std::mutex> lk(LibLock());
  Tonescan& t = Lib();
  // The range check comes before the offset is narrowed to 32 bits; on failure out stays
  // untouched.
  if (!t.Load() || offset < 0 || offset > INT32_MAX) return false;
  if (t.load(path.c_str(), int32_t(offset), version) <= 0) return false;
  return ReadStored(t, out) == 0;
}

void ClearMelodyBlock() {
  std::lock_guard<std::mutex> lk(LibLock());
  Tonescan& t = Lib();
  // Without a loaded module there is no stored melody, so clearing does not load the library.
  if (t.module) t.clear();
}

}  // namespace audiomotor
