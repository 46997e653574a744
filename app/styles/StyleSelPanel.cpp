/*
 * Builds and runs a filter bar whose three pages share one panel: check boxes for genres, check
 * boxes for instrument groups, and two combo boxes for the sort. A click on a box or a change of a
 * combo goes through ItemClick or SortChange, which rewrite the public filter and sort fields and
 * then tell the parent. A click on a tab switches CurrentTab, and LayoutItems places that page's
 * controls and answers the height the bar needs. Hit testing and painting of the tabs both measure
 * from ContentRect, so they depend on WMSize having set it first.
 */
#include "StyleSelPanel.h"

#include <algorithm>

#include "Globalunit.h"

namespace {

const TColor kPage = 3748399, kBack = 4538170, kLine = 2367262;
const TColor kItemBox = 3090983, kItemText = 11183249, kLabelText = 12429980;
const TColor kTabIdle = 4538170, kTabCaption = 9731704, kTabCaptionHot = 11183249;
const int kItemW = 70, kItemH = 16, kRowStep = 21;

struct GenreChoice {
  const char16_t* caption;
  int code;
};
const GenreChoice kGenres[] = {{u"流行", 0}, {u"民谣", 1}, {u"摇滚", 2}, {u"舞曲", 3}, {u"爵士", 4},
                               {u"蓝调", 5}, {u"桑巴", 6}, {u"古典", 7}, {u"圆舞曲", 8}, {u"其他", GENRE_OTHER},
                               {u"全选", GENRE_ALL_OR_NONE}, {u"全不选", GENRE_ALL_OR_NONE}};
// The entries before this index are genres. The two after them share one code, so ItemClick tells
// them apart by position: index 10 ticks every genre, index 11 clears them.
constexpr size_t kGenreChoices = 10;

struct InstrumentChoice {
  const char16_t* caption;
  std::vector<uint8_t> programs;
};
// Groups may overlap: program 25 is in both 木吉他 and 电吉他. The range helper includes both ends, so
// range(16, 23) gives eight programs.
std::vector<InstrumentChoice> Instruments() {
  auto range = [](int a, int b) {
    std::vector<uint8_t> v;
    for (int p = a; p <= b; ++p) v.push_back(uint8_t(p));
    return v;
  };
  return {{u"钢琴", {0, 1}},           {u"电钢琴", {2, 3, 4, 5}},     {u"风琴", range(16, 23)},
          {u"木吉他", {24, 25}},       {u"电吉他", {25, 26, 27}},     {u"失真吉他", {29, 30}},
          {u"小提琴", {40}},           {u"竖琴", {46}},               {u"弦乐", {48, 49, 50, 51}},
          {u"小号", {56}},             {u"铜管", {61, 62, 63}},       {u"萨克斯", {64, 65, 66, 67}},
          {u"长笛", {73}},             {u"合成主音", range(80, 87)},  {u"合成背景", range(88, 95)}};
}

// The header tabs: base and top edges, relative to the content's right edge.
struct TabShape {
  const char16_t* caption;
  int baseFrom, baseTo, topFrom, topTo, hitFrom, hitTo;
};
// Indexed by the FILTER_TAB_ constants, so the order must follow them. Each number is subtracted
// from the content's right edge: with that edge at 386 the genre tab's base runs from 256 to 296.
// Neighbouring bases overlap by five pixels, but the hit ranges only meet, so a point belongs to
// one tab at most.
const TabShape kTabs[3] = {
    /* FILTER_TAB_INSTRUMENTS */ {u"乐器", 95, 55, 90, 60, 95, 60},
    /* FILTER_TAB_GENRES */ {u"分类", 130, 90, 125, 95, 130, 95},
    /* FILTER_TAB_SORT */ {u"排序", 60, 20, 55, 25, 55, 20},
};

SearchItem* NewItem(TStyleSelPanel* owner, const UnicodeString& caption) {
  auto* item = new SearchItem(owner);
  item->SetParent(owner);
  item->SetBounds(0, 0, kItemW, kItemH);
  item->SetVisible(false);
  item->SetBoxColor(kItemBox);
  item->GetTextFont()->SetName(u"Tahoma");
  item->GetTextFont()->SetSize(FontSize9);
  item->GetTextFont()->SetColor(kItemText);
  item->SetCaption(caption);
  return item;
}

}  // namespace

TStyleSelPanel::TStyleSelPanel(TComponent* AOwner) : TPanel(AOwner) {
  SetColor(kPage);
  SetParentBackground(false);
  for (const GenreChoice& g : kGenres) {
    SearchItem* item = NewItem(this, g.caption);
    item->Tag = g.code;
    item->SetChecked(GenreItems.size() < kGenreChoices);
    item->OnClick = [this](TObject* s) { ItemClick(s); };
    GenreItems.push_back(item);
  }
  for (const InstrumentChoice& c : Instruments()) {
    SearchItem* item = NewItem(this, c.caption);
    // Programs holds 24 bytes; the limit keeps a longer group from being copied past its end.
    item->Count = int(std::min<size_t>(c.programs.size(), 24));
    std::copy(c.programs.begin(), c.programs.begin() + item->Count, item->Programs);
    item->OnClick = [this](TObject* s) { ItemClick(s); };
    InstrumentItems.push_back(item);
  }
  for (size_t i = 0; i < kGenreChoices; ++i) GenreFilter.push_back(int(GenreItems[i]->Tag));
  const char16_t* labels[2] = {u"比较：", u"排列："};
  for (int i = 0; i < 2; ++i) {
    SortLabels[i] = new TLabel(this);
    SortLabels[i]->SetParent(this);
    SortLabels[i]->SetAutoSize(false);
    SortLabels[i]->SetBounds(0, 0, 30, 16);
    SortLabels[i]->SetTransparent(true);
    SortLabels[i]->Layout = tlCenter;
    SortLabels[i]->Font()->SetName(u"Tahoma");
    SortLabels[i]->Font()->SetSize(FontSize9);
    SortLabels[i]->Font()->SetColor(kLabelText);
    SortLabels[i]->SetCaption(labels[i]);
    SortLabels[i]->SetVisible(false);
    SortCombos[i] = new TComboBoxComponent(this);
    SortCombos[i]->SetParent(this);
    SortCombos[i]->SetBounds(0, 0, 60, 16);
    SortCombos[i]->SetFont(u"Tahoma", FontSize9);
    SortCombos[i]->SetVisible(false);
    SortCombos[i]->OnChange = [this](TComboBoxItem*, int) { SortChange(); };
  }
  // The position of an entry is the value stored in SortKey or SortOrder, so the entries must keep
  // the order of the STYLE_SORT_ and SORT_ constants.
  for (const char16_t* s : {u"序号", u"评分", u"速度"}) SortCombos[0]->AddItem(s);
  for (const char16_t* s : {u"递减", u"递增"}) SortCombos[1]->AddItem(s);
  SortCombos[0]->SetDefaultItem(SortKey);
  SortCombos[1]->SetDefaultItem(SortOrder);
  controls::LoadArt(FTabImage, "imgPylon");
  OnMouseMove = [this](TObject* s, TShiftState k, int x, int y) { PanelMouseMove(s, k, x, y); };
  OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState k, int x, int y) { PanelMouseDown(s, b, k, x, y); };
}

TStyleSelPanel::~TStyleSelPanel() {
  for (SearchItem* i : GenreItems) delete i;
  for (SearchItem* i : InstrumentItems) delete i;
  for (int i = 0; i < 2; ++i) {
    delete SortLabels[i];
    delete SortCombos[i];
  }
}

void TStyleSelPanel::CreateWnd() {
  TPanel::CreateWnd();
  // PaintTab changes only the colour of this font, so the name, quality and size set here are the
  // ones the tab captions are drawn with.
  Canvas()->Font()->SetName(u"Tahoma");
  Canvas()->Font()->Quality = fqClearTypeNatural;
  Canvas()->Font()->SetSize(FontSize9);
}

void TStyleSelPanel::SetBarHeight(int h) {
  if (h != Height()) SetHeight(h);
}

// Writes the filters directly and posts nothing, so a caller that wants the list rebuilt must see
// to it. CurrentTab stays as it is.
void TStyleSelPanel::Reset() {
  for (size_t i = 0; i < GenreItems.size(); ++i) GenreItems[i]->SetChecked(i < kGenreChoices);
  GenreFilter.clear();
  for (size_t i = 0; i < kGenreChoices; ++i) GenreFilter.push_back(int(GenreItems[i]->Tag));
  for (SearchItem* i : InstrumentItems) i->SetChecked(false);
  InstrumentFilter.clear();
  FColumns = FRows = FGap = 0;
  SetBarHeight(LayoutItems());
}

// On a filter page the width is split into columns of 70 pixels and the rest shared out as gaps.
// At a width of 400, W is 372: 5 columns, 3 rows for the 12 genre boxes, a gap of 4, and a height
// of 3 * 21 + 37 = 100. The 37 is the 25 above the first row plus the 12 below the content.
int TStyleSelPanel::LayoutItems() {
  const int W = Width() - 28;
  if (CurrentTab != FILTER_TAB_SORT) {
    const std::vector<SearchItem*>& page = CurrentTab == FILTER_TAB_GENRES ? GenreItems : InstrumentItems;
    const int n = int(page.size());
    // Narrower than one column: the items stay hidden, and the bar keeps room for its header.
    const int c = W / kItemW;
    if (c < 1) {
      for (SearchItem* i : GenreItems) i->Hide();
      for (SearchItem* i : InstrumentItems) i->Hide();
      for (int i = 0; i < 2; ++i) SortLabels[i]->Hide(), SortCombos[i]->Hide();
      FColumns = FRows = FGap = 0;
      return 37;
    }
    const int r = (n + c - 1) / c;
    const int g = (W - kItemW * c) / c;
    // Same grid as before, so nothing moves. This also settles WMSize: once it has set the new
    // height, the next call answers the current height and no further resize follows.
    if (c == FColumns && r == FRows && g == FGap) return Height();
    FColumns = c, FRows = r, FGap = g;
    for (SearchItem* i : GenreItems) i->Hide();
    for (SearchItem* i : InstrumentItems) i->Hide();
    for (int i = 0; i < 2; ++i) SortLabels[i]->Hide(), SortCombos[i]->Hide();
    for (int i = 0; i < n; ++i) {
      page[size_t(i)]->SetBounds((g + kItemW) * (i % c) + 14, (i / c) * kRowStep + 25, kItemW, kItemH);
      page[size_t(i)]->Show();
    }
    return r * kRowStep + 37;
  }
  for (SearchItem* i : GenreItems) i->Hide();
  for (SearchItem* i : InstrumentItems) i->Hide();
  const int pair = SortLabels[0]->Width() + SortCombos[0]->Width() + 10;
  // With the sizes set in the constructor a pair takes 30 + 60 + 10 = 100 pixels. W of 372 gives
  // one row and a height of 58; W of 150 gives two rows and a height of 79. The minimum of 1
  // avoids a division by zero in a very narrow bar.
  const int c = std::max(W / pair, 1);
  const int r = (2 + c - 1) / c;
  for (int row = 0, i = 0; row < r; ++row) {
    int left = 24;
    for (int k = 0; k < c && i < 2; ++k, ++i) {
      const int top = row * kRowStep + 25;
      SortLabels[i]->SetBounds(left, top, SortLabels[i]->Width(), SortLabels[i]->Height());
      SortCombos[i]->SetBounds(left + SortLabels[i]->Width(), top, SortCombos[i]->Width(), SortCombos[i]->Height());
      SortLabels[i]->Show();
      SortCombos[i]->Show();
      left = SortCombos[i]->Left() + SortCombos[i]->Width() + 15;
    }
  }
  SortCombos[0]->SetDefaultItem(SortKey);
  SortCombos[1]->SetDefaultItem(SortOrder);
  return r * kRowStep + 37;
}

// Genre boxes combine freely, while instrument boxes exclude each other. The filter is rebuilt
// from the ticks instead of patched, so it keeps the list order and is empty when nothing is
// ticked.
void TStyleSelPanel::ItemClick(TObject* sender) {
  auto* item = dynamic_cast<SearchItem*>(sender);
  if (!item) return;
  const bool genre = std::find(GenreItems.begin(), GenreItems.end(), item) != GenreItems.end();
  if (genre && item == GenreItems[kGenreChoices]) {
    item->SetChecked(false);
    for (size_t i = 0; i < kGenreChoices; ++i) GenreItems[i]->SetChecked(true);
  } else if (genre && item == GenreItems[kGenreChoices + 1]) {
    item->SetChecked(false);
    for (size_t i = 0; i < kGenreChoices; ++i) GenreItems[i]->SetChecked(false);
  } else if (!genre) {
    for (SearchItem* other : InstrumentItems)
      if (other != item && other->Checked()) other->SetChecked(false);
  }
  if (genre) {
    GenreFilter.clear();
    for (size_t i = 0; i < kGenreChoices; ++i)
      if (GenreItems[i]->Checked()) GenreFilter.push_back(int(GenreItems[i]->Tag));
  } else {
    InstrumentFilter.clear();
    for (SearchItem* i : InstrumentItems)
      if (i->Checked()) InstrumentFilter.insert(InstrumentFilter.end(), i->Programs, i->Programs + i->Count);
  }
  // Posted, not sent, so this click handler does not wait for the parent to handle the change.
  if (Parent() && Parent()->HandleAllocated()) PostMessage(Parent()->Handle(), UM_STYLE_LIST_CHANGED, 0, 0);
}

void TStyleSelPanel::SortChange() {
  const int key = SortCombos[0]->GetDefaultItem(), order = SortCombos[1]->GetDefaultItem();
  bool changed = false;
  // A negative index leaves the field as it is. A combo set to the value its field already holds
  // changes nothing here, so LayoutItems can restore the combos without a post.
  if (key >= 0 && key != SortKey) {
    SortKey = key;
    changed = true;
  } else if (order >= 0 && order != SortOrder) {
    SortOrder = order;
    changed = true;
  }
  if (changed && Parent() && Parent()->HandleAllocated()) PostMessage(Parent()->Handle(), UM_STYLE_LIST_CHANGED, 0, 0);
}

// ---- Header tabs ----

int TStyleSelPanel::TabAt(int x, int y) const {
  const int R = ContentRect.Right, T = ContentRect.Top;
  if (y <= T - 15 || y >= T) return -1;
  for (int t = 0; t < 3; ++t) {
    if (t == CurrentTab) continue;
    if (x > R - kTabs[t].hitFrom && x < R - kTabs[t].hitTo) return t;
  }
  return -1;
}

void TStyleSelPanel::PanelMouseMove(TObject*, TShiftState, int x, int y) {
  const int tab = TabAt(x, y);
  if (tab == HoverTab) return;
  HoverTab = tab;
  const int R = ContentRect.Right, T = ContentRect.Top;
  InvalidateRect(TRect(R - 130, T - 15, R - 20, T + 2));
}

void TStyleSelPanel::PanelMouseDown(TObject*, TMouseButton, TShiftState, int x, int y) {
  const int tab = TabAt(x, y);
  if (tab < 0) return;
  CurrentTab = tab;
  HoverTab = -1;
  // The grid must be forgotten when the page changes: with 8 columns the 12 genre boxes and the 15
  // instrument boxes both take 2 rows with the same gap, and LayoutItems would return before
  // swapping them.
  FColumns = FRows = FGap = 0;
  SetBarHeight(LayoutItems());
  if (TWinControl* p = Parent()) {
    // Sent, not posted, so the parent has handled the message, with its own unchanged size, before
    // it is invalidated.
    if (p->HandleAllocated()) SendMessage(p->Handle(), WM_SIZE, 0, MAKELPARAM(p->Width(), p->Height()));
    p->Invalidate();
  }
  Invalidate();
}

void TStyleSelPanel::PaintTab(int tab) {
  const int R = ContentRect.Right, T = ContentRect.Top;
  const TabShape& s = kTabs[tab];
  TCanvas* c = Canvas();
  const bool current = tab == CurrentTab;
  c->Brush()->Style = bsSolid;
  // Fill and outline in the page colour let the open tab run into the page below it; the others
  // are outlined with the border colour.
  c->Brush()->Color = current ? kPage : kTabIdle;
  c->Pen()->Color = current ? kPage : kLine;
  TPoint pts[4] = {TPoint(R - s.baseFrom, T), TPoint(R - s.topFrom, T - 15), TPoint(R - s.topTo, T - 15),
                   TPoint(R - s.baseTo, T)};
  c->Polygon(pts, 4);
  if (!FTabImage.Empty()) c->Draw(R - s.baseFrom, T - 15, &FTabImage);
  c->Brush()->Style = bsClear;
  c->Font()->SetColor(tab == HoverTab ? kTabCaptionHot : kTabCaption);
  c->TextOut(R - s.topFrom + 4, T - 13, s.caption);
}

void TStyleSelPanel::Paint() {
  for (int t = 0; t < 3; ++t)
    if (t != CurrentTab) PaintTab(t);
  // Last, so that the open tab lies over its neighbours where the bases overlap.
  PaintTab(CurrentTab);
}

// ---- Messages ----

void TStyleSelPanel::WMSize(TMessage& m) {
  DefaultHandler(m);
  const int w = Width(), h = Height();
  if (w < 15 || h < 13) {
    DebugPrint("error.");
    return;
  }
  // The side margins of 14 add up to the 28 that LayoutItems takes off the width, and its first
  // row at 25 starts 5 pixels below this top.
  ContentRect = TRect(14, 20, w - 14, h - 12);
  const int want = LayoutItems();
  if (want != Height()) SetHeight(want);
}

void TStyleSelPanel::WMEraseBkgnd(TMessage& m) {
  if (HDC dc = reinterpret_cast<HDC>(m.WParam)) {
    controls::TDCCanvas c(dc);
    const int W = ClientWidth(), H = ClientHeight();
    c.Brush()->Style = bsSolid;
    c.Brush()->Color = kBack;
    c.FillRect(TRect(0, 0, W, H));
    c.Brush()->Color = kPage;
    c.FillRect(ContentRect);
    c.FillRect(TRect(0, 0, W, 1));
    c.Pen()->Color = kLine;
    // Goes round the content from the left end of the tabs to their right end and leaves the top
    // edge open between them, where PaintTab draws the tab shapes.
    c.MoveTo(ContentRect.Right - 130, ContentRect.Top);
    c.LineTo(ContentRect.Left, ContentRect.Top);
    c.LineTo(ContentRect.Left, ContentRect.Bottom - 1);
    c.LineTo(ContentRect.Right - 1, ContentRect.Bottom - 1);
    c.LineTo(ContentRect.Right - 1, ContentRect.Top);
    c.LineTo(ContentRect.Right - 20, ContentRect.Top);
    c.MoveTo(0, H - 1);
    c.LineTo(W, H - 1);
  }
  m.Result = 1;
}

void TStyleSelPanel::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_SIZE: WMSize(m); return;
    case WM_ERASEBKGND: WMEraseBkgnd(m); return;
    case CM_MOUSELEAVE:
      if (Screen->Cursor() != crDefault) Screen->SetCursor(crDefault);
      break;
    default: break;
  }
  TPanel::Dispatch(m);
}
