/*
 * Combines a textless radio button and a label into one see-through control. A click on either
 * child, or Click on the panel, ends in Onclicked, which checks this control, unchecks its
 * siblings and then fires OnClick. FChecked is the state that counts, and SetChecked copies it to
 * the inner button. Size and font changes lead back to SetChildBounds, so both children must exist
 * before it first runs.
 */
#include "RadioBtn.h"

#include "LayoutValues.h"

using namespace controls;

TRadioBtn::TRadioBtn(TComponent* AOwner) : TPanel(AOwner) {
  FButton = new TRadioButton(nullptr);
  FButton->SetParent(this);
  FButton->ControlStyle >> csOpaque;
  FButton->SetCaption(u"");
  FButton->OnClick = [this](TObject* s) { Onclicked(s); };
  FLabel = new TLabel(nullptr);
  FLabel->SetParent(this);
  FLabel->SetTransparent(true);
  FLabel->OnClick = [this](TObject* s) { Onclicked(s); };
  FLabel->OnMouseMove = [](TObject*, TShiftState, int, int) {};
  OnMouseMove = [](TObject*, TShiftState, int, int) {};
  SetChildBounds();
  SetCaption(u"TRadioBtn");
  SetFont(Font());
  ControlStyle >> csOpaque;
  SetBounds(Left(), Top(), 100, 17);
}

TRadioBtn::~TRadioBtn() {
  // Both children were made without an owner, so they are deleted here.
  delete FLabel;
  delete FButton;
}

void TRadioBtn::CreateParams(TCreateParams& p) {
  TPanel::CreateParams(p);
  p.ExStyle |= WS_EX_TRANSPARENT;
}

void TRadioBtn::CreateWnd() {
  TPanel::CreateWnd();
  // The parent paints beneath the panel.
  if (Parent()) Parent()->Style &= ~uint32_t(WS_CLIPCHILDREN);
}

void TRadioBtn::Paint() {
  HDC dc = Canvas()->Handle();
  SetBkMode(dc, TRANSPARENT);
  StyleServices()->DrawParentBackground(this, dc, nullptr);
}

void TRadioBtn::SetChildBounds() {
  int w = GetSystemMetrics(SM_CXMENUCHECK);
  // A label taller than the panel makes the panel grow. A resize message caused by this finds the
  // label fitting and goes no deeper.
  if (FLabel->Height() > Height()) SetHeight(FLabel->Height());
  // Centred vertically: a label 13 high in a panel of 17 starts at y = 2.
  FLabel->SetBounds(w + 1, (Height() - FLabel->Height()) / 2, FLabel->Width(), FLabel->Height());
  FButton->SetBounds(0, 0, w, Height());
}

void TRadioBtn::SetCaption(const UnicodeString& s) {
  FLabel->SetCaption(s);
  FText = s;
}

void TRadioBtn::SetFont(const TFont* f) {
  FLabel->Font()->Assign(*f);
  SetChildBounds();
  Invalidate();
}

void TRadioBtn::SetChecked(bool v) {
  FButton->SetChecked(v);
  FChecked = v;
}

void TRadioBtn::SetEnabled(bool e) {
  FEnabled = e;
  FLabel->SetEnabled(e);
  FButton->SetEnabled(e);
}

void TRadioBtn::Onclicked(TObject*) {
  // Clicking a checked button again fires nothing.
  if (FChecked) return;
  SetChecked(true);
  if (TWinControl* p = Parent())
    for (int i = 0; i < p->ControlCount(); ++i) SetCheckedSameparent(p->Controls(i));
  // Fired last, so the handler sees the group already settled.
  vcl::FireEvent(OnClick, this);
}

void TRadioBtn::SetCheckedSameparent(TControl* c) {
  // The cast below relies on this exact name match; a class reporting another name is left out of
  // the group.
  if (c == this || c->ClassName() != u"TRadioBtn") return;
  auto* r = static_cast<TRadioBtn*>(c);
  if (r->Checked()) r->SetChecked(false);
}

void TRadioBtn::Click() {
  // Onclicked does not test FEnabled itself, so a call from code is stopped here.
  if (FEnabled) Onclicked(this);
}

void TRadioBtn::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_SIZE:
      SetChildBounds();
      return;
    case CM_FONTCHANGED:
      SetFont(Font());
      break;
    default: break;
  }
  TPanel::Dispatch(m);
}

void RegisterRadioBtnLayout() {
  vcl::RegisterLayoutClass("TRadioBtn", [](TComponent* o) { return new TRadioBtn(o); });
  vcl::RegisterPropertySetter([](TComponent* c, const std::string& key, const vcl::TLayoutValue& v) {
    auto* r = dynamic_cast<TRadioBtn*>(c);
    bool on;
    // Unchecks no siblings, so the layout should mark at most one button per parent.
    if (r && key == "Checked" && vcl::LayoutBool(v, on)) return r->SetChecked(on), true;
    return false;
  });
}
