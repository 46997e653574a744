// Finding another program's window by its title and bringing it forward, under a private X
// server (skipped where Xvfb is missing): with no window manager (the window is mapped and
// raised) and with one (the request goes to it); headless, only the program's own windows.
#include "OtherProgramWindows.h"
#include "RealScreen.h"
#include "WindowTestSupport.h"

namespace {

constexpr HWND kOther = HWND(1) << 62;

TEST_F(LayerTest, HeadlessOnlyTheProgramsOwnWindowsAreFound) {
  EXPECT_EQ(FindWindowByTitlePart(u"RUZudManual"), HWND(0));
  auto* f = MakeForm();
  f->SetCaption(u"帮助 RUZudManual.chm");
  EXPECT_EQ(FindWindowByTitlePart(u"RUZudManual"), f->Handle());
  UnicodeString exact = u"帮助 RUZudManual.chm", part = u"RUZudManual";
  EXPECT_EQ(FindWindow(nullptr, &exact), f->Handle());
  EXPECT_EQ(FindWindow(nullptr, &part), HWND(0));
  delete f;
}

TEST_F(LayerTest, AnotherProgramsWindowIsFoundByTitleAndRestored) {
  hmtest::PrivateXServer x;
  std::string why = hmtest::StartRealScreen(x);
  if (!why.empty()) GTEST_SKIP() << why;
  {
    hmtest::OtherProgramWindows other;
    ASSERT_TRUE(other.Opened());
    unsigned long manual = other.MakeWindow("RUZudManual.chm - 帮助", true);
    other.MakeWindow("Another program", false);

    // No window manager: the root's windows, mapped and raised when asked.
    HWND h = FindWindowByTitlePart(u"RUZudManual");
    ASSERT_NE(h, HWND(0));
    EXPECT_EQ(h, kOther | HWND(manual));
    UnicodeString exact = u"RUZudManual.chm - 帮助", part = u"RUZudManual.chm";
    EXPECT_EQ(FindWindow(nullptr, &exact), h);
    EXPECT_EQ(FindWindow(nullptr, &part), HWND(0));
    UnicodeString cls = u"TForm";
    EXPECT_EQ(FindWindow(&cls, &exact), HWND(0));  // other programs have no class of ours
    EXPECT_FALSE(other.Viewable(manual));
    ShowWindow(h, SW_HIDE);
    EXPECT_FALSE(other.Viewable(manual));
    ShowWindow(h, SW_RESTORE);
    EXPECT_TRUE(other.Viewable(manual));

    // With a manager: only its client list counts, titled by WM_NAME here, and the request is
    // its to answer.
    unsigned long listed = other.MakeWindow("Help - RUZudManual.chm", false);
    other.ActAsWindowManager(listed);
    HWND l = FindWindowByTitlePart(u"RUZudManual");
    EXPECT_EQ(l, kOther | HWND(listed));
    ShowWindow(l, SW_RESTORE);
    EXPECT_EQ(other.WaitForActivation(listed, 2000), 2);
  }
  Application->SetBackend(vcl::CreateHeadlessBackend());
}

}  // namespace
