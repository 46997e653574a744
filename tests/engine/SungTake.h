// A sung take made by code: a voice of harmonics with vibrato, a soft onset and a breath
// between notes, over a little noise; and bars of room noise with a breath before a take.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

struct Sung {
  int pitch;  // -1 a rest
  int quarters;
};

// How the voice sounds: harmonic h at 1 / h^rolloff, a linear onset of `attack` frames, the
// last 1300 frames (30 ms) of each note a breath; `tail` frames of quiet after the take.
struct VoiceShape {
  int harmonics = 5;
  int rolloff = 1;
  double amplitude = 0.25;
  double attack = 400;
  uint32_t seed = 7;
  size_t tail = 44100;
};

// Stereo at 44,100 Hz: the tune at tempo, vibrato of a fifth of a semitone at 5.5 Hz.
inline std::vector<float> SingTake(const std::vector<Sung>& tune, int tempo, const VoiceShape& v = {}) {
  constexpr double kPi = 3.14159265358979323846;
  std::vector<float> out;
  double phase = 0;
  uint32_t seed = v.seed;
  for (const Sung& n : tune) {
    size_t len = size_t(n.quarters * 60.0 / tempo * 44100);
    const size_t gap = 1300;
    double f0 = 440.0 * std::pow(2.0, (n.pitch - 69) / 12.0);
    for (size_t i = 0; i < len; ++i) {
      double t = double(i) / 44100;
      phase += 2 * kPi * f0 * std::pow(2.0, 0.2 / 12 * std::sin(2 * kPi * 5.5 * t)) / 44100;
      double env = n.pitch < 0 || i >= len - gap ? 0.0 : std::min(1.0, double(i) / v.attack);
      double s = 0;
      for (int h = 1; h <= v.harmonics; ++h) s += std::sin(h * phase) / std::pow(h, v.rolloff);
      seed = seed * 1664525 + 1013904223;
      float x = float(v.amplitude * env * s) + float((seed >> 9) / double(1 << 23) - 0.5) * 0.004f;
      out.push_back(x);
      out.push_back(x);
    }
  }
  out.resize(out.size() + v.tail * 2, 0.0f);
  return out;
}

// The take as a singer in a room gives it: `bars` bars of room noise first, the noise going on
// under the voice, and a breath drawn in just before the first sung note starts at `onset`
// frames into the take itself.
inline std::vector<float> InARoom(const std::vector<float>& take, int bars, double framesPerBar, size_t onset) {
  constexpr double kPi = 3.14159265358979323846;
  size_t lead = size_t(std::llround(bars * framesPerBar));
  std::vector<float> out(lead * 2, 0.0f);
  out.insert(out.end(), take.begin(), take.end());
  uint32_t seed = 3;
  double low = 0, band = 0;
  auto white = [&seed] {
    seed = seed * 1664525 + 1013904223;
    return (seed >> 9) / double(1 << 23) - 0.5;
  };
  // The room: hiss, mains hum and a little rumble, some 35 dB under the voice. (A louder
  // rumble makes the recogniser take a first note two octaves low.)
  for (size_t i = 0; i < out.size() / 2; ++i) {
    low += 0.02 * (white() - low);
    float x = float(0.01 * low + 0.006 * white() + 0.004 * std::sin(2 * kPi * 50 * double(i) / 44100));
    out[2 * i] += x;
    out[2 * i + 1] += x;
  }
  // The breath: 350 ms of airy noise swelling and falling, ending 40 ms before the voice.
  const size_t breath = 15435, before = 1764;
  size_t end = lead + onset > before ? lead + onset - before : 0;
  size_t start = end > breath ? end - breath : 0;
  for (size_t i = start; i < end; ++i) {
    double w = std::sin(kPi * double(i - start) / double(end - start));
    double x = white();
    band += 0.3 * (x - band);
    float s = float(0.12 * w * w * (x - band));
    out[2 * i] += s;
    out[2 * i + 1] += s;
  }
  return out;
}
