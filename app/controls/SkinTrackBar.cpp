/*
 * Turns a position between a minimum and a maximum into the place of a ten-pixel slider, and
 * pointer coordinates back into a position. Callers and the wheel go through SetPosition; presses
 * and drags on the panel go through DrawH or DrawV, which store the position themselves. Either
 * way OnChange fires only when the position differs. FDragging and the mouse capture span a drag,
 * begun by the panel or by the slider's own handler and ended by the button's release. The groove
 * is painted while the background is erased, the slider by its own paint handler.
 */
#include "SkinTrackBar.h"

#include <algorithm>

#include "LayoutValues.h"

using namespace controls;

namespace {

// The groove; the slider by state (fill, then the two colours of its one-pixel 3-D frame);
// disabled, slider and groove alike.
const TColor kGroove = 0x002C2116, kDisabled = 0x009A8270;
const TColor kSliderNormal = 0x004D372C, kSliderHover = 0x004D4237, kSliderDragging = 0x0063584D;
const TColor kLight = 0x00808080, kDark = 0x00000000;

}  // namespace

TSkinTrackBar::TSkinTrackBar(TComponent* AOwner) : TPanel(AOwner) {
  SetHint(u"0");
  SetParentBackground(true);
  // Made without an owner, so the destructor deletes it. It has to exist before WMSize below,
  // which sets its bounds.
  FSlider = new TPaintBox(nullptr);
  FSlider->SetParent(this);
  FSlider->SetParentShowHint(false);
  FSlider->SetShowHint(false);
  FSlider->OnMouseEnter = [this](TObject*) {
    if (!FEnabled) return;
    FHover = true;
    FSlider->Repaint();
  };
  FSlider->OnMouseLeave = [this](TObject*) {
    if (!FEnabled) return;
    FHover = false;
    FSlider->Repaint();
  };
  FSlider->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int, int) { SliderDown(b); };
  FSlider->OnPaint = [this](TObject*) { SliderPaint(); };
  SetParentColor(true);
  WMSize();
}

TSkinTrackBar::~TSkinTrackBar() { delete FSlider; }

// The slider's leading edge for position p, leaving 5 pixels free at both ends. A bar 120 wide
// with range 0..100 puts 50 at 50 * 100 / 100 + 5 = 55, so the slider's middle is at 60. Upright,
// 120 high, 100 gives 115 - 100 - 10 = 5 and 0 gives 105.
int TSkinTrackBar::SliderPlace(int p) const {
  double span = double(FMax - FMin);
  if (FHorizontal) return int(double(p - FMin) * (Width() - 20) / span + 5);
  return int((Height() - 5) - double(p - FMin) * (Height() - 20) / span - 10);
}

void TSkinTrackBar::PlaceSlider() {
  if (FHorizontal) FSlider->SetLeft(SliderPlace(FPosition));
  else FSlider->SetTop(SliderPlace(FPosition));
}

void TSkinTrackBar::SetMax(int v) {
  // Refusing a maximum at or below Min, as SetMin does the reverse, keeps the span at 1 or more;
  // SliderPlace divides by it.
  if (v <= FMin || v == FMax) return;
  FMax = v;
  if (FPosition > FMax) {
    FPosition = FMax;
    // Fired before PlaceSlider, so a handler already reads the new Position and Max while the
    // slider is still at its old place.
    vcl::FireEvent(OnChange, this);
  }
  PlaceSlider();
}

void TSkinTrackBar::SetMin(int v) {
  if (v >= FMax || v == FMin) return;
  FMin = v;
  if (FPosition < FMin) {
    FPosition = FMin;
    vcl::FireEvent(OnChange, this);
  }
  PlaceSlider();
}

void TSkinTrackBar::SetPosition(int p) {
  p = std::clamp(p, FMin, FMax);
  if (p == FPosition) return;
  FPosition = p;
  // The hint and the slider are brought up to date before OnChange, so a handler finds both
  // matching the new position.
  SetHint(vcl::FromUtf8(std::to_string(p)));
  PlaceSlider();
  vcl::FireEvent(OnChange, this);
  Invalidate();
}

void TSkinTrackBar::SetOrientation(bool horizontal) {
  if (horizontal == FHorizontal) return;
  FHorizontal = horizontal;
  // Width and height are not exchanged; WMSize only enforces the other direction's minimum size
  // and lays the slider the other way.
  WMSize();
  Invalidate();
}

void TSkinTrackBar::SetEnabled(bool e) {
  if (e == FEnabled) return;
  FEnabled = e;
  Invalidate();
}

void TSkinTrackBar::WMSize() {
  if (FHorizontal) {
    // Too small a control is enlarged and this call ends without placing the slider. The 30 pixels
    // keep Width() - 20, the slider's travel, above zero.
    if (Width() < 30 || Height() < 10) return SetBounds(Left(), Top(), std::max(Width(), 30), std::max(Height(), 10));
    // Under 25 pixels the slider fills the height but for a pixel on each side; from 25 up it
    // stays 25 high and centred. A height of 40 puts it at 8..33.
    if (Height() < 25) FSlider->SetBounds(SliderPlace(FPosition), 1, 10, Height() - 2);
    else FSlider->SetBounds(SliderPlace(FPosition), Height() / 2 - 12, 10, 25);
  } else {
    if (Height() < 30 || Width() < 10) return SetBounds(Left(), Top(), std::max(Width(), 10), std::max(Height(), 30));
    if (Width() < 25) FSlider->SetBounds(1, SliderPlace(FPosition), Width() - 2, 10);
    else FSlider->SetBounds(Width() / 2 - 12, SliderPlace(FPosition), 25, 10);
  }
}

// Past an end the position becomes that end's value (unless it is already) and the slider goes
// to the end: several positions may share the end's pixel.
void TSkinTrackBar::DrawH(int x) {
  int p0 = FPosition;
  if (x < 10) {
    FPosition = FMin;
    FSlider->SetLeft(5);
  } else if (x > Width() - 10) {
    FPosition = FMax;
    FSlider->SetLeft(Width() - 15);
  } else {
    // The inverse of SliderPlace, measured to the slider's middle, with 0.5 added before the cut
    // to a whole number. At width 120 and range 0..10, x = 67 gives 5.7 + 0.5, so 6; the slider
    // then goes to 65, the place of 6, and not to the pointer.
    FPosition = int(double(x - 10) / (Width() - 20) * (FMax - FMin) + FMin + 0.5);
    FSlider->SetLeft(SliderPlace(FPosition));
  }
  SetHint(vcl::FromUtf8(std::to_string(FPosition)));
  if (FPosition != p0) vcl::FireEvent(OnChange, this);
}

void TSkinTrackBar::DrawV(int y) {
  int p0 = FPosition;
  // The top end is the maximum here, so the two ends are exchanged against DrawH.
  if (y < 10) {
    FPosition = FMax;
    FSlider->SetTop(5);
  } else if (y > Height() - 10) {
    FPosition = FMin;
    FSlider->SetTop(Height() - 15);
  } else {
    FPosition = int(FMax - double(y - 10) / (Height() - 20) * (FMax - FMin));
    FSlider->SetTop(SliderPlace(FPosition));
  }
  if (FPosition != p0) vcl::FireEvent(OnChange, this);
}

void TSkinTrackBar::SliderDown(TMouseButton b) {
  if (!FEnabled || b != mbLeft) return;
  FDragging = true;
  // With the capture, moves and the release reach Dispatch even when the pointer leaves the
  // control. The press itself changes no position.
  SetMouseCapture(true);
  FSlider->Repaint();
  SetFocus();
}

void TSkinTrackBar::SliderPaint() {
  TCanvas* c = FSlider->Canvas();
  TRect r = FSlider->ClientRect();
  c->Brush()->Style = bsSolid;
  c->Brush()->Color = !FEnabled ? kDisabled : FDragging ? kSliderDragging : FHover ? kSliderHover : kSliderNormal;
  c->FillRect(r);
  if (!FEnabled) return;
  // Exchanging the light and dark edges while dragging makes the slider look pressed in.
  TColor topLeft = FDragging ? kDark : kLight, bottomRight = FDragging ? kLight : kDark;
  int right = r.Right - 1, bottom = r.Bottom - 1;
  c->Pen()->Color = topLeft;
  // The pen runs up the left edge and along the top, then continues from that corner down the
  // right and back along the bottom. LineTo leaves out its end point, so the bottom left pixel
  // keeps the first colour.
  c->MoveTo(r.Left, bottom);
  c->LineTo(r.Left, r.Top);
  c->LineTo(right, r.Top);
  c->Pen()->Color = bottomRight;
  c->LineTo(right, bottom);
  c->LineTo(r.Left, bottom);
}

void TSkinTrackBar::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_SIZE: WMSize(); return;
    case WM_ERASEBKGND: {
      // The panel's background goes first, or it would cover the groove. Result is set last, so
      // that the panel's handling can't replace it.
      TPanel::Dispatch(m);
      HDC dc = reinterpret_cast<HDC>(m.WParam);
      int W = Width(), H = Height();
      TRect groove = FHorizontal ? TRect(5, H / 2 - 2, W - 5, H / 2 + 2) : TRect(W / 2 - 2, 5, W / 2 + 2, H - 5);
      FillLogicalRect(dc, groove, FEnabled ? kGroove : kDisabled);
      m.Result = 1;
      return;
    }
    case WM_LBUTTONDOWN:
      if (FEnabled) {
        int x = m.XPos(), y = m.YPos();
        TRect s = FSlider->BoundsRect();
        // A press counts anywhere along the bar, but across it only within the slider's thickness.
        // The position jumps there at once and the drag goes on from it.
        if (FHorizontal && y > s.Top && y < s.Bottom && x > 0 && x < Width()) {
          DrawH(x);
          FDragging = true;
          SetMouseCapture(true);
        } else if (!FHorizontal && x > s.Left && x < s.Right && y > 0 && y < Height()) {
          DrawV(y);
          FDragging = true;
          SetMouseCapture(true);
        }
        SetFocus();
      }
      break;
    case WM_MOUSEMOVE:
      if (FEnabled && FDragging) {
        if (FHorizontal) DrawH(m.XPos());
        else DrawV(m.YPos());
      }
      break;
    case WM_LBUTTONUP:
      if (FEnabled) {
        FDragging = false;
        FHover = false;
        SetMouseCapture(false);
        FSlider->Repaint();
      }
      break;
    case WM_MOUSEWHEEL:
      if (FEnabled) {
        // Turning the wheel away from the user raises the position by PageSize, in either
        // orientation.
        int step = GET_WHEEL_DELTA_WPARAM(m.WParam) > 0 ? PageSize : -PageSize;
        SetPosition(std::clamp(FPosition + step, FMin, FMax));
      }
      m.Result = 1;
      return;
    default: break;
  }
  TPanel::Dispatch(m);
}

void RegisterSkinTrackBarLayout() {
  vcl::RegisterLayoutClass("TSkinTrackBar", [](TComponent* o) { return new TSkinTrackBar(o); });
  vcl::RegisterPropertySetter([](TComponent* c, const std::string& key, const vcl::TLayoutValue& v) {
    auto* t = dynamic_cast<TSkinTrackBar*>(c);
    if (!t) return false;
    int n;
    bool on;
    if (key == "Orientation" && vcl::LayoutBool(v, on)) return t->SetOrientation(on), true;
    // The order of the keys matters: each value is checked against the range of that moment.
    // Position 150 set before Max 200 is held to the initial 100. A known key with a readable
    // number answers true even when its setter ignores the value.
    if (key == "Max" && vcl::LayoutInt(v, n)) return t->SetMax(n), true;
    if (key == "Min" && vcl::LayoutInt(v, n)) return t->SetMin(n), true;
    if (key == "PageSize" && vcl::LayoutInt(v, n)) return t->PageSize = n, true;
    if (key == "Position" && vcl::LayoutInt(v, n)) return t->SetPosition(n), true;
    return false;
  });
}
