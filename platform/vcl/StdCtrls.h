// The stock controls the program builds on: panel, label, image, paint box, scroll bar, up-down,
// radio button, memo, and the parent-background service.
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
  // epEndEllipsis: a single line too long for the label ends in "…" where it is cut.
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

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// Multi-line text on the system's multi-line edit window: lines wrap at words, Enter breaks a
// line ("\r\n"), a vertical scroll bar comes and goes with ScrollBars. OnChange follows every
// change of the text, typed or set; OnClick a click.
class TMemo : public TWinControl {
 public:
  explicit TMemo(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TMemo"; }
  // Characters the user may type (a line break counts two); 0 for no limit.
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int n);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  // Only the vertical bar is drawn; it shows at once, keeping the text, caret and selection.
  void SetScrollBars(TScrollStyle s);
  // bsSingle draws a one-pixel frame; bsNone none.
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle b);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v);
  bool WantReturns = true;  // read when the window is made
  // The lines as the window wraps them.
  int LineCount();
  UnicodeString Line(int index);
  int FirstVisibleLine();
  int SelStart();
  int SelLength();
  void SetSelStart(int p);
  void SetSelLength(int n);
  void SelectAll();
  void CopyToClipboard() { Perform(WM_COPY); }
  void CutToClipboard() { Perform(WM_CUT); }
  void PasteFromClipboard() { Perform(WM_PASTE); }
  void Clear() { SetText(u""); }
  TNotifyEvent OnChange;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;
  void PaintWindow(HDC dc) override;

 private:
  int FMaxLength = 0;
  TScrollStyle FScrollBars = ssNone;
  TBorderStyle FBorderStyle = bsSingle;
  bool FReadOnly = false;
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
