// The application's hint window: a flat dark box with a one-pixel frame and wrapped text, kept
// on the virtual screen. The main window installs it as the application's hint window class;
// the application still measures the hint and decides when it shows and hides.
#pragma once
#include "SkinKit.h"

class TSkinHintWindow : public THintWindow {
 public:
  explicit TSkinHintWindow(TComponent* AOwner) : THintWindow(AOwner) {}
  UnicodeString ClassName() const override { return u"TSkinHintWindow"; }

  // Shows AHint in Rect (screen coordinates, as the application measured it) grown by 2 pixels
  // at the left, top and right and 4 at the bottom, moved onto the virtual screen, topmost and
  // without activation.
  void ActivateHint(TRect Rect, const UnicodeString& AHint) override;
  void Paint() override;
  // There is no frame outside the client area.
  void NCPaint(HDC dc) override {}

  // What Application->HintWindowClass takes.
  static THintWindow* Create(TComponent* owner) { return new TSkinHintWindow(owner); }

 protected:
  void CreateParams(TCreateParams& p) override;
};
