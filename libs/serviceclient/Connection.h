// The client's platform layer: threads that suspend themselves between jobs and are joined,
// semaphores, UDP and TCP sockets, the two connect threads that probe both transports at
// once, and the connection record that chooses one.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "WinSockets.h"
#include "WinThreads.h"

namespace wirelo {

class CSemaphore {
 public:
  CSemaphore(uint32_t initial, bool valid = true);
  ~CSemaphore();
  // 0 signalled, 1 time-out, -1 not valid or abandoned.
  int Wait(uint32_t ms);
  void Post();
  // Wakes every waiter for good (shutting down).
  void Abandon();

 private:
  HmSemaphore* sem_ = nullptr;
};

// A thread made suspended; it runs Run() once resumed. Suspending is something the thread
// does to itself between jobs; stopping sets a flag that Run() watches, and the owner joins.
class CThread {
 public:
  explicit CThread(size_t stackBytes);
  virtual ~CThread();
  virtual void Run() = 0;
  virtual void Resume();
  virtual void Stop();
  bool IsStopped() const { return stop_.load(); }
  bool IsSuspended();
  bool IsCurrent() const { return thread_ && IsCurrentThread(thread_); }
  // Stops, wakes and joins; every subclass calls it in its destructor.
  void Finish();

 protected:
  // Marks the thread suspended; a Resume from now on is not lost.
  void MarkSuspended();
  // Parks the calling (own) thread while it is marked suspended; false when stopped.
  bool WaitResumed();
  // Sleeps up to ms, ending early when stopped.
  void Nap(uint32_t ms);

 private:
  static void Main(HmThread* self, void* arg);
  std::mutex gateLock_;
  std::condition_variable gate_;
  bool suspended_ = true;
  std::atomic<bool> stop_{false};
  HmThread* thread_ = nullptr;
};

class CSocket {
 public:
  virtual ~CSocket();
  bool IsOpen() const { return open_.load(); }
  int Handle() const { return fd_; }
  // 1 readable, 0 time-out, -1 error; slices the wait so that keepGoing can end it early.
  int Wait(uint32_t ms, const std::function<bool()>& keepGoing = {});
  int Shutdown();

 protected:
  int fd_ = -1;
  std::atomic<bool> open_{false};
};

class CUDPSocket : public CSocket {
 public:
  CUDPSocket(uint32_t addr, uint16_t port);
  long Send(const void* data, size_t size);
  long ReceiveFrom(void* buffer, size_t size, uint32_t* addr, uint16_t* port);
  uint32_t ServerAddr() const { return addr_; }
  uint16_t ServerPort() const { return port_; }

 private:
  uint32_t addr_;
  uint16_t port_;
};

class CTCPSocket : public CSocket {
 public:
  CTCPSocket();
  // Waits in slices, so that keepGoing can end the attempt early.
  bool Connect(uint32_t addr, uint16_t port, uint32_t timeoutMs, const std::function<bool()>& keepGoing = {});
  long Send(const void* data, size_t size);
  long Receive(void* buffer, size_t size);
};

class CConnectThread : public CThread {
 public:
  CConnectThread(CSemaphore* connected);
  void Run() override;
  void Resume() override;
  void Stop() override;
  void Arm(bool flag);
  bool Armed() const { return armed_.load(); }
  bool Connected() const { return connected_.load(); }
  bool Finished() const { return finished_.load(); }
  // Waits until the thread sits between probes; false on time-out.
  bool WaitIdle(uint32_t ms);

 protected:
  virtual bool Probe() = 0;
  virtual bool HasOpenSocket() = 0;
  bool KeepGoing() const { return !IsStopped() && Armed(); }
  uint32_t addr_ = 0;
  uint16_t port_ = 0;

 public:
  void SetTarget(uint32_t addr, uint16_t port) { addr_ = addr; port_ = port; }

 private:
  CSemaphore* connectedSem_;
  std::atomic<bool> connected_{false};
  std::atomic<bool> armed_{false};
  std::atomic<bool> finished_{true};
  std::mutex idleLock_;
  std::condition_variable idleCv_;
  bool busy_ = false;
};

class CTCPConnectThread : public CConnectThread {
 public:
  using CConnectThread::CConnectThread;
  ~CTCPConnectThread() override { Finish(); }
  CTCPSocket* socket = nullptr;  // not owned; swapped only while the thread is idle

 protected:
  bool Probe() override;
  bool HasOpenSocket() override { return socket && socket->IsOpen(); }
};

class CUDPConnectThread : public CConnectThread {
 public:
  using CConnectThread::CConnectThread;
  ~CUDPConnectThread() override { Finish(); }
  CUDPSocket* socket = nullptr;

 protected:
  bool Probe() override;
  bool HasOpenSocket() override { return socket && socket->IsOpen(); }
};

enum Transport { TRANSPORT_NONE = 0, TRANSPORT_UDP = 1, TRANSPORT_TCP = 2 };

struct ServiceConnection {
  ServiceConnection();
  ~ServiceConnection();
  CSemaphore connectedSem{0};
  CTCPConnectThread tcpThread{&connectedSem};
  CUDPConnectThread udpThread{&connectedSem};
  std::unique_ptr<CUDPSocket> udp;
  std::unique_ptr<CTCPSocket> tcp;
  std::atomic<int> transport{TRANSPORT_NONE};
  std::atomic<uint64_t> lastTcpActivityMs{0};
  // Held while a socket is replaced, so that WakeAll from another thread never meets one
  // that is being deleted.
  std::mutex socketLock;
  // Shuts both sockets down so that blocked waits end (stopping).
  void WakeAll();
};

// Builds the probe request, 16 bytes.
void BuildProbe(uint8_t out[16]);
// True when bytes hold a probe reply (type 18, status 0).
bool IsProbeReply(const uint8_t* data, long count);

}  // namespace wirelo
