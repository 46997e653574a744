// The addresses the program hands to the shell's opener, kept instead of opened, for as long as
// the recorder lives.
#pragma once
#include <string>
#include <vector>

#include "WinServices.h"

namespace onlinetest {

class ShellRecorder {
 public:
  ShellRecorder() {
    SetShellLauncher(
        [](const char* t, void* ctx) {
          static_cast<std::vector<std::string>*>(ctx)->push_back(t);
          return 1;
        },
        &opened);
  }
  ~ShellRecorder() { SetShellLauncher(nullptr, nullptr); }
  ShellRecorder(const ShellRecorder&) = delete;
  ShellRecorder& operator=(const ShellRecorder&) = delete;
  std::vector<std::string> opened;
};

}  // namespace onlinetest
