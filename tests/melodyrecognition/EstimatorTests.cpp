// The frame pitch estimator and the frame storage of the analyser.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "Synth.h"
#include "TonescanCore.h"
#include "TraceCapture.h"
#include "Winapi.h"

namespace {

using tstest::AddNoise;
using tstest::AddPeak;
using tstest::BinOfPitch;
using tstest::ToneSpectrum;

// Feeds synthetic spectra to the analyser and checks the fields derived from its settings, the
// pitch found in a single spectrum, and the storage of frames one after another. The estimator
// tests call EstimatePitch and IsPeak directly, while the storage tests go through StoreFrame,
// which runs on the same kind of tones and leaves pitch, frequency and strength in arrays indexed
// by frame. A tone is given as a fractional bin, and BinOfPitch turns a MIDI pitch into one.
// Memory bounds are checked with spectra laid against a protected page, where a stray read stops
// the program.
constexpr int kFft = 4096;

// The A4 bin is 440 Hz times 4096 over the 44100 Hz sample rate, which gives 40.87. A block is
// eight bars of frames: 48 frames times 4 beats times 8 bars is 1536.
TEST(Analyser, FieldsFollowTheFftSizeTempoAndMeter) {
  tonescan::MelodyAnalyser a(100, 0, kFft, 48);
  EXPECT_EQ(a.lowBin, 6);
  EXPECT_EQ(a.highBin, 334);
  EXPECT_NEAR(a.a4Bin, 40.87, 0.005);
  EXPECT_EQ(a.reserved, -1.0);
  EXPECT_EQ(a.noteCount, -1);
  EXPECT_EQ(a.key, -1);
  EXPECT_EQ(a.framesPerBlock, 48 * 4 * 8);
  // The first two rows stand on either side of the tempo limit: 120 still gives four notes to a
  // beat, 121 gives two. Meter 3 has two at tempo 60 as well as at 200, so tempo makes no
  // difference between those rows.
  struct Case {
    int tempo, meter, beatsPerBar, notesPerBeat;
  } cases[] = {{121, 0, 4, 2}, {120, 0, 4, 4}, {60, 3, 3, 2}, {200, 3, 3, 2},
               {90, 1, 3, 4},  {90, 2, 2, 4},  {130, 2, 2, 2}};
  for (const Case& c : cases) {
    tonescan::MelodyAnalyser b(c.tempo, c.meter, kFft, 48);
    EXPECT_EQ(b.beatsPerBar, c.beatsPerBar) << c.tempo << "/" << c.meter;
    EXPECT_EQ(b.notesPerBeat, c.notesPerBeat) << c.tempo << "/" << c.meter;
  }
}

TEST(Analyser, CreationArgumentsAreChecked) {
  EXPECT_TRUE(tonescan::ValidAnalyserArgs(100, 0, 4096, 48));
  // These are low values that must still pass: tempo 1, 64 points and one frame a beat, with the
  // last meter. The refusals below each break one argument and leave the others valid, so a
  // failure points at a single check.
  EXPECT_TRUE(tonescan::ValidAnalyserArgs(1, 3, 64, 1));
  EXPECT_FALSE(tonescan::ValidAnalyserArgs(100, 0, 4096, 0));
  EXPECT_FALSE(tonescan::ValidAnalyserArgs(100, -1, 4096, 48));
  EXPECT_FALSE(tonescan::ValidAnalyserArgs(100, 4, 4096, 48));
  EXPECT_FALSE(tonescan::ValidAnalyserArgs(0, 0, 4096, 48));
  EXPECT_FALSE(tonescan::ValidAnalyserArgs(-5, 0, 4096, 48));
  EXPECT_FALSE(tonescan::ValidAnalyserArgs(100, 0, 63, 48));
}

struct EstimateCase {
  const char* name;
  std::vector<float> spectrum;
  // Position in fractional bins, so 52.3 lies between bins 52 and 53 and the estimator has to
  // interpolate to find it.
  double expectedBin;  // 0: unvoiced
  double expectedStrength;
};

std::vector<EstimateCase> EstimateCases() {
  std::vector<EstimateCase> cases;
  const double a4 = BinOfPitch(69.0, kFft);
  cases.push_back({"pure tone with harmonics", ToneSpectrum(kFft, a4, {1.0, 0.5, 0.3}), a4, 0.0});
  cases.push_back({"tone between bins", ToneSpectrum(kFft, 52.3, {2.0, 0.8}), 52.3, 0.0});
  // A single peak with no harmonics above it must come out as unvoiced, however strong it is.
  cases.push_back({"lone spike", ToneSpectrum(kFft, a4, {1.0}), 0.0, 0.0});
  // The strongest peak is the second harmonic of a weaker one below it.
  cases.push_back({"second harmonic strongest", ToneSpectrum(kFft, 30.3, {0.5, 1.0, 0.2}), 30.3, 0.0});
  // The fundamental is at 24.6 and the strongest peak at three times that, 73.8. The estimator
  // must go down to a third of the strongest peak, not just to half.
  cases.push_back({"third harmonic strongest", ToneSpectrum(kFft, 24.6, {0.6, 0.5, 1.0}), 24.6, 0.0});
  cases.push_back({"silence", std::vector<float>(kFft / 2 + 1, 0.0f), 0.0, 0.0});
  std::vector<float> noisy = ToneSpectrum(kFft, 45.2, {1.0, 0.6, 0.4, 0.2});
  // The last argument is a fixed noise seed, which keeps the 0.05 tolerance in the test below
  // meaningful from run to run.
  AddNoise(noisy, 0.02, 7);
  cases.push_back({"tone in noise", noisy, 45.2, 0.0});
  return cases;
}

TEST(Estimator, CasesTable) {
  tonescan::MelodyAnalyser a(100, 0, kFft, 48);
  for (const EstimateCase& c : EstimateCases()) {
    double strength = -1.0;
    double bin = tonescan::EstimatePitch(a, c.spectrum.data(), &strength);
    double strongest = 0.0;
    // Strength is the largest value from lowBin up to but not including highBin. It is expected
    // for unvoiced spectra too: the lone spike returns bin 0 but keeps its strength, and silence
    // returns 0 for both.
    for (int k = a.lowBin; k < a.highBin; ++k) strongest = std::max(strongest, double(c.spectrum[k]));
    EXPECT_DOUBLE_EQ(strength, strongest) << c.name;
    if (c.expectedBin == 0.0) {
      EXPECT_EQ(bin, 0.0) << c.name;
    } else {
      // The noisy case moves the peak a little; the clean shapes come back exactly.
      double tolerance = std::string(c.name) == "tone in noise" ? 0.05 : 1e-4;
      EXPECT_NEAR(bin, c.expectedBin, tolerance) << c.name;
    }
  }
}

TEST(Estimator, PeakTestNeedsThePeakToStandOut) {
  tonescan::MelodyAnalyser a(100, 0, kFft, 48);
  std::vector<float> s(kFft / 2 + 1, 0.0f);
  AddPeak(s, 40.0, 1.0);
  EXPECT_TRUE(tonescan::IsPeak(a, s.data(), 40, 0.08));
  // A broad plateau: neither the mean test nor the walk finds a peak.
  std::vector<float> plateau(kFft / 2 + 1, 1.0f);
  EXPECT_FALSE(tonescan::IsPeak(a, plateau.data(), 100, 0.08));
}

// A spectrum of fft/2 + 1 floats placed against an inaccessible page, before or after it.
class GuardedSpectrum {
 public:
  // One page more than the data needs is mapped and made inaccessible. With 4096-byte pages, 33
  // floats take 132 bytes: guarded after, they start at offset 3964 so that index 33 faults;
  // guarded before, they start on the second page so that index -1 faults. Only one side is
  // guarded at a time, since the data rarely fills whole pages.
  GuardedSpectrum(int bins, bool guardAfter) : bins_(bins) {
    page_ = size_t(sysconf(_SC_PAGESIZE));
    const size_t bytes = size_t(bins) * sizeof(float);
    data_pages_ = (bytes + page_ - 1) / page_;
    size_ = (data_pages_ + 1) * page_;
    base_ = static_cast<uint8_t*>(
        mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    // The guard has to be the last page here and the data pushed up against it. Data starting at
    // the page's beginning would leave a readable gap in which an overrun goes unnoticed.
    if (guardAfter) {
      mprotect(base_ + data_pages_ * page_, page_, PROT_NONE);
      data_ = reinterpret_cast<float*>(base_ + data_pages_ * page_ - bytes);
    } else {
      mprotect(base_, page_, PROT_NONE);
      data_ = reinterpret_cast<float*>(base_ + page_);
    }
    for (int i = 0; i < bins; ++i) data_[i] = 0.0f;
  }
  // Releases the data pages and the guard page together, so a pointer from data() must not outlive
  // this object.
  ~GuardedSpectrum() { munmap(base_, size_); }
  float* data() { return data_; }

 private:
  int bins_;
  size_t page_ = 0;
  size_t data_pages_ = 0;
  size_t size_ = 0;
  uint8_t* base_ = nullptr;
  float* data_ = nullptr;
};

TEST(Estimator, ReadsStayInsideTheSpectrum) {
  // At 64 points the windows reach below bin 0 and far above the last bin.
  const int fft = 64;
  tonescan::MelodyAnalyser a(100, 0, fft, 4);
  // Both placements are needed: the guard after the data catches reads past the last bin, the
  // guard before it catches negative indices.
  for (bool after : {true, false}) {
    GuardedSpectrum g(fft / 2 + 1, after);
    float* s = g.data();
    s[1] = 0.2f;
    s[2] = 1.0f;
    s[3] = 0.3f;
    s[4] = 0.8f;
    // A strong value in the very last bin draws attention to the upper edge, where a window around
    // it would run off the end.
    s[fft / 2] = 0.9f;
    double strength = 0;
    double bin = tonescan::EstimatePitch(a, s, &strength);
    EXPECT_GE(bin, 0.0);
    EXPECT_GT(strength, 0.0);
    // The results are ignored. The calls centre a window on the first and the last bin, and the
    // check is that neither touches the guard page.
    tonescan::IsPeak(a, s, 0, 0.01);
    tonescan::IsPeak(a, s, fft / 2, 0.01);
  }
  // The largest size: harmonic windows run to twice the high bin.
  tonescan::MelodyAnalyser big(100, 0, 4096, 4);
  GuardedSpectrum g(4096 / 2 + 1, true);
  float* s = g.data();
  // A ramp from 1 at bin 300 to 34 at bin 333 puts the maximum in the last bin searched, so its
  // second harmonic, bin 666, is as high as it can get. The expected strength of 34 also shows
  // that bin 333 is included.
  for (int k = 300; k < 334; ++k) s[k] = float(k - 299);
  double strength = 0;
  tonescan::EstimatePitch(big, s, &strength);
  EXPECT_FLOAT_EQ(float(strength), 34.0f);
}

TEST(FrameStorage, FramesCountOnTheBeatGrid) {
  tonescan::MelodyAnalyser a(100, 0, kFft, 4);
  std::vector<float> tone = ToneSpectrum(kFft, BinOfPitch(60.0, kFft), {1.0, 0.5});
  std::vector<float> silence(kFft / 2 + 1, 0.0f);
  // An index of -1 appends after the last frame received. Frames 2, 5 and 8 are silent; they still
  // count, so nine frames at four a beat make two whole beats.
  for (int i = 0; i < 9; ++i) tonescan::StoreFrame(a, -1, i % 3 == 2 ? silence.data() : tone.data());
  EXPECT_EQ(a.framesReceived, 9);
  EXPECT_EQ(a.beatCount, 2);
  EXPECT_NEAR(a.pitches[0], 60.0, 1e-3);
  EXPECT_NEAR(a.frequencies[0], 440.0 * std::pow(2.0, -9.0 / 12.0), 0.05);
  // A silent frame holds pitch -1 but strength and frequency 0, so pitch is the field that tells
  // unvoiced from voiced.
  EXPECT_EQ(a.pitches[2], -1.0);
  EXPECT_EQ(a.strengths[2], 0.0);
  EXPECT_EQ(a.frequencies[2], 0.0);
  EXPECT_FLOAT_EQ(float(a.maxStrength), *std::max_element(tone.begin(), tone.end()));
  EXPECT_EQ(a.blocks, 1);
  EXPECT_EQ(a.Allocated(), 4 * 4 * 8);
}

TEST(FrameStorage, OutOfOrderFramesOverwriteAndSkippedFramesMoveTheCount) {
  tonescan::MelodyAnalyser a(100, 0, kFft, 4);
  std::vector<float> c4 = ToneSpectrum(kFft, BinOfPitch(60.0, kFft), {1.0, 0.5});
  std::vector<float> e4 = ToneSpectrum(kFft, BinOfPitch(64.0, kFft), {1.0, 0.5});
  for (int i = 0; i < 5; ++i) tonescan::StoreFrame(a, -1, c4.data());
  // Writing to a frame already received replaces its values and leaves the count at 5.
  tonescan::StoreFrame(a, 1, e4.data());
  EXPECT_EQ(a.framesReceived, 5);
  EXPECT_NEAR(a.pitches[1], 64.0, 1e-3);
  // Frame 10 given while 5 were received: 5..9 are unvoiced and 10 is the last frame received.
  tonescan::StoreFrame(a, 10, e4.data());
  EXPECT_EQ(a.framesReceived, 11);
  EXPECT_EQ(a.beatCount, 2);
  for (int i = 5; i < 10; ++i) EXPECT_EQ(a.pitches[i], -1.0) << i;
  // Appending goes on from the highest frame given, not from the number of calls: this one lands
  // at index 11, and 12 frames make the third beat.
  tonescan::StoreFrame(a, -1, c4.data());
  EXPECT_EQ(a.framesReceived, 12);
  EXPECT_EQ(a.beatCount, 3);
  EXPECT_NEAR(a.pitches[11], 60.0, 1e-3);
}

TEST(FrameStorage, StorageGrowsByBlocksOfEightBars) {
  tonescan::MelodyAnalyser a(100, 1, kFft, 2);  // 3/4: a block holds 2 * 3 * 8 = 48 frames
  std::vector<float> tone = ToneSpectrum(kFft, BinOfPitch(62.0, kFft), {1.0, 0.5});
  for (int i = 0; i < 48; ++i) tonescan::StoreFrame(a, -1, tone.data());
  EXPECT_EQ(a.blocks, 1);
  // Frame 49 is the first that does not fit the 48 of one block, so a second block is added and
  // index 48 must be usable at once.
  tonescan::StoreFrame(a, -1, tone.data());
  EXPECT_EQ(a.blocks, 2);
  EXPECT_EQ(a.Allocated(), 96);
  EXPECT_NEAR(a.pitches[48], 62.0, 1e-3);
  // One jump may need many blocks. Index 500 needs 501 frames, so at least 11 blocks of 48, which
  // is 528.
  tonescan::StoreFrame(a, 500, tone.data());
  EXPECT_EQ(a.framesReceived, 501);
  EXPECT_GE(a.Allocated(), 501);
  EXPECT_EQ(a.Allocated() % 48, 0);
  // A frame index no recording reaches is dropped rather than allocated.
  std::vector<std::string> lines;
  {
    // The capture covers just the refused frame, and its lines are read before it ends. The
    // refusal must leave one trace line and an unchanged frame count.
    hmtest::TraceCapture trace;
    tonescan::StoreFrame(a, tonescan::kMaxFrames, tone.data());
    lines = hmtest::TraceCapture::Lines();
  }
  EXPECT_EQ(a.framesReceived, 501);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("] realloc error errno="), std::string::npos);
}

TEST(FrameStorage, ALongBeatAllocatesNoMoreThanARecordingHolds) {
  // Eight bars of 4/4 at the longest beat would be 2^25 frames; no recording gets past 2^22.
  tonescan::MelodyAnalyser a(100, 0, kFft, tonescan::kMaxFramesPerBeat);
  std::vector<float> tone = ToneSpectrum(kFft, BinOfPitch(62.0, kFft), {1.0, 0.5});
  tonescan::StoreFrame(a, -1, tone.data());
  EXPECT_EQ(a.framesReceived, 1);
  EXPECT_LE(a.Allocated(), tonescan::kMaxFrames);
  // The last index a recording may use must still be stored, so the cap on the allocation may not
  // fall short of kMaxFrames.
  tonescan::StoreFrame(a, tonescan::kMaxFrames - 1, tone.data());
  EXPECT_EQ(a.framesReceived, tonescan::kMaxFrames);
  EXPECT_NEAR(a.pitches[size_t(tonescan::kMaxFrames - 1)], 62.0, 1e-3);
}

}  // namespace
