// A style store that lacks SF_DeleteStoreStyle, to see the composition library refuse it.
#include <cstdint>

// C linkage keeps each name unmangled, so a lookup by plain name can find it, and default
// visibility exports it even in a build that hides symbols.
#define PARTIAL_EXPORT extern "C" __attribute__((visibility("default")))

PARTIAL_EXPORT int SF_GetInfo(int, int, void*) { return -1; }
PARTIAL_EXPORT int SF_GetData(int, int, int*, uint8_t*) { return -1; }
// The listing stubs return 0 without writing through their pointers, so a caller's count keeps its
// earlier value.
PARTIAL_EXPORT int SF_GetOriginInfos(int, int*, void*) { return 0; }
PARTIAL_EXPORT int SF_GetRecomIDs(int, int*, int32_t*) { return 0; }
PARTIAL_EXPORT int SF_GetShareInfos(int, int*, void*) { return 0; }
PARTIAL_EXPORT int SF_GetLocalInfos(int, int*, void*) { return 0; }
PARTIAL_EXPORT int SF_GetNextLocalID() { return 1; }
PARTIAL_EXPORT int SF_SaveLocalStyle(void*, int, const void*) { return -1; }
PARTIAL_EXPORT int SF_ChangeLocalStyle(void*) { return -1; }
PARTIAL_EXPORT int SF_DeleteLocalStyle(int, int) { return -1; }
PARTIAL_EXPORT int SF_GetStoreIDs(int, int, int*, void*) { return 0; }
PARTIAL_EXPORT int SF_AddStoreStyle(int, int, int) { return 0; }
