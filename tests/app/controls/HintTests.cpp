// The skinned hint window: its growth and place on the virtual screen, its pixels, literal
// ampersands, wrapping, and the application showing it.
#include "ControlsFixture.h"
#include "SkinHintWindow.h"

namespace {

const TColor kBox = 3090983, kFrame = 7826532, kText = 0x00BDAA9C;  // the screen's hint font

class HintTest : public ControlsTest {
 protected:
  void TearDown() override {
    delete hint;
    Application->HintWindowClass = [](TComponent* o) { return new THintWindow(o); };
    ControlsTest::TearDown();
  }
  TSkinHintWindow* Hint() {
    if (!hint) hint = new TSkinHintWindow(nullptr);
    return hint;
  }
  // The columns of row band [y0, y1) that carry ink, as the first and one past the last.
  std::pair<int, int> InkColumns(int y0, int y1) {
    int first = -1, last = -1;
    for (int x = 1; x < hint->Width() - 1; ++x)
      for (int y = y0; y < y1; ++y)
        if (PixelOf(hint, x, y) != kBox) {
          if (first < 0) first = x;
          last = x + 1;
          break;
        }
    return {first, last};
  }
  TSkinHintWindow* hint = nullptr;
};

TEST_F(HintTest, GrowsAndShowsWithoutActivation) {
  TForm* f = MakeForm();
  Hint()->ActivateHint(TRect(10, 10, 110, 30), u"显示英文和弦");
  Application->ProcessMessages();
  EXPECT_EQ(hint->BoundsRect(), TRect(8, 8, 112, 34));
  EXPECT_TRUE(hint->Visible());
  EXPECT_EQ(hint->Style & WS_BORDER, 0u);
  EXPECT_TRUE(hint->TopWindow()->topmost);
  EXPECT_NE(hint->ExStyle & WS_EX_NOACTIVATE, 0u);
  ASSERT_NE(hint->WindowRegion(), nullptr);
  EXPECT_EQ(hint->WindowRegion()->rect, TRect(0, 0, 104, 26));
  EXPECT_EQ(Application->ActiveWindow(), f);
  EXPECT_EQ(hint->Caption(), u"显示英文和弦");
  // The frame, the body, the text from (5, 3) in the hint font's colour.
  EXPECT_EQ(PixelOf(hint, 0, 0), kFrame);
  EXPECT_EQ(PixelOf(hint, 103, 25), kFrame);
  EXPECT_EQ(PixelOf(hint, 50, 0), kFrame);
  EXPECT_EQ(PixelOf(hint, 0, 13), kFrame);
  EXPECT_EQ(PixelOf(hint, 2, 2), kBox);
  EXPECT_EQ(PixelOf(hint, 102, 24), kBox);
  EXPECT_TRUE(InkedWith(hint, TRect(5, 3, 100, 20), kBox, kText));
  EXPECT_EQ(InkOf(hint, TRect(1, 1, 5, 25), kBox), kBox);
  EXPECT_EQ(InkOf(hint, TRect(1, 1, 103, 3), kBox), kBox);
  delete f;
}

TEST_F(HintTest, StaysOnTheVirtualScreen) {
  struct Case {
    TRect given;
    TPoint at;
  } cases[] = {
      {TRect(1850, 500, 1950, 520), TPoint(1920 - 104, 498)},  // past the right edge
      {TRect(500, 1070, 600, 1090), TPoint(498, 1080 - 26)},   // past the bottom
      {TRect(-50, 100, 50, 120), TPoint(0, 98)},               // left of the left edge
      {TRect(1900, 1075, 2000, 1095), TPoint(1816, 1054)},     // the corner
  };
  for (const Case& c : cases) {
    Hint()->ActivateHint(c.given, u"提示");
    EXPECT_EQ(hint->BoundsRect(), TRect(c.at.X, c.at.Y, c.at.X + 104, c.at.Y + 26)) << c.given.Left;
  }
}

TEST_F(HintTest, AmpersandsShowAndLongTextsWrap) {
  TBitmap b;
  b.SetSize(1, 1);
  b.Canvas()->Font()->Assign(*Screen->HintFont());
  TCanvas* c = b.Canvas();
  const int lineH = c->TextHeight(u"A");
  Hint()->ActivateHint(TRect(100, 100, 100 + c->TextWidth(u"R&B") + 8, 100 + lineH + 2), u"R&B");
  Application->ProcessMessages();
  auto cols = InkColumns(3, 3 + lineH);
  ASSERT_GE(cols.first, 5);
  EXPECT_NEAR(cols.second - cols.first, c->TextWidth(u"R&B"), 2);
  EXPECT_GT(cols.second - cols.first, c->TextWidth(u"RB") + 2);  // the ampersand is there, no underline
  // A text wider than the box wraps onto the next lines at word breaks.
  const UnicodeString words = u"Drag the bar to change the tempo of the song";
  Hint()->ActivateHint(TRect(100, 100, 200, 100 + 4 * lineH), words);
  Application->ProcessMessages();
  auto first = InkColumns(3, 3 + lineH), second = InkColumns(3 + lineH, 3 + 2 * lineH);
  EXPECT_GE(first.first, 5);
  EXPECT_GE(second.first, 5);
  EXPECT_LE(first.second, hint->Width() - 1);
  EXPECT_EQ(InkColumns(1, 3).first, -1);
}

TEST_F(HintTest, TheApplicationShowsItsHintsInIt) {
  Application->HintWindowClass = TSkinHintWindow::Create;
  TForm* f = MakeForm(300, 200);
  f->SetShowHint(true);
  auto* p = new TPanel(f);
  p->SetParent(f);
  p->SetBounds(10, 10, 80, 40);
  p->SetHint(u"收藏这个风格");
  p->SetShowHint(true);
  Application->InjectMouseMove(130, 130);
  Application->ProcessMessages();
  Application->AdvanceTime(Application->HintPause + 10);
  auto* shown = dynamic_cast<TSkinHintWindow*>(Application->HintWindow());
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->Visible());
  EXPECT_EQ(shown->Caption(), u"收藏这个风格");
  TRect measured = shown->CalcHintRect(Screen->Width() / 2, u"收藏这个风格");
  EXPECT_EQ(shown->Width(), measured.Width() + 4);
  EXPECT_EQ(shown->Height(), measured.Height() + 6);
  EXPECT_EQ(PixelOf(shown, 0, 0), kFrame);
  delete shown;
  delete f;
}

}  // namespace
