// What the sharing and publishing of a custom style rests on: the eight rules a style must
// keep, the points a share earns, the genres it inherits, and the two records the service and
// the composition library take, each written field by field at its offsets, little-endian.
//
// A custom style is a local style (tagStyleLocal) whose parts name their sources: a published
// style (source kind 0) or another local style. A share sends a tagStyleShare that describes
// the combination; a publish has the composition library build style data from a
// tagMakeStyleInfo. The window fills the texts, the genres and the score; the caller the rest.
#pragma once
#include <cstdint>
#include <string>
#include <type_traits>

#include "Globalunit.h"

static_assert(sizeof(tagStyleLocal) == 6240 && std::is_trivially_copyable_v<tagStyleLocal>);
static_assert(sizeof(tagStyleShare) == 4360 && std::is_trivially_copyable_v<tagStyleShare>);
static_assert(sizeof(tagMakeStyleInfo) == 1784 && std::is_trivially_copyable_v<tagMakeStyleInfo>);

constexpr int STYLE_SHARE_BASE_SCORE = 500;
constexpr int STYLE_SHARE_MIN_SCORE = 600;
constexpr int STYLE_SHARE_PART_CAP = 25;      // points a segment may earn
constexpr int STYLE_SHARE_POINTS_CAP = 350;   // points a share may earn

// One part of a local style's table.
struct LocalPart {
  int32_t sourceKind = 0;  // 0 a published style, any other value a local one
  int32_t sourceId = 0;    // 0 with kind 0: the segment's list ended
  uint8_t sourceVariant = 0, channel = 0, program = 0, volume = 0;
  bool End() const { return sourceKind == 0 && sourceId == 0; }
};
LocalPart LocalPartAt(const tagStyleLocal& style, int kind, int variant, int slot);
// The count byte of a segment kind, and a level in percent (both signed as stored).
int8_t LocalCountByte(const tagStyleLocal& style, int kind);
int8_t LocalLevel(const tagStyleLocal& style, int kind, int variant);
std::string LocalName(const tagStyleLocal& style);  // UTF-8

// Bit i set: rule i + 1 failed (segment counts, then the two source rules; see the rules
// window). 0: the style may be shared (all parts published) or published (all local).
uint8_t StyleRuleMask(const tagStyleLocal& style);
// Whether the style's first part comes from a published style (a share), else from a local one.
bool StyleIsShare(const tagStyleLocal& style);

// The points of a share's parts (0 to 350) against the published sources FindStyle knows.
int ShareStylePoints(const tagStyleLocal& style);
// The genres a share takes from its sources, at most two tags (other genres as GENRE_OTHERS),
// in the order of the parts; answers how many.
int ShareStyleGenres(const tagStyleLocal& style, uint8_t tags[2]);

// The caller's half of a share: user id, tempo, time signature, counts, segment bytes, levels
// and the parts of the style, into a zeroed record.
void PutShareStyle(tagStyleShare* record, uint32_t userId, const tagStyleLocal& style);
// The window's half: score, two genre bytes (0xFF none), UTF-8 texts cut to their fields.
void PutShareTexts(tagStyleShare* record, uint16_t score, const uint8_t genres[2], const std::string& name,
                   const std::string& author, const std::string& description);
// The caller's half of a publish: the record's initial values, user id, tempo, time signature.
void InitPublishInfo(tagMakeStyleInfo* record, uint32_t userId, const tagStyleLocal& style);
// The window's half: four genre bytes, UTF-8 texts cut to their fields.
void PutPublishTexts(tagMakeStyleInfo* record, const uint8_t genres[4], const std::string& name,
                     const std::string& author, const std::string& description);
