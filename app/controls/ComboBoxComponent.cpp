/*
 * Implements a drop-down selector: a button face, a popup list of entries and the list's
 * self-drawn scroll bar. A press on the selector places and opens the list; choosing an entry runs
 * its OnClick, which sets the caption and fires OnChange, and then closes the list. The bar sends
 * WM_VSCROLL to the list and takes the same step itself, both through ScrollRule, so their
 * positions must agree before a step. OnShow and OnHide report back to the selector, whose
 * FListState keeps the press that closed the list from opening it again.
 */
#include "ComboBoxComponent.h"

#include <algorithm>

#include "LayoutValues.h"

using namespace controls;

namespace {

// The list: background, frame, lit row, text.
const TColor kListBack = 3090983, kListFrame = 7696234, kRowHot = 5261635, kListText = 12429980;

// The bar: the edge columns, the track (normal, pressed), the thumb's body and side columns by
// state, its frame and corners, the grip's marks and their pixel rows.
const TColor kEdge = 2301725;
// The bar's colour tables are indexed by the thumb's state: 0 at rest, 1 hovered, 2 dragged.
const TColor kTrack = 4735548, kTrackPressed = 5787722;
const TColor kThumbBody[3] = {3090983, 5787722, 3946034};
const TColor kThumbSide[3] = {4735548, 4735548, 5787722};
const TColor kThumbFrame = 2696226;
const TColor kThumbCorner[3] = {3222569, 4011827, 4406584};
const TColor kGrip[3] = {1973017, 4538170, 2959654};
const TColor kGripPixels[3][6] = {{3485484, 3748655, 4077364, 4406072, 4537145, 4668731},
                                  {6182479, 6511187, 6839895, 7168859, 7300188, 7563358},
                                  {4340535, 4735292, 5064000, 5458757, 5655878, 5787464}};

const int kMinThumb = 14;
const int kBarWidth = 14;  // when the arrow pictures are missing

// The list's scroll rules, which the bar follows so that both end on the same position.
int ScrollRule(int code, int pos, int min, int max, int page, int thumb) {
  switch (code) {
    case SB_LINEUP: return pos > min ? pos - 1 : pos;
    case SB_LINEDOWN: return pos < max - page + 1 ? pos + 1 : pos;
    case SB_PAGEUP: return pos > min ? std::max(pos - page, min) : pos;
    case SB_PAGEDOWN: return pos < max ? std::min(max - page + 1, pos + page) : pos;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return thumb;
    case SB_TOP: return min;
    case SB_BOTTOM: return max - page + 1;
    default: return pos;
  }
}

void Block(TCanvas* c, TColor colour, int l, int t, int r, int b) {
  // DrawTrack relies on this: the strip the thumb did not vacate comes in with no height or a
  // negative one.
  if (r <= l || b <= t) return;
  c->Pen()->Style = psSolid;
  c->Pen()->Color = colour;
  c->Brush()->Style = bsSolid;
  c->Brush()->Color = colour;
  c->Rectangle(l, t, r, b);
}

void Line(TCanvas* c, TColor colour, int x0, int y0, int x1, int y1) {
  c->Pen()->Style = psSolid;
  c->Pen()->Color = colour;
  c->MoveTo(x0, y0);
  c->LineTo(x1, y1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The face

void CBCapButton::SetCaption(const UnicodeString& s) {
  // Unlike the base class, which just stores the text, this repaints at once, so an equal text is
  // dropped first.
  if (s == FText) return;
  FText = s;
  PaintAtOnce(this);
}

// ---------------------------------------------------------------------------------------------
// The list's scroll bar

TDropListScrollBar::TDropListScrollBar(TDropListView* list) : TScrollBar(list), FList(list) {
  SetVisible(false);
  Kind = sbVertical;
  TPngImage up, down;
  if (LoadArt(up, "DropListUp")) FUp.Assign(&up);
  if (LoadArt(down, "DropListDown")) FDown.Assign(&down);
  // The arrow pictures are strips of square frames, so a picture's height is also the width of one
  // frame.
  SetWidth(FUp.Height() > 0 ? FUp.Height() : kBarWidth);
  DoubleBuffered = true;
  Ctl3D = false;
  ParentCtl3D = false;
  FThumbTop = FPrevThumbTop = Width();
  FCanvas = new TControlCanvas(this);
  FTimer = new TTimer(this);
  FTimer->SetEnabled(false);
  FTimer->SetOnTimer([this](TObject* t) { RepeatTimer(t); });
  OnMouseLeave = [this](TObject* s) { DoMouseLeave(s); };
}

TDropListScrollBar::~TDropListScrollBar() {
  // Set first so that CanDraw refuses drawing from here on.
  ComponentState.bits |= csDestroying;
  delete FCanvas;
  FCanvas = nullptr;
}

bool TDropListScrollBar::CanDraw() const {
  return FCanvas && Showing() && HandleAllocated() && !ComponentState.Contains(csDestroying);
}

void TDropListScrollBar::CalcThumbLength() {
  // Nothing to scroll (everything visible, or no range at all) shows no thumb.
  if (Track() < kMinThumb || LastPosition() <= 0 || FMax < FMin) {
    FThumbLength = 0;
    return;
  }
  // The thumb takes the page's share of the track: 100 pixels, a page of 8 and 20 entries give 40.
  // Long lists would make it tiny, hence the minimum. The test above also keeps the divisor
  // positive.
  FThumbLength = std::max(kMinThumb, Track() * FPage / (FMax - FMin + 1));
}

void TDropListScrollBar::CalcThumbTop() {
  const int W = Width();
  // During a drag the thumb follows FDragPosition, while FPosition keeps the value from before the
  // drag until the release.
  int p = FDragging ? FDragPosition : FPosition;
  if (p == 0) {
    FThumbTop = W;
    return;
  }
  int r = LastPosition();
  // The free track is shared out over the positions: 100 pixels of track, a thumb of 40, last
  // position 12 and p = 6 give 30, plus W for the up arrow. Multiplying before dividing keeps the
  // precision.
  FThumbTop = r == 0 ? (Track() - FThumbLength) / 2 + W : (Track() - FThumbLength) * p / r + W;
}

void TDropListScrollBar::SetRange(int min, int max, bool redraw) {
  if (min == FMin && max == FMax) return;
  FMin = min;
  FMax = max;
  ThumbLengthChanged(redraw);
}

void TDropListScrollBar::SetPageSize(int page, bool redraw) {
  if (page == FPage) return;
  FPage = page;
  ThumbLengthChanged(redraw);
}

void TDropListScrollBar::ThumbLengthChanged(bool redraw) {
  CalcThumbLength();
  if (!redraw) return;
  // A full redraw, because the partial one assumes that the old thumb was as long as the new one.
  DrawTrack(0, true, -1);
  Invalidate();
}

void TDropListScrollBar::SetPosition(int position, bool redraw) {
  if (position == FPosition) return;
  FPosition = position;
  CalcThumbTop();
  if (redraw) DrawTrack(0, false, -1);
}

// Divides the bar from top to bottom by y alone, and returns -1 above or below it. A thumb of
// length 0 matches no point. Callers also use the order of the codes: up to SB_LINEDOWN is an
// arrow, from SB_PAGEUP on a part of the track.
int TDropListScrollBar::HitTest(int x, int y) const {
  const int W = Width(), H = Height();
  if (y < 0) return -1;
  if (y < W) return SB_LINEUP;
  if (y < FThumbTop) return SB_PAGEUP;
  if (y < FThumbTop + FThumbLength) return SB_THUMBTRACK;
  if (y < H - W) return SB_PAGEDOWN;
  if (y >= H) return -1;
  return SB_LINEDOWN;
}

void TDropListScrollBar::DrawArrow(bool up, int frame) {
  if (!CanDraw()) return;
  TBitmap& pic = up ? FUp : FDown;
  if (pic.Empty()) return;
  const int W = Width(), y = up ? 0 : Height() - W;
  // The strip is shifted left so that the wanted frame falls on the bar and the window clips the
  // others: with W = 14, frame 2 is drawn from x = -28.
  if (pic.Width() / 3 == W) FCanvas->Draw(-frame * W, y, &pic);
  else FCanvas->StretchDraw(TRect(-frame * W, y, -frame * W + 3 * W, y + W), &pic);
}

void TDropListScrollBar::DrawTrack(int state, bool whole, int pressedZone) {
  if (!CanDraw()) return;
  TCanvas* c = FCanvas;
  const int W = Width(), H = Height(), t = FThumbTop, l = FThumbLength;
  // A partial redraw covers just what the thumb vacated. Moving a thumb of 40 from 20 to 44
  // repaints 20 to 44 above it and nothing below; moving back repaints 60 to 84 below it.
  int above = whole ? W : std::min(FPrevThumbTop, t);
  Block(c, pressedZone == SB_PAGEUP || state == 2 ? kTrackPressed : kTrack, 1, above, W - 1, t);
  int below = whole ? H - W : std::min(H - W, FPrevThumbTop + l);
  Block(c, pressedZone == SB_PAGEDOWN || state == 2 ? kTrackPressed : kTrack, 1, t + l, W - 1, below);
  if (l > 0) {
    Line(c, kThumbSide[state], 1, t, 1, t + l);
    Line(c, kThumbSide[state], W - 2, t, W - 2, t + l);
    Block(c, kThumbBody[state], 3, t + 1, W - 3, t + l - 1);
    // For an even width the marks are six pixels long, matching the six entries of kGripPixels: W
    // = 14 gives x0 = 4 and a line over 4 to 9.
    const int x0 = (W - 12) / 2 + 3;
    for (int k = 0; k < 3; ++k) {
      int y = t + l / 2 - 3 + 3 * k;
      Line(c, kGrip[state], x0, y, W - x0, y);
      for (int i = 0; i < 6; ++i) c->SetPixel(x0 + i, y + 1, kGripPixels[state][i]);
    }
    Line(c, kThumbFrame, 2, t, 2, t + l);
    Line(c, kThumbFrame, W - 3, t, W - 3, t + l);
    Line(c, kThumbFrame, 3, t, W - 3, t);
    Line(c, kThumbFrame, 3, t + l - 1, W - 3, t + l - 1);
    for (TPoint p : {TPoint(2, t), TPoint(2, t + l - 1), TPoint(W - 3, t), TPoint(W - 3, t + l - 1)})
      c->SetPixel(p.X, p.Y, kThumbCorner[state]);
  }
  // The next partial redraw starts from here, so this must follow the drawing.
  FPrevThumbTop = t;
}

void TDropListScrollBar::PaintWindow(HDC dc) {
  FCanvas->ReleaseDirect();
  FCanvas->SetHandle(dc);
  const int W = Width(), H = Height();
  DrawArrow(true, 0);
  DrawTrack(0, true, -1);
  DrawArrow(false, 0);
  Line(FCanvas, kEdge, 0, W, 0, H - W);
  Line(FCanvas, kEdge, W - 1, W, W - 1, H - W);
  // The borrowed dc is valid for this paint alone; mouse and timer events draw through the same
  // canvas later.
  FCanvas->SetHandle(nullptr);
}

void TDropListScrollBar::ShowZone(int zone, bool hot) {
  if (zone == SB_THUMBTRACK) DrawTrack(hot ? 1 : 0, false, -1);
  else if (zone == SB_LINEUP || zone == SB_LINEDOWN) DrawArrow(zone == SB_LINEUP, hot ? 1 : 0);
}

void TDropListScrollBar::Send(int code, int position) {
  // The handle in LParam tells the list that the bar itself is the sender, so it does not set the
  // bar's position in return. The position travels in 16 bits.
  if (FList) FList->Perform(WM_VSCROLL, MAKEWPARAM(code, position), LPARAM(Handle()));
}

void TDropListScrollBar::StepAsTheList(int zone) {
  // The upper bound is raised to FMin at least, since std::clamp needs bounds in order. FPosition
  // must still be the old value when the list is told: stepping down from 5 first would put the
  // bar on 6 and the list on 7.
  int p = std::clamp(ScrollRule(zone, FPosition, FMin, FMax, FPage, FPosition), FMin, std::max(FMin, LastPosition()));
  if (p == FPosition) return;
  FPosition = p;
  CalcThumbTop();
  DrawTrack(0, false, zone >= SB_PAGEUP ? zone : -1);
}

void TDropListScrollBar::Press(int x, int y) {
  // The capture brings the release here even when the pointer has left the bar.
  SetCapture(Handle());
  // The list closes when it loses the focus, so the focus is put on it rather than on the bar.
  if (FList) FList->SetFocus();
  int zone = HitTest(x, y);
  if (zone == SB_THUMBTRACK) {
    FDragging = true;
    FDragStartY = y;
    FDragStartPosition = FDragPosition = FPosition;
    DrawTrack(2, false, -1);
    return;
  }
  if (zone < 0) return;
  FPressedZone = zone;
  // The list is told first; then the bar takes the same step, so the thumb shows the rows.
  Send(zone);
  // Switching off and on restarts the wait. The first tick after 200 ms just shortens the interval
  // to 100, so repeating starts about 300 ms after the press.
  FTimer->SetEnabled(false);
  FTimer->SetInterval(200);
  FTimer->SetEnabled(true);
  FPointerLeft = false;
  if (zone <= SB_LINEDOWN) DrawArrow(zone == SB_LINEUP, 2);
  StepAsTheList(zone);
}

void TDropListScrollBar::Release(int x, int y) {
  ReleaseCapture();
  if (FDragging) {
    // Cleared before CalcThumbTop, which would otherwise still read FDragPosition, by then reset
    // to 0.
    FDragging = false;
    Send(SB_THUMBPOSITION, FDragPosition);
    FPosition = FDragPosition;
    FDragPosition = 0;
    CalcThumbTop();
    DrawTrack(HitTest(x, y) == SB_THUMBTRACK ? 1 : 0, false, -1);
  } else if (FPressedZone != -1) {
    FTimer->SetEnabled(false);
    if (FPressedZone <= SB_LINEDOWN) DrawArrow(FPressedZone == SB_LINEUP, 0);
    else DrawTrack(0, false, -1);
    FPressedZone = -1;
  }
}

void TDropListScrollBar::Move(int x, int y, WPARAM keys) {
  if ((keys & MK_LBUTTON) && !FLeaveRequested) {
    TRACKMOUSEEVENT t{sizeof(TRACKMOUSEEVENT), TME_LEAVE, Handle(), 0};
    TrackMouseEvent(&t);
    FLeaveRequested = true;
  }
  if (FDragging) {
    int divisor = Track() - FThumbLength;
    // Measured from where the drag began, so the thumb does not jump to the pointer. With 60
    // pixels of free track and last position 12, 20 pixels move it by 4; with no free track it
    // stays put.
    int p = FDragStartPosition + (divisor ? (y - FDragStartY) * LastPosition() / divisor : 0);
    p = std::clamp(p, FMin, std::max(FMin, LastPosition()));
    if (p == FDragPosition) return;
    FDragPosition = p;
    CalcThumbTop();
    DrawTrack(2, false, -1);
    Send(SB_THUMBTRACK, p);
    return;
  }
  if (FPressedZone != -1) {
    bool over = HitTest(x, y) == FPressedZone;
    // This pauses the repetition while the pointer is off the pressed zone; the timer runs on, and
    // coming back resumes the steps.
    FPointerLeft = !over;
    if (FPressedZone <= SB_LINEDOWN) DrawArrow(FPressedZone == SB_LINEUP, over ? 2 : 0);
    return;
  }
  int zone = HitTest(x, y);
  if (zone == FHoverZone) return;
  ShowZone(FHoverZone, false);
  ShowZone(zone, true);
  FHoverZone = zone;
}

void TDropListScrollBar::DoMouseLeave(TObject*) {
  ShowZone(FHoverZone, false);
  FHoverZone = -1;
}

void TDropListScrollBar::RepeatTimer(TObject*) {
  if (FTimer->Interval() == 200) {
    FTimer->SetInterval(100);
    return;
  }
  if (FPointerLeft || FPressedZone < 0) return;
  const int zone = FPressedZone;
  if ((zone == SB_LINEUP && FPosition == FMin) || (zone == SB_LINEDOWN && FPosition == FMax)) {
    FTimer->SetEnabled(false);
    return;
  }
  // Paging ends once the thumb has reached the pointer. The cursor is asked for directly, because
  // the thumb moves under a still mouse and no message would tell.
  if (zone >= SB_PAGEUP) {
    POINT p;
    GetCursorPos(&p);
    TPoint q = ScreenToClient(TPoint(p.x, p.y));
    if (HitTest(q.X, q.Y) == SB_THUMBTRACK) {
      FTimer->SetEnabled(false);
      return;
    }
  }
  Send(zone);
  StepAsTheList(zone);
}

void TDropListScrollBar::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case SBM_SETSCROLLINFO:
    case SBM_GETSCROLLINFO:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK: return;  // the native bar never sees them
    case WM_LBUTTONDOWN: Press(m.XPos(), m.YPos()); return;
    case WM_LBUTTONUP: Release(m.XPos(), m.YPos()); return;
    case WM_LBUTTONDBLCLK:
      // The second press of a quick pair arrives as a double click and has to step like the first.
      if (HitTest(m.XPos(), m.YPos()) != SB_THUMBTRACK) Press(m.XPos(), m.YPos());
      return;
    case WM_MOUSEMOVE: Move(m.XPos(), m.YPos(), m.WParam); return;
    case WM_SIZE:
      // The thumb's geometry follows the bar's length.
      CalcThumbLength();
      CalcThumbTop();
      break;
    default: break;
  }
  TScrollBar::Dispatch(m);
}

// ---------------------------------------------------------------------------------------------
// The list

TDropListView::TDropListView(TComponent* AOwner) : TWinControl(AOwner), FCanvas(this) {
  SetVisible(false);
  Ctl3D = false;
  SetParentColor(false);
  SetParentShowHint(false);
  SetParentFont(true);
  SetBounds(0, 0, 100, 10);
  FCanvas.Font()->SetColor(kListText);
  FScrollBar = new TDropListScrollBar(this);
  FScrollBar->SetParent(this);
  BuildRows();
}

TDropListView::~TDropListView() {
  ComponentState.bits |= csDestroying;
  for (TComboBoxItem* i : FItems) delete i;
  FItems.clear();
  delete FScrollBar;
  FCanvas.ReleaseDirect();
}

void TDropListView::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  // Replaces the style instead of adding to it: a popup is not clipped by the form, and its
  // position is in screen coordinates.
  p.Style = WS_POPUP;
}

void TDropListView::SetShowItemsCount(int n) {
  if (n == FShowItemsCount) return;
  FShowItemsCount = n;
  BuildRows();
}

void TDropListView::AddItem(TComboBoxItem* item) {
  // The list owns the entry from here on: Clear, RemoveItem and the destructor delete it.
  FItems.push_back(item);
  UpdateVisibleCount();
}

void TDropListView::Clear() {
  for (TComboBoxItem* i : FItems) delete i;
  FItems.clear();
  DefItemIndex = -1;
  UpdateVisibleCount();
}

void TDropListView::RemoveItem(int index) {
  if (index < 0 || index >= ItemsCount()) return;
  delete FItems[size_t(index)];
  FItems.erase(FItems.begin() + index);
  if (DefItemIndex == index) DefItemIndex = -1;
  else if (DefItemIndex > index) --DefItemIndex;
  UpdateVisibleCount();
}

TComboBoxItem* TDropListView::GetItem(int index) const {
  return index >= 0 && index < ItemsCount() ? FItems[size_t(index)] : nullptr;
}

void TDropListView::SetFontSize(int size) { FCanvas.Font()->SetSize(size); }

void TDropListView::SetFont(const UnicodeString& name, int size) {
  FCanvas.Font()->SetName(name);
  FCanvas.Font()->SetSize(size);
}

void TDropListView::UpdateVisibleCount() {
  FVisible = std::min(ItemsCount(), FShowItemsCount);
  // FLast is one past the last visible entry.
  FLast = FFirst + FVisible;
}

void TDropListView::BuildRows() {
  FRows.clear();
  for (int r = 0; r < FShowItemsCount; ++r)
    FRows.push_back(TRect(1, r * ItemHeight + 1, FItemAreaWidth, (r + 1) * ItemHeight - 1));
  UpdateVisibleCount();
}

void TDropListView::ShowList() {
  Show();
  // Remembered before the list becomes active, so that CloseList can hand the activation back.
  FPrevActive = GetActiveWindow();
  SetActiveWindow(Handle());
  UpdateVisibleCount();
  const int count = ItemsCount();
  FHover = DefItemIndex;
  if (DefItemIndex >= 0 && DefItemIndex < count) {
    // The default entry goes to the top row unless that would leave rows empty below: with 20
    // entries, 8 visible and default 15, the view is 12 to 19.
    FFirst = FHover;
    FLast = FFirst + FVisible;
    if (FLast > count) {
      FLast = count;
      FFirst = count - FVisible;
    }
  } else {
    FFirst = 0;
    FLast = FVisible;
  }
  SetHeight(FItems.empty() ? 10 : ItemHeight * FVisible);
  // One pixel is left at the top, right and bottom for the list's frame.
  FScrollBar->SetBounds(Width() - FScrollBar->Width() - 1, 1, FScrollBar->Width(), Height() - 2);
  if (count > FVisible) {
    FScrollBar->Show();
    FItemAreaWidth = FScrollBar->Left();
    FScrollBar->SetRange(0, count - 1, true);
    FScrollBar->SetPageSize(FVisible, true);
    FScrollBar->SetPosition(FFirst, true);
  } else {
    FScrollBar->Hide();
    FItemAreaWidth = Width() - 1;
  }
  // Comes after FItemAreaWidth is settled, which depends on whether the bar is shown; it also
  // picks up an ItemHeight written directly.
  BuildRows();
  Invalidate();
  vcl::FireEvent(OnShow, this);
}

void TDropListView::CloseList() {
  // Hiding and handing back the activation can bring WM_KILLFOCUS, which calls this again; the
  // test ends that second call, so OnHide fires once.
  if (!Visible()) return;
  Hide();
  // FindControl confirms that the remembered window still belongs to a control of this program.
  if (FPrevActive && FindControl(FPrevActive)) SetActiveWindow(FPrevActive);
  vcl::FireEvent(OnHide, this);
}

void TDropListView::SelectItem(int index) {
  TComboBoxItem* item = GetItem(index);
  if (!item) return;  // a row that names no entry chooses nothing
  // The new default is set before the handler runs, and the list is still open while it does.
  DefItemIndex = index;
  vcl::FireEvent(item->OnClick, item, index);
  CloseList();
}

void TDropListView::SetHoverIndex(int index) {
  if (index == FHover) return;
  int old = FHover;
  FHover = index;
  if (old >= FFirst && old < FLast) PaintRow(old, false);
  PaintRow(index, true);
}

void TDropListView::EnsureVisible(int index) {
  // Going up past the first row puts the entry on the last row, going down past the last puts it
  // on the first. With 8 rows, entry 11 above a view from 12 scrolls to 4, and entry 8 below a
  // view from 0 scrolls to 8.
  if (index < FFirst) ScrollTo(index + 1 >= FVisible ? index + 1 - FVisible : 0);
  else if (index >= FLast) ScrollTo(std::min(index + FVisible, ItemsCount()) - FVisible);
  SetHoverIndex(index);
}

void TDropListView::ScrollTo(int first) {
  const int count = ItemsCount();
  if (first < 0 || first >= count) return;
  FLast = first + FVisible;
  // A start too near the end is pulled back to fill the rows: 15 of 20 entries with 8 visible
  // becomes 12.
  if (FLast > count) {
    FLast = count;
    first = count - FVisible;
  }
  if (first == FFirst) return;
  FFirst = first;
  for (int i = FFirst; i < FLast; ++i) PaintRow(i, i == FHover);
}

void TDropListView::DrawItem(TComboBoxItem* item, TCanvas* c, bool hot, const TRect& row) {
  c->Brush()->Style = bsSolid;
  c->Brush()->Color = hot ? kRowHot : kListBack;
  c->FillRect(row);
  // An empty text is measured as a space, which still gives a line height to centre by.
  int th = c->TextHeight(item->m_text.empty() ? UnicodeString(u" ") : item->m_text);
  TRect text(4, row.Top + (row.Height() - th) / 2, row.Right - 4, row.Bottom);
  c->TextRect(text, text.Left, text.Top, item->m_text);
}

void TDropListView::PaintRow(int index, bool hot) {
  // An index of -1, for no hovered row, gives a negative slot and is dropped below.
  int slot = index - FFirst;
  if (!Showing() || slot < 0 || slot >= int(FRows.size()) || index >= ItemsCount()) return;
  DrawItem(FItems[size_t(index)], &FCanvas, hot, FRows[size_t(slot)]);
}

void TDropListView::PaintWindow(HDC dc) {
  FCanvas.ReleaseDirect();
  FCanvas.SetHandle(dc);
  for (int i = FFirst; i < FLast && i < ItemsCount(); ++i) {
    int slot = i - FFirst;
    if (slot >= int(FRows.size())) break;
    DrawItem(FItems[size_t(i)], &FCanvas, i == FHover, FRows[size_t(slot)]);
  }
  FCanvas.SetHandle(nullptr);
}

int TDropListView::EntryAt(int x, int y) const {
  if (x < 0 || x >= FItemAreaWidth || ItemHeight <= 0) return -1;
  // With ItemHeight 20 and FFirst 12, y = 45 gives entry 14. A y of -5 would round to row 0, so
  // callers check the vertical range first.
  int i = y / ItemHeight + FFirst;
  return i >= 0 && i < ItemsCount() ? i : -1;
}

void TDropListView::Choose(TMouseButton b, int x, int y) {
  if (b != mbLeft || x >= FItemAreaWidth) return;
  int i = EntryAt(x, y);
  if (i < 0) return;  // below the last entry: nothing
  // A lit row is chosen, an unlit one just lit. Moving the mouse lights rows already, so a press
  // usually chooses at once.
  if (i == FHover) SelectItem(i);
  else SetHoverIndex(i);
}

void TDropListView::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
  TWinControl::MouseDown(b, s, x, y);
  bool inside = x >= 0 && x <= ClientWidth() && y >= 0 && y <= ClientHeight();
  if (inside && !FItems.empty()) Choose(b, x, y);
  else CloseList();
}

void TDropListView::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
  TWinControl::MouseUp(b, s, x, y);
  bool inside = x >= 0 && x <= ClientWidth() && y >= 0 && y <= ClientHeight();
  if (!inside) {
    CloseList();
    return;
  }
  // If the press has already chosen an entry, the list is hidden by now and the release must not
  // choose again.
  if (Visible() && !FItems.empty()) Choose(b, x, y);
}

void TDropListView::MouseMove(TShiftState s, int x, int y) {
  TWinControl::MouseMove(s, x, y);
  // A move message without real movement must not take the lit row away from the arrow keys.
  if (TPoint(x, y) == FLastMouse) return;
  FLastMouse = TPoint(x, y);
  if (y < 0 || y >= ClientHeight()) return;
  int i = EntryAt(x, y);
  if (i >= 0) SetHoverIndex(i);
}

void TDropListView::KeyDownList(TMessage& m) {
  m.Result = 0;
  if (FItems.empty()) return;
  switch (m.WParam) {
    // With no lit row (-1) both arrow keys light entry 0. The result is 1 for the keys handled
    // here, and 0 for others or an empty list.
    case VK_UP: EnsureVisible(std::max(FHover - 1, 0)); break;
    case VK_DOWN: EnsureVisible(std::min(FHover + 1, ItemsCount() - 1)); break;
    case VK_ESCAPE: CloseList(); break;
    case VK_RETURN:
      if (FHover != -1) SelectItem(FHover);
      break;
    default: return;
  }
  m.Result = 1;
}

void TDropListView::VScroll(TMessage& m) {
  int min = 0, max = 0;
  FScrollBar->GetRange(&min, &max);
  int code = LOWORD(m.WParam);
  int pos = ScrollRule(code, FScrollBar->GetPosition(), min, max, FScrollBar->GetPageSize(), int16_t(HIWORD(m.WParam)));
  // The bar moves itself after sending, so it is set just for other senders such as the wheel,
  // which passes 0.
  if (m.LParam != LPARAM(FScrollBar->Handle())) FScrollBar->SetPosition(pos, true);
  ScrollTo(pos);
}

void TDropListView::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_ERASEBKGND: {
      // Background and frame are painted here, and PaintWindow adds the rows; the result 1 says
      // that the erasing is done.
      if (HDC dc = reinterpret_cast<HDC>(m.WParam)) {
        TDCCanvas c(dc);
        c.Brush()->Style = bsSolid;
        c.Brush()->Color = kListBack;
        c.FillRect(ClientRect());
        c.Brush()->Color = kListFrame;
        c.FrameRect(ClientRect());
      }
      m.Result = 1;
      return;
    }
    case CN_KEYDOWN: KeyDownList(m); return;
    case WM_KILLFOCUS:
      TWinControl::Dispatch(m);
      CloseList();  // a press anywhere else, or the user switching programs
      return;
    case WM_SETFOCUS: return;
    case WM_MOUSEWHEEL:
      // One line per wheel message, whatever the size of the delta; without a visible bar there is
      // nothing to scroll.
      if (FScrollBar->Visible()) Perform(WM_VSCROLL, GET_WHEEL_DELTA_WPARAM(m.WParam) < 0 ? SB_LINEDOWN : SB_LINEUP, 0);
      m.Result = 1;
      return;
    case WM_VSCROLL: VScroll(m); return;
    default: break;
  }
  TWinControl::Dispatch(m);
}

// ---------------------------------------------------------------------------------------------
// The selector

TComboBoxComponent::TComboBoxComponent(TComponent* AOwner) : CBCapButton(AOwner) {
  FDropList = new TDropListView(this);
  FDropList->Hide();
  FDropList->SetParent(dynamic_cast<TWinControl*>(AOwner));
  FDropList->OnHide = [this](TObject*) {
    SetDown(false);
    // FListState is 1 while the list is open, 3 when it closed with the pointer on the selector,
    // and 2 when it closed with the pointer elsewhere.
    FListState = FPointerInside ? 3 : 2;
  };
  FDropList->OnShow = [this](TObject*) {
    SetDown(true);
    FListState = 1;
  };
  OnMouseEnter = [this](TObject*) { FPointerInside = true; };
  OnMouseLeave = [this](TObject*) { FPointerInside = false; };
}

void TComboBoxComponent::SetParent(TWinControl* p) {
  if (FDropList) FDropList->SetParent(p);
  CBCapButton::SetParent(p);
}

void TComboBoxComponent::SetFontSize(int size) {
  FDropList->SetFontSize(size);
  CBCapButton::SetFontSize(size);
}

void TComboBoxComponent::SetFont(const UnicodeString& name, int size) {
  CBCapButton::SetFont(name, size);
  // The list draws with a canvas font of its own, so both have to be set.
  FDropList->SetFont(name, size);
}

TComboBoxItem* TComboBoxComponent::AddItem(const UnicodeString& text) {
  auto* item = new TComboBoxItem(text, [this](TComboBoxItem* i, int index) { DoItemClick(i, index); });
  FDropList->AddItem(item);
  // The entry belongs to the list; the pointer is good until the entry is removed or the list
  // cleared.
  return item;
}

void TComboBoxComponent::Clear() {
  // The caption stays as it was; SetDefaultItem(-1) empties it.
  if (FDropList->ItemsCount() > 0) FDropList->Clear();
}

void TComboBoxComponent::RemoveItem(int index) { FDropList->RemoveItem(index); }

// Sets caption and default together without firing OnChange; an index outside the list clears
// both.
void TComboBoxComponent::SetDefaultItem(int index) {
  TComboBoxItem* item = FDropList->GetItem(index);
  SetCaption(item ? item->m_text : UnicodeString());
  FDropList->DefItemIndex = item ? index : -1;
}

void TComboBoxComponent::DoItemClick(TComboBoxItem* item, int index) {
  // Set first, so an OnChange handler reads the new caption.
  SetCaption(item->m_text);
  vcl::FireEvent(OnChange, item, index);
}

void TComboBoxComponent::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
  // The plain control's handling: no pressed look of the face, no hand-over to the main window.
  TControl::MouseDown(b, s, x, y);
  // In state 3 this press has just closed the list and must not reopen it; the release then resets
  // the state to 0.
  if (b != mbLeft || FListState == 3) return;
  TDropListView* list = FDropList;
  list->ItemHeight = ItemHeight;
  list->SetWidth(Width());
  TPoint p = ClientToScreen(TPoint(0, Height()));
  list->SetLeft(p.X);
  list->SetShowItemsCount(ShowItemCount);
  // Read after item height and row count are set. Opening upwards, the list ends at the button's
  // top edge: a button 24 high with its bottom at 300 and a list of 160 give 116.
  list->SetTop(ShowMode == cbShowDown ? p.Y : p.Y - Height() - list->ListHeight());
  list->ShowList();
}

void TComboBoxComponent::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
  TControl::MouseUp(b, s, x, y);
  if (b == mbLeft && FListState == 3) FListState = 0;
}

void RegisterComboBoxLayout() {
  vcl::RegisterLayoutClass("TComboBoxComponent", [](TComponent* o) { return new TComboBoxComponent(o); });
  vcl::RegisterPropertySetter([](TComponent* c, const std::string& key, const vcl::TLayoutValue& v) {
    auto* b = dynamic_cast<TComboBoxComponent*>(c);
    if (!b) return false;
    int n;
    if (key == "ItemHeight" && vcl::LayoutInt(v, n)) return b->SetItemHeight(n), true;
    if (key == "ShowItemCount" && vcl::LayoutInt(v, n)) return b->SetShowItemCount(n), true;
    // n is the name's place in this list and is cast directly, so the order must match
    // TComboBoxMode.
    if (key == "ShowMode" && vcl::LayoutEnum(v, {"cbShowUp", "cbShowDown"}, n))
      return b->SetShowMode(TComboBoxMode(n)), true;
    return false;
  });
}
