// The program's records of every style it can show or use, for the song's time signature: the
// owning lists of published, local, shared and temporary styles, and the views on them (the
// collection, the recommended styles, and the look-up cache of FindStyle).
#pragma once
#include <cstdint>
#include <vector>

#include "Arrangix.h"

namespace core {

// A new record is all zero; deleting one deletes its information record.
tagProStyle* NewProStyle(int32_t kind, int32_t id, size_t infoSize);
void DeleteProStyle(tagProStyle* style);
// The information record's size for a style kind: 1,792, 4,360 or 6,240 bytes.
size_t InfoSizeOfKind(int32_t kind);

extern std::vector<tagProStyle*> StoreStyles, LocalStyles, SharedStyles, TempStyles;
extern std::vector<tagProStyle*> CollectedStyles, RecomStyles, StyleCache;
constexpr size_t kStyleCacheSize = 32;
constexpr int kRecommendedMax = 50;

void LoadStyleCatalog();
void ClearStyleCatalog();
void DeleteTempStyles();
tagProStyle* FindStyle(int32_t kind, int32_t id);
bool IsCollectedStyle(int32_t kind, int32_t id);
void RemoveStyle(int32_t kind, int32_t id);
// Takes the parts that came from style (kind, id) out of a local style's table and packs what
// is left: 0 none matched, 1 parts remain, -1 no part is left in any segment.
int RemoveStyleParts(uint8_t* localInfo, int32_t kind, int32_t id);

}  // namespace core
