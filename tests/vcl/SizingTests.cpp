// Sizeable forms on the headless backend: their edges answer the sizing hit-test codes over
// whatever the form holds there, show the sizing arrows, and a drag by one sizes the form; a
// form of any other border style lets the press through. Native child windows: none headless.
#include "WindowTestSupport.h"

namespace {

// The headless backend, with the cursors it is asked to show.
class CursorWatch : public HeadlessWith {
 public:
  void SetCursor(TCursor c, const TCursorImage* i) override {
    last = c;
    HeadlessWith::SetCursor(c, i);
  }
  TCursor last = crDefault;
};

struct Framed {
  TForm* form;
  TPanel* panel;  // fills the form, as a dialog's frame panel does
  int resized = 0;
  int pressed = 0;
};

Framed MakeFramed(TBorderStyle style) {
  Framed f;
  f.form = new TForm(nullptr);
  f.form->BorderStyle = style;
  f.form->SetBounds(200, 100, 300, 200);
  f.panel = new TPanel(f.form);
  f.panel->SetParent(f.form);
  f.panel->SetAlign(alClient);
  f.form->Show();
  Application->ProcessMessages();
  return f;
}

// A press at one point, moved to another and released there.
void Drag(int x0, int y0, int x1, int y1) {
  Application->InjectMouseMove(x0, y0);
  Application->InjectMouseDown(mbLeft, x0, y0);
  Application->InjectMouseMove(x1, y1);
  Application->InjectMouseUp(mbLeft, x1, y1);
  Application->ProcessMessages();
}

TEST_F(LayerTest, ASizeableFormsEdgesAnswerTheSizingCodes) {
  Framed f = MakeFramed(bsSizeable);
  struct Case {
    int x, y;
    LRESULT want;
  } cases[] = {{0, 0, HTTOPLEFT},      {150, 0, HTTOP},        {299, 0, HTTOPRIGHT},  {0, 100, HTLEFT},
               {4, 100, HTLEFT},       {5, 100, HTCLIENT},     {294, 100, HTCLIENT},  {295, 100, HTRIGHT},
               {0, 199, HTBOTTOMLEFT}, {150, 195, HTBOTTOM},   {299, 199, HTBOTTOMRIGHT}, {150, 100, HTCLIENT}};
  for (const Case& c : cases)
    EXPECT_EQ(f.form->Perform(WM_NCHITTEST, 0, MAKELPARAM(200 + c.x, 100 + c.y)), c.want) << c.x << "," << c.y;
  f.form->BorderStyle = bsNone;
  EXPECT_EQ(f.form->Perform(WM_NCHITTEST, 0, MAKELPARAM(200, 100)), HTCLIENT);
  delete f.form;
}

TEST_F(LayerTest, ADragByTheEdgeOfASizeableFormSizesItAndItsResizeRuns) {
  Framed f = MakeFramed(bsSizeable);
  f.form->OnResize = [&](TObject*) { ++f.resized; };
  f.panel->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++f.pressed; };
  // The right edge, over the panel: wider by 40.
  Drag(498, 200, 538, 230);
  EXPECT_EQ(f.form->BoundsRect(), TRect(200, 100, 540, 300));
  EXPECT_EQ(f.panel->Width(), 340) << "what the form holds follows";
  EXPECT_GT(f.resized, 0);
  EXPECT_EQ(f.pressed, 0) << "the press sized the form";
  // The top-left corner: the far edges stay.
  Drag(201, 101, 231, 111);
  EXPECT_EQ(f.form->BoundsRect(), TRect(230, 110, 540, 300));
  // Inside, the press reaches the panel.
  Application->InjectClick(350, 200);
  Application->ProcessMessages();
  EXPECT_EQ(f.pressed, 1);
  delete f.form;
}

TEST_F(LayerTest, AFormOfAnotherBorderStyleLetsTheEdgePressThrough) {
  for (TBorderStyle style : {bsNone, bsSingle, bsDialog}) {
    Framed f = MakeFramed(style);
    f.panel->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++f.pressed; };
    Drag(498, 200, 538, 230);
    EXPECT_EQ(f.form->BoundsRect(), TRect(200, 100, 500, 300)) << style;
    EXPECT_EQ(f.pressed, 1) << style;
    delete f.form;
    Application->AdvanceTime(2000);
  }
}

TEST_F(LayerTest, TheEdgesOfASizeableFormShowTheSizingArrows) {
  auto watch = std::make_unique<CursorWatch>();
  CursorWatch* w = watch.get();
  Application->SetBackend(std::move(watch));
  Framed f = MakeFramed(bsSizeable);
  struct Case {
    int x, y;
    TCursor want;
  } cases[] = {{1, 100, crSizeWE}, {150, 198, crSizeNS}, {298, 198, crSizeNWSE}, {298, 1, crSizeNESW}, {150, 100, crDefault}};
  for (const Case& c : cases) {
    Application->InjectMouseMove(200 + c.x, 100 + c.y);
    Application->ProcessMessages();
    EXPECT_EQ(w->last, c.want) << c.x << "," << c.y;
  }
  delete f.form;
  Application->SetBackend(vcl::CreateHeadlessBackend());
}

TEST_F(LayerTest, HeadlessThereAreNoNativeChildWindows) {
  Framed f = MakeFramed(bsNone);
  EXPECT_EQ(f.panel->NativeChildWindow(), 0u);
  EXPECT_EQ(f.form->NativeChildWindow(), 0u) << "a form is no child";
  delete f.form;
}

}  // namespace
