// How the canvas draws the song, the drag images, and the repaint under a moving drag. Painting
// reads the model and the canvas's fields and changes neither.
#include <algorithm>
#include <cstdio>

#include "AudioTrack.h"
#include "Compose.h"
#include "ContentPanelUnit.h"
#include "Globalunit.h"
#include "MainFormUnit.h"
#include "MidiTrack.h"
#include "SkinKit.h"
#include "StylePanel.h"
#include "Styleitem.h"

using namespace model;

namespace {

const TColor kBackground = RGB(52, 56, 62);   // client background; header text
const TColor kFrame = RGB(29, 31, 35);        // outer frames; drag image background
const TColor kHeaderColumn = RGB(58, 62, 69);
const TColor kGrid = RGB(22, 24, 27);         // bar and row lines
const TColor kNumberText = RGB(156, 170, 189);
const TColor kMark = RGB(247, 246, 246);      // style-view marks, drop marker outline
const TColor kCursorRed = RGB(255, 0, 0);     // play cursor; clipboard frames
const TColor kEditCursor = RGB(228, 123, 249);
const TColor kDropFill = RGB(225, 236, 255);
const TColor kRow = RGB(186, 185, 185);
const TColor kRowSelected = RGB(216, 215, 215);
const TColor kHighlight = RGB(255, 255, 255);
const TColor kPeak = RGB(75, 148, 147);
const TColor kPeakSelected = RGB(15, 229, 226);
const TColor kLetterText = RGB(60, 43, 23);
const TColor kDragText = RGB(201, 214, 229);
// The chord selection's frame: the outer line, the light inner bottom and right, the shaded
// inner top and left, from the outside in.
const TColor kChordFrame = RGB(227, 24, 19), kChordLight = RGB(230, 226, 217);
// Indexed with i - 1 by the frame loop in PaintChordCell, whose i runs from 1 to 3 there.
const TColor kChordShade[3] = {RGB(110, 108, 105), RGB(140, 138, 135), RGB(170, 168, 165)};
// Toggles: hovered and on, hovered and off, on, off.
const TColor kToggleHotOn = RGB(250, 244, 213), kToggleHotOff = RGB(216, 215, 215);
const TColor kToggleOn = RGB(248, 235, 159), kToggleOff = RGB(186, 185, 185);
const uint8_t kDragAlpha = 135;

// One colour for each pixel line of the bar row, top line first. PaintBarRowCell indexes it up to
// BarRowHeight - 1, so BarRowHeight must not exceed 17 unless both tables grow with it.
const TColor kBarRow[17] = {RGB(22, 24, 27), RGB(64, 69, 76), RGB(44, 48, 55), RGB(42, 46, 53), RGB(41, 44, 51),
                            RGB(39, 42, 48), RGB(37, 40, 46), RGB(35, 38, 43), RGB(33, 35, 40), RGB(31, 32, 37),
                            RGB(28, 30, 34), RGB(26, 28, 32), RGB(24, 25, 29), RGB(23, 24, 26), RGB(21, 22, 24),
                            RGB(19, 20, 22), RGB(22, 24, 27)};
const TColor kBarRowSelected[17] = {
    RGB(152, 152, 152), RGB(145, 144, 144), RGB(135, 134, 134), RGB(125, 123, 123), RGB(112, 111, 111),
    RGB(99, 98, 98),    RGB(86, 84, 84),    RGB(73, 71, 71),    RGB(62, 60, 60),    RGB(50, 49, 49),
    RGB(39, 37, 38),    RGB(32, 29, 30),    RGB(30, 28, 29),    RGB(29, 27, 28),    RGB(29, 26, 27),
    RGB(28, 25, 26),    RGB(27, 24, 25)};

// Indexed by a key value, so check it with KeySet first: 0xFF and -1 both stand for no key in this
// code.
const char16_t* const kKeyNames[12] = {u"C", u"bD", u"D", u"bE", u"E", u"F", u"#F", u"G", u"bA", u"A", u"bB", u"B"};

bool KeySet(int key) { return key >= 0 && key < 12; }

// RGB() keeps red in the lowest byte, while scan line pixels want alpha on top and blue lowest.
// RGB(52, 56, 62) becomes 0xFF34383E, with alpha forced to opaque.
uint32_t Packed(TColor c) { return 0xFF000000u | uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c); }

// Writes the pixels directly instead of through the canvas. Flush has to come before the first
// write and MarkDirty after the last, the same bracket BeginDragImage uses for its own pixel
// loops.
void FillBitmap(TBitmap* b, TColor c) {
  b->Surface()->Flush();
  for (int y = 0; y < b->Height(); ++y) std::fill(b->ScanLine(y), b->ScanLine(y) + b->Width(), Packed(c));
  b->Surface()->MarkDirty();
}

// The two peak halves of a level slot, and whether it is drawn at all.
bool SlotPeaks(int32_t v, uint32_t* low, uint32_t* high, bool allowHalfScale) {
  // An empty slot leaves low and high unset, so callers must test the result before they read
  // them. A value such as 0x40002000 splits into high 16384 and low 8192.
  if (v == 0) return false;
  *high = uint32_t(v) >> 16;
  *low = uint32_t(v) & 0xFFFF;
  // High values above 32768 are rejected in both modes. Exactly 32768 passes only if the caller
  // allows it and low is no larger than that: the canvas does, the drag image does not.
  return *high < 32768 || (allowHalfScale && *high == 32768 && *low <= 32768);
}

}  // namespace

// ---- Drawing helpers ----

void TContentPanel::VLine(int x, int y0, int y1, TColor c) {
  // The range is half open: y1 itself is not painted, and an empty or reversed range draws
  // nothing. Callers that want the end pixel pass y1 + 1.
  if (y1 > y0) FillLogicalRect(Canvas()->Handle(), TRect(x, y0, x + 1, y1), c);
}

void TContentPanel::HLine(int x0, int x1, int y, TColor c) {
  if (x1 > x0) FillLogicalRect(Canvas()->Handle(), TRect(x0, y, x1, y + 1), c);
}

// Solid upright and level lines become one pixel wide fills, in either direction of the
// coordinates. Dotted or slanted ones go through the canvas pen. The gaps colour matters only for
// dotted lines.
void TContentPanel::PenLine(int x0, int y0, int x1, int y1, TColor c, bool dotted, TColor gaps) {
  TCanvas* cv = Canvas();
  if (!dotted) {
    if (x0 == x1) return VLine(x0, std::min(y0, y1), std::max(y0, y1), c);
    if (y0 == y1) return HLine(std::min(x0, x1), std::max(x0, x1), y0, c);
  }
  // Callers go on painting with their own brush, so its style and colour are put back at the end.
  // The pen is left solid but keeps the new colour.
  TBrushStyle style = cv->Brush()->Style;
  TColor brush = cv->Brush()->Color;
  cv->Pen()->Color = c;
  cv->Pen()->Style = dotted ? psDot : psSolid;
  // With a solid brush the spaces between the dots are filled in its colour; a clear brush would
  // let the background through.
  cv->Brush()->Style = bsSolid;
  cv->Brush()->Color = gaps;
  cv->MoveTo(x0, y0);
  cv->LineTo(x1, y1);
  cv->Pen()->Style = psSolid;
  cv->Brush()->Style = style;
  cv->Brush()->Color = brush;
}

// ---- Background and paint ----

void TContentPanel::WMEraseBkgnd(TMessage& m) {
  if (HDC dc = reinterpret_cast<HDC>(m.WParam)) {
    controls::TDCCanvas c(dc);
    const TRect client = ClientRect();
    c.Brush()->Style = bsSolid;
    c.Brush()->Color = kBackground;
    c.FillRect(client);
    c.Brush()->Color = kFrame;
    c.FrameRect(client);
    // The column is painted only when the bars begin exactly at HeaderWidth in the one-line
    // layout. The stacked layout has no header column.
    if (!VerticalLayout && BarsLeft == HeaderWidth) {
      TRect header(0, 0, HeaderWidth, client.Bottom);
      c.Brush()->Color = kHeaderColumn;
      c.FillRect(header);
      c.Brush()->Color = kFrame;
      c.FrameRect(header);
    }
  }
  // A nonzero result tells Windows that the background is done, so it does not erase again.
  m.Result = 1;
}

// The drag image goes on last, so it lies over everything PaintContent drew. DragPos is in screen
// coordinates and is converted on each paint; UpdateDropTarget invalidates the rectangle at the
// same converted position.
void TContentPanel::Paint() {
  PaintContent();
  if (!DragActive || !DragImage) return;
  TGraphic* image = DragImage->Picture()->Graphic();
  if (!image || image->Empty()) return;
  TPoint p = ScreenToClient(DragPos);
  Canvas()->Draw(p.X, p.Y, image, kDragAlpha);
}

// A melody stage keeps a key in each bar, other stages one key for all their bars. The result is
// -1 both for a bar outside the stages and for a stored key outside 0 to 11.
int TContentPanel::KeyAtBar(int bar) const {
  int first = 0;
  int s = FindStageOfBar(bar, &first);
  if (s < 0) return -1;
  const tagOpusStage* stage = SongOpus.stages[size_t(s)];
  uint8_t key = stage->IsMelodyStage() ? stage->bars[size_t(bar - first)]->key : stage->key;
  return KeySet(key) ? key : -1;
}

// Works line by line: first the track rows, then column by column the bar row, chord cell, edges,
// cursors and drop marker, each painting over what came before. Only lines, rows and columns that
// meet the clip rectangle are visited.
void TContentPanel::PaintContent() {
  const bool stages = HasStages();
  if (!stages && ShownRows.empty()) return;
  TCanvas* cv = Canvas();
  const TRect clip = cv->ClipRect();
  const int L = clip.Left, T = clip.Top, R = clip.Right, B = clip.Bottom;
  const int H = ClientHeight();

  // The one-line layout keeps 0 and 1, a single line. In the stacked layout a last line counts
  // only if more than two pixels of it reach into the clip.
  int lineFrom = 0, lineTo = 1;
  if (VerticalLayout) {
    lineFrom = std::max(0, (T - MarginTop) / LineHeight);
    lineTo = (B - MarginTop) / LineHeight + ((B - MarginTop) % LineHeight > 2 ? 1 : 0);
  }
  const int colFrom = std::max(0, (L - BarsLeft) / BarWidth);
  // A partly covered column counts as well. If BarWidth were 120 and the clip ran from 130 to 250
  // past BarsLeft, colFrom would be 1 and colTo would go from 2 to 3, so columns 1 and 2 are
  // drawn.
  int colTo = std::max(0, (R - BarsLeft) / BarWidth);
  if (colTo < BarsPerLine && (R - BarsLeft) % BarWidth > 0) ++colTo;
  colTo = std::min(colTo, BarsPerLine);
  if (colTo <= colFrom) return;

  // A range with one end only reaches the song's start or end.
  m_paintSelStart = m_paintSelEnd = -1;
  // Both ends are counted in bar units from the start of the song and stay -1 without a selection,
  // which PaintTrackRow and PaintAudioCells test for. They must be set before the first row is
  // painted. If BarUnits were 120, bar 2 at position 30 would give 270.
  if (SelFirstBar >= 0 || SelLastBar >= 0) {
    m_paintSelStart = SelFirstBar >= 0 ? SelFirstBar * BarUnits + std::max(SelFirstPos, 0) : 0;
    m_paintSelEnd = SelLastBar >= 0 ? SelLastBar * BarUnits + std::max(SelLastPos, 0) : (BarCount - 1) * BarUnits + BarUnits - 1;
  }

  if (ClipRegion) SelectClipRgn(cv->Handle(), ClipRegion);
  // The marks run through the full height of the bars, so they apply only when no single row is
  // selected.
  const bool styleMarks = ViewMode == VIEW_STYLE && SelRow < 0;
  // Distance from the top of the bar row to the first track row; without stages there is no chord
  // row to step over.
  const int rowsBelow = BarRowHeight + (stages ? ChordRowHeight : 0);

  for (int line = lineFrom + FirstLine; line < lineTo + FirstLine && line < LineCount; ++line) {
    const int top = LineTop(line - FirstLine), yBar = top + CursorBandHeight;
    // Lowest y for the upright lines and cursors. Rows scrolled off the top shorten the content,
    // so their height is taken away from it.
    const int limit = std::min(H - MarginBottom, yBar + ContentHeight - FirstRow * TrackRowHeight);
    const int lineStart = VerticalLayout ? line * BarsPerLine : FirstBar;
    const int firstBar = lineStart + colFrom;
    if (firstBar >= BarCount) break;
    // Starts from the key in force just before the first drawn bar. Without this, a repaint that
    // begins in the middle of a line would compare against the wrong key and show a key label
    // where a full repaint shows a number.
    int key = firstBar > 0 ? KeyAtBar(firstBar - 1) : ::SongKey;
    const int xEnd = BarsLeft + BarWidth * std::min(BarsPerLine, BarCount - lineStart);
    const int drawn = std::min(colTo - colFrom, BarCount - firstBar);
    const int firstX = BarsLeft + colFrom * BarWidth;

    if (!ShownRows.empty()) {
      // The header is repainted only if the clip reaches into its column. In that case colFrom is
      // 0, which PaintTrackRow relies on when it moves x to BarsLeft.
      const bool header = !VerticalLayout && L < BarsLeft - 4;
      int rowFrom = 0, rowTo = RowCount();
      const int rowsTop = yBar + rowsBelow;
      if (!VerticalLayout) {
        // Scrolling by rows exists only in this layout: FirstRow turns a position on screen into
        // an index into ShownRows. A stacked line starts with all rows and leaves it to the y < B
        // test to stop.
        rowFrom = std::max(0, (T - rowsTop) / TrackRowHeight) + FirstRow;
        int below = B - rowsTop;
        rowTo = std::min(RowCount(), below / TrackRowHeight + (below % TrackRowHeight > 0 ? 1 : 0) + FirstRow);
      }
      int y = rowsTop + (rowFrom - FirstRow) * TrackRowHeight;
      for (int r = rowFrom; r < rowTo && y < B; ++r, y += TrackRowHeight) {
        // Without a chord row above it, the first visible row gets no line on its top edge.
        if (stages || r != FirstRow) {
          if (header) HLine(4, BarsLeft - 4, y, kGrid);
          HLine(firstX + 1, xEnd, y, kGrid);
        }
        // An x of 4 asks for the header as well as the cells. The row starts one pixel down to
        // keep the grid line just drawn.
        PaintTrackRow(firstBar, drawn, header ? 4 : firstX, y + 1, r);
      }
    }

    // Set after the rows, because their headers change the font. Once per line is enough:
    // PaintChordLabel puts the font back when it has drawn a letter.
    cv->Font()->SetName(u"SimHei");
    cv->Font()->SetSize(FontSize8);
    cv->Font()->SetStyle(0);
    cv->Font()->SetColor(kNumberText);
    VLine(BarsLeft, yBar, limit, kGrid);
    // The running key through the stages walked so far on this line.
    int stageFirst = 0, stage = -1;
    for (int c = colFrom; c < colTo; ++c) {
      const int bar = lineStart + c;
      if (bar >= BarCount) break;
      const int x = BarsLeft + c * BarWidth;
      const bool inSel = SelFirstBar >= 0 && bar >= SelFirstBar && bar <= SelLastBar;
      const bool inClip = ClipFirstBar >= 0 && bar >= ClipFirstBar && bar <= ClipLastBar;
      // The left mark is dotted for the clipboard and solid for the selection; if both start at
      // this bar, the clipboard's wins.
      if (styleMarks && (bar == SelFirstBar || bar == ClipFirstBar))
        PenLine(x, yBar, x, limit, kMark, bar == ClipFirstBar, clBlack);
      const bool selected = styleMarks && (inSel || inClip);
      // Starts one pixel right of x so that the left mark survives, and runs through x + BarWidth,
      // the column where the right edge is drawn further down.
      PaintBarRowCell(x + 1, x + BarWidth + 1, yBar, selected);
      PenLine(x + 1, yBar, x + BarWidth, yBar, selected ? kMark : kGrid, selected && inClip, clBlack);

      stage = stages ? FindStageOfBar(bar, &stageFirst) : -1;
      bool keyLabel = false;
      if (stage >= 0) {
        const tagOpusStage* s = SongOpus.stages[size_t(stage)];
        // Outside melody stages only the first bar states a key; 0xFF for the others fails KeySet
        // and leaves the running key alone.
        int own = s->IsMelodyStage() ? s->bars[size_t(bar - stageFirst)]->key : (bar == stageFirst ? s->key : 0xFF);
        // Bar 0 shows its key whenever there is a valid one, later bars only where the key
        // changes. Bar keys 0, 0, 7 give "1 = C", "2", "1 = G".
        if (bar == 0) {
          if (KeySet(own) && own != key) key = own;
          keyLabel = KeySet(key);
        } else if (KeySet(own) && own != key) {
          key = own;
          keyLabel = true;
        }
      } else if (bar == 0) {
        keyLabel = KeySet(key);
      }
      // A clear brush keeps the shaded bar row visible behind the text.
      cv->Brush()->Style = bsClear;
      cv->TextOut(x + 8, yBar + 4, keyLabel ? UnicodeString(u"1 = ") + kKeyNames[key] : vcl::FromUtf8(std::to_string(bar + 1)));
      cv->Brush()->Style = bsSolid;
      if (stage >= 0) PaintChordCell(bar, stage, stageFirst, x, yBar + BarRowHeight);

      // The right edge takes the mark colour only at the last bar of the selection or clipboard,
      // again dotted for the clipboard.
      const bool edgeMark = styleMarks && (bar == SelLastBar || bar == ClipLastBar);
      const TColor edge = edgeMark ? kMark : kGrid;
      const bool edgeDotted = edgeMark && bar == ClipLastBar;
      PenLine(x + BarWidth, yBar, x + BarWidth, yBar + BarRowHeight, edge, edgeDotted, clBlack);
      // The end of a line or of the song closes the whole height, while bars in between have their
      // edge only through the chord row.
      if (c == BarsPerLine - 1 || bar == BarCount - 1)
        PenLine(x + BarWidth, yBar + BarRowHeight, x + BarWidth, yBar + ContentHeight, edge, edgeDotted, clBlack);
      else if (stages)
        PenLine(x + BarWidth, yBar + BarRowHeight, x + BarWidth, yBar + BarRowHeight + ChordRowHeight, edge,
                edgeDotted, clBlack);

      if (bar == PlayCursorBar) {
        const int cx = x + PlayCursorPos;
        // The head of the cursor is drawn only if it fits the clip at both sides and at the top.
        // The line below has its own, looser test, so it can appear without the head.
        if (m_imgPlayCursor && cx - 5 >= L && cx + 5 < R && yBar - 8 >= T) cv->Draw(cx - 5, yBar - 8, m_imgPlayCursor);
        if (cx >= L && cx < R) VLine(cx, yBar + 1, limit, kCursorRed);
      }
      if (::SelectedAudioTrack >= 0 && bar == CursorBar) {
        // The result is used as a row number counted from 1, so zero or less draws nothing, as
        // does a row scrolled off above FirstRow.
        const int ex = x + CursorPos, n = FindShowTrack(1, ::SelectedAudioTrack);
        if (n > 0 && n - 1 >= FirstRow && ex >= L && ex < R) {
          const int ry = yBar + rowsBelow + (n - 1 - FirstRow) * TrackRowHeight;
          VLine(ex, ry, ry + TrackRowHeight, kEditCursor);
        }
      }
      if (yBar + ContentHeight <= limit) HLine(x, x + BarWidth, yBar + ContentHeight, kGrid);
      // The marker straddles the boundary in two halves of 10 pixels. For InsertMarkBar 3, bar 2
      // paints its last 10 pixels and bar 3 its first 10. At the song's end only the half in the
      // last bar appears, and at a line break the halves lie on different lines.
      if (DragActive && InsertMarkBar >= 0 && (bar == InsertMarkBar || bar == InsertMarkBar - 1)) {
        const int bottom = std::min(yBar + ContentHeight - 1, limit);
        const int from = bar == InsertMarkBar ? x : x + BarWidth - 10, to = from + 10;
        FillLogicalRect(cv->Handle(), TRect(from, yBar, to, bottom), kDropFill);
        HLine(from, to, yBar, kMark);
        HLine(from, to, bottom - 1, kMark);
        VLine(bar == InsertMarkBar ? x + 10 : x + BarWidth - 10, yBar, bottom, kMark);
      }
    }
  }
  // Drops ClipRegion from the canvas again, so the drag image that Paint draws next is not cut by
  // it.
  SelectClipRgn(cv->Handle(), nullptr);
}

void TContentPanel::PaintBarRowCell(int xFrom, int xTo, int y, bool selected) {
  const TColor* g = selected ? kBarRowSelected : kBarRow;
  for (int i = 0; i < BarRowHeight; ++i) HLine(xFrom, xTo, y + i, g[i]);
}

// Paints from the back forwards: the stage's colour, the frame of the selection, the frame of the
// clipboard, then the chord labels. The cell belongs to one bar, so frames that span several bars
// are put together from the calls for each.
void TContentPanel::PaintChordCell(int bar, int stage, int stageFirst, int x, int y) {
  const tagOpusStage* s = SongOpus.stages[size_t(stage)];
  TCanvas* cv = Canvas();
  const TColor brush = cv->Brush()->Color;
  if (s->kind >= 0 && s->kind <= 3) {
    int n = s->variant;
    bool step = true;
    // In this mode the number of parts takes the place of the variant, and the first part's source
    // channel decides step. The empty test guards the access to parts[0].
    if (::SegColorMode == 1) {
      n = int(s->parts.size());
      step = !s->parts.empty() && s->parts[0]->srcChannel == 9;
    }
    FillLogicalRect(cv->Handle(), TRect(x + 1, y, x + BarWidth, y + ChordRowHeight), GetSegmentColor(s->kind, n, step));
  }
  // Kept at 1 or more, whatever the meter says. For the span below, assuming 4 beats of 30 pixels,
  // a selection ending on beat 2 has its right end at x + 90; one ending on beat 3 stops at x +
  // 119, a pixel short of the bar's edge.
  const int beats = std::max(::MeterBeats, 1);
  // The left and right end of the selection or the clipboard mark inside this bar.
  auto span = [&](int firstBar, int firstBeat, int lastBar, int lastBeat, int* left, int* right) {
    *left = x + (bar == firstBar ? firstBeat * BeatWidth : 0);
    *right = bar == lastBar ? x + (lastBeat + 1) * BeatWidth - (lastBeat == beats - 1 ? 1 : 0) : x + BarWidth;
  };
  const int top = y, bottom = y + ChordRowHeight - 1;
  if (ViewMode == VIEW_CHORD && SelFirstBar >= 0 && bar >= SelFirstBar && bar <= SelLastBar) {
    int left, right;
    span(SelFirstBar, SelFirstBeat, SelLastBar, SelLastBeat, &left, &right);
    // Four rectangles, each one pixel further in. The upright sides are drawn only in the first
    // and last bar, so a selection over several bars reads as one frame.
    for (int i = 0; i < 4; ++i) {
      const int l = left + i, t = top + i, r = right - i, b = bottom - i;
      if (i == 0) {
        HLine(l, r + 1, b, kChordFrame);
        HLine(l, r + 1, t, kChordFrame);
        if (bar == SelLastBar) VLine(r, t, b + 1, kChordFrame);
        if (bar == SelFirstBar) VLine(l, t, b + 1, kChordFrame);
        continue;
      }
      if (i == 1) {
        HLine(l, r + 1, b, kChordLight);
        if (bar == SelLastBar) VLine(r, t, b + 1, kChordLight);
      }
      HLine(l, r + 1, t, kChordShade[i - 1]);
      if (bar == SelFirstBar) VLine(l, t, b + 1, kChordShade[i - 1]);
    }
  }
  if (ViewMode == VIEW_CHORD && ClipFirstBar >= 0 && bar >= ClipFirstBar && bar <= ClipLastBar) {
    int left, right;
    span(ClipFirstBar, ClipFirstBeat, ClipLastBar, ClipLastBeat, &left, &right);
    // At beat 0 this line falls on the bar's own left edge and gets black gaps; elsewhere it lies
    // within the cell and gets white ones.
    if (bar == ClipFirstBar) PenLine(left, top, left, bottom + 1, kCursorRed, true, ClipFirstBeat == 0 ? clBlack : clWhite);
    if (bar == ClipLastBar) PenLine(right, top, right, bottom + 1, kCursorRed, true, clWhite);
    PenLine(left, top, right + 1, top, kCursorRed, true, clWhite);
    PenLine(left, bottom, right + 1, bottom, kCursorRed, true, clWhite);
  }
  if (s->IsMelodyStage()) {
    const tagBar* b = s->bars[size_t(bar - stageFirst)];
    const int labelTop = y + (ChordRowHeight - ChordLabelHeight) / 2;
    // At most four beats are labelled, even in a longer meter, so root and type are read only at 0
    // to 3.
    for (int beat = 0; beat < beats && beat < 4; ++beat) {
      // A label appears where the chord changes: roots 0, 0, 5, 5 of one type are labelled at
      // beats 0 and 2. Beat 0 is tested first, which keeps the lookup of the beat before it from
      // going below the array. The first beat of a selection or clipboard is labelled in any case.
      const bool changed = beat == 0 || b->root[beat] != b->root[beat - 1] || b->type[beat] != b->type[beat - 1];
      const bool marked = (bar == SelFirstBar && beat == SelFirstBeat) || (bar == ClipFirstBar && beat == ClipFirstBeat);
      if (!changed && !marked) continue;
      TRect box(x + beat * BeatWidth, labelTop, x + (beat + 1) * BeatWidth, labelTop + ChordLabelHeight);
      PaintChordLabel(box, b->key, b->root[beat], b->type[beat]);
    }
  }
  cv->Brush()->Color = brush;
}

// Lays the label out by hand: an accidental, the root as a letter or as a numeral built from
// glyphs, then a suffix for the chord type. The widths are added up first to centre the whole, so
// a changed glyph needs its width changed here too.
void TContentPanel::PaintChordLabel(const TRect& box, int key, int root, int type) {
  const bool letters = ::ChordDisplayType;
  // An unset chord, or a degree without a key, has no label.
  if (root < 0 || root > 11 || type < 0 || type > 7 || (!letters && !KeySet(key))) return;
  int d = 0, accidental = 0;
  ChordToDegree(root, key, &d, &accidental);
  if (d < 0) return;
  const bool t0 = type == 0, t12 = type == 1 || type == 2;
  int w = 0;
  if (letters) {
    w = d == 1 || d == 4 ? 13 : (d == 3 && type != 0 ? 9 : 12);
  } else {
    // Width of the numeral for each degree, by type: 0, then 1 and 2, then 3 to 7. They go with
    // the advances below.
    static const int kMajor[7] = {8, 14, 16, 18, 11, 17, 19};
    static const int kMinor12[7] = {6, 11, 14, 13, 7, 14, 15};
    static const int kOther[7] = {6, 11, 12, 13, 7, 12, 14};
    w = t0 ? kMajor[d] : (t12 ? kMinor12[d] : kOther[d]);
  }
  int accWidth = accidental != 0 ? 3 : 0;
  // Replaces the 3 as well when there is an accidental. Without one it only shifts the centring,
  // since x moves by accWidth only after an accidental is drawn.
  if (letters && d == 5) accWidth = 1;
  // Room for the suffix by type, 0 to 7; the check at the top keeps the index in range.
  static const int kSuffix[8] = {0, 7, 6, 11, 10, 10, 10, 11};
  const int suffix = kSuffix[type];
  int iAdvance = 8, vAdvance = 13;
  if (d == 1) iAdvance = type <= 2 ? 6 : 5;
  if (d == 2) iAdvance = type <= 2 ? 5 : 4;
  if (d == 6) iAdvance = 4;
  if (d == 5) vAdvance = t0 ? 8 : (t12 ? 7 : 6);
  if (d == 6) vAdvance = t0 ? 6 : (t12 ? 5 : 4);

  TCanvas* cv = Canvas();
  int x = box.Left + (box.Width() - (suffix + w + accWidth)) / 2;
  if (accidental != 0) {
    cv->Draw(x, box.Top, m_glyphs[accidental > 0 ? GlyphUp : GlyphDown]);
    x += accWidth;
    if (d == 2 && type >= 3) x -= 1;
  }
  if (letters) {
    // The bar numbers that follow on this line rely on the font set in PaintContent, so it is
    // saved here and restored after the letter.
    TFont keep;
    keep.Assign(*cv->Font());
    cv->Font()->SetName(u"Times New Roman");
    cv->Font()->SetStyle(fsBold | fsItalic);
    cv->Font()->SetSize(FontSize16);
    cv->Font()->SetColor(kLetterText);
    cv->Font()->Quality = fqClearType;
    TBrushStyle style = cv->Brush()->Style;
    cv->Brush()->Style = bsClear;
    cv->TextOut(x, box.Top - 2, ChordLetterNames[d]);
    cv->Brush()->Style = style;
    cv->Font()->Assign(keep);
  } else {
    static const char* const kStrokes[7] = {"I", "II", "III", "IV", "V", "VI", "VII"};
    int sx = x + (d >= 4 ? 2 : 0);
    for (const char* p = kStrokes[d]; *p; ++p) {
      const bool v = *p == 'V';
      cv->Draw(sx, box.Top + 3, m_glyphs[v ? GlyphV : GlyphI]);
      sx += v ? vAdvance : iAdvance;
    }
  }
  if (type == 0) return;
  const int y = box.Top + 11;
  // Moves on by the width from the tables, not by where the last stroke ended.
  x += w;
  if (!(d == 3 && type >= 3)) x += 1;
  // The suffix comes in two parts: a word glyph here, then a digit in the switch. Type 7 gets Maj
  // and 7, type 3 Min and 7, types 4 to 6 Sus with 2, 4 or 6, type 1 Min alone, and type 2 just
  // the 7.
  if (type == 7) {
    cv->Draw(x, y, m_glyphs[GlyphMaj]);
    x += 8;
  } else if (type >= 4) {
    cv->Draw(x, y + 1, m_glyphs[GlyphSus]);
    x += 6;
  } else if (type == 1 || type == 3) {
    cv->Draw(x, y + 2, m_glyphs[GlyphMin]);
    x += 8;
  } else {
    x += 2;
  }
  switch (type) {
    case 2: cv->Draw(x, y, m_glyphs[Glyph7]); break;
    case 3:
    case 7: cv->Draw(x - (d == 6 && accidental != 0 ? 1 : 0), y, m_glyphs[Glyph7]); break;
    case 4: cv->Draw(x, y, m_glyphs[Glyph2]); break;
    case 5: cv->Draw(x, y, m_glyphs[Glyph4]); break;
    case 6: cv->Draw(x, y, m_glyphs[Glyph6]); break;
    default: break;
  }
}

// Measures with the font now on the canvas, so the header font must be set before the call. The
// name is shortened two characters at a time until it fits alone; the dots come on top of that
// width. If nothing fits, only the dots remain.
UnicodeString TContentPanel::FitHeaderName(TCanvas* cv, const UnicodeString& name) const {
  const int room = BarsLeft - 4 - (m_imgMidiIcon ? m_imgMidiIcon->Width() : 16) - 28;
  if (cv->TextWidth(name) <= room) return name;
  int n = controls::CharacterCount(name);
  UnicodeString s = name;
  while (n > 0 && cv->TextWidth(s) > room) {
    n = std::max(0, n - 2);
    s = controls::FirstCharacters(name, n);
  }
  return s + u"...";
}

void TContentPanel::PaintTrackRow(int firstBar, int count, int x, int y, int row) {
  const tagShowTrack* shown = ShownRows[size_t(row)];
  TCanvas* cv = Canvas();
  const TColor brush = cv->Brush()->Color;
  const TColor rowColour = row == SelRow ? kRowSelected : kRow;
  // The x passed in doubles as the request for a header: PaintContent sends 4 for it, and
  // otherwise the left edge of the first drawn bar.
  const bool header = !VerticalLayout && x < BarsLeft - 4;
  if (header) {
    FillLogicalRect(cv->Handle(), TRect(4, y, BarsLeft - 4, y + 30), rowColour);
    TBitmap* icon = shown->kind == 0 ? m_imgMidiIcon : m_imgWaveIcon;
    if (icon) cv->Draw(6, y + 2, icon);
    UnicodeString name;
    if (shown->kind == 0) {
      auto* t = static_cast<const TMidiTrack*>(shown->track);
      name = vcl::FromUtf8(std::to_string(shown->index + 1)) + u" " +
             (t ? GetInstrumentName(t->port, t->channel, t->program) : UnicodeString());
    } else {
      name = u"音轨 " + vcl::FromUtf8(std::to_string(shown->index == 0 ? 1 : shown->index));
    }
    cv->Font()->SetName(u"Tahoma");
    cv->Font()->SetSize(FontSize9);
    cv->Font()->SetStyle(0);
    cv->Font()->SetColor(kBackground);
    cv->Brush()->Style = bsClear;
    cv->TextOut(4 + (icon ? icon->Width() : 16) + 4, y + 2, FitHeaderName(cv, name));
    // A row without a track shows both toggles as off.
    const uint8_t flags = shown->track ? shown->track->flags : 0;
    // Hovering is kept in the shown row's flags and the on state in the track's own, so the two
    // combine into four fills.
    auto toggle = [&](int left, bool hovered, bool on, const char16_t* letter) {
      TRect r(left, y + 15, left + 14, y + 29);
      TColor fill = hovered ? (on ? kToggleHotOn : kToggleHotOff) : (on ? kToggleOn : kToggleOff);
      FillLogicalRect(cv->Handle(), r, fill);
      cv->Brush()->Style = bsSolid;
      cv->Brush()->Color = kBackground;
      cv->FrameRect(r);
      cv->Font()->SetName(u"SimHei");
      cv->Font()->SetSize(FontSize8);
      cv->Brush()->Style = bsClear;
      cv->TextOut(r.Left + 4, r.Top + 2, letter);
    };
    // The boxes are 14 wide, so S covers HeaderWidth - 19 up to - 5 and M covers - 34 up to - 20,
    // with one pixel between them.
    toggle(HeaderWidth - 19, shown->flags & ROW_HOVER_SOLO, flags & TRACK_FLAG_SOLO, u"S");
    toggle(HeaderWidth - 34, shown->flags & ROW_HOVER_MUTE, flags & TRACK_FLAG_MUTE, u"M");
    cv->Brush()->Style = bsSolid;
    // From here on x is the left edge of the cells, as it already is in calls without a header.
    x = BarsLeft;
  }
  if (count > 0) {
    const int right = std::min(x + count * BarWidth, ClientWidth() - MarginRight);
    const int bottom = std::min(y + 30, ClientHeight() - MarginBottom);
    // Cuts every piece to the drawn bars and the margins, and skips it if nothing is left. This
    // lets the selection ends below fall outside the drawn span.
    auto fill = [&](int l, int r, TColor c) {
      l = std::max(l, x);
      r = std::min(r, right);
      if (r > l && bottom > y) FillLogicalRect(cv->Handle(), TRect(l, y, r, bottom), c);
    };
    const int drawnStart = firstBar * BarUnits, drawnEnd = (firstBar + count) * BarUnits;
    if (ViewMode == VIEW_NONE) {
      // With no view mode the song's first bar is set apart from the rest. If bar 0 is not among
      // the drawn bars, the split is at x and the first fill is empty.
      int split = firstBar == 0 ? x + BarWidth : x;
      fill(x, split, kRowSelected);
      fill(split, right, kHighlight);
    } else if (ViewMode == VIEW_CHORD || m_paintSelStart < 0 || m_paintSelEnd < drawnStart ||
               m_paintSelStart >= drawnEnd) {
      fill(x, right, rowColour);
    } else {
      // One bar unit is taken as one pixel here, so BarUnits and BarWidth have to agree. A
      // selection start of 270 with drawing from 240 lies at x + 30.
      const int a = x + m_paintSelStart - drawnStart, b = x + m_paintSelEnd - drawnStart;
      // Normally the selected row is lit, or every row if none is selected. While DragSourceTrack
      // is set, only that audio track is.
      const bool lit = (DragSourceTrack < 0 && (row == SelRow || SelRow < 0)) ||
                       (shown->kind == 1 && shown->index == DragSourceTrack);
      fill(x, a, rowColour);
      fill(a, b, lit ? kHighlight : rowColour);
      fill(b, right, rowColour);
    }
    // The placeholder row of a first take has no track pointer; its slots are read by index.
    if (shown->kind == 1)
      PaintAudioCells(firstBar, count, x, y, shown->index);
    else if (shown->kind == 0 && shown->track)
      PaintMidiCells(firstBar, count, x, y, shown->index, row);
  }
  cv->Brush()->Color = brush;
}

// Draws one upright line per slot around the middle of the row, then the dotted frame if the
// clipboard came from this track. Bars past the track's own end are left with the row's
// background.
void TContentPanel::PaintAudioCells(int firstBar, int count, int x, int y, int track) {
  const TAudioTrack* t = SongAudio->Track(track);
  if (!t) return;
  const TRect clip = Canvas()->ClipRect();
  const int mid = y + 16;
  const bool rangeLit = ViewMode != VIEW_CHORD && m_paintSelStart >= 0 &&
                        (track == DragSourceTrack ||
                         (DragSourceTrack < 0 && (track == ::SelectedAudioTrack || SelRow < 0)));
  for (int b = firstBar; b < firstBar + count && b < t->BarCount(); ++b) {
    const int bx = x + (b - firstBar) * BarWidth;
    // Each slot is one pixel wide, so the clip edges turn directly into slot numbers. A bar
    // outside the clip gives an empty range.
    const int from = std::max(0, clip.Left - bx), to = std::min(kSlotsPerBar, clip.Right - bx);
    const int32_t* slots = t->bars[size_t(b)]->slots;
    for (int s = from; s < to; ++s) {
      uint32_t low, high;
      if (!SlotPeaks(slots[s], &low, &high, true)) continue;
      // A peak of 32768 reaches 14 pixels, one of 16384 reaches 7; low goes up from the middle and
      // high down. If both are under 2341 they round to 0 and the slot is skipped.
      const int top = mid - int(low * 14 / 32768), bottom = mid + int(high * 14 / 32768);
      if (top >= bottom) continue;
      const int at = b * BarUnits + s;
      // The end of the selection is exclusive here, and with no view mode every slot is lit.
      const bool lit = ViewMode == VIEW_NONE || (rangeLit && at >= m_paintSelStart && at < m_paintSelEnd);
      VLine(bx + s, top, bottom, lit ? kPeakSelected : kPeak);
    }
  }
  if (ClipTrack != track || ClipFirstBar < 0 || ClipFirstBar > firstBar + count - 1 || ClipLastBar < firstBar) return;
  // A side is drawn only if the clipboard range really begins or ends within these bars. Otherwise
  // the top and bottom lines run to the edge of the drawn span and the frame stays open there.
  const bool startDrawn = ClipFirstBar >= firstBar, endDrawn = ClipLastBar < firstBar + count;
  const int left = startDrawn ? x + (ClipFirstBar - firstBar) * BarWidth + ClipFirstPos : x;
  const int right = endDrawn ? x + (ClipLastBar - firstBar) * BarWidth + ClipLastPos : x + count * BarWidth;
  if (startDrawn) PenLine(left, y, left, y + 29, kCursorRed, true, clWhite);
  if (endDrawn) PenLine(right, y, right, y + 29, kCursorRed, true, clWhite);
  PenLine(left, y, right, y, kCursorRed, true, clWhite);
  PenLine(left, y + 28, right, y + 28, kCursorRed, true, clWhite);
}

// Draws each note as a level line, placed by its pitch within the track's own pitch range and cut
// to the drawn bars.
void TContentPanel::PaintMidiCells(int firstBar, int count, int x, int y, int track, int row) {
  if (track < 0 || track >= int(SongMidi->tracks.size())) return;
  const TMidiTrack* t = SongMidi->tracks[size_t(track)];
  // A lowest pitch above the highest means there is no range to place notes in.
  if (t->lowPitch > t->highPitch) return;
  const int t0 = firstBar * BarUnits, t1 = (firstBar + count) * BarUnits;
  // The 26 pixels of height hold at least 26 semitones, so a narrow track is not stretched. For
  // pitches 60 to 72, note 72 lies 12 pixels above the base line; for 30 to 82 the range is 52 and
  // note 56 lies 13 above it.
  const int range = std::max(26, int(t->highPitch) - int(t->lowPitch));
  const int s0 = SelFirstBar >= firstBar ? (SelFirstBar - firstBar) * BarUnits : -1;
  const int s1 = SelLastBar >= firstBar ? (SelLastBar - firstBar) * BarUnits + SelLastPos : -1;
  const bool lit = ViewMode != VIEW_CHORD && (s0 >= 0 || s1 >= 0) && DragSourceTrack < 0 && (row == SelRow || SelRow < 0);
  for (const tagMidiNote* n : t->notes) {
    // Leaves out notes without length and those wholly before or after the drawn bars; a note that
    // ends exactly at t0 is out too.
    if (n->start >= n->end || n->start >= t1 || n->end <= t0) continue;
    const int ny = y + 28 - (n->pitch - t->lowPitch) * 26 / range;
    // The track's volume acts as a percentage: velocity 100 at volume 80 is coloured as 80.
    const TColor colour = TColor(NoteColor(n->velocity * t->volume / 100));
    int a = std::max(n->start, t0) - t0, b = std::min(n->end, t1) - t0;
    // The part before the selection is drawn in the note's own colour and cut off, then the same
    // for the part after it; the rest is drawn last. With s0 at 30, a note from 10 to 50 is split
    // at 30. An s0 of -1 never splits, since a is at least 0.
    if (a < s0) {
      const int to = std::min(b, s0);
      HLine(x + a, x + to, ny, colour);
      a = to;
    }
    if (s1 > 0 && s1 < b) {
      const int from = std::max(a, s1);
      HLine(x + from, x + b, ny, colour);
      b = from;
    }
    if (a < b) HLine(x + a, x + b, ny, lit ? kPeakSelected : colour);
  }
}

// ---- Drags ----

void TContentPanel::BeginDragImage(int kind) {
  // The panel owns the image, which stays hidden: Paint draws its picture itself. Kinds without a
  // branch below keep an empty bitmap, and Paint skips that.
  auto* image = new TImage(this);
  TBitmap* b = image->Picture()->Bitmap();
  if (kind == DRAG_TOOL_EDGE || kind == DRAG_HEADER_EDGE) {
    // A strip 4 pixels wide in a black and white checkerboard, at least one pixel high even if the
    // panel has almost no height.
    b->SetSize(4, std::max(Height() - 2, 1));
    b->Surface()->Flush();
    for (int y = 0; y < b->Height(); ++y)
      for (int x = 0; x < b->Width(); ++x) b->ScanLine(y)[x] = Packed((x + y) % 2 == 0 ? clWhite : clBlack);
    b->Surface()->MarkDirty();
  } else if (kind == DRAG_BARS) {
    const bool several = SelLastBar > SelFirstBar;
    b->SetSize(several ? 160 : 120, 24);
    FillBitmap(b, kFrame);
    char text[64];
    UnicodeString caption;
    if (several) {
      std::snprintf(text, sizeof text, "第 %d - %d 小节", SelFirstBar + 1, SelLastBar + 1);
    } else {
      std::snprintf(text, sizeof text, "第 %d 小节", SelFirstBar + 1);
    }
    caption = vcl::FromUtf8(text);
    TCanvas* c = b->Canvas();
    // Measured with the canvas's own font, as the centring always was.
    c->Font()->Assign(*Font());
    const TSize e = c->TextExtent(caption);
    c->Font()->SetName(u"Tahoma");
    c->Font()->SetStyle(fsBold);
    c->Font()->SetSize(FontSize9);
    c->Font()->Quality = fqClearType;
    c->Font()->SetColor(kDragText);
    c->Brush()->Style = bsClear;
    c->TextOut((b->Width() - e.cx) / 2, (b->Height() - e.cy) / 2, caption);
  } else if (kind == DRAG_AUDIO) {
    // A missing end of the selection stands for the start or end of the song, as it does in
    // PaintContent.
    const int firstBar = SelFirstBar >= 0 ? SelFirstBar : 0, firstPos = SelFirstPos >= 0 ? SelFirstPos : 0;
    const int lastBar = SelLastBar >= 0 ? SelLastBar : BarCount - 1, lastPos = SelLastPos >= 0 ? SelLastPos : 119;
    const int span = (lastBar - firstBar) * BarUnits + lastPos - firstPos;
    b->SetSize(std::max(1, std::min(span, 120)), 25);
    FillBitmap(b, kFrame);
    // Each column shows a single slot, step units after the one before it. A span of 600 gives 120
    // columns with a step of 5.
    const int step = std::max(1, span / 120), mid = 13;
    const TAudioTrack* t = SongAudio->Track(::SelectedAudioTrack);
    b->Surface()->Flush();
    // Without a selected track the loop does not run and the image stays plain; it also stops
    // where the track ends.
    for (int c = 0, at = firstBar * BarUnits + firstPos; t && c < b->Width() && c < 120; ++c, at += step) {
      const int bar = at / BarUnits, slot = at % BarUnits;
      if (bar < 0 || bar >= t->BarCount()) break;
      uint32_t low, high;
      if (!SlotPeaks(t->bars[size_t(bar)]->slots[slot], &low, &high, false)) continue;
      const int top = mid - int(low * 12 / 32768), bottom = mid + int(high * 12 / 32768);
      for (int y = std::max(top, 0); y < std::min(bottom, b->Height()); ++y) b->ScanLine(y)[c] = Packed(kPeakSelected);
    }
    b->Surface()->MarkDirty();
    // From now on the painting code lights only this track's part of the selection.
    DragSourceTrack = ::SelectedAudioTrack;
  }
  image->SetBounds(0, 0, b->Width(), b->Height());
  image->Hide();
  // The earlier image is deleted only after its replacement is complete, so DragImage never points
  // to a half-built one.
  delete DragImage;
  DragImage = image;
  DragActive = true;
  DragKind = kind;
}

// Called with moving set while the drag goes on, and without it at the release. Only the moving
// call can return true, meaning that a drop is possible at this point; the release carries out the
// drop and returns false.
bool TContentPanel::UpdateDropTarget(bool moving, int shift) {
  if (!DragImage) return false;
  const int w = DragImage->Width(), h = DragImage->Height();
  const TPoint previous = ScreenToClient(DragPrevPos), current = ScreenToClient(DragPos);
  if (DragKind == DRAG_TOOL_EDGE || DragKind == DRAG_HEADER_EDGE) {
    // While moving, one rectangle covers the strip's old and new place. At the release only the
    // old place needs repainting.
    int left = previous.X, right = previous.X + w;
    if (moving) {
      left = std::min(left, current.X);
      right = std::max(right, current.X + w);
    }
    InvalidateRect(TRect(std::max(left, 0), 1, std::min(right, Width()), Height() - 1));
    // The header takes its new width only at the release, and the visible counts depend on it, so
    // they are worked out again before the full repaint.
    if (!moving && DragKind == DRAG_HEADER_EDGE) {
      HeaderWidth = current.X;
      UpdateVisibleCounts();
      Invalidate();
    }
    return false;
  }
  if (DragKind != DRAG_AUDIO && DragKind != DRAG_BARS && DragKind != DRAG_STYLE_ITEM) return false;
  // The point that counts for the drop is the image's corner plus DragOffset.
  const TPoint hot(current.X + DragOffset.X, current.Y + DragOffset.Y);
  if (DragKind != DRAG_AUDIO && !BrushItemHeld()) {
    // The dragged item went with its tree: the drag ends as a cancel would, its highlight gone.
    if (DragKind == DRAG_STYLE_ITEM) SetBarSelection(-1, -1);
    if (!moving) {
      FreeScrollTimer();
      DragSelecting = false;
    }
    InvalidateRect(TRect(previous.X, previous.Y, previous.X + w, previous.Y + h));
    return false;
  }
  // Joining both places repaints the old one and draws the image at the new one in a single pass.
  const TRect both = TRect(previous.X, previous.Y, previous.X + w, previous.Y + h)
                         .Union(TRect(current.X, current.Y, current.X + w, current.Y + h));
  if (moving) {
    InvalidateRect(both);
    bool possible = UpdateDropFeedback(hot.X, hot.Y);
    UpdateAutoScroll(hot.X, hot.Y);
    return possible;
  }
  // An audio drag is handed on without a hit test here; the other kinds must first pass the tests
  // below.
  if (DragKind == DRAG_AUDIO) {
    DropOnCanvas(shift);
  } else if ((SelFirstBar >= 0 || InsertMarkBar >= 0) &&
             (!BrushItem || (BrushItem->ItemKind != ITEM_KIND_STYLE && BrushItem->ItemKind != ITEM_KIND_TRACK))) {
    // The release has to hit a bar, in the bar row or an area numbered after it. Otherwise nothing
    // is dropped, but the clean-up below still runs.
    int area = AREA_NONE;
    if (HitTest(hot.X, hot.Y, &area, false) >= 0 && area >= AREA_BAR_ROW) {
      DropOnCanvas(shift);
      if (CanFocus()) SetFocus();
    }
  }
  // Ends the drag whether or not anything was dropped. BrushItem is cleared only now because the
  // tests above read it. DragImage and DragActive are left as they are.
  FreeScrollTimer();
  SetInsertMarker(-1);
  BrushItem = nullptr;
  DragSelecting = false;
  InvalidateRect(TRect(previous.X, previous.Y, previous.X + w, previous.Y + h));
  return false;
}
