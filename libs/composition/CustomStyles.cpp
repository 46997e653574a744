// Temporary styles and local style saving.
#include "ArrangixState.h"
#include "Trace.h"

using namespace cm;

CM_EXPORT int CM_SaveLocalStyle(tagProStyle* style) { return -1; }
CM_EXPORT int CM_ChangeLocalStyle(tagProStyle* style) {
  ModuleState& st = State();
  return st.changeLocalStyle && style ? st.changeLocalStyle(style) : -1;
}
CM_EXPORT int CM_DeleteLocalStyle(int kind, int id) {
  ModuleState& st = State();
  return st.deleteLocalStyle ? st.deleteLocalStyle(kind, id) : -1;
}
CM_EXPORT int CM_AddTempSegment(int, int, const char*, int, int, int, int*, int* flags, uint8_t*) { return -1; }
CM_EXPORT int CM_DeleteTempSegment(int, int, int, int) { return -1; }
CM_EXPORT int CM_DeleteTempStyle(int) { return -1; }
