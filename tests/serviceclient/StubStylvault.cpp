// A style store stand-in for the service client's tests: records every call and answers
// from a small in-memory catalogue.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

// C linkage keeps the plain names so that the functions can be looked up by name, and the
// visibility attribute exports them even in a build that hides symbols by default.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Guards the call log. The mutex is not recursive, so code that holds it must not use Call.
std::mutex g_lock;
std::string g_calls;
// Ids from the catalogue, and ids whose data was accepted. Both are ordered, so walks go from the
// lowest id up.
std::set<int32_t> g_known, g_withData;
int32_t g_dates[4] = {0, 0, 0, 0};
int32_t g_detailResult = 0, g_dataResult = 0;

void Call(const std::string& s) {
  std::lock_guard<std::mutex> g(g_lock);
  g_calls += s + "\n";
}
}  // namespace

// The variable is read on each call. Base 0 lets it be given in hexadecimal, such as 0x30003.
EXPORT int32_t SF_GetVersion() {
  const char* v = std::getenv("STUB_STORE_VERSION");
  return v ? int32_t(std::strtol(v, nullptr, 0)) : 0x30003;
}
EXPORT void SF_Initialize(int32_t type, const char* base) { Call("init " + std::to_string(type) + " " + base); }
EXPORT void SF_Release() { Call("release"); }
EXPORT int32_t SF_GetUpdateDate(int32_t which) { return which >= 1 && which <= 3 ? g_dates[which] : 0; }
EXPORT int32_t SF_SetUpdateDate(int32_t which, int32_t date) {
  Call("setdate " + std::to_string(which) + " " + std::to_string(date));
  if (which >= 1 && which <= 3) g_dates[which] = date;
  return 0;
}
EXPORT int32_t SF_UpdateIDlist(int32_t count, const void* recs, int32_t* outCount, int32_t* ids) {
  const uint8_t* p = static_cast<const uint8_t*>(recs);
  *outCount = 0;
  // Records are 12 bytes: a 32-bit id, then a 16-bit status at offset 4. memcpy avoids relying on
  // their alignment. Only ids not known before are returned, so a repeated id is reported once; a
  // negative status is skipped and removes nothing. The ids array needs room for count entries.
  for (int i = 0; i < count; ++i) {
    int32_t id;
    int16_t status;
    std::memcpy(&id, p + 12 * i, 4);
    std::memcpy(&status, p + 12 * i + 4, 2);
    if (status < 0 || g_known.count(id)) continue;
    g_known.insert(id);
    ids[(*outCount)++] = id;
  }
  Call("idlist " + std::to_string(count) + " new " + std::to_string(*outCount));
  return 0;
}
EXPORT int32_t SF_UpdateDetail(int32_t id, uint8_t*) {
  Call("detail " + std::to_string(id));
  return g_detailResult;
}
EXPORT int32_t SF_UpdateData(int32_t id, int32_t len, const void*) {
  Call("data " + std::to_string(id) + " " + std::to_string(len));
  // Data counts as stored only on success, so after a failure SF_GetAutoDownloadStyle still offers
  // the id.
  if (g_dataResult == 0) g_withData.insert(id);
  return g_dataResult;
}
// Returns the lowest known id without data, or 0 when none is left.
EXPORT int32_t SF_GetAutoDownloadStyle(int32_t) {
  for (int32_t id : g_known)
    if (!g_withData.count(id)) return id;
  return 0;
}
EXPORT void SF_GetStyleNums(int32_t* total, int32_t* withData) {
  *total = int32_t(g_known.size());
  *withData = int32_t(g_withData.size());
}
EXPORT int32_t SF_UpdateRecomlist(int32_t count, const int32_t* ids, int32_t* outCount, int32_t* out) {
  *outCount = 0;
  for (int i = 0; i < count; ++i)
    if (g_known.count(ids[i]) && !g_withData.count(ids[i])) out[(*outCount)++] = ids[i];
  Call("recom " + std::to_string(count));
  return 0;
}
#ifndef STUB_NO_SHARE
// With STUB_NO_SHARE defined this function and the next do not exist, so a lookup by name finds
// neither.
EXPORT int32_t SF_UpdateSharelist(int32_t count, const void*, int32_t* outCount, int32_t*) {
  *outCount = 0;
  Call("sharelist " + std::to_string(count));
  return 0;
}
EXPORT int32_t SF_UpdateShare(int32_t id, uint8_t*) {
  Call("share " + std::to_string(id));
  return 0;
}
#endif
EXPORT void SF_GetStyleNumsEx(int32_t* a, int32_t* b, int32_t* c, int32_t* d) {
  SF_GetStyleNums(a, b);
  *c = 0;
  *d = 0;
}

// Test controls.
EXPORT int32_t Stub_TakeCalls(char* out, int32_t size) {
  std::lock_guard<std::mutex> g(g_lock);
  // Text that does not fit is cut and still terminated; the log is emptied either way, so each
  // call is handed out once.
  std::snprintf(out, size_t(size), "%s", g_calls.c_str());
  g_calls.clear();
  return 0;
}
// Empties the catalogue and the log, and sets what later detail and data calls answer.
EXPORT void Stub_Reset(int32_t detailResult, int32_t dataResult) {
  std::lock_guard<std::mutex> g(g_lock);
  g_calls.clear();
  g_known.clear();
  g_withData.clear();
  std::memset(g_dates, 0, sizeof g_dates);
  g_detailResult = detailResult;
  g_dataResult = dataResult;
}
