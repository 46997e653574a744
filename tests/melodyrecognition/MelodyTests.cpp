// The stored melody: key fitting, bars, notes, merging, editing and undo.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "TonescanCore.h"

namespace {

using Notes = std::vector<PitchNote>;

// Checks how a stored melody is fitted to a key, laid out in bars, merged with a recording, edited
// and undone, without any audio. Song writes notes straight into a recogniser; its Merge sends
// MIDI notes through a short-lived analyser into that melody, and GetMelodyBars prepares the byte
// arrays that GetMelodyNotes fits and hands out. Note lengths are ticks, 192 to a beat and so 768
// to a 4/4 bar, while edit positions are in bars. A negative pitch is a rest, which the byte
// arrays write as -128. A closing run of random edits checks the rules that hold between calls.
void ExpectNotes(const tonescan::NoteList& got, const Notes& want, const std::string& what) {
  // A wrong size ends the helper here, which keeps the loop below from indexing past the end of
  // got.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i].pitch < 0) {
      EXPECT_LT(got[i].pitch, 0.0f) << what << " note " << i;
    } else {
      EXPECT_NEAR(got[i].pitch, want[i].pitch, 1e-4) << what << " note " << i;
    }
    EXPECT_EQ(got[i].length, want[i].length) << what << " note " << i;
  }
}

// A recogniser whose stored melody holds notes, in 4/4 at tempo 100 unless told otherwise.
struct Song {
  tonescan::Recogniser r;
  // The notes go in behind the recogniser's back: no fitted arrays are prepared and no undo entry
  // is made, so tests call GetMelodyBars first where they need either.
  explicit Song(const Notes& notes, int tempo = 100, int meter = 0, int key = -1) {
    tonescan::StoredMelody& m = r.MutableMelody();
    m.tempo = tempo;
    m.meter = meter;
    m.key = key;
    m.notes.assign(notes.begin(), notes.end());
  }
  const tonescan::NoteList& notes() const { return r.Melody().notes; }
  // Merges MIDI notes (ticks) at a position, as an imported melody arrives.
  void Merge(const Notes& midi, double start, double end = 0.0, int framesPerBeat = 192) {
    const tonescan::StoredMelody& m = r.Melody();
    // The analyser gets the melody's own tempo and meter because CreateAnalyser clears a stored
    // melody whose tempo differs. The fallbacks apply to a melody that has none yet, where both
    // are -1.
    ASSERT_EQ(r.CreateAnalyser(m.tempo > 0 ? m.tempo : 100, m.meter >= 0 ? m.meter : 0, 4096,
                               framesPerBeat),
              0);
    std::vector<int32_t> p, l;
    for (const PitchNote& n : midi) {
      p.push_back(n.pitch < 0 ? -1 : int32_t(n.pitch));
      l.push_back(n.length);
    }
    // MidiAnalysis takes lengths in frames. With the default of 192 frames a beat one frame is one
    // tick, so tests can write ticks.
    ASSERT_EQ(r.MidiAnalysis(int(p.size()), p.data(), l.data()), 0);
    EXPECT_EQ(r.MergeMelody(start, end), 0);
    r.DestroyAnalyser();
  }
  struct Fitted {
    int count, key;
    std::vector<int8_t> pitches;
    std::vector<int16_t> lengths;
  };
  Fitted Get(int key) {
    Fitted f{};
    f.key = key;
    // The first call, without buffers, only asks for the count. It may write the chosen key into
    // f.key, so the request is put back before the second call. A count of -1 becomes empty
    // buffers.
    f.count = r.GetMelodyNotes(nullptr, nullptr, &f.key);
    f.pitches.resize(size_t(std::max(f.count, 0)));
    f.lengths.resize(size_t(std::max(f.count, 0)));
    f.key = key;
    r.GetMelodyNotes(f.pitches.data(), f.lengths.data(), &f.key);
    return f;
  }
};

TEST(KeyFitting, AverageOffsetOfASharpMelody) {
  // Only sounded notes of at least a beat count: the rest and the 96-tick note at 64.9 are left
  // out, which leaves two notes that are both 0.3 sharp.
  tonescan::NoteList notes = {{60.3f, 192}, {62.3f, 384}, {-1, 192}, {64.9f, 96}};
  EXPECT_NEAR(tonescan::AverageOffset(notes, notes.size(), 192), 0.3, 1e-5);
  // The offset is taken from the nearest semitone, so 60.6 is 0.4 below 61 rather than 0.6 above
  // 60.
  tonescan::NoteList flat = {{60.6f, 192}, {62.6f, 192}};
  EXPECT_NEAR(tonescan::AverageOffset(flat, flat.size(), 192), -0.4, 1e-5);
  // One tick short of a beat is already too short, and with no note left to measure the offset is
  // 0.
  tonescan::NoteList shortOnes = {{60.3f, 191}};
  EXPECT_EQ(tonescan::AverageOffset(shortOnes, 1, 192), 0.0);

  tonescan::StoredMelody m;
  tonescan::NoteList sharp = {{60.3f, 192}, {64.3f, 192}, {-1, 96}, {67.3f, 384}};
  EXPECT_EQ(tonescan::BuildStoredArrays(m, sharp), 3);
  EXPECT_EQ(m.pitches, (std::vector<int8_t>{60, 64, -128, 67}));
  EXPECT_EQ(m.lengths, (std::vector<int16_t>{192, 192, 96, 384}));
  // The common offset of 0.3 is taken off the measured pitches, so 60.3 is kept as about 60.0. The
  // rest at index 2 has no pitch to correct and holds 0.
  for (size_t i : {0u, 1u, 3u}) EXPECT_NEAR(m.deviations[i], std::round(m.deviations[i]), 1e-5);
  EXPECT_EQ(m.deviations[2], 0.0f);
}

// The measured pitch decides the direction. In C major 61.3 lies above C# and goes up to D, while
// 60.7 lies below it and goes down to C. 127 is a G, outside the scale of key 1, but stays because
// 128 does not fit an int8_t.
TEST(KeyFitting, OutOfScaleNotesMoveToTheNearestScaleTone) {
  struct Case {
    float measured;
    int key;
    int8_t fitted;
  } cases[] = {{61.3f, 0, 62}, {60.7f, 0, 60}, {65.2f, 7, 66}, {64.0f, 0, 64},
               {66.45f, 0, 67}, {70.2f, 2, 71}, {63.5f, 0, 64}, {127.0f, 1, 127}};
  for (const Case& c : cases) {
    std::vector<int8_t> bytes = {tonescan::PitchByte(c.measured)};
    std::vector<float> devs = {c.measured};
    tonescan::FitToScale(bytes, devs, c.key);
    EXPECT_EQ(bytes[0], c.fitted) << c.measured << " in key " << c.key;
  }
}

TEST(KeyFitting, FittingAgainStartsFromTheMeasuredPitch) {
  // Notes shorter than a beat leave the tuning offset at 0. 61.4 is C#: up to D in C major;
  // in D major C# belongs to the scale and stays.
  const Notes measured = {{61.4f, 96}, {66.2f, 96}, {63.3f, 96}};
  Song chained(measured, 100, 0);
  // The byte arrays have to be prepared before Get can fit them. This also pads the 288 ticks of
  // notes to a full bar, which is where the closing -128 comes from.
  chained.r.GetMelodyBars(nullptr, nullptr);
  Song::Fitted first = chained.Get(0);
  EXPECT_EQ(first.pitches, (std::vector<int8_t>{62, 67, 64, -128}));
  // Had the second fit started from the bytes of the first, 62, 67 and 64 would all have stayed,
  // since each belongs to D major. Starting from the measured pitches gives 61 and 66 instead.
  Song::Fitted again = chained.Get(2);
  Song direct(measured, 100, 0);
  direct.r.GetMelodyBars(nullptr, nullptr);
  Song::Fitted once = direct.Get(2);
  EXPECT_EQ(again.pitches, once.pitches);
  EXPECT_EQ(once.pitches, (std::vector<int8_t>{61, 66, 64, -128}));
  EXPECT_EQ(again.key, 2);
}

TEST(KeyFitting, WithoutKeyscopeTheKeyIsC) {
  // No melody analysis library lies beside the test program.
  Song s({{62.0f, 192}, {66.0f, 192}, {69.0f, 384}});
  s.r.GetMelodyBars(nullptr, nullptr);
  // A key of -1 asks the recogniser to choose one, and with no library to ask it settles on 0.
  Song::Fitted f = s.Get(-1);
  EXPECT_EQ(f.key, 0);
  EXPECT_EQ(f.pitches, (std::vector<int8_t>{62, 67, 69}));  // F# measured at .0 goes up to G
  int* none = nullptr;
  // The key pointer may be null as well; the count still comes back.
  EXPECT_EQ(s.r.GetMelodyNotes(nullptr, nullptr, none), 3);
}

TEST(KeyFitting, ArraysPreparedAfterAMergeAreFittedToTheKnownKey) {
  Song s({{60.0f, 768}}, 100, 0, 7);
  // Merging drops the arrays, so the GetMelodyBars call below builds them anew from the merged
  // notes. F at 65 must then come out as F# in G major, even though the key was known before the
  // merge.
  s.Merge({{65, 768}}, 1.0);  // F, outside G major
  int lead = -1, bars = -1;
  s.r.GetMelodyBars(&lead, &bars);
  Song::Fitted f = s.Get(7);
  EXPECT_EQ(f.pitches, (std::vector<int8_t>{60, 66}));
}

TEST(Bars, LeadingRestBars) {
  struct Case {
    int rest;
    int lead;
    Notes stored;
    std::vector<int16_t> lengths;
  } cases[] = {
      // 1512 ticks: the melody starts with the next bar line, 24 ticks off the next note.
      {1512, 2, {{60, 744}, {62, 768}}, {720, 768, 48}},
      // 1152 ticks: one whole bar, and a rest of 384 stays.
      {1152, 1, {{-1, 384}, {60, 768}, {62, 768}}, {384, 768, 768, 384}},
      {0, 0, {{60, 768}, {62, 768}}, {768, 768}},
  };
  for (const Case& c : cases) {
    Notes in;
    if (c.rest) in.push_back({-1, c.rest});
    in.push_back({60, 768});
    in.push_back({62, 768});
    Song s(in);
    int lead = -1, bars = -1;
    // Whole leading bars are cut from the stored notes themselves, not just from the arrays. In
    // the first case 1512 counts as two bars, 1536, and the missing 24 ticks come off the first
    // note, leaving 744.
    EXPECT_EQ(s.r.GetMelodyBars(&lead, &bars), 0);
    EXPECT_EQ(lead, c.lead) << c.rest;
    ExpectNotes(s.notes(), c.stored, "rest " + std::to_string(c.rest));
    // The arrays are on a 48-tick grid and filled to a bar line: 744 becomes 720, and a rest of 48
    // completes the second bar. In the second case 384 + 768 + 768 is two and a half bars, so 384
    // is added.
    EXPECT_EQ(s.r.Melody().lengths, c.lengths) << c.rest;
  }
}

// The bar count is rounded up and the remainder filled with a rest: 2496 ticks are 3.25 bars, so
// four bars need 576 more. An exact bar gets no filler. At tempo 130 the grid is 96 ticks, which
// takes 500 down to 480; at tempo 100 it is 48, which takes 200 to 192.
TEST(Bars, BarCountAndTheFilledLastBar) {
  struct Case {
    const char* name;
    int meter;
    int tempo;
    Notes notes;
    int bars;
    std::vector<int16_t> lengths;
  } cases[] = {
      {"3.25 bars", 0, 100, {{60, 768}, {62, 768}, {64, 960}}, 4, {768, 768, 960, 576}},
      {"exactly one bar", 0, 100, {{60, 384}, {62, 384}}, 1, {384, 384}},
      {"less than a bar", 0, 100, {{60, 192}, {62, 192}}, 1, {192, 192, 384}},
      {"mostly rest", 0, 100, {{-1, 400}, {60, 96}}, 0, {}},
      {"3/4 on the 96 grid", 1, 130, {{60, 576}, {62, 500}}, 2, {576, 480, 96}},
      {"6/8", 3, 90, {{60, 1152}}, 2, {1152}},
      {"2/4", 2, 100, {{60, 384}, {62, 200}}, 2, {384, 192, 192}},
  };
  // Bar lengths follow the meter: 768 ticks in 4/4, 576 in 3/4 and 6/8, 384 in 2/4. So 1152 ticks
  // are exactly two bars of 6/8, with nothing to fill.
  for (const Case& c : cases) {
    Song s(c.notes, c.tempo, c.meter);
    int lead = -1, bars = -1;
    s.r.GetMelodyBars(&lead, &bars);
    EXPECT_EQ(bars, c.bars) << c.name;
    EXPECT_EQ(s.r.Melody().lengths, c.lengths) << c.name;
  }
}

TEST(Bars, EmptyOrSingleRestMelody) {
  // A full bar of rest is not reported as a leading bar when no note follows it; the rest is
  // removed and the melody is empty.
  Song rest({{-1, 768}});
  int lead = -1, bars = -1;
  rest.r.GetMelodyBars(&lead, &bars);
  EXPECT_EQ(lead, 0);
  EXPECT_EQ(bars, 0);
  EXPECT_TRUE(rest.notes().empty());
  Song empty({});
  empty.r.GetMelodyBars(&lead, &bars);
  EXPECT_EQ(bars, 0);
  EXPECT_EQ(empty.r.Melody().Count(), 0);
}

TEST(AnalyserState, MidiNotesSurviveAKeyChoice) {
  tonescan::Recogniser r;
  ASSERT_EQ(r.CreateAnalyser(100, 0, 4096, 192), 0);
  const int32_t pitches[] = {60, 61, -1, 65};
  const int32_t lengths[] = {192, 192, 192, 384};
  ASSERT_EQ(r.MidiAnalysis(4, pitches, lengths), 0);
  int key = -1;
  EXPECT_EQ(r.GetMelodyNotes(nullptr, nullptr, &key), -1);  // never cut, no key asked
  key = 5;
  // While the analyser exists, its notes are the ones returned, although the stored melody is
  // still empty. Naming a key is enough to prepare them.
  EXPECT_EQ(r.GetMelodyNotes(nullptr, nullptr, &key), 4);
  int8_t p[4];
  int16_t l[4];
  EXPECT_EQ(r.GetMelodyNotes(p, l, &key), 4);
  EXPECT_EQ(key, 5);  // read, never written
  // F major: C# (61) moves to D; the rest stays a rest.
  EXPECT_EQ(std::vector<int8_t>(p, p + 4), (std::vector<int8_t>{60, 62, -128, 65}));
  EXPECT_EQ(std::vector<int16_t>(l, l + 4), (std::vector<int16_t>{192, 192, 192, 384}));
  // One buffer alone is not filled.
  int8_t untouched[4] = {9, 9, 9, 9};
  EXPECT_EQ(r.GetMelodyNotes(untouched, nullptr, &key), 4);
  EXPECT_EQ(untouched[0], 9);
  // Without a key pointer the notes already fitted can still be fetched.
  EXPECT_EQ(r.GetMelodyNotes(p, l, nullptr), 4);
  r.MergeMelody(0, 0);
  EXPECT_EQ(r.Melody().notes.size(), 4u);  // the rest before 65 is kept
}

TEST(AnalyserState, PitchCorrections) {
  tonescan::Recogniser r;
  // Without an analyser there is nothing to correct, which is reported as -1 rather than as zero
  // corrections.
  ASSERT_EQ(r.GetPitchRevise(nullptr, nullptr), -1);
  ASSERT_EQ(r.CreateAnalyser(100, 0, 4096, 48), 0);
  tonescan::MelodyAnalyser& a = *r.MutableAnalyser();
  // The notes and their fitted arrays are set by hand, so each entry can meet one rule. A
  // correction is the fitted pitch minus the measured one, such as 62 - 61.1 = 0.9.
  a.notes = {{59.7f, 48}, {61.1f, 48}, {-1, 24}, {64.0f, 12}, {64.2f, 48}};
  a.notePitches = {60, 62, -128, 65, 64};
  a.noteLengths = {48, 48, 24, 12, 48};
  a.noteDeviations = {59.7f, 61.1f, 0, 64.0f, 64.2f};
  a.noteCount = 5;
  float corrections[5];
  int32_t times[5];
  // 0.3: within half a semitone of nothing; 0.9: reported; the rest (0) before a short note is
  // reported as the way back; 1.0 on a short last-but-one note is not; 64.2 -> 64 counts as 0.
  EXPECT_EQ(r.GetPitchRevise(nullptr, nullptr), 2);
  ASSERT_EQ(r.GetPitchRevise(corrections, times), 2);
  EXPECT_NEAR(corrections[0], 0.9f, 1e-5);
  // Times are note starts in ticks. At 48 frames a beat a frame is 4 ticks, so the second note
  // starts at 48 * 4 = 192 and the rest at 96 * 4 = 384.
  EXPECT_EQ(times[0], 192);
  EXPECT_EQ(corrections[1], 0.0f);
  EXPECT_EQ(times[1], 384);
}

TEST(Merge, ReplacesTheStretchOfTheRecording) {
  Song s({{60, 1000}, {62, 2500}, {64, 2644}});
  // The recording covers ticks 3072 to 4608. The 62 is cut to 3072 - 1000 = 2072, and what is left
  // of the 64 runs from 4608 to the old end at 6144. The total length does not change.
  s.Merge({{70, 768}, {72, 768}}, 4.0);
  ExpectNotes(s.notes(), {{60, 1000}, {62, 2072}, {70, 768}, {72, 768}, {64, 1536}}, "at 4.0");
  // The fitted arrays no longer match the notes, so a merge empties them until the bars are asked
  // for again.
  EXPECT_TRUE(s.r.Melody().pitches.empty());
}

TEST(Merge, PastTheEndKeepsItsPosition) {
  Song s({{60, 3072}, {62, 3072}});
  // Bar 10 starts at tick 7680 and the melody ends at 6144, so a rest of 1536 holds the recording
  // in place. An empty melody gets such a rest in front as well.
  s.Merge({{70, 768}, {72, 768}}, 10.0);
  ExpectNotes(s.notes(), {{60, 3072}, {62, 3072}, {-1, 1536}, {70, 768}, {72, 768}}, "at 10.0");
  Song empty({});
  empty.Merge({{70, 768}}, 2.0);
  ExpectNotes(empty.notes(), {{-1, 1536}, {70, 768}}, "into nothing at 2.0");
}

TEST(Merge, EndCutsTheRecording) {
  Song full({});
  full.Merge({{70, 768}, {72, 768}}, 0.0, 0.0);
  ExpectNotes(full.notes(), {{70, 768}, {72, 768}}, "no end");
  Song cut({});
  // An end of 0 means no limit. Otherwise it is a position in the song: 1.5 bars is tick 1152,
  // which leaves 384 of the second note.
  cut.Merge({{70, 768}, {72, 768}}, 0.0, 1.5);
  ExpectNotes(cut.notes(), {{70, 768}, {72, 384}}, "end 1.5");
  Song later({{60, 3072}});
  // The end is not a length: from 1.0 to 2.0 only one bar is taken, and the old note goes on
  // behind it from tick 1536.
  later.Merge({{70, 768}, {72, 768}}, 1.0, 2.0);
  ExpectNotes(later.notes(), {{60, 768}, {70, 768}, {60, 1536}}, "1.0 to 2.0");
}

TEST(Merge, FramesAreTurnedIntoTicks) {
  Song s({});
  // Ticks are frames times 192 over the frames of a beat: 24 frames at 48 a beat give 96, and 10
  // frames at 30 a beat give 64.
  s.Merge({{60, 48}, {-1, 24}, {62, 36}}, 0.0, 0.0, 48);
  ExpectNotes(s.notes(), {{60, 192}, {-1, 96}, {62, 144}}, "48 frames a beat");
  Song t({});
  t.Merge({{60, 10}}, 0.0, 0.0, 30);
  ExpectNotes(t.notes(), {{60, 64}}, "30 frames a beat");
}

// The first merge into an empty melody leaves one entry with the cursor still on it. Later merges
// add none, so recording an edit is up to a call of AddUndo.
TEST(Merge, SeedsTheUndoListOfAnEmptyMelody) {
  Song s({});
  s.Merge({{60, 768}}, 0.0);
  EXPECT_EQ(s.r.Undos().Size(), 1u);
  EXPECT_EQ(s.r.Undos().Cursor(), 0u);
  s.Merge({{62, 768}}, 1.0);
  EXPECT_EQ(s.r.Undos().Size(), 1u);
}

// Mode 3 deletes and closes the gap, 4 moves, 5 copies and 6 silences. Moving leaves a rest behind
// and overwrites what lies at the destination; it inserts nothing. A negative destination is
// refused with -1 and changes nothing. In all other cases rests side by side are joined and a rest
// at the end is dropped, even for mode 7, which does nothing else.
TEST(Move, DeleteCopyMoveSilenceBySongPosition) {
  const Notes three = {{60, 768}, {62, 768}, {64, 768}};
  struct Case {
    const char* name;
    Notes in;
    // All three are positions in bars. An end of 0 with a later start reaches to the end of the
    // melody, as in the delete from 1.5.
    double start, end, destination;
    int mode;
    int result;
    Notes out;
  } cases[] = {
      {"delete a bar", three, 1.0, 2.0, 0, 3, 0, {{60, 768}, {64, 768}}},
      {"delete across notes", {{60, 1000}, {62, 1000}}, 1.0, 2.0, 0, 3, 0, {{60, 768}, {62, 464}}},
      {"delete to the end", three, 1.5, 0, 0, 3, 0, {{60, 768}, {62, 384}}},
      {"silence a bar", three, 1.0, 2.0, 0, 6, 0, {{60, 768}, {-1, 768}, {64, 768}}},
      {"silence the end", three, 2.0, 3.0, 0, 6, 0, {{60, 768}, {62, 768}}},
      {"silence next to a rest", {{60, 768}, {-1, 768}, {62, 768}}, 0.0, 1.0, 0, 6, 0,
       {{-1, 1536}, {62, 768}}},
      {"move a bar later", three, 0.0, 1.0, 2.0, 4, 0, {{-1, 768}, {62, 768}, {60, 768}}},
      {"move into a note", three, 2.0, 3.0, 0.5, 4, 0,
       {{60, 384}, {64, 768}, {62, 384}}},
      {"copy to the end", three, 0.0, 1.0, 3.0, 5, 0, {{60, 768}, {62, 768}, {64, 768}, {60, 768}}},
      {"copy past the end", three, 0.0, 1.0, 5.0, 5, 0,
       {{60, 768}, {62, 768}, {64, 768}, {-1, 1536}, {60, 768}}},
      {"copy over a bar", three, 2.0, 3.0, 0.0, 5, 0, {{64, 768}, {62, 768}, {64, 768}}},
      {"copy to a negative place", three, 0.0, 1.0, -1.0, 5, -1, three},
      {"move to a negative place", three, 0.0, 1.0, -0.5, 4, -1, three},
      {"other mode", {{60, 768}, {-1, 100}, {-1, 200}, {62, 768}, {-1, 5}}, 0, 1, 0, 7, 0,
       {{60, 768}, {-1, 300}, {62, 768}}},
  };
  for (const Case& c : cases) {
    Song s(c.in);
    EXPECT_EQ(s.r.MoveMelody(c.start, c.end, c.destination, c.mode), c.result) << c.name;
    ExpectNotes(s.notes(), c.out, c.name);
  }
  Song empty({});
  // Moving within an empty melody succeeds and adds no rest for the destination.
  EXPECT_EQ(empty.r.MoveMelody(0.0, 1.0, 2.0, 4), 0);
  EXPECT_TRUE(empty.notes().empty());
}

TEST(Move, UsesTheStoredMeter) {
  Song s({{60, 576}, {62, 576}, {64, 576}}, 100, 1);  // 3/4: 576 ticks a bar
  // With the 768 ticks of a 4/4 bar this would leave 192 ticks each of 62 and 64 instead of
  // removing exactly the second note.
  s.r.MoveMelody(1.0, 2.0, 0, 3);
  ExpectNotes(s.notes(), {{60, 576}, {64, 576}}, "3/4 delete");
}

TEST(Undo, StepsBackAndForth) {
  tonescan::Recogniser r;
  // An argument of 1 steps back and 0 steps forward. The result is 0 when a state was restored and
  // 1 when there is none in that direction.
  EXPECT_EQ(r.Undo(1), 1);
  EXPECT_EQ(r.Undo(0), 1);
  tonescan::StoredMelody& m = r.MutableMelody();
  m.tempo = 100;
  m.meter = 0;
  m.notes = {{60, 768}};
  r.GetMelodyBars(nullptr, nullptr);  // seeds
  EXPECT_EQ(r.Undos().Size(), 1u);
  EXPECT_EQ(r.Undos().Cursor(), 0u);
  r.AddUndo();  // the seed goes: the list is cut to the cursor first
  EXPECT_EQ(r.Undos().Size(), 1u);
  EXPECT_EQ(r.Undos().Cursor(), 1u);

  r.ResetUndo();
  m.notes = {{60, 768}};
  m.key = 3;
  r.AddUndo();  // A
  m.notes = {{60, 768}, {62, 768}};
  m.key = 4;
  r.AddUndo();  // B
  m.notes.clear();
  // Stepping back lowers the cursor and then restores the entry it points to. With A and B stored
  // the cursor is 2, so the first step gives B, the state last added, and the second gives A. Each
  // entry brings its key back too.
  EXPECT_EQ(r.Undo(1), 0);
  EXPECT_EQ(r.Melody().notes.size(), 2u);  // B
  EXPECT_EQ(r.Melody().key, 4);
  EXPECT_EQ(r.Undos().Cursor(), 1u);
  // Only the low byte gives the direction: 0x101 steps back, just as 1 does.
  EXPECT_EQ(r.Undo(0x101), 0);
  EXPECT_EQ(r.Melody().notes.size(), 1u);  // A
  EXPECT_EQ(r.Melody().key, 3);
  EXPECT_EQ(r.Undos().Cursor(), 0u);
  EXPECT_EQ(r.Undo(1), 1);
  // Stepping forward restores the entry at the cursor before raising it, so it returns A once more
  // rather than B.
  EXPECT_EQ(r.Undo(0x100), 0);  // low byte 0: forward
  EXPECT_EQ(r.Melody().notes.size(), 1u);  // A again
  EXPECT_EQ(r.Undos().Cursor(), 1u);
  r.MutableMelody().notes = {{67, 96}};
  // The list is cut to the cursor, here 1, before the new state is added. A stays, B goes, and the
  // size is 2 again.
  r.AddUndo();  // B is discarded
  EXPECT_EQ(r.Undos().Size(), 2u);
  EXPECT_EQ(r.Undo(0), 1);
  EXPECT_EQ(r.Undo(1), 0);
  EXPECT_EQ(r.Melody().notes[0].pitch, 67.0f);
}

TEST(Undo, CreatingAnAnalyserKeepsTheListAndClearingEmptiesIt) {
  tonescan::Recogniser r;
  r.MutableMelody().notes = {{60, 768}};
  r.AddUndo();
  ASSERT_EQ(r.CreateAnalyser(100, 0, 4096, 48), 0);  // other tempo: melody cleared
  EXPECT_TRUE(r.Melody().notes.empty());
  EXPECT_EQ(r.Melody().tempo, 100);
  // The list outlives the clearing of the melody, so the lost notes can still be brought back.
  EXPECT_EQ(r.Undos().Size(), 1u);
  r.MutableMelody().notes = {{60, 768}};
  ASSERT_EQ(r.CreateAnalyser(100, 0, 2048, 24), 0);  // same tempo and meter: melody stays
  EXPECT_EQ(r.Melody().notes.size(), 1u);
  // Clearing on request goes further than a change of tempo: it also removes the undo list and the
  // analyser and sets tempo and meter to -1.
  r.ClearMelody();
  EXPECT_EQ(r.Undos().Size(), 0u);
  EXPECT_EQ(r.Analyser(), nullptr);
  int meter = 0, tempo = 0;
  r.GetMelodyInfo(&meter, &tempo);
  EXPECT_EQ(meter, -1);
  EXPECT_EQ(tempo, -1);
}

}  // namespace

namespace {

// Random edits never leave rests side by side, a rest at the end or a note without length, and
// the fitted arrays always add up to whole bars.
TEST(StoredMelodyInvariants, RandomEdits) {
  // The seed is fixed so that a failing round can be reached again; the round number is printed
  // with each failure.
  std::mt19937 rng(23);
  tonescan::Recogniser r;
  for (int round = 0; round < 400; ++round) {
    const int meter = int(rng() % 4);
    if (rng() % 10 == 0) r.ClearMelody();
    const tonescan::StoredMelody& m = r.Melody();
    switch (rng() % 6) {
      case 0:
      case 1: {
        // Half the time the melody's own tempo and meter are passed on, which lets it survive and
        // be merged into. Other values usually clear it first.
        ASSERT_EQ(r.CreateAnalyser(m.tempo > 0 && rng() % 2 ? m.tempo : 90 + int(rng() % 60),
                                   m.meter >= 0 && rng() % 2 ? m.meter : meter, 4096,
                                   rng() % 2 ? 192 : 1 + int(rng() % 100)),
                  0);
        std::vector<int32_t> p, l;
        for (int i = 0, n = int(rng() % 12); i < n; ++i) {
          p.push_back(rng() % 5 == 0 ? -1 : 50 + int(rng() % 30));
          // Lengths run from -50 to 849, so notes with no length or a negative one are sent in as
          // well and must not reach the stored melody.
          l.push_back(int(rng() % 900) - 50);
        }
        r.MidiAnalysis(int(p.size()), p.data(), l.data());
        // The start may lie up to a bar before the song. The end is 0, meaning none, in two rounds
        // of three, and otherwise it may fall before the start.
        double start = (rng() % 100) / 7.0 - 1.0, end = (rng() % 3) ? 0.0 : (rng() % 100) / 5.0;
        r.MergeMelody(start, end);
        r.DestroyAnalyser();
        break;
      }
      case 2:
        // Ends and destinations may be negative, and the modes run from 3 to 7, so refused moves
        // and the mode that only tidies up are part of the mix.
        r.MoveMelody((rng() % 60) / 7.0, (rng() % 60) / 5.0 - 2.0, (rng() % 60) / 6.0 - 1.0,
                     3 + int(rng() % 5));
        break;
      case 3:
        r.AddUndo();
        break;
      case 4:
        r.Undo(int(rng() % 2));
        break;
      default: {
        int key = int(rng() % 14) - 2;
        r.GetMelodyNotes(nullptr, nullptr, &key);
        break;
      }
    }
    // The notes are checked before GetMelodyBars, which itself changes them by removing leading
    // bars and could hide what an edit left behind.
    const tonescan::NoteList& notes = r.Melody().notes;
    for (size_t i = 0; i < notes.size(); ++i) {
      ASSERT_GT(notes[i].length, 0) << round;
      if (i > 0) {
        ASSERT_FALSE(notes[i].pitch < 0 && notes[i - 1].pitch < 0) << round;
      }
    }
    if (!notes.empty()) {
      ASSERT_GE(notes.back().pitch, 0.0f) << round;
    }
    int lead = -1, bars = -1;
    r.GetMelodyBars(&lead, &bars);
    int64_t total = 0;
    for (int16_t l : r.Melody().lengths) total += l;
    const tonescan::StoredMelody& after = r.Melody();
    if (after.Count() > 1) {
      // The grid and the filling rest must agree with the bar count: three bars of 3/4, for
      // example, have to add up to 1728 ticks.
      EXPECT_EQ(total, int64_t(bars) * tonescan::TicksPerBar(after.meter)) << round;
    }
    int8_t pitches[4096];
    int16_t lengths[4096];
    int key = -1;
    // GetMelodyNotes is not told how large the buffers are, so the count has to be checked before
    // they are handed over.
    ASSERT_LE(r.GetMelodyNotes(nullptr, nullptr, &key), 4096);
    r.GetMelodyNotes(pitches, lengths, &key);
    EXPECT_GE(key, 0);
    EXPECT_LE(key, 11);
  }
}

}  // namespace
