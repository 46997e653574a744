// Reading events into a track, the event filters, and inserting notes by time.
#include <algorithm>
#include <cmath>

#include "Midiforge.h"
#include "MidiforgeFile.h"
#include "Trace.h"

namespace midiforge {

namespace {

// At most four bytes, as a file can hold; a longer one is damage, not a number.
bool ReadVlq(hm::ByteReader& in, uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (!in.Has(1)) return false;
    uint8_t b = in.U8();
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

bool DroppedController(uint8_t c) {
  return c == 3 || c == 9 || (c >= 12 && c <= 15) || (c >= 20 && c <= 31) || c == 35 || c == 41 ||
         (c >= 46 && c <= 63) || (c >= 85 && c <= 90) || (c >= 102 && c <= 119);
}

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

int CMidiforgeTrack::ReadEvents(hm::ByteReader& in, double division) {
  if (!(division > 0)) return SM_ERR_FORMAT;
  const double scale = division == kDivision ? 1.0 : kDivision / division;
  RunState run;
  if (in.left() == 0) return 0;
  uint32_t d = 0;
  if (!ReadVlq(in, d)) return SM_ERR_FORMAT;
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
  while (in.left() > 0) {
    int rc = ReadEvent(in, cur.get(), run, false);
    if (rc == 1) {
      endTime = cur->time;
      if (!cur->Empty()) append();
      return 1;
    }
    if (rc != 0) {
      endTime = cur->time;
      return rc;
    }
    if (in.left() == 0) break;
    if (!ReadVlq(in, d)) return SM_ERR_FORMAT;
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

int CMidiforgeTrack::ReadEvent(hm::ByteReader& in, MidiGroup* group, RunState& run, bool raw) {
  const uint8_t b = in.U8();
  if (b < 0xF0) {
    uint8_t status, d1;
    if (b & 0x80) {
      status = b;
      if (!in.Has(1)) return SM_ERR_FORMAT;
      d1 = in.U8();
      if (d1 & 0x80) return SM_ERR_FORMAT;
    } else {
      if (!run.status) return SM_ERR_VALUE;
      status = run.status;
      d1 = b;
    }
    const uint8_t kind = status & 0xF0;
    const uint8_t ch = status & 0x0F;
    uint8_t d2 = 0;
    if (kind != 0xC0 && kind != 0xD0) {
      if (!in.Has(1)) return SM_ERR_FORMAT;
      d2 = in.U8();
      if (d2 & 0x80) return SM_ERR_FORMAT;
    }
    run.status = status;
    if (channel == 0xFF) {
      channel = ch;
    } else if (ch != channel) {
      DebugTrace("Redefine channel.");
    }
    if (kind == 0x80 || kind == 0x90) {
      AddNote(group, d1, kind == 0x80 ? 0 : d2);
    } else {
      if (kind == 0xC0 && program == 0xFF) program = d1;
      AddEvent(group, kind, d1, d2);
    }
    return 0;
  }

  if (b == 0xF0 && raw) {
    // A device's system exclusive runs to its end byte.
    run.status = 0;
    while (in.left() > 0 && in.U8() != 0xF7) {
    }
    return 0;
  }
  switch (b) {
    case 0xF0:
    case 0xF7: {
      if (raw) break;  // the end byte of a device's system exclusive
      // In a file both carry a length.
      run.status = 0;
      uint32_t len = 0;
      if (!ReadVlq(in, len) || !in.Skip(len)) return SM_ERR_FORMAT;
      return 0;
    }
    case 0xF2:
      run.status = 0;
      return in.Skip(2) ? 0 : SM_ERR_FORMAT;
    case 0xF1:
    case 0xF3:
      run.status = 0;
      return in.Skip(1) ? 0 : SM_ERR_FORMAT;
    case 0xFF: {
      run.status = 0;
      if (!in.Has(1)) return SM_ERR_FORMAT;
      if (*in.here() == 0x2F) {
        in.U8();
        if (!in.Has(1) || in.U8() != 0) return SM_ERR_FORMAT;
        return 1;
      }
      return HandleMeta(in);
    }
    default:
      break;
  }
  // One-byte messages. Real-time bytes from a device may come between the messages of a
  // running status and do not end it.
  if (!(raw && b >= 0xF8)) run.status = 0;
  return 0;
}

int CMidiforgeTrack::SkipMeta(hm::ByteReader& in) {
  uint32_t len = 0;
  if (!ReadVlq(in, len) || !in.Skip(len)) return SM_ERR_FORMAT;
  return 0;
}

int CMidiforgeTrack::HandleMeta(hm::ByteReader& in) {
  in.U8();  // type
  return SkipMeta(in);
}

int CGlobalTrack::HandleMeta(hm::ByteReader& in) {
  const uint8_t type = in.U8();
  if (type == 0x58) {
    if (!in.Has(1) || in.U8() != 4 || !in.Has(4)) return SM_ERR_FORMAT;
    const uint8_t n = in.U8(), p = in.U8();
    if (p == 3 && n == 6) {
      meter = 3;
    } else if (p == 2 && n == 2) {
      meter = 2;
    } else if (p == 2 && n == 3) {
      meter = 1;
    } else if (p == 2 && n == 4) {
      meter = 0;
    }
    clocksPerClick = in.U8();
    thirtySecondsPerQuarter = in.U8();
    return 0;
  }
  if (type == 0x51) {
    if (!in.Has(1) || in.U8() != 3 || !in.Has(3)) return SM_ERR_FORMAT;
    uint32_t v = uint32_t(in.U8()) << 16;
    v |= uint32_t(in.U8()) << 8;
    v |= in.U8();
    if (v == 0) return SM_ERR_FORMAT;  // would divide by zero
    if (tempo < 50) tempo = v;
    return 0;
  }
  return SkipMeta(in);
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
    if (DroppedController(d1)) return;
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
    rc = ReadEvent(in, g.get(), rawRun_, true);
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
