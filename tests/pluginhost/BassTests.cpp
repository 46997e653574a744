// The audio library core: streams, DSP chains, syncs, decoding and the mixing thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Fixture.h"
#include "RealTimeWatch.h"
#include "ToneMeasure.h"

namespace {

// One library instance serves all the tests: it is loaded on first use and never deleted. Options
// and an initialised output therefore outlast a test, which is why tests put back what they set.
kit::Api& B() {
  static kit::Api* api = [] {
    auto* a = new kit::Api;
    if (!a->Load(true)) ADD_FAILURE() << "comp.bas did not load";
    return a;
  }();
  return *api;
}

// Writes a running count kept in the caller's float, so a gap, a repeat or a reordering in the
// data would show in the values. Lengths are in bytes, four to a sample.
DWORD Ramp(HSTREAM, void* buffer, DWORD length, void* user) {
  auto* next = static_cast<float*>(user);
  auto* p = static_cast<float*>(buffer);
  for (DWORD i = 0; i < length / 4; ++i) p[i] = (*next)++;
  return length;
}

struct Order {
  std::vector<int> calls;
};
std::mutex g_orderLock;
// Notes which DSP ran and leaves the audio alone. The pair behind user must outlive the DSP.
void Tag(HDSP, DWORD, void* buffer, DWORD length, void* user) {
  auto* tag = static_cast<std::pair<Order*, int>*>(user);
  std::lock_guard<std::mutex> g(g_orderLock);
  tag->first->calls.push_back(tag->second);
}

TEST(AudioLibrary, AnswersVersionTwoFourAndItsAddOnTableSetsTheErrorCode) {
  kit::Api& b = B();
  EXPECT_EQ(b.BASS_GetVersion() >> 16, 0x0204u);
  auto* table = static_cast<const BASS_ADDON_TABLE*>(hm::GetProc(b.bass, "_"));
  ASSERT_NE(table, nullptr);
  table->SetError(3001);
  EXPECT_EQ(b.BASS_ErrorGetCode(), 3001);
  int other = 0;
  // A fresh thread has made no failing call, so it reads 0 even though this thread has just stored
  // 3001.
  std::thread([&] { other = b.BASS_ErrorGetCode(); }).join();
  EXPECT_EQ(other, 0) << "error codes are per thread";
  EXPECT_EQ(b.BASS_GetConfig(BASS_CONFIG_FLOATDSP), 0u);
  EXPECT_TRUE(b.BASS_SetConfig(BASS_CONFIG_FLOATDSP, 1));
  EXPECT_EQ(b.BASS_GetConfig(BASS_CONFIG_FLOATDSP), 1u);
  // Later tests count on the option being off.
  b.BASS_SetConfig(BASS_CONFIG_FLOATDSP, 0);
}

TEST(AudioLibrary, DecodingStreamRunsItsProcedureThenTheDspChainByPriority) {
  kit::Api& b = B();
  float next = 0;
  // A decoding stream has no need of an output: its procedure and DSPs run when
  // BASS_ChannelGetData asks for data.
  HSTREAM s = b.BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, &Ramp, &next);
  ASSERT_NE(s, 0u);
  EXPECT_GE(s, 0x80000000u) << "stream numbers never meet small ids";
  BASS_CHANNELINFO info;
  ASSERT_TRUE(b.BASS_ChannelGetInfo(s, &info));
  EXPECT_EQ(info.freq, 44100u);
  EXPECT_EQ(info.chans, 2u);
  EXPECT_EQ(info.flags, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE);
  Order order;
  // Tags 1 and 3 share priority 0 and tag 2 has priority 10. The expected order 2, 1, 3 shows that
  // the higher priority runs first and that equals run in the order they were added.
  std::pair<Order*, int> low{&order, 1}, high{&order, 2}, low2{&order, 3};
  HDSP d1 = b.BASS_ChannelSetDSP(s, &Tag, &low, 0);
  HDSP d2 = b.BASS_ChannelSetDSP(s, &Tag, &high, 10);
  HDSP d3 = b.BASS_ChannelSetDSP(s, &Tag, &low2, 0);
  ASSERT_TRUE(d1 && d2 && d3);
  float out[8];
  EXPECT_EQ(b.BASS_ChannelGetData(s, out, sizeof out), DWORD(sizeof out));
  EXPECT_EQ(out[0], 0.0f);
  // Eight floats are four stereo frames, so the ramp ends at 7 and the tagging DSPs have changed
  // nothing.
  EXPECT_EQ(out[7], 7.0f);
  EXPECT_EQ(order.calls, (std::vector<int>{2, 1, 3}));
  EXPECT_TRUE(b.BASS_ChannelRemoveDSP(s, d2));
  // The first removal used up the handle, so a second one must fail and set the error code.
  EXPECT_FALSE(b.BASS_ChannelRemoveDSP(s, d2));
  EXPECT_EQ(b.BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
  order.calls.clear();
  // A partial frame is never made.
  EXPECT_EQ(b.BASS_ChannelGetData(s, out, 10), 8u);
  // Ten bytes hold one whole stereo float frame of 8, and the DSP removed above no longer appears.
  EXPECT_EQ(order.calls, (std::vector<int>{1, 3}));
  EXPECT_TRUE(b.BASS_StreamFree(s));
  EXPECT_FALSE(b.BASS_ChannelGetInfo(s, &info));
  EXPECT_EQ(b.BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

// Stores the byte length it was given, which tells the caller in which sample format the buffer
// arrived, then doubles the samples as floats.
void Double(HDSP, DWORD, void* buffer, DWORD length, void* user) {
  *static_cast<DWORD*>(user) = length;
  auto* p = static_cast<float*>(buffer);
  for (DWORD i = 0; i < length / 4; ++i) p[i] *= 2.0f;
}

DWORD Constant16(HSTREAM, void* buffer, DWORD length, void*) {
  auto* p = static_cast<int16_t*>(buffer);
  for (DWORD i = 0; i < length / 2; ++i) p[i] = 1000;
  return length;
}

// Reads the same 16-bit stream with the option on and then off, and tells the two apart by the
// length the DSP receives.
TEST(AudioLibrary, FloatDspOptionHandsSixteenBitChannelsToDspsAsFloat) {
  kit::Api& b = B();
  HSTREAM s = b.BASS_StreamCreate(22050, 1, BASS_STREAM_DECODE, &Constant16, nullptr);
  ASSERT_NE(s, 0u);
  DWORD seen = 0;
  ASSERT_NE(b.BASS_ChannelSetDSP(s, &Double, &seen, 0), 0u);
  int16_t out[4];
  b.BASS_SetConfig(BASS_CONFIG_FLOATDSP, 1);
  EXPECT_EQ(b.BASS_ChannelGetData(s, out, sizeof out), 8u);
  // The 8 bytes asked for are four 16-bit samples, which take 16 bytes as floats.
  EXPECT_EQ(seen, 16u) << "four float samples";
  // 1000 goes to float, is doubled and comes back as exactly 2000, so both conversions use the
  // same scale.
  EXPECT_EQ(out[0], 2000);
  b.BASS_SetConfig(BASS_CONFIG_FLOATDSP, 0);
  // With the option off, Double treats pairs of 16-bit samples as floats, so the output means
  // nothing here and only the length is checked.
  EXPECT_EQ(b.BASS_ChannelGetData(s, out, sizeof out), 8u);
  EXPECT_EQ(seen, 8u) << "the channel's own 16-bit samples";
  b.BASS_StreamFree(s);
}

void NotANumber(HDSP, DWORD, void* buffer, DWORD length, void*) {
  float* p = static_cast<float*>(buffer);
  for (DWORD i = 0; i < length / 4; ++i) p[i] = std::nanf("");
}

TEST(AudioLibrary, NotANumberFromADspReachesSixteenBitOutputAsSilence) {
  kit::Api& b = B();
  HSTREAM s = b.BASS_StreamCreate(22050, 1, BASS_STREAM_DECODE, &Constant16, nullptr);
  ASSERT_NE(s, 0u);
  ASSERT_NE(b.BASS_ChannelSetDSP(s, &NotANumber, nullptr, 0), 0u);
  b.BASS_SetConfig(BASS_CONFIG_FLOATDSP, 1);
  // Starting from ones shows that the zeros were really written and not just left in the buffer.
  int16_t out[4] = {1, 1, 1, 1};
  EXPECT_EQ(b.BASS_ChannelGetData(s, out, sizeof out), 8u);
  for (int16_t v : out) EXPECT_EQ(v, 0);
  b.BASS_SetConfig(BASS_CONFIG_FLOATDSP, 0);
  b.BASS_StreamFree(s);
}

// The tags 2 and 8 are put in by OnEnd and OnFree themselves, so one list shows both which sync
// ran and in what order.
struct SyncSeen {
  std::vector<std::pair<DWORD, DWORD>> calls;  // channel, type tag
};
void OnFree(HSYNC, DWORD channel, DWORD, void* user) { static_cast<SyncSeen*>(user)->calls.push_back({channel, 8}); }
void OnEnd(HSYNC, DWORD channel, DWORD, void* user) { static_cast<SyncSeen*>(user)->calls.push_back({channel, 2}); }

// Hands out silence until the caller's byte count is used up. The end flag is joined to the length
// in the same return value: with 24 bytes left and 64 asked for, it returns 24 with the flag set.
DWORD ShortStream(HSTREAM, void* buffer, DWORD length, void* user) {
  int* left = static_cast<int*>(user);
  DWORD n = std::min<DWORD>(length, DWORD(*left));
  std::memset(buffer, 0, n);
  *left -= int(n);
  return *left == 0 ? (n | BASS_STREAMPROC_END) : n;
}

TEST(AudioLibrary, FreeRunsTheFreeSyncsAndAnEndedStreamRunsItsEndSync) {
  kit::Api& b = B();
  int left = 24;
  HSTREAM s = b.BASS_StreamCreate(8000, 1, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, &ShortStream, &left);
  SyncSeen seen;
  // The free sync is set before the end sync, so finding the end first in the list reflects the
  // events and not the order of setting.
  ASSERT_NE(b.BASS_ChannelSetSync(s, BASS_SYNC_FREE, 0, &OnFree, &seen), 0u);
  ASSERT_NE(b.BASS_ChannelSetSync(s, BASS_SYNC_END, 0, &OnEnd, &seen), 0u);
  // An unknown sync type gets no handle.
  EXPECT_EQ(b.BASS_ChannelSetSync(s, 99, 0, &OnEnd, &seen), 0u);
  char buf[64];
  EXPECT_EQ(b.BASS_ChannelGetData(s, buf, 64), 24u);
  // The first read returned the last 24 bytes; only the next one reports the end, as DWORD(-1)
  // with an error code.
  EXPECT_EQ(b.BASS_ChannelGetData(s, buf, 64), DWORD(-1));
  EXPECT_EQ(b.BASS_ErrorGetCode(), BASS_ERROR_ENDED);
  EXPECT_TRUE(b.BASS_StreamFree(s));
  EXPECT_FALSE(b.BASS_StreamFree(s));
  // The second, failed free must not run the free sync again, so exactly two calls are recorded.
  ASSERT_EQ(seen.calls.size(), 2u);
  EXPECT_EQ(seen.calls[0], (std::pair<DWORD, DWORD>{s, 2}));
  EXPECT_EQ(seen.calls[1], (std::pair<DWORD, DWORD>{s, 8}));
}

TEST(AudioLibrary, PlayingNeedsTheOutputAndDecodingChannelsAreNotPlayed) {
  kit::Api& b = B();
  // Without the decode flag a stream needs an initialised output. This holds only while no output
  // is open, so a test that calls BASS_Init has to call BASS_Free before it ends.
  EXPECT_EQ(b.BASS_StreamCreate(44100, 2, 0, STREAMPROC_DUMMY, nullptr), 0u);
  EXPECT_EQ(b.BASS_ErrorGetCode(), BASS_ERROR_INIT);
  EXPECT_EQ(b.BASS_StreamCreate(44100, 0, BASS_STREAM_DECODE, STREAMPROC_DUMMY, nullptr), 0u);
  EXPECT_EQ(b.BASS_ErrorGetCode(), BASS_ERROR_FORMAT);
  HSTREAM d = b.BASS_StreamCreate(44100, 2, BASS_STREAM_DECODE, STREAMPROC_DUMMY, nullptr);
  EXPECT_FALSE(b.BASS_ChannelPlay(d, 0));
  EXPECT_EQ(b.BASS_ErrorGetCode(), BASS_ERROR_DECODE);
  b.BASS_StreamFree(d);
}

struct Capture {
  std::mutex lock;
  std::vector<float> samples;
};
// Appends interleaved samples as the library delivers them. The mixing thread calls this while the
// test reads the vector, hence the lock on both sides.
void Collect(const float* samples, DWORD frames, DWORD chans, void* user) {
  auto* c = static_cast<Capture*>(user);
  std::lock_guard<std::mutex> g(c->lock);
  c->samples.insert(c->samples.end(), samples, samples + frames * chans);
}

DWORD Quarter(HSTREAM, void* buffer, DWORD length, void*) {
  auto* p = static_cast<float*>(buffer);
  for (DWORD i = 0; i < length / 4; ++i) p[i] = 0.25f;
  return length;
}

// Sends a 24,000 Hz mono stream through a DSP and a volume to a 48,000 Hz stereo output, so rate,
// channels and gain are all checked on one constant level.
TEST(AudioLibrary, MixingThreadPlaysStreamsThroughTheirDspsAtTheOutputRate) {
  kit::Api& b = B();
  Capture capture;
  ASSERT_TRUE(b.BASS_Init(0, 48000, 0, nullptr, nullptr));
  b.BASS_SetOutputProc(&Collect, &capture);
  HSTREAM s = b.BASS_StreamCreate(24000, 1, BASS_SAMPLE_FLOAT, &Quarter, nullptr);
  ASSERT_NE(s, 0u);
  DWORD seen = 0;
  b.BASS_ChannelSetDSP(s, &Double, &seen, 0);
  b.BASS_ChannelSetAttribute(s, BASS_ATTRIB_VOL, 0.5f);
  ASSERT_TRUE(b.BASS_ChannelPlay(s, 0));
  EXPECT_EQ(b.BASS_ChannelIsActive(s), DWORD(BASS_ACTIVE_PLAYING));
  // Waits up to about 3 seconds for 19,200 samples, which is 0.2 seconds of stereo. The lock is
  // let go before sleeping so that the mixing thread can go on appending.
  for (int i = 0; i < 600; ++i) {
    {
      std::lock_guard<std::mutex> g(capture.lock);
      if (capture.samples.size() >= 48000 / 5 * 2) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  b.BASS_ChannelStop(s);
  SyncSeen freed;
  // Set on a stopped stream that is still allocated, so the only thing left to run it is
  // BASS_Free.
  b.BASS_ChannelSetSync(s, BASS_SYNC_FREE, 0, &OnFree, &freed);
  EXPECT_TRUE(b.BASS_Free());
  EXPECT_EQ(freed.calls.size(), 1u) << "freeing the output frees its channels";
  std::lock_guard<std::mutex> g(capture.lock);
  ASSERT_GE(capture.samples.size(), 100u);
  // 0.25 doubled by the DSP, halved by the volume, the mono stream on both sides; before the
  // stream played and after it stopped the mix is silent. The rate converter's filter rings
  // for a moment where the stream starts from nothing.
  const auto& v = capture.samples;
  // These become the first non-zero sample and the one after the last, which cuts off the silence
  // on both sides.
  size_t first = 0, last = v.size();
  while (first < v.size() && v[first] == 0.0f) ++first;
  while (last > first && v[last - 1] == 0.0f) --last;
  // Skips 2000 stereo frames, about 42 ms, for the filter to settle.
  size_t settled = first + 2 * 2000;
  // At least 0.1 seconds must remain, so that the loop below can't pass on next to nothing.
  ASSERT_GT(last, settled + 48000 / 10 * 2);
  size_t played = 0;
  for (size_t i = settled; i < last; ++i) {
    EXPECT_NEAR(v[i], 0.25f, 1e-4f) << "sample " << i;
    ++played;
  }
  EXPECT_GE(played, size_t(48000 / 10 * 2));
  EXPECT_GT(seen, 0u);
}

// A sine as 16-bit mono, at the stream's rate.
struct Sine {
  // The sample index runs on from call to call, so the sine has no break where one buffer ends and
  // the next begins.
  double rate, hz;
  uint64_t at = 0;
};
DWORD SineProc(HSTREAM, void* buffer, DWORD length, void* user) {
  auto* s = static_cast<Sine*>(user);
  auto* p = static_cast<int16_t*>(buffer);
  for (DWORD i = 0; i < length / 2; ++i, ++s->at)
    p[i] = int16_t(std::lround(16000.0 * std::sin(2 * M_PI * s->hz * double(s->at) / s->rate)));
  return length;
}

// Plays a sine stream on the mixing thread and answers what the output carried from where the
// stream set in, `frames` stereo frames of it.
std::vector<float> PlayedSine(kit::Api& b, DWORD outRate, DWORD streamRate, double hz, size_t frames) {
  // The capture and the sine live on this stack while the mixing thread uses them, so BASS_Free
  // has to come before the function returns.
  Capture capture;
  if (!b.BASS_Init(0, outRate, 0, nullptr, nullptr)) return {};
  b.BASS_SetOutputProc(&Collect, &capture);
  Sine sine{double(streamRate), hz};
  HSTREAM s = b.BASS_StreamCreate(streamRate, 1, 0, &SineProc, &sine);
  b.BASS_ChannelPlay(s, 0);
  for (int i = 0; i < 1000; ++i) {
    {
      std::lock_guard<std::mutex> g(capture.lock);
      auto first = std::find_if(capture.samples.begin(), capture.samples.end(), [](float v) { return v != 0.0f; });
      // Counts from the first non-zero sample, because the silence before the stream set in is of
      // unknown length. The 64 extra samples leave room for the rounding below.
      if (capture.samples.end() - first >= ptrdiff_t(frames * 2 + 64)) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  b.BASS_Free();
  std::lock_guard<std::mutex> g(capture.lock);
  auto first = std::find_if(capture.samples.begin(), capture.samples.end(), [](float v) { return v != 0.0f; });
  // Rounds down to an even index so that the result starts on a left sample: if the first non-zero
  // sample is at 7, the copy starts at 6.
  size_t at = size_t(first - capture.samples.begin()) & ~size_t(1);
  // Too little audio gives an empty vector, as a failed BASS_Init does, and the caller's size
  // check reports both.
  if (capture.samples.size() < at + frames * 2) return {};
  return std::vector<float>(capture.samples.begin() + ptrdiff_t(at), capture.samples.begin() + ptrdiff_t(at + frames * 2));
}

struct Conversion {
  DWORD streamRate, outRate;
  double hz;
};

class Converted : public ::testing::TestWithParam<Conversion> {};

// Linear interpolation left images near -40 dB; the library's converter must leave none above
// -90 dB anywhere below 20 kHz, with the tone where it was and at its level.
TEST_P(Converted, StreamOfAnotherRateReachesTheOutputWithoutImagesOrAliases) {
  Conversion c = GetParam();
  // 40,960 frames, about 0.93 seconds at 44,100 Hz.
  const size_t frames = 32768 + 8192;
  std::vector<float> out = PlayedSine(B(), c.outRate, c.streamRate, c.hz, frames);
  ASSERT_EQ(out.size(), frames * 2);
  for (int side : {0, 1}) {
    auto x = tonemeasure::Channel(out, side, 4096, frames);
    double at = 0;
    EXPECT_LT(tonemeasure::WorstSpurDb(x, c.outRate, c.hz, 20000, &at), -90.0) << "side " << side << ", at " << at << " Hz";
    EXPECT_NEAR(tonemeasure::Frequency(x, c.outRate), c.hz, 0.1);
    // The sine peaks at 16000 of 32768, about 0.488 of full scale, and 0.1 dB allows roughly 1.2
    // percent either way.
    EXPECT_NEAR(20 * std::log10(tonemeasure::Amplitude(x) / (16000.0 / 32768.0)), 0.0, 0.1);
  }
}

// The tones are placed so that a poor converter would show below 20 kHz. 10,000 Hz at a rate of
// 22,050 has its image at 12,050 Hz; 18,000 Hz at 48,000 has one at 30,000 Hz, which folds to
// 14,100 Hz at 44,100.
INSTANTIATE_TEST_SUITE_P(Rates, Converted,
                         ::testing::Values(Conversion{22050, 44100, 10000}, Conversion{48000, 44100, 18000},
                                           Conversion{48000, 44100, 1000}),
                         [](const auto& info) {
                           // Gives names such as 22050to44100at10000; GoogleTest takes only
                           // letters, digits and underscores here.
                           return std::to_string(info.param.streamRate) + "to" + std::to_string(info.param.outRate) +
                                  "at" + std::to_string(int(info.param.hz));
                         });

// The mixing thread's rounds are watched from the first stream procedure of a round to the
// output: what the library itself does around the user's procedures allocates, frees and waits
// for nothing, while the calling side changes DSPs, syncs, attributes and playback.
std::atomic<long> g_rounds{0};
// Switches the watch on from inside the stream procedure, because that runs on the mixing thread.
// Several streams in a round each switch it on, and EndOfRound switches it off once.
DWORD WatchedQuarter(HSTREAM h, void* buffer, DWORD length, void* user) {
  rtwatch::Watch(true);
  return Quarter(h, buffer, length, user);
}
void Halve(HDSP, DWORD, void* buffer, DWORD length, void*) {
  auto* p = static_cast<float*>(buffer);
  for (DWORD i = 0; i < length / 4; ++i) p[i] *= 0.5f;
}
// As the output procedure it comes after the round's streams are mixed. The test reads the counter
// to see that the mixing thread is moving.
void EndOfRound(const float*, DWORD, DWORD, void*) {
  rtwatch::Watch(false);
  ++g_rounds;
}
void Ignore(HSYNC, DWORD, DWORD, void*) {}
// A quarter for `user` frames of stereo, then the end.
DWORD WatchedShortQuarter(HSTREAM h, void* buffer, DWORD length, void* user) {
  rtwatch::Watch(true);
  auto* left = static_cast<DWORD*>(user);
  // A stereo float frame is 8 bytes, so 300 frames are 2400 bytes; the call that uses up the last
  // of them also returns the end flag.
  DWORD n = std::min(length, *left * 8);
  *left -= n / 8;
  Quarter(h, buffer, n, nullptr);
  return *left == 0 ? n | BASS_STREAMPROC_END : n;
}

// Keeps two streams playing, one of them resampled, while this thread adds and removes DSPs and
// syncs, restarts playback and creates and frees streams. The counts taken around all this must
// not move.
TEST(AudioLibrary, MixingThreadAllocatesAndWaitsForNothingWhileItsChannelsChange) {
  kit::Api& b = B();
  ASSERT_TRUE(b.BASS_Init(0, 44100, 0, nullptr, nullptr));
  b.BASS_SetOutputProc(&EndOfRound, nullptr);
  HSTREAM resampled = b.BASS_StreamCreate(48000, 1, BASS_SAMPLE_FLOAT, &WatchedQuarter, nullptr);
  HSTREAM stereo = b.BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT, &WatchedQuarter, nullptr);
  DWORD seen = 0;
  b.BASS_ChannelSetDSP(resampled, &Double, &seen, 0);
  ASSERT_TRUE(b.BASS_ChannelPlay(resampled, 0));
  ASSERT_TRUE(b.BASS_ChannelPlay(stereo, 0));
  while (g_rounds < 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // first rounds made their lists

  // Taken only after five rounds, so that what the first rounds allocate is not counted.
  rtwatch::Counts before = rtwatch::Now();
  long rounds = g_rounds;
  for (int i = 0; i < 60; ++i) {
    HDSP d = b.BASS_ChannelSetDSP(stereo, &Halve, nullptr, i % 3);
    HSYNC sync = b.BASS_ChannelSetSync(stereo, BASS_SYNC_END, 0, &Ignore, nullptr);
    b.BASS_ChannelSetAttribute(resampled, BASS_ATTRIB_PAN, i % 2 ? 0.5f : -0.5f);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    EXPECT_TRUE(b.BASS_ChannelRemoveDSP(stereo, d));
    EXPECT_TRUE(b.BASS_ChannelRemoveSync(stereo, sync));
    // Every tenth pass, six in all, also stops, restarts, creates and frees streams.
    if (i % 10 == 0) {
      b.BASS_ChannelStop(stereo);
      b.BASS_ChannelPlay(stereo, 1);
      // The converter of a stream at another rate starts afresh on the calling side.
      b.BASS_ChannelStop(resampled);
      // Takes turns between restarting, at 0, 20 and 40, and playing on, at 10, 30 and 50, so both
      // ways of resuming are covered.
      b.BASS_ChannelPlay(resampled, i % 20 == 0);
      HSTREAM extra = b.BASS_StreamCreate(22050, 2, BASS_SAMPLE_FLOAT, &WatchedQuarter, nullptr);
      b.BASS_ChannelPlay(extra, 0);
      // A stream at another rate that ends: its converter lets out what it holds.
      DWORD left = 300;
      HSTREAM ending = b.BASS_StreamCreate(32000, 2, BASS_SAMPLE_FLOAT, &WatchedShortQuarter, &left);
      b.BASS_ChannelSetSync(ending, BASS_SYNC_END, 0, &Ignore, nullptr);
      b.BASS_ChannelPlay(ending, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
      EXPECT_TRUE(b.BASS_StreamFree(extra));
      // Waits up to about 200 ms for the stream to end by itself. It has to be freed inside this
      // block, since its procedure writes to the local frame count.
      for (int k = 0; k < 100 && b.BASS_ChannelIsActive(ending) == BASS_ACTIVE_PLAYING; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      EXPECT_EQ(b.BASS_ChannelIsActive(ending), DWORD(BASS_ACTIVE_STOPPED)) << "it ended";
      EXPECT_TRUE(b.BASS_StreamFree(ending));
    }
  }
  rtwatch::Counts counted = rtwatch::Now() - before;
  // More than 20 rounds must have gone by during the changes; counts of zero from an idle mixing
  // thread would prove nothing.
  EXPECT_GT(g_rounds - rounds, 20);
  EXPECT_GT(seen, 0u);
  EXPECT_EQ(counted.allocations, 0);
  EXPECT_EQ(counted.frees, 0);
  EXPECT_EQ(counted.waits, 0);
  EXPECT_TRUE(b.BASS_Free());
}

// What a stream at another rate left in its converter when it stopped is not heard when it
// plays again, from where it was or from the start.
std::atomic<float> g_level{0.25f};
// Reads the level once per call, so a buffer holds a single value even if the test changes the
// level meanwhile.
DWORD Level(HSTREAM, void* buffer, DWORD length, void*) {
  auto* p = static_cast<float*>(buffer);
  float v = g_level;
  for (DWORD i = 0; i < length / 4; ++i) p[i] = v;
  return length;
}

TEST(AudioLibrary, StoppedStreamOfAnotherRateKeepsNothingOfBeforeWhenItPlaysAgain) {
  kit::Api& b = B();
  // 0 resumes where the stream stopped and 1 starts it over. Each pass opens and closes its own
  // output, so nothing carries over between them.
  for (BOOL restart : {0, 1}) {
    Capture capture;
    ASSERT_TRUE(b.BASS_Init(0, 44100, 0, nullptr, nullptr));
    b.BASS_SetOutputProc(&Collect, &capture);
    g_level = 0.25f;
    HSTREAM s = b.BASS_StreamCreate(48000, 1, BASS_SAMPLE_FLOAT, &Level, nullptr);
    ASSERT_TRUE(b.BASS_ChannelPlay(s, 0));
    // Returns the loudest sample from a given index on, or 0 if nothing has arrived past it.
    auto heard = [&](size_t from) {
      std::lock_guard<std::mutex> g(capture.lock);
      float peak = 0;
      for (size_t i = from; i < capture.samples.size(); ++i) peak = std::max(peak, std::fabs(capture.samples[i]));
      return peak;
    };
    // Allows up to a second for the level to rise, so that the converter surely holds some sound
    // before the stop.
    for (int i = 0; i < 200 && heard(0) < 0.2f; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(heard(0), 0.2f);
    ASSERT_TRUE(b.BASS_ChannelStop(s));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the round it stopped in is over
    // Marks where the sound of the first playing ends; only samples after this index are judged.
    size_t stopped;
    {
      std::lock_guard<std::mutex> g(capture.lock);
      stopped = capture.samples.size();
    }
    // From here the procedure supplies pure silence, so any sound past the mark could only be left
    // over from before the stop.
    g_level = 0.0f;
    ASSERT_TRUE(b.BASS_ChannelPlay(s, restart));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The stream must still be playing, or the silence checked next would only mean that nothing
    // was mixed.
    EXPECT_EQ(b.BASS_ChannelIsActive(s), DWORD(BASS_ACTIVE_PLAYING));
    EXPECT_LT(heard(stopped), 1e-6f) << (restart ? "restarted" : "played on");
    EXPECT_TRUE(b.BASS_Free());
  }
}

}  // namespace
