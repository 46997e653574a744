// Moving template notes (written over a C chord) onto any chord.
#include <algorithm>

#include "Composer.h"
#include "Trace.h"

namespace arrangix {

namespace {

// Voice-leading offsets by chord type, root 1 to 11 and tone class (root, third, fifth, seventh).
const int8_t kVoiceLead[8][12][4] = {
    {{0, 0, 0, 0}, {1, 1, 1, 0}, {2, 2, 2, 0}, {-2, -1, 0, 0}, {-1, 0, 1, 0}, {0, 1, 2, 0}, {1, 2, 3, 0},
     {-1, -2, 0, 0}, {0, -1, 1, 0}, {1, 0, 2, 0}, {-2, -2, -2, 0}, {-1, -1, -1, 0}},
    {{0, 0, 0, 0}, {1, 1, 1, 0}, {2, 2, 2, 0}, {-2, 0, -1, 0}, {-1, 1, 0, 0}, {0, 2, 1, 0}, {1, 3, 2, 0},
     {-2, -1, 0, 0}, {-1, 0, 1, 0}, {0, 1, 2, 0}, {-2, -2, -2, 0}, {-1, -1, -1, 0}},
    // F#7 keeps E as its seventh (a third moved up would sound E#, no tone of the chord).
    {{0, 0, 0, 0}, {1, 1, 1, 1}, {0, -2, -1, -1}, {1, -1, 0, 0}, {2, 0, 1, 1}, {0, -1, -2, -1}, {1, 0, -1, 0},
     {2, 1, 0, 1}, {0, -1, -1, -2}, {1, 0, 0, -1}, {2, 1, 1, 0}, {-1, -1, -1, -1}},
    {{0, 0, 0, 0}, {1, 1, 1, 1}, {0, -1, -2, -1}, {1, 0, -1, 0}, {2, 1, 0, 1}, {0, 0, -2, -2}, {1, 1, -1, -1},
     {2, 2, 0, 0}, {-1, 0, -1, -2}, {0, 1, 0, -1}, {1, 2, 1, 0}, {-1, -1, -1, -1}},
    {{0, 0, 0, 0}, {1, -1, 1, 0}, {2, 0, 2, 0}, {-2, -1, -2, 0}, {-1, 0, -1, 0}, {0, 1, 0, 0}, {1, 2, 1, 0},
     {-3, -2, 0, 0}, {-2, -1, 1, 0}, {-1, 0, 2, 0}, {0, 1, 3, 0}, {-1, -3, -1, 0}},
    {{0, 0, 0, 0}, {1, 2, 1, 0}, {2, 3, 2, 0}, {-2, -1, 1, 0}, {-1, 0, 2, 0}, {0, 1, 3, 0}, {-1, -3, -1, 0},
     {0, -2, 0, 0}, {1, -1, 1, 0}, {2, 0, 2, 0}, {-2, -1, -2, 0}, {-1, 0, -1, 0}},
    {{0, 0, 0, 0}, {-2, -3, 1, 0}, {-1, -2, 2, 0}, {0, -1, 3, 0}, {1, 0, 4, 0}, {0, -2, -2, 0}, {1, -1, -1, 0},
     {2, 0, 0, 0}, {3, 1, 1, 0}, {-3, 0, -1, 0}, {-2, 1, 0, 0}, {-1, 2, 1, 0}},
    {{0, 0, 0, 0}, {1, 1, 1, 1}, {1, -2, -1, -2}, {2, -1, 0, -1}, {3, 0, 1, 0}, {0, 0, -2, -2}, {1, 1, -1, -1},
     {2, 2, 0, 0}, {0, -1, 0, -1}, {1, 0, 1, -2}, {2, 1, 2, -1}, {-1, -1, -1, -1}},
};

// Gives the column of kVoiceLead for a pitch class over C: 0 root, 1 third, 2 fifth, 3 seventh, or
// -1 for no recognised tone. The third is 3 semitones up for types 1 and 3, and 4 for types 0, 2,
// 4, 5 and 6; type 7 has no third here. Only types 2 and 3 have a seventh.
int ToneOf(int pc, int type) {
  if (pc == 0) return 0;
  if (pc == 3 && (type == 1 || type == 3)) return 1;
  if (pc == 4 && (type == 0 || type == 2 || type == 4 || type == 5 || type == 6)) return 1;
  if (pc == 7) return 2;
  if (pc == 10 && (type == 2 || type == 3)) return 3;
  return -1;
}

// Callers cast the result to uint8_t for a MIDI note, so it has to stay within 0 to 127.
int Clamp7(int p) { return std::clamp(p, 0, 127); }

}  // namespace

// Decides by program whether TransposePitch moves a note by voice leading or by a plain shift
// folded into low..high. A type outside 0 to 7 or a program with bit 0x80 gets the default result,
// so type 8, which callers pass for unknown chords, ends in the plain shift.
PitchClass ClassifyPitch(int pitch, int program, int type) {
  PitchClass c;
  if (type < 0 || type > 7 || (program & 0x80)) return c;
  bool recognise = false;
  if (program <= 9) {
    if (pitch <= 50) {
      // Low notes of these programs are not voice-led; the limit makes the shift fold them back to
      // 50 or below.
      c.high = 50;
    } else {
      recognise = true;
    }
  } else if (program >= 24 && program <= 31) {
    if (pitch <= 52) {
      c.low = 40;
      c.high = 52;
    } else {
      recognise = true;
    }
  } else if (program >= 32 && program <= 39) {
    // These programs are shifted as a whole line without tone recognition, and only octave folds
    // can change its shape.
    c.low = 24;
    c.high = 60;
  } else if ((program >= 40 && program <= 55) || (program >= 80 && program <= 95)) {
    recognise = true;
  }
  if (recognise) {
    int tone = ToneOf(((pitch % 12) + 12) % 12, type);
    if (tone >= 0) {
      c.chordTone = true;
      c.tone = tone;
    }
  }
  return c;
}

// Moves a pitch from C to the given root. A chord tone takes its offset from the table: E (64) in
// type 0 with root 7 gets -2 and becomes D (62), a tone of G major. A chord tone with root 0 stays
// as it is.
int TransposePitch(int pitch, int root, int type, const PitchClass& c) {
  if (c.chordTone) {
    if (root >= 1 && root <= 11 && type >= 0 && type <= 7) return Clamp7(pitch + kVoiceLead[type][root][c.tone]);
    return pitch;
  }
  if (root <= 0) return pitch;
  int q = pitch + root;
  // Roots 6 to 11 go down instead of up, so the shift stays between -6 and +5 before folding. With
  // low 24, pitch 28 and root 7 give 35, then 23, and the fold returns it to 35.
  if (root > 5 && q >= 12) q -= 12;
  while (q < c.low) q += 12;
  while (q > c.high) q -= 12;
  return Clamp7(q);
}

// Works in two steps: first the note is altered over C from chord type src to dst, then it is
// moved to the root. The tests run in order, so the fifth and seventh swaps above pitch 60 win
// over the major and minor changes below them.
int MapPitchToChord(int pitch, int src, int dst, int root, int program) {
  int p = pitch;
  if (src != dst) {
    int pc = pitch % 12;
    bool majSrc = src == 0 || src == 2, minSrc = src == 1 || src == 3;
    bool majDst = dst == 0 || dst == 2, minDst = dst == 1 || dst == 3;
    bool high = pitch >= 61;
    if (high && (src == 0 || src == 1) && (dst == 2 || dst == 3) && pc == 7) {
      p = pitch + 3;  // the fifth becomes the seventh
    } else if (high && (src == 2 || src == 3) && (dst == 0 || dst == 1) && pc == 10) {
      p = pitch - 3;  // the seventh becomes the fifth
    } else if (high && src == 0 && dst == 7 && pc == 7) {
      p = pitch + 4;
    } else if (majSrc && minDst && (pc == 4 || pc == 9 || pc == 11)) {
      // E, A and B drop a semitone when a major pattern turns minor: 64 becomes 63.
      p = pitch - 1;
    } else if (minSrc && majDst && (pc == 3 || pc == 8 || (pc == 10 && dst == 0))) {
      p = pitch + 1;
    }
  }
  // Classify the altered pitch against dst, because the E flat just made from E is a third only in
  // the new type.
  PitchClass c = ClassifyPitch(p, program, dst);
  return TransposePitch(p, root, dst, c);
}

// Adds one note-on, or a note-off when velocity is 0. Note-ons also go into openNotes with their
// slot, so the caller has to finish with DropOpenNotes.
void InsertNote(CTrack& t, int pitch, int velocity, int32_t tick, size_t& hint) {
  TimeSlot* slot = SlotAt(t, tick, hint);
  NoteEvent* n = t.MakeNote(uint8_t(pitch), uint8_t(velocity), tick);
  if (!n) return;
  slot->notes.push_back(n);
  if (n->velocity > 0) t.openNotes.push_back({n, slot});
}

// Adds the notes that cross a chord change, which CopyTrackRange left out. p0 is the song tick
// where the pattern period starts, while note times and spans count from that start; h is the
// tolerance in ticks. Without spans or an output slot inside the period nothing is added.
void MapSustainedNotes(CTrack& out, int32_t p0, int32_t len, int32_t h, const CTemplateTrack& m,
                       const std::vector<ChordSpan>& spans) {
  auto first = std::lower_bound(out.slots.begin(), out.slots.end(), p0,
                                [](const TimeSlot* a, int32_t v) { return a->tick < v; });
  bool window = first != out.slots.end() && (*first)->tick <= p0 + len;
  if (!window || spans.empty()) {
    DebugTrace("wrong sequence.\n");
    return;
  }
  size_t hint = size_t(first - out.slots.begin());
  const size_t count = spans.size();
  auto pitchIn = [&](size_t j, int pitch) {
    const ChordSpan& s = spans[j];
    // The source type is fixed at 0, so m has to be the major pattern.
    return MapPitchToChord(pitch, 0, s.type > 7 ? 8 : s.type, s.root, m.program);
  };
  size_t cursor = 0;
  int32_t curStart = 0, curEnd = spans[0].duration;
  for (const auto& np : m.notes) {
    const NoteEvent& n = *np;
    if (n.velocity == 0) continue;
    // The cursor only moves forward, which relies on the notes being in start order.
    while (curEnd <= n.start) {
      if (++cursor >= count) {
        return;  // past the last span: nothing more to map
      }
      curStart = curEnd;
      curEnd += spans[cursor].duration;
    }
    // A note that ends within its first span was already copied and would sound twice if added
    // here.
    if (!(n.end > curEnd && n.start < curEnd)) continue;
    bool sounding = false;
    int cp = 0;
    int32_t spanStart = curStart, spanEnd = curEnd;
    for (size_t j = cursor; j < count; ++j) {
      if (j > cursor) {
        spanStart = spanEnd;
        spanEnd += spans[j].duration;
      }
      bool last = j + 1 == count;
      if (!sounding) {
        int32_t piece = std::max(spanStart, n.start);
        // With h at 96, a piece must start more than 106 ticks before the change to count for this
        // span: before tick 662 when the span ends at 768.
        if (piece < spanEnd - (10 + h) || last) {
          int p = pitchIn(j, n.pitch);
          if (last || n.end <= spanEnd) {
            InsertNote(out, p, n.velocity, p0 + piece, hint);
            InsertNote(out, p, 0, p0 + std::min(spanEnd, n.end), hint);
          } else if (n.end < spanEnd + (h - 10)) {
            // An overhang of less than h - 10 ticks (86 for h = 96) keeps its old pitch across the
            // change instead of being struck again.
            InsertNote(out, p, n.velocity, p0 + piece, hint);
            sounding = true;
            cp = p;
          } else {
            // A longer note is held if the next chord gives the same pitch; otherwise it is cut at
            // the change and the next pass strikes it anew.
            int pn = pitchIn(j + 1, n.pitch);
            InsertNote(out, p, n.velocity, p0 + piece, hint);
            if (pn == p) {
              sounding = true;
              cp = p;
            } else {
              InsertNote(out, p, 0, p0 + spanEnd, hint);
            }
          }
        } else {
          // The piece starts too close to the change: it belongs to the next span.
          int p = pitchIn(j, n.pitch);
          int pn = pitchIn(j + 1, n.pitch);
          int use = pn;
          // A short overhang follows the chord that holds more of the note. For a piece from 700
          // with the change at 768, an end at 800 keeps this chord (32 against 68), an end at 850
          // takes the next (82 against 68).
          if (n.end < spanEnd + (h - 10)) use = (n.end - spanEnd > spanEnd - piece) ? pn : p;
          InsertNote(out, use, n.velocity, p0 + piece, hint);
          sounding = true;
          cp = use;
        }
      } else {
        if (last || n.end <= spanEnd) {
          InsertNote(out, cp, 0, p0 + std::min(spanEnd, n.end), hint);
          sounding = false;
        } else if (pitchIn(j + 1, n.pitch) != cp) {
          // Sounding is cleared along with the note-off, so the next span starts the note again at
          // its new pitch.
          InsertNote(out, cp, 0, p0 + spanEnd, hint);
          sounding = false;
        }
      }
      if (spanEnd >= n.end) break;
    }
  }
  out.DropOpenNotes();
}

// Fills the empty variant d of a segment by rewriting one of its existing variants, still over C.
// Only kinds 0 and 1 and types 1 to 7 are accepted, and a variant that already has tracks is
// refused rather than extended.
int MakeChordVariant(CStyle& style, int d, int kind, int number) {
  if (d <= 0 || d > 7 || kind > 1 || kind < 0) return kErrNoSource;
  int src = 0;
  if (d == 3) {
    if (style.segments[kind].empty()) return kErrNoSegment;
    const StyleSegment& first = *style.segments[kind][0];
    // Type 3 prefers a type 2 source, then type 1, then 0. The first segment of the kind decides
    // for all its segments, so the requested one must have that variant too.
    src = !first.variants[2].empty() ? 2 : !first.variants[1].empty() ? 1 : 0;
  }
  StyleSegment* seg = style.FindSegment(kind, number);
  if (!seg || seg->variants[src].empty() || !seg->variants[d].empty()) return kErrNoSegment;
  for (const auto& rp : seg->variants[src]) {
    const CTemplateTrack& r = *rp;
    auto t = std::make_unique<CTemplateTrack>();
    t->channel = r.channel;
    t->program = r.program;
    t->length = r.length;
    for (const auto& sp : r.slots) {
      TimeSlot* slot = t->AppendSlot(sp->delta, sp->tick);
      for (const ControlEvent* c : sp->controls)
        if (ControlEvent* nc = t->MakeControl(c->status, c->data1, c->data2)) slot->controls.push_back(nc);
      for (const NoteEvent* n : sp->notes) {
        // Root 0 changes the chord type only; CopyTrackRange applies the real root later. A
        // note-on and its note-off share a pitch and so map alike.
        int p = MapPitchToChord(n->pitch, src, d, 0, r.program);
        NoteEvent* nn = t->MakeNote(uint8_t(p), n->velocity, sp->tick);
        if (!nn) {
          DebugTrace("wrong note\n");
          continue;
        }
        slot->notes.push_back(nn);
        if (nn->velocity > 0) t->openNotes.push_back({nn, slot});
      }
    }
    t->DropOpenNotes();
    seg->variants[d].push_back(std::move(t));
  }
  return 0;
}

}  // namespace arrangix
