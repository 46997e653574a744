/*
 * Keeps the song's style records in lists that own them and views that borrow the same pointers.
 * LoadStyleCatalog empties everything and refills the lists from the composition library, noting
 * collected and recommended records on the way; FindStyle then answers look-ups through a small
 * cache. No view may keep a deleted record: single removals take it out of the views first, a full
 * clear empties them right after. Local styles are built from parts of other styles, so removing
 * one style can also rewrite or remove the local styles that used it.
 */
#include "StyleLists.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Bytes.h"
#include "Globalunit.h"
#include "Project.h"

std::vector<tagProStyle*> StoreStyles, LocalStyles, SharedStyles, TempStyles;
std::vector<tagProStyle*> CollectedStyles, RecomStyles, StyleCache;

size_t InfoSizeOfKind(int32_t kind) {
  if (kind == STYLE_KIND_STORE) return CM_ORIGIN_INFO_SIZE;
  if (kind == STYLE_KIND_SHARED) return CM_SHARE_INFO_SIZE;
  return CM_LOCAL_INFO_SIZE;
}

tagProStyle* NewProStyle(int32_t kind, int32_t id, size_t infoSize) {
  auto* s = new tagProStyle{};
  s->kind = kind;
  s->id = id;
  if (infoSize) s->info = new uint8_t[infoSize]();
  return s;
}

void DeleteProStyle(tagProStyle* style) {
  if (!style) return;
  delete[] style->info;
  delete style;
}

namespace {

// Takes p out of the three views (first entry of each).
void LeaveViews(tagProStyle* p) {
  for (auto* view : {&StyleCache, &CollectedStyles, &RecomStyles}) {
    auto it = std::find(view->begin(), view->end(), p);
    if (it != view->end()) view->erase(it);
  }
}

void DeleteAll(std::vector<tagProStyle*>& list) {
  for (tagProStyle* p : list) DeleteProStyle(p);
  list.clear();
}

// One owning list filled from the composition library: a count, then at most that many records.
bool FillList(int list, size_t infoSize, std::vector<tagProStyle*>& into, const std::vector<StyleRef>& collection,
              const int32_t* recom, int recomCount) {
  // The first call passes no buffer and only asks for the count. A missing function, an error or a
  // count of zero gives false, which for the published list ends the whole load.
  int n = 0;
  if (!CM_GetStyleInfos || CM_GetStyleInfos(list, SongMeter, nullptr, &n) != 0 || n <= 0) return false;
  std::vector<tagProStyle> records(static_cast<size_t>(n));
  std::unique_ptr<uint8_t[]> infos(new uint8_t[size_t(n) * infoSize]());
  for (int i = 0; i < n; ++i) records[size_t(i)].info = infos.get() + size_t(i) * infoSize;
  int filled = n;  // the store may have grown since the count: no more than that is filled
  if (CM_GetStyleInfos(list, SongMeter, records.data(), &filled) != 0) return false;
  filled = std::clamp(filled, 0, n);
  for (int i = 0; i < filled; ++i) {
    const tagProStyle& r = records[size_t(i)];
    tagProStyle* p = NewProStyle(r.kind, r.id, 0);
    // The shared block above is freed when this call ends, so each kept record gets its own copy.
    // It isn't zeroed first because the copy fills all infoSize bytes.
    p->info = new uint8_t[infoSize];
    std::memcpy(p->info, r.info, infoSize);
    into.push_back(p);
    for (const StyleRef& c : collection)
      if (c.kind == p->kind && c.id == p->id) {
        CollectedStyles.push_back(p);
        break;
      }
    if (recom)
      for (int k = 0; k < recomCount; ++k)
        if (recom[k] == p->id) {
          RecomStyles.push_back(p);
          break;
        }
  }
  return true;
}

}  // namespace

// The views hold dangling pointers from the first delete until they are cleared below, so no
// look-up may run in between.
void ClearStyleCatalog() {
  DeleteAll(StoreStyles);
  DeleteAll(SharedStyles);
  DeleteAll(LocalStyles);
  DeleteAll(TempStyles);
  CollectedStyles.clear();
  RecomStyles.clear();
  StyleCache.clear();
  // The styles restored from project files went with the temporary ones.
  model::ClearProjectRecords();
}

void LoadStyleCatalog() {
  ClearStyleCatalog();
  CurrentStyleItem = nullptr;
  std::vector<StyleRef> collection;
  int n = 0;
  if (CM_GetCollectionIDs && CM_GetCollectionIDs(SongMeter, &n, nullptr) >= 0 && n > 0) {
    collection.resize(size_t(n));
    int got = n;
    CM_GetCollectionIDs(SongMeter, &got, collection.data());
    collection.resize(size_t(std::clamp(got, 0, n)));
  }
  int32_t recom[kRecommendedMax] = {};
  // Goes in as the room in the array and comes back as the number filled; a failure makes it 0 and
  // nothing is marked as recommended.
  int recomCount = kRecommendedMax;
  if (!CM_GetStyleRecomIDs || CM_GetStyleRecomIDs(SongMeter, recom, &recomCount) != 0) recomCount = 0;
  recomCount = std::clamp(recomCount, 0, kRecommendedMax);
  // The published styles first: without them no other list is filled either.
  if (!FillList(1, CM_ORIGIN_INFO_SIZE, StoreStyles, collection, recom, recomCount)) {
    DebugPrint("获取风格失败");
    return;
  }
  // Published records keep kind 0 whatever the library wrote.
  for (tagProStyle* p : StoreStyles) p->kind = STYLE_KIND_STORE;
  FillList(3, CM_SHARE_INFO_SIZE, SharedStyles, collection, nullptr, 0);
  FillList(2, CM_LOCAL_INFO_SIZE, LocalStyles, collection, nullptr, 0);
}

void DeleteTempStyles() {
  // Runs from the end so that erasing doesn't shift entries still to be visited. Records with id 0
  // stay. The library is told the id before the record that holds it is freed.
  for (size_t i = TempStyles.size(); i-- > 0;) {
    tagProStyle* p = TempStyles[i];
    if (p->id == 0) continue;
    if (CM_DeleteTempStyle) CM_DeleteTempStyle(p->id);
    LeaveViews(p);
    DeleteProStyle(p);
    TempStyles.erase(TempStyles.begin() + long(i));
  }
}

tagProStyle* FindStyle(int32_t kind, int32_t id) {
  if (kind == 0 && id == 0) return nullptr;
  for (size_t i = StyleCache.size(); i-- > 0;)
    if (StyleCache[i]->kind == kind && StyleCache[i]->id == id) return StyleCache[i];
  // A kind that is not published, shared or temporary falls to the local list. That list can hold
  // more than one kind, so the kind is compared there too; in the others the id is enough.
  const std::vector<tagProStyle*>* list = &LocalStyles;
  bool byIdOnly = true;
  if (kind == STYLE_KIND_STORE) list = &StoreStyles;
  else if (kind == STYLE_KIND_SHARED) list = &SharedStyles;
  else if (kind == STYLE_KIND_TEMP) list = &TempStyles;
  else byIdOnly = false;
  for (tagProStyle* p : *list) {
    if (p->id != id || (!byIdOnly && p->kind != kind)) continue;
    StyleCache.push_back(p);
    // The 33rd entry pushes out the oldest. A cache hit doesn't move its record, so entries leave
    // in the order they came in.
    if (StyleCache.size() > kStyleCacheSize) StyleCache.erase(StyleCache.begin());
    return p;
  }
  return nullptr;
}

bool IsCollectedStyle(int32_t kind, int32_t id) {
  return std::any_of(CollectedStyles.begin(), CollectedStyles.end(),
                     [&](const tagProStyle* p) { return p->kind == kind && p->id == id; });
}

void RemoveStyle(int32_t kind, int32_t id) {
  if (kind == 0 && id == 0) return;
  auto leave = [&](std::vector<tagProStyle*>& view) {
    auto it = std::find_if(view.begin(), view.end(), [&](const tagProStyle* p) { return p->kind == kind && p->id == id; });
    if (it != view.end()) view.erase(it);
  };
  leave(StyleCache);
  leave(CollectedStyles);
  auto removeFirst = [&](std::vector<tagProStyle*>& list, bool fromRecom) {
    auto it = std::find_if(list.begin(), list.end(), [&](const tagProStyle* p) { return p->id == id; });
    if (it == list.end()) return;
    tagProStyle* p = *it;
    if (fromRecom) RecomStyles.erase(std::remove(RecomStyles.begin(), RecomStyles.end(), p), RecomStyles.end());
    // The views hold no pointer to a record that goes.
    LeaveViews(p);
    DeleteProStyle(p);
    list.erase(it);
  };
  if (kind == STYLE_KIND_STORE) return removeFirst(StoreStyles, true);
  if (kind == STYLE_KIND_SHARED) return removeFirst(SharedStyles, false);
  if (kind == STYLE_KIND_TEMP) return removeFirst(TempStyles, false);
  // A local record goes if it is the style itself, or if taking out the parts it borrowed from
  // that style leaves it with none; one that keeps parts is rewritten in place.
  for (size_t i = LocalStyles.size(); i-- > 0;) {
    tagProStyle* p = LocalStyles[i];
    bool drop = p->kind == kind && p->id == id;
    if (!drop && p->info) drop = RemoveStyleParts(p->info, kind, id) == -1;
    if (!drop) continue;
    LeaveViews(p);
    DeleteProStyle(p);
    LocalStyles.erase(LocalStyles.begin() + long(i));
  }
}

namespace {
// A local record has four count bytes at 44, sixteen slot bytes at 48, and from 96 four segment
// kinds of 8 slots with 16 entries of 12 bytes. That is 4 * 1,536 = 6,144 bytes, ending at 6,240,
// the record's size.
constexpr size_t kCounts = 44, kSlotBytes = 48, kTable = 96;
constexpr size_t kEntry = 12, kEntriesPerSlot = 16, kSlotSize = kEntry * kEntriesPerSlot, kKindSize = 8 * kSlotSize;

uint8_t* Entry(uint8_t* info, int segKind, int slot, int e) {
  return info + kTable + size_t(segKind) * kKindSize + size_t(slot) * kSlotSize + size_t(e) * kEntry;
}
bool EmptyEntry(const uint8_t* e) { return hm::GetLe32(e) == 0 && hm::GetLe32(e + 4) == 0; }

// The slot groups a segment kind's count byte names: first slot and how many, each bounded by
// the slots there are (records come from files).
struct Group {
  int first, count;
};
// Kinds 0 and 1 have one run of up to 8 slots. Kinds 2 and 3 have two runs of up to 4: a count
// byte of 0x32 names slots 0 and 1 by its low half and slots 4 to 6 by its high half.
void GroupsOf(const uint8_t* info, int segKind, Group out[2], int& groups) {
  uint8_t c = info[kCounts + size_t(segKind)];
  if (segKind < 2) {
    out[0] = {0, std::min(c & 0x0F, 8)};
    groups = 1;
  } else {
    out[0] = {0, std::min(c & 0x0F, 4)};
    out[1] = {4, std::min(c >> 4, 4)};
    groups = 2;
  }
}
}  // namespace

// Works in two passes: matching entries are blanked in place, then the rest is packed into a
// scratch record and copied back. On -1 the record is left with blanked entries and its old
// counts, and RemoveStyle deletes it.
int RemoveStyleParts(uint8_t* info, int32_t kind, int32_t id) {
  if (!info) return 0;
  bool matched = false;
  for (int k = 0; k < 4; ++k) {
    Group g[2];
    int groups;
    GroupsOf(info, k, g, groups);
    for (int gi = 0; gi < groups; ++gi)
      for (int slot = g[gi].first; slot < g[gi].first + g[gi].count; ++slot)
        for (int e = 0; e < int(kEntriesPerSlot); ++e) {
          uint8_t* p = Entry(info, k, slot, e);
          if (int32_t(hm::GetLe32(p)) == kind && int32_t(hm::GetLe32(p + 4)) == id) {
            hm::PutLe32(p, 0);
            hm::PutLe32(p + 4, 0);
            matched = true;
          }
        }
  }
  if (!matched) return 0;
  std::unique_ptr<uint8_t[]> work(new uint8_t[CM_LOCAL_INFO_SIZE]());
  bool kept = false;
  for (int k = 0; k < 4; ++k) {
    Group g[2];
    int groups;
    GroupsOf(info, k, g, groups);
    uint8_t counts[2] = {0, 0};
    for (int gi = 0; gi < groups; ++gi) {
      // Slots close up only within their own group, so the second group still starts at 4. If slot
      // 1 of slots 0 to 2 is emptied, slot 2 moves to 1 and the count falls from 3 to 2.
      int next = g[gi].first;
      for (int slot = g[gi].first; slot < g[gi].first + g[gi].count; ++slot) {
        int packed = 0;
        for (int e = 0; e < int(kEntriesPerSlot); ++e) {
          const uint8_t* p = Entry(info, k, slot, e);
          if (EmptyEntry(p)) continue;
          std::memcpy(Entry(work.get(), k, next, packed++), p, kEntry);
        }
        if (!packed) continue;
        // Only kinds 2 and 3 have a byte for each slot, and it must move together with its slot.
        if (k >= 2) work[kSlotBytes + size_t(k - 2) * 8 + size_t(next)] = info[kSlotBytes + size_t(k - 2) * 8 + size_t(slot)];
        ++next;
        ++counts[gi];
        kept = true;
      }
    }
    work[kCounts + size_t(k)] = uint8_t(counts[0] | (counts[1] << 4));
  }
  if (!kept) return -1;
  // Only the three rebuilt areas are copied back; all other bytes of the record stay. Slots past
  // the new counts become zero.
  std::memcpy(info + kTable, work.get() + kTable, 4 * kKindSize);
  std::memcpy(info + kCounts, work.get() + kCounts, 4);
  std::memcpy(info + kSlotBytes, work.get() + kSlotBytes, 16);
  return 1;
}

