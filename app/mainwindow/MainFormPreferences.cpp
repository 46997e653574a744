// The main window's preferences: the dialog, its live preview of the chord names and the
// section colours, and the way back when the user leaves it without confirming.
#include "AudStylePanel.h"
#include "ChordPanel.h"
#include "ContentPanelUnit.h"
#include "CustomerSettingFormUnit.h"
#include "Globalunit.h"
#include "MainFormUnit.h"
#include "PreStylePanel.h"
#include "UseStylePanel.h"

namespace {

// Everything that draws sections in their colours shows the new table at once.
void SetColorMode(TMainForm& f, int mode) {
  SegColorMode = mode;
  SetSegmentColorScheme();
  for (TControl* c : std::initializer_list<TControl*>{f.m_panelContent, f.m_panelUseStyle, f.m_panelPreStyle,
                                                      f.m_panelAudStyle})
    if (c) c->Repaint();
}

// The chord palette keeps the setting and redraws its names and the canvas's chords.
void SetChordNames(TMainForm& f, bool letters) {
  if (f.m_panelChord) f.m_panelChord->SetChordDisplayType(letters);
  else ChordDisplayType = letters;
}

}  // namespace

void TMainForm::ShowPreferences() {
  TCustomerSettingForm dialog(nullptr);
  if (dialog.ShowModal() == mrYes) {
    const TCustmerSettingPanel* p = dialog.Panel();
    AutoOpenProject = p->Value(PREF_AUTO_OPEN_PROJECT);
    PreStageMode = p->Value(PREF_STAGE_MODE);
    Prebeat = p->Value(PREF_PREBEAT);
    const bool download = p->Value(PREF_AUTO_DOWNLOAD_STYLE);
    if (download != AutoDownloadStyle) {
      AutoDownloadStyle = download;
      CS_AutoDownloadStyle(download);
    }
    return;
  }
  // The preview is undone; a setting switched there and back is already what it was.
  if (bool(dialog.m_nChordDisplayType) != ChordDisplayType) SetChordNames(*this, dialog.m_nChordDisplayType);
  if (dialog.m_nSegColorMode != SegColorMode) SetColorMode(*this, dialog.m_nSegColorMode);
}

void TMainForm::UMPreferenceChanged(TMessage& m) {
  if (m.WParam == 0) {
    if (int(m.LParam) != SegColorMode) SetColorMode(*this, int(m.LParam));
  } else if (m.WParam == 1) {
    const bool letters = m.LParam != 0;
    if (letters != ChordDisplayType) SetChordNames(*this, letters);
  }
}
