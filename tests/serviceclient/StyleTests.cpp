// The service client filling the real style store from the local service, the notice and
// question stores, web pages, and a song composed from a downloaded style.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <memory>

#include "Arrangix.h"
#include "ClientFixture.h"

namespace {

// The client library is loaded on first use and then shared by all tests of the process.
ClientApi& Api() {
  static std::unique_ptr<ClientApi> a;
  if (!a) {
    a = std::make_unique<ClientApi>();
    EXPECT_TRUE(a->Load(BinDir() + "/Wirelo.so"));
  }
  return *a;
}

// Binds the store's own exports, so that the tests can check what the client has put there without
// asking the client.
struct Store {
  hm::ModuleHandle h = hm::LoadModule((BinDir() + "/Stylvault.so").c_str());
  PFN_SF_GetStyleNums GetStyleNums = nullptr;
  PFN_SF_GetStyleNumsEx GetStyleNumsEx = nullptr;
  PFN_SF_GetData GetData = nullptr;
  PFN_SF_GetInfo GetInfo = nullptr;
  PFN_SF_GetRecomIDs GetRecomIDs = nullptr;
  Store() {
    hm::Bind(h, "SF_GetStyleNums", GetStyleNums);
    hm::Bind(h, "SF_GetStyleNumsEx", GetStyleNumsEx);
    hm::Bind(h, "SF_GetData", GetData);
    hm::Bind(h, "SF_GetInfo", GetInfo);
    hm::Bind(h, "SF_GetRecomIDs", GetRecomIDs);
  }
  // First the styles known to the store, then those that also have data.
  std::pair<int, int> Nums() {
    int a = 0, b = 0;
    GetStyleNums(&a, &b);
    return {a, b};
  }
};

Store& TheStore() {
  static Store s;
  return s;
}

class StyleTest : public ClientFixture {
 protected:
  StyleTest() : ClientFixture(Api(), "profile") {}
  // Starts the client and, when that succeeds, waits for result 2 before returning, so a test
  // begins with a running service. A failed start is returned at once, without the wait. The
  // address is cleared because an earlier start may have filled it.
  int StartClient(int type = 6) {
    std::memset(address, 0, sizeof address);
    int r = api.CS_InitialService(box.hwnd, type, &version, address, base.c_str(), nullptr);
    if (r == 0) {
      EXPECT_TRUE(box.Wait(UM_SERVICE_RESULT, 2, nullptr));
    }
    return r;
  }
  // Waits until the store holds n styles with data.
  bool WaitData(int n, int ms = 8000) {
    // Polls the store every 10 ms instead of waiting on the message box, so no message that a test
    // wants to check later is used up here.
    for (int i = 0; i < ms / 10; ++i) {
      if (TheStore().Nums().second >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The record must stay in place while the client runs. A failed assertion leaves only this
  // helper; the test itself goes on.
  void Login(AccountInfo& a) { ASSERT_EQ(api.CS_Login(&a, true), 0); }
};

TEST_F(StyleTest, CatalogueFillsAnEmptyStore) {
  StartService();
  ASSERT_EQ(StartClient(), 0);
  MSG m;
  ASSERT_TRUE(box.Wait(UM_SERVICE_RESULT, 98, &m));
  // The low word counts styles and the high word shared ones.
  EXPECT_EQ(m.lParam, LPARAM(14 | (2 << 16)));  // fourteen styles and two shared ones
  ASSERT_TRUE(box.Wait(UM_SERVICE_RESULT, 106, &m));
  EXPECT_EQ(TheStore().Nums().first, 14);
  // Information records of all fourteen came first; then the recommended styles' data.
  int details = 0, shares = 0;
  // The high word of wParam is the result code and the low word tells the two sorts apart: 0x100
  // marks a shared style, anything else an ordinary one. The messages already seen on the way to
  // 106 are counted here.
  for (auto& s : box.seen)
    if (s.message == UM_SERVICE_RESULT && (s.wParam >> 16) == 100) ((s.wParam & 0xFFFF) == 0x100 ? shares : details)++;
  EXPECT_EQ(details, 14);
  ASSERT_TRUE(WaitData(5));  // the five recommended styles
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(box.Wait(UM_SERVICE_RESULT, 102, &m));
  int32_t ids[8];
  int count = 8;
  TheStore().GetRecomIDs(0, &count, ids);
  EXPECT_EQ(count, 3);  // of them in 4/4
  // The shared records may arrive after 106, so those not yet counted are waited for, at most two
  // messages more.
  for (int i = 0; i < 2 && shares < 2; ++i)
    if (box.Wait(UM_SERVICE_RESULT, 100, &m) && (m.wParam & 0xFFFF) == 0x100) ++shares;
  EXPECT_EQ(shares, 2);
  int32_t a, b, c, d;
  api.CS_GetStyleNumsEx(&a, &b, &c, &d);
  EXPECT_EQ(c, 2);
  // The information record arrived whole: the name reads back.
  std::vector<uint8_t> info(1792);
  // The buffer is 12 bytes larger than the 1780-byte information record, which follows them.
  // Offsets inside the record therefore have 12 added: the name at 60, the meter at 10.
  tagProStyle ps{0, 2001, info.data()};
  ASSERT_EQ(TheStore().GetInfo(0, 2001, &ps), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&info[12 + 60])), "圆舞曲");
  int16_t meter;
  std::memcpy(&meter, &info[12 + 10], 2);
  EXPECT_EQ(meter, 1);
}

TEST_F(StyleTest, IncrementalUpdatesByDate) {
  StartService();
  ASSERT_EQ(StartClient(), 0);
  ASSERT_TRUE(box.Wait(UM_SERVICE_RESULT, 106, nullptr));
  ASSERT_TRUE(WaitData(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  api.CS_DestroyService();
  // The result is not used; together with clearing `seen` below, this keeps messages of the first
  // run from satisfying the waits of the second.
  box.CountSeen(0, -1);
  // One new style, one withdrawn, both newer than what the store holds.
  fs::copy_file(svc->state + "/styles/1001.info", svc->state + "/styles/1013.info");
  fs::copy_file(svc->state + "/styles/1001.ksd", svc->state + "/styles/1013.ksd");
  // A catalogue line starts with the id and the status and ends with the date. Status -1 withdraws
  // a style.
  std::ofstream(svc->state + "/catalogue", std::ios::app) << "1013 0 70 0 20270101\n1002 -1 0 0 20270102\n";
  box.seen.clear();
  ASSERT_EQ(StartClient(), 0);
  MSG m;
  ASSERT_TRUE(box.Wait(UM_SERVICE_RESULT, 98, &m));
  // Both changed lines are counted, the withdrawn one too.
  EXPECT_EQ(m.lParam & 0xFFFF, 2);
  ASSERT_TRUE(box.Wait(UM_SERVICE_RESULT, 100, &m));
  EXPECT_EQ(m.lParam, 1013);
  // 14 styles, one added and one withdrawn, are 14 again.
  EXPECT_EQ(TheStore().Nums().first, 14);
  // Nothing newer: an empty answer and no new records.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  api.CS_DestroyService();
  box.CountSeen(0, -1);
  box.seen.clear();
  ASSERT_EQ(StartClient(), 0);
  ASSERT_TRUE(box.Wait(UM_SERVICE_RESULT, 98, &m));
  EXPECT_EQ(m.lParam, 0);
}

TEST_F(StyleTest, DownloadsImmediateQueuedAndFailing) {
  StartService();
  ASSERT_EQ(StartClient(), 0);
  ASSERT_TRUE(box.Wait(UM_SERVICE_RESULT, 106, nullptr));
  ASSERT_TRUE(WaitData(5));
  int before = TheStore().Nums().second;
  // Without a window the download runs inside the call, so the store has the data by the time it
  // returns and needs no waiting.
  EXPECT_EQ(api.CS_DownloadStyle(1005, 0), 0);
  EXPECT_EQ(TheStore().Nums().second, before + 1);
  std::vector<uint8_t> blob(1000000);
  int len = 0;
  ASSERT_EQ(TheStore().GetData(0, 1005, &len, blob.data()), 0);
  EXPECT_EQ(std::string(ReadText(svc->state + "/styles/1005.ksd")), std::string(blob.begin(), blob.begin() + len));
  // Queued for the service thread: asked twice, fetched once.
  box.CountSeen(0, -1);
  box.seen.clear();
  svc->Faults("delay 101 40 times=1\n");  // still queued when it is asked for again
  EXPECT_EQ(api.CS_DownloadStyle(1004, box.hwnd), 0);
  EXPECT_EQ(api.CS_DownloadStyle(1004, box.hwnd), 0);
  MSG m;
  int fetched = 0;
  // The first result may take five seconds. After it, a further 300 ms are allowed for a second
  // one, which would mean that the repeated request was not merged. Results for other styles are
  // read but not counted.
  while (box.Wait(UM_SERVICE_RESULT, 102, &m, fetched ? 300 : 5000))
    if (m.lParam == 1004) ++fetched;
  EXPECT_EQ(fetched, 1);
  // Refused, empty and cancelled downloads are failures.
  EXPECT_EQ(api.CS_DownloadStyle(9999, 0), 0x8008);
  // An empty data file is a failure of its own, -1, and differs from the 0x8008 for an id the
  // service does not have.
  WriteText(svc->state + "/styles/1007.ksd", "");
  EXPECT_EQ(api.CS_DownloadStyle(1007, 0), -1);
}

TEST_F(StyleTest, AutomaticDownloadFetchesEveryStyle) {
  StartService();
  ASSERT_EQ(StartClient(), 0);
  ASSERT_TRUE(box.Wait(UM_SERVICE_RESULT, 106, nullptr));
  EXPECT_EQ(api.CS_AutoDownloadStyle(true), 0);
  ASSERT_TRUE(WaitData(14, 30000));
  // Every style known to the store also has its data.
  EXPECT_EQ(TheStore().Nums(), std::make_pair(14, 14));
}

TEST_F(StyleTest, CatalogueWithAMiscountIsRefused) {
  StartService();
  svc->Faults("bump 97\n");
  ASSERT_EQ(StartClient(), 0);
  EXPECT_FALSE(box.Wait(UM_SERVICE_RESULT, 98, nullptr, 500));
  // A refused catalogue must leave nothing behind, not even the entries that were read before the
  // mismatch was found.
  EXPECT_EQ(TheStore().Nums().first, 0);
  svc->Faults("");
  // The test does not ask again; the client does so by itself, hence the longer limit.
  EXPECT_TRUE(box.Wait(UM_SERVICE_RESULT, 98, nullptr, 8000));  // asked again after the back-off
  EXPECT_EQ(TheStore().Nums().first, 14);
}

TEST_F(StyleTest, UploadInChunksAndRefusals) {
  StartService();
  ASSERT_EQ(StartClient(), 0);
  AccountInfo& a = Account("alice", "secret");
  Login(a);
  // 4360 bytes are a whole share record: 264 bytes of head and texts, and four kinds of 1024. The
  // loop below fills three 8-byte items of the first slot, and the count at 12 covers that slot.
  std::vector<uint8_t> rec(4360, 0);
  rec[12] = 1;
  std::memcpy(&rec[104], "My style", 8);
  for (int p = 0; p < 3; ++p) rec[264 + p * 8] = uint8_t(p + 1);
  EXPECT_EQ(api.CS_UploadStyle(3, 7005, int(rec.size()), rec.data(), box.hwnd), 0);
  ASSERT_TRUE(box.Wait(UM_JOB_DONE, -1, nullptr));
  std::string up = ReadText(svc->state + "/uploads/style_3_7005.bin");
  ASSERT_GE(up.size(), 66u);
  // The upload starts with a little-endian 16-bit length of the packed record, and that record is
  // all that follows. The packed head alone is 64 bytes, hence the minimum of 66.
  EXPECT_EQ(uint8_t(up[0]) | uint8_t(up[1]) << 8, int(up.size()) - 2);
  // A style with data, big enough for several chunks.
  std::vector<uint8_t> made(1784 + 5000, 7);
  // The layout is 4 bytes, the 1780-byte information record and 5000 bytes of data. The record is
  // set to a valid empty state, zeros and then 0xFF from 236 on; the 7s the vector was filled with
  // would not be one.
  std::memset(made.data() + 4, 0, 1780);
  std::memset(made.data() + 4 + 236, 0xFF, 1780 - 236);
  std::memcpy(made.data() + 4 + 60, "Upload", 6);
  box.seen.clear();
  EXPECT_EQ(api.CS_UploadStyle(2, 3001, int(made.size()), made.data(), box.hwnd), 0);
  EXPECT_GE(box.CountSeen(UM_JOB_PROGRESS, -1), 3);
  // Read straight after the call with no wait for a message, so the whole upload has to be
  // finished when CS_UploadStyle returns.
  std::string up2 = ReadText(svc->state + "/uploads/style_2_3001.bin");
  // Six bytes come first, the last two being the length of the packed record. The record itself
  // and the untouched 5000 bytes of data follow.
  EXPECT_EQ(up2.size(), 6 + (uint8_t(up2[4]) | uint8_t(up2[5]) << 8) + 5000u);
  // The size must be refused before the data is read: the buffer holds only 6784 bytes.
  EXPECT_EQ(api.CS_UploadStyle(2, 3002, 1200000, made.data(), box.hwnd), 0x8007);  // too big
  EXPECT_EQ(api.CS_UploadStyle(1, 3003, 100, made.data(), box.hwnd), 0x8007);      // shorter than its layout
  EXPECT_EQ(api.CS_UploadStyle(1, 0, int(made.size()), made.data(), box.hwnd), 0x8007);
}

TEST_F(StyleTest, RatingsPerUser) {
  StartService();
  ASSERT_EQ(StartClient(), 0);
  AccountInfo& a = Account("alice", "secret");
  Login(a);
  // Hundredths of a star, 100 to 1000; the style's score the rounded mean in the same unit.
  int32_t mine = 400, all = 0;
  // The score goes in and out through the same variable: 100 to 1000 stores a rating, while -1
  // only asks and brings back the stored one.
  EXPECT_EQ(api.CS_StyleScore(a.userId, 1001, 1, &mine, &all), 0);
  EXPECT_EQ(mine, 400);
  EXPECT_EQ(all, 400);
  mine = -1;
  EXPECT_EQ(api.CS_StyleScore(a.userId, 1001, 1, &mine, &all), 0);
  EXPECT_EQ(mine, 400);
  // 99 and 1001 lie just outside the range. 0 is refused as well; it does not mean that there is
  // no rating.
  for (int32_t wrong : {0, 99, 1001, 5}) {
    mine = wrong;
    EXPECT_EQ(api.CS_StyleScore(a.userId, 1001, 1, &mine, &all), 0x8007) << wrong;
  }
  // Another user's 855 beside it.
  std::ofstream(svc->state + "/ratings", std::ios::app) << "99 1001 1 855\n";
  mine = -1;
  EXPECT_EQ(api.CS_StyleScore(a.userId, 1001, 1, &mine, &all), 0);
  // The mean is 627.5, so cutting instead of rounding would give 627.
  EXPECT_EQ(all, 628);  // (400 + 855) / 2 rounded
  mine = -1;
  mine = -1;
  // For a style nobody has rated, the user's own score stays -1 and the overall score is 0.
  EXPECT_EQ(api.CS_StyleScore(a.userId, 1002, 1, &mine, &all), 0);
  EXPECT_EQ(mine, -1);
  EXPECT_EQ(all, 0);
}

TEST_F(StyleTest, NoticesAreUpdatedAndReadBack) {
  StartService();
  std::ofstream(svc->state + "/notices", std::ios::app) << "10001\t9\t0\t私信\t你好 alice\n";
  ASSERT_EQ(StartClient(), 0);
  AccountInfo& a = Account("alice", "secret");
  Login(a);
  MSG m;
  ASSERT_TRUE(box.Wait(UM_SERVICE_RESULT, 150, &m));
  // The low word is the number of notices and the high word the user they are for, here 0 for the
  // general ones. The next message carries the user's id, 10001, and one personal notice.
  EXPECT_EQ(m.lParam, LPARAM(2));
  ASSERT_TRUE(box.Wait(UM_SERVICE_RESULT, 150, &m));
  EXPECT_EQ(m.lParam, LPARAM((10001 << 16) | 1));
  EXPECT_EQ(api.CS_GetNewNoticeNum(0), 2);
  int32_t count = 0;
  EXPECT_EQ(api.CS_GetNotice(&count, nullptr, 0), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(api.CS_GetNewNoticeNum(0), 2);  // a count-only query marks nothing read
  NoticeEntry e[2];
  count = 1;
  api.CS_GetNotice(&count, e, 0);
  // The total comes back, although the capacity of 1 let only one entry be copied.
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(e[0].title, "欢迎使用 Harmora");
  EXPECT_EQ(api.CS_GetNewNoticeNum(0), 1);
  std::string file = ReadText(base + "/Help/notice.ntc");
  ASSERT_GE(file.size(), 8u);
  EXPECT_EQ(file.substr(0, 4), std::string("Ntc\x01", 4));
  // The file holds both sorts together: two general notices and the personal one.
  EXPECT_EQ(uint8_t(file[4]), 3);
}

TEST_F(StyleTest, QuestionsAreUpdatedSubmittedAndAnswered) {
  StartService();
  ASSERT_EQ(StartClient(), 0);
  AccountInfo& a = Account("alice", "secret");
  Login(a);
  int32_t count = 0;
  // The list arrives on the service thread some time after the start, so it is polled for up to
  // three seconds. The count is reset each round because the call overwrites it.
  for (int i = 0; i < 300 && count < 3; ++i) {
    count = 0;
    api.CS_GetQnA(&count, nullptr, false, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(count, 3);
  QnAEntry q[4];
  count = 4;
  api.CS_GetQnA(&count, q, false, 0);
  EXPECT_STREQ(q[0].question, "如何导入旋律？");
  EXPECT_EQ(api.CS_SubmitQnA(int32_t(a.userId), "我的问题"), 0);
  count = 4;
  // The submitted question is listed at once from the client's own store, with an empty answer
  // until the service sends one.
  api.CS_GetQnA(&count, q, true, int32_t(a.userId));
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(q[0].question, "我的问题");
  EXPECT_STREQ(q[0].answer, "");
  EXPECT_EQ(svc->Count("question 5001"), 1);
  // The service answers; reading the unanswered question asks for an update.
  std::ofstream(svc->state + "/questions", std::ios::app) << "5001\t10001\t7\t我的问题\t答案在这里\n";
  // Each read both looks for the answer and, as long as there is none, asks for the next update.
  // The count must be set back to the capacity each time.
  for (int i = 0; i < 300; ++i) {
    count = 4;
    api.CS_GetQnA(&count, q, true, int32_t(a.userId));
    if (q[0].answer[0]) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_STREQ(q[0].answer, "答案在这里");
  // 8200 bytes are more than the 8176 a request body can carry, so the question is refused as a
  // whole.
  std::string tooLong(8200, 'q');
  EXPECT_EQ(api.CS_SubmitQnA(0, tooLong.c_str()), 0x8007);
}

TEST_F(StyleTest, WebPageAddresses) {
  // The second name contains a space and an ampersand, both of which must be escaped in a query.
  StartService({"--user", "alice:secret", "--user", "a b&c:pw"});
  ASSERT_EQ(StartClient(), 0);
  char out[300];
  // The fill shows how far the call writes: byte 256 must still be 'Z' afterwards.
  std::memset(out, 'Z', sizeof out);
  EXPECT_EQ(api.CS_GetWebPageURL(0, out), 0);
  EXPECT_STREQ(out, "http://127.0.0.1");
  EXPECT_EQ(out[256], 'Z');
  // Page 0 is the bare server address and needs no request to the service.
  EXPECT_EQ(svc->Count("type=49"), 0);
  EXPECT_EQ(api.CS_GetWebPageURL(2, out), 0);
  EXPECT_STREQ(out, "http://127.0.0.1/user/songs.html");
  EXPECT_EQ(api.CS_GetWebPageURL(12, out), 0);
  EXPECT_STREQ(out, "http://127.0.0.1/fonts.html?x=1&id=3");
  EXPECT_EQ(api.CS_GetWebPageURL(4, out), 1);  // nobody logged in
  EXPECT_STREQ(out, "http://127.0.0.1/user/notices.html");
  AccountInfo& a = Account("a b&c", "pw");
  Login(a);
  // Once someone is logged in, the same page gets a query with the name, its space as %20 and its
  // ampersand as %26, and 64 hex digits in the password field. The result changes from 1 to 0.
  EXPECT_EQ(api.CS_GetWebPageURL(4, out), 0);
  EXPECT_STREQ(out,
               "http://127.0.0.1/user/notices.html?action=3&username=a%20b%26c&password="
               "b7f5b58e0f7acf9a8dc8e7ebfd579d9c339de44748ddc9f0a32b95a1d3379e3c");
  // Cached: asked once however often it is read.
  api.CS_GetWebPageURL(2, out);
  // Pages 2, 12 and 4 were asked for once each. The second reads of 4 and 2 cause no request, and
  // the login does not discard the stored path.
  EXPECT_EQ(svc->Count("type=49"), 3);
  // A path too long for the 256-byte output is cut and answered 1.
  WriteText(svc->state + "/webpages", "7 " + std::string(300, 'p') + "\n");
  std::memset(out, 'Z', sizeof out);
  EXPECT_EQ(api.CS_GetWebPageURL(7, out), 1);
  // 255 characters and the terminator fill the 256 bytes exactly.
  EXPECT_EQ(std::strlen(out), 255u);
  EXPECT_EQ(out[256], 'Z');
}

// The caller's account record may be gone once the client is: a new client's account pages
// carry no one's name.
TEST_F(StyleTest, ARestartedClientForgetsTheAccount) {
  StartService();
  ASSERT_EQ(StartClient(), 0);
  {
    auto gone = std::make_unique<AccountInfo>(MakeAccount("alice", "secret"));
    Login(*gone);
    api.CS_DestroyService();
    // The memory is still allocated here, so a client that kept reading the old record would put
    // these bytes into the address instead of a name.
    std::memset(gone.get(), 0x5A, sizeof *gone);
  }
  ASSERT_EQ(StartClient(), 0);
  char out[256];
  // The result 1 is the same as when nobody has logged in.
  EXPECT_EQ(api.CS_GetWebPageURL(1, out), 1);
  EXPECT_STREQ(out, "http://127.0.0.1/user/center.html");
}

TEST_F(StyleTest, LostLoginLogsInAgain) {
  StartService();
  ASSERT_EQ(StartClient(), 0);
  AccountInfo& a = Account("alice", "secret");
  Login(a);
  // The first login's result has to be taken now, or the wait for the second one below would find
  // it.
  ASSERT_TRUE(box.Wait(UM_SERVICE_RESULT, 34, nullptr));
  EXPECT_EQ(api.CS_SubmitQnA(0, "unanswered"), 0);
  // A single reply gets status 3, so the update after the new login can succeed.
  svc->Faults("status 145 3 times=1\n");
  QnAEntry q[2];
  int32_t count = 2;
  api.CS_GetQnA(&count, q, true, 0);  // an unanswered question: an update is asked for
  MSG m;
  ASSERT_TRUE(box.Wait(UM_SERVICE_RESULT, 34, &m, 8000));
  EXPECT_EQ(m.wParam & 0xFFFF, 0u);
  // The first login and the one the client made by itself.
  EXPECT_EQ(svc->Count("login ok: alice"), 2);
}

// Note-ons per channel of a Standard MIDI File image.
std::vector<int> CountNoteOns(const uint8_t* d, uint32_t n) {
  std::vector<int> count(16, 0);
  // The header chunk is 14 bytes: 8 of tag and length, and 6 of data. Track chunks follow, each
  // with a four-byte tag and a big-endian length.
  uint32_t at = 14;
  while (at + 8 <= n) {
    uint32_t len = uint32_t(d[at + 4]) << 24 | uint32_t(d[at + 5]) << 16 | uint32_t(d[at + 6]) << 8 | d[at + 7];
    // The end is limited to the image, so a length that claims too much does not lead the loop
    // past it.
    uint32_t p = at + 8, end = std::min(n, p + len);
    uint8_t status = 0;
    while (p < end) {
      while (p < end && (d[p] & 0x80)) ++p;  // delta time
      // Delta time bytes have the high bit set except for the last, which is skipped here. 81 48,
      // for instance, is one delta time of 200 ticks.
      ++p;
      if (p >= end) break;
      uint8_t b = d[p];
      if (b == 0xFF) {
        uint8_t type = d[p + 1];
        // The length is taken from one byte, which holds for meta events shorter than 128 bytes.
        uint32_t l = d[p + 2];
        p += 3 + l;
        if (type == 0x2F) break;
        continue;
      }
      // A byte without the high bit is already data: under running status the event reuses the
      // status of the one before it.
      if (b & 0x80) {
        status = b;
        ++p;
      }
      // Program change and channel pressure have one data byte, the other channel messages two.
      // Counting this wrongly would shift every event after it.
      int dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
      // A note-on with velocity 0 is a note-off and does not count.
      if ((status & 0xF0) == 0x90 && p + 1 < end && d[p + 1] > 0) ++count[status & 15];
      p += uint32_t(dataBytes);
    }
    // The next chunk is found from the declared length, wherever the loop above stopped.
    at = at + 8 + len;
  }
  return count;
}

// From an empty profile folder: the store is filled from the local service and a song is
// composed from a downloaded style.
TEST_F(StyleTest, EndToEndComposeFromADownloadedStyle) {
  StartService();
  ASSERT_EQ(StartClient(), 0);
  api.CS_AutoDownloadStyle(true);
  ASSERT_TRUE(WaitData(14, 30000));
  hm::ModuleHandle arr = hm::LoadModule((BinDir() + "/Arrangix.so").c_str());
  ASSERT_NE(arr, nullptr);
  PFN_CM_Initialize init = nullptr;
  PFN_CM_Compose compose = nullptr;
  PFN_CM_Release release = nullptr;
  ASSERT_TRUE(hm::Bind(arr, "CM_Initialize", init));
  ASSERT_TRUE(hm::Bind(arr, "CM_Compose", compose));
  ASSERT_TRUE(hm::Bind(arr, "CM_Release", release));
  ASSERT_EQ(init(), 0);
  struct Song {
    int32_t style;
    int meter;
  } songs[] = {{1001, 0}, {2001, 1}, {3001, 2}, {4001, 3}, {1007, 0}, {1008, 0}};
  for (const Song& song : songs) {
    // Names the style in any failure below.
    SCOPED_TRACE(song.style);
    // Intro, eight bars of C Am F G, a fill, the ending.
    std::vector<uint8_t> chords;
    // Roots are semitones above C, and type 1 is minor. A bar is four roots followed by four
    // types, so the second bar, A minor, is 9 9 9 9 1 1 1 1.
    const uint8_t roots[4] = {0, 9, 5, 7}, types[4] = {0, 1, 0, 0};
    for (int b = 0; b < 8; ++b) {
      for (int i = 0; i < 4; ++i) chords.push_back(roots[b % 4]);
      for (int i = 0; i < 4; ++i) chords.push_back(types[b % 4]);
    }
    // One bar, the first C, for the one-bar fill.
    std::vector<uint8_t> fillChords(chords.begin(), chords.begin() + 8);
    // Makes four tracks of the song's style, drums on channel 9 first, each keeping its source
    // channel for output. Kinds 0 and 1, the main part and the fill, use segment 1; the intro and
    // the ending use 0x10.
    auto parts = [&](int kind) {
      std::vector<tagComposeTrack> p;
      const uint8_t sources[4] = {9, 1, 2, 3};
      for (int i = 0; i < 4; ++i) {
        tagComposeTrack t{};
        t.styleKind = 0;
        t.styleId = song.style;
        t.segment = kind < 2 ? 1 : uint8_t(0x10);
        t.sourceChannel = sources[i];
        t.outputChannel = sources[i];
        t.volume = 100;
        t.program = i == 0 ? 0 : 0;
        p.push_back(t);
      }
      return p;
    };
    // The stages point into these vectors and into the chord vectors, so all of them must live,
    // unchanged in size, until compose has returned.
    std::vector<tagComposeTrack> p0 = parts(2), p1 = parts(0), p2 = parts(1), p3 = parts(3);
    tagStage stages[4] = {
        {2, 0, {0, 0}, 2, nullptr, 4, p0.data()},
        {0, 0, {0, 0}, 8, chords.data(), 4, p1.data()},
        {1, 0, {0, 0}, 1, fillChords.data(), 4, p2.data()},
        {3, 0, {0, 0}, 2, nullptr, 4, p3.data()},
    };
    std::vector<uint8_t> midi(2000000);
    // The capacity goes in and the length of the song comes out.
    uint32_t len = uint32_t(midi.size());
    ASSERT_EQ(compose(&len, midi.data(), song.meter, 100, 4, stages, 0, nullptr, nullptr), 0);
    ASSERT_GT(len, 200u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(midi.data()), 4), "MThd");
    // Notes on the drum, bass and chord channels: it sounds like a song.
    std::vector<int> noteOns = CountNoteOns(midi.data(), len);
    EXPECT_GT(noteOns[9], 10);
    EXPECT_GT(noteOns[1] + noteOns[2], 10);
  }
  // The module is released before it is unloaded; after that the three function pointers are no
  // longer valid.
  release();
  hm::FreeModule(arr);
}

}  // namespace
