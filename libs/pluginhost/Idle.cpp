// The 40 ms idle timer: idle calls for plug-ins that ask for them and for open editors, the
// watch over the parameters of open editors, and the delayed release of plug-in libraries.
//
// The timer is a thread of its own, so it keeps running whatever the starting thread does.
// With PLUGVANE_IDLE_TIMER=manual in the environment it never runs by itself; ticks then come
// only from plug-ins' idle requests (tests drive it this way).
#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Internal.h"

namespace plugvane {

namespace {

constexpr int kUnloadTicks = 125;  // 5 seconds of 40 ms ticks
constexpr int kTickMs = 40;

std::recursive_mutex g_idleLock;
HashTable g_idleList;    // handle id -> idle flags
HashTable g_unloadList;  // library module -> releases due
int g_countdown = 0;
std::atomic<bool> g_reentry{false};

// Timer
std::mutex g_timerLock;
// Never destroyed: at process exit static objects go before library end stops the timer, and
// destroying a condition the timer thread still waits on would wait for it for ever.
std::condition_variable& g_timerWake = *new std::condition_variable;
std::thread* g_timerThread = nullptr;  // never destroyed by exit: joined at library end
bool g_timerRunning = false;
bool g_timerQuit = false;
bool g_manual = false;

void TimerLoop() {
  std::unique_lock<std::mutex> lock(g_timerLock);
  for (;;) {
    if (g_timerQuit) return;
    if (!g_timerRunning) {
      g_timerWake.wait(lock);
      continue;
    }
    g_timerWake.wait_for(lock, std::chrono::milliseconds(kTickMs));
    if (g_timerQuit) return;
    if (!g_timerRunning) continue;
    lock.unlock();
    IdleTick();
    lock.lock();
  }
}

void StartTimer() {
  std::lock_guard<std::mutex> g(g_timerLock);
  if (g_timerRunning || g_timerQuit) return;
  g_timerRunning = true;
  if (g_manual) return;
  if (!g_timerThread) {
    try {
      g_timerThread = new std::thread(TimerLoop);
    } catch (...) {
      g_timerRunning = false;
      return;
    }
  }
  g_timerWake.notify_all();
}

void StopTimer() {
  std::lock_guard<std::mutex> g(g_timerLock);
  g_timerRunning = false;
}

// Under the idle lock.
void CheckTimer() {
  if (g_idleList.count || g_unloadList.count) StartTimer();
  else StopTimer();
}

// Under the idle lock: every due release of every waiting library, then an empty list.
void ReleaseLibraries() {
  for (HashElement* e = g_unloadList.head; e; e = e->next) {
    uintptr_t due = reinterpret_cast<uintptr_t>(e->data);
    for (uintptr_t i = 0; i < due; ++i) dlclose(const_cast<void*>(e->key));
  }
  HashClear(&g_unloadList);
}

struct IdleCall {
  PluginHandle* h;
  bool changed;
  uint32_t before;
  uint32_t after;
};

}  // namespace

void IdleStart() {
  HashInit(&g_idleList, HASH_KEY_INT, false);
  HashInit(&g_unloadList, HASH_KEY_POINTER, false);
  const char* mode = std::getenv("PLUGVANE_IDLE_TIMER");
  g_manual = mode && std::strcmp(mode, "manual") == 0;
}

namespace {

// Ends the timer thread for good.
void EndTimer() {
  std::thread* thread;
  {
    std::lock_guard<std::mutex> g(g_timerLock);
    g_timerQuit = true;
    g_timerRunning = false;
    g_timerWake.notify_all();
    thread = g_timerThread;
    g_timerThread = nullptr;
  }
  if (thread) {
    if (thread->get_id() == std::this_thread::get_id()) thread->detach();
    else thread->join();
    delete thread;
  }
}

}  // namespace

void EndTimerBeforeLibrariesExit() {
  // Exit handlers run in the reverse order of their registration: registered after a plug-in
  // library has loaded, this one ends the timer before that library's objects are destroyed.
  std::atexit(&EndTimer);
}

void IdleEnd() {
  EndTimer();
  {
    std::lock_guard<std::recursive_mutex> g(g_idleLock);
    g_countdown = 0;
  }
  IdleTick();
  std::lock_guard<std::recursive_mutex> g(g_idleLock);
  ReleaseLibraries();
  HashClear(&g_idleList);
}

void UpdateIdleList(PluginHandle* h) {
  std::lock_guard<std::recursive_mutex> g(g_idleLock);
  uint32_t flags = h->idleFlags;
  HashInsertInt(&g_idleList, int32_t(h->id), reinterpret_cast<void*>(uintptr_t(flags)));
  CheckTimer();
}

void ForgetIdle(uint32_t id) {
  std::lock_guard<std::recursive_mutex> g(g_idleLock);
  if (HashFindInt(&g_idleList, int32_t(id))) {
    HashInsertInt(&g_idleList, int32_t(id), nullptr);
    CheckTimer();
  }
}

void QueueLibraryRelease(void* module) {
  std::lock_guard<std::recursive_mutex> g(g_idleLock);
  uintptr_t due = reinterpret_cast<uintptr_t>(HashFind(&g_unloadList, module, 0)) + 1;
  HashInsert(&g_unloadList, module, 0, reinterpret_cast<void*>(due));
  g_countdown = kUnloadTicks;
  CheckTimer();
}

void ExpireUnloadWait() {
  std::lock_guard<std::recursive_mutex> g(g_idleLock);
  g_countdown = 0;
}

int RefreshParamCache(PluginHandle* h) {
  vst2::Effect* e = h->effect;
  if (!e || !e->getParameter) return int(h->cachedCount);
  int32_t n = e->numParams;
  int32_t have = int32_t(h->cachedCount);
  if (n == have) return have;
  if (n > have) {
    float* grown = static_cast<float*>(std::realloc(h->cached, size_t(n) * 4));
    if (!grown) return have;
    h->cached = grown;
    for (int32_t i = have; i < n; ++i) h->cached[i] = e->getParameter(e, i);
    h->cachedCount = uint32_t(n);
    return n;
  }
  h->cachedCount = n < 0 ? 0 : uint32_t(n);
  return int(h->cachedCount);
}

void IdleTick() {
  if (g_reentry.exchange(true)) return;
  std::vector<uint32_t> ids;
  {
    std::lock_guard<std::recursive_mutex> g(g_idleLock);
    for (HashElement* e = g_idleList.head; e; e = e->next) ids.push_back(uint32_t(e->keyLength));
  }
  // Plug-ins are called with no module lock held: one that asks for idle calls from inside
  // its own processing must not wait for this tick.
  for (uint32_t id : ids) {
    PluginHandle* h = AcquireHandle(id);
    if (!h) {
      std::lock_guard<std::recursive_mutex> g(g_idleLock);
      HashInsertInt(&g_idleList, int32_t(id), nullptr);
      continue;
    }
    uint32_t flags = h->idleFlags;
    if (flags & 2) {
      PluginGuard pg(h->pluginLock);
      if (Dispatch(h, vst2::effIdle) == 0) h->idleFlags &= ~2u;
    }
    if (flags & 1) {
      bool changed = false;
      uint32_t before = 0, after = 0;
      {
        PluginGuard pg(h->pluginLock);
        // The editor may have closed since the flags were read: no idle for a closed editor.
        vst2::Effect* e = h->editorOpen ? h->effect : nullptr;
        if (e) Dispatch(h, vst2::effEditIdle);
        if (e && e->getParameter) {
          before = h->cachedCount;
          after = uint32_t(RefreshParamCache(h));
          for (uint32_t i = 0; i < after; ++i) {
            float v = e->getParameter(e, int32_t(i));
            if (v != h->cached[i] || std::isnan(v)) {
              h->cached[i] = v;
              changed = true;
            }
          }
        }
      }
      PluginProc proc = h->proc;
      if (changed && proc && (h->notifyFlags & VM_ACTION_PARAMS_CHANGED))
        proc(id, VM_ACTION_PARAMS_CHANGED, before, after, h->user);
    }
    flags = h->idleFlags;
    ReleaseRef(h);
    std::lock_guard<std::recursive_mutex> g(g_idleLock);
    if (HashFindInt(&g_idleList, int32_t(id)))
      HashInsertInt(&g_idleList, int32_t(id), reinterpret_cast<void*>(uintptr_t(flags)));
  }
  {
    std::lock_guard<std::recursive_mutex> g(g_idleLock);
    if (g_unloadList.count) {
      int noted = g_countdown--;
      if (noted < 2) ReleaseLibraries();
    }
    CheckTimer();
  }
  g_reentry = false;
}

}  // namespace plugvane

using namespace plugvane;

extern "C" int VM_CleanUpPlugins(void) {
  if (!Started()) return Report(VM_ERR_NOT_STARTED), 0;
  {
    std::lock_guard<std::recursive_mutex> g(g_idleLock);
    ReleaseLibraries();
    CheckTimer();
  }
  Report(VM_OK);
  return 1;
}
