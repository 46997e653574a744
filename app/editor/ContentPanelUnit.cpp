// The canvas's rows, geometry, scrolling, play cursor and count-in, repaints, hit test and the
// application hook.
#include "ContentPanelUnit.h"

#include <algorithm>

#include "AudioTrack.h"
#include "ChordPanel.h"
#include "Compose.h"
#include "ComposeDriver.h"
#include "Globalunit.h"
#include "MidiTrack.h"
#include "SkinKit.h"
#include "Startup.h"
#include "TrackPanel.h"
#include "UseStylePanel.h"

using namespace model;

namespace {
// HitTest and the chord code do not use these names; CreateWnd indexes them by the Glyph enum, so
// the order here must follow that enum from GlyphUp to GlyphSus.
const char* const kGlyphNames[TContentPanel::GlyphCount] = {"chordUp", "chordDown", "chord2", "chord4",
                                                            "chord6",  "chord7",    "chordI", "chordV",
                                                            "chordMaj", "chordMin", "chordSus"};
// Rows whose toggles and header the hit test finds start under the cursor band, the bar row and
// the chord row.
constexpr int kRowsBelow = 14 + 17 + 27;
}  // namespace

TContentPanel::TContentPanel(TComponent* AOwner) : TPanel(AOwner) {
  SetVisible(false);
  DoubleBuffered = true;
  ShowCaption = false;
  ControlStyle << csDoubleClicks << csClickEvents;
  TabStop = true;
}

TContentPanel::~TContentPanel() {
  // The application hook goes first because its handler captures this and reads the scroll bars,
  // which are deleted a few lines below.
  delete AppEvents;
  AppEvents = nullptr;
  FreeScrollTimer();
  if (ClipRegion) DeleteObject(ClipRegion);
  ClipRegion = nullptr;
  // Both scroll bars were created without an owner, so being children of this window does not
  // replace deleting them here.
  delete VScrollBar;
  delete HScrollBar;
  VScrollBar = HScrollBar = nullptr;
  delete m_imgPlayCursor;
  delete m_imgMidiIcon;
  delete m_imgWaveIcon;
  for (TPngImage*& p : m_beatHints) delete p;
  for (TPngImage*& p : m_glyphs) delete p;
  // The panels the rows would tell may be gone already: the rows just go.
  for (tagShowTrack* r : ShownRows) delete r;
  ShownRows.clear();
}

// A window can be created more than once for the same control, so each scroll bar, picture and the
// hook is made behind a null test and survives the next call. Positions that depend on the client
// size are worked out here because the constructor has no window to measure.
void TContentPanel::CreateWnd() {
  TPanel::CreateWnd();
  if (!AppEvents) {
    AppEvents = new TApplicationEvents(nullptr);
    AppEvents->OnMessage = [this](MSG& msg, bool& handled) { AppMessage(msg, handled); };
  }
  OnDblClick = [this](TObject* s) { CanvasDblClick(s); };
  auto bitmap = [](TBitmap*& b, const char* name) {
    if (b) return;
    b = new TBitmap;
    controls::LoadArt(*b, name);
  };
  bitmap(m_imgPlayCursor, "imgPlayCursor");
  bitmap(m_imgMidiIcon, "imgMidiIcon");
  bitmap(m_imgWaveIcon, "imgWaveIcon");
  for (int i = 0; i < GlyphCount; ++i) {
    if (m_glyphs[i]) continue;
    m_glyphs[i] = new TPngImage;
    controls::LoadArt(*m_glyphs[i], kGlyphNames[i]);
  }
  const int W = ClientWidth(), H = ClientHeight();
  if (!VScrollBar) {
    VScrollBar = new TSkinScrollBar(nullptr, true);
    VScrollBar->FAssociate = this;
    VScrollBar->Hide();
    VScrollBar->SetParent(this);
    VScrollBar->SetBounds(W - VScrollBar->Width() - 1, 1, VScrollBar->Width(), std::max(H - 2, 1));
  }
  if (!HScrollBar) {
    HScrollBar = new TSkinScrollBar(nullptr, false);
    HScrollBar->FAssociate = this;
    HScrollBar->Hide();
    HScrollBar->SetParent(this);
    HScrollBar->SetBounds(HeaderWidth, H - HScrollBar->Height() - 1, std::max(W - HeaderWidth - 1, 1),
                          HScrollBar->Height());
  }
  BeatHint = -1;
  for (int i = 0; i < 4; ++i) {
    if (m_beatHints[i]) continue;
    m_beatHints[i] = new TPngImage;
    controls::LoadArt(*m_beatHints[i], ("imgBeatHint" + std::to_string(i + 1)).c_str());
  }
  // The first count-in picture gives the size for all four: SetBeatHint erases with this one
  // rectangle, so a larger picture would leave its edges behind.
  BeatHintWidth = m_beatHints[0]->Width();
  BeatHintHeight = m_beatHints[0]->Height();
  BeatHintX = (W - BeatHintWidth) / 2;
  BeatHintY = (H - BeatHintHeight) / 2;
  Font()->SetName(u"SimHei");
  Font()->SetSize(FontSize8);
  UpdateLayout(false);
  BuildNoteColors();
}

// ---- Geometry ----

bool TContentPanel::HasStages() const { return !SongOpus.stages.empty(); }

// In the horizontal layout the result is negative for a bar left of the view (bar 3 with FirstBar
// 5 gives -2), and ScrollToPlayCursor relies on that sign. In the vertical layout bar 9 at 4 bars
// a line is column 1. The zero test covers calls made before the first measurement.
int TContentPanel::ColumnOf(int bar) const {
  if (!VerticalLayout) return bar - FirstBar;
  return BarsPerLine > 0 ? bar % BarsPerLine : 0;
}

int TContentPanel::LineOf(int bar) const {
  if (!VerticalLayout) return 0;
  return (BarsPerLine > 0 ? bar / BarsPerLine : 0) - FirstLine;
}

// With stages the offset is 14 + 17 + 27 = 58, without them 31.
int TContentPanel::RowsTop(int lineTop) const {
  return lineTop + CursorBandHeight + BarRowHeight + (HasStages() ? ChordRowHeight : 0);
}

// BarsPerLine rounds up in the horizontal layout, so a page includes a cut-off column, and the
// extra column here lets the last bar scroll clear of it. At width 1100 with bars from x 120, 10
// bars give BarsPerLine 9 and 11 columns; the last start is 2, which puts bars 2 to 9 in the eight
// whole columns.
int TContentPanel::Columns() const {
  return BarCount + ((ClientWidth() - MarginLeft - MarginRight) % BarWidth != 0 ? 1 : 0);
}

// Works like Columns, for rows: VisibleRows also counts a cut-off row, and one more row in the
// range lets the last track come fully into view.
int TContentPanel::ScrollRows() const {
  return RowCount() + ((ClientHeight() - MarginTop - MarginBottom - kRowsBelow) % TrackRowHeight != 0 ? 1 : 0);
}

// The result counts from 1 to match the row number in the repaint masks. There 0 stands for all
// rows, so test for "not found" before combining the result with ROW_TRACKS.
int TContentPanel::FindShowTrack(int kind, int index) const {
  for (size_t i = 0; i < ShownRows.size(); ++i)
    if (ShownRows[i]->kind == kind && ShownRows[i]->index == index) return int(i) + 1;
  return 0;
}

// ---- Rows ----

void TContentPanel::ClearRows() {
  // SelRow is an index into ShownRows, so the row is deselected while the rows still exist.
  SelectTrack(-1, -1, -1, false);
  for (tagShowTrack* r : ShownRows) delete r;
  ShownRows.clear();
}

void TContentPanel::RebuildRows(bool placeholderInNoView) {
  ClearRows();
  // The list position is stored in 8 bits, so a row can address positions 0 to 255 of its track
  // list.
  auto add = [this](uint8_t kind, int index, TBaseTrack* track) {
    ShownRows.push_back(new tagShowTrack{kind, uint8_t(index), 0, track});
  };
  // The placeholder is an audio row with a null track, so code that walks ShownRows must test the
  // pointer before using it. Otherwise MIDI rows come before audio rows, and audio tracks without
  // bars get no row.
  if (ViewMode == VIEW_NONE && (placeholderInNoView || !HasStages() || GetBarCount() == 0)) {
    add(1, 0, nullptr);
  } else {
    if (!VerticalLayout)
      for (size_t i = 0; i < SongMidi->tracks.size(); ++i)
        if (!SongMidi->tracks[i]->Hidden()) add(0, int(i), SongMidi->tracks[i]);
    for (size_t i = 0; i < SongAudio->tracks.size(); ++i) {
      TAudioTrack* t = SongAudio->tracks[i];
      if (!t->Hidden() && !t->bars.empty()) add(1, int(i), t);
    }
  }
  // Two rows in a song with stages make 17 + 27 + 2 * 31 = 106, and LineHeight becomes 120. Line
  // positions, visible counts and the hit test all divide or multiply by LineHeight, so the rows
  // must be rebuilt before any of them is worked out.
  int content = BarRowHeight + (HasStages() ? ChordRowHeight : 0) + RowCount() * TrackRowHeight;
  if (content != ContentHeight) {
    ContentHeight = content;
    LineHeight = CursorBandHeight + ContentHeight;
  }
}

// ---- Views and layout ----

void TContentPanel::ClearViewSelections() {
  // Selections and clipboard marks are tied to the current view and layout, so SetViewMode and
  // SetVerticalLayout both drop them when switching.
  InsertMarkBar = DragSourceTrack = ClipTrack = CursorPos = CursorBar = -1;
  SetTrackRange(-1, -1, -1, -1, false);
  MarkAudioClipboard(-1, -1, -1, -1);
  SetChordSelection(-1, -1, -1, -1);
  MarkChordClipboard(-1, -1, -1, -1);
}

void TContentPanel::SetViewMode(int mode) {
  if (mode == ViewMode) return;
  // Stored before the layout changes below, because SetVerticalLayout rebuilds the rows and
  // RebuildRows reads ViewMode to choose the placeholder.
  ViewMode = mode;
  ClearViewSelections();
  ::SelectedAudioTrack = SelRow = mode == VIEW_NONE ? 0 : -1;
  ::SelectedMidiTrack = -1;
  if (ChordPanelRef) ChordPanelRef->ShowChord(false, -1, -1, -1);
  if (ArrangePanelRef) ArrangePanelRef->SelectStage(-1);
  if (mode == VIEW_NONE && !VerticalLayout)
    SetVerticalLayout(true);
  else
    Invalidate();
}

// A range of 0 to 0 is how the rest of the code recognises "nothing to scroll": HasRange then
// answers false, which drops scroll messages and wheel steps and keeps the bar from appearing
// under the pointer.
void TContentPanel::SetEmptyRange(TSkinScrollBar* bar) {
  if (!bar) return;
  bar->SetRange(0, 0, false);
  bar->SetPageSize(0, false);
  bar->SetPosition(0, false);
}

// The maximum is inclusive, so 10 lines with a page of 4 give the range 0 to 9 and a last start of
// 6. The thumb goes back to 0; a caller that keeps its place must call ScrollTo afterwards.
void TContentPanel::SetScrollRange(TSkinScrollBar* bar, int count, int page) {
  if (!bar) return;
  bar->SetRange(0, count - 1, true);
  bar->SetPageSize(page, true);
  bar->SetPosition(0, true);
}

void TContentPanel::SetVerticalLayout(bool vertical) {
  if (vertical == VerticalLayout) return;
  VerticalLayout = vertical;
  ClearViewSelections();
  SelRow = -1;
  ::SelectedMidiTrack = ::SelectedAudioTrack = -1;
  if (ChordPanelRef) ChordPanelRef->ShowChord(false, -1, -1, -1);
  if (ArrangePanelRef) ArrangePanelRef->SelectStage(-1);
  if (TrackPanelRef) TrackPanelRef->ShowTrack(-1, -1);
  // The rows follow the composition: it may make or drop MIDI tracks.
  if (!vertical) ComposeSong();
  RebuildRows(true);
  // Must run after RebuildRows, whose row count and LineHeight it reads, and before the scroll
  // ranges, which are set from its results.
  UpdateVisibleCounts();
  FirstBar = FirstRow = 0;
  if (vertical) {
    if (LineCount > VisibleLines)
      SetScrollRange(VScrollBar, LineCount, VisibleLines);
    else
      SetEmptyRange(VScrollBar);
    SetEmptyRange(HScrollBar);
    VisibleRows = RowCount();
  } else {
    int columns = Columns();
    if (columns > BarsPerLine)
      SetScrollRange(HScrollBar, columns, BarsPerLine);
    else
      SetEmptyRange(HScrollBar);
    int rows = ScrollRows();
    if (rows > VisibleRows)
      SetScrollRange(VScrollBar, rows, VisibleRows);
    else
      SetEmptyRange(VScrollBar);
    // The horizontal layout is one line. HitTest depends on LineCount 1 and FirstLine 0 here: they
    // limit the height to one band and keep its line number at 0, the one value it accepts in this
    // layout.
    VisibleLines = LineCount = 1;
    FirstLine = 0;
  }
  Invalidate();
  // Runs last because it may call ScrollTo, which needs the new counts and scroll ranges.
  ScrollToPlayCursor();
}

void TContentPanel::UpdateLayout(bool clear) {
  ClearRows();
  int bars = 0;
  if (!clear) {
    RebuildRows(false);
    // A song without stages counts as having no bars, whatever its tracks hold.
    if (HasStages()) bars = GetBarCount();
  } else {
    InsertMarkBar = DragSourceTrack = ClipTrack = -1;
    SelFirstBar = SelLastBar = SelFirstPos = SelLastPos = SelFirstBeat = SelLastBeat = -1;
    ClipFirstBar = ClipLastBar = ClipFirstBeat = ClipLastBeat = ClipFirstPos = ClipLastPos = -1;
    CursorBar = CursorPos = -1;
    // The play cursor rests at bar 0 rather than -1, as SetPlayCursor also leaves it when there
    // are no bars.
    PlayCursorBar = PlayCursorPos = 0;
    ClipIsCut = false;
    FirstRow = FirstBar = 0;
    ContentHeight = BarRowHeight + (HasStages() ? ChordRowHeight : 0);
    LineHeight = CursorBandHeight + ContentHeight;
  }
  // Set before UpdateVisibleCounts, which derives LineCount from it.
  BarCount = bars;
  UpdateVisibleCounts();
  // Four beats make 30 pixels a beat, three make 40. The lower limit of 1 avoids dividing by zero.
  BeatWidth = BarUnits / std::max(::MeterBeats, 1);
  // Passing the current first bar keeps the place in the song over a rebuild instead of jumping to
  // the start.
  UpdateScrollBars(FirstBar);
  Invalidate();
}

// Without a client area the earlier counts stay in force, so later divisions by BarsPerLine do not
// meet a value computed from an empty window.
void TContentPanel::UpdateVisibleCounts() {
  const int W = ClientWidth(), H = ClientHeight();
  if (W <= 0 || H <= 0) {
    DebugPrint("no area");
    return;
  }
  if (VerticalLayout) {
    // At least one bar a line, however narrow the canvas.
    BarsPerLine = std::max(1, (W - MarginLeft - MarginRight) / BarWidth);
    // Rounds up: 10 bars at 4 a line take 3 lines.
    LineCount = (BarCount + BarsPerLine - 1) / BarsPerLine;
    VisibleLines = (H - MarginTop - MarginBottom) / LineHeight;
    if ((H - MarginTop - MarginBottom) % LineHeight > CursorBandHeight + BarRowHeight) {
      ++VisibleLines;
      ++LineCount;
    }
    BarsLeft = MarginLeft + 3;
    VisibleRows = RowCount();
  } else {
    // The header column takes space only when there are rows to label.
    BarsLeft = ShownRows.empty() ? MarginLeft + 3 : HeaderWidth;
    int w = W - BarsLeft - 1;
    // Rounds up to include a cut-off column: 979 pixels give 8 whole columns and 19 pixels more,
    // so 9.
    BarsPerLine = std::max(1, w / BarWidth + (w % BarWidth > 0 ? 1 : 0));
    int h = H - MarginTop - MarginBottom - kRowsBelow;
    VisibleRows = std::max(0, h / TrackRowHeight + (h % TrackRowHeight > 0 ? 1 : 0));
    if (HScrollBar) HScrollBar->SetBounds(BarsLeft, HScrollBar->Top(), std::max(W - BarsLeft - 1, 1), HScrollBar->Height());
  }
}

bool TContentPanel::UpdateScrollBars(int firstBar) {
  FirstBar = firstBar;
  FirstRow = 0;
  if (VerticalLayout) {
    if (LineCount > VisibleLines) {
      SetScrollRange(VScrollBar, LineCount, VisibleLines);
      int line = 0;
      if (firstBar > 0) line = std::max(0, std::min(LineCount - VisibleLines, firstBar / BarsPerLine));
      // Compared before ScrollTo, which overwrites FirstLine.
      bool changed = line != FirstLine;
      ScrollTo(line, true, true);
      return changed;
    }
    SetEmptyRange(VScrollBar);
    FirstBar = 0;
    if (FirstLine == 0) return false;
    FirstLine = 0;
    Invalidate();
    return true;
  }
  if (Columns() > BarsPerLine) {
    SetScrollRange(HScrollBar, Columns(), BarsPerLine);
    // FirstBar already has this value, so ScrollTo does not repaint; it just returns the thumb
    // that SetScrollRange put at 0.
    if (FirstBar > 0) ScrollTo(FirstBar, false, true);
  } else {
    SetEmptyRange(HScrollBar);
    FirstBar = 0;  // everything fits
  }
  int rows = ScrollRows();
  if (rows > VisibleRows)
    SetScrollRange(VScrollBar, rows, VisibleRows);
  else
    SetEmptyRange(VScrollBar);
  return false;
}

// The unit of position depends on the arguments: a line in the vertical layout, a row for vertical
// scrolling in the horizontal layout, otherwise a bar. It is not clamped here, so a caller that
// may overshoot must limit it first.
void TContentPanel::ScrollTo(int position, bool vertical, bool moveScrollBar) {
  if (vertical && VerticalLayout) {
    FirstBar = position * BarsPerLine;
    if (position != FirstLine) {
      FirstLine = position;
      Invalidate();
    }
  } else if (vertical) {
    if (position != FirstRow) {
      FirstRow = position;
      Invalidate();
    }
  } else if (position != FirstBar) {
    FirstBar = position;
    Invalidate();
  }
  TSkinScrollBar* bar = vertical ? VScrollBar : HScrollBar;
  if (moveScrollBar && bar) bar->SetPosition(position, true);
}

void TContentPanel::ScrollToSelectedRow() {
  if (VerticalLayout || SelRow < 0) return;
  // With 4 visible rows from row 0, selecting row 7 scrolls to row 4, so rows 4 to 7 show.
  if (SelRow < FirstRow)
    ScrollTo(SelRow, true, true);
  else if (VisibleRows > 0 && SelRow - FirstRow >= VisibleRows)
    ScrollTo(SelRow - VisibleRows + 1, true, true);
}

// ---- Scroll messages ----

namespace {
bool HasRange(const TSkinScrollBar* bar) {
  if (!bar) return false;
  int min = 0, max = 0;
  bar->GetRange(&min, &max);
  return max > min;
}
}  // namespace

void TContentPanel::WMVScroll(TMessage& m) {
  if (HasRange(VScrollBar)) DoScroll(m, true);
}

void TContentPanel::WMHScroll(TMessage& m) {
  if (HasRange(HScrollBar)) DoScroll(m, false);
}

// Reads the bar without a null test, so callers must check HasRange first, as WMVScroll and
// WMHScroll do. The last start is the maximum less the page plus 1: range 0 to 9 with page 4 stops
// at 6.
void TContentPanel::DoScroll(TMessage& m, bool vertical) {
  TSkinScrollBar* bar = vertical ? VScrollBar : HScrollBar;
  int min = 0, max = 0;
  bar->GetRange(&min, &max);
  // A thumb position from elsewhere may lie outside the range (40000 reads as -25536): the view
  // stops at its ends rather than showing lines that do not exist.
  const int position = std::clamp(bar->PositionAfter(m.WParam), min, std::max(min, max - bar->GetPageSize() + 1));
  // Wheel and key scrolling send LParam 0, so their thumb is moved here; for a message from the
  // bar itself that step is left out. ScrollTo is therefore told not to move the bar.
  if (m.LParam != LPARAM(bar->Handle())) bar->SetPosition(position, true);
  ScrollTo(position, vertical, false);
  m.Result = 1;
}

// Only the sign of the wheel movement counts, giving one line, row or bar a message. The
// horizontal bar is used when there is nothing to scroll vertically.
void TContentPanel::WMMouseWheel(TMessage& m) {
  WPARAM code = GET_WHEEL_DELTA_WPARAM(m.WParam) > 0 ? SB_LINEUP : SB_LINEDOWN;
  if (HasRange(VScrollBar))
    Perform(WM_VSCROLL, code, 0);
  else if (HasRange(HScrollBar))
    Perform(WM_HSCROLL, code, 0);
}

void TContentPanel::KeyScroll(WORD key) {
  if (BarCount == 0) return;
  int code = -1;
  bool vertical = false;
  switch (key) {
    // Page, Home and End follow the direction in which the song runs: down the lines in the
    // vertical layout, sideways in the horizontal one. The vertical scroll codes serve both
    // because Windows gives the horizontal ones the same values.
    case VK_PRIOR: code = SB_PAGEUP, vertical = VerticalLayout; break;
    case VK_NEXT: code = SB_PAGEDOWN, vertical = VerticalLayout; break;
    case VK_HOME: code = SB_TOP, vertical = VerticalLayout; break;
    case VK_END: code = SB_BOTTOM, vertical = VerticalLayout; break;
    case VK_UP: code = SB_LINEUP, vertical = true; break;
    case VK_DOWN: code = SB_LINEDOWN, vertical = true; break;
    case VK_LEFT: code = SB_LINELEFT; break;
    case VK_RIGHT: code = SB_LINERIGHT; break;
    default: return;
  }
  if (!HasRange(vertical ? VScrollBar : HScrollBar)) return;
  Perform(vertical ? WM_VSCROLL : WM_HSCROLL, WPARAM(code), 0);
}

void TContentPanel::WMSize(TMessage& m) {
  TPanel::Dispatch(m);
  UpdateVisibleCounts();
  const int W = ClientWidth(), H = ClientHeight();
  // The canvas owns the region, so the old handle is released before a new one is made for the new
  // size.
  if (ClipRegion) DeleteObject(ClipRegion);
  ClipRegion = CreateRectRgn(0, 0, W - MarginRight, H - MarginBottom);
  BeatHintX = (W - BeatHintWidth) / 2;
  BeatHintY = (H - BeatHintHeight) / 2;
  // A size message can arrive while the window is being created, before CreateWnd has made the
  // scroll bars.
  if (!VScrollBar || !HScrollBar) return;
  VScrollBar->SetBounds(W - VScrollBar->Width() - 1, VScrollBar->Top(), VScrollBar->Width(), std::max(H - 2, 1));
  HScrollBar->SetBounds(HScrollBar->Left(), H - HScrollBar->Height() - 1, std::max(W - BarsLeft - 1, 1),
                        HScrollBar->Height());
  if (VerticalLayout) {
    UpdateScrollBars(FirstBar);
    return;
  }
  int rows = ScrollRows();
  if (rows > VisibleRows) {
    VScrollBar->SetRange(0, rows - 1, true);
    VScrollBar->SetPageSize(VisibleRows, true);
    int first = 0;
    // A selected row pushed off the bottom by a smaller window becomes the last visible row.
    // Otherwise the first row is pulled back just enough to fill the page: 10 rows, 6 visible and
    // FirstRow 6 give 4.
    if (SelRow >= 0 && SelRow - FirstRow >= VisibleRows)
      first = SelRow - VisibleRows + 1;
    else if (FirstRow > 0)
      first = std::max(0, std::min(FirstRow, rows - VisibleRows));
    ScrollTo(first, true, true);
  } else {
    SetEmptyRange(VScrollBar);
    if (FirstRow > 0) ScrollTo(0, true, true);
  }
  int columns = Columns();
  if (columns > BarsPerLine) {
    HScrollBar->SetRange(0, columns - 1, true);
    HScrollBar->SetPageSize(BarsPerLine, true);
    int first = FirstBar > 0 ? std::max(0, std::min(FirstBar, columns - BarsPerLine)) : 0;
    ScrollTo(first, false, true);
  } else {
    SetEmptyRange(HScrollBar);
    if (FirstBar > 0) ScrollTo(0, false, true);
  }
}

// ---- Play cursor, count-in, recording ----

void TContentPanel::InvalidateCursorAt(int bar, int x) {
  // Two areas are repainted: the picture, which starts 5 pixels left of the position and 8 above
  // the bar row, and the one-pixel line down the content. The sizes 11 and 8 stand in until the
  // picture is loaded.
  int cx = ColumnOf(bar) * BarWidth + x + BarsLeft;
  int y = LineOf(bar) * LineHeight + MarginTop + CursorBandHeight;
  int w = m_imgPlayCursor ? m_imgPlayCursor->Width() : 11, h = m_imgPlayCursor ? m_imgPlayCursor->Height() : 8;
  InvalidateRect(TRect(cx - 5, y - 8, cx - 5 + w, y - 8 + h));
  InvalidateRect(TRect(cx, y, cx + 1, std::min(y + ContentHeight, ClientHeight() - MarginBottom)));
}

void TContentPanel::SetPlayCursor(int bar, int x) {
  if (bar == PlayCursorBar && x == PlayCursorPos) return;
  if (BarCount == 0) {
    PlayCursorBar = PlayCursorPos = 0;
    return;
  }
  // The old place is repainted before the fields change, since afterwards its position would be
  // lost. ScrollToPlayCursor takes care of the new place.
  if (LineOf(PlayCursorBar) >= 0) InvalidateCursorAt(PlayCursorBar, PlayCursorPos);
  PlayCursorBar = bar;
  PlayCursorPos = x;
  ScrollToPlayCursor();
}

void TContentPanel::ScrollToPlayCursor() {
  const int column = ColumnOf(PlayCursorBar), line = LineOf(PlayCursorBar);
  const int firstLine = FirstLine, firstBar = FirstBar;
  // A real scroll repaints the whole canvas, so the cursor's own area needs repainting only when
  // the view did not move.
  bool scrolled = true;
  if (VerticalLayout && line < 0) {
    ScrollTo(line + FirstLine, true, true);
  } else if (VerticalLayout && (line >= VisibleLines || (line == VisibleLines - 1 && VisibleLines >= 2))) {
    int target = line + FirstLine - (VisibleLines > 2 ? 1 : 0);
    int limit = LineCount - VisibleLines + 1;
    if (target >= 0 && limit >= 0) ScrollTo(std::min(limit, target), true, true);
  } else if (!VerticalLayout && column < 0) {
    ScrollTo(column + FirstBar, false, true);
  } else if (!VerticalLayout && column >= BarsPerLine - 1) {
    // The last column may be cut off and so counts as out of view. The cursor's bar becomes the
    // third column (bar 8 gives FirstBar 6) unless the song ends first: 10 bars with BarsPerLine 9
    // stop at 2.
    ScrollTo(std::max(0, std::min(BarCount - BarsPerLine + 1, PlayCursorBar - 2)), false, true);
  } else {
    scrolled = false;
  }
  // A scroll that could not move (the view already at the song's end) still shows the cursor.
  if (BarCount > 0 && (!scrolled || (FirstLine == firstLine && FirstBar == firstBar)))
    InvalidateCursorAt(PlayCursorBar, PlayCursorPos);
}

void TContentPanel::SetBeatHint(int index) {
  if (index == BeatHint) return;
  if (index < 0 || index > 3) {
    index = -1;
    InvalidateRect(TRect(BeatHintX, BeatHintY, BeatHintX + BeatHintWidth, BeatHintY + BeatHintHeight));
  } else if (HandleAllocated() && Showing() && m_beatHints[index]) {
    // Straight onto the window: the next paint of the area takes it away again.
    Canvas()->Draw(BeatHintX, BeatHintY, m_beatHints[index]);
  }
  BeatHint = index;
}

void TContentPanel::AppendRecordingBar(int bar) {
  // Counted first, because the line count and the scroll ranges below are derived from it.
  ++BarCount;
  const int x = BarLeft(bar);
  if (VerticalLayout) {
    LineCount = (BarCount + BarsPerLine - 1) / BarsPerLine;
    if (LineCount > VisibleLines && VScrollBar) VScrollBar->SetRange(0, LineCount - 1, true);
    const int line = LineOf(bar);
    if (line > VisibleLines - 1) {
      ScrollTo(std::min(LineCount - line, FirstLine + VisibleLines - 1), true, true);
    } else {
      const int top = LineTop(line);
      InvalidateRect(TRect(x - 1, top, x + BarWidth + 1, top + LineHeight + 2));
    }
    return;
  }
  if (BarCount > BarsPerLine && HScrollBar) HScrollBar->SetRange(0, Columns() - 1, true);
  if (bar >= FirstBar && bar - FirstBar < BarsPerLine)
    InvalidateRect(TRect(x - 1, MarginTop, x + BarWidth + 1, MarginTop + LineHeight + 2));
}

// ---- Repaints ----

void TContentPanel::InvalidateBar(int bar, int xFrom, int xTo, int mask) {
  // Bars outside the view are dropped here and just below, so callers may pass any bar without
  // checking visibility.
  if (bar < FirstBar) return;
  const int line = LineOf(bar);
  if (line < 0 || line >= std::max(VisibleLines, 1) || ColumnOf(bar) >= BarsPerLine) return;
  const int x = BarLeft(bar);
  // One pixel more on each side takes in the lines drawn on the cell borders.
  const int left = x + xFrom - 1, right = std::min(x + xTo + 1, ClientWidth() - MarginRight);
  const int top = LineTop(line), limit = ClientHeight() - MarginBottom;
  // Cuts a strip at the bottom margin and skips one that begins below it.
  auto part = [&](int t, int b) {
    b = std::min(b, limit);
    if (t < limit && t < b) InvalidateRect(TRect(left, t, right, b));
  };
  if (mask & ROW_BAR) part(top + CursorBandHeight, top + CursorBandHeight + BarRowHeight);
  if ((mask & ROW_CHORD) && HasStages()) {
    int t = top + CursorBandHeight + BarRowHeight;
    part(t, t + ChordRowHeight + ((mask & ROW_TRACKS) ? 0 : 1));
  }
  if (mask & ROW_TRACKS) {
    const int rowsTop = RowsTop(top), n = mask & 0xFF;
    if (n == 0) {
      part(rowsTop, rowsTop + (RowCount() - FirstRow) * TrackRowHeight + 1);
    } else {
      // Turns the song-wide row number into a place in the view: row number 5 with FirstRow 3 is
      // the second visible row, from rowsTop + 31 to rowsTop + 63. Rows scrolled out on either
      // side are skipped.
      int r = n - FirstRow;
      if (r >= 1 && r <= VisibleRows) part(rowsTop + (r - 1) * TrackRowHeight, rowsTop + r * TrackRowHeight + 1);
    }
  }
}

void TContentPanel::InvalidateBars(int firstBar, int lastBar, int mask) {
  // Only the bars in view can show anything.
  int from = std::max(firstBar, FirstBar);
  // A generous upper limit that keeps the loop short; InvalidateBar still rejects bars beyond the
  // view.
  int to = std::min(lastBar, FirstBar + std::max(VisibleLines, 1) * std::max(BarsPerLine, 1));
  for (int b = from; b <= to; ++b) InvalidateBar(b, 0, BarWidth, mask);
}

void TContentPanel::InvalidateStage(int stage, int mask) {
  int first = GetStageFirstBar(stage);
  if (first < 0) return;
  InvalidateBars(first, SongOpus.GetStageLastBar(stage), mask);
}

void TContentPanel::InvalidateVisibleBars(int mask) {
  InvalidateBars(FirstBar, std::min(FirstBar + LineCount * BarsPerLine, BarCount - 1), mask);
}

// ---- Hit test ----

int TContentPanel::HitTest(int x, int y, int* area, bool includeHeaders) const {
  *area = AREA_NONE;
  const int H = ClientHeight();
  if (x < 0 || x >= BarsPerLine * BarWidth + BarsLeft || y <= MarginTop || y >= H - MarginBottom ||
      y >= (LineCount - FirstLine) * LineHeight + MarginTop)
    return -1;
  if (x <= BarsLeft) {
    if (!includeHeaders || y <= MarginTop + kRowsBelow) return -1;
    int top = MarginTop + kRowsBelow;
    for (int r = FirstRow; r < RowCount(); ++r, top += TrackRowHeight) {
      if (y < top || y > top + TrackRowHeight) continue;
      *area = AREA_HEADER + r;
      // The toggles are 15-pixel squares side by side. With HeaderWidth 120 mute covers x 86 to
      // 100 and solo x 101 to 115.
      if (y >= top + 15 && y <= top + 29) {
        if (x >= HeaderWidth - 34 && x <= HeaderWidth - 20) {
          *area = AREA_MUTE + r;
          // In the header the result is not a bar: a toggle answers its own top left corner, x in
          // the low half and y in the high half, and the rest of a header answers just the row's
          // top in the high half. Callers must look at the area before reading the value.
          return (HeaderWidth - 34) | (top + 15) << 16;
        }
        if (x >= HeaderWidth - 19 && x <= HeaderWidth - 5) {
          *area = AREA_SOLO + r;
          return (HeaderWidth - 19) | (top + 15) << 16;
        }
      }
      return top << 16;
    }
    return -1;
  }
  // With BarsLeft 120, x 500 falls in column 3, 20 pixels into the cell.
  const int line = (y - MarginTop) / LineHeight + FirstLine, column = (x - BarsLeft) / BarWidth;
  const int inY = (y - MarginTop) % LineHeight, inX = (x - BarsLeft) % BarWidth;
  int bar = VerticalLayout ? line * BarsPerLine + column : (line == 0 ? FirstBar + column : -1);
  if (bar < 0 || bar >= BarCount) return -1;
  const int rowsTop = CursorBandHeight + BarRowHeight + (HasStages() ? ChordRowHeight : 0);
  if (inY < CursorBandHeight)
    *area = AREA_RULER;
  else if (inY < CursorBandHeight + BarRowHeight)
    *area = AREA_BAR_ROW;
  else if (inY < rowsTop)
    *area = AREA_CHORD_ROW;
  else if (int row = FirstRow + (inY - rowsTop) / TrackRowHeight; row < RowCount())
    *area = AREA_TRACK + row;
  // Near a boundary the ruler (and the first row, a little closer) answer the bar after it.
  if (*area == AREA_RULER || *area == AREA_TRACK) {
    const int near = *area == AREA_RULER ? 6 : 4;
    // In the ruler x 115 of a 120-pixel cell is 5 from the edge, so the answer is the next bar at
    // position 0. The last bar has no successor and keeps its real x.
    if (BarWidth - inX < near && bar != BarCount - 1) return bar + 1;
    if (inX < near && column < BarsPerLine) return bar;
  }
  // Bar 9 at x 20 is packed as 20 * 65536 + 9 = 1310729.
  return bar | inX << 16;
}

int TContentPanel::BeatAtX(int x) const {
  if (x < 0) return -1;
  const int beats = std::max(::MeterBeats, 1);
  // Searching down from the last beat gives it the pixels that do not divide evenly. With 7 beats
  // of 17 pixels, x 119 answers beat 6, where a plain division would give 7, which does not exist.
  for (int b = beats - 1; b > 0; --b)
    if (b * BeatWidth <= x) return b;
  return 0;
}

// ---- Recording range ----

void TContentPanel::SetTrackSelection(int firstBar, int firstPos, int lastBar, int lastPos, bool repaintAlways) {
  SetTrackRange(firstBar, firstPos, lastBar, lastPos, repaintAlways);
}

void TContentPanel::GetTrackSelection(int* firstBar, int* firstPos, int* lastBar, int* lastPos) const {
  *firstBar = SelFirstBar;
  *firstPos = SelFirstPos;
  *lastBar = SelLastBar;
  *lastPos = SelLastPos;
}

// ---- Messages ----

void TContentPanel::Dispatch(TMessage& m) {
  // The cases return without calling the base class here, so a handler that needs the inherited
  // behaviour must call it itself, as WMSize does.
  switch (m.Msg) {
    case WM_SIZE: WMSize(m); return;
    case WM_ERASEBKGND: WMEraseBkgnd(m); return;
    case WM_VSCROLL: WMVScroll(m); return;
    case WM_HSCROLL: WMHScroll(m); return;
    case WM_MOUSEWHEEL: WMMouseWheel(m); return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: HandleMouseDown(m); return;
    case UM_PANEL_MOUSE_MOVE: UMPanelMouseMove(m); return;
    case UM_PANEL_MOUSE_UP: UMPanelMouseUp(m); return;
    case UM_REPLACE_TRACK_SOUND: UMReplaceTrackSound(m); return;
    default: TPanel::Dispatch(m);
  }
}

void TContentPanel::AppMessage(MSG& msg, bool&) {
  if (!Visible() || !HandleAllocated()) return;
  const HWND self = Handle();
  // The hook sees messages for the program's other windows too, hence the window tests below.
  // wParam 0 means no mouse button, Shift or Ctrl is held, so a drag does not change the cursor or
  // the scroll bars.
  if (msg.message == WM_MOUSEMOVE && msg.wParam == 0) {
    const TPoint p = ScreenToClient(TPoint(msg.pt.x, msg.pt.y));
    // The scroll bars show only while the pointer is over them.
    for (TSkinScrollBar* bar : {VScrollBar, HScrollBar})
      if (bar && bar->Visible() && (!bar->HandleAllocated() || msg.hwnd != bar->Handle())) bar->Hide();
    const bool inside = p.X >= 0 && p.X < ClientWidth() && p.Y >= 0 && p.Y < ClientHeight();
    if (inside && msg.hwnd == self && !BrushDragActive) {
      if (p.X < MarginLeft) {
        if (::ToolPanelShow == 1) {
          Screen->SetCursor(crHSplit);
          AppEvents->CancelDispatch();
        }
        return;
      }
      // The header's right edge can be grabbed from 7 pixels left of BarsLeft to 1 pixel right of
      // it. BarsLeft reaches 120 only with a header column; without rows it is 7.
      if (!VerticalLayout && BarsLeft >= 120 && HScrollBar && p.Y < HScrollBar->Top() && p.X > BarsLeft - 8 &&
          p.X < BarsLeft + 2) {
        Screen->SetCursor(crHSplit);
        AppEvents->CancelDispatch();
        return;
      }
      if (Screen->Cursor() == crHSplit) Screen->SetCursor(crDefault);
      for (TSkinScrollBar* bar : {VScrollBar, HScrollBar}) {
        // A hidden bar gets no mouse messages, so the canvas compares the pointer with the bar's
        // bounds and shows it on arrival.
        if (!HasRange(bar) || p.X < bar->Left() || p.Y < bar->Top()) continue;
        bar->Show();
        AppEvents->CancelDispatch();
        return;
      }
    } else if ((p.X < 0 || p.Y < 0 || p.Y >= ClientHeight()) && Screen->Cursor() == crHSplit) {
      Screen->SetCursor(crDefault);
    }
    return;
  }
  // The codes from VK_PRIOR to VK_DOWN are contiguous and are exactly the eight keys KeyScroll
  // handles.
  if (msg.message == WM_KEYDOWN && msg.hwnd == self && msg.wParam >= VK_PRIOR && msg.wParam <= VK_DOWN)
    KeyScroll(WORD(msg.wParam));
}

void TContentPanel::SendToMain(uint32_t msg, WPARAM w, LPARAM l) {
  if (::MainForm) SendMessage(::MainForm->Handle(), msg, w, l);
}

void TContentPanel::PostToMain(uint32_t msg, WPARAM w, LPARAM l) {
  if (::MainForm) PostMessageA(::MainForm->Handle(), msg, w, l);
}

// The message is sent, not posted, so the main window has processed it before the caller goes on.
void TContentPanel::StopPlaybackIfPlaying(int mask) {
  if (IsPlaying) SendToMain(UM_STOP_PLAYBACK, WPARAM(mask));
}
