/*
 * Keeps the collected parts in two sorted lists and stores them in a small binary file.
 * FullFavourites owns the records of every time signature, while MeterFavourites points to those
 * of the current one. Lookups are binary searches, so both lists must stay in the order that Order
 * defines. SetFavorTexture changes both lists and rewrites the file, and RebuildMeterFavourites
 * has to run when SongMeter changes.
 */
#include "FavorTextures.h"

#include <cstdio>
#include <memory>

#include "Bytes.h"
#include "Globalunit.h"

std::vector<tagFavorTexture*> FullFavourites;
std::vector<tagFavorTexture*> MeterFavourites;

namespace {

constexpr char kMagic[3] = {'T', 'X', 'T'};
constexpr uint8_t kVersion = 1;
// The header is the three magic bytes, the version and a 32-bit little-endian count; 12-byte
// records follow. Two favourites make 8 + 24 = 32 bytes.
constexpr size_t kHeader = 8, kRecord = 12;

// The order of the lists: -1 when a stands before b (a is the greater), 0 equal, 1 after.
int Order(const tagFavorTexture& a, const tagFavorTexture& b) {
  // Larger values come first, so id 9 stands before id 4. The time signature is not compared: a
  // lookup key may leave it at 0.
  if (a.styleKind != b.styleKind) return a.styleKind > b.styleKind ? -1 : 1;
  if (a.styleId != b.styleId) return a.styleId > b.styleId ? -1 : 1;
  if (a.segmentKind != b.segmentKind) return a.segmentKind > b.segmentKind ? -1 : 1;
  if (a.variant != b.variant) return a.variant > b.variant ? -1 : 1;
  if (a.part != b.part) return a.part > b.part ? -1 : 1;
  return 0;
}

// Needs 12 writable bytes at p; GetRecord reads the same layout, so the two must change together.
void PutRecord(uint8_t* p, const tagFavorTexture& r) {
  hm::PutLe32(p, r.styleKind);
  hm::PutLe32(p + 4, r.styleId);
  p[8] = uint8_t(r.segmentKind);
  p[9] = uint8_t(r.variant);
  p[10] = uint8_t(r.part);
  p[11] = r.meter;
}

tagFavorTexture GetRecord(const uint8_t* p) {
  return tagFavorTexture{hm::GetLe32(p), hm::GetLe32(p + 4), int8_t(p[8]), int8_t(p[9]), int8_t(p[10]), p[11]};
}

// Whether the composition library knows the style, under any time signature.
bool StyleExists(uint32_t kind, uint32_t id) {
  if (!CM_GetStyleInfo) return true;  // nothing to ask: keep the favourite
  // Sized by the kind, as the library fills in the whole record.
  std::unique_ptr<uint8_t[]> info(new uint8_t[InfoSizeOfKind(int32_t(kind))]());
  tagProStyle p{int32_t(kind), int32_t(id), info.get()};
  return CM_GetStyleInfo(int32_t(kind), int32_t(id), &p) == 0;
}

std::string FilePath() { return WideToAnsi(FavorTexturesFile()); }

}  // namespace

UnicodeString FavorTexturesFile() { return UserDataFolder + u"profile/vu_rora/colIns.daj"; }

// Returns the index of the match, or else the place where the key belongs, so callers must compare
// the entry themselves. With ids 9, 5, 2 and key 4, mid 1 moves lo to 2, then hi drops to 1 and
// the result is 2, just before id 2. An empty list gives 0.
int FindFavorTexture(uint32_t styleKind, uint32_t styleId, int8_t segmentKind, int8_t variant, int8_t part, bool full) {
  const std::vector<tagFavorTexture*>& list = full ? FullFavourites : MeterFavourites;
  const tagFavorTexture key{styleKind, styleId, segmentKind, variant, part, 0};
  int lo = 0, hi = int(list.size()) - 1;
  while (lo <= hi) {
    if (Order(key, *list[size_t(lo)]) == 0) return lo;
    if (Order(key, *list[size_t(hi)]) == 0) return hi;
    int mid = (lo + hi) / 2;
    int o = Order(key, *list[size_t(mid)]);
    if (o == 0) return mid;
    if (o > 0) lo = mid + 1;
    else hi = mid - 1;
  }
  return lo;
}

bool IsFavorTexture(int styleKind, int styleId, int segmentKind, int variant, int channel) {
  int i = FindFavorTexture(uint32_t(styleKind), uint32_t(styleId), int8_t(segmentKind), int8_t(variant),
                           int8_t(channel), false);
  // The index may equal the list's size when the key belongs at the end.
  if (i < 0 || size_t(i) >= MeterFavourites.size()) return false;
  const tagFavorTexture key{uint32_t(styleKind), uint32_t(styleId), int8_t(segmentKind), int8_t(variant),
                            int8_t(channel), 0};
  return Order(key, *MeterFavourites[size_t(i)]) == 0;
}

void SetFavorTexture(int styleKind, int styleId, int segmentKind, int variant, int channel, bool add) {
  // The time signature plays no part in the search, but it is saved with a new record and decides
  // later which list shows it.
  const tagFavorTexture key{uint32_t(styleKind), uint32_t(styleId), int8_t(segmentKind), int8_t(variant),
                            int8_t(channel), uint8_t(SongMeter)};
  int i = FindFavorTexture(key.styleKind, key.styleId, key.segmentKind, key.variant, key.part, false);
  bool present = size_t(i) < MeterFavourites.size() && Order(key, *MeterFavourites[size_t(i)]) == 0;
  if (add) {
    if (present) return;
    auto* r = new tagFavorTexture(key);
    MeterFavourites.insert(MeterFavourites.begin() + i, r);
    // The full list has more entries, so the position there is searched separately.
    int j = FindFavorTexture(key.styleKind, key.styleId, key.segmentKind, key.variant, key.part, true);
    FullFavourites.insert(FullFavourites.begin() + j, r);
  } else {
    if (!present) return;
    tagFavorTexture* r = MeterFavourites[size_t(i)];
    MeterFavourites.erase(MeterFavourites.begin() + i);
    // Found by pointer, since both lists share the record; it is deleted only after both have
    // dropped it.
    for (size_t j = 0; j < FullFavourites.size(); ++j)
      if (FullFavourites[j] == r) {
        FullFavourites.erase(FullFavourites.begin() + long(j));
        break;
      }
    delete r;
  }
  SaveFavorTextures();
}

// Without freeAll only the borrowed list is emptied and the records live on in FullFavourites.
void ClearFavourites(bool freeAll) {
  MeterFavourites.clear();
  if (!freeAll) return;
  for (tagFavorTexture* r : FullFavourites) delete r;
  FullFavourites.clear();
}

void RebuildMeterFavourites() {
  ClearFavourites(false);
  // The file is read only while the full list is empty, because loading appends.
  if (FullFavourites.empty()) LoadFavorTextures();
  // Picking in the order of the full list keeps this one sorted for the binary search.
  for (tagFavorTexture* r : FullFavourites)
    if (r->meter == uint8_t(SongMeter)) MeterFavourites.push_back(r);
}

void LoadFavorTextures() {
  std::FILE* f = std::fopen(FilePath().c_str(), "rb");
  if (!f) return;
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  // A file that is too short, or has another magic or version, leaves the list empty and is not
  // rewritten.
  if (bytes.size() < kHeader || std::memcmp(bytes.data(), kMagic, 3) != 0 || bytes[3] != kVersion) return;
  int32_t count = int32_t(hm::GetLe32(&bytes[4]));
  // A count beyond the file, or a record it ends in the middle of, is not read.
  size_t whole = (bytes.size() - kHeader) / kRecord;
  // A 44-byte file has room for (44 - 8) / 12 = 3 records: a count of 5 reads 3 and sets dropped,
  // and a negative count reads none.
  size_t n = count > 0 ? std::min(size_t(count), whole) : 0;
  bool dropped = count > 0 && size_t(count) > whole;
  for (size_t i = 0; i < n; ++i) {
    tagFavorTexture r = GetRecord(&bytes[kHeader + i * kRecord]);
    if (!StyleExists(r.styleKind, r.styleId)) {
      dropped = true;
      continue;
    }
    FullFavourites.push_back(new tagFavorTexture(r));
  }
  // Writes the file again without the records that were left out, so they are not tested at each
  // load.
  if (dropped) SaveFavorTextures();
}

// Writes a second file and renames it over the real one only when complete, so a failed write
// leaves the old favourites in place.
bool SaveFavorTextures() {
  std::vector<uint8_t> bytes(kHeader + FullFavourites.size() * kRecord);
  std::memcpy(bytes.data(), kMagic, 3);
  bytes[3] = kVersion;
  hm::PutLe32(&bytes[4], uint32_t(FullFavourites.size()));
  for (size_t i = 0; i < FullFavourites.size(); ++i) PutRecord(&bytes[kHeader + i * kRecord], *FullFavourites[i]);
  const std::string path = FilePath(), temp = path + ".new";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The call stands before "&& ok" so that it runs even after an earlier failure; the file must be
  // closed in either case.
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}
