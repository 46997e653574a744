/*
 * Drives the windowing layer with injected input, posted messages and a virtual clock, then checks
 * what came out. Injected input waits in a queue until ProcessMessages, HandleMessage or a modal
 * loop delivers it, so tests inject, pump and only then check. Two recording controls append a
 * short word per event to a Log, and the joined log is compared with an exact string, which makes
 * order part of the result. Expected coordinates rest on MakeForm placing its form at 100,100 on
 * the screen. Application is shared by the tests, so handlers set on it that refer to a test's
 * locals are cleared before that test ends.
 */
#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "WindowTestSupport.h"

namespace {

// A windowless control that writes down what reaches it.
class Recorder : public TGraphicControl {
 public:
  // Hover is recorded through the event handlers and clicks and presses through overrides. The
  // overrides do not call the base class, so what the base would do in them does not happen for a
  // Recorder.
  Recorder(TComponent* o, Log* log, std::string name) : TGraphicControl(o), FLog(log), FName(std::move(name)) {
    OnMouseEnter = [this](TObject*) { FLog->Add(FName + ".enter"); };
    OnMouseLeave = [this](TObject*) { FLog->Add(FName + ".leave"); };
  }
  void Click() override { FLog->Add(FName + ".click"); }
  void DblClick() override { FLog->Add(FName + ".dblclick"); }
  void MouseDown(TMouseButton, TShiftState s, int x, int y) override {
    // The coordinates are the control's own: a press at screen 115,115 on a control at 10,10 of a
    // form at 100,100 is written as 5:5. A press that carries ssDouble is told apart as "down2".
    FLog->Add(FName + (s.Contains(ssDouble) ? ".down2" : ".down") + "@" + std::to_string(x) + ":" + std::to_string(y));
  }
  void MouseUp(TMouseButton, TShiftState, int x, int y) override {
    FLog->Add(FName + ".up@" + std::to_string(x) + ":" + std::to_string(y));
  }

 private:
  // Borrowed, not owned. The log has to outlive the control, which is why tests delete the form
  // before their Log goes out of scope.
  Log* FLog;
  std::string FName;
};

// A windowed control that writes down focus changes, presses and its own messages.
class WinRecorder : public TCustomControl {
 public:
  WinRecorder(TComponent* o, Log* log, std::string name) : TCustomControl(o), FLog(log), FName(std::move(name)) {
    TabStop = true;
    OnMouseEnter = [this](TObject*) { FLog->Add(FName + ".enter"); };
    OnMouseLeave = [this](TObject*) { FLog->Add(FName + ".leave"); };
  }
  // Words are logged before the base class handles the message, so the log shows the order of
  // arrival even when that handling sends further messages.
  void Dispatch(TMessage& m) override {
    switch (m.Msg) {
      case WM_SETFOCUS: FLog->Add(FName + ".setfocus"); break;
      case WM_KILLFOCUS: FLog->Add(FName + ".killfocus"); break;
      case WM_LBUTTONDOWN: FLog->Add(FName + ".press"); break;
      // The delta is signed, so a turn towards the user reads "wheel-120" and one away from the
      // user "wheel120".
      case WM_MOUSEWHEEL: FLog->Add(FName + ".wheel" + std::to_string(GET_WHEEL_DELTA_WPARAM(m.WParam))); break;
      // The private message stops here without reaching the base class and without touching
      // m.Result, so a sender gets the result the message started with.
      case WM_USER + 1:
        Values.push_back(m.LParam);
        Words.push_back(m.WParam);
        return;
      case WM_SIZE:
        FLog->Add(FName + ".size" + std::to_string(HIWORD(m.LParam)));
        // SetHeight sends another WM_SIZE from inside this one. The Height() < RaiseTo test ends
        // the nesting: with RaiseTo 30, a height of 10 is raised to 30, and the inner message
        // finds 30 and stops.
        if (RaiseTo && Height() < RaiseTo) SetHeight(RaiseTo);
        break;
    }
    TCustomControl::Dispatch(m);
  }
  // Filled together with Words, one entry per WM_USER + 1, so the same index in both belongs to
  // the same message.
  std::vector<LPARAM> Values;
  std::vector<WPARAM> Words;
  // Zero turns the raising off.
  int RaiseTo = 0;

 private:
  Log* FLog;
  std::string FName;
};

// The form is at 100,100 and the control at 10,10 within it, so screen 115 becomes 5. The click is
// reported between the press and the release.
TEST_F(LayerTest, PressCapturesAndClickComesBeforeMouseUp) {
  Log log;
  TForm* f = MakeForm();
  auto* r = new Recorder(f, &log, "b");
  r->SetParent(f);
  r->SetBounds(10, 10, 40, 20);
  Application->InjectMouseMove(115, 115);
  Application->InjectMouseDown(mbLeft, 115, 115);
  Application->InjectMouseUp(mbLeft, 115, 115);
  Application->ProcessMessages();
  EXPECT_EQ(log.Join(), "b.enter,b.down@5:5,b.click,b.up@5:5");
  log.Clear();
  // Moves the clock past the double-click time, or the next press would be taken as the second
  // half of a double click.
  Application->AdvanceTime(1000);
  // Released outside: the capture still brings the up, with no click.
  Application->InjectMouseDown(mbLeft, 115, 115);
  // The pointer leaves the control while the button is down, so the leave comes before the
  // release. The release is still given in the control's coordinates: 400 - 110 = 290.
  Application->InjectMouseMove(400, 400);
  Application->InjectMouseUp(mbLeft, 400, 400);
  Application->ProcessMessages();
  EXPECT_EQ(log.Join(), "b.down@5:5,b.leave,b.up@290:290");
  // The release must also end the capture, or later mouse input would keep going to the old
  // control.
  EXPECT_EQ(Application->CaptureControl(), nullptr);
  delete f;
}

TEST_F(LayerTest, AnEventHandlerMayRepointItsOwnEvent) {
  // A two-step button: the first click hands OnClick to the second step, then logs.
  Log log;
  TForm* f = MakeForm();
  auto* b = new TPaintBox(f);
  b->SetParent(f);
  b->SetBounds(10, 10, 40, 20);
  std::string step1 = "step1", step2 = "step2";
  // Assigning to OnClick replaces the handler that is running, and step1 is one of its captures,
  // read only afterwards. The log is right only if the layer keeps the running handler alive until
  // it returns.
  b->OnClick = [b, &log, step1, step2](TObject*) {
    b->OnClick = [&log, step2](TObject*) { log.Add(step2); };
    log.Add(step1);
  };
  // The same demand with an empty handler put in place of the running one: step1 is read after the
  // event was cleared.
  b->OnMouseEnter = [b, &log, step1](TObject*) {
    b->OnMouseEnter = nullptr;
    log.Add("enter-" + step1);
  };
  Application->InjectClick(115, 115);
  // Keeps the two clicks apart, so that the second is a plain click and reaches the new OnClick.
  Application->AdvanceTime(1000);
  Application->InjectClick(115, 115);
  Application->ProcessMessages();
  EXPECT_EQ(log.Join(), "enter-step1,step1,step2");
  delete f;
}

TEST_F(LayerTest, DoubleClickOrder) {
  Log log;
  TForm* f = MakeForm();
  auto* r = new Recorder(f, &log, "b");
  r->SetParent(f);
  r->SetBounds(10, 10, 40, 20);
  Application->InjectMouseMove(115, 115);
  Application->ProcessMessages();
  // Drops the enter, so that the expected strings hold presses, clicks and releases alone.
  log.Clear();
  Application->InjectClick(115, 115);
  Application->ProcessMessages();
  Application->AdvanceTime(100);
  // One pixel to the side and 100 ms later still makes a double click. It reports dblclick before
  // its press and gives no second click.
  Application->InjectClick(116, 115);
  Application->ProcessMessages();
  EXPECT_EQ(log.Join(), "b.down@5:5,b.click,b.up@5:5,b.dblclick,b.down2@6:5,b.up@6:5");
  log.Clear();
  // A third press soon after is a plain press again; a late second press is too.
  Application->AdvanceTime(100);
  // The pair before has been used up, so this press starts afresh although only 100 ms have
  // passed. The one below is 600 ms later, too late to pair with it.
  Application->InjectClick(116, 115);
  Application->ProcessMessages();
  Application->AdvanceTime(600);
  Application->InjectClick(116, 115);
  Application->ProcessMessages();
  EXPECT_EQ(log.Join(), "b.down@6:5,b.click,b.up@6:5,b.down@6:5,b.click,b.up@6:5");
  delete f;
}

// On the screen the panel covers 120 to 220 across and the label 130 to 160. The pointer is over
// one control at a time: moving onto a child leaves its parent, and moving back enters the parent
// again.
TEST_F(LayerTest, EnterAndLeaveFollowThePointerOntoChildren) {
  Log log;
  TForm* f = MakeForm();
  f->OnMouseEnter = [&](TObject*) { log.Add("form.enter"); };
  f->OnMouseLeave = [&](TObject*) { log.Add("form.leave"); };
  auto* panel = new WinRecorder(f, &log, "panel");
  panel->SetParent(f);
  panel->SetBounds(20, 20, 100, 60);
  auto* child = new Recorder(f, &log, "label");
  child->SetParent(panel);
  child->SetBounds(10, 10, 30, 20);
  // SetBounds has already logged the panel's size message, which is not part of this check.
  log.Clear();
  Application->InjectMouseMove(105, 105);  // the form
  Application->InjectMouseMove(125, 125);  // the panel
  Application->InjectMouseMove(135, 135);  // the label on the panel
  Application->InjectMouseMove(125, 125);  // back on the panel
  Application->InjectMouseMove(900, 900);  // out of the window
  Application->ProcessMessages();
  EXPECT_EQ(log.Join(),
            "form.enter,form.leave,panel.enter,panel.leave,label.enter,label.leave,panel.enter,panel.leave");
  delete f;
}

// Being disabled takes presses from a control but not the hover or the hint. Both sorts are tried,
// a windowless button and a windowed field.
TEST_F(LayerTest, DisabledControlsHoverAndHintButPressesGoToTheParent) {
  Log log;
  TForm* f = MakeForm();
  f->SetShowHint(true);
  auto* panel = new WinRecorder(f, &log, "panel");
  panel->SetParent(f);
  panel->SetBounds(20, 20, 100, 60);
  panel->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
    log.Add("panel.down@" + std::to_string(x) + ":" + std::to_string(y));
  };
  auto* button = new Recorder(f, &log, "button");
  button->SetParent(panel);
  button->SetBounds(10, 10, 30, 20);
  button->SetHint(u"关闭");
  button->SetEnabled(false);
  auto* field = new WinRecorder(f, &log, "field");
  field->SetParent(f);
  field->SetBounds(150, 20, 40, 20);
  field->SetEnabled(false);
  log.Clear();
  Application->InjectMouseMove(125, 125);  // the panel
  Application->InjectMouseMove(135, 135);  // the disabled button on it
  Application->ProcessMessages();
  // The disabled button is still the control under the pointer, which is what lets its hint
  // appear.
  EXPECT_EQ(Application->MouseControl(), button);
  Application->AdvanceTime(Application->HintPause);
  ASSERT_NE(Application->HintWindow(), nullptr);
  EXPECT_TRUE(Application->HintWindow()->Visible());
  EXPECT_EQ(Application->HintWindow()->Caption(), u"关闭");
  // The press passes through to the panel and is given in the panel's coordinates: 135 - 120 = 15.
  // The panel takes the focus before it sees the press.
  Application->InjectMouseDown(mbLeft, 135, 135);
  Application->InjectMouseUp(mbLeft, 135, 135);
  Application->InjectMouseMove(255, 125);  // the disabled field
  Application->InjectMouseMove(900, 900);
  Application->ProcessMessages();
  EXPECT_EQ(log.Join(),
            "panel.enter,panel.leave,button.enter,panel.setfocus,panel.press,panel.down@15:15,button.leave,field.enter,"
            "field.leave");
  delete f;
}

// The old control must hear of its loss before the new one gains the focus, and both before the
// press, so that an edit in the first can end before the second reacts.
TEST_F(LayerTest, KillFocusComesBeforeThePressThatCausedIt) {
  Log log;
  TForm* f = MakeForm();
  auto* a = new WinRecorder(f, &log, "a");
  a->SetParent(f);
  a->SetBounds(0, 0, 50, 50);
  auto* b = new WinRecorder(f, &log, "b");
  b->SetParent(f);
  b->SetBounds(60, 0, 50, 50);
  a->SetFocus();
  // Brings the pointer onto b beforehand, so the enter falls before the log is cleared.
  Application->InjectMouseMove(170, 110);
  Application->ProcessMessages();
  log.Clear();
  Application->InjectMouseDown(mbLeft, 170, 110);
  Application->InjectMouseUp(mbLeft, 170, 110);
  Application->ProcessMessages();
  EXPECT_EQ(log.Join(), "a.killfocus,b.setfocus,b.press");
  EXPECT_TRUE(b->Focused());
  delete f;
}

// A field that, on losing the focus, frees another control, as an editor that ends an edit may.
class FreesOnKillFocus : public WinRecorder {
 public:
  using WinRecorder::WinRecorder;
  // Not owned by this class, yet deleted by it once the focus is lost. Whoever sets it must not
  // delete the control again.
  TControl* Victim = nullptr;
  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_KILLFOCUS && Victim) {
      delete Victim;
      // Cleared after the delete, so a second loss of focus does not free the same control twice.
      Victim = nullptr;
    }
    WinRecorder::Dispatch(m);
  }
};

TEST_F(LayerTest, APressWhoseWindowGoesWithTheFocusChangeIsDropped) {
  Log log;
  TForm* f = MakeForm();
  auto* a = new FreesOnKillFocus(f, &log, "a");
  a->SetParent(f);
  a->SetBounds(0, 0, 50, 50);
  // No owner, only a parent. It is freed through a's Victim and not by this test.
  auto* b = new WinRecorder(nullptr, &log, "b");
  b->SetParent(f);
  b->SetBounds(60, 0, 50, 50);
  a->Victim = b;
  a->SetFocus();
  Application->InjectMouseMove(170, 110);
  Application->ProcessMessages();
  log.Clear();
  Application->InjectMouseDown(mbLeft, 170, 110);
  Application->InjectMouseUp(mbLeft, 170, 110);
  Application->ProcessMessages();
  // b is gone before it could gain the focus, so neither its setfocus nor its press is logged. The
  // press was aimed at b before the focus change and has to be dropped rather than delivered to a
  // freed window.
  EXPECT_EQ(log.Join(), "a.killfocus");
  // Only a is left, so the freed window has also been taken out of its parent's list.
  EXPECT_EQ(f->WinControlCount(), 1);
  delete f;
}

TEST_F(LayerTest, PressOutsideAPopupTakesTheFocusBackFirst) {
  Log log;
  TForm* f = MakeForm();
  f->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { log.Add("form.press"); };
  // It has neither owner nor parent, so it stands as a window of its own beside the form and is
  // deleted separately at the end.
  auto* popup = new WinRecorder(nullptr, &log, "list");
  popup->SetVisible(false);
  popup->SetBounds(500, 500, 80, 100);
  popup->Show();
  popup->SetFocus();
  Application->ProcessMessages();
  log.Clear();
  Application->InjectMouseMove(300, 200);
  // The press lands on the form while the popup holds the focus. The popup hears of its loss
  // first, which lets a drop-down list close before the form acts.
  Application->InjectMouseDown(mbLeft, 290, 210);
  Application->ProcessMessages();
  EXPECT_EQ(log.Join(), "list.killfocus,form.press");
  Application->InjectMouseUp(mbLeft, 290, 210);
  Application->ProcessMessages();
  delete popup;
  delete f;
}

TEST_F(LayerTest, WheelGoesToTheWindowUnderThePointer) {
  Log log;
  TForm* f = MakeForm();
  auto* a = new WinRecorder(f, &log, "a");
  a->SetParent(f);
  a->SetBounds(0, 0, 50, 50);
  auto* b = new WinRecorder(f, &log, "b");
  b->SetParent(f);
  b->SetBounds(60, 0, 80, 50);
  // A child that leaves the wheel unhandled, to show that the message climbs to the parent window.
  auto* inner = new TPanel(f);  // takes no wheel of its own
  inner->SetParent(b);
  inner->SetBounds(10, 10, 30, 30);
  a->SetFocus();
  log.Clear();
  // The wheel comes where the pointer is when it turns.
  auto wheelAt = [](int x, int y, int delta) {
    Application->InjectMouseMove(x, y);
    Application->ProcessMessages();
    Application->InjectWheel(delta);
    Application->ProcessMessages();
  };
  // b covers 160 to 240 across the screen, so 210 lies on b and to the right of its child, which
  // ends at 200.
  wheelAt(100 + 60 + 50, 100 + 5, -120);  // over b, while a holds the focus
  wheelAt(100 + 60 + 15, 100 + 15, 120);  // over b's child: handed on to b
  wheelAt(100 + 100, 100 + 90, 120);      // over the form alone
  wheelAt(5000, 5000, -120);              // over no window of the program: the focus
  std::vector<std::string> wheels;
  // Focus, size and hover words are in the log too, so only the wheel entries are kept. Four turns
  // give three entries because the form, hit by the third, records nothing.
  for (const auto& s : log.items)
    if (s.find(".wheel") != std::string::npos) wheels.push_back(s);
  EXPECT_EQ(wheels, (std::vector<std::string>{"b.wheel-120", "b.wheel120", "a.wheel-120"}));
  delete f;
}

// A window over another that answers HTTRANSPARENT: the pointer reaches the one beneath.
TEST_F(LayerTest, AHitTestTransparentWindowLetsThePointerThrough) {
  class Glass : public TCustomControl {
   public:
    Glass(TComponent* o, Log* log) : TCustomControl(o), FLog(log) {}
    void Dispatch(TMessage& m) override {
      // Answered without the base class, so the hit test passes on to the window beneath, here the
      // parent a.
      if (m.Msg == WM_NCHITTEST) {
        m.Result = HTTRANSPARENT;
        return;
      }
      // Would leave a word in the log if a press or an enter reached this window after all. The
      // expected string has none.
      if (m.Msg == WM_LBUTTONDOWN || m.Msg == CM_MOUSEENTER) FLog->Add("glass");
      TCustomControl::Dispatch(m);
    }
   private:
    Log* FLog;
  };
  Log log;
  TForm* f = MakeForm();
  auto* a = new WinRecorder(f, &log, "a");
  a->SetParent(f);
  a->SetBounds(0, 0, 100, 50);
  auto* g = new Glass(f, &log);
  g->SetParent(a);
  g->SetBounds(10, 10, 40, 20);
  log.Clear();
  Application->InjectMouseMove(100 + 20, 100 + 20);
  Application->InjectMouseDown(mbLeft, 100 + 20, 100 + 20);
  Application->InjectMouseUp(mbLeft, 100 + 20, 100 + 20);
  Application->ProcessMessages();
  EXPECT_EQ(log.Join(), "a.enter,a.setfocus,a.press");
  // The transparent window is not the control under the pointer either, even though it lies on top
  // there.
  EXPECT_EQ(Application->MouseControl(), a);
  delete f;
}

TEST_F(LayerTest, SizeMessagesAreSynchronousAndMayNest) {
  Log log;
  TForm* f = MakeForm();
  auto* a = new WinRecorder(f, &log, "a");
  a->SetParent(f);
  // Set before the bounds, because the size message goes out inside SetBounds.
  a->RaiseTo = 30;
  a->SetBounds(0, 0, 50, 10);
  // No message loop has run yet, so both sizes were delivered before SetBounds returned. The outer
  // message logs 10 first, then its handler causes the inner one with 30.
  EXPECT_EQ(log.Join(), "a.size10,a.size30");
  EXPECT_EQ(a->Height(), 30);
  a->Constraints.MaxWidth = 40;
  // The constraint cuts the requested 100 down to 40.
  a->SetWidth(100);
  EXPECT_EQ(a->Width(), 40);
  delete f;
}

TEST_F(LayerTest, AlignClientFollowsTheParent) {
  TForm* f = MakeForm(300, 200);
  auto* p = new TPanel(f);
  p->SetParent(f);
  p->SetAlign(alClient);
  EXPECT_EQ(p->BoundsRect(), TRect(0, 0, 300, 200));
  auto* top = new TPanel(f);
  top->SetParent(f);
  top->SetHeight(25);
  // The top panel takes its strip first although it was added later, and the client panel moves
  // down to fill what is left, 25 to 200.
  top->SetAlign(alTop);
  EXPECT_EQ(top->BoundsRect(), TRect(0, 0, 300, 25));
  EXPECT_EQ(p->BoundsRect(), TRect(0, 25, 300, 200));
  // Resizing the form realigns its children without a further call.
  f->SetBounds(f->Left(), f->Top(), 400, 300);
  EXPECT_EQ(p->BoundsRect(), TRect(0, 25, 400, 300));
  delete f;
}

TEST_F(LayerTest, MaximizeFillsTheWorkAreaAndRestoreComesBack) {
  TForm* f = MakeForm(300, 200);
  f->SetWindowState(wsMaximized);
  EXPECT_EQ(f->BoundsRect(), Screen->WorkAreaRect());
  f->SetWindowState(wsNormal);
  // Restoring brings back the place as well as the size from before: 300 by 200 at 100,100.
  EXPECT_EQ(f->BoundsRect(), TRect(100, 100, 400, 300));
  delete f;
}

TEST_F(LayerTest, TimersFireOnTheVirtualClockAndRestartOnChange) {
  auto* t = new TTimer(nullptr);
  int fired = 0;
  t->SetInterval(200);
  t->OnTimer = [&](TObject*) { ++fired; };
  // Switching off and on starts the interval again, so the first tick is due a full 200 ms from
  // here.
  t->SetEnabled(false);
  t->SetEnabled(true);
  Application->AdvanceTime(199);
  EXPECT_EQ(fired, 0);
  Application->AdvanceTime(1);
  EXPECT_EQ(fired, 1);
  // One call may cover several periods and fires for each: 1000 / 200 = 5 more ticks, 6 in all.
  Application->AdvanceTime(1000);
  EXPECT_EQ(fired, 6);
  // 200 then 100: the change restarts the count from now.
  Application->AdvanceTime(150);
  // 150 ms of the old period have passed, already more than the new interval. The count must start
  // over, so nothing fires for another 99 ms.
  t->SetInterval(100);
  Application->AdvanceTime(99);
  EXPECT_EQ(fired, 6);
  Application->AdvanceTime(1);
  EXPECT_EQ(fired, 7);
  t->SetEnabled(false);
  Application->AdvanceTime(1000);
  EXPECT_EQ(fired, 7);
  delete t;
}

TEST_F(LayerTest, ATimerCountsFromWhenItsHandlerIsGiven) {
  auto* t = new TTimer(nullptr);
  t->SetInterval(200);
  Application->AdvanceTime(5000);  // enabled, but without a handler it does not run
  int fired = 0;
  t->OnTimer = [&](TObject*) { ++fired; };
  // The 5000 ms without a handler leave no overdue ticks behind. The first comes 200 ms after the
  // handler was given.
  Application->ProcessMessages();
  EXPECT_EQ(fired, 0);
  Application->AdvanceTime(199);
  EXPECT_EQ(fired, 0);
  Application->AdvanceTime(1);
  EXPECT_EQ(fired, 1);
  delete t;
}

TEST_F(LayerTest, ATimerMayBeFreedByItsOwnHandler) {
  struct Owner {
    TTimer* timer = nullptr;
    int ticks = 0;
  } o;
  o.timer = new TTimer(nullptr);
  o.timer->SetInterval(100);
  // Deleting the timer destroys the stored handler as well, while the two lines after it still
  // need the captured reference. The layer therefore has to hold the handler until it returns.
  o.timer->OnTimer = [&o](TObject*) {
    delete o.timer;  // the handler's own captures are read after this
    o.timer = nullptr;
    ++o.ticks;
  };
  // Long enough for three periods, but the timer is gone after the first.
  Application->AdvanceTime(300);
  EXPECT_EQ(o.ticks, 1);
  EXPECT_EQ(o.timer, nullptr);
}

TEST_F(LayerTest, OwnedComponentsGoWithTheirOwner) {
  auto* owner = new TComponent(nullptr);
  auto* t = new TTimer(owner);
  t->SetInterval(10);
  int fired = 0;
  t->OnTimer = [&](TObject*) { ++fired; };
  auto* child = new TComponent(owner);
  EXPECT_EQ(owner->ComponentCount(), 2);
  // A component freed early takes itself off its owner's list, so deleting the owner does not free
  // it again.
  delete child;
  EXPECT_EQ(owner->ComponentCount(), 1);
  delete owner;
  // Ten periods of the freed timer. A timer left registered would fire here.
  Application->AdvanceTime(100);
  EXPECT_EQ(fired, 0);
}

TEST_F(LayerTest, AChildFreedOnItsOwnLeavesItsParent) {
  TForm* f = MakeForm();
  auto* panel = new TPanel(f);
  panel->SetParent(f);
  panel->SetBounds(10, 10, 50, 30);
  // It has a parent but no owner, so only the parent's lists are at stake when it is freed.
  auto* inner = new TPanel(nullptr);
  inner->SetParent(panel);
  Application->ProcessMessages();
  delete inner;
  EXPECT_EQ(panel->ControlCount(), 0);
  EXPECT_EQ(panel->WinControlCount(), 0);
  // The form owns this panel, and freeing it first must drop it from both the owner and the
  // parent.
  delete panel;
  EXPECT_EQ(f->ControlCount(), 0);
  EXPECT_EQ(f->WinControlCount(), 0);
  f->Invalidate();
  Application->ProcessMessages();  // paints the form without them
  // The pixel lies where the panel stood, from 10,10 to 60,40, and now shows black.
  EXPECT_EQ(Argb(Application->WindowPixels(f), 20, 20), Rgb(clBlack));
  delete f;
}

TEST_F(LayerTest, ShowModalRunsUntilAResult) {
  TForm* mainForm = MakeForm();
  auto* dlg = new TForm(nullptr);
  dlg->SetBounds(0, 0, 100, 80);
  dlg->Position = poScreenCenter;
  auto* t = new TTimer(dlg);
  t->SetInterval(300);
  // The timer fires from within the modal loop: nothing here calls AdvanceTime, so the loop itself
  // has to let the clock run.
  t->OnTimer = [&](TObject*) { dlg->SetModalResult(mrOk); };
  EXPECT_EQ(dlg->ShowModal(), mrOk);
  EXPECT_FALSE(dlg->Visible());
  // The position is worked out when the dialog is shown and overrides the bounds set above: 910 on
  // a screen 1920 wide.
  EXPECT_EQ(dlg->Left(), (1920 - 100) / 2);
  // Key preview: Escape in the form's handler ends the loop; Close answers cancel.
  t->SetEnabled(false);
  dlg->KeyPreview = true;
  dlg->OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
    if (key == VK_ESCAPE) dlg->SetModalResult(mrCancel);
    if (key == 'Y') dlg->Close();
  };
  // The key is injected before the dialog is up and waits in the queue until the modal loop
  // delivers it.
  Application->InjectKeyDown(VK_ESCAPE);
  EXPECT_EQ(dlg->ShowModal(), mrCancel);
  Application->InjectKeyDown('Y');
  EXPECT_EQ(dlg->ShowModal(), mrCancel);
  // While the dialog runs, the main form takes no input.
  int pressed = 0;
  mainForm->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++pressed; };
  t->SetEnabled(true);
  // The point is on the main form and clear of the centred dialog. The click waits in the queue
  // and is met while the dialog runs, and the timer then ends the dialog.
  Application->InjectClick(105, 105);
  dlg->ShowModal();
  EXPECT_EQ(pressed, 0);
  delete dlg;
  delete mainForm;
}

TEST_F(LayerTest, ShowModalAnswersCancelWhenTheProgramEnds) {
  // The program's end cannot be undone, so it ends a child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports through its exit code: 0 if ShowModal answered mrCancel, 1 for another
  // answer.
  EXPECT_EXIT(
      {
        auto* dlg = new TForm(nullptr);
        auto* t = new TTimer(dlg);
        t->SetInterval(100);
        t->OnTimer = [](TObject*) { Application->Terminate(); };
        std::exit(dlg->ShowModal() == mrCancel ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(LayerTest, PostedMessagesCrossThreadsInOrder) {
  Log log;
  TForm* f = MakeForm();
  auto* w = new WinRecorder(f, &log, "w");
  w->SetParent(f);
  // The handle is taken on this thread, before the workers start, so they carry a plain value and
  // do not touch the control.
  HWND h = w->Handle();
  const int kThreads = 4, kEach = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([h, t] {
      // Each value packs the thread number above bit 40 and the running count below it, so the
      // third message of thread 2 is (2 << 40) | 2. A lost, doubled or swapped message shows in
      // the value.
      for (int i = 0; i < kEach; ++i)
        PostMessageA(h, WM_USER + 1, WPARAM(t), LPARAM((int64_t(t) << 40) | i));
    });
  // Joining first means all 2000 messages are in the queue before the loop runs.
  for (auto& t : threads) t.join();
  int seen = 0;
  auto* hook = new TApplicationEvents(nullptr);
  hook->OnMessage = [&](MSG& m, bool&) {
    if (m.message == WM_USER + 1) ++seen;
  };
  Application->ProcessMessages();
  ASSERT_EQ(w->Values.size(), size_t(kThreads * kEach));
  // Order is promised within one thread but not between threads, so the next expected count is
  // kept for each thread.
  std::vector<int> next(kThreads, 0);
  for (size_t i = 0; i < w->Values.size(); ++i) {
    int t = int(w->Words[i]);
    EXPECT_EQ(w->Values[i], LPARAM((int64_t(t) << 40) | next[size_t(t)]));
    ++next[size_t(t)];
  }
  EXPECT_EQ(seen, kThreads * kEach);
  // Sent messages do not pass the hooks.
  SendMessage(h, WM_USER + 1, 0, 7);
  EXPECT_EQ(seen, kThreads * kEach);
  EXPECT_EQ(w->Values.back(), 7);
  // Sent from another thread: the loop runs it and the sender gets the answer.
  LRESULT answer = -1;
  // SendMessage blocks its thread until this thread's loop has run the message. The loop must
  // therefore turn before the join, or both threads would wait for each other.
  std::thread sender([&] { answer = SendMessage(h, WM_USER + 1, 0, 99); });
  while (w->Values.back() != 99) Application->HandleMessage();
  sender.join();
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(seen, kThreads * kEach);  // not through the hooks
  delete hook;
  delete f;
}

TEST_F(LayerTest, SendFromAnotherThreadComesBackWhenTheWindowGoesAway) {
  TForm* f = MakeForm();
  auto* w = new TPanel(f);
  w->SetParent(f);
  HWND h = w->Handle();
  // Shared with the detached thread, so the promise stays alive even if this test gives up waiting
  // and returns first.
  auto answer = std::make_shared<std::promise<LRESULT>>();
  std::future<LRESULT> done = answer->get_future();
  std::thread([answer, h] { answer->set_value(SendMessage(h, WM_USER + 1, 0, 0)); }).detach();
  // PM_NOREMOVE looks at the queue without taking anything. The wait ends once something is
  // queued, and the window is then freed with the request still waiting.
  MSG peek;
  while (!PeekMessageA(&peek, 0, 0, 0, PM_NOREMOVE)) std::this_thread::yield();
  delete w;  // before the loop has run the request
  Application->ProcessMessages();
  // A sender that was never released fails the test after two seconds. Without this check get()
  // would block for good.
  ASSERT_EQ(done.wait_for(std::chrono::seconds(2)), std::future_status::ready);
  EXPECT_EQ(done.get(), 0);
  delete f;
}

TEST_F(LayerTest, HooksRunNewestFirstAndCancelStopsTheRest) {
  Log log;
  TForm* f = MakeForm();
  HWND h = f->Handle();
  auto* first = new TApplicationEvents(nullptr);
  // Owned by the form, unlike the other two, so it goes with the form and must not be deleted
  // here.
  auto* second = new TApplicationEvents(f);
  auto* third = new TApplicationEvents(nullptr);
  first->OnMessage = [&](MSG& m, bool&) { if (m.message == WM_USER + 5) log.Add("first"); };
  second->OnMessage = [&](MSG& m, bool&) {
    if (m.message == WM_USER + 5) {
      log.Add("second");
      // Stops the message before the hook created earlier sees it.
      if (m.wParam == 1) second->CancelDispatch();
    }
  };
  third->OnMessage = [&](MSG& m, bool&) {
    if (m.message == WM_USER + 5) {
      log.Add("third");
      EXPECT_EQ(m.hwnd, h);
    }
  };
  PostMessageA(h, WM_USER + 5, 0, 0);
  PostMessageA(h, WM_USER + 5, 1, 0);
  Application->ProcessMessages();
  // The message with wParam 0 passes all three, newest first. The one with wParam 1 is stopped by
  // the second hook, so "first" appears once.
  EXPECT_EQ(log.Join(), "third,second,first,third,second");
  delete first;
  delete third;
  delete f;  // owns the second
}

TEST_F(LayerTest, AKeyWhoseWindowAHookFreesGoesNoFurther) {
  Log log;
  TForm* f = MakeForm();
  auto* field = new WinRecorder(nullptr, &log, "field");
  field->SetParent(f);
  field->SetFocus();
  auto* hook = new TApplicationEvents(nullptr);
  // The hook sees the key before the focused window does and frees that window. The loop then has
  // to drop the message instead of dispatching it.
  hook->OnMessage = [&](MSG& m, bool&) {
    if (m.message == WM_KEYDOWN && field) {
      delete field;  // as a handler that closes an editor on Enter
      field = nullptr;
    }
  };
  Application->InjectKeyDown(VK_RETURN);
  Application->ProcessMessages();
  EXPECT_EQ(field, nullptr);
  EXPECT_EQ(f->WinControlCount(), 0);
  // The same for typed text: the characters after the first find no window.
  field = new WinRecorder(nullptr, &log, "field");
  field->SetParent(f);
  field->SetFocus();
  hook->OnMessage = [&](MSG& m, bool&) {
    // The second character finds field already null, so the hook does not delete it again.
    if (m.message == WM_CHAR && field) {
      delete field;
      field = nullptr;
    }
  };
  Application->InjectText("ab");
  Application->ProcessMessages();
  EXPECT_EQ(f->WinControlCount(), 0);
  delete hook;
  delete f;
}

TEST_F(LayerTest, AHookMayRepointOrFreeItselfWhileItRuns) {
  TForm* f = MakeForm();
  HWND h = f->Handle();
  std::string seen;
  auto* hook = new TApplicationEvents(nullptr);
  std::string first = "first", second = "second";
  // first is captured by value and read after the hook has been replaced, so the running handler
  // has to survive its own replacement. The second posted message meets the new one.
  hook->OnMessage = [&seen, hook, first, second](MSG& m, bool&) {
    if (m.message != WM_USER + 6) return;
    // A menu hands its hook on to another handler, then goes on with its own work.
    hook->OnMessage = [&seen, second](MSG& n, bool&) {
      if (n.message == WM_USER + 6) seen += second;
    };
    seen += first;
  };
  PostMessageA(h, WM_USER + 6, 0, 0);
  PostMessageA(h, WM_USER + 6, 0, 0);
  Application->ProcessMessages();
  EXPECT_EQ(seen, "firstsecond");
  hook->OnMessage = [&seen, hook, first](MSG& m, bool&) {
    if (m.message != WM_USER + 6) return;
    // The hook is freed here and not at the end of the test. The captures are still read on the
    // next line.
    delete hook;
    seen += first;
  };
  PostMessageA(h, WM_USER + 6, 0, 0);
  Application->ProcessMessages();
  EXPECT_EQ(seen, "firstsecondfirst");
  delete f;
}

TEST_F(LayerTest, HooksSeeThePressAddressedToTheParentWindow) {
  TForm* f = MakeForm();
  auto* panel = new TPanel(f);
  panel->SetParent(f);
  panel->SetBounds(0, 0, 100, 100);
  Log log;
  auto* btn = new Recorder(f, &log, "b");
  btn->SetParent(panel);
  btn->SetBounds(10, 10, 20, 20);
  // Starts zeroed, so a press that passes no hook leaves a null window and fails the first check.
  MSG seen{};
  auto* hook = new TApplicationEvents(nullptr);
  hook->OnMessage = [&](MSG& m, bool&) {
    if (m.message == WM_LBUTTONDOWN) seen = m;
  };
  Application->InjectClick(115, 115);
  Application->ProcessMessages();
  // A windowless control has no handle, so its press is addressed to the panel. pt stays in screen
  // coordinates, while lParam is relative to the panel: 115 - 100 = 15, not the 5 the button would
  // see.
  EXPECT_EQ(seen.hwnd, panel->Handle());
  EXPECT_EQ(seen.pt.x, 115);
  EXPECT_EQ(GET_X_LPARAM(seen.lParam), 15);
  delete hook;
  delete f;
}

TEST_F(LayerTest, HintShowsAfterThePauseAndFollowsAChangedText) {
  TForm* f = MakeForm();
  f->SetShowHint(true);
  auto* p = new TPaintBox(f);
  p->SetParent(f);
  p->SetBounds(0, 0, 50, 50);
  p->SetHint(u"点击收藏");
  Application->InjectMouseMove(110, 110);
  Application->ProcessMessages();
  // The hint window may not exist before the first hint, so both a null pointer and a hidden
  // window are accepted.
  EXPECT_TRUE(!Application->HintWindow() || !Application->HintWindow()->Visible());
  Application->AdvanceTime(Application->HintPause);
  ASSERT_NE(Application->HintWindow(), nullptr);
  EXPECT_TRUE(Application->HintWindow()->Visible());
  EXPECT_EQ(Application->HintWindow()->Caption(), u"点击收藏");
  // Twenty pixels under the pointer's 110.
  EXPECT_EQ(Application->HintWindow()->Top(), 130);  // below the pointer
  // The hint lets the pointer through: the box under it stays the control under the pointer.
  Application->InjectMouseMove(Application->HintWindow()->Left() + 2, Application->HintWindow()->Top() + 2);
  Application->InjectMouseMove(110, 110);
  Application->ProcessMessages();
  EXPECT_EQ(Application->MouseControl(), p);
  // A new text hides the hint at once, and the new one appears only after another full pause.
  p->SetHint(u"点击取消收藏");
  EXPECT_FALSE(Application->HintWindow()->Visible());
  Application->AdvanceTime(Application->HintPause);
  EXPECT_EQ(Application->HintWindow()->Caption(), u"点击取消收藏");
  Application->CancelHint();
  EXPECT_FALSE(Application->HintWindow()->Visible());
  delete f;
}

TEST_F(LayerTest, CaptionDragMovesTheWindow) {
  TForm* f = MakeForm();
  // Dispatch takes a reference it may write to, and dereferencing the temporary pointer supplies
  // one that lives until the statement ends. The message is zeroed.
  f->Dispatch(*std::make_unique<TMessage>());  // nothing happens for message 0
  auto* hit = new TApplicationEvents(nullptr);
  struct CaptionForm : TForm {
    using TForm::TForm;
    // The base class answers first, and only plain client hits are reclassified. Hit-test
    // coordinates are on the screen, hence the comparison with Top() and Left(). The top 24 rows
    // act as a caption and the last 4 pixels of the lower right corner as a sizing grip.
    void Dispatch(TMessage& m) override {
      TForm::Dispatch(m);
      if (m.Msg == WM_NCHITTEST && m.Result == HTCLIENT && GET_Y_LPARAM(m.LParam) < Top() + 24) m.Result = HTCAPTION;
      if (m.Msg == WM_NCHITTEST && m.Result == HTCLIENT && GET_X_LPARAM(m.LParam) >= Left() + Width() - 4 &&
          GET_Y_LPARAM(m.LParam) >= Top() + Height() - 4)
        m.Result = HTBOTTOMRIGHT;
    }
  };
  auto* c = new CaptionForm(nullptr);
  c->SetBounds(300, 300, 100, 100);
  c->Show();
  Application->InjectMouseMove(310, 310);
  Application->InjectMouseDown(mbLeft, 310, 310);
  // The drag covers 40 across and 20 down, which takes the window from 300,300 to 340,320.
  Application->InjectMouseMove(350, 330);
  Application->InjectMouseUp(mbLeft, 350, 330);
  Application->ProcessMessages();
  EXPECT_EQ(c->Left(), 340);
  EXPECT_EQ(c->Top(), 320);
  // The corner sizes the window, within its constraints.
  c->Constraints.MinWidth = 80;
  Application->InjectMouseMove(438, 418);
  Application->InjectMouseDown(mbLeft, 438, 418);
  Application->InjectMouseMove(468, 398);
  // From the press at 438,418 the pointer ends 60 to the left and 10 down. A width of 40 is held
  // at the minimum of 80 and the height becomes 110, so the edges are 420 and 430. The earlier
  // stop at 468,398 leaves no trace.
  Application->InjectMouseMove(378, 428);
  Application->InjectMouseUp(mbLeft, 378, 428);
  Application->ProcessMessages();
  EXPECT_EQ(c->BoundsRect(), TRect(340, 320, 420, 430));
  delete hit;
  delete c;
  delete f;
}

// An exception out of a handler is told in the layer's box (its text, the application's title)
// and the loop goes on: the next message is still delivered.
TEST_F(LayerTest, AnExceptionOutOfAHandlerIsShownAndTheLoopGoesOn) {
  TForm* f = MakeForm();
  Log log;
  // A window without a control, whose messages go straight to this handler. The first message
  // throws and the second only logs.
  HWND h = AllocateHWnd([&](TMessage& m) {
    if (m.Msg == WM_USER + 1) throw std::runtime_error("读取失败");
    if (m.Msg == WM_USER + 2) log.Add("second");
  });
  Application->Title = u"Harmora专业版";
  // The box closes from the keyboard, as a person would close it.
  Application->OnIdle = [&](TObject*) {
    for (TWinControl* w : Application->TopWindows()) {
      auto* box = dynamic_cast<TCustomForm*>(w);
      // Skips the test's own form and hidden windows, so what remains is the message box.
      if (!box || box == f || !box->Visible()) continue;
      std::string texts;
      // Joins the captions in the order of the box's controls, the text before the button.
      for (int i = 0; i < box->ControlCount(); ++i) texts += vcl::ToUtf8(box->Controls(i)->Caption()) + "|";
      log.Add("box:" + vcl::ToUtf8(box->Caption()) + ":" + texts);
      Application->InjectKeyDown(VK_RETURN);
      Application->InjectKeyUp(VK_RETURN);
    }
  };
  PostMessage(h, WM_USER + 1, 0, 0);
  PostMessage(h, WM_USER + 2, 0, 0);
  // Bounded at 20 turns, so a box that never appears fails the test instead of hanging it.
  for (int i = 0; i < 20 && log.items.size() < 2; ++i) Application->HandleMessage();
  // The handler refers to locals of this test, and Application outlives them.
  Application->OnIdle = nullptr;
  // The box's own loop delivers the next message while it is up.
  EXPECT_EQ(log.Join(), "second,box:Harmora专业版:读取失败.|确定|");
  // With OnException set, the handler has it instead of the box.
  std::string seen;
  Application->OnException = [&](TObject*, const std::exception& e) { seen = e.what(); };
  // The exception is thrown inside ProcessMessages and must not escape from it. It ends in the
  // handler above.
  PostMessage(h, WM_USER + 1, 0, 0);
  Application->ProcessMessages();
  EXPECT_EQ(seen, "读取失败");
  Application->OnException = nullptr;
  DeallocateHWnd(h);
  delete f;
}

}  // namespace

namespace {

TEST_F(LayerTest, BringToFrontAndSendToBackKeepTheParent) {
  TForm* f = MakeForm();
  auto* a = new TPanel(f);
  a->SetParent(f);
  auto* b = new TPanel(f);
  b->SetParent(f);
  auto* g1 = new TLabel(f);
  g1->SetParent(f);
  auto* g2 = new TLabel(f);
  g2->SetParent(f);
  a->BringToFront();
  EXPECT_EQ(a->Parent(), f);
  // Controls lists the windowless children before the windowed ones, so a ends at index 3 of 4,
  // after g1, g2 and b.
  EXPECT_EQ(f->Controls(f->ControlCount() - 1), a) << "a window comes last";
  g1->BringToFront();
  EXPECT_EQ(g1->Parent(), f);
  // The front of the windowless group is index 1, behind both windows, since g1 can pass g2 but
  // not a panel.
  EXPECT_EQ(f->Controls(1), g1);
  g1->SendToBack();
  EXPECT_EQ(g1->Parent(), f);
  EXPECT_EQ(f->Controls(0), g1);
  EXPECT_EQ(f->ControlCount(), 4);
  delete f;
}

// Sending a control to the back or bringing it to the front reorders it among its siblings of
// its own sort and leaves it in its parent with the focus where it was.
TEST_F(LayerTest, ZOrderDecidesWhichOfTwoOverlappingControlsTakesThePress) {
  Log log;
  TForm* f = MakeForm();
  auto* a = new Recorder(f, &log, "a");
  auto* b = new Recorder(f, &log, "b");
  auto* x = new WinRecorder(f, &log, "x");
  auto* y = new WinRecorder(f, &log, "y");
  // Both pairs cover the same area, so only the order can decide who is hit. The one given its
  // parent last starts on top.
  for (TControl* c : std::initializer_list<TControl*>{a, b}) {
    c->SetParent(f);
    c->SetBounds(10, 10, 40, 40);
  }
  for (TWinControl* c : {x, y}) {
    c->SetParent(f);
    c->SetBounds(100, 10, 40, 40);
  }
  Application->ProcessMessages();
  // Returns the whole log of one click, hover and focus words included, so the checks below look
  // for a single word in it.
  auto press = [&](int px) {
    Application->AdvanceTime(2000);  // no double click
    log.Clear();
    TPoint p = f->ClientToScreen(TPoint(px, 20));
    Application->InjectClick(p.X, p.Y);
    Application->ProcessMessages();
    return log.Join();
  };
  EXPECT_NE(press(20).find("b.click"), std::string::npos);
  b->SendToBack();
  EXPECT_EQ(b->Parent(), f);
  EXPECT_NE(press(20).find("a.click"), std::string::npos);
  b->BringToFront();
  EXPECT_NE(press(20).find("b.click"), std::string::npos);
  EXPECT_EQ(f->ControlCount(), 4);
  x->SetFocus();
  // The press also moves the focus from x to y, which the check after the reordering relies on.
  EXPECT_NE(press(110).find("y.press"), std::string::npos);
  y->SendToBack();
  EXPECT_EQ(y->Parent(), f);
  // The focus must survive the move. Taking the window out of its parent and putting it back would
  // be likely to lose it.
  EXPECT_TRUE(y->Focused());
  EXPECT_NE(press(110).find("x.press"), std::string::npos);
  delete f;
}

}  // namespace
