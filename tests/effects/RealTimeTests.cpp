// Processing allocates nothing: a counting allocator watches every effect at work,
// parameter and on/off changes included.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "Signals.h"

namespace {
// Off except around the code under test, so allocations by the test framework and at start-up are
// not counted.
std::atomic<bool> gWatching{false};
std::atomic<long> gAllocations{0};
void Count() {
  if (gWatching.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
}
}  // namespace

// The C library's allocator, watched: operator new and the FFT library both come
// through here.
extern "C" {
// The entry points of glibc itself. The replacements must call these, as calling malloc from
// within malloc would recurse without end.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void* malloc(std::size_t n) {
  Count();
  return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t m) {
  Count();
  return __libc_calloc(n, m);
}
void* realloc(void* p, std::size_t n) {
  Count();
  return __libc_realloc(p, n);
}
void* memalign(std::size_t a, std::size_t n) {
  Count();
  return __libc_memalign(a, n);
}
void* aligned_alloc(std::size_t a, std::size_t n) {
  Count();
  return __libc_memalign(a, n);
}
int posix_memalign(void** out, std::size_t a, std::size_t n) {
  Count();
  void* p = __libc_memalign(a, n);
  // Failure is reported through the return value, and the caller's pointer is left as it was.
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}

using namespace builtinfx;
using namespace fxtest;

namespace {

// Guards the test below: if the replacements were not linked in, its count of zero would pass
// without proving anything.
TEST(RealTime, TheWatchSeesAllocations) {
  gAllocations = 0;
  gWatching = true;
  // The volatile pointer keeps the optimiser from dropping the otherwise unused malloc and free
  // pair.
  void* volatile p = std::malloc(64);
  auto* v = new std::vector<float>(1000);
  gWatching = false;
  std::free(p);
  delete v;
  EXPECT_GE(gAllocations.load(), 2);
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
    // Reset after the warm-up, so what an effect allocates on creation or first use is left out.
    gAllocations = 0;
    gWatching = true;
    for (int round = 0; round < 4; ++round) {
      fx->SetParams(round % 2 ? start : other, 0);
      // Rounds 2 and 3 put switching off and back on under the watch, each followed by a full pass
      // of the buffer.
      if (round == 2) fx->SetOn(false);
      if (round == 3) fx->SetOn(true);
      for (int at = 0; at < a.Frames(); at += 512)
        fx->Process(a.s.data() + static_cast<size_t>(at) * 2, std::min(512, a.Frames() - at));
    }
    // Stopped before the check, as a failure message would itself allocate.
    gWatching = false;
    EXPECT_EQ(gAllocations.load(), 0);
  }
}

}  // namespace
