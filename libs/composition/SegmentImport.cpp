// Segment import from MIDI files and style making.
#include "ArrangixState.h"

using namespace cm;

CM_EXPORT int CM_MakeStyle(int, int, tagMakeStyleInfo*, int* length, uint8_t*) {
  if (length) *length = 0;
  return CM_ERR_NO_STYLE;
}
