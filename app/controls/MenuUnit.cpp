/*
 * Shows and runs popup menus whose rows are items that may hold sub-items. Popup measures the
 * rows, places the panel, hooks the application's messages and shows it; pointer moves then
 * highlight rows and open sub-menus, and a press closes the whole chain before it calls the item's
 * handler. A sub-menu is a further panel that borrows its item's vector of sub-items and points
 * back at its parent. The pictures, the message hook and the scroll timer are shared by all menus,
 * so one menu at a time has the hook and the timer. InitMenuResources has to run before a popup,
 * since without MenuAppEvents a click outside closes nothing.
 */
#include "MenuUnit.h"

#include <algorithm>

#include "Globalunit.h"

using namespace controls;

TApplicationEvents* MenuAppEvents = nullptr;
TMenuPanel* PopupMenuPanel = nullptr;
TTimer* MenuScrollTimer = nullptr;

namespace {

// The menu's face: background, frame (also the icon-column line, separators, the arrows' lines
// and disabled text), the frame's corner pixels, a highlighted item, and enabled text.
const TColor kBack = 3090983, kFrame = 7826532, kCorner = 5984844;
const TColor kHoverBack = 5261635, kHoverFrame = 2367518, kText = 15261141;

const int kMaxRowWidth = 525;

// The shared pictures, loaded once for all menus.
TPngImage* g_subMenu = nullptr;
TPngImage* g_upMenu = nullptr;
TPngImage* g_downMenu = nullptr;
// The menu that MenuAppEvents serves now.
TMenuPanel* g_hooked = nullptr;

// Takes the slot by reference, so the first use fills the shared pointer and later uses return the
// same picture. FreeMenuResources sets the slots back to null, after which a new use loads again.
TPngImage* Picture(TPngImage*& slot, const char* name) {
  if (!slot) {
    slot = new TPngImage;
    LoadArt(*slot, name);
  }
  return slot;
}
TPngImage* SubMenuPicture() { return Picture(g_subMenu, "ImgSubMenu"); }
TPngImage* UpPicture() { return Picture(g_upMenu, "ImgUpMenu"); }
TPngImage* DownPicture() { return Picture(g_downMenu, "ImgDownMenu"); }

void Line(TCanvas* c, TColor color, int x0, int y0, int x1, int y1) {
  c->Pen()->Color = color;
  c->Pen()->Style = psSolid;
  c->MoveTo(x0, y0);
  c->LineTo(x1, y1);
}

// One frame of a strip of `frames` frames side by side, at (x, y).
void DrawFrame(TCanvas* c, TGraphic* strip, int frames, int frame, int x, int y) {
  // The whole strip is drawn shifted left and clipped to one frame: frame 2 of 10-pixel frames at
  // x = 50 puts the strip at 30, so its columns 20 to 29 land on 50 to 59. The closing
  // SelectClipRect(nullptr) drops every clip on the canvas, including one the caller had selected.
  int fw = strip->Width() / frames;
  c->IntersectClipRect(TRect(x, y, x + fw, y + strip->Height()));
  c->Draw(x - frame * fw, y, strip);
  c->SelectClipRect(nullptr);
}

bool IsHighSurrogate(char16_t ch) { return ch >= 0xD800 && ch <= 0xDBFF; }

// The text without its first character (a surrogate pair is one).
UnicodeString DropFirst(const UnicodeString& s) {
  if (s.empty()) return s;
  // Both halves of a surrogate pair go together, because a lone half is not valid UTF-16.
  size_t n = IsHighSurrogate(s[0]) && s.size() > 1 ? 2 : 1;
  return s.substr(n);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CMenuItem

CMenuItem::CMenuItem(const UnicodeString& caption, const UnicodeString& shortcut, TMenuClickEvent onClick,
                     int32_t tag, const TPngImage* icon)
    : OnClick(std::move(onClick)), m_tag(tag), m_caption(caption), m_shortcut(shortcut) {
  // The item keeps its own copy of the icon, so the caller's picture need not outlive the call.
  if (icon) {
    m_icon = std::make_unique<TPngImage>();
    m_icon->Assign(icon);
  }
  m_separator = caption == u"-";
}

CMenuItem::~CMenuItem() { ClearSubItems(); }

CMenuItem* CMenuItem::AddSubItem(const UnicodeString& caption, const UnicodeString& shortcut, TMenuClickEvent onClick,
                                 int32_t tag, const TPngImage* icon) {
  auto* item = new CMenuItem(caption, shortcut, std::move(onClick), tag, icon);
  // The draw handler is copied at this moment: one set on the parent item later does not reach
  // sub-items already added. For items from AddItem it is bound to the root menu, which therefore
  // draws the rows of its sub-menus too, on the canvas it is handed.
  item->OnDrawItem = OnDrawItem;
  m_subItems.push_back(item);
  return item;
}

// Deletes the items but keeps the vector, so a panel attached to it then sees an empty list.
// Pointers returned by AddSubItem are dead afterwards.
void CMenuItem::ClearSubItems() {
  for (CMenuItem* i : m_subItems) delete i;
  m_subItems.clear();
}

// Lends the sub-items to a panel without giving up ownership. The highlights left from the last
// opening must go first, because WMMouseMove reacts only to a row that is not highlighted yet and
// would neither redraw such a row nor open its sub-menu.
void CMenuItem::AttachTo(TMenuPanel* menu) {
  for (CMenuItem* i : m_subItems) i->m_hover = false;
  menu->m_items = &m_subItems;
}

// ---------------------------------------------------------------------------------------------
// Shared resources

void InitMenuResources() {
  SubMenuPicture();
  UpPicture();
  DownPicture();
  if (!MenuAppEvents) MenuAppEvents = new TApplicationEvents(Application ? Application->MainForm() : nullptr);
}

void FreeMenuResources() {
  for (TPngImage** p : {&g_subMenu, &g_upMenu, &g_downMenu}) {
    delete *p;
    *p = nullptr;
  }
  // The main form, if there was one, owns this component; deleting it here also takes it off the
  // owner's list. The hook goes with it, so g_hooked is cleared as well.
  delete MenuAppEvents;
  MenuAppEvents = nullptr;
  g_hooked = nullptr;
  delete MenuScrollTimer;
  MenuScrollTimer = nullptr;
}

// ---------------------------------------------------------------------------------------------
// TMenuPanel

TMenuPanel::TMenuPanel(TComponent* AOwner, int type) : TPanel(AOwner), Type(type) {
  SetVisible(false);
  SetBounds(0, 0, 90, 10);
}

// Reset comes first, while m_parentMenu still tells whether the items are owned: a root menu
// deletes its items and their vector, a sub-menu only lets go of the borrowed one. The message
// hook and the timer both call back into this panel, so they are removed if they are its own and
// left alone if another menu has them.
TMenuPanel::~TMenuPanel() {
  Reset();
  if (Type == 0 && HandleAllocated() && GetCapture() == Handle()) ReleaseCapture();
  if (!m_parentMenu) delete m_items;
  m_items = nullptr;
  if (g_hooked == this) {
    if (MenuAppEvents) MenuAppEvents->OnMessage = nullptr;
    g_hooked = nullptr;
  }
  if (MenuScrollTimer && MenuScrollTimer->Owner() == this) {
    delete MenuScrollTimer;
    MenuScrollTimer = nullptr;
  }
}

void TMenuPanel::CreateParams(TCreateParams& p) {
  TPanel::CreateParams(p);
  // The style is replaced, not extended: without WS_CHILD the panel is a top-level window, placed
  // in screen coordinates and not clipped by its parent. Other types stay child windows in the
  // parent's coordinates.
  if (Type == 0) p.Style = WS_POPUP;
}

void TMenuPanel::CreateWnd() {
  TPanel::CreateWnd();
  TFont* f = Canvas()->Font();
  f->SetName(u"Tahoma");
  f->Quality = fqClearTypeNatural;
  f->SetSize(FontSize9);
}

// The menu owns the returned item until Reset or its destructor. The vector is made with the first
// item, so m_items is null in a menu that was never filled, which is why the other methods test
// it.
CMenuItem* TMenuPanel::AddItem(const UnicodeString& caption, const UnicodeString& shortcut, TMenuClickEvent onClick,
                               int32_t tag, const TPngImage* icon) {
  auto* item = new CMenuItem(caption, shortcut, std::move(onClick), tag, icon);
  item->OnDrawItem = [this](CMenuItem* i, TCanvas* c, const TRect& r) { DrawItem(i, c, r); };
  if (!m_items) m_items = new std::vector<CMenuItem*>;
  m_items->push_back(item);
  return item;
}

// With -1 the whole menu is emptied; a valid index clears only that item's sub-items and keeps the
// item itself. Other indexes are ignored.
void TMenuPanel::ClearItems(int index) {
  if (index == -1) {
    Reset();
    return;
  }
  if (m_items && index >= 0 && index < int(m_items->size())) (*m_items)[size_t(index)]->ClearSubItems();
}

void TMenuPanel::Reset() {
  m_itemHeight = 20;
  m_hoverIndex = -1;
  m_firstIndex = 0;
  m_upState = m_downState = -1;
  // Only a root menu deletes items; those of a sub-menu belong to the item that opened it.
  if (!m_parentMenu && m_items) {
    for (CMenuItem* i : *m_items) delete i;
    m_items->clear();
  }
  FreeSubMenu();
}

void TMenuPanel::FreeSubMenu() {
  TMenuPanel* sub = m_subMenu;
  // The field is cleared before the delete, so code that runs during the destruction finds no
  // sub-menu. The destructor calls Reset, which frees the next level, so the whole chain below
  // goes.
  m_subMenu = nullptr;
  delete sub;
}

void TMenuPanel::LayoutAt(int x, int y) {
  // The window must exist before measuring, because CreateWnd is what gives the canvas the menu's
  // font.
  HandleNeeded();
  TRect limit;
  if (Type == 0) {
    limit = Screen->WorkAreaRect();
  } else if (TCustomForm* main = Application->MainForm()) {
    limit = main->BoundsRect();
  }
  const int maxHeight = limit.Height() - 27;
  // The starting height of 10 is the 5-pixel margin above and below the rows that Paint and
  // RowRect use. Three rows of 24 and a separator give 10 + 72 + 5 = 87; Paint then fills from 5
  // to 82, and the last row just fits.
  int w = 65, h = 10;
  TCanvas* c = Canvas();
  int count = m_items ? int(m_items->size()) : 0;
  for (int i = 0; i < count; ++i) {
    CMenuItem* item = (*m_items)[size_t(i)];
    if (item->m_separator) {
      h += 5;
    } else {
      TSize e = c->TextExtent(item->m_caption + item->m_shortcut);
      // A 100-pixel text takes 130 here; in a menu of a type other than 0 it takes 162, with a
      // shortcut 192 and with sub-items as well 218, up to the cap of kMaxRowWidth.
      int rowH = e.cy + 10, rowW = e.cx + 30;
      if (Type != 0) rowW += 32;
      if (!item->m_shortcut.empty()) rowW += 30;
      if (!item->m_subItems.empty()) rowW += 26;
      rowW = std::min(rowW, kMaxRowWidth);
      w = std::max(w, rowW);
      m_itemHeight = std::max(m_itemHeight, rowH);
      h += rowH;
    }
    // Too many rows: the height stops at the limit and both scroll arrows appear together. In both
    // state fields -1 means no arrow, 0 idle, 1 under the pointer, 2 pressed and 3 disabled, so
    // the up arrow starts disabled.
    if (h >= maxHeight) {
      h = maxHeight;
      m_upState = 3;
      m_downState = 0;
      break;
    }
  }
  SetBounds(Left(), Top(), w, h);
  // The position comes in the parent's client coordinates and is compared with the limit on the
  // screen. Type 0 keeps the screen position for its popup window; the other types are converted
  // back below.
  TPoint p = Parent() ? Parent()->ClientToScreen(TPoint(x, y)) : TPoint(x, y);
  if (p.X + Width() > limit.Right) {
    // A sub-menu opens to the left of its parent menu, measured on the screen for both types.
    if (m_parentMenu) p.X = m_parentMenu->ClientToScreen(TPoint(0, 0)).X - Width();
    else p.X = limit.Right - Width() - 2;
  }
  if (p.Y + Height() > limit.Bottom) p.Y = limit.Bottom - Height() - 2;
  if (Type != 0 && Parent()) p = Parent()->ScreenToClient(p);
  SetBounds(p.X, p.Y, Width(), Height());
}

void TMenuPanel::HookAppMessages() {
  g_hooked = this;
  // There is one OnMessage handler, so the last menu to hook takes over from the one before.
  if (MenuAppEvents) MenuAppEvents->OnMessage = [this](MSG& m, bool& handled) { AppMessage(m, handled); };
}

void TMenuPanel::Popup(int x, int y) {
  LayoutAt(x, y);
  HookAppMessages();
  Show();
  // With the capture, moves outside the popup still come to it, and AppMessage can hand them to a
  // parent menu.
  if (Type == 0) SetCapture(Handle());
  Repaint();
}

void TMenuPanel::OpenSubMenu(CMenuItem* item, int y) {
  if (!m_subMenu) {
    m_subMenu = new TMenuPanel(nullptr, Type);
    m_subMenu->SetParent(Parent());
    // This link is what marks the items as borrowed; without it the sub-menu's Reset would delete
    // the sub-items of the item that opened it.
    m_subMenu->m_parentMenu = this;
    item->AttachTo(m_subMenu);
  }
  TPoint p(Left() + Width(), Top() + y);
  // A type 0 panel's Left and Top are screen coordinates, while Popup expects the parent's client
  // coordinates, so they are converted here and LayoutAt turns them back.
  if (Type == 0 && Parent()) p = Parent()->ScreenToClient(p);
  m_subMenu->Popup(p.X, p.Y);
}

void TMenuPanel::NotifyClosed() {
  // Posted rather than sent, so the parent window handles it from the message loop and not in the
  // middle of CloseMenu.
  if (Type != 0 && Parent()) PostMessage(Parent()->Handle(), UM_MENU_CLOSED, 0, 0);
}

void TMenuPanel::StopScrollRepeat() {
  delete MenuScrollTimer;
  MenuScrollTimer = nullptr;
}

// Closes this menu and every menu above it, but frees nothing: sub-menu panels last until
// FreeSubMenu or Reset.
void TMenuPanel::CloseMenu() {
  Hide();
  if (MenuAppEvents) MenuAppEvents->OnMessage = nullptr;
  g_hooked = nullptr;
  StopScrollRepeat();
  if (Type == 0 && GetCapture() == Handle()) ReleaseCapture();
  for (TMenuPanel* p = m_parentMenu; p; p = p->m_parentMenu) p->Hide();
  NotifyClosed();
}

// ---------------------------------------------------------------------------------------------
// Layout of the rows, as Paint has them

int TMenuPanel::ArrowBandHeight() const { return g_upMenu ? g_upMenu->Height() + 5 : UpPicture()->Height() + 5; }

// Walks the rows with the same margins, heights and stopping rule as Paint; a change to one has to
// be made in the other, or the pointer hits different rows from those drawn. A row scrolled away
// or not fully fitting gives an empty rectangle.
TRect TMenuPanel::RowRect(int index) {
  int W = ClientWidth(), H = ClientHeight();
  int bottom = H - 5, y = 5;
  if (m_upState != -1) {
    int h = UpPicture()->Height();
    y += h;
    bottom -= h;
  }
  int count = m_items ? int(m_items->size()) : 0;
  TRect found;
  for (int i = std::max(m_firstIndex, 0); i < count; ++i) {
    int rowH = (*m_items)[size_t(i)]->m_separator ? 5 : m_itemHeight;
    if (y + rowH > bottom) break;
    if (i == index) found = TRect(3, y, W - 3, y + rowH);
    y += rowH;
  }
  if (index == -2) found = TRect(3, y, W - 3, y);  // the end of the rows shown
  return found;
}

TRect TMenuPanel::UpBand() { return TRect(3, 0, ClientWidth() - 3, ArrowBandHeight()); }

TRect TMenuPanel::DownBand() {
  int top = RowRect(-2).Top;
  return TRect(3, top, ClientWidth() - 3, top + ArrowBandHeight());
}

// ---------------------------------------------------------------------------------------------
// Painting

void TMenuPanel::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(m.WParam);
      if (dc) {
        int W = ClientWidth(), H = ClientHeight();
        TDCCanvas c(dc);
        c.Brush()->Style = bsSolid;
        c.Brush()->Color = kBack;
        c.FillRect(TRect(0, 0, W, H));
        c.Brush()->Color = kFrame;
        c.FrameRect(TRect(0, 0, W, H));
        c.SetPixel(0, 0, kCorner);
        c.SetPixel(W - 1, 0, kCorner);
        c.SetPixel(W - 1, H - 1, kCorner);
        c.SetPixel(0, H - 1, kCorner);
      }
      // A result of 1 tells Windows that the background is done, and returning here keeps the
      // inherited handling from painting over it.
      m.Result = 1;
      return;
    }
    case WM_MOUSEMOVE:
      WMMouseMove(m);
      break;
    default: break;
  }
  TPanel::Dispatch(m);
}

void TMenuPanel::Paint() {
  TCanvas* c = Canvas();
  int W = ClientWidth(), H = ClientHeight();
  int bottom = H - 5, y = 5;
  if (m_upState != -1) {
    int h = UpPicture()->Height();
    DrawScrollArrow(c, TRect(3, 0, W - 3, h + 5), true);
    y += h;
    bottom -= h;
  }
  int count = m_items ? int(m_items->size()) : 0;
  bool allFit = true;
  for (int i = std::max(m_firstIndex, 0); i < count; ++i) {
    CMenuItem* item = (*m_items)[size_t(i)];
    int rowH = item->m_separator ? 5 : m_itemHeight;
    // A row that does not fit whole is not drawn at all.
    if (y + rowH > bottom) {
      allFit = false;
      break;
    }
    vcl::FireEvent(item->OnDrawItem, item, c, TRect(3, y, W - 3, y + rowH));
    y += rowH;
  }
  // Carries the icon column's line on below the last row: x = 29 is the row's left edge of 3 plus
  // the 26 that DrawItem uses.
  if (y < bottom && ShowIconColumn()) Line(c, kFrame, 29, y, 29, bottom);
  if (m_downState != -1) {
    // The last row is in view, so the down arrow is disabled. This is also what ends a held scroll
    // downwards: ScrollTimer finds the state no longer 2 and stops.
    if (allFit) m_downState = 3;
    DrawScrollArrow(c, TRect(3, bottom, W - 3, H), false);
  }
}

void TMenuPanel::DrawScrollArrow(TCanvas* c, const TRect& band, bool up) {
  TPngImage* pic = up ? UpPicture() : DownPicture();
  // The state is also the frame number in the four-frame strip. Both arrows are measured by the up
  // picture, so the two strips need the same size.
  int state = std::clamp(up ? m_upState : m_downState, 0, 3);
  int fw = UpPicture()->Width() / 4, fh = UpPicture()->Height();
  int x = band.Left + (band.Width() - fw) / 2;
  int y = band.Top + (band.Height() - fh) / 2 + (up ? 1 : 2);
  c->Brush()->Style = bsSolid;
  c->Brush()->Color = kBack;
  c->FillRect(band);
  if (!pic->Empty()) DrawFrame(c, pic, 4, state, x, y);
  int row = up ? band.Bottom - 1 : band.Top;
  Line(c, kFrame, band.Left + 2, row, band.Right - 2, row);
}

void TMenuPanel::DrawItem(CMenuItem* item, TCanvas* c, const TRect& R) {
  const int rowH = R.Height();
  const bool icons = ShowIconColumn();
  c->Brush()->Style = bsSolid;
  c->Brush()->Color = item->m_hover ? kHoverBack : kBack;
  c->FillRect(R);
  if (item->m_hover) {
    c->Brush()->Color = kHoverFrame;
    c->FrameRect(R);
  } else if (icons) {
    Line(c, kFrame, R.Left + 26, R.Top, R.Left + 26, R.Bottom);
  }
  if (item->m_separator) {
    int y = R.Top + rowH / 2;
    Line(c, kFrame, R.Left + (icons ? 40 : 8), y, R.Right - 2, y);
    return;
  }
  if (icons && item->m_icon && !item->m_icon->Empty()) {
    TPngImage* icon = item->m_icon.get();
    // The icon is a strip of two frames, enabled then disabled, centred in a 32-pixel column: a
    // strip 32 wide has 16-pixel frames, drawn 8 from the row's left edge.
    int fw = icon->Width() / 2;
    DrawFrame(c, icon, 2, item->m_enabled ? 0 : 1, R.Left + (32 - fw) / 2, R.Top + (rowH - icon->Height()) / 2);
  }
  c->Brush()->Style = bsClear;
  c->Font()->SetColor(item->m_enabled ? kText : kFrame);
  UnicodeString caption = item->m_caption;
  int shortcutW = item->m_shortcut.empty() ? 0 : c->TextWidth(item->m_shortcut);
  // Any caption with a slash is treated as a path and shortened to the room left beside the
  // margins and the shortcut.
  if (caption.find(u'/') != UnicodeString::npos) caption = ShortenPathText(c, caption, R.Width() - 60 - shortcutW);
  c->TextOut(R.Left + (icons ? 38 : 12), R.Top + 5, caption);
  if (!item->m_shortcut.empty()) c->TextOut(R.Right - 22 - shortcutW, R.Top + 5, item->m_shortcut);
  c->Brush()->Style = bsSolid;
  if (!item->m_subItems.empty()) {
    TPngImage* arrow = SubMenuPicture();
    if (!arrow->Empty()) DrawFrame(c, arrow, 2, item->m_hover ? 1 : 0, R.Right - 16, R.Top + (rowH - arrow->Height()) / 2);
  }
}

void TMenuPanel::RedrawItem(int i) {
  if (!Showing() || !m_items || i < 0 || i >= int(m_items->size())) return;
  TRect r = RowRect(i);
  if (r.IsEmpty()) return;
  CMenuItem* item = (*m_items)[size_t(i)];
  vcl::FireEvent(item->OnDrawItem, item, Canvas(), r);
}

void TMenuPanel::RedrawArrow(bool up) {
  if (!Showing()) return;
  int W = ClientWidth(), H = ClientHeight(), h = UpPicture()->Height();
  // The same two bands as in Paint, so an arrow can be redrawn alone when only its state changes.
  DrawScrollArrow(Canvas(), up ? TRect(3, 0, W - 3, h + 5) : TRect(3, H - 5 - h, W - 3, H), up);
}

// ---------------------------------------------------------------------------------------------
// Pointer

void TMenuPanel::WMMouseMove(TMessage& m) {
  const int x = m.XPos(), y = m.YPos(), W = ClientWidth();
  // WParam holds the buttons and modifier keys that are down. An arrow turns to state 1 only when
  // there are none, so a pressed arrow stays at 2 while the pointer is held on it.
  const bool free = m.WParam == 0;
  // The top and bottom edges count as outside: with rows at 5 to 29 and 29 to 53, y = 29 belongs
  // to neither, so two rows are never hit at once.
  auto inside = [&](const TRect& band) { return y > band.Top && y < band.Bottom && x >= 0 && x <= W; };
  auto follow = [&](int& state, const TRect& band, bool up) {
    if (state == -1 || state == 3) return;
    int old = state;
    if (inside(band)) {
      if (free) state = 1;
    } else {
      state = 0;
      StopScrollRepeat();
    }
    if (state != old) RedrawArrow(up);
  };
  follow(m_upState, UpBand(), true);
  int count = m_items ? int(m_items->size()) : 0;
  for (int i = std::max(m_firstIndex, 0); i < count; ++i) {
    TRect r = RowRect(i);
    if (r.IsEmpty()) break;
    CMenuItem* item = (*m_items)[size_t(i)];
    bool over = inside(r);
    if (over && !item->m_hover) {
      // Entering another row closes the open sub-menu, even if the new row is disabled or a
      // separator. Staying on the highlighted row does not come here, so its sub-menu remains.
      FreeSubMenu();
      if (item->m_enabled && !item->m_separator) {
        item->m_hover = true;
        m_hoverIndex = i;
        RedrawItem(i);
        if (!item->m_subItems.empty()) OpenSubMenu(item, r.Top);
      } else {
        m_hoverIndex = -1;
      }
    } else if (!over && item->m_hover) {
      item->m_hover = false;
      // On a move upwards the new row comes earlier in this loop and has already set m_hoverIndex;
      // the test keeps the old row from wiping it.
      if (m_hoverIndex == i) m_hoverIndex = -1;
      RedrawItem(i);
    }
  }
  follow(m_downState, DownBand(), false);
  // Freeing a sub-menu also removed its message hook and released its capture, so this panel takes
  // both back once it is the last of the chain.
  if (!m_subMenu && Visible()) {
    HookAppMessages();
    if (Type == 0 && GetCapture() != Handle()) SetCapture(Handle());
  }
}

void TMenuPanel::CMMouseLeave(TMessage& m) {
  StopScrollRepeat();
  // While a sub-menu is open the highlight stays, marking the row it belongs to.
  if (Visible() && !m_subMenu) {
    if (m_upState == 1 || m_upState == 2) {
      m_upState = 0;
      RedrawArrow(true);
    } else {
      int count = m_items ? int(m_items->size()) : 0;
      for (int i = 0; i < count; ++i) {
        CMenuItem* item = (*m_items)[size_t(i)];
        if (!item->m_hover) continue;
        item->m_hover = false;
        RedrawItem(i);
      }
      m_hoverIndex = -1;
      if (m_downState == 1 || m_downState == 2) {
        m_downState = 0;
        RedrawArrow(false);
      }
    }
  }
  TPanel::CMMouseLeave(m);
}

void TMenuPanel::StepBack() {
  if (!m_items || m_items->empty()) return;
  --m_firstIndex;
  // A separator is stepped over, so that the list does not start with one: from index 2 with a
  // separator at 1 the step goes to 0. The clamp catches a step past the first item.
  if (m_firstIndex >= 0 && (*m_items)[size_t(m_firstIndex)]->m_separator) --m_firstIndex;
  m_firstIndex = std::clamp(m_firstIndex, 0, int(m_items->size()) - 1);
}

void TMenuPanel::StepOn() {
  if (!m_items || m_items->empty()) return;
  ++m_firstIndex;
  if (m_firstIndex < int(m_items->size()) && (*m_items)[size_t(m_firstIndex)]->m_separator) ++m_firstIndex;
  m_firstIndex = std::clamp(m_firstIndex, 0, int(m_items->size()) - 1);
}

void TMenuPanel::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
  TPanel::MouseDown(b, s, x, y);
  if (m_items && m_hoverIndex >= 0 && m_hoverIndex < int(m_items->size())) {
    CMenuItem* item = (*m_items)[size_t(m_hoverIndex)];
    if (item->OnClick && item->m_subItems.empty() && !item->m_separator && item->m_enabled) {
      // From a copy, after the chain closed: the handler may refill this very menu.
      TMenuClickEvent click = item->OnClick;
      int32_t tag = item->m_tag;
      CloseMenu();
      click(tag);
    }
    return;
  }
  const int W = ClientWidth(), H = ClientHeight(), h = ArrowBandHeight();
  // LayoutAt sets both arrow states together, so -1 in the up state means there are no arrows at
  // all.
  if (b != mbLeft || m_upState == -1 || x <= 0 || x >= W) return;
  int direction = 0;
  if (m_upState == 1 && y > 0 && y < h) {
    m_upState = 2;
    StepBack();
    // After a step back there are rows below again, so a disabled down arrow returns to idle; the
    // step on does the same for the up arrow.
    if (m_downState == 3) m_downState = 0;
    if (m_firstIndex == 0) m_upState = 3;
    direction = -1;
  } else if (m_downState == 1 && y > H - h && y < H) {
    m_downState = 2;
    StepOn();
    if (m_upState == 3) m_upState = 0;
    direction = 1;
  }
  if (!direction) return;
  StopScrollRepeat();
  MenuScrollTimer = new TTimer(this);
  // The sign of Tag is the direction. The first repeat comes after 500 ms, and ScrollTimer
  // shortens the later ones to 200 ms.
  MenuScrollTimer->Tag = direction;
  MenuScrollTimer->SetInterval(500);
  MenuScrollTimer->SetOnTimer([this](TObject* t) { ScrollTimer(t); });
  Repaint();
}

void TMenuPanel::ScrollTimer(TObject*) {
  if (!MenuScrollTimer) return;
  bool stepped = false, top = false;
  if (MenuScrollTimer->Tag < 0 && m_upState == 2) {
    StepBack();
    stepped = true;
    if (m_firstIndex == 0) {
      m_upState = 3;
      top = true;
    }
  } else if (MenuScrollTimer->Tag > 0 && m_downState == 2) {
    StepOn();
    stepped = true;
  }
  if (stepped) Repaint();
  // The repeat ends at the top of the list, or when the arrow is no longer pressed.
  if (!stepped || top) StopScrollRepeat();
  else MenuScrollTimer->SetInterval(200);
}

void TMenuPanel::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
  TPanel::MouseUp(b, s, x, y);
  StopScrollRepeat();
  if (m_hoverIndex != -1) return;
  const int W = ClientWidth(), H = ClientHeight(), h = ArrowBandHeight();
  bool inX = x > 0 && x < W;
  if (m_upState == 2) {
    // Released over the arrow it becomes hovered, elsewhere idle. An arrow disabled during the
    // press has state 3 and is left as it is.
    m_upState = inX && y > 0 && y < h ? 1 : 0;
    RedrawArrow(true);
  }
  if (m_downState == 2) {
    m_downState = inX && y > H - h && y < H ? 1 : 0;
    RedrawArrow(false);
  }
}

bool TMenuPanel::HoldsScreenPoint(TPoint p) const {
  TPoint o = ClientToScreen(TPoint(0, 0));
  return Visible() && TRect(o.X, o.Y, o.X + Width(), o.Y + Height()).Contains(p);
}

// Sees messages before their windows do and does not mark them as handled, so they still arrive
// there. A press inside any menu of the chain is left to that menu; a press elsewhere closes the
// chain.
void TMenuPanel::AppMessage(MSG& m, bool&) {
  if (!Visible()) return;
  TPoint p(m.pt.x, m.pt.y);
  switch (m.message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN: {
      for (TMenuPanel* menu = this; menu; menu = menu->m_parentMenu)
        if (menu->HoldsScreenPoint(p)) return;
      // The press may still be delivered to this panel through the capture; without a hovered row
      // MouseDown then chooses no item.
      m_hoverIndex = -1;
      CloseMenu();
      return;
    }
    case WM_MOUSEMOVE: {
      // Only the moves that come to this popup itself (it holds the capture); the ones it hands
      // on are addressed to its parents.
      if (Type != 0 || m.wParam != 0 || m.hwnd != Handle() || HoldsScreenPoint(p)) return;
      for (TMenuPanel* menu = m_parentMenu; menu; menu = menu->m_parentMenu) {
        if (!menu->HoldsScreenPoint(p)) continue;
        // The parent expects its own client coordinates, as in a move that Windows had sent it.
        TPoint q = menu->ScreenToClient(p);
        PostMessage(menu->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(q.X, q.Y));
        return;
      }
      return;
    }
    default: return;
  }
}

// ---------------------------------------------------------------------------------------------
// Paths

UnicodeString ShortenPathText(TCanvas* c, const UnicodeString& text, int width) {
  auto W = [c](const UnicodeString& s) { return c->TextWidth(s); };
  if (W(text) <= width) return text;
  // The root stands where a drive's three characters would.
  UnicodeString head = !text.empty() && text[0] == u'/' ? UnicodeString(u"/") : UnicodeString();
  const int avail = width - W(head);
  UnicodeString rest = text.substr(head.size());
  std::vector<UnicodeString> parts;
  for (size_t start = 0;;) {
    size_t slash = rest.find(u'/', start);
    if (slash == UnicodeString::npos) {
      parts.push_back(rest.substr(start));
      break;
    }
    parts.push_back(rest.substr(start, slash - start));
    start = slash + 1;
  }
  UnicodeString file = parts.back();
  std::vector<UnicodeString> folders(parts.begin(), parts.end() - 1);
  // Not even the file name behind ".../" fits, so the folders are not worth shortening one by one;
  // characters are dropped from the front and the end of the name survives.
  if (W(head + file) > avail || (!folders.empty() && W(head + u".../" + file) > avail)) {
    while (!rest.empty() && W(rest) > avail) rest = DropFirst(rest);
    return head + u"..." + rest;
  }
  // Empty folders are left out with their slash, which is how the last stage removes them.
  auto assemble = [&] {
    UnicodeString s = head;
    for (const UnicodeString& f : folders)
      if (!f.empty()) s += f + u"/";
    return s + file;
  };
  std::vector<size_t> byWidth(folders.size());
  for (size_t i = 0; i < byWidth.size(); ++i) byWidth[i] = i;
  // Sorts indexes, not the folders, so the path keeps its order while the widest are shortened
  // first; equal widths go from left to right.
  std::stable_sort(byWidth.begin(), byWidth.end(), [&](size_t a, size_t b) { return W(folders[a]) > W(folders[b]); });
  UnicodeString out = text;
  for (size_t k = 0; k < byWidth.size() && W(out) > avail; ++k) {
    UnicodeString& f = folders[byWidth[k]];
    UnicodeString shorter = FirstCharacters(f, 2) + u"...";
    if (W(shorter) < W(f)) f = shorter;
    out = assemble();
  }
  // Last stage, from the left: the first folder turns into "..." and the following ones vanish
  // until the text fits.
  for (size_t k = 0; k < folders.size() && W(out) > avail; ++k) {
    folders[k] = k == 0 ? UnicodeString(u"...") : UnicodeString();
    out = assemble();
  }
  return out;
}
