// Undo and redo: each step goes to the panel that owns its action code; the main window itself
// restores the stage preset, the sound library and the edits of the melody track, which
// replace the arrangement with them.
#include "AudioTrack.h"
#include "ContentPanelUnit.h"
#include "Project.h"
#include "Globalunit.h"
#include "MainFormUnit.h"
#include "MidiTrack.h"
#include "TrackPanel.h"
#include "Undo.h"
#include "UseStylePanel.h"
#include "UseStyleSteps.h"

using namespace model;

namespace {

// Takes the record of the step and moves the cursor as a panel does.
tagUndoLite* TakeStep(bool undo) {
  // The cursor counts the steps in force: records below it can be undone, those from it on redone.
  // Undoing at cursor 3 takes record 2 and leaves 2; redoing takes record 2 again. The caller has
  // checked the range.
  TUndo& h = UndoHistory;
  if (undo) return h.records[size_t(--h.cursor)];
  return h.records[size_t(h.cursor++)];
}

bool In(int code, int lo, int hi) { return code >= lo && code <= hi; }

}  // namespace

void TMainForm::CanvasUndoRedo(bool undo) {
  if (m_panelContent) m_panelContent->UndoRedo(undo);
}

void TMainForm::UndoClick(TObject*) { UndoRedo(true); }
void TMainForm::RedoClick(TObject*) { UndoRedo(false); }

void TMainForm::UndoRedo(bool undo) {
  if (DragActive) return;
  const TUndo& h = UndoHistory;
  const tagUndoLite* next = nullptr;
  // This only looks at the record. The cursor is moved by whoever carries out the step, a panel or
  // TakeStep, and must move once per step.
  if (undo && h.cursor > 0) next = h.records[size_t(h.cursor - 1)];
  if (!undo && h.cursor < int(h.records.size())) next = h.records[size_t(h.cursor)];
  if (!next) return;
  // The mixer's records (0x00) and the track panel's (0x70 to 0x84).
  if (UndoRedoMixerOrTrack(undo)) return;
  const int code = next->code;
  // The tests are on ranges, so they depend on the numeric order of the action codes.
  if (In(code, UNDO_SET_SONG_KEY, UNDO_EDIT_CHORD) || In(code, UNDO_ADD_AUDIO_TRACK, UNDO_HIDE_ALL_AUDIO_TRACKS) ||
      In(code, UNDO_SHOW_MIDI_TRACK, UNDO_HIDE_ALL_MIDI_TRACKS)) {
    CanvasUndoRedo(undo);
  } else if (In(code, UNDO_INSERT_BARS, UNDO_SET_TEXTURE_VOLUME) || In(code, UNDO_ADD_MIDI_TRACK, UNDO_DELETE_ALL_MIDI_TRACKS)) {
    if (m_panelUseStyle) m_panelUseStyle->UndoRedo(undo);
  } else if (In(code, UNDO_DELETE_AUDIO, UNDO_LOCAL_EFFECT)) {
    // Track 0 is restored here, because its edits also change the key, the theme and the
    // arrangement; other tracks are left to the editor.
    if (next->param1 > 0) {
      CanvasUndoRedo(undo);
    } else {
      UndoFirstAudioTrack(TakeStep(undo), undo);
    }
  } else if (code == UNDO_SET_STAGE_PRESET) {
    UndoStagePreset(TakeStep(undo), undo);
  } else if (code == UNDO_SET_SOUND_LIBRARY) {
    tagUndoLite* r = TakeStep(undo);
    // The before and after pointers serve as plain flags here: only whether they are null counts.
    SetSoundLibrary(undo ? r->param2 : r->param3, (undo ? r->before : r->after) != nullptr, false);
  }
}

void TMainForm::UndoStagePreset(tagUndoLite* r, bool undo) {
  const int target = undo ? r->param2 : r->param3;
  TAudioTrack* first = SongAudio->Track(0);
  if (target > 0 && first) first->flags |= TRACK_FLAG_HIDDEN;
  auto* audio = static_cast<TAudioTrackList*>(r->extra1);
  // The record has a track list only for some preset changes. Undo puts that list and the old
  // stages back; redo leaves the change itself to the calls below.
  if (audio) {
    if (!audio->empty() && MM_Undo) MM_Undo(undo ? 1 : 0);
    if (undo) {
      SongAudio->Assign(*audio);
      const auto* stages = static_cast<const TOpusStageList*>(r->before);
      const int32_t kind = SongStyleItem && SongStyleItem->Style ? SongStyleItem->Style->kind : -1;
      const int32_t id = SongStyleItem && SongStyleItem->Style ? SongStyleItem->Style->id : -1;
      SongOpus.Assign(kind, id, stages ? *stages : TOpusStageList{});
      CheckStyleFiles(SongOpus);
      // The MIDI tracks were composed from the stages just replaced, so they are dropped with what
      // the composer remembers.
      SongMidi->Clear();
      usestyle::ForgetComposed();
      if (m_panelUseStyle) m_panelUseStyle->AddStyleItem(SongStyleItem);
      RefreshCanvasAfterSong();
    }
  }
  // Going from preset 0 to 3 splits the first track. Undo deletes track 1 and shows the first
  // again; redo splits it once more.
  const bool split = r->param2 == 0 && r->param3 == 3;
  if (split) {
    if (undo) {
      DeleteAudioTrack(1, false);
      if (TAudioTrack* t = SongAudio->Track(0)) t->flags &= uint8_t(~TRACK_FLAG_HIDDEN);
    } else {
      SplitFirstAudioTrack();
    }
  }
  // Where the tracks have been put right above, only the preset is left to set. In the other
  // cases, such as redoing 1 to 2, PreStageChange carries out the change.
  if (split || (undo && audio)) Perform(UM_SET_STAGE_PRESET, WPARAM(target), 0);
  else PreStageChange(nullptr, target);
}

void TMainForm::UndoFirstAudioTrack(tagUndoLite* r, bool undo) {
  const auto* track = static_cast<const TAudioTrack*>(undo ? r->before : r->after);
  const auto* stages = static_cast<const TOpusStageList*>(undo ? r->extra1 : r->extra2);
  SongKey = undo ? r->param2 : r->param3;
  if (TAudioTrack* first = SongAudio->Track(0)) {
    // The track owns its bars, so the old ones are deleted and the record's are copied, not
    // shared: the record is needed again for the opposite step. A null track leaves the melody
    // empty.
    for (tagWaveBar* b : first->bars) delete b;
    first->bars.clear();
    if (track)
      for (const tagWaveBar* b : track->bars) first->bars.push_back(new tagWaveBar(*b));
  }
  const TOpusStageList none;
  // amend1 and amend2 are the style's kind and id, and theme and arrangement get the same stages.
  // Without stages both become empty.
  SongTheme.Assign(r->amend1, r->amend2, stages ? *stages : none);
  SongOpus.Assign(r->amend1, r->amend2, stages ? *stages : none);
  CheckStyleFiles(SongOpus);
  SongMidi->Clear();
  usestyle::ForgetComposed();
  if (MM_Undo) MM_Undo(undo ? 1 : 0);
  if (m_panelUseStyle) m_panelUseStyle->AddStyleItem(SongStyleItem);
  // The restored melody may be shorter than the one replaced, so the position goes back to the
  // first bar.
  m_playBar = 0;
  m_playTick = 0.0;
  m_lastLevel = 0;
  SetPlayCursor(0, 0);
  UpdatePlayTime();
  RefreshCanvasAfterSong();
  SetView(SongStyleItem ? VIEW_TRACK : VIEW_NONE, true);
  m_cbKey->SetDefaultItem(SongKey);
  // A negative key means that the song has none, and then there is nothing to choose.
  m_cbKey->SetEnabled(SongKey >= 0);
  const bool stages2 = SongHasStages();
  m_btnPlay->SetEnabled(stages2);
  m_btnSave->SetEnabled(stages2);
  m_btnUpload->SetEnabled(stages2 && !OfflineMode);
}
