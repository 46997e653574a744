// The check box: a panel that paints a small square box in its frame colour with a PNG tick and
// a caption to its right. Its Enabled is its own (the panel itself stays enabled): a disabled
// box ignores clicks and shows no tick.
#pragma once
#include "SkinKit.h"

class TCKBox : public TPanel {
 public:
  explicit TCKBox(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TCKBox"; }

  bool Checked() const { return FChecked; }
  // Fires OnChange on a real change only (never OnClick).
  void SetChecked(bool v);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool e) override;
  // The box size follows the caption's text height.
  bool AutoBox = true;
  TColor BoxColor() const { return FBoxColor; }
  void SetBoxColor(TColor c);
  UnicodeString GetCaption() const { return FText; }
  void SetCaption(const UnicodeString& s) override;
  // The caption's font is the canvas font; the control's Font is copied into it when it changes.
  TFont* GetTextFont() { return Canvas()->Font(); }
  void SetTextFont(const TFont* f);
  TNotifyEvent OnChange;

  void Paint() override;
  void Click() override;
  void Dispatch(TMessage& m) override;

 private:
  void InvalidateBox() { InvalidateRect(TRect(0, 0, Height(), Height())); }
  void InvalidateCaption() { InvalidateRect(TRect(Height(), 0, Width(), Height())); }
  bool FChecked = false;
  bool FEnabled = true;
  bool FHover = false;
  TColor FBoxColor = 0;
  TPngImage FCheckMark;
};

// For the layout loader (RegisterSkinControls).
void RegisterCKBoxLayout();
