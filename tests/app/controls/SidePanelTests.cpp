// The side panel base: title buttons, its look by pixels, the split cursors at its edges, the
// start of an edge drag and its translucent bar, and the scroll bar shown over its place.
#include "ControlsFixture.h"
#include "Neighbours.h"
#include "ToolpalPanel.h"

namespace {

const TColor kFrame = 2301725, kBand = 4537914, kBody = 3748399, kTitle = 12429980;

// A derived panel: a resizable height on demand and a scroll bar of its own.
class SidePanel : public TToolpalPanel {
 public:
  explicit SidePanel(TComponent* o) : TToolpalPanel(o) { m_caption = u"风格库"; }
  bool CanResizeHeight() override { return resizable; }
  void AddScrollBar(int max) {
    m_scrollBar = new TSkinScrollBar(nullptr, true);
    m_scrollBar->SetParent(this);
    m_scrollBar->SetBounds(Width() - 15, 26, 14, 300);
    m_scrollBar->FAssociate = this;
    m_scrollBar->SetRange(0, max, false);
  }
  TSkinScrollBar* Bar() const { return m_scrollBar; }
  bool resizable = false;
};

class SidePanelTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    neighbours::Reset();
    main = MakeForm(600, 500);
    Application->SetMainForm(main);
    panel = new SidePanel(main);
    panel->SetParent(main);
    panel->SetBounds(200, 74, 300, 400);
    panel->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    Application->SetCaptureControl(nullptr);
    Screen->SetCursor(crDefault);
    Application->SetMainForm(nullptr);
    delete main;
    neighbours::Reset();
    ControlsTest::TearDown();
  }
  TPoint At(int x, int y) const { return panel->ClientToScreen(TPoint(x, y)); }
  void Move(int x, int y) {
    TPoint p = At(x, y);
    Application->InjectMouseMove(p.X, p.Y);
    Application->ProcessMessages();
  }
  void Press(TMouseButton b, int x, int y) {
    TPoint p = At(x, y);
    Application->InjectMouseDown(b, p.X, p.Y);
    Application->ProcessMessages();
  }
  TForm* main = nullptr;
  SidePanel* panel = nullptr;
};

TEST_F(SidePanelTest, TitleButtonsStandFromTheRightEdge) {
  int clicks = 0;
  panel->AddTitleButton(3, u"imgAlphaChord", [&](TObject*) { ++clicks; }, u"显示英文和弦", -1);
  panel->AddTitleButton(3, u"imgNewStyle", nullptr, u"新建风格", -1);
  panel->AddTitleButton(3, u"", nullptr, u"无", -1);  // no picture: nothing added
  auto& b = panel->TitleButtons();
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0]->BoundsRect(), TRect(276, 5, 296, 25));
  EXPECT_EQ(b[1]->Left(), 256);
  EXPECT_EQ(b[0]->Hint(), u"显示英文和弦");
  EXPECT_TRUE(b[0]->ShowHint());
  EXPECT_EQ(b[0]->ImgStates(), 3);
  // Inserted before the first, the new one stands rightmost.
  panel->AddTitleButton(3, u"imgClose", nullptr, u"关闭", 0);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0]->Left(), 300 - 16 - 4);
  EXPECT_EQ(b[1]->Left(), 280 - 20);
  EXPECT_EQ(b[2]->Left(), 240);
  // They follow the right edge.
  panel->SetWidth(400);
  EXPECT_EQ(b[0]->Left(), 380);
  // A click on one is the button's, not the panel's.
  TPoint p = b[1]->ClientToScreen(TPoint(10, 10));
  Application->InjectMouseMove(p.X, p.Y);
  Application->InjectClick(p.X, p.Y);
  Application->ProcessMessages();
  EXPECT_EQ(clicks, 1);
}

TEST_F(SidePanelTest, FrameBandTitleAndBodyByPixels) {
  Application->PaintAll();
  const int W = 300, H = 400;
  for (TPoint p : {TPoint(0, 0), TPoint(W - 1, 0), TPoint(0, H - 1), TPoint(W - 1, H - 1), TPoint(150, 0),
                   TPoint(0, 200), TPoint(W - 1, 200), TPoint(150, H - 1)})
    EXPECT_EQ(PixelOf(panel, p.X, p.Y), kFrame) << p.X << "," << p.Y;
  EXPECT_EQ(PixelOf(panel, 1, 1), kBand);
  EXPECT_EQ(PixelOf(panel, W - 2, 24), kBand);
  EXPECT_EQ(PixelOf(panel, 1, 25), kBody);
  EXPECT_EQ(PixelOf(panel, W - 2, H - 2), kBody);
  EXPECT_TRUE(InkedWith(panel, TRect(12, 1, 120, 25), kBand, kTitle));
  EXPECT_EQ(InkOf(panel, TRect(1, 1, 12, 25), kBand), kBand);
  EXPECT_EQ(InkOf(panel, TRect(1, 25, W - 1, 60), kBody), kBody);
}

TEST_F(SidePanelTest, SplitCursorsAtTheEdges) {
  struct Case {
    int show;
    bool resizable;
    int x, y;
    TCursor want;
  } cases[] = {
      {0, false, 4, 100, crHSplit}, {0, false, 5, 100, crDefault}, {0, false, 0, 100, crHSplit},
      {1, false, 4, 100, crDefault}, {1, false, 2, 100, crDefault},  // panels left of the editor
      {0, false, 100, 2, crDefault},                                 // the base: no height drag
      {0, true, 100, 0, crVSplit},  {0, true, 100, 4, crVSplit},     {0, true, 100, 5, crDefault},
  };
  for (const Case& c : cases) {
    ToolPanelShow = c.show;
    panel->resizable = c.resizable;
    Move(150, 200);
    Screen->SetCursor(crDefault);
    Move(c.x, c.y);
    EXPECT_EQ(Screen->Cursor(), c.want) << c.show << " " << c.x << "," << c.y;
  }
  // Off the panel the split cursor goes.
  ToolPanelShow = 0;
  Move(2, 100);
  EXPECT_EQ(Screen->Cursor(), crHSplit);
  Move(150, 100);
  EXPECT_EQ(Screen->Cursor(), crDefault);
  panel->resizable = true;
  Move(100, 2);
  EXPECT_EQ(Screen->Cursor(), crVSplit);
  TPoint above = At(100, -20);
  Application->InjectMouseMove(above.X, above.Y);
  Application->ProcessMessages();
  EXPECT_EQ(Screen->Cursor(), crDefault);
  // A move with a button held changes no cursor.
  TPoint off = At(-50, 100);
  Application->InjectMouseMove(off.X, off.Y);
  Application->InjectMouseDown(mbLeft, off.X, off.Y);
  Move(2, 100);
  EXPECT_EQ(Screen->Cursor(), crDefault);
  TPoint p = At(2, 100);
  Application->InjectMouseUp(mbLeft, p.X, p.Y);
  Application->ProcessMessages();
}

TEST_F(SidePanelTest, ALeftPressOnASplitCursorStartsTheDrag) {
  // Without a split cursor, and with the right button, nothing starts.
  Move(50, 100);
  Press(mbLeft, 50, 100);
  EXPECT_FALSE(DragActive);
  EXPECT_EQ(DragImage, nullptr);
  Application->InjectMouseUp(mbLeft, At(50, 100).X, At(50, 100).Y);
  Move(2, 100);
  ASSERT_EQ(Screen->Cursor(), crHSplit);
  Press(mbRight, 2, 100);
  EXPECT_FALSE(DragActive);
  Application->InjectMouseUp(mbRight, At(2, 100).X, At(2, 100).Y);
  Application->ProcessMessages();
  // The width: a bar 4 wide and the main window's height - 114 high, 74 below the parent's top.
  Press(mbLeft, 2, 100);
  EXPECT_TRUE(DragActive);
  EXPECT_EQ(DragKind, DRAG_PANEL_WIDTH);
  ASSERT_NE(DragImage, nullptr);
  EXPECT_EQ(DragImage->Width(), 4);
  EXPECT_EQ(DragImage->Height(), 500 - 114);
  EXPECT_EQ(DragPos, panel->ClientToScreen(TPoint(0, 0)));
  EXPECT_EQ(DragPrevPos, DragPos);
  EXPECT_EQ(DragOffset, TPoint(1, 100));
  EXPECT_EQ(Application->CaptureControl(), panel);
  TBitmap* bar = DragImage->Picture()->Bitmap();
  EXPECT_EQ(bar->ScanLine(0)[0] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(bar->ScanLine(0)[1] & 0xFFFFFF, 0u);
  EXPECT_EQ(bar->ScanLine(1)[1] & 0xFFFFFF, 0xFFFFFFu);
  Application->InjectMouseUp(mbLeft, At(2, 100).X, At(2, 100).Y);
  Application->ProcessMessages();
  delete DragImage;
  neighbours::Reset();
  // The height: a bar as wide as the panel less 2, 4 high, from the panel's top-left + (1, 0).
  panel->resizable = true;
  Move(100, 3);
  ASSERT_EQ(Screen->Cursor(), crVSplit);
  Press(mbLeft, 100, 3);
  EXPECT_EQ(DragKind, DRAG_PANEL_HEIGHT);
  ASSERT_NE(DragImage, nullptr);
  EXPECT_EQ(DragImage->Width(), 298);
  EXPECT_EQ(DragImage->Height(), 4);
  EXPECT_EQ(DragPos, panel->ClientToScreen(TPoint(1, 0)));
  EXPECT_EQ(DragOffset, TPoint(99, 3));
  Application->InjectMouseUp(mbLeft, At(100, 3).X, At(100, 3).Y);
  Application->ProcessMessages();
}

TEST_F(SidePanelTest, TheBarShowsAtOneHundredThirtyFiveOf255) {
  Move(2, 100);
  Press(mbLeft, 2, 100);
  ASSERT_TRUE(DragActive);
  Application->PaintAll();
  // The main window moves the bar into the panel; the band it covers is repainted.
  DragPos = panel->ClientToScreen(TPoint(50, 30));
  EXPECT_FALSE(panel->UpdateDragRect(true, 0));
  TRect dirty = main->TopWindow()->dirty;
  TPoint o = panel->WindowOffset();
  EXPECT_LE(dirty.Left, o.X);
  EXPECT_GE(dirty.Right, o.X + 54);
  EXPECT_EQ(dirty.Top, o.Y + 1);
  EXPECT_EQ(dirty.Bottom, o.Y + 399);
  DragPrevPos = DragPos;
  Application->PaintAll();
  EXPECT_TRUE(NearColour(PixelOf(panel, 50, 30), Blended(kBody, 0x00FFFFFF, 135)));
  EXPECT_TRUE(NearColour(PixelOf(panel, 51, 30), Blended(kBody, 0, 135)));
  EXPECT_TRUE(NearColour(PixelOf(panel, 50, 31), Blended(kBody, 0, 135)));
  EXPECT_EQ(PixelOf(panel, 54, 30), kBody);
  EXPECT_EQ(PixelOf(panel, 50, 29), kBody);
  // Without a drag the panel paints no bar.
  DragActive = false;
  panel->Invalidate();
  Application->PaintAll();
  EXPECT_EQ(PixelOf(panel, 50, 30), kBody);
  Application->InjectMouseUp(mbLeft, At(2, 100).X, At(2, 100).Y);
  Application->ProcessMessages();
}

TEST_F(SidePanelTest, TheScrollBarShowsOverItsPlaceOnlyWithARange) {
  panel->AddScrollBar(0);
  TSkinScrollBar* bar = panel->Bar();
  Move(290, 100);
  EXPECT_FALSE(bar->Visible());
  int min = 0, max = 0;
  bar->GetRange(&min, &max);
  bar->SetRange(0, 40, false);
  Move(291, 101);
  EXPECT_TRUE(bar->Visible());
  Move(292, 120);  // over the bar itself: it stays
  EXPECT_TRUE(bar->Visible());
  Move(100, 100);
  EXPECT_FALSE(bar->Visible());
  Move(290, 10);  // above its top
  EXPECT_FALSE(bar->Visible());
  // A move with a button held shows nothing.
  TPoint p = At(100, 100);
  Application->InjectMouseDown(mbLeft, p.X, p.Y);
  Move(290, 100);
  EXPECT_FALSE(bar->Visible());
  Application->InjectMouseUp(mbLeft, At(290, 100).X, At(290, 100).Y);
  Application->ProcessMessages();
}

}  // namespace
