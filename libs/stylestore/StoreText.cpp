/*
 * Converts the store's list records between structs and fixed little-endian bytes, and prepares
 * style and share records for storing and reading. Each PutRecord overload has a Get function that
 * reads the same offsets, so the two must change together. On the way in, the Convert functions
 * cut texts to whole UTF-8 characters and then scramble them; on the way out, the Unscramble
 * functions rotate first and cut after, because cutting has to see plain bytes.
 */
#include <cstring>

#include "Bytes.h"
#include "Store.h"

namespace stylvault {

// These tags have no closing zero, so they are handled as exactly four bytes.
const char kMagicCatalogue[4] = {'I', 'D', 'L', 4};
const char kMagicRecommended[4] = {'S', 'R', 'F', 1};
const char kMagicCollection[4] = {'B', 'S', 'F', 1};
const char kMagicLocalList[4] = {'L', 'O', 'C', 1};
const char kMagicShareList[4] = {'S', 'H', 'R', 1};
const char kMagicInfo[4] = {'S', 'I', 'F', 3};
const char kMagicShareInfo[4] = {'S', 'I', 'S', 1};
const char kMagicLocalInfo[4] = {'S', 'I', 'L', 1};
const char kMagicData[4] = {'S', 'D', 'F', 1};
const char kMagicLocalData[4] = {'L', 'D', 'F', 1};

using hm::GetLe16;
using hm::GetLe32;
using hm::PutLe16;
using hm::PutLe32;

// Fills 28 bytes at p. A status of -1 goes out as 0xFFFF, and the int16_t cast in
// GetCatalogueRecord brings it back as -1.
void PutRecord(uint8_t* p, const CatalogueRecord& r) {
  PutLe32(p, r.id);
  PutLe16(p + 4, r.meter);
  PutLe16(p + 6, uint16_t(r.status));
  PutLe16(p + 8, uint16_t(r.score));
  PutLe16(p + 10, r.extra);
  PutLe32(p + 12, r.infoOffset);
  PutLe32(p + 16, r.infoLength);
  PutLe32(p + 20, r.dataOffset);
  PutLe32(p + 24, r.dataLength);
}

CatalogueRecord GetCatalogueRecord(const uint8_t* p) {
  CatalogueRecord r;
  r.id = GetLe32(p);
  r.meter = GetLe16(p + 4);
  r.status = int16_t(GetLe16(p + 6));
  r.score = int16_t(GetLe16(p + 8));
  r.extra = GetLe16(p + 10);
  r.infoOffset = GetLe32(p + 12);
  r.infoLength = GetLe32(p + 16);
  r.dataOffset = GetLe32(p + 20);
  r.dataLength = GetLe32(p + 24);
  return r;
}

void PutRecord(uint8_t* p, const ShareRecord& r) {
  PutLe32(p, r.id);
  PutLe16(p + 4, uint16_t(r.listing));
  PutLe16(p + 6, r.meter);
  PutLe32(p + 8, r.infoOffset);
  PutLe32(p + 12, r.infoLength);
}

ShareRecord GetShareRecord(const uint8_t* p) {
  ShareRecord r;
  r.id = GetLe32(p);
  r.listing = int16_t(GetLe16(p + 4));
  r.meter = GetLe16(p + 6);
  r.infoOffset = GetLe32(p + 8);
  r.infoLength = GetLe32(p + 12);
  return r;
}

void PutRecord(uint8_t* p, const LocalRecord& r) {
  PutLe32(p, r.kind);
  PutLe32(p + 4, r.id);
  PutLe32(p + 8, uint32_t(r.meter));
  PutLe32(p + 12, r.infoOffset);
  PutLe32(p + 16, r.infoLength);
  PutLe32(p + 20, r.dataOffset);
  PutLe32(p + 24, r.dataLength);
}

LocalRecord GetLocalRecord(const uint8_t* p) {
  LocalRecord r;
  r.kind = GetLe32(p);
  r.id = GetLe32(p + 4);
  r.meter = int32_t(GetLe32(p + 8));
  r.infoOffset = GetLe32(p + 12);
  r.infoLength = GetLe32(p + 16);
  r.dataOffset = GetLe32(p + 20);
  r.dataLength = GetLe32(p + 24);
  return r;
}

void PutRecord(uint8_t* p, const CollectionRecord& r) {
  PutLe32(p, r.kind);
  PutLe32(p + 4, r.id);
  PutLe32(p + 8, r.meter);
}

CollectionRecord GetCollectionRecord(const uint8_t* p) {
  return CollectionRecord{GetLe32(p), GetLe32(p + 4), GetLe32(p + 8)};
}

// Above size 1, this changes only a field with no zero in it. It walks back from the second-last
// byte to a character start and ends the text after that character, or before it if it does not
// fit. With size 40, a three-byte character at 36 ends at 38 and the zero goes to 39; one at 37
// would need byte 39, so the zero replaces its first byte.
void CutUtf8(char* field, size_t size) {
  if (!field || size < 2) {
    if (field && size == 1) field[0] = 0;
    return;
  }
  auto* b = reinterpret_cast<uint8_t*>(field);
  if (::strnlen(field, size) <= size - 1) return;
  long p = long(size) - 2;
  for (;;) {
    uint8_t c = b[p];
    int k = 0;
    if (c < 0x80) {
      b[p + 1] = 0;
      return;
    }
    if ((c & 0xE0) == 0xC0) k = 2;
    else if ((c & 0xF0) == 0xE0) k = 3;
    else if ((c & 0xF8) == 0xF0) k = 4;
    else if ((c & 0xFC) == 0xF8) k = 5;
    else if ((c & 0xFE) == 0xFC) k = 6;
    if (k) {
      if (p + k - 1 <= long(size) - 2) b[p + k] = 0;
      else b[p] = 0;
      return;
    }
    if (--p < 0) {
      b[size - 1] = 0;
      return;
    }
  }
}

namespace {
// The store's own rotation; any count restores what it hid.
constexpr int kScrambleBits = 3;

void CutField(uint8_t* r, size_t at, size_t size) {
  CutUtf8(reinterpret_cast<char*>(r + at), size);
}
}  // namespace

// Rotation never turns a nonzero byte into zero, so both directions stop at the same terminator.
// Storing 0x41 gives 0x0A, and reading gives 0x41 again.
void ScrambleText(uint8_t* field, size_t size, bool store) {
  for (size_t i = 0; i < size; ++i) {
    uint8_t c = field[i];
    if (c == 0) break;
    field[i] = store ? uint8_t((c << kScrambleBits) | (c >> (8 - kScrambleBits)))
                     : uint8_t((c >> kScrambleBits) | (c << (8 - kScrambleBits)));
  }
}

// Run this once per delivered record, since a second run would rotate the texts again.
void ConvertStyleInfo(uint8_t* r) {
  CutField(r, 20, 40);
  CutField(r, 100, 120);
  CutField(r, 60, 40);
  ScrambleText(r + 20, 40, true);
  ScrambleText(r + 100, 120, true);
  ScrambleText(r + 60, 40, true);
  int16_t tempo = int16_t(GetLe16(r + 8));
  if (tempo > 200) tempo = 200;
  if (tempo < 50) tempo = 50;
  PutLe16(r + 8, uint16_t(tempo));
  for (int kind = 2; kind <= 3; ++kind) {
    int c = int8_t(r[16 + kind]);
    // Counts 0 to 15 are the older layout with one group; a negative byte is not a count.
    if (c < 0 || c >= 16) continue;
    if (c > 4) c = 4;
    // Multiplying by 17 puts the count in both nibbles: 3 becomes 0x33. Counts 1 to 4 become 17 or
    // more and no longer read as the older layout.
    r[16 + kind] = uint8_t(c * 17);
    uint8_t* perVariant = r + (kind == 2 ? 220 : 228);
    for (int v = 0; v < c; ++v) perVariant[4 + v] = perVariant[v];
    auto slot = [&](int s) { return r + 244 + (kind * 8 + s) * 48; };
    // Older slots 0 and 2 end up in group 0, and 1 and 3 in group 1. Slot 1 must reach slot 4
    // before slot 2 overwrites it, and slots 2 and 3 are cleared only once copied.
    std::memcpy(slot(4), slot(1), 48);
    std::memcpy(slot(5), slot(3), 48);
    std::memcpy(slot(1), slot(2), 48);
    std::memset(slot(2), 0, 48);
    std::memset(slot(3), 0, 48);
  }
}

void ConvertShareInfo(uint8_t* r) {
  CutField(r, 64, 40);
  CutField(r, 144, 120);
  CutField(r, 104, 40);
  ScrambleText(r + 64, 40, true);
  ScrambleText(r + 144, 120, true);
  ScrambleText(r + 104, 40, true);
}

void UnscrambleStyleInfo(uint8_t* info) {
  ScrambleText(info + 20, 40, false);
  ScrambleText(info + 60, 40, false);
  ScrambleText(info + 100, 120, false);
  // Ends the text with a zero even if the stored field was full.
  CutUtf8(reinterpret_cast<char*>(info + 20), 40);
  CutUtf8(reinterpret_cast<char*>(info + 60), 40);
  CutUtf8(reinterpret_cast<char*>(info + 100), 120);
}

void UnscrambleShareInfo(uint8_t* r) {
  ScrambleText(r + 64, 40, false);
  ScrambleText(r + 144, 120, false);
  ScrambleText(r + 104, 40, false);
  CutUtf8(reinterpret_cast<char*>(r + 64), 40);
  CutUtf8(reinterpret_cast<char*>(r + 144), 120);
  CutUtf8(reinterpret_cast<char*>(r + 104), 40);
}

}  // namespace stylvault
