// The library under test, bound by name as its callers bind it, and melodies written as notes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "TraceCapture.h"
#include "Keyscope.h"
#include "Module.h"
#include "Winapi.h"

namespace ks {

// Binds the library's exports by name and wraps them so that a test can state a melody as notes
// and read the answer as chord names. Melody collects parallel pitch and length arrays and hands
// them to the key or the set export; Analyse then calls the analysis with zero counts and marked
// buffers and returns what came back. The library holds one stored melody for the whole process,
// so Set has to come before Analyse, and the test fixture releases that state before and after
// each test.
constexpr int kTpb = 192;  // ticks per beat, as the program passes them

struct Api {
  hm::ModuleHandle module = nullptr;
  PFN_MA_KeyAnalysis KeyAnalysis = nullptr;
  PFN_MA_SetMelodyNotes SetMelodyNotes = nullptr;
  PFN_MA_MelodyAnalysis MelodyAnalysis = nullptr;
  PFN_MA_Release Release = nullptr;

  // The static local loads and binds once, on the first call. Without HARMORA_BIN the library is
  // looked for in the current directory. If loading fails the pointers stay null, which Ready
  // reports.
  static Api& Get() {
    static Api api = [] {
      Api a;
      const char* bin = std::getenv("HARMORA_BIN");
      a.module = hm::LoadModule((std::string(bin ? bin : ".") + "/Keyscope.so").c_str());
      if (a.module) {
        hm::Bind(a.module, "MA_KeyAnalysis", a.KeyAnalysis);
        hm::Bind(a.module, "MA_SetMelodyNotes", a.SetMelodyNotes);
        hm::Bind(a.module, "MA_MelodyAnalysis", a.MelodyAnalysis);
        hm::Bind(a.module, "MA_Release", a.Release);
      }
      return a;
    }();
    return api;
  }
  bool Ready() const { return KeyAnalysis && SetMelodyNotes && MelodyAnalysis && Release; }
};

// Note names for readable melodies; R is a rest.
enum : int8_t {
  // Unnumbered names count up by semitones, so Cs4 is 61 and B4 is 71, just below C5.
  C4 = 60, Cs4, D4, Ds4, E4, F4, Fs4, G4, Gs4, A4, As4, B4,
  C5 = 72, Cs5, D5, Ds5, E5, F5, Fs5, G5, Gs5, A5, As5, B5,
  C6 = 84,
  G3 = 55, A3 = 57, B3 = 59,
  R = MA_REST,
};

// Lengths in ticks at kTpb.
constexpr uint16_t k16 = kTpb / 4, k8 = kTpb / 2, k4 = kTpb, k4d = kTpb * 3 / 2, k2 = kTpb * 2,
                   k2d = kTpb * 3, k1 = kTpb * 4, k8t = kTpb / 3, k4t = kTpb * 2 / 3;

struct Melody {
  std::vector<int8_t> pitches;
  std::vector<uint16_t> lengths;
  int tpb = kTpb;
  int meter = MA_METER_4_4;

  Melody& Add(int8_t pitch, uint16_t length) {
    pitches.push_back(pitch);
    lengths.push_back(length);
    return *this;
  }
  // Adds the pitches one after another, not as a chord, each with the full length: three at k4t
  // (128 ticks) fill 384 ticks, two beats.
  Melody& Add(std::initializer_list<int8_t> ps, uint16_t length) {
    for (int8_t p : ps) Add(p, length);
    return *this;
  }
  // Takes only the notes; meter and tpb of the receiver stay.
  Melody& Append(const Melody& m) {
    pitches.insert(pitches.end(), m.pitches.begin(), m.pitches.end());
    lengths.insert(lengths.end(), m.lengths.begin(), m.lengths.end());
    return *this;
  }
  int Count() const { return int(pitches.size()); }
  int Key() const {
    return Api::Get().KeyAnalysis(Count(), pitches.data(), lengths.data(), tpb, meter);
  }
  int Set() const {
    return Api::Get().SetMelodyNotes(Count(), pitches.data(), lengths.data(), tpb, meter);
  }
};

inline Melody Notes(int meter, std::initializer_list<std::pair<int8_t, uint16_t>> notes) {
  Melody m;
  m.meter = meter;
  for (auto& n : notes) m.Add(n.first, n.second);
  return m;
}

// What one MA_MelodyAnalysis call with zero counts gives back.
struct Analysis {
  int result = 0;
  int bars = 0;
  std::vector<ChordRow> rows;
  std::vector<int32_t> phrases;

  // Chords of a bar as text: "C", "Am", "C/Em" for two chords, slot by slot up to beats.
  std::string Bar(int i, int beats) const {
    static const char* kNames[12] = {"C", "C#", "D", "D#", "E", "F",
                                     "F#", "G", "G#", "A", "A#", "B"};
    std::string out;
    for (int s = 0; s < beats; ++s) {
      if (s) out += " ";
      // The remainder keeps an unwritten slot inside the table: a fill of 0xEE is 238, 238 % 12 is
      // 10, so such a slot reads "A#m".
      out += kNames[rows[size_t(i)].root[s] % 12];
      if (rows[size_t(i)].minor[s]) out += "m";
    }
    return out;
  }
};

// The export is not told the buffer sizes, so rowCapacity must cover the bars of the stored
// melody. A refused call leaves both counts at 0, which gives an empty phrase list.
inline Analysis Analyse(int key, int rowCapacity = 1024, uint8_t fill = 0xEE) {
  Analysis a;
  a.rows.assign(size_t(rowCapacity), ChordRow{{fill, fill, fill, fill}, {fill, fill, fill, fill}});
  a.phrases.assign(size_t(rowCapacity), -7);
  int bars = 0, phrases = 0;
  a.result = Api::Get().MelodyAnalysis(key, &bars, reinterpret_cast<uint8_t*>(a.rows.data()),
                                       &phrases, a.phrases.data());
  a.bars = bars;
  a.phrases.resize(size_t(phrases));
  return a;
}

class KeyscopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Api::Get().Ready()) << "Keyscope.so did not load or bind";
    Api::Get().Release();
  }
  void TearDown() override { Api::Get().Release(); }
};

// Collects the library's trace lines while alive.
using TraceLines = hmtest::TraceCapture;

}  // namespace ks
