/*
 * Runs the client side of a request-and-reply service over UDP or TCP. The service thread loops in
 * Run, sending a pending log-off, shaking hands, logging in and refreshing styles, questions and
 * notices, then sleeping on wake_. Exchanges pass through RunTransaction, which numbers a request
 * and repeats Attempt; Attempt holds txLock_ while it connects, sends and has ReadReply wait for
 * the match. Callers' threads share the login and link states under stateLock_, change them and
 * wake the thread, and outcomes reach the window as posted messages. Setup must come first,
 * because it creates the connection object the rest uses.
 */
#include "NetService.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "Files.h"
#include "Settings.h"
#include "ServiceTrace.h"
#include "Sha256.h"
#include "Text.h"

namespace wirelo {

// Kept per thread, so a call that shortens its waits does not shorten those of the service thread.
thread_local bool t_shortWaits = false;

namespace {

// Takes the transaction lock for one attempt and gives it back only when it was taken.
class TxGuard {
 public:
  // The wait can time out, so the holder must ask taken() before relying on the lock.
  TxGuard(CSemaphore& sem, uint32_t ms) : sem_(sem), taken_(sem.Wait(ms) == 0) {}
  ~TxGuard() {
    // Posting without having taken it would raise the count and let two transactions in at once.
    if (taken_) sem_.Post();
  }
  bool taken() const { return taken_; }

 private:
  CSemaphore& sem_;
  bool taken_;
};

// Waits of one attempt; the short ones serve calls made on the user interface's thread.
uint32_t LockWait() { return Scaled(t_shortWaits ? 3000 : 15000); }
uint32_t ConnectWait() { return Scaled(t_shortWaits ? 3000 : 15000); }
uint32_t UdpWait() { return Scaled(t_shortWaits ? 2000 : 5000); }
// Five waits of 5,000 make 25,000 ms when Scaled leaves the value as it is. The widening to 64
// bits comes before the multiplication, so that a large scaled value cannot overflow.
uint64_t TcpWait() { return t_shortWaits ? Scaled(3000) : uint64_t(Scaled(5000)) * 5; }

// Download allocates the announced size up front, so this caps what a reply can make it reserve.
constexpr size_t kMaxTransfer = 32u * 1024 * 1024;

// Goes negative once the deadline has passed. Test the result against zero before casting it to
// uint32_t, or a passed deadline turns into a huge wait.
int64_t MsLeft(std::chrono::steady_clock::time_point deadline) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
}

// A login and a registration open alike: the user's name at 4 in 32 bytes, then the digest
// of the password at 36.
ServiceMessage AccountRequest(uint16_t type, uint16_t length, const AccountInfo& acct, std::string& name) {
  // The name also goes back to the caller, which later keeps it as the name logged in.
  name = hm::FieldText(acct.userName, sizeof acct.userName);
  std::string password = hm::FieldText(acct.password, sizeof acct.password);
  char digest[65];
  LoginDigest(password.c_str(), digest);
  ServiceMessage req;
  req.Clear();
  req.type = type;
  req.length = length;
  req.PutText(4, 32, name.c_str());
  // The 65 bytes of the digest buffer fill body positions 36 to 100. The password itself is not
  // put in the message.
  std::memcpy(req.body + 36, digest, 65);
  return req;
}

}  // namespace

CNetService::CNetService(size_t stackBytes, StyleStoreApi* store, NoticeStore* notices, QnAStore* qna)
    : CThread(stackBytes), store_(store), notices_(notices), qna_(qna) {}

CNetService::~CNetService() {
  // Stop releases blocked waits first, so that Finish does not have to sit out their time limits.
  if (!IsStopped()) Stop();
  Finish();  // the service thread ends before anything it uses goes away
  conn_.reset();
  std::lock_guard<std::mutex> g(queueLock_);
  detailQueue_.clear();
  shareQueue_.clear();
  dataQueue_.clear();
}

// Stores the settings and creates the connection object, but sends nothing. serverAddress is read
// and then overwritten with the base URL, so it must be a writable buffer of 256 bytes.
bool CNetService::Setup(HWND notify, int clientType, uint32_t version1, uint32_t version2, char* serverAddress,
                        const uint8_t* mac, VersionInfo* versionInfo,
                        const std::atomic<AccountInfo*>* account) {
  notify_ = notify;
  progress_ = notify;
  // Each argument packs two version numbers: 0x00020005 gives 2 and 5.
  version_[0] = uint16_t(version1 >> 16);
  version_[1] = uint16_t(version1);
  version_[2] = uint16_t(version2 >> 16);
  version_[3] = uint16_t(version2);
  clientType_ = clientType;
  if (mac) std::memcpy(mac_, mac, 6);
  versionInfo_ = versionInfo;
  account_ = account;
  {
    std::lock_guard<std::mutex> g(stateLock_);
    loginState_ = LOG_OFF;
    linkState_ = LINK_DOWN;
  }
  styleDue_ = qnaDue_ = noticeDue_ = 0;
  // A random first sequence number, so that replies to an earlier run are not taken.
  std::random_device rd;
  nextSeq_ = uint16_t(rd());
  host_ = DefaultHost();
  suffix_.clear();
  port_ = ServicePortSetting();
  if (serverAddress && serverAddress[0]) {
    std::string given = hm::FieldText(serverAddress, 256);
    size_t colon = given.find(':');
    std::string host = colon == std::string::npos ? given : given.substr(0, colon);
    // The suffix, the colon and at most six more characters, serves the base URL alone; messages
    // go to port_. From "host:8080" come "host" and ":8080", while ":8080" by itself keeps the
    // default host.
    if (colon != std::string::npos) suffix_ = given.substr(colon, 7);
    if (host.size() > 255) host.resize(255);
    if (!host.empty()) host_ = host;
  }
  std::string base = GetBaseAddress();
  if (serverAddress) hm::CopyToField(serverAddress, 256, base);
  ServiceTrace("Server URL: %s\n", base.c_str());
  conn_ = std::make_unique<ServiceConnection>();
  return true;
}

std::string CNetService::GetBaseAddress() const { return "http://" + host_ + suffix_; }

// Callers' threads and the service thread both draw numbers here, hence the lock. After 65535 the
// count wraps to 0.
uint16_t CNetService::NextSequence() {
  std::lock_guard<std::mutex> g(seqLock_);
  return ++nextSeq_;
}

int CNetService::LoginStateNow() {
  std::lock_guard<std::mutex> g(stateLock_);
  return loginState_;
}

int CNetService::LinkStateNow() {
  std::lock_guard<std::mutex> g(stateLock_);
  return linkState_;
}

// Clearing the flag makes cancellable transactions return ST_CANCELLED at their next check.
// Setting it again does not bring back the progress window.
void CNetService::SetOperationAllowed(bool flag) {
  allowed_ = flag;
  if (!flag) progress_ = 0;
}

void CNetService::Post(HWND window, uint32_t msg, WPARAM w, LPARAM l) {
  if (window) PostMessageA(window, msg, w, l);
}

// Packs the reply type into the upper 16 bits of wParam and the status into the lower: type 0x12
// with status 3 gives 0x00120003.
void CNetService::PostResult(const ServiceMessage& reply, LPARAM lParam) {
  uint16_t status = reply.kindOrStatus;
  WPARAM w = (WPARAM(reply.type) << 16) | status;
  // Transport failures go out under a message of their own and without lParam, whatever the
  // request was.
  if (status == ST_SOCKET_ERROR || status == ST_NO_REPLY) {
    Post(notify_, UM_SERVICE_ERROR, w, 0);
    return;
  }
  switch (reply.type) {
    case MSG_VERSION + 1:
      if (versionInfo_) Post(notify_, UM_SERVICE_RESULT, w, LPARAM(versionInfo_));
      break;
    case MSG_LOGIN + 1:
    case MSG_AVATAR + 1:
    case MSG_STYLE_UPDATE + 1:
    case MSG_STYLE_DETAIL + 1:
    case MSG_STYLE_DATA + 1:
    case MSG_RECOMMENDED + 1:
      // A refused picture stays silent, because the login it belongs to has already been reported.
      if (reply.type == MSG_AVATAR + 1 && status != 0) break;
      Post(notify_, UM_SERVICE_RESULT, w, lParam);
      break;
    // Replies of other types are not posted; their callers handle them directly.
    default:
      break;
  }
}

// ---- connection ----

bool CNetService::Connect() {
  // Lets a UDP and a TCP probe race for the server and keeps the first that connects. Attempt
  // calls this with txLock_ held, so no other transaction uses the sockets being swapped. An
  // existing transport returns at once.
  ServiceConnection& c = *conn_;
  if (c.transport != TRANSPORT_NONE) return true;
  ServiceTrace("Start connecting.\n");
  c.lastTcpActivityMs = 0;
  // The address is looked up until it succeeds once and then kept for later connections.
  if (serverAddr_ == 0) {
    ServiceTrace("-----UDP query server addr-----\n");
    uint32_t addr = 0;
    int rc = SockResolveIPv4(host_.c_str(), 0, &addr);
    if (rc != 0) {
      ServiceTrace("-----TCP query server addr-----\n");
      rc = SockResolveIPv4(host_.c_str(), 1, &addr);
    }
    if (rc != 0) {
      if (rc == 1)
        ServiceTrace("Host not found\n");
      else
        ServiceTrace("getaddrinfo failed with error: %ld\n", long(rc));
      return false;
    }
    serverAddr_ = addr;
  }
  // Both probe threads must be idle before their sockets change hands.
  c.tcpThread.Arm(false);
  if (c.tcp) c.tcp->Shutdown();
  c.tcpThread.WaitIdle(Scaled(6000) + 100);
  c.udpThread.Arm(false);
  c.udpThread.WaitIdle(Scaled(6000) + 100);
  if (Stopping()) return false;
  // Drains signals left by an earlier race, which would otherwise cut short the wait for the new
  // probes.
  while (c.connectedSem.Wait(0) == 0) {
  }
  std::unique_lock<std::mutex> sockets(c.socketLock);
  // The UDP socket is kept from one connection to the next, while the TCP socket is made anew
  // below. If UDP cannot be opened, TCP may still win.
  if (!c.udp) {
    c.udp = std::make_unique<CUDPSocket>(serverAddr_, port_);
    if (!c.udp->IsOpen()) {
      ServiceTrace("Create UDP sock failed.\n");
      c.udp.reset();
    }
  }
  c.udpThread.socket = c.udp.get();
  c.udpThread.SetTarget(serverAddr_, port_);
  // Cleared before the old socket is destroyed by the assignment, so that the probe thread does
  // not keep a pointer to it.
  c.tcpThread.socket = nullptr;
  c.tcp = std::make_unique<CTCPSocket>();
  c.tcpThread.socket = c.tcp.get();
  c.tcpThread.SetTarget(serverAddr_, port_);
  bool stopping = Stopping();  // a stop that came meanwhile has shut the old sockets, not these
  sockets.unlock();
  if (stopping) return false;
  c.udpThread.Resume();
  c.tcpThread.Resume();
  // One deadline covers the whole race; a signal from a probe does not extend it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ConnectWait());
  for (;;) {
    int64_t left = MsLeft(deadline);
    if (left <= 0 || Stopping()) break;
    if (c.connectedSem.Wait(uint32_t(left)) != 0) break;
    // A signal only says that a probe has news, so the state is read again. UDP is tested first
    // and wins when both have connected.
    if (c.udpThread.Connected()) {
      c.tcpThread.Arm(false);
      if (c.tcp) c.tcp->Shutdown();
      c.transport = TRANSPORT_UDP;
      ServiceTrace("Confirm UDP connected.\n");
      break;
    }
    if (c.tcpThread.Connected()) {
      c.udpThread.Arm(false);
      c.transport = TRANSPORT_TCP;
      c.lastTcpActivityMs = ServiceNowMs();
      ServiceTrace("Confirm TCP connected.\n");
      break;
    }
    if (c.udpThread.Finished() && c.tcpThread.Finished()) break;  // both probes gave up
  }
  ServiceTrace("End connecting\n");
  return c.transport != TRANSPORT_NONE;
}

// Only marks the connection as gone and shuts a connected TCP socket. The next Attempt sees
// TRANSPORT_NONE and connects again.
void CNetService::DropConnection() {
  ServiceConnection& c = *conn_;
  c.transport = TRANSPORT_NONE;
  if (c.tcpThread.Connected()) {
    c.tcpThread.Arm(false);
    if (c.tcp) c.tcp->Shutdown();
  }
  ServiceTrace("Disconnected\n");
}

// ---- transactions ----

int CNetService::RunTransaction(ServiceMessage& request, ServiceMessage* reply, bool cancellable) {
  // Drawn once for up to three attempts, so a late reply to the first attempt still matches while
  // the second one waits.
  request.sequence = NextSequence();
  int result = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (Stopping()) {
      result = ST_NOT_SERVED;
      break;
    }
    bool retry = false;
    result = Attempt(request, reply, cancellable, retry);
    if (!retry) break;
  }
  // During a stop a failure of whatever kind is reported as not served; an exchange that finished
  // keeps its 0.
  if (Stopping() && result != 0) result = ST_NOT_SERVED;
  // Gives a failure the shape of a reply, so that PostResult can handle both alike. The body is
  // not filled.
  if (result != 0 && reply) {
    reply->type = uint16_t(request.type + 1);
    reply->kindOrStatus = uint16_t(result);
    reply->length = 0;
  }
  return result;
}

// The gate for requests from callers' threads. A stop or a required update is reported before a
// withdrawn permission, and a refused request never reaches the network.
int CNetService::RunCallerTransaction(ServiceMessage& request, ServiceMessage* reply) {
  int r = 0;
  if (Stopping())
    r = ST_NOT_SERVED;
  else if (updateRequired_)
    r = ST_NOT_SERVED;
  else if (!allowed_)
    r = ST_CANCELLED;
  if (r) {
    if (reply) {
      reply->type = uint16_t(request.type + 1);
      reply->kindOrStatus = uint16_t(r);
      reply->length = 0;
    }
    return r;
  }
  return RunTransaction(request, reply, true);
}

// Makes one try under the transaction lock. retry is set only where another try may help: lock not
// obtained, nothing sent, or no reply.
int CNetService::Attempt(ServiceMessage& request, ServiceMessage* reply, bool cancellable, bool& retry) {
  // Set by FlushLogoff. The try then waits briefly for the lock, uses the transport that is there
  // and neither connects nor asks for a retry.
  bool quick = shuttingDown_.load();
  TxGuard guard(txLock_, quick ? std::max<uint32_t>(Scaled(1000), 250) : LockWait());
  if (Stopping() && !quick) return ST_NOT_SERVED;
  if (!guard.taken()) {
    retry = true;
    return ST_SEND_FAILED;
  }
  ServiceConnection& c = *conn_;
  if (c.transport == TRANSPORT_NONE && !quick) {
    Connect();
    // Connecting can take long, so the stop and the permission are checked again before anything
    // is sent.
    if (Stopping()) return ST_NOT_SERVED;
  }
  if (cancellable && !allowed_) return ST_CANCELLED;
  int transport = c.transport;
  if (transport == TRANSPORT_NONE) {
    retry = !quick;
    return ST_SEND_FAILED;
  }
  // The kind and the hardware address are filled in here, so callers set only type, length and
  // body.
  request.kindOrStatus = uint16_t(kKindBase + clientType_);
  std::memcpy(request.mac, mac_, 6);
  uint8_t buf[kSendBuffer];
  // Goes in as the room in the buffer and comes back as the encoded size, against which the sent
  // bytes are checked.
  uint16_t size = sizeof buf;
  if (!WriteMessage(buf, size, request)) return ST_BAD_ARGUMENT;
  long sent = -1;
  if (transport == TRANSPORT_UDP && c.udp && c.udpThread.Connected()) {
    sent = c.udp->Send(buf, size);
  } else if (transport == TRANSPORT_TCP && c.tcp && c.tcpThread.Connected()) {
    sent = c.tcp->Send(buf, size);
    if (sent > 0) c.lastTcpActivityMs = ServiceNowMs();
  }
  // After a partial send the server could not tell where the next message starts, so the
  // connection is given up.
  if (sent != long(size)) {
    DropConnection();
    ServiceTrace("SendMessage error, message length doesnot match.\n");
    retry = !quick;
    return ST_SEND_FAILED;
  }
  // A null reply marks a one-way message: success means sent, not received.
  if (!reply) {
    ServiceTrace("Send logoff.\n");
    return 0;
  }
  if (Stopping()) return ST_NOT_SERVED;
  if (cancellable && !allowed_) return ST_CANCELLED;
  int r = ReadReply(request, reply, cancellable);
  if (r == ST_NO_REPLY) retry = true;
  // Outside the version request this status means that the login is gone. The caller sees a
  // cancellation while LoginLost starts the recovery.
  if (r == 0 && reply->kindOrStatus == ST_UPDATE_REQUIRED && request.type != MSG_VERSION) {
    LoginLost();
    return ST_CANCELLED;
  }
  return r;
}

// Returns 0 only for a reply whose type is the request's plus one and whose sequence number is the
// same. Replies that fail that test are passed over.
int CNetService::ReadReply(ServiceMessage& request, ServiceMessage* reply, bool cancellable) {
  ServiceConnection& c = *conn_;
  const uint16_t wantType = uint16_t(request.type + 1);
  auto keepGoing = [&] { return !Stopping() && (!cancellable || allowed_); };
  auto socketError = [&](int code) {
    ServiceTrace("Socket error, errcode=%d\n", code);
    DropConnection();
    return ST_SOCKET_ERROR;
  };
  // Asked right after a wait, before its result is judged, because a stop also wakes the sockets
  // and would otherwise look like a socket error.
  auto interrupted = [&]() -> int {
    if (Stopping()) return ST_NOT_SERVED;
    if (cancellable && !allowed_) return ST_CANCELLED;
    return 0;
  };
  auto accept = [&]() -> bool {
    if (reply->type != wantType) {
      ServiceTrace("读取网络消息失败：无效的响应消息 respect %X, get %X\n", wantType, reply->type);
      return false;
    }
    if (reply->sequence != request.sequence) {
      ServiceTrace("读取网络消息失败：无效的序列号\n");
      return false;
    }
    return true;
  };
  if (c.transport == TRANSPORT_UDP && c.udp && c.udpThread.Connected()) {
    // Set once for the whole loop, so stray datagrams cannot prolong the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(UdpWait());
    for (;;) {
      int64_t left = MsLeft(deadline);
      if (left <= 0) return socketError(0);  // a datagram that does not come counts as lost
      int w = c.udp->Wait(uint32_t(left), keepGoing);
      if (int i = interrupted()) return i;
      if (w < 0) return socketError(SockLastError());
      if (w == 0) continue;
      uint8_t buf[kMaxBody];
      uint32_t from = 0;
      uint16_t fromPort = 0;
      long n = c.udp->ReceiveFrom(buf, sizeof buf, &from, &fromPort);
      if (n <= 0) return socketError(SockLastError());
      if (from != c.udp->ServerAddr() || fromPort != c.udp->ServerPort()) continue;  // not the server's
      if (!ReadMessage(buf, int(n), reply)) return ST_FAILED;
      if (!accept()) continue;  // late or stray: the wait goes on
      return 0;
    }
  }
  if (c.transport == TRANSPORT_TCP && c.tcp && c.tcpThread.Connected()) {
    // Up to five waits of five seconds for the first byte of a reply.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TcpWait());
    // Static per thread, which keeps the large buffer off the stack and lets threads read without
    // sharing it.
    static thread_local uint8_t buf[kReplyHeader + kMaxBody];
    for (;;) {
      // Starts as the header alone and grows by the body length once the header is in. With a
      // 40-byte body it becomes kReplyHeader + 40.
      size_t got = 0, need = kReplyHeader;
      while (got < need) {
        int64_t left = MsLeft(deadline);
        if (left <= 0) {
          // Not one byte came, so the stream is still aligned and the retry can use the same
          // connection.
          if (got == 0) return ST_NO_REPLY;
          DropConnection();  // half a reply: the stream has lost its framing
          return ST_NO_REPLY;
        }
        int w = c.tcp->Wait(uint32_t(left), keepGoing);
        if (int i = interrupted()) {
          // Leaving in the middle of a reply would make the next reader take body bytes for a
          // header.
          if (got) DropConnection();
          return i;
        }
        if (w < 0) return socketError(SockLastError());
        if (w == 0) continue;
        long n = c.tcp->Receive(buf + got, need - got);
        if (n <= 0) return socketError(SockLastError());
        c.lastTcpActivityMs = ServiceNowMs();
        got += size_t(n);
        // Both tests together let the length be added once. A reply without a body leaves need
        // unchanged, and the loop ends with the header.
        if (got == kReplyHeader && need == kReplyHeader) {
          uint16_t len = ReplyBodyLength(buf);
          if (len > kMaxBody) {
            ServiceTrace("读取网络消息失败：无效的消息体长度 len=%d size=%d\n", int(len), int(got));
            DropConnection();
            return ST_FAILED;
          }
          need += len;
        }
      }
      if (!ReadMessage(buf, int(got), reply)) return ST_FAILED;
      // The unwanted reply was read whole, so the next header follows directly. The deadline stays
      // the same.
      if (!accept()) continue;
      return 0;
    }
  }
  // Reached when the transport used for sending no longer counts as connected.
  DropConnection();
  return ST_SOCKET_ERROR;
}

// Attempt calls this while holding txLock_, so it must not start a transaction itself. It changes
// the states and leaves the sending to the service thread.
void CNetService::LoginLost() {
  // The service no longer knows this login. With the account kept, log in again at once;
  // the result of that login is posted, so the caller never goes on showing a lost login.
  styleDue_ = 0;
  bool relogin = false;
  {
    std::lock_guard<std::mutex> g(stateLock_);
    if (loginState_ == LOG_ON && Account()) {
      loginState_ = LOG_PENDING;
      relogin = true;
    } else if (loginState_ == LOG_ON) {
      loginState_ = LOG_OFF;
    }
    // A link marked down makes Handshake run again before the next login.
    linkState_ = LINK_DOWN;
  }
  if (!relogin && clientType_ != 7) Post(notify_, UM_SERVICE_RESULT, WPARAM(MSG_LOGOFF + 1) << 16, 0);
  ServiceTrace("Login lost.\n");
  Wake();
}

// ---- the service thread ----

bool CNetService::PendingWork() {
  int ls = LoginStateNow();
  if (ls == LOG_PENDING || ls == OFF_PENDING) return true;
  // Notices count as work only while logged in. Without that test Run would loop without sleeping,
  // since it does not refresh them in any other state.
  if (styleDue_ || qnaDue_ || (noticeDue_ && ls == LOG_ON)) return true;
  std::lock_guard<std::mutex> g(queueLock_);
  return !detailQueue_.empty() || !shareQueue_.empty() || !dataQueue_.empty();
}

void CNetService::Run() {
  ServiceTrace("netservice start working.");
  uint32_t backoff = 0;
  while (!Stopping()) {
    uint64_t now = ServiceNowMs();
    // After 86,400 seconds, one day, the login is ended. A zero loginTimeMs_ means that no login
    // is being timed.
    if (LoggedIn() && loginTimeMs_ && now - loginTimeMs_ > 86400ull * 1000) {
      Logoff();
      ServiceTrace("Auto Log off.\n");
    }
    // Just under 15 minutes after the last refresh, questions and, when logged in, notices are due
    // again.
    if (LinkStateNow() == LINK_UP && lastQnaRefreshMs_ && now - lastQnaRefreshMs_ > 899ull * 1000) {
      qnaDue_ = 1;
      if (LoggedIn()) noticeDue_ = 1;
      lastQnaRefreshMs_ = now;
    }
    if (Stopping()) break;
    if (LoginStateNow() == OFF_PENDING) HandleLogoff();
    if (Stopping()) break;
    bool failed = Handshake() != 0;
    if (!failed) {
      if (LinkStateNow() == LINK_REFUSED) {
        Stop();
        break;
      }
      int r = Login(false);
      failed = r != 0 && r != ST_OK;
      // A step that returns -1 skips the rest of the pass; other failures let the later steps run
      // and only mark the pass as failed.
      if (r != -1) {
        int s = UpdateStyles();
        failed = failed || s != 0;
        if (s != -1) {
          int q = UpdateQnA();
          failed = failed || q != 0;
          // RefreshNotices stands first in the expression so that it runs even when an earlier
          // step failed; the other way round it would be skipped.
          if (q != -1 && LoggedIn()) failed = RefreshNotices() != 0 || failed;
        }
      }
    }
    if (Stopping()) break;
    if (failed || LinkStateNow() != LINK_UP) {
      // Back off after a failed pass instead of spinning; an exported call still wakes us.
      backoff = backoff ? backoff * 2 : Scaled(250);
      // With unscaled values the waits are 250, 500, 1,000, 2,000, 4,000, 8,000 and then 15,000
      // ms. A good pass resets them.
      if (backoff > Scaled(15000)) backoff = Scaled(15000);
      wake_.Wait(backoff);
      continue;
    }
    backoff = 0;
    // Work that arrived during the pass is taken up at once instead of after the sleep.
    if (PendingWork()) continue;
    if (conn_->transport != TRANSPORT_NONE) {
      // An idle TCP connection is closed after 59 seconds, under the transaction lock so that no
      // exchange is using it. The next request connects again.
      TxGuard guard(txLock_, Scaled(15000));
      if (guard.taken() && !Stopping() && conn_->transport == TRANSPORT_TCP &&
          ServiceNowMs() - conn_->lastTcpActivityMs > 59ull * 1000) {
        DropConnection();
      }
    }
    wake_.Wait(Scaled(15000));
  }
  ServiceTrace("NetService exit.\n");
}

// The stop flag comes first, so that waits released below find it set and leave instead of
// starting over. The transaction lock is then waited for briefly before the transport is cleared
// and both probe threads are ended.
void CNetService::Stop() {
  CThread::Stop();
  allowed_ = false;
  progress_ = 0;
  ServiceTrace("wait connection...\n");
  if (conn_) {
    conn_->connectedSem.Abandon();
    conn_->WakeAll();  // blocked waits on the sockets end now
  }
  wake_.Abandon();
  TxGuard guard(txLock_, Scaled(1500));
  ServiceTrace("delete connection\n");
  if (conn_) {
    conn_->transport = TRANSPORT_NONE;
    conn_->tcpThread.Finish();
    conn_->udpThread.Finish();
  }
}

// ---- version and account ----

int CNetService::Handshake() {
  // Does nothing unless the link is down, so Run can call it on each pass.
  if (Stopping() || LinkStateNow() != LINK_DOWN) return 0;
  ServiceMessage req, rep;
  req.Clear();
  rep.Clear();
  req.type = MSG_VERSION;
  req.length = 8;
  req.PutU32(0, (uint32_t(version_[0]) << 16) | version_[1]);
  req.PutU32(4, (uint32_t(version_[2]) << 16) | version_[3]);
  int r = RunTransaction(req, &rep, false);
  if (r == ST_FAILED) {
    ServiceTrace("No response, connect again.\n");
    return -1;
  }
  if (Stopping()) return r;
  // After a failure this is the status RunTransaction put into the reply, which PostResult passes
  // on below.
  uint16_t status = rep.kindOrStatus;
  if (r == 0) {
    ServiceTrace("Connect to server success.\n");
    std::lock_guard<std::mutex> g(stateLock_);
    linkState_ = status == ST_UPDATE_REQUIRED ? LINK_REFUSED : LINK_UP;
  }
  if (r == 0 && (status == ST_NEWER_VERSION || status == ST_UPDATE_REQUIRED)) {
    if (versionInfo_) {
      // The reply holds the version at 0 and 4, the release date at 8, the size at 12, the length
      // of the description at 16 and its text from 20.
      uint32_t a = rep.GetU32(0), b = rep.GetU32(4);
      versionInfo_->major = uint16_t(a >> 16);
      versionInfo_->minor = uint16_t(a);
      versionInfo_->modify = uint16_t(b >> 16);
      versionInfo_->build = uint16_t(b);
      versionInfo_->sizeKB = rep.GetU32(12);
      versionInfo_->releaseDate = rep.GetU32(8);
      uint32_t len = rep.GetU32(16);
      if (len) {
        // Bounded by the bytes received and by the 1,024-byte field.
        size_t have = rep.length > 20 ? rep.length - 20u : 0;
        // With 50 bytes received and a stated length of 100, 30 are copied, as the text starts at
        // 20.
        size_t n = len < have ? len : have;
        if (n > sizeof versionInfo_->description - 1) n = sizeof versionInfo_->description - 1;
        std::memcpy(versionInfo_->description, rep.body + 20, n);
        versionInfo_->description[n] = 0;
      }
    }
    if (status == ST_UPDATE_REQUIRED) updateRequired_ = true;
  }
  // The work the link brings is due before anyone hears of the link.
  if (r == 0 && LinkStateNow() == LINK_UP) {
    if (clientType_ != 7) qnaDue_ = 1;
    if (clientType_ != 7 && clientType_ != 8) styleDue_ = 1;
  }
  // A failure that repeats pass after pass is posted once.
  if (r == 0 || r != lastPostedHandshake_) PostResult(rep, 0);
  lastPostedHandshake_ = r;
  return r;
}

// Marks a login as pending and wakes the service thread, or with wait carries it out on the
// calling thread. A user who is already logged in under the same name gets 0 at once.
int CNetService::RequestLogin(bool wait) {
  if (updateRequired_) {
    ServiceTrace("Mandatory update require.\n");
    return ST_NOT_SERVED;
  }
  AccountInfo* acct = Account();
  std::string name = acct ? hm::FieldText(acct->userName, sizeof acct->userName) : std::string();
  uint32_t oldId = 0;
  bool logoffFirst = false;
  {
    std::lock_guard<std::mutex> g(stateLock_);
    if (loginState_ == LOG_ON && name == loggedName_) {
      ServiceTrace("Allread log on.\n");
      return 0;
    }
    if (loginState_ == LOG_ON || loginState_ == OFF_PENDING) {
      // Logged in as another user, or a log-off not yet sent: that user leaves first, before
      // the service thread may send the new login.
      oldId = loggedUserId_;
      logoffFirst = true;
      loggedName_.clear();
      loggedUserId_ = 0;
      // The state stays off while the old user's log-off is sent without the lock. Setting it
      // pending now would let the service thread log in first.
      loginState_ = LOG_OFF;
    } else if (loginState_ != LOG_PENDING) {
      ServiceTrace("Set Log pending state.\n");
      loginState_ = LOG_PENDING;
    }
    postedRefusal_ = 0;  // the caller asked again: the next outcome is news
  }
  if (logoffFirst) {
    if (LinkStateNow() == LINK_UP) SendLogoff(oldId);
    Post(notify_, UM_SERVICE_RESULT, WPARAM(MSG_LOGOFF + 1) << 16, 0);
    std::lock_guard<std::mutex> g(stateLock_);
    // Checked again because another thread may have changed the state while the lock was free.
    if (loginState_ == LOG_OFF) {
      ServiceTrace("Set Log pending state.\n");
      loginState_ = LOG_PENDING;
    }
  }
  if (wait) {
    int r = Login(true);
    if (r != 0) return r;
    // Login also returns 0 when it found nothing pending, so the state itself has to confirm the
    // success.
    return LoggedIn() ? 0 : ST_FAILED;
  }
  Wake();
  return 0;
}

// The service thread passes false and gets 0 when there is nothing to do; a waiting caller gets
// the reason instead.
int CNetService::Login(bool wait) {
  if (Stopping()) return wait ? ST_NOT_SERVED : 0;
  if (updateRequired_) return wait ? ST_NOT_SERVED : 0;
  AccountInfo* acct = Account();
  if (!acct) return wait ? ST_BAD_ARGUMENT : 0;
  if (LinkStateNow() != LINK_UP) {
    if (!wait) return 0;
    // The service thread brings the link up; a waiting caller gives it one connection window.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(uint64_t(Scaled(15000)) * 3);
    // Handshake runs on the service thread alone, so this caller wakes it and polls the link for
    // up to three times 15,000 ms before scaling.
    Wake();
    while (LinkStateNow() != LINK_UP && MsLeft(deadline) > 0 && !Stopping() && allowed_)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (LinkStateNow() != LINK_UP) return Stopping() ? ST_NOT_SERVED : allowed_ ? ST_SEND_FAILED : ST_CANCELLED;
  }
  if (LoginStateNow() != LOG_PENDING) return 0;
  std::string name;
  ServiceMessage req = AccountRequest(MSG_LOGIN, 116, *acct, name), rep;
  rep.Clear();
  ServiceTrace("Login user: %s\n", name.c_str());
  {
    // One login at a time: a waiting caller lets the service thread's login finish first and
    // takes its outcome.
    std::unique_lock<std::mutex> g(stateLock_);
    if (loginInFlight_) {
      if (!wait) return 0;
      while (loginInFlight_) {
        g.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (Stopping()) return ST_NOT_SERVED;
        if (!allowed_) return ST_CANCELLED;
        g.lock();
      }
      // A finished login either succeeded or was refused for good. If the state is still pending,
      // this caller goes on and sends a login of its own.
      if (loginState_ == LOG_ON) return 0;
      if (loginState_ != LOG_PENDING) return lastLoginStatus_ ? lastLoginStatus_ : ST_FAILED;
    }
    if (loginState_ != LOG_PENDING) return 0;
    // Claimed under the same lock as the test, so two threads cannot both send a login.
    loginInFlight_ = true;
  }
  int r = RunTransaction(req, &rep, wait);
  uint16_t status = rep.kindOrStatus;
  {
    // The outcome lands in the state before the login counts as finished.
    std::lock_guard<std::mutex> g(stateLock_);
    lastLoginStatus_ = r ? r : status;
    // After a success the flag stays set until the user id is stored further down, because
    // HandleLogoff waits for that id.
    if (r != 0 || status != 0) loginInFlight_ = false;
    // These five statuses end the pending login. After another refusal it stays pending, and the
    // service thread tries again on a later pass.
    if (r == 0 && (status == 0x8005 || status == 0x8006 || status == 0x8015 || status == 0x8016 || status == 0x8017) &&
        loginState_ == LOG_PENDING)
      loginState_ = LOG_OFF;
  }
  if (r != 0) return r;
  if (status != 0) {
    bool news;
    {
      std::lock_guard<std::mutex> g(stateLock_);
      // Background retries post the same refusal once; a waiting caller receives it as the return
      // value and no message.
      news = wait || status != postedRefusal_;
      if (!wait) postedRefusal_ = status;
    }
    if (!wait && news) PostResult(rep, LPARAM(acct));
    return status;
  }
  uint32_t v[7];
  // Seven values stand at body positions 68 to 95 and are decoded with the sequence number of the
  // reply that brought them.
  for (int i = 0; i < 7; ++i) v[i] = UnrotateAccountValue(rep.GetU32(68 + 4 * i), rep.sequence);
  acct->userId = v[0];
  acct->authFlags = v[1];
  acct->further[0] = v[3];
  acct->further[1] = v[4];
  acct->further[2] = v[5];
  std::string nick = rep.GetText(4, 32);
  if (!nick.empty()) hm::CopyToField(acct->nickName, sizeof acct->nickName, nick);
  // Cut to its field with the zero once, so that the name asked for, written and kept agree.
  char avatarField[sizeof acct->avatarFile];
  hm::CopyToField(avatarField, sizeof avatarField, rep.GetText(36, 32));
  std::string avatar = avatarField;
  // The name comes from the server and becomes part of a path, so separators and ".." are refused
  // to keep the file inside the header folder.
  bool plain = !avatar.empty() && avatar.find('/') == std::string::npos && avatar.find('\\') == std::string::npos &&
               avatar.find("..") == std::string::npos && avatar != ".";
  if (plain)
    hm::CopyToField(acct->avatarFile, sizeof acct->avatarFile, avatar);
  else if (!avatar.empty())
    ServiceTrace("Avatar name refused: not a plain file name.\n");
  {
    std::lock_guard<std::mutex> g(stateLock_);
    // A log-off asked for during the exchange has already changed the state and must not be
    // overwritten with LOG_ON.
    if (loginState_ == LOG_PENDING) {
      loginState_ = LOG_ON;
      loggedName_ = name;
    }
    loggedUserId_ = v[0];  // a log-off asked for meanwhile goes out with this id
    loginInFlight_ = false;
    postedRefusal_ = 0;
  }
  ServiceTrace("Login ok: user id %u, nick %s, flags %u\n", v[0], acct->nickName[0] ? acct->nickName : "", v[1]);
  std::string headerFolder = baseFolder + "/header";
  std::string avatarPath = headerFolder + "/" + avatar;
  bool needAvatar = plain && !hm::FileExists(avatarPath);
  if (clientType_ != 7) {
    loginTimeMs_ = ServiceNowMs();
    qnaDue_ = 1;
    noticeDue_ = 1;
  }
  rep.kindOrStatus = 0;
  // Posted before the picture is fetched, so the user does not wait for the download to see the
  // login.
  PostResult(rep, LPARAM(acct));
  if (!Stopping() && LoggedIn() && needAvatar) {
    // The picture is extra: its failure is traced, never turned into a failed login.
    ServiceMessage a, arep;
    a.Clear();
    arep.Clear();
    a.type = MSG_AVATAR;
    a.PutText(0, 32, avatar.c_str());
    a.length = uint16_t(avatar.size() + 1);
    int ar = RunTransaction(a, &arep, wait);
    if (ar == 0 && arep.kindOrStatus == 0) {
      uint32_t tid = arep.GetU32(0), size = arep.GetU32(4);
      std::vector<uint8_t> data;
      if (size != 0) ar = Download(tid, size, data, wait);
      if (size != 0 && ar == 0) {
        hm::MakeFolders(headerFolder);
        if (!hm::WriteFileAtomic(avatarPath, data.data(), data.size())) {
          ServiceTrace("Write icon file %s failed.\n", avatarPath.c_str());
        } else {
          ServiceMessage done;
          done.Clear();
          done.type = MSG_AVATAR + 1;
          PostResult(done, 0);
        }
      } else {
        ServiceTrace("Avatar download failed: %d\n", size ? ar : -1);
      }
    } else {
      ServiceTrace("Avatar request failed: %d\n", ar ? ar : int(arep.kindOrStatus));
    }
  }
  return 0;
}

// Needs a link that is up and nobody logged in, else returns -1 without sending. Success also logs
// the new user in, so no separate login follows.
int CNetService::Register(uint16_t value) {
  AccountInfo* acct = Account();
  if (Stopping() || updateRequired_ || !acct || LinkStateNow() != LINK_UP || LoginStateNow() != LOG_OFF) return -1;
  std::string name;
  ServiceMessage req = AccountRequest(MSG_REGISTER, 118, *acct, name), rep;
  rep.Clear();
  // Sits right behind the 116 bytes that a login also has, which makes the length 118.
  req.PutU16(116, value);
  ServiceTrace("Register user: %s\n", name.c_str());
  if (updateRequired_) return ST_NOT_SERVED;
  if (!allowed_) return ST_CANCELLED;
  int r = RunTransaction(req, &rep, true);
  if (r != 0) return r;
  if (rep.kindOrStatus != 0) return rep.kindOrStatus;
  // This reply has the user id at 4 and the nickname at 8, unlike a login's, which has the
  // nickname at 4.
  std::string nick = rep.GetText(8, 32);
  hm::CopyToField(acct->nickName, sizeof acct->nickName, nick);
  acct->userId = rep.GetU32(4);
  acct->authFlags = 1;
  {
    std::lock_guard<std::mutex> g(stateLock_);
    loginState_ = LOG_ON;
    loggedName_ = name;
    loggedUserId_ = acct->userId;
  }
  loginTimeMs_ = ServiceNowMs();
  return 0;
}

// Only marks the log-off as pending; HandleLogoff or FlushLogoff sends it. If nobody is logged in
// or the link was refused, the end is posted at once.
void CNetService::Logoff() {
  {
    std::lock_guard<std::mutex> g(stateLock_);
    if (linkState_ == LINK_REFUSED || loginState_ == LOG_OFF) {
      loginState_ = LOG_OFF;
      Post(notify_, UM_SERVICE_RESULT, WPARAM(MSG_LOGOFF + 1) << 16, 0);
      return;
    }
    // A login under way is left to finish, so that its user id is known to the log-off.
    if (loginState_ != LOG_PENDING || !loginInFlight_) SetOperationAllowed(false);
    noticeDue_ = 0;
    loginTimeMs_ = 0;
    if (clientType_ == 7) {
      // queueLock_ is taken here while stateLock_ is held. Code that needs both must keep this
      // order, or two threads can block each other.
      std::lock_guard<std::mutex> q(queueLock_);
      detailQueue_.clear();
      shareQueue_.clear();
      dataQueue_.clear();
      styleDue_ = 0;
    }
    loginState_ = OFF_PENDING;
  }
  Wake();
  ServiceTrace("Set log state to OFF_PENDING.\n");
}

bool CNetService::SendLogoff(uint32_t userId) {
  ServiceMessage req;
  req.Clear();
  req.type = MSG_LOGOFF;
  req.length = 4;
  req.PutU32(0, userId);
  return RunTransaction(req, nullptr, false) == 0;
}

void CNetService::HandleLogoff() {
  uint32_t id = 0;
  {
    std::lock_guard<std::mutex> g(stateLock_);
    if (loginState_ != OFF_PENDING) return;
    if (loginInFlight_) {  // the login's reply brings the user id to log off
      // The mutex is opened by hand around the sleep so that Login can store its outcome, then
      // locked again because the guard will unlock it on return.
      stateLock_.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      stateLock_.lock();
      return;
    }
    ServiceTrace("Handle log off.\n");
    id = loggedUserId_;
    loginState_ = LOG_OFF;
    loggedName_.clear();
    loggedUserId_ = 0;
    // Set under the same lock that clears the pending state, so FlushLogoff sees either a pending
    // log-off or one being sent.
    logoffInFlight_ = true;
  }
  // Sent without stateLock_, which LinkStateNow takes itself and which other threads need during a
  // slow send.
  if (LinkStateNow() == LINK_UP) SendLogoff(id);
  logoffInFlight_ = false;
  Post(notify_, UM_SERVICE_RESULT, WPARAM(MSG_LOGOFF + 1) << 16, 0);
}

// Sends a pending log-off from the calling thread, or waits while the service thread sends it: up
// to 500 sleeps of 2 ms, about a second. Call it before Stop, since RunTransaction sends nothing
// once the thread is stopping.
void CNetService::FlushLogoff() {
  uint32_t id = 0;
  for (int i = 0;; ++i) {
    {
      // The pending state and the thread's sending are read under one lock, so that a
      // log-off the thread takes over just now is still waited for.
      std::lock_guard<std::mutex> g(stateLock_);
      if (loginState_ == OFF_PENDING) {
        id = loggedUserId_;
        loginState_ = LOG_OFF;
        loggedName_.clear();
        loggedUserId_ = 0;
        break;
      }
      if (!logoffInFlight_ || i >= 500) return;  // none pending, or the thread has sent it
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (LinkStateNow() == LINK_UP) {
    shuttingDown_ = true;
    SendLogoff(id);
  }
  Post(notify_, UM_SERVICE_RESULT, WPARAM(MSG_LOGOFF + 1) << 16, 0);
}

// Fetches a transfer chunk by chunk from number 0, one transaction each. Sizes of zero or over
// kMaxTransfer are refused before memory is reserved. After a failure out may be partly filled and
// must not be used.
int CNetService::Download(uint32_t transferId, uint32_t size, std::vector<uint8_t>& out, bool cancellable) {
  out.clear();
  if (size == 0) return ST_FAILED;
  if (size > kMaxTransfer) return ST_FAILED;
  out.resize(size);
  size_t got = 0;
  uint32_t chunk = 0;
  ServiceMessage req, rep;
  while (got < size) {
    req.Clear();
    rep.Clear();
    req.type = MSG_DOWNLOAD_CHUNK;
    req.length = 8;
    req.PutU32(0, transferId);
    req.PutU32(4, chunk);
    int r = RunTransaction(req, &rep, cancellable);
    if (r != 0) return r;
    // The 16-bit status 0xFFFF becomes -1 for the caller instead of 65535.
    if (rep.kindOrStatus != 0) return int16_t(rep.kindOrStatus) == -1 ? -1 : rep.kindOrStatus;
    // A chunk of another transfer or with another number would land at the wrong offset.
    if (rep.GetU32(0) != transferId || rep.GetU32(4) != chunk) return ST_OUT_OF_STEP;
    uint32_t len = rep.GetU32(8);
    // A chunk is bounded by the bytes that came and by the size announced at the start.
    if (rep.length < 12 || len > rep.length - 12u || len == 0 || len > size - got) {
      ServiceTrace("Download chunk %u refused: %u bytes\n", chunk, len);
      return ST_FAILED;
    }
    std::memcpy(out.data() + got, rep.body + 12, len);
    got += len;
    ++chunk;
  }
  req.Clear();
  rep.Clear();
  req.type = MSG_DOWNLOAD_CHUNK;
  req.length = 8;
  req.PutU32(0, transferId);
  // After the last chunk this number goes out in place of a chunk's. The outcome is ignored
  // because the data is already complete.
  req.PutU32(4, 0xFFFFFFFFu);
  RunTransaction(req, &rep, cancellable);
  return 0;
}

}  // namespace wirelo
