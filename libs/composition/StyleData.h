// Style data: the track event lists every style part is made of, the decoded style objects,
// and the "KSD" codec that turns a style blob (zlib over a big-endian byte string) into those
// objects and back. Self-contained: the composition library, its tests and the local online
// service (which builds its starter catalogue with it) all link the static library `styledata`.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <vector>

#include "Smf.h"

namespace arrangix {

// Result codes shared with the composition library's exports.
constexpr int32_t kErrBadData = int32_t(0x80000000);
constexpr int32_t kErrPartFailed = int32_t(0x80000001);
constexpr int32_t kErrNoRoom = int32_t(0x80000002);
constexpr int32_t kErrNoTrack = int32_t(0x80000003);
constexpr int32_t kErrBadEvent = int32_t(0x80000004);
constexpr int32_t kErrNoSource = int32_t(0x80000005);
constexpr int32_t kErrMeterMismatch = int32_t(0x80000006);
constexpr int32_t kErrOpenFailed = int32_t(0x80000009);
constexpr int32_t kErrNoStyle = int32_t(0x8000000B);
constexpr int32_t kErrNoSegment = int32_t(0x8000000D);

constexpr int kTicksPerQuarter = 192;
constexpr uint8_t kNotSet = 255;
constexpr uint8_t kMeterNotSet = 4;
constexpr size_t kMaxStyleText = 999999;   // longest uncompressed style string
constexpr size_t kWorkBufferSize = 1000000;

// zlib's own prototypes of compress and uncompress (Bytef*, uLongf*, const Bytef*, uLong).
using ZCompressFn = int (*)(unsigned char* dest, unsigned long* destLen, const unsigned char* source,
                            unsigned long sourceLen);

// One note event. In a template track start and end are ticks (end -1 while open); a note-off
// is a shared record with velocity 0.
struct NoteEvent {
  uint8_t pitch = 0;
  uint8_t velocity = 0;
  int32_t start = 0;
  int32_t end = -1;
};

// A channel event other than a note: status with channel bits 0, and its data bytes.
struct ControlEvent {
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
};

// A list of pointers that keeps its first few entries inline: most moments hold few events,
// and a song holds many moments.
template <typename T, size_t N>
class SmallList {
 public:
  SmallList() = default;
  SmallList(const SmallList& o) { *this = o; }
  SmallList& operator=(const SmallList& o) {
    if (this != &o) {
      clear();
      for (T v : o) push_back(v);
    }
    return *this;
  }
  ~SmallList() {
    if (data_ != inline_) delete[] data_;
  }
  using iterator = T*;
  using const_iterator = const T*;
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  std::reverse_iterator<T*> rbegin() { return std::reverse_iterator<T*>(end()); }
  std::reverse_iterator<T*> rend() { return std::reverse_iterator<T*>(begin()); }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& front() { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  void clear() { size_ = 0; }
  void push_back(T v) {
    Grow();
    data_[size_++] = v;
  }
  T* insert(T* pos, T v) {
    size_t at = size_t(pos - data_);
    Grow();
    for (size_t i = size_; i > at; --i) data_[i] = data_[i - 1];
    data_[at] = v;
    ++size_;
    return data_ + at;
  }
  T* erase(T* pos) {
    size_t at = size_t(pos - data_);
    for (size_t i = at; i + 1 < size_; ++i) data_[i] = data_[i + 1];
    --size_;
    return data_ + at;
  }

 private:
  void Grow() {
    if (size_ < cap_) return;
    T* bigger = new T[cap_ * 2];
    for (size_t i = 0; i < size_; ++i) bigger[i] = data_[i];
    if (data_ != inline_) delete[] data_;
    data_ = bigger;
    cap_ *= 2;
  }
  T inline_[N];
  T* data_ = inline_;
  size_t size_ = 0;
  size_t cap_ = N;
};

// The events of one moment. The lists do not own their records: the track's pools do.
struct TimeSlot {
  int32_t delta = 0;
  int32_t tick = 0;
  SmallList<NoteEvent*, 4> notes;
  SmallList<ControlEvent*, 3> controls;
  bool Empty() const { return notes.empty() && controls.empty(); }
};

struct OpenNote {
  NoteEvent* note;
  TimeSlot* slot;
};

// Lower-level writer that never writes past its capacity; a write that does not fit marks
// the writer failed and is dropped.
using hm::BoundedWriter;

// A plain track (the composer's output). Parse reads a Standard MIDI File track body at any
// resolution into time slots of 192 ticks per quarter; Write writes the slots back.
class CTrack {
 public:
  CTrack();
  virtual ~CTrack();
  CTrack(const CTrack&) = delete;
  CTrack& operator=(const CTrack&) = delete;

  // 1 end of track met, 2 a conductor's own stop, 0 end position reached, or an error.
  virtual int Parse(int end, const uint8_t* data, int* position, int sourceTicksPerQuarter);
  // Writes the slots as a track body; with chunkHeader an "MTrk" chunk named after the
  // instrument. 0 or kErrNoRoom.
  virtual int Write(int capacity, uint8_t* buffer, uint32_t* position, bool chunkHeader) const;
  virtual bool IsTemplate() const { return false; }
  // A meta event but the end of the track: 0, 1, 2 or an error.
  virtual int ReadMeta(const hm::SmfEvent& meta);
  virtual NoteEvent* MakeNote(uint8_t pitch, uint8_t velocity, int32_t tick);
  virtual ControlEvent* MakeControl(uint8_t status, uint8_t data1, uint8_t data2);

  void Reset();
  bool DropIfEmpty();
  void DropOpenNotes();
  // The shared note-off record of a pitch, made on first use.
  NoteEvent* NoteOff(uint8_t pitch);
  // A control record with these bytes from the pool, searched from the newest, or a new one.
  ControlEvent* PoolControl(uint8_t status, uint8_t data1, uint8_t data2);
  // A new control record in the pool (never shared with an earlier one).
  ControlEvent* NewControl(uint8_t status, uint8_t data1, uint8_t data2);
  // Takes a note record out of a slot and out of the note pool and frees it.
  void RemoveNote(NoteEvent* note, TimeSlot* slot);
  bool HasNotes() const { return !notes.empty(); }
  TimeSlot* AppendSlot(int32_t delta, int32_t tick);

  uint8_t channel = kNotSet;
  uint8_t program = kNotSet;
  uint8_t volume = kNotSet;
  uint8_t pan = kNotSet;
  uint8_t key = 0;
  int32_t length = 0;
  // The lists hold records of the track's own stores, which live as long as the track.
  std::vector<NoteEvent*> notes;
  std::vector<NoteEvent*> noteOffs;
  std::vector<ControlEvent*> controls;
  std::vector<TimeSlot*> slots;
  std::vector<OpenNote> openNotes;

  TimeSlot* NewSlot(int32_t delta, int32_t tick);

 protected:
  NoteEvent* NoteRecord(uint8_t pitch, uint8_t velocity, int32_t tick);
  NoteEvent* offByPitch_[128] = {};
  std::deque<TimeSlot> slotStore_;
  std::deque<NoteEvent> noteStore_;
  std::deque<ControlEvent> controlStore_;
  // Parse state that MakeControl looks at.
  bool parseSlotAppended_ = false;
};

// A track of a style: notes carry start and end ticks; control events are kept.
class CTemplateTrack : public CTrack {
 public:
  bool IsTemplate() const override { return true; }
  ControlEvent* MakeControl(uint8_t status, uint8_t data1, uint8_t data2) override;

  // Building a track without parsing (style authoring): a note from start to end, and a
  // control or program event at a tick. The length grows to the last note-off.
  void AddNote(int pitch, int velocity, int32_t start, int32_t end);
  void AddControl(int32_t tick, uint8_t status, uint8_t data1, uint8_t data2);
};

// Finds or makes the slot of a track at a tick, keeping the slots in time order. hint is the
// index to search from and is moved to the slot found.
TimeSlot* SlotAt(CTrack& track, int32_t tick, size_t& hint);

// The conductor track of an imported MIDI file: tempo and time signature only.
class CGlobalTrack : public CTrack {
 public:
  int ReadMeta(const hm::SmfEvent& meta) override;
  NoteEvent* MakeNote(uint8_t, uint8_t, int32_t) override { return nullptr; }
  ControlEvent* MakeControl(uint8_t, uint8_t, uint8_t) override { return nullptr; }

  uint8_t meter = kMeterNotSet;
  uint8_t clocksPerClick = 24;
  uint8_t thirtySecondsPerQuarter = 8;
  int32_t tempo = 0;
};

struct StyleSegment {
  int32_t length = 0;       // kinds 0, 1: longest track; kinds 2, 3: longest of variant 0
  int32_t minorLength = 0;  // kinds 2, 3: longest of variant 1
  uint8_t number = 0;
  std::vector<std::unique_ptr<CTemplateTrack>> variants[8];
  std::unique_ptr<CTemplateTrack> drumTrack;
};

// A decoded style.
class CStyle {
 public:
  CStyle(int32_t kind, int32_t id) : kind(kind), id(id) {}
  virtual ~CStyle();
  CStyle(const CStyle&) = delete;
  CStyle& operator=(const CStyle&) = delete;

  void Clear();
  StyleSegment* FindSegment(int segmentKind, int number) const;
  // Song header and conductor track (41 bytes). A tempo of 0 or less takes the style's, and
  // without one 500,000 µs per quarter.
  int WriteSongHeader(int capacity, uint8_t* buffer, uint32_t* position, int trackCount, int tempo) const;

  int32_t kind;
  int32_t id;
  uint16_t format = 1;
  uint16_t division = kTicksPerQuarter;
  int32_t tempo = 0;
  uint8_t meter = kMeterNotSet;
  uint8_t clocksPerClick = 24;
  uint8_t thirtySecondsPerQuarter = 8;
  std::vector<std::unique_ptr<StyleSegment>> segments[4];
};

class CStyleDecoder : public CStyle {
 public:
  using CStyle::CStyle;
  // Uncompresses and decodes a blob. On any error the style is left empty (Clear).
  int Decode(int length, const uint8_t* blob, ZCompressFn uncompressFn);
  // Decodes the uncompressed "KSD" string.
  int DecodeText(const uint8_t* text, size_t size);
};

class CStyleEncoder : public CStyleDecoder {
 public:
  using CStyleDecoder::CStyleDecoder;
  // *length: capacity in, blob length out (0 on failure).
  int Encode(uint8_t* output, uint32_t* length, ZCompressFn compressFn) const;
  // The uncompressed "KSD" string.
  int EncodeText(std::vector<uint8_t>& out) const;

  int32_t variantCount = 1;
};

class CStyleCreator : public CStyleEncoder {
 public:
  using CStyleEncoder::CStyleEncoder;
  // Keys of deleted segments kept for reuse: kind in the low 16 bits, number in the high.
  std::vector<uint32_t> freedSegments;
};

// General MIDI instrument name of a program 0 to 127.
const char* GmProgramName(int program);

}  // namespace arrangix
