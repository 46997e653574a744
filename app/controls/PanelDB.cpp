/*
 * Paints a panel through an off-screen surface and routes the mouse to the cells it owns. Paint
 * stacks the cached background, the OnPaintBKG drawing and the cells, then copies the result to
 * the window. The mouse methods find a cell by hit test, call the Cell* hooks and keep the pressed
 * and hovered cells, from which clicks are decided. Hooks may delete cells, so the stored pointers
 * are cleared through ForgetCell and the deletion count exposes stale local ones.
 */
#include "PanelDB.h"

TPanelDB::TPanelDB(TComponent* Owner) : TPanel(Owner) {
  SetParentColor(false);
  Ctl3D = false;
  ParentCtl3D = false;
  DoubleBuffered = true;
  FMemCanvas = new TCanvas;
  FMemCanvas->Font()->SetName(u"Tahoma");
}

// The cells go while the panel's fields are still alive, and the canvas goes last because
// FreeSurface detaches the DC from it.
TPanelDB::~TPanelDB() {
  delete FBackCache;
  FBackCache = nullptr;
  ClearCells();
  FreeSurface();
  delete FMemCanvas;
}

void TPanelDB::CreateParams(TCreateParams& p) { TPanel::CreateParams(p); }

void TPanelDB::CreateWnd() { TPanel::CreateWnd(); }

void TPanelDB::ClearCells() {
  std::vector<TStateBtn*> gone;
  // The list is emptied before the first delete, so code run by a cell's destructor never finds a
  // half-deleted list.
  gone.swap(FCells);
  for (TStateBtn* c : gone) delete c;
}

void TPanelDB::ForgetCell(TStateBtn* c) {
  ++FCellsGone;
  if (FPressedCell == c) FPressedCell = nullptr;
  if (FHoverCell == c) FHoverCell = nullptr;
}

TStateBtn* TPanelDB::CellAt(TPoint pt) {
  for (TStateBtn* c : FCells)
    if (TStateBtn* hit = c->HitTest(pt)) return hit;
  return nullptr;
}

// The canvas lets go of the DC first, and the DC goes before the bitmap because GDI does not
// delete a bitmap still selected into one. Safe to repeat, as the handles end up null.
void TPanelDB::FreeSurface() {
  if (FMemCanvas) FMemCanvas->SetHandle(nullptr);
  if (FMemDC) DeleteDC(FMemDC);
  if (FMemBitmap) DeleteObject(FMemBitmap);
  FMemDC = nullptr;
  FMemBitmap = nullptr;
  FMemValid = false;
}

void TPanelDB::RemakeSurface() {
  FreeSurface();
  FMemDC = CreateCompatibleDC(nullptr);
  FMemBitmap = CreateCompatibleBitmap(FMemDC, Width(), Height());
  SelectObject(FMemDC, FMemBitmap);
  FMemCanvas->SetHandle(FMemDC);
  FMemValid = true;
}

void TPanelDB::CopyToWindow(const TRect& r) {
  if (!FMemValid || !Showing()) return;
  TRect c = r.Intersect(ClientRect());
  if (!FViewRect.IsEmpty()) c = c.Intersect(FViewRect);
  if (c.IsEmpty()) return;
  BitBlt(Canvas()->Handle(), c.Left, c.Top, c.Width(), c.Height(), FMemDC, c.Left, c.Top, SRCCOPY);
}

void TPanelDB::Paint() {
  if (!FMemValid || !FMemCanvas) RemakeSurface();
  PaintBackground(FMemCanvas);
  vcl::FireEvent(OnPaintBKG, this, FMemCanvas, TRect(0, 0, Width(), Height()));
  PaintCells(FMemCanvas);
  BitBlt(Canvas()->Handle(), 0, 0, Width(), Height(), FMemDC, 0, 0, SRCCOPY);
}

void TPanelDB::PaintBackground(TCanvas* canvas) {
  int w = Width(), h = Height();
  TRect r(0, 0, w, h);
  // Size alone decides whether the cache serves.
  if (FBackCache && FBackCache->Width() == w && FBackCache->Height() == h) {
    canvas->CopyRect(r, FBackCache->Canvas(), r);
    return;
  }
  FBackValid = false;
  if (OnDrawBKG) {
    vcl::FireEvent(OnDrawBKG, this, canvas, r);
  } else {
    canvas->Brush()->Style = bsSolid;
    canvas->Brush()->Color = Color();
    canvas->FillRect(r);
  }
  if (!FBackCache) FBackCache = new TBitmap;
  FBackCache->SetSize(w, h);
  // Copied before OnPaintBKG and the cells draw, so the cache holds the bare background.
  FBackCache->Canvas()->CopyRect(r, canvas, r);
  FBackValid = true;
}

void TPanelDB::PaintCells(TCanvas* canvas) {
  // Walks a copy, so a cell added during painting does not upset the loop.
  for (TStateBtn* c : std::vector<TStateBtn*>(FCells)) c->Paint(canvas);
}

void TPanelDB::DblClick() {
  if (FHoverCell && FLeftPressed && FHoverCell->OnDBClick) vcl::FireEvent(FHoverCell->OnDBClick, FHoverCell);
  TPanel::DblClick();
}

void TPanelDB::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
  TPanel::MouseDown(b, s, x, y);
  TPoint pt(x, y);
  TStateBtn* cell = CellAt(pt);
  if (!cell) return;
  // Taken before the hook, so that a hook deleting the cell leaves no pointer to it.
  FPressedCell = cell;
  if (b == mbMiddle) return;
  FLeftPressed = b == mbLeft;
  CellMouseDown(cell, b == mbLeft, pt);
}

void TPanelDB::MouseMove(TShiftState s, int x, int y) {
  TPanel::MouseMove(s, x, y);
  TPoint pt(x, y);
  TStateBtn* cell = CellAt(pt);
  // FHoverCell still names the previous cell while the hook runs, so the hook can compare old and
  // new.
  unsigned gone = FCellsGone;
  CellMouseMove(cell, pt);
  // The hook deleted cells: the hover is whichever cell lies under the pointer now.
  if (gone != FCellsGone) cell = CellAt(pt);
  FHoverCell = cell;
}

void TPanelDB::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
  TPanel::MouseUp(b, s, x, y);
  TPoint pt(x, y);
  if (b != mbMiddle) CellMouseUp(FHoverCell, FPressedCell, pt, b == mbLeft);
  // Read after the hook, which may have deleted the cell, and cleared before the event, so the
  // click handler runs with no press pending. A click needs press and release on the same cell.
  TStateBtn* cell = FPressedCell;
  FPressedCell = nullptr;
  if (cell && cell == FHoverCell) vcl::FireEvent(FLeftPressed ? cell->OnClick : cell->OnClickR, cell);
}

void TPanelDB::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_SIZE: RemakeSurface(); return;
    // Claims the erase as done, since Paint covers the whole window; erasing first would flicker.
    case WM_ERASEBKGND: m.Result = 1; return;
    case CM_MOUSELEAVE:
      CellMouseMove(nullptr, TPoint(-1, -1));
      CellMouseLeave();
      FHoverCell = nullptr;
      // A press held by this panel goes on outside it (a row dragged below a list).
      if (!MouseCapture()) FPressedCell = nullptr;
      return;
    default: TPanel::Dispatch(m);
  }
}

void RegisterPanelDBLayout() {
  vcl::RegisterLayoutClass("TPanelDB", [](TComponent* o) { return new TPanelDB(o); });
}
