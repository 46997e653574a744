// From the singer to the notes: a sung melody recorded on the first audio track after the
// count-in, recognised when the take ends, and read back as its bars and notes.
#include <filesystem>

#include "EngineApi.h"
#include "SungTake.h"

namespace {

// Four bars of 4/4 in G major.
const std::vector<Sung> kSong = {{67, 1}, {71, 1}, {74, 2}, {72, 1}, {71, 1}, {69, 2},
                                 {67, 1}, {69, 1}, {71, 1}, {66, 1}, {67, 4}};

// A voice: six harmonics falling off, vibrato of a fifth of a semitone at 5.5 Hz, a soft
// onset and a breath before each next note, a little noise throughout.
std::vector<float> Voice(const std::vector<Sung>& song, int tempo) {
  return SingTake(song, tempo, VoiceShape{6, 2, 0.3, 600, 11, 44100 / 2});
}

TEST(RecordedMelody, ASungTakeAfterTheCountInBecomesItsNotes) {
  EngineApi* a = &Api();
  ASSERT_NE(a->module, nullptr);
  a->MM_Stop();
  a->MM_ResetProject();
  const int tempo = 150;
  a->MM_SetTempo(tempo);
  a->MM_SetTimeSignature(0);
  a->MM_SetRecordAutoAdjust(0);
  a->MM_SetRecordMoniter(0);
  a->MM_SetStreamVolume(MM_STREAM_RECORD, 1.0f);
  a->MM_SetStreamVolume(MM_STREAM_PLAYBACK, 1.0f);
  std::string dir = TempDir();
  std::string path = dir + "/sung.wav";
  auto voice = Voice(kSong, tempo);
  ASSERT_TRUE(WriteWave(path, voice, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  setenv("HARMORA_RECORD_WAVE", path.c_str(), 1);
  HWND win = CreateMessageWindow();

  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(a->MM_AudioRecord(win, 0, 0.0, -1.0, -1.0, 0), 0);
  // The count-in bar is heard while nothing is taken yet.
  uint32_t countIn = 0;
  for (int i = 0; i < 100; ++i) {
    countIn = std::max(countIn, MM_LEVEL_UPPER(uint32_t(a->MM_GetStreamVolume(MM_STREAM_OUTPUT_LEVEL))));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(countIn, 100u) << "the count-in clicks";
  EXPECT_EQ(MM_LEVEL_UPPER(uint32_t(a->MM_GetStreamVolume(MM_STREAM_INPUT_LEVEL))), 0u);
  MSG m = WaitFor(win, UM_RECORD_FINISHED, 15000);
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_EQ(m.message, unsigned(UM_RECORD_FINISHED));
  double barSeconds = 4 * 60.0 / tempo;
  double fileSeconds = double(voice.size() / 2) / 44100;
  EXPECT_GT(took, barSeconds + fileSeconds - 0.2);  // a bar of count-in, then the whole take
  EXPECT_NEAR(a->MM_AudioGetLength(0), fileSeconds / barSeconds, 0.05);  // the take starts at bar 0

  int key = -1;
  int n = a->MM_GetMelodyNotes(nullptr, nullptr, &key);
  ASSERT_EQ(n, int(kSong.size()));
  EXPECT_EQ(key, 7);  // G
  std::vector<uint8_t> pitches(kSong.size());
  std::vector<uint16_t> lengths(kSong.size());
  ASSERT_EQ(a->MM_GetMelodyNotes(pitches.data(), lengths.data(), nullptr), n);
  for (size_t i = 0; i < kSong.size(); ++i) {
    EXPECT_EQ(pitches[i], kSong[i].pitch) << "note " << i;
    EXPECT_EQ(lengths[i], kSong[i].quarters * 192) << "note " << i;
  }
  int first = -1, bars = -1;
  EXPECT_EQ(a->MM_GetMelodyBars(&first, &bars), 4);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(bars, 4);

  unsetenv("HARMORA_RECORD_WAVE");
  a->MM_SetRecordAutoAdjust(1);
  DestroyMessageWindow(win);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
