// What the composition library reads: single styles, their data, and the lists by meter.
#include <cstring>

#include "Bytes.h"
#include "Store.h"
#include "StoreOps.h"

namespace stylvault {

namespace {

// A record is read whole or not at all: a short read means a damaged container.
// Lists read straight into the entry, which is written again when the read fails; a single
// style goes through a buffer so that a failed read leaves the caller's record alone.
bool ReadCatalogueStyle(const StoreFile& f, const CatalogueRecord& r, uint8_t* out, bool direct = false) {
  uint8_t tmp[STYLE_ORIGIN_SIZE];
  uint8_t* buf = direct ? out : tmp;
  if (f.ReadAt(r.infoOffset, buf + 12, STYLE_INFO_SIZE) != size_t(STYLE_INFO_SIZE)) return false;
  hm::PutLe16(buf, uint16_t(r.status));
  hm::PutLe16(buf + 2, uint16_t(r.score));
  hm::PutLe32(buf + 4, r.extra);
  hm::PutLe32(buf + 8, r.dataOffset ? STYLE_DATA_STORED : STYLE_DATA_MISSING);
  UnscrambleStyleInfo(buf + 12);
  if (!direct) std::memcpy(out, buf, STYLE_ORIGIN_SIZE);
  return true;
}

bool ReadShareStyle(const StoreFile& f, const ShareRecord& r, uint8_t* out) {
  uint8_t buf[STYLE_SHARE_SIZE];
  if (f.ReadAt(r.infoOffset, buf, sizeof buf) != sizeof buf) return false;
  hm::PutLe16(buf + 4, uint16_t(r.listing));
  UnscrambleShareInfo(buf);
  std::memcpy(out, buf, sizeof buf);
  return true;
}

bool ReadLocalStyle(const StoreFile& f, const LocalRecord& r, uint8_t* out) {
  uint8_t buf[STYLE_LOCAL_SIZE];
  if (f.ReadAt(r.infoOffset, buf, sizeof buf) != sizeof buf) return false;
  std::memcpy(out, buf, sizeof buf);
  return true;
}

// The capacity of a list query's array: the count passed in.
int Capacity(const int* count, const void* array) { return array ? (*count > 0 ? *count : 0) : 0; }

// Fills a list query from records whose information lies in numbered containers (the high
// half of the id); a container is opened again only when a record lies in another one.
template <class Record, class Wanted, class Container, class Read>
int ListFromContainers(const std::vector<Record>& records, int* count, tagProStyle* array, Wanted wanted,
                       Container container, Read read) {
  if (!count) return -1;
  int capacity = Capacity(count, array);
  int n = 0;
  StoreFile f;
  uint32_t open = 0xFFFFFFFF;  // container number of f
  bool openOk = false;
  for (const Record& r : records) {
    if (!wanted(r)) continue;
    if (!array) {
      ++n;
      continue;
    }
    if (n >= capacity) break;
    uint32_t number = r.id >> 16;
    if (number != open) {
      open = number;
      openOk = f.Open(container(number), StoreFile::Read);
      if (openOk) f.MapForReading();
    }
    tagProStyle& e = array[n];
    if (!openOk || !e.info || !read(f, r, e)) continue;
    e.id = int32_t(r.id);
    ++n;
  }
  *count = n;
  return 0;
}

}  // namespace

int GetInfo(int kind, int id, tagProStyle* out) {
  Store& s = g_store;
  if (!out || !out->info) return -1;
  if (kind == STYLE_KIND_SHARED) {
    int at = ShareIndex(uint32_t(id));
    if (at < 0) return -1;
    const ShareRecord& r = s.shares[size_t(at)];
    if (r.listing == 0 || r.infoOffset == 0) return -1;
    StoreFile f;
    if (!f.Open(s.ShareContainer(uint32_t(id) >> 16), StoreFile::Read)) return -1;
    if (!ReadShareStyle(f, r, out->info)) return -1;
    out->kind = STYLE_KIND_SHARED;
    out->id = id;
    return 0;
  }
  if (kind == STYLE_KIND_STORE) {
    int at = CatalogueIndex(uint32_t(id));
    if (at < 0) return -1;
    const CatalogueRecord& r = s.catalogue[size_t(at)];
    if (r.status < 0 || r.infoOffset == 0) return -1;
    StoreFile f;
    if (!f.Open(s.InfoContainer(uint32_t(id) >> 16), StoreFile::Read)) return -1;
    if (!ReadCatalogueStyle(f, r, out->info)) return -1;
    out->id = id;
    return 0;
  }
  // Kind 2 is no local style: callers give it a catalogue record's buffer.
  if (kind == STYLE_KIND_TEMP || kind == 2 || s.localBlocked) return -1;
  int at = LocalIndex(kind, id);
  if (at < 0) return -1;
  const LocalRecord& r = s.locals[size_t(at)];
  if (r.infoOffset == 0) return -1;
  StoreFile f;
  if (!f.Open(s.LocalInfoPath(), StoreFile::Read)) return -1;
  if (!ReadLocalStyle(f, r, out->info)) return -1;
  out->kind = kind;
  out->id = id;
  return 0;
}

int GetData(int kind, int id, int* length, uint8_t* buffer) {
  Store& s = g_store;
  if (!length || !buffer) return -1;
  uint32_t offset, size;
  std::string path;
  if (kind == STYLE_KIND_STORE) {
    int at = CatalogueIndex(uint32_t(id));
    if (at < 0 || s.catalogue[size_t(at)].status < 0) return -1;
    offset = s.catalogue[size_t(at)].dataOffset;
    size = s.catalogue[size_t(at)].dataLength;
    path = s.DataContainer(uint32_t(id) >> 12);
  } else {
    if (kind == STYLE_KIND_SHARED || kind == STYLE_KIND_TEMP) return -1;
    int at = LocalIndex(kind, id);
    if (at < 0) return -1;
    offset = s.locals[size_t(at)].dataOffset;
    size = s.locals[size_t(at)].dataLength;
    path = s.LocalDataPath();
  }
  StoreFile f;
  if (!f.Open(path, StoreFile::Read)) return -1;
  if (offset == 0) {
    *length = 0;
    return 0;
  }
  // The caller's buffer holds the largest blob the store takes, and no more.
  if (size > uint32_t(STYLE_DATA_MAX)) return -1;
  if (f.ReadAt(offset, buffer, size) != size) return -1;
  *length = int(size);
  return 0;
}

int GetAutoDownloadStyle(int which) {
  if (which != 1) return 0;
  for (const CatalogueRecord& r : g_store.catalogue) {
    if (r.dataOffset == 0 && r.status >= 0) return int32_t(r.id);
  }
  return 0;
}

int GetOriginInfos(int meter, int* count, tagProStyle* array) {
  Store& s = g_store;
  return ListFromContainers(
      s.catalogue, count, array,
      [&](const CatalogueRecord& r) { return int(r.meter) == meter && r.status >= 0 && r.infoOffset != 0; },
      [&](uint32_t container) { return s.InfoContainer(container); },
      [](const StoreFile& f, const CatalogueRecord& r, tagProStyle& e) {
        return ReadCatalogueStyle(f, r, e.info, true);
      });
}

int GetShareInfos(int meter, int* count, tagProStyle* array) {
  Store& s = g_store;
  return ListFromContainers(
      s.shares, count, array, [&](const ShareRecord& r) { return int(r.meter) == meter && r.infoOffset != 0; },
      [&](uint32_t container) { return s.ShareContainer(container); },
      [](const StoreFile& f, const ShareRecord& r, tagProStyle& e) {
        if (!ReadShareStyle(f, r, e.info)) return false;
        e.kind = STYLE_KIND_SHARED;
        return true;
      });
}

int GetLocalInfos(int meter, int* count, tagProStyle* array) {
  Store& s = g_store;
  if (!count) return -1;
  int capacity = Capacity(count, array);
  *count = 0;
  StoreFile f;
  // Not there or not readable now: answer so and keep every local style.
  if (s.localBlocked || !s.Initialised() || !f.Open(s.LocalInfoPath(), StoreFile::Read)) return -1;
  if (array) f.MapForReading();
  int n = 0;
  for (const LocalRecord& r : s.locals) {
    if (r.meter != meter || r.infoOffset == 0) continue;
    if (!array) {
      ++n;
      continue;
    }
    if (n >= capacity) break;
    tagProStyle& e = array[n];
    if (!e.info || !ReadLocalStyle(f, r, e.info)) continue;
    e.kind = int32_t(r.kind);
    e.id = int32_t(r.id);
    ++n;
  }
  *count = n;
  return 0;
}

int GetRecomIDs(int meter, int* count, int32_t* ids) {
  Store& s = g_store;
  if (!count) return -1;
  int capacity = Capacity(count, ids);
  const std::vector<uint32_t>& list = s.pending.empty() ? s.recommended : s.pending;
  int n = 0;
  for (uint32_t id : list) {
    int at = CatalogueIndex(id);
    if (at < 0) continue;
    const CatalogueRecord& r = s.catalogue[size_t(at)];
    if (int(r.meter) != meter || r.status < 0) continue;
    if (ids) {
      if (n >= capacity) break;
      ids[n] = int32_t(id);
    }
    ++n;
  }
  *count = n;
  return 0;
}

}  // namespace stylvault
