/*
 * Works out accompaniment patterns by rule and turns them into an information record and a
 * compressed data block per style. For every row of the definition table a Builder makes drum,
 * bass, chord and extra parts on a C chord, shaped by the row's feel, a level and a major or minor
 * choice. AddSegment sends the parts through Track and Body, which make them MIDI bytes, and
 * stores them in the encoder. The same parts fill the record's channel, program and volume lists,
 * so the two agree. The segments must be in the encoder before Encode runs.
 */
#include "StarterStyles.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "StyleData.h"

namespace svc {
namespace {

// 192 divides evenly by 2, 3, 4 and 8, so eighths (96), triplets (64), sixteenths (48) and the 6/8
// beat of 96 stay whole numbers.
constexpr int Q = 192;  // ticks per quarter

// Start and length are ticks from the start of the segment. Pitch and velocity become MIDI data
// bytes unchecked, so both must stay within 0 to 127.
struct Note {
  int start, length, pitch, velocity;
};

// Channels count from 0: the builder uses 9 for drums, 1 for bass, 2 for chords and 3 for the
// extra part, and later code picks parts by these numbers.
struct Part {
  int channel, program, volume;
  std::vector<Note> notes;
};

// Appends v as a MIDI variable-length number: seven bits a byte, high group first, the top bit set
// on every byte but the last. Groups are collected low end first and written backwards, so 384 is
// gathered as 00, 83 and comes out as 83 00 in hex. Five groups cover any 32-bit value.
void Vlq(std::vector<uint8_t>& o, uint32_t v) {
  uint8_t t[5];
  int n = 0;
  t[n++] = v & 0x7F;
  while (v >>= 7) t[n++] = uint8_t(0x80 | (v & 0x7F));
  while (n) o.push_back(t[--n]);
}

// A Standard MIDI track body: program and volume at 0, the notes, end of track at the length.
std::vector<uint8_t> Body(const Part& p, int length) {
  struct Ev {
    int tick, order, a, b, c;
  };
  std::vector<Ev> evs;
  int ch = p.channel & 15;
  for (const Note& n : p.notes) {
    // A note that starts at or after the end is dropped, and one that rings past it is cut there,
    // so no event lies beyond the track's length.
    if (n.start >= length) continue;
    int end = std::min(n.start + n.length, length);
    evs.push_back({n.start, 1, 0x90 | ch, n.pitch, n.velocity});
    evs.push_back({end, 0, 0x80 | ch, n.pitch, 0});
  }
  // At the same tick note-offs go before note-ons. The Latin bass needs this: pitch 31 ends at
  // tick 384 and starts again there, and the other order would silence the new note at once. A
  // note must therefore last longer than zero ticks.
  std::stable_sort(evs.begin(), evs.end(), [](const Ev& x, const Ev& y) {
    return x.tick != y.tick ? x.tick < y.tick : x.order < y.order;
  });
  std::vector<uint8_t> o;
  if (ch != 9) {
    o.insert(o.end(), {0x00, uint8_t(0xC0 | ch), uint8_t(p.program)});
  }
  o.insert(o.end(), {0x00, uint8_t(0xB0 | ch), 7, uint8_t(p.volume)});
  int last = 0;
  for (const Ev& e : evs) {
    Vlq(o, uint32_t(e.tick - last));
    last = e.tick;
    o.insert(o.end(), {uint8_t(e.a), uint8_t(e.b), uint8_t(e.c)});
  }
  Vlq(o, uint32_t(std::max(0, length - last)));
  o.insert(o.end(), {0xFF, 0x2F, 0x00});
  return o;
}

std::unique_ptr<cm::CTemplateTrack> Track(const Part& p, int length) {
  auto t = std::make_unique<cm::CTemplateTrack>();
  std::vector<uint8_t> body = Body(p, length);
  int pos = 0;
  t->Parse(int(body.size()), body.data(), &pos, Q);
  t->length = length;
  return t;
}

// The numeric value is stored in byte 12 of the information record, so reordering or inserting
// names changes the data written.
enum Feel { POP, ROCK, BALLAD, DANCE, COUNTRY, LATIN, SWING, FOLK68, WALTZ, MARCH, REGGAE, FUNK };

struct Def {
  int32_t id;
  const char* name;
  const char* description;
  Feel feel;
  int meter, bpm;
  int chordProgram, extraProgram, bassProgram;
};

const Def kDefs[] = {
    {1001, "流行 Pop", "明快的流行伴奏：钢琴、贝斯、弦乐与鼓", POP, 0, 100, 0, 48, 33},
    {1002, "摇滚 Rock", "失真吉他与重鼓的摇滚节奏", ROCK, 0, 120, 29, 30, 34},
    {1003, "抒情 Ballad", "温暖的钢琴分解和弦与弦乐铺底", BALLAD, 0, 72, 0, 49, 33},
    {1004, "舞曲 Dance", "四拍底鼓的电子舞曲", DANCE, 0, 124, 81, 90, 38},
    {1005, "乡村 Country", "木吉他扫弦与跳跃贝斯", COUNTRY, 0, 110, 25, 105, 32},
    {1006, "拉丁 Latin", "Bossa Nova 风格的拉丁节奏", LATIN, 0, 128, 24, 73, 32},
    {1007, "摇摆 Swing", "三连音律动的爵士摇摆", SWING, 0, 132, 0, 66, 32},
    {1008, "民谣 6/8 Folk", "6/8 拍的民谣分解和弦", FOLK68, 3, 84, 24, 73, 32},
    {1009, "圆舞曲 Waltz", "3/4 拍的维也纳圆舞曲", WALTZ, 1, 150, 48, 0, 43},
    {1010, "进行曲 March", "2/4 拍的军乐进行曲", MARCH, 2, 112, 61, 56, 58},
    {1011, "雷鬼 Reggae", "反拍吉他与厚重贝斯", REGGAE, 0, 80, 27, 16, 33},
    {1012, "放克 Funk", "切分贝斯与闷音吉他", FUNK, 0, 104, 28, 61, 36},
};

int BeatsPerBar(int meter) { return meter == 1 ? 3 : meter == 2 ? 2 : meter == 3 ? 6 : 4; }
// In 6/8 the beat is an eighth note of 96 ticks, so a bar is 6 * 96 = 576 ticks, as long as the 3
// * 192 of a waltz.
int BeatTicks(int meter) { return meter == 3 ? Q / 2 : Q; }
int BarTicks(int meter) { return BeatsPerBar(meter) * BeatTicks(meter); }

// C major (or C minor) triad voiced around middle C.
std::vector<int> Triad(bool minor, int base = 60) { return {base, base + (minor ? 3 : 4), base + 7}; }

// Accompaniment and fill patterns on a C chord; the composer maps them onto the song's chords.
struct Builder {
  const Def& d;
  int bar, beat, beats;
  explicit Builder(const Def& def) : d(def), bar(BarTicks(def.meter)), beat(BeatTicks(def.meter)), beats(BeatsPerBar(def.meter)) {}

  // Goes beat by beat through kick, snare, feel-specific hits and cymbals, with higher levels
  // adding off-beats and accents. With fill set, a tom run replaces the second half of the last
  // bar.
  Part Drums(int bars, int level, bool fill) const {
    Part p{9, 0, 100, {}};
    int swing = d.feel == SWING || d.feel == FOLK68 ? 1 : 0;
    for (int b = 0; b < bars; ++b) {
      int o = b * bar;
      bool lastBar = fill && b == bars - 1;
      for (int i = 0; i < beats; ++i) {
        int t = o + i * beat;
        bool strong = i == 0 || (beats == 4 && i == 2) || (beats == 6 && i == 3);
        bool back = (beats == 4 && (i == 1 || i == 3)) || (beats == 2 && i == 1) || (beats == 6 && i == 3) ||
                    (beats == 3 && i > 0 && d.feel != WALTZ);
        if (lastBar && i >= beats / 2) {
          // A tom run into the next bar.
          int toms[4] = {50, 48, 47, 45};
          for (int s = 0; s < 4; ++s) p.notes.push_back({t + s * beat / 4, beat / 4, toms[(i * 4 + s) % 4], 90 + s * 5});
          continue;
        }
        if (d.feel == DANCE) {
          p.notes.push_back({t, beat / 2, 36, 115});
        } else if (d.feel == REGGAE) {
          if (i == 2) p.notes.push_back({t, beat / 2, 36, 110});
        } else if (strong) {
          p.notes.push_back({t, beat / 2, 36, 110});
        }
        if (d.feel == WALTZ && i > 0) p.notes.push_back({t, beat / 2, 38, 70});
        else if (back && d.feel != REGGAE && d.feel != LATIN) p.notes.push_back({t, beat / 2, d.feel == BALLAD ? 37 : 38, 100});
        if (d.feel == REGGAE && i == 2) p.notes.push_back({t, beat / 2, 37, 95});
        if (d.feel == LATIN) {
          int clave[] = {0, 3, 6, 10, 12};  // in eighths over two bars of 4/4
          for (int c : clave)
            if (c / 2 == (b % 2) * 4 + i && c % 2 == 0) p.notes.push_back({t, beat / 2, 75, 90});
        }
        // Cymbals: quarters, eighths or swung eighths by level.
        int cym = d.feel == SWING ? 51 : (d.feel == ROCK && level > 1 ? 46 : 42);
        p.notes.push_back({t, beat / 4, cym, 80});
        if (level > 0 || d.feel == DANCE || d.feel == FUNK) {
          // A straight off-beat sits at 96 of 192 ticks; the swung one sits at two thirds, 128.
          int off = swing ? beat * 2 / 3 : beat / 2;
          p.notes.push_back({t + off, beat / 4, d.feel == DANCE ? 46 : cym, 60});
        }
        if (level > 1 && d.feel == FUNK) p.notes.push_back({t + beat * 3 / 4, beat / 4, 38, 45});
        if (d.feel == MARCH && level > 0) p.notes.push_back({t + beat / 2, beat / 4, 38, 70});
      }
      if (b == 0 && level > 1) p.notes.push_back({o, beat, 49, 90});
    }
    return p;
  }

  // Picks one line per feel. The level matters to rock and to the last branch; minor changes the
  // third, which is played in the swing walk and the last branch. Lengths such as beat - 10 leave
  // a small gap before the next note.
  Part Bass(int bars, int level, bool minor) const {
    Part p{1, d.bassProgram, 105, {}};
    int root = 36, third = minor ? 39 : 40, fifth = 43;
    for (int b = 0; b < bars; ++b) {
      int o = b * bar;
      if (d.feel == SWING) {
        int walk[4] = {root, root + 2, third, fifth};
        for (int i = 0; i < beats; ++i) p.notes.push_back({o + i * beat, beat - 10, walk[(i + b) % 4], 95});
      } else if (d.feel == WALTZ) {
        p.notes.push_back({o, beat - 10, b % 2 ? fifth - 12 : root, 100});
      } else if (d.feel == MARCH || d.feel == COUNTRY) {
        for (int i = 0; i < beats; i += (d.feel == MARCH ? 1 : 2))
          p.notes.push_back({o + i * beat, beat - 10, (i / (d.feel == MARCH ? 1 : 2)) % 2 ? fifth - 12 : root, 100});
        if (d.feel == COUNTRY && beats == 4) {
          p.notes.push_back({o + beat, beat / 2, root + 12, 70});
          p.notes.push_back({o + 3 * beat, beat / 2, fifth, 70});
        }
      } else if (d.feel == DANCE || (d.feel == ROCK && level > 0)) {
        for (int i = 0; i < beats * 2; ++i) p.notes.push_back({o + i * beat / 2, beat / 2 - 8, i % 2 && d.feel == DANCE ? root + 12 : root, 100});
      } else if (d.feel == FUNK) {
        int pat[] = {0, 3, 6, 8, 11, 14};  // sixteenths
        for (int s : pat) p.notes.push_back({o + s * beat / 4, beat / 4, s == 8 ? root + 12 : (s == 11 ? fifth : root), 105});
      } else if (d.feel == REGGAE) {
        p.notes.push_back({o + beat, beat, root, 105});
        p.notes.push_back({o + 2 * beat + beat / 2, beat / 2, fifth - 12, 95});
      } else if (d.feel == LATIN) {
        p.notes.push_back({o, beat + beat / 2, root, 100});
        p.notes.push_back({o + beat + beat / 2, beat / 2, fifth - 12, 90});
        p.notes.push_back({o + 2 * beat, beat + beat / 2, fifth - 12, 95});
        p.notes.push_back({o + 3 * beat + beat / 2, beat / 2, root, 90});
      } else if (d.feel == FOLK68) {
        p.notes.push_back({o, 3 * beat - 10, root, 100});
        p.notes.push_back({o + 3 * beat, 3 * beat - 10, fifth - 12, 95});
      } else {  // pop, ballad, rock basic
        p.notes.push_back({o, 2 * beat - 10, root, 100});
        if (beats == 4) p.notes.push_back({o + 2 * beat, 2 * beat - 10, level > 0 ? fifth - 12 : root, 95});
        if (level > 1 && beats == 4) p.notes.push_back({o + 3 * beat + beat / 2, beat / 2, third - 12 + 12, 80});
      }
    }
    return p;
  }

  // Works from one triad for the whole part: hit strikes its three notes together, while ballad
  // and 6/8 break them up. The level is read by the default branch alone.
  Part Chords(int bars, int level, bool minor) const {
    Part p{2, d.chordProgram, 90, {}};
    std::vector<int> tri = Triad(minor);
    for (int b = 0; b < bars; ++b) {
      int o = b * bar;
      auto hit = [&](int t, int len, int vel) {
        for (int n : tri) p.notes.push_back({t, len, n, vel});
      };
      switch (d.feel) {
        case BALLAD:
        case FOLK68:
          // Broken chords: root, fifth, third, octave over the bar.
          for (int i = 0; i < beats * (d.feel == BALLAD ? 2 : 1); ++i) {
            int step = d.feel == BALLAD ? beat / 2 : beat;
            int pitches[4] = {tri[0], tri[2], tri[1] + 12, tri[2]};
            p.notes.push_back({o + i * step, step * 2, pitches[i % 4], 75 + (i == 0 ? 10 : 0)});
          }
          break;
        case WALTZ:
          for (int i = 1; i < beats; ++i) hit(o + i * beat, beat - 20, 80);
          break;
        case REGGAE:
          for (int i = 1; i < beats; i += 2) hit(o + i * beat, beat / 3, 95);
          break;
        case SWING:
          hit(o + beat, beat / 2, 80);
          hit(o + 3 * beat - beat / 3, beat / 3, 85);
          break;
        case FUNK:
          for (int s : {2, 6, 10, 14}) hit(o + s * beat / 4, beat / 8, 90);
          break;
        case LATIN:
          for (int s : {0, 3, 6, 10, 13}) hit(o + s * beat / 4 + (b % 2) * 0, beat / 3, 80);
          break;
        case MARCH:
          for (int i = 0; i < beats; ++i) hit(o + i * beat + beat / 2, beat / 4, 85);
          break;
        case DANCE:
          for (int i = 0; i < beats; ++i) hit(o + i * beat + beat / 2, beat / 4, 90);
          break;
        default:
          // From level 1 the chords shorten from 172 to 96 ticks, which clears the half beat where
          // level 2 adds its softer off-beat hits.
          for (int i = 0; i < beats; ++i) hit(o + i * beat, level > 0 ? beat / 2 : beat - 20, i == 0 ? 95 : 80);
          if (level > 1)
            for (int i = 0; i < beats; ++i) hit(o + i * beat + beat / 2, beat / 4, 70);
      }
    }
    return p;
  }

  // Levels below 2, and ballad and waltz at any level, get a held chord an octave below the triad;
  // otherwise the triad is played one note a beat.
  Part Extra(int bars, int level, bool minor) const {
    Part p{3, d.extraProgram, level > 1 ? 85 : 70, {}};
    std::vector<int> tri = Triad(minor, 72);
    for (int b = 0; b < bars; ++b) {
      int o = b * bar;
      if (level < 2 || d.feel == BALLAD || d.feel == WALTZ) {
        for (int n : tri) p.notes.push_back({o, bar - 10, n - 12, 65});  // sustained pad
      } else {
        for (int i = 0; i < beats; ++i) p.notes.push_back({o + i * beat, beat / 2, tri[size_t(i % 3)], 75});
      }
    }
    return p;
  }
};

// Builds one segment and hands its ownership to the encoder. For kinds 0 and 1 the drums go to
// drumTrack, which holds one part, so a second drum part would replace the first; other kinds keep
// drums among the tracks. Minor parts go to variant 1.
void AddSegment(cm::CStyleEncoder& s, int kind, int number, const std::vector<Part>& parts, int length,
                const std::vector<Part>& minorParts = {}) {
  auto seg = std::make_unique<cm::StyleSegment>();
  seg->number = uint8_t(number);
  for (const Part& p : parts) {
    if (p.channel == 9 && kind < 2)
      seg->drumTrack = Track(p, length);
    else
      seg->variants[0].push_back(Track(p, length));
  }
  for (const Part& p : minorParts) seg->variants[1].push_back(Track(p, length));
  seg->length = length;
  if (!minorParts.empty()) seg->minorLength = length;
  s.segments[kind].push_back(std::move(seg));
}

// The compressor handed to Encode. dl holds the room in d on entry and the bytes written on
// return; zlib gives 0 on success.
int Compress(unsigned char* d, unsigned long* dl, const unsigned char* s, unsigned long sl) {
  return ::compress2(d, dl, s, sl, 9);
}

// Copies at most field - 1 bytes and writes no terminator, so the record must already be zeroed
// there. A cut inside a character moves back to its first byte: in the 120-byte field a long text
// of three-byte characters ends at 117, not 119.
void PutText(std::vector<uint8_t>& r, size_t at, size_t field, const std::string& s) {
  size_t n = std::min(s.size(), field - 1);
  while (n > 0 && n < s.size() && (uint8_t(s[n]) & 0xC0) == 0x80) --n;  // whole characters only
  std::memcpy(&r[at], s.data(), n);
}

}  // namespace

// Returns the styles in table order. One whose encoding fails is left out without an error, so the
// result can be shorter than the table.
std::vector<StarterStyle> BuildStarterStyles() {
  std::vector<StarterStyle> out;
  for (const Def& d : kDefs) {
    Builder b(d);
    cm::CStyleEncoder s(0, d.id);
    s.meter = uint8_t(d.meter);
    s.tempo = 60000000 / d.bpm;
    // MIDI counts 24 clocks to a quarter, so 36 is the dotted quarter, half a bar of 6/8.
    s.clocksPerClick = d.meter == 3 ? 36 : 24;
    s.variantCount = 1;
    const int two = 2 * b.bar;
    // The zeros up to byte 235 end the text fields; the 0xFF from 236 on stays wherever no part is
    // listed.
    std::vector<uint8_t> info(1780, 0);
    std::memset(&info[236], 0xFF, 1780 - 236);
    // Each kind has 8 slots of 48 bytes, 16 parts at 3 bytes each. Kind 2, slot 4 starts at 244 +
    // 20 * 48 = 1204, and kind 3, slot 7 ends exactly at byte 1780.
    auto slots = [&](int kind, int slot, const std::vector<Part>& parts) {
      size_t at = 244 + size_t(kind * 8 + slot) * 48;
      for (size_t i = 0; i < parts.size() && i < 16; ++i) {
        info[at + 3 * i] = uint8_t(parts[i].channel);
        info[at + 3 * i + 1] = uint8_t(parts[i].program);
        info[at + 3 * i + 2] = uint8_t(parts[i].volume);
      }
    };
    // Accompaniment in three variants, from sparse to full.
    for (int v = 0; v < 3; ++v) {
      std::vector<Part> parts = {b.Drums(2, v, false), b.Bass(2, v, false), b.Chords(2, v, false)};
      if (v > 0 || d.feel == BALLAD) parts.push_back(b.Extra(2, v, false));
      AddSegment(s, 0, v, parts, two);
      slots(0, v, parts);
    }
    // Fills in two variants, one bar each.
    for (int v = 0; v < 2; ++v) {
      std::vector<Part> parts = {b.Drums(1, v + 1, true), b.Bass(1, v + 1, false), b.Chords(1, v + 1, false),
                                 b.Extra(1, 2, false)};
      AddSegment(s, 1, v, parts, b.bar);
      slots(1, v, parts);
    }
    // Intro and ending, each in major and minor.
    for (int kind = 2; kind <= 3; ++kind) {
      auto make = [&](bool minor) {
        std::vector<Part> parts = {b.Drums(2, kind == 3 ? 0 : 1, kind == 2), b.Bass(2, 0, minor), b.Chords(2, 1, minor),
                                   b.Extra(2, 0, minor)};
        if (kind == 3) {  // the ending closes on one long chord in the second bar
          for (Part& p : parts) {
            // The second bar has to be emptied first: the shortening below relies on n.start <
            // b.bar to keep lengths above zero.
            p.notes.erase(std::remove_if(p.notes.begin(), p.notes.end(), [&](const Note& n) { return n.start >= b.bar; }),
                          p.notes.end());
            for (Note& n : p.notes) n.length = std::min(n.length, b.bar - n.start);  // none rings into the last chord
            if (p.channel == 9) p.notes.push_back({b.bar, b.beat, 49, 100});
            else if (p.channel == 1) p.notes.push_back({b.bar, b.bar - 10, 36, 100});
            else for (int n : Triad(minor, p.channel == 3 ? 72 : 60)) p.notes.push_back({b.bar, b.bar - 10, n, 85});
          }
        }
        return parts;
      };
      std::vector<Part> major = make(false), minor = make(true);
      // Drums of kinds 2 and 3 go with the other tracks of each version.
      AddSegment(s, kind, 0, major, two, minor);
      slots(kind, 0, major);
      slots(kind, 4, minor);
      info[size_t(kind == 2 ? 220 : 228)] = 2;      // bars of the major version
      info[size_t(kind == 2 ? 224 : 232)] = 2;      // bars of the minor version
    }
    int16_t bpm = int16_t(d.bpm), meter = int16_t(d.meter);
    std::memcpy(&info[8], &bpm, 2);
    std::memcpy(&info[10], &meter, 2);
    info[12] = uint8_t(d.feel);
    // The counts of 3 and 2 must match the loops above that add these segments.
    info[16] = 3;     // accompaniment variants
    info[17] = 2;     // fills
    info[18] = 0x11;  // intro: one major, one minor
    info[19] = 0x11;  // ending: one major, one minor
    PutText(info, 20, 40, "Harmora");
    PutText(info, 60, 40, d.name);
    PutText(info, 100, 120, d.description);
    std::vector<uint8_t> blob(1000000);
    // len carries the buffer's room in and the encoded size out, so the buffer is trimmed after
    // Encode has succeeded.
    uint32_t len = uint32_t(blob.size());
    if (s.Encode(blob.data(), &len, Compress) != 0) continue;
    blob.resize(len);
    out.push_back({d.id, d.name, d.description, d.meter, d.bpm, std::move(info), std::move(blob)});
  }
  return out;
}

}  // namespace svc
