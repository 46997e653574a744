// Rendering speed of the built-in effects over one minute of stereo audio at 44,100 Hz on one
// thread: each effect alone and a reverb, chorus and equaliser chain, each against the same
// job done by its counterpart in sox (and the pitch shift by the rubberband program too) when
// that is installed. "x_realtime" is seconds of audio rendered per second of processing; a
// peer's figure is its whole run on a WAVE file of the same minute, as a user would run it;
// "vs_<peer>" is ours over the peer's (above 1: ours is faster).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <map>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchKit.h"
#include "BuiltinFx.h"

using namespace builtinfx;

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 60;
constexpr int kBlock = 512;

const std::vector<float>& Minute() {
  static std::vector<float> audio = [] {
    std::vector<float> a(static_cast<size_t>(kRate) * kSeconds * 2);
    uint32_t x = 99;
    for (size_t i = 0; i < a.size() / 2; ++i) {
      x = x * 1664525u + 1013904223u;
      float noise = static_cast<float>((x >> 8) / 8388608.0 - 1.0) * 0.05f;
      double t = double(i) / kRate;
      a[2 * i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 220 * t)) + noise;
      a[2 * i + 1] = static_cast<float>(0.3 * std::sin(2 * M_PI * 330 * t)) - noise;
    }
    return a;
  }();
  return audio;
}

// The minute as a WAVE file for the peers, written once into a folder of its own.
struct PeerFiles {
  std::string dir, in, out;
  PeerFiles() {
    char tmpl[] = "/tmp/hm_fxbench_XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir = tmpl;
    in = dir + "/in.wav";
    out = dir + "/out.wav";
    if (!hm::bench::WriteFloatWave(in, Minute(), 2, kRate)) in.clear();
  }
  ~PeerFiles() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

PeerFiles& Files() {
  static PeerFiles files;
  return files;
}

struct Stage {
  int kind;
  std::vector<float> params;  // empty: the kind's starting values
};

// A peer program and its arguments; "{in}" and "{out}" stand for the WAVE files.
struct Peer {
  const char* tool;
  std::vector<std::string> args;
};

struct Case {
  const char* name;
  std::vector<Stage> chain;
  std::vector<Peer> peers;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"echo", {{FX_ECHO, {}}}, {{"sox", {"{in}", "{out}", "echo", "0.8", "0.9", "250", "0.3"}}}},
      {"distortion", {{FX_DISTORTION, {}}}, {{"sox", {"{in}", "{out}", "overdrive", "20"}}}},
      // An auto-pan: sox has none, its tremolo is the nearest in kind and cost.
      {"rotation", {{FX_ROTATION, {}}}, {{"sox", {"{in}", "{out}", "tremolo", "0.2", "100"}}}},
      {"reverb", {{FX_REVERB, {}}}, {{"sox", {"{in}", "{out}", "reverb", "50"}}}},
      {"compressor",
       {{FX_COMPRESSOR, {}}},
       {{"sox", {"{in}", "{out}", "compand", "0.01,0.2", "-12,-12,0,-10"}}}},
      {"autowah", {{FX_AUTOWAH, {}}}, {}},  // sox has no auto-wah
      {"chorus",
       {{FX_CHORUS, {}}},
       {{"sox", {"{in}", "{out}", "chorus", "0.7", "0.9", "55", "0.4", "0.25", "2", "-t"}}}},
      {"equaliser",
       {{FX_EQUALISER, {}}},
       {{"sox", {"{in}", "{out}", "equalizer", "2220", "1.17o", "10"}}}},
      {"phaser",
       {{FX_PHASER, {}}},
       {{"sox", {"{in}", "{out}", "phaser", "0.8", "0.74", "3", "0.4", "0.5", "-t"}}}},
      {"pitchshift_up12",
       {{FX_PITCHSHIFT, {12}}},
       {{"sox", {"{in}", "{out}", "pitch", "1200"}}, {"rubberband", {"-p", "12", "{in}", "{out}"}}}},
      {"reverb_chorus_equaliser",
       {{FX_REVERB, {0, -21, 1573, 0.001f}}, {FX_CHORUS, {50, 10, 25, 1.1f, 16}}, {FX_EQUALISER, {932, 20, 6}}},
       {{"sox",
         {"{in}", "{out}", "reverb", "50", "chorus", "0.7", "0.9", "55", "0.4", "0.25", "2", "-t",
          "equalizer", "932", "1.67o", "6"}}}},
  };
  return cases;
}

// The peer's real-time factor on the minute, or a negative number when it cannot be run;
// measured once, as the benchmark library calls a benchmark more than once.
double PeerRealTime(const Peer& peer) {
  static std::map<const Peer*, double> measured;
  if (auto it = measured.find(&peer); it != measured.end()) return it->second;
  double& result = measured[&peer];
  result = -1;
  std::string tool = hm::bench::FindTool(peer.tool);
  if (tool.empty() || Files().in.empty()) return -1;
  std::vector<std::string> argv{tool};
  for (const std::string& a : peer.args)
    argv.push_back(a == "{in}" ? Files().in : a == "{out}" ? Files().out : a);
  double seconds = hm::bench::MedianRunTime(argv, 3);
  if (seconds > 0) result = kSeconds / seconds;
  return result;
}

void Render(benchmark::State& state, const Case& c) {
  std::vector<std::unique_ptr<Effect>> chain;
  for (const Stage& s : c.chain) {
    chain.push_back(CreateEffect(s.kind, 2, kRate, kBlock));
    if (!s.params.empty()) chain.back()->SetParams(s.params.data(), static_cast<int>(s.params.size()));
  }
  std::vector<float> work = Minute();
  double busy = 0;
  for (auto _ : state) {
    state.PauseTiming();
    work = Minute();
    for (auto& fx : chain) fx->Reset();
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    const int frames = static_cast<int>(work.size() / 2);
    for (int at = 0; at < frames; at += kBlock) {
      int n = std::min(kBlock, frames - at);
      for (auto& fx : chain) fx->Process(work.data() + static_cast<size_t>(at) * 2, n);
    }
    busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(work.data());
  }
  const double ours = kSeconds * double(state.iterations()) / busy;
  state.counters["x_realtime"] = ours;
  std::string missing;
  for (const Peer& p : c.peers) {
    double peer = PeerRealTime(p);
    if (peer > 0) {
      state.counters[std::string(p.tool) + "_x_realtime"] = peer;
      state.counters[std::string("vs_") + p.tool] = ours / peer;
    } else {
      missing += std::string(missing.empty() ? "" : ", ") + p.tool;
    }
  }
  if (!missing.empty()) state.SetLabel(missing + " not installed");
}

const bool kRegistered = [] {
  for (const Case& c : Cases())
    benchmark::RegisterBenchmark((std::string("BM_Effect/") + c.name).c_str(),
                                 [&c](benchmark::State& s) { Render(s, c); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  return true;
}();

}  // namespace

HM_BENCH_MAIN()
