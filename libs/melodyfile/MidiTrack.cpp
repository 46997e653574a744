// Reading events into a track, the event filters, and inserting notes by time.
#include <algorithm>
#include <cmath>

#include "Midiforge.h"
#include "MidiforgeFile.h"
#include "Smf.h"
#include "Trace.h"

namespace midiforge {

namespace {

int64_t Round(double ticks) { return int64_t(ticks + 0.5); }

}  // namespace

bool CMidiforgeTrack::HoldsNote() const {
  for (const auto& g : groups)
    if (!g->notes.empty()) return true;
  return false;
}

MidiGroup* CMidiforgeTrack::AppendGroup(int32_t time) {
  auto g = std::make_unique<MidiGroup>();
  g->time = time;
  g->delta = time - LastGroupTime();
  groups.push_back(std::move(g));
  return groups.back().get();
}

MidiNote* CMidiforgeTrack::NewNote(uint8_t pitch, uint8_t velocity) {
  notes.push_back(MidiNote{pitch, velocity});
  MidiNote* n = &notes.back();
  latest_[pitch & 0x7F] = n;
  return n;
}

int CMidiforgeTrack::ReadEvents(hm::ByteReader& chunk, double division) {
  if (!(division > 0)) return SM_ERR_FORMAT;
  const double scale = division == kDivision ? 1.0 : kDivision / division;
  hm::SmfTrackReader in(chunk.here(), chunk.left());
  if (in.AtEnd()) return 0;
  uint32_t d = 0;
  if (!in.ReadDelta(d)) return SM_ERR_FORMAT;
  double sum = d * scale;
  if (Round(sum) > kMaxTicks) return SM_ERR_FORMAT;
  auto cur = std::make_unique<MidiGroup>();
  cur->time = int32_t(Round(sum));
  // Deltas come from the rounded group times, so that they never drift from them.
  auto append = [this, &cur]() {
    cur->delta = cur->time - LastGroupTime();
    groups.push_back(std::move(cur));
    cur = std::make_unique<MidiGroup>();
  };
  while (!in.AtEnd()) {
    int rc = ReadFileEvent(in, cur.get());
    if (rc == 1) {
      endTime = cur->time;
      if (!cur->Empty()) append();
      return 1;
    }
    if (rc != 0) {
      endTime = cur->time;
      return rc;
    }
    if (in.AtEnd()) break;
    if (!in.ReadDelta(d)) return SM_ERR_FORMAT;
    sum += d * scale;
    int64_t t = Round(sum);
    if (t > kMaxTicks) return SM_ERR_FORMAT;
    if (t > cur->time) {
      if (!cur->Empty()) append();
      cur->time = int32_t(t);
    }
  }
  // A chunk that ends without its end-of-track event loses its last moment.
  endTime = cur->time;
  return 0;
}

void CMidiforgeTrack::TakeChannel(const hm::SmfEvent& e, MidiGroup* group) {
  const uint8_t kind = e.status & 0xF0;
  const uint8_t ch = e.status & 0x0F;
  if (channel == 0xFF) {
    channel = ch;
  } else if (ch != channel) {
    DebugTrace("Redefine channel.");
  }
  if (kind == 0x80 || kind == 0x90) {
    AddNote(group, e.d1, kind == 0x80 ? 0 : e.d2);
  } else {
    if (kind == 0xC0 && program == 0xFF) program = e.d1;
    AddEvent(group, kind, e.d1, e.d2);
  }
}

int CMidiforgeTrack::ReadFileEvent(hm::SmfTrackReader& in, MidiGroup* group) {
  hm::SmfEvent e;
  if (!in.ReadEvent(e)) return in.refusal() == hm::SmfRefusal::NoStatus ? SM_ERR_VALUE : SM_ERR_FORMAT;
  switch (e.kind) {
    case hm::SmfEventKind::Channel:
      TakeChannel(e, group);
      return 0;
    case hm::SmfEventKind::SysEx:
      return 0;
    case hm::SmfEventKind::Meta:
      // Only FF 2F 00 ends a track: an end event with data is damage.
      if (e.metaType == 0x2F) return e.lengthSize == 1 && e.length == 0 ? 1 : SM_ERR_FORMAT;
      return HandleMeta(e);
    case hm::SmfEventKind::System:
      // A song position carries two bytes, a time code and a song select one; others none.
      if (e.status == 0xF2) return in.Skip(2) ? 0 : SM_ERR_FORMAT;
      if (e.status == 0xF1 || e.status == 0xF3) return in.Skip(1) ? 0 : SM_ERR_FORMAT;
      return 0;
  }
  return 0;
}

int CMidiforgeTrack::ReadRawEvent(hm::ByteReader& in, MidiGroup* group) {
  const uint8_t b = in.U8();
  if (b < 0xF0) {
    hm::SmfEvent e;
    hm::SmfRefusal r = hm::ReadSmfChannel(in, b, rawRun_.status, e);
    if (r == hm::SmfRefusal::NoStatus) return SM_ERR_VALUE;
    if (r != hm::SmfRefusal::None) return SM_ERR_FORMAT;
    TakeChannel(e, group);
    return 0;
  }
  switch (b) {
    case 0xF0:
      // A device's system exclusive runs to its end byte.
      rawRun_.status = 0;
      while (in.left() > 0 && in.U8() != 0xF7) {
      }
      return 0;
    case 0xF2:
      rawRun_.status = 0;
      return in.Skip(2) ? 0 : SM_ERR_FORMAT;
    case 0xF1:
    case 0xF3:
      rawRun_.status = 0;
      return in.Skip(1) ? 0 : SM_ERR_FORMAT;
    case 0xFF: {
      // A meta event, as a file holds it.
      rawRun_.status = 0;
      hm::SmfTrackReader meta(in.here() - 1, in.left() + 1);
      int rc = ReadFileEvent(meta, group);
      in.Skip(meta.pos() - 1);
      return rc;
    }
    default:
      break;
  }
  // One-byte messages (an F7 alone is a device's end byte). Real-time bytes may come between
  // the messages of a running status and do not end it.
  if (b < 0xF8) rawRun_.status = 0;
  return 0;
}

int CMidiforgeTrack::HandleMeta(const hm::SmfEvent&) { return 0; }

int CMidiforgeGlobalTrack::HandleMeta(const hm::SmfEvent& e) {
  const uint8_t* p = e.data;
  // Tempo and time signature count only with their length as the one byte the standard gives.
  if (e.metaType == 0x58) {
    if (e.lengthSize != 1 || e.length != 4) return SM_ERR_FORMAT;
    const uint8_t n = p[0], pw = p[1];
    if (pw == 3 && n == 6) {
      meter = 3;
    } else if (pw == 2 && n == 2) {
      meter = 2;
    } else if (pw == 2 && n == 3) {
      meter = 1;
    } else if (pw == 2 && n == 4) {
      meter = 0;
    }
    clocksPerClick = p[2];
    thirtySecondsPerQuarter = p[3];
    return 0;
  }
  if (e.metaType == 0x51) {
    if (e.lengthSize != 1 || e.length != 3) return SM_ERR_FORMAT;
    uint32_t v = hm::GetBe24(p);
    if (v == 0) return SM_ERR_FORMAT;  // would divide by zero
    if (tempo < 50) tempo = v;
    return 0;
  }
  return 0;
}

void CMidiforgeTrack::AddNote(MidiGroup* group, uint8_t pitch, uint8_t velocity) {
  MidiNote* last = latest_[pitch & 0x7F];
  if (last && last->velocity == velocity) return;
  if (last && last->velocity != 0) {
    group->notes.push_back(NewNote(pitch, 0));
    if (velocity != 0) group->notes.push_back(NewNote(pitch, velocity));
    return;
  }
  if (velocity != 0) group->notes.push_back(NewNote(pitch, velocity));
}

void CMidiforgeTrack::AddEvent(MidiGroup* group, uint8_t kind, uint8_t d1, uint8_t d2) {
  if (kind == 0xC0 && channel == 9 && (d1 == 25 || d1 == 48 || d1 == 56)) {
    program = 0;
    d1 = 0;
  }
  if (kind == 0xB0) {
    if (hm::UnkeptController(d1)) return;
    if (d1 == 7 && volume == 0xFF) volume = d2;
  }
  const uint32_t key = (uint32_t(kind) << 16) | (uint32_t(d1) << 8) | d2;
  auto it = eventIndex_.find(key);
  if (it != eventIndex_.end()) {
    group->events.push_back(it->second);
    return;
  }
  events.push_back(MidiEvent{kind, d1, d2});
  MidiEvent* e = &events.back();
  eventIndex_.emplace(key, e);
  group->events.push_back(e);
}

void CMidiforgeTrack::InsertNote(uint8_t pitch, uint8_t velocity, int32_t time) {
  auto it = std::lower_bound(groups.begin(), groups.end(), time,
                             [](const std::unique_ptr<MidiGroup>& g, int32_t t) { return g->time < t; });
  if (it != groups.end() && (*it)->time == time) {
    AddNote(it->get(), pitch, velocity);
    return;
  }
  auto g = std::make_unique<MidiGroup>();
  g->time = time;
  g->delta = it == groups.begin() ? time : time - (*(it - 1))->time;
  if (it != groups.end()) (*it)->delta -= g->delta;
  MidiGroup* raw = g.get();
  groups.insert(it, std::move(g));
  AddNote(raw, pitch, velocity);
}

int CMidiforgeTrack::DecodeRaw(int length, const uint8_t* bytes, double time) {
  if (length > 0 && !bytes) return SM_ERR_FORMAT;
  hm::ByteReader in(bytes, length > 0 ? size_t(length) : 0);
  // Bytes that arrive out of time order join the end of the melody rather than run back.
  const int32_t last = std::max(endTime, LastGroupTime());
  const double ticks = time * ticksPerSecond + 0.5;
  int32_t t = last;
  if (std::isfinite(ticks) && ticks > last) t = int32_t(std::min<double>(ticks, kMaxTicks));
  auto g = std::make_unique<MidiGroup>();
  g->time = t;
  g->delta = t - LastGroupTime();
  int rc = 0;
  while (in.left() > 0) {
    rc = ReadRawEvent(in, g.get());
    if (rc != 0) break;
  }
  if (!g->Empty()) {
    groups.push_back(std::move(g));
    endTime = t;
  }
  if (std::isfinite(time)) lastRawTime = time;
  return rc;
}

}  // namespace midiforge
