// The canvas's geometry: bars a line, lines, rows, scrolling, the play cursor and count-in, and
// the hit test.
#include "EditorFixture.h"

namespace {

using namespace model;

int32_t Loud(int, int) { return 12000 << 16 | 12000; }

TEST_F(EditorTest, ABarsLineHoldsWhatFitsAndTheLinesCoverTheSong) {
  struct Case {
    int width, height, bars, perLine, lines, visible;
  };
  // Lines are 58 pixels (no rows); a last partial line counts when more than 31 of it shows, and
  // then the scroll range reaches one line further.
  const Case cases[] = {
      {965, 360, 17, 8, 3, 6},   // (965 - 5) div 120, 17 bars in 3 lines; 358 = 6 x 58 + 10
      {965, 150, 17, 8, 4, 3},   // 148 = 2 x 58 + 32: the partial line counts
      {965, 149, 17, 8, 3, 2},   // 147 = 2 x 58 + 31: it does not
      {1205, 360, 17, 10, 2, 6},
      {125, 360, 3, 1, 3, 6},    // room for exactly one bar
      {100, 360, 3, 1, 3, 6},    // narrower still: one bar a line all the same
  };
  for (const Case& c : cases) {
    MakeSong({{0, c.bars}});
    OpenCanvas(c.width, c.height);
    EXPECT_EQ(Canvas->BarsPerLine, c.perLine) << c.width;
    EXPECT_EQ(Canvas->LineCount, c.lines) << c.width << "x" << c.height;
    EXPECT_EQ(Canvas->VisibleLines, c.visible) << c.width << "x" << c.height;
    int min = 0, max = 0;
    Canvas->VScrollBar->GetRange(&min, &max);
    EXPECT_EQ(max, c.lines > c.visible ? c.lines - 1 : 0) << c.width << "x" << c.height;
    delete Canvas;
    Canvas = nullptr;
    Main->Canvas = nullptr;
    SongOpus.Clear();
  }
}

TEST_F(EditorTest, RowsShowTheTracksOfTheLayout) {
  MakeSong({{0, 8}});
  for (int i = 0; i < 5; ++i) AddMidi(uint8_t(i), uint8_t(i), i == 0 || i == 2 || i == 3);
  AddAudio(Loud);                  // track 1, with bars
  NewAudioTrack(0, false);         // track 2, without
  OpenCanvas(965, 400, false);
  auto rows = [this] {
    std::string s;
    for (const tagShowTrack* r : Canvas->ShownRows)
      s += (s.empty() ? "" : " ") + std::string(r->kind ? "A" : "M") + std::to_string(r->index);
    return s;
  };
  EXPECT_EQ(rows(), "M1 M4 A1");
  EXPECT_EQ(Canvas->ContentHeight, 17 + 27 + 3 * 31);
  EXPECT_EQ(Canvas->LineHeight, 14 + Canvas->ContentHeight);
  EXPECT_EQ(Canvas->BarsLeft, Canvas->HeaderWidth);
  Canvas->SetVerticalLayout(true);
  EXPECT_EQ(rows(), "A1");
  EXPECT_EQ(Canvas->BarsLeft, 7);
  EXPECT_EQ(Canvas->FindShowTrack(1, 1), 1);
  EXPECT_EQ(Canvas->FindShowTrack(1, 2), 0);
}

TEST_F(EditorTest, ANewSongWithoutStagesShowsThePlaceholderRow) {
  OpenCanvas();
  ASSERT_EQ(Canvas->ShownRows.size(), 1u);
  EXPECT_EQ(Canvas->ShownRows[0]->kind, 1);
  EXPECT_EQ(Canvas->ShownRows[0]->index, 0);
  EXPECT_EQ(Canvas->ShownRows[0]->track, nullptr);
  EXPECT_EQ(Canvas->BarCount, 0);
  // The play cursor has nowhere to go and nothing is drawn but the background.
  Canvas->SetPlayCursor(3, 30);
  EXPECT_EQ(Canvas->PlayCursorBar, 0);
  EXPECT_EQ(Pixel(300, 40), RGB(52, 56, 62));
}

TEST_F(EditorTest, ScrollCodesMoveTheFirstLine) {
  MakeSong({{0, 80}});
  OpenCanvas(965, 300);  // 10 lines, 5 visible
  ASSERT_EQ(Canvas->LineCount, 10);
  ASSERT_EQ(Canvas->VisibleLines, 5);
  struct Case {
    WPARAM code;
    int from, to;
  };
  const Case cases[] = {
      // The last first line is maximum 9 - page 5 + 1 = 5.
      {SB_LINEUP, 2, 1},   {SB_LINEDOWN, 2, 3}, {SB_LINEDOWN, 5, 5}, {SB_PAGEUP, 2, 0},
      {SB_PAGEDOWN, 2, 5}, {SB_TOP, 4, 0},      {SB_BOTTOM, 0, 5},   {SB_ENDSCROLL, 2, 2},
      {MAKEWPARAM(SB_THUMBTRACK, 3), 0, 3},
      {MAKEWPARAM(SB_THUMBPOSITION, 40000), 4, 0},  // -25536: before the first line
  };
  for (const Case& c : cases) {
    Canvas->ScrollTo(c.from, true, true);
    Canvas->Perform(WM_VSCROLL, c.code, 0);
    EXPECT_EQ(Canvas->FirstLine, c.to) << "code " << LOWORD(c.code) << " from " << c.from;
    EXPECT_EQ(Canvas->VScrollBar->GetPosition(), c.to) << "code " << LOWORD(c.code);
    EXPECT_EQ(Canvas->FirstBar, c.to * 8);
  }
  EXPECT_EQ(int16_t(HIWORD(MAKEWPARAM(SB_THUMBPOSITION, 40000))), -25536);
  // The wheel steps a line.
  Canvas->ScrollTo(2, true, true);
  Canvas->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
  EXPECT_EQ(Canvas->FirstLine, 3);
}

TEST_F(EditorTest, TheScrollKeysScrollTheirWay) {
  MakeSong({{0, 80}});
  AddAudio(Loud);
  OpenCanvas(965, 300);
  Canvas->SetFocus();
  Key(VK_NEXT);
  EXPECT_EQ(Canvas->FirstLine, std::min(Canvas->VisibleLines, Canvas->LineCount - Canvas->VisibleLines + 1));
  Key(VK_HOME);
  EXPECT_EQ(Canvas->FirstLine, 0);
  Key(VK_DOWN);
  EXPECT_EQ(Canvas->FirstLine, 1);
  Key(VK_END);
  EXPECT_EQ(Canvas->FirstLine, Canvas->LineCount - Canvas->VisibleLines);
  Key(VK_RIGHT);  // no horizontal range in this layout
  EXPECT_EQ(Canvas->FirstBar, Canvas->FirstLine * 8);
  Canvas->SetVerticalLayout(false);
  Canvas->SetFocus();
  Key(VK_RIGHT);
  EXPECT_EQ(Canvas->FirstBar, 1);
  Key(VK_END);
  int min = 0, max = 0;
  Canvas->HScrollBar->GetRange(&min, &max);
  EXPECT_EQ(Canvas->FirstBar, max - Canvas->BarsPerLine + 1);
}

TEST_F(EditorTest, ThePlayCursorKeepsItsBarInTheThirdColumn) {
  MakeSong({{0, 40}});
  AddAudio(Loud);
  OpenCanvas(965, 300, false);
  ASSERT_EQ(Canvas->BarsPerLine, 8);  // 844 pixels after the header: 7 bars and part of one
  Canvas->SetPlayCursor(6, 60);
  EXPECT_EQ(Canvas->FirstBar, 0);
  Canvas->SetPlayCursor(7, 10);  // the last visible column
  EXPECT_EQ(Canvas->FirstBar, 5);
  Canvas->SetPlayCursor(39, 0);  // the song's end: the first column at most 40 - 8 + 1
  EXPECT_EQ(Canvas->FirstBar, 33);
  Canvas->SetPlayCursor(2, 0);  // left of the view
  EXPECT_EQ(Canvas->FirstBar, 2);
  // On the last line of the vertical layout the cursor is repainted where it goes.
  Canvas->SetVerticalLayout(true);
  Canvas->SetPlayCursor(39, 50);
  const int first = Canvas->FirstLine;
  Paint();
  Canvas->SetPlayCursor(39, 90);
  EXPECT_EQ(Canvas->FirstLine, first);
  const int x = Canvas->BarsLeft + (39 % 8) * 120 + 90, y = 1 + (39 / 8 - first) * Canvas->LineHeight + 14 + 20;
  EXPECT_EQ(Pixel(x, y), RGB(255, 0, 0));
}

TEST_F(EditorTest, ASongThatFitsShowsFromItsFirstBar) {
  MakeSong({{0, 20}});
  AddAudio(Loud);
  OpenCanvas(965, 300, false);
  Canvas->Perform(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 6), 0);
  ASSERT_EQ(Canvas->FirstBar, 6);
  SongOpus.DeleteStage(0);
  MakeSong({{0, 5}});  // fits the view: no scrolling, so no bar may stay hidden to the left
  EXPECT_EQ(Canvas->FirstBar, 0);
  int min = 0, max = 0;
  Canvas->HScrollBar->GetRange(&min, &max);
  EXPECT_EQ(max, 0);
}

TEST_F(EditorTest, TheCountInShowsAtOnceAndAnyOtherIndexHidesIt) {
  MakeSong({{0, 8}});
  OpenCanvas(965, 360);
  Paint();
  const int cx = Canvas->BeatHintX + Canvas->BeatHintWidth / 2, cy = Canvas->BeatHintY + Canvas->BeatHintHeight / 2;
  const TColor before = Pixel(cx, cy);
  Canvas->SetBeatHint(2);
  // Drawn straight onto the window: no paint has run.
  TPoint o = Canvas->WindowOffset();
  uint32_t p = Application->WindowPixels(Main)->Pixel(o.X + cx, o.Y + cy) & 0xFFFFFF;
  EXPECT_NE(RGB(int(p >> 16), int((p >> 8) & 255), int(p & 255)), before);
  EXPECT_EQ(Canvas->BeatHint, 2);
  Canvas->SetBeatHint(7);
  EXPECT_EQ(Canvas->BeatHint, -1);
  EXPECT_EQ(Pixel(cx, cy), before);
}

TEST_F(EditorTest, TheRulerAnswersTheBarAfterANearBoundary) {
  MakeSong({{0, 16}});
  AddAudio(Loud);
  AddAudio(Loud);
  OpenCanvas(965, 400);
  const int boundary = Canvas->BarsLeft + 5 * 120;  // between bars 4 and 5
  int area = AREA_NONE;
  for (int dx : {-3, 3}) {
    EXPECT_EQ(Canvas->HitTest(boundary + dx, 5, &area, false), 5) << dx;
    EXPECT_EQ(area, AREA_RULER);
  }
  EXPECT_EQ(Canvas->HitTest(boundary - 7, 5, &area, false), 4 | 113 << 16);
  // The first track row snaps 4 pixels either side, the others not at all.
  const int row0 = 1 + 14 + 17 + 27 + 10, row1 = row0 + 31;
  EXPECT_EQ(Canvas->HitTest(boundary - 3, row0, &area, false), 5);
  EXPECT_EQ(area, AREA_TRACK);
  EXPECT_EQ(Canvas->HitTest(boundary - 4, row0, &area, false), 4 | 116 << 16);
  EXPECT_EQ(Canvas->HitTest(boundary - 3, row1, &area, false), 4 | 117 << 16);
  EXPECT_EQ(area, AREA_TRACK + 1);
  EXPECT_EQ(Canvas->HitTest(boundary + 3, 1 + 14 + 5, &area, false), 5 | 3 << 16);
  EXPECT_EQ(area, AREA_BAR_ROW);
  EXPECT_EQ(Canvas->HitTest(boundary + 3, 1 + 31 + 5, &area, false), 5 | 3 << 16);
  EXPECT_EQ(area, AREA_CHORD_ROW);
  // Below the last line nothing; with rows scrolled away, below the last row only the bar.
  EXPECT_EQ(Canvas->HitTest(boundary + 3, 1 + 2 * Canvas->LineHeight + 5, &area, false), -1);
  Canvas->SetVerticalLayout(false);
  Canvas->ScrollTo(1, true, true);
  const int x = Canvas->BarsLeft + 2 * 120 + 3;
  EXPECT_EQ(Canvas->HitTest(x, row0, &area, false), 2 | 3 << 16);
  EXPECT_EQ(area, AREA_TRACK + 1);
  EXPECT_EQ(Canvas->HitTest(x, row1, &area, false), 2 | 3 << 16);
  EXPECT_EQ(area, AREA_NONE);
  EXPECT_EQ(Canvas->BeatAtX(29), 0);
  EXPECT_EQ(Canvas->BeatAtX(30), 1);
  EXPECT_EQ(Canvas->BeatAtX(119), 3);
  EXPECT_EQ(Canvas->BeatAtX(-1), -1);
}

TEST_F(EditorTest, BeatsFollowTheTimeSignature) {
  struct Case {
    MeterIndex meter;
    int beatWidth, lastBeat;
  };
  for (Case c : {Case{METER_4_4, 30, 3}, Case{METER_3_4, 40, 2}, Case{METER_2_4, 60, 1}, Case{METER_6_8, 60, 1}}) {
    SetTimeSignature(c.meter, false);
    MakeSong({{0, 4}});
    if (!Canvas) OpenCanvas();
    EXPECT_EQ(Canvas->BeatWidth, c.beatWidth) << c.meter;
    EXPECT_EQ(Canvas->BeatAtX(119), c.lastBeat) << c.meter;
    EXPECT_EQ(Canvas->BeatAtX(c.beatWidth), 1) << c.meter;
    SongOpus.Clear();
  }
}

TEST_F(EditorTest, TheHeaderAnswersItsRowsAndToggles) {
  MakeSong({{0, 8}});
  AddMidi(0, 0);
  AddAudio(Loud);
  OpenCanvas(965, 400, false);
  const int top = 1 + 58 + 31;  // row 1
  int area = AREA_NONE;
  EXPECT_EQ(Canvas->HitTest(30, top + 5, &area, true), top << 16);
  EXPECT_EQ(area, AREA_HEADER + 1);
  EXPECT_EQ(Canvas->HitTest(90, top + 20, &area, true), 86 | (top + 15) << 16);
  EXPECT_EQ(area, AREA_MUTE + 1);
  EXPECT_EQ(Canvas->HitTest(110, top + 20, &area, true), 101 | (top + 15) << 16);
  EXPECT_EQ(area, AREA_SOLO + 1);
  EXPECT_EQ(Canvas->HitTest(90, top + 20, &area, false), -1);
  EXPECT_EQ(area, AREA_NONE);
  EXPECT_EQ(Canvas->HitTest(30, 20, &area, true), -1);  // beside the bar and chord rows
}

TEST_F(EditorTest, RecordingBarsGrowTheView) {
  MakeSong({{0, 8}});
  AddAudio(Loud);
  OpenCanvas(965, 300, false);
  Canvas->AppendRecordingBar(8);
  EXPECT_EQ(Canvas->BarCount, 9);
  int min = 0, max = 0;
  Canvas->HScrollBar->GetRange(&min, &max);
  EXPECT_EQ(max, 8);  // nine columns: 965 - 5 pixels are whole bars
  Canvas->SetVerticalLayout(true);
  const int lines = Canvas->LineCount;
  Canvas->AppendRecordingBar(9);
  EXPECT_EQ(Canvas->BarCount, 10);
  EXPECT_EQ(Canvas->LineCount, (10 + 7) / 8);
  EXPECT_GE(Canvas->LineCount, lines - 1);
}

}  // namespace
