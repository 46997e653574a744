// The style store's state and the operations its exports share. Everything here runs under
// the store lock taken by the exports.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "StoreFile.h"
#include "Stylvault.h"

namespace stylvault {

// ---- File records -----------------------------------------------------------------------

constexpr size_t kCatalogueRecordSize = 28;
constexpr size_t kShareRecordSize = 16;
constexpr size_t kLocalRecordSize = 28;
constexpr size_t kCollectionRecordSize = 12;
constexpr size_t kOldLocalInfoSize = 6208;
constexpr uint32_t kInfoIdsPerContainer = 65536;  // id >> 16
constexpr uint32_t kDataIdsPerContainer = 4096;   // id >> 12
constexpr uint32_t kLocalDataHeader = 16;

struct CatalogueRecord {
  uint32_t id = 0;
  uint16_t meter = 0;
  int16_t status = 0;
  int16_t score = 0;
  uint16_t extra = 0;
  uint32_t infoOffset = 0;
  uint32_t infoLength = 0;
  uint32_t dataOffset = 0;
  uint32_t dataLength = 0;
};

struct ShareRecord {
  uint32_t id = 0;
  int16_t listing = 0;
  uint16_t meter = 0;
  uint32_t infoOffset = 0;
  uint32_t infoLength = 0;
};

struct LocalRecord {
  uint32_t kind = 0;
  uint32_t id = 0;
  int32_t meter = 0;
  uint32_t infoOffset = 0;
  uint32_t infoLength = 0;
  uint32_t dataOffset = 0;
  uint32_t dataLength = 0;
  uint16_t Seq() const { return uint16_t(id & 0xFFFF); }
};

struct CollectionRecord {
  uint32_t kind = 0;
  uint32_t id = 0;
  uint32_t meter = 0;
};

void PutRecord(uint8_t* p, const CatalogueRecord& r);
void PutRecord(uint8_t* p, const ShareRecord& r);
void PutRecord(uint8_t* p, const LocalRecord& r);
void PutRecord(uint8_t* p, const CollectionRecord& r);
CatalogueRecord GetCatalogueRecord(const uint8_t* p);
ShareRecord GetShareRecord(const uint8_t* p);
LocalRecord GetLocalRecord(const uint8_t* p);
CollectionRecord GetCollectionRecord(const uint8_t* p);

// Magics: three letters and a version byte.
extern const char kMagicCatalogue[4];   // "IDL\x04"
extern const char kMagicRecommended[4]; // "SRF\x01"
extern const char kMagicCollection[4];  // "BSF\x01"
extern const char kMagicLocalList[4];   // "LOC\x01"
extern const char kMagicShareList[4];   // "SHR\x01"
extern const char kMagicInfo[4];        // "SIF\x03"
extern const char kMagicShareInfo[4];   // "SIS\x01"
extern const char kMagicLocalInfo[4];   // "SIL\x01"
extern const char kMagicData[4];        // "SDF\x01"
extern const char kMagicLocalData[4];   // "LDF\x01"

// ---- Texts of the information records -----------------------------------------------------

// Cuts a zero-terminated UTF-8 text so that it fits size - 1 bytes without splitting a
// character.
void CutUtf8(char* field, size_t size);
// Rotates every byte before the first zero: store hides the text on disk, read restores it.
void ScrambleText(uint8_t* field, size_t size, bool store);
// What storing a catalogue information record from the service does to it (in place).
void ConvertStyleInfo(uint8_t* info);
// The same for a shared-style record.
void ConvertShareInfo(uint8_t* record);
// Makes the texts of a stored record readable again.
void UnscrambleStyleInfo(uint8_t* info);
void UnscrambleShareInfo(uint8_t* record);

// ---- State -----------------------------------------------------------------------------

struct Store {
  int clientType = 0;
  std::string profile, catalogueDir, infoDir, dataDir;
  std::string cataloguePath, recommendedPath, collectionPath, localListPath, shareListPath;

  std::vector<CatalogueRecord> catalogue;  // by unsigned id
  uint32_t catalogueDate = 0;
  int catalogueChanged = -1;  // -1 up to date, else the first record to write
  std::vector<uint32_t> recommended, pending;  // catalogue ids

  std::vector<ShareRecord> shares;  // by unsigned id
  uint32_t shareDate = 0;
  int shareChanged = -1;

  std::vector<LocalRecord> locals;  // by sequence number
  // Set when the local information container could not be used safely this session; the
  // local files are then left as they are for the next start.
  bool localBlocked = false;

  std::vector<CollectionRecord> collection;  // in the order added

  int catalogueCount = 0;
  int withDataCount = 0;
  int sharedInfoCount = 0;

  bool Initialised() const { return !cataloguePath.empty(); }

  std::string InfoContainer(uint32_t n) const;
  std::string ShareContainer(uint32_t n) const;
  std::string DataContainer(uint32_t n) const;
  std::string LocalInfoPath() const { return infoDir + "lbd.lmd"; }
  std::string LocalDataPath() const { return dataDir + "smtd.dhy"; }
};

extern Store g_store;

// Index where the id is or would be inserted.
size_t FindCatalogue(uint32_t id);
size_t FindShare(uint32_t id);
size_t FindLocal(uint32_t id);  // by the low 16 bits
// Index of the record with exactly this id, or -1.
int CatalogueIndex(uint32_t id);
int ShareIndex(uint32_t id);
int LocalIndex(int32_t kind, int32_t id);
// The lowest sequence number not in use, from 1 (0x10000 when every one is taken).
uint32_t NextLocalSeq();
void MarkCatalogueChanged(int index);
void MarkShareChanged(int index);

bool WriteCatalogueList();
bool WriteShareList();
bool WriteRecommendedList();
bool WriteCollection();
bool WriteLocalList();
// Removes a blob from the local data file and lowers the offsets behind it.
bool CutDataBlock(StoreFile& file, uint32_t offset, uint32_t length);
// Places a record in an information or share container: over its earlier place when that lies
// inside the file, else at the end; an empty file first gets its magic.
bool PlaceRecord(StoreFile& file, const char* magic, uint32_t& offset, const uint8_t* data,
                 size_t size);

void InitializeStore(int clientType, const char* baseFolder);
void ReleaseStore();

}  // namespace stylvault
