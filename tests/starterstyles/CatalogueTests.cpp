// The starter catalogue as the service hands it out: information records byte by byte, style
// data through the codec, and the patterns inside the data.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <set>
#include <string>

#include "StarterStyles.h"
#include "StyleData.h"

namespace {

using starterstyles::Catalogue;
using starterstyles::Role;
using starterstyles::StarterStyle;

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// The top byte is widened to uint32_t before the shift, since a value of 0x80 or more shifted by
// 24 would reach the sign bit of int.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24)); }

// Ticks in one bar for a meter code: 0 gives 768, 2 gives 384, and 1 and 3 share 576. The pattern
// tests measure lengths and note starts against this.
int BarTicks(int meter) { return meter == 0 ? 768 : meter == 2 ? 384 : 576; }

// Inflates a style blob into a buffer of a million bytes, which is the ceiling for the text. The
// size goes in as the capacity and comes back as the bytes written, so the resize cuts the unused
// tail. The check is an EXPECT because gtest's ASSERT macros can't be used in a function that
// returns a value.
std::vector<uint8_t> Uncompressed(const std::vector<uint8_t>& blob) {
  std::vector<uint8_t> out(1000000);
  uLongf size = out.size();
  EXPECT_EQ(uncompress(out.data(), &size, blob.data(), blob.size()), Z_OK);
  out.resize(size);
  return out;
}

// The first part of the style on this channel, or null if it has none. The pointer goes into
// s.parts and lasts as long as that vector is unchanged.
const starterstyles::PartInfo* PartOn(const StarterStyle& s, int channel) {
  for (const auto& p : s.parts)
    if (p.channel == channel) return &p;
  return nullptr;
}

// A text field: the text, then zeros to the end of the field.
void ExpectField(const uint8_t* field, size_t size, const std::string& text) {
  // Strictly less, so that at least one zero closes the text: a 40-byte field holds up to 39
  // bytes. Sizes are in bytes, not characters. A failed ASSERT leaves only this helper, and the
  // calling test goes on.
  ASSERT_LT(text.size(), size);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(field), text.size()), text);
  for (size_t i = text.size(); i < size; ++i) ASSERT_EQ(field[i], 0) << "byte " << i << " of the field";
}

TEST(StarterCatalogue, TwelveOrMoreStylesOverAllFourMetersWithDistinctIdsAndNames) {
  const auto& all = Catalogue();
  ASSERT_GE(all.size(), 12u);
  std::set<int> meters, recommendedMeters;
  std::set<std::string> names;
  // The first id must already exceed this start value, so ids begin at 1001 or above.
  uint32_t last = 1000;
  for (const auto& s : all) {
    EXPECT_GT(s.id, last) << "ids ascend and are distinct";
    last = s.id;
    meters.insert(s.meter);
    if (s.recommended) recommendedMeters.insert(s.meter);
    EXPECT_TRUE(names.insert(s.name).second) << s.name;
    EXPECT_GE(s.tempo, 50);
    EXPECT_LE(s.tempo, 200);
    EXPECT_FALSE(s.description.empty());
    EXPECT_EQ(s.status, 0);
    // Compares addresses, not contents: the lookup must return the catalogue's own entry and not
    // an equal copy.
    EXPECT_EQ(starterstyles::FindStyle(s.id), &s);
  }
  EXPECT_EQ(meters, (std::set<int>{0, 1, 2, 3}));
  EXPECT_GE(recommendedMeters.size(), 3u) << "recommended styles in most meters";
  EXPECT_EQ(starterstyles::FindStyle(999), nullptr);
  EXPECT_EQ(starterstyles::FindStyle(all.back().id + 1), nullptr);
}

TEST(StarterCatalogue, CatalogueUpdateRecordIsTwelveLittleEndianBytes) {
  const StarterStyle& s = Catalogue().front();
  auto r = starterstyles::CatalogueUpdateRecord(s);
  // Layout: id in bytes 0 to 3, score in bytes 6 and 7, zeros elsewhere. The id 1001 is 0x3E9 and
  // so gives E9 03 00 00.
  const uint8_t want[12] = {uint8_t(s.id), uint8_t(s.id >> 8), uint8_t(s.id >> 16), uint8_t(s.id >> 24),
                            0, 0, uint8_t(s.score), uint8_t(uint16_t(s.score) >> 8), 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(r.data(), want, 12));
  EXPECT_EQ(s.id, 1001u);
}

// Checks each record at fixed offsets, then decodes the style's blob and compares the part table
// with the tracks found there. The size adds up as 244 bytes of head plus 4 kinds of 8 entries of
// 48 bytes: 244 + 4 * 384 = 1780.
TEST(StarterCatalogue, InformationRecordsCarryEveryFieldTheStoreAndTheListsRead) {
  for (const auto& s : Catalogue()) {
    SCOPED_TRACE(s.name);
    const uint8_t* r = s.info.data();
    EXPECT_EQ(Le32(r), 1780u);
    EXPECT_EQ(Le16(r + 8), uint16_t(s.tempo));
    EXPECT_EQ(Le16(r + 10), s.meter);
    // Genre codes of the style lists (0 to 23), the rest unset.
    bool ended = false;
    // Once an unset byte is met, a later genre code fails: 05 FF 07 FF is rejected at the third
    // byte.
    for (int i = 0; i < 4; ++i) {
      if (r[12 + i] == 0xFF) {
        ended = true;
      } else {
        EXPECT_TRUE(!ended && r[12 + i] < 24) << "genre byte " << i;
      }
    }
    EXPECT_NE(r[12], 0xFF) << "at least one genre";
    // Counts: accompaniment and fill plain; intros and outros with as many minor versions as
    // major ones, so that no reader takes them for the older one-group layout.
    EXPECT_EQ(0, std::memcmp(r + 16, s.segmentCounts.data(), 4));
    EXPECT_GE(r[16], 2);
    EXPECT_LE(r[16], 8);
    EXPECT_GE(r[17], 2);
    EXPECT_LE(r[17], 8);
    for (int k = 2; k < 4; ++k) {
      // The low nibble counts major versions and the high nibble minor ones, so 0x22 is two of
      // each. A value below 16 would be read by Unpack as the one-group layout, and one from 0x80
      // up would turn negative in its int8_t.
      EXPECT_GE(r[16 + k], 0x22) << "kind " << k;
      EXPECT_LT(r[16 + k], 0x80);
      EXPECT_EQ(r[16 + k] >> 4, r[16 + k] & 0x0F);
    }
    ExpectField(r + 20, 40, "Harmora 编曲组");
    ExpectField(r + 60, 40, s.name);
    ExpectField(r + 100, 120, s.description);
    // Bars of every intro and outro version; nothing for versions the style lacks.
    for (int g = 0; g < 2; ++g)
      for (int n = 0; n < 4; ++n) {
        // The major count in the low nibble serves both groups, which holds because the nibbles
        // were just compared. Group g starts at g * 4, so the second minor intro has its bar count
        // at 220 + 4 + 1 = 225.
        bool has = n < (r[18] & 0x0F);
        EXPECT_EQ(r[220 + g * 4 + n], has ? s.introBars[n] : 0);
        EXPECT_EQ(r[228 + g * 4 + n], n < (r[19] & 0x0F) ? s.outroBars[n] : 0);
        if (has) {
          EXPECT_GE(r[220 + g * 4 + n], 2);
        }
      }
    // Eight unset bytes, which Pack sends as a list of length 0.
    for (int i = 236; i < 244; ++i) EXPECT_EQ(r[i], 0xFF) << i;
    // Part table: the drums first, then every part of the segment as its tracks carry it,
    // ended by 0xFF.
    arrangix::CStyleDecoder style(0, int32_t(s.id));
    ASSERT_EQ(style.Decode(int(s.blob.size()), s.blob.data(), &::uncompress), 0);
    for (int k = 0; k < 4; ++k)
      for (int n = 0; n < 8; ++n) {
        // For kinds 0 and 1, n is the segment number. For kinds 2 and 3, n & 3 is the version and
        // n >> 2 the group, so k = 2, n = 5 is the second minor intro, at 244 + 768 + 240 = 1252.
        const uint8_t* e = r + 244 + k * 384 + n * 48;
        const arrangix::StyleSegment* seg = style.FindSegment(k, k < 2 ? n : n & 3);
        // In kinds 2 and 3 one segment holds both variants, so finding it isn't enough: the
        // version must also lie below the count of its own group.
        bool used = seg && (k < 2 || (n < 4 ? (r[16 + k] & 0x0F) : (r[16 + k] >> 4)) > (n & 3));
        if (!used) {
          for (int i = 0; i < 48; ++i) ASSERT_EQ(e[i], 0xFF) << "kind " << k << " entry " << n;
          continue;
        }
        std::vector<const arrangix::CTemplateTrack*> tracks;
        // Kinds 0 and 1 keep their drums in drumTrack, apart from the variants. Intros and outros
        // have them among the variant's tracks, so the loop below picks them up.
        if (k < 2 && seg->drumTrack) tracks.push_back(seg->drumTrack.get());
        for (const auto& t : seg->variants[k < 2 ? 0 : n >> 2]) tracks.push_back(t.get());
        EXPECT_EQ(e[0], 9);
        int slots = 0;
        // A slot is channel, program, volume. The list ends at a channel byte of 0x80 or more, or
        // after 16 slots, when the 48 bytes are full and no end mark fits.
        while (slots < 16 && e[slots * 3] < 0x80) {
          const arrangix::CTemplateTrack* found = nullptr;
          for (const auto* t : tracks)
            if (t->channel == e[slots * 3]) found = t;
          ASSERT_NE(found, nullptr) << "kind " << k << " entry " << n << " channel " << int(e[slots * 3]);
          EXPECT_EQ(e[slots * 3 + 1], found->program);
          EXPECT_EQ(e[slots * 3 + 2], found->volume);
          ASSERT_NE(PartOn(s, e[slots * 3]), nullptr);
          ++slots;
        }
        // The loop above goes from slots to tracks, so a track that the table leaves out shows
        // only in this count.
        EXPECT_EQ(size_t(slots), tracks.size()) << "every track is listed once";
        EXPECT_GE(slots, 3) << "drums, bass, chords at least";
        for (int i = slots * 3; i < 48; ++i) ASSERT_EQ(e[i], 0xFF);
      }
  }
}

// The packed form in which the service sends an information record, and the client's
// unpacking of it: a record that survives both unchanged reaches the store as written.
std::vector<uint8_t> Pack(const uint8_t* r) {
  // The first 20 bytes go unpacked because they hold the segment counts at 16 to 19, from which
  // Unpack works out how many part entries follow.
  std::vector<uint8_t> out(r, r + 20);
  const int texts[3][2] = {{20, 40}, {60, 40}, {100, 120}};
  for (const auto& t : texts) {
    size_t n = strnlen(reinterpret_cast<const char*>(r + t[0]), size_t(t[1]));
    // One length byte, then the text without its padding zeros. Unpack restores those by clearing
    // the fields first.
    out.push_back(uint8_t(n));
    out.insert(out.end(), r + t[0], r + t[0] + n);
  }
  for (int at : {220, 228}) {
    out.push_back(8);
    out.insert(out.end(), r + at, r + at + 8);
  }
  int list = 0;
  while (list < 8 && r[236 + list] < 0x80) ++list;
  out.push_back(uint8_t(list));
  out.insert(out.end(), r + 236, r + 236 + list);
  for (int k = 0; k < 4; ++k) {
    // Appends one part entry as a slot count and 3 bytes per slot: an entry with three parts takes
    // 10 bytes instead of 48.
    auto entry = [&](int n) {
      const uint8_t* e = r + 244 + k * 384 + n * 48;
      int c = 0;
      while (c < 16 && e[c * 3] < 0x80) ++c;
      out.push_back(uint8_t(c));
      out.insert(out.end(), e, e + c * 3);
    };
    // The major group, or the plain count for kinds 0 and 1, is followed by the minor group, whose
    // entries start at index 4. Unpack must walk them in this same order, since the entries carry
    // no index.
    for (int n = 0; n < (r[16 + k] & 0x0F); ++n) entry(n);
    if (k >= 2)
      for (int n = 0; n < (r[16 + k] >> 4); ++n) entry(4 + n);
  }
  return out;
}

// Rebuilds the 1780-byte record in r and returns false on short, oversized or leftover input. By
// then r may be partly written.
bool Unpack(const std::vector<uint8_t>& in, uint8_t* r) {
  // The padding isn't sent, so it is laid down first: zeros for texts and bar counts (20 to 235),
  // 0xFF for the list and the part table.
  std::memset(r + 20, 0, 216);
  std::memset(r + 236, 0xFF, 1780 - 236);
  size_t pos = 0;
  // Claims n bytes if that many remain, else leaves pos alone. After a success the claimed bytes
  // end at pos, hence in[pos - 1] for a length byte and pos - n for a block.
  auto take = [&](size_t n) { return pos + n <= in.size() ? (pos += n, true) : false; };
  if (!take(20)) return false;
  std::memcpy(r, in.data(), 20);
  const int texts[3][2] = {{20, 40}, {60, 40}, {100, 120}};
  for (const auto& t : texts) {
    if (!take(1)) return false;
    size_t n = in[pos - 1];
    // A length equal to the field size is refused too, so that a closing zero remains.
    if (n >= size_t(t[1]) || !take(n)) return false;
    std::memcpy(r + t[0], in.data() + pos - n, n);
  }
  for (int at : {220, 228, 236}) {
    if (!take(1)) return false;
    size_t n = in[pos - 1];
    if (n > 8 || !take(n)) return false;
    std::memcpy(r + at, in.data() + pos - n, n);
  }
  for (int k = 0; k < 4; ++k) {
    int c = int8_t(r[16 + k]);
    // 0x22 gives two groups of 2, written to entries 0, 1, 4 and 5. In the one-group layout a
    // count of 2 in kinds 2 and 3 means four entries in a row, 0 to 3.
    int groups[2] = {c & 0x0F, c >> 4};
    if (c < 16) groups[0] = k < 2 ? c : 2 * c, groups[1] = 0;  // the older one-group layout
    for (int g = 0; g < 2; ++g)
      for (int n = 0; n < groups[g]; ++n) {
        if (!take(1)) return false;
        size_t m = in[pos - 1];
        // 16 slots of 3 bytes fill a 48-byte entry; more would run into the next one.
        if (m > 16 || !take(m * 3)) return false;
        std::memcpy(r + 244 + k * 384 + (g * 4 + n) * 48, in.data() + pos - m * 3, m * 3);
      }
  }
  return pos == in.size();
}

TEST(StarterCatalogue, InformationRecordsSurviveThePackedTransferUnchanged) {
  for (const auto& s : Catalogue()) {
    SCOPED_TRACE(s.name);
    auto packed = Pack(s.info.data());
    EXPECT_LT(packed.size(), 700u) << "a few hundred bytes on the wire";
    // Filled with a value other than the paddings 0 and 0xFF, so that a byte Unpack fails to write
    // shows up in the comparison.
    std::vector<uint8_t> back(1780, 0x5A);
    ASSERT_TRUE(Unpack(packed, back.data()));
    EXPECT_EQ(0, std::memcmp(back.data(), s.info.data(), 1780));
  }
}

// Takes each blob through decode and encode twice over, once as plain text and once compressed, so
// that a difference in the text can be told from one in the compression.
TEST(StarterCatalogue, EveryBlobDecodesAndEncodesAgainToTheSameBytes) {
  for (const auto& s : Catalogue()) {
    SCOPED_TRACE(s.name);
    const auto text = Uncompressed(s.blob);
    ASSERT_GE(text.size(), 16u);
    EXPECT_EQ(0, std::memcmp(text.data(), "KSD\x01", 4));
    // The length in bytes 4 to 7 is big-endian, unlike the information record, and leaves out the
    // 8 bytes up to its own end.
    EXPECT_EQ((uint32_t(text[4]) << 24 | text[5] << 16 | text[6] << 8 | text[7]) + 8, text.size());
    EXPECT_EQ(text[8], s.meter);
    EXPECT_EQ(text[11], 4);
    EXPECT_EQ(text[12], 2) << "major and minor patterns of every accompaniment and fill";
    // Microseconds per beat, rounded to the nearest and stored in three big-endian bytes: tempo
    // 120 gives 500000, or 07 A1 20.
    EXPECT_EQ(uint32_t(text[13] << 16 | text[14] << 8 | text[15]), uint32_t(60000000.0 / s.tempo + 0.5));

    arrangix::CStyleEncoder style(0, int32_t(s.id));
    ASSERT_EQ(style.Decode(int(s.blob.size()), s.blob.data(), &::uncompress), 0);
    // Set from the header byte before encoding, as the encoded text must match that header too.
    style.variantCount = text[12];
    std::vector<uint8_t> again;
    ASSERT_EQ(style.EncodeText(again), 0);
    EXPECT_EQ(again, text);
    std::vector<uint8_t> blob(1000000);
    // Holds the buffer's capacity on the way in and the compressed size on the way out.
    uint32_t length = uint32_t(blob.size());
    ASSERT_EQ(style.Encode(blob.data(), &length, &::compress), 0);
    blob.resize(length);
    // This compares compressed bytes, so it also depends on zlib: a build that packs the same text
    // differently fails here even when the text above matches.
    EXPECT_EQ(blob, s.blob);
  }
}

// Compares pitch classes, octave ignored: pitch 64 is 64 % 12 = 4. The entries of pcs must lie in
// 0 to 11.
bool InSet(int pitch, std::initializer_list<int> pcs) {
  for (int pc : pcs)
    if (pitch % 12 == pc) return true;
  return false;
}

TEST(StarterCatalogue, PatternsAreWrittenOverCMajorAndCMinorAsTheComposerExpects) {
  for (const auto& s : Catalogue()) {
    SCOPED_TRACE(s.name);
    arrangix::CStyleDecoder style(0, int32_t(s.id));
    ASSERT_EQ(style.Decode(int(s.blob.size()), s.blob.data(), &::uncompress), 0);
    EXPECT_EQ(style.meter, s.meter);
    const int bar = BarTicks(s.meter);
    for (int k = 0; k < 4; ++k) {
      // For intros and outros only the low nibble counts, since the major and minor forms of a
      // version share one segment.
      int count = k < 2 ? s.segmentCounts[k] : s.segmentCounts[k] & 0x0F;
      ASSERT_EQ(int(style.segments[k].size()), count) << "kind " << k;
      for (int n = 0; n < count; ++n) {
        const arrangix::StyleSegment& seg = *style.segments[k][size_t(n)];
        SCOPED_TRACE("kind " + std::to_string(k) + " segment " + std::to_string(n));
        EXPECT_EQ(seg.number, n);
        EXPECT_GT(seg.length, 0);
        EXPECT_EQ(seg.length % bar, 0) << "whole bars";
        if (k >= 2) {
          int bars = k == 2 ? s.introBars[size_t(n)] : s.outroBars[size_t(n)];
          EXPECT_EQ(seg.length, bars * bar);
          EXPECT_EQ(seg.minorLength, bars * bar);
        }
        if (k < 2) {
          ASSERT_TRUE(seg.drumTrack) << "drums";
          EXPECT_EQ(seg.drumTrack->channel, 9);
          EXPECT_FALSE(seg.drumTrack->notes.empty());
          // 35 to 81 is the key range of General MIDI percussion.
          for (const auto* e : seg.drumTrack->notes) EXPECT_TRUE(e->pitch >= 35 && e->pitch <= 81);
        }
        for (int v = 0; v < 2; ++v) {
          const auto& tracks = seg.variants[v];
          // Kinds 0 and 1 start with drums already found, as drumTrack was checked above. An intro
          // or outro has to show a channel 9 track in each variant.
          bool drums = k < 2, bass = false, chords = false, more = false;
          for (const auto& t : tracks) {
            ASSERT_FALSE(t->notes.empty());
            EXPECT_EQ(t->length % bar, 0);
            if (t->channel == 9) {
              drums = true;
              continue;
            }
            const auto* p = PartOn(s, t->channel);
            ASSERT_NE(p, nullptr);
            if (p->role == Role::Bass) {
              bass = true;
              EXPECT_TRUE((p->program >= 32 && p->program <= 39) || p->program == 58);
            } else {
              // Reads chords before the next line sets it, so the first part that is neither drums
              // nor bass leaves more false and a second one makes it true.
              more = more || chords;
              chords = true;
            }
            if (k >= 2) continue;
            // Accompaniment and fill: chord parts hold the C chord of their variant, and the
            // bass strikes the root at every bar.
            for (const auto* e : t->notes) {
              if (p->role == Role::Chords) {
                // Variant 0 takes the major third (4), variant 1 the minor third (3): pitch 63 has
                // class 3 and passes only in variant 1.
                EXPECT_TRUE(InSet(e->pitch, {0, v == 0 ? 4 : 3, 7})) << int(e->pitch);
              }
              EXPECT_GE(e->start, 0);
              EXPECT_LE(e->end, t->length) << "nothing sounds past the pattern";
            }
            if (p->role == Role::Bass)
              for (int b = 0; b * bar < t->length; ++b) {
                bool root = false;
                // The note must start exactly on the bar line. In meter 0 a two-bar pattern needs
                // a C in the bass at ticks 0 and 768.
                for (const auto* e : t->notes) root = root || (e->start == b * bar && e->pitch % 12 == 0);
                EXPECT_TRUE(root) << "bass root at bar " << b;
              }
          }
          EXPECT_TRUE(drums && bass && chords) << "variant " << v;
          if (k == 0 && n == int(count) - 1) {
            EXPECT_TRUE(more) << "the fullest pattern adds an instrument";
          }
        }
      }
    }
  }
}

// Snare, claps, toms and hand drums: what a fill is played on.
bool FillDrum(int pitch) {
  // Pitches outside this set, such as 36 and 42, don't count as fill hits, so a steady beat on
  // them doesn't affect the comparison of fills with the groove.
  return pitch == 38 || pitch == 39 || pitch == 40 || pitch == 41 || pitch == 43 || pitch == 45 || pitch == 47 ||
         pitch == 48 || pitch == 50 || (pitch >= 60 && pitch <= 64);
}

TEST(StarterCatalogue, FillsBuildTowardsTheNextSection) {
  for (const auto& s : Catalogue()) {
    SCOPED_TRACE(s.name);
    arrangix::CStyleDecoder style(0, int32_t(s.id));
    ASSERT_EQ(style.Decode(int(s.blob.size()), s.blob.data(), &::uncompress), 0);
    const int half = BarTicks(s.meter) / 2;
    const auto& groove = *style.segments[0][0];
    int grooveEnd = 0;
    // Each matching hit adds 1. This is the yardstick: how busy the first accompaniment pattern
    // already is in its last half bar.
    for (const auto* n : groove.drumTrack->notes) grooveEnd += FillDrum(n->pitch) && n->start >= groove.length - half;
    for (const auto& f : style.segments[1]) {
      int first = 0, last = 0;
      for (const auto* n : f->drumTrack->notes)
        if (FillDrum(n->pitch)) (n->start < f->length - half ? first : last)++;
      EXPECT_GE(last, first) << "fill " << int(f->number);
      EXPECT_GT(last, grooveEnd) << "fill " << int(f->number) << " against the groove's last half bar";
    }
  }
}

// Intros are checked only at the first bass note, outros on their last bar in the bass and the
// other pitched parts. Both rely on the notes being in order of start, as front() and back() stand
// for the earliest and latest.
TEST(StarterCatalogue, OutrosEndOnTheTonicAndIntrosStartOnIt) {
  for (const auto& s : Catalogue()) {
    SCOPED_TRACE(s.name);
    arrangix::CStyleDecoder style(0, int32_t(s.id));
    ASSERT_EQ(style.Decode(int(s.blob.size()), s.blob.data(), &::uncompress), 0);
    const int bar = BarTicks(s.meter);
    for (int k = 2; k < 4; ++k)
      for (const auto& seg : style.segments[k])
        for (int v = 0; v < 2; ++v) {
          const int third = v == 0 ? 4 : 3;
          for (const auto& t : seg->variants[v]) {
            if (t->channel == 9) continue;
            const auto* p = PartOn(s, t->channel);
            ASSERT_NE(p, nullptr);
            if (k == 2) {
              if (p->role != Role::Bass) continue;
              ASSERT_EQ(t->notes.front()->start, 0) << "the bass starts the intro";
              EXPECT_EQ(t->notes.front()->pitch % 12, 0) << "variant " << v;
              continue;
            }
            for (const auto* e : t->notes) {
              // Harmony before the last bar is free; only notes that start in the last bar are
              // held to the tonic chord.
              if (e->start < t->length - bar) continue;
              if (p->role == Role::Bass) {
                EXPECT_EQ(e->pitch % 12, 0) << "variant " << v;
              } else {
                EXPECT_TRUE(InSet(e->pitch, {0, third, 7})) << int(e->pitch);
              }
            }
            if (k == 3) {
              const auto* last = t->notes.back();
              // As back() is the latest note, nothing may start after the bar line either. A
              // two-bar outro in meter 0 has length 1536, so its last note starts at 768.
              EXPECT_EQ(last->start, t->length - bar) << "the ending is struck on the last bar";
            }
          }
        }
  }
}

}  // namespace
