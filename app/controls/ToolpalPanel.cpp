/*
 * Paints a docked side panel's frame, title band and body while the background is erased, lines
 * its title buttons up from the right edge, and starts the drags of its edges. The steps of a drag
 * are linked by state kept outside the class: AppMouseMove puts a split cursor on the screen, the
 * next left press reads that cursor in BeginEdgeDrag, which builds the bar and fills the Drag
 * variables, and Paint and UpdateDragRect work from them. Paint does not ask which panel began the
 * drag, so another panel of this class that repaints meanwhile draws the bar too, in its own
 * coordinates.
 */
#include "ToolpalPanel.h"

#include "Globalunit.h"
#include "MainFormUnit.h"

using namespace controls;

namespace {

// The frame, the title band, the body (the panel's colour) and the title.
const TColor kFrame = 2301725, kBand = 4537914, kBody = 3748399, kTitle = 12429980;
// The drag bar's checkerboard, shown over the panel at 135 of 255.
const TColor kCheckLight = 16777215, kCheckDark = 0;
const uint8_t kDragAlpha = 135;

const int kEdge = 4;         // pixels of an edge that show a split cursor
const int kButtonInset = 4;  // the rightmost title button's distance from the right edge

}  // namespace

TToolpalPanel::TToolpalPanel(TComponent* AOwner) : TPanel(AOwner) {
  SetVisible(false);
  SetParentFont(true);
  SetShowHint(true);
  DoubleBuffered = true;
  SetColor(kBody);
}

TToolpalPanel::~TToolpalPanel() {
  // The listener goes first, so that no message can reach AppMouseMove once the scroll bar it uses
  // is freed.
  delete m_appEvents;
  m_appEvents = nullptr;
  delete m_scrollBar;
  m_scrollBar = nullptr;
  // The buttons were created without an owner, so the panel has to free them itself.
  while (!m_titleButtons.empty()) {
    delete m_titleButtons.back();
    m_titleButtons.pop_back();
  }
}

void TToolpalPanel::CreateWnd() {
  TPanel::CreateWnd();
  // The window can be created more than once in a panel's life; the test keeps it to one listener.
  // Until the first creation the panel hears no application messages.
  if (!m_appEvents) {
    m_appEvents = new TApplicationEvents(nullptr);
    m_appEvents->OnMessage = [this](MSG& msg, bool& handled) { AppMouseMove(msg, handled); };
  }
}

void TToolpalPanel::AddTitleButton(int stateCount, const UnicodeString& resourceName, TNotifyEvent onClick,
                                   const UnicodeString& hint, int position) {
  if (resourceName.empty()) return;
  TPngImage strip;
  LoadArt(strip, vcl::ToUtf8(resourceName).c_str());
  auto* b = new TPNGButton(nullptr);
  b->SetStateCount(stateCount);
  b->SetPngImg(&strip);
  b->SetParent(this);
  // The button stands on the header's lower edge: header 25, button 20 high, top 5.
  // PlaceTitleButtons moves buttons only sideways, so m_headerHeight must have its final value
  // before buttons are added.
  b->SetTop(m_headerHeight - b->Height());
  b->OnClick = std::move(onClick);
  b->SetShowHint(true);
  b->SetHint(hint);
  b->OnMouseEnter = [this](TObject* s) { TitleButtonMouseEnter(s); };
  // Any position outside the present indexes appends, which puts the button leftmost; 0 makes it
  // the new rightmost one.
  if (position < 0 || position >= int(m_titleButtons.size())) m_titleButtons.push_back(b);
  else m_titleButtons.insert(m_titleButtons.begin() + position, b);
  PlaceTitleButtons();
}

void TToolpalPanel::PlaceTitleButtons() {
  // Each button ends where the one before it begins. In a panel 200 wide with buttons 20 wide, the
  // first stands at 200 - 20 - 4 = 176 and the second at 156.
  int x = Width();
  for (size_t i = 0; i < m_titleButtons.size(); ++i) {
    TPNGButton* b = m_titleButtons[i];
    b->SetLeft(x - b->Width() - (i == 0 ? kButtonInset : 0));
    x = b->Left();
  }
}

void TToolpalPanel::TitleButtonMouseEnter(TObject*) {
  // A split cursor from the edge does not stay over a title button.
  if (Screen->Cursor() != crDefault) Screen->SetCursor(crDefault);
}

void TToolpalPanel::LayoutTitleButtons(TMessage& m) {
  // The message goes straight to DefaultHandler, so TPanel::Dispatch does not see WM_SIZE.
  DefaultHandler(m);
  PlaceTitleButtons();
}

void TToolpalPanel::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_SIZE: LayoutTitleButtons(m); return;
    case WM_ERASEBKGND: {
      // The message carries the device context in WParam. The band covers rows 1 to HH - 1 and the
      // body starts at HH, so neither touches the one-pixel frame. The answer is 1 even without a
      // context, which stops any further erasing.
      if (HDC dc = reinterpret_cast<HDC>(m.WParam)) {
        const int W = ClientWidth(), H = ClientHeight(), HH = m_headerHeight;
        TDCCanvas c(dc);
        c.Brush()->Style = bsSolid;
        c.Brush()->Color = kFrame;
        c.FrameRect(TRect(0, 0, W, H));
        c.Brush()->Color = kBand;
        c.FillRect(TRect(1, 1, W - 1, HH));
        // With a text height of 14 the title's top is (25 - 14) / 2 + 1 = 6.
        c.Font()->SetName(u"Tahoma");
        c.Font()->SetSize(FontSize9);
        c.Font()->SetColor(kTitle);
        // The title stays in the top band when a derived panel enlarges the header.
        c.TextOut(12, (25 - c.TextHeight(m_caption.empty() ? UnicodeString(u" ") : m_caption)) / 2 + 1, m_caption);
        c.Brush()->Color = kBody;
        c.FillRect(TRect(1, HH, W - 1, H - 1));
      }
      m.Result = 1;
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: BeginEdgeDrag(m); return;  // a press on the panel itself raises no event
    default: break;
  }
  TPanel::Dispatch(m);
}

void TToolpalPanel::Paint() {
  // Only the drag bar is drawn here; the panel's own look comes from WM_ERASEBKGND. DragPos is in
  // screen coordinates.
  if (!DragActive || !DragImage) return;
  TGraphic* bar = DragImage->Picture()->Graphic();
  if (!bar || bar->Empty()) return;
  TPoint p = ScreenToClient(DragPos);
  Canvas()->Draw(p.X, p.Y, bar, kDragAlpha);
}

void TToolpalPanel::AppMouseMove(MSG& msg, bool&) {
  // WParam holds the buttons and modifier keys that are down, so the cursors and the scroll bar
  // stay as they are during a drag.
  if (!Visible() || msg.message != WM_MOUSEMOVE || msg.wParam != 0 || !HandleAllocated()) return;
  TPoint p = ScreenToClient(TPoint(msg.pt.x, msg.pt.y));
  // The bar is hidden first and shown again below if the pointer is over its place. Once shown, it
  // receives the mouse messages itself, and those leave it visible.
  if (m_scrollBar && m_scrollBar->Visible() && (!m_scrollBar->HandleAllocated() || msg.hwnd != m_scrollBar->Handle()))
    m_scrollBar->Hide();
  const TCursor cursor = Screen->Cursor();
  if (p.X >= 0 && p.X < Width() && p.Y >= 0 && p.Y < Height() && msg.hwnd == Handle()) {
    // The left strip, X 0 to 4, is tested before the top edge, so in the corner the height drag is
    // not offered.
    if (p.X <= kEdge) {
      if (ToolPanelShow == 0) {
        Screen->SetCursor(crHSplit);
        m_appEvents->CancelDispatch();
      }
    } else {
      if (cursor == crHSplit) Screen->SetCursor(crDefault);
      if (CanResizeHeight() && p.Y <= kEdge) {
        Screen->SetCursor(crVSplit);
        m_appEvents->CancelDispatch();
      } else if (Screen->Cursor() == crVSplit) {
        Screen->SetCursor(crDefault);
      }
    }
    if (m_scrollBar) {
      int min = 0, max = 0;
      m_scrollBar->GetRange(&min, &max);
      // An empty range leaves the bar hidden. Its right and bottom need no test, as the pointer is
      // already known to be inside the panel.
      if (max > min && p.X >= m_scrollBar->Left() && p.Y >= m_scrollBar->Top()) {
        m_scrollBar->Show();
        m_appEvents->CancelDispatch();
      }
    }
    return;
  }
  if (cursor == crHSplit && ToolPanelShow == 1 && (p.X < 0 || p.X >= Width())) Screen->SetCursor(crDefault);
  if (cursor == crVSplit && (p.Y < 0 || p.Y >= Height())) Screen->SetCursor(crDefault);
}

void TToolpalPanel::CreateDragBar(int kind) {
  auto* image = new TImage(this);
  TCustomForm* main = Application->MainForm();
  // The width bar is 4 pixels wide and takes its height from the main form, or from the panel when
  // there is none; the height bar fits between the panel's side frames. Sizes below 1 are raised
  // to 1.
  int w = kind == DRAG_PANEL_WIDTH ? 4 : Width() - 2;
  int h = kind == DRAG_PANEL_WIDTH ? (main ? main->Height() : Height()) - 114 : 4;
  TBitmap* b = image->Picture()->Bitmap();
  b->SetSize(std::max(w, 1), std::max(h, 1));
  b->Surface()->Flush();
  for (int y = 0; y < b->Height(); ++y)
    for (int x = 0; x < b->Width(); ++x) {
      TColor c = (x + y) % 2 == 0 ? kCheckLight : kCheckDark;
      // A TColor has red in its low byte, while these pixels have it in bits 16 to 23 under an
      // opaque alpha.
      b->ScanLine(y)[x] = 0xFF000000u | uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
    }
  b->Surface()->MarkDirty();
  image->SetBounds(0, 0, b->Width(), b->Height());
  DragImage = image;
  DragActive = true;
  DragKind = kind;
}

void TToolpalPanel::BeginEdgeDrag(TMessage& m) {
  const TCursor cursor = Screen->Cursor();
  // The cursor left by AppMouseMove decides which edge is dragged. A right press passes only if
  // the left button is down as well.
  if (!(m.WParam & MK_LBUTTON) || (cursor != crVSplit && cursor != crHSplit)) return;
  TPoint corner;
  if (cursor == crVSplit) {
    CreateDragBar(DRAG_PANEL_HEIGHT);
    corner = TPoint(1, 0);
  } else {
    CreateDragBar(DRAG_PANEL_WIDTH);
    corner = TPoint(0, 74 - Top());  // 74 pixels below the top of the panel's parent
  }
  // Both positions start equal, so there is no earlier bar place to clear yet.
  DragPos = DragPrevPos = ClientToScreen(corner);
  DragOffset = TPoint(m.XPos() - 1, m.YPos());
  // With the capture, mouse messages keep coming when the pointer leaves the panel.
  SetCapture(Handle());
  m.Result = 1;
}

bool TToolpalPanel::UpdateDragRect(bool withCurrent, int32_t) {
  if (DragKind != DRAG_PANEL_WIDTH || !DragImage) return false;
  const int W = Width(), w = DragImage->Width();
  TPoint old = ScreenToClient(DragPrevPos), now = ScreenToClient(DragPos);
  // The band starts inside out (left = W, right = 0), so if no bar position counts, nothing is
  // invalidated. With W = 200 and a bar 4 wide, an old X of -2 counts through its right edge at 2;
  // with a new X of 50 the band becomes -2 to 54, then 0 to 54 after clipping.
  int left = W, right = 0;
  auto include = [&](int x) {
    if ((x > 0 && x < W) || (x + w > 0 && x + w < W)) {
      left = std::min(left, x);
      right = std::max(right, x + w);
    }
  };
  include(old.X);
  if (withCurrent) include(now.X);
  left = std::max(left, 0);
  right = std::min(right, W);
  if (right > left) {
    TRect band(left, 1, right, Height() - 1);
    ::InvalidateRect(Handle(), &band, 0);
  }
  return false;
}
