// The rate converter a comp.bas channel keeps: the same samples whatever the blocks, nothing
// allocated once it is made, the stream's timing kept, its end delivered whole.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "ToneMeasure.h"
#include "StreamResampler.h"

// Allocations are counted on the calling thread while t_counting is set: the converter's
// library allocates with the C allocator, so that is where they are caught.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}
namespace {
thread_local bool t_counting = false;
std::atomic<long> g_allocations{0};
[[maybe_unused]] void Count() {
  if (t_counting) ++g_allocations;
}
}  // namespace
// AddressSanitizer must own the allocator, so the sanitized build counts nothing.
#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void* malloc(size_t n) { Count(); return __libc_malloc(n); }
void* calloc(size_t n, size_t m) { Count(); return __libc_calloc(n, m); }
void* realloc(void* p, size_t n) { Count(); return __libc_realloc(p, n); }
void* memalign(size_t a, size_t n) { Count(); return __libc_memalign(a, n); }
void* aligned_alloc(size_t a, size_t n) { Count(); return __libc_memalign(a, n); }
int posix_memalign(void** p, size_t a, size_t n) {
  Count();
  *p = __libc_memalign(a, n);
  return *p ? 0 : 12;
}
void free(void* p) { __libc_free(p); }
}
#endif

namespace {

// A stereo stream: a sine on the left, another on the right, `frames` long (0: endless).
// Every fifth pull finds nothing yet, as a live stream may.
struct Tones {
  double rate, left, right;
  uint64_t frames = 0, at = 0;
  int pulls = 0;
  bool stalls = false;
  static uint32_t Make(void* user, float* stereo, uint32_t n, bool& ended) {
    auto* t = static_cast<Tones*>(user);
    ended = false;
    if (t->stalls && ++t->pulls % 5 == 0) return 0;
    uint32_t k = 0;
    for (; k < n && (t->frames == 0 || t->at < t->frames); ++k, ++t->at) {
      double s = double(t->at) / t->rate;
      stereo[2 * k] = float(0.5 * std::sin(2 * M_PI * t->left * s));
      stereo[2 * k + 1] = float(0.25 * std::sin(2 * M_PI * t->right * s));
    }
    ended = t->frames != 0 && t->at >= t->frames;
    return k;
  }
};

// Plays `total` output frames in blocks of the given sizes, in turn.
std::vector<float> Play(StreamResampler& r, Tones& src, size_t total, const std::vector<uint32_t>& blocks,
                        long* allocations = nullptr) {
  std::vector<float> out;
  out.reserve(total * 2 + 8192);
  size_t b = 0, idle = 0;
  long before = g_allocations;
  while (out.size() / 2 < total && idle < 100) {
    uint32_t want = blocks[b++ % blocks.size()];
    uint32_t got = 0;
    while (got < want) {
      const float* p = nullptr;
      t_counting = true;
      uint32_t n = r.Take(p, want - got, &Tones::Make, &src);
      t_counting = false;
      if (n == 0) break;
      out.insert(out.end(), p, p + size_t(n) * 2);
      got += n;
    }
    idle = got == 0 ? idle + 1 : 0;
  }
  if (allocations) *allocations = g_allocations - before;
  return out;
}

std::vector<uint32_t> MixedBlocks() {
  std::vector<uint32_t> sizes;
  for (uint32_t n : {1u, 2u, 3u, 4096u, 7u, 64u, 441u, 1u, 1000u, 4095u, 255u, 256u, 257u, 13u}) sizes.push_back(n);
  for (uint32_t i = 0; i < 40; ++i) sizes.push_back(1 + (i * 2654435761u) % 4096);
  return sizes;
}

struct Rates {
  uint32_t in, out;
};

class Resampler : public ::testing::TestWithParam<Rates> {};

TEST_P(Resampler, BlocksOfOneToFourThousandFramesGiveTheSamplesOfOneLongBlock) {
  Rates rates = GetParam();
  const size_t total = 3 * rates.out;
  StreamResampler whole, pieces, single;
  ASSERT_TRUE(whole.Open(rates.in, rates.out));
  ASSERT_TRUE(pieces.Open(rates.in, rates.out));
  ASSERT_TRUE(single.Open(rates.in, rates.out));
  Tones a{double(rates.in), 1000, 3000}, b = a, c = a;
  b.stalls = true;
  std::vector<float> one = Play(whole, a, total, {uint32_t(total)});
  std::vector<float> many = Play(pieces, b, total, MixedBlocks());
  std::vector<float> ones = Play(single, c, rates.out / 4, {1u});
  ASSERT_GE(one.size(), total * 2);
  ASSERT_GE(many.size(), total * 2);
  for (size_t i = 0; i < total * 2; ++i) ASSERT_EQ(one[i], many[i]) << "sample " << i;
  for (size_t i = 0; i < ones.size(); ++i) ASSERT_EQ(one[i], ones[i]) << "sample " << i;
  // And what it makes is the tone, clean: nothing at a block edge shows.
  auto left = tonemeasure::Channel(many, 0, rates.out, total);
  EXPECT_LT(tonemeasure::WorstSpurDb(left, rates.out, 1000, 20000), -90.0);
}

TEST_P(Resampler, TakesNothingFromTheAllocatorOnceMade) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator is not counted";
#endif
  Rates rates = GetParam();
  StreamResampler r;
  ASSERT_TRUE(r.Open(rates.in, rates.out));
  Tones t{double(rates.in), 440, 5000};
  t.stalls = true;
  long allocations = -1;
  Play(r, t, 20 * size_t(rates.out), MixedBlocks(), &allocations);
  EXPECT_EQ(allocations, 0);
  r.Restart();
  Play(r, t, 2 * size_t(rates.out), {4096u, 1u, 333u}, &allocations);
  EXPECT_EQ(allocations, 0) << "after a restart";
  // A stream that ends: what the filter holds comes out, and then nothing more.
  r.Restart();
  Tones ending{double(rates.in), 440, 5000, uint64_t(rates.in)};
  std::vector<float> out = Play(r, ending, 2 * size_t(rates.out), MixedBlocks(), &allocations);
  EXPECT_EQ(allocations, 0) << "at the stream's end";
  EXPECT_TRUE(r.Drained());
  EXPECT_EQ(out.size() / 2, size_t(rates.out)) << "a second in, a second out";
}

TEST_P(Resampler, KeepsTheStreamsTimingAndDeliversItsEndWhole) {
  Rates rates = GetParam();
  StreamResampler r;
  ASSERT_TRUE(r.Open(rates.in, rates.out));
  // A click in a silent stream, at one second, comes out at one second.
  struct Click {
    uint64_t at = 0, length;
    uint32_t rate;
    static uint32_t Make(void* user, float* stereo, uint32_t n, bool& ended) {
      auto* c = static_cast<Click*>(user);
      uint32_t k = 0;
      for (; k < n && c->at < c->length; ++k, ++c->at) stereo[2 * k] = stereo[2 * k + 1] = c->at == c->rate ? 1.0f : 0.0f;
      ended = c->at >= c->length;
      return k;
    }
  } click{0, 2 * uint64_t(rates.in), rates.in};
  std::vector<float> out;
  const float* p = nullptr;
  uint32_t n;
  while ((n = r.Take(p, 333, &Click::Make, &click)) > 0) out.insert(out.end(), p, p + size_t(n) * 2);
  EXPECT_TRUE(r.Drained());
  EXPECT_EQ(out.size() / 2, size_t(2 * rates.out)) << "two seconds in, two seconds out";
  size_t peak = 0;
  for (size_t i = 0; i < out.size() / 2; ++i)
    if (std::fabs(out[2 * i]) > std::fabs(out[2 * peak])) peak = i;
  EXPECT_NEAR(double(peak), double(rates.out), 1.0);
  // While a stream plays, what it holds back is what a live stream waits: the filter's few
  // hundred frames at the lower of the two rates (under 10 ms at 48,000 Hz) and at most one
  // chunk pulled ahead.
  StreamResampler live;
  ASSERT_TRUE(live.Open(rates.in, rates.out));
  Tones t{double(rates.in), 440, 440};
  Play(live, t, rates.out / 2, {441u});
  double seconds = live.DelayFrames() / rates.out, lower = std::min(rates.in, rates.out);
  EXPECT_GT(seconds * lower, 100.0);
  EXPECT_LT(seconds * lower, 450.0 + StreamResampler::kChunk * lower / rates.in);
}

INSTANTIATE_TEST_SUITE_P(Rates, Resampler,
                         ::testing::Values(Rates{48000, 44100}, Rates{22050, 44100}, Rates{44100, 48000},
                                           Rates{96000, 44100}, Rates{8000, 44100}, Rates{11025, 48000}),
                         [](const auto& info) {
                           return std::to_string(info.param.in) + "to" + std::to_string(info.param.out);
                         });

TEST(ResamplerSetUp, RefusesARateOfNothing) {
  StreamResampler r;
  EXPECT_FALSE(r.Open(0, 44100));
  const float* p = nullptr;
  EXPECT_EQ(r.Take(p, 10, &Tones::Make, nullptr), 0u);
}

}  // namespace
