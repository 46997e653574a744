// What the canvas shows, by pixels: the bar row's gradients and marks, the play and edit
// cursors, peaks and notes, the texts of the bar row and the headers, and the chord labels.
#include "EditorFixture.h"
#include "SkinKit.h"
#include "Styleitem.h"

namespace {

using namespace model;

const TColor kGrid = RGB(22, 24, 27), kMark = RGB(247, 246, 246), kRed = RGB(255, 0, 0);
const TColor kRow = RGB(186, 185, 185), kRowSelected = RGB(216, 215, 215), kHighlight = RGB(255, 255, 255);
const TColor kPeak = RGB(75, 148, 147), kPeakSelected = RGB(15, 229, 226);
const TColor kNumberText = RGB(156, 170, 189);
const TColor kNormal[17] = {RGB(22, 24, 27), RGB(64, 69, 76), RGB(44, 48, 55), RGB(42, 46, 53), RGB(41, 44, 51),
                            RGB(39, 42, 48), RGB(37, 40, 46), RGB(35, 38, 43), RGB(33, 35, 40), RGB(31, 32, 37),
                            RGB(28, 30, 34), RGB(26, 28, 32), RGB(24, 25, 29), RGB(23, 24, 26), RGB(21, 22, 24),
                            RGB(19, 20, 22), RGB(22, 24, 27)};
const TColor kSelected[17] = {RGB(152, 152, 152), RGB(145, 144, 144), RGB(135, 134, 134), RGB(125, 123, 123),
                              RGB(112, 111, 111), RGB(99, 98, 98),    RGB(86, 84, 84),    RGB(73, 71, 71),
                              RGB(62, 60, 60),    RGB(50, 49, 49),    RGB(39, 37, 38),    RGB(32, 29, 30),
                              RGB(30, 28, 29),    RGB(29, 27, 28),    RGB(29, 26, 27),    RGB(28, 25, 26),
                              RGB(27, 24, 25)};
// Vertical layout, first line: bar b starts at 7 + 120 b; the bar row at 15, the chord row at
// 32, the first track row's separator at 59.
constexpr int kBarRow = 15, kChordRow = 32, kRows = 59;
int BarX(int bar) { return 7 + 120 * bar; }

int32_t Level(int level) { return level << 16 | level; }

// The bar row's font, and the gradient under its texts (from the row's fifth line).
TFont NumberFont() {
  TFont font;
  font.SetName(u"SimHei");
  font.SetSize(FontSize8);
  font.SetColor(kNumberText);
  return font;
}
void UnderBarText(TCanvas* c) {
  for (int i = 0; i < 13; ++i) {
    c->Brush()->Color = kNormal[4 + i];
    c->FillRect(TRect(0, i, 60, i + 1));
  }
}

class PaintTest : public EditorTest {
 protected:
  std::function<TColor(int, int)> Pixels() {
    Paint();
    return [this](int x, int y) {
      TPoint o = Canvas->WindowOffset();
      uint32_t p = Application->WindowPixels(Main)->Pixel(o.X + x, o.Y + y) & 0xFFFFFF;
      return RGB(int(p >> 16), int((p >> 8) & 255), int(p & 255));
    };
  }
};

TEST_F(PaintTest, TheBarRowShowsItsGradientsAndTheStyleSelectionsMarks) {
  MakeSong({{0, 8}});
  OpenCanvas(965, 300, true, VIEW_STYLE);
  Canvas->SetBarSelection(2, 4);
  auto pixel = Pixels();
  for (int i = 1; i < 17; ++i) {
    EXPECT_EQ(pixel(BarX(3) + 60, kBarRow + i), kSelected[i]) << "selected, line " << i;
    EXPECT_EQ(pixel(BarX(1) + 60, kBarRow + i), kNormal[i]) << "normal, line " << i;
  }
  EXPECT_EQ(pixel(BarX(3) + 60, kBarRow), kMark);
  EXPECT_EQ(pixel(BarX(1) + 60, kBarRow), kGrid);
  // Mark lines at the left of bar 2 (down the chord row too) and the right of bar 4.
  EXPECT_EQ(pixel(BarX(2), kChordRow + 10), kMark);
  EXPECT_EQ(pixel(BarX(4) + 120, kBarRow + 8), kMark);
  EXPECT_EQ(pixel(BarX(3) + 120, kBarRow + 8), kGrid);
  EXPECT_NE(pixel(BarX(3), kChordRow + 10), kMark);
  // With a row selected the style view shows no bar marks.
  Canvas->SetViewMode(VIEW_TRACK);
  EXPECT_EQ(Pixels()(BarX(3) + 60, kBarRow + 1), kNormal[1]);
}

TEST_F(PaintTest, ThePlayCursorShowsItsHeadAndLine) {
  MakeSong({{0, 8}});
  OpenCanvas(965, 300);
  Canvas->SetPlayCursor(1, 40);
  auto pixel = Pixels();
  const int cx = BarX(1) + 40;
  EXPECT_EQ(pixel(cx, kChordRow + 10), kRed);
  EXPECT_EQ(pixel(cx + 1, kChordRow + 10), pixel(cx + 2, kChordRow + 10));
  TBitmap head;
  ASSERT_TRUE(controls::LoadArt(head, "imgPlayCursor"));
  head.Surface()->Flush();
  uint32_t p = head.ScanLine(4)[5] & 0xFFFFFF;
  EXPECT_EQ(pixel(cx, kBarRow - 8 + 4), RGB(int(p >> 16), int((p >> 8) & 255), int(p & 255)));
  // Moved on, the old place shows the row again.
  Canvas->SetPlayCursor(2, 0);
  EXPECT_NE(Pixels()(cx, kChordRow + 10), kRed);
}

TEST_F(PaintTest, PeaksInsideTheRangeOfTheSelectedRowAreLit) {
  MakeSong({{0, 8}});
  AddAudio([](int, int) { return Level(16384); });
  OpenCanvas(965, 300);
  Canvas->SelectTrack(0, 1, 0, true);
  Canvas->SetTrackRange(1, 0, 2, 0, false);
  auto pixel = Pixels();
  const int mid = kRows + 1 + 16;  // 7 pixels up, 7 down
  EXPECT_EQ(pixel(BarX(1) + 60, mid), kPeakSelected);
  EXPECT_EQ(pixel(BarX(1) + 60, mid - 7), kPeakSelected);
  EXPECT_EQ(pixel(BarX(1) + 60, mid - 8), kHighlight);
  EXPECT_EQ(pixel(BarX(3) + 60, mid), kPeak);
  EXPECT_EQ(pixel(BarX(3) + 60, mid - 8), kRowSelected);
  EXPECT_EQ(pixel(BarX(1) + 60, mid + 6), kPeakSelected);  // the line ends before its end point
  EXPECT_EQ(pixel(BarX(1) + 60, mid + 7), kHighlight);
  // A slot at the peak scale's top or beyond it draws nothing there.
  SongAudio->Track(1)->bars[4]->slots[10] = int32_t(0x80008001u);
  SongAudio->Track(1)->bars[4]->slots[11] = int32_t(0x80000000u);
  Canvas->InvalidateBar(4, 0, 120, ROW_TRACKS);
  pixel = Pixels();
  EXPECT_EQ(pixel(BarX(4) + 10, mid), kRowSelected);
  EXPECT_EQ(pixel(BarX(4) + 11, mid + 10), kPeak);  // 32768 high, 0 low: drawn downwards
}

TEST_F(PaintTest, NotesOfOnePitchLieAtTheRowsFootAndATrackWithoutNotesIsBare) {
  MakeSong({{0, 8}});
  TMidiTrack* one = AddMidi(0, 0);
  AddMidi(1, 0);
  OpenCanvas(965, 300, false);
  AddNote(one, 60, 0, 100);
  AddNote(one, 60, 130, 200);
  Canvas->InvalidateVisibleBars(ROW_TRACKS);
  auto pixel = Pixels();
  const int row0 = kRows + 1, row1 = row0 + 31, x0 = Canvas->BarsLeft;
  const TColor note = TColor(NoteColor(100));
  EXPECT_EQ(pixel(x0 + 50, row0 + 28), note);
  EXPECT_EQ(pixel(x0 + 150, row0 + 28), note);
  EXPECT_EQ(pixel(x0 + 110, row0 + 28), kRow);
  for (int y = 0; y < 30; ++y) EXPECT_EQ(pixel(x0 + 50, row1 + y), kRow) << y;
  // The selected row's range lights its notes.
  Canvas->SelectTrack(0, 0, 0, true);
  Canvas->SetTrackRange(0, 0, 0, 119, false);
  pixel = Pixels();
  EXPECT_EQ(pixel(x0 + 50, row0 + 28), kPeakSelected);
  EXPECT_EQ(pixel(x0 + 150, row0 + 28), note);
}

TEST_F(PaintTest, TheEditCursorShowsInItsRowAmongTheScrolledRows) {
  MakeSong({{0, 8}});
  for (int i = 0; i < 6; ++i) AddAudio([](int, int) { return 0; });
  for (int i = 1; i <= 6; ++i) SongAudio->Track(i)->bars[7]->slots[0] = Level(100);  // bars, silent
  OpenCanvas(965, 2 + 58 + 3 * 31);
  Canvas->SetVerticalLayout(false);
  ASSERT_EQ(Canvas->VisibleRows, 3);
  Canvas->SelectTrack(3, 1, 50, true);
  EXPECT_EQ(Canvas->FirstRow, 1);  // scrolled so that it is the last visible row
  Canvas->ScrollTo(2, true, true);
  auto pixel = Pixels();
  const int x = Canvas->BarsLeft + 120 + 50;
  const int second = kRows + 31;  // the second visible row
  EXPECT_EQ(pixel(x, second + 10), RGB(228, 123, 249));
  EXPECT_NE(pixel(x, kRows + 10), RGB(228, 123, 249));
  EXPECT_NE(pixel(x, second + 31 + 10), RGB(228, 123, 249));
  // Moved within the row, the line moves at once.
  Canvas->SelectTrack(3, 1, 70, false);
  TPoint o = Canvas->WindowOffset();
  auto shown = Application->WindowPixels(Main);
  EXPECT_EQ(shown->Pixel(o.X + x + 20, o.Y + second + 10) & 0xFFFFFF, 0xE47BF9u);
  EXPECT_NE(Pixels()(x, second + 10), RGB(228, 123, 249));
}

TEST_F(PaintTest, KeyLabelsAndBarNumbersAreTheCanvasTexts) {
  MakeSong({{0, 4, 7}, {0, 4, 3}}, 7);
  OpenCanvas(965, 300);
  auto pixel = Pixels();
  // Each text at (x + 8, bar row + 4).
  EXPECT_TRUE(SameText(pixel, BarX(0) + 8, kBarRow + 4, 60, 13, u"1 = G", NumberFont(), UnderBarText));
  EXPECT_TRUE(SameText(pixel, BarX(1) + 8, kBarRow + 4, 60, 13, u"2", NumberFont(), UnderBarText));
  EXPECT_TRUE(SameText(pixel, BarX(4) + 8, kBarRow + 4, 60, 13, u"1 = bE", NumberFont(), UnderBarText));
  EXPECT_TRUE(SameText(pixel, BarX(5) + 8, kBarRow + 4, 60, 13, u"6", NumberFont(), UnderBarText));
}

TEST_F(PaintTest, ALongTrackNameIsCutTwoCharactersAtATime) {
  MakeSong({{0, 4}});
  AddMidi(0, 81);  // "合成主音2(锯齿波)"
  OpenCanvas(965, 300, false);
  TFont font;
  font.SetName(u"Tahoma");
  font.SetSize(FontSize9);
  font.SetColor(RGB(52, 56, 62));
  const UnicodeString name = u"1 " + GetInstrumentName(0xFF, 0, 81);
  TBitmap measure;
  measure.SetSize(1, 1);
  measure.Canvas()->Font()->Assign(font);
  const int room = 120 - 4 - 16 - 28;
  ASSERT_GT(measure.Canvas()->TextWidth(name), room);
  UnicodeString cut = name;
  while (measure.Canvas()->TextWidth(cut) > room) cut = cut.substr(0, cut.size() >= 2 ? cut.size() - 2 : 0);
  cut += u"...";
  EXPECT_EQ(Canvas->FitHeaderName(measure.Canvas(), name), cut);
  auto plain = [](TCanvas* c) {
    c->Brush()->Color = kRow;
    c->FillRect(TRect(0, 0, 92, 12));
  };
  EXPECT_TRUE(SameText(Pixels(), 24, kRows + 1 + 2, 92, 12, cut, font, plain));
  // A short name stays whole.
  EXPECT_EQ(Canvas->FitHeaderName(measure.Canvas(), u"2 Piano"), u"2 Piano");
}

TEST_F(PaintTest, EqualChordsShareOneLabel) {
  MakeSong({{0, 4, 0}}, 0);
  tagBar* b = Bar(0);
  const uint8_t roots[4] = {0, 0, 5, 5};  // C C F F in C: I at beat 0, IV at beat 2
  for (int k = 0; k < 4; ++k) b->root[k] = roots[k], b->type[k] = 0;
  OpenCanvas(965, 300, true, VIEW_CHORD);
  TPngImage i, v;
  ASSERT_TRUE(controls::LoadArt(i, "chordI"));
  ASSERT_TRUE(controls::LoadArt(v, "chordV"));
  const TColor cell = GetSegmentColor(0, 0, false);
  // Box of beat b from 7 + 30 b, its top at 32 + 4; degree I is 8 wide, IV 18, centred in 30.
  const int left = BarX(0) + 1, top = kChordRow;
  EXPECT_TRUE(SameDrawing(Pixels(), left, top, 119, 27, [&](TCanvas* c) {
    c->Brush()->Color = cell;
    c->FillRect(TRect(0, 0, 119, 27));
    c->Draw(BarX(0) + 11 - left, 4 + 3, &i);
    c->Draw(BarX(0) + 60 + 6 - left, 4 + 3, &i);
    c->Draw(BarX(0) + 60 + 6 + 8 - left, 4 + 3, &v);
  }));
  // The beat of the selection's start has its label even inside a run.
  Canvas->SetChordSelection(0, 1, 0, 1);
  EXPECT_FALSE(SameDrawing(Pixels(), BarX(0) + 30 + 4, top + 4, 22, 18, [&](TCanvas* c) {
    c->Brush()->Color = cell;
    c->FillRect(TRect(0, 0, 22, 18));
  }));
}

TEST_F(PaintTest, AnUnsetKeyOrChordDrawsNothing) {
  MakeSong({{0, 2, 0}}, -1);
  Bar(0)->key = 0xFF;
  Bar(1)->root[0] = 0xFF;
  OpenCanvas(965, 300, true, VIEW_CHORD);
  const TColor cell = GetSegmentColor(0, 0, false);
  auto pixel = Pixels();
  for (int bar : {0, 1})
    EXPECT_TRUE(SameDrawing(pixel, BarX(bar) + 1, kChordRow + 4, 30, 18, [&](TCanvas* c) {
      c->Brush()->Color = cell;
      c->FillRect(TRect(0, 0, 30, 18));
    })) << bar;
  EXPECT_TRUE(SameText(pixel, BarX(0) + 8, kBarRow + 4, 60, 13, u"1", NumberFont(), UnderBarText));
}

}  // namespace
