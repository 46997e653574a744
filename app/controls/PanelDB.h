// The flicker-free panel: everything is painted into an off-screen bitmap (a cached background,
// OnPaintBKG, then the cells) and copied to the window in one block. It hit-tests its cells,
// hands the mouse to them through the Cell* operations and fires their click events.
//
// The base of the scrolling view, the table view and every list view; plain instances serve as
// separator lines and as the reorderable list's drag image.
#pragma once
#include <vector>

#include "StateBtn.h"

class TPanelDB;
typedef std::function<void(TPanelDB* Sender, TCanvas* pCanvas, TRect rtBKG)> NotifyPaint;

class TPanelDB : public TPanel {
  friend class TStateBtn;

 public:
  explicit TPanelDB(TComponent* Owner);
  ~TPanelDB() override;
  UnicodeString ClassName() const override { return u"TPanelDB"; }

  // Draws the background; run once per size, then the cached copy is used.
  NotifyPaint OnDrawBKG;
  // Draws over the background, before the cells, on every paint.
  NotifyPaint OnPaintBKG;

  // Deletes every top-level cell (with its children).
  void ClearCells();
  // The cell under pt (a child cell when pt lies on one), first in list order; null when none.
  TStateBtn* CellAt(TPoint pt);
  const std::vector<TStateBtn*>& Cells() const { return FCells; }
  // The off-screen canvas (null before the first paint) and the cached background (null until
  // one is drawn).
  TCanvas* MemCanvas() const { return FMemValid ? FMemCanvas : nullptr; }
  TBitmap* BackCache() const { return FBackCache; }
  // The content rectangle: zero here, kept by the scrolling view.
  TRect ViewRect() const { return FViewRect; }

  void Paint() override;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;
  virtual void CellMouseDown(TStateBtn* cell, bool left, TPoint pt) {}
  virtual void CellMouseUp(TStateBtn* hover, TStateBtn* pressed, TPoint pt, bool left) {}
  // cell may be null (empty space, or (-1, -1) when the pointer leaves).
  virtual void CellMouseMove(TStateBtn* cell, TPoint pt) {}
  virtual void CellMouseLeave() {}
  virtual void PaintBackground(TCanvas* canvas);
  virtual void PaintCells(TCanvas* canvas);

  void DblClick() override;
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
  void MouseMove(TShiftState s, int x, int y) override;
  void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;

  // The off-screen canvas, whether or not its surface exists yet (its font stays with it).
  TCanvas* OffscreenCanvas() const { return FMemCanvas; }
  // The off-screen surface at the control's size, made again.
  void RemakeSurface();
  // Copies r of the off-screen surface onto the window at once (within the content rectangle
  // when there is one, so that it stays off the title and bottom controls).
  void CopyToWindow(const TRect& r);

  // Top-level cells in painting and hit-test order; derived classes append to it.
  std::vector<TStateBtn*> FCells;
  // The cell under the pointer at the last press (null after the release) and at the last move.
  TStateBtn* FPressedCell = nullptr;
  TStateBtn* FHoverCell = nullptr;
  // True after a left press, false after a right one; the release leaves it.
  bool FLeftPressed = false;
  TRect FViewRect;

 private:
  // A cell going away: a pressed or hovered pointer to it becomes null.
  void ForgetCell(TStateBtn* c);
  void FreeSurface();
  bool FMemValid = false;
  HDC FMemDC = nullptr;
  HBITMAP FMemBitmap = nullptr;
  bool FBackValid = false;
  TCanvas* FMemCanvas;
  TBitmap* FBackCache = nullptr;
  // Counts cells deleted, so that a handler that deleted some is noticed.
  unsigned FCellsGone = 0;
};

// For the layout loader (RegisterSkinControls).
void RegisterPanelDBLayout();
