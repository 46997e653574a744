// The collection and the user's local styles.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <deque>

#include "Bytes.h"
#include "Store.h"
#include "StoreOps.h"
#include "Trace.h"
#include "Winapi.h"

namespace stylvault {

namespace {

// The parts table starts at byte 96: 4 kinds of 8 slots of 16 parts of 12 bytes. A slot takes 192
// bytes and a kind 1,536, so kind 2, slot 5, part 3 lies at 96 + 3,072 + 960 + 36 = 4,164. A part
// begins with the kind and the id of the style it is taken from, 4 bytes each, little-endian.
constexpr size_t kPartsAt = 96;
constexpr size_t kPartSize = 12;
constexpr size_t kSlotSize = 16 * kPartSize;
constexpr size_t kKindSize = 8 * kSlotSize;

uint8_t* PartAt(uint8_t* rec, int kind, int slot, int part) {
  return rec + kPartsAt + size_t(kind) * kKindSize + size_t(slot) * kSlotSize + size_t(part) * kPartSize;
}

// Variants of a group by its count nibble, bounded by the group's slots.
int VariantCount(const uint8_t* rec, int kind, int group) {
  uint8_t c = rec[44 + kind];
  // Kinds 0 and 1 have one group over all eight slots; kinds 2 and 3 have two groups of four,
  // counted in the low and the high nibble. A count byte of 0x53 gives 3 variants in group 0 and,
  // bounded, 4 in group 1.
  if (kind < 2) return std::min(c & 0x0F, 8);
  return std::min(group == 0 ? (c & 0x0F) : (c >> 4), 4);
}

// Id 0 ends a slot, except in a part of kind STYLE_KIND_TEMP: that one refers to the style being
// edited, which has no id until SaveLocalStyle fills it in.
bool IsSlotEnd(const uint8_t* part) {
  return hm::GetLe32(part + 4) == 0 && int32_t(hm::GetLe32(part)) != STYLE_KIND_TEMP;
}

// Clears the parts taken from (kind, id) and closes the gaps they leave. 0: nothing referred
// to it; 1: the record changed and still has parts; -1: nothing of it is left.
int RemoveStyleReferences(uint8_t* rec, int32_t kind, int32_t id) {
  bool changed = false;
  int length[4][8] = {};
  for (int k = 0; k < 4; ++k) {
    for (int g = 0; g < (k < 2 ? 1 : 2); ++g) {
      for (int v = 0; v < VariantCount(rec, k, g); ++v) {
        int slot = g * 4 + v;
        int& len = length[k][slot];
        // Measured before the clearing below, so that the second pass can step over a cleared part
        // and still reach the parts behind it.
        len = 16;
        for (int p = 0; p < 16; ++p) {
          if (IsSlotEnd(PartAt(rec, k, slot, p))) {
            len = p;
            break;
          }
        }
        for (int p = 0; p < 16; ++p) {
          uint8_t* part = PartAt(rec, k, slot, p);
          if (int32_t(hm::GetLe32(part)) == kind && int32_t(hm::GetLe32(part + 4)) == id) {
            hm::PutLe32(part, 0);
            hm::PutLe32(part + 4, 0);
            changed = true;
          }
        }
      }
    }
  }
  if (!changed) return 0;

  std::vector<uint8_t> scratch(STYLE_LOCAL_SIZE, 0);
  uint8_t* out = scratch.data();
  bool kept = false;
  for (int k = 0; k < 4; ++k) {
    for (int g = 0; g < (k < 2 ? 1 : 2); ++g) {
      // w counts the variants kept in the group; a variant without parts is dropped and later ones
      // move down. If slot 5 of slots 4, 5 and 6 becomes empty, slot 6 is written to slot 5 and
      // the group's count becomes 2.
      int w = 0;
      for (int v = 0; v < VariantCount(rec, k, g); ++v) {
        int slot = g * 4 + v, to = g * 4 + w, copied = 0;
        for (int p = 0; p < length[k][slot]; ++p) {
          const uint8_t* part = PartAt(rec, k, slot, p);
          if (hm::GetLe32(part) == 0 && hm::GetLe32(part + 4) == 0) continue;
          std::memcpy(PartAt(out, k, to, copied++), part, kPartSize);
        }
        if (!copied) continue;
        // The bytes that belong to a variant, at 48 for kinds 2 and 3 and at 64 for all kinds,
        // must move with its parts or they would describe another variant.
        if (k >= 2) out[48 + (k - 2) * 8 + to] = rec[48 + (k - 2) * 8 + slot];
        out[64 + k * 8 + to] = rec[64 + k * 8 + slot];
        ++w;
        kept = true;
      }
      if (g == 0) out[44 + k] = uint8_t((out[44 + k] & 0xF0) | w);
      else out[44 + k] = uint8_t((out[44 + k] & 0x0F) | (w << 4));
    }
  }
  // The record is then left cleared but not compacted, so the caller must delete the style and not
  // write the record back.
  if (!kept) return -1;
  // The first 44 bytes stay as they were; only the counts and what follows them are replaced.
  std::memcpy(rec + 44, out + 44, STYLE_LOCAL_SIZE - 44);
  return 1;
}

// Needs used in ascending order. Only the nearest offsets on either side of the slot can reach
// into it, and they are tested for overlap and not equality because a stored offset need not lie
// on the slot grid.
bool OverlapsUsed(const std::vector<uint32_t>& used, uint32_t slot) {
  auto it = std::upper_bound(used.begin(), used.end(), slot);
  if (it != used.end() && *it < slot + uint32_t(STYLE_LOCAL_SIZE)) return true;
  return it != used.begin() && *(it - 1) + uint32_t(STYLE_LOCAL_SIZE) > slot;
}

// A slot that no local style uses: the slot of the list position when it is free, else the
// first free slot in the file, else the end of the file.
uint32_t ChooseSlot(size_t index, int64_t fileSize) {
  std::vector<uint32_t> used;
  for (const LocalRecord& r : g_store.locals) {
    // Offset 0 means that no record is stored; the file's magic is there.
    if (r.infoOffset) used.push_back(r.infoOffset);
  }
  std::sort(used.begin(), used.end());
  // Rounded up, so a partly written slot at the end counts as one: a file of 4 bytes plus one and
  // a half records has 2 slots.
  uint64_t slots = fileSize > 4 ? (uint64_t(fileSize) - 4 + STYLE_LOCAL_SIZE - 1) / STYLE_LOCAL_SIZE : 0;
  uint64_t preferred = 4 + uint64_t(index) * STYLE_LOCAL_SIZE;
  if (index < slots && !OverlapsUsed(used, uint32_t(preferred))) return uint32_t(preferred);
  for (uint64_t i = 0; i < slots; ++i) {
    uint32_t at = uint32_t(4 + i * STYLE_LOCAL_SIZE);
    if (!OverlapsUsed(used, at)) return at;
  }
  // The list can name offsets behind the file's end, so even this place is tested before it is
  // used.
  uint64_t end = 4 + slots * STYLE_LOCAL_SIZE;
  while (OverlapsUsed(used, uint32_t(end))) end += STYLE_LOCAL_SIZE;
  return uint32_t(end);
}

bool OpenLocalInfo(StoreFile& f) {
  std::string path = g_store.LocalInfoPath();
  if (!f.Open(path, StoreFile::UpdateOrCreate)) {
    DebugTrace("open info file %s failed, errno=%d\n", path.c_str(), f.Error());
    return false;
  }
  // Covers a file just created as well as one too short to hold its magic.
  if (f.Size() < 4 && !f.WriteAt(0, kMagicLocalInfo, 4)) return false;
  return true;
}

bool OpenLocalData(StoreFile& f) {
  std::string path = g_store.LocalDataPath();
  if (!f.Open(path, StoreFile::UpdateOrCreate)) {
    DebugTrace("open data file %s failed, errno=%d\n", path.c_str(), f.Error());
    return false;
  }
  if (f.Size() < int64_t(kLocalDataHeader)) {
    uint8_t header[kLocalDataHeader] = {};
    std::memcpy(header, kMagicLocalData, 4);
    // The number at byte 12 is where the next data goes. An empty file has 16 there, directly
    // behind the header.
    hm::PutLe32(header + 12, kLocalDataHeader);
    if (!f.WriteAt(0, header, sizeof header)) return false;
  }
  return true;
}

void DropFromCollection(uint32_t kind, uint32_t id) {
  auto& c = g_store.collection;
  size_t before = c.size();
  // Takes out every matching entry, because AddStoreStyle adds a style again without looking for
  // it; DeleteStoreStyle removes just the first. The file is written only when something went.
  std::erase_if(c, [&](const CollectionRecord& r) { return r.kind == kind && r.id == id; });
  if (c.size() != before) WriteCollection();
}

}  // namespace

int GetStoreIDs(int flag, int meter, int* count, StyleRef* array) {
  if (!count) return -1;
  // Without an array the matching entries are only counted, so a caller can ask for the number
  // first. With one, *count is its room: three matches and room for 2 give 2 entries and still the
  // result 0.
  int capacity = array ? std::max(*count, 0) : 0;
  *count = 0;
  if (flag != 0) return 0;
  int n = 0;
  for (const CollectionRecord& r : g_store.collection) {
    if (int32_t(r.meter) != meter) continue;
    if (array) {
      if (n >= capacity) break;
      array[n] = StyleRef{int32_t(r.kind), int32_t(r.id)};
    }
    ++n;
  }
  *count = n;
  return 0;
}

int AddStoreStyle(int flag, int kind, int id) {
  Store& s = g_store;
  if (flag != 0 || !s.Initialised()) return 0;
  uint32_t meter;
  // Published styles are looked up in the catalogue, any other kind in the local list. The meter
  // is copied into the entry so that GetStoreIDs can filter without a lookup. An unknown style is
  // ignored with the same 0 as success.
  if (kind == STYLE_KIND_STORE) {
    int at = CatalogueIndex(uint32_t(id));
    if (at < 0) return 0;
    meter = s.catalogue[size_t(at)].meter;
  } else {
    int at = LocalIndex(kind, id);
    if (at < 0) return 0;
    meter = uint32_t(s.locals[size_t(at)].meter);
  }
  s.collection.push_back({uint32_t(kind), uint32_t(id), meter});
  WriteCollection();
  return 0;
}

int DeleteStoreStyle(int flag, int kind, int id) {
  Store& s = g_store;
  if (flag != 0) return 0;
  auto it = std::find_if(s.collection.begin(), s.collection.end(), [&](const CollectionRecord& r) {
    return r.kind == uint32_t(kind) && r.id == uint32_t(id);
  });
  if (it == s.collection.end()) return 0;
  s.collection.erase(it);
  WriteCollection();
  return 0;
}

// Answers 0x10000 when all numbers are taken, which SaveLocalStyle refuses as a sequence number.
int GetNextLocalID() { return int(NextLocalSeq()); }

// Writes the data first, then the information record and the list last, so that a finished save
// leaves a list naming bytes already in the files. A known style is replaced where it is; a new
// one is inserted at its place by sequence number.
int SaveLocalStyle(tagProStyle* style, int length, const void* data) {
  Store& s = g_store;
  if (!style || !style->info || !s.Initialised() || s.localBlocked) return -1;
  if (length > STYLE_DATA_MAX) return -1;
  int32_t kind = style->kind, id = style->id;
  if (kind == STYLE_KIND_STORE || kind == STYLE_KIND_SHARED) return -1;
  if (kind == STYLE_KIND_TEMP) kind = int32_t(std::time(nullptr));
  if (id == 0) {
    uint32_t seq = NextLocalSeq();
    if (seq > 0xFFFF) return -1;
    // The low half is the sequence number, the high half the low 16 bits of the tick count. Ticks
    // 0x12345 with number 7 make 0x23450007. The number never exceeds 0xFFFF, so it cannot carry
    // into the high half.
    id = int32_t((GetTickCount() << 16) + seq);
  }
  // Without data only the information is saved, and a known style keeps the data it has.
  const bool withData = length >= 1 && data;
  size_t index = FindLocal(uint32_t(id));
  int known = LocalIndex(kind, id);
  // A sequence number belongs to one style.
  if (known < 0 && index < s.locals.size() && s.locals[index].Seq() == uint16_t(id)) return -1;

  StoreFile info;
  if (!OpenLocalInfo(info)) return -1;
  uint8_t* rec = style->info;

  uint32_t blobOffset = 0;
  if (withData) {
    StoreFile df;
    if (!OpenLocalData(df)) return -1;
    if (known >= 0 && s.locals[size_t(known)].dataOffset) {
      LocalRecord& k = s.locals[size_t(known)];
      // Kept in locals because the record is cleared before the cut: it must not name the old
      // block while that is removed and the offsets behind it are lowered.
      uint32_t off = k.dataOffset, len = k.dataLength;
      k.dataOffset = 0;
      k.dataLength = 0;
      CutDataBlock(df, off, len);
    }
    uint32_t end = 0;
    int64_t size = df.Size();
    // An end offset outside the file cannot be trusted; the file's end can.
    if (!df.ReadU32(12, end) || end < kLocalDataHeader || int64_t(end) > size) end = uint32_t(size);
    // Offsets are stored in 32 bits, so the data must end within that range.
    if (uint64_t(end) + uint64_t(length) > 0xFFFFFFFFull) return -1;
    if (!df.WriteAt(end, data, size_t(length)) || !df.WriteU32(12, end + uint32_t(length))) {
      // The cut has already moved other styles' data, so the list has to be written even though
      // the save fails.
      if (known >= 0) WriteLocalList();
      return -1;
    }
    blobOffset = end;
    if (known >= 0) {
      s.locals[size_t(known)].dataOffset = blobOffset;
      s.locals[size_t(known)].dataLength = uint32_t(length);
    }
    // Parts of the style being saved now name the saved style.
    for (int k = 0; k < 4; ++k) {
      for (int slot = 0; slot < 8; ++slot) {
        for (int p = 0; p < 16; ++p) {
          uint8_t* part = PartAt(rec, k, slot, p);
          // A part with an id already names its style and is passed over; an id of 0 with another
          // kind than STYLE_KIND_TEMP ends the slot. The change is made in the caller's record,
          // which is then written to the file.
          if (hm::GetLe32(part + 4) != 0) continue;
          if (int32_t(hm::GetLe32(part)) != STYLE_KIND_TEMP) break;
          hm::PutLe32(part, uint32_t(kind));
          hm::PutLe32(part + 4, uint32_t(id));
        }
      }
    }
  }

  // The meter is a signed 16-bit number at byte 2 of the record; the list keeps a copy, by which
  // DeleteLocalStyle chooses the styles to search.
  int32_t meter = int16_t(hm::GetLe16(rec + 2));
  if (known >= 0 && s.locals[size_t(known)].infoOffset) {
    LocalRecord& r = s.locals[size_t(known)];
    r.meter = meter;
    if (!info.WriteAt(r.infoOffset, rec, STYLE_LOCAL_SIZE)) {
      WriteLocalList();
      return -1;
    }
  } else {
    uint32_t slot = ChooseSlot(index, info.Size());
    if (!info.WriteAt(slot, rec, STYLE_LOCAL_SIZE)) {
      // New data may already be recorded for a known style, so its offsets are saved before giving
      // up.
      if (known >= 0) WriteLocalList();
      return -1;
    }
    if (known >= 0) {
      s.locals[size_t(known)].infoOffset = slot;
      s.locals[size_t(known)].infoLength = STYLE_LOCAL_SIZE;
      s.locals[size_t(known)].meter = meter;
    } else {
      LocalRecord r;
      r.kind = uint32_t(kind);
      r.id = uint32_t(id);
      r.meter = meter;
      r.infoOffset = slot;
      r.infoLength = STYLE_LOCAL_SIZE;
      r.dataOffset = blobOffset;
      r.dataLength = withData ? uint32_t(length) : 0;
      s.locals.insert(s.locals.begin() + long(index), r);
    }
  }
  info.Close();
  WriteLocalList();
  // Set only after success, so that a caller who passed STYLE_KIND_TEMP or id 0 learns which style
  // to name from now on.
  style->kind = kind;
  style->id = id;
  return 0;
}

// Overwrites the information record alone. The list is not touched, so the style keeps its listed
// meter and its data; a change of those goes through SaveLocalStyle.
int ChangeLocalStyle(tagProStyle* style) {
  Store& s = g_store;
  if (!style || !style->info || s.localBlocked) return -1;
  int at = LocalIndex(style->kind, style->id);
  if (at < 0 || s.locals[size_t(at)].infoOffset == 0) return -1;
  StoreFile f;
  if (!f.Open(s.LocalInfoPath(), StoreFile::Update)) return -1;
  if (!f.WriteAt(s.locals[size_t(at)].infoOffset, style->info, STYLE_LOCAL_SIZE)) return -1;
  return 0;
}

int DeleteLocalStyle(int kind, int id) {
  Store& s = g_store;
  if (s.localBlocked || LocalIndex(kind, id) < 0) return -1;
  // A deleted style with data of its own takes its parts out of the other local styles of its
  // meter; a style left with no part goes the same way.
  std::deque<StyleRef> doomed{{kind, id}};
  while (!doomed.empty()) {
    StyleRef d = doomed.front();
    doomed.pop_front();
    // Looked up afresh for each style, since earlier removals shift the positions in the list.
    int at = LocalIndex(d.kind, d.id);
    if (at < 0) continue;
    // A copy, because the erase below destroys the record while its meter and data offset are
    // still needed.
    LocalRecord gone = s.locals[size_t(at)];
    if (gone.dataOffset) {
      StoreFile df;
      if (df.Open(s.LocalDataPath(), StoreFile::Update)) CutDataBlock(df, gone.dataOffset, gone.dataLength);
    }
    // The information record stays in its file; once the list no longer names its slot, ChooseSlot
    // can give it to another style.
    s.locals.erase(s.locals.begin() + at);
    DropFromCollection(uint32_t(d.kind), uint32_t(d.id));
    if (!gone.dataOffset) continue;

    StoreFile info;
    if (!info.Open(s.LocalInfoPath(), StoreFile::Update)) continue;
    uint8_t rec[STYLE_LOCAL_SIZE];
    // Nothing is erased in this loop. A style left empty is queued and goes through the same steps
    // in its turn, so one deletion can lead to several: if B has parts of A alone, deleting A
    // queues B, and B's own data then leads to a search for parts of B.
    for (size_t i = s.locals.size(); i-- > 0;) {
      const LocalRecord& r = s.locals[i];
      if (r.meter != gone.meter || r.infoOffset == 0) continue;
      if (info.ReadAt(r.infoOffset, rec, sizeof rec) != sizeof rec) continue;
      int result = RemoveStyleReferences(rec, d.kind, d.id);
      if (result == 1) info.WriteAt(r.infoOffset, rec, sizeof rec);
      else if (result == -1) doomed.push_back({int32_t(r.kind), int32_t(r.id)});
    }
  }
  // Written once, after the queue is empty, because each cut may have lowered the offsets of the
  // styles that remain.
  WriteLocalList();
  return 0;
}

}  // namespace stylvault
