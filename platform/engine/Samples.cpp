/*
 * Builds, edits and reads a track as a row of pieces over shared buffers. Slice and Spliced gather
 * pieces through AppendTo into a fresh row, and Made tidies that row and fills in where each piece
 * ends; before that the ends are 0 and the row can't be searched. Reading finds its first piece by
 * a binary search over the ends and walks on from there.
 */
#include "Samples.h"

#include <algorithm>

namespace audiomotor {

namespace {

// Pieces shorter than this are joined with their short neighbours into a buffer of their own,
// so edits in a row of single slots leave a row of a length in proportion to the track.
constexpr size_t kMinPiece = 16384;

}  // namespace

Samples::Samples(std::vector<float> interleaved) {
  interleaved.resize(interleaved.size() / 2 * 2);
  if (interleaved.empty()) return;
  Piece p;
  p.frames = interleaved.size() / 2;
  p.data = std::make_shared<const std::vector<float>>(std::move(interleaved));
  *this = Made(Row{std::move(p)});
}

Samples Samples::Silence(int64_t frames) {
  if (frames <= 0) return Samples();
  Piece p;
  p.frames = size_t(frames);
  return Made(Row{p});
}

// f must lie below frames_: past the end the search finds no piece, and an empty track has no row,
// so callers clip their range first. With pieces ending at 100 and 250, frame 99 is in the first
// and frame 100 in the second.
const Samples::Piece* Samples::PieceAt(size_t f) const {
  return &*std::upper_bound(row_->begin(), row_->end(), f, [](size_t x, const Piece& p) { return x < p.end; });
}

void Samples::ReadRt(int64_t at, float* out, size_t count) const {
  // Real time: reads only; every piece it reaches is held by the row.
  const int64_t end = at + int64_t(count), inside = std::min<int64_t>(end, int64_t(frames_));
  int64_t f = at;
  if (f < 0) {
    // Stopping at end matters when the whole range lies before frame 0: at -10 with count 4, end
    // is -6 and z is 4, not 10.
    const int64_t z = std::min<int64_t>(end, 0) - f;
    std::fill_n(out, size_t(z) * 2, 0.0f);
    out += z * 2;
    f += z;
  }
  if (f < inside) {
    ForEach(f, inside, [&](const float* d, size_t n) {
      if (d) std::copy_n(d, n * 2, out);
      else std::fill_n(out, n * 2, 0.0f);
      out += n * 2;
    });
    f = inside;
  }
  if (f < end) std::fill_n(out, size_t(end - f) * 2, 0.0f);
}

std::vector<float> Samples::Copy(int64_t from, int64_t to) const {
  std::vector<float> out(size_t(std::max<int64_t>(0, to - from)) * 2);
  ReadRt(from, out.data(), out.size() / 2);
  return out;
}

Samples::Buffer Samples::Contiguous() const {
  if (pieces() == 1) {
    const Piece& p = row_->front();
    // Silence, or a piece cut out of a larger buffer, fails this test and is copied.
    if (p.data && p.from == 0 && p.frames * 2 == p.data->size()) return p.data;
  }
  return std::make_shared<const std::vector<float>>(Copy(0, int64_t(frames_)));
}

void Samples::AppendTo(Row& out, size_t from, size_t to) const {
  to = std::min(to, frames_);
  if (to <= from) return;
  for (const Piece* p = PieceAt(from); from < to; ++p) {
    const size_t start = p->end - p->frames, n = std::min(to, p->end) - from;
    Piece q;
    q.data = p->data;
    q.from = p->from + (from - start);
    q.frames = n;
    out.push_back(std::move(q));
    from += n;
  }
}

Samples Samples::Slice(int64_t from, int64_t to) const {
  if (to <= from) return Samples();
  Row out;
  auto silence = [&](int64_t n) {
    if (n <= 0) return;
    Piece p;
    p.frames = size_t(n);
    out.push_back(std::move(p));
  };
  // Frames -2 to 10 of a track of 5 become 2 silent frames, the 5 of the track and 5 more silent
  // ones.
  silence(std::min<int64_t>(to, 0) - from);
  const int64_t a = std::max<int64_t>(from, 0), b = std::min<int64_t>(to, int64_t(frames_));
  if (b > a) AppendTo(out, size_t(a), size_t(b));
  silence(to - std::max(a, int64_t(frames_)));
  return Made(std::move(out));
}

// On 100 frames, cut 40 and resume 60 with 10 frames put in give 40 + 10 + 40 = 90. Equal cut and
// resume insert without removing.
Samples Samples::Spliced(int64_t cut, const Samples& what, int64_t resume) const {
  const size_t c = size_t(std::max<int64_t>(0, cut)), r = size_t(std::max<int64_t>(0, resume));
  Row out;
  AppendTo(out, 0, c);
  if (c > frames_) {
    Piece gap;
    gap.frames = c - frames_;
    out.push_back(std::move(gap));
  }
  what.AppendTo(out, 0, what.frames_);
  AppendTo(out, r, frames_);
  return Made(std::move(out));
}

// Neighbours that continue each other become one piece; a piece that keeps a small part of
// a large buffer takes a copy of its part, so the rest can go; and runs of short pieces
// become one buffer.
Samples Samples::Made(Row row) {
  Row merged;
  merged.reserve(row.size());
  for (Piece& p : row) {
    if (p.frames == 0) continue;
    if (!merged.empty()) {
      Piece& last = merged.back();
      if (last.data == p.data && (!p.data || last.from + last.frames == p.from)) {
        last.frames += p.frames;
        continue;
      }
    }
    merged.push_back(std::move(p));
  }
  for (Piece& p : merged) {
    const size_t whole = p.data ? p.data->size() / 2 : 0;
    // Keeping 20000 frames of a 100000-frame buffer makes a copy; keeping 25000, a full quarter,
    // still shares it.
    if (whole > 4 * kMinPiece && p.frames * 4 < whole) {
      const float* d = p.data->data() + p.from * 2;
      p.data = std::make_shared<const std::vector<float>>(d, d + p.frames * 2);
      p.from = 0;
    }
  }
  Row out;
  out.reserve(merged.size());
  for (size_t i = 0; i < merged.size();) {
    size_t j = i, run = 0;
    while (j < merged.size() && merged[j].frames < kMinPiece && run < kMinPiece) run += merged[j++].frames;
    // A long piece, or a short one with no short neighbour after it, stays as it is. A run stops
    // growing once it reaches kMinPiece: 10000, 10000 and 5000 frames become a piece of 20000 and
    // one of 5000.
    if (j - i < 2) {
      out.push_back(std::move(merged[i]));
      ++i;
      continue;
    }
    auto joined = std::make_shared<std::vector<float>>();
    joined->reserve(run * 2);
    for (; i < j; ++i) {
      const Piece& p = merged[i];
      if (p.data) joined->insert(joined->end(), p.data->begin() + long(p.from * 2), p.data->begin() + long((p.from + p.frames) * 2));
      else joined->resize(joined->size() + p.frames * 2, 0.0f);
    }
    Piece q;
    q.frames = run;
    q.data = std::move(joined);
    out.push_back(std::move(q));
  }
  // The ends are set last, since merging and joining change the lengths they add up.
  size_t end = 0;
  for (Piece& p : out) p.end = end += p.frames;
  if (out.empty()) return Samples();
  return Samples(std::make_shared<const Row>(std::move(out)), end);
}

}  // namespace audiomotor
