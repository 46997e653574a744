// The analysis steps one at a time: weighting, ranking, bar profiles, similarity, cadences,
// segmentation, chord choice and row writing, on melodies and on bar profiles set by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "Analysis.h"
#include "Melodies.h"

namespace ks {
namespace {

using namespace keyscope;

// The estimator is handed raw pointers into the melody's arrays, and the callers keep that melody
// alive while they read the result. BuildKeyHistogram runs before the return, so weights and
// firstBar are filled by the time a test looks at them.
KeyEstimator Histogram(const Melody& m) {
  KeyEstimator e(m.Count(), m.pitches.data(), m.lengths.data(), m.tpb, m.meter);
  BuildKeyHistogram(e);
  return e;
}

// A pitch class that is not listed goes unchecked, and an empty firstBar skips the window check. A
// class that has to stay silent is therefore written out with 0.
struct WeightCase {
  const char* name;
  Melody melody;
  std::vector<std::pair<int, int64_t>> weights;   // pitch class, weight
  std::vector<std::pair<int, int64_t>> firstBar;  // pitch class, first-bar weight
};

TEST(KeyHistogram, WeightsByLengthAndPosition) {
  // In 4/4 the beats weigh 4000, 2000, 3000 and 1000. A C on beat 0 that sounds on through a
  // quarter rest gets 4000 + 2000 = 6000, the second rest passes over beat 2 without weight, and
  // the D lands on beat 3 for 1000.
  const WeightCase cases[] = {
      {"a quarter on the downbeat", Notes(0, {{C4, k4}}), {{0, 4000}}, {{0, 4000}}},
      {"a triplet eighth", Notes(0, {{C4, k8t}}), {{0, 1800}}, {{0, 1800}}},
      // The triplet starting at sixteenth 3 reads the beat's last triplet entry, then the
      // quarter starts on beat 1.
      {"a triplet after three sixteenths",
       Notes(0, {{C4, k16 * 3}, {D4, k8t}, {E4, k4}}),
       {{0, 3600}, {2, 1000}, {4, 2000}},
       {}},
      // A note sounds through the first of two rests only.
      {"two rests after a note",
       Notes(0, {{C4, k4}, {R, k4}, {R, k4}, {D4, k4}}),
       {{0, 6000}, {2, 1000}},
       {{0, 6000}, {2, 0}}},
      {"first-bar window of one beat in 2/4",
       Notes(2, {{C4, k4}, {D4, k4}, {E4, k4}}),
       {{0, 6000}, {2, 4000}, {4, 6000}},
       {{0, 6000}, {2, 0}, {4, 0}}},
      {"first-bar window of two beats in 3/4",
       Notes(1, {{C4, k4}, {D4, k4}, {E4, k4}}),
       {{0, 4500}, {2, 3000}, {4, 2500}},
       {{0, 4500}, {2, 3000}, {4, 0}}},
      {"two beats in 6/8", Notes(3, {{C4, k4}, {D4, k4}, {E4, k4}}), {{0, 4500}, {2, 3300}, {4, 2200}},
       {{0, 4500}, {2, 3300}, {4, 0}}},
      // A rest of a bar and a half counts as half a bar: no pickup, and the window is rest.
      {"leading rest of a bar and a half",
       Notes(0, {{R, k1 + k2}, {C4, k4}, {D4, k4}, {E4, k4}, {F4, k4}}),
       {{0, 3000}, {2, 1000}, {4, 4000}, {5, 2000}},
       {{0, 0}, {2, 0}, {4, 0}, {5, 0}}},
      // More than half a bar of rest: the pickup bar and two beats of the next bar.
      {"pickup of three beats",
       Notes(0, {{R, k2d}, {C4, k4}, {D4, k4}, {E4, k4}, {F4, k4}}),
       {{0, 1000}, {2, 4000}, {4, 2000}, {5, 3000}},
       {{0, 1000}, {2, 4000}, {4, 2000}, {5, 0}}},
  };
  for (const WeightCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyEstimator e = Histogram(c.melody);
    for (auto [pc, w] : c.weights) EXPECT_EQ(e.weights[pc], w) << "pitch class " << pc;
    for (auto [pc, w] : c.firstBar) EXPECT_EQ(e.firstBar[pc], w) << "pitch class " << pc;
  }
}

// The weighting as it reads, every unit walked one by one: the model the histogram of long
// notes must match.
KeyEstimator UnitByUnit(const Melody& m) {
  KeyEstimator e(m.Count(), m.pitches.data(), m.lengths.data(), m.tpb, m.meter);
  // Window size in beats, half the bar rounded to the nearest: 4 beats give int(2.5) = 2, 3 give
  // int(2.0) = 2 and 2 give int(1.5) = 1.
  const int g = int(0.5 + 0.5 * e.beatsPerBar);
  // A 64-bit copy, because a note can take over the rest after it: 65280 ticks and a rest of 65280
  // make 130560, more than a 16-bit length holds. The melody itself stays unchanged for the other
  // estimator.
  std::vector<int64_t> work(m.lengths.begin(), m.lengths.end());
  int pickup = 0;
  if (IsRest(m.pitches[0])) {
    // Whole bars of leading rest drop out. In bars of 768 ticks a rest of 1152 leaves 384, which
    // is not more than half a bar, so there is no pickup; a rest of 576 is, and the window then
    // reaches through the pickup bar into the next.
    work[0] %= e.ticksPerBar;
    pickup = work[0] > e.ticksPerBar / 2 ? 1 : 0;
  }
  UnitCursor cur(e.ticksPerBeat, e.beatsPerBar);
  int64_t bar = 0;
  for (int i = 0; i < e.count; ++i) {
    int64_t d = work[size_t(i)];
    const bool rest = IsRest(m.pitches[size_t(i)]);
    // A length of zero is a rest already joined to its note, or a leading rest of whole bars. A
    // closing rest is left out because no later note depends on where the cursor stands.
    if (d == 0 || (rest && i == e.count - 1)) continue;
    if (!rest && i + 1 < e.count && IsRest(m.pitches[size_t(i + 1)])) {
      d += work[size_t(i + 1)];
      // Cleared so that the rest does not move the cursor a second time. A second rest in a row
      // keeps its own length and passes in silence.
      work[size_t(i + 1)] = 0;
    }
    // The kind of unit is chosen once for the whole length, so the joined rest has to be added
    // before this call.
    cur.ChooseKind(d);
    // C++ remainders keep the sign, so -5 % 12 is -5; adding 12 and reducing again gives 7. For a
    // rest the class is a mere placeholder, as its weight is 0.
    const int pc = rest ? 0 : (m.pitches[size_t(i)] % 12 + 12) % 12;
    // Runs while anything is left, so a length that is no multiple of the unit still counts its
    // last, partial unit in full.
    for (; d > 0; d -= cur.UnitTicks()) {
      const int32_t w = rest ? 0 : cur.Weight(*e.sixteenth, *e.triplet);
      e.weights[pc] += w;
      // Tested before Advance, so a unit belongs to the bar and beat it starts in. With a pickup,
      // all of bar 0 and the first g beats of bar 1 count.
      if (bar < pickup || (bar == pickup && cur.beat < g)) e.firstBar[pc] += w;
      if (cur.Advance()) ++bar;
    }
  }
  return e;
}

TEST(KeyHistogram, NotesOfManyBarsWeighAsEveryUnitOfThem) {
  // Lengths are 16 bits wide, and 85 bars of 768 ticks (65280) is the longest run of whole 4/4
  // bars that fits. The triplet length comes to 65344.
  const uint16_t kBars85 = k1 * 85, kTriplets = k8t * 3 * 340 + k8t;  // 85 bars, then a triplet
  // The rows pair long notes with things that shift them: an uneven start, a pickup, a joined
  // rest, a leading rest of 38400 ticks that is exactly 100 bars of 2/4 and so vanishes, and 65535
  // ticks, which neither 48 nor 64 divides.
  const Melody cases[] = {
      Notes(0, {{C4, kBars85}, {D4, k4}, {E4, kBars85}}),
      Notes(0, {{C4, k16 * 3}, {D4, kTriplets}, {E4, k4}, {F4, kBars85}}),
      Notes(0, {{R, k2d}, {G4, kBars85}, {R, kBars85}, {C4, k4}, {R, k2}, {D4, k16}}),
      Notes(1, {{C4, k2d * 100}, {D4, k4t}, {E4, k4}, {F4, k8t * 1000}}),
      Notes(2, {{R, k1 * 50}, {C4, k2 * 120}, {D4, k8}}),
      Notes(3, {{C4, k8t}, {D4, k2d * 70 + k4}, {R, 65535}, {E4, 65535}}),
  };
  for (const Melody& m : cases) {
    KeyEstimator fast = Histogram(m), model = UnitByUnit(m);
    for (int pc = 0; pc < 12; ++pc) {
      EXPECT_EQ(fast.weights[pc], model.weights[pc]) << "meter " << m.meter << ", pitch class " << pc;
      EXPECT_EQ(fast.firstBar[pc], model.firstBar[pc]) << "meter " << m.meter << ", pitch class " << pc;
    }
  }
}

// A stored melody can hold notes of millions of bars: they are weighed without walking them
// (unit by unit these took minutes).
TEST(KeyHistogram, AMelodyOfVeryLongNotesIsWeighedAtOnce) {
  Melody m;
  // Pitches cycle through 60 to 71. Ten million notes are 833,333 full cycles and four notes more,
  // so C comes up 833,334 times.
  for (int i = 0; i < 10000000; ++i) m.Add(int8_t(60 + i % 12), k1 * 85);
  // The clock starts once the melody is built, so only the weighing is timed.
  auto start = std::chrono::steady_clock::now();
  KeyEstimator e = Histogram(m);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // The total is 708,333,900,000, beyond 32 bits, so the product has to start from an int64_t.
  EXPECT_EQ(e.weights[0], int64_t(833334) * 85 * 10000) << "every bar of every C weighs 10,000";
}

// The second array travels with the first and holds the starting places. The two 7s began at 1 and
// 4 and the two 3s at 0 and 2, and they have to leave in that order.
TEST(KeyHistogram, SortKeepsTheOrderOfEqualValues) {
  int64_t v[5] = {3, 7, 3, 9, 7};
  int t[5] = {0, 1, 2, 3, 4};
  SortPairsDescending(v, t, 5);
  EXPECT_EQ(std::vector<int64_t>(v, v + 5), (std::vector<int64_t>{9, 7, 7, 3, 3}));
  EXPECT_EQ(std::vector<int>(t, t + 5), (std::vector<int>{3, 1, 4, 0, 2}));
}

// Reads all six slots, unused ones included, so a comparison also shows where a list ends: an
// empty slot has code -1 and score -1.
std::vector<std::pair<int, int>> Listed(const ChordCandidate* list) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < 6; ++i) out.emplace_back(list[i].code, list[i].score);
  return out;
}

// I, IV and VI are the triads that contain the tonic. The same single weight stands behind all
// three, yet they come out apart, at 100, 98 and 96.
TEST(RankChords, OnlyTheTonicSounds) {
  int64_t w[12] = {4000};
  ChordCandidate list[6];
  RankChords(w, list);
  EXPECT_EQ(Listed(list), (std::vector<std::pair<int, int>>{
                              {CHORD_I, 100}, {CHORD_IV, 98}, {CHORD_VI, 96}, {CHORD_II, 50}, {-1, -1}, {-1, -1}}));
}

// With a total weight of zero there is no share to score by, so a fixed score and a fixed order
// are expected instead of a division by zero.
TEST(RankChords, NothingSoundsGivesEveryChordEighty) {
  int64_t w[12] = {};
  ChordCandidate list[6];
  RankChords(w, list);
  EXPECT_EQ(Listed(list), (std::vector<std::pair<int, int>>{
                              {CHORD_I, 80}, {CHORD_VI, 80}, {CHORD_IV, 80}, {CHORD_V, 80}, {CHORD_II, 80}, {CHORD_III, 80}}));
}

// The limit follows the best score: with V at 100 it is 25, and VI at 20 falls below it. In the
// tonic test II stays listed, since 50 is above the limit.
TEST(RankChords, AChordBelowAQuarterOfTheBestEndsTheList) {
  int64_t w[12] = {};
  w[7] = 1000;  // G alone: V, I, III, then VI at a fifth of V
  ChordCandidate list[6];
  RankChords(w, list);
  EXPECT_EQ(Listed(list), (std::vector<std::pair<int, int>>{
                              {CHORD_V, 100}, {CHORD_I, 98}, {CHORD_III, 96}, {-1, -1}, {-1, -1}, {-1, -1}}));
}

// The order matters: StoreMelody supplies the notes, and the key has to be set before PrepareBars,
// which profiles the bars in terms of that key.
AnalysisContext Prepared(const Melody& m, int key = 0) {
  AnalysisContext c;
  StoreMelody(c, m.Count(), m.pitches.data(), m.lengths.data(), m.tpb, m.meter);
  c.key = key;
  PrepareBars(c);
  return c;
}

// A degree of -1 means that no long note is expected, and position and length then go unchecked. A
// position of -1 marks a note carried in from the bar before.
struct LongCase {
  const char* name;
  Melody melody;
  int bar;
  int degree, position, length;
};

TEST(BarProfiles, LongNotes) {
  // The G of 1536 ticks starts at 384, so 384 of it sound in bar 0, 1152 are left at the next bar
  // line and 384 at the one after. The G from the last eighth starts at 672; it counts as starting
  // on the next line, position 0, with 768 - 96 = 672 left.
  const LongCase cases[] = {
      {"whole note on the fifth", Notes(0, {{G4, k1}}), 0, CHORD_V, 0, k1},
      {"whole note on the fourth is no long note", Notes(0, {{F4, k1}}), 0, -1, 0, 0},
      {"two bars from beat 2", Notes(0, {{C4, k2}, {G4, 2 * k1}, {D4, k2}}), 0, CHORD_V, k2, 2 * k1},
      {"two bars from beat 2, next bar", Notes(0, {{C4, k2}, {G4, 2 * k1}, {D4, k2}}), 1, CHORD_V, -1, 1152},
      {"two bars from beat 2, bar after", Notes(0, {{C4, k2}, {G4, 2 * k1}, {D4, k2}}), 2, CHORD_V, -1, 384},
      {"one bar from the last eighth, next bar",
       Notes(0, {{C4, k2d}, {D4, k8}, {G4, k1}, {E4, k8}}), 1, CHORD_V, 0, 672},
  };
  for (const LongCase& c : cases) {
    SCOPED_TRACE(c.name);
    AnalysisContext ctx = Prepared(c.melody);
    ASSERT_LT(c.bar, ctx.barCount);
    const BarProfile& p = ctx.bars[size_t(c.bar)];
    EXPECT_EQ(p.longDegree, c.degree);
    if (c.degree >= 0) {
      EXPECT_EQ(p.longPosition, c.position);
      EXPECT_EQ(p.longLength, c.length);
    }
  }
}

// Sixteenths keep the notes dense, so that the long-note threshold stays low.
Melody Sixteenths(int n) {
  Melody m;
  for (int i = 0; i < n; ++i) m.Add(C4, k16);
  return m;
}

// The E starts at 384 and ends at 576. A half rest then reaches 960, 192 past the line at 768, and
// only 192 of it count: 192 + 192 = 384. A whole rest reaches 1344, 576 past the line, and counts
// in full: 192 + 768 = 960.
TEST(BarProfiles, ARestPastTheBarLineIsTakenOverByHalves) {
  // Reaching a quarter past the line: taken only up to it, so the E is a long note of 384.
  Melody quarter = Sixteenths(8);
  quarter.Add(E4, k4).Add(R, k2).Append(Sixteenths(12));
  AnalysisContext a = Prepared(quarter);
  EXPECT_EQ(a.bars[0].longDegree, CHORD_III);
  EXPECT_EQ(a.bars[0].longLength, 384);
  EXPECT_EQ(a.bars[0].degreeLengths[2], 192);  // sounded ticks count the note alone
  // Reaching three quarters past: taken completely.
  Melody threeQuarters = Sixteenths(8);
  threeQuarters.Add(E4, k4).Add(R, k1).Append(Sixteenths(4));
  AnalysisContext b = Prepared(threeQuarters);
  EXPECT_EQ(b.bars[0].longLength, 960);
}

// In the other meters the second list stays at score 0, which differs from the -1 that marks the
// unused end of a ranked list.
TEST(BarProfiles, OnlyFourFourRanksHalfBars) {
  for (const Melody& m : {Waltz(), March(), Jig()}) {
    AnalysisContext c = Prepared(m);
    for (const BarProfile& p : c.bars)
      for (const ChordCandidate& x : p.second) EXPECT_EQ(x.score, 0);
  }
  AnalysisContext folk = Prepared(FolkSong());
  EXPECT_EQ(folk.bars[1].second[0].code, CHORD_V);  // the G half note
  EXPECT_EQ(folk.bars[1].first[0].code, CHORD_IV);  // F and A
}

// PrepareBars adds to the tonality already in the context and does not reset it, so a second call
// on the same context in another key has to give the sum of both.
TEST(BarProfiles, TonalityAddsUpOverKeys) {
  const Melody m = FolkSong();
  const int inC = Prepared(m, 0).tonality;
  const int inA = Prepared(m, 9).tonality;
  AnalysisContext both = Prepared(m, 0);
  both.key = 9;
  PrepareBars(both);
  EXPECT_EQ(both.tonality, inC + inA);
  EXPECT_GT(inC, 0);
}

// A context of `bars` empty profiles, as if notes of that many bars had been stored.
AnalysisContext Blank(int meter, int bars) {
  Melody m;
  m.meter = meter;
  for (int i = 0; i < bars; ++i) m.Add(R, uint16_t(kBeatsPerBar[meter] * kTpb));
  AnalysisContext c;
  StoreMelody(c, m.Count(), m.pitches.data(), m.lengths.data(), m.tpb, m.meter);
  c.key = 0;
  c.bars.assign(size_t(bars), BarProfile{});
  return c;
}

// All six slots are cleared first, so entries of an earlier, longer list cannot survive behind a
// shorter one. The calls here give one or two entries.
void SetList(ChordCandidate* list, std::initializer_list<std::pair<int, int>> entries) {
  for (int i = 0; i < 6; ++i) list[i] = {-1, -1};
  int i = 0;
  for (auto [code, score] : entries) list[i++] = {int16_t(code), int16_t(score)};
}

TEST(Phrases, BarsSimilarAllowsLessThanAQuarterBar) {
  struct Case {
    const char* name;
    int32_t third[7];
    bool similar;
  };
  // The first bar of the pair holds 384 + 384. An extra 96 ticks is under the limit of 768 / 4 =
  // 192, while an extra 192 reaches it and fails. The last row has the same total of 768, so the
  // difference has to be taken degree by degree.
  const Case cases[] = {
      {"identical", {384, 0, 384, 0, 0, 0, 0}, true},
      {"an eighth more of one degree", {480, 0, 384, 0, 0, 0, 0}, true},
      {"a quarter more of one degree", {576, 0, 384, 0, 0, 0, 0}, false},
      {"a quarter moved to another degree", {192, 0, 576, 0, 0, 0, 0}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    AnalysisContext c = Blank(0, 4);
    c.bars[0].degreeLengths[0] = c.bars[0].degreeLengths[2] = 384;
    c.bars[1].degreeLengths[4] = 768;
    std::copy(k.third, k.third + 7, c.bars[2].degreeLengths);
    c.bars[3].degreeLengths[4] = 768;
    // Compares bars 2 and 3 with bars 0 and 1. Bars 1 and 3 are equal, so the answer depends on
    // the first pair alone.
    EXPECT_EQ(BarsSimilar(c, 2, 0, 2), k.similar);
  }
  AnalysisContext c = Blank(0, 4);
  // The bars are all blank and would match, so only the missing fifth bar can make this false.
  // With a count of 0 nothing is compared and the answer is true.
  EXPECT_FALSE(BarsSimilar(c, 3, 0, 2));  // a bar past the end resembles nothing
  EXPECT_TRUE(BarsSimilar(c, 3, 0, 0));
}

// The offset is counted in bars from the one given. A long tonic in bar 1 answers 1, and one
// carried into bar 2 answers 2, but when bar 3 still carries it as well the answer falls back to
// 0.
TEST(Phrases, CadenceOffsetFollowsTheLongTonic) {
  AnalysisContext c = Blank(1, 6);
  c.tonality = 1;
  c.bars[1].longDegree = CHORD_I;
  EXPECT_EQ(CadenceOffset(c, 0), 1);
  AnalysisContext d = Blank(1, 6);
  d.tonality = 1;
  d.bars[2].longDegree = CHORD_I;
  d.bars[2].longPosition = -1;
  EXPECT_EQ(CadenceOffset(d, 0), 2);
  d.bars[3].longDegree = CHORD_I;
  d.bars[3].longPosition = -1;
  EXPECT_EQ(CadenceOffset(d, 0), 0);
}

// Phrase ends are bar indexes and include the bar they name, so eleven bars end at 10. A pickup
// bar is a phrase of its own, ending at 0.
TEST(Phrases, ShortMelodiesAreOnePhrase) {
  AnalysisContext eleven = Blank(0, 11);
  SegmentPhrases(eleven);
  EXPECT_EQ(eleven.phraseEnds, (std::vector<int32_t>{10}));
  AnalysisContext pickup = Blank(0, 11);
  pickup.pickup = 1;
  SegmentPhrases(pickup);
  EXPECT_EQ(pickup.phraseEnds, (std::vector<int32_t>{0, 10}));
}

TEST(Phrases, TwelveBarsAreSplitOnceAndNothingIsReadPastTheEnd) {
  AnalysisContext twelve = Blank(0, 12);
  SegmentPhrases(twelve);
  // Stops the test before the two ends are read. The first end has to stay below 11, or the second
  // phrase would have no bar.
  ASSERT_EQ(twelve.phraseEnds.size(), 2u);
  EXPECT_GE(twelve.phraseEnds[0], 0);
  EXPECT_LT(twelve.phraseEnds[0], 11);
  EXPECT_EQ(twelve.phraseEnds[1], 11);
}

TEST(Phrases, TheOpeningComingBackStartsAPhrase) {
  AnalysisContext c = Blank(0, 16);
  // Bars 8 to 12 repeat bars 0 to 4, and the rest differ. The codes -1 and -2 stand for bars split
  // between two degrees, so that they match no bar of a single degree while keeping the same 768
  // ticks.
  const int degrees[16] = {0, 1, 2, 3, 4, 5, 6, -1, 0, 1, 2, 3, 4, 6, 5, -2};
  for (int i = 0; i < 16; ++i) {
    int32_t* d = c.bars[size_t(i)].degreeLengths;
    if (degrees[i] >= 0) {
      d[degrees[i]] = 768;
    } else if (degrees[i] == -1) {
      d[5] = d[6] = 384;
    } else {
      d[0] = d[4] = 384;
    }
  }
  TraceLines trace;
  SegmentPhrases(c);
  EXPECT_EQ(c.phraseEnds, (std::vector<int32_t>{7, 15}));
  EXPECT_TRUE(trace.Has("\n///////////////////// 小节反复分段结果 ///////////////////\n7\t15\t\n"));
}

TEST(ChordChoice, OneBarPhraseTakesItsListsCadenceChord) {
  struct Case {
    int tonality;
    std::initializer_list<std::pair<int, int>> list;
    int code;
  };
  const Case cases[] = {
      {0, {{CHORD_I, 100}, {CHORD_V, 90}}, CHORD_V},
      {0, {{CHORD_V, 100}, {CHORD_I, 90}}, CHORD_I},
      {0, {{CHORD_IV, 100}, {CHORD_II, 70}}, CHORD_IV},
      {-1, {{CHORD_VI, 100}, {CHORD_III, 70}}, CHORD_III},
      {-1, {{CHORD_III, 100}, {CHORD_VI, 70}}, CHORD_VI},
  };
  for (const Case& k : cases) {
    AnalysisContext c = Blank(1, 1);
    c.tonality = k.tonality;
    c.phraseEnds = {0};
    SetList(c.bars[0].first, k.list);
    ChooseChords(c);
    EXPECT_EQ(c.chordCodes, (std::vector<int32_t>{k.code}));
  }
}

TEST(ChordChoice, APhraseOpeningOnIVScoresItAfterTheSecondBar) {
  for (int b : {0, 1, 2, 5}) {
    SCOPED_TRACE(b);
    AnalysisContext c = Blank(1, 8);
    SetList(c.bars[size_t(b)].first, {{CHORD_IV, 100}, {CHORD_I, 60}});
    SetList(c.bars[size_t(b + 1)].first, {{CHORD_V, 100}});
    std::vector<PathEntry> table;
    SearchChordPath(c, b, b + 1, table, 0);
    EXPECT_EQ(table[0].code, CHORD_IV);
    EXPECT_EQ(table[0].total, b >= 2 ? 420 : 100);
    EXPECT_EQ(table[1].code, CHORD_I);
    EXPECT_EQ(table[1].total, 460);
  }
}

// Bar 3 lists only I, yet it takes V, because the V of bar 2 began at tick 96 and is still
// sounding. Half of a 576-tick bar is 288, so a start at 300 no longer carries the chord over.
TEST(ChordChoice, ALastBarCarriedFromTheBarBeforeKeepsItsChord) {
  AnalysisContext c = Blank(1, 4);
  c.phraseEnds = {3};
  SetList(c.bars[0].first, {{CHORD_I, 100}});
  SetList(c.bars[1].first, {{CHORD_IV, 100}});
  SetList(c.bars[2].first, {{CHORD_V, 100}});
  SetList(c.bars[3].first, {{CHORD_I, 100}});
  c.bars[2].longDegree = CHORD_V;
  c.bars[2].longPosition = 96;
  c.bars[3].longDegree = CHORD_V;
  c.bars[3].longPosition = -1;
  ChooseChords(c);
  EXPECT_EQ(c.chordCodes, (std::vector<int32_t>{CHORD_I, CHORD_IV, CHORD_V, CHORD_V}));
  c.bars[2].longPosition = 300;  // began in the second half: the bar is searched on its own
  ChooseChords(c);
  EXPECT_EQ(c.chordCodes.back(), CHORD_I);
}

// Bar 0 has no list of its own and is a phrase by itself, so its chord has to come from the phrase
// after it. The rows then show the borrowed VI as root 9 with the minor flag set.
TEST(ChordChoice, ThePickupBarBorrowsTheNextPhrasesTonic) {
  AnalysisContext c = Blank(1, 2);
  c.pickup = 1;
  c.phraseEnds = {0, 1};
  SetList(c.bars[1].first, {{CHORD_VI, 100}});
  ChooseChords(c);
  EXPECT_EQ(c.chordCodes, (std::vector<int32_t>{CHORD_VI, CHORD_VI}));
  ChordRow rows[2] = {};
  int bars = 0;
  WriteChordRows(c, &bars, reinterpret_cast<uint8_t*>(rows));
  EXPECT_EQ(bars, 2);
  EXPECT_EQ(rows[0].root[0], 9);  // A minor in C
  EXPECT_EQ(rows[0].minor[0], 1);
}

TEST(ChordChoice, IThenIIIClosingAPhraseTurnsTheThirdMajor) {
  AnalysisContext c = Blank(0, 2);
  c.phraseEnds = {1};
  c.chordCodes = {CHORD_I, CHORD_III, CHORD_I, CHORD_III};
  ChordRow rows[2];
  int bars = 0;
  WriteChordRows(c, &bars, reinterpret_cast<uint8_t*>(rows));
  const ChordRow inside = {{0, 0, 4, 4}, {0, 0, 1, 1}};
  const ChordRow closing = {{0, 0, 4, 4}, {0, 0, 0, 0}};
  EXPECT_EQ(std::memcmp(&rows[0], &inside, 8), 0);
  EXPECT_EQ(std::memcmp(&rows[1], &closing, 8), 0);
}

TEST(ChordChoice, ThreeFourRowsRepeatTheChordOverThreeBeats) {
  AnalysisContext c = Blank(1, 1);
  c.key = 2;
  c.phraseEnds = {0};
  c.chordCodes = {CHORD_IV};
  // The filler shows which bytes are written: in 3/4 the fourth beat has to keep 0x55. IV lies 5
  // semitones above the key, so key 2 gives root 7.
  ChordRow row = {{0x55, 0x55, 0x55, 0x55}, {0x55, 0x55, 0x55, 0x55}};
  int bars = 0;
  WriteChordRows(c, &bars, reinterpret_cast<uint8_t*>(&row));
  const ChordRow expected = {{7, 7, 7, 0x55}, {0, 0, 0, 0x55}};
  EXPECT_EQ(std::memcmp(&row, &expected, 8), 0);
}

// Code -1 gives root 0 whatever the key. A known code adds the key and wraps at 12: III in key 7
// is 4 + 7 = 11, and II in key 11 is 2 + 11 = 13, so 1. The starting 99 would show an output left
// unwritten.
TEST(ChordChoice, CodesOutsideTheTableAreCMajor) {
  uint8_t root = 99, minor = 99;
  ChordOfCode(-1, 7, root, minor);
  EXPECT_EQ(root, 0);
  EXPECT_EQ(minor, 0);
  ChordOfCode(CHORD_III_MAJOR, 7, root, minor);
  EXPECT_EQ(root, 11);
  EXPECT_EQ(minor, 0);
  ChordOfCode(CHORD_II, 11, root, minor);
  EXPECT_EQ(root, 1);
  EXPECT_EQ(minor, 1);
}

}  // namespace
}  // namespace ks
