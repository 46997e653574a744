/*
 * Millisecond ticks and sleeping; the ticks come from the monotonic clock, so setting the system's
 * time does not disturb measured intervals.
 */
#include "Winapi.h"

#include <time.h>

extern "C" uint64_t GetTickCount64(void) {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

extern "C" uint32_t GetTickCount(void) { return uint32_t(GetTickCount64()); }

extern "C" void Sleep(uint32_t milliseconds) {
  timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
  // An interrupted nanosleep writes the remaining time back into ts, so the next round sleeps only
  // the rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}
