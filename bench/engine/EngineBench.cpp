// Export of a 64-bar, eight-track song at 120 beats a minute to WAVE and MP3. The counter
// "realtime" is the song's duration over the time the export took.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "EngineApi.h"

namespace {

// Eight parts, one channel group each: drums in eighths, bass, chords, arpeggios and leads.
void LoadBigSong(EngineApi& a) {
  const int bars = 64;
  a.MM_SetTempo(120);
  a.MM_SetTimeSignature(0);
  a.MM_FreeComposes();
  for (int g = 0; g < 8; ++g) {
    std::vector<Note> notes;
    uint8_t ch = g == 0 ? 9 : uint8_t(g);
    for (int i = 0; i < bars * 8; ++i) {  // eighth notes
      uint32_t t = uint32_t(i * 96);
      if (g == 0) {
        notes.push_back({t, 48, ch, uint8_t(i % 4 == 2 ? 38 : 42), 100});
        if (i % 4 == 0) notes.push_back({t, 48, ch, 36, 110});
      } else if (g == 2 || g == 3) {  // three-note chords on every beat
        if (i % 2 == 0)
          for (int k : {0, 4, 7}) notes.push_back({t, 180, ch, uint8_t(48 + 12 * (g - 2) + k + (i / 16) % 5), 80});
      } else {
        notes.push_back({t, 90, ch, uint8_t(36 + 7 * g + (i * 5) % 12), 90});
      }
    }
    static const uint8_t programs[8] = {0, 33, 0, 48, 25, 73, 81, 11};
    auto chunk = TrackChunk("Part", notes, {{ch, programs[g]}});
    a.MM_LoadCompose(g, chunk.data(), int(chunk.size()), 0xFF, nullptr);
  }
}

void Export(benchmark::State& state, int kind) {
  EngineApi& a = Api();
  if (!a.module || !a.missing.empty()) {
    state.SkipWithError("Audiomotor.so does not load");
    return;
  }
  LoadBigSong(a);
  std::string path = std::string("/tmp/am_bench") + (kind == MM_FILE_MP3 ? ".mp3" : ".wav");
  const double songSeconds = 64 * 4 * 0.5;
  double total = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    int r = a.MM_Save(0, 0x600, path.c_str(), kind);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (r != 0) state.SkipWithError("export failed");
  }
  state.counters["realtime"] = songSeconds * double(state.iterations()) / total;
  unlink(path.c_str());
}

void BM_ExportWave(benchmark::State& s) { Export(s, MM_FILE_WAVE); }
void BM_ExportMp3(benchmark::State& s) { Export(s, MM_FILE_MP3); }
BENCHMARK(BM_ExportWave)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportMp3)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
