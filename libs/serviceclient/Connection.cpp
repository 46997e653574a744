/*
 * Wraps semaphores, threads and sockets, and uses them to test whether a server answers over TCP
 * and over UDP. Each connect thread is parked at a gate; Resume arms it and opens the gate, Run
 * makes one probe, then the thread marks itself suspended, goes idle and posts the shared
 * semaphore. Stop flags, the armed flag and the socket's open flag are rechecked between short
 * waits, so another thread can end a probe early. The threads borrow raw socket pointers from the
 * connection record, so they must be joined before the sockets are deleted.
 */
#include "Connection.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "ServiceMessage.h"
#include "ServiceTrace.h"
#include "Settings.h"

namespace wirelo {

// With valid false no semaphore is made: Wait then returns -1 at once and Post does nothing.
CSemaphore::CSemaphore(uint32_t initial, bool valid) {
  if (!valid) return;
  sem_ = CreateCountingSemaphore(initial, 65535);
  if (!sem_) ServiceTrace("Create semaphore error, errno=%d\n", 0);
}
CSemaphore::~CSemaphore() { CloseCountingSemaphore(sem_); }
int CSemaphore::Wait(uint32_t ms) { return sem_ ? WaitCountingSemaphore(sem_, ms) : -1; }
void CSemaphore::Post() {
  if (sem_ && !ReleaseCountingSemaphore(sem_)) ServiceTrace("sema post error.errno=%d\n", 0);
}
void CSemaphore::Abandon() { AbandonCountingSemaphore(sem_); }

CThread::CThread(size_t stackBytes) {
  if (stackBytes == 0) ServiceTrace("CThread 输入参数不正确\n");
  thread_ = CreateJoinableThread(&CThread::Main, this, stackBytes);
}

CThread::~CThread() { Finish(); }

void CThread::Main(HmThread*, void* arg) {
  CThread* self = static_cast<CThread*>(arg);
  if (!self) {
    ServiceTrace("CThread::MainFunction threadPtr is NULL!\n");
    return;
  }
  // Made suspended: nothing runs before the owner resumes (or stops) the thread.
  if (!self->WaitResumed()) return;
  self->Run();
}

void CThread::MarkSuspended() {
  std::lock_guard<std::mutex> g(gateLock_);
  suspended_ = true;
}

bool CThread::WaitResumed() {
  std::unique_lock<std::mutex> g(gateLock_);
  gate_.wait(g, [this] { return !suspended_ || stop_.load(); });
  // Stop wins over Resume: if both happened, the thread leaves without another job.
  return !stop_.load();
}

bool CThread::IsSuspended() {
  std::lock_guard<std::mutex> g(gateLock_);
  return suspended_;
}

void CThread::Resume() {
  std::lock_guard<std::mutex> g(gateLock_);
  suspended_ = false;
  gate_.notify_all();
}

void CThread::Stop() {
  std::lock_guard<std::mutex> g(gateLock_);
  // Set under the gate lock, so a thread between testing the flag and going to sleep can't miss
  // the wake-up.
  stop_.store(true);
  gate_.notify_all();
}

void CThread::Nap(uint32_t ms) {
  std::unique_lock<std::mutex> g(gateLock_);
  gate_.wait_for(g, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
}

// Calls the base Stop by name, since this also runs from destructors. A second call finds thread_
// null and does nothing more; a call from the thread itself sets the flag but skips the join,
// which would wait on itself.
void CThread::Finish() {
  CThread::Stop();
  if (thread_ && !IsCurrentThread(thread_)) {
    JoinThread(thread_);
    thread_ = nullptr;
  }
}

CSocket::~CSocket() {
  if (fd_ < 0) return;
  if (open_.exchange(false) && SockShutdown(fd_) != 0 && SockLastError() != ENOTCONN)
    ServiceTrace("Close error code=%d.\n", SockLastError());
  SockClose(fd_);  // the handle is closed even when the shut-down failed, so none leaks
}

// With keepGoing, 50 ms is waited as about 20, 20 and 10. A 0 means either time-out or keepGoing
// refusing, so callers who care must test their condition again. A wait of 0 ms returns 0 without
// looking at the socket.
int CSocket::Wait(uint32_t ms, const std::function<bool()>& keepGoing) {
  if (fd_ < 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (!open_.load()) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return 0;
    uint32_t slice = keepGoing ? uint32_t(left < 20 ? left : 20) : uint32_t(left);
    int r = SockWaitReadable(fd_, slice);
    // A Shutdown from another thread can itself end the wait; rechecking open_ reports that as -1
    // instead of as data.
    if (r != 0) return open_.load() ? r : -1;
    if (keepGoing && !keepGoing()) return 0;
  }
}

int CSocket::Shutdown() {
  // The exchange lets just one caller shut the socket down. The handle stays allocated until the
  // destructor, so a thread still using it can't meet a reused number.
  if (!open_.exchange(false)) return -1;
  return SockShutdown(fd_);
}

CUDPSocket::CUDPSocket(uint32_t addr, uint16_t port) : addr_(addr), port_(port) {
  fd_ = SockOpenUdp();
  if (fd_ < 0) {
    ServiceTrace("Can't open UDP socket\n");
    ServiceTrace("CUDPSocket::CUDPSocket Socket Error = %d\n", SockLastError());
    return;
  }
  open_ = true;
}

long CUDPSocket::Send(const void* data, size_t size) {
  if (!open_) return 0;
  long n = SockSendTo(fd_, data, size, addr_, port_);
  if (n < 0) {
    ServiceTrace("PUDPSocket::Send,Socket error = %d\n", SockLastError());
    return 0;
  }
  return n;
}

long CUDPSocket::ReceiveFrom(void* buffer, size_t size, uint32_t* addr, uint16_t* port) {
  if (!open_) return 0;
  // Unlike the TCP Receive, errors come back negative here, and the UDP probe relies on that.
  return SockRecvFrom(fd_, buffer, size, addr, port);
}

CTCPSocket::CTCPSocket() {
  fd_ = SockOpenTcp();
  if (fd_ < 0) {
    ServiceTrace("Can't open tcp socket\n");
    return;
  }
  open_ = true;
}

// A result of 1 means still pending, so the same connect is tried again in slices of up to 20 ms
// until the time is nearly used up. Without keepGoing there is one attempt with the full time-out.
// Failure clears open_, so another try needs a new socket.
bool CTCPSocket::Connect(uint32_t addr, uint16_t port, uint32_t timeoutMs, const std::function<bool()>& keepGoing) {
  if (!open_) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int r;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    uint32_t slice = uint32_t(left <= 0 ? 0 : left < 20 ? left : 20);
    r = SockConnect(fd_, addr, port, keepGoing ? slice : timeoutMs);
    if (r != 1 || !keepGoing || left <= 20 || !keepGoing() || !open_) break;
  }
  if (r == 0) {
    ServiceTrace("Tcp connect return %d\n", 0);
    return true;
  }
  if (r == 1)
    ServiceTrace("Connecting to the server time out.\n");
  else
    ServiceTrace("Connecting to the server connect error. code=%d\n", SockLastError());
  open_ = false;
  return false;
}

long CTCPSocket::Send(const void* data, size_t size) {
  if (!open_) return 0;
  long n = SockSendAll(fd_, data, size);
  if (n < 0) ServiceTrace("Sending data to the client failed. err=%d\n", SockLastError());
  return n;
}

long CTCPSocket::Receive(void* buffer, size_t size) {
  if (!open_) return 0;
  long n = SockRecv(fd_, buffer, size);
  if (n < 0) {
    ServiceTrace("Socket error, code=%d\n", SockLastError());
    return 0;
  }
  if (n == 0) {
    ServiceTrace("Socket has been shutdown by remote.\n");
    return 0;
  }
  return n;
}

CConnectThread::CConnectThread(CSemaphore* connected) : CThread(2000), connectedSem_(connected) {}

void CConnectThread::Run() {
  while (!IsStopped()) {
    {
      std::lock_guard<std::mutex> g(idleLock_);
      busy_ = true;
    }
    connected_ = false;
    bool ok = HasOpenSocket() && Probe();
    // Checked again because the thread may have been disarmed while the probe was finishing;
    // connected_ is set before finished_, so whoever sees finished_ finds the result in place.
    if (ok && Armed()) connected_ = true;
    finished_ = true;
    MarkSuspended();  // before going idle, so that the next Resume is never missed
    {
      std::lock_guard<std::mutex> g(idleLock_);
      busy_ = false;
      idleCv_.notify_all();
    }
    // Posted after failures too, so a woken waiter must ask Connected() for the outcome.
    connectedSem_->Post();
    if (IsStopped() || !WaitResumed()) break;
  }
  ServiceTrace("ConnectThread exit.\n");
}

bool CConnectThread::WaitIdle(uint32_t ms) {
  std::unique_lock<std::mutex> g(idleLock_);
  return idleCv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return !busy_; });
}

// Disarming ends a running probe through KeepGoing but leaves the thread alive for a later Resume.
// Either way the earlier result is dropped.
void CConnectThread::Arm(bool flag) {
  armed_ = flag;
  connected_ = false;
}

// The flags are reset before the gate opens; afterwards, a quick probe's result could be
// overwritten.
void CConnectThread::Resume() {
  Arm(true);
  finished_ = false;
  {
    std::lock_guard<std::mutex> g(idleLock_);
    busy_ = true;  // counts as busy from now, so WaitIdle never sees the gap before Run
  }
  CThread::Resume();
}

void CConnectThread::Stop() {
  Arm(false);
  CThread::Stop();
}

void BuildProbe(uint8_t out[16]) {
  ServiceMessage m;
  m.Clear();
  m.type = MSG_PROBE;
  m.kindOrStatus = kProbeKind;
  uint16_t size = 16;
  WriteMessage(out, size, m);
}

bool IsProbeReply(const uint8_t* data, long count) {
  if (count < long(kReplyHeader)) return false;
  ServiceMessage m;
  if (!ReadMessage(data, int(count), &m)) return false;
  // The same field carries the kind in a request and the status in a reply.
  return m.type == MSG_PROBE + 1 && m.kindOrStatus == 0;
}

bool CTCPConnectThread::Probe() {
  if (!Armed()) {
    if (socket && socket->IsOpen()) socket->Shutdown();
    return false;
  }
  if (!socket) return false;
  if (!socket->Connect(addr_, port_, Scaled(5000), [this] { return KeepGoing(); })) return false;
  uint8_t probe[16];
  BuildProbe(probe);
  if (!KeepGoing() || !socket || !socket->IsOpen()) return false;
  if (socket->Send(probe, sizeof probe) != long(sizeof probe)) return false;
  // The reply comes as a stream: read its header, then exactly its body.
  uint8_t buf[kReplyHeader + kMaxBody];
  size_t got = 0, need = kReplyHeader;
  // One deadline covers the whole reply, so a server sending a byte at a time can't extend it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Scaled(5000));
  while (got < need) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || !KeepGoing()) return false;
    if (socket->Wait(uint32_t(left), [this] { return KeepGoing(); }) != 1) return false;
    long n = socket->Receive(buf + got, need - got);
    if (n <= 0) return false;
    got += size_t(n);
    // Reads are capped at need - got, so the first stage stops exactly at the header. A body
    // length of 8 then raises need by 8; length 0 ends the loop. The limit is tested first, so the
    // total fits buf.
    if (got == kReplyHeader && need == kReplyHeader) {
      uint16_t len = ReplyBodyLength(buf);
      if (len > kMaxBody) return false;
      need += len;
    }
  }
  if (IsProbeReply(buf, long(got)) && KeepGoing()) {
    ServiceTrace("TCP connected.\n");
    return true;
  }
  return false;
}

bool CUDPConnectThread::Probe() {
  bool ok = false;
  uint8_t probe[16];
  BuildProbe(probe);
  // Datagrams can be lost, so the request is sent up to three times, each with its own deadline.
  // With no answer at all this takes about three times Scaled(5000).
  for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
    if (!KeepGoing()) break;
    if (socket->Send(probe, sizeof probe) <= 0) break;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Scaled(5000));
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      int w = socket->Wait(uint32_t(left), [this] { return KeepGoing(); });
      if (w < 0) return false;
      if (w == 0) break;
      if (!KeepGoing()) return false;
      uint8_t buf[kMaxBody];
      uint32_t from = 0;
      uint16_t fromPort = 0;
      long n = socket->ReceiveFrom(buf, sizeof buf, &from, &fromPort);
      if (n < 0) return false;
      // Only the server's own reply counts; anything else is left behind.
      if (from != socket->ServerAddr() || fromPort != socket->ServerPort()) continue;
      if (IsProbeReply(buf, n) && Armed()) {
        ServiceTrace("UDP connected.\n");
        ok = true;
      }
      // A datagram from the server ends this attempt even if it is no valid reply; the next
      // attempt sends again.
      break;
    }
  }
  return ok;
}

ServiceConnection::ServiceConnection() {}

void ServiceConnection::WakeAll() {
  // Disarmed before the shutdown, so a thread woken by it already sees that it should give up.
  tcpThread.Arm(false);
  udpThread.Arm(false);
  std::lock_guard<std::mutex> g(socketLock);
  if (udp) udp->Shutdown();
  if (tcp) tcp->Shutdown();
}

ServiceConnection::~ServiceConnection() {
  connectedSem.Post();
  transport = TRANSPORT_NONE;
  WakeAll();
  // Both threads are joined before their socket pointers are cleared and the sockets deleted, as a
  // probe may use them until then.
  tcpThread.Finish();
  udpThread.Finish();
  tcpThread.socket = nullptr;
  udpThread.socket = nullptr;
  tcp.reset();
  udp.reset();
}

}  // namespace wirelo
