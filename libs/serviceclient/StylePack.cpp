/*
 * Turns fixed-size style records into compact byte strings and back. Packing walks a record in
 * order and writes a count byte before each text, short field and entry, followed by just the
 * bytes in use. Unpacking presets the space to its empty pattern and then reads the same sequence.
 * Count bytes in the copied head decide how many entries follow, so both directions must share
 * GroupCounts and keep the same order.
 */
#include "StylePack.h"

#include <cstring>

#include "Bytes.h"
#include "ServiceTrace.h"

namespace wirelo {
namespace {

const size_t kTextAt[3] = {20, 60, 100};
const size_t kTextField[3] = {40, 40, 120};
const size_t kShareTextAt[3] = {64, 104, 144};
const size_t kShareTextField[3] = {40, 40, 120};

size_t TextLength(const uint8_t* field, size_t size) {
  const void* z = std::memchr(field, 0, size);
  return z ? size_t(static_cast<const uint8_t*>(z) - field) : size;
}

// Old layouts count entries with a signed byte below 16, as the style store reads them.
void GroupCounts(int kind, uint8_t countByte, int& group1, int& group2) {
  // With kind 2, a byte of 5 gives 10 entries in one group, while 0x23 gives 3 in the first group
  // and 2 in the second. Bytes from 0x80 up are negative here and give none.
  int8_t c = int8_t(countByte);
  if (c < 16) {
    group1 = c <= 0 ? 0 : (kind >= 2 ? 2 * c : c);
    group2 = 0;
  } else {
    group1 = countByte & 15;
    group2 = kind >= 2 ? (countByte >> 4) : 0;
  }
}

int TripletCount(const uint8_t* entry) {
  // An entry holds up to 16 three-byte items. A first byte of 0x80 or more ends the list, which is
  // why UnpackStyleInfo presets entries to 0xFF.
  int n = 0;
  while (n < 16 && entry[3 * n] < 0x80) ++n;
  return n;
}

int ItemCount(const uint8_t* entry) {
  // A zero 32-bit value ends the list of eight-byte items, matching the zero fill in
  // UnpackShareInfo.
  int n = 0;
  while (n < 16 && hm::GetLe32(entry + 8 * n) != 0) ++n;
  return n;
}

}  // namespace

void CutUtf8Field(uint8_t* field, size_t limit) {
  size_t len = TextLength(field, limit + 1);
  if (len <= limit) return;
  // Walks back over continuation bytes to the last lead byte. With limit 39, a three-byte
  // character starting at 37 would end at 40, so the text is cut at 37; one starting at 36 ends at
  // 39 and stays.
  for (size_t p = limit; p-- > 0;) {
    uint8_t b = field[p];
    int k = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4
                     : (b & 0xFC) == 0xF8 ? 5 : (b & 0xFE) == 0xFC ? 6 : 0;
    if (!k) continue;
    size_t end = p + size_t(k) <= limit ? p + size_t(k) : p;
    field[end] = 0;
    return;
  }
}

int PackStyleInfo(uint8_t* record, std::vector<uint8_t>& out) {
  out.clear();
  int cut = 0;
  out.insert(out.end(), record, record + 20);
  for (int t = 0; t < 3; ++t) {
    uint8_t* field = record + kTextAt[t];
    size_t before = TextLength(field, kTextField[t]);
    CutUtf8Field(field, kTextField[t] - 1);
    size_t len = TextLength(field, kTextField[t]);
    if (len < before) cut = t + 1;
    out.push_back(uint8_t(len));
    out.insert(out.end(), field, field + len);
  }
  out.push_back(8);
  out.insert(out.end(), record + 220, record + 228);
  out.push_back(8);
  out.insert(out.end(), record + 228, record + 236);
  int listed = 0;
  while (listed < 8 && record[236 + listed] < 0x80) ++listed;
  out.push_back(uint8_t(listed));
  out.insert(out.end(), record + 236, record + 236 + listed);
  for (int k = 0; k < 4; ++k) {
    int g1, g2;
    GroupCounts(k, record[16 + k], g1, g2);
    const uint8_t* kind = record + 244 + k * 384;
    auto entry = [&](int e) {
      const uint8_t* p = kind + e * 48;
      int n = TripletCount(p);
      out.push_back(uint8_t(n));
      out.insert(out.end(), p, p + 3 * n);
    };
    for (int e = 0; e < g1 && e < 8; ++e) entry(e);
    // The second group sits in entries 4 to 7 of the same eight-entry block.
    for (int e = 0; e < g2 && e < 4; ++e) entry(4 + e);
  }
  return cut;
}

int UnpackStyleInfo(uint8_t* record, size_t size, const uint8_t* bytes) {
  std::memset(record + 20, 0, 216);
  std::memset(record + 236, 0xFF, kStyleInfoSize - 236);
  hm::ByteReader r(bytes, bytes ? size : 0);
  auto fail = [&](const char* why) {
    ServiceTrace("size: %d, sizeData: %d\n", int(r.pos()), int(size));
    ServiceTrace("packed style information refused: %s\n", why);
    return -1;
  };
  if (!r.Bytes(record, 20)) return fail("head");
  int cut = 0;
  for (int t = 0; t < 3; ++t) {
    uint8_t len = r.U8();
    // A text longer than its field is damage, not something to cut.
    if (!r.ok() || len > kTextField[t] - 1 || !r.Bytes(record + kTextAt[t], len)) return fail("text");
    record[kTextAt[t] + len] = 0;
    size_t before = TextLength(record + kTextAt[t], kTextField[t]);
    CutUtf8Field(record + kTextAt[t], kTextField[t] - 1);
    if (TextLength(record + kTextAt[t], kTextField[t]) < before) cut = t + 1;
  }
  const size_t shortAt[3] = {220, 228, 236};
  for (int f = 0; f < 3; ++f) {
    // The count is read as signed: zero or less leaves the preset bytes in place, and more than 8
    // would run into the next field.
    int8_t n = r.I8();
    if (!r.ok() || n > 8) return fail("short field");
    if (n > 0 && !r.Bytes(record + shortAt[f], size_t(n))) return fail("short field");
  }
  for (int k = 0; k < 4; ++k) {
    int g1, g2;
    GroupCounts(k, record[16 + k], g1, g2);
    // A second group starts at entry 4, so the first may then have at most 4 entries; without one
    // it may fill all 8.
    if (g1 > (k >= 2 && g2 ? 4 : 8) || g2 > 4) return fail("segment count");
    uint8_t* kind = record + 244 + k * 384;
    auto entry = [&](int e) {
      int8_t n = r.I8();
      if (!r.ok() || n > 16) return false;
      return n <= 0 || r.Bytes(kind + e * 48, size_t(n) * 3);
    };
    for (int e = 0; e < g1; ++e)
      if (!entry(e)) return fail("entry");
    for (int e = 0; e < g2; ++e)
      if (!entry(4 + e)) return fail("entry");
  }
  // Left-over bytes are refused as well. After a refusal the record stays partly overwritten, so
  // its contents must not be used.
  if (r.pos() != size) return fail("length");
  return cut;
}

int PackShareInfo(const uint8_t* record, std::vector<uint8_t>& out) {
  out.clear();
  out.insert(out.end(), record, record + 64);
  for (int t = 0; t < 3; ++t) {
    // The record is const here, so the length is limited to the field less one byte instead of
    // cutting the text in place. That keeps it within what UnpackShareInfo accepts.
    size_t len = TextLength(record + kShareTextAt[t], kShareTextField[t] - 1);
    out.push_back(uint8_t(len));
    out.insert(out.end(), record + kShareTextAt[t], record + kShareTextAt[t] + len);
  }
  for (int k = 0; k < 4; ++k) {
    int g1, g2;
    GroupCounts(k, record[12 + k], g1, g2);
    const uint8_t* kind = record + 264 + k * 1024;
    auto entry = [&](int e) {
      const uint8_t* p = kind + e * 128;
      int n = ItemCount(p);
      out.push_back(uint8_t(n));
      out.insert(out.end(), p, p + 8 * n);
    };
    for (int e = 0; e < g1 && e < 8; ++e) entry(e);
    for (int e = 0; e < g2 && e < 4; ++e) entry(4 + e);
  }
  return 0;
}

int UnpackShareInfo(uint8_t* record, size_t size, const uint8_t* bytes) {
  // The zero fill terminates each text, as no terminator is packed, and marks unused items as
  // empty.
  std::memset(record, 0, kShareInfoSize);
  hm::ByteReader r(bytes, bytes ? size : 0);
  if (!r.Bytes(record, 64)) return -1;
  for (int t = 0; t < 3; ++t) {
    uint8_t len = r.U8();
    if (!r.ok() || len > kShareTextField[t] - 1 || !r.Bytes(record + kShareTextAt[t], len)) return -1;
  }
  for (int k = 0; k < 4; ++k) {
    int g1, g2;
    GroupCounts(k, record[12 + k], g1, g2);
    if (g1 > (k >= 2 && g2 ? 4 : 8) || g2 > 4) return -1;
    uint8_t* kind = record + 264 + k * 1024;
    auto entry = [&](int e) {
      int8_t n = r.I8();
      if (!r.ok() || n > 16) return false;
      return n <= 0 || r.Bytes(kind + e * 128, size_t(n) * 8);
    };
    for (int e = 0; e < g1; ++e)
      if (!entry(e)) return -1;
    for (int e = 0; e < g2; ++e)
      if (!entry(4 + e)) return -1;
  }
  return r.pos() == size ? 0 : -1;
}

}  // namespace wirelo
