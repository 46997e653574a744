// What the service client hands the store: catalogue, information, data, recommended and
// share updates, and the list dates.
#include <cerrno>
#include <cstring>

#include "Bytes.h"
#include "Store.h"
#include "StoreOps.h"
#include "Trace.h"

namespace stylvault {

int GetUpdateDate(int which) {
  if (which == STYLE_DATE_CATALOGUE) return int(g_store.catalogueDate);
  if (which == STYLE_DATE_SHARE) return int(g_store.shareDate);
  return 0;
}

// A nonzero date equal to the kept one writes nothing, while date 0 always rewrites the list file.
// An unknown list number changes nothing and still answers 0.
int SetUpdateDate(int which, int date) {
  Store& s = g_store;
  if (which == STYLE_DATE_SHARE) {
    if (date != 0 && uint32_t(date) == s.shareDate) return 0;
    s.shareDate = uint32_t(date);
    WriteShareList();
  } else if (which == STYLE_DATE_CATALOGUE) {
    if (date != 0 && uint32_t(date) == s.catalogueDate) return 0;
    s.catalogueDate = uint32_t(date);
    WriteCatalogueList();
  }
  return 0;
}

// Merges the updates into the catalogue and answers the ids that were new; outIds needs room for
// up to count of them. An id repeated in one batch is inserted once, and its second entry then
// updates that record.
int UpdateIDlist(int count, const CatalogueUpdate* updates, int* outCount, int32_t* outIds) {
  Store& s = g_store;
  if (outCount) *outCount = 0;
  if (!s.Initialised() || count < 0 || (count > 0 && !updates)) return -1;
  // catalogueChanged is the first index whose record in the list file may differ, or -1 when no
  // change is pending. Insertions shift the records behind them, so the whole list is marked from
  // 0.
  s.catalogueChanged = 0;
  int found = 0;
  for (int i = 0; i < count; ++i) {
    const CatalogueUpdate& u = updates[i];
    uint16_t extra = uint16_t(u.extra & 0xFFFF);
    size_t at = FindCatalogue(u.id);
    if (at < s.catalogue.size() && s.catalogue[at].id == u.id) {
      CatalogueRecord& r = s.catalogue[at];
      if (r.status == u.status && r.score == u.score && r.extra == extra) continue;
      bool wasWithdrawn = r.status < 0, withdrawn = u.status < 0;
      r.status = u.status;
      r.score = u.score;
      r.extra = extra;
      // Both counters leave out withdrawn entries. A status going from 1 to -1 lowers
      // catalogueCount by one, and withDataCount too if the entry has data.
      if (withdrawn != wasWithdrawn) {
        int d = withdrawn ? -1 : 1;
        s.catalogueCount += d;
        if (r.dataOffset) s.withDataCount += d;
      }
      continue;
    }
    if (u.status < 0) continue;
    CatalogueRecord r;
    r.id = u.id;
    r.status = u.status;
    r.score = u.score;
    r.extra = extra;
    // Inserting at the position FindCatalogue gave keeps the order that its later searches rely
    // on.
    s.catalogue.insert(s.catalogue.begin() + long(at), r);
    ++s.catalogueCount;
    if (outIds) outIds[found] = int32_t(u.id);
    ++found;
  }
  if (outCount) *outCount = found;
  return 0;
}

int UpdateDetail(int id, uint8_t* info) {
  Store& s = g_store;
  if (!info) return -1;
  int at = CatalogueIndex(uint32_t(id));
  if (at < 0) return -1;
  // The caller's buffer is converted even if a later step fails, so another attempt needs a
  // freshly delivered record.
  ConvertStyleInfo(info);
  std::string path = s.InfoContainer(uint32_t(id) >> 16);
  StoreFile f;
  if (!f.Open(path, StoreFile::UpdateOrCreate)) {
    DebugTrace("open file %s failed, errno=%d\n", path.c_str(), f.Error());
    return -1;
  }
  CatalogueRecord& r = s.catalogue[size_t(at)];
  // Working on a local copy leaves the entry's offset as it was unless PlaceRecord succeeds.
  uint32_t offset = r.infoOffset;
  if (!PlaceRecord(f, kMagicInfo, offset, info, STYLE_INFO_SIZE)) return -1;
  r.infoOffset = offset;
  r.infoLength = STYLE_INFO_SIZE;
  r.meter = uint16_t(hm::GetLe16(info + 10));
  MarkCatalogueChanged(at);
  return 0;
}

// Appends the blob to its container and points the entry at it; the bytes of an earlier blob stay
// in the file. Ids that differ only in their low 12 bits share a container: 0x12345 goes to 0x12.
int UpdateData(int id, int length, const void* data) {
  Store& s = g_store;
  if (!data || length < 1 || length > STYLE_DATA_MAX) return -1;
  int at = CatalogueIndex(uint32_t(id));
  if (at < 0) return -1;
  StoreFile f;
  if (!f.Open(s.DataContainer(uint32_t(id) >> 12), StoreFile::UpdateOrCreate)) return -1;
  int64_t size = f.Size();
  if (size < 0) return -1;
  // The four-byte tag also keeps blob offsets above 0, the value that stands for no data.
  if (size < 4) {
    if (!f.WriteAt(0, kMagicData, 4)) return -1;
    size = 4;
  }
  // The record holds offsets in 32 bits, so the container may not grow past that range.
  if (uint64_t(size) + uint64_t(length) > 0xFFFFFFFFull) return -1;
  if (!f.WriteAt(uint64_t(size), data, size_t(length))) {
    // Drops a partly written blob, so the next append starts at the old end.
    f.Truncate(uint64_t(size));
    return -1;
  }
  f.Close();
  CatalogueRecord& r = s.catalogue[size_t(at)];
  if (r.dataOffset == 0 && r.status >= 0) ++s.withDataCount;
  r.dataOffset = uint32_t(size);
  r.dataLength = uint32_t(length);

  // The one record goes to the list file at once, where the file's records still match the
  // list; behind a pending change the next full write carries it.
  if (s.catalogueChanged == -1 || at < s.catalogueChanged) {
    StoreFile list;
    if (list.Open(s.cataloguePath, StoreFile::Update)) {
      uint8_t rec[kCatalogueRecordSize];
      PutRecord(rec, r);
      list.WriteAt(12 + uint64_t(at) * kCatalogueRecordSize, rec, sizeof rec);
    }
  }

  // This blob may complete a waiting recommended list, which takes over once each pending id still
  // in the catalogue has data.
  if (!s.pending.empty()) {
    bool all = true;
    for (uint32_t p : s.pending) {
      int i = CatalogueIndex(p);
      if (i >= 0 && s.catalogue[size_t(i)].dataOffset == 0) {
        all = false;
        break;
      }
    }
    if (all) {
      s.recommended = std::move(s.pending);
      s.pending.clear();
      WriteRecommendedList();
    }
  }
  return 0;
}

// With ids {7, 8, 9}, where 8 lacks data and 9 is not in the catalogue, {7, 8} becomes pending and
// {8} is answered; UpdateData for 8 then puts the list in force. An empty or wholly unknown list
// leaves the current recommendation standing.
int UpdateRecomlist(int count, const int32_t* ids, int* outCount, int32_t* outIds) {
  Store& s = g_store;
  if (outCount) *outCount = 0;
  if (!s.Initialised() || count < 0 || (count > 0 && !ids)) return -1;
  s.pending.clear();
  int missing = 0;
  for (int i = 0; i < count; ++i) {
    int at = CatalogueIndex(uint32_t(ids[i]));
    if (at < 0) continue;
    s.pending.push_back(uint32_t(ids[i]));
    if (s.catalogue[size_t(at)].dataOffset == 0) {
      if (outIds) outIds[missing] = ids[i];
      ++missing;
    }
  }
  if (outCount) *outCount = missing;
  if (count != 0 && missing != 0) return 0;
  if (!s.pending.empty()) {
    s.recommended = std::move(s.pending);
    s.pending.clear();
    WriteRecommendedList();
  }
  return 0;
}

int UpdateSharelist(int count, const ShareUpdate* updates, int* outCount, int32_t* outIds) {
  Store& s = g_store;
  if (outCount) *outCount = 0;
  if (!s.Initialised() || count < 0 || (count > 0 && !updates)) return -1;
  s.shareChanged = 0;
  int found = 0;
  for (int i = 0; i < count; ++i) {
    const ShareUpdate& u = updates[i];
    size_t at = FindShare(u.id);
    if (at < s.shares.size() && s.shares[at].id == u.id) {
      // A known share set to listing 0 keeps its record and information, whereas an unknown id
      // with listing 0 is never added.
      s.shares[at].listing = u.listing;
      continue;
    }
    if (u.listing == 0) continue;
    ShareRecord r;
    r.id = u.id;
    r.listing = u.listing;
    s.shares.insert(s.shares.begin() + long(at), r);
    if (outIds) outIds[found] = int32_t(u.id);
    ++found;
  }
  if (outCount) *outCount = found;
  return 0;
}

int UpdateShare(int id, uint8_t* record) {
  Store& s = g_store;
  if (!record) return -1;
  int at = ShareIndex(uint32_t(id));
  if (at < 0) return -1;
  ConvertShareInfo(record);
  std::string path = s.ShareContainer(uint32_t(id) >> 16);
  StoreFile f;
  if (!f.Open(path, StoreFile::UpdateOrCreate)) {
    DebugTrace("open file %s failed, errno=%d\n", path.c_str(), f.Error());
    return -1;
  }
  ShareRecord& r = s.shares[size_t(at)];
  uint32_t offset = r.infoOffset;
  if (!PlaceRecord(f, kMagicShareInfo, offset, record, STYLE_SHARE_SIZE)) return -1;
  // Tested before infoOffset is set below, so a share counts on its first placement and not when
  // its information is replaced.
  if (r.infoOffset == 0) ++s.sharedInfoCount;
  r.infoOffset = offset;
  r.infoLength = STYLE_SHARE_SIZE;
  r.meter = uint16_t(hm::GetLe16(record + 8));
  MarkShareChanged(at);
  return 0;
}

}  // namespace stylvault
