// Phrases and chords through MA_SetMelodyNotes and MA_MelodyAnalysis: whole melodies per
// meter, the calling rules, and the cases the analysis refuses.
#include <set>

#include "Melodies.h"

namespace ks {
namespace {

// Checks phrase cuts and chords by storing a melody, analysing it in a key and comparing the rows
// and phrase ends with expected ones. The library keeps its last analysis, so many tests depend on
// call order: a first call for a key computes, a later one answers from the store or takes the
// caller's phrase list. Trace lines tell the two apart, since a stored answer writes none. Buffers
// are filled with a marker byte that is no valid root or minor flag, so a write outside the
// expected range shows up.
constexpr uint8_t kFill = 0xEE;

struct SongCase {
  const char* name;
  Melody melody;
  int beats;  // slots the library fills in every row
  int key;
  // Each entry is the index of a phrase's last bar: {7, 15} means bars 0 to 7 and 8 to 15.
  std::vector<int32_t> phrases;
  std::vector<std::string> bars;
};

// Keys are major tonics, so the A minor song expects 0, its relative C major. The pickup song
// expects {0, 8}: the pickup bar forms a phrase of its own, followed by bars 1 to 8.
std::vector<SongCase> SongCases() {
  return {
      {"FolkSong44",
       FolkSong(),
       4,
       0,
       {7, 15},
       {"C C C C", "Am Am Em Em", "F F F F", "G G G G", "C C Am Am", "Dm Dm G G", "F F G G",
        "C C C C", "C C C C", "Am Am Em Em", "F F F F", "G G G G", "C C Am Am", "Dm Dm Em Em",
        "Dm Dm G G", "C C C C"}},
      {"Waltz34", Waltz(), 3, 7, {7}, {"G G G", "D D D", "C C C", "D D D", "Em Em Em", "Am Am Am", "D D D", "G G G"}},
      {"March24", March(), 2, 5, {7}, {"F F", "Am Am", "A# A#", "C C", "Dm Dm", "Gm Gm", "C C", "F F"}},
      {"TripletJig68", Jig(), 3, 2, {7}, {"D D D", "Bm Bm Bm", "G G G", "A A A", "Bm Bm Bm", "Em Em Em", "A A A", "D D D"}},
      {"MinorCadence44",
       MinorSong(),
       4,
       0,
       {7},
       {"Am Am Am Am", "Em Em Em Em", "F F F F", "Em Em Em Em", "Am Am Am Am", "Dm Dm Dm Dm",
        "Em Em Em Em", "Am Am Am Am"}},
      {"PickupBar44",
       PickupSong(),
       4,
       0,
       {0, 8},
       {"C C C C", "C C Am Am", "Dm Dm Dm Dm", "G G C C", "G G G G", "C C Am Am", "Dm Dm Dm Dm",
        "G G G G", "C C C C"}},
      {"RepeatedFourBars44",
       RepeatedPhrase(4),
       4,
       0,
       {7, 15},
       {"C C C C", "Am Am Dm Dm", "G G C C", "G G C C", "C C C C", "Am Am Dm Dm", "G G C C",
        "G G C C", "C C C C", "Am Am Dm Dm", "G G C C", "G G C C", "C C C C", "Am Am Dm Dm",
        "G G C C", "G G C C"}},
  };
}

// The parameter is an index into SongCases. The range is taken from the table's size, so a new row
// there becomes a test without further changes.
class SongTable : public KeyscopeTest, public ::testing::WithParamInterface<int> {};

TEST_P(SongTable, KeyPhrasesAndChords) {
  const SongCase c = SongCases()[size_t(GetParam())];
  const int key = c.melody.Key();
  ASSERT_EQ(key, c.key);
  ASSERT_EQ(c.melody.Set(), 0);
  // 64 rows are more than the longest song's 16 bars, which leaves the untouched row that the last
  // check reads.
  Analysis a = Analyse(key, 64, kFill);
  ASSERT_EQ(a.result, 0);
  EXPECT_EQ(a.phrases, c.phrases);
  ASSERT_EQ(a.bars, int(c.bars.size()));
  for (int i = 0; i < a.bars; ++i) {
    EXPECT_EQ(a.Bar(i, c.beats), c.bars[size_t(i)]) << "bar " << i;
    for (int s = c.beats; s < 4; ++s) {  // slots past the meter's beats keep the caller's bytes
      EXPECT_EQ(a.rows[size_t(i)].root[s], kFill) << "bar " << i << " slot " << s;
      EXPECT_EQ(a.rows[size_t(i)].minor[s], kFill) << "bar " << i << " slot " << s;
    }
  }
  EXPECT_EQ(a.rows[size_t(a.bars)].root[0], kFill);  // nothing past the last bar
}
INSTANTIATE_TEST_SUITE_P(Songs, SongTable, ::testing::Range(0, int(SongCases().size())),
                         [](const auto& info) { return std::string(SongCases()[size_t(info.param)].name); });

TEST_F(KeyscopeTest, TheFolkSongTracesItsSteps) {
  // The capture has to be alive before the analysis runs, as it sees only lines written during its
  // lifetime.
  TraceLines trace;
  ASSERT_EQ(FolkSong().Set(), 0);
  Analyse(0);
  EXPECT_TRUE(trace.Has("\n长音基准：tkLong = 752.\n"));
  EXPECT_TRUE(trace.Has("\n全曲调性： major\n"));
  EXPECT_TRUE(trace.Has("\n///////////////////// 小节反复分段结果 ///////////////////\n7\t15\t\n"));
  EXPECT_TRUE(trace.Has("\n///////////////////// 最终分段结果 ///////////////////\n7\t15\t\n"));
  // Two chords per bar as scale degrees counted from 0, for bars 0 to 7. The second bar's 5 and 2
  // are Am and Em in C major, the same chords the song table expects there.
  EXPECT_TRUE(trace.Has("\n///////////////////// 第 0 段分句和弦 ///////////////////\n"
                        "0\t0\t5\t2\t3\t3\t4\t4\t0\t5\t1\t4\t3\t4\t0\t0\t\n"));
}

TEST_F(KeyscopeTest, AnalysisWithoutAMelodyFails) {
  EXPECT_EQ(Analyse(0).result, -1);
  ASSERT_EQ(FolkSong().Set(), 0);
  EXPECT_EQ(Analyse(0).result, 0);
  // Release drops the stored melody, so the next analysis is refused just like the one before any
  // Set.
  EXPECT_EQ(Api::Get().Release(), 0);
  EXPECT_EQ(Analyse(0).result, -1);
}

// Valid keys are 0 to 11. A refusal must leave the counts at 0 and the rows unwritten, and the
// stored melody must still be there for the final call.
TEST_F(KeyscopeTest, AKeyOutsideTheOctaveIsRefusedAndTouchesNothing) {
  ASSERT_EQ(FolkSong().Set(), 0);
  for (int key : {-1, 12, 100, -128}) {
    SCOPED_TRACE(key);
    Analysis a = Analyse(key, 32, kFill);
    EXPECT_EQ(a.result, -1);
    EXPECT_EQ(a.bars, 0);
    EXPECT_TRUE(a.phrases.empty());
    EXPECT_EQ(a.rows[0].root[0], kFill);
  }
  EXPECT_EQ(Analyse(0).bars, 16);
}

TEST_F(KeyscopeTest, NullCountsOrBuffersAreRefused) {
  ASSERT_EQ(FolkSong().Set(), 0);
  std::vector<ChordRow> rows(16);
  std::vector<int32_t> ends(16);
  auto* r = reinterpret_cast<uint8_t*>(rows.data());
  int bars = 0, phrases = 0;
  Api& api = Api::Get();
  // Both count pointers are required. A buffer is required when its count comes in as 0, because
  // that asks the library to fill it.
  EXPECT_EQ(api.MelodyAnalysis(0, nullptr, r, &phrases, ends.data()), -1);
  EXPECT_EQ(api.MelodyAnalysis(0, &bars, r, nullptr, ends.data()), -1);
  EXPECT_EQ(api.MelodyAnalysis(0, &bars, nullptr, &phrases, ends.data()), -1);
  EXPECT_EQ(api.MelodyAnalysis(0, &bars, r, &phrases, nullptr), -1);
  // Buffers that will not be touched may be null.
  bars = 1;
  // With bars at 1 no rows are written, so the null is accepted. The phrase count is still 0 after
  // the refusals above, so the phrase ends are written and the count becomes 2.
  EXPECT_EQ(api.MelodyAnalysis(0, &bars, nullptr, &phrases, ends.data()), 0);
  EXPECT_EQ(phrases, 2);
}

TEST_F(KeyscopeTest, TheSameKeyTwiceAnswersFromTheStoredAnalysis) {
  ASSERT_EQ(FolkSong().Set(), 0);
  Analysis first = Analyse(0);
  // Started after the first analysis, so that only lines of the second call could appear in it.
  TraceLines trace;
  Analysis second = Analyse(0);
  EXPECT_EQ(second.phrases, first.phrases);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(second.Bar(i, 4), first.Bar(i, 4));
  EXPECT_TRUE(trace.Lines().empty());  // no step ran again
}

TEST_F(KeyscopeTest, AnotherKeyAnalysesAgain) {
  ASSERT_EQ(FolkSong().Set(), 0);
  Analysis inC = Analyse(0);
  TraceLines trace;
  // Only one key's analysis answers from the store; asking for 9 after 0 runs the steps again, as
  // the tkLong line shows.
  Analysis inA = Analyse(9);
  EXPECT_TRUE(trace.Has("tkLong"));
  EXPECT_EQ(inA.bars, 16);
  EXPECT_NE(inA.Bar(0, 4), inC.Bar(0, 4));
}

// The caller's phrase list: ignored on the first call for a key, taken on a later one.
TEST_F(KeyscopeTest, CallerPhrasesChooseTheChordsAgainOnTheSameCall) {
  ASSERT_EQ(FolkSong().Set(), 0);
  std::vector<ChordRow> rows(16);
  auto* r = reinterpret_cast<uint8_t*>(rows.data());
  std::vector<int32_t> mine = {3, 15};
  int bars = 0, phrases = 2;
  // This is the first call for key 0 on this melody, so the list {3, 15} is not used and the
  // library cuts its own phrases at 7 and 15.
  ASSERT_EQ(Api::Get().MelodyAnalysis(0, &bars, r, &phrases, mine.data()), 0);
  EXPECT_EQ(phrases, 2);  // never written when given
  EXPECT_EQ(Analyse(0).phrases, (std::vector<int32_t>{7, 15}));

  Analysis before = Analyse(0);
  // The first call wrote 16 into bars. Without this reset the count would be above zero and the
  // rows would not be filled again.
  bars = 0;
  phrases = 2;
  ASSERT_EQ(Api::Get().MelodyAnalysis(0, &bars, r, &phrases, mine.data()), 0);
  EXPECT_EQ(bars, 16);
  EXPECT_EQ(mine, (std::vector<int32_t>{3, 15}));
  // Zero counts read back what the library stored, which shows that the caller's list replaced its
  // own phrases and did not just shape one answer.
  Analysis after = Analyse(0);
  EXPECT_EQ(after.phrases, (std::vector<int32_t>{3, 15}));
  bool changed = false;
  for (int i = 0; i < 16; ++i) {
    // Wraps the raw rows only to use Bar for the comparison; its other fields stay at their
    // defaults.
    Analysis fromCall;
    fromCall.rows = rows;
    EXPECT_EQ(fromCall.Bar(i, 4), after.Bar(i, 4));
    // At least one bar has to differ, otherwise the new phrase ends would not have reached the
    // choice of chords.
    changed |= after.Bar(i, 4) != before.Bar(i, 4);
  }
  EXPECT_TRUE(changed);
}

TEST_F(KeyscopeTest, APhraseListThatDoesNotCutTheBarsInOrderIsIgnored) {
  ASSERT_EQ(FolkSong().Set(), 0);
  // This analysis must come first: a list given on the first call for a key is ignored whatever it
  // holds, and the test would then prove nothing.
  Analysis before = Analyse(0);
  // The lists break the order by a repeat (3, 3), a step back (7, 3) or (15, 7), or leave the
  // range 0 to 15 with -1, 16 or 20. The call still succeeds and the earlier phrases and chords
  // stay.
  const std::vector<std::vector<int32_t>> bad = {
      {3, 3, 15}, {7, 3, 15}, {7, 16}, {-1, 15}, {15, 7}, {0, 16, 20}};
  for (const auto& list : bad) {
    std::vector<int32_t> ends = list;
    std::vector<ChordRow> rows(16);
    int bars = 0, phrases = int(ends.size());
    ASSERT_EQ(Api::Get().MelodyAnalysis(0, &bars, reinterpret_cast<uint8_t*>(rows.data()),
                                        &phrases, ends.data()),
              0);
    Analysis after = Analyse(0);
    EXPECT_EQ(after.phrases, before.phrases);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after.Bar(i, 4), before.Bar(i, 4));
  }
}

// A list that stops short of the last bar, or that does not set the pickup bar apart, still
// gets a chord on every bar.
TEST_F(KeyscopeTest, CallerPhrasesThatLeaveBarsOutStillChordEveryBar) {
  struct Case {
    const char* name;
    Melody melody;
    std::vector<int32_t> ends;
  };
  const Case cases[] = {
      {"ends before the last bar", FolkSong(), {3, 9}},
      {"pickup bar inside the first phrase", PickupSong(), {4, 8}},
      {"pickup song ending early", PickupSong(), {0, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Api::Get().Release();
    ASSERT_EQ(c.melody.Set(), 0);
    // Runs the library's own analysis first, so that the list below is taken, and supplies the bar
    // count for the buffer.
    Analysis own = Analyse(0);
    std::vector<int32_t> ends = c.ends;
    // One row more than the bars, kept as a marker for a write past the end.
    std::vector<ChordRow> rows(size_t(own.bars) + 1, ChordRow{{kFill, kFill, kFill, kFill}, {kFill, kFill, kFill, kFill}});
    int bars = 0, phrases = int(ends.size());
    ASSERT_EQ(Api::Get().MelodyAnalysis(0, &bars, reinterpret_cast<uint8_t*>(rows.data()),
                                        &phrases, ends.data()),
              0);
    ASSERT_EQ(bars, own.bars);
    for (int i = 0; i < bars; ++i)
      for (int s = 0; s < 4; ++s) {
        EXPECT_LT(rows[size_t(i)].root[s], 12) << "bar " << i;
        EXPECT_LE(rows[size_t(i)].minor[s], 1) << "bar " << i;
      }
    EXPECT_EQ(rows[size_t(bars)].root[0], kFill);
    Analysis after = Analyse(0);
    std::vector<int32_t> expected = c.ends;
    // Only the pickup song starts with a rest. Its list {4, 8} comes back as {0, 8}, while {0, 5}
    // already has the 0. The folk song's {3, 9} comes back as given, without an added end at bar
    // 15.
    if (c.melody.pitches[0] == R) expected[0] = 0;  // the pickup bar is reported as phrase 0
    EXPECT_EQ(after.phrases, expected);
  }
}

TEST_F(KeyscopeTest, ACountAboveZeroLeavesRowsAndCountAlone) {
  ASSERT_EQ(FolkSong().Set(), 0);
  std::vector<ChordRow> rows(16, ChordRow{{kFill, kFill, kFill, kFill}, {kFill, kFill, kFill, kFill}});
  std::vector<int32_t> ends(16, -7);
  // The two counts act separately: 5 leaves rows and bars alone, while 0 asks for the phrase ends
  // and their count.
  int bars = 5, phrases = 0;
  ASSERT_EQ(Api::Get().MelodyAnalysis(0, &bars, reinterpret_cast<uint8_t*>(rows.data()), &phrases,
                                      ends.data()),
            0);
  EXPECT_EQ(bars, 5);
  EXPECT_EQ(rows[0].root[0], kFill);
  EXPECT_EQ(phrases, 2);
  EXPECT_EQ(ends[1], 15);
}

TEST_F(KeyscopeTest, SameNotesKeepTheAnalysisOtherNotesResetIt) {
  Melody song = FolkSong();
  ASSERT_EQ(song.Set(), 0);
  // Completes the first call for key 0, so that the next one takes the list {3, 15}.
  Analyse(0);
  std::vector<int32_t> mine = {3, 15};
  std::vector<ChordRow> rows(16);
  int bars = 0, phrases = 2;
  ASSERT_EQ(Api::Get().MelodyAnalysis(0, &bars, reinterpret_cast<uint8_t*>(rows.data()), &phrases,
                                      mine.data()),
            0);
  Analysis chosen = Analyse(0);

  ASSERT_EQ(song.Set(), 0);  // the same notes: the caller's phrases and their chords stay
  TraceLines trace;
  Analysis kept = Analyse(0);
  EXPECT_TRUE(trace.Lines().empty());
  EXPECT_EQ(kept.phrases, (std::vector<int32_t>{3, 15}));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(kept.Bar(i, 4), chosen.Bar(i, 4));

  Melody changed = song;
  // Halving the first quarter and adding an eighth at the end keeps the total at 16 bars. The
  // notes differ all the same, so the caller's phrases are dropped and the library's 7 and 15
  // return.
  changed.lengths[0] = k8;  // one length differs
  changed.Add(C4, k8);
  ASSERT_EQ(changed.Set(), 0);
  Analysis fresh = Analyse(0);
  EXPECT_TRUE(trace.Has("tkLong"));
  EXPECT_EQ(fresh.phrases, (std::vector<int32_t>{7, 15}));
}

TEST_F(KeyscopeTest, TwoRestsGiveChordsWithTheBaseLongNoteThreshold) {
  TraceLines trace;
  ASSERT_EQ(Notes(MA_METER_4_4, {{R, k1}, {R, k1}}).Set(), 0);
  Analysis a = Analyse(0);
  ASSERT_EQ(a.result, 0);
  // 288 ticks are one and a half beats at 192 ticks per beat.
  EXPECT_TRUE(trace.Has("\n长音基准：tkLong = 288.\n"));
  EXPECT_EQ(a.phrases, (std::vector<int32_t>{0, 1}));  // a whole-bar rest is a pickup bar
  ASSERT_EQ(a.bars, 2);
  EXPECT_EQ(a.Bar(0, 4), "C C C C");
  EXPECT_EQ(a.Bar(1, 4), "G G G G");
}

TEST_F(KeyscopeTest, MoreThan256BarsAreAnalysedToTheLastBar) {
  Melody long_ = RepeatedPhrase(75);  // 300 bars
  ASSERT_EQ(long_.Set(), 0);
  // 75 times 4 bars give 300, so 400 rows leave room for the marker check on row 300.
  Analysis a = Analyse(0, 400, kFill);
  ASSERT_EQ(a.result, 0);
  ASSERT_EQ(a.bars, 300);
  ASSERT_FALSE(a.phrases.empty());
  EXPECT_EQ(a.phrases.back(), 299);
  // Starting at -1 makes the difference a length in bars for the first phrase too: an end of 7
  // gives 8. Ends must rise, and no phrase may exceed 11 bars.
  int previous = -1;
  for (int32_t end : a.phrases) {
    EXPECT_GT(end, previous);
    EXPECT_LE(end - previous, 11);
    previous = end;
  }
  for (int i = 0; i < 300; ++i) {
    for (int s = 0; s < 4; ++s) {
      EXPECT_LT(a.rows[size_t(i)].root[s], 12) << "bar " << i;
      EXPECT_LE(a.rows[size_t(i)].minor[s], 1) << "bar " << i;
    }
  }
  // Bars past 256 are not folded onto the first ones: the phrase repeats every four bars and
  // so do its chords, up to the end.
  EXPECT_EQ(a.Bar(296, 4), a.Bar(0, 4));
  // 296 and 299 are bars 0 and 3 of the last repeat, as 296 is a multiple of 4.
  EXPECT_EQ(a.Bar(299, 4), a.Bar(3, 4));
  EXPECT_EQ(a.rows[300].root[0], kFill);
}

TEST_F(KeyscopeTest, AnUnfinishedLastBarStillGetsAChord) {
  Melody m = Notes(MA_METER_4_4, {{C4, k4}, {E4, k4}, {G4, k4}, {E4, k4},  //
                                  {F4, k4}, {A4, k4}, {G4, k2},            //
                                  {C5, k4}});                              // a bar begun
  ASSERT_EQ(m.Set(), 0);
  Analysis a = Analyse(0, 8, kFill);
  // Nine beats in 4/4 are two full bars and one beat, and a begun bar counts as a whole one.
  ASSERT_EQ(a.bars, 3);
  for (int s = 0; s < 4; ++s) EXPECT_LT(a.rows[2].root[s], 12);
}

TEST_F(KeyscopeTest, OddMelodiesAreAnalysedWithoutHarm) {
  struct Case {
    const char* name;
    Melody melody;
    int bars;
  };
  Melody huge = Notes(MA_METER_4_4, {{C4, k4}, {E4, k4}, {G4, k4}});
  // Four beats of this size are 2^31 ticks, one more than a 32-bit signed integer holds. The three
  // quarters must still count as one begun bar.
  huge.tpb = 1 << 29;
  Melody low = Notes(MA_METER_3_4, {{-5, k4}, {-100, k2}, {C4, k2d}});
  // Bar counts are total ticks over ticks per bar, rounded up. The long rest gives 192 + 60000 +
  // 192 = 60384 ticks; over 384 that is 157.25, so 158 bars. Lengths of zero give no bar at all,
  // yet the melody is accepted.
  const Case cases[] = {
      {"lengths of zero", Notes(MA_METER_4_4, {{C4, 0}, {R, 0}}), 0},
      {"lengths of neither unit", Notes(MA_METER_4_4, {{C4, 100}, {E4, 100}, {R, 350}, {G4, 1000}}), 3},
      {"ticks per beat far above the lengths", huge, 1},
      {"pitches below the keyboard", low, 2},
      {"one long rest between notes", Notes(MA_METER_2_4, {{C4, k4}, {R, 60000}, {G4, k4}}), 158},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.melody.Set(), 0);
    Analysis a = Analyse(3, 200, kFill);
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.bars, c.bars);
    // A melody without bars has no last phrase end to look at.
    if (c.bars > 0) {
      ASSERT_FALSE(a.phrases.empty());
      EXPECT_EQ(a.phrases.back(), c.bars - 1);
    }
    for (int i = 0; i < a.bars; ++i) EXPECT_LT(a.rows[size_t(i)].root[0], 12);
    const int key = c.melody.Key();
    EXPECT_GE(key, 0);
    EXPECT_LE(key, 11);
    Api::Get().Release();
  }
}

// Melodies of random notes, meters, resolutions, keys and phrase lists: every answer stays
// inside its buffers and its ranges.
TEST_F(KeyscopeTest, RandomMelodiesStayInBounds) {
  // A fixed seed repeats the same melodies on every run with the same C library, so a failing
  // round can be reproduced.
  std::srand(20261221);
  auto rnd = [](int n) { return std::rand() % n; };
  const uint16_t units[] = {k16, k8, k4, k4d, k2, k2d, k1, k8t, k4t, 100, 7, 2000};
  for (int round = 0; round < 300; ++round) {
    Melody m;
    m.meter = rnd(4);
    // Every third round draws 12 to 511 ticks per beat, 12 being the lowest value accepted. The
    // note lengths do not follow, so they rarely fit the beat there.
    m.tpb = round % 3 == 0 ? 12 + rnd(500) : kTpb;
    const int count = 1 + rnd(round % 10 == 0 ? 700 : 60);
    for (int i = 0; i < count; ++i)
      m.Add(rnd(5) == 0 ? int8_t(R) : int8_t(40 + rnd(50)), units[rnd(12)]);
    // A single rest is refused as input, so a lone note is made to sound.
    if (count == 1) m.pitches[0] = C4;
    ASSERT_EQ(m.Set(), 0);
    const int key = m.Key();
    ASSERT_GE(key, 0);
    ASSERT_LE(key, 11);
    int64_t ticks = 0;
    for (uint16_t l : m.lengths) ticks += l;
    // Meter 0 has four beats per bar, 2 has two, and 1 and 3 have three. The 64-bit type keeps the
    // sums clear of overflow.
    const int64_t perBar = int64_t(m.tpb) * (m.meter == 0 ? 4 : m.meter == 2 ? 2 : 3);
    const int expectedBars = int((ticks + perBar - 1) / perBar);
    // The first call asks for the library's phrases in a random key, the second offers a list, and
    // the third uses the key found above. The second list is considered only if its random key
    // matches the first; otherwise the call is a first one for that key.
    for (int call = 0; call < 3; ++call) {
      const int k = call == 2 ? key : rnd(12);
      std::vector<ChordRow> rows(size_t(expectedBars) + 1,
                                 ChordRow{{kFill, kFill, kFill, kFill}, {kFill, kFill, kFill, kFill}});
      // The four extra entries hold the longest list offered below even when the melody has a
      // single bar.
      std::vector<int32_t> ends(size_t(expectedBars) + 4, -7);
      int phrases = 0;
      if (call == 1) {  // a list of the caller's, maybe unfit
        phrases = 1 + rnd(4);
        for (int i = 0; i < phrases; ++i) ends[size_t(i)] = rnd(40);
      }
      int bars = 0;
      ASSERT_EQ(Api::Get().MelodyAnalysis(k, &bars, reinterpret_cast<uint8_t*>(rows.data()),
                                          &phrases, ends.data()),
                0);
      ASSERT_EQ(bars, expectedBars);
      ASSERT_EQ(rows[size_t(bars)].root[0], kFill);
      for (int i = 0; i < bars; ++i) {
        // Only slot 0 is checked, because slots past the meter's beats keep the fill and would
        // fail the range.
        ASSERT_LT(rows[size_t(i)].root[0], 12);
        ASSERT_LE(rows[size_t(i)].minor[0], 1);
      }
      // After the second call the array still holds the caller's random list, which need not be
      // ordered or in range, so only the library's own ends are checked.
      if (call != 1) {
        ASSERT_LE(phrases, bars);
        for (int i = 0; i < phrases; ++i) {
          ASSERT_GE(ends[size_t(i)], 0);
          ASSERT_LT(ends[size_t(i)], bars);
          if (i) {
            ASSERT_GT(ends[size_t(i)], ends[size_t(i - 1)]);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace ks
