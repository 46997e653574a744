// Key of a melody: pitch classes weighted by length and metric position, then the major scale
// that covers them best, with the pentatonic, sixth-chord and opening sums breaking close calls.
#include <cmath>
#include <limits>
#include <utility>

#include "Analysis.h"
#include "Trace.h"

namespace keyscope {

const SixteenthTable kSixteenthWeights[4] = {
    {{1600, 800, 1200, 400}, {800, 400, 600, 200}, {1200, 600, 900, 300}, {400, 200, 300, 100}},
    {{1800, 900, 1350, 450}, {1200, 600, 900, 300}, {1000, 500, 750, 250}, {}},
    {{2400, 1600, 1200, 800}, {1800, 1200, 600, 400}, {}, {}},
    {{1620, 1080, 1080, 720}, {900, 600, 1080, 720}, {720, 480, 600, 400}, {}},
};

const TripletTable kTripletWeights[4] = {
    {{1800, 1200, 1000}, {900, 600, 500}, {1350, 900, 750}, {450, 300, 250}},
    {{2025, 1350, 1125}, {1350, 900, 750}, {1125, 750, 650}, {}},
    {{2700, 1800, 1500}, {1800, 1200, 1000}, {}, {}},
    {{2025, 1350, 1125}, {990, 825, 1485}, {990, 660, 550}, {}},
};

bool MelodyInputValid(int count, const int8_t* pitches, const uint16_t* lengths, int ticksPerBeat,
                      int meter) {
  if (count < 1 || !pitches || !lengths || ticksPerBeat < 12 || meter < 0 || meter > 3)
    return false;
  return !(count == 1 && IsRest(pitches[0]));
}

bool UnitCursor::ChooseKind(int64_t length) {
  if (length % sixteenth == 0) {
    tripletKind = false;
    return true;
  }
  if (length % triplet == 0) {
    tripletKind = true;
    return true;
  }
  return false;
}

bool UnitCursor::Advance() {
  ++unit;
  if (unit >= (tripletKind ? 3 : 4)) {
    unit = 0;
    if (++beat >= beatsPerBar) {
      beat = 0;
      return true;
    }
  }
  return false;
}

void SortPairsDescending(int64_t* values, int* tags, int n) {
  for (int i = 0; i < n - 1; ++i)
    for (int j = 0; j < n - 1 - i; ++j)
      if (values[j + 1] > values[j]) {
        std::swap(values[j], values[j + 1]);
        std::swap(tags[j], tags[j + 1]);
      }
}

namespace {

// The weight of one whole bar of units of the cursor's kind, from whichever unit it starts.
int64_t BarWeight(const KeyEstimator& e, const UnitCursor& cur) {
  int64_t sum = 0;
  for (int beat = 0; beat < e.beatsPerBar; ++beat)
    for (int unit = 0; unit < (cur.tripletKind ? 3 : 4); ++unit)
      sum += cur.tripletKind ? (*e.triplet)[beat][unit] : (*e.sixteenth)[beat][unit];
  return sum;
}

}  // namespace

void BuildKeyHistogram(KeyEstimator& e) {
  const int g = int(0.5 + 0.5 * e.beatsPerBar);
  std::vector<int64_t> work(e.lengths, e.lengths + e.count);
  int pickup = 0;
  if (IsRest(e.pitches[0])) {
    work[0] %= e.ticksPerBar;
    pickup = work[0] > e.ticksPerBar / 2 ? 1 : 0;
  }
  UnitCursor cur(e.ticksPerBeat, e.beatsPerBar);
  int64_t bar = 0;
  for (int i = 0; i < e.count; ++i) {
    int64_t d = work[i];
    if (d == 0) continue;
    const bool rest = IsRest(e.pitches[i]);
    if (rest && i == e.count - 1) break;
    // A note sounds on through the one rest that follows it.
    if (!rest && i + 1 < e.count && IsRest(e.pitches[i + 1])) {
      d += work[i + 1];
      work[i + 1] = 0;
    }
    if (!cur.ChooseKind(d)) DebugTrace("非法音符时值输入\n");
    const int pc = rest ? 0 : (e.pitches[i] % 12 + 12) % 12;
    const int64_t step = cur.UnitTicks();
    const int64_t barTicks = step * e.beatsPerBar * (cur.tripletKind ? 3 : 4);
    while (d > 0) {
      // Past the opening bars a note's whole bars weigh the same each: a stored melody's note
      // can last millions of bars, and walking them unit by unit would take minutes.
      if (bar > pickup && d > barTicks && cur.unit < (cur.tripletKind ? 3 : 4)) {
        const int64_t bars = (d - 1) / barTicks;
        if (!rest) e.weights[pc] += bars * BarWeight(e, cur);
        bar += bars;
        d -= bars * barTicks;
      }
      if (!rest) {
        const int32_t weight = cur.Weight((*e.sixteenth), (*e.triplet));
        e.weights[pc] += weight;
        if (bar < pickup || (bar == pickup && cur.beat < g)) e.firstBar[pc] += weight;
      }
      d -= step;
      if (cur.Advance()) ++bar;
    }
  }
}

namespace {

struct SortedSums {
  int64_t values[12];
  int tags[12];
  int Top() const { return tags[0]; }
  // NaN when the list is all zero, so that every comparison with it fails.
  double Ratio() const {
    if (values[0] == 0) return std::numeric_limits<double>::quiet_NaN();
    return double(values[1]) / double(values[0]);
  }
};

}  // namespace

int EstimateKey(const KeyEstimator& e) {
  const int64_t* h = e.weights;
  const int64_t* f = e.firstBar;
  SortedSums s7, s5, s4, f4;
  for (int k = 0; k < 12; ++k) {
    auto at = [k](const int64_t* v, int semis) { return v[(k + semis) % 12]; };
    s7.values[k] = at(h, 0) + at(h, 2) + at(h, 4) + at(h, 5) + at(h, 7) + at(h, 9) + at(h, 11);
    s5.values[k] = s7.values[k] - at(h, 5) - at(h, 11);
    s4.values[k] = s5.values[k] - at(h, 2);
    f4.values[k] = at(f, 0) + at(f, 4) + at(f, 7) + at(f, 9);
    s7.tags[k] = s5.tags[k] = s4.tags[k] = f4.tags[k] = k;
  }
  for (SortedSums* s : {&s7, &s5, &s4, &f4}) SortPairsDescending(s->values, s->tags, 12);
  const double r7 = s7.Ratio(), r5 = s5.Ratio(), r4 = s4.Ratio();
  const bool openingDecides = f4.values[0] != f4.values[1];
  if (r7 < 0.85) return s7.Top();
  if (s5.Top() == s7.Top() && (r7 < 0.95 || r5 < 0.95)) return s7.Top();
  if (s5.Top() == f4.Top() && openingDecides) return s5.Top();
  if (s4.Top() == f4.Top() && openingDecides) return s4.Top();
  if (r5 > r7 && r4 > r7) return s7.Top();
  if (r4 > r5 && r7 > r5) return s5.Top();
  return s4.Top();
}

}  // namespace keyscope
