// The rows of the preferences dialog: four check boxes (open the last project at start-up,
// download styles, the beat hint while recording, segment colours by instruments) and two
// selectors (the chord names with an example, the default stage preset), one row of 40 pixels
// each. The panel keeps the six working values; the chord names and the colour scheme take
// effect at once, through UM_PREFERENCE_CHANGED performed on the main form. A panel too low
// for five rows gets a scroll bar.
#pragma once
#include <cstdint>

#include "SkinControls.h"

// The working values, by index.
enum : int {
  PREF_AUTO_OPEN_PROJECT = 0,
  PREF_AUTO_DOWNLOAD_STYLE = 1,
  PREF_PREBEAT = 2,
  PREF_CHORD_DISPLAY_TYPE = 3,  // 1 English names
  PREF_COLOR_SCHEME = 4,        // 1 by instruments
  PREF_STAGE_MODE = 5,
  PREF_VALUE_COUNT = 6,
};

class TCustmerSettingPanel : public TPanel {
 public:
  explicit TCustmerSettingPanel(TComponent* AOwner);
  ~TCustmerSettingPanel() override;
  UnicodeString ClassName() const override { return u"TCustmerSettingPanel"; }

  // The settings into the working values and the controls; a box that changes runs its click.
  void ShowValues();
  uint8_t Value(int index) const { return m_Values[index]; }

  void CheckBoxClick(TObject* Sender);
  void ChordTypeChange(int index);
  void SectionStructureChange(int index);
  void Paint() override;
  void Dispatch(TMessage& m) override;

  int RowsFit() const { return m_nRowsFit; }
  int FirstRow() const { return m_nFirstRow; }
  TSkinScrollBar* ScrollBar() const { return m_pScrollBar; }
  TCKBox* m_pOpenLastBox = nullptr;
  TCKBox* m_pDownloadBox = nullptr;
  TCKBox* m_pPrebeatBox = nullptr;
  TCKBox* m_pColorBox = nullptr;
  TComboBoxComponent* m_pChordCombo = nullptr;
  TComboBoxComponent* m_pStructureCombo = nullptr;

 protected:
  void CreateWnd() override;

 private:
  void CreateScrollBar();
  // Puts the controls in their rows, from the first visible one.
  void PlaceRows();
  int RowTop(int row) const { return 40 * (row - m_nFirstRow); }
  void WMEraseBkgnd(TMessage& m);
  void WMVScroll(TMessage& m);
  void WMMouseWheel(TMessage& m);
  int m_nRowsFit = 1;
  int m_nFirstRow = 0;
  TSkinScrollBar* m_pScrollBar = nullptr;
  uint8_t m_Values[PREF_VALUE_COUNT] = {};
};
