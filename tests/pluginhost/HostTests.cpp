// The plug-in host with the test plug-ins: loading and checks, handles and references, the host
// callback, MIDI events and audio processing.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "RealTimeWatch.h"

#include "FileDialog.h"
#include "Fixture.h"
#include "Vst2.h"

using namespace kit;

namespace {

std::string P(const std::string& kind) { return KitPath(kind); }

// Reads the code the last call left, so it has to come right after the call under test, before
// another export can change it.
int Err() { return A().BASS_ErrorGetCode(); }

// Makes the plug-in call its host: the kit opcode goes in through the dispatcher, the plug-in
// sends the given opcode, value and pointer to the host callback, and the callback's answer comes
// back as the result.
intptr_t CallHost(uint32_t h, int opcode, intptr_t value = 0, void* ptr = nullptr) {
  return intptr_t(A().VM_Dispatcher(h, kitCallHost, opcode, value, ptr, 0.0f));
}

// A decoding float stream playing a repeated frame, for effects to process.
struct Channel {
  // The stream holds the address of this member, so a Channel has to stay where it was built for
  // as long as the stream lives. It also means a test can change the pattern after the stream is
  // made.
  Source source;
  HSTREAM stream = 0;
  // With chans 0 the frame has one value for each channel. With chans given it may hold several
  // frames: 14 values on 2 channels are 7 frames.
  Channel(DWORD rate, std::vector<float> frame, DWORD flags = BASS_SAMPLE_FLOAT, DWORD chans = 0) {
    source.chans = chans ? chans : DWORD(frame.size());
    if (flags & BASS_SAMPLE_FLOAT) {
      source.pattern = frame;
    } else {
      for (float v : frame) source.pattern16.push_back(int16_t(v));
    }
    stream = A().BASS_StreamCreate(rate, source.chans, flags | BASS_STREAM_DECODE, &Source::Proc, &source);
  }
  ~Channel() {
    if (stream) A().BASS_StreamFree(stream);
  }
  // Pulling is what runs the effects on the stream, on the calling thread. The library answers in
  // bytes, so the count is divided by the sample size; its error value gives an empty vector,
  // which the tests' size checks then catch.
  std::vector<float> Pull(DWORD frames) {
    std::vector<float> out(frames * source.chans);
    DWORD got = A().BASS_ChannelGetData(stream, out.data(), DWORD(out.size() * 4));
    out.resize(got == DWORD(-1) ? 0 : got / 4);
    return out;
  }
  std::vector<int16_t> Pull16(DWORD frames) {
    std::vector<int16_t> out(frames * source.chans);
    DWORD got = A().BASS_ChannelGetData(stream, out.data(), DWORD(out.size() * 2));
    out.resize(got == DWORD(-1) ? 0 : got / 2);
    return out;
  }
};

class Host : public ::testing::Test {
 protected:
  // The missing count is checked first, since a test would otherwise call through a null pointer.
  // The logs belong to the plug-in libraries, which can stay loaded from one test to the next, so
  // old lines are cleared before each.
  void SetUp() override {
    ASSERT_EQ(A().missing, 0);
    for (const char* k : {"gain", "mono", "monostereo", "synth", "shell", "chunk", "double"}) ClearLog(k);
  }
};

// ---- Loading and checks ----

TEST_F(Host, CheckPresetFindsEitherEntryPoint) {
  EXPECT_EQ(A().VM_CheckPreset(P("gain").c_str(), 0), 1);
  EXPECT_EQ(A().VM_CheckPreset(P("mono").c_str(), 0), 1) << "a library with only \"main\"";
  EXPECT_EQ(A().VM_CheckPreset(P("noentry").c_str(), 0), 0);
  EXPECT_EQ(Err(), VM_ERR_NOT_VST);
  EXPECT_EQ(A().VM_CheckPreset("/no/such/plugin.so", 0), 0);
  EXPECT_EQ(Err(), VM_ERR_LOAD);
  const std::string narrow = P("gain");
  // Copied character by character, which is enough for a plain ASCII path. The -1 goes with the
  // wide text, where the narrow paths above pass 0.
  std::u16string wide(narrow.begin(), narrow.end());
  EXPECT_EQ(A().VM_CheckPreset(wide.c_str(), -1), 1);
}

TEST_F(Host, CheckVstFileTellsEffectsInstrumentsShellsAndRefusals) {
  struct Case {
    const char* kind;
    int result;
    int code;  // checked when the result reports
  } cases[] = {
      {"gain", VM_FILE_EFFECT, 0},         {"synth", VM_FILE_INSTRUMENT, 0},
      {"offline", 0, VM_ERR_OFFLINE},      {"badmagic", 0, VM_ERR_NOT_VST},
      {"noentry", 0, VM_ERR_NOT_VST},      {"noinputs", 0, VM_ERR_NO_INPUTS},
  };
  for (const Case& c : cases) {
    char name[VM_NAME_SIZE];
    // Filled with a letter and no terminator, so the name compares equal only if the host writes
    // the ending zero as well.
    std::memset(name, 'x', sizeof name);
    // The count goes in as room for 8 sub-plug-ins and must come back as 0 for a plug-in that is
    // no shell.
    int id = 0, count = 8;
    int r = A().VM_CheckVSTFile(P(c.kind).c_str(), name, &id, &count, nullptr, nullptr);
    EXPECT_EQ(r, c.result) << c.kind;
    if (c.result == 0) {
      EXPECT_EQ(Err(), c.code) << c.kind;
    }
    if (c.result) {
      EXPECT_STREQ(name, "Kit effect with a rather long name");
      EXPECT_EQ(id, 0x4B697447);
      EXPECT_EQ(count, 0);
    }
  }
  // Room for two, although the shell has a third sub-plug-in, Gamma: the count is a limit going in
  // and the number written coming out. Each name starts a full VM_NAME_SIZE after the one before.
  char names[2 * VM_NAME_SIZE];
  int ids[2] = {}, count = 2;
  EXPECT_EQ(A().VM_CheckVSTFile(P("shell").c_str(), nullptr, nullptr, &count, names, ids), VM_FILE_SHELL);
  // A shell is recognised and still leaves an error code, so the result has to be read before the
  // code is taken for a failure.
  EXPECT_EQ(Err(), VM_ERR_NOT_STARTED);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(names, "Alpha");
  EXPECT_STREQ(names + VM_NAME_SIZE, "Beta");
  EXPECT_EQ(ids[0], 0x53420001);
  EXPECT_EQ(ids[1], 0x53420002);
}

TEST_F(Host, UnattachedEffectOpensAtNinetySixKilohertzAndFillsItsInformation) {
  uint32_t h = A().VM_ChannelSetDSP(0, P("gain").c_str(), 0, 0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Err(), 0);
  PluginInfo info;
  // The pattern shows which fields the host writes: those it leaves alone still read 0xABABABAB,
  // as the editor's width does below.
  std::memset(&info, 0xAB, sizeof info);
  ASSERT_EQ(A().VM_GetInfo(h, &info), 1);
  EXPECT_EQ(info.channel, 0u);
  EXPECT_EQ(info.dsp, 0u);
  EXPECT_EQ(info.uniqueId, 0x4B697447u);
  EXPECT_STREQ(info.effectName, "Kit effect with a rather long name");
  EXPECT_STREQ(info.product, "Kit");
  EXPECT_STREQ(info.vendor, "Harmora tests");
  EXPECT_EQ(info.version, 3u);
  EXPECT_EQ(info.vstVersion, 2400u);
  EXPECT_EQ(info.hostVstVersion, 2400u);
  EXPECT_EQ(info.vendorVersion, 7u);
  EXPECT_EQ(info.inputs, 2u);
  EXPECT_EQ(info.outputs, 2u);
  EXPECT_EQ(info.hasEditor, 0u);
  EXPECT_EQ(info.editorWidth, 0xABABABABu) << "no editor: the caller's fields stay";
  EXPECT_EQ(info.instrument, 0u);
  EXPECT_NE(info.effect, 0u);
  std::string log = Log("gain");
  EXPECT_TRUE(Has(log, "entry version 2400")) << "the loading id answers before the record exists";
  EXPECT_TRUE(Has(log, "setSampleRate 96000"));
  // The block is a fifth of a second of the rate: 96000 / 5 = 19200 here, and 44100 / 5 = 8820 on
  // the attached channel in the next test.
  EXPECT_TRUE(Has(log, "setBlockSize 19200"));
  EXPECT_TRUE(Has(log, "setParameter 0 0.000")) << log;
  EXPECT_TRUE(Has(log, "setParameter 0 0.500"));
  EXPECT_TRUE(Has(log, "mainsChanged 1"));
  EXPECT_FALSE(Has(log, "startProcess 2400")) << "unattached effects process only when fed";
  EXPECT_EQ(A().VM_GetInfo(h, nullptr), 0);
  EXPECT_EQ(Err(), VM_ERR_ARGUMENT);
  EXPECT_EQ(A().VM_ChannelRemoveDSP(0, h), 1);
}

TEST_F(Host, AttachedEffectTakesTheChannelRateAndStartsProcessing) {
  Channel ch(44100, {0.1f, -0.2f});
  uint32_t h = A().VM_ChannelSetDSP(ch.stream, P("gain").c_str(), 0, 0);
  ASSERT_NE(h, 0u);
  PluginInfo info{};
  A().VM_GetInfo(h, &info);
  EXPECT_EQ(info.channel, ch.stream);
  EXPECT_NE(info.dsp, 0u);
  std::string log = Log("gain");
  EXPECT_TRUE(Has(log, "setSampleRate 44100"));
  EXPECT_TRUE(Has(log, "setBlockSize 8820"));
  EXPECT_TRUE(Has(log, "connectInput 0 1"));
  EXPECT_TRUE(Has(log, "connectOutput 1 1"));
  EXPECT_TRUE(Has(log, "startProcess 2400"));
  EXPECT_EQ(A().VM_ChannelRemoveDSP(0, h), 1);
  log = Log("gain");
  // The plug-in's requests during closing find no handle any more, so the logged answer is 0,
  // where starting logged 2400.
  EXPECT_TRUE(Has(log, "stopProcess 0")) << "a freed handle is out of the table: its requests answer 0";
  EXPECT_TRUE(Has(log, "connectInput 0 0"));
  EXPECT_TRUE(Has(log, "close"));
  // The DSP is gone from the channel: the audio passes unchanged.
  std::vector<float> out = ch.Pull(4);
  ASSERT_EQ(out.size(), 8u);
  EXPECT_FLOAT_EQ(out[0], 0.1f);
}

TEST_F(Host, IdsCountUpAcrossEffectsAndProbes) {
  uint32_t a = A().VM_ChannelSetDSP(0, P("gain").c_str(), 0, 0);
  int count = 0;
  A().VM_CheckVSTFile(P("gain").c_str(), nullptr, nullptr, &count, nullptr, nullptr);
  uint32_t b = A().VM_ChannelSetDSP(0, P("gain").c_str(), 0, 0);
  // The probe in between took the id a + 1, though it left no handle behind.
  EXPECT_EQ(b, a + 2);
  A().VM_ChannelRemoveDSP(0, a);
  A().VM_ChannelRemoveDSP(0, b);
}

TEST_F(Host, FreedHandleAnswersCodeFiveFromEveryExport) {
  uint32_t h = A().VM_ChannelSetDSP(0, P("gain").c_str(), 0, 0);
  ASSERT_EQ(A().VM_ChannelRemoveDSP(0, h), 1);
  EXPECT_EQ(Err(), 0);
  PluginInfo info;
  EXPECT_EQ(A().VM_GetInfo(h, &info), 0);
  EXPECT_EQ(Err(), VM_ERR_HANDLE);
  EXPECT_EQ(A().VM_GetParamCount(h), 0);
  EXPECT_EQ(Err(), VM_ERR_HANDLE);
  EXPECT_EQ(A().VM_ProcessEvent(h, 0, 1, 0x403C), 0);
  EXPECT_EQ(Err(), VM_ERR_HANDLE);
  EXPECT_EQ(A().VM_SetBypass(h, 1), 0);
  EXPECT_EQ(Err(), VM_ERR_HANDLE);
  EXPECT_EQ(A().VM_ChannelRemoveDSP(0, h), 0);
  EXPECT_EQ(Err(), VM_ERR_HANDLE);
  EXPECT_EQ(A().VM_ChannelFree(h), 0);
  EXPECT_EQ(Err(), VM_ERR_HANDLE);
  // The refused second removal and the refused free must not reach the plug-in again: it is closed
  // exactly once.
  EXPECT_EQ(Count(Log("gain"), "close"), 1);
}

TEST_F(Host, ChannelFreeFreesOnlyAnInstrumentsOwnStream) {
  Channel ch(44100, {0.5f, 0.5f});
  uint32_t effect = A().VM_ChannelSetDSP(ch.stream, P("gain").c_str(), 0, 0);
  ASSERT_NE(effect, 0u);
  // The call answers 0 and yet frees the effect, as the "close" in the log shows. What fails is
  // the second half, freeing a stream of that id, so the code is the audio library's and not the
  // host's.
  EXPECT_EQ(A().VM_ChannelFree(effect), 0) << "an effect's id is no stream";
  EXPECT_EQ(Err(), BASS_ERROR_HANDLE);
  BASS_CHANNELINFO info;
  EXPECT_TRUE(A().BASS_ChannelGetInfo(ch.stream, &info)) << "the channel it sat on lives on";
  EXPECT_TRUE(Has(Log("gain"), "close"));
  // An instrument's handle is also its stream's handle, so here both halves succeed and the stream
  // is gone afterwards.
  uint32_t synth = A().VM_ChannelCreate(44100, 2, P("synth").c_str(), VM_FLAG_FLOAT | VM_FLAG_DECODE);
  ASSERT_NE(synth, 0u);
  EXPECT_TRUE(A().BASS_ChannelGetInfo(synth, &info));
  EXPECT_EQ(A().VM_ChannelFree(synth), 1);
  EXPECT_EQ(Err(), 0);
  EXPECT_FALSE(A().BASS_ChannelGetInfo(synth, &info));
  EXPECT_EQ(A().VM_ChannelFree(synth), 0);
  EXPECT_EQ(Err(), VM_ERR_HANDLE);
}

TEST_F(Host, EffectAsInstrumentFailsAndLeavesNoStream) {
  // Stream handles count up by one, so the stream made for the failed instrument would be before +
  // 1. Looking that number up shows whether it was left behind.
  HSTREAM before = A().BASS_StreamCreate(44100, 2, BASS_STREAM_DECODE, STREAMPROC_DUMMY, nullptr);
  EXPECT_EQ(A().VM_ChannelCreate(44100, 2, P("gain").c_str(), VM_FLAG_DECODE), 0u);
  EXPECT_EQ(Err(), VM_ERR_NO_OUTPUTS);
  BASS_CHANNELINFO info;
  EXPECT_FALSE(A().BASS_ChannelGetInfo(before + 1, &info)) << "the stream made for it was freed";
  A().BASS_StreamFree(before);
}

TEST_F(Host, ShellListsItsSubPluginsOrOpensTheOneAskedFor) {
  char list[200];
  std::memset(list, 'x', sizeof list);
  // Sub-plug-in 0 asks for the list: one line for each, the name, a tab and the id in decimal.
  // 1396834305 is 0x53420001, the id the other calls give in hexadecimal.
  EXPECT_EQ(A().VM_ChannelSetDSPEx(0, P("shell").c_str(), 0, 0, list, sizeof list, 0), 0u);
  EXPECT_EQ(Err(), VM_ERR_NOT_STARTED);
  EXPECT_STREQ(list, "Alpha\t1396834305\nBeta\t1396834306\nGamma\t1396834307\n");
  // Alpha's line takes 17 bytes and Beta's 16. Together with the ending zero that is 34, more than
  // 30, so the list stops after the first line.
  char small[30];
  EXPECT_EQ(A().VM_ChannelSetDSPEx(0, P("shell").c_str(), 0, 0, small, sizeof small, 0), 0u);
  EXPECT_STREQ(small, "Alpha\t1396834305\n") << "only whole lines that fit";
  uint32_t h = A().VM_ChannelSetDSPEx(0, P("shell").c_str(), 0, 0, nullptr, 0, 0x53420002);
  ASSERT_NE(h, 0u);
  PluginInfo info{};
  A().VM_GetInfo(h, &info);
  EXPECT_EQ(info.uniqueId, 0x53420002u);
  // The opened plug-in can ask later which sub-plug-in it is; the host remembers the id for the
  // life of the handle.
  EXPECT_EQ(CallHost(h, vst2::amCurrentId), 0x53420002);
  A().VM_ChannelRemoveDSP(0, h);
}

TEST_F(Host, TwoLoadsAtOnceEachFindTheirOwnHandle) {
  // The threads only count mismatches, and the main thread judges the total after joining both.
  // Each thread asks for a different sub-plug-in, so a load that picked up the other's handle or
  // id would show a wrong uniqueId.
  std::atomic<int> wrong{0};
  auto load = [&](uint32_t shellId) {
    for (int i = 0; i < 30; ++i) {
      uint32_t h = A().VM_ChannelSetDSPEx(0, P("shell").c_str(), 0, 0, nullptr, 0, shellId);
      PluginInfo info{};
      if (!h || !A().VM_GetInfo(h, &info) || info.uniqueId != shellId) ++wrong;
      A().VM_ChannelRemoveDSP(0, h);
    }
  };
  std::thread a(load, 0x53420001u), b(load, 0x53420003u);
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
}

// The caller's procedure: records what it is told and may answer requests itself.
struct Seen {
  std::vector<std::vector<uintptr_t>> calls;  // action, param1, param2
  // Returned only when takeOver is set.
  intptr_t answer = 0;
  bool takeOver = false;
  // Runs inside the plug-in's request, before the answer is decided, so a test can act while the
  // host is in the middle of a call.
  std::function<void()> during;
};
intptr_t Proc(uint32_t handle, uint32_t action, uintptr_t p1, uintptr_t p2, void* user) {
  // In this action user is the time record to fill, not the pointer given to VM_SetCallback. The
  // branch must come before user is taken for a Seen; 1 tells the host the record was filled.
  if (action == VM_ACTION_TIME_INFO) {
    auto* t = static_cast<vst2::TimeInfo*>(user);
    t->tempo = 90.0;
    t->timeSigNumerator = 3;
    t->timeSigDenominator = 4;
    return 1;
  }
  auto* seen = static_cast<Seen*>(user);
  seen->calls.push_back({action, p1, p2});
  if (action == VM_ACTION_AUDIO_MASTER) {
    // The first parameter carries the address of the request. Clearing doDefault makes the
    // returned value the plug-in's answer; left as it is, the host's own answer stands whatever is
    // returned here.
    auto* r = reinterpret_cast<AudioMasterRequest*>(p1);
    if (seen->during) seen->during();
    if (seen->takeOver) {
      r->doDefault = 0;
      return seen->answer;
    }
  }
  return 0;
}

TEST_F(Host, ChannelFreedSyncGivesTheCreationReferenceBackOnlyOnce) {
  // On the heap so that it can be destroyed inside the callback, while the plug-in's call is still
  // running.
  auto* ch = new Channel(44100, {0.0f, 0.0f});
  uint32_t h = A().VM_ChannelSetDSP(ch->stream, P("gain").c_str(), 0, 0);
  ASSERT_NE(h, 0u);
  Seen seen;
  bool aliveInside = false;
  seen.during = [&] {
    if (!ch) return;  // requests the freeing itself makes
    // While the plug-in's call holds a reference: the channel goes, then the caller frees too.
    auto* gone = ch;
    // Cleared before the deletion, because closing can make the plug-in ask the host again and so
    // enter this function a second time. The null then turns that call away.
    ch = nullptr;
    delete gone;
    PluginInfo info{};
    // Losing the channel detaches the effect, so its channel reads 0, but the handle still
    // answers.
    aliveInside = A().VM_GetInfo(h, &info) == 1 && info.channel == 0;
    // The channel's end has already given the creation reference back. This removal must not give
    // it back again, or the handle would die under the running call; the next line checks that it
    // did not.
    A().VM_ChannelRemoveDSP(0, h);
    aliveInside = aliveInside && A().VM_GetInfo(h, &info) == 1;
  };
  A().VM_SetCallback(h, &Proc, &seen, VM_ACTION_AUDIO_MASTER);
  EXPECT_EQ(CallHost(h, vst2::amVersion), 2400);
  EXPECT_TRUE(aliveInside) << "the handle lives until the running call gives its reference back";
  PluginInfo info;
  EXPECT_EQ(A().VM_GetInfo(h, &info), 0);
  EXPECT_EQ(Err(), VM_ERR_HANDLE);
  // Two ways of freeing met on one handle, and the plug-in was still closed just once.
  EXPECT_EQ(Count(Log("gain"), "close"), 1);
}

// ---- Host callback ----

TEST_F(Host, CallbackAnswersVersionsStringsLanguageAndCanDo) {
  uint32_t h = A().VM_ChannelSetDSP(0, P("gain").c_str(), 0, 0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(CallHost(h, vst2::amVersion), 2400);
  EXPECT_EQ(CallHost(h, vst2::amCurrentId), 0);
  EXPECT_EQ(CallHost(h, vst2::amGetVendorVersion), 0x2040100);
  char text[64];
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(CallHost(h, vst2::amGetProductString, 0, text), 1);
  EXPECT_STREQ(text, "HM_Pro VST Host");
  EXPECT_EQ(CallHost(h, vst2::amGetVendorString, 0, text), 1);
  EXPECT_GT(std::strlen(text), 0u);
  EXPECT_EQ(CallHost(h, vst2::amGetSampleRate), 96000);
  // An effect on no channel has a sample rate to report but no block size.
  EXPECT_EQ(CallHost(h, vst2::amGetBlockSize), 0);
  EXPECT_EQ(CallHost(h, 9999), 0);
  // The whole text has to match, capitals aside: "SIZEWINDOW" is accepted, while "sizeWindows"
  // with one letter more is not. What the host does not know or does not offer gets -1, as does a
  // null text.
  struct {
    const char* text;
    intptr_t answer;
  } cando[] = {{"SIZEWINDOW", 1}, {"receiveVstMidiEvent", 1}, {"startStopProcess", 1},
               {"offline", -1},   {"sizeWindows", -1}};
  for (auto& c : cando) EXPECT_EQ(CallHost(h, vst2::amCanDo, 0, const_cast<char*>(c.text)), c.answer) << c.text;
  EXPECT_EQ(CallHost(h, vst2::amCanDo, 0, nullptr), -1);
  // The first two letters decide, in either case: "DEutsch" gives 2 and "it-IT" gives 4. Null
  // gives 1, the same as "en"; it comes last, so the setting is left there for later tests.
  struct {
    const char* code;
    intptr_t language;
  } languages[] = {{"DEutsch", 2}, {"fr", 3}, {"it-IT", 4}, {"es", 5}, {"JP", 6}, {"en", 1}, {nullptr, 1}};
  for (auto& l : languages) {
    EXPECT_EQ(A().VM_SetLanguage(l.code), 1);
    EXPECT_EQ(CallHost(h, vst2::amGetLanguage), l.language) << (l.code ? l.code : "null");
  }
  // Each text is taken separately: a null product leaves the usual product name in place while the
  // vendor is changed.
  EXPECT_EQ(A().VM_SetVendorProductStr("A vendor", nullptr), 1);
  EXPECT_EQ(CallHost(h, vst2::amGetProductString, 0, text), 1);
  EXPECT_STREQ(text, "HM_Pro VST Host");
  A().VM_ChannelRemoveDSP(0, h);
}

TEST_F(Host, CallerMayAnswerRequestsAndIsToldOfWindowSizes) {
  uint32_t h = A().VM_ChannelSetDSP(0, P("gain").c_str(), 0, 0);
  Seen seen;
  // The mask selects the actions the procedure is told of; both kinds are wanted below.
  ASSERT_EQ(A().VM_SetCallback(h, &Proc, &seen, VM_ACTION_AUDIO_MASTER | VM_ACTION_EDITOR_RESIZED), 1);
  EXPECT_EQ(CallHost(h, vst2::amVersion), 2400) << "do-default left set changes nothing";
  seen.takeOver = true;
  seen.answer = 1234;
  EXPECT_EQ(CallHost(h, vst2::amVersion), 1234);
  seen.takeOver = false;
  seen.calls.clear();
  // The kit passes its option as the request's index: width 400, height 300.
  EXPECT_EQ(A().VM_Dispatcher(h, kitCallHost, vst2::amSizeWindow, 300, nullptr, 400.0f), 0);
  ASSERT_EQ(seen.calls.size(), 2u);  // the request, then the resize
  EXPECT_EQ(seen.calls[1], (std::vector<uintptr_t>{VM_ACTION_EDITOR_RESIZED, 400, 300}));
  EXPECT_EQ(A().VM_SetCallback(h, nullptr, nullptr, 0), 1);
  // A handle that was never given out is refused even when the call would only clear a procedure.
  EXPECT_EQ(A().VM_SetCallback(0x7FFFFF00, nullptr, nullptr, 0), 0);
  EXPECT_EQ(Err(), VM_ERR_HANDLE);
  A().VM_ChannelRemoveDSP(0, h);
}

TEST_F(Host, TimeInformationFollowsTheMaskAndTheProcessedFrames) {
  Channel ch(44100, {0.0f, 0.0f});
  uint32_t h = A().VM_ChannelSetDSP(ch.stream, P("gain").c_str(), 0, 0);
  ASSERT_NE(h, 0u);
  // More than one 8820-frame block, so it passes through in five parts; the position must still
  // come to 44100.
  ch.Pull(44100);  // one second
  // The plug-in's request answers with the address of the time record, which arrives here as a
  // plain number. The value passed is the mask of fields wanted.
  auto time = [&](intptr_t mask) { return reinterpret_cast<vst2::TimeInfo*>(CallHost(h, vst2::amGetTime, mask)); };
  vst2::TimeInfo* t = time(0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->flags, 2);
  EXPECT_EQ(t->sampleRate, 44100.0);
  EXPECT_EQ(t->samplePos, 44100.0);
  t = time(vst2::kTimeTempoValid);
  EXPECT_EQ(t->flags, 0x402);
  EXPECT_EQ(t->tempo, 120.0);
  t = time(vst2::kTimePpqPosValid);
  // Asking for the musical position brings the tempo with it, since one is worked out from the
  // other: 0x200 and 0x400 beside the 2 that each answer has.
  EXPECT_EQ(t->flags, 0x602);
  // One second at 120 beats a minute is 1 x 120 / 60 = 2 quarter notes. With the caller's tempo of
  // 90 the same second gives 1.5 below.
  EXPECT_DOUBLE_EQ(t->ppqPos, 2.0);
  t = time(vst2::kTimeTimeSigValid | vst2::kTimeSmpteValid | vst2::kTimeNanosValid | vst2::kTimeCyclePosValid);
  EXPECT_EQ(t->flags, 2 | 0x2000 | 0x4000 | 0x100 | 0x1000);
  EXPECT_EQ(t->timeSigNumerator, 4);
  EXPECT_EQ(t->smpteOffset, 0);
  EXPECT_GT(t->nanoSeconds, 0.0);
  Seen seen;
  A().VM_SetCallback(h, &Proc, &seen, VM_ACTION_TIME_INFO);
  t = time(vst2::kTimeTempoValid | vst2::kTimeTimeSigValid | vst2::kTimePpqPosValid);
  EXPECT_EQ(t->tempo, 90.0) << "the caller filled the record";
  EXPECT_EQ(t->timeSigNumerator, 3);
  // The host works the position out after the caller has set the tempo; in the other order it
  // would still be 2.0.
  EXPECT_DOUBLE_EQ(t->ppqPos, 1.5);
  A().VM_ChannelRemoveDSP(0, h);
}

// What the chooser answers with; empty stands for a cancelled dialog.
std::string g_chosen;
int Chooser(int save, OPENFILENAMEA* ofn, void*) {
  if (g_chosen.empty()) return 0;
  // Bounded by the size the host gives for its own buffer, so a long path is cut instead of
  // running over it.
  std::snprintf(ofn->lpstrFile, ofn->nMaxFile, "%s", g_chosen.c_str());
  return 1;
}

TEST_F(Host, FileSelectorUsesTheInjectedChooser) {
  uint32_t h = A().VM_ChannelSetDSP(0, P("gain").c_str(), 0, 0);
  SetFileChooser(&Chooser, nullptr);
  vst2::FileSelect fs;
  std::memset(&fs, 0, sizeof fs);
  char path[1000] = "unchanged";
  fs.command = vst2::kFileLoad;
  fs.returnPath = path;
  // The plug-in offers a buffer of its own with its size, so the chosen path is to be copied into
  // it.
  fs.sizeReturnPath = sizeof path;
  g_chosen.clear();
  EXPECT_EQ(CallHost(h, vst2::amOpenFileSelector, 0, &fs), 1) << "cancelled answers 1 too";
  EXPECT_STREQ(path, "unchanged");
  CallHost(h, vst2::amCloseFileSelector, 0, &fs);
  g_chosen = "C:\\Music\\song.wav";
  fs.command = vst2::kDirectorySelect;
  EXPECT_EQ(CallHost(h, vst2::amOpenFileSelector, 0, &fs), 1);
  // For a directory the chosen file's name is cut off and the last separator kept.
  EXPECT_STREQ(path, "C:\\Music\\");
  EXPECT_EQ(fs.reserved, 0) << "copied into the plug-in's buffer, the host's is freed";
  g_chosen = "/home/user/take.wav";
  fs.command = vst2::kFileMultipleLoad;
  EXPECT_EQ(CallHost(h, vst2::amOpenFileSelector, 0, &fs), 1);
  // For a multiple choice the host makes the list, even for one path, and the plug-in hands it
  // back through the closing request, which also resets reserved.
  ASSERT_NE(fs.returnMultiplePaths, nullptr);
  EXPECT_EQ(fs.nbReturnPaths, 1);
  EXPECT_STREQ(fs.returnMultiplePaths[0], "/home/user/take.wav");
  EXPECT_EQ(CallHost(h, vst2::amCloseFileSelector, 0, &fs), 0);
  EXPECT_EQ(fs.reserved, 0);
  fs.returnPath = nullptr;
  fs.command = vst2::kFileSave;
  EXPECT_EQ(CallHost(h, vst2::amOpenFileSelector, 0, &fs), 1);
  ASSERT_NE(fs.returnPath, nullptr) << "no buffer of its own: the host's is lent";
  EXPECT_STREQ(fs.returnPath, "/home/user/take.wav");
  CallHost(h, vst2::amCloseFileSelector, 0, &fs);
  // The lent buffer is freed on closing, so the pointer to it is cleared as well.
  EXPECT_EQ(fs.returnPath, nullptr);
  // A plug-in buffer too small for the path is left alone.
  char tiny[8] = "tiny";
  fs.returnPath = tiny;
  // The path needs 19 characters and an ending zero, 20 bytes against 8. It is not cut to fit,
  // since a shortened path would name another file.
  fs.sizeReturnPath = sizeof tiny;
  fs.command = vst2::kFileLoad;
  CallHost(h, vst2::amOpenFileSelector, 0, &fs);
  EXPECT_STREQ(tiny, "tiny");
  CallHost(h, vst2::amCloseFileSelector, 0, &fs);
  // The chooser is shared by all handles, so it is taken out again before the next test.
  SetFileChooser(nullptr, nullptr);
  A().VM_ChannelRemoveDSP(0, h);
}

TEST_F(Host, IdleRequestsGetIdleCallsUntilThePluginDeclines) {
  uint32_t h = A().VM_ChannelSetDSP(0, P("gain").c_str(), 0, 0);
  // Signs the plug-in up for idle calls. Each amIdle below then makes one round of them at once,
  // so the counts do not depend on time.
  EXPECT_EQ(CallHost(h, vst2::amNeedIdle), 1);
  CallHost(h, vst2::amIdle);
  CallHost(h, vst2::amIdle);
  EXPECT_EQ(Count(Log("gain"), "idle"), 2);
  A().VM_Dispatcher(h, kitSetBehaviour, 0, kIdleAnswersZero, nullptr, 0.0f);
  CallHost(h, vst2::amIdle);
  // No fourth call comes of this one: the round before was answered with 0, which took the plug-in
  // off the list.
  CallHost(h, vst2::amIdle);
  EXPECT_EQ(Count(Log("gain"), "idle"), 3) << "an idle answered 0 ends the idle calls";
  EXPECT_EQ(CallHost(h, vst2::amNeedIdle), 1);
  CallHost(h, vst2::amIdle);
  // The new request signs it up again, and one more call reaches it although it still answers 0.
  EXPECT_EQ(Count(Log("gain"), "idle"), 4);
  A().VM_ChannelRemoveDSP(0, h);
}

TEST_F(Host, LibrariesAreReleasedOnlyAfterTheWait) {
  std::string path = P("monostereo");
  // Another plug-in's handle drives the idle rounds, so nothing here keeps the library under test
  // in use.
  uint32_t driver = A().VM_ChannelSetDSP(0, P("gain").c_str(), 0, 0);
  auto loaded = [&] {
    // RTLD_NOLOAD finds the library only if it is already in the process. A find adds a reference,
    // which dlclose gives back; without that the check itself would keep the library loaded.
    void* m = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (m) dlclose(m);
    return m != nullptr;
  };
  for (int i = 0; i < 3; ++i) A().VM_ChannelRemoveDSP(0, A().VM_ChannelSetDSP(0, path.c_str(), 0, 0));
  EXPECT_TRUE(loaded());
  for (int i = 0; i < 120; ++i) CallHost(driver, vst2::amIdle);
  EXPECT_TRUE(loaded()) << "still inside the five seconds";
  // Used and freed again after 120 rounds. Were the wait not restarted, the 120 that follow would
  // make 240 and the library would be gone; in fact it goes within the next ten, between round 121
  // and 130 after this free.
  A().VM_ChannelRemoveDSP(0, A().VM_ChannelSetDSP(0, path.c_str(), 0, 0));
  for (int i = 0; i < 120; ++i) CallHost(driver, vst2::amIdle);
  EXPECT_TRUE(loaded()) << "every free restarts the wait";
  for (int i = 0; i < 10; ++i) CallHost(driver, vst2::amIdle);
  EXPECT_FALSE(loaded());
  A().VM_ChannelRemoveDSP(0, A().VM_ChannelSetDSP(0, path.c_str(), 0, 0));
  EXPECT_TRUE(loaded());
  // Does not wait: what is out of use is released at once.
  EXPECT_EQ(A().VM_CleanUpPlugins(), 1);
  EXPECT_FALSE(loaded());
  int count = 0;
  A().VM_CheckVSTFile(path.c_str(), nullptr, nullptr, &count, nullptr, nullptr);
  CallHost(driver, vst2::amIdle);
  EXPECT_FALSE(loaded()) << "a probe's library goes at the next tick";
  A().VM_ChannelRemoveDSP(0, driver);
}

// ---- MIDI events ----

std::vector<std::string> MidiLines(const std::string& log) {
  std::vector<std::string> out;
  size_t at = 0;
  // Keeps the MIDI and sysex lines in order and cuts their second word: "midi 12 90 3c 40" becomes
  // "midi 90 3c 40". The delta depends on when the event was sent, so it could not be compared
  // with a fixed text.
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    std::string line = log.substr(at, end - at);
    if (line.rfind("midi ", 0) == 0 || line.rfind("sysex ", 0) == 0) {
      // Drop the delta frames: "midi <delta> <bytes> ..."
      size_t first = line.find(' '), second = line.find(' ', first + 1);
      out.push_back(line.substr(0, first) + line.substr(second));
    }
    // A last line without a newline ends the loop here. Adding 1 to npos would wrap round to 0 and
    // start the log again.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

TEST_F(Host, EventNumbersBecomeTheirMidiMessages) {
  uint32_t h = A().VM_ChannelCreate(44100, 2, P("synth").c_str(), VM_FLAG_FLOAT | VM_FLAG_DECODE);
  ASSERT_NE(h, 0u);
  // The ending of each short message's line in the log, added to the expected texts below.
  const char* cc = " size=24 flags=1";
  // A note packs key and velocity into one number: 0x403C is key 3c at velocity 40 and gives 90 3c
  // 40, while velocity 0 gives a note off, 80 3c 40. A bend of 8192 is split into seven-bit
  // halves, 00 and 40. Event 64 has the controller in its low byte and the value above it. The
  // channel goes into the status byte: channel 3 makes c3.
  struct Case {
    int channel, event, param;
    // In sending order, which matters for events 5, 7 and 8: they select a registered parameter
    // (controllers 65 and 64), enter its value (06, and 26 for the fine part), then deselect it
    // with 7f 7f so that a later data entry changes nothing.
    std::vector<std::string> messages;
  } cases[] = {
      {0, 1, 0x003C, {"midi 80 3c 40"}},
      {0, 1, 0x403C, {"midi 90 3c 40"}},
      {3, 2, 5, {"midi c3 05 00"}},
      {0, 3, 100, {"midi d0 64 00"}},
      {0, 4, 8192, {"midi e0 00 40"}},
      {0, 5, 2, {"midi b0 65 00", "midi b0 64 00", "midi b0 06 02", "midi b0 65 7f", "midi b0 64 7f"}},
      {0, 7, 8192, {"midi b0 65 00", "midi b0 64 01", "midi b0 06 40", "midi b0 26 00", "midi b0 65 7f", "midi b0 64 7f"}},
      {0, 8, 1, {"midi b0 65 00", "midi b0 64 02", "midi b0 06 01", "midi b0 65 7f", "midi b0 64 7f"}},
      {1, 12, 100, {"midi b1 07 64"}},
      {0, 15, 127, {"midi b0 40 7f"}},
      {0, 16, 9, {"midi b0 78 00"}},
      {0, 18, 0, {"midi b0 7b 00"}},
      {0, 22, 0, {"midi b0 7f 00"}},
      {0, 22, 1, {"midi b0 7e 00"}},
      {0, 29, 10, {"midi b0 4b 0a"}},
      {0, 60, 1, {"midi b0 43 01"}},
      {0, 64, 0x7F07, {"midi b0 07 7f"}},
      {0, 70, 3, {"midi b0 20 03"}},
      {0, 76, 64, {"midi b0 42 40"}},
  };
  for (const Case& c : cases) {
    ClearLog("synth");
    EXPECT_EQ(A().VM_ProcessEvent(h, c.channel, c.event, c.param), 1) << c.event;
    EXPECT_EQ(Err(), 0);
    float out[64 * 2];
    // Events wait in the queue until the next block, so a block is pulled before the log is read.
    A().BASS_ChannelGetData(h, out, sizeof out);
    std::vector<std::string> want;
    for (const std::string& m : c.messages) want.push_back(m + cc);
    EXPECT_EQ(MidiLines(Log("synth")), want) << "event " << c.event;
  }
  // Numbers between and beyond the known events. They are refused, not ignored, so that a caller
  // hears of a mistake.
  for (int bad : {0, 6, 9, 30, 59, 61, 65, 75, 77, 1000}) {
    EXPECT_EQ(A().VM_ProcessEvent(h, 0, bad, 1), 0) << bad;
    EXPECT_EQ(Err(), VM_ERR_ARGUMENT) << bad;
  }
  EXPECT_EQ(A().VM_ProcessEvent(h, 16, 1, 0x403C), 0) << "no MIDI channel 16";
  EXPECT_EQ(Err(), VM_ERR_ARGUMENT);
  A().VM_ChannelFree(h);
}

TEST_F(Host, RawMidiPackedAndSystemExclusive) {
  uint32_t h = A().VM_ChannelCreate(44100, 2, P("synth").c_str(), VM_FLAG_FLOAT | VM_FLAG_DECODE);
  ASSERT_NE(h, 0u);
  // With length 0 the pointer is no address but the message itself: status 0x90, key 0x3C and
  // velocity 0x40 packed as 0x903C40. With a length it points to bytes, and null is refused, as
  // below.
  EXPECT_EQ(A().VM_ProcessEventRaw(h, reinterpret_cast<const void*>(uintptr_t(0x90 * 65536 + 0x3C * 256 + 0x40)), 0), 1);
  const unsigned char sysex[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  EXPECT_EQ(A().VM_ProcessEventRaw(h, sysex, sizeof sysex), 1);
  float out[64 * 2];
  A().BASS_ChannelGetData(h, out, sizeof out);
  // Both kinds share one queue and arrive in the order they were sent.
  EXPECT_EQ(MidiLines(Log("synth")), (std::vector<std::string>{"midi 90 3c 40 size=24 flags=1", "sysex f07e7f0901f7"}));
  EXPECT_EQ(A().VM_ProcessEventRaw(h, nullptr, 4), 0);
  EXPECT_EQ(Err(), VM_ERR_ARGUMENT);
  A().VM_ChannelFree(h);
}

TEST_F(Host, QueueHoldsTwoThousandFortyEightEventsPerBlock) {
  uint32_t h = A().VM_ChannelCreate(44100, 2, P("synth").c_str(), VM_FLAG_FLOAT | VM_FLAG_DECODE);
  // The mask keeps the value within 0 to 127 while the number of events runs to 2048.
  for (int i = 0; i < 2048; ++i) ASSERT_EQ(A().VM_ProcessEvent(h, 0, 11, i & 0x7F), 1) << i;
  EXPECT_EQ(A().VM_ProcessEvent(h, 0, 11, 1), 0);
  EXPECT_EQ(Err(), VM_ERR_MEMORY);
  // Event 5 becomes five messages. Were some of them queued, the plug-in could be left with a
  // parameter selected and no value for it.
  EXPECT_EQ(A().VM_ProcessEvent(h, 0, 5, 1), 0) << "a many-message event fails as a whole";
  float out[64 * 2];
  // One block takes the whole queue, so the full 2048 fit again.
  A().BASS_ChannelGetData(h, out, sizeof out);
  for (int i = 0; i < 2048; ++i) ASSERT_EQ(A().VM_ProcessEvent(h, 0, 11, 1), 1) << i;
  A().VM_ChannelFree(h);
}

// Answers the delta of the newest MIDI line, or -1 when there is none. The searched text is 6
// characters long, which puts the number at at + 6.
int LastDelta(const std::string& log) {
  size_t at = log.rfind("\nmidi ");
  return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + 6);
}

TEST_F(Host, EventsAreStampedFromTheLastBlock) {
  uint32_t h = A().VM_ChannelCreate(44100, 2, P("synth").c_str(), VM_FLAG_FLOAT | VM_FLAG_DECODE);
  std::vector<float> out(4096 * 2);
  // The first block sets the moment from which the next event is measured.
  A().BASS_ChannelGetData(h, out.data(), DWORD(out.size() * 4));
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  A().VM_ProcessEvent(h, 0, 1, 0x7F3C);
  A().BASS_ChannelGetData(h, out.data(), DWORD(out.size() * 4));
  int delta = LastDelta(Log("synth"));
  // 44100 x 0.010 = 441 frames. Sleeping can take longer but not less, so this is a lower bound,
  // and the block's 4096 frames are the upper one.
  EXPECT_GE(delta, 441) << "10 ms at 44100 Hz";
  EXPECT_LT(delta, 4096);
  // The note sounds from its frame on: level 1.0 on the left, key 60 on the right.
  EXPECT_EQ(out[2 * (delta - 1)], 0.0f);
  // 0x7F3C is velocity 127 on key 60, and the synth plays them as 127 / 127 on the left and 60 /
  // 127 on the right. The frame just before is still silent, so the delta is exact to the frame.
  EXPECT_FLOAT_EQ(out[2 * delta], 1.0f);
  EXPECT_FLOAT_EQ(out[2 * delta + 1], 60.0f / 127.0f);
  A().BASS_ChannelGetData(h, out.data(), 256 * 8);
  // 20 ms are 882 frames, well past a block of 256, so the stamp has to be held at frame 255.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  A().VM_ProcessEvent(h, 0, 1, 0x003C);
  A().BASS_ChannelGetData(h, out.data(), 256 * 8);
  EXPECT_EQ(LastDelta(Log("synth")), 255) << "later than the block: its last frame";
  A().VM_ChannelFree(h);
}

// ---- Processing ----

TEST_F(Host, StereoGainProcessesTheChannelInPlace) {
  Channel ch(44100, {0.1f, -0.2f});
  uint32_t h = A().VM_ChannelSetDSP(ch.stream, P("gain").c_str(), 0, 0);
  std::vector<float> out = ch.Pull(256);
  ASSERT_EQ(out.size(), 512u);
  EXPECT_FLOAT_EQ(out[0], 0.1f);
  EXPECT_FLOAT_EQ(out[511], -0.2f);
  // The plug-in multiplies by twice its parameter: the 0.5 it starts with leaves the audio as it
  // is, and 1.0 doubles it.
  A().VM_SetParam(h, 0, 1.0f);
  out = ch.Pull(256);
  EXPECT_FLOAT_EQ(out[0], 0.2f);
  EXPECT_FLOAT_EQ(out[1], -0.4f);
  A().VM_ChannelRemoveDSP(0, h);
}

TEST_F(Host, EveryFrameOfAStereoBlockKeepsItsPlace) {
  std::vector<float> frames;  // seven different frames, repeated
  for (int i = 0; i < 14; ++i) frames.push_back(float(i + 1) / 16.0f * (i % 2 ? -1.0f : 1.0f));
  Channel ch(44100, frames, BASS_SAMPLE_FLOAT, 2);
  uint32_t h = A().VM_ChannelSetDSP(ch.stream, P("gain").c_str(), 0, 0);
  A().VM_SetParam(h, 0, 1.0f);
  for (DWORD n : {255u, 3u, 64u}) {  // a tail of frames beyond whole groups, too
    std::vector<float> out = ch.Pull(n);
    ASSERT_EQ(out.size(), size_t(n) * 2);
    // The source starts its pattern again for each pull, so counting from 0 is right each time,
    // even though 255 frames are no whole number of patterns.
    for (size_t i = 0; i < out.size(); ++i) ASSERT_FLOAT_EQ(out[i], 2.0f * frames[i % 14]) << n << " " << i;
  }
  A().VM_ChannelRemoveDSP(0, h);
}

TEST_F(Host, SixteenBitChannelsAreConvertedBothWays) {
  Channel ch(44100, {32767.0f, -20000.0f, 0.0f, 100.0f}, 0, 2);
  uint32_t h = A().VM_ChannelSetDSP(ch.stream, P("gain").c_str(), 0, 0);
  std::vector<int16_t> out = ch.Pull16(2);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], 32767);
  // One step of rounding is allowed, since the sample goes to float and back.
  EXPECT_NEAR(out[1], -20000, 1);
  EXPECT_EQ(out[2], 0);
  A().VM_SetParam(h, 0, 1.0f);  // twice: 2.0 is limited to 32767, -40000 to -32768
  out = ch.Pull16(2);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], -32768);
  EXPECT_NEAR(out[3], 200, 1);
  // This setting belongs to the whole library, so it is put back to 0 below; other tests expect
  // 16-bit channels to reach the host unconverted.
  A().BASS_SetConfig(BASS_CONFIG_FLOATDSP, 1);  // the library converts; the effect sees floats
  out = ch.Pull16(2);
  EXPECT_EQ(out[1], -32768);
  EXPECT_NEAR(out[3], 200, 1);
  A().BASS_SetConfig(BASS_CONFIG_FLOATDSP, 0);
  // A plug-in answering not-a-number: nothing to convert, so silence.
  A().VM_SetParam(h, 0, std::nanf(""));
  out = ch.Pull16(2);
  EXPECT_EQ(out, std::vector<int16_t>(4, 0));
  A().VM_ChannelRemoveDSP(0, h);
}

TEST_F(Host, MonoEffectsOnStereoChannels) {
  // The two sides differ, 0.2 and 0.4, so each way of mixing gives its own result: the mean is
  // 0.3, the left side alone 0.2.
  struct Case {
    const char* kind;
    uint32_t flags;
    float left, right;
  } cases[] = {
      {"mono", 0, 0.3f, 0.3f},        // L + R, halved, on both
      {"monostereo", 0, 0.3f, 0.3f},  // (L + R) / 2 into both outputs
      {"monostereo", VM_FLAG_NO_MONO_DOWNMIX, 0.2f, 0.2f},  // L only; R dropped
      {"mono", VM_FLAG_NO_MONO_DOWNMIX, 0.2f, 0.0f},  // L only; no output pin for R: silence
  };
  for (const Case& c : cases) {
    Channel ch(44100, {0.2f, 0.4f});
    uint32_t h = A().VM_ChannelSetDSP(ch.stream, P(c.kind).c_str(), c.flags, 0);
    ASSERT_NE(h, 0u) << c.kind;
    // The second block shows that the first left nothing behind that changes the mix. The checks
    // take the first left and the last right sample of the 64 frames.
    for (int block = 0; block < 2; ++block) {
      std::vector<float> out = ch.Pull(64);
      EXPECT_NEAR(out[0], c.left, 1e-6) << c.kind << c.flags;
      EXPECT_NEAR(out[127], c.right, 1e-6) << c.kind << c.flags;
    }
    A().VM_ChannelRemoveDSP(0, h);
  }
}

// Hosts tell a plug-in its largest block before switching it on; the buffers are made for it
// when it is attached, so no block is a reason to resize on the audio thread: a longer one goes
// through in parts.
TEST_F(Host, BuffersAreMadeForTheLargestBlockWhenAttached) {
  Channel ch(44100, {0.25f, 0.25f});
  ClearLog("gain");
  uint32_t h = A().VM_ChannelSetDSP(ch.stream, P("gain").c_str(), 0, 0);
  std::string attached = Log("gain");
  // Positions in the log stand for the order of the calls.
  size_t size = attached.find("setBlockSize 8820\n"), on = attached.find("mainsChanged 1\n");
  ASSERT_NE(size, std::string::npos) << attached;
  EXPECT_LT(size, on) << "the block size before it is switched on";
  A().VM_SetParam(h, 0, 1.0f);
  ClearLog("gain");
  // 20000 frames go through as 8820, 8820 and 2360. The first, middle and last frames are looked
  // at, so a part left out would show as 0.25 where 0.5 is due.
  for (DWORD frames : {10u, 50u, 1000u, 20000u}) {
    SCOPED_TRACE(frames);
    std::vector<float> out = ch.Pull(frames);
    ASSERT_EQ(out.size(), size_t(frames) * 2);
    for (DWORD f : {0u, frames / 2, frames - 1}) EXPECT_FLOAT_EQ(out[size_t(f) * 2], 0.5f);
  }
  EXPECT_EQ(Log("gain"), "") << "no resize, no resume while it runs";
  A().VM_ChannelRemoveDSP(0, h);
}

// The DSP procedure on the pulling thread, float and 16-bit channels, blocks short and longer
// than the plug-in's: nothing allocated, freed or waited for.
TEST_F(Host, TheDspProcedureAllocatesFreesAndWaitsForNothing) {
  for (DWORD flags : {DWORD(BASS_SAMPLE_FLOAT), DWORD(0)}) {
    SCOPED_TRACE(flags);
    Channel ch(44100, {1000.0f, -1000.0f}, flags);
    // 1000 suits a 16-bit sample but is far too loud for a float one, so the float source gets a
    // quieter frame. The stream reads the pattern through a pointer and takes it up at once.
    if (flags) ch.source.pattern = {0.25f, -0.25f};
    uint32_t h = A().VM_ChannelSetDSP(ch.stream, P("gain").c_str(), 0, 0);
    ASSERT_NE(h, 0u);
    A().VM_SetParam(h, 0, 1.0f);
    // Made before the watch begins, since their own allocations would be counted.
    std::vector<float> out(20000 * 2);
    std::vector<int16_t> out16(20000 * 2);
    auto pull = [&](DWORD frames) {
      // A stereo frame is 8 bytes in float and 4 in 16-bit.
      if (flags) return A().BASS_ChannelGetData(ch.stream, out.data(), frames * 8);
      return A().BASS_ChannelGetData(ch.stream, out16.data(), frames * 4);
    };
    // One block runs unwatched, so what is done only for the first is not counted.
    pull(256);
    rtwatch::Counts before = rtwatch::Now();
    rtwatch::Watch(true);
    for (DWORD frames : {256u, 10u, 1024u, 8820u, 20000u, 333u}) pull(frames);
    rtwatch::Watch(false);
    rtwatch::Counts seen = rtwatch::Now() - before;
    EXPECT_EQ(seen.allocations, 0);
    EXPECT_EQ(seen.frees, 0);
    EXPECT_EQ(seen.waits, 0);
    // The last pull was 333 frames, so index 664 is the left sample of its last frame: 0.25
    // doubled, or 1000 doubled on the 16-bit channel.
    if (flags) EXPECT_FLOAT_EQ(out[333 * 2 - 2], 0.5f);
    else EXPECT_EQ(out16[333 * 2 - 2], 2000);
    A().VM_ChannelRemoveDSP(0, h);
  }
}

TEST_F(Host, BypassPassesTheAudioAndStopsTheClock) {
  Channel ch(44100, {0.25f, 0.25f});
  uint32_t h = A().VM_ChannelSetDSP(ch.stream, P("gain").c_str(), 0, 0);
  A().VM_SetParam(h, 0, 1.0f);
  ch.Pull(100);
  ClearLog("gain");
  EXPECT_EQ(A().VM_SetBypass(h, 1), 1);
  EXPECT_EQ(A().VM_GetBypass(h), 1);
  // Anything but 0 means on. It is on already, so the plug-in must not be switched off a second
  // time.
  EXPECT_EQ(A().VM_SetBypass(h, 5), 1);
  EXPECT_EQ(Log("gain"), "mainsChanged 0\n") << "only a change is sent";
  std::vector<float> out = ch.Pull(100);
  EXPECT_FLOAT_EQ(out[0], 0.25f);
  auto* t = reinterpret_cast<vst2::TimeInfo*>(CallHost(h, vst2::amGetTime, 0));
  // Still 100, from the pull before the bypass: frames that pass by the plug-in do not move its
  // position.
  EXPECT_EQ(t->samplePos, 100.0);
  EXPECT_EQ(A().VM_SetBypass(h, 0), 1);
  out = ch.Pull(100);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_EQ(A().VM_GetBypass(h), 0);
  ClearLog("gain");
  EXPECT_EQ(A().VM_Resume(h), 1);
  // Resuming is a switch off and on again, which lets the plug-in start afresh without losing its
  // handle.
  EXPECT_EQ(Log("gain"), "mainsChanged 0\nmainsChanged 1\n");
  uint32_t idle = A().VM_ChannelSetDSP(0, P("gain").c_str(), 0, 0);
  // An effect on no channel has no audio to bypass or resume, and both are refused; the scope can
  // still be set.
  EXPECT_EQ(A().VM_SetBypass(idle, 1), 0);
  EXPECT_EQ(Err(), VM_ERR_NOT_PLAYING);
  EXPECT_EQ(A().VM_Resume(idle), 0);
  EXPECT_EQ(Err(), VM_ERR_NOT_PLAYING);
  EXPECT_EQ(A().VM_SetScope(idle, 5), 1);
  A().VM_ChannelRemoveDSP(0, idle);
  A().VM_ChannelRemoveDSP(0, h);
}

TEST_F(Host, DoublePrecisionOnlyPluginRunsThroughWidenedBuffers) {
  Channel ch(44100, {0.125f, -0.5f});
  uint32_t h = A().VM_ChannelSetDSP(ch.stream, P("double").c_str(), 0, 0);
  ASSERT_NE(h, 0u);
  A().VM_SetParam(h, 0, 1.0f);
  std::vector<float> out = ch.Pull(300);
  ASSERT_EQ(out.size(), 600u);
  EXPECT_FLOAT_EQ(out[0], 0.25f);
  EXPECT_FLOAT_EQ(out[1], -1.0f);
  // The last frame is checked as well as the first, so a conversion that stopped short would be
  // seen.
  EXPECT_FLOAT_EQ(out[598], 0.25f);
  EXPECT_FLOAT_EQ(out[599], -1.0f);
  EXPECT_TRUE(Has(Log("double"), "double 300"));
  A().VM_ChannelRemoveDSP(0, h);
}

TEST_F(Host, PluginCallingItsHostWhileProcessingAndACrashLosingOneBlock) {
  Channel ch(44100, {0.5f, 0.5f});
  uint32_t h = A().VM_ChannelSetDSP(ch.stream, P("gain").c_str(), 0, 0);
  A().VM_Dispatcher(h, kitSetBehaviour, 0, kTimeInProcess | kNeedIdleInProcess, nullptr, 0.0f);
  ch.Pull(128);
  // The position already counts the block being processed: this first pull is 128 frames and the
  // plug-in reads 128 from within it.
  EXPECT_TRUE(Has(Log("gain"), "time flags=602 tempo=120.0 pos=128")) << Log("gain");
  // The request for idle calls was made during processing and is only noted there; the call itself
  // comes with this round, outside the audio.
  CallHost(h, vst2::amIdle);
  EXPECT_TRUE(Has(Log("gain"), "idle"));
  A().VM_Dispatcher(h, kitSetBehaviour, 0, kCrashNextProcess, nullptr, 0.0f);
  std::vector<float> out = ch.Pull(128);
  EXPECT_TRUE(Has(Log("gain"), "crash"));
  // The lost block is silent and not the unprocessed 0.5, and the host carries on after the crash.
  EXPECT_EQ(out[0], 0.0f) << "the crashed block is lost";
  out = ch.Pull(128);
  EXPECT_FLOAT_EQ(out[0], 0.5f) << "the next block runs";
  A().VM_ChannelRemoveDSP(0, h);
}

TEST_F(Host, InstrumentStreamRendersTheNotesItIsSent) {
  uint32_t h = A().VM_ChannelCreate(44100, 2, P("synth").c_str(), VM_FLAG_FLOAT | VM_FLAG_DECODE);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Err(), 0);
  PluginInfo info{};
  A().VM_GetInfo(h, &info);
  EXPECT_EQ(info.instrument, 1u);
  // The instrument's own stream is its channel, so the one number serves both libraries.
  EXPECT_EQ(info.channel, h);
  std::vector<float> out(256 * 2);
  A().BASS_ChannelGetData(h, out.data(), DWORD(out.size() * 4));
  EXPECT_EQ(out[0], 0.0f) << "silent until a note";
  A().VM_ProcessEvent(h, 0, 1, (64 << 8) | 67);
  A().BASS_ChannelGetData(h, out.data(), DWORD(out.size() * 4));
  // The last frame is read because the note starts at its time stamp, which can lie anywhere in
  // the block but no later than frame 255.
  EXPECT_NEAR(out[510], 64.0f / 127.0f, 1e-6);
  EXPECT_NEAR(out[511], 67.0f / 127.0f, 1e-6);
  // Velocity 0 on the same key: the note off.
  A().VM_ProcessEvent(h, 0, 1, 67);
  A().BASS_ChannelGetData(h, out.data(), DWORD(out.size() * 4));
  EXPECT_EQ(out[510], 0.0f);
  A().VM_ChannelFree(h);
}

TEST_F(Host, InstrumentStreamIsSixteenBitNotEightWhateverTheLoadFlags) {
  // A load flag is passed without the float flag. It steers the host's mixing and must not turn up
  // as a sample format of the stream.
  uint32_t h = A().VM_ChannelCreate(44100, 2, P("synth").c_str(), VM_FLAG_NO_MONO_DOWNMIX | VM_FLAG_DECODE);
  ASSERT_NE(h, 0u);
  BASS_CHANNELINFO info;
  ASSERT_TRUE(A().BASS_ChannelGetInfo(h, &info));
  EXPECT_EQ(info.flags & BASS_SAMPLE_8BITS, 0u);
  EXPECT_EQ(info.flags & BASS_SAMPLE_FLOAT, 0u);
  A().VM_ProcessEvent(h, 0, 1, (127 << 8) | 60);
  int16_t out[64 * 2];
  A().BASS_ChannelGetData(h, out, sizeof out);
  // Full velocity gives level 1.0, which becomes 32767, the largest 16-bit value, at the left of
  // the last frame.
  EXPECT_EQ(out[126], 32767);
  A().VM_ChannelFree(h);
}

TEST_F(Host, InstrumentPlaysOnTheMixingThread) {
  ASSERT_TRUE(A().BASS_Init(0, 44100, 0, nullptr, nullptr));
  struct Sink {
    // The output procedure runs on the library's mixing thread while the test reads the peak, so
    // both take the lock.
    std::mutex lock;
    float peak = 0;
  } sink;
  A().BASS_SetOutputProc(
      [](const float* s, DWORD frames, DWORD chans, void* user) {
        auto* k = static_cast<Sink*>(user);
        std::lock_guard<std::mutex> g(k->lock);
        // Steps by two to look at the left side only, where the synth puts the level; the right
        // side carries the key.
        for (DWORD i = 0; i < frames * chans; i += 2) k->peak = std::max(k->peak, s[i]);
      },
      &sink);
  // Without the decode flag the library pulls the stream itself once it is played.
  uint32_t h = A().VM_ChannelCreate(44100, 2, P("synth").c_str(), VM_FLAG_FLOAT);
  ASSERT_NE(h, 0u);
  A().VM_ProcessEvent(h, 0, 1, (127 << 8) | 60);
  A().BASS_ChannelPlay(h, 0);
  // Waits up to 600 x 5 ms, three seconds, and stops as soon as the note is heard. The lock is
  // held only for the look, not for the sleep, so the mixing thread is not held up.
  for (int i = 0; i < 600; ++i) {
    {
      std::lock_guard<std::mutex> g(sink.lock);
      if (sink.peak > 0.99f) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  {
    std::lock_guard<std::mutex> g(sink.lock);
    EXPECT_GT(sink.peak, 0.99f);
  }
  // The instrument goes before the library that plays its stream, and both before sink, a local
  // the output procedure writes to, goes out of scope.
  EXPECT_EQ(A().VM_ChannelFree(h), 1);
  A().BASS_Free();
}

}  // namespace
