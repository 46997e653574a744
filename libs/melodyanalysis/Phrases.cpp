// Cutting the melody into phrases of at most 11 bars: where the opening of a phrase comes back,
// else once at a cadence on a tonic or a long note.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "Analysis.h"
#include "Trace.h"

namespace keyscope {

namespace {

// Starts from the whole melody as one phrase, apart from a pickup bar, and keeps cutting the first
// phrase of 12 bars or more until none is left or a pass adds no end. Each pass first looks for a
// bar run that resembles the opening of an earlier phrase; failing that, one end is picked from
// chord candidates and long notes. Both ways work on the context's phraseEnds, a sorted list of
// inclusive last bars. Bar profiles, candidates and tonality are only read here, so they must be
// prepared beforehand.
bool TonicChord(int code, int s) {
  return (code == CHORD_I && s >= 0) || (code == CHORD_VI && s <= 0);
}
// The sign of s picks the mode: above 0 only CHORD_V counts, below 0 only CHORD_III, and at 0
// either does.
bool DominantChord(int code, int s) {
  return (code == CHORD_V && s >= 0) || (code == CHORD_III && s <= 0);
}

bool TopThreeHas(const ChordCandidate* list, bool (*test)(int, int), int s) {
  for (int i = 0; i < 3; ++i)
    if (test(list[i].code, s)) return true;
  return false;
}
bool TopThreeHasCode(const ChordCandidate* list, std::initializer_list<int> codes) {
  for (int i = 0; i < 3; ++i)
    for (int code : codes)
      if (list[i].code == code) return true;
  return false;
}

bool LongTonic(const AnalysisContext& c, int bar, int s) {
  return c.Long(bar) && TonicChord(c.bars[size_t(bar)].longDegree, s);
}

void TracePhrases(const AnalysisContext& c, const char* title) {
  std::string text = title;
  for (int32_t end : c.phraseEnds) text += NumberText(end) + "\t";
  text += "\n";
  DebugTrace("%s", text.c_str());
}

// The first phrase of 12 bars or more, as its first and last bar; false when there is none.
bool FindLongPhrase(const AnalysisContext& c, int& start, int& end) {
  // Starting at -1 makes e - previous the phrase's length in bars. Ends {0, 15} give lengths 1 and
  // 15, so the answer is bars 1 to 15.
  int previous = -1;
  for (int32_t e : c.phraseEnds) {
    if (e - previous >= 12) {
      start = previous + 1;
      end = e;
      return true;
    }
    previous = e;
  }
  return false;
}

}  // namespace

// Keeps the list ascending and ignores an end already there; the unchanged size is what lets
// SegmentPhrases notice a pass without progress.
void InsertPhraseEnd(AnalysisContext& c, int end) {
  auto it = std::lower_bound(c.phraseEnds.begin(), c.phraseEnds.end(), end);
  if (it != c.phraseEnds.end() && *it == end) return;
  c.phraseEnds.insert(it, end);
}

bool BarsSimilar(const AnalysisContext& c, int a, int b, int n) {
  if (n <= 0) return true;
  // Bars past either end of the melody resemble nothing.
  if (!c.InRange(a) || !c.InRange(b) || !c.InRange(a + n - 1) || !c.InRange(b + n - 1))
    return false;
  const int64_t q = c.ticksPerBar / 4, e = c.ticksPerBar / 8, limit = n * c.ticksPerBar / 5;
  int64_t total = 0;
  for (int i = 0; i < n; ++i) {
    const int32_t* x = c.bars[size_t(a + i)].degreeLengths;
    const int32_t* y = c.bars[size_t(b + i)].degreeLengths;
    int64_t diff = 0, sx = 0, sy = 0;
    for (int g = 0; g < 7; ++g) {
      diff += std::llabs(int64_t(x[g]) - y[g]);
      sx += x[g];
      sy += y[g];
    }
    // Adding the difference of the sums makes missing time weigh as much as moved time: 192 ticks
    // shifted to another degree and 192 ticks absent from one bar both give 192.
    diff = (diff + std::llabs(sx - sy)) / 2;
    // The first bar must differ by less than a quarter of a bar, later ones by less than half.
    // With 768 ticks to the bar, the limits are 192 and 384.
    if (diff >= (i == 0 ? q : 2 * q)) return false;
    total += diff;
    // A nearly equal bar earns a credit of q, which can take total below zero and make up for
    // differences in later bars. The running limit is tested only on bars without that credit.
    if (diff < e)
      total -= q;
    else if (total > limit)
      return false;
  }
  return true;
}

// Answers how many bars past x the phrase should run: 0, 1 or 2. One bar further is tried first; a
// well-scored tonic candidate there, without a long tonic, settles on 0 before two bars are
// considered.
int CadenceOffset(const AnalysisContext& c, int x) {
  const int s = c.tonality;
  if (!c.Carried(x + 2)) {
    if (LongTonic(c, x + 1, s) || c.Carried(x + 1)) return 1;
    if (c.InRange(x + 1)) {
      const ChordCandidate* list = c.bars[size_t(x + 1)].first;
      for (int i = 0; i < 3; ++i)
        if (TonicChord(list[i].code, s) && list[i].score > 50) return 0;
    }
  }
  if (c.Carried(x + 3)) return 0;
  if (LongTonic(c, x + 2, s) || c.Carried(x + 2)) return 2;
  return 0;
}

bool SplitByRepetition(AnalysisContext& c, int start, int end) {
  if (c.pickup > start) return false;
  // phraseEnds[j] closes the phrase that begins at reference. With a pickup, entry 0 is the pickup
  // bar itself, so the first reference phrase is entry 1.
  size_t j = c.pickup ? 1 : 0;
  if (j >= c.phraseEnds.size()) return false;
  int cur = start;
  int reference = c.pickup;
  bool found = false;
  for (;;) {
    int step = 6;
    int d = cur + 6;
    if (d <= end - 6) {
      for (;;) {
        if (!c.Carried(d) && BarsSimilar(c, d, reference, 5)) {
          InsertPhraseEnd(c, d - 1);
          if (d - cur < 13) {
            // Together with the ++d below, this makes the next bar tested lie one equal phrase
            // further on: a match at 8 from cur 0 sets step 7, and d goes 8, 15, 16.
            step = d - cur - 1;
            cur = d;
          }
          // A tail of 12 bars or fewer is left whole here; pulling end back also ends the scan.
          if (end - d < 12) end = d - 1;
          d += step;
          found = true;
        }
        if (d >= end - 6) break;
        ++d;
      }
    }
    // Only phrases that begin at or before cur serve as references. Ends inserted above sort in at
    // j or later, so earlier indexes stay valid and new phrases can become references too.
    if (c.phraseEnds[j] >= cur) return found;
    reference = c.phraseEnds[j] + 1;
    if (++j >= c.phraseEnds.size()) return found;
  }
}

void SplitByCadence(AnalysisContext& c, int start, int end) {
  if (end - start < 11) return;
  int s = c.tonality;
  enum { kPathB, kPathC } path;
  int q = 0;
  bool noTonicStart = false;
  if (start <= c.pickup) {
    path = kPathB;
  } else if (BarsSimilar(c, start + 8, start + 4, 2)) {
    path = kPathC;
    // The length the repetition suggests: 4 puts the end at start + 3 further down.
    q = 4;
  } else if (BarsSimilar(c, start + 9, start + 5, 2)) {
    path = kPathC;
    q = 5;
  } else {
    const ChordCandidate* opening = c.bars[size_t(start)].first;
    if (TopThreeHas(opening, TonicChord, s)) {
      path = kPathB;
    } else if (s == 0) {
      path = kPathC;
      noTonicStart = true;
    } else if (TopThreeHasCode(opening, {s < 0 ? CHORD_I : CHORD_VI})) {
      // The opening fits the other mode, so the tests below use the flipped sign. The flip stays
      // local, and CadenceOffset goes on reading the stored tonality.
      s = -s;
      path = kPathB;
    } else {
      path = kPathC;
      noTonicStart = true;
    }
  }

  // The eighth bar is the default end. The phrase has at least 12 bars, so even m + 2 lies before
  // its last bar and the insertion really cuts it.
  const int m = start + 7;
  int cadence = m;
  if (path == kPathB) {
    const ChordCandidate* last = c.LastList(m);
    const bool noTonic = !TopThreeHas(last, TonicChord, s);
    const bool noDominant = !TopThreeHas(last, DominantChord, s);
    const bool repeatAt8 = c.Carried(start + 8) || BarsSimilar(c, start + 9, m, 2) ||
                           BarsSimilar(c, start + 11, m, 2);
    const int offset = CadenceOffset(c, m);
    if (offset > 0) {
      cadence = m + offset;
    } else if (!repeatAt8 && !(noTonic && noDominant) && c.Long(m)) {
      cadence = m;
    } else if (TopThreeHasCode(c.LastList(start + 6), {0, 2, 4, 5}) && c.Long(start + 6)) {
      // Codes 0, 2, 4 and 5 are I, III, V and VI, so a long seventh bar may close on the tonic or
      // dominant of either mode, whatever s is.
      cadence = start + 6;
    } else {
      cadence = m;
    }
  } else {
    const int t = start + 3;
    const bool tonicAt3 = TopThreeHasCode(c.LastList(t), {0, 5});
    const bool tonicAt4 = TopThreeHas(c.bars[size_t(start + 4)].first, TonicChord, s);
    const bool repeatAt4 = c.Carried(start + 4) || BarsSimilar(c, start + 5, t, 2) ||
                           BarsSimilar(c, start + 7, t, 2);
    const bool tonicCodeAt7 = TopThreeHasCode(c.LastList(m), {0, 5});
    const bool tonicAt8 = TopThreeHas(c.bars[size_t(start + 8)].first, TonicChord, s);
    const bool noRepeatAt8 = noTonicStart && !c.Carried(start + 8) &&
                             !BarsSimilar(c, start + 9, m, 2) && !BarsSimilar(c, start + 11, m, 2);
    const int ct = CadenceOffset(c, t), cm = CadenceOffset(c, m);
    if ((tonicAt3 && !repeatAt4 && tonicAt4) || ct > 0) {
      // Decides whether to pass over a possible end near the fourth bar in favour of the eighth. A
      // tonic in the ninth bar is enough only when noRepeatAt8 and tonicCodeAt7 both hold;
      // otherwise cm must be positive.
      const bool goOn = (noRepeatAt8 && tonicCodeAt7) ? (tonicAt8 || cm > 0) : (cm > 0);
      if (!goOn) {
        cadence = t + ct;
      } else if (c.Long(t) && c.Long(m)) {
        cadence = (ct == 0 || cm > 0) ? m + cm : start;
      } else if (c.Long(m)) {
        cadence = m + cm;
      } else if (!c.Long(t)) {
        cadence = m;
      } else {
        cadence = t + ct;
      }
    } else if (!noRepeatAt8) {
      cadence = q != 0 ? start + q - 1 : m;
    } else {
      cadence = m + cm;
    }
  }
  InsertPhraseEnd(c, cadence);
}

void SegmentPhrases(AnalysisContext& c) {
  c.phraseEnds.clear();
  if (c.barCount <= 0) return;
  // With 17 bars and a pickup the list starts as {0, 16}, and the first phrase to cut is bars 1 to
  // 16.
  if (c.pickup == 1 && c.barCount > 1) c.phraseEnds.push_back(0);
  c.phraseEnds.push_back(c.barCount - 1);
  int start = 0, end = 0;
  while (FindLongPhrase(c, start, end)) {
    const size_t before = c.phraseEnds.size();
    if (SplitByRepetition(c, start, end)) {
      TracePhrases(c, "\n///////////////////// 小节反复分段结果 ///////////////////\n");
    } else {
      SplitByCadence(c, start, end);
      TracePhrases(c, "\n///////////////////// 主属和弦分段结果 ///////////////////\n");
    }
    if (c.phraseEnds.size() == before) break;  // no split: stop rather than loop
  }
  TracePhrases(c, "\n///////////////////// 最终分段结果 ///////////////////\n");
}

}  // namespace keyscope
