// Another program on the private X server, for the tests of other programs' windows: its own
// connection and top-level windows, and, on request, the part of a window manager that keeps
// the client list and takes the requests made to it. Apart from the layer (Xlib's macros).
#pragma once
#include <string>

namespace hmtest {

class OtherProgramWindows {
 public:
  OtherProgramWindows();
  ~OtherProgramWindows();
  OtherProgramWindows(const OtherProgramWindows&) = delete;
  OtherProgramWindows& operator=(const OtherProgramWindows&) = delete;
  bool Opened() const { return FDisplay != nullptr; }

  // An unmapped top-level window (as a minimised one is) titled by _NET_WM_NAME in UTF-8, or
  // by WM_NAME alone.
  unsigned long MakeWindow(const std::string& title, bool netWmName);
  bool Viewable(unsigned long window);
  // Lists window as the only client and takes the map and configure requests of the root.
  void ActAsWindowManager(unsigned long window);
  // Waits up to ms for a _NET_ACTIVE_WINDOW request for window; its source indication, -1 none.
  int WaitForActivation(unsigned long window, int ms);

 private:
  void* FDisplay = nullptr;
};

}  // namespace hmtest
