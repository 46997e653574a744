/*
 * Maps keys to data pointers through a hash table whose elements all sit in one doubly linked
 * list. A bucket holds no chain of its own, only the first element of its run in that list and the
 * length of the run, so the elements of a bucket must stay adjacent. The key class selects a
 * matching pair of hash and compare functions. HashInsert adds, replaces and removes, and it
 * creates and grows the buckets through HashRehash. The data pointers belong to the caller and are
 * not freed here.
 */
#include "HashTable.h"

#include <cstdlib>
#include <cstring>

namespace plugvane {

namespace {

inline uint8_t Lower(uint8_t c) { return (c >= 'A' && c <= 'Z') ? uint8_t(c + 32) : c; }

// A length of zero or less means that the key is a terminated string to be measured.
int32_t TextLength(const void* key, int32_t keyLength) {
  if (keyLength > 0) return keyLength;
  return key ? int32_t(std::strlen(static_cast<const char*>(key))) : 0;
}

uint32_t Hash(const HashTable* t, const void* key, int32_t keyLength) {
  switch (t->keyClass) {
    case HASH_KEY_INT: return IntHash(key, keyLength);
    case HASH_KEY_POINTER: return PtrHash(key, keyLength);
    case HASH_KEY_STRING: return StrHash(key, keyLength);
    default: return BinHash(key, keyLength);
  }
}

bool Equal(const HashTable* t, const HashElement* e, const void* key, int32_t keyLength) {
  switch (t->keyClass) {
    case HASH_KEY_INT: return IntCompare(e, key, keyLength);
    case HASH_KEY_POINTER: return PtrCompare(e, key, keyLength);
    case HASH_KEY_STRING: return StrCompare(e, key, keyLength);
    default: return BinCompare(e, key, keyLength);
  }
}

HashElement* Lookup(const HashTable* t, const void* key, int32_t keyLength, uint32_t* bucketOut) {
  if (!t->bucketCount) return nullptr;
  // The bucket count is a power of two, so the mask acts as a remainder: with 8 buckets, hash 29
  // falls into 29 & 7 = 5.
  uint32_t b = Hash(t, key, keyLength) & (t->bucketCount - 1);
  if (bucketOut) *bucketOut = b;
  HashElement* e = t->buckets[b].first;
  // The count ends the walk, since next runs on into elements of other buckets.
  for (uint32_t i = 0; i < t->buckets[b].count && e; ++i, e = e->next)
    if (Equal(t, e, key, keyLength)) return e;
  return nullptr;
}

// Puts an unlinked element into its bucket: before the bucket's first element, or at the
// front of the list for an empty bucket.
void Place(HashTable* t, HashElement* e) {
  uint32_t b = Hash(t, e->key, e->keyLength) & (t->bucketCount - 1);
  HashBucket& bucket = t->buckets[b];
  if (bucket.first) {
    HashElement* at = bucket.first;
    e->next = at;
    e->prev = at->prev;
    // The run may start in the middle of the list, so the element before it must be relinked as
    // well.
    if (at->prev) at->prev->next = e; else t->head = e;
    at->prev = e;
  } else {
    e->prev = nullptr;
    e->next = t->head;
    if (t->head) t->head->prev = e;
    t->head = e;
  }
  bucket.first = e;
  bucket.count++;
}

// Without copyKey the key still belongs to the caller and must outlive its element.
void FreeKey(const HashTable* t, HashElement* e) {
  if (t->copyKey) std::free(const_cast<void*>(e->key));
}

}  // namespace

// An integer key travels in the length argument and the pointer is ignored. Key 1 hashes to 1 ^ 0
// ^ 256 = 257.
uint32_t IntHash(const void*, int32_t k) {
  return uint32_t(k ^ (k >> 8) ^ int32_t(uint32_t(k) << 8));
}

// Hashes the address itself, not what it points to, in line with PtrCompare.
uint32_t PtrHash(const void* key, int32_t) {
  uintptr_t p = reinterpret_cast<uintptr_t>(key);
  return uint32_t(p ^ (p >> 8) ^ (p << 8));
}

uint32_t StrHash(const void* key, int32_t keyLength) {
  int32_t n = TextLength(key, keyLength);
  const uint8_t* s = static_cast<const uint8_t*>(key);
  uint32_t h = 0;
  // Folding the case here keeps equal keys in one bucket, as StrCompare ignores case too: "ab" and
  // "AB" both give 97, then 776 ^ 97 ^ 98 = 779.
  for (int32_t i = 0; i < n; ++i) h = (h << 3) ^ h ^ Lower(s[i]);
  return h & 0x7FFFFFFF;
}

uint32_t BinHash(const void* key, int32_t keyLength) {
  if (keyLength <= 0 || !key) return 0;
  const int8_t* s = static_cast<const int8_t*>(key);
  uint32_t h = 0;
  for (int32_t i = 0; i < keyLength; ++i) h = (h << 3) ^ h ^ uint32_t(int32_t(s[i]));
  return h & 0x7FFFFFFF;
}

bool IntCompare(const HashElement* e, const void*, int32_t keyLength) { return e->keyLength == keyLength; }

bool PtrCompare(const HashElement* e, const void* key, int32_t) { return e->key == key; }

bool StrCompare(const HashElement* e, const void* key, int32_t keyLength) {
  int32_t n = TextLength(key, keyLength);
  if (e->keyLength != n) return false;
  const uint8_t* a = static_cast<const uint8_t*>(e->key);
  const uint8_t* b = static_cast<const uint8_t*>(key);
  for (int32_t i = 0; i < n; ++i) {
    // A zero byte inside the stored length counts as a mismatch.
    if (a[i] == 0) return false;
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool BinCompare(const HashElement* e, const void* key, int32_t keyLength) {
  if (e->keyLength != keyLength) return false;
  // Two empty keys are equal, and their pointers are not read.
  if (keyLength <= 0) return true;
  return std::memcmp(e->key, key, size_t(keyLength)) == 0;
}

// Overwrites the table without freeing anything, so a table in use needs HashClear first. Integer
// and pointer keys are held in the element itself, so copying is switched off for them.
void HashInit(HashTable* t, HashKeyClass keyClass, bool copyKey) {
  std::memset(t, 0, sizeof *t);
  t->keyClass = keyClass;
  t->copyKey = (keyClass == HASH_KEY_INT || keyClass == HASH_KEY_POINTER) ? 0 : (copyKey ? 1 : 0);
}

// Key class and copy mode survive, so the table can be filled again without HashInit.
void HashClear(HashTable* t) {
  for (HashElement* e = t->head; e;) {
    HashElement* next = e->next;
    FreeKey(t, e);
    std::free(e);
    e = next;
  }
  std::free(t->buckets);
  t->buckets = nullptr;
  t->bucketCount = 0;
  t->head = nullptr;
  t->count = 0;
}

// Null means absent, since HashInsert never stores null data.
void* HashFind(const HashTable* t, const void* key, int32_t keyLength) {
  HashElement* e = Lookup(t, key, keyLength, nullptr);
  return e ? e->data : nullptr;
}

// Refuses a size that is no power of two, on which the masks rely. The new array is allocated
// before the old one is freed, so a failure leaves the table intact.
bool HashRehash(HashTable* t, uint32_t n) {
  if (n == 0 || (n & (n - 1))) return false;
  HashBucket* fresh = static_cast<HashBucket*>(std::calloc(n, sizeof(HashBucket)));
  if (!fresh) return false;
  std::free(t->buckets);
  t->buckets = fresh;
  t->bucketCount = n;
  HashElement* e = t->head;
  t->head = nullptr;
  while (e) {
    // Place overwrites the links, so the successor is saved first.
    HashElement* next = e->next;
    Place(t, e);
    e = next;
  }
  return true;
}

// Returns the former data on replacing or removing, and null when a new key was added or there was
// nothing to remove. If memory runs out, it returns the data passed in. Null data removes the key.
void* HashInsert(HashTable* t, const void* key, int32_t keyLength, void* data) {
  uint32_t b = 0;
  HashElement* e = Lookup(t, key, keyLength, &b);
  if (e) {
    void* old = e->data;
    if (data) {
      // The element keeps its original key, so the pointer passed this time is not stored.
      e->data = data;
      return old;
    }
    HashBucket& bucket = t->buckets[b];
    // The next element belongs to this bucket only if the run has more than one.
    if (bucket.first == e) bucket.first = (bucket.count > 1) ? e->next : nullptr;
    bucket.count--;
    if (e->prev) e->prev->next = e->next; else t->head = e->next;
    if (e->next) e->next->prev = e->prev;
    FreeKey(t, e);
    std::free(e);
    t->count--;
    return old;
  }
  if (!data) return nullptr;
  e = static_cast<HashElement*>(std::calloc(1, sizeof(HashElement)));
  if (!e) return data;
  e->data = data;
  e->keyLength = keyLength;
  e->key = key;
  // The measured length is stored, because StrCompare and the copy below depend on it.
  if (t->keyClass == HASH_KEY_STRING) e->keyLength = TextLength(key, keyLength);
  if (t->copyKey && key) {
    size_t n = size_t(e->keyLength > 0 ? e->keyLength : 0);
    void* copy = std::malloc(n + 1);
    if (!copy) {
      std::free(e);
      return data;
    }
    std::memcpy(copy, key, n);
    static_cast<char*>(copy)[n] = 0;
    e->key = copy;
  }
  t->count++;
  if (!t->bucketCount && !HashRehash(t, 8)) {
    t->count--;
    FreeKey(t, e);
    std::free(e);
    return data;
  }
  // The ninth element grows 8 buckets to 16. The new element is not linked yet, so rehashing does
  // not see it and Place adds it exactly once. If growing fails, insertion goes on with longer
  // runs.
  if (t->count > t->bucketCount) HashRehash(t, t->bucketCount * 2);  // a failure keeps 8 per chain
  Place(t, e);
  return nullptr;
}

}  // namespace plugvane
