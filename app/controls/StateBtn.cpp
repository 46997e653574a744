/*
 * Keeps a tree of rectangles that find the cell under a point, work out their state from flags and
 * have handlers draw them. Painting updates the state first, then calls the cell's own handler,
 * then its children, so children lie on top.
 */
#include "StateBtn.h"

#include "PanelDB.h"

using namespace controls;

TStateBtn::TStateBtn(TPanelDB* owner) : FOwner(owner) {}

TStateBtn::~TStateBtn() {
  ClearChildren();
  if (FOwner) FOwner->ForgetCell(this);
}

void TStateBtn::SetBounds(int left, int top, int width, int height) {
  Left = left;
  Top = top;
  Width = width;
  Height = height;
}

void TStateBtn::AddChild(TStateBtn* child) {
  if (!child) return;
  FChildren.push_back(child);
  child->FParent = this;
}

void TStateBtn::ClearChildren() {
  std::vector<TStateBtn*> gone;
  // The list is emptied before the deletes, so code run by a child's destructor finds no
  // half-deleted children here.
  gone.swap(FChildren);
  for (TStateBtn* c : gone) delete c;
}

TRect TStateBtn::GetRect() const {
  TRect r(Left, Top, Left + Width, Top + Height);
  if (FParent) r.Offset(FParent->Left, FParent->Top);
  return r;
}

TStateBtn* TStateBtn::HitTest(TPoint pt) {
  if (!PtInRect(TRect(Left, Top, Left + Width, Top + Height), pt)) return nullptr;
  TPoint inner(pt.X - Left, pt.Y - Top);
  for (TStateBtn* c : FChildren)
    if (TStateBtn* hit = c->HitTest(inner)) return hit;
  return this;
}

bool TStateBtn::UpdateState() {
  if (!StateCus) {
    State = !Enable ? StateDisabled : Down ? StatePressed : Enter ? StateHover : StateNormal;
    // With a StateCount of 2, pressed (2) falls back to hover (1); disabled stays 3.
    if (State != StateDisabled && State >= StateCount) State = StateCount > 0 ? StateCount - 1 : 0;
  }
  vcl::FireEvent(OnNotifyState, this);
  return true;
}

void TStateBtn::Paint(TCanvas* canvas) {
  if (!canvas && FParent) {
    UpdateState();
    // The parent's paint reaches this cell again with a real canvas, so nothing is drawn here.
    FParent->Paint(nullptr);
    return;
  }
  UpdateState();
  TCanvas* target = canvas ? canvas : FOwner->MemCanvas();
  if (!target) return;
  TRect r = GetRect();
  if (OnNotifyDraw) {
    // A normal cell is drawn over a clean background.
    if (!FParent && State == StateNormal && FOwner->BackCache())
      target->CopyRect(r, FOwner->BackCache()->Canvas(), r);
    vcl::FireEvent(OnNotifyDraw, this, State, r, target);
  }
  // Iterates over a copy, as a handler may change the list.
  for (TStateBtn* c : std::vector<TStateBtn*>(FChildren)) c->Paint(target);
  if (!canvas) FOwner->CopyToWindow(r);
}
