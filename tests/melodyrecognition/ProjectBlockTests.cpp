// The melody block at the end of the project file: layouts byte by byte, damaged blocks and
// failed writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <limits>

#include "BlockBytes.h"
#include "FileSizeLimit.h"
#include "ModuleCopy.h"

namespace {

using namespace tstest;

// The count is kept beside the arrays because it can be negative, in which case the arrays are
// empty.
struct Fitted {
  int count = 0;
  int key = -1;
  std::vector<int8_t> pitches;
  std::vector<int16_t> lengths;
};

// Reads the notes in two passes: null arrays first to learn the count, then arrays of that size.
// The key goes in as -1 both times, so the melody's own key is used and no refit to another key is
// asked for.
Fitted Notes(const ModuleCopy& m) {
  Fitted f;
  int key = -1;
  f.count = m->GetMelodyNotes(nullptr, nullptr, &key);
  f.pitches.resize(size_t(std::max(f.count, 0)));
  f.lengths.resize(size_t(std::max(f.count, 0)));
  key = -1;
  m->GetMelodyNotes(f.pitches.data(), f.lengths.data(), &key);
  f.key = key;
  return f;
}

// 11 bytes that the block follows, so it starts at an offset that is not a multiple of 4 and its
// numbers are read and written unaligned.
const Bytes kPrefix = {'H', 'P', 'J', 0x07, 0x00, 0x05, 0x00, 9, 9, 9, 9};

// A melody of 10 fitted notes with 12 notes in its note list.
Bytes TenAndTwelve() {
  // A rest is -128 among the fitted pitches but a negative float in the note list. The two counts
  // and the measured values differ on purpose, so that mixing up the two lists would show.
  std::vector<int8_t> p = {60, 62, 64, -128, 65, 67, 69, 71, 72, 60};
  std::vector<int16_t> l = {192, 192, 384, 96, 96, 192, 192, 192, 384, 768};
  std::vector<float> d = {60.1f, 62.0f, 63.9f, 0.0f, 65.2f, 67.0f, 69.4f, 70.8f, 72.0f, 60.0f};
  std::vector<PitchNote> n = {{60.2f, 192}, {62.1f, 192}, {64.0f, 384}, {-1, 96},
                              {65.3f, 96},  {67.1f, 192}, {69.5f, 192}, {70.9f, 192},
                              {72.1f, 384}, {60.1f, 700}, {-1, 20},     {60.0f, 48}};
  return CurrentBlock(110, 0, 7, p, l, d, n);
}

// Pins the layout that the other tests build on. A fitted note takes 7 bytes (pitch 1, length 2,
// measured pitch 4) and a note list entry 8 (pitch 4, length 4). The leading size S leaves out its
// own 4 bytes, hence 186 in a block of 190.
TEST(ProjectBlock, CurrentLayoutByteByByte) {
  Bytes b = TenAndTwelve();
  ASSERT_EQ(b.size(), 190u);
  EXPECT_EQ(Get32(b, 0), 186u);        // S = 20 + 70 + 96
  EXPECT_EQ(Get32(b, 4), 110u);        // tempo
  EXPECT_EQ(Get32(b, 16), 10u);        // N
  EXPECT_EQ(b[20 + 3], 0x80);          // a rest byte
  EXPECT_EQ(b[30] | b[31] << 8, 192);  // first length at 20 + N
  EXPECT_EQ(Get32(b, 20 + 70), 12u);   // M at 20 + 7N
}

TEST(ProjectBlock, SaveAppendsTheBlockAndLoadReadsItBack) {
  ModuleCopy m(KeyLibrary::Standin);
  ASSERT_TRUE(m.ok());
  const std::string in = m.Scratch("in.hpj"), out = m.Scratch("out.hpj");
  Bytes file = kPrefix;
  Bytes block = TenAndTwelve();
  file.insert(file.end(), block.begin(), block.end());
  WriteFile(in, file);
  // The result counts the block's bytes including its size field, but not the 11 bytes before it.
  ASSERT_EQ(m->LoadProject(in.c_str(), int32_t(kPrefix.size()), 0x50007), 190);
  int meter = -5, tempo = -5;
  m->GetMelodyInfo(&meter, &tempo);
  EXPECT_EQ(meter, 0);
  EXPECT_EQ(tempo, 110);
  Fitted f = Notes(m);
  EXPECT_EQ(f.count, 10);
  EXPECT_EQ(f.key, 7);
  EXPECT_EQ(f.pitches[3], -128);
  EXPECT_EQ(f.lengths[9], 768);

  // Saving appends to a file that exists already, so the output starts out as the prefix, and the
  // checks below want it untouched.
  WriteFile(out, kPrefix);
  ASSERT_EQ(m->SaveProject(out.c_str()), 190);
  Bytes saved = ReadBytes(out);
  ASSERT_EQ(saved.size(), kPrefix.size() + 190);
  EXPECT_EQ(Bytes(saved.begin(), saved.begin() + long(kPrefix.size())), kPrefix);
  // Byte equality covers what the getters do not show, such as the note list with its unrounded
  // lengths of 700 and 20.
  EXPECT_EQ(Bytes(saved.begin() + long(kPrefix.size()), saved.end()), block);
}

TEST(ProjectBlock, EmptyMelodySavesTwentyFourBytes) {
  ModuleCopy m(KeyLibrary::Standin);
  ASSERT_TRUE(m.ok());
  const std::string path = m.Scratch("empty.hpj");
  WriteFile(path, {});
  ASSERT_EQ(m->SaveProject(path.c_str()), 24);
  Bytes expected;
  // Size 20, then tempo, meter and key as -1, then both counts as 0: six numbers of 4 bytes.
  for (uint32_t v : {20u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0u, 0u}) Put32(expected, v);
  EXPECT_EQ(ReadBytes(path), expected);
  // Loaded back: S > 0 but nothing in range to load, so the melody stays empty.
  EXPECT_EQ(m->LoadProject(path.c_str(), 0, 0x50007), 24);
  EXPECT_EQ(Notes(m).count, 0);
}

TEST(ProjectBlock, SavedMelodyOfMidiNotesRoundTrips) {
  ModuleCopy m(KeyLibrary::Standin);
  ASSERT_TRUE(m.ok());
  ASSERT_EQ(m->CreateAnalyser(96, 1, 4096, 192), 0);
  // Meter 1 has three beats a bar, so 576 ticks are one bar. The lengths add up to 2304, which
  // gives the 4 bars expected below.
  const int32_t p[] = {67, 69, -1, 71, 72}, l[] = {576, 288, 288, 576, 576};
  ASSERT_EQ(m->MidiAnalysis(5, p, l), 0);
  m->MergeMelody(0, 0);
  m->DestroyAnalyser();
  int lead = 0, bars = 0;
  m->GetMelodyBars(&lead, &bars);
  EXPECT_EQ(bars, 4);
  // Asking for the notes in key 7 also settles it as the melody's key, which the save then writes
  // at offset 12 of the block.
  int key = 7;
  m->GetMelodyNotes(nullptr, nullptr, &key);
  const std::string path = m.Scratch("song.hpj");
  WriteFile(path, kPrefix);
  // 24 + 35 + 40 = 99 bytes, the same number the second module reports when it loads the block.
  ASSERT_EQ(m->SaveProject(path.c_str()), 20 + 4 + 7 * 5 + 8 * 5);
  Bytes saved = ReadBytes(path);
  const size_t at = kPrefix.size();
  EXPECT_EQ(Get32(saved, at + 4), 96u);
  EXPECT_EQ(Get32(saved, at + 8), 1u);
  EXPECT_EQ(Get32(saved, at + 12), 7u);
  EXPECT_EQ(Get32(saved, at + 16), 5u);
  const uint8_t pitchBytes[] = {67, 69, 0x80, 71, 72};
  EXPECT_EQ(Bytes(saved.begin() + long(at + 20), saved.begin() + long(at + 25)),
            Bytes(pitchBytes, pitchBytes + 5));

  // A second module with its own state, so whatever it returns can have come from the file alone.
  ModuleCopy other(KeyLibrary::Standin);
  ASSERT_EQ(other->LoadProject(path.c_str(), int32_t(at), 0x50000), 99);
  Fitted a = Notes(m), b = Notes(other);
  EXPECT_EQ(a.pitches, b.pitches);
  EXPECT_EQ(a.lengths, b.lengths);
  EXPECT_EQ(b.key, 7);
  // The note list came along too: the bars are prepared again from it.
  other->GetMelodyBars(&lead, &bars);
  EXPECT_EQ(bars, 4);
}

TEST(ProjectBlock, KeyChangeKeepsNotesWhoseMeasuredPitchIsMissing) {
  ModuleCopy m(KeyLibrary::Standin);
  ASSERT_TRUE(m.ok());
  const std::string path = m.Scratch("nodev.hpj");
  // Deviations 0 for pitched notes: fitting for another key goes from the bytes.
  WriteFile(path, CurrentBlock(100, 0, 0, {60, 64, 65}, {192, 192, 384}, {0, 0, 0},
                               {{60, 192}, {64, 192}, {65, 384}}));
  ASSERT_GT(m->LoadProject(path.c_str(), 0, 0x50007), 0);
  // In key 7 the 65 is not a scale note and moves to 66, while 60 and 64 stay. A deviation of 0
  // taken as a measured pitch would put the notes near 0 instead.
  int key = 7;
  int8_t p[3];
  int16_t l[3];
  ASSERT_EQ(m->GetMelodyNotes(p, l, &key), 3);
  EXPECT_EQ(std::vector<int8_t>(p, p + 3), (std::vector<int8_t>{60, 64, 66}));
}

// Tempo, meter and key are each pushed out of range in turn while the rest of the block is good. A
// key of -1 is missing from the table because it is valid and means that none is chosen yet.
TEST(ProjectBlock, HeaderOutOfRangeLoadsNothingButCountsAsRead) {
  struct Case {
    int tempo, meter, key;
  } cases[] = {{49, 0, 0}, {221, 0, 0}, {100, 4, 0}, {100, -1, 0}, {100, 0, 12}, {100, 0, -2}};
  for (const Case& c : cases) {
    ModuleCopy m(KeyLibrary::Standin);
    const std::string path = m.Scratch("range.hpj");
    Bytes b = CurrentBlock(c.tempo, c.meter, c.key, {60}, {768}, {60.0f}, {{60.0f, 768}});
    WriteFile(path, b);
    // The whole block is reported as read, so a caller can step past it although nothing was taken
    // from it.
    EXPECT_EQ(m->LoadProject(path.c_str(), 0, 0x50007), int(b.size()))
        << c.tempo << " " << c.meter << " " << c.key;
    // Starting from 0 shows that -1 was really written for both.
    int meter = 0, tempo = 0;
    m->GetMelodyInfo(&meter, &tempo);
    EXPECT_EQ(tempo, -1);
    EXPECT_EQ(meter, -1);
    EXPECT_EQ(Notes(m).count, 0);
  }
}

// Two kinds of failure are told apart. If the block cannot be read whole (bad offset, size zero or
// negative, file too short), the result is -1; if it can be read but its contents do not hold
// together, the result is its length. In both cases the melody stays empty.
TEST(ProjectBlock, DamagedBlocksLoadNothing) {
  // 46 bytes: 24 fixed, two fitted notes of 7 and one note of 8.
  Bytes good = CurrentBlock(100, 0, 2, {62, 64}, {384, 384}, {62.0f, 64.0f}, {{62.0f, 768}});
  struct Case {
    const char* name;
    Bytes file;
    int32_t offset;
    int result;
  };
  std::vector<Case> cases;
  cases.push_back({"good", good, 0, int(good.size())});
  // 7 times 0x40000000 does not fit in 32 bits, so a size check done in that width would go wrong.
  Bytes bigN = CurrentBlock(100, 0, 2, {62, 64}, {384, 384}, {62.0f, 64.0f}, {{62.0f, 768}}, -1,
                            0x40000000);
  cases.push_back({"fitted count beyond the block", bigN, 0, int(bigN.size())});
  Bytes negN = CurrentBlock(100, 0, 2, {}, {}, {}, {{62.0f, 768}}, -1, -3);
  cases.push_back({"negative fitted count", negN, 0, int(negN.size())});
  Bytes negM = CurrentBlock(100, 0, 2, {62}, {384}, {62.0f}, {}, -1, -1, -1);
  // With one fitted note the note count sits at 20 + 7, and four bytes of 0xFF make it -1.
  negM[20 + 7] = 0xFF;  // M = -1 written by hand
  negM[20 + 8] = 0xFF;
  negM[20 + 9] = 0xFF;
  negM[20 + 10] = 0xFF;
  cases.push_back({"negative note count", negM, 0, int(negM.size())});
  // 8 times 0x10000001 is 0x80000008, which turns negative in a signed 32-bit size.
  Bytes bigM = CurrentBlock(100, 0, 2, {62}, {384}, {62.0f}, {{62.0f, 384}}, -1, -1, 0x10000001);
  cases.push_back({"note count beyond the block", bigM, 0, int(bigM.size())});
  Bytes longS = good;
  // S becomes 96, so the block would need 100 bytes where the file has 46.
  longS[0] = uint8_t(good.size() + 50);
  cases.push_back({"block runs past the file", longS, 0, -1});
  Bytes shortS = good;
  // S becomes 34 and the block ends after 38 bytes, in front of the one note that its count still
  // announces.
  shortS[0] = uint8_t(good.size() - 4 - 8);
  cases.push_back({"size smaller than the layout", shortS, 0, int(good.size()) - 8});
  cases.push_back({"offset past the file", good, int32_t(good.size()), -1});
  cases.push_back({"negative offset", good, -4, -1});
  cases.push_back({"short file", Bytes(good.begin(), good.begin() + 3), 0, -1});
  Bytes zero = good;
  zero[0] = zero[1] = zero[2] = zero[3] = 0;
  cases.push_back({"empty block", zero, 0, -1});
  Bytes negS = good;
  // The top bit of the size's last byte is its sign.
  negS[3] = 0x80;
  cases.push_back({"negative size", negS, 0, -1});
  Bytes badLength = good;
  // The lengths start at 22, and byte 23 is the high half of the first one: 384 turns into 0x8080,
  // a negative 16-bit value.
  badLength[20 + 2 + 1] = 0x80;  // first length negative
  cases.push_back({"negative length", badLength, 0, int(good.size())});

  for (const Case& c : cases) {
    // Each case gets a module that has loaded nothing before, so an empty result cannot hide an
    // earlier melody.
    ModuleCopy m(KeyLibrary::Standin);
    ASSERT_TRUE(m.ok());
    const std::string path = m.Scratch("damaged.hpj");
    WriteFile(path, c.file);
    EXPECT_EQ(m->LoadProject(path.c_str(), c.offset, 0x50007), c.result) << c.name;
    Fitted f = Notes(m);
    if (std::string(c.name) == "good") {
      EXPECT_EQ(f.count, 2);
      EXPECT_EQ(f.key, 2);
    } else {
      EXPECT_EQ(f.count, 0) << c.name;
      int meter = 0, tempo = 0;
      m->GetMelodyInfo(&meter, &tempo);
      EXPECT_EQ(tempo, -1) << c.name;
    }
  }
  ModuleCopy m(KeyLibrary::Standin);
  // A file that cannot be opened, or no path at all, gives 0, apart from the -1 of an unreadable
  // block.
  EXPECT_EQ(m->LoadProject(m.Scratch("missing.hpj").c_str(), 0, 0x50007), 0);
  EXPECT_EQ(m->LoadProject(nullptr, 0, 0x50007), 0);
}

TEST(ProjectBlock, LoadingEmptiesTheMelodyTheUndoListAndTheAnalyser) {
  ModuleCopy m(KeyLibrary::Standin);
  ASSERT_TRUE(m.ok());
  ASSERT_EQ(m->CreateAnalyser(100, 0, 4096, 192), 0);
  const int32_t p[] = {60}, l[] = {768};
  m->MidiAnalysis(1, p, l);
  m->MergeMelody(0, 0);
  // The undo list now holds the old melody; had the load kept it, the undo calls below could bring
  // 60 back instead of leaving 65.
  m->AddUndo();
  const std::string path = m.Scratch("good.hpj");
  WriteFile(path, CurrentBlock(120, 2, 5, {65}, {384}, {65.0f}, {{65.0f, 384}}));
  ASSERT_EQ(m->LoadProject(path.c_str(), 0, 0x50007), 20 + 4 + 7 + 8);
  EXPECT_EQ(m->MidiAnalysis(1, p, l), -1);  // no analyser
  // The load seeded the undo list with the loaded melody: nothing lies behind it.
  EXPECT_EQ(m->Undo(1), 1);
  EXPECT_EQ(m->Undo(0), 0);
  Fitted f = Notes(m);
  ASSERT_EQ(f.count, 1);
  EXPECT_EQ(f.pitches[0], 65);
}

// Two rests in a row whose lengths together pass 32 bits: the bars and the fitted notes hold
// the whole length, no length wraps.
TEST(ProjectBlock, RestsTooLongTogetherForOneLengthKeepTheirLength) {
  ModuleCopy m(KeyLibrary::Standin);
  ASSERT_TRUE(m.ok());
  const std::string path = m.Scratch("long.hpj");
  // 12480 + 2147483647 is 2147496127, past the signed 32-bit limit, so the two rests cannot be
  // joined in one length.
  const std::vector<PitchNote> notes = {{60.0f, 192}, {-1.0f, 12480}, {-1.0f, 0x7FFFFFFF}, {62.0f, 192}};
  WriteFile(path, CurrentBlock(100, 0, 0, {}, {}, {}, notes));
  ASSERT_GT(m->LoadProject(path.c_str(), 0, 0x50007), 0);
  int lead = -1, bars = -1;
  ASSERT_EQ(m->GetMelodyBars(&lead, &bars), 0);
  EXPECT_EQ(lead, 0);
  Fitted f = Notes(m);
  // A fitted length has 16 bits, so the long rest has to be spread over many entries.
  ASSERT_GT(f.count, 2);
  EXPECT_EQ(f.pitches.front(), 60);
  std::vector<int8_t> pitched;
  // The rests are filtered out because how many entries they take is not the point; the two notes
  // must both survive, in order.
  std::copy_if(f.pitches.begin(), f.pitches.end(), std::back_inserter(pitched), [](int8_t p) { return p >= 0; });
  EXPECT_EQ(pitched, (std::vector<int8_t>{60, 62}));
  int64_t total = 0;
  for (int16_t l : f.lengths) {
    EXPECT_GE(l, 0);
    total += l;
  }
  const int64_t given = 192 + 12480 + int64_t(0x7FFFFFFF) + 192;
  EXPECT_EQ(total, int64_t(bars) * 768) << "whole bars of 4/4";
  // The end is filled up to a whole bar, so the total may differ from the given length, but by
  // less than the 768 ticks of one bar.
  EXPECT_LT(std::abs(total - given), 768);
}

TEST(ProjectBlock, OlderLayoutWithNotesOnly) {
  ModuleCopy m(KeyLibrary::Standin);
  ASSERT_TRUE(m.ok());
  const std::string path = m.Scratch("old.hpj");
  Bytes b = OlderBlock(100, 0, 4096, 48, {}, 7, {{60.0f, 48}, {62.0f, 96}, {66.0f, 48}});
  // The older layout has 28 bytes in S besides its notes, here three of 8 bytes.
  EXPECT_EQ(Get32(b, 0), 28u + 24u);
  Bytes file = kPrefix;
  file.insert(file.end(), b.begin(), b.end());
  WriteFile(path, file);
  // 0x4FFFF is still read as the older layout, and 0x50000 below as the current one; the two calls
  // pin the boundary from both sides.
  ASSERT_EQ(m->LoadProject(path.c_str(), int32_t(kPrefix.size()), 0x4FFFF), int(b.size()));
  Fitted f = Notes(m);
  EXPECT_EQ(f.key, 7);
  // Frames became ticks, 4 a frame: one whole bar.
  EXPECT_EQ(f.pitches, (std::vector<int8_t>{60, 62, 66}));
  // 192 ticks a beat over 48 frames a beat gives 4, so 48, 96 and 48 frames become 192, 384 and
  // 192 ticks. The 66 stays because it belongs to key 7.
  EXPECT_EQ(f.lengths, (std::vector<int16_t>{192, 384, 192}));
  // The same bytes read as the current layout are damaged.
  ModuleCopy again(KeyLibrary::Standin);
  EXPECT_EQ(again->LoadProject(path.c_str(), int32_t(kPrefix.size()), 0x50000), int(b.size()));
  EXPECT_EQ(Notes(again).count, 0);
}

TEST(ProjectBlock, OlderLayoutWithAPitchTrackIsCutAfresh) {
  ModuleCopy m(KeyLibrary::Standin);
  ASSERT_TRUE(m.ok());
  OlderTrack track;
  // 96 frames at 48 a beat: one beat on 64, then one on 67.
  for (int i = 0; i < 96; ++i) {
    track.pitches.push_back(i < 48 ? 64.0 : 67.0);
    track.strengths.push_back(1.0);
    track.frequencies.push_back(0.0);
  }
  track.maxStrength = 1.0;
  // The notes stored with the track are the old cut; the track is cut again.
  Bytes b = OlderBlock(100, 0, 4096, 48, track, 0, {{50.0f, 96}});
  const std::string path = m.Scratch("track.hpj");
  WriteFile(path, b);
  ASSERT_EQ(m->LoadProject(path.c_str(), 0, 0x40003), int(b.size()));
  Fitted f = Notes(m);
  EXPECT_EQ(f.key, 0);
  EXPECT_EQ(f.pitches, (std::vector<int8_t>{64, 67, -128}));
  // Two beats of notes, and a rest of two more that fills the bar of 768 ticks.
  EXPECT_EQ(f.lengths, (std::vector<int16_t>{192, 192, 384}));
  // With 0 frames a beat, frames cannot be turned into ticks, so the notes are not taken. The
  // module still held the melody of the load before, so the count of 0 also shows that a refused
  // block empties it.
  Bytes bad = OlderBlock(100, 0, 4096, 0, {}, 4, {{60.0f, 96}});
  WriteFile(path, bad);
  EXPECT_EQ(m->LoadProject(path.c_str(), 0, 0x40003), int(bad.size()));
  EXPECT_EQ(Notes(m).count, 0);
  Bytes huge = OlderBlock(100, 0, 4096, 48, track, 4, {});
  huge[20] = 0xFF;  // F far beyond the block
  huge[21] = 0xFF;
  huge[22] = 0xFF;
  huge[23] = 0x0F;
  WriteFile(path, huge);
  EXPECT_EQ(m->LoadProject(path.c_str(), 0, 0x40003), int(huge.size()));
  EXPECT_EQ(Notes(m).count, 0);
}

// A stored frame pitch that no spectrum gives (not finite, or far out of range) is read as an
// unvoiced frame: the block reads as one whose second half is unvoiced.
TEST(ProjectBlock, OlderLayoutFramePitchesNoSpectrumGivesAreUnvoiced) {
  ModuleCopy m(KeyLibrary::Standin);
  ASSERT_TRUE(m.ok());
  // Every load goes to the same module and replaces what the one before it left, so the results
  // differ only by the second half's pitch.
  auto load = [&](double second) {
    OlderTrack track;
    for (int i = 0; i < 96; ++i) {
      track.pitches.push_back(i < 48 ? 64.0 : second);
      track.strengths.push_back(1.0);
      track.frequencies.push_back(0.0);
    }
    track.maxStrength = 1.0;
    Bytes b = OlderBlock(100, 0, 4096, 48, track, 0, {});
    const std::string path = m.Scratch("frames.hpj");
    WriteFile(path, b);
    EXPECT_EQ(m->LoadProject(path.c_str(), 0, 0x40003), int(b.size())) << second;
    return Notes(m);
  };
  const Fitted unvoiced = load(-1.0);
  ASSERT_EQ(unvoiced.pitches, (std::vector<int8_t>{64})) << "the first half's note alone";
  const double kInf = std::numeric_limits<double>::infinity();
  // NaN fails every ordered comparison, so a test for "too low" or "too high" alone would let it
  // through. 300.0 is an ordinary finite number that is merely too high for a pitch.
  for (double bad : {1.76e156, kInf, -kInf, std::numeric_limits<double>::quiet_NaN(), -1e300, 300.0}) {
    Fitted f = load(bad);
    EXPECT_EQ(f.pitches, unvoiced.pitches) << bad;
    EXPECT_EQ(f.lengths, unvoiced.lengths) << bad;
  }
}

// Saving only adds to a project file that is already there; a wrong path gives 0 and must not
// leave a new file holding nothing but a melody block.
TEST(ProjectBlock, SaveToAMissingFileCreatesNothing) {
  ModuleCopy m(KeyLibrary::Standin);
  const std::string path = m.Scratch("none.hpj");
  EXPECT_EQ(m->SaveProject(path.c_str()), 0);
  EXPECT_EQ(access(path.c_str(), F_OK), -1);
  EXPECT_EQ(m->SaveProject(nullptr), 0);
}

TEST(ProjectBlock, FailedWriteCutsTheFileBack) {
  ModuleCopy m(KeyLibrary::Standin);
  ASSERT_TRUE(m.ok());
  const std::string path = m.Scratch("full.hpj");
  Bytes in = TenAndTwelve();
  WriteFile(path, in);
  ASSERT_EQ(m->LoadProject(path.c_str(), 0, 0x50007), 190);
  // The melody is in the module's memory by now, so its source file can be overwritten with filler
  // to serve as the target.
  Bytes old(1000, 0x5A);
  WriteFile(path, old);

  // A file size limit lets part of the block in before the write fails.
  int result = 0;
  {
    // The file has 1000 bytes and the block would end at 1190, so about 100 bytes fit before the
    // write fails. The inner scope lifts the limit before the file is read back.
    hmtest::FileSizeLimit limit(1100);
    ASSERT_TRUE(limit.active());
    result = m->SaveProject(path.c_str());
  }
  EXPECT_EQ(result, -1);
  // Both length and contents must be the old ones: the part of the block that got in is cut off
  // again.
  EXPECT_EQ(ReadBytes(path), old);

  // A device that takes no bytes at all.
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_EQ(m->SaveProject("/dev/full"), -1);
  }
}

}  // namespace
