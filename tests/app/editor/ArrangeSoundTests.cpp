// The arrangement panel's instrument and texture buttons of a part row: the dialog each opens
// on the part (answered by the test in place of its modal loop), the audition of the part over
// its stage, and the part edit an OK becomes.
#include "ArrangeFixture.h"
#include "SwitchProgFormUnit.h"
#include "SwitchTextureForm.h"

namespace {

using namespace model;

// A plan gives style id, channel and program, in that order: kBass is style 1, channel 1, program
// 33, the numbers both tests read back from the dialogs.
const PartPlan kDrums{1, 9, 0};
const PartPlan kBass{1, 1, 33};

// Set by a test to play the user in an editor dialog; while it is empty, the hook in SetUp answers
// mrCancel.
std::function<TModalResult(TForm*)> g_answer;

class PartButtonTest : public ArrangeTest {
 protected:
  void SetUp() override {
    ArrangeTest::SetUp();
    saved = ShowEditorDialog;
    ShowEditorDialog = [](TForm* f) { return g_answer ? g_answer(f) : TModalResult(mrCancel); };
    ::MM_LoadDemo = [](const uint8_t* data, uint32_t size) {
      Calls().push_back(data ? Format("LoadDemo(%u)", size) : "LoadDemo(null)");
      return 0;
    };
    // Stage plans read kind, bars, parts, variant. Both verses hold the same parts, so variant 1
    // keeps the last one from being equal to the one before it.
    MakeArrangement({{2, 2, {kDrums}}, {0, 4, {kDrums, kBass}}, {0, 6, {kDrums, kBass}, 1}});
    // The logs are emptied after the song is built, so what a test finds in them comes from its
    // button click.
    Calls().clear();
    composed.clear();
  }
  void TearDown() override {
    ShowEditorDialog = saved;
    // A test's lambda captures its locals by reference, so it must not outlive the test.
    g_answer = nullptr;
    ArrangeTest::TearDown();
  }
  void Select(int stage, int part) {
    TTrackItem* item = Arrange->StageItem(stage)->Track(part);
    Arrange->SelectItem(item, 0);
  }
  decltype(ShowEditorDialog) saved = nullptr;
};

// The preview composes the part over its stage's bars, and the dialog's audition covers them.
TEST_F(PartButtonTest, TheInstrumentButtonAuditionsThePartOverItsStage) {
  // Part 1 of stage 2 is the bass of the six-bar verse, hence the length of 6 and the program 33
  // below.
  Select(2, 1);
  int start = -1, length = -1, port = -1, program = -1, channel = -1;
  g_answer = [&](TForm* f) {
    auto* d = dynamic_cast<TSwitchProgForm*>(f);
    start = d->AuditionStart, length = d->AuditionLength;
    port = d->TrackPort, program = d->TrackProgram, channel = d->TrackChannel;
    return TModalResult(mrCancel);
  };
  Arrange->InstrumentClick(0);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(length, 6);
  ASSERT_FALSE(composed.empty());
  EXPECT_EQ(composed.back().bars, 6);
  EXPECT_EQ(port, SongOpus.stages[2]->parts[1]->port);
  EXPECT_EQ(program, 33);
  EXPECT_EQ(channel, 1);
  // After mrCancel the last engine call is a demo load without data, and no undo record exists.
  EXPECT_EQ(Calls().back(), "LoadDemo(null)");
  EXPECT_TRUE(UndoHistory.records.empty());
  // OK with another program changes the stage's part as one step.
  g_answer = [](TForm* f) {
    dynamic_cast<TSwitchProgForm*>(f)->ChosenProgram = 35;
    return TModalResult(mrOk);
  };
  Arrange->InstrumentClick(0);
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  EXPECT_EQ(UndoHistory.records[0]->code, UNDO_SET_TEXTURE_SOUND);
  EXPECT_EQ(SongOpus.stages[2]->parts[1]->program, 35);
  EXPECT_EQ(SongOpus.stages[1]->parts[1]->program, 33) << "the other stage keeps its part";
}

TEST_F(PartButtonTest, TheTextureButtonOpensOnThePartAndReplacesItInItsStage) {
  tagProStyle* other = Style(2);
  Select(1, 1);
  // The start values differ from what is expected later, so a dialog that did not open, or a
  // getter left unread, fails the test.
  int offset = -1, variant = -2, channel = -2, program = -2, mask = -1;
  std::vector<std::pair<int, int>> stages;
  const tagProStyle* style = nullptr;
  g_answer = [&](TForm* f) {
    auto* d = dynamic_cast<TSwitchTextureForm*>(f);
    offset = d->BarOffset(), variant = d->InitialVariant(), channel = d->InitialChannel();
    program = d->InitialProgram(), mask = d->Mask(), style = d->InitialStyle();
    for (const tagStage* s : *d->Stages()) stages.emplace_back(s->kind, s->barCount);
    d->Result.style = other;
    // With replaceProgram off, the 40 reaches the part as srcProgram while program stays at 33.
    d->Result.replaceProgram = false;
    d->Result.program = d->Result.styleProgram = 40;
    d->Result.segmentKind = 0;
    d->Result.variant = 3;
    d->Result.channel = 5;
    d->Result.volume = d->Result.styleVolume = 77;
    return TModalResult(mrOk);
  };
  Arrange->TextureClick(0);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(stages, (std::vector<std::pair<int, int>>{{0, 4}}));
  EXPECT_EQ(variant, 0);
  EXPECT_EQ(channel, 1);
  EXPECT_EQ(program, 33);
  EXPECT_EQ(mask, 0x01);
  EXPECT_EQ(style, Style(1));
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  const tagTrack* p = nullptr;
  // The part is found by its style id rather than by index, so the test makes no claim about where
  // in the stage the replacement lands.
  for (const tagTrack* q : SongOpus.stages[1]->parts)
    if (q->styleId == 2) p = q;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->variant, 3);
  EXPECT_EQ(p->srcChannel, 5);
  EXPECT_EQ(p->srcProgram, 40);
  EXPECT_EQ(p->program, 33) << "the instrument stays: 替换 was off";
  EXPECT_EQ(p->volume, 77);
  EXPECT_EQ(SongOpus.stages[2]->parts[1]->styleId, 1) << "the other stage keeps its part";
}

}  // namespace
