// The caption button: a windowless button that paints its face itself from three colours
// (border, inner frame, body) with rounded, shaded corners, a drop-down mark at the bottom right
// and a centred caption cut with ".." when it does not fit; or, in PNG mode, a PNG strip as the
// PNG button shows it. The time-signature and tempo buttons of the main window and the
// per-track buttons are caption buttons.
#pragma once
#include "SkinButton.h"

// The colours of one look of the face that caption and text buttons share.
struct TCapFaceColors {
  TColor border;              // the outer border
  TColor corner[4];           // outer corner shades c0..c3, c0 on the corner pixel itself
  TColor innerCorner;         // the four pixels inside the outer corners
  TColor innerRing;
  TColor separator;           // between caption and glyph areas
  TColor body;
  TColor ring[4];             // the pressed inset's rings r0..r3, outermost first
  TColor pressCorner[4][4];   // their corner pixels p(j, i): 4, 3, 2 and 1 per ring
};

// Draws a face W x H: border, corner shades, inner ring, body, and the pressed inset when
// pressed. With glyphArea the body is split by the separator at W - 3 - 11, as the caption
// button's is; without, it is one rectangle.
void PaintCapFace(TCanvas* c, int W, int H, const TCapFaceColors& f, bool pressed, bool glyphArea);

class TCapButton : public TSkinButton {
 public:
  explicit TCapButton(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TCapButton"; }

  // The caption is written without repainting; the next paint shows it.
  void SetCaption(const UnicodeString& s) override { FText = s; }
  TColor BorderColor() const { return FBorderColor; }
  void SetBorderColor(TColor c);
  TColor InterFrameColor() const { return FInterFrameColor; }
  void SetInterFrameColor(TColor c);
  TColor InterColor() const { return FInterColor; }
  void SetInterColor(TColor c);
  bool EnablePNG() const { return FEnablePNG; }
  // Once on, PNG mode stays on; it comes on only with a picture in PngImg.
  void SetEnablePNG(bool v);
  TPngImage* PngImg() { return &FPngImg; }
  // A strip turns PNG mode on and sizes the button to one frame, fixed; null turns it off.
  void SetPngImg(const TPngImage* strip);
  // The caption is drawn in the canvas font, not the control's Font. Virtual for the drop-down
  // selector, whose list takes the font too.
  virtual void SetFont(const UnicodeString& name, int size);
  int GetFontSize() { return Canvas()->Font()->Size(); }
  virtual void SetFontSize(int size) { Canvas()->Font()->SetSize(size); }
  void SetEnabled(bool e) override;
  void Paint() override;

  // c with delta added to (lighten) or taken from each of its red, green and blue bytes,
  // modulo 256; the top byte of the result is 0.
  static TColor TransformColor(TColor c, int delta, bool lighten);

 protected:
  // Derives the colours of the looks: 0 from the border colour, 1 from the inner frame colour,
  // 2 from the body colour, 3 all of them.
  void IniColor(int which);
  void PaintCustomer(int s);
  void PaintCustomerText(int s);

 private:
  TColor FBorderColor = 0x0083807D, FInterFrameColor = 0x00302E2C, FInterColor = 0x0058504A;
  TColor FBorder[3] = {};   // states 0, 1 and 2, 3
  TColor FInnerRing = 0, FSeparator = 0;
  TColor FBody = 0, FDisabledBody = 0;
  TColor FPressCorner[4][4] = {};
  TColor FRing[4] = {};
  TColor FCorner[4] = {}, FDisabledCorner[4] = {};
  bool FEnablePNG = false;
  TPngImage FPngImg;
  TPngImage FGlyph, FGlyphHot;
  TRect FTextRect;  // zero: no part of the program writes it
};

// For the layout loader (RegisterSkinControls).
void RegisterCapButtonLayout();
