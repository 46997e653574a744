/*
 * Lets the user choose two plug-in folders, one for effects and one for instruments, by typing or
 * through a folder picker. The edits start from the program's current settings or a default
 * folder. Only SureClick copies them into VSTPath and VSTiPath and ends with mrOk; the global
 * settings are read here but not written, so storing the result is left to the opener.
 */
#include "VSTPathFormUnit.h"

#include <stdexcept>

#include "Dialogs.h"
#include "FormFields.h"
#include "Globalunit.h"
#include "SkinKit.h"

namespace {
// The folder texts are kept to what a path of the system holds.
constexpr size_t kMaxFolder = 259;
}  // namespace

// ProgramFolder has to end in a separator, since the name is appended directly.
UnicodeString DefaultVstFolder() { return ProgramFolder + u"VSTPlugins/"; }

TVSTPathForm::TVSTPathForm(TComponent* AOwner, bool firstStart) : TForm(AOwner) {
  vcl::TLayoutBinder b;
  b.fields = FieldMap(std::pair{"m_BKGPanel", &m_BKGPanel}, std::pair{"m_lbVST", &m_lbVST},
                      std::pair{"m_editVST", &m_editVST}, std::pair{"m_btnVSTPath", &m_btnVSTPath},
                      std::pair{"m_lbVSTi", &m_lbVSTi}, std::pair{"m_editVSTi", &m_editVSTi},
                      std::pair{"m_btnVSTiPath", &m_btnVSTiPath}, std::pair{"m_lblMessage", &m_lblMessage},
                      std::pair{"m_ckHide", &m_ckHide}, std::pair{"m_BtnSure", &m_BtnSure},
                      std::pair{"m_BtnCancel", &m_BtnCancel});
  b.connect = [](TComponent*, const std::string&, const std::string&) { return false; };
  std::string err;
  if (!controls::LoadFormLayout(this, "TVSTPathForm", b, err)) throw std::runtime_error("TVSTPathForm: " + err);
  SetCaption(m_BKGPanel->Caption());
  // The check box and the message exclude each other: the first start shows the box, a later
  // opening the message.
  m_ckHide->SetVisible(firstStart);
  m_lblMessage->SetVisible(!firstStart);
  m_btnVSTPath->OnClick = [this](TObject* s) { VSTPathClick(s); };
  m_btnVSTiPath->OnClick = [this](TObject* s) { VSTPathClick(s); };
  m_BtnSure->OnClick = [this](TObject* s) { SureClick(s); };
  OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
  FormCreate(this);
}

void TVSTPathForm::FormCreate(TObject*) {
  for (TTextButton* b : {m_btnVSTPath, m_btnVSTiPath, m_BtnSure, m_BtnCancel}) b->SetFontSize(FontSize9);
  m_editVST->SetTextFont(u"Tahoma", FontSize9);
  m_editVSTi->SetTextFont(u"Tahoma", FontSize9);
  // Each folder falls back to the default on its own, so one may be set while the other is not.
  m_editVST->SetText(VSTPluginsPath.empty() ? DefaultVstFolder() : VSTPluginsPath);
  m_editVSTi->SetText(VSTiPluginsPath.empty() ? DefaultVstFolder() : VSTiPluginsPath);
  MakeLabelsTransparent(this);
}

// Both folder buttons share this handler, and Sender decides which edit is the start folder and
// receives the choice. A cancelled picker leaves the text as it was.
void TVSTPathForm::VSTPathClick(TObject* Sender) {
  TLineEdit* edit = Sender == m_btnVSTPath ? m_editVST : m_editVSTi;
  TOpenDialog d(this);
  d.Title = u"请选择文件路径";
  d.Options = ofPathMustExist | ofPickFolder;
  d.InitialDir = edit->GetText().substr(0, kMaxFolder);
  if (d.Execute()) edit->SetText(d.FileName);
}

void TVSTPathForm::SureClick(TObject*) {
  // Text beyond 259 characters is cut off, not refused, and whether the folder exists is not
  // checked.
  VSTPath = m_editVST->GetText().substr(0, kMaxFolder);
  VSTiPath = m_editVSTi->GetText().substr(0, kMaxFolder);
  SetModalResult(mrOk);
}

void TVSTPathForm::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  // Enter (13) takes the same path as the OK button. Escape (27) ends with mrNo and leaves VSTPath
  // and VSTiPath unfilled.
  if (Key == 13) SureClick(this);
  else if (Key == 27) SetModalResult(mrNo);
}
