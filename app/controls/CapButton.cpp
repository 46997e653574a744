/*
 * Paints a button face from three base colours, or from a picture strip, and sets a caption on it.
 * IniColor derives the shades whenever a base colour changes, and PaintCustomer picks those of the
 * current state into a TCapFaceColors for PaintCapFace, which knows nothing of states but pressed.
 * Paint chooses between the drawn face and the strip, and both ways end in PaintCustomerText. The
 * derived colours must therefore be up to date before a paint, which the constructor ensures with
 * IniColor(3).
 */
#include "CapButton.h"

#include "LayoutValues.h"

using namespace controls;

namespace {

// The caption's colour by state: normal, hover and pressed, disabled.
const TColor kCaptionNormal = 0x00BDAA9C, kCaptionHot = 0x00E5D6C9, kCaptionDisabled = 0x004F4D4B;

// The separator, the caption's room and the mark's position all derive from this size, so they
// move together.
const int kGlyphW = 11, kGlyphH = 10;

// LineTo leaves out the end pixel, so callers pass a coordinate one past the last pixel wanted.
void Line(TCanvas* c, TColor color, int x0, int y0, int x1, int y1) {
  c->Pen()->Color = color;
  c->MoveTo(x0, y0);
  c->LineTo(x1, y1);
}

void Block(TCanvas* c, TColor color, int l, int t, int r, int b) {
  c->Pen()->Color = color;
  c->Brush()->Color = color;
  c->Rectangle(l, t, r, b);
}

}  // namespace

void PaintCapFace(TCanvas* c, int W, int H, const TCapFaceColors& f, bool pressed, bool glyphArea) {
  c->Pen()->Style = psSolid;
  c->Brush()->Style = bsSolid;
  // At width 75 the separator stands at x = 61; the caption area covers 2 to 60 and the glyph area
  // 62 to 72.
  const int xs = W - 3 - kGlyphW;
  c->Brush()->Color = f.border;
  Line(c, f.border, 1, 0, W - 1, 0);
  Line(c, f.border, 1, H - 1, W - 1, H - 1);
  Line(c, f.border, 0, 1, 0, H - 1);
  Line(c, f.border, W - 1, 1, W - 1, H - 1);
  for (int i = 0; i < 4; ++i) {
    TColor k = f.corner[i];
    c->SetPixel(i, 0, k);
    c->SetPixel(W - 1 - i, 0, k);
    c->SetPixel(i, H - 1, k);
    c->SetPixel(W - 1 - i, H - 1, k);
    // The corner pixel itself was set above, so the vertical edges start at 1.
    if (i >= 1) {
      c->SetPixel(0, i, k);
      c->SetPixel(W - 1, i, k);
      c->SetPixel(0, H - 1 - i, k);
      c->SetPixel(W - 1, H - 1 - i, k);
    }
  }
  c->SetPixel(1, 1, f.innerCorner);
  c->SetPixel(W - 2, 1, f.innerCorner);
  c->SetPixel(1, H - 2, f.innerCorner);
  c->SetPixel(W - 2, H - 2, f.innerCorner);
  Line(c, f.innerRing, 2, 1, W - 2, 1);
  Line(c, f.innerRing, 2, H - 2, W - 2, H - 2);
  Line(c, f.innerRing, 1, 2, 1, H - 2);
  Line(c, f.innerRing, W - 2, 2, W - 2, H - 2);
  if (glyphArea) {
    Line(c, f.separator, xs, 2, xs, H - 2);
    Block(c, f.body, 2, 2, xs, H - 2);
    Block(c, f.body, W - 2 - kGlyphW, 2, W - 2, H - 2);
  } else {
    Block(c, f.body, 2, 2, W - 2, H - 2);
  }
  if (!pressed) return;
  // The pressed inset: four rings darkening outwards, their corners shaded further.
  TRect r(2, 2, W - 2, H - 2);
  for (int j = 0; j < 4; ++j) {
    c->Brush()->Color = f.ring[j];
    c->FrameRect(r);
    // The shaded run shortens by a pixel per ring: four pixels from each corner on the outermost,
    // one on the innermost.
    for (int i = 0; i <= 3 - j; ++i) {
      TColor k = f.pressCorner[j][i];
      c->SetPixel(r.Left + i, r.Top, k);
      c->SetPixel(r.Right - 1 - i, r.Top, k);
      c->SetPixel(r.Left + i, r.Bottom - 1, k);
      c->SetPixel(r.Right - 1 - i, r.Bottom - 1, k);
      if (i >= 1) {
        c->SetPixel(r.Left, r.Top + i, k);
        c->SetPixel(r.Right - 1, r.Top + i, k);
        c->SetPixel(r.Left, r.Bottom - 1 - i, k);
        c->SetPixel(r.Right - 1, r.Bottom - 1 - i, k);
      }
    }
    r = TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
  }
  // The rings have just painted over the separator's upper and lower ends, so it is drawn again.
  if (glyphArea) Line(c, f.separator, xs, 2, xs, H - 2);
}

TCapButton::TCapButton(TComponent* AOwner) : TSkinButton(AOwner) {
  FHandsPressOn = true;
  SetBounds(0, 0, 75, 24);
  SetShowHint(true);
  LoadArt(FGlyph, "DropGlyph");
  LoadArt(FGlyphHot, "DropGlyphHot");
  Canvas()->Font()->SetSize(8);
  IniColor(3);
}

TColor TCapButton::TransformColor(TColor c, int delta, bool lighten) {
  int d = lighten ? delta : -delta;
  return RGB(GetRValue(c) + d, GetGValue(c) + d, GetBValue(c) + d);
}

void TCapButton::IniColor(int which) {
  if (which == 0 || which == 3) {
    FBorder[0] = FBorderColor;
    FBorder[1] = TransformColor(FBorderColor, 20, true);
    FBorder[2] = TransformColor(FBorderColor, 20, false);
    for (int i = 0; i < 4; ++i) {
      // The shades darken towards the corner pixel: 36, 27, 18 and 9 below the border colour, and
      // 20 more for the disabled look.
      FCorner[i] = TransformColor(FBorderColor, 36 - 9 * i, false);
      FDisabledCorner[i] = TransformColor(FBorderColor, 56 - 9 * i, false);
    }
  }
  if (which == 1 || which == 3) FInnerRing = FSeparator = FInterFrameColor;
  if (which == 2 || which == 3) {
    FBody = FInterColor;
    FDisabledBody = TransformColor(FInterColor, 26, true);
    // The rings build on one another, so they must be computed from 3 down to 0. A body byte of 74
    // gives 71, 67, 62 and 56, darkest outside.
    FRing[3] = TransformColor(FInterColor, 3, false);
    FRing[2] = TransformColor(FRing[3], 4, false);
    FRing[1] = TransformColor(FRing[2], 5, false);
    FRing[0] = TransformColor(FRing[1], 6, false);
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i <= 3 - j; ++i) FPressCorner[j][i] = TransformColor(FRing[j], 4 - j - i, false);
  }
}

void TCapButton::SetBorderColor(TColor c) {
  FBorderColor = c;
  IniColor(0);
  Invalidate();
}

void TCapButton::SetInterFrameColor(TColor c) {
  FInterFrameColor = c;
  IniColor(1);
  Invalidate();
}

void TCapButton::SetInterColor(TColor c) {
  FInterColor = c;
  IniColor(2);
  Invalidate();
}

void TCapButton::SetEnablePNG(bool v) {
  if (FEnablePNG) return;
  FEnablePNG = v && (FPngImg.Width() != 0 || FPngImg.Height() != 0);
}

void TCapButton::SetPngImg(const TPngImage* strip) {
  if (!strip) {
    // The stored strip is kept, so a later SetEnablePNG(true) can show it again.
    FEnablePNG = false;
    return;
  }
  FPngImg.Assign(strip);
  FEnablePNG = true;
  // FitToStrip reads the stored copy, so the Assign has to come first.
  FitToStrip(&FPngImg);
  FState = StateNormal;
}

void TCapButton::SetFont(const UnicodeString& name, int size) {
  Canvas()->Font()->SetName(name);
  Canvas()->Font()->SetSize(size);
}

void TCapButton::SetEnabled(bool e) {
  ApplyEnabled(e);
  PaintAtOnce(this);
}

void TCapButton::Paint() {
  int s = FState;
  // The order sets the precedence: a latched button looks pressed whatever the mouse does, and
  // disabled overrides both.
  if (FDown) s = StatePressed;
  if (!Enabled()) s = StateDisabled;
  if (FEnablePNG && !FPngImg.Empty()) {
    DrawStripFrame(&FPngImg, s);
    PaintCustomerText(s);
    return;
  }
  PaintCustomer(s);
}

void TCapButton::PaintCustomer(int s) {
  TCanvas* c = Canvas();
  TCapFaceColors f{};
  // Hover shares the lighter border with pressed; the inset is what tells those two apart.
  f.border = s == StateDisabled ? FBorder[2] : s == StateNormal ? FBorder[0] : FBorder[1];
  for (int i = 0; i < 4; ++i) f.corner[i] = s == StateDisabled ? FDisabledCorner[i] : FCorner[i];
  f.innerCorner = f.innerRing = FInnerRing;
  f.separator = FSeparator;
  f.body = s == StateDisabled ? FDisabledBody : FBody;
  for (int j = 0; j < 4; ++j) {
    f.ring[j] = FRing[j];
    for (int i = 0; i < 4; ++i) f.pressCorner[j][i] = FPressCorner[j][i];
  }
  int W = Width(), H = Height();
  PaintCapFace(c, W, H, f, s == StatePressed, true);
  if (s != StateDisabled) c->Draw(W - 2 - kGlyphW, H - 2 - kGlyphH, s == StateNormal ? &FGlyph : &FGlyphHot);
  PaintCustomerText(s);
}

void TCapButton::PaintCustomerText(int s) {
  if (FText.empty()) return;
  TCanvas* c = Canvas();
  c->Font()->SetColor(s == StateNormal ? kCaptionNormal : s == StateDisabled ? kCaptionDisabled : kCaptionHot);
  c->Brush()->Style = bsClear;
  bool ownFace = !(FEnablePNG && !FPngImg.Empty()) && FTextRect.IsEmpty();
  // At width 75 the room is 57 pixels, from x = 3 up to the separator at 61. A text 40 wide starts
  // at (57 - 40) / 2 + 3 = 11.
  int room = ownFace ? Width() - 6 - kGlyphW - 1 : FTextRect.Width();
  UnicodeString text = CutToFit(c, FText, room);
  TSize e = c->TextExtent(text);
  if (ownFace) c->TextOut((room - e.cx) / 2 + 3, (Height() - e.cy) / 2, text);
  else c->TextOut(FTextRect.Left + (FTextRect.Width() - e.cx) / 2, FTextRect.Top + (FTextRect.Height() - e.cy) / 2, text);
  c->Brush()->Style = bsSolid;
}

void RegisterCapButtonLayout() {
  vcl::RegisterLayoutClass("TCapButton", [](TComponent* o) { return new TCapButton(o); });
  vcl::RegisterPropertySetter([](TComponent* c, const std::string& key, const vcl::TLayoutValue& v) {
    auto* b = dynamic_cast<TCapButton*>(c);
    if (!b) return false;
    // The properties shared by skin buttons are tried first; the keys below are reached when that
    // call declines.
    if (SetSkinButtonProperty(b, key, v)) return true;
    int n;
    bool on;
    TPngImage strip;
    if (key == "PngImg" && LayoutPicture(v, strip)) return b->SetPngImg(&strip), true;
    if (key == "EnablePNG" && vcl::LayoutBool(v, on)) return b->SetEnablePNG(on), true;
    if (key == "BorderColor" && vcl::LayoutInt(v, n)) return b->SetBorderColor(n), true;
    if (key == "InterFrameColor" && vcl::LayoutInt(v, n)) return b->SetInterFrameColor(n), true;
    if (key == "InterColor" && vcl::LayoutInt(v, n)) return b->SetInterColor(n), true;
    if (key == "FontSize" && vcl::LayoutInt(v, n)) return b->SetFontSize(n), true;
    return false;
  });
}
