// Watches threads for what real-time code must not do: the C library's allocator (operator new
// and every library come through it), freeing, and waits (a lock another thread holds, a
// condition wait, a sleep). A test program links RealTimeWatch.cpp, which puts counting
// stand-ins in front of the C library's functions; only a thread that said so is counted.
// The program exports its symbols (ENABLE_EXPORTS), so modules it loads are watched too.
#pragma once
#include <atomic>

namespace rtwatch {

struct Counts {
  long allocations = 0;  // malloc, calloc, realloc, the aligned forms
  long frees = 0;
  long waits = 0;  // a lock held elsewhere, a condition wait, a sleep
  long locks = 0;  // every blocking lock taken, held elsewhere or not
  Counts operator-(const Counts& o) const {
    return {allocations - o.allocations, frees - o.frees, waits - o.waits, locks - o.locks};
  }
};

// Counts what the calling thread does from now on, until Watch(false).
void Watch(bool on);
bool Watching();
// The totals over every watched thread so far.
Counts Now();

// Watches the calling thread for one scope.
struct Scope {
  Scope() { Watch(true); }
  ~Scope() { Watch(false); }
};

}  // namespace rtwatch
