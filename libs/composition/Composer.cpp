// The composer: a compose request becomes one Standard MIDI File of accompaniment tracks.
#include "Composer.h"

#include <algorithm>
#include <cstring>

#include "ArrangixState.h"
#include "Trace.h"

namespace arrangix {

// Fixes the bar length from the meter: 768 ticks for 0, 384 for 2, 576 for 1 and 3. It is not
// computed again when Construct fills in a missing meter, so the caller should settle the meter
// first. Channel 9 is marked as used to keep the automatic choice from giving the drum channel to
// another track.
CComposer::CComposer(int32_t tempoMicros, int32_t meterIndex) : tempo(tempoMicros), meter(meterIndex) {
  ticksPerBar = meter == 0 ? 768 : meter == 2 ? 384 : 576;
  channelUsed[9] = true;
}

CComposer::~CComposer() = default;

// Looks at the main style and the held ones before loading. Keeping the shared pointer matters
// beyond speed: output slots can point straight at a style's events, so the style has to live
// until the tracks are written. A failed load returns null and is not remembered.
std::shared_ptr<CStyle> CComposer::UseStyle(int kind, int id) {
  if (mainStyle && mainStyle->kind == kind && mainStyle->id == id) return mainStyle;
  for (const auto& s : held_)
    if (s->kind == kind && s->id == id) return s;
  auto s = LoadStyle(kind, id, true);
  if (s) held_.push_back(s);
  return s;
}

// Construct has to succeed before ComposeStage runs, since that works only from plans_. The plans
// are dropped on success and failure alike.
int CComposer::Compose(const tagStage* stages, int stageCount, bool autoChannels, uint32_t* dataLength, uint8_t* data,
                       uint32_t* summaryLength, uint8_t* summary) {
  int r = Construct(stages, stageCount);
  DebugTrace("Construct return %d.\n", r);
  if (r == 0) {
    r = ComposeStage(autoChannels, dataLength, data, summaryLength, summary);
    DebugTrace("ComposeStage return %d.\n", r);
  }
  plans_.clear();
  DebugTrace("Composer::Compose return %d.\n", r);
  return r;
}

// Turns each stage into a plan: its length in ticks, its parts and its chord spans. A stage
// without parts still gets a plan, so its bars pass as silence. One style that cannot be loaded
// fails the whole request.
int CComposer::Construct(const tagStage* stages, int stageCount) {
  const int32_t beatTicks = meter == 3 ? 288 : 192;
  // Beats times beat ticks equals ticksPerBar for each meter, for example 2 x 288 = 576 for meter
  // 3, so the spans add up to the stage length.
  const int beatsPerBar = meter == 0 ? 4 : meter == 1 ? 3 : 2;
  for (int si = 0; si < stageCount; ++si) {
    const tagStage& st = stages[si];
    StagePlan plan;
    plan.kind = st.kind;
    int bars = std::max(st.barCount, 0);
    plan.length = ticksPerBar * bars;
    int partCount = st.parts ? std::max(st.partCount, 0) : 0;
    for (int pi = 0; pi < partCount; ++pi) {
      const tagComposeTrack& part = st.parts[pi];
      auto style = UseStyle(part.styleKind, part.styleId);
      if (!style) {
        DebugTrace("Invalid style ID %d-%d in stage %d track %d\n", part.styleKind, part.styleId, si, pi);
        return -1;
      }
      // The first style used becomes the main one and also supplies the tempo if none was given.
      if (!mainStyle) mainStyle = style;
      if (tempo < 0) tempo = style->tempo;
      if (meter < 0) meter = style->meter;
      tagComposeTrack copy = part;
      // From kind 2 on, the upper four bits of the segment byte carry a chord type, and only the
      // lower four are the segment number.
      if (st.kind >= 2) copy.segment &= 0x0F;
      plan.parts.push_back(copy);
    }
    if (!plan.parts.empty()) {
      if (st.kind < 2 && st.chords) {
        // Each bar has eight bytes, four roots then four types, one per beat. Starting at duration
        // 0 with the first beat's chord lets the loop count that beat like the others. Equal beats
        // merge: C C G G in a 768-tick bar gives two spans of 384.
        ChordSpan cur{0, st.chords[4], st.chords[0]};
        for (int b = 0; b < bars; ++b) {
          if (cur.root > 11 || cur.type > 7) DebugTrace("Wrong chord!\n");
          const uint8_t* row = st.chords + size_t(b) * 8;
          for (int j = 0; j < beatsPerBar; ++j) {
            if (row[j] == cur.root && row[4 + j] == cur.type) {
              cur.duration += beatTicks;
            } else {
              plan.spans.push_back(cur);
              cur = ChordSpan{beatTicks, row[4 + j], row[j]};
            }
          }
        }
        plan.spans.push_back(cur);
      } else if (st.kind < 2) {
        // Without a chord list the stage is one span of type 0 on root 0, the chord the templates
        // are written over.
        plan.spans.push_back(ChordSpan{plan.length, 0, 0});
      } else {
        ChordSpan span{plan.length, 0, uint8_t(st.key % 12)};
        // Read from the original part, because the copy in the plan has already lost its upper
        // bits.
        uint8_t seg = st.parts[0].segment;
        if (seg >= 16) {
          // A byte of 0x23 means segment 3 with type 1. Type 1 then moves to the relative minor:
          // key 0 gives root 9, A minor.
          span.type = uint8_t((seg >> 4) - 1);
          if (span.type == 1) span.root = uint8_t((st.key + 9) % 12);
        }
        plan.spans.push_back(span);
      }
    }
    plans_.push_back(std::move(plan));
  }
  return 0;
}

// Searches from the newest track back, so the latest one wins if several share a channel and key.
CTrack* CComposer::FindOutput(int channel, uint8_t groupKey) {
  for (auto it = outputs.rbegin(); it != outputs.rend(); ++it)
    if ((*it)->channel == channel && (*it)->key == groupKey) return it->get();
  return nullptr;
}

namespace {

CTemplateTrack* TrackOnChannel(const std::vector<std::unique_ptr<CTemplateTrack>>& list, int channel) {
  for (const auto& t : list)
    if (t->channel == channel) return t.get();
  return nullptr;
}

// The spans of a period with their durations cut to the part that lies inside it.
// first/firstPos: a span at or before the period and its song position, moved on as periods pass.
std::vector<ChordSpan> PeriodSpans(const std::vector<ChordSpan>& spans, int32_t periodFrom, int32_t periodLength,
                                   size_t& first, int32_t& firstPos) {
  while (first < spans.size() && firstPos + spans[first].duration <= periodFrom) firstPos += spans[first++].duration;
  std::vector<ChordSpan> out;
  int32_t pos = firstPos;
  for (size_t i = first; i < spans.size() && pos < periodFrom + periodLength; ++i) {
    const ChordSpan& s = spans[i];
    // Spans of 576 and 960 ticks with a period of 768 give 576 and 192 for the first period and
    // 768 for the second.
    int32_t a = std::max(pos, periodFrom), b = std::min(pos + s.duration, periodFrom + periodLength);
    if (b > a) {
      ChordSpan c = s;
      c.duration = b - a;
      out.push_back(c);
    }
    pos += s.duration;
  }
  return out;
}

// Puts the part's program and volume on a template track for the length of a scope. The track
// belongs to a style shared with later requests, so the old values must come back on every way
// out. Two of these may nest on one track, as in mapPeriod; they unwind in reverse order and the
// original values survive.
struct ProgramVolume {
  CTemplateTrack* track;
  uint8_t program, volume;
  ProgramVolume(CTemplateTrack* t, const tagComposeTrack& part) : track(t), program(t->program), volume(t->volume) {
    t->program = part.program;
    t->volume = part.volume;
  }
  ~ProgramVolume() {
    track->program = program;
    track->volume = volume;
  }
};

}  // namespace

// Adds one stage to the outputs, starting at song tick S. Kinds 0 and 1 repeat their pattern
// through the chord spans, kinds 2 and 3 play it once under one chord, and higher kinds add
// nothing. The plan must have at least one part.
int CComposer::ComposeSingleStage(int32_t S, const StagePlan& plan, bool autoChannels) {
  if (plan.kind > 3) return 0;
  if (plan.kind < 2) {
    std::shared_ptr<CStyle> style = mainStyle;
    StyleSegment* segment = nullptr;
    for (const tagComposeTrack& part : plan.parts) {
      // A part whose style cannot be had falls back on the segment of the part before it; the
      // stage fails only if there is none.
      if (!style || style->kind != part.styleKind || style->id != part.styleId) {
        auto s = UseStyle(part.styleKind, part.styleId);
        if (s) style = s;
        else if (!segment) return kErrNoSegment;
      }
      if (style->kind == part.styleKind && style->id == part.styleId) {
        segment = style->FindSegment(plan.kind, part.segment);
        if (!segment) return kErrNoSegment;
      }
      // The byte 255 reads as -1, which asks CopyTrackRange to choose a channel; values from 16 up
      // are turned into the same request.
      int channel = autoChannels ? -1 : int(int8_t(part.outputChannel));
      if (channel > 15) channel = -1;
      // The repeat length is rounded up to whole bars: a pattern of 800 ticks with bars of 768
      // repeats every 1536.
      const int32_t P = (segment->length + ticksPerBar - 1) / ticksPerBar * ticksPerBar;
      if (P <= 0) continue;  // a segment without length has nothing to repeat

      if (part.sourceChannel == 9) {
        CTemplateTrack* drum = segment->drumTrack.get();
        if (!drum) continue;
        if (channel < 0) channel = 9;  // drums stay on the drum channel
        ProgramVolume keep(drum, part);
        // Drums ignore the chords, so the pattern is laid end to end and the last repeat is cut at
        // the stage's end.
        for (int32_t start = S; start < S + plan.length; start += P)
          CopyTrackRange(start, *drum, 0, std::min(P, S + plan.length - start), part.groupKey, kNoChord, kNoChord,
                         &channel);
        continue;
      }

      int32_t songPos = 0, outPos = S, periodStart = S;
      int32_t periodSong = 0;  // the period's start in song position
      size_t spanHint = 0;
      int32_t spanHintPos = 0;
      bool pending = false, bend = false;
      // Notes of the major pattern that sound across a chord change, cut and struck again,
      // over the period that just ended (half a beat of tolerance).
      auto mapPeriod = [&]() {
        // The major variant is the source here whichever chord is playing, because
        // MapSustainedNotes maps from type 0.
        if (CTemplateTrack* m = TrackOnChannel(segment->variants[0], part.sourceChannel)) {
          ProgramVolume keepM(m, part);
          if (CTrack* o = FindOutput(channel, part.groupKey))
            MapSustainedNotes(*o, periodStart, P, 96, *m, PeriodSpans(plan.spans, periodSong, P, spanHint, spanHintPos));
        }
        pending = false;
      };
      for (const ChordSpan& span : plan.spans) {
        const int type = span.type > 7 ? 0 : span.type;  // unknown chord types play the major pattern
        // A missing variant is made on first need and stays in the style for later spans. If it
        // cannot be made, the track lookup below finds nothing.
        if (segment->variants[type].empty()) MakeChordVariant(*style, type, plan.kind, segment->number);
        CTemplateTrack* r = TrackOnChannel(segment->variants[type], part.sourceChannel);
        if (!r) {
          DebugTrace("Get source sType: %d sNo: %d chNo: %d err.\n", plan.kind, segment->number, part.sourceChannel);
          // The span stays silent for this part, but its time still passes so that later chords
          // keep their place.
          songPos += span.duration;
          outPos = S + songPos;
          continue;
        }
        if (span.duration > 0) {
          ProgramVolume keep(r, part);
          // An unknown chord keeps type 8 for the mapping although it plays the major pattern, so
          // its notes are only shifted by the root.
          const int mapType = span.type > 7 ? 8 : span.type;
          // A chord change does not restart the pattern. At song position 1152 with a period of
          // 768 the copy goes on from pattern tick 384.
          int32_t pat = songPos % P;
          if (songPos - pat != periodSong) {
            // Spans without a source track passed a period boundary: finish that period first.
            if (pending) {
              mapPeriod();
            }
            periodSong = songPos - pat;
            periodStart = S + periodSong;
          }
          int32_t remaining = span.duration;
          while (remaining > 0) {
            // A span can run over the pattern's end: from 384 with 768 ticks left, it copies 384
            // to 768 and then 0 to 384.
            int32_t end = pat + remaining;
            int32_t to = std::min(end, P);
            int flags = CopyTrackRange(outPos, *r, pat, to, part.groupKey, span.root, mapType, &channel);
            if (flags & 0x200) bend = true;
            if (flags & 0x400) bend = false;
            if (flags & 0x100) pending = true;
            remaining -= to - pat;
            outPos += to - pat;
            if (end >= P) {
              if (pending) {
                // This has to run before the period is moved on, because mapPeriod reads
                // periodStart and periodSong by reference.
                mapPeriod();
              }
              periodStart += P;
              periodSong += P;
              pat = 0;
            } else {
              pat = end;
            }
          }
        }
        songPos += span.duration;
        outPos = S + songPos;
      }
      // A bend left off centre would detune whatever plays next on the channel.
      if (bend && channel >= 0) ResetPitchBend(channel);
      // The stage may end inside a period, and its sustained notes still have to be added.
      if (pending) mapPeriod();
    }
    return 0;
  }

  // Intro, interlude and outro: one chord, the pattern played once.
  const tagComposeTrack& first = plan.parts[0];
  auto style = UseStyle(first.styleKind, first.styleId);
  if (!style) return kErrNoSegment;
  // The first part's style and segment serve all parts of the stage.
  StyleSegment* segment = style->FindSegment(plan.kind, first.segment);
  if (!segment) return kErrNoSegment;
  const ChordSpan& span = plan.spans[0];
  const int variant = span.type > 7 ? 0 : span.type;
  const auto& list = segment->variants[variant];
  DebugTrace("Template tracks num %d\n", int(list.size()));
  const int partCount = int(plan.parts.size());
  for (int i = 0; i < partCount; ++i) {
    const tagComposeTrack& part = plan.parts[i];
    CTemplateTrack* r = TrackOnChannel(list, part.sourceChannel);
    if (!r) {
      DebugTrace("Add IE Track %d/%d no %d err: no source track\n", i + 1, partCount, part.sourceChannel);
      continue;
    }
    int channel = autoChannels ? -1 : int(int8_t(part.outputChannel));
    if (channel > 15) channel = -1;
    ProgramVolume keep(r, part);
    // With kNoChord as type the copy does not ask for sustained notes to be mapped; there is no
    // chord change here to map them across.
    CopyTrackRange(S, *r, 0, plan.length, part.groupKey, span.root, kNoChord, &channel);
  }
  return 0;
}

// Copies pattern ticks F to E to song tick T on an output track with key K. A channel of -1 lets
// it choose, and the channel used is written back so that the next call continues there. The
// result combines 0x100 for notes left out, 0x200 for a last pitch bend off centre and 0x400 for a
// centred one.
int CComposer::CopyTrackRange(int32_t T, CTemplateTrack& R, int32_t F, int32_t E, uint8_t K, int root, int type,
                              int* channelInOut) {
  auto& src = R.slots;
  auto byTick = [](const TimeSlot* s, int32_t v) { return s->tick < v; };
  size_t a = size_t(std::lower_bound(src.begin(), src.end(), F, byTick) - src.begin());
  if (a == src.size()) return 0;
  // One past the last slot at or before E; with none inside the range the copy only sets the
  // output track's length.
  const size_t stop = size_t(std::lower_bound(src.begin() + a, src.end(), E + 1, byTick) - src.begin());
  if (stop == 0) return 0;

  // Tracks on channel 9 are not mapped, since their note numbers select drum sounds rather than
  // pitches.
  const bool mapped = root != kNoChord && R.channel != 9;
  if (mapped) {
    // Template notes are kept in start order.
    if (R.notes.empty() || R.notes.back()->start < F) DebugTrace("find start note return err\n");
    // A mapped copy with no note starting by E ends here, before any output track is made or
    // lengthened.
    if (R.notes.empty() || R.notes.front()->start > E) {
      DebugTrace("find end note return err\n");
      return 0;
    }
  }

  int want = R.channel;
  bool fixed = false;
  if (*channelInOut != -1) {
    want = *channelInOut;
    fixed = true;
  }
  const bool drums = want == 9;
  CTrack* out = nullptr;
  for (const auto& o : outputs) {
    // With a free choice of channel, a track is reused only if it has the same program and ended
    // by T, so two parts do not overlap on it.
    if (o->channel == want && o->key == K && (fixed || drums || (o->program == R.program && o->length <= T))) {
      out = o.get();
      break;
    }
  }
  if (!out && !fixed && !drums) {
    for (const auto& o : outputs) {
      if (o->key == K && o->program == R.program && o->length <= T) {
        out = o.get();
        break;
      }
    }
  }
  if (!out) {
    int ch = want;
    // The template's own channel is tried first, then the lowest unused one. If no channel is
    // found the track stays kNotSet until AssignChannels runs.
    if (!fixed && !drums && (ch < 0 || ch > 15 || channelUsed[ch])) {
      ch = -1;
      for (int c = 0; c < 16; ++c)
        if (!channelUsed[c]) {
          ch = c;
          break;
        }
      if (ch < 0) {
        for (const auto& o : outputs)
          if (o->key == K && o->program == R.program && o->length <= T && o->channel < 16) {
            ch = o->channel;
            break;
          }
      }
    }
    if (ch >= 0 && ch < 16) channelUsed[ch] = true;
    outputs.push_back(std::make_unique<CTrack>());
    out = outputs.back().get();
    out->channel = ch >= 0 && ch < 16 ? uint8_t(ch) : kNotSet;
    out->key = K;
    out->program = R.program;
    out->volume = R.volume;
  }

  int flags = 0;
  // When the whole pattern is copied, notes may ring past its end; only a cut range leaves them
  // out.
  const bool partial = F > 0 || E < R.length;
  // Note-ons taken in this copy, per source pitch: a note-off is taken only for them.
  uint16_t taken[128] = {};
  size_t hint = out->slots.empty() ? 0 : out->slots.size() - 1;
  for (size_t i = a; i < stop; ++i) {
    const TimeSlot& s = *src[i];
    const int32_t tick = T + (s.tick - F);
    TimeSlot* slot = nullptr;
    auto target = [&]() {
      // The slot is fetched at the first event kept, so a pattern slot whose events are all
      // skipped adds nothing to the output.
      if (!slot) slot = SlotAt(*out, tick, hint);
      return slot;
    };
    for (ControlEvent* c : s.controls) {
      ControlEvent* put = c;
      if (c->status == 0xB0 && c->data1 == 7) {
        // The pattern's volume control is replaced by the volume ProgramVolume set for the part.
        put = out->PoolControl(0xB0, 7, R.volume & 0x7F);
      } else if (c->status == 0xC0) {
        if (R.program & 0x80) continue;  // no program to set
        put = out->PoolControl(0xC0, R.program, 0);
      } else if (c->status == 0xE0) {
        bool centred = c->data1 == 0 && c->data2 == 0x40;
        // Both bits are cleared first, so the flags tell the state after the last bend in the
        // range.
        flags = (flags & ~0x600) | (centred ? 0x400 : 0x200);
      }
      auto& list = target()->controls;
      // The slot at E is also the first slot of a range that starts there; this check keeps a
      // control from entering twice.
      if (std::find(list.begin(), list.end(), put) == list.end()) list.push_back(put);
    }
    size_t kept = 0;
    for (NoteEvent* n : s.notes) {
      const bool on = n->velocity > 0;
      if (on) {
        // A note that sounds past the range is left to the next copy or to the mapping of
        // sustained notes; a note-off only closes a note this copy took.
        if (n->end < 0 || (partial && n->end > E)) continue;
        taken[n->pitch & 0x7F]++;
      } else {
        if (!taken[n->pitch & 0x7F]) continue;
        taken[n->pitch & 0x7F]--;
      }
      if (!mapped) {
        // An unmapped note is shared with the style, not copied, which is why UseStyle holds on to
        // its styles.
        target()->notes.push_back(n);
      } else {
        PitchClass cls = ClassifyPitch(n->pitch, R.program, type);
        int p = TransposePitch(n->pitch, root, type, cls);
        NoteEvent* m = out->MakeNote(uint8_t(p), n->velocity, tick);
        if (!m) continue;
        TimeSlot* t = target();
        t->notes.push_back(m);
        if (m->velocity > 0) out->openNotes.push_back({m, t});
      }
      ++kept;
    }
    // A skipped note-off counts too, so the flag may be set with nothing to add; MapSustainedNotes
    // tests the notes themselves.
    if (mapped && type != kNoChord && kept < s.notes.size()) flags |= 0x100;
  }
  // Set even when the range held no events, because the length decides when another part may reuse
  // the track.
  out->length = std::max(out->length, T - F + E);
  out->DropOpenNotes();
  *channelInOut = out->channel == kNotSet ? -1 : out->channel;
  return flags;
}

// Gives each track without a channel the lowest one, except 9, on which no other track lasts
// beyond its first event. Channels given earlier in the loop count for later tracks. Channel 0 is
// the last resort, even if it is shared.
void CComposer::AssignChannels() {
  for (auto& tp : outputs) {
    CTrack& t = *tp;
    if (t.channel != kNotSet) continue;
    int32_t first = t.slots.empty() ? 0 : t.slots.front()->tick;
    int chosen = -1;
    for (int c = 0; c < 16 && chosen < 0; ++c) {
      if (c == 9) continue;
      bool free = true;
      for (const auto& o : outputs)
        if (o.get() != &t && o->channel == c && o->length > first) free = false;
      if (free) chosen = c;
    }
    if (chosen < 0) {
      for (const auto& o : outputs)
        if (o.get() != &t && o->channel < 16 && o->channel != 9 && first > 0 && o->length <= first) {
          chosen = o->channel;
          break;
        }
    }
    t.channel = uint8_t(chosen < 0 ? 0 : chosen);
  }
}

void CComposer::SortTracks() {
  auto rank = [](const CTrack& t) { return t.channel == 9 ? -1 : int(t.channel); };
  auto firstTick = [](const CTrack& t) { return t.slots.empty() ? 0 : t.slots.front()->tick; };
  // The sort is stable, so tracks equal in key, first tick and channel come out newest first.
  std::reverse(outputs.begin(), outputs.end());
  std::stable_sort(outputs.begin(), outputs.end(), [&](const auto& x, const auto& y) {
    if (x->key != y->key) return x->key < y->key;
    if (firstTick(*x) != firstTick(*y)) return firstTick(*x) < firstTick(*y);
    return rank(*x) < rank(*y);
  });
}

// Looks back from the end of the first track on the channel for its last bend and adds a centred
// one to the last slot if needed. Data bytes 0 and 0x40 are the centre value, 8192.
void CComposer::ResetPitchBend(int channel) {
  for (auto& tp : outputs) {
    if (tp->channel != channel) continue;
    CTrack& t = *tp;
    for (auto s = t.slots.rbegin(); s != t.slots.rend(); ++s) {
      for (auto c = (*s)->controls.rbegin(); c != (*s)->controls.rend(); ++c) {
        if (((*c)->status & 0xF0) != 0xE0) continue;
        if ((*c)->data1 == 0 && (*c)->data2 == 0x40) return;
        if (!t.slots.empty()) t.slots.back()->controls.push_back(t.PoolControl(0xE0, 0, 0x40));
        return;
      }
    }
    return;
  }
}

// Writes the channel and slot count, then for each slot its absolute tick, note count and pitch
// and velocity pairs, low byte first. A slot with two notes takes 10 bytes. The caller's position
// moves only on success.
int WritePartSummary(const CTrack& t, int capacity, uint8_t* buf, int* position) {
  int pos = *position;
  if (capacity - pos < 9) return kErrNoRoom;
  if (t.slots.size() > 0xFFFF) return kErrNoRoom;
  buf[pos++] = t.channel;
  buf[pos++] = uint8_t(t.slots.size());
  buf[pos++] = uint8_t(t.slots.size() >> 8);
  int32_t tick = 0;
  for (const auto& s : t.slots) {
    tick += s->delta;
    size_t n = s->notes.size();
    if (n > 0xFFFF || size_t(capacity - pos) < 6 + 2 * n) return kErrNoRoom;
    for (int i = 0; i < 4; ++i) buf[pos++] = uint8_t(uint32_t(tick) >> (8 * i));
    buf[pos++] = uint8_t(n);
    buf[pos++] = uint8_t(n >> 8);
    for (const NoteEvent* e : s->notes) {
      buf[pos++] = e->pitch;
      buf[pos++] = e->velocity;
    }
  }
  *position = pos;
  return 0;
}

// Lays out the stages one after another, settles the channels, then writes the file and the
// optional summary. On entry the lengths hold the buffer sizes, on return the bytes written.
int CComposer::ComposeStage(bool autoChannels, uint32_t* dataLength, uint8_t* data, uint32_t* summaryLength,
                            uint8_t* summary) {
  int32_t stageStart = 0;
  const int count = int(plans_.size());
  for (int i = 0; i < count; ++i) {
    const StagePlan& plan = plans_[i];
    if (!plan.parts.empty()) {
      int r = ComposeSingleStage(stageStart, plan, autoChannels);
      DebugTrace("ComposeStage %d/%d return %d.\n", i + 1, count, r);
      if (r != 0) return r;
    }
    stageStart += plan.length;
  }
  // A track that found no channel shares one rather than carry 255 into the file.
  AssignChannels();
  if (autoChannels) SortTracks();

  const int capacity = int(std::min<uint32_t>(*dataLength, 0x7FFFFFFF));
  uint32_t pos = 0;
  int r;
  const CStyle* headerSource = mainStyle.get();
  CStyle fresh(0, 0);
  // If no stage has parts there is no main style, and a newly made one supplies the header values.
  if (!headerSource) headerSource = &fresh;
  // The time signature written is the meter composed.
  CStyle header(0, 0);
  header.format = headerSource->format;
  header.division = headerSource->division;
  header.tempo = headerSource->tempo;
  header.clocksPerClick = headerSource->clocksPerClick;
  header.thirtySecondsPerQuarter = headerSource->thirtySecondsPerQuarter;
  header.meter = uint8_t(meter);
  // Format 1 is the MIDI file type for tracks that play together, and the division must match the
  // ticks used here, so both replace the style's values.
  header.format = 1;
  header.division = kTicksPerQuarter;

  int summaryCapacity = 0;
  int summaryPos = 0;
  bool summaryOk = false;
  if (summaryLength && summary) {
    summaryCapacity = int(std::min<uint32_t>(*summaryLength, 0x7FFFFFFF));
    // Each track needs at least 9 bytes, plus one for the track count, which must fit in a byte.
    // The comparison is strict, so a buffer of just that size gets no summary.
    int64_t need = int64_t(outputs.size()) * 9 + 1;
    if (outputs.size() <= 255 && need < summaryCapacity) {
      summaryOk = true;
      summary[summaryPos++] = uint8_t(outputs.size());
    }
  }

  if (outputs.empty()) {
    r = header.WriteSongHeader(capacity, data, &pos, 1, tempo);
    if (r == 0) {
      CTrack empty;
      // A request without notes still gives a valid file, one empty track as long as all stages
      // together.
      empty.length = stageStart;
      r = empty.Write(capacity, data, &pos, true);
    }
  } else {
    r = header.WriteSongHeader(capacity, data, &pos, int(outputs.size()), tempo);
    for (size_t i = 0; r == 0 && i < outputs.size(); ++i) {
      r = outputs[i]->Write(capacity, data, &pos, true);
      if (r == 0 && summaryOk && WritePartSummary(*outputs[i], summaryCapacity, summary, &summaryPos) != 0)
        summaryOk = false;
    }
  }
  *dataLength = r == 0 ? pos : 0;
  // A summary that did not fit only loses its own length; the MIDI file is still returned.
  if (summaryLength) *summaryLength = (r == 0 && summaryOk) ? uint32_t(summaryPos) : 0;
  outputs.clear();
  return r;
}

}  // namespace arrangix

using namespace arrangix;

// Checks the request, settles meter and tempo, and runs a composer made for this call. Errors come
// back as a nonzero code with both lengths set to 0, and exceptions end here as -1.
HM_EXPORT int CM_Compose(uint32_t* dataLength, uint8_t* data, int meter, int tempo, int stageCount, tagStage* stages,
                         uint8_t autoChannels, uint32_t* summaryLength, uint8_t* summary) {
  try {
    auto failed = [&](int code) {
      if (dataLength) *dataLength = 0;
      if (summaryLength) *summaryLength = 0;
      return code;
    };
    bool badStages = stageCount <= 0 || !stages || !dataLength || !data;
    for (int i = 0; !badStages && i < stageCount; ++i) {
      const tagStage& s = stages[i];
      // Kinds 0 and 1 need chords once they have parts and bars. The bar limit keeps one stage to
      // 4096 x 768 = 3145728 ticks.
      if (s.barCount < 0 || s.barCount > 4096 || (s.partCount > 0 && !s.parts) ||
          (s.kind < 2 && s.partCount > 0 && s.barCount > 0 && !s.chords))
        badStages = true;
    }
    ModuleState& st = State();
    if (meter < 0) meter = st.defaultMeter;
    if (tempo < 0) tempo = st.defaultTempo;
    if (badStages || meter > 3) {
      DebugTrace("Invalid params.\n");
      return failed(-2);
    }
    if (meter < 0) {
      // Without a meter the first part's style decides, so the bars and the time signature agree.
      for (int i = 0; i < stageCount && meter < 0; ++i)
        if (stages[i].partCount > 0)
          if (auto s = LoadStyle(stages[i].parts[0].styleKind, stages[i].parts[0].styleId, true)) meter = s->meter;
      // A style's meter was not covered by the check above, so it is tested here; meter 0 is the
      // fallback.
      if (meter < 0 || meter > 3) meter = 0;
    }
    // 120 beats per minute become 500000 microseconds per quarter. The value -1 makes Construct
    // take the tempo from the first style.
    int32_t micros = tempo <= 0 ? -1 : int32_t(60000000.0 / tempo + 0.5);
    DebugTrace("Compose at tempo %d.\n", micros);
    auto composer = std::make_unique<CComposer>(micros, meter);
    int r = composer->Compose(stages, stageCount, autoChannels != 0, dataLength, data, summaryLength, summary);
    DebugTrace("CM_Compose return %d.\n", r);
    return r == 0 ? 0 : failed(r);
  } catch (...) {
    if (dataLength) *dataLength = 0;
    if (summaryLength) *summaryLength = 0;
    return -1;
  }
}
