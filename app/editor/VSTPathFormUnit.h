// The "VST 路径设置" dialog: the folders of VST effects and of VST instruments, shown at the
// first start and from the main window's menu. Both start from the settings, or from the
// program's "VSTPlugins/" when empty. The main window stores the results after OK and decides
// when the plug-ins are scanned; nothing here checks that a folder exists.
#pragma once
#include "SkinControls.h"

// The default of both folders: "VSTPlugins/" in the program's folder.
UnicodeString DEFAULT_VST_FOLDER();

class TVSTPathForm : public TForm {
 public:
  // firstStart shows the "不再显示" box in place of the hint on the next start.
  TVSTPathForm(TComponent* AOwner, bool firstStart);
  UnicodeString ClassName() const override { return u"TVSTPathForm"; }

  void FormCreate(TObject* Sender);
  void VSTPathClick(TObject* Sender);
  void SureClick(TObject* Sender);
  // Enter answers as OK, Esc as Cancel (the first start's dialog comes before any mouse use).
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);

  // Filled by OK, each at most 259 characters.
  UnicodeString VSTFolder, VSTiFolder;
  bool HideChecked() const { return m_ckHide->Checked(); }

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

 private:
  // The folder dialog opened on the start folder; true with the chosen one.
  bool BrowseForFolder(const UnicodeString& start, UnicodeString& folder);
};
