/*
 * Checks the stage list of a song: its edits, bar lookups, transposing, change detection, copying
 * and style and port references. The stages own their bars, while a separate list of packed first
 * and last bars and a total are kept up to date with each edit; many of the tests compare these
 * two views. Change detection works against a snapshot, so a test takes one, edits the song and
 * asks what differs. Functions that return stages give copies the caller has to free.
 */
#include <random>

#include "ModelFixture.h"

namespace {

class ComposeTest : public ModelTest {};

// The expected ranges are written as first-last for each stage, both inclusive, so 0-7 8-11 is a
// stage of eight bars and one of four.
struct EditCase {
  const char* name;
  std::function<void()> edit;
  const char* ranges;
  int barCount;
};

TEST_F(ComposeTest, StageEditsKeepTheRanges) {
  // Resizing adjusts the ranges and not the bars themselves. Without shifting, the second stage
  // keeps 8-11 although the first now ends at 9, and the total stays 12.
  const EditCase cases[] = {
      {"insert 4 bars at 0", [] { SongOpus.InsertStage(0, MakeStage(0, 4)); }, "0-3 4-11 12-15", 16},
      {"insert past the end appends", [] { SongOpus.InsertStage(5, MakeStage(0, 4)); }, "0-7 8-11 12-15", 16},
      {"insert in the middle", [] { SongOpus.InsertStage(1, MakeStage(0, 2)); }, "0-7 8-9 10-13", 14},
      {"delete the first", [] { SongOpus.DeleteStage(0); }, "0-3", 4},
      {"delete the last", [] { SongOpus.DeleteStage(1); }, "0-7", 8},
      {"split at the first bar does nothing", [] { SongOpus.SplitStage(0, 0); }, "0-7 8-11", 12},
      {"split past the last bar does nothing", [] { SongOpus.SplitStage(0, 8); }, "0-7 8-11", 12},
      {"split at f+1", [] { SongOpus.SplitStage(0, 1); }, "0-0 1-7 8-11", 12},
      {"split the second stage", [] { SongOpus.SplitStage(1, 11); }, "0-7 8-10 11-11", 12},
      {"resize without shifting", [] { SongOpus.ResizeStage(0, 2, false); }, "0-9 8-11", 12},
      {"resize shifting the rest", [] { SongOpus.ResizeStage(0, -2, true); }, "0-5 6-9", 10},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The song is global, so each case starts from the same stages of 8 and 4 bars.
    SongOpus.Clear();
    MakeSong({8, 4});
    c.edit();
    EXPECT_EQ(Ranges(SongOpus), c.ranges);
    EXPECT_EQ(SongOpus.barCount, c.barCount);
  }
}

TEST_F(ComposeTest, SplitMovesTheBarsAndCopiesTheParts) {
  MakeSong({8});
  SongOpus.stages[0]->parts.push_back(MakePart(0, 5, 3, 3, 24));
  // The pointer is kept to show that the split hands over the bar itself, while the parts must
  // become separate copies because both stages need them.
  tagBar* second = SongOpus.stages[0]->bars[1];
  SongOpus.SplitStage(0, 1);
  ASSERT_EQ(SongOpus.StageCount(), 2);
  EXPECT_EQ(SongOpus.stages[0]->BarCount(), 1);
  EXPECT_EQ(SongOpus.stages[1]->BarCount(), 7);
  EXPECT_EQ(SongOpus.stages[1]->bars[0], second);
  ASSERT_EQ(SongOpus.stages[1]->parts.size(), 1u);
  EXPECT_NE(SongOpus.stages[1]->parts[0], SongOpus.stages[0]->parts[0]);
  EXPECT_EQ(SongOpus.stages[1]->parts[0]->program, 24);
}

// Inserts, deletes, splits and resizes in a random order keep the ranges the stages give.
TEST_F(ComposeTest, IncrementalRangesEqualRebuiltOnes) {
  // The fixed seed repeats the same edits on each run, so a step number in a failure can be found
  // again.
  std::mt19937 random(23);
  MakeSong({4, 6});
  for (int step = 0; step < 2000; ++step) {
    int count = SongOpus.StageCount();
    int op = int(random() % 4);
    // With no stage left, inserting is the one edit that makes sense.
    if (count == 0) op = 0;
    int index = count ? int(random() % unsigned(count)) : 0;
    if (op == 0 && SongOpus.barCount < 240) {
      // The position runs from -1 to one past the count, which takes in appending by -1 and by a
      // number too large.
      SongOpus.InsertStage(int(random() % unsigned(count + 2)) - 1, MakeStage(0, int(random() % 6)));
    } else if (op == 1 && count > 1) {
      SongOpus.DeleteStage(index);
    } else if (op == 2) {
      int first = SongOpus.GetStageFirstBar(index);
      // The bar runs from one before the stage to six after its first, so splits that must be
      // ignored are tried as well.
      SongOpus.SplitStage(index, first + int(random() % 8) - 1);
    } else if (op == 3) {
      tagOpusStage* s = SongOpus.stages[size_t(index)];
      // An empty stage can only grow; taking a bar from it would call back() on an empty vector.
      int delta = s->bars.empty() || random() % 2 ? 1 : -1;
      if (delta > 0)
        s->bars.push_back(new tagBar);
      else {
        delete s->bars.back();
        s->bars.pop_back();
      }
      // The bars are changed first and the ranges told afterwards, or the rebuilt ranges would not
      // agree.
      SongOpus.ResizeStage(index, delta, true);
    }
    // The ranges are copied before the rebuild overwrites them, since they are what is being
    // tested.
    std::vector<uint32_t> ranges = SongOpus.ranges;
    int bars = SongOpus.barCount;
    SongOpus.UpdateStageRanges();
    ASSERT_EQ(SongOpus.ranges, ranges) << "step " << step;
    ASSERT_EQ(SongOpus.barCount, bars) << "step " << step;
  }
}

TEST_F(ComposeTest, LookupsAnswerMinusOneOutside) {
  MakeSong({8, 4});
  int first = -5;
  EXPECT_EQ(FindStageOfBar(9, &first), 1);
  // The optional second argument receives the first bar of the stage found: bar 9 is in 8-11, so
  // 8.
  EXPECT_EQ(first, 8);
  EXPECT_EQ(FindStageOfBar(12, nullptr), -1);
  EXPECT_EQ(FindStageOfBar(-1, nullptr), -1);
  EXPECT_EQ(GetStageFirstBar(2), -1);
  EXPECT_EQ(SongOpus.GetStageLastBar(-1), -1);
  // A range packs the last bar into the upper 16 bits and the first into the lower.
  EXPECT_EQ(SongOpus.GetStageRange(1), 11 << 16 | 8);
  EXPECT_EQ(SongOpus.GetStageRange(2), -1);
  EXPECT_EQ(GetBarCount(), 12);
  EXPECT_EQ(SongOpus.CopyStage(2), nullptr);
  std::unique_ptr<tagOpusStage> copy(SongOpus.CopyStage(1));
  EXPECT_EQ(copy->BarCount(), 4);
}

TEST_F(ComposeTest, TransposeMovesRootsWithTheKey) {
  SongOpus.InsertStage(-1, MakeStage(0, 2, 7, 0));
  SongOpus.stages[0]->bars[1]->root[0] = 0;
  // Here -1, -1 takes in both bars. Each root moves by the new key less the bar's own key, 7 - 0.
  SongOpus.TransposeBars(-1, -1, 7, nullptr);
  EXPECT_EQ(SongOpus.stages[0]->bars[0]->root[0], 2);  // 7 + 7 = 14 wraps to 2
  EXPECT_EQ(SongOpus.stages[0]->bars[1]->root[0], 7);
  EXPECT_EQ(SongOpus.stages[0]->bars[0]->key, 7);
  // Only bar 0 goes back, so afterwards the two bars are in different keys.
  SongOpus.TransposeBars(0, 0, 0, nullptr);
  EXPECT_EQ(SongOpus.stages[0]->bars[0]->root[0], 7);  // 2 - 7 = 251, plus 12 wraps to 7
  EXPECT_EQ(SongOpus.stages[0]->bars[0]->key, 0);
  EXPECT_EQ(SongOpus.stages[0]->bars[1]->key, 7);
}

TEST_F(ComposeTest, TransposeOfAnOutroChangesOnlyItsKey) {
  SongOpus.InsertStage(-1, MakeStage(0, 2, 0, 0));
  SongOpus.InsertStage(-1, MakeStage(3, 2, 5, 0));
  // One key for each bar of the range: the melody's two bars go to 2, the ending's two to 4.
  const int keys[] = {2, 2, 4, 4};
  SongOpus.TransposeBars(0, 3, 0, keys);
  EXPECT_EQ(SongOpus.stages[1]->key, 4);
  // The ending's bars keep both root and key; the stage's own key takes the change.
  EXPECT_EQ(SongOpus.stages[1]->bars[0]->root[0], 5);
  EXPECT_EQ(SongOpus.stages[1]->bars[0]->key, 0);
  // Bar 1 starts with root 1 and moves up by 2.
  EXPECT_EQ(SongOpus.stages[0]->bars[1]->root[0], 3);
}

TEST_F(ComposeTest, ChangesAfterASnapshot) {
  MakeSong({4, 4});
  SongOpus.stages[1]->kind = SEGMENT_KIND_FILL;
  SongOpus.stages[0]->parts.push_back(MakePart(0, 7, 1, 1, 10));
  SongOpus.TakeSnapshot();
  EXPECT_EQ(SongOpus.GetChanges(0x1F), 0u);
  SongOpus.stages[0]->parts[0]->volume = 50;
  // The mask decides whether a change counts, and a volume change by itself is not covered by
  // 0x1F.
  EXPECT_EQ(SongOpus.GetChanges(0x1F), 0u);
  EXPECT_EQ(SongOpus.GetChanges(0x3F), OPUS_CHANGE_VOLUME);
  SongOpus.stages[0]->parts[0]->program = 11;
  // Once a change inside the mask is found, the whole set is returned, including the volume
  // outside it.
  EXPECT_EQ(SongOpus.GetChanges(0x1F), OPUS_CHANGE_VOLUME | OPUS_CHANGE_PROGRAM);
  // A mask of 0 also returns the whole set.
  EXPECT_EQ(SongOpus.GetChanges(0), OPUS_CHANGE_VOLUME | OPUS_CHANGE_PROGRAM);
  SongOpus.stages[0]->parts[0]->channel = 2;
  EXPECT_EQ(SongOpus.GetChanges(OPUS_CHANGE_PARTS) & OPUS_CHANGE_PARTS, OPUS_CHANGE_PARTS);
  SongOpus.TakeSnapshot();
  SongOpus.stages[1]->bars[2]->type[1] = 3;
  // The new snapshot has absorbed the earlier edits, so the chord is all that is left to report.
  EXPECT_EQ(SongOpus.GetChanges(0x1F), OPUS_CHANGE_CHORDS);
  SongOpus.stages[1]->kind = SEGMENT_KIND_INTRO;
  // As an intro the stage no longer has its chords compared, so the changed chord is not reported
  // beside the structure.
  EXPECT_EQ(SongOpus.GetChanges(0x1F), OPUS_CHANGE_STRUCTURE);
  ::SongKey = 5;
  EXPECT_EQ(SongOpus.GetChanges(OPUS_CHANGE_KEY), OPUS_CHANGE_STRUCTURE | OPUS_CHANGE_KEY);
  SongOpus.TakeSnapshot();
  SongOpus.InsertStage(-1, MakeStage(0, 1));
  EXPECT_EQ(SongOpus.GetChanges(0x1F), OPUS_CHANGE_STRUCTURE);
}

TEST_F(ComposeTest, ChordsOfIntroStagesAreNotCompared) {
  SongOpus.InsertStage(-1, MakeStage(2, 2));
  SongOpus.TakeSnapshot();
  SongOpus.stages[0]->bars[0]->root[0] = 9;
  EXPECT_EQ(SongOpus.GetChanges(0x1F), 0u);
}

TEST_F(ComposeTest, AClearedSongComposesAgain) {
  MakeSong({2});
  SongOpus.TakeSnapshot();
  SongOpus.Clear();
  MakeSong({2});
  // Clear also drops the snapshot. The new song equals the old one but must still count as
  // changed, or it would not be composed.
  EXPECT_EQ(SongOpus.GetChanges(0x1F), OPUS_CHANGE_STRUCTURE);
  SongOpus.Clear();
  ::SongKey = 3;
  // With no stages on either side the structure agrees, and the key alone differs.
  EXPECT_EQ(SongOpus.GetChanges(0x1F), OPUS_CHANGE_KEY);
}

TEST_F(ComposeTest, StagesDifferComparesPartsAsASet) {
  std::unique_ptr<tagOpusStage> a(MakeStage(0, 1)), b(MakeStage(0, 1));
  EXPECT_FALSE(StagesDiffer(a.get(), b.get(), false, false));
  a->parts.push_back(MakePart(0, 1, 1, 1, 5, 0xFF, 3));
  a->parts.push_back(MakePart(0, 2, 9, 9, 0, 0xFF, 3));
  // The parts are listed in the other order, and this one has no group, which matches the 3 on the
  // other side.
  b->parts.push_back(MakePart(0, 2, 9, 4, 0, 0xFF, 0xFF));  // another channel, no group
  b->parts.push_back(MakePart(0, 1, 1, 1, 5, 0xFF, 3));
  EXPECT_FALSE(StagesDiffer(a.get(), b.get(), false, false));
  b->parts[1]->group = 4;
  // Two groups that are both set must agree unless the last argument leaves groups out.
  EXPECT_TRUE(StagesDiffer(a.get(), b.get(), false, false));
  EXPECT_FALSE(StagesDiffer(a.get(), b.get(), false, true));
  b->parts[1]->group = 3;
  b->variant = 2;
  EXPECT_TRUE(StagesDiffer(a.get(), b.get(), false, false));
  // The third argument leaves out the stage's own variant.
  EXPECT_FALSE(StagesDiffer(a.get(), b.get(), true, false));
  b->parts[0]->program = 1;
  // A different program counts even with both exceptions on.
  EXPECT_TRUE(StagesDiffer(a.get(), b.get(), true, true));
}

TEST_F(ComposeTest, CopyBarRangeCutsEveryStageItTouches) {
  MakeSong({4, 3, 5});
  SongOpus.stages[1]->parts.push_back(MakePart(0, 1, 1));
  TOpusStageList out;
  // Both ends are inclusive. The stages cover 0-3, 4-6 and 7-11, so bars 2 to 8 take two, three
  // and two bars from them.
  SongOpus.CopyBarRange(2, 8, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0]->BarCount(), 2);
  EXPECT_EQ(out[1]->BarCount(), 3);
  EXPECT_EQ(out[1]->parts.size(), 1u);
  EXPECT_EQ(out[2]->BarCount(), 2);
  EXPECT_EQ(out[0]->bars[0]->root[0], SongOpus.stages[0]->bars[2]->root[0]);
  EXPECT_NE(out[0]->bars[0], SongOpus.stages[0]->bars[2]);
  FreeStageList(out);
}

TEST_F(ComposeTest, ReferencesAndPorts) {
  MakeSong({1, 1});
  SongOpus.styleKind = 1600000000;
  SongOpus.styleId = 77;
  SongOpus.stages[0]->parts.push_back(MakePart(1600000000, 77, 0, 0, 0, 0x81));
  SongOpus.stages[0]->parts.push_back(MakePart(0, 5, 1, 1, 0, 0x02));
  SongOpus.stages[1]->parts.push_back(MakePart(1600000000, 77, 2, 2, 0, 0x81));
  SongOpus.stages[1]->parts.push_back(MakePart(0, 5, 3, 3, 0, 0xFF));
  // Kind and id must both match. The song's own reference and the parts in both stages change; a
  // part of another style stays as it is.
  SongOpus.ReplaceStyleRef(1600000000, 77, 4);
  EXPECT_EQ(SongOpus.styleKind, STYLE_KIND_TEMP);
  EXPECT_EQ(SongOpus.styleId, 4);
  EXPECT_EQ(SongOpus.stages[1]->parts[0]->styleKind, STYLE_KIND_TEMP);
  EXPECT_EQ(SongOpus.stages[0]->parts[1]->styleKind, 0);
  // The list may already hold ports: 2 is not added again, 0x81 is added once though two parts use
  // it, and 0xFF is skipped as no port.
  std::vector<uint8_t> ports{0x02};
  SongOpus.CollectPorts(ports);
  EXPECT_EQ(ports, (std::vector<uint8_t>{0x02, 0x81}));
  // The first pair that fits wins and its result is not mapped again, so 0x81 becomes 0x80 and not
  // 5.
  SongOpus.RemapPorts({{0x81, 0x80}, {0x81, 0x05}, {0x02, 0xFF}});
  EXPECT_EQ(SongOpus.stages[0]->parts[0]->port, 0x80);
  EXPECT_EQ(SongOpus.stages[0]->parts[1]->port, 0xFF);
  EXPECT_EQ(SongOpus.stages[1]->parts[1]->port, 0xFF);
}

TEST_F(ComposeTest, AssignAndGetContentCopyDeeply) {
  TOpusStageList source;
  source.push_back(MakeStage(0, 3));
  source.push_back(MakeStage(1, 1));
  SongOpus.Assign(0, 9, source);
  EXPECT_EQ(Ranges(SongOpus), "0-2 3-3");
  EXPECT_NE(SongOpus.stages[0], source[0]);
  TOpusStageList out;
  int32_t kind = -5, id = -5;
  SongOpus.GetContent(&kind, &id, out);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(id, 9);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0]->bars[1]->root[0], source[0]->bars[1]->root[0]);
  // The stages are copied, so the list can be freed below. The style reference is not part of them
  // and stays at -1.
  SongTheme.SetStages(out);
  EXPECT_EQ(SongTheme.barCount, 4);
  EXPECT_EQ(SongTheme.styleKind, -1);
  FreeStageList(out);
  FreeStageList(source);
  SongOpus.Clear();
  EXPECT_EQ(SongOpus.styleKind, -1);
  EXPECT_TRUE(SongOpus.ranges.empty());
}

}  // namespace
