// The radio button: the layer's radio button (without text) and a label on a see-through
// panel. Checking one by a click unchecks the other radio buttons of the same parent; its
// Enabled is its own, passed to the label and the button.
#pragma once
#include "SkinKit.h"

class TRadioBtn : public TPanel {
 public:
  explicit TRadioBtn(TComponent* AOwner);
  ~TRadioBtn() override;
  // Compared by SetCheckedSameparent.
  UnicodeString ClassName() const override { return u"TRadioBtn"; }

  bool Checked() const { return FChecked; }
  // Checks or unchecks this one alone, firing nothing.
  void SetChecked(bool v);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool e) override;
  void SetCaption(const UnicodeString& s) override;
  // The label's font; the control's Font is passed on to it when it changes.
  void SetFont(const TFont* f);
  TLabel* Label() const { return FLabel; }
  TRadioButton* Button() const { return FButton; }

  void Click() override;
  void Paint() override;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;

 private:
  void SetChildBounds();
  void Onclicked(TObject* Sender);
  void SetCheckedSameparent(TControl* c);
  bool FChecked = false;
  bool FEnabled = true;
  TLabel* FLabel;
  TRadioButton* FButton;
};

// For the layout loader (RegisterSkinControls).
void RegisterRadioBtnLayout();
