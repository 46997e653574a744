// A track's samples: stereo frames, interleaved, kept as a row of pieces. A piece is a stretch
// of a buffer that is shared and never changed, or silence, which holds no buffer at all. An
// edit answers a new row that shares every piece it keeps, so inserting, removing, copying or
// silencing costs the pieces around the edit, not the length of the track (a melody of 64
// bars is some 50 MB); undo snapshots and the mixing thread hold a row as cheaply as one
// buffer. A row is never changed once made, so any thread may read one it holds.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace audiomotor {

class Samples {
 public:
  using Buffer = std::shared_ptr<const std::vector<float>>;

  Samples() = default;  // no frames
  explicit Samples(std::vector<float> interleaved);  // one piece; an odd last value is dropped
  static Samples Silence(int64_t frames);

  size_t frames() const { return frames_; }
  bool empty() const { return frames_ == 0; }
  size_t pieces() const { return row_ ? row_->size() : 0; }

  // Real time: frames [at, at + count) into out, zeros outside the track. No allocation.
  void ReadRt(int64_t at, float* out, size_t count) const;
  // Calls f(data, frames) for each stretch of [from, to) inside the track in order; data is
  // null for silence.
  template <typename F>
  void ForEach(int64_t from, int64_t to, F&& f) const;
  // Frames [from, to) as one vector, zeros outside the track.
  std::vector<float> Copy(int64_t from, int64_t to) const;
  // All frames as one buffer: a piece's own when it is the whole of one buffer, else a copy.
  Buffer Contiguous() const;

  // Frames [from, to), silence where the track has none.
  Samples Slice(int64_t from, int64_t to) const;
  // This row up to `cut` (silence filling up to it past the end), then `what`, then this row
  // from `resume` on.
  Samples Spliced(int64_t cut, const Samples& what, int64_t resume) const;

 private:
  struct Piece {
    Buffer data;         // null: silence
    size_t from = 0;     // first frame in data
    size_t frames = 0;
    size_t end = 0;      // the track frame after the piece
  };
  using Row = std::vector<Piece>;
  Samples(std::shared_ptr<const Row> row, size_t frames) : row_(std::move(row)), frames_(frames) {}
  // Appends frames [from, to) of this row (clipped to it) to out.
  void AppendTo(Row& out, size_t from, size_t to) const;
  static Samples Made(Row row);
  // The first piece that ends after frame f.
  const Piece* PieceAt(size_t f) const;

  std::shared_ptr<const Row> row_;
  size_t frames_ = 0;
};

template <typename F>
void Samples::ForEach(int64_t from, int64_t to, F&& f) const {
  size_t a = size_t(std::max<int64_t>(0, from)), b = size_t(std::max<int64_t>(0, std::min<int64_t>(to, int64_t(frames_))));
  if (b <= a) return;
  for (const Piece* p = PieceAt(a); a < b; ++p) {
    size_t start = p->end - p->frames, n = std::min(b, p->end) - a;
    f(p->data ? p->data->data() + (p->from + a - start) * 2 : nullptr, n);
    a += n;
  }
}

}  // namespace audiomotor
