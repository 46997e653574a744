// The program's spin buttons: a pair of small arrow buttons next to a numeric field, drawn
// flat and dark. A press fires OnClick with the arrow's direction and repeats every 200 ms
// while the button stays pressed over the same arrow; the owner's handler changes the value,
// the control itself changes nothing. Layouts name it "TUpDown".
#pragma once
#include "SkinKit.h"

class TUpDown : public vcl::TUpDown {
 public:
  explicit TUpDown(TComponent* AOwner);
  ~TUpDown() override;
  UnicodeString ClassName() const override { return u"TUpDown"; }
  void Dispatch(TMessage& m) override;

  // The parts: 0 the first half (top, or left when horizontal), 1 the second, 2 outside.
  int HitTest(int x, int y) const;

 protected:
  void PaintWindow(HDC dc) override;

 private:
  enum Look { LookNormal, LookHover, LookPressed };
  // Draws look s on part p (0, 1, or 3 for both; 2 draws nothing).
  void DrawButtons(Look s, int p);
  TUDBtnType KindOf(int part) const;
  void Repeat();
  TControlCanvas* FCanvas;
  TTimer* FTimer;
  bool FPressed = false;
  int FPartHover = -1, FPartPressed = -1;
};

// For the layout loader (RegisterSkinControls).
void RegisterUpDownLayout();
