// The undo and redo of the keys, chords and audio tracks edited on the canvas: each record
// carries what its step needs.
#include "AudioTrack.h"
#include "BaseTrack.h"
#include "ChordPanel.h"
#include "Compose.h"
#include "ContentPanelUnit.h"
#include "Fxdef.h"
#include "Globalunit.h"
#include "Messages.h"
#include "Undo.h"
#include "UseStylePanel.h"

using namespace model;

// param2 holds the key before the step and param3 the key after it. A stage list is there only
// when the step came from the key selector.
void TContentPanel::UndoSongKey(const tagUndoLite* r, bool undo) {
  const int key = undo ? r->param2 : r->param3;
  const auto* stages = static_cast<const TOpusStageList*>(undo ? r->before : r->after);
  if (!stages) {
    // The bars from 0 take the key, and the main window hears of it.
    ApplyKeyToBars(0, GetBarCount() - 1, key, nullptr);
    return;
  }
  // Set from the key selector: the template as it was, and the song built from it again.
  SongTheme.SetStages(*stages);
  ::SongKey = key;
  // The template and SongKey are both set by now; the song is rebuilt from them, so this must come
  // last.
  if (ArrangePanelRef) ArrangePanelRef->RebuildSong(::CurrentStyleItem, ::StagePreset);
  SendToMain(UM_SYNC_KEY);
}

// Undo restores a key for each bar from an array, since the bars may have differed. Redo sets one
// key for the range, and that key is stored in the after pointer's value itself, which must not be
// dereferenced.
void TContentPanel::UndoBarKey(const tagUndoLite* r, bool undo) {
  // The view is switched first because SetBarSelection repaints the rows of the current view.
  if (ViewMode != VIEW_STYLE) SendToMain(UM_SET_VIEW, VIEW_STYLE);
  if (undo)
    ApplyKeyToBars(r->param2, r->param3, -1, static_cast<const int32_t*>(r->before));
  else
    ApplyKeyToBars(r->param2, r->param3, int(reinterpret_cast<intptr_t>(r->after)), nullptr);
  SetBarSelection(r->param2, r->param3);
}

void TContentPanel::UndoChords(const tagUndoLite* r, bool undo) {
  if (ViewMode != VIEW_CHORD) SendToMain(UM_SET_VIEW, VIEW_CHORD);
  // Bar in the high 16 bits, beat in the low: 0x00020001 is bar 2, beat 1.
  const int firstBar = r->param2 >> 16, firstBeat = r->param2 & 0xFFFF;
  const int lastBar = r->param3 >> 16, lastBeat = r->param3 & 0xFFFF;
  const int s = std::max(::MeterBeats, 1);
  // Beats from first to last, both included. With four beats a bar, bar 2 beat 1 to bar 4 beat 2
  // is 4 + 3 + 3 = 10; within one bar the first term is -4 and cancels out.
  const int count = (lastBar - firstBar - 1) * s + (s - firstBeat) + lastBeat + 1;
  const auto* bytes = static_cast<const uint8_t*>(undo ? r->before : r->after);
  if (count > 0 && bytes) {
    std::vector<int> roots(size_t(count), 0), types(size_t(count), 0);
    for (int i = 0; i < count; ++i) {
      // One byte a beat, the root in the high four bits and the type in the low: 0x93 is root 9,
      // type 3.
      roots[size_t(i)] = bytes[i] >> 4;
      types[size_t(i)] = bytes[i] & 0x0F;
      // A beat that had no chord was stored from root -1.
      if (roots[size_t(i)] > 11) roots[size_t(i)] = types[size_t(i)] = -1;
    }
    // FillChords is given no range, so the selection has to be in place first.
    SetChordSelection(firstBar, firstBeat, lastBar, lastBeat);
    FillChords(roots.data(), types.data(), count, false);
  }
  if (!ChordPanelRef) return;
  int key = -1, root = -1, type = -1;
  if (SelFirstBar >= 0) GetSelectionChord(&key, &root, &type);
  ChordPanelRef->ShowChord(SelFirstBar >= 0 && type != -1, key, root, type);
}

void TContentPanel::UndoAudioTracks(const tagUndoLite* r, bool undo) {
  ::MM_Undo(undo ? 1 : 0);
  bool solo = false, relayout = true;
  int select = -1;
  // Keeps the selected index on its track after a deletion: with 4 selected, deleting 2 makes it
  // 3, and deleting 4 or all (-1) clears it.
  auto forget = [](int index) {
    if (index == -1 || index == ::SelectedAudioTrack) ::SelectedAudioTrack = -1;
    else if (index < ::SelectedAudioTrack) --::SelectedAudioTrack;
  };
  if (r->code == UNDO_ADD_AUDIO_TRACK) {
    const int index = r->param1;
    if (undo) {
      // Read before the track is deleted.
      if (TAudioTrack* t = SongAudio->Track(index)) solo = t->Soloed();
      DeleteAudioTrack(index, false);
      forget(index);
    } else {
      if (ViewMode != VIEW_TRACK) SendToMain(UM_SET_VIEW, VIEW_TRACK);
      if (::StagePreset == 0) {
        SplitFirstAudioTrack();
        PostToMain(UM_SET_STAGE_PRESET, 3);
      }
      NewAudioTrack(GetBarCount(), false);
      select = SongAudio->Count() - 1;
    }
  } else {
    const auto* copies = static_cast<const TAudioTrackList*>(r->before);
    const size_t n = copies ? copies->size() : 0;
    // param1 -1 stands for all tracks, which start from 1.
    int p = r->param1 == -1 ? 1 : r->param1;
    relayout = false;
    if (undo) {
      select = r->param1;
      for (size_t i = 0; i < n; ++i, ++p) {
        // A clone goes into the song, so the record keeps its copy for another undo.
        TAudioTrack* clone = CloneAudioTrack((*copies)[i]);
        TAudioTrackList& tracks = SongAudio->tracks;
        // Track 0 is replaced instead of being pushed up by the insertion.
        if (p == 0) {
          delete tracks.front();
          tracks.erase(tracks.begin());
        }
        tracks.insert(tracks.begin() + std::min<size_t>(size_t(p), tracks.size()), clone);
        ApplyAudioTrackEffects(p);
        solo = solo || clone->Soloed();
        relayout = relayout || !clone->Hidden();
      }
    } else {
      for (size_t i = 0; i < n; ++i) {
        if (TAudioTrack* t = SongAudio->Track(p)) {
          solo = solo || t->Soloed();
          relayout = relayout || !t->Hidden();
        }
        // p stays the same, since each deletion moves the next track into its place.
        DeleteAudioTrack(p, false);
      }
      forget(r->param1);
    }
  }
  if (relayout) UpdateLayout(false);
  if (solo) ApplyTrackParams(true);
  // FindShowTrack counts from 1, so a track that is not shown gives 0 and thus row -1. The layout
  // is updated before this so that the rows are current.
  SelectTrack(select >= 0 ? FindShowTrack(1, select) - 1 : -1, -1, -1, true);
  SendToMain(UM_UPDATE_BUTTONS);
}
