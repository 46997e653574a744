// Reading Standard MIDI Files and reducing their melody to one line of notes.
#include <cstdlib>
#include <functional>
#include <random>

#include "Files.h"
#include "TestSupport.h"

namespace {

using smf::Bytes;
using smf::Note;

// The tempo is in microseconds for a quarter, so 500000 is 120 a minute. The denominator is a
// power of two: 2 means quarters and 3 means eighths. The table passes n = 0 for a file without a
// time signature and tempo 0 for one without a tempo.
Bytes Melody1(const std::vector<Note>& notes, int division = 192, uint32_t tempo = 500000, int n = 4,
              int power = 2) {
  return smf::File(1, division, {smf::Conductor(tempo, n, power), smf::Melody(notes)});
}

// Start, length and pitch in ticks at division 192, the scale the library answers in, so these
// lengths come back unchanged.
const std::vector<Note> kScale = {{0, 192, 60}, {192, 192, 62}, {384, 192, 64}};
const Entries kScaleEntries = {{60, 192}, {62, 192}, {64, 192}};

// The file is a function, so its bytes are built only when the case runs. For a code other than 0
// the test leaves meter, tempo and entries unchecked.
struct ReadCase {
  const char* name;
  std::function<Bytes()> file;
  int rc;
  int meter;  // -1: not checked
  int tempo;  // -1: not checked
  Entries entries;
};

const int FMT = int(SM_ERR_FORMAT);

std::vector<ReadCase> ExtractionCases() {
  // Some numbers behind the rows: at division 480 a quarter of 480 ticks becomes 192. On the
  // 16-tick grid, a start at 104 lies midway between 96 and 112 and moves to 112, which leaves a
  // rest of 16 after the first note. Division 0xE728 is 25 frames of 40 ticks, 1000 ticks a
  // second, so a quarter is 500 ticks at tempo 120 and 600 at tempo 100. A tempo of 857143 gives
  // just under 70 and has to be rounded.
  return {
      {"quarters at division 480",
       [] { return Melody1({{0, 480, 60}, {480, 480, 62}, {960, 480, 64}, {1440, 480, 65}}, 480); }, 0, 0, 120,
       {{60, 192}, {62, 192}, {64, 192}, {65, 192}}},
      {"quarters at division 96", [] { return Melody1({{0, 96, 60}, {96, 96, 62}, {192, 96, 64}}, 96); }, 0, 0,
       120, kScaleEntries},
      {"together, lower 20 longer: higher kept", [] { return Melody1({{0, 212, 48}, {0, 192, 60}}); }, 0, -1, -1,
       {{60, 192}}},
      {"together, lower 48 longer: lower kept", [] { return Melody1({{0, 240, 48}, {0, 192, 60}}); }, 0, -1, -1,
       {{48, 240}}},
      {"together, higher first, lower 20 longer", [] { return Melody1({{0, 192, 60}, {0, 212, 48}}); }, 0, -1, -1,
       {{60, 192}}},
      {"together, higher first, lower 48 longer", [] { return Melody1({{0, 192, 60}, {0, 240, 48}}); }, 0, -1, -1,
       {{48, 240}}},
      {"a chord of three keeps its top", [] { return Melody1({{0, 192, 60}, {0, 192, 64}, {0, 192, 67}}); }, 0, -1,
       -1, {{67, 192}}},
      {"grace note inside a long note", [] { return Melody1({{0, 480, 60}, {96, 48, 72}}); }, 0, -1, -1,
       {{60, 480}}},
      {"legato overlap of 20 ticks", [] { return Melody1({{0, 212, 60}, {192, 192, 62}}); }, 0, -1, -1,
       {{60, 192}, {62, 192}}},
      {"times move to the 16-tick grid", [] { return Melody1({{0, 100, 60}, {104, 96, 62}}); }, 0, -1, -1,
       {{60, 96}, {-1, 16}, {62, 96}}},
      {"pickup after a rest", [] { return Melody1({{384, 192, 60}, {576, 192, 62}}); }, 0, -1, -1,
       {{-1, 384}, {60, 192}, {62, 192}}},
      {"rest between notes", [] { return Melody1({{0, 192, 60}, {384, 192, 62}}); }, 0, -1, -1,
       {{60, 192}, {-1, 192}, {62, 192}}},
      {"repeated pitch", [] { return Melody1({{0, 192, 60}, {192, 192, 60}}); }, 0, -1, -1,
       {{60, 192}, {60, 192}}},
      {"running status and note-offs as velocity 0",
       [] { return smf::File(1, 192, {smf::Conductor(), smf::Melody(kScale, true, true)}); }, 0, 0, 120,
       kScaleEntries},
      {"notes on a second channel are taken",
       [] { return Melody1({{0, 192, 60, 0}, {192, 192, 62, 3}, {384, 192, 64, 0}}); }, 0, -1, -1, kScaleEntries},
      {"other events do not disturb the notes",
       [] {
         // The first note sounds across a pitch bend 96 ticks in and a key pressure event with no
         // delay, and still has to measure 96 + 96 = 192. A wrong size for one of these events
         // would put the reader out of step for all that follows.
         smf::Track t;
         t.Text(0, "melody").Program(0, 0, 5).Control(0, 0, 7, 100).Control(0, 0, 10, 64).Sysex(0, {0x7E, 0xF7});
         t.On(0, 0, 60).Bend(96, 0, 0, 0x40).Raw({0x00, 0xA0, 60, 10}).Off(96, 0, 60).Raw({0x00, 0xD0, 5});
         t.On(0, 0, 62).Meta(0, 0x05, {'l', 'a'}).Off(192, 0, 62).On(0, 0, 64).Off(192, 0, 64).End();
         return smf::File(1, 192, {smf::Conductor(), t});
       },
       0, 0, 120, kScaleEntries},
      {"time signature absent: meter unknown", [] { return Melody1(kScale, 192, 500000, 0); }, 0, 4, 120,
       kScaleEntries},
      {"time signature 3/4", [] { return Melody1(kScale, 192, 500000, 3, 2); }, 0, 1, -1, kScaleEntries},
      {"time signature 2/4", [] { return Melody1(kScale, 192, 500000, 2, 2); }, 0, 2, -1, kScaleEntries},
      {"time signature 6/8", [] { return Melody1(kScale, 192, 500000, 6, 3); }, 0, 3, -1, kScaleEntries},
      {"time signature 5/4 is unknown", [] { return Melody1(kScale, 192, 500000, 5, 2); }, 0, 4, -1,
       kScaleEntries},
      {"time signature 2/2 is unknown", [] { return Melody1(kScale, 192, 500000, 2, 1); }, 0, 4, -1,
       kScaleEntries},
      {"tempo 70", [] { return Melody1(kScale, 192, 857143); }, 0, -1, 70, kScaleEntries},
      {"no tempo answers 120", [] { return Melody1(kScale, 192, 0); }, 0, -1, 120, kScaleEntries},
      {"the first tempo counts",
       [] {
         // 600000 microseconds are 100 quarters a minute. The later 400000 would be 150 and must
         // not replace it.
         smf::Track c;
         c.Tempo(0, 600000).TimeSig(0, 4, 2).Tempo(192, 400000).End();
         return smf::File(1, 192, {c, smf::Melody(kScale)});
       },
       0, 0, 100, kScaleEntries},
      {"time in frames per second", [] { return Melody1({{0, 500, 60}, {500, 500, 62}}, 0xE728); }, 0, 0, 120,
       {{60, 192}, {62, 192}}},
      {"time in frames per second at another tempo",
       [] { return Melody1({{0, 600, 60}, {600, 1200, 62}}, 0xE728, 600000); }, 0, 0, 100, {{60, 192}, {62, 384}}},
      {"format 2 with two tracks", [] { return smf::File(2, 192, {smf::Conductor(), smf::Melody(kScale)}); }, 0, 0,
       120, kScaleEntries},
      {"format 0 is not read", [] { return smf::File(0, 192, {smf::Melody(kScale)}); }, FMT, -1, -1, {}},
      {"format 0 with two tracks",
       [] { return smf::File(0, 192, {smf::Conductor(), smf::Melody(kScale)}); }, int(SM_ERR_FORMAT0_TRACKS), -1,
       -1, {}},
      {"three tracks",
       [] { return smf::File(1, 192, {smf::Conductor(), smf::Melody(kScale), smf::Melody(kScale)}); },
       int(SM_ERR_TOO_MANY_TRACKS), -1, -1, {}},
      {"conductor only", [] { return smf::File(1, 192, {smf::Conductor()}); }, FMT, -1, -1, {}},
      {"conductor without its end: no melody",
       [] {
         // There is no End call here. The load still answers 0 and the 3/4 from this track is
         // kept, but the melody track yields no notes.
         smf::Track c;
         c.Tempo(0, 500000).TimeSig(0, 3, 2);
         return smf::File(1, 192, {c, smf::Melody(kScale)});
       },
       0, 1, 120, {}},
      {"melody without notes", [] { return Melody1({}); }, 0, 0, 120, {}},
      {"a note left sounding ends with its track",
       [] {
         // The second note has no note-off. The track ends 384 ticks after its start, and that
         // becomes its length.
         smf::Track t;
         t.On(0, 0, 60).Off(192, 0, 60).On(0, 0, 62).End(384);
         return smf::File(1, 192, {smf::Conductor(), t});
       },
       0, -1, -1, {{60, 192}, {62, 384}}},
      {"melody chunk without its end loses its last moment only",
       [] {
         // Without an end event the note-off of the last moment is lost, but the note is closed at
         // that same tick and keeps its 192.
         smf::Track t;
         t.On(0, 0, 60).Off(192, 0, 60).On(0, 0, 62).Off(192, 0, 62);
         return smf::File(1, 192, {smf::Conductor(), t});
       },
       0, -1, -1, {{60, 192}, {62, 192}}},
  };
}

class Extraction : public MidiforgeTest {};

TEST_F(Extraction, TableOfMelodies) {
  for (const ReadCase& c : ExtractionCases()) {
    SCOPED_TRACE(c.name);
    // Starting values that no case expects, so an output left unwritten shows up as a mismatch.
    int meter = -99, tempo = -99;
    Bytes file = c.file();
    EXPECT_EQ(api().LoadBytes(file, &meter, &tempo), c.rc);
    // A rejected file may still leave notes behind, as FailedLoadKeepsWhatWasRead shows, so
    // entries are compared only after a successful load.
    if (c.rc == 0) {
      if (c.meter >= 0) {
        EXPECT_EQ(meter, c.meter);
      }
      if (c.tempo >= 0) {
        EXPECT_EQ(tempo, c.tempo);
      }
      Entries got;
      EXPECT_EQ(api().Notes(got), 0);
      EXPECT_EQ(got, c.entries);
    }
  }
}

TEST_F(Extraction, CleanUpTwiceAnswersTheSame) {
  // The notes overlap and lie off the grid, so there is something to clean up. Reading them a
  // second time must not shorten or move them further.
  ASSERT_EQ(api().LoadBytes(Melody1({{0, 212, 60}, {192, 100, 62}, {200, 48, 70}, {400, 90, 64}})), 0);
  Entries first, second;
  ASSERT_EQ(api().Notes(first), 0);
  ASSERT_EQ(api().Notes(second), 0);
  EXPECT_EQ(first, second);
}

TEST_F(Extraction, RoomTooSmallKeepsTheCount) {
  ASSERT_EQ(api().LoadBytes(Melody1(kScale)), 0);
  int p[2], l[2];
  // The count is the room going in. When it is too small it comes back as it was, so a caller
  // learns that room is lacking but not how much is needed; Notes in the API wrapper therefore
  // grows its arrays and tries again.
  int count = 2;
  EXPECT_EQ(api().GetMelodyNotes(p, l, &count), int(SM_ERR_ROOM));
  EXPECT_EQ(count, 2);
  count = 3;
  int p3[3], l3[3];
  EXPECT_EQ(api().GetMelodyNotes(p3, l3, &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(l3[2], 192);
}

TEST_F(Extraction, WithoutArraysOnlyTheCountIsAnswered) {
  ASSERT_EQ(api().LoadBytes(Melody1(kScale)), 0);
  // With null arrays the room is not compared: 10 is simply replaced by the 3 notes. Without a
  // count there is nowhere to answer, and the room error is returned.
  int count = 10;
  EXPECT_EQ(api().GetMelodyNotes(nullptr, nullptr, &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(api().GetMelodyNotes(nullptr, nullptr, nullptr), int(SM_ERR_ROOM));
}

TEST_F(Extraction, EmptyTrackIsTraced) {
  // Made before the load, so that lines written while reading are there to be counted.
  TraceLines trace;
  ASSERT_EQ(api().LoadBytes(Melody1({})), 0);
  EXPECT_EQ(TraceLines::Count("empty track"), 1);
}

TEST_F(Extraction, SecondChannelIsTraced) {
  TraceLines trace;
  // The second note moves from channel 0 to channel 3, and this change is what gets traced. The
  // number of lines is left open, with one as the least.
  ASSERT_EQ(api().LoadBytes(Melody1({{0, 192, 60, 0}, {192, 192, 62, 3}})), 0);
  EXPECT_GE(TraceLines::Count("Redefine channel."), 1);
}

// The second release finds nothing to free and still answers 0. Asking for notes then succeeds and
// leaves the count at 7, so a caller cannot tell from the code alone that no melody exists. The
// file, decoding and cutoff calls do report it.
TEST_F(Extraction, WithoutObject) {
  EXPECT_EQ(api().ReleaseFiles(), 0);
  EXPECT_EQ(api().ReleaseFiles(), 0);
  int p[1], l[1];
  int count = 7;
  EXPECT_EQ(api().GetMelodyNotes(p, l, &count), 0);
  EXPECT_EQ(count, 7);
  int size = 100;
  char buf[100];
  EXPECT_EQ(api().GetMelodyFile(buf, &size), SM_NO_OBJECT);
  const uint8_t raw[] = {0x90, 60, 100};
  EXPECT_EQ(api().DecodeRaw(3, raw, 0.0), SM_NO_OBJECT);
  EXPECT_EQ(api().Cutoff(0, 1), SM_NO_OBJECT);
}

TEST_F(Extraction, FailedLoadKeepsWhatWasRead) {
  // A damaged event after two notes.
  smf::Track t;
  // 0xBC has its top bit set where a note number belongs, which makes the last event invalid. The
  // note-on for 64 falls in the same moment, so it is lost together with it.
  t.On(0, 0, 60).Off(192, 0, 60).On(0, 0, 62).Off(192, 0, 62).On(0, 0, 64).Raw({0x00, 0x90, 0xBC, 0x10});
  Bytes file = smf::File(1, 192, {smf::Conductor(), t});
  EXPECT_EQ(api().LoadBytes(file), FMT);
  Entries got;
  EXPECT_EQ(api().Notes(got), 0);
  // The moment of the damaged event is lost; the note left sounding ends there.
  EXPECT_EQ(got, (Entries{{60, 192}, {62, 192}}));
}

TEST_F(Extraction, FromAPath) {
  char dir[] = "/tmp/midiforge-read-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/\xE6\x97\x8B\xE5\xBE\x8B.mid";  // a Chinese name
  Bytes file = Melody1({{0, 480, 60}, {480, 480, 62}, {960, 480, 64}}, 480, 600000, 3, 2);
  ASSERT_TRUE(hm::WriteFileAtomic(path, file.data(), file.size()));
  int meter = -1, tempo = -1;
  // Length 0 makes the first argument a path instead of file bytes, which is why the text is cast
  // to a byte pointer.
  EXPECT_EQ(api().LoadMelody(reinterpret_cast<const uint8_t*>(path.c_str()), 0, &meter, &tempo), 0);
  EXPECT_EQ(meter, 1);
  EXPECT_EQ(tempo, 100);
  Entries got;
  EXPECT_EQ(api().Notes(got), 0);
  EXPECT_EQ(got, kScaleEntries);

  std::string missing = std::string(dir) + "/none.mid";
  EXPECT_EQ(api().LoadMelody(reinterpret_cast<const uint8_t*>(missing.c_str()), 0, &meter, &tempo),
            int(SM_ERR_OPEN));
  // A folder exists but cannot be read as a file, so it answers the same code as a missing name.
  // So does a null pointer with length 0.
  EXPECT_EQ(api().LoadMelody(reinterpret_cast<const uint8_t*>(dir), 0, &meter, &tempo), int(SM_ERR_OPEN));
  EXPECT_EQ(api().LoadMelody(nullptr, 0, &meter, &tempo), int(SM_ERR_OPEN));
  std::remove(path.c_str());
  rmdir(dir);
}

// ---- Damaged files: every read stays inside the chunk and the file ----

struct DamageCase {
  const char* name;
  Bytes file;
  int rc;
};

// The header announces two tracks at division 192 and the first track is sound, so whatever goes
// wrong comes from the body given. Chunk is handed the body alone, so cases about a wrong chunk
// length patch the finished file instead.
Bytes WithMelodyBody(const Bytes& body) {
  Bytes out = smf::Header(1, 2, 192);
  smf::Append(out, smf::Chunk(smf::Conductor().bytes()));
  smf::Append(out, smf::Chunk(body));
  return out;
}

// The mirror of WithMelodyBody: the damage sits in the first track, where tempo and time signature
// are read, and a good melody follows.
Bytes WithConductorBody(const Bytes& body) {
  Bytes out = smf::Header(1, 2, 192);
  smf::Append(out, smf::Chunk(body));
  smf::Append(out, smf::Chunk(smf::Melody(kScale).bytes()));
  return out;
}

// The header takes bytes 0 to 13: its length ends at byte 7, the format at 9 and the division
// fills 12 and 13. The first track's name starts at 14 and its length at 18. A change to the
// layout that smf::File writes would make these patches hit other fields.
std::vector<DamageCase> DamageCases() {
  const Bytes good = Melody1(kScale);
  Bytes longFirst = good;
  // Sets the top byte of the length, which claims over two billion bytes.
  longFirst[18] = 0x7F;
  Bytes longSecond = good;
  // The last byte of the second track's length, just before its body. One more than the true size
  // is the smallest overrun, and it must be refused too.
  longSecond[good.size() - smf::Melody(kScale).bytes().size() - 1] += 1;
  Bytes notMtrk = good;
  notMtrk[14] = 'X';
  Bytes format3 = good;
  format3[9] = 3;
  Bytes headerLength = good;
  headerLength[7] = 8;
  Bytes division0 = good;
  division0[12] = division0[13] = 0;
  Bytes badRate = good;
  badRate[12] = 0xE0;  // -32 frames per second
  badRate[13] = 40;
  Bytes noTicksPerFrame = good;
  noTicksPerFrame[12] = 0xE7;
  noTicksPerFrame[13] = 0;
  // Running status has a code of its own, SM_ERR_VALUE: the data bytes are well formed, but no
  // channel status is in force at the start, or after a meta or system exclusive event. An empty
  // melody chunk is not damage and answers 0.
  return {
      {"shorter than a header and a chunk", Bytes(good.begin(), good.begin() + 25), FMT},
      {"no MThd", Hex("\"RIFF\" 00 00 00 06 00 01 00 02 00 C0 \"MTrk\" 00 00 00 04 00 FF 2F 00"), FMT},
      {"header length 8", headerLength, FMT},
      {"format 3", format3, FMT},
      {"no MTrk after the header", notMtrk, FMT},
      {"first chunk runs past the file", longFirst, FMT},
      {"second chunk runs past the file", longSecond, FMT},
      {"division 0", division0, FMT},
      {"unknown frame rate", badRate, FMT},
      {"no ticks per frame", noTicksPerFrame, FMT},
      {"delta runs past the chunk", WithMelodyBody(Hex("00 90 3C 64 81")), FMT},
      {"delta of five bytes", WithMelodyBody(Hex("FF FF FF FF 7F 90 3C 64 00 FF 2F 00")), FMT},
      {"delta too long at division 1",
       [] {
         // Each long delta is 268,435,455 ticks. At division 1 a tick is a whole quarter, or 192
         // ticks in the library's scale, and the product of more than 51 billion goes far beyond
         // 32 bits.
         Bytes f = WithMelodyBody(Hex("00 90 3C 64 FF FF FF 7F 3C 00 FF FF FF 7F 3C 64 00 FF 2F 00"));
         f[12] = 0;
         f[13] = 1;
         return f;
       }(),
       FMT},
      {"system exclusive longer than the chunk", WithMelodyBody(Hex("00 F0 7F 01 02")), FMT},
      {"escape longer than the chunk", WithMelodyBody(Hex("00 F7 05 01 02")), FMT},
      {"meta longer than the chunk", WithMelodyBody(Hex("00 FF 01 20 61 62")), FMT},
      {"meta length runs past the chunk", WithMelodyBody(Hex("00 FF 01 81")), FMT},
      {"meta type cut off", WithMelodyBody(Hex("00 90 3C 64 00 FF")), FMT},
      {"note cut at the chunk end", WithMelodyBody(Hex("00 90 3C")), FMT},
      {"program change cut at the chunk end", WithMelodyBody(Hex("00 C0")), FMT},
      {"song position cut at the chunk end", WithMelodyBody(Hex("00 F2 01")), FMT},
      {"first data byte with bit 7", WithMelodyBody(Hex("00 90 BC 64 00 FF 2F 00")), FMT},
      {"second data byte with bit 7", WithMelodyBody(Hex("00 90 3C E4 00 FF 2F 00")), FMT},
      {"running status at the start", WithMelodyBody(Hex("00 3C 64 00 FF 2F 00")), int(SM_ERR_VALUE)},
      {"running status after a meta event",
       WithMelodyBody(Hex("00 90 3C 64 00 FF 01 00 60 3C 00 00 FF 2F 00")), int(SM_ERR_VALUE)},
      {"running status after system exclusive",
       WithMelodyBody(Hex("00 90 3C 64 00 F0 01 F7 60 3C 00 00 FF 2F 00")), int(SM_ERR_VALUE)},
      {"end of track with a length", WithMelodyBody(Hex("00 90 3C 64 60 80 3C 00 00 FF 2F 01 00")), FMT},
      {"end of track cut off", WithMelodyBody(Hex("00 90 3C 64 60 80 3C 00 00 FF 2F")), FMT},
      {"empty melody chunk", WithMelodyBody({}), 0},
      {"time signature of length 3", WithConductorBody(Hex("00 FF 58 03 04 02 18 00 FF 2F 00")), FMT},
      {"time signature cut off", WithConductorBody(Hex("00 FF 58 04 04 02")), FMT},
      {"tempo of length 2", WithConductorBody(Hex("00 FF 51 02 07 A1 00 FF 2F 00")), FMT},
      {"tempo 0", WithConductorBody(Hex("00 FF 51 03 00 00 00 00 FF 2F 00")), FMT},
      {"tempo cut off", WithConductorBody(Hex("00 FF 51 03 07")), FMT},
  };
}

TEST_F(Extraction, DamagedFilesAnswerTheirCode) {
  for (const DamageCase& c : DamageCases()) {
    SCOPED_TRACE(c.name);
    // The bytes go to LoadMelody straight from the guarded copy, because LoadBytes takes a plain
    // vector.
    GuardedBytes data(c.file);
    int meter = -1, tempo = -1;
    EXPECT_EQ(api().LoadMelody(data.data(), data.size(), &meter, &tempo), c.rc);
    Entries got;
    // After a refused file the library still has to answer for its notes, whatever was read up to
    // the damage.
    EXPECT_EQ(api().Notes(got), 0);
  }
}

TEST_F(Extraction, CutAndChangedBytesNeverReadPastTheEnd) {
  // The track mixes channel, system and meta events with note-offs, so that cuts and changed bytes
  // land inside many kinds of event and at their borders.
  smf::Track t(true);
  t.Text(0, "x").Program(0, 0, 1).On(0, 0, 60).Control(10, 0, 7, 90).Sysex(5, {1, 2, 0xF7});
  t.Off(86, 0, 60).On(0, 0, 62).Raw({0x00, 0xF2, 0x01, 0x02, 0x00, 0xF6}).On(0, 0, 62, 80).Off(192, 0, 62);
  t.Raw({0x00, 0xF7, 0x02, 0x01, 0x02}).On(0, 0, 64).Bend(50, 0, 1, 2).Off(142, 0, 64).End();
  smf::Track c;
  c.Text(0, "conductor").Tempo(0, 600000).TimeSig(0, 6, 3).Meta(0, 0x59, {0, 0}).End();
  const Bytes good = smf::File(1, 480, {c, t});
  // Damage may give different codes depending on the byte hit, so any of these passes. SM_ERR_OPEN
  // is not among them, since the data is always given as bytes here.
  const int allowed[] = {0, FMT, int(SM_ERR_FORMAT0_TRACKS), int(SM_ERR_TOO_MANY_TRACKS), int(SM_ERR_VALUE)};
  // Reads the notes and writes the file as well, so a half-read melody also goes through clean-up
  // and the writer. The writer's code is not judged; the call only has to return.
  auto check = [&](const Bytes& file) {
    GuardedBytes data(file);
    int meter = -1, tempo = -1;
    int rc = api().LoadMelody(data.data(), data.size(), &meter, &tempo);
    EXPECT_NE(std::find(std::begin(allowed), std::end(allowed), rc), std::end(allowed)) << rc;
    Entries got;
    EXPECT_EQ(api().Notes(got), 0);
    int rcFile = 0;
    api().FileBytes(&rcFile);
  };
  // Length 0 names a path, so the cut files start at one byte.
  for (size_t n = 1; n <= good.size(); ++n) check(Bytes(good.begin(), good.begin() + long(n)));
  for (size_t i = 0; i < good.size(); ++i) {
    // Values with a meaning to the parser: zero, the end-of-track type, the largest data byte, the
    // lowest status byte, system exclusive and the meta event mark.
    for (uint8_t v : {0x00, 0x2F, 0x7F, 0x80, 0xF0, 0xFF}) {
      Bytes f = good;
      f[i] = v;
      check(f);
    }
  }
  // A fixed seed gives the same 2000 files on each run, so a failure can be repeated.
  std::mt19937 rng(11);
  for (int round = 0; round < 2000; ++round) {
    Bytes f = good;
    // Starts at byte 14 to leave the header whole. Otherwise many files would be refused there and
    // the damage would not reach the track reader. Two picks can hit the same byte, so up to four
    // bytes change.
    for (int k = 0; k < 4; ++k) f[14 + rng() % (f.size() - 14)] = uint8_t(rng());
    check(f);
  }
}

}  // namespace
