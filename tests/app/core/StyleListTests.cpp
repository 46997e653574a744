// The style lists, filled by a stand-in composition library: the lists and their views, the
// store growing between the count and the fill, the look-up cache, the removal of a local
// style with what was made from it, and the packing of a local style's table.
#include <cstring>

#include "Bytes.h"
#include "CoreFixture.h"

namespace {

using namespace core;

// ---- The stand-in library: a style store per list ----
struct StoreStyle {
  int32_t kind, id;
  uint8_t tag;  // the information record's first byte
};
std::vector<StoreStyle> g_store, g_shared, g_local;
std::vector<StyleRef> g_collection;
std::vector<int32_t> g_recommended;
int g_grow = 0;         // styles the store gains between the count and the fill
bool g_overstate = false;  // the fill answers more records than it was given
bool g_storeFails = false;
std::vector<int> g_deletedTemp;

int GetStyleInfos(int list, int, tagProStyle* array, int* count) {
  std::vector<StoreStyle>* src = list == 1 ? &g_store : list == 2 ? &g_local : list == 3 ? &g_shared : nullptr;
  if (!src || (list == 1 && g_storeFails)) return -1;
  if (!array) {
    *count = int(src->size());
    return 0;
  }
  for (int i = 0; i < g_grow; ++i) src->push_back({src->empty() ? 0 : src->back().kind, 9000 + i, 0x77});
  int n = std::min<int>(*count, int(src->size()));
  for (int i = 0; i < n; ++i) {
    if (list != 1) array[i].kind = (*src)[size_t(i)].kind;
    array[i].id = (*src)[size_t(i)].id;
    array[i].info[0] = (*src)[size_t(i)].tag;
  }
  *count = g_overstate ? int(src->size()) : n;
  return 0;
}
int GetCollectionIDs(int, int* count, StyleRef* array) {
  if (!array) {
    *count = int(g_collection.size());
    return 0;
  }
  int n = std::min<int>(*count, int(g_collection.size()));
  std::copy(g_collection.begin(), g_collection.begin() + n, array);
  *count = n;
  return 0;
}
int GetStyleRecomIDs(int, int32_t* ids, int* count) {
  int n = std::min<int>(*count, int(g_recommended.size()));
  std::copy(g_recommended.begin(), g_recommended.begin() + n, ids);
  *count = n;
  return 0;
}
int DeleteTempStyle(int id) {
  g_deletedTemp.push_back(id);
  return 0;
}

class StyleListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::CM_GetStyleInfos = GetStyleInfos;
    core::CM_GetCollectionIDs = GetCollectionIDs;
    core::CM_GetStyleRecomIDs = GetStyleRecomIDs;
    core::CM_DeleteTempStyle = DeleteTempStyle;
    g_store = {{0, 1, 1}, {0, 2, 2}, {0, 7, 7}};
    g_shared = {{1, 7, 17}, {1, 8, 18}};
    g_local = {{1600000000, 7, 27}, {5, 7, 57}};
    g_collection = {{0, 2}, {1, 8}, {5, 7}, {0, 99}};
    g_recommended = {7, 1, 42};
    g_grow = 0;
    g_overstate = g_storeFails = false;
    g_deletedTemp.clear();
  }
  void TearDown() override {
    ClearStyleCatalog();
    core::CM_GetStyleInfos = nullptr;
    core::CM_GetCollectionIDs = nullptr;
    core::CM_GetStyleRecomIDs = nullptr;
    core::CM_DeleteTempStyle = nullptr;
  }
  static std::vector<int32_t> Ids(const std::vector<tagProStyle*>& list) {
    std::vector<int32_t> ids;
    for (const tagProStyle* p : list) ids.push_back(p->id);
    return ids;
  }
};

TEST_F(StyleListTest, TheCatalogFillsEveryListAndItsViews) {
  CurrentStyleItem = reinterpret_cast<TStyleItem*>(this);  // any tree: a reload drops it
  LoadStyleCatalog();
  EXPECT_EQ(CurrentStyleItem, nullptr);
  EXPECT_EQ(Ids(StoreStyles), (std::vector<int32_t>{1, 2, 7}));
  EXPECT_EQ(Ids(SharedStyles), (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(Ids(LocalStyles), (std::vector<int32_t>{7, 7}));
  EXPECT_EQ(LocalStyles[1]->kind, 5);
  EXPECT_EQ(StoreStyles[2]->info[0], 7);
  EXPECT_EQ(SharedStyles[0]->info[0], 17);
  EXPECT_EQ(Ids(CollectedStyles), (std::vector<int32_t>{2, 8, 7}));  // in load order
  EXPECT_EQ(CollectedStyles[2], LocalStyles[1]);
  EXPECT_EQ(Ids(RecomStyles), (std::vector<int32_t>{1, 7}));
  EXPECT_TRUE(IsCollectedStyle(5, 7));
  EXPECT_FALSE(IsCollectedStyle(0, 7));
  EXPECT_FALSE(IsCollectedStyle(0, 99));  // collected, but not in the store for this meter
}

TEST_F(StyleListTest, WhatTheStoreGainsAfterTheCountIsNotListedAndNoRecordIsWrittenPastTheFill) {
  g_grow = 3;
  LoadStyleCatalog();
  EXPECT_EQ(Ids(StoreStyles), (std::vector<int32_t>{1, 2, 7}));
  ClearStyleCatalog();
  g_store.resize(3);
  g_shared.resize(2);
  g_local.resize(2);
  g_grow = 2;
  g_overstate = true;  // a library that answers more than it was given room for
  LoadStyleCatalog();
  EXPECT_EQ(StoreStyles.size(), 3u);
  EXPECT_EQ(SharedStyles.size(), 2u);
}

TEST_F(StyleListTest, WithoutPublishedStylesNoListIsFilled) {
  g_storeFails = true;
  LoadStyleCatalog();
  EXPECT_TRUE(StoreStyles.empty());
  EXPECT_TRUE(SharedStyles.empty());
  EXPECT_TRUE(LocalStyles.empty());
  g_storeFails = false;
  g_store.clear();
  LoadStyleCatalog();
  EXPECT_TRUE(LocalStyles.empty());
  // Only the shared list empty: the local one still fills.
  g_store = {{0, 1, 1}};
  g_shared.clear();
  LoadStyleCatalog();
  EXPECT_TRUE(SharedStyles.empty());
  EXPECT_EQ(LocalStyles.size(), 2u);
}

TEST_F(StyleListTest, FindStyleLooksInTheCacheThenTheOwningList) {
  LoadStyleCatalog();
  EXPECT_EQ(FindStyle(0, 0), nullptr);
  EXPECT_EQ(FindStyle(5, 7), LocalStyles[1]);
  EXPECT_EQ(FindStyle(0, 7), StoreStyles[2]);
  EXPECT_EQ(FindStyle(1, 7), SharedStyles[0]);
  EXPECT_EQ(FindStyle(6, 7), nullptr);
  EXPECT_EQ(StyleCache.size(), 3u);
  // A look-up of a cached style leaves the cache as it is.
  std::vector<tagProStyle*> before = StyleCache;
  EXPECT_EQ(FindStyle(5, 7), LocalStyles[1]);
  EXPECT_EQ(StyleCache, before);
  // After 33 different look-ups the first is no longer cached.
  ClearStyleCatalog();
  g_store.clear();
  for (int i = 1; i <= 40; ++i) g_store.push_back({0, i, uint8_t(i)});
  LoadStyleCatalog();
  for (int i = 1; i <= 33; ++i) ASSERT_NE(FindStyle(0, i), nullptr);
  EXPECT_EQ(StyleCache.size(), kStyleCacheSize);
  EXPECT_EQ(StyleCache.front()->id, 2);
  EXPECT_EQ(FindStyle(0, 1), StoreStyles[0]);
  EXPECT_EQ(StyleCache.back()->id, 1);
}

TEST_F(StyleListTest, TemporaryStylesGoButTheUnnumberedOneStays) {
  TempStyles.push_back(NewProStyle(-1, 0, CM_LOCAL_INFO_SIZE));
  TempStyles.push_back(NewProStyle(-1, 3, CM_LOCAL_INFO_SIZE));
  TempStyles.push_back(NewProStyle(-1, 4, CM_LOCAL_INFO_SIZE));
  ASSERT_NE(FindStyle(-1, 4), nullptr);
  DeleteTempStyles();
  EXPECT_EQ(g_deletedTemp, (std::vector<int>{4, 3}));
  EXPECT_EQ(Ids(TempStyles), (std::vector<int32_t>{0}));
  EXPECT_TRUE(StyleCache.empty());
}

// ---- A local style's table ----
constexpr size_t kCounts = 44, kSlotBytes = 48, kTable = 96;
uint8_t* Entry(uint8_t* info, int kind, int slot, int e) { return info + kTable + size_t(kind) * 1536 + size_t(slot) * 192 + size_t(e) * 12; }
void SetEntry(uint8_t* info, int kind, int slot, int e, int32_t srcKind, int32_t srcId, uint8_t extra = 0) {
  uint8_t* p = Entry(info, kind, slot, e);
  hm::PutLe32(p, uint32_t(srcKind));
  hm::PutLe32(p + 4, uint32_t(srcId));
  p[8] = extra;
}
int32_t IdAt(uint8_t* info, int kind, int slot, int e) { return int32_t(hm::GetLe32(Entry(info, kind, slot, e) + 4)); }

TEST_F(StyleListTest, RemovingStylePartsPacksWhatIsLeft) {
  std::vector<uint8_t> info(CM_LOCAL_INFO_SIZE, 0);
  uint8_t* p = info.data();
  const int32_t A = 1600000001;
  p[kCounts + 0] = 3;     // accompaniment: slots 0-2
  p[kCounts + 2] = 0x12;  // intros: 2 major (slots 0-1), 1 minor (slot 4)
  SetEntry(p, 0, 0, 0, A, 1);            // slot 0: only A's part -> goes
  SetEntry(p, 0, 1, 0, A, 1);            // slot 1: A's, then its own
  SetEntry(p, 0, 1, 1, 0, 50, 0x33);
  SetEntry(p, 0, 2, 0, 0, 51);
  SetEntry(p, 2, 0, 0, A, 1);            // intro 0 only A: goes
  SetEntry(p, 2, 1, 0, 1, 60);
  p[kSlotBytes + 1] = 0x41;              // intro slot 1's byte moves with it
  SetEntry(p, 2, 4, 0, 0, 70);
  p[kSlotBytes + 4] = 0x44;
  EXPECT_EQ(RemoveStyleParts(p, 5, 5), 0);  // nothing of (5, 5)
  EXPECT_EQ(RemoveStyleParts(p, A, 1), 1);
  EXPECT_EQ(p[kCounts + 0], 2);
  EXPECT_EQ(IdAt(p, 0, 0, 0), 50);
  EXPECT_EQ(Entry(p, 0, 0, 0)[8], 0x33);
  EXPECT_EQ(IdAt(p, 0, 1, 0), 51);
  EXPECT_EQ(IdAt(p, 0, 2, 0), 0);
  EXPECT_EQ(p[kCounts + 2], 0x11);
  EXPECT_EQ(IdAt(p, 2, 0, 0), 60);
  EXPECT_EQ(p[kSlotBytes + 0], 0x41);
  EXPECT_EQ(IdAt(p, 2, 4, 0), 70);
  EXPECT_EQ(p[kSlotBytes + 4], 0x44);
  // A style made only of another's parts has none left.
  std::vector<uint8_t> only(CM_LOCAL_INFO_SIZE, 0);
  only[kCounts + 1] = 1;
  SetEntry(only.data(), 1, 0, 3, A, 1);
  EXPECT_EQ(RemoveStyleParts(only.data(), A, 1), -1);
  EXPECT_EQ(IdAt(only.data(), 1, 0, 3), 0);
  EXPECT_EQ(only[kCounts + 1], 1);  // only the entries are emptied then
  // Counts beyond the slots (the record came from a file) are held to them.
  std::vector<uint8_t> wild(CM_LOCAL_INFO_SIZE, 0);
  wild[kCounts + 0] = 0x0F;
  wild[kCounts + 3] = 0xFF;
  SetEntry(wild.data(), 0, 7, 15, A, 1);
  SetEntry(wild.data(), 3, 7, 15, A, 1);
  SetEntry(wild.data(), 3, 3, 0, 0, 80);
  EXPECT_EQ(RemoveStyleParts(wild.data(), A, 1), 1);
  EXPECT_EQ(wild[kCounts + 0], 0);
  EXPECT_EQ(wild[kCounts + 3], 0x01);
  EXPECT_EQ(IdAt(wild.data(), 3, 0, 0), 80);
}

TEST_F(StyleListTest, RemovingALocalStyleTakesWhatWasMadeOnlyFromItAlong) {
  const int32_t kindA = 1600000001, kindB = 1600000002, kindC = 1600000003;
  g_local = {{kindA, 1, 0}, {kindB, 2, 0}, {kindC, 3, 0}};
  g_collection = {{kindB, 2}, {kindC, 3}};
  LoadStyleCatalog();
  ASSERT_EQ(LocalStyles.size(), 3u);
  uint8_t* b = LocalStyles[1]->info;  // B: only A's parts
  b[kCounts] = 1;
  SetEntry(b, 0, 0, 0, kindA, 1);
  uint8_t* c = LocalStyles[2]->info;  // C: A's part and one of its own
  c[kCounts] = 2;
  SetEntry(c, 0, 0, 0, kindA, 1);
  SetEntry(c, 0, 1, 0, 0, 2);
  ASSERT_NE(FindStyle(kindB, 2), nullptr);
  RemoveStyle(kindA, 1);
  EXPECT_EQ(Ids(LocalStyles), (std::vector<int32_t>{3}));
  EXPECT_EQ(LocalStyles[0]->info[kCounts], 1);
  EXPECT_EQ(IdAt(LocalStyles[0]->info, 0, 0, 0), 2);
  EXPECT_EQ(FindStyle(kindB, 2), nullptr);
  EXPECT_EQ(Ids(CollectedStyles), (std::vector<int32_t>{3}));
  for (const tagProStyle* s : StyleCache) EXPECT_NE(s->kind, kindB);
  // A published style leaves the recommended view too; (0, 0) changes nothing.
  RemoveStyle(0, 7);
  EXPECT_EQ(Ids(StoreStyles), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Ids(RecomStyles), (std::vector<int32_t>{1}));
  RemoveStyle(0, 0);
  EXPECT_EQ(StoreStyles.size(), 2u);
  RemoveStyle(1, 8);
  EXPECT_EQ(Ids(SharedStyles), (std::vector<int32_t>{7}));
}

}  // namespace
