/*
 * Draws a pair of arrow buttons itself and turns presses on them into OnClick, repeated by a timer
 * while the button is held. HitTest gives 0 for the top or left button, 1 for the other and 2 for
 * outside, and this number runs through the drawing, the click direction and the pressed and hover
 * fields, where -1 stands for none. Mouse handlers draw at once through the control's own canvas,
 * while PaintWindow lends that canvas the paint's context.
 */
#include "UpDownUnit.h"

#include "LayoutValues.h"

using namespace controls;

namespace {

// A button's fill, arrow and frame by look (normal, hover, pressed); the control's frame and
// the line between the buttons.
const TColor kFill[3] = {0x00C4B4A8, 0x0078706B, 0x005A5450};
const TColor kArrow[3] = {0x001E1B19, 0x00453F3A, 0x002D2926};
const TColor kFrame[3] = {0x005F5954, 0x00514A44, 0x003C3632};
const TColor kOuterFrame = 0x00C4B4A8, kSeparator = 0x00B7A89D;

const unsigned kRepeatMs = 200;

}  // namespace

TUpDown::TUpDown(TComponent* AOwner) : vcl::TUpDown(AOwner) {
  // A quick second press is a press again, not a double click.
  ControlStyle >> csDoubleClicks;
  // An odd width is raised by one, so that it divides evenly in two.
  if (Width() % 2) SetWidth(Width() + 1);
  FCanvas = new TControlCanvas(this);
  FTimer = new TTimer(nullptr);
  FTimer->SetEnabled(false);
  FTimer->SetOnTimer([this](TObject*) { Repeat(); });
}

TUpDown::~TUpDown() {
  ComponentState.bits |= csDestroying;  // letting the canvas go may paint the window
  delete FTimer;
  delete FCanvas;
}

int TUpDown::HitTest(int x, int y) const {
  int W = Width(), H = Height();
  // The far edges count as inside, and the middle line belongs to part 0: at a height of 31, Y 15
  // is still the upper button.
  if (y < 0 || y > H || x < 0 || x > W) return 2;
  if (Orientation == udVertical) return y <= H / 2 ? 0 : 1;
  return x <= W / 2 ? 0 : 1;
}

TUDBtnType TUpDown::KindOf(int part) const {
  // The upper button counts up in a vertical control, the right one in a horizontal control.
  bool next = Orientation == udVertical ? part == 0 : part == 1;
  return next ? btNext : btPrev;
}

// Draws part p in look s and the other part as normal; 3 draws both as normal, whatever s is. With
// p of 0 or 1 and the normal look, only the other button is drawn.
void TUpDown::DrawButtons(Look s, int p) {
  if (p == 2) return;
  TCanvas* c = FCanvas;
  // Example: a height of 31 gives h = 10. The upper frame takes rows 1 to 14, the separator row 15
  // and the lower frame rows 16 to 29, with the outer frame on rows 0 and 30. An odd pixel left
  // over goes to the second button.
  int W = Width(), H = Height(), h = (H - 11) / 2, w = (W - 11) / 2;
  bool vertical = Orientation == udVertical;
  auto button = [&](int which) {
    Look look = (p == which) ? s : LookNormal;
    c->Pen()->Style = psSolid;
    c->Brush()->Style = bsSolid;
    c->Pen()->Color = kFill[look];
    c->Brush()->Color = kFill[look];
    TRect fill, frame;
    if (vertical) {
      fill = which == 0 ? TRect(2, 2, W - 2, h + 4) : TRect(2, h + 7, W - 2, H - 2);
      frame = which == 0 ? TRect(1, 1, W - 1, h + 5) : TRect(1, h + 6, W - 1, H - 1);
    } else {
      fill = which == 0 ? TRect(2, 2, w + 4, H - 2) : TRect(w + 7, 2, W - 2, H - 2);
      frame = which == 0 ? TRect(1, 1, w + 5, H - 1) : TRect(w + 6, 1, W - 1, H - 1);
    }
    c->Rectangle(fill);
    c->Brush()->Color = kFrame[look];
    c->FrameRect(frame);
    // The arrow: a pixel and two lines, widening away from the point.
    c->Pen()->Color = kArrow[look];
    // LineTo leaves out its end point. The two lines therefore cover 3 and 5 pixels, which with
    // the single pixel make a triangle centred on x - 1, or on y - 1 when horizontal.
    auto line = [c](int x0, int y0, int x1, int y1) {
      c->MoveTo(x0, y0);
      c->LineTo(x1, y1);
    };
    if (vertical) {
      int m = fill.Top + fill.Height() / 2, x = W / 2;
      if (which == 0) {
        c->SetPixel(x - 1, m - 1, kArrow[look]);
        line(x - 2, m, x + 1, m);
        line(x + 1, m + 1, x - 4, m + 1);
      } else {
        c->SetPixel(x - 1, m + 1, kArrow[look]);
        line(x - 2, m, x + 1, m);
        line(x + 1, m - 1, x - 4, m - 1);
      }
    } else {
      int y = H / 2;
      if (which == 0) {
        c->SetPixel(3, y - 1, kArrow[look]);
        line(4, y - 2, 4, y + 1);
        line(5, y + 1, 5, y - 4);
      } else {
        int x0 = w + 10;
        c->SetPixel(x0, y - 1, kArrow[look]);
        line(x0 - 1, y - 2, x0 - 1, y + 1);
        line(x0 - 2, y + 1, x0 - 2, y - 4);
      }
    }
  };
  if (p == 1 || p == 3 || (p == 0 && s != LookNormal)) button(0);
  if (p == 0 || p == 3 || (p == 1 && s != LookNormal)) button(1);
}

// The paint's context is the canvas's only for the paint.
void TUpDown::PaintWindow(HDC dc) {
  if (ComponentState.Contains(csDestroying)) return;
  // If the canvas already has a context, it is used and left in place; only a borrowed one is
  // taken away again at the end.
  bool took = !FCanvas->HandleAllocated();
  if (took) FCanvas->SetHandle(dc);
  DrawButtons(LookNormal, 3);
  int W = Width(), H = Height();
  FCanvas->Brush()->Color = kOuterFrame;
  FCanvas->FrameRect(ClientRect());
  FCanvas->Pen()->Color = kSeparator;
  if (Orientation == udVertical) {
    int h = (H - 11) / 2;
    FCanvas->MoveTo(0, h + 5);
    FCanvas->LineTo(W, h + 5);
  } else {
    int w = (W - 11) / 2;
    FCanvas->MoveTo(w + 5, 0);
    FCanvas->LineTo(w + 5, H);
  }
  if (took) FCanvas->SetHandle(nullptr);
}

void TUpDown::Repeat() {
  if (!FPressed) {
    FTimer->SetEnabled(false);
    return;
  }
  FTimer->SetInterval(kRepeatMs);
  FTimer->SetEnabled(true);
  POINT p{};
  GetCursorPos(&p);
  TPoint q = ScreenToClient(TPoint(p.x, p.y));
  FPartHover = HitTest(q.X, q.Y);
  // A click is repeated only while the pointer is over the part first pressed. The timer keeps
  // running when the pointer strays, so coming back resumes the clicks.
  if (FPartHover == FPartPressed) {
    vcl::FireEvent(OnClick, this, KindOf(FPartPressed));
    DrawButtons(LookPressed, FPartPressed);
  }
}

void TUpDown::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN: {
      // Without a click handler the press is dropped whole: no capture, no pressed look, no timer.
      if (!OnClick) return;
      // The capture brings the release here even when it happens outside the control. The press
      // returns without reaching the base class.
      SetCapture(Handle());
      FPressed = true;
      FPartHover = FPartPressed = HitTest(m.XPos(), m.YPos());
      if (FPartPressed == 0 || FPartPressed == 1) vcl::FireEvent(OnClick, this, KindOf(FPartPressed));
      DrawButtons(LookPressed, FPartPressed);
      FTimer->SetInterval(kRepeatMs);
      FTimer->SetEnabled(true);
      return;
    }
    case WM_MOUSEMOVE:
      FPartHover = HitTest(m.XPos(), m.YPos());
      // Outside the control the part is 2 and nothing is redrawn.
      DrawButtons(FPressed ? LookPressed : LookHover, FPartHover);
      break;
    case WM_LBUTTONUP: {
      ReleaseCapture();
      FPressed = false;
      FTimer->SetEnabled(false);
      int part = HitTest(m.XPos(), m.YPos());
      // A release outside returns both buttons to normal; over a button it leaves that one in its
      // hover look.
      if (part == 2) DrawButtons(LookNormal, 3);
      else DrawButtons(LookHover, part);
      FPartHover = FPartPressed = -1;
      return;
    }
    case CM_MOUSELEAVE:
      // While a press is held the parts are kept, because Repeat still compares against
      // FPartPressed.
      if (!FPressed) {
        DrawButtons(LookNormal, 3);
        FPartHover = FPartPressed = -1;
      }
      break;
    default: break;
  }
  vcl::TUpDown::Dispatch(m);
}

void RegisterUpDownLayout() {
  vcl::RegisterLayoutClass("TUpDown", [](TComponent* o) { return new TUpDown(o); });
}
