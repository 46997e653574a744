// The main window's preferences: the dialog, its live preview of the chord names and the
// section colours, and the way back when the user leaves it without confirming.
#include "CustomerSettingFormUnit.h"
#include "Globalunit.h"
#include "MainFormUnit.h"

namespace {

// The editing panels show the new colours and names once they exist; until then the settings
// the panels draw from are set here.
void SetColorMode(int mode) {
  SegColorMode = mode;
  SetSegmentColorScheme();
}

void SetChordNames(bool letters) { ChordDisplayType = letters; }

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
  if (bool(dialog.m_nChordDisplayType) != ChordDisplayType) SetChordNames(dialog.m_nChordDisplayType);
  if (dialog.m_nSegColorMode != SegColorMode) SetColorMode(dialog.m_nSegColorMode);
}

void TMainForm::UMPreferenceChanged(TMessage& m) {
  if (m.WParam == 0) {
    if (int(m.LParam) != SegColorMode) SetColorMode(int(m.LParam));
  } else if (m.WParam == 1) {
    const bool letters = m.LParam != 0;
    if (letters != ChordDisplayType) SetChordNames(letters);
  }
}
