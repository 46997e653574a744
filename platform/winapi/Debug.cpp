/*
 * Hands debug text to an installed hook, or else to stderr when an environment variable asks for
 * it.
 */
#include "Winapi.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {
std::mutex g_hookLock;
DebugOutputHook g_hook = nullptr;
void* g_hookContext = nullptr;
}  // namespace

extern "C" void SetDebugOutputHook(DebugOutputHook hook, void* context) {
  std::lock_guard<std::mutex> lock(g_hookLock);
  g_hook = hook;
  g_hookContext = context;
}

extern "C" void OutputDebugStringA(const char* text) {
  if (!text) return;
  {
    std::lock_guard<std::mutex> lock(g_hookLock);
    if (g_hook) {
      // Runs under g_hookLock, so the hook must not call back into this function or replace
      // itself.
      g_hook(text, g_hookContext);
      return;
    }
  }
  // Read once, on the first call that finds no hook; later changes to the environment have no
  // effect.
  static const bool toStderr = std::getenv("HARMORA_TRACE") != nullptr;
  if (toStderr) {
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
  }
}
