#include "CustomerSettingFormUnit.h"

#include <stdexcept>

#include "FormFields.h"
#include "Globalunit.h"
#include "SkinKit.h"

namespace {
constexpr int kPanelLeft = 10, kPanelHeight = 260;  // six rows of 40
}  // namespace

TCustomerSettingForm::TCustomerSettingForm(TComponent* AOwner) : TForm(AOwner) {
  vcl::TLayoutBinder b;
  b.fields = FieldMap(std::pair{"m_pBKGGeneralDialogPanel", &m_pBKGGeneralDialogPanel},
                      std::pair{"m_pTextButtonOK", &m_pTextButtonOK}, std::pair{"m_pTextButtonCancel", &m_pTextButtonCancel});
  b.connect = [this](TComponent* target, const std::string& event, const std::string& handler) {
    if (target == this && event == "OnShow" && handler == "FormShow")
      return OnShow = [this](TObject* s) { FormShow(s); }, true;
    return false;
  };
  std::string err;
  if (!controls::LoadFormLayout(this, "TCustomerSettingForm", b, err))
    throw std::runtime_error("TCustomerSettingForm: " + err);
  m_pBKGGeneralDialogPanel->Font()->SetSize(FontSize9);
  m_pTextButtonOK->SetFontSize(FontSize9);
  m_pTextButtonCancel->SetFontSize(FontSize9);
  m_pPanel = new TCustmerSettingPanel(m_pBKGGeneralDialogPanel);
  m_pPanel->Font()->SetSize(FontSize9);
  // Placed before it joins its parent: it lays out its rows for this height.
  m_pPanel->SetBounds(kPanelLeft, (m_pTextButtonOK->Top() - 286) / 2 + 26, ClientWidth() - 2 * kPanelLeft, kPanelHeight);
  m_pPanel->SetParent(m_pBKGGeneralDialogPanel);
  m_pPanel->HandleNeeded();  // its rows are made with its window
  // The frame's close button asks the form to close; here it is not a way out.
  m_pBKGGeneralDialogPanel->OnCanceled = [this](TObject*) { FCloseButtonPressed = true; };
  OnCloseQuery = [this](TObject*, bool& canClose) {
    if (FCloseButtonPressed) canClose = false;
    FCloseButtonPressed = false;
  };
  MakeLabelsTransparent(this);
}

TCustomerSettingForm::~TCustomerSettingForm() { delete m_pPanel; }

void TCustomerSettingForm::FormShow(TObject*) {
  m_nChordDisplayType = ChordDisplayType;
  m_nSegColorMode = SegColorMode;
  m_pPanel->ShowValues();
}
