// Threads that are asked to stop and then joined (never killed or suspended from outside),
// and counting semaphores with time-outs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Winapi.h"

extern "C" {

typedef struct HmThread HmThread;
typedef void (*HmThreadProc)(HmThread* self, void* arg);

// Starts proc(self, arg) on a new thread with the given stack size (0: the default; raised to
// the platform's minimum when smaller). Null when the thread cannot be made.
WINAPI_EXPORT HmThread* CreateJoinableThread(HmThreadProc proc, void* arg, size_t stackBytes);
// Sets the stop flag; the thread sees it through ThreadStopRequested and ends on its own.
WINAPI_EXPORT void RequestThreadStop(HmThread* thread);
WINAPI_EXPORT int ThreadStopRequested(const HmThread* thread);
// True when called on the thread itself.
WINAPI_EXPORT int IsCurrentThread(const HmThread* thread);
// Waits for the thread to end and frees it. Joining from the thread itself detaches instead.
WINAPI_EXPORT void JoinThread(HmThread* thread);

// The system's thread priorities: idle runs only when nothing else wants the processor
// (SCHED_IDLE); every other value is the normal scheduling, which an unprivileged program
// cannot raise. Null is the calling thread. False when the system refuses (leaving idle
// scheduling again needs a nice limit an ordinary user lacks).
enum { THREAD_PRIORITY_IDLE = -15, THREAD_PRIORITY_NORMAL = 0 };
WINAPI_EXPORT int SetJoinableThreadPriority(HmThread* thread, int priority);
// THREAD_PRIORITY_IDLE or THREAD_PRIORITY_NORMAL, as the system schedules the thread now.
WINAPI_EXPORT int GetJoinableThreadPriority(const HmThread* thread);

typedef struct HmSemaphore HmSemaphore;

// A counting semaphore; initial is cut to max.
WINAPI_EXPORT HmSemaphore* CreateCountingSemaphore(uint32_t initial, uint32_t max);
// 0 signalled (one count taken), 1 time-out, -1 invalid or woken for good (see below).
// 0xFFFFFFFF waits for ever.
WINAPI_EXPORT int WaitCountingSemaphore(HmSemaphore* sem, uint32_t timeoutMs);
// Adds one count; false when it would pass the maximum.
WINAPI_EXPORT int ReleaseCountingSemaphore(HmSemaphore* sem);
// Wakes every waiter now and later with -1: used when the owner shuts down.
WINAPI_EXPORT void AbandonCountingSemaphore(HmSemaphore* sem);
WINAPI_EXPORT void CloseCountingSemaphore(HmSemaphore* sem);

}  // extern "C"
