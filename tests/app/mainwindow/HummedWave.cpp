/*
 * Synthesises a melody or silence as mono 16-bit samples and writes them as a WAVE file with both
 * channels alike. WriteHummedWave appends each note's samples behind the lead silence, and
 * ScaleTune makes a note list for it.
 */
#include "HummedWave.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>

namespace melodytest {

namespace {

constexpr uint32_t kRate = 44100;

void WriteWave(const std::string& path, const std::vector<int16_t>& mono) {
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) f.put(char(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) { f.put(char(v)), f.put(char(v >> 8)); };
  const auto frames = uint32_t(mono.size());
  f.write("RIFF", 4), u32(36 + frames * 4), f.write("WAVEfmt ", 8), u32(16), u16(1), u16(2), u32(kRate),
      u32(kRate * 4), u16(4), u16(16), f.write("data", 4), u32(frames * 4);
  for (int16_t s : mono) u16(uint16_t(s)), u16(uint16_t(s));
}

}  // namespace

void WriteHummedWave(const std::string& path, int tempo, double leadSeconds, const std::vector<HummedNote>& notes) {
  std::vector<int16_t> out(size_t(leadSeconds * kRate), 0);
  const double beat = 60.0 / tempo;
  for (const HummedNote& n : notes) {
    const auto frames = size_t(n.beats * beat * kRate);
    // Equal temperament from 440 Hz: pitch 69 gives 440 and 81 gives 880, while a rest keeps 0 and
    // yields zero samples.
    const double f0 = n.pitch ? 440.0 * std::pow(2.0, (n.pitch - 69) / 12.0) : 0.0;
    for (size_t i = 0; i < frames; ++i) {
      double v = 0.0;
      if (f0 > 0) {
        const double t = double(i) / kRate;
        // A soft attack and release, as a voice starts and ends a note.
        const double env = std::min({1.0, t / 0.02, (double(frames - i) / kRate) / 0.03});
        // The weights add up to 0.95, so scaled samples stay within 11400 and fit 16 bits.
        v = env * (0.6 * std::sin(2 * M_PI * f0 * t) + 0.25 * std::sin(4 * M_PI * f0 * t) +
                   0.1 * std::sin(6 * M_PI * f0 * t));
      }
      out.push_back(int16_t(std::lround(12000 * v)));
    }
  }
  WriteWave(path, out);
}

void WriteSilentWave(const std::string& path, double seconds) {
  WriteWave(path, std::vector<int16_t>(size_t(seconds * kRate), 0));
}

std::vector<HummedNote> ScaleTune(int bars, int beatsPerBar) {
  static const int kSteps[8] = {60, 62, 64, 65, 67, 65, 64, 62};
  std::vector<HummedNote> notes;
  // The very last note is forced to 60 so the tune ends on C: in 2 bars of 4, step 7 would
  // otherwise be 62.
  for (int b = 0; b < bars; ++b)
    for (int k = 0; k < beatsPerBar; ++k) notes.push_back({b == bars - 1 && k == beatsPerBar - 1 ? 60 : kSteps[(b * beatsPerBar + k) % 8], 1.0});
  return notes;
}

}  // namespace melodytest
