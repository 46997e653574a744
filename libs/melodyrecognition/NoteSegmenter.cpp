// From a pitch track to notes: voiced stretches, repair of single bad frames, steady segments and
// glides, then notes of at least a fraction of a grid step.
#include <algorithm>
#include <cmath>

#include "TonescanCore.h"

namespace tonescan {

namespace {

// Pitches are in semitones, with -1 for an unvoiced frame. A wider step than this between
// neighbours is taken for a bad frame, which covers octave errors of 12 and a drop to -1 from a
// pitch above 9.
constexpr double kJump = 10.0;
constexpr double kOctaveFit = 0.5;
constexpr double kAgree = 5.0;
// Used by both passes: how far a frame may lie from its segment's mean, and how far a later
// segment may lie from a note it joins.
constexpr double kSteady = 0.5;

// A record of the first pass; the steady segment being grown keeps its frames' sum and where
// its extremes lie, relative to its first frame.
struct Piece {
  // 0 is a steady segment, 1 a rising glide, -1 a falling one.
  int kind = 0;
  // A steady segment counts the frames after its first, so a fresh one has 0. Each frame the first
  // pass takes adds one to the sum of all counts; a frame moved between records must keep that
  // sum.
  int count = 0;
  double high = -1.0;
  double low = -1.0;
  int start = 0;
  double sum = 0.0;
  int hiPos = 0;
  int loPos = 0;

  double Pitch() const { return kind == 0 ? sum / (count + 1) : 0.5 * (high + low); }
};

struct Track {
  MelodyAnalyser& a;
  int frames;  // frames segmented: whole beats only
  double threshold;

  // Frames out of range read as -1, so callers may look one frame ahead.
  double Pitch(int k) const { return k >= 0 && k < frames ? a.pitches[k] : -1.0; }
  bool Voiced(int k) const {
    return k >= 0 && k < frames && a.strengths[k] > threshold && a.pitches[k] >= 0.0;
  }
  void Unvoice(int k) {
    if (k >= 0 && k < a.Allocated()) a.pitches[k] = -1.0;
  }
};

Piece Steady(int frame, double v) {
  Piece p;
  p.kind = 0;
  p.count = 0;
  p.high = p.low = v;
  p.start = frame;
  p.sum = v;
  return p;
}

Piece Glide(int dir, int count, double a, double b) {
  Piece p;
  p.kind = dir;
  p.count = count;
  p.high = std::max(a, b);
  p.low = std::min(a, b);
  return p;
}

void ExtendGlide(Piece& g, int frames, double bound) {
  g.count += frames;
  if (g.kind > 0) {
    g.high = std::max(g.high, bound);
  } else {
    g.low = std::min(g.low, bound);
  }
}

// Index of the glide right before the last record, -1 when there is none.
int GlideBefore(const std::vector<Piece>& pieces) {
  if (pieces.size() < 2) return -1;
  int i = int(pieces.size()) - 2;
  return pieces[size_t(i)].kind != 0 ? i : -1;
}

// The current segment's first frame leaves it into a glide of direction dir before it.
void FirstFrameLeaves(Track& t, std::vector<Piece>& pieces, int dir) {
  size_t si = pieces.size() - 1;
  double first = t.Pitch(pieces[si].start);
  double second = t.Pitch(pieces[si].start + 1);
  int g = GlideBefore(pieces);
  if (g >= 0 && pieces[size_t(g)].kind == dir) {
    ExtendGlide(pieces[size_t(g)], 1, second);
  } else {
    // The insertion shifts the segment by one and may move the vector's storage, so the segment is
    // looked up again by index below.
    pieces.insert(pieces.begin() + long(si), Glide(dir, 1, first, second));
    ++si;
  }
  Piece& s = pieces[si];
  s.start += 1;
  s.count -= 1;
  s.sum -= first;
  if (dir > 0) {
    // In a rising departure the first frame was the lowest, so the second becomes the low end.
    // Positions count from the start, which has just moved, hence the decrement of the other one.
    s.low = second;
    s.loPos = 0;
    s.hiPos = std::max(0, s.hiPos - 1);
  } else {
    s.high = second;
    s.hiPos = 0;
    s.loPos = std::max(0, s.loPos - 1);
  }
}

}  // namespace

// Expects start and start + 1 to be voiced. Appends the stretch's notes and rests to out and
// returns the frame where the stretch ended, from which the caller goes on.
int SegmentNotes(MelodyAnalyser& a, int start, double threshold, SegmentList& out) {
  Track t{a, int(std::min<int64_t>(int64_t(a.beatCount) * a.framesPerBeat, a.Allocated())),
          threshold};
  const int F = t.frames;
  std::vector<Piece> pieces;
  pieces.push_back(Steady(start, t.Pitch(start)));
  int i = start;
  int j = start + 1;
  for (;; i = j) {
    j = i + 1;
    if (j >= F - 1 || !t.Voiced(j)) {
      // One unvoiced frame is bridged when the next is voiced. Near the end j + 1 falls outside
      // the track and reads as unvoiced, so this also ends the loop.
      if (!t.Voiced(j + 1)) break;
    }
    double p = t.Pitch(i);
    double v = t.Pitch(j);

    if (std::fabs(v - p) > kJump) {
      double q = t.Pitch(j + 1);
      bool qAgrees = std::fabs(q - p) < kAgree;
      bool repaired = false;
      if (v > 0.0) {
        static const int kUp[4] = {1, 2, 3, 4};
        static const int kDown[4] = {-4, -3, -2, -1};
        const int* ms = v >= p ? kUp : kDown;
        for (int x = 0; x < 4 && !repaired; ++x) {
          // Octave errors: with p = 60 and v = 72.2, the first try gives 60.2, which fits and
          // replaces v.
          double c = v - 12.0 * ms[x];
          if (std::fabs(c - p) < kOctaveFit || (qAgrees && std::fabs(c - q) < kOctaveFit)) {
            v = c;
            repaired = true;
          }
        }
      }
      if (!repaired) {
        if (!qAgrees) {
          // Both frames are silenced so that the caller, resuming at j, counts them as rest and
          // does not open a new stretch there.
          t.Unvoice(j);
          t.Unvoice(j + 1);
          break;
        }
        v = 0.5 * (p + q);
      }
      // Stored because the next round reads this frame as its p, and the segment code reads first
      // frames back from the track.
      a.pitches[size_t(j)] = v;
    }

    size_t si = pieces.size() - 1;
    Piece& s = pieces[si];
    const int n = s.count;
    const double avg = s.sum / (n + 1);

    if (std::fabs(v - avg) < kSteady) {
      s.count = n + 1;
      s.sum += v;
      // The mean can drift from the first frame although every frame passed the test: 60.0, 60.4,
      // 60.6, 60.8, 60.9 average 60.54, so 60.0 is handed to a rising glide.
      if (n > 1) {
        double first = t.Pitch(s.start);
        double mean = s.sum / (s.count + 1);
        if (s.loPos == 0 && mean - first > kSteady) {
          FirstFrameLeaves(t, pieces, 1);
        } else if (s.hiPos == 0 && first - mean > kSteady) {
          FirstFrameLeaves(t, pieces, -1);
        }
      }
      // FirstFrameLeaves may have inserted a record, which leaves s dangling; the segment is still
      // the last record.
      Piece& c = pieces.back();
      int pos = j - c.start;
      if (v > c.high) {
        c.high = v;
        c.hiPos = pos;
      }
      if (v < c.low) {
        c.low = v;
        c.loPos = pos;
      }
      continue;
    }

    const int d = v > p ? 1 : -1;
    const int g = GlideBefore(pieces);

    // A segment of one frame is only a point on a glide. For 60, 62, 64 the first step turns the
    // record into a rising glide and the second extends it to 64.
    if (n == 0) {
      if (g >= 0 && pieces[size_t(g)].kind == d) {
        ExtendGlide(pieces[size_t(g)], 1, v);
        pieces.pop_back();
      } else {
        s.kind = d;
        s.count = 1;
        if (d > 0) {
          s.high = std::max(s.high, v);
        } else {
          s.low = std::min(s.low, v);
        }
      }
      pieces.push_back(Steady(j, v));
      continue;
    }

    // The first frame on the far side of the step, farther from the rest than the new frame:
    // it is the glide's, and the new frame takes its place.
    double first = t.Pitch(s.start);
    bool firstIsFar = d > 0 ? s.loPos == 0 : s.hiPos == 0;
    double others = (s.sum - first) / n;
    if (firstIsFar && std::fabs(first - others) > std::fabs(v - others)) {
      double second = t.Pitch(s.start + 1);
      if (g >= 0 && pieces[size_t(g)].kind == d) {
        ExtendGlide(pieces[size_t(g)], 1, second);
      } else {
        pieces.insert(pieces.begin() + long(si), Glide(d, 1, first, second));
        ++si;
      }
      Piece& c = pieces[si];
      c.start += 1;
      // One frame leaves and one enters, so count stays as it is.
      c.sum += v - first;
      c.high = std::max(second, v);
      c.low = std::min(second, v);
      c.hiPos = second >= v ? 0 : j - c.start;
      c.loPos = second <= v ? 0 : j - c.start;
      continue;
    }

    // Two or three frames are too short to stand as a steady segment and go into a glide.
    if (n < 3) {
      const int frames = n + 1;
      if (g < 0) {
        s.kind = d;
        s.count = frames;
        if (d > 0) {
          s.high = v;
        } else {
          s.low = v;
        }
      } else if (pieces[size_t(g)].kind == d) {
        ExtendGlide(pieces[size_t(g)], frames, v);
        pieces.pop_back();
      } else {
        // The glide before turns at the segment's extreme; the rest of it leads to v.
        int extPos = d > 0 ? s.loPos : s.hiPos;
        double ext = d > 0 ? s.low : s.high;
        ExtendGlide(pieces[size_t(g)], extPos + 1, ext);
        // The count is 0 when the extreme is the segment's last frame; the second pass drops such
        // records.
        Piece rest = Glide(d, frames - (extPos + 1), ext, v);
        pieces.back() = rest;
      }
      pieces.push_back(Steady(j, v));
      continue;
    }

    pieces.push_back(Glide(d, 1, p, v));
    pieces.push_back(Steady(j, v));
  }

  // Second pass: join segments into notes.
  std::vector<Piece> segs;
  segs.reserve(pieces.size());
  for (const Piece& p : pieces)
    if (p.count > 0) segs.push_back(p);

  const int u = a.GridStep();
  const int minNote = int(0.6 * u);
  const int maxGap = int(0.8 * u);
  const int halfStep = u / 2;
  const int halfBeat = a.framesPerBeat / 2;
  int skipped = 0;
  long lastNote = -1;
  size_t r = 0;
  while (r < segs.size()) {
    const Piece& seg = segs[r];
    double pitch = seg.Pitch();
    // -1 and 256 mean that no bound is known yet: the top of a falling glide, or the bottom of a
    // rising one, is where the pitch came from.
    double upper = seg.kind >= 0 ? seg.high : -1.0;
    double lower = seg.kind <= 0 ? seg.low : 256.0;
    double weighted = pitch * seg.count;
    int64_t length = seg.count;
    int gap = 0;
    int joined = 0;
    size_t lastJoined = r;
    for (size_t x = r + 1; x < segs.size(); ++x) {
      const Piece& o = segs[x];
      double op = o.Pitch();
      weighted += op * o.count;
      bool encloses = o.kind != 0 && o.low < pitch && pitch < o.high;
      // The record right after the first joins only as a glide passing through the pitch. Later
      // ones may also be steady segments close to it.
      bool join = x == r + 1 ? encloses
                             : encloses || (o.kind == 0 && std::fabs(op - pitch) < kSteady);
      if (join) {
        length += gap + o.count;
        gap = 0;
        ++joined;
        lastJoined = x;
        if (joined >= 2) pitch = weighted / double(length);
      } else {
        gap += o.count;
        // The search stops when the unmatched records last too long, or when one of them is long
        // enough to be a note itself.
        if (gap > maxGap || (o.kind == 0 && o.count >= minNote)) break;
      }
      if (o.high > upper && o.high > pitch) upper = o.high;
      if (o.low < lower && o.low < pitch) lower = o.low;
    }

    bool byItself = seg.kind == 0 && seg.count >= halfStep;
    bool byJoining = joined >= 2 && length >= minNote;
    if (!byItself && !byJoining) {
      skipped += seg.count;
      ++r;
      continue;
    }
    PitchSegment note;
    note.kind = 0;
    note.average = pitch;
    note.count = int(length);
    if (byJoining) {
      note.high = upper > -1.0 ? upper : seg.high;
      note.low = lower < 256.0 ? lower : seg.low;
    } else {
      note.high = seg.high;
      note.low = seg.low;
    }
    if (skipped > 0) {
      if (skipped < halfBeat) {
        // Short leftovers are shared by the notes around them: of 5 frames the earlier note gets 3
        // and the new one 2, so no frame is lost.
        if (lastNote >= 0) {
          out[size_t(lastNote)].count += skipped - skipped / 2;
          note.count += skipped / 2;
        } else {
          note.count += skipped;
        }
      } else {
        PitchSegment rest;
        rest.count = skipped;
        out.push_back(rest);
      }
    }
    out.push_back(note);
    lastNote = long(out.size()) - 1;
    skipped = 0;
    // Records passed over after the last joined one are visited again as possible note starts.
    r = (joined > 0 ? lastJoined : r) + 1;
  }
  if (skipped > 0) {
    if (lastNote < 0) {
      PitchSegment rest;
      rest.count = skipped;
      out.push_back(rest);
    } else {
      out[size_t(lastNote)].count += skipped;
    }
  }
  return j;
}

void BuildNotes(MelodyAnalyser& a, SegmentList& out) {
  const double threshold = a.maxStrength / 128.0;
  const int F = int(std::min<int64_t>(int64_t(a.beatCount) * a.framesPerBeat, a.Allocated()));
  if (F < 2) return;
  auto voiced = [&](int k) { return a.strengths[size_t(k)] > threshold && a.pitches[size_t(k)] >= 0.0; };
  int i = 0, c = 0;
  while (i < F - 1) {
    if (voiced(i) && voiced(i + 1)) {
      PitchSegment rest;
      rest.first = i - c;
      rest.last = i - 1;
      // The extra frame is the stretch's first one, which the counts in SegmentNotes leave out.
      rest.count = c + 1;
      out.push_back(rest);
      i = SegmentNotes(a, i, threshold, out);
      c = 0;
    } else {
      ++i;
      ++c;
    }
  }
  if (c > 0) {
    PitchSegment rest;
    rest.count = c;
    out.push_back(rest);
  }
}

void BuildNoteList(MelodyAnalyser& a) {
  a.notes.clear();
  SegmentList records;
  BuildNotes(a, records);
  for (const PitchSegment& rec : records) {
    float pitch = rec.average < 0.0 ? -1.0f : float(rec.average);
    if (!a.notes.empty()) {
      PitchNote& prev = a.notes.back();
      bool bothRests = IsRest(prev) && pitch < 0.0f;
      // Tones that round to the same semitone become one, with the first one's pitch: 59.6 and
      // 60.4 join, 60.4 and 60.6 do not.
      bool sameTone = !IsRest(prev) && int(prev.pitch + 0.5) == int(rec.average + 0.5);
      if (bothRests || sameTone) {
        prev.length += rec.count;
        continue;
      }
    }
    a.notes.push_back(PitchNote{pitch, rec.count});
  }
}

void Resegment(MelodyAnalyser& a) {
  BuildNoteList(a);
  // Rounding may drop or join notes, so noteCount is taken after it, and the fitting, which reads
  // noteCount, comes last.
  QuantizeNotes(a.notes, a.GridStep());
  a.noteCount = int(a.notes.size());
  FitAnalyserNotes(a);
}

}  // namespace tonescan
