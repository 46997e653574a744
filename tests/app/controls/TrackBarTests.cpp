// The track bar: clicks, drags and the wheel through the layer's input path.
#include "ControlsFixture.h"

namespace {

// Checks how a track bar turns pointer positions, wheel notches and calls from code into a
// position, a slider place, a hint and change notices. Bar builds one on a fresh form and counts
// OnChange in changes, which tests reset after their set-up because the setters can fire it too.
// The slider is 10 pixels long with a margin of 5 at both ends, so its travel is the bar's length
// less 20.
class TrackBars : public ControlsTest {
 protected:
  // A bar at (10, 10) on a form at (100, 100): screen x = 110 + X, y = 110 + Y.
  TSkinTrackBar* Bar(int w, int h, bool horizontal = true) {
    form = MakeForm(300, 250);
    auto* t = new TSkinTrackBar(form);
    t->SetParent(form);
    t->SetOrientation(horizontal);
    t->SetBounds(10, 10, w, h);
    t->OnChange = [this](TObject*) { ++changes; };
    Application->ProcessMessages();
    return t;
  }
  TForm* form = nullptr;
  int changes = 0;
};

// The slider's centre goes to the pointer: x 71 less 5 for the margin and 5 for half the slider is
// 61 of 112 pixels of travel, and its left edge ends at 66.
TEST_F(TrackBars, AClickOnTheGrooveMovesTheSliderThere) {
  TSkinTrackBar* t = Bar(132, 30);
  t->SetMax(200);
  t->SetMin(50);
  changes = 0;
  EXPECT_EQ(t->Slider()->BoundsRect(), TRect(5, 3, 15, 28));
  // 50 + 61 / 112 * 150 + 0.5 = 132.2
  Application->InjectMouseMove(110 + 71, 110 + 15);
  Application->InjectMouseDown(mbLeft, 110 + 71, 110 + 15);
  Application->InjectMouseUp(mbLeft, 110 + 71, 110 + 15);
  Application->ProcessMessages();
  EXPECT_EQ(t->Position(), 132);
  EXPECT_EQ(t->Slider()->Left(), 66);
  EXPECT_EQ(t->Hint(), u"132");
  EXPECT_EQ(changes, 1);
  // Outside the slider's rows the press does nothing.
  Application->AdvanceTime(1000);
  // The slider covers y 3 to 27, so a press at y 1 misses it although x is on the bar.
  Application->InjectMouseMove(110 + 100, 110 + 1);
  Application->InjectClick(110 + 100, 110 + 1);
  Application->ProcessMessages();
  EXPECT_EQ(t->Position(), 132);
  delete form;
}

TEST_F(TrackBars, AVerticalDragSetsThePositionButNotTheHint) {
  TSkinTrackBar* t = Bar(20, 170, false);
  t->SetPosition(100);
  // A vertical bar has its maximum at the top, so position 100 puts the slider at the upper
  // margin.
  EXPECT_EQ(t->Slider()->Top(), 5);
  EXPECT_EQ(t->Slider()->BoundsRect(), TRect(1, 5, 19, 15));
  EXPECT_EQ(t->Hint(), u"100");
  changes = 0;
  Application->InjectMouseMove(120, 110 + 8);
  Application->InjectMouseDown(mbLeft, 120, 110 + 8);  // on the slider
  // The pointer again counts as the slider's centre, wherever it was grabbed: 90 - 10 = 80 of 150
  // pixels. The result is cut, not rounded, to 46.
  Application->InjectMouseMove(120, 110 + 90);
  Application->ProcessMessages();
  EXPECT_EQ(t->Position(), 46);  // 100 - 80 / 150 * 100 = 46.7
  EXPECT_EQ(t->Hint(), u"100");
  EXPECT_EQ(changes, 1);
  Application->InjectMouseUp(mbLeft, 120, 110 + 90);
  Application->ProcessMessages();
  EXPECT_EQ(Application->CaptureControl(), nullptr);
  // Setting the position from code does refresh the hint that the drag left alone.
  t->SetPosition(30);
  EXPECT_EQ(t->Hint(), u"30");
  delete form;
}

TEST_F(TrackBars, LimitsAndPositionFromCode) {
  TSkinTrackBar* t = Bar(132, 30);
  t->SetPosition(150);
  EXPECT_EQ(t->Position(), 100);
  EXPECT_EQ(changes, 1);
  // Setting the value it already has raises no notice.
  t->SetPosition(100);
  EXPECT_EQ(changes, 1);
  t->SetMax(0);  // at Min: ignored
  EXPECT_EQ(t->Max(), 100);
  t->SetPosition(60);
  changes = 0;
  // Lowering the maximum below the position pulls the position down with it, which counts as one
  // change.
  t->SetMax(40);
  EXPECT_EQ(t->Position(), 40);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(t->Slider()->Left(), 132 - 15);
  t->SetMin(40);  // at Max: ignored
  EXPECT_EQ(t->Min(), 0);
  // The position of 40 is still within 10 to 40, so nothing is reported.
  t->SetMin(10);
  EXPECT_EQ(changes, 1);
  delete form;
}

TEST_F(TrackBars, TheWheelStepsByPageSizeAndStopsAtMax) {
  TSkinTrackBar* t = Bar(132, 30);
  t->PageSize = 5;
  t->SetPosition(97);
  t->SetFocus();
  changes = 0;
  // 97 + 5 is cut back to 100 and reported once; the second notch finds the bar at its end and
  // reports nothing.
  Application->InjectWheel(120);
  Application->ProcessMessages();
  EXPECT_EQ(t->Position(), 100);
  Application->InjectWheel(120);
  Application->ProcessMessages();
  EXPECT_EQ(t->Position(), 100);
  EXPECT_EQ(changes, 1);
  Application->InjectWheel(-120);
  Application->ProcessMessages();
  EXPECT_EQ(t->Position(), 95);
  delete form;
}

TEST_F(TrackBars, ADisabledBarIgnoresTheMouseAndTurnsGrey) {
  TSkinTrackBar* t = Bar(132, 30);
  t->SetPosition(50);
  t->SetEnabled(false);
  changes = 0;
  Application->InjectMouseMove(110 + 20, 125);
  Application->InjectMouseDown(mbLeft, 110 + 20, 125);
  Application->InjectMouseMove(110 + 100, 125);
  Application->InjectMouseUp(mbLeft, 110 + 100, 125);
  // Focus is requested so that the wheel is tried on the disabled bar as well.
  t->SetFocus();
  Application->InjectWheel(120);
  Application->ProcessMessages();
  EXPECT_EQ(t->Position(), 50);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(PixelOf(t, 20, 15), TColor(0x009A8270));  // the groove
  TPaintBox* s = t->Slider();
  // Disabled, the slider's corner has the same colour as the groove.
  EXPECT_EQ(PixelOf(t, s->Left(), s->Top()), TColor(0x009A8270));
  t->SetEnabled(true);
  EXPECT_EQ(PixelOf(t, 20, 15), TColor(0x002C2116));
  EXPECT_EQ(PixelOf(t, s->Left(), s->Top()), TColor(0x00808080));  // raised
  // The slider is 10 by 25, so this is its last pixel at the lower right, the dark side of the
  // raised edge.
  EXPECT_EQ(PixelOf(t, s->Left() + 9, s->Top() + 24), TColor(0x00000000));
  EXPECT_EQ(PixelOf(t, s->Left() + 4, s->Top() + 10), TColor(0x004D372C));
  delete form;
}

// Past an end the value becomes the end's though the slider already stands there: 0..1000 on
// a 132-pixel bar puts 0 to 8 on the first pixel.
TEST_F(TrackBars, ADragPastTheEndReachesTheEndValue) {
  TSkinTrackBar* t = Bar(132, 30);
  t->SetMax(1000);
  t->SetPosition(3);
  // One pixel of travel is worth 1000 / 112, about 8.9, so position 3 still draws the slider at
  // the start.
  EXPECT_EQ(t->Slider()->Left(), 5);
  changes = 0;
  Application->InjectMouseMove(110 + 8, 125);
  Application->InjectMouseDown(mbLeft, 110 + 8, 125);  // on the slider
  Application->InjectMouseMove(110 + 2, 125);
  Application->ProcessMessages();
  EXPECT_EQ(t->Position(), 0);
  EXPECT_EQ(t->Hint(), u"0");
  EXPECT_EQ(changes, 1);
  // Moving further out with the value already at 0 raises no second notice.
  Application->InjectMouseMove(110 + 1, 125);
  Application->ProcessMessages();
  EXPECT_EQ(changes, 1);
  // The button is still down, so the next move continues the same drag from the new position.
  t->SetPosition(997);
  Application->InjectMouseMove(110 + 140, 125);
  Application->ProcessMessages();
  EXPECT_EQ(t->Position(), 1000);
  EXPECT_EQ(t->Slider()->Left(), 132 - 15);
  Application->InjectMouseUp(mbLeft, 110 + 140, 125);
  Application->ProcessMessages();
  // Vertically likewise.
  TSkinTrackBar* v = new TSkinTrackBar(form);
  v->SetParent(form);
  v->SetOrientation(false);
  v->SetBounds(200, 10, 20, 132);
  v->SetMax(1000);
  v->SetPosition(998);
  EXPECT_EQ(v->Slider()->Top(), 5);
  // Separates this press in time from the drag on the first bar.
  Application->AdvanceTime(1000);
  Application->InjectMouseMove(310, 110 + 8);
  Application->InjectMouseDown(mbLeft, 310, 110 + 8);
  // Here the move goes up, past the top end, which is the maximum on a vertical bar.
  Application->InjectMouseMove(310, 110 + 2);
  Application->InjectMouseUp(mbLeft, 310, 110 + 2);
  Application->ProcessMessages();
  EXPECT_EQ(v->Position(), 1000);
  delete form;
}

}  // namespace
