#include "Module.h"
#include "Trace.h"

extern "C" __attribute__((visibility("default"))) int Probe_Answer(int x) { return x * 2; }

// The folder this module sees as its own, to check that the loader resolves per module.
extern "C" __attribute__((visibility("default"))) const char* Probe_Folder() {
  static std::string folder = hm::ModuleFolder();
  return folder.c_str();
}

extern "C" __attribute__((visibility("default"))) int Probe_Trace(const char* text) {
  return DebugTrace("%s", text);
}
