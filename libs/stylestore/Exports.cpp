// The exported interface. The service thread and the program's threads both call the store,
// so every export holds the one store lock; no exception leaves the library.
#include <mutex>

#include "Store.h"
#include "StoreOps.h"

namespace {

// Everything passed to Locked runs with this mutex held, and a std::mutex cannot be taken twice by
// one thread. The store's own code must therefore call the functions in namespace stylvault
// directly and never an SF_ export.
std::mutex g_lock;

// Runs fn on the calling thread and finishes before the export returns, which is why the callers
// can capture their parameters by reference.
template <typename Fn>
int Locked(Fn fn) {
  // Taken outside the try block, so the lock is still held while an exception from fn is caught,
  // and is released only on return.
  std::lock_guard<std::mutex> hold(g_lock);
  try {
    return fn();
  } catch (...) {
    // Operations such as SaveLocalStyle also answer -1 for their own failures, so a caller cannot
    // tell an exception from an ordinary refusal.
    return -1;
  }
}

}  // namespace

using namespace stylvault;

HM_EXPORT int SF_GetVersion(void) {
  return Locked([] { return STYLE_STORE_API_VERSION; });
}

HM_EXPORT void SF_Initialize(int clientType, const char* baseFolder) {
  // Locked needs an int from its function, hence the 0. The export is void and drops the result,
  // so a -1 after an exception does not reach the caller either.
  Locked([&] {
    InitializeStore(clientType, baseFolder);
    return 0;
  });
}

HM_EXPORT void SF_Release(void) {
  Locked([] {
    ReleaseStore();
    return 0;
  });
}

HM_EXPORT void SF_GetStyleNums(int* catalogueStyles, int* withData) {
  Locked([&] {
    // Either pointer may be null when the caller wants just one of the numbers.
    if (catalogueStyles) *catalogueStyles = g_store.catalogueCount;
    if (withData) *withData = g_store.withDataCount;
    return 0;
  });
}

HM_EXPORT void SF_GetStyleNumsEx(int* catalogueStyles, int* withData, int* sharedWithInfo, int* localStyles) {
  Locked([&] {
    if (catalogueStyles) *catalogueStyles = g_store.catalogueCount;
    if (withData) *withData = g_store.withDataCount;
    if (sharedWithInfo) *sharedWithInfo = g_store.sharedInfoCount;
    // Taken from the list itself, so it follows each save and delete at once. The other three are
    // counters held in the store, which code that changes the catalogue or the shares has to keep
    // current.
    if (localStyles) *localStyles = int(g_store.locals.size());
    return 0;
  });
}

HM_EXPORT int SF_GetUpdateDate(int which) {
  return Locked([&] { return GetUpdateDate(which); });
}

HM_EXPORT int SF_SetUpdateDate(int which, int date) {
  return Locked([&] { return SetUpdateDate(which, date); });
}

HM_EXPORT int SF_UpdateIDlist(int count, const CatalogueUpdate* updates, int* outCount, int32_t* outIds) {
  return Locked([&] { return UpdateIDlist(count, updates, outCount, outIds); });
}

HM_EXPORT int SF_UpdateDetail(int id, uint8_t* info) {
  return Locked([&] { return UpdateDetail(id, info); });
}

HM_EXPORT int SF_UpdateData(int id, int length, const void* data) {
  return Locked([&] { return UpdateData(id, length, data); });
}

HM_EXPORT int SF_GetInfo(int kind, int id, tagProStyle* out) {
  return Locked([&] { return GetInfo(kind, id, out); });
}

HM_EXPORT int SF_GetData(int kind, int id, int* length, uint8_t* buffer) {
  return Locked([&] { return GetData(kind, id, length, buffer); });
}

HM_EXPORT int SF_GetAutoDownloadStyle(int which) {
  return Locked([&] { return GetAutoDownloadStyle(which); });
}

HM_EXPORT int SF_GetOriginInfos(int meter, int* count, tagProStyle* array) {
  return Locked([&] { return GetOriginInfos(meter, count, array); });
}

HM_EXPORT int SF_UpdateRecomlist(int count, const int32_t* ids, int* outCount, int32_t* outIds) {
  return Locked([&] { return UpdateRecomlist(count, ids, outCount, outIds); });
}

HM_EXPORT int SF_GetRecomIDs(int meter, int* count, int32_t* ids) {
  return Locked([&] { return GetRecomIDs(meter, count, ids); });
}

HM_EXPORT int SF_UpdateSharelist(int count, const ShareUpdate* updates, int* outCount, int32_t* outIds) {
  return Locked([&] { return UpdateSharelist(count, updates, outCount, outIds); });
}

HM_EXPORT int SF_UpdateShare(int id, uint8_t* record) {
  return Locked([&] { return UpdateShare(id, record); });
}

HM_EXPORT int SF_GetStoreIDs(int flag, int meter, int* count, StyleRef* array) {
  return Locked([&] { return GetStoreIDs(flag, meter, count, array); });
}

HM_EXPORT int SF_AddStoreStyle(int flag, int kind, int id) {
  return Locked([&] { return AddStoreStyle(flag, kind, id); });
}

HM_EXPORT int SF_DeleteStoreStyle(int flag, int kind, int id) {
  return Locked([&] { return DeleteStoreStyle(flag, kind, id); });
}

// The lock ends with this call, so the number is a preview and not a reservation. A save with id 0
// picks its own number under its own lock.
HM_EXPORT int SF_GetNextLocalID(void) {
  return Locked([] { return GetNextLocalID(); });
}

// The kind and id given to a new style are written back into *style while the lock is held.
HM_EXPORT int SF_SaveLocalStyle(tagProStyle* style, int length, const void* data) {
  return Locked([&] { return SaveLocalStyle(style, length, data); });
}

HM_EXPORT int SF_ChangeLocalStyle(tagProStyle* style) {
  return Locked([&] { return ChangeLocalStyle(style); });
}

HM_EXPORT int SF_DeleteLocalStyle(int kind, int id) {
  return Locked([&] { return DeleteLocalStyle(kind, id); });
}

HM_EXPORT int SF_GetShareInfos(int meter, int* count, tagProStyle* array) {
  return Locked([&] { return GetShareInfos(meter, count, array); });
}

HM_EXPORT int SF_GetLocalInfos(int meter, int* count, tagProStyle* array) {
  return Locked([&] { return GetLocalInfos(meter, count, array); });
}
