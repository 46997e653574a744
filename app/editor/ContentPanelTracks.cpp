// Tracks added and deleted from the menus. Audio tracks are the model's to make and delete
// (each with its undo record); a MIDI track is added through the texture dialog and deleted
// through the arrangement panel, since its parts live in the song's stages.
#include "AudioTrack.h"
#include "BaseTrack.h"
#include "Compose.h"
#include "ContentPanelUnit.h"
#include "Globalunit.h"
#include "MidiTrack.h"
#include "UseStylePanel.h"

using namespace model;

namespace {

// While the song has no stage structure only the sung track 0 counts (when it holds bars),
// afterwards every track from 1.
bool AudioTrackCounts(int index) {
  const TAudioTrack* t = SongAudio->Track(index);
  return t && (::StagePreset == 0 ? index == 0 && !t->bars.empty() : index >= 1);
}

bool AnyAudioTrackCounts(bool (*also)(const TAudioTrack*)) {
  for (int i = 0; i < SongAudio->Count(); ++i)
    if (AudioTrackCounts(i) && also(SongAudio->Track(i))) return true;
  return false;
}

}  // namespace

void TContentPanel::AddTrack(int tag) {
  SendToMain(UM_STOP_PLAYBACK, STOP_SONG);
  if (tag == 0) {
    SendToMain(UM_STOP_PLAYBACK, STOP_ARRANGEMENT_AUDITION);
    ChangeTextureOrInstrument(-1, -1, -1);  // a new MIDI track over the whole song
    ScrollToPlayCursor();
    return;
  }
  if (tag != 1) return;
  if (::StagePreset == 0) {
    SplitFirstAudioTrack();
    PostToMain(UM_SET_STAGE_PRESET, 3);
  }
  if (!NewAudioTrack(BarCount, true)) return;  // the 18th is refused
  if (ViewMode != VIEW_TRACK) SendToMain(UM_SET_VIEW, VIEW_TRACK);
  UpdateLayout(false);
  SelectTrack(RowCount() - 1, -1, -1, true);
  ScrollToPlayCursor();
}

void TContentPanel::DeleteTracks(int tag) {
  if (BarCount == 0) return;
  SendToMain(UM_STOP_PLAYBACK, STOP_SONG);
  bool soloed = false;
  if (tag >= 256) {
    const int row = tag - 256;
    if (row < RowCount() && ShownRows[size_t(row)]->track) {
      // The row goes with its track: read it first.
      const tagShowTrack r = *ShownRows[size_t(row)];
      soloed = r.track->Soloed();
      if (r.kind == 1) {
        DeleteAudioTrack(r.index, true);
        UpdateLayout(false);
      } else {
        SendToMain(UM_STOP_PLAYBACK, STOP_ARRANGEMENT_AUDITION);
        if (ArrangePanelRef) ArrangePanelRef->EditParts(-1, -1, 0, nullptr, r.index, -1);
      }
    }
  } else if (tag == 0) {
    SendToMain(UM_STOP_PLAYBACK, STOP_ARRANGEMENT_AUDITION);
    if (!VerticalLayout && !SongMidi->tracks.empty() && ArrangePanelRef) ArrangePanelRef->DeleteAllMidiTracks(true);
  } else if (tag == 1 && AnyAudioTrackCounts([](const TAudioTrack*) { return true; })) {
    soloed = AnyAudioTrackCounts([](const TAudioTrack* t) { return t->Soloed(); });
    DeleteAudioTrack(-1, true);
    UpdateLayout(false);
  }
  // Solo silenced the others; without the soloed track they sound again.
  if (soloed) ApplyTrackParams(true);
  SelectTrack(-1, -1, -1, true);
  ScrollToPlayCursor();
}
