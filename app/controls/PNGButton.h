// The program's basic image button: its whole face is one frame of a horizontal PNG strip,
// frame 0 normal, 1 hover, 2 pressed, 3 disabled. A 2-frame strip has no pressed and no
// disabled look, a 3-frame strip no disabled look. The button is exactly one frame large.
#pragma once
#include "SkinButton.h"

class TPNGButton : public TSkinButton {
 public:
  explicit TPNGButton(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TPNGButton"; }

  TPngImage* PngImg() { return &FPngImg; }
  // Copies the strip, sizes the button to one frame (ImgStates is set first) and fixes that size.
  void SetPngImg(const TPngImage* strip);
  void SetDown(bool v) override;
  bool Up() const { return FUp; }
  // The latched hover look.
  void SetUp(bool v);
  void SetEnabled(bool e) override;
  // The frame of the state, the latches laid over it (Up, then Down, then disabled); a derived
  // button may draw on the canvas after it.
  void Paint() override;

 protected:
  bool ReleasedOver(int x, int y) const override { return x >= 0 && x <= Width() && y >= 0 && y <= Height(); }

 private:
  TPngImage FPngImg;
  bool FUp = false;
};

// For the layout loader (RegisterSkinControls).
void RegisterPNGButtonLayout();
