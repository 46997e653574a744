/*
 * Reads and writes the bytes of Standard MIDI Files. A caller takes the header, then chunk after
 * chunk, and gives a track's body to SmfTrackReader, where ReadDelta and ReadEvent alternate and
 * running status is carried from event to event. Chunk and event results point into the input, so
 * it must outlive them. For output, RoomWriter and BoundedWriter share the same encoders but
 * differ when space runs out: the first refuses just the write at hand, the second stays failed.
 */
#include "Smf.h"

#include <algorithm>

namespace hm {

const char* SmfRefusalText(SmfRefusal r) {
  switch (r) {
    case SmfRefusal::None: return "";
    case SmfRefusal::DeltaTime: return "bad delta time";
    case SmfRefusal::EventCutOff: return "event cut off";
    case SmfRefusal::NoStatus: return "data without a status";
    case SmfRefusal::DataRange: return "data byte out of range";
    case SmfRefusal::MetaCutOff: return "meta event cut off";
    case SmfRefusal::SysExCutOff: return "system exclusive cut off";
    case SmfRefusal::HeaderCutOff: return "header cut off";
    case SmfRefusal::ChunkHeaderCutOff: return "chunk header cut off";
    case SmfRefusal::ChunkCutOff: return "chunk cut off";
  }
  return "";
}

// Seven bits a byte, highest group first, with the top bit set while more follow: 0x81 0x48 gives
// (1 << 7) | 0x48 = 200. On failure the bytes taken stay taken and value holds a partial number.
bool ReadVlq(ByteReader& in, uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (!in.Has(1)) return false;
    uint8_t b = in.U8();
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

// Groups come out low first, so they are collected in tmp and turned round: 200 gives 0x48, 0x81,
// written as 0x81 0x48. Zero still takes one byte. From 0x10000000 on the result is five bytes,
// which ReadVlq refuses.
size_t EncodeVlq(uint32_t v, uint8_t out[5]) {
  uint8_t tmp[5];
  size_t n = 0;
  tmp[n++] = uint8_t(v & 0x7F);
  while (v >>= 7) tmp[n++] = uint8_t(0x80 | (v & 0x7F));
  for (size_t i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return n;
}

void PutVarLen(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[5];
  size_t n = EncodeVlq(v, b);
  out.insert(out.end(), b, b + n);
}

// Numbers 91 to 101 lie between the last two ranges and are kept.
bool UnkeptController(uint8_t c) {
  return c == 3 || c == 9 || (c >= 12 && c <= 15) || (c >= 20 && c <= 31) || c == 35 || c == 41 ||
         (c >= 46 && c <= 63) || (c >= 85 && c <= 90) || (c >= 102 && c <= 119);
}

SmfRefusal ReadSmfChannel(ByteReader& in, uint8_t b, uint8_t& running, SmfEvent& e) {
  e = SmfEvent();
  e.kind = SmfEventKind::Channel;
  if (b & 0x80) {
    e.status = b;
    if (!in.Has(1)) return SmfRefusal::EventCutOff;
    e.d1 = in.U8();
  } else {
    // Zero stands for no running status, which is also what ReadEvent leaves behind after a meta,
    // system exclusive or system event.
    if (!running) return SmfRefusal::NoStatus;
    e.status = running;
    e.d1 = b;
  }
  if (HasTwoDataBytes(e.status)) {
    if (!in.Has(1)) return SmfRefusal::EventCutOff;
    e.d2 = in.U8();
  }
  if ((e.d1 | e.d2) & 0x80) return SmfRefusal::DataRange;
  running = e.status;  // only a whole message sets it: a recording goes on after a refused one
  return SmfRefusal::None;
}

bool SmfTrackReader::ReadDelta(uint32_t& ticks) {
  if (!ReadVlq(in_, ticks)) return Refuse(SmfRefusal::DeltaTime);
  return true;
}

bool SmfTrackReader::ReadEvent(SmfEvent& e) {
  if (!in_.Has(1)) return Refuse(SmfRefusal::EventCutOff);
  uint8_t b = in_.U8();
  if (b < 0xF0) {
    SmfRefusal r = ReadSmfChannel(in_, b, running_, e);
    return r == SmfRefusal::None ? true : Refuse(r);
  }
  e = SmfEvent();
  e.status = b;
  running_ = 0;
  if (b == 0xFF || b == 0xF0 || b == 0xF7) {
    bool meta = b == 0xFF;
    SmfRefusal cut = meta ? SmfRefusal::MetaCutOff : SmfRefusal::SysExCutOff;
    e.kind = meta ? SmfEventKind::Meta : SmfEventKind::SysEx;
    if (meta) {
      if (!in_.Has(1)) return Refuse(cut);
      e.metaType = in_.U8();
    }
    size_t at = in_.pos();
    if (!ReadVlq(in_, e.length) || !in_.Has(e.length)) return Refuse(cut);
    e.lengthSize = uint8_t(in_.pos() - at);
    e.data = in_.here();
    in_.Skip(e.length);
    return true;
  }
  e.kind = SmfEventKind::System;
  return true;
}

bool SmfTrackReader::Skip(size_t n) {
  if (!in_.Skip(n)) return Refuse(SmfRefusal::EventCutOff);
  return true;
}

SmfRefusal ReadSmfHeader(ByteReader& in, SmfHeader& h) {
  h = SmfHeader();
  if (!in.Has(8)) return SmfRefusal::HeaderCutOff;
  in.Skip(4);
  h.length = in.U32();
  // The three words below need six bytes; a longer header is accepted and its surplus skipped at
  // the end.
  if (h.length < 6 || !in.Has(h.length)) return SmfRefusal::HeaderCutOff;
  h.format = in.U16();
  h.tracks = in.U16();
  h.division = in.U16();
  in.Skip(h.length - 6);
  return SmfRefusal::None;
}

bool SmfChunk::IsTrack() const { return id && std::equal(id, id + 4, "MTrk"); }

SmfRefusal ReadSmfChunk(ByteReader& in, SmfChunk& c) {
  c = SmfChunk();
  if (!in.Has(8)) return SmfRefusal::ChunkHeaderCutOff;
  c.id = in.here();
  in.Skip(4);
  c.length = in.U32();
  // id and length are already filled when the body is cut off, while body stays null.
  if (!in.Has(c.length)) return SmfRefusal::ChunkCutOff;
  c.body = in.here();
  in.Skip(c.length);
  return SmfRefusal::None;
}

// ---- Writing ----

bool RoomWriter::Put(const void* p, size_t n) {
  // Comparing with room_ - n avoids a sum that could wrap, and the first test keeps that
  // subtraction from going below zero.
  if (n > room_ || w_.size() > room_ - n) return false;
  w_.Bytes(p, n);
  return true;
}

namespace {
// The n low bytes of v, high byte first, into b.
const uint8_t* BigEndian(uint32_t v, int n, uint8_t b[4]) {
  for (int i = 0; i < n; ++i) b[i] = uint8_t(v >> (8 * (n - 1 - i)));
  return b;
}
}  // namespace

bool RoomWriter::Be16(uint16_t v) {
  uint8_t b[4];
  return Put(BigEndian(v, 2, b), 2);
}
bool RoomWriter::Be24(uint32_t v) {
  uint8_t b[4];
  return Put(BigEndian(v, 3, b), 3);
}
bool RoomWriter::Be32(uint32_t v) {
  uint8_t b[4];
  return Put(BigEndian(v, 4, b), 4);
}

bool RoomWriter::Vlq(uint32_t v) {
  uint8_t b[5];
  return Put(b, EncodeVlq(v, b));
}

void BoundedWriter::Be16(uint16_t v) {
  uint8_t b[4];
  Bytes(BigEndian(v, 2, b), 2);
}
void BoundedWriter::Be24(uint32_t v) {
  uint8_t b[4];
  Bytes(BigEndian(v, 3, b), 3);
}
void BoundedWriter::Be32(uint32_t v) {
  uint8_t b[4];
  Bytes(BigEndian(v, 4, b), 4);
}

void BoundedWriter::Vlq(uint32_t v) {
  uint8_t b[5];
  // Without the mask a number of 29 bits or more would take a fifth byte, which ReadVlq does not
  // accept.
  Bytes(b, EncodeVlq(v & 0x0FFFFFFF, b));
}

void BoundedWriter::Bytes(const void* p, size_t n) {
  if (!ok_ || room() < n) {
    ok_ = false;
    return;
  }
  if (n) std::memcpy(buf_ + pos_, p, n);
  pos_ += n;
}

void BoundedWriter::PatchBe32(size_t at, uint32_t v) {
  if (at + 4 > cap_) return;
  PutBe32(buf_ + at, v);
}

}  // namespace hm
