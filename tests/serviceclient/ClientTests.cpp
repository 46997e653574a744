// The service client against the local service: connection, transactions, faults, account.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <mutex>

#include "Bytes.h"
#include "ClientFixture.h"

namespace {

// Each variant is loaded once per process and then shared, so tests that use the same variant
// drive the same library; the fixture's CS_DestroyService after each test is what lets the next
// one start afresh.
ClientApi& Api(const std::string& variant = "stub") { return StubClient(variant); }

class ClientTest : public ClientFixture {
 protected:
  ClientTest() : ClientFixture(Api(), "base") {}
  // Completes the base class's major 1 to version 1.2.3.4. The wire tests spell out these four
  // numbers as bytes, so changing one here changes the expected requests there.
  void SetUp() override {
    ClientFixture::SetUp();
    version.minor = 2;
    version.modify = 3;
    version.build = 4;
  }
  // Starts the client and waits for its version handshake.
  int StartClient(int type = 6, bool waitVersion = true) {
    // The address is both input and output: the client rewrites it in place. Clearing it makes
    // every start begin with an empty address, so a test that wants to pass one in must call
    // CS_InitialService itself.
    std::memset(address, 0, sizeof address);
    int r = api.CS_InitialService(box.hwnd, type, &version, address, base.c_str(), mac);
    if (r == 0 && waitVersion) {
      MSG m;
      // EXPECT rather than ASSERT, because ASSERT returns without a value and this method returns
      // an int.
      EXPECT_TRUE(box.Wait(UM_SERVICE_RESULT, 2, &m)) << "no version result";
      // The posted wParam holds the reply type in its high word and the status in its low word;
      // only the status is kept, for example 0 for current, 2 for newer, 3 for required.
      versionStatus = int(m.wParam & 0xFFFF);
    }
    return r;
  }
  // These six bytes travel at offset 10 of the 16-byte request header, so they show up in the
  // service's log and in the wire tests' expected headers.
  uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  // The value from an earlier start stays until the next handshake replaces it, so a test that
  // starts the client twice must not read it as proof that the second one answered.
  int versionStatus = -1;
};

// Before CS_InitialService the calls that need the service answer 0x800A, whatever their
// arguments. CS_DestroyService still answers 0, which the fixture relies on when it destroys a
// client that a test has already destroyed or did not start.
TEST_F(ClientTest, FixedResultsWithoutService) {
  EXPECT_EQ(api.CS_GetVersion(), 0x40003);
  EXPECT_EQ(api.CS_UploadSong(nullptr, nullptr, nullptr, nullptr), 0x800A);
  AccountInfo& a = Account("x", "y");
  EXPECT_EQ(api.CS_Login(&a, true), 0x800A);
  EXPECT_EQ(api.CS_Register(&a, 0), 0x800A);
  EXPECT_EQ(api.CS_DownloadStyle(5, 0), 0x800A);
  EXPECT_EQ(api.CS_DestroyService(), 0);
}

TEST_F(ClientTest, VersionCurrentOverUdpWithServerAddressOut) {
  StartService();
  std::memset(address, 0, sizeof address);
  std::strcpy(address, "127.0.0.1:8080");
  // Called directly because StartClient would clear the address just set. On return the same
  // buffer holds the address with its scheme in front.
  ASSERT_EQ(api.CS_InitialService(box.hwnd, 6, &version, address, base.c_str(), mac), 0);
  EXPECT_STREQ(address, "http://127.0.0.1:8080");
  MSG m;
  ASSERT_TRUE(box.Wait(UM_SERVICE_RESULT, 2, &m));
  // The high word 2 is the reply to request type 1: a reply's type is its request's type plus one.
  // The low word 0 is the status.
  EXPECT_EQ(m.wParam, (WPARAM(2) << 16) | 0);
  EXPECT_EQ(m.lParam, LPARAM(&version));
  EXPECT_NE(svc->Count("type=17"), 0);
  // The space after the 1 matters: without it the pattern would also count the probes, logged as
  // type=17.
  EXPECT_EQ(svc->Count("type=1 "), 1);
  EXPECT_NE(svc->Count("kind=0D06 len=8 mac=001a2b3c4d5e"), 0);
}

// Runs the client against two version files: one that merely offers a newer version (status 2) and
// one whose required version is above the client's own (status 3). In both the offered version
// overwrites the record passed in, and only the second one shuts the other calls off.
TEST_F(ClientTest, NewerAndRequiredVersionsFillTheRecord) {
  struct Case {
    const char* file;
    int status;
  } cases[] = {{"current 2 5 0 7\nsize 4321\ndate 2026 12 1\ndesc 新版本 notes\n", 2},
               {"current 3 0 0 0\nrequired 2 0 0 0\nsize 1\ndate 2027 1 2\ndesc must\n", 3}};
  for (const Case& c : cases) {
    StartService();
    // The file must be in the service's state folder before the client starts, since the handshake
    // is what makes the service compare versions.
    WriteText(svc->state + "/version", c.file);
    // The first case leaves 2.5 in the record. Without this reset the second case would present
    // 2.5, which is not below the required 2.0, and would no longer test a required update.
    version.major = 1;
    version.minor = 2;
    ASSERT_EQ(StartClient(), 0);
    EXPECT_EQ(versionStatus, c.status);
    if (c.status == 2) {
      EXPECT_EQ(version.major, 2);
      EXPECT_EQ(version.minor, 5);
      EXPECT_EQ(version.build, 7);
      EXPECT_EQ(version.sizeKB, 4321u);
      // The date is packed as year, month and day: 2026-12-01 becomes 0x07EA0C01.
      EXPECT_EQ(version.releaseDate, (2026u << 16) | (12u << 8) | 1u);
      EXPECT_STREQ(version.description, "新版本 notes");
    } else {
      EXPECT_EQ(version.major, 3);
      EXPECT_STREQ(version.description, "must");
      AccountInfo& a = Account("alice", "secret");
      // After a required update the client answers like one that was not started, with 0x800A,
      // even though CS_InitialService returned 0.
      EXPECT_EQ(api.CS_Login(&a, true), 0x800A);
      EXPECT_EQ(api.CS_DownloadStyle(1, 0), 0x800A);
    }
    api.CS_DestroyService();
  }
}

TEST_F(ClientTest, VersionDescriptionIsBoundedByItsField) {
  StartService();
  std::string longDesc(3000, 'x');
  WriteText(svc->state + "/version", "current 9 0 0 0\ndesc " + longDesc + "\n");
  ASSERT_EQ(StartClient(), 0);
  EXPECT_EQ(versionStatus, 2);
  // 3000 characters are offered and 1023 are kept, which leaves the last byte of a 1024-byte field
  // for the terminating zero.
  EXPECT_EQ(std::strlen(version.description), 1023u);
}

TEST_F(ClientTest, TransportIsWhicheverAnswers) {
  struct Case {
    std::vector<std::string> args;
    const char* seen;
  } cases[] = {{{"--tcp-only"}, "tcp type=1 "}, {{"--udp-only"}, "udp type=1 "}};
  // The service answers on one transport only in each case. The log line names the transport of
  // each request, so a count of one shows that the version request went over the one that answered
  // and was not repeated there.
  for (const Case& c : cases) {
    StartService(c.args);
    ASSERT_EQ(StartClient(), 0);
    EXPECT_EQ(versionStatus, 0);
    EXPECT_EQ(svc->Count(c.seen), 1) << svc->Log();
    api.CS_DestroyService();
  }
}

TEST_F(ClientTest, NothingListeningPostsOneErrorAndNeverHangs) {
  SetClientEnv(FreePort());
  // The wait in StartClient is skipped because the failure takes longer to arrive than a reply; it
  // is awaited below with its own limit of 8 seconds.
  ASSERT_EQ(StartClient(6, false), 0);
  MSG m;
  // No transport: the request was never sent.
  ASSERT_TRUE(box.Wait(UM_SERVICE_RESULT, 2, &m, 8000));
  EXPECT_EQ(m.wParam & 0xFFFF, 0x8000u);
  AccountInfo& a = Account("alice", "secret");
  auto t0 = std::chrono::steady_clock::now();
  int r = api.CS_Login(&a, true);
  EXPECT_NE(r, 0);
  // The login must fail, but not with 0x800A: the client is started and merely has no connection,
  // which callers can tell apart from a missing service.
  EXPECT_NE(r, 0x800A);
  // More failed passes follow, but the same failure is not posted again.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(box.CountSeen(UM_SERVICE_RESULT, 2), 1);
  auto t1 = std::chrono::steady_clock::now();
  EXPECT_EQ(api.CS_DestroyService(), 0);
  auto destroyMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t1).count();
  // Destroying has to interrupt the thread's attempts to connect; 2 seconds is the bound for
  // joining it.
  EXPECT_LT(destroyMs, 2000);
  (void)t0;
}

// A waiting login returns only when the account record is filled, so the fields can be read
// straight after the call. The same result is also posted to the window, with the record's address
// in lParam.
TEST_F(ClientTest, LoginWaitingChecksTheDigestAndFillsTheAccount) {
  StartService();
  ASSERT_EQ(StartClient(), 0);
  AccountInfo& a = Account("alice", "secret");
  ASSERT_EQ(api.CS_Login(&a, true), 0);
  // The local service numbers its accounts from 10001 in the order they were given; a second one
  // becomes 10002, as later tests expect.
  EXPECT_EQ(a.userId, 10001u);
  EXPECT_EQ(a.authFlags, 1u);
  EXPECT_EQ(a.further[0], 11001u);
  EXPECT_EQ(a.further[1], 7u);
  EXPECT_EQ(a.further[2], 9u);
  EXPECT_STREQ(a.nickName, "Alice");
  MSG m;
  ASSERT_TRUE(box.Wait(UM_SERVICE_RESULT, 34, &m));
  EXPECT_EQ(m.wParam, WPARAM(34) << 16);
  EXPECT_EQ(m.lParam, LPARAM(&a));
  EXPECT_EQ(svc->Count("login ok: alice"), 1);
  // Logged in already: nothing is sent.
  EXPECT_EQ(api.CS_Login(&a, true), 0);
  // Still one login request in the log after two calls: the second call was answered from the
  // client's own state.
  EXPECT_EQ(svc->Count("type=33 "), 1);
}

// A wrong password (0x8005) and an unknown name (0x8006) end the login. Status 0x8010 is returned
// to the waiting caller too, but the login stays pending and the service thread completes it later
// without another call.
TEST_F(ClientTest, LoginRefusalsDropOrKeepThePendingLogin) {
  StartService();
  ASSERT_EQ(StartClient(), 0);
  AccountInfo& wrong = Account("alice", "nope");
  EXPECT_EQ(api.CS_Login(&wrong, true), 0x8005);
  AccountInfo& unknown = Account("bob", "x");
  EXPECT_EQ(api.CS_Login(&unknown, true), 0x8006);
  // A refusal outside the five codes leaves the login pending: the thread asks again.
  svc->Faults("status 33 0x8010 times=1\n");
  AccountInfo& a = Account("alice", "secret");
  EXPECT_EQ(api.CS_Login(&a, true), 0x8010);
  // The refusals above may still be posted; the thread's own retry is the one that succeeds.
  MSG m{};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    // Messages come in order, so the results of the refused logins may be taken first. The loop
    // passes over every non-zero status until the successful one or the deadline.
    ASSERT_TRUE(box.Wait(UM_SERVICE_RESULT, 34, &m, 5000));
  } while ((m.wParam & 0xFFFF) != 0 && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(m.wParam & 0xFFFF, 0u);
  // The service thread has written into the record passed to the call that failed, which is why
  // the record has to outlive that call.
  EXPECT_EQ(a.userId, 10001u);
}

TEST_F(ClientTest, LoginByTheServiceThreadIsPosted) {
  StartService();
  ASSERT_EQ(StartClient(), 0);
  AccountInfo& a = Account("alice", "secret");
  // With false the call only hands the login over, so 0 here means accepted, not logged in. The
  // outcome comes as message 34, and the record must not be read before it.
  ASSERT_EQ(api.CS_Login(&a, false), 0);
  MSG m;
  ASSERT_TRUE(box.Wait(UM_SERVICE_RESULT, 34, &m));
  EXPECT_EQ(m.wParam & 0xFFFF, 0u);
  EXPECT_EQ(a.userId, 10001u);
  api.CS_Logoff();
  ASSERT_TRUE(box.Wait(UM_SERVICE_RESULT, 48, &m));
  // The log-off result carries no account record, unlike the login result.
  EXPECT_EQ(m.lParam, 0);
  // The posted message does not prove that the service has logged the request yet, so the log is
  // polled for up to 200 times 10 ms, 2 seconds.
  for (int i = 0; i < 200 && svc->Count("logoff: id=10001") == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(svc->Count("logoff: id=10001"), 1);
}

TEST_F(ClientTest, RegisterLogsIn) {
  StartService({"--user", "alice:secret:Alice", "--open-registration"});
  ASSERT_EQ(StartClient(), 0);
  AccountInfo& a = Account("carol", "pw123456");
  ASSERT_EQ(api.CS_Register(&a, 77), 0);
  // Alice was given at the start and holds 10001, so the first registered account gets 10002. With
  // no nickname sent, the service answers with the user name.
  EXPECT_EQ(a.userId, 10002u);
  EXPECT_STREQ(a.nickName, "carol");
  EXPECT_EQ(a.authFlags, 1u);
  // Refused locally with -1 while an account is logged in; the count of one type 39 request below
  // shows that nothing went out.
  EXPECT_EQ(api.CS_Register(&a, 77), -1);  // logged in
  EXPECT_EQ(svc->Count("type=39 "), 1);
  // The service keeps the digest: a fresh login with the password works.
  api.CS_Logoff();
  AccountInfo& again = Account("carol", "pw123456");
  // CS_Logoff returns before the log-off is done, so an immediate login may still fail. It is
  // tried for about a second, and the user id checked after the loop shows whether one got
  // through.
  for (int i = 0; i < 100; ++i) {
    if (api.CS_Login(&again, true) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(again.userId, 10002u);
  AccountInfo& taken = Account("alice", "zzz");
  api.CS_Logoff();
  // The log-off has to be finished first, or CS_Register would answer -1 for being logged in
  // rather than the service's 0x8012 for a name already taken.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(api.CS_Register(&taken, 0), 0x8012);
}

TEST_F(ClientTest, AvatarIsFetchedOnceIntoTheHeaderFolder) {
  StartService({"--user", "alice:secret:Alice:face.png"});
  std::string picture(10000, '\0');
  // The bytes run through all 256 values, starting with a zero, so a transfer that treated the
  // picture as text or altered any byte would not compare equal.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = char(i * 7);
  WriteText(svc->state + "/avatars/face.png", picture);
  ASSERT_EQ(StartClient(), 0);
  AccountInfo& a = Account("alice", "secret");
  ASSERT_EQ(api.CS_Login(&a, true), 0);
  EXPECT_STREQ(a.avatarFile, "face.png");
  // The picture is already on disk when the waiting login returns: the fetch is part of the login,
  // ahead of the posted message 46.
  EXPECT_EQ(ReadText(base + "/header/face.png"), picture);
  ASSERT_TRUE(box.Wait(UM_SERVICE_RESULT, 46, nullptr));
  EXPECT_EQ(svc->Count("type=45 "), 1);
  // Present already: the next login sends no avatar request.
  api.CS_Logoff();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  AccountInfo& b = Account("alice", "secret");
  for (int i = 0; i < 50 && api.CS_Login(&b, true) != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The count is still one although a fresh account record was used, so it is the file in the
  // header folder, not the record, that stops a second request.
  EXPECT_EQ(svc->Count("type=45 "), 1);
}

TEST_F(ClientTest, AvatarNameWithAPathIsSkipped) {
  StartService({"--user", "alice:secret:Alice:../evil.png"});
  ASSERT_EQ(StartClient(), 0);
  AccountInfo& a = Account("alice", "secret");
  ASSERT_EQ(api.CS_Login(&a, true), 0);
  EXPECT_STREQ(a.avatarFile, "");
  EXPECT_EQ(svc->Count("type=45 "), 0);
  // This is where header/../evil.png would end up. The login itself succeeds, with the avatar name
  // emptied and no avatar request sent.
  EXPECT_FALSE(fs::exists(base + "/evil.png"));
}

TEST_F(ClientTest, AvatarFailureKeepsTheLogin) {
  // The fault is on type 67, the chunk request, so the avatar request itself is answered and the
  // transfer breaks off afterwards. No file may remain, or the next login would take it for the
  // finished picture.
  StartService({"--user", "alice:secret:Alice:face.png"}, "status 67 0x800C\n");
  WriteText(svc->state + "/avatars/face.png", "PNG");
  ASSERT_EQ(StartClient(), 0);
  AccountInfo& a = Account("alice", "secret");
  EXPECT_EQ(api.CS_Login(&a, true), 0);
  EXPECT_EQ(a.userId, 10001u);
  EXPECT_FALSE(fs::exists(base + "/header/face.png"));
  EXPECT_EQ(api.CS_Login(&a, true), 0);  // still logged in
  EXPECT_EQ(svc->Count("type=33 "), 1);
}

// Each fault on the login request, over each transport: the status the waiting login answers
// and whether the next login then succeeds.
TEST_F(ClientTest, FaultTable) {
  // The expected status is the one for a caller whose own request meets the fault. Over UDP a lost
  // or mismatched reply ends in 0x8001 and a wrong length in -1, while over TCP most of these
  // faults are absorbed by sending again.
  struct Case {
    const char* transport;
    const char* fault;
    int first;
  } cases[] = {
      {"--udp-only", "drop 33 times=1", 0x8001},
      {"--udp-only", "delay 33 250 times=1", 0x8001},
      {"--udp-only", "badseq 33 times=1", 0x8001},
      {"--udp-only", "badtype 33 times=1", 0x8001},
      {"--udp-only", "badlen 33 times=1", -1},
      {"--udp-only", "dup 33", 0},
      {"--udp-only", "stray 33", 0},
      {"--udp-only", "status 33 0x8016 times=1", 0x8016},
      {"--tcp-only", "split 33", 0},
      {"--tcp-only", "stray 33", 0},
      {"--tcp-only", "dup 33", 0},
      {"--tcp-only", "drop 33 times=1", 0},      // no reply in 5 waits: sent again
      {"--tcp-only", "badlen 33 times=1", 0},    // half a reply: reconnected and sent again
      {"--tcp-only", "close 33 times=1", 0x8001},
      {"--tcp-only", "badseq 33 times=1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.transport) + " " + c.fault);
    StartService({c.transport, "--user", "alice:secret"});
    ASSERT_EQ(StartClient(), 0);
    // Set after the handshake and limited to type 33, so the connection is in place and only the
    // login is disturbed.
    svc->Faults(std::string(c.fault) + "\n");
    AccountInfo& a = Account("alice", "secret");
    auto t0 = std::chrono::steady_clock::now();
    // Two threads can send this login. When the service thread sends it first, it uses up a fault
    // limited to one time and this call succeeds; then at least two type 33 requests must be in
    // the log, the disturbed one and its repeat.
    int r = api.CS_Login(&a, true);
    // The service thread may send the pending login first and meet the fault itself.
    if (r == 0 && c.first != 0)
      EXPECT_GE(svc->Count("type=33 "), 2);
    else
      EXPECT_EQ(r, c.first);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count(), 3000);
    if (c.first != 0) {
      // With the fault gone the login must recover within 50 tries of 20 ms. The try is repeated
      // because the client may still be restoring its connection. The inner r starts at -2, a
      // value that no successful call leaves behind.
      svc->Faults("");
      int r = -2;
      for (int i = 0; i < 50 && (r = api.CS_Login(&a, true)) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_EQ(r, 0);
    }
    EXPECT_EQ(a.userId, 10001u);
    // The client has to be gone before the next case replaces the service and its port.
    api.CS_DestroyService();
  }
}

TEST_F(ClientTest, CancelEndsAWaitingLogin) {
  StartService({"--tcp-only", "--user", "alice:secret"});
  ASSERT_EQ(StartClient(), 0);
  svc->Faults("delay 33 3000\n");
  AccountInfo& a = Account("alice", "secret");
  // The waiting login blocks its thread, so it runs on another one while this thread cancels it.
  // The 100 ms pause lets the request go out and the wait for the delayed reply begin.
  auto f = std::async(std::launch::async, [&] { return api.CS_Login(&a, true); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto t0 = std::chrono::steady_clock::now();
  api.CS_CancelOperation();
  EXPECT_EQ(f.get(), 0x8009);
  // The reply is held back for 3000 ms, so an end within 500 ms can only come from the cancel.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count(), 500);
}

// Destroying while another thread waits in a login must release that thread, with 0x800A and not
// the cancel's 0x8009, and must not sit out the 3000 ms delay.
TEST_F(ClientTest, DestroyDuringATransactionStopsIt) {
  StartService({"--tcp-only", "--user", "alice:secret"});
  ASSERT_EQ(StartClient(), 0);
  svc->Faults("delay 33 3000\n");
  AccountInfo& a = Account("alice", "secret");
  auto f = std::async(std::launch::async, [&] { return api.CS_Login(&a, true); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(api.CS_DestroyService(), 0);
  EXPECT_EQ(f.get(), 0x800A);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count(), 1500);
}

// The reply comes 150 ms after the request and the log-off is asked for at about 50 ms, when there
// is no user id to send yet. The client has to remember it and send it once the login is through,
// exactly once.
TEST_F(ClientTest, LogoffDuringALoginIsNotLost) {
  StartService({"--tcp-only", "--user", "alice:secret"});
  ASSERT_EQ(StartClient(), 0);
  svc->Faults("delay 33 150\n");
  AccountInfo& a = Account("alice", "secret");
  auto f = std::async(std::launch::async, [&] { return api.CS_Login(&a, true); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  api.CS_Logoff();
  // The login's status is left unchecked; the call only waits until the login has ended.
  f.get();
  ASSERT_TRUE(box.Wait(UM_SERVICE_RESULT, 48, nullptr));
  for (int i = 0; i < 100 && svc->Count("logoff: id=10001") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(svc->Count("logoff: id=10001"), 1);
}

TEST_F(ClientTest, LoginAsAnotherUserLogsOffFirst) {
  StartService({"--user", "alice:secret", "--user", "bob:pw"});
  ASSERT_EQ(StartClient(), 0);
  AccountInfo& a = Account("alice", "secret");
  ASSERT_EQ(api.CS_Login(&a, true), 0);
  AccountInfo& b = Account("bob", "pw");
  ASSERT_EQ(api.CS_Login(&b, true), 0);
  EXPECT_EQ(b.userId, 10002u);
  // The order is read from positions in the log text: the log-off of 10001 must stand before the
  // login of bob, so the service does not see both accounts logged in at once from this client.
  std::string log = svc->Log();
  size_t off = log.find("logoff: id=10001"), bob = log.find("login ok: bob");
  ASSERT_NE(off, std::string::npos) << log;
  EXPECT_LT(off, bob);
}

TEST_F(ClientTest, DestroySendsAPendingLogoff) {
  StartService();
  ASSERT_EQ(StartClient(), 0);
  AccountInfo& a = Account("alice", "secret");
  ASSERT_EQ(api.CS_Login(&a, true), 0);
  api.CS_Logoff();
  // The log-off may still be only a request to the service thread here, and destroying must send
  // it before the thread ends.
  api.CS_DestroyService();
  for (int i = 0; i < 200 && svc->Count("logoff: id=10001") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(svc->Count("logoff: id=10001"), 1);
}

TEST_F(ClientTest, EveryStartDrawsItsOwnFirstSequence) {
  StartService();
  std::vector<std::string> firsts;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(StartClient(), 0);
    api.CS_DestroyService();
    std::string log = svc->Log();
    // The search runs from the end because the log keeps growing over both starts. The pattern
    // includes the space after the 1, so the probe lines of type 17 do not match.
    size_t at = log.rfind("type=1 seq=");
    firsts.push_back(log.substr(at, 20));
  }
  EXPECT_NE(firsts[0], firsts[1]);
}

TEST_F(ClientTest, LongServerAddressIsBounded) {
  StartService();
  std::string host(300, 'h');
  std::memset(address, 0, sizeof address);
  std::memcpy(address, host.data(), 255);
  std::strcat(address, "");
  ASSERT_EQ(api.CS_InitialService(box.hwnd, 6, &version, address, base.c_str(), mac), 0);
  EXPECT_LT(std::strlen(address), 256u);
  // A backward search limited to position 0 tests whether the text starts with the given prefix.
  EXPECT_EQ(std::string(address).rfind("http://hhh", 0), 0u);
}

// Stands outside the fixture, so it makes its own folder and destroys each client itself, also
// after a failed start.
TEST(StoreBinding, RequiredFunctionsAndVersion) {
  ClientApi& noshare = Api("stub_noshare");
  std::string base = TempFolder("bind");
  VersionInfo v{};
  v.size = sizeof v;
  char addr[256] = {0};
  SetClientEnv(FreePort());
  // The store of this variant lacks a function that client type 6 requires. Type 7 starts with the
  // same store, so the set of required functions depends on the type.
  EXPECT_EQ(noshare.CS_InitialService(0, 6, &v, addr, base.c_str(), nullptr), -1);
  noshare.CS_DestroyService();
  EXPECT_EQ(noshare.CS_InitialService(0, 7, &v, addr, base.c_str(), nullptr), 0);
  noshare.CS_DestroyService();
  setenv("STUB_STORE_VERSION", "0x30002", 1);
  EXPECT_EQ(Api().CS_InitialService(0, 6, &v, addr, base.c_str(), nullptr), -1);
  Api().CS_DestroyService();
  // The variable belongs to the whole process, and the shared client would fail to start in later
  // tests if it stayed set.
  unsetenv("STUB_STORE_VERSION");
  fs::remove_all(base);
}

// A fake service in the test, to see the exact bytes the client sends.
TEST_F(ClientTest, RequestsOnTheWire) {
  int fd = SockOpenUdp();
  // Port 0 lets the system pick a free one; the number returned is the one the client is pointed
  // to.
  int port = SockBind(fd, 0x7F000001, 0);
  SetClientEnv(port);
  // Filled by the server thread alone and read only after the join, so it needs no lock.
  std::vector<std::vector<uint8_t>> got;
  std::atomic<bool> done{false};
  std::thread server([&] {
    uint8_t buf[9000];
    while (!done) {
      // The short wait lets the loop notice the end flag within about 20 ms when no request comes.
      if (SockWaitReadable(fd, 20) != 1) continue;
      uint32_t a;
      uint16_t p;
      long n = SockRecvFrom(fd, buf, sizeof buf, &a, &p);
      if (n < 16) continue;
      std::vector<uint8_t> req(buf, buf + n);
      uint16_t type = uint16_t(buf[6] << 8 | buf[7]);
      // Only version, login and log-off requests are kept, so the checks below can rely on their
      // order: version first, login second, log-off last.
      if (type == 1 || type == 33 || type == 47) got.push_back(req);
      // The 10-byte reply header: the two mark bytes, the body length, the request's sequence
      // echoed, the request type plus one, and status 0. The client matches a reply by sequence
      // and type.
      std::vector<uint8_t> rep = {0x7E, 0x6E, 0, 0, buf[4], buf[5], 0, uint8_t(type + 1), 0, 0};
      if (type == 33) {  // login reply: nick, no avatar, values rotated by the sequence
        std::vector<uint8_t> body(96, 0);
        std::memcpy(&body[4], "Nick", 4);
        uint16_t seq = uint16_t(buf[4] << 8 | buf[5]);
        uint32_t id = 4242, n2 = seq & 31;
        // The login values are rotated left by the low five bits of the sequence; 0x0023 gives 3.
        // Zero is handled apart because shifting a 32-bit value by 32 is undefined.
        uint32_t rot = n2 ? (id << n2) | (id >> (32 - n2)) : id;
        // The user id follows 4 bytes, the 32-byte nickname and the 32-byte avatar name: 4 + 32 +
        // 32 = 68.
        std::memcpy(&body[68], &rot, 4);
        rep[3] = 96;
        rep.insert(rep.end(), body.begin(), body.end());
      }
      if (type == 17 || type == 1 || type == 33) SockSendTo(fd, rep.data(), rep.size(), a, p);
      if (type != 17 && type != 1 && type != 33 && type != 47) {  // everything else: refused
        rep[8] = 0x80;
        rep[9] = 0x07;
        SockSendTo(fd, rep.data(), rep.size(), a, p);
      }
    }
  });
  ASSERT_EQ(StartClient(6), 0);
  AccountInfo& acct = Account("alice", "secret");
  ASSERT_EQ(api.CS_Login(&acct, true), 0);
  EXPECT_EQ(acct.userId, 4242u);
  api.CS_Logoff();
  api.CS_DestroyService();
  // The server must keep running until the client is destroyed, because the log-off may be sent
  // only then.
  done = true;
  server.join();
  SockClose(fd);
  ASSERT_GE(got.size(), 3u);
  auto expectHeader = [&](const std::vector<uint8_t>& r, uint16_t len, uint16_t type) {
    // The sequence bytes are copied from the request itself, since every start draws a new first
    // sequence. All other header bytes are fixed.
    std::vector<uint8_t> want = {0x7E, 0x6E, uint8_t(len >> 8), uint8_t(len), r[4], r[5], uint8_t(type >> 8),
                                 uint8_t(type), 0x0D, 0x06, 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.begin() + 16), want);
    EXPECT_EQ(r.size(), 16u + len);
  };
  // Version: (major << 16 | minor), (modify << 16 | build), little-endian.
  expectHeader(got[0], 8, 1);
  EXPECT_EQ(std::vector<uint8_t>(got[0].begin() + 16, got[0].end()),
            (std::vector<uint8_t>{0x02, 0x00, 0x01, 0x00, 0x04, 0x00, 0x03, 0x00}));
  // Login: 4 zero bytes, the name in 32 bytes, the digest of the digest in 65.
  const auto& login = got[1];
  expectHeader(login, 116, 33);
  std::vector<uint8_t> name(login.begin() + 20, login.begin() + 52);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name.data())), "alice");
  // sha256 of the hex sha256 of "secret", worked out by hand.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&login[52]), 64),
            "3d91b58504a6cc3a159005ee7b16c7ae503ca6ac2a6a3c893837083c236b864a");
  EXPECT_EQ(login[16 + 100], 0);
  // Log-off: the user id, 4 bytes.
  const auto& off = got.back();
  expectHeader(off, 4, 47);
  // 4242 is 0x1092, which shows that the client undid the rotation before it kept the id.
  EXPECT_EQ(std::vector<uint8_t>(off.begin() + 16, off.end()), (std::vector<uint8_t>{0x92, 0x10, 0, 0}));
}

}  // namespace

namespace {

TEST_F(ClientTest, IdleTcpConnectionIsClosedAndProbedAgain) {
  StartService({"--tcp-only", "--user", "alice:secret"});
  ASSERT_EQ(StartClient(), 0);
  EXPECT_EQ(svc->Count("tcp type=17"), 1);
  // 60 idle seconds of the service clock (1.2 s at this scale) and one idle pass later.
  std::this_thread::sleep_for(std::chrono::milliseconds(1800));
  AccountInfo& a = Account("alice", "secret");
  EXPECT_EQ(api.CS_Login(&a, true), 0);
  // The first count of one shows a single connection after the handshake. A second probe shows
  // that the idle connection was given up and a new one opened for the login, without the caller
  // noticing.
  EXPECT_GE(svc->Count("tcp type=17"), 2);
}

}  // namespace

namespace {

// A refusal that keeps the login pending is asked again every pass; the caller hears of it once.
TEST_F(ClientTest, RepeatedLoginRefusalIsPostedOnce) {
  StartService();
  ASSERT_EQ(StartClient(), 0);
  // Without times= the fault applies to every login request until it is cleared below.
  svc->Faults("status 33 0x8010\n");
  AccountInfo& a = Account("alice", "secret");
  ASSERT_EQ(api.CS_Login(&a, false), 0);
  for (int i = 0; i < 300 && svc->Count("type=33 ") < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GE(svc->Count("type=33 "), 4);
  // At least four refusals have arrived by now, but an unchanged failure is posted only the first
  // time.
  EXPECT_EQ(box.CountSeen(UM_SERVICE_RESULT, 34), 1);
  // Once the service takes it, the login is posted as usual.
  svc->Faults("");
  MSG m;
  for (bool ok = box.Wait(UM_SERVICE_RESULT, 34, &m, 3000); ok && (m.wParam & 0xFFFF) != 0;)
    ok = box.Wait(UM_SERVICE_RESULT, 34, &m, 3000);
  EXPECT_EQ(m.wParam, WPARAM(34) << 16);
  EXPECT_EQ(a.userId, 10001u);
}

}  // namespace

namespace {

// Every request body the exports and the service thread send, against bytes written out by
// hand from the layouts; a fake service in the test answers each one.
TEST_F(ClientTest, RequestBodiesOnTheWire) {
  int fd = SockOpenUdp();
  int port = SockBind(fd, 0x7F000001, 0);
  SetClientEnv(port);
  // Here the main thread looks into the map while the server thread is still filling it, hence the
  // lock. After the join it is read without.
  std::mutex lock;
  std::map<int, std::vector<std::vector<uint8_t>>> got;  // request type -> bodies
  std::atomic<bool> done{false};
  using B = std::vector<uint8_t>;
  std::thread server([&] {
    uint8_t buf[9000];
    while (!done) {
      if (SockWaitReadable(fd, 20) != 1) continue;
      uint32_t a;
      uint16_t p;
      long n = SockRecvFrom(fd, buf, sizeof buf, &a, &p);
      if (n < 16) continue;
      int type = buf[6] << 8 | buf[7];
      size_t len = size_t(buf[2] << 8 | buf[3]);
      B body(buf + 16, buf + n);
      EXPECT_EQ(body.size(), len) << type;
      {
        std::lock_guard<std::mutex> g(lock);
        got[type].push_back(body);
      }
      B r;
      uint16_t status = 0;
      switch (type) {
        case 39: r = {0, 0, 0, 0, 77, 0, 0, 0, 'N', 'i', 'c', 'k', 0}; break;
        case 49: r = {'p', '/', 'x', '.', 'h', 't', 'm', 'l', 0}; break;
        case 97: r = B(20, 0); break;
        // 9 identifies the transfer and 3 is its size in bytes. The client must repeat the 9 in
        // every chunk request.
        case 101: r = {9, 0, 0, 0, 3, 0, 0, 0}; break;
        case 67:
          r = B(body.begin(), body.begin() + 8);
          // A chunk number of 0xFFFFFFFF marks the end request and gets an empty chunk. Any other
          // gets a length of 3 and the bytes "abc", which completes the size announced for type
          // 101.
          if (body[4] == 0xFF) r.insert(r.end(), 4, 0);
          else r.insert(r.end(), {3, 0, 0, 0, 'a', 'b', 'c'});
          break;
        case 105: r = {0, 0, 0, 0}; break;
        case 107: r = {4, 0, 35, 0}; break;
        case 129: r = {11, 0, 0, 0}; break;
        case 65: r = B(body.begin(), body.begin() + 8); break;
        case 145: r = B(12, 0); break;
        case 147: r = {0x89, 0x13, 0, 0}; break;
        // A log-off gets no reply, so the client cannot wait for one.
        case 47: continue;
        default: break;
      }
      B rep = {0x7E, 0x6E, uint8_t(r.size() >> 8), uint8_t(r.size()), buf[4], buf[5], 0, uint8_t(type + 1),
               uint8_t(status >> 8), uint8_t(status)};
      rep.insert(rep.end(), r.begin(), r.end());
      SockSendTo(fd, rep.data(), rep.size(), a, p);
    }
  });
  ASSERT_EQ(StartClient(6), 0);
  AccountInfo& acct = Account("dora", "pw");
  ASSERT_EQ(api.CS_Register(&acct, 0x1234), 0);
  EXPECT_EQ(acct.userId, 77u);
  char url[256];
  EXPECT_EQ(api.CS_GetWebPageURL(3, url), 0);
  // The -1 is also input: it goes out as 0xFFFF at the end of the score request, and the reply
  // then overwrites it with 4.
  int32_t userScore = -1, styleScore = 0;
  EXPECT_EQ(api.CS_StyleScore(7, 1001, 3, &userScore, &styleScore), 0);
  EXPECT_EQ(userScore, 4);
  EXPECT_EQ(styleScore, 35);
  EXPECT_EQ(api.CS_SubmitQnA(2, "hi?"), 0);
  EXPECT_EQ(api.CS_DownloadStyle(1001, 0), 0);
  std::vector<uint8_t> share(4360, 0);
  share[0] = 0x42;
  EXPECT_EQ(api.CS_UploadStyle(3, 55, int(share.size()), share.data(), 0), 0);
  // The catalogue (97) and question (145) requests come from the service thread on its own
  // schedule. They are awaited for up to 2 seconds, since destroying the client would end the
  // thread before they are sent.
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard<std::mutex> g(lock);
      if (got.count(97) && got.count(145)) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  api.CS_DestroyService();
  done = true;
  server.join();
  SockClose(fd);

  // A type that was not received gives an empty body, so the comparisons fail with a message
  // instead of reading a missing element.
  auto first = [&](int type) { return got[type].empty() ? B{} : got[type][0]; };
  // Register: 4 zero bytes, the name in 32 bytes, the digest with its zero in 65, the value.
  B reg = first(39);
  ASSERT_EQ(reg.size(), 118u);
  EXPECT_EQ(B(reg.begin(), reg.begin() + 9), (B{0, 0, 0, 0, 'd', 'o', 'r', 'a', 0}));
  // The name ends at byte 9 and its field at byte 36; the 27 bytes between must be zero, not
  // leftover memory.
  EXPECT_EQ(std::count(reg.begin() + 9, reg.begin() + 36, 0), 27);
  // sha256 of the hex sha256 of "pw", worked out apart from the client.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&reg[36]), 64),
            "b7f5b58e0f7acf9a8dc8e7ebfd579d9c339de44748ddc9f0a32b95a1d3379e3c");
  EXPECT_EQ(reg[100], 0);
  // The 0x1234 given to CS_Register, low byte first, in the last two bytes.
  EXPECT_EQ(B(reg.begin() + 116, reg.end()), (B{0x34, 0x12}));
  EXPECT_EQ(first(49), (B{3, 0, 0, 0}));
  // 1001 is 0x03E9. The ids take four bytes each, the two scores two bytes each.
  EXPECT_EQ(first(107), (B{7, 0, 0, 0, 0xE9, 0x03, 0, 0, 3, 0, 0xFF, 0xFF}));
  // Question: the client's version halves, the kind, the text with its zero.
  EXPECT_EQ(first(147), (B{2, 0, 1, 0, 4, 0, 3, 0, 2, 0, 0, 0, 'h', 'i', '?', 0}));
  // Style data: (1 << 16) | client type, the id; then chunk 0 and the end chunk.
  EXPECT_EQ(first(101), (B{6, 0, 1, 0, 0xE9, 0x03, 0, 0}));
  ASSERT_GE(got[67].size(), 2u);
  EXPECT_EQ(got[67][0], (B{9, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(got[67][1], (B{9, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  // Upload: kind, id, content size; then the content in a chunk after its 12-byte head.
  B up = first(129);
  ASSERT_EQ(up.size(), 12u);
  EXPECT_EQ(B(up.begin(), up.begin() + 8), (B{3, 0, 0, 0, 55, 0, 0, 0}));
  uint32_t content = hm::GetLe32(&up[8]);
  B chunk = first(65);
  // The whole content fits one chunk, so the body is the 12-byte head and exactly the size
  // announced in the upload request.
  ASSERT_EQ(chunk.size(), 12u + content);
  EXPECT_EQ(B(chunk.begin(), chunk.begin() + 12),
            (B{11, 0, 0, 0, 0, 0, 0, 0, uint8_t(content), uint8_t(content >> 8), 0, 0}));
  // The content starts with its own 16-bit length, which does not count itself: content minus 2.
  // The record follows at 12 + 2 = 14, where the 0x42 set above must reappear.
  EXPECT_EQ(hm::GetLe16(&chunk[12]), content - 2);  // the packed length in front of the record
  EXPECT_EQ(chunk[14], 0x42);
  // Catalogue: client type, user id (logged in after registering), two dates.
  B cat = first(97);
  ASSERT_EQ(cat.size(), 16u);
  EXPECT_EQ(B(cat.begin(), cat.begin() + 4), (B{6, 0, 0, 0}));
  // Questions: client type, version 0, user id, the own ids (the question just asked, once
  // the service thread meets it), the rest of the 80 slots empty.
  B qna = first(145);
  ASSERT_EQ(qna.size(), 336u);
  EXPECT_EQ(B(qna.begin(), qna.begin() + 8), (B{6, 0, 0, 0, 0, 0, 0, 0}));
  uint32_t own = hm::GetLe32(&qna[12]);
  // Both answers are right: the service thread may have built its list before or after the
  // question was submitted, so it holds none or one id. That id is 0x1389, the one the server gave
  // out.
  ASSERT_LE(own, 1u);
  if (own) {
    EXPECT_EQ(B(qna.begin() + 16, qna.begin() + 20), (B{0x89, 0x13, 0, 0}));
  }
  // The list has 80 slots of 4 bytes, 320 in all; the unused ones must be zero.
  EXPECT_EQ(std::count(qna.begin() + 16 + 4 * own, qna.end(), 0), 320 - 4 * long(own));
}

}  // namespace

namespace {

// The local service's replies, byte by byte, to requests written out by hand.
TEST(LocalServiceWire, RepliesMatchTheLayouts) {
  LocalService svc({"--user", "alice:secret:Alice:face.png"});
  ASSERT_GT(svc.port, 0);
  WriteText(svc.state + "/version", "current 2 5 0 7\nsize 300\ndate 2026 12 1\ndesc ab\n");
  int fd = SockOpenUdp();
  using B = std::vector<uint8_t>;
  // Sends one datagram and returns its reply with the header, or an empty vector after 2 seconds
  // without one.
  auto ask = [&](B request) {
    SockSendTo(fd, request.data(), request.size(), 0x7F000001, uint16_t(svc.port));
    uint8_t buf[9000];
    if (SockWaitReadable(fd, 2000) != 1) return B{};
    long n = SockRecvFrom(fd, buf, sizeof buf, nullptr, nullptr);
    return n > 0 ? B(buf, buf + n) : B{};
  };
  // Probe: type 17, kind 0x0D01, sequence 0.
  EXPECT_EQ(ask({0x7E, 0x6E, 0, 0, 0, 0, 0, 17, 0x0D, 0x01, 0, 0, 0, 0, 0, 0}),
            (B{0x7E, 0x6E, 0, 0, 0, 0, 0, 18, 0, 0}));
  // Version 1.2.3.4, sequence 0x0102: a newer one is offered (status 2) with its record.
  B v = ask({0x7E, 0x6E, 0, 8, 0x01, 0x02, 0, 1, 0x0D, 0x06, 1, 2, 3, 4, 5, 6, 2, 0, 1, 0, 4, 0, 3, 0});
  EXPECT_EQ(v, (B{0x7E, 0x6E, 0, 23, 0x01, 0x02, 0, 2, 0, 2, 5, 0, 2, 0, 7, 0, 0, 0, 1, 12, 0xEA, 0x07,
                  0x2C, 0x01, 0, 0, 2, 0, 0, 0, 'a', 'b', 0}));
  // Login as alice, sequence 0x0023 (values rotated left by 3).
  B login = {0x7E, 0x6E, 0, 116, 0, 0x23, 0, 33, 0x0D, 0x06, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 'a', 'l', 'i', 'c', 'e'};
  // Fills the name field with zeros up to offset 52, where the digest begins; the second resize
  // fills the rest of the 116-byte body.
  login.resize(16 + 36, 0);
  std::string digest = "3d91b58504a6cc3a159005ee7b16c7ae503ca6ac2a6a3c893837083c236b864a";
  login.insert(login.end(), digest.begin(), digest.end());
  login.resize(16 + 116, 0);
  B r = ask(login);
  ASSERT_EQ(r.size(), 10u + 96);
  EXPECT_EQ(B(r.begin(), r.begin() + 10), (B{0x7E, 0x6E, 0, 96, 0, 0x23, 0, 34, 0, 0}));
  B body(r.begin() + 10, r.end());
  B want(96, 0);
  std::memcpy(&want[4], "Alice", 5);
  std::memcpy(&want[36], "face.png", 8);
  // user id 10001, flags 1, 0, 11001, 7, 9, 0, each rotated left by 3 bits.
  const uint32_t values[7] = {10001u << 3, 1u << 3, 0, 11001u << 3, 7u << 3, 9u << 3, 0};
  for (int i = 0; i < 7; ++i) hm::PutLe32(&want[68 + 4 * i], values[i]);
  EXPECT_EQ(body, want);
  SockClose(fd);
}

}  // namespace

namespace {

// CS_GetQnA looks for unanswered questions only among the entries it filled, never past the
// caller's room, even when more questions match than fit.
TEST_F(ClientTest, UnansweredCheckStaysWithinTheRoom) {
  // Two own questions: the first answered, the second not.
  std::string file = std::string("QnA\x01", 4);
  // Appends a number low byte first. Texts are stored as such a length followed by their
  // characters, without a zero.
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) file += char(v >> (8 * i)); };
  auto text = [&](const std::string& s) { u32(uint32_t(s.size())); file += s; };
  u32(1);
  u32(2);
  u32(900001), u32(6), u32(0), text("q1"), text("a1");
  u32(900002), u32(0), u32(0), text("q2"), text("");
  fs::create_directories(base + "/Help");
  // Written before the client starts, so the two questions are there when it opens its profile
  // folder.
  WriteText(base + "/Help/local.qna", file);
  StartService();
  ASSERT_EQ(StartClient(), 0);
  AccountInfo& a = Account("alice", "secret");
  ASSERT_EQ(api.CS_Login(&a, true), 0);
  // The updates after the handshake and the login are over once the log stays quiet.
  int before = -1;
  // The thread sends question updates of its own after the handshake and the login. Two equal,
  // non-zero counts 400 ms apart are taken as quiet; otherwise a late one would be counted as
  // caused by CS_GetQnA.
  for (int i = 0; i < 20; ++i) {
    int now = svc->Count("type=145 ");
    if (now > 0 && now == before) break;
    before = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  std::vector<QnAEntry> entries(3);
  std::memset(entries.data(), 0, entries.size() * sizeof(QnAEntry));
  // On entry the count is the room in entries, on return the number of matches. With room 1 and
  // two matches it comes back as 2, so it must not be used as the number of entries filled.
  int32_t count = 1;
  EXPECT_EQ(api.CS_GetQnA(&count, entries.data(), true, 0), 0);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(entries[0].answer, "a1");
  // Still zero: the second entry was not written. Only the answered question was filled in, so no
  // update is due, and the unchanged count after 300 ms shows that none was asked for.
  EXPECT_EQ(entries[1].question[0], 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(svc->Count("type=145 "), before);
  // With room for both, the unanswered one asks for an update.
  count = 3;
  EXPECT_EQ(api.CS_GetQnA(&count, entries.data(), true, 0), 0);
  for (int i = 0; i < 100 && svc->Count("type=145 ") == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Now the unanswered second question is among the filled entries, and it leads to exactly one
  // further request.
  EXPECT_EQ(svc->Count("type=145 "), before + 1);
}

}  // namespace

namespace {

// An avatar name that fills its 32-byte field without a zero is cut to 31 bytes, and that
// one name is asked for, written and kept in the account.
TEST_F(ClientTest, FullWidthAvatarNameIsCutOnce) {
  int fd = SockOpenUdp();
  int port = SockBind(fd, 0x7F000001, 0);
  SetClientEnv(port);
  const std::string full = std::string(28, 'p') + ".png";  // 32 bytes
  std::vector<uint8_t> avatarRequest;
  std::atomic<bool> done{false};
  std::thread server([&] {
    uint8_t buf[9000];
    while (!done) {
      if (SockWaitReadable(fd, 20) != 1) continue;
      uint32_t a;
      uint16_t p;
      long n = SockRecvFrom(fd, buf, sizeof buf, &a, &p);
      if (n < 16) continue;
      int type = buf[7];
      std::vector<uint8_t> body;
      if (type == 33) {
        body.assign(96, 0);
        std::memcpy(&body[36], full.data(), 32);
        // Any non-zero value stays non-zero under rotation, so the client sees a valid user id
        // whatever the sequence was.
        body[68] = 1;  // a user id, whatever its rotation
      } else if (type == 45) {
        avatarRequest.assign(buf + 16, buf + n);
        body = {5, 0, 0, 0, 3, 0, 0, 0};
      } else if (type == 67) {
        body.assign(buf + 16, buf + 24);
        // Byte 20 is the low byte of the chunk number: 0xFF means the end request, anything else
        // gets the three picture bytes.
        if (buf[20] != 0xFF) body.insert(body.end(), {3, 0, 0, 0, 'P', 'N', 'G'});
        else body.insert(body.end(), 4, 0);
      } else if (type != 17 && type != 1) {
        continue;
      }
      std::vector<uint8_t> rep = {0x7E, 0x6E, 0, uint8_t(body.size()), buf[4], buf[5], 0, uint8_t(type + 1), 0, 0};
      rep.insert(rep.end(), body.begin(), body.end());
      SockSendTo(fd, rep.data(), rep.size(), a, p);
    }
  });
  ASSERT_EQ(StartClient(6), 0);
  AccountInfo& acct = Account("alice", "secret");
  EXPECT_EQ(api.CS_Login(&acct, true), 0);
  api.CS_DestroyService();
  done = true;
  server.join();
  SockClose(fd);
  const std::string cut = full.substr(0, 31);
  EXPECT_EQ(std::string(acct.avatarFile), cut);
  std::vector<uint8_t> want(cut.begin(), cut.end());
  want.push_back(0);
  // The request carries 31 characters and a zero, 32 bytes. The account, the request and the file
  // name must all use the same cut name, or the next login would look for a file that is not
  // there.
  EXPECT_EQ(avatarRequest, want);
  EXPECT_EQ(ReadText(base + "/header/" + cut), "PNG");
}

}  // namespace

namespace {

// A download on the caller's thread is an operation of its own: a cancel or a log-off before
// it does not refuse it.
TEST_F(ClientTest, DownloadAfterACancelOrALogoffRuns) {
  StartService();
  ASSERT_EQ(StartClient(), 0);
  AccountInfo& a = Account("alice", "secret");
  ASSERT_EQ(api.CS_Login(&a, true), 0);
  // Nothing is running, so this cancel has nothing to stop, and it must not be left over to end
  // the download that follows.
  api.CS_CancelOperation();
  EXPECT_EQ(api.CS_DownloadStyle(1001, 0), 0);
  api.CS_Logoff();
  // Waits until the log-off is done, so the second download runs with no user logged in and still
  // succeeds.
  ASSERT_TRUE(box.Wait(UM_SERVICE_RESULT, 48, nullptr));
  EXPECT_EQ(api.CS_DownloadStyle(1002, 0), 0);
}

}  // namespace
