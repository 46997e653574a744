/*
 * Keeps a list of captioned items and lets the user toggle, delete and reorder them. The items
 * live on the heap in FItems, and row cells only borrow their pointers, so a change to the vector
 * is followed by a rebuild of the rows. Laying out a row's two icons also sets the text column
 * that drawing the caption uses. A drag starts with a picture of the pressed row, goes on through
 * DragMove and ScrollBelowBottom, which share FDragSource, FDropTarget and FLineRect, and ends in
 * ClickLP, which moves the item and resets that state.
 */
#include "ListViewMove.h"

#include <algorithm>

using namespace controls;

namespace {

// The list's ground and frame (also the lines above and below the rows); row backgrounds by
// state (normal shows the ground); the captions; the drop line's two pattern colours; the
// drag image's opacity.
const TColor kGround = 0x002F2A27, kFrame = 0x00171717;
const TColor kRow[3] = {0x002F2A27, 0x00504943, 0x00000000};
const TColor kText = 0x00BDAA9C;
const TColor kDropLight = 0x00918D8C, kDropDark = 0x00151312;
const uint8_t kGhostAlpha = 100;
const int kRowHeight = 18, kIconMargin = 5, kTextPad = 4;
enum : int { kStayAtTop = 10 };

// The drag image: it lies under the pointer, which stays with the list beneath it.
class TDragGhost : public TPanelDB {
 public:
  using TPanelDB::TPanelDB;
  // HTTRANSPARENT passes the hit test on to the window beneath in the same thread. Without it the
  // ghost would take the mouse messages and the list would lose the drag.
  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_NCHITTEST) {
      m.Result = HTTRANSPARENT;
      return;
    }
    TPanelDB::Dispatch(m);
  }
};

}  // namespace

TListViewMove::TListViewMove(TComponent* Owner) : TListViewBase(Owner) {
  // Light pixels on one diagonal and dark ones on the other make a checkerboard, which
  // FillDropLine tiles along the line as a brush.
  FDropPattern = new TBitmap;
  FDropPattern->SetSize(2, 2);
  TCanvas* p = FDropPattern->Canvas();
  p->SetPixel(0, 0, kDropLight);
  p->SetPixel(1, 1, kDropLight);
  p->SetPixel(1, 0, kDropDark);
  p->SetPixel(0, 1, kDropDark);
  FDragImage = new TBitmap;
  FGhost = new TDragGhost(this);
  FGhost->SetParent(this);
  FGhost->OnPaintBKG = [this](TPanelDB* g, TCanvas* c, TRect) { PaintGhost(g, c); };
  FGhost->SetVisible(false);
  RightCellChange = true;
}

TListViewMove::~TListViewMove() {
  // The ghost goes first because its paint handler reads FDragImage.
  delete FGhost;
  delete FDropPattern;
  delete FDragImage;
  for (tagDataInfo* d : FItems) delete d;
}

// The strips are borrowed and must outlive their use here. The first two reach an icon when
// IconData fills it, while firstOn is looked up at each draw.
void TListViewMove::SetImages(TGraphic* second, TGraphic* first, TGraphic* firstOn) {
  FImgSecond = second;
  FImgFirst = first;
  FImgFirstOn = firstOn;
}

const tagDataInfo* TListViewMove::Item(int index) const {
  return index >= 0 && index < int(FItems.size()) ? FItems[size_t(index)] : nullptr;
}

tagDataInfo* TListViewMove::ItemOf(const TStateBtn* row) const { return row ? static_cast<tagDataInfo*>(row->Data()) : nullptr; }

void TListViewMove::RefreshKeeping(int index, int otherwise) {
  RefreshRows(IsRowVisible(index) ? GetTopRow() : otherwise, kStayAtTop, -1);
}

void TListViewMove::InsertItem(const UnicodeString& caption, bool on, int index, bool select) {
  // With three items, an index of -1 or 9 becomes 3 and appends.
  if (index < 0 || index > int(FItems.size())) index = int(FItems.size());
  FItems.insert(FItems.begin() + index, new tagDataInfo{caption, on});
  if (!select) return;
  IndSel = index;
  RefreshKeeping(index, index);
}

void TListViewMove::DeleteItem(int index, bool refresh) {
  if (index < 0 || index >= int(FItems.size())) return;
  // Asked before the erase, while index still means the item being deleted.
  bool visible = IsRowVisible(index);
  // Cells made earlier still hold this pointer, so a caller that passes refresh as false has to
  // rebuild the rows itself.
  delete FItems[size_t(index)];
  FItems.erase(FItems.begin() + index);
  if (!refresh) return;
  IndSel = -1;
  RefreshRows(visible ? GetTopRow() : std::max(0, index - 1), kStayAtTop, -1);
}

// Here `to` is the final position, counted after the removal: moving 0 to 2 in A B C D gives B C A
// D. No owner event is asked.
void TListViewMove::MoveItem(int from, int to) {
  int last = int(FItems.size()) - 1;
  if (last < 0) return;
  from = std::clamp(from, 0, last);
  to = std::clamp(to, 0, last);
  if (from == to) return;
  tagDataInfo* d = FItems[size_t(from)];
  FItems.erase(FItems.begin() + from);
  FItems.insert(FItems.begin() + to, d);
  IndSel = to;
  RefreshRows(to, kStayAtTop, -1);
}

void TListViewMove::Clear() {
  for (tagDataInfo* d : FItems) delete d;
  FItems.clear();
  RefreshRows(-1, kStayAtTop, -1);
}

void TListViewMove::SetItemState(int index, bool on, bool refresh) {
  if (index < 0 || index >= int(FItems.size())) return;
  FItems[size_t(index)]->On = on;
  if (refresh) RefreshKeeping(index, index);
}

void TListViewMove::DrawBKG(TPanelDB*, TCanvas* canvas, TRect r) {
  canvas->Brush()->Style = bsSolid;
  canvas->Brush()->Color = kGround;
  canvas->FillRect(r);
  canvas->Brush()->Color = kFrame;
  canvas->FrameRect(r);
}

intptr_t TListViewMove::CreateTitle(TTableView*) {
  auto* line = new TPanelDB(this);
  line->SetColor(kFrame);
  line->SetBounds(0, 0, Width(), 1);
  // The integer carries a TControl address, so the cast to that base comes before the conversion.
  return reinterpret_cast<intptr_t>(static_cast<TControl*>(line));
}

intptr_t TListViewMove::CreateBottom(TTableView*) {
  auto* line = new TPanelDB(this);
  line->SetColor(kFrame);
  line->SetBounds(0, Height() - 1, Width(), 1);
  return reinterpret_cast<intptr_t>(static_cast<TControl*>(line));
}

intptr_t TListViewMove::CellHeight(TTableView*, int) { return kRowHeight; }

intptr_t TListViewMove::RowCount(TTableView*) { return intptr_t(FItems.size()); }

// The cell's Index must lie below RowCount; it is not checked here.
int TListViewMove::CellData(TStateBtn* cell) {
  cell->SetData(FItems[size_t(cell->Index)]);
  return 0;
}

int TListViewMove::IconsNum(TStateBtn*) { return 2; }

int TListViewMove::IconData(TStateBtn* icon) {
  icon->SetData(icon->Index == 0 ? FImgFirst : FImgSecond);
  return 0;
}

// Needs the icon's data already set, and icon 0 before icon 1, since FTextWidth is measured from
// FTextLeft. With 48 by 14 strips and a view 200 wide, w is 16 and top is 2; the toggle starts at
// 5, FTextLeft is 21, the delete icon starts at 179 and FTextWidth is 158. A missing strip gives
// an empty rectangle.
int TListViewMove::IconsBounds(TStateBtn* icon, TRect& r) {
  auto* img = static_cast<TGraphic*>(icon->Data());
  int w = img ? img->Width() / 3 : 0, h = img ? img->Height() : 0, top = (kRowHeight - h) / 2, left;
  if (icon->Index == 0) {
    left = kIconMargin;
    FTextLeft = w + kIconMargin;
  } else {
    left = FViewRect.Width() - w - kIconMargin;
    FTextWidth = left - FTextLeft;
  }
  r = TRect(left, top, left + w, top + h);
  return 0;
}

UnicodeString TListViewMove::CutCaption(TCanvas* canvas, const UnicodeString& caption, int room) {
  if (canvas->TextWidth(caption) <= room) return caption;
  // Five characters shrink to three, one, then none, so a very narrow room leaves just the dots.
  UnicodeString s = caption;
  while (!s.empty() && canvas->TextWidth(s) > room) s = FirstCharacters(s, std::max(0, CharacterCount(s) - 2));
  return s + u"...";
}

void TListViewMove::DrawCell(TStateBtn* cell, int state, TRect r, TCanvas* canvas) {
  if (!cell) return;
  canvas->Brush()->Style = bsSolid;
  if (state == StateHover || state == StatePressed) {
    canvas->Brush()->Color = kRow[state];
    canvas->FillRect(r);
  }
  canvas->Brush()->Style = bsClear;
  canvas->Font()->SetColor(kText);
  // A FTextWidth of 158 leaves a room of 150, and a text 100 wide then starts 50 pixels from the
  // row's left edge (21 + 4 + 25). Before the icons are laid out the room is negative and no
  // caption is drawn.
  int room = FTextWidth - 2 * kTextPad;
  const tagDataInfo* item = ItemOf(cell);
  if (room > 0 && item) {
    UnicodeString s = CutCaption(canvas, item->Caption, room);
    canvas->TextOut(r.Left + FTextLeft + kTextPad + (room - canvas->TextWidth(s)) / 2,
                    r.Top + (r.Height() - canvas->TextHeight(s)) / 2, s);
  }
  canvas->Brush()->Style = bsSolid;
}

void TListViewMove::DrawIcon(TStateBtn* icon, int state, TRect r, TCanvas* canvas) {
  auto* own = static_cast<TGraphic*>(icon->Data());
  if (!own || state < 0 || state > 2) return;
  const tagDataInfo* item = ItemOf(icon->Parent());
  TGraphic* strip = icon->Index == 0 && item && item->On ? FImgFirstOn : own;
  if (!strip || strip->Empty()) return;
  // The frame is picked by shifting the whole strip left under the clip: state 2 with 16-pixel
  // frames starts 32 pixels before r.Left. The width comes from the off strip even when the on
  // strip is drawn, so both need equal frames.
  int frame = own->Width() / 3;
  canvas->IntersectClipRect(r);
  canvas->Draw(r.Left - state * frame, r.Top, strip);
  canvas->SelectClipRect(nullptr);
}

// The toggle is drawn in its new look at once.
void TListViewMove::IconLClick(TStateBtn* icon) {
  TStateBtn* row = icon->Parent();
  tagDataInfo* item = ItemOf(row);
  if (!item) return;
  int index = row->Index;
  if (icon->Index == 0) {
    // The item changes before the event fires, so the handler gets the new state and cannot refuse
    // it.
    item->On = !item->On;
    icon->Paint(nullptr);
    vcl::FireEvent(OnItemStateChange, index, item->On);
    return;
  }
  // With no handler set, nothing is deleted.
  if (OnItemDelete && OnItemDelete(index, -1)) {
    DeleteItem(index, true);  // the icon goes with its row
    return;
  }
  // After a refusal the icon lives on, so its hover and pressed flags are cleared to bring back
  // the normal look.
  icon->Enter = false;
  icon->Down = false;
  icon->Paint(nullptr);
  InvalidateRect(icon->GetRect());
}

void TListViewMove::CellLDClick(TStateBtn* cell) {
  if (const tagDataInfo* item = ItemOf(cell)) vcl::FireEvent(OnItemDBLClick, cell->Index, item->On);
}

int TListViewMove::ClickR(TStateBtn* cell, TPoint pt) {
  if (cell && !IsIcon(cell))
    if (const tagDataInfo* item = ItemOf(cell)) vcl::FireEvent(OnItemRightClick, cell->Index, item->On, pt);
  return 0;
}

// Takes the row's picture from the off-screen surface at the press, before any drag is known. The
// ghost gets the row's bounds here; later steps change only its top.
int TListViewMove::ClickL(TStateBtn* cell, TPoint pt) {
  TStateBtn* row = IsIcon(cell) ? cell->Parent() : cell;
  TCanvas* mem = MemCanvas();
  if (!row || !mem) return 0;
  TRect r = row->GetRect();
  FDragImage->SetSize(r.Width(), r.Height());
  FDragImage->Canvas()->CopyRect(TRect(0, 0, r.Width(), r.Height()), mem, r);
  FGhost->SetBoundsRect(r);
  return 0;
}

void TListViewMove::WipeDropLine() {
  if (FLineRect.IsEmpty()) return;
  CopyToWindow(FLineRect);
  FLineRect = TRect();
}

void TListViewMove::FillDropLine(TCanvas* c) {
  if (FLineRect.IsEmpty()) return;
  // The canvas must let go of the pattern after the fill, or later fills would use it too.
  c->Brush()->Bitmap = FDropPattern;
  c->FillRect(FLineRect);
  c->Brush()->Bitmap = nullptr;
}

void TListViewMove::DrawDropLine(const TRect& r) {
  if (r == FLineRect) return;
  WipeDropLine();
  // Recorded even while the list is not showing, so that Paint can draw the line later.
  FLineRect = r;
  if (Showing()) FillDropLine(Canvas());
}

// The window repaints more than a line's row when other things change on it (the drag image
// moving), so the line stands in the paint while the drag shows it.
void TListViewMove::Paint() {
  TListViewBase::Paint();
  FillDropLine(Canvas());
}

// No handler means the move is allowed. A refusal clears only the target, which is enough to make
// ClickLP skip the drop.
void TListViewMove::AskMove() {
  bool allowed = !OnItemMoveIng || OnItemMoveIng(FDragSource, FDropTarget);
  Screen->SetCursor(allowed ? crDrag : crNoDrop);
  if (!allowed) FDropTarget = -1;
}

int TListViewMove::DragMove(TStateBtn* src, TStateBtn* des, TPoint pt) {
  if (IsIcon(src)) return 0;
  if (IsIcon(des)) des = des->Parent();
  // Over another row the drop goes before that row, hence the line along its top edge.
  if (src && des && des != src && PtInRect(FViewRect, pt)) {
    FDragSource = IndSel;
    FDropTarget = des->Index;
    TRect r = des->GetRect();
    DrawDropLine(TRect(r.Left, r.Top, r.Right, r.Top + 2));
    FGhost->SetTop(pt.Y);
    FGhost->Show();
    AskMove();
    FDropAfterLast = false;
    return 0;
  }
  // The target past the last row was set by ScrollBelowBottom and must survive moves outside the
  // rows; pointing at another row again ends it.
  if (FDropAfterLast) return 0;
  FDropTarget = -1;
  WipeDropLine();
  FGhost->Hide();
  if (FDragSource != -1) Screen->SetCursor(crNoDrop);
  if (!src && !des) {
    Screen->SetCursor(crDefault);
    FDragSource = FDropTarget = -1;
  }
  return 0;
}

intptr_t TListViewMove::ScrollBelowBottom(TTableView*) {
  // A drag counts only once DragMove has passed over another row and set the source.
  if (FDragSource == -1) return 0;
  TStateBtn* last = CellOfRow(Count() - 1);
  if (!last || last->Index == IndSel) return 0;
  FDropAfterLast = true;
  FDragSource = IndSel;
  // One past the last row: with five items this is 5, which ClickLP lowers to 4.
  FDropTarget = last->Index + 1;
  TRect r = last->GetRect();
  DrawDropLine(TRect(r.Left, r.Bottom - 2, r.Right, r.Bottom));
  FGhost->SetTop(r.Bottom);
  FGhost->Show();
  AskMove();
  return 0;
}

// The release ends every drag; the list is painted again, which wipes the drop line.
int TListViewMove::ClickLP(TStateBtn*, TPoint) {
  bool moved = false;
  if (FDragSource != -1 && FDropTarget != -1) {
    FGhost->Hide();
    if (OnItemMoveEnd && OnItemMoveEnd(FDragSource, FDropTarget)) {
      // The target was counted with the dragged row still in place. In A B C D E, dropping B (1)
      // before E (4) inserts at 3 and gives A C D B E; an upward move keeps its target.
      int target = FDropTarget > FDragSource ? FDropTarget - 1 : FDropTarget;
      int source = FDragSource;
      // Checked after the handler has run, since it may have changed the list.
      if (source >= 0 && source < int(FItems.size()) && target >= 0 && target < int(FItems.size())) {
        tagDataInfo* d = FItems[size_t(source)];
        FItems.erase(FItems.begin() + source);
        FItems.insert(FItems.begin() + target, d);
        IndSel = target;
      }
      // Emptied before the rebuild, or Paint would draw the line again.
      FLineRect = TRect();
      RefreshRows(GetTopRow(), kStayAtTop, -1);
      moved = true;
    }
  }
  FDragSource = FDropTarget = -1;
  Screen->SetCursor(crDefault);
  FDropAfterLast = false;
  FGhost->Hide();
  // Plain clicks and refused drops also come here.
  if (!moved) {
    FLineRect = TRect();
    Repaint();
  }
  return 0;
}

void TListViewMove::PaintGhost(TPanelDB* ghost, TCanvas* canvas) {
  HDC dc = canvas->Handle();
  SetBkMode(dc, TRANSPARENT);
  TRect r(0, 0, ghost->Width(), ghost->Height());
  // The parent's background is drawn first because the row's picture is blended over it.
  StyleServices()->DrawParentBackground(ghost->Handle(), dc, &r);
  if (FDragImage->Empty()) return;
  // The constant 100 of 255 gives about 39% opacity; per-pixel alpha is not used.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, kGhostAlpha, 0};
  AlphaBlend(dc, 0, 0, r.Width(), r.Height(), FDragImage->Canvas()->Handle(), 0, 0, FDragImage->Width(),
             FDragImage->Height(), blend);
}

void RegisterListViewMoveLayout() {
  vcl::RegisterLayoutClass("TListViewMove", [](TComponent* o) { return new TListViewMove(o); });
}
