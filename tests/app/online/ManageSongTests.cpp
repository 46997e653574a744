// The QR code panel by its pixels, and the song management window: the uploaded song's page as
// a code a reader reads, the listening link, the limit form and the window without an encoder.
#include "ManageSongFormUnit.h"
#include "QrFixture.h"

namespace {

using namespace onlinetest;

// The form owns the panel, so deleting the form in TearDown frees both, and it goes before the
// base fixture is torn down.
class QrPanelTest : public OnlineTest {
 protected:
  void TearDown() override {
    delete form;
    OnlineTest::TearDown();
  }
  // n is the number of modules along one side, and modules holds n * n bytes row by row. Null with
  // n = 0 gives a panel without a matrix. Both are set before the form is shown, so the first
  // paint already has them.
  TQRcodePanel* Show(int n, const uint8_t* modules, int side = 135) {
    form = new TForm(nullptr);
    form->SetBounds(200, 200, 300, 200);
    form->SetColor(TColor(0x004D4641));
    panel = new TQRcodePanel(form, u"歌曲二维码");
    panel->SetParent(form);
    panel->SetBounds(10, 10, side, side);
    panel->ModuleCount = n;
    panel->Modules = modules;
    form->Show();
    Application->ProcessMessages();
    return panel;
  }
  // x and y count from the panel's own corner. The panel sits at (10, 10) in the form, so At(0, 0)
  // reads form pixel (10, 10).
  uint32_t At(int x, int y) {
    auto s = Application->WindowPixels(form);
    return Argb(s, panel->Left() + x, panel->Top() + y);
  }
  TForm* form = nullptr;
  TQRcodePanel* panel = nullptr;
};

// 25 modules in 135 pixels: 4 pixels a module from (17, 9); only bit 0 decides.
TEST_F(QrPanelTest, ModulesFallOnTheirPixels) {
  std::vector<uint8_t> m(25 * 25);
  const uint8_t values[] = {0xFE, 0x01, 0xFF, 0x00, 0x03, 0x80};
  // Since 7 and 25 both leave 1 when divided by 6, the index comes to (column + 2 * row) % 6. Row
  // 1, column 2 takes 0x03 and is black, while row 2, column 1 takes 0x80 and is white, so swapped
  // rows and columns fail.
  for (size_t i = 0; i < m.size(); ++i) m[i] = values[(i * 7 + i / 25) % 6];
  Show(25, m.data());
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 25; ++c) {
      uint32_t want = (m[size_t(r * 25 + c)] & 1) ? 0x000000 : 0xFFFFFF;
      // The four corners of a 4 by 4 square: a module drawn too small or one pixel off misses at
      // least one of them.
      for (auto [dx, dy] : {std::pair{0, 0}, {3, 0}, {0, 3}, {3, 3}})
        ASSERT_EQ(At(17 + c * 4 + dx, 9 + r * 4 + dy), want) << r << "," << c;
    }
  // Nothing outside the matrix: the margins stay white.
  for (int y = 1; y < 9; ++y) EXPECT_EQ(At(60, y), 0xFFFFFFu) << y;
  for (int x = 1; x < 17; ++x) EXPECT_EQ(At(x, 50), 0xFFFFFFu) << x;
  // The matrix is 25 * 4 = 100 pixels wide and centred, (135 - 100) / 2 = 17, so it ends before x
  // = 117. Columns 0 and 134 belong to the frame and are left out.
  for (int x = 117; x < 134; ++x) EXPECT_EQ(At(x, 50), 0xFFFFFFu) << x;
}

TEST_F(QrPanelTest, TheFrameHasCornerDotsAndTheCaptionSitsAboveTheBottom) {
  Show(0, nullptr);
  const int w = 135, h = 135;
  for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
    EXPECT_EQ(At(x, y), Rgb(kQrFrameCorner)) << x << "," << y;
  for (int i = 1; i < w - 1; i += 7) {
    EXPECT_EQ(At(i, 0), Rgb(kQrFrameLine)) << i;
    EXPECT_EQ(At(i, h - 1), Rgb(kQrFrameLine)) << i;
    EXPECT_EQ(At(0, i), Rgb(kQrFrameLine)) << i;
    EXPECT_EQ(At(w - 1, i), Rgb(kQrFrameLine)) << i;
  }
  // Without a matrix: white down to the caption, the caption's ink centred above 5 blank rows.
  TCanvas measure;
  // The caption is measured in the panel's own font at the size expected of it, so the limits
  // below follow whichever font is installed.
  measure.Font()->Assign(*panel->Font());
  measure.Font()->SetSize(FontSize9);
  const int th = measure.TextHeight(u"歌曲二维码"), tw = measure.TextWidth(u"歌曲二维码");
  for (int y = 1; y < h - 5 - th; ++y)
    for (int x = 1; x < w - 1; ++x) ASSERT_EQ(At(x, y), 0xFFFFFFu) << x << "," << y;
  for (int y = h - 5; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) ASSERT_EQ(At(x, y), 0xFFFFFFu) << x << "," << y;
  int left = w, right = -1, ink = 0;
  for (int y = h - 5 - th; y < h - 5; ++y)
    for (int x = 1; x < w - 1; ++x)
      if (At(x, y) != 0xFFFFFFu) {
        ++ink;
        left = std::min(left, x);
        right = std::max(right, x);
      }
  EXPECT_GT(ink, 20);
  EXPECT_GE(left, (w - tw) / 2);
  EXPECT_LE(right, (w - tw) / 2 + tw);
  // The ink may sit a little off the centre of the measured text, as glyphs have uneven blank
  // space at their sides; hence 3 pixels of tolerance.
  EXPECT_LE(std::abs((left + right) / 2 - w / 2), 3);
}

TEST_F(QrPanelTest, TooNarrowAPanelDrawsNoModules) {
  std::vector<uint8_t> m(100 * 100, 1);
  // All modules are set, so a single one drawn would show as black in the middle column, x = 55.
  // The check stops at y = 60 to stay clear of the caption.
  Show(100, m.data(), 110);  // (110 - 16) / 100 = 0 pixels a module
  for (int y = 1; y < 60; ++y) EXPECT_EQ(At(55, y), 0xFFFFFFu) << y;
}

// The service client's page addresses, as a table the tests change.
std::map<int32_t, std::string>& PageTable() {
  // The table outlives a single test, which is why SetUp assigns it whole instead of adding to it.
  static std::map<int32_t, std::string> pages;
  return pages;
}
// An unknown page yields an empty string and still returns 0, so only the text tells the caller
// that there is no address.
int32_t TablePages(int32_t page, char* out) {
  auto it = PageTable().find(page);
  std::string a = it == PageTable().end() ? "" : it->second;
  hm::CopyToField(out, 256, a.c_str());
  return 0;
}

class ManageSongTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    PageTable() = {{WEB_PAGE_SONG, "http://127.0.0.1:9/song.html?id="},
                   {WEB_PAGE_SONG_SHARE, "http://127.0.0.1:9/song/share.html?from=client"},
                   {WEB_PAGE_MANAGE_SONGS, "http://127.0.0.1:9/user/songs.html"}};
    CS_GetWebPageURL = TablePages;
  }
  // The form is deleted first because the check is on its destructor: the global panel pointer
  // must be null again, or the next test would start with a dangling one. A test that deletes the
  // form itself has to open another before it ends.
  void TearDown() override {
    delete form;
    EXPECT_EQ(g_pSongQRPanel, nullptr);
    CS_GetWebPageURL = nullptr;
    OnlineTest::TearDown();
  }
  // Overwrites form without freeing the old window, so a test that opens a second one deletes the
  // first beforehand.
  TManageSongForm* Open(uint32_t id, bool uploaded) {
    form = new TManageSongForm(nullptr, id, uploaded);
    form->Show();
    Application->ProcessMessages();
    return form;
  }
  std::string Message() const { return vcl::ToUtf8(form->m_lbMsg->Caption()); }
  TManageSongForm* form = nullptr;
};

TEST_F(ManageSongTest, AnUploadedSongShowsItsPageAsACodeAndLinksToListen) {
  BoundQRcode qr;
  Open(1234, true);
  EXPECT_EQ(vcl::ToUtf8(form->m_strLink), "http://127.0.0.1:9/song/share.html?from=client&musicId=1234");
  EXPECT_EQ(Message(), "歌曲上传成功\r\n\r\n请进入网站（或扫描二维码）试听和分享");
  // The 300 pixels of the window without a code plus the 135 of the panel, which is placed at x =
  // 300.
  EXPECT_EQ(form->ClientWidth(), 435);
  EXPECT_EQ(form->ClientHeight(), 135);
  ASSERT_NE(g_pSongQRPanel, nullptr);
  EXPECT_EQ(g_pSongQRPanel->Parent(), form);
  EXPECT_EQ(g_pSongQRPanel->BoundsRect(), TRect(300, 0, 435, 135));
  EXPECT_EQ(g_pSongQRPanel->CaptionText(), u"歌曲二维码");
  EXPECT_GT(g_pSongQRPanel->ModuleCount, 20);
  std::vector<std::string> read = ReadQrOf(g_pSongQRPanel);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0], "http://127.0.0.1:9/song.html?id=1234");
  OpenedAddresses opened;
  // ShowModal blocks until the window closes, so the click has to be arranged beforehand and
  // happens inside the modal loop, once this form is the top one.
  ModalDriver d;
  d.Then([&](TCustomForm* top) {
    if (top != form) return false;
    Click(form->m_lbGoManage);
    return true;
  });
  EXPECT_EQ(form->ShowModal(), mrOk);
  EXPECT_EQ(opened.urls, std::vector<std::string>{vcl::ToUtf8(form->m_strLink)});
}

TEST_F(ManageSongTest, WithoutTheEncoderTheWindowKeepsItsWidthAndSaysNothingOfACode) {
  // No BoundQRcode is made in this test. The assertion stops it at once if an encoder is still
  // bound from elsewhere, as the expectations below would then be wrong.
  ASSERT_EQ(QR_Encode, nullptr);
  Open(1234, true);
  EXPECT_EQ(Message(), "歌曲上传成功\r\n\r\n请进入网站试听和分享");
  EXPECT_EQ(form->ClientWidth(), 300);
  EXPECT_EQ(g_pSongQRPanel, nullptr);
  EXPECT_EQ(form->m_pQRBuffer, nullptr);
}

// An address that leaves no room for the id in its buffer shows no code rather than a cut one.
TEST_F(ManageSongTest, AnOverLongAddressShowsNoCode) {
  BoundQRcode qr;
  // The address alone fits a 256-byte field; the four digits of the id bring it to 258 characters,
  // and that is what must be refused. With 251 + 4 = 255 and the terminator the field is exactly
  // full, and the code appears.
  PageTable()[WEB_PAGE_SONG] = "http://127.0.0.1:9/" + std::string(234, 'a') + "=";  // 254 bytes
  Open(1234, true);
  EXPECT_EQ(g_pSongQRPanel, nullptr);
  EXPECT_EQ(form->ClientWidth(), 300);
  EXPECT_EQ(Message(), "歌曲上传成功\r\n\r\n请进入网站试听和分享");
  delete form;
  PageTable()[WEB_PAGE_SONG] = "http://127.0.0.1:9/" + std::string(231, 'a') + "=";  // 251 + "1234" and the terminator
  Open(1234, true);
  ASSERT_NE(g_pSongQRPanel, nullptr);
  std::vector<std::string> read = ReadQrOf(g_pSongQRPanel);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0], PageTable()[WEB_PAGE_SONG] + "1234");
}

TEST_F(ManageSongTest, TheLimitFormsEnterOpensTheManagePageAndEndsWithOk) {
  BoundQRcode qr;
  Open(0, false);
  EXPECT_EQ(Message(), "您上传的未发布歌曲数量已达上限\r\n\r\n请进入网站处理");
  EXPECT_EQ(g_pSongQRPanel, nullptr);
  EXPECT_EQ(form->ClientWidth(), 300);
  OpenedAddresses opened;
  ModalDriver d;
  d.Then([&](TCustomForm* top) {
    if (top != form) return false;
    PressKey(VK_RETURN);
    return true;
  });
  EXPECT_EQ(form->ShowModal(), mrOk);
  EXPECT_EQ(opened.urls, std::vector<std::string>{"http://127.0.0.1:9/user/songs.html"});
  // The same form is shown modally a second time. Escape must end it with mrCancel and leave the
  // list of opened addresses at the one entry from Enter.
  ModalDriver esc;
  esc.Then([&](TCustomForm* top) {
    if (top != form) return false;
    PressKey(VK_ESCAPE);
    return true;
  });
  EXPECT_EQ(form->ShowModal(), mrCancel);
  EXPECT_EQ(opened.urls.size(), 1u);
}

// Song id 0 and an unknown share page: the texts as laid out, no link to open.
TEST_F(ManageSongTest, NoIdOrNoPageGivesNoLink) {
  Open(0, true);
  EXPECT_EQ(Message(), "歌曲上传结果");
  EXPECT_TRUE(form->m_strLink.empty());
  delete form;
  // The page is removed before the window opens, since the link is already expected to be settled
  // right after Open. A valid id, 77, shows that the missing page alone is enough to leave it
  // empty.
  PageTable().erase(WEB_PAGE_SONG_SHARE);
  Open(77, true);
  EXPECT_TRUE(form->m_strLink.empty());
  OpenedAddresses opened;
  Click(form->m_lbGoManage);
  EXPECT_TRUE(opened.urls.empty());
}

TEST_F(ManageSongTest, TheLinkLightsUnderThePointer) {
  Open(5, true);
  // TColor keeps blue in the high byte: 0x00E97543 is RGB(67, 117, 233), and the lit 0x00ECB464 is
  // RGB(100, 180, 236).
  EXPECT_EQ(form->m_lbGoManage->Font()->Color(), TColor(0x00E97543));
  TPoint p = form->m_lbGoManage->ClientToScreen(TPoint(30, 7));
  Application->InjectMouseMove(p.X, p.Y);
  Application->ProcessMessages();
  EXPECT_EQ(form->m_lbGoManage->Font()->Color(), TColor(0x00ECB464));
  EXPECT_EQ(Screen->Cursor(), crHandPoint);
  Application->InjectMouseMove(5000, 5000);
  Application->ProcessMessages();
  EXPECT_EQ(form->m_lbGoManage->Font()->Color(), TColor(0x00E97543));
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

}  // namespace
