/*
 * Loads the module under test into a table of function pointers, drives it on a temporary folder,
 * and writes and reads its files byte by byte. SF() binds the exports on first use and keeps them
 * for the life of the process. The record builders feed either the exports, through the fixture's
 * Add and Save methods, or list and container files planted with WriteAll before Init. The store
 * is one per process and shared by the tests, so SetUp and TearDown release it, and a test calls
 * Init itself once its files are in place.
 */
#include "StoreHarness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Module.h"
#include "Winapi.h"

namespace {

StoreApi LoadApi() {
  const char* bin = std::getenv("HARMORA_BIN");
  std::string path = std::string(bin ? bin : ".") + "/Stylvault.so";
  hm::ModuleHandle m = hm::LoadModule(path.c_str());
  if (!m) {
    ADD_FAILURE() << "cannot load " << path;
    std::abort();
  }
  StoreApi a{};
  // Fills the struct as if it were an array of pointers. This works while StoreApi holds nothing
  // but function pointers, each the size of a void*.
  void** slot = reinterpret_cast<void**>(&a);
  for (const std::string& name : ExportNames()) {
    *slot = hm::GetProc(m, name.c_str());
    if (!*slot) {
      // ADD_FAILURE only records the error and execution would go on, so the abort keeps a test
      // from calling through a null pointer.
      ADD_FAILURE() << "missing " << name;
      std::abort();
    }
    ++slot;
  }
  return a;
}

// Clears the field first and cuts longer text to its size. Text of exactly the field's length has
// no zero byte behind it in the field.
void PutText(Bytes& b, size_t at, size_t size, const std::string& text) {
  std::memset(b.data() + at, 0, size);
  std::memcpy(b.data() + at, text.data(), std::min(text.size(), size));
}

}  // namespace

const std::vector<std::string>& ExportNames() {
  // The order has to match the fields of StoreApi. Swapping two names would bind each pointer to
  // the other's function without an error, as LoadApi checks only that a name is found.
  static const std::vector<std::string> names = {
      "SF_GetVersion",      "SF_Initialize",        "SF_Release",          "SF_GetStyleNums",
      "SF_GetStyleNumsEx",  "SF_GetUpdateDate",     "SF_SetUpdateDate",    "SF_UpdateIDlist",
      "SF_UpdateDetail",    "SF_UpdateData",        "SF_GetInfo",          "SF_GetData",
      "SF_GetAutoDownloadStyle", "SF_GetOriginInfos", "SF_UpdateRecomlist", "SF_GetRecomIDs",
      "SF_UpdateSharelist", "SF_UpdateShare",       "SF_GetStoreIDs",      "SF_AddStoreStyle",
      "SF_DeleteStoreStyle", "SF_GetNextLocalID",   "SF_SaveLocalStyle",   "SF_ChangeLocalStyle",
      "SF_DeleteLocalStyle", "SF_GetShareInfos",    "SF_GetLocalInfos"};
  return names;
}

const StoreApi& SF() {
  static const StoreApi api = LoadApi();
  return api;
}


Bytes MakeInfo(int meter, int tempo, const std::string& author, const std::string& name,
               const std::string& description) {
  Bytes b(STYLE_INFO_SIZE, 0);
  hm::PutLe32(b.data(), STYLE_INFO_SIZE);
  hm::PutLe16(b.data() + 8, uint16_t(tempo));
  hm::PutLe16(b.data() + 10, uint16_t(meter));
  b[16] = 0x03;
  b[17] = 0x01;
  b[18] = 0x11;
  b[19] = 0x11;
  PutText(b, 20, 40, author);
  PutText(b, 60, 40, name);
  PutText(b, 100, 120, description);
  // Filler that depends on the position, so a record copied from the wrong offset or cut short
  // shows up in a comparison.
  for (size_t i = 244; i < b.size(); ++i) b[i] = uint8_t(i * 7);
  return b;
}

Bytes MakeShare(int meter, const std::string& author, const std::string& name) {
  Bytes b(STYLE_SHARE_SIZE, 0);
  hm::PutLe16(b.data() + 8, uint16_t(meter));
  b[12] = 1;
  PutText(b, 64, 40, author);
  PutText(b, 104, 40, name);
  PutText(b, 144, 120, "shared description");
  for (size_t i = 264; i < b.size(); ++i) b[i] = uint8_t(i * 3);
  return b;
}

Bytes MakeLocal(const LocalModel& model) {
  Bytes b(STYLE_LOCAL_SIZE, 0);
  hm::PutLe16(b.data(), uint16_t(model.tempo));
  hm::PutLe16(b.data() + 2, uint16_t(model.meter));
  PutText(b, 4, 40, model.name);
  for (int k = 0; k < 4; ++k) {
    int low = 0, high = 0;
    for (int v = 0; v < 8; ++v) {
      const std::vector<Part>& parts = model.parts[k][v];
      if (parts.empty()) continue;
      // The count is the highest filled variant plus one, not the number filled. Kinds 2 and 3
      // keep two: parts in variants 1 and 4 give low 2 and high 1, stored below as 0x12.
      if (k < 2 || v < 4) low = std::max(low, v + 1);
      else high = std::max(high, v - 4 + 1);
      for (size_t p = 0; p < parts.size() && p < 16; ++p) {
        // 16 parts of 12 bytes make a variant of 192, and 8 variants a kind of 1536, so four kinds
        // end at 96 + 6144 = 6240. Parts past the sixteenth are left out.
        uint8_t* at = b.data() + 96 + k * 1536 + v * 192 + p * 12;
        hm::PutLe32(at, uint32_t(parts[p].kind));
        hm::PutLe32(at + 4, uint32_t(parts[p].id));
        at[8] = parts[p].part;
        at[9] = parts[p].channel;
        at[10] = parts[p].program;
        at[11] = parts[p].volume;
      }
      b[64 + k * 8 + v] = uint8_t(50 + v);
      if (k >= 2) b[48 + (k - 2) * 8 + v] = uint8_t(10 + v);
    }
    b[44 + k] = uint8_t(low | (high << 4));
  }
  return b;
}

std::vector<Part> SlotParts(const Bytes& local, int kind, int slot) {
  std::vector<Part> out;
  for (int p = 0; p < 16; ++p) {
    const uint8_t* at = local.data() + 96 + kind * 1536 + slot * 192 + p * 12;
    Part part{int32_t(hm::GetLe32(at)), int32_t(hm::GetLe32(at + 4)), at[8], at[9], at[10], at[11]};
    // An id of 0 ends the slot, except with kind -1, where a part with id 0 counts.
    if (part.id == 0 && part.kind != -1) break;
    out.push_back(part);
  }
  return out;
}

Bytes Blob(size_t size, uint8_t seed) {
  Bytes b(size);
  // i * 13 repeats every 256 bytes; adding i >> 8 makes the blocks differ, so byte 256 is seed + 1
  // and not seed again.
  for (size_t i = 0; i < size; ++i) b[i] = uint8_t(seed + i * 13 + (i >> 8));
  return b;
}

Bytes Magic(const char* letters, uint8_t version) {
  return Bytes{uint8_t(letters[0]), uint8_t(letters[1]), uint8_t(letters[2]), version};
}

Bytes CatalogueFile(uint32_t date, const std::vector<CatRec>& records, int countOverride) {
  hm::ByteWriter w;
  w.Bytes("IDL\x04", 4);
  w.U32(date);
  // A countOverride of 0 or more goes into the header in place of the true count, for files that
  // lie about their length; a negative one means the real count.
  w.U32(countOverride >= 0 ? uint32_t(countOverride) : uint32_t(records.size()));
  for (const CatRec& r : records) {
    w.U32(r.id);
    w.U16(r.meter);
    w.I16(r.status);
    w.I16(r.score);
    w.U16(r.extra);
    w.U32(r.infoOffset);
    w.U32(r.infoLength);
    w.U32(r.dataOffset);
    w.U32(r.dataLength);
  }
  return w.data();
}

std::vector<CatRec> ReadCatalogueFile(const Bytes& file, uint32_t* date) {
  hm::ByteReader in(file.data(), file.size());
  EXPECT_EQ(in.U32(), hm::GetLe32(reinterpret_cast<const uint8_t*>("IDL\x04")));
  uint32_t d = in.U32();
  if (date) *date = d;
  uint32_t count = in.U32();
  std::vector<CatRec> out;
  // Has(28) checks for one whole record, 4 + 4 * 2 + 4 * 4 bytes, so a count too large stops at
  // the end of the file.
  for (uint32_t i = 0; i < count && in.Has(28); ++i) {
    CatRec r;
    r.id = in.U32();
    r.meter = in.U16();
    r.status = in.I16();
    r.score = in.I16();
    r.extra = in.U16();
    r.infoOffset = in.U32();
    r.infoLength = in.U32();
    r.dataOffset = in.U32();
    r.dataLength = in.U32();
    out.push_back(r);
  }
  return out;
}

Bytes LocalListFile(const std::vector<LocRec>& records, int countOverride) {
  hm::ByteWriter w;
  w.Bytes("LOC\x01", 4);
  w.U32(countOverride >= 0 ? uint32_t(countOverride) : uint32_t(records.size()));
  for (const LocRec& r : records) {
    w.U32(r.kind);
    w.U32(r.id);
    w.I32(r.meter);
    w.U32(r.infoOffset);
    w.U32(r.infoLength);
    w.U32(r.dataOffset);
    w.U32(r.dataLength);
  }
  return w.data();
}

std::vector<LocRec> ReadLocalListFile(const Bytes& file) {
  hm::ByteReader in(file.data(), file.size());
  EXPECT_EQ(in.U32(), hm::GetLe32(reinterpret_cast<const uint8_t*>("LOC\x01")));
  uint32_t count = in.U32();
  std::vector<LocRec> out;
  for (uint32_t i = 0; i < count && in.Has(28); ++i) {
    LocRec r;
    r.kind = in.U32();
    r.id = in.U32();
    r.meter = in.I32();
    r.infoOffset = in.U32();
    r.infoLength = in.U32();
    r.dataOffset = in.U32();
    r.dataLength = in.U32();
    out.push_back(r);
  }
  return out;
}

// A file that cannot be opened gives an empty result instead of an error, so a missing file fails
// the comparison in the test.
Bytes ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const Bytes& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool Exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

void StoreTest::SetUp() {
  char tmpl[] = "/tmp/stylvault-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  base_ = tmpl;
  SF().Release();
}

void StoreTest::TearDown() {
  // Released before the folder goes, because Release can still write list files into it.
  SF().Release();
  std::error_code ec;
  std::filesystem::remove_all(base_, ec);
}

void StoreTest::Init(int clientType) { SF().Initialize(clientType, base_.c_str()); }

void StoreTest::Restart() {
  SF().Release();
  Init();
}

void StoreTest::AddCatalogue(const std::vector<uint32_t>& ids, int16_t status) {
  std::vector<CatalogueUpdate> u;
  for (uint32_t id : ids) u.push_back({id, status, 0, 0});
  std::vector<int32_t> out(u.size() + 1);
  int n = -1;
  ASSERT_EQ(SF().UpdateIDlist(int(u.size()), u.data(), &n, out.data()), 0);
}

void StoreTest::AddStyle(uint32_t id, int meter, size_t dataSize) {
  AddCatalogue({id});
  Bytes info = MakeInfo(meter, 120, "author", "style " + std::to_string(id));
  ASSERT_EQ(SF().UpdateDetail(int(id), info.data()), 0);
  if (dataSize) {
    Bytes data = Blob(dataSize, uint8_t(id));
    ASSERT_EQ(SF().UpdateData(int(id), int(data.size()), data.data()), 0);
  }
}

void StoreTest::AddShared(uint32_t id, int meter, int16_t listing) {
  ShareUpdate u{id, listing, 0};
  int n = 0;
  int32_t out[1];
  ASSERT_EQ(SF().UpdateSharelist(1, &u, &n, out), 0);
  Bytes rec = MakeShare(meter, "sharer", "shared " + std::to_string(id));
  ASSERT_EQ(SF().UpdateShare(int(id), rec.data()), 0);
}

StyleRef StoreTest::SaveLocal(const LocalModel& model, const Bytes& data) {
  Bytes rec = MakeLocal(model);
  tagProStyle s{STYLE_KIND_TEMP, 0, rec.data()};
  EXPECT_EQ(SF().SaveLocalStyle(&s, int(data.size()), data.empty() ? nullptr : data.data()), 0);
  // The store writes the kind and id it assigned into s, which went in as STYLE_KIND_TEMP and 0.
  return StyleRef{s.kind, s.id};
}

int StoreTest::CatalogueCount(int meter) {
  int n = -1;
  EXPECT_EQ(SF().GetOriginInfos(meter, &n, nullptr), 0);
  return n;
}

std::vector<int32_t> StoreTest::OriginIds(int meter) {
  int n = CatalogueCount(meter);
  std::vector<Bytes> infos(static_cast<size_t>(n), Bytes(STYLE_ORIGIN_SIZE));
  std::vector<tagProStyle> list(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) list[size_t(i)] = {0, 0, infos[size_t(i)].data()};
  // This second call may lower n when a container cannot be read, so the loop below uses the new
  // value.
  EXPECT_EQ(SF().GetOriginInfos(meter, &n, list.data()), 0);
  std::vector<int32_t> ids;
  for (int i = 0; i < n; ++i) ids.push_back(list[size_t(i)].id);
  return ids;
}

int StoreTest::LocalCount(int meter) {
  int n = 0;
  if (SF().GetLocalInfos(meter, &n, nullptr) != 0) return -1;
  return n;
}

std::vector<StyleRef> StoreTest::Collection(int meter) {
  int n = 0;
  SF().GetStoreIDs(0, meter, &n, nullptr);
  std::vector<StyleRef> out(static_cast<size_t>(n));
  SF().GetStoreIDs(0, meter, &n, out.data());
  out.resize(size_t(n));
  return out;
}

std::string StoreTest::OriginName(uint32_t id) {
  Bytes info(STYLE_ORIGIN_SIZE);
  tagProStyle p{0, 0, info.data()};
  if (SF().GetInfo(0, int(id), &p) != 0) return "<none>";
  // The name sits at 72 in the records the store answers, while MakeInfo puts it at 60 in the
  // records sent to it.
  return std::string(reinterpret_cast<const char*>(info.data() + 72));
}
