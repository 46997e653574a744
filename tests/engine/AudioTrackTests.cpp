// Audio tracks through the exports: import, edits checked on their levels, undo, export and
// the engine's part of a project file.
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "EngineApi.h"
#include "ToneMeasure.h"
#include "FileSizeLimit.h"
#include "TraceCapture.h"

namespace {

constexpr int kBar = 88200;  // frames of one 4/4 bar at 120 beats a minute

// A float WAVE file of interleaved samples.
void WriteFloatWave(const std::string& path, int rate, int channels, const std::vector<float>& data) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  sf_writef_float(f, data.data(), sf_count_t(data.size() / size_t(channels)));
  sf_close(f);
}

// A stereo WAVE file of whole bars, each bar a steady value.
void WriteBars(const std::string& path, const std::vector<float>& levels, int rate = 44100, int channels = 2) {
  size_t bar = size_t(rate) * 2;
  std::vector<float> data(bar * levels.size() * size_t(channels));
  for (size_t i = 0; i < data.size(); ++i) data[i] = levels[i / size_t(channels) / bar];
  WriteFloatWave(path, rate, channels, data);
}

class AudioTracks : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    a->MM_SetStreamVolume(MM_STREAM_RECORD, 1.0f);  // other tests of this program turn it down
  }
  // Loads bars of steady levels into a track at bar `at`.
  void Load(int track, const std::vector<float>& levels, double at = 0.0) {
    std::string path = dir + "/in" + std::to_string(track) + ".wav";
    WriteBars(path, levels);
    ASSERT_NEAR(a->MM_AudioLoad(track, at, 0.0, path.c_str()), double(levels.size()), 1e-6);
  }
  // The upper peak of the middle slot of each bar, as a level 0..1, up to `bars` bars.
  std::vector<double> Bars(int track, int bars) {
    std::vector<double> v;
    for (int b = 0; b < bars; ++b) v.push_back(std::round((uint32_t(a->MM_GetAudioVolume(track, b + 0.5)) >> 16) / 3276.7) / 10);
    return v;
  }
  // One edit of each case on track 0 (0.1, 0.2, 0.3) and track 1 (0.7, 0.8), then the levels
  // of `bars` bars and the lengths (unless negative) of both.
  struct Move {
    const char* what;
    int target;
    double pos;
    int source;
    double start, end;
    int mode;
    std::vector<double> track0, track1;
    double length0 = -1, length1 = -1;
  };
  void ExpectMoves(const std::vector<Move>& cases, int bars) {
    for (const Move& c : cases) {
      a->MM_ResetProject();
      Load(0, {0.1f, 0.2f, 0.3f});
      ASSERT_EQ(a->MM_AudioNewTrack(), 1);
      Load(1, {0.7f, 0.8f});
      EXPECT_EQ(a->MM_AudioMove(c.target, c.pos, c.source, c.start, c.end, c.mode), 0) << c.what;
      EXPECT_EQ(Bars(0, bars), c.track0) << c.what;
      EXPECT_EQ(Bars(1, bars), c.track1) << c.what;
      if (c.length0 >= 0) {
        EXPECT_NEAR(a->MM_AudioGetLength(0), c.length0, 1e-9) << c.what;
      }
      if (c.length1 >= 0) {
        EXPECT_NEAR(a->MM_AudioGetLength(1), c.length1, 1e-9) << c.what;
      }
    }
  }
};

using Levels = std::vector<double>;

TEST_F(AudioTracks, ImportedWaveHasItsLengthAndLevels) {
  Load(0, {0.1f, 0.2f, 0.3f});
  EXPECT_NEAR(a->MM_AudioGetLength(0), 3.0, 1e-9);
  EXPECT_EQ(Bars(0, 4), (Levels{0.1, 0.2, 0.3, 0.0}));
  uint32_t slot = uint32_t(a->MM_GetAudioVolume(0, 1.0 + 5 / 120.0));
  EXPECT_EQ(slot >> 16, uint32_t(std::lround(0.2 * 32767)));
  EXPECT_EQ(slot & 0xFFFF, 0u);  // no negative peak in a positive level
  EXPECT_EQ(a->MM_GetAudioVolume(0, 7.0), 0);
  EXPECT_EQ(a->MM_GetAudioVolume(5, 0.0), 0);
  // Another rate and mono are brought to the engine's format.
  std::string mono = dir + "/mono.wav";
  WriteBars(mono, {0.5f}, 22050, 1);
  ASSERT_EQ(a->MM_AudioNewTrack(), 1);
  EXPECT_NEAR(a->MM_AudioLoad(1, 1.0, 0.0, mono.c_str()), 1.0, 1e-3);
  EXPECT_EQ(Bars(1, 3), (Levels{0.0, 0.5, 0.0}));
  EXPECT_LT(a->MM_AudioLoad(1, 0.0, 0.0, (dir + "/missing.wav").c_str()), 0.0);
}

TEST_F(AudioTracks, LoadStopsAtTheGivenEnd) {
  std::string path = dir + "/long.wav";
  WriteBars(path, {0.1f, 0.2f, 0.3f, 0.4f});
  EXPECT_NEAR(a->MM_AudioLoad(0, 1.0, 3.0, path.c_str()), 2.0, 1e-9);
  EXPECT_EQ(Bars(0, 4), (Levels{0.0, 0.1, 0.2, 0.0}));
}

TEST_F(AudioTracks, MovesCopiesRemovesInsertsAndSilences) {
  ExpectMoves({
      {"insert silence", 0, 1.0, -1, 0.0, 1.0, 2, {0.1, 0.0, 0.2, 0.3, 0.0}, {0.7, 0.8, 0, 0, 0}},
      {"insert from a track", 0, 1.0, 1, 0.0, 2.0, 2, {0.1, 0.7, 0.8, 0.2, 0.3}, {0.7, 0.8, 0, 0, 0}},
      {"remove", -1, 0.0, 0, 1.0, 2.0, 3, {0.1, 0.3, 0, 0, 0}, {0.7, 0.8, 0, 0, 0}},
      {"move", 0, 2.0, 0, 0.0, 1.0, 4, {0.0, 0.2, 0.1, 0, 0}, {0.7, 0.8, 0, 0, 0}},
      {"move to a track", 1, 3.0, 0, 1.0, 2.0, 4, {0.1, 0.0, 0.3, 0, 0}, {0.7, 0.8, 0, 0.2, 0}},
      {"copy", 0, 2.0, 1, 1.0, 2.0, 5, {0.1, 0.2, 0.8, 0, 0}, {0.7, 0.8, 0, 0, 0}},
      {"silence", -1, 0.0, 0, 1.0, 2.0, 6, {0.1, 0.0, 0.3, 0, 0}, {0.7, 0.8, 0, 0, 0}},
  }, 5);
  EXPECT_NE(a->MM_AudioMove(7, 0.0, -1, 0.0, 1.0, 2), 0);
  EXPECT_NE(a->MM_AudioMove(0, 0.0, 0, 0.0, 1.0, 9), 0);
}

// Ranges at and past a track's end: what lies past the end reads as silence, an insert or a
// copy past it fills the gap with silence, a removal or silence stops at it.
TEST_F(AudioTracks, EditsAtAndPastTheEndOfATrack) {
  ExpectMoves({
      {"insert silence past the end", 0, 5.0, -1, 0.0, 1.0, 2, {0.1, 0.2, 0.3, 0, 0, 0}, {0.7, 0.8, 0, 0, 0, 0}, 6, 2},
      {"insert at the end", 0, 3.0, 1, 0.0, 2.0, 2, {0.1, 0.2, 0.3, 0.7, 0.8, 0}, {0.7, 0.8, 0, 0, 0, 0}, 5, 2},
      {"insert a range over the source's end", 1, 1.0, 0, 2.0, 4.0, 2, {0.1, 0.2, 0.3, 0, 0, 0},
       {0.7, 0.3, 0.0, 0.8, 0, 0}, 3, 4},
      {"remove over the end", -1, 0.0, 0, 2.0, 5.0, 3, {0.1, 0.2, 0, 0, 0, 0}, {0.7, 0.8, 0, 0, 0, 0}, 2, 2},
      {"remove past the end", -1, 0.0, 0, 4.0, 5.0, 3, {0.1, 0.2, 0.3, 0, 0, 0}, {0.7, 0.8, 0, 0, 0, 0}, 3, 2},
      {"move the last bar past the end", 0, 4.0, 0, 2.0, 3.0, 4, {0.1, 0.2, 0, 0, 0.3, 0}, {0.7, 0.8, 0, 0, 0, 0}, 5, 2},
      {"move a range over the end", 1, 0.0, 0, 2.0, 4.0, 4, {0.1, 0.2, 0, 0, 0, 0}, {0.3, 0, 0, 0, 0, 0}, 3, 2},
      {"copy over the end", 1, 1.0, 0, 0.0, 3.0, 5, {0.1, 0.2, 0.3, 0, 0, 0}, {0.7, 0.1, 0.2, 0.3, 0, 0}, 3, 4},
      {"silence over the end", -1, 0.0, 0, 2.0, 6.0, 6, {0.1, 0.2, 0, 0, 0, 0}, {0.7, 0.8, 0, 0, 0, 0}, 3, 2},
  }, 6);
}

TEST_F(AudioTracks, PartOfABarMovesExactly) {
  Load(0, {0.1f, 0.2f});
  // Remove the first half bar: the second bar's level starts half a bar earlier.
  ASSERT_EQ(a->MM_AudioMove(-1, 0.0, 0, 0.0, 0.5, 3), 0);
  EXPECT_NEAR(a->MM_AudioGetLength(0), 1.5, 1e-9);
  EXPECT_EQ(uint32_t(a->MM_GetAudioVolume(0, 0.49)) >> 16, uint32_t(std::lround(0.1 * 32767)));
  EXPECT_EQ(uint32_t(a->MM_GetAudioVolume(0, 0.51)) >> 16, uint32_t(std::lround(0.2 * 32767)));
}

TEST_F(AudioTracks, TracksAreAddedAndRemovedInStepWithTheModel) {
  EXPECT_EQ(a->MM_AudioNewTrack(), 1);
  EXPECT_EQ(a->MM_AudioNewTrack(), 2);
  Load(2, {0.4f});
  EXPECT_EQ(a->MM_AudioDeleteTrack(1), 0);  // track 2 becomes 1
  EXPECT_EQ(Bars(1, 1), (Levels{0.4}));
  EXPECT_LT(a->MM_AudioGetLength(2), 0.0);
  Load(0, {0.3f});
  EXPECT_EQ(a->MM_AudioDeleteTrack(0), 0);  // the first track is emptied, not removed
  EXPECT_LT(a->MM_AudioGetLength(0), 0.0);
  EXPECT_EQ(Bars(1, 1), (Levels{0.4}));
  for (int i = 2; i < 17; ++i) EXPECT_EQ(a->MM_AudioNewTrack(), i);
  EXPECT_LT(a->MM_AudioNewTrack(), 0);
  EXPECT_NE(a->MM_AudioDeleteTrack(17), 0);
}

TEST_F(AudioTracks, UndoAndRedoRestoreTheSamples) {
  Load(0, {0.1f, 0.2f, 0.3f});
  int t = 0;
  a->MM_AddUndoBefore(1, &t);
  a->MM_AudioMove(-1, 0.0, 0, 1.0, 2.0, 3);
  a->MM_AddUndoAfter(1, &t);
  a->MM_AddUndoBefore(1, &t);
  a->MM_AudioMove(-1, 0.0, 0, 0.0, 1.0, 6);
  a->MM_AddUndoAfter(1, &t);
  EXPECT_EQ(Bars(0, 3), (Levels{0.0, 0.3, 0.0}));
  EXPECT_EQ(a->MM_Undo(1), 0);
  EXPECT_EQ(Bars(0, 3), (Levels{0.1, 0.3, 0.0}));
  EXPECT_EQ(a->MM_Undo(1), 0);
  EXPECT_EQ(Bars(0, 3), (Levels{0.1, 0.2, 0.3}));
  EXPECT_NE(a->MM_Undo(1), 0);  // nothing more to undo
  EXPECT_EQ(a->MM_Undo(0), 0);
  EXPECT_EQ(Bars(0, 3), (Levels{0.1, 0.3, 0.0}));
  // A cancelled bracket leaves no step; a new step drops the redo.
  a->MM_AddUndoBefore(1, &t);
  a->MM_CancelAddUndo();
  EXPECT_NE(a->MM_AddUndoAfter(1, &t), 0);
  a->MM_AddUndoBefore(-1, nullptr);
  ASSERT_EQ(a->MM_AudioNewTrack(), 1);
  a->MM_AddUndoAfter(-1, nullptr);
  EXPECT_NE(a->MM_Undo(0), 0);
  EXPECT_EQ(a->MM_Undo(1), 0);
  EXPECT_LT(a->MM_AudioGetLength(1), 0.0);
  EXPECT_EQ(a->MM_AudioNewTrack(), 1);  // the added track went with the undo
}

// The samples of track 0 (a track without effects) as the project part holds them.
std::vector<float> SavedFirstTrack(EngineApi& a, const std::string& path) {
  std::fclose(std::fopen(path.c_str(), "wb"));
  if (a.MM_SaveProject(0, 0, path.c_str()) <= 0) return {};
  auto bytes = Slurp(path);
  uint32_t effects = 0;
  uint64_t frames = 0;
  std::memcpy(&effects, bytes.data() + 32 + 20, 4);
  std::memcpy(&frames, bytes.data() + 32 + 24, 8);
  if (effects != 0 || 68 + frames * 8 > bytes.size()) return {};
  std::vector<float> v(size_t(frames) * 2);
  std::memcpy(v.data(), bytes.data() + 68, v.size() * 4);
  return v;
}

// A row of edits of a take, each an undo step: an insert of silence inside a bar, a copy of
// the track past its end, a removal of part of a bar and a silenced range. Undone and redone
// step by step, the track holds the samples of each step frame for frame, and a project saved
// after them reads back the same.
TEST_F(AudioTracks, EditsInARowUndoRedoAndSaveFrameForFrame) {
  std::vector<float> take(size_t(3 * kBar) * 2);
  for (size_t i = 0; i < take.size(); ++i) take[i] = float(i % 4001) / 8000.0f - float(i % 2) * 0.25f;
  WriteFloatWave(dir + "/take.wav", 44100, 2, take);
  ASSERT_NEAR(a->MM_AudioLoad(0, 0.0, 0.0, (dir + "/take.wav").c_str()), 3.0, 1e-9);
  const std::string project = dir + "/edits.hpj";
  std::vector<std::vector<float>> steps{take};
  auto at = [](double bars) { return long(std::lround(bars * kBar)) * 2; };
  auto step = [&](int target, double pos, int source, double start, double end, int mode, auto edit) {
    int t = 0;
    a->MM_AddUndoBefore(1, &t);
    ASSERT_EQ(a->MM_AudioMove(target, pos, source, start, end, mode), 0);
    a->MM_AddUndoAfter(1, &t);
    std::vector<float> v = steps.back();
    edit(v);
    steps.push_back(v);
    ASSERT_EQ(SavedFirstTrack(*a, project), v) << steps.size() - 1;
  };
  step(0, 1.5, -1, 0.0, 0.25, 2, [&](std::vector<float>& v) { v.insert(v.begin() + at(1.5), size_t(at(0.25)), 0.0f); });
  step(0, 4.0, 0, 0.0, 1.0, 5, [&](std::vector<float>& v) {
    std::vector<float> bar(v.begin(), v.begin() + at(1.0));
    v.resize(size_t(at(4.0)), 0.0f);
    v.insert(v.end(), bar.begin(), bar.end());
  });
  step(-1, 0.0, 0, 0.5, 0.75, 3, [&](std::vector<float>& v) { v.erase(v.begin() + at(0.5), v.begin() + at(0.75)); });
  step(-1, 0.0, 0, 2.0, 2.5, 6, [&](std::vector<float>& v) { std::fill(v.begin() + at(2.0), v.begin() + at(2.5), 0.0f); });
  for (size_t k = steps.size() - 1; k > 0; --k) {
    ASSERT_EQ(a->MM_Undo(1), 0);
    EXPECT_EQ(SavedFirstTrack(*a, project), steps[k - 1]) << "undo to " << k - 1;
  }
  for (size_t k = 1; k < steps.size(); ++k) {
    ASSERT_EQ(a->MM_Undo(0), 0);
    EXPECT_EQ(SavedFirstTrack(*a, project), steps[k]) << "redo to " << k;
  }
  a->MM_ResetProject();
  ASSERT_EQ(a->MM_LoadProject(0, 0, project.c_str(), 0, 0x50007), 0);
  EXPECT_EQ(SavedFirstTrack(*a, dir + "/again.hpj"), steps.back());
}

TEST_F(AudioTracks, ExportMixesTheTracksWithTheirVolumes) {
  Load(0, {0.1f, 0.2f});
  ASSERT_EQ(a->MM_AudioNewTrack(), 1);
  Load(1, {0.3f});
  a->MM_SetAudioTrackParam(1, 0, 0.5f);
  std::string path = dir + "/mix.wav";
  ASSERT_EQ(a->MM_Save(win, 0x600, path.c_str(), MM_FILE_WAVE), 0);
  Sound s;
  ASSERT_TRUE(ReadWave(path, s));
  ASSERT_EQ(s.frames(), size_t(2 * kBar));
  EXPECT_NEAR(s.samples[size_t(kBar / 2) * 2], 0.1 + 0.15, 1e-3);
  EXPECT_NEAR(s.samples[size_t(kBar + kBar / 2) * 2], 0.2, 1e-3);
  // One track alone: its own volume, nothing else.
  ASSERT_EQ(a->MM_Save(win, 0x400 | 2, path.c_str(), MM_FILE_WAVE), 0);
  ASSERT_TRUE(ReadWave(path, s = Sound()));
  ASSERT_EQ(s.frames(), size_t(kBar));
  EXPECT_NEAR(s.samples[100], 0.15, 1e-3);
  // Pan right: the left side falls silent; the stream volume mutes.
  a->MM_SetAudioTrackParam(0, 1, 1.0f);
  a->MM_SetStreamVolume(0x11, 0.0f);
  EXPECT_EQ(a->MM_GetStreamVolume(0x11), 0);
  ASSERT_EQ(a->MM_Save(win, 0x400, path.c_str(), MM_FILE_WAVE), 0);
  ASSERT_TRUE(ReadWave(path, s = Sound()));
  EXPECT_NEAR(s.samples[100], 0.0, 1e-4);
  EXPECT_NEAR(s.samples[101], 0.1, 1e-3);
  EXPECT_NE(a->MM_Save(win, 0x400 | 9, path.c_str(), MM_FILE_WAVE), 0);
}

TEST_F(AudioTracks, Mp3ImportHasItsLength) {
  auto chunk = TrackChunk("Piano", Tune(2));
  std::string mp3 = dir + "/take.mp3";
  ASSERT_EQ(a->MM_SaveMidi(win, chunk.data(), int(chunk.size()), 0xFF, mp3.c_str(), MM_FILE_MP3), 0);
  double bars = a->MM_AudioLoad(0, 0.0, 0.0, mp3.c_str());
  EXPECT_NEAR(bars, 2.0, 0.05);  // the encoder's padding is all that differs
  EXPECT_GT(a->MM_GetAudioVolume(0, 0.1), 0);
}

TEST_F(AudioTracks, ProjectPartWrittenReadBackAndRefusedWhenDamaged) {
  Load(0, {0.1f, 0.2f});
  ASSERT_EQ(a->MM_AudioNewTrack(), 1);
  Load(1, {0.0f, 0.5f});
  a->MM_SetAudioTrackParam(1, 1, -0.25f);
  std::string path = dir + "/song.hpj";
  std::vector<uint8_t> programPart(100, 0xAB);
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(programPart.data(), 1, programPart.size(), f);
  std::fclose(f);
  int added = a->MM_SaveProject(0, 0, path.c_str());
  ASSERT_GT(added, 0);
  auto bytes = Slurp(path);
  ASSERT_EQ(bytes.size(), 100u + size_t(added));
  EXPECT_TRUE(std::equal(programPart.begin(), programPart.end(), bytes.begin()));
  const uint8_t head[] = {'A', 'M', 'E', 'P', 2, 0, 0, 0, 32, 0, 0, 0, 2, 0, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes.data() + 100, head, sizeof head), 0);
  uint64_t total = 0;
  std::memcpy(&total, bytes.data() + 124, 8);
  EXPECT_EQ(total, uint64_t(added));
  uint32_t rec = 0;
  std::memcpy(&rec, bytes.data() + 132, 4);
  EXPECT_EQ(rec, 32u);
  uint64_t frames = 0;
  std::memcpy(&frames, bytes.data() + 132 + 24, 8);
  EXPECT_EQ(frames, uint64_t(2 * kBar));

  a->MM_ResetProject();
  EXPECT_LT(a->MM_AudioGetLength(1), 0.0);
  ASSERT_EQ(a->MM_LoadProject(0, 0, path.c_str(), 100, 0x50007), 0);
  EXPECT_EQ(Bars(0, 2), (Levels{0.1, 0.2}));
  EXPECT_EQ(Bars(1, 2), (Levels{0.0, 0.5}));
  std::string again = dir + "/again.hpj";
  std::filesystem::copy_file(path, again);
  std::filesystem::resize_file(again, 100);
  EXPECT_EQ(a->MM_SaveProject(0, 0, again.c_str()), added);
  EXPECT_EQ(Slurp(again), bytes);  // read back equal: written again byte for byte

  // Damage: cut short, a wrong magic, a track count past the limit, a length past the file.
  auto damaged = [&](auto change) {
    auto b = bytes;
    change(b);
    std::string p = dir + "/damaged.hpj";
    FILE* g = std::fopen(p.c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), g);
    std::fclose(g);
    return a->MM_LoadProject(0, 0, p.c_str(), 100, 0x50007);
  };
  a->MM_ResetProject();
  Load(0, {0.6f});
  EXPECT_NE(damaged([](std::vector<uint8_t>& b) { b.resize(b.size() - 9); }), 0);
  EXPECT_NE(damaged([](std::vector<uint8_t>& b) { b[100] = 'X'; }), 0);
  EXPECT_NE(damaged([](std::vector<uint8_t>& b) { b[112] = 200; }), 0);
  EXPECT_NE(damaged([](std::vector<uint8_t>& b) { b[131] = 0x7F; }), 0);
  EXPECT_NE(damaged([](std::vector<uint8_t>& b) { b[132 + 24 + 6] = 0x7F; }), 0);
  EXPECT_NE(a->MM_LoadProject(0, 0, path.c_str(), 100000000, 0x50007), 0);
  EXPECT_EQ(Bars(0, 1), (Levels{0.6}));  // nothing changed by a refused part
}

// An append that fails part way (a file size limit lets some bytes in, /dev/full none) answers
// a failure and leaves the program's file as it was, or leaves no file where there was none.
TEST_F(AudioTracks, FailedProjectAppendCutsTheFileBack) {
  Load(0, {0.1f, 0.2f});
  std::string path = dir + "/song.hpj", fresh = dir + "/fresh.hpj";
  std::vector<uint8_t> programPart(1000, 0x5A);
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(programPart.data(), 1, programPart.size(), f);
  std::fclose(f);

  int cut = 0, none = 0;
  {
    hmtest::FileSizeLimit limit(1000 + 50000);  // the part is over a megabyte
    ASSERT_TRUE(limit.active());
    cut = a->MM_SaveProject(0, 0, path.c_str());
    none = a->MM_SaveProject(0, 0, fresh.c_str());
  }
  EXPECT_LT(cut, 0);
  auto back = Slurp(path);
  EXPECT_TRUE(back == programPart) << back.size() << " bytes";
  EXPECT_LT(none, 0);
  EXPECT_FALSE(std::filesystem::exists(fresh));
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_LT(a->MM_SaveProject(0, 0, "/dev/full"), 0);
  }

  // Without the limit the same append goes in whole and is counted.
  int added = a->MM_SaveProject(0, 0, path.c_str());
  ASSERT_GT(added, 50000);
  EXPECT_EQ(Slurp(path).size(), programPart.size() + size_t(added));
}

// Damage the lengths inside a track: a record size past the part with a huge frame count, and an
// effect with fewer values than its kind has. Both are refused and leave the tracks as they were.
TEST_F(AudioTracks, ProjectPartWithDamagedTrackLengthsIsRefused) {
  Load(0, {0.3f});
  ASSERT_EQ(a->MM_AudioAddFx(0, 256, nullptr, 0, 0), 0);
  std::string path = dir + "/fx.hpj";
  ASSERT_GT(a->MM_SaveProject(0, 0, path.c_str()), 0);
  auto bytes = Slurp(path);
  const size_t track = 32, effect = track + 36;
  uint32_t values = 0;
  std::memcpy(&values, bytes.data() + effect + 8, 4);
  ASSERT_GT(values, 0u);
  auto refused = [&](std::vector<uint8_t> b) {
    std::string p = dir + "/damaged.hpj";
    FILE* g = std::fopen(p.c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), g);
    std::fclose(g);
    return a->MM_LoadProject(0, 0, p.c_str(), 0, 0x50007) != 0;
  };
  a->MM_ResetProject();
  Load(0, {0.6f});

  auto huge = bytes;
  const uint32_t past = 0x7FFFFFFFu;
  const uint64_t frames = uint64_t(1) << 40;
  std::memcpy(huge.data() + track, &past, 4);
  const uint32_t noEffects = 0;
  std::memcpy(huge.data() + track + 20, &noEffects, 4);
  std::memcpy(huge.data() + track + 24, &frames, 8);
  {
    hmtest::TraceCapture trace;
    EXPECT_TRUE(refused(huge));
    EXPECT_FALSE(trace.Has("MM_LoadProject failed"));  // refused on its lengths, not by a failed allocation
  }

  auto fewer = bytes;
  fewer.erase(fewer.begin() + long(effect + 12), fewer.begin() + long(effect + 12 + 4 * values));
  std::memcpy(fewer.data() + effect + 8, &noEffects, 4);
  uint64_t total = fewer.size();
  std::memcpy(fewer.data() + 24, &total, 8);
  EXPECT_TRUE(refused(fewer));

  EXPECT_EQ(Bars(0, 1), (Levels{0.6}));
  float none4[4] = {};
  EXPECT_NE(a->MM_AudioGetFxParam(0, 0, none4, 4), int(values));  // no effect came with a refused part
}

TEST_F(AudioTracks, AudioOnlySongPlaysToItsEnd) {
  a->MM_SetTempo(240);
  std::string path = dir + "/short.wav";
  WriteBars(path, {0.2f});  // two seconds of audio: two bars at 240
  ASSERT_GT(a->MM_AudioLoad(0, 0.0, 0.0, path.c_str()), 0.0);
  ASSERT_EQ(a->MM_Play(win, 1.5, 2), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_GT(a->MM_GetStreamVolume(MM_STREAM_LEVEL), 0);
  EXPECT_EQ(WaitFor(win, UM_PLAYBACK_ENDED, 3000).message, unsigned(UM_PLAYBACK_ENDED));
  ASSERT_EQ(a->MM_Play(win, 1.5, 0x800 | 0), 0);
  EXPECT_EQ(WaitFor(win, UM_PLAYBACK_ENDED, 3000).message, unsigned(UM_PLAYBACK_ENDED));
  EXPECT_NE(a->MM_Play(win, 0.0, 0x800 | 5), 0);
}

// A take at another rate, as most phones, cameras and interfaces record: a sine, or one click
// at one second in silence, `seconds` long, as float WAVE.
void WriteTake(const std::string& path, int rate, double seconds, double hz, int channels = 2) {
  size_t frames = size_t(seconds * rate);
  std::vector<float> data(frames * size_t(channels));
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      data[i * size_t(channels) + size_t(c)] =
          hz > 0 ? float(0.5 * std::sin(2 * M_PI * hz * double(i) / rate)) : (i == size_t(rate) ? 0.5f : 0.0f);
  WriteFloatWave(path, rate, channels, data);
}

struct Take {
  int rate;
  double hz;
};

class ImportedTake : public AudioTracks, public ::testing::WithParamInterface<Take> {};

// Imported, then played into a file at the engine's 44,100 Hz: the tone keeps its frequency
// and level, and nothing else stands above -90 dB below 20 kHz (linear interpolation left
// images near -40 dB).
TEST_P(ImportedTake, KeepsItsToneAndGainsNoImageOrAlias) {
  Take t = GetParam();
  std::string in = dir + "/take.wav", out = dir + "/played.wav";
  WriteTake(in, t.rate, 3.0, t.hz);
  ASSERT_GT(a->MM_AudioLoad(0, 0.0, 0.0, in.c_str()), 0.0);
  ASSERT_EQ(a->MM_Save(win, 0x400, out.c_str(), MM_FILE_WAVE), 0);
  Sound s;
  ASSERT_TRUE(ReadWave(out, s));
  ASSERT_EQ(s.rate, 44100);
  ASSERT_GE(s.frames(), size_t(2.5 * 44100));
  for (int side : {0, 1}) {
    auto x = tonemeasure::Channel(s.samples, side, 22050, 22050 + 88200);
    EXPECT_NEAR(tonemeasure::Frequency(x, 44100), t.hz, 0.1) << "side " << side;
    EXPECT_NEAR(20 * std::log10(tonemeasure::Amplitude(x) / 0.5), 0.0, 0.1) << "side " << side;
    double at = 0;
    EXPECT_LT(tonemeasure::WorstSpurDb(x, 44100, t.hz, 20000, &at), -90.0) << "side " << side << ", at " << at << " Hz";
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, ImportedTake,
                         ::testing::Values(Take{48000, 1000}, Take{48000, 18000}, Take{22050, 10000}, Take{96000, 5000}),
                         [](const auto& info) {
                           return std::to_string(info.param.rate) + "at" + std::to_string(int(info.param.hz));
                         });

TEST_F(AudioTracks, ImportedTakeOfAnotherRateKeepsItsTimingAndLength) {
  std::string in = dir + "/click.wav";
  WriteTake(in, 48000, 2.0, 0.0, 1);
  EXPECT_NEAR(a->MM_AudioLoad(0, 0.0, 0.0, in.c_str()), 1.0, 1e-9) << "two seconds: one bar";
  std::string out = dir + "/click-out.wav";
  ASSERT_EQ(a->MM_Save(win, 0x400, out.c_str(), MM_FILE_WAVE), 0);
  Sound s;
  ASSERT_TRUE(ReadWave(out, s));
  size_t peak = 0;
  for (size_t i = 0; i < s.frames(); ++i)
    if (std::fabs(s.samples[i * 2]) > std::fabs(s.samples[peak * 2])) peak = i;
  EXPECT_NEAR(double(peak), 44100.0, 1.0) << "the click stays at one second";
}

}  // namespace

namespace {

class Recording : public AudioTracks {};

TEST_F(Recording, TakeFromAWaveFileIntoARangeAfterTheCountIn) {
  a->MM_SetTempo(240);  // a bar a second
  std::string input = dir + "/voice.wav";
  WriteBars(input, {0.3f});  // two seconds of input
  setenv("HARMORA_RECORD_WAVE", input.c_str(), 1);
  ASSERT_EQ(a->MM_AudioNewTrack(), 1);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(a->MM_AudioRecord(win, 1, 1.0, 1.0, 2.0, 0), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1400));
  EXPECT_GT(a->MM_GetStreamVolume(MM_STREAM_INPUT_LEVEL), 0);  // the take is running
  MSG v = WaitFor(win, UM_RECORD_VOLUME, 500);
  EXPECT_EQ(v.message, unsigned(UM_RECORD_VOLUME));
  EXPECT_NEAR(double(v.wParam), 30, 2);
  MSG m = WaitFor(win, UM_RECORD_FINISHED, 4000);
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(m.message, unsigned(UM_RECORD_FINISHED));
  EXPECT_GT(took, 1.8);  // the count-in bar, then the bar of the range
  EXPECT_NEAR(a->MM_AudioGetLength(1), 2.0, 1e-9);
  EXPECT_EQ(a->MM_GetAudioVolume(1, 0.5), 0);
  EXPECT_NEAR(double(uint32_t(a->MM_GetAudioVolume(1, 1.02)) >> 16), 0.3 * 32767, 40);
  EXPECT_NEAR(double(uint32_t(a->MM_GetAudioVolume(1, 1.98)) >> 16), 0.3 * 32767, 40);
  unsetenv("HARMORA_RECORD_WAVE");
}

TEST_F(Recording, StopEndsTheTakeAndReportsIt) {
  a->MM_SetTempo(240);
  std::string input = dir + "/voice.wav";
  WriteBars(input, {0.3f, 0.3f});  // four seconds
  setenv("HARMORA_RECORD_WAVE", input.c_str(), 1);
  ASSERT_EQ(a->MM_AudioRecord(win, 0, 0.0, -1.0, -1.0, 0), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  a->MM_Stop();
  MSG m = WaitFor(win, UM_RECORD_FINISHED, 200);
  EXPECT_EQ(m.message, unsigned(UM_RECORD_FINISHED));
  double len = a->MM_AudioGetLength(0);
  EXPECT_GT(len, 0.3);
  EXPECT_LT(len, 1.2);
  EXPECT_NE(a->MM_AudioRecord(win, 9, 0.0, -1.0, -1.0, 0), 0);
  setenv("HARMORA_RECORD_WAVE", (dir + "/none.wav").c_str(), 1);
  EXPECT_NE(a->MM_AudioRecord(win, 0, 0.0, -1.0, -1.0, 0), 0);
  unsetenv("HARMORA_RECORD_WAVE");
}

}  // namespace
