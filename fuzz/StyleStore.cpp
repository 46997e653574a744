// The style store's files under a profile folder (lists, information and data containers,
// local and shared styles, the collection), read by Stylvault at start-up, then queried and
// changed. The input: the client type byte, then files, each a name length byte, the name
// (folder/file within the profile), a 32-bit little-endian length and the bytes.
#include <algorithm>
#include <array>
#include <cctype>

#include "Bytes.h"
#include "FuzzTarget.h"
#include "StarterStyles.h"
#include "Stylvault.h"

namespace fuzz {

namespace {

const int kClientTypes[] = {0, 6, 7};
const char* const kFolders[] = {"vu_rora", "ml_bursa", "sf_lyres"};

std::string Base() { return ScratchPath("base"); }
std::string Profile() { return Base() + "/profile/"; }

bool NameAllowed(const std::string& name) {
  size_t slash = name.find('/');
  if (slash == std::string::npos || name.find('/', slash + 1) != std::string::npos || slash + 1 == name.size()) return false;
  bool folder = false;
  for (const char* f : kFolders) folder = folder || (std::strlen(f) == slash && name.compare(0, slash, f) == 0);
  if (!folder) return false;
  for (size_t i = slash + 1; i < name.size(); ++i) {
    char c = name[i];
    if (!(std::isalnum(uint8_t(c)) || c == '_' || (c == '.' && i > slash + 1))) return false;
  }
  return true;
}

// Every file of the profile as input entries.
Bytes Files() {
  hm::ByteWriter w;
  for (const char* folder : kFolders) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(Profile() + folder, ec)) {
      std::string name = std::string(folder) + "/" + entry.path().filename().string();
      Bytes body = ReadFile(entry.path().string());
      w.U8(uint8_t(name.size()));
      w.Bytes(name.data(), name.size());
      w.U32(uint32_t(body.size()));
      w.Bytes(body.data(), body.size());
    }
  }
  return w.data();
}

Bytes ShareRecord(int meter) {
  Bytes b(STYLE_SHARE_SIZE, 0);
  hm::PutLe16(b.data() + 8, uint16_t(meter));
  b[12] = 1;
  std::memcpy(b.data() + 64, "sharer", 6);
  std::memcpy(b.data() + 104, "共享风格", 12);
  return b;
}

// A local style of one part: segment 0 of catalogue style `from`, channel 0.
Bytes LocalRecord(int meter, int32_t from) {
  Bytes b(STYLE_LOCAL_SIZE, 0);
  hm::PutLe16(b.data(), 100);
  hm::PutLe16(b.data() + 2, uint16_t(meter));
  std::memcpy(b.data() + 4, "我的风格", 12);
  b[44] = 1;
  b[64] = 80;
  hm::PutLe32(b.data() + 96, 0);
  hm::PutLe32(b.data() + 100, uint32_t(from));
  b[105] = 0;
  b[106] = 0;
  b[107] = 100;
  return b;
}

// A starter style put into the catalogue as the service client does: entry, information record
// and, with data, the style data.
void StoreCatalogueStyle(const starter::StarterStyle& s, bool withData) {
  std::array<uint8_t, 12> rec = starter::CatalogueUpdateRecord(s);
  CatalogueUpdate u;
  std::memcpy(&u, rec.data(), sizeof u);
  int outCount = 0;
  int32_t outIds[1];
  SF_UpdateIDlist(1, &u, &outCount, outIds);
  std::array<uint8_t, starter::kInfoRecordSize> info = s.info;
  SF_UpdateDetail(int(s.id), info.data());
  if (withData) SF_UpdateData(int(s.id), int(s.blob.size()), s.blob.data());
}

// The starter catalogue stored, with its data, the recommended list, a shared style, a local
// style and a collection, as the service client and the program would leave them.
void FillStore(bool everything) {
  const auto& catalogue = starter::Catalogue();
  std::vector<int32_t> ids, recommended;
  for (const starter::StarterStyle& s : catalogue) {
    StoreCatalogueStyle(s, everything || s.id % 2);
    if (s.recommended) recommended.push_back(int32_t(s.id));
    ids.push_back(int32_t(s.id));
  }
  SF_SetUpdateDate(STYLE_DATE_CATALOGUE, 20240101);
  if (!everything) return;
  int n = 0;
  std::vector<int32_t> out(recommended.size() + 1);
  SF_UpdateRecomlist(int(recommended.size()), recommended.data(), &n, out.data());
  ShareUpdate share{9001, 1, 0};
  int32_t shareOut[1];
  SF_UpdateSharelist(1, &share, &n, shareOut);
  Bytes record = ShareRecord(0);
  SF_UpdateShare(9001, record.data());
  SF_SetUpdateDate(STYLE_DATE_SHARE, 20240102);
  Bytes local = LocalRecord(0, ids.front());
  tagProStyle style{STYLE_KIND_TEMP, 0, local.data()};
  Bytes data = catalogue.front().blob;
  SF_SaveLocalStyle(&style, int(data.size()), data.data());
  SF_AddStoreStyle(0, 0, ids.back());
  SF_AddStoreStyle(0, style.kind, style.id);
}

// Reads a list with room for up to 32 entries and the information buffers they need.
template <typename Query>
std::vector<tagProStyle> List(Query query, int meter, size_t infoSize) {
  static std::vector<uint8_t> buffers(32 * STYLE_LOCAL_SIZE);
  int count = 0;
  query(meter, &count, nullptr);
  count = std::clamp(count, 0, 32);
  std::vector<tagProStyle> list(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) list[size_t(i)].info = buffers.data() + size_t(i) * infoSize;
  query(meter, &count, list.data());
  list.resize(size_t(std::clamp(count, 0, int(list.size()))));
  return list;
}

}  // namespace

void Start() {}

void Seeds(SeedSink& out) {
  for (int variant = 0; variant < 3; ++variant) {
    FreshFolder(Base());
    SF_Initialize(kClientTypes[variant], Base().c_str());
    if (variant > 0) FillStore(variant == 2);
    SF_Release();
    out.Add(uint8_t(variant), Files());
  }
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz;
  if (size < 1 || size > (8 << 20)) return 0;
  FreshFolder(Base());
  for (const char* folder : kFolders) FreshFolder(Profile() + folder);
  hm::ByteReader r(data + 1, size - 1);
  while (r.Has(1)) {
    std::string name(r.U8(), '\0');
    if (!r.Bytes(name.data(), name.size())) break;
    uint32_t length = r.U32();
    if (!r.ok() || !r.Has(length)) break;
    if (NameAllowed(name)) WriteFile(Profile() + name, r.here(), length);
    r.Skip(length);
  }
  SF_Initialize(kClientTypes[data[0] % 3], Base().c_str());
  int a = 0, b = 0, c = 0, d = 0;
  SF_GetStyleNumsEx(&a, &b, &c, &d);
  SF_GetUpdateDate(STYLE_DATE_CATALOGUE);
  SF_GetAutoDownloadStyle(0);
  SF_GetAutoDownloadStyle(1);
  static std::vector<uint8_t> blob(STYLE_DATA_MAX);
  std::vector<tagProStyle> locals;
  for (int meter = 0; meter < 4; ++meter) {
    for (const tagProStyle& s : List(SF_GetOriginInfos, meter, STYLE_ORIGIN_SIZE)) {
      int length = STYLE_DATA_MAX;
      SF_GetData(s.kind, s.id, &length, blob.data());
    }
    for (const tagProStyle& s : List(SF_GetShareInfos, meter, STYLE_SHARE_SIZE)) {
      int length = STYLE_DATA_MAX;
      SF_GetData(s.kind, s.id, &length, blob.data());
    }
    for (const tagProStyle& s : List(SF_GetLocalInfos, meter, STYLE_LOCAL_SIZE)) {
      int length = STYLE_DATA_MAX;
      SF_GetData(s.kind, s.id, &length, blob.data());
      locals.push_back(s);
    }
    int32_t ids[64];
    int count = 64;
    SF_GetRecomIDs(meter, &count, ids);
    StyleRef refs[64];
    count = 64;
    SF_GetStoreIDs(0, meter, &count, refs);
  }
  // Changes over what was read: a catalogue entry with its data, a local style saved and one
  // deleted, the collection.
  static const starter::StarterStyle& first = starter::Catalogue().front();
  StoreCatalogueStyle(first, true);
  Bytes local = LocalRecord(1, int32_t(first.id));
  tagProStyle style{STYLE_KIND_TEMP, 0, local.data()};
  SF_SaveLocalStyle(&style, 16, first.blob.data());
  if (!locals.empty()) SF_DeleteLocalStyle(locals.front().kind, locals.front().id);
  SF_AddStoreStyle(0, 0, int(first.id));
  SF_DeleteStoreStyle(0, style.kind, style.id);
  SF_Release();
  return 0;
}
