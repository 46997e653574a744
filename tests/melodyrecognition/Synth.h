// Test signals: magnitude spectra built bin by bin, and hummed melodies rendered as audio at
// 44,100 Hz and turned into magnitude spectra with an FFT.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace tstest {

constexpr int kRate = 44100;

// Bin of a fractional MIDI pitch at an FFT size.
double BinOfPitch(double pitch, int fftSize);

// A peak of height h centred at fractional bin x, falling linearly to 0 two bins away: the
// shape whose three-bin interpolation gives x back exactly.
void AddPeak(std::vector<float>& spectrum, double x, double h);

// fft/2 + 1 magnitudes: a fundamental at bin x with amplitudes[0], its harmonic m + 1 at
// (m + 1) * x with amplitudes[m].
std::vector<float> ToneSpectrum(int fftSize, double x, const std::vector<double>& amplitudes);

void AddNoise(std::vector<float>& spectrum, double level, uint32_t seed);

// One note of a hummed melody: MIDI pitch (-1 for a rest) and length in sixteenths.
struct HumNote {
  int pitch;
  int sixteenths;
};

struct HumStyle {
  double detune = 0.0;         // semitones, the whole melody
  double vibratoDepth = 0.25;  // semitones
  double vibratoRate = 5.5;    // Hz
  double scoop = 0.7;          // semitones below at a note's start, gliding up
  double scoopTime = 0.04;     // seconds
  double breath = 0.05;        // seconds of breath before each note that follows a note
  double noise = 0.004;        // background noise amplitude (the voice peaks near 0.5)
  uint32_t seed = 1;
};

// The melody rendered as mono audio at tempo, followed by trailingBeats of background noise.
std::vector<float> RenderHum(const std::vector<HumNote>& notes, double tempo,
                             const HumStyle& style, double trailingBeats = 1.0);

// Hann-windowed magnitude spectra of frames centred every hop samples.
class SpectrumMaker {
 public:
  explicit SpectrumMaker(int fftSize);
  ~SpectrumMaker();
  // Magnitudes (fft/2 + 1) of the frame centred at sample centre.
  void Frame(const std::vector<float>& audio, int64_t centre, std::vector<float>& out);
  int fftSize() const { return fft_; }

 private:
  struct Impl;
  int fft_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tstest
