#include "Sequence.h"

#include <algorithm>

#include "Bytes.h"

namespace am {

int QuartersPerBar(int meter) {
  switch (meter) {
    case 1: return 3;
    case 2: return 2;
    case 3: return 3;  // 6/8: six eighths
    default: return 4;
  }
}

void PutVarLen(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t tmp[5];
  int n = 0;
  tmp[n++] = v & 0x7F;
  while (v >>= 7) tmp[n++] = uint8_t(0x80 | (v & 0x7F));
  while (n) out.push_back(tmp[--n]);
}

static bool ReadVarLen(hm::ByteReader& r, uint32_t& v) {
  v = 0;
  for (int i = 0; i < 4; ++i) {
    if (!r.Has(1)) return false;
    uint8_t b = r.U8();
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

static bool ParseTrack(const uint8_t* p, size_t n, uint8_t index, double scale, Sequence& out,
                       std::string& why) {
  hm::ByteReader r(p, n, hm::Endian::Big);
  uint64_t tick = 0;
  uint8_t running = 0;
  while (r.left() > 0) {
    uint32_t delta;
    if (!ReadVarLen(r, delta)) { why = "bad delta time"; return false; }
    tick += delta;
    if (!r.Has(1)) { why = "event cut off"; return false; }
    uint8_t b = r.U8();
    if (b == 0xFF) {
      if (!r.Has(1)) { why = "meta event cut off"; return false; }
      uint8_t type = r.U8();
      uint32_t len;
      if (!ReadVarLen(r, len) || !r.Has(len)) { why = "meta event cut off"; return false; }
      if (type == 0x03 && out.names.size() > index) {
        out.names[index].assign(reinterpret_cast<const char*>(r.here()), len);
      }
      r.Skip(len);
      if (type == 0x2F) break;
      continue;
    }
    if (b == 0xF0 || b == 0xF7) {
      uint32_t len;
      if (!ReadVarLen(r, len) || !r.Has(len)) { why = "system exclusive cut off"; return false; }
      r.Skip(len);
      running = 0;
      continue;
    }
    uint8_t status, d1;
    if (b & 0x80) {
      if (b >= 0xF0) { why = "system message in a track"; return false; }
      status = b;
      if (!r.Has(1)) { why = "event cut off"; return false; }
      d1 = r.U8();
    } else {
      if (!running) { why = "data without a status"; return false; }
      status = running;
      d1 = b;
    }
    running = status;
    uint8_t d2 = 0;
    uint8_t kind = status & 0xF0;
    if (kind != 0xC0 && kind != 0xD0) {
      if (!r.Has(1)) { why = "event cut off"; return false; }
      d2 = r.U8();
    }
    if ((d1 | d2) & 0x80) { why = "data byte out of range"; return false; }
    uint64_t t = uint64_t(double(tick) * scale + 0.5);
    if (t > 0x7FFFFFFF) { why = "time out of range"; return false; }
    out.events.push_back({uint32_t(t), status, d1, d2, index});
    out.lastTick = std::max<uint32_t>(out.lastTick, uint32_t(t));
  }
  return true;
}

bool ParseSmf(const uint8_t* data, size_t length, Sequence& out, std::string& why) {
  out = Sequence();
  if (!data || length < 8) { why = "no data"; return false; }
  hm::ByteReader r(data, length, hm::Endian::Big);
  double scale = 1.0;
  if (std::equal(data, data + 4, "MThd")) {
    r.Skip(4);
    uint32_t hlen = r.U32();
    if (hlen < 6 || !r.Has(hlen)) { why = "header cut off"; return false; }
    r.U16();
    r.U16();
    uint16_t division = r.U16();
    if (division == 0 || (division & 0x8000)) { why = "division not in ticks a quarter"; return false; }
    scale = double(kTicksPerQuarter) / division;
    r.Skip(hlen - 6);
  }
  while (r.left() > 0) {
    if (!r.Has(8)) { why = "chunk header cut off"; return false; }
    const uint8_t* id = r.here();
    r.Skip(4);
    uint32_t len = r.U32();
    if (!r.Has(len)) { why = "chunk cut off"; return false; }
    if (std::equal(id, id + 4, "MTrk")) {
      if (out.chunks.size() >= 255) { why = "too many tracks"; return false; }
      uint8_t index = uint8_t(out.chunks.size());
      out.chunks.emplace_back(r.here(), r.here() + len);
      out.names.emplace_back();
      if (!ParseTrack(r.here(), len, index, scale, out, why)) return false;
    }
    r.Skip(len);
  }
  if (out.chunks.empty()) { why = "no track"; return false; }
  std::stable_sort(out.events.begin(), out.events.end(),
                   [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
  return true;
}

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

}  // namespace am
