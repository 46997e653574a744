// Plug-in editors embedded in the caller's windows.
#include "Internal.h"

using namespace pv;

extern "C" {

int VM_HasEditor(uint32_t handle) {
  PluginInfo info{};
  if (!VM_GetInfo(handle, &info)) return 0;
  return info.hasEditor ? 1 : 0;
}

int VM_EditorInfo(uint32_t, char*) { return 0; }

int VM_EmbedEditor(uint32_t, uintptr_t) {
  Report(Started() ? VM_ERR_NOT_AVAILABLE : VM_ERR_NOT_STARTED);
  return 0;
}

}  // extern "C"
