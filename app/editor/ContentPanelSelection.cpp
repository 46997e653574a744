// The canvas's selections (one per view), the marked clipboard range and what each change
// repaints, Select All and Cancel, the chord of the selection and the double clicks.
#include <algorithm>

#include "AudioTrack.h"
#include "ChordPanel.h"
#include "Compose.h"
#include "ContentPanelUnit.h"
#include "Globalunit.h"
#include "MainFormUnit.h"
#include "MidiTrack.h"
#include "TrackPanel.h"
#include "UseStylePanel.h"

using namespace model;

namespace {
const TColor kEditCursor = RGB(228, 123, 249);
// Positions in bar 0 this close to the song's start snap to it.
constexpr int kStartSnap = 5;

// A view other than style or chord repaints the track rows.
int ViewRows(int view) { return view == VIEW_STYLE ? ROW_ALL : view == VIEW_CHORD ? ROW_CHORD : ROW_TRACKS; }

// A mark moved: the old and the new range together (only the one there is when the other is none).
void RepaintMarks(TContentPanel* c, int oldFirst, int oldLast, int first, int last, int mask) {
  // A negative first bar means no range, so it must not reach std::min, which would pass -1 on.
  // With both there, the bars between them are repainted as well: 4..6 moved to 8..9 repaints
  // 4..9.
  if (oldFirst < 0)
    c->InvalidateBars(first, last, mask);
  else if (first < 0)
    c->InvalidateBars(oldFirst, oldLast, mask);
  else
    c->InvalidateBars(std::min(first, oldFirst), std::max(last, oldLast), mask);
}
}  // namespace

// Stores the bar range and repaints only the bars whose look can have changed. Either end may be
// -1, which leaves it open; both -1 is no selection.
void TContentPanel::SetBarSelection(int first, int last) {
  if (first == SelFirstBar && last == SelLastBar) return;
  int from, to;
  if (first == SelFirstBar) {
    // Only the last bar moved, so the repaint spans its old and new place: 2..5 grown to 2..8
    // repaints 5..8.
    from = std::min(last, SelLastBar), to = std::max(last, SelLastBar);
  } else if (last == SelLastBar) {
    from = std::min(first, SelFirstBar), to = std::max(first, SelFirstBar);
  } else {
    // Both ends moved: the repaint is the union of the two ranges. A negative first bar is left
    // out of the minimum, so going from no selection to 3..5 repaints 3..5 and not the song from
    // its start.
    from = SelFirstBar < 0 ? first : first < 0 ? SelFirstBar : std::min(first, SelFirstBar);
    to = std::max(last, SelLastBar);
  }
  SelFirstBar = first;
  SelLastBar = last;
  if (first < 0 && last < 0) {
    // With no bars left, beats and positions are cleared too, so that none survives into the next
    // selection.
    SelFirstBeat = SelLastBeat = SelFirstPos = SelLastPos = -1;
  } else {
    // Only missing positions are filled in, here with the whole bar from 0 to 119. SetTrackRange
    // relies on this: it stores its own positions before it calls.
    if (first >= 0 && SelFirstPos < 0) SelFirstPos = 0;
    if (last >= 0 && SelLastPos < 0) SelLastPos = 119;
  }
  // An end left open reaches the song's start or end.
  if (from < 0) from = 0;
  if (to < 0) to = BarCount - 1;
  InvalidateBars(from, to, ViewRows(ViewMode));
}

void TContentPanel::SetChordSelection(int firstBar, int firstBeat, int lastBar, int lastBeat) {
  if (firstBar == SelFirstBar && firstBeat == SelFirstBeat && lastBar == SelLastBar && lastBeat == SelLastBeat) return;
  if (firstBar != SelFirstBar || lastBar != SelLastBar) {
    // The beats go in before SetBarSelection, which leaves them alone unless both bars are -1. An
    // end whose bar stays is repainted here in full, because SetBarSelection sees no change there:
    // 2..5 to 2..8 repaints 5..8 but not bar 2.
    SelFirstBeat = firstBeat;
    SelLastBeat = lastBeat;
    if (firstBar == SelFirstBar) InvalidateBar(firstBar, 0, BarWidth, ROW_CHORD);
    if (lastBar == SelLastBar) InvalidateBar(lastBar, 0, BarWidth, ROW_CHORD);
    SetBarSelection(firstBar, lastBar);
    return;
  }
  if (firstBar == lastBar) {
    SelFirstBeat = firstBeat;
    SelLastBeat = lastBeat;
    InvalidateBar(firstBar, 0, BarWidth, ROW_CHORD);
    return;
  }
  auto beats = [this](int bar, int a, int b) {
    // Beats are inclusive, hence the + 1 at the right edge: moving from beat 1 to beat 3 repaints
    // from 1 * BeatWidth to 4 * BeatWidth.
    InvalidateBar(bar, std::min(a, b) * BeatWidth, (std::max(a, b) + 1) * BeatWidth, ROW_CHORD);
  };
  if (firstBeat != SelFirstBeat) {
    // The repaint needs the old beat, so the field changes only afterwards.
    beats(firstBar, firstBeat, SelFirstBeat);
    SelFirstBeat = firstBeat;
  }
  if (lastBeat != SelLastBeat) {
    beats(lastBar, lastBeat, SelLastBeat);
    SelLastBeat = lastBeat;
  }
}

// Sets the range on the selected row and moves the edit cursor to its start. Bars of -1 are open
// ends. The cases below run from the broadest repaint to the narrowest, the last being the strip
// an end has moved across.
void TContentPanel::SetTrackRange(int firstBar, int firstPos, int lastBar, int lastPos, bool repaintAlways) {
  if (firstBar == 0 && firstPos < kStartSnap) firstPos = 0;
  // The row number in the mask is one-based; without a selected row, SelRow -1 adds nothing and
  // plain ROW_TRACKS remains.
  const int rowMask = ROW_TRACKS | (SelRow + 1);
  auto repaintRange = [&](int f, int l) { InvalidateBars(f < 0 ? 0 : f, l < 0 ? BarCount - 1 : l, rowMask); };
  // During a drag that began on another audio track, an unchanged range must not return early.
  const bool foreignDrag = DragSourceTrack >= 0 && DragSourceTrack != ::SelectedAudioTrack;
  if (!foreignDrag && firstBar == SelFirstBar && firstPos == SelFirstPos && lastBar == SelLastBar &&
      lastPos == SelLastPos) {
    if (repaintAlways && SelRow >= 0) repaintRange(firstBar, lastBar);
    return;
  }
  // A range needs a selected row. Without one the call only clears the cursor and leaves the
  // stored range as it is.
  if (SelRow < 0) {
    CursorBar = CursorPos = -1;
    return;
  }
  // The old cursor strip is invalidated before the fields move on, otherwise its place would be
  // lost.
  if (CursorBar >= 0) InvalidateBar(CursorBar, CursorPos, CursorPos + 1, rowMask);
  if (firstBar >= 0) {
    CursorBar = firstBar;
    CursorPos = firstPos;
  } else if (lastBar >= 0) {
    CursorBar = CursorPos = 0;
  }
  if ((DragSourceTrack > 0 && DragSourceTrack != ::SelectedAudioTrack) || repaintAlways) {
    SelFirstPos = firstPos;
    SelLastPos = lastPos;
    // SetBarSelection returns at once when the bars are the same, so the range is repainted
    // separately after it.
    SetBarSelection(firstBar, lastBar);
    repaintRange(firstBar, lastBar);
    return;
  }
  if (firstBar != SelFirstBar || lastBar != SelLastBar) {
    // SetBarSelection overwrites the bars, so the old ones are kept for the repaint below.
    const int oldFirst = SelFirstBar, oldLast = SelLastBar;
    SelFirstPos = firstPos;
    SelLastPos = lastPos;
    SetBarSelection(firstBar, lastBar);
    // The smaller first bar, or the only one there is when the other is -1. For 4..6 changed to
    // 4..8, before is 4 and after is 8: bars 0..4 and 8 to the end are repainted here, while
    // SetBarSelection has done 6..8.
    int before = std::min(oldFirst, firstBar);
    if (before < 0) before = std::max(oldFirst, firstBar);
    int after = std::max(oldLast, lastBar);
    if (after < 0) after = before;
    if (before >= 0) InvalidateBars(0, before, rowMask);
    InvalidateBars(std::max(after, 0), BarCount - 1, rowMask);
    return;
  }
  if (firstBar == lastBar) {
    SelFirstPos = firstPos;
    SelLastPos = lastPos;
    InvalidateBar(firstBar, 0, BarWidth, rowMask);
    return;
  }
  if (firstPos != SelFirstPos) {
    // Same bars, several of them: only the strip between the old and the new position is
    // repainted, and the field is set after it has been read.
    InvalidateBar(firstBar, std::min(firstPos, SelFirstPos), std::max(firstPos, SelFirstPos), rowMask);
    SelFirstPos = firstPos;
  }
  if (lastPos != SelLastPos) {
    InvalidateBar(lastBar, std::min(lastPos, SelLastPos), std::max(lastPos, SelLastPos), rowMask);
    SelLastPos = lastPos;
  }
}

void TContentPanel::InvalidateRowCells(int row) {
  if (row >= 0) InvalidateVisibleBars(ROW_TRACKS | (row + 1));
}

void TContentPanel::InvalidateRowHeader(int row) {
  // Rows scrolled out of view have no header to repaint, and the vertical layout repaints none
  // here.
  if (VerticalLayout || row < FirstRow || row >= FirstRow + VisibleRows) return;
  const int top = RowsTop(MarginTop) + (row - FirstRow) * TrackRowHeight;
  InvalidateRect(TRect(0, top, BarsLeft - 4, std::min(top + TrackRowHeight + 1, ClientHeight() - MarginBottom)));
}

// Draws or erases the cursor line on the selected row; nothing happens when its bar or row is out
// of view. Erasing only invalidates the strip, so the caller must then store the new cursor for
// the next paint.
void TContentPanel::DrawEditCursorLine(int bar, int pos, bool erase) {
  const int line = LineOf(bar);
  if (bar < 0 || SelRow < 0 || line < 0 || line >= std::max(VisibleLines, 1) || ColumnOf(bar) < 0 ||
      ColumnOf(bar) >= BarsPerLine || SelRow < FirstRow)
    return;
  const int x = BarLeft(bar) + pos, top = RowsTop(LineTop(line)) + (SelRow - FirstRow) * TrackRowHeight;
  const int bottom = std::min(top + TrackRowHeight, ClientHeight() - MarginBottom);
  if (top >= bottom) return;
  if (erase) {
    InvalidateRect(TRect(x, top, x + 1, bottom));
  } else if (HandleAllocated() && Showing()) {
    // Straight onto the window so that it shows at once; the next paint draws it from the fields.
    FillLogicalRect(Canvas()->Handle(), TRect(x, top, x + 1, bottom), kEditCursor);
  }
}

// Selects a row, -1 for none, and puts the cursor at bar and pos. The selected row, the two global
// track indices and the track panel change together here.
void TContentPanel::SelectTrack(int row, int bar, int pos, bool clearRange) {
  // This comes before SelRow changes, because SetTrackRange repaints on the row that is still
  // selected and does nothing without one.
  if (clearRange) SetTrackRange(-1, -1, -1, -1, false);
  if (row >= RowCount()) row = -1;
  if (bar == 0 && pos < kStartSnap) pos = 0;
  const tagShowTrack* shown = row >= 0 ? ShownRows[size_t(row)] : nullptr;
  // Kind 1 is an audio row; it gets a cursor at the song's start when the caller names no bar.
  if (shown && shown->kind == 1 && bar < 0) bar = pos = 0;
  if (row == SelRow && bar == CursorBar && pos == CursorPos) return;
  if (row != SelRow) {
    InvalidateRowCells(SelRow);
    InvalidateRowHeader(SelRow);
    SelRow = row;
    ::SelectedAudioTrack = shown && shown->kind == 1 ? shown->index : -1;
    ::SelectedMidiTrack = shown && shown->kind == 0 ? shown->index : -1;
    // Row -1 counts as not visible, so clearing the selection also goes through
    // ScrollToSelectedRow.
    const bool visible = row >= 0 && (VerticalLayout || (row >= FirstRow && row < FirstRow + VisibleRows));
    if (visible) {
      InvalidateRowCells(row);
      InvalidateRowHeader(row);
    } else {
      ScrollToSelectedRow();
    }
    // While a panel's item is dragged over the rows, only the cursor follows.
    const bool panelDrag = DragActive && DragSourceTrack < 0;
    if (!panelDrag && TrackPanelRef && TrackPanelRef->Visible())
      TrackPanelRef->ShowTrack(shown ? shown->kind : -1, shown ? shown->index : -1);
  } else if (shown && shown->kind == 1) {
    // On the same audio row only the cursor line moves. Both calls take their bar and position as
    // arguments, so the fields can follow below.
    DrawEditCursorLine(CursorBar, CursorPos, true);
    DrawEditCursorLine(bar, pos, false);
  }
  CursorBar = bar;
  CursorPos = pos;
}

void TContentPanel::SelectStage(int stage) {
  int first = GetStageFirstBar(stage);
  // Without a first bar for the stage, the present selection stays.
  if (first < 0) return;
  SetBarSelection(first, SongOpus.GetStageLastBar(stage));
}

void TContentPanel::MarkBarClipboard(int first, int last, bool isCut) {
  // Set before the early return, so that marking the same bars again as a copy after a cut still
  // changes the flag.
  ClipIsCut = isCut;
  if (first == ClipFirstBar && last == ClipLastBar) return;
  const int oldFirst = ClipFirstBar, oldLast = ClipLastBar;
  ClipFirstBar = first;
  ClipLastBar = last;
  if (first < 0 && last < 0) ClipFirstBeat = ClipLastBeat = ClipFirstPos = ClipLastPos = -1;
  RepaintMarks(this, oldFirst, oldLast, first, last, ROW_ALL);
}

void TContentPanel::MarkChordClipboard(int firstBar, int firstBeat, int lastBar, int lastBeat) {
  if (firstBar == ClipFirstBar && firstBeat == ClipFirstBeat && lastBar == ClipLastBar && lastBeat == ClipLastBeat)
    return;
  const int oldFirst = ClipFirstBar, oldLast = ClipLastBar;
  ClipFirstBar = firstBar;
  ClipFirstBeat = firstBeat;
  ClipLastBar = lastBar;
  ClipLastBeat = lastBeat;
  // Chord marks are repainted by whole bars even when only a beat has moved.
  RepaintMarks(this, oldFirst, oldLast, firstBar, lastBar, ROW_CHORD);
}

void TContentPanel::MarkAudioClipboard(int firstBar, int firstPos, int lastBar, int lastPos) {
  if (firstBar == ClipFirstBar && firstPos == ClipFirstPos && lastBar == ClipLastBar && lastPos == ClipLastPos) return;
  // FindShowTrack counts rows from 1, which is what the mask takes; results above 0 are tracks
  // that are shown.
  auto rowOf = [this](int track) { return ROW_TRACKS | FindShowTrack(1, track); };
  const int oldFirst = ClipFirstBar, oldLast = ClipLastBar, oldTrack = ClipTrack;
  if (firstBar < 0 && firstPos < 0 && lastBar < 0 && lastPos < 0) {
    // The old mark is repainted before its bars and track are cleared.
    if (oldFirst >= 0 && FindShowTrack(1, oldTrack) > 0) InvalidateBars(oldFirst, oldLast, rowOf(oldTrack));
    ClipFirstBar = ClipLastBar = ClipFirstPos = ClipLastPos = ClipTrack = -1;
    ClipIsCut = false;
    return;
  }
  if (firstBar < 0) firstBar = firstPos = 0;
  // An open end becomes position 0 of the bar after the last: in a song of 8 bars, bar 8 at
  // position 0.
  if (lastBar < 0) lastBar = BarCount, lastPos = 0;
  ClipFirstBar = firstBar;
  ClipFirstPos = firstPos;
  ClipLastBar = lastBar;
  ClipLastPos = lastPos;
  if (oldFirst >= 0) {
    // An old mark on the selected track shares its row with the new one, so their union is
    // repainted. On another track its own row is repainted, if shown.
    if (oldTrack == ::SelectedAudioTrack)
      InvalidateBars(std::min(oldFirst, firstBar), std::max(oldLast, lastBar), rowOf(oldTrack));
    else if (FindShowTrack(1, oldTrack) > 0)
      InvalidateBars(oldFirst, oldLast, rowOf(oldTrack));
  }
  ClipTrack = ::SelectedAudioTrack;
  if (FindShowTrack(1, ClipTrack) > 0) InvalidateBars(firstBar, lastBar, rowOf(ClipTrack));
}

void TContentPanel::SetInsertMarker(int bar) {
  if (bar == InsertMarkBar) return;
  const int old = InsertMarkBar;
  InsertMarkBar = bar;
  for (int v : {old, bar})
    if (v >= 0) InvalidateBars(v - 1, v, ROW_ALL);
}

// The chord view has no Select All here, and in the track view SetTrackRange takes the range only
// when a row is selected.
void TContentPanel::SelectAll() {
  if (BarCount <= 0) return;
  if (ViewMode == VIEW_TRACK)
    SetTrackRange(0, 0, BarCount - 1, 119, false);
  else if (ViewMode == VIEW_STYLE)
    SetBarSelection(0, BarCount - 1);
}

void TContentPanel::CancelSelection() {
  if (ViewMode == VIEW_CHORD) {
    SetChordSelection(-1, -1, -1, -1);
    MarkChordClipboard(-1, -1, -1, -1);
  } else if (ViewMode == VIEW_TRACK) {
    SetTrackRange(-1, -1, -1, -1, false);
    MarkAudioClipboard(-1, -1, -1, -1);
  } else if (ViewMode == VIEW_STYLE) {
    SetBarSelection(-1, -1);
    MarkBarClipboard(-1, -1, false);
  }
  // In whichever view, mouse capture and press state are dropped too, so a drag under way ends
  // with the selection.
  SetMouseCapture(false);
  PressInSelection = DragSelecting = BrushDragActive = false;
  PressBar = PressPos = -1;
  BrushItem = nullptr;
}

// Reads one beat's chord; false means a bar outside the stages, a beat outside 0..3 or a stage
// without melody. True with root or type -1 is a melody beat whose stored value is out of range,
// that is, no chord.
bool TContentPanel::ChordAt(int bar, int beat, int* root, int* type) const {
  int first = 0;
  int s = FindStageOfBar(bar, &first);
  if (s < 0 || beat < 0 || beat > 3) return false;
  const tagOpusStage* stage = SongOpus.stages[size_t(s)];
  if (!stage->IsMelodyStage()) return false;
  // Bars are indexed within their stage: bar 10 in a stage that begins at 8 is bars[2].
  const tagBar* b = stage->bars[size_t(bar - first)];
  *root = b->root[beat] < 12 ? b->root[beat] : -1;
  *type = b->type[beat] < 8 ? b->type[beat] : -1;
  return true;
}

// Reports the key and chord only if they hold for the whole selection. The results stay -1 at the
// first beat that differs, so callers can test type for -1.
void TContentPanel::GetSelectionChord(int* key, int* root, int* type) const {
  *key = *root = *type = -1;
  if (SelFirstBar < 0 || SelFirstBeat < 0) return;
  int r = -1, t = -1;
  if (!ChordAt(SelFirstBar, SelFirstBeat, &r, &t)) return;
  const int k = KeyAtBar(SelFirstBar);
  const int beats = std::max(::MeterBeats, 1);
  // Walks beat by beat across bar lines: with four beats a bar, bar 2 beat 3 is followed by bar 3
  // beat 0.
  for (int bar = SelFirstBar, beat = SelFirstBeat; bar < SelLastBar || (bar == SelLastBar && beat <= SelLastBeat);) {
    int br = -1, bt = -1;
    if (!ChordAt(bar, beat, &br, &bt) || br != r || bt != t || KeyAtBar(bar) != k) return;
    if (++beat >= beats) beat = 0, ++bar;
  }
  *key = k;
  *root = r;
  *type = t;
}

// Judges by the first stage the track plays in: its part there has the same channel and group, and
// comes from source channel 9, the zero-based MIDI drum channel.
bool TContentPanel::IsDrumTrack(const TMidiTrack* track) {
  if (!track || track->stages.empty()) return false;
  const int s = track->stages.front();
  // An index outside the song's stages gives false.
  if (s < 0 || s >= SongOpus.StageCount()) return false;
  for (const tagTrack* p : SongOpus.stages[size_t(s)]->parts)
    if (p->channel == track->channel && p->group == track->group && p->srcChannel == 9) return true;
  return false;
}

void TContentPanel::CanvasDblClick(TObject*) {
  if (ViewMode == VIEW_STYLE && SelFirstBar >= 0) {
    int s = FindStageOfBar(SelFirstBar, nullptr);
    SelectStage(s);
    if (ArrangePanelRef && s >= 0) ArrangePanelRef->SelectStage(s);
  } else if (ViewMode == VIEW_CHORD && SelFirstBar >= 0 && SelFirstBeat >= 0) {
    int root = -1, type = -1;
    if (!ChordAt(SelFirstBar, SelFirstBeat, &root, &type)) return;
    const int beats = std::max(::MeterBeats, 1);
    auto same = [&](int beat) {
      int r = -1, t = -1;
      return ChordAt(SelFirstBar, beat, &r, &t) && r == root && t == type;
    };
    // The selection grows both ways while the chord stays the same, within this bar only. For C C
    // G G, a double click on beat 2 selects beats 2..3. Beats without a chord match each other as
    // well.
    int lo = SelFirstBeat, hi = SelFirstBeat;
    while (lo > 0 && same(lo - 1)) --lo;
    while (hi + 1 < beats && same(hi + 1)) ++hi;
    SetChordSelection(SelFirstBar, lo, SelFirstBar, hi);
  } else if (ViewMode == VIEW_TRACK) {
    int area = AREA_NONE;
    int hit = HitTest(PressX, PressY, &area, false);
    if (hit < 0 || area < AREA_TRACK || area >= AREA_HEADER) return;
    const int row = area - AREA_TRACK;
    // HitTest packs two values into one int, the low and the high 16 bits: 0x00280003 gives 3 and
    // 40. A negative result was refused above.
    if (row < RowCount() && ShownRows[size_t(row)]->kind == 1) SelectAudioClipAt(hit & 0xFFFF, hit >> 16);
  }
}
