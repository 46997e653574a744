// The audio row's range as the recording range and as audio to transfer: its ends from the
// menu, one clip by double click, audio moved or copied to another place or track with its undo
// record and engine bracket, the feedback and drop of a dragged range, and the scrolling at the
// edges during drags.
#include <algorithm>

#include "AudioTrack.h"
#include "Compose.h"
#include "ContentPanelUnit.h"
#include "Globalunit.h"
#include "MainFormUnit.h"
#include "Undo.h"
#include "UseStylePanel.h"

using namespace model;

namespace {

// Positions are counted in 120 units to a bar, so bar 2, position 30 is unit 270 of the song. Most
// range arithmetic here works on such song units and splits them again for the calls.
constexpr int kUnits = 120;
// A slot whose louder half is below this is silence between clips.
constexpr uint32_t kQuietLevel = 1024;
// Five quiet slots in a row end a clip.
constexpr int kQuietRun = 5;
constexpr unsigned kFirstScrollMs = 500, kScrollMs = 200;
// Marks a sideways scroll in the timer's tag. It lies above the low 16 bits, which hold the signed
// step.
constexpr intptr_t kScrollBars = 0x10000;

// The bar goes into the high half and the position into the low half: unit 250 becomes 2 << 16 |
// 10. A HitTest result is packed the other way round, with the bar low.
int Packed(int unit) { return (unit / kUnits) << 16 | (unit % kUnits); }

bool Quiet(const TAudioTrack* t, int unit) {
  const int bar = unit / kUnits;
  // Bars past the track's end count as silence, so a scan that runs beyond a short track still
  // finds the end of the clip.
  if (bar >= t->BarCount()) return true;
  const uint32_t v = uint32_t(t->bars[size_t(bar)]->slots[unit % kUnits]);
  return std::max(v >> 16, v & 0xFFFF) < kQuietLevel;
}

}  // namespace

// A quarter of a beat, rounded, but at least 10 units: 60 ticks per beat give 15, while 24 would
// give 6 and are raised to 10.
int TContentPanel::MinRecordSpan() const { return std::max(10, int(::TicksPerBeat / 4.0 + 0.5)); }

void TContentPanel::SetRecordStart() {
  int area = AREA_NONE;
  const int hit = HitTest(PressX, PressY, &area, false);
  if (hit < 0 || BarCount <= 0) return;
  const int min = MinRecordSpan(), last = BarCount * kUnits - 1;
  int p = (hit & 0xFFFF) * kUnits + (hit >> 16);
  // Leaves room for the shortest range before the song's end: with two bars and a minimum of 10,
  // the start is at most 239 - 10 = 229.
  if (p > last - min) p = last - min;
  p = std::max(p, 0);
  int e = SelLastBar >= 0 ? SelLastBar * kUnits + SelLastPos : -1;
  // An end at or before the new start is dropped, and one too close is pushed away. With a minimum
  // of 10, a start at 100 moves an end at 105 to 110.
  if (e >= 0 && p >= e)
    e = -1;
  else if (e >= 0 && e < p + min)
    e = p + min;
  SetTrackRange(p / kUnits, p % kUnits, e < 0 ? -1 : e / kUnits, e < 0 ? -1 : e % kUnits, false);
}

void TContentPanel::SetRecordEnd() {
  int area = AREA_NONE;
  const int hit = HitTest(PressX, PressY, &area, false);
  if (hit < 0 || BarCount <= 0) return;
  const int min = MinRecordSpan();
  int p = (hit & 0xFFFF) * kUnits + (hit >> 16);
  // Keeps the end at least one minimum span into the song, so that a start pushed back to p - min
  // cannot fall below 0.
  if (p < min) p = min;
  int s = SelFirstBar >= 0 ? SelFirstBar * kUnits + SelFirstPos : -1;
  // The mirror of the start's rule: a start at or after the new end is dropped, while for an end
  // at 100 and a minimum of 10 a start at 95 moves back to 90.
  if (s >= 0 && s >= p)
    s = -1;
  else if (s >= 0 && p < s + min)
    s = p - min;
  SetTrackRange(s < 0 ? -1 : s / kUnits, s < 0 ? -1 : s % kUnits, p / kUnits, p % kUnits, false);
}

void TContentPanel::ClearRecordStart() {
  if (SelFirstBar >= 0) SetTrackRange(-1, -1, SelLastBar, SelLastPos, false);
}

void TContentPanel::ClearRecordEnd() {
  if (SelLastBar >= 0) SetTrackRange(SelFirstBar, SelFirstPos, -1, -1, false);
}

void TContentPanel::SelectAudioClipAt(int bar, int pos) {
  const TAudioTrack* t = SongAudio->Track(::SelectedAudioTrack);
  if (!t || BarCount <= 0) return;
  const int at = bar * kUnits + pos, last = BarCount * kUnits - 1;
  if (at < 0 || at > last) return;
  // A scan that meets the song's start or its last shown bar stops there: the clip runs to it.
  int start = 0, end = last;
  // Walks back from the click until five quiet slots lie in a row; a shorter gap resets the count
  // and stays inside the clip. With slots 40 to 44 quiet, the walk stops at 40 and the clip starts
  // at 45.
  for (int u = at, run = 0; u >= 0; --u) {
    run = Quiet(t, u) ? run + 1 : 0;
    if (run == kQuietRun) {
      start = u + kQuietRun;
      break;
    }
  }
  for (int u = at, run = 0; u <= last; ++u) {
    run = Quiet(t, u) ? run + 1 : 0;
    if (run == kQuietRun) {
      // Here u is the last slot of the quiet run: with 80 to 84 quiet, u is 84 and the clip ends
      // at 79.
      end = u - kQuietRun;
      break;
    }
  }
  // A click in silence makes the two ends cross and so selects nothing, as does a sound of five
  // slots or fewer.
  if (end - start < kQuietRun) return;
  SetTrackRange(start / kUnits, start % kUnits, end / kUnits, end % kUnits, false);
}

// Carries a range of one track to the cursor on the selected track. A negative first or last bar
// stands for the song's start or end. What the transfer overwrites is saved beforehand, because
// the undo record needs both the old and the new slots.
void TContentPanel::TransferAudio(int sourceTrack, int firstBar, int firstPos, int lastBar, int lastPos, bool move) {
  StopPlaybackIfPlaying(STOP_SONG);
  const int n = BarCount;
  const int start = firstBar < 0 ? 0 : firstBar * kUnits + firstPos;
  int end = lastBar < 0 ? n * kUnits : lastBar * kUnits + lastPos;
  const int length = end - start;
  const int target = ::SelectedAudioTrack;
  const int to = std::max(CursorBar, 0) * kUnits + std::max(CursorPos, 0);
  // A paste with a selected end is limited by that end. Otherwise the target is as long as the
  // source, cut at the song's end: in four bars, 120 units dropped at 400 end at 480, leaving a
  // span of 80. During a drag the selection still describes the source, so it cannot limit the
  // target.
  int toEnd = DragSourceTrack < 0 && SelLastBar >= 0 ? SelLastBar * kUnits + SelLastPos : std::min(to + length, n * kUnits);
  const int span = toEnd - to;
  int tracks[2] = {target, sourceTrack};
  // A copy changes only the target, which is why it comes first in the array; a move to another
  // track changes the source as well.
  const int count = move && sourceTrack != target ? 2 : 1;
  ::MM_AddUndoBefore(count, tracks);
  const int code = move ? UNDO_MOVE_AUDIO : UNDO_COPY_AUDIO;
  int32_t* saved = nullptr;
  int32_t* before = nullptr;
  if (target == 0) {
    // The melody is analysed again afterwards: its key goes with the copy of the track.
    UndoHistory.Add(code, 0, ::SongKey, -1, ExtractAudioBars(0, 0, n), nullptr);
  } else {
    // Only the first span units fit the target. The rest of the source is saved and then silenced,
    // in that order, so that undo can bring it back. With a length of 120 and a span of 80, units
    // 80 to 120 after the start are cleared.
    if (span < length && move) {
      const int cut = start + span;
      CopyAudioSlots(sourceTrack, cut / kUnits, cut % kUnits, end / kUnits, end % kUnits, &saved);
      // Silencing has no target.
      MoveAudioClips(sourceTrack, cut / double(kUnits), end / double(kUnits), -1, 0.0, AUDIO_MOVE_CLEAR);
    }
    CopyAudioSlots(target, to / kUnits, to % kUnits, toEnd / kUnits, toEnd % kUnits, &before);
  }
  // When the tail has been dealt with above, only the part that fits is moved.
  const int moved = target != 0 && span < length && move ? start + span : end;
  // The clip calls take places in bars as fractions, so unit 300 is passed as 2.5.
  MoveAudioClips(sourceTrack, start / double(kUnits), moved / double(kUnits), target, to / double(kUnits),
                 move ? AUDIO_MOVE_MOVE : AUDIO_MOVE_COPY);
  if (target != 0) {
    ::MM_AddUndoAfter(count, tracks);
    int32_t* after = nullptr;
    CopyAudioSlots(target, to / kUnits, to % kUnits, toEnd / kUnits, toEnd % kUnits, &after);
    UndoHistory.Add(code, target, Packed(to), Packed(toEnd), before, after);
    // A move also notes the source's whole range and its saved tail, which stays null when
    // everything fitted.
    if (move) UndoHistory.SetLastExtra(sourceTrack, Packed(start), Packed(end), saved, nullptr);
  }
  // Track 0's bracket stays open: the analysis of the changed melody completes it.
  const int sourceRow = FindShowTrack(1, sourceTrack), targetRow = FindShowTrack(1, target);
  if (sourceTrack != target && sourceRow > 0) InvalidateBars(SelFirstBar, SelLastBar, ROW_TRACKS | sourceRow);
  const bool paste = DragSourceTrack < 0 || DragSourceTrack == 0;
  // A paste into an existing range keeps that range and only repaints the target; otherwise the
  // transferred part becomes the new range.
  if (paste && (SelFirstBar >= 0 || SelLastBar >= 0)) {
    if (targetRow > 0) InvalidateBars(to / kUnits, toEnd / kUnits, ROW_TRACKS | targetRow);
  } else {
    SetTrackRange(to / kUnits, to % kUnits, toEnd / kUnits, toEnd % kUnits, true);
  }
}

// ---- The audio drag ----

bool TContentPanel::UpdateDropFeedback(int x, int y) {
  if (!HasStages() || (!DragSelecting && !BrushItem)) return false;
  if (DragKind == DRAG_STYLE_ITEM || DragKind == DRAG_BARS) return UpdateBarDropFeedback(x, y);
  if (DragKind != DRAG_AUDIO) return false;
  int area = AREA_NONE;
  const int hit = HitTest(x, y, &area, false);
  // Track areas are numbered upwards from AREA_TRACK, so the difference is the index into the
  // shown rows.
  if (hit >= 0 && area >= AREA_TRACK && area < AREA_HEADER) {
    const int row = area - AREA_TRACK;
    if (ShownRows[size_t(row)]->kind == 1) {
      SelectTrack(row, hit & 0xFFFF, hit >> 16, false);
      return true;
    }
  }
  // Off a fitting row the target is cleared. DropOnCanvas checks for a track or cursor bar below
  // zero before it transfers anything.
  SelectTrack(-1, -1, -1, false);
  return false;
}

namespace {

// A stage's kind, fills counted with the accompaniments.
int BarKindClass(int kind) { return kind == SEGMENT_KIND_FILL ? SEGMENT_KIND_ACCOMPANIMENT : kind; }

}  // namespace

// Shows a drop in one of two ways: an insert marker between bars, or a highlighted stage to be
// replaced. DropBars later reads these marks instead of the mouse position, so clearing them when
// nothing fits also cancels the drop.
bool TContentPanel::UpdateBarDropFeedback(int x, int y) {
  if (BrushItem && BrushItem->ItemKind != ITEM_KIND_SEGMENT) return false;
  int area = AREA_NONE;
  const int hit = HitTest(x, y, &area, false);
  bool result = false;
  if (hit >= 0 && (area == AREA_BAR_ROW || area == AREA_CHORD_ROW)) {
    const int bar = hit & 0xFFFF, inX = hit >> 16;
    int first = 0;
    const int s = FindStageOfBar(bar, &first);
    const tagOpusStage* stage = SongOpus.stages[size_t(s)];
    const int last = first + stage->BarCount() - 1;
    const int sk = BarKindClass(stage->kind);
    // The last quarter of a bar means behind it and, further down, the first quarter means before
    // it.
    const bool after = inX > 90;
    bool replace = false, insert = false;
    if (BrushItem) {
      const int ik = BarKindClass(BrushItem->GetSegmentKind());
      replace = ik == sk;
      const bool songEnd = bar == GetBarCount() - 1 && after;
      insert = songEnd ? SongOpus.stages.back()->kind != SEGMENT_KIND_OUTRO && ik >= 2 : ik == SEGMENT_KIND_INTRO;
    } else {
      const int from = FindStageOfBar(SelFirstBar, nullptr);
      const bool movable = from >= 0 && SongOpus.stages[size_t(from)]->kind < SEGMENT_KIND_INTRO;
      // Dragged bars cannot land inside their own selection. Behind it, the stage under the mouse
      // must also be of a kind below the intro.
      insert = movable && (bar < SelFirstBar || (bar > SelLastBar && stage->kind < SEGMENT_KIND_INTRO));
    }
    // A melody stage can be parted at each of its bars, while other stages take an insertion only
    // before their first bar or after their last.
    const bool point = stage->IsMelodyStage() ? inX < 30 || after : (bar == first && inX < 30) || (bar == last && after);
    if (insert && point) {
      // A segment's highlight must go once the marker is shown, as the two mean different drops.
      // For dragged bars the selection is the source and has to stay.
      if (BrushItem) SetBarSelection(-1, -1);
      // In bar 5, position 100 puts the marker at 6 and position 20 leaves it at 5.
      SetInsertMarker(after ? bar + 1 : bar);
      result = true;
    } else {
      SetInsertMarker(-1);
      if (replace) SetBarSelection(first, last);
      result = replace;
    }
  }
  if (!result) {
    if (BrushItem) SetBarSelection(-1, -1);
    SetInsertMarker(-1);
  }
  return result;
}

void TContentPanel::DropOnCanvas(int shift) {
  if (DragKind == DRAG_STYLE_ITEM || DragKind == DRAG_BARS) return DropBars(shift);
  if (DragKind != DRAG_AUDIO) return;
  // Without a target the selection goes back to the range the drag came from.
  if (::SelectedAudioTrack < 0 || CursorBar < 0) {
    SelectTrack(FindShowTrack(1, DragSourceTrack) - 1, SelFirstBar, SelFirstPos, false);
  } else if (!(::SelectedAudioTrack == DragSourceTrack && CursorBar == SelFirstBar && CursorPos == SelFirstPos)) {
    // A drop moves the audio, and with Ctrl held it copies. A drop exactly on the range's own
    // start has been ruled out by the condition above.
    TransferAudio(DragSourceTrack, SelFirstBar, SelFirstPos, SelLastBar, SelLastPos, !(shift & SHIFT_CTRL));
  }
  // Reset only after the transfer, which reads it to tell a drag from a paste.
  DragSourceTrack = -1;
}

void TContentPanel::DropBars(int shift) {
  if (!ArrangePanelRef) return;
  // Null here means that bars of the song itself are being dragged; the kind is checked before the
  // cast.
  auto* segment = BrushItem && BrushItem->ItemKind == ITEM_KIND_SEGMENT ? static_cast<TSegmentItem*>(BrushItem) : nullptr;
  auto toStart = [this] {
    SetPlayCursor(0, 0);
    SendToMain(UM_SEEK, 0, 0);
  };
  if (SelFirstBar >= 0 && segment && InsertMarkBar < 0) {
    // Dropped on a highlighted stage: the stage takes the segment.
    const int s = FindStageOfBar(SelFirstBar, nullptr);
    if (s < 0) return;
    const int bars = SongOpus.stages[size_t(s)]->BarCount();
    // Kinds from the intro upwards bring their own length and the others take the stage's.
    // Playback returns to the start only if the length changes, as when 4 bars replace 8.
    const int n = segment->SegmentKind >= SEGMENT_KIND_INTRO ? segment->Bars : bars;
    if (n != bars) toStart();
    ArrangePanelRef->ChangeStageSegment(s, segment);
    SelectStage(s);
    return;
  }
  if (InsertMarkBar < 0) return;
  if (!segment) {
    if (SelFirstBar >= 0)
      ArrangePanelRef->EditBarRange(SelFirstBar, SelLastBar, shift & SHIFT_CTRL ? BAR_EDIT_COPY : BAR_EDIT_MOVE,
                                    InsertMarkBar);
    return;
  }
  const int at = InsertMarkBar;
  const int n = segment->SegmentKind >= SEGMENT_KIND_INTRO ? segment->Bars : 0;
  // An insertion in or before the stage at the play cursor shifts what is there, so the cursor
  // goes back to the start first.
  if (FindStageOfBar(at, nullptr) <= FindStageOfBar(PlayCursorBar, nullptr)) toStart();
  const bool initial = ::StagePreset == 0;
  if (initial) {
    SplitFirstAudioTrack();
    PostToMain(UM_SET_STAGE_PRESET, 3);
  }
  // The bracket opens before the song changes. A refusal cancels it and a success completes it, so
  // neither path leaves it open.
  if (::MM_AddUndoBefore) ::MM_AddUndoBefore(-1, nullptr);
  if (!ArrangePanelRef->InsertStageAt(at, segment)) {
    // Refused (a song at its bar limit): nothing changed.
    if (::MM_CancelAddUndo) ::MM_CancelAddUndo();
    return;
  }
  SetBarSelection(at, at + n - 1);
  if (initial) UpdateLayout(false);
  if (::MM_AddUndoAfter) ::MM_AddUndoAfter(-1, nullptr);
  ArrangePanelRef->PushBarRangeUndo(UNDO_INSERT_BARS, at, n, -1);
}

// ---- Scrolling at the edges ----

void TContentPanel::FreeScrollTimer() {
  delete ScrollTimer;
  // UpdateAutoScroll tells a running scroll by this pointer, so it must be null once the timer is
  // gone.
  ScrollTimer = nullptr;
}

void TContentPanel::UpdateAutoScroll(int x, int y) {
  const int W = ClientWidth(), H = ClientHeight();
  const bool barArea = x > BarsLeft && x < W - MarginRight;
  bool zone = false;
  intptr_t tag = 0;
  auto upDown = [&](int first, int hidden) {
    // Being in the zone without a direction matters too: the tag stays 0 and a running scroll
    // stops. Here hidden is the greatest first line or row, so with 10 lines and 4 visible the
    // scroll down ends at 6.
    zone = true;
    if (y > H - CursorBandHeight && hidden > first)
      tag = 1;
    else if (y < MarginTop + CursorBandHeight && first >= 1)
      tag = 0xFFFF;  // -1 in the low half
  };
  if (VerticalLayout) {
    if (barArea && LineCount > VisibleLines) upDown(FirstLine, LineCount - VisibleLines);
  } else if (barArea && RowCount() > VisibleRows) {
    upDown(FirstRow, RowCount() - VisibleRows);
  } else if (y > MarginTop && y < H - MarginBottom && BarCount > BarsPerLine) {
    zone = true;
    const bool brush = BrushDragActive, panel = DragActive;
    // A brush may be up to 120 pixels outside the window and a panel drag up to 12; the
    // ToolPanelShow test lifts that limit.
    if (x > W - MarginRight && BarCount - BarsPerLine >= FirstBar &&
        (::ToolPanelShow != 0 || (brush && x < W + 120) || (panel && x < W + 12)))
      tag = 1 | kScrollBars;
    else if (x < BarsLeft && FirstBar >= 1 && (::ToolPanelShow != 1 || (brush && x > -120) || (panel && x > -12)))
      tag = (-1 & 0xFFFF) | kScrollBars;
  }
  if (!zone) return;  // beside every zone a running scroll goes on
  if (!tag) return FreeScrollTimer();
  if (ScrollTimer) {
    // A running timer only gets the new direction, so moving the mouse does not start its wait
    // again.
    ScrollTimer->Tag = tag;
    return;
  }
  ScrollTimer = new TTimer(this);
  ScrollTimer->Tag = tag;
  // The first step waits longer, so that merely crossing the edge does not scroll; AutoScrollTimer
  // shortens the interval afterwards.
  ScrollTimer->SetInterval(kFirstScrollMs);
  ScrollTimer->SetOnTimer([this](TObject* s) { AutoScrollTimer(s); });
  ScrollTimer->SetEnabled(true);
}

void TContentPanel::AutoScrollTimer(TObject*) {
  if (!ScrollTimer) return;
  if (!DragActive && !DragSelecting) return FreeScrollTimer();
  const intptr_t tag = ScrollTimer->Tag;
  if (tag == 0) return;
  // The cast restores the sign: 0xFFFF becomes -1.
  const int step = int16_t(tag & 0xFFFF);
  int position, limit;
  bool vertical = !(tag & kScrollBars);
  if (vertical && VerticalLayout) {
    position = FirstLine, limit = LineCount - VisibleLines;
  } else if (vertical) {
    position = FirstRow, limit = RowCount() - VisibleRows;
  } else {
    position = FirstBar, limit = BarCount - BarsPerLine;
  }
  // The limit is negative when everything fits, and clamp needs an upper bound no lower than its
  // lower one.
  position = std::clamp(position + step, 0, std::max(limit, 0));
  ScrollTo(position, vertical, true);
  // The scroll stops at the edge.
  if (position <= 0 || position >= limit)
    FreeScrollTimer();
  else if (ScrollTimer->Interval() > kScrollMs)
    ScrollTimer->SetInterval(kScrollMs);
}
