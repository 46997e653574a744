/*
 * Draws a button from one frame of a picture strip, choosing the frame from the mouse state and
 * the hover, pressed and disabled overrides.
 */
#include "PNGButton.h"

#include "LayoutValues.h"

using namespace controls;

TPNGButton::TPNGButton(TComponent* AOwner) : TSkinButton(AOwner) { SetBounds(0, 0, 75, 25); }

void TPNGButton::SetPngImg(const TPngImage* strip) {
  FPngImg.Assign(strip);
  FitToStrip(&FPngImg);
  FState = StateNormal;
}

void TPNGButton::SetDown(bool v) {
  if (v != FDown) TSkinButton::SetDown(v);
}

void TPNGButton::SetUp(bool v) {
  if (v == FUp) return;
  // With fewer than three frames the latch stays off, and the button returns to its normal frame.
  FUp = FStateCount < 3 ? false : v;
  if (!FUp) FState = StateNormal;
  ShowState();
}

void TPNGButton::SetEnabled(bool e) {
  if (e == Enabled()) return;
  ApplyEnabled(e);
  ShowState();
}

void TPNGButton::Paint() {
  if (!Visible()) return;
  int s = FState;
  // Later tests win: a disabled button that is also down shows the disabled frame.
  if (FUp) s = StateHover;
  if (FDown) s = StatePressed;
  if (!Enabled()) s = StateDisabled;
  DrawStripFrame(&FPngImg, s);
}

void RegisterPNGButtonLayout() {
  vcl::RegisterLayoutClass("TPNGButton", [](TComponent* o) { return new TPNGButton(o); });
  vcl::RegisterPropertySetter([](TComponent* c, const std::string& key, const vcl::TLayoutValue& v) {
    auto* b = dynamic_cast<TPNGButton*>(c);
    if (!b) return false;
    if (SetSkinButtonProperty(b, key, v)) return true;
    bool on;
    TPngImage strip;
    if (key == "PngImg" && LayoutPicture(v, strip)) return b->SetPngImg(&strip), true;
    // Judged by the frame count held at this moment, so the layout must give the count first.
    if (key == "Up" && vcl::LayoutBool(v, on)) return b->SetUp(on), true;
    return false;
  });
}
