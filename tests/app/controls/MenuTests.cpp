// The popup and drop-down menus: sizes, pixels, highlight, separators, sub-menus, clicks,
// closing, the scroll arrows with their repeat, and the path shortening.
#include "ControlsFixture.h"
#include "MenuUnit.h"
#include "Neighbours.h"

namespace {

const TColor kBack = 3090983, kFrame = 7826532, kCorner = 5984844, kHoverBack = 5261635, kHoverFrame = 2367518,
             kText = 15261141;

// The main window: counts the drop-downs' closing messages.
class MainProbe : public TForm {
 public:
  MainProbe() : TForm(nullptr) {}
  void Dispatch(TMessage& m) override {
    if (m.Msg == UM_MENU_CLOSED) ++closed;
    TForm::Dispatch(m);
  }
  int closed = 0;
};

class MenuTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    neighbours::Reset();
    FontSize9 = 11;  // text 18 pixels high: rows of 28
    main = new MainProbe;
    main->SetBounds(100, 100, 800, 600);
    main->SetColor(clBlack);
    main->Show();
    Application->SetMainForm(main);
    InitMenuResources();
  }
  void TearDown() override {
    FreeMenuResources();
    Application->SetMainForm(nullptr);
    delete main;
    ControlsTest::TearDown();
  }
  TMenuPanel* Menu(int type = 0) {
    auto* m = new TMenuPanel(main, type);
    m->SetParent(main);
    return m;
  }
  TMenuClickEvent Click() {
    return [this](int32_t tag) { log.Add("click" + std::to_string(tag) + (open && open->Visible() ? "-open" : "")); };
  }
  // The pointer to (x, y) of the menu's client area.
  void MoveOn(TMenuPanel* m, int x, int y) {
    TPoint p = m->ClientToScreen(TPoint(x, y));
    Application->InjectMouseMove(p.X, p.Y);
    Application->ProcessMessages();
  }
  void PressOn(TMenuPanel* m, int x, int y, TMouseButton b = mbLeft) {
    TPoint p = m->ClientToScreen(TPoint(x, y));
    Application->InjectMouseDown(b, p.X, p.Y);
    Application->ProcessMessages();
  }
  void ReleaseOn(TMenuPanel* m, int x, int y, TMouseButton b = mbLeft) {
    TPoint p = m->ClientToScreen(TPoint(x, y));
    Application->InjectMouseUp(b, p.X, p.Y);
    Application->ProcessMessages();
  }
  int TextWidth(const UnicodeString& s) {
    TBitmap b;
    b.SetSize(1, 1);
    b.Canvas()->Font()->SetName(u"Tahoma");
    b.Canvas()->Font()->SetSize(11);
    return b.Canvas()->TextWidth(s);
  }
  MainProbe* main = nullptr;
  TMenuPanel* open = nullptr;  // the menu whose state the click handler reports
  Log log;
};

TEST_F(MenuTest, SizesFromTheMeasuredItems) {
  TMenuPanel* m = Menu();
  m->Popup(10, 10);
  EXPECT_EQ(m->Width(), 65);
  EXPECT_EQ(m->Height(), 10);  // empty
  m->Hide();
  for (int i = 0; i < 3; ++i) m->AddItem(u"复制", u"", Click(), i, nullptr);
  m->Popup(10, 10);
  EXPECT_EQ(m->ItemHeight(), 28);
  EXPECT_EQ(m->Height(), 94);
  EXPECT_EQ(m->Width(), std::max(65, TextWidth(u"复制") + 30));
  m->Hide();
  m->AddItem(u"-", u"", nullptr, 9, nullptr);
  m->AddItem(u"粘贴选中的小节", u"Ctrl+V", Click(), 3, nullptr)->AddSubItem(u"x", u"", Click(), 4, nullptr);
  m->Popup(10, 10);
  EXPECT_EQ(m->Height(), 94 + 5 + 28);
  EXPECT_EQ(m->Width(), TextWidth(u"粘贴选中的小节Ctrl+V") + 30 + 30 + 26);
  m->Hide();
  UnicodeString longText(80, u'宽');
  m->AddItem(longText, u"", Click(), 5, nullptr);
  m->Popup(10, 10);
  EXPECT_EQ(m->Width(), 525);
  delete m;
  // A drop-down's rows are 32 wider for the icon column.
  TMenuPanel* d = Menu(3);
  d->AddItem(u"复制", u"", Click(), 1, nullptr);
  d->Popup(10, 10);
  EXPECT_EQ(d->Width(), std::max(65, TextWidth(u"复制") + 30 + 32));
  delete d;
}

TEST_F(MenuTest, APopupIsAWindowOfItsOwnAtItsScreenPlace) {
  TMenuPanel* m = Menu();
  m->AddItem(u"复制", u"", Click(), 1, nullptr);
  m->Popup(50, 60);
  EXPECT_TRUE(m->IsTopLevel());
  EXPECT_EQ(m->Left(), 150);
  EXPECT_EQ(m->Top(), 160);
  EXPECT_EQ(Application->CaptureControl(), m);
  EXPECT_EQ(m->Style, WS_POPUP);
  // Near the work area's right and bottom edges it moves inside, 2 pixels from them.
  m->Hide();
  m->Popup(1900 - 100, 1030 - 100);
  EXPECT_EQ(m->Left(), 1920 - m->Width() - 2);
  EXPECT_EQ(m->Top(), 1040 - m->Height() - 2);
  delete m;
  // A drop-down is a child of its parent window, placed in its client coordinates.
  TMenuPanel* d = Menu(2);
  d->AddItem(u"新建", u"", Click(), 1, nullptr);
  d->Popup(40, 30);
  EXPECT_FALSE(d->IsTopLevel());
  EXPECT_EQ(d->BoundsRect().Left, 40);
  EXPECT_EQ(d->Top(), 30);
  EXPECT_EQ(Application->CaptureControl(), nullptr);
  delete d;
}

TEST_F(MenuTest, FrameCornersAndHighlightByPixels) {
  TMenuPanel* m = Menu();
  m->AddItem(u"复制", u"Ctrl+C", Click(), 1, nullptr);
  m->AddItem(u"剪切", u"", Click(), 2, nullptr)->m_enabled = false;
  m->AddItem(u"粘贴", u"", Click(), 3, nullptr);
  m->Popup(50, 60);
  Application->PaintAll();
  const int W = m->Width(), H = m->Height();
  EXPECT_EQ(PixelOf(m, 0, 0), kCorner);
  EXPECT_EQ(PixelOf(m, W - 1, 0), kCorner);
  EXPECT_EQ(PixelOf(m, W - 1, H - 1), kCorner);
  EXPECT_EQ(PixelOf(m, 0, H - 1), kCorner);
  EXPECT_EQ(PixelOf(m, 1, 0), kFrame);
  EXPECT_EQ(PixelOf(m, 0, 1), kFrame);
  EXPECT_EQ(PixelOf(m, W - 1, H / 2), kFrame);
  EXPECT_EQ(PixelOf(m, W / 2, H - 1), kFrame);
  EXPECT_EQ(PixelOf(m, 2, 2), kBack);
  EXPECT_EQ(PixelOf(m, 5, 5 + 28 + 2), kBack);
  // Enabled text in its colour at x 12, y + 5; disabled text in the frame colour.
  EXPECT_TRUE(InkedWith(m, TRect(12, 10, 12 + TextWidth(u"复制"), 28), kBack, kText));
  EXPECT_TRUE(InkedWith(m, TRect(12, 38, 12 + TextWidth(u"剪切"), 56), kBack, kFrame));
  // The shortcut text right-aligned 22 pixels from the row's right.
  int sw = TextWidth(u"Ctrl+C");
  EXPECT_TRUE(InkedWith(m, TRect(W - 3 - 22 - sw, 10, W - 3 - 22, 28), kBack, kText));
  // Hovering row 0 fills it and frames it; the disabled row never highlights.
  MoveOn(m, 20, 5 + 14);
  EXPECT_EQ(m->HoverIndex(), 0);
  EXPECT_EQ(PixelOf(m, 3, 5), kHoverFrame);
  EXPECT_EQ(PixelOf(m, W - 4, 5 + 27), kHoverFrame);
  EXPECT_EQ(PixelOf(m, 6, 7), kHoverBack);
  EXPECT_TRUE(InkedWith(m, TRect(12, 10, 12 + TextWidth(u"复制"), 28), kHoverBack, kText));
  MoveOn(m, 20, 5 + 28 + 14);
  EXPECT_EQ(m->HoverIndex(), -1);
  EXPECT_EQ(PixelOf(m, 3, 5), kBack);
  EXPECT_EQ(PixelOf(m, 6, 5 + 28 + 2), kBack);
  // Leaving the menu clears the highlight.
  MoveOn(m, 20, 5 + 56 + 14);
  EXPECT_EQ(m->HoverIndex(), 2);
  MoveOn(m, W + 40, 20);
  EXPECT_EQ(m->HoverIndex(), -1);
  EXPECT_EQ(PixelOf(m, 6, 5 + 56 + 2), kBack);
  delete m;
}

TEST_F(MenuTest, ADropDownDrawsItsIconColumnAndIcons) {
  TMenuPanel* d = Menu(1);
  const TColor frames[2] = {0x000000FF, 0x0000FF00};
  auto icon = MakeStrip(2, 16, 16, frames);
  d->AddItem(u"打开", u"", Click(), 1, icon.get());
  d->AddItem(u"保存", u"", Click(), 2, icon.get())->m_enabled = false;
  d->Popup(0, 20);
  Application->PaintAll();
  // The column line at x 29 beside normal rows, the icon's first frame centred in 32 pixels,
  // the disabled item's second frame, the text at x 38.
  EXPECT_EQ(PixelOf(d, 29, 10), kFrame);
  EXPECT_EQ(PixelOf(d, 3 + 8 + 4, 5 + 6 + 4), TColor(0x000000FF));
  EXPECT_EQ(PixelOf(d, 3 + 8 + 4, 33 + 6 + 4), TColor(0x0000FF00));
  EXPECT_TRUE(InkedWith(d, TRect(41, 10, 41 + TextWidth(u"打开"), 28), kBack, kText));
  delete d;
}

TEST_F(MenuTest, SeparatorsNeverHighlightOrClick) {
  TMenuPanel* m = Menu();
  open = m;
  m->AddItem(u"复制", u"", Click(), 1, nullptr);
  m->AddItem(u"-", u"", Click(), 2, nullptr);
  m->AddItem(u"粘贴", u"", Click(), 3, nullptr);
  m->Popup(50, 60);
  Application->PaintAll();
  // The separator line at the middle of its 5 rows, from x 8 to the row's right - 2.
  EXPECT_EQ(PixelOf(m, 3 + 8, 33 + 2), kFrame);
  EXPECT_EQ(PixelOf(m, 3 + 7, 33 + 2), kBack);
  MoveOn(m, 20, 5 + 14);
  MoveOn(m, 20, 35);
  EXPECT_EQ(m->HoverIndex(), -1);
  EXPECT_FALSE((*m->Items())[1]->m_hover);
  EXPECT_FALSE((*m->Items())[0]->m_hover);
  PressOn(m, 20, 35);
  ReleaseOn(m, 20, 35);
  EXPECT_TRUE(m->Visible());
  EXPECT_EQ(log.Join(), "");
  delete m;
}

TEST_F(MenuTest, PressesClickAfterTheChainClosed) {
  TMenuPanel* m = Menu();
  open = m;
  m->AddItem(u"复制", u"", Click(), 11, nullptr);
  m->AddItem(u"删除", u"", Click(), 12, nullptr);
  m->AddItem(u"更多", u"", Click(), 13, nullptr)->AddSubItem(u"a", u"", Click(), 14, nullptr);
  m->Popup(50, 60);
  // A right press on an item clicks it too.
  MoveOn(m, 20, 5 + 28 + 14);
  PressOn(m, 20, 5 + 28 + 14, mbRight);
  ReleaseOn(m, 20, 5 + 28 + 14, mbRight);
  EXPECT_EQ(log.Join(), "click12");
  EXPECT_FALSE(m->Visible());
  EXPECT_EQ(Application->CaptureControl(), nullptr);
  // An item with sub-items does nothing when pressed.
  log.Clear();
  m->Popup(50, 60);
  MoveOn(m, 20, 5 + 56 + 14);
  ASSERT_NE(m->SubMenu(), nullptr);
  MoveOn(m, 20, 5 + 56 + 14);
  TPoint p = m->ClientToScreen(TPoint(20, 5 + 56 + 14));
  Application->InjectMouseDown(mbLeft, p.X, p.Y);
  Application->InjectMouseUp(mbLeft, p.X, p.Y);
  Application->ProcessMessages();
  EXPECT_EQ(log.Join(), "");
  EXPECT_TRUE(m->Visible());
  // The handler may refill the menu it came from.
  m->Hide();
  m->ClearItems(-1);
  m->AddItem(u"重做", u"", [&](int32_t tag) {
    log.Add("refill" + std::to_string(tag));
    m->ClearItems(-1);
    m->AddItem(u"新的", u"", Click(), 21, nullptr);
  }, 20, nullptr);
  m->Popup(50, 60);
  MoveOn(m, 20, 5 + 14);
  PressOn(m, 20, 5 + 14);
  ReleaseOn(m, 20, 5 + 14);
  EXPECT_EQ(log.Join(), "refill20");
  ASSERT_EQ(m->Items()->size(), 1u);
  EXPECT_EQ((*m->Items())[0]->m_caption, u"新的");
  delete m;
}

TEST_F(MenuTest, SubMenusOpenOnHoverAndToTheLeftAtTheEdge) {
  TMenuPanel* m = Menu();
  open = m;
  m->AddItem(u"复制", u"", Click(), 1, nullptr);
  CMenuItem* more = m->AddItem(u"插入", u"", Click(), 2, nullptr);
  more->AddSubItem(u"前奏", u"", Click(), 21, nullptr);
  more->AddSubItem(u"尾声", u"", Click(), 22, nullptr);
  m->Popup(50, 60);
  MoveOn(m, 20, 5 + 28 + 14);
  TMenuPanel* sub = m->SubMenu();
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->Visible());
  EXPECT_TRUE(sub->IsTopLevel());
  EXPECT_EQ(sub->ParentMenu(), m);
  EXPECT_EQ(sub->Left(), m->Left() + m->Width());
  EXPECT_EQ(sub->Top(), m->Top() + 33);
  EXPECT_EQ(Application->CaptureControl(), sub);
  EXPECT_EQ(sub->Items(), &more->m_subItems);
  // The sub-menu's item clicks; the whole chain closes first.
  MoveOn(sub, 20, 5 + 28 + 14);
  EXPECT_EQ(sub->HoverIndex(), 1);
  PressOn(sub, 20, 5 + 28 + 14);
  ReleaseOn(sub, 20, 5 + 28 + 14);
  EXPECT_EQ(log.Join(), "click22");
  EXPECT_FALSE(m->Visible());
  EXPECT_FALSE(sub->Visible());
  // Back on the parent's other item, the pointer comes back through the capture and the
  // sub-menu goes.
  m->Popup(50, 60);
  MoveOn(m, 20, 5 + 28 + 14);
  ASSERT_NE(m->SubMenu(), nullptr);
  MoveOn(m, 20, 5 + 14);
  EXPECT_EQ(m->SubMenu(), nullptr);
  EXPECT_EQ(m->HoverIndex(), 0);
  EXPECT_EQ(Application->CaptureControl(), m);
  m->Hide();
  // At the screen's right edge the sub-menu opens to the left of its parent.
  m->Popup(1920 - 100 - 80, 300);
  MoveOn(m, 20, 5 + 28 + 14);
  sub = m->SubMenu();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->Left(), m->Left() - sub->Width());
  delete m;
}

TEST_F(MenuTest, APressOutsideClosesEveryMenuAndADropDownTellsItsWindowOnce) {
  TMenuPanel* m = Menu();
  open = m;
  m->AddItem(u"插入", u"", Click(), 2, nullptr)->AddSubItem(u"前奏", u"", Click(), 21, nullptr);
  m->Popup(50, 60);
  MoveOn(m, 20, 5 + 14);
  ASSERT_NE(m->SubMenu(), nullptr);
  Application->InjectMouseMove(700, 600);
  Application->InjectMouseDown(mbLeft, 700, 600);
  Application->InjectMouseUp(mbLeft, 700, 600);
  Application->ProcessMessages();
  EXPECT_FALSE(m->Visible());
  EXPECT_FALSE(m->SubMenu()->Visible());
  EXPECT_EQ(log.Join(), "");
  EXPECT_EQ(main->closed, 0);  // a popup tells nobody
  delete m;

  TMenuPanel* d = Menu(1);
  open = d;
  d->AddItem(u"新建", u"", Click(), 1, nullptr)->AddSubItem(u"空白工程", u"", Click(), 11, nullptr);
  d->Popup(10, 20);
  MoveOn(d, 20, 5 + 14);
  ASSERT_NE(d->SubMenu(), nullptr);
  EXPECT_FALSE(d->SubMenu()->IsTopLevel());
  Application->InjectMouseMove(700, 600);
  Application->InjectMouseDown(mbRight, 700, 600);
  Application->InjectMouseUp(mbRight, 700, 600);
  Application->ProcessMessages();
  EXPECT_FALSE(d->Visible());
  EXPECT_EQ(main->closed, 1);
  // A press inside the open menus closes nothing.
  d->Popup(10, 20);
  PressOn(d, 2, 2);
  ReleaseOn(d, 2, 2);
  EXPECT_TRUE(d->Visible());
  delete d;
}

// A menu taller than the work area allows: 40 rows of 28 in 1,013 pixels.
class MenuArrows : public MenuTest {
 protected:
  TMenuPanel* Tall(bool separators = false) {
    TMenuPanel* m = Menu();
    for (int i = 0; i < 40; ++i) {
      bool sep = separators && (i == 0 || i == 39);
      m->AddItem(sep ? u"-" : u"风格", u"", Click(), i, nullptr);
    }
    m->Popup(50, 0);
    Application->PaintAll();
    return m;
  }
  int DownY(TMenuPanel* m) { return m->Height() - 7; }
};

TEST_F(MenuArrows, ArrowsShowWhileTheItemsDoNotFit) {
  TMenuPanel* m = Tall();
  EXPECT_EQ(m->Height(), 1040 - 27);
  EXPECT_EQ(m->UpState(), 3);
  EXPECT_EQ(m->DownState(), 0);
  // The hovered down arrow shows its hover frame; a press steps once and holds pressed.
  MoveOn(m, 40, DownY(m));
  EXPECT_EQ(m->DownState(), 1);
  PressOn(m, 40, DownY(m));
  EXPECT_EQ(m->DownState(), 2);
  EXPECT_EQ(m->FirstIndex(), 1);
  EXPECT_EQ(m->UpState(), 0);
  // Holding: again after 500 ms, then every 200 ms.
  Application->AdvanceTime(499);
  EXPECT_EQ(m->FirstIndex(), 1);
  Application->AdvanceTime(1);
  EXPECT_EQ(m->FirstIndex(), 2);
  Application->AdvanceTime(199);
  EXPECT_EQ(m->FirstIndex(), 2);
  Application->AdvanceTime(1);
  EXPECT_EQ(m->FirstIndex(), 3);
  Application->AdvanceTime(200);
  EXPECT_EQ(m->FirstIndex(), 4);
  ReleaseOn(m, 40, DownY(m));
  EXPECT_EQ(m->DownState(), 1);
  Application->AdvanceTime(1000);
  EXPECT_EQ(m->FirstIndex(), 4);
  // Held to the end, the down arrow shows disabled and the repeat stops.
  PressOn(m, 40, DownY(m));
  Application->AdvanceTime(10000);
  EXPECT_EQ(m->DownState(), 3);
  int last = m->FirstIndex();
  EXPECT_GT(last, 4);
  ReleaseOn(m, 40, DownY(m));
  EXPECT_EQ(MenuScrollTimer, nullptr);
  // Up: one step back at once; at the top the up arrow shows disabled.
  MoveOn(m, 40, 7);
  EXPECT_EQ(m->UpState(), 1);
  PressOn(m, 40, 7);
  EXPECT_EQ(m->FirstIndex(), last - 1);
  EXPECT_EQ(m->DownState(), 0);
  Application->AdvanceTime(20000);
  EXPECT_EQ(m->FirstIndex(), 0);
  EXPECT_EQ(m->UpState(), 3);
  ReleaseOn(m, 40, 7);
  // Leaving the band stops a running repeat.
  MoveOn(m, 40, DownY(m));
  PressOn(m, 40, DownY(m));
  MoveOn(m, 40, 300);
  Application->AdvanceTime(2000);
  EXPECT_EQ(m->FirstIndex(), 1);
  ReleaseOn(m, 40, 300);
  delete m;
}

TEST_F(MenuArrows, ArrowPixelsByState) {
  TMenuPanel* m = Tall();
  const int W = m->Width();
  // The lines below the up arrow and above the down arrow.
  EXPECT_EQ(PixelOf(m, 3 + 2, 14), kFrame);
  EXPECT_EQ(PixelOf(m, 3 + 1, 14), kBack);
  EXPECT_EQ(PixelOf(m, W - 3 - 3, 14), kFrame);
  EXPECT_EQ(PixelOf(m, 3 + 2, m->Height() - 15), kFrame);
  delete m;
}

// Stepping over a first or last separator stays inside the list.
TEST_F(MenuArrows, SkippingAnEndSeparatorStaysInsideTheList) {
  TMenuPanel* m = Tall(true);
  MoveOn(m, 40, DownY(m));
  PressOn(m, 40, DownY(m));
  Application->AdvanceTime(20000);
  ReleaseOn(m, 40, DownY(m));
  int count = int(m->Items()->size());
  EXPECT_GE(m->FirstIndex(), 0);
  EXPECT_LE(m->FirstIndex(), count - 1);
  MoveOn(m, 40, 7);
  PressOn(m, 40, 7);
  Application->AdvanceTime(20000);
  ReleaseOn(m, 40, 7);
  EXPECT_EQ(m->FirstIndex(), 0);
  Application->PaintAll();
  delete m;
}

TEST_F(MenuTest, ShortenPathText) {
  TBitmap b;
  b.SetSize(1, 1);
  TCanvas* c = b.Canvas();
  c->Font()->SetName(u"Tahoma");
  c->Font()->SetSize(9);
  auto W = [c](const UnicodeString& s) { return c->TextWidth(s); };
  // The widths given are what the result measures plus the root's, as the cut compares the
  // whole result with the width less the root.
  auto room = [&](const UnicodeString& want) { return W(want) + W(u"/"); };
  const UnicodeString path = u"/home/user/音乐/工程/我的歌.hpj";
  const UnicodeString two = u"/aaaaaaaa/bbbbbbbbbbbb/file.txt", three = u"/aaaaaaaa/bbbbbbbbbbbb/c/file.txt";
  struct Case {
    UnicodeString text;
    int width;
    UnicodeString want;
  } cases[] = {
      {path, W(path), path},  // fits: unchanged
      {u"short.hpj", W(u"short.hpj"), u"short.hpj"},
      // The widest folders go to two characters and "..." first, widest first.
      {two, room(u"/aaaaaaaa/bb.../file.txt"), u"/aaaaaaaa/bb.../file.txt"},
      {two, room(u"/aa.../bb.../file.txt"), u"/aa.../bb.../file.txt"},
      // Then folders drop from the left: the first becomes "...", later ones go.
      {three, room(u"/.../c/file.txt"), u"/.../c/file.txt"},
      {three, room(u"/.../file.txt"), u"/.../file.txt"},
      // A relative path has no root.
      {u"aaaaaaaa/bbbbbbbbbbbb/file.txt", W(u"aaaaaaaa/bb.../file.txt"), u"aaaaaaaa/bb.../file.txt"},
  };
  for (const Case& k : cases) EXPECT_EQ(vcl::ToUtf8(ShortenPathText(c, k.text, k.width)), vcl::ToUtf8(k.want));
  // Hopeless: not even the file name fits; the end of the path is kept.
  UnicodeString hopeless = ShortenPathText(c, u"/data/很长很长的文件名字.hpj", room(u"字.hpj"));
  EXPECT_EQ(hopeless.substr(0, 4), u"/...");
  EXPECT_LE(W(hopeless.substr(4)), W(u"字.hpj") + W(u"/"));
  EXPECT_EQ(hopeless.back(), u'j');
  // Cuts keep whole characters: no half of a surrogate pair is left.
  for (int width = 0; width < 60; width += 3) {
    UnicodeString cut = ShortenPathText(c, u"/x/\U0001F3B5\U0001F3B5\U0001F3B5\U0001F3B5", width);
    for (size_t i = 0; i < cut.size(); ++i) {
      bool high = cut[i] >= 0xD800 && cut[i] <= 0xDBFF, low = cut[i] >= 0xDC00 && cut[i] <= 0xDFFF;
      if (high) {
        EXPECT_TRUE(i + 1 < cut.size() && cut[i + 1] >= 0xDC00 && cut[i + 1] <= 0xDFFF) << width;
      }
      if (low) {
        EXPECT_TRUE(i > 0 && cut[i - 1] >= 0xD800 && cut[i - 1] <= 0xDBFF) << width;
      }
    }
  }
  // Nothing fits at all: the cut ends with nothing left.
  EXPECT_EQ(ShortenPathText(c, u"/a/b.txt", 0), u"/...");
}

}  // namespace
