// Start-up, release and what survives damaged files.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "StoreHarness.h"

namespace fs = std::filesystem;

TEST(StoreModule, ExportsTheInterfaceVersion) { EXPECT_EQ(SF().GetVersion(), 0x30003); }

using Startup = StoreTest;

TEST_F(Startup, FirstStartMakesTheFoldersAndFindsNothing) {
  char before[4096], after[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  Init();
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);
  for (const char* dir : {"", "vu_rora", "ml_bursa", "sf_lyres"}) {
    EXPECT_TRUE(fs::is_directory(Profile() + dir)) << dir;
  }
  int a = -1, b = -1, c = -1, d = -1;
  SF().GetStyleNumsEx(&a, &b, &c, &d);
  EXPECT_EQ(a + b + c + d, 0);
  EXPECT_EQ(CatalogueCount(0), 0);
  // GetLocalInfos refuses when there are no local styles, yet it still writes the count: the 7
  // becomes 0. LocalCount in the harness answers -1 for this reason.
  int n = 7;
  EXPECT_EQ(SF().GetLocalInfos(0, &n, nullptr), -1);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(SF().GetNextLocalID(), 1);
}

TEST_F(Startup, ASecondInitializeChangesNothing) {
  Init();
  AddStyle(5, 0);
  char other[] = "/tmp/stylvault-other-XXXXXX";
  ASSERT_NE(mkdtemp(other), nullptr);
  // The store is already open, so this call is ignored, other base folder included: no profile
  // appears there and style 5 from the first base is still listed.
  SF().Initialize(6, other);
  EXPECT_FALSE(fs::exists(std::string(other) + "/profile"));
  EXPECT_EQ(OriginIds(0), std::vector<int32_t>{5});
  fs::remove_all(other);
}

TEST_F(Startup, ReleaseAndInitializeLoadEverythingOnceAndTrace) {
  Init();
  AddStyle(5, 0);
  AddStyle(9, 1);
  AddShared(3, 0);
  SaveLocal(LocalSpec{});
  ASSERT_EQ(SF().AddStoreStyle(0, 0, 5), 0);
  {
    TraceCapture trace;
    SF().Release();
    EXPECT_TRUE(trace.Has("Stylvault released.\n"));
  }
  // Loads the same files twice in one process. Lists left in memory by Release would show up as
  // doubled entries, such as 5 listed twice for meter 0.
  Init();
  Restart();
  EXPECT_EQ(OriginIds(0), std::vector<int32_t>{5});
  EXPECT_EQ(OriginIds(1), std::vector<int32_t>{9});
  int n = 0;
  SF().GetShareInfos(0, &n, nullptr);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(LocalCount(0), 1);
  EXPECT_EQ(Collection(0).size(), 1u);
  int total = 0, data = 0;
  SF().GetStyleNums(&total, &data);
  EXPECT_EQ(total, 2);
  EXPECT_EQ(data, 2);
}

TEST_F(Startup, AWithdrawnFirstRecordIsDroppedAndTheListRewrittenAtRelease) {
  // Record 10 has status -1. Total 2 shows it is dropped while loading, and the file after Release
  // holds 20 and 30 with the date 77 and their other fields unchanged.
  WriteAll(Cat("uflid.jst"), CatalogueFile(77, {{10, 0, -1, 5, 6, 0, 0, 0, 0},
                                                {20, 1, 0, 7, 8, 0, 0, 0, 0},
                                                {30, 2, 3, 9, 10, 0, 0, 0, 0}}));
  WriteAll(Info("frm0000.lmd"), Magic("SIF", 3));  // else the date is cleared for a refetch
  Init();
  int total = 0, data = 0;
  SF().GetStyleNums(&total, &data);
  EXPECT_EQ(total, 2);
  SF().Release();
  EXPECT_EQ(ReadAll(Cat("uflid.jst")),
            CatalogueFile(77, {{20, 1, 0, 7, 8, 0, 0, 0, 0}, {30, 2, 3, 9, 10, 0, 0, 0, 0}}));
}

TEST_F(Startup, AMissingRecommendedListIsTraced) {
  Init();
  AddStyle(5, 0);
  SF().Release();
  TraceCapture trace;
  Init();
  EXPECT_TRUE(trace.Has("recommand file error\n"));
}

TEST_F(Startup, ACountLargerThanTheFileReadsTheRecordsThereAre) {
  WriteAll(Cat("uflid.jst"), CatalogueFile(1, {{20, 1, 0, 0, 0, 0, 0, 0, 0}}, 1000000000));
  WriteAll(Cat("lidloc.uew"), LocalListFile({}, -1));
  // One record follows a header that claims 0x7FFFFFFF. Multiplying such a count by the record
  // size overflows 32 bits, so the store has to stop at the end of the file rather than go by the
  // number.
  Bytes loc = LocalListFile({{1000, 1, 0, 4, 6240, 0, 0}}, 0x7FFFFFFF);
  WriteAll(Cat("lidloc.uew"), loc);
  Bytes lbd = Magic("SIL", 1);
  Bytes rec = MakeLocal(LocalSpec{});
  lbd.insert(lbd.end(), rec.begin(), rec.end());
  WriteAll(Info("lbd.lmd"), lbd);
  Bytes col = Magic("BSF", 1);
  col.insert(col.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 20, 0, 0, 0, 1, 0, 0, 0});
  WriteAll(Cat("col.daj"), col);
  hm::ByteWriter shr;
  shr.Bytes("SHR\x01", 4);
  shr.U32(5);
  shr.U32(0xFFFFFFFF);
  for (uint32_t v : {40u, 0x00010001u, 4u, 4360u}) shr.U32(v);  // listed 1, meter 1
  WriteAll(Cat("lidshr.lux"), shr.data());
  Bytes share = Magic("SIS", 1);
  Bytes srec = MakeShare(1);
  share.insert(share.end(), srec.begin(), srec.end());
  WriteAll(Info("shr0000.lmd"), share);
  Init();
  int total = 0, data = 0;
  SF().GetStyleNums(&total, &data);
  EXPECT_EQ(total, 1);
  EXPECT_EQ(LocalCount(0), 1);
  ASSERT_EQ(Collection(1).size(), 1u);
  int n = 0;
  SF().GetShareInfos(1, &n, nullptr);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(SF().GetUpdateDate(3), 5);
}

TEST_F(Startup, TheOlderCollectionIsMigratedWhenItsSizeFits) {
  Init();
  AddStyle(5, 2);
  AddStyle(6, 3, 0);  // collected before its data arrived
  SF().Release();
  hm::ByteWriter w;
  // The older file is a count followed by that many ids of four bytes: 4 + 3 * 4 = 16 bytes here,
  // which fits.
  w.U32(3);
  w.U32(5);
  w.U32(6);
  w.U32(99);  // not in the catalogue
  WriteAll(Profile() + "Collection", w.data());
  Init();
  EXPECT_FALSE(Exists(Profile() + "Collection"));
  Bytes expect = Magic("BSF", 1);
  hm::ByteWriter e;
  e.Bytes(expect.data(), 4);
  // Id 99 is gone, so the count is 2, and each id has become kind, id and meter: 0, 5, 2 and 0, 6,
  // 3. Style 6 is kept although it has no data.
  e.U32(2);
  for (uint32_t v : {0u, 5u, 2u, 0u, 6u, 3u}) e.U32(v);
  EXPECT_EQ(ReadAll(Cat("col.daj")), e.data());

  SF().Release();
  fs::remove(Cat("col.daj"));
  hm::ByteWriter bad;
  // Claims three ids but holds one, 8 bytes where 16 are needed. The file is deleted without
  // taking style 5 from it, which would otherwise appear under meter 2.
  bad.U32(3);
  bad.U32(5);
  WriteAll(Profile() + "Collection", bad.data());
  Init();
  EXPECT_FALSE(Exists(Profile() + "Collection"));
  EXPECT_TRUE(Collection(2).empty());
}

TEST_F(Startup, TheOlderLocalLayoutBecomesSlotsWithLevels) {
  // Three local styles in 6,208-byte records at scattered offsets.
  Bytes lbd = Magic("SIF", 3);
  std::vector<LocRec> list;
  // The low half of a count byte counts variants of group 0, the high half those of group 1. The
  // last row gives 15 everywhere, more than the 8 or 4 variants there are, to check that the
  // conversion limits it.
  const uint8_t counts[3][4] = {{0x03, 0x01, 0x21, 0x00}, {0x08, 0x00, 0x00, 0x12}, {0xFF, 0xFF, 0xFF, 0xFF}};
  std::vector<Bytes> old;
  for (int i = 0; i < 3; ++i) {
    Bytes r(6208);
    for (size_t j = 0; j < r.size(); ++j) r[j] = uint8_t(j * 5 + i);
    std::memcpy(r.data() + 44, counts[i], 4);
    hm::PutLe16(r.data() + 2, 0);
    // Filler of 100 bytes before each record puts them at 104, 6412 and 12720, so the conversion
    // must follow the offsets in the list. The new file packs them at 4, 6244 and 12484.
    lbd.resize(lbd.size() + 100, 0xEE);
    list.push_back({uint32_t(1000 + i), uint32_t(i + 1), 0, uint32_t(lbd.size()), 6208, 0, 0});
    lbd.insert(lbd.end(), r.begin(), r.end());
    old.push_back(r);
  }
  WriteAll(Info("lbd.lmd"), lbd);
  WriteAll(Cat("lidloc.uew"), LocalListFile(list));
  WriteAll(Data("smtd.dhy"), [] { Bytes h(16, 0); std::memcpy(h.data(), "LDF\x01", 4); h[12] = 16; return h; }());
  Init();
  Bytes now = ReadAll(Info("lbd.lmd"));
  ASSERT_EQ(now.size(), 4u + 3 * 6240);
  EXPECT_EQ(Bytes(now.begin(), now.begin() + 4), Magic("SIL", 1));
  for (int i = 0; i < 3; ++i) {
    const uint8_t* r = now.data() + 4 + i * 6240;
    // The record grows by 32 level bytes, 6208 + 32 = 6240. They go in at 64: the bytes before
    // stay in place and the old bytes from 64 on move to 96.
    EXPECT_EQ(std::memcmp(r, old[i].data(), 64), 0);
    EXPECT_EQ(std::memcmp(r + 96, old[i].data() + 64, 6208 - 64), 0);
    Bytes levels(32, 0);
    // A variant in use gets level 100, the rest 0. Style 0 has counts 03 01 21 00, so levels 0 to
    // 2, 8, 16, 20 and 21 are set; style 2 is limited to 8 and 4 and has all 32 set.
    auto set = [&](int at, int n) { for (int v = 0; v < n; ++v) levels[at + v] = 100; };
    int lo[4], hi[4];
    for (int k = 0; k < 4; ++k) {
      lo[k] = counts[i][k] & 15;
      hi[k] = counts[i][k] >> 4;
    }
    set(0, std::min(lo[0], 8));
    set(8, std::min(lo[1], 8));
    set(16, std::min(lo[2], 4));
    set(20, std::min(hi[2], 4));
    set(24, std::min(lo[3], 4));
    set(28, std::min(hi[3], 4));
    EXPECT_EQ(Bytes(r + 64, r + 96), levels) << "style " << i;
  }
  std::vector<LocRec> after = ReadLocalListFile(ReadAll(Cat("lidloc.uew")));
  ASSERT_EQ(after.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(after[i].infoOffset, 4u + i * 6240) << i;
  EXPECT_EQ(LocalCount(0), 3);
}

TEST_F(Startup, AFailedConversionLeavesTheOldFilesForTheNextStart) {
  Bytes lbd = Magic("SIF", 3);
  Bytes r(6208, 0x11);
  lbd.insert(lbd.end(), r.begin(), r.end());
  Bytes list = LocalListFile({{1000, 1, 0, 4, 6208, 0, 0}});
  WriteAll(Info("lbd.lmd"), lbd);
  WriteAll(Cat("lidloc.uew"), list);
  fs::create_directories(Info("lbd.tmp"));  // the work file cannot be made
  Init();
  // While the old layout is still on disk the local styles are closed: listing and saving both
  // answer -1. A save let through would put a new-layout record into a file of old ones.
  EXPECT_EQ(LocalCount(0), -1);
  Bytes rec = MakeLocal(LocalSpec{});
  tagProStyle s{STYLE_KIND_TEMP, 0, rec.data()};
  EXPECT_EQ(SF().SaveLocalStyle(&s, 0, nullptr), -1);
  SF().Release();
  EXPECT_EQ(ReadAll(Info("lbd.lmd")), lbd);
  EXPECT_EQ(ReadAll(Cat("lidloc.uew")), list);

  fs::remove(Info("lbd.tmp"));
  Init();
  EXPECT_EQ(LocalCount(0), 1);
  EXPECT_EQ(fs::file_size(Info("lbd.lmd")), 4u + 6240);
}

// One damaged profile per row: what was filled through the exports, what was done to the
// files, and what the next start keeps.
struct DamageCase {
  const char* name;
  std::function<void(StoreTest&)> damage;
  std::function<void(StoreTest&)> check;
};

class Damage : public StoreTest {
 public:
  void Fill() {
    Init();
    // Ids alternate between the meters: 1000 has 1, 2000 has 0. With 70000 that makes 11 styles in
    // meter 0 and 10 in meter 1.
    for (uint32_t id = 1000; id <= 20000; id += 1000) AddStyle(id, int(id / 1000) % 2, 50);
    AddStyle(70000, 0, 50);  // information container 1, data container 0x11
    AddShared(40, 0);
    AddShared(70040, 0);
    ASSERT_EQ(SF().SetUpdateDate(1, 111), 0);
    ASSERT_EQ(SF().SetUpdateDate(3, 333), 0);
    int32_t recom[2] = {1000, 3000}, missing[2];
    int n = 0;
    ASSERT_EQ(SF().UpdateRecomlist(2, recom, &n, missing), 0);
    LocalSpec plain;
    plain.parts[0][0] = {{0, 1000}};
    SaveLocal(plain);
    // Of the two local styles only this second one has data, so a lost data file can be told from
    // lost information.
    SaveLocal(plain, Blob(300, 1));
    ASSERT_EQ(SF().AddStoreStyle(0, 0, 1000), 0);
    ASSERT_EQ(SF().AddStoreStyle(0, 0, 2000), 0);
    SF().Release();
  }
  // localsLeft is compared with LocalCount, where -1 means the listing was refused. The collection
  // is summed over both meters because 1000 belongs to meter 1 and 2000 to meter 0.
  void Expect(int catalogue, int localsLeft, size_t collected) {
    int total = 0, data = 0;
    SF().GetStyleNums(&total, &data);
    EXPECT_EQ(total, catalogue);
    EXPECT_EQ(LocalCount(0), localsLeft);
    EXPECT_EQ(Collection(0).size() + Collection(1).size(), collected);
  }
  int Shared() {
    int n = 0;
    SF().GetShareInfos(0, &n, nullptr);
    return n;
  }
};

int WithData() {
  int total = 0, data = 0;
  SF().GetStyleNums(&total, &data);
  return data;
}

// Each row starts from a fresh, fully filled profile, so damage does not carry over. The first row
// gives the numbers for comparison: 21 styles with data, 2 local, 2 shared and 2 collected.
TEST_F(Damage, EachDamagedFileLosesOnlyWhatItHeld) {
  const std::vector<DamageCase> cases = {
      {"nothing damaged", [](StoreTest&) {},
       [](StoreTest& t) {
         auto& d = static_cast<Damage&>(t);
         d.Expect(21, 2, 2);
         EXPECT_EQ(WithData(), 21);
         EXPECT_EQ(d.Shared(), 2);
         EXPECT_EQ(SF().GetUpdateDate(1), 111);
         int n = 0;
         SF().GetRecomIDs(1, &n, nullptr);
         EXPECT_EQ(n, 2);
       }},
      {"catalogue list with a wrong magic",
       [](StoreTest& t) {
         Bytes b = ReadAll(t.Cat("uflid.jst"));
         b[3] = 3;
         WriteAll(t.Cat("uflid.jst"), b);
       },
       [](StoreTest& t) {
         auto& d = static_cast<Damage&>(t);
         d.Expect(0, 2, 2);  // local styles, shares and the collection stay
         EXPECT_EQ(d.Shared(), 2);
         for (const char* f : {"uflid.jst", "plc.dar"}) EXPECT_FALSE(Exists(t.Cat(f))) << f;
         EXPECT_FALSE(Exists(t.Info("frm0000.lmd")));
         EXPECT_FALSE(Exists(t.Info("frm0001.lmd")));
         // Data containers take 4,096 ids each, so 1000 to 20000 fill numbers 0 to 4, and 70000 /
         // 4096 = 17, hex 11, stands alone after the gap.
         EXPECT_FALSE(Exists(t.Data("Qvhx00000.dhy")));
         EXPECT_TRUE(Exists(t.Data("Qvhx00011.dhy")));  // not in the unbroken run from 0
         EXPECT_TRUE(Exists(t.Info("shr0000.lmd")));
       }},
      {"catalogue list of two bytes",
       [](StoreTest& t) { WriteAll(t.Cat("uflid.jst"), Bytes{'I', 'D'}); },
       [](StoreTest& t) {
         static_cast<Damage&>(t).Expect(0, 2, 2);
         EXPECT_FALSE(Exists(t.Info("frm0000.lmd")));
       }},
      {"catalogue list missing",
       [](StoreTest& t) { fs::remove(t.Cat("uflid.jst")); },
       [](StoreTest& t) {
         auto& d = static_cast<Damage&>(t);
         d.Expect(0, 2, 2);
         EXPECT_EQ(d.Shared(), 2);
         // A missing list leaves the containers alone; a damaged one, as in the two rows above,
         // has them deleted.
         EXPECT_TRUE(Exists(t.Info("frm0000.lmd")));
       }},
      {"information container 0 missing",
       [](StoreTest& t) { fs::remove(t.Info("frm0000.lmd")); },
       [](StoreTest& t) {
         EXPECT_EQ(static_cast<Damage&>(t).CatalogueCount(0), 1);  // 70000 in container 1
         EXPECT_EQ(t.CatalogueCount(1), 0);
         EXPECT_EQ(WithData(), 21);
         // Lost information clears the catalogue date from 111 to 0, while the data of all 21
         // styles stays counted.
         EXPECT_EQ(SF().GetUpdateDate(1), 0);
         EXPECT_EQ(SF().GetAutoDownloadStyle(1), 0);
       }},
      {"information container 1 with a wrong magic",
       [](StoreTest& t) { WriteAll(t.Info("frm0001.lmd"), Bytes{'S', 'I', 'F', 2, 0, 0}); },
       [](StoreTest& t) {
         EXPECT_EQ(t.CatalogueCount(0), 10);
         EXPECT_FALSE(Exists(t.Info("frm0001.lmd")));
         EXPECT_EQ(SF().GetUpdateDate(1), 0);
       }},
      {"data container 3 missing and 4 damaged",
       [](StoreTest& t) {
         fs::remove(t.Data("Qvhx00003.dhy"));
         WriteAll(t.Data("Qvhx00004.dhy"), Bytes{'S', 'D'});
       },
       [](StoreTest& t) {
         // 12,288 to 16,383 and 16,384 to 20,479 lose their data, nothing else does.
         EXPECT_EQ(WithData(), 21 - 4 - 4);
         // 13000 is the first id in container 3, which starts at 3 * 4096 = 12288. Unlike lost
         // information, lost data leaves the date at 111.
         EXPECT_EQ(SF().GetAutoDownloadStyle(1), 13000);
         EXPECT_EQ(SF().GetUpdateDate(1), 111);
         EXPECT_FALSE(Exists(t.Data("Qvhx00004.dhy")));
         EXPECT_TRUE(Exists(t.Data("Qvhx00011.dhy")));
       }},
      {"recommended list missing",
       [](StoreTest& t) { fs::remove(t.Cat("plc.dar")); },
       [](StoreTest& t) {
         int n = 5;
         SF().GetRecomIDs(0, &n, nullptr);
         EXPECT_EQ(n, 0);
       }},
      {"share container 1 missing",
       [](StoreTest& t) { fs::remove(t.Info("shr0001.lmd")); },
       [](StoreTest& t) {
         EXPECT_EQ(static_cast<Damage&>(t).Shared(), 1);
         EXPECT_EQ(SF().GetUpdateDate(3), 0);
       }},
      {"local information container missing",
       [](StoreTest& t) { fs::remove(t.Info("lbd.lmd")); },
       [](StoreTest& t) {
         static_cast<Damage&>(t).Expect(21, -1, 2);
         EXPECT_FALSE(Exists(t.Cat("lidloc.uew")));
       }},
      {"local information container of three bytes",
       [](StoreTest& t) { WriteAll(t.Info("lbd.lmd"), Bytes{'S', 'I', 'L'}); },
       [](StoreTest& t) {
         static_cast<Damage&>(t).Expect(21, -1, 2);
         EXPECT_FALSE(Exists(t.Info("lbd.lmd")));
       }},
      {"local information container not readable now",
       [](StoreTest& t) {
         fs::rename(t.Info("lbd.lmd"), t.Base() + "/lbd.keep");
         // A folder under the container's name exists but cannot be read as a file. Such a
         // container may come back, so nothing may be deleted or rewritten: the list stays byte
         // for byte the same and both styles return once the file does.
         fs::create_directories(t.Info("lbd.lmd"));
       },
       [](StoreTest& t) {
         Bytes list = ReadAll(t.Cat("lidloc.uew"));
         EXPECT_EQ(t.LocalCount(0), -1);
         SF().Release();
         EXPECT_EQ(ReadAll(t.Cat("lidloc.uew")), list);
         fs::remove(t.Info("lbd.lmd"));
         fs::rename(t.Base() + "/lbd.keep", t.Info("lbd.lmd"));
         t.Init();
         EXPECT_EQ(t.LocalCount(0), 2);
       }},
      {"local data file with a wrong magic",
       [](StoreTest& t) { WriteAll(t.Data("smtd.dhy"), Bytes(16, 'x')); },
       [](StoreTest& t) {
         static_cast<Damage&>(t).Expect(21, 1, 2);  // the style without data stays
         EXPECT_FALSE(Exists(t.Data("smtd.dhy")));
       }},
      {"collection of a style whose data is gone",
       [](StoreTest& t) { fs::remove(t.Data("Qvhx00000.dhy")); },
       [](StoreTest& t) {
         EXPECT_EQ(t.Collection(1).size() + t.Collection(0).size(), 2u);
       }},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove_all(Profile(), ec);
    Fill();
    c.damage(*this);
    Init();
    c.check(*this);
    // Needed before the next round: Initialize on an open store does nothing, so Fill would go on
    // with the old contents after its folder was removed.
    SF().Release();
  }
}
