// The composition library's module state: sibling bindings, the information cache, the
// decoded and temporary styles.
#pragma once
#include <memory>
#include <vector>

#include "Arrangix.h"
#include "Module.h"
#include "StyleData.h"

namespace cm {

using SfGetInfo = int (*)(int, int, tagProStyle*);
using SfGetData = int (*)(int, int, int*, uint8_t*);
using SfGetInfos = int (*)(int, int*, tagProStyle*);
using SfGetRecomIDs = int (*)(int, int*, int32_t*);
using SfGetNextLocalID = int (*)();
using SfSaveLocalStyle = int (*)(tagProStyle*, int, const void*);
using SfChangeLocalStyle = int (*)(tagProStyle*);
using SfDeleteLocalStyle = int (*)(int, int);
using SfGetStoreIDs = int (*)(int, int, int*, StyleRef*);
using SfStoreStyle = int (*)(int, int, int);
using MaSetMelodyNotes = int (*)(int, const int8_t*, const uint16_t*, int, int);
using MaMelodyAnalysis = int (*)(int, int*, uint8_t*, int*, int32_t*);
using MaRelease = int (*)();

struct CachedInfo {
  int32_t kind = 0;
  int32_t id = 0;
  std::vector<uint8_t> record;
};

struct ModuleState {
  hm::ModuleHandle zpack = nullptr;
  ZCompressFn compress = nullptr;
  ZCompressFn uncompress = nullptr;

  hm::ModuleHandle store = nullptr;
  SfGetInfo getInfo = nullptr;
  SfGetData getData = nullptr;
  SfGetInfos getOriginInfos = nullptr;
  SfGetRecomIDs getRecomIDs = nullptr;
  SfGetInfos getShareInfos = nullptr;
  SfGetInfos getLocalInfos = nullptr;
  SfGetNextLocalID getNextLocalID = nullptr;
  SfSaveLocalStyle saveLocalStyle = nullptr;
  SfChangeLocalStyle changeLocalStyle = nullptr;
  SfDeleteLocalStyle deleteLocalStyle = nullptr;
  SfGetStoreIDs getStoreIDs = nullptr;
  SfStoreStyle addStoreStyle = nullptr;
  SfStoreStyle deleteStoreStyle = nullptr;

  hm::ModuleHandle melody = nullptr;
  MaSetMelodyNotes setMelodyNotes = nullptr;
  MaRelease maRelease = nullptr;
  MaMelodyAnalysis melodyAnalysis = nullptr;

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

}  // namespace cm
