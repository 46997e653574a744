// A window of every control of the buttons, choices, sliders, spin buttons, fields and the
// dialog frame in its looks, built from a layout that writes every value out.
#pragma once
#include <string>

#include "SkinControls.h"

class TGalleryForm : public TForm {
 public:
  explicit TGalleryForm(TComponent* owner) : TForm(owner) {}
  // Builds the layout; false with the loader's message.
  bool Load(std::string& error);
  // Where the pointer rests for the hover look (on m_btnCapHover), in client coordinates.
  TPoint HoverPoint() const;

  TGeneralDialogPanel* m_panDialog = nullptr;
  TPNGButton *m_btnNew = nullptr, *m_btnNewUp = nullptr, *m_btnNewDown = nullptr;
  TPNGButton *m_btnMenu = nullptr, *m_btnMenuUp = nullptr, *m_btnMenuDown = nullptr, *m_btnMenuOff = nullptr;
  TPNGButton *m_btnSub = nullptr, *m_btnTab = nullptr, *m_btnTabUp = nullptr;
  TCapButton *m_btnCap = nullptr, *m_btnCapHover = nullptr, *m_btnCapDown = nullptr, *m_btnCapOff = nullptr;
  TCapButton *m_btnCapCut = nullptr, *m_btnCapPng = nullptr;
  TTextButton *m_btnOk = nullptr, *m_btnCancel = nullptr, *m_btnApply = nullptr, *m_btnImport = nullptr;
  TCKBox *m_ckLogin = nullptr, *m_ckAgree = nullptr, *m_ckNoMore = nullptr, *m_ckSquare = nullptr;
  TRadioBtn *m_rbAsio = nullptr, *m_rbDirect = nullptr, *m_rbWasapi = nullptr;
  TSkinTrackBar *m_tbTempo = nullptr, *m_tbOff = nullptr, *m_tbVolume = nullptr;
  TLineEdit *m_edtUser = nullptr, *m_edtName = nullptr, *m_edtPass = nullptr, *m_edtTempo = nullptr;
  TUpDown *m_udTempo = nullptr, *m_udBars = nullptr;

  // What the bound handlers saw.
  int okClicks = 0, canceled = 0, agreeChanges = 0, radioClicks = 0, tempoChanges = 0, nameChanges = 0;
  int tempoSteps = 0;
};
