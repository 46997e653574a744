// The "选择插件" dialog: one entry of a VST effect plug-in's entry list (the sub-plug-ins its
// file holds), chosen before the effect is added to a track or renders a range. Callers open it
// only for a record with entries and, after OK, take ChosenIndex's entry value.
#pragma once
#include "Instruments.h"
#include "SkinControls.h"

class TVSTPluginForm : public TForm {
 public:
  // The record stays the caller's and must outlive the form.
  TVSTPluginForm(TComponent* AOwner, const VstPluginRecord* plugin);
  UnicodeString ClassName() const override { return u"TVSTPluginForm"; }

  void FormCreate(TObject* Sender);
  void ItemClick(TListPanel* Sender, int Index);

  // The clicked entry, -1 before a click.
  int ChosenIndex() const { return FChosen; }

  TGeneralDialogPanel* m_BKGPanel = nullptr;
  TLabel* m_lblPlugins = nullptr;
  TPanel* m_ShapeList = nullptr;
  TPanel* m_panFont = nullptr;
  TTextButton* m_btnOk = nullptr;
  TTextButton* m_btnCancel = nullptr;
  TListPanel* List = nullptr;

 private:
  const VstPluginRecord* FPlugin;
  int FChosen = -1;
};
