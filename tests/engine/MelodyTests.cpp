// A sung melody, synthesised as harmonic tones with vibrato, imported as WAVE and MP3 and
// recognised as its notes.
#include <filesystem>

#include "EngineApi.h"
#include "SungTake.h"

namespace {

// Four bars of 4/4 in C major.
const std::vector<Sung> kTune = {{60, 1}, {64, 1}, {67, 1}, {64, 1}, {65, 1}, {69, 1}, {67, 2},
                                 {64, 1}, {62, 1}, {60, 1}, {62, 1}, {64, 4}};

class Melody : public EngineTest {
 protected:
  Melody() : EngineTest(100) {}
  void ExpectTune() {
    int key = -1;
    int n = a->MM_GetMelodyNotes(nullptr, nullptr, &key);
    ASSERT_EQ(n, int(kTune.size()));
    EXPECT_EQ(key, 0);
    std::vector<uint8_t> p(static_cast<size_t>(n));
    std::vector<uint16_t> l(static_cast<size_t>(n));
    a->MM_GetMelodyNotes(p.data(), l.data(), nullptr);
    for (size_t i = 0; i < kTune.size(); ++i) {
      EXPECT_EQ(p[i], kTune[i].pitch) << "note " << i;
      EXPECT_EQ(l[i], kTune[i].quarters * 192) << "note " << i;
    }
    int first = -1, bars = -1;
    EXPECT_EQ(a->MM_GetMelodyBars(&first, &bars), 4);
    EXPECT_EQ(first, 0);
  }
};

TEST_F(Melody, SungWaveBecomesItsNotes) {
  auto audio = SingTake(kTune, 100);
  std::string path = dir + "/sung.wav";
  ASSERT_TRUE(WriteWave(path, audio, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  ASSERT_EQ(a->MM_LoadAudio(win, path.c_str(), 1, 0, 100), 0);
  ExpectTune();
  EXPECT_GT(a->MM_AudioGetLength(0), 4.0);  // the take is the first audio track
  auto msgs = Drain(win);
  EXPECT_TRUE(std::any_of(msgs.begin(), msgs.end(), [](const MSG& m) { return m.message == UM_JOB_RANGE; }));
  // The melody and the take survive the project file.
  std::string project = dir + "/song.hpj";
  FILE* pf = std::fopen(project.c_str(), "wb");
  std::fputs("program", pf);
  std::fclose(pf);
  int added = a->MM_SaveProject(0, 0, project.c_str());
  EXPECT_EQ(std::filesystem::file_size(project), size_t(7 + added));
  a->MM_ResetProject();
  EXPECT_EQ(a->MM_GetMelodyNotes(nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(a->MM_LoadProject(0, 0, project.c_str(), 7, 0x50007), 0);
  ExpectTune();
  EXPECT_GT(a->MM_AudioGetLength(0), 4.0);
  EXPECT_NE(a->MM_LoadAudio(win, (dir + "/none.wav").c_str(), 1, 0, 100), 0);
  EXPECT_NE(a->MM_LoadAudio(win, path.c_str(), 1, 7, 100), 0);
}

// A song without a melody saved (the engine's part of an empty song) and loaded back: asked
// for its notes, the engine copies nothing into the caller's arrays.
TEST_F(Melody, ASongWithoutAMelodyGivesNoNotes) {
  std::string project = dir + "/empty.hpj";
  FILE* pf = std::fopen(project.c_str(), "wb");
  std::fputs("program", pf);
  std::fclose(pf);
  EXPECT_EQ(a->MM_SaveProject(0, 0, project.c_str()), 72) << "the engine's part of an empty song";
  a->MM_ResetProject();
  ASSERT_EQ(a->MM_LoadProject(0, 0, project.c_str(), 7, 0x50007), 0);
  uint8_t pitches[2] = {11, 12};
  uint16_t lengths[2] = {13, 14};
  int key = -7;
  EXPECT_EQ(a->MM_GetMelodyNotes(pitches, lengths, &key), 0);
  EXPECT_EQ(pitches[0], 11);
  EXPECT_EQ(lengths[0], 13);
  EXPECT_EQ(key, -7);
}

TEST_F(Melody, SungMp3BecomesItsNotes) {
  // The engine's own MP3 writer makes the file: the sung take rendered through a track.
  auto audio = SingTake(kTune, 100);
  std::string wav = dir + "/sung.wav", mp3 = dir + "/sung.mp3";
  ASSERT_TRUE(WriteWave(wav, audio));
  a->MM_SetTempo(100);
  ASSERT_GT(a->MM_AudioLoad(0, 0.0, 0.0, wav.c_str()), 0.0);
  ASSERT_EQ(a->MM_Save(win, 0x400 | 1, mp3.c_str(), MM_FILE_MP3), 0);
  a->MM_ResetProject();
  ASSERT_EQ(a->MM_LoadAudio(win, mp3.c_str(), 0, 0, 100), 0);
  ExpectTune();
}

}  // namespace
