// The track view's commands on whole tracks and audio ranges, and the undo of track visibility.
#include <iterator>

#include "AudioTrack.h"
#include "Compose.h"
#include "ContentPanelUnit.h"
#include "Globalunit.h"
#include "Messages.h"
#include "MidiTrack.h"
#include "TrackPanel.h"
#include "Undo.h"
#include "UseStylePanel.h"

using namespace model;

namespace {

// Both tests are ranges, so the show and hide codes of one track kind must stay contiguous in the
// enum. UndoRedo relies on this to pass over records it does not handle.
bool IsVisibilityCode(int code) {
  return (code >= UNDO_SHOW_AUDIO_TRACK && code <= UNDO_HIDE_ALL_AUDIO_TRACKS) ||
         (code >= UNDO_SHOW_MIDI_TRACK && code <= UNDO_HIDE_ALL_MIDI_TRACKS);
}

// Kind 1 is audio, anything else MIDI. A MIDI index outside the list gives null, and UndoRedo
// skips a null track.
TBaseTrack* TrackOfKind(int kind, int index) {
  if (kind == 1) return SongAudio->Track(index);
  return index >= 0 && size_t(index) < SongMidi->tracks.size() ? SongMidi->tracks[size_t(index)] : nullptr;
}

}  // namespace

// From 256 up, what names one row: 258 hides row 2. Below that it names a kind, 1 for all audio
// rows and any other value for all MIDI rows.
void TContentPanel::HideTracks(int what) {
  const bool single = what >= 256;
  if (single && what - 256 >= int(ShownRows.size())) return;
  const int kind = single ? ShownRows[size_t(what - 256)]->kind : what == 1 ? 1 : 0;
  auto* hidden = NewUndoValueList();
  bool clearSelection = false;
  auto hide = [&](int row) {
    TBaseTrack* t = ShownRows[size_t(row)]->track;
    // Tracks already hidden stay out of the list, so an undo brings back just those this call hid.
    if (!t || t->Hidden()) return;
    t->SetFlag(TRACK_FLAG_HIDDEN, true);
    // The track's index is recorded, not its row, because rows are renumbered once the layout
    // drops hidden tracks.
    hidden->push_back(ShownRows[size_t(row)]->index);
    if (row == SelRow) clearSelection = true;
  };
  if (single) {
    hide(what - 256);
  } else {
    for (int row = 0; row < int(ShownRows.size()); ++row)
      if (ShownRows[size_t(row)]->kind == kind) hide(row);
  }
  // Without a change there is no undo record to take the list, so it is freed here.
  if (hidden->empty()) {
    FreeUndoValueList(hidden);
    return;
  }
  const int code = kind == 1 ? (single ? UNDO_HIDE_AUDIO_TRACK : UNDO_HIDE_ALL_AUDIO_TRACKS)
                             : (single ? UNDO_HIDE_MIDI_TRACK : UNDO_HIDE_ALL_MIDI_TRACKS);
  UndoHistory.Add(code, 0, -1, -1, hidden, nullptr);
  // This comes before UpdateLayout because SelRow still counts rows of the old layout.
  if (clearSelection) SelectTrack(-1, -1, -1, true);
  UpdateLayout(false);
  ScrollToSelectedRow();
  // The record button depends on the shown audio tracks.
  if (kind == 1) SendToMain(UM_UPDATE_BUTTONS);
}

// The history cursor lies between records. With three records and the cursor at 2, undo handles
// record 1 and leaves the cursor at 1, while redo handles record 2 and leaves it at 3.
void TContentPanel::UndoRedo(bool undo) {
  TUndo& h = UndoHistory;
  const int at = undo ? h.cursor - 1 : h.cursor;
  if (at < 0 || at >= int(h.records.size())) return;
  const tagUndoLite* r = h.records[size_t(at)];
  // Records of the first audio track are the main window's.
  const bool audioRange = r->code >= UNDO_DELETE_AUDIO && r->code <= UNDO_LOCAL_EFFECT && r->param1 >= 1;
  // The cursor has not moved yet, so a record of another kind leaves the history as it was.
  if (!audioRange && !IsVisibilityCode(r->code)) return;
  h.cursor = undo ? at : at + 1;
  if (audioRange) {
    UndoAudioRange(r, undo);
    return;
  }
  const int kind = r->code < UNDO_SHOW_MIDI_TRACK ? 1 : 0;
  const bool showCode = r->code == UNDO_SHOW_AUDIO_TRACK || r->code == UNDO_SHOW_ALL_AUDIO_TRACKS ||
                        r->code == UNDO_SHOW_MIDI_TRACK || r->code == UNDO_SHOW_ALL_MIDI_TRACKS;
  // Undoing a show and redoing a hide both hide: the two flags are then equal, true and true or
  // false and false. The other two pairings reveal.
  const bool hide = undo == showCode;
  const auto* indices = static_cast<const TValueList*>(r->before);
  int toSelect = -1;
  if (indices) {
    for (int32_t index : *indices)
      if (TBaseTrack* t = TrackOfKind(kind, index)) t->SetFlag(TRACK_FLAG_HIDDEN, hide);
    if (indices->size() == 1 && !hide) toSelect = indices->front();
  }
  UpdateLayout(false);
  // A hidden track has no row, so the lookup must follow UpdateLayout. FindShowTrack counts rows
  // from 1 and SelectTrack from 0, hence the subtraction.
  SelectTrack(toSelect >= 0 ? FindShowTrack(kind, toSelect) - 1 : -1, -1, -1, true);
  SendToMain(UM_UPDATE_BUTTONS);
}

// ---- Audio commands ----

namespace {

// Units in one bar: bar 2, position 30 is unit 270, or 2.25 as a fractional bar.
constexpr int kUnits = 120;

struct Range {
  int firstBar, firstPos, lastBar, lastPos;
  int Start() const { return firstBar * kUnits + firstPos; }
  int End() const { return lastBar * kUnits + lastPos; }
};
// The bar sits in the upper 16 bits and the position in the lower: 0x0002001E is bar 2, position
// 30.
Range Unpack(int32_t first, int32_t last) { return {first >> 16, first & 0xFFFF, last >> 16, last & 0xFFFF}; }

// Writes the slots of buffer into track from unit start to unit end.
void WriteSlots(int track, int start, int end, const void* buffer) {
  if (!buffer || end <= start) return;
  // A non-null pointer makes CopyAudioSlots write from the buffer. DeleteAudio passes a null one
  // to have the slots read out instead.
  auto* slots = const_cast<int32_t*>(static_cast<const int32_t*>(buffer));
  CopyAudioSlots(track, start / kUnits, start % kUnits, end / kUnits, end % kUnits, &slots);
}
// Callers pass the position in this table, not the kind. The two differ at the last entry, where
// position 9 means kind 256.
const int BuiltinFxKinds[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 256};

}  // namespace

void TContentPanel::DeleteAudio() {
  if (DragSelecting || (SelFirstBar < 0 && SelLastBar < 0)) return;
  const int track = ::SelectedAudioTrack;
  if (!SongAudio->Track(track)) return;
  StopPlaybackIfPlaying(STOP_SONG);
  // An open start becomes bar 0, position 0. An open end becomes the last unit of the song: with 8
  // bars, bar 7, position 119.
  const int firstBar = SelFirstBar < 0 ? 0 : SelFirstBar, firstPos = SelFirstBar < 0 ? 0 : SelFirstPos;
  const int lastBar = SelLastBar < 0 ? BarCount - 1 : SelLastBar, lastPos = SelLastBar < 0 ? kUnits - 1 : SelLastPos;
  const double start = firstBar + firstPos / double(kUnits), end = lastBar + lastPos / double(kUnits);
  if (track >= 1) {
    // The old slots must be read before MoveAudioClips clears them, since undo writes them back
    // from this copy.
    int32_t* before = nullptr;
    CopyAudioSlots(track, firstBar, firstPos, lastBar, lastPos, &before);
    UndoHistory.Add(UNDO_DELETE_AUDIO, track, firstBar * 65536 + firstPos, lastBar * 65536 + lastPos, before, nullptr);
  } else {
    // The melody is analysed again afterwards: its key goes with the copy of the track.
    UndoHistory.Add(UNDO_DELETE_AUDIO, 0, ::SongKey, -1, ExtractAudioBars(0, 0, BarCount), nullptr);
  }
  int tracks[1] = {track};
  ::MM_AddUndoBefore(1, tracks);
  MoveAudioClips(track, start, end, -1, -1.0, AUDIO_MOVE_CLEAR);
  if (track >= 1) {
    ::MM_AddUndoAfter(1, tracks);
    InvalidateBars(firstBar, lastBar, ROW_TRACKS | FindShowTrack(1, track));
  }
}

// Only the range is marked. The audio itself is read when PasteAudio runs, so edits made in
// between are pasted too.
void TContentPanel::CopyAudio() {
  if (DragSelecting || (SelFirstBar < 0 && SelLastBar < 0)) return;
  MarkAudioClipboard(SelFirstBar, SelFirstPos, SelLastBar, SelLastPos);
  ClipIsCut = false;
}

// The audio stays where it is until PasteAudio moves it.
void TContentPanel::CutAudio() {
  if (DragSelecting || (SelFirstBar < 0 && SelLastBar < 0)) return;
  MarkAudioClipboard(SelFirstBar, SelFirstPos, SelLastBar, SelLastPos);
  ClipIsCut = true;
}

void TContentPanel::PasteAudio() {
  if (DragSelecting || ::SelectedAudioTrack < 0 || CursorBar < 0 || ClipTrack < 0 || ClipFirstBar < 0) return;
  if (ClipTrack == ::SelectedAudioTrack && CursorBar == ClipFirstBar && CursorPos == ClipFirstPos) return;
  const bool cut = ClipIsCut;
  TransferAudio(ClipTrack, ClipFirstBar, ClipFirstPos, ClipLastBar, ClipLastPos, cut);
  // A cut can be pasted once, while a copied range stays marked for further pastes.
  if (cut) MarkAudioClipboard(-1, -1, -1, -1);
}

void TContentPanel::InsertAudioFile() {
  if (DragSelecting) return;
  PostToMain(UM_INSERT_AUDIO_FILE, WPARAM(CursorBar), LPARAM(CursorPos));
}

// A selected audio track wins over a MIDI one. Track numbers are sent counted from 1, and for MIDI
// 0 means that none is selected.
void TContentPanel::ExportTrack() {
  if (DragSelecting) return;
  if (::SelectedAudioTrack < 0)
    PostToMain(UM_SAVE_AS, 0x200, LPARAM(::SelectedMidiTrack < 0 ? 0 : ::SelectedMidiTrack + 1));
  else
    PostToMain(UM_SAVE_AS, 0x400, LPARAM(::SelectedAudioTrack + 1));
}

void TContentPanel::AddBuiltinTrackFx(int i) {
  if (DragSelecting || i < 0 || i >= int(std::size(BuiltinFxKinds)) || !TrackPanelRef) return;
  PostMessageA(TrackPanelRef->Handle(), UM_TRACK_EFFECT, 0, LPARAM(BuiltinFxKinds[i]));
}

// Plug-ins start at 0x10000, well above the largest built-in kind, 256, so one message parameter
// carries both.
void TContentPanel::AddVstTrackFx(int i) {
  if (DragSelecting || i < 0 || !TrackPanelRef) return;
  PostMessageA(TrackPanelRef->Handle(), UM_TRACK_EFFECT, 0, LPARAM(0x10000 + i));
}

// UndoRedo has already moved the cursor. The engine restores its audio through MM_Undo, then the
// slots are rewritten here to match it.
void TContentPanel::UndoAudioRange(const tagUndoLite* r, bool undo) {
  const int track = r->param1;
  const Range range = Unpack(r->param2, r->param3);
  auto reveal = [this](int index) {
    TAudioTrack* t = SongAudio->Track(index);
    if (!t || !t->Hidden()) return;
    t->SetFlag(TRACK_FLAG_HIDDEN, false);
    UpdateLayout(false);
  };
  reveal(track);
  if (ViewMode == VIEW_TRACK)
    MarkAudioClipboard(-1, -1, -1, -1);
  else
    SendToMain(UM_SET_VIEW, VIEW_TRACK);
  ::MM_Undo(undo ? 1 : 0);
  int selTrack = track;
  Range sel = range;
  const bool move = r->code == UNDO_MOVE_AUDIO;
  // Only a move uses this: amend1 is then the track the audio came from and this its range there,
  // while range is the destination.
  const Range source = Unpack(r->amend2, r->amend3);
  if (undo) {
    WriteSlots(track, range.Start(), range.End(), r->before);
    if (move) {
      reveal(r->amend1);
      // The source may be longer than the destination. With a source of units 0 to 240 and a
      // destination 180 long, after refills 0 to 180 and extra1 the rest up to 240.
      const int split = source.Start() + (range.End() - range.Start());
      if (r->extra1) WriteSlots(r->amend1, split, source.End(), r->extra1);
      WriteSlots(r->amend1, source.Start(), r->extra1 ? split : source.End(), r->after);
      InvalidateBars(range.firstBar, range.lastBar, ROW_TRACKS | FindShowTrack(1, track));
      selTrack = r->amend1;
      sel = source;
    }
  } else {
    // A redone delete clears its own range and a redone move its source; other codes clear
    // nothing.
    const int cleared = r->code == UNDO_DELETE_AUDIO ? track : move ? r->amend1 : -1;
    const Range& clear = move ? source : range;
    if (cleared >= 1)
      MoveAudioClips(cleared, clear.Start() / double(kUnits), clear.End() / double(kUnits), -1, -1.0, AUDIO_MOVE_CLEAR);
    // Writing follows the clearing, or a move onto an overlapping range of the same track would
    // lose part of what it moved.
    if (r->code > UNDO_DELETE_AUDIO) WriteSlots(track, range.Start(), range.End(), r->after);
  }
  const int row = FindShowTrack(1, selTrack);
  if (row > 0) SelectTrack(row - 1, sel.firstBar, sel.firstPos, true);
  SetTrackRange(sel.firstBar, sel.firstPos, sel.lastBar, sel.lastPos, true);
}

// ---- Textures ----

void TContentPanel::DeleteTexture(int force) {
  if (DragSelecting || SelRow < 0 || SelRow >= int(ShownRows.size()) || ShownRows[size_t(SelRow)]->kind != 0) return;
  const int index = ShownRows[size_t(SelRow)]->index;
  const TMidiTrack* t = static_cast<const TMidiTrack*>(ShownRows[size_t(SelRow)]->track);
  if (!t || !ArrangePanelRef) return;
  if (!force) {
    if (SelFirstBar < 0 || SelLastBar <= 0) return;
    const int first = FindStageOfBar(SelFirstBar, nullptr), last = FindStageOfBar(SelLastBar, nullptr);
    bool plays = false;
    // Unless forced, the command goes on only if the texture plays in a stage the selection
    // touches.
    for (int32_t stage : t->stages) plays = plays || (stage >= first && stage <= last);
    if (!plays) return;
  }
  SendToMain(UM_STOP_PLAYBACK, STOP_SONG | STOP_ARRANGEMENT_AUDITION);
  ArrangePanelRef->EditParts(SelFirstBar, SelLastBar, 0, nullptr, index, -1);
}
