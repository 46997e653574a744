// Writing melodies as Standard MIDI Files: byte images, refusals, files and round trips.
#include <random>

#include "Files.h"
#include "TestSupport.h"

namespace {

using smf::Bytes;

// Compares written melodies with exact byte images and reads some of them back. GenerateMidiFile
// has two targets: given a size pointer, it fills a buffer, taking the room from size and
// returning the bytes written there; given null, it treats the first argument as a path. Melodies
// loaded with LoadBytes go out through FileBytes or GetMelodyFile instead. A rest is -128 in the
// arrays handed to the writer but -1 in the entries that Notes returns, so round trips must
// translate it.
const char* kHead120 =
    "\"MThd\" 00 00 00 06 00 01 00 02 00 C0 "
    "\"MTrk\" 00 00 00 13 00 FF 51 03 07 A1 20 00 FF 58 04 04 02 18 08 00 FF 2F 00 ";

class Writer : public MidiforgeTest {};

TEST_F(Writer, ByteImages) {
  struct Case {
    const char* name;
    int meter, tempo, division;
    // Pitches and lengths run in parallel; -128 is a rest, and lengths are ticks of the given
    // division.
    std::vector<int8_t> pitches;
    std::vector<uint16_t> lengths;
    std::string image;
  } cases[] = {
      {"one note", 0, 120, 192, {60}, {192},
       std::string(kHead120) + "\"MTrk\" 00 00 00 0C 00 90 3C 60 81 40 3C 00 00 FF 2F 00"},
      {"a rest before the note", 0, 120, 192, {-128, 60}, {96, 192},
       std::string(kHead120) + "\"MTrk\" 00 00 00 0C 60 90 3C 60 81 40 3C 00 00 FF 2F 00"},
      {"two equal notes share the moment between them, off first", 0, 120, 192, {60, 60}, {192, 192},
       std::string(kHead120) + "\"MTrk\" 00 00 00 13 00 90 3C 60 81 40 3C 00 00 3C 60 81 40 3C 00 00 FF 2F 00"},
      {"no notes: the conductor only", 0, 120, 192, {}, {},
       "\"MThd\" 00 00 00 06 00 01 00 01 00 C0 "
       "\"MTrk\" 00 00 00 13 00 FF 51 03 07 A1 20 00 FF 58 04 04 02 18 08 00 FF 2F 00"},
      {"rests only: the conductor only", 0, 120, 192, {-128}, {192},
       "\"MThd\" 00 00 00 06 00 01 00 01 00 C0 "
       "\"MTrk\" 00 00 00 13 00 FF 51 03 07 A1 20 00 FF 58 04 04 02 18 08 00 FF 2F 00"},
      {"3/4 at tempo 70, division 480", 1, 70, 480, {67}, {480},
       "\"MThd\" 00 00 00 06 00 01 00 02 01 E0 "
       "\"MTrk\" 00 00 00 13 00 FF 51 03 0D 14 37 00 FF 58 04 03 02 18 08 00 FF 2F 00 "
       "\"MTrk\" 00 00 00 0C 00 90 43 60 83 60 43 00 00 FF 2F 00"},
      {"2/4", 2, 120, 192, {}, {},
       "\"MThd\" 00 00 00 06 00 01 00 01 00 C0 "
       "\"MTrk\" 00 00 00 13 00 FF 51 03 07 A1 20 00 FF 58 04 02 02 18 08 00 FF 2F 00"},
      {"6/8 at tempo 4, division 0x7FFF, a long rest", 3, 4, 0x7FFF, {-128, -128, 0, 127}, {0xFFFF, 0xFFFF, 1, 0},
       "\"MThd\" 00 00 00 06 00 01 00 02 7F FF "
       "\"MTrk\" 00 00 00 13 00 FF 51 03 E4 E1 C0 00 FF 58 04 06 03 18 08 00 FF 2F 00 "
       "\"MTrk\" 00 00 00 13 87 FF 7E 90 00 60 01 00 00 00 7F 60 00 7F 00 00 FF 2F 00"},
  };
  // In the last case the two rests add up to 131070 ticks, written as 87 FF 7E: 7 * 16384 + 127 *
  // 128 + 126. Tempo 70 gives 60000000 / 70 = 857142.9 microseconds, rounded to 857143, or 0D 14
  // 37.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int rc = -1;
    Bytes got = api().Generate(c.meter, c.tempo, c.division, c.pitches, c.lengths, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ToHex(got), ToHex(Hex(c.image)));
  }
  Bytes one = api().Generate(0, 120, 192, {60}, {192});
  EXPECT_EQ(one.size(), 61u);
}

TEST_F(Writer, RoomTooSmall) {
  const Bytes full = api().Generate(0, 120, 192, {60, 62}, {192, 192});
  // These rooms stop the writer at nothing, one byte short of the 14-byte header, inside the
  // conductor, one byte short of its end at 41, right at that end, and twice inside the melody.
  for (int room : {0, 13, 30, 40, 41, 60, int(full.size()) - 1}) {
    SCOPED_TRACE(room);
    // The extra byte shows a write past the room and gives room 0 a real buffer.
    std::vector<char> buf(size_t(room) + 1, char(0x55));
    int size = room;
    const int8_t p[] = {60, 62};
    const uint16_t l[] = {192, 192};
    EXPECT_EQ(api().GenerateMidiFile(buf.data(), &size, 0, 120, 192, p, l, 2), int(SM_ERR_ROOM));
    EXPECT_LE(size, room);
    // The length of a chunk left unfinished stays unfilled.
    Bytes expected(full.begin(), full.begin() + size);
    for (size_t at : {size_t(18), size_t(45)}) {
      // The conductor's length sits at 18 and is filled once all 41 bytes are out; the melody's,
      // at 45, is still zero because the melody never completes in these rooms.
      const bool finished = at == 18 && size >= 41;
      for (size_t i = at; i < at + 4 && i < expected.size(); ++i)
        if (!finished) expected[i] = 0;
    }
    EXPECT_EQ(ToHex(Bytes(buf.begin(), buf.begin() + size)), ToHex(expected));
    EXPECT_EQ(buf[size_t(room)], char(0x55));  // nothing past the room
  }
  int size = int(full.size());
  std::vector<char> buf(full.size());
  const int8_t p[] = {60, 62};
  const uint16_t l[] = {192, 192};
  EXPECT_EQ(api().GenerateMidiFile(buf.data(), &size, 0, 120, 192, p, l, 2), 0);
  EXPECT_EQ(size, int(full.size()));
}

TEST_F(Writer, RefusesWhatAFileCannotHold) {
  struct Case {
    const char* name;
    int meter, tempo, division;
    std::vector<int8_t> pitches;
    std::vector<uint16_t> lengths;
  } cases[] = {
      {"meter 4", 4, 120, 192, {60}, {192}},
      {"meter -1", -1, 120, 192, {60}, {192}},
      {"tempo 3", 0, 3, 192, {60}, {192}},
      {"tempo 0", 0, 0, 192, {60}, {192}},
      {"tempo -120", 0, -120, 192, {60}, {192}},
      {"tempo too fast for a microsecond", 0, 200000000, 192, {60}, {192}},
      {"division 0", 0, 120, 0, {60}, {192}},
      {"division -192", 0, 120, -192, {60}, {192}},
      {"division 0x8000", 0, 120, 0x8000, {60}, {192}},
      {"pitch -1", 0, 120, 192, {60, -1}, {192, 192}},
      {"pitch -127", 0, 120, 192, {-127}, {192}},
      {"longer than a file can count", 0, 120, 192, std::vector<int8_t>(4200, 60), std::vector<uint16_t>(4200, 0xFFFF)},
  };
  // Tempo 200000000 would be 0.3 microseconds a quarter, which rounds to 0. The top bit of a
  // division marks another time format, so 0x7FFF is the largest count of ticks. 4200 * 65535 =
  // 275247000 ticks exceeds the 268435455 that a delta can hold.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> buf(1000);
    int size = 1000;
    EXPECT_EQ(api().GenerateMidiFile(buf.data(), &size, c.meter, c.tempo, c.division, c.pitches.data(),
                                     c.lengths.data(), int(c.pitches.size())),
              int(SM_ERR_VALUE));
    // A refused melody leaves size at the caller's room, unlike a room too small, where size
    // becomes the number of bytes written.
    EXPECT_EQ(size, 1000);
  }
  std::vector<char> buf(1000);
  int size = 1000;
  EXPECT_EQ(api().GenerateMidiFile(buf.data(), &size, 0, 120, 192, nullptr, nullptr, 1), int(SM_ERR_VALUE));
  EXPECT_EQ(api().GenerateMidiFile(buf.data(), &size, 0, 120, 192, nullptr, nullptr, -1), int(SM_ERR_VALUE));
  // With a count of 0 the null arrays are no error, and the conductor alone is written.
  EXPECT_EQ(api().GenerateMidiFile(buf.data(), &size, 0, 120, 192, nullptr, nullptr, 0), 0);
  EXPECT_EQ(size, 41);
}

// Owns a fresh directory for one test. The destructor removes the files handed out by File before
// the directory, because rmdir refuses one that is not empty; a file made there without File would
// keep it on disk.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp writes the chosen name over the X characters, so the template has to be a writable
    // array.
    char dir[] = "/tmp/midiforge-write-XXXXXX";
    path_ = mkdtemp(dir) ? dir : "";
  }
  ~TempFolder() {
    for (const auto& f : files_) std::remove(f.c_str());
    rmdir(path_.c_str());
  }
  std::string File(const std::string& name) {
    files_.push_back(path_ + "/" + name);
    return files_.back();
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

TEST_F(Writer, TenThousandNotesToAPathReadBackEqual) {
  std::mt19937 rng(7);
  std::vector<int8_t> pitches;
  std::vector<uint16_t> lengths;
  Entries expected;
  for (int i = 0; i < 10000; ++i) {
    // No two rests stand next to each other, since the file holds only the gap between notes and
    // would read them back as one. The i > 0 test also keeps back() off an empty vector.
    const bool rest = i > 0 && pitches.back() != -128 && rng() % 7 == 0;
    const int8_t p = rest ? int8_t(-128) : int8_t(40 + rng() % 50);
    const uint16_t l = uint16_t(16 * (1 + rng() % 24));
    pitches.push_back(p);
    lengths.push_back(l);
    expected.emplace_back(rest ? -1 : p, l);
  }
  TempFolder dir;
  std::string path = dir.File("\xE6\x97\x8B\xE5\xBE\x8B.mid");
  ASSERT_EQ(api().GenerateMidiFile(path.data(), nullptr, 3, 96, 192, pitches.data(), lengths.data(), 10000), 0);
  EXPECT_GT(hm::FileSize(path), 10000);
  int meter = -1, tempo = -1;
  ASSERT_EQ(api().LoadMelody(reinterpret_cast<const uint8_t*>(path.c_str()), 0, &meter, &tempo), 0);
  EXPECT_EQ(meter, 3);
  EXPECT_EQ(tempo, 96);
  Entries got;
  ASSERT_EQ(api().Notes(got), 0);
  EXPECT_EQ(got, expected);
}

TEST_F(Writer, APathThatCannotBeCreatedIsAFailure) {
  TempFolder dir;
  TraceLines trace;
  std::string path = dir.path() + "/missing/melody.mid";
  const int8_t p[] = {60};
  const uint16_t l[] = {192};
  EXPECT_EQ(api().GenerateMidiFile(path.data(), nullptr, 0, 120, 192, p, l, 1), int(SM_ERR_OPEN));
  EXPECT_EQ(TraceLines::Count("Cannot open file '" + path + "' for write!"), 1);
  // A directory cannot be opened for writing as a file, so it fails like the missing parent above.
  std::string folder = dir.path();
  EXPECT_EQ(api().GenerateMidiFile(folder.data(), nullptr, 0, 120, 192, p, l, 1), int(SM_ERR_OPEN));
  EXPECT_EQ(api().GenerateMidiFile(nullptr, nullptr, 0, 120, 192, p, l, 1), int(SM_ERR_OPEN));
}

TEST_F(Writer, AnExistingFileIsReplacedWhole) {
  TempFolder dir;
  std::string path = dir.File("m.mid");
  // Longer than the 61 bytes of the new file, so a leftover tail would break the comparison.
  Bytes big(5000, 0xAA);
  ASSERT_TRUE(hm::WriteFileAtomic(path, big.data(), big.size()));
  const int8_t p[] = {60};
  const uint16_t l[] = {192};
  ASSERT_EQ(api().GenerateMidiFile(path.data(), nullptr, 0, 120, 192, p, l, 1), 0);
  Bytes got;
  ASSERT_TRUE(hm::ReadFile(path, got));
  EXPECT_EQ(got, api().Generate(0, 120, 192, {60}, {192}));
}

TEST_F(Writer, LoadedMelodyIsWrittenCleanAtDivision192) {
  smf::Track t;
  t.Program(0, 2, 5).Control(0, 2, 7, 100).Control(0, 2, 20, 1);
  t.On(0, 2, 60).On(0, 2, 64).Off(480, 2, 60).Off(0, 2, 64).On(0, 2, 62).Off(480, 2, 62).End();
  smf::Track c;
  c.Tempo(0, 600000).TimeSig(0, 3, 2).End();
  ASSERT_EQ(api().LoadBytes(smf::File(1, 480, {c, t})), 0);
  int rc = -1;
  Bytes got = api().FileBytes(&rc);
  EXPECT_EQ(rc, 0);
  // Controller 20 is dropped; the chord keeps its top; channel 2 stays.
  EXPECT_EQ(ToHex(got),
            ToHex(Hex("\"MThd\" 00 00 00 06 00 01 00 02 00 C0 "
                      "\"MTrk\" 00 00 00 13 00 FF 51 03 09 27 C0 00 FF 58 04 03 02 18 08 00 FF 2F 00 "
                      "\"MTrk\" 00 00 00 1A 00 C2 05 00 B2 07 64 00 92 40 64 81 40 40 00 00 3E 64 81 40 3E 00 "
                      "00 FF 2F 00")));
}

TEST_F(Writer, LoadedMelodyWithoutMeterIsNotWritten) {
  TempFolder dir;
  ASSERT_EQ(api().LoadBytes(smf::File(1, 192, {smf::Conductor(500000, 5, 2), smf::Melody({{0, 192, 60}})})), 0);
  std::string path = dir.File("m.mid");
  // The 5, 2 signature matches none of the four meters the writer takes, and the refusal leaves no
  // file behind.
  EXPECT_EQ(api().GetMelodyFile(path.data(), nullptr), int(SM_ERR_VALUE));
  EXPECT_FALSE(hm::FileExists(path));
}

TEST_F(Writer, LoadedMelodyWithoutTempoIsWrittenAt120) {
  ASSERT_EQ(api().LoadBytes(smf::File(1, 192, {smf::Conductor(0), smf::Melody({{0, 192, 60}})})), 0);
  Bytes got = api().FileBytes();
  // Keeps the iterators below inside the buffer. The 14-byte header, 8 bytes of chunk head and 00
  // FF 51 03 put the tempo value at offset 26.
  ASSERT_GE(got.size(), 29u);
  EXPECT_EQ(Bytes(got.begin() + 26, got.begin() + 29), Hex("07 A1 20"));
}

TEST_F(Writer, GenerateLeavesTheRecordingAlone) {
  ASSERT_EQ(api().NewMidi(0, 120, 0), 0);
  const uint8_t on[] = {0x90, 60, 100};
  const uint8_t off[] = {0x80, 60, 0};
  ASSERT_EQ(api().DecodeRaw(3, on, 0.5), 0);
  ASSERT_EQ(api().DecodeRaw(3, off, 1.0), 0);
  // Meter, tempo and division all differ from the recording's, so state shared between the two
  // would show in its notes.
  Bytes other = api().Generate(1, 90, 480, {70, 72}, {480, 960});
  EXPECT_FALSE(other.empty());
  Entries got;
  ASSERT_EQ(api().Notes(got), 0);
  EXPECT_EQ(got, (Entries{{-1, 192}, {60, 192}}));
}

}  // namespace
