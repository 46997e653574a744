// The preferences dialog ("偏好设置"): the settings panel on the dialog frame with OK (mrYes) and
// Cancel. The caller (the main window) makes it without an owner, shows it modally and applies
// the panel's working values on OK; on any other result it sets the chord names and the colour
// scheme back when they differ from the values remembered here. The dialog writes no setting
// itself. Its caption's close button closes nothing: only OK and Cancel end it.
#pragma once
#include <cstdint>

#include "CustomerSettingPanelUnit.h"

class TCustomerSettingForm : public TForm {
 public:
  explicit TCustomerSettingForm(TComponent* AOwner);
  ~TCustomerSettingForm() override;
  UnicodeString ClassName() const override { return u"TCustomerSettingForm"; }

  void FormShow(TObject* Sender);
  TCustmerSettingPanel* Panel() const { return m_pPanel; }

  TGeneralDialogPanel* m_pBKGGeneralDialogPanel = nullptr;
  TTextButton* m_pTextButtonOK = nullptr;
  TTextButton* m_pTextButtonCancel = nullptr;
  // What the chord names and the colour scheme were when the dialog showed.
  uint8_t m_nChordDisplayType = 0;
  int m_nSegColorMode = 0;

 private:
  TCustmerSettingPanel* m_pPanel = nullptr;
  bool FCloseButtonPressed = false;
};
