// The program's slider: a panel that paints a thin groove and carries a flat slider (a paint
// box) that the user drags, clicks to, or moves with the wheel. Its Hint shows the value (set
// by SetPosition and by horizontal dragging). Its Enabled is its own; the panel stays enabled.
#pragma once
#include "SkinKit.h"

class TSkinTrackBar : public TPanel {
 public:
  explicit TSkinTrackBar(TComponent* AOwner);
  ~TSkinTrackBar() override;
  UnicodeString ClassName() const override { return u"TSkinTrackBar"; }

  int Position() const { return FPosition; }
  // Held to Min..Max; a change sets Hint, moves the slider and fires OnChange.
  void SetPosition(int p);
  int Max() const { return FMax; }
  // Values at or below Min are ignored; a Position above the new maximum follows it.
  void SetMax(int v);
  int Min() const { return FMin; }
  // Values at or above Max are ignored; a Position below the new minimum follows it.
  void SetMin(int v);
  // true horizontal, false vertical (the maximum at the top).
  bool Orientation() const { return FHorizontal; }
  void SetOrientation(bool horizontal);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool e) override;
  // The wheel's step.
  int PageSize = 1;
  TNotifyEvent OnChange;
  TPaintBox* Slider() const { return FSlider; }

  void Paint() override {}
  void Dispatch(TMessage& m) override;

 private:
  void WMSize();
  void DrawH(int x);
  void DrawV(int y);
  int SliderPlace(int p) const;
  void PlaceSlider();
  void SliderPaint();
  void SliderDown(TMouseButton b);
  TPaintBox* FSlider;
  int FPosition = 0, FMin = 0, FMax = 100;
  bool FHorizontal = true, FEnabled = true, FDragging = false, FHover = false;
};

// For the layout loader (RegisterSkinControls).
void RegisterSkinTrackBarLayout();
