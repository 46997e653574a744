#include "SkinScrollBarUnit.h"

#include <algorithm>

#include "LayoutValues.h"

using namespace controls;

namespace {

// The track; the thumb's edge lines and body (normal or hover, and dragged); its frame; the
// bar's edges along the track.
const TColor kTrack = 0x0058504A;
const TColor kThumbEdge = 0x0048423C, kThumbEdgeDragged = 0x0058504A;
const TColor kThumbBody = 0x002F2A27, kThumbBodyDragged = 0x003C3632;
const TColor kThumbFrame = 0x00292422;
const TColor kBarEdge = 0x00231F1D;
// The grip's grooves: the dark line and the row of six lighter pixels beside it, at rest and lit.
const TColor kGroove = 0x001E1B19, kGrooveLit = 0x00453F3A;
const TColor kGrooveRow[6] = {0x00352F2C, 0x0039332F, 0x003E3734, 0x00433B38, 0x00453B39, 0x00473D3B};
const TColor kGrooveRowLit[6] = {0x005E564F, 0x00635A53, 0x00685E57, 0x006D635B, 0x006F645C, 0x0073685E};

const int kMinThumb = 14;
const unsigned kFirstDelayMs = 200, kRepeatMs = 100;
const int kDefaultThickness = 14;

// The arrow strips, shared by every bar: the first bar loads them, the last one frees them.
struct Arrows {
  TBitmap up, down, left, right;
};
Arrows* g_arrows = nullptr;
int g_arrowUsers = 0;

void AcquireArrows() {
  if (g_arrowUsers++ > 0) return;
  g_arrows = new Arrows;
  LoadArt(g_arrows->up, "SBLineUp");
  LoadArt(g_arrows->down, "SBLineDown");
  LoadArt(g_arrows->left, "SBLineLeft");
  LoadArt(g_arrows->right, "SBLineRight");
}

void ReleaseArrows() {
  if (--g_arrowUsers > 0) return;
  delete g_arrows;
  g_arrows = nullptr;
}

}  // namespace

TSkinScrollBar::TSkinScrollBar(TComponent* Owner, bool vertical) : TScrollBar(Owner) {
  SetVisible(false);
  ParentCtl3D = false;
  AcquireArrows();
  Kind = vertical ? sbVertical : sbHorizontal;
  if (vertical) {
    SetWidth(g_arrows->up.Height() > 0 ? g_arrows->up.Height() : kDefaultThickness);
  } else {
    SetHeight(g_arrows->left.Width() > 0 ? g_arrows->left.Width() : kDefaultThickness);
  }
  DoubleBuffered = true;
  FThumbPos = FLastThumbPos = Thickness();
  FCanvas = new TControlCanvas(this);
  Ctl3D = false;
  FRepeatTimer = new TTimer(nullptr);
  FRepeatTimer->SetEnabled(false);
  FRepeatTimer->SetOnTimer([this](TObject*) { RepeatTick(); });
  OnMouseEnter = [this](TObject*) {
    int part = PartAtCursor();
    if (part == PartNone) return;
    DrawPart(part, true);
    FHoverPart = part;
  };
  OnMouseLeave = [this](TObject*) {
    DrawPart(FHoverPart, false);
    FHoverPart = PartNone;
  };
}

TSkinScrollBar::~TSkinScrollBar() {
  ComponentState.bits |= csDestroying;  // letting the canvas go may paint the window
  delete FCanvas;
  delete FRepeatTimer;
  ReleaseArrows();
}

void TSkinScrollBar::SetKind(TScrollBarKind k) {
  int len = std::max(Width(), Height());
  int t = g_arrows && g_arrows->up.Height() > 0 ? g_arrows->up.Height() : kDefaultThickness;
  Kind = k;
  if (k == sbVertical) SetBounds(Left(), Top(), t, len);
  else SetBounds(Left(), Top(), len, t);
  CalcThumbLength();
  CalcThumbOffset();
  Invalidate();
}

void TSkinScrollBar::GetRange(int* min, int* max) const {
  if (min) *min = FMin;
  if (max) *max = FMax;
}

int TSkinScrollBar::Limit(int v) const { return std::max(FMin, std::min(v, LastPosition())); }

// No thumb on a track shorter than the smallest thumb, when everything is visible (a page at
// least the range), or for an empty range (maximum below the minimum).
void TSkinScrollBar::CalcThumbLength() {
  int track = Length() - 2 * Thickness(), range = FMax - FMin + 1;
  if (track < kMinThumb || range <= 0 || LastPosition() - FMin <= 0) {
    FThumbLen = 0;
    return;
  }
  FThumbLen = std::max(kMinThumb, int(int64_t(FPageSize) * track / range));
}

void TSkinScrollBar::CalcThumbOffset() {
  int v = FDragging ? FDragPos : FPosition, t = Thickness();
  int free = Length() - 2 * t - FThumbLen, d = LastPosition() - FMin;
  if (v == 0) FThumbPos = t;
  else if (d <= 0) FThumbPos = t + free / 2;
  else FThumbPos = t + int(int64_t(free) * v / d);
  // A position past the last one (positions are stored as given) keeps the thumb on the track.
  FThumbPos = std::max(t, std::min(FThumbPos, t + std::max(0, free)));
}

void TSkinScrollBar::ThumbLengthChanged(bool redraw) {
  CalcThumbLength();
  if (!redraw) return;
  PaintThumb(0, true);
  Invalidate();
}

void TSkinScrollBar::SetRange(int min, int max, bool redraw) {
  if (min == FMin && max == FMax) return;
  FMin = min;
  FMax = max;
  ThumbLengthChanged(redraw);
}

void TSkinScrollBar::SetPageSize(int page, bool redraw) {
  if (page == FPageSize) return;
  FPageSize = page;
  ThumbLengthChanged(redraw);
}

void TSkinScrollBar::SetPosition(int pos, bool redraw) {
  if (pos == FPosition) return;
  FPosition = pos;
  CalcThumbOffset();
  if (redraw) PaintThumb(0, false);
}

int TSkinScrollBar::PositionAfter(WPARAM code) const {
  int pos = FPosition, last = FMax - FPageSize + 1;
  switch (int(LOWORD(code))) {
    case SB_LINEUP: return pos > FMin ? pos - 1 : pos;
    case SB_LINEDOWN: return pos < last ? pos + 1 : pos;
    case SB_PAGEUP: return pos > FMin ? std::max(pos - FPageSize, FMin) : pos;
    case SB_PAGEDOWN: return pos < FMax ? std::min(last, pos + FPageSize) : pos;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return int16_t(HIWORD(code));
    case SB_TOP: return FMin;
    case SB_BOTTOM: return last;
    default: return pos;
  }
}

int TSkinScrollBar::Follow(const TMessage& m) {
  int pos = PositionAfter(m.WParam);
  if (m.LParam != LPARAM(Handle())) SetPosition(pos, true);
  return pos;
}

int TSkinScrollBar::PartAt(int c) const {
  int t = Thickness(), len = Length();
  if (c < 0) return PartNone;
  if (c < t) return PartFirstArrow;
  if (c < FThumbPos) return PartTrackBefore;
  if (c < FThumbPos + FThumbLen) return PartThumb;
  if (c < len - t) return PartTrackAfter;
  if (c >= len) return PartNone;
  return PartSecondArrow;
}

int TSkinScrollBar::PartAtCursor() const {
  POINT p{};
  GetCursorPos(&p);
  TPoint q = ScreenToClient(TPoint(p.x, p.y));
  return PartAt(Vertical() ? q.Y : q.X);
}

// Drawing outside the paint goes straight onto the window, so only while the bar is on screen.
bool TSkinScrollBar::CanDraw() const { return Showing() && !ComponentState.Contains(csDestroying); }

void TSkinScrollBar::Fill(int a0, int a1, int x0, int x1, TColor c) {
  if (a1 <= a0 || x1 <= x0) return;
  TCanvas* cv = DrawCanvas();
  cv->Brush()->Style = bsSolid;
  cv->Brush()->Color = c;
  cv->FillRect(Vertical() ? TRect(x0, a0, x1, a1) : TRect(a0, x0, a1, x1));
}

// The strip lies across the bar shifted by -frame cells, so that only the wanted frame falls on
// the arrow's cell; the others fall outside the window.
void TSkinScrollBar::DrawArrow(int which, int frame) {
  if (!CanDraw() || !g_arrows) return;
  TBitmap* strip = Vertical() ? (which == 0 ? &g_arrows->up : &g_arrows->down)
                              : (which == 0 ? &g_arrows->left : &g_arrows->right);
  if (strip->Empty()) return;
  int t = Thickness(), at = which == 0 ? 0 : Length() - t;
  TRect dest = Vertical() ? TRect(-frame * t, at, (3 - frame) * t, at + t) : TRect(at, -frame * t, at + t, (3 - frame) * t);
  DrawCanvas()->StretchDraw(dest, strip);
}

void TSkinScrollBar::PaintThumb(int state, bool full) {
  if (!CanDraw()) return;
  int t = Thickness(), len = Length(), p = FThumbPos, e = FThumbPos + FThumbLen;
  int a = (full || FLastThumbPos >= FThumbPos) ? t : FLastThumbPos;
  if (a < p) Fill(a, p, 1, t - 1, kTrack);
  int b = (full || FLastThumbPos <= FThumbPos) ? len - t : std::min(FLastThumbPos + FThumbLen, len - t);
  if (b > e) Fill(e, b, 1, t - 1, kTrack);
  if (FThumbLen > 0) {
    bool dragged = state == 2;
    Fill(p, e, 1, 2, dragged ? kThumbEdgeDragged : kThumbEdge);
    Fill(p, e, t - 2, t - 1, dragged ? kThumbEdgeDragged : kThumbEdge);
    Fill(p + 1, e - 1, 3, t - 3, dragged ? kThumbBodyDragged : kThumbBody);
    int s = (t - 12) / 2 + 3, d = FThumbLen / 2 + FThumbPos - 3;
    const TColor* row = state == 0 ? kGrooveRow : kGrooveRowLit;
    for (int k = 0; k < 3; ++k) {
      int at = d + 3 * k;
      for (int i = 0; i < 6; ++i) Fill(at + 1, at + 2, s + i, s + i + 1, row[i]);
      Fill(at, at + 1, s, t - s, state == 0 ? kGroove : kGrooveLit);
    }
    Fill(p, e, 2, 3, kThumbFrame);
    Fill(p, e, t - 3, t - 2, kThumbFrame);
    Fill(p, p + 1, 2, t - 2, kThumbFrame);
    Fill(e - 1, e, 2, t - 2, kThumbFrame);
  }
  FLastThumbPos = FThumbPos;
}

void TSkinScrollBar::PaintEdges() {
  if (!CanDraw()) return;
  int t = Thickness(), len = Length();
  Fill(t, len - t, 0, 1, kBarEdge);
  Fill(t, len - t, t - 1, t, kBarEdge);
}

// A part shown normal or lit (an arrow in frame 0 or 1, the thumb in state 0 or 1); the track
// parts have no look of their own.
void TSkinScrollBar::DrawPart(int part, bool lit) {
  if (part == PartFirstArrow || part == PartSecondArrow) DrawArrow(part, lit ? 1 : 0);
  else if (part == PartThumb) PaintThumb(lit ? 1 : 0, false);
}

// A held arrow or a dragged thumb keeps its pressed look through a repaint.
void TSkinScrollBar::PaintWindow(HDC dc) {
  if (ComponentState.Contains(csDestroying)) return;
  FCanvas->ReleaseDirect();
  FCanvas->SetHandle(dc);
  auto arrowFrame = [this](int which) {
    if (FPressedPart == which) return FPointerLeft ? 0 : 2;
    return FHoverPart == which ? 1 : 0;
  };
  DrawArrow(0, arrowFrame(0));
  PaintThumb(FDragging ? 2 : FHoverPart == PartThumb ? 1 : 0, true);
  DrawArrow(1, arrowFrame(1));
  PaintEdges();
  FCanvas->SetHandle(nullptr);
}

void TSkinScrollBar::Send(WPARAM code) {
  if (!FAssociate) return;
  SendMessage(FAssociate->Handle(), Vertical() ? WM_VSCROLL : WM_HSCROLL, code, LPARAM(Handle()));
}

void TSkinScrollBar::MoveBy(int part) {
  int step = part == PartFirstArrow ? -1 : part == PartSecondArrow ? 1 : part == PartTrackBefore ? -FPageSize : FPageSize;
  int v = Limit(FPosition + step);
  if (v == FPosition) return;
  FPosition = v;
  CalcThumbOffset();
  PaintThumb(0, false);
}

void TSkinScrollBar::Press(int c) {
  SetCapture(Handle());
  FMouseDown = true;
  if (FAssociate) FAssociate->SetFocus();
  int part = PartAt(c);
  if (part == PartThumb) {
    FDragging = true;
    FDragStartCoord = c;
    FDragStartPos = FDragPos = FPosition;
    PaintThumb(2, false);
    return;
  }
  if (part == PartNone) return;
  FPressedPart = part;
  Send(WPARAM(part));
  FRepeatTimer->SetInterval(kFirstDelayMs);
  FRepeatTimer->SetEnabled(true);
  FAutoRepeat = false;
  FPointerLeft = false;
  if (part == PartFirstArrow || part == PartSecondArrow) DrawArrow(part, 2);
  MoveBy(part);
}

void TSkinScrollBar::Release(int c) {
  ReleaseCapture();
  if (FDragging) {
    FDragging = false;
    Send(WPARAM(uint32_t(FDragPos) << 16) | SB_THUMBPOSITION);
    FPosition = FDragPos;
    FDragPos = 0;
    CalcThumbOffset();
    PaintThumb(PartAt(c) == PartThumb ? 1 : 0, false);
  } else if (FPressedPart != PartNone) {
    FRepeatTimer->SetEnabled(false);
    FAutoRepeat = false;
    if (FPressedPart == PartFirstArrow || FPressedPart == PartSecondArrow) DrawArrow(FPressedPart, 0);
    else PaintThumb(0, false);
    FPressedPart = PartNone;
  }
  FMouseDown = false;
}

void TSkinScrollBar::Move(int c, WPARAM keys) {
  if (!FTracking && (keys & MK_LBUTTON)) {
    TRACKMOUSEEVENT t{sizeof(TRACKMOUSEEVENT), TME_LEAVE, Handle(), 1};
    FTracking = TrackMouseEvent(&t) != 0;
  }
  if (FDragging) {
    int d = LastPosition() - FMin, span = Length() - 2 * Thickness() - FThumbLen;
    int v = Limit(FDragStartPos + (span != 0 ? int(int64_t(c - FDragStartCoord) * d / span) : 0));
    if (v == FDragPos) return;
    FDragPos = v;
    CalcThumbOffset();
    PaintThumb(2, false);
    Send(WPARAM(uint32_t(FDragPos) << 16) | SB_THUMBTRACK);
    return;
  }
  int part = PartAt(c);
  if (FPressedPart == PartNone) {
    if (part == FHoverPart) return;
    DrawPart(FHoverPart, false);
    DrawPart(part, true);
    FHoverPart = part;
    return;
  }
  bool on = part == FPressedPart, arrow = FPressedPart == PartFirstArrow || FPressedPart == PartSecondArrow;
  if (on == !FPointerLeft) return;
  FPointerLeft = !on;
  if (arrow) DrawArrow(FPressedPart, on ? 2 : 0);
}

// The first tick comes after 200 ms and already steps; then one every 100 ms. An arrow stops
// at either end, the track once the part under the pointer is no longer the pressed one (the
// thumb has reached it).
void TSkinScrollBar::RepeatTick() {
  if (!FAutoRepeat) {
    FAutoRepeat = true;
    FRepeatTimer->SetInterval(kRepeatMs);
  }
  if (FPointerLeft) return;
  bool end = false;
  switch (FPressedPart) {
    case PartFirstArrow: end = FPosition <= FMin; break;
    case PartSecondArrow: end = FPosition >= LastPosition(); break;
    case PartTrackBefore:
    case PartTrackAfter: end = PartAtCursor() != FPressedPart; break;
    default: end = true;
  }
  if (end) {
    FRepeatTimer->SetEnabled(false);
    return;
  }
  Send(WPARAM(FPressedPart));
  MoveBy(FPressedPart);
}

void TSkinScrollBar::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_MOUSEMOVE: Move(AlongOf(m), m.WParam); return;
    case WM_LBUTTONDOWN: Press(AlongOf(m)); return;
    case WM_LBUTTONUP: Release(AlongOf(m)); return;
    case WM_LBUTTONDBLCLK: {
      // A second press, on anything but the thumb.
      int c = AlongOf(m);
      if (PartAt(c) != PartThumb) {
        Press(c);
        FMouseDown = false;
      }
      return;
    }
    case WM_RBUTTONUP: return;  // no context menu of the system's bar
    case WM_SIZE:
      // The thumb follows the bar's length.
      CalcThumbLength();
      CalcThumbOffset();
      break;
    default: break;
  }
  TScrollBar::Dispatch(m);
}

TSkinScrollBar* TSkinScrollBar::MakePlaced(TComponent* Owner) {
  auto* b = new TSkinScrollBar(Owner, true);
  b->FVisible = true;
  return b;
}

void RegisterSkinScrollBarLayout() {
  vcl::RegisterLayoutClass("TSkinScrollBar", [](TComponent* o) { return TSkinScrollBar::MakePlaced(o); });
  vcl::RegisterPropertySetter([](TComponent* c, const std::string& key, const vcl::TLayoutValue& v) {
    auto* b = dynamic_cast<TSkinScrollBar*>(c);
    if (!b || key != "Kind") return false;
    int n;
    if (!vcl::LayoutEnum(v, {"sbHorizontal", "sbVertical"}, n)) return false;
    b->SetKind(TScrollBarKind(n));
    return true;
  });
}
