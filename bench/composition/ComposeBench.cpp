// CM_Compose of a 255-bar song in four sections of eight parts each from four styles.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "BenchKit.h"
#include "Arrangix.h"
#include "Module.h"
#include "TestSupport.h"

namespace {

// Builds one song's input and calls CM_Compose on it repeatedly. The constructor loads both
// modules, stores four generated styles in a fresh temporary folder, then lays out chord rows,
// parts and the stages that point into them. The benchmarks share this one object and its output
// buffers, so only composing is timed. A copy's stages would still point into the original's rows
// and parts.
struct Song {
  hm::ModuleHandle cm = nullptr, sf = nullptr;
  PFN_CM_Compose compose = nullptr;
  std::vector<std::vector<uint8_t>> rows;
  std::vector<std::vector<tagComposeTrack>> parts;
  std::vector<tagStage> stages;
  std::vector<uint8_t> data, summary;

  Song() {
    std::string bin = hm::bench::BinDir();
    cm = hm::LoadModule((bin + "/Arrangix.so").c_str());
    sf = hm::LoadModule((bin + "/Stylvault.so").c_str());
    PFN_SF_Initialize init;
    PFN_SF_UpdateIDlist ids;
    PFN_SF_UpdateDetail detail;
    PFN_SF_UpdateData put;
    PFN_CM_Initialize cmInit;
    if (!cm || !sf || !hm::Bind(sf, "SF_Initialize", init) || !hm::Bind(sf, "SF_UpdateIDlist", ids) ||
        !hm::Bind(sf, "SF_UpdateDetail", detail) || !hm::Bind(sf, "SF_UpdateData", put) ||
        !hm::Bind(cm, "CM_Initialize", cmInit) || !hm::Bind(cm, "CM_Compose", compose))
      abort();
    // A writable array, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/arrangix-bench-XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    init(0, tmpl);
    if (cmInit() != 0) abort();
    for (int id = 1; id <= 4; ++id) {
      tst::Style s;
      tst::Segment seg;
      seg.number = 0;
      const int programs[7] = {0, 33, 48, 25, 4, 89, 56};
      for (int c = 0; c < 7; ++c) {
        tst::Track t = c == 1 ? tst::ChordTrack(c, programs[c], 2, {36}) : tst::ChordTrack(c, programs[c], 2, {60, 64, 67});
        if (c == 2) {  // held strings, cut at the chord changes
          t.notes.clear();
          // Two rounds of the triad, 0 to 760 and 768 to 1528, each ending 8 short of the next
          // multiple of 768.
          for (int b = 0; b < 2; ++b)
            for (int p : {60, 64, 67}) t.notes.push_back({b * 768, b * 768 + 760, p, 70});
        }
        seg.variants[0].push_back(t);
      }
      seg.hasDrum = true;
      seg.drum = tst::ChordTrack(9, -1, 2, {36, 42, 46});
      s.kinds[0].push_back(seg);
      auto blob = tst::Blob(s);
      CatalogueUpdate u{uint32_t(id), 0, 0, 0};
      int n;
      int32_t out[1];
      ids(1, &u, &n, out);
      std::vector<uint8_t> rec(1780, 0);
      rec[8] = 120;
      detail(id, rec.data());
      put(id, int(blob.size()), blob.data());
    }
    const int bars[4] = {64, 64, 64, 63};
    const int roots[4] = {0, 9, 5, 7};
    for (int st = 0; st < 4; ++st) {
      // Eight bytes a bar: four chord roots, then the four chord types that go with them.
      std::vector<uint8_t> r(size_t(bars[st]) * 8);
      for (int b = 0; b < bars[st]; ++b)
        for (int j = 0; j < 4; ++j) {
          // The chord changes every half bar and the pattern repeats after two: bar 0 gives k = 0,
          // 0, 1, 1 (roots 0 and 9), bar 1 gives 2, 2, 3, 3 (roots 5 and 7).
          int k = (b * 2 + j / 2) % 4;
          r[b * 8 + j] = uint8_t(roots[k]);
          r[b * 8 + 4 + j] = uint8_t(k == 1 ? 1 : k == 3 ? 2 : 0);
        }
      rows.push_back(r);
      std::vector<tagComposeTrack> p;
      for (int c = 0; c < 8; ++c) {
        tagComposeTrack t{};
        // Matches the ids 1 to 4 stored above, so each section draws on a style of its own.
        t.styleId = st + 1;
        // Parts 0 to 6 take the style's seven chord tracks; the eighth takes its drum track on
        // channel 9.
        t.sourceChannel = uint8_t(c == 7 ? 9 : c);
        t.outputChannel = uint8_t(c == 7 ? 9 : c);
        t.program = uint8_t(c == 7 ? 0 : c * 8);
        t.volume = 100;
        p.push_back(t);
      }
      parts.push_back(p);
    }
    // Runs after rows and parts are complete, as each stage keeps raw pointers into them.
    for (int st = 0; st < 4; ++st) {
      tagStage s{};
      s.kind = 0;
      s.barCount = bars[st];
      s.chords = rows[st].data();
      s.partCount = 8;
      s.parts = parts[st].data();
      stages.push_back(s);
    }
    data.resize(2000000);
    summary.resize(1000000);
  }
};

// Built on first use, so after Main has found the modules' folder that the constructor asks for.
Song& TheSong() {
  static Song song;
  return song;
}

void Compose(benchmark::State& state, bool withSummary) {
  Song& s = TheSong();
  uint32_t bytes = 0;
  for (auto _ : state) {
    // Both lengths go in as the buffers' capacity and are set again on each pass, because the call
    // overwrites len with the size it produced.
    uint32_t len = uint32_t(s.data.size()), slen = uint32_t(s.summary.size());
    int r = s.compose(&len, s.data.data(), 0, 120, 4, s.stages.data(), 0, withSummary ? &slen : nullptr,
                      withSummary ? s.summary.data() : nullptr);
    if (r != 0) state.SkipWithError("compose failed");
    bytes = len;
    benchmark::DoNotOptimize(s.data.data());
  }
  state.counters["bytes"] = bytes;
}

void BM_Compose(benchmark::State& state) { Compose(state, false); }
void BM_ComposeWithSummary(benchmark::State& state) { Compose(state, true); }
BENCHMARK(BM_Compose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeWithSummary)->Unit(benchmark::kMillisecond);

}  // namespace

HM_BENCH_MAIN()
