// The multimedia timer: one thread per timer, ticking on an absolute schedule so that late
// ticks do not add up.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "WinServices.h"

namespace {

struct Timer {
  UINT id;
  std::thread thread;
  std::mutex lock;
  std::condition_variable cv;
  bool stop = false;
};

std::mutex g_lock;
std::map<UINT, std::shared_ptr<Timer>> g_timers;
UINT g_next = 1;
// What timeSetEvent takes: a period of 1 ms up to 1,000 s, each tick on its own schedule.
constexpr UINT kPeriodMin = 1, kPeriodMax = 1000000;
thread_local UINT t_current = 0;

}  // namespace

extern "C" UINT timeGetDevCaps(TIMECAPS* caps, UINT size) {
  if (!caps || size != sizeof(TIMECAPS)) return TIMERR_NOCANDO;
  caps->wPeriodMin = kPeriodMin;
  caps->wPeriodMax = kPeriodMax;
  return TIMERR_NOERROR;
}

extern "C" UINT timeBeginPeriod(UINT) { return TIMERR_NOERROR; }
extern "C" UINT timeEndPeriod(UINT) { return TIMERR_NOERROR; }
extern "C" DWORD timeGetTime(void) { return GetTickCount(); }

extern "C" UINT timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
  if (!callback || delay < kPeriodMin || delay > kPeriodMax) return 0;
  auto t = std::make_shared<Timer>();
  {
    std::lock_guard<std::mutex> g(g_lock);
    t->id = g_next++;
    g_timers[t->id] = t;
  }
  bool periodic = (flags & TIME_PERIODIC) != 0;
  UINT id = t->id;
  std::lock_guard<std::mutex> start(t->lock);  // the thread waits until its handle is stored
  t->thread = std::thread([self = t, id, delay, callback, user, periodic] {
    Timer* raw = self.get();
    t_current = id;
    auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
    for (;;) {
      {
        std::unique_lock<std::mutex> g(raw->lock);
        if (raw->cv.wait_until(g, next, [raw] { return raw->stop; })) return;
      }
      callback(id, 0, user, 0, 0);
      if (!periodic) return;
      next += std::chrono::milliseconds(delay);
      auto now = std::chrono::steady_clock::now();
      if (next < now) next = now;  // far behind: start again from now
    }
  });
  return id;
}

extern "C" UINT timeKillEvent(UINT id) {
  std::shared_ptr<Timer> t;
  {
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_timers.find(id);
    if (it == g_timers.end()) return TIMERR_NOCANDO;
    t = it->second;
    g_timers.erase(it);
  }
  {
    std::lock_guard<std::mutex> g(t->lock);
    t->stop = true;
  }
  t->cv.notify_all();
  if (t_current == id) {
    // Killed from its own callback: the thread ends by itself after the callback returns,
    // holding the record until then.
    t->thread.detach();
  } else if (t->thread.joinable()) {
    t->thread.join();
  }
  return TIMERR_NOERROR;
}
