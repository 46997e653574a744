// Plug-in effects on the chains and VST instruments keep their identity and state in the
// engine's project part: saved, changed, loaded back; damaged parts are refused.
#include <algorithm>
#include <filesystem>

#include "Bytes.h"
#include "EngineApi.h"
#include "TraceCapture.h"

namespace {

// A VstPluginRecord as the program's scan makes it: path, name, unique id.
std::vector<char> Record(const std::string& path, int32_t uniqueId = 0) {
  std::vector<char> rec(512, 0);
  std::snprintf(rec.data(), 256, "%s", path.c_str());
  std::memcpy(rec.data() + 336, &uniqueId, 4);
  return rec;
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

float LeF32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t u = Le32(b, at);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

void Write(const std::string& path, const std::vector<uint8_t>& b) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

class PluginStates : public EngineTest {
 protected:
  // Half a second of a 440 Hz tone at 0.4 on track 0.
  void LoadTone() {
    std::string p = dir + "/in.wav";
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<float> v(22050 * 2);
    for (size_t i = 0; i < v.size() / 2; ++i) v[2 * i] = v[2 * i + 1] = float(0.4 * std::sin(2 * 3.14159265 * 440 * double(i) / 44100));
    sf_writef_float(f, v.data(), 22050);
    sf_close(f);
    ASSERT_GT(a->MM_AudioLoad(0, 0.0, 0.0, p.c_str()), 0.0);
  }
  double HeardRms() {
    std::string p = dir + "/out.wav";
    EXPECT_EQ(a->MM_Save(win, 0x400 | 1, p.c_str(), MM_FILE_WAVE), 0);
    Sound s;
    EXPECT_TRUE(ReadWave(p, s));
    double sum = 0;
    size_t n = std::min<size_t>(s.samples.size() / 2, 22050);
    for (size_t i = 0; i < n; ++i) sum += double(s.samples[2 * i]) * s.samples[2 * i];
    return n ? std::sqrt(sum / double(n)) : 0.0;
  }
  void SetFirst(int index, float value) {
    int n = a->MM_AudioGetFxParam(0, index, nullptr, 0);
    ASSERT_GT(n, 0);
    std::vector<float> v(static_cast<size_t>(n));
    ASSERT_EQ(a->MM_AudioGetFxParam(0, index, v.data(), n), n);
    v[0] = value;
    ASSERT_EQ(a->MM_AudioSetFxParam(0, index, v.data(), n), 0);
  }
  float First(int index) {
    float v[64] = {};
    EXPECT_GT(a->MM_AudioGetFxParam(0, index, v, 64), 0);
    return v[0];
  }
  // A project file: 12 bytes of the program's own part, then the engine's.
  std::string Save(int* added = nullptr) {
    std::string path = dir + "/p.hpj";
    Write(path, std::vector<uint8_t>(12, 0x5A));
    int n = a->MM_SaveProject(0, 0, path.c_str());
    EXPECT_GT(n, 0);
    if (added) *added = n;
    return path;
  }
  int LoadBytes(const std::vector<uint8_t>& b) {
    std::string p = dir + "/d.hpj";
    Write(p, b);
    return a->MM_LoadProject(0, 0, p.c_str(), 12, 0x50007);
  }
  // The instrument's state through the preset call.
  std::vector<uint8_t> Preset(int id) {
    std::vector<uint8_t> buf(100000);
    int size = int(buf.size());
    if (a->MM_HandleVSTiPreset(id, &size, buf.data(), 0) != 0) return {};
    buf.resize(size_t(size));
    return buf;
  }

};

// The kit: a gain effect with parameters only, one with program chunks, an instrument.
TEST_F(PluginStates, KitEffectsOnAChainComeBackWithTheirStateAndBytes) {
  LoadTone();
  auto gain = Record(KitPath("gain")), chunk = Record(KitPath("chunk"));
  ASSERT_EQ(a->MM_AudioAddFx(0, 0x10000, gain.data(), 0, 0), 0);
  ASSERT_EQ(a->MM_AudioAddFx(0, 0x10001, chunk.data(), 0, 0), 0);
  SetFirst(0, 0.25f);  // gain 0.5
  SetFirst(1, 0.30f);  // gain 0.6, and the chunk's first byte 30
  double kept = HeardRms();
  EXPECT_NEAR(kept, 0.4 / std::sqrt(2.0) * 0.5 * 0.6, 0.01);
  int added = 0;
  std::string path = Save(&added);
  auto bytes = Slurp(path);
  ASSERT_EQ(bytes.size(), 12u + size_t(added));
  EXPECT_EQ(Le32(bytes, 12 + 4), 2u);  // the layout's version
  // The first effect: kind, on, no built-in values, then its plug-in state.
  size_t fx = 12 + 32 + 36;
  EXPECT_EQ(Le32(bytes, fx), 0x10000u);
  EXPECT_EQ(bytes[fx + 4], 1);
  EXPECT_EQ(Le32(bytes, fx + 8), 0u);
  size_t ps = fx + 12;
  EXPECT_EQ(Le32(bytes, ps), 0x4B697447u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[ps + 4])), KitPath("gain"));
  EXPECT_EQ(bytes[ps + 260], 1);  // values
  EXPECT_EQ(Le32(bytes, ps + 264), 0u);  // program
  ASSERT_EQ(Le32(bytes, ps + 268), 3u);
  EXPECT_FLOAT_EQ(LeF32(bytes, ps + 272), 0.25f);
  EXPECT_EQ(Le32(bytes, ps + 272 + 12), 0u);  // no chunk
  size_t fx2 = ps + 272 + 12 + 4;
  EXPECT_EQ(Le32(bytes, fx2), 0x10001u);
  size_t ps2 = fx2 + 12;
  EXPECT_EQ(bytes[ps2 + 260], 2);  // a chunk
  ASSERT_EQ(Le32(bytes, ps2 + 268), 3u);
  size_t chunkAt = ps2 + 272 + 12;
  ASSERT_EQ(Le32(bytes, chunkAt), 1000u);
  EXPECT_EQ(bytes[chunkAt + 4], 30);
  EXPECT_EQ(bytes[chunkAt + 5], 37);
  // After the samples: the instruments the engine has loaded.
  size_t samples = size_t(Le32(bytes, 12 + 32 + 24)) * 8;
  ASSERT_LE(chunkAt + 4 + 1000 + samples + 4, bytes.size());
  EXPECT_LE(Le32(bytes, chunkAt + 4 + 1000 + samples), 127u);

  SetFirst(0, 0.5f);
  SetFirst(1, 0.5f);
  EXPECT_NEAR(HeardRms(), 0.4 / std::sqrt(2.0), 0.01);
  ASSERT_EQ(a->MM_LoadProject(0, 0, path.c_str(), 12, 0x50007), 0);
  EXPECT_FLOAT_EQ(First(0), 0.25f);
  EXPECT_FLOAT_EQ(First(1), 0.30f);
  EXPECT_NEAR(HeardRms(), kept, 1e-4);

  // Saved again unchanged: the same bytes.
  std::string again = dir + "/again.hpj";
  Write(again, std::vector<uint8_t>(12, 0x5A));
  EXPECT_EQ(a->MM_SaveProject(0, 0, again.c_str()), added);
  EXPECT_EQ(Slurp(again), bytes);

  // Damaged plug-in states are refused and change nothing.
  SetFirst(0, 0.4f);
  auto refused = [&](auto change) {
    auto b = bytes;
    change(b);
    return LoadBytes(b) != 0;
  };
  EXPECT_TRUE(refused([&](std::vector<uint8_t>& b) { b[ps + 260] = 7; }));            // state kind
  EXPECT_TRUE(refused([&](std::vector<uint8_t>& b) { b[ps + 268] = 0xFF; b[ps + 269] = 0xFF; }));  // value count
  EXPECT_TRUE(refused([&](std::vector<uint8_t>& b) { b[ps + 272 + 3] = 0x7F; }));     // a value far past 1
  EXPECT_TRUE(refused([&](std::vector<uint8_t>& b) { b[chunkAt + 3] = 0x40; }));      // chunk past the part
  EXPECT_TRUE(refused([&](std::vector<uint8_t>& b) { b[chunkAt] = 0; b[chunkAt + 1] = 0; }));  // chunk state, no chunk
  EXPECT_TRUE(refused([&](std::vector<uint8_t>& b) { std::memset(&b[ps + 4], 0, 256); }));     // no path
  EXPECT_TRUE(refused([&](std::vector<uint8_t>& b) { b.resize(chunkAt + 500); }));    // cut in the chunk
  EXPECT_TRUE(refused([&](std::vector<uint8_t>& b) { b.push_back(0); b[12 + 24]++; }));  // bytes after the part's end
  EXPECT_FLOAT_EQ(First(0), 0.4f);

  // Another plug-in at the file now: the effect stays on the chain but passes the sound.
  auto b = bytes;
  b[ps] ^= 1;
  ASSERT_EQ(LoadBytes(b), 0);
  EXPECT_NEAR(HeardRms(), 0.4 / std::sqrt(2.0) * 0.6, 0.01);
}

// A part of the first layout (no plug-ins) still opens.
// A project from elsewhere may name any library: only plug-in files the program scanned or
// handed over are opened from it; another stays on the chain, silent, with its state kept.
TEST_F(PluginStates, AProjectOpensOnlyPluginFilesTheProgramKnows) {
  LoadTone();
  auto gain = Record(KitPath("gain"));
  ASSERT_EQ(a->MM_AudioAddFx(0, 0x10000, gain.data(), 0, 0), 0);
  SetFirst(0, 0.25f);  // gain 0.5
  double kept = HeardRms();
  auto bytes = Slurp(Save());
  size_t ps = 12 + 32 + 36 + 12;
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(&bytes[ps + 4])), KitPath("gain"));
  std::string stranger = KitPath("gain");
  stranger[stranger.size() - 4] = 'X';  // the same plug-in under a name the program never saw
  std::filesystem::copy_file(KitPath("gain"), stranger, std::filesystem::copy_options::overwrite_existing);
  std::memcpy(&bytes[ps + 4], stranger.data(), stranger.size());

  SetFirst(0, 0.5f);
  {
    hmtest::TraceCapture trace;
    ASSERT_EQ(LoadBytes(bytes), 0);
    EXPECT_TRUE(trace.Has("VST effect " + stranger + " of the project is not a scanned plug-in."));
  }
  EXPECT_NEAR(HeardRms(), 0.4 / std::sqrt(2.0), 0.01) << "the unknown library is not run";

  char name[32] = {};
  int id = 0, count = 0;
  ASSERT_GT(a->MM_GetVSTInfo(stranger.c_str(), name, &id, &count, nullptr, nullptr), 0);  // now scanned
  ASSERT_EQ(LoadBytes(bytes), 0);
  EXPECT_NEAR(HeardRms(), kept, 1e-4);
  std::filesystem::remove(stranger);
}

TEST_F(PluginStates, FirstLayoutStillOpens) {
  std::vector<uint8_t> b(12, 0);
  hm::ByteWriter w;
  w.Bytes("AMEP", 4);
  w.U32(1);
  w.U32(32);
  w.U32(1);
  w.U32(44100);
  w.U32(2);
  uint64_t total = 32 + 36 + 12 + 16 + 4 * 8;
  w.U64(total);
  w.U32(32);
  w.F32(0.5f);
  w.F32(0.0f);
  w.F32(0.0f);
  w.F32(1.0f);
  w.U32(1);
  w.U64(4);
  w.U32(0);
  w.I32(0);  // echo, off
  w.U8(0);
  w.Zeros(3);
  w.U32(4);
  for (float v : {30.0f, 10.0f, 120.0f, 240.0f}) w.F32(v);
  for (int i = 0; i < 8; ++i) w.F32(0.25f);
  b.insert(b.end(), w.data().begin(), w.data().end());
  ASSERT_EQ(b.size(), 12 + total);
  ASSERT_EQ(LoadBytes(b), 0);
  EXPECT_EQ(a->MM_AudioGetFxParam(0, 0, nullptr, 0), 4);
  EXPECT_GT(a->MM_GetAudioVolume(0, 0.0), 0);
  b[12 + 4] = 3;  // a later layout than this engine knows
  EXPECT_NE(LoadBytes(b), 0);
}

TEST_F(PluginStates, KitInstrumentValuesComeBack) {
  auto rec = Record(KitPath("synth"));
  ASSERT_EQ(a->MM_LoadVSTi(0x82, rec.data()), 0);
  auto state = Preset(0x82);
  ASSERT_GE(state.size(), 12u);
  ASSERT_EQ(std::string(state.begin(), state.begin() + 4), "AMPS");  // no chunks: program and values
  ASSERT_EQ(Le32(state, 8), 3u);
  auto with = [&](float first, int program) {
    auto s = state;
    std::memcpy(&s[4], &program, 4);
    std::memcpy(&s[12], &first, 4);
    int size = int(s.size());
    EXPECT_EQ(a->MM_HandleVSTiPreset(0x82, &size, s.data(), 1), 0);
  };
  with(0.2f, 2);
  std::string path = Save();
  with(0.9f, 1);
  EXPECT_FLOAT_EQ(LeF32(Preset(0x82), 12), 0.9f);
  ASSERT_EQ(a->MM_LoadProject(0, 0, path.c_str(), 12, 0x50007), 0);
  auto back = Preset(0x82);
  ASSERT_EQ(back.size(), state.size());
  EXPECT_EQ(Le32(back, 4), 2u);
  EXPECT_FLOAT_EQ(LeF32(back, 12), 0.2f);
  // The instrument's record is at the part's end: id, unique id, path.
  auto bytes = Slurp(path);
  std::string p = KitPath("synth");
  auto at = std::search(bytes.begin(), bytes.end(), p.begin(), p.end());
  ASSERT_NE(at, bytes.end());
  size_t ps = size_t(at - bytes.begin()) - 4;
  EXPECT_EQ(Le32(bytes, ps - 4), 0x82u);
  EXPECT_EQ(Le32(bytes, ps), 0x4B697447u);
  EXPECT_EQ(bytes[ps + 260], 1);
  EXPECT_EQ(Le32(bytes, ps + 264), 2u);
  // A damaged instrument id refuses the part.
  bytes[ps - 4] = 0x10;
  with(0.7f, 0);
  EXPECT_NE(LoadBytes(bytes), 0);
  EXPECT_FLOAT_EQ(LeF32(Preset(0x82), 12), 0.7f);
}

// A new project keeps a loaded instrument (a custom style's part may play on it in the next
// song) but leaves it out of the new song's file until that song plays on it or sets it.
TEST_F(PluginStates, ANewProjectKeepsTheInstrumentLoadedButOutOfItsFile) {
  const std::string synth = KitPath("synth");
  auto holds = [&](const std::string& path) {
    auto b = Slurp(path);
    return std::search(b.begin(), b.end(), synth.begin(), synth.end()) != b.end();
  };
  int empty = 0;
  Save(&empty);
  auto rec = Record(synth);
  ASSERT_EQ(a->MM_LoadVSTi(0x82, rec.data()), 0);
  EXPECT_TRUE(holds(Save()));
  a->MM_ResetProject();
  int added = 0;
  EXPECT_FALSE(holds(Save(&added)));
  EXPECT_EQ(added, empty) << "the engine's part of an empty song";
  // Still loaded: the next song plays on it, and its file has it again.
  auto state = Preset(0x82);
  ASSERT_FALSE(state.empty());
  auto chunk = TrackChunk("Synth", Tune(1));
  ASSERT_EQ(a->MM_LoadCompose(0, chunk.data(), int(chunk.size()), 0x82, rec.data()), 0);
  EXPECT_TRUE(holds(Save()));
  // A song that only sets its state has it too.
  a->MM_ResetProject();
  int size = int(state.size());
  ASSERT_EQ(a->MM_HandleVSTiPreset(0x82, &size, state.data(), 1), 0);
  EXPECT_TRUE(holds(Save()));
}

// Plug-ins from Debian's dpf-plugins-vst: a reverb on the chain and a synthesiser.
TEST_F(PluginStates, DebianPluginsComeBack) {
  LoadTone();
  auto mverb = Record("/usr/lib/vst/MVerb-vst.so");
  ASSERT_EQ(a->MM_AudioAddFx(0, 0x10000, mverb.data(), 0, 0), 0) << "dpf-plugins-vst is missing: run scripts/deps";
  int n = a->MM_AudioGetFxParam(0, 0, nullptr, 0);
  ASSERT_GT(n, 2);
  std::vector<float> set(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) set[size_t(i)] = 0.1f + 0.8f * float(i) / float(n);
  ASSERT_EQ(a->MM_AudioSetFxParam(0, 0, set.data(), n), 0);
  std::vector<float> kept(static_cast<size_t>(n));
  ASSERT_EQ(a->MM_AudioGetFxParam(0, 0, kept.data(), n), n);

  auto kars = Record("/usr/lib/vst/Kars-vst.so");
  ASSERT_EQ(a->MM_LoadVSTi(0x83, kars.data()), 0);
  auto karsState = Preset(0x83);
  ASSERT_FALSE(karsState.empty());
  bool values = karsState.size() >= 16 && std::string(karsState.begin(), karsState.begin() + 4) == "AMPS";
  if (values) {  // the first value moved
    float v = 0.35f;
    std::memcpy(&karsState[12], &v, 4);
    int size = int(karsState.size());
    ASSERT_EQ(a->MM_HandleVSTiPreset(0x83, &size, karsState.data(), 1), 0);
    karsState = Preset(0x83);
  }
  std::string path = Save();
  std::vector<float> other(static_cast<size_t>(n), 0.5f);
  ASSERT_EQ(a->MM_AudioSetFxParam(0, 0, other.data(), n), 0);
  if (values) {
    auto s = karsState;
    float v = 0.9f;
    std::memcpy(&s[12], &v, 4);
    int size = int(s.size());
    ASSERT_EQ(a->MM_HandleVSTiPreset(0x83, &size, s.data(), 1), 0);
    EXPECT_NE(Preset(0x83), karsState);
  }
  ASSERT_EQ(a->MM_LoadProject(0, 0, path.c_str(), 12, 0x50007), 0);
  std::vector<float> back(static_cast<size_t>(n));
  ASSERT_EQ(a->MM_AudioGetFxParam(0, 0, back.data(), n), n);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(back[size_t(i)], kept[size_t(i)], 1e-6) << i;
  EXPECT_EQ(Preset(0x83), karsState);
  EXPECT_GT(HeardRms(), 0.01);
}

}  // namespace
