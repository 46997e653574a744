// The multi-state image button and the transparent scroll bar built from it: event sequences
// from the application's message stream, the thumb's geometry, the repeats on the virtual
// clock, and what shows through by pixels.
#include "ControlsFixture.h"

namespace {

class BtnPanels : public ControlsTest {
 protected:
  // A 200 x 100 host at (10, 10) of a form at (100, 100): screen = 110 + host client.
  TPanel* Host() {
    form = MakeForm(300, 200);
    auto* h = new TPanel(form);
    h->SetParent(form);
    h->SetBounds(10, 10, 200, 100);
    Application->ProcessMessages();
    return h;
  }
  TBtnPanel* Button(TPanel* host, TRect r, std::string name) {
    auto* b = new TBtnPanel(host);
    b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    b->OnPanelMsEvent = [this, name](int code, int, int) { log.Add(name + std::to_string(code)); };
    return b;
  }
  static void Send(int kind, int x, int y, TMouseButton b = mbLeft) {
    if (kind == 0) Application->InjectMouseMove(110 + x, 110 + y);
    if (kind == 1) Application->InjectMouseDown(b, 110 + x, 110 + y);
    if (kind == 2) Application->InjectMouseUp(b, 110 + x, 110 + y);
    Application->ProcessMessages();
  }
  TForm* form = nullptr;
  Log log;
};

TEST_F(BtnPanels, EventSequences) {
  enum { Move, Down, Up };
  struct Step {
    int kind, x, y;
    TMouseButton b;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    const char* events;
    int state;
  };
  // The button lies at (50, 20) .. (90, 60).
  const Case cases[] = {
      {"press, drag out, release outside",
       {{Move, 60, 30, mbLeft}, {Down, 60, 30, mbLeft}, {Move, 62, 30, mbLeft}, {Move, 120, 30, mbLeft},
        {Move, 130, 30, mbLeft}, {Up, 130, 30, mbLeft}},
       "b5,b0,b8,b8,b8,b1", 0},
      {"press and release inside",
       {{Move, 60, 30, mbLeft}, {Move, 61, 30, mbLeft}, {Down, 61, 30, mbLeft}, {Up, 61, 30, mbLeft}},
       "b5,b7,b0,b1", 1},
      {"a right release outside after a right press inside",
       {{Move, 60, 30, mbLeft}, {Down, 60, 30, mbRight}, {Move, 150, 30, mbLeft}, {Up, 150, 30, mbRight}},
       "b5,b3,b6,b4", 0},
      {"a right release outside with no press",
       {{Move, 150, 30, mbLeft}, {Down, 150, 30, mbRight}, {Up, 150, 30, mbRight}}, "", 0},
      {"in and out", {{Move, 60, 30, mbLeft}, {Move, 150, 30, mbLeft}, {Move, 151, 30, mbLeft}}, "b5,b6", 0},
  };
  for (const Case& c : cases) {
    TPanel* h = Host();
    TBtnPanel* b = Button(h, TRect(50, 20, 90, 60), "b");
    for (const Step& s : c.steps) Send(s.kind, s.x, s.y, s.b);
    EXPECT_EQ(log.Join(), c.events) << c.what;
    EXPECT_EQ(b->BtnCurState, c.state) << c.what;
    log.Clear();
    delete form;
    Application->AdvanceTime(1000);
  }
}

TEST_F(BtnPanels, AChildTakesThePointFirst) {
  TPanel* h = Host();
  TBtnPanel* parent = Button(h, TRect(10, 10, 150, 90), "p");
  TBtnPanel* child = Button(h, TRect(60, 30, 100, 70), "c");
  parent->AddChild(child);
  EXPECT_EQ(child->ParentPanel(), parent);
  EXPECT_TRUE(parent->PtInChild(60, 30));
  EXPECT_FALSE(parent->PtInChild(100, 30));
  Send(0, 70, 40);  // onto the child while the parent rests: the parent ignores it
  Send(0, 71, 40);
  EXPECT_EQ(log.Join(), "c5,c7");
  log.Clear();
  Send(0, 20, 40);  // the parent, then back onto the child: a leave for the parent
  Send(0, 70, 41);
  EXPECT_EQ(log.Join(), "c6,p5,c5,p6");  // the newest hook sees a message first
  EXPECT_EQ(parent->BtnCurState, 0);
  delete form;
}

TEST_F(BtnPanels, LooksDrawnByStateCountAndLatches) {
  TPanel* h = Host();
  TBtnPanel* b = Button(h, TRect(50, 20, 90, 60), "b");
  std::vector<int> drawn;
  const TColor looks[4] = {0x00202020, 0x00606060, 0x00A0A0A0, 0x00E0E0E0};
  b->OnPanelDrEvent = [&](int state, TRect r, TCanvas* c) {
    drawn.push_back(state);
    c->Brush()->Color = looks[state];
    c->FillRect(r);
  };
  Send(0, 60, 30);
  EXPECT_EQ(PixelOf(h, 60, 30), looks[1]);
  Send(1, 60, 30);
  EXPECT_EQ(PixelOf(h, 60, 30), looks[2]);
  Send(2, 60, 30);
  EXPECT_EQ(PixelOf(h, 60, 30), looks[1]);
  Send(0, 150, 30);
  EXPECT_EQ(PixelOf(h, 60, 30), looks[0]);
  // One look: always state 0.
  b->StateCount = 1;
  drawn.clear();
  Application->AdvanceTime(1000);
  Send(0, 60, 30);
  Send(1, 60, 30);
  Send(2, 60, 30);
  EXPECT_TRUE(drawn.empty());
  EXPECT_EQ(b->BtnCurState, 0);
  b->PaintPanel(nullptr, true);
  EXPECT_EQ(drawn, std::vector<int>{0});
  // No hover look: state 0; a latched Down draws 2.
  b->StateCount = 3;
  b->StateEnter = false;
  Send(0, 150, 30);
  Send(0, 60, 30);
  EXPECT_EQ(b->DrawnState(), 0);
  b->Down = true;
  b->PaintPanel(nullptr, true);
  EXPECT_EQ(PixelOf(h, 60, 30), looks[2]);
  // A disabled host: the mouse is ignored and the next paint shows 3.
  b->Down = false;
  h->SetEnabled(false);
  log.Clear();
  Send(0, 150, 30);
  Send(0, 60, 30);
  EXPECT_EQ(log.Join(), "");
  b->PaintPanel(nullptr, true);
  EXPECT_EQ(PixelOf(h, 60, 30), looks[3]);
  delete form;
}

// The transparent bar.
class TransBars : public ControlsTest {
 protected:
  // A form with a striped picture at (0, 0) .. (300, 200) and the bar over it at (20, 20).
  TTransSkinScollBar* Bar(bool vertical, int length) {
    form = MakeForm(300, 200);
    auto* picture = new TPaintBox(form);
    picture->SetParent(form);
    picture->SetBounds(0, 0, 300, 200);
    picture->OnPaint = [picture](TObject*) {
      TCanvas* c = picture->Canvas();
      for (int x = 0; x < 300; x += 10) {
        c->Brush()->Color = (x / 10) % 2 ? kStripeA : kStripeB;
        c->FillRect(TRect(x, 0, x + 10, 200));
      }
    };
    auto* b = new TTransSkinScollBar(form);
    b->SetParent(form);
    b->SetLeft(20);
    b->SetTop(20);
    b->SetVertial(vertical);
    if (vertical) b->SetHeight(length);
    else b->SetWidth(length);
    b->OnChangePos = [this](TObject*) { ++changes; };
    Application->ProcessMessages();
    return b;
  }
  // The cropping window's zoom slider: 100 x 14, a thumb of 12, eleven positions.
  TTransSkinScollBar* ZoomSlider(int top) {
    TTransSkinScollBar* b = Bar(false, 100);
    b->ThumbWidth = 12;
    b->SBTotal = 11;
    b->SBShow = 1;
    b->SetSBTop(top);
    return b;
  }
  static constexpr Mouse kMouse{TPoint(120, 120)};
  static void At(int x, int y) { kMouse.Move(x, y); }
  static void Down(int x, int y) { kMouse.Down(x, y); }
  static void Up(int x, int y) { kMouse.Up(x, y); }
  static constexpr TColor kStripeA = 0x00305070, kStripeB = 0x00604020;
  int changes = 0;
  TForm* form = nullptr;
};

TEST_F(TransBars, ANewBarIsVerticalAndTurns) {
  TTransSkinScollBar b(nullptr);
  EXPECT_EQ(b.Width(), 14);
  EXPECT_EQ(b.Height(), 80);
  EXPECT_TRUE(b.Vertial());
  b.SetVertial(false);
  EXPECT_EQ(b.Width(), 80);
  EXPECT_EQ(b.Height(), 14);
  EXPECT_EQ(b.LineDown()->Rect(), TRect(66, 0, 80, 14));
  EXPECT_EQ(b.Track()->Rect(), TRect(14, 0, 66, 14));
}

TEST_F(TransBars, TheZoomSliderThumb) {
  TTransSkinScollBar* b = ZoomSlider(5);
  EXPECT_EQ(b->Thumb()->Rect(), TRect(46, 1, 58, 13));  // 14 + 72 * 5 / 11
  b->SetSBTop(10);
  EXPECT_EQ(b->Thumb()->Left, 74);  // 79 would end at 91, past the track's end at 86
  EXPECT_EQ(changes, 0);
  b->SetSBTop(-3);
  EXPECT_EQ(b->SBTop(), 0);
  b->SetSBTop(11 + 5);
  EXPECT_EQ(b->SBTop(), 11);
  EXPECT_EQ(changes, 0);
  // Everything visible: no thumb.
  b->SBTotal = 1;
  b->SetSBTop(0);
  EXPECT_EQ(b->Thumb()->Rect(), TRect());
  delete form;
}

TEST_F(TransBars, AProportionalThumb) {
  TTransSkinScollBar* b = Bar(true, 114);
  b->SBTotal = 4;
  b->SBShow = 1;
  b->SetSBTop(0);
  EXPECT_EQ(b->CalThumbHeight(), 23);  // 72 / 4 = 18 is below 86 / 4 = 21, which grows by 86 mod 21
  EXPECT_EQ(b->Thumb()->Rect(), TRect(1, 14, 13, 37));
  b->SetSBTop(2);
  EXPECT_EQ(b->Thumb()->Top, 14 + 86 * 2 / 4);
  delete form;
}

TEST_F(TransBars, DraggingTheThumbAndTheLineButtons) {
  TTransSkinScollBar* b = ZoomSlider(0);
  At(18, 7);  // on the thumb at 14 .. 25
  Down(18, 7);
  At(30, 7);  // off the thumb: a leave, which the pressed thumb keeps to itself
  At(50, 7);
  EXPECT_EQ(b->SBTop(), 6);  // 11 * 36 / 58
  EXPECT_FALSE(b->Track()->StateEnter);
  Up(50, 7);
  EXPECT_TRUE(b->Track()->StateEnter);
  EXPECT_GE(changes, 1);
  // The line-down button at the end keeps the position and still reports.
  b->SetSBTop(10);
  Application->AdvanceTime(1000);
  changes = 0;
  At(93, 7);
  Down(93, 7);
  Up(93, 7);
  EXPECT_EQ(b->SBTop(), 10);
  EXPECT_EQ(changes, 1);
  // Held, the line-up button repeats every 200 ms and stops at 0.
  Application->AdvanceTime(1000);
  At(5, 7);
  Down(5, 7);
  EXPECT_EQ(b->SBTop(), 9);
  Application->AdvanceTime(200);
  EXPECT_EQ(b->SBTop(), 8);
  Application->AdvanceTime(200 * 20);
  EXPECT_EQ(b->SBTop(), 0);
  EXPECT_FALSE(b->LineTimer()->Enabled());
  Up(5, 7);
  delete form;
}

TEST_F(TransBars, HoldingTheTrackPagesUntilTheThumbReachesThePointer) {
  TTransSkinScollBar* b = Bar(true, 200);  // track 14 .. 186
  b->SBTotal = 40;
  b->SBShow = 5;
  b->SetSBTop(0);
  int length = b->Thumb()->Height;
  At(7, 150);
  Down(7, 150);
  EXPECT_EQ(b->SBTop(), 5);
  for (int i = 0; i < 10; ++i) Application->AdvanceTime(200);
  EXPECT_FALSE(b->PageTimer()->Enabled());
  EXPECT_GE(b->Thumb()->Top + length, 150);
  EXPECT_LT(b->Thumb()->Top, 150);
  Up(7, 150);
  delete form;
}

// Mend: with the totals giving no positions (n at most 0) the thumb has no length and no
// offset, and a drag on a track no longer than the smallest thumb asks for position 0.
TEST_F(TransBars, NoPositionsDivideByNothing) {
  TTransSkinScollBar* b = Bar(true, 80);
  b->SBTotal = 2;
  b->SBShow = 5;  // n = -2
  b->SetSBTop(3);
  EXPECT_EQ(b->SBTop(), 0);
  EXPECT_EQ(b->CalThumbTop(), 0);
  EXPECT_EQ(b->CalThumbHeight(), 0);
  At(7, 75);
  Down(7, 75);
  Up(7, 75);
  EXPECT_EQ(b->SBTop(), 0);
  delete form;
  TTransSkinScollBar* s = Bar(true, 42);  // a track of 14
  s->ThumbWidth = 12;
  s->SBTotal = 11;
  s->SBShow = 1;
  s->SetSBTop(3);
  At(7, s->Thumb()->Top + 5);
  Down(7, s->Thumb()->Top + 5);
  At(7, 29);
  At(7, 30);
  EXPECT_EQ(s->SBTop(), 0);
  Up(7, 30);
  delete form;
}

TEST_F(TransBars, ThePictureShowsThrough) {
  TTransSkinScollBar* b = ZoomSlider(5);
  b->Invalidate();
  Application->ProcessMessages();
  // The stripe under bar x: form x = 20 + x.
  auto stripe = [](int x) { return ((20 + x) / 10) % 2 ? kStripeA : kStripeB; };
  for (int x : {20, 31, 40, 70, 80}) EXPECT_TRUE(NearColour(PixelOf(b, x, 7), Blended(stripe(x), 0x007B7B7B, 150))) << x;
  EXPECT_TRUE(NearColour(PixelOf(b, 30, 0), Blended(stripe(30), 0x00E9E9E9, 150)));  // the track's frame
  EXPECT_EQ(PixelOf(b, 2, 3), TColor(0x009C9C9C));  // the line buttons are opaque
  EXPECT_EQ(PixelOf(b, 5, 7), TColor(0x004C4C4C));  // the minus
  EXPECT_EQ(PixelOf(b, 91, 7), TColor(0x004C4C4C));  // the plus
  // The thumb's round picture: opaque in the middle, the picture in its corners.
  TColor middle = PixelOf(b, 52, 7);
  EXPECT_FALSE(NearColour(middle, stripe(52)));
  EXPECT_FALSE(NearColour(middle, Blended(stripe(52), 0x007B7B7B, 150)));
  EXPECT_TRUE(NearColour(PixelOf(b, 46, 1), stripe(46)));
  // Off the bar the picture is untouched.
  EXPECT_EQ(PixelOf(form, 15, 25), stripe(-5));
  delete form;
}

}  // namespace
