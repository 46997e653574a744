// The worst time of one 256-frame mixing block (5.8 ms of sound) over a minute of playback:
// four audio tracks with chains, one with a plug-in effect from Debian's packages, and the
// song, while a chain is edited once a second. The engine plays on a sound card of the
// benchmark's own (tests/engine/FakeAudioDevice.h) that times every block. Counters: the
// longest block and the 99.9th percentile in microseconds, and the block's budget.
// HARMORA_BENCH_SECONDS shortens the minute.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "BenchKit.h"
#include "EngineApi.h"
#include "FakeAudioDevice.h"

namespace {

constexpr int kFrames = 256;

struct Times {
  std::vector<double> micros = std::vector<double>(size_t(44100) * 600 / kFrames);
  std::atomic<size_t> count{0};
  std::atomic<bool> on{false};
  static void Block(const float*, int frames, uint64_t, double us, void* user) {
    auto* t = static_cast<Times*>(user);
    size_t n = t->count;
    if (!t->on || frames != kFrames || n >= t->micros.size()) return;
    t->micros[n] = us;
    t->count = n + 1;
  }
};

void WriteTone(const std::string& path, double hz, double seconds) {
  std::vector<float> v(size_t(seconds * 44100) * 2);
  for (size_t i = 0; i < v.size() / 2; ++i) v[2 * i] = v[2 * i + 1] = float(0.1 * std::sin(2 * M_PI * hz * double(i) / 44100));
  WriteWave(path, v);
}

void BM_MixingBlockWhileChainsAreEdited(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  EngineApi& a = Api();
  if (!a.module || !a.missing.empty() || !fakedevice::PlaybackOpen()) {
    state.SkipWithError("Audiomotor.so does not load or opened no device");
    return;
  }
  const char* env = std::getenv("HARMORA_BENCH_SECONDS");
  int seconds = env ? std::max(1, std::atoi(env)) : 60;
  std::string dir = TempDir();
  a.MM_Stop();
  a.MM_ResetProject();
  a.MM_SetTempo(120);
  a.MM_SetTimeSignature(0);
  auto melody = TrackChunk("Melody", Tune(seconds / 2 + 8), {{0, 0}});
  auto bass = TrackChunk("Bass", Tune(seconds / 2 + 8, 1, 36), {{1, 33}});
  a.MM_LoadCompose(0, melody.data(), int(melody.size()), 0xFF, nullptr);
  a.MM_LoadCompose(1, bass.data(), int(bass.size()), 0xFF, nullptr);
  const int chains[4][2] = {{0, 7}, {3, 6}, {4, 1}, {8, 2}};
  for (int t = 0; t < 4; ++t) {
    if (t > 0) a.MM_AudioNewTrack();
    std::string path = dir + "/track" + std::to_string(t) + ".wav";
    WriteTone(path, 220.0 * (t + 1), seconds + 10);
    a.MM_AudioLoad(t, 0.0, 0.0, path.c_str());
    for (int k : chains[t]) a.MM_AudioAddFx(t, k, nullptr, 0, 0);
  }
  std::vector<char> verb(512, 0);
  std::snprintf(verb.data(), 256, "%s", "/usr/lib/vst/MVerb-vst.so");
  if (a.MM_AudioAddFx(3, 0x10000, verb.data(), 0, 0) != 0) {
    state.SkipWithError("the Debian plug-in does not load (dpf-plugins-vst)");
    return;
  }
  Times times;
  fakedevice::Tap tap{&Times::Block, &times};
  fakedevice::SetBlock(kFrames);
  fakedevice::SetSpeed(1.0);
  fakedevice::SetTap(&tap);
  for (auto _ : state) {
    a.MM_Play(0, 0.0, MM_PLAY_SONG);
    fakedevice::WaitBlocks(20);
    times.on = true;
    float eq[3] = {440.0f, 12.0f, 9.0f};
    for (int s = 0; s < seconds; ++s) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      switch (s % 4) {  // one edit of a chain a second
        case 0: eq[2] = -eq[2]; a.MM_AudioSetFxParam(0, 1, eq, 3); break;
        case 1: a.MM_AudioFx(1, 0, s % 8 == 1 ? 0 : 1); break;
        case 2: a.MM_AudioMoveFx(2, 0, 1); break;
        case 3: a.MM_AudioAddFx(2, 5, nullptr, 0, 0); break;
      }
      if (s % 4 == 3) a.MM_AudioMoveFx(2, 2, -1);
    }
    times.on = false;
    a.MM_Stop();
  }
  fakedevice::SetTap(nullptr);
  fakedevice::SetBlock(1024);
  std::vector<double> v;
  v.assign(times.micros.data(), times.micros.data() + times.count.load());
  if (std::getenv("MIXBENCH_DUMP"))
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i] > 1000) std::fprintf(stderr, "block %zu (%.2f s): %.0f us\n", i, i * 256 / 44100.0, v[i]);
  std::sort(v.begin(), v.end());
  if (v.empty()) {
    state.SkipWithError("no block was timed");
    return;
  }
  state.counters["blocks"] = double(v.size());
  state.counters["max_us"] = v.back();
  state.counters["p999_us"] = v[std::min(v.size() - 1, size_t(double(v.size()) * 0.999))];
  state.counters["median_us"] = v[v.size() / 2];
  state.counters["budget_us"] = kFrames * 1e6 / 44100;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_MixingBlockWhileChainsAreEdited)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  int result = hm::bench::Main(argc, argv);
  if (Api().module) Api().MM_DestroyObjects();  // the sound card's thread ends with the engine
  return result;
}
