// Standard MIDI Files: the one reader and writer of their bytes (the header, chunks, delta
// times and track events) for every module that reads or writes track chunks. The reader never
// reads past what it was given and refuses with a reason; what a module accepts on top of the
// bytes (formats, meters, the end of a track, its result codes and trace texts) stays with the
// module.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Bytes.h"

namespace hm {

// Why the bytes were refused. The texts of SmfRefusalText are the engine's trace texts.
enum class SmfRefusal : uint8_t {
  None,
  DeltaTime,          // a delta time cut off, or longer than four bytes
  EventCutOff,        // a status or data byte missing
  NoStatus,           // a data byte with no running status to go on
  DataRange,          // a channel message's data byte of 0x80 or more
  MetaCutOff,         // a meta event's type, length or data cut off
  SysExCutOff,        // a system exclusive event's length or data cut off
  HeaderCutOff,       // the MThd header shorter than six bytes, or than its length
  ChunkHeaderCutOff,  // fewer than the eight bytes of a chunk's id and length
  ChunkCutOff,        // a chunk's body shorter than its length
};
const char* SmfRefusalText(SmfRefusal r);

// A variable-length number of at most four bytes, as a file can hold; a longer one is damage.
bool ReadVlq(ByteReader& in, uint32_t& value);
// The bytes of v as a variable-length number (one to five), into out; the count.
size_t EncodeVlq(uint32_t v, uint8_t out[5]);
void PutVarLen(std::vector<uint8_t>& out, uint32_t v);

inline bool HasTwoDataBytes(uint8_t status) {
  uint8_t kind = status & 0xF0;
  return kind != 0xC0 && kind != 0xD0;
}

// Controllers that a melody or a style part never keeps (undefined numbers, effect depths and
// the like); both the melody file and the style libraries drop them on reading.
bool UnkeptController(uint8_t controller);

enum class SmfEventKind : uint8_t { Channel, Meta, SysEx, System };

struct SmfEvent {
  SmfEventKind kind = SmfEventKind::Channel;
  uint8_t status = 0;  // channel status; 0xFF meta; 0xF0, 0xF7 system exclusive; 0xF1..0xFE
  uint8_t d1 = 0, d2 = 0;  // a channel message's data (d2 0 for one data byte)
  uint8_t metaType = 0;
  uint8_t lengthSize = 0;         // bytes of a meta or system exclusive length
  const uint8_t* data = nullptr;  // a meta or system exclusive event's data, in the track
  uint32_t length = 0;
};

// A channel message whose first byte b has been taken: a status byte, or under running status
// the first data byte. running is the running status, set by a message read whole.
SmfRefusal ReadSmfChannel(ByteReader& in, uint8_t b, uint8_t& running, SmfEvent& e);

// The events of one track chunk's body.
class SmfTrackReader {
 public:
  SmfTrackReader(const uint8_t* body, size_t size) : in_(body, size, Endian::Big) {}

  bool AtEnd() const { return in_.left() == 0; }
  size_t pos() const { return in_.pos(); }
  SmfRefusal refusal() const { return refusal_; }
  // Running status ends at a system exclusive, meta or system event, as the standard says.
  uint8_t running() const { return running_; }
  void SetRunning(uint8_t status) { running_ = status; }

  // The delta time before the next event.
  bool ReadDelta(uint32_t& ticks);
  // The next event. A system message (0xF1 to 0xFE but 0xF7) comes back as its status byte
  // alone: which bytes follow it in a track is the caller's rule (Skip).
  bool ReadEvent(SmfEvent& e);
  bool Skip(size_t n);

 private:
  bool Refuse(SmfRefusal r) {
    refusal_ = r;
    return false;
  }
  ByteReader in_;
  uint8_t running_ = 0;
  SmfRefusal refusal_ = SmfRefusal::None;
};

struct SmfHeader {
  uint32_t length = 0;  // of the header's data, six or more
  uint16_t format = 0, tracks = 0, division = 0;
};
// "MThd" and its data at the reader's position (the caller has seen the id); the reader moves
// past the header's whole length.
SmfRefusal ReadSmfHeader(ByteReader& in, SmfHeader& h);

struct SmfChunk {
  const uint8_t* id = nullptr;  // four bytes
  const uint8_t* body = nullptr;
  uint32_t length = 0;
  bool IsTrack() const;
};
// The chunk at the reader's position; the reader moves past its body.
SmfRefusal ReadSmfChunk(ByteReader& in, SmfChunk& c);

// A writer into a growing buffer that refuses to pass a room (the caller's buffer size).
class RoomWriter {
 public:
  explicit RoomWriter(size_t room) : room_(room) {}
  bool Put(const void* p, size_t n);
  bool Byte(uint8_t v) { return Put(&v, 1); }
  bool Be16(uint16_t v);
  bool Be24(uint32_t v);
  bool Be32(uint32_t v);
  bool Vlq(uint32_t v);
  void PatchBe32(size_t at, uint32_t v) { PutBe32(&w_.data()[at], v); }
  size_t size() const { return w_.size(); }
  const std::vector<uint8_t>& data() const { return w_.data(); }

 private:
  ByteWriter w_{Endian::Big};
  size_t room_;
};

// A writer into the caller's buffer of a given capacity from a given position; a write that
// does not fit fails this and every later write.
class BoundedWriter {
 public:
  BoundedWriter(uint8_t* buffer, size_t capacity, size_t pos) : buf_(buffer), cap_(capacity), pos_(pos) {}
  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  size_t room() const { return pos_ <= cap_ ? cap_ - pos_ : 0; }
  void U8(uint8_t v) { Bytes(&v, 1); }
  void Be16(uint16_t v);
  void Be24(uint32_t v);
  void Be32(uint32_t v);
  // Of the number's low 28 bits: four bytes at most.
  void Vlq(uint32_t v);
  void Bytes(const void* p, size_t n);
  void PatchBe32(size_t at, uint32_t v);

 private:
  uint8_t* buf_;
  size_t cap_;
  size_t pos_;
  bool ok_ = true;
};

}  // namespace hm
