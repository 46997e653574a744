// Recording a melody from raw MIDI messages, cutting it to bars and writing it out.
#include <cmath>
#include <limits>

#include "TestSupport.h"

namespace {

using smf::Bytes;

// Plays timed MIDI bytes into the library and checks the melody that comes out. NewMidi starts a
// recording with meter, tempo and program, Raw feeds it bytes stamped in seconds, Cutoff trims it
// to bars, and Notes or FileBytes reads the result. A quarter is 192 ticks, so at tempo 120 a
// second is 384 ticks. Entries pair a pitch with a length in ticks, -1 being a rest. The order of
// Raw calls matters: running status, held notes and the latest time carry over from one call to
// the next.
const char* kHead120Two =
    "\"MThd\" 00 00 00 06 00 01 00 02 00 C0 "
    "\"MTrk\" 00 00 00 13 00 FF 51 03 07 A1 20 00 FF 58 04 04 02 18 08 00 FF 2F 00 ";

class Recording : public MidiforgeTest {
 protected:
  int Raw(const Bytes& bytes, double time) const {
    return api().DecodeRaw(int(bytes.size()), bytes.data(), time);
  }
};

TEST_F(Recording, StartWritesTheConductorOnly) {
  ASSERT_EQ(api().NewMidi(0, 120, 0), 0);
  int rc = -1;
  Bytes got = api().FileBytes(&rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(ToHex(got), ToHex(Hex("\"MThd\" 00 00 00 06 00 01 00 01 00 C0 "
                                  "\"MTrk\" 00 00 00 13 00 FF 51 03 07 A1 20 00 FF 58 04 04 02 18 08 00 FF 2F 00")));
  // Writing does not end the recording.
  EXPECT_EQ(Raw({0x90, 60, 100}, 1.0), 0);
}

TEST_F(Recording, NotesAtTheirTimes) {
  ASSERT_EQ(api().NewMidi(0, 120, 0), 0);
  EXPECT_EQ(Raw({0x90, 60, 100}, 1.0), 0);  // tick 384
  EXPECT_EQ(Raw({0x80, 60, 64}, 1.5), 0);   // tick 576
  Bytes got = api().FileBytes();
  // 83 00 is 3 * 128 = 384 ticks and 81 40 is 128 + 64 = 192. The release is written as a note on
  // with velocity 0 under running status, so its own velocity of 64 is lost.
  EXPECT_EQ(ToHex(got), ToHex(Hex(std::string(kHead120Two) +
                                  "\"MTrk\" 00 00 00 14 00 C0 00 00 B0 07 6E 83 00 90 3C 64 81 40 3C 00 00 FF 2F 00")));
}

TEST_F(Recording, TicksPerSecondFollowTheTempo) {
  ASSERT_EQ(api().NewMidi(0, 70, 0), 0);  // 224 ticks a second
  EXPECT_EQ(Raw({0x90, 60, 100}, 1.0), 0);
  EXPECT_EQ(Raw({0x80, 60, 0}, 2.0), 0);
  Entries got;
  ASSERT_EQ(api().Notes(got), 0);
  EXPECT_EQ(got, (Entries{{-1, 224}, {60, 224}}));
}

TEST_F(Recording, RunningStatusPutsTwoNotesInOneMoment) {
  ASSERT_EQ(api().NewMidi(0, 120, 0), 0);
  EXPECT_EQ(Raw({0x90, 60, 100, 62, 100}, 1.0), 0);
  EXPECT_EQ(Raw({0x80, 60, 0, 62, 0}, 1.5), 0);
  Entries got;
  ASSERT_EQ(api().Notes(got), 0);
  // Both notes last from tick 384 to 576, and a melody holds one note at a time, so the upper one,
  // 62, is kept.
  EXPECT_EQ(got, (Entries{{-1, 384}, {62, 192}}));
}

TEST_F(Recording, RunningStatusLastsFromCallToCallAndOverRealTimeBytes) {
  ASSERT_EQ(api().NewMidi(0, 120, 0), 0);
  EXPECT_EQ(Raw({0x90, 60, 100}, 1.0), 0);
  EXPECT_EQ(Raw({0xFE}, 1.2), 0);
  // Pitch 60 with velocity 0 is a release that leans on the 0x90 of the first call; neither the
  // 0xFE before it nor the 0xF8 after it clears that status.
  EXPECT_EQ(Raw({60, 0, 0xF8, 62, 100}, 1.5), 0);
  EXPECT_EQ(Raw({62, 0}, 2.0), 0);
  Entries got;
  ASSERT_EQ(api().Notes(got), 0);
  EXPECT_EQ(got, (Entries{{-1, 384}, {60, 192}, {62, 192}}));
}

TEST_F(Recording, SystemExclusiveFromADeviceIsSkipped) {
  ASSERT_EQ(api().NewMidi(0, 120, 0), 0);
  EXPECT_EQ(Raw({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x90, 60, 100}, 1.0), 0);
  // 0xF2 carries two data bytes, 0xF1 one and 0xF6 none; a wrong count would misplace the release
  // that follows.
  EXPECT_EQ(Raw({0xF2, 0x00, 0x00, 0xF1, 0x20, 0xF6, 0x80, 60, 0}, 1.5), 0);
  Entries got;
  ASSERT_EQ(api().Notes(got), 0);
  EXPECT_EQ(got, (Entries{{-1, 384}, {60, 192}}));
}

TEST_F(Recording, ANoteStillHeldEndsWithTheLastBytes) {
  ASSERT_EQ(api().NewMidi(0, 120, 0), 0);
  EXPECT_EQ(Raw({0x90, 60, 100}, 1.0), 0);
  // The byte holds no note, but its time moves the end of the recording to tick 768, so 60 lasts
  // 768 - 384 = 384.
  EXPECT_EQ(Raw({0xFE}, 2.0), 0);
  Entries got;
  ASSERT_EQ(api().Notes(got), 0);
  EXPECT_EQ(got, (Entries{{-1, 384}, {60, 384}}));
}

TEST_F(Recording, OtherChannelsAreTracedAndWrittenOnTheFirst) {
  TraceLines trace;
  ASSERT_EQ(api().NewMidi(0, 120, 0), 0);
  EXPECT_EQ(Raw({0x90, 60, 100}, 1.0), 0);
  EXPECT_EQ(Raw({0x80, 60, 0, 0x93, 62, 100}, 1.5), 0);
  EXPECT_EQ(Raw({0x83, 62, 0}, 2.0), 0);
  EXPECT_GE(TraceLines::Count("Redefine channel."), 1);
  Bytes got = api().FileBytes();
  EXPECT_EQ(ToHex(got), ToHex(Hex(std::string(kHead120Two) +
                                  "\"MTrk\" 00 00 00 1B 00 C0 00 00 B0 07 6E 83 00 90 3C 64 81 40 3C 00 00 3E 64 "
                                  "81 40 3E 00 00 FF 2F 00")));
}

TEST_F(Recording, BytesOutOfTimeOrderNeverRunBack) {
  ASSERT_EQ(api().NewMidi(0, 120, 0), 0);
  EXPECT_EQ(Raw({0x90, 60, 100}, 1.0), 0);
  EXPECT_EQ(Raw({0x80, 60, 0}, 0.5), 0);  // earlier than the last bytes
  // NaN fails every ordering comparison, so a plain test for an earlier time would let it through.
  // It counts as the latest time, tick 384, and 62 then lasts until 768.
  EXPECT_EQ(Raw({0x90, 62, 100}, std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(Raw({0x80, 62, 0}, 2.0), 0);
  Entries got;
  ASSERT_EQ(api().Notes(got), 0);
  for (const auto& e : got) EXPECT_GE(e.second, 0);
  EXPECT_EQ(got, (Entries{{-1, 384}, {60, 0}, {62, 384}}));
  Bytes file = api().FileBytes();
  // Every delta of the written file reads back; no negative number became a huge one.
  ASSERT_EQ(api().LoadBytes(file), 0);
  Entries again;
  ASSERT_EQ(api().Notes(again), 0);
  EXPECT_EQ(again, got);
}

TEST_F(Recording, CutToBars) {
  ASSERT_EQ(api().NewMidi(0, 120, 0), 0);  // a bar of 4/4 is 768 ticks, two seconds
  EXPECT_EQ(Raw({0x90, 60, 100}, 1.0), 0);
  EXPECT_EQ(Raw({0x80, 60, 0}, 1.5), 0);
  EXPECT_EQ(Raw({0x90, 62, 100}, 2.0), 0);
  EXPECT_EQ(Raw({0x80, 62, 0}, 3.0), 0);
  EXPECT_EQ(Raw({0x90, 64, 100}, 5.5), 0);
  EXPECT_EQ(Raw({0x80, 64, 0}, 7.0), 0);
  // Both bar numbers count from 0 and the last bar is included. Note 60 falls away, 62 moves to
  // tick 0, and 64 is shortened from 576 ticks to 2304 - 2112 = 192.
  EXPECT_EQ(api().Cutoff(1, 2), 0);  // ticks 768 to 2304
  Bytes got = api().FileBytes();
  // The program change stays at 0; the note sounding at 2304 ends there.
  EXPECT_EQ(ToHex(got), ToHex(Hex(std::string(kHead120Two) +
                                  "\"MTrk\" 00 00 00 17 00 C0 00 00 90 3E 64 83 00 3E 00 87 40 40 64 81 40 40 00 "
                                  "00 FF 2F 00")));
  Entries notes;
  ASSERT_EQ(api().Notes(notes), 0);
  EXPECT_EQ(notes, (Entries{{62, 384}, {-1, 960}, {64, 192}}));
}

TEST_F(Recording, BarLengthFollowsTheMeter) {
  const struct {
    int meter;
    int ticksPerBar;
  } cases[] = {{0, 768}, {1, 576}, {2, 384}, {3, 576}, {7, 576}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.meter);
    ASSERT_EQ(api().NewMidi(c.meter, 120, 0), 0);
    const double bar = c.ticksPerBar / 384.0;
    EXPECT_EQ(Raw({0x90, 60, 100}, bar), 0);
    EXPECT_EQ(Raw({0x80, 60, 0}, bar + 0.25), 0);
    EXPECT_EQ(Raw({0x90, 62, 100}, 2 * bar), 0);
    EXPECT_EQ(Raw({0x80, 62, 0}, 2 * bar + 0.25), 0);
    // The second note starts exactly where bar 1 ends and is left out, while the first starts on
    // its opening tick and needs no rest before it.
    EXPECT_EQ(api().Cutoff(1, 1), 0);
    Entries got;
    ASSERT_EQ(api().Notes(got), 0);
    EXPECT_EQ(got, (Entries{{60, 96}}));
  }
}

TEST_F(Recording, CutBeyondTheEndAndBeforeTheStart) {
  ASSERT_EQ(api().NewMidi(0, 120, 0), 0);
  EXPECT_EQ(Raw({0x90, 60, 100}, 1.0), 0);
  EXPECT_EQ(Raw({0x80, 60, 0}, 1.5), 0);
  EXPECT_EQ(api().Cutoff(-3, 1000000000), 0);
  Entries got;
  ASSERT_EQ(api().Notes(got), 0);
  EXPECT_EQ(got, (Entries{{-1, 384}, {60, 192}}));
  // A first bar after the last one is an empty range: the call succeeds and removes the notes.
  EXPECT_EQ(api().Cutoff(5, 0), 0);
  ASSERT_EQ(api().Notes(got), 0);
  EXPECT_TRUE(got.empty());
}

TEST_F(Recording, EndOfTrackAndDamagedBytes) {
  ASSERT_EQ(api().NewMidi(0, 120, 0), 0);
  EXPECT_EQ(Raw({60, 100}, 0.5), int(SM_ERR_VALUE));  // nothing to run on yet
  EXPECT_EQ(Raw({0x90, 60, 100, 0x90, 0xBC}, 1.0), int(SM_ERR_FORMAT));
  // The incomplete release changes nothing, so 60 is still held and the complete one below ends it
  // at tick 576.
  EXPECT_EQ(Raw({0x80, 60}, 1.5), int(SM_ERR_FORMAT));
  EXPECT_EQ(Raw({0x80, 60, 0}, 1.5), 0);
  EXPECT_EQ(Raw({0xFF, 0x2F, 0x01}, 1.6), int(SM_ERR_FORMAT));
  EXPECT_EQ(Raw({0xFF}, 1.6), int(SM_ERR_FORMAT));
  EXPECT_EQ(Raw({0xFF, 0x2F, 0x00}, 1.7), 1);
  EXPECT_EQ(api().DecodeRaw(3, nullptr, 1.8), int(SM_ERR_FORMAT));
  EXPECT_EQ(api().DecodeRaw(-5, nullptr, 1.8), 0);
  Entries got;
  ASSERT_EQ(api().Notes(got), 0);
  // The note taken before the damaged byte stays.
  EXPECT_EQ(got, (Entries{{-1, 384}, {60, 192}}));
}

TEST_F(Recording, WithoutProgramOrTempo) {
  ASSERT_EQ(api().NewMidi(0, 120, -1), 0);
  EXPECT_EQ(Raw({0x90, 60, 100}, 1.0), int(SM_ERR_NO_MELODY));
  EXPECT_EQ(api().Cutoff(0, 1), int(SM_ERR_NO_MELODY));
  int rc = -1;
  EXPECT_EQ(api().FileBytes(&rc).size(), 41u);
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(api().NewMidi(0, 120, 128), 0);
  EXPECT_EQ(Raw({0x90, 60, 100}, 1.0), int(SM_ERR_NO_MELODY));
  EXPECT_EQ(api().NewMidi(0, 0, 0), int(SM_ERR_VALUE));
  // The refused NewMidi leaves no recording behind, not even the one before it.
  EXPECT_EQ(Raw({0x90, 60, 100}, 1.0), SM_NO_OBJECT);
  EXPECT_EQ(api().NewMidi(0, -60, 0), int(SM_ERR_VALUE));
  // 60000000 / 4 = 15000000 microseconds still fits the three bytes of a tempo event; tempo 3
  // would need 20000000, above their limit of 16777215.
  EXPECT_EQ(api().NewMidi(0, 4, 0), 0);
}

}  // namespace
