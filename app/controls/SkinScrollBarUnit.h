// The program's scroll bar: a scroll-bar window whose whole surface is ours (arrow pictures, a
// dark track, a grooved thumb) and whose mouse input it handles itself. It keeps its own
// range, page and position and reports every movement to its associated control as plain
// WM_VSCROLL / WM_HSCROLL messages (low word the scroll code, lParam the bar's handle), sent
// synchronously, so the receiver needs no knowledge of the bar.
//
// Positions count from 0 (every caller's minimum); the last position is max - page + 1. On a
// press and on every repeat tick the bar sends first and then moves by the step the receiver
// applies (a line, or a page for the track), so both end on the same position.
#pragma once
#include "SkinKit.h"

class TSkinScrollBar : public TScrollBar {
 public:
  TSkinScrollBar(TComponent* Owner, bool vertical);
  ~TSkinScrollBar() override;
  UnicodeString ClassName() const override { return u"TSkinScrollBar"; }

  // Parts along the bar; each equals the scroll code it sends.
  enum : int { PartNone = -1, PartFirstArrow = 0, PartSecondArrow = 1, PartTrackBefore = 2, PartTrackAfter = 3,
               PartThumb = 5 };

  // Each does nothing when the value is unchanged. Range and page recompute the thumb's length,
  // the position its offset; owners call them in that order. The position is stored as given.
  void SetRange(int min, int max, bool redraw);
  void SetPageSize(int page, bool redraw);
  void SetPosition(int pos, bool redraw);
  int GetPosition() const { return FPosition; }
  void GetRange(int* min, int* max) const;
  int GetPageSize() const { return FPageSize; }

  // The top line a receiver's scroll rules give for a scroll message's wParam, from the bar's
  // range, page and position: a line or a page within min .. last, the thumb's position (the
  // signed high word), the top or the last position; anything else leaves it.
  int PositionAfter(WPARAM code) const;
  // For a receiver's WM_VSCROLL / WM_HSCROLL: the top line that PositionAfter gives; a message
  // that did not come from the bar moves the bar there too.
  int Follow(const TMessage& m);

  // The control that receives the scroll messages and takes the focus on a press; set by the
  // owner right after making the bar. Without one the bar only moves itself.
  TWinControl* FAssociate = nullptr;

  // The part at c along the bar (client pixels: Y of a vertical bar, X of a horizontal one).
  int PartAt(int c) const;
  // The thumb's length (0: no thumb) and its offset from the start of the bar, in pixels.
  int ThumbLength() const { return FThumbLen; }
  int ThumbOffset() const { return FThumbPos; }
  bool Vertical() const { return Kind == sbVertical; }
  // Turns the bar: its length is the larger of its sizes, its thickness the arrows'.
  void SetKind(TScrollBarKind k);

  // A bar for a layout, which shows once its parent is given (shown before, a bar without a
  // parent would become a window of its own).
  static TSkinScrollBar* MakePlaced(TComponent* Owner);

  void Dispatch(TMessage& m) override;

 protected:
  void PaintWindow(HDC dc) override;

 private:
  int Thickness() const { return Vertical() ? Width() : Height(); }
  int Length() const { return Vertical() ? Height() : Width(); }
  // The last position, and v held to min .. last.
  int LastPosition() const { return FMax - FMin - FPageSize + 1; }
  int Limit(int v) const;
  void CalcThumbLength();
  void ThumbLengthChanged(bool redraw);
  void CalcThumbOffset();
  bool CanDraw() const;
  TCanvas* DrawCanvas() { return FCanvas; }
  // A rectangle along [a0, a1) and across [x0, x1) of the bar.
  void Fill(int a0, int a1, int x0, int x1, TColor c);
  // which: 0 the first arrow, 1 the second; frame 0 normal, 1 hover, 2 pressed.
  void DrawArrow(int which, int frame);
  // state 0 normal, 1 hover, 2 dragged; full paints the whole track.
  void PaintThumb(int state, bool full);
  void PaintEdges();
  void DrawPart(int part, bool lit);
  void Send(WPARAM code);
  void MoveBy(int part);
  void Press(int c);
  void Release(int c);
  void Move(int c, WPARAM keys);
  void RepeatTick();
  int AlongOf(const TMessage& m) const { return Vertical() ? m.YPos() : m.XPos(); }
  int PartAtCursor() const;

  int FThumbLen = 0;
  int FThumbPos = 0;
  int FLastThumbPos = 0;
  int FDragStartPos = 0;
  int FDragStartCoord = 0;
  int FPressedPart = PartNone;
  int FHoverPart = PartNone;
  int FMax = 0, FMin = 0, FPosition = 0, FPageSize = 0;
  int FDragPos = 0;
  bool FPointerLeft = false;
  bool FAutoRepeat = false;
  bool FDragging = false;
  bool FTracking = false;
  bool FMouseDown = false;
  TTimer* FRepeatTimer;
  TControlCanvas* FCanvas;
};

// For the layout loader (RegisterSkinControls): "TSkinScrollBar", vertical unless Kind says
// sbHorizontal.
void RegisterSkinScrollBarLayout();
