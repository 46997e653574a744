// Bank files and text preset lists.
#include "Internal.h"

using namespace pv;

extern "C" {

int VM_StorePreset(const char*, int, uint32_t) { return 0; }
int VM_RecallPreset(const char*, uint32_t) { return 0; }
int VM_HandlePreset(uint32_t, const char*, int) { return 1; }
int VM_StoreOldPreset(const char*, int, uint32_t) { return 0; }
int VM_ReadPresetInfo(const char*, char*) { return 0; }

}  // extern "C"
