// The compose driver against a recording stand-in of the composition library: which requests a
// song makes, what their entries and parts carry, and the notes a part summary gives.
#include <cstring>

#include "ComposeDriver.h"
#include "ModelFixture.h"

namespace {

// Holds copies of a stage's values, chord bytes and parts, so the checks do not depend on the
// driver's arrays outliving the call.
struct SentEntry {
  int kind, key, bars;
  std::vector<uint8_t> chords;
  std::vector<tagComposeTrack> parts;
};
struct Sent {
  std::vector<SentEntry> entries;
};

struct ComposeLog {
  std::vector<Sent> requests;
  std::vector<std::string> loads;
  std::vector<uint8_t> summary;  // handed back to every request
  // A load answer other than 0 counts as a failure for ComposeSong.
  int answer = 0, loadAnswer = 0;
} g_log;

int StandInCompose(uint32_t* length, uint8_t* data, int, int, int count, tagStage* stages, uint8_t,
                   uint32_t* summaryLength, uint8_t* summary) {
  Sent s;
  for (int i = 0; i < count; ++i) {
    SentEntry e{stages[i].kind, stages[i].key, stages[i].barCount, {}, {}};
    // The chord pointer may be null, as it is for intros; otherwise there are eight bytes for each
    // bar.
    if (stages[i].chords) e.chords.assign(stages[i].chords, stages[i].chords + 8 * stages[i].barCount);
    for (int k = 0; k < stages[i].partCount; ++k) e.parts.push_back(stages[i].parts[k]);
    s.entries.push_back(e);
  }
  g_log.requests.push_back(s);
  *length = 3;
  // These three bytes stand for the composed data; their length comes back as the second field of
  // each load.
  std::memcpy(data, "SMF", 3);
  if (summaryLength) {
    *summaryLength = uint32_t(g_log.summary.size());
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!g_log.summary.empty()) std::memcpy(summary, g_log.summary.data(), g_log.summary.size());
  }
  return g_log.answer;
}
int StandInLoad(int group, const void*, int length, int port, const void* record) {
  // One load reads group:length:port:record, so 3:3:0:null is group 3, three bytes, port 0 and no
  // record.
  g_log.loads.push_back(std::to_string(group) + ":" + std::to_string(length) + ":" + std::to_string(port) + ":" +
                        (record ? "record" : "null"));
  return g_log.loadAnswer;
}
int StandInStop() { return 0; }

// The summary's bytes: one track of a channel with entries of (tick, pairs).
struct SummaryEntry {
  uint32_t tick;
  std::vector<std::pair<uint8_t, uint8_t>> pairs;
};
// Writes a track count of 1, the channel and a two-byte entry count, then for each entry a
// four-byte tick, the pair count, a zero and the pairs. Numbers go low byte first: tick 384
// becomes 128, 1, 0, 0.
std::vector<uint8_t> Summary(uint8_t channel, const std::vector<SummaryEntry>& entries) {
  std::vector<uint8_t> b{1, channel, uint8_t(entries.size()), uint8_t(entries.size() >> 8)};
  for (const SummaryEntry& e : entries) {
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(e.tick >> (8 * k)));
    b.push_back(uint8_t(e.pairs.size()));
    b.push_back(0);
    for (auto [p, v] : e.pairs) {
      b.push_back(p);
      b.push_back(v);
    }
  }
  return b;
}

class ComposeDriverTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // The log is global and outlives a test, so it starts afresh here.
    g_log = ComposeLog();
    ::CM_Compose = StandInCompose;
    ::MM_LoadCompose = StandInLoad;
    ::MM_Stop = StandInStop;
    ::MM_FreeComposes = StandInStop;
  }
  void TearDown() override {
    ::CM_Compose = nullptr;
    ::MM_LoadCompose = nullptr;
    ::MM_Stop = nullptr;
    ::MM_FreeComposes = nullptr;
    ModelTest::TearDown();
  }
  // A stage of kind with one part per (group, volume).
  tagOpusStage* Stage(int kind, int bars, std::vector<std::pair<uint8_t, int8_t>> parts, uint8_t variant = 0) {
    tagOpusStage* s = MakeStage(kind, bars, 0, kind >= 2 ? 2 : 0xFF);
    s->variant = variant;
    // Channels count up from 0 in the order of the list, so the first part is always on channel 0.
    uint8_t channel = 0;
    for (auto [group, volume] : parts) {
      tagTrack* p = MakePart(STYLE_KIND_STORE, 7, channel, channel, 0, 0, group);
      p->volume = volume;
      ++channel;
      s->parts.push_back(p);
    }
    SongOpus.InsertStage(-1, s);
    return s;
  }
};

TEST_F(ComposeDriverTest, OneRequestPerGroupInTheOrderTheyAppear) {
  Stage(0, 2, {{0, 100}, {3, 100}});
  Stage(2, 1, {{1, 100}});
  ASSERT_TRUE(ComposeSong());
  ASSERT_EQ(g_log.requests.size(), 3u);
  // Groups come in the order of their first part, 0, 3, 1, and not sorted.
  EXPECT_EQ(g_log.loads, (std::vector<std::string>{"0:3:0:null", "3:3:0:null", "1:3:0:null"}));
  // Each request has every stage, with the parts of its group only.
  for (const Sent& s : g_log.requests) ASSERT_EQ(s.entries.size(), 2u);
  EXPECT_EQ(g_log.requests[0].entries[0].parts.size(), 1u);
  EXPECT_EQ(g_log.requests[0].entries[1].parts.size(), 0u);
  EXPECT_EQ(g_log.requests[1].entries[0].parts.size(), 1u);
  EXPECT_EQ(g_log.requests[1].entries[0].parts[0].groupKey, 3);
  EXPECT_EQ(g_log.requests[2].entries[1].parts.size(), 1u);
  // Nothing changed since: nothing is composed.
  g_log.requests.clear();
  // The first run has left a state to compare with, so the second succeeds without a request.
  EXPECT_TRUE(ComposeSong());
  EXPECT_TRUE(g_log.requests.empty());
}

TEST_F(ComposeDriverTest, GroupZeroIsComposedEvenWithoutParts) {
  Stage(0, 1, {{2, 100}});
  ComposeSong();
  // The only part is in group 2, yet group 0 gets a request of its own. It has no part to give a
  // port and is loaded with 255.
  ASSERT_EQ(g_log.requests.size(), 2u);
  EXPECT_TRUE(g_log.requests[0].entries[0].parts.empty());
  EXPECT_EQ(g_log.loads[0], "0:3:255:null");
}

TEST_F(ComposeDriverTest, EqualMelodyStagesTravelAsOneEntry) {
  Stage(0, 2, {{0, 100}}, 0);
  Stage(0, 3, {{0, 100}}, 1);  // only the stage's own variant differs
  Stage(2, 1, {{0, 100}});
  Stage(2, 1, {{0, 100}});  // intros are never merged
  ComposeSong();
  ASSERT_EQ(g_log.requests.size(), 1u);
  const auto& e = g_log.requests[0].entries;
  ASSERT_EQ(e.size(), 3u);
  // The two melody stages join into 2 + 3 bars, and eight chord bytes a bar make the 40 below.
  EXPECT_EQ(e[0].bars, 5);
  EXPECT_EQ(e[0].chords.size(), 40u);
  EXPECT_EQ(e[0].chords[8], 1);   // the first stage's second bar
  EXPECT_EQ(e[0].chords[16], 0);  // the second stage's first bar
  // The intros stay two entries, each with its own key and without chords.
  EXPECT_EQ(e[1].kind, 2);
  EXPECT_EQ(e[1].key, 2);
  EXPECT_TRUE(e[1].chords.empty());
  EXPECT_EQ(e[2].bars, 1);
}

TEST_F(ComposeDriverTest, PartsCarryTheirEffectiveVolumeAndSegment) {
  tagOpusStage* a = Stage(0, 1, {{0, -128}, {0, 80}});
  a->volume = 50;
  tagOpusStage* intro = Stage(2, 1, {{0, 100}});
  intro->parts[0]->variant = 5;
  ComposeSong();
  const auto& e = g_log.requests.at(0).entries;
  // A negative volume silences the part whatever its stage says; the other gives 80 * 50 / 100 =
  // 40.
  EXPECT_EQ(e[0].parts[0].volume, 0);
  EXPECT_EQ(e[0].parts[1].volume, 40);
  EXPECT_EQ(e[1].parts[0].segment, 0x21);
  EXPECT_EQ(EffectiveVolume(-1, 100), 0);
  // 99 * 33 / 100 is 32.67, and the fraction is cut off, not rounded.
  EXPECT_EQ(EffectiveVolume(99, 33), 32);
}

TEST_F(ComposeDriverTest, TheSummaryBecomesTheTracksNotes) {
  Stage(0, 4, {{0, 100}});
  TMidiTrack* t = AddMidiTrack(0, 0);
  // Each pair is a pitch and a value, and a value of 0 ends the pitch. Tick 384 becomes position
  // 60 and tick 768 position 120.
  g_log.summary = Summary(0, {{384, {{60, 90}, {64, 80}}},
                              {384, {{64, 0}}},  // ends where it began: one unit long
                              {768, {{60, 0}, {67, 70}}}});  // 67 never ends
  ComposeSong();
  // Pitch 67 is never ended and so gives no note.
  ASSERT_EQ(t->notes.size(), 2u);
  EXPECT_EQ(t->notes[0]->pitch, 60);
  EXPECT_EQ(t->notes[0]->start, 60);
  EXPECT_EQ(t->notes[0]->end, 120);
  // The note has volume 100, not the 90 its pair carries.
  EXPECT_EQ(t->notes[0]->volume, 100);
  EXPECT_EQ(t->notes[1]->start, 60);
  // A note that would have no length gets an end one past its start.
  EXPECT_EQ(t->notes[1]->end, 61);
  EXPECT_EQ(t->lowPitch, 60);
}

TEST_F(ComposeDriverTest, ASummaryCutShortIsReadNoFurther) {
  Stage(0, 4, {{0, 100}});
  TMidiTrack* t = AddMidiTrack(0, 0);
  // The whole summary is 4 + 2 * 8 = 20 bytes. Even with 19 the pair that ends pitch 60 is
  // incomplete, so no length up to there may give a note.
  std::vector<uint8_t> whole = Summary(0, {{0, {{60, 90}}}, {192, {{60, 0}}}});
  for (size_t n = 0; n < whole.size(); ++n) {
    g_log.summary.assign(whole.begin(), whole.begin() + std::ptrdiff_t(n));
    SongOpus.stages[0]->bars[0]->root[0] = uint8_t(n % 2 ? 5 : 7);  // a change: composed again
    ComposeSong();
    EXPECT_TRUE(t->notes.empty()) << n << " bytes";
  }
}

TEST_F(ComposeDriverTest, AFailedGroupLeavesTheOthersLoaded) {
  Stage(0, 1, {{0, 100}, {4, 100}});
  g_log.loadAnswer = 1;
  // The failure of the first load is remembered for the result, but the second group is still
  // composed and loaded.
  EXPECT_FALSE(ComposeSong());
  EXPECT_EQ(g_log.loads.size(), 2u);
}

}  // namespace
