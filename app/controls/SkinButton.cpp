/*
 * Each mouse press, release, enter or leave is reduced to one value, FState, which ShowState then
 * puts on screen. The number of looks limits what can happen: below three there is no pressed look
 * or latch, below four no disabling. FDown is kept apart from FState, so moving the pointer over a
 * latched button does not unlatch it.
 */
#include "SkinButton.h"

#include <algorithm>

#include "LayoutValues.h"

using namespace controls;

TSkinButton::TSkinButton(TComponent* AOwner) : TGraphicControl(AOwner) {}

void TSkinButton::SetStateCount(int n) { FStateCount = std::clamp(n, 2, 4); }

void TSkinButton::SetDown(bool v) {
  FDown = FStateCount < 3 ? false : v;
  if (!FDown) FState = StateNormal;
  ShowState();
}

void TSkinButton::ApplyEnabled(bool e) {
  TGraphicControl::SetEnabled(FStateCount < 4 ? true : e);
  // Reads Enabled() back because e may have been overridden. Nothing is repainted here.
  FState = Enabled() ? StateNormal : StateDisabled;
}

void TSkinButton::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
  TGraphicControl::MouseDown(b, s, x, y);
  if (b == mbLeft && Enabled() && FStateCount >= 3) {
    FState = StatePressed;
    ShowState();
  }
  if (FHandsPressOn) HandPressToMainForm(this, b, s, x, y);
}

void TSkinButton::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
  TGraphicControl::MouseUp(b, s, x, y);
  if (b == mbLeft && Enabled()) {
    FState = ReleasedOver(x, y) ? StateHover : StateNormal;
    ShowState();
  }
}

void TSkinButton::CMMouseEnter(TMessage& m) {
  if (Enabled()) {
    FState = StateHover;
    ShowState();
  }
  TGraphicControl::CMMouseEnter(m);
}

void TSkinButton::CMMouseLeave(TMessage& m) {
  if (Enabled()) {
    FState = StateNormal;
    ShowState();
  }
  TGraphicControl::CMMouseLeave(m);
}

void TSkinButton::Click() {
  // Set before the inherited Click, so an OnClick handler can still replace the result.
  SetHoldingFormResult(this, ModalResult);
  TGraphicControl::Click();
}

void TSkinButton::DrawStripFrame(TGraphic* strip, int state) {
  if (!strip || strip->Empty()) return;
  int w = Width();
  // With four frames of 30 pixels, state 2 stretches the strip over -60 to 60, putting frame 2 at
  // 0 to 30.
  Canvas()->StretchDraw(TRect(-state * w, 0, (FStateCount - state) * w, Height()), strip);
}

void TSkinButton::FitToStrip(const TGraphic* strip) {
  // The old limits go first, or they would hold the new bounds to the previous size.
  Constraints = TSizeConstraints();
  SetBounds(Left(), Top(), strip->Width() / FStateCount, strip->Height());
  Constraints.MinWidth = Constraints.MaxWidth = Width();
  Constraints.MinHeight = Constraints.MaxHeight = Height();
}

UnicodeString TSkinButton::CutToFit(TCanvas* canvas, const UnicodeString& text, int room) {
  int width = canvas->TextWidth(text);
  if (width <= room) return text;
  // Ten characters 100 pixels wide in a room of 50 give n = 5, so four characters and the dots
  // remain. The 64-bit product cannot overflow.
  int n = room > 0 && width > 0 ? int(int64_t(room) * CharacterCount(text) / width) : 0;
  if (n - 1 > 0) return FirstCharacters(text, n - 1) + u"..";
  return FirstCharacters(text, 1);
}

bool SetSkinButtonProperty(TSkinButton* b, const std::string& key, const vcl::TLayoutValue& v) {
  int n;
  bool on;
  if (key == "ImgStates" && vcl::LayoutInt(v, n)) return b->SetStateCount(n), true;
  if (key == "Down" && vcl::LayoutBool(v, on)) return b->SetDown(on), true;
  if (key == "ModalResult" && LayoutModalResult(v, n)) return b->ModalResult = n, true;
  return false;
}
