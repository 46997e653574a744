// The spin buttons: geometry by pixels, the repeat on the virtual clock.
#include "ControlsFixture.h"

namespace {

// Each test puts a spin control on a form, injects mouse events at screen positions and checks the
// result through pixel colours and the button kinds that OnClick records. Injected events are
// queued, so ProcessMessages or AdvanceTime has to run before a test looks at their effect.
// AdvanceTime also moves the virtual clock that drives the repeats, so the click counts are exact.
// With the form at (100, 100) and the control at (10, 10), subtract 110 from a screen coordinate
// to get the control's own: 115 is 5.
const TColor kFillNormal = 0x00C4B4A8, kFillHover = 0x0078706B, kFillPressed = 0x005A5450;
const TColor kFrameNormal = 0x005F5954, kFramePressed = 0x003C3632, kArrowNormal = 0x001E1B19;

class SpinButtons : public ControlsTest {
 protected:
  // A 16 x 22 control at (10, 10) on a form at (100, 100).
  TUpDown* Spin() {
    form = MakeForm(200, 100);
    auto* u = new TUpDown(form);
    u->SetParent(form);
    u->SetBounds(10, 10, 16, 22);
    Application->ProcessMessages();
    return u;
  }
  TForm* form = nullptr;
};

// Each button is a one pixel frame around its fill: the upper one spans (1, 1) to (14, 9), the
// lower one (1, 11) to (14, 20), with row 10 between them.
TEST_F(SpinButtons, VerticalGeometry) {
  TUpDown* u = Spin();
  EXPECT_EQ(PixelOf(u, 0, 0), kFillNormal);  // the control's frame
  EXPECT_EQ(PixelOf(u, 1, 1), kFrameNormal);
  EXPECT_EQ(PixelOf(u, 14, 9), kFrameNormal);
  EXPECT_EQ(PixelOf(u, 2, 2), kFillNormal);
  EXPECT_EQ(PixelOf(u, 13, 8), kFillNormal);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(PixelOf(u, x, 10), TColor(0x00B7A89D)) << x;  // the separator
  EXPECT_EQ(PixelOf(u, 1, 11), kFrameNormal);
  EXPECT_EQ(PixelOf(u, 2, 12), kFillNormal);
  EXPECT_EQ(PixelOf(u, 13, 19), kFillNormal);
  EXPECT_EQ(PixelOf(u, 14, 20), kFrameNormal);
  EXPECT_EQ(PixelOf(u, 0, 21), kFillNormal);
  // The up arrow: a point over rows of 3 and 5; the down arrow the other way round.
  EXPECT_EQ(PixelOf(u, 7, 4), kArrowNormal);
  EXPECT_EQ(PixelOf(u, 6, 5), kArrowNormal);
  EXPECT_EQ(PixelOf(u, 8, 5), kArrowNormal);
  EXPECT_EQ(PixelOf(u, 9, 5), kFillNormal);
  EXPECT_EQ(PixelOf(u, 5, 6), kArrowNormal);
  EXPECT_EQ(PixelOf(u, 9, 6), kArrowNormal);
  EXPECT_EQ(PixelOf(u, 7, 17), kArrowNormal);
  EXPECT_EQ(PixelOf(u, 6, 16), kArrowNormal);
  EXPECT_EQ(PixelOf(u, 5, 15), kArrowNormal);
  EXPECT_EQ(PixelOf(u, 9, 15), kArrowNormal);
  delete form;
}

// An odd width is rounded up, not down: 17 gives 18.
TEST_F(SpinButtons, AnOddWidthBecomesEven) {
  TUpDown u(nullptr);
  EXPECT_EQ(u.Width() % 2, 0);
  EXPECT_EQ(u.Width(), 18);  // from the layer's 17
}

TEST_F(SpinButtons, HoldingRepeatsEvery200ms) {
  TUpDown* u = Spin();
  std::vector<TUDBtnType> kinds;
  // A click from any other sender is not recorded, so it would show up as a missing count.
  u->OnClick = [&](TObject* s, TUDBtnType k) {
    if (s == u) kinds.push_back(k);
  };
  // y = 11 is still the upper half.
  Application->InjectMouseMove(115, 121);
  Application->InjectMouseDown(mbLeft, 115, 121);
  Application->ProcessMessages();
  ASSERT_EQ(kinds.size(), 1u);
  EXPECT_EQ(kinds[0], btNext);
  // The probe points avoid the arrows: row 5 of the upper arrow covers x 6 to 8, and row 14 lies
  // above the lower arrow.
  EXPECT_EQ(PixelOf(u, 5, 5), kFillPressed);
  EXPECT_EQ(PixelOf(u, 1, 1), kFramePressed);
  EXPECT_EQ(PixelOf(u, 3, 14), kFillNormal);
  // The press itself gave the first click, and 1000 / 200 = 5 repeats make six.
  Application->AdvanceTime(1000);
  EXPECT_EQ(kinds.size(), 6u);
  // Over the other half the repeats pause and that half shows pressed.
  Application->InjectMouseMove(115, 128);
  // 400 ms would be time for two more clicks if the repeat were still running.
  Application->AdvanceTime(400);
  EXPECT_EQ(kinds.size(), 6u);
  EXPECT_EQ(PixelOf(u, 3, 14), kFillPressed);
  Application->InjectMouseMove(115, 114);
  Application->AdvanceTime(200);
  EXPECT_EQ(kinds.size(), 7u);
  // Released outside: both normal; no more repeats.
  Application->InjectMouseMove(150, 150);
  Application->InjectMouseUp(mbLeft, 150, 150);
  Application->AdvanceTime(1000);
  EXPECT_EQ(kinds.size(), 7u);
  EXPECT_EQ(PixelOf(u, 5, 5), kFillNormal);
  EXPECT_EQ(PixelOf(u, 3, 14), kFillNormal);
  // The lower half looked pressed during the pause but never sent btPrev.
  for (TUDBtnType k : kinds) EXPECT_EQ(k, btNext);
  // The lower arrow steps back; released over it, it stays in the hover colours.
  Application->InjectMouseMove(115, 127);
  Application->InjectMouseDown(mbLeft, 115, 127);
  Application->InjectMouseUp(mbLeft, 115, 127);
  Application->ProcessMessages();
  EXPECT_EQ(kinds.back(), btPrev);
  EXPECT_EQ(PixelOf(u, 3, 14), kFillHover);
  EXPECT_EQ(PixelOf(u, 5, 5), kFillNormal);
  EXPECT_EQ(Application->CaptureControl(), nullptr);
  delete form;
}

TEST_F(SpinButtons, WithoutAHandlerAPressShowsNothing) {
  TUpDown* u = Spin();
  Application->InjectMouseMove(115, 115);
  Application->ProcessMessages();
  EXPECT_EQ(PixelOf(u, 5, 5), kFillHover);
  // With OnClick unset, the fill stays in its hover colour through the press and 500 ms of
  // holding.
  Application->InjectMouseDown(mbLeft, 115, 115);
  Application->AdvanceTime(500);
  EXPECT_EQ(PixelOf(u, 5, 5), kFillHover);
  Application->InjectMouseUp(mbLeft, 115, 115);
  Application->InjectMouseMove(150, 150);
  Application->ProcessMessages();
  EXPECT_EQ(PixelOf(u, 5, 5), kFillNormal);
  delete form;
}

TEST_F(SpinButtons, HorizontalHalves) {
  form = MakeForm(200, 100);
  auto* u = new TUpDown(form);
  u->SetParent(form);
  u->Orientation = udHorizontal;
  u->SetBounds(10, 10, 32, 16);
  std::vector<TUDBtnType> kinds;
  u->OnClick = [&](TObject*, TUDBtnType k) { kinds.push_back(k); };
  // The results are 0 for the first half, 1 for the second and 2 outside. The middle, 32 / 2 = 16,
  // still belongs to the first half.
  EXPECT_EQ(u->HitTest(16, 5), 0);
  EXPECT_EQ(u->HitTest(17, 5), 1);
  EXPECT_EQ(u->HitTest(33, 5), 2);
  Application->InjectMouseMove(113, 115);
  Application->InjectClick(113, 115);
  // A repeat that outlived the click would add entries here and break the count of two.
  Application->AdvanceTime(1000);
  Application->InjectClick(135, 115);
  Application->ProcessMessages();
  ASSERT_EQ(kinds.size(), 2u);
  EXPECT_EQ(kinds[0], btPrev);
  EXPECT_EQ(kinds[1], btNext);
  // Integer division gives 21 / 2 = 10, so the separator is column 15.
  int w = (32 - 11) / 2;
  for (int y = 0; y < 16; ++y) EXPECT_EQ(PixelOf(u, w + 5, y), TColor(0x00B7A89D));
  EXPECT_EQ(PixelOf(u, 3, 7), kArrowNormal);  // the left arrow's point
  delete form;
}

}  // namespace
