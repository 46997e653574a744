// The song export against FluidSynth's own command-line renderer on the same General MIDI file
// and sound font. The counters: "realtime", the song's duration over the wall time of one
// export; "peer_realtime", the same for `fluidsynth -ni -F` (when it is installed); "ratio",
// the engine's speed over the peer's (1 or more: the engine is at least as fast). The "2cores"
// runs keep the engine and the peer on two cores.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "BenchKit.h"
#include "EngineApi.h"

namespace {

constexpr int kBars = 24;  // 48 seconds at 120 beats a minute
constexpr double kSongSeconds = kBars * 2.0;

// Eight parts on channels of their own: drums in eighths, bass, two chord parts, arpeggios and
// leads, each with its General MIDI program.
std::vector<std::vector<uint8_t>> SongTracks() {
  static const uint8_t programs[8] = {0, 33, 0, 48, 25, 73, 81, 11};
  std::vector<std::vector<uint8_t>> tracks;
  for (int g = 0; g < 8; ++g) {
    std::vector<Note> notes;
    uint8_t ch = g == 0 ? 9 : uint8_t(g);
    for (int i = 0; i < kBars * 8; ++i) {
      uint32_t t = uint32_t(i * 96);
      if (g == 0) {
        notes.push_back({t, 48, ch, uint8_t(i % 4 == 2 ? 38 : 42), 100});
        if (i % 4 == 0) notes.push_back({t, 48, ch, 36, 110});
      } else if (g == 2 || g == 3) {
        if (i % 2 == 0)
          for (int k : {0, 4, 7}) notes.push_back({t, 180, ch, uint8_t(48 + 12 * (g - 2) + k + (i / 16) % 5), 80});
      } else {
        notes.push_back({t, 90, ch, uint8_t(36 + 7 * g + (i * 5) % 12), 90});
      }
    }
    tracks.push_back(TrackChunk("Part", notes, {{ch, programs[g]}}));
  }
  return tracks;
}

// The whole song as one format 1 file at 192 ticks a quarter and 120 beats a minute.
std::vector<uint8_t> SongFile() {
  std::vector<uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 8, 0, 192};
  for (auto& t : SongTracks()) file.insert(file.end(), t.begin(), t.end());
  return file;
}

bool Usable(benchmark::State& state, EngineApi& a) {
  if (a.module && a.missing.empty()) return true;
  state.SkipWithError("Audiomotor.so does not load");
  return false;
}

// Seconds of wall time that `fluidsynth -ni -F out font song` takes; negative when it fails.
double TimePeer(const std::string& exe, const std::string& song, const std::string& out) {
  return hm::bench::RunTimed({exe, "-ni", "-q", "-F", out, kSoundFont, song});
}

// Keeps this thread, and the threads and processes it starts, on the first `count` of its
// cores while it lives (count 0: all of them), as a machine with that many cores would.
class CoreLimit {
 public:
  explicit CoreLimit(int count) {
    if (count <= 0 || sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
    cpu_set_t few;
    CPU_ZERO(&few);
    for (int c = 0, n = 0; c < CPU_SETSIZE && n < count; ++c)
      if (CPU_ISSET(c, &saved_)) { CPU_SET(c, &few); ++n; }
    active_ = sched_setaffinity(0, sizeof few, &few) == 0;
  }
  ~CoreLimit() {
    if (active_) sched_setaffinity(0, sizeof saved_, &saved_);
  }

 private:
  cpu_set_t saved_;
  bool active_ = false;
};

// Times engine exports and as many peer runs, interleaved so that both see the same machine
// load, on `cores` cores (0: all).
void Compare(benchmark::State& state, int cores, const std::function<int(const std::string&)>& engineExport) {
  CoreLimit limit(cores);
  std::string dir = TempDir();
  std::string song = dir + "/song.mid", ours = dir + "/engine.wav", theirs = dir + "/peer.wav";
  auto bytes = SongFile();
  if (FILE* f = std::fopen(song.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::string peer = hm::bench::FindTool("fluidsynth");
  double engineTotal = 0, peerTotal = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (engineExport(ours) != 0) state.SkipWithError("export failed");
    engineTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    if (!peer.empty()) {
      double s = TimePeer(peer, song, theirs);
      if (s < 0) peer.clear();
      else peerTotal += s;
    }
    state.ResumeTiming();
  }
  double n = double(state.iterations());
  state.counters["realtime"] = kSongSeconds * n / engineTotal;
  if (!peer.empty() && peerTotal > 0) {
    state.counters["peer_realtime"] = kSongSeconds * n / peerTotal;
    state.counters["ratio"] = peerTotal / engineTotal;
  } else {
    state.SetLabel("fluidsynth not installed: no ratio");
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// MM_SaveMidi: the whole file as one stream with the default sound font.
void BM_SaveMidiAgainstFluidsynth(benchmark::State& state, int kind, int cores) {
  EngineApi& a = Api();
  if (!Usable(state, a)) return;
  a.MM_SetTempo(120);
  a.MM_SetTimeSignature(0);
  auto bytes = SongFile();
  Compare(state, cores, [&](const std::string& out) {
    return a.MM_SaveMidi(0, bytes.data(), int(bytes.size()), 0xFF, out.c_str(), kind);
  });
}

// MM_Save: the same parts composed as eight channel groups.
void BM_SaveSongAgainstFluidsynth(benchmark::State& state, int kind, int cores) {
  EngineApi& a = Api();
  if (!Usable(state, a)) return;
  a.MM_ResetProject();
  a.MM_SetTempo(120);
  a.MM_SetTimeSignature(0);
  auto tracks = SongTracks();
  for (size_t g = 0; g < tracks.size(); ++g)
    a.MM_LoadCompose(int(g), tracks[g].data(), int(tracks[g].size()), 0xFF, nullptr);
  Compare(state, cores, [&](const std::string& out) { return a.MM_Save(0, 0x600, out.c_str(), kind); });
}

// All cores, then two (the peer renders on one thread either way).
BENCHMARK_CAPTURE(BM_SaveMidiAgainstFluidsynth, wave, MM_FILE_WAVE, 0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_SaveSongAgainstFluidsynth, wave, MM_FILE_WAVE, 0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_SaveSongAgainstFluidsynth, mp3, MM_FILE_MP3, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_SaveMidiAgainstFluidsynth, wave_2cores, MM_FILE_WAVE, 2)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_SaveSongAgainstFluidsynth, wave_2cores, MM_FILE_WAVE, 2)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_SaveSongAgainstFluidsynth, mp3_2cores, MM_FILE_MP3, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

HM_BENCH_MAIN()
