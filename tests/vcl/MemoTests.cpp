// The memo on the system's multi-line edit window, and anchored children following their
// parent's edges.
#include "WindowTestSupport.h"

namespace {

class MemoTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    form = MakeForm(300, 200);
    memo = new TMemo(form);
    memo->SetParent(form);
    memo->SetBounds(10, 10, 200, 120);
    memo->Font()->SetName(u"Tahoma");
    memo->Font()->SetHeight(-15);
    memo->OnChange = [this](TObject*) { ++changes; };
    memo->SetFocus();
    Application->ProcessMessages();
  }
  void TearDown() override {
    delete form;
    LayerTest::TearDown();
  }
  void Type(const std::string& s) {
    Application->InjectText(s);
    Application->ProcessMessages();
  }
  void Key(WORD k, TShiftState s = TShiftState()) {
    Application->InjectKeyDown(k, s);
    Application->InjectKeyUp(k);  // the shift keys go up with it
    Application->ProcessMessages();
  }
  TForm* form = nullptr;
  TMemo* memo = nullptr;
  int changes = 0;
};

TEST_F(MemoTest, EnterBreaksALineAndLongLinesWrapAtWords) {
  Type("first");
  Key(VK_RETURN);
  Type("second");
  EXPECT_EQ(memo->Text(), u"first\r\nsecond");
  EXPECT_EQ(memo->LineCount(), 2);
  EXPECT_EQ(memo->Line(1), u"second");
  EXPECT_EQ(changes, 12);  // every character and the break
  memo->SetText(u"");
  std::u16string words;
  for (int i = 0; i < 30; ++i) words += u"word ";
  memo->SetText(words);
  int lines = memo->LineCount();
  EXPECT_GT(lines, 3);
  for (int i = 0; i + 1 < lines; ++i) {
    UnicodeString l = memo->Line(i);
    EXPECT_EQ(l.substr(l.size() - 5), u"word ") << i;  // broken after a blank, never inside a word
  }
  // A word longer than the line is broken where it must be.
  memo->SetText(UnicodeString(200, u'x'));
  EXPECT_GT(memo->LineCount(), 1);
  EXPECT_FALSE(memo->Line(0).empty());
}

TEST_F(MemoTest, ASetTextIsAChangeAndTheLimitHoldsTyping) {
  memo->SetText(u"abc");
  EXPECT_EQ(changes, 1);
  memo->SetMaxLength(5);
  memo->SelectAll();
  Type("12345678");
  EXPECT_EQ(memo->Text(), u"12345");
  // A break takes two of the limit: it goes in whole or not at all.
  memo->SetText(u"1234");
  memo->SetSelStart(4);
  Key(VK_RETURN);
  EXPECT_EQ(memo->Text(), u"1234");
  memo->SetMaxLength(0);
  Key(VK_RETURN);
  EXPECT_EQ(memo->Text(), u"1234\r\n");
  // Backspace takes the whole break, the caret never stands inside it.
  Key(VK_BACK);
  EXPECT_EQ(memo->Text(), u"1234");
}

TEST_F(MemoTest, TheCaretMovesOverLinesAndTheClipboardKeepsBreaks) {
  memo->SetText(u"abc\r\ndefgh\r\ni");
  memo->SetSelStart(0);
  Key(VK_RIGHT);
  Key(VK_DOWN);
  EXPECT_EQ(memo->SelStart(), 6);  // "e"
  Key(VK_END);
  EXPECT_EQ(memo->SelStart(), 10);
  Key(VK_RIGHT);
  EXPECT_EQ(memo->SelStart(), 12);  // over the break in one step
  Key(VK_LEFT);
  EXPECT_EQ(memo->SelStart(), 10);
  Key(VK_HOME, TShiftState(ssShift));
  EXPECT_EQ(memo->SelLength(), 5);
  memo->CopyToClipboard();
  memo->SetSelStart(13);
  memo->PasteFromClipboard();
  EXPECT_EQ(memo->Text(), u"abc\r\ndefgh\r\nidefgh");
  Application->Backend()->SetClipboardText("x\ny\rz");
  memo->PasteFromClipboard();
  EXPECT_EQ(memo->Text(), u"abc\r\ndefgh\r\nidefghx\r\ny\r\nz");
}

TEST_F(MemoTest, TheScrollBarComesAndGoesAndTheWheelScrolls) {
  std::u16string many;
  for (int i = 0; i < 20; ++i) many += u"line\r\n";
  memo->SetText(many);
  EXPECT_EQ(memo->FirstVisibleLine(), 0);
  TPoint p = memo->ClientToScreen(TPoint(50, 50));
  Application->InjectMouseMove(p.X, p.Y);
  Application->ProcessMessages();
  Application->InjectWheel(-120);
  Application->ProcessMessages();
  EXPECT_EQ(memo->FirstVisibleLine(), 3);
  // A bar at the right takes its width from the text and paints there.
  auto before = Application->WindowPixels(form);
  uint32_t plain = Argb(before, 10 + 200 - 5, 10 + 60);
  memo->SetScrollBars(ssVertical);
  EXPECT_EQ(memo->Text(), many);
  EXPECT_EQ(memo->FirstVisibleLine(), 3);
  Application->ProcessMessages();
  auto after = Application->WindowPixels(form);
  EXPECT_NE(Argb(after, 10 + 200 - 9, 10 + 60), plain);
  // A press on the lower arrow scrolls one line; the bar goes again at run time.
  TPoint arrow = memo->ClientToScreen(TPoint(200 - 8, 120 - 6));
  Application->InjectClick(arrow.X, arrow.Y);
  Application->ProcessMessages();
  EXPECT_EQ(memo->FirstVisibleLine(), 4);
  memo->SetScrollBars(ssNone);
  Application->ProcessMessages();
  EXPECT_EQ(Argb(Application->WindowPixels(form), 10 + 200 - 9, 10 + 60), plain);
  // Without lines to scroll the wheel goes on to the parent.
  memo->SetText(u"one");
  int wheeled = 0;
  form->OnMouseWheel = [&](TObject*, TShiftState, int, TPoint, bool& handled) {
    ++wheeled;
    handled = true;
  };
  Application->InjectWheel(-120);
  Application->ProcessMessages();
  EXPECT_EQ(wheeled, 1);
}

TEST_F(MemoTest, ItPaintsItsColourAndItsFrameOnlyWithABorder) {
  memo->SetColor(TColor(0x00E4E8ED));
  memo->SetText(u"");
  Application->ProcessMessages();
  auto s = Application->WindowPixels(form);
  EXPECT_EQ(Argb(s, 10 + 100, 10 + 60), Rgb(0x00E4E8ED));
  EXPECT_EQ(Argb(s, 10, 10 + 60), Rgb(clGray));
  memo->SetBorderStyle(bsNone);
  Application->ProcessMessages();
  EXPECT_EQ(Argb(Application->WindowPixels(form), 10, 10 + 60), Rgb(0x00E4E8ED));
  // A click reaches OnClick.
  int clicks = 0;
  memo->OnClick = [&](TObject*) { ++clicks; };
  TPoint p = memo->ClientToScreen(TPoint(20, 20));
  Application->InjectClick(p.X, p.Y);
  Application->ProcessMessages();
  EXPECT_EQ(clicks, 1);
}

TEST_F(LayerTest, AnchoredChildrenKeepTheirDistanceToTheParentsEdges) {
  struct Case {
    uint8_t anchors;
    TRect want;  // after the parent grew by 40 x 20 from 200 x 100
  } cases[] = {
      {akLeft | akTop, TRect(20, 10, 70, 40)},
      {akTop | akRight, TRect(60, 10, 110, 40)},
      {akLeft | akTop | akRight, TRect(20, 10, 110, 40)},
      {akLeft | akBottom, TRect(20, 30, 70, 60)},
      {akLeft | akTop | akRight | akBottom, TRect(20, 10, 110, 60)},
      {akTop, TRect(40, 10, 90, 40)},  // neither side: the centre moves by half
  };
  // A panel whose own size handling never reaches the layer's.
  class SwallowsSize : public TPanel {
   public:
    using TPanel::TPanel;
    void Dispatch(TMessage& m) override {
      if (m.Msg != WM_SIZE) TPanel::Dispatch(m);
    }
  };
  for (bool swallows : {false, true})
  for (const Case& c : cases) {
    TPanel* parent = swallows ? new SwallowsSize(nullptr) : new TPanel(nullptr);
    parent->SetBounds(0, 0, 200, 100);
    auto* child = new TPanel(parent);
    child->SetParent(parent);
    child->Anchors = c.anchors;
    child->SetBounds(20, 10, 50, 30);
    parent->SetBounds(0, 0, 240, 120);
    EXPECT_EQ(child->BoundsRect(), c.want) << int(c.anchors) << swallows;
    // Back to the first size: back to the first place.
    parent->SetBounds(0, 0, 200, 100);
    EXPECT_EQ(child->BoundsRect(), TRect(20, 10, 70, 40)) << int(c.anchors);
    delete parent;
  }
}

}  // namespace
