// Track lists, the style data codec and the note-to-chord mapping, without the module.
#include <gtest/gtest.h>

#include <cstring>

#include "Composer.h"
#include "StyleData.h"
#include "TestSupport.h"
#include "TraceCapture.h"
#include "Winapi.h"

using namespace arrangix;

namespace {

using hmtest::TraceCapture;

// Gives the codec a plain function to call for zlib. The length behind dl is the capacity on entry
// and the size produced on return, and zlib's own code is passed back, 0 meaning success.
int ZUncompress(unsigned char* d, unsigned long* dl, const unsigned char* s, unsigned long sl) {
  return ::uncompress(d, dl, s, sl);
}
int ZCompress(unsigned char* d, unsigned long* dl, const unsigned char* s, unsigned long sl) {
  return ::compress(d, dl, s, sl);
}

// Parses a bare track body, starting at its first delta with no MTrk tag or length before it. The
// default of 192 ticks per quarter is the resolution tracks are stored in, so ticks pass through
// unchanged. The result is 1 when an end of track was reached.
int Parse(CTrack& t, const std::vector<uint8_t>& body, int div = 192) {
  int pos = 0;
  return t.Parse(int(body.size()), body.data(), &pos, div);
}

// Middle C at velocity 100 for one quarter: the delta 0x81 0x40 is 1 * 128 + 64 = 192 ticks. The
// note-off and the end of track follow.
const std::vector<uint8_t> kOneNote = {0x00, 0x90, 0x3C, 0x64, 0x81, 0x40, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};

// The body holds no controls, so the program change, volume 110 and pan 64 expected in slot 0 are
// supplied by the parse. The note-off becomes a note of velocity 0 in a slot of its own at tick
// 192.
TEST(TrackParse, OneNoteGetsItsControlsAndTwoSlots) {
  CTemplateTrack t;
  EXPECT_EQ(Parse(t, kOneNote), 1);
  ASSERT_EQ(t.slots.size(), 2u);
  EXPECT_EQ(t.slots[0]->tick, 0);
  ASSERT_EQ(t.slots[0]->notes.size(), 1u);
  EXPECT_EQ(t.slots[0]->notes[0]->velocity, 0x64);
  ASSERT_EQ(t.slots[0]->controls.size(), 3u);
  EXPECT_EQ(t.slots[0]->controls[0]->status, 0xC0);
  EXPECT_EQ(t.slots[0]->controls[0]->data1, 0);
  EXPECT_EQ(t.slots[0]->controls[1]->data1, 7);
  EXPECT_EQ(t.slots[0]->controls[1]->data2, 110);
  EXPECT_EQ(t.slots[0]->controls[2]->data1, 10);
  EXPECT_EQ(t.slots[0]->controls[2]->data2, 64);
  EXPECT_EQ(t.volume, 110);
  EXPECT_EQ(t.pan, 64);
  EXPECT_EQ(t.slots[1]->tick, 192);
  EXPECT_EQ(t.slots[1]->delta, 192);
  ASSERT_EQ(t.slots[1]->notes.size(), 1u);
  EXPECT_EQ(t.slots[1]->notes[0]->velocity, 0);
  EXPECT_EQ(t.length, 192);
  EXPECT_EQ(t.notes[0]->start, 0);
  EXPECT_EQ(t.notes[0]->end, 192);
}

TEST(TrackParse, OtherResolutionsAreConverted) {
  CTemplateTrack t;
  // The same bytes read at 96 ticks per quarter last two quarters, so the stored tick is 192 * 192
  // / 96 = 384.
  EXPECT_EQ(Parse(t, kOneNote, 96), 1);
  ASSERT_EQ(t.slots.size(), 2u);
  EXPECT_EQ(t.slots[1]->tick, 384);
}

TEST(TrackParse, SecondChannelTracesAndStaysOnTheFirst) {
  TraceCapture cap;
  CTemplateTrack t;
  // Note 60 starts on channel 1 at tick 0 and note 62 on channel 2 at tick 96; both end at tick
  // 192.
  std::vector<uint8_t> body = {0x00, 0x91, 60, 90, 0x60, 0x92, 62, 90, 0x60, 0x81, 60, 0, 0x00, 0x82, 62, 0, 0x00, 0xFF, 0x2F, 0x00};
  EXPECT_EQ(Parse(t, body), 1);
  EXPECT_TRUE(cap.Saw("Redefine channel."));
  EXPECT_EQ(t.channel, 1);
  EXPECT_EQ(t.notes.size(), 2u);
  uint8_t buf[256];
  uint32_t pos = 0;
  ASSERT_EQ(t.Write(sizeof buf, buf, &pos, true), 0);
  tst::MidiFile f;
  // Write gives only the track chunk, so a 14-byte file header (format 1, one track, 192 per
  // quarter) goes in front to let the strict reader accept it.
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 192};
  file.insert(file.end(), buf, buf + pos);
  f = tst::ReadMidi(file.data(), file.size());
  ASSERT_TRUE(f.ok) << f.error;
  for (const auto& n : f.tracks[0].notes) EXPECT_EQ(n.channel, 1);
}

TEST(TrackParse, NoteRulesAndControls) {
  TraceCapture cap;
  {
    CTemplateTrack guitar;
    // Program 25 with the low note 36: the note is dropped and traced, yet the parse still
    // succeeds. The next block sends the same note on channel 9, where it must survive.
    std::vector<uint8_t> body = {0x00, 0xC0, 25, 0x00, 0x90, 36, 90, 0x60, 0x80, 36, 0, 0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(Parse(guitar, body), 1);
    EXPECT_TRUE(cap.Saw("Delete guitar noise.\n"));
    EXPECT_TRUE(guitar.notes.empty());
  }
  {
    CTemplateTrack kit;  // the electronic kit on the drum channel keeps its kick
    std::vector<uint8_t> body = {0x00, 0xC9, 24, 0x00, 0x99, 36, 90, 0x60, 0x89, 36, 0, 0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(Parse(kit, body), 1);
    EXPECT_EQ(kit.notes.size(), 1u);
  }
  {
    // Clearing the capture keeps traces of the earlier blocks from satisfying the check below.
    cap.Clear();
    CTemplateTrack t;
    // Two note-ons for pitch 60 at the same tick share a single note-off, so one of them can never
    // be closed.
    std::vector<uint8_t> body = {0x00, 0x90, 60, 50, 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(Parse(t, body), 1);
    EXPECT_TRUE(cap.Saw("wrong note\n"));
    EXPECT_TRUE(t.notes.empty());  // the louder note stayed open and was dropped
  }
  {
    CTemplateTrack t;
    // Controller 1 must reach slot 0 while controller 12 is filtered out. The other controls in
    // the slot are ignored, since the parse adds some itself.
    std::vector<uint8_t> body = {0x00, 0xB0, 1, 30, 0x00, 0xB0, 12, 30, 0x00, 0x90, 60, 50, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(Parse(t, body), 1);
    bool mod = false, effect = false;
    for (const auto& c : t.slots[0]->controls) {
      if (c->status == 0xB0 && c->data1 == 1) mod = true;
      if (c->status == 0xB0 && c->data1 == 12) effect = true;
    }
    EXPECT_TRUE(mod);
    EXPECT_FALSE(effect);
  }
  {
    CTemplateTrack drum;
    // Program 48 on the drum channel is stored as 0, both in the track's field and in the control
    // kept in slot 0.
    std::vector<uint8_t> body = {0x00, 0xC9, 48, 0x00, 0x99, 36, 90, 0x60, 0x89, 36, 0, 0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(Parse(drum, body), 1);
    EXPECT_EQ(drum.program, 0);
    EXPECT_EQ(drum.slots[0]->controls[0]->data1, 0);
  }
}

TEST(TrackParse, BadBodiesStopWithTheirCode) {
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
    int result;
  };
  // The first four bodies break the event format and give an error. The last one stops cleanly
  // between two events, so it returns 0: neither an error nor the 1 of a proper end.
  const Case cases[] = {
      {"data byte without status", {0x00, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00}, kErrBadData},
      {"end of track with a length", {0x00, 0xFF, 0x2F, 0x01, 0x00}, kErrBadData},
      {"note cut short", {0x00, 0x90, 0x3C}, kErrBadData},
      {"meta running past the end", {0x00, 0xFF, 0x01, 0x20, 'a'}, kErrBadData},
      {"no end of track", {0x00, 0x90, 0x3C, 0x40, 0x10, 0x80, 0x3C, 0x00}, 0},
  };
  for (const Case& c : cases) {
    CTemplateTrack t;
    EXPECT_EQ(Parse(t, c.body), c.result) << c.what;
    // Whatever the result, no note may remain listed as open, even if the parse stopped halfway
    // through the body.
    EXPECT_TRUE(t.openNotes.empty()) << c.what;
  }
  // Deltas that no song reaches, at one tick per quarter.
  const std::vector<uint8_t> far = {0x00, 0x90, 0x3C, 0x40, 0xFF, 0xFF, 0xFF, 0x7F, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
  // The delta 0xFF 0xFF 0xFF 0x7F is 268435455, the largest a four-byte quantity can hold. Scaled
  // from 1 to 192 ticks per quarter it becomes 51539607360, far more than a 32-bit tick can hold,
  // so it has to be refused.
  CTemplateTrack t;
  EXPECT_EQ(Parse(t, far, 1), kErrBadData);
  CTemplateTrack first;
  // Skipping four bytes removes the first delta and note-on, so the huge delta now comes before
  // any event has been stored.
  EXPECT_EQ(Parse(first, std::vector<uint8_t>(far.begin() + 4, far.end()), 1), kErrBadData);
}

// Returns just the bytes written, cut to the final position. The check is an EXPECT because a
// fatal ASSERT can only be used in a function returning void.
std::vector<uint8_t> WriteTrack(const CTrack& t, bool header = true) {
  std::vector<uint8_t> buf(4096);
  uint32_t pos = 0;
  EXPECT_EQ(t.Write(int(buf.size()), buf.data(), &pos, header), 0);
  buf.resize(pos);
  return buf;
}

TEST(TrackWrite, NamesFollowChannelAndProgram) {
  struct Case {
    uint8_t channel, program;
    std::string name;
  };
  // Channel 9 is named "Drum" although its program 0 would be a piano elsewhere, and program 255
  // stands for none known.
  const Case cases[] = {{9, 0, "Drum"}, {0, 255, "Unknown"}, {0, 0, "Acoustic Grand Piano"},
                        {1, 33, "Electric Bass(finger)"}, {2, 109, "Bagpipe"}};
  for (const Case& c : cases) {
    CTrack t;
    t.channel = c.channel;
    t.program = c.program;
    auto bytes = WriteTrack(t);
    // The name starts at byte 12, after the tag (4), the chunk length (4), a zero delta, 0xFF,
    // 0x03 and the name's length in byte 11.
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(std::string((char*)bytes.data(), 4), "MTrk");
    EXPECT_EQ(bytes[8], 0x00);
    EXPECT_EQ(bytes[9], 0xFF);
    EXPECT_EQ(bytes[10], 0x03);
    EXPECT_EQ(std::string((char*)bytes.data() + 12, bytes[11]), c.name);
  }
}

TEST(TrackWrite, RunningStatusControlsFirstAndProgramAfterTheFirstSlot) {
  CTemplateTrack t;
  // The second note-on and the second note-off leave out their status byte, so reading this body
  // also needs running status.
  std::vector<uint8_t> body = {0x00, 0xB2, 7, 100, 0x00, 0x92, 60, 90, 0x00, 64, 90, 0x60, 0x82, 60, 0, 0x00, 64, 0, 0x00, 0xFF, 0x2F, 0x00};
  ASSERT_EQ(Parse(t, body), 1);
  // Only the field changes here. The expected bytes still carry program 0 after 0xC2, so a value
  // set after the parse must not reach this output.
  t.program = 5;
  t.length = 192;  // 96 ticks of rest after the last note-off
  auto out = WriteTrack(t, false);
  // Slot 0: controller 7, then the program change (none met in the slot), pan 64, notes.
  const std::vector<uint8_t> expect = {0x00, 0xB2, 7, 100, 0x00, 0xC2, 0x00, 0x00, 0xB2, 10, 64, 0x00, 0x92, 60, 90,
                                       0x00, 64, 90, 0x60, 60, 0, 0x00, 64, 0, 0x60, 0xFF, 0x2F, 0x00};
  // Without a header the output is a 4-byte big-endian length and then the body; the 28 bytes
  // expected fit in its last byte. Note-offs are written as note-ons of velocity 0, which lets
  // 0x92 keep running across all four notes.
  ASSERT_EQ(out.size(), expect.size() + 4);
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 4, out.end()), expect);
  EXPECT_EQ(out[3], expect.size());
}

TEST(TrackWrite, NothingPastTheCapacity) {
  CTemplateTrack t;
  ASSERT_EQ(Parse(t, kOneNote), 1);
  // The filler 0xEE shows any write beyond the allowed capacity: for each size tried, the bytes
  // from cap onwards must still hold it after the refusal.
  std::vector<uint8_t> buf(64, 0xEE);
  for (int cap = 0; cap < 30; ++cap) {
    uint32_t pos = 0;
    int r = t.Write(cap, buf.data(), &pos, true);
    if (r == 0) break;
    EXPECT_EQ(r, kErrNoRoom);
    for (int i = cap; i < 64; ++i) ASSERT_EQ(buf[i], 0xEE) << cap;
  }
}

TEST(SongHeader, ExactBytesFor68) {
  CStyle s(0, 0);
  s.meter = 3;
  std::vector<uint8_t> buf(64);
  uint32_t pos = 0;
  ASSERT_EQ(s.WriteSongHeader(int(buf.size()), buf.data(), &pos, 2, 0), 0);
  // Two tracks are asked for and the header says 3, as the tempo track counts too. Its 19 bytes
  // are tempo (7), time signature (8) and end of track (4), which gives 14 + 8 + 19 = 41 in all.
  // The tempo 0x07A120 is 500000.
  const std::vector<uint8_t> expect = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 3, 0, 192, 'M', 'T', 'r', 'k', 0, 0, 0, 19,
                                       0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0xFF, 0x58, 4, 6, 3, 24, 8, 0, 0xFF, 0x2F, 0};
  EXPECT_EQ(pos, 41u);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + pos), expect);
  // Meter 3 is written as 6/8 above; 4 is already outside the accepted range.
  s.meter = 4;
  pos = 0;
  EXPECT_EQ(s.WriteSongHeader(int(buf.size()), buf.data(), &pos, 1, 0), kErrBadEvent);
  s.meter = 0;
  pos = 0;
  // 25 bytes hold the file header and the chunk head (22) but not the 7-byte tempo event, so the
  // refusal comes partway through.
  EXPECT_EQ(s.WriteSongHeader(25, buf.data(), &pos, 1, 0), kErrNoRoom);
}

// Each kind covers a different shape: kind 0 has two variants and a drum track, kind 1 a single
// variant, and kind 2 only its second, minor variant. Kind 3 stays empty. The tests below rely on
// these counts and lengths, so a change here alters their expected numbers.
tst::Style SampleStyle() {
  tst::Style s;
  s.tempo = 600000;
  s.meter = 1;
  s.variantCount = 2;
  tst::Segment a;
  a.number = 0;
  a.variants[0].push_back(tst::ChordTrack(0, 0, 2, {60, 64, 67}));
  a.variants[0].push_back(tst::ChordTrack(1, 33, 2, {36}));
  a.variants[1].push_back(tst::ChordTrack(0, 0, 2, {60, 63, 67}));
  a.hasDrum = true;
  a.drum = tst::ChordTrack(9, -1, 2, {36, 42});
  tst::Segment f;
  f.number = 3;
  f.variants[0].push_back(tst::ChordTrack(0, 0, 1, {72}));
  tst::Segment intro;
  intro.number = 1;
  intro.variants[1].push_back(tst::ChordTrack(0, 0, 4, {57}));
  s.kinds[0].push_back(a);
  s.kinds[1].push_back(f);
  s.kinds[2].push_back(intro);
  return s;
}

TEST(StyleCodec, DecodesTheModelAndEncodesItBack) {
  auto blob = tst::Blob(SampleStyle());
  CStyleEncoder s(0, 7);
  ASSERT_EQ(s.Decode(int(blob.size()), blob.data(), ZUncompress), 0);
  EXPECT_EQ(s.meter, 1);
  EXPECT_EQ(s.tempo, 600000);
  ASSERT_EQ(s.segments[0].size(), 1u);
  const StyleSegment& a = *s.segments[0][0];
  // Two bars of four beats at 192 ticks: 2 * 4 * 192 = 1536. The drum pattern strikes two pitches
  // on each of those 8 beats, hence 16 notes.
  EXPECT_EQ(a.length, 1536);
  EXPECT_EQ(a.variants[0].size(), 2u);
  EXPECT_EQ(a.variants[1].size(), 1u);
  ASSERT_TRUE(a.drumTrack);
  EXPECT_EQ(a.drumTrack->program, 0);
  EXPECT_EQ(a.drumTrack->notes.size(), 16u);
  EXPECT_EQ(a.variants[0][1]->channel, 1);
  EXPECT_EQ(a.variants[0][1]->program, 33);
  ASSERT_EQ(s.segments[2].size(), 1u);
  EXPECT_EQ(s.segments[2][0]->length, 0);  // only a minor version
  EXPECT_EQ(s.segments[2][0]->minorLength, 3072);
  EXPECT_EQ(s.segments[1][0]->number, 3);

  // Encoded with one variant: variant 1 is gone, the drum track stays.
  std::vector<uint8_t> text;
  ASSERT_EQ(s.EncodeText(text), 0);
  ASSERT_GE(text.size(), 16u);
  EXPECT_EQ(std::string((char*)text.data(), 3), "KSD");
  EXPECT_EQ(text[3], 1);
  // Bytes 4 to 7 count, high byte first, what follows the 8-byte prefix, so the prefix itself is
  // not included.
  uint32_t rest = (text[4] << 24) | (text[5] << 16) | (text[6] << 8) | text[7];
  EXPECT_EQ(rest, text.size() - 8);
  EXPECT_EQ(text[8], 1);
  EXPECT_EQ(text[9], 24);
  EXPECT_EQ(text[10], 8);
  EXPECT_EQ(text[11], 4);
  // The sample was decoded with two variants, but the encoder writes a count of 1.
  EXPECT_EQ(text[12], 1);
  EXPECT_EQ((text[13] << 16) | (text[14] << 8) | text[15], 600000);
  EXPECT_EQ(text[16], 1);  // one accompaniment segment
  EXPECT_EQ(text[17], 0);  // its number
  EXPECT_EQ(text[18], 2);  // two tracks in variant 0

  std::vector<uint8_t> out(100000);
  // The length goes in as the buffer's capacity and comes back as the compressed size, which the
  // second decode then uses.
  uint32_t len = uint32_t(out.size());
  ASSERT_EQ(s.Encode(out.data(), &len, ZCompress), 0);
  CStyleDecoder again(0, 7);
  ASSERT_EQ(again.Decode(int(len), out.data(), ZUncompress), 0);
  const StyleSegment& b = *again.segments[0][0];
  EXPECT_EQ(b.variants[0].size(), 2u);
  EXPECT_TRUE(b.variants[1].empty());
  ASSERT_TRUE(b.drumTrack);
  EXPECT_EQ(b.drumTrack->notes.size(), 16u);
  EXPECT_EQ(b.variants[0][0]->notes.size(), a.variants[0][0]->notes.size());
  for (size_t i = 0; i < b.variants[0][0]->notes.size(); ++i) {
    EXPECT_EQ(b.variants[0][0]->notes[i]->pitch, a.variants[0][0]->notes[i]->pitch);
    EXPECT_EQ(b.variants[0][0]->notes[i]->start, a.variants[0][0]->notes[i]->start);
    EXPECT_EQ(b.variants[0][0]->notes[i]->end, a.variants[0][0]->notes[i]->end);
  }
  // The single-variant limit covers kinds 0 and 1 only. Kinds 2 and 3 always have a major and a
  // minor part, so the minor intro survives.
  EXPECT_EQ(again.segments[2][0]->minorLength, 3072);

  // With too little room the call must fail and set the length to 0, so the old capacity cannot be
  // taken for a result.
  len = 10;
  EXPECT_NE(s.Encode(out.data(), &len, ZCompress), 0);
  EXPECT_EQ(len, 0u);
}

TEST(StyleCodec, BadBlobsAreRefusedAndLeaveNothing) {
  auto good = tst::KsdText(SampleStyle());
  struct Case {
    const char* what;
    std::vector<uint8_t> text;
    int result;
  };
  std::vector<Case> cases;
  {
    auto t = good;
    t[0] = 'X';
    cases.push_back({"wrong magic", t, kErrBadData});
  }
  {
    auto t = good;
    // The text now claims ten bytes more than it has. The addition must not wrap this low byte, so
    // the sample's length has to end in a byte below 246.
    t[7] += 10;
    cases.push_back({"length beyond the data", t, kErrNoRoom});
  }
  {
    auto t = good;
    t[11] = 5;
    cases.push_back({"five segment kinds", t, kErrBadData});
  }
  {
    auto t = good;
    t[12] = 9;
    cases.push_back({"nine variants", t, kErrBadData});
  }
  {
    auto t = good;
    t.resize(40);
    uint32_t rest = uint32_t(t.size() - 8);
    // The length is corrected to 40 - 8 = 32 so that the length check passes and the cut is met
    // later. The first track's body starts at byte 25, which leaves only 15 bytes of it.
    t[4] = 0, t[5] = 0, t[6] = uint8_t(rest >> 8), t[7] = uint8_t(rest);
    cases.push_back({"cut inside a track block", t, kErrBadData});
  }
  {
    auto t = good;
    t[16] = 200;  // many more segments than there is data
    cases.push_back({"segment count beyond the data", t, kErrBadData});
  }
  cases.push_back({"shorter than a header", {'K', 'S', 'D', 1, 0, 0}, kErrBadData});
  for (const Case& c : cases) {
    // Each damaged text is compressed properly, so the refusal comes from reading the text and not
    // from zlib. No segment read before the error may remain.
    auto blob = tst::Compress(c.text);
    CStyleDecoder s(0, 1);
    EXPECT_EQ(s.Decode(int(blob.size()), blob.data(), ZUncompress), c.result) << c.what;
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(s.segments[k].empty()) << c.what;
  }
  const uint8_t notZlib[] = {1, 2, 3, 4, 5, 6, 7, 8};
  CStyleDecoder s(0, 1);
  EXPECT_LT(s.Decode(sizeof notZlib, notZlib, ZUncompress), 0);
}

TEST(StyleCodec, NoKindsGivesMeterAndTempoOnly) {
  tst::Style m = SampleStyle();
  // With no kinds the text ends after the tempo and is exactly its 16-byte header, which is still
  // valid.
  m.kindsWritten = 0;
  auto blob = tst::Blob(m);
  CStyleDecoder s(0, 1);
  ASSERT_EQ(s.Decode(int(blob.size()), blob.data(), ZUncompress), 0);
  EXPECT_EQ(s.meter, 1);
  EXPECT_EQ(s.tempo, 600000);
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(s.segments[k].empty());
}

// ---- Note-to-chord mapping ---------------------------------------------------------------

int Map(int pitch, int program, int root, int type) {
  // The pitch class is worked out once for the given program and type, and decides how the note
  // then moves to the root.
  PitchClass c = ClassifyPitch(pitch, program, type);
  return TransposePitch(pitch, root, type, c);
}

TEST(ChordMapping, VoiceLeadingAndRegisters) {
  struct Case {
    int pitch, program, root, type, expect;
  };
  // Roots count semitones above C, and types 0, 1 and 2 are major, minor and seventh. Bass notes
  // add the root and fold by octaves: 30 + 5 stays 35, while 58 + 5 = 63 comes down to 51.
  const Case cases[] = {
      {64, 0, 2, 0, 66},   // E over D major: third, +2
      {64, 0, 4, 0, 64},   // over E major: 0
      {64, 0, 3, 0, 63},   // over E-flat major: -1
      {40, 33, 7, 0, 35},  // bass over G: 47 - 12
      {30, 33, 5, 0, 35},  // bass over F
      {58, 33, 5, 0, 51},  // bass folded down
      {45, 0, 9, 0, 42},   // low piano over A: 54 - 12
      {64, 60, 2, 0, 66},  // horn: no chord tone, shifted by the root
      {67, 60, 7, 0, 62},  // horn: 74 - 12
      {60, 48, 0, 1, 60},  // root 0 leaves chord tones
      {63, 48, 2, 1, 65},  // minor third over D minor: tone 1, +2
      {70, 48, 5, 2, 69},  // seventh over F7: -1
      {62, 48, 2, 0, 64},  // D is no chord tone in C: shifted
      {64, 48, 2, 9, 66},  // unknown chord type: no chord tones, plain shift
  };
  for (const Case& c : cases)
    EXPECT_EQ(Map(c.pitch, c.program, c.root, c.type), c.expect)
        << c.pitch << " prog " << c.program << " root " << c.root << " type " << c.type;
  // Every chord type and root keeps a piano chord tone within a few semitones.
  for (int type = 0; type < 8; ++type)
    for (int root = 0; root < 12; ++root)
      for (int pitch : {60, 64, 67, 70}) {
        int p = Map(pitch, 0, root, type);
        // The bound is a full octave because low results may be folded by 12; it catches runaway
        // shifts, not wrong chord tones.
        EXPECT_LE(std::abs(p - pitch), 12) << type << " " << root << " " << pitch;
      }
}

TEST(ChordMapping, TypeConversions) {
  struct Case {
    int pitch, src, dst, expect;
  };
  // Register matters as well as pitch class: going from major to seventh, G at 67 rises to the
  // seventh at 70 while G at 55 stays. Back from seventh to major, 70 returns to 67.
  const Case cases[] = {{64, 0, 1, 63}, {67, 0, 2, 70}, {55, 0, 2, 55}, {63, 1, 0, 64},
                        {70, 1, 0, 71}, {70, 2, 0, 67}, {69, 0, 3, 68}, {67, 0, 7, 71}};
  for (const Case& c : cases) EXPECT_EQ(MapPitchToChord(c.pitch, c.src, c.dst, 0, 48), c.expect) << c.pitch;
}

TEST(ChordMapping, MakeChordVariantFromTheMajorPattern) {
  auto blob = tst::Blob(SampleStyle());
  CStyleDecoder s(0, 7);
  ASSERT_EQ(s.Decode(int(blob.size()), blob.data(), ZUncompress), 0);
  // Variant 0 is the source pattern and cannot be made from itself. Further down, 5 matches no
  // segment of kind 0, and intro 1 has only a minor part, so there is no major one to work from.
  EXPECT_EQ(MakeChordVariant(s, 0, 0, 0), kErrNoSource);
  EXPECT_EQ(MakeChordVariant(s, 1, 0, 0), kErrNoSegment);  // variant 1 exists
  EXPECT_EQ(MakeChordVariant(s, 2, 0, 5), kErrNoSegment);
  EXPECT_EQ(MakeChordVariant(s, 1, 2, 1), kErrNoSource);
  ASSERT_EQ(MakeChordVariant(s, 2, 0, 0), 0);
  const StyleSegment& a = *s.segments[0][0];
  ASSERT_EQ(a.variants[2].size(), 2u);
  // 60 64 67 in C7: the fifth (67) becomes the seventh (70).
  std::vector<int> first;
  // The chord repeats on every beat, so the notes at tick 0 are enough to show the mapping.
  for (const auto& n : a.variants[2][0]->notes)
    if (n->start == 0) first.push_back(n->pitch);
  EXPECT_EQ(first, (std::vector<int>{60, 64, 70}));
}

TEST(ChordMapping, SustainedNoteIsCutAtTheChange) {
  // A whole note E4 (64) on strings over C for 2 beats then F for 2 beats.
  CTemplateTrack m;
  m.program = 48;
  // The delta 0x86 0x00 is 6 * 128 = 768 ticks, four beats.
  std::vector<uint8_t> body = {0x00, 0x90, 64, 90, 0x86, 0x00, 0x80, 64, 0, 0x00, 0xFF, 0x2F, 0x00};
  int pos = 0;
  ASSERT_EQ(m.Parse(int(body.size()), body.data(), &pos, 192), 1);
  // Set after the parse, so that the mapping sees strings whatever was stored for a body without a
  // program change.
  m.program = 48;
  CTrack out;
  out.channel = 0;
  size_t hint = 0;
  SlotAt(out, 0, hint);
  // A span is a length in ticks, a chord type and a root. The two lengths add up to the 768 ticks
  // mapped below.
  std::vector<ChordSpan> spans = {{384, 0, 0}, {384, 0, 5}};
  MapSustainedNotes(out, 0, 768, 96, m, spans);
  std::vector<std::pair<int, int>> got;  // (tick, pitch*1000+vel)
  for (const auto& s : out.slots)
    for (const auto& n : s->notes) got.push_back({s->tick, n->pitch * 1000 + n->velocity});
  // C major keeps E (64); F major moves the third's neighbour: E is no chord tone in F? It is
  // tone 1 over C moved by +1 (root 5, tone 1) to F (65).
  const std::vector<std::pair<int, int>> expect = {{0, 64090}, {384, 64000}, {384, 65090}, {768, 65000}};
  // At tick 384 the old pitch is released before the new one starts, and the last release falls at
  // the end of the range.
  EXPECT_EQ(got, expect);

  // Over C then A minor, E maps to E: the note is held.
  CTrack held;
  held.channel = 0;
  // The hint belongs to the slots of the previous track, so it starts again at 0 for the new one.
  hint = 0;
  SlotAt(held, 0, hint);
  spans = {{384, 0, 0}, {384, 1, 9}};
  MapSustainedNotes(held, 0, 768, 96, m, spans);
  got.clear();
  for (const auto& s : held.slots)
    for (const auto& n : s->notes) got.push_back({s->tick, n->pitch * 1000 + n->velocity});
  // Nothing may appear at tick 384: an unchanged pitch gives one note-on and one release, not a
  // second attack.
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{0, 64090}, {768, 64000}}));
}

}  // namespace

namespace {

TEST(StyleAuthoring, StyleBuiltFromNotesEncodesAndDecodes) {
  CStyleEncoder s(0, 42);
  s.meter = 0;
  s.tempo = 500000;
  auto seg = std::make_unique<StyleSegment>();
  seg->number = 0;
  auto piano = std::make_unique<CTemplateTrack>();
  piano->channel = 0;
  piano->AddControl(0, 0xC0, 4, 0);
  piano->AddControl(0, 0xB0, 7, 100);
  // Each note lasts 180 of the beat's 192 ticks, so a repeated pitch is released 12 ticks before
  // it sounds again. The loop adds 8 * 3 = 24 notes, and the long one makes 25.
  for (int beat = 0; beat < 8; ++beat)
    for (int p : {60, 64, 67}) piano->AddNote(p, 90, beat * 192, beat * 192 + 180);
  piano->AddNote(48, 80, 0, 1536);  // overlapping a later note-off tick of other pitches
  piano->length = 1536;
  seg->length = 1536;
  seg->variants[0].push_back(std::move(piano));
  s.segments[0].push_back(std::move(seg));

  std::vector<uint8_t> text;
  ASSERT_EQ(s.EncodeText(text), 0);
  CStyleDecoder d(0, 42);
  ASSERT_EQ(d.DecodeText(text.data(), text.size()), 0);
  ASSERT_EQ(d.segments[0].size(), 1u);
  const CTemplateTrack& t = *d.segments[0][0]->variants[0][0];
  // Program and volume were never set as fields on the piano track, so these values have to come
  // back through its two controls.
  EXPECT_EQ(t.program, 4);
  EXPECT_EQ(t.volume, 100);
  EXPECT_EQ(t.length, 1536);
  ASSERT_EQ(t.notes.size(), 25u);
  EXPECT_EQ(t.notes[0]->start, 0);
  // The long note was added last but starts at tick 0, so a last start of 7 * 192 shows that the
  // decoded notes are ordered by time.
  EXPECT_EQ(t.notes.back()->start, 7 * 192);
  for (const NoteEvent* n : t.notes) EXPECT_GT(n->end, n->start);
}

}  // namespace

namespace {

// A piano C major triad led onto every chord of every type lands on that chord's tones.
TEST(ChordMapping, TriadLandsOnEveryChord) {
  // Each row is indexed by chord type and lists the semitones above the root that count as chord
  // tones.
  const std::vector<int> tones[8] = {{0, 4, 7}, {0, 3, 7}, {0, 4, 7, 10}, {0, 3, 7, 10},
                                     {0, 2, 7}, {0, 5, 7}, {0, 4, 7, 9}, {0, 4, 7, 11}};
  for (int type = 0; type < 8; ++type)
    for (int root = 1; root < 12; ++root)
      for (int pitch : {60, 64, 67}) {
        // The pattern is first changed to the chord's type over C and only then moved to the root.
        // Any tone of the chord is accepted, not one in particular.
        int source = MapPitchToChord(pitch, 0, type, 0, 0);  // the variant made for the type
        int p = Map(source, 0, root, type);
        // Adding 12 before the second remainder keeps the class within 0 to 11, since C++ gives a
        // negative remainder when p is below the root.
        int pc = ((p - root) % 12 + 12) % 12;
        EXPECT_NE(std::find(tones[type].begin(), tones[type].end(), pc), tones[type].end())
            << "type " << type << " root " << root << " pitch " << pitch << " -> " << p;
      }
}

}  // namespace
