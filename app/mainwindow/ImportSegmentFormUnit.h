// "导入MIDI片段": MIDI files made into segments of the custom style. The composition library
// imports each file into its temporary style; the dialog builds the segment's tree item and
// hands it to the custom-style panel, which owns it from then on. It stays open for more
// segments until "退出" and offers only the kinds that still have a free slot.
#pragma once
#include <vector>

#include "ComboBoxComponent.h"
#include "GeneralDialogPanel.h"
#include "LineEdit.h"
#include "TextButton.h"

class TPreStylePanel;
class TStyleItem;

class TImportSegmentForm : public TForm {
 public:
  // stylePanel: the custom-style panel (not owned).
  TImportSegmentForm(TComponent* AOwner, TPreStylePanel* stylePanel);
  UnicodeString ClassName() const override { return u"TImportSegmentForm"; }

  TGeneralDialogPanel* m_panelBk = nullptr;
  TLabel* m_lblFileName = nullptr;
  TLineEdit* m_editFileName = nullptr;
  TTextButton* m_btnBrowse = nullptr;
  TLabel* m_lblSegType = nullptr;
  TComboBoxComponent* m_cbSegType = nullptr;
  TTextButton* m_btnOk = nullptr;
  TTextButton* m_btnCancel = nullptr;
  TLabel* m_lblTips = nullptr;

  TPreStylePanel* mStylePanel = nullptr;
  // One per row of m_cbSegType: segment kind << 16 | slot.
  std::vector<int> mSegCodes;

  void FormCreate(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void BrowseClick(TObject* Sender);
  void OkClick(TObject* Sender);
  // The kinds with a free slot, the selection kept on its row while the row still exists.
  void FillSegmentKinds();
  // The tip line's message (0 to 7) in its colour.
  void ShowTips(int index);

 private:
  TStyleItem* Root() const;
  // Without a free kind: message 1, browse and add disabled.
  void ShowWhenFull();
};
