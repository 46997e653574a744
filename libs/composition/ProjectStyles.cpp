// Project style backup and restore.
#include "ArrangixState.h"

using namespace cm;

CM_EXPORT int CM_ProjBackupStyle(int, int, int, SegmentUse*, uint32_t* length, uint8_t*) {
  if (length) *length = 0;
  return -1;
}
CM_EXPORT int CM_ProjRestoreStyle(int, const uint8_t*) { return -1; }
