// Real Linux VST 2 plug-ins that Debian packages (dpf-plugins-vst, installed by scripts/deps).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Fixture.h"

using namespace kit;

namespace {

// Loads two installed plug-ins, an equaliser and an instrument, through the exported calls and
// judges them by sound level, parameter values and the files they leave. Each test asserts first
// that the plug-in file exists, so an absent package fails with a hint instead of a puzzling load
// error. The handle from the create call is used for the rest of the test and given back at the
// end by the matching remove or free call. Audio comes from decode channels, so sound is rendered
// only when a test pulls a block with BASS_ChannelGetData.
const char kEq[] = "/usr/lib/vst/3BandEQ-vst.so";
const char kKars[] = "/usr/lib/vst/Kars-vst.so";

bool Exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

// Stereo float source whose phase runs on from block to block, so consecutive pulls join without a
// click. The stream keeps a pointer to this object, which must outlive it.
struct Sine {
  double phase = 0, step = 0;
  static DWORD Proc(HSTREAM, void* buffer, DWORD length, void* user) {
    auto* s = static_cast<Sine*>(user);
    auto* p = static_cast<float*>(buffer);
    // The length is in bytes: 16 bytes are 4 samples, two stereo frames. Testing i + 1 keeps the
    // second write of a pair inside the buffer.
    for (DWORD i = 0; i + 1 < length / 4; i += 2) {
      p[i] = p[i + 1] = float(0.5 * std::sin(s->phase));
      s->phase += s->step;
    }
    // A full length without an end flag keeps the stream running for as long as it is pulled.
    return length;
  }
};

// Root mean square of the samples picked by from and stride; from 0 with stride 2 takes the first
// channel of interleaved stereo. With no samples it answers 0 instead of dividing by zero.
double Rms(const std::vector<float>& v, size_t from = 0, size_t stride = 1) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = from; i < v.size(); i += stride, ++n) sum += double(v[i]) * v[i];
  return n ? std::sqrt(sum / double(n)) : 0.0;
}

TEST(RealPlugins, EqualiserListsItsParametersAndShapesTheSound) {
  ASSERT_TRUE(Exists(kEq)) << "dpf-plugins-vst is missing: run scripts/deps";
  Api& a = A();
  char name[VM_NAME_SIZE] = {};
  int id = 0, count = 0;
  EXPECT_EQ(a.VM_CheckVSTFile(kEq, name, &id, &count, nullptr, nullptr), VM_FILE_EFFECT);
  EXPECT_GT(std::strlen(name), 0u);
  // The step is about 0.01425 radians a frame, so one cycle of the 100 Hz tone takes 441 frames.
  Sine sine{0, 2 * M_PI * 100.0 / 44100.0};
  HSTREAM s = a.BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, &Sine::Proc, &sine);
  uint32_t h = a.VM_ChannelSetDSP(s, kEq, 0, 0);
  ASSERT_NE(h, 0u) << "code " << a.BASS_ErrorGetCode();
  int n = a.VM_GetParamCount(h);
  ASSERT_GE(n, 4);
  for (int i = 0; i < n; ++i) {
    ParamInfo info;
    ASSERT_EQ(a.VM_GetParamInfo(h, i, &info), 1);
    EXPECT_GT(std::strlen(info.name), 0u) << i;
    EXPECT_LT(std::strlen(info.name), 24u);
  }
  // A quarter of a second: 11025 stereo frames, which hold exactly 25 cycles of the tone, so the
  // level does not depend on where the block starts.
  std::vector<float> out(44100 / 4 * 2);
  // Each pull overwrites the one before. Only the fourth quarter second is measured, after the
  // filters have settled.
  for (int i = 0; i < 4; ++i) a.BASS_ChannelGetData(s, out.data(), DWORD(out.size() * 4));
  double flat = Rms(out);
  // A sine of amplitude 0.5 has an RMS of 0.5 / 1.414, about 0.354.
  EXPECT_NEAR(flat, 0.5 / std::sqrt(2.0), 0.05) << "all bands at 0 dB leave the sine alone";
  a.VM_SetParam(h, 0, 0.0f);  // the low band all the way down
  for (int i = 0; i < 4; ++i) a.BASS_ChannelGetData(s, out.data(), DWORD(out.size() * 4));
  EXPECT_LT(Rms(out), flat * 0.5) << "a 100 Hz tone loses most of its level";
  EXPECT_EQ(a.VM_ChannelRemoveDSP(0, h), 1);
  a.BASS_StreamFree(s);
}

// Without an X server (DISPLAY unset) the equaliser, which has an editor, is asked nothing of
// it: asked for the editor's size it would end the process inside the call.
TEST(RealPlugins, EqualiserWithoutAnXServerShowsAnEditorOfNoSizeThatDoesNotOpen) {
  ASSERT_TRUE(Exists(kEq)) << "dpf-plugins-vst is missing: run scripts/deps";
  Api& a = A();
  // This holds for the whole process, so tests that run later in it find no display either.
  unsetenv("DISPLAY");
  uint32_t h = a.VM_ChannelSetDSP(0, kEq, 0, 0);
  ASSERT_NE(h, 0u);
  PluginInfo info{};
  ASSERT_EQ(a.VM_GetInfo(h, &info), 1);
  EXPECT_EQ(info.hasEditor, 1u);
  EXPECT_EQ(info.editorWidth, 0u);
  EXPECT_EQ(info.editorHeight, 0u);
  EXPECT_EQ(a.VM_HasEditor(h), 1);
  // The number is no real window. The call has to be refused before anything uses it.
  EXPECT_EQ(a.VM_EmbedEditor(h, 0x1234), 0);
  EXPECT_EQ(a.BASS_ErrorGetCode(), VM_ERR_NOT_AVAILABLE);
  EXPECT_GE(a.VM_GetParamCount(h), 4) << "the plug-in itself works on";
  EXPECT_EQ(a.VM_ChannelRemoveDSP(0, h), 1);
}

TEST(RealPlugins, InstrumentRendersANote) {
  ASSERT_TRUE(Exists(kKars)) << "dpf-plugins-vst is missing: run scripts/deps";
  Api& a = A();
  int count = 0;
  // Results the caller does not want, here the name and the id, are passed as null.
  EXPECT_EQ(a.VM_CheckVSTFile(kKars, nullptr, nullptr, &count, nullptr, nullptr), VM_FILE_INSTRUMENT);
  uint32_t h = a.VM_ChannelCreate(44100, 2, kKars, VM_FLAG_FLOAT | VM_FLAG_DECODE);
  ASSERT_NE(h, 0u) << "code " << a.BASS_ErrorGetCode();
  std::vector<float> out(512 * 2);
  a.BASS_ChannelGetData(h, out.data(), DWORD(out.size() * 4));
  EXPECT_LT(Rms(out), 1e-6) << "silent before a note";
  // The last argument packs two bytes, 57 in the low one and 100 above it, 25657 in all.
  ASSERT_EQ(a.VM_ProcessEvent(h, 0, 1, (100 << 8) | 57), 1);
  double loudest = 0;
  // Forty blocks of 512 frames are 20480 frames, a little under half a second. Keeping the loudest
  // block makes the check independent of how fast the note rises or fades.
  for (int i = 0; i < 40; ++i) {
    a.BASS_ChannelGetData(h, out.data(), DWORD(out.size() * 4));
    loudest = std::max(loudest, Rms(out, 0, 2));
  }
  EXPECT_GT(loudest, 0.01) << "the note sounds";
  EXPECT_EQ(a.VM_ChannelFree(h), 1);
}

TEST(RealPlugins, EqualiserStateSurvivesStoreAndRecall) {
  ASSERT_TRUE(Exists(kEq)) << "dpf-plugins-vst is missing: run scripts/deps";
  Api& a = A();
  uint32_t h = a.VM_ChannelSetDSP(0, kEq, 0, 0);
  ASSERT_NE(h, 0u);
  int n = a.VM_GetParamCount(h);
  ASSERT_GE(n, 4);
  std::vector<float> stored;
  for (int i = 0; i < n; ++i) {
    // The values run from 0.2 to 0.7 and repeat after six parameters, so neighbours differ and a
    // shifted recall shows.
    a.VM_SetParam(h, i, 0.2f + 0.1f * float(i % 6));
    // The plug-in's own answer is kept, not the value sent, because a plug-in may round what it is
    // given.
    stored.push_back(a.VM_GetParam(h, i));
  }
  char dir[] = "/tmp/plugvane-real-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/eq.fxb";
  ASSERT_EQ(a.VM_StorePreset(path.c_str(), 0, h), 1);
  // 0.9 is none of the values sent before, so a recall that did nothing would fail the comparison.
  for (int i = 0; i < n; ++i) a.VM_SetParam(h, i, 0.9f);
  ASSERT_EQ(a.VM_RecallPreset(path.c_str(), h), 1);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(a.VM_GetParam(h, i), stored[size_t(i)], 1e-4) << i;
  // The same through the other family of bank operations.
  std::string other = std::string(dir) + "/eq2.fxb";
  // This call answers 0 for success, unlike the store and recall calls above. Its last argument
  // chooses the direction: 0 saves, 1 loads.
  ASSERT_EQ(a.VM_HandlePreset(h, other.c_str(), 0), 0);
  for (int i = 0; i < n; ++i) a.VM_SetParam(h, i, 0.9f);
  ASSERT_EQ(a.VM_HandlePreset(h, other.c_str(), 1), 0);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(a.VM_GetParam(h, i), stored[size_t(i)], 1e-4) << i;
  // A text preset list of the real plug-in.
  std::string list = std::string(dir) + "/eq.txt";
  ASSERT_EQ(a.VM_StoreOldPreset(list.c_str(), 0, h), 1);
  char text[VM_TEXT_SIZE] = "";
  ASSERT_EQ(a.VM_ReadPresetInfo(list.c_str(), text), 1);
  // The number in the text is the parameter count n, and the line ends in a bare newline.
  EXPECT_EQ(std::string(text), "<preset number=\"" + std::to_string(n) + "\" />\n");
  EXPECT_EQ(a.VM_ChannelRemoveDSP(0, h), 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
