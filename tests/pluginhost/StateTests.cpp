// The plug-in's state through the exports: parameters, programs, chunks, MIDI program names,
// bank files and text preset lists, the editor watch and the scope chains of open editors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Bytes.h"
#include "EditorParent.h"
#include "Files.h"
#include "Fixture.h"
#include "Vst2.h"

using namespace kit;

namespace {

// Drives small test plug-ins through the exports and judges the outcome by return values, the last
// error code, the bytes of written files and the log each plug-in keeps of the calls it received.
// The fixture clears those logs, remembers the effects opened through it and removes them before
// the editor window goes. Bank files are also built by hand, so loading is tested apart from
// saving. Kit-specific dispatcher codes change a plug-in's counts or behaviour in mid-test. The
// last tests hand their state to captureless callbacks through global pointers, which have to be
// set before the callbacks can run.
int Err() { return A().BASS_ErrorGetCode(); }
std::string P(const std::string& kind) { return KitPath(kind); }

// Names a file in a directory made on the first call and shared by the whole process; equal names
// therefore mean the same file.
std::string TempPath(const std::string& name) {
  // Kept on the heap so it outlives the static objects the exit handler would otherwise see gone.
  static const std::string* made = nullptr;
  static std::string dir = [] {
    char pattern[] = "/tmp/plugvane-XXXXXX";
    // On this fallback made stays null and no exit handler is registered, so the shared /tmp
    // itself is never removed.
    if (!mkdtemp(pattern)) return std::string("/tmp");
    made = new std::string(pattern);
    std::atexit([] {
      // The prefix test makes sure that the recursive removal can only hit a directory made from
      // the pattern above.
      if (made && made->rfind("/tmp/plugvane-", 0) == 0) std::filesystem::remove_all(*made);
    });
    return *made;
  }();
  return dir + "/" + name;
}

// Effects opened with Open are removed in TearDown, which also runs after a failed ASSERT has left
// the test early. Effects created directly through the exports are the test's own to remove.
class State : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(A().missing, 0);
    // The logs outlive a test, so a line left by an earlier one could otherwise satisfy a check
    // here.
    for (const char* k : {"gain", "chunk", "synth", "editor"}) ClearLog(k);
  }
  // Channel 0 creates the effect without attaching it to a stream. A failure is noted with EXPECT,
  // since ASSERT cannot be used in a function that returns a value, and the caller then goes on
  // with handle 0.
  uint32_t Open(const char* kind) {
    uint32_t h = A().VM_ChannelSetDSP(0, P(kind).c_str(), 0, 0);
    EXPECT_NE(h, 0u) << kind;
    opened_.push_back(h);
    return h;
  }
  void TearDown() override {
    for (uint32_t h : opened_) A().VM_ChannelRemoveDSP(0, h);
    parent_.reset();  // after the editors that may still be open in it
  }
  // A window for editors, on an X server started for the test.
  uintptr_t Parent() {
    // Created on first use, so tests without an editor start no X server.
    if (!parent_) parent_ = std::make_unique<EditorParent>();
    EXPECT_NE(parent_->window(), 0u) << "Xvfb did not start (package xvfb, installed by scripts/deps)";
    return parent_->window();
  }
  std::vector<uint32_t> opened_;
  std::unique_ptr<EditorParent> parent_;
};

// ---- Parameters, programs, chunks ----

TEST_F(State, ParameterIndexesAreChecked) {
  uint32_t h = Open("gain");
  EXPECT_EQ(A().VM_GetParamCount(h), 3);
  struct {
    int index;
    // With three parameters the valid indexes are 0 to 2; -1 and 3 are the nearest ones outside.
    bool valid;
  } cases[] = {{-1, false}, {0, true}, {2, true}, {3, false}, {1000, false}};
  for (auto& c : cases) {
    float v = A().VM_GetParam(h, c.index);
    // The code belongs to the call just before it and has to be read before the next export
    // replaces it. A successful call sets it to 0.
    EXPECT_EQ(Err(), c.valid ? 0 : VM_ERR_HANDLE) << c.index;
    if (!c.valid) {
      EXPECT_EQ(v, 0.0f);
    }
    EXPECT_EQ(A().VM_SetParam(h, c.index, 0.75f), c.valid ? 1 : 0) << c.index;
    if (c.valid) {
      EXPECT_EQ(A().VM_GetParam(h, c.index), 0.75f);
    }
  }
}

TEST_F(State, ParameterInformationIsCutToTwentyThreeCharacters) {
  uint32_t h = Open("gain");
  ParamInfo info;
  // The filler shows which bytes the call wrote: zeros found later cannot have been there before.
  std::memset(&info, 'x', sizeof info);
  ASSERT_EQ(A().VM_GetParamInfo(h, 0, &info), 1);
  EXPECT_STREQ(info.name, "Gain");
  EXPECT_STREQ(info.label, "dB");
  EXPECT_STREQ(info.display, "0.50");
  EXPECT_EQ(info.defaultValue, 0.5f);
  // "Gain" takes bytes 0 to 3 and its terminator byte 4, so the padding starts at 5.
  for (size_t i = 5; i < sizeof info.name; ++i) EXPECT_EQ(info.name[i], 0) << "zero-filled behind";
  ASSERT_EQ(A().VM_GetParamInfo(h, 2, &info), 1);
  // These are 23 characters, which with the terminator fill the 24-byte field.
  EXPECT_EQ(std::string(info.name), "A name longer than twen");
  EXPECT_EQ(info.defaultValue, 0.0f);
  EXPECT_EQ(A().VM_GetParamInfo(h, 0, nullptr), 0);
  EXPECT_EQ(Err(), VM_ERR_ARGUMENT);
  EXPECT_EQ(A().VM_GetParamInfo(h, 3, &info), 0);
  EXPECT_EQ(Err(), VM_ERR_HANDLE);
}

TEST_F(State, ProgramsNamesAndValuesLeaveTheCurrentProgramAlone) {
  uint32_t h = Open("gain");
  EXPECT_EQ(A().VM_GetProgramCount(h), 4);
  EXPECT_EQ(A().VM_SetProgram(h, 1), 1);
  EXPECT_EQ(A().VM_GetProgram(h), 1);
  // Four programs have the indexes 0 to 3, so 4 is the first one refused.
  EXPECT_EQ(A().VM_SetProgram(h, 4), 0);
  EXPECT_EQ(Err(), VM_ERR_HANDLE);
  EXPECT_EQ(A().VM_SetProgram(h, -1), 0);
  // The gain kit names programs only through the current one: the host switches and back.
  EXPECT_STREQ(A().VM_GetProgramName(h, 3), "Wide");
  EXPECT_EQ(A().VM_GetProgram(h), 1);
  EXPECT_STREQ(A().VM_GetProgramName(h, 1), "Loud");
  EXPECT_EQ(A().VM_GetProgramName(h, 7), nullptr);
  ClearLog("gain");
  // Program names are cut at 24 characters, one more than parameter names: the name ends after
  // "thirty".
  EXPECT_EQ(A().VM_SetProgramName(h, 2, "A program name of thirty chars"), 1);
  EXPECT_TRUE(Has(Log("gain"), "setProgramName A program name of thirty")) << Log("gain");
  EXPECT_STREQ(A().VM_GetProgramName(h, 2), "A program name of thirty");
  EXPECT_EQ(A().VM_SetProgramName(h, 2, nullptr), 0);
  EXPECT_EQ(Err(), VM_ERR_ARGUMENT);
  const float values[] = {0.1f, 0.2f, 0.3f};
  // Gives the third value a known 0.3, so that the two-value call below can be shown to leave it
  // alone.
  A().VM_SetProgramParam(h, 2, values, 3);
  const float two[] = {0.7f, 0.8f};
  EXPECT_EQ(A().VM_SetProgramParam(h, 2, two, 2), 1);
  int count = -1;
  float* got = A().VM_GetProgramParam(h, 2, &count);
  ASSERT_NE(got, nullptr);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(got[0], 0.7f);
  EXPECT_EQ(got[1], 0.8f);
  EXPECT_EQ(got[2], 0.3f) << "only the values given change";
  EXPECT_EQ(A().VM_GetProgram(h), 1);
  EXPECT_EQ(A().VM_GetProgramParam(h, 9, &count), nullptr);
  // The count was 3 from the call before, so 0 proves that a failed call resets it.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(A().VM_SetProgramParam(h, 2, nullptr, 2), 0);
  EXPECT_EQ(Err(), VM_ERR_ARGUMENT);
}

TEST_F(State, ChunksOnlyForPluginsThatHaveThem) {
  uint32_t gain = Open("gain");
  // Starts at a value the call cannot leave by chance; the 0 checked below must have been written.
  int length = 99;
  EXPECT_EQ(A().VM_GetChunk(gain, 0, &length), nullptr);
  EXPECT_EQ(Err(), VM_ERR_NOT_AVAILABLE);
  EXPECT_EQ(length, 0);
  const char data[] = "state";
  EXPECT_EQ(A().VM_SetChunk(gain, 0, data, 5), 0);
  EXPECT_EQ(Err(), VM_ERR_NOT_AVAILABLE);
  uint32_t chunk = Open("chunk");
  auto* got = static_cast<const uint8_t*>(A().VM_GetChunk(chunk, 1, &length));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(length, 1000);
  EXPECT_EQ(got[1], 7 + 50);
  EXPECT_TRUE(Has(Log("chunk"), "getChunk 1"));
  // A length of 0 is an argument error, reported before the plug-in hears of the chunk.
  EXPECT_EQ(A().VM_SetChunk(chunk, 0, data, 0), 0);
  EXPECT_EQ(Err(), VM_ERR_ARGUMENT);
  EXPECT_EQ(A().VM_SetChunk(chunk, 0, data, 5), 1) << "the plug-in's answer";
  EXPECT_TRUE(Has(Log("chunk"), "setChunk 0 5"));
}

TEST_F(State, NamesFromPluginsAreCutToTheirFields) {
  // The eight bytes beyond the promised size are a guard: the first of them must still be 'x'
  // afterwards.
  char name[VM_NAME_SIZE + 8];
  std::memset(name, 'x', sizeof name);
  int count = 0;
  EXPECT_EQ(A().VM_CheckVSTFile(P("chunk").c_str(), name, nullptr, &count, nullptr, nullptr), VM_FILE_EFFECT);
  EXPECT_EQ(std::strlen(name), VM_NAME_SIZE - 1);
  EXPECT_EQ(name[VM_NAME_SIZE], 'x') << "nothing past the name buffer";
  uint32_t h = Open("chunk");
  PluginInfo info;
  std::memset(&info, 'x', sizeof info);
  ASSERT_EQ(A().VM_GetInfo(h, &info), 1);
  EXPECT_EQ(std::strlen(info.effectName), sizeof info.effectName - 1);
  EXPECT_EQ(info.version, 3u) << "the field behind the name is its own";
}

TEST_F(State, DispatcherKnobModeAndMidiProgramNames) {
  uint32_t h = Open("gain");
  vst2::MidiProgramName record{};
  // The plug-in's -1, meaning no current program on channel 3, comes back through the dispatcher
  // unchanged.
  EXPECT_EQ(A().VM_Dispatcher(h, vst2::effGetCurrentMidiProgram, 3, 0, &record, 0.0f), -1);
  EXPECT_EQ(A().VM_SetEditKnobMode(h, 2), 1);
  EXPECT_TRUE(Has(Log("gain"), "knobMode 2"));
  signed char channels[16];
  char names[16][64];
  // The names go into one flat block of 16 rows of 64 bytes, so the address of the first row is
  // passed.
  int n = A().VM_GetMidiPrograms(h, channels, &names[0][0]);
  // Channel 3 has no current program, 5 is "select patch..." in capitals, 6 has no name.
  ASSERT_EQ(n, 13);
  // The results are packed without gaps: index 2 is channel 2, index 3 is channel 4 and index 4 is
  // channel 7, and the names follow the same order.
  EXPECT_EQ(channels[2], 2);
  EXPECT_EQ(channels[3], 4);
  EXPECT_EQ(channels[4], 7);
  EXPECT_STREQ(names[3], "Patch 4");
  EXPECT_EQ(A().VM_GetMidiPrograms(h, nullptr, &names[0][0]), 0);
}

// ---- Bank files ----

std::vector<uint8_t> ReadAll(const std::string& path) {
  // A failed read is not reported here. The callers notice it when they compare the size or the
  // text.
  std::vector<uint8_t> data;
  hm::ReadFile(path, data);
  return data;
}

// The ASSERT leaves only this helper. It marks the test as failed but does not stop it.
void WriteAll(const std::string& path, const std::vector<uint8_t>& data) {
  ASSERT_TRUE(hm::WriteFileAtomic(path, data.data(), data.size()));
}

// Reads four bytes without a bounds check, so a test asserts the file size before it uses this.
uint32_t Be(const std::vector<uint8_t>& d, size_t at) { return hm::GetBe32(&d[at]); }
float BeFloat(const std::vector<uint8_t>& d, size_t at) {
  uint32_t u = Be(d, at);
  float f;
  // Copies the bit pattern, since the stored number is a float's bits and not an integer to
  // convert.
  std::memcpy(&f, &u, 4);
  return f;
}

// A bank as the tests lay it out: each program's name and values.
struct TestProgram {
  std::string name;
  std::vector<float> values;
  uint32_t magic = 0x4678436B;  // "FxCk"
};
// Builds a regular bank: a 156-byte header, then for each program 56 bytes and 4 for each value.
// Three programs of three values give 156 + 3 * 68 = 360 bytes. The version, the magics and the
// current program can be set, so that both good and damaged files come from here.
std::vector<uint8_t> MakeBank(int32_t id, int32_t version, const std::vector<TestProgram>& programs,
                              int32_t current = 0, uint32_t bankMagic = 0x4678426B) {
  hm::ByteWriter w(hm::Endian::Big);
  w.U32(0x43636E4B);
  // The size field stays 0, as it does in the banks the host writes.
  w.U32(0);
  w.U32(bankMagic);
  w.I32(version);
  w.I32(id);
  w.I32(3);
  w.I32(int32_t(programs.size()));
  w.I32(current);
  w.Zeros(124);
  for (const TestProgram& p : programs) {
    w.U32(0x43636E4B);
    w.U32(0);
    w.U32(p.magic);
    w.I32(1);
    w.I32(id);
    w.I32(3);
    // Each program states its own number of values, so programs in one bank may differ in length.
    w.I32(int32_t(p.values.size()));
    char name[28] = {};
    // A shorter name is padded with zeros. One of 28 characters or more would fill the field and
    // have no terminator.
    std::memcpy(name, p.name.data(), std::min<size_t>(p.name.size(), 28));
    w.Bytes(name, 28);
    for (float v : p.values) w.F32(v);
  }
  return w.data();
}

// Builds a bank with one opaque chunk: the same 156-byte header, the chunk's size at 156 and its
// bytes from 160. The claimed size is separate from the real one so that a test can make them
// disagree.
std::vector<uint8_t> MakeChunkBank(int32_t id, const std::vector<uint8_t>& chunk, int32_t claimed) {
  hm::ByteWriter w(hm::Endian::Big);
  w.U32(0x43636E4B);
  w.U32(0);
  w.U32(0x46424368);
  w.I32(2);
  w.I32(id);
  w.I32(3);
  w.I32(1);
  w.I32(0);
  w.Zeros(124);
  w.I32(claimed);
  w.Bytes(chunk.data(), chunk.size());
  return w.data();
}

// The id the gain plug-in reports. A bank with another id is refused, so hand-made banks have to
// carry this one.
constexpr int32_t kKitId = 0x4B697447;

TEST_F(State, RegularBankIsWrittenBigEndianWithClampedValues) {
  uint32_t h = Open("gain");
  // With two programs of three values the file is 156 + 2 * 68 = 292 bytes.
  A().VM_Dispatcher(h, kitSetProgramCount, 0, 2, nullptr, 0.0f);
  A().VM_SetProgram(h, 1);
  // The odd values go into program 1 only; program 0 keeps its defaults for comparison.
  A().VM_SetParam(h, 0, 1.7f);
  A().VM_SetParam(h, 1, -0.2f);
  A().VM_SetParam(h, 2, 0.25f);
  std::string path = TempPath("regular.fxb");
  ASSERT_EQ(A().VM_StorePreset(path.c_str(), 0, h), 1);
  std::vector<uint8_t> d = ReadAll(path);
  ASSERT_EQ(d.size(), 292u);
  EXPECT_EQ(std::string(d.begin(), d.begin() + 4), "CcnK");
  EXPECT_EQ(Be(d, 4), 0u);
  EXPECT_EQ(std::string(d.begin() + 8, d.begin() + 12), "FxBk");
  EXPECT_EQ(Be(d, 12), 2u);
  EXPECT_EQ(Be(d, 16), uint32_t(kKitId));
  EXPECT_EQ(Be(d, 20), 3u);
  EXPECT_EQ(Be(d, 24), 2u);
  // The current-program field is 0 even though program 1 is current while the bank is stored.
  EXPECT_EQ(Be(d, 28), 0u);
  for (size_t i = 32; i < 156; ++i) ASSERT_EQ(d[i], 0) << i;
  for (int p = 0; p < 2; ++p) {
    // The records start at 156 and 224. Within one, the name is at 28 and the values begin at 56.
    size_t at = 156 + size_t(p) * 68;
    EXPECT_EQ(std::string(d.begin() + long(at), d.begin() + long(at) + 4), "CcnK");
    EXPECT_EQ(Be(d, at + 4), 0u);
    EXPECT_EQ(std::string(d.begin() + long(at) + 8, d.begin() + long(at) + 12), "FxCk");
    EXPECT_EQ(Be(d, at + 12), 1u);
    EXPECT_EQ(Be(d, at + 16), uint32_t(kKitId));
    EXPECT_EQ(Be(d, at + 24), 3u);
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[156 + 28])), "Init");
  EXPECT_EQ(BeFloat(d, 156 + 56), 0.5f);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[224 + 28])), "Loud");
  EXPECT_EQ(BeFloat(d, 224 + 56), 1.0f) << "1.7 is stored as 1.0";
  EXPECT_EQ(BeFloat(d, 224 + 60), 0.0f) << "-0.2 as 0.0";
  EXPECT_EQ(BeFloat(d, 224 + 64), 0.25f);
  EXPECT_EQ(A().VM_GetProgram(h), 1) << "the walk ends on the program that was current";
}

TEST_F(State, ChunkBankHoldsTheChunkBehindItsSize) {
  uint32_t h = Open("chunk");
  std::string path = TempPath("chunk.fxb");
  ASSERT_EQ(A().VM_StorePreset(path.c_str(), 0, h), 1);
  std::vector<uint8_t> d = ReadAll(path);
  // A 156-byte header, 4 bytes of size and the 1000 bytes of the chunk.
  ASSERT_EQ(d.size(), 1160u);
  EXPECT_EQ(std::string(d.begin() + 8, d.begin() + 12), "FBCh");
  // Stored this way a chunk bank names one program and current program 0. The other save call,
  // tested further down, writes the plug-in's real numbers.
  EXPECT_EQ(Be(d, 24), 1u);
  EXPECT_EQ(Be(d, 28), 0u);
  EXPECT_EQ(Be(d, 156), 1000u);
  EXPECT_EQ(d[160 + 1], 7 + 50);
  // Moves the gain away from its stored 0.5, so that only the recalled chunk can bring it back.
  A().VM_SetParam(h, 0, 0.9f);
  ClearLog("chunk");
  EXPECT_EQ(A().VM_RecallPreset(path.c_str(), h), 1);
  // The whole log is compared: one chunk between the begin and end calls, and nothing else sent to
  // the plug-in.
  EXPECT_EQ(Log("chunk"), "beginSetProgram\nsetChunk 0 1000\nendSetProgram\n");
  EXPECT_NEAR(A().VM_GetParam(h, 0), 0.5f, 0.01f) << "the kit keeps its gain in the chunk";
  uint32_t gain = Open("gain");
  EXPECT_EQ(A().VM_RecallPreset(path.c_str(), gain), 0) << "no chunks: refused";
}

TEST_F(State, StoreThenRecallRestoresEveryProgram) {
  uint32_t h = Open("gain");
  const char* names[] = {"One", "Two", "Three", "Four"};
  for (int p = 0; p < 4; ++p) {
    A().VM_SetProgramName(h, p, names[p]);
    // The values depend on the program, for example 0.3, 0.2 and 0.1 for index 2, so programs
    // restored in the wrong order would show.
    const float v[] = {0.1f * float(p + 1), 0.2f, 0.05f * float(p)};
    A().VM_SetProgramParam(h, p, v, 3);
  }
  A().VM_SetProgram(h, 2);
  std::string path = TempPath("all.fxb");
  ASSERT_EQ(A().VM_StorePreset(path.c_str(), 0, h), 1);
  // Every program is overwritten, so whatever matches afterwards came from the file.
  for (int p = 0; p < 4; ++p) {
    A().VM_SetProgramName(h, p, "changed");
    const float zero[] = {0.9f, 0.9f, 0.9f};
    A().VM_SetProgramParam(h, p, zero, 3);
  }
  A().VM_SetProgram(h, 0);
  ASSERT_EQ(A().VM_RecallPreset(path.c_str(), h), 1);
  for (int p = 0; p < 4; ++p) {
    EXPECT_STREQ(A().VM_GetProgramName(h, p), names[p]);
    int count = 0;
    float* v = A().VM_GetProgramParam(h, p, &count);
    ASSERT_EQ(count, 3);
    EXPECT_FLOAT_EQ(v[0], 0.1f * float(p + 1));
    EXPECT_FLOAT_EQ(v[2], 0.05f * float(p));
  }
  EXPECT_EQ(A().VM_GetProgram(h), 0) << "recall leaves the program that was current";
  // Recall does not announce the bank to the plug-in; the load through VM_HandlePreset does.
  EXPECT_FALSE(Has(Log("gain"), "beginLoadBank"));
}

TEST_F(State, OneProgramBankHoldsTheCurrentProgram) {
  uint32_t h = Open("gain");
  A().VM_Dispatcher(h, kitSetProgramCount, 0, 1, nullptr, 0.0f);
  A().VM_SetParam(h, 0, 0.3f);
  std::string path = TempPath("one.fxb");
  // Cleared after the setup, so the log shows only what storing did.
  ClearLog("gain");
  ASSERT_EQ(A().VM_StorePreset(path.c_str(), 0, h), 1);
  EXPECT_FALSE(Has(Log("gain"), "beginSetProgram")) << "no walk for one program";
  std::vector<uint8_t> d = ReadAll(path);
  ASSERT_EQ(d.size(), 156u + 68u);
  EXPECT_EQ(BeFloat(d, 156 + 56), 0.3f);
  A().VM_SetParam(h, 0, 0.8f);
  EXPECT_EQ(A().VM_RecallPreset(path.c_str(), h), 1);
  EXPECT_EQ(A().VM_GetParam(h, 0), 0.3f);
}

TEST_F(State, BadBankFilesChangeNothing) {
  uint32_t h = Open("gain");
  std::vector<TestProgram> good = {{"A", {0.1f, 0.2f, 0.3f}}, {"B", {0.4f, 0.5f, 0.6f}}, {"C", {0.7f, 0.8f, 0.9f}}};
  std::vector<TestProgram> misspelt = good;
  // Only the last program is damaged. The log must still be empty, which proves that the whole
  // file is checked before the first program is applied.
  misspelt[2].magic = 0x4678436C;
  std::vector<uint8_t> valid = MakeBank(kKitId, 2, good);
  std::vector<uint8_t> bad1 = valid;
  bad1[0] = 'X';  // chunk magic
  std::vector<uint8_t> bad2 = valid;
  bad2[8] = 'Q';  // bank magic
  std::vector<uint8_t> countLie = valid;
  // Offset 24 holds the program count. A million programs cannot fit in a file of 360 bytes.
  hm::PutBe32(&countLie[24], 1000000);
  std::vector<uint8_t> paramLie = valid;
  // Four bytes for each of 0x7FFFFFFF values is more than 32 bits can hold, so a size worked out
  // in 32 bits would wrap and look small.
  hm::PutBe32(&paramLie[156 + 24], 0x7FFFFFFF);
  std::vector<uint8_t> unterminated = valid;
  // All 28 bytes of the name are filled, which leaves no room for a terminator.
  std::memset(&unterminated[156 + 28], 'n', 28);
  // Ten bytes that claim to be eleven: the smallest possible overrun.
  std::vector<uint8_t> chunkLie = MakeChunkBank(kKitId, std::vector<uint8_t>(10, 1), 11);
  std::vector<uint8_t> negative = valid;
  // Read as a signed number this is -1, which must not pass as a small count.
  hm::PutBe32(&negative[24], 0xFFFFFFFF);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"empty", {}},
      {"ten bytes", std::vector<uint8_t>(valid.begin(), valid.begin() + 10)},
      {"header cut", std::vector<uint8_t>(valid.begin(), valid.begin() + 155)},
      {"program cut", std::vector<uint8_t>(valid.begin(), valid.begin() + 156 + 30)},
      {"values cut", std::vector<uint8_t>(valid.begin(), valid.end() - 1)},
      {"version 3", MakeBank(kKitId, 3, good)},
      {"chunk magic", bad1},
      {"bank magic", bad2},
      {"third program misspelt", MakeBank(kKitId, 2, misspelt)},
      {"program count beyond the file", countLie},
      {"negative program count", negative},
      {"parameter count beyond the file", paramLie},
      {"unterminated name", unterminated},
      {"chunk size beyond the file", chunkLie},
      {"another plug-in", MakeBank(0x12345678, 2, good)},
  };
  for (const Case& c : cases) {
    std::string path = TempPath("bad.fxb");
    WriteAll(path, c.file);
    ClearLog("gain");
    // Both ways of loading have to refuse the file, and they say so differently: recall answers 0
    // for failure, the other call answers 1.
    EXPECT_EQ(A().VM_RecallPreset(path.c_str(), h), 0) << c.what;
    EXPECT_EQ(A().VM_HandlePreset(h, path.c_str(), 1), 1) << c.what;
    EXPECT_EQ(Log("gain"), "") << c.what << ": the plug-in was touched";
  }
  std::string path = TempPath("good.fxb");
  // The counterpart to the cases above: the same programs, undamaged, are accepted with the older
  // version number.
  WriteAll(path, MakeBank(kKitId, 1, good));
  EXPECT_EQ(A().VM_RecallPreset(path.c_str(), h), 1) << "version 1 is read";
  EXPECT_STREQ(A().VM_GetProgramName(h, 1), "B");
  EXPECT_EQ(A().VM_RecallPreset("/no/such/bank.fxb", h), 0);
  EXPECT_EQ(A().VM_RecallPreset(path.c_str(), 0), 0);
}

TEST_F(State, ProgramValuesPastTheirOwnCountAreZeroAndCountsAreBoundByThePlugin) {
  uint32_t h = Open("gain");
  A().VM_Dispatcher(h, kitSetProgramCount, 0, 2, nullptr, 0.0f);
  // Five programs for a plug-in of two; the second program has only one value of its own.
  std::vector<TestProgram> programs = {{"P0", {0.1f, 0.2f, 0.3f}}, {"P1", {0.9f}}, {"P2", {0.5f, 0.5f, 0.5f}},
                                       {"P3", {0.5f, 0.5f, 0.5f}}, {"P4", {0.5f, 0.5f, 0.5f}}};
  std::string path = TempPath("ragged.fxb");
  WriteAll(path, MakeBank(kKitId, 2, programs));
  ClearLog("gain");
  ASSERT_EQ(A().VM_RecallPreset(path.c_str(), h), 1);
  // Five programs are in the file, but only the two the plug-in has are written.
  EXPECT_EQ(Count(Log("gain"), "setProgramName"), 2);
  // Raises the count again so that program 2 can be looked at. It has to have kept its own name.
  A().VM_Dispatcher(h, kitSetProgramCount, 0, 4, nullptr, 0.0f);
  int count = 0;
  // The file gave this program one value. The other two were set to zero rather than left at what
  // the plug-in held.
  float* v = A().VM_GetProgramParam(h, 1, &count);
  EXPECT_EQ(v[0], 0.9f);
  EXPECT_EQ(v[1], 0.0f);
  EXPECT_EQ(v[2], 0.0f);
  EXPECT_STREQ(A().VM_GetProgramName(h, 2), "Quiet") << "programs beyond the plug-in's are left";
}

TEST_F(State, HandlePresetSavesAndLoadsWithTheBanksCurrentProgram) {
  // 1 is failure for this call, here because no effect has that handle.
  EXPECT_EQ(A().VM_HandlePreset(0x7FFFFF00, TempPath("x.fxb").c_str(), 0), 1) << "unknown handle: failed";
  uint32_t chunk = Open("chunk");
  A().VM_SetProgram(chunk, 3);
  std::string path = TempPath("handle-chunk.fxb");
  ASSERT_EQ(A().VM_HandlePreset(chunk, path.c_str(), 0), 0);
  std::vector<uint8_t> d = ReadAll(path);
  ASSERT_EQ(d.size(), 1160u);
  EXPECT_EQ(Be(d, 24), 4u) << "the plug-in's program count";
  EXPECT_EQ(Be(d, 28), 3u) << "and its current program";
  uint32_t h = Open("gain");
  A().VM_SetProgram(h, 2);
  std::string regular = TempPath("handle.fxb");
  ASSERT_EQ(A().VM_HandlePreset(h, regular.c_str(), 0), 0);
  d = ReadAll(regular);
  ASSERT_EQ(d.size(), 156u + 4 * 68u);
  // A regular bank records current program 0 through this call too, although program 2 is current.
  EXPECT_EQ(Be(d, 28), 0u);
  // A version-2 bank whose current program is 1.
  std::vector<TestProgram> programs = {{"W", {0.1f, 0.1f, 0.1f}}, {"X", {0.2f, 0.2f, 0.2f}},
                                       {"Y", {0.3f, 0.3f, 0.3f}}, {"Z", {0.4f, 0.4f, 0.4f}}};
  std::string banked = TempPath("current1.fxb");
  WriteAll(banked, MakeBank(kKitId, 2, programs, 1));
  // Program 3 is current before the load and the file says 1, so the two outcomes can be told
  // apart.
  A().VM_SetProgram(h, 3);
  ClearLog("gain");
  EXPECT_EQ(A().VM_HandlePreset(h, banked.c_str(), 1), 0);
  // The announcement carries the bank's id in hexadecimal and, last, its program count of 4.
  EXPECT_TRUE(Has(Log("gain"), "beginLoadBank 1 4b697447 3 4")) << Log("gain");
  EXPECT_EQ(A().VM_GetProgram(h), 1);
  // The same file through the recall call: the names arrive, but the program that was current
  // stays.
  A().VM_SetProgram(h, 3);
  EXPECT_EQ(A().VM_RecallPreset(banked.c_str(), h), 1);
  EXPECT_EQ(A().VM_GetProgram(h), 3);
  EXPECT_STREQ(A().VM_GetProgramName(h, 0), "W");
}

// ---- Text preset lists ----

TEST_F(State, TextPresetListHoldsTheCurrentValues) {
  uint32_t h = Open("gain");
  // Two parameters keep the expected text short enough to compare in full.
  A().VM_Dispatcher(h, kitSetParamCount, 0, 2, nullptr, 0.0f);
  A().VM_SetParam(h, 0, 0.5f);
  A().VM_SetParam(h, 1, 0.25f);
  std::string path = TempPath("list.txt");
  ASSERT_EQ(A().VM_StoreOldPreset(path.c_str(), 0, h), 1);
  std::vector<uint8_t> d = ReadAll(path);
  EXPECT_EQ(std::string(d.begin(), d.end()),
            "<preset number=\"2\" />\r\n"
            "<param index=\"0\" name=\"Gain\" value=\"0.500000\" />\r\n"
            "<param index=\"1\" name=\"Pan\" value=\"0.250000\" />\r\n"
            "</effect>\r\n");
  // The text already in the buffer is kept and the result is added behind it, so the buffer must
  // hold a terminated string on entry.
  char text[VM_TEXT_SIZE] = "first: ";
  EXPECT_EQ(A().VM_ReadPresetInfo(path.c_str(), text), 1);
  // Only the first line of the list is taken, with its carriage return dropped.
  EXPECT_STREQ(text, "first: <preset number=\"2\" />\n");
  EXPECT_EQ(A().VM_StoreOldPreset("", 0, h), 0) << "no path: nothing written";
  EXPECT_EQ(A().VM_StoreOldPreset(path.c_str(), 0, 0), 0);
  EXPECT_EQ(A().VM_ReadPresetInfo("", text), 0);
  EXPECT_EQ(A().VM_ReadPresetInfo("/no/such/list.txt", text), 0);
}

TEST_F(State, NamesCannotBreakAListLineAndTextsStayInTheirBuffer) {
  uint32_t h = Open("gain");
  A().VM_Dispatcher(h, kitSetParamCount, 0, 5, nullptr, 0.0f);
  std::string path = TempPath("names.txt");
  ASSERT_EQ(A().VM_StoreOldPreset(path.c_str(), 0, h), 1);
  std::vector<uint8_t> d = ReadAll(path);
  std::string text(d.begin(), d.end());
  // The line break in the name has become a space and the quotes are escaped, so the name stays
  // inside its attribute.
  EXPECT_NE(text.find("name=\"Two lines &quot;quoted&quot;\""), std::string::npos) << text;
  // One header, five parameters and one closing line. A raw line break in a name would make it
  // more than seven.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
  // A caller's text already near its size gets only what fits.
  std::vector<char> full(VM_TEXT_SIZE, 'a');
  // The string ends ten bytes before the end of the buffer, which leaves room for nine characters
  // and the terminator. "<preset n" is exactly those nine.
  full[VM_TEXT_SIZE - 10] = 0;
  EXPECT_EQ(A().VM_ReadPresetInfo(path.c_str(), full.data()), 1);
  EXPECT_EQ(std::strlen(full.data()), VM_TEXT_SIZE - 1);
  EXPECT_EQ(std::string(full.data() + VM_TEXT_SIZE - 10), "<preset n");
  // Without a terminator inside the buffer there is no place to add text, so the call refuses and
  // writes nothing.
  std::vector<char> unterminated(VM_TEXT_SIZE, 'a');
  EXPECT_EQ(A().VM_ReadPresetInfo(path.c_str(), unterminated.data()), 0);
  EXPECT_EQ(unterminated[VM_TEXT_SIZE - 1], 'a');
}

// ---- Editor watch and scope chains (the kit's editor opens into a window on Xvfb) ----

struct Changes {
  // The two numbers of each report, in the order they arrived.
  std::vector<std::pair<uintptr_t, uintptr_t>> calls;
};
// Records parameter reports only; user has to point to a Changes object.
intptr_t Watch(uint32_t, uint32_t action, uintptr_t p1, uintptr_t p2, void* user) {
  if (action == VM_ACTION_PARAMS_CHANGED) static_cast<Changes*>(user)->calls.push_back({p1, p2});
  return 0;
}

// Makes the plug-in call the host's idle function from inside the dispatcher. The tests get their
// idle ticks at a chosen moment this way, without waiting for a timer.
intptr_t Tick(uint32_t h) { return intptr_t(A().VM_Dispatcher(h, kitCallHost, vst2::amIdle, 0, nullptr, 0.0f)); }

TEST_F(State, EditorWatchReportsKnobsTurnedInTheEditorOnly) {
  const uintptr_t parent = Parent();
  uint32_t h = Open("editor");
  Changes changes;
  A().VM_SetCallback(h, &Watch, &changes, VM_ACTION_PARAMS_CHANGED);
  EXPECT_EQ(A().VM_HasEditor(h), 1);
  char text[VM_TEXT_SIZE] = "size ";
  EXPECT_EQ(A().VM_EditorInfo(h, text), 1);
  EXPECT_STREQ(text, "size 400 300");
  EXPECT_EQ(A().VM_EmbedEditor(h, 0), 0);
  EXPECT_EQ(Err(), VM_ERR_ALREADY) << "closing an editor that is not open";
  ASSERT_EQ(A().VM_EmbedEditor(h, parent), 1);
  EXPECT_EQ(A().VM_EmbedEditor(h, parent), 0);
  EXPECT_EQ(Err(), VM_ERR_ALREADY);
  // The first tick idles the open editor and finds no value changed since it was opened, so
  // nothing is reported.
  Tick(h);
  EXPECT_TRUE(Has(Log("editor"), "editIdle"));
  EXPECT_TRUE(changes.calls.empty());
  A().VM_Dispatcher(h, kitTurnKnob, 1, 0, nullptr, 0.9f);
  // The first of these ticks reports the knob. The second finds nothing new and stays silent.
  Tick(h);
  Tick(h);
  ASSERT_EQ(changes.calls.size(), 1u) << "one report for the tick that saw the change";
  // The pair is the parameter count before and the count now. Here only a value moved, so both are
  // 3; below, the count grows from three to five and the pair is 3 and 5.
  EXPECT_EQ(changes.calls[0], (std::pair<uintptr_t, uintptr_t>{3, 3}));
  A().VM_SetParam(h, 2, 0.4f);
  Tick(h);
  EXPECT_EQ(changes.calls.size(), 1u) << "the caller's own change is no news";
  A().VM_Dispatcher(h, kitSetParamCount, 0, 5, nullptr, 0.0f);
  A().VM_Dispatcher(h, kitTurnKnob, 0, 0, nullptr, 0.1f);
  Tick(h);
  ASSERT_EQ(changes.calls.size(), 2u);
  EXPECT_EQ(changes.calls[1], (std::pair<uintptr_t, uintptr_t>{3, 5}));
  // Window 0 closes the editor.
  ASSERT_EQ(A().VM_EmbedEditor(h, 0), 1);
  ClearLog("editor");
  Tick(h);
  EXPECT_FALSE(Has(Log("editor"), "editIdle")) << "no idle for a closed editor";
  uint32_t gain = Open("gain");
  EXPECT_EQ(A().VM_EmbedEditor(gain, parent), 0);
  EXPECT_EQ(Err(), VM_ERR_NOT_AVAILABLE);
  EXPECT_EQ(A().VM_HasEditor(gain), 0);
  EXPECT_EQ(A().VM_EditorInfo(gain, text), 0);
  EXPECT_EQ(A().VM_EditorInfo(h, nullptr), 0);
}

// Without an X server that answers, none named or one that is not there, the plug-in hears
// nothing of its editor: it is not asked for its size, opened or idled, and the size reads 0 x 0.
TEST_F(State, WithoutAnXServerNoEditorCallReachesThePlugin) {
  // The empty string stands for no display named at all, the other for a display on which nothing
  // answers.
  for (const char* display : {"", ":987"}) {
    if (*display) {
      setenv("DISPLAY", display, 1);
    } else {
      unsetenv("DISPLAY");
    }
    uint32_t h = Open("editor");
    ClearLog("editor");
    PluginInfo info{};
    ASSERT_EQ(A().VM_GetInfo(h, &info), 1);
    EXPECT_EQ(info.hasEditor, 1u) << display;
    EXPECT_EQ(info.editorWidth, 0u);
    EXPECT_EQ(info.editorHeight, 0u);
    char text[VM_TEXT_SIZE] = "";
    EXPECT_EQ(A().VM_EditorInfo(h, text), 1);
    EXPECT_STREQ(text, "0 0");
    EXPECT_EQ(A().VM_EmbedEditor(h, 0x1234), 0);
    EXPECT_EQ(Err(), VM_ERR_NOT_AVAILABLE);
    // These editor calls are held back even when the caller sends them by hand through the
    // dispatcher, and each leaves the error code.
    for (int op : {vst2::effEditGetRect, vst2::effEditOpen, vst2::effEditIdle, vst2::effEditKey, vst2::effEditKeyUp}) {
      vst2::Rect* rect = nullptr;
      EXPECT_EQ(A().VM_Dispatcher(h, op, 0, 0, &rect, 0.0f), 0) << op;
      EXPECT_EQ(Err(), VM_ERR_NOT_AVAILABLE) << op;
    }
    EXPECT_EQ(A().VM_Dispatcher(h, kitTurnKnob, 0, 0, nullptr, 0.5f), 0) << "other calls pass";
    EXPECT_EQ(Err(), VM_OK);
    // A tick is one more path that could reach the editor, so it is taken before the log is
    // searched.
    Tick(h);
    std::string log = Log("editor");
    EXPECT_EQ(log.find("edit"), std::string::npos) << display << "\n" << log;
  }
  // The last round left the name of an absent display behind; later tests should not inherit it.
  unsetenv("DISPLAY");
}

TEST_F(State, OpenEditorsOfUnattachedEffectsAreFedByChannelsOfTheirScope) {
  Source source;
  // A constant signal makes any change to the channel's output easy to see.
  source.pattern = {0.25f, 0.25f};
  HSTREAM s = A().BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, &Source::Proc, &source);
  // This effect sits on the stream, and its scope decides which unattached effects are fed along
  // with it.
  uint32_t gain = A().VM_ChannelSetDSP(s, P("gain").c_str(), 0, 0);
  uint32_t scope = Open("editor");
  A().VM_Dispatcher(scope, kitSetBehaviour, 0, kLogProcess, nullptr, 0.0f);
  A().VM_SetParam(scope, 0, 1.0f);  // its gain must not reach the channel
  // 128 stereo frames, which is the number the plug-in logs for each block.
  std::vector<float> out(128 * 2);
  A().BASS_ChannelGetData(s, out.data(), DWORD(out.size() * 4));
  EXPECT_FALSE(Has(Log("editor"), "process 128")) << "not fed while its editor is closed";
  ASSERT_EQ(A().VM_EmbedEditor(scope, Parent()), 1);
  EXPECT_TRUE(Has(Log("editor"), "startProcess 2400"));
  A().BASS_ChannelGetData(s, out.data(), DWORD(out.size() * 4));
  EXPECT_TRUE(Has(Log("editor"), "process 128")) << Log("editor");
  EXPECT_FLOAT_EQ(out[0], 0.25f) << "the chained effect's output is thrown away";
  ClearLog("editor");
  // The attached effect is still in the old scope, so this one leaves its chain and is told to
  // stop.
  A().VM_SetScope(scope, 5);
  A().BASS_ChannelGetData(s, out.data(), DWORD(out.size() * 4));
  EXPECT_FALSE(Has(Log("editor"), "process 128")) << "another scope";
  EXPECT_TRUE(Has(Log("editor"), "stopProcess 2400"));
  // Moving the attached effect to the same scope brings the two together again.
  A().VM_SetScope(gain, 5);
  A().BASS_ChannelGetData(s, out.data(), DWORD(out.size() * 4));
  EXPECT_TRUE(Has(Log("editor"), "process 128"));
  ClearLog("editor");
  out.resize(1000 * 2);
  // 1000 frames of two floats are 8000 bytes, more than the 128-frame blocks before, so the
  // chained effect needs a new block size.
  A().BASS_ChannelGetData(s, out.data(), 1000 * 8);
  EXPECT_TRUE(Has(Log("editor"), "setBlockSize 1000")) << "a longer block reaches the chained effect";
  // The chained effect busy on another thread: the channel does not wait for it.
  ClearLog("editor");
  std::thread busy([&] { A().VM_Dispatcher(scope, kitSleep, 0, 400, nullptr, 0.0f); });
  // Gives the other thread time to get into the sleeping call. About 350 ms of it remain, well
  // above the 200 ms limit below.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto start = std::chrono::steady_clock::now();
  out.resize(128 * 2);
  A().BASS_ChannelGetData(s, out.data(), DWORD(out.size() * 4));
  auto waited = std::chrono::steady_clock::now() - start;
  // Joined before the checks, because an ASSERT that returned with the thread still joinable would
  // end the process.
  busy.join();
  EXPECT_LT(waited, std::chrono::milliseconds(200)) << "the block waited for a busy chained effect";
  EXPECT_FALSE(Has(Log("editor"), "process 128")) << "the busy effect misses that block";
  ASSERT_EQ(A().VM_EmbedEditor(scope, 0), 1);
  EXPECT_TRUE(Has(Log("editor"), "stopProcess 2400"));
  A().VM_ChannelRemoveDSP(0, gain);
  A().BASS_StreamFree(s);
}

// What the close hook of the chained effect saw: whether another thread could rebuild the
// chains while the effect was being closed.
struct ClosingSeen {
  uint32_t scope = 0;
  uint32_t gain = 0;
  // Set before the removal, so further requests from the plug-in do not remove the effect again.
  bool removed = false;
  bool blocked = false;
  // Atomic because a detached thread sets it while other threads poll it.
  std::atomic<bool> rebuilt{false};
};
// The hook and the callback are plain function pointers without captures, so they find the running
// test's state here.
ClosingSeen* g_closing = nullptr;

// A chained effect whose request makes the caller rebuild the chains while another thread is
// rebuilding them: neither waits for the other for ever.
struct RebuildSeen {
  uint32_t gain = 0;
  // Lets only the first request start a rebuild, although the plug-in asks again in later blocks.
  bool asked = false;
  std::thread other;
};
RebuildSeen* g_rebuild = nullptr;

TEST_F(State, ChainsRebuiltFromInsideAChainedEffectWhileAnotherThreadRebuildsThem) {
  Source source;
  source.pattern = {0.25f, 0.25f};
  HSTREAM s = A().BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, &Source::Proc, &source);
  RebuildSeen seen;
  g_rebuild = &seen;
  seen.gain = A().VM_ChannelSetDSP(s, P("gain").c_str(), 0, 0);
  uint32_t scope = Open("editor");
  ASSERT_EQ(A().VM_EmbedEditor(scope, Parent()), 1);
  std::vector<float> out(128 * 2);
  A().BASS_ChannelGetData(s, out.data(), DWORD(out.size() * 4));  // the chain has its block size
  // The plug-in asks for the time from inside its process call, so this runs on the pulling thread
  // in the middle of a block.
  A().VM_SetCallback(scope, [](uint32_t, uint32_t action, uintptr_t, uintptr_t, void*) -> intptr_t {
    if (action != VM_ACTION_TIME_INFO || g_rebuild->asked) return 0;
    g_rebuild->asked = true;
    // Scope 0 is the one the effect already has. Setting it again serves only to have the chains
    // rebuilt.
    g_rebuild->other = std::thread([] { A().VM_SetScope(g_rebuild->gain, 0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the other rebuild is under way
    A().VM_SetScope(g_rebuild->gain, 0);
    return 0;
  }, nullptr, VM_ACTION_TIME_INFO);
  A().VM_Dispatcher(scope, kitSetBehaviour, 0, kTimeInProcess, nullptr, 0.0f);
  std::atomic<bool> pulled{false};
  // The block is pulled on its own thread so that this one can keep time and notice a deadlock.
  std::thread puller([&] {
    A().BASS_ChannelGetData(s, out.data(), DWORD(out.size() * 4));
    pulled = true;
  });
  // Waits for at least five seconds before taking the block as stuck.
  for (int i = 0; i < 5000 && !pulled; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!pulled) {
    // Both threads wait for each other: nothing after this could run.
    std::fprintf(stderr, "the block and the other rebuild wait for each other\n");
    // Ends the process without destructors or exit handlers, which could wait for the stuck
    // threads.
    std::_Exit(1);
  }
  puller.join();
  seen.other.join();
  EXPECT_TRUE(seen.asked);
  // Turns the time requests off before the callback goes, and logs blocks from here on.
  A().VM_Dispatcher(scope, kitSetBehaviour, 0, kLogProcess, nullptr, 0.0f);
  A().VM_SetCallback(scope, nullptr, nullptr, 0);
  ClearLog("editor");
  A().BASS_ChannelGetData(s, out.data(), DWORD(out.size() * 4));
  EXPECT_TRUE(Has(Log("editor"), "process 128")) << "still chained after both rebuilds";
  A().VM_ChannelRemoveDSP(0, seen.gain);
  A().BASS_StreamFree(s);
  g_rebuild = nullptr;
}

TEST_F(State, ChainedEffectFreedInsideABlockClosesAfterTheBlockLeftItsLocks) {
  // Loads the plug-in's library directly to reach its hook. The host's effect comes from the same
  // path and so shares this one loaded copy.
  hm::ModuleHandle kitModule = hm::LoadModule(KitPath("editor").c_str());
  void (*setCloseHook)(void (*)()) = nullptr;
  ASSERT_TRUE(kitModule && hm::Bind(kitModule, "kit_set_close_hook", setCloseHook));
  Source source;
  source.pattern = {0.25f, 0.25f};
  HSTREAM s = A().BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, &Source::Proc, &source);
  ClosingSeen seen;
  g_closing = &seen;
  seen.gain = A().VM_ChannelSetDSP(s, P("gain").c_str(), 0, 0);
  // Not opened through the fixture, because the test itself removes the effect in the middle of a
  // block.
  seen.scope = A().VM_ChannelSetDSP(0, P("editor").c_str(), 0, 0);
  ASSERT_EQ(A().VM_EmbedEditor(seen.scope, Parent()), 1);
  // While the chained effect processes, the caller frees it: the block holds its last reference.
  A().VM_SetCallback(seen.scope, [](uint32_t, uint32_t action, uintptr_t, uintptr_t, void*) -> intptr_t {
    if (action == VM_ACTION_TIME_INFO && !g_closing->removed) {
      g_closing->removed = true;
      A().VM_ChannelRemoveDSP(0, g_closing->scope);
    }
    return 0;
  }, nullptr, VM_ACTION_TIME_INFO);
  A().VM_Dispatcher(seen.scope, kitSetBehaviour, 0, kTimeInProcess, nullptr, 0.0f);
  setCloseHook([] {
    // The hook runs while the effect is closing. If the block still held its locks, this thread
    // could not finish the rebuild, the wait below would run out and blocked would be set.
    std::thread([] {
      A().VM_SetScope(g_closing->gain, 0);
      // Detached, since joining a thread that is stuck on a lock would hang the hook.
      g_closing->rebuilt = true;
    }).detach();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!g_closing->rebuilt && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g_closing->blocked = !g_closing->rebuilt;
  });
  std::vector<float> out(128 * 2);
  A().BASS_ChannelGetData(s, out.data(), DWORD(out.size() * 4));
  // Taken away before the next effect closes, as the hook uses a pointer that is about to be
  // cleared.
  setCloseHook(nullptr);
  EXPECT_TRUE(seen.removed);
  EXPECT_TRUE(Has(Log("editor"), "close")) << "the block gave back the last reference";
  EXPECT_FALSE(seen.blocked) << "the chained effect was closed under the block's locks";
  // The detached thread may still be at work, and it reads the global and writes to seen. The test
  // waits for it before either goes away.
  for (int i = 0; i < 5000 && !seen.rebuilt; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(A().VM_GetInfo(seen.scope, nullptr), 0);
  A().VM_ChannelRemoveDSP(0, seen.gain);
  A().BASS_StreamFree(s);
  g_closing = nullptr;
  // Released last, once no hook into the library is set.
  hm::FreeModule(kitModule);
}

}  // namespace
