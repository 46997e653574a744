// Every bar described relative to the key: ranked chord candidates, how long each scale degree
// sounds, and a long chord-tone note if one stands in it. Then the melody's lean to major or to
// its relative minor.
#include <algorithm>

#include "Analysis.h"
#include "Trace.h"

namespace keyscope {

namespace {

// Scale degree (as a chord code) of a long note, by semitones above the tonic; -1 for the
// fourth and for tones outside the scale.
constexpr int kLongDegree[12] = {0, -1, 1, -1, 2, -1, -1, 4, -1, 5, -1, 6};
constexpr int kDegreeSemitones[7] = {0, 2, 4, 5, 7, 9, 11};

}  // namespace

void RankChords(const int64_t w[12], ChordCandidate list[6]) {
  int64_t scores[6] = {
      50 * w[0] + 48 * w[4] + 49 * w[7] + 10 * w[2],   // I
      50 * w[9] + 48 * w[0] + 49 * w[4] + 10 * w[7],   // VI
      50 * w[5] + 48 * w[9] + 49 * w[0] + 20 * w[4],   // IV
      50 * w[7] + 48 * w[11] + 49 * w[2] + 10 * w[5],  // V
      50 * w[2] + 48 * w[5] + 49 * w[9] + 25 * w[0],   // II
      50 * w[4] + 48 * w[7] + 49 * w[11] + 20 * w[2],  // III
  };
  int codes[6] = {CHORD_I, CHORD_VI, CHORD_IV, CHORD_V, CHORD_II, CHORD_III};
  SortPairsDescending(scores, codes, 6);
  for (int i = 0; i < 6; ++i) list[i] = {-1, -1};
  if (scores[0] <= 0) {
    // Nothing sounds here: every chord is as good as another.
    for (int i = 0; i < 6; ++i) list[i] = {int16_t(codes[i]), 80};
    return;
  }
  list[0] = {int16_t(codes[0]), 100};
  for (int i = 1; i < 6; ++i) {
    const double ratio = double(scores[i]) / double(scores[0]);
    if (scores[i] == 0 || ratio < 0.25) break;
    list[i] = {int16_t(codes[i]), int16_t(100 * scores[i] / scores[0])};
  }
}

int TonalityVote(const AnalysisContext& c, int a, int z) {
  if (c.barCount == 0) return 0;
  z = std::clamp(z, 0, c.barCount - 1);
  a = std::clamp(a, 0, z);
  const int64_t twoBeats = 2 * int64_t(c.ticksPerBeat);
  const BarProfile& first = c.bars[a];
  const BarProfile& last = c.bars[z];
  int vote = 0;
  // degreeLengths[n - 1] is scale degree n.
  const auto* fd = first.degreeLengths;
  if (fd[4] > fd[5]) ++vote;
  if (fd[4] < fd[5]) --vote;
  for (int i = 0; i < 3; ++i) {
    if (first.first[i].code == CHORD_I) ++vote;
    if (first.first[i].code == CHORD_VI) --vote;
  }
  const auto* ld = last.degreeLengths;
  if (ld[0] > ld[5]) {
    ++vote;
  } else if (ld[0] < ld[5]) {
    --vote;
  } else if (ld[1] >= twoBeats || ld[4] >= twoBeats) {
    ++vote;
  } else if (ld[2] >= twoBeats || ld[6] >= twoBeats) {
    --vote;
  }
  const int16_t lastCode = c.LastList(z)[0].code;
  if (lastCode == CHORD_I) ++vote;
  if (lastCode == CHORD_VI) --vote;
  return vote;
}

void StoreMelody(AnalysisContext& c, int count, const int8_t* pitches, const uint16_t* lengths,
                 int ticksPerBeat, int meter) {
  c = AnalysisContext{};
  c.pitches.assign(pitches, pitches + count);
  c.lengths.assign(lengths, lengths + count);
  c.count = count;
  c.ticksPerBeat = ticksPerBeat;
  c.meter = meter;
  c.beatsPerBar = kBeatsPerBar[meter];
  c.sixteenth = &kSixteenthWeights[meter];
  c.triplet = &kTripletWeights[meter];
  c.twoChords = meter == MA_METER_4_4;
  c.ticksPerBar = int64_t(c.beatsPerBar) * ticksPerBeat;
  int64_t total = 0;
  for (int i = 0; i < count; ++i) total += lengths[i];
  // The bar counter is as wide as the note count allows: long songs do not wrap.
  c.barCount = int((total + c.ticksPerBar - 1) / c.ticksPerBar);
}

void PrepareBars(AnalysisContext& c) {
  c.bars.assign(size_t(c.barCount), BarProfile{});
  c.phraseEnds.clear();
  c.chordCodes.clear();
  const int64_t bar = c.ticksPerBar;
  const int64_t half = bar / 2;
  const int n = c.count;
  const int8_t* pitch = c.pitches.data();
  c.pickup = (IsRest(pitch[0]) && c.lengths[0] > half) ? 1 : 0;

  // Pitched notes take over the rest that follows them, but a rest reaching less than half a bar
  // past a bar line only up to that line.
  std::vector<int64_t> work(c.lengths.begin(), c.lengths.end());
  int64_t p = 0;
  int64_t pitched = 0;
  for (int i = 0; i < n; ++i) {
    if (!IsRest(pitch[i])) {
      ++pitched;
      if (i + 1 < n && IsRest(pitch[i + 1])) {
        const int64_t f = work[i], h = work[i + 1], l = p + f + h;
        int64_t m = h;
        if (l > bar && l % bar < half) m = h - l % bar;
        if (m > 0) {
          work[i] += m;
          work[i + 1] -= m;
        }
      }
    }
    p = (p + work[i]) % bar;
  }

  // Long-note threshold. A melody of rests only has no density: the base threshold stands.
  const int64_t base = int64_t(1.5 * c.ticksPerBeat);
  int64_t threshold = base;
  if (pitched > 0) {
    const int64_t density = bar * (c.barCount - c.pickup) * 3 / pitched;
    if (density > base) threshold = std::min(density, bar);
  }
  DebugTrace("\n长音基准：tkLong = %d.\n", int(threshold));

  UnitCursor cur(c.ticksPerBeat, c.beatsPerBar);
  int k = 0;
  p = 0;
  bool firstHalfOpen = true;
  int64_t w[12] = {}, d[12] = {};
  int64_t t0 = 0, t9 = 0;
  for (int i = 0; i < n && k < c.barCount; ++i) {
    int64_t r = work[i];
    if (r == 0) continue;
    int64_t own = c.lengths[i];
    const bool rest = IsRest(pitch[i]);
    const int t = rest ? 0 : ((pitch[i] - c.key) % 12 + 12) % 12;
    if (!rest && r >= threshold && kLongDegree[t] >= 0) {
      BarProfile& pb = c.bars[size_t(k)];
      pb.longDegree = int16_t(kLongDegree[t]);
      pb.longPosition = int32_t(p);
      pb.longLength = int32_t(std::min<int64_t>(r, INT32_MAX));
      int64_t x = p + r - bar;
      for (int j = k + 1; x >= half && j < c.barCount; ++j) {
        BarProfile& next = c.bars[size_t(j)];
        next.longDegree = int16_t(kLongDegree[t]);
        next.longLength = int32_t(std::min<int64_t>(x, INT32_MAX));
        // A note that began within a beat of the bar line counts as this bar's own.
        next.longPosition = (j == k + 1 && bar - p < c.ticksPerBeat) ? 0 : -1;
        x -= bar;
      }
    }
    if (!cur.ChooseKind(r)) DebugTrace("非法音符时值输入\n");
    const int64_t step = cur.UnitTicks();
    while (r > 0 && k < c.barCount) {
      if (!rest) {
        w[t] += cur.Weight(*c.sixteenth, *c.triplet);
        const int64_t sounded = std::min(step, own);
        if (sounded > 0) {
          d[t] += sounded;
          own -= sounded;
        }
      }
      r -= step;
      p += step;
      if (c.twoChords && firstHalfOpen && p >= half) {
        t0 += w[0];
        t9 += w[9];
        RankChords(w, c.bars[size_t(k)].first);
        std::fill(std::begin(w), std::end(w), 0);
        firstHalfOpen = false;
      }
      if (cur.Advance()) {
        BarProfile& pb = c.bars[size_t(k)];
        t0 += w[0];
        t9 += w[9];
        RankChords(w, c.twoChords ? pb.second : pb.first);
        std::fill(std::begin(w), std::end(w), 0);
        for (int g = 0; g < 7; ++g)
          pb.degreeLengths[g] = int32_t(std::min<int64_t>(d[kDegreeSemitones[g]], INT32_MAX));
        std::fill(std::begin(d), std::end(d), 0);
        ++k;
        p = 0;
        firstHalfOpen = true;
      }
    }
  }

  if (t9 > t0) c.tonality -= 4;
  if (t0 > t9) c.tonality += 4;
  c.tonality += TonalityVote(c, c.pickup, c.barCount - 1);
  DebugTrace("\n全曲调性： %s\n",
             c.tonality > 0 ? "major" : (c.tonality < 0 ? "minor" : "unknown"));

  SegmentPhrases(c);
  ChooseChords(c);
}

}  // namespace keyscope
