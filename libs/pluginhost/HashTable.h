// A small chained hash table: key -> one pointer-sized value, null meaning "absent". Every
// element is also on one list, so users walk all entries in one pass. No lock of its own.
#pragma once
#include <cstdint>

namespace plugvane {

enum HashKeyClass : uint8_t {
  HASH_KEY_INT = 1,      // the integer passed as key length; the key pointer is ignored
  HASH_KEY_POINTER = 2,  // the key pointer's value
  HASH_KEY_STRING = 3,   // text, compared without regard to the case of A-Z
  HASH_KEY_BINARY = 4,   // bytes
};

struct HashElement {
  HashElement* next;
  HashElement* prev;
  void* data;
  const void* key;
  int32_t keyLength;
};

struct HashBucket {
  uint32_t count;
  HashElement* first;
};

struct HashTable {
  uint8_t keyClass;
  uint8_t copyKey;
  uint32_t count;
  HashElement* head;
  uint32_t bucketCount;  // 0 or a power of two
  HashBucket* buckets;
};

void HashInit(HashTable* table, HashKeyClass keyClass, bool copyKey);
void HashClear(HashTable* table);
void* HashFind(const HashTable* table, const void* key, int32_t keyLength);
// Answers the previous data of the key (null for a new key). Null data removes the key. When
// memory fails the data passed in is answered and the table is unchanged.
void* HashInsert(HashTable* table, const void* key, int32_t keyLength, void* data);
bool HashRehash(HashTable* table, uint32_t bucketCount);

uint32_t IntHash(const void* key, int32_t keyLength);
uint32_t PtrHash(const void* key, int32_t keyLength);
uint32_t StrHash(const void* key, int32_t keyLength);
uint32_t BinHash(const void* key, int32_t keyLength);
bool IntCompare(const HashElement* e, const void* key, int32_t keyLength);
bool PtrCompare(const HashElement* e, const void* key, int32_t keyLength);
bool StrCompare(const HashElement* e, const void* key, int32_t keyLength);
bool BinCompare(const HashElement* e, const void* key, int32_t keyLength);

// Integer-keyed helpers. The lookup is spelt out here: the block path makes one per block.
inline void* HashFindInt(const HashTable* t, int32_t k) {
  if (t->keyClass != HASH_KEY_INT) return HashFind(t, nullptr, k);
  if (!t->bucketCount) return nullptr;
  const HashBucket& b = t->buckets[uint32_t(k ^ (k >> 8) ^ int32_t(uint32_t(k) << 8)) & (t->bucketCount - 1)];
  HashElement* e = b.first;
  for (uint32_t i = 0; i < b.count && e; ++i, e = e->next)
    if (e->keyLength == k) return e->data;
  return nullptr;
}
inline void* HashInsertInt(HashTable* t, int32_t k, void* d) { return HashInsert(t, nullptr, k, d); }

}  // namespace plugvane
