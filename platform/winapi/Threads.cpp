/*
 * Joinable threads with a cooperative stop flag, and counting semaphores that can be abandoned.
 * CreateJoinableThread hands out an HmThread that the thread's procedure also receives; the
 * procedure polls ThreadStopRequested, and JoinThread sets the flag, waits and frees the object. A
 * semaphore's state is guarded by its own mutex, and abandoning it releases its waiters for good.
 */
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>

#include "WinThreads.h"

struct HmThread {
  pthread_t id{};
  HmThreadProc proc = nullptr;
  void* arg = nullptr;
  std::atomic<int> stop{0};
};

static void* ThreadMain(void* p) {
  HmThread* t = static_cast<HmThread*>(p);
  t->proc(t, t->arg);
  return nullptr;
}

extern "C" HmThread* CreateJoinableThread(HmThreadProc proc, void* arg, size_t stackBytes) {
  if (!proc) return nullptr;
  HmThread* t = new HmThread;
  t->proc = proc;
  t->arg = arg;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (stackBytes) {
    // Windows rounds small stacks up to its own minimum; so do we.
    size_t want = stackBytes < size_t(PTHREAD_STACK_MIN) * 4 ? size_t(PTHREAD_STACK_MIN) * 4 : stackBytes;
    // Both floors apply: a request for 100,000 bytes comes out as at least 262,144. A request of 0
    // skips this and keeps the system's default size.
    if (want < 256 * 1024) want = 256 * 1024;
    pthread_attr_setstacksize(&attr, want);
  }
  int rc = pthread_create(&t->id, &attr, ThreadMain, t);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete t;
    return nullptr;
  }
  return t;
}

extern "C" void RequestThreadStop(HmThread* thread) {
  if (thread) thread->stop.store(1);
}

// A null thread counts as stopped, so a loop that polls this ends instead of running on.
extern "C" int ThreadStopRequested(const HmThread* thread) { return thread ? thread->stop.load() : 1; }

extern "C" int IsCurrentThread(const HmThread* thread) {
  return thread && pthread_equal(thread->id, pthread_self()) ? 1 : 0;
}

// The handle must not be used after this call. The stop flag is only a request: a procedure that
// does not look at it holds the caller here until it returns by itself.
extern "C" void JoinThread(HmThread* thread) {
  if (!thread) return;
  thread->stop.store(1);
  if (pthread_equal(thread->id, pthread_self())) {
    pthread_detach(thread->id);  // the object leaks rather than being freed under the thread
    return;
  }
  pthread_join(thread->id, nullptr);
  delete thread;
}

extern "C" int SetJoinableThreadPriority(HmThread* thread, int priority) {
  const pthread_t id = thread ? thread->id : pthread_self();
  // SCHED_OTHER and SCHED_IDLE accept no static priority but 0. Any priority other than
  // THREAD_PRIORITY_IDLE therefore ends up as the normal policy, and GetJoinableThreadPriority can
  // report only those two.
  sched_param none{};
  none.sched_priority = 0;
  return pthread_setschedparam(id, priority == THREAD_PRIORITY_IDLE ? SCHED_IDLE : SCHED_OTHER, &none) == 0;
}

extern "C" int GetJoinableThreadPriority(const HmThread* thread) {
  const pthread_t id = thread ? thread->id : pthread_self();
  int policy = SCHED_OTHER;
  sched_param param{};
  if (pthread_getschedparam(id, &policy, &param) != 0) return THREAD_PRIORITY_NORMAL;
  return policy == SCHED_IDLE ? THREAD_PRIORITY_IDLE : THREAD_PRIORITY_NORMAL;
}

struct HmSemaphore {
  std::mutex lock;
  std::condition_variable cv;
  uint32_t count = 0;
  uint32_t max = 1;
  bool abandoned = false;
};

extern "C" HmSemaphore* CreateCountingSemaphore(uint32_t initial, uint32_t max) {
  if (max == 0) return nullptr;
  HmSemaphore* s = new HmSemaphore;
  s->max = max;
  // Keeps count within max from the start: initial 5 with max 3 begins at 3.
  s->count = initial > max ? max : initial;
  return s;
}

// Answers 0 with one count taken, 1 on time-out, -1 when abandoned or null.
extern "C" int WaitCountingSemaphore(HmSemaphore* s, uint32_t timeoutMs) {
  if (!s) return -1;
  std::unique_lock<std::mutex> g(s->lock);
  auto ready = [s] { return s->abandoned || s->count > 0; };
  if (timeoutMs == 0xFFFFFFFFu) {
    s->cv.wait(g, ready);
  } else if (!s->cv.wait_for(g, std::chrono::milliseconds(timeoutMs), ready)) {
    return 1;
  }
  // Abandonment wins over counts that are left, so none is handed out after it.
  if (s->abandoned) return -1;
  --s->count;
  return 0;
}

extern "C" int ReleaseCountingSemaphore(HmSemaphore* s) {
  if (!s) return 0;
  {
    std::lock_guard<std::mutex> g(s->lock);
    // At the maximum the release is refused with 0 and nobody is woken.
    if (s->count >= s->max) return 0;
    ++s->count;
  }
  s->cv.notify_one();
  return 1;
}

extern "C" void AbandonCountingSemaphore(HmSemaphore* s) {
  if (!s) return;
  {
    std::lock_guard<std::mutex> g(s->lock);
    s->abandoned = true;
  }
  // Everyone has to wake, since each waiter must see the flag and leave.
  s->cv.notify_all();
}

// No thread may still be waiting on the semaphore or using it when it is deleted.
extern "C" void CloseCountingSemaphore(HmSemaphore* s) { delete s; }
