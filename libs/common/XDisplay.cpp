#include "XDisplay.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace hm {

namespace {

// libX11 is the plug-ins' own: loaded at the first question and kept, as they keep it.
struct X11 {
  void* (*open)(const char*) = nullptr;
  int (*close)(void*) = nullptr;
  X11() {
    void* m = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!m) return;
    open = reinterpret_cast<void* (*)(const char*)>(dlsym(m, "XOpenDisplay"));
    close = reinterpret_cast<int (*)(void*)>(dlsym(m, "XCloseDisplay"));
    if (!open || !close) open = nullptr;
  }
};

}  // namespace

bool XServerAnswers() {
  static std::mutex lock;
  static std::string reached;  // under the lock
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  std::lock_guard<std::mutex> g(lock);
  if (reached == name) return true;
  static const X11 x11;
  void* display = x11.open ? x11.open(name) : nullptr;
  if (!display) return false;
  x11.close(display);
  reached = name;
  return true;
}

}  // namespace hm
