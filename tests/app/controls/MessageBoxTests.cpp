// The message box: what each flag shows, its keys inside the modal loop, the title, a second
// call while it shows, and a long message clipped.
#include "ControlsFixture.h"
#include "MessageFormUnit.h"
#include "Neighbours.h"

namespace {

// Wraps a full press and release as a step. The key code is captured by value, so the step can run
// long after this call has returned.
std::function<void()> Key(WORD k) {
  return [k] {
    Application->InjectKeyDown(k);
    Application->InjectKeyUp(k);
  };
}

// Gives each test a newly made message box, so a tick or a caption left by one test cannot reach
// the next. Look stores its findings in the members, and the test compares them once the box has
// closed.
class MessageBoxTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    neighbours::Reset();
    MessageForm = new TMessageForm(Application);
  }
  // The box goes before the base fixture is torn down, the reverse of SetUp. The global is cleared
  // so that later code testing it for null does not meet a deleted form.
  void TearDown() override {
    delete MessageForm;
    MessageForm = nullptr;
    ControlsTest::TearDown();
  }
  // What was visible while the box showed, read by a step.
  std::function<void()> Look() {
    // Returns a step instead of reading at once, because the controls have to be examined while
    // the modal loop runs. Each run clears the earlier text, so the last look wins.
    return [this] {
      TMessageForm* m = MessageForm;
      seen.clear();
      // Builds entries of name@left joined by commas, in the order of this table and not by
      // position on screen. A Yes/No question gives "question@7,yes@105,no@163".
      for (auto [c, name] : std::initializer_list<std::pair<TControl*, const char*>>{
               {m->m_iconError, "error"}, {m->m_iconQuestion, "question"}, {m->m_iconInformation, "information"},
               {m->m_btnYes, "yes"}, {m->m_btnOk, "ok"}, {m->m_btnNo, "no"}, {m->m_btnCancel, "cancel"},
               {m->m_pbCheck, "check"}})
        if (c->Visible()) seen += std::string(seen.empty() ? "" : ",") + name + "@" + std::to_string(c->Left());
      title = vcl::ToUtf8(m->m_panGeneral->Caption());
      stillShowing = m->Visible();
    };
  }
  std::string seen, title;
  bool stillShowing = false;
};

// Checks the box before any call has arranged it. ShowMessageBox moves the buttons: No starts at
// 169 here, but stands at 163 for flags 0x24 and at 134 for 0x23.
TEST_F(MessageBoxTest, TheLayoutAsStreamedIn) {
  TMessageForm* m = MessageForm;
  EXPECT_EQ(m->ClientWidth(), 314);
  EXPECT_EQ(m->ClientHeight(), 140);
  EXPECT_TRUE(m->KeyPreview);
  EXPECT_EQ(m->Font()->Color(), TColor(1518396));
  EXPECT_EQ(m->m_panGeneral->Parent(), m);
  EXPECT_EQ(m->m_panGeneral->BoundsRect(), TRect(0, 0, 314, 140));
  EXPECT_EQ(m->m_lblMessage->BoundsRect(), TRect(23, 34, 296, 99));
  EXPECT_TRUE(m->m_lblMessage->Transparent());
  EXPECT_EQ(m->m_iconQuestion->BoundsRect(), TRect(7, 6, 35, 34));
  EXPECT_EQ(m->m_btnNo->BoundsRect(), TRect(169, 105, 221, 132));
  EXPECT_EQ(m->m_btnCancel->ModalResult, mrCancel);
  EXPECT_EQ(m->m_pbCheck->BoundsRect(), TRect(13, 109, 91, 122));
  EXPECT_EQ(m->m_pbCheck->GetCaption(), u"不再提示");
  EXPECT_EQ(m->m_pbCheck->BoxColor(), TColor(3355443));
  EXPECT_FALSE(m->m_pbCheck->AutoBox);
  EXPECT_EQ(m->m_btnYes->Canvas()->Font()->Size(), 9);
}

// The low hex digit of the flags chooses the buttons and the next one the icon. Neighbouring
// buttons stand 58 pixels apart: two at 105 and 163, three at 76, 134 and 192. The results are 1
// for OK, 2 for Cancel, 6 for Yes and 7 for No.
TEST_F(MessageBoxTest, FlagsChooseIconButtonsAndKeys) {
  struct Case {
    uint32_t flags;
    std::vector<WORD> keys;  // the last one ends the box
    std::string shown;
    int result;
  } cases[] = {
      {0x10, {VK_RETURN}, "error@6,ok@137", 1},
      {0x24, {VK_ESCAPE, VK_RETURN}, "question@7,yes@105,no@163", 6},
      {0x24, {'N'}, "question@7,yes@105,no@163", 7},
      {0x23, {VK_ESCAPE}, "question@7,yes@76,no@134,cancel@192", 2},
      {0x23, {VK_SPACE}, "question@7,yes@76,no@134,cancel@192", 6},
      {0x40, {'Y', VK_RETURN}, "information@6,ok@137", 1},
      {0x21, {VK_SPACE}, "question@7,ok@105,cancel@163", 1},
      {0x07, {VK_RETURN}, "ok@137", 1},  // a button value no caller passes: OK alone
  };
  for (const Case& c : cases) {
    std::string after;
    std::vector<std::function<void()>> steps;
    // Sends all keys but the last, notes whether the box is still up, and only then sends the
    // last. For 0x24 with Escape and Return, Escape finds no Cancel button, the box stays, and
    // Return answers 6. With a single key the second step sends nothing.
    TimerSteps script({Look(), [&] {
                     for (size_t i = 0; i + 1 < c.keys.size(); ++i) Key(c.keys[i])();
                   },
                   [&] { after = MessageForm->Visible() ? "showing" : "closed"; }, Key(c.keys.back())});
    int r = MessageForm->ShowMessageBox(u"要保存工程吗？", c.flags, u"哈摩拉");
    EXPECT_EQ(r, c.result) << std::hex << c.flags;
    EXPECT_EQ(seen, c.shown) << std::hex << c.flags;
    EXPECT_EQ(after, "showing") << "a key whose button is hidden ends nothing";
    EXPECT_EQ(title, "哈摩拉");
    EXPECT_FALSE(MessageForm->Visible());
  }
}

TEST_F(MessageBoxTest, ACheckBoxCallAndTheDefaultTitle) {
  TMessageForm* m = MessageForm;
  m->m_pbCheck->SetChecked(true);
  TimerSteps s1({Look(), [m] { m->m_pbCheck->SetChecked(true); }, Key(VK_RETURN)});
  EXPECT_EQ(m->ShowMessageBox(u"已自动保存。", 0x240, u""), 1);
  EXPECT_EQ(seen, "information@6,ok@137,check@13");
  EXPECT_EQ(title, "提示");
  EXPECT_TRUE(m->m_pbCheck->Checked());  // the caller reads what the user left
  // 0x100 checks it, 0 hides it, another value shows it as it was left.
  TimerSteps s2({Look(), Key(VK_RETURN)});
  // Cleared first, so the tick found after the next call can only come from the 0x100 in its
  // flags.
  m->m_pbCheck->SetChecked(false);
  m->ShowMessageBox(u"x", 0x140, u"");
  EXPECT_TRUE(m->m_pbCheck->Checked());
  TimerSteps s3({Look(), Key(VK_RETURN)});
  m->ShowMessageBox(u"x", 0x40, u"");
  EXPECT_EQ(seen, "information@6,ok@137");
  // The tick set by the 0x140 call has to survive the 0x40 call, which merely hides the check box.
  // 0x340 then shows it still ticked.
  TimerSteps s4({Look(), Key(VK_RETURN)});
  m->ShowMessageBox(u"x", 0x340, u"");
  EXPECT_EQ(seen, "information@6,ok@137,check@13");
  EXPECT_TRUE(m->m_pbCheck->Checked());
}

// The second call is made from a step, inside the first call's loop. It has to return -1 at once
// and leave the message, title, icon and buttons of the first untouched. Since second starts at 0,
// the -1 must come from the call.
TEST_F(MessageBoxTest, ASecondCallWhileShowingAnswersMinusOne) {
  TMessageForm* m = MessageForm;
  int second = 0;
  UnicodeString textDuring;
  TimerSteps s({[&] {
              second = m->ShowMessageBox(u"第二条", 0x10, u"第二");
              textDuring = m->m_lblMessage->Caption();
            },
            Look(), Key(VK_RETURN)});
  EXPECT_EQ(m->ShowMessageBox(u"第一条", 0x40, u"第一"), 1);
  EXPECT_EQ(second, -1);
  EXPECT_EQ(textDuring, u"第一条");
  EXPECT_EQ(title, "第一");
  EXPECT_EQ(seen, "information@6,ok@137");
}

TEST_F(MessageBoxTest, AClickOnAButtonAnswersItsResult) {
  TMessageForm* m = MessageForm;
  TimerSteps s({[m] {
    // The point is worked out inside the step, because the flags have moved the button from its
    // streamed place by then.
    TPoint p = m->m_btnNo->ClientToScreen(TPoint(20, 10));
    Application->InjectMouseMove(p.X, p.Y);
    Application->InjectClick(p.X, p.Y);
  }});
  EXPECT_EQ(m->ShowMessageBox(u"删除这个风格吗？", 0x24, u""), 7);
}

TEST_F(MessageBoxTest, IconTextAndALongMessageClippedByPixels) {
  TMessageForm* m = MessageForm;
  UnicodeString longText;
  // Forty repeats of 12 characters make 480, far more than the label of 273 by 65 pixels can hold.
  for (int i = 0; i < 40; ++i) longText += u"这是一段很长的消息文字，";
  TColor face = 0x004D4641, ink = 12429980;
  bool iconShown = false, inkInside = false, clean = true;
  TimerSteps s({[&] {
              // Painting comes first, so the pixels read below belong to the message now showing.
              Application->PaintAll();
              // The cross has its own colours at the icon's place.
              iconShown = PixelOf(m->m_panGeneral, 20, 20) != face;
              inkInside = InkedWith(m->m_panGeneral, TRect(23, 34, 296, 99), face, ink);
              // Nothing of the text beneath the label or beside it.
              for (int y = 99; y < 105 && clean; ++y)
                for (int x = 23; x < 296; ++x)
                  if (PixelOf(m->m_panGeneral, x, y) != face) clean = false;
              for (int y = 34; y < 99 && clean; ++y)
                for (int x : {21, 22, 296, 297})
                  if (PixelOf(m->m_panGeneral, x, y) != face) clean = false;
            },
            Key(VK_RETURN)});
  EXPECT_EQ(m->ShowMessageBox(longText, 0x10, u""), 1);
  EXPECT_TRUE(iconShown);
  EXPECT_TRUE(inkInside);
  EXPECT_TRUE(clean) << "the long message runs outside its label";
  EXPECT_EQ(m->ClientWidth(), 314);
  EXPECT_EQ(m->ClientHeight(), 140);
}

TEST_F(MessageBoxTest, TheTopBandDragsTheBox) {
  TMessageForm* m = MessageForm;
  int left = 0, top = 0;
  // The press lands 10 pixels down, inside the band that acts as a caption. The pointer then goes
  // from 150, 10 to 190, 40 relative to the box, a move of 40 across and 30 down.
  TimerSteps s({[&] {
              left = m->Left();
              top = m->Top();
              Application->InjectMouseMove(left + 150, top + 10);
              Application->InjectMouseDown(mbLeft, left + 150, top + 10);
              Application->InjectMouseMove(left + 190, top + 40);
              Application->InjectMouseUp(mbLeft, left + 190, top + 40);
            },
            [&] {
              // The variables held the starting position until now; from here they hold the
              // distance moved.
              left = m->Left() - left;
              top = m->Top() - top;
            },
            Key(VK_RETURN)});
  m->ShowMessageBox(u"拖动", 0, u"");
  EXPECT_EQ(left, 40);
  EXPECT_EQ(top, 30);
  // The hit test turns the client area's top 24 pixels into the caption.
  EXPECT_EQ(m->Perform(WM_NCHITTEST, 0, MAKELPARAM(m->Left() + 100, m->Top() + 23)), HTCAPTION);
  // The message carries screen coordinates, hence the added Left and Top. Row 23 is the last of
  // the band and row 24 the first that is ordinary client area.
  EXPECT_EQ(m->Perform(WM_NCHITTEST, 0, MAKELPARAM(m->Left() + 100, m->Top() + 24)), HTCLIENT);
}

}  // namespace
