/*
 * Draws a row of menu captions and turns pointer moves, presses and open requests into a hot or
 * open item. HitTest and OpenItem set an item's state, repaint it and then send the main window a
 * message through Notify. FHot indexes the current item, or is -1 for none, and FOpen tells
 * whether moving onto another item opens it at once. Items must be added before they can be
 * painted or hit, since AddItem sets their positions and the shared height.
 */
#include "MenuBar.h"

#include "Messages.h"

int MenuBarHeight = 0;

void TTextMenu::Paint(TCanvas* c) {
  const int H = MenuBarHeight;
  const bool lit = state != 0;
  const TColor oldPen = c->Pen()->Color, oldBrush = c->Brush()->Color;
  c->Brush()->Color = state == 1 ? TColor(0x685E57) : state == 2 ? TColor(0x2F2A27) : TColor(0x58504A);
  c->FillRect(TRect(x + 1, 5, x + width, H + 4));
  if (lit) {
    c->Brush()->Color = TColor(0x302E2C);
    c->FrameRect(TRect(x + 1, 5, x + width, H + 4));
    for (TPoint p : {TPoint(x + 1, 5), TPoint(x + width - 1, 5), TPoint(x + width - 1, H + 3), TPoint(x + 1, H + 3)})
      c->SetPixel(p.X, p.Y, TColor(0x4C4946));
    c->Pen()->Color = TColor(0x776C64);
    c->Font()->SetColor(TColor(0xE5D6C9));
  } else {
    c->Pen()->Color = TColor(0x58504A);
    c->Font()->SetColor(TColor(0xBDAA9C));
  }
  auto line = [c](int x0, int y0, int x1, int y1) {
    c->MoveTo(x0, y0);
    c->LineTo(x1, y1);
  };
  line(x + 3, 4, x + width - 2, 4);
  line(x, 7, x, H + 2);
  line(x + 3, H + 4, x + width - 2, H + 4);
  line(x + width, 7, x + width, H + 2);
  c->Pen()->Color = oldPen;
  c->Brush()->Color = oldBrush;
  // A clear brush keeps the text from painting a background box over the fill.
  c->Brush()->Style = bsClear;
  c->TextOut(x + 10, 7, Text());
  c->Brush()->Style = bsSolid;
}

void TTextMenu::Notify(bool open) {
  if (!Application || !Application->MainForm()) return;
  // The low word carries the id and bit 16 the open flag, so opening item 2 sends 0x10002. The
  // call returns only after the window has handled it.
  SendMessage(Application->MainForm()->Handle(), UM_MENU_DROPDOWN, WPARAM(uint32_t(id) | (open ? 1u << 16 : 0u)),
              LPARAM(uint32_t(x & 0xFFFF) | uint32_t(MenuBarHeight + 4) << 16));
}

TMenuBar::~TMenuBar() {
  for (TTextMenu*& m : FItems) {
    delete m;
    m = nullptr;
  }
}

void TMenuBar::AddItem(const UnicodeString& caption, const UnicodeString& accelerator, int id) {
  if (FCount >= 6) return;
  auto* m = new TTextMenu;
  m->caption = caption;
  m->accelerator = accelerator;
  m->id = id;
  const TSize e = FCanvas->TextExtent(m->Text());
  m->width = e.cx + 20;
  // With a text 40 wide the first item gets x 50 and width 60; the total becomes 62, so the next
  // starts at 112.
  m->x = 50 + FTotalWidth;
  if (e.cy + 6 > MenuBarHeight) MenuBarHeight = e.cy + 6;
  FTotalWidth += m->width + 2;
  FItems[FCount++] = m;
}

// The band runs past the last item's right edge, so a point can be in it without hitting an item.
bool TMenuBar::InBand(int x, int y) const { return y >= 5 && y < MenuBarHeight + 4 && x >= 51 && x < FTotalWidth + 65; }

void TMenuBar::Repaint(TTextMenu* item) { item->Paint(FCanvas); }

bool TMenuBar::HitTest(int x, int y, bool click) {
  const bool band = InBand(x, y);
  int found = -1;
  if (band)
    for (int i = 0; i < FCount; ++i)
      if (x > FItems[i]->x && x < FItems[i]->x + FItems[i]->width) found = i;
  if (found >= 0) {
    TTextMenu* item = FItems[found];
    // A press on the open item turns FOpen off, and the branch below sends its close and leaves it
    // hot.
    if (click) FOpen = !FOpen;
    if (FOpen) {
      if (item->state != 2) {
        item->state = 2;
        Repaint(item);
        item->Notify(true);
      }
    } else if (item->state != 1) {
      const bool wasOpen = item->state == 2;
      if (wasOpen && FHot >= 0) FItems[FHot]->Notify(false);
      item->state = 1;
      Repaint(item);
    }
    // When the pointer slides along an open bar, the new item's open message goes out before the
    // old item's close.
    if (found != FHot) {
      if (FHot >= 0) {
        FItems[FHot]->state = 0;
        Repaint(FItems[FHot]);
        FItems[FHot]->Notify(false);
      }
      FHot = found;
    }
    return band;
  }
  // Off the items, a move leaves an open menu alone; only a press closes it, while a merely hot
  // item is cleared at once.
  if (FHot == -1 || (FOpen && !click)) return band;
  FItems[FHot]->state = 0;
  Repaint(FItems[FHot]);
  FItems[FHot]->Notify(false);
  FHot = -1;
  FOpen = false;
  return band;
}

void TMenuBar::RepaintAll() {
  for (int i = 0; i < FCount; ++i) Repaint(FItems[i]);
}

void TMenuBar::Reset() {
  if (FHot >= 0 && FOpen) {
    FItems[FHot]->state = 0;
    Repaint(FItems[FHot]);
    FItems[FHot]->Notify(false);
  }
  FHot = -1;
  FOpen = false;
}

void TMenuBar::OpenItem(int id) {
  if (FOpen && Application) {
    TPoint p = Application->MainForm() ? Application->MainForm()->ScreenToClient(Application->CursorPos()) : TPoint(-1, -1);
    // With a menu open and the pointer on the band, HitTest's choice stands.
    if (InBand(p.X, p.Y)) return;
  }
  for (int i = 0; i < FCount; ++i) {
    TTextMenu* item = FItems[i];
    if (item->id == id) continue;
    if (item->state == 2) {
      item->state = 0;
      Repaint(item);
    }
  }
  for (int i = 0; i < FCount; ++i) {
    TTextMenu* item = FItems[i];
    if (item->id != id || item->state == 2) continue;
    item->state = 2;
    Repaint(item);
    item->Notify(true);
    FHot = i;
    FOpen = true;
  }
}
