/*
 * Makes test signals by two routes. Spectra can be written directly, as triangular peaks in a
 * vector of magnitudes with seeded noise added on top. Or a melody is rendered to audio sample by
 * sample, and frames of it are windowed and transformed with FFTW. Random values come from
 * generators seeded by the caller, so a run can be repeated. FFT magnitudes are not normalised, so
 * they are on another scale than the peak heights.
 */
#include "Synth.h"

#include <fftw3.h>

#include <cmath>
#include <random>

namespace tstest {

double BinOfPitch(double pitch, int fftSize) {
  // Pitch 69 is 440 Hz: at 4096 points it lies at bin 40.87, and pitch 81 at twice that.
  return fftSize * 440.0 / kRate * std::pow(2.0, (pitch - 69.0) / 12.0);
}

void AddPeak(std::vector<float>& s, double x, double h) {
  int lo = int(std::floor(x - 2.0)), hi = int(std::ceil(x + 2.0));
  for (int k = lo; k <= hi; ++k) {
    // Bins outside the spectrum are skipped, so harmonics beyond the top bin add nothing.
    if (k < 0 || k >= int(s.size())) continue;
    // With x = 10.25 and h = 1, bins 9 to 12 get 0.375, 0.875, 0.625 and 0.125; bins 8 and 13 come
    // out negative and are dropped below.
    double v = h * (1.0 - std::fabs(k - x) / 2.0);
    if (v > 0) s[size_t(k)] += float(v);
  }
}

std::vector<float> ToneSpectrum(int fftSize, double x, const std::vector<double>& amplitudes) {
  std::vector<float> s(size_t(fftSize / 2 + 1), 0.0f);
  for (size_t m = 0; m < amplitudes.size(); ++m) AddPeak(s, x * double(m + 1), amplitudes[m]);
  return s;
}

void AddNoise(std::vector<float>& s, double level, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, level);
  for (float& v : s) v += float(u(rng));
}

std::vector<float> RenderHum(const std::vector<HumNote>& notes, double tempo,
                             const HumStyle& style, double trailingBeats) {
  const double sixteenth = 60.0 / tempo / 4.0;
  int64_t total16 = 0;
  for (const HumNote& n : notes) total16 += n.sixteenths;
  const double seconds = total16 * sixteenth + trailingBeats * 60.0 / tempo;
  std::vector<float> audio(size_t(seconds * kRate) + 1, 0.0f);
  std::mt19937 rng(style.seed);
  std::normal_distribution<double> gauss(0.0, 1.0);
  static const double kHarmonics[] = {1.0, 0.55, 0.35, 0.2, 0.12, 0.06};
  // The phase is summed per sample and carried across notes, so a gliding pitch bends the wave
  // without jumps.
  double phase = 0.0;
  int64_t at = 0;
  int previous = -1;
  for (const HumNote& n : notes) {
    // Rounded down per note: at tempo 120 a sixteenth is 5512.5 samples and becomes 5512. The
    // fractions lost lengthen the tail.
    const int64_t len = int64_t(n.sixteenths * sixteenth * kRate);
    // Only a sounding note after a sounding note has a breath, and it is taken out of the note's
    // own length.
    const int64_t breath = previous >= 0 && n.pitch >= 0 ? int64_t(style.breath * kRate) : 0;
    for (int64_t i = 0; i < len && at + i < int64_t(audio.size()); ++i) {
      const double t = double(i) / kRate;
      double sample = 0.0;
      if (n.pitch >= 0 && i >= breath) {
        const double tn = double(i - breath) / kRate;
        double pitch = n.pitch + style.detune +
                       style.vibratoDepth * std::sin(2.0 * M_PI * style.vibratoRate * t) -
                       style.scoop * std::exp(-tn / style.scoopTime);
        const double f = 440.0 * std::pow(2.0, (pitch - 69.0) / 12.0);
        phase += 2.0 * M_PI * f / kRate;
        const double attack = std::min(1.0, tn / 0.015);
        const double release = std::min(1.0, double(len - i) / (0.01 * kRate));
        for (size_t h = 0; h < sizeof kHarmonics / sizeof kHarmonics[0]; ++h)
          sample += kHarmonics[h] * std::sin(double(h + 1) * phase);
        // The harmonic weights add up to 2.28, so the voice stays within 0.57.
        sample *= 0.25 * attack * release;
      } else if (n.pitch >= 0) {
        // A breath: soft noise.
        sample = 0.01 * gauss(rng);
      }
      audio[size_t(at + i)] = float(sample + style.noise * gauss(rng));
    }
    at += len;
    previous = n.pitch;
  }
  for (int64_t i = at; i < int64_t(audio.size()); ++i)
    audio[size_t(i)] = float(style.noise * gauss(rng));
  return audio;
}

struct SpectrumMaker::Impl {
  float* in = nullptr;
  fftwf_complex* out = nullptr;
  fftwf_plan plan = nullptr;
  std::vector<float> window;
};

SpectrumMaker::SpectrumMaker(int fftSize) : fft_(fftSize), impl_(new Impl) {
  impl_->in = fftwf_alloc_real(size_t(fftSize));
  impl_->out = fftwf_alloc_complex(size_t(fftSize / 2 + 1));
  // The plan is bound to these two buffers, so they must stay in place as long as it is executed.
  impl_->plan = fftwf_plan_dft_r2c_1d(fftSize, impl_->in, impl_->out, FFTW_ESTIMATE);
  impl_->window.resize(size_t(fftSize));
  // Dividing by fftSize puts the window's peak of 1 exactly on the centre sample.
  for (int i = 0; i < fftSize; ++i)
    impl_->window[size_t(i)] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * i / fftSize));
}

SpectrumMaker::~SpectrumMaker() {
  fftwf_destroy_plan(impl_->plan);
  fftwf_free(impl_->in);
  fftwf_free(impl_->out);
}

void SpectrumMaker::Frame(const std::vector<float>& audio, int64_t centre, std::vector<float>& out) {
  // For centre 0 the first half of the frame lies before the audio and reads as zeros.
  const int64_t first = centre - fft_ / 2;
  for (int i = 0; i < fft_; ++i) {
    int64_t k = first + i;
    float v = k >= 0 && k < int64_t(audio.size()) ? audio[size_t(k)] : 0.0f;
    impl_->in[i] = v * impl_->window[size_t(i)];
  }
  fftwf_execute(impl_->plan);
  out.resize(size_t(fft_ / 2 + 1));
  for (int k = 0; k <= fft_ / 2; ++k) {
    double re = impl_->out[k][0], im = impl_->out[k][1];
    out[size_t(k)] = float(std::sqrt(re * re + im * im));
  }
}

}  // namespace tstest
