// "VST 路径设置": the folders of the VST effects and the VST instruments, shown at the first
// start (with "不再显示") and from the Tools menu (with the note that new folders take effect at
// the next start).
#pragma once
#include "CKBox.h"
#include "GeneralDialogPanel.h"
#include "LineEdit.h"
#include "TextButton.h"

class TVSTPathForm : public TForm {
 public:
  TVSTPathForm(TComponent* AOwner, bool firstStart);
  UnicodeString ClassName() const override { return u"TVSTPathForm"; }

  TGeneralDialogPanel* m_BKGPanel = nullptr;
  TLabel* m_lbVST = nullptr;
  TLineEdit* m_editVST = nullptr;
  TTextButton* m_btnVSTPath = nullptr;
  TLabel* m_lbVSTi = nullptr;
  TLineEdit* m_editVSTi = nullptr;
  TTextButton* m_btnVSTiPath = nullptr;
  TLabel* m_lblMessage = nullptr;
  TCKBox* m_ckHide = nullptr;
  TTextButton* m_BtnSure = nullptr;
  TTextButton* m_BtnCancel = nullptr;

  // Filled by OK.
  UnicodeString VSTPath, VSTiPath;

  void FormCreate(TObject* Sender);
  void VSTPathClick(TObject* Sender);
  void SureClick(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
};

// "VSTPlugins/" in the program's folder: both folders' default.
UnicodeString DefaultVstFolder();
