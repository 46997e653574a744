// What every skinned control uses: the common visual state, the art by name, repainting at
// once, the modal result handed to the holding form, the main window's press hand-over, and
// texts cut on whole characters.
//
// The rules of the skinned controls:
// - Each family draws with one set of colour constants, named after what they colour, at the
//   top of its unit.
// - Events are std::function members fired through vcl::FireEvent (a copy: a handler may
//   re-point the event or free its control).
// - Pictures are the art's, by name; a missing picture leaves the control without it.
// - Every class and published property is known to the layout loader (RegisterSkinControls).
// - "Repaint at once" is RepaintAtOnce: a direct Paint on the control's canvas, then Refresh.
#pragma once
#include "Vcl.h"

namespace controls {

// The visual state that button-like controls share; a strip holds one frame per state.
enum : int { StateNormal = 0, StateHover = 1, StatePressed = 2, StateDisabled = 3 };

// Loads the art's picture `name` into png (or an opaque bitmap); false, and the picture left as
// it was, when there is none.
bool LoadArt(TPngImage& png, const char* name);
bool LoadArt(TBitmap& bmp, const char* name);

// Builds a form from its layout in the program's resources (by the form's class name, as
// "TMessageForm"); false with the loader's message.
bool LoadFormLayout(TCustomForm* form, const char* name, vcl::TLayoutBinder& binder, std::string& error);

// A canvas on a device context handed in a message (WM_ERASEBKGND), for the message's length.
class TDCCanvas : public TCanvas {
 public:
  explicit TDCCanvas(HDC dc) { SetHandle(dc); }
  ~TDCCanvas() override { SetHandle(nullptr); }
};

// The one-pixel frame of a w x h window whose four corner pixels take their own colour (the
// rounded look of the skinned popups); the pen keeps the line colour.
void DrawCornerFrame(TCanvas* c, int w, int h, TColor line, TColor corner);

// Draws a control on screen straight onto its canvas, then repaints it through the paint cycle.
void RepaintAtOnce(TControl* c);
// The direct draw alone, for the controls whose Parts call Paint without a Refresh.
void PaintAtOnce(TControl* c);

// Sets the modal result of the top-level form that holds c; answers that form, or null.
TCustomForm* SetHoldingFormResult(TControl* c, TModalResult r);

// A press on a control of the main window also reaches the main window's OnMouseDown: null
// sender, the point in the main window's client coordinates.
void HandPressToMainForm(TControl* c, TMouseButton b, TShiftState s, int x, int y);

// An off-screen bitmap of w x h with its memory context and a canvas on it, for drawing that is
// copied to a window in one block; released when it goes.
class TOffscreen {
 public:
  TOffscreen(int w, int h);
  ~TOffscreen();
  TOffscreen(const TOffscreen&) = delete;
  TOffscreen& operator=(const TOffscreen&) = delete;
  HDC DC() const { return FDC; }
  TCanvas* Canvas() { return &FCanvas; }

 private:
  HDC FDC;
  HBITMAP FBitmap;
  TCanvas FCanvas;
};

// Characters of a UTF-16 text (a surrogate pair is one), and its first n characters.
int CharacterCount(const UnicodeString& s);
UnicodeString FirstCharacters(const UnicodeString& s, int n);

}  // namespace controls
