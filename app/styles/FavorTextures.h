// The favourite textures: parts of style segments the user marked with a part row's collect
// button or in the texture lists. Held in two lists and in the file FavorTexturesFile() under
// the user folder, rewritten at every change.
//
// The file, little-endian: "TXT", version byte 1, int32 count, then count 12-byte records
// (tagFavorTexture) in FullFavourites' order. User-interface thread.
#pragma once
#include <cstdint>
#include <vector>

#include "Vcl.h"

#pragma pack(push, 1)
// One favourite, the same in memory and in the file. The first five fields name it; meter
// only chooses the time signature it is shown under.
struct tagFavorTexture {
  uint32_t styleKind;   // of the part's source style
  uint32_t styleId;
  int8_t segmentKind;   // 0 to 3
  int8_t variant;       // of the segment in the source style, 0 to 7
  int8_t part;          // the part's channel slot in the source segment, 0 to 15
  uint8_t meter;        // the MeterIndex current when it was marked
};
#pragma pack(pop)
static_assert(sizeof(tagFavorTexture) == 12, "a favourite texture is 12 bytes in the file");

// Every favourite (owned), in descending order of kind and id (unsigned), then segment kind,
// variant and part (signed); and those of the song's time signature, in the same order.
extern std::vector<tagFavorTexture*> FullFavourites;
extern std::vector<tagFavorTexture*> MeterFavourites;

// The user folder's "profile/vu_rora/colIns.daj", beside the style store.
UnicodeString FavorTexturesFile();

// The index of the equal record in FullFavourites (full) or MeterFavourites, or where it would
// be inserted to keep the order.
int FindFavorTexture(uint32_t styleKind, uint32_t styleId, int8_t segmentKind, int8_t variant, int8_t part, bool full);
// Marked under the song's time signature.
bool IsFavorTexture(int styleKind, int styleId, int segmentKind, int variant, int channel);
// Marks (add) or unmarks the texture and writes the file; nothing when it is already so. Only
// a favourite of the song's time signature can be unmarked.
void SetFavorTexture(int styleKind, int styleId, int segmentKind, int variant, int channel, bool add);
// MeterFavourites anew for SongMeter, the file read first while FullFavourites is empty.
void RebuildMeterFavourites();
// Empties MeterFavourites; with freeAll also frees every record.
void ClearFavourites(bool freeAll);
// Reads the file into FullFavourites: a missing or foreign file reads as none; a record whose
// style the composition library does not know is dropped (and the file rewritten without it);
// a record the file ends in is dropped.
void LoadFavorTextures();
// Writes FullFavourites beside the file and puts it in the file's place, so an interrupted or
// failed write leaves the old file; false when it failed (the lists keep the change).
bool SaveFavorTextures();
