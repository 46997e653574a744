// The frame of every dialog: a panel filling a borderless form that paints the dialog's frame
// and a 23-pixel caption band with the title, carries a close button at its top right, and
// drags the whole dialog by the band.
#pragma once
#include "SkinButton.h"

// The dialog's close button: a PNG strip button on a background colour, whose click sets the
// form's modal result and closes it before OnClick fires.
class CBTPNButton : public TSkinButton {
 public:
  explicit CBTPNButton(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"CBTPNButton"; }

  TPngImage* PngImg() { return &FPngImg; }
  void SetPngImg(const TPngImage* strip);
  void SetEnabled(bool e) override;
  // Written without repainting.
  void SetBackColor(TColor c) { FBackColor = c; }
  TColor BackColor() const { return FBackColor; }
  // The background, then the frame of the stored state: Down and Enabled do not override it.
  void Paint() override;

 protected:
  void ShowState() override { controls::PaintAtOnce(this); }
  void Click() override;

 private:
  TPngImage FPngImg;
  TColor FBackColor = 0;
};

class TGeneralDialogPanel : public TPanel {
 public:
  explicit TGeneralDialogPanel(TComponent* AOwner);
  ~TGeneralDialogPanel() override;
  UnicodeString ClassName() const override { return u"TGeneralDialogPanel"; }

  // Fired after the close button's click (the form's result and Close come first).
  TNotifyEvent OnCanceled;
  CBTPNButton* CloseButton() const { return FCloseButton; }

  void Paint() override;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateWnd() override;
  // A press in the caption band (past the 10 pixels at the left, short of the 50 at the right,
  // any button) drags the dialog; elsewhere OnMouseDown.
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;

 private:
  void PlaceCloseButton();
  TPngImage FCloseStrip;
  CBTPNButton* FCloseButton;
};

// For the layout loader (RegisterSkinControls).
void RegisterGeneralDialogPanelLayout();
