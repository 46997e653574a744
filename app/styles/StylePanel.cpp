/*
 * Shows a tree of styles, segments and parts as a flat list of rows and turns mouse and scroll
 * messages into hovering, folding and scrolling. The row list is not stored: NextVisibleItem and
 * PrevVisibleItem walk the tree, TopItem is the item in the first visible row and TopRow is its
 * row in the whole tree. SelectedRow, MarkedRow and HotRow count from TopRow, so moving TopRow
 * means shifting the first two and dropping the hover. Changes to the tree adjust TotalRows, and
 * UpdateScrollBar must follow to bring TopRow back into range.
 */
#include "StylePanel.h"

#include <algorithm>
#include <climits>

#include "MainFormUnit.h"
#include "Startup.h"

namespace {

const int kRowLeft = 4;      // the rows' paint rectangle starts here
const int kRightStrip = 8;   // and ends this far from the right edge

// Climbs the Parent links from the item, so the cost is the item's depth. A null on either side
// gives false.
bool IsAncestorOrSelf(const TCommonItem* maybeAncestor, const TCommonItem* item) {
  for (const TCommonItem* i = item; i; i = i->Parent)
    if (i == maybeAncestor) return true;
  return false;
}

}  // namespace

TStylePanel::TStylePanel(TComponent* AOwner) : TToolpalPanel(AOwner) {}

TStylePanel::~TStylePanel() {
  // Clear stops an audition through the virtual StopAudition; by now only this class's runs.
  TStylePanel::Clear();
  FreeDragTimer();
  // Deleted after Clear, which still asks the edit whether it is visible.
  delete RenameEdit;
  RenameEdit = nullptr;
  delete VolumeBar;
  VolumeBar = nullptr;
}

void TStylePanel::CreateWnd() {
  TToolpalPanel::CreateWnd();
  OnDblClick = [this](TObject*) { DblClick(); };
  OnMouseLeave = [this](TObject* s) { PanelMouseLeave(s); };
  // The window can be created more than once in the control's life; the scroll bar is made the
  // first time and kept.
  if (!m_scrollBar) {
    m_scrollBar = new TSkinScrollBar(nullptr, true);
    m_scrollBar->SetVisible(false);
    m_scrollBar->SetParent(this);
    m_scrollBar->FAssociate = this;
    PlaceScrollBar();
  }
  Canvas()->Font()->SetName(u"Tahoma");
  Canvas()->Font()->Quality = fqClearTypeNatural;
  Canvas()->Font()->SetSize(FontSize9);
  // Comes before Relayout, whose UpdateScrollBar works from VisibleRows.
  ComputeVisibleRows();
  Relayout();
}

void TStylePanel::PlaceScrollBar() {
  if (!m_scrollBar) return;
  m_scrollBar->SetBounds(ClientWidth() - m_scrollBar->Width() - 1, m_headerHeight + 1, m_scrollBar->Width(),
                         std::max(ClientHeight() - m_headerHeight - 2, 0));
}

// A cut-off row at the bottom counts when more than 3 pixels of it show. With rows of 20 pixels, a
// height of 104 gives 6 rows and 103 gives 5.
void TStylePanel::ComputeVisibleRows() {
  int h = ClientHeight() - m_headerHeight - 1;
  VisibleRows = h > 0 ? h / RowHeight + (h % RowHeight > 3 ? 1 : 0) : 0;
}

// The row count and the bar's place depend on the header and client height, so both are renewed
// after the base layout. UpdateScrollBar goes last because it reads VisibleRows.
void TStylePanel::LayoutTitleButtons(TMessage& m) {
  TToolpalPanel::LayoutTitleButtons(m);
  ComputeVisibleRows();
  PlaceScrollBar();
  UpdateScrollBar();
}

// ---- Tree walking ----

TCommonItem* TStylePanel::NextVisibleItem(TCommonItem* item) {
  if (!item) return nullptr;
  // Preorder walk: an unfolded item is followed by its first child.
  if (item->IsUnfold() && !item->Children.empty()) return item->Children.front();
  // Otherwise the next sibling follows, or that of the nearest ancestor that has one; null means
  // the item was the last row.
  for (TCommonItem* i = item; i; i = i->Parent)
    if (i->Next) return i->Next;
  return nullptr;
}

// Mirror of NextVisibleItem: the row above is the deepest last unfolded descendant of the previous
// sibling, or the parent when the item is a first child.
TCommonItem* TStylePanel::PrevVisibleItem(TCommonItem* item) {
  if (!item) return nullptr;
  if (TCommonItem* p = item->Prev) {
    while (p->IsUnfold() && !p->Children.empty()) p = p->Children.back();
    return p;
  }
  return item->Parent;
}

// Counts the rows below the item that its fold state lets show, without the item's own row. A
// folded item gives 0 whatever its children's state.
int TStylePanel::VisibleDescendants(const TCommonItem* item) {
  if (!item || !item->IsUnfold()) return 0;
  int n = 0;
  for (const TCommonItem* c : item->Children) n += 1 + VisibleDescendants(c);
  return n;
}

// The result is relative to TopRow, so it is negative for rows scrolled off the top; INT32_MIN
// marks an item hidden in a folded parent. In the first style, the second segment after a first
// one with three parts showing is tree row 1 + 1 + 3 = 5, and with TopRow 2 the result is 3.
int TStylePanel::RowOf(const TCommonItem* item) const {
  if (!item) return INT32_MIN;
  for (const TCommonItem* p = item->Parent; p; p = p->Parent)
    if (!p->IsUnfold()) return INT32_MIN;
  // Tree row of the item: every root before it with its rows, then within its parents.
  int row = 0;
  const TCommonItem* root = item;
  while (root->Parent) root = root->Parent;
  for (const TStyleItem* r : RootItems) {
    if (r == root) break;
    row += 1 + VisibleDescendants(r);
  }
  // The chain runs from the item up to its root and is read backwards, adding at each level the
  // parent's row and the siblings before the child.
  std::vector<const TCommonItem*> chain;
  for (const TCommonItem* i = item; i; i = i->Parent) chain.push_back(i);
  for (size_t k = chain.size() - 1; k > 0; --k) {
    const TCommonItem* parent = chain[k];
    const TCommonItem* child = chain[k - 1];
    row += 1;  // the parent's own row
    for (const TCommonItem* c : parent->Children) {
      if (c == child) break;
      row += 1 + VisibleDescendants(c);
    }
  }
  return row - TopRow;
}

// The argument is compared but not dereferenced, so a pointer kept from earlier can be checked
// even if its item has been deleted. Items in folded branches are found too.
bool TStylePanel::HoldsItem(const TCommonItem* item) const {
  if (!item) return false;
  for (const TStyleItem* root : RootItems) {
    std::vector<const TCommonItem*> todo{root};
    while (!todo.empty()) {
      const TCommonItem* i = todo.back();
      todo.pop_back();
      if (i == item) return true;
      todo.insert(todo.end(), i->Children.begin(), i->Children.end());
    }
  }
  return false;
}

// ---- Geometry, hit test, hover ----

TRect TStylePanel::RowRect(int row) const {
  int top = m_headerHeight + row * RowHeight;
  // The bottom is cut at the panel's edge, so a row beyond it comes out empty or inverted; the
  // painting methods test for that.
  return TRect(kRowLeft, top, Width() - kRightStrip, std::min(top + RowHeight, Height() - 1));
}

// Expects y measured from below the header, unlike RowRect, which adds the header itself. The
// comparisons are strict, so the pixel columns between two zones hit nothing.
TCommonItem* TStylePanel::HitTest(int x, int y, uint16_t& code) {
  code = HOT_ZONE_NONE;
  if (y < 0 || y > Height() - 1) return nullptr;
  TCommonItem* item = TopItem;
  for (int i = 0; item && i < VisibleRows; ++i, item = NextVisibleItem(item)) {
    if (y < i * RowHeight || y >= (i + 1) * RowHeight) continue;
    const int indent = item->ItemKind == ITEM_KIND_SEGMENT ? 21 : item->ItemKind == ITEM_KIND_TRACK ? 42 : 0;
    const int n = int(item->Buttons.size());
    const int buttonsLeft = Width() - kRightStrip - n * STYLE_CELL_WIDTH;
    if (x > indent + 4 && x < indent + 25) {
      code = HOT_ZONE_ICON;
    } else if (x > indent + 25 && x < buttonsLeft) {
      code = HOT_ZONE_ROW;
    } else if (x > buttonsLeft && x < Width() - kRightStrip) {
      int cell = (x - buttonsLeft - 1) / STYLE_CELL_WIDTH;  // x in (left, left + 21]
      // With no buttons the enclosing condition cannot hold, so n is at least 1 here and the clamp
      // range is valid.
      cell = std::clamp(cell, 0, n - 1);
      int index = n - cell - 1;
      if (index > 4) return nullptr;  // only the five rightmost buttons answer
      // Buttons are numbered from the right: with three of them, the leftmost cell is 0, its index
      // 2 and its code 4 << 2 = 16.
      code = uint16_t(4u << index);
    } else {
      return nullptr;
    }
    return item;
  }
  return nullptr;
}

namespace {

// Toggling buttons describe what a click would do now, so the text depends on the collected state.
// An empty string means there is no hint.
UnicodeString ButtonHint(TCommonItem* item, int button) {
  const bool style = item->ItemKind == ITEM_KIND_STYLE, part = item->ItemKind == ITEM_KIND_TRACK;
  switch (button) {
    case ITEM_BUTTON_DELETE: return u"删除";
    case ITEM_BUTTON_DOWNLOAD: return u"下载";
    case ITEM_BUTTON_VOLUME: {
      int v = 0;
      if (part) v = static_cast<TTrackItem*>(item)->Part ? static_cast<TTrackItem*>(item)->Part->volume : 0;
      else if (item->ItemKind == ITEM_KIND_SEGMENT) v = static_cast<TSegmentItem*>(item)->Volume;
      return u"音量:" + vcl::FromUtf8(std::to_string(v));
    }
    case ITEM_BUTTON_BRUSH: return part ? u"乐器刷" : u"风格刷";
    case ITEM_BUTTON_TEXTURE: return u"更换织体";
    case ITEM_BUTTON_INSTRUMENT: return style ? u"批量更换音色/乐器" : u"更换音色/乐器";
    case ITEM_BUTTON_COLLECT:
      if (style) return item->IsCollected() ? u"取消风格收藏" : u"收藏风格";
      if (part) return item->IsCollected() ? u"取消织体收藏" : u"收藏织体";
      return UnicodeString();
    case ITEM_BUTTON_SCORE: {
      TStyleItem* root = item->GetStyleItem();
      if (!root || !root->Style) return UnicodeString();
      return u"当前评分：" + ScoreText(StyleScore(root->Style)) + u"\n   (点击评分)";
    }
    case ITEM_BUTTON_SAVE_LOCAL: return u"保存为本地风格";
    case ITEM_BUTTON_IMPORT_SEGMENT: return u"导入MIDI片段";
    case ITEM_BUTTON_PUBLISH: return u"发布：原创风格\n分享：重组风格";
    default: return UnicodeString();
  }
}

}  // namespace

// While an item is pressed, moves serve the drag alone and hovering is suspended.
void TStylePanel::HoverMove(TMessage& m) {
  const int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
  if (PressedItem) {
    // A drag starts after 4 pixels in either direction, so a slightly shaky click remains a click.
    if (!DragActive && (std::abs(x - PressX) >= 4 || std::abs(y - PressY) >= 4)) {
      TCommonItem* item = PressedItem;
      BeginDragImage(item);
      // Snaps to the top of the pressed row: with header and rows of 20 pixels, PressY 67 gives 47
      // / 20 * 20 + 20 = 60, and the drag offset is 7.
      const int top = ((PressY - m_headerHeight) / RowHeight) * RowHeight + m_headerHeight;
      const int left = item->ItemKind == ITEM_KIND_STYLE ? 4 : item->ItemKind == ITEM_KIND_SEGMENT ? 25 : 46;
      DragPos = DragPrevPos = ClientToScreen(TPoint(left, top));
      DragOffset = TPoint(PressX - left, PressY - top);
    }
    return;
  }
  if (m.WParam & (PANEL_SHIFT_LEFT | PANEL_SHIFT_RIGHT)) return;
  // Windows sends wheel messages to the focused window, so the panel takes the focus as soon as
  // the mouse is over it.
  if (!Focused() && CanFocus()) SetFocus();
  const int row = (y - m_headerHeight) / RowHeight;
  uint16_t code = 0;
  TCommonItem* item = nullptr;
  // The part under a visible scroll bar counts as no item, although rows extend beneath it.
  if (!(m_scrollBar && m_scrollBar->Visible() && x >= m_scrollBar->Left())) item = HitTest(x, y - m_headerHeight, code);
  // The hint is rebuilt when the item or its zone changes, not on each mouse move.
  if (item != HotItem || code != HotZone) {
    Application->CancelHint();
    if (item) {
      UnicodeString hint;
      if (code == HOT_ZONE_ROW) hint = item->GetHint();
      else if (code == HOT_ZONE_ICON) hint = item->ItemKind == ITEM_KIND_TRACK ? u"静音" : item->IsUnfold() ? u"收起" : u"展开";
      else hint = ButtonHint(item, item->ButtonAt(code));
      SetHint(hint);
    }
  }
  SetHotItem(item, item ? row : -1, code);
}

void TStylePanel::SetHotItem(TCommonItem* item, int row, uint16_t code) {
  if (item && item == HotItem) {
    // Within one item the zone left and the zone entered are repainted, not the whole row. The old
    // code is read before SetHotCode overwrites it.
    if (code != HotItem->HotCode) {
      uint16_t old = HotItem->HotCode;
      item->SetHotCode(code);
      RepaintRow(item, row, old);
      RepaintRow(item, row, code);
    }
  } else {
    if (HotItem) {
      uint16_t old = HotItem->HotCode;
      HotItem->SetHotCode(0);
      if (HotRow >= 0) RepaintRow(HotItem, HotRow, old);
    }
    if (!item) {
      SetHint(UnicodeString());
    } else {
      item->SetHotCode(code);
      RepaintRow(item, row, code);
    }
  }
  // Stored at the end, because the branches above need the previous item and row to repaint them.
  HotItem = item;
  HotRow = item ? row : -1;
  HotZone = item ? code : 0;
}

void TStylePanel::PanelMouseLeave(TObject*) {
  if (!HandleAllocated()) return;
  // Asks for the real cursor position, since a leave event also comes when the mouse passes onto a
  // child window inside the panel.
  POINT sp{};
  GetCursorPos(&sp);
  TPoint p = ScreenToClient(TPoint(sp.x, sp.y));
  if (p.X < 1 || p.X >= Width() - kRightStrip || p.Y < 1 || p.Y >= Height()) {
    CloseVolumeBar();
    ClearHot();
  } else if (HotItem && !VolumeBar && !(PopupMenuPanel && PopupMenuPanel->Visible())) {
    // Inside the panel the hover is kept while the volume bar or popup menu is open, so the row
    // they belong to stays highlighted.
    ClearHot();
  }
}

void TStylePanel::AppMouseMove(MSG& msg, bool& handled) {
  if (Visible() && HotItem &&
      (msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN || msg.message == WM_LBUTTONDBLCLK)) {
    // A press in a window other than the panel, its popup menu, rename edit or volume bar ends the
    // hover. Controls that are null or have no handle do not match.
    auto owns = [&](TWinControl* c) { return c && c->HandleAllocated() && msg.hwnd == c->Handle(); };
    if (!owns(this) && !owns(PopupMenuPanel) && !owns(RenameEdit) && !owns(VolumeBar)) ClearHot();
  }
  TToolpalPanel::AppMouseMove(msg, handled);
}

// ---- Selection, folding, marking ----

void TStylePanel::SelectItem(TCommonItem* item, int row) {
  // Selecting the same item again leaves a running audition playing.
  if (item == SelectedItem) return;
  StopAudition(0);
  if (SelectedItem) {
    SelectedItem->SetSelected(false);
    if (SelectedRow >= 0 && SelectedRow < VisibleRows) RepaintRow(SelectedItem, SelectedRow, PAINT_ALL);
  }
  if (item) {
    item->SetSelected(true);
    RepaintRow(item, row, PAINT_ALL);
  }
  SelectedItem = item;
  SelectedRow = item ? row : -1;
}

// The caller supplies the item's row, counted from TopRow. Selection, TotalRows and scroll bar are
// brought in line with the new fold state.
void TStylePanel::ToggleFold(TCommonItem* item, int row) {
  if (!item) return;
  const bool unfold = !item->IsUnfold();
  item->SetUnfold(unfold);
  // MarkItem does not mark inside folded items, so rows that now appear take the mark here.
  if (unfold && item == MarkedItem)
    for (TCommonItem* i = NextVisibleItem(item); i && IsAncestorOrSelf(item, i) && i != item; i = NextVisibleItem(i))
      i->SetMarked(true);
  if (HandleAllocated()) {
    TRect r(0, m_headerHeight + std::max(row, 0) * RowHeight, Width(), Height());
    InvalidateRect(r);
  }
  if (SelectedItem && SelectedRow > row) {
    // A selection inside the branch being folded would have no row, so it is dropped and its
    // audition stopped; one further down gets a new row.
    if (IsAncestorOrSelf(item, SelectedItem) && SelectedItem != item) {
      SelectedItem->SetSelected(false);
      SelectedItem = nullptr;
      SelectedRow = -1;
      StopAudition(0);
    } else {
      SelectedRow = RowOf(SelectedItem);
    }
  }
  // The rows the unfolding shows or the folding hides, in the children's own fold state.
  item->SetUnfold(true);
  // VisibleDescendants gives 0 for a folded item, hence the brief unfolding. A style with five
  // segments, one of them showing three parts, changes TotalRows by 8.
  const int n = VisibleDescendants(item);
  item->SetUnfold(unfold);
  TotalRows += unfold ? n : -n;
  UpdateScrollBar();
}

// The mark covers the item and its visible descendants. The old mark is removed before the new one
// is set, so an item in both branches ends up marked.
void TStylePanel::MarkItem(TCommonItem* item, int row) {
  if (item == MarkedItem) return;
  auto mark = [this](TCommonItem* of, bool on) {
    if (!of) return;
    of->SetMarked(on);
    int r = RowOf(of);
    if (r >= 0 && r < VisibleRows) RepaintRow(of, r, PAINT_ALL);
    if (!of->IsUnfold()) return;
    // The walk ends at the first row outside the item's subtree.
    for (TCommonItem* i = NextVisibleItem(of); i && i != of && IsAncestorOrSelf(of, i); i = NextVisibleItem(i)) {
      i->SetMarked(on);
      int ri = RowOf(i);
      if (ri >= 0 && ri < VisibleRows) RepaintRow(i, ri, PAINT_ALL);
    }
  };
  mark(MarkedItem, false);
  mark(item, true);
  MarkedItem = item;
  MarkedRow = item ? row : -1;
}

// ---- Scrolling ----

void TStylePanel::ScrollToRow(int row, bool moveBar) {
  // TopItem moves step by step and stops at either end of the tree; moved holds the signed number
  // of steps really taken.
  if (row != TopRow) {
    int d = row - TopRow;
    int moved = 0;
    if (d > 0) {
      while (moved < d) {
        TCommonItem* n = NextVisibleItem(TopItem);
        if (!n) break;
        TopItem = n;
        ++moved;
      }
    } else {
      while (moved > d) {
        TCommonItem* p = PrevVisibleItem(TopItem);
        if (!p) break;
        TopItem = p;
        --moved;
      }
    }
    // These rows count from the top: scrolling from TopRow 2 to 5 turns a SelectedRow of 4 into 1.
    if (SelectedItem) SelectedRow -= moved;
    if (MarkedItem) MarkedRow -= moved;
    ClearHot();
    TopRow += moved;
    Invalidate();
  }
  // Callers pass false for moveBar when the bar already shows the position.
  if (moveBar && m_scrollBar) m_scrollBar->SetPosition(row, true);
}

// Pages by whole rows, leaving out the partial one that ComputeVisibleRows counts. With 30 rows
// and 10 whole ones the last position is 20, so a TopRow of 25 is pulled back to 20.
void TStylePanel::UpdateScrollBar() {
  if (!m_scrollBar) return;
  int full = VisibleRows;
  int h = ClientHeight() - m_headerHeight - 1;
  if (h > 0 && h % RowHeight > 3) --full;
  if (TotalRows > full) {
    m_scrollBar->SetRange(0, TotalRows - 1, true);
    m_scrollBar->SetPageSize(full, true);
    m_scrollBar->SetPosition(0, true);
    ScrollToRow(std::max(std::min(TopRow, TotalRows - full), 0), true);
  } else {
    m_scrollBar->SetRange(0, 0, false);
    m_scrollBar->SetPageSize(0, false);
    m_scrollBar->SetPosition(0, false);
    if (TopRow != 0) {
      // With no scrolling left the list returns to row 0; rows relative to the old top become tree
      // rows, so this must precede the reset of TopRow.
      if (SelectedItem) SelectedRow += TopRow;
      if (MarkedItem) MarkedRow += TopRow;
      TopRow = 0;
      TopItem = RootItems.empty() ? nullptr : RootItems.front();
      Invalidate();
    }
  }
}

// Scrolls no further than needed. With 10 visible rows, TopRow 5 and SelectedRow 12, the target is
// 12 + 5 - 10 + 1 = 8, which puts the selection in row 9, the last.
void TStylePanel::ScrollSelectedIntoView() {
  if (SelectedRow >= VisibleRows) ScrollToRow(SelectedRow + TopRow - VisibleRows + 1, true);
  else if (SelectedRow < 0 && SelectedItem) ScrollToRow(SelectedRow + TopRow, true);
  else Invalidate();
}

void TStylePanel::WMVScroll(TMessage& m) {
  if (!m_scrollBar) return;
  int min = 0, max = 0;
  m_scrollBar->GetRange(&min, &max);
  if (max <= min) return;
  int p = m_scrollBar->GetPosition(), s = m_scrollBar->GetPageSize(), last = max - s + 1;
  switch (LOWORD(m.WParam)) {
    case SB_LINEUP: if (p > min) --p; break;
    case SB_LINEDOWN: if (p < last) ++p; break;
    case SB_PAGEUP: if (p > min) p = std::max(min, p - s); break;
    case SB_PAGEDOWN: if (p < last) p = std::min(p + s, last); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: p = int16_t(HIWORD(m.WParam)); break;
    case SB_TOP: p = min; break;
    case SB_BOTTOM: p = last; break;
    default: break;
  }
  // A message from the bar itself carries its handle; in that case its position is not written
  // back to it.
  if (!m_scrollBar->HandleAllocated() || HWND(m.LParam) != m_scrollBar->Handle()) m_scrollBar->SetPosition(p, true);
  ScrollToRow(p, false);
  m.Result = 1;
}

void TStylePanel::WMMouseWheel(TMessage& m) {
  // The list stays still while a name is being edited, and an open volume bar receives the wheel
  // instead.
  if (RenameEdit && RenameEdit->Visible()) return;
  if (VolumeBar) {
    VolumeBar->Perform(m.Msg, m.WParam, m.LParam);
    return;
  }
  int min = 0, max = 0;
  if (m_scrollBar) m_scrollBar->GetRange(&min, &max);
  if (max <= min) return;
  const int delta = int16_t(HIWORD(m.WParam));
  // One message moves one row, whatever the size of delta. The zero LParam tells WMVScroll that
  // the bar has to be moved too.
  Perform(WM_VSCROLL, delta > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
  m.Result = 1;
}

// ---- Painting ----

void TStylePanel::Paint() {
  // Rows go first, so what the base class paints lies on top of them.
  RepaintRows();
  TToolpalPanel::Paint();
}

// Rows left over below the last item are filled with the background colour, which removes remains
// of deleted or folded rows.
void TStylePanel::RepaintRows() {
  TCommonItem* item = TopItem;
  TCanvas* c = Canvas();
  for (int r = 0; r < VisibleRows; ++r) {
    TRect rr = RowRect(r);
    if (rr.Bottom <= rr.Top) break;
    if (item) {
      item->Paint(c, PAINT_ALL, rr.Left, rr.Top, rr.Right, rr.Bottom);
      item = NextVisibleItem(item);
    } else {
      c->Brush()->Style = bsSolid;
      c->Brush()->Color = ITEM_COLOR_BACK;
      c->FillRect(TRect(1, rr.Top, rr.Right, rr.Bottom));
    }
  }
}

// Draws straight to the canvas without invalidating. Rows out of view, including -1, are ignored,
// so callers need not check.
void TStylePanel::RepaintRow(TCommonItem* item, int row, int parts) {
  if (!item || row < 0 || row >= VisibleRows || !Showing()) return;
  TRect r = RowRect(row);
  if (r.Bottom <= r.Top) return;
  item->Paint(Canvas(), parts, r.Left, r.Top, r.Right, r.Bottom);
}

// ---- Building and clearing ----

void TStylePanel::Relayout() {
  // Clear resets the counters before Reload fills the tree; the scroll bar is set from the
  // resulting total.
  Clear();
  Reload();
  UpdateScrollBar();
  Invalidate();
}

// Joins the item to both the sibling links and RootItems, which must agree in order. The panel
// owns it from here on, and Clear deletes it.
TStyleItem* TStylePanel::NewStyleItem(tagProStyle* style, uint32_t buttonMask) {
  auto* item = new TStyleItem(style, buttonMask);
  if (!RootItems.empty()) {
    item->Prev = RootItems.back();
    RootItems.back()->Next = item;
  }
  RootItems.push_back(item);
  ++TotalRows;
  if (!TopItem) TopItem = RootItems.front();
  return item;
}

void TStylePanel::Clear() {
  StopAudition(0);
  // The pointers into the tree are dropped before the roots are deleted, so none is left dangling.
  TopItem = HotItem = SelectedItem = PressedItem = DragItem = MarkedItem = AuditionItem = nullptr;
  SelectedRow = MarkedRow = HotRow = -1;
  TopRow = TotalRows = HotZone = 0;
  for (TStyleItem* root : RootItems) delete root;
  RootItems.clear();
  delete VolumeBar;
  VolumeBar = nullptr;
  // The rename edit is hidden and kept for reuse, while the volume bar is destroyed.
  if (RenameEdit && RenameEdit->Visible()) RenameEdit->Hide();
}

// Makes the item the sole root and takes ownership; the previous roots are deleted. Passing the
// root already shown changes nothing, which also keeps Clear from deleting it. Null leaves the
// panel empty.
void TStylePanel::AddStyleItem(TStyleItem* item) {
  if (item && !RootItems.empty() && RootItems.front() == item) return;
  Clear();
  if (item) {
    item->Prev = item->Next = nullptr;
    RootItems.push_back(item);
    // Counts the style's own row; ToggleFold adds the rows it reveals.
    TotalRows = 1;
    if (item->Children.empty()) FillStyleItem(item);
    TopItem = item;
    ToggleFold(item, 0);
  }
  UpdateScrollBar();
  Invalidate();
}

// References into the doomed subtree are released first, then a new TopItem is chosen while the
// links are intact, and the item is removed last.
void TStylePanel::DeleteItem(TCommonItem* item, int row) {
  if (!item) return;
  if (HotItem && IsAncestorOrSelf(item, HotItem)) ClearHot();
  if (SelectedItem && IsAncestorOrSelf(item, SelectedItem)) {
    SelectedItem->SetSelected(false);
    SelectedItem = nullptr;
    SelectedRow = -1;
    StopAudition(0);
  }
  if (MarkedItem && IsAncestorOrSelf(item, MarkedItem)) {
    MarkedItem = nullptr;
    MarkedRow = -1;
  }
  if (PressedItem && IsAncestorOrSelf(item, PressedItem)) PressedItem = nullptr;
  if (DragItem && IsAncestorOrSelf(item, DragItem)) DragItem = nullptr;
  if (AuditionItem && IsAncestorOrSelf(item, AuditionItem)) AuditionItem = nullptr;
  // Counted before removal. A segment showing three parts takes 4 rows, so a selection below it
  // moves from row 8 to 4.
  const int gone = 1 + VisibleDescendants(item);
  if (SelectedItem && row < SelectedRow) SelectedRow -= gone;
  if (item == TopItem) {
    if (item->ItemKind == ITEM_KIND_TRACK) {
      // A part has no children, so the next visible row can take its place at the same TopRow; if
      // it was the last row, the view moves up by one.
      TCommonItem* next = NextVisibleItem(item);
      if (next) {
        TopItem = next;
      } else {
        TopItem = PrevVisibleItem(item);
        --TopRow;
        if (SelectedItem) ++SelectedRow;
      }
    } else if (item->Next) {
      // The sibling is used rather than NextVisibleItem, which could step into the item's own
      // children.
      TopItem = item->Next;
    } else if (item->Prev) {
      TopItem = item->Prev;
      // Going back to the previous sibling skips its visible descendants as well: with three of
      // them, TopRow drops by 4 and SelectedRow grows by 4.
      const int up = 1 + VisibleDescendants(item->Prev);
      TopRow -= up;
      if (SelectedItem) SelectedRow += up;
    } else {
      // The last item of its level: the row above it (a part's segment, a segment's style).
      TopItem = PrevVisibleItem(item);
      if (TopItem) {
        --TopRow;
        if (SelectedItem) ++SelectedRow;
      }
    }
  }
  if (item->ItemKind == ITEM_KIND_STYLE) {
    TotalRows -= gone;
    auto* style = static_cast<TStyleItem*>(item);
    if (style->Prev) style->Prev->Next = style->Next;
    if (style->Next) style->Next->Prev = style->Prev;
    RootItems.erase(std::remove(RootItems.begin(), RootItems.end(), style), RootItems.end());
    delete style;
  } else if (item->ItemKind == ITEM_KIND_TRACK) {
    auto* segment = static_cast<TSegmentItem*>(item->Parent);
    // TotalRows counts visible rows, so a part inside a folded segment or style takes nothing off
    // it.
    if (segment && segment->IsUnfold() && segment->Parent && segment->Parent->IsUnfold()) --TotalRows;
    if (segment) segment->RemoveTrack(static_cast<TTrackItem*>(item));
  } else {
    auto* style = static_cast<TStyleItem*>(item->Parent);
    if (style && style->IsUnfold()) TotalRows -= gone;
    if (style) style->RemoveSegment(static_cast<TSegmentItem*>(item));
  }
  if (RootItems.empty()) {
    TopItem = nullptr;
    TopRow = 0;
  }
  TopRow = std::max(TopRow, 0);
  UpdateScrollBar();
  Invalidate();
}

// ---- Messages ----

void TStylePanel::PostToMain(uint32_t msg, WPARAM w, LPARAM l) {
  // PostMessage queues the message, so the panel's current handler finishes before the main window
  // acts. Without a main window handle the message is dropped.
  if (::MainForm && ::MainForm->HandleAllocated()) PostMessage(::MainForm->Handle(), msg, w, l);
}

// Messages handled here do not reach the base class, apart from the double-click, which goes there
// first.
void TStylePanel::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_VSCROLL: WMVScroll(m); return;
    case WM_MOUSEWHEEL: WMMouseWheel(m); return;
    case UM_PANEL_MOUSE_MOVE: HoverMove(m); return;
    case UM_PANEL_MOUSE_UP: UMPanelMouseUp(m); return;
    case WM_LBUTTONDBLCLK:
      // The double-click event first, then the second press is a press like the first.
      TToolpalPanel::Dispatch(m);
      BeginEdgeDrag(m);
      return;
    default: break;
  }
  TToolpalPanel::Dispatch(m);
}
