// The stock controls the program builds on: panel, label, image, paint box, scroll bar, up-down,
// radio button, and the parent-background service.
#pragma once
#include "Forms.h"

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public TCustomControl {
 public:
  explicit TPanel(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TPanel"; }
  TBevelCut BevelOuter = bvNone, BevelInner = bvNone;
  TAlignment Alignment = taCenter;
  bool ShowCaption = true;
  void Paint() override;
};

class TLabel : public TGraphicControl {
 public:
  explicit TLabel(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TLabel"; }
  TAlignment Alignment = taLeftJustify;
  TTextLayout Layout = tlTop;
  bool WordWrap = false;
  bool ShowAccelChar = true;
  // A caption too wide for the label ends in "…".
  TEllipsisPosition EllipsisPosition = epNone;
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool v);
  void SetTransparent(bool v);
  void SetCaption(const UnicodeString& s) override;
  void Paint() override;
  void AdjustBounds();
  void Dispatch(TMessage& m) override;

 private:
  bool FAutoSize = true;
};

class TImage : public TGraphicControl {
 public:
  explicit TImage(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TImage"; }
  TPicture* Picture() { return &FPicture; }
  bool AutoSize = false, Stretch = false, Center = false, Proportional = false;
  void Paint() override;

 private:
  TPicture FPicture;
};

class TPaintBox : public TGraphicControl {
 public:
  explicit TPaintBox(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TPaintBox"; }
  TNotifyEvent OnPaint;
  void Paint() override;
};

class TScrollBar : public TWinControl {
 public:
  explicit TScrollBar(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TScrollBar"; }
  TScrollBarKind Kind = sbHorizontal;
  int Min = 0, Max = 100, Position = 0, PageSize = 0, SmallChange = 1, LargeChange = 1;
  TNotifyEvent OnChange;
};

namespace vcl {
// The system's up-down window. In namespace vcl, as the program has a TUpDown of its own that
// derives from it; layouts name this one "vcl::TUpDown".
class TUpDown : public TWinControl {
 public:
  explicit TUpDown(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TUpDown"; }
  int Min = 0, Max = 100, Position = 0, Increment = 1;
  TUDOrientation Orientation = udVertical;
  TUDClickEvent OnClick;  // with the button pressed; hides the plain OnClick
};
}  // namespace vcl

class TRadioButton : public TWinControl {
 public:
  explicit TRadioButton(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TRadioButton"; }
  bool Checked() const { return FChecked; }
  void SetChecked(bool v);
  void Click() override;
  void Dispatch(TMessage& m) override;

 private:
  bool FChecked = false;
};

// The themed parent background: what shows beneath a control.
class TStyleServices {
 public:
  bool Enabled() const { return true; }
  void DrawParentBackground(HWND h, HDC dc, const TRect* r, bool = false);
  void DrawParentBackground(TControl* c, HDC dc, const TRect* r, bool = false);
};
TStyleServices* StyleServices();
