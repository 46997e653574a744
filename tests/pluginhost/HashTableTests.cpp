/*
 * Checks the hash table through its functions and its visible fields: growth, replacement,
 * removal, the kinds of key, and walking the element list. Each test picks a key kind in HashInit,
 * inserts small numbers dressed up as pointers, and ends with HashClear. The numbers are only
 * compared, never followed, so they need not be real addresses. Null cannot be stored as data,
 * because inserting null removes the key.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "HashTable.h"

using namespace plugvane;

namespace {

void* V(uintptr_t v) { return reinterpret_cast<void*>(v); }

TEST(HashTable, FirstKeyMakesEightBucketsAndTheNinthDoubles) {
  HashTable t;
  HashInit(&t, HASH_KEY_INT, false);
  EXPECT_EQ(t.bucketCount, 0u);
  EXPECT_EQ(HashFindInt(&t, 1), nullptr);
  // Buckets are made by the first insertion, not by HashInit, so the lookup above ran on a table
  // with none.
  HashInsertInt(&t, 1, V(11));
  EXPECT_EQ(t.bucketCount, 8u);
  for (int k = 2; k <= 8; ++k) HashInsertInt(&t, k, V(k * 10));
  EXPECT_EQ(t.bucketCount, 8u);
  HashInsertInt(&t, 9, V(90));
  EXPECT_EQ(t.bucketCount, 16u);
  EXPECT_EQ(HashFindInt(&t, 1), V(11));
  // Keys put in before the doubling must still be found after it.
  for (int k = 2; k <= 9; ++k) EXPECT_EQ(HashFindInt(&t, k), V(k * 10)) << k;
  HashClear(&t);
  EXPECT_EQ(t.count, 0u);
  EXPECT_EQ(HashFindInt(&t, 1), nullptr);
}

TEST(HashTable, ReplaceAndRemoveAnswerTheOldData) {
  HashTable t;
  HashInit(&t, HASH_KEY_INT, false);
  EXPECT_EQ(HashInsertInt(&t, 5, V(1)), nullptr);
  EXPECT_EQ(HashInsertInt(&t, 5, V(2)), V(1));
  EXPECT_EQ(t.count, 1u);
  EXPECT_EQ(HashInsertInt(&t, 5, nullptr), V(2));
  EXPECT_EQ(t.count, 0u);
  // Removing a key that is absent answers null and leaves the count alone.
  EXPECT_EQ(HashInsertInt(&t, 5, nullptr), nullptr);
  EXPECT_EQ(HashInsertInt(&t, 6, nullptr), nullptr);
  EXPECT_EQ(t.count, 0u);
  HashClear(&t);
}

TEST(HashTable, IntegerHashesSpreadCounterIds) {
  // The two keys differ by 256, so a hash that used only the low byte would give them the same
  // value.
  EXPECT_NE(IntHash(nullptr, 1), IntHash(nullptr, 257));
  HashTable t;
  HashInit(&t, HASH_KEY_INT, false);
  for (int k = 1; k <= 64; ++k) HashInsertInt(&t, k, V(k));
  std::set<uint32_t> used;
  for (uint32_t b = 0; b < t.bucketCount; ++b)
    if (t.buckets[b].count) used.insert(b);
  EXPECT_EQ(t.bucketCount, 64u);
  EXPECT_GT(used.size(), 40u);
  HashClear(&t);
}

TEST(HashTable, TextKeysIgnoreCaseButNotLength) {
  HashTable t;
  HashInit(&t, HASH_KEY_STRING, true);
  char key[] = "Reverb";
  HashInsert(&t, key, 0, V(1));
  key[0] = 'X';  // the table keeps its own copy
  EXPECT_EQ(HashFind(&t, "REVERB", 0), V(1));
  // Length 0 has the table measure the text; 6 gives the length of "reverb" outright. Both must
  // reach the same entry.
  EXPECT_EQ(HashFind(&t, "reverb", 6), V(1));
  EXPECT_EQ(HashFind(&t, "Reverbs", 0), nullptr);
  HashInsert(&t, "Reverbs", 0, V(2));
  EXPECT_EQ(t.count, 2u);
  EXPECT_EQ(StrHash("ABC", 0), StrHash("abc", 3));
  HashClear(&t);
}

TEST(HashTable, BinaryAndPointerKeys) {
  HashTable b;
  HashInit(&b, HASH_KEY_BINARY, true);
  const char k1[] = {1, 2, 3}, k2[] = {1, 2, 4};
  HashInsert(&b, k1, 3, V(1));
  EXPECT_EQ(HashFind(&b, k1, 3), V(1));
  EXPECT_EQ(HashFind(&b, k2, 3), nullptr);
  EXPECT_EQ(HashFind(&b, k1, 2), nullptr);
  EXPECT_EQ(BinHash(k1, 0), 0u);
  HashClear(&b);
  HashTable p;
  HashInit(&p, HASH_KEY_POINTER, true);
  // Copying was asked for, but a pointer key is its own value, so the flag is cleared.
  EXPECT_EQ(p.copyKey, 0);
  int a = 0, c = 0;
  HashInsert(&p, &a, 0, V(7));
  EXPECT_EQ(HashFind(&p, &a, 0), V(7));
  EXPECT_EQ(HashFind(&p, &c, 0), nullptr);
  HashClear(&p);
}

TEST(HashTable, WalkAfterRemovalsVisitsEachRemainingKeyOnce) {
  HashTable t;
  HashInit(&t, HASH_KEY_INT, false);
  for (int k = 1; k <= 40; ++k) HashInsertInt(&t, k, V(k));
  // Removes 1, 4, 7 and so on up to 40: 14 keys go and 26 stay.
  for (int k = 1; k <= 40; k += 3) HashInsertInt(&t, k, nullptr);
  std::multiset<int> seen;
  // An integer key is kept in keyLength. The multiset would show an element visited twice, which a
  // plain set would hide.
  for (HashElement* e = t.head; e; e = e->next) seen.insert(e->keyLength);
  std::multiset<int> want;
  for (int k = 1; k <= 40; ++k)
    if ((k - 1) % 3 != 0) want.insert(k);
  EXPECT_EQ(seen, want);
  EXPECT_EQ(t.count, want.size());
  for (int k : want) EXPECT_EQ(HashFindInt(&t, k), V(k));
  HashClear(&t);
}

}  // namespace
