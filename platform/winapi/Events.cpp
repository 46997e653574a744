/*
 * Provides waitable events built on a mutex and a condition variable; a handle is the address of a
 * heap record. Setting an event raises a flag that waiters test under the same lock, so a signal
 * given before the wait begins is not lost.
 */
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "WinServices.h"

namespace {
struct Event {
  uint32_t magic = 0x45564E54;
  std::mutex lock;
  std::condition_variable cv;
  bool manual = false, signalled = false;
};
Event* Of(HANDLE h) {
  auto* e = static_cast<Event*>(h);
  return e && e->magic == 0x45564E54 ? e : nullptr;
}
}  // namespace

extern "C" HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, const char*) {
  auto* e = new Event;
  e->manual = manualReset != 0;
  e->signalled = initialState != 0;
  return e;
}

extern "C" BOOL SetEvent(HANDLE h) {
  Event* e = Of(h);
  if (!e) return 0;
  {
    std::lock_guard<std::mutex> g(e->lock);
    e->signalled = true;
  }
  // A manual event stays signalled and releases every waiter; otherwise one waiter consumes the
  // signal, so waking one is enough.
  if (e->manual) e->cv.notify_all();
  else e->cv.notify_one();
  return 1;
}

extern "C" BOOL ResetEvent(HANDLE h) {
  Event* e = Of(h);
  if (!e) return 0;
  std::lock_guard<std::mutex> g(e->lock);
  e->signalled = false;
  return 1;
}

extern "C" DWORD WaitForSingleObject(HANDLE h, DWORD ms) {
  Event* e = Of(h);
  if (!e) return WAIT_FAILED;
  std::unique_lock<std::mutex> g(e->lock);
  auto ready = [e] { return e->signalled; };
  // The predicate guards against spurious wakeups; with ms at 0 the timed wait just polls the
  // flag.
  if (ms == INFINITE) e->cv.wait(g, ready);
  else if (!e->cv.wait_for(g, std::chrono::milliseconds(ms), ready)) return WAIT_TIMEOUT;
  // Still under the lock, so no second waiter can take the same signal.
  if (!e->manual) e->signalled = false;
  return WAIT_OBJECT_0;
}

extern "C" BOOL CloseHandle(HANDLE h) {
  Event* e = Of(h);
  if (!e) return 0;
  e->magic = 0;
  delete e;
  return 1;
}
