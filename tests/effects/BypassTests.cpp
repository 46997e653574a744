// Switched off, every effect leaves the signal bit for bit; switched on, deterministic
// effects give the same output whatever the block size.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <thread>

#include "Signals.h"

using namespace builtinfx;
using namespace fxtest;

namespace {

// Runs a shared list of parameter sets through the effects and checks what has to hold whatever
// the kind: untouched samples when off, silence on return, and steady output after bad input or
// changes from another thread. Tests build fresh effects with Make, fill an Audio buffer and send
// it through Feed, which overwrites that buffer, so a copy of the input is kept wherever the two
// are compared. A second suite compares block sizes for part of the list, and a last test covers
// mixes without a wet share.
struct KindCase {
  int kind;
  std::vector<float> params;  // empty: the starting values
};

// The order matters: the Deterministic suite takes the first nine entries, so the pitch shifter
// has to stay last. Test names come from the kind number, so a kind may appear only once.
const KindCase kCases[] = {
    {FX_ECHO, {40, 50, 30, 70}},
    {FX_DISTORTION, {0, 80, 2000, 1500, 6000}},
    {FX_ROTATION, {2.28f}},
    {FX_REVERB, {0, -6, 1500, 0.5f}},
    {FX_COMPRESSOR, {6, -30, 8, 1, 50}},
    {FX_AUTOWAH, {}},
    {FX_CHORUS, {65, 20, 45, 5, 16}},
    {FX_EQUALISER, {1110, 11, 6}},
    {FX_PHASER, {0.999f, 0.999f, 0.6f, 3, 4, 60}},
    {FX_PITCHSHIFT, {7}},
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << "kind " << c.kind; }

class EveryKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(EveryKind, OffPassesTheSignalUnchanged) {
  for (int ch : {1, 2}) {
    SCOPED_TRACE(ch);
    auto fx = Make(GetParam().kind, ch, GetParam().params);
    ASSERT_NE(fx, nullptr);
    Audio in = Music(kRate / 2, ch);
    Audio a = in;
    Feed(*fx, a, 300);  // some state in the effect first
    a = in;
    ApplySetFxParam(*fx, nullptr, 0);
    Feed(*fx, a, 300);
    // A byte comparison is stricter than ==: it also catches 0.0 turned into -0.0.
    EXPECT_EQ(0, std::memcmp(a.s.data(), in.s.data(), a.s.size() * sizeof(float)));
    // A parameter change while off stays silent too.
    fx->SetParams(GetParam().params.empty() ? nullptr : GetParam().params.data(), 0);
    Feed(*fx, a, 4096);
    EXPECT_EQ(0, std::memcmp(a.s.data(), in.s.data(), a.s.size() * sizeof(float)));
  }
}

TEST_P(EveryKind, ParameterChangesWhileProcessingStayWellBehaved) {
  auto fx = Make(GetParam().kind, 2, GetParam().params);
  std::atomic<bool> done{false};
  std::thread control([&] {
    float start[kMaxParams];
    DefaultParams(GetParam().kind, start);
    for (int i = 0; !done.load(); ++i) {
      // Odd passes set the starting values and even ones the case's own, so the values really
      // change during processing. A case without values only repeats the starting ones.
      if (i % 2 || GetParam().params.empty()) fx->SetParams(start, 0);
      else fx->SetParams(GetParam().params.data(), 0);
      // Every seventh pass also flips the switch: off at 0, on at 7, off at 14.
      if (i % 7 == 0) fx->SetOn(i % 14 != 0);
      std::this_thread::yield();
    }
  });
  Audio a = Music(kRate, 2);
  Feed(*fx, a, 128);
  // The loop ends only on this flag, so it has to be set before join. The samples are checked
  // after the join because a failed ASSERT returns at once, and destroying a thread that is still
  // joinable ends the program.
  done = true;
  control.join();
  for (float v : a.s) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 20);
}

TEST_P(EveryKind, OnChangesTheSignal) {
  auto fx = Make(GetParam().kind, 2, GetParam().params);
  Audio in = Music(kRate / 2, 2);
  Audio a = in;
  Feed(*fx, a);
  double diff = 0;
  for (size_t i = 0; i < a.s.size(); ++i) diff += std::fabs(a.s[i] - in.s[i]);
  EXPECT_GT(diff / a.s.size(), 1e-3);
}

TEST_P(EveryKind, NothingToProcessIsHarmless) {
  auto fx = Make(GetParam().kind, 2, GetParam().params);
  fx->Process(nullptr, 100);
  float one[2] = {0.5f, -0.5f};
  fx->Process(one, 0);
  fx->Process(one, -5);
  EXPECT_EQ(one[0], 0.5f);
  EXPECT_GE(fx->Latency(), 0);
  EXPECT_GE(fx->Tail(), 0);
}

TEST_P(EveryKind, RecoversFromANonFiniteSample) {
  auto fx = Make(GetParam().kind, 2, GetParam().params);
  Audio a = Music(kRate / 2, 2);
  a.At(1000, 0) = std::nanf("");
  a.At(1001, 1) = std::numeric_limits<float>::infinity();
  Feed(*fx, a, 512);
  // The bad samples count as silence; the rest goes on as usual.
  for (size_t i = 0; i < a.s.size(); ++i) ASSERT_TRUE(std::isfinite(a.s[i])) << i;
  // At 44100 Hz this is 2048 + 8820 = 10868 frames plus the latency, out of 22050. The level check
  // is skipped when a long latency leaves no frames to measure.
  int after = 2048 + fx->Latency() + 2 * kRate / 10;
  if (after < a.Frames()) {
    EXPECT_GT(Rms(a.Channel(0), after, a.Frames()), 1e-3);
  }
}

TEST_P(EveryKind, SwitchingBackOnStartsFromSilence) {
  auto fx = Make(GetParam().kind, 2, GetParam().params);
  Audio a = Music(kRate / 4, 2);
  Feed(*fx, a);
  fx->SetOn(false);
  Audio quiet = Silence(kRate / 4, 2);
  // Only silence goes in from here on, so any sound after switching back on would have to come
  // from state kept inside the effect.
  Feed(*fx, quiet);
  fx->SetOn(true);
  Feed(*fx, quiet);
  double peak = 0;
  for (float v : quiet.s) peak = std::max(peak, double(std::fabs(v)));
  EXPECT_EQ(peak, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Fx, EveryKind, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::to_string(info.param.kind); });

class Deterministic : public ::testing::TestWithParam<KindCase> {};

TEST_P(Deterministic, BlockSizeDoesNotMatter) {
  for (int ch : {1, 2}) {
    SCOPED_TRACE(ch);
    Audio in = Music(kRate, ch);
    Audio small = in, large = in, split = in;
    auto a = Make(GetParam().kind, ch, GetParam().params);
    auto b = Make(GetParam().kind, ch, GetParam().params);
    auto c = Make(GetParam().kind, ch, GetParam().params, 256);  // longer blocks split inside
    Feed(*a, small, 64);
    Feed(*b, large, 4096);
    Feed(*c, split, 4096);
    EXPECT_EQ(0, std::memcmp(small.s.data(), large.s.data(), in.s.size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(small.s.data(), split.s.data(), in.s.size() * sizeof(float)));
    // Reset brings back the first output.
    a->Reset();
    Audio again = in;
    // A fourth block size, so this covers Reset and block independence together.
    Feed(*a, again, 1000);
    EXPECT_EQ(0, std::memcmp(small.s.data(), again.s.data(), in.s.size() * sizeof(float)));
  }
}

INSTANTIATE_TEST_SUITE_P(Fx, Deterministic, ::testing::ValuesIn(kCases, kCases + 9),
                         [](const auto& info) { return std::to_string(info.param.kind); });

}  // namespace

namespace {

TEST(Mix, NoWetShareLeavesTheDrySignalExactly) {
  struct Case {
    int kind;
    std::vector<float> params;
    float dryGain;
  } cases[] = {
      {FX_ECHO, {0, 80, 100, 200}, 1},
      {FX_CHORUS, {0, 50, 60, 3, 12}, 1},
      {FX_AUTOWAH, {1, 0, 0.7f, 4, 5, 100}, 1},
      {FX_AUTOWAH, {-2, 0, 0, 4, 5, 100}, -2},
      {FX_PHASER, {0.5f, 0, 0.3f, 2, 3, 200}, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto fx = Make(c.kind, 2, c.params);
    Audio in = Music(kRate / 2, 2), a = in;
    Feed(*fx, a);
    // Exact equality can be asked for because 1, -2 and 0.5 are powers of two in size, and scaling
    // by them does not round.
    for (size_t i = 0; i < a.s.size(); ++i) ASSERT_EQ(a.s[i], c.dryGain * in.s[i]) << i;
  }
}

}  // namespace
