// A windowed control for the tests of popups and focus: it writes down focus, presses and keys,
// and paints itself in one colour; with `popup` it is a popup window (WS_POPUP alone) owned by
// its parent.
#pragma once
#include <string>

#include "WindowTestSupport.h"

class Probe : public TCustomControl {
 public:
  Probe(Log* log, std::string name, bool popup, TColor face)
      : TCustomControl(nullptr), FLog(log), FName(std::move(name)), FPopup(popup), FFace(face) {}
  void Dispatch(TMessage& m) override {
    switch (m.Msg) {
      case WM_SETFOCUS: FLog->Add(FName + ".setfocus"); break;
      case WM_KILLFOCUS:
        FLog->Add(FName + ".killfocus");
        if (HideOnKillFocus) Hide();
        break;
      case WM_LBUTTONDOWN: FLog->Add(FName + ".press@" + std::to_string(m.XPos()) + ":" + std::to_string(m.YPos())); break;
      case WM_KEYDOWN: FLog->Add(FName + ".key" + std::to_string(m.WParam)); break;
    }
    TCustomControl::Dispatch(m);
  }
  void Paint() override {
    Canvas()->Brush()->Color = FFace;
    Canvas()->FillRect(ClientRect());
  }
  bool HideOnKillFocus = false;

 protected:
  void CreateParams(TCreateParams& p) override {
    TCustomControl::CreateParams(p);
    if (FPopup) p.Style = WS_POPUP;
  }

 private:
  Log* FLog;
  std::string FName;
  bool FPopup;
  TColor FFace;
};

