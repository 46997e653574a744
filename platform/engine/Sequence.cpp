/*
 * Turns Standard MIDI File bytes into one time-ordered event list, and wraps track bodies into a
 * file again. ParseSmf takes the time scale from the header, then hands each track chunk to
 * ParseTrack, which appends to the shared Sequence; the events are sorted once all tracks are in.
 * After a failure the Sequence may be partly filled and unsorted, so the result counts only when
 * true is returned.
 */
#include "Sequence.h"

#include <algorithm>

#include "Bytes.h"
#include "Smf.h"

namespace audiomotor {

int QuartersPerBar(int meter) {
  switch (meter) {
    case 1: return 3;
    case 2: return 2;
    case 3: return 3;  // 6/8: six eighths
    default: return 4;
  }
}

static bool ParseTrack(const uint8_t* p, size_t n, uint8_t index, double scale, Sequence& out,
                       std::string& why) {
  hm::SmfTrackReader r(p, n);
  uint64_t tick = 0;
  while (!r.AtEnd()) {
    uint32_t delta;
    hm::SmfEvent e;
    // Taken before ReadEvent, so that the status from before a meta event can be put back after
    // it.
    uint8_t running = r.running();
    if (!r.ReadDelta(delta) || !r.ReadEvent(e)) {
      why = hm::SmfRefusalText(r.refusal());
      return false;
    }
    tick += delta;
    if (e.kind == hm::SmfEventKind::Meta) {
      r.SetRunning(running);  // the engine lets running status go on past a meta event
      if (e.metaType == 0x03 && out.names.size() > index) {
        out.names[index].assign(reinterpret_cast<const char*>(e.data), e.length);
      }
      if (e.metaType == 0x2F) break;
      continue;
    }
    if (e.kind == hm::SmfEventKind::SysEx) continue;
    if (e.kind == hm::SmfEventKind::System) { why = "system message in a track"; return false; }
    // The running total is scaled, not each delta, so rounding errors don't add up. At 480 ticks a
    // quarter the scale is 0.4: three deltas of 1 end at 1.2, rounded to 1, where rounding each
    // would give 0.
    uint64_t t = uint64_t(double(tick) * scale + 0.5);
    if (t > 0x7FFFFFFF) { why = "time out of range"; return false; }
    out.events.push_back({uint32_t(t), e.status, e.d1, e.d2, index});
    out.lastTick = std::max<uint32_t>(out.lastTick, uint32_t(t));
  }
  return true;
}

bool ParseSmf(const uint8_t* data, size_t length, Sequence& out, std::string& why) {
  out = Sequence();
  if (!data || length < 8) { why = "no data"; return false; }
  hm::ByteReader r(data, length, hm::Endian::Big);
  // Without a header the ticks are taken as 192 a quarter already.
  double scale = 1.0;
  if (std::equal(data, data + 4, "MThd")) {
    hm::SmfHeader h;
    hm::SmfRefusal refused = hm::ReadSmfHeader(r, h);
    if (refused != hm::SmfRefusal::None) { why = hm::SmfRefusalText(refused); return false; }
    if (h.division == 0 || (h.division & 0x8000)) { why = "division not in ticks a quarter"; return false; }
    scale = double(kTicksPerQuarter) / h.division;
  }
  while (r.left() > 0) {
    hm::SmfChunk c;
    hm::SmfRefusal refused = hm::ReadSmfChunk(r, c);
    if (refused != hm::SmfRefusal::None) { why = hm::SmfRefusalText(refused); return false; }
    if (c.IsTrack()) {
      // MidiEvent keeps the track in one byte, so indexes must fit it.
      if (out.chunks.size() >= 255) { why = "too many tracks"; return false; }
      uint8_t index = uint8_t(out.chunks.size());
      out.chunks.emplace_back(c.body, c.body + c.length);
      out.names.emplace_back();
      if (!ParseTrack(c.body, c.length, index, scale, out, why)) return false;
    }
  }
  if (out.chunks.empty()) { why = "no track"; return false; }
  std::stable_sort(out.events.begin(), out.events.end(),
                   [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
  return true;
}

// Bodies are written unchanged, so their deltas must already count 192 ticks a quarter.
std::vector<uint8_t> BuildSmf(const std::vector<std::vector<uint8_t>>& bodies) {
  hm::ByteWriter w(hm::Endian::Big);
  w.Bytes("MThd", 4);
  w.U32(6);
  w.U16(1);
  w.U16(uint16_t(bodies.size()));
  w.U16(kTicksPerQuarter);
  for (const auto& b : bodies) {
    w.Bytes("MTrk", 4);
    w.U32(uint32_t(b.size()));
    w.Bytes(b.data(), b.size());
  }
  return w.data();
}

}  // namespace audiomotor
