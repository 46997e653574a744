// The layer's real-window test: a sample form under a private X server (Xvfb), compared with the
// same form rendered headless. Skips itself when Xvfb is not installed.
#include "PopupProbe.h"
#include "PrivateXServer.h"
#include "WindowTestSupport.h"
#include "XShot.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>

namespace {

// A button drawn from a three-frame PNG strip: normal, hover, pressed.
class StripButton : public TGraphicControl {
 public:
  // The strip is borrowed, not owned, and Paint reads it, so it has to outlive the button. The
  // tests hold it in a unique_ptr declared before the forms.
  StripButton(TComponent* o, TPngImage* strip) : TGraphicControl(o), FStrip(strip) {
    OnMouseEnter = [this](TObject*) { SetState(1); };
    OnMouseLeave = [this](TObject*) { SetState(0); };
  }
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override {
    SetState(2);
    TGraphicControl::MouseDown(b, s, x, y);
  }
  void MouseUp(TMouseButton b, TShiftState s, int x, int y) override {
    // Released inside, the pointer is still over the button, so it returns to hover; released
    // outside, it returns to normal. On the 32 by 24 button of the sample, (4, 10) gives 1 and
    // (40, 10) gives 0.
    SetState(ClientRect().Contains(TPoint(x, y)) ? 1 : 0);
    TGraphicControl::MouseUp(b, s, x, y);
  }
  void Paint() override {
    // The whole strip is drawn, shifted left by FState frames and clipped to one frame's width.
    // With the 96-pixel strip fw is 32, so state 2 draws at -64 and columns 64 to 95 land on 0 to
    // 31.
    int fw = FStrip->Width() / 3;
    Canvas()->IntersectClipRect(TRect(0, 0, fw, FStrip->Height()));
    Canvas()->Draw(-fw * FState, 0, FStrip);
    // Lifts the clip again, or it would still confine whatever is drawn on this canvas next.
    Canvas()->SelectClipRect(nullptr);
  }
  void SetState(int s) {
    // Setting the current state again costs no repaint.
    if (s == FState) return;
    FState = s;
    Invalidate();
  }

 private:
  TPngImage* FStrip;
  int FState = 0;
};

// Sends the drawn bitmap through a PNG file and back, so the button paints from decoded PNG data
// and not from the bitmap itself. The caller owns the result.
std::unique_ptr<TPngImage> MakeStrip() {
  TBitmap b;
  b.SetPixelFormat(pf32bit);
  b.SetSize(96, 24);
  TCanvas* c = b.Canvas();
  const TColor faces[3] = {0x00574D45, 0x006B6158, 0x00403832};
  // Frame i covers x from i * 32 up to i * 32 + 32, which matches the division by three in
  // StripButton::Paint.
  for (int i = 0; i < 3; ++i) {
    c->Brush()->Color = faces[i];
    c->Pen()->Color = 0x00807468;
    c->Rectangle(i * 32, 0, i * 32 + 32, 24);
  }
  auto png = std::make_unique<TPngImage>();
  std::string path = std::string(getenv("HARMORA_BIN") ? getenv("HARMORA_BIN") : "/tmp") + "/../strip-test.png";
  b.SaveToPngFile(path);
  TMemoryStream m;
  m.LoadFromFile(path);
  // The bytes are already in the memory stream, so the file can go before they are decoded.
  unlink(path.c_str());
  png->LoadFromBytes(m.Memory(), size_t(m.Size()));
  return png;
}

// The controls and the timer are created with the form as owner, so deleting the form leaves these
// pointers dangling. The handlers capture the Sample by reference: it must stay in place and
// outlive its form.
struct Sample {
  TForm* form;
  StripButton* button;
  TLabel* label;
  TTimer* timer;
  int ticks = 0, clicks = 0;
  bool closed = false;
};

// Run once for each backend with the same strip, so that the two forms differ in nothing but what
// draws them.
void Build(Sample& s, TPngImage* strip) {
  s.form = new TForm(nullptr);
  s.form->SetBounds(40, 30, 240, 120);
  s.form->SetColor(0x002F2A27);
  auto* panel = new TPanel(s.form);
  panel->SetParent(s.form);
  panel->SetParentBackground(false);
  panel->SetColor(0x00393430);
  panel->SetBounds(8, 8, 224, 104);
  s.label = new TLabel(s.form);
  s.label->SetParent(panel);
  s.label->Font()->SetColor(12429980);
  s.label->Font()->SetHeight(-14);
  s.label->SetTransparent(true);
  s.label->SetCaption(u"提示：点击确定");
  s.label->SetBounds(12, 12, 200, 20);
  s.button = new StripButton(s.form, strip);
  s.button->SetParent(panel);
  // Relative to the panel at (8, 8): on the form the button covers x 104 to 135 and y 68 to 91,
  // where the test's click at (108, 78) falls.
  s.button->SetBounds(96, 60, 32, 24);
  s.button->OnClick = [&s](TObject*) { ++s.clicks; };
  s.timer = new TTimer(s.form);
  s.timer->SetInterval(100);
  s.timer->OnTimer = [&s](TObject*) { ++s.ticks; };
  s.form->OnClose = [&s](TObject*, TCloseAction&) { s.closed = true; };
}

TEST(RealWindow, SampleFormOpensPaintsTakesAClickAndCloses) {
  if (!hmtest::PrivateXServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  // Ticks then follow AdvanceTime and not the machine's speed, which lets the test expect an exact
  // count.
  Application->UseVirtualClock(true);
  auto strip = MakeStrip();
  ASSERT_FALSE(strip->Empty());

  // Headless first.
  Sample a;
  Build(a, strip.get());
  a.form->Show();
  Application->ProcessMessages();
  std::vector<uint32_t> want = hmtest::RenderedPixels(a.form);
  // The reference pixels are taken and the first form is gone before the backend is exchanged, so
  // none of its windows is left behind.
  delete a.form;

  hmtest::PrivateXServer x;
  if (!x.Start()) GTEST_SKIP() << "Xvfb did not start";
  // The X server has to be running first, since SDL needs a display to open.
  auto sdl = vcl::CreateSdlBackend();
  ASSERT_NE(sdl, nullptr) << SDL_GetError();
  Application->SetBackend(std::move(sdl));

  Sample s;
  Build(s, strip.get());
  s.form->Show();
  SDL_Window* win = hmtest::FirstSdlWindow(s.form);
  ASSERT_NE(win, nullptr);
  Application->AdvanceTime(250);
  // At an interval of 100, a step of 250 passes 100 and 200 but not 300.
  EXPECT_EQ(s.ticks, 2);

  // What the X server shows of the window.
  const char* dir = getenv("HARMORA_BIN");
  long same = hmtest::CompareShot(win, 240, 120, want, std::string(dir ? dir : ".") + "/../sample-form-xvfb.png");
  // All pixels have to agree; a single different one fails the test.
  EXPECT_EQ(same, long(want.size())) << "the window differs from the headless rendering";

  // A click through SDL's own event queue, on the strip button.
  auto push = [&](uint32_t type, int px, int py) {
    // SDL_Event is a union, so only the member chosen by the type is filled. Both kinds carry the
    // window's ID, which tells whose window the event is for.
    SDL_Event ev{};
    ev.type = type;
    if (type == SDL_MOUSEMOTION) {
      ev.motion.windowID = SDL_GetWindowID(win);
      ev.motion.x = px;
      ev.motion.y = py;
    } else {
      ev.button.windowID = SDL_GetWindowID(win);
      ev.button.button = SDL_BUTTON_LEFT;
      ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      ev.button.clicks = 1;
      ev.button.x = px;
      ev.button.y = py;
    }
    SDL_PushEvent(&ev);
  };
  // The pointer moves onto the button before it is pressed, as a real mouse would. Taking off the
  // panel's (8, 8) and the button's (96, 60) leaves (4, 10) inside the button.
  push(SDL_MOUSEMOTION, 8 + 100, 8 + 70);
  push(SDL_MOUSEBUTTONDOWN, 8 + 100, 8 + 70);
  push(SDL_MOUSEBUTTONUP, 8 + 100, 8 + 70);
  // Stops at the first click counted; the limit of twenty passes keeps a lost click from hanging
  // the test.
  for (int i = 0; i < 20 && s.clicks == 0; ++i) Application->ProcessMessages();
  EXPECT_EQ(s.clicks, 1);

  // The message is only queued here, and the form closes when ProcessMessages takes it. Closing
  // hides the form without freeing it, hence the delete below.
  PostMessageA(s.form->Handle(), WM_CLOSE, 0, 0);
  Application->ProcessMessages();
  EXPECT_TRUE(s.closed);
  EXPECT_FALSE(s.form->Visible());
  delete s.form;
  // The headless backend returns before x is destroyed at the end of the scope, so the SDL one is
  // replaced first.
  Application->SetBackend(vcl::CreateHeadlessBackend());
}

// Runs the loop on real time until the log reads `want` (at most two seconds).
bool PumpUntil(const Log& log, const std::string& want) {
  for (int i = 0; i < 200; ++i) {
    Application->ProcessMessages();
    // The whole log is compared, so an extra, missing or misplaced entry keeps it from matching.
    if (log.Join() == want) return true;
    SDL_Delay(10);
  }
  return log.Join() == want;
}

TEST(RealWindow, AnOwnedPopupIsAWindowOfItsOwnAndTheFocusLeavesWithTheKeyboard) {
  if (!hmtest::PrivateXServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  Application->UseVirtualClock(true);
  hmtest::PrivateXServer x;
  if (!x.Start()) GTEST_SKIP() << "Xvfb did not start";
  auto sdl = vcl::CreateSdlBackend();
  ASSERT_NE(sdl, nullptr) << SDL_GetError();
  Application->SetBackend(std::move(sdl));

  // The probes write to the log through a pointer, so it must outlive both of them.
  Log log;
  auto* form = new TForm(nullptr);
  form->SetBounds(40, 30, 240, 120);
  form->SetColor(0x002F2A27);
  auto* field = new Probe(&log, "field", false, 0x00404040);
  field->TabStop = true;
  field->SetParent(form);
  field->SetBounds(10, 10, 40, 20);
  form->Show();
  field->SetFocus();
  SDL_Window* win = hmtest::FirstSdlWindow(form);
  ASSERT_NE(win, nullptr);

  // The popup owned by the form: a window of its own where its Left and Top say, on top.
  auto* popup = new Probe(&log, "popup", true, 0x000000C0);
  // Hidden while it gets its parent and bounds, so that Show finds the final place already set.
  popup->Hide();
  popup->SetParent(form);
  popup->SetBounds(250, 120, 60, 40);
  popup->Show();
  // X answers asynchronously: the window needs some rounds to be mapped and painted, and this
  // gives it at least 100 ms.
  for (int i = 0; i < 20; ++i) {
    Application->ProcessMessages();
    SDL_Delay(5);
  }
  ASSERT_NE(popup->TopWindow(), nullptr);
  auto* pw = static_cast<SDL_Window*>(popup->TopWindow()->native);
  ASSERT_NE(pw, nullptr);
  ASSERT_NE(pw, win);
  int px = 0, py = 0, pwid = 0, phgt = 0;
  ASSERT_TRUE(SdlWindowPlace(pw, &px, &py, &pwid, &phgt));
  // Left and Top count from the screen's corner here. Adding the form's own (40, 30) would have
  // given 290 and 150.
  EXPECT_EQ(px, 250);
  EXPECT_EQ(py, 120);
  EXPECT_EQ(pwid, 60);
  EXPECT_EQ(phgt, 40);
  std::vector<uint32_t> shown;
  ASSERT_TRUE(GrabSdlScreen(pw, 250, 120, 60, 40, shown));
  // The form spans x 40 to 279 and y 30 to 149 on the screen, so 30 by 30 pixels of the popup lie
  // over it; a full count of 2,400 shows the popup on top. TColor keeps red in its low byte, so
  // 0x000000C0 is 0xC00000 on the screen.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 0xC00000u), 60 * 40);
  EXPECT_EQ(Application->ActiveWindow(), form);

  // The keyboard going to another X client takes the focus away; it comes back with it.
  ASSERT_TRUE(FocusSdlWindow(win));
  log.Clear();
  // Absence cannot be waited for, so the loop runs its full 400 ms to let a late entry show up.
  for (int i = 0; i < 40; ++i) {
    Application->ProcessMessages();
    SDL_Delay(10);
  }
  EXPECT_EQ(log.Join(), "");  // gaining it changes nothing
  hmtest::OtherXProgram other;
  ASSERT_TRUE(other.Opened());
  other.TakeFocus();
  EXPECT_TRUE(PumpUntil(log, "field.killfocus")) << log.Join();
  EXPECT_FALSE(Application->ProgramFocused());
  ASSERT_TRUE(FocusSdlWindow(win));
  // The log was not cleared in between, so both changes are expected, in this order.
  EXPECT_TRUE(PumpUntil(log, "field.killfocus,field.setfocus")) << log.Join();
  EXPECT_TRUE(Application->ProgramFocused());

  delete popup;
  delete form;
  Application->SetBackend(vcl::CreateHeadlessBackend());
}


// A windowed control's native child window: made inside the form's X11 window (before the form
// shows), at the control's place and size, mapped while it shows, moved, hidden and destroyed
// with it, also when its form's window goes first.
TEST(RealWindow, ANativeChildWindowFollowsItsControl) {
  if (!hmtest::PrivateXServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  hmtest::PrivateXServer x;
  if (!x.Start()) GTEST_SKIP() << "Xvfb did not start";
  auto sdl = vcl::CreateSdlBackend();
  ASSERT_NE(sdl, nullptr) << SDL_GetError();
  Application->SetBackend(std::move(sdl));
  auto* form = new TForm(nullptr);
  form->SetBounds(40, 30, 300, 200);
  auto* holder = new TPanel(form);
  holder->SetParent(form);
  holder->SetBounds(10, 20, 200, 150);
  auto* panel = new TPanel(form);
  panel->SetParent(holder);
  panel->SetBounds(5, 6, 120, 80);
  // Asking for the handle is what creates the window, and the form's own window with it, before
  // Show.
  const HWND child = panel->NativeChildWindow();
  ASSERT_NE(child, 0u);
  EXPECT_EQ(panel->NativeChildWindow(), child) << "one window, made once";
  // This call also gives the holder a child window, distinct from the panel's.
  EXPECT_EQ(holder->NativeChildWindow() == child, false);
  auto* win = static_cast<SDL_Window*>(form->TopWindow()->native);
  ASSERT_NE(win, nullptr) << "the form's window is made for it";
  // Reads the window list afresh at each call. A false answer leaves out as it was, so c still
  // holds the last window found.
  auto find = [&](uintptr_t id, XChildWindow& out) {
    std::vector<XChildWindow> all;
    if (!SdlChildWindows(win, all)) return false;
    for (const auto& c : all)
      if (c.id == id) return out = c, true;
    return false;
  };
  XChildWindow c{};
  ASSERT_TRUE(find(child, c));
  // Places count from the form's window: the holder's (10, 20) plus the panel's (5, 6) give (15,
  // 26).
  EXPECT_EQ(c.x, 15);
  EXPECT_EQ(c.y, 26);
  EXPECT_EQ(c.w, 120);
  EXPECT_EQ(c.h, 80);
  EXPECT_FALSE(c.mapped) << "the form is not shown yet";
  form->Show();
  ASSERT_NE(hmtest::FirstSdlWindow(form), nullptr);
  ASSERT_TRUE(find(child, c));
  EXPECT_TRUE(c.mapped);
  // Moved and sized with the control and with its parent.
  panel->SetBounds(30, 40, 100, 50);
  holder->SetLeft(0);
  ASSERT_TRUE(find(child, c));
  // The holder now stands at (0, 20) and the panel at (30, 40) within it, which makes (30, 60).
  EXPECT_EQ(c.x, 30);
  EXPECT_EQ(c.y, 60);
  EXPECT_EQ(c.w, 100);
  EXPECT_EQ(c.h, 50);
  holder->Hide();
  ASSERT_TRUE(find(child, c));
  EXPECT_FALSE(c.mapped) << "hidden with a parent";
  holder->Show();
  ASSERT_TRUE(find(child, c));
  EXPECT_TRUE(c.mapped);
  panel->ReleaseNativeChildWindow();
  EXPECT_FALSE(find(child, c)) << "given up";
  // After a release the next request makes a window anew; the test does not ask whether its number
  // differs from the old one.
  const HWND again = panel->NativeChildWindow();
  ASSERT_NE(again, 0u);
  EXPECT_TRUE(find(again, c));
  delete panel;
  EXPECT_FALSE(find(again, c)) << "destroyed with the control";
  // A form whose window goes before the control that made a child in it.
  TComponent keeper(nullptr);  // owned elsewhere, the form only lets it go
  auto* late = new TPanel(&keeper);
  late->SetParent(form);
  late->SetBounds(0, 0, 50, 50);
  ASSERT_NE(late->NativeChildWindow(), 0u);
  // X destroys the child windows together with their parent, so the panel's native window is
  // already gone when its destructor runs on the next line.
  delete form;
  delete late;
  Application->SetBackend(vcl::CreateHeadlessBackend());
}

}  // namespace
