// The audio thread does only audio. The engine plays on a sound card of the test's own
// (FakeAudioDevice.h), whose thread the real-time watch counts: while the song plays and is
// edited, its mixing allocates, frees and waits for nothing; an edited chain is heard from the
// block after the edit, the other tracks untouched; and a ten-minute take from the file input
// arrives whole and in order, on a clock a hundred times real time.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "EngineApi.h"
#include "FakeAudioDevice.h"
#include "RealTimeWatch.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kBlock = 1024;

const auto* const kShutdown = ::testing::AddGlobalTestEnvironment(new EngineShutdown);

// A tone on both channels, from frame 0 on.
std::vector<float> Tone(double hz, double amp, double offset, double seconds) {
  std::vector<float> v(size_t(seconds * 44100) * 2);
  for (size_t i = 0; i < v.size() / 2; ++i)
    v[2 * i] = v[2 * i + 1] = float(offset + amp * std::sin(2 * kPi * hz * double(i) / 44100));
  return v;
}

std::vector<char> Record(const std::string& path) {
  std::vector<char> r(512, 0);
  std::snprintf(r.data(), 256, "%s", path.c_str());
  return r;
}

const char* kDebianEffect = "/usr/lib/vst/MVerb-vst.so";

class RealTime : public EngineTest {
 protected:
  explicit RealTime(int tempo = 120) : EngineTest(tempo) {}
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(fakedevice::PlaybackOpen()) << "the engine did not open the test's sound card";
    fakedevice::SetBlock(kBlock);
    fakedevice::SetSpeed(1.0);
    a->MM_SetStreamVolume(MM_STREAM_PLAYBACK, 1.0f);
    a->MM_SetStreamVolume(MM_STREAM_ACCOMPANIMENT, 1.0f);
    a->MM_SetStreamVolume(MM_STREAM_RECORD, 1.0f);
    a->MM_SetRecordAutoAdjust(0);
    a->MM_SetRecordMoniter(0);
  }
  void TearDown() override {
    fakedevice::Watch(false);
    fakedevice::SetTap(nullptr);
    fakedevice::SetSpeed(1.0);
    a->MM_Stop();
    unsetenv("HARMORA_RECORD_WAVE");
    a->MM_SetRecordAutoAdjust(1);
    EngineTest::TearDown();
  }
  void LoadTrack(int track, const std::vector<float>& stereo) {
    std::string path = dir + "/track" + std::to_string(track) + ".wav";
    ASSERT_TRUE(WriteWave(path, stereo));
    ASSERT_GT(a->MM_AudioLoad(track, 0.0, 0.0, path.c_str()), 0.0);
  }
  void LoadSong(int bars) {
    auto melody = TrackChunk("Melody", Tune(bars), {{0, 0}});
    auto bass = TrackChunk("Bass", Tune(bars, 1, 36), {{1, 33}});
    ASSERT_EQ(a->MM_LoadCompose(0, melody.data(), int(melody.size()), 0xFF, nullptr), 0);
    ASSERT_EQ(a->MM_LoadCompose(1, bass.data(), int(bass.size()), 0xFF, nullptr), 0);
  }
};

TEST_F(RealTime, MixingAllocatesAndWaitsForNothingWhileTheSongIsEdited) {
  LoadSong(64);
  // Four audio tracks, each with a chain; the Debian plug-in on the last.
  const int kinds[4][2] = {{0, 7}, {3, 6}, {4, 1}, {8, 2}};  // echo+EQ, reverb+chorus, ...
  for (int t = 0; t < 4; ++t) {
    if (t > 0) {
      ASSERT_EQ(a->MM_AudioNewTrack(), t);
    }
    LoadTrack(t, Tone(220.0 * (t + 1), 0.1, 0.0, 60.0));
    for (int k : kinds[t]) {
      ASSERT_EQ(a->MM_AudioAddFx(t, k, nullptr, 0, 0), 0);
    }
  }
  auto verb = Record(kDebianEffect);
  ASSERT_EQ(a->MM_AudioAddFx(3, 0x10000, verb.data(), 0, 0), 0) << "dpf-plugins-vst is missing: run scripts/deps";
  const int kPitchShift = 256;  // its value changes while it plays, below
  ASSERT_EQ(a->MM_AudioAddFx(1, kPitchShift, nullptr, 0, 0), 0);
  // The recording: a take from the file input into a fifth track, over the song.
  ASSERT_EQ(a->MM_AudioNewTrack(), 4);
  std::string input = dir + "/voice.wav";
  ASSERT_TRUE(WriteWave(input, Tone(330, 0.2, 0.0, 60.0)));
  setenv("HARMORA_RECORD_WAVE", input.c_str(), 1);
  fakedevice::SetSpeed(4.0);
  ASSERT_EQ(a->MM_AudioRecord(win, 4, 0.0, -1.0, -1.0, 0), 0);
  fakedevice::WaitBlocks(200);  // past the count-in: the song, the tracks and the take play

  rtwatch::Counts before = rtwatch::Now();
  uint64_t blocks = fakedevice::Blocks();
  fakedevice::Watch(true);
  float eq[3] = {440.0f, 12.0f, 9.0f};
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    // Chains edited: values, on and off, order.
    eq[2] = -eq[2];
    EXPECT_EQ(a->MM_AudioSetFxParam(0, 1, eq, 3), 0);
    float semitones = round % 3 == 2 ? 0.0f : round % 2 ? 5.0f : -7.0f;
    EXPECT_EQ(a->MM_AudioSetFxParam(1, 2, &semitones, 1), 0);
    EXPECT_EQ(a->MM_AudioFx(1, 0, round % 2), 0);
    EXPECT_EQ(a->MM_AudioMoveFx(2, 0, 1), 0);
    fakedevice::WaitBlocks(10);
    // A plug-in effect added and removed again.
    EXPECT_EQ(a->MM_AudioAddFx(2, 0x10000, verb.data(), 0, 0), 0);
    fakedevice::WaitBlocks(10);
    EXPECT_EQ(a->MM_AudioMoveFx(2, 2, -1), 0);
    // The tempo changes, and playback starts again elsewhere (a seek).
    EXPECT_EQ(a->MM_SetTempo(round % 2 ? 120 : 132), 0);
    EXPECT_EQ(a->MM_Play(win, round * 2.0, MM_PLAY_SONG), 0);
    fakedevice::WaitBlocks(10);
    EXPECT_EQ(a->MM_Play(win, round * 2.0 + 1.0, MM_PLAY_SONG), 0);  // the same song: its player seeks
    fakedevice::WaitBlocks(10);
  }
  fakedevice::Watch(false);
  rtwatch::Counts seen = rtwatch::Now() - before;
  EXPECT_GT(fakedevice::Blocks() - blocks, 200u);
  EXPECT_EQ(seen.allocations, 0);
  EXPECT_EQ(seen.frees, 0);
  EXPECT_EQ(seen.waits, 0);
  EXPECT_GT(uint32_t(a->MM_GetStreamVolume(MM_STREAM_OUTPUT_LEVEL)), 0u) << "it played";
  a->MM_Stop();
  EXPECT_EQ(WaitFor(win, UM_RECORD_FINISHED, 5000).message, unsigned(UM_RECORD_FINISHED));
  EXPECT_GT(a->MM_AudioGetLength(4), 0.0);
}

// A run of edits hands the tracks over without waiting for the device's blocks: the mixing
// thread takes the newest set at its next block, the ones it never took are dropped.
TEST_F(RealTime, EditsInARowWaitForNoBlock) {
  LoadTrack(0, Tone(440, 0.3, 0.0, 4.0));
  ASSERT_EQ(a->MM_Play(win, 0.0, MM_PLAY_AUDIO), 0);
  fakedevice::SetSpeed(0.05);  // a block takes about half a second
  fakedevice::WaitBlocks(1);
  const uint64_t before = fakedevice::Blocks();
  float eq[3] = {440.0f, 6.0f, 15.0f};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(a->MM_AudioAddFx(0, 7, nullptr, 0, 0), 0);
    ASSERT_EQ(a->MM_AudioSetFxParam(0, 0, eq, 3), 0);
    ASSERT_EQ(a->MM_AudioMoveFx(0, 0, -1), 0);
    ASSERT_EQ(a->MM_AudioMove(0, 1.0, -1, 0.0, 0.25, 2), 0);
  }
  EXPECT_LE(fakedevice::Blocks() - before, 1u) << "32 edits took as many blocks";
  EXPECT_NEAR(a->MM_AudioGetLength(0), 2.0 + 8 * 0.25, 1e-6);  // 4 s are two bars at 120
  fakedevice::SetSpeed(4.0);
  fakedevice::WaitBlocks(2);
}

// The output as the device delivered it, block by block.
struct Recorder {
  std::vector<float> out = std::vector<float>(size_t(44100) * 40 * 2);
  std::atomic<uint64_t> first{UINT64_MAX};  // the first block recorded
  std::atomic<size_t> frames{0};
  static void Block(const float* o, int n, uint64_t index, double, void* user) {
    auto* r = static_cast<Recorder*>(user);
    if (r->first == UINT64_MAX) r->first = index;
    size_t at = r->frames;
    size_t take = std::min(size_t(n), r->out.size() / 2 - at);
    std::copy(o, o + take * 2, r->out.begin() + long(at * 2));
    r->frames = at + take;
  }
  fakedevice::Tap tap{&Recorder::Block, this};
  size_t FrameOf(uint64_t block) const { return size_t(block - first) * kBlock; }
};

TEST_F(RealTime, AnEditedChainIsHeardFromTheNextBlockAndTheOtherTracksPlayOn) {
  // Track 0 on the left, track 1 on the right; the accompaniment silent.
  std::vector<float> left = Tone(440, 0.3, 0.0, 30.0), right = Tone(550, 0.2, 0.05, 30.0);
  LoadTrack(0, left);
  ASSERT_EQ(a->MM_AudioNewTrack(), 1);
  LoadTrack(1, right);
  ASSERT_EQ(a->MM_SetAudioTrackParam(0, 1, -1.0f), 0);
  ASSERT_EQ(a->MM_SetAudioTrackParam(1, 1, 1.0f), 0);
  a->MM_SetStreamVolume(MM_STREAM_ACCOMPANIMENT, 0.0f);
  Recorder rec;
  fakedevice::SetSpeed(3.0);
  fakedevice::SetTap(&rec.tap);
  fakedevice::WaitBlocks(2);
  ASSERT_EQ(a->MM_Play(win, 0.0, MM_PLAY_AUDIO), 0);
  fakedevice::WaitBlocks(20);

  struct Edit {
    uint64_t from, to;  // the device's blocks when the call began and when it returned
    bool dry;           // track 0 is heard as it is from then on
  };
  std::vector<Edit> edits;
  auto edit = [&](bool dry, auto&& call) {
    uint64_t b0 = fakedevice::Blocks();
    call();
    edits.push_back({b0, fakedevice::Blocks(), dry});
    fakedevice::WaitBlocks(25);
  };
  float eq[3] = {440.0f, 6.0f, 15.0f};
  edit(false, [&] {  // an equaliser added and lifted at the tone
    ASSERT_EQ(a->MM_AudioAddFx(0, 7, nullptr, 0, 0), 0);
    ASSERT_EQ(a->MM_AudioSetFxParam(0, 0, eq, 3), 0);
  });
  edit(true, [&] { ASSERT_EQ(a->MM_AudioSetFxParam(0, 0, nullptr, 0), 0); });  // off
  edit(false, [&] { ASSERT_EQ(a->MM_AudioSetFxParam(0, 0, reinterpret_cast<const float*>(1), 0), 0); });
  edit(true, [&] { ASSERT_EQ(a->MM_AudioMoveFx(0, 0, -1), 0); });  // removed
  fakedevice::SetTap(nullptr);
  a->MM_Stop();

  const std::vector<float>& out = rec.out;
  size_t n = rec.frames;
  // The song started at the start of a block: the first sound on the right.
  size_t start = 0;
  while (start < n && out[start * 2 + 1] == 0.0f) ++start;
  ASSERT_LT(start, n);
  EXPECT_EQ(start % kBlock, 0u);
  size_t end = std::min(n, start + left.size() / 2);
  // The right track is never touched by the edits of the left one: every sample as loaded.
  size_t wrong = 0;
  for (size_t k = start; k < end; ++k) wrong += out[k * 2 + 1] != right[(k - start) * 2 + 1];
  EXPECT_EQ(wrong, 0u) << "the other track plays on unchanged";
  auto dryAt = [&](size_t k) { return out[k * 2] == left[(k - start) * 2]; };
  // Before the first edit, and after each edit that leaves it dry, the left track is exact;
  // after each other edit it differs from the block the edit landed in on.
  size_t from = start;
  bool dry = true;
  for (size_t i = 0; i <= edits.size(); ++i) {
    SCOPED_TRACE(i);
    size_t next = i < edits.size() ? rec.FrameOf(edits[i].from) : end;
    if (dry) {
      for (size_t k = from; k < next; ++k) ASSERT_TRUE(dryAt(k)) << "frame " << k - start;
    }
    if (i == edits.size()) break;
    const Edit& ed = edits[i];
    size_t lo = rec.FrameOf(ed.from), hi = rec.FrameOf(ed.to + 1);
    if (ed.dry) {
      // Exact from a block inside the call on, the effect heard up to it.
      size_t k = hi;
      while (k > from && dryAt(k - 1)) --k;
      EXPECT_GE(k, lo) << "the effect was heard up to the edit";
      EXPECT_LT(k, hi) << "the edit is heard from the block after it at the latest";
      EXPECT_EQ((k - start) % kBlock, 0u) << "the change comes at a block's start";
      from = k;
    } else {
      size_t k = lo;
      while (k < hi && dryAt(k)) ++k;
      EXPECT_LT(k, hi) << "the edit is heard from the block after it at the latest";
      EXPECT_LT((k - start) % kBlock, 64u) << "the change comes at a block's start";
      from = k;
    }
    dry = ed.dry;
  }
}

// The audition's volume set while it plays is heard from the block after the call, the mixing
// thread allocating and waiting for nothing on its account; new audition data drops it.
TEST_F(RealTime, AnAuditionsVolumeIsHeardAtOnceAndNewDataDropsIt) {
  auto chunk = TrackChunk("Part", Tune(16));
  ASSERT_EQ(a->MM_LoadDemo(chunk.data(), uint32_t(chunk.size())), 0);
  Recorder rec;
  fakedevice::SetSpeed(4.0);
  fakedevice::SetTap(&rec.tap);
  fakedevice::WaitBlocks(2);
  ASSERT_EQ(a->MM_PlayDemo(win, -1.0, -1, -1, -1, nullptr), 0);
  fakedevice::WaitBlocks(40);
  auto rms = [&](uint64_t from, uint64_t to) {
    double sum = 0;
    size_t a0 = rec.FrameOf(from), a1 = std::min(rec.FrameOf(to), size_t(rec.frames));
    for (size_t k = a0; k < a1; ++k) sum += double(rec.out[k * 2]) * rec.out[k * 2];
    return a1 > a0 ? std::sqrt(sum / double(a1 - a0)) : 0.0;
  };

  rtwatch::Counts before = rtwatch::Now();
  fakedevice::Watch(true);
  const uint64_t called = fakedevice::Blocks();
  ASSERT_EQ(a->MM_SetTrackEvent(12, 0, 16, 0, 0, -1), 0);  // channel 0 silent over the whole audition
  const uint64_t returned = fakedevice::Blocks();
  fakedevice::WaitBlocks(40);
  const uint64_t silenced = fakedevice::Blocks();
  ASSERT_EQ(a->MM_SetTrackEvent(12, 0, 16, 0, 127, -1), 0);  // full again
  fakedevice::WaitBlocks(40);
  fakedevice::Watch(false);
  rtwatch::Counts seen = rtwatch::Now() - before;
  EXPECT_EQ(seen.allocations, 0);
  EXPECT_EQ(seen.frees, 0);
  EXPECT_EQ(seen.waits, 0);
  const double loud = rms(called - 30, called);
  ASSERT_GT(loud, 0.001) << "the audition plays";
  EXPECT_LT(rms(returned + 1, returned + 3), loud * 0.5) << "heard from the block after the call";
  EXPECT_LT(rms(returned + 20, silenced), loud * 0.02);
  EXPECT_GT(rms(silenced + 20, silenced + 40), loud * 0.5) << "a hold over the last one replaces it";

  // New data: the holds of the last audition are gone.
  ASSERT_EQ(a->MM_SetTrackEvent(12, 0, 16, 0, 0, -1), 0);
  ASSERT_EQ(a->MM_LoadDemo(chunk.data(), uint32_t(chunk.size())), 0);
  ASSERT_EQ(a->MM_PlayDemo(win, -1.0, -1, -1, -1, nullptr), 0);
  const uint64_t again = fakedevice::Blocks();
  fakedevice::WaitBlocks(40);
  fakedevice::SetTap(nullptr);
  a->MM_Stop();
  EXPECT_GT(rms(again + 10, again + 40), loud * 0.5);
}

class RealTimeTake : public RealTime {
 protected:
  RealTimeTake() : RealTime(240) {}  // a bar a second
};

// Ten minutes of a file whose samples tell their own frame: left the frame modulo 32768,
// right the frame divided by 32768, both in 16-bit steps.
TEST_F(RealTimeTake, ATenMinuteTakeFromTheFileArrivesWholeAndInOrder) {
  const size_t frames = size_t(44100) * 600;
  auto expected = [](size_t i, int channel) {
    return channel == 0 ? float(i % 32768) / 32768.0f : float(i / 32768) / 32768.0f;
  };
  {
    std::vector<int16_t> v(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
      v[2 * i] = int16_t(i % 32768);
      v[2 * i + 1] = int16_t(i / 32768);
    }
    std::string input = dir + "/ten-minutes.wav";
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(input.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_writef_short(f, v.data(), sf_count_t(frames));
    sf_close(f);
    setenv("HARMORA_RECORD_WAVE", input.c_str(), 1);
  }
  ASSERT_EQ(a->MM_AudioNewTrack(), 1);
  fakedevice::SetSpeed(100.0);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(a->MM_AudioRecord(win, 1, 0.0, -1.0, -1.0, 0), 0);
  MSG done{};
  int volumes = 0;
  while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(120)) {
    WaitForMessage(win, 50);
    for (const MSG& x : Drain(win)) {
      if (x.message == UM_RECORD_VOLUME) {
        ++volumes;
        EXPECT_LE(x.wParam, 100u);
      }
      if (x.message == UM_RECORD_FINISHED) done = x;
    }
    if (done.message) break;
  }
  ASSERT_EQ(done.message, unsigned(UM_RECORD_FINISHED));
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(took, 60.0) << "the clock ran faster than real time";
  EXPECT_NEAR(volumes, int(frames / 4410), 2) << "the level ten times a second of the take";
  EXPECT_NEAR(a->MM_AudioGetLength(1), 600.0, 1e-9);

  // The track's samples, from the engine's part of a project file.
  std::string project = dir + "/take.prj";
  std::fclose(std::fopen(project.c_str(), "wb"));
  ASSERT_GT(a->MM_SaveProject(0, 0, project.c_str()), 0);
  FILE* f = std::fopen(project.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  auto u32 = [&] { uint32_t v = 0; EXPECT_EQ(std::fread(&v, 4, 1, f), 1u); return v; };
  auto u64 = [&] { uint64_t v = 0; EXPECT_EQ(std::fread(&v, 8, 1, f), 1u); return v; };
  EXPECT_EQ(u32(), 0x5045'4D41u);  // "AMEP"
  u32();
  std::fseek(f, 32, SEEK_SET);
  std::vector<float> got;
  for (int track = 0; track < 2; ++track) {
    EXPECT_EQ(u32(), 32u);
    for (int i = 0; i < 4; ++i) u32();
    EXPECT_EQ(u32(), 0u);  // no effects
    uint64_t n = u64();
    u32();
    if (track == 0) {
      std::fseek(f, long(n * 8), SEEK_CUR);
      continue;
    }
    ASSERT_EQ(n, frames) << "every frame of the file, none lost, none added";
    got.resize(n * 2);
    ASSERT_EQ(std::fread(got.data(), 4, got.size(), f), got.size());
  }
  std::fclose(f);
  size_t wrong = 0, firstWrong = SIZE_MAX;
  for (size_t i = 0; i < frames; ++i)
    if (got[2 * i] != expected(i, 0) || got[2 * i + 1] != expected(i, 1)) {
      ++wrong;
      firstWrong = std::min(firstWrong, i);
    }
  EXPECT_EQ(wrong, 0u) << "in order: first out of place at frame " << firstWrong;
}

// A take from a capture device: what the device delivers after the count-in reaches the take
// in order through the input ring, and is heard when monitored.
TEST_F(RealTimeTake, ACaptureDevicesInputReachesTheTakeInOrderAndIsHeardWhenMonitored) {
  ASSERT_EQ(a->MM_AudioNewTrack(), 1);
  a->MM_SetRecordMoniter(1);
  fakedevice::SetSpeed(4.0);
  ASSERT_EQ(a->MM_AudioRecord(win, 1, 0.0, -1.0, -1.0, 0), 0);
  // Input of two seconds, its samples telling their frame, which the device delivers in its
  // blocks at its pace once the count-in bar is over, each before the playback block that
  // takes it (however late the test's own thread runs).
  const int frames = 2 * 44100;
  std::vector<float> input(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    input[size_t(i) * 2] = float(i % 1000 + 1) / 1024.0f;
    input[size_t(i) * 2 + 1] = -float(i / 1000 + 1) / 1024.0f;
  }
  fakedevice::WaitBlocks(44100 / kBlock + 4);
  ASSERT_TRUE(fakedevice::QueueCapture(input.data(), frames));
  uint32_t heard = 0;
  for (int at = 0; at < frames + 20 * kBlock; at += kBlock) {
    fakedevice::WaitBlocks(1);
    heard = std::max(heard, MM_LEVEL_UPPER(uint32_t(a->MM_GetStreamVolume(MM_STREAM_OUTPUT_LEVEL))));
  }
  a->MM_Stop();
  ASSERT_EQ(WaitFor(win, UM_RECORD_FINISHED, 5000).message, unsigned(UM_RECORD_FINISHED));
  EXPECT_GT(heard, 0u) << "the monitored input is in the output";

  std::string project = dir + "/take.prj";
  std::fclose(std::fopen(project.c_str(), "wb"));
  ASSERT_GT(a->MM_SaveProject(0, 0, project.c_str()), 0);
  FILE* f = std::fopen(project.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 32 + 36, SEEK_SET);  // track 0 is empty
  uint32_t size = 0, fx = 1;
  float values[4];
  uint64_t n = 0;
  ASSERT_EQ(std::fread(&size, 4, 1, f), 1u);
  ASSERT_EQ(std::fread(values, 4, 4, f), 4u);
  ASSERT_EQ(std::fread(&fx, 4, 1, f), 1u);
  ASSERT_EQ(std::fread(&n, 8, 1, f), 1u);
  std::fseek(f, 4, SEEK_CUR);
  std::vector<float> take(n * 2);
  ASSERT_EQ(std::fread(take.data(), 4, take.size(), f), take.size());
  std::fclose(f);
  size_t first = 0;
  while (first < n && take[first * 2] == 0.0f) ++first;
  ASSERT_LE(first + size_t(frames), n) << "the whole input is in the take";
  size_t wrong = 0;
  for (size_t i = 0; i < size_t(frames) * 2; ++i) wrong += take[first * 2 + i] != input[i];
  EXPECT_EQ(wrong, 0u) << "in order, none lost, from frame " << first;
}

}  // namespace
