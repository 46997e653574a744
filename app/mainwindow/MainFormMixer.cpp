// The main window's side of the mixer popup (opened above the volume button, freed when it
// reports its close) and of the track panel: the engine's record level, the tracks' state the
// mixer changed, and the undo steps of their records.
#include "BaseTrack.h"
#include "ContentPanelUnit.h"
#include "Globalunit.h"
#include "MainFormUnit.h"
#include "Settings.h"
#include "TrackPanel.h"
#include "Undo.h"
#include "VolumeFormUnit.h"

void TMainForm::UMShowMixer(TMessage& m) {
  const intptr_t what = intptr_t(m.WParam);
  if (what == 0) {
    if (!m_volumeForm) return;
    // The popup posted this from its own close; it is out of its modal loop by now.
    delete m_volumeForm;
    m_volumeForm = nullptr;
    if (m_btnVolSet) m_btnVolSet->SetDown(false);
    return;
  }
  if (what < 0 || m_volumeForm) return;
  m_volumeForm = new TVolumeForm(nullptr);
  if (m_btnVolSet) {
    const TPoint at = ClientToScreen(TPoint(m_btnVolSet->Left(), m_btnVolSet->Top() - 245));
    m_volumeForm->SetLeft(at.X);
    m_volumeForm->SetTop(at.Y);
    m_btnVolSet->SetDown(true);
  }
  if (what == 1) {
    m_volumeForm->SetLocked(Recording());
    m_volumeForm->ShowModal();
  } else {
    m_volumeForm->ScheduleUndoRedo(m.LParam != 0);
  }
}

void TMainForm::UMTrackStateChanged(TMessage& m) {
  const int track = int(m.WParam), what = int(m.LParam & 0xFFFF);
  const bool exclusive = (m.LParam >> 16) != 0;
  // The rows' own toggles show the flags in the horizontal layout.
  if ((what == 1 || what == 2) && m_panelContent && !m_panelContent->VerticalLayout) m_panelContent->Invalidate();
  if (m_panelTrack && track == SelectedAudioTrack && m_panelTrack->ShownKind == model::TRACK_KIND_AUDIO &&
      m_panelTrack->ShownIndex == track)
    m_panelTrack->SyncTrackControl(what, exclusive);
}

void TMainForm::UMRecordVolume(TMessage& m) {
  RecordVolume = float(int(m.WParam)) / 100.0f;
  if (m_volumeForm) m_volumeForm->UpdateRecordLevel();
}

bool TMainForm::UndoRedoMixerOrTrack(bool undo) {
  if (Recording() || DragActive) return false;
  const model::TUndo& h = model::UndoHistory;
  const int at = undo ? h.cursor - 1 : h.cursor;
  if (at < 0 || size_t(at) >= h.records.size()) return false;
  const int code = h.records[size_t(at)]->code;
  if (code == model::UNDO_SET_VOLUME) {
    SendMessageA(Handle(), UM_SHOW_MIXER, 2, undo ? 1 : 0);
    return true;
  }
  if (code < model::UNDO_ADD_EFFECT || code > model::UNDO_SET_CHANNEL || !m_panelTrack) return false;
  m_panelTrack->UndoRedo(undo);
  return true;
}
