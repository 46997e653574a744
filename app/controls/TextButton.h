// The program's push button with a text label (OK, Cancel, Yes, No and the command buttons of
// the dialogs): the caption button's rounded, shaded face in fixed dark colours, without the
// drop-down mark, the text centred and cut with ".." when it does not fit.
#pragma once
#include "SkinButton.h"

class TTextButton : public TSkinButton {
 public:
  explicit TTextButton(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TTextButton"; }

  // Text is written without repainting; the next paint shows it.
  void SetCaption(const UnicodeString& s) override { FText = s; }
  // The text is drawn in the canvas font; each of these repaints at once.
  void SetFontSize(int size);
  void SetFontName(const UnicodeString& name);
  void SetTextFont(const UnicodeString& name, int size);
  void SetEnabled(bool e) override;
  void Paint() override;

 protected:
  void PaintCustomer(int s);
  void PaintCustomerText(int s);
};

// For the layout loader (RegisterSkinControls).
void RegisterTextButtonLayout();
