// The see-through scroll bar: a panel of four windowless image buttons (line-up, the track, the
// thumb lying on the track, line-down) through which the parent's picture shows; the track is
// drawn half-transparent and the thumb is the art's "round". Two timers repeat line and page
// steps while a button is held. It sends no scroll messages: it keeps its own position, SBTop,
// and reports each change the user makes through OnChangePos. The cover-cropping window uses
// one as a zoom slider of 100 x 14 with a thumb of 12.
//
// n = SBTotal - SBShow + 1 positions; the user sets 0 .. SBTotal - SBShow, SetSBTop up to n.
// SBShow and SBTotal are plain fields: set them, then SBTop (or resize) to lay the parts out.
// The bar is always square to its orientation, so a layout gives Vertial before the sizes.
#pragma once
#include "BtnPanelUnit.h"

class TTransSkinScollBar : public TPanel {
 public:
  explicit TTransSkinScollBar(TComponent* Owner);
  ~TTransSkinScollBar() override;
  UnicodeString ClassName() const override { return u"TTransSkinScollBar"; }

  // At every setting of the position by the user, also when it stays.
  TNotifyEvent OnChangePos;
  bool Vertial() const { return FVertial; }
  // Squares the control to the orientation (the smaller size across it).
  void SetVertial(bool v);
  int SBShow = 0;
  int SBTotal = 0;
  int SBTop() const { return FSBTop; }
  // Held to 0 .. n, then the parts are laid out; no OnChangePos.
  void SetSBTop(int top);
  // Fixed thumb length in pixels, -1 computed.
  int ThumbWidth = -1;

  // The user's setter: held to 0 .. SBTotal - SBShow (stopping timer at either end), the thumb
  // placed, OnChangePos fired; nothing is repainted. The bool has no effect.
  void SetThumbTop(int position, bool, TTimer* timer);
  void AddThumbTop(int delta, bool b, TTimer* timer) { SetThumbTop(FSBTop + delta, b, timer); }
  // Thumb length and offset along the bar (vertical; the horizontal pair is the mirror).
  int CalThumbHeight() { return ThumbLength(); }
  int CalThumbTop() { return ThumbOffset(); }
  int CalThumbWidth() { return ThumbLength(); }
  int CalThumbLeft() { return ThumbOffset(); }

  TBtnPanel* Track() const { return FBtnBKG; }
  TBtnPanel* Thumb() const { return FBtnThumb; }
  TBtnPanel* LineUp() const { return FBtnLineUp; }
  TBtnPanel* LineDown() const { return FBtnLineDown; }
  TTimer* LineTimer() const { return FLineTimer; }
  TTimer* PageTimer() const { return FPageTimer; }

  void Paint() override;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;

 private:
  int Thickness() const { return FVertial ? Width() : Height(); }
  int Length() const { return FVertial ? Height() : Width(); }
  int TrackLength() const { return Length() - 2 * Thickness(); }
  int Positions() const { return SBTotal - SBShow + 1; }
  int ThumbLength();
  int ThumbOffset();
  // The thumb's (or a part's) start and length along the bar.
  int StartOf(const TBtnPanel* p) const { return FVertial ? p->Top : p->Left; }
  int LengthOf(const TBtnPanel* p) const { return FVertial ? p->Height : p->Width; }
  void Square();
  void WMSize();
  void EventTimerThumb(TObject* Sender);
  void BtnEventLINEUp(int code, int x, int y) { LineEvent(code, true); }
  void BtnEventLINEDown(int code, int x, int y) { LineEvent(code, false); }
  void BtnEventBKG(int code, int x, int y);
  void BtnEventThumb(int code, int x, int y);
  void BtnPaintLINEUp(int state, TRect r, TCanvas* c) { LineFace(state, r, c, false); }
  void BtnPaintLINEDown(int state, TRect r, TCanvas* c) { LineFace(state, r, c, true); }
  void BtnPaintBKG(int state, TRect r, TCanvas* c);
  void BtnPaintThumb(int state, TRect r, TCanvas* c);
  void LineEvent(int code, bool upward);
  // The line buttons' faces: a minus (line-up) or a plus (line-down).
  void LineFace(int state, TRect r, TCanvas* c, bool plus);

  bool FVertial = true;
  int FSBTop = 0;
  bool FLineUpward = true;
  bool FPageUpward = true;
  TTimer* FLineTimer;
  TTimer* FPageTimer;
  bool FProportional = false;
  TBtnPanel* FBtnBKG;
  TBtnPanel* FBtnThumb;
  TBtnPanel* FBtnLineUp;
  TBtnPanel* FBtnLineDown;
  bool FSizing = false;
};

// For the layout loader (RegisterSkinControls): Vertial, SBShow, SBTotal, SBTop, ThumbWidth.
void RegisterTransSkinScrollBarLayout();
