// Pitch shift: a sine moved by an octave either way, partials kept, and a fixed latency.
#include <gtest/gtest.h>

#include <cstring>

#include "Signals.h"

using namespace builtinfx;
using namespace fxtest;

namespace {

// Measures the strongest tone in the last channel, so with stereo the second side is the one
// checked. The search covers 0.8 to 1.25 times the expected pitch: for 880 Hz that is 704 to 1100
// Hz, which leaves out the 440 Hz input.
double ShiftedFrequency(float semitones, double hz, double expect, int channels, int block) {
  auto fx = Make(FX_PITCHSHIFT, channels, {semitones});
  Audio a = Sine(hz, 0.5, kRate * 3 / 2, channels);
  Feed(*fx, a, block);
  // The quarter second past the latency keeps the onset out of the measurement. The window must
  // still end inside the 66150 frames of input.
  int from = fx->Latency() + kRate / 4;
  return PeakFrequency(a.Channel(channels - 1), from, from + 8192, expect * 0.8, expect * 1.25);
}

TEST(PitchShift, MovesASineByAnOctave) {
  struct Case {
    float semis;
    double in, out;
    int channels, block;
  } cases[] = {
      {12, 440, 880, 2, 512}, {-12, 440, 220, 2, 4096}, {12, 330, 660, 1, 64},
      {0, 440, 440, 1, 1024}, {7, 400, 400 * 1.4983, 2, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.semis);
    EXPECT_NEAR(ShiftedFrequency(c.semis, c.in, c.out, c.channels, c.block), c.out, 0.01 * c.out);
  }
}

TEST(PitchShift, PartialsKeepTheirLevels) {
  const double f0 = 220, amp[3] = {0.3, 0.15, 0.1};
  for (float semis : {12.0f, -12.0f, 7.0f, -5.0f, 24.0f}) {
    SCOPED_TRACE(semis);
    for (int channels : {1, 2}) {
      Audio a = Silence(kRate * 2, channels);
      for (int i = 0; i < a.Frames(); ++i)
        for (int c = 0; c < channels; ++c)
          for (int h = 0; h < 3; ++h)
            a.At(i, c) += static_cast<float>(amp[h] * std::sin(2 * kPi * f0 * (h + 1) * i / kRate));
      auto fx = Make(FX_PITCHSHIFT, channels, {semis});
      Feed(*fx, a, 441);
      // Each partial moves by the same factor: 7 semitones give about 1.498, so 220, 440 and 660
      // Hz are looked for near 330, 659 and 989 Hz.
      const double ratio = std::exp2(semis / 12.0);
      const int from = fx->Latency() + kRate / 2;
      for (int h = 0; h < 3; ++h) {
        double got = ToneAmplitude(a.Channel(channels - 1), from, from + 16384, f0 * (h + 1) * ratio);
        EXPECT_NEAR(Db(got / amp[h]), 0.0, 1.0) << "partial " << h + 1;
      }
    }
  }
}

TEST(PitchShift, BlockSizeDoesNotMatter) {
  for (float semis : {12.0f, -7.0f}) {
    SCOPED_TRACE(semis);
    Audio in = Music(kRate, 2), small = in, large = in;
    auto a = Make(FX_PITCHSHIFT, 2, {semis}), b = Make(FX_PITCHSHIFT, 2, {semis}, 256);
    Feed(*a, small, 37);
    Feed(*b, large, 4096);  // split inside into blocks of 256
    // The comparison is bit for bit, so even 0.0 against -0.0 would fail.
    EXPECT_EQ(0, std::memcmp(small.s.data(), large.s.data(), in.s.size() * sizeof(float)));
  }
}

TEST(PitchShift, NoShiftIsAPureDelay) {
  auto fx = Make(FX_PITCHSHIFT, 2, {12});
  Audio warm = Music(kRate / 4, 2);
  Feed(*fx, warm);
  const float none = 0;
  fx->SetParams(&none, 1);
  // Lining up the two buffers needs the latency in force after the change to no shift. Frames
  // before it are not compared, as they can still hold the tail of the warm-up.
  int lat = fx->Latency();
  Audio in = Music(kRate, 2), a = in;
  Feed(*fx, a, 700);
  for (int i = lat; i < a.Frames(); ++i)
    for (int c = 0; c < 2; ++c) ASSERT_EQ(a.At(i, c), in.At(i - lat, c)) << i;
}

TEST(PitchShift, OutputLagsByTheLatency) {
  struct Case {
    float semis;
    int block;
  } cases[] = {{0, 64}, {0, 4096}, {-12, 512}, {12, 4096}, {-36, 256}, {36, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.semis);
    SCOPED_TRACE(c.block);
    const int block = c.block;
    auto fx = Make(FX_PITCHSHIFT, 1, {c.semis});
    int lat = fx->Latency();
    ASSERT_GT(lat, 0);
    // A tone burst starting at 0.5 s comes out near 0.5 s + latency, never earlier.
    Audio a = Silence(kRate * 2, 1);
    // The phase runs from frame 0, and 500 Hz has done 250 whole cycles by 0.5 s, so the burst
    // starts at a zero crossing without a click.
    for (int i = kRate / 2; i < a.Frames(); ++i)
      a.At(i, 0) = static_cast<float>(0.5 * std::sin(2 * kPi * 500.0 * i / kRate));
    Feed(*fx, a, block);
    int first = -1;
    for (int i = 0; i < a.Frames(); ++i)
      if (std::fabs(a.At(i, 0)) > 0.05f) {
        first = i;
        break;
      }
    ASSERT_GE(first, 0);
    // Long windows of deep downward shifts fade in early: there the latency is an upper
    // estimate.
    EXPECT_LE(first, kRate / 2 + lat + 1500);
    // Shifts below -12 get the looser bound of half the latency; -12 itself must keep to within
    // 1500 frames.
    EXPECT_GE(first, kRate / 2 + (c.semis < -12 ? lat / 2 : lat - 1500));
    // Once going, the output never stops: the queue does not run dry.
    int run = 0, longest = 0;
    // The first 2048 frames are left out as fade-in. A sine may touch exact zero, so runs of up to
    // 7 samples pass.
    for (int i = first + 2048; i < a.Frames(); ++i) {
      run = a.At(i, 0) == 0.0f ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    EXPECT_LT(longest, 8);
  }
}

}  // namespace
