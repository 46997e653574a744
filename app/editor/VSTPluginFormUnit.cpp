/*
 * Lists the entries of one plug-in record and remembers the row that was clicked. The constructor
 * binds the layout's names to the fields and the create event, FormCreate then builds one row per
 * entry, and ItemClick stores the row index that ChosenIndex returns.
 */
#include "VSTPluginFormUnit.h"

#include <cstring>
#include <stdexcept>

#include "FormFields.h"
#include "Globalunit.h"
#include "Text.h"

TVSTPluginForm::TVSTPluginForm(TComponent* AOwner, const VstPluginRecord* plugin) : TForm(AOwner), FPlugin(plugin) {
  vcl::TLayoutBinder b;
  b.fields = FieldMap(std::pair{"m_BKGPanel", &m_BKGPanel}, std::pair{"m_lblPlugins", &m_lblPlugins},
                      std::pair{"m_ShapeList", &m_ShapeList}, std::pair{"m_panFont", &m_panFont},
                      std::pair{"m_btnOk", &m_btnOk}, std::pair{"m_btnCancel", &m_btnCancel});
  // True tells the loader that the handler was bound; the comma operator stores the lambda first
  // and then yields true.
  b.connect = [this](TComponent* target, const std::string& event, const std::string& handler) {
    if (target == this && event == "OnCreate" && handler == "FormCreate")
      return OnCreate = [this](TObject* s) { FormCreate(s); }, true;
    return false;
  };
  std::string err;
  if (!controls::LoadFormLayout(this, "TVSTPluginForm", b, err)) throw std::runtime_error("TVSTPluginForm: " + err);
}

void TVSTPluginForm::FormCreate(TObject*) {
  m_BKGPanel->Font()->SetSize(FontSize9);
  m_btnOk->SetFontSize(FontSize9);
  m_btnCancel->SetFontSize(FontSize9);
  List = new TListPanel(this);
  List->SetParent(m_panFont);
  List->SetAlign(alClient);
  List->SetFont(u"Tahoma", FontSize9);
  if (FPlugin)
    for (const VstProgramEntry& e : FPlugin->programs) {
      auto* item = new TListPanelItem(AnsiToWide(hm::FieldText(e.name, sizeof e.name)),
                                      [this](TListPanel* s, int i) { ItemClick(s, i); });
      // The tag keeps the entry's own number, while FChosen is the row's place in programs, since
      // rows are added in that order.
      item->Tag = e.number;
      List->AddItem(item);
    }
  List->UpdateScrollBar();
  MakeLabelsTransparent(this);
}

void TVSTPluginForm::ItemClick(TListPanel*, int Index) {
  FChosen = Index;
  m_btnOk->SetEnabled(FChosen >= 0);
}
