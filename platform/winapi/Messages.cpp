/*
 * Keeps one process-wide message queue shared by all message windows and threads. Posting appends
 * under the lock, wakes the waiters and then calls an optional hook; peeking scans from the oldest
 * message and can remove what it finds. Waiting leaves the message queued, so a caller waits first
 * and then peeks with removal.
 */
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_set>

#include "WinMessages.h"

namespace {

struct Queue {
  std::mutex lock;
  std::condition_variable posted;
  std::deque<MSG> messages;
  std::unordered_set<HWND> windows;
  // Handles count up in steps of 4 and start above 0, because 0 stands for any window in the
  // filters.
  HWND next = 0x10000;
  PostHook hook = nullptr;
  void* hookContext = nullptr;
};

Queue& Q() {
  static Queue* q = new Queue;  // never destroyed: threads may post during exit
  return *q;
}

// A zero hwnd matches every window, and min and max both zero switch the range test off.
bool Matches(const MSG& m, HWND hwnd, uint32_t min, uint32_t max) {
  if (hwnd && m.hwnd != hwnd) return false;
  if ((min || max) && (m.message < min || m.message > max)) return false;
  return true;
}

}  // namespace

extern "C" HWND CreateMessageWindow(void) {
  Queue& q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  HWND h = q.next;
  q.next += 4;
  q.windows.insert(h);
  return h;
}

extern "C" BOOL DestroyMessageWindow(HWND hwnd) {
  Queue& q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  if (!q.windows.erase(hwnd)) return 0;
  // Drops the window's pending messages so that none is delivered for a destroyed handle.
  for (auto it = q.messages.begin(); it != q.messages.end();) {
    it = it->hwnd == hwnd ? q.messages.erase(it) : it + 1;
  }
  return 1;
}

extern "C" BOOL IsWindow(HWND hwnd) {
  Queue& q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  return q.windows.count(hwnd) ? 1 : 0;
}

// anyHandle lets the quit message in, whose handle 0 is not a registered window.
static BOOL Post(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam, bool anyHandle) {
  Queue& q = Q();
  PostHook hook;
  void* context;
  {
    std::lock_guard<std::mutex> g(q.lock);
    if (!anyHandle && !q.windows.count(hwnd)) return 0;
    q.messages.push_back(MSG{hwnd, msg, wParam, lParam, GetTickCount(), {0, 0}});
    hook = q.hook;
    context = q.hookContext;
  }
  // Wakes all waiters, since each may filter for another window and a single wakeup could reach
  // the wrong one.
  q.posted.notify_all();
  // Called after the lock is released, so the hook may itself peek or post.
  if (hook) hook(context);
  return 1;
}

extern "C" BOOL PostMessageA(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  return Post(hwnd, msg, wParam, lParam, false);
}

extern "C" void PostQuitMessage(int exitCode) { Post(0, WM_QUIT, WPARAM(exitCode), 0, true); }

extern "C" BOOL PeekMessageA(MSG* out, HWND hwnd, uint32_t min, uint32_t max, uint32_t remove) {
  Queue& q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
    // The quit message passes whatever range is asked for, provided the caller did not name a
    // window.
    if (!Matches(*it, hwnd, min, max) && !(it->message == WM_QUIT && !hwnd)) continue;
    if (out) *out = *it;
    if (remove & PM_REMOVE) q.messages.erase(it);
    return 1;
  }
  return 0;
}

// Returns at once while a matching message is still queued; the timeout 0xFFFFFFFF waits without
// limit.
extern "C" BOOL WaitForMessage(HWND hwnd, uint32_t timeoutMs) {
  Queue& q = Q();
  std::unique_lock<std::mutex> g(q.lock);
  auto ready = [&] {
    for (const MSG& m : q.messages)
      if (Matches(m, hwnd, 0, 0) || (m.message == WM_QUIT && !hwnd)) return true;
    return false;
  };
  if (timeoutMs == 0xFFFFFFFFu) {
    q.posted.wait(g, ready);
    return 1;
  }
  return q.posted.wait_for(g, std::chrono::milliseconds(timeoutMs), ready) ? 1 : 0;
}

extern "C" void SetPostMessageHook(PostHook hook, void* context) {
  Queue& q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  q.hook = hook;
  q.hookContext = context;
}
