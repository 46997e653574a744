// The style store's functions as this library binds them by name.
#pragma once
#include <cstdint>
#include <mutex>

#include "Module.h"

namespace wirelo {

struct StyleStoreApi {
  hm::ModuleHandle module = nullptr;
  int32_t (*GetVersion)() = nullptr;
  void (*Initialize)(int32_t, const char*) = nullptr;
  void (*Release)() = nullptr;
  int32_t (*GetUpdateDate)(int32_t) = nullptr;
  int32_t (*SetUpdateDate)(int32_t, int32_t) = nullptr;
  int32_t (*UpdateIDlist)(int32_t, const void*, int32_t*, int32_t*) = nullptr;
  int32_t (*UpdateDetail)(int32_t, uint8_t*) = nullptr;
  int32_t (*UpdateData)(int32_t, int32_t, const void*) = nullptr;
  int32_t (*GetAutoDownloadStyle)(int32_t) = nullptr;
  void (*GetStyleNums)(int32_t*, int32_t*) = nullptr;
  int32_t (*UpdateRecomlist)(int32_t, const int32_t*, int32_t*, int32_t*) = nullptr;
  int32_t (*UpdateSharelist)(int32_t, const void*, int32_t*, int32_t*) = nullptr;
  int32_t (*UpdateShare)(int32_t, uint8_t*) = nullptr;
  void (*GetStyleNumsEx)(int32_t*, int32_t*, int32_t*, int32_t*) = nullptr;
  // The store has no lock of its own; this library's threads take this one around each call.
  std::mutex lock;
};

}  // namespace wirelo
