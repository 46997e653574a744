/*
 * Collects the texts and genres for sharing or publishing a custom style and lets OK through only
 * when they are complete. FormCreate fills in the defaults and, for a share, ticks the inherited
 * genres and works out the score. From then on the edit handlers go through HoldToBytes and the
 * genre boxes through CheckBoxClick, and both set the OK button from CheckInput. GenreTags and
 * GenreCount follow the ticks to hold the limit of two, while the Fill methods read the boxes and
 * fields themselves.
 */
#include "StyleUploadFormUnit.h"

#include <cstdio>
#include <stdexcept>

#include "FormFields.h"
#include "OnlineKit.h"
#include "Text.h"

namespace {

// TColor keeps blue in the high byte and red in the low one: 0x004040FF is a light red, 0x00FFFF00
// is cyan.
constexpr TColor kTipRed = 0x004040FF, kProtocolHot = 0x00FFFF00;
// Byte limits of the record texts, as the fields' character limits.
constexpr size_t kNameBytes = 36, kAuthorBytes = 36, kDescriptionBytes = 116;

}  // namespace

int GenreBoxIndex(uint8_t tag) { return tag < GENRE_TAG_COUNT ? tag : 11; }

TStyleUploadForm::TStyleUploadForm(TComponent* AOwner, bool share, tagProStyle* style)
    : TForm(AOwner), IsShare(share), FStyle(style) {
  vcl::TLayoutBinder b;
  b.fields = FieldMap(std::pair{"m_GPanelBKG", &m_GPanelBKG}, std::pair{"m_lblStyleName", &m_lblStyleName},
                      std::pair{"m_editStyleName", &m_editStyleName}, std::pair{"m_lblAuthor", &m_lblAuthor},
                      std::pair{"m_editAuthor", &m_editAuthor}, std::pair{"m_lblScoreCaption", &m_lblScoreCaption},
                      std::pair{"m_lblScore", &m_lblScore}, std::pair{"m_lblType", &m_lblType},
                      std::pair{"m_lblDescription", &m_lblDescription},
                      std::pair{"m_memoDescription", &m_memoDescription}, std::pair{"m_lblTips", &m_lblTips},
                      std::pair{"m_lblProtocol", &m_lblProtocol}, std::pair{"m_btnOk", &m_btnOk},
                      std::pair{"m_btnCancel", &m_btnCancel});
  for (int i = 0; i < 12; ++i) b.fields["m_ckGenre" + std::to_string(i)] = reinterpret_cast<TComponent**>(&m_ckGenre[i]);
  // Each match stores its handler and then answers true through the comma operator. The
  // comparisons with member fields can only match after the loader has stored those controls.
  b.connect = [this](TComponent* target, const std::string& event, const std::string& handler) {
    if (target == this && event == "OnCreate" && handler == "FormCreate")
      return OnCreate = [this](TObject* s) { FormCreate(s); }, true;
    if (target == this && event == "OnKeyDown" && handler == "FormKeyDown")
      return OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); }, true;
    if (event == "OnChange" && handler == "EditNameChange" && target == m_editStyleName)
      return m_editStyleName->SetOnChange([this](TObject* s) { EditNameChange(s); }), true;
    if (event == "OnChange" && handler == "AuthorChange" && target == m_editAuthor)
      return m_editAuthor->SetOnChange([this](TObject* s) { AuthorChange(s); }), true;
    if (event == "OnChange" && handler == "MemoChange" && target == m_memoDescription)
      return m_memoDescription->OnChange = [this](TObject* s) { MemoChange(s); }, true;
    if (event == "OnClick" && handler == "CheckBoxClick" && dynamic_cast<TCKBox*>(target))
      return static_cast<TCKBox*>(target)->OnClick = [this](TObject* s) { CheckBoxClick(s); }, true;
    if (event == "OnClick" && handler == "ProtocolClick" && target == m_lblProtocol)
      return m_lblProtocol->OnClick = [this](TObject* s) { ProtocolClick(s); }, true;
    return false;
  };
  std::string err;
  if (!controls::LoadFormLayout(this, "TStyleUploadForm", b, err)) throw std::runtime_error("TStyleUploadForm: " + err);
  // The label exists only after the layout is loaded, so its hover handlers are set here.
  m_lblProtocol->OnMouseEnter = [this](TObject*) {
    m_lblProtocol->Font()->SetStyle(fsBold | fsUnderline);
    m_lblProtocol->Font()->SetColor(kProtocolHot);
  };
  m_lblProtocol->OnMouseLeave = [this](TObject*) {
    m_lblProtocol->Font()->SetStyle(fsBold);
    m_lblProtocol->Font()->SetColor(clHighlight);
  };
}

void TStyleUploadForm::FormCreate(TObject*) {
  // The plain colour has to be read before ComputeSystemScore, which may turn the tip red;
  // CheckInput later uses it for the other tips.
  FTipColor = m_lblTips->Font()->Color();
  m_GPanelBKG->Font()->SetSize(FontSize9);
  m_btnOk->SetFontSize(FontSize9);
  m_btnCancel->SetFontSize(FontSize9);
  for (TCKBox* box : m_ckGenre) {
    box->Font()->SetName(u"Tahoma");
    box->Font()->SetSize(FontSize9);
  }
  m_editStyleName->SetTextFont(u"Tahoma", FontSize9);
  m_editAuthor->SetTextFont(u"Tahoma", FontSize9);
  if (IsShare) {
    PreselectGenres();
    SystemScore = STYLE_SHARE_BASE_SCORE + ComputeSystemScore();
    // The score is kept in hundredths and shown with one decimal, rounded half up: 625 gives 62.5
    // + 0.5, cut to 63, and shows as 6.3.
    int t = int(SystemScore / 10.0 + 0.5);
    char value[16];
    std::snprintf(value, sizeof value, "%.1f", t / 10.0);
    m_lblScoreCaption->SetCaption(u"系统评分：");
    m_lblScore->SetCaption(AnsiToWide(value));
    m_lblProtocol->Hide();
    m_lblTips->SetBounds(m_lblTips->Left(), m_btnOk->Top(), m_lblTips->Width(), 30);
  } else {
    m_lblScoreCaption->Hide();
    m_lblScore->Hide();
    m_lblTips->SetTop(m_lblProtocol->Top() - 24);
  }
  const auto* local = reinterpret_cast<const tagStyleLocal*>(FStyle->info);
  m_editStyleName->SetText(AnsiToWide(Utf8ToAnsi(LocalName(*local).c_str())));
  m_editAuthor->SetText(AnsiToWide(hm::FieldText(UserAccount.nickName, sizeof UserAccount.nickName)));
  MakeLabelsTransparent(this);
}

void TStyleUploadForm::SetTip(const UnicodeString& text, TColor color) {
  m_lblTips->SetCaption(text);
  m_lblTips->Font()->SetColor(color);
  m_lblTips->Invalidate();
}

void TStyleUploadForm::PreselectGenres() {
  const auto* local = reinterpret_cast<const tagStyleLocal*>(FStyle->info);
  uint8_t tags[2];
  int n = ShareStyleGenres(*local, tags);
  for (int i = 0; i < n; ++i) {
    m_ckGenre[GenreBoxIndex(tags[i])]->SetChecked(true);
    GenreTags[GenreCount++] = tags[i];
  }
}

int TStyleUploadForm::ComputeSystemScore() {
  int points = ShareStylePoints(*reinterpret_cast<const tagStyleLocal*>(FStyle->info));
  // A share needs 600 - 500 = 100 points. The tip is set here, but the bare points are returned
  // and FormCreate adds the base.
  if (points < STYLE_SHARE_MIN_SCORE - STYLE_SHARE_BASE_SCORE)
    SetTip(u"提示：系统评分低于6分，不能上传\n          关于系统评分参看用户手册", kTipRed);
  return points;
}

bool TStyleUploadForm::CheckInput() {
  // Leaves without touching the tip, so the red low-score message stays whatever is typed. A
  // publish has a score of 0 and must not be held to this limit.
  if (IsShare && SystemScore < STYLE_SHARE_MIN_SCORE) return false;
  TColor plain = FTipColor;
  // The checks run in a fixed order and the first gap decides the tip, so one hint shows at a
  // time. Text of blanks alone counts as empty.
  if (TrimText(m_editStyleName->GetText()).empty()) return SetTip(u"提示：请输入风格名称", plain), false;
  if (TrimText(m_editAuthor->GetText()).empty())
    return SetTip(IsShare ? u"提示：请输入分享者名称" : u"提示：请输入制作者名称", plain), false;
  if (GenreCount == 0) return SetTip(u"提示：请选择分类", plain), false;
  if (TrimText(m_memoDescription->Text()).empty()) return SetTip(u"提示：请输入描述信息", plain), false;
  SetTip(u"", plain);
  return true;
}

void TStyleUploadForm::HoldToBytes(TWinControl* field, size_t limit) {
  // The text is cut before it is judged, so CheckInput sees what the field will really hold.
  HoldTextToBytes(field, limit);
  m_btnOk->SetEnabled(CheckInput());
}

// The limits stay 4 bytes under the record fields: 36 of 40 for the name and the author, 116 of
// 120 for the description.
void TStyleUploadForm::EditNameChange(TObject*) { HoldToBytes(m_editStyleName, kNameBytes); }
void TStyleUploadForm::AuthorChange(TObject*) { HoldToBytes(m_editAuthor, kAuthorBytes); }
void TStyleUploadForm::MemoChange(TObject*) { HoldToBytes(m_memoDescription, kDescriptionBytes); }

void TStyleUploadForm::CheckBoxClick(TObject* Sender) {
  auto* box = dynamic_cast<TCKBox*>(Sender);
  if (!box) return;
  uint8_t tag = uint8_t(box->Tag);
  if (!box->Checked()) {
    // Frees the slot in place without moving the other: {3, 7} becomes {0xFF, 7} when 3 is
    // unticked, and ticking 5 then gives {5, 7}.
    for (uint8_t& t : GenreTags)
      if (t == tag) {
        t = 0xFF;
        --GenreCount;
        break;
      }
  } else if (GenreCount >= 2) {
    // The third tick is taken back before any slot changes, so neither the count nor the OK button
    // needs an update.
    box->SetChecked(false);  // two genres at most
    return;
  } else {
    for (uint8_t& t : GenreTags)
      if (t == 0xFF) {
        t = tag;
        ++GenreCount;
        break;
      }
  }
  m_btnOk->SetEnabled(CheckInput());
}

void TStyleUploadForm::TickedTags(uint8_t* out, int n) const {
  // The result follows the order of the boxes, not of the clicks: ticking 7 and then 3 gives 3, 7.
  // Places without a tick stay 0xFF.
  for (int i = 0; i < n; ++i) out[i] = 0xFF;
  int at = 0;
  for (TCKBox* box : m_ckGenre)
    if (box->Checked() && at < n) out[at++] = uint8_t(box->Tag);
}

void TStyleUploadForm::FillShareInfo(tagStyleShare* record) {
  uint8_t genres[2];
  TickedTags(genres, 2);
  // The score fits 16 bits: 500 plus at most 350 points. The texts are trimmed just as CheckInput
  // judged them.
  PutShareTexts(record, uint16_t(SystemScore), genres, RecordUtf8(TrimText(m_editStyleName->GetText())),
                RecordUtf8(TrimText(m_editAuthor->GetText())), RecordUtf8(TrimText(m_memoDescription->Text())));
}

void TStyleUploadForm::FillPublishInfo(tagMakeStyleInfo* record) {
  uint8_t genres[4];
  // The record has four genre bytes, but CheckBoxClick holds the user to two ticks, so the rest go
  // out as 0xFF.
  TickedTags(genres, 4);
  PutPublishTexts(record, genres, RecordUtf8(TrimText(m_editStyleName->GetText())),
                  RecordUtf8(TrimText(m_editAuthor->GetText())), RecordUtf8(TrimText(m_memoDescription->Text())));
}

void TStyleUploadForm::ProtocolClick(TObject*) {
  OpenWebAddressOf(Handle(), ServiceWebAddress() + "/index.php/Web?tpl=style_agreement");
}

void TStyleUploadForm::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  // Enter confirms only while OK is enabled, so the keyboard cannot pass by CheckInput; Escape
  // cancels at any time.
  if (Key == VK_RETURN && m_btnOk->Enabled()) {
    Key = 0;
    SetModalResult(mrOk);
  } else if (Key == VK_ESCAPE) {
    SetModalResult(mrCancel);
  }
}
