// The built-in effects through the exports: each changes a test signal as its parameters
// say, and a switched-off effect leaves it as it was.
#include <algorithm>
#include <filesystem>

#include "EngineApi.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void WriteSignal(const std::string& path, const std::vector<float>& stereo) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  sf_writef_float(f, stereo.data(), sf_count_t(stereo.size() / 2));
  sf_close(f);
}

std::vector<float> Sine(double hz, double amp, double seconds) {
  std::vector<float> v(size_t(seconds * 44100) * 2);
  for (size_t i = 0; i < v.size() / 2; ++i) v[2 * i] = v[2 * i + 1] = float(amp * std::sin(2 * kPi * hz * double(i) / 44100));
  return v;
}

std::vector<float> Impulse(size_t at, double seconds) {
  std::vector<float> v(size_t(seconds * 44100) * 2, 0.0f);
  v[at * 2] = v[at * 2 + 1] = 0.5f;
  return v;
}

double Rms(const std::vector<float>& v, size_t from, size_t to, int channel = 0) {
  double s = 0;
  for (size_t i = from; i < to; ++i) s += double(v[2 * i + size_t(channel)]) * v[2 * i + size_t(channel)];
  return std::sqrt(s / double(to - from));
}

// The strongest frequency by counting rising zero crossings.
double Frequency(const std::vector<float>& v, size_t from, size_t to) {
  int n = 0;
  for (size_t i = from + 1; i < to; ++i) n += v[2 * (i - 1)] < 0 && v[2 * i] >= 0;
  return n * 44100.0 / double(to - from);
}

class Effects : public EngineTest {
 protected:
  void Load(const std::vector<float>& signal) {
    std::string p = dir + "/in.wav";
    WriteSignal(p, signal);
    ASSERT_GT(a->MM_AudioLoad(0, 0.0, 0.0, p.c_str()), 0.0);
  }
  // Track 0 as heard: through its chain, exported alone.
  std::vector<float> Heard() {
    std::string p = dir + "/out.wav";
    EXPECT_EQ(a->MM_Save(win, 0x400 | 1, p.c_str(), MM_FILE_WAVE), 0);
    Sound s;
    EXPECT_TRUE(ReadWave(p, s));
    return s.samples;
  }
  void Add(int kind, std::vector<float> params) {
    ASSERT_EQ(a->MM_AudioAddFx(0, kind, nullptr, 0, 0), 0);
    ASSERT_EQ(a->MM_AudioSetFxParam(0, 0, params.data(), int(params.size())), 0);
  }
};

TEST_F(Effects, EchoRepeatsEachSideAfterItsDelay) {
  Load(Impulse(1000, 2.0));
  Add(0, {50, 0, 100, 300});
  auto v = Heard();
  EXPECT_NEAR(v[2 * 1000], 0.25, 1e-3);             // the dry half
  EXPECT_NEAR(v[2 * (1000 + 4410)], 0.25, 2e-3);    // left after 100 ms
  EXPECT_NEAR(v[2 * (1000 + 4410) + 1], 0.0, 1e-3);
  EXPECT_NEAR(v[2 * (1000 + 13230) + 1], 0.25, 2e-3);  // right after 300 ms
  // With feedback the echo comes again, weaker.
  float fb[] = {50, 50, 100, 300};
  ASSERT_EQ(a->MM_AudioSetFxParam(0, 0, fb, 4), 0);
  v = Heard();
  EXPECT_NEAR(v[2 * (1000 + 8820)], 0.125, 2e-3);
}

TEST_F(Effects, EqualiserLiftsItsCentreOnly) {
  Load(Sine(1000, 0.1, 1.0));
  Add(7, {1000, 12, 12});
  auto v = Heard();
  EXPECT_NEAR(Rms(v, 22050, 44100) / (0.1 / std::sqrt(2.0)), std::pow(10.0, 12 / 20.0), 0.1);
  a->MM_ResetProject();
  Load(Sine(8000, 0.1, 1.0));
  Add(7, {1000, 12, 12});
  v = Heard();
  EXPECT_NEAR(Rms(v, 22050, 44100) / (0.1 / std::sqrt(2.0)), 1.0, 0.1);
}

TEST_F(Effects, PitchShiftByAnOctaveRenderedIntoARange) {
  Load(Sine(440, 0.3, 2.0));
  ASSERT_EQ(a->MM_AudioAddFx(0, 256, nullptr, 0, 1), 0);  // the temporary range effect
  float up[] = {12};
  ASSERT_EQ(a->MM_AudioSetFxParam(0, -1, up, 1), 0);
  ASSERT_EQ(a->MM_AudioFxProcess(0, 0.0, 1.0, win), 0);  // the whole two seconds
  ASSERT_EQ(a->MM_AudioMoveFx(0, -1, -1), 0);
  auto v = Heard();
  EXPECT_NEAR(Frequency(v, 22050, 66150), 880, 15);
  EXPECT_GT(Rms(v, 22050, 66150), 0.1);
  auto msgs = Drain(win);
  EXPECT_TRUE(std::any_of(msgs.begin(), msgs.end(), [](const MSG& m) { return m.message == UM_JOB_PROGRESS && m.wParam == 100; }));
  // An octave down on half of it: the first half only changes.
  a->MM_ResetProject();
  Load(Sine(440, 0.3, 2.0));
  ASSERT_EQ(a->MM_AudioAddFx(0, 256, nullptr, 0, 1), 0);
  float down[] = {-12};
  a->MM_AudioSetFxParam(0, -1, down, 1);
  ASSERT_EQ(a->MM_AudioFxProcess(0, 0.0, 0.5, win), 0);
  a->MM_AudioMoveFx(0, -1, -1);
  v = Heard();
  EXPECT_NEAR(Frequency(v, 11025, 44100), 220, 10);
  EXPECT_NEAR(Frequency(v, 50000, 88200), 440, 5);
}

TEST_F(Effects, ChorusAndReverbMixWetAndDry) {
  Load(Impulse(1000, 2.0));
  Add(6, {100, 0, 0, 1, 10});  // all wet, no sweep: the impulse 10 ms later
  auto v = Heard();
  EXPECT_NEAR(v[2 * 1000], 0.0, 1e-3);
  size_t peak = size_t(std::max_element(v.begin(), v.end()) - v.begin()) / 2;
  EXPECT_NEAR(double(peak), 1000 + 441, 2);
  a->MM_AudioMoveFx(0, 0, -1);
  Add(3, {0, 0, 1000, 0.5f});  // reverb: the dry impulse, then a tail that dies away
  v = Heard();
  EXPECT_NEAR(v[2 * 1000], 0.5, 1e-3);
  double early = Rms(v, 1000 + 4410, 1000 + 8820), late = Rms(v, 1000 + 44100, 1000 + 48510);
  EXPECT_GT(early, 1e-4);
  EXPECT_LT(late, early * 0.1);  // a one-second time: down 60 dB a second
  float quiet[] = {0, -96, 1000, 0.5f};
  a->MM_AudioSetFxParam(0, 0, quiet, 4);
  v = Heard();
  EXPECT_LT(Rms(v, 1000 + 4410, 1000 + 8820), 1e-4);
}

TEST_F(Effects, CompressorHoldsLoudSoundDown) {
  Load(Sine(440, 0.9, 1.0));
  Add(4, {0, -20, 10, 1, 100});
  auto v = Heard();
  double in = 0.9 / std::sqrt(2.0), out = Rms(v, 22050, 44100);
  // -1 dB in, threshold -20, ratio 10: about -18 dB out, by peak detection a little more.
  EXPECT_LT(20 * std::log10(out / in), -12);
  float makeUp[] = {12, -20, 10, 1, 100};
  a->MM_AudioSetFxParam(0, 0, makeUp, 5);
  double louder = Rms(Heard(), 22050, 44100);
  EXPECT_NEAR(20 * std::log10(louder / out), 12, 0.5);
}

TEST_F(Effects, EveryKindChangesTheSoundAndOffLeavesItAlone) {
  const std::vector<float> signal = Sine(330, 0.4, 1.0);
  for (int kind : {0, 1, 2, 3, 4, 5, 6, 7, 8, 256}) {
    a->MM_ResetProject();
    Load(signal);
    ASSERT_EQ(a->MM_AudioAddFx(0, kind, nullptr, 0, 0), 0) << kind;
    int n = a->MM_AudioGetFxParam(0, 0, nullptr, 0);
    ASSERT_GT(n, 0) << kind;
    std::vector<float> p(static_cast<size_t>(n));
    EXPECT_EQ(a->MM_AudioGetFxParam(0, 0, p.data(), n), n);
    if (kind == 256) p[0] = 7;
    if (kind == 3) p[1] = -6;
    if (kind == 0) p[0] = 60;
    // The dialog's call: a real pointer with count 0 carries the kind's own count.
    ASSERT_EQ(a->MM_AudioSetFxParam(0, 0, p.data(), 0), 0) << kind;
    auto on = Heard();
    double diff = 0, level = 0;
    for (size_t i = 4410 * 2; i < std::min(on.size(), signal.size()); ++i) {
      diff += std::fabs(on[i] - signal[i]);
      level += std::fabs(signal[i]);
    }
    EXPECT_GT(diff / level, 0.05) << "kind " << kind;
    ASSERT_EQ(a->MM_AudioSetFxParam(0, 0, nullptr, 0), 0);
    auto off = Heard();
    double most = 0;
    for (size_t i = 0; i < std::min(off.size(), signal.size()); ++i) most = std::max(most, double(std::fabs(off[i] - signal[i])));
    EXPECT_LT(most, 1e-4) << "kind " << kind;
    ASSERT_EQ(a->MM_AudioSetFxParam(0, 0, reinterpret_cast<const float*>(1), 0), 0);
    EXPECT_GT(std::fabs(Heard()[20000] - signal[20000]) + std::fabs(Heard()[30001] - signal[30001]), 0.0) << kind;
  }
}

TEST_F(Effects, ChainOrderAndRefusals) {
  Load(Sine(330, 0.4, 0.5));
  EXPECT_NE(a->MM_AudioAddFx(0, 0x10000, nullptr, 0, 0), 0);  // no plug-in named
  EXPECT_NE(a->MM_AudioAddFx(0, 9, nullptr, 0, 0), 0);
  EXPECT_NE(a->MM_AudioAddFx(5, 0, nullptr, 0, 0), 0);
  ASSERT_EQ(a->MM_AudioAddFx(0, 7, nullptr, 0, 0), 0);
  ASSERT_EQ(a->MM_AudioAddFx(0, 0, nullptr, 0, 0), 0);
  EXPECT_EQ(a->MM_AudioGetFxParam(0, 0, nullptr, 0), 3);
  EXPECT_EQ(a->MM_AudioMoveFx(0, 0, 1), 0);  // the equaliser goes last
  EXPECT_EQ(a->MM_AudioGetFxParam(0, 0, nullptr, 0), 4);
  EXPECT_EQ(a->MM_AudioGetFxParam(0, 1, nullptr, 0), 3);
  EXPECT_EQ(a->MM_AudioMoveFx(0, 1, -1), 0);
  EXPECT_LT(a->MM_AudioGetFxParam(0, 1, nullptr, 0), 0);
  float bad[] = {NAN, 0, 0, 0};
  EXPECT_NE(a->MM_AudioSetFxParam(0, 0, bad, 4), 0);
  EXPECT_NE(a->MM_AudioSetFxParam(0, 3, bad, 4), 0);
  float two[] = {55, 5};
  EXPECT_EQ(a->MM_AudioSetFxParam(0, 0, two, 2), 0);  // fewer values: the rest stay
  float back[4] = {};
  EXPECT_EQ(a->MM_AudioGetFxParam(0, 0, back, 4), 4);
  EXPECT_EQ(back[0], 55);
  EXPECT_EQ(back[1], 5);
  EXPECT_EQ(back[2], 250);
  float one[1] = {};
  EXPECT_EQ(a->MM_AudioGetFxParam(0, 0, one, 1), 1);  // bounded by the caller's count
}

TEST_F(Effects, ChainsTravelWithTheProjectPartAndUndo) {
  Load(Sine(330, 0.4, 0.5));
  int t = 0;
  a->MM_AddUndoBefore(1, &t);
  Add(0, {30, 10, 120, 240});
  a->MM_AudioSetFxParam(0, 0, nullptr, 0);
  a->MM_AddUndoAfter(1, &t);
  std::string path = dir + "/p.hpj";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs("program part", f);
  std::fclose(f);
  int added = a->MM_SaveProject(0, 0, path.c_str());
  ASSERT_GT(added, 0);
  a->MM_ResetProject();
  ASSERT_EQ(a->MM_LoadProject(0, 0, path.c_str(), 12, 0x50007), 0);
  float back[4] = {};
  ASSERT_EQ(a->MM_AudioGetFxParam(0, 0, back, 4), 4);
  EXPECT_EQ(back[2], 120);
  EXPECT_EQ(back[3], 240);
  auto v = Heard();  // saved switched off: the signal passes unchanged
  EXPECT_NEAR(v[2 * 1000], 0.4 * std::sin(2 * kPi * 330 * 1000 / 44100), 1e-4);
  // Undo of the bracketed edit takes the effect away again.
  a->MM_ResetProject();
  Load(Sine(330, 0.4, 0.5));
  a->MM_AddUndoBefore(1, &t);
  Add(0, {30, 10, 120, 240});
  a->MM_AddUndoAfter(1, &t);
  a->MM_Undo(1);
  EXPECT_LT(a->MM_AudioGetFxParam(0, 0, nullptr, 0), 0);
  a->MM_Undo(0);
  EXPECT_EQ(a->MM_AudioGetFxParam(0, 0, nullptr, 0), 4);
}

}  // namespace

namespace {

class VstEffects : public Effects {};

TEST_F(VstEffects, DebianPluginOnAChain) {
  const char* mverb = "/usr/lib/vst/MVerb-vst.so";
  Load(Impulse(1000, 2.0));
  std::vector<char> rec(512, 0);
  std::snprintf(rec.data(), 256, "%s", mverb);
  ASSERT_EQ(a->MM_AudioAddFx(0, 0x10000, rec.data(), 0, 0), 0) << "dpf-plugins-vst is missing: run scripts/deps";
  int n = a->MM_AudioGetFxParam(0, 0, nullptr, 0);
  ASSERT_GT(n, 0);
  auto v = Heard();
  double tail = Rms(v, 1000 + 4410, 1000 + 22050);
  EXPECT_GT(tail, 1e-4);  // the reverb's tail after the impulse
  ASSERT_EQ(a->MM_AudioSetFxParam(0, 0, nullptr, 0), 0);  // off
  v = Heard();
  double most = 0;  // switched off: the dry impulse only, to the last bit of the file
  for (size_t i = 0; i < v.size(); ++i) most = std::max(most, std::fabs(double(v[i]) - (i / 2 == 1000 ? 0.5 : 0.0)));
  EXPECT_LT(most, 1e-4);
  EXPECT_GT(tail, Rms(v, 1000 + 4410, 1000 + 22050) * 3);
  ASSERT_EQ(a->MM_AudioSetFxParam(0, 0, reinterpret_cast<const float*>(1), 0), 0);  // on again
  EXPECT_GT(Rms(Heard(), 1000 + 4410, 1000 + 22050), 1e-4);
  std::snprintf(rec.data(), 256, "%s", "/usr/lib/vst/Kars-vst.so");
  EXPECT_NE(a->MM_AudioAddFx(0, 0x10001, rec.data(), 0, 0), 0);  // an instrument is no effect
}

// Without an X server that answers, none named or one that is not there, the equaliser has no
// editor and is asked nothing of it: asked for its editor's size it would end the process.
TEST_F(VstEffects, WithoutAnXServerADebianPluginHasNoEditor) {
  Load(Impulse(1000, 1.0));
  std::vector<char> rec(512, 0);
  std::snprintf(rec.data(), 256, "%s", "/usr/lib/vst/3BandEQ-vst.so");
  ASSERT_EQ(a->MM_AudioAddFx(0, 0x10000, rec.data(), 0, 0), 0) << "dpf-plugins-vst is missing: run scripts/deps";
  const char* before = std::getenv("DISPLAY");
  std::string kept = before ? before : "";
  for (const char* display : {"", ":987"}) {
    if (*display) {
      setenv("DISPLAY", display, 1);
    } else {
      unsetenv("DISPLAY");
    }
    int w = 0, h = 0;
    EXPECT_NE(a->MM_ShowVSTEditor(win, win, &w, &h, 0, 0, nullptr), 0) << display;
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    EXPECT_NE(a->MM_SaveVSTParams(0, 0, 0), 0) << "nothing is being edited";
  }
  if (before) {
    setenv("DISPLAY", kept.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
  EXPECT_GT(Rms(Heard(), 900, 1100), 0.0) << "the equaliser still plays";
}

}  // namespace
