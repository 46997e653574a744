// The online windows opened for real under a private X server (Xvfb): the login and the
// registration face, the captcha with a picture of the web side's kind, the style rules, the
// sharing window and the help centre. What the server shows equals the headless rendering; the
// screenshots go to screenshots/online-*.png in the build folder. Skips itself without Xvfb.
#include <SDL.h>

#include "HelpFormUnit.h"
#include "ImgCopperFormUnit.h"
#include "LoginFormUnit.h"
#include "UploadFormUnit.h"
#include "ManageSongFormUnit.h"
#include "QrFixture.h"
#include "OnlineFixture.h"
#include "PrivateXServer.h"
#include "StyleLists.h"
#include "StyleRulesFormUnit.h"
#include "StyleUploadFormUnit.h"
#include "TinyHttpServer.h"
#include "VerifyCodeFormUnit.h"
#include "XShot.h"
#include "REST.h"

namespace {

using namespace onlinetest;

// Answers 0 with the same loopback address whichever page is asked for.
int32_t Pages(int32_t, char* out) {
  std::strcpy(out, "http://127.0.0.1:1/api/reg");
  return 0;
}

// Serves both halves of a two-step call: with entries null it only reports how many there are,
// otherwise it fills at most *count of them. *count comes back as the full number either way, so
// room for 2 gives 2 filled entries and a count of 3. With own set the count is 0.
int32_t SomeQuestions(int32_t* count, QnAEntry* entries, bool own, int32_t) {
  static const char* const faq[][2] = {
      {"如何导入旋律？", "在主窗口的文件菜单中选择“导入旋律”，再选中一个 MIDI 文件即可。"},
      {"伴奏风格可以自己组合吗？", "可以。在风格库中把几种风格的段落拼在一起，保存为自定义风格。"},
      {"为什么听不到声音？", ""},
  };
  int n = own ? 0 : 3;
  if (entries)
    for (int i = 0; i < n && i < *count; ++i) {
      hm::CopyToField(entries[i].question, sizeof entries[i].question, faq[i][0]);
      hm::CopyToField(entries[i].answer, sizeof entries[i].answer, faq[i][1]);
    }
  *count = n;
  return 0;
}

class OnlineWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!hmtest::PrivateXServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    MessageForm = new TMessageForm(Application);
    CS_GetWebPageURL = Pages;
    CS_GetQnA = SomeQuestions;
  }
  // GoogleTest runs this even when SetUp skipped, so it must cope with a MessageForm that was not
  // made; deleting null does nothing. The service pointers and UserAccount are globals and would
  // carry over into the next test.
  void TearDown() override {
    CS_GetWebPageURL = nullptr;
    CS_GetQnA = nullptr;
    ClearStyleCatalog();
    delete MessageForm;
    MessageForm = nullptr;
    UserAccount = AccountInfo{};
  }
  // The callable passed as make builds and fills the form; showing it is left to this helper, so
  // what make sets is in place before Show. The lambda holds make by reference, which is good for
  // as long as ShowForReal runs.
  template <class Make>
  static void ShowsAsRenderedHeadless(Make make, const char* shot) {
    hmtest::RealWindowResult r = hmtest::ShowForReal(
        [&]() -> TWinControl* {
          TForm* f = make();
          f->Show();
          // The server's pointer starts in the middle of its screen, over the centred window:
          // to the corner with it, where the headless pointer is too.
          if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_WarpMouseGlobal(5000, 5000);
          Application->ProcessMessages();
          return f;
        },
        shot);
    if (!r.skipped.empty()) GTEST_SKIP() << r.skipped;
    ASSERT_TRUE(r.fault.empty()) << r.fault;
    EXPECT_GT(r.total, 0);
    EXPECT_EQ(r.same, r.total) << "the window differs from the headless rendering";
  }
  coretest::Home home;
};

TEST_F(OnlineWindows, TheLoginFace) {
  ShowsAsRenderedHeadless([] { return new TLoginForm(nullptr); }, "online-login.png");
}

TEST_F(OnlineWindows, TheRegistrationFace) {
  ShowsAsRenderedHeadless(
      [] {
        auto* f = new TLoginForm(nullptr);
        // One form class has both faces; it is switched before the registration edit is filled.
        f->SetIsLogin(false);
        f->m_regUserEdit->SetText(u"reg@example.cn");
        return f;
      },
      "online-register.png");
}

TEST_F(OnlineWindows, TheCaptcha) {
  // One picture of the web side's, answered to both openings.
  LocalService svc;
  // The request goes to BaseURL plus Resource, /api/reg/captcha. Its body is then served unchanged
  // by TinyServer, since a fresh captcha for each opening could make the two renderings differ.
  TRESTClient client(nullptr);
  TRESTRequest request(nullptr);
  TRESTResponse response(nullptr);
  client.BaseURL = vcl::FromUtf8("http://127.0.0.1:" + std::to_string(svc.httpPort) + "/api/reg");
  request.Client = &client;
  request.Response = &response;
  request.Resource = u"captcha";
  request.Execute();
  ASSERT_EQ(response.StatusCode(), 200);
  hmtest::TinyServer web(hmtest::Reply("200 OK", "application/json", vcl::ToUtf8(response.Content())));
  std::string base = web.Url();
  ShowsAsRenderedHeadless([&] { return new TVerifyCodeForm(nullptr, vcl::FromUtf8(base)); }, "online-captcha.png");
}

// The song address ends in "id=", ready for a number to follow; other pages get the sharing
// address.
int32_t SongPages(int32_t page, char* out) {
  std::strcpy(out, page == WEB_PAGE_SONG ? "http://127.0.0.1:12072/song.html?id=" : "http://127.0.0.1:12072/song/share.html?from=client");
  return 0;
}

TEST_F(OnlineWindows, TheSongManagementWindowWithItsCode) {
  BoundQRcode qr;
  CS_GetWebPageURL = SongPages;
  ShowsAsRenderedHeadless([] { return new TManageSongForm(nullptr, 1234, true); }, "online-manage-song.png");
  // The global panel pointer must be null again once the window has been compared.
  EXPECT_EQ(g_pSongQRPanel, nullptr);
}

TEST_F(OnlineWindows, TheCoverCropDialog) {
  ShowsAsRenderedHeadless(
      [] {
        TBitmap cover;
        cover.LoadFromResourceName(0, u"music_cover_default");
        auto* f = new TImgCopperForm(nullptr, &cover, TRect(0, 0, 260, 260));
        f->SetBounds(f->Left(), f->Top(), 340, 420);
        return f;
      },
      "online-cover-crop.png");
}

TEST_F(OnlineWindows, TheSongUploadForm) {
  // The song record is global, so this copy is put back at the end. A failed assertion inside the
  // helper returns only from the helper, and the clean-up below still runs.
  tSongInfo saved = g_infoSong;
  hm::CopyToField(g_infoSong.szSongName, 64, "夏夜的风");
  hm::CopyToField(g_infoSong.szSinger, 32, "小林");
  hm::CopyToField(g_infoSong.szDescription, 640, "夏天的夜晚，窗外有风吹过。");
  g_infoSong.iSingerSex = 1;
  const int8_t genres[4] = {0, 2, -1, -1};
  std::memcpy(g_infoSong.iMusicStyle, genres, 4);
  g_infoSong.pszLyrics = NewSongInfoText("晚风轻轻吹过\r\n带走了白天的热");
  ShowsAsRenderedHeadless([] { return new TUploadForm(nullptr); }, "online-song-upload.png");
  StopCoverThread();
  // The text is freed while g_infoSong still points to it; restoring the saved record first would
  // lose the pointer.
  FreeSongInfoText(g_infoSong.pszLyrics);
  g_infoSong = saved;
}

TEST_F(OnlineWindows, TheSongLimitWindow) {
  ShowsAsRenderedHeadless([] { return new TManageSongForm(nullptr, 0, false); }, "online-song-limit.png");
}

TEST_F(OnlineWindows, TheStyleRules) {
  ShowsAsRenderedHeadless([] { return new TStyleRulesForm(nullptr, 0x41); }, "online-style-rules.png");
}

TEST_F(OnlineWindows, TheSharingWindow) {
  // Static so that the lambda can name style without capturing it, and so that both records
  // outlive the forms; style.info points into local.
  static tagStyleLocal local;
  static tagProStyle style;
  std::memset(&local, 0, sizeof local);
  hm::CopyToField(local.name, sizeof local.name, "清晨的民谣");
  style.kind = 1;
  style.id = 5;
  style.info = reinterpret_cast<uint8_t*>(&local);
  hm::CopyToField(UserAccount.nickName, sizeof UserAccount.nickName, "小明");
  ShowsAsRenderedHeadless([] { return new TStyleUploadForm(nullptr, false, &style); }, "online-style-upload.png");
}

TEST_F(OnlineWindows, TheHelpCentre) {
  ShowsAsRenderedHeadless(
      [] {
        auto* f = new THelpForm(nullptr);
        // Set before the helper calls Show, so the window first appears in this size mode.
        f->SetSizeMode(HELP_SIZE_RESTORED);
        return f;
      },
      "online-help.png");
}

}  // namespace
