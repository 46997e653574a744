// The toolbar's play-position display: three fixed-width numbers separated by colons (bar, beat
// and tick, or minutes, seconds and milliseconds). It draws only what it is given, and only the
// numbers that changed.
#pragma once
#include "Vcl.h"

class TPlayTimePanel : public TPanel {
 public:
  explicit TPlayTimePanel(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TPlayTimePanel"; }

  int values[3] = {0, 0, 0};
  int lefts[3] = {8, 36, 57};
  int rights[3] = {30, 51, 79};

  void SetPosition(int a, int b, int c);
  void Paint() override;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateWnd() override;

 private:
  void SetUpCanvas(TCanvas* c);
};
