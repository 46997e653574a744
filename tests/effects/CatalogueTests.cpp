// Parameter counts, ranges, clamping and the engine's parameter call.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Signals.h"

using namespace builtinfx;
using namespace fxtest;

namespace {

// Checks the table of effect kinds and the way parameter values reach an effect. Counts and ranges
// are looked up by kind number; effects are then created and read back through GetParams to see
// what SetParams stored. A bad value is clamped or ignored and the effect lives on, whereas a bad
// kind or layout gives a null pointer.
const int kAllKinds[] = {FX_ECHO,   FX_DISTORTION, FX_ROTATION,  FX_REVERB, FX_COMPRESSOR,
                         FX_AUTOWAH, FX_CHORUS,    FX_EQUALISER, FX_PHASER, FX_PITCHSHIFT};

TEST(FxCatalogue, CountsAndRanges) {
  struct Row {
    int kind, count, param;
    float min, max;
  } rows[] = {
      {FX_ECHO, 4, 3, 1, 2000},          {FX_DISTORTION, 5, 0, -60, 0},
      {FX_DISTORTION, 5, 4, 100, 8000},  {FX_ROTATION, 1, 0, 0, 5},
      {FX_REVERB, 4, 2, 0.001f, 3000},   {FX_REVERB, 4, 3, 0.001f, 0.999f},
      {FX_COMPRESSOR, 5, 4, 0.01f, 5000}, {FX_AUTOWAH, 6, 5, 1, 999},
      {FX_CHORUS, 5, 2, -99, 99},        {FX_EQUALISER, 3, 1, 1, 36},
      {FX_PHASER, 6, 0, -2, 2},          {FX_PITCHSHIFT, 1, 0, -36, 36},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    EXPECT_TRUE(IsBuiltinKind(r.kind));
    EXPECT_EQ(ParamCount(r.kind), r.count);
    ParamRange range = GetParamRange(r.kind, r.param);
    EXPECT_FLOAT_EQ(range.min, r.min);
    EXPECT_FLOAT_EQ(range.max, r.max);
    // Indices run from 0 to count - 1, so asking at count itself gives a range whose top is 0.
    EXPECT_EQ(GetParamRange(r.kind, r.count).max, 0.0f);
  }
  // The last two have 0 and 3 in their low 16 bits, so a kind narrowed to 16 bits would pass for
  // another number.
  for (int other : {-1, 9, 255, 257, 0x10000, 0x10003}) {
    EXPECT_FALSE(IsBuiltinKind(other));
    EXPECT_EQ(ParamCount(other), 0);
    EXPECT_EQ(CreateEffect(other, 2), nullptr);
  }
}

TEST(FxCatalogue, StartingValuesLieInRangeAndReachTheEffect) {
  for (int kind : kAllKinds) {
    SCOPED_TRACE(kind);
    float start[kMaxParams] = {}, got[kMaxParams] = {};
    int n = DefaultParams(kind, start);
    ASSERT_EQ(n, ParamCount(kind));
    for (int i = 0; i < n; ++i) {
      ParamRange r = GetParamRange(kind, i);
      EXPECT_GE(start[i], r.min);
      EXPECT_LE(start[i], r.max);
    }
    auto fx = CreateEffect(kind, 2);
    ASSERT_NE(fx, nullptr);
    EXPECT_TRUE(fx->IsOn());
    EXPECT_EQ(fx->Kind(), kind);
    EXPECT_EQ(fx->GetParams(got, kMaxParams), n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(got[i], start[i]);
  }
}

TEST(FxCatalogue, RefusesBadLayouts) {
  EXPECT_EQ(CreateEffect(FX_ECHO, 0), nullptr);
  EXPECT_EQ(CreateEffect(FX_ECHO, 3), nullptr);
  EXPECT_EQ(CreateEffect(FX_REVERB, 2, 100), nullptr);
  EXPECT_EQ(CreateEffect(FX_REVERB, 2, kRate, 0), nullptr);
  // A valid mono layout shows that the refusals above come from the bad arguments and not from the
  // kind.
  EXPECT_NE(CreateEffect(FX_REVERB, 1, 48000, 64), nullptr);
}

TEST(FxCatalogue, ValuesAreClampedIntoTheirRanges) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    int kind;
    std::vector<float> in, want;
  } cases[] = {
      {FX_ECHO, {-5, 150, 0, 4500}, {0, 100, 1, 2000}},
      {FX_DISTORTION, {10, -1, 50, 9000, 99}, {0, 0, 100, 8000, 100}},
      {FX_ROTATION, {-inf}, {0}},
      {FX_REVERB, {-200, 3, 0, 1}, {-96, 0, 0.001f, 0.999f}},
      {FX_COMPRESSOR, {99, 5, 0, 0, 1e9f}, {60, 0, 1, 0.01f, 5000}},
      {FX_CHORUS, {101, 101, -100, 11, 21}, {100, 100, -99, 10, 20}},
      {FX_EQUALISER, {20, 0.5f, 30}, {80, 1, 15}},
      {FX_PHASER, {-3, 3, -2, 0, 10, 1000}, {-2, 2, -1, 0.001f, 9.999f, 999}},
      {FX_PITCHSHIFT, {inf}, {36}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto fx = CreateEffect(c.kind, 2);
    // Infinity counts as a value beyond the range: -inf for rotation becomes 0 and +inf for the
    // pitch shifter becomes 36.
    fx->SetParams(c.in.data(), static_cast<int>(c.in.size()));
    float got[kMaxParams];
    ASSERT_EQ(fx->GetParams(got, kMaxParams), static_cast<int>(c.want.size()));
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.want[i]) << i;
  }
  // ClampParam has no old value to fall back on, so NaN gives the lower end, -15, while SetParams
  // keeps the stored value.
  EXPECT_EQ(ClampParam(FX_EQUALISER, 2, std::nanf("")), -15.0f);
}

// The steps share one effect and each expected value rests on the calls before it, so their order
// has to stay.
TEST(FxCatalogue, CountsOfTheParameterCall) {
  auto fx = CreateEffect(FX_COMPRESSOR, 2);
  float got[kMaxParams];
  // Count 0 with values means the kind's own count.
  const float all[] = {3, -20, 4, 5, 100};
  fx->SetParams(all, 0);
  fx->GetParams(got, kMaxParams);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i], all[i]);
  // A shorter count keeps the rest; a longer one reads only the kind's count.
  const float two[] = {6, -30};
  fx->SetParams(two, 2);
  fx->GetParams(got, kMaxParams);
  EXPECT_EQ(got[0], 6);
  EXPECT_EQ(got[1], -30);
  EXPECT_EQ(got[2], 4);
  const float seven[] = {1, -1, 2, 3, 4, 99, 99};
  fx->SetParams(seven, 7);
  // With room for 3 values GetParams returns 3 although the kind has 5: the result is the number
  // written, not the kind's count.
  EXPECT_EQ(fx->GetParams(got, 3), 3);
  EXPECT_EQ(got[2], 2);
  // NaN keeps the value it would replace.
  const float withNan[] = {std::nanf(""), -10};
  fx->SetParams(withNan, 2);
  fx->GetParams(got, kMaxParams);
  EXPECT_EQ(got[0], 1);
  EXPECT_EQ(got[1], -10);
  // Null changes nothing here even with a count of 3, unlike ApplySetFxParam, where null switches
  // the effect off.
  fx->SetParams(nullptr, 3);
  fx->GetParams(got, kMaxParams);
  EXPECT_EQ(got[1], -10);
}

TEST(FxCatalogue, EngineCallSwitchesOnAndOff) {
  auto fx = CreateEffect(FX_EQUALISER, 1);
  ApplySetFxParam(*fx, nullptr, 0);
  EXPECT_FALSE(fx->IsOn());
  float got[3];
  fx->GetParams(got, 3);
  EXPECT_EQ(got[0], 2220);  // off keeps the values
  const float p[] = {1000, 12, -6};
  // Passing values both stores them and switches the effect on; count 0 again stands for all
  // three.
  ApplySetFxParam(*fx, p, 0);
  EXPECT_TRUE(fx->IsOn());
  fx->GetParams(got, 3);
  EXPECT_EQ(got[2], -6);
}

}  // namespace
