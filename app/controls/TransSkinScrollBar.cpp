/*
 * Turns presses, drags and timer ticks on four windowless parts into a position, and draws those
 * parts over the parent's picture. User input ends in SetThumbTop, which clamps the position,
 * moves the thumb and fires OnChangePos; program changes go through SetSBTop and WMSize, which lay
 * out all the parts without an event. ThumbLength also records in FProportional which rule
 * ThumbOffset has to use, so the length must be worked out before the offset. The parts share the
 * bar's coordinates: the thumb's offset counts from the bar's end, not from the track's.
 */
#include "TransSkinScrollBar.h"

#include <algorithm>

#include "LayoutValues.h"

using namespace controls;

namespace {

// The line buttons' face and glyph (black while pressed); the track's fill and frame, blended
// at 150 of 255 over what lies beneath.
const TColor kButtonFace = 0x009C9C9C, kGlyph = 0x004C4C4C, kGlyphPressed = 0x00000000;
const TColor kTrackFill = 0x007B7B7B, kTrackFrame = 0x00E9E9E9;
const uint8_t kTrackAlpha = 150;
const unsigned kRepeatMs = 200;
const int kMinThumb = 14;

// A thumb drag switched the track's hover look off (one flag for every bar).
bool g_trackHoverOff = false;

}  // namespace

TTransSkinScollBar::TTransSkinScollBar(TComponent* Owner) : TPanel(Owner) {
  // Without csOpaque the control no longer claims to cover its whole area, so what lies beneath it
  // gets painted.
  ControlStyle >> csOpaque;
  DoubleBuffered = true;
  FBtnBKG = new TBtnPanel(this);
  FBtnBKG->OnPanelDrEvent = [this](int s, TRect r, TCanvas* c) { BtnPaintBKG(s, r, c); };
  FBtnBKG->OnPanelMsEvent = [this](int code, int x, int y) { BtnEventBKG(code, x, y); };
  FBtnBKG->StateCount = 1;
  FBtnBKG->Transparent = true;
  FBtnBKG->TransparentValue = kTrackAlpha;
  FBtnThumb = new TBtnPanel(this);
  FBtnThumb->OnPanelDrEvent = [this](int s, TRect r, TCanvas* c) { BtnPaintThumb(s, r, c); };
  FBtnThumb->OnPanelMsEvent = [this](int code, int x, int y) { BtnEventThumb(code, x, y); };
  FBtnThumb->StateCount = 1;
  FBtnThumb->Transparent = true;
  // As the track's child the thumb has no paint call of its own in Paint.
  FBtnBKG->AddChild(FBtnThumb);
  FBtnLineUp = new TBtnPanel(this);
  FBtnLineUp->OnPanelDrEvent = [this](int s, TRect r, TCanvas* c) { BtnPaintLINEUp(s, r, c); };
  FBtnLineUp->OnPanelMsEvent = [this](int code, int x, int y) { BtnEventLINEUp(code, x, y); };
  FBtnLineUp->StateEnter = false;
  FBtnLineDown = new TBtnPanel(this);
  FBtnLineDown->OnPanelDrEvent = [this](int s, TRect r, TCanvas* c) { BtnPaintLINEDown(s, r, c); };
  FBtnLineDown->OnPanelMsEvent = [this](int code, int x, int y) { BtnEventLINEDown(code, x, y); };
  FBtnLineDown->StateEnter = false;
  // Both timers start switched off and share one handler, which tells them apart by Sender.
  auto timer = [this] {
    auto* t = new TTimer(nullptr);
    t->SetInterval(kRepeatMs);
    t->SetEnabled(false);
    t->SetOnTimer([this](TObject* s) { EventTimerThumb(s); });
    return t;
  };
  FLineTimer = timer();
  FPageTimer = timer();
  SetBounds(Left(), Top(), 14, 80);
}

TTransSkinScollBar::~TTransSkinScollBar() {
  // The thumb is freed before the track it was added to.
  delete FBtnThumb;
  delete FBtnBKG;
  delete FBtnLineUp;
  delete FBtnLineDown;
  delete FLineTimer;
  delete FPageTimer;
}

void TTransSkinScollBar::CreateParams(TCreateParams& p) {
  TPanel::CreateParams(p);
  p.ExStyle |= WS_EX_TRANSPARENT;
}

// The parent paints beneath the bar.
void TTransSkinScollBar::CreateWnd() {
  TPanel::CreateWnd();
  if (TWinControl* p = Parent()) {
    HWND h = p->Handle();
    // With WS_CLIPCHILDREN the parent's painting would leave out the bar's area. The style belongs
    // to the parent's window, so clearing it affects the parent's other children as well.
    SetWindowLong(h, GWL_STYLE, int32_t(uint32_t(GetWindowLong(h, GWL_STYLE)) & ~WS_CLIPCHILDREN));
  }
}

void TTransSkinScollBar::Square() {
  // Only the orientation decides which size is which: 100 x 14 becomes 14 x 100 when vertical, and
  // turning it back restores 100 x 14.
  int small = std::min(Width(), Height()), large = std::max(Width(), Height());
  if (FVertial) SetBounds(Left(), Top(), small, large);
  else SetBounds(Left(), Top(), large, small);
}

void TTransSkinScollBar::SetVertial(bool v) {
  FVertial = v;
  Square();
  WMSize();
}

void TTransSkinScollBar::SetSBTop(int top) {
  // Zero is applied last, so a negative Positions() still gives 0.
  top = std::max(0, std::min(top, Positions()));
  FSBTop = top;
  WMSize();
}

// Without positions (n at most 0) the thumb has no length.
int TTransSkinScollBar::ThumbLength() {
  if (SBTotal == 0) return 0;
  // A fixed length also selects the proportional offset rule.
  if (ThumbWidth != -1) {
    FProportional = true;
    return ThumbWidth;
  }
  // Example: a bar of 100 x 14 has t = 72 and a = 58. With n = 3, h is first 19 + 1 = 20, then q =
  // 24 replaces it, and the thumb is proportional. With n = 10, h is 5 + 3 = 8, more than q = 7
  // but under 14, so it becomes 22 and the other offset rule applies. With n = 100 both quotients
  // are 0 and the thumb is 14.
  int n = Positions(), t = TrackLength(), a = t - kMinThumb;
  if (n <= 0) return 0;
  int h = 0;
  if (n <= a) {
    h = a / n;
    // Here n is at least 1 and at most a, so h is at least 1 and the remainder is defined.
    if (a % n != 0) h += a % h;
  }
  int q = t / n;
  if (h <= q) {
    h = q;
    // The test of q avoids a remainder by zero when there are more positions than track pixels.
    if (t % n != 0 && q > 0) h += t % q;
    FProportional = true;
  }
  if (h < kMinThumb) {
    FProportional = false;
    h += kMinThumb;
  } else {
    FProportional = true;
  }
  return h;
}

// Without positions the offset is 0.
int TTransSkinScollBar::ThumbOffset() {
  int n = Positions();
  if (SBTotal == 0 || n <= 0) return 0;
  int t = TrackLength(), thick = Thickness();
  // Multiplying before dividing keeps the precision: with t = 72, n = 3 and position 1 the offset
  // is 72 * 1 / 3 = 24, whereas 1 / 3 alone would be 0.
  int off = FProportional ? t * FSBTop / n : (t - kMinThumb) * FSBTop / n;
  int top = thick + off;
  // Keeps the thumb's end on the track. With t = 72, n = 10 and position 9 the offset is 58 * 9 /
  // 10 = 52, so top is 66; a thumb of 22 would end at 88, past 86, and is put at 64. The test
  // reads the length already laid out.
  if (thick + t < LengthOf(FBtnThumb) + top) return thick + t - ThumbLength();
  return top;
}

// The thumb's length first, then its offset by that length and its rule: placed the other way
// round, a first layout (or one after a change of the totals) stood on the last one's.
void TTransSkinScollBar::WMSize() {
  // Square changes the bounds, which can send WM_SIZE back here; the flag makes that inner call
  // return at once.
  if (FSizing) return;
  FSizing = true;
  Square();
  FSizing = false;
  int thick = Thickness(), len = Length();
  if (FVertial) {
    FBtnBKG->SetBounds(0, thick, thick, len - 2 * thick);
    FBtnLineUp->SetBounds(0, 0, thick, thick);
    FBtnLineDown->SetBounds(0, len - thick, thick, thick);
  } else {
    FBtnBKG->SetBounds(thick, 0, len - 2 * thick, thick);
    FBtnLineUp->SetBounds(0, 0, thick, thick);
    FBtnLineDown->SetBounds(len - thick, 0, thick, thick);
  }
  // When everything fits, the thumb shrinks to nothing. Otherwise it is inset by one pixel on both
  // long sides: 12 across in a bar 14 thick.
  if (SBTotal > SBShow) {
    int l = ThumbLength();
    if (FVertial) {
      FBtnThumb->SetBounds(1, 0, thick - 2, l);
      FBtnThumb->Top = ThumbOffset();
    } else {
      FBtnThumb->SetBounds(0, 1, l, thick - 2);
      FBtnThumb->Left = ThumbOffset();
    }
  } else {
    FBtnThumb->SetBounds(0, 0, 0, 0);
  }
}

void TTransSkinScollBar::SetThumbTop(int position, bool, TTimer* timer) {
  int last = SBTotal - SBShow;
  // Equality counts as the end, so the timer stops on the step that arrives there: with a total of
  // 10 and 1 shown, the step from 8 to 9 stops it. If last is negative, the position becomes 0.
  if (position < 0 || position >= last) {
    position = std::max(0, std::min(position, last));
    if (timer) timer->SetEnabled(false);
  }
  FSBTop = position;
  // Only the offset is renewed; the thumb's length stays as WMSize left it.
  if (FVertial) FBtnThumb->Top = ThumbOffset();
  else FBtnThumb->Left = ThumbOffset();
  vcl::FireEvent(OnChangePos, this);
}

void TTransSkinScollBar::LineEvent(int code, bool upward) {
  switch (code) {
    case MsLeftDown:
      FLineUpward = upward;
      AddThumbTop(upward ? -1 : 1, true, nullptr);
      FLineTimer->SetEnabled(true);
      break;
    case MsLeftUp: FLineTimer->SetEnabled(false); break;
    // The second press of a quick pair comes as a double click: it makes one step and does not
    // start repeating.
    case MsLeftDblClick:
      FLineTimer->SetEnabled(false);
      AddThumbTop(upward ? -1 : 1, true, nullptr);
      break;
    default: break;
  }
}

void TTransSkinScollBar::BtnEventBKG(int code, int x, int y) {
  if (code == MsLeftUp) {
    FPageTimer->SetEnabled(false);
    return;
  }
  if (code != MsLeftDown && code != MsLeftDblClick) return;
  if (code == MsLeftDown) FPageTimer->SetEnabled(true);
  else FPageTimer->SetEnabled(false);
  int c = FVertial ? y : x, trackStart = StartOf(FBtnBKG), trackEnd = trackStart + LengthOf(FBtnBKG);
  int thumbStart = StartOf(FBtnThumb), thumbEnd = thumbStart + LengthOf(FBtnThumb);
  // A press before the thumb pages back by SBShow, one behind it pages forward. The direction is
  // kept for the timer, whose ticks carry no button position.
  if (c >= trackStart && c < thumbStart) {
    FPageUpward = true;
    AddThumbTop(-SBShow, true, nullptr);
  } else if (c >= thumbEnd && c < trackEnd) {
    FPageUpward = false;
    AddThumbTop(SBShow, true, nullptr);
  }
}

// A track as short as the smallest thumb has no room to drag in: position 0.
void TTransSkinScollBar::BtnEventThumb(int code, int x, int y) {
  if (code == MsDrag) {
    // Example: a horizontal bar of 100 x 14 with 10 positions has a span of 58, so c = 43 gives 10
    // * 29 / 58 = 5. Values outside the range, such as 10 for c = 72, are held by SetThumbTop.
    int span = Length() - 2 * Thickness() - kMinThumb, c = FVertial ? y : x;
    int position = span != 0 ? Positions() * (c - kMinThumb) / span : 0;
    // The first drag message turns the hover look off, and the flag makes the release turn it on
    // again.
    if (FBtnBKG->StateEnter) {
      FBtnBKG->StateEnter = false;
      g_trackHoverOff = true;
    }
    SetThumbTop(position, true, nullptr);
  } else if (code == MsLeftUp && g_trackHoverOff) {
    FBtnBKG->StateEnter = true;
    g_trackHoverOff = false;
  }
}

void TTransSkinScollBar::EventTimerThumb(TObject* Sender) {
  if (Sender == FLineTimer) {
    AddThumbTop(FLineUpward ? -1 : 1, true, FLineTimer);
    return;
  }
  if (Sender != FPageTimer) return;
  POINT p{};
  GetCursorPos(&p);
  TPoint q = ScreenToClient(TPoint(p.x, p.y));
  int cursor = FVertial ? q.Y : q.X, start = StartOf(FBtnThumb), end = start + LengthOf(FBtnThumb);
  // Paging stops once the thumb has reached the pointer, so holding the button does not carry the
  // thumb on past it to the end.
  if (FPageUpward ? start <= cursor : end >= cursor) {
    FPageTimer->SetEnabled(false);
    return;
  }
  AddThumbTop(FPageUpward ? -SBShow : SBShow, true, FPageTimer);
}

void TTransSkinScollBar::LineFace(int state, TRect r, TCanvas* c, bool plus) {
  if (state != StateNormal && state != StatePressed) return;
  c->Brush()->Style = bsSolid;
  c->Brush()->Color = kButtonFace;
  c->FillRect(r);
  c->Brush()->Color = state == StatePressed ? kGlyphPressed : kGlyph;
  // In a 14 x 14 button the minus covers columns 4 to 10 of rows 6 and 7; the plus has two bars 8
  // long and 2 thick, both running from 3 to 10.
  int w = r.Width(), h = r.Height();
  auto bar = [&](int l, int t, int rr, int b) { c->FillRect(TRect(r.Left + l, r.Top + t, r.Left + rr, r.Top + b)); };
  if (!plus) {
    int a = w / 2, left = a / 2 + 1, top = h / 2 - 1;
    bar(left, top, left + a, top + 2);
  } else {
    bar(w / 2 / 2, h / 2 - 1, w / 2 / 2 + w / 2 + 1, h / 2 + 1);
    bar(w / 2 - 1, h / 2 / 2, w / 2 + 1, h / 2 + h / 2 / 2 + 1);
  }
}

void TTransSkinScollBar::BtnPaintBKG(int state, TRect r, TCanvas* c) {
  if (state != StateNormal) return;
  c->Brush()->Style = bsSolid;
  c->Brush()->Color = kTrackFill;
  c->FillRect(r);
  c->Brush()->Color = kTrackFrame;
  c->FrameRect(r);
}

void TTransSkinScollBar::BtnPaintThumb(int state, TRect r, TCanvas* c) {
  if (state != StateNormal) return;
  TPngImage round;
  // If the picture cannot be loaded, the thumb is left undrawn.
  if (LoadArt(round, "round")) c->StretchDraw(r, &round);
}

void TTransSkinScollBar::Paint() {
  HDC dc = Canvas()->Handle();
  SetBkMode(dc, TRANSPARENT);
  StyleServices()->DrawParentBackground(this, dc, nullptr);
  // The parts are put together off screen over a copy of the parent's background, since the
  // half-transparent track needs that picture beneath it, and reach the window in one copy.
  TOffscreen mem(Width(), Height());
  StyleServices()->DrawParentBackground(this, mem.DC(), nullptr);
  SetBkMode(mem.DC(), TRANSPARENT);
  StyleServices()->DrawParentBackground(this, mem.DC(), nullptr);
  FBtnLineUp->PaintPanel(mem.Canvas(), true);
  FBtnBKG->PaintPanel(mem.Canvas(), true);
  FBtnLineDown->PaintPanel(mem.Canvas(), true);
  BitBlt(dc, 0, 0, ClientWidth(), ClientHeight(), mem.DC(), 0, 0, SRCCOPY);
}

void TTransSkinScollBar::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_SIZE: WMSize(); return;
    // Paint covers the whole area, so erasing first would only flicker.
    case WM_ERASEBKGND: m.Result = 1; return;
    default: TPanel::Dispatch(m);
  }
}

void RegisterTransSkinScrollBarLayout() {
  vcl::RegisterLayoutClass("TTransSkinScollBar", [](TComponent* o) { return new TTransSkinScollBar(o); });
  vcl::RegisterPropertySetter([](TComponent* c, const std::string& key, const vcl::TLayoutValue& v) {
    auto* b = dynamic_cast<TTransSkinScollBar*>(c);
    // False means that the component or key is not one of this setter's.
    if (!b) return false;
    int n;
    bool on;
    if (key == "Vertial" && vcl::LayoutBool(v, on)) return b->SetVertial(on), true;
    if (!vcl::LayoutInt(v, n)) return false;
    if (key == "SBShow") return b->SBShow = n, true;
    if (key == "SBTotal") return b->SBTotal = n, true;
    // SetSBTop clamps against the totals set so far, so SBShow and SBTotal have to come first:
    // with both still 0 there is one position, and a larger SBTop would be cut to 1.
    if (key == "SBTop") return b->SetSBTop(n), true;
    if (key == "ThumbWidth") return b->ThumbWidth = n, true;
    return false;
  });
}
