/*
 * Connects the table view's events to virtual methods, builds the row cells with their icons, and
 * keeps the pressed and hovered marks in step with the mouse. MakeCell supplies the cell for a row
 * and restores its marks from IndSel and IndFocus, which the mouse methods update. Those methods
 * change the marks and repaint first, then fire the event. A timer scrolls while a dragged row is
 * held outside the rows; moves switch it on and off, and a button release stops it.
 */
#include "ListViewBase.h"

#include "LayoutValues.h"

namespace {
const unsigned kDragScrollMs = 100;
enum : int { kToUnit = 11 };
}  // namespace

TListViewBase::TListViewBase(TComponent* Owner) : TTableView(Owner) {
  // Each lambda makes its virtual call when the event fires, not now, so overrides of a class
  // whose constructor has yet to run are still reached.
  OnDrawBKG = [this](TPanelDB* s, TCanvas* c, TRect r) { DrawBKG(s, c, r); };
  OnTitle = [this](TTableView* s) { return CreateTitle(s); };
  OnBottom = [this](TTableView* s) { return CreateBottom(s); };
  OnCellHgt = [this](TTableView* s, int row) { return CellHeight(s, row); };
  OnClickL = [this](TStateBtn* c, TPoint pt) { return ClickL(c, pt); };
  OnClickLP = [this](TStateBtn* c, TPoint pt) { return ClickLP(c, pt); };
  OnClickR = [this](TStateBtn* c, TPoint pt) { return ClickR(c, pt); };
  OnClickRP = [this](TStateBtn* c, TPoint pt) { return ClickRP(c, pt); };
  OnMDCell = [this](TTableView* s, int row) { return MakeCell(s, row); };
  OnMDNum = [this](TTableView* s) { return RowCount(s); };
  OnMDTop = [this](TTableView* s) { return ScrollAboveTop(s); };
  OnMDBottom = [this](TTableView* s) { return ScrollBelowBottom(s); };
  OnMDMOV = [this](TStateBtn* src, TStateBtn* des, TPoint pt) { return DragMove(src, des, pt); };
  OnDrawCell = [this](TStateBtn* c, int state, TRect r, TCanvas* cv) { DrawCell(c, state, r, cv); };
  OnCellData = [this](TStateBtn* c) { return CellData(c); };
  OnCellLClick = [this](TStateBtn* c) { CellLClick(c); };
  OnCellRClick = [this](TStateBtn* c) { CellRClick(c); };
  OnCellLDClick = [this](TStateBtn* c) { CellLDClick(c); };
  OnDrawIcon = [this](TStateBtn* c, int state, TRect r, TCanvas* cv) { DrawIcon(c, state, r, cv); };
  OnIconData = [this](TStateBtn* c) { return IconData(c); };
  OnIconsNum = [this](TStateBtn* c) { return IconsNum(c); };
  OnIconsBounds = [this](TStateBtn* c, TRect& r) { return IconsBounds(c, r); };
  OnIconLClick = [this](TStateBtn* c) { IconLClick(c); };
  OnIconRClick = [this](TStateBtn* c) { IconRClick(c); };
  OnIconLDClick = [this](TStateBtn* c) { IconLDClick(c); };
  FScrollTimer = new TTimer(nullptr);
  // The timer has no owner, so the destructor deletes it; it stays off until a drag needs it.
  FScrollTimer->SetEnabled(false);
  FScrollTimer->SetInterval(kDragScrollMs);
  FScrollTimer->SetOnTimer([this](TObject*) { ScrollTick(); });
}

TListViewBase::~TListViewBase() { delete FScrollTimer; }

void TListViewBase::SetFontSize(int size) {
  Canvas()->Font()->SetSize(size);
  OffscreenCanvas()->Font()->SetSize(size);
}

void TListViewBase::FillIcon(TStateBtn* icon) {
  // Data comes before bounds, so the bounds handler can rely on what the data handler stored in
  // the icon.
  vcl::FireEvent(OnIconData, icon);
  if (OnIconsBounds) {
    TRect r;
    OnIconsBounds(icon, r);
    icon->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  }
}

// Returns the cell's pointer as an integer, or 0 for a row outside the list. A cell that already
// exists for the row is filled again rather than rebuilt.
intptr_t TListViewBase::MakeCell(TTableView*, int row) {
  if (row < 0 || row > Count() - 1) return 0;
  TStateBtn* cell = CellOfRow(row);
  if (!cell) {
    cell = new TStateBtn(this);
    // The handlers are copied into the cell here, so replacing an event later does not reach cells
    // already made.
    cell->OnNotifyDraw = OnDrawCell;
    cell->OnClick = OnCellLClick;
    cell->OnClickR = OnCellRClick;
    cell->OnDBClick = OnCellLDClick;
    // Set before the icons are counted, because the OnIconsNum handler can tell the row only from
    // the cell.
    cell->Index = row;
    int n = OnIconsNum ? OnIconsNum(cell) : 0;
    for (int j = 0; j < n; ++j) {
      auto* icon = new TStateBtn(this);
      icon->OnNotifyDraw = OnDrawIcon;
      icon->OnClick = OnIconLClick;
      icon->OnClickR = OnIconRClick;
      icon->OnDBClick = OnIconLDClick;
      icon->Index = j;
      // The icon joins its row before it is filled, so its handlers can reach the row through
      // Parent, which is also how IsIcon recognises it.
      cell->AddChild(icon);
      if (!IconChange) FillIcon(icon);
    }
  }
  cell->Index = row;
  vcl::FireEvent(OnCellData, cell);
  // Filled after the row's own data, so icon handlers can read it. With IconChange off, icons are
  // filled once, before OnCellData first runs for the new cell, and must not depend on that data.
  if (IconChange)
    for (TStateBtn* icon : cell->Children()) FillIcon(icon);
  cell->Down = IndSel == row;
  cell->Enter = IndFocus == row;
  return reinterpret_cast<intptr_t>(cell);
}

void TListViewBase::CellMouseDown(TStateBtn* cell, bool left, TPoint pt) {
  if (!cell) return;
  if (left || RightCellChange) {
    TStateBtn* target = cell;
    // A press on an icon marks the icon and selects the row it sits on.
    if (IsIcon(cell) && (left || RightIconChange)) {
      cell->Down = true;
      target = cell->Parent();
    }
    // Walks a copy, so a change to FCells during a repaint does not upset the loop.
    for (TStateBtn* row : std::vector<TStateBtn*>(FCells)) {
      if (row == target) {
        row->Down = true;
        IndSel = row->Index;
        row->Paint(nullptr);
      } else if (row->Down) {
        row->Down = false;
        row->Enter = false;
        row->Paint(nullptr);
      }
    }
  }
  // Fires for a right press even when RightCellChange is off and the selection stays as it was.
  vcl::FireEvent(left ? OnClickL : OnClickR, cell, pt);
}

void TListViewBase::CellMouseUp(TStateBtn* hover, TStateBtn* pressed, TPoint pt, bool left) {
  if (IsIcon(pressed) && (left || RightIconChange)) {
    pressed->Down = false;
    pressed->Enter = false;
    pressed->Paint(nullptr);
  }
  // The event gets the cell under the pointer at release, which may differ from the one pressed.
  vcl::FireEvent(left ? OnClickLP : OnClickRP, hover, pt);
  FScrollTimer->SetEnabled(false);
}

void TListViewBase::CellMouseMove(TStateBtn* cell, TPoint pt) {
  if (!cell) IndFocus = -1;
  if (cell != FHoverCell && IsIcon(FHoverCell)) {
    FHoverCell->Enter = false;
    FHoverCell->Paint(nullptr);
  }
  TStateBtn* target = cell;
  // An icon under the pointer is marked together with its row, and IndFocus takes the row's
  // number.
  if (IsIcon(cell)) {
    cell->Enter = true;
    target = cell->Parent();
  }
  if (target != FHoverCell) {
    for (TStateBtn* row : std::vector<TStateBtn*>(FCells)) {
      if (row == target) {
        row->Enter = true;
        IndFocus = row->Index;
        row->Paint(nullptr);
      } else if (row->State == controls::StateHover) {
        row->Enter = false;
        row->Paint(nullptr);
      }
    }
  }
  if (FLeftPressed) vcl::FireEvent(OnMDMOV, FPressedCell, cell, pt);
  FLastPt = pt;
  // Only a drag that began on a row scrolls, not one that began on an icon. The timer runs while
  // the pointer is outside the view or over no cell, and the first move back onto a cell stops it.
  bool dragging = FLeftPressed && FPressedCell && !IsIcon(FPressedCell);
  FScrollTimer->SetEnabled(dragging && (!PtInRect(FViewRect, pt) || !cell));
}

// Row numbers serve as unit positions: every list of the program has rows of one height.
void TListViewBase::ScrollTick() {
  // A negative coordinate scrolls up, any other position down: with top row 4, a pointer at y -3
  // asks for row 3, one below the rows for row 5.
  if (FLastPt.X < 0 || FLastPt.Y < 0) ScrollTo(kToUnit, GetTopRow() - 1);
  else ScrollTo(SB_LINEDOWN, GetTopRow() + 1);
}

void TListViewBase::AfterScroll() {
  // The rows have moved under a pointer that may be still, so the old hover mark is taken off.
  if (FHoverCell && FHoverCell->Enter) {
    FHoverCell->Enter = false;
    FHoverCell->Paint(nullptr);
  }
}

void RegisterListViewBaseLayout() {
  vcl::RegisterPropertySetter([](TComponent* c, const std::string& key, const vcl::TLayoutValue& v) {
    // No class is registered here; the cast lets these properties apply to every list derived from
    // this one. False tells that the key or value was not taken.
    auto* l = dynamic_cast<TListViewBase*>(c);
    bool on;
    if (!l || !vcl::LayoutBool(v, on)) return false;
    if (key == "RightCellChange") return l->RightCellChange = on, true;
    if (key == "RightIconChange") return l->RightIconChange = on, true;
    if (key == "IconChange") return l->IconChange = on, true;
    return false;
  });
}
