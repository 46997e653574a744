// The style store's functions as this library binds them by name.
#pragma once
#include <cstdint>
#include <mutex>

#include "Module.h"
#include "Stylvault.h"

namespace wirelo {

struct StyleStoreApi {
  hm::ModuleHandle module = nullptr;
  PFN_SF_GetVersion GetVersion = nullptr;
  PFN_SF_Initialize Initialize = nullptr;
  PFN_SF_Release Release = nullptr;
  PFN_SF_GetUpdateDate GetUpdateDate = nullptr;
  PFN_SF_SetUpdateDate SetUpdateDate = nullptr;
  PFN_SF_UpdateIDlist UpdateIDlist = nullptr;
  PFN_SF_UpdateDetail UpdateDetail = nullptr;
  PFN_SF_UpdateData UpdateData = nullptr;
  PFN_SF_GetAutoDownloadStyle GetAutoDownloadStyle = nullptr;
  PFN_SF_GetStyleNums GetStyleNums = nullptr;
  PFN_SF_UpdateRecomlist UpdateRecomlist = nullptr;
  PFN_SF_UpdateSharelist UpdateSharelist = nullptr;
  PFN_SF_UpdateShare UpdateShare = nullptr;
  PFN_SF_GetStyleNumsEx GetStyleNumsEx = nullptr;
  // The store has no lock of its own; this library's threads take this one around each call.
  std::mutex lock;
};

}  // namespace wirelo
