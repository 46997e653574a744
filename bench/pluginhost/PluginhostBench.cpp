// Ten seconds of stereo audio at 44,100 Hz in 256-frame blocks through four gain effects: through
// the host on a channel of the audio library, against calling the same plug-ins directly.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "BenchKit.h"
#include "Bass.h"
#include "Module.h"
#include "Plugvane.h"
#include "Vst2.h"

namespace {

// Compares the cost of running a chain of four effects through a plug-in host with that of calling
// the same effects by hand. ThroughHost pulls blocks from a decoding stream that has the effects
// attached, while Direct opens the plug-in itself and serves the two baselines, one that keeps the
// channels apart for the whole chain and one that splits and joins around each effect. All three
// take their samples from Fill and report nanoseconds per block, so their figures can be set side
// by side.
constexpr int kFrames = 256;
// Rounded up to whole blocks: 441,000 frames need 1723 blocks, which hold 441,088 frames.
constexpr int kBlocks = (44100 * 10 + kFrames - 1) / kFrames;
constexpr int kChain = 4;

struct Libs {
  PFN_BASS_StreamCreate streamCreate;
  PFN_BASS_StreamFree streamFree;
  PFN_BASS_ChannelGetData getData;
  PFN_VM_ChannelSetDSP setDsp;
  PFN_VM_ChannelRemoveDSP removeDsp;
  PFN_VM_SetParam setParam;
  bool ok = false;
  Libs() {
    // Set before the host is loaded, so that the variable is already in the environment when any
    // of the host's code runs.
    setenv("PLUGVANE_IDLE_TIMER", "manual", 1);
    hm::ModuleHandle bass = hm::LoadModule((hm::bench::BinDir() + "/comp.bas").c_str());
    hm::ModuleHandle host = hm::LoadModule((hm::bench::BinDir() + "/Plugvane.so").c_str());
    // The chain stops at the first failure and leaves the later pointers unbound, so callers must
    // test ok before using any of them.
    ok = bass && host && hm::Bind(bass, "BASS_StreamCreate", streamCreate) &&
         hm::Bind(bass, "BASS_StreamFree", streamFree) && hm::Bind(bass, "BASS_ChannelGetData", getData) &&
         hm::Bind(host, "VM_ChannelSetDSP", setDsp) && hm::Bind(host, "VM_ChannelRemoveDSP", removeDsp) &&
         hm::Bind(host, "VM_SetParam", setParam);
  }
};

Libs& L() {
  static Libs libs;
  return libs;
}

// The same source for both: a slow ramp written into the block.
float g_phase = 0;
// The phase is global and carries on from block to block and from one benchmark to the next. One
// ramp from -0.5 to 0.5 takes about 10,000 samples, counted over both channels.
void Fill(float* p, DWORD samples) {
  for (DWORD i = 0; i < samples; ++i) {
    p[i] = g_phase;
    g_phase = g_phase > 0.5f ? -0.5f : g_phase + 1e-4f;
  }
}
DWORD SourceProc(HSTREAM, void* buffer, DWORD length, void*) {
  // The length is in bytes and a float takes four: 2048 bytes are 512 samples, or one block of 256
  // stereo frames.
  Fill(static_cast<float*>(buffer), length / 4);
  return length;
}

// Interleaved stereo into two channel buffers and back.
void Split(const std::vector<float>& interleaved, std::vector<float>& left, std::vector<float>& right) {
  for (int f = 0; f < kFrames; ++f) {
    left[f] = interleaved[2 * f];
    right[f] = interleaved[2 * f + 1];
  }
}
void Join(const float* left, const float* right, std::vector<float>& interleaved) {
  for (int f = 0; f < kFrames; ++f) {
    interleaved[2 * f] = left[f];
    interleaved[2 * f + 1] = right[f];
  }
}

// Time over blocks processed, in nanoseconds: the library's inverted rates are in seconds.
benchmark::Counter NanosecondsPerBlock(const benchmark::State& state) {
  // The inverted rate is time divided by this value. If 1723 blocks take 1.723 ms, that is
  // 0.001723 / 0.000001723, or 1000 ns per block.
  return benchmark::Counter(double(kBlocks) * double(state.iterations()) * 1e-9,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ThroughHost(benchmark::State& state, const char* path) {
  Libs& l = L();
  if (!l.ok) return state.SkipWithError("modules did not load");
  // A decoding stream plays nothing; its source and effects run when data is requested, so the
  // getData calls below do all the work being timed.
  HSTREAM s = l.streamCreate(44100, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, &SourceProc, nullptr);
  uint32_t h[kChain];
  for (uint32_t& id : h) {
    id = l.setDsp(s, path, 0, 0);
    if (!id) return state.SkipWithError("the gain plug-in did not load");
  }
  std::vector<float> block(kFrames * 2);
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b) l.getData(s, block.data(), kFrames * 8);
    benchmark::DoNotOptimize(block.data());
  }
  state.counters["ns_per_block"] = NanosecondsPerBlock(state);
  // The effects are taken off while the stream they sit on still exists.
  for (uint32_t id : h) l.removeDsp(0, id);
  l.streamFree(s);
}

// The host side that the directly loaded plug-ins call back into. Its sample rate and block size
// must agree with those Direct sets through the dispatcher; any other question gets 0.
intptr_t MiniHost(vst2::Effect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  if (opcode == vst2::amVersion) return 2400;
  if (opcode == vst2::amGetSampleRate) return 44100;
  if (opcode == vst2::amGetBlockSize) return kFrames;
  return 0;
}

struct Direct {
  void* module = nullptr;
  vst2::Effect* e[kChain] = {};
  explicit Direct(const char* path) {
    module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    void* sym = module ? dlsym(module, "VSTPluginMain") : nullptr;
    // Older VST 2 plug-ins export their entry point as main, so that name is tried second.
    if (!sym && module) sym = dlsym(module, "main");
    auto entry = reinterpret_cast<vst2::EntryProc>(sym);
    for (auto*& effect : e) {
      effect = entry ? entry(&MiniHost) : nullptr;
      if (!effect) continue;
      effect->dispatcher(effect, vst2::effOpen, 0, 0, nullptr, 0);
      // Sample rate and block size are set after opening and before effMainsChanged switches the
      // effect on, since VST 2 expects them to change only while it is off.
      effect->dispatcher(effect, vst2::effSetSampleRate, 0, 0, nullptr, 44100.0f);
      effect->dispatcher(effect, vst2::effSetBlockSize, 0, kFrames, nullptr, 0);
      effect->dispatcher(effect, vst2::effMainsChanged, 0, 1, nullptr, 0);
      effect->dispatcher(effect, vst2::effStartProcess, 0, 0, nullptr, 0);
    }
  }
  ~Direct() {
    for (auto* effect : e)
      if (effect) effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0);
  }
};

// The plug-ins called one after the other on one pair of channel buffers.
void DirectPlanar(benchmark::State& state, const char* path) {
  Direct d(path);
  for (auto* effect : d.e)
    if (!effect) return state.SkipWithError("the gain plug-in did not load");
  std::vector<float> interleaved(kFrames * 2), a0(kFrames), a1(kFrames), b0(kFrames), b1(kFrames);
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b) {
      Fill(interleaved.data(), kFrames * 2);
      Split(interleaved, a0, a1);
      float* in[2] = {a0.data(), a1.data()};
      float* out[2] = {b0.data(), b1.data()};
      for (auto* effect : d.e) {
        effect->processReplacing(effect, in, out, kFrames);
        // The output of one effect becomes the input of the next without copying. The four effects
        // write to b, a, b and a in turn, and after the last swap in points at the newest result,
        // which is why Join reads from in.
        std::swap(in[0], out[0]);
        std::swap(in[1], out[1]);
      }
      Join(in[0], in[1], interleaved);
      benchmark::DoNotOptimize(interleaved.data());
    }
  }
  state.counters["ns_per_block"] = NanosecondsPerBlock(state);
}

// Each plug-in as a DSP on interleaved channel data must be run: split, process, join.
void DirectPerEffect(benchmark::State& state, const char* path) {
  Direct d(path);
  for (auto* effect : d.e)
    if (!effect) return state.SkipWithError("the gain plug-in did not load");
  std::vector<float> interleaved(kFrames * 2), a0(kFrames), a1(kFrames), b0(kFrames), b1(kFrames);
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b) {
      Fill(interleaved.data(), kFrames * 2);
      for (auto* effect : d.e) {
        Split(interleaved, a0, a1);
        float* in[2] = {a0.data(), a1.data()};
        float* out[2] = {b0.data(), b1.data()};
        effect->processReplacing(effect, in, out, kFrames);
        Join(b0.data(), b1.data(), interleaved);
      }
      benchmark::DoNotOptimize(interleaved.data());
    }
  }
  state.counters["ns_per_block"] = NanosecondsPerBlock(state);
}

const char kEq[] = "/usr/lib/vst/3BandEQ-vst.so";
// The test kit's gain plug-in, built beside the test programs.
const std::string kKitGain = hm::bench::BinDir() + "/../tests/kit/kit_gain.so";
// The registrations take a raw pointer into kKitGain while globals are being initialised, so the
// string must stay defined above them.
BENCHMARK_CAPTURE(ThroughHost, kit_gain, kKitGain.c_str())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DirectPerEffect, kit_gain, kKitGain.c_str())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DirectPlanar, kit_gain, kKitGain.c_str())->Unit(benchmark::kMillisecond);
// A real equaliser does real work per sample; the host's cost per block stays the same.
BENCHMARK_CAPTURE(ThroughHost, eq3band, kEq)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DirectPerEffect, eq3band, kEq)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DirectPlanar, eq3band, kEq)->Unit(benchmark::kMillisecond);

}  // namespace

HM_BENCH_MAIN()
