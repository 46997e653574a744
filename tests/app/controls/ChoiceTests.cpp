// Check boxes and radio buttons, driven by clicks and read back by pixels.
#include "ControlsFixture.h"

namespace {

// The box's frame, its fill at rest, and its fill under the pointer.
const TColor kBoxColor = 0x00302E2C, kFill = 0x006F6057, kFillHover = 0x00776C64;

// Fixture for one check box whose events go to log in the order they fire. Each test deletes the
// form itself.
class CheckBoxes : public ControlsTest {
 protected:
  // A box at (10, 10) on a black form at (100, 100).
  TCKBox* Box(int w = 120, int h = 18) {
    form = MakeForm(200, 100);
    auto* b = new TCKBox(form);
    b->SetParent(form);
    b->SetBounds(10, 10, w, h);
    b->SetBoxColor(kBoxColor);
    b->Font()->SetColor(0x00BDAA9C);
    b->SetCaption(u"自动登录");
    // The handlers read box when they fire, not now, so it only has to be set before the first
    // event; a different sender would be logged as "?".
    b->OnChange = [this](TObject* s) { log.Add(s == box ? "change" : "?"); };
    b->OnClick = [this](TObject* s) { log.Add(s == box ? "click" : "?"); };
    box = b;
    return b;
  }
  TForm* form = nullptr;
  TCKBox* box = nullptr;
  Log log;
};

TEST_F(CheckBoxes, BoxAndCaptionPlaces) {
  TCKBox* b = Box();
  int th = b->Canvas()->TextHeight(u"自动登录");
  ASSERT_GT(th, 0);
  // The box is sized by the caption's text height, and right and bottom are one past its last
  // pixels. With a height of 14 in a control of 18, top is 2, right is 18 and bottom is 17, so the
  // box covers x 4 to 17 and y 2 to 16.
  int top = (18 - th) / 2, right = th + 4, bottom = (18 + th) / 2 + 1;
  EXPECT_EQ(PixelOf(b, 4, top), kBoxColor);
  EXPECT_EQ(PixelOf(b, right - 1, top), kBoxColor);
  EXPECT_EQ(PixelOf(b, 4, bottom - 1), kBoxColor);
  EXPECT_EQ(PixelOf(b, right - 1, bottom - 1), kBoxColor);
  EXPECT_EQ(PixelOf(b, right, top), TColor(clBlack));
  EXPECT_EQ(PixelOf(b, 5, top + 1), kFill);
  // The caption begins at x = H + 6, whatever the box's width.
  EXPECT_EQ(InkOf(b, TRect(right, 0, 24, 18), clBlack), TColor(clBlack));
  EXPECT_TRUE(InkedWith(b, TRect(24, 0, 40, 18), clBlack, 0x00BDAA9C));
  // Without AutoBox the box is H x H at x = 4.
  b->AutoBox = false;
  // AutoBox is assigned directly, with no setter call, so the repaint is asked for here. The box
  // then ends at x = 4 + 18 - 1 = 21 and y = 17.
  b->Invalidate();
  EXPECT_EQ(PixelOf(b, 4, 0), kBoxColor);
  EXPECT_EQ(PixelOf(b, 21, 17), kBoxColor);
  EXPECT_EQ(PixelOf(b, 22, 0), TColor(clBlack));
  // Hovered, the fill lightens.
  Application->InjectMouseMove(116, 115);
  Application->ProcessMessages();
  EXPECT_EQ(PixelOf(b, 6, 6), kFillHover);
  delete form;
}

// A click changes the state first and then reports the click, so an OnClick handler already sees
// the new value. SetChecked fires OnChange alone, and nothing when the value stays the same.
TEST_F(CheckBoxes, ClicksToggleAndSetCheckedFiresOnRealChangesOnly) {
  TCKBox* b = Box();
  Application->InjectClick(120, 118);
  Application->ProcessMessages();
  EXPECT_TRUE(b->Checked());
  EXPECT_EQ(log.Join(), "change,click");
  log.Clear();
  b->SetChecked(true);
  EXPECT_EQ(log.Join(), "");
  b->SetChecked(false);
  EXPECT_EQ(log.Join(), "change");
  delete form;
}

TEST_F(CheckBoxes, ADisabledBoxIgnoresClicksAndShowsNoTick) {
  TCKBox* b = Box(120, 18);
  b->AutoBox = false;
  b->SetEnabled(false);
  EXPECT_FALSE(b->Enabled());
  // The qualified call asks the base class. The box keeps a disabled state of its own, so code
  // that tests the base's Enabled does not see it.
  EXPECT_TRUE(b->TControl::Enabled());  // the panel itself stays enabled
  Application->InjectClick(120, 118);
  Application->ProcessMessages();
  EXPECT_FALSE(b->Checked());
  EXPECT_EQ(log.Join(), "");
  // Disabling blocks the mouse only: code can still check the box, and OnChange fires.
  b->SetChecked(true);
  EXPECT_EQ(log.Join(), "change");
  EXPECT_EQ(PixelOf(b, 4, 0), TColor(0x00776C64));
  // Covers the whole inside of the 18 x 18 frame. A single flat colour there proves that no tick
  // is drawn although the box is now checked.
  for (int y = 1; y < 17; ++y)
    for (int x = 5; x < 21; ++x) ASSERT_EQ(PixelOf(b, x, y), TColor(0x00828177)) << x << "," << y;
  delete form;
}

// At height 8 the box covers x 4 to 11 and y 0 to 7: the frame, then a ring of fill one pixel
// wide, then a 4 x 4 middle where the form's black shows behind the tick.
TEST_F(CheckBoxes, ASmallCheckedBoxShowsTheTickInARing) {
  TCKBox* b = Box(60, 8);
  b->AutoBox = false;
  b->SetCaption(u"");
  b->SetChecked(true);
  EXPECT_EQ(PixelOf(b, 4, 0), kBoxColor);
  EXPECT_EQ(PixelOf(b, 5, 1), kFill);
  EXPECT_EQ(PixelOf(b, 10, 6), kFill);
  bool background = false, tick = false;
  // Scans that middle. Anything that is neither the black background nor the fill counts as tick,
  // so blended edge pixels count too.
  for (int y = 2; y < 6; ++y)
    for (int x = 6; x < 10; ++x) {
      TColor c = PixelOf(b, x, y);
      if (c == TColor(clBlack)) background = true;
      else if (c != kFill) tick = true;
    }
  EXPECT_TRUE(background);
  EXPECT_TRUE(tick);
  // A big checked box fills inside its frame first.
  b->SetBounds(10, 10, 60, 18);
  EXPECT_EQ(PixelOf(b, 5, 1), kFill);
  EXPECT_EQ(PixelOf(b, 6, 2), kFill);
  delete form;
}

// A smaller size is raised in each direction by itself: 5 to 11 wide and 3 to 6 high.
TEST_F(CheckBoxes, SizeHasAMinimum) {
  TCKBox* b = Box();
  b->SetBounds(10, 10, 5, 3);
  EXPECT_EQ(b->Width(), 11);
  EXPECT_EQ(b->Height(), 6);
  delete form;
}

class RadioButtons : public ControlsTest {};

// Clicking one radio button clears the others on the same parent. The three stand 25 pixels apart,
// so their tops are at screen y 110, 135 and 160.
TEST_F(RadioButtons, OneOfAParentIsCheckedAfterAClick) {
  TForm* form = MakeForm(300, 120);
  Log log;
  TRadioBtn* r[3];
  const char16_t* names[3] = {u"ASIO", u"DirectSound", u"WASAPI"};
  for (int i = 0; i < 3; ++i) {
    r[i] = new TRadioBtn(form);
    r[i]->SetParent(form);
    r[i]->SetBounds(10, 10 + i * 25, 120, 17);
    r[i]->SetCaption(names[i]);
    // i is captured by value, so each handler keeps its own number, while log and r are shared by
    // reference and must outlive the form.
    r[i]->OnClick = [&log, i, &r](TObject* s) { log.Add((s == r[i] ? "click" : "?") + std::to_string(i)); };
  }
  EXPECT_EQ(r[0]->ClassName(), u"TRadioBtn");
  // Checking from code fires no OnClick.
  r[0]->SetChecked(true);
  EXPECT_EQ(log.Join(), "");
  // The second one's label, then its button again: one click event.
  TLabel* label = r[1]->Label();
  Application->InjectClick(110 + label->Left() + 3, 135 + label->Top() + 3);
  Application->ProcessMessages();
  EXPECT_FALSE(r[0]->Checked());
  EXPECT_TRUE(r[1]->Checked());
  EXPECT_EQ(log.Join(), "click1");
  Application->AdvanceTime(1000);
  // This lands on the button part of the one already checked, so no second event comes.
  Application->InjectClick(115, 143);
  Application->ProcessMessages();
  EXPECT_EQ(log.Join(), "click1");
  // The third one's button.
  Application->AdvanceTime(1000);
  Application->InjectClick(115, 168);
  Application->ProcessMessages();
  EXPECT_EQ(log.Join(), "click1,click2");
  EXPECT_FALSE(r[1]->Checked());
  EXPECT_TRUE(r[2]->Checked());
  // A disabled one takes no clicks.
  r[0]->SetEnabled(false);
  Application->AdvanceTime(1000);
  Application->InjectClick(115, 118);
  Application->ProcessMessages();
  EXPECT_FALSE(r[0]->Checked());
  EXPECT_EQ(log.Join(), "click1,click2");
  // From code several may be checked.
  r[0]->SetChecked(true);
  // Clearing the siblings belongs to the click; SetChecked leaves them alone, so a caller who
  // wants one choice has to clear the rest.
  EXPECT_TRUE(r[2]->Checked());
  delete form;
}

TEST_F(RadioButtons, ATallLabelGrowsThePanel) {
  TForm* form = MakeForm(300, 120);
  auto* r = new TRadioBtn(form);
  r->SetParent(form);
  r->SetBounds(10, 10, 120, 17);
  r->SetCaption(u"WASAPI");
  // The label starts one pixel right of the check mark's width, and the button part fills that
  // width over the full height.
  EXPECT_EQ(r->Label()->Left(), GetSystemMetrics(SM_CXMENUCHECK) + 1);
  EXPECT_EQ(r->Button()->BoundsRect(), TRect(0, 0, GetSystemMetrics(SM_CXMENUCHECK), r->Height()));
  TFont big;
  // A negative height gives the character height without the internal leading, so the label
  // outgrows the panel's 17 pixels. The panel then takes the label's height and the label sits at
  // the top.
  big.SetHeight(-24);
  r->SetFont(&big);
  EXPECT_GT(r->Label()->Height(), 17);
  EXPECT_EQ(r->Height(), r->Label()->Height());
  EXPECT_EQ(r->Label()->Top(), 0);
  delete form;
}

}  // namespace
