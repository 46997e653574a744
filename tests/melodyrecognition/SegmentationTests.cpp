// Note segmentation of pitch tracks and the grid rounding of note lists.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "TonescanCore.h"

namespace {

struct Span {
  double pitch;  // -1: unvoiced
  int frames;
};

// Builds an analyser as if the spectra of these spans had been received, by filling its frame
// arrays and counters directly. Voiced frames get full strength and unvoiced ones 0.
tonescan::MelodyAnalyser Track(int tempo, int meter, int framesPerBeat, const std::vector<Span>& spans) {
  tonescan::MelodyAnalyser a(tempo, meter, 4096, framesPerBeat);
  int total = 0;
  for (const Span& s : spans) total += s.frames;
  // Reserve is given the index of the last frame, not the number of frames, so the spans must hold
  // at least one.
  a.Reserve(total - 1);
  int at = 0;
  for (const Span& s : spans) {
    for (int i = 0; i < s.frames; ++i, ++at) {
      a.pitches[size_t(at)] = s.pitch;
      a.strengths[size_t(at)] = s.pitch >= 0 ? 1.0 : 0.0;
    }
  }
  a.framesReceived = total;
  // Whole beats alone are counted: 136 frames at 48 a beat make 2.
  a.beatCount = total / framesPerBeat;
  a.maxStrength = 1.0;
  return a;
}

// A slide from one pitch to another in equal steps, one frame each, the end included.
std::vector<Span> Slide(double from, double to, int frames) {
  std::vector<Span> out;
  // Counting from 1 leaves the starting pitch out, since the span before already holds it: 60 to
  // 64 in 4 frames gives 61, 62, 63, 64.
  for (int i = 1; i <= frames; ++i) out.push_back({from + (to - from) * i / frames, 1});
  return out;
}

std::vector<Span> Join(std::initializer_list<std::vector<Span>> parts) {
  std::vector<Span> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

void ExpectNotes(const tonescan::NoteList& got, const std::vector<PitchNote>& want, const char* what) {
  // The size is asserted first because the loop indexes both lists.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i].pitch < 0) {
      // A rest's exact pitch does not matter, just that it is negative.
      EXPECT_LT(got[i].pitch, 0.0f) << what << " note " << i;
    } else {
      EXPECT_NEAR(got[i].pitch, want[i].pitch, 0.02) << what << " note " << i;
    }
    EXPECT_EQ(got[i].length, want[i].length) << what << " note " << i;
  }
}

TEST(Segmentation, SteadyStretchIsOneNote) {
  tonescan::MelodyAnalyser a = Track(100, 0, 48, {{60.2, 96}});
  tonescan::BuildNoteList(a);
  // The stretch's first frame goes to the rest before it; the last frame of the beats is the
  // stretch's end.
  ExpectNotes(a.notes, {{-1, 1}, {60.2f, 94}}, "steady");
}

// 72.1 lies an octave above neighbours that agree on 60, so 12 is taken off and 60.1 remains. The
// single note of 46 frames shows that the jump no longer splits the stretch.
TEST(Segmentation, OneFrameOctaveJumpIsRepaired) {
  tonescan::MelodyAnalyser a = Track(100, 0, 48, {{60, 10}, {72.1, 1}, {60, 37}});
  tonescan::BuildNoteList(a);
  EXPECT_NEAR(a.pitches[10], 60.1, 1e-9);
  ASSERT_EQ(a.notes.size(), 2u);
  EXPECT_NEAR(a.notes[1].pitch, 60.0, 0.01);
  EXPECT_EQ(a.notes[1].length, 46);
}

// The frames on either side, 60 and 80, give no common pitch to repair the 75 to. It and the frame
// after it become unvoiced, and with the first frame of the new stretch the rest is 3 long.
TEST(Segmentation, JumpWithDisagreeingNeighboursEndsTheStretch) {
  tonescan::MelodyAnalyser a = Track(100, 0, 48, {{60, 20}, {75, 1}, {80, 27}});
  tonescan::BuildNoteList(a);
  EXPECT_EQ(a.pitches[20], -1.0);
  EXPECT_EQ(a.pitches[21], -1.0);
  ExpectNotes(a.notes, {{-1, 1}, {60, 19}, {-1, 3}, {80, 24}}, "jump");
}

TEST(Segmentation, ShortSlideGoesToTheNeighbouringNotes) {
  tonescan::MelodyAnalyser a = Track(100, 0, 48, Join({{{60, 24}}, Slide(60, 64, 4), {{64, 68}}}));
  tonescan::BuildNoteList(a);
  // Rising glide of four frames between the notes: less than half a beat, shared 2 and 2.
  ExpectNotes(a.notes, {{-1, 1}, {60, 25}, {64, 69}}, "slide");
}

// 30 frames are more than half a beat, which is 24 here, so the slide is not shared out between
// its neighbours as in the test above.
TEST(Segmentation, LongSlideBecomesARest) {
  tonescan::MelodyAnalyser a = Track(100, 0, 48, Join({{{60, 24}}, Slide(60, 75, 30), {{75, 42}}}));
  tonescan::BuildNoteList(a);
  ExpectNotes(a.notes, {{-1, 1}, {60, 23}, {-1, 30}, {75, 41}}, "long slide");
}

TEST(Segmentation, FirstFrameOnTheFarSideLeavesIntoAGlide) {
  struct Case {
    const char* name;
    std::vector<Span> track;
    double average;
  } cases[] = {
      // The step to 60.8 is nearer the segment's other frame than its first frame is: the
      // first frame leaves, 60.8 takes its place.
      {"at a step", {{60.0, 1}, {60.45, 1}, {60.8, 46}}, (60.45 + 45 * 60.8) / 46},
      // The average drifts more than half a semitone above the first frame.
      {"while growing", {{60.0, 1}, {60.45, 2}, {60.75, 45}}, (2 * 60.45 + 44 * 60.75) / 46},
  };
  for (const Case& c : cases) {
    tonescan::MelodyAnalyser a = Track(100, 0, 48, c.track);
    tonescan::BuildNoteList(a);
    ASSERT_EQ(a.notes.size(), 2u) << c.name;
    // The expected averages leave out the first frame, which went to the glide, and the last,
    // which ends the stretch. In the first case that is one frame of 60.45 and 45 of the 46 at
    // 60.8.
    EXPECT_NEAR(a.notes[1].pitch, c.average, 1e-4) << c.name;
    EXPECT_EQ(a.notes[1].length, 46) << c.name;  // the glide's frame is the note's
  }
}

TEST(Segmentation, ShortestNoteIsHalfAGridStep) {
  // 48 frames a beat, 4 notes a beat: a grid step of 12 frames, a steady count of 6 suffices.
  struct Case {
    int frames;
    bool note;
  } cases[] = {{7, true}, {6, false}, {20, true}};
  for (const Case& c : cases) {
    // The rests around the note fill up exactly one beat of 48 frames, so the whole track is
    // segmented.
    tonescan::MelodyAnalyser a = Track(100, 0, 48, {{-1, 20}, {62, c.frames}, {-1, 48 - 20 - c.frames}});
    tonescan::BuildNoteList(a);
    int pitched = 0;
    for (const PitchNote& n : a.notes) {
      if (n.pitch < 0) continue;
      ++pitched;
      // A note loses its first frame to the rest before it: 7 frames leave 6, just enough, and 6
      // leave 5, which is too short.
      EXPECT_EQ(n.length, c.frames - 1) << c.frames;
    }
    EXPECT_EQ(pitched, c.note ? 1 : 0) << c.frames;
  }
}

TEST(Segmentation, UnvoicedAndWeakFramesAreRests) {
  tonescan::MelodyAnalyser a = Track(100, 0, 48, {{60, 30}, {-1, 30}, {62, 36}});
  // Frames below a 128th of the strongest count as unvoiced whatever their pitch.
  for (int i = 30; i < 60; ++i) {
    a.pitches[size_t(i)] = 61.0;
    // 1/200 is below 1/128 of the strongest frame, so the pitch of 61 is ignored. The rest is 31
    // long because it also takes the first frame of the stretch at 62.
    a.strengths[size_t(i)] = 1.0 / 200.0;
  }
  tonescan::BuildNoteList(a);
  ExpectNotes(a.notes, {{-1, 1}, {60, 29}, {-1, 31}, {62, 34}}, "unvoiced");
}

// 136 frames hold two whole beats, or 96 frames; the 40 frames at 64 fall outside and must not
// appear.
TEST(Segmentation, IncompleteLastBeatIsNotSegmented) {
  tonescan::MelodyAnalyser a = Track(100, 0, 48, {{60, 96}, {64, 40}});
  tonescan::BuildNoteList(a);
  for (const PitchNote& n : a.notes) EXPECT_LT(n.pitch, 63.0f);
  EXPECT_LE(tonescan::TotalLength(a.notes), 96);
}

TEST(Segmentation, NotesLandOnTheBeatGridAtSeveralTemposAndMeters) {
  struct Case {
    int tempo, meter, framesPerBeat, grid;
  } cases[] = {{100, 0, 48, 12}, {130, 0, 48, 24}, {90, 1, 48, 12},
               {100, 3, 48, 24}, {80, 2, 40, 10},  {150, 1, 60, 30}};
  for (const Case& c : cases) {
    const int b = c.framesPerBeat;
    tonescan::MelodyAnalyser a(c.tempo, c.meter, 4096, b);
    // The grid step is a beat divided by the notes per beat, four or two depending on tempo and
    // meter: 48 gives 12 at tempo 100, but 24 at tempo 130.
    EXPECT_EQ(a.GridStep(), c.grid);
    a = Track(c.tempo, c.meter, b, {{60, b}, {62, b / 2}, {64, b / 2}, {65, 2 * b}, {-1, b}});
    // The raw segments are a frame or so off, as the tests above show; rounding to the grid brings
    // them back to the lengths put in. The closing unvoiced beat is dropped, which leaves four
    // notes.
    tonescan::Resegment(a);
    ASSERT_EQ(a.noteCount, 4) << c.tempo << "/" << c.meter;
    const int8_t pitches[] = {60, 62, 64, 65};
    const int lengths[] = {b, b / 2, b / 2, 2 * b};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(a.notePitches[size_t(i)], pitches[i]) << c.tempo << "/" << c.meter << " " << i;
      EXPECT_EQ(a.noteLengths[size_t(i)], lengths[i]) << c.tempo << "/" << c.meter << " " << i;
    }
  }
}

// Time that is rounded away passes to what follows. With a grid of 48, a note of 24 is exactly
// half a step and vanishes, and its 24 make the next note 72 + 24 = 96. Cutting 2147483647 to
// 2147483616 leaves 31, and 48 + 31 = 79 rounds to 96.
TEST(Quantize, CarryRuleAndRestMerging) {
  struct Case {
    const char* name;
    int grid;
    std::vector<PitchNote> in, out;
  } cases[] = {
      {"carry through a short note", 48,
       {{-1, 10}, {60, 50}, {62, 40}, {64, 20}, {-1, 5}},
       {{60, 48}, {62, 48}}},
      {"rests merge across a removed note", 48,
       {{60, 48}, {-1, 30}, {62, 2}, {-1, 40}, {64, 48}},
       {{60, 48}, {-1, 96}, {64, 48}}},
      {"exact grid stays", 96, {{60, 96}, {-1, 192}, {62, 288}}, {{60, 96}, {-1, 192}, {62, 288}}},
      {"only a rest", 48, {{-1, 100}}, {}},
      {"half a step rounds down", 48, {{60, 24}, {62, 72}}, {{62, 96}}},
      // 2147483647 rounds up past what an entry holds: the longest length on the grid, and
      // the rest joined after it goes on in a rest of its own.
      {"a rest too long for one entry", 48,
       {{60, 48}, {-1, 12480}, {-1, 0x7FFFFFFF}, {62, 48}},
       {{60, 48}, {-1, 2147483616}, {-1, 12480}, {62, 96}}},
      {"a note too long for one entry", 48, {{60, 0x7FFFFFFF}}, {{60, 2147483616}}},
      {"every rest at the end goes", 48, {{60, 48}, {-1, 0x7FFFFFF0}, {-1, 0x7FFFFFF0}}, {{60, 48}}},
  };
  for (auto& c : cases) {
    // QuantizeNotes changes the list in place, so it works on a copy of the input.
    tonescan::NoteList notes(c.in.begin(), c.in.end());
    tonescan::QuantizeNotes(notes, c.grid);
    ExpectNotes(notes, c.out, c.name);
  }
}

}  // namespace

namespace {

TEST(Segmentation, RandomTracksGiveWholeNoteLists) {
  // A fixed seed makes every run use the same tracks, so a failing round number can be reproduced.
  std::mt19937 rng(17);
  for (int round = 0; round < 200; ++round) {
    const int fpb = 1 + int(rng() % 64);
    const int frames = int(rng() % 2000);
    tonescan::MelodyAnalyser a(60 + int(rng() % 150), int(rng() % 4), 4096, fpb);
    // With no frames the last index would be -1, so nothing is reserved. Such rounds, and those
    // shorter than a beat, test that empty input works.
    if (frames > 0) a.Reserve(frames - 1);
    double pitch = 60.0;
    for (int i = 0; i < frames; ++i) {
      // Half of the draws leave the pitch as it is, so stretches long enough for notes arise
      // between the leaps, octave jumps, gaps and small steps.
      switch (rng() % 8) {
        case 0: pitch = 40.0 + (rng() % 400) / 10.0; break;
        case 1: pitch += 12.0; break;
        case 2: pitch = -1.0; break;
        // The draw is made an int before 10 is taken off; in unsigned arithmetic a small draw
        // would wrap to a huge step.
        case 3: pitch = pitch < 0 ? 55.0 : pitch + (int(rng() % 21) - 10) / 10.0; break;
        default: break;
      }
      a.pitches[size_t(i)] = pitch;
      a.strengths[size_t(i)] = pitch >= 0 ? (rng() % 100) / 10.0 : 0.0;
    }
    a.framesReceived = frames;
    a.beatCount = frames / fpb;
    a.maxStrength = 10.0;
    tonescan::BuildNoteList(a);
    int64_t total = 0;
    for (const PitchNote& n : a.notes) {
      EXPECT_GT(n.length, 0) << round;
      total += n.length;
    }
    // Frames after the last whole beat are not segmented, so the notes cannot be longer than the
    // counted beats together.
    EXPECT_LE(total, int64_t(a.beatCount) * fpb) << round;
    tonescan::Resegment(a);
    ASSERT_EQ(size_t(a.noteCount), a.notes.size());
    for (size_t i = 0; i < a.notes.size(); ++i) {
      EXPECT_EQ(a.notes[i].length % a.GridStep(), 0) << round;
      if (i > 0) {
        // Neighbouring rests must have been joined. Two in a row are allowed just where one entry
        // cannot hold them, which fewer than 2000 frames do not reach.
        EXPECT_FALSE(a.notes[i].pitch < 0 && a.notes[i - 1].pitch < 0) << round;
      }
    }
    if (!a.notes.empty()) {
      // Rests at the end are dropped, so a list that is not empty ends with a note.
      EXPECT_GE(a.notes.back().pitch, 0.0f) << round;
    }
  }
}

}  // namespace
