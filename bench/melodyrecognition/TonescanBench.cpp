// Frame analysis at FFT size 4096 over a three-minute hummed recording, and the segmentation and
// key fitting of that recording. Frames are 10 ms apart, so real time is 100 frames a second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "BenchKit.h"
#include "Module.h"
#include "Synth.h"
#include "TonescanCore.h"

namespace {

using namespace tstest;

// Measures a melody recogniser in three stages, all fed by one synthetic recording whose spectra
// are computed once and shared. The first benchmark pushes every spectrum through the loaded
// module, the second calls the core's segmentation directly on copies of a filled analyser, and
// the third reloads a saved project and asks for its bars, notes and key. Each reports x_realtime,
// the seconds of recording handled per second of measured time.
constexpr int kFft = 4096;
constexpr int kTempo = 100;
constexpr int kHop = 441;
// Follows from the tempo and the hop: at 100 beats a minute a beat lasts 0.6 s, which is 60 frames
// of 10 ms. Change the three together.
constexpr int kFramesPerBeat = 60;
constexpr double kRealTimeFps = double(kRate) / kHop;

// Three minutes at 100 beats a minute: 300 beats of a wandering G-major tune.
std::vector<HumNote> Tune() {
  static const int kScale[] = {62, 64, 66, 67, 69, 71, 72, 74, 76};
  static const int kLengths[] = {2, 4, 4, 4, 8, 6, 12};
  std::mt19937 rng(5);
  std::vector<HumNote> notes;
  int sixteenths = 0, degree = 3;
  while (sixteenths < 300 * 4) {
    // The tune moves by at most two scale steps a note, and the clamp keeps the index within the
    // nine entries of kScale.
    degree = std::clamp(degree + int(rng() % 5) - 2, 0, 8);
    // The last length is cut so that the tune ends on exactly 1200 sixteenths: with 1195 already
    // placed, a draw of 12 becomes 5.
    int len = std::min(kLengths[rng() % 7], 300 * 4 - sixteenths);
    notes.push_back({rng() % 13 == 0 ? -1 : kScale[degree], len});
    sixteenths += len;
  }
  return notes;
}

// The recording's spectra, made once.
const std::vector<std::vector<float>>& Spectra() {
  static const std::vector<std::vector<float>> spectra = [] {
    HumStyle style;
    style.detune = -0.2;
    std::vector<float> audio = RenderHum(Tune(), kTempo, style, 0.0);
    SpectrumMaker maker(kFft);
    // Only whole hops count, so a tail shorter than 441 samples gets no frame.
    std::vector<std::vector<float>> out(audio.size() / kHop);
    for (size_t i = 0; i < out.size(); ++i) maker.Frame(audio, int64_t(i) * kHop, out[i]);
    return out;
  }();
  return spectra;
}

struct Module {
  hm::ModuleHandle h = nullptr;
  PFN_MR_CreateAnalyser create = nullptr;
  PFN_MR_DestroyAnalyser destroy = nullptr;
  PFN_MR_FrameAnalysis frame = nullptr;
  PFN_MR_MergeMelody merge = nullptr;
  PFN_MR_SaveProject save = nullptr;
  PFN_MR_LoadProject load = nullptr;
  PFN_MR_GetMelodyBars bars = nullptr;
  PFN_MR_GetMelodyNotes notes = nullptr;
  Module() {
    h = hm::LoadModule((hm::bench::BinDir() + "/Tonescan.so").c_str());
    hm::Bind(h, "MR_CreateAnalyser", create);
    hm::Bind(h, "MR_DestroyAnalyser", destroy);
    hm::Bind(h, "MR_FrameAnalysis", frame);
    hm::Bind(h, "MR_MergeMelody", merge);
    hm::Bind(h, "MR_SaveProject", save);
    hm::Bind(h, "MR_LoadProject", load);
    hm::Bind(h, "MR_GetMelodyBars", bars);
    hm::Bind(h, "MR_GetMelodyNotes", notes);
  }
};

Module& Mod() {
  static Module m;
  return m;
}

void BM_FrameAnalysis(benchmark::State& state) {
  const auto& spectra = Spectra();
  Module& m = Mod();
  for (auto _ : state) {
    // Creation lies inside the timed loop, so its cost is part of each pass.
    m.create(kTempo, 0, kFft, kFramesPerBeat);
    for (const auto& s : spectra) m.frame(-1, s.data());
    benchmark::ClobberMemory();
  }
  const double frames = double(spectra.size()) * double(state.iterations());
  state.SetItemsProcessed(int64_t(frames));
  state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  // Dividing by 100 frames a second turns frames into seconds of audio: 18,000 frames are 180 s,
  // and handling them in half a second would show as 360.
  state.counters["x_realtime"] =
      benchmark::Counter(frames / kRealTimeFps, benchmark::Counter::kIsRate);
  m.destroy();
}
BENCHMARK(BM_FrameAnalysis)->Unit(benchmark::kMillisecond);

// The analyser's pitch track, as the recording leaves it.
tonescan::MelodyAnalyser Recorded() {
  tonescan::MelodyAnalyser a(kTempo, 0, kFft, kFramesPerBeat);
  // Frames go straight into the analyser object, past the module's exported functions, so that the
  // filled object can be returned and copied.
  for (const auto& s : Spectra()) tonescan::StoreFrame(a, -1, s.data());
  return a;
}

void BM_SegmentationAndFitting(benchmark::State& state) {
  const tonescan::MelodyAnalyser recorded = Recorded();
  int notes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Resegment works on its argument in place, so each pass needs a new copy of the recorded
    // state; the pause keeps the copying out of the result.
    tonescan::MelodyAnalyser a = recorded;
    a.key = 7;
    state.ResumeTiming();
    tonescan::Resegment(a);
    notes = a.noteCount;
    benchmark::DoNotOptimize(a.notePitches.data());
  }
  const double seconds = double(recorded.framesReceived) / kRealTimeFps;
  state.counters["notes"] = notes;
  state.counters["x_realtime"] =
      benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SegmentationAndFitting)->Unit(benchmark::kMillisecond);

// The song's melody after the recording: bars, the key through Keyscope, and the fitting.
void BM_StoredBarsAndKey(benchmark::State& state) {
  Module& m = Mod();
  const std::string path = "/tmp/tonescan-bench.hpj";
  {
    m.create(kTempo, 0, kFft, kFramesPerBeat);
    for (const auto& s : Spectra()) m.frame(-1, s.data());
    m.merge(0.0, 0.0);
    m.destroy();
    // Creates the file, or empties one left by an earlier run, before save is given its path.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) std::fclose(f);
    m.save(path.c_str());
  }
  int count = 0, key = -1;
  for (auto _ : state) {
    state.PauseTiming();
    // Loading again before each pass, with the clock stopped, makes the timed calls start from the
    // stored project and not from what the last pass worked out.
    m.load(path.c_str(), 0, 0x50007);
    state.ResumeTiming();
    int lead = 0, bars = 0;
    m.bars(&lead, &bars);
    key = -1;
    // Null arrays ask for no notes back, only the count and the key, which is why key is reset
    // before the call.
    count = m.notes(nullptr, nullptr, &key);
  }
  std::remove(path.c_str());
  state.counters["notes"] = count;
  state.counters["key"] = key;
  const double seconds = double(Spectra().size()) / kRealTimeFps;
  state.counters["x_realtime"] =
      benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StoredBarsAndKey)->Unit(benchmark::kMicrosecond);

}  // namespace

HM_BENCH_MAIN()
