/*
 * Draws a check box and its caption on a panel and toggles it on a click. Click and SetChecked
 * both change FChecked and fire OnChange before they ask for a repaint, so a handler already reads
 * the new value; Dispatch tracks the hover and keeps a minimum size. Paint derives the geometry
 * afresh from the height and the canvas font, which is why font changes are copied into the
 * canvas.
 */
#include "CKBox.h"

#include <algorithm>

#include "LayoutValues.h"

using namespace controls;

namespace {

// The box inside its frame: hovered, normal; the disabled frame and fill; the disabled
// caption's shadow.
const TColor kFillHover = 0x00776C64, kFill = 0x006F6057;
const TColor kDisabledFrame = 0x00776C64, kDisabledFill = 0x00828177;
const TColor kDisabledShadow = 0x00808080;

}  // namespace

TCKBox::TCKBox(TComponent* AOwner) : TPanel(AOwner) {
  FText.clear();
  SetBounds(Left(), Top(), 80, 18);
  SetParentColor(true);
  Ctl3D = false;
  ParentCtl3D = false;
  DoubleBuffered = true;
  LoadArt(FCheckMark, "CheckMark");
}

void TCKBox::SetChecked(bool v) {
  if (v == FChecked) return;
  FChecked = v;
  vcl::FireEvent(OnChange, this);
  if (Visible() && HandleAllocated()) InvalidateBox();
}

void TCKBox::SetEnabled(bool e) {
  if (e == FEnabled) return;
  FEnabled = e;
  Invalidate();
}

void TCKBox::SetBoxColor(TColor c) {
  if (c == FBoxColor) return;
  FBoxColor = c;
  if (Visible() && HandleAllocated()) InvalidateBox();
}

void TCKBox::SetCaption(const UnicodeString& s) {
  FText = s;
  if (Visible() && HandleAllocated()) InvalidateCaption();
}

void TCKBox::SetTextFont(const TFont* f) {
  Canvas()->Font()->Assign(*f);
  InvalidateCaption();
}

// OnChange comes before the panel's own click handling. A disabled box does neither, though
// SetChecked still works on it.
void TCKBox::Click() {
  if (!FEnabled) return;
  FChecked = !FChecked;
  vcl::FireEvent(OnChange, this);
  TPanel::Click();
  Invalidate();
}

void TCKBox::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_SIZE:
      // SetBounds brings a further WM_SIZE, which passes this test because both minimums are then
      // met.
      if (Height() < 6 || Width() < 11) SetBounds(Left(), Top(), std::max(Width(), 11), std::max(Height(), 6));
      m.Result = 0;
      return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE: {
      bool hover = m.Msg == CM_MOUSEENTER;
      if (hover != FHover) {
        FHover = hover;
        InvalidateBox();
      }
      return;
    }
    case CM_FONTCHANGED:
      SetTextFont(Font());
      break;
    default: break;
  }
  TPanel::Dispatch(m);
}

void TCKBox::Paint() {
  TCanvas* c = Canvas();
  int H = Height();
  int th = c->TextHeight(FText);
  // With height 18 and text height 13 the automatic box is (4, 2, 17, 16). Without AutoBox, or
  // with no text height, it is (4, 0, 22, 18); the caption starts at 24, clear of both.
  TRect box = !AutoBox || th < 1 ? TRect(4, 0, H + 4, H) : TRect(4, (H - th) / 2, th + 4, (H + th) / 2 + 1);
  TRect inner(box.Left + 1, box.Top + 1, box.Right - 1, box.Bottom - 1);
  TRect mark(box.Left + 2, box.Top + 2, box.Right - 2, box.Bottom - 2);
  c->Brush()->Style = bsSolid;
  if (FEnabled) {
    c->Brush()->Color = FBoxColor;
    c->FrameRect(box);
    c->Brush()->Color = FHover ? kFillHover : kFill;
    // In a checked box at most 9 pixels high just the rim inside the frame is coloured, and the
    // tick is stretched over the rest.
    if (!FChecked || box.Height() > 9) c->FillRect(inner);
    else c->FrameRect(inner);
    if (FChecked) c->StretchDraw(mark, &FCheckMark);
  } else {
    c->Brush()->Color = kDisabledFrame;
    c->FrameRect(box);
    c->Brush()->Color = kDisabledFill;
    c->FillRect(inner);
  }
  if (!FText.empty()) {
    c->Brush()->Style = bsClear;
    int x = H + 6, y = (H - th) / 2;
    c->TextOut(x, y, FText);
    if (!FEnabled) {
      c->TextOut(x, y, FText);
      // The canvas font is also the caption's lasting font, so its colour must be put back after
      // the shadow.
      TColor keep = c->Font()->Color();
      c->Font()->SetColor(kDisabledShadow);
      c->TextOut(x - 1, y - 1, FText);
      c->Font()->SetColor(keep);
    }
  }
  c->Brush()->Style = bsSolid;
}

void RegisterCKBoxLayout() {
  vcl::RegisterLayoutClass("TCKBox", [](TComponent* o) { return new TCKBox(o); });
  vcl::RegisterPropertySetter([](TComponent* c, const std::string& key, const vcl::TLayoutValue& v) {
    auto* b = dynamic_cast<TCKBox*>(c);
    if (!b) return false;
    int n;
    bool on;
    if (key == "Checked" && vcl::LayoutBool(v, on)) return b->SetChecked(on), true;
    if (key == "AutoBox" && vcl::LayoutBool(v, on)) return b->AutoBox = on, true;
    if (key == "BoxColor" && vcl::LayoutInt(v, n)) return b->SetBoxColor(n), true;
    return false;
  });
}
