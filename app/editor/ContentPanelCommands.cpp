// The track view's commands on whole tracks, and their undo.
#include "AudioTrack.h"
#include "ContentPanelUnit.h"
#include "Messages.h"
#include "MidiTrack.h"
#include "Undo.h"

using namespace model;

namespace {

bool IsVisibilityCode(int code) {
  return (code >= UNDO_SHOW_AUDIO_TRACK && code <= UNDO_HIDE_ALL_AUDIO_TRACKS) ||
         (code >= UNDO_SHOW_MIDI_TRACK && code <= UNDO_HIDE_ALL_MIDI_TRACKS);
}

TBaseTrack* TrackOfKind(int kind, int index) {
  if (kind == 1) return SongAudio->Track(index);
  return index >= 0 && size_t(index) < SongMidi->tracks.size() ? SongMidi->tracks[size_t(index)] : nullptr;
}

}  // namespace

void TContentPanel::HideTracks(int what) {
  const bool single = what >= 256;
  if (single && what - 256 >= int(ShownRows.size())) return;
  const int kind = single ? ShownRows[size_t(what - 256)]->kind : what == 1 ? 1 : 0;
  auto* hidden = NewUndoValueList();
  bool clearSelection = false;
  auto hide = [&](int row) {
    TBaseTrack* t = ShownRows[size_t(row)]->track;
    if (!t || t->Hidden()) return;
    t->SetFlag(TRACK_FLAG_HIDDEN, true);
    hidden->push_back(ShownRows[size_t(row)]->index);
    if (row == SelRow) clearSelection = true;
  };
  if (single) {
    hide(what - 256);
  } else {
    for (int row = 0; row < int(ShownRows.size()); ++row)
      if (ShownRows[size_t(row)]->kind == kind) hide(row);
  }
  if (hidden->empty()) {
    FreeUndoValueList(hidden);
    return;
  }
  const int code = kind == 1 ? (single ? UNDO_HIDE_AUDIO_TRACK : UNDO_HIDE_ALL_AUDIO_TRACKS)
                             : (single ? UNDO_HIDE_MIDI_TRACK : UNDO_HIDE_ALL_MIDI_TRACKS);
  UndoHistory.Add(code, 0, -1, -1, hidden, nullptr);
  if (clearSelection) SelectTrack(-1, -1, -1, true);
  UpdateLayout(false);
  ScrollToSelectedRow();
  // The record button depends on the shown audio tracks.
  if (kind == 1) SendToMain(UM_UPDATE_BUTTONS);
}

void TContentPanel::UndoRedo(bool undo) {
  TUndo& h = UndoHistory;
  const int at = undo ? h.cursor - 1 : h.cursor;
  if (at < 0 || at >= int(h.records.size()) || !IsVisibilityCode(h.records[size_t(at)]->code)) return;
  const tagUndoLite* r = h.records[size_t(at)];
  h.cursor = undo ? at : at + 1;
  const int kind = r->code < UNDO_SHOW_MIDI_TRACK ? 1 : 0;
  const bool showCode = r->code == UNDO_SHOW_AUDIO_TRACK || r->code == UNDO_SHOW_ALL_AUDIO_TRACKS ||
                        r->code == UNDO_SHOW_MIDI_TRACK || r->code == UNDO_SHOW_ALL_MIDI_TRACKS;
  const bool hide = undo == showCode;
  const auto* indices = static_cast<const TValueList*>(r->before);
  int toSelect = -1;
  if (indices) {
    for (int32_t index : *indices)
      if (TBaseTrack* t = TrackOfKind(kind, index)) t->SetFlag(TRACK_FLAG_HIDDEN, hide);
    if (indices->size() == 1 && !hide) toSelect = indices->front();
  }
  UpdateLayout(false);
  SelectTrack(toSelect >= 0 ? FindShowTrack(kind, toSelect) - 1 : -1, -1, -1, true);
  SendToMain(UM_UPDATE_BUTTONS);
}
