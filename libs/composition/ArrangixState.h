// The composition library's module state: sibling bindings, the information cache, the
// decoded and temporary styles.
#pragma once
#include <memory>
#include <vector>

#include "Arrangix.h"
#include "Keyscope.h"
#include "Module.h"
#include "StyleData.h"
#include "zpack/Zpack.h"

namespace arrangix {

struct CachedInfo {
  int32_t kind = 0;
  int32_t id = 0;
  std::vector<uint8_t> record;
};

struct ModuleState {
  hm::ModuleHandle zpack = nullptr;
  PFN_compress compress = nullptr;
  PFN_uncompress uncompress = nullptr;

  hm::ModuleHandle store = nullptr;
  PFN_SF_GetInfo getInfo = nullptr;
  PFN_SF_GetData getData = nullptr;
  PFN_SF_GetOriginInfos getOriginInfos = nullptr;
  PFN_SF_GetRecomIDs getRecomIDs = nullptr;
  PFN_SF_GetShareInfos getShareInfos = nullptr;
  PFN_SF_GetLocalInfos getLocalInfos = nullptr;
  PFN_SF_GetNextLocalID getNextLocalID = nullptr;
  PFN_SF_SaveLocalStyle saveLocalStyle = nullptr;
  PFN_SF_ChangeLocalStyle changeLocalStyle = nullptr;
  PFN_SF_DeleteLocalStyle deleteLocalStyle = nullptr;
  PFN_SF_GetStoreIDs getStoreIDs = nullptr;
  PFN_SF_AddStoreStyle addStoreStyle = nullptr;
  PFN_SF_DeleteStoreStyle deleteStoreStyle = nullptr;

  hm::ModuleHandle melody = nullptr;
  PFN_MA_SetMelodyNotes setMelodyNotes = nullptr;
  PFN_MA_Release maRelease = nullptr;
  PFN_MA_MelodyAnalysis melodyAnalysis = nullptr;

  int defaultMeter = -1;
  int defaultTempo = -1;
  uint16_t tempStyleCounter = 1;

  std::vector<std::unique_ptr<CachedInfo>> infoCache;
  std::vector<std::shared_ptr<CStyleCreator>> tempStyles;
  std::vector<std::shared_ptr<CStyleDecoder>> decodedStyles;
};

ModuleState& State();

constexpr size_t kInfoCacheSize = 32;
constexpr size_t kDecodedListSize = 32;

size_t InfoSize(int kind);
// The cached information of a style, read from the store on first use; null when unknown.
const CachedInfo* GetCachedInfo(int kind, int id);
void DropCachedInfo(int kind, int id);
// Local styles: kinds other than the store's, shared and temporary ones.
inline bool IsLocalKind(int kind) { return kind != 0 && kind != 1 && kind != 2 && kind != -1; }
void DropCachedLocalInfos();
void DropDecodedStyle(int kind, int id);
void DropDecodedLocalStyles();

// The style with that reference: temporary styles for kind -1, else the decoded list, loading
// from the store when asked. Null when it cannot be had, also when its data does not decode.
std::shared_ptr<CStyle> LoadStyle(int kind, int id, bool load);
std::shared_ptr<CStyleCreator> FindTempStyle(int id);
// Reads a style's data from the store into a work buffer; false (traced) when there is none.
bool ReadStoreData(int kind, int id, std::vector<uint8_t>& data);

// Variant-count nibbles of an information record, bounded: 8 for kinds 0 and 1, 4 a group
// for kinds 2 and 3.
int VariantCount(uint8_t countByte, int segmentKind, int group);

// Tempo in microseconds per quarter from beats per minute; 0 or less means not set (120).
int32_t TempoMicros(int beatsPerMinute);

}  // namespace arrangix
