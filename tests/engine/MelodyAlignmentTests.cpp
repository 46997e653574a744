// The melody track's audio and its recognised notes begin together. A sung take that starts
// with bars of room noise and a breath is imported, recorded after the count-in, loaded into
// track 0 or edited there; its first sung note sounds where the notes put the melody's first
// note, also after undo, redo and reopening the project.
#include <tuple>

#include "EngineApi.h"
#include "SungTake.h"

namespace {

struct Case {
  int tempo;
  int meter;  // 0 4/4, 1 3/4
  std::vector<Sung> tune;  // begins with a quarter rest, so the voice starts a beat in
};

const Case kCases[] = {
    {92, 0, {{-1, 1}, {60, 1}, {64, 1}, {67, 1}, {65, 1}, {69, 1}, {67, 2}, {64, 1}, {62, 1}, {60, 2}}},
    {138, 1, {{-1, 1}, {67, 1}, {64, 1}, {65, 1}, {62, 1}, {67, 1}, {64, 1}, {62, 1}, {59, 1}, {60, 3}}},
};

const int kFirstTrack = 0;

using Param = std::tuple<int, int>;  // case, bars of noise before the take

class Alignment : public EngineTest, public ::testing::WithParamInterface<Param> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    a->MM_SetTempo(c().tempo);
    a->MM_SetTimeSignature(c().meter);
    take = dir + "/take.wav";
    ASSERT_TRUE(WriteWave(take, InARoom(SingTake(c().tune, c().tempo), noise(), BeatFrames() * Beats(), size_t(BeatFrames()))));
  }

  const Case& c() const { return kCases[std::get<0>(GetParam())]; }
  int noise() const { return std::get<1>(GetParam()); }
  int Beats() const { return c().meter == 0 ? 4 : 3; }
  double BeatFrames() const { return 60.0 / c().tempo * 44100; }
  int TuneBars() const {
    int q = 0;
    for (const Sung& n : c().tune) q += n.quarters;
    return (q + Beats() - 1) / Beats();
  }

  // Where the notes put the first sung note, in seconds from bar 0; the sung notes are the tune's.
  double FirstNoteSeconds() {
    std::vector<int> sung, tune;
    uint32_t ticks = 0;
    for (uint32_t n : Notes()) {
      if (n >> 16 != 0x80) sung.push_back(int(n >> 16));
      else if (sung.empty()) ticks += n & 0xFFFF;
    }
    for (const Sung& s : c().tune)
      if (s.pitch >= 0) tune.push_back(s.pitch);
    EXPECT_EQ(sung, tune);
    return ticks / 192.0 * 60.0 / c().tempo;
  }

  // The first onset of track 0 as the engine renders it: the first 5 ms well above the room.
  double RenderedOnset() {
    std::string out = dir + "/track0.wav";
    EXPECT_EQ(a->MM_Save(win, MM_SELECT_RECORDINGS | (kFirstTrack + 1), out.c_str(), MM_FILE_WAVE), 0);
    Sound s;
    if (!ReadWave(out, s)) return -1.0;
    const size_t window = 220;
    for (size_t i = 0; i + window <= s.frames(); i += window / 2)
      if (s.Rms(i, i + window) > 0.08) return double(i) / s.rate;
    return -1.0;
  }

  // Bar 0 of track 0 as the program reads it into its melody track: the voice, not the room.
  uint32_t FirstBarPeak() {
    uint32_t peak = 0;
    for (int s = 0; s < 120; ++s)
      peak = std::max(peak, MM_LEVEL_UPPER(uint32_t(a->MM_GetAudioVolume(kFirstTrack, s / 120.0))));
    return peak;
  }

  void ExpectAligned(const char* when, double beatsIn = 1.0) {
    SCOPED_TRACE(when);
    double note = FirstNoteSeconds();
    EXPECT_NEAR(note, beatsIn * 60.0 / c().tempo, 0.05) << "the notes begin at the melody's first bar";
    EXPECT_NEAR(RenderedOnset(), note, 0.05) << "the voice sounds with its first note";
    EXPECT_GT(FirstBarPeak(), 32767u / 5) << "bar 0 holds the voice";
    Drain(win);
  }

  // What the program does after a recording, an audio file or an edit on track 0: it takes the
  // bars before the melody from the engine's track as from its own. The notes stay.
  void ProgramTrims() {
    int first = -1, bars = -1;
    a->MM_GetMelodyBars(&first, &bars);
    auto notes = Notes();
    if (first > 0) {
      ASSERT_EQ(a->MM_AudioMove(-1, 0.0, kFirstTrack, 0.0, first, 3), 0);
    }
    ExpectBars(0, bars);
    EXPECT_EQ(Notes(), notes);
  }

  // The melody's notes, pitch << 16 | length.
  std::vector<uint32_t> Notes() {
    int n = a->MM_GetMelodyNotes(nullptr, nullptr, nullptr);
    std::vector<uint8_t> p(size_t(std::max(n, 0)));
    std::vector<uint16_t> l(p.size());
    a->MM_GetMelodyNotes(p.data(), l.data(), nullptr);
    std::vector<uint32_t> out;
    for (size_t i = 0; i < p.size(); ++i) out.push_back(uint32_t(p[i]) << 16 | l[i]);
    return out;
  }

  void ExpectBars(int first, int bars) {
    int f = -1, n = -1;
    EXPECT_EQ(a->MM_GetMelodyBars(&f, &n), bars);
    EXPECT_EQ(f, first);
    EXPECT_EQ(n, bars);
  }

  void ExpectReopenedAligned() {
    std::string project = dir + "/song.hpj";
    FILE* f = std::fopen(project.c_str(), "wb");
    std::fputs("program", f);
    std::fclose(f);
    ASSERT_GT(a->MM_SaveProject(0, 0, project.c_str()), 0);
    a->MM_ResetProject();
    ASSERT_EQ(a->MM_LoadProject(0, 0, project.c_str(), 7, 0x50007), 0);
    ExpectBars(0, TuneBars());
    ExpectAligned("reopened");
  }

  void ExpectUndoRedoAligned() {
    ASSERT_EQ(a->MM_Undo(1), 0);
    EXPECT_LT(a->MM_AudioGetLength(kFirstTrack), 0.0) << "the melody track was empty before";
    ASSERT_EQ(a->MM_Undo(0), 0);
    ExpectAligned("redone");
  }

  std::string take;
};

TEST_P(Alignment, ImportedWaveStartsAtTheMelody) {
  ASSERT_EQ(a->MM_LoadAudio(win, take.c_str(), 1, c().meter, c().tempo), 0);
  ExpectBars(0, TuneBars());
  ExpectAligned("imported");
  ExpectReopenedAligned();
}

TEST_P(Alignment, ImportedMp3StartsAtTheMelody) {
  // The engine's own MP3 writer makes the file from the take on a track.
  std::string mp3 = dir + "/take.mp3";
  ASSERT_GT(a->MM_AudioLoad(kFirstTrack, 0.0, 0.0, take.c_str()), 0.0);
  ASSERT_EQ(a->MM_Save(win, MM_SELECT_RECORDINGS | (kFirstTrack + 1), mp3.c_str(), MM_FILE_MP3), 0);
  a->MM_ResetProject();
  ASSERT_EQ(a->MM_LoadAudio(win, mp3.c_str(), 0, c().meter, c().tempo), 0);
  ExpectBars(0, TuneBars());
  ExpectAligned("imported");
}

TEST_P(Alignment, RecordedAfterTheCountInAndTrimmedByTheProgram) {
  a->MM_SetRecordAutoAdjust(0);
  a->MM_SetRecordMoniter(0);
  a->MM_SetStreamVolume(MM_STREAM_RECORD, 1.0f);
  setenv("HARMORA_RECORD_WAVE", take.c_str(), 1);
  int track = kFirstTrack;
  ASSERT_EQ(a->MM_AddUndoBefore(1, &track), 0);
  ASSERT_EQ(a->MM_AudioRecord(win, kFirstTrack, 0.0, -1.0, -1.0, 0), 0);
  double barSeconds = Beats() * 60.0 / c().tempo;
  int ms = int((2 + noise() + TuneBars()) * barSeconds * 1000) + 10000;
  MSG m = WaitFor(win, UM_RECORD_FINISHED, ms);
  unsetenv("HARMORA_RECORD_WAVE");
  a->MM_SetRecordAutoAdjust(1);
  ASSERT_EQ(m.message, unsigned(UM_RECORD_FINISHED));
  // The engine keeps the whole take; the program's trim reaches it inside the undo bracket.
  ExpectBars(noise(), TuneBars());
  if (noise() > 0) {
    EXPECT_LT(FirstBarPeak(), 32767u / 5) << "the room, before the program's trim";
  }
  ProgramTrims();
  ASSERT_EQ(a->MM_AddUndoAfter(1, &track), 0);
  ExpectAligned("recorded");
  ExpectUndoRedoAligned();
  ExpectReopenedAligned();
}

TEST_P(Alignment, LoadedIntoTheMelodyTrackAndTrimmedByTheProgram) {
  int track = kFirstTrack;
  ASSERT_EQ(a->MM_AddUndoBefore(1, &track), 0);
  ASSERT_GT(a->MM_AudioLoad(kFirstTrack, 1.0, 0.0, take.c_str()), 0.0);
  ExpectBars(1 + noise(), TuneBars());  // the file went in at bar 1
  ProgramTrims();
  // The bars after the melody may go too; they hold no note.
  auto notes = Notes();
  ASSERT_EQ(a->MM_AudioMove(-1, 0.0, kFirstTrack, TuneBars(), a->MM_AudioGetLength(kFirstTrack), 3), 0);
  ExpectBars(0, TuneBars());
  EXPECT_EQ(Notes(), notes);
  ASSERT_EQ(a->MM_AddUndoAfter(1, &track), 0);
  ExpectAligned("loaded at bar 1");
  ExpectUndoRedoAligned();
}

TEST_P(Alignment, AnEditOfTheMelodyTrackIsRecognisedAgain) {
  ASSERT_EQ(a->MM_LoadAudio(win, take.c_str(), 1, c().meter, c().tempo), 0);
  // A bar of silence in front: the melody begins a bar later, which the program trims.
  ASSERT_EQ(a->MM_AudioMove(kFirstTrack, 0.0, -1, 0.0, 1.0, 2), 0);
  ExpectBars(1, TuneBars());
  ProgramTrims();
  ExpectAligned("a bar inserted and trimmed");
  // A beat of silence in front moves the notes a beat on; no whole bar to trim.
  ASSERT_EQ(a->MM_AudioMove(kFirstTrack, 0.0, -1, 0.0, 1.0 / Beats(), 2), 0);
  int first = -1;
  EXPECT_EQ(a->MM_GetMelodyBars(&first, nullptr), TuneBars() + 1);  // the tune fills its last bar
  EXPECT_EQ(first, 0);
  ExpectAligned("a beat inserted", 2.0);
  // Silence over all of it: no melody is left, however long the one before.
  ASSERT_EQ(a->MM_AudioMove(-1, 0.0, kFirstTrack, 0.0, a->MM_AudioGetLength(kFirstTrack), 6), 0);
  EXPECT_EQ(a->MM_GetMelodyBars(nullptr, nullptr), 0);
  EXPECT_EQ(a->MM_GetMelodyNotes(nullptr, nullptr, nullptr), 0);
}

INSTANTIATE_TEST_SUITE_P(Takes, Alignment, ::testing::Combine(::testing::Values(0, 1), ::testing::Values(0, 1, 2)),
                         [](const ::testing::TestParamInfo<Param>& info) {
                           return "Tempo" + std::to_string(kCases[std::get<0>(info.param)].tempo) + "Noise" +
                                  std::to_string(std::get<1>(info.param));
                         });

// A MIDI melody has no audio of its own: the notes begin in its first bar with a note, and
// edits of the (empty) melody track leave them alone.
TEST_F(EngineTest, MidiMelodyBeginsAtItsFirstBar) {
  std::string take = dir + "/take.wav";
  ASSERT_TRUE(WriteWave(take, SingTake({{60, 4}}, 120)));
  ASSERT_GT(a->MM_AudioLoad(kFirstTrack, 0.0, 0.0, take.c_str()), 0.0);
  // Two empty bars of 4/4, then a beat of rest and the tune.
  std::vector<Note> notes;
  for (const Note& n : Tune(2)) notes.push_back({n.tick + 2 * 768 + 192, n.length, n.channel, n.pitch, n.velocity});
  std::string path = dir + "/melody.mid";
  ASSERT_TRUE(WriteBytes(path, MelodyFile(4, notes)));
  ASSERT_EQ(a->MM_LoadMidiMelody(win, path.c_str()), 0);
  EXPECT_LT(a->MM_AudioGetLength(kFirstTrack), 0.0) << "the old take left the melody track";
  auto expect = [&] {
    int first = -1, bars = -1;
    EXPECT_EQ(a->MM_GetMelodyBars(&first, &bars), 3);
    EXPECT_EQ(first, 0);
    int n = a->MM_GetMelodyNotes(nullptr, nullptr, nullptr);
    ASSERT_GE(n, 2);
    std::vector<uint8_t> p(static_cast<size_t>(n));
    std::vector<uint16_t> l(static_cast<size_t>(n));
    a->MM_GetMelodyNotes(p.data(), l.data(), nullptr);
    EXPECT_EQ(p[0], 0x80);
    EXPECT_EQ(l[0], 192) << "a beat of rest, the empty bars gone";
    EXPECT_EQ(p[1], 60);
  };
  expect();
  ASSERT_EQ(a->MM_AudioMove(kFirstTrack, 0.0, -1, 0.0, 1.0, 2), 0);
  expect();
}

}  // namespace
