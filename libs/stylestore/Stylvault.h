// Stylvault: the style store. It keeps, under the user's profile folder, the catalogue of
// published styles with their information and data, the recommended list, the shared styles,
// the user's local styles and the collection, and answers style lists by time signature.
//
// Load it by name ("Stylvault.dll" loads Stylvault.so beside the caller) and bind the exports
// by name; every export is a flat C function, safe to call from any thread. Only the service
// client initialises and releases the store; every module that loads the same file shares it.
//
// Records that cross this interface are little-endian and fixed-layout; the caller owns and
// sizes every buffer. Texts are UTF-8, zero-terminated within their fields.
#pragma once
#include <cstddef>
#include <cstdint>

#include "HmExport.h"

// ---- Constants --------------------------------------------------------------------------

constexpr int STYLE_STORE_API_VERSION = 0x30003;

// Style kinds. Any other kind is a local style: its kind is its creation time (seconds since
// 1970) and its id is (tick count << 16) | sequence number.
constexpr int32_t STYLE_KIND_STORE = 0;    // published catalogue style
constexpr int32_t STYLE_KIND_SHARED = 1;   // shared recombined style
constexpr int32_t STYLE_KIND_TEMP = -1;    // temporary style being edited (composition library)

// Time signatures, the meter key of every list query.
enum MeterIndex : int32_t {
  METER_4_4 = HM_METER_4_4,
  METER_3_4 = HM_METER_3_4,
  METER_2_4 = HM_METER_2_4,
  METER_6_8 = HM_METER_6_8,
};

// Segment kinds of a style.
enum SegmentKind : int32_t { SEGMENT_MAIN = 0, SEGMENT_FILL = 1, SEGMENT_INTRO = 2, SEGMENT_ENDING = 3 };

constexpr int STYLE_INFO_SIZE = 1780;        // catalogue information record
constexpr int STYLE_ORIGIN_SIZE = 1792;      // tagStyleOrigin: header + information record
constexpr int STYLE_SHARE_SIZE = 4360;       // tagStyleShare
constexpr int STYLE_LOCAL_SIZE = 6240;       // tagStyleLocal
constexpr int STYLE_DATA_MAX = 1000000;      // the largest style data blob the store keeps

// tagStyleOrigin data state.
constexpr uint32_t STYLE_DATA_STORED = 4;
constexpr uint32_t STYLE_DATA_MISSING = 2;

// SF_GetUpdateDate / SF_SetUpdateDate list numbers.
constexpr int STYLE_DATE_CATALOGUE = 1;
constexpr int STYLE_DATE_SECOND = 2;   // always 0
constexpr int STYLE_DATE_SHARE = 3;

// ---- Records ----------------------------------------------------------------------------

// A style named by kind and id.
struct StyleRef {
  int32_t kind;
  int32_t id;
};
static_assert(sizeof(StyleRef) == 8);

// The element of every style list: kind, id and the caller's information buffer
// (1,792 bytes for kind 0, 4,360 for kind 1, 6,240 for a local style).
struct tagProStyle {
  int32_t kind;
  int32_t id;
  uint8_t* info;
};

// The catalogue information record of a published style, as the service delivers it.
// Variant counts: kinds 0 and 1 use the low nibble (up to 8 variants); kinds 2 and 3 have
// group 0 (slots 0-3) in the low nibble and group 1 (slots 4-7, minor key) in the high one.
struct tagStyleInfo {
  uint8_t head[8];
  int16_t tempo;               // beats per minute, 50 to 200 once stored
  int16_t meter;               // MeterIndex
  uint8_t genres[4];
  uint8_t variantCounts[4];
  char author[40];
  char name[40];
  char description[120];
  uint8_t introBytes[8];       // per variant of kind 2: group 0 at [0..3], group 1 at [4..7]
  uint8_t endingBytes[8];      // the same for kind 3
  uint8_t reserved[8];
  uint8_t segments[4][8][48];  // kind, slot
};
static_assert(sizeof(tagStyleInfo) == STYLE_INFO_SIZE);
static_assert(offsetof(tagStyleInfo, tempo) == 8);
static_assert(offsetof(tagStyleInfo, meter) == 10);
static_assert(offsetof(tagStyleInfo, variantCounts) == 16);
static_assert(offsetof(tagStyleInfo, author) == 20);
static_assert(offsetof(tagStyleInfo, name) == 60);
static_assert(offsetof(tagStyleInfo, description) == 100);
static_assert(offsetof(tagStyleInfo, introBytes) == 220);
static_assert(offsetof(tagStyleInfo, endingBytes) == 228);
static_assert(offsetof(tagStyleInfo, segments) == 244);

// A published style as the store answers it: a header from its catalogue record, then the
// information record with readable texts.
struct tagStyleOrigin {
  int16_t status;              // negative: withdrawn
  int16_t score;
  uint32_t extra;              // extra value of the catalogue update
  uint32_t dataState;          // STYLE_DATA_STORED or STYLE_DATA_MISSING
  tagStyleInfo info;
};
static_assert(sizeof(tagStyleOrigin) == STYLE_ORIGIN_SIZE);
static_assert(offsetof(tagStyleOrigin, info) == 12);

// A shared style's record. Fields the store does not name pass through unchanged.
struct tagStyleShare {
  uint8_t head[4];
  uint16_t listing;            // the listing value of the share list (0: not listed)
  uint8_t reserved6[2];
  int16_t meter;               // MeterIndex
  uint8_t reserved10[2];
  uint8_t variantCounts[4];
  uint8_t reserved16[48];
  char author[40];
  char name[40];
  char description[120];
  uint8_t parts[4][8][128];    // kind, slot: up to 16 items of 8 bytes
};
static_assert(sizeof(tagStyleShare) == STYLE_SHARE_SIZE);
static_assert(offsetof(tagStyleShare, listing) == 4);
static_assert(offsetof(tagStyleShare, meter) == 8);
static_assert(offsetof(tagStyleShare, variantCounts) == 12);
static_assert(offsetof(tagStyleShare, author) == 64);
static_assert(offsetof(tagStyleShare, name) == 104);
static_assert(offsetof(tagStyleShare, description) == 144);
static_assert(offsetof(tagStyleShare, parts) == 264);

// One part of a local style's part table: the style whose data holds it, and how it plays.
// A slot's parts end at the first part whose id is 0 and whose kind is not -1; the part
// (-1, 0) names the temporary style being saved.
struct StylePartRef {
  int32_t kind;
  int32_t id;
  uint8_t part;
  uint8_t channel;
  uint8_t program;
  uint8_t volume;
};
static_assert(sizeof(StylePartRef) == 12);

// A local style's record; texts are stored as they are.
struct tagStyleLocal {
  int16_t tempo;
  int16_t meter;               // MeterIndex
  char name[40];
  uint8_t variantCounts[4];
  uint8_t introBytes[8];
  uint8_t endingBytes[8];
  uint8_t levels[4][8];        // 0 to 100; kinds 2 and 3: [0..3] group 0, [4..7] group 1
  StylePartRef parts[4][8][16];  // kind, slot, part
};
static_assert(sizeof(tagStyleLocal) == STYLE_LOCAL_SIZE);
static_assert(offsetof(tagStyleLocal, name) == 4);
static_assert(offsetof(tagStyleLocal, variantCounts) == 44);
static_assert(offsetof(tagStyleLocal, introBytes) == 48);
static_assert(offsetof(tagStyleLocal, endingBytes) == 56);
static_assert(offsetof(tagStyleLocal, levels) == 64);
static_assert(offsetof(tagStyleLocal, parts) == 96);

// One changed catalogue entry handed to SF_UpdateIDlist.
struct CatalogueUpdate {
  uint32_t id;
  int16_t status;              // negative: withdrawn
  int16_t score;
  uint32_t extra;              // only the low 16 bits are kept
};
static_assert(sizeof(CatalogueUpdate) == 12);

// One changed share entry handed to SF_UpdateSharelist.
struct ShareUpdate {
  uint32_t id;
  int16_t listing;             // 0: not listed
  uint16_t reserved;
};
static_assert(sizeof(ShareUpdate) == 8);

// ---- Exports, in the order of the export table -------------------------------------------
// List queries (SF_GetOriginInfos, SF_GetRecomIDs, SF_GetStoreIDs, SF_GetShareInfos,
// SF_GetLocalInfos): with a null array they count; with an array, *count on entry is the
// array's capacity, no more entries are written, and *count answers the entries filled.

HM_EXPORT int SF_GetVersion(void);
HM_EXPORT void SF_Initialize(int clientType, const char* baseFolder);
HM_EXPORT void SF_Release(void);
HM_EXPORT void SF_GetStyleNums(int* catalogueStyles, int* withData);
HM_EXPORT void SF_GetStyleNumsEx(int* catalogueStyles, int* withData, int* sharedWithInfo,
                                 int* localStyles);
HM_EXPORT int SF_GetUpdateDate(int which);
HM_EXPORT int SF_SetUpdateDate(int which, int date);
HM_EXPORT int SF_UpdateIDlist(int count, const CatalogueUpdate* updates, int* outCount,
                              int32_t* outIds);
HM_EXPORT int SF_UpdateDetail(int id, uint8_t* info);  // 1,780 bytes, changed in place
HM_EXPORT int SF_UpdateData(int id, int length, const void* data);
HM_EXPORT int SF_GetInfo(int kind, int id, tagProStyle* out);
HM_EXPORT int SF_GetData(int kind, int id, int* length, uint8_t* buffer);  // buffer: 1,000,000
HM_EXPORT int SF_GetAutoDownloadStyle(int which);
HM_EXPORT int SF_GetOriginInfos(int meter, int* count, tagProStyle* array);
HM_EXPORT int SF_UpdateRecomlist(int count, const int32_t* ids, int* outCount, int32_t* outIds);
HM_EXPORT int SF_GetRecomIDs(int meter, int* count, int32_t* ids);
HM_EXPORT int SF_UpdateSharelist(int count, const ShareUpdate* updates, int* outCount,
                                 int32_t* outIds);
HM_EXPORT int SF_UpdateShare(int id, uint8_t* record);  // 4,360 bytes, changed in place
HM_EXPORT int SF_GetStoreIDs(int flag, int meter, int* count, StyleRef* array);
HM_EXPORT int SF_AddStoreStyle(int flag, int kind, int id);
HM_EXPORT int SF_DeleteStoreStyle(int flag, int kind, int id);
HM_EXPORT int SF_GetNextLocalID(void);
HM_EXPORT int SF_SaveLocalStyle(tagProStyle* style, int length, const void* data);
HM_EXPORT int SF_ChangeLocalStyle(tagProStyle* style);
HM_EXPORT int SF_DeleteLocalStyle(int kind, int id);
HM_EXPORT int SF_GetShareInfos(int meter, int* count, tagProStyle* array);
HM_EXPORT int SF_GetLocalInfos(int meter, int* count, tagProStyle* array);

// Function types of the exports, for binding by name.
typedef int (*PFN_SF_GetVersion)(void);
typedef void (*PFN_SF_Initialize)(int clientType, const char* baseFolder);
typedef void (*PFN_SF_Release)(void);
typedef void (*PFN_SF_GetStyleNums)(int* catalogueStyles, int* withData);
typedef void (*PFN_SF_GetStyleNumsEx)(int* catalogueStyles, int* withData, int* sharedWithInfo,
                                      int* localStyles);
typedef int (*PFN_SF_GetUpdateDate)(int which);
typedef int (*PFN_SF_SetUpdateDate)(int which, int date);
typedef int (*PFN_SF_UpdateIDlist)(int count, const CatalogueUpdate* updates, int* outCount,
                                   int32_t* outIds);
typedef int (*PFN_SF_UpdateDetail)(int id, uint8_t* info);
typedef int (*PFN_SF_UpdateData)(int id, int length, const void* data);
typedef int (*PFN_SF_GetInfo)(int kind, int id, tagProStyle* out);
typedef int (*PFN_SF_GetData)(int kind, int id, int* length, uint8_t* buffer);
typedef int (*PFN_SF_GetAutoDownloadStyle)(int which);
typedef int (*PFN_SF_GetOriginInfos)(int meter, int* count, tagProStyle* array);
typedef int (*PFN_SF_UpdateRecomlist)(int count, const int32_t* ids, int* outCount,
                                      int32_t* outIds);
typedef int (*PFN_SF_GetRecomIDs)(int meter, int* count, int32_t* ids);
typedef int (*PFN_SF_UpdateSharelist)(int count, const ShareUpdate* updates, int* outCount,
                                      int32_t* outIds);
typedef int (*PFN_SF_UpdateShare)(int id, uint8_t* record);
typedef int (*PFN_SF_GetStoreIDs)(int flag, int meter, int* count, StyleRef* array);
typedef int (*PFN_SF_AddStoreStyle)(int flag, int kind, int id);
typedef int (*PFN_SF_DeleteStoreStyle)(int flag, int kind, int id);
typedef int (*PFN_SF_GetNextLocalID)(void);
typedef int (*PFN_SF_SaveLocalStyle)(tagProStyle* style, int length, const void* data);
typedef int (*PFN_SF_ChangeLocalStyle)(tagProStyle* style);
typedef int (*PFN_SF_DeleteLocalStyle)(int kind, int id);
typedef int (*PFN_SF_GetShareInfos)(int meter, int* count, tagProStyle* array);
typedef int (*PFN_SF_GetLocalInfos)(int meter, int* count, tagProStyle* array);
