// Start-up, release, the list files and the lookups.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "Bytes.h"
#include "Files.h"
#include "Store.h"
#include "Trace.h"

namespace stylvault {

// Loads the list files into one global Store at start-up, checks them against the containers they
// point into, and writes them back. InitializeStore sets the paths and loads the catalogue first,
// because the recommended list and the collection are checked against it; the local styles precede
// the collection for the same reason. The lookups are binary searches, so the catalogue and the
// shares must stay sorted by id and the local styles by sequence number. Catalogue and share
// changes wait under a mark until their write function runs, at the latest in ReleaseStore.
Store g_store;

namespace {

std::string Hex(const char* format, uint32_t n) {
  char name[32];
  std::snprintf(name, sizeof name, format, n);
  return name;
}

// Anything at the path, readable or not.
bool PathExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

bool IsMagic(const uint8_t* p, const char* magic) { return std::memcmp(p, magic, 4) == 0; }

// Reads a whole list file. False when it does not exist or cannot be read.
bool ReadList(const std::string& path, std::vector<uint8_t>& out) {
  StoreFile f;
  if (!f.Open(path, StoreFile::Read)) return false;
  int64_t size = f.Size();
  if (size < 0) return false;
  out.resize(size_t(size));
  // A read that ends early leaves only the bytes that arrived, so the size checks in the loaders
  // see the real length.
  out.resize(f.ReadAt(0, out.data(), out.size()));
  return true;
}

// 4 bytes of a file: 1 when they are the magic, 0 when they are not (or are fewer),
// -1 when the file exists but cannot be read now.
int CheckMagic(const std::string& path, const char* magic) {
  StoreFile f;
  if (!f.Open(path, StoreFile::Read)) return -1;
  uint8_t b[4];
  if (f.ReadAt(0, b, 4) < 4) return 0;
  return IsMagic(b, magic) ? 1 : 0;
}

template <typename Rec, typename Key>
void SortById(std::vector<Rec>& list, Key key, int& changed) {
  auto less = [&](const Rec& a, const Rec& b) { return key(a) < key(b); };
  auto same = [&](const Rec& a, const Rec& b) { return key(a) == key(b); };
  // is_sorted accepts equal neighbours, so duplicates need the second test.
  bool sorted = std::is_sorted(list.begin(), list.end(), less) &&
                std::adjacent_find(list.begin(), list.end(), same) == list.end();
  if (sorted) return;
  // A damaged file: keep the first record of each id, in order, and rewrite the file.
  std::stable_sort(list.begin(), list.end(), less);
  // The stable sort keeps equal ids in file order, so unique retains the earliest: ids 5, 3, 5
  // become 3, 5, 5 and then 3 and the first 5. Index 0 in changed has the whole list count as
  // changed.
  list.erase(std::unique(list.begin(), list.end(), same), list.end());
  changed = 0;
}

// Clears the information of the catalogue styles of container n. -1 when no id lies at or
// beyond the container.
int PurgeInfoRange(uint32_t n) {
  Store& s = g_store;
  // The bounds are 64-bit because the end of the last container does not fit 32 bits: with id >>
  // 16 as the number, as GetInfo takes it, container 0xFFFF ends at 2^32.
  uint64_t lo = uint64_t(n) * kInfoIdsPerContainer, hi = lo + kInfoIdsPerContainer;
  if (s.catalogue.empty() || s.catalogue.back().id < lo) return -1;
  bool any = false;
  for (size_t i = FindCatalogue(uint32_t(lo)); i < s.catalogue.size() && s.catalogue[i].id < hi; ++i) {
    s.catalogue[i].infoOffset = 0;
    s.catalogue[i].infoLength = 0;
    any = true;
  }
  // The date falls back to 0 as soon as the range holds an id, even one whose information was
  // already clear, so it no longer stands for a list with missing information.
  if (any) s.catalogueDate = 0;
  return 0;
}

// Same range rule as PurgeInfoRange, but for the blobs, and the catalogue date is left as it is.
int PurgeDataRange(uint32_t n) {
  Store& s = g_store;
  uint64_t lo = uint64_t(n) * kDataIdsPerContainer, hi = lo + kDataIdsPerContainer;
  if (s.catalogue.empty() || s.catalogue.back().id < lo) return -1;
  for (size_t i = FindCatalogue(uint32_t(lo)); i < s.catalogue.size() && s.catalogue[i].id < hi; ++i) {
    CatalogueRecord& r = s.catalogue[i];
    // Records without data were never counted in withDataCount; skipping them keeps the count from
    // being lowered for nothing.
    if (r.dataOffset == 0) continue;
    r.dataOffset = 0;
    r.dataLength = 0;
    if (r.status >= 0) --s.withDataCount;
  }
  return 0;
}

int PurgeShareRange(uint32_t n) {
  Store& s = g_store;
  uint64_t lo = uint64_t(n) * kInfoIdsPerContainer, hi = lo + kInfoIdsPerContainer;
  if (s.shares.empty() || s.shares.back().id < lo) return -1;
  bool any = false;
  for (size_t i = FindShare(uint32_t(lo)); i < s.shares.size() && s.shares[i].id < hi; ++i) {
    s.shares[i].infoOffset = 0;
    s.shares[i].infoLength = 0;
    any = true;
  }
  if (any) s.shareDate = 0;
  return 0;
}

// Walks the containers of one kind from 0 while they exist or ids lie beyond them. A damaged
// container clears its range and is deleted; a missing one clears its range. Ranges without
// any id are skipped, as there is nothing in them to clear.
template <typename PathOf, typename Purge, typename NextId>
void CheckContainers(uint32_t last, const char* magic, PathOf pathOf, Purge purge, NextId nextId,
                     uint32_t idsPer) {
  for (uint64_t n = 0; n <= last;) {
    std::string path = pathOf(uint32_t(n));
    if (hm::FileExists(path)) {
      // Only a readable file with a wrong or short magic counts as damaged. CheckMagic gives -1
      // for one that cannot be opened, and that container and its records are left alone.
      if (CheckMagic(path, magic) == 0) {
        purge(uint32_t(n));
        RemoveFile(path);
      }
      ++n;
      continue;
    }
    // A negative result means that no id lies here or further on, which is what ends the walk.
    if (purge(uint32_t(n)) < 0) break;
    // Jumps to the container of the next existing id. With 4,096 ids per container and 0x5003 as
    // the next id, the walk goes straight to container 5. When there is no further id, nextId
    // returns its argument and the walk moves on by one.
    uint64_t next = uint64_t(nextId(uint64_t(n + 1) * idsPer)) / idsPer;
    n = std::max(n + 1, next);
  }
}

// Without a usable catalogue list the offsets into the containers are lost, so the containers go
// with it, and so does the recommended list, which holds catalogue ids.
void WipeCatalogueContainers() {
  Store& s = g_store;
  for (uint32_t n = 0; n <= 0xFFFF; ++n) {
    std::string path = s.InfoContainer(n);
    if (!hm::FileExists(path)) break;
    RemoveFile(path);
  }
  for (uint32_t n = 0; n <= 0xFFFFF; ++n) {
    std::string path = s.DataContainer(n);
    if (!hm::FileExists(path)) break;
    RemoveFile(path);
  }
  RemoveFile(s.cataloguePath);
  RemoveFile(s.recommendedPath);
}

void LoadCatalogue() {
  Store& s = g_store;
  std::vector<uint8_t> file;
  // A list that is missing or unreadable leaves the containers in place; only one that was read
  // and has the wrong magic wipes them.
  if (!ReadList(s.cataloguePath, file)) return;
  if (file.size() < 4 || !IsMagic(file.data(), kMagicCatalogue)) {
    WipeCatalogueContainers();
    return;
  }
  hm::ByteReader in(file.data(), file.size());
  in.Skip(4);
  s.catalogueDate = in.U32();
  uint32_t count = in.U32();
  if (!in.ok()) return;
  // The count in the file is cut to the complete records that follow it, so a damaged count can
  // neither reserve too much nor read past the end.
  count = uint32_t(std::min<uint64_t>(count, in.left() / kCatalogueRecordSize));
  s.catalogue.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    CatalogueRecord r = GetCatalogueRecord(in.here());
    in.Skip(kCatalogueRecordSize);
    if (r.status < 0) {
      // Records with a negative status are dropped, and the mark takes the index where the first
      // one would have stood: after three kept records it becomes 3. The list is then rewritten at
      // the next WriteCatalogueList.
      if (s.catalogueChanged == -1) s.catalogueChanged = int(s.catalogue.size());
      continue;
    }
    s.catalogue.push_back(r);
  }
  SortById(s.catalogue, [](const CatalogueRecord& r) { return r.id; }, s.catalogueChanged);
  // Counted only after SortById, which may have removed duplicates.
  for (const CatalogueRecord& r : s.catalogue) {
    ++s.catalogueCount;
    if (r.dataOffset) ++s.withDataCount;
  }
}

void LoadRecommended() {
  Store& s = g_store;
  std::vector<uint8_t> file;
  if (!ReadList(s.recommendedPath, file)) {
    DebugTrace("recommand file error\n");
    return;
  }
  if (file.size() < 8 || !IsMagic(file.data(), kMagicRecommended)) return;
  hm::ByteReader in(file.data(), file.size());
  in.Skip(4);
  uint32_t count = in.U32();
  for (uint32_t i = 0; i < count && in.Has(4); ++i) {
    uint32_t id = in.U32();
    int at = CatalogueIndex(id);
    if (at < 0) continue;
    const CatalogueRecord& r = s.catalogue[size_t(at)];
    // Only styles with both information and data are kept. The purges clear these offsets, so the
    // containers must be checked before this runs.
    if (r.infoOffset && r.dataOffset) s.recommended.push_back(id);
  }
}

void LoadShares() {
  Store& s = g_store;
  std::vector<uint8_t> file;
  if (!ReadList(s.shareListPath, file)) return;
  // Unlike the catalogue, a share list with a wrong magic is ignored without deleting any
  // container.
  if (file.size() < 12 || !IsMagic(file.data(), kMagicShareList)) return;
  hm::ByteReader in(file.data(), file.size());
  in.Skip(4);
  s.shareDate = in.U32();
  uint32_t count = in.U32();
  count = uint32_t(std::min<uint64_t>(count, in.left() / kShareRecordSize));
  s.shares.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    s.shares.push_back(GetShareRecord(in.here()));
    in.Skip(kShareRecordSize);
  }
  SortById(s.shares, [](const ShareRecord& r) { return r.id; }, s.shareChanged);
  if (s.shares.empty()) return;
  CheckContainers(
      0xFFFF, kMagicShareInfo, [&](uint32_t n) { return s.ShareContainer(n); }, PurgeShareRange,
      [&](uint64_t from) -> uint64_t {
        // The start of the range after the last container is 2^32; cast to 32 bits it would become
        // 0 and search from the start of the list.
        if (from > 0xFFFFFFFFull) return from;
        size_t i = FindShare(uint32_t(from));
        return i < s.shares.size() ? s.shares[i].id : from;
      },
      kInfoIdsPerContainer);
}

void DropAllLocalStyles() {
  Store& s = g_store;
  s.locals.clear();
  RemoveFile(s.localListPath);
}

// Styles without data do not depend on the data file and stay. The list is written only when a
// record really went.
void DropLocalStylesWithData() {
  Store& s = g_store;
  size_t before = s.locals.size();
  std::erase_if(s.locals, [](const LocalRecord& r) { return r.dataOffset != 0; });
  if (s.locals.size() != before) WriteLocalList();
}

// Rewrites a local information container of the older layout (6,208-byte records) into
// 6,240-byte slots with segment levels. Nothing is deleted when it fails: the local styles are
// then not served this session and the old files wait for the next start.
void ConvertLocalInfos() {
  Store& s = g_store;
  std::string path = s.LocalInfoPath(), tmp = s.infoDir + "lbd.tmp";
  StoreFile old;
  if (!old.Open(path, StoreFile::Read)) {
    s.localBlocked = true;
    return;
  }
  std::vector<uint8_t> out(4);
  std::memcpy(out.data(), kMagicLocalInfo, 4);
  // The work is done on a copy, so that after a failure s.locals still holds the offsets that fit
  // the old container.
  std::vector<LocalRecord> converted = s.locals;
  uint8_t rec[kOldLocalInfoSize];
  uint8_t nu[STYLE_LOCAL_SIZE];
  for (LocalRecord& r : converted) {
    if (r.infoOffset == 0) continue;
    std::memset(rec, 0, sizeof rec);
    old.ReadAt(r.infoOffset, rec, sizeof rec);
    std::memset(nu, 0, sizeof nu);
    std::memcpy(nu, rec, 64);
    auto levels = [&](size_t at, int count, int max) {
      // The counts are 4-bit values and can reach 15, so they are capped at the group's size to
      // keep one group from running into the next. With rec[46] = 0x23, the low half sets bytes 80
      // to 82 to 100 and the high half bytes 84 and 85.
      for (int v = 0; v < std::min(count, max); ++v) nu[at + size_t(v)] = 100;
    };
    levels(64, rec[44] & 0x0F, 8);
    levels(72, rec[45] & 0x0F, 8);
    levels(80, rec[46] & 0x0F, 4);
    levels(84, rec[46] >> 4, 4);
    levels(88, rec[47] & 0x0F, 4);
    levels(92, rec[47] >> 4, 4);
    // The levels take 32 bytes between the first 64 and the rest: 64 + 32 + 6,144 = 6,240.
    std::memcpy(nu + 96, rec + 64, kOldLocalInfoSize - 64);
    // The offset is the size of the output before the slot is added: the first record lies at 4,
    // after the magic, and the second at 6,244.
    r.infoOffset = uint32_t(out.size());
    r.infoLength = STYLE_LOCAL_SIZE;
    out.insert(out.end(), nu, nu + sizeof nu);
  }
  old.Close();

  std::vector<uint8_t> list(8 + converted.size() * kLocalRecordSize);
  std::memcpy(list.data(), kMagicLocalList, 4);
  hm::PutLe32(list.data() + 4, uint32_t(converted.size()));
  for (size_t i = 0; i < converted.size(); ++i) PutRecord(list.data() + 8 + i * kLocalRecordSize, converted[i]);
  std::string listTmp = s.localListPath + ".new";

  StoreFile t, lt;
  // Both new files are written in full under temporary names before either old one is replaced.
  // Truncate(0) removes what an earlier, longer temporary file may have left.
  bool ok = t.Open(tmp, StoreFile::UpdateOrCreate) && t.Truncate(0) && t.WriteAt(0, out.data(), out.size());
  t.Close();
  ok = ok && lt.Open(listTmp, StoreFile::UpdateOrCreate) && lt.Truncate(0) &&
       lt.WriteAt(0, list.data(), list.size());
  lt.Close();
  if (ok && std::rename(tmp.c_str(), path.c_str()) == 0) {
    std::rename(listTmp.c_str(), s.localListPath.c_str());
    s.locals = std::move(converted);
    return;
  }
  RemoveFile(tmp);
  RemoveFile(listTmp);
  s.localBlocked = true;
}

void LoadLocals() {
  Store& s = g_store;
  std::vector<uint8_t> file;
  if (!ReadList(s.localListPath, file)) return;
  if (file.size() < 8 || !IsMagic(file.data(), kMagicLocalList)) return;
  hm::ByteReader in(file.data(), file.size());
  in.Skip(4);
  uint32_t count = in.U32();
  count = uint32_t(std::min<uint64_t>(count, in.left() / kLocalRecordSize));
  s.locals.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    s.locals.push_back(GetLocalRecord(in.here()));
    in.Skip(kLocalRecordSize);
  }
  int changed = -1;
  // Local styles are ordered by sequence number, which FindLocal and NextLocalSeq rely on. Records
  // with equal numbers are all kept, because LocalIndex tells them apart by kind and id.
  if (!std::is_sorted(s.locals.begin(), s.locals.end(),
                      [](const LocalRecord& a, const LocalRecord& b) { return a.Seq() < b.Seq(); })) {
    std::stable_sort(s.locals.begin(), s.locals.end(),
                     [](const LocalRecord& a, const LocalRecord& b) { return a.Seq() < b.Seq(); });
    changed = 0;
  }
  if (s.locals.empty()) return;

  std::string info = s.LocalInfoPath();
  if (!PathExists(info)) {
    DropAllLocalStyles();
  } else {
    StoreFile f;
    uint8_t b[4];
    if (!f.Open(info, StoreFile::Read)) {
      // There but not readable now: keep every local file for the next start.
      s.localBlocked = true;
    } else if (f.ReadAt(0, b, 4) < 4) {
      f.Close();
      DropAllLocalStyles();
      RemoveFile(info);
    } else if (IsMagic(b, kMagicInfo)) {
      // The older layout is recognised by its magic, the same one the catalogue's information
      // containers carry.
      f.Close();
      ConvertLocalInfos();
    } else if (!IsMagic(b, kMagicLocalInfo)) {
      f.Close();
      DropAllLocalStyles();
      RemoveFile(info);
    }
  }

  std::string data = s.LocalDataPath();
  if (!PathExists(data)) {
    // While the local styles are blocked, their records and files must survive until the next
    // start, so nothing is dropped here.
    if (!s.localBlocked) DropLocalStylesWithData();
  } else {
    StoreFile f;
    uint8_t header[kLocalDataHeader];
    // A data file that exists but cannot be opened changes nothing; only a readable one with a bad
    // header costs the styles their records.
    if (f.Open(data, StoreFile::Read)) {
      bool good = f.ReadAt(0, header, sizeof header) == sizeof header && IsMagic(header, kMagicLocalData);
      f.Close();
      if (!good && !s.localBlocked) {
        DropLocalStylesWithData();
        RemoveFile(data);
      }
    }
  }
  // A corrected order is saved only now, after the checks, because a blocked store must not touch
  // its list file.
  if (changed == 0 && !s.localBlocked) WriteLocalList();
}

void LoadCollection() {
  Store& s = g_store;
  std::vector<uint8_t> file;
  if (ReadList(s.collectionPath, file)) {
    // A present collection with a wrong magic is neither deleted nor replaced from the older file.
    if (file.size() < 8 || !IsMagic(file.data(), kMagicCollection)) return;
    hm::ByteReader in(file.data(), file.size());
    in.Skip(4);
    int32_t count = in.I32();
    if (count <= 0) return;
    uint32_t n = uint32_t(std::min<uint64_t>(uint32_t(count), in.left() / kCollectionRecordSize));
    bool dropped = false;
    for (uint32_t i = 0; i < n; ++i) {
      CollectionRecord r = GetCollectionRecord(in.here());
      in.Skip(kCollectionRecordSize);
      bool keep;
      if (r.kind == uint32_t(STYLE_KIND_STORE)) {
        // Without a catalogue there is nothing to check against; the service refills it.
        keep = s.catalogue.empty() || CatalogueIndex(r.id) >= 0;
      } else {
        // Blocked local styles are still in s.locals, so their entries are kept too.
        keep = LocalIndex(int32_t(r.kind), int32_t(r.id)) >= 0;
      }
      if (keep) s.collection.push_back(r);
      else dropped = true;
    }
    if (dropped) WriteCollection();
    return;
  }
  if (PathExists(s.collectionPath)) return;  // there but unreadable now

  // The older collection: a count and catalogue ids, no magic. Migrated once a catalogue
  // exists to take the meters from.
  std::string older = s.profile + "Collection";
  if (!ReadList(older, file) || s.catalogue.empty()) return;
  hm::ByteReader in(file.data(), file.size());
  uint32_t c = in.U32();
  // The older file has no magic, so its count must match its size exactly: 44 bytes are 11 words,
  // one for the count and 10 ids. in.ok() comes first and rules out an empty file, for which the
  // subtraction would wrap.
  if (in.ok() && c > 0 && uint64_t(c) == file.size() / 4 - 1) {
    for (uint32_t i = 0; i < c && in.Has(4); ++i) {
      uint32_t id = in.U32();
      int at = CatalogueIndex(id);
      if (at >= 0) s.collection.push_back({0, id, s.catalogue[size_t(at)].meter});
    }
  }
  // The older file is removed only once the new one is written; if that fails, it stays for the
  // next start.
  if (!s.collection.empty() && !WriteCollection()) return;
  RemoveFile(older);
}

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// Lays a file out as magic, head, count and records. With a 4-byte date as head the count lies at
// 8 and the records at 12; without a head they lie at 4 and 8. The loaders expect the same
// positions.
template <typename Rec>
bool WriteWholeList(const std::string& path, const char* magic, const std::vector<uint8_t>& head,
                    const std::vector<Rec>& list, size_t recSize) {
  std::vector<uint8_t> out(4 + head.size() + 4 + list.size() * recSize);
  std::memcpy(out.data(), magic, 4);
  if (!head.empty()) std::memcpy(out.data() + 4, head.data(), head.size());
  hm::PutLe32(out.data() + 4 + head.size(), uint32_t(list.size()));
  uint8_t* p = out.data() + 8 + head.size();
  for (const Rec& r : list) {
    PutRecord(p, r);
    p += recSize;
  }
  return hm::WriteFileAtomic(path, out.data(), out.size());
}

std::vector<uint8_t> DateHead(uint32_t date) {
  std::vector<uint8_t> h(4);
  hm::PutLe32(h.data(), date);
  return h;
}

}  // namespace

// Numbers are padded hexadecimal, so container 26 is frm001A.lmd. Data containers have five
// digits, as their numbers run up to 0xFFFFF.
std::string Store::InfoContainer(uint32_t n) const { return infoDir + Hex("frm%04X.lmd", n); }
std::string Store::ShareContainer(uint32_t n) const { return infoDir + Hex("shr%04X.lmd", n); }
std::string Store::DataContainer(uint32_t n) const { return dataDir + Hex("Qvhx%05X.dhy", n); }

// Gives the position of the first record whose id is not below the one asked for, or the list's
// size when there is none, so it serves range walks and as an insertion point. CatalogueIndex adds
// the test for an exact match.
size_t FindCatalogue(uint32_t id) {
  auto& l = g_store.catalogue;
  return size_t(std::lower_bound(l.begin(), l.end(), id,
                                 [](const CatalogueRecord& r, uint32_t k) { return r.id < k; }) -
                l.begin());
}

size_t FindShare(uint32_t id) {
  auto& l = g_store.shares;
  return size_t(std::lower_bound(l.begin(), l.end(), id,
                                 [](const ShareRecord& r, uint32_t k) { return r.id < k; }) -
                l.begin());
}

// Searches by the low 16 bits only: id 0x00020005 looks for sequence number 5. The result is the
// first of possibly several records with that number.
size_t FindLocal(uint32_t id) {
  auto& l = g_store.locals;
  uint16_t seq = uint16_t(id & 0xFFFF);
  return size_t(std::lower_bound(l.begin(), l.end(), seq,
                                 [](const LocalRecord& r, uint16_t k) { return r.Seq() < k; }) -
                l.begin());
}

int CatalogueIndex(uint32_t id) {
  size_t i = FindCatalogue(id);
  return i < g_store.catalogue.size() && g_store.catalogue[i].id == id ? int(i) : -1;
}

int ShareIndex(uint32_t id) {
  size_t i = FindShare(id);
  return i < g_store.shares.size() && g_store.shares[i].id == id ? int(i) : -1;
}

// Walks all records that share the sequence number and accepts only the one whose kind and full id
// both match.
int LocalIndex(int32_t kind, int32_t id) {
  auto& l = g_store.locals;
  for (size_t i = FindLocal(uint32_t(id)); i < l.size() && l[i].Seq() == uint16_t(id); ++i) {
    if (l[i].kind == uint32_t(kind) && l[i].id == uint32_t(id)) return int(i);
  }
  return -1;
}

// Finds the lowest free number from 1 up, in one pass over the sorted list: 1, 2, 2, 4 gives 3.
// With 1 to 65,535 all taken it returns 65,536, which the 16-bit key of FindLocal cannot hold.
uint32_t NextLocalSeq() {
  uint32_t next = 1;
  for (const LocalRecord& r : g_store.locals) {
    if (r.Seq() == next) ++next;
    else if (r.Seq() > next) break;
  }
  return next;
}

// Keeps the lowest changed index, with -1 for none: marks 7, 3 and 9 leave 3. WriteCatalogueList
// only asks whether it is -1 and writes the whole list.
void MarkCatalogueChanged(int index) {
  int& c = g_store.catalogueChanged;
  if (c == -1 || c > index) c = index;
}

void MarkShareChanged(int index) {
  int& c = g_store.shareChanged;
  if (c == -1 || c > index) c = index;
}

// Having nothing to write counts as success. After a failed write the mark stays, so a later call
// tries again.
bool WriteCatalogueList() {
  Store& s = g_store;
  if (s.catalogueChanged == -1 || !s.Initialised()) return true;
  if (!WriteWholeList(s.cataloguePath, kMagicCatalogue, DateHead(s.catalogueDate), s.catalogue,
                      kCatalogueRecordSize))
    return false;
  s.catalogueChanged = -1;
  return true;
}

bool WriteShareList() {
  Store& s = g_store;
  if (s.shareChanged == -1 || !s.Initialised()) return true;
  if (!WriteWholeList(s.shareListPath, kMagicShareList, DateHead(s.shareDate), s.shares, kShareRecordSize))
    return false;
  s.shareChanged = -1;
  return true;
}

bool WriteRecommendedList() {
  Store& s = g_store;
  if (!s.Initialised()) return false;
  std::vector<uint8_t> out(8 + s.recommended.size() * 4);
  std::memcpy(out.data(), kMagicRecommended, 4);
  hm::PutLe32(out.data() + 4, uint32_t(s.recommended.size()));
  for (size_t i = 0; i < s.recommended.size(); ++i) hm::PutLe32(out.data() + 8 + i * 4, s.recommended[i]);
  return hm::WriteFileAtomic(s.recommendedPath, out.data(), out.size());
}

bool WriteCollection() {
  Store& s = g_store;
  if (!s.Initialised()) return false;
  return WriteWholeList(s.collectionPath, kMagicCollection, {}, s.collection, kCollectionRecordSize);
}

// Refusing while blocked protects the list on disk, which still belongs to the container that
// could not be used.
bool WriteLocalList() {
  Store& s = g_store;
  if (!s.Initialised() || s.localBlocked) return false;
  return WriteWholeList(s.localListPath, kMagicLocalList, {}, s.locals, kLocalRecordSize);
}

// Removes a block by moving everything behind it forward, then updates the end stored at byte 12,
// cuts the file and lowers the offsets of later blobs. Cutting 500 bytes at 5,000 from a file of
// 10,000 moves 4,500 bytes, ends the file at 9,500 and turns offset 6,000 into 5,500.
bool CutDataBlock(StoreFile& file, uint32_t offset, uint32_t length) {
  if (length == 0) return true;
  // A block that is not inside the blob area is left alone rather than cutting other blobs.
  int64_t size = file.Size();
  if (offset < kLocalDataHeader || size < 0 || uint64_t(offset) + length > uint64_t(size)) return false;
  const size_t step = std::min<uint32_t>(length, 4096);
  std::vector<uint8_t> buf(step);
  uint64_t moved = 0;
  bool ok = true;
  for (;;) {
    size_t n = file.ReadAt(uint64_t(offset) + length + moved, buf.data(), step);
    if (n && !file.WriteAt(uint64_t(offset) + moved, buf.data(), n)) {
      ok = false;
      break;
    }
    moved += n;
    // A short read marks the end of the file. If the tail is an exact multiple of the step, one
    // more read returns 0 and ends the loop.
    if (n < step) break;
  }
  uint64_t end = uint64_t(offset) + moved;
  ok = file.WriteU32(12, uint32_t(end)) && ok;
  ok = file.Truncate(end) && ok;
  for (LocalRecord& r : g_store.locals) {
    // Changes the records in memory only; the list file is not written here. The record of the cut
    // block itself keeps its offset.
    if (r.dataOffset > offset) r.dataOffset -= length;
  }
  return ok;
}

// Overwrites the slot at offset when it lies inside the file and appends otherwise; offset is
// updated only on success. The old slot's length is not compared, so a replacement must not be
// larger than the record it replaces.
bool PlaceRecord(StoreFile& file, const char* magic, uint32_t& offset, const uint8_t* data, size_t size) {
  int64_t fileSize = file.Size();
  if (fileSize < 0) return false;
  // A new container gets its magic first, so the first record lands at 4 and offset 0 stays free
  // to mean that there is none.
  if (fileSize < 4) {
    if (!file.WriteAt(0, magic, 4)) return false;
    fileSize = 4;
  }
  uint64_t at = (offset >= 4 && int64_t(offset) < fileSize) ? offset : uint64_t(fileSize);
  // Offsets are stored in 32 bits, so the end of a record may not pass that limit.
  if (at + size > 0xFFFFFFFFull) return false;
  if (!file.WriteAt(at, data, size)) return false;
  offset = uint32_t(at);
  return true;
}

void InitializeStore(int clientType, const char* baseFolder) {
  Store& s = g_store;
  if (s.Initialised()) return;
  if (!baseFolder || !*baseFolder) {
    DebugTrace("Stylvault: no base folder\n");
    return;
  }
  UnmapAll();
  s = Store{};
  s.clientType = clientType;
  s.profile = WithSlash(baseFolder) + "profile/";
  s.catalogueDir = s.profile + "vu_rora/";
  s.infoDir = s.profile + "ml_bursa/";
  s.dataDir = s.profile + "sf_lyres/";
  s.recommendedPath = s.catalogueDir + "plc.dar";
  s.collectionPath = s.catalogueDir + "col.daj";
  for (const std::string* dir : {&s.profile, &s.catalogueDir, &s.infoDir, &s.dataDir}) {
    // A folder that cannot be made is only traced, and start-up goes on with the lists it can
    // read.
    if (!hm::MakeFolders(*dir)) DebugTrace("create folder %s failed, errno=%d\n", dir->c_str(), errno);
  }
  s.localListPath = s.catalogueDir + "lidloc.uew";
  s.shareListPath = s.catalogueDir + "lidshr.lux";
  s.cataloguePath = s.catalogueDir + "uflid.jst";

  LoadCatalogue();
  // With no catalogue records there are no ranges to clear and no ids to check the recommended
  // list against.
  if (!s.catalogue.empty()) {
    auto nextId = [&](uint64_t from) -> uint64_t {
      if (from > 0xFFFFFFFFull) return from;
      size_t i = FindCatalogue(uint32_t(from));
      return i < s.catalogue.size() ? s.catalogue[i].id : from;
    };
    CheckContainers(0xFFFF, kMagicInfo, [&](uint32_t n) { return s.InfoContainer(n); }, PurgeInfoRange,
                    nextId, kInfoIdsPerContainer);
    CheckContainers(0xFFFFF, kMagicData, [&](uint32_t n) { return s.DataContainer(n); }, PurgeDataRange,
                    nextId, kDataIdsPerContainer);
    LoadRecommended();
  }
  // The other lists are loaded whatever became of the catalogue, so that later writes of
  // their files keep what they hold.
  LoadShares();
  LoadLocals();
  // Runs last because it drops entries it cannot find in the catalogue or among the local styles,
  // and saves the result.
  LoadCollection();
}

void ReleaseStore() {
  Store& s = g_store;
  // Both lists must be written before the reset, since the records, paths and marks all live in
  // the Store that is then replaced.
  WriteCatalogueList();
  WriteShareList();
  UnmapAll();
  s = Store{};
  DebugTrace("Stylvault released.\n");
}

}  // namespace stylvault
