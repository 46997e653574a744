// The dialog that names the custom style before it is saved as a local style, and the routine
// that writes the style tree into the local style's information record and saves it through
// the composition library. The main window's save command creates it for CurrentStyleItem,
// shows it modally (1 OK, 2 cancelled), reads m_editName, checks the name against the local
// styles, prepares the record and calls SaveStyle.
#pragma once
#include "SkinControls.h"
#include "Styleitem.h"

class TSaveLocalStyleForm : public TForm {
 public:
  // Proposes the name: the local style's own, else "自定义风格%d" with the next local id.
  TSaveLocalStyleForm(TComponent* AOwner, TStyleItem* item);
  UnicodeString ClassName() const override { return u"TSaveLocalStyleForm"; }

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void OkClick(TObject* Sender);
  // Keeps the name within 39 UTF-8 bytes, cut on a character.
  void NameChange(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);

  // Writes the item's segments and parts into the record's tagStyleLocal (name and tempo set,
  // the rest zero or prepared by the caller) and saves it; then the parts that came from the
  // temporary style, in both trees, take the saved style, and the temporary style goes. False,
  // with nothing switched or dropped, when the composition library did not save it.
  bool SaveStyle(tagProStyle* record);

  TGeneralDialogPanel* m_panelBk = nullptr;
  TLabel* m_lblName = nullptr;
  TLineEdit* m_editName = nullptr;
  TTextButton* m_btnOk = nullptr;
  TTextButton* m_btnCancel = nullptr;

 private:
  TStyleItem* FItem;  // not owned
};

// The local record's layout as SaveStyle writes it: counts per segment kind (kinds 2 and 3: low
// nibble major, high nibble minor), edge bars [kind][variant] (kinds 2 and 3), volumes
// [kind][variant], and 16 twelve-byte part entries per [kind][variant].
namespace localstyle {
constexpr size_t kCounts = 44, kBars = 32, kVolumes = 64, kParts = 96;
constexpr size_t kKindBytes = 1536, kVariantBytes = 192, kEntryBytes = 12;
inline size_t PartOffset(int kind, int variant, int slot) {
  return kParts + size_t(kind) * kKindBytes + size_t(variant) * kVariantBytes + size_t(slot) * kEntryBytes;
}
}  // namespace localstyle
