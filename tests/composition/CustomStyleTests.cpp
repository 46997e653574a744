// Temporary styles, segment import, local style saving, style making and project backup.
#include <algorithm>
#include <fstream>
#include <set>

#include "ModuleFixture.h"

using namespace tst;

namespace {

// Kind 1 is left empty, and the outro has number 1 and two variants, so that tests can tell an
// absent kind, a segment number and a variant apart. The default tempo is in microseconds per
// beat: 60,000,000 / 500,000 = 120 beats per minute.
Style SimpleStyle(int tempo = 500000) {
  Style s;
  s.tempo = tempo;
  Segment a;
  a.number = 0;
  a.variants[0].push_back(ChordTrack(0, 0, 2, {60, 64, 67}));
  a.variants[0].push_back(ChordTrack(1, 33, 2, {36}));
  a.hasDrum = true;
  a.drum = ChordTrack(9, -1, 2, {36});
  Segment b;
  b.number = 1;
  b.variants[0].push_back(ChordTrack(2, 48, 4, {72}));
  Segment outro;
  outro.number = 1;
  outro.variants[0].push_back(ChordTrack(0, 0, 1, {60, 64, 67}));
  outro.variants[1].push_back(ChordTrack(0, 0, 1, {60, 63, 67}));
  Segment intro;
  intro.number = 0;
  intro.variants[0].push_back(ChordTrack(0, 0, 1, {48}));
  s.kinds[0] = {a, b};
  s.kinds[2] = {intro};
  s.kinds[3] = {outro};
  return s;
}

class CustomTest : public ModuleTest {
 protected:
  // The stream is a temporary, closed at the end of its statement, so the file is complete on disk
  // before the path is handed on.
  std::string WriteMidi(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = base + "/" + name;
    std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), std::streamsize(bytes.size()));
    return path;
  }
  // A format 1 file of a conductor and tracks.
  std::string Midi(const std::string& name, std::vector<FileTrack> tracks, int division = 192, FileTrack conductor = Conductor()) {
    tracks.insert(tracks.begin(), conductor);
    return WriteMidi(name, MidiFileBytes(1, division, tracks));
  }
  // Answers the number of bars taken in, or -1. The flags are zeroed first, so what a test reads
  // in them comes from this call. number is input as well as output: for an outro its value on
  // entry picks the range. The default source, kind -1 and id 0, is the style being edited.
  int Add(const std::string& path, int kind, int* number, int* flags, uint8_t* parts = nullptr, int meter = 0,
          int bpm = 120, int srcKind = -1, int srcId = 0) {
    *flags = 0;
    return api.CM_AddTempSegment(srcKind, srcId, path.c_str(), meter, bpm, kind, number, flags, parts);
  }
  // Composes one part of a temporary style over a single chord and returns the parsed file. Source
  // channel 9 stays on channel 9, others go to channel 0. A failed compose is reported here but
  // does not stop the caller, which therefore checks ok itself.
  MidiFile ComposeTemp(int id, int kind, int segment, int src, int bars, int root = 0) {
    StageBuilder sb;
    sb.Add(uint8_t(kind), uint8_t(root), bars, {{root, 0}}, {Part(id, segment, src, src == 9 ? 9 : 0, 0, 100, 0, -1)});
    auto r = Compose(sb.Build());
    EXPECT_EQ(r.code, 0);
    return r.file;
  }
};

// Each file has one defect and is otherwise acceptable, because the flags are compared for
// equality: a second reason for refusal would fail the case.
TEST_F(CustomTest, ImportRefusalsEachHaveTheirFlag) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int kind;
    int flag;
    int meter = 0;
  };
  std::vector<Case> cases;
  // Bars of four beats at 192 ticks. Two such bars are long enough for accompaniment, so the cases
  // built on them are not refused for length.
  auto four = [](int bars) { return Beats(0, 0, bars, 4, 192, {60}); };
  cases.push_back({"not a MIDI file", std::vector<uint8_t>(64, 'x'), 0, SEGFLAG_BAD_MIDI});
  {
    FileTrack only = four(2);
    // The time signature goes into the only track, so the meter is not what gets this file
    // refused.
    only.events.push_back(TimeSig(4, 2));
    cases.push_back({"format 0", MidiFileBytes(0, 192, {only}), 0, SEGFLAG_NO_TRACK});
  }
  {
    auto f = MidiFileBytes(1, 192, {Conductor(), four(2)});
    f.resize(f.size() - 10);  // the last chunk claims more than there is
    cases.push_back({"truncated chunk", f, 0, SEGFLAG_BAD_MIDI});
  }
  {
    auto f = MidiFileBytes(1, 192, {Conductor(), four(2)});
    // The division follows the 8-byte chunk head, the format and the track count, so it starts at
    // byte 12; its top bit marks time code.
    f[12] = 0x80;  // time-code division
    cases.push_back({"SMPTE division", f, 0, SEGFLAG_BAD_MIDI});
  }
  {
    auto f = MidiFileBytes(1, 192, {Conductor(), four(2)});
    // The header chunk takes 14 bytes, so the first track chunk starts here.
    f[14] = 'X';  // the conductor chunk's magic
    cases.push_back({"bad conductor chunk", f, 0, SEGFLAG_BAD_MIDI});
  }
  // The second number of a time signature is a power of two: (3, 2) is 3/4.
  cases.push_back({"3/4 into a 4/4 style", MidiFileBytes(1, 192, {Conductor(3, 2), Beats(0, 0, 2, 3, 192, {60})}), 0, SEGFLAG_METER});
  cases.push_back({"no time signature into 4/4", MidiFileBytes(1, 192, {Conductor(0, 0), four(2)}), 0, SEGFLAG_METER});
  // These three cases mark the length limits: accompaniment needs more than one bar and may not
  // reach seventeen, while a fill may not have two.
  cases.push_back({"one bar of accompaniment", MidiFileBytes(1, 192, {Conductor(), four(1)}), 0, SEGFLAG_TOO_SHORT});
  cases.push_back({"two bars of fill", MidiFileBytes(1, 192, {Conductor(), four(2)}), 1, SEGFLAG_TOO_LONG});
  cases.push_back({"seventeen bars", MidiFileBytes(1, 192, {Conductor(), four(17)}), 0, SEGFLAG_TOO_LONG});
  {
    FileTrack quiet;
    quiet.events.push_back(Program(0, 0, 5));
    // 1536 ticks are two bars of 4 x 192, so the length is acceptable and the missing notes alone
    // decide.
    quiet.endTick = 1536;
    cases.push_back({"tracks without notes", MidiFileBytes(1, 192, {Conductor(), quiet}), 0, SEGFLAG_NO_TRACK});
  }
  {
    FileTrack bad = four(2);
    // A system common byte cancels running status, so the 0x40 bytes after it cannot be taken as a
    // continuation of an earlier note message.
    bad.events.push_back({10, {0xF4}});  // undefined system byte, then garbage data
    bad.events.push_back({11, {0x40, 0x40}});
    cases.push_back({"data bytes without status", MidiFileBytes(1, 192, {Conductor(), bad}, false), 0, SEGFLAG_BAD_MIDI});
  }
  for (const Case& c : cases) {
    // Clears the style being edited, so that no case depends on the meter or segments of the one
    // before.
    api.CM_DeleteTempStyle(-1);
    std::string path = WriteMidi("case.mid", c.file);
    int number = 0, flags = 0;
    EXPECT_EQ(Add(path, c.kind, &number, &flags, nullptr, c.meter), -1) << c.what;
    EXPECT_EQ(flags, c.flag) << c.what;
    // Nothing refused stays in the custom style.
    uint8_t buf[4096];
    uint32_t len = sizeof buf;
    ASSERT_EQ(api.CM_ProjBackupStyle(-1, 0, 0, nullptr, &len, buf), 0) << c.what;
    // The unpacked text is a 16-byte header and then a segment count for each of the four kinds,
    // so an empty style is exactly 20 bytes ending in four zeros. The backup itself succeeds even
    // though the import was refused.
    auto text = Uncompress(buf, len);
    ASSERT_GE(text.size(), 20u);
    EXPECT_EQ(std::vector<uint8_t>(text.begin() + 16, text.end()), (std::vector<uint8_t>{0, 0, 0, 0})) << c.what;
  }
  int number = 0, flags = 0;
  // A file that cannot be opened is refused without a flag, which sets it apart from a file with
  // bad contents.
  EXPECT_EQ(Add(base + "/missing.mid", 0, &number, &flags), -1);
  EXPECT_EQ(flags, 0);
}

TEST_F(CustomTest, ImportReadsEveryResolutionAndMergesSharedChannels) {
  // The same music at three resolutions must compose alike, since imported times are brought to
  // 192 ticks per beat.
  for (int division : {96, 192, 480}) {
    api.CM_DeleteTempStyle(-1);
    FileTrack piano = Beats(0, 0, 4, 4, division, {60, 64});
    piano.events.push_back(Sysex(division));
    FileTrack second = Beats(0, 0, 4, 4, division, {67});  // same channel: merged
    // Two notes a bar of double length, so the bass lasts the same four bars as the other tracks.
    FileTrack bass = Beats(1, 33, 4, 2, division * 2, {36});
    FileTrack drums = Beats(9, -1, 4, 4, division, {36});
    std::string path = Midi("four.mid", {piano, second, bass, drums}, division);
    int number = 0, flags = 0;
    uint8_t parts[64] = {};
    ASSERT_EQ(Add(path, 0, &number, &flags, parts), 4) << division;
    EXPECT_EQ(number, 0);
    EXPECT_EQ(flags, 0);
    // Drum track first, then the parts: channel, program, volume.
    const uint8_t expect[] = {9, 0, 110, 0, 0, 110, 1, 33, 110};
    // Four tracks give three entries, since the two on channel 0 become one. The drum track has no
    // program of its own and reports 0, and the files set no volume, which reads as 110.
    EXPECT_EQ(std::vector<uint8_t>(parts, parts + 9), std::vector<uint8_t>(expect, expect + 9)) << division;
    // The array began as zeros, so this shows that no fourth entry follows.
    EXPECT_EQ(parts[9], 0);

    auto f = ComposeTemp(0, 0, 0, 0, 4);
    ASSERT_TRUE(f.ok) << f.error;
    std::set<int> starts, pitches;
    for (const auto& n : SoundingNotes(f.tracks[1])) {
      starts.insert(n.start);
      pitches.insert(n.pitch);
      EXPECT_EQ(n.end - n.start, 168) << division;
    }
    // Four bars of four beats give 16 starts. Pitch 67 comes from the second track and sounds
    // together with 60 and 64 from the first.
    EXPECT_EQ(starts.size(), 16u);
    EXPECT_EQ(pitches, (std::set<int>{60, 64, 67}));
    int second_ = 0;
    // Importing the same file again adds another segment under the next number; it does not
    // replace the first.
    ASSERT_EQ(Add(path, 0, &second_, &flags), 4);
    EXPECT_EQ(second_, 1);
  }
}

TEST_F(CustomTest, DrumNotesOfAFillEndAtTheNextBeat) {
  FileTrack drums;
  // The first note starts in the beat from 0 to 192 and is held past it, so it is cut at 192
  // instead of ending at 300. The second starts at 400, before the beat boundary at 576, and its
  // own end at 420 comes first, so it is kept.
  drums.events = {On(100, 9, 38), Off(300, 9, 38), On(400, 9, 42), Off(420, 9, 42)};
  drums.endTick = 768;
  std::string path = Midi("fill.mid", {drums});
  int number = 0, flags = 0;
  ASSERT_EQ(Add(path, 1, &number, &flags), 1);
  auto f = ComposeTemp(0, 1, number, 9, 1);
  ASSERT_TRUE(f.ok) << f.error;
  auto notes = SoundingNotes(f.tracks[1]);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].start, 100);
  EXPECT_EQ(notes[0].end, 192);
  EXPECT_EQ(notes[1].start, 400);
  EXPECT_EQ(notes[1].end, 420);
}

TEST_F(CustomTest, SixEightFileSetsTheMeterOfANewStyle) {
  // A 6/8 bar is six eighths of 96 ticks, 576 in all, written here as two beats of 288.
  std::string six = Midi("six.mid", {Beats(0, 0, 2, 2, 288, {60})}, 192, Conductor(6, 3));
  int number = 0, flags = 0;
  EXPECT_EQ(Add(six, 0, &number, &flags, nullptr, 4), 2);  // meter not given
  std::string four = Midi("four.mid", {Beats(0, 0, 2, 4, 192, {60})});
  // The meter argument is the same as before, but the style now exists with the 6/8 of its first
  // file, and a 4/4 file no longer fits it.
  EXPECT_EQ(Add(four, 0, &number, &flags, nullptr, 4), -1);
  EXPECT_EQ(flags, SEGFLAG_METER);
}

TEST_F(CustomTest, TempoOfAnEditKeepsTheSegmentsAdded) {
  std::string two = Midi("two.mid", {Beats(0, 0, 2, 4, 192, {60})});
  int number = 0, flags = 0;
  ASSERT_EQ(Add(two, 0, &number, &flags, nullptr, 0, 120), 2);
  // A different tempo must neither start a new style nor change the one in progress.
  ASSERT_EQ(Add(two, 0, &number, &flags, nullptr, 0, 100), 2);
  EXPECT_EQ(number, 1);  // segment 0 is still there
  ASSERT_EQ(Add(two, 0, &number, &flags, nullptr, 0, 0), 2);
  EXPECT_EQ(number, 2);
  uint8_t buf[8192];
  uint32_t len = sizeof buf;
  ASSERT_EQ(api.CM_ProjBackupStyle(-1, 0, 0, nullptr, &len, buf), 0);
  auto text = Uncompress(buf, len);
  // The header holds the tempo in bytes 13 to 15, high byte first. Had the second import's 100
  // beats per minute been taken, this would read 600,000.
  EXPECT_EQ((text[13] << 16) | (text[14] << 8) | text[15], 500000);  // 120 beats per minute kept

  // A new style with tempo 0: 120 beats per minute, never a division by zero.
  api.CM_DeleteTempStyle(0);
  ASSERT_EQ(Add(two, 0, &number, &flags, nullptr, 0, 0), 2);
  // len carries the room in and the size out, so it has to be set again before each call.
  len = sizeof buf;
  ASSERT_EQ(api.CM_ProjBackupStyle(-1, 0, 0, nullptr, &len, buf), 0);
  text = Uncompress(buf, len);
  EXPECT_EQ((text[13] << 16) | (text[14] << 8) | text[15], 500000);
}

TEST_F(CustomTest, DeletedSegmentsStayUntilTheirNumberIsNeeded) {
  std::string two = Midi("two.mid", {Beats(0, 0, 2, 4, 192, {60})});
  int number = 0, flags = 0;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Add(two, 0, &number, &flags), 2);
  // Numbers 0, 1 and 2 are in use; the last argument deletes number 2 of kind 0.
  api.CM_DeleteTempSegment(-1, 0, 0, 2);
  ASSERT_EQ(Add(two, 0, &number, &flags), 2);
  EXPECT_EQ(number, 3);  // 2 is kept while there is room
  for (int i = 4; i < 8; ++i) {
    ASSERT_EQ(Add(two, 0, &number, &flags), 2);
    EXPECT_EQ(number, i);
  }
  // Numbers 0 to 7 have all been handed out by now, so the deleted one gives up its place. The
  // next import finds no deleted segment left to replace and is refused.
  ASSERT_EQ(Add(two, 0, &number, &flags), 2);
  EXPECT_EQ(number, 2);  // reused
  EXPECT_EQ(Add(two, 0, &number, &flags), -1);
  EXPECT_EQ(flags, SEGFLAG_NO_SLOT);

  // A minor outro answers its number in the minor range.
  std::string one = Midi("one.mid", {Beats(0, 0, 1, 4, 192, {57})});
  // On entry the number chooses the range: 4 asks for the minor outros, 0 for the major ones. Both
  // ranges are empty here, so each import gets the first number of its range.
  number = 4;
  ASSERT_EQ(Add(one, 3, &number, &flags), 1);
  EXPECT_EQ(number, 4);
  number = 0;
  ASSERT_EQ(Add(one, 3, &number, &flags), 1);
  EXPECT_EQ(number, 0);
  StageBuilder sb;
  sb.Add(3, 0, 1, {}, {Part(0, 0x20, 0, 0, 0, 100, 0, -1)});
  auto r = Compose(sb.Build());
  ASSERT_EQ(r.code, 0);
  ASSERT_TRUE(r.file.ok);
  auto notes = SoundingNotes(r.file.tracks[1]);
  ASSERT_FALSE(notes.empty());
  // The 57 of the file goes up nine semitones to 66 and down an octave to 54.
  EXPECT_EQ(notes[0].pitch, 57 + 9 - 12);  // moved onto A, the relative minor of C
}

TEST_F(CustomTest, RestoredStylesAreNumberedAndTheCounterSkipsZero) {
  AddStoreStyle(1, SimpleStyle());
  std::vector<uint8_t> buf(100000);
  uint32_t len = uint32_t(buf.size());
  // With no list of segments the backup holds none, yet it is a valid style to restore, which
  // keeps the long loop below cheap.
  ASSERT_EQ(api.CM_ProjBackupStyle(0, 1, 0, nullptr, &len, buf.data()), 0);
  EXPECT_EQ(api.CM_ProjRestoreStyle(int(len), buf.data()), 1);
  EXPECT_EQ(api.CM_ProjRestoreStyle(int(len), buf.data()), 2);
  // Passing -1 also drops the restored styles and starts their numbering again. The refused data
  // below takes no number, so the next restore answers 1.
  api.CM_DeleteTempStyle(-1);
  std::vector<uint8_t> wrong = Compress({'X', 'S', 'D', 1, 0, 0, 0, 8, 0, 24, 8, 0, 1, 7, 0xA1, 0x20});
  EXPECT_EQ(api.CM_ProjRestoreStyle(int(wrong.size()), wrong.data()), -1);
  EXPECT_EQ(api.CM_ProjRestoreStyle(int(len), buf.data()), 1);
  // Deleting a style does not give its number back at once: the counter runs on to 65535. It then
  // goes to 1, because id 0 stands for the style being edited.
  for (int i = 2; i <= 65535; ++i) {
    ASSERT_EQ(api.CM_ProjRestoreStyle(int(len), buf.data()), i);
    api.CM_DeleteTempStyle(i);
  }
  EXPECT_EQ(api.CM_ProjRestoreStyle(int(len), buf.data()), 1);
}

TEST_F(CustomTest, BackupKeepsOnlyTheSegmentsInUse) {
  AddStoreStyle(1, SimpleStyle());
  std::vector<uint8_t> buf(100000);
  uint32_t len = uint32_t(buf.size());
  // The repeated entry must not store the segment twice. Number 5 of kind 3 is the minor version
  // of outro 1, as minor outros count from 4.
  SegmentUse use[] = {{0, 1}, {3, 5}, {0, 1}};
  ASSERT_EQ(api.CM_ProjBackupStyle(0, 1, 3, use, &len, buf.data()), 0);
  auto text = Uncompress(buf.data(), len);
  ASSERT_GE(text.size(), 16u);
  size_t p = 16;
  EXPECT_EQ(text[p++], 1);  // kind 0: one segment
  EXPECT_EQ(text[p++], 1);  // number 1
  EXPECT_EQ(text[p++], 1);  // one track in variant 0
  p += 2;
  // The track data comes behind its length, four bytes with the high byte first; the walk skips
  // the data to reach the count of kind 1.
  uint32_t l = (text[p] << 24) | (text[p + 1] << 16) | (text[p + 2] << 8) | text[p + 3];
  p += 4 + l;
  EXPECT_EQ(text[p++], 0);  // kind 1: none
  EXPECT_EQ(text[p++], 0);  // kind 2: none
  EXPECT_EQ(text[p++], 1);  // kind 3: the outro
  EXPECT_EQ(text[p++], 1);
  EXPECT_EQ(text[p++], 0);  // no major version
  EXPECT_EQ(text[p++], 1);  // the minor version

  // Restored, the style composes the same notes as the store style.
  int id = api.CM_ProjRestoreStyle(int(len), buf.data());
  // Restored styles are numbered from 1, so an id above 0 means success.
  ASSERT_GT(id, 0);
  StageBuilder a, b;
  a.Add(0, 0, 4, {{2, 0}}, {Part(1, 1, 2, 2, 48)});
  b.Add(0, 0, 4, {{2, 0}}, {Part(id, 1, 2, 2, 48, 100, 0, -1)});
  auto ra = Compose(a.Build()), rb = Compose(b.Build());
  ASSERT_EQ(ra.code, 0);
  ASSERT_EQ(rb.code, 0);
  // The whole files are compared byte for byte, so tempo, track names and events must survive the
  // round trip, not just the notes.
  EXPECT_EQ(ra.data, rb.data);
  StageBuilder gone;
  // Segment 0 was not in the list, so the restored style cannot play it.
  gone.Add(0, 0, 4, {{2, 0}}, {Part(id, 0, 0, 0, 0, 100, 0, -1)});
  EXPECT_EQ(Compose(gone.Build()).code, CM_ERR_NO_SEGMENT);

  len = uint32_t(buf.size());
  // A count of zero means no segments, not all of them.
  ASSERT_EQ(api.CM_ProjBackupStyle(0, 1, 0, nullptr, &len, buf.data()), 0);
  text = Uncompress(buf.data(), len);
  EXPECT_EQ(std::vector<uint8_t>(text.begin() + 16, text.end()), (std::vector<uint8_t>{0, 0, 0, 0}));
  // Too little room is a failure that also sets len to 0, so a caller cannot take the old value
  // for a size.
  len = 8;
  EXPECT_NE(api.CM_ProjBackupStyle(0, 1, 0, nullptr, &len, buf.data()), 0);
  EXPECT_EQ(len, 0u);
  len = uint32_t(buf.size());
  EXPECT_EQ(api.CM_ProjBackupStyle(0, 2, 0, nullptr, &len, buf.data()), -1);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(api.CM_ProjBackupStyle(-1, 9, 0, nullptr, &len, buf.data()), -1);
}

TEST_F(CustomTest, BackupOfTheCustomStyleLeavesItWhole) {
  std::string two = Midi("two.mid", {Beats(0, 0, 2, 4, 192, {60})});
  int number = 0, flags = 0;
  ASSERT_EQ(Add(two, 0, &number, &flags), 2);
  ASSERT_EQ(Add(two, 0, &number, &flags), 2);
  std::vector<uint8_t> buf(100000);
  uint32_t len = uint32_t(buf.size());
  SegmentUse use[] = {{0, 1}};
  // The list narrows what is written, not the style it is taken from: the backup has one segment,
  // number 1.
  ASSERT_EQ(api.CM_ProjBackupStyle(-1, 0, 1, use, &len, buf.data()), 0);
  auto text = Uncompress(buf.data(), len);
  EXPECT_EQ(text[16], 1);
  EXPECT_EQ(text[17], 1);
  // Segment 0 is still in the style being edited.
  auto f = ComposeTemp(0, 0, 0, 0, 2);
  ASSERT_TRUE(f.ok);
  EXPECT_FALSE(f.tracks[1].notes.empty());
}

// A saved style's record with no parts: tempo in byte 0, meter in byte 2, the name from byte 4 and
// 32 volume levels from byte 64, all at 100. The variant counts from byte 44 stay 0 until a test
// sets them.
std::vector<uint8_t> LocalRecord(int bpm, int meter) {
  std::vector<uint8_t> r(CM_LOCAL_INFO_SIZE, 0);
  r[0] = uint8_t(bpm);
  r[2] = uint8_t(meter);
  std::strcpy((char*)r.data() + 4, "My style");
  for (int i = 0; i < 32; ++i) r[64 + i] = 100;
  return r;
}
void SetPart(std::vector<uint8_t>& r, int kind, int slot, int part, int32_t sk, int32_t sid, int seg, int ch, int prog,
             int vol) {
  // A part takes 12 bytes, a slot 16 parts (192) and a kind 8 slots (1536). Four kinds after the
  // 96-byte head make 6,240 bytes. Part 2 of the first slot, for example, is at 96 + 24 = 120.
  uint8_t* p = r.data() + 96 + kind * 1536 + slot * 192 + part * 12;
  std::memcpy(p, &sk, 4);
  std::memcpy(p + 4, &sid, 4);
  p[8] = uint8_t(seg);
  p[9] = uint8_t(ch);
  p[10] = uint8_t(prog);
  p[11] = uint8_t(vol);
}

TEST_F(CustomTest, CustomStyleFromTwoStylesAndAFileIsSavedAndComposes) {
  AddStoreStyle(1, SimpleStyle());
  Style other = SimpleStyle();
  // The basses of the two store styles differ by this program alone, which shows which style a
  // part was taken from.
  other.kinds[0][0].variants[0][1].program = 34;
  AddStoreStyle(2, other);
  std::string file = Midi("lead.mid", {Beats(3, 73, 2, 4, 192, {72, 76})});
  int number = 0, flags = 0;
  uint8_t parts[64];
  ASSERT_EQ(Add(file, 0, &number, &flags, parts), 2);
  ASSERT_EQ(parts[0], 3);

  auto rec = LocalRecord(120, 0);
  rec[44] = 1;  // one accompaniment variant
  SetPart(rec, 0, 0, 0, 0, 1, 0, 0, 0, 100);    // piano of style 1
  SetPart(rec, 0, 0, 1, 0, 2, 0, 1, 34, 100);   // bass of style 2
  SetPart(rec, 0, 0, 2, -1, 0, number, 3, 73, 100);  // the imported lead
  // The level of the first slot: volume 100 at level 80 becomes 80 in the packed style checked
  // below.
  rec[64] = 80;
  // Kind -1 and id 0 go in; saving writes the kind and id the style received back into the struct.
  tagProStyle pro{-1, 0, rec.data()};
  ASSERT_EQ(api.CM_SaveLocalStyle(&pro), 0);
  ASSERT_NE(pro.kind, -1);
  ASSERT_NE(pro.id, 0);
  const int kind = pro.kind, id = pro.id;
  // With the edited style gone, the lead can sound below only if its notes were saved with the
  // record.
  api.CM_DeleteTempStyle(-1);

  // Released and initialised again, as at the next start of the program.
  ASSERT_EQ(api.CM_Release(), 0);
  ASSERT_EQ(api.CM_Initialize(), 0);
  std::vector<uint8_t> info(CM_LOCAL_INFO_SIZE);
  tagProStyle got{0, 0, info.data()};
  ASSERT_EQ(api.CM_GetStyleInfo(kind, id, &got), 0);
  EXPECT_EQ(std::string((char*)info.data() + 4), "My style");
  int32_t ref[2];
  // The reference of part 2, the imported lead, which was saved as -1 and 0.
  std::memcpy(ref, info.data() + 96 + 24, 8);
  EXPECT_EQ(ref[0], kind);  // the store points the part at the saved style itself
  EXPECT_EQ(ref[1], id);
  ASSERT_EQ(api.CM_CheckStyle(kind, id), 1);

  StageBuilder sb;
  sb.Add(0, 0, 4, {{0, 0}, {0, 0}, {7, 0}, {7, 0}},
         {Part(1, 0, 0, 0, 0), Part(2, 0, 1, 1, 34), Part(id, number, 3, 3, 73, 100, 0, kind)});
  auto r = Compose(sb.Build());
  ASSERT_EQ(r.code, 0);
  ASSERT_TRUE(r.file.ok) << r.file.error;
  const MidiTrack* flute = nullptr;
  for (const auto& t : r.file.tracks)
    if (t.name == "Flute") flute = &t;
  ASSERT_TRUE(flute);
  // The two-bar segment repeats to fill four bars: 4 bars x 4 beats x 2 notes = 32.
  EXPECT_EQ(SoundingNotes(*flute).size(), 4u * 4 * 2);

  // Packed for publishing: the block, then a blob holding copies of all three parts.
  tagMakeStyleInfo mk{};
  mk.words[0] = 0x1234;
  mk.words[1] = 0x5678;
  // A filler that is neither 0 nor 0xFF, so the checks can tell bytes passed through from those
  // cleared or written by the packing.
  std::memset(mk.record, 0x11, sizeof mk.record);
  std::strcpy((char*)mk.record + 20, "Author");
  std::strcpy((char*)mk.record + 60, "Published");
  std::strcpy((char*)mk.record + 100, "About it");
  std::vector<uint8_t> out(200000, 0xEE);
  // Too small for the block: the call must fail, set the length to 0 and leave the 0xEE bytes of
  // the buffer alone.
  int length = 100;
  EXPECT_EQ(api.CM_MakeStyle(kind, id, &mk, &length, out.data()), CM_ERR_NO_ROOM);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(out[0], 0xEE);
  length = int(out.size());
  ASSERT_EQ(api.CM_MakeStyle(kind, id, &mk, &length, out.data()), 0);
  // The block is two 16-bit words, low byte first, and a record of 1780 bytes: 4 + 1780 = 1784.
  // The packed style follows it.
  ASSERT_GT(length, 1784);
  const uint8_t* b = out.data();
  EXPECT_EQ(b[0], 0x34);
  EXPECT_EQ(b[1], 0x12);
  EXPECT_EQ(b[2], 0x78);
  EXPECT_EQ(b[3], 0x56);
  const uint8_t* rr = b + 4;
  EXPECT_EQ(rr[0] | (rr[1] << 8) | (rr[2] << 16) | (rr[3] << 24), 1780);
  for (int i = 4; i < 8; ++i) EXPECT_EQ(rr[i], 0x11);
  EXPECT_EQ(rr[8] | (rr[9] << 8), 120);
  EXPECT_EQ(rr[10] | (rr[11] << 8), 0);
  for (int i = 12; i < 16; ++i) EXPECT_EQ(rr[i], 0x11);
  EXPECT_EQ(rr[16], 1);
  EXPECT_EQ(rr[17], 0);
  EXPECT_EQ(std::string((char*)rr + 20), "Author");
  // "Author" and its terminator fill bytes 20 to 26; the rest of the field must be cleared, not
  // left at the filler.
  for (int i = 27; i < 60; ++i) EXPECT_EQ(rr[i], 0) << i;
  EXPECT_EQ(std::string((char*)rr + 60), "Published");
  EXPECT_EQ(std::string((char*)rr + 100), "About it");
  for (int i = 220; i < 236; ++i) EXPECT_EQ(rr[i], 0) << i;
  for (int i = 236; i < 244; ++i) EXPECT_EQ(rr[i], 0x11) << i;
  // Segment slot 0 of kind 0: channel, program and volume (100 at level 80) of each part.
  const uint8_t slot[] = {0, 0, 80, 1, 34, 80, 3, 73, 80};
  EXPECT_EQ(std::vector<uint8_t>(rr + 244, rr + 253), std::vector<uint8_t>(slot, slot + 9));
  // The part table runs from 244 to the end of the record, and what no part fills is 0xFF.
  for (int i = 253; i < 1780; ++i) ASSERT_EQ(rr[i], 0xFF) << i;
  // The data behind the block has the same form as a project backup, so it can be restored
  // directly.
  int made = api.CM_ProjRestoreStyle(length - 1784, b + 1784);
  ASSERT_GT(made, 0);
  StageBuilder pub;
  pub.Add(0, 0, 4, {{0, 0}}, {Part(made, 0, 0, 0, 0, 100, 0, -1), Part(made, 0, 1, 1, 34, 100, 0, -1),
                              Part(made, 0, 3, 3, 73, 100, 0, -1)});
  auto rp = Compose(pub.Build());
  ASSERT_EQ(rp.code, 0);
  // A conductor track and one track for each of the three parts.
  EXPECT_EQ(rp.file.tracks.size(), 4u);

  // A part of a style no longer in the store: nothing is written.
  SetPart(rec, 0, 0, 3, 0, 99, 0, 5, 0, 100);
  // The change is accepted although style 99 does not exist; the missing style is noticed when the
  // parts are gathered for packing.
  ASSERT_EQ(api.CM_ChangeLocalStyle(&pro), 0);
  length = int(out.size());
  std::fill(out.begin(), out.end(), 0xEE);
  EXPECT_EQ(api.CM_MakeStyle(kind, id, &mk, &length, out.data()), CM_ERR_NO_STYLE);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(out[0], 0xEE);
}

TEST_F(CustomTest, RecordWithoutTheCustomStyleStoresNoData) {
  AddStoreStyle(1, SimpleStyle());
  auto rec = LocalRecord(120, 0);
  rec[44] = 1;
  SetPart(rec, 0, 0, 0, 0, 1, 0, 0, 0, 100);
  tagProStyle pro{-1, 0, rec.data()};
  ASSERT_EQ(api.CM_SaveLocalStyle(&pro), 0);
  // Eight spare bytes behind the record show whether the call writes past its end.
  std::vector<uint8_t> info(CM_LOCAL_INFO_SIZE + 8, 0xAB);
  tagProStyle got{0, 0, info.data()};
  EXPECT_EQ(api.CM_GetStyleInfo(pro.kind, pro.id, &got), 0);
  EXPECT_EQ(std::string((char*)info.data() + 4), "My style");
  EXPECT_EQ(info[CM_LOCAL_INFO_SIZE], 0xAB);  // exactly 6,240 bytes
  EXPECT_EQ(api.CM_CheckStyle(pro.kind, pro.id), 0);  // no data of its own

  // Variant counts beyond the table are bounded when the style is packed.
  auto wild = LocalRecord(0, 0);
  wild[44] = 0x0F;
  wild[46] = 0xFF;
  tagProStyle wp{-1, 0, wild.data()};
  ASSERT_EQ(api.CM_SaveLocalStyle(&wp), 0);
  tagMakeStyleInfo mk{};
  std::vector<uint8_t> out(100000);
  int length = int(out.size());
  ASSERT_EQ(api.CM_MakeStyle(wp.kind, wp.id, &mk, &length, out.data()), 0);
  // 15 variants are cut to the 8 slots of a kind. Byte 46 holds two counts of four bits, and each
  // 15 is cut to 4, which gives 0x44.
  EXPECT_EQ(out[4 + 16], 8);
  EXPECT_EQ(out[4 + 18], 0x44);
  EXPECT_EQ(out[4 + 8] | (out[4 + 9] << 8), 120);  // tempo 0 in the record: 120
  // A record that names the custom style while none is being edited is refused.
  auto rec2 = LocalRecord(120, 0);
  rec2[44] = 1;
  SetPart(rec2, 0, 0, 0, -1, 0, 0, 0, 0, 100);
  tagProStyle pro2{-1, 0, rec2.data()};
  EXPECT_NE(api.CM_SaveLocalStyle(&pro2), 0);
}

TEST_F(CustomTest, ChangedAndDeletedLocalStylesAreReadAgain) {
  std::string file = Midi("two.mid", {Beats(0, 0, 2, 4, 192, {60})});
  int number = 0, flags = 0;
  ASSERT_EQ(Add(file, 0, &number, &flags), 2);
  auto rec = LocalRecord(120, 0);
  rec[44] = 1;
  SetPart(rec, 0, 0, 0, -1, 0, number, 0, 0, 100);
  tagProStyle pro{-1, 0, rec.data()};
  ASSERT_EQ(api.CM_SaveLocalStyle(&pro), 0);
  std::vector<uint8_t> info(CM_LOCAL_INFO_SIZE);
  tagProStyle got{0, 0, info.data()};
  // The record is read once before the change, so a copy kept from this read would show up as the
  // old name below.
  ASSERT_EQ(api.CM_GetStyleInfo(pro.kind, pro.id, &got), 0);
  ASSERT_EQ(api.CM_CheckStyle(pro.kind, pro.id), 1);

  std::strcpy((char*)rec.data() + 4, "Renamed");
  ASSERT_EQ(api.CM_ChangeLocalStyle(&pro), 0);
  ASSERT_EQ(api.CM_GetStyleInfo(pro.kind, pro.id, &got), 0);
  EXPECT_EQ(std::string((char*)info.data() + 4), "Renamed");

  // After the delete the record, the style's own data and composing with it must all fail, even
  // though each was available a moment before.
  ASSERT_EQ(api.CM_DeleteLocalStyle(pro.kind, pro.id), 0);
  EXPECT_EQ(api.CM_GetStyleInfo(pro.kind, pro.id, &got), -1);
  EXPECT_EQ(api.CM_CheckStyle(pro.kind, pro.id), 0);
  StageBuilder sb;
  sb.Add(0, 0, 2, {{0, 0}}, {Part(pro.id, number, 0, 0, 0, 100, 0, pro.kind)});
  EXPECT_EQ(Compose(sb.Build()).code, -1);
}

}  // namespace
