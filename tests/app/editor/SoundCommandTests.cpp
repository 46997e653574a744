// Another instrument or texture for a MIDI track, and a texture inserted, from the canvas: what
// the dialogs are opened with (answered by the test in place of their modal loop), and the part
// edits and undo steps their results become.
#include <cstring>

#include "EditorFixture.h"
#include "Instruments.h"
#include "SwitchProgFormUnit.h"
#include "SwitchTextureForm.h"
#include "TextureStyles.h"

namespace {

using namespace texturestyles;
using namespace model;

// The dialog hook is a plain function pointer, which cannot hold a lambda with captures. Answer is
// that pointer and passes the form on to whatever the test puts here.
std::function<TModalResult(TForm*)> g_answer;
// Without an answer set, a dialog counts as cancelled, so an unexpected one changes nothing and
// does not wait for input.
TModalResult Answer(TForm* f) { return g_answer ? g_answer(f) : mrCancel; }

// Runs the canvas commands without modal loops. SetUp puts Answer in place of the dialog hook and
// records the engine's demo loads in Calls(); each test then sets g_answer to inspect the form,
// fill in a result and choose how it closes.
class SoundCommandTest : public EditorTest {
 protected:
  // The base fixture is set up first, and the hook is saved before it is replaced so that TearDown
  // can put it back.
  void SetUp() override {
    EditorTest::SetUp();
    saved = ShowEditorDialog;
    ShowEditorDialog = Answer;
    g_answer = nullptr;
    ::MM_LoadDemo = [](const uint8_t* data, uint32_t size) {
      // Writes the call down instead of loading anything, and tells a null pointer, which ends a
      // demo, from data with its size.
      Calls().push_back(data ? Format("LoadDemo(%u)", size) : "LoadDemo(null)");
      return 0;
    };
  }
  void TearDown() override {
    ShowEditorDialog = saved;
    // The answer may hold references to the finished test's locals, so it is dropped here and not
    // left for the next test.
    g_answer = nullptr;
    Clear();
    EditorTest::TearDown();
  }
  // A part of MIDI track (group 0, channel) from style (kind 0, id) in each of the stages.
  void AddPart(std::vector<int> stages, uint8_t channel, uint8_t program, int32_t id = 5, uint8_t variant = 0,
               uint8_t srcChannel = 1) {
    // Adds a separate part object to each stage named by its index, since a stage keeps its own
    // list of pointers.
    for (int s : stages) {
      // The braces zero the fields that are not set below.
      auto* p = new tagTrack{};
      p->styleKind = STYLE_KIND_STORE;
      p->styleId = id;
      p->variant = variant;
      p->srcChannel = srcChannel;
      p->channel = channel;
      p->program = program;
      // Current and source values of program and volume are equal, so a part starts out just as
      // its style has it.
      p->srcProgram = program;
      p->volume = 90;
      p->srcVolume = 90;
      // Port 0xFF stands for the song's own sound library, not for a numbered one.
      p->port = 0xFF;
      p->group = 0;
      SongOpus.stages[size_t(s)]->parts.push_back(p);
    }
  }
  // FindShowTrack counts from 1 and SelectTrack from 0, hence the one taken off.
  int MidiRow(int index) { return Canvas->FindShowTrack(0, index) - 1; }
  decltype(ShowEditorDialog) saved = nullptr;
};

TEST_F(SoundCommandTest, TheInstrumentDialogOpensOnTheTrackAndItsChoiceIsOneSoundStep) {
  MakeSong({{0, 4}, {1, 2}});
  AddMidi(1, 33);
  // The track's sound lives in a part of each stage, so one choice has to change two parts.
  AddPart({0, 1}, 1, 33);
  OpenCanvas(965, 300, false);
  Canvas->SelectTrack(MidiRow(0), -1, -1, true);
  Main->Messages.clear();
  Calls().clear();
  int seenPort = -1, seenProgram = -1, seenChannel = -1;
  g_answer = [&](TForm* f) {
    auto* d = dynamic_cast<TSwitchProgForm*>(f);
    // Any other form is cancelled, which leaves the seen values at -1 and makes the checks below
    // fail.
    if (!d) return mrCancel;
    seenPort = d->TrackPort, seenProgram = d->TrackProgram, seenChannel = d->TrackChannel;
    // Only the program is changed; the port keeps the value the dialog was opened with.
    d->ChosenProgram = 40;
    return mrOk;
  };
  // A cancel changes nothing.
  TModalResult (*keep)(TForm*) = ShowEditorDialog;
  // Replaces the hook itself for one call, so g_answer is not asked and the seen values stay
  // untouched until the second run.
  ShowEditorDialog = [](TForm*) { return TModalResult(mrCancel); };
  Canvas->ChangeInstrument(0);
  EXPECT_TRUE(UndoHistory.records.empty());
  EXPECT_EQ(Main->MessagesJoined(), "0x1512(15,0)");
  // The last engine call takes the demo away again, after a cancel just as after OK.
  EXPECT_EQ(Calls().back(), "LoadDemo(null)");
  ShowEditorDialog = keep;
  // Through the track panel's message, over the whole song.
  Canvas->Perform(UM_REPLACE_TRACK_SOUND, 0, 0);
  EXPECT_EQ(seenPort, 0xFF);
  EXPECT_EQ(seenProgram, 33);
  EXPECT_EQ(seenChannel, 1);
  // Two stages are changed but there is one record, so a single undo takes the choice back.
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  EXPECT_EQ(UndoHistory.records[0]->code, 0x53);
  for (int s : {0, 1}) EXPECT_EQ(SongOpus.stages[size_t(s)]->parts[0]->program, 40) << s;
  EXPECT_EQ(Calls().back(), "LoadDemo(null)");
}

TEST_F(SoundCommandTest, TheSongsSoundLibraryIsStoredAsPort0xFFAndAnUnchangedChoiceChangesNothing) {
  auto* font = new SoundFontRecord{};
  std::strcpy(font->name, "Pro default");
  SoundFontList = {font};
  // Makes the first library in the list the song's own, so the dialog's port 0 and the stored 0xFF
  // name the same thing.
  DefaultFontIndex = 0;
  MakeSong({{0, 4}});
  AddMidi(1, 33);
  AddPart({0}, 1, 33);
  OpenCanvas(965, 300, false);
  Canvas->SelectTrack(MidiRow(0), -1, -1, true);
  g_answer = [](TForm* f) {
    auto* d = dynamic_cast<TSwitchProgForm*>(f);
    d->ChosenPort = 0;  // the song's library, as the dialog lists it
    return mrOk;
  };
  Canvas->ChangeTrackInstrument();
  // The part has 0xFF and the dialog returns 0 with program 33 unchanged. Comparing the raw ports
  // would see a change here and record a needless step.
  EXPECT_TRUE(UndoHistory.records.empty()) << "the same sound";
  g_answer = [](TForm* f) {
    auto* d = dynamic_cast<TSwitchProgForm*>(f);
    d->ChosenPort = 0;
    d->ChosenProgram = 48;
    return mrOk;
  };
  Canvas->ChangeTrackInstrument();
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  // With a new program the choice is applied, but the port is turned back into 0xFF and not stored
  // as 0.
  EXPECT_EQ(SongOpus.stages[0]->parts[0]->port, 0xFF);
  EXPECT_EQ(SongOpus.stages[0]->parts[0]->program, 48);
  // The list holds a plain pointer made by this test, so the font is deleted here, and the list
  // and index are reset for the tests that follow.
  delete font;
  SoundFontList.clear();
  DefaultFontIndex = -1;
}

TEST_F(SoundCommandTest, TheTextureDialogGetsTheRangesStagesOffsetAndTheTracksCommonTexture) {
  tagProStyle* style = Published(5);
  // Matches what AddPart writes by default, style 5 with source channel 1, and program 33, so the
  // track's texture can be found in the published style.
  PublishedPart(style, 0, 0, 0, 1, 33);
  // The stages cover bars 0 to 3, 4 to 5, 6 to 9 and 10 to 13. The track has no part in the second
  // one, which must not stop the others from agreeing on a texture.
  MakeSong({{0, 4}, {2, 2}, {1, 4}, {0, 4}});
  AddMidi(1, 33);
  AddPart({0, 2, 3}, 1, 33);
  OpenCanvas(965, 300, false);
  Canvas->SelectTrack(MidiRow(0), -1, -1, true);
  // Bars 2 to 8 begin inside the first stage and end inside the third: the offset is 2, the third
  // stage is cut to bars 6 to 8, and the fourth is left out.
  Canvas->SelFirstBar = 2;
  Canvas->SelLastBar = 8;
  struct Seen {
    // The starting values differ from what the dialog can be expected to report, -1 included, so a
    // field that was never read shows up.
    int offset = -1, variant = -2, channel = -2, program = -2, trackProgram = -2, trackPort = -2, mask = -1;
    const tagProStyle* style = nullptr;
    std::vector<std::pair<int, int>> stages;  // kind, bars
    bool chords = false;
  } seen;
  g_answer = [&](TForm* f) {
    auto* d = dynamic_cast<TSwitchTextureForm*>(f);
    seen.offset = d->BarOffset();
    seen.variant = d->InitialVariant();
    seen.channel = d->InitialChannel();
    seen.program = d->InitialProgram();
    seen.trackProgram = d->TrackProgram();
    seen.trackPort = d->TrackPort();
    seen.mask = d->Mask();
    seen.style = d->InitialStyle();
    // Kind and length are copied while the dialog is open, because its stage list need not outlive
    // it.
    for (const tagStage* s : *d->Stages()) seen.stages.emplace_back(s->kind, s->barCount);
    seen.chords = (*d->Stages())[0]->chords && !(*d->Stages())[1]->chords;
    return mrCancel;
  };
  Main->Messages.clear();
  Canvas->ReplaceTexture(1);
  EXPECT_EQ(Main->MessagesJoined(), "0x1512(3,0)");
  EXPECT_EQ(seen.offset, 2) << "the selection starts at the stage's third bar";
  EXPECT_EQ(seen.stages, (std::vector<std::pair<int, int>>{{0, 4}, {2, 2}, {1, 3}})) << "cut at the last bar";
  EXPECT_TRUE(seen.chords) << "chords for melody stages only";
  EXPECT_EQ(seen.style, style);
  EXPECT_EQ(seen.variant, 0);
  EXPECT_EQ(seen.channel, 1);
  EXPECT_EQ(seen.program, 33);
  EXPECT_EQ(seen.trackProgram, 33);
  EXPECT_EQ(seen.trackPort, 0xFF);
  EXPECT_EQ(seen.mask, 0x03) << "a melodic track is offered no drums";
  EXPECT_TRUE(UndoHistory.records.empty());
}

TEST_F(SoundCommandTest, PartsThatDifferBetweenStagesPreselectNothing) {
  Published(5);
  Published(6);
  MakeSong({{0, 4}, {0, 4}});
  AddMidi(1, 33);
  // The same channel and program in both stages, but from styles 5 and 6, so there is no texture
  // common to the track.
  AddPart({0}, 1, 33, 5);
  AddPart({1}, 1, 33, 6);
  OpenCanvas(965, 300, false);
  Canvas->SelectTrack(MidiRow(0), -1, -1, true);
  // A marker that is compared and never dereferenced: it tells an answer of null from a dialog
  // that never opened.
  const tagProStyle* style = reinterpret_cast<const tagProStyle*>(1);
  int variant = -2, program = -2;
  g_answer = [&](TForm* f) {
    auto* d = dynamic_cast<TSwitchTextureForm*>(f);
    style = d->InitialStyle();
    variant = d->InitialVariant();
    program = d->InitialProgram();
    return mrCancel;
  };
  Canvas->ReplaceTrackTexture();
  EXPECT_EQ(style, nullptr);
  EXPECT_EQ(variant, -1);
  EXPECT_EQ(program, -1);
}

TEST_F(SoundCommandTest, InsertingANewTextureWhereDrumsLeadHidesTheDrumOption) {
  MakeSong({{0, 4}, {0, 4}});
  // The last argument makes it a drum part by its source channel, 9.
  AddPart({0}, 9, 0, 5, 0, 9);  // a drum part first
  OpenCanvas(965, 300, false);
  int mask = -1, trackProgram = -2;
  g_answer = [&](TForm* f) {
    auto* d = dynamic_cast<TSwitchTextureForm*>(f);
    mask = d->Mask();
    trackProgram = d->TrackProgram();
    return mrCancel;
  };
  Canvas->SelFirstBar = 0;
  Canvas->SelLastBar = 7;
  // Given no track, the command adds a texture, so there is no track program to hand over and the
  // dialog gets -1.
  Canvas->ChangeTextureOrInstrument(-1, -1, -1);
  EXPECT_EQ(trackProgram, -1) << "add mode";
  EXPECT_EQ(mask, 0x01);
  // Only the source channel changes, the channel stays 9, and yet the mask goes from 0x01 to 0x81.
  // The first part's source channel is therefore what decides on bit 0x80.
  SongOpus.stages[0]->parts.front()->srcChannel = 1;
  Canvas->ChangeTextureOrInstrument(-1, -1, -1);
  EXPECT_EQ(mask, 0x81);
}

TEST_F(SoundCommandTest, TheChosenTextureReplacesTheTracksPartsAsOneStep) {
  tagProStyle* style = Published(5);
  tagProStyle* other = Published(7);
  // Variant 2, channel 4 and program 41 are the values the answer returns below, so the result
  // names a part that the style really has.
  PublishedPart(other, 0, 2, 0, 4, 41);
  MakeSong({{0, 4}, {0, 4}});
  AddMidi(1, 33);
  AddPart({0, 1}, 1, 33);
  OpenCanvas(965, 300, false);
  (void)style;
  Canvas->SelectTrack(MidiRow(0), -1, -1, true);
  g_answer = [&](TForm* f) {
    auto* d = dynamic_cast<TSwitchTextureForm*>(f);
    d->Result.style = other;
    // Asks for the program to be replaced too; here the chosen one equals the style's own, 41.
    d->Result.replaceProgram = true;
    d->Result.port = 0xFF;
    d->Result.program = d->Result.styleProgram = 41;
    d->Result.segmentKind = 0;
    d->Result.variant = 2;
    d->Result.channel = 4;
    d->Result.volume = d->Result.styleVolume = 70;
    return mrOk;
  };
  Canvas->ReplaceTrackTexture();
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  // The two stages play alike now and are one.
  ASSERT_EQ(SongOpus.StageCount(), 1);
  // Two stages of four bars with the same new texture are joined into one of eight, so only stage
  // 0 is left to look at.
  EXPECT_EQ(SongOpus.stages[0]->BarCount(), 8);
  for (int s : {0}) {
    ASSERT_FALSE(SongOpus.stages[size_t(s)]->parts.empty());
    const tagTrack* p = SongOpus.stages[size_t(s)]->parts[0];
    EXPECT_EQ(p->styleId, 7) << s;
    EXPECT_EQ(p->variant, 2) << s;
    EXPECT_EQ(p->srcChannel, 4) << s;
    EXPECT_EQ(p->program, 41) << s;
    EXPECT_EQ(p->volume, 70) << s;
  }
}

TEST_F(SoundCommandTest, TheKeyboardsInsertRefusesWhatTheMenuOpensAnyway) {
  MakeSong({{0, 4}, {2, 2}, {0, 4}});
  AddMidi(1, 33);
  AddPart({0}, 1, 33);
  // The track is put into stage 0 alone. The later stage of kind 0, bars 6 to 9, is then a place
  // where an insert makes sense.
  SongMidi->tracks[0]->stages = {0};
  OpenCanvas(965, 300, false);
  int opened = 0;
  // Counts the opening and cancels, so no case alters the song for the next one.
  g_answer = [&](TForm*) { return ++opened, mrCancel; };
  const int row = MidiRow(0);
  struct Case {
    const char* what;
    // A row of -1 means no selection. The bars are inclusive: 4 to 5 is the stage of kind 2, and 0
    // to 5 takes in stage 0, where the track plays.
    int row, first, last;
  } refused[] = {
      {"no row", -1, 4, 5},
      {"a selection ending at bar 0", row, 0, 0},
      {"no melody stage", row, 4, 5},
      {"the track plays there", row, 0, 5},
  };
  for (const Case& c : refused) {
    Canvas->SelectTrack(c.row, -1, -1, true);
    // The range is written straight to the fields after the row is selected, so each case has just
    // the bars from its own entry.
    Canvas->SelFirstBar = c.first;
    Canvas->SelLastBar = c.last;
    Canvas->InsertTexture(0);
    EXPECT_EQ(opened, 0) << c.what;
  }
  // The last refused case, bars 0 to 5, is still selected. With -1 instead of 0 the same selection
  // opens the dialog.
  Canvas->InsertTexture(-1);
  EXPECT_EQ(opened, 1);
  Canvas->SelFirstBar = 6;
  Canvas->SelLastBar = 9;
  Canvas->InsertTexture(0);
  EXPECT_EQ(opened, 2) << "a stage the track does not play in";
}

TEST_F(SoundCommandTest, ATrackButtonRepaintsOnlyInTheHorizontalLayout) {
  MakeSong({{0, 4}});
  AddMidi(1, 33);
  OpenCanvas(965, 300, true);
  Paint();
  // In a canvas opened with true as the last argument the call has no effect; the second canvas,
  // opened with false, is the one that repaints.
  Canvas->InvalidateTrackButton(0, 0, 1, false);
  EXPECT_TRUE(Main->TopWindow()->dirty.IsEmpty());
  // The fixture's pointer is cleared before the next canvas is opened, so it does not refer to the
  // deleted one.
  delete Canvas;
  Canvas = nullptr;
  OpenCanvas(965, 300, false);
  Paint();
  const int row = Canvas->FindShowTrack(0, 0);
  ASSERT_GE(row, 1);
  const TPoint o = Canvas->WindowOffset();
  // Track rows are 31 pixels high and follow the bands above them. The row number counts from 1,
  // and the buttons start 15 pixels below the top of their row.
  const int top = 1 + Canvas->CursorBandHeight + Canvas->BarRowHeight + Canvas->ChordRowHeight + (row - 1) * 31 + 15;
  const int w = Canvas->HeaderWidth;
  Canvas->InvalidateTrackButton(0, 0, 2, false);
  // Buttons are 14 by 14 and placed from the header's right edge: the second from w - 19 to w - 5,
  // the first from w - 34 to w - 20, with one pixel between them.
  EXPECT_EQ(Main->TopWindow()->dirty, TRect(o.X + w - 19, o.Y + top, o.X + w - 5, o.Y + top + 14));
  Paint();
  Canvas->InvalidateTrackButton(0, 0, 1, false);
  EXPECT_EQ(Main->TopWindow()->dirty, TRect(o.X + w - 34, o.Y + top, o.X + w - 20, o.Y + top + 14));
  Paint();
  Canvas->InvalidateTrackButton(0, 0, 1, true);
  // The last argument set to true covers both buttons in one rectangle, from the first one's left
  // edge to the second one's right.
  EXPECT_EQ(Main->TopWindow()->dirty, TRect(o.X + w - 34, o.Y + top, o.X + w - 5, o.Y + top + 14));
  Paint();
  Canvas->InvalidateTrackButton(0, 3, 1, true);
  EXPECT_TRUE(Main->TopWindow()->dirty.IsEmpty()) << "no row shows that track";
}

// Stages built without rows in the arrangement tree (as the song's own edits may leave them)
// merge once; the row-less stage used to stay and merge again without end.
TEST_F(EditorTest, EqualStagesWithoutTreeRowsMergeOnce) {
  // Three equal stages in a row and one of another kind: the first three join into 4 + 4 + 2 = 10
  // bars, and the last stays apart.
  MakeSong({{0, 4}, {0, 4}, {0, 2}, {1, 2}});
  ASSERT_EQ(Arrange->StageItem(1), nullptr);
  EXPECT_TRUE(Arrange->MergeEqualStages(0, false));
  ASSERT_EQ(SongOpus.StageCount(), 2);
  EXPECT_EQ(SongOpus.stages[0]->BarCount(), 10);
  EXPECT_EQ(SongOpus.stages[1]->kind, 1);
  // Nothing is left to join, so the result is false; a caller repeating the merge until then comes
  // to an end.
  EXPECT_FALSE(Arrange->MergeEqualStages(0, false));
}

}  // namespace
