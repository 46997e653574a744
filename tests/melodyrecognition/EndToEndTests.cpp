// A hummed melody, rendered as audio and analysed frame by frame, comes out as its notes.
#include <gtest/gtest.h>

#include <unistd.h>

#include "ModuleCopy.h"
#include "Synth.h"

namespace {

using namespace tstest;

// Eight bars in G major, 4/4: lengths in sixteenths.
const std::vector<HumNote> kMelody = {
    {67, 4}, {69, 4}, {71, 4}, {67, 4},           // 1
    {74, 8}, {71, 4}, {69, 4},                    // 2
    {72, 4}, {71, 4}, {69, 2}, {67, 2}, {66, 4},  // 3
    {67, 12}, {-1, 4},                            // 4
    {64, 4}, {66, 4}, {67, 4}, {69, 4},           // 5
    {71, 4}, {69, 2}, {71, 2}, {72, 8},           // 6
    {74, 4}, {71, 4}, {67, 4}, {69, 4},           // 7
    {66, 4}, {69, 4}, {67, 8},                    // 8
};

constexpr int kTempo = 100;
constexpr int kFft = 4096;
constexpr int kHop = 441;                              // 10 ms
constexpr int kFramesPerBeat = 60 * kRate / kTempo / kHop;  // 60

struct Result {
  std::vector<int8_t> pitches;
  std::vector<int16_t> lengths;
};

void ExpectMelody(const Result& r, const char* what) {
  ASSERT_EQ(r.pitches.size(), kMelody.size()) << what;
  for (size_t i = 0; i < kMelody.size(); ++i) {
    EXPECT_EQ(r.pitches[i], kMelody[i].pitch < 0 ? -128 : kMelody[i].pitch) << what << " note " << i;
    EXPECT_EQ(r.lengths[i], kMelody[i].sixteenths * 48) << what << " note " << i;
  }
}

Result Fetch(const ModuleCopy& m, int* key) {
  Result r;
  int count = m->GetMelodyNotes(nullptr, nullptr, key);
  if (count <= 0) return r;
  r.pitches.resize(size_t(count));
  r.lengths.resize(size_t(count));
  m->GetMelodyNotes(r.pitches.data(), r.lengths.data(), key);
  return r;
}

// The real key library when it is built; else the stand-in, which answers the key given.
bool RealKeyLibrary() { return access((BinFolder() + "/Keyscope.so").c_str(), R_OK) == 0; }
void AnswerKeyIfStandin(const ModuleCopy& m, bool real, int key) {
  if (real) return;
  void (*set)(int) = nullptr;
  ASSERT_TRUE(hm::Bind(m.keyLibrary(), "Standin_SetKey", set));
  set(key);
}

// The take to the analyser, one spectrum every hop.
void Analyse(const ModuleCopy& m, const std::vector<float>& audio) {
  SpectrumMaker maker(kFft);
  std::vector<float> spectrum;
  for (int i = 0, frames = int(audio.size() / kHop); i < frames; ++i) {
    maker.Frame(audio, int64_t(i) * kHop, spectrum);
    m->FrameAnalysis(-1, spectrum.data());
  }
}

TEST(EndToEnd, HummedMelodyIsRecognisedAsItsNotesInItsKey) {
  const bool real = RealKeyLibrary();
  ModuleCopy m(real ? KeyLibrary::Real : KeyLibrary::Standin);
  ASSERT_TRUE(m.ok());
  ASSERT_NO_FATAL_FAILURE(AnswerKeyIfStandin(m, real, 7));

  HumStyle style;
  style.detune = 0.3;  // a little sharp throughout
  style.seed = 11;
  const std::vector<float> audio = RenderHum(kMelody, kTempo, style, 1.0);
  ASSERT_EQ(m->CreateAnalyser(kTempo, 0, kFft, kFramesPerBeat), 0);
  Analyse(m, audio);

  // The analyser's own notes, fitted to the key the caller names.
  int key = 7;
  ExpectMelody(Fetch(m, &key), "analyser");
  EXPECT_EQ(key, 7);

  // Into the song's melody, then the key chosen by Keyscope.
  EXPECT_EQ(m->MergeMelody(0.0, 0.0), 0);
  m->DestroyAnalyser();
  int lead = -1, bars = -1;
  m->GetMelodyBars(&lead, &bars);
  EXPECT_EQ(lead, 0);
  EXPECT_EQ(bars, 8);
  key = -1;
  Result stored = Fetch(m, &key);
  EXPECT_EQ(key, 7);
  ExpectMelody(stored, "stored melody");
}

// The same path in 3/4 at another tempo, in D major, sung a little flat.
TEST(EndToEnd, WaltzInDMajor) {
  const std::vector<HumNote> waltz = {
      {62, 4}, {66, 4}, {69, 4},  // 1
      {71, 8}, {69, 4},           // 2
      {67, 4}, {66, 4}, {64, 4},  // 3
      {66, 12},                   // 4
      {64, 4}, {66, 4}, {67, 4},  // 5
      {69, 8}, {71, 4},           // 6
      {-1, 4}, {69, 4}, {73, 4},  // 7
      {74, 12},                   // 8
  };
  const int tempo = 75;                       // the song clock's default
  const int fpb = 60 * kRate / tempo / kHop;  // 80
  const bool real = RealKeyLibrary();
  ModuleCopy m(real ? KeyLibrary::Real : KeyLibrary::Standin);
  ASSERT_TRUE(m.ok());
  ASSERT_NO_FATAL_FAILURE(AnswerKeyIfStandin(m, real, 2));
  HumStyle style;
  style.detune = -0.35;
  style.seed = 5;
  const std::vector<float> audio = RenderHum(waltz, tempo, style, 1.0);
  ASSERT_EQ(m->CreateAnalyser(tempo, 1, kFft, fpb), 0);
  Analyse(m, audio);
  m->MergeMelody(0.0, 0.0);
  m->DestroyAnalyser();
  int lead = -1, bars = -1;
  m->GetMelodyBars(&lead, &bars);
  EXPECT_EQ(lead, 0);
  EXPECT_EQ(bars, 8);
  int key = -1;
  Result r = Fetch(m, &key);
  EXPECT_EQ(key, 2);
  ASSERT_EQ(r.pitches.size(), waltz.size());
  for (size_t i = 0; i < waltz.size(); ++i) {
    EXPECT_EQ(r.pitches[i], waltz[i].pitch < 0 ? -128 : waltz[i].pitch) << i;
    EXPECT_EQ(r.lengths[i], waltz[i].sixteenths * 48) << i;
  }
}

}  // namespace
