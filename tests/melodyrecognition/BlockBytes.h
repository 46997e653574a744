// Melody blocks of the project file written byte by byte, as fixtures and as expectations.
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Tonescan.h"

namespace tstest {

using Bytes = std::vector<uint8_t>;

// Builds melody blocks in the current and the older layout by appending plain values, low byte
// first, to a byte vector. The Put helpers do the appending, with floating-point values copied bit
// for bit, and both block builders start with a size that leaves out its own four bytes. WriteFile
// and ReadBytes carry such vectors to and from disk unchanged, and Get32 picks a value out of one.
inline void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void Put16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void PutF32(Bytes& b, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  Put32(b, u);
}
inline void PutF64(Bytes& b, double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  Put32(b, uint32_t(u));
  Put32(b, uint32_t(u >> 32));
}
// The index is not checked: b must hold four bytes from offset at onwards.
inline uint32_t Get32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

// The current layout; S is computed unless given.
inline Bytes CurrentBlock(int tempo, int meter, int key, const std::vector<int8_t>& pitches,
                          const std::vector<int16_t>& lengths, const std::vector<float>& deviations,
                          const std::vector<PitchNote>& notes, int64_t sizeField = -1,
                          int32_t fittedCount = -1, int32_t noteCount = -1) {
  Bytes b;
  const size_t n = pitches.size();
  // 20 covers the five fields after the size, then come 1 + 2 + 4 bytes per fitted entry and 8 per
  // note. Two entries and one note give 20 + 14 + 8 = 42. The sum holds only if lengths and
  // deviations are as long as pitches.
  const uint32_t s = uint32_t(20 + 7 * n + 8 * notes.size());
  Put32(b, sizeField >= 0 ? uint32_t(sizeField) : s);
  Put32(b, uint32_t(tempo));
  Put32(b, uint32_t(meter));
  Put32(b, uint32_t(key));
  // -1 asks for the true count; another value, even a negative one, is written as given, so the
  // field can disagree with the data behind it.
  Put32(b, uint32_t(fittedCount != -1 ? fittedCount : int32_t(n)));
  for (int8_t p : pitches) b.push_back(uint8_t(p));
  for (int16_t l : lengths) Put16(b, uint16_t(l));
  for (float d : deviations) PutF32(b, d);
  Put32(b, uint32_t(noteCount != -1 ? noteCount : int32_t(notes.size())));
  for (const PitchNote& note : notes) {
    PutF32(b, note.pitch);
    Put32(b, uint32_t(note.length));
  }
  return b;
}

struct OlderTrack {
  std::vector<double> strengths, frequencies, pitches;
  double maxStrength = 0.0;
};

// The layout of project versions up to 0x4FFFF.
inline Bytes OlderBlock(int tempo, int meter, int fft, int framesPerBeat, const OlderTrack& track,
                        int key, const std::vector<PitchNote>& notes) {
  Bytes body;
  Put32(body, uint32_t(tempo));
  Put32(body, uint32_t(meter));
  Put32(body, uint32_t(fft));
  Put32(body, uint32_t(framesPerBeat));
  const size_t f = track.pitches.size();
  Put32(body, uint32_t(f));
  // Without frames the three arrays and both closing doubles are left out, and the note count
  // follows directly.
  if (f > 0) {
    for (double v : track.strengths) PutF64(body, v);
    for (double v : track.frequencies) PutF64(body, v);
    for (double v : track.pitches) PutF64(body, v);
    PutF64(body, track.maxStrength);
    PutF64(body, -1.0);
  }
  // The note count comes before the key here, while the current layout has the key near its start.
  Put32(body, uint32_t(notes.size()));
  Put32(body, uint32_t(key));
  for (const PitchNote& note : notes) {
    PutF32(body, note.pitch);
    Put32(body, uint32_t(note.length));
  }
  Bytes b;
  Put32(b, uint32_t(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace tstest
