// Reading and writing a melody of 10,000 notes, and recording one from raw MIDI.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "BenchKit.h"
#include "MidiforgeApi.h"

namespace {

// Times one MIDI module in both directions. A fixed melody feeds the two writing benchmarks, and
// its encoded image, made ahead of the timed loop, feeds the reading one; the recording benchmark
// plays in its own notes as raw messages. All of them reach the module through Api(), which loads
// it on first use and ends the process if that fails.
constexpr int kNotes = 10000;

MidiforgeApi& Api() {
  static MidiforgeApi api;
  static bool loaded = [] {
    hm::bench::BinDir();  // the kit loads from HARMORA_BIN
    return api.Load();
  }();
  if (!loaded) {
    std::fprintf(stderr, "Midiforge.so does not load\n");
    std::exit(1);
  }
  return api;
}

struct Melody {
  std::vector<int8_t> pitches;
  std::vector<uint16_t> lengths;
};

// Built on the first call from a fixed seed, so the writing and reading benchmarks get the same
// notes in each run.
const Melody& TenThousand() {
  static Melody m = [] {
    Melody out;
    std::mt19937 rng(3);
    for (int i = 0; i < kNotes; ++i) {
      // Every ninth entry is -128, outside the range of 48 to 83 that the others are drawn from,
      // and it takes no number from rng.
      out.pitches.push_back(i % 9 == 8 ? int8_t(-128) : int8_t(48 + rng() % 36));
      out.lengths.push_back(uint16_t(48 * (1 + rng() % 8)));
    }
    return out;
  }();
  return m;
}

void BM_WriteToBuffer(benchmark::State& state) {
  const Melody& m = TenThousand();
  std::vector<char> buf(1 << 20);
  for (auto _ : state) {
    // The call puts the written length into size, which FileImage relies on, so the capacity has
    // to be set again on each pass.
    int size = int(buf.size());
    int rc = Api().GenerateMidiFile(buf.data(), &size, 0, 120, 192, m.pitches.data(), m.lengths.data(), kNotes);
    if (rc != 0) state.SkipWithError("write failed");
    benchmark::DoNotOptimize(size);
  }
  state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_WriteToBuffer)->Unit(benchmark::kMicrosecond);

void BM_WriteToFile(benchmark::State& state) {
  const Melody& m = TenThousand();
  std::string path = "/tmp/midiforge-bench-" + std::to_string(getpid()) + ".mid";
  for (auto _ : state) {
    // With a null size pointer the first argument is a path instead of a buffer.
    int rc = Api().GenerateMidiFile(path.data(), nullptr, 0, 120, 192, m.pitches.data(), m.lengths.data(), kNotes);
    if (rc != 0) state.SkipWithError("write failed");
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_WriteToFile)->Unit(benchmark::kMicrosecond);

std::vector<uint8_t> FileImage() {
  const Melody& m = TenThousand();
  std::vector<uint8_t> buf(1 << 20);
  int size = int(buf.size());
  Api().GenerateMidiFile(reinterpret_cast<char*>(buf.data()), &size, 0, 120, 192, m.pitches.data(),
                         m.lengths.data(), kNotes);
  buf.resize(size_t(size));
  return buf;
}

void BM_ReadAndExtract(benchmark::State& state) {
  const std::vector<uint8_t> file = FileImage();
  std::vector<int> p(kNotes * 2), l(kNotes * 2);
  for (auto _ : state) {
    int meter = 0, tempo = 0;
    int count = int(p.size());
    // The notes are fetched only if the load succeeded, because the second call reads what the
    // first one left in the module.
    if (Api().LoadMelody(file.data(), int(file.size()), &meter, &tempo) != 0 ||
        Api().GetMelodyNotes(p.data(), l.data(), &count) != 0)
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * kNotes);
  state.counters["file_bytes"] = double(file.size());
}
BENCHMARK(BM_ReadAndExtract)->Unit(benchmark::kMicrosecond);

void BM_RecordAndWrite(benchmark::State& state) {
  std::vector<char> buf(1 << 20);
  for (auto _ : state) {
    Api().NewMidi(0, 120, 0);
    double t = 0;
    for (int i = 0; i < kNotes; ++i) {
      const uint8_t on[] = {0x90, uint8_t(48 + i % 36), 100};
      const uint8_t off[] = {0x80, uint8_t(48 + i % 36), 0};
      Api().DecodeRaw(3, on, t);
      // Each note starts at the moment the one before it ends. Steps of 0.25 are exact in a
      // double, so the last note ends at exactly 2500.
      t += 0.25;
      Api().DecodeRaw(3, off, t);
    }
    int size = int(buf.size());
    if (Api().GetMelodyFile(buf.data(), &size) != 0) state.SkipWithError("write failed");
    benchmark::DoNotOptimize(size);
  }
  state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_RecordAndWrite)->Unit(benchmark::kMicrosecond);

}  // namespace

HM_BENCH_MAIN()
