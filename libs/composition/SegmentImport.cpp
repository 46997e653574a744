// Segment import from Standard MIDI Files, copies of parts between styles, and style making.
#include <algorithm>
#include <cstring>

#include "ArrangixState.h"
#include "Composer.h"
#include "CustomStyles.h"
#include "Files.h"
#include "Smf.h"
#include "Trace.h"

namespace arrangix {

// Builds style segments from MIDI data and from parts of other styles. ImportSegment reads a file,
// ReadMidiHeader takes meter and tempo from its first track, and ImportSegmentData adds the later
// tracks that have notes, merging those on one channel. CM_MakeStyle follows a local record
// instead: it loads the style behind each part, copies the track with AddTrackCopy, and writes an
// information block followed by the encoded style. The import functions take segment number and
// group separately, while AddTrackCopy takes the callers' form, where 4 to 7 mean group 1 of kinds
// 2 and 3.
LocalPart ReadLocalPart(const uint8_t* r, int kind, int slot, int part) {
  // Kind 1, slot 2, part 3 lies at 96 + 1536 + 384 + 36 = 2052.
  const uint8_t* p = r + LocalPartOffset(kind, slot, part);
  LocalPart lp;
  std::memcpy(&lp.kind, p, 4);
  std::memcpy(&lp.id, p + 4, 4);
  lp.segment = p[8];
  lp.channel = p[9];
  lp.program = p[10];
  lp.volume = p[11];
  return lp;
}

namespace {

// The end position of the track chunk at *pos; the position moves past its header.
int ReadChunkHeader(size_t size, const uint8_t* data, size_t* pos) {
  hm::ByteReader in(data, size, hm::Endian::Big);
  hm::SmfChunk c;
  hm::SmfRefusal refused = in.Seek(*pos) ? hm::ReadSmfChunk(in, c) : hm::SmfRefusal::ChunkHeaderCutOff;
  // Any chunk other than a track is refused, not skipped, so a file holding one is not imported.
  if (!c.IsTrack()) return kErrBadData;
  if (refused != hm::SmfRefusal::None) return kErrNoRoom;
  *pos += 8;
  // With a header at 14 and a length of 100, the position becomes 22 and the end 122. Failures
  // come back as negative values, which callers test for.
  return int(*pos + c.length);
}

int ReadMidiHeader(CStyle& style, size_t size, const uint8_t* data, size_t* pos, int* division) {
  // The smallest file with a track has 26 bytes: 14 of file header, 8 of chunk header and 4 for an
  // end of track. The size test also has to come before the comparison reads the data.
  if (size <= 25 || std::memcmp(data, "MThd", 4) != 0) return kErrBadData;
  hm::ByteReader file(data, size, hm::Endian::Big);
  hm::SmfHeader h;
  if (hm::ReadSmfHeader(file, h) != hm::SmfRefusal::None || h.length != 6) return kErrBadData;
  int format = h.format;
  int tracks = h.tracks;
  int div = h.division;
  if (format > 2 || (format == 0 && tracks > 1)) return kErrBadData;
  if (div == 0 || (div & 0x8000)) return kErrBadData;  // time-code divisions are not read
  *division = div;
  *pos = file.pos();
  // The first track serves only for meter and tempo; notes in it are not imported.
  int end = ReadChunkHeader(size, data, pos);
  if (end < 0) return kErrBadData;
  CGlobalTrack conductor;
  int at = int(*pos);
  int r = conductor.Parse(end, data, &at, div);
  if (r != 0 && r != 1) return r;
  *pos = size_t(end);
  style.division = uint16_t(div);
  // A style without a meter takes the file's; one with a meter accepts only files that match. The
  // file's tempo is used only when the style has none.
  if (style.meter == kMeterNotSet) {
    style.meter = conductor.meter;
    if (style.tempo <= 0) style.tempo = conductor.tempo;
  } else if (style.meter != conductor.meter) {
    return kErrMeterMismatch;
  } else if (style.tempo <= 0) {
    style.tempo = conductor.tempo;
  }
  return r;
}

}  // namespace

int ImportSegment(CStyle& style, const char* path, int group, int kind, int number) {
  std::vector<uint8_t> data;
  if (!path || !hm::ReadFile(path, data)) return kErrOpenFailed;
  return ImportSegmentData(style, data.data(), data.size(), group, kind, number);
}

int ImportSegmentData(CStyle& style, const uint8_t* data, size_t size, int group, int kind, int number) {
  if (kind < 0 || kind > 3 || group < 0 || group > 1) return kErrBadData;
  size_t pos = 0;
  int division = kTicksPerQuarter;
  int head = ReadMidiHeader(style, size, data, &pos, &division);
  // ReadMidiHeader leaves the file's division in the style. It is put back before the result is
  // tested, so a refused file cannot change it.
  style.division = kTicksPerQuarter;
  if (head != 0 && head != 1) return head;

  StyleSegment* seg = style.FindSegment(kind, number);
  // A new segment stays outside the style until the import has succeeded, so a failure adds no
  // empty one. An existing segment is changed in place.
  std::unique_ptr<StyleSegment> fresh;
  if (!seg) {
    fresh = std::make_unique<StyleSegment>();
    fresh->number = uint8_t(number);
    seg = fresh.get();
  }
  int imported = 0;
  // Only a first track that reached its end of track lets the others be read; otherwise nothing is
  // imported and the result is kErrNoTrack.
  if (head == 1) {
    while (pos < size) {
      int end = ReadChunkHeader(size, data, &pos);
      if (end < 0) return kErrBadData;
      auto track = std::make_unique<CTemplateTrack>();
      int at = int(pos);
      int r = track->Parse(end, data, &at, division);
      // Goes on at the chunk's stated end, wherever the parser stopped.
      pos = size_t(end);
      if (r != 1) {
        if (r != 0) return r;
        continue;  // a chunk without its end of track is not used
      }
      if (!track->HasNotes()) continue;
      // Kinds 0 and 1 keep channel 9 apart as the drum track. In kinds 2 and 3 it is a part like
      // the others.
      if (track->channel == 9 && kind < 2) {
        CutDrumNotes(style, *track);
        seg->length = std::max(seg->length, track->length);
        if (seg->drumTrack) {
          MergeTrack(*seg->drumTrack, *track);
        } else {
          seg->drumTrack = std::move(track);
        }
        ++imported;
        continue;
      }
      auto& variant = seg->variants[group];
      // The length has to be read before the track is moved into the variant.
      GroupLength(*seg, group) = std::max(GroupLength(*seg, group), track->length);
      CTemplateTrack* same = nullptr;
      for (const auto& t : variant)
        if (t->channel == track->channel) same = t.get();
      if (same) {
        MergeTrack(*same, *track);
      } else {
        variant.push_back(std::move(track));
      }
      ++imported;
    }
  }
  if (imported == 0 || (seg->length <= 0 && seg->minorLength <= 0)) return kErrNoTrack;
  if (fresh) style.segments[kind].push_back(std::move(fresh));
  return 0;
}

void MergeTrack(CTrack& d, const CTrack& s) {
  size_t hint = 0;
  for (const TimeSlot* ss : s.slots) {
    bool any = false;
    // Volume (controller 7) and program changes are left out, so the destination keeps its own. A
    // slot with nothing else is skipped, which avoids adding an empty one.
    for (const ControlEvent* c : ss->controls) any |= !((c->status == 0xB0 && c->data1 == 7) || c->status == 0xC0);
    if (!any && ss->notes.empty()) continue;
    TimeSlot* slot = SlotAt(d, ss->tick, hint);
    for (const ControlEvent* c : ss->controls) {
      if ((c->status == 0xB0 && c->data1 == 7) || c->status == 0xC0) continue;
      if (ControlEvent* nc = d.MakeControl(c->status, c->data1, c->data2)) slot->controls.push_back(nc);
    }
    for (const NoteEvent* n : ss->notes) {
      NoteEvent* m = d.MakeNote(n->pitch, n->velocity, ss->tick);
      if (!m) {
        DebugTrace("wrong note\n");
        continue;
      }
      slot->notes.push_back(m);
      // A note-on waits here for its note-off, which may come in a later slot; hence the open
      // notes are dropped only after the whole loop.
      if (m->velocity > 0) d.openNotes.push_back({m, slot});
    }
  }
  d.DropOpenNotes();
  d.length = std::max(d.length, s.length);
  // The composer relies on template notes in start order.
  std::stable_sort(d.notes.begin(), d.notes.end(), [](const NoteEvent* x, const NoteEvent* y) { return x->start < y->start; });
}

// Ends each drum note at the next beat at the latest, by moving its note-off to an earlier slot.
// Tracks no longer than one beat stay as they are. The slots must be in tick order, because they
// are searched by halving.
void CutDrumNotes(const CStyle& style, CTrack& t) {
  const int32_t beat = style.meter == 3 ? style.division * 3 / 2 : style.division;
  if (t.notes.empty() || t.length <= beat || beat <= 0) return;
  // Sorts a copy, so the track's own note list keeps its order.
  std::vector<NoteEvent*> order = t.notes;
  std::stable_sort(order.begin(), order.end(), [](const NoteEvent* a, const NoteEvent* b) { return a->start < b->start; });
  auto indexAt = [&](int32_t tick) -> int {
    auto it = std::lower_bound(t.slots.begin(), t.slots.end(), tick, [](const TimeSlot* a, int32_t v) { return a->tick < v; });
    return it != t.slots.end() && (*it)->tick == tick ? int(it - t.slots.begin()) : -1;
  };
  for (NoteEvent* n : order) {
    // With a beat of 480, a note starting at 500 may last until 960, and one starting exactly at
    // 480 also gets until 960.
    const int32_t b = (n->start / beat + 1) * beat;
    if (n->end <= b) continue;
    int endIdx = indexAt(n->end);
    int startIdx = indexAt(n->start);
    if (endIdx < 0 || startIdx < 0) {
      DebugTrace("wrong tick\n");
      continue;
    }
    NoteEvent* off = t.NoteOff(n->pitch);
    TimeSlot* endSlot = t.slots[endIdx];
    auto it = std::find(endSlot->notes.begin(), endSlot->notes.end(), off);
    if (it != endSlot->notes.end()) endSlot->notes.erase(it);
    if (endSlot->Empty()) {
      // The next slot takes over the delta of the removed one, so the slots after it keep their
      // ticks.
      if (size_t(endIdx + 1) < t.slots.size()) t.slots[endIdx + 1]->delta += endSlot->delta;
      t.slots.erase(t.slots.begin() + endIdx);
      // Removing an earlier slot moves the start slot down by one.
      if (endIdx < startIdx) --startIdx;
    }
    TimeSlot* target;
    // The first slot after the start is used if it comes no later than the beat, so a note at 500
    // with a slot at 600 ends at 600, not 960. Only without such a slot is one sought at the beat
    // itself.
    if (size_t(startIdx + 1) < t.slots.size() && t.slots[startIdx + 1]->tick <= b) {
      target = t.slots[startIdx + 1];
    } else {
      size_t hint = size_t(startIdx);
      target = SlotAt(t, b, hint);
    }
    // The note-off goes in front, so it cannot end a note of the same pitch that starts on this
    // tick.
    target->notes.insert(target->notes.begin(), off);
    n->end = target->tick;
  }
}

CTemplateTrack* FindSourceTrack(const CStyle& style, int kind, int number, int group, int channel) {
  StyleSegment* seg = style.FindSegment(kind, number);
  if (!seg || group < 0 || group > 1) return nullptr;
  if (kind < 2 && channel == 9) return seg->drumTrack.get();
  for (const auto& t : seg->variants[group])
    if (t->channel == channel) return t.get();
  return nullptr;
}

// Returns the channel the copy received, which may differ from the source's, or -1 when it cannot
// be added.
int AddTrackCopy(CStyle& style, const CTemplateTrack& r, int kind, int number, int program, int volume) {
  if (kind < 0 || kind > 3) return -1;
  int group = 0;
  if (kind >= 2 && number > 3) {
    group = 1;
    number -= 4;
  }
  StyleSegment* seg = style.FindSegment(kind, number);
  if (!seg) {
    auto s = std::make_unique<StyleSegment>();
    s->number = uint8_t(number);
    seg = s.get();
    style.segments[kind].push_back(std::move(s));
  }
  auto t = std::make_unique<CTemplateTrack>();
  t->channel = r.channel;
  t->length = r.length;
  t->program = uint8_t(program);
  t->volume = uint8_t(volume);
  int32_t lastTick = 0;
  for (const TimeSlot* s : r.slots) {
    // The delta counts from the last slot kept. If the slot at 120 turns out empty, the one at 240
    // gets a delta of 240 after a slot at 0.
    TimeSlot* slot = t->NewSlot(s->tick - lastTick, s->tick);
    for (const NoteEvent* n : s->notes) {
      NoteEvent* m = t->MakeNote(n->pitch, n->velocity, s->tick);
      if (!m) {
        DebugTrace("wrong note\n");
        continue;
      }
      slot->notes.push_back(m);
      if (m->velocity > 0) t->openNotes.push_back({m, slot});
    }
    for (const ControlEvent* c : s->controls) {
      ControlEvent* m = t->MakeControl(c->status, c->data1, c->data2);
      if (!m) {
        DebugTrace("wrong control\n");
        continue;
      }
      slot->controls.push_back(m);
    }
    if (!slot->Empty()) {
      t->slots.push_back(slot);
      lastTick = s->tick;
    }
  }
  t->DropOpenNotes();
  if (!t->HasNotes()) return -1;
  if (kind < 2 && t->channel == 9) {
    // A segment has room for one drum track, and a second cannot move to another channel.
    if (seg->drumTrack) return -1;
    seg->length = std::max(seg->length, t->length);
    seg->drumTrack = std::move(t);
    return 9;
  }
  auto& variant = seg->variants[group];
  auto used = [&](int ch) {
    for (const auto& o : variant)
      if (o->channel == ch) return true;
    return false;
  };
  if (used(t->channel)) {
    int free = -1;
    // Takes the lowest free channel, passing over 9: with 0 and 1 in use, a second part for
    // channel 0 goes to 2.
    for (int c = 0; c < 16 && free < 0; ++c)
      if (c != 9 && !used(c)) free = c;
    if (free < 0) return -1;
    t->channel = uint8_t(free);
  }
  int channel = t->channel;
  GroupLength(*seg, group) = std::max(GroupLength(*seg, group), t->length);
  variant.push_back(std::move(t));
  return channel;
}

}  // namespace arrangix

using namespace arrangix;

namespace {

void EmptyCatalogueRecord(uint8_t* r) {
  std::memset(r, 0, 1780);
  // The two bytes make 0x06F4, low byte first, which is 1780, the record's own size.
  r[0] = 0xF4;
  r[1] = 0x06;
  std::memset(r + 12, 0xFF, 4);
  std::memset(r + 236, 0xFF, 8);
  // The part table takes 4 kinds of 8 slots with 16 parts of 3 bytes, 1536 in all. Entries that no
  // part fills stay 0xFF.
  std::memset(r + 244, 0xFF, 1536);
}

void CopyText(uint8_t* dst, const uint8_t* src, size_t field) {
  size_t n = 0;
  while (n < field && src[n]) ++n;
  std::memcpy(dst, src, n);
  // A text that fills the whole field has no closing zero, so readers must stop at the field's
  // size.
  if (n < field) dst[n] = 0;
}

int MakeStyle(int kind, int id, const tagMakeStyleInfo* in, int capacity, uint8_t* output, int* written) {
  if (!IsLocalKind(kind)) return kErrNoStyle;
  const CachedInfo* info = GetCachedInfo(kind, id);
  if (!info || info->record.size() < CM_LOCAL_INFO_SIZE) return kErrNoStyle;
  const uint8_t* local = info->record.data();
  if (capacity < CM_MAKE_STYLE_INFO_SIZE) return kErrNoRoom;

  // The block is put together apart from the output and copied there only after the style has been
  // encoded.
  std::vector<uint8_t> block(CM_MAKE_STYLE_INFO_SIZE, 0);
  std::memcpy(block.data(), in->words, 4);
  uint8_t* rec = block.data() + 4;
  EmptyCatalogueRecord(rec);
  std::memcpy(rec + 4, in->record + 4, 4);
  std::memcpy(rec + 12, in->record + 12, 4);
  CopyText(rec + 20, in->record + 20, 40);
  CopyText(rec + 60, in->record + 60, 40);
  CopyText(rec + 100, in->record + 100, 120);
  std::memcpy(rec + 236, in->record + 236, 8);

  CStyleCreator style(-1, 0);
  int16_t tempo, meter;
  std::memcpy(&tempo, local + kLocalTempo, 2);
  std::memcpy(&meter, local + kLocalMeter, 2);
  SetTempoMeter(style, meter >= 0 && meter <= 3 ? meter : kMeterNotSet, tempo);

  for (int k = 0; k < 4; ++k) {
    uint8_t count = local[kLocalCounts + k];
    int counts[2] = {VariantCount(count, k, 0), VariantCount(count, k, 1)};
    // Kinds 2 and 3 pack both counts in one byte: 3 in group 0 and 2 in group 1 give 0x23.
    rec[16 + k] = uint8_t(k < 2 ? counts[0] : (counts[0] | (counts[1] << 4)));
    for (int g = 0; g < (k < 2 ? 1 : 2); ++g) {
      for (int n = g * 4; n < g * 4 + counts[g]; ++n) {
        if (k == 2) rec[220 + n] = local[kLocalVariantBytes + n];
        if (k == 3) rec[228 + n] = local[kLocalVariantBytes + 8 + n];
        for (int p = 0; p < 16; ++p) {
          LocalPart part = ReadLocalPart(local, k, n, p);
          if (part.id == 0) break;
          auto source = LoadStyle(part.kind, part.id, true);
          if (!source) return kErrNoStyle;
          int number = part.segment;
          // A part of group 1 may give its segment as 4 to 7 or as 0 to 3; FindSourceTrack needs
          // the latter.
          if (g == 1 && number > 3) number -= 4;
          CTemplateTrack* track = FindSourceTrack(*source, k, number, g, part.channel);
          if (!track) return kErrNoSource;
          int level = int8_t(local[kLocalLevels + k * 8 + n]);
          // The level is a percentage: volume 90 at level 50 gives 45. Levels above 100 can pass
          // 127, and negative values fall below 0, hence the clamp.
          int volume = int(int8_t(part.volume) * level / 100.0);
          volume = std::clamp(volume, 0, 127);
          int channel = AddTrackCopy(style, *track, k, n, part.program, volume);
          if (channel < 0) return kErrPartFailed;
          // Kind 2, slot 5, part 3 lies at 244 + 768 + 240 + 9 = 1261. The channel stored is the
          // one AddTrackCopy chose, so the record matches the encoded style.
          uint8_t* slot = rec + 244 + k * 384 + n * 48 + p * 3;
          slot[0] = uint8_t(channel);
          slot[1] = part.program;
          slot[2] = uint8_t(volume);
        }
      }
    }
  }
  int16_t m = style.meter;
  // Back to beats per minute, rounded: 500000 microseconds give 120, which also serves when no
  // tempo is set.
  int16_t bpm = int16_t(style.tempo > 0 ? int(60000000.0 / style.tempo + 0.5) : 120);
  std::memcpy(rec + 10, &m, 2);
  std::memcpy(rec + 8, &bpm, 2);
  // The encoded style may use only what the information block leaves of the caller's buffer.
  uint32_t blobLength = uint32_t(capacity - CM_MAKE_STYLE_INFO_SIZE);
  int r = style.Encode(output + CM_MAKE_STYLE_INFO_SIZE, &blobLength, State().compress);
  if (r != 0) return r;
  std::memcpy(output, block.data(), block.size());
  *written = int(blobLength) + CM_MAKE_STYLE_INFO_SIZE;
  return 0;
}

}  // namespace

// Passes length in as the capacity and out as the bytes written, which stays 0 unless the whole
// style was made.
HM_EXPORT int CM_MakeStyle(int kind, int id, tagMakeStyleInfo* info, int* length, uint8_t* output) {
  if (!length) return CM_ERR_NO_ROOM;
  int capacity = *length;
  *length = 0;
  if (!info || !output) return CM_ERR_NO_ROOM;
  try {
    int written = 0;
    int r = MakeStyle(kind, id, info, capacity, output, &written);
    if (r == 0) *length = written;
    return r;
  } catch (...) {
    return -1;
  }
}
