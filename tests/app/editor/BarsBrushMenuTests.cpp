// The canvas's bar and track commands, the style drags and the brush, and its menus, through
// the mouse where the user would use them.
#include <string>
#include <vector>

#include "ArrangeFixture.h"
#include "Instruments.h"
#include "MenuUnit.h"
#include "SwitchProgFormUnit.h"
#include "SwitchTextureForm.h"

namespace {

using namespace model;

// The tests below read these numbers back: 33 is the program of the track made from kBass, 1 its
// channel, and the first number the style id that tells a planned part from a brushed one.
const PartPlan kDrums{1, 9, 0};
const PartPlan kBass{1, 1, 33};

// A point whose hit test gives the area and the bar (x inside the bar from inX on).
TPoint Spot(TContentPanel* c, int area, int bar, int inX = 60) {
  // The canvas is scanned row by row from the top left, so the result is the first matching pixel.
  // A hit packs the bar in the low 16 bits and the x inside the bar in the high ones: 0x00050003
  // is x 5 in bar 3. Header areas and AREA_NONE carry no bar, so bar and inX are ignored for them,
  // and a negative hit never matches.
  const bool headers = area >= AREA_HEADER;
  for (int y = 0; y < c->ClientHeight(); ++y)
    for (int x = 0; x < c->ClientWidth(); ++x) {
      int a = AREA_NONE;
      const int hit = c->HitTest(x, y, &a, headers);
      if (a != area) continue;
      if (area >= AREA_HEADER || area == AREA_NONE) return TPoint(x, y);
      if (hit >= 0 && (hit & 0xFFFF) == bar && (hit >> 16) >= inX) return TPoint(x, y);
    }
  // The failure is recorded without stopping the test, which goes on with a point outside the
  // canvas. A reported missing area therefore explains the mismatches that follow it.
  ADD_FAILURE() << "no point of area " << area << " at bar " << bar;
  return TPoint(-1, -1);
}

// "caption tag" per item, " off" when disabled, "-" for a separator, sub-items in [ ].
std::string Describe(const std::vector<CMenuItem*>& items) {
  // A tag of -1 counts as no tag and is not written. Sub-items are described by the same function,
  // so a disabled entry inside a sub-menu reads "删除 [全部音频轨道 1; 全部MIDI轨道 0 off]".
  std::string s;
  for (const CMenuItem* i : items) {
    if (!s.empty()) s += "; ";
    if (i->m_caption == u"-") {
      s += "-";
      continue;
    }
    s += vcl::ToUtf8(i->m_caption);
    if (i->m_tag != -1) s += " " + std::to_string(i->m_tag);
    if (!i->m_enabled) s += " off";
    if (!i->m_subItems.empty()) s += " [" + Describe(i->m_subItems) + "]";
  }
  return s;
}

const CMenuItem* Find(const std::vector<CMenuItem*>& items, const std::u16string& caption) {
  // Only the given level is searched, and the first exact caption wins. To reach a nested item, a
  // caller passes the m_subItems of the one found before; null means no such caption.
  for (const CMenuItem* i : items)
    if (i->m_caption == caption) return i;
  return nullptr;
}

// Gives each test the two menu panels the canvas fills: the popup opened by a right click, and
// Edit, a stand-alone panel into which the tests build the Edit and Track menus to read them as
// text.
class CommandTest : public ArrangeTest {
 protected:
  void SetUp() override {
    ArrangeTest::SetUp();
    InitMenuResources();
    PopupMenuPanel = new TMenuPanel(Main, 0);  // the main window's; the canvas borrows it
    Edit = new TMenuPanel(Main, 2);
    Edit->SetParent(Main);
  }
  void TearDown() override {
    // Undoes SetUp in reverse, the panels before the menu resources and those before the base
    // fixture. PopupMenuPanel is declared outside this class, so it is set to null to leave no
    // dangling pointer behind.
    delete Edit;
    delete PopupMenuPanel;
    PopupMenuPanel = nullptr;
    FreeMenuResources();
    ArrangeTest::TearDown();
  }
  // An intro, a verse and an outro, with a drum and a bass track, in the horizontal layout.
  void SongWithTracks(int view = VIEW_STYLE) {
    // The song has 8 bars: the intro is bars 0 and 1, the verse 2 to 5, the outro 6 and 7. The
    // drums play in the first two stages and the bass in the last two, which is what decides the
    // enabled items in the menu tests. MIDI track 0 is the drums, MIDI track 1 the bass.
    MakeArrangement({{2, 2, {kDrums}}, {0, 4, {kDrums, kBass}}, {3, 2, {kBass}}});
    AddMarkedAudio(1);
    OpenCanvas(965, 400, false, view);
  }
  // A press outside every menu closes an open one.
  void CloseMenu() {
    if (!PopupMenuPanel->Visible()) return;
    const TPoint p = Main->ClientToScreen(TPoint(1000, 700));
    Application->InjectMouseMove(p.X, p.Y);
    Application->InjectMouseDown(mbLeft, p.X, p.Y);
    Application->InjectMouseUp(mbLeft, p.X, p.Y);
    Application->ProcessMessages();
    Pause();
  }
  void RightClick(TPoint at) {
    // An open menu has to go first, as the next press outside it would serve to close it. The
    // pointer then moves to the spot before the button goes down, as it would for a user.
    CloseMenu();
    Move(at.X, at.Y);
    const TPoint p = Canvas->ClientToScreen(at);
    Application->InjectMouseDown(mbRight, p.X, p.Y);
    Application->InjectMouseUp(mbRight, p.X, p.Y);
    Application->ProcessMessages();
  }
  std::string Popup() const { return Describe(*PopupMenuPanel->Items()); }
  std::string EditMenu() {
    // The menu is emptied and built again on each call, so the text shows the selection and track
    // states of that moment. The items stay in Edit afterwards, for tests that go on to click one.
    Edit->ClearItems(-1);
    Canvas->BuildEditMenu(Edit, true);
    return Describe(*Edit->Items());
  }
  // Item i of a shown menu clicked through the input path.
  void ClickItem(TMenuPanel* m, int index) {
    // The index counts separators, which are 5 pixels high instead of a full item. For index 3
    // behind two items and a separator, y is 5 + 2h + 5, and the click lands half an item lower,
    // at 10 + 2.5h. The move is processed before the press so that the menu has seen the pointer
    // on the item.
    int y = 5;
    for (int i = 0; i < index; ++i) y += (*m->Items())[size_t(i)]->m_separator ? 5 : m->ItemHeight();
    const TPoint p = m->ClientToScreen(TPoint(20, y + m->ItemHeight() / 2));
    Application->InjectMouseMove(p.X, p.Y);
    Application->ProcessMessages();
    Application->InjectMouseDown(mbLeft, p.X, p.Y);
    Application->InjectMouseUp(mbLeft, p.X, p.Y);
    Application->ProcessMessages();
  }
  // FindShowTrack counts shown rows from 1 and gives 0 for a track without a row, so this gives
  // the row index or -1. Kind 0 is a MIDI track, kind 1 an audio track.
  int RowOf(int kind, int index) const { return Canvas->FindShowTrack(kind, index) - 1; }
  TMenuPanel* Edit = nullptr;
};

// ---- Bar commands ----

TEST_F(CommandTest, CopyingBarsStopsBeforeAnOutro) {
  // Bars 0 to 3 are the verse and 4 and 5 the outro. Copying 2 to 5 trims both the selection and
  // the clipboard to 2 to 3. A cut of 4 to 5 leaves nothing after trimming, so the clipboard stays
  // at -1 and the selection is kept.
  MakeArrangement({{0, 4, {kDrums}}, {3, 2, {kDrums}}});
  OpenCanvas(965, 300, true, VIEW_STYLE);
  Canvas->SetBarSelection(2, 5);
  Canvas->CopyBars();
  EXPECT_EQ(Canvas->SelLastBar, 3);
  EXPECT_EQ(Canvas->ClipFirstBar, 2);
  EXPECT_EQ(Canvas->ClipLastBar, 3);
  EXPECT_FALSE(Canvas->ClipIsCut);
  Canvas->MarkBarClipboard(-1, -1, false);
  Canvas->SetBarSelection(4, 5);
  Canvas->CutBars();
  EXPECT_EQ(Canvas->ClipFirstBar, -1) << "wholly inside the outro: nothing";
  EXPECT_EQ(Canvas->SelFirstBar, 4);
}

// BarOrder names each bar by its place in the first arrangement, so the second "0,1" in the result
// is the pasted pair. Selection and clipboard both move from the source, 0 to 1, to the copies at
// 4 to 5, and a further paste would take those.
TEST_F(CommandTest, PastedCopiesBecomeTheMarkedRange) {
  MakeArrangement({{0, 6, {kDrums}}});
  OpenCanvas(965, 300, true, VIEW_STYLE);
  Canvas->SetBarSelection(0, 1);
  Canvas->CopyBars();
  Canvas->SetBarSelection(4, 4);
  Canvas->PasteBars();
  EXPECT_EQ(BarOrder(), "0,1,2,3,0,1,4,5");
  EXPECT_EQ(Canvas->SelFirstBar, 4);
  EXPECT_EQ(Canvas->SelLastBar, 5);
  EXPECT_EQ(Canvas->ClipFirstBar, 4);
  EXPECT_EQ(Canvas->ClipLastBar, 5);
  EXPECT_FALSE(Canvas->ClipIsCut);
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  EXPECT_EQ(UndoHistory.records[0]->code, UNDO_INSERT_BARS);
}

TEST_F(CommandTest, AnEmptyBarInTheInitialPresetMovesTheSungTrackFirst) {
  MakeArrangement({{0, 4, {kDrums}}});
  // The first slot of each bar gets a value of its own, 50 to 53, so that the shift can be read
  // back. After an empty bar goes in at bar 1, the old bar 1 with its 51 is found at index 2, and
  // the track has five bars.
  for (int b = 0; b < 4; ++b) {
    auto* w = new tagWaveBar;
    w->slots[0] = 50 + b;
    SongAudio->Track(0)->bars.push_back(w);
  }
  ::StagePreset = 0;
  OpenCanvas(965, 300, true, VIEW_STYLE);
  Canvas->SetBarSelection(1, 1);
  Canvas->InsertEmptyBar();
  Application->ProcessMessages();
  // The song had only track 0, which held the audio. That audio is now in track 1, and track 0
  // remains as a hidden track in front of it. All of this belongs to the one undo record of the
  // bar insertion.
  ASSERT_EQ(SongAudio->Count(), 2);
  EXPECT_TRUE(SongAudio->Track(0)->Hidden());
  ASSERT_EQ(SongAudio->Track(1)->BarCount(), 5);
  EXPECT_EQ(SongAudio->Track(1)->bars[0]->slots[0], 50);
  EXPECT_EQ(SongAudio->Track(1)->bars[2]->slots[0], 51);
  EXPECT_NE(Main->MessagesJoined().find(Format("0x%X(3,0)", unsigned(UM_SET_STAGE_PRESET))), std::string::npos)
      << Main->MessagesJoined();
  EXPECT_EQ(CallsLike("AddUndo"), (std::vector<std::string>{"AddUndoBefore(-1:null)", "AddUndoAfter(-1:null)"}));
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  EXPECT_EQ(UndoHistory.records[0]->code, UNDO_INSERT_BARS);
  EXPECT_EQ(UndoHistory.records[0]->param2, 1);
  EXPECT_EQ(UndoHistory.records[0]->param3, 1) << "one bar";
}

// ---- Drags ----

class DragTest : public CommandTest {
 protected:
  // Six bars in two verses of three, one with drums and one with bass, so a drag can start, end or
  // be dropped on a stage boundary. Tests that need another song delete the canvas and open a new
  // one.
  void SetUp() override {
    CommandTest::SetUp();
    MakeArrangement({{0, 3, {kDrums}}, {0, 3, {kBass}}});
    OpenCanvas(965, 300, true, VIEW_STYLE);
  }
};

// The selection is bars 1 to 3 and the drop point lies 5 into bar 3, still inside it. The first
// move of 10 pixels only starts the drag; the second asks for an insertion mark and must get none,
// so the release has no place to drop to.
TEST_F(DragTest, BarsDraggedOntoTheirOwnSelectionMarkAndDropNothing) {
  Canvas->SetBarSelection(1, 3);
  const TPoint from = Spot(Canvas, AREA_BAR_ROW, 2), onto = Spot(Canvas, AREA_BAR_ROW, 3, 5);
  Press(from.X, from.Y);
  Move(from.X + 10, from.Y);
  ASSERT_TRUE(DragActive);
  Move(onto.X, onto.Y);
  EXPECT_EQ(Canvas->InsertMarkBar, -1);
  Release(onto.X, onto.Y);
  EXPECT_EQ(BarOrder(), "0,1,2,3,4,5");
  EXPECT_TRUE(UndoHistory.records.empty());
}

TEST_F(DragTest, CtrlAtTheReleaseCopiesTheBars) {
  Canvas->SetBarSelection(0, 1);
  const TPoint from = Spot(Canvas, AREA_BAR_ROW, 0), onto = Spot(Canvas, AREA_BAR_ROW, 4, 5);
  Press(from.X, from.Y);
  Move(from.X + 10, from.Y);
  Move(onto.X, onto.Y);
  ASSERT_EQ(Canvas->InsertMarkBar, 4);
  // The main window hands the release's shift state on.
  Application->SetCaptureControl(nullptr);
  // The fixture's Release takes no shift state, so the end of the drag is played by hand. The mark
  // at bar 4 from the last move is still set when UpdateDropTarget gets the Ctrl flag, and the
  // image is freed here because the usual release path does not run. The bars are copied in front
  // of bar 4 and the originals at 0 and 1 stay, where a plain move would have taken them away.
  DragActive = false;
  Canvas->UpdateDropTarget(false, SHIFT_CTRL | SHIFT_LEFT);
  delete DragImage;
  DragImage = nullptr;
  EXPECT_EQ(BarOrder(), "0,1,2,3,0,1,4,5");
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  EXPECT_EQ(UndoHistory.records[0]->code, UNDO_INSERT_BARS);
}

TEST_F(DragTest, AnIntroOnTheLastBarsRightEdgeGoesAfterTheSongUnlessAnOutroEndsIt) {
  // The dragged segment is of stage kind 2, an intro, and 2 bars long; Stages writes it as "2:2".
  // At 95 inside bar 5, the last one, the mark becomes 6, which is the bar count and means behind
  // the song.
  TStyleItem* style = Browser(2, {{2, 0, 2, {{2, 9, 0}}}});
  BeginItemDrag(style->Children[0]);
  const TPoint end = Spot(Canvas, AREA_BAR_ROW, 5, 95);
  Move(end.X, end.Y);
  EXPECT_EQ(Canvas->InsertMarkBar, 6);
  Release(end.X, end.Y);
  EXPECT_EQ(Stages(), "0:3 0:3 2:2");
  // Now the song ends with an outro: nothing goes behind it.
  ResetModel();
  // The canvas and its panel are replaced so that nothing from the six-bar song is carried over.
  // The style item belongs to the browser's tree, not to the song, and so it is dragged a second
  // time.
  delete Canvas;
  Canvas = nullptr;
  delete Arrange;
  Arrange = new TUseStylePanel(nullptr);
  MakeArrangement({{0, 3, {kDrums}}, {3, 2, {kDrums}}});
  OpenCanvas(965, 300, true, VIEW_STYLE);
  BeginItemDrag(style->Children[0]);
  const TPoint last = Spot(Canvas, AREA_BAR_ROW, 4, 95);
  Move(last.X, last.Y);
  EXPECT_EQ(Canvas->InsertMarkBar, -1);
  Release(last.X, last.Y);
  EXPECT_EQ(Stages(), "0:3 3:2");
}

TEST_F(DragTest, ABrushScrollsPastTheRightEdgeOnlyWithinReach) {
  ResetModel();
  delete Canvas;
  Canvas = nullptr;
  MakeArrangement({{0, 40, {kDrums}}});
  OpenCanvas(965, 300, false, VIEW_STYLE);
  ::ToolPanelShow = 0;  // the side panel on the right
  // A brush without an item is enough here, since only the scrolling is tested. 100 pixels past
  // the right edge start the timer and 130 stop it again, so the limit of the reach lies between
  // the two. The song has 40 bars to leave room to scroll.
  Canvas->BeginBrushDrag(nullptr);
  const int y = Spot(Canvas, AREA_BAR_ROW, 0).Y, w = Canvas->ClientWidth();
  Canvas->UpdateAutoScroll(w + 100, y);
  EXPECT_NE(Canvas->ScrollTimer, nullptr);
  Canvas->UpdateAutoScroll(w + 130, y);
  EXPECT_EQ(Canvas->ScrollTimer, nullptr);
  Canvas->EndDrag();
}

// ---- The brush ----

TEST_F(CommandTest, TheBrushCursorSaysWhereItApplies) {
  // No drum track: the intro and the verse play a bass.
  MakeArrangement({{2, 2, {kBass}}, {0, 4, {kBass}}});
  AddMarkedAudio(1);
  OpenCanvas(965, 400, false, VIEW_STYLE);
  // The segment is of kind 0, a verse, and carries a drum part on channel 9 and a bass part on
  // channel 1. Bars 0 and 1 of the song are the intro and bars 2 to 5 the verse, so bar 3 in the
  // table below is a verse bar.
  TStyleItem* style = Browser(2, {{0, 0, 4, {{2, 9, 0}, {2, 1, 33}}}});
  TCommonItem* segment = style->Children[0];
  TCommonItem* drums = segment->Children[0];
  TCommonItem* bass = segment->Children[1];
  // Without drums the bass is the first MIDI track, hence index 0 here, while in SongWithTracks it
  // is index 1.
  const int bassRow = RowOf(0, 0);
  ASSERT_GE(bassRow, 0);
  struct Case {
    TCommonItem* item;
    int area;
    int bar;
    int cursor;
  } cases[] = {
      {segment, AREA_BAR_ROW, 0, CURSOR_BRUSH_NO},           // over the intro
      {segment, AREA_BAR_ROW, 3, CURSOR_BRUSH},              // a segment over the verse
      {segment, AREA_CHORD_ROW, 3, CURSOR_BRUSH},
      {drums, AREA_BAR_ROW, 3, CURSOR_BRUSH_ADD},            // no drum track to take it
      {bass, AREA_TRACK + bassRow, 3, CURSOR_BRUSH},         // not drums onto not drums
      {drums, AREA_TRACK + bassRow, 3, CURSOR_BRUSH_NO},
      {bass, AREA_TRACK + RowOf(1, 1), 3, CURSOR_BRUSH_NO},  // audio rows never
  };
  // Each case begins and ends a brush of its own, so no cursor or item is left over from the case
  // before. The cursor is read after a move only, without a press, and the song stays as it is.
  for (const Case& c : cases) {
    Canvas->BeginBrushDrag(c.item);
    const TPoint p = Spot(Canvas, c.area, c.bar);
    Move(p.X, p.Y);
    EXPECT_EQ(int(Screen->Cursor()), c.cursor) << "area " << c.area << " bar " << c.bar;
    Canvas->EndDrag();
  }
  // A press where the brush says no ends it, selecting nothing.
  Canvas->BeginBrushDrag(segment);
  const TPoint intro = Spot(Canvas, AREA_BAR_ROW, 0);
  Press(intro.X, intro.Y);
  EXPECT_FALSE(Canvas->BrushDragActive);
  EXPECT_FALSE(Canvas->DragSelecting);
  Release(intro.X, intro.Y);
  EXPECT_TRUE(UndoHistory.records.empty());
}

TEST_F(CommandTest, APartBrushedOntoAMidiRowTakesThatTracksSound) {
  SongWithTracks();
  TStyleItem* style = Browser(2, {{0, 0, 4, {{2, 2, 5}}}});
  Canvas->BeginBrushDrag(style->Children[0]->Children[0]);
  const int bassRow = RowOf(0, 1);
  const TMidiTrack* bass = SongMidi->tracks[1];
  ASSERT_EQ(bass->program, 33);
  const TPoint p = Spot(Canvas, AREA_TRACK + bassRow, 3);
  Press(p.X, p.Y);
  Release(p.X, p.Y);
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  EXPECT_EQ(UndoHistory.records[0]->code, UNDO_REPLACE_TEXTURE);
  // Bar 3 is in the verse. The planned parts have style id 1, so the part with id 2 is the brushed
  // one. It takes channel 1 and program 33 from the row's track in place of its own 2 and 5, and
  // keeps the 2 as its source channel.
  const tagOpusStage* verse = SongOpus.stages[size_t(FindStageOfBar(3, nullptr))];
  const tagTrack* brushed = nullptr;
  for (const tagTrack* t : verse->parts)
    if (t->styleId == 2) brushed = t;
  ASSERT_NE(brushed, nullptr) << Snapshot();
  EXPECT_EQ(brushed->channel, 1);
  EXPECT_EQ(brushed->program, 33);
  EXPECT_EQ(brushed->port, 0);
  EXPECT_EQ(brushed->srcChannel, 2);
  EXPECT_TRUE(TreeMatchesSong());
}

TEST_F(CommandTest, ATreeRebuiltUnderTheBrushEndsItAndChangesNothing) {
  SongWithTracks();
  TStyleItem* style = Browser(2, {{0, 0, 4, {{2, 2, 5}}}});
  Canvas->BeginBrushDrag(style->Children[0]);
  const std::string before = Snapshot();
  // The canvas still holds a pointer to the freed item here. It has to notice that the item is
  // gone before it uses it, end the brush, set BrushItem to null and leave song and undo list
  // untouched.
  Library->Clear();  // a service reply rebuilt the tree: the item is freed
  const TPoint from = Spot(Canvas, AREA_BAR_ROW, 2), to = Spot(Canvas, AREA_BAR_ROW, 5);
  Press(from.X, from.Y);
  Move(to.X, to.Y);
  EXPECT_FALSE(Canvas->BrushDragActive);
  Release(to.X, to.Y);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(UndoHistory.records.empty());
  EXPECT_EQ(Canvas->BrushItem, nullptr);
  // The same for a press after the rebuild, and for a drop of a dragged item.
  style = Browser(2, {{0, 0, 4, {{2, 2, 5}}}});
  Canvas->BeginBrushDrag(style->Children[0]);
  Press(from.X, from.Y);
  // Here the tree goes while the button is down, so looking at the item at the press alone would
  // not be enough: the release has to look again.
  Library->Clear();
  Release(to.X, to.Y);
  EXPECT_TRUE(UndoHistory.records.empty());
  // The old style pointer went with the tree, so a new tree is built and the item taken from it
  // before each further use.
  style = Browser(2, {{0, 0, 4, {{2, 2, 5}}}});
  BeginItemDrag(style->Children[0]);
  Move(from.X, from.Y);
  ASSERT_GE(Canvas->SelFirstBar, 0);
  Library->Clear();
  Release(from.X, from.Y);
  EXPECT_EQ(Canvas->SelFirstBar, -1) << "the highlighted stage is let go";
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(UndoHistory.records.empty());
  EXPECT_EQ(Canvas->BrushItem, nullptr);
}

// ---- Tracks ----

TEST_F(CommandTest, AnAddedAudioTrackIsSelectedInTheTrackViewAndTheEighteenthIsRefused) {
  SongWithTracks();
  const int rows = int(Canvas->ShownRows.size());
  // An audio track's row goes behind the rows already shown, so its index equals the old row
  // count. The canvas was in the style view and switches to the track view to show the selection.
  Canvas->AddTrack(1);
  EXPECT_EQ(Canvas->ViewMode, VIEW_TRACK);
  ASSERT_EQ(int(Canvas->ShownRows.size()), rows + 1);
  EXPECT_EQ(Canvas->SelRow, rows);
  EXPECT_EQ(Canvas->ShownRows[size_t(rows)]->kind, 1);
  EXPECT_EQ(UndoHistory.records.back()->code, UNDO_ADD_AUDIO_TRACK);
  while (SongAudio->Count() < kMaxAudioTracks) Canvas->AddTrack(1);
  // The loop has filled the song to kMaxAudioTracks, with track 0 counted in. One more call has to
  // change neither the tracks nor the undo list; a refused command leaves no record.
  const size_t records = UndoHistory.records.size();
  Canvas->AddTrack(1);
  EXPECT_EQ(SongAudio->Count(), kMaxAudioTracks);
  EXPECT_EQ(UndoHistory.records.size(), records);
}

TEST_F(CommandTest, DeletingARowsTrackAndAllMidiTracks) {
  SongWithTracks(VIEW_TRACK);
  SongAudio->Track(1)->SetFlag(TRACK_FLAG_SOLO, true);
  Calls().clear();
  // The argument says what to delete: 256 plus a row index is that row's track, while 0 is all
  // MIDI tracks. Rows may move up after a deletion, so RowOf is asked again for each call instead
  // of keeping an index.
  Canvas->DeleteTracks(256 + RowOf(1, 1));
  EXPECT_EQ(SongAudio->Count(), 1);
  EXPECT_EQ(UndoHistory.records.back()->code, UNDO_DELETE_AUDIO_TRACK);
  EXPECT_EQ(RowOf(1, 1), -1);
  EXPECT_EQ(Canvas->SelRow, -1);
  Canvas->DeleteTracks(256 + RowOf(0, 1));
  ASSERT_EQ(SongMidi->tracks.size(), 1u) << "the bass went";
  EXPECT_TRUE(TreeMatchesSong());
  Canvas->DeleteTracks(0);
  EXPECT_TRUE(SongMidi->tracks.empty());
  EXPECT_TRUE(TreeMatchesSong());
}

// ---- The header's toggles ----

TEST_F(CommandTest, APressOnAToggleSwitchesTheRowsTrackThroughTheTrackPanel) {
  SongWithTracks(VIEW_TRACK);
  const int bass = RowOf(0, 1), audio = RowOf(1, 1);
  const TPoint mute = Spot(Canvas, AREA_MUTE + bass, 0);
  Canvas->SelectTrack(bass, -1, -1, true);  // already selected: the press itself must repaint
  Move(mute.X, mute.Y);                      // lit by the hover first, as a user comes to it
  Paint();
  Press(mute.X, mute.Y);
  Release(mute.X, mute.Y);
  EXPECT_EQ(Canvas->SelRow, bass);
  EXPECT_TRUE(SongMidi->tracks[1]->Muted());
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  EXPECT_EQ(UndoHistory.records[0]->code, UNDO_SET_TRACK_STATE);
  // The toggle's square (its frame and letter aside) in the colour of a lit toggle that is on.
  int area = AREA_NONE;
  // For a toggle, the hit is its top left corner, x in the low 16 bits and y in the high ones, and
  // not a bar position. The pixel is taken 2 to the right and 12 below that corner, clear of frame
  // and letter.
  const int corner = Canvas->HitTest(mute.X, mute.Y, &area, true);
  const int left = corner & 0xFFFF, top = corner >> 16;
  EXPECT_EQ(Pixel(left + 2, top + 12), RGB(250, 244, 213));
  const TPoint solo = Spot(Canvas, AREA_SOLO + audio, 0);
  Move(solo.X, solo.Y);
  Press(solo.X, solo.Y);
  Release(solo.X, solo.Y);
  EXPECT_EQ(Canvas->SelRow, audio);
  EXPECT_TRUE(SongAudio->Track(1)->Soloed());
  EXPECT_EQ(UndoHistory.records.size(), 2u);
  // The Edit menu reads the new state; its item switches it back.
  EXPECT_EQ(EditMenu().substr(0, 40).find("取消所选轨道独奏"), std::string::npos);
  // EditMenu has just filled Edit for the soloed audio row, and the caption for switching solo off
  // shows that the menu read the flag. The item's handler is called directly with its tag, as a
  // menu click would do.
  const CMenuItem* item = Find(*Edit->Items(), u"取消所选轨道独奏");
  ASSERT_NE(item, nullptr);
  item->OnClick(item->m_tag);
  EXPECT_FALSE(SongAudio->Track(1)->Soloed());
  // The pointer leaves the toggle first, since a toggle under the pointer is drawn in its lit
  // colour and the plain colour of one that is off is wanted.
  Move(400, 300);
  EXPECT_EQ(Pixel(Spot(Canvas, AREA_SOLO + audio, 0).X + 2, Spot(Canvas, AREA_SOLO + audio, 0).Y + 2),
            RGB(186, 185, 185));
}

// ---- Menus ----

TEST_F(CommandTest, SeventeenAudioTracksDisableAddingOne) {
  SongWithTracks(VIEW_TRACK);
  for (int tracks : {16, 17}) {
    while (SongAudio->Count() < tracks) AddAudio([](int, int) { return 0; });
    // AddAudio changes only the song, so the canvas is told to lay out its rows again before the
    // menus open. Track 0 counts too: at 16 tracks one more fits and the item is on, at 17 it is
    // off in all three menus.
    Canvas->UpdateLayout(false);
    const bool on = tracks < 17;
    RightClick(Spot(Canvas, AREA_RULER, 0));
    ASSERT_TRUE(PopupMenuPanel->Visible());
    EXPECT_EQ(Find(*PopupMenuPanel->Items(), u"新增音频轨道")->m_enabled, on) << "menu A, " << tracks;
    RightClick(Spot(Canvas, AREA_HEADER + 0, 0));
    EXPECT_EQ(Find(*PopupMenuPanel->Items(), u"新增音频轨道")->m_enabled, on) << "menu B, " << tracks;
    Canvas->BuildTrackMenu(Edit, true);
    EXPECT_EQ(Find((*Edit->Items())[0]->m_subItems, u"音频轨道")->m_enabled, on) << "Track menu, " << tracks;
  }
}

TEST_F(CommandTest, TheMenusOfARowAndOfAMidiSelection) {
  SongWithTracks(VIEW_TRACK);
  const int drums = RowOf(0, 0);
  RightClick(Spot(Canvas, AREA_HEADER + drums, 0));
  EXPECT_EQ(Canvas->SelRow, drums);
  EXPECT_EQ(Popup(), Format("静音; 独奏; 删除该轨道 %d; 隐藏该轨道 %d; 轨道导出为...; -; 新增音频轨道 1; 新增MIDI轨道... 0",
                            256 + drums, 256 + drums));
  Key(VK_ESCAPE);
  const std::string texture = "插入织体... off; 删除所选织体 off; 更换所选织体... off; 更换所选乐器/音色... off";
  // The drum row is selected by the right click above. Slots 0 to 119 of bar 0 are just half of
  // the two-bar intro, and all four texture items are off. With the range drawn out to the end of
  // bar 3 the intro is covered whole and three of them turn on; inserting stays off, as the drums
  // already play there.
  Canvas->SetTrackRange(0, 0, 0, 119, false);
  EXPECT_NE(EditMenu().find(texture), std::string::npos) << EditMenu();
  // Over the intro and the verse the drums play: the texture is there to change.
  Canvas->SetTrackRange(0, 0, 3, 119, false);
  EXPECT_NE(EditMenu().find("插入织体... off; 删除所选织体; 更换所选织体...; 更换所选乐器/音色...; 更换轨道织体...; "
                            "更换轨道乐器/音色..."),
            std::string::npos)
      << EditMenu();
  // The bass plays only in the verse and the outro; the intro's drums do not clash with it.
  RightClick(Spot(Canvas, AREA_TRACK + RowOf(0, 1), 0));
  const std::string bass = std::to_string(256 + RowOf(0, 1));
  EXPECT_EQ(Popup(), "静音; 独奏; 删除该轨道 " + bass + "; 隐藏该轨道 " + bass +
                         "; 轨道导出为...; -; 全选; 插入织体... off; 删除所选织体 off; 更换所选织体... off; "
                         "更换所选乐器/音色... off; 更换轨道织体...; 更换轨道乐器/音色...");
}

TEST_F(CommandTest, TheEditMenuOfAMutedTrack) {
  SongWithTracks(VIEW_TRACK);
  SongMidi->tracks[1]->SetFlag(TRACK_FLAG_MUTE, true);
  // With no row selected each command is disabled but still listed. The 255 on the delete and hide
  // items stands for the selected track, where a row's own menu gives 256 plus the row.
  EXPECT_EQ(EditMenu(), "-; 所选轨道静音 off; 所选轨道独奏 off; 删除所选轨道 255 off; 隐藏所选轨道 255 off; -; 全选 off");
  Canvas->SelectTrack(RowOf(0, 1), -1, -1, true);
  // The leading separator and its "; " take 3 bytes, so finding the text at 3 proves it is the
  // first real item. The 60 bytes looked at are enough: 3 bytes go before the text and the text
  // itself is 45 long.
  EXPECT_EQ(EditMenu().substr(0, 60).find("取消所选轨道静音; 所选轨道独奏;"), 3u) << EditMenu();
}

TEST_F(CommandTest, TheChordMenuOfAStageWithoutMelody) {
  SongWithTracks();
  // Bar 0 is in the intro, where the click selects no beat, so every chord command is off and only
  // the export remains. The click also switches the canvas to the chord view.
  RightClick(Spot(Canvas, AREA_CHORD_ROW, 0));
  EXPECT_EQ(Canvas->ViewMode, VIEW_CHORD);
  EXPECT_EQ(Popup(), "复制和弦 off; 粘贴和弦 off; -; 与前一和弦相同 off; -; 导出伴奏...");
  Key(VK_ESCAPE);
  // In the verse the clicked beat is selected; its beat before lies in the intro.
  RightClick(Spot(Canvas, AREA_CHORD_ROW, 2, 5));
  EXPECT_EQ(Canvas->SelFirstBar, 2);
  EXPECT_EQ(Canvas->SelFirstBeat, 0);
  EXPECT_EQ(Popup(), "复制和弦; 粘贴和弦 off; -; 与前一和弦相同 off; -; 导出伴奏...");
  Key(VK_ESCAPE);
  // The beat before this one is in the same verse, so taking over the previous chord is now
  // possible. At the start of bar 2 it was not, since the beat before lay in another stage.
  RightClick(Spot(Canvas, AREA_CHORD_ROW, 3, 35));
  EXPECT_EQ(Popup(), "复制和弦; 粘贴和弦 off; -; 与前一和弦相同; -; 导出伴奏...");
}

TEST_F(CommandTest, ABarRowClickInsideTheMarkedRangeSelectsItWhole) {
  SongWithTracks();
  Canvas->SetBarSelection(2, 4);
  Canvas->CopyBars();
  Canvas->SetBarSelection(5, 5);
  // Bar 5 was selected, but bar 3 lies in the marked range 2 to 4, and so the click selects that
  // range again instead of the single bar. The number behind each key name in the sub-menu is the
  // value its click passes on.
  RightClick(Spot(Canvas, AREA_BAR_ROW, 3));
  EXPECT_EQ(Canvas->SelFirstBar, 2);
  EXPECT_EQ(Canvas->SelLastBar, 4);
  const std::string keys = "C 0; bD 1; D 2; bE 3; E 4; F 5; #F 6; G 7; bA 8; A 9; bB 10; B 11";
  EXPECT_EQ(Popup(), "复制小节; 剪切小节; -; 插入空小节; 插入复制的小节; 删除所选小节; -; 改变所选小节调号 [" + keys +
                         "]; 添加乐器织体...; -; 全选");
  Key(VK_ESCAPE);
  // Outside it, in the outro: the stage whole, which cannot be copied.
  RightClick(Spot(Canvas, AREA_BAR_ROW, 6));
  // A click on bar 6 selects the whole outro, 6 to 7. Copy and cut are off there, while inserting
  // the copied bars stays on, because bars 2 to 4 are still marked.
  EXPECT_EQ(Canvas->SelFirstBar, 6);
  EXPECT_EQ(Canvas->SelLastBar, 7);
  EXPECT_EQ(Popup(), "复制小节 off; 剪切小节 off; -; 插入空小节; 插入复制的小节; 删除所选小节; -; 改变所选小节调号 [" +
                         keys + "]; 添加乐器织体... off; -; 全选");
  EXPECT_EQ(EditMenu(), "-; 复制小节 off; 剪切小节 off; -; 插入空小节; 插入复制的小节; 删除所选小节; -; 改变所选小节调号 [" +
                            keys + "]; -; 全选");
}

TEST_F(CommandTest, TheTrackMenuListsTheHiddenTracks) {
  SongWithTracks();
  AddMarkedAudio(2);
  SongAudio->Track(2)->SetFlag(TRACK_FLAG_HIDDEN, true);
  SongMidi->tracks[0]->SetFlag(TRACK_FLAG_HIDDEN, true);
  Canvas->BuildTrackMenu(Edit, true);
  // Single tracks carry their index in the tag: 512 plus the index for audio, so 514 is audio
  // track 2, and 768 plus the index for MIDI, so 768 is MIDI track 0. Its caption says 1, as MIDI
  // tracks are numbered from 1 for the user.
  EXPECT_EQ(Describe(*Edit->Items()),
            "新增 [音频轨道 1; MIDI轨道... 0]; 删除 [全部音频轨道 1; 全部MIDI轨道 0]; "
            "隐藏 [全部音频轨道 1; 全部MIDI轨道 0]; "
            "显示 [全部音频轨道 1; 全部MIDI轨道 0; -; 音频轨道 2 514; -; MIDI轨道 1 768]");
  // With false the four headings stay but are disabled and have no sub-items. The new result also
  // shows that building the menu replaces what the panel held.
  Canvas->BuildTrackMenu(Edit, false);
  EXPECT_EQ(Describe(*Edit->Items()), "新增 off; 删除 off; 隐藏 off; 显示 off");
  // The initial preset: the sung track 0 stands alone, as track 1.
  ::StagePreset = 0;
  SongAudio->Track(0)->bars.push_back(new tagWaveBar);
  SongAudio->Track(0)->SetFlag(TRACK_FLAG_HIDDEN, true);
  Canvas->SetVerticalLayout(true);
  Canvas->BuildTrackMenu(Edit, true);
  EXPECT_EQ(Describe(*Edit->Items()),
            "新增 [音频轨道 1; MIDI轨道... 0 off]; 删除 [全部音频轨道 1; 全部MIDI轨道 0 off]; "
            "隐藏 [全部音频轨道 1 off; 全部MIDI轨道 0 off]; "
            "显示 [全部音频轨道 1; 全部MIDI轨道 0 off; -; 音频轨道 1 512]");
  // A click runs the command with the item's tag.
  const CMenuItem* one = (*Edit->Items())[3]->m_subItems.back();
  // The last item of the show sub-menu is audio track 0 with tag 512. The click clears the track's
  // hidden flag and leaves an undo record of its own.
  one->OnClick(one->m_tag);
  EXPECT_FALSE(SongAudio->Track(0)->Hidden());
  EXPECT_EQ(UndoHistory.records.back()->code, UNDO_SHOW_AUDIO_TRACK);
}

TEST_F(CommandTest, VstCaptionsAreFileNames) {
  struct {
    const char* path;
    bool programs;
    const char16_t* caption;
  } cases[] = {
      {"/usr/lib/vst/Reverb.so", false, u"Reverb"},
      {"/opt/vst/My.Delay.so", true, u"My.Delay ..."},
      {"C:\\vst\\Chorus", false, u"Chorus"},
      {"/a.b/Flanger", false, u"Flanger"},
      {"/vst/.so", false, u".so"},  // all extension: shown whole rather than as an empty item
  };
  // The caption is the text behind the last slash or backslash without its last extension, so
  // "My.Delay.so" keeps its first dot and the dot in the folder "a.b" does no harm. A plug-in with
  // programs gets " ..." added.
  for (const auto& c : cases) EXPECT_EQ(TContentPanel::VstMenuCaption(c.path, c.programs), c.caption) << c.path;
  // In the audio row's effect menus, with a range for the local ones.
  auto* reverb = new VstPluginRecord{};
  std::snprintf(reverb->path, sizeof reverb->path, "%s", "/usr/lib/vst/Reverb.so");
  auto* delay = new VstPluginRecord{};
  std::snprintf(delay->path, sizeof delay->path, "%s", "/opt/vst/Delay.so");
  delay->programs.push_back(VstProgramEntry{"Room", 0});
  // The list holds plain pointers and its order gives the menu tags, 0 for Reverb and 1 for Delay.
  // Only Delay has a program, so only its caption ends in " ...".
  VstEffectList = {reverb, delay};
  SongWithTracks(VIEW_TRACK);
  Canvas->SelectTrack(RowOf(1, 1), 0, 0, true);
  Canvas->SetTrackRange(0, 0, 1, 60, false);
  const std::string menu = EditMenu();
  // The menu is already plain text, so the list can be emptied before the check. It goes before
  // the records are freed, so that it never points to deleted memory.
  VstEffectList.clear();
  delete reverb;
  delete delay;
  // These nine effects are offered both for the selected range and for the whole track. The tenth,
  // with tag 9, appears only in the menu for the range.
  const std::string fx9 = "回声 0; 失真 1; 旋转 2; 混响 3; 压缩 4; 哇音 5; 合唱 6; 均衡 7; 移相 8";
  EXPECT_NE(menu.find("局部音效处理 [Fx音效 [" + fx9 + "; 变调 9]; VST音效 [Reverb 0; Delay ... 1]]; 添加轨道音效 [Fx音效 [" +
                      fx9 + "]; VST音效 [Reverb 0; Delay ... 1]]"),
            std::string::npos)
      << menu;
}

TEST_F(CommandTest, AnAudioRowsMenuAndAClickOnInsertEmptyBar) {
  SongWithTracks(VIEW_TRACK);
  RightClick(Spot(Canvas, AREA_TRACK + RowOf(1, 1), 1));
  EXPECT_EQ(Canvas->SelRow, RowOf(1, 1));
  const std::string row = std::to_string(256 + RowOf(1, 1));
  EXPECT_EQ(Popup(), "静音; 独奏; 删除该轨道 " + row + "; 隐藏该轨道 " + row +
                         "; 轨道导出为...; -; 全选; 复制所选音频 off; 剪切所选音频 off; 删除所选音频 off; -; 设为录音起点; "
                         "设为录音终点; 取消录音起点 off; 取消录音终点 off; -; 插入音频片段...; 局部音效处理 off; "
                         "添加轨道音效 [Fx音效 [回声 0; 失真 1; 旋转 2; 混响 3; 压缩 4; 哇音 5; 合唱 6; 均衡 7; 移相 8]; "
                         "VST音效 off]");
  RightClick(Spot(Canvas, AREA_BAR_ROW, 3));
  ASSERT_TRUE(PopupMenuPanel->Visible());
  ASSERT_EQ(vcl::ToUtf8((*PopupMenuPanel->Items())[3]->m_caption), "插入空小节");
  // Index 3 counts the separator behind copy and cut. The click closes the menu and adds one bar
  // to the eight.
  ClickItem(PopupMenuPanel, 3);
  EXPECT_FALSE(PopupMenuPanel->Visible());
  EXPECT_EQ(SongOpus.barCount, 9);
  EXPECT_EQ(UndoHistory.records.back()->code, UNDO_INSERT_BARS);
  // A key of the key sub-menu, by its tag.
  RightClick(Spot(Canvas, AREA_BAR_ROW, 3));
  const CMenuItem* keys = Find(*PopupMenuPanel->Items(), u"改变所选小节调号");
  ASSERT_NE(keys, nullptr);
  // The sub-items are in the order of their tags, so index 7 is G, and the bar's key becomes 7
  // after the click.
  const CMenuItem* g = keys->m_subItems[7];
  g->OnClick(g->m_tag);
  EXPECT_EQ(Bar(3)->key, 7);
}

// ---- The items that open the editor's dialogs ----

// What the dialogs the items open were opened with, answered with Cancel.
std::vector<std::string> g_opened;
TModalResult NoteDialog(TForm* f) {
  // No dialog is shown: the form that a command has prepared is only described. A texture form
  // gives its caption, the program of its track, -1 when there is none, and the bars of all its
  // stages added up; an instrument form gives its audition length. Any other form is noted by
  // class name. The Cancel answer means that the command must change nothing.
  if (auto* t = dynamic_cast<TSwitchTextureForm*>(f)) {
    int bars = 0;
    for (const tagStage* s : *t->Stages()) bars += s->barCount;
    g_opened.push_back(vcl::ToUtf8(t->Caption()) + " track " + std::to_string(t->TrackProgram()) + " bars " +
                       std::to_string(bars));
  } else if (auto* d = dynamic_cast<TSwitchProgForm*>(f)) {
    g_opened.push_back("instrument bars " + std::to_string(d->AuditionLength));
  } else {
    g_opened.push_back(vcl::ToUtf8(f->ClassName()));
  }
  return mrCancel;
}

class DialogItemTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // The hook is kept so that TearDown can put it back. The engine's effect call is noted in the
    // same list as the dialogs, which lets a test check that the effect was added before its form
    // opened.
    saved = ShowEditorDialog;
    ShowEditorDialog = NoteDialog;
    g_opened.clear();
    ::MM_AudioAddFx = [](int track, int kind, const void*, int, int temporary) {
      g_opened.push_back(Format("AudioAddFx(%d,0x%X,%d)", track, kind, temporary));
      return 0;
    };
    ::MM_AudioMoveFx = [](int, int, int) { return 0; };
    ::MM_ShowVSTEditor = [](HWND, HWND, int*, int*, int, int, const void*) { return -1; };  // no editor
    ::MM_LoadDemo = [](const uint8_t*, uint32_t) { return 0; };
    std::snprintf(reverb.path, sizeof reverb.path, "%s", "/usr/lib/vst/Reverb.so");
    VstEffectList = {&reverb};
  }
  void TearDown() override {
    // The list points to the reverb member of this fixture, so it is emptied before the base
    // fixture is taken down and the object goes away.
    VstEffectList.clear();
    ShowEditorDialog = saved;
    CommandTest::TearDown();
  }
  // Two verses and an outro: the drums in both verses, the bass in the second verse and the
  // outro, so that the first verse takes a bass texture.
  void Song() {
    MakeArrangement({{0, 2, {kDrums}}, {0, 4, {kDrums, kBass}}, {3, 2, {kBass}}});
    AddMarkedAudio(1);
    OpenCanvas(965, 400, false, VIEW_TRACK);
  }
  decltype(ShowEditorDialog) saved = nullptr;
  VstPluginRecord reverb{};
};

TEST_F(DialogItemTest, EachItemOpensItsCommandsDialog) {
  Song();
  const int bass = RowOf(0, 1), audio = RowOf(1, 1);
  // The bars in the expected text follow from the selection: 2 for the first verse, 4 for the
  // second and 8 for the track over the whole song. A texture added at bar 3 covers 2 bars, from
  // the start of its stage at bar 2 up to the clicked one. A path of one caption is clicked with
  // the pointer, a longer one is followed through the sub-menus.
  struct Case {
    const char* what;
    int row, first, last;  // the track view's selection (row -1: menu D's or A's own)
    int area, bar;         // where the right click lands
    std::vector<std::u16string> path;
    std::vector<std::string> opened;
  } cases[] = {
      {"insert into the first verse", bass, 0, 1, AREA_TRACK, 1, {u"插入织体..."}, {"乐器织体替换 track 33 bars 2"}},
      {"the selected texture", bass, 2, 5, AREA_TRACK, 3, {u"更换所选织体..."}, {"乐器织体替换 track 33 bars 4"}},
      {"the selected instrument", bass, 2, 5, AREA_TRACK, 3, {u"更换所选乐器/音色..."}, {"instrument bars 4"}},
      {"the track's texture", bass, 2, 5, AREA_TRACK, 3, {u"更换轨道织体..."}, {"乐器织体替换 track 33 bars 8"}},
      {"the track's instrument", bass, 2, 5, AREA_TRACK, 3, {u"更换轨道乐器/音色..."}, {"instrument bars 8"}},
      {"a texture added to the bar", -1, 0, 0, AREA_BAR_ROW, 3, {u"添加乐器织体..."}, {"乐器织体添加 track -1 bars 2"}},  // from the stage's start
      {"a new MIDI track", -1, 0, 0, AREA_RULER, 0, {u"新增MIDI轨道..."}, {"乐器织体添加 track -1 bars 8"}},
      {"a local built-in effect",
       audio, 1, 2, AREA_TRACK, 1, {u"局部音效处理", u"Fx音效", u"变调"}, {"AudioAddFx(1,0x100,1)", "TAudioFxForm"}},
      {"a local plug-in effect",
       audio, 1, 2, AREA_TRACK, 1, {u"局部音效处理", u"VST音效", u"Reverb"}, {"AudioAddFx(1,0x10000,1)", "TAudioFxForm"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CloseMenu();
    // A right click can change the view and the selection, so each case sets both again. Row -1
    // sets no selection and leaves that to the click itself.
    Canvas->SetViewMode(VIEW_TRACK);
    if (c.row >= 0) {
      Canvas->SelectTrack(c.row, -1, -1, true);
      Canvas->SetTrackRange(c.first, 0, c.last, 119, false);
    }
    g_opened.clear();
    RightClick(Spot(Canvas, c.area + (c.area == AREA_TRACK ? c.row : 0), c.bar));
    ASSERT_TRUE(PopupMenuPanel->Visible());
    const std::vector<CMenuItem*>* items = PopupMenuPanel->Items();
    if (c.path.size() == 1) {
      // Through the pointer, as the user picks it.
      int index = -1;
      for (size_t i = 0; i < items->size(); ++i)
        if ((*items)[i]->m_caption == c.path[0]) index = int(i);
      ASSERT_GE(index, 0) << Popup();
      EXPECT_TRUE((*items)[size_t(index)]->m_enabled) << Popup();
      ClickItem(PopupMenuPanel, index);
    } else {
      // The captions are followed level by level, and each item on the way must be enabled, as a
      // user could not open a disabled sub-menu. Only the last one's handler is called.
      const CMenuItem* item = nullptr;
      for (const std::u16string& caption : c.path) {
        item = Find(item ? item->m_subItems : *items, caption);
        ASSERT_NE(item, nullptr) << Popup();
        EXPECT_TRUE(item->m_enabled) << vcl::ToUtf8(caption);
      }
      item->OnClick(item->m_tag);
    }
    EXPECT_EQ(g_opened, c.opened);
    EXPECT_TRUE(UndoHistory.records.empty()) << "cancelled";
  }
  // The Track menu's MIDI track, as menu A's.
  g_opened.clear();
  Canvas->BuildTrackMenu(Edit, true);
  const CMenuItem* add = Find((*Edit->Items())[0]->m_subItems, u"MIDI轨道...");
  ASSERT_NE(add, nullptr);
  add->OnClick(add->m_tag);
  EXPECT_EQ(g_opened, (std::vector<std::string>{"乐器织体添加 track -1 bars 8"}));
}

TEST_F(DialogItemTest, ANewMidiTrackTakesTheChosenTextureOverTheWholeSong) {
  Song();
  tagProStyle* style = Style(3);
  // This takes the place of the hook set in SetUp and answers OK with a chosen texture; TearDown
  // puts the first hook back. The lambda captures nothing, so it looks style 3 up itself. Any
  // other form is cancelled.
  ShowEditorDialog = [](TForm* f) {
    auto* d = dynamic_cast<TSwitchTextureForm*>(f);
    if (!d) return TModalResult(mrCancel);
    d->Result.style = FindStyle(STYLE_KIND_STORE, 3);
    d->Result.program = d->Result.styleProgram = 48;
    d->Result.segmentKind = 0;
    d->Result.variant = 0;
    d->Result.channel = 2;
    d->Result.volume = d->Result.styleVolume = 80;
    return TModalResult(mrOk);
  };
  ASSERT_EQ(SongMidi->tracks.size(), 2u);
  Main->Messages.clear();
  Canvas->AddTrack(0);
  // Each message is 11 characters long, so three with two spaces make 35. Taking 36 lets the
  // comparison fail if a fourth message follows.
  EXPECT_EQ(Main->MessagesJoined().substr(0, 36), "0x1512(1,0) 0x1512(2,0) 0x1512(3,0)") << Main->MessagesJoined();
  ASSERT_EQ(SongMidi->tracks.size(), 3u);
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  // Both verses play it; an outro takes no accompaniment texture.
  for (int s : {0, 1}) {
    // A new part is added at the end of its stage's list, so the last one must be the chosen
    // texture. The outro keeps its single bass part.
    const tagTrack* last = SongOpus.stages[size_t(s)]->parts.back();
    EXPECT_EQ(last->styleId, style->id) << s;
    EXPECT_EQ(last->program, 48) << s;
  }
  EXPECT_EQ(SongOpus.stages[2]->parts.size(), 1u);
}

}  // namespace
