// Export of a 64-bar, eight-track song at 120 beats a minute to WAVE and MP3. The counter
// "realtime" is the song's duration over the time the export took.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "BenchKit.h"
#include "EngineApi.h"

namespace {

// Eight parts, one channel group each: drums in eighths, bass, chords, arpeggios and leads,
// as MIDI track chunks.
std::vector<std::vector<uint8_t>> SongChunks(int bars) {
  std::vector<std::vector<uint8_t>> chunks;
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
    chunks.push_back(TrackChunk("Part", notes, {{ch, programs[g]}}));
  }
  return chunks;
}

void LoadBigSong(EngineApi& a) {
  a.MM_SetTempo(120);
  a.MM_SetTimeSignature(0);
  a.MM_FreeComposes();
  auto chunks = SongChunks(64);
  for (int g = 0; g < 8; ++g) a.MM_LoadCompose(g, chunks[g].data(), int(chunks[g].size()), 0xFF, nullptr);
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

// A stereo WAVE file of a sung-like line: harmonic tones with vibrato, a new note each beat.
std::string WriteTake(double seconds, int tempo) {
  std::string path = "/tmp/am_bench_take.wav";
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  static const int steps[8] = {0, 2, 4, 5, 7, 5, 4, 2};
  size_t frames = size_t(seconds * 44100), beat = size_t(60.0 / tempo * 44100);
  std::vector<float> v(frames * 2);
  double phase = 0;
  for (size_t i = 0; i < frames; ++i) {
    int pitch = 60 + steps[(i / beat) % 8];
    double fr = 440.0 * std::pow(2.0, (pitch - 69) / 12.0) * std::pow(2.0, 0.2 / 12 * std::sin(2 * M_PI * 5.5 * double(i) / 44100));
    phase += 2 * M_PI * fr / 44100;
    double s = 0;
    for (int h = 1; h <= 5; ++h) s += std::sin(h * phase) / h;
    v[2 * i] = v[2 * i + 1] = float(0.25 * s * (i % beat < beat - 1300 ? 1.0 : 0.0));
  }
  sf_writef_float(f, v.data(), sf_count_t(frames));
  sf_close(f);
  return path;
}

// Importing a minute of stereo float WAVE: at 48,000 Hz it is brought to the engine's rate
// in the converter's high-quality mode; at 44,100 Hz nothing is converted, which gives the
// reading's own share. "realtime" is the minute over the time the import took.
void Import(benchmark::State& state, int rate) {
  EngineApi& a = Api();
  std::string path = "/tmp/am_bench_import.wav";
  {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> v(size_t(rate) * 60 * 2);
    for (size_t i = 0; i < v.size() / 2; ++i)
      v[2 * i] = v[2 * i + 1] = float(0.5 * std::sin(2 * M_PI * 1000 * double(i) / rate));
    sf_writef_float(f, v.data(), sf_count_t(v.size() / 2));
    sf_close(f);
  }
  a.MM_SetTempo(120);
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    a.MM_ResetProject();
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    if (a.MM_AudioLoad(0, 0.0, 0.0, path.c_str()) <= 0) state.SkipWithError("import failed");
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["realtime"] = 60.0 * double(state.iterations()) / total;
  unlink(path.c_str());
}
void BM_ImportConverted48k(benchmark::State& s) { Import(s, 48000); }
void BM_ImportUnconverted44k(benchmark::State& s) { Import(s, 44100); }
BENCHMARK(BM_ImportConverted48k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportUnconverted44k)->Unit(benchmark::kMillisecond)->Iterations(3);

// Rendering a chain of reverb, chorus and equaliser into 60 seconds of a track.
void BM_RenderChain(benchmark::State& state) {
  EngineApi& a = Api();
  a.MM_ResetProject();
  a.MM_SetTempo(120);
  std::string take = WriteTake(60, 120);
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    a.MM_ResetProject();
    a.MM_AudioLoad(0, 0.0, 0.0, take.c_str());
    for (int kind : {3, 6, 7}) a.MM_AudioAddFx(0, kind, nullptr, 0, 0);
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    if (a.MM_AudioFxProcess(0, 0.0, 30.0, 0) != 0) state.SkipWithError("render failed");
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["realtime"] = 60.0 * double(state.iterations()) / total;
}
BENCHMARK(BM_RenderChain)->Unit(benchmark::kMillisecond)->Iterations(3);

// The track edits of a song built with an intro on a sung take of 64 bars at 100 beats a
// minute (about 54 MB of samples): the take copied into a second track, repeated, and three
// stretches of silence inserted around it. Undo brackets each edit, as the program's do.
void BM_EditsAroundASungTake(benchmark::State& state) {
  EngineApi& a = Api();
  a.MM_SetTempo(100);
  std::string take = WriteTake(64 * 2.4, 100);
  int second = 2;
  for (auto _ : state) {
    state.PauseTiming();
    a.MM_ResetProject();
    a.MM_AudioNewTrack();
    a.MM_AudioNewTrack();
    if (a.MM_AudioLoad(1, 0.0, 0.0, take.c_str()) <= 0) state.SkipWithError("import failed");
    state.ResumeTiming();
    auto edit = [&](int target, double pos, int source, double start, double end) {
      a.MM_AddUndoBefore(1, &second);
      a.MM_AudioMove(target, pos, source, start, end, 2);
      a.MM_AddUndoAfter(1, &second);
    };
    edit(2, 0.0, 1, 0.0, 64.0);
    edit(2, 0.0, 2, 0.0, 64.0);
    edit(2, 0.0, -1, 0.0, 2.0);
    edit(2, 66.0, -1, 0.0, 4.0);
    edit(2, 134.0, -1, 0.0, 2.0);
  }
  if (std::fabs(a.MM_AudioGetLength(2) - 136.0) > 1e-6) state.SkipWithError("the track is not 136 bars long");
  a.MM_ResetProject();
}
BENCHMARK(BM_EditsAroundASungTake)->Unit(benchmark::kMillisecond)->Iterations(3);

// Recognising the melody of a three-minute WAVE file.
void BM_RecogniseThreeMinutes(benchmark::State& state) {
  EngineApi& a = Api();
  std::string take = WriteTake(180, 100);
  double total = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (a.MM_LoadAudio(0, take.c_str(), 1, 0, 100) != 0) state.SkipWithError("recognition failed");
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["notes"] = a.MM_GetMelodyNotes(nullptr, nullptr, nullptr);
  }
  state.counters["realtime"] = 180.0 * double(state.iterations()) / total;
}
BENCHMARK(BM_RecogniseThreeMinutes)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

HM_BENCH_MAIN()
