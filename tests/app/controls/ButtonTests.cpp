// The PNG strip, caption and text buttons, driven through the layer's input path and read back
// by pixels.
#include <string>

#include "ControlsFixture.h"

namespace {

// Each frame has a colour of its own, so one pixel from inside the button tells which frame was
// painted.
const TColor kFrames[4] = {0x00203040, 0x00405060, 0x00607080, 0x00808890};

// One scripted action. The pointer steps and the presses go through injected input, the last six
// through the button's setters; Do carries them out.
enum Step { Enter, Press, ReleaseInside, PressReleaseOutside, Leave, DownOn, DownOff, UpOn, UpOff, Disable, Enable };

// A strip with a given number of frames and a script for it. The steps build on each other: each
// starts from the hover, latch and enabled state that the steps before it left.
struct Case {
  int frames;
  std::vector<std::pair<Step, int>> steps;  // each with the frame shown after it
};

// Fixture for buttons drawn from a strip. Button makes a new form each time and overwrites form,
// so a test deletes the old form before it asks for another button, and deletes the last one
// itself.
class PngButtons : public ControlsTest {
 protected:
  // A form at (100, 100) with a button of 20 x 20 frames at (10, 10).
  TPNGButton* Button(int frames) {
    form = MakeForm(200, 120);
    auto* b = new TPNGButton(form);
    b->SetParent(form);
    b->SetLeft(10);
    b->SetTop(10);
    b->SetStateCount(frames);
    auto strip = MakeStrip(frames, 20, 20, kFrames);
    b->SetPngImg(strip.get());
    return b;
  }
  // Reads the middle of a 20 x 20 frame and looks its colour up in kFrames. A colour that belongs
  // to no frame gives -1, which no step expects, so a wrongly painted button fails too.
  int FrameShown(TControl* b) {
    TColor c = PixelOf(b, 10, 10);
    for (int i = 0; i < 4; ++i)
      if (c == kFrames[i]) return i;
    return -1;
  }
  // Screen point (120, 120) is the form's 100 plus the button's 10 plus 10, the middle of the
  // button; (160, 160) is 50 pixels into it, past its 20 but still on the form. Press moves
  // nothing, so the script has to bring the pointer there with Enter first.
  void Do(TPNGButton* b, Step s) {
    switch (s) {
      case Enter: Application->InjectMouseMove(120, 120); break;
      case Press: Application->InjectMouseDown(mbLeft, 120, 120); break;
      case ReleaseInside: Application->InjectMouseUp(mbLeft, 120, 120); break;
      // Press, drag off and release in one step. The pointer ends outside the button, which is why
      // the scripts expect the resting frame 0 after it.
      case PressReleaseOutside:
        Application->InjectMouseDown(mbLeft, 120, 120);
        Application->InjectMouseMove(160, 160);
        Application->InjectMouseUp(mbLeft, 160, 160);
        break;
      case Leave: Application->InjectMouseMove(160, 160); break;
      case DownOn: b->SetDown(true); break;
      case DownOff: b->SetDown(false); break;
      case UpOn: b->SetUp(true); break;
      case UpOff: b->SetUp(false); break;
      case Disable: b->SetEnabled(false); break;
      case Enable: b->SetEnabled(true); break;
    }
    // Lets the injected input and the state change take effect before the caller reads a pixel.
    Application->ProcessMessages();
    // Presses apart: a quick second press would be a double click.
    if (s == PressReleaseOutside || s == ReleaseInside) Application->AdvanceTime(1000);
  }
  TForm* form = nullptr;
};

TEST_F(PngButtons, FrameShownByStripAndEvent) {
  // The last script also fixes which look wins. With both latches on, the pressed frame 2 covers
  // the hover frame 1, and disabling covers both with 3. Enabling brings 2 back, so the latches
  // outlast the disabled state; DownOff then uncovers 1, and UpOff uncovers 0.
  const Case cases[] = {
      // Two frames: no pressed look, no latches, no disabled look.
      {2, {{Enter, 1}, {Press, 1}, {ReleaseInside, 1}, {Leave, 0}, {PressReleaseOutside, 0}, {DownOn, 0}, {UpOn, 0},
           {Disable, 0}, {Enter, 1}, {Leave, 0}}},
      // Three frames: pressed and the latches, no disabled look.
      {3, {{Enter, 1}, {Press, 2}, {ReleaseInside, 1}, {Leave, 0}, {PressReleaseOutside, 0}, {DownOn, 2}, {Enter, 2},
           {Leave, 2}, {DownOff, 0}, {UpOn, 1}, {Leave, 1}, {UpOff, 0}, {Disable, 0}}},
      // Four frames: everything; a disabled button keeps its look whatever the mouse does.
      {4, {{Enter, 1}, {Press, 2}, {ReleaseInside, 1}, {Leave, 0}, {Disable, 3}, {Enter, 3}, {Press, 3},
           {ReleaseInside, 3}, {Leave, 3}, {Enable, 0}, {UpOn, 1}, {DownOn, 2}, {Disable, 3}, {Enable, 2},
           {DownOff, 1}, {UpOff, 0}}},
  };
  for (const Case& c : cases) {
    TPNGButton* b = Button(c.frames);
    // Counts from 0 and only names the failing step in the message.
    int i = 0;
    for (auto [step, frame] : c.steps) {
      Do(b, step);
      EXPECT_EQ(FrameShown(b), frame) << c.frames << " frames, step " << i;
      ++i;
    }
    delete form;
    // Parks the pointer far off the forms. Otherwise it would still rest at (160, 160), on the
    // next case's form, before that case's first Enter.
    Application->InjectMouseMove(5000, 5000);
    Application->ProcessMessages();
  }
}

// Disabling stops the looks from changing but not the hover events. The log would show "?" if the
// sender were something other than the button.
TEST_F(PngButtons, DisabledStillFiresEnterAndLeave) {
  TPNGButton* b = Button(4);
  Log log;
  b->OnMouseEnter = [&](TObject* s) { log.Add(s == b ? "enter" : "?"); };
  b->OnMouseLeave = [&](TObject* s) { log.Add(s == b ? "leave" : "?"); };
  b->SetEnabled(false);
  Do(b, Enter);
  Do(b, Leave);
  EXPECT_EQ(log.Join(), "enter,leave");
  delete form;
}

TEST_F(PngButtons, StateCountIsClampedAndTheSizeFollowsTheStrip) {
  TPNGButton* b = Button(4);
  // The count is held between 2 and 4: 5 becomes 4 and 1 becomes 2.
  b->SetStateCount(5);
  EXPECT_EQ(b->ImgStates(), 4);
  b->SetStateCount(1);
  EXPECT_EQ(b->ImgStates(), 2);
  b->SetStateCount(4);
  const TColor grey[4] = {0x00444444, 0x00555555, 0x00666666, 0x00777777};
  auto strip = MakeStrip(4, 23, 23, grey);
  b->SetPngImg(strip.get());
  EXPECT_EQ(b->Width(), 23);
  EXPECT_EQ(b->Height(), 23);
  // Only the position is taken from these bounds. The size stays that of a frame, so 50 x 40 is
  // dropped and the right and bottom edges are 10 + 23 = 33.
  b->SetBounds(10, 10, 50, 40);
  EXPECT_EQ(b->BoundsRect(), TRect(10, 10, 33, 33));
  delete form;
}

// The release test of the PNG button takes the far edges in; the caption button's does not.
TEST_F(PngButtons, ReleaseOnTheFarEdge) {
  // The button covers screen columns 110 to 129, so a release at 130 is at its own x = 20, one
  // past its last pixel. State 1 afterwards means that the release still counted as inside and
  // left the hover look.
  TPNGButton* b = Button(3);
  auto* cap = new TCapButton(form);
  cap->SetParent(form);
  cap->SetBounds(60, 10, 40, 20);
  Application->InjectMouseMove(120, 120);
  Application->InjectMouseDown(mbLeft, 120, 120);
  Application->InjectMouseUp(mbLeft, 130, 120);  // x = Width
  Application->AdvanceTime(1000);
  EXPECT_EQ(b->VisualState(), 1);
  // The caption button covers columns 160 to 199. The release at 200 is again at x = Width, here
  // 40, but this button falls back to the resting state 0.
  Application->InjectMouseMove(170, 120);
  Application->InjectMouseDown(mbLeft, 170, 120);
  Application->InjectMouseUp(mbLeft, 200, 120);
  Application->ProcessMessages();
  EXPECT_EQ(cap->VisualState(), 0);
  delete form;
}

// A button with a ModalResult hands it to its form before it calls OnClick, and the dialog goes
// away only after the handler. So the handler finds the dialog still visible with its result
// already mrOk.
TEST_F(PngButtons, ModalResultEndsTheDialogAfterOnClick) {
  auto* dlg = new TForm(nullptr);
  dlg->SetBounds(300, 300, 200, 100);
  auto* ok = new TPNGButton(dlg);
  ok->SetParent(dlg);
  auto strip = MakeStrip(3, 20, 20, kFrames);
  ok->SetStateCount(3);
  ok->SetPngImg(strip.get());
  ok->SetLeft(10);
  ok->SetTop(10);
  ok->ModalResult = mrOk;
  bool shownInClick = false;
  ok->OnClick = [&](TObject*) { shownInClick = dlg->Visible() && dlg->ModalResult() == mrOk; };
  // Injected before ShowModal because that call returns only when the dialog has ended; the click
  // waits until the modal loop handles it. (315, 315) is 5 pixels into the button, which starts at
  // 310.
  Application->InjectClick(315, 315);
  EXPECT_EQ(dlg->ShowModal(), mrOk);
  EXPECT_TRUE(shownInClick);
  delete dlg;
}

// Fixture for the caption button. It stands at screen point (110, 110), so an injected (115, 115)
// is its pixel (5, 5). As above, each test deletes the form.
class CapButtons : public ControlsTest {
 protected:
  TCapButton* Button(int w = 75, int h = 24) {
    form = MakeForm(300, 120);
    auto* b = new TCapButton(form);
    b->SetParent(form);
    b->SetBounds(10, 10, w, h);
    Application->ProcessMessages();
    return b;
  }
  TForm* form = nullptr;
};

// The corner pixels are the border colour less a fixed amount in each channel: from 0x83 the
// outermost takes 36 and gives 0x5F, the next takes 27 and gives 0x68, and 9 gives 0x7A.
TEST_F(CapButtons, BorderAndCornerColoursByState) {
  TCapButton* b = Button();
  EXPECT_EQ(PixelOf(b, 5, 0), TColor(0x0083807D));
  EXPECT_EQ(PixelOf(b, 0, 0), TColor(0x005F5C59));
  EXPECT_EQ(PixelOf(b, 1, 0), TColor(0x00686562));  // c1 = shade 27
  EXPECT_EQ(PixelOf(b, 0, 3), TColor(0x007A7774));  // c3 = shade 9
  EXPECT_EQ(PixelOf(b, 1, 1), TColor(0x00302E2C));  // inner ring
  EXPECT_EQ(PixelOf(b, 5, 5), TColor(0x0058504A));  // body
  EXPECT_EQ(PixelOf(b, 75 - 14, 5), TColor(0x00302E2C));  // separator at W - 3 - 11
  // Hovering adds 20 to each channel of the border, 0x83 to 0x97. The press below keeps that
  // border colour.
  Application->InjectMouseMove(115, 115);
  Application->ProcessMessages();
  EXPECT_EQ(PixelOf(b, 5, 0), TColor(0x00979491));
  Application->InjectMouseDown(mbLeft, 115, 115);
  Application->ProcessMessages();
  EXPECT_EQ(PixelOf(b, 5, 0), TColor(0x00979491));
  Application->InjectMouseUp(mbLeft, 115, 115);
  // The pointer leaves before the button is disabled, so the colours read next owe nothing to
  // hovering. The disabled border is the resting one less 20, 0x83 to 0x6F, and its corner takes
  // another 36, together the 56 noted below.
  Application->InjectMouseMove(5000, 5000);
  Application->ProcessMessages();
  b->SetEnabled(false);
  EXPECT_EQ(PixelOf(b, 5, 0), TColor(0x006F6C69));
  EXPECT_EQ(PixelOf(b, 0, 0), TColor(0x004B4845));  // shade 56
  EXPECT_EQ(PixelOf(b, 5, 5), TColor(0x00726A64));  // tint 26
  delete form;
}

TEST_F(CapButtons, ShadesWrapAroundByte) {
  // The last argument chooses lighter (true) or darker (false). Channels wrap instead of stopping
  // at the ends: 16 - 20 = -4 becomes 252, 0xFC, and 240 + 20 = 260 becomes 4.
  EXPECT_EQ(TCapButton::TransformColor(0x00101010, 20, false), TColor(0x00FCFCFC));
  EXPECT_EQ(TCapButton::TransformColor(0x00F0F0F0, 20, true), TColor(0x00040404));
  // An amount of 0 leaves the three colour channels alone but still clears the top byte.
  EXPECT_EQ(TCapButton::TransformColor(0x7F123456, 0, true), TColor(0x00123456));
  // Nothing is read back here; the setters only have to accept colours this dark, on a button
  // without owner or parent.
  TCapButton b(nullptr);
  b.SetBorderColor(0x00101010);
  b.SetInterColor(0x00050505);
}

// A pressed button draws four rings inside its two-pixel frame, darkest outside. From the body's
// 0x58 the steps 3, 4, 5 and 6 give 0x55, 0x51, 0x4C and 0x46, found at y = 5, 4, 3 and 2. Column
// 30 is clear of both the corners and the separator.
TEST_F(CapButtons, PressedInsetRingsAndCorners) {
  TCapButton* b = Button();
  b->SetDown(true);
  // r3 = shade(body, 3), r2 = shade(r3, 4), r1 = shade(r2, 5), r0 = shade(r1, 6).
  const TColor r3 = 0x00554D47, r2 = 0x00514943, r1 = 0x004C443E, r0 = 0x00463E38;
  EXPECT_EQ(PixelOf(b, 30, 2), r0);
  EXPECT_EQ(PixelOf(b, 30, 3), r1);
  EXPECT_EQ(PixelOf(b, 30, 4), r2);
  EXPECT_EQ(PixelOf(b, 30, 5), r3);
  EXPECT_EQ(PixelOf(b, 30, 6), TColor(0x0058504A));  // the body inside the rings
  // In p(ring, step) the ring counts inwards from (2, 2) and the step is the distance from that
  // ring's corner. The darkening fades along the ring, from 4 at the corner of ring 0 to 1 three
  // pixels on, and is the same across and down.
  EXPECT_EQ(PixelOf(b, 2, 2), TCapButton::TransformColor(r0, 4, false));  // p(0, 0)
  EXPECT_EQ(PixelOf(b, 5, 2), TCapButton::TransformColor(r0, 1, false));  // p(0, 3)
  EXPECT_EQ(PixelOf(b, 2, 5), TCapButton::TransformColor(r0, 1, false));
  EXPECT_EQ(PixelOf(b, 3, 3), TCapButton::TransformColor(r1, 3, false));  // p(1, 0)
  EXPECT_EQ(PixelOf(b, 5, 5), TCapButton::TransformColor(r3, 1, false));  // p(3, 0)
  EXPECT_EQ(PixelOf(b, 75 - 14, 3), TColor(0x00302E2C));  // the separator over the rings
  b->SetDown(false);
  EXPECT_EQ(PixelOf(b, 30, 2), TColor(0x0058504A));
  delete form;
}

// Cuts measured in a font whose characters are all as wide as a digit.
TEST_F(CapButtons, CaptionCutTable) {
  TBitmap scratch;
  scratch.SetSize(1, 1);
  TCanvas* c = scratch.Canvas();
  c->Font()->SetName(u"Courier New");
  c->Font()->SetSize(8);
  int cw = c->TextWidth(u"0");
  // The rooms below are multiples of cw, so the test stops here if the font has no width or if
  // eight digits do not measure exactly eight times one.
  ASSERT_GT(cw, 0);
  ASSERT_EQ(c->TextWidth(u"00000000"), 8 * cw);
  // A caption, the room for it in pixels, and what must be left of it. When there is room for n
  // characters and the caption is longer, n - 1 stay and two dots follow: n = 4 turns ABCDEFGH
  // into ABC.. while n = 1 leaves the first character without dots. The last row's first character
  // is a surrogate pair, which must not be split.
  struct Cut {
    const char16_t* text;
    int room;
    const char16_t* shown;
  } cuts[] = {
      {u"ABCDEFGH", 8 * cw, u"ABCDEFGH"},      // fits
      {u"ABCDEFGH", 4 * cw, u"ABC.."},         // n = 4: 28 of 56 in the Part's numbers
      {u"ABCDEFGHIJ", 5 * cw, u"ABCD.."},      // n = 5
      {u"ABCDEFGH", 2 * cw - 1, u"A"},         // n = 1: the first character alone
      {u"ABCDEFGH", 0, u"A"},                  // no room
      {u"ABCDEFGH", -8, u"A"},
      {u"\u200B\u200B", -8, u"\u200B"},        // a caption that measures nothing, no room
      {u"\U0001D11EBCDEFGH", 2 * cw - 1, u"\U0001D11E"},  // whole characters
  };
  for (const Cut& k : cuts) {
    // The using declaration makes CutToFit callable from the test. It is called without an object,
    // so no button is needed.
    struct Probe : TCapButton {
      using TCapButton::CutToFit;
    };
    EXPECT_EQ(Probe::CutToFit(c, k.text, k.room), UnicodeString(k.shown)) << k.room;
  }
}

TEST_F(CapButtons, AFittingCaptionIsCentredLeftOfTheSeparator) {
  TCapButton* b = Button(75, 24);
  b->SetCaption(u"4/4");
  b->Invalidate();
  TBitmap scratch;
  scratch.SetSize(1, 1);
  // Measured on a separate canvas with the button's own font, so the extent matches what the
  // button paints.
  scratch.Canvas()->Font()->Assign(*b->Canvas()->Font());
  TSize e = scratch.Canvas()->TextExtent(u"4/4");
  // The caption's room is a = 57 pixels, starting at x = 3. A text 21 pixels wide would start at
  // (57 - 21) / 2 + 3 = 21.
  int a = 75 - 6 - 11 - 1, x = (a - e.cx) / 2 + 3;
  // Text pixels lie within the caption's box, and some lie at each end of it.
  int first = -1, last = -1;
  // The scan stays inside the frame and stops before the separator at column 61, so a pixel unlike
  // the body can only be text. Columns are the outer loop, which makes first and last the leftmost
  // and rightmost inked ones.
  for (int px = 2; px < 75 - 14; ++px)
    for (int py = 2; py < 22; ++py)
      if (PixelOf(b, px, py) != TColor(0x0058504A)) {
        if (first < 0) first = px;
        last = px;
      }
  // Glyphs need not fill their advance width, hence a few pixels of tolerance at each end. If no
  // text was painted, first is still -1 and fails here.
  EXPECT_GE(first, x - 1);
  EXPECT_LE(first, x + 2);
  EXPECT_LE(last, x + e.cx);
  EXPECT_GE(last, x + e.cx - 3);
  // A tiny button with a caption that measures nothing paints without dividing by it.
  b->SetBounds(10, 10, 10, 24);
  // At width 10 the room is 10 - 6 - 11 - 1 = -8, the negative room of the cut table.
  b->SetCaption(u"\u200B");
  b->Repaint();
  delete form;
}

TEST_F(CapButtons, PngModeOnlyWithAPicture) {
  TCapButton* b = Button();
  // The picture decides the mode, not the switch: true is refused without a picture, false is
  // refused with one, and setting a null picture ends the mode.
  b->SetEnablePNG(true);
  EXPECT_FALSE(b->EnablePNG());
  auto strip = MakeStrip(4, 20, 20, kFrames);
  b->SetPngImg(strip.get());
  EXPECT_TRUE(b->EnablePNG());
  EXPECT_EQ(b->Width(), 20);
  EXPECT_EQ(PixelOf(b, 10, 10), kFrames[0]);
  b->SetEnablePNG(false);
  EXPECT_TRUE(b->EnablePNG());
  b->SetDown(true);
  EXPECT_EQ(PixelOf(b, 10, 10), kFrames[2]);
  b->SetPngImg(nullptr);
  EXPECT_FALSE(b->EnablePNG());
  delete form;
}

// Presses on caption and text buttons of the main window reach its own handler too.
TEST_F(CapButtons, PressesHandedToTheMainWindow) {
  // The panel puts the buttons two levels below the form. The caption button starts at screen x
  // 100 + 10 + 20 = 130 and y 100 + 10 + 30 = 140, the text button at x 210 and the same y.
  form = MakeForm(300, 120);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetBounds(10, 10, 200, 80);
  auto* cap = new TCapButton(form);
  cap->SetParent(panel);
  cap->SetBounds(20, 30, 60, 24);
  auto* text = new TTextButton(form);
  text->SetParent(panel);
  text->SetBounds(100, 30, 60, 24);
  Log log;
  // Records whether there is a sender, which mouse button was pressed, and the position.
  form->OnMouseDown = [&](TObject* s, TMouseButton b, TShiftState, int x, int y) {
    log.Add(std::string(s ? "sender" : "null") + (b == mbRight ? "R" : "L") + "@" + std::to_string(x) + ":" +
            std::to_string(y));
  };
  Application->InjectMouseMove(135, 145);
  Application->InjectMouseDown(mbLeft, 135, 145);
  Application->InjectMouseUp(mbLeft, 135, 145);
  Application->ProcessMessages();
  EXPECT_EQ(log.Join(), "");  // not the main window yet
  Application->SetMainForm(form);
  Application->AdvanceTime(1000);
  Application->InjectMouseDown(mbLeft, 135, 145);
  Application->InjectMouseUp(mbLeft, 135, 145);
  Application->InjectMouseMove(215, 146);
  Application->InjectMouseDown(mbRight, 215, 146);
  Application->InjectMouseUp(mbRight, 215, 146);
  Application->ProcessMessages();
  // The positions are the form's own, not the button's: 135 - 100 = 35 and 145 - 100 = 45. The
  // sender is null for both buttons, and right presses are passed on as well.
  EXPECT_EQ(log.Join(), "nullL@35:45,nullR@115:46");
  // Cleared before the form is deleted, so that the application is not left with a main form that
  // no longer exists.
  Application->SetMainForm(nullptr);
  delete form;
}

class TextButtons : public ControlsTest {
 protected:
  // A 75 x 25 button at (10, 10) on a form at (100, 100).
  TTextButton* Button() {
    form = MakeForm(200, 100);
    auto* b = new TTextButton(form);
    b->SetParent(form);
    b->SetBounds(10, 10, 75, 25);
    Application->ProcessMessages();
    return b;
  }
  TForm* form = nullptr;
};

TEST_F(TextButtons, FaceAndDisabledColours) {
  TTextButton* b = Button();
  b->SetText(u"取消");
  // SetText alone does not repaint, as TextShowsAfterTheNextRepaint checks below, so the new
  // caption needs this before its pixels are read.
  b->Invalidate();
  EXPECT_EQ(PixelOf(b, 5, 0), TColor(0x0083807D));
  EXPECT_EQ(PixelOf(b, 0, 0), TColor(0x005E5751));
  EXPECT_EQ(PixelOf(b, 1, 1), TColor(0x00494644));
  EXPECT_EQ(PixelOf(b, 2, 1), TColor(0x00302E2C));
  EXPECT_EQ(PixelOf(b, 70, 5), TColor(0x0058504A));  // one body, no separator
  EXPECT_TRUE(InkedWith(b, TRect(3, 3, 72, 22), 0x0058504A, 0x00BDAA9C));
  b->SetEnabled(false);
  EXPECT_EQ(PixelOf(b, 5, 0), TColor(0x0078726D));
  EXPECT_EQ(PixelOf(b, 0, 0), TColor(0x005B534D));
  EXPECT_EQ(PixelOf(b, 1, 1), TColor(0x004C4846));
  EXPECT_EQ(PixelOf(b, 4, 4), TColor(0x00716A64));
  EXPECT_TRUE(InkedWith(b, TRect(3, 3, 72, 22), 0x00716A64, 0x004F4D4B));
  // Enabled again first, so that the pressed colours are read and not the disabled ones.
  b->SetEnabled(true);
  b->SetDown(true);
  EXPECT_EQ(PixelOf(b, 30, 2), TColor(0x0046403B));
  EXPECT_EQ(PixelOf(b, 2, 2), TColor(0x003C3632));
  EXPECT_EQ(PixelOf(b, 5, 5), TColor(0x00554D47));
  EXPECT_EQ(PixelOf(b, 30, 5), TColor(0x00564E49));
  delete form;
}

// Setters for looks that the state count lacks are ignored. With two states neither Down nor
// disabling is taken; with three Down is, but the button still cannot be disabled.
TEST_F(TextButtons, LooksTheStateCountAllows) {
  TTextButton* b = Button();
  b->SetStateCount(2);
  b->SetDown(true);
  EXPECT_FALSE(b->Down());
  b->SetEnabled(false);
  EXPECT_TRUE(b->Enabled());
  Application->InjectMouseMove(120, 120);
  Application->InjectMouseDown(mbLeft, 120, 120);
  Application->ProcessMessages();
  // Without a pressed look the button stays in hover state 1 while the mouse button is held.
  EXPECT_EQ(b->VisualState(), 1);
  EXPECT_EQ(PixelOf(b, 5, 0), TColor(0x00AA9C91));
  Application->InjectMouseUp(mbLeft, 120, 120);
  Application->ProcessMessages();
  b->SetStateCount(3);
  b->SetDown(true);
  EXPECT_TRUE(b->Down());
  b->SetEnabled(false);
  EXPECT_TRUE(b->Enabled());
  delete form;
}

TEST_F(TextButtons, TextShowsAfterTheNextRepaint) {
  TTextButton* b = Button();
  b->SetText(u"确定");
  // Getting the body colour back means that no text has been painted yet.
  EXPECT_EQ(InkOf(b, TRect(3, 3, 72, 22), 0x0058504A), TColor(0x0058504A));
  b->Invalidate();
  EXPECT_TRUE(InkedWith(b, TRect(3, 3, 72, 22), 0x0058504A, 0x00BDAA9C));
  delete form;
}

}  // namespace
