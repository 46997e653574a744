// Composed MIDI data as the engine keeps it: channel events in tick order at 192 ticks a
// quarter note, read from Standard MIDI File track chunks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace audiomotor {

constexpr int kTicksPerQuarter = 192;
constexpr int kSampleRate = 44100;

struct MidiEvent {
  uint32_t tick;
  uint8_t status;  // channel message status (0x80-0xEF)
  uint8_t d1;
  uint8_t d2;
  uint8_t track;   // index of the chunk it came from
};

struct Sequence {
  std::vector<MidiEvent> events;  // sorted by tick, chunk order kept for equal ticks
  std::vector<std::vector<uint8_t>> chunks;  // each MTrk chunk's body, as given
  std::vector<std::string> names;            // track names (may be empty)
  uint32_t lastTick = 0;
};

// Reads MTrk chunks, optionally after an MThd header (whose division is then honoured).
// False, with a reason, for damaged data; nothing is read past length.
bool ParseSmf(const uint8_t* data, size_t length, Sequence& out, std::string& why);

// Quarter notes of one bar for a meter index (0 4/4, 1 3/4, 2 2/4, 3 6/8).
int QuartersPerBar(int meter);
inline uint32_t TicksPerBar(int meter) { return uint32_t(QuartersPerBar(meter) * kTicksPerQuarter); }
inline double TickToSeconds(double tick, int bpm) { return tick * 60.0 / (kTicksPerQuarter * double(bpm)); }
inline int64_t TickToSample(double tick, int bpm) {
  return int64_t(TickToSeconds(tick, bpm) * kSampleRate + 0.5);
}
inline double SampleToTick(int64_t sample, int bpm) {
  return double(sample) * kTicksPerQuarter * bpm / (60.0 * kSampleRate);
}

// A whole Standard MIDI File (format 1, 192 ticks a quarter) from a conductor track and
// track bodies.
std::vector<uint8_t> BuildSmf(const std::vector<std::vector<uint8_t>>& bodies);

}  // namespace audiomotor
