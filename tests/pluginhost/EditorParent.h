// A window for plug-in editors to open into, on an X server of the test's own (Xvfb): editors
// open only where an X server answers. DISPLAY names the server while the window lives, and
// is unset again after it.
#pragma once
#include <cstdint>

#include "PrivateXServer.h"

namespace kit {

class EditorParent {
 public:
  EditorParent();
  ~EditorParent();
  EditorParent(const EditorParent&) = delete;
  EditorParent& operator=(const EditorParent&) = delete;
  // 0 when Xvfb did not start.
  uintptr_t window() const { return window_; }

 private:
  hmtest::PrivateXServer server_;
  void* display_ = nullptr;
  unsigned long window_ = 0;
};

}  // namespace kit
