// The captcha window: the picture shown under its key, a new one on a click, the two error
// texts, a bad picture that leaves the old one with its own key, and the answer field's rules.
#include "NetEncoding.h"
#include "OnlineFixture.h"
#include "TinyHttpServer.h"
#include "VerifyCodeFormUnit.h"

namespace {

using namespace onlinetest;

// A captcha reply of the web side's form around a picture text.
std::string CaptchaReply(const std::string& key, const std::string& picture, const char* code = "00000") {
  // The key and picture go into the JSON unescaped, so they must hold no quotes or backslashes.
  return hmtest::Reply("200 OK", "application/json; charset=utf-8",
                       std::string("{\"code\":\"") + code + "\",\"msg\":\"m\",\"data\":{\"captchaKey\":\"" + key +
                           "\",\"captchaBase64\":\"" + picture + "\"}}");
}

// A 120 x 36 PNG of one colour, as a data address.
std::string PngAddress(uint32_t rgb) {
  TBitmap b;
  b.SetSize(120, 36);
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 120; ++x) b.ScanLine(y)[x] = 0xFF000000u | rgb;
  // The pixels were written straight into the scan lines, so the surface has to be told of the
  // change before it is saved.
  b.Surface()->MarkDirty();
  // The process id in the name keeps test processes running side by side from overwriting each
  // other's file.
  std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/hm-captcha-" +
                     std::to_string(getpid()) + ".png";
  b.SaveToPngFile(path);
  std::string bytes = ReadText(path);
  std::remove(path.c_str());
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes make 24 bits, cut into four digits of 6 bits. A PNG starts with 89 50 4E, which
    // gives 34, 21, 1 and 14, or "iVBO". The uint8_t casts matter: 0x89 as a signed char would set
    // the upper bits too. One byte left over gives two digits and "==", two give three digits and
    // "=".
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) v |= uint8_t(bytes[i + 2]);
    out += digits[v >> 18 & 63];
    out += digits[v >> 12 & 63];
    out += i + 1 < bytes.size() ? digits[v >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? digits[v & 63] : '=';
  }
  return "data:image/png;base64," + out;
}

class CaptchaTest : public OnlineTest {
 protected:
  void TearDown() override {
    // The window goes before the base class takes its surroundings down. A test that deletes the
    // form itself must reset or replace the pointer, or it would be deleted twice here.
    delete form;
    OnlineTest::TearDown();
  }
  TVerifyCodeForm* Open(const std::string& base) {
    form = new TVerifyCodeForm(nullptr, vcl::FromUtf8(base));
    form->Show();
    Application->ProcessMessages();
    return form;
  }
  // Reads a pixel of the window as painted, not of the bitmap behind it. The point is given within
  // the picture and goes through screen coordinates to the form's own.
  uint32_t PictureAt(int x, int y) {
    auto s = Application->WindowPixels(form);
    TPoint at = form->ScreenToClient(form->m_imgCode->ClientToScreen(TPoint(x, y)));
    return Argb(s, at.X, at.Y);
  }
  TVerifyCodeForm* form = nullptr;
};

TEST_F(CaptchaTest, ThePictureShowsUnderItsKeyAndAClickFetchesAnother) {
  // The option lets CaptchaAnswer look up the answer for a key; a non-empty one shows that the
  // service issued that key.
  LocalService svc({"--reveal-captcha"});
  std::string base = "http://127.0.0.1:" + std::to_string(svc.httpPort) + "/api/reg";
  Open(base);
  std::string first = vcl::ToUtf8(form->CaptchaKey);
  EXPECT_FALSE(CaptchaAnswer(svc, first).empty());
  ASSERT_NE(form->m_imgCode->Picture()->Graphic(), nullptr);
  EXPECT_EQ(form->m_imgCode->Picture()->Width(), 120);
  EXPECT_EQ(form->m_imgCode->Picture()->Height(), 36);
  // On screen as decoded: the ground's pale colour shows in the corner.
  auto pic = form->m_imgCode->Picture()->Graphic()->Surface();
  EXPECT_EQ(PictureAt(1, 1), pic->Pixel(1, 1) & 0xFFFFFF);
  EXPECT_NE(PictureAt(1, 1), Rgb(0x004D4641));
  TPoint p = form->m_imgCode->ClientToScreen(TPoint(60, 18));
  Application->InjectClick(p.X, p.Y);
  Application->ProcessMessages();
  EXPECT_NE(vcl::ToUtf8(form->CaptchaKey), first);
  EXPECT_FALSE(CaptchaAnswer(svc, vcl::ToUtf8(form->CaptchaKey)).empty());
  EXPECT_EQ(svc.Count("GET /api/reg/captcha"), 2);
}

TEST_F(CaptchaTest, AFailedFetchSaysSoAndKeepsTheWindowUsable) {
  hmtest::TinyServer web(hmtest::Reply("500 Internal Server Error", "text/plain", "x"));
  struct Case {
    std::string reply;
    const char* box;
  } cases[] = {
      {hmtest::Reply("500 Internal Server Error", "text/plain", "x"), "访问服务器异常，请稍后重试"},
      {CaptchaReply("k", PngAddress(0x00FF00), "A0500"), "获取验证码图片失败，请稍后重试"},
      {hmtest::Reply("200 OK", "text/html", "<html></html>"), nullptr},
  };
  for (const Case& c : cases) {
    web.SetReply(c.reply);
    // The driver must exist before the window opens, because the error box comes up during Open
    // and has to be answered there. A new one for each case starts with an empty list of boxes.
    ModalDriver d;
    Open(web.Url());
    ASSERT_EQ(d.boxes.size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(d.boxes[0], c.box);
    }
    EXPECT_EQ(form->CaptchaKey, u"");
    EXPECT_TRUE(form->Enabled());
    delete form;
    form = nullptr;
  }
  // A transport failure is the first text too.
  int closed;
  {
    // The server lives only in this inner block; its port is kept so that the next connection
    // finds nobody listening.
    hmtest::TinyServer gone("");
    closed = gone.port;
  }
  ModalDriver d;
  Open("http://127.0.0.1:" + std::to_string(closed));
  ASSERT_EQ(d.boxes.size(), 1u);
  EXPECT_EQ(d.boxes[0], "访问服务器异常，请稍后重试");
}

TEST_F(CaptchaTest, ABadPictureLeavesTheOldPictureWithItsOwnKey) {
  hmtest::TinyServer web(CaptchaReply("key-green", PngAddress(0x00C000)));
  Open(web.Url());
  ASSERT_EQ(form->CaptchaKey, u"key-green");
  uint32_t green = PictureAt(5, 5);
  EXPECT_EQ(green, 0x00C000u);
  // Each reply fails at a different step, from the missing prefix to the missing data. The fourth
  // holds a good PNG under a JPEG label: the prefix is 22 characters long, so substr(22) leaves
  // just its Base64 text.
  const std::string bad[] = {
      CaptchaReply("key-2", PngAddress(0x0000C0).substr(1)),                    // no data-address prefix
      CaptchaReply("key-3", "data:image/png;base64,!!!!"),                     // no Base64
      CaptchaReply("key-4", "data:image/png;base64,aGVsbG8gd29ybGQ="),         // no PNG
      CaptchaReply("key-5", "data:image/jpeg;base64," + PngAddress(0x0000C0).substr(22)),
      CaptchaReply("", PngAddress(0x0000C0)),                                  // no key
      hmtest::Reply("200 OK", "application/json", "{\"code\":\"00000\"}"),     // no data
  };
  for (const std::string& r : bad) {
    web.SetReply(r);
    form->LoadCaptcha();
    Application->ProcessMessages();
    // Key and picture may only change together; otherwise the user would answer the old picture
    // under a new key.
    EXPECT_EQ(form->CaptchaKey, u"key-green") << r;
    EXPECT_EQ(PictureAt(5, 5), green) << r;
  }
  // A good reply after the bad ones must still replace both, so the failures have not blocked
  // later loads.
  web.SetReply(CaptchaReply("key-blue", PngAddress(0x0000C0)));
  form->LoadCaptcha();
  Application->ProcessMessages();
  EXPECT_EQ(form->CaptchaKey, u"key-blue");
  EXPECT_EQ(PictureAt(5, 5), 0x0000C0u);
}

TEST_F(CaptchaTest, TheAnswerIsTrimmedAndAnEmptyOneKeepsTheWindowOpen) {
  hmtest::TinyServer web(CaptchaReply("k1", PngAddress(0x808080)));
  // The form is not shown through Open() here, since ShowModal shows it and does not return until
  // it closes. The key presses are therefore queued on the driver beforehand.
  form = new TVerifyCodeForm(nullptr, vcl::FromUtf8(web.Url()));
  ModalDriver d;
  int step = 0;
  d.Then([&](TCustomForm* top) {
    // False means the expected window is not on top yet, so the step has not been done.
    if (top != form) return false;
    PressKey(VK_RETURN);  // empty: nothing but the focus
    step = 1;
    return true;
  });
  d.ThenSame([&](TCustomForm* top) {
    // The step flag ties this part to the first Enter: the window must still be open with no
    // result and the focus in the field before the answer is typed.
    if (top != form || step != 1) return false;
    EXPECT_TRUE(form->m_editCode->Focused());
    EXPECT_EQ(form->ModalResult(), mrNone);
    Application->InjectText("  AB12 ");
    PressKey(VK_RETURN);
    return true;
  });
  EXPECT_EQ(form->ShowModal(), mrOk);
  // The blanks around the typed text are gone from the result and from the field itself.
  EXPECT_EQ(form->CaptchaCode, u"AB12");
  EXPECT_EQ(form->m_editCode->GetText(), u"AB12");
  EXPECT_EQ(form->CaptchaKey, u"k1");
  delete form;
  form = new TVerifyCodeForm(nullptr, vcl::FromUtf8(web.Url()));
  ModalDriver esc;
  esc.Then([&](TCustomForm* top) {
    if (top != form) return false;
    PressKey(VK_ESCAPE);
    return true;
  });
  // Escape has to leave the answer empty, so a caller finds no code after a cancel.
  EXPECT_EQ(form->ShowModal(), mrCancel);
  EXPECT_EQ(form->CaptchaCode, u"");
}

}  // namespace
