// The style rating bubble, headless: the current rating as a number and stars, the previews
// under the mouse and the leave rule, a click that enables the submit, the keys, both bubble
// shapes, and a submitted rating read back from the local service.
#include <thread>

#include "OnlineFixture.h"
#include "ScoreFormUnit.h"

namespace {

using namespace onlinetest;

// Drives a rating bubble over the main window with injected mouse moves, clicks and keys, then
// reads its state back from the lit stars and captions. Ratings are whole hundredths, so 855
// stands for 8.55, and -1 means none given yet. Open builds and shows the bubble with no rating of
// the user's own, and the tests move, click or press and compare the row. An event has to be
// injected and the queue processed before the result is read. The last test sends the clicked
// rating through a local service and shows the answer in the same bubble.
class ScoreTest : public OnlineTest {
 protected:
  void TearDown() override {
    delete form;
    OnlineTest::TearDown();
  }
  // Overwrites form without freeing an earlier bubble, so a test that opens twice deletes the
  // first one itself.
  TScoreForm* Open(bool pointerUp = true) {
    form = new TScoreForm(main);
    form->SetBubbleShape(pointerUp);
    form->SetBounds(300, 200, form->Width(), form->Height());
    form->SetStyleScore("清晨的吉他", 855);
    form->SetMyScore(-1, true);
    form->Show();
    Application->ProcessMessages();
    return form;
  }
  int LitMine() const {
    int n = 0;
    for (int k = 1; k <= 10; ++k) n += form->StarLit(form->MyStar(k));
    return n;
  }
  // Written as a string so that a gap shows, which the count from LitMine would hide: a rating of
  // three gives "***.......".
  std::string MyRow() const {
    std::string row;
    for (int k = 1; k <= 10; ++k) row += form->StarLit(form->MyStar(k)) ? '*' : '.';
    return row;
  }
  // Takes x and y relative to the control, and processes the queue so that the hover has taken
  // effect when it returns.
  static void MoveTo(TControl* c, int x, int y) {
    TPoint p = c->ClientToScreen(TPoint(x, y));
    Application->InjectMouseMove(p.X, p.Y);
    Application->ProcessMessages();
  }
  TScoreForm* form = nullptr;
};

TEST_F(ScoreTest, TheCurrentRatingAsNumberAndStars) {
  Open();
  // The text rounds to tenths, half up: 855 gives 8.6 and 854 gives 8.5. The stars round the score
  // itself, not the text: 949 shows 9.5 but lights 9, and 149 shows 1.5 but lights 1.
  struct Case {
    int score;
    const char16_t* text;
    int lit;
  } cases[] = {{1000, u"10.0", 10}, {949, u"9.5", 9}, {856, u"8.6", 9}, {855, u"8.6", 9},
               {854, u"8.5", 9},    {0, u"0.0", 0},   {149, u"1.5", 1}};
  for (const Case& c : cases) {
    form->SetStyleScore("x", c.score);
    EXPECT_EQ(form->m_NetScore->Caption(), c.text) << c.score;
    int lit = 0;
    for (int n = 1; n <= 10; ++n) lit += form->StarLit(form->NetStar(n));
    EXPECT_EQ(lit, c.lit) << c.score;
    // The count alone would pass with a gap in the row, so this also checks that the lit stars are
    // the first ones.
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(form->StarLit(form->NetStar(n)), n <= c.lit) << c.score << " " << n;
  }
  EXPECT_EQ(form->m_StyleName->Caption(), u"x");
  EXPECT_EQ(form->NetStar(1)->Width(), 21);
  EXPECT_EQ(form->MyStar(10)->Left(), 278);
  EXPECT_EQ(form->MyStar(10)->Top(), 63);
}

TEST_F(ScoreTest, HoverPreviewsAndLeavingTheRowRestores) {
  Open();
  EXPECT_FALSE(form->m_MyScore->Visible());
  EXPECT_EQ(LitMine(), 0);
  MoveTo(form->MyStar(7), 10, 10);
  EXPECT_EQ(MyRow(), "*******...");
  EXPECT_EQ(form->m_MyScore->Caption(), u"7");
  EXPECT_TRUE(form->m_MyScore->Visible());
  MoveTo(form->MyStar(3), 10, 10);
  EXPECT_EQ(MyRow(), "***.......");
  // From one star to the next inside the row: no return to the kept rating on the way.
  MoveTo(form->MyStar(4), 10, 10);
  EXPECT_EQ(MyRow(), "****......");
  // This point is in the bubble but off the row of stars. With -1 kept, leaving the row clears
  // both the stars and the number.
  MoveTo(form, 20, 110);
  EXPECT_EQ(MyRow(), "..........");
  EXPECT_FALSE(form->m_MyScore->Visible());
  // An earlier rating is the kept one.
  form->SetMyScore(600, true);
  // A preview may light fewer stars than the kept 600; leaving brings the six back.
  MoveTo(form->MyStar(2), 10, 10);
  EXPECT_EQ(MyRow(), "**........");
  MoveTo(form, 20, 110);
  EXPECT_EQ(MyRow(), "******....");
  EXPECT_FALSE(form->m_btnOk->Enabled());  // an earlier rating enables nothing
}

TEST_F(ScoreTest, AClickKeepsTheRatingAndEnablesTheSubmit) {
  Open();
  // Enter and Space do nothing before a star was clicked.
  for (WORD k : {WORD(VK_RETURN), WORD(VK_SPACE)}) {
    PressKey(k);
    Application->ProcessMessages();
    EXPECT_EQ(form->ModalResult(), mrNone);
  }
  MoveTo(form->MyStar(4), 10, 10);
  TPoint p = form->MyStar(4)->ClientToScreen(TPoint(10, 10));
  Application->InjectClick(p.X, p.Y);
  Application->ProcessMessages();
  // Star n stands for n times 100, so the fourth gives 400.
  EXPECT_EQ(form->MyScore, 400);
  EXPECT_TRUE(form->m_btnOk->Enabled());
  MoveTo(form, 20, 110);
  EXPECT_EQ(MyRow(), "****......");
  for (WORD k : {WORD(VK_RETURN), WORD(VK_SPACE)}) {
    // Cleared before each key, or the mrOk left by Enter would hide a Space that does nothing.
    form->SetModalResult(mrNone);
    PressKey(k);
    Application->ProcessMessages();
    EXPECT_EQ(form->ModalResult(), mrOk);
  }
  form->SetModalResult(mrNone);
  PressKey(VK_ESCAPE);
  Application->ProcessMessages();
  EXPECT_EQ(form->ModalResult(), mrCancel);
}

TEST_F(ScoreTest, BothBubbleShapesClipAndLetPressesThrough) {
  int mainPresses = 0;
  main->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++mainPresses; };
  struct Case {
    bool up;
    // The two shapes mirror each other top to bottom: row 2 becomes 122 and row 5 becomes 119,
    // each pair adding up to 124. At the pointer's row, column 305 is within the polygon and
    // column 320 beside it.
    TPoint inside, outside;  // pixels of the bubble
  } cases[] = {{true, TPoint(305, 2), TPoint(320, 2)}, {false, TPoint(305, 122), TPoint(320, 122)}};
  for (const Case& c : cases) {
    delete form;
    form = nullptr;
    Open(c.up);
    Application->PaintAll();
    auto s = Application->WindowPixels(form);
    EXPECT_EQ(Argb(s, c.inside.X, c.inside.Y), 0x272A2Fu) << c.up;  // 0x2F2A27 as red, green, blue
    EXPECT_NE(Argb(s, c.outside.X, c.outside.Y), 0x272A2Fu) << c.up;
    // The outline: the rectangle's frame, open under the pointer.
    EXPECT_EQ(Argb(s, 100, c.up ? 5 : 119), 0x646C77u) << c.up;
    EXPECT_EQ(Argb(s, 306, c.up ? 5 : 119), 0x272A2Fu) << c.up;
    EXPECT_EQ(Argb(s, 0, 60), 0x646C77u) << c.up;
    // A press inside is the bubble's; one outside the polygon reaches the window beneath.
    int before = mainPresses;
    TPoint in = form->ClientToScreen(TPoint(150, 100));
    Application->InjectClick(in.X, in.Y);
    Application->ProcessMessages();
    EXPECT_EQ(mainPresses, before) << c.up;
    TPoint out = form->ClientToScreen(c.outside);
    Application->InjectClick(out.X, out.Y);
    Application->ProcessMessages();
    EXPECT_EQ(mainPresses, before + 1) << c.up;
  }
}

TEST_F(ScoreTest, ASubmittedRatingIsReadBack) {
  // Declared before the client, so it is destroyed after it and the service is still there while
  // the client shuts down.
  LocalService svc({"--user", "alice:secret:Alice"});
  BoundClient client;
  ASSERT_TRUE(client.Bound());
  fs::create_directories(home.path + "/client");
  ASSERT_EQ(client.Start(main->Handle(), svc, home.path + "/client"), 0);
  hm::CopyToField(UserAccount.userName, sizeof UserAccount.userName, "alice");
  hm::CopyToField(UserAccount.password, sizeof UserAccount.password, "secret");
  int32_t login = -1;
  // Login can fail while the client is still starting, so it is tried up to 100 times with 10 ms
  // between. The last result stays in login for the assertion below.
  for (int i = 0; i < 100 && (login = CS_Login(&UserAccount, true)) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(login, 0);
  Open();
  TPoint p = form->MyStar(9)->ClientToScreen(TPoint(10, 10));
  Application->InjectMouseMove(p.X, p.Y);
  Application->InjectClick(p.X, p.Y);
  Application->ProcessMessages();
  int32_t mine = form->MyScore, all = 0;
  EXPECT_EQ(CS_StyleScore(UserAccount.userId, 1001, 1, &mine, &all), 0);
  // The own rating goes in and comes out through the same variable. The call above stored 900;
  // passing -1 stores nothing and fetches what the service holds.
  mine = -1;
  EXPECT_EQ(CS_StyleScore(UserAccount.userId, 1001, 1, &mine, &all), 0);
  EXPECT_EQ(mine, 900);
  // With one rating given, the overall score equals it.
  EXPECT_EQ(all, 900);
  form->SetStyleScore("x", all);
  form->SetMyScore(mine, true);
  EXPECT_EQ(form->m_NetScore->Caption(), u"9.0");
  EXPECT_EQ(MyRow(), "*********.");
}

}  // namespace
