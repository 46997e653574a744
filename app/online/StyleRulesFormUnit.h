// The style rules window: the eight rules a custom style must keep before it is shared or
// published, the failed ones in red. It only shows them; its result is not used.
#pragma once
#include "SkinControls.h"
#include "StyleSharing.h"

class TStyleRulesForm : public TForm {
 public:
  // mask: StyleRuleMask of the style, bit i for rule i + 1.
  TStyleRulesForm(TComponent* AOwner, uint8_t mask);
  UnicodeString ClassName() const override { return u"TStyleRulesForm"; }

  uint8_t FailedRules = 0;

  void FormCreate(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  // The top band of 24 pixels drags the window.
  void Dispatch(TMessage& m) override;

  TGeneralDialogPanel* m_panBK = nullptr;
  TImage* m_iconError = nullptr;
  TLabel* m_lblRule[8] = {};
  TTextButton* m_btnOk = nullptr;
};

// The rules' texts, in rule order.
extern const char16_t* const StyleRuleTexts[8];
