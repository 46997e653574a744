// The arrangement panel: its tree, the edits made from it and through it, and their undo.
#include <functional>

#include "ArrangeFixture.h"

namespace {

using namespace model;

const PartPlan kDrums{1, 9, 0};
const PartPlan kBass{1, 1, 33};
const PartPlan kPiano{1, 2, 1};

// An intro, two different verses, an outro; two audio tracks beside the sung one.
class SongTest : public ArrangeTest {
 protected:
  void SetUp() override {
    ArrangeTest::SetUp();
    // Bars 0-1 are the intro, 2-5 and 6-9 the verses, 10-11 the outro; the bar numbers in the
    // tests on SongTest come from this layout. The verses differ in parts and in variant (the
    // trailing 1), which keeps them apart when equal neighbours are merged.
    MakeArrangement({{2, 2, {kDrums}}, {0, 4, {kDrums, kBass}}, {0, 4, {kDrums, kPiano}, 1}, {3, 2, {kBass}}});
    // Marked audio carries track * 1000 + bar + 1 in slot 0, so a moved bar can be told by its
    // value: bar 2 of track 1 holds 1003.
    AddMarkedAudio(1);
    AddMarkedAudio(2);
    Calls().clear();
  }
};

TEST_F(SongTest, TheTreeIsTheSongWithItsButtons) {
  ASSERT_TRUE(TreeMatchesSong());
  TSegmentItem* intro = Arrange->StageItem(0);
  TSegmentItem* verse = Arrange->StageItem(1);
  EXPECT_EQ(intro->Buttons, (std::vector<int>{0x1, 0x4}));
  EXPECT_EQ(verse->Buttons, (std::vector<int>{0x1, 0x4, 0x8}));
  // Filled from the song: the instrument button; melody stages add texture (and AddTrack the brush).
  EXPECT_EQ(intro->Track(0)->Buttons, (std::vector<int>{0x1, 0x4, 0x10}));
  EXPECT_EQ(verse->Track(0)->Buttons, (std::vector<int>{0x1, 0x4, 0x8, 0x10, 0x20}));
  EXPECT_EQ(Arrange->StageIndexOfItem(verse->Track(1)), 1);
  EXPECT_EQ(Arrange->StageIndexOfItem(Arrange->RootItems.front()), -1);
  EXPECT_TRUE(SongHasMidiTracks());
  // SongHasMidiTracks goes by port: the three tracks stay in the list, yet with port 0xFF on all
  // of them the answer turns to false.
  for (TMidiTrack* t : SongMidi->tracks) t->port = 0xFF;
  EXPECT_FALSE(SongHasMidiTracks());
}

// Stage 1 follows the two-bar intro, so its four bars are 2 to 5. Selecting the song row keeps
// that bar selection; SelectStage(-1) drops the selected item.
TEST_F(SongTest, SelectingAStageSelectsItsBarsAndTheSongItemLeavesThem) {
  OpenCanvas(965, 300, true, VIEW_STYLE);
  Arrange->SelectStage(1);
  EXPECT_EQ(Arrange->SelectedItem, Arrange->StageItem(1));
  EXPECT_EQ(Canvas->SelFirstBar, 2);
  EXPECT_EQ(Canvas->SelLastBar, 5);
  Arrange->SelectItem(Arrange->RootItems.front(), 0);
  EXPECT_EQ(Canvas->SelFirstBar, 2);
  Arrange->SelectStage(-1);
  EXPECT_EQ(Arrange->SelectedItem, nullptr);
}

TEST_F(SongTest, DeletingTheLastStageClearsThePanel) {
  // Deleting from the back keeps the indexes of the remaining stages valid. A deletion is a record
  // of its own, four in total, and the last one also takes away the song row.
  for (int i = 3; i >= 0; --i) Arrange->DeleteItem(Arrange->StageItem(i), 0);
  EXPECT_TRUE(Arrange->RootItems.empty());
  EXPECT_EQ(::SongStyleItem, nullptr);
  EXPECT_EQ(SongOpus.StageCount(), 0);
  EXPECT_EQ(UndoHistory.records.size(), 4u);
  for (int a = 1; a < SongAudio->Count(); ++a) EXPECT_EQ(SongAudio->Track(a)->BarCount(), 0);
}

// ---- Styles ----

TEST_F(SongTest, AShorterIntroCutsTheSameAudioBarsAndRecordsOneStep) {
  // Segment plans read kind, variant, bars, parts. The intro has one bar against the song's two,
  // so the song loses bar 1. The accompaniments give 0 bars, and the verses keep their own length
  // of four.
  TStyleItem* style = Browser(2, {{0, 0, 0, {{2, 9, 0}}}, {0, 1, 0, {{2, 2, 5}}}, {2, 0, 1, {{2, 9, 0}}},
                                  {3, 0, 2, {{2, 1, 33}}}});
  const std::string audio0 = Snapshot().substr(Snapshot().find("audio 0"), 12);
  Arrange->ApplyStyle(style);
  EXPECT_EQ(Stages(), "2:1 0:4 0:4 3:2");
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  const tagUndoLite* r = UndoHistory.records[0];
  EXPECT_EQ(r->code, UNDO_REPLACE_SONG_STYLE);
  EXPECT_EQ(r->param2, STYLE_KIND_STORE);
  EXPECT_EQ(r->param3, 1);
  ASSERT_NE(r->extra1, nullptr);
  // Bar 1 (the intro's second) is gone from tracks 1 and 2, in the model and the engine.
  for (int a = 1; a <= 2; ++a) {
    ASSERT_EQ(SongAudio->Track(a)->BarCount(), 11);
    EXPECT_EQ(SongAudio->Track(a)->bars[1]->slots[0], a * 1000 + 3);
  }
  // The engine gets the same cut once per track: the pair 1,2 is the removed range with its end
  // left out, that is, bar 1 alone.
  EXPECT_EQ(CallsLike("AudioMove"), (std::vector<std::string>{"AudioMove(-1,0,1,1,2,3)", "AudioMove(-1,0,2,1,2,3)"}));
  EXPECT_EQ(CallsLike("AddUndo"), (std::vector<std::string>{"AddUndoBefore(-1:null)", "AddUndoAfter(-1:null)"}));
  EXPECT_EQ(Snapshot().substr(Snapshot().find("audio 0"), 12), audio0);
  EXPECT_TRUE(TreeMatchesSong());
}

TEST_F(SongTest, AStyleWithoutOutrosDropsTheOutroWithItsAudio) {
  TStyleItem* style = Browser(2, {{0, 0, 0, {{2, 9, 0}}}, {0, 1, 0, {{2, 2, 5}}}, {2, 0, 2, {{2, 9, 0}}}});
  Arrange->ApplyStyle(style);
  EXPECT_EQ(Stages(), "2:2 0:4 0:4");
  EXPECT_EQ(SongAudio->Track(1)->BarCount(), 10);
  EXPECT_TRUE(TreeMatchesSong());
}

// The style has a single accompaniment, so both verses take variant 0 with the same part and
// become equal. They join into one stage of 4 + 4 bars without changing the bar order, and just
// the drums and the outro's bass remain as tracks.
TEST_F(SongTest, VersesThatBecomeEqualMerge) {
  TStyleItem* style = Browser(2, {{0, 0, 0, {{2, 9, 0}}}, {2, 0, 2, {{2, 9, 0}}}, {3, 0, 2, {{2, 1, 3}}}});
  Arrange->ApplyStyle(style);
  EXPECT_EQ(Stages(), "2:2 0:8 3:2");
  EXPECT_EQ(BarOrder(), "0,1,2,3,4,5,6,7,8,9,10,11");
  EXPECT_TRUE(TreeMatchesSong());
  EXPECT_EQ(SongMidi->tracks.size(), 2u);
}

struct VariantCase {
  int kind, stageVariant;
  std::vector<int> styleVariants;
  int expected;
};

TEST_F(ArrangeTest, TheSegmentEachStageTakes) {
  const VariantCase cases[] = {
      {0, 5, {0, 1, 2}, 2},  // beyond the accompaniments: the last
      {2, 3, {0, 1, 2}, 1},  // the last of the same parity
      {2, 3, {1, 3, 5}, 3},  // the same variant
      {2, 3, {0, 2}, 0},     // neither: the first
      {1, 0, {4}, 4},        // no fill: the accompaniments
  };
  for (const VariantCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " variant " << c.stageVariant);
    ResetModel();
    // The panel's rows point at parts of the song that was just reset, so a new panel is made for
    // the next row of the table.
    delete Arrange;
    Arrange = new TUseStylePanel(nullptr);
    MakeArrangement({{c.kind, c.kind < 2 ? 2 : 3, {kDrums}, c.stageVariant}});
    std::vector<SegmentSetup> segments;
    // For a fill the segments are entered as kind 0, which leaves the style without fills. The
    // part's variant repeats v, so both the stage and its part show which segment was taken:
    // variant 3 against 0, 1, 2 gives 1, the last odd one.
    for (int v : c.styleVariants) segments.push_back({c.kind == 1 ? 0 : c.kind, v, 3, {{2, 9, 0, 100, uint8_t(v)}}});
    if (c.kind == 2) segments.push_back({0, 0, 0, {{2, 9, 0}}});
    Arrange->ApplyStyle(Browser(2, segments));
    ASSERT_EQ(SongOpus.StageCount(), 1);
    EXPECT_EQ(SongOpus.stages[0]->variant, c.expected);
    EXPECT_EQ(SongOpus.stages[0]->parts[0]->variant, c.expected);
  }
}

TEST_F(ArrangeTest, AStyleTooLongForAProjectIsRefused) {
  MakeArrangement({{2, 2, {kDrums}}, {0, 250, {kDrums}}});
  const std::string before = Snapshot();
  // The eight-bar intro would make 8 + 250 = 258 bars, past the limit of 255. The refusal must
  // leave no trace, neither in the song nor in the undo list.
  Arrange->ApplyStyle(Browser(2, {{0, 0, 0, {{2, 9, 0}}}, {2, 0, 8, {{2, 9, 0}}}}));
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(UndoHistory.records.empty());
}

// ---- Parts ----

TEST_F(SongTest, APartDroppedOnAStageIsAddedAsOneStep) {
  const tagTrack guitar = MakePart({1, 4, 25});
  // Bars 2 to 5 are the first verse, and -1 as the old track makes this an add rather than a
  // replacement.
  Arrange->EditParts(2, 5, 4, &guitar, -1, 0);
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  const tagUndoLite* r = UndoHistory.records[0];
  EXPECT_EQ(r->code, UNDO_ADD_TEXTURE);
  EXPECT_EQ(r->param1, 4);
  EXPECT_EQ(r->before, nullptr);
  ASSERT_NE(r->after, nullptr);
  const tagTrack* added = SongOpus.stages[1]->parts.back();
  EXPECT_EQ(std::memcmp(r->after, added, 18), 0);
  // A position is first bar, last bar and index in the stage: the verse had two parts, so the new
  // one is at index 2.
  EXPECT_EQ(*static_cast<TValueList*>(r->extra2), (TValueList{PartPosition(2, 5, 2)}));
  EXPECT_EQ(r->amend1, -1);
  EXPECT_EQ(RefIndex(r->amend2), SongMidi->IndexOfTrack(added->group, added->channel));
  EXPECT_EQ(r->amend3, -1);
  EXPECT_EQ(SongOpus.stages[2]->parts.size(), 2u);  // only the range
  EXPECT_TRUE(TreeMatchesSong());
}

TEST_F(SongTest, ADrumPartGoesFirstAndIsNotAddedWhereTheOldPartIsMissing) {
  Style(2);
  const tagTrack drums = MakePart({2, 9, 7});
  // Replacing the piano track (stage 2 only) by drums: stage 1 lacks the piano, so nothing there.
  const int piano = SongMidi->IndexOfTrack(SongOpus.stages[2]->parts[1]->group, SongOpus.stages[2]->parts[1]->channel);
  // The range covers both verses, but the replacement works stage by stage and needs the old part
  // there: the first verse has no piano and keeps its two parts.
  Arrange->EditParts(2, 9, 4, &drums, piano, 0);
  EXPECT_EQ(UndoHistory.records.back()->code, UNDO_REPLACE_TEXTURE);
  EXPECT_EQ(SongOpus.stages[1]->parts.size(), 2u);
  // Added where the stage has no drums: at the front.
  ResetModel();
  delete Arrange;
  Arrange = new TUseStylePanel(nullptr);
  MakeArrangement({{0, 4, {kBass}}});
  Arrange->EditParts(0, 3, 4, &drums, -1, 0);
  EXPECT_EQ(SongOpus.stages[0]->parts[0]->srcChannel, 9);
  EXPECT_EQ(Arrange->StageItem(0)->Track(0)->Part, SongOpus.stages[0]->parts[0]);
}

TEST_F(SongTest, AReplaceWithoutAnOldPartIsAnAddAndAWholeSongDeleteIsATrackDelete) {
  // An edit is recorded by its effect, not by how it was asked for: a replacement that finds no
  // old part in its range counts as an add, and a deletion over the whole song as a track
  // deletion.
  const tagTrack organ = MakePart({1, 5, 16});
  const int piano = SongMidi->IndexOfTrack(SongOpus.stages[2]->parts[1]->group, SongOpus.stages[2]->parts[1]->channel);
  Arrange->EditParts(2, 5, 4, &organ, piano, 0);  // stage 1 has no piano
  EXPECT_EQ(UndoHistory.records.back()->code, UNDO_ADD_TEXTURE);
  const tagTrack* bass = SongOpus.stages[1]->parts[1];
  const int bassTrack = SongMidi->IndexOfTrack(bass->group, bass->channel);
  const uint8_t removed[18] = {};
  (void)removed;
  Arrange->EditParts(-1, -1, 0, nullptr, bassTrack, -1);
  const tagUndoLite* r = UndoHistory.records.back();
  EXPECT_EQ(r->code, UNDO_DELETE_MIDI_TRACK);
  // The bass of the verse and of the outro, in stage order.
  EXPECT_EQ(*static_cast<TValueList*>(r->extra1), (TValueList{PartPosition(2, 5, 1), PartPosition(10, 11, 0)}));
  const auto* before = static_cast<const tagTrack*>(r->before);
  const tagTrack want = MakePart(kBass);
  EXPECT_EQ(std::memcmp(&before[0], &want, 16), 0);
  EXPECT_EQ(r->after, nullptr);
}

// Stages share a track, so a new sound in one of them can't stay on it. The piano track keeps
// stages 0 and 2, and the changed part of stage 1 moves to a third track on another channel.
TEST_F(ArrangeTest, ANewSoundForOneOfThreeStagesSplitsTheTrack) {
  MakeArrangement({{0, 2, {kPiano}}, {0, 2, {kPiano, kBass}}, {0, 2, {kPiano}}});
  ASSERT_EQ(SongMidi->tracks.size(), 2u);
  const tagTrack* piano = SongOpus.stages[1]->parts[0];
  const int index = SongMidi->IndexOfTrack(piano->group, piano->channel);
  Arrange->SetPartSound(2, 3, 4, 2, 40, 0, index);
  ASSERT_EQ(SongMidi->tracks.size(), 3u);
  const tagTrack* changed = SongOpus.stages[1]->parts[0];
  EXPECT_EQ(changed->program, 40);
  const TMidiTrack* old = SongMidi->tracks[size_t(index)];
  EXPECT_EQ(old->stages, (std::vector<int32_t>{0, 2}));
  EXPECT_NE(changed->channel, old->channel);  // a free channel of the group
  const tagUndoLite* r = UndoHistory.records.back();
  EXPECT_EQ(r->code, UNDO_SET_TEXTURE_SOUND);
  EXPECT_EQ(*static_cast<TValueList*>(r->extra1), (TValueList{PartPosition(2, 3, 0)}));
  EXPECT_EQ(*static_cast<TValueList*>(r->extra2), *static_cast<TValueList*>(r->extra1));
  tagTrack before = MakePart(kPiano), after = *changed;
  // MakePart knows nothing of the group and channel that the song gave the track, so both are
  // filled in before the byte comparison.
  before.group = piano->group;
  before.channel = old->channel;
  EXPECT_EQ(std::memcmp(r->before, &before, 18), 0);
  EXPECT_EQ(std::memcmp(r->after, &after, 18), 0);
  EXPECT_EQ(RefIndex(r->amend2), 2);
  EXPECT_TRUE(TreeMatchesSong());
}

// The whole song is in the range, so no stage stays behind on the old sound and no split is
// needed. The track keeps index 1, and its mute flag, volume and pan must survive the new program.
TEST_F(ArrangeTest, ANewSoundOfAWholeTrackTakesItsPlaceAndHead) {
  MakeArrangement({{0, 4, {kBass, kPiano}}, {2, 2, {kBass}}});
  TMidiTrack* piano = SongMidi->tracks[1];
  piano->flags = TRACK_FLAG_MUTE;
  piano->volume = 60;
  piano->pan = -20;
  Arrange->SetPartSound(-1, -1, 0, 2, 48, 0, 1);
  ASSERT_EQ(SongMidi->tracks.size(), 2u);
  EXPECT_EQ(SongMidi->tracks[1]->program, 48);
  EXPECT_EQ(SongMidi->tracks[1]->flags, TRACK_FLAG_MUTE);
  EXPECT_EQ(SongMidi->tracks[1]->volume, 60);
  EXPECT_EQ(SongMidi->tracks[1]->pan, -20);
  // One field packs the track's head: index 1 in the low byte, then flags, volume 60 and, in the
  // high byte, the pan of -20 as 0xEC.
  EXPECT_EQ(UndoHistory.records.back()->amend1, int32_t(1 | TRACK_FLAG_MUTE << 8 | 60 << 16 | uint8_t(-20) << 24));
}

TEST_F(SongTest, DeletingAllMidiTracksKeepsTheStagesAndMerges) {
  Arrange->DeleteAllMidiTracks(true);
  EXPECT_EQ(Stages(), "2:2 0:4 0:4 3:2");  // the verses still differ by variant
  EXPECT_TRUE(SongMidi->tracks.empty());
  const tagUndoLite* r = UndoHistory.records.back();
  EXPECT_EQ(r->code, UNDO_DELETE_ALL_MIDI_TRACKS);
  EXPECT_EQ(r->param2, 1);
  EXPECT_EQ(r->param3, -1);
  EXPECT_EQ(static_cast<TMidiTrackList*>(r->extra1)->size(), 3u);
  EXPECT_TRUE(TreeMatchesSong());
  Arrange->DeleteAllMidiTracks(true);  // nothing left: no step
  EXPECT_EQ(UndoHistory.records.size(), 1u);
}

// ---- Volumes ----

TEST_F(SongTest, SliderMovesAmendOneRecordAndBackAtTheStartNone) {
  TSegmentItem* verse = Arrange->StageItem(1);
  // Three moves in a row on the same item give one record: before stays 100 from the first move,
  // after follows to 70.
  for (int v : {90, 80, 70}) Arrange->SetItemVolume(verse, v);
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  EXPECT_EQ(UndoHistory.records[0]->code, UNDO_SET_STAGE_VOLUME);
  EXPECT_EQ(UndoHistory.records[0]->param1, int32_t(0xFFFF0001u));
  EXPECT_EQ(intptr_t(UndoHistory.records[0]->before), 100);
  EXPECT_EQ(intptr_t(UndoHistory.records[0]->after), 70);
  EXPECT_EQ(UndoHistory.records[0]->param3, 6);
  // Back at the value the record started from, there is nothing to undo, and the record is
  // dropped.
  Arrange->SetItemVolume(verse, 100);
  EXPECT_TRUE(UndoHistory.records.empty());
}

TEST_F(SongTest, AStageAtHalfSendsHalfAndASwitchedOffStageSendsNothing) {
  TSegmentItem* verse = Arrange->StageItem(1);
  Arrange->SetItemVolume(verse, 50);
  const tagTrack* d = SongOpus.stages[1]->parts[0];
  // The engine is sent both levels multiplied: a part at 100 in a stage at 50 percent gives 50.
  // The range 2,6 is the verse with its end left out.
  EXPECT_EQ(CallsLike("SetTrackEvent")[0], "SetTrackEvent(12,2,6,9," + std::to_string(50) + "," + std::to_string(d->group) + ")");
  Calls().clear();
  // As int8_t, -128 is bit 7 alone. Both of the verse's parts are then sent to the engine with
  // level 0, one call per part.
  Arrange->SetTrackEvent(verse, -128);  // bit 7 of the stage: switched off
  EXPECT_LT(SongOpus.stages[1]->volume, 0);
  for (const std::string& c : CallsLike("SetTrackEvent")) EXPECT_NE(c.find(",0,"), std::string::npos) << c;
  EXPECT_EQ(CallsLike("SetTrackEvent").size(), 2u);
}

TEST_F(SongTest, MutingAPartAndUnmutingItLeavesNoStep) {
  TTrackItem* bass = Arrange->StageItem(1)->Track(1);
  // 0x80 asks SetItemVolume to flip the mute rather than set a level, which is why the second call
  // with the same value further down switches the bass on again.
  Arrange->SetItemVolume(bass, 0x80);
  EXPECT_TRUE(bass->IsMuted());
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  EXPECT_EQ(UndoHistory.records[0]->code, UNDO_SET_TEXTURE_VOLUME);
  const tagTrack bassPart = MakePart(kBass);
  EXPECT_EQ(std::memcmp(UndoHistory.records[0]->extra1, &bassPart, 10), 0);
  Arrange->SetItemVolume(Arrange->StageItem(1)->Track(0), 60);
  EXPECT_EQ(UndoHistory.records.size(), 2u);
  Arrange->SetItemVolume(bass, 0x80);
  EXPECT_EQ(UndoHistory.records.size(), 3u);  // another part's step lay between
  EXPECT_FALSE(bass->IsMuted());
}

// ---- Bars and stages ----

class BarsTest : public ArrangeTest {
 protected:
  void SetUp() override {
    ArrangeTest::SetUp();
    MakeArrangement({{0, 6, {kDrums}}});
    AddMarkedAudio(1);
    Calls().clear();
  }
};

TEST_F(BarsTest, MovingTwoBarsBehindTheEnd) {
  // The target 6 is counted in the old song and means in front of the bar of that number, here the
  // end. Once bars 2 and 3 are out it becomes 6 - 2 = 4, and that is the value amend1 records.
  Arrange->EditBarRange(2, 3, BAR_EDIT_MOVE, 6);
  EXPECT_EQ(BarOrder(), "0,1,4,5,2,3");
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  EXPECT_EQ(UndoHistory.records[0]->code, UNDO_MOVE_BARS);
  EXPECT_EQ(UndoHistory.records[0]->param2, 2);
  EXPECT_EQ(UndoHistory.records[0]->param3, 3);
  EXPECT_EQ(UndoHistory.records[0]->amend1, 4);
  std::string audio;
  for (const tagWaveBar* b : SongAudio->Track(1)->bars) audio += std::to_string(b->slots[0] - 1000) + ",";
  EXPECT_EQ(audio, "1,2,5,6,3,4,");
  EXPECT_EQ(Stages(), "0:6");  // the pieces merge again
  EXPECT_TRUE(TreeMatchesSong());
  Arrange->UndoRedo(true);
  EXPECT_EQ(BarOrder(), "0,1,2,3,4,5");
  EXPECT_EQ(CallsLike("Undo"), (std::vector<std::string>{"Undo(1)"}));
}

TEST_F(BarsTest, MovingBarsForward) {
  Arrange->EditBarRange(4, 5, BAR_EDIT_MOVE, 1);
  EXPECT_EQ(BarOrder(), "0,4,5,1,2,3");
  OpenCanvas();
  Arrange->EditBarRange(0, 0, BAR_EDIT_MOVE, 1);  // onto its own end: nothing
  EXPECT_EQ(UndoHistory.records.size(), 1u);
}

TEST_F(ArrangeTest, ARangeOverThreeStagesIsCutInThreePieces) {
  MakeArrangement({{0, 2, {kDrums}}, {0, 2, {kBass}}, {0, 2, {kPiano}}, {0, 2, {kDrums, kBass}}});
  // The range takes bar 1 of the first stage, bars 2-3 of the second and bar 4 of the third. The
  // copies arrive as stages of 1, 2 and 1 bars with their own parts, and since the neighbours
  // differ, none merge.
  Arrange->EditBarRange(1, 4, BAR_EDIT_COPY, 8);
  EXPECT_EQ(BarOrder(), "0,1,2,3,4,5,6,7,1,2,3,4");
  EXPECT_EQ(Stages(), "0:2 0:2 0:2 0:2 0:1 0:2 0:1");
  EXPECT_EQ(UndoHistory.records.back()->code, UNDO_INSERT_BARS);
  EXPECT_TRUE(TreeMatchesSong());
}

TEST_F(ArrangeTest, DeletingAWholeStageRemovesItsRow) {
  MakeArrangement({{0, 2, {kDrums}}, {0, 2, {kBass}}, {0, 2, {kDrums}}});
  // Without the bass stage the two drum stages touch and are equal, so they join as one of 2 + 2
  // bars. No part uses the bass any more, and its track goes too.
  Arrange->EditBarRange(2, 3, BAR_EDIT_DELETE, -1);
  EXPECT_EQ(Stages(), "0:4");  // the neighbours became equal
  EXPECT_TRUE(TreeMatchesSong());
  EXPECT_EQ(SongMidi->tracks.size(), 1u);
}

TEST_F(BarsTest, ACopyWithTheInitialPresetSplitsTheSungTrackFirst) {
  while (SongAudio->Count() > 1) {
    delete SongAudio->tracks.back();
    SongAudio->tracks.pop_back();
  }
  for (int b = 0; b < 6; ++b) SongAudio->Track(0)->bars.push_back(new tagWaveBar);
  ::StagePreset = 0;
  // Under preset 0 with just the sung take, the edit must not touch the recording: it stays hidden
  // at six bars, and a second track receives the edited layout of 6 + 2 = 8 bars.
  Arrange->EditBarRange(0, 1, BAR_EDIT_COPY, 6);
  ASSERT_EQ(SongAudio->Count(), 2);
  EXPECT_TRUE(SongAudio->Track(0)->Hidden());
  EXPECT_EQ(SongAudio->Track(0)->BarCount(), 6);
  EXPECT_EQ(SongAudio->Track(1)->BarCount(), 8);
}

TEST_F(ArrangeTest, AnInsertedBarTakesItsNeighboursChord) {
  SetTimeSignature(METER_3_4, true);
  // After the parts a stage plan gives variant and key, so the verse is in key 7 and the outro has
  // variant 1, key 9.
  MakeArrangement({{2, 2, {kDrums}, 0, 5}, {0, 4, {kBass}, 0, 7}, {3, 2, {kDrums}, 1, 9}});
  SongOpus.stages[1]->bars[0]->root[0] = 11;
  SongOpus.stages[1]->bars[0]->type[0] = 3;
  // Bar 2 is the first of the verse, so the new bar takes its chord, root 11 and type 3, and its
  // key 7 from the bar it pushes back.
  EXPECT_TRUE(Arrange->InsertBar(2));
  const tagBar* b = SongOpus.stages[1]->bars[0];
  EXPECT_EQ(SongOpus.StageCount(), 3);  // joined the verse
  // Root and type are folded into one number, 11 * 16 + 3 = 179. In 3/4 three slots are filled and
  // the fourth stays zero.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(b->root[k] * 16 + b->type[k], 11 * 16 + 3);
  EXPECT_EQ(b->root[3] * 16 + b->type[3], 0);
  EXPECT_EQ(b->key, 7);
  // Between the intro and the outro of an odd variant: the relative minor of the outro's key.
  ResetModel();
  delete Arrange;
  Arrange = new TUseStylePanel(nullptr);
  MakeArrangement({{3, 2, {kDrums}, 1, 9}});
  ::CurrentStyleItem = Browser(1, {{0, 0, 0, {kDrums}}});
  EXPECT_TRUE(Arrange->InsertBar(0));
  const tagBar* m = SongOpus.stages[0]->bars[0];
  // Up nine semitones from key 9 and around the octave: 18 % 12 = 6, with type 1 for the minor
  // chord.
  EXPECT_EQ(m->root[0], (9 + 9) % 12);
  EXPECT_EQ(m->type[0], 1);
}

TEST_F(ArrangeTest, RefusedInsertionsChangeNothing) {
  MakeArrangement({{2, 2, {kDrums}}, {3, 2, {kDrums}}});
  AddMarkedAudio(1);
  Calls().clear();
  const std::string before = Snapshot();
  ::CurrentStyleItem = nullptr;
  EXPECT_FALSE(Arrange->InsertBar(2));  // no pattern
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(CallsLike("AudioMove").empty());
  ResetModel();
  delete Arrange;
  Arrange = new TUseStylePanel(nullptr);
  // 250 + 2 = 252 bars leave room for three. The four-bar intro would make 256, the ten-bar copy
  // 262 and the eight-bar outro 258, so these three edits are refused; single bars fit up to 255.
  MakeArrangement({{0, 250, {kDrums}}, {3, 2, {kBass}}});
  ::CurrentStyleItem = Browser(1, {{0, 0, 0, {kDrums}}, {2, 0, 4, {kDrums}}, {3, 0, 8, {kBass}}});
  const std::string full = Snapshot();
  EXPECT_FALSE(Arrange->InsertStageAt(0, static_cast<TSegmentItem*>(::CurrentStyleItem->Children[1])));
  Arrange->EditBarRange(0, 9, BAR_EDIT_COPY, 0);
  Arrange->ChangeStageSegment(1, static_cast<TSegmentItem*>(::CurrentStyleItem->Children[2]));
  EXPECT_EQ(Snapshot(), full);
  EXPECT_TRUE(Arrange->InsertBar(0));
  EXPECT_EQ(SongOpus.barCount, 253);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(Arrange->InsertBar(0));
  const std::string at255 = Snapshot();
  EXPECT_FALSE(Arrange->InsertBar(0));
  EXPECT_EQ(Snapshot(), at255);
  // InsertBar succeeded three times and still no record is there: the undo step belongs to the
  // caller, as in the canvas's InsertEmptyBar.
  EXPECT_TRUE(UndoHistory.records.empty());
  (void)full;
}

TEST_F(ArrangeTest, ASegmentInsertedAtABarGetsEmptyAudioBars) {
  MakeArrangement({{0, 8, {kDrums}}});
  AddMarkedAudio(1);
  TStyleItem* style = Browser(1, {{2, 0, 2, {kBass}}});
  Calls().clear();
  EXPECT_TRUE(Arrange->InsertStageAt(4, static_cast<TSegmentItem*>(style->Children[0])));
  // Inserting in the middle splits the verse at bar 4. The old fifth audio bar, marked 1005, moves
  // to 6 and two empty bars take its place.
  EXPECT_EQ(Stages(), "0:4 2:2 0:4");
  EXPECT_EQ(SongAudio->Track(1)->bars[4]->slots[0], 0);
  EXPECT_EQ(SongAudio->Track(1)->bars[6]->slots[0], 1005);
  EXPECT_EQ(CallsLike("AudioMove"), (std::vector<std::string>{"AudioMove(1,4,-1,0,2,2)"}));
  EXPECT_TRUE(TreeMatchesSong());
}

TEST_F(ArrangeTest, BrushingTwoBarsOfAVerseChangesOnlyThem) {
  MakeArrangement({{0, 8, {kDrums}}});
  TStyleItem* style = Browser(2, {{0, 1, 0, {{2, 2, 9}}}});
  // Just bars 5 and 6 are to change, so the verse is cut before and after them into 5 + 2 + 1. The
  // length stays, hence the amend1 of 0.
  Arrange->ApplySegmentToBars(5, 6, true, static_cast<TSegmentItem*>(style->Children[0]));
  EXPECT_EQ(Stages(), "0:5 0:2 0:1");
  EXPECT_EQ(SongOpus.stages[1]->parts[0]->styleId, 2);
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  EXPECT_EQ(UndoHistory.records[0]->code, UNDO_SET_BAR_STYLE);
  EXPECT_EQ(UndoHistory.records[0]->amend1, 0);
  EXPECT_TRUE(TreeMatchesSong());
  Arrange->ApplySegmentToBars(5, 6, true, static_cast<TSegmentItem*>(style->Children[0]));
  EXPECT_EQ(UndoHistory.records.size(), 1u);  // they carry it already
}

TEST_F(ArrangeTest, AShorterOutroDroppedOnAStage) {
  MakeArrangement({{0, 4, {kDrums}}, {3, 4, {kBass}}});
  AddMarkedAudio(1);
  TStyleItem* style = Browser(2, {{3, 0, 2, {{2, 1, 3}}}});
  Calls().clear();
  // The outro shrinks from bars 4-7 to 4-5. amend1 holds the difference, 2 - 4 = -2, and extra1
  // the audio cut off with bars 6 and 7, whose first mark is 1007; undo needs it to put 1008 back
  // at the end.
  Arrange->ChangeStageSegment(1, static_cast<TSegmentItem*>(style->Children[0]));
  EXPECT_EQ(Stages(), "0:4 3:2");
  const tagUndoLite* r = UndoHistory.records.back();
  EXPECT_EQ(r->amend1, -2);
  ASSERT_NE(r->extra1, nullptr);
  EXPECT_EQ((*static_cast<TAudioTrackList*>(r->extra1))[0]->bars[0]->slots[0], 1007);
  EXPECT_EQ(CallsLike("AddUndo").size(), 2u);
  Arrange->UndoRedo(true);
  EXPECT_EQ(Stages(), "0:4 3:4");
  EXPECT_EQ(SongAudio->Track(1)->bars[7]->slots[0], 1008);
}

// ---- Audition and count-in ----

TEST_F(SongTest, AStageAuditionStopsAfterItsLength) {
  ::SongTempo = 120;
  SetTimeSignature(METER_4_4, true);
  ::MsPerBar = 2000.0;
  Arrange->Audition(Arrange->StageItem(1), 0);
  EXPECT_EQ(CallsLike("Play"), (std::vector<std::string>{"Play(2,2)"}));
  Calls().clear();
  ASSERT_NE(Arrange->AuditionTimer, nullptr);
  // Four bars of 2000 ms make 8000, and the timer is set 100 ms short of that.
  EXPECT_EQ(Arrange->AuditionTimer->Interval(), 7900u);
  Application->AdvanceTime(7899);
  Application->ProcessMessages();
  EXPECT_TRUE(Arrange->Auditioning);
  Application->AdvanceTime(2);
  Application->ProcessMessages();
  EXPECT_FALSE(Arrange->Auditioning);
  EXPECT_EQ(CallsLike("Stop").size(), 1u);
}

TEST_F(SongTest, TheSongAuditionEndsOnPlaybackEnded) {
  Arrange->Audition(Arrange->RootItems.front(), 0);
  EXPECT_EQ(CallsLike("Play"), (std::vector<std::string>{"Play(0,2)"}));
  EXPECT_EQ(Arrange->AuditionTimer, nullptr);
  // A song audition has no timer, so even ten minutes of clock time don't end it; that takes the
  // engine's message.
  Application->AdvanceTime(600000);
  Application->ProcessMessages();
  EXPECT_TRUE(Arrange->Auditioning);
  Arrange->Perform(UM_PLAYBACK_ENDED, 0, 0);
  EXPECT_FALSE(Arrange->Auditioning);
}

TEST_F(SongTest, APartAuditionComposesThePartAlone) {
  TTrackItem* drums = Arrange->StageItem(0)->Track(0);
  drums->Part->variant = 6;
  drums->SetMuted(true);
  composed.clear();
  Arrange->Audition(drums, 0);
  ASSERT_EQ(composed.size(), 1u);
  EXPECT_EQ(composed[0].segment, 0x22);
  EXPECT_EQ(composed[0].volume, 0);
  EXPECT_EQ(composed[0].bars, 2);
  EXPECT_EQ(CallsLike("PlayDemo"), (std::vector<std::string>{"PlayDemo(0,-1,-1,0)"}));
}

TEST_F(ArrangeTest, TheCountInTakesTheLastDrumsButNotTheOutros) {
  MakeArrangement({{0, 4, {kBass}}, {3, 2, {kDrums}}});
  uint8_t buffer[64];
  uint32_t length = sizeof buffer;
  EXPECT_FALSE(Arrange->MakeCountIn(buffer, &length));
  ResetModel();
  delete Arrange;
  Arrange = new TUseStylePanel(nullptr);
  MakeArrangement({{0, 4, {{1, 9, 0, 100, 3}}}, {3, 2, {kDrums}}});
  composed.clear();
  EXPECT_TRUE(Arrange->ComposeBacking(buffer, &length));
  ASSERT_EQ(composed.size(), 1u);
  EXPECT_EQ(composed[0].volume, 110);
  EXPECT_EQ(composed[0].segment, 3);
  EXPECT_EQ(composed[0].bars, 4);
}

// ---- Rebuild ----

class RebuildTest : public ArrangeTest {
 protected:
  // Lays out SongTheme, the template RebuildSong works from, as accompaniment stages of the given
  // lengths, behind a one-bar stage when there is a pick-up. The sung track gets 20 bars whatever
  // the lengths are.
  void Template(const std::vector<int>& bars, bool pickup) {
    SongTheme.Clear();
    SongTheme.pickup = pickup ? 1 : 0;
    if (pickup) {
      auto* p = new tagOpusStage;
      p->kind = 0;
      p->bars.push_back(new tagBar);
      SongTheme.stages.push_back(p);
    }
    int variant = 0;
    for (int n : bars) {
      auto* s = new tagOpusStage;
      s->kind = 0;
      s->variant = uint8_t(variant++ % 3);  // neighbours differ, so they stay apart
      s->volume = 100;
      for (int i = 0; i < n; ++i) s->bars.push_back(new tagBar);
      s->parts.push_back(new tagTrack(MakePart(kDrums)));
      SongTheme.stages.push_back(s);
    }
    for (int b = 0; b < 20; ++b) SongAudio->Track(0)->bars.push_back(new tagWaveBar);
  }
  TStyleItem* StyleItem() {
    // Intro and outro bring their own lengths, 4 and 2 bars; accompaniment and fill give 0, as
    // theirs depend on the song being built.
    return Browser(1, {{2, 0, 4, {kDrums}}, {0, 0, 0, {kBass}}, {1, 0, 0, {kPiano}}, {3, 0, 2, {kBass}}});
  }
};

TEST_F(RebuildTest, IntroStagesFillAndOutro) {
  Template({8, 8, 4}, false);
  Arrange->RebuildSong(StyleItem(), 1);
  // The last verse stage gives its final bar to a fill, 4 becoming 3 + 1, so the song has 4 + 20 +
  // 2 = 26 bars.
  EXPECT_EQ(Stages(), "2:4 0:8 0:8 0:3 1:1 3:2");
  EXPECT_EQ(CallsLike("AudioMove(1,0,0"), (std::vector<std::string>{"AudioMove(1,0,0,0,20,2)"}));  // the sung take
  EXPECT_EQ(CallsLike("AudioMove(1,24,-1"), (std::vector<std::string>{"AudioMove(1,24,-1,0,2,2)"}));
  EXPECT_EQ(CallsLike("AudioMove(1,0,-1"), (std::vector<std::string>{"AudioMove(1,0,-1,0,4,2)"}));
  EXPECT_TRUE(TreeMatchesSong());
  EXPECT_TRUE(Arrange->PickupAllowed);
}

TEST_F(RebuildTest, APickupStageIsNotCopied) {
  Template({8, 8, 4}, true);
  Arrange->RebuildSong(StyleItem(), 1);
  EXPECT_EQ(Stages(), "2:4 0:8 0:8 0:3 1:1 3:2");
  // Three empty bars are enough for the four-bar intro, because its last bar takes the sung
  // pick-up.
  EXPECT_EQ(CallsLike("AudioMove(1,0,-1"), (std::vector<std::string>{"AudioMove(1,0,-1,0,3,2)"}));
}

TEST_F(RebuildTest, PresetsTwoAndThree) {
  Template({4, 4, 4}, false);
  Arrange->RebuildSong(StyleItem(), 2);
  // Preset 2 plays the whole template twice, with an intro and a fill in both rounds and one outro
  // at the end. Preset 3 shortens the second round to two of the three stages.
  EXPECT_EQ(Stages(), "2:4 0:4 0:4 0:3 1:1 2:4 0:4 0:4 0:3 1:1 3:2");
  ResetModel();
  Template({4, 4, 4}, false);
  Arrange->RebuildSong(StyleItem(), 3);
  EXPECT_EQ(Stages(), "2:4 0:4 0:4 0:3 1:1 2:4 0:4 0:3 1:1 3:2");
  Arrange->RebuildSong(nullptr, -1);
  EXPECT_EQ(SongOpus.StageCount(), 0);
  EXPECT_TRUE(Arrange->RootItems.empty());
}

// ---- Every record: edit, undo, redo, undo ----

struct RoundTrip {
  const char* name;
  std::function<void(ArrangeTest&, TUseStylePanel*)> edit;
};

class RoundTripTest : public SongTest {};

TEST_F(RoundTripTest, EveryEditUndoesAndRedoesToTheSameSong) {
  std::vector<TStyleItem*> styles;
  const std::vector<RoundTrip> table = {
      {"0x40 copy", [](ArrangeTest&, TUseStylePanel* p) { p->EditBarRange(2, 4, BAR_EDIT_COPY, 10); }},
      {"0x41 delete", [](ArrangeTest&, TUseStylePanel* p) { p->EditBarRange(3, 6, BAR_EDIT_DELETE, -1); }},
      {"0x41 stage", [](ArrangeTest&, TUseStylePanel* p) { p->DeleteStage(2); }},
      {"0x42 move", [](ArrangeTest&, TUseStylePanel* p) { p->EditBarRange(2, 4, BAR_EDIT_MOVE, 8); }},
      {"0x42 back", [](ArrangeTest&, TUseStylePanel* p) { p->EditBarRange(7, 9, BAR_EDIT_MOVE, 2); }},
      {"0x43 brush", [&](ArrangeTest& t, TUseStylePanel* p) {
         // Bars 3 to 7 reach into both verses, so the brush has to cut the two of them.
         p->ApplySegmentToBars(3, 7, true, static_cast<TSegmentItem*>(t.Browser(2, {{0, 1, 0, {{2, 2, 9}}}})->Children[0]));
       }},
      {"0x43 outro", [&](ArrangeTest& t, TUseStylePanel* p) {
         p->ChangeStageSegment(3, static_cast<TSegmentItem*>(t.Browser(2, {{3, 0, 3, {{2, 1, 3}}}})->Children[0]));
       }},
      {"0x50 add", [](ArrangeTest& t, TUseStylePanel* p) {
         const tagTrack g = t.MakePart({1, 4, 25});
         p->EditParts(2, 9, 4, &g, -1, 0);
       }},
      {"0x51 delete", [](ArrangeTest&, TUseStylePanel* p) { p->DeleteItem(p->StageItem(1)->Track(1), 0); }},
      {"0x52 replace", [](ArrangeTest& t, TUseStylePanel* p) {
         const tagTrack g = t.MakePart({1, 9, 7});
         const tagTrack* d = SongOpus.stages[1]->parts[0];
         // The range covers the intro and the first verse while the second verse has the same
         // drums, so the old track must stay for the bars outside the range.
         p->EditParts(0, 5, 4, &g, SongMidi->IndexOfTrack(d->group, d->channel), 0);
       }},
      {"0x53 sound", [](ArrangeTest&, TUseStylePanel* p) {
         const tagTrack* d = SongOpus.stages[1]->parts[0];
         p->SetPartSound(2, 5, 4, 9, 40, 0, SongMidi->IndexOfTrack(d->group, d->channel));
       }},
      {"0x60 style", [&](ArrangeTest& t, TUseStylePanel* p) {
         p->ApplyStyle(t.Browser(2, {{0, 0, 0, {{2, 9, 0}}}, {2, 0, 1, {{2, 9, 0}}}, {3, 0, 3, {{2, 1, 33}}}}));
       }},
      {"0x61 stage volume", [](ArrangeTest&, TUseStylePanel* p) { p->SetItemVolume(p->StageItem(1), 40); }},
      {"0x62 part volume", [](ArrangeTest&, TUseStylePanel* p) { p->SetItemVolume(p->StageItem(2)->Track(1), 0x80); }},
      {"0xA0 add track", [](ArrangeTest& t, TUseStylePanel* p) {
         const tagTrack g = t.MakePart({1, 4, 25});
         p->EditParts(-1, -1, 0, &g, -1, 0);
       }},
      {"0xA1 delete track", [](ArrangeTest&, TUseStylePanel* p) {
         const tagTrack* b = SongOpus.stages[1]->parts[1];
         p->EditParts(-1, -1, 0, nullptr, SongMidi->IndexOfTrack(b->group, b->channel), -1);
       }},
      {"0xA2 all tracks", [](ArrangeTest&, TUseStylePanel* p) { p->DeleteAllMidiTracks(true); }},
  };
  const std::string start = Snapshot();
  for (const RoundTrip& row : table) {
    SCOPED_TRACE(row.name);
    // The rows share one song, so a row that failed to restore it must stop the run instead of
    // spoiling the rows behind it.
    ASSERT_EQ(Snapshot(), start);
    row.edit(*this, Arrange);
    ASSERT_EQ(UndoHistory.cursor, 1) << "one step";
    const std::string edited = Snapshot();
    // An edit without effect would pass the rest trivially, so it is ruled out first.
    ASSERT_NE(edited, start);
    EXPECT_TRUE(TreeMatchesSong());
    Arrange->UndoRedo(true);
    EXPECT_EQ(Snapshot(), start);
    EXPECT_TRUE(TreeMatchesSong());
    Arrange->UndoRedo(false);
    EXPECT_EQ(Snapshot(), edited);
    EXPECT_TRUE(TreeMatchesSong());
    Arrange->UndoRedo(true);
    EXPECT_EQ(Snapshot(), start);
    EXPECT_TRUE(TreeMatchesSong());
    UndoHistory.Clear();
  }
}

TEST_F(SongTest, APartVolumeStepWithoutItsPartChangesNothingMore) {
  Arrange->SetItemVolume(Arrange->StageItem(2)->Track(1), 50);
  SongOpus.stages[2]->parts[1]->volume = 90;  // no part holds the replaced value any more
  const std::string before = Snapshot();
  Arrange->UndoRedo(true);
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace

// ---- The style view's bar commands ----

namespace {

TEST_F(BarsTest, CutAndPasteMovesTheBarsAndUndoPutsThemBack) {
  OpenCanvas(965, 300, true, VIEW_STYLE);
  const std::string before = Snapshot();
  Canvas->SetBarSelection(2, 3);
  Canvas->CutBars();
  EXPECT_EQ(Canvas->ClipFirstBar, 2);
  EXPECT_TRUE(Canvas->ClipIsCut);
  Canvas->SetBarSelection(5, 5);
  // The paste goes in front of the selected bar 5. The cut bars leave from before it, so they end
  // up at 5 - 2 = 3 and are selected as 3 to 4; a single undo reverses the whole.
  Canvas->PasteBars();
  EXPECT_EQ(BarOrder(), "0,1,4,2,3,5");
  EXPECT_EQ(Canvas->SelFirstBar, 3);
  EXPECT_EQ(Canvas->SelLastBar, 4);
  Arrange->UndoRedo(true);
  EXPECT_EQ(Snapshot(), before);
  Canvas->SetBarSelection(0, 1);
  Canvas->DeleteBars();
  EXPECT_EQ(BarOrder(), "2,3,4,5");
  EXPECT_EQ(UndoHistory.records.back()->code, UNDO_DELETE_BARS);
}

TEST_F(BarsTest, AnEmptyBarIsOneStepWithTheEnginesAndARefusalCancelsNothingLeft) {
  OpenCanvas(965, 300, true, VIEW_STYLE);
  Canvas->SetBarSelection(3, 3);
  Canvas->InsertEmptyBar();
  EXPECT_EQ(SongOpus.barCount, 7);
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  EXPECT_EQ(UndoHistory.records[0]->code, UNDO_INSERT_BARS);
  EXPECT_EQ(UndoHistory.records[0]->param2, 3);
  EXPECT_EQ(UndoHistory.records[0]->param3, 3);
  EXPECT_EQ(CallsLike("AddUndo"), (std::vector<std::string>{"AddUndoBefore(-1:null)", "AddUndoAfter(-1:null)"}));
  Arrange->UndoRedo(true);
  EXPECT_EQ(BarOrder(), "0,1,2,3,4,5");
  // A song of an intro and an outro only, and no style chosen: no pattern for the bar.
  ResetModel();
  delete Canvas;
  Canvas = nullptr;
  delete Arrange;
  Arrange = new TUseStylePanel(nullptr);
  MakeArrangement({{2, 2, {kDrums}}, {3, 2, {kDrums}}});
  OpenCanvas(965, 300, true, VIEW_STYLE);
  Calls().clear();
  Canvas->SetBarSelection(2, 2);
  const std::string before = Snapshot();
  Canvas->InsertEmptyBar();
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(UndoHistory.records.empty());
  // A refusal must not leave an opened engine step behind, so neither the before nor the after
  // call shows up in the log.
  EXPECT_TRUE(CallsLike("AddUndo").empty());
}

}  // namespace

// ---- Drops on the canvas, through the mouse ----

namespace {

// Bars are 120 pixels wide from x = 7, so bar 4 starts at 487. Adding 60 aims at the middle of a
// bar, adding 10 just inside its left edge.
int BarLeft(int bar) { return 7 + 120 * bar; }
constexpr int kBarRowY = 20;

class DropTest : public ArrangeTest {
 protected:
  void SetUp() override {
    ArrangeTest::SetUp();
    MakeArrangement({{0, 3, {kDrums}}, {0, 3, {kBass}}});
    AddMarkedAudio(1);
    OpenCanvas(965, 300, true, VIEW_STYLE);
  }
  // A style panel's item dragged as the main window drags it: the image and the canvas's brush item.
  void BeginItemDrag(TCommonItem* item) {
    // The drag globals are set by hand, since no press on a style panel started this drag. The
    // tests then send moves and the release to the canvas as usual.
    DragImage = new TImage(nullptr);
    DragActive = true;
    DragKind = DRAG_STYLE_ITEM;
    DragOffset = TPoint(0, 0);
    DragPos = DragPrevPos = Canvas->ClientToScreen(TPoint(0, 0));
    Canvas->BrushItem = item;
  }
};

TEST_F(DropTest, DraggingSelectedBarsMovesThemAndCtrlCopies) {
  Canvas->SetBarSelection(0, 1);
  Press(BarLeft(0) + 60, kBarRowY);
  Move(BarLeft(2) + 60, kBarRowY);
  ASSERT_TRUE(DragActive);
  EXPECT_EQ(DragKind, DRAG_BARS);
  Move(BarLeft(4) + 10, kBarRowY);
  EXPECT_EQ(Canvas->InsertMarkBar, 4);
  Release(BarLeft(4) + 10, kBarRowY);
  EXPECT_FALSE(DragActive);
  EXPECT_EQ(BarOrder(), "2,3,0,1,4,5");
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  EXPECT_EQ(UndoHistory.records[0]->code, UNDO_MOVE_BARS);
  // Both moved bars stood in front of the target, so dropping them before bar 4 puts them at 4 - 2
  // = 2, and the selection follows them.
  EXPECT_EQ(Canvas->SelFirstBar, 2);
  EXPECT_EQ(Canvas->SelLastBar, 3);
  EXPECT_TRUE(TreeMatchesSong());
}

TEST_F(DropTest, AnIntroDroppedBeforeABarIsInsertedAsOneStep) {
  TStyleItem* style = Browser(2, {{2, 0, 2, {{2, 9, 0}}}});
  BeginItemDrag(style->Children[0]);
  Calls().clear();
  // Close to a bar's left edge an intro marks an insertion point. Bar 3 begins the second stage,
  // so the intro lands between the stages and splits neither.
  Move(BarLeft(3) + 10, kBarRowY);
  EXPECT_EQ(Canvas->InsertMarkBar, 3);
  Release(BarLeft(3) + 10, kBarRowY);
  EXPECT_EQ(Stages(), "0:3 2:2 0:3");
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  EXPECT_EQ(UndoHistory.records[0]->code, UNDO_INSERT_BARS);
  EXPECT_EQ(UndoHistory.records[0]->param2, 3);
  EXPECT_EQ(UndoHistory.records[0]->param3, 4);
  EXPECT_EQ(CallsLike("AddUndo"), (std::vector<std::string>{"AddUndoBefore(-1:null)", "AddUndoAfter(-1:null)"}));
  EXPECT_EQ(SongAudio->Track(1)->bars[3]->slots[0], 0);
  EXPECT_TRUE(TreeMatchesSong());
  Arrange->UndoRedo(true);
  EXPECT_EQ(Stages(), "0:3 0:3");
}

TEST_F(DropTest, AnAccompanimentDroppedOnAStageReplacesItsParts) {
  TStyleItem* style = Browser(2, {{0, 1, 0, {{2, 2, 9}}}});
  BeginItemDrag(style->Children[0]);
  // Over the middle of a bar, an accompaniment selects the whole stage, 3 to 5, as the target of
  // the drop.
  Move(BarLeft(4) + 60, kBarRowY);
  EXPECT_EQ(Canvas->SelFirstBar, 3);
  EXPECT_EQ(Canvas->SelLastBar, 5);
  Release(BarLeft(4) + 60, kBarRowY);
  EXPECT_EQ(SongOpus.stages[1]->parts[0]->styleId, 2);
  EXPECT_EQ(UndoHistory.records.back()->code, UNDO_SET_BAR_STYLE);
  EXPECT_EQ(Canvas->SelFirstBar, 3);  // the stage stays selected
  EXPECT_EQ(Canvas->SelLastBar, 5);
  EXPECT_TRUE(TreeMatchesSong());
}

}  // namespace

// ---- The brush, through the mouse ----

namespace {

TEST_F(DropTest, ASegmentBrushedOverBarsGivesThemItsStyle) {
  TStyleItem* style = Browser(2, {{0, 1, 0, {{2, 2, 9}}}});
  Canvas->BeginBrushDrag(style->Children[0]);
  Press(BarLeft(1) + 60, kBarRowY);
  Move(BarLeft(3) + 60, kBarRowY);
  Move(BarLeft(4) + 60, kBarRowY);
  Release(BarLeft(4) + 60, kBarRowY);
  // The stroke from bar 1 to bar 4 crosses the stage border at 3. The brushed bars of both stages
  // become equal and join as one stage of four, with a bar left at either end.
  EXPECT_EQ(Stages(), "0:1 0:4 0:1");
  EXPECT_EQ(SongOpus.stages[1]->parts[0]->styleId, 2);
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  EXPECT_EQ(UndoHistory.records[0]->code, UNDO_SET_BAR_STYLE);
  EXPECT_FALSE(Canvas->BrushDragActive);
  EXPECT_TRUE(TreeMatchesSong());
}

TEST_F(DropTest, ADrumPartBrushedWithoutARowReplacesTheDrumTrack) {
  Style(2);
  TStyleItem* style = Browser(2, {{0, 0, 0, {{2, 9, 0}}}});
  Canvas->BeginBrushDrag(style->Children[0]->Children[0]);
  Press(BarLeft(0) + 60, kBarRowY);
  Move(BarLeft(5) + 60, kBarRowY);
  Release(BarLeft(5) + 60, kBarRowY);
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  EXPECT_EQ(UndoHistory.records[0]->code, UNDO_REPLACE_TEXTURE);
  EXPECT_EQ(SongOpus.stages[0]->parts[0]->styleId, 2);
  EXPECT_EQ(SongOpus.stages[1]->parts[0]->styleId, 2);  // added at the front where the old track is drums
  EXPECT_EQ(SongOpus.stages[1]->parts[0]->srcChannel, 9);
  EXPECT_TRUE(TreeMatchesSong());
}

}  // namespace

// ---- The sung pick-up bar ----

namespace {

class PickupTest : public ArrangeTest {
 protected:
  // The sung take on track 0: the pick-up bar (level 7), then the melody's bars (8, 9, ...).
  void Sung(int bars) {
    // The marks run from 7, so five bars give 7 to 11, and a 7 appearing on track 1 proves that
    // the pick-up was copied there.
    SongTheme.pickup = 1;
    for (int b = 0; b < bars; ++b) {
      auto* w = new tagWaveBar;
      w->slots[0] = 7 + b;
      SongAudio->Track(0)->bars.push_back(w);
    }
  }
  // Track 1 laid out on the song: the melody's first bar at bar `at`, silence before it.
  void Follow(int at) {
    // Bar `at` gets 8 and the next one 9; the pick-up's 7 is missing on purpose, because the panel
    // is to put it in.
    AddAudio([at](int bar, int slot) { return slot == 0 && bar >= at ? 8 + bar - at : 0; });
  }
};

TEST_F(PickupTest, AnIntroBeforeTheMelodyTakesThePickupAndAnOutroDropsIt) {
  MakeArrangement({{2, 2, {kDrums}}, {0, 4, {kBass}}});
  Sung(5);
  Follow(2);
  Calls().clear();
  // The merge also settles the pick-up: the intro's last bar, 1, sits right before the melody and
  // receives bar 0 of the sung take, without making the song longer.
  Arrange->MergeEqualStages(0, true);
  EXPECT_EQ(SongAudio->Track(1)->bars[1]->slots[0], 7);
  EXPECT_EQ(CallsLike("AudioMove"), (std::vector<std::string>{"AudioMove(1,1,0,0,1,5)"}));
  // With an outro behind the intro there is no melody for the pick-up to lead into, so bar 1 is
  // emptied again.
  SongOpus.stages[1]->kind = SEGMENT_KIND_OUTRO;
  Calls().clear();
  Arrange->UpdatePickupBar(0, true);
  EXPECT_EQ(SongAudio->Track(1)->bars[1]->slots[0], 0);
  EXPECT_EQ(CallsLike("AudioMove"), (std::vector<std::string>{"AudioMove(-1,0,1,1,2,6)"}));
  EXPECT_TRUE(Arrange->PickupAllowed);
}

TEST_F(PickupTest, AMelodyAtTheStartGetsThePickupBarInFront) {
  MakeArrangement({{0, 4, {kBass}}});
  SongTheme.stages.push_back(new tagOpusStage);
  SongTheme.stages.back()->bars.push_back(new tagBar);
  SongTheme.stages.back()->bars.back()->root[0] = 5;
  Sung(5);
  Follow(0);
  Calls().clear();
  // No bar stands before the melody, so the song itself grows from 4 bars to 5. The new bar takes
  // its chord root 5 from the template's first bar and its audio from the sung take.
  Arrange->MergeEqualStages(0, true);
  EXPECT_EQ(SongOpus.barCount, 5);
  EXPECT_EQ(SongOpus.stages[0]->bars[0]->root[0], 5);
  EXPECT_EQ(SongAudio->Track(1)->bars[0]->slots[0], 7);
  EXPECT_EQ(SongAudio->Track(1)->bars[1]->slots[0], 8);
  EXPECT_EQ(CallsLike("AudioMove"), (std::vector<std::string>{"AudioMove(1,0,0,0,1,2)"}));
  EXPECT_TRUE(TreeMatchesSong());
  // Without the allowance (the user took the pick-up bar away) nothing is put back.
  Arrange->PickupAllowed = false;
  Arrange->EditBarRange(0, 0, BAR_EDIT_DELETE, -1);
  EXPECT_EQ(SongOpus.barCount, 4);
}

}  // namespace

namespace {

TEST_F(PickupTest, DeletingTheIntroPutsThePickupInFrontAndUndoTakesItAway) {
  MakeArrangement({{2, 2, {kDrums}}, {0, 4, {kBass}}});
  SongTheme.stages.push_back(new tagOpusStage);
  SongTheme.stages.back()->bars.push_back(new tagBar);
  Sung(5);
  Follow(2);
  Arrange->MergeEqualStages(0, true);  // the intro holds the pick-up, as after any edit
  UndoHistory.Clear();
  const std::string before = Snapshot();
  // Of six bars the deletion leaves four, and the pick-up that was held in the intro comes back as
  // a bar in front, making five. Both changes belong to one record, so one undo restores the intro
  // with the pick-up in it.
  Arrange->EditBarRange(0, 1, BAR_EDIT_DELETE, -1);
  EXPECT_EQ(SongOpus.barCount, 5);  // the verse and its pick-up bar
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  EXPECT_EQ(UndoHistory.records[0]->param1, 1);
  EXPECT_EQ(SongAudio->Track(1)->bars[0]->slots[0], 7);
  const std::string edited = Snapshot();
  Arrange->UndoRedo(true);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(TreeMatchesSong());
  Arrange->UndoRedo(false);
  EXPECT_EQ(Snapshot(), edited);
  EXPECT_TRUE(TreeMatchesSong());
}

}  // namespace

// ---- Mends of the volume undo and the rebuild ----

namespace {

TEST_F(ArrangeTest, AStageVolumeUndoneAfterFillsMergedChangesOnlyItsBars) {
  MakeArrangement({{1, 2, {kDrums}}, {1, 2, {kDrums}, 0, 0, 80}, {1, 2, {kDrums}}});
  // The trailing 80 sets the middle fill apart; raising it to 100 makes three equal stages.
  // SetItemVolume leaves them as three, so the test merges them itself.
  Arrange->SetItemVolume(Arrange->StageItem(1), 100);
  Arrange->MergeEqualStages(0, true);  // as the next edit merges them
  ASSERT_EQ(Stages(), "1:6");
  // The stage that was changed no longer exists as such. Undo must cut the six bars at 2 and 4 and
  // lower just the middle piece, so it has to go by bars and not by stage index.
  Arrange->UndoRedo(true);
  ASSERT_EQ(Stages(), "1:2 1:2 1:2");
  EXPECT_EQ(SongOpus.stages[0]->volume, 100);
  EXPECT_EQ(SongOpus.stages[1]->volume, 80);
  EXPECT_EQ(SongOpus.stages[2]->volume, 100);
  EXPECT_TRUE(TreeMatchesSong());
}

TEST_F(RebuildTest, AStagePastTheBarLimitIsLeftOut) {
  Template({120, 120, 20}, false);
  // Intro and the first two stages reach 4 + 240 = 244 bars. The third would make 264, so it is
  // left out, and the fill comes from the second instead: 119 + 1. With the outro that is 246
  // bars.
  Arrange->RebuildSong(StyleItem(), 1);
  EXPECT_LE(SongOpus.barCount, 255);
  EXPECT_EQ(Stages(), "2:4 0:120 0:119 1:1 3:2");
  EXPECT_TRUE(TreeMatchesSong());
}

// ---- Drops from the style browser onto the panel's rows ----

TEST_F(SongTest, WhatThePanelTakesFromABrowserDrag) {
  Arrange->SetBounds(1100, 450, 260, 340);
  Arrange->Show();
  Application->ProcessMessages();
  TStyleItem* empty = Browser(2, {{2, 0, 2, {kDrums}}});
  TStyleItem* full = Browser(3, {{0, 0, 0, {{3, 9, 0}, {3, 6, 40}}}, {1, 0, 0, {{3, 9, 0}}}, {3, 0, 2, {{3, 1, 3}}}});
  const int verseRow = Arrange->TreeTop() + 2 * STYLE_ROW_HEIGHT + 5;  // the song, the intro, the verse
  const int introRow = Arrange->TreeTop() + 1 * STYLE_ROW_HEIGHT + 5;
  auto over = [&](TCommonItem* dragged, int y) {
    // UseItem takes no argument: it acts on the item and place of the last DragOver, so the lambda
    // has to run before it.
    Arrange->SetDragItem(dragged);
    return Arrange->DragOver(60, y);
  };
  EXPECT_FALSE(over(empty, verseRow)) << "a style without accompaniments";
  EXPECT_TRUE(over(full, verseRow));
  EXPECT_TRUE(over(full->Children[1], verseRow)) << "a fill on an accompaniment";
  EXPECT_FALSE(over(full->Children[2], introRow)) << "an outro on an intro";
  // A drum part on the verse replaces its drums; another part is added.
  ASSERT_TRUE(over(full->Children[0]->Children[0], verseRow));
  Arrange->UseItem();
  // The verse had drums and bass. Dropped drums take the place of the old ones and the count stays
  // 2; the part on channel 6 is added and makes it 3.
  EXPECT_EQ(SongOpus.stages[1]->parts.size(), 2u);
  EXPECT_EQ(SongOpus.stages[1]->parts[0]->styleId, 3);
  EXPECT_EQ(UndoHistory.records.back()->code, UNDO_REPLACE_TEXTURE);
  ASSERT_TRUE(over(full->Children[0]->Children[1], verseRow));
  Arrange->UseItem();
  EXPECT_EQ(SongOpus.stages[1]->parts.size(), 3u);
  EXPECT_EQ(UndoHistory.records.back()->code, UNDO_ADD_TEXTURE);
  EXPECT_TRUE(TreeMatchesSong());
}

}  // namespace
