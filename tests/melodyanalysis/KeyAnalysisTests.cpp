// The key of melodies given as notes, and the input checks of both note-taking exports.
#include "KeyscopeFixture.h"

namespace ks {
namespace {

Melody Scale(int meter, int8_t from, std::initializer_list<int> steps, uint16_t length = k4) {
  Melody m;
  m.meter = meter;
  int8_t p = from;
  m.Add(p, length);
  for (int s : steps) m.Add(p = int8_t(p + s), length);
  return m;
}
const std::initializer_list<int> kMajor = {2, 2, 1, 2, 2, 2, 1};
const std::initializer_list<int> kMinor = {2, 1, 2, 2, 1, 2, 2};

struct KeyCase {
  const char* name;
  Melody melody;
  int key;
};

class KeyTable : public KeyscopeTest, public ::testing::WithParamInterface<int> {};

std::vector<KeyCase> KeyCases() {
  std::vector<KeyCase> cases;
  // C major covers every note; G and F major lose too little, so the pentatonic sum decides.
  cases.push_back({"CMajorScale44", Scale(MA_METER_4_4, C4, kMajor), 0});
  cases.push_back({"GMajorScale44", Scale(MA_METER_4_4, G4, kMajor), 7});
  // A minor melody answers its relative major.
  cases.push_back({"ANaturalMinorScale44", Scale(MA_METER_4_4, A4, kMinor), 0});
  // One C sounding through a three-beat rest: every list ties, the lowest tonic wins.
  cases.push_back({"OneCThenRest", Notes(MA_METER_4_4, {{C4, k4}, {R, k2d}}), 0});
  cases.push_back({"TwoRests", Notes(MA_METER_4_4, {{R, k1}, {R, k1}}), 0});
  // D major in 3/4: A and G major each miss a quarter on a downbeat, below 0.85 of D.
  cases.push_back({"DMajorScale34", Scale(MA_METER_3_4, D4, kMajor), 2});
  // F major in 2/4: C major misses the B flat (0.9), the pentatonic sum agrees.
  cases.push_back({"FMajorScale24", Scale(MA_METER_2_4, F4, kMajor), 5});
  // B flat major in 6/8 (quarters as beats): both neighbours miss 4500 of 27500.
  cases.push_back({"BFlatMajorScale68", Scale(MA_METER_6_8, As4 - 12, kMajor), 10});
  // Triplet quarters of E, A and D sharp: only E major holds all three.
  {
    Melody m;
    for (int i = 0; i < 4; ++i) m.Add({E4, A4, Ds5}, k4t);
    cases.push_back({"TripletsInEMajor", m, 4});
  }
  // A pickup of three beats before a G major melody.
  {
    Melody m = Notes(MA_METER_4_4, {{R, k2d}, {D4, k4}});
    m.Append(Notes(MA_METER_4_4, {{G4, k4}, {B4, k4}, {D5, k4}, {B4, k4}, {C5, k4}, {A4, k4},
                                  {Fs4, k4}, {D4, k4}, {G4, k1}}));
    cases.push_back({"PickupIntoGMajor", m, 7});
  }
  return cases;
}

TEST_P(KeyTable, FindsTheKey) {
  const KeyCase c = KeyCases()[size_t(GetParam())];
  SCOPED_TRACE(c.name);
  EXPECT_EQ(c.melody.Key(), c.key);
}
INSTANTIATE_TEST_SUITE_P(Melodies, KeyTable, ::testing::Range(0, int(KeyCases().size())),
                         [](const auto& info) { return std::string(KeyCases()[size_t(info.param)].name); });

TEST_F(KeyscopeTest, LengthsOfNeitherUnitAreTracedAndStillGiveAKey) {
  TraceLines trace;
  Melody m = Scale(MA_METER_4_4, C4, kMajor, 100);
  const int key = m.Key();
  EXPECT_GE(key, 0);
  EXPECT_LE(key, 11);
  EXPECT_TRUE(trace.Has("非法音符时值输入\n"));
}

TEST_F(KeyscopeTest, KeyAnalysisBetweenSetAndAnalysisLeavesTheStoredMelody) {
  Melody stored = Scale(MA_METER_4_4, C4, kMajor);
  ASSERT_EQ(stored.Set(), 0);
  Analysis before = Analyse(0);
  EXPECT_EQ(Scale(MA_METER_3_4, D4, kMajor).Key(), 2);
  ASSERT_EQ(stored.Set(), 0);
  Analysis after = Analyse(0);
  EXPECT_EQ(after.bars, before.bars);
  EXPECT_EQ(after.phrases, before.phrases);
  for (int i = 0; i < before.bars; ++i) EXPECT_EQ(after.Bar(i, 4), before.Bar(i, 4));
}

struct InputCase {
  const char* name;
  int count;
  bool nullPitches, nullLengths;
  int tpb, meter;
  int expected;
};

TEST_F(KeyscopeTest, InputChecksOfBothNoteTakingExports) {
  const InputCase cases[] = {
      {"count 0", 0, false, false, 192, 0, -1},
      {"negative count", -3, false, false, 192, 0, -1},
      {"null pitches", 2, true, false, 192, 0, -1},
      {"null lengths", 2, false, true, 192, 0, -1},
      {"ticks per beat 11", 2, false, false, 11, 0, -1},
      {"ticks per beat 12", 2, false, false, 12, 0, 0},
      {"meter -1", 2, false, false, 192, -1, -1},
      {"meter 4", 2, false, false, 192, 4, -1},
      {"meter 3", 2, false, false, 192, 3, 0},
      {"one rest", 1, false, false, 192, 0, -1},
      {"one note", 1, false, false, 192, 0, 0},
      {"two rests", 2, false, false, 192, 0, 0},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool rests = std::string(c.name) == "one rest" || std::string(c.name) == "two rests";
    int8_t pitches[2] = {rests ? int8_t(R) : int8_t(C4), rests ? int8_t(R) : int8_t(E4)};
    uint16_t lengths[2] = {uint16_t(c.tpb > 0 ? 4 * c.tpb : 4), uint16_t(c.tpb > 0 ? 4 * c.tpb : 4)};
    const int8_t* p = c.nullPitches ? nullptr : pitches;
    const uint16_t* l = c.nullLengths ? nullptr : lengths;
    Api& api = Api::Get();
    const int key = api.KeyAnalysis(c.count, p, l, c.tpb, c.meter);
    if (c.expected < 0)
      EXPECT_EQ(key, -1);
    else
      EXPECT_EQ(key, 0);  // C, C and E, or silence: all answer C
    EXPECT_EQ(api.SetMelodyNotes(c.count, p, l, c.tpb, c.meter), c.expected);
    api.Release();
  }
}

TEST_F(KeyscopeTest, BadInputKeepsTheStoredMelody) {
  Melody stored = Scale(MA_METER_4_4, C4, kMajor);
  ASSERT_EQ(stored.Set(), 0);
  Analysis before = Analyse(0);
  const int8_t rest = R;
  const uint16_t length = k1;
  EXPECT_EQ(Api::Get().SetMelodyNotes(1, &rest, &length, kTpb, 0), -1);
  // Still the scale: same key, nothing reset, so no new analysis is traced.
  TraceLines trace;
  Analysis after = Analyse(0);
  EXPECT_EQ(after.bars, before.bars);
  EXPECT_FALSE(trace.Has("tkLong"));
}

}  // namespace
}  // namespace ks
