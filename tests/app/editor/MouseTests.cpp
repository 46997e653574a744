// The canvas's mouse, through the layer's input path and the main window's routing: presses
// that switch views, select and seek, the drag threshold, drag-selections in each view, the
// toggles' hover and hints, the releases, and the split cursor and scroll bars of the hook.
#include "EditorFixture.h"

namespace {

using namespace model;

constexpr int kRuler = 7, kBarRow = 20, kChordRow = 40, kRow0 = 60, kRow1 = 91;
int BarX(int bar) { return 7 + 120 * bar; }
int HBarX(int bar) { return 120 + 120 * bar; }
int32_t Level(int level) { return level << 16 | level; }

TEST_F(EditorTest, AChordRowPressInTheStyleViewSwitchesViewAndSelectsTheBeat) {
  MakeSong({{0, 4}});
  OpenCanvas(965, 300, true, VIEW_STYLE);
  ShowPalette();
  Canvas->SetBarSelection(0, 1);
  Press(BarX(2) + 2 * 30 + 5, kChordRow);
  EXPECT_EQ(Main->MessagesJoined(), "0x1522(2,0)");
  EXPECT_EQ(Canvas->ViewMode, VIEW_CHORD);
  EXPECT_EQ(Canvas->SelFirstBar, 2);
  EXPECT_EQ(Canvas->SelFirstBeat, 2);
  EXPECT_EQ(Canvas->SelLastBeat, 2);
  EXPECT_TRUE(Canvas->DragSelecting);
  Release(BarX(2) + 2 * 30 + 5, kChordRow);
  EXPECT_FALSE(Canvas->DragSelecting);
  // The palette shows the selection's chord.
  EXPECT_TRUE(Palette->ButtonsEnabled);
  EXPECT_TRUE(Palette->DegreeButtons[0]->Down());
}

TEST_F(EditorTest, TheRulerSeeks) {
  MakeSong({{0, 8}});
  OpenCanvas(965, 300);
  Click(BarX(3) + 40, kRuler);
  EXPECT_EQ(Canvas->PlayCursorBar, 3);
  EXPECT_EQ(Canvas->PlayCursorPos, 40);
  EXPECT_EQ(Main->MessagesJoined(), "0x1510(3,40)");
}

TEST_F(EditorTest, FourPixelsFromAPressInTheRangeStartTheAudioDrag) {
  MakeSong({{0, 8}});
  AddAudio([](int, int) { return Level(8000); });
  OpenCanvas(965, 300);
  Canvas->SelectTrack(0, 1, 0, true);
  Canvas->SetTrackRange(1, 0, 3, 0, false);
  Canvas->MarkAudioClipboard(1, 0, 3, 0);
  const int x = BarX(2) + 10, y = kRow0 + 10;
  // A release before the threshold keeps the range.
  Press(x, y);
  EXPECT_TRUE(Canvas->PressInSelection);
  Move(x + 3, y + 3);
  EXPECT_FALSE(DragActive);
  EXPECT_TRUE(Canvas->PressInSelection);
  Release(x + 3, y + 3);
  EXPECT_EQ(Canvas->SelFirstBar, 1);
  EXPECT_EQ(Canvas->SelLastBar, 3);
  Pause();
  Press(x, y);
  Move(x + 4, y);
  EXPECT_TRUE(DragActive);
  EXPECT_EQ(DragKind, DRAG_AUDIO);
  EXPECT_EQ(Canvas->DragSourceTrack, 1);
  EXPECT_EQ(Canvas->ClipFirstBar, -1);
  ASSERT_NE(DragImage, nullptr);
  EXPECT_EQ(DragImage->Width(), 120);
  EXPECT_EQ(DragImage->Height(), 25);
  Release(x + 4, y);
  EXPECT_FALSE(DragActive);
  EXPECT_EQ(DragImage, nullptr);
  EXPECT_EQ(Canvas->DragSourceTrack, -1);
}

TEST_F(EditorTest, AChordDragStaysInItsRunOfMelodyStages) {
  MakeSong({{0, 4}, {3, 2}});
  OpenCanvas(965, 300, true, VIEW_CHORD);
  Press(BarX(1) + 35, kChordRow);  // beat 1
  EXPECT_EQ(Canvas->ChordDragLastBar, 3);
  Move(BarX(5) + 20, kChordRow);
  EXPECT_EQ(Canvas->SelFirstBar, 1);
  EXPECT_EQ(Canvas->SelFirstBeat, 1);
  EXPECT_EQ(Canvas->SelLastBar, 3);
  EXPECT_EQ(Canvas->SelLastBeat, 3);
  Move(BarX(0) + 10, kChordRow);
  EXPECT_EQ(Canvas->SelFirstBar, 0);
  EXPECT_EQ(Canvas->SelFirstBeat, 0);
  EXPECT_EQ(Canvas->SelLastBar, 1);
  EXPECT_EQ(Canvas->SelLastBeat, 1);
  Release(BarX(0) + 10, kChordRow);
  // A press on the outro's chord row selects nothing.
  Click(BarX(4) + 10, kChordRow);
  EXPECT_EQ(Canvas->SelFirstBar, -1);
}

TEST_F(EditorTest, AShortDragOnAnAudioRowLeavesARangeOpenAtItsEnd) {
  MakeSong({{0, 8}});
  AddAudio([](int, int) { return 0; });
  OpenCanvas(965, 300);
  Press(BarX(1) + 20, kRow0 + 10);
  Move(BarX(1) + 25, kRow0 + 10);  // 5/120 of a bar: shorter than 10
  EXPECT_EQ(Canvas->SelLastPos, 25);
  Release(BarX(1) + 25, kRow0 + 10);
  EXPECT_EQ(Canvas->SelFirstBar, 1);
  EXPECT_EQ(Canvas->SelFirstPos, 20);
  EXPECT_EQ(Canvas->SelLastBar, -1);
  // Drawn back before the press, the end stays and the start goes.
  Canvas->SetTrackRange(-1, -1, -1, -1, false);
  Press(BarX(2) + 50, kRow0 + 10);
  Move(BarX(2) + 44, kRow0 + 10);
  Release(BarX(2) + 44, kRow0 + 10);
  EXPECT_EQ(Canvas->SelFirstBar, -1);
  EXPECT_EQ(Canvas->SelLastBar, 2);
  EXPECT_EQ(Canvas->SelLastPos, 50);
  // A longer one stays whole.
  Press(BarX(4) + 10, kRow0 + 10);
  Move(BarX(5) + 10, kRow0 + 10);
  Release(BarX(5) + 10, kRow0 + 10);
  EXPECT_EQ(Canvas->SelFirstBar, 4);
  EXPECT_EQ(Canvas->SelLastBar, 5);
}

TEST_F(EditorTest, TheTogglesLightUpWithTheirHints) {
  MakeSong({{0, 4}});
  AddMidi(0, 0);
  AddMidi(1, 0);
  OpenCanvas(965, 300, false);
  Move(110, kRow0 - 1 + 20);  // row 0's solo toggle
  EXPECT_EQ(Canvas->Hint(), u"独奏开关");
  EXPECT_TRUE(Canvas->ShowHint());
  EXPECT_EQ(Canvas->ShownRows[0]->flags, ROW_HOVER_SOLO);
  Move(90, kRow1 - 1 + 20);  // straight onto row 1's mute toggle
  EXPECT_EQ(Canvas->Hint(), u"");
  EXPECT_EQ(Canvas->ShownRows[0]->flags, 0);
  EXPECT_EQ(Canvas->ShownRows[1]->flags, ROW_HOVER_MUTE);
  Move(91, kRow1 - 1 + 20);
  EXPECT_EQ(Canvas->Hint(), u"静音开关");
  Move(300, kRow1);
  EXPECT_EQ(Canvas->Hint(), u"");
  EXPECT_FALSE(Canvas->ShowHint());
  EXPECT_EQ(Canvas->ShownRows[1]->flags, 0);
  // A press on a toggle or a header selects its row.
  Click(40, kRow1);
  EXPECT_EQ(Canvas->SelRow, 1);
  EXPECT_EQ(::SelectedMidiTrack, 1);
}

TEST_F(EditorTest, AWholeBarDragOnAMidiRowFollowsAtOnce) {
  MakeSong({{0, 8}});
  AddMidi(0, 0);
  OpenCanvas(965, 300, false);
  Press(HBarX(2) + 30, kRow0 + 10);
  EXPECT_EQ(Canvas->SelRow, 0);
  Move(HBarX(5) + 30, kRow0 + 10);
  EXPECT_EQ(Canvas->SelFirstBar, 2);
  EXPECT_EQ(Canvas->SelFirstPos, 0);
  EXPECT_EQ(Canvas->SelLastBar, 5);
  EXPECT_EQ(Canvas->SelLastPos, 119);
  Move(HBarX(4) + 30, kRow0 + 10);  // one bar back
  EXPECT_EQ(Canvas->SelLastBar, 4);
  Move(HBarX(1) + 30, kRow0 + 10);
  EXPECT_EQ(Canvas->SelFirstBar, 1);
  EXPECT_EQ(Canvas->SelLastBar, 2);
  Release(HBarX(1) + 30, kRow0 + 10);
}

TEST_F(EditorTest, AClickInsideARangeOpenAtAnEndClearsIt) {
  MakeSong({{0, 8}});
  AddAudio([](int, int) { return 0; });
  OpenCanvas(965, 300);
  Canvas->SelectTrack(0, 1, 20, true);
  Canvas->SetTrackRange(1, 20, -1, -1, false);
  Click(BarX(3) + 10, kRow0 + 10);
  EXPECT_EQ(Canvas->SelFirstBar, -1);
  EXPECT_EQ(Canvas->SelLastBar, -1);
  EXPECT_EQ(Canvas->CursorBar, 1);  // the cursor stays
  EXPECT_EQ(Canvas->CursorPos, 20);
  Canvas->SetTrackRange(1, 20, 4, 0, false);
  Click(BarX(3) + 10, kRow0 + 10);
  EXPECT_EQ(Canvas->SelFirstBar, 1);
  EXPECT_EQ(Canvas->SelLastBar, 4);
  // Outside it the range goes and the cursor moves.
  Click(BarX(6) + 10, kRow0 + 10);
  EXPECT_EQ(Canvas->SelFirstBar, -1);
  EXPECT_EQ(Canvas->CursorBar, 6);
}

TEST_F(EditorTest, APressOnTheBarRowSelectsBarsAndTheReleaseTakesStagesWhole) {
  MakeSong({{2, 2}, {0, 4}, {3, 2}});
  OpenCanvas(965, 300, true, VIEW_STYLE);
  Press(BarX(3) + 10, kBarRow);
  EXPECT_EQ(Canvas->SelFirstBar, 3);
  Move(BarX(6) + 10, kBarRow);
  EXPECT_EQ(Canvas->SelLastBar, 6);
  Release(BarX(6) + 10, kBarRow);
  EXPECT_EQ(Canvas->SelLastBar, 7);  // into the outro: the whole outro
  // A click in the selection keeps it; in the intro it takes the intro.
  Click(BarX(4) + 10, kBarRow);
  EXPECT_EQ(Canvas->SelFirstBar, 3);
  EXPECT_EQ(Canvas->SelLastBar, 7);
  Click(BarX(0) + 10, kBarRow);
  EXPECT_EQ(Canvas->SelFirstBar, 0);
  EXPECT_EQ(Canvas->SelLastBar, 1);
  // Below the last line the selection goes.
  Click(BarX(3) + 10, 250);
  EXPECT_EQ(Canvas->SelFirstBar, -1);
}

TEST_F(EditorTest, TheHeaderEdgeDragsTheHeaderWidth) {
  MakeSong({{0, 8}});
  AddMidi(0, 0);
  OpenCanvas(965, 300, false);
  Move(117, 150);
  EXPECT_EQ(Screen->Cursor(), crHSplit);
  Press(117, 150);
  EXPECT_TRUE(DragActive);
  EXPECT_EQ(DragKind, DRAG_HEADER_EDGE);
  Move(170, 150);
  Move(400, 150);  // held at 240 at most
  Release(400, 150);
  EXPECT_FALSE(DragActive);
  EXPECT_EQ(Canvas->HeaderWidth, 240);
  EXPECT_EQ(Canvas->BarsLeft, 240);
  EXPECT_EQ(Screen->Cursor(), crDefault);
  Move(300, 150);
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(EditorTest, TheScrollBarShowsWhileThePointerIsOverIt) {
  MakeSong({{0, 80}});
  OpenCanvas(965, 300);
  EXPECT_FALSE(Canvas->VScrollBar->Visible());
  Move(960, 100);
  EXPECT_TRUE(Canvas->VScrollBar->Visible());
  Move(500, 100);
  EXPECT_FALSE(Canvas->VScrollBar->Visible());
  EXPECT_FALSE(Canvas->HScrollBar->Visible());  // no horizontal range in this layout
}

}  // namespace
