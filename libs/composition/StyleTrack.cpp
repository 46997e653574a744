// Track event lists: parsing Standard MIDI File track bodies into time slots and writing them back.
#include <algorithm>
#include <cstring>

#include "GmNames.h"
#include "Smf.h"
#include "StyleData.h"
#include "Trace.h"

namespace arrangix {

// Reads the events of a track body into a list of time slots, lets tracks be built by hand, and
// writes the slots out again. Parse gathers the events of one moment in a slot, passing notes
// through MakeNote and other channel events through MakeControl, which derived tracks override.
// Slots and event records live in deques, so the plain pointers in slots, notes, controls and
// openNotes stay valid until Reset or the end of the track. Each slot's delta must match its
// distance from the slot before, since Write goes by deltas while SlotAt searches by ticks.
const char* GmProgramName(int program) { return hm::GmProgramName(program); }

CTrack::CTrack() = default;
CTrack::~CTrack() = default;

// program, volume, pan and key keep their values. offByPitch_ must be zeroed with the stores, or
// NoteOff would hand out records that no longer exist.
void CTrack::Reset() {
  channel = kNotSet;
  length = 0;
  openNotes.clear();
  slots.clear();
  notes.clear();
  noteOffs.clear();
  controls.clear();
  slotStore_.clear();
  noteStore_.clear();
  controlStore_.clear();
  std::memset(offByPitch_, 0, sizeof offByPitch_);
}

// Only struck notes count, so a track holding nothing but control events is emptied too.
bool CTrack::DropIfEmpty() {
  if (!notes.empty()) return false;
  Reset();
  return true;
}

// The slot is not yet part of the track's time line: the caller must put it into slots. Growing
// the deque at its end does not move the slots already made.
TimeSlot* CTrack::NewSlot(int32_t delta, int32_t tick) {
  slotStore_.emplace_back();
  TimeSlot* s = &slotStore_.back();
  s->delta = delta;
  s->tick = tick;
  return s;
}

TimeSlot* CTrack::AppendSlot(int32_t delta, int32_t tick) {
  TimeSlot* s = NewSlot(delta, tick);
  slots.push_back(s);
  return s;
}

// One record per pitch serves every slot that ends such a note, so it must not be changed for one
// slot; its start and end are not filled in.
NoteEvent* CTrack::NoteOff(uint8_t pitch) {
  pitch &= 0x7F;
  if (!offByPitch_[pitch]) {
    noteStore_.emplace_back();
    NoteEvent* n = &noteStore_.back();
    noteOffs.push_back(n);
    n->pitch = pitch;
    n->velocity = 0;
    offByPitch_[pitch] = n;
  }
  return offByPitch_[pitch];
}

// Equal events share one record, so changing a returned record changes it in each slot that points
// to it.
ControlEvent* CTrack::PoolControl(uint8_t status, uint8_t d1, uint8_t d2) {
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
    ControlEvent* c = *it;
    if (c->status == status && c->data1 == d1 && c->data2 == d2) return c;
  }
  return NewControl(status, d1, d2);
}

ControlEvent* CTrack::NewControl(uint8_t status, uint8_t d1, uint8_t d2) {
  controlStore_.emplace_back();
  ControlEvent* c = &controlStore_.back();
  controls.push_back(c);
  c->status = status;
  c->data1 = d1;
  c->data2 = d2;
  return c;
}

// The record itself stays in noteStore_, so the pointer remains usable. openNotes is not touched:
// the caller must remove its entry.
void CTrack::RemoveNote(NoteEvent* note, TimeSlot* slot) {
  if (slot) {
    auto& v = slot->notes;
    auto it = std::find(v.begin(), v.end(), note);
    if (it != v.end()) v.erase(it);
  }
  for (auto it = notes.end(); it != notes.begin();) {
    --it;
    if (*it == note) {
      notes.erase(it);
      break;
    }
  }
}

NoteEvent* CTrack::NoteRecord(uint8_t pitch, uint8_t velocity, int32_t tick) {
  noteStore_.emplace_back();
  NoteEvent* n = &noteStore_.back();
  notes.push_back(n);
  n->pitch = pitch;
  n->velocity = velocity;
  n->start = tick;
  n->end = -1;
  return n;
}

// Returns the record to put into the current slot, or null if nothing belongs there. Null is not
// always an error: a note-off that settles two open notes of one pitch also gives null. Velocity 0
// means note-off.
NoteEvent* CTrack::MakeNote(uint8_t pitch, uint8_t velocity, int32_t tick) {
  if ((pitch & 0x80) || (velocity & 0x80)) {
    DebugTrace("Wrong pitch or volume.\n");
    return nullptr;
  }
  // On the drum channel programs 24 to 31 are drum kits, whose kick and snare lie below 40.
  if (channel != 9 && program >= 24 && program <= 31 && (pitch < 40 || pitch > 90)) {
    DebugTrace("Delete guitar noise.\n");
    return nullptr;
  }
  if (velocity > 0) return NoteRecord(pitch, velocity, tick);

  // A note-off closes the earliest open note of its pitch.
  size_t first = openNotes.size(), second = openNotes.size();
  for (size_t i = 0; i < openNotes.size(); ++i) {
    if (openNotes[i].note->pitch != pitch) continue;
    if (first == openNotes.size()) {
      first = i;
    } else {
      second = i;
      break;
    }
  }
  if (first == openNotes.size()) return nullptr;
  // With a single open note the note-off takes effect now, and the caller stores the shared record
  // in the current slot.
  if (second == openNotes.size()) {
    openNotes[first].note->end = tick;
    openNotes.erase(openNotes.begin() + first);
    return NoteOff(pitch);
  }
  // Copied because the erase calls below shift the entries of openNotes.
  OpenNote a = openNotes[first];
  OpenNote b = openNotes[second];
  // The kept note stays open and this note-off is used up. Strikes of 80 and 100 at tick 0 with
  // note-offs at 90 and 96 become one note of velocity 100 that ends at 96.
  if (a.slot == b.slot) {
    // A doubled strike: keep one note, the louder one.
    a.note->velocity = std::max(a.note->velocity, b.note->velocity);
    openNotes.erase(openNotes.begin() + second);
    RemoveNote(b.note, b.slot);
    return nullptr;
  }
  // Overlapping strikes: the first ends where the second begins.
  b.slot->notes.insert(b.slot->notes.begin(), NoteOff(pitch));
  // With strikes at 0 and 96 and a note-off at 120, the first note ends at 96 and the second stays
  // open for the next note-off. The note-off went to the front of that slot because Write keeps
  // list order, and placed after the new strike it would silence it.
  a.note->end = b.slot->tick;
  openNotes.erase(openNotes.begin() + first);
  return nullptr;
}

ControlEvent* CTrack::MakeControl(uint8_t, uint8_t, uint8_t) { return nullptr; }

ControlEvent* CTemplateTrack::MakeControl(uint8_t status, uint8_t d1, uint8_t d2) {
  // The channel is dropped here, and Write adds the track's own.
  status &= 0xF0;
  if (status == 0xC0 && channel == 9 && (d1 == 25 || d1 == 48 || d1 == 56)) {
    d1 = 0;
    program = 0;
  }
  if (status == 0xB0) {
    if (hm::UnkeptController(d1)) return nullptr;
    // The first volume met anywhere becomes the track's volume, whereas pan is taken only before
    // the first slot is appended. Later values survive as control events.
    if (d1 == 7 && volume == kNotSet) volume = d2;
    if (d1 == 10 && pan == kNotSet && !parseSlotAppended_ && slots.empty()) pan = d2;
  }
  // These events have one data byte; a stray second one would keep PoolControl from finding an
  // equal record.
  if (status == 0xC0 || status == 0xD0) d2 = 0;
  return PoolControl(status, d1, d2);
}

int CTrack::ReadMeta(const hm::SmfEvent&) { return 0; }

// Lengths are checked before the data bytes are read. Other meta events are accepted without
// effect.
int CGlobalTrack::ReadMeta(const hm::SmfEvent& e) {
  const uint8_t* b = e.data;
  if (e.metaType == 0x51) {
    if (e.length != 3) return kErrBadData;
    // Microseconds per quarter, high byte first: 07 A1 20 is 500,000.
    tempo = (b[0] << 16) | (b[1] << 8) | b[2];
  } else if (e.metaType == 0x58) {
    if (e.length != 4) return kErrBadData;
    uint8_t num = b[0], pow = b[1];
    // pow is the exponent of the denominator, so 6 and 3 mean 6/8. The numbers match the tables in
    // CStyle::WriteSongHeader. Another signature leaves meter as it was but still sets the two
    // clock fields.
    if (num == 6 && pow == 3) meter = 3;
    else if (pow == 2 && num == 2) meter = 2;
    else if (pow == 2 && num == 3) meter = 1;
    else if (pow == 2 && num == 4) meter = 0;
    clocksPerClick = b[2];
    thirtySecondsPerQuarter = b[3];
  }
  return 0;
}

// Takes out notes that never got a note-off. Going from the newest suits RemoveNote, which
// searches notes from the back. A slot left empty by this does no harm, as Write carries its delta
// on.
void CTrack::DropOpenNotes() {
  for (auto it = openNotes.rbegin(); it != openNotes.rend(); ++it) RemoveNote(it->note, it->slot);
  openNotes.clear();
}

// Adds one slot at a time: cur collects events until time moves on, and only then joins slots.
// *position is set to where reading stopped, also on errors.
int CTrack::Parse(int end, const uint8_t* data, int* position, int div) {
  if (div <= 0) div = kTicksPerQuarter;
  const int start = *position;
  hm::SmfTrackReader in(data + start, end > start ? size_t(end - start) : 0);
  auto here = [&] { return start + int(in.pos()); };
  parseSlotAppended_ = false;
  bool metProgram = false, metVolume = false, metPan = false, firstClosed = false;
  double srcTicks = 0;
  // Converts the running total rather than each delta, so rounding errors do not add up. At 480
  // ticks per quarter three deltas of 7 make 21, which gives 8; converted singly they would give 3
  // + 3 + 3 = 9.
  auto convert = [&](double t) -> int32_t {
    return div == kTicksPerQuarter ? int32_t(t) : int32_t(t * kTicksPerQuarter / div + 0.5);
  };

  uint32_t delta = 0;
  // An empty body, or one whose first time is damaged, is a track without events.
  if (!in.ReadDelta(delta)) {
    *position = here();
    return 0;
  }
  srcTicks += delta;
  // Keeps the converted tick well inside int32_t.
  if (srcTicks * kTicksPerQuarter / div > 1e9) {
    *position = here();
    return kErrBadData;
  }
  TimeSlot* cur = NewSlot(0, convert(srcTicks));
  // The first slot's delta counts from tick 0.
  cur->delta = cur->tick;

  int result = 0;
  bool finished = false;
  auto fail = [&](int code) {
    result = code;
    finished = true;
  };

  while (!finished && !in.AtEnd()) {
    hm::SmfEvent e;
    if (!in.ReadEvent(e)) {
      fail(kErrBadData);
      break;
    }
    if (e.kind == hm::SmfEventKind::Channel) {
      uint8_t type = e.status & 0xF0;
      uint8_t d1 = e.d1, d2 = e.d2;
      uint8_t ch = e.status & 0x0F;
      // The first channel event decides the track's channel. Events on other channels are still
      // taken in, and Write puts them on this one.
      if (channel == kNotSet) {
        channel = ch;
      } else if (channel != ch) {
        DebugTrace("Redefine channel.");
      }
      if (type == 0x80 || type == 0x90) {
        // Both forms of note-off become velocity 0; the release velocity is not kept.
        NoteEvent* n = MakeNote(d1, type == 0x80 ? 0 : d2, cur->tick);
        if (n) {
          cur->notes.push_back(n);
          // Shared note-off records have velocity 0 and must not be entered as open notes.
          if (n->velocity > 0) openNotes.push_back({n, cur});
        } else {
          DebugTrace("wrong note\n");
        }
      } else {
        if (type == 0xC0) {
          metProgram = true;
          // Set before MakeControl runs, because that may replace the program with 0 on channel 9.
          if (program == kNotSet) program = d1;
        }
        if (type == 0xB0 && d1 == 7) metVolume = true;
        if (type == 0xB0 && d1 == 10) metPan = true;
        ControlEvent* c = MakeControl(type, d1, d2);
        if (c) cur->controls.push_back(c);
      }
    } else if (e.kind == hm::SmfEventKind::Meta) {
      if (e.metaType == 0x2F) {
        // Only FF 2F 00 ends a track: an end event with data is damage.
        if (e.lengthSize != 1 || e.length != 0) {
          fail(kErrBadData);
          break;
        }
        result = 1;
        finished = true;
        break;
      }
      int r = ReadMeta(e);
      // 1 and 2 are a normal stop, so the current slot and the length are still settled below.
      if (r == 1 || r == 2) {
        result = r;
        finished = true;
        break;
      }
      if (r != 0) {
        fail(r);
        break;
      }
    } else if (e.kind == hm::SmfEventKind::System) {
      // A song position carries two bytes and a song select one; a style reads no others.
      if ((e.status == 0xF2 && !in.Skip(2)) || (e.status == 0xF3 && !in.Skip(1))) {
        fail(kErrBadData);
        break;
      }
    }
    // Data that stops right after an event has reached the end position and is not an error,
    // unlike a damaged delta.
    if (in.AtEnd()) break;
    if (!in.ReadDelta(delta)) {
      fail(kErrBadData);
      break;
    }
    if (delta > 0) {
      srcTicks += delta;
      if (srcTicks * kTicksPerQuarter / div > 1e9) {  // no song is that long: damaged data
        fail(kErrBadData);
        break;
      }
      int32_t tick = convert(srcTicks);
      // A slot whose events were all dropped is moved on instead of stored. One at tick 96 with
      // delta 96 becomes tick 192 with delta 192 if the next event comes at 192.
      if (cur->Empty()) {
        cur->delta += tick - cur->tick;
        cur->tick = tick;
      } else {
        // The first stored slot gets a program, volume and pan if the data gave none by then. This
        // has to come before the slot is appended, since MakeControl takes pan only until then. A
        // plain CTrack gets null here and adds nothing.
        if (!firstClosed) {
          firstClosed = true;
          if (!metProgram) {
            ControlEvent* c = MakeControl(0xC0, program == kNotSet ? 0 : program, 0);
            if (c) cur->controls.push_back(c);
          }
          if (!metVolume) {
            ControlEvent* c = MakeControl(0xB0, 7, volume == kNotSet ? 110 : volume);
            if (c) cur->controls.push_back(c);
          }
          if (!metPan) {
            ControlEvent* c = MakeControl(0xB0, 10, pan == kNotSet ? 64 : pan);
            if (c) cur->controls.push_back(c);
          }
        }
        int32_t prevTick = cur->tick;
        slots.push_back(cur);
        parseSlotAppended_ = true;
        // The delta is the difference of converted ticks, so the deltas add up exactly to the
        // tick.
        cur = NewSlot(tick - prevTick, tick);
      }
    }
  }

  *position = here();
  if (finished && (result == 1 || result == 2)) {
    // An empty last slot only carries the wait before the end of track, so its delta is taken off:
    // tick 768 with delta 68 gives a length of 700. ReadTrackBlock restores the longer length from
    // its own field.
    length = cur->Empty() ? cur->tick - cur->delta : cur->tick;
    if (!cur->Empty()) slots.push_back(cur);
    DropOpenNotes();
    return result;
  }
  // Stopped by an error, or the end position came first.
  DropOpenNotes();
  if (finished) return result;
  return 0;
}

// *position moves only on success, while the buffer may already hold part of the track after an
// error.
int CTrack::Write(int capacity, uint8_t* buffer, uint32_t* position, bool chunkHeader) const {
  if (capacity < 0) capacity = 0;
  BoundedWriter w(buffer, size_t(capacity), *position);
  size_t lengthAt;
  if (chunkHeader) {
    w.Bytes("MTrk", 4);
    lengthAt = w.pos();
    w.Be32(0);
    // The high bit of program covers kNotSet, so only 0 to 127 reach the name lookup.
    const char* name = channel == 9 ? "Drum" : (program & 0x80) ? "Unknown" : GmProgramName(program);
    size_t n = std::strlen(name);
    w.U8(0);
    w.U8(0xFF);
    w.U8(0x03);
    w.Vlq(uint32_t(n));
    w.Bytes(name, n);
  } else {
    lengthAt = w.pos();
    w.Be32(0);
  }
  if (!w.ok()) return kErrNoRoom;

  const uint8_t ch = channel & 0x0F;
  // 0 is no channel status, so the first event always writes its status byte. After that an equal
  // status is left out, as MIDI running status allows.
  uint8_t lastStatus = 0;
  bool programWritten = false;
  int64_t written = 0;   // sum of the deltas written
  uint32_t pending = 0;  // delta not yet carried by an event
  auto event = [&](uint8_t status, uint8_t d1, uint8_t d2, bool two) {
    w.Vlq(pending);
    written += pending;
    pending = 0;
    if (status != lastStatus) w.U8(status);
    lastStatus = status;
    w.U8(d1);
    if (two) w.U8(d2);
  };
  for (const auto& sp : slots) {
    const TimeSlot& s = *sp;
    // The delta waits in pending until an event carries it, so an empty slot adds its time to the
    // next event.
    pending += uint32_t(std::max<int32_t>(s.delta, 0));
    // Controls go before the notes of the same moment so that they already apply when the notes
    // sound.
    for (const ControlEvent* c : s.controls) {
      uint8_t type = c->status & 0xF0;
      if (type == 0xC0) programWritten = true;
      event(uint8_t(type | ch), c->data1 & 0x7F, c->data2 & 0x7F, type != 0xC0 && type != 0xD0);
    }
    // A track with a known program but no program event in its first slot gets one here, ahead of
    // the first note.
    if (!programWritten && !(program & 0x80)) {
      event(uint8_t(0xC0 | ch), program, 0, false);
      programWritten = true;
    }
    // Note-offs go out as note-ons with velocity 0, which lets long runs of notes share one status
    // byte.
    for (const NoteEvent* n : s.notes) event(uint8_t(0x90 | ch), n->pitch & 0x7F, n->velocity & 0x7F, true);
    if (!w.ok()) return kErrNoRoom;
  }
  // Measured from the time really written, so deltas still pending from empty slots at the end are
  // included. A length of 768 after a last event at 700 gives 68; a length shorter than the events
  // gives 0.
  int64_t closing = int64_t(length) - written;
  if (closing < 0) closing = 0;
  w.Vlq(uint32_t(closing));
  w.U8(0xFF);
  w.U8(0x2F);
  w.U8(0x00);
  if (!w.ok()) return kErrNoRoom;
  w.PatchBe32(lengthAt, uint32_t(w.pos() - lengthAt - 4));
  *position = uint32_t(w.pos());
  return 0;
}

// Needs slots sorted by tick. The hint only saves time: a stale one gives the same slot, because a
// start beyond the tick goes back to the beginning.
TimeSlot* SlotAt(CTrack& t, int32_t tick, size_t& hint) {
  auto& s = t.slots;
  if (hint > s.size()) hint = s.size();
  size_t i = hint;
  if (i < s.size() && s[i]->tick > tick) i = 0;
  // A few steps from the hint, else a binary search.
  size_t steps = 0;
  while (i < s.size() && s[i]->tick < tick && ++steps < 8) ++i;
  // i is now the first slot at or after the tick, or size() if there is none.
  if (i < s.size() && s[i]->tick < tick)
    i = size_t(std::lower_bound(s.begin() + i, s.end(), tick, [](const TimeSlot* a, int32_t v) { return a->tick < v; }) -
               s.begin());
  if (i < s.size() && s[i]->tick == tick) {
    hint = i;
    return s[i];
  }
  TimeSlot* p = t.NewSlot(i > 0 ? tick - s[i - 1]->tick : tick, tick);
  // The new slot splits the gap. Between slots at 0 and 192, one at 96 gets delta 96 and the next
  // one's delta drops from 192 to 96.
  if (i < s.size()) s[i]->delta = s[i]->tick - tick;
  s.insert(s.begin() + i, p);
  hint = i;
  return p;
}

void CTemplateTrack::AddNote(int pitch, int velocity, int32_t start, int32_t end) {
  // Values out of range are ignored silently. A note of no length is refused as well, since its
  // note-off would come before its strike in the same slot.
  if (pitch < 0 || pitch > 127 || velocity < 1 || velocity > 127 || start < 0 || end <= start) return;
  size_t hint = 0;
  TimeSlot* on = SlotAt(*this, start, hint);
  NoteEvent* n = NoteRecord(uint8_t(pitch), uint8_t(velocity), start);
  n->end = end;
  on->notes.push_back(n);
  // The end lies after the start, so the search can go on from the hint.
  TimeSlot* off = SlotAt(*this, end, hint);
  // Put in front so that a note of the same pitch starting at this tick is struck after the old
  // one is released.
  off->notes.insert(off->notes.begin(), NoteOff(uint8_t(pitch)));
  // Notes may be added in any order; this keeps notes sorted by start, with equal starts in the
  // order they were added.
  std::stable_sort(notes.begin(), notes.end(), [](const NoteEvent* a, const NoteEvent* b) { return a->start < b->start; });
  length = std::max(length, end);
}

// A negative tick counts as 0, and length does not grow. The slot is made before MakeControl
// decides, so a dropped controller can leave an empty slot behind.
void CTemplateTrack::AddControl(int32_t tick, uint8_t status, uint8_t data1, uint8_t data2) {
  size_t hint = 0;
  TimeSlot* slot = SlotAt(*this, std::max(tick, 0), hint);
  // Only the first program is taken, and it is set before MakeControl, which may still turn it
  // into 0 on channel 9.
  if ((status & 0xF0) == 0xC0 && program == kNotSet) program = data1 & 0x7F;
  if (ControlEvent* c = MakeControl(status, data1 & 0x7F, data2 & 0x7F)) slot->controls.push_back(c);
}

}  // namespace arrangix
