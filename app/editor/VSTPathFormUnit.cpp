/*
 * Lets the user pick two plug-in folders and hands them back as plain strings. The constructor
 * loads the layout, which binds the controls and connects the handlers, and FormCreate fills the
 * edits from the settings or the default. Browsing changes just the text of an edit; the result
 * fields are written on confirmation, so a cancelled dialog leaves them empty.
 */
#include "VSTPathFormUnit.h"

#include <stdexcept>

#include "Dialogs.h"
#include "FormFields.h"
#include "Globalunit.h"
#include "Settings.h"
#include "UserFolders.h"

namespace {

// The folders as the system's path buffers held them: MAX_PATH less the terminator.
constexpr size_t kMaxFolder = 259;

// A text of 259 characters passes unchanged; one of 300 keeps its first 259.
UnicodeString Cut(const UnicodeString& s) { return s.size() > kMaxFolder ? s.substr(0, kMaxFolder) : s; }

}  // namespace

UnicodeString DEFAULT_VST_FOLDER() { return ProgramFolder + u"VSTPlugins/"; }

TVSTPathForm::TVSTPathForm(TComponent* AOwner, bool firstStart) : TForm(AOwner) {
  vcl::TLayoutBinder b;
  b.fields = FieldMap(std::pair{"m_BKGPanel", &m_BKGPanel}, std::pair{"m_lbVST", &m_lbVST},
                      std::pair{"m_editVST", &m_editVST}, std::pair{"m_btnVSTPath", &m_btnVSTPath},
                      std::pair{"m_lbVSTi", &m_lbVSTi}, std::pair{"m_editVSTi", &m_editVSTi},
                      std::pair{"m_btnVSTiPath", &m_btnVSTiPath}, std::pair{"m_lblMessage", &m_lblMessage},
                      std::pair{"m_ckHide", &m_ckHide}, std::pair{"m_BtnSure", &m_BtnSure},
                      std::pair{"m_BtnCancel", &m_BtnCancel});
  // Returns true when the handler was connected and false for a name or event it does not know.
  // OnCreate is accepted for the form itself, OnClick for controls.
  b.connect = [this](TComponent* target, const std::string& event, const std::string& handler) {
    if (target == this && event == "OnCreate" && handler == "FormCreate")
      return OnCreate = [this](TObject* s) { FormCreate(s); }, true;
    auto* c = dynamic_cast<TControl*>(target);
    if (!c || event != "OnClick") return false;
    if (handler == "VSTPathClick") return c->OnClick = [this](TObject* s) { VSTPathClick(s); }, true;
    if (handler == "SureClick") return c->OnClick = [this](TObject* s) { SureClick(s); }, true;
    return false;
  };
  std::string err;
  if (!controls::LoadFormLayout(this, "TVSTPathForm", b, err)) throw std::runtime_error("TVSTPathForm: " + err);
  // The control pointers are null until the layout has loaded, so they are used after that check.
  m_ckHide->SetVisible(firstStart);
  m_lblMessage->SetVisible(!firstStart);
  OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyDown(s, key, shift); };
}

void TVSTPathForm::FormCreate(TObject*) {
  m_BKGPanel->Font()->SetSize(FontSize9);
  for (TTextButton* button : {m_btnVSTPath, m_btnVSTiPath, m_BtnSure, m_BtnCancel}) button->SetFontSize(FontSize9);
  m_editVST->SetTextFont(u"Tahoma", FontSize9);
  m_editVSTi->SetTextFont(u"Tahoma", FontSize9);
  m_ckHide->Font()->SetSize(FontSize9);
  m_editVST->SetText(VSTPluginsPath.empty() ? DEFAULT_VST_FOLDER() : VSTPluginsPath);
  m_editVSTi->SetText(VSTiPluginsPath.empty() ? DEFAULT_VST_FOLDER() : VSTiPluginsPath);
  MakeLabelsTransparent(this);
}

void TVSTPathForm::VSTPathClick(TObject* Sender) {
  // Both browse buttons share this handler, and the sender decides which edit is meant. If no
  // folder is chosen, the text stays.
  TLineEdit* edit = Sender == m_btnVSTPath ? m_editVST : m_editVSTi;
  UnicodeString folder;
  if (BrowseForFolder(Cut(edit->GetText()), folder)) edit->SetText(folder);
}

bool TVSTPathForm::BrowseForFolder(const UnicodeString& start, UnicodeString& folder) {
  // The vcl qualifier is needed: the member of the same name would hide the library function.
  return vcl::BrowseForFolder(this, u"请选择文件路径", start, folder);
}

void TVSTPathForm::SureClick(TObject*) {
  VSTFolder = Cut(m_editVST->GetText());
  VSTiFolder = Cut(m_editVSTi->GetText());
}

void TVSTPathForm::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  if (Key == VK_RETURN) {
    // Enter bypasses the button, so the folders are copied here before the result is set.
    SureClick(this);
    SetModalResult(mrOk);
  } else if (Key == VK_ESCAPE) {
    SetModalResult(mrNo);
  }
}
