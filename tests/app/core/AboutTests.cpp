// The About dialog: its texts from the version, the style counts and the service address, the
// link, the keys that close it and the strip that drags it.
#include <cstring>

#include "AboutFormUnit.h"
#include "CoreFixture.h"

namespace {

// The dialog is built against faked surroundings: this function supplies the style counts, the
// fixture sets the service address, and a recording launcher takes the place of the shell. These
// are globals, so the fixture installs them before each test and resets them afterwards. The tests
// then read the labels, click the link, send keys from the idle handler of a modal run, or ask the
// form directly what lies under a point.
int StyleNums(int32_t* published, int32_t* downloaded, int32_t* shared, int32_t* local) {
  *published = 120;
  *downloaded = 37;
  *shared = 5;
  *local = 2;
  return 0;
}

class AboutTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    core::CS_GetStyleNumsEx = StyleNums;
    std::strcpy(core::ServiceAddress, "http://127.0.0.1:12071");
  }
  void TearDown() override {
    core::CS_GetStyleNumsEx = nullptr;
    core::ServiceAddress[0] = 0;
    core::VersionText = "0.0.0.0";
    // The launcher's context points at a vector local to the test, so it must not stay registered
    // after the test ends.
    SetShellLauncher(nullptr, nullptr);
    LayerTest::TearDown();
  }
};

TEST_F(AboutTest, ShowsTheVersionItsKindTheStyleCountsAndTheAddress) {
  struct Case {
    const char* version;
    const char16_t* kind;
  } cases[] = {{"0.9.1.3", u"测试版"}, {"1.0.0.611", u"正式版"}, {"5.7.0.0", u"正式版"}};
  for (const Case& c : cases) {
    // The version has to be set before the form is constructed, because the labels are read
    // straight after that.
    core::VersionText = c.version;
    TAboutForm f(nullptr);
    EXPECT_EQ(f.Width(), 325);
    EXPECT_EQ(f.Height(), 176);
    EXPECT_EQ(f.m_panDialog->Caption(), u"关于");
    EXPECT_EQ(f.m_lblVersion->Caption(), core::AnsiToWide(c.version));
    EXPECT_EQ(f.m_lblType->Caption(), c.kind);
    // The kind label follows the version's measured width, so a longer version text moves it to
    // the right.
    EXPECT_EQ(f.m_lblType->Left(), f.m_lblVersion->Left() + f.m_lblVersion->Width() + 3);
    EXPECT_EQ(f.m_lblStyleNums->Caption(), u"发布/下载风格数：120/37");
    EXPECT_EQ(f.m_lblURL->Caption(), u"http://127.0.0.1:12071");
    EXPECT_TRUE(f.m_lblURL->Transparent());
    EXPECT_EQ(f.Font()->Color(), TColor(1518396));
  }
}

TEST_F(AboutTest, TheLinkOpensOnlyAWebAddress) {
  std::vector<std::string> opened;
  SetShellLauncher(
      [](const char* target, void* ctx) {
        static_cast<std::vector<std::string>*>(ctx)->push_back(target);
        return 1;
      },
      &opened);
  auto* f = new TAboutForm(nullptr);
  f->Show();
  Application->ProcessMessages();
  TPoint p = f->m_lblURL->ClientToScreen(TPoint(10, 5));
  Application->InjectClick(p.X, p.Y);
  Application->ProcessMessages();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "http://127.0.0.1:12071");
  // Without a service address the label is empty and a click does nothing; a text that is no
  // web address does not reach the shell.
  for (const char16_t* text : {u"", u"/etc/passwd", u"file:///etc/passwd"}) {
    // core::ServiceAddress still holds a web address here, so the unchanged count also shows that
    // the click goes by the label's caption.
    f->m_lblURL->SetCaption(text);
    f->URLClick(f->m_lblURL);
  }
  EXPECT_EQ(opened.size(), 1u);
  delete f;
}

TEST_F(AboutTest, EnterAndEscapeCloseItAsCancel) {
  for (WORD key : {WORD(VK_ESCAPE), WORD(VK_RETURN)}) {
    auto* f = new TAboutForm(nullptr);
    int result = -1;
    Application->OnIdle = [&](TObject*) {
      // ShowModal blocks, so the key has to come from the idle handler, and only once the form is
      // visible to receive it.
      if (!f->Visible()) return;
      Application->InjectKeyDown(key);
      Application->InjectKeyUp(key);
    };
    result = f->ShowModal();
    // The handler refers to the form and the key by reference and must be gone before either is.
    Application->OnIdle = nullptr;
    EXPECT_EQ(result, mrCancel);
    delete f;
  }
}

TEST_F(AboutTest, TheTopStripShortOfTheCloseButtonDragsTheWindow) {
  auto* f = new TAboutForm(nullptr);
  f->SetBounds(200, 150, 325, 176);
  struct Case {
    int x, y;
    LRESULT want;
  } cases[] = {{200 + 100, 150 + 10, HTCAPTION}, {200 + 300, 150 + 10, HTCLIENT}, {200 + 100, 150 + 30, HTCLIENT},
               {200 + 274, 150 + 23, HTCAPTION}, {200 + 275, 150 + 23, HTCLIENT}};
  for (const Case& c : cases)
    EXPECT_EQ(f->Perform(WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y)), c.want) << c.x - 200 << "," << c.y - 150;
  delete f;
}

}  // namespace
