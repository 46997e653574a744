// Processing allocates nothing and waits for nothing: the real-time watch counts every effect
// at work, parameter and on/off changes included.
#include <gtest/gtest.h>

#include <cstdlib>

#include "RealTimeWatch.h"
#include "Signals.h"

using namespace builtinfx;
using namespace fxtest;

namespace {

TEST(RealTime, TheWatchSeesAllocations) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator is not counted";
#endif
  rtwatch::Counts before = rtwatch::Now();
  rtwatch::Watch(true);
  void* volatile p = std::malloc(64);
  auto* v = new std::vector<float>(1000);
  std::free(p);
  delete v;
  rtwatch::Watch(false);
  rtwatch::Counts seen = rtwatch::Now() - before;
  EXPECT_GE(seen.allocations, 2);
  EXPECT_GE(seen.frees, 2);
}

TEST(RealTime, ProcessingAllocatesNothing) {
  const int kinds[] = {FX_ECHO,   FX_DISTORTION, FX_ROTATION,  FX_REVERB, FX_COMPRESSOR,
                       FX_AUTOWAH, FX_CHORUS,    FX_EQUALISER, FX_PHASER, FX_PITCHSHIFT};
  for (int kind : kinds) {
    SCOPED_TRACE(kind);
    auto fx = CreateEffect(kind, 2, kRate, 512);
    Audio a = Music(kRate / 2, 2);
    float start[kMaxParams], other[kMaxParams];
    DefaultParams(kind, start);
    for (int i = 0; i < kMaxParams; ++i) {
      ParamRange r = GetParamRange(kind, i);
      other[i] = r.min + 0.7f * (r.max - r.min);
    }
    Feed(*fx, a, 512);  // warm up
    rtwatch::Counts before = rtwatch::Now();
    rtwatch::Watch(true);
    for (int round = 0; round < 4; ++round) {
      fx->SetParams(round % 2 ? start : other, 0);
      if (round == 2) fx->SetOn(false);
      if (round == 3) fx->SetOn(true);
      for (int at = 0; at < a.Frames(); at += 512)
        fx->Process(a.s.data() + static_cast<size_t>(at) * 2, std::min(512, a.Frames() - at));
    }
    rtwatch::Watch(false);
    rtwatch::Counts seen = rtwatch::Now() - before;
    EXPECT_EQ(seen.allocations, 0);
    EXPECT_EQ(seen.waits, 0);
  }
}

}  // namespace
