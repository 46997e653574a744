/*
 * Asks for a name and writes the custom style's tree into a style record that becomes a saved
 * local style. The constructor loads the layout, binds its handlers and proposes a name; the
 * handlers keep the name within its byte limit and let OK through only when it isn't empty.
 * SaveStyle is a separate call: it packs segments and parts into the record, saves it, then moves
 * the parts that used the temporary style over to it.
 */
#include "SaveLocalStyleFormUnit.h"

#include <cstdio>
#include <stdexcept>

#include "Bytes.h"
#include "FormFields.h"
#include "Globalunit.h"

namespace {

bool IsTemp(const tagProStyle* s) { return s && s->kind == STYLE_KIND_TEMP && s->id == 0; }

// Parts that played the temporary style play the saved one: source and record.
void SwitchTempParts(TStyleItem* tree, tagProStyle* saved) {
  // The tree is two levels deep, segments and then parts. Source and the part's kind and id name
  // the same style, so they change together; a part with another source keeps it.
  for (TCommonItem* s : tree->Children)
    for (TCommonItem* c : s->Children) {
      auto* p = static_cast<TTrackItem*>(c);
      if (!IsTemp(p->Source)) continue;
      p->Source = saved;
      if (p->Part) p->Part->styleKind = saved->kind, p->Part->styleId = saved->id;
    }
}

}  // namespace

TSaveLocalStyleForm::TSaveLocalStyleForm(TComponent* AOwner, TStyleItem* item) : TForm(AOwner), FItem(item) {
  vcl::TLayoutBinder b;
  b.fields = FieldMap(std::pair{"m_panelBk", &m_panelBk}, std::pair{"m_lblName", &m_lblName},
                      std::pair{"m_editName", &m_editName}, std::pair{"m_btnOk", &m_btnOk},
                      std::pair{"m_btnCancel", &m_btnCancel});
  // Each handler is accepted only for its exact control, event and name; false reports a pairing
  // this form doesn't know.
  b.connect = [this](TComponent* target, const std::string& event, const std::string& handler) {
    if (target == this && event == "OnCreate" && handler == "FormCreate")
      return OnCreate = [this](TObject* s) { FormCreate(s); }, true;
    if (target == this && event == "OnShow" && handler == "FormShow")
      return OnShow = [this](TObject* s) { FormShow(s); }, true;
    if (target == this && event == "OnKeyDown" && handler == "FormKeyDown")
      return OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); }, true;
    if (target == m_editName && event == "OnChange" && handler == "NameChange")
      return m_editName->OnChange = [this](TObject* s) { NameChange(s); }, true;
    if (target == m_btnOk && event == "OnClick" && handler == "OkClick")
      return m_btnOk->OnClick = [this](TObject* s) { OkClick(s); }, true;
    return false;
  };
  std::string err;
  if (!controls::LoadFormLayout(this, "TSaveLocalStyleForm", b, err)) throw std::runtime_error("TSaveLocalStyleForm: " + err);
  SetCaption(m_panelBk->Caption());
  const tagProStyle* style = FItem ? FItem->Style : nullptr;
  // A missing style counts as not local, as do store, shared and temporary ones: these get a
  // numbered name, while a local style offers its own.
  const bool local = style && style->kind != STYLE_KIND_STORE && style->kind != STYLE_KIND_SHARED && style->kind != STYLE_KIND_TEMP;
  if (local) {
    m_editName->SetText(StyleName(style));
  } else {
    char name[64];
    std::snprintf(name, sizeof name, "自定义风格%d", CM_GetNextLocalID ? CM_GetNextLocalID() : 0);
    m_editName->SetText(vcl::FromUtf8(name));
  }
  MakeLabelsTransparent(this);
}

void TSaveLocalStyleForm::FormCreate(TObject*) {
  m_lblName->Font()->SetSize(FontSize9);
  m_btnOk->SetFontSize(FontSize9);
  m_btnCancel->SetFontSize(FontSize9);
  m_editName->SetTextFont(u"Tahoma", FontSize9);
}

void TSaveLocalStyleForm::FormShow(TObject*) {
  if (m_editName->CanFocus()) m_editName->SetFocus();
}

void TSaveLocalStyleForm::NameChange(TObject*) {
  UnicodeString text = m_editName->GetText();
  const size_t room = size_t(m_editName->MaxLength());
  // The limit is counted in UTF-8 bytes, not characters. With room for 10, four characters of
  // three bytes each take 12, so the loop cuts to three, 9 bytes.
  if (AnsiToUtf8(WideToAnsi(text).c_str()).size() <= room) return;
  int n = controls::CharacterCount(text);
  while (n > 0 && AnsiToUtf8(WideToAnsi(text).c_str()).size() > room) text = controls::FirstCharacters(text, --n);
  // The handler is detached while the text is set, so the change made here can't call it again.
  TNotifyEvent keep = std::move(m_editName->OnChange);
  m_editName->OnChange = nullptr;
  m_editName->SetText(text);
  m_editName->SetSelStart(int(text.size()));
  m_editName->OnChange = std::move(keep);
}

void TSaveLocalStyleForm::OkClick(TObject*) {
  if (m_editName->GetText().empty()) {
    if (m_editName->CanFocus()) m_editName->SetFocus();
    return;
  }
  SetModalResult(mrOk);
}

void TSaveLocalStyleForm::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  if (Key == VK_RETURN) {
    if (m_btnOk->Enabled()) OkClick(m_btnOk);
    // Clearing the key marks it as handled.
    Key = 0;
  } else if (Key == VK_ESCAPE) {
    SetModalResult(mrCancel);
    Key = 0;
  }
}

// The record's counts must arrive at zero, because segments are added to them. On success the tree
// keeps the pointer, so the record must outlive it.
bool TSaveLocalStyleForm::SaveStyle(tagProStyle* record) {
  using namespace localstyle;
  if (!record || !record->info || !FItem) return false;
  uint8_t* r = record->info;
  for (TCommonItem* c : FItem->Children) {
    auto* s = static_cast<TSegmentItem*>(c);
    const int k = s->SegmentKind, v = s->Variant;
    if (k < 0 || k > 3 || v < 0 || v > 7) continue;
    if (k < 2) {
      ++r[kCounts + size_t(k)];
    } else {
      // Major variants count in the low four bits, minor in the high four: two major and one minor
      // intro give 0x12.
      r[kCounts + size_t(k)] = uint8_t(r[kCounts + size_t(k)] + (v >= 4 ? 0x10 : 1));
      r[kBars + size_t(k) * 8 + size_t(v)] = uint8_t(s->Bars);
    }
    r[kVolumes + size_t(k) * 8 + size_t(v)] = uint8_t(s->Volume);
    // A segment's table holds sixteen parts: more would run into the next variant's.
    for (size_t j = 0; j < s->Children.size() && j < size_t(MAX_PARTS_PER_SEGMENT); ++j) {
      const tagTrack* p = static_cast<TTrackItem*>(s->Children[j])->Part;
      // A skipped part still uses up its index, so later parts keep their positions.
      if (!p) continue;
      uint8_t* e = r + PartOffset(k, v, int(j));
      hm::PutLe32(e, uint32_t(p->styleKind));
      hm::PutLe32(e + 4, uint32_t(p->styleId));
      e[8] = p->variant;
      e[9] = p->srcChannel;
      e[10] = p->program;
      e[11] = uint8_t(p->volume);
    }
  }
  // A failed save returns before any part is switched, leaving the temporary style in use.
  if (!CM_SaveLocalStyle || CM_SaveLocalStyle(record) != 0) return false;
  FItem->Style = record;
  SwitchTempParts(FItem, record);
  if (::SongStyleItem) {
    if (!::SongStyleItem->Style || IsTemp(::SongStyleItem->Style)) ::SongStyleItem->Style = record;
    // The arrangement tree's part items hold the song's own part records.
    SwitchTempParts(::SongStyleItem, record);
  }
  // Deleted last, once neither tree's parts refer to it.
  if (CM_DeleteTempStyle) CM_DeleteTempStyle(0);
  RemoveStyle(STYLE_KIND_TEMP, 0);
  return true;
}
