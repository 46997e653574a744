// The library's exports and its one analysis context.
#include <algorithm>
#include <memory>

#include "Analysis.h"
#include "Keyscope.h"

namespace keyscope {
namespace {

// Checks the caller's arguments, passes the work to the analysis functions and turns an exception
// into -1 at the C boundary. MA_SetMelodyNotes must fill this shared context before
// MA_MelodyAnalysis can use it. A changed key prepares the bars again, phrases are cut only when
// asked for and none are stored, and chord rows are written last. MA_KeyAnalysis builds an
// estimator of its own and leaves the context alone.
std::unique_ptr<AnalysisContext> g_context;

bool SameMelody(const AnalysisContext& c, int count, const int8_t* pitches,
                const uint16_t* lengths, int ticksPerBeat, int meter) {
  return c.meter == meter && c.ticksPerBeat == ticksPerBeat && c.count == count &&
         std::equal(pitches, pitches + count, c.pitches.begin()) &&
         std::equal(lengths, lengths + count, c.lengths.begin());
}

// A caller's phrase list is taken only when it cuts the melody's bars in order.
bool PhraseListValid(const AnalysisContext& c, const int32_t* ends, int n) {
  for (int i = 0; i < n; ++i) {
    // With 8 bars, {3, 7} passes, while {3, 3} and {3, 8} are refused.
    if (ends[i] < 0 || ends[i] >= c.barCount) return false;
    if (i > 0 && ends[i] <= ends[i - 1]) return false;
  }
  return true;
}

}  // namespace
}  // namespace keyscope

using namespace keyscope;

extern "C" {

HM_EXPORT int MA_KeyAnalysis(int count, const int8_t* pitches, const uint16_t* lengths,
                                   int ticksPerBeat, int meter) {
  if (!MelodyInputValid(count, pitches, lengths, ticksPerBeat, meter)) return -1;
  try {
    KeyEstimator e(count, pitches, lengths, ticksPerBeat, meter);
    BuildKeyHistogram(e);
    return EstimateKey(e);
  } catch (...) {
    return -1;
  }
}

HM_EXPORT int MA_SetMelodyNotes(int count, const int8_t* pitches, const uint16_t* lengths,
                                      int ticksPerBeat, int meter) {
  if (!MelodyInputValid(count, pitches, lengths, ticksPerBeat, meter)) return -1;
  try {
    if (!g_context) g_context = std::make_unique<AnalysisContext>();
    if (SameMelody(*g_context, count, pitches, lengths, ticksPerBeat, meter)) return 0;
    // Filled aside and moved in only when complete, so an exception in StoreMelody leaves the old
    // melody and its results as they were.
    AnalysisContext fresh;
    StoreMelody(fresh, count, pitches, lengths, ticksPerBeat, meter);
    *g_context = std::move(fresh);
    return 0;
  } catch (...) {
    return -1;
  }
}

HM_EXPORT int MA_MelodyAnalysis(int key, int* barCount, uint8_t* chordRows,
                                      int* phraseCount, int32_t* phraseEnds) {
  // StoreMelody can throw after the context was made, so a non-null pointer alone does not prove
  // that a melody is stored.
  if (!g_context || g_context->meter < 0) return -1;
  // The bar profiles exist only for a real key.
  if (key < 0 || key > 11) return -1;
  if (!barCount || !phraseCount) return -1;
  if (*barCount == 0 && !chordRows) return -1;
  if (*phraseCount >= 0 && !phraseEnds) return -1;
  AnalysisContext& c = *g_context;
  try {
    if (key != c.key) {
      c.key = key;
      PrepareBars(c);
    } else if (*phraseCount > 0) {
      const int n = *phraseCount;
      // The sizes are compared first, so std::equal never runs past the stored list.
      const bool differs = size_t(n) != c.phraseEnds.size() ||
                           !std::equal(phraseEnds, phraseEnds + n, c.phraseEnds.begin());
      if (!c.phraseEnds.empty() && differs && PhraseListValid(c, phraseEnds, n)) {
        c.phraseEnds.assign(phraseEnds, phraseEnds + n);
        // Chords chosen under the old phrase cut no longer apply.
        c.chordCodes.clear();
      }
    }
    if (*phraseCount == 0) {
      if (c.phraseEnds.empty()) SegmentPhrases(c);
      *phraseCount = int(c.phraseEnds.size());
      std::copy(c.phraseEnds.begin(), c.phraseEnds.end(), phraseEnds);
      // Only the caller's copy is changed; the stored list keeps its first end.
      if (c.pickup && !c.phraseEnds.empty()) phraseEnds[0] = 0;
    }
    if (*barCount == 0) WriteChordRows(c, barCount, chordRows);
    return 0;
  } catch (...) {
    return -1;
  }
}

HM_EXPORT int MA_Release(void) {
  g_context.reset();
  return 0;
}

}  // extern "C"
