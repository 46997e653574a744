// The canvas's mouse: presses arrive as the window's button messages, moves and releases as the
// main window's panel messages. A press selects or seeks; moving 4 pixels from a press inside
// the selection starts a drag, otherwise the selection follows the mouse; the release settles
// the selection. Over the track headers the mute and solo toggles light up with their hints.
#include <algorithm>
#include <cstdlib>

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
// A press inside the selection starts a drag once the mouse moved this far on an axis.
constexpr int kDragThreshold = 4;
// These texts also serve as state: UpdateToggleHover compares the current hint with them to tell
// which toggle it was shown for.
const UnicodeString kSoloHint = u"独奏开关", kMuteHint = u"静音开关";

// The row a track, header or toggle area names.
int AreaRow(int area) {
  // The highest base must come first, as a solo area also passes the other three tests. AREA_MUTE
  // + 3 gives 3; an area below AREA_TRACK gives -1.
  for (int base : {AREA_SOLO, AREA_MUTE, AREA_HEADER, AREA_TRACK})
    if (area >= base) return area - base;
  return -1;
}

// A bar that lies in no stage is not a melody bar. Callers that want to widen to a whole stage
// therefore check the stage index as well.
bool IsMelodyBar(int bar) {
  int s = FindStageOfBar(bar, nullptr);
  return s >= 0 && SongOpus.stages[size_t(s)]->IsMelodyStage();
}
}  // namespace

// With openEndsInside, a missing end does not limit the range: a start at bar 3, position 40,
// takes in bar 3 from 40 on and every later bar. With no selection at all it then accepts any bar,
// so callers check first that an end is set. Without the flag, both ends are required.
bool TContentPanel::InsideTrackRange(int bar, int x, bool openEndsInside) const {
  if (!openEndsInside && (SelFirstBar < 0 || SelLastBar < 0)) return false;
  if (bar < SelFirstBar) return false;
  if (SelLastBar >= 0 && bar > SelLastBar) return false;
  if (bar == SelFirstBar && x < SelFirstPos) return false;
  if (bar == SelLastBar && x > SelLastPos) return false;
  return true;
}

void TContentPanel::HandleMouseDown(TMessage& m) {
  // Cleared first, so that a press which starts nothing leaves no position from an earlier one.
  PressX = PressY = 0;
  PressBar = PressPos = -1;
  // The right button's menus come with the editor's menus.
  if (m.Msg == WM_RBUTTONDOWN) {
    RightButtonPress(m.XPos(), m.YPos());
    return;
  }
  if (m.Msg != WM_LBUTTONDOWN) return;
  const int x = m.XPos(), y = m.YPos();
  // The cursor's shape tells that the pointer is on a movable edge. This comes before the BarCount
  // test, so the edges can be dragged with no bars present.
  if (Screen->Cursor() == crHSplit) {
    const int kind = x < MarginLeft ? DRAG_TOOL_EDGE : DRAG_HEADER_EDGE;
    // The offset is the distance from the edge to the pointer. With BarsLeft at 200 and a press at
    // 205 it is 5, and taking it off again puts the image exactly on the edge.
    DragOffset = TPoint(kind == DRAG_TOOL_EDGE ? x : x - BarsLeft, y);
    // The image's corner: the edge, at the canvas's top.
    DragPos = DragPrevPos = ClientToScreen(TPoint(x - DragOffset.X, y - DragOffset.Y));
    BeginDragImage(kind);
    SetMouseCapture(true);
    return;
  }
  if (CanFocus()) SetFocus();
  if (BarCount == 0) return;
  int area = AREA_NONE;
  const int hit = HitTest(x, y, &area, !BrushDragActive);
  // A miss is negative and has to be caught before unpacking: -1 & 0xFFFF would give bar 65535.
  const int bar = hit < 0 ? -1 : hit & 0xFFFF, inX = hit < 0 ? 0 : hit >> 16;
  if (BrushDragActive) {
    // The brush is in the hand: a press on a cell starts its selection, anywhere else ends it.
    if (hit < 0 || area < AREA_BAR_ROW || area >= AREA_HEADER || Screen->Cursor() == CURSOR_BRUSH_NO) {
      // Ending the brush here touches neither the selection nor the song.
      BrushDragActive = false;
      return;
    }
    if (area == AREA_BAR_ROW || area == AREA_CHORD_ROW) {
      SetBarSelection(bar, bar);
    } else {
      SelectTrack(AreaRow(area), -1, -1, true);
      // Positions 0 to 119 stand for the whole bar, the same limits that ranges on MIDI rows use.
      SetTrackRange(bar, 0, bar, 119, false);
    }
    PressBar = bar;
    PressPos = inX;
    // Later moves extend the selection from PressBar. No capture is requested here because
    // BeginBrushDrag has taken it, and PressX and PressY can stay 0, as just the threshold test
    // reads them.
    DragSelecting = true;
    return;
  }
  if (hit >= 0 && area == AREA_RULER) {
    // A press on the ruler moves the play cursor and asks the main window to seek. It leaves the
    // selection alone and starts no drag.
    SetPlayCursor(bar, inX);
    SendToMain(UM_SEEK, WPARAM(bar), LPARAM(inX));
    return;
  }
  if (hit >= 0 && area >= AREA_BAR_ROW) {
    const int view = area == AREA_BAR_ROW ? VIEW_STYLE : area == AREA_CHORD_ROW ? VIEW_CHORD : VIEW_TRACK;
    // Leaving the track rows drops the selected track, and the view is switched before PressRows
    // changes the selection.
    if (view != VIEW_TRACK) SelectTrack(-1, -1, -1, true);
    if (view != ViewMode) SendToMain(UM_SET_VIEW, WPARAM(view));
    PressRows(area, bar, inX, AreaRow(area));
  } else {
    if (ViewMode == VIEW_STYLE) {
      // A press beside the rows clears the current view's selection and its clipboard mark.
      SetBarSelection(-1, -1);
      MarkBarClipboard(-1, -1, false);
    } else if (ViewMode == VIEW_CHORD) {
      SetChordSelection(-1, -1, -1, -1);
      MarkChordClipboard(-1, -1, -1, -1);
      if (ChordPanelRef) ChordPanelRef->ShowChord(false, -1, -1, -1);
    } else if (ViewMode == VIEW_TRACK) {
      SelectTrack(-1, -1, -1, true);
      SetTrackRange(-1, -1, -1, -1, false);
      MarkAudioClipboard(-1, -1, -1, -1);
    }
  }
  // PressRows reports through these two flags. When one is set, the press point is stored and the
  // mouse captured, so that moves and the release still arrive from outside the canvas. After a
  // header press both are false and nothing further follows.
  if (PressInSelection || DragSelecting) {
    PressX = x;
    PressY = y;
    PressBar = bar;
    PressPos = inX;
    SetMouseCapture(true);
  }
}

// Sets one flag at most. PressInSelection waits for the threshold before something moves,
// DragSelecting extends the selection from the first move on, and neither is set for a header or a
// chord bar without melody.
void TContentPanel::PressRows(int area, int bar, int x, int row) {
  if (area >= AREA_HEADER) {
    SelectTrack(row, -1, -1, true);
    // A toggle switches through the track panel, so that the switch is one undo step; the
    // panel shows the row's track first even when it is folded away.
    if (area >= AREA_MUTE && TrackPanelRef && row >= 0 && size_t(row) < ShownRows.size()) {
      const tagShowTrack* shown = ShownRows[size_t(row)];
      TrackPanelRef->ShowTrack(shown->kind, shown->index);
      // Solo has the higher base, so testing it alone tells the two toggles apart once the area is
      // known to be at least AREA_MUTE.
      TrackPanelRef->ToggleMuteSolo(area >= AREA_SOLO ? TRACK_BIT_SOLO : TRACK_BIT_MUTE, true);
      InvalidateRowHeader(row);
    }
    return;
  }
  if (area >= AREA_TRACK) {
    // Pressing inside the range keeps it so that it can be dragged. A press elsewhere selects the
    // row at that point, and both cases wait for the threshold.
    const bool keep = row == SelRow && (SelFirstBar >= 0 || SelLastBar >= 0) && InsideTrackRange(bar, x, true);
    if (!keep) SelectTrack(row, bar, x, true);
    PressInSelection = true;
    return;
  }
  if (area == AREA_BAR_ROW) {
    // A missing last bar counts as an open end, so bars after the start are then inside.
    const bool outside = SelFirstBar < 0 || bar < SelFirstBar || (SelLastBar >= 0 && bar > SelLastBar);
    if (outside) {
      SetBarSelection(bar, bar);
      DragSelecting = true;
    } else {
      PressInSelection = true;
    }
    return;
  }
  const int beat = BeatAtX(x);
  int first = 0;
  int s = FindStageOfBar(bar, &first);
  // Stages without melody take no chord selection; the press clears the present one and starts no
  // drag.
  if (s < 0 || !SongOpus.stages[size_t(s)]->IsMelodyStage()) {
    SetChordSelection(-1, -1, -1, -1);
    return;
  }
  SetChordSelection(bar, beat, bar, beat);
  // The run of melody stages around the bar bounds a chord drag.
  int lo = s, hi = s;
  while (lo > 0 && SongOpus.stages[size_t(lo - 1)]->IsMelodyStage()) --lo;
  while (hi + 1 < SongOpus.StageCount() && SongOpus.stages[size_t(hi + 1)]->IsMelodyStage()) ++hi;
  // UMPanelMouseMove clamps the drag to these two bars. With an intro, two melody stages and an
  // outro, a press in the second melody stage allows the bars of both and stops at the intro and
  // the outro.
  ChordDragFirstBar = GetStageFirstBar(lo);
  ChordDragLastBar = SongOpus.GetStageLastBar(hi);
  DragSelecting = true;
}

void TContentPanel::BeginBarDrag() {
  // An outro is not dragged along with the bars before it.
  int outroFirst = 0;
  // A selection that runs into the outro is cut to the side that was pressed. With the outro
  // starting at bar 20 and bars 16 to 23 selected, a press on 21 leaves 20 to 23 and a press on 18
  // leaves 16 to 19. A selection wholly in the outro is left as it is.
  const int last = FindStageOfBar(SelLastBar, &outroFirst);
  if (last >= 0 && SongOpus.stages[size_t(last)]->kind == SEGMENT_KIND_OUTRO &&
      FindStageOfBar(SelFirstBar, nullptr) != last) {
    if (PressBar >= outroFirst) SetBarSelection(outroFirst, SelLastBar);
    else SetBarSelection(SelFirstBar, outroFirst - 1);
  }
  BeginDragImage(DRAG_BARS);
  // The image starts 100 pixels left of the press and 20 above it. DragOffset repeats those
  // numbers, so the pointer keeps its place within the image; the two have to change together.
  DragPos = DragPrevPos = ClientToScreen(TPoint(PressX - 100, PressY - 20));
  DragOffset = TPoint(100, 20);
  DragSelecting = true;
}

// Works in stages: a press waiting for the threshold, then a running selection, then plain
// hovering. Each stage returns, so hover effects and the brush cursor do not react during a drag.
void TContentPanel::UMPanelMouseMove(TMessage& m) {
  const int shift = int(m.WParam), x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
  // At least 1, so that the last beat, beats - 1, cannot become negative.
  const int beats = std::max(::MeterBeats, 1);
  if (PressInSelection) {
    // Either axis can start the drag: a move of 3 by 3 pixels is ignored, one of 4 by 0 is not.
    if (std::abs(x - PressX) < kDragThreshold && std::abs(y - PressY) < kDragThreshold) return;
    PressInSelection = false;
    if (ViewMode == VIEW_STYLE && SelFirstBar >= 0) {
      BeginBarDrag();
      return;
    }
    // The chord row starts its selections directly and does not set PressInSelection, so what
    // remains here is a track row.
    if (ViewMode != VIEW_TRACK) return;
    int area = AREA_NONE;
    const int hit = HitTest(x, y, &area, false);
    if (hit < 0 || area < AREA_TRACK || area >= AREA_HEADER || SelRow < 0) return;
    const int bar = hit & 0xFFFF, inX = hit >> 16;
    if (ShownRows[size_t(SelRow)]->kind == 0) {
      const int lo = std::min(PressBar, bar), hi = std::max(PressBar, bar);
      // MIDI rows are selected in whole bars. The setter is skipped when the range already
      // matches.
      if (!(SelFirstBar == lo && SelFirstPos == 0 && SelLastBar == hi && SelLastPos == 119))
        SetTrackRange(lo, 0, hi, 119, false);
    } else if (SelFirstBar >= 0 || SelLastBar >= 0) {
      // An audio row that already has a range drags that audio instead of selecting anew. The
      // image's position and DragOffset use the same 10 pixels in height.
      BeginDragImage(DRAG_AUDIO);
      DragPos = DragPrevPos = ClientToScreen(TPoint(PressX, PressY - 10));
      DragOffset = TPoint(-1, 10);
      MarkAudioClipboard(-1, -1, -1, -1);
    } else {
      // Bar and position are joined into one number to order the two points: bar 2 at position 30
      // comes before bar 3 at position 10, although 30 is greater than 10.
      const bool pressFirst = PressBar * BarUnits + PressPos <= bar * BarUnits + inX;
      if (pressFirst)
        SetTrackRange(PressBar, PressPos, bar, inX, false);
      else
        SetTrackRange(bar, inX, PressBar, PressPos, false);
    }
    DragSelecting = true;
    return;
  }
  if (DragSelecting) {
    int area = AREA_NONE;
    const int hit = HitTest(x, y, &area, false);
    // Over no cell the selection stays as it was, while the auto-scroll below still runs, so that
    // dragging past the edge can bring more bars into view.
    if (hit >= 0 && area != AREA_NONE) {
      const int bar = hit & 0xFFFF, inX = hit >> 16;
      const int lo = std::min(PressBar, bar), hi = std::max(PressBar, bar);
      if (ViewMode == VIEW_STYLE) {
        SetBarSelection(lo, hi);
      } else if (ViewMode == VIEW_CHORD) {
        const int pressBeat = BeatAtX(PressPos);
        // Beyond the melody run the selection stops at its outermost beat. With 4 beats and a run
        // from bar 4 to 11, dragging from bar 6 beat 2 to bar 13 selects up to bar 11 beat 3.
        if (bar > ChordDragLastBar) {
          SetChordSelection(PressBar, pressBeat, ChordDragLastBar, beats - 1);
        } else if (bar < ChordDragFirstBar) {
          SetChordSelection(ChordDragFirstBar, 0, PressBar, pressBeat);
        } else {
          const int beat = BeatAtX(inX);
          if (bar == PressBar)
            SetChordSelection(bar, std::min(beat, pressBeat), bar, std::max(beat, pressBeat));
          else if (bar > PressBar)
            SetChordSelection(PressBar, pressBeat, bar, beat);
          else
            SetChordSelection(bar, beat, PressBar, pressBeat);
        }
      } else if (ViewMode == VIEW_TRACK && SelRow >= 0) {
        // Audio ranges keep exact positions and must be ordered by position within the pressed
        // bar; MIDI ranges snap to whole bars.
        if (ShownRows[size_t(SelRow)]->kind == 1) {
          if (bar == PressBar)
            SetTrackRange(bar, std::min(inX, PressPos), bar, std::max(inX, PressPos), false);
          else if (bar > PressBar)
            SetTrackRange(PressBar, PressPos, bar, inX, false);
          else
            SetTrackRange(bar, inX, PressBar, PressPos, false);
        } else {
          SetTrackRange(lo, 0, hi, 119, false);
        }
      }
    }
    UpdateAutoScroll(x, y);
    return;
  }
  if (BarCount == 0) return;
  if (!Focused() && CanFocus()) SetFocus();
  // (The brush's cursors come with the brush.)
  if (BrushDragActive) {
    // The cursor is more than display: HandleMouseDown reads it and ends the brush when it shows
    // CURSOR_BRUSH_NO.
    Screen->SetCursor(BrushCursorAt(x, y));
    return;
  }
  if (!VerticalLayout && shift == 0) UpdateToggleHover(x, y);
}

void TContentPanel::InvalidateToggle(int x, int y) { InvalidateRect(TRect(x, y, x + 14, y + 14)); }

// Keeps two things in step with the pointer: the hint, and a hover bit in the flags of the rows.
// It repaints a toggle just when its bit changes, which keeps frequent moves cheap.
void TContentPanel::UpdateToggleHover(int x, int y) {
  int area = AREA_NONE;
  const int hit = HitTest(x, y, &area, true);
  const bool solo = area >= AREA_SOLO, mute = area >= AREA_MUTE && area < AREA_SOLO;
  const UnicodeString& want = solo ? kSoloHint : kMuteHint;
  // Moving straight from one toggle to the other empties the hint first, so that it shows anew.
  if ((solo || mute) && !Hint().empty() && Hint() != want) {
    SetShowHint(false);
    SetHint(u"");
  } else if ((solo || mute) && Hint().empty()) {
    SetHint(want);
    SetShowHint(true);
  } else if (!solo && !mute) {
    SetShowHint(false);
    SetHint(u"");
  }
  // Off the toggles this is -1, which matches no row, so the loop below clears the bits that are
  // still set.
  const int hovered = solo || mute ? AreaRow(area) : -1;
  // The hit tells where the hovered toggle is but not the one just left, so the top of each row is
  // counted along to find that square.
  int top = MarginTop + CursorBandHeight + BarRowHeight + ChordRowHeight;
  for (int r = FirstRow; r < RowCount(); ++r, top += TrackRowHeight) {
    tagShowTrack* row = ShownRows[size_t(r)];
    if (r == hovered) {
      const uint8_t bit = solo ? ROW_HOVER_SOLO : ROW_HOVER_MUTE;
      if (!(row->flags & bit)) {
        row->flags |= bit;
        // Over a toggle, the hit packs the square's left and top edges and not a bar and position.
        InvalidateToggle(hit & 0xFFFF, hit >> 16);
      }
    }
    if ((row->flags & ROW_HOVER_SOLO) && !(r == hovered && solo)) {
      row->flags &= uint8_t(~ROW_HOVER_SOLO);
      // The squares start 19 and 34 pixels from the header's right edge. With a HeaderWidth of 200
      // that is 181 and 166, so two 14-pixel squares lie one pixel apart.
      InvalidateToggle(HeaderWidth - 19, top + 15);
    }
    if ((row->flags & ROW_HOVER_MUTE) && !(r == hovered && mute)) {
      row->flags &= uint8_t(~ROW_HOVER_MUTE);
      InvalidateToggle(HeaderWidth - 34, top + 15);
    }
  }
}

// Settles what the press and the moves began. The brush is tested before the ordinary selection
// because DragSelecting is true for both, and the flags are reset last because the branches read
// them.
void TContentPanel::UMPanelMouseUp(TMessage& m) {
  const int shift = int(m.WParam);
  if (!(shift & SHIFT_LEFT)) return;
  if (!PressInSelection && !DragSelecting) {
    // A release without a press while the brush is held does not end it; the capture is taken
    // again so that the brush keeps following the mouse.
    if (BrushDragActive) SetMouseCapture(true);
    return;
  }
  if (DragSelecting && SelFirstBar >= 0 && SelLastBar >= 0 && BrushDragActive) {
    const int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
    // Letting go outside the canvas applies nothing, and in the bar view it clears the selection
    // too.
    if (x >= 0 && x <= Width() && y >= 0 && y <= Height()) ApplyBrush();
    else if (ViewMode == VIEW_STYLE) SetBarSelection(-1, -1);
  } else if (DragSelecting && SelFirstBar >= 0 && SelLastBar >= 0) {
    const bool midiRow = SelRow >= 0 && ShownRows[size_t(SelRow)]->kind == 0;
    const bool audioRow = SelRow >= 0 && ShownRows[size_t(SelRow)]->kind == 1;
    if (ViewMode == VIEW_STYLE || (ViewMode == VIEW_TRACK && midiRow)) {
      // A range that reaches into an intro, interlude or ending takes that stage whole.
      int start = SelFirstBar, end = SelLastBar, first = 0;
      int s = FindStageOfBar(start, &first);
      if (s >= 0 && !IsMelodyBar(start)) start = first;
      s = FindStageOfBar(end, nullptr);
      if (s >= 0 && !IsMelodyBar(end)) end = SongOpus.GetStageLastBar(s);
      if (start != SelFirstBar || end != SelLastBar) {
        if (ViewMode == VIEW_STYLE)
          SetBarSelection(start, end);
        else
          SetTrackRange(start, 0, end, 119, true);
      }
    } else if (ViewMode == VIEW_TRACK && audioRow) {
      const int span = (SelLastBar * BarUnits + SelLastPos) - (SelFirstBar * BarUnits + SelFirstPos);
      // A range shorter than the minimum becomes a single point with the other end open. Dragging
      // right keeps the press as the start, dragging left keeps it as the end.
      if (span < MinRecordSpan()) {
        // A press in the first five positions of bar 0 is compared as position 0, so one at 3
        // still matches a range that starts at 0.
        const int pressPos = PressBar == 0 && PressPos < 5 ? 0 : PressPos;
        if (SelFirstBar == PressBar && SelFirstPos == pressPos)
          SetTrackRange(SelFirstBar, SelFirstPos, -1, -1, false);
        else
          SetTrackRange(-1, -1, SelLastBar, SelLastPos, false);
      }
    }
  } else if (PressInSelection) {
    // The mouse never passed the threshold, so this was a plain click.
    ReleaseInSelection();
  }
  if (ViewMode == VIEW_CHORD && ChordPanelRef) {
    int key = -1, root = -1, type = -1;
    GetSelectionChord(&key, &root, &type);
    ChordPanelRef->ShowChord(root >= 0, key, root, type);
  }
  SetMouseCapture(false);
  PressInSelection = DragSelecting = BrushDragActive = false;
  PressBar = PressPos = -1;
  BrushItem = nullptr;
}

// The selection a plain click leaves. RightButtonPress calls it as well, so it depends on
// ViewMode, PressBar and PressPos alone and not on the drag flags.
void TContentPanel::ReleaseInSelection() {
  const int beats = std::max(::MeterBeats, 1);
  if (ViewMode == VIEW_STYLE) {
    if (SelFirstBar >= 0 && SelFirstBar <= PressBar && PressBar <= SelLastBar) return;
    int s = FindStageOfBar(PressBar, nullptr);
    if (s >= 0 && !IsMelodyBar(PressBar))
      SelectStage(s);
    else
      SetBarSelection(PressBar, PressBar);
  } else if (ViewMode == VIEW_CHORD) {
    const int beat = BeatAtX(PressPos);
    const bool inside = SelFirstBar >= 0 &&
                        (PressBar > SelFirstBar || (PressBar == SelFirstBar && beat >= SelFirstBeat)) &&
                        (PressBar < SelLastBar || (PressBar == SelLastBar && beat <= SelLastBeat));
    if (inside || !IsMelodyBar(PressBar)) return;
    int count = ClipFirstBar >= 0 ? BeatsBetween(ClipFirstBar, ClipFirstBeat, ClipLastBar, ClipLastBeat) : 1;
    // As many beats as the clipboard holds, through the following melody stages at most.
    int bar = PressBar, last = beat;
    // With 4 beats and three beats in the clipboard, a press on bar 5 beat 3 adds bar 6 beats 0
    // and 1. The walk stops early before a bar without melody.
    for (int i = 1; i < count; ++i) {
      int nextBar = bar, nextBeat = last + 1;
      if (nextBeat >= beats) nextBeat = 0, ++nextBar;
      if (!IsMelodyBar(nextBar)) break;
      bar = nextBar, last = nextBeat;
    }
    SetChordSelection(PressBar, beat, bar, last);
  } else if (ViewMode == VIEW_TRACK) {
    // Both ends are required here, so a click also clears a range that has just one.
    if (!InsideTrackRange(PressBar, PressPos, false)) SetTrackRange(-1, -1, -1, -1, false);
  }
}

// ---- The brush ----

void TContentPanel::BeginBrushDrag(TCommonItem* item) {
  if (ViewMode == VIEW_STYLE) {
    // The item is borrowed: the canvas keeps the pointer until the drag ends and does not delete
    // it. In the other views none is stored, and ApplyBrush then does nothing.
    BrushItem = item;
    SelectTrack(-1, -1, -1, true);
    if (VerticalLayout) SetBarSelection(-1, -1);
    else SetTrackRange(-1, -1, -1, -1, false);
  }
  BrushDragActive = true;
  SetMouseCapture(true);
}

void TContentPanel::EndDrag() {
  BrushDragActive = false;
  BrushItem = nullptr;
}

// Narrows the selection to stages that suit the item, then hands the edit to the arrange panel. A
// segment is applied to the bars; a track item is copied, fitted to a target track and passed on
// as a part.
void TContentPanel::ApplyBrush() {
  if (!BrushItemHeld()) return;
  if (ViewMode != VIEW_STYLE || !BrushItem || !ArrangePanelRef || SelFirstBar < 0) return;
  // Playback is stopped before the song is changed.
  if (IsPlaying) SendToMain(UM_STOP_PLAYBACK, STOP_SONG);
  const bool part = BrushItem->ItemKind == ITEM_KIND_TRACK;
  const int kind = BrushItem->GetSegmentKind();
  // A track item fits stages of its own segment kind, a segment fits melody stages.
  auto matches = [&](int s) {
    const tagOpusStage* st = SongOpus.stages[size_t(s)];
    return part ? st->kind == kind : st->IsMelodyStage();
  };
  // Unsuitable stages are trimmed from both ends but not from the middle: if the selection covers
  // stages 1 to 4 and just 2 and 4 match, 2 to 4 remain. If none matches, from passes to and the
  // selection is cleared below.
  int from = FindStageOfBar(SelFirstBar, nullptr), to = FindStageOfBar(SelLastBar, nullptr);
  while (from >= 0 && from <= to && !matches(from)) ++from;
  while (to >= 0 && to >= from && !matches(to)) --to;
  // The stage's limits are cut back to the selection, so a drop on part of a stage changes just
  // those bars.
  const int start = from >= 0 && from <= to ? std::max(GetStageFirstBar(from), SelFirstBar) : -1;
  const int end = from >= 0 && from <= to ? std::min(SongOpus.GetStageLastBar(to), SelLastBar) : -1;
  if (start < 0 || start > end) {
    SetBarSelection(-1, -1);
    return;
  }
  if (start != SelFirstBar || end != SelLastBar) SetBarSelection(start, end);
  if (!part) {
    ArrangePanelRef->ApplySegmentToBars(SelFirstBar, SelLastBar, true, static_cast<TSegmentItem*>(BrushItem));
    return;
  }
  const tagTrack* source = static_cast<TTrackItem*>(BrushItem)->Part;
  if (!source) return;
  // A copy, because the target track's values are written into it and the brush's own part must
  // stay unchanged.
  tagTrack copy = *source;
  int target = -1;
  auto takeTrack = [&](int index) {
    const TMidiTrack* t = SongMidi->tracks[size_t(index)];
    target = index;
    copy.group = t->group, copy.port = t->port, copy.channel = t->channel, copy.program = t->program;
  };
  const tagShowTrack* row = SelRow >= 0 && SelRow < RowCount() ? ShownRows[size_t(SelRow)] : nullptr;
  // A selected MIDI row decides the target. With no row selected, a part with srcChannel 9 goes to
  // the first drum track.
  if (row && row->kind == 0) {
    takeTrack(row->index);
  } else if (!row) {
    if (copy.srcChannel == 9)
      for (size_t i = 0; i < SongMidi->tracks.size() && target < 0; ++i)
        if (IsDrumTrack(SongMidi->tracks[i])) takeTrack(int(i));
    // With no track found, target stays -1 and the part keeps its own channel, with 0xFF as its
    // group.
    if (target < 0) copy.group = 0xFF, copy.channel = copy.srcChannel;
  }
  ArrangePanelRef->EditParts(start, end, ITEM_KIND_TRACK, &copy, target, kind);
}
