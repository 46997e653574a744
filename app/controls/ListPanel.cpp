/*
 * Keeps a list of owned text entries and paints them straight onto the panel's canvas, FFirst up
 * to but not including FLast being the rows in view. PlaceBar derives the capacity from the
 * panel's height, and UpdateScrollBar turns capacity, count and selection into that range. AddItem
 * does neither, so a filled list needs UpdateScrollBar before its rows show. Mouse input goes
 * through EntryAt to an index and repaints just the rows whose state changes, while the wheel and
 * the bar both end in ScrollTo.
 */
#include "ListPanel.h"

#include <algorithm>

#include "LayoutValues.h"

using namespace controls;

namespace {
// Row backgrounds by state (hover, selected, normal), the text, the frame.
const TColor kHover = 5261635, kSelected = 2301725, kNormal = 3748399;
const TColor kText = 15062729, kFrame = 7696234;
const int kTextLeft = 4, kTextRightPad = 4;
}  // namespace

// The bar sits on the panel from the start: shown before the panel's window exists, a bar with
// no parent would become a window of its own.
TListPanel::TListPanel(TComponent* Owner) : TPanel(Owner) {
  // The bar has no owner, so the destructor deletes it.
  FScrollBar = new TSkinScrollBar(nullptr, true);
  FScrollBar->SetParent(this);
  FScrollBar->FAssociate = this;
}

TListPanel::~TListPanel() {
  for (TListPanelItem* e : FItems) delete e;
  FItems.clear();
  delete FScrollBar;
}

void TListPanel::PlaceBar() {
  FScrollBar->SetBounds(Width() - FScrollBar->Width() - 1, 1, FScrollBar->Width(), Height() - 2);
  // Two pixels at top and bottom stay free of rows: a height of 104 with rows of 20 gives 100 / 20
  // = 5 rows and an area from y 2 to 102. The max keeps a panel lower than 4 pixels from getting a
  // negative capacity.
  FCapacity = std::max(0, (Height() - 4) / RowHeight());
  FItemArea = TRect(2, 2, Width() - 2, FCapacity * RowHeight() + 2);
}

void TListPanel::CreateWnd() {
  TPanel::CreateWnd();
  PlaceBar();
  UpdateScrollBar();
}

void TListPanel::AddItem(TListPanelItem* item) {
  if (item) FItems.push_back(item);
}

void TListPanel::Clear() {
  std::vector<TListPanelItem*> gone;
  // The entries leave FItems before the first delete, so code run by a deletion finds an empty
  // list and no freed pointers.
  gone.swap(FItems);
  for (TListPanelItem* e : gone) delete e;
  FSelected = FHover = -1;
  FFirst = FLast = 0;
  UpdateScrollBar();
}

TListPanelItem* TListPanel::GetItem(int index) const {
  return index >= 0 && index < int(FItems.size()) ? FItems[size_t(index)] : nullptr;
}

void TListPanel::SetFont(const UnicodeString& name, int size) {
  Canvas()->Font()->SetName(name);
  Canvas()->Font()->SetSize(size);
}

void TListPanel::UpdateScrollBar() {
  int count = int(FItems.size());
  FVisible = std::min(count, FCapacity);
  // Moves the range just far enough to hold the selection: with 5 rows from 0 and entry 7
  // selected, FFirst becomes 3 and rows 3 to 7 show.
  if (FSelected >= 0) {
    if (FSelected < FFirst) FFirst = FSelected;
    else if (FSelected >= FFirst + FCapacity) FFirst = FSelected - FCapacity + 1;
  }
  FLast = std::min(count, FFirst + FVisible);
  if (count > FCapacity) {
    FScrollBar->Show();
    FScrollBar->SetRange(0, count - 1, true);
    FScrollBar->SetPageSize(FCapacity, true);
    FScrollBar->SetPosition(FFirst, true);
  } else {
    FScrollBar->Hide();
  }
  PaintAtOnce(this);
}

void TListPanel::ScrollTo(int f) {
  int count = int(FItems.size());
  if (f < 0 || f >= count) return;
  FLast = f + FVisible;
  // Near the end the start is pulled back so that the last page stays full: of 10 entries with 5
  // visible, a request for 8 gives FLast 10 and a start of 5.
  if (FLast > count) {
    FLast = count;
    f = count - FVisible;
  }
  if (f == FFirst) return;
  FFirst = f;
  PaintAtOnce(this);
}

void TListPanel::SetSelectedItemIndex(int i) {
  if (i == FSelected) return;
  if (InView(FSelected)) DrawRow(FSelected, RowNormal);
  if (i < 0 || i >= int(FItems.size())) {
    FSelected = -1;
    return;
  }
  FSelected = i;
  // A row in view leaves t at FFirst and is just redrawn; one above becomes the first row, one
  // below the last. If the range would have to move while the bar is hidden, the index is only
  // stored, and the next UpdateScrollBar brings it into view.
  int t = i < FFirst ? i : i >= FLast ? i - FCapacity + 1 : FFirst;
  if (t == FFirst) {
    DrawRow(i, RowSelected);
  } else if (FScrollBar->Visible()) {
    ScrollTo(t);
    FScrollBar->SetPosition(t, true);
  }
}

void TListPanel::DrawItem(TListPanelItem* entry, TCanvas* canvas, int state, const TRect& r) {
  TColor back = state == RowHover ? kHover : state == RowSelected ? kSelected : kNormal;
  canvas->Brush()->Style = bsSolid;
  canvas->Brush()->Color = back;
  canvas->FillRect(r);
  canvas->Font()->SetColor(kText);
  // Centres the caption vertically: text 14 high in a row of 20 starts 3 pixels below the row's
  // top.
  int top = r.Top + (r.Height() - canvas->TextHeight(entry->Caption)) / 2;
  TRect text(kTextLeft, top, r.Right - kTextRightPad, r.Bottom);
  canvas->DrawText(entry->Caption, text, 0);
}

// Rows touch and run under the bar, which covers their right part.
void TListPanel::DrawRow(int index, int state) {
  TListPanelItem* e = GetItem(index);
  if (!e || !Showing()) return;
  // With FFirst 3, entry 5 at 20 pixels a row starts at y 42. Nothing here checks that the row is
  // in view, so the caller must have made sure of it.
  int y = (index - FFirst) * RowHeight() + 2;
  DrawItem(e, Canvas(), state, TRect(2, y, Width() - 2, y + RowHeight()));
}

void TListPanel::Paint() {
  int count = int(FItems.size());
  // The selected look wins over the hovered one.
  for (int i = FFirst; i < FLast; ++i) DrawRow(i, i == FSelected ? RowSelected : i == FHover ? RowHover : RowNormal);
  // Blanks the unused rows: 3 entries of 20 pixels with room for 5 fill y 62 to 102.
  if (count < FCapacity) {
    Canvas()->Brush()->Style = bsSolid;
    Canvas()->Brush()->Color = kNormal;
    Canvas()->FillRect(TRect(2, count * RowHeight() + 2, Width() - 2, FCapacity * RowHeight() + 2));
  }
}

int TListPanel::EntryAt(int x, int y) const {
  int right = FScrollBar->Visible() ? FItemArea.Right - FScrollBar->Width() - 1 : FItemArea.Right;
  if (x < FItemArea.Left || x >= right || y < FItemArea.Top || y >= FItemArea.Bottom) return -1;
  // With FFirst 3, y 45 gives 43 / 20 = 2 and so entry 5. A point on the blank rows below the last
  // entry gives -1.
  int i = (y - 2) / RowHeight() + FFirst;
  return i < int(FItems.size()) ? i : -1;
}

void TListPanel::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
  TPanel::MouseDown(b, s, x, y);
  if (b != mbLeft) return;
  if (FScrollBar->Visible()) {
    // While this is set, MouseMove and the wheel change nothing.
    FButtonHeld = true;
    FScrollBar->SetEnabled(false);
  }
  int i = EntryAt(x, y);
  if (i < 0) return;
  if (i != FSelected) {
    if (InView(FSelected)) DrawRow(FSelected, RowNormal);
    FSelected = i;
    DrawRow(i, RowSelected);
  }
  // Again for the entry already selected; the handler may clear the list.
  vcl::FireEvent(FItems[size_t(i)]->OnItemClicked, this, i);
}

void TListPanel::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
  TPanel::MouseUp(b, s, x, y);
  if (b == mbLeft && FScrollBar->Visible()) {
    FButtonHeld = false;
    FScrollBar->SetEnabled(true);
  }
}

void TListPanel::MouseMove(TShiftState s, int x, int y) {
  TPanel::MouseMove(s, x, y);
  // Windows can send a move without the pointer having moved, so a repeated position is dropped.
  // Leaving the panel resets FLastMouse, so coming back at the same point counts again.
  if (FButtonHeld || TPoint(x, y) == FLastMouse) return;
  FLastMouse = TPoint(x, y);
  auto restState = [this](int i) { return i == FSelected ? RowSelected : RowNormal; };
  int i = EntryAt(x, y);
  if (i >= 0) {
    if (i == FHover) return;
    if (InView(FHover)) DrawRow(FHover, restState(FHover));
    FHover = i;
    DrawRow(i, i == FSelected ? RowSelected : RowHover);
  } else if (FHover != -1) {
    if (InView(FHover)) DrawRow(FHover, restState(FHover));
    FHover = -1;
  }
}

void TListPanel::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_SIZE: PlaceBar(); return;
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(m.WParam);
      FillLogicalRect(dc, ClientRect(), kNormal);
      TCanvas c;
      c.SetHandle(dc);
      c.Brush()->Color = kFrame;
      c.FrameRect(ClientRect());
      // The device context is borrowed from the message, so the canvas lets go of it before it is
      // destroyed.
      c.SetHandle(nullptr);
      m.Result = 1;
      return;
    }
    case CM_MOUSELEAVE:
      FHover = -1;
      FLastMouse = TPoint(-1, -1);
      Repaint();
      TPanel::Dispatch(m);
      return;
    case WM_MOUSEWHEEL:
      // The wheel is sent on as a scroll message, one line per wheel message whatever the size of
      // its delta.
      if (!FButtonHeld && FScrollBar->Visible())
        Perform(WM_VSCROLL, GET_WHEEL_DELTA_WPARAM(m.WParam) < 0 ? SB_LINEDOWN : SB_LINEUP, 0);
      m.Result = 1;
      return;
    case WM_VSCROLL: {
      ScrollTo(FScrollBar->Follow(m));
      m.Result = 1;
      return;
    }
    default: TPanel::Dispatch(m);
  }
}

void RegisterListPanelLayout() {
  vcl::RegisterLayoutClass("TListPanel", [](TComponent* o) { return new TListPanel(o); });
  vcl::RegisterPropertySetter([](TComponent* c, const std::string& key, const vcl::TLayoutValue& v) {
    auto* l = dynamic_cast<TListPanel*>(c);
    int n;
    if (!l || !vcl::LayoutInt(v, n)) return false;
    // Only stored: the capacity follows at the next PlaceBar, which window creation and WM_SIZE
    // run.
    if (key == "ItemHeight") return l->ItemHeight = n, true;
    if (key == "SelectedItemIndex") return l->SetSelectedItemIndex(n), true;
    return false;
  });
}
