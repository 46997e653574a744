// Internal records and steps of the melody analysis; nothing here is exported.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Keyscope.h"

namespace keyscope {

constexpr int kBeatsPerBar[4] = {4, 3, 2, 3};

// Weight of a sixteenth unit by [beat][unit] and of a triplet unit by [beat][unit], per meter.
using SixteenthTable = int32_t[4][4];
using TripletTable = int32_t[4][3];
extern const SixteenthTable kSixteenthWeights[4];
extern const TripletTable kTripletWeights[4];

constexpr bool IsRest(int8_t pitch) { return pitch == MA_REST; }

// The accepted shape of a melody; shared by both note-taking exports.
bool MelodyInputValid(int count, const int8_t* pitches, const uint16_t* lengths, int ticksPerBeat,
                      int meter);

// Walks a melody unit by unit (sixteenths or triplet eighths) through beats and bars.
struct UnitCursor {
  int beatsPerBar = 4;
  int64_t sixteenth = 0;  // ticks per beat / 4
  int64_t triplet = 0;    // ticks per beat / 3
  bool tripletKind = false;
  int beat = 0;
  int unit = 0;

  UnitCursor(int ticksPerBeat, int beats)
      : beatsPerBar(beats), sixteenth(ticksPerBeat / 4), triplet(ticksPerBeat / 3) {}
  // Picks the unit kind for a length; false when the length fits neither (kind kept).
  bool ChooseKind(int64_t length);
  int64_t UnitTicks() const { return tripletKind ? triplet : sixteenth; }
  // A triplet after a sixteenth left at unit 3 reads the beat's last triplet entry.
  int32_t Weight(const SixteenthTable& s, const TripletTable& t) const {
    return tripletKind ? t[beat][unit < 3 ? unit : 2] : s[beat][unit];
  }
  // Moves one unit on; true when the bar is complete (beat wrapped to 0).
  bool Advance();
};

// Bubble sort, descending; swaps only on a strictly greater later value (stable).
void SortPairsDescending(int64_t* values, int* tags, int n);

struct KeyEstimator {
  int meter = 0;
  int ticksPerBeat = 0;
  int beatsPerBar = 0;
  int64_t ticksPerBar = 0;
  const SixteenthTable* sixteenth = nullptr;
  const TripletTable* triplet = nullptr;
  const int8_t* pitches = nullptr;
  const uint16_t* lengths = nullptr;
  int count = 0;
  int64_t weights[12] = {};
  int64_t firstBar[12] = {};

  KeyEstimator(int n, const int8_t* p, const uint16_t* l, int tpb, int m)
      : meter(m), ticksPerBeat(tpb), beatsPerBar(kBeatsPerBar[m]),
        ticksPerBar(int64_t(kBeatsPerBar[m]) * tpb), sixteenth(&kSixteenthWeights[m]),
        triplet(&kTripletWeights[m]), pitches(p), lengths(l), count(n) {}
};

void BuildKeyHistogram(KeyEstimator& e);
int EstimateKey(const KeyEstimator& e);

struct ChordCandidate {
  int16_t code;
  int16_t score;
};

struct BarProfile {
  ChordCandidate first[6] = {};
  ChordCandidate second[6] = {};
  int32_t degreeLengths[7] = {};  // degrees 1..7 of the major scale, in ticks
  int16_t longDegree = -1;        // chord code of the degree, -1 when no long note
  int32_t longPosition = 0;       // -1 for a note carried from an earlier bar
  int32_t longLength = 0;
};

struct AnalysisContext {
  int meter = -1;
  int ticksPerBeat = 0;
  int key = -1;
  int beatsPerBar = 0;
  int64_t ticksPerBar = 0;
  bool twoChords = false;
  int tonality = 0;
  const SixteenthTable* sixteenth = nullptr;
  const TripletTable* triplet = nullptr;
  std::vector<int8_t> pitches;
  std::vector<uint16_t> lengths;
  int count = 0;
  std::vector<BarProfile> bars;
  int barCount = 0;
  int pickup = 0;
  std::vector<int32_t> phraseEnds;
  std::vector<int32_t> chordCodes;

  const ChordCandidate* LastList(int bar) const {
    return twoChords ? bars[bar].second : bars[bar].first;
  }
  bool InRange(int bar) const { return bar >= 0 && bar < barCount; }
  bool Long(int bar) const { return InRange(bar) && bars[bar].longDegree != -1; }
  bool Carried(int bar) const { return Long(bar) && bars[bar].longPosition < 0; }
};

// Resets the context to a copy of the melody (input already checked), nothing analysed.
void StoreMelody(AnalysisContext& c, int count, const int8_t* pitches, const uint16_t* lengths,
                 int ticksPerBeat, int meter);

// Steps of the analysis, in the order PrepareBars runs them.
void PrepareBars(AnalysisContext& c);
void RankChords(const int64_t w[12], ChordCandidate list[6]);
int TonalityVote(const AnalysisContext& c, int firstBar, int lastBar);
void SegmentPhrases(AnalysisContext& c);
bool BarsSimilar(const AnalysisContext& c, int a, int b, int n);
int CadenceOffset(const AnalysisContext& c, int x);
bool SplitByRepetition(AnalysisContext& c, int start, int end);
void SplitByCadence(AnalysisContext& c, int start, int end);
void InsertPhraseEnd(AnalysisContext& c, int end);
void ChooseChords(AnalysisContext& c);

// One entry of the chord search: the best total ending here, the entry of the previous row it
// comes from, and its chord code. Six entries a row, one row per chord slot.
struct PathEntry {
  int32_t total = -1;
  int32_t back = -1;
  int32_t code = -1;
};
// Fills the table for bars b..e with tonality a and answers the best entry of its last row.
int SearchChordPath(const AnalysisContext& c, int b, int e, std::vector<PathEntry>& table, int a);
void WriteChordRows(AnalysisContext& c, int* barCount, uint8_t* rows);

// Decimal text of a number, for the trace.
std::string NumberText(int value);

// Root pitch class and minor flag of a chord code in a key.
void ChordOfCode(int code, int key, uint8_t& root, uint8_t& minor);

}  // namespace keyscope
