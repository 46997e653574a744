// The melody file object and its tracks: every event of a track is kept once in the track's
// own lists, and the track's groups (the events of one moment, by time) point into them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Bytes.h"
#include "Smf.h"

namespace midiforge {

constexpr int kDivision = 192;                 // ticks per quarter note inside the library
constexpr int kGrid = 16;                      // clean-up grid in ticks
constexpr int32_t kMaxTicks = 0x0FFFFFFF;      // the largest delta a file can hold
constexpr uint32_t kDefaultTempo = 500000;     // microseconds per quarter note, 120 per minute
constexpr uint8_t kMeterNone = 4;

struct MidiNote {
  uint8_t pitch;
  uint8_t velocity;  // 0 = note off
};
static_assert(sizeof(MidiNote) == 2);

struct MidiEvent {
  uint8_t kind;  // 0xA0 to 0xE0, without channel
  uint8_t d1;
  uint8_t d2;    // 0 for 0xC0 and 0xD0
};
static_assert(sizeof(MidiEvent) == 3);

struct MidiGroup {
  int32_t delta = 0;  // ticks since the previous group
  int32_t time = 0;   // absolute ticks
  std::vector<MidiNote*> notes;
  std::vector<MidiEvent*> events;
  bool Empty() const { return notes.empty() && events.empty(); }
};

// Output with a limit: a write that does not fit leaves the bytes as they are and fails.
using hm::RoomWriter;

// Reading state that lasts over one chunk, or over the whole of a recording.
struct RunState {
  uint8_t status = 0;  // last channel status, 0 = none to run on
};

class CMidiforgeTrack {
 public:
  CMidiforgeTrack() = default;
  CMidiforgeTrack(const CMidiforgeTrack&) = delete;
  CMidiforgeTrack& operator=(const CMidiforgeTrack&) = delete;

  // The chunk's events (the reader covers the chunk only) at the file's ticks per quarter
  // note: 0 chunk end reached, 1 end-of-track event read, or an error code.
  virtual int ReadEvents(hm::ByteReader& chunk, double division);
  virtual int WriteChunk(RoomWriter& out, bool withHeader);
  // A meta event but the end of the track: 0 continue, or an error code.
  virtual int HandleMeta(const hm::SmfEvent& meta);
  virtual void AddNote(MidiGroup* group, uint8_t pitch, uint8_t velocity);
  virtual void AddEvent(MidiGroup* group, uint8_t kind, uint8_t d1, uint8_t d2);
  virtual ~CMidiforgeTrack() = default;

  // Reduces the track to one note at a time on the 16-tick grid.
  void CleanMelody();
  // Entries (pitch or -1, length); written only when both arrays are given.
  int GetNotes(int* pitches, int* lengths) const;
  void InsertNote(uint8_t pitch, uint8_t velocity, int32_t time);
  int DecodeRaw(int length, const uint8_t* bytes, double time);
  void CutRange(int64_t start, int64_t end);
  bool HoldsNote() const;
  MidiGroup* AppendGroup(int32_t time);

  uint8_t channel = 0xFF;
  uint8_t program = 0xFF;
  uint8_t volume = 0xFF;
  int32_t endTime = 0;
  double lastRawTime = 0;
  double ticksPerSecond = 0;
  uint8_t cleaned = 0;
  std::deque<MidiNote> notes;
  std::deque<MidiEvent> events;
  std::vector<std::unique_ptr<MidiGroup>> groups;

 protected:
  // One event of a file's track into group: 0, 1 at the end of the track, or an error code.
  int ReadFileEvent(hm::SmfTrackReader& in, MidiGroup* group);
  // One message of a device's bytes (no delta times; system exclusive runs to its end byte).
  int ReadRawEvent(hm::ByteReader& in, MidiGroup* group);
  void TakeChannel(const hm::SmfEvent& e, MidiGroup* group);

 private:
  MidiNote* NewNote(uint8_t pitch, uint8_t velocity);
  void ForgetNote(size_t from, uint8_t pitch);
  int32_t LastGroupTime() const { return groups.empty() ? 0 : groups.back()->time; }

  MidiNote* latest_[128] = {};                       // newest note of each pitch
  std::unordered_map<uint32_t, MidiEvent*> eventIndex_;
  RunState rawRun_;                                  // running status over a recording
};

// The conductor track read from a file: tempo and time signature.
class CMidiforgeGlobalTrack : public CMidiforgeTrack {
 public:
  int HandleMeta(const hm::SmfEvent& meta) override;
  virtual void Finish() {}

  uint8_t meter = kMeterNone;
  uint8_t clocksPerClick = 24;
  uint8_t thirtySecondsPerQuarter = 8;
  uint32_t tempo = 0;
};

class CMidiforgeFile {
 public:
  CMidiforgeFile() = default;
  CMidiforgeFile(const CMidiforgeFile&) = delete;
  CMidiforgeFile& operator=(const CMidiforgeFile&) = delete;
  virtual ~CMidiforgeFile() = default;

  int Load(const uint8_t* data, size_t length, int* meterOut, int* tempoOut);
  // Division, meter and tempo; with a program below 128 the recording's melody track.
  void SetTiming(int meterIndex, int bpm, int div, int prog);
  void MakeMelodyTrack(const int8_t* pitches, const uint16_t* lengths, int count);
  int WriteHead(RoomWriter& out, int melodyTracks) const;
  // size null: write to the path; otherwise into the buffer of *size bytes.
  int OutputFile(char* out, int* size);

  uint16_t format = 1;
  uint16_t division = kDivision;
  uint32_t tempo = 0;
  uint8_t meter = kMeterNone;
  uint8_t clocksPerClick = 24;
  uint8_t thirtySecondsPerQuarter = 8;
  std::unique_ptr<CMidiforgeTrack> melody;
};

// Microseconds per quarter note for a tempo in beats per minute; 0 when it cannot be written.
uint32_t TempoMicros(int bpm);

}  // namespace midiforge
