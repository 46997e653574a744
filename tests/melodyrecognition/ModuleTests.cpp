// The module's exports: arguments, the binding of the melody analysis library, and traces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BlockBytes.h"
#include "ModuleCopy.h"
#include "Synth.h"
#include "TraceCapture.h"
#include "Winapi.h"

namespace {

using tstest::KeyLibrary;
using tstest::ModuleCopy;

using hmtest::TraceCapture;

// Puts MIDI notes into the stored melody in 4/4 at tempo 100 and prepares its arrays.
void StoreMidi(const ModuleCopy& m, const std::vector<int32_t>& pitches,
               const std::vector<int32_t>& lengths) {
  // A failed ASSERT returns from this helper alone; the calling test goes on and fails at its own
  // expectations.
  ASSERT_EQ(m->CreateAnalyser(100, 0, 4096, 192), 0);
  ASSERT_EQ(m->MidiAnalysis(int(pitches.size()), pitches.data(), lengths.data()), 0);
  // Merging moves the notes from the analyser to the stored melody, which is what the tests read
  // once the analyser is destroyed.
  ASSERT_EQ(m->MergeMelody(0.0, 0.0), 0);
}

int StandinCalls(const ModuleCopy& m) {
  int (*calls)() = nullptr;
  // -1 cannot be mistaken for a count of calls, so a missing export fails the comparison.
  return hm::Bind(m.keyLibrary(), "Standin_Calls", calls) ? calls() : -1;
}

void StandinKey(const ModuleCopy& m, int key) {
  void (*set)(int) = nullptr;
  if (hm::Bind(m.keyLibrary(), "Standin_SetKey", set)) set(key);
}

// Calls that need an analyser answer -1, while those that can fall back on the stored melody
// answer 0 and find it empty. The outputs start at 5 so that the -1 for "no tempo, no meter" is
// seen to be written.
TEST(Exports, CallsWithoutAnAnalyser) {
  ModuleCopy m(KeyLibrary::Standin);
  ASSERT_TRUE(m.ok());
  int meter = 5, tempo = 5;
  EXPECT_EQ(m->GetMelodyInfo(&meter, &tempo), 0);
  EXPECT_EQ(meter, -1);
  EXPECT_EQ(tempo, -1);
  EXPECT_EQ(m->GetMelodyInfo(nullptr, nullptr), 0);
  float c[4];
  int32_t t[4];
  EXPECT_EQ(m->GetPitchRevise(c, t), -1);
  const int32_t p[] = {60}, l[] = {192};
  EXPECT_EQ(m->MidiAnalysis(1, p, l), -1);
  EXPECT_EQ(m->MergeMelody(0.0, 0.0), 0);
  std::vector<float> tone = tstest::ToneSpectrum(4096, 40.0, {1.0, 0.5});
  // The call has no result to check; the note count of 0 after it shows that the frame left
  // nothing behind.
  m->FrameAnalysis(-1, tone.data());
  EXPECT_EQ(m->GetMelodyNotes(nullptr, nullptr, nullptr), 0);
  int lead = -1, bars = -1;
  EXPECT_EQ(m->GetMelodyBars(&lead, &bars), 0);
  EXPECT_EQ(bars, 0);
  EXPECT_EQ(m->DestroyAnalyser(), 0);
  EXPECT_EQ(m->MoveMelody(0, 1, 2, 4), 0);
}

// The table walks the limits: a transform of 64 is accepted and 63 refused, meters -1 and 4 are
// refused, and frames per beat must be at least 1. The order matters, because the checks after the
// loop rely on {100, 3, 64, 1} being the last accepted case.
TEST(Exports, CreateAnalyserChecksItsArguments) {
  ModuleCopy m(KeyLibrary::Standin);
  ASSERT_TRUE(m.ok());
  struct Case {
    int tempo, meter, fft, fpb, result;
  } cases[] = {{100, 0, 4096, 48, 0}, {100, 0, 4096, 0, -1}, {100, -1, 4096, 48, -1},
               {100, 4, 4096, 48, -1}, {0, 0, 4096, 48, -1},  {-1, 0, 4096, 48, -1},
               {100, 0, 63, 48, -1},   {100, 3, 64, 1, 0},    {90, 0, 4096, 0, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(m->CreateAnalyser(c.tempo, c.meter, c.fft, c.fpb), c.result)
        << c.tempo << " " << c.meter << " " << c.fft << " " << c.fpb;
  // A refused creation leaves the analyser and the melody as they were.
  const int32_t p[] = {60}, l[] = {192};
  // Success here proves that the analyser outlived the refused call after it; meter 3 and tempo
  // 100 below are still those of the accepted one, not the refused 90 and 0.
  EXPECT_EQ(m->MidiAnalysis(1, p, l), 0);
  int meter = 0, tempo = 0;
  m->GetMelodyInfo(&meter, &tempo);
  EXPECT_EQ(meter, 3);
  EXPECT_EQ(tempo, 100);
  EXPECT_EQ(m->MidiAnalysis(-1, p, l), -1);
  EXPECT_EQ(m->MidiAnalysis(1, nullptr, l), -1);
  // With a count of 0 the arrays are not needed, so null is accepted, unlike in the call above.
  EXPECT_EQ(m->MidiAnalysis(0, nullptr, nullptr), 0);
}

TEST(Exports, CreateAnalyserTracesAndReplacesTheMelodyOfAnotherTempo) {
  ModuleCopy m(KeyLibrary::Standin);
  ASSERT_TRUE(m.ok());
  TraceCapture trace;
  StoreMidi(m, {60, 62}, {768, 768});
  EXPECT_TRUE(TraceCapture::Has("] Create analyser: TS=0, FPB=192, FFT=4096, BPB=4, NPB=4\n"));
  // Same tempo and meter as the stored melody, so that melody is kept. While the new analyser
  // exists it answers for the notes and has none yet (-1); once it is destroyed the two stored
  // notes are visible again.
  ASSERT_EQ(m->CreateAnalyser(100, 0, 4096, 48), 0);
  EXPECT_EQ(m->GetMelodyNotes(nullptr, nullptr, nullptr), -1);  // the new analyser's
  m->DestroyAnalyser();
  m->GetMelodyBars(nullptr, nullptr);
  EXPECT_EQ(m->GetMelodyNotes(nullptr, nullptr, nullptr), 2);
  // Tempo and meter both differ now, so the stored notes are dropped and the melody takes over 121
  // and 1.
  ASSERT_EQ(m->CreateAnalyser(121, 1, 4096, 48), 0);
  EXPECT_TRUE(TraceCapture::Has("] Create analyser: TS=1, FPB=48, FFT=4096, BPB=3, NPB=2\n"));
  m->DestroyAnalyser();
  EXPECT_EQ(m->GetMelodyNotes(nullptr, nullptr, nullptr), 0);
  int meter = 0, tempo = 0;
  m->GetMelodyInfo(&meter, &tempo);
  EXPECT_EQ(meter, 1);
  EXPECT_EQ(tempo, 121);
}

TEST(Exports, KeyscopeChoosesTheKeyOfTheStoredMelody) {
  ModuleCopy m(KeyLibrary::Standin);
  ASSERT_TRUE(m.ok());
  ASSERT_NE(m.keyLibrary(), nullptr);
  // The answer is set before the melody is stored, so it is in place whenever the module asks for
  // a key.
  StandinKey(m, 9);
  TraceCapture trace;
  StoreMidi(m, {69, 71, 73, 74}, {192, 192, 192, 192});
  m->DestroyAnalyser();
  m->GetMelodyBars(nullptr, nullptr);
  // A key of -1 asks the module to use or choose the melody's own key, and the one used is written
  // back.
  int key = -1;
  int8_t p[4];
  int16_t l[4];
  EXPECT_EQ(m->GetMelodyNotes(p, l, &key), 4);
  EXPECT_EQ(key, 9);
  EXPECT_EQ(StandinCalls(m), 1);
  EXPECT_TRUE(TraceCapture::Has("] notesize = 4, tick = 192, ts = 0, selkey = 9\n"));
  int (*lastPitch)(int) = nullptr;
  ASSERT_TRUE(hm::Bind(m.keyLibrary(), "Standin_LastPitch", lastPitch));
  // Keyscope was handed the notes in order: index 2 is the third stored pitch, 73.
  EXPECT_EQ(lastPitch(2), 73);
  // A known key is not chosen again.
  key = -1;
  m->GetMelodyNotes(p, l, &key);
  EXPECT_EQ(StandinCalls(m), 1);
  EXPECT_EQ(key, 9);
}

TEST(Exports, KeyscopeIsBoundAgainAfterTheAnalyserWasDestroyed) {
  ModuleCopy m(KeyLibrary::Standin);
  ASSERT_TRUE(m.ok());
  StandinKey(m, 4);
  ASSERT_EQ(m->CreateAnalyser(100, 0, 4096, 192), 0);
  m->DestroyAnalyser();
  // A melody without a key, loaded while the new analyser has bound Keyscope.
  ASSERT_EQ(m->CreateAnalyser(100, 0, 4096, 192), 0);
  const std::string path = m.Scratch("song.hpj");
  tstest::WriteFile(path, tstest::CurrentBlock(100, 0, -1, {}, {}, {}, {{64, 192}, {66, 192}, {68, 384}}));
  // 20 bytes up to the fitted count, 4 for the note count and three notes of 8 bytes make 48. The
  // load also ends the analyser, so the reads below come from the stored melody.
  ASSERT_EQ(m->LoadProject(path.c_str(), 0, 0x50007), 20 + 24 + 4);
  m->GetMelodyBars(nullptr, nullptr);
  int key = -1;
  EXPECT_EQ(m->GetMelodyNotes(nullptr, nullptr, &key), 3);
  EXPECT_EQ(key, 4);
  EXPECT_EQ(StandinCalls(m), 1);
  // After the analyser is destroyed a key is still chosen by Keyscope.
  m->ClearMelody();
  StoreMidi(m, {64, 66, 68}, {192, 192, 384});
  m->DestroyAnalyser();
  m->GetMelodyBars(nullptr, nullptr);
  key = -1;
  m->GetMelodyNotes(nullptr, nullptr, &key);
  EXPECT_EQ(key, 4);
  EXPECT_EQ(StandinCalls(m), 2);
}

TEST(Exports, KeyscopeAnswersOutsideTheKeysBecomeC) {
  // A new module for each answer, so that no key settled in an earlier round can be reused. The
  // values lie just below, just above and far above the range 0 to 11.
  for (int answer : {-1, 12, 100}) {
    ModuleCopy m(KeyLibrary::Standin);
    ASSERT_TRUE(m.ok());
    StandinKey(m, answer);
    StoreMidi(m, {62, 64}, {384, 384});
    m->DestroyAnalyser();
    m->GetMelodyBars(nullptr, nullptr);
    int key = -1;
    m->GetMelodyNotes(nullptr, nullptr, &key);
    EXPECT_EQ(key, 0) << answer;
  }
}

TEST(Exports, AMelodyWithoutNotesSettlesNoKeyForTheNextTake) {
  ModuleCopy m(KeyLibrary::Standin);
  ASSERT_TRUE(m.ok());
  StandinKey(m, 7);
  // A take that gave no notes, asked for its notes and key all the same.
  ASSERT_EQ(m->CreateAnalyser(100, 0, 4096, 192), 0);
  // Tempo and meter stay the same for the next take, so creating its analyser does not replace
  // this empty melody. A key settled here would therefore carry over.
  m->MergeMelody(0.0, 0.0);
  m->DestroyAnalyser();
  int lead = -1, bars = -1;
  m->GetMelodyBars(&lead, &bars);
  EXPECT_EQ(bars, 0);
  int key = -1;
  EXPECT_EQ(m->GetMelodyNotes(nullptr, nullptr, &key), 0);
  EXPECT_EQ(key, 0);
  // The next take at the same tempo and meter is given its own key, not that C.
  StoreMidi(m, {67, 69, 71, 72, 74, 76, 78, 79}, {192, 192, 192, 192, 192, 192, 192, 192});
  m->DestroyAnalyser();
  m->GetMelodyBars(nullptr, nullptr);
  key = -1;
  int8_t p[8];
  int16_t l[8];
  EXPECT_EQ(m->GetMelodyNotes(p, l, &key), 8);
  EXPECT_EQ(key, 7);
  // Under C the 78 would be fitted to 79, just as 66 becomes 67 in the next test, so this checks
  // the fitting and not just the reported key.
  EXPECT_EQ(p[6], 78);  // F# belongs to G major
}

// Two ways to lack a key: the library is not there at all, or it loads but has no key function.
// The first trace is matched up to the error code, whose value is left open.
TEST(Exports, WithoutKeyscopeTheAnalyserWorksAndTheKeyIsC) {
  struct Case {
    KeyLibrary library;
    const char* trace;
  } cases[] = {{KeyLibrary::None, "] Load Keyscope.dll error! errcode="},
               {KeyLibrary::WithoutKey, "] Get KeyAnalysis function error!\n"}};
  for (const Case& c : cases) {
    ModuleCopy m(c.library);
    ASSERT_TRUE(m.ok());
    TraceCapture trace;
    ASSERT_EQ(m->CreateAnalyser(100, 0, 4096, 192), 0);
    EXPECT_TRUE(TraceCapture::Has(c.trace)) << c.trace;
    const int32_t pitches[] = {62, 66, 69}, lengths[] = {192, 192, 384};
    ASSERT_EQ(m->MidiAnalysis(3, pitches, lengths), 0);
    // With a key given, nothing has to be chosen. The count is 3 although nothing is merged yet,
    // since a live analyser answers for its own notes.
    int key = 3;
    EXPECT_EQ(m->GetMelodyNotes(nullptr, nullptr, &key), 3);  // the analyser's, for E flat
    m->MergeMelody(0.0, 0.0);
    m->DestroyAnalyser();
    m->GetMelodyBars(nullptr, nullptr);
    key = -1;
    int8_t p[3];
    int16_t l[3];
    EXPECT_EQ(m->GetMelodyNotes(p, l, &key), 3);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(p[1], 67);  // F# up to G in C major
  }
}

TEST(Exports, GivenKeyWinsAndKeysAboveElevenWrap) {
  ModuleCopy m(KeyLibrary::Standin);
  ASSERT_TRUE(m.ok());
  StoreMidi(m, {61, 63}, {384, 384});
  m->DestroyAnalyser();
  m->GetMelodyBars(nullptr, nullptr);
  int key = 13;  // C# major
  int8_t p[2];
  int16_t l[2];
  EXPECT_EQ(m->GetMelodyNotes(p, l, &key), 2);
  EXPECT_EQ(key, 1);
  EXPECT_EQ(p[0], 61);
  EXPECT_EQ(p[1], 63);
  EXPECT_EQ(StandinCalls(m), 0);
}

TEST(Exports, FramesBecomeNotesThroughTheExports) {
  ModuleCopy m(KeyLibrary::Standin);
  ASSERT_TRUE(m.ok());
  const int fpb = 8;
  ASSERT_EQ(m->CreateAnalyser(100, 0, 4096, fpb), 0);
  std::vector<float> c4 = tstest::ToneSpectrum(4096, tstest::BinOfPitch(60.0, 4096), {1, 0.5});
  std::vector<float> e4 = tstest::ToneSpectrum(4096, tstest::BinOfPitch(64.0, 4096), {1, 0.5});
  std::vector<float> quiet(4096 / 2 + 1, 0.0f);
  // 32 frames at 8 a beat are four beats, the first two on 60 and the last two on 64. At 192 ticks
  // a beat each note comes to 384.
  for (int i = 0; i < 4 * fpb; ++i) m->FrameAnalysis(-1, i < 2 * fpb ? c4.data() : e4.data());
  // A silent fifth beat lets the second note end inside the counted beats. It adds no bar: the two
  // notes fill 768 ticks, exactly one bar of 4/4.
  for (int i = 0; i < fpb; ++i) m->FrameAnalysis(-1, quiet.data());
  m->FrameAnalysis(-1, nullptr);  // ignored
  int key = 0;
  ASSERT_EQ(m->GetMelodyNotes(nullptr, nullptr, &key), 2);
  int8_t p[2];
  int16_t l[2];
  ASSERT_EQ(m->GetMelodyNotes(p, l, &key), 2);
  EXPECT_EQ(p[0], 60);
  EXPECT_EQ(p[1], 64);
  EXPECT_EQ(l[0], 384);
  EXPECT_EQ(l[1], 384);
  // With an analyser, null arrays are accepted and the answer is 0; without one the same export
  // gives -1.
  EXPECT_EQ(m->GetPitchRevise(nullptr, nullptr), 0);
  m->MergeMelody(0.0, 0.0);
  m->DestroyAnalyser();
  int lead = -1, bars = -1;
  m->GetMelodyBars(&lead, &bars);
  EXPECT_EQ(lead, 0);
  EXPECT_EQ(bars, 1);
}

}  // namespace
