/*
 * Shows which of the eight style rules failed, from a bit mask the constructor stores. The
 * constructor gives the layout loader the addresses of the controls and a function that ties event
 * names to methods. FormCreate then puts texts and colours into the labels, so it needs them bound
 * first. Three keys close the window, and Dispatch makes its top band draggable.
 */
#include "StyleRulesFormUnit.h"

#include <stdexcept>

#include "FormFields.h"

const char16_t* const StyleRuleTexts[8] = {
    u"1、伴奏个数不得少于4个",          u"2、加花个数不得少于2个",
    u"3、大调前奏个数不得少于2个",      u"4、小调前奏个数不得少于2个",
    u"5、大调尾奏个数不得少于2个",      u"6、小调尾奏个数不得少于2个",
    u"7、待分享风格必须完全由发布风格组合而成", u"8、待发布风格必须完全由本地风格组合而成"};

namespace {
constexpr TColor kFormFont = 0x00172B3C;
constexpr TColor kRuleFailed = 0x004040FF, kRuleKept = 0x00DACBBF;
}  // namespace

TStyleRulesForm::TStyleRulesForm(TComponent* AOwner, uint8_t mask) : TForm(AOwner), FailedRules(mask) {
  Font()->SetColor(kFormFont);
  vcl::TLayoutBinder b;
  b.fields = FieldMap(std::pair{"m_panBK", &m_panBK}, std::pair{"m_iconError", &m_iconError},
                      std::pair{"m_btnOk", &m_btnOk});
  for (int i = 0; i < 8; ++i)
    b.fields["m_lblRule" + std::to_string(i + 1)] = reinterpret_cast<TComponent**>(&m_lblRule[i]);
  b.connect = [this](TComponent* target, const std::string& event, const std::string& handler) {
    if (target == this && event == "OnCreate" && handler == "FormCreate")
      return OnCreate = [this](TObject* s) { FormCreate(s); }, true;
    if (target == this && event == "OnKeyDown" && handler == "FormKeyDown")
      return OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); }, true;
    return false;
  };
  std::string err;
  if (!controls::LoadFormLayout(this, "TStyleRulesForm", b, err)) throw std::runtime_error("TStyleRulesForm: " + err);
}

void TStyleRulesForm::FormCreate(TObject*) {
  m_panBK->Font()->SetSize(FontSize9);
  m_btnOk->SetFontSize(FontSize9);
  for (int i = 0; i < 8; ++i) {
    m_lblRule[i]->SetCaption(StyleRuleTexts[i]);
    // Bit i belongs to label i: a mask of 0x05 paints rules 1 and 3 in the failed colour and the
    // other six in the kept one.
    m_lblRule[i]->Font()->SetColor(FailedRules & (1u << i) ? kRuleFailed : kRuleKept);
  }
  MakeLabelsTransparent(this);
}

void TStyleRulesForm::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  if (Key == VK_RETURN || Key == VK_ESCAPE || Key == VK_SPACE) SetModalResult(mrCancel);
}

void TStyleRulesForm::Dispatch(TMessage& m) {
  TForm::Dispatch(m);
  if (m.Msg != WM_NCHITTEST || m.Result != HTCLIENT) return;
  // WM_NCHITTEST carries screen coordinates, so the window's top is taken off first: with Top at
  // 300, a point at 320 gives 20 and counts as caption.
  if (m.YPos() - Top() < 24) m.Result = HTCAPTION;
}
