// Module state, sibling bindings, the forwarding exports, the information cache and the list
// of decoded styles.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ArrangixState.h"
#include "Trace.h"

namespace arrangix {

// The one object that the exports and helpers share, built at the first call.
ModuleState& State() {
  static ModuleState state;
  return state;
}

// Kinds other than 0, 1 and 2 get the local size, the largest of the three.
size_t InfoSize(int kind) {
  if (kind == 0 || kind == 2) return CM_ORIGIN_INFO_SIZE;
  if (kind == 1) return CM_SHARE_INFO_SIZE;
  return CM_LOCAL_INFO_SIZE;
}

// The low half of countByte counts group 0, the high half any other group: for kind 2, 0x23 gives
// 3 and 2, each capped at 4. Kinds 0 and 1 have one group, capped at 8, and answer 0 for another.
int VariantCount(uint8_t countByte, int segmentKind, int group) {
  if (segmentKind < 2) return group == 0 ? std::min(countByte & 0x0F, 8) : 0;
  int n = group == 0 ? (countByte & 0x0F) : (countByte >> 4);
  return std::min(n, 4);
}

// Microseconds a beat, rounded to the nearest: 120 gives 500000, 7 gives 8571429. A tempo of zero
// or less counts as 120, which also avoids dividing by zero.
int32_t TempoMicros(int bpm) {
  if (bpm <= 0) bpm = 120;
  return int32_t(60000000.0 / bpm + 0.5);
}

namespace {

// The content a record has before the store is asked to fill it. The inner record begins 12 bytes
// in, and its last fill ends at 12 + 244 + 1536 = 1792, exactly CM_ORIGIN_INFO_SIZE.
void EmptyOrigin(uint8_t* p) {
  std::memset(p, 0, CM_ORIGIN_INFO_SIZE);
  uint8_t* r = p + 12;
  r[0] = 0xF4;  // 1780, the record's own size
  r[1] = 0x06;
  std::memset(r + 12, 0xFF, 4);
  std::memset(r + 236, 0xFF, 8);
  std::memset(r + 244, 0xFF, 1536);
}

}  // namespace

// The pointer belongs to the cache: it survives additions, since entries are held by unique_ptr,
// but not the eviction, drop or clearing of its entry, so copy what is needed before the next
// request.
const CachedInfo* GetCachedInfo(int kind, int id) {
  ModuleState& st = State();
  for (const auto& e : st.infoCache)
    if (e->kind == kind && e->id == id) return e.get();
  if ((kind == 0 && id == 0) || !st.getInfo) return nullptr;
  auto e = std::make_unique<CachedInfo>();
  e->kind = kind;
  e->id = id;
  e->record.assign(InfoSize(kind), 0);
  if (kind == 0 || kind == 2) EmptyOrigin(e->record.data());
  tagProStyle pro{kind, id, e->record.data()};
  if (st.getInfo(kind, id, &pro) != 0) return nullptr;
  // Room is made only after the store has answered, so a failed request costs no entry. The oldest
  // entry goes, however recently it was used.
  if (st.infoCache.size() >= kInfoCacheSize) st.infoCache.erase(st.infoCache.begin());
  st.infoCache.push_back(std::move(e));
  return st.infoCache.back().get();
}

void DropCachedInfo(int kind, int id) {
  auto& c = State().infoCache;
  for (auto it = c.begin(); it != c.end(); ++it) {
    if ((*it)->kind == kind && (*it)->id == id) {
      c.erase(it);
      return;
    }
  }
}

void DropCachedLocalInfos() {
  auto& c = State().infoCache;
  for (auto it = c.begin(); it != c.end();) it = IsLocalKind((*it)->kind) ? c.erase(it) : it + 1;
}

// Takes the style out of the list only; a caller still holding the shared_ptr from LoadStyle keeps
// it alive.
void DropDecodedStyle(int kind, int id) {
  auto& d = State().decodedStyles;
  for (auto it = d.begin(); it != d.end(); ++it) {
    if ((*it)->kind == kind && (*it)->id == id) {
      d.erase(it);
      return;
    }
  }
}

void DropDecodedLocalStyles() {
  auto& d = State().decodedStyles;
  for (auto it = d.begin(); it != d.end();) it = IsLocalKind((*it)->kind) ? d.erase(it) : it + 1;
}

std::shared_ptr<CStyleCreator> FindTempStyle(int id) {
  for (const auto& s : State().tempStyles)
    if (s->id == id) return s;
  return nullptr;
}

// data is empty on every false return and otherwise trimmed to the length the store reported.
bool ReadStoreData(int kind, int id, std::vector<uint8_t>& data) {
  ModuleState& st = State();
  data.clear();
  if (!st.getData) return false;
  data.assign(kWorkBufferSize, 0);
  int length = 0;
  int r = st.getData(kind, id, &length, data.data());
  if (r < 0 || length <= 0 || size_t(length) > data.size()) {
    DebugTrace("SF_GetData ret error.\n");
    data.clear();
    return false;
  }
  data.resize(size_t(length));
  return true;
}

// A temporary style comes straight from its own list and never from the store. Others are looked
// up among the decoded styles first, and only with load set are they read and decoded; null covers
// both not found and failed.
std::shared_ptr<CStyle> LoadStyle(int kind, int id, bool load) {
  ModuleState& st = State();
  if (kind == -1) return FindTempStyle(id);
  for (const auto& s : st.decodedStyles)
    if (s->kind == kind && s->id == id) return s;
  if (!load || !st.getData) return nullptr;
  std::vector<uint8_t> data;
  if (!ReadStoreData(kind, id, data)) return nullptr;
  DebugTrace("Decode style %d-%d.\n", kind, id);
  auto style = std::make_shared<CStyleDecoder>(kind, id);
  int r = style->Decode(int(data.size()), data.data(), st.uncompress);
  if (r != 0) {
    // Never keep a half-read style: a later compose would play whatever was read.
    DebugTrace("Decode style %d-%d failed %d.\n", kind, id, r);
    return nullptr;
  }
  if (st.decodedStyles.size() >= kDecodedListSize) st.decodedStyles.erase(st.decodedStyles.begin());
  st.decodedStyles.push_back(style);
  return style;
}

}  // namespace arrangix

using namespace arrangix;

namespace {

// Works from a partly bound state too, since each handle is tested, and leaves the pointers null,
// which the exports take as not bound. maRelease has to run before the melody module is freed, as
// its code lives there.
void UnloadAll() {
  ModuleState& st = State();
  DebugTrace("Compose module releasing...\n");
  if (st.zpack) hm::FreeModule(st.zpack);
  st.zpack = nullptr;
  st.compress = st.uncompress = nullptr;
  CM_Clear();
  if (st.store) hm::FreeModule(st.store);
  st.store = nullptr;
  st.getInfo = nullptr;
  st.getData = nullptr;
  st.getOriginInfos = st.getShareInfos = st.getLocalInfos = nullptr;
  st.getRecomIDs = nullptr;
  st.getNextLocalID = nullptr;
  st.saveLocalStyle = nullptr;
  st.changeLocalStyle = nullptr;
  st.deleteLocalStyle = nullptr;
  st.getStoreIDs = nullptr;
  st.addStoreStyle = st.deleteStoreStyle = nullptr;
  if (st.maRelease) st.maRelease();
  if (st.melody) hm::FreeModule(st.melody);
  st.melody = nullptr;
  st.setMelodyNotes = nullptr;
  st.maRelease = nullptr;
  st.melodyAnalysis = nullptr;
  DebugTrace("Compose module released\n");
}

// Stops at the first export that does not bind; CM_Initialize then undoes the ones already bound
// through UnloadAll.
bool BindStore(ModuleState& st) {
  st.store = hm::LoadModule("Stylvault.dll");
  if (!st.store) {
    DebugTrace("Load Stylvault.dll error! errcode=%d\n", errno);
    return false;
  }
  if (!hm::Bind(st.store, "SF_GetInfo", st.getInfo) || !hm::Bind(st.store, "SF_GetData", st.getData) ||
      !hm::Bind(st.store, "SF_GetOriginInfos", st.getOriginInfos))
    return false;
  return hm::Bind(st.store, "SF_GetRecomIDs", st.getRecomIDs) &&
         hm::Bind(st.store, "SF_GetShareInfos", st.getShareInfos) &&
         hm::Bind(st.store, "SF_GetLocalInfos", st.getLocalInfos) &&
         hm::Bind(st.store, "SF_GetNextLocalID", st.getNextLocalID) &&
         hm::Bind(st.store, "SF_SaveLocalStyle", st.saveLocalStyle) &&
         hm::Bind(st.store, "SF_ChangeLocalStyle", st.changeLocalStyle) &&
         hm::Bind(st.store, "SF_DeleteLocalStyle", st.deleteLocalStyle) &&
         hm::Bind(st.store, "SF_GetStoreIDs", st.getStoreIDs) &&
         hm::Bind(st.store, "SF_AddStoreStyle", st.addStoreStyle) &&
         hm::Bind(st.store, "SF_DeleteStoreStyle", st.deleteStoreStyle);
}

bool BindMelody(ModuleState& st) {
  st.melody = hm::LoadModule("Keyscope.dll");
  if (!st.melody) {
    DebugTrace("Load Keyscope.dll error! errcode=%d\n", errno);
    return false;
  }
  return hm::Bind(st.melody, "MA_SetMelodyNotes", st.setMelodyNotes) &&
         hm::Bind(st.melody, "MA_Release", st.maRelease) &&
         hm::Bind(st.melody, "MA_MelodyAnalysis", st.melodyAnalysis);
}

}  // namespace

HM_EXPORT int CM_GetVersion(void) { return CM_VERSION; }

HM_EXPORT int CM_Initialize(void) {
  try {
    ModuleState& st = State();
    if (st.zpack && st.store && st.melody) return 0;  // already bound
    // Cleared so that the trace after a failed load does not show an older error.
    errno = 0;
    st.zpack = hm::LoadModule("Zpack.dll");
    if (!st.zpack) {
      DebugTrace("Load Zpack.dll error=%d\n", errno);
      return -1;
    }
    if (!hm::Bind(st.zpack, "compress", st.compress) || !hm::Bind(st.zpack, "uncompress", st.uncompress)) {
      DebugTrace("Get compress function error\n");
    } else if (BindStore(st) && BindMelody(st)) {
      return 0;
    }
    UnloadAll();
    return -1;
  } catch (...) {
    return -1;
  }
}

// Exceptions are swallowed because callers come through a C interface.
HM_EXPORT int CM_Release(void) {
  try {
    UnloadAll();
  } catch (...) {
  }
  return 0;
}

HM_EXPORT int CM_Clear(void) {
  ModuleState& st = State();
  st.infoCache.clear();
  st.tempStyles.clear();
  st.decodedStyles.clear();
  DebugTrace("Compose module cleared\n");
  return 0;
}

HM_EXPORT int CM_GetStyleInfos(int list, int meter, tagProStyle* array, int* count) {
  ModuleState& st = State();
  PFN_SF_GetOriginInfos fn = list == 1 ? st.getOriginInfos : list == 2 ? st.getLocalInfos : list == 3 ? st.getShareInfos : nullptr;
  if (!fn || !count) return -1;
  try {
    // The store takes the count before the array, the reverse of this export's order.
    return fn(meter, count, array);
  } catch (...) {
    return -1;
  }
}

HM_EXPORT int CM_GetStyleInfo(int kind, int id, tagProStyle* out) {
  try {
    const CachedInfo* e = GetCachedInfo(kind, id);
    if (!e) return -1;
    if (out) {
      out->kind = kind;
      out->id = id;
      // Copies InfoSize(kind) bytes, so out->info must hold that many, 6240 for a local style.
      // With a null out the call only tests that the style is known.
      if (out->info) std::memcpy(out->info, e->record.data(), e->record.size());
    }
    return 0;
  } catch (...) {
    return -1;
  }
}

// A store style that passes stays in the decoded list, so a later LoadStyle finds it without
// decoding, unless it has been dropped meanwhile.
HM_EXPORT int CM_CheckStyle(int kind, int id) {
  try {
    return LoadStyle(kind, id, true) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

HM_EXPORT int CM_GetStyleRecomIDs(int meter, int32_t* ids, int* count) {
  ModuleState& st = State();
  if (!st.getRecomIDs || !count) return -1;
  return st.getRecomIDs(meter, count, ids);
}

HM_EXPORT int CM_SetMelodyNotes(int count, int8_t* pitches, int16_t* durations, int ticksPerBeat, int meter,
                                int tempo) {
  ModuleState& st = State();
  if (!st.setMelodyNotes) return -1;
  // Kept before the analysis runs, so the defaults change even when it fails.
  st.defaultMeter = meter;
  st.defaultTempo = tempo;
  try {
    // The same bits are read as unsigned: a duration of -1 would arrive as 65535.
    return st.setMelodyNotes(count, pitches, reinterpret_cast<const uint16_t*>(durations), ticksPerBeat, meter);
  } catch (...) {
    return -1;
  }
}

HM_EXPORT int CM_AutoChords(int key, int* barCount, uint8_t* chordRows, int* phraseCount, int32_t* phrases) {
  if (!barCount || !phraseCount) return -1;
  // With both counts nonzero the caller's chords and phrases stay as they are, and the key is not
  // even checked. One zero count is enough to run the analysis.
  if (*phraseCount != 0 && *barCount != 0) return 0;
  ModuleState& st = State();
  if (!st.melodyAnalysis) return -1;
  // The analyser builds its bar profiles only for a real key.
  if (key < 0 || key > 11) return -1;
  try {
    return st.melodyAnalysis(key, barCount, chordRows, phraseCount, phrases) < 0 ? -1 : 0;
  } catch (...) {
    return -1;
  }
}

HM_EXPORT int CM_GetNextLocalID(void) {
  ModuleState& st = State();
  return st.getNextLocalID ? st.getNextLocalID() : -1;
}

HM_EXPORT int CM_GetCollectionIDs(int meter, int* count, StyleRef* array) {
  ModuleState& st = State();
  if (!st.getStoreIDs || !count) return -1;
  return st.getStoreIDs(0, meter, count, array);
}

HM_EXPORT int CM_SetCollectionStyle(uint8_t add, int kind, int id) {
  ModuleState& st = State();
  // Adding and deleting have the same signature, so one pointer type serves both.
  PFN_SF_AddStoreStyle fn = add ? st.addStoreStyle : st.deleteStoreStyle;
  if (!fn) return -1;
  return fn(0, kind, id);
}
