/*
 * Maps a scroll position in units to a first row and a pixel offset, and shows the rows through a
 * small ring of reused row objects. RefreshRows builds all of it from the owner's callbacks:
 * heights, units, scroll range, then objects. Every later scroll runs through ScrollChanged, which
 * finds the row, and Relayout, which turns the ring and has only the newly exposed rows filled.
 * Throughout, FFirstVisible equals FFirstCellRow + FVisibleIndex; a change to one of the three has
 * to keep that sum.
 */
#include "TableViewUnit.h"

#include <algorithm>
#include <cstdlib>

#include "LayoutValues.h"

namespace {
// Codes of RefreshRows and ScrollTo besides the scroll codes.
enum : int { kStayAtTop = 10, kToUnit = 11, kToTop = 12, kToBottom = 13 };
}  // namespace

TTableView::TTableView(TComponent* Owner) : TScrollView(Owner) {
  OnChangeSBPos = [this](TObject* s, int16_t code, int pos) { ScrollChanged(s, code, pos); };
  OnChangeSize = [this](TObject*, TRect r) { SizeChanged(r); };
  OnHgtTitle = [this](TObject*) { return FTitle ? FTitle->Height() : 0; };
  OnHgtBottom = [this](TObject*) { return FBottom ? FBottom->Height() : 0; };
  OnMouseWheel = [this](TObject*) {
    AfterScroll();
    return 0;
  };
}

TTableView::~TTableView() { ClearRows(); }

void TTableView::ClearRows() {
  FAtTop = FAtBottom = false;
  FTotalUnits = FPageUnits = FTopUnit = 0;
  FCount = FCellCount = FFirstCellRow = FFirstVisible = FVisibleIndex = 0;
  FSpare = 1;
  FUnit = -1;
  FSpareOffset = FFirstOffset = 0;
  FHeights.clear();
  FUnitEnds.clear();
  FRefill.clear();
  ClearCells();
  delete FTitle;
  FTitle = nullptr;
  delete FBottom;
  FBottom = nullptr;
}

int TTableView::ViewHeight() const {
  return Height() - (FTitle ? FTitle->Height() : 0) - (FBottom ? FBottom->Height() : 0);
}

TStateBtn* TTableView::CellOfRow(int row) const {
  int k = row - FFirstCellRow;
  return k >= 0 && k < int(FCells.size()) ? FCells[size_t(k)] : nullptr;
}

int TTableView::LastVisibleRow() const {
  // FFirstOffset is zero or negative, the part of the first row scrolled out. With a view of 100,
  // an offset of -10 and rows of 40, the sums are 30, 70 and 110, so the answer is three past the
  // first row.
  int a = FFirstOffset, h = FViewRect.Height(), k = 0;
  for (; FFirstVisible + k < FCount; ++k) {
    a += FHeights[size_t(FFirstVisible + k)];
    if (a >= h) return FFirstVisible + k + 1;
  }
  return FFirstVisible + k;
}

// A view of no height yet (refreshed before it is laid out) takes the lowest row as its unit
// and a page of no units, where the rule below would divide by zero.
void TTableView::ComputeUnits() {
  int v = ViewHeight();
  int m = *std::min_element(FHeights.begin(), FHeights.end());
  // Rows all higher than the view would make a page of no units, so a smaller unit is taken:
  // lowest row 250 in a view of 100 gives 150 % 100 = 50.
  if (v > 0 && m > v) m = (m - v) % v;
  m = std::max(1, m);
  FUnit = (HgtSmall != -1 && HgtSmall < m) ? std::max(1, HgtSmall) : m;
  FUnitEnds.reserve(FHeights.size());
  int sum = 0;
  for (int h : FHeights) {
    // Rounded up, so that a row has at least one unit: 50 pixels at a unit of 20 make 3.
    sum += (h + FUnit - 1) / FUnit;
    FUnitEnds.push_back(sum);
  }
  FTotalUnits = sum;
  int visible = 0;
  if (v <= 0) {
    FPageUnits = 0;
  } else {
    int64_t pixels = 0;
    size_t i = 0;
    for (; i < FHeights.size() && pixels < v; ++i) pixels += FHeights[i];
    // When the rows together don't fill the view, the page equals the total and the last position
    // is 0.
    if (pixels >= v) {
      visible = v / m;
      FPageUnits = v / FUnit;
    } else {
      visible = FCount;
      FPageUnits = FTotalUnits;
    }
  }
  // Uses the lowest row, the worst case: a view of 100 with rows of 30 gives 3 + 2 = 5 objects.
  // HgtSmall makes the unit finer without adding objects.
  FCellCount = visible + 2;
}

bool TTableView::RefreshRows(int rowToShow, int code, int pos) {
  ClearRows();
  auto failed = [this] {
    FCount = 0;
    FHeights.clear();
    IndSel = -1;
    SetScroll(0, 0, 0);
    Repaint();
    return false;
  };
  // Title and bottom come before the heights because ComputeUnits works with ViewHeight, which
  // subtracts them.
  if (OnTitle)
    if ((FTitle = reinterpret_cast<TControl*>(OnTitle(this)))) FTitle->SetParent(this);
  if (OnBottom)
    if ((FBottom = reinterpret_cast<TControl*>(OnBottom(this)))) FBottom->SetParent(this);
  if (!OnCellHgt || !OnMDNum || !OnMDCell) return failed();
  FCount = int(OnMDNum(this));
  if (FCount < 1) return failed();
  FHeights.reserve(size_t(FCount));
  for (int i = 0; i < FCount; ++i) {
    intptr_t h = OnCellHgt(this, i);
    // One height below 1 gives up the whole list.
    if (h < 1) return failed();
    FHeights.push_back(int(h));
  }
  ComputeUnits();
  SetScroll(FTotalUnits, FPageUnits, FTopUnit);
  // k can pass the last row: 3 rows that all fit ask for objects 0 to 4. The owner's OnMDCell has
  // to accept such indexes, here and when Relayout refills.
  for (int k = 0; k < FCellCount; ++k)
    if (auto* cell = reinterpret_cast<TStateBtn*>(OnMDCell(this, k))) FCells.push_back(cell);
  vcl::FireEvent(OnChange, this);
  // A row past the end (the place kept after rows went) shows the last one.
  if (rowToShow != -1) ShowRow(std::min(std::max(rowToShow, 0), FCount - 1));
  else if (code != kStayAtTop) ScrollTo(code, pos);
  else Relayout(MoveReset, 0);
  return true;
}

void TTableView::ScrollTo(int code, int pos) {
  int unit = code == kToTop ? 0 : code == kToBottom ? FTotalUnits - FPageUnits : pos;
  ScrollChanged(this, int16_t(code), unit);
  SetScroll(FTotalUnits, FPageUnits, FTopUnit);
}

void TTableView::ShowRow(int row) {
  if (row < 0 || row > FCount - 1) return;
  // A row starts at the unit where the row before it ends. With ends 3, 5, 9, row 2 starts at 5,
  // and ScrollChanged's upper_bound turns 5 back into row 2.
  ScrollTo(kToUnit, row == 0 ? 0 : FUnitEnds[size_t(row - 1)]);
}

void TTableView::ScrollChanged(TObject*, int16_t code, int pos) {
  pos = std::max(0, std::min(pos, FTotalUnits - FPageUnits));
  // Only a further step up when already at the top is reported to the owner; the scroll that
  // arrives there merely sets the flag. The bottom works alike.
  if (FAtTop && (code == SB_LINEUP || code == SB_PAGEUP)) {
    vcl::FireEvent(OnMDTop, this);
    return;
  }
  if (FAtBottom && (code == SB_LINEDOWN || code == SB_PAGEDOWN)) {
    vcl::FireEvent(OnMDBottom, this);
    return;
  }
  if (pos > FTotalUnits) return;
  FAtTop = pos == 0;
  FAtBottom = pos == FTotalUnits - FPageUnits;
  int r = 0;
  auto it = std::upper_bound(FUnitEnds.begin(), FUnitEnds.end(), pos);
  if (it != FUnitEnds.end()) r = int(it - FUnitEnds.begin());
  // The units scrolled into row r, as pixels. As heights are rounded up to units, this is always
  // less than the row's height: 50 pixels at unit 20 go to -40 at most.
  FFirstOffset = -(pos - (r == 0 ? 0 : FUnitEnds[size_t(r - 1)])) * FUnit;
  // FTopUnit still holds the old position here, which is why it is assigned at the end.
  Move kind = std::abs(FTopUnit - pos) >= FPageUnits + 2 ? MoveJump : pos > FTopUnit ? MoveDown : MoveUp;
  if (r == FFirstVisible) {
    Repaint();
  } else {
    int n = std::abs(FFirstVisible - r);
    FFirstVisible = r;
    Relayout(kind, n);
  }
  FTopUnit = pos;
}

void TTableView::Refill(int row) { FRefill.push_back(row); }

void TTableView::Relayout(Move kind, int n) {
  int objects = int(FCells.size());
  bool all = false;
  switch (kind) {
    case MoveReset:
      FFirstVisible = FFirstCellRow = FVisibleIndex = FSpareOffset = 0;
      break;
    case MoveUp:
      if (FVisibleIndex - n >= 0) {
        FVisibleIndex -= n;
      } else {
        int s = n - FVisibleIndex;
        FFirstCellRow -= s;
        FVisibleIndex = 0;
        if (s >= objects) {
          all = true;
        } else {
          // Objects from the end move to the front. Six objects on rows 2 to 7 with row 3 first,
          // moved up by 3, give s = 2: they now cover 0 to 5 and only 0 and 1 are filled.
          std::rotate(FCells.begin(), FCells.end() - s, FCells.end());
          for (int k = 0; k < s; ++k) Refill(FFirstCellRow + k);
        }
      }
      break;
    case MoveDown:
      // One object is kept on the row above the view, so turning back by one row needs no filling.
      // From rows 0 to 5 with row 0 first, moving down 3 gives s = 2: the objects cover 2 to 7,
      // row 3 is first, and 6 and 7 are filled.
      if (FVisibleIndex + n <= FSpare && FVisibleIndex != 1) {
        FVisibleIndex += n;
      } else {
        int s = FVisibleIndex < FSpare ? n - (FSpare - FVisibleIndex) : n;
        FFirstCellRow += s;
        FVisibleIndex = FSpare;
        if (s >= objects) {
          all = true;
        } else {
          std::rotate(FCells.begin(), FCells.begin() + s, FCells.end());
          for (int k = objects - s; k < objects; ++k) Refill(FFirstCellRow + k);
        }
      }
      break;
    case MoveJump:
      FFirstCellRow = FFirstVisible;
      FVisibleIndex = 0;
      all = true;
      break;
  }
  if (all)
    for (int k = 0; k < objects; ++k) Refill(FFirstCellRow + k);
  // The kept row's height, by which PaintCells starts higher.
  if (kind == MoveJump) FSpareOffset = 0;
  else FSpareOffset = FVisibleIndex >= 1 && FFirstVisible >= 1 ? -FHeights[size_t(FFirstVisible - 1)] : 0;
  // The owner finds each object with CellOfRow and fills it.
  std::vector<int> rows;
  // The list is taken over before the callbacks, so one that clears FRefill can't disturb the
  // loop.
  rows.swap(FRefill);
  for (int row : rows)
    if (OnMDCell) OnMDCell(this, row);
  Repaint();
  FRefill.clear();
  vcl::FireEvent(OnChange, this);
}

// Objects past the last row show nothing and take no room, so that no stale one is hit.
void TTableView::PaintCells(TCanvas* canvas) {
  int y = FViewRect.Top + FFirstOffset + FSpareOffset;
  for (size_t k = 0; k < FCells.size(); ++k) {
    TStateBtn* cell = FCells[k];
    int row = FFirstCellRow + int(k);
    if (row > FCount - 1) {
      cell->SetBounds(0, 0, 0, 0);
      continue;
    }
    int h = FHeights[size_t(row)];
    // Bounds are renewed on each paint, so they follow the scroll only once the view has been
    // painted.
    cell->SetBounds(FViewRect.Left, y, FViewRect.Width(), h);
    cell->Paint(canvas);
    y += h;
  }
}

void RegisterTableViewLayout() {
  vcl::RegisterPropertySetter([](TComponent* c, const std::string& key, const vcl::TLayoutValue& v) {
    auto* t = dynamic_cast<TTableView*>(c);
    int n;
    if (!t || !vcl::LayoutInt(v, n)) return false;
    if (key == "IndSel") return t->IndSel = n, true;
    if (key == "HgtSmall") return t->HgtSmall = n, true;
    return false;
  });
}
