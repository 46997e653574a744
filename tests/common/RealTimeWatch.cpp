// The counting stand-ins of RealTimeWatch.h. Each passes straight on to the C library's own
// function; on a watched thread it counts first. A lock is first tried: only a lock held
// elsewhere counts as a wait.
#include "RealTimeWatch.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cstddef>
#include <cstdlib>

namespace rtwatch {
namespace {

__attribute__((tls_model("initial-exec"))) thread_local bool t_watched = false;
std::atomic<long> g_allocations{0}, g_frees{0}, g_waits{0}, g_locks{0};

using LockFn = int (*)(pthread_mutex_t*);
using CondWaitFn = int (*)(pthread_cond_t*, pthread_mutex_t*);
using CondTimedFn = int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
using NanosleepFn = int (*)(const struct timespec*, struct timespec*);
using CondClockFn = int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*);
using ClockNanosleepFn = int (*)(clockid_t, int, const struct timespec*, struct timespec*);

LockFn g_lock = nullptr;
CondWaitFn g_condWait = nullptr;
CondTimedFn g_condTimed = nullptr;
CondClockFn g_condClock = nullptr;
NanosleepFn g_nanosleep = nullptr;
ClockNanosleepFn g_clockNanosleep = nullptr;

// Before any test runs: the C library's own entry points behind the stand-ins.
__attribute__((constructor(101))) void Resolve() {
  g_lock = reinterpret_cast<LockFn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  g_condWait = reinterpret_cast<CondWaitFn>(dlsym(RTLD_NEXT, "pthread_cond_wait"));
  g_condTimed = reinterpret_cast<CondTimedFn>(dlsym(RTLD_NEXT, "pthread_cond_timedwait"));
  g_condClock = reinterpret_cast<CondClockFn>(dlsym(RTLD_NEXT, "pthread_cond_clockwait"));
  g_nanosleep = reinterpret_cast<NanosleepFn>(dlsym(RTLD_NEXT, "nanosleep"));
  g_clockNanosleep = reinterpret_cast<ClockNanosleepFn>(dlsym(RTLD_NEXT, "clock_nanosleep"));
}

// RTWATCH_TRACE=n prints where the first n allocations and frees of watched threads came from.
std::atomic<long> g_traces{0};
__attribute__((constructor(102))) void TraceSetUp() {
  const char* n = getenv("RTWATCH_TRACE");
  if (n) {
    g_traces = atol(n);
    void* frames[2];
    backtrace(frames, 2);  // loads what backtrace needs before any thread is watched
  }
}
void Trace() {
  if (g_traces.load(std::memory_order_relaxed) <= 0 || g_traces.fetch_sub(1) <= 0) return;
  void* frames[24];
  int n = backtrace(frames, 24);
  t_watched = false;
  static const char line[] = "---- real-time watch\n";
  write(2, line, sizeof line - 1);
  backtrace_symbols_fd(frames, n, 2);
  t_watched = true;
}

inline void Count(std::atomic<long>& c) {
  if (t_watched) {
    c.fetch_add(1, std::memory_order_relaxed);
    Trace();
  }
}

}  // namespace

void Watch(bool on) { t_watched = on; }
bool Watching() { return t_watched; }
Counts Now() { return {g_allocations.load(), g_frees.load(), g_waits.load(), g_locks.load()}; }

}  // namespace rtwatch

using rtwatch::Count;

// Seen by the modules the program loads, too.
#define WATCHED __attribute__((visibility("default")))

extern "C" {
// AddressSanitizer owns the allocator: the sanitized build counts only locks and sleeps.
#if !defined(__SANITIZE_ADDRESS__)
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

WATCHED void* malloc(std::size_t n) {
  Count(rtwatch::g_allocations);
  return __libc_malloc(n);
}
WATCHED void* calloc(std::size_t n, std::size_t m) {
  Count(rtwatch::g_allocations);
  return __libc_calloc(n, m);
}
WATCHED void* realloc(void* p, std::size_t n) {
  Count(rtwatch::g_allocations);
  return __libc_realloc(p, n);
}
WATCHED void* memalign(std::size_t a, std::size_t n) {
  Count(rtwatch::g_allocations);
  return __libc_memalign(a, n);
}
WATCHED void* aligned_alloc(std::size_t a, std::size_t n) {
  Count(rtwatch::g_allocations);
  return __libc_memalign(a, n);
}
WATCHED int posix_memalign(void** out, std::size_t a, std::size_t n) {
  Count(rtwatch::g_allocations);
  void* p = __libc_memalign(a, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
WATCHED void free(void* p) {
  if (p) Count(rtwatch::g_frees);
  __libc_free(p);
}
#endif

WATCHED int pthread_mutex_lock(pthread_mutex_t* m) {
  if (rtwatch::t_watched) {
    rtwatch::g_locks.fetch_add(1, std::memory_order_relaxed);
    if (pthread_mutex_trylock(m) == 0) return 0;
    rtwatch::g_waits.fetch_add(1, std::memory_order_relaxed);
    rtwatch::Trace();
  }
  if (rtwatch::g_lock) return rtwatch::g_lock(m);
  int r;  // before the start-up resolved the library's own: wait by trying
  while ((r = pthread_mutex_trylock(m)) == EBUSY) sched_yield();
  return r;
}

WATCHED int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
  Count(rtwatch::g_waits);
  return rtwatch::g_condWait(c, m);
}
WATCHED int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t) {
  Count(rtwatch::g_waits);
  return rtwatch::g_condTimed(c, m, t);
}
WATCHED int pthread_cond_clockwait(pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock, const struct timespec* t) {
  Count(rtwatch::g_waits);
  return rtwatch::g_condClock(c, m, clock, t);
}
WATCHED int nanosleep(const struct timespec* t, struct timespec* left) {
  Count(rtwatch::g_waits);
  return rtwatch::g_nanosleep(t, left);
}
WATCHED int clock_nanosleep(clockid_t clock, int flags, const struct timespec* t, struct timespec* left) {
  Count(rtwatch::g_waits);
  return rtwatch::g_clockNanosleep(clock, flags, t, left);
}
}
