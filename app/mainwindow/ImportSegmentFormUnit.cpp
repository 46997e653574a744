/*
 * Turns a chosen MIDI file into a new segment of the style tree. FillSegmentKinds lists the kinds
 * that still have room, OkClick passes the file to CM_AddTempSegment and builds a TSegmentItem
 * from what comes back, and the list is then rebuilt for the next file. mSegCodes runs parallel to
 * the rows of the combo box, and the two must change together because OkClick finds kind and slot
 * by row number.
 */
#include "ImportSegmentFormUnit.h"

#include <cstring>
#include <stdexcept>

#include "Dialogs.h"
#include "FormFields.h"
#include "Globalunit.h"
#include "PreStylePanel.h"
#include "SaveFormUnit.h"
#include "Settings.h"
#include "SkinKit.h"

namespace {

constexpr TColor kTipColor = TColor(0xDACBBF), kErrorColor = TColor(0x4040FF);

// The order is fixed: ShowTips colours 0 and 1 as hints and the rest as errors, and MessageOfFlags
// returns indexes into this table.
const char16_t* const kTips[8] = {
    u"提示：请选择导入的MIDI文件和片段类型", u"提示：风格所含片段数已达上限",
    u"错误：所选文件不是标准MIDI(1)格式",   u"错误：MIDI节拍不一致",
    u"错误：伴奏片段不得少于2小节",         u"错误：加花片段不得超过1小节",
    u"错误：片段不得超过16小节",            u"错误：片段缺少有效音轨数据",
};

// Every part of the custom style's tree.
template <class Visit>
void ForEachPart(TStyleItem* root, Visit visit) {
  // Parts sit two levels below the root; the kind test has to come before the static_cast, which
  // checks nothing itself.
  for (TCommonItem* s : root->Children)
    for (TCommonItem* p : s->Children)
      if (p->ItemKind == ITEM_KIND_TRACK) visit(static_cast<TTrackItem*>(p));
}

// The flags' message, in the order they are looked at; 0 for none of them (the no-free-slot
// flag alone among them).
int MessageOfFlags(int flags, int kind) {
  // The first set bit wins: flags 0x14 give 3, and the 0x10 in them goes unreported.
  if (flags & 0x02) return 2;
  if (flags & 0x04) return 3;
  if (flags & 0x10) return 4;
  // One bit covers both length limits, and the kind picks the text: one bar for a fill, sixteen
  // bars otherwise.
  if (flags & 0x20) return kind == SEGMENT_KIND_FILL ? 5 : 6;
  if (flags & 0x40) return 7;
  return 0;
}

}  // namespace

TImportSegmentForm::TImportSegmentForm(TComponent* AOwner, TPreStylePanel* stylePanel) : TForm(AOwner) {
  vcl::TLayoutBinder b;
  b.fields = FieldMap(std::pair{"m_panelBk", &m_panelBk}, std::pair{"m_lblFileName", &m_lblFileName},
                      std::pair{"m_editFileName", &m_editFileName}, std::pair{"m_btnBrowse", &m_btnBrowse},
                      std::pair{"m_lblSegType", &m_lblSegType}, std::pair{"m_cbSegType", &m_cbSegType},
                      std::pair{"m_btnOk", &m_btnOk}, std::pair{"m_btnCancel", &m_btnCancel},
                      std::pair{"m_lblTips", &m_lblTips});
  // The comma expressions attach the handler and then yield true; another event, handler name or a
  // target that is no control yields false.
  b.connect = [this](TComponent* target, const std::string& event, const std::string& handler) {
    auto* c = dynamic_cast<TControl*>(target);
    if (!c || event != "OnClick") return false;
    if (handler == "BrowseClick") return c->OnClick = [this](TObject* s) { BrowseClick(s); }, true;
    if (handler == "OkClick") return c->OnClick = [this](TObject* s) { OkClick(s); }, true;
    return false;
  };
  std::string err;
  if (!controls::LoadFormLayout(this, "TImportSegmentForm", b, err))
    throw std::runtime_error("TImportSegmentForm: " + err);
  SetCaption(m_panelBk->Caption());
  // Must be set before FillSegmentKinds, which takes its counts from the panel.
  mStylePanel = stylePanel;
  FillSegmentKinds();
  MakeLabelsTransparent(this);
  // Opened on a full style (no button offers that), the dialog says so at once.
  ShowWhenFull();
  OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
  FormCreate(this);
}

void TImportSegmentForm::FormCreate(TObject*) {
  m_panelBk->Font()->SetSize(FontSize9);
  for (TTextButton* bt : {m_btnBrowse, m_btnOk, m_btnCancel}) bt->SetFontSize(FontSize9);
  m_cbSegType->SetFont(u"Tahoma", FontSize9);
  m_editFileName->SetTextFont(u"Tahoma", FontSize9);
}

TStyleItem* TImportSegmentForm::Root() const { return mStylePanel ? mStylePanel->Root() : nullptr; }

void TImportSegmentForm::FillSegmentKinds() {
  const int selected = m_cbSegType->GetDefaultItem();
  m_cbSegType->Clear();
  mSegCodes.clear();
  const TStyleItem* root = Root();
  const int accompaniments = root ? root->SegmentCount[SEGMENT_KIND_ACCOMPANIMENT] : 0;
  const int fills = root ? root->SegmentCount[SEGMENT_KIND_FILL] : 0;
  const int32_t* intros = mStylePanel ? mStylePanel->IntroCounts : nullptr;
  const int32_t* outros = mStylePanel ? mStylePanel->OutroCounts : nullptr;
  // A full kind gets no row. Segments are taken to fill their slots from firstSlot upwards, so the
  // count leads to the next free one: with one minor intro present, the slot is 1 + 4 = 5. Major
  // and minor share a kind and differ by the slot range, from 0 or from 4.
  auto offer = [&](const char16_t* text, int count, int limit, int kind, int firstSlot) {
    if (count >= limit) return;
    m_cbSegType->AddItem(text);
    mSegCodes.push_back(kind << 16 | (count + firstSlot));
  };
  offer(u"伴奏", accompaniments, MAX_SEGMENTS_PER_KIND, SEGMENT_KIND_ACCOMPANIMENT, 0);
  offer(u"加花", fills, MAX_SEGMENTS_PER_KIND, SEGMENT_KIND_FILL, 0);
  offer(u"前奏(大调)", intros ? intros[0] : 0, MAX_EDGE_SEGMENTS_PER_MODE, SEGMENT_KIND_INTRO, 0);
  offer(u"前奏(小调)", intros ? intros[1] : 0, MAX_EDGE_SEGMENTS_PER_MODE, SEGMENT_KIND_INTRO, 4);
  offer(u"尾奏(大调)", outros ? outros[0] : 0, MAX_EDGE_SEGMENTS_PER_MODE, SEGMENT_KIND_OUTRO, 0);
  offer(u"尾奏(小调)", outros ? outros[1] : 0, MAX_EDGE_SEGMENTS_PER_MODE, SEGMENT_KIND_OUTRO, 4);
  const int rows = int(mSegCodes.size());
  // The row number is kept, not the kind: if row 1 was the fills and they have just become full,
  // row 1 now means the major intro.
  m_cbSegType->SetDefaultItem(selected >= 0 && selected < rows ? selected : 0);
}

void TImportSegmentForm::ShowTips(int index) {
  if (index < 0 || index > 7) index = 0;
  m_lblTips->Font()->SetColor(index < 2 ? kTipColor : kErrorColor);
  m_lblTips->SetCaption(kTips[index]);
}

void TImportSegmentForm::BrowseClick(TObject*) {
  TOpenDialog d(nullptr);
  d.Title = u"导入";
  d.Options |= ofFileMustExist;
  d.Filter = u"midi文件 (*.mid)|*.MID";
  const UnicodeString path = m_editFileName->GetText();
  if (!path.empty()) {
    d.FileName = ExtractFileName(path);
    d.InitialDir = ExtractFilePath(path);
  } else {
    // With no file chosen yet, browsing starts in the folder of the last successful import, which
    // OkClick stores.
    d.InitialDir = ExtractFilePath(SegImportPath);
  }
  if (d.Execute()) m_editFileName->SetText(d.FileName);
}

void TImportSegmentForm::OkClick(TObject*) {
  const UnicodeString path = m_editFileName->GetText();
  TStyleItem* root = Root();
  const int row = m_cbSegType->GetDefaultItem();
  // CM_AddTempSegment is a function pointer and may be null. A refusal here leaves the tree
  // untouched and shows the plain hint.
  if (path.empty() || !root || row < 0 || row >= int(mSegCodes.size()) || !CM_AddTempSegment) {
    if (path.empty() && m_editFileName->CanFocus()) m_editFileName->SetFocus();
    return ShowTips(0);
  }
  const std::string file = WideToAnsi(path);
  const int code = mSegCodes[size_t(row)];
  const int kind = code >> 16, requested = code & 0xFFFF;
  // The slot goes in as the requested one and may come back changed; the segment item keeps the
  // requested number, while its parts use the returned one.
  int slot = requested, flags = 0;
  // Sixteen entries at most (one a MIDI channel); a full list has no end entry.
  uint8_t parts[MAX_PARTS_PER_SEGMENT * 3];
  // Makes each unwritten entry start with -1 as an int8_t, which is where the loop over the parts
  // stops.
  std::memset(parts, 0xFF, sizeof parts);

  // A local or shared style the tree still plays from goes into the temporary style with it.
  tagProStyle* reference = nullptr;
  // The reference is set only if some part really has the root's style as its source; otherwise
  // the call names the temporary style with id 0.
  if (root->Style && root->Style->kind != STYLE_KIND_STORE && root->Style->kind != STYLE_KIND_TEMP) {
    ForEachPart(root, [&](TTrackItem* p) {
      if (p->Source == root->Style) reference = root->Style;
    });
  }
  const int r = CM_AddTempSegment(reference ? reference->kind : STYLE_KIND_TEMP, reference ? reference->id : 0,
                                  file.c_str(), int(SongMeter), SongTempo, kind, &slot, &flags, parts);
  // Nothing in the tree has changed yet, so a failed import needs no undoing.
  if (r < 0) return ShowTips(MessageOfFlags(flags, kind));

  tagProStyle* temp = TempStyleRecord();
  auto* segment = new TSegmentItem(root, int8_t(kind), true, 100, int8_t(requested), 0, CustomSegmentButtons(kind),
                                   int8_t(requested));
  for (int i = 0; i < MAX_PARTS_PER_SEGMENT; ++i) {
    // An entry is three bytes, handed to AddTrackPart in reverse order.
    const uint8_t* e = parts + i * 3;
    if (int8_t(e[0]) < 0) break;
    segment->AddTrackPart(temp, int8_t(slot & 0xFF), CustomPartButtons(kind), e[2], e[1], e[0]);
  }
  // Done only after the import succeeded, so a failure leaves the existing parts on their old
  // style.
  if (reference) mStylePanel->SwitchPartsToTemp(reference);
  if (kind >= SEGMENT_KIND_INTRO) segment->Bars = r;

  SegImportPath = ExtractFilePath(path);
  // The panel must have the segment before the list is rebuilt from its counts, or the slot just
  // used would be offered again.
  mStylePanel->InsertSegment(segment);
  FillSegmentKinds();
  ShowTips(0);
  // Comes after ShowTips(0), which clears an earlier error, because a full style has to end on
  // message 1.
  ShowWhenFull();
}

void TImportSegmentForm::ShowWhenFull() {
  if (!mSegCodes.empty()) return;
  ShowTips(1);
  m_btnBrowse->SetEnabled(false);
  m_btnOk->SetEnabled(false);
}

void TImportSegmentForm::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  if (Key == VK_RETURN && m_btnOk->Enabled()) {
    // A key set to 0 counts as handled and goes no further. Enter imports and leaves the dialog
    // open; Escape closes it.
    Key = 0;
    OkClick(this);
  } else if (Key == VK_ESCAPE) {
    Key = 0;
    SetModalResult(mrCancel);
  }
}
