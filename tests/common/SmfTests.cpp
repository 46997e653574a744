// The shared Standard MIDI File reader and writer, byte case by byte case.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Smf.h"
#include "SmfBuilder.h"

namespace {

using hm::SmfEvent;
using hm::SmfEventKind;
using hm::SmfRefusal;

// Turns pairs of hex digits into bytes, with any number of spaces between: "00 90 3C" gives 0,
// 144, 60. An empty text gives no bytes, which the "empty" case relies on.
std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < text.size();) {
    while (i < text.size() && text[i] == ' ') ++i;
    // Trailing spaces end here; without this check stoul would get an empty text and throw.
    if (i >= text.size()) break;
    out.push_back(uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

std::string Byte(uint8_t b) {
  char s[4];
  std::snprintf(s, sizeof s, "%02X", b);
  return s;
}

// A track read as the engine reads one, written out as text: each event as "delta:what", then
// the reason of a refusal. Every read stays inside the bytes given.
std::string Read(const std::vector<uint8_t>& body) {
  hm::SmfTrackReader r(body.data(), body.size());
  std::string out;
  while (!r.AtEnd()) {
    uint32_t delta;
    SmfEvent e;
    // A refused delta skips the event read, so the reason reported belongs to the first read that
    // failed. Events read before it stay in the text.
    if (!r.ReadDelta(delta) || !r.ReadEvent(e)) {
      // Even a refusal must not leave the position past the end of the bytes.
      EXPECT_LE(r.pos(), body.size());
      return out + "refused: " + hm::SmfRefusalText(r.refusal());
    }
    out += std::to_string(delta) + ":";
    switch (e.kind) {
      case SmfEventKind::Channel:
        // The second data byte is written only for a status that has one, so a program change
        // shows as "C0 05".
        out += Byte(e.status) + " " + Byte(e.d1) + (hm::HasTwoDataBytes(e.status) ? " " + Byte(e.d2) : "");
        break;
      case SmfEventKind::Meta:
      case SmfEventKind::SysEx:
        // A system exclusive event shows its status, since F0 and F7 both come as this kind; a
        // meta event shows its type instead.
        out += (e.kind == SmfEventKind::Meta ? "meta " + Byte(e.metaType) : "sysex " + Byte(e.status)) + " [";
        for (uint32_t i = 0; i < e.length; ++i) out += (i ? " " : "") + Byte(e.data[i]);
        out += "]";
        break;
      case SmfEventKind::System:
        out += "system " + Byte(e.status);
        break;
    }
    out += " | ";
  }
  return out + "end";
}

// One row of the table: the name appears when the case fails, bytes is hex for Hex, and read is
// the exact text Read must return.
struct Case {
  const char* name;
  const char* bytes;
  const char* read;
};

// Deltas carry seven bits a byte, highest first: "81 00" is 1 * 128 + 0 = 128, and "FF FF FF 7F"
// is 2^28 - 1 = 268435455. Running status shows written out in the expected text, so "10 3E 41"
// after a note-on reads "16:90 3E 41". Padding such as "80 00" is accepted as 0, while a fifth
// delta byte is refused.
const Case kCases[] = {
    {"empty", "", "end"},
    {"note on and off", "00 90 3C 40 60 80 3C 00", "0:90 3C 40 | 96:80 3C 00 | end"},
    {"running status", "00 90 3C 40 10 3E 41 10 3C 00", "0:90 3C 40 | 16:90 3E 41 | 16:90 3C 00 | end"},
    {"running status over a new status", "00 90 3C 40 00 B0 07 64 00 0A 40",
     "0:90 3C 40 | 0:B0 07 64 | 0:B0 0A 40 | end"},
    {"one data byte under running status", "00 C0 05 00 06", "0:C0 05 | 0:C0 06 | end"},
    {"data without a status", "00 3C 40", "refused: data without a status"},
    {"a meta event ends running status", "00 90 3C 40 00 FF 01 00 00 3C 00",
     "0:90 3C 40 | 0:meta 01 [] | refused: data without a status"},
    {"a system exclusive event ends running status", "00 90 3C 40 00 F0 01 F7 00 3C 00",
     "0:90 3C 40 | 0:sysex F0 [F7] | refused: data without a status"},
    {"data byte out of range", "00 90 3C 80", "refused: data byte out of range"},
    {"first data byte out of range", "00 90 80 40", "refused: data byte out of range"},
    {"largest one-byte delta", "7F FF 2F 00", "127:meta 2F [] | end"},
    {"smallest two-byte delta", "81 00 FF 2F 00", "128:meta 2F [] | end"},
    {"largest delta", "FF FF FF 7F FF 2F 00", "268435455:meta 2F [] | end"},
    {"a delta of five bytes", "81 80 80 80 00 FF 2F 00", "refused: bad delta time"},
    {"a delta cut off", "81", "refused: bad delta time"},
    {"a non-minimal delta", "80 00 FF 2F 00", "0:meta 2F [] | end"},
    {"tempo", "00 FF 51 03 07 A1 20", "0:meta 51 [07 A1 20] | end"},
    {"end of track with data", "00 FF 2F 01 00", "0:meta 2F [00] | end"},
    {"meta length cut off", "00 FF 01 81", "refused: meta event cut off"},
    {"meta data cut off", "00 FF 01 05 41 42", "refused: meta event cut off"},
    {"meta type cut off", "00 FF", "refused: meta event cut off"},
    {"system exclusive F0", "00 F0 03 7E 09 F7", "0:sysex F0 [7E 09 F7] | end"},
    {"system exclusive F7 escape", "00 F7 02 F8 FA", "0:sysex F7 [F8 FA] | end"},
    {"system exclusive cut off", "00 F0 05 7E", "refused: system exclusive cut off"},
    {"system exclusive length cut off", "00 F0", "refused: system exclusive cut off"},
    {"song position, left to the caller", "00 F2", "0:system F2 | end"},
    {"a system message ends running status", "00 90 3C 40 00 F6 00 3C 00",
     "0:90 3C 40 | 0:system F6 | refused: data without a status"},
    {"event cut off after the delta", "00", "refused: event cut off"},
    {"event cut off after the status", "00 90", "refused: event cut off"},
    {"event cut off before the second data byte", "00 90 3C", "refused: event cut off"},
};

TEST(SmfReader, ByteCases) {
  for (const Case& c : kCases) {
    EXPECT_EQ(Read(Hex(c.bytes)), c.read) << c.name;
  }
}

TEST(SmfReader, LongMetaLength) {
  // The length "81 00" is 128 and takes two bytes, hence lengthSize 2. The 128 data bytes are
  // added below, and the reader must end exactly after them.
  std::vector<uint8_t> body = Hex("00 FF 01 81 00");
  body.insert(body.end(), 128, 0x41);
  hm::SmfTrackReader r(body.data(), body.size());
  uint32_t delta;
  SmfEvent e;
  ASSERT_TRUE(r.ReadDelta(delta) && r.ReadEvent(e));
  EXPECT_EQ(e.length, 128u);
  EXPECT_EQ(e.lengthSize, 2);
  EXPECT_TRUE(r.AtEnd());
}

// Every prefix of a track holding each kind of event is either read up to an event's end, or
// refused for the event it cuts, and nothing is read past the prefix.
TEST(SmfReader, TruncationAtEveryByte) {
  // 26 bytes, with events ending after bytes 4, 8, 13, 19, 22 and 26. The second note-on uses
  // running status and a two-byte delta, so a cut can also fall inside a delta.
  const std::vector<uint8_t> whole =
      Hex("00 90 3C 40 81 00 3E 41 00 F0 02 7E F7 00 FF 03 02 41 42 00 C0 05 00 FF 2F 00");
  // The exact result for each prefix up to 13 bytes. At 5 bytes the cut splits the delta "81 00",
  // which is a bad delta; at 6 the delta is whole and the event is missing.
  const std::vector<std::pair<size_t, std::string>> cut = {
      {0, "end"},
      {1, "refused: event cut off"},
      {2, "refused: event cut off"},
      {3, "refused: event cut off"},
      {4, "0:90 3C 40 | end"},
      {5, "0:90 3C 40 | refused: bad delta time"},
      {6, "0:90 3C 40 | refused: event cut off"},
      {7, "0:90 3C 40 | refused: event cut off"},
      {8, "0:90 3C 40 | 128:90 3E 41 | end"},
      {9, "0:90 3C 40 | 128:90 3E 41 | refused: event cut off"},
      {10, "0:90 3C 40 | 128:90 3E 41 | refused: system exclusive cut off"},
      {11, "0:90 3C 40 | 128:90 3E 41 | refused: system exclusive cut off"},
      {12, "0:90 3C 40 | 128:90 3E 41 | refused: system exclusive cut off"},
      {13, "0:90 3C 40 | 128:90 3E 41 | 0:sysex F0 [7E F7] | end"},
  };
  for (const auto& [n, read] : cut) {
    std::vector<uint8_t> part(whole.begin(), whole.begin() + long(n));
    EXPECT_EQ(Read(part), read) << n << " bytes";
  }
  const std::string all = Read(whole);
  EXPECT_EQ(all, "0:90 3C 40 | 128:90 3E 41 | 0:sysex F0 [7E F7] | 0:meta 03 [41 42] | 0:C0 05 | 0:meta 2F [] | end");
  // Longer prefixes are held to a looser rule: what was read before the refusal must be the start
  // of the full reading.
  for (size_t n = 14; n < whole.size(); ++n) {
    std::string got = Read(std::vector<uint8_t>(whole.begin(), whole.begin() + long(n)));
    size_t refused = got.find("refused: ");
    // Cuts off the refusal, or the three letters of "end" when the prefix stops between events,
    // leaving only the events.
    std::string before = refused == std::string::npos ? got.substr(0, got.size() - 3) : got.substr(0, refused);
    EXPECT_EQ(all.compare(0, before.size(), before), 0) << n << " bytes: " << got;
  }
}

TEST(SmfReader, HeaderAndChunks) {
  std::vector<uint8_t> file = smf::Header(1, 1, 96);
  smf::Append(file, smf::Chunk(Hex("00 FF 2F 00")));
  // A chunk that is not a track must still be read, and IsTrack tells the two apart.
  smf::Append(file, smf::Chunk(Hex("01 02"), "XFIH"));
  hm::ByteReader in(file.data(), file.size(), hm::Endian::Big);
  hm::SmfHeader h;
  ASSERT_EQ(hm::ReadSmfHeader(in, h), SmfRefusal::None);
  EXPECT_EQ(h.length, 6u);
  EXPECT_EQ(h.format, 1);
  EXPECT_EQ(h.tracks, 1);
  EXPECT_EQ(h.division, 96);
  hm::SmfChunk c;
  ASSERT_EQ(hm::ReadSmfChunk(in, c), SmfRefusal::None);
  EXPECT_TRUE(c.IsTrack());
  EXPECT_EQ(c.length, 4u);
  // This call finds the second chunk only because the first one moved the reader past its body.
  ASSERT_EQ(hm::ReadSmfChunk(in, c), SmfRefusal::None);
  EXPECT_FALSE(c.IsTrack());
  EXPECT_EQ(in.left(), 0u);
  // With no bytes left, a further read reports a cut chunk header, so a caller has to check left()
  // to tell a clean end.
  EXPECT_EQ(hm::ReadSmfChunk(in, c), SmfRefusal::ChunkHeaderCutOff);

  // The header takes 14 bytes: 4 of id, 4 of length and 6 of fields. Every shorter prefix must be
  // refused.
  for (size_t n = 0; n < 14; ++n) {
    hm::ByteReader part(file.data(), n, hm::Endian::Big);
    EXPECT_EQ(hm::ReadSmfHeader(part, h), SmfRefusal::HeaderCutOff) << n;
  }
  // All 5 announced bytes are present, but the three fields need 6, so this is refused too.
  std::vector<uint8_t> shortHeader = Hex("4D 54 68 64 00 00 00 05 00 01 00 01 00");
  hm::ByteReader s(shortHeader.data(), shortHeader.size(), hm::Endian::Big);
  EXPECT_EQ(hm::ReadSmfHeader(s, h), SmfRefusal::HeaderCutOff);
  // The chunk announces 5 bytes and only 3 follow.
  std::vector<uint8_t> cutChunk = Hex("4D 54 72 6B 00 00 00 05 00 FF 2F");
  hm::ByteReader cc(cutChunk.data(), cutChunk.size(), hm::Endian::Big);
  EXPECT_EQ(hm::ReadSmfChunk(cc, c), SmfRefusal::ChunkCutOff);
}

TEST(SmfWriter, VariableLengthNumbers) {
  // Values on both sides of each step in size: 0x7F is the last to fit one byte, 0x3FFF the last
  // to fit two, and 0x0FFFFFFF the last to fit four.
  const std::vector<std::pair<uint32_t, std::string>> cases = {
      {0, "00"}, {0x7F, "7F"}, {0x80, "81 00"}, {0x3FFF, "FF 7F"}, {0x4000, "81 80 00"},
      {0x0FFFFFFF, "FF FF FF 7F"}, {0x10000000, "81 80 80 80 00"}, {0xFFFFFFFF, "8F FF FF FF 7F"}};
  for (const auto& [v, hex] : cases) {
    std::vector<uint8_t> out;
    hm::PutVarLen(out, v);
    EXPECT_EQ(out, Hex(hex)) << v;
    EXPECT_EQ(smf::Vlq(v), Hex(hex)) << v;  // the tests' builder writes them alike
    // Larger numbers take a fifth byte, so only those of up to 28 bits are read back.
    if (v <= 0x0FFFFFFF) {
      hm::ByteReader in(out.data(), out.size(), hm::Endian::Big);
      uint32_t back = 0;
      EXPECT_TRUE(hm::ReadVlq(in, back));
      EXPECT_EQ(back, v);
    }
  }
  // The style writer keeps four bytes at most: the number's low 28 bits.
  uint8_t buf[8] = {};
  hm::BoundedWriter w(buf, sizeof buf, 0);
  // 0x10000005 loses its bit 28, which leaves 5 in a single byte.
  w.Vlq(0x10000005);
  EXPECT_EQ(w.pos(), 1u);
  EXPECT_EQ(buf[0], 0x05);
}

TEST(SmfWriter, RoomAndBounds) {
  // Four of the five bytes go to the first number. The refused Be16 does not stop later writes:
  // the one-byte Vlq still fits and fills the room.
  hm::RoomWriter room(5);
  EXPECT_TRUE(room.Be32(0x01020304));
  EXPECT_FALSE(room.Be16(0x0506));  // passes the room: nothing written
  EXPECT_TRUE(room.Vlq(0x7F));
  EXPECT_FALSE(room.Byte(0));
  EXPECT_EQ(room.data(), Hex("01 02 03 04 7F"));

  uint8_t buf[6] = {};
  // Writing starts at position 1, so three bytes bring it to 4 and leave 2 of the 6.
  hm::BoundedWriter w(buf, sizeof buf, 1);
  w.Be24(0x0A0B0C);
  EXPECT_EQ(w.room(), 2u);
  w.Be24(0x0D0E0F);  // does not fit: fails, and so does every later write
  EXPECT_FALSE(w.ok());
  // One byte would fit, yet the earlier failure holds and the position stays at 4.
  w.U8(0x11);
  EXPECT_EQ(w.pos(), 4u);
  // Patching still works after the failure and may reach before the start position. It covers
  // bytes 0 to 3; the two zeros after them show that the failed writes left nothing behind.
  w.PatchBe32(0, 0xAABBCCDD);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 6), Hex("AA BB CC DD 00 00"));
}

}  // namespace
