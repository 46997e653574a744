// The tracks' sample store: every edit checked against one plain buffer edited as the engine
// edited its tracks before they were kept in pieces, and what the pieces share and let go.
#include <gtest/gtest.h>

#include <random>

#include "Samples.h"

namespace {

using audiomotor::Samples;
using Plain = std::vector<float>;  // interleaved stereo

// Frames whose values tell where they came from.
Plain Take(size_t frames, float& next) {
  Plain v(frames * 2);
  for (size_t i = 0; i < v.size(); ++i) v[i] = next++;
  if (next > 8e6f) next = 1.0f;  // stays exact in a float
  return v;
}

// The plain buffer up to cut (zeros filling up to it), then what, then the buffer from resume.
Plain Spliced(const Plain& v, size_t cut, const Plain& what, size_t resume) {
  Plain out(v.begin(), v.begin() + long(std::min(cut * 2, v.size())));
  out.resize(cut * 2, 0.0f);
  out.insert(out.end(), what.begin(), what.end());
  if (resume * 2 < v.size()) out.insert(out.end(), v.begin() + long(resume * 2), v.end());
  return out;
}

Plain Slice(const Plain& v, int64_t from, int64_t to) {
  Plain out;
  for (int64_t f = from; f < to; ++f)
    for (int c = 0; c < 2; ++c) out.push_back(f >= 0 && size_t(f) * 2 < v.size() ? v[size_t(f) * 2 + size_t(c)] : 0.0f);
  return out;
}

Plain All(const Samples& s) { return s.Copy(0, int64_t(s.frames())); }

TEST(Samples, EditsAtInsideAndPastTheEndGiveWhatAPlainBufferGives) {
  std::mt19937 random(36);
  float next = 1.0f;
  // Lengths from a few frames (joined into buffers of their own) to long takes.
  auto length = [&] {
    const size_t kinds[] = {1, 300, 5000, 20000, 120000};
    return size_t(std::uniform_int_distribution<size_t>(1, kinds[random() % 5])(random));
  };
  for (int round = 0; round < 12; ++round) {
    Plain plain = Take(length(), next);
    Samples s(plain);
    for (int step = 0; step < 40; ++step) {
      const size_t n = plain.size() / 2;
      auto place = [&] { return size_t(std::uniform_int_distribution<size_t>(0, n + n / 4 + 10)(random)); };
      size_t a = place(), b = place();
      if (b < a) std::swap(a, b);
      const int kind = int(random() % 5);
      Samples what;
      Plain whatPlain;
      if (kind == 0) {  // a new take
        whatPlain = Take(length(), next);
        what = Samples(whatPlain);
      } else if (kind == 1) {  // silence
        whatPlain.assign(length() * 2, 0.0f);
        what = Samples::Silence(int64_t(whatPlain.size() / 2));
      } else {  // a range of the track itself, over its end at times
        whatPlain = Slice(plain, int64_t(a), int64_t(b));
        what = s.Slice(int64_t(a), int64_t(b));
        ASSERT_EQ(All(what), whatPlain);
      }
      const size_t at = place(), w = whatPlain.size() / 2;
      switch (n > 300000 ? 2 : random() % 4) {  // a long track is cut back
        case 0: plain = Spliced(plain, at, whatPlain, at), s = s.Spliced(int64_t(at), what, int64_t(at)); break;
        case 1: plain = Spliced(plain, at, whatPlain, at + w), s = s.Spliced(int64_t(at), what, int64_t(at + w)); break;
        case 2:  // a removal, which stops at the end
          if (a < n) plain = Spliced(plain, a, {}, b), s = s.Spliced(int64_t(a), Samples(), int64_t(b));
          break;
        default:
          if (a < n) {
            const size_t e = std::min(b, n);
            plain = Spliced(plain, a, Plain((e - a) * 2, 0.0f), e);
            s = s.Spliced(int64_t(a), Samples::Silence(int64_t(e - a)), int64_t(e));
          }
      }
      ASSERT_EQ(s.frames(), plain.size() / 2) << round << "/" << step;
      ASSERT_EQ(All(s), plain) << round << "/" << step;
      // The mixing thread's read from before the start to past the end.
      const int64_t from = int64_t(random() % (s.frames() + 2000)) - 1000;
      Plain block(2 * 777, -1.0f);
      s.ReadRt(from, block.data(), 777);
      ASSERT_EQ(block, Slice(plain, from, from + 777));
      // Short pieces were joined: the row stays in proportion to the track.
      ASSERT_LE(s.pieces(), 2 * s.frames() / 16384 + 8) << round << "/" << step;
    }
  }
}

TEST(Samples, AnEditSharesWhatItKeepsAndLetsGoWhatItDoesNot) {
  float next = 1.0f;
  Samples take(Take(1000000, next));
  Samples::Buffer buffer = take.Contiguous();  // the take's own buffer, no copy
  ASSERT_EQ(buffer.use_count(), 2);
  Samples edited = take.Spliced(500000, Samples::Silence(441000), 500000);
  EXPECT_EQ(edited.pieces(), 3u);
  EXPECT_EQ(buffer.use_count(), 4);  // both halves in the edited row
  Samples twice = edited.Spliced(0, edited, 0);
  EXPECT_EQ(twice.pieces(), 6u);
  EXPECT_EQ(twice.frames(), 2 * (1000000u + 441000u));
  // A small part of a long take keeps a copy of its own, not the take.
  Samples part = take.Slice(1000, 3000);
  take = Samples();
  edited = twice = Samples();
  EXPECT_EQ(buffer.use_count(), 1);
  Plain expected(buffer->begin() + 2000, buffer->begin() + 6000);
  EXPECT_EQ(All(part), expected);
  // Silence holds no buffer: a long track of it is one piece.
  Samples quiet = Samples::Silence(int64_t(44100) * 3600).Spliced(1000, Samples::Silence(5), 1000);
  EXPECT_EQ(quiet.pieces(), 1u);
}

TEST(Samples, EmptyOddAndOutsideReads) {
  EXPECT_TRUE(Samples().empty());
  EXPECT_TRUE(Samples(Plain{1.0f}).empty());
  EXPECT_EQ(Samples(Plain{1, 2, 3}).frames(), 1u);
  EXPECT_EQ(All(Samples().Slice(-2, 2)), Plain(8, 0.0f));
  EXPECT_TRUE(Samples().Slice(5, 5).empty());
  EXPECT_EQ(Samples().Spliced(2, Samples(Plain{7, 8}), 9).Copy(0, 3), (Plain{0, 0, 0, 0, 7, 8}));
  Plain out(4, -1.0f);
  Samples(Plain{1, 2}).ReadRt(5, out.data(), 2);
  EXPECT_EQ(out, Plain(4, 0.0f));
  EXPECT_EQ(Samples().Contiguous()->size(), 0u);
}

}  // namespace
