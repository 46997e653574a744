// The local service's web side: the registration routes by their rules, expiries by the time
// scale, the outbox, the pages at the client's addresses, registration of verified names only,
// faults, the body rules, a log without secrets, and a socket on the loopback alone.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <set>

#include "ClientFixture.h"
#include "NetEncoding.h"

namespace {

// One answer as the tests see it. A 404 or 500 is still a finished transfer, so failed stays false
// for it and the test reads status. When the peer closes without answering, failed is true, status
// is 0, and body and type are empty.
struct HttpReply {
  long status = 0;
  std::string body, type;
  bool failed = false;
};

// libcurl may call this several times for one body, so it appends. It must return the full byte
// count, because any other number makes libcurl abort the transfer.
size_t Collect(char* d, size_t s, size_t n, void* u) {
  static_cast<std::string*>(u)->append(d, s * n);
  return s * n;
}

// Sends one blocking request on a fresh handle. The pointer, not the text, picks the method: null
// sends a GET, while a pointer to an empty string still sends a POST.
HttpReply Http(const std::string& url, const std::string* post = nullptr,
               const char* contentType = "application/x-www-form-urlencoded") {
  HttpReply r;
  CURL* c = curl_easy_init();
  curl_slist* h = nullptr;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
  // Without a limit, a service that holds back its answer would hang the whole test run.
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (post) {
    h = curl_slist_append(h, (std::string("Content-Type: ") + contentType).c_str());
    // A header with nothing after the colon removes it. Otherwise libcurl may send "Expect:
    // 100-continue" with larger bodies and wait for an interim answer.
    h = curl_slist_append(h, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
    // The size has to be set before COPYPOSTFIELDS, which copies that many bytes at once; without
    // it the length would be taken up to the first zero byte.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(post->size()));
    curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, post->c_str());
  }
  r.failed = curl_easy_perform(c) != CURLE_OK;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  char* t = nullptr;
  // The pointer belongs to the handle and is null when the answer named no type, so it is copied
  // into r.type before the cleanup.
  curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &t);
  r.type = t ? t : "";
  // The list must outlive the transfer, as libcurl keeps the pointer and makes no copy. For a GET
  // it is null, and freeing that does nothing.
  curl_slist_free_all(h);
  curl_easy_cleanup(c);
  return r;
}

std::string Form(std::initializer_list<std::pair<const char*, std::string>> fields) {
  std::string out;
  CURL* c = curl_easy_init();
  for (const auto& [k, v] : fields) {
    char* e = curl_easy_escape(c, v.data(), int(v.size()));
    out += (out.empty() ? "" : "&") + std::string(k) + "=" + e;
    curl_free(e);
  }
  curl_easy_cleanup(c);
  return out;
}

// "key":"X" of a reply (the web side writes its JSON without blanks). Searched plainly: the
// library's regular expressions recurse once a character, too deep for a picture's text.
std::string ValueOf(const std::string& body, const char* key) {
  // For {"code":"00000"} and the key code, the head is "code":" with its quotes, and the value
  // runs to the next quote. A missing key, a value that is no string and an empty string all give
  // "". Escapes are not undone, so a value holding an escaped quote would be cut short there.
  std::string head = std::string("\"") + key + "\":\"";
  size_t at = body.find(head);
  if (at == std::string::npos) return "";
  at += head.size();
  size_t end = body.find('"', at);
  return end == std::string::npos ? "" : body.substr(at, end - at);
}

std::string CodeOf(const std::string& body) { return ValueOf(body, "code"); }

// Start has to run first, since it launches the service and sets reg, which the request helpers
// build on. Tests that go through the client's api then initialise it, mostly by StartClient. The
// helpers return the code in the reply's body, so a refusal is compared as a value and is not a
// failed request.
class WebTest : public ClientFixture {
 protected:
  WebTest() : ClientFixture(StubClient(), "web") {}
  void Start(std::vector<std::string> args = {}) {
    // The test's own arguments stay in front. Each service started here reveals its captcha
    // answers, which Captcha reads back, and knows the account alice with password "secret".
    args.insert(args.end(), {"--reveal-captcha", "--user", "alice:secret:Alice"});
    StartService(args);
    // A failed ASSERT leaves Start but not the test that called it; reg then stays empty.
    ASSERT_GT(svc->httpPort, 0);
    reg = "http://127.0.0.1:" + std::to_string(svc->httpPort) + "/api/reg/";
  }
  // Success has two parts: the call returns 0, then the window gets UM_SERVICE_RESULT. A missing
  // message is recorded as a failure, yet the return value is still 0.
  int StartClient() {
    std::memset(address, 0, sizeof address);
    int r = api.CS_InitialService(box.hwnd, 6, &version, address, base.c_str(), nullptr);
    if (r == 0) {
      EXPECT_TRUE(box.Wait(UM_SERVICE_RESULT, 2, nullptr));
    }
    return r;
  }
  // A new captcha: its key and, from the outbox, its answer.
  std::pair<std::string, std::string> Captcha() {
    // The request comes before the outbox is read, because its answer line is looked up under the
    // key just issued. An answer that is not found comes back as "".
    HttpReply r = Http(reg + "captcha");
    EXPECT_EQ(r.status, 200);
    std::string key = ValueOf(r.body, "captchaKey");
    std::smatch m;
    // This local text hides the fixture's box, the one StartClient waits on.
    std::string box = ReadText(svc->state + "/outbox");
    std::regex line("captcha " + key + " (\\S+)");
    return {key, std::regex_search(box, m, line) ? m[1].str() : ""};
  }
  // Expects status 200 even for a refusal, so it suits requests whose outcome stands in the body's
  // code. Tests of 4xx answers call Http directly.
  std::string Send(const std::string& contact, const std::string& key, const std::string& answer,
                   std::string* msg = nullptr) {
    std::string f = Form({{"contact", contact}, {"captchaKey", key}, {"captchaCode", answer}});
    HttpReply r = Http(reg + "sendRegCode", &f);
    EXPECT_EQ(r.status, 200) << r.body;
    if (msg) *msg = ValueOf(r.body, "msg");
    return CodeOf(r.body);
  }
  std::string Verify(const std::string& contact, const std::string& code) {
    // The contact travels as "username" here but as "contact" in Send.
    std::string f = Form({{"username", contact}, {"verifyCode", code}});
    HttpReply r = Http(reg + "verifyRegCode", &f);
    EXPECT_EQ(r.status, 200) << r.body;
    return CodeOf(r.body);
  }
  // The latest code the outbox holds for a contact.
  std::string CodeFor(const std::string& contact) {
    std::string box = ReadText(svc->state + "/outbox"), found;
    std::regex line("code " + std::regex_replace(contact, std::regex("[.]"), "\\.") + " ([0-9]{6})\n");
    // Running through all matches leaves the last one, which is the newest code after a resend. No
    // match leaves "", which tests use to show that nothing was sent.
    for (std::sregex_iterator it(box.begin(), box.end(), line), end; it != end; ++it) found = (*it)[1].str();
    return found;
  }
  // A contact sent a code and verified.
  void Verified(const std::string& contact) {
    // Uses up one captcha and one code per call. Its ASSERTs end this helper alone, so a caller
    // carries on after a failure here.
    auto [key, answer] = Captcha();
    ASSERT_EQ(Send(contact, key, answer), "00000");
    ASSERT_EQ(Verify(contact, CodeFor(contact)), "00000");
  }
  std::string reg;  // the registration requests' base address
};

TEST_F(WebTest, TheCaptchaIsAFreshPngUnderAFreshKey) {
  Start();
  std::set<std::string> keys;
  for (int i = 0; i < 3; ++i) {
    HttpReply r = Http(reg + "captcha");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.type, "application/json; charset=utf-8");
    EXPECT_EQ(CodeOf(r.body), "00000");
    std::string key = ValueOf(r.body, "captchaKey"), pic = ValueOf(r.body, "captchaBase64");
    EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{32}"))) << key;
    keys.insert(key);
    ASSERT_EQ(pic.rfind("data:image/png;base64,", 0), 0u);
    std::vector<uint8_t> png;
    // The prefix "data:image/png;base64," is 22 characters long; the picture starts right after
    // it.
    ASSERT_TRUE(vcl::DecodeBase64(pic.substr(22), png));
    // Guards the reads below: the height takes bytes 20 to 23.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    // PNG numbers are big-endian. The width stands at 16, after the 8-byte signature and the first
    // chunk's 4-byte length and 4-byte type, and the height at 20. Bytes 00 00 00 78 give 120.
    auto be32 = [&](size_t at) { return uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]; };
    EXPECT_EQ(be32(16), 120u);
    EXPECT_EQ(be32(20), 36u);
  }
  EXPECT_EQ(keys.size(), 3u);
  // With --reveal-captcha the answers go to the outbox, which only the user may read.
  struct stat st {};
  ASSERT_EQ(stat((svc->state + "/outbox").c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string box = ReadText(svc->state + "/outbox");
  EXPECT_TRUE(std::regex_search(box, std::regex("^captcha [0-9a-f]{32} [A-Z0-9]{4}\n"))) << box;
}

TEST_F(WebTest, SendingACodeTakesOneTryPerCaptcha) {
  Start();
  // All four captchas are drawn before the first is spent, so the cases also show that several
  // keys can be open at once.
  auto [key, answer] = Captcha();
  auto [key2, answer2] = Captcha();
  auto [key3, answer3] = Captcha();
  auto [key4, answer4] = Captcha();
  std::string lower = answer2;
  // tolower is undefined for negative values, hence the cast through unsigned char.
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  struct Case {
    const char* what;
    // The cases share one service and their order matters: the second needs key spent by the
    // first, and the fifth needs key3 spent by the wrong answer before it.
    std::string contact, key, answer, want;
  } cases[] = {
      {"an e-mail address", "a@b.cn", key, answer, "00000"},
      {"a used key", "a@b.cn", key, answer, "A0213"},
      {"the answer in lower case", "13812345678", key2, lower, "00000"},
      {"a wrong answer", "c@b.cn", key3, "0000", "A0214"},
      {"the right answer after a wrong one", "c@b.cn", key3, answer3, "A0213"},
      {"an unknown key", "c@b.cn", std::string(32, 'a'), answer3, "A0213"},
      {"no key", "c@b.cn", "", "", "A0213"},
      {"a contact of neither kind", "12812345678", key4, answer4, "A0400"},
  };
  for (const Case& c : cases) {
    std::string msg;
    EXPECT_EQ(Send(c.contact, c.key, c.answer, &msg), c.want) << c.what;
    if (c.want == "A0400") {
      EXPECT_FALSE(msg.empty());
    }
  }
  // Each code sent stands in the outbox as "code CONTACT DIGITS".
  EXPECT_TRUE(std::regex_match(CodeFor("a@b.cn"), std::regex("[0-9]{6}")));
  EXPECT_TRUE(std::regex_match(CodeFor("13812345678"), std::regex("[0-9]{6}")));
  EXPECT_EQ(CodeFor("c@b.cn"), "");
  EXPECT_EQ(CodeFor("12812345678"), "");
  // An empty contact has no code sent either.
  auto [key5, answer5] = Captcha();
  // A fresh captcha with its right answer keeps the key from being the reason for the refusal.
  EXPECT_EQ(Send("", key5, answer5), "A0400");
}

TEST_F(WebTest, ACodeVerifiesOnceAndFiveWrongTriesVoidIt) {
  Start();
  auto [key, answer] = Captcha();
  ASSERT_EQ(Send("v@b.cn", key, answer), "00000");
  // The wrong code must differ from the real one, so a real 000000 is tried against 111111.
  std::string code = CodeFor("v@b.cn"), wrong = code == "000000" ? "111111" : "000000";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Verify("v@b.cn", wrong), "A0214") << i;
  EXPECT_EQ(Verify("v@b.cn", code), "A0213");  // voided by the fifth

  auto [key2, answer2] = Captcha();
  ASSERT_EQ(Send("w@b.cn", key2, answer2), "00000");
  std::string first = CodeFor("w@b.cn");
  auto [key3, answer3] = Captcha();
  ASSERT_EQ(Send("w@b.cn", key3, answer3), "00000");
  std::string second = CodeFor("w@b.cn");
  // Two random codes can be equal. The first would then verify and use up the second, so the check
  // is skipped. When they differ, this wrong try is one of the five allowed and leaves the second
  // code valid.
  if (first != second) {
    EXPECT_EQ(Verify("w@b.cn", first), "A0214");  // the newer code replaced it
  }
  EXPECT_EQ(Verify("w@b.cn", second), "00000");
  EXPECT_EQ(Verify("w@b.cn", second), "A0213");  // used up
  EXPECT_EQ(Verify("nobody@b.cn", second), "A0213");
}

TEST_F(WebTest, ExpiriesFollowTheTimeScale) {
  // A minute lasts 100 ms: the captcha 500 ms, the code 1.5 s, the verification 3 s.
  Start({"--time-scale", "0.001666667"});
  auto [key, answer] = Captcha();
  // Each pause outlasts one lifetime: 700 ms against the captcha's 500, 1800 against the code's
  // 1500, 3400 against the verification's 3000. The steps between pauses must stay within those
  // lifetimes, so a smaller scale would make the test fragile.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(Send("x@b.cn", key, answer), "A0213");
  auto [key2, answer2] = Captcha();
  ASSERT_EQ(Send("x@b.cn", key2, answer2), "00000");
  std::this_thread::sleep_for(std::chrono::milliseconds(1800));
  EXPECT_EQ(Verify("x@b.cn", CodeFor("x@b.cn")), "A0213");
  // The earlier captcha went with the earlier send, so another code needs a new one.
  auto [key3, answer3] = Captcha();
  ASSERT_EQ(Send("x@b.cn", key3, answer3), "00000");
  ASSERT_EQ(Verify("x@b.cn", CodeFor("x@b.cn")), "00000");
  std::this_thread::sleep_for(std::chrono::milliseconds(3400));
  ASSERT_EQ(StartClient(), 0);
  AccountInfo& a = Account("x@b.cn", "pw123456");
  // A lapsed verification gets the same result as a name that was not verified at all, 0x8010.
  EXPECT_EQ(api.CS_Register(&a, 1), 0x8010);
}

TEST_F(WebTest, OnlyAVerifiedNameRegistersAndATakenOneNever) {
  Start();
  ASSERT_EQ(StartClient(), 0);
  AccountInfo& unverified = Account("new@b.cn", "pw123456");
  EXPECT_EQ(api.CS_Register(&unverified, 1), 0x8010);
  EXPECT_EQ(svc->Count("register refused: new@b.cn not verified"), 1);
  AccountInfo& taken = Account("alice", "pw123456");
  // alice was not verified here either, so being taken is reported ahead of the missing
  // verification.
  EXPECT_EQ(api.CS_Register(&taken, 1), 0x8012);
  Verified("new@b.cn");
  AccountInfo& again = Account("new@b.cn", "pw123456");
  ASSERT_EQ(api.CS_Register(&again, 1), 0);
  EXPECT_GT(again.userId, 0u);
  api.CS_Logoff();
  // Waits up to 200 times 10 ms, two seconds, for the service to log the logoff before the name is
  // used again.
  for (int i = 0; i < 200 && svc->Count("logoff: id=") == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The name now exists; its verification went with the registration.
  Verified("new@b.cn");
  // The name is verified again, so 0x8012 can come only from its being taken. The other password
  // matters too: the login below with the first one shows that the refused attempt did not replace
  // it.
  AccountInfo& twice = Account("new@b.cn", "other123");
  EXPECT_EQ(api.CS_Register(&twice, 1), 0x8012);
  AccountInfo& login = Account("new@b.cn", "pw123456");
  EXPECT_EQ(api.CS_Login(&login, true), 0);
}

TEST_F(WebTest, ThePagesAnswerAtTheClientsAddresses) {
  Start();
  // Page 5 takes its path from this line, which is why the table expects /soft/about.html for it.
  WriteText(svc->state + "/webpages", "5 soft/about.html\n");
  std::memset(address, 0, sizeof address);
  std::string given = "127.0.0.1:" + std::to_string(svc->httpPort);
  std::strcpy(address, given.c_str());
  ASSERT_EQ(api.CS_InitialService(box.hwnd, 6, &version, address, base.c_str(), nullptr), 0);
  std::string web = "http://" + given;
  EXPECT_EQ(std::string(address), web);
  // Pages 1, 4, 8 and 9 are left out here and asked for after the login below, since their
  // addresses carry it.
  struct Page {
    int number;
    std::string path;
    const char* shows;
  } pages[] = {
      {0, "", "Harmora"},
      {2, "/user/songs.html", "歌曲管理"},
      {3, "/download.html", "软件下载"},
      {5, "/soft/about.html", "soft/about.html"},
      {6, "/song.html?id=", "歌曲"},
      {7, "/notices/list.json", "\"最新消息\""},  // the sample notice list
      {10, "/song/share.html?from=client", "歌曲分享"},
      {11, "/agreement.html", "用户协议"},
      {12, "/fonts.html?x=1&id=3", "扩展音色库"},
      {13, "/agreement.html", "用户协议"},
      {14, "/api/reg", "api/reg"},
      {15, "/user/reset.html", "找回密码"},
  };
  // Two things are checked per page: the address the client builds, and that the service answers
  // that very address with the expected text.
  for (const Page& p : pages) {
    char url[256];
    ASSERT_EQ(api.CS_GetWebPageURL(p.number, url), 0) << p.number;
    EXPECT_EQ(std::string(url), web + p.path) << p.number;
    HttpReply r = Http(url);
    EXPECT_EQ(r.status, 200) << url;
    EXPECT_NE(r.body.find(p.shows), std::string::npos) << url << ": " << r.body;
  }
  // The account pages carry the login in their query; the log shows none of it.
  AccountInfo& a = Account("alice", "secret");
  ASSERT_EQ(api.CS_Login(&a, true), 0);
  for (int number : {1, 4, 8, 9}) {
    char url[256];
    ASSERT_EQ(api.CS_GetWebPageURL(number, url), 0) << number;
    EXPECT_NE(std::string(url).find("?action="), std::string::npos);
    EXPECT_EQ(Http(url).status, 200) << url;
  }
  EXPECT_EQ(svc->Count("GET /user/center.html?action=***&username=***&password=*** -> 200"), 1);
  // The login above used this name in the query, so any unmasked copy in the log would be counted.
  EXPECT_EQ(svc->Count("username=alice"), 0);
  for (const char* extra : {"/help/video.html", "/index.php/Web?tpl=style_agreement"})
    EXPECT_EQ(Http(web + extra).status, 200) << extra;
  EXPECT_NE(Http(web + "/index.php/Web?tpl=style_agreement").body.find("伴奏风格合作协议"), std::string::npos);
  HttpReply missing = Http(web + "/etc/passwd");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(Http(web + "/../accounts").status, 404);
}

// The user's last cover: its address as plain text, the picture there; decimal ids alone.
TEST_F(WebTest, TheCoverRequestAnswersTheLastCoversAddress) {
  Start();
  std::string web = "http://127.0.0.1:" + std::to_string(svc->httpPort);
  std::string ask = web + "/index.php/Client/getUserMusicCover/userId/";
  ASSERT_EQ(::mkdir((svc->state + "/covers").c_str(), 0700), 0);
  // The lengths cover the whole literals: 8 signature bytes and 8 of text, then 4 and 4. What
  // follows the signatures is no real image, so the bytes must be served as they are.
  const std::string png("\x89PNG\r\n\x1a\nnot-much", 16), jpg("\xFF\xD8\xFF\xE0jpeg", 8);
  WriteText(svc->state + "/covers/7.png", png);
  WriteText(svc->state + "/covers/8.jpg", jpg);
  WriteText(svc->state + "/covers/9.bmp", "BMbitmap");
  struct Case {
    const char* id;
    const char* address;  // after the web side's own address; "" none
    std::string bytes;
    const char* type;
  } cases[] = {{"7", "/covers/7.png", png, "image/png"},
               {"8", "/covers/8.jpg", jpg, "image/jpeg"},
               {"9", "/covers/9.bmp", "BMbitmap", "image/bmp"},
               {"10", "", "", ""}};
  for (const Case& c : cases) {
    HttpReply r = Http(ask + c.id);
    EXPECT_EQ(r.status, 200) << c.id;
    EXPECT_EQ(r.type.rfind("text/plain", 0), 0u) << c.id;
    // User 10 has no cover, which is no error: status 200 with an empty body. For the others the
    // body is a full address, and the next request uses it unchanged.
    EXPECT_EQ(r.body, *c.address ? web + c.address : "") << c.id;
    if (!*c.address) continue;
    HttpReply pic = Http(r.body);
    EXPECT_EQ(pic.status, 200) << c.id;
    EXPECT_EQ(pic.body, c.bytes) << c.id;
    EXPECT_EQ(pic.type, c.type) << c.id;
  }
  // The last id is past the 32-bit range; the empty one leaves the address ending in a slash.
  for (const char* bad : {"-1", "7a", "..%2F..%2Faccounts", "", "99999999999"})
    EXPECT_EQ(Http(ask + bad).status, 404) << bad;
  // User 7 has a .png, so the same number with .jpg is not found.
  for (const char* bad : {"/covers/7.jpg", "/covers/x.png", "/covers/../accounts", "/covers/7.png.bak"})
    EXPECT_EQ(Http(web + bad).status, 404) << bad;
  // Passing the empty text by pointer makes this a POST, which the route refuses with 405.
  std::string none;
  EXPECT_EQ(Http(ask + "7", &none).status, 405);
}

TEST_F(WebTest, FaultsHoldBackOrReplaceTheAnswer) {
  Start();
  struct Case {
    const char* fault;
    long status;
    const char* type;  // null: the request gets no answer at all
    bool hasCode;
  } cases[] = {
      {"status http:captcha 500 times=1", 500, "text/plain; charset=utf-8", false},
      {"notjson http:captcha times=1", 200, "text/html; charset=utf-8", false},
      {"nocode http:captcha times=1", 200, "application/json; charset=utf-8", false},
      {"close http:captcha times=1", 0, nullptr, false},
      {"status http:* 503 times=1", 503, "text/plain; charset=utf-8", false},
      {"status http:sendRegCode 500 times=1", 200, "application/json; charset=utf-8", true},  // another route
  };
  for (const Case& c : cases) {
    // Each fault is set for one use, so the first captcha request meets it and the second shows
    // normal service. The last case names another route, so both requests are answered normally.
    svc->Faults(std::string(c.fault) + "\n");
    HttpReply r = Http(reg + "captcha");
    EXPECT_EQ(r.failed, c.type == nullptr) << c.fault;
    EXPECT_EQ(r.status, c.status) << c.fault;
    // The null type marks the closed connection, where there is no type to compare.
    if (c.type) {
      EXPECT_EQ(r.type, c.type) << c.fault;
    }
    EXPECT_EQ(CodeOf(r.body) == "00000", c.hasCode) << c.fault << ": " << r.body;
    // Used up: the next request is answered as ever.
    EXPECT_EQ(CodeOf(Http(reg + "captcha").body), "00000") << c.fault;
  }
  svc->Faults("delay http:captcha 300 times=1\n");
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(CodeOf(Http(reg + "captcha").body), "00000");
  // Only the lower bound is checked, since a busy machine may take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));
  // Two status faults hit the captcha, the 500 and the 503; the one for sendRegCode is not met by
  // these requests.
  EXPECT_GE(svc->Count("fault=status"), 2);
}

TEST_F(WebTest, FormBodiesFollowTheirRules) {
  Start();
  // The limit counts the whole body, not the value. Here "contact=" adds 8 bytes to 16384, giving
  // 16392; the next line takes those 8 off and lands on exactly 16384.
  std::string big = Form({{"contact", std::string(16 * 1024, 'a')}});
  std::string justFits = "contact=" + std::string(16 * 1024 - 8, 'a');
  // "zz" is no pair of hex digits, while FF and FE decode well but occur nowhere in UTF-8.
  std::string badEscape = "contact=%zz", badUtf8 = "contact=%FF%FE";
  struct Case {
    const char* what;
    std::string route, body;
    bool post;
    const char* type;
    // The 200 cases carry no captcha, so their refusal, if any, stands in the body's code and not
    // in the status.
    long status;
  } cases[] = {
      {"a body past 16 KB", "sendRegCode", big, true, "application/x-www-form-urlencoded", 413},
      {"a body of 16 KB", "sendRegCode", justFits, true, "application/x-www-form-urlencoded", 200},
      {"the charset named", "sendRegCode", "contact=a", true, "application/x-www-form-urlencoded; charset=UTF-8", 200},
      {"another charset", "sendRegCode", "contact=a", true, "application/x-www-form-urlencoded; charset=GBK", 415},
      {"another type", "sendRegCode", "{\"contact\":\"a\"}", true, "application/json", 415},
      {"a broken escape", "verifyRegCode", badEscape, true, "application/x-www-form-urlencoded", 400},
      {"bytes that are no UTF-8", "verifyRegCode", badUtf8, true, "application/x-www-form-urlencoded", 400},
      {"a GET of a POST route", "sendRegCode", "", false, nullptr, 405},
      {"a POST of the captcha", "captcha", "a=b", true, "application/x-www-form-urlencoded", 405},
      {"an unknown route", "nothing", "", false, nullptr, 404},
  };
  for (const Case& c : cases) {
    HttpReply r = c.post ? Http(reg + c.route, &c.body, c.type) : Http(reg + c.route);
    EXPECT_EQ(r.status, c.status) << c.what;
    // Refusals by status also carry a code in their body, even for an unknown route.
    EXPECT_FALSE(CodeOf(r.body).empty()) << c.what << ": " << r.body;
  }
}

TEST_F(WebTest, TheLogHoldsNoSecret) {
  Start();
  ASSERT_EQ(StartClient(), 0);
  auto [key, answer] = Captcha();
  ASSERT_EQ(Send("log@b.cn", key, answer), "00000");
  std::string code = CodeFor("log@b.cn");
  ASSERT_EQ(Verify("log@b.cn", code), "00000");
  AccountInfo& a = Account("log@b.cn", "Pa55word-secret");
  ASSERT_EQ(api.CS_Register(&a, 1), 0);
  // Read after the whole path from captcha to registration, so each secret has already passed
  // through the service.
  std::string log = svc->Log();
  EXPECT_NE(log.find("http POST /api/reg/sendRegCode contact=log@b.cn captchaKey=*** captchaCode=***"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("http POST /api/reg/verifyRegCode username=log@b.cn verifyCode=***"), std::string::npos);
  // The contact may show in the log, but the captcha's key and answer, the sent code and the
  // password may not.
  for (const std::string& secret : {answer, key, code, std::string("Pa55word-secret")})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(WebTest, TheWebSideListensOnTheLoopbackAlone) {
  Start();
  char port[8];
  // The kernel's table writes ports as four upper-case hex digits: 12071 would be ":2F27".
  std::snprintf(port, sizeof port, ":%04X", unsigned(svc->httpPort));
  // Both tables are read, as a socket listening on an IPv6 address appears only in the second.
  std::string table = ReadText("/proc/net/tcp") + ReadText("/proc/net/tcp6");
  bool loopback = false, elsewhere = false;
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream f(line);
    std::string n, local, remote, state;
    f >> n >> local >> remote >> state;
    if (state != "0A" || local.size() < 5 || local.substr(local.size() - 5) != port) continue;
    (local.rfind("0100007F:", 0) == 0 ? loopback : elsewhere) = true;
  }
  EXPECT_TRUE(loopback);
  EXPECT_FALSE(elsewhere);
}

// The ports as the service prints them.
TEST(WebSideStart, PrintsBothPorts) {
  std::string state = TempFolder("svcstart");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // Has the kernel kill the service if the test process dies before it reaches its own kill.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(fds[1], 1);
    std::string exe = BinDir() + "/HM_Service";
    execl(exe.c_str(), exe.c_str(), "--state", state.c_str(), "--port", "0", "--http-port", "0",
          static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit leaves without running the exit handlers or flushing
    // the buffers copied from the parent.
    _exit(127);
  }
  // The parent must drop its write end, or the read below would not see the end of the pipe if the
  // service died early.
  close(fds[1]);
  std::string out;
  // Reading byte by byte stops right at the second line end; a larger loop would block, because
  // the service keeps running with the pipe open.
  char c;
  while (std::count(out.begin(), out.end(), '\n') < 2 && read(fds[0], &c, 1) == 1) out += c;
  close(fds[0]);
  kill(pid, SIGKILL);
  // Waits for the process to be gone before its state folder is removed, and leaves no zombie
  // behind.
  waitpid(pid, nullptr, 0);
  fs::remove_all(state);
  // regex_match covers the whole output, so the two lines must come in this order with nothing
  // before them.
  EXPECT_TRUE(std::regex_match(out, std::regex("PORT [0-9]+\nHTTP [0-9]+\n"))) << out;
}

}  // namespace
