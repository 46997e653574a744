/*
 * Adds a vertical scroll bar and a content rectangle to the buffered panel. SetScroll stores the
 * line counts, and Layout derives the bar's place and FViewRect from them. Wheel messages are
 * turned into WM_VSCROLL, so both kinds of scrolling update FTop and reach the listeners by one
 * path.
 */
#include "ScrollViewUnit.h"

#include <algorithm>

#include "LayoutValues.h"

TScrollView::TScrollView(TComponent* Owner) : TPanelDB(Owner) {}

bool TScrollView::SetScroll(int total, int page, int top) {
  if (!FScrollBar) {
    FScrollBar = new TSkinScrollBar(this, true);
    FScrollBar->FAssociate = this;
    FScrollBar->SetParent(this);
  }
  FTotal = total;
  FPage = page;
  FTop = top;
  // Layout reads the totals just stored, so it must follow them.
  Layout();
  bool shown = total > page;
  if (shown) {
    FScrollBar->SetRange(0, total - 1, true);
    FScrollBar->SetPageSize(page, true);
    // For 100 lines and a page of 20 the range is 0 to 99 and the position at most 81.
    FScrollBar->SetPosition(std::min(top, total - page + 1), true);
    FScrollBar->Show();
    FScrollBar->Invalidate();
  } else {
    FScrollBar->Hide();
  }
  ScrollBarWidth = FScrollBar->Width();
  return shown;
}

void TScrollView::Layout() {
  int t = OnHgtTitle ? OnHgtTitle(this) : 0, b = OnHgtBottom ? OnHgtBottom(this) : 0;
  // A title or bottom area replaces the border on its side instead of adding to it. Width 200,
  // height 300, border 1, title 24 and a bar of 16 put the bar at x = 183, 275 high, and the
  // content at (1, 24) to (183, 299).
  int top = t ? t : Border, bottom = b ? b : Border;
  if (FScrollBar && FTotal > FPage && FTotal != 0 && FPage != 0) {
    int w = FScrollBar->Width();
    FScrollBar->SetBounds(Width() - w - Border, top, w, Height() - top - bottom);
    TRect r = FScrollBar->BoundsRect();
    FViewRect = TRect(Border, r.Top, Width() - Border - w, r.Bottom);
  } else {
    FViewRect = TRect(Border, top, Width() - Border, Height() - bottom);
  }
}

void TScrollView::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_SIZE:
      TPanelDB::Dispatch(m);  // the off-screen surface at the new size
      Layout();
      vcl::FireEvent(OnChangeSize, this, FViewRect);
      return;
    case WM_ERASEBKGND: m.Result = 1; return;
    case WM_VSCROLL: {
      if (!FScrollBar) return;
      int16_t code = int16_t(LOWORD(m.WParam));
      // The bar works out the new position first, so both events report the settled top line.
      FTop = FScrollBar->Follow(m);
      m.Result = 1;
      vcl::FireEvent(OnChangeSBPos, this, code, FTop);
      vcl::FireEvent(OnMouseWheel, this);
      return;
    }
    case WM_MOUSEWHEEL:
      // One line a notch.
      if (FScrollBar && FScrollBar->Visible())
        Perform(WM_VSCROLL, GET_WHEEL_DELTA_WPARAM(m.WParam) > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
      m.Result = 1;
      return;
    default: TPanelDB::Dispatch(m);
  }
}

void RegisterScrollViewLayout() {
  vcl::RegisterLayoutClass("TScrollView", [](TComponent* o) { return new TScrollView(o); });
  vcl::RegisterPropertySetter([](TComponent* c, const std::string& key, const vcl::TLayoutValue& v) {
    auto* s = dynamic_cast<TScrollView*>(c);
    int n;
    if (s && key == "Border" && vcl::LayoutInt(v, n)) return s->Border = n, true;
    return false;
  });
}
