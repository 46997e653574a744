// The update notice, headless: the version lines, the release notes split, wrapped and
// scrolled, the message line, and the link to the download page.
#include "OnlineFixture.h"
#include "ShellRecorder.h"
#include "UpdateFormUnit.h"

namespace {

using namespace onlinetest;

// Opens the update window over known version data and checks its texts, its scrolling notes and
// its link. The window takes its input from globals, so a test sets the version, the description,
// the unusable flag or the page lookup first and calls Open afterwards. A click on the link asks
// the lookup for a page address, answered here by a local one, and the result ends in the shell
// recorder instead of a browser. Since globals outlive a test, SetUp keeps the version values and
// TearDown puts them back.
int32_t PageOfTest(int32_t page, char* out) {
  std::snprintf(out, 256, "http://127.0.0.1:12072/page%d.html", page);
  return 0;
}

class UpdateTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    kept = ClientVersion;
    keptText = VersionText;
    VersionText = "1.2.3.4";
    ClientVersion.major = 0;
    ClientVersion.minor = 9;
    ClientVersion.modify = 1;
    ClientVersion.build = 2;
    Describe("");
  }
  void TearDown() override {
    delete form;
    ClientVersion = kept;
    VersionText = keptText;
    OnlineServiceUnusable = false;
    CS_GetWebPageURL = nullptr;
    OnlineTest::TearDown();
  }
  // Zeroes the field and copies at most one byte less than its size, so the text stays terminated;
  // a longer one is cut.
  static void Describe(const std::string& utf8) {
    std::memset(ClientVersion.description, 0, sizeof ClientVersion.description);
    std::memcpy(ClientVersion.description, utf8.data(), std::min(utf8.size(), sizeof ClientVersion.description - 1));
  }
  // Frees the earlier window first, so a test can change the globals and call this again to see
  // their effect.
  TUpdateForm* Open() {
    delete form;
    form = new TUpdateForm(main);
    form->Show();
    Application->ProcessMessages();
    return form;
  }
  TUpdateForm* form = nullptr;
  VersionInfo kept{};
  std::string keptText;
};

TEST_F(UpdateTest, BothVersionLines) {
  Open();
  EXPECT_EQ(form->m_lbNewVer->Caption(), u"最新版本：0.9.1.2 测试版");
  EXPECT_EQ(form->m_lbCurrentVer->Caption(), u"当前版本：1.2.3.4 正式版");
  // The first number decides the suffix: 0 gives 测试版, and 1 or 2 gives 正式版. Swapping which side
  // has the 0 shows that each line goes by its own version.
  ClientVersion.major = 2;
  VersionText = "0.1.0.7";
  Open();
  EXPECT_EQ(form->m_lbNewVer->Caption(), u"最新版本：2.9.1.2 正式版");
  EXPECT_EQ(form->m_lbCurrentVer->Caption(), u"当前版本：0.1.0.7 测试版");
}

TEST_F(UpdateTest, TheDescriptionSplitsAtLineFeeds) {
  // A line feed ends a line and does not start another, so "A\n" is one line, while a leading or
  // doubled one leaves an empty line.
  struct Case {
    const char16_t* text;
    std::vector<UnicodeString> lines;
  } cases[] = {
      {u"", {}},
      {u"A", {u"A"}},
      {u"A\n", {u"A"}},
      {u"A\n\nB", {u"A", u"", u"B"}},
      {u"\nA", {u"", u"A"}},
      {u"一\n二\n", {u"一", u"二"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitNoteLines(c.text), c.lines) << vcl::ToUtf8(c.text);
}

TEST_F(UpdateTest, ShortLinesNeedNoScrollBar) {
  Describe("修复了若干问题\n新增风格评分\n更快的下载");
  Open();
  EXPECT_EQ(form->Notes->Left(), 11);
  EXPECT_EQ(form->Notes->Top(), 105);
  EXPECT_EQ(form->Notes->DisplayLines().size(), 3u);
  EXPECT_EQ(form->Notes->VisibleRows, 13);
  EXPECT_EQ(form->Notes->ScrollBar(), nullptr);
  // The second window shows each line once.
  Open();
  EXPECT_EQ(form->Notes->DisplayLines().size(), 3u);
  // The wheel without a scroll bar does nothing.
  form->Notes->Perform(WM_MOUSEWHEEL, WPARAM(uint32_t(uint16_t(-120)) << 16), 0);
  EXPECT_EQ(form->Notes->TopRow, 0);
}

TEST_F(UpdateTest, AWideLineIsCutAndMoreThanThirteenScroll) {
  std::string wide(200, 'm'), text = "short\n" + wide;
  for (int i = 0; i < 13; ++i) text += "\nline " + std::to_string(i);
  Describe(text);
  Open();
  const auto& lines = form->Notes->DisplayLines();
  // "short", the 13 numbered lines and at least two pieces of the wide one make 16 or more.
  ASSERT_GT(lines.size(), 15u);
  EXPECT_EQ(lines[0], u"short");
  // The panel's own canvas with this font set, so the widths below are measured as the panel
  // measured them.
  TCanvas* c = form->Notes->Canvas();
  c->Font()->SetName(u"Tahoma");
  c->Font()->SetSize(FontSize9);
  // The lines that are not pieces of the wide one number 14: "short" and the 13 at the end.
  size_t pieces = lines.size() - 14;
  UnicodeString joined;
  for (size_t i = 1; i <= pieces; ++i) {
    joined += lines[i];
    // A piece goes out as soon as it reaches the panel's width less 25.
    if (i < pieces) EXPECT_GE(c->TextWidth(lines[i]), 400 - 25) << i;
    // Without its last character a piece is still under 375, so the cut comes right after the
    // character that reaches it. The last piece may be shorter, hence the exception above.
    EXPECT_LT(c->TextWidth(lines[i].substr(0, lines[i].size() - 1)), 400 - 25) << i;
  }
  EXPECT_EQ(joined, vcl::FromUtf8(wide));
  ASSERT_NE(form->Notes->ScrollBar(), nullptr);
  int lo, hi;
  form->Notes->ScrollBar()->GetRange(&lo, &hi);
  // The range ends at the last line's index and a page is 13, so with 20 lines the thumb stops at
  // 19 - 13 + 1 = 7, the top row that shows the last 13.
  EXPECT_EQ(hi, int(lines.size()) - 1);
  EXPECT_EQ(form->Notes->ScrollBar()->GetPageSize(), 13);
  // One wheel notch, one line; the thumb follows.
  form->Notes->Perform(WM_MOUSEWHEEL, WPARAM(uint32_t(uint16_t(-120)) << 16), 0);
  EXPECT_EQ(form->Notes->TopRow, 1);
  EXPECT_EQ(form->Notes->ScrollBar()->GetPosition(), 1);
  // The turn is in the high word, 120 a notch, and a positive one scrolls up. The negative one
  // above is narrowed to 16 bits first, so its sign stays in that word.
  form->Notes->Perform(WM_MOUSEWHEEL, WPARAM(uint32_t(120) << 16), 0);
  EXPECT_EQ(form->Notes->TopRow, 0);
  form->Notes->Perform(WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(form->Notes->TopRow, int(lines.size()) - 13);
}

TEST_F(UpdateTest, TheMessageLine) {
  Open();
  EXPECT_EQ(form->m_lbDownloadMsg->Caption(), u"新的版本已发布,建议立即更新。");
  // A single line sits 8 pixels lower than the two-line warning, which starts at 48.
  EXPECT_EQ(form->m_lbDownloadMsg->Top(), 48 + 8);
  EXPECT_EQ(form->m_lbDownloadMsg->Font()->Color(), TColor(0xBCBDB8));
  OnlineServiceUnusable = true;
  Open();
  EXPECT_EQ(form->m_lbDownloadMsg->Caption(), u"当前版本下，用户将无法进行联网操作\n建议升级到最新版本。");
  EXPECT_EQ(form->m_lbDownloadMsg->Top(), 48);
  EXPECT_EQ(form->m_lbDownloadMsg->Font()->Color(), TColor(0x0F0FCF));
}

TEST_F(UpdateTest, TheLinkOpensTheDownloadPage) {
  ShellRecorder shell;
  std::vector<std::string>& opened = shell.opened;
  CS_GetWebPageURL = PageOfTest;
  Open();
  TPoint p = form->m_lbDownload->ClientToScreen(TPoint(5, 5));
  Application->InjectMouseMove(p.X, p.Y);
  Application->ProcessMessages();
  EXPECT_EQ(form->m_lbDownload->Font()->Color(), TColor(0xEC9646));
  EXPECT_EQ(Screen->Cursor(), crHandPoint);
  Application->InjectClick(p.X, p.Y);
  Application->ProcessMessages();
  ASSERT_EQ(opened.size(), 1u);
  // The lookup was asked for page 3, and the window itself added the query after the address. It
  // hides once the link has been used.
  EXPECT_EQ(opened[0], "http://127.0.0.1:12072/page3.html?id=3&os=pc");
  EXPECT_FALSE(form->Visible());
  // Enter acts as the link.
  Open();
  PressKey(VK_RETURN);
  Application->ProcessMessages();
  EXPECT_EQ(opened.size(), 2u);
}

}  // namespace
