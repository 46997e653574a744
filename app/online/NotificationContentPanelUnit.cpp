/*
 * Turns the notice entries into child labels and picture boxes once, in the constructor, then
 * shortens captions and adds a scroll bar when the window is first created. Painting draws title
 * bands and separators and also moves the children, so a scroll step just changes FScrollPosition
 * and invalidates. FRows, FBoxes and FPictures share one index per row; FTitles and FRowCounts
 * share one per title.
 */
#include "NotificationContentPanelUnit.h"

#include "SkinKit.h"

namespace {

constexpr TColor kBack = RGB(56, 61, 67);
constexpr TColor kBand = RGB(47, 50, 56);
constexpr TColor kBandFrame = RGB(32, 35, 39);
constexpr TColor kTitle = RGB(171, 186, 207);
constexpr TColor kSeparatorDark = RGB(32, 35, 39);
constexpr TColor kSeparatorLight = RGB(76, 81, 87);
constexpr int kPictureLeft = 34, kPictureSide = 45, kTextLeft = 113, kLineHeight = 22;

}  // namespace

TNotiContenPanel::TNotiContenPanel(TComponent* AOwner, const std::vector<tagJsonDB>* notices)
    : TPanel(AOwner), FNotices(notices) {
  BevelOuter = bvNone;
  SetParentColor(true);
  BuildRows();
}

// The scroll bar has no owner and is deleted here. The boxes go before FPictures is destroyed,
// because they hold bare pointers to those graphics.
TNotiContenPanel::~TNotiContenPanel() {
  delete FScrollBar;
  FScrollBar = nullptr;
  for (auto& row : FRows)
    for (TUrlLabel* l : row) delete l;
  for (TUrlPaintBox* b : FBoxes) delete b;
}

// Gives null for empty text, so an absent name or author takes up no line.
TUrlLabel* TNotiContenPanel::CreateLinkLabel(const UnicodeString& text, const UnicodeString& address) {
  if (text.empty()) return nullptr;
  auto* l = new TUrlLabel(this);
  l->SetParent(this);
  l->SetCaption(text);
  l->ShowAccelChar = false;
  l->SetStrUrl(address);
  return l;
}

void TNotiContenPanel::BuildRows() {
  for (const tagJsonDB& entry : *FNotices) {
    int rows = 0;
    for (const tagJson& item : entry.items) {
      std::unique_ptr<TPicture> pic;
      TUrlPaintBox* box = nullptr;
      if (!item.picturePath.empty()) {
        pic = std::make_unique<TPicture>();
        try {
          pic->LoadFromFile(vcl::ToUtf8(item.picturePath));
        } catch (const std::exception&) {
          // the fetch has checked every list picture
        }
        // The box is made even when loading threw; it then paints its plain mark if the graphic is
        // missing or empty.
        box = new TUrlPaintBox(this, pic->Graphic());
        box->SetParent(this);
        box->SetStrUrl(item.url);
        box->SetBounds(kPictureLeft, 0, kPictureSide, kPictureSide);
        box->Show();
      }
      std::vector<TUrlLabel*> lines;
      if (TUrlLabel* l = CreateLinkLabel(item.name, item.url)) lines.push_back(l);
      if (TUrlLabel* l = CreateLinkLabel(item.author, UnicodeString())) lines.push_back(l);
      if (lines.empty()) {
        delete box;  // an item without text gives no row, picture or not
        continue;
      }
      // These three are pushed together, with null for a row that has no picture, or the row index
      // would no longer match.
      FPictures.push_back(std::move(pic));
      FBoxes.push_back(box);
      FRows.push_back(std::move(lines));
      ++rows;
    }
    // A title is kept just for entries with at least one row, since Paint takes a title only when
    // it reaches a row.
    if (rows > 0) {
      FTitles.push_back(entry.title);
      FRowCounts.push_back(rows);
    }
  }
}

void TNotiContenPanel::CreateWnd() {
  TPanel::CreateWnd();
  // A recreated window handle comes through here again; a second pass would cut the captions again
  // and make another scroll bar.
  if (FFitted) return;
  FFitted = true;
  FitRowTexts();
  CountRowUnits();
}

void TNotiContenPanel::FitRowTexts() {
  TCanvas* c = Canvas();
  c->Font()->Assign(*Font());
  for (size_t r = 0; r < FRows.size(); ++r) {
    int available = Width() - (FBoxes[r] ? 147 : 68);
    for (TUrlLabel* l : FRows[r]) {
      UnicodeString caption = l->Caption();
      int cx = c->TextWidth(caption);
      if (cx < available || cx <= 0) continue;
      // Cuts in proportion to the width: 40 characters measuring 300 pixels with 200 available
      // give 40 * 200 / 300 - 1 = 25 characters plus the dots. Below one, the first character
      // stays alone.
      int n = int(caption.size()) * available / cx - 1;
      l->SetCaption(n < 1 ? caption.substr(0, 1) : caption.substr(0, size_t(n)) + u"..");
    }
  }
}

void TNotiContenPanel::CountRowUnits() {
  FRowUnits.assign(FRows.size(), 2);
  FVisibleUnits = Height() / kUnit;
  int total = TotalUnits();
  // Titles and rows take two units each: a height of 260 shows 10 units, so one title with four
  // rows fits, while a fifth row makes 12 and needs the bar.
  if (FVisibleUnits >= total) return;
  FScrollBar = new TSkinScrollBar(nullptr, true);
  FScrollBar->SetParent(this);
  FScrollBar->FAssociate = this;
  FScrollBar->SetBounds(Width() - FScrollBar->Width() - 1, 1, FScrollBar->Width(), Height() - 2);
  FScrollBar->SetRange(0, total - 1, false);
  FScrollBar->SetPageSize(FVisibleUnits, false);
  FScrollBar->SetPosition(FScrollPosition, false);
  FScrollBar->Show();
}

void TNotiContenPanel::Paint() {
  if (FTitles.empty() || FRowCounts.empty()) return;
  TCanvas* c = Canvas();
  c->Font()->Assign(*Font());
  int y = -FScrollPosition * kUnit, rowsLeft = 0;
  size_t title = 0;
  for (size_t r = 0; r < FRows.size(); ++r) {
    if (title < FTitles.size() && rowsLeft == 0) {
      TSize ext = c->TextExtent(FTitles[title]);
      int bandTop = y + 15;
      c->Brush()->Color = kBand;
      c->FillRect(TRect(10, bandTop, ext.cx + 20, bandTop + 20));
      c->Brush()->Color = kBandFrame;
      c->FrameRect(TRect(10, bandTop, ext.cx + 20, bandTop + 20));
      c->Brush()->Style = bsClear;
      c->Font()->SetColor(kTitle);
      c->TextOut(15, bandTop + (20 - ext.cy) / 2, FTitles[title]);
      c->Brush()->Style = bsSolid;
      // The current row is already counted, hence the minus one. With counts 2 and 1, the second
      // row brings this to 0 and the third row opens the next title.
      rowsLeft = FRowCounts[title] - 1;
      ++title;
      y += 2 * kUnit;
    } else {
      --rowsLeft;
    }
    int h = FRowUnits.empty() ? 2 * kUnit : FRowUnits[r] * kUnit;
    // A row of 50 pixels puts the 45-pixel picture 2 pixels down; two text lines of 22 then end
    // just above the separators at 44 and 45.
    int top = y + (h - kPictureSide) / 2;
    if (FBoxes[r]) FBoxes[r]->SetBounds(kPictureLeft, top, kPictureSide, kPictureSide);
    int t = top;
    for (TUrlLabel* l : FRows[r]) {
      l->SetBounds(kTextLeft + (Width() - 147 - l->Width()) / 2, t + (kLineHeight - l->Height()) / 2, l->Width(),
                   l->Height());
      t += kLineHeight;
    }
    c->Pen()->Color = kSeparatorDark;
    c->MoveTo(kTextLeft, top + 44);
    c->LineTo(Width() - 34, top + 44);
    c->Pen()->Color = kSeparatorLight;
    c->MoveTo(kTextLeft, top + 45);
    c->LineTo(Width() - 34, top + 45);
    y += h;
  }
}

void TNotiContenPanel::WMVScroll(TMessage& m) {
  int pos = FScrollBar ? FScrollBar->Follow(m) : FScrollPosition;
  if (pos != FScrollPosition) {
    FScrollPosition = pos;
    Invalidate();
  }
  m.Result = 1;
}

void TNotiContenPanel::WMMouseWheel(TMessage& m) {
  if (FScrollBar && FScrollBar->Visible())
    Perform(WM_VSCROLL, GET_WHEEL_DELTA_WPARAM(m.WParam) > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
  m.Result = 1;
}

void TNotiContenPanel::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_ERASEBKGND: {
      controls::TDCCanvas c(reinterpret_cast<HDC>(m.WParam));
      c.Brush()->Color = kBack;
      c.FillRect(ClientRect());
      m.Result = 1;
      return;
    }
    case WM_VSCROLL: WMVScroll(m); return;
    case WM_MOUSEWHEEL: WMMouseWheel(m); return;
    default: TPanel::Dispatch(m);
  }
}
