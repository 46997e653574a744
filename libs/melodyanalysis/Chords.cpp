// Chords phrase by phrase: the best path through the bars' candidate lists, scored by how well
// chords follow each other and by the typical openings and cadences of a phrase.
#include <algorithm>
#include <cstdio>
#include <string>

#include "Analysis.h"
#include "Trace.h"

namespace keyscope {

namespace {

// Link from the previous chord (row) to the next (column), codes I, II, III, IV, V, VI.
constexpr int kMajorLinks[6][6] = {
    {20, 80, 100, 80, 100, 100}, {40, 20, 90, 60, 100, 80}, {40, 80, 20, 90, 20, 100},
    {90, 80, 90, 20, 100, 40},   {100, 60, 80, 80, 20, 100}, {40, 100, 100, 90, 80, 20},
};
// Same layout as kMajorLinks, used when the tonality is below 0. The diagonal is 20 in both, so
// staying on a chord is dear unless Adjustment makes up for it.
constexpr int kMinorLinks[6][6] = {
    {20, 80, 80, 80, 100, 60},  {40, 20, 100, 80, 100, 90}, {20, 90, 20, 100, 40, 100},
    {90, 80, 100, 20, 100, 40}, {100, 60, 90, 80, 20, 100}, {60, 100, 100, 80, 90, 20},
};

// A slot whose bar was never ranked (the unfinished last bar) is ranked like a bar of rests.
constexpr ChordCandidate kOpenList[6] = {{CHORD_I, 80},  {CHORD_VI, 80}, {CHORD_IV, 80},
                                         {CHORD_V, 80},  {CHORD_II, 80}, {CHORD_III, 80}};

bool IsTonic(int code, int a) {
  return (code == CHORD_I && a >= 0) || (code == CHORD_VI && a <= 0);
}

bool TopThreeHasTonic(const ChordCandidate* list, int a) {
  for (int i = 0; i < 3; ++i)
    if (IsTonic(list[i].code, a)) return true;
  return false;
}

// Bar numbers, both ends included.
struct Range {
  int first, last;
};

// The phrases that get chords of their own: all but the pickup bar, and any bars after the
// last phrase end so that every bar is covered.
std::vector<Range> ChordPhrases(const AnalysisContext& c) {
  // With a pickup, phrase ends {0, 4, 8} and 11 bars, the result is {1,4}, {5,8}, {9,10}: the
  // phrase made of the pickup alone comes out empty and is dropped. Relies on phraseEnds being in
  // ascending order.
  std::vector<Range> ranges;
  int previous = -1;
  for (int32_t end : c.phraseEnds) {
    int first = previous + 1;
    if (c.pickup && first == 0) first = 1;
    if (first <= end) ranges.push_back({first, end});
    previous = end;
  }
  const int tailFirst = std::max(previous + 1, c.pickup);
  if (tailFirst <= c.barCount - 1) ranges.push_back({tailFirst, c.barCount - 1});
  return ranges;
}

const ChordCandidate* SlotList(const AnalysisContext& c, int bar, int half) {
  const ChordCandidate* list = half ? c.bars[size_t(bar)].second : c.bars[size_t(bar)].first;
  // RankChords gives its first entry a score of 80 or 100, so a score below 1 there means the list
  // was never filled.
  return list[0].score < 1 ? kOpenList : list;
}

// Adjustment of the link from pc to c in row (bar j, half h) of a search over b..z.
int Adjustment(const AnalysisContext& c, int b, int z, bool merged, int a, int j, int h,
               int pc, int code, int score, int pcFrom) {
  // The result is added to the link and multiplied by 4 with it, so a bonus of 50 adds 200 to a
  // path's total, against at most 100 from a candidate's own score.
  const int64_t twoBeats = 2 * int64_t(c.ticksPerBeat);
  const BarProfile& pz = c.bars[size_t(z)];
  // L counts degrees from 0 as chord codes do, while sounds() counts them from 1: L == 4 and
  // sounds(5) both speak of the fifth degree.
  const int L = pz.longDegree;
  const auto sounds = [&](int degree) { return pz.degreeLengths[degree - 1] >= twoBeats; };
  const bool secondRow = c.twoChords && h == 1;
  int adj = 0;

  auto endBonus = [&]() {
    int bonus = 0;
    if (a < 0) {
      if (code == CHORD_VI || code == CHORD_III) bonus += 80;
      if (code == CHORD_V) bonus += 50;
      if (merged && ((code == CHORD_VI && L == 5) || (code == CHORD_III && (L == 2 || L == 6))))
        bonus += 80;
      else if ((code == CHORD_VI && sounds(6)) || (code == CHORD_III && (sounds(3) || sounds(7))))
        bonus += 50;
    } else if (code == CHORD_I) {
      bonus += (merged && L == 0) ? 160 : (sounds(1) ? 130 : 80);
    } else if (code == CHORD_V) {
      bonus += (merged && (L == 1 || L == 4)) ? 160 : ((sounds(2) || sounds(5)) ? 130 : 80);
    }
    return bonus;
  };

  // The first matching position wins, so the order of the branches matters. In a range where z is
  // b + 1, the h == 0 row of bar z lands here and gets none of the closing bonuses below.
  if (j == b + 1 && h == 0) {
    if (pc == CHORD_I && (code == CHORD_VI || code == CHORD_III)) adj += 50;
  } else if (j == b + 3 && j < z - 1) {
    if (pc == CHORD_IV && ((a >= 0 && code == CHORD_V) || (a < 0 && code == CHORD_III))) adj += 50;
  } else if (j == b + 4 && j < z && h == 0) {
    if (code == CHORD_I || code == CHORD_IV || code == CHORD_VI) {
      adj += 50;
      if (pc == code && (code == CHORD_I || code == CHORD_VI)) adj += 40;
    }
  } else if (j == z - 1) {
    if ((pc == CHORD_II || pc == CHORD_IV) && (code == CHORD_V || (a < 0 && code == CHORD_III)))
      adj += 50;
  } else if (j == z && h == 0) {
    if (code == CHORD_V)
      adj += (L == 1 || L == 4 || sounds(2) || sounds(5)) ? 100 : 80;
    else if (code == CHORD_III && a < 0)
      adj += (L == 2 || L == 6 || sounds(3) || sounds(7)) ? 100 : 80;
    else if (code == CHORD_VI && (L == 5 || sounds(6)))
      adj += 80;
    else if (code == CHORD_I && (L == 0 || sounds(1)))
      adj += 80;
    // With one chord per bar this row is also the last, so both bonuses add up: an unmerged major
    // ending on V with degree 5 sounding gets 100 + 130 = 230.
    if (!c.twoChords) adj += endBonus();
  } else if (j == z && h == 1) {
    adj += endBonus();
  }

  if (c.twoChords && h == 0 && j > b + 1 && j < z) {
    if (pc == CHORD_VI && pcFrom == CHORD_I && (code == CHORD_II || code == CHORD_IV)) adj += 50;
  } else if (secondRow) {
    const BarProfile& pj = c.bars[size_t(j)];
    // Favours one chord for the whole bar if it scores over half of the best candidate: the
    // diagonal's 20 becomes 120.
    if (score >= 51 && pc == code)
      adj += 100;
    else if (a < 0 && pj.longDegree == 2 && pc == CHORD_I && pj.degreeLengths[4] == 0 &&
             code == CHORD_III)
      adj += 120;
  }
  return adj;
}

}  // namespace

int SearchChordPath(const AnalysisContext& c, int b, int e, std::vector<PathEntry>& table, int a) {
  const auto& links = a >= 0 ? kMajorLinks : kMinorLinks;
  const int slots = c.twoChords ? 2 : 1;
  // A last bar filled by a note from before is not searched. Callers pass e > b, so z stays at b
  // or later and at least one row is filled.
  const bool merged = e >= 2 && c.bars[size_t(e)].longPosition == -1 &&
                      c.bars[size_t(e - 1)].longPosition <= c.ticksPerBar / 2;
  const int z = merged ? e - 1 : e;
  table.assign(size_t((e - b + 1) * slots * 6), PathEntry{});
  auto row = [&](int index) { return &table[size_t(index) * 6]; };

  int index = 0;
  for (int j = b; j <= z; ++j) {
    for (int h = 0; h < slots; ++h, ++index) {
      const ChordCandidate* list = SlotList(c, j, h);
      PathEntry* out = row(index);
      // Valid candidates stand at the front of a list, so the first score below 1 ends it. The
      // loop over prev relies on the same packing.
      for (int i = 0; i < 6 && list[i].score >= 1; ++i) {
        const int code = list[i].code, score = list[i].score;
        out[i].code = code;
        if (index == 0) {
          // The opening has no link, so a fixed sum stands in for one: 400 equals a link of 100,
          // 320 one of 80. An undecided tonality opens as major.
          if ((a >= 0 && code == CHORD_I) || (a < 0 && code == CHORD_VI))
            out[i].total = score + 400;
          else if ((code == CHORD_III || code == CHORD_IV) && b >= 2)
            out[i].total = score + 320;
          else
            out[i].total = score;
          continue;
        }
        const PathEntry* prev = row(index - 1);
        const PathEntry* before = index >= 2 ? row(index - 2) : nullptr;
        for (int k = 0; k < 6 && prev[k].total >= 1; ++k) {
          const int pc = prev[k].code;
          // Just the best way into prev[k] is kept, so pcFrom is the chord on that path; other
          // ways into it are no longer considered.
          const int pcFrom = (before && prev[k].back >= 0) ? before[prev[k].back].code : -1;
          int link = links[pc][code] + Adjustment(c, b, z, merged, a, j, h, pc, code, score, pcFrom);
          const int32_t total = prev[k].total + score + 4 * link;
          // The strict comparison keeps the earlier, higher-ranked predecessor on a tie.
          if (total > 0 && total > out[i].total) {
            out[i].total = total;
            out[i].back = k;
          }
        }
      }
    }
  }
  const PathEntry* last = row(index - 1);
  int best = 0;
  for (int i = 1; i < 6; ++i)
    if (last[i].total > last[best].total) best = i;
  if (merged) {
    // The carried last bar keeps the chord its long note started under.
    PathEntry* first = row(index);
    // After the loop, index is the first row of the last bar. One entry per row is filled, linked
    // back to the winner, so that reading the path back works as for searched rows.
    first[0] = {last[best].total, best, last[best].code};
    if (slots == 2) row(index + 1)[0] = {last[best].total, 0, last[best].code};
    best = 0;
  }
  return best;
}

namespace {

// The codes of a range read back from its best last entry, in time order.
void AppendPath(const AnalysisContext& c, int b, int e, int a, std::vector<int32_t>& codes) {
  std::vector<PathEntry> table;
  // Here at is an entry's place within its row; following back from the last row gives the codes
  // in reverse, hence the prepared path array.
  int at = SearchChordPath(c, b, e, table, a);
  const int rows = int(table.size() / 6);
  std::vector<int32_t> path(size_t(rows), CHORD_I);
  for (int r = rows - 1; r >= 0; --r) {
    const PathEntry* row = &table[size_t(r) * 6];
    if (at < 0) {
      // No path leads here: take the best-scored entry of the row.
      at = 0;
      for (int i = 1; i < 6; ++i)
        if (row[i].total > row[at].total) at = i;
    }
    path[size_t(r)] = row[at].code >= 0 ? row[at].code : (a < 0 ? CHORD_VI : CHORD_I);
    at = row[at].back;
  }
  codes.insert(codes.end(), path.begin(), path.end());
}

int OneBarChord(const ChordCandidate* list, int t) {
  // An empty list answers this default, the tonic of the tonality.
  int code = t < 0 ? CHORD_VI : CHORD_I;
  if (list[0].score > 0) code = list[0].code;
  for (int i = 1; i < 6 && list[i].score > 0; ++i) {
    const int k = list[i].code;
    if (t < 0) {
      if (k == CHORD_VI) return CHORD_VI;
      if (k == CHORD_III) code = CHORD_III;
    } else {
      if (k == CHORD_I) return CHORD_I;
      if (k == CHORD_V) code = CHORD_V;
    }
  }
  return code;
}

}  // namespace

void ChooseChords(AnalysisContext& c) {
  c.chordCodes.clear();
  if (c.barCount <= 0) return;
  const int slots = c.twoChords ? 2 : 1;
  // The placeholders keep the layout fixed: bar n starts at chordCodes[n * slots], also when bar 0
  // belongs to no range. They are replaced at the end.
  if (c.pickup)
    for (int s = 0; s < slots; ++s) c.chordCodes.push_back(-1);
  const std::vector<Range> ranges = ChordPhrases(c);
  int number = c.pickup ? 1 : 0;
  for (const Range& phrase : ranges) {
    const int b = phrase.first, e = phrase.last;
    const size_t firstCode = c.chordCodes.size();
    // The phrase's own vote holds only if its opening bar has the matching tonic among its top
    // three candidates; otherwise the whole melody's tonality decides.
    int a = TonalityVote(c, b, e);
    if (!TopThreeHasTonic(c.bars[size_t(b)].first, a)) a = c.tonality;
    if (b == e) {
      for (int s = 0; s < slots; ++s)
        c.chordCodes.push_back(OneBarChord(s ? c.bars[size_t(b)].second : c.bars[size_t(b)].first,
                                           c.tonality));
    } else {
      int f = e;
      // A phrase of eight or more bars whose fifth bar takes up its first again is searched as
      // two: bars 1..8 become 1..4 and 5..8, each with its own opening and closing bonuses.
      if (e - b >= 7 && BarsSimilar(c, b + 4, b, 2)) f = b + 3;
      AppendPath(c, b, f, a, c.chordCodes);
      if (f < e) AppendPath(c, f + 1, e, a, c.chordCodes);
    }
    std::string text = "\n///////////////////// 第 " + NumberText(number) +
                       " 段分句和弦 ///////////////////\n";
    for (size_t i = firstCode; i < c.chordCodes.size(); ++i)
      text += NumberText(c.chordCodes[i]) + "\t";
    text += "\n";
    DebugTrace("%s", text.c_str());
    ++number;
  }

  if (!c.pickup) return;
  // The pickup bar borrows the tonic chord that opens or closes one of the following phrases.
  int borrowed = -1;
  if (c.phraseEnds.size() >= 2) {
    for (const Range& phrase : ranges) {
      // The ranges cover every bar after the pickup, so both slots exist. In 4/4, a phrase of bars
      // 1..4 has its first slot at 2 and its last at 4 * 2 + 1 = 9.
      const int firstSlot = c.chordCodes[size_t(phrase.first * slots)];
      const int lastSlot = c.chordCodes[size_t(phrase.last * slots + slots - 1)];
      if (firstSlot == CHORD_VI || firstSlot == CHORD_I) {
        borrowed = firstSlot;
        break;
      }
      if (lastSlot == CHORD_VI || lastSlot == CHORD_I) {
        borrowed = lastSlot;
        break;
      }
    }
  }
  if (borrowed >= 0) {
    for (int s = 0; s < slots; ++s) c.chordCodes[size_t(s)] = borrowed;
  } else if (c.chordCodes[0] == -1) {
    for (int s = 0; s < slots; ++s) c.chordCodes[size_t(s)] = CHORD_I;
  }
}

std::string NumberText(int value) {
  // The longest 32-bit value, -2147483648, takes 11 characters and the terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return text;
}

// In key 7, V gives (7 + 7) % 12 = 2, not minor. Codes outside the known ones, such as -1 for an
// empty slot, give 0 and 0, which reads like a major chord on pitch class 0.
void ChordOfCode(int code, int key, uint8_t& root, uint8_t& minor) {
  static constexpr int kSemitones[6] = {0, 2, 4, 5, 7, 9};
  static constexpr uint8_t kMinor[6] = {0, 1, 1, 0, 0, 1};
  if (code >= 0 && code <= 5) {
    root = uint8_t((key + kSemitones[code]) % 12);
    minor = kMinor[code];
  } else if (code == CHORD_III_MAJOR) {
    root = uint8_t((key + 4) % 12);
    minor = 0;
  } else {
    root = 0;
    minor = 0;
  }
}

void WriteChordRows(AnalysisContext& c, int* barCount, uint8_t* rows) {
  if (c.chordCodes.empty()) ChooseChords(c);
  const int slots = c.twoChords ? 2 : 1;
  auto codeAt = [&](size_t i) { return i < c.chordCodes.size() ? c.chordCodes[i] : -1; };
  for (int i = 0; i < c.barCount; ++i) {
    // Eight bytes a bar: roots by beat in 0..3, minor flags in 4..7. The caller provides barCount
    // * 8 bytes; *barCount is not read as a limit. In shorter meters the bytes of the beats past
    // beatsPerBar are left untouched.
    uint8_t* row = rows + size_t(i) * 8;
    const int first = codeAt(size_t(i) * slots);
    ChordOfCode(first, c.key, row[0], row[4]);
    if (c.twoChords) {
      row[1] = row[0];
      row[5] = row[4];
      int second = codeAt(size_t(i) * 2 + 1);
      // The binary search needs phraseEnds sorted.
      const bool phraseEnd =
          std::binary_search(c.phraseEnds.begin(), c.phraseEnds.end(), int32_t(i));
      // I then III closing a phrase: the major third leads on to the next phrase's VI.
      if (first == CHORD_I && second == CHORD_III && phraseEnd) second = CHORD_III_MAJOR;
      ChordOfCode(second, c.key, row[2], row[6]);
      row[3] = row[2];
      row[7] = row[6];
    } else {
      for (int s = 1; s < c.beatsPerBar; ++s) {
        row[s] = row[0];
        row[4 + s] = row[4];
      }
    }
  }
  *barCount = c.barCount;
}

}  // namespace keyscope
