// The style store under test, loaded by name as its callers load it, on a fresh base folder
// per test; and a writer and reader of the store's files at their exact byte layouts.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Bytes.h"
#include "Stylvault.h"
#include "TraceCapture.h"

using Bytes = std::vector<uint8_t>;

struct StoreApi {
  PFN_SF_GetVersion GetVersion;
  PFN_SF_Initialize Initialize;
  PFN_SF_Release Release;
  PFN_SF_GetStyleNums GetStyleNums;
  PFN_SF_GetStyleNumsEx GetStyleNumsEx;
  PFN_SF_GetUpdateDate GetUpdateDate;
  PFN_SF_SetUpdateDate SetUpdateDate;
  PFN_SF_UpdateIDlist UpdateIDlist;
  PFN_SF_UpdateDetail UpdateDetail;
  PFN_SF_UpdateData UpdateData;
  PFN_SF_GetInfo GetInfo;
  PFN_SF_GetData GetData;
  PFN_SF_GetAutoDownloadStyle GetAutoDownloadStyle;
  PFN_SF_GetOriginInfos GetOriginInfos;
  PFN_SF_UpdateRecomlist UpdateRecomlist;
  PFN_SF_GetRecomIDs GetRecomIDs;
  PFN_SF_UpdateSharelist UpdateSharelist;
  PFN_SF_UpdateShare UpdateShare;
  PFN_SF_GetStoreIDs GetStoreIDs;
  PFN_SF_AddStoreStyle AddStoreStyle;
  PFN_SF_DeleteStoreStyle DeleteStoreStyle;
  PFN_SF_GetNextLocalID GetNextLocalID;
  PFN_SF_SaveLocalStyle SaveLocalStyle;
  PFN_SF_ChangeLocalStyle ChangeLocalStyle;
  PFN_SF_DeleteLocalStyle DeleteLocalStyle;
  PFN_SF_GetShareInfos GetShareInfos;
  PFN_SF_GetLocalInfos GetLocalInfos;
};

// Loaded once per test program; every function bound.
const StoreApi& SF();
// The names the module exports, in export-table order.
const std::vector<std::string>& ExportNames();

// Captures trace lines while alive; Has wants the whole line behind the time prefix.
struct TraceCapture : hmtest::TraceCapture {
  static bool Has(const std::string& text) { return HasLine(text); }
};

// ---- Records ------------------------------------------------------------------------------

// A catalogue information record as the service sends it.
Bytes MakeInfo(int meter, int tempo = 120, const std::string& author = "author",
               const std::string& name = "name", const std::string& description = "description");
// A shared-style record.
Bytes MakeShare(int meter, const std::string& author = "sharer", const std::string& name = "shared");

struct Part {
  int32_t kind, id;
  uint8_t part = 0, channel = 0, program = 0, volume = 100;
};
// A local style record; parts[k][v] fill variant v of kind k (kinds 2 and 3: v 0-3 group 0,
// 4-7 group 1); the count bytes follow from the parts given.
struct LocalModel {
  int meter = 0;
  int tempo = 100;
  std::string name = "mine";
  std::vector<Part> parts[4][8];
};
Bytes MakeLocal(const LocalModel& model);
// Parts of one slot as stored in a local record.
std::vector<Part> SlotParts(const Bytes& local, int kind, int slot);

Bytes Blob(size_t size, uint8_t seed);

// ---- Files -------------------------------------------------------------------------------

struct CatRec {
  uint32_t id;
  uint16_t meter;
  int16_t status, score;
  uint16_t extra;
  uint32_t infoOffset, infoLength, dataOffset, dataLength;
};
struct LocRec {
  uint32_t kind, id;
  int32_t meter;
  uint32_t infoOffset, infoLength, dataOffset, dataLength;
};
Bytes CatalogueFile(uint32_t date, const std::vector<CatRec>& records, int countOverride = -1);
std::vector<CatRec> ReadCatalogueFile(const Bytes& file, uint32_t* date = nullptr);
Bytes LocalListFile(const std::vector<LocRec>& records, int countOverride = -1);
std::vector<LocRec> ReadLocalListFile(const Bytes& file);
Bytes Magic(const char* letters, uint8_t version);

Bytes ReadAll(const std::string& path);
void WriteAll(const std::string& path, const Bytes& bytes);
bool Exists(const std::string& path);

// ---- The fixture -------------------------------------------------------------------------

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 public:
  void Init(int clientType = 6);
  void Restart();
  std::string Base() const { return base_; }
  std::string Profile() const { return base_ + "/profile/"; }
  std::string Cat(const std::string& name) const { return Profile() + "vu_rora/" + name; }
  std::string Info(const std::string& name) const { return Profile() + "ml_bursa/" + name; }
  std::string Data(const std::string& name) const { return Profile() + "sf_lyres/" + name; }

  // Through the exports: catalogue styles with status 0, their information and data.
  void AddCatalogue(const std::vector<uint32_t>& ids, int16_t status = 0);
  void AddStyle(uint32_t id, int meter, size_t dataSize = 100);
  void AddShared(uint32_t id, int meter, int16_t listing = 1);
  // A local style saved through the exports; answers its (kind, id).
  StyleRef SaveLocal(const LocalModel& model, const Bytes& data = {});

  int CatalogueCount(int meter);
  std::vector<int32_t> OriginIds(int meter);
  int LocalCount(int meter);
  std::vector<StyleRef> Collection(int meter);
  std::string OriginName(uint32_t id);

 private:
  std::string base_;
};
