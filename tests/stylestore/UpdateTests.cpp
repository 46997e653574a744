// Catalogue, information, data, recommended and share updates from the service.
#include <cstring>
#include <filesystem>

#include "StoreHarness.h"

namespace fs = std::filesystem;

namespace {

struct Counts {
  int total, data;
};
Counts Nums() {
  Counts c{};
  SF().GetStyleNums(&c.total, &c.data);
  return c;
}

// Sends one batch and returns the ids the store answers. The output has a spare slot, so its
// pointer is valid even for an empty batch, and starts as -7 so that unwritten slots stand out.
// The count starts at -1, which the clamp turns into an empty answer if the store leaves it alone.
std::vector<int32_t> Update(const std::vector<CatalogueUpdate>& u) {
  std::vector<int32_t> out(u.size() + 1, -7);
  int n = -1;
  EXPECT_EQ(SF().UpdateIDlist(int(u.size()), u.data(), &n, out.data()), 0);
  out.resize(size_t(std::max(n, 0)));
  return out;
}

// Reads a style's information through GetInfo, or returns an empty vector if it is refused. The
// result is a 12-byte head followed by the 1780-byte record, so record offset 20 is found at 32.
// The 0xCC fill makes bytes the store did not write show up in comparisons.
Bytes Origin(int id) {
  Bytes b(STYLE_ORIGIN_SIZE, 0xCC);
  tagProStyle p{0, 0, b.data()};
  if (SF().GetInfo(0, id, &p) != 0) return {};
  EXPECT_EQ(p.id, id);
  return b;
}

}  // namespace

using Updates = StoreTest;

TEST_F(Updates, CatalogueUpdatesAnswerTheNewIdsAndKeepTheCounts) {
  Init();
  // The answer follows the order sent, 30 before 10, not id order. A negative second value means
  // the style is not offered, so 20 is neither answered nor counted.
  EXPECT_EQ(Update({{30, 0, 1, 2}, {10, 0, 0, 0}, {20, -1, 0, 0}}), (std::vector<int32_t>{30, 10}));
  EXPECT_EQ(Nums().total, 2);
  EXPECT_EQ(Update({{30, 0, 1, 2}, {10, 0, 0, 0}}), std::vector<int32_t>{});  // repeated exactly
  Bytes data = Blob(10, 1);
  ASSERT_EQ(SF().UpdateData(10, 10, data.data()), 0);
  EXPECT_EQ(Nums().data, 1);
  // Both -2 and -1 withdraw a style. The data count falls along with the total, although the data
  // of 10 has been stored.
  Update({{10, -2, 0, 0}});
  Update({{10, -1, 0, 0}});  // withdrawn twice: counted once
  EXPECT_EQ(Nums().total, 1);
  EXPECT_EQ(Nums().data, 0);
  // With 10 withdrawn, 30 is the one listed style that still lacks data.
  EXPECT_EQ(SF().GetAutoDownloadStyle(1), 30);
  // Listing 10 again brings its data count back without another UpdateData: the record outlives
  // the withdrawal.
  Update({{10, 0, 0, 0}});  // back again
  EXPECT_EQ(Nums().total, 2);
  EXPECT_EQ(Nums().data, 1);
  // The extra value keeps its low 16 bits.
  SF().Release();
  // The file holds its records in id order, 10 before 30, whatever order they were sent in. Style
  // 20 has no record, as it was first met already withdrawn.
  std::vector<CatRec> file = ReadCatalogueFile(ReadAll(Cat("uflid.jst")));
  ASSERT_EQ(file.size(), 2u);
  EXPECT_EQ(file[0].id, 10u);
  EXPECT_EQ(file[1].id, 30u);
  EXPECT_EQ(file[1].score, 1);
  EXPECT_EQ(file[1].extra, 2);
  Init();
  Update({{30, 0, 1, 0x12345}});
  SF().Release();
  EXPECT_EQ(ReadCatalogueFile(ReadAll(Cat("uflid.jst")))[1].extra, 0x2345);
}

TEST_F(Updates, TheCatalogueDateReachesTheFileWithTheNextWrite) {
  Init();
  uint32_t date = 0;
  Update({});  // even an empty update marks the list for rewriting
  // The file is read back with no Release in between, so setting the date must itself write the
  // pending list.
  ASSERT_EQ(SF().SetUpdateDate(1, 500), 0);
  ReadCatalogueFile(ReadAll(Cat("uflid.jst")), &date);
  EXPECT_EQ(date, 500u);
  EXPECT_EQ(SF().GetUpdateDate(1), 500);

  Update({{1, 0, 0, 0}});
  SF().SetUpdateDate(1, 500);  // the same date: nothing is written
  // Zero records show that style 1 is so far known in memory alone; the write for date 0 below
  // carries it into the file.
  EXPECT_EQ(ReadCatalogueFile(ReadAll(Cat("uflid.jst"))).size(), 0u);
  SF().SetUpdateDate(1, 0);  // 0 is always stored
  EXPECT_EQ(ReadCatalogueFile(ReadAll(Cat("uflid.jst")), &date).size(), 1u);
  EXPECT_EQ(date, 0u);
  EXPECT_EQ(SF().GetUpdateDate(2), 0);
  EXPECT_EQ(SF().GetUpdateDate(7), 0);
}

TEST_F(Updates, InformationThenDataAreStoredAndReadBack) {
  Init();
  Update({{7, 3, -4, 0xBEEF}});
  // A listed style has no information to answer until UpdateDetail has stored some.
  EXPECT_TRUE(Origin(7).empty());
  const Bytes plain = MakeInfo(1, 90, "Zhang Wei", "Night Road", "slow ballad");
  // UpdateDetail changes the caller's buffer in place, so an untouched copy is kept to compare
  // with.
  Bytes info = plain;
  ASSERT_EQ(SF().UpdateDetail(7, info.data()), 0);
  // Texts are hidden on disk, the rest is kept as sent.
  EXPECT_NE(std::memcmp(info.data() + 20, plain.data() + 20, 9), 0);
  // The author "Zhang Wei" takes 9 bytes from offset 20. Its terminating zero at 29 is not hidden,
  // so the text's end can still be found.
  EXPECT_EQ(info[20 + 9], 0);
  Bytes container = ReadAll(Info("frm0000.lmd"));
  ASSERT_EQ(container.size(), 4u + 1780);
  EXPECT_EQ(Bytes(container.begin(), container.begin() + 4), Magic("SIF", 3));
  // The container holds the buffer just as the call left it, hidden texts included, behind a
  // 4-byte mark.
  EXPECT_EQ(Bytes(container.begin() + 4, container.end()), info);

  Bytes got = Origin(7);
  ASSERT_FALSE(got.empty());
  // The first two values of the head are signed 16-bit numbers, hence the casts: -4 would
  // otherwise read as 65532.
  EXPECT_EQ(int16_t(hm::GetLe16(got.data())), 3);
  EXPECT_EQ(int16_t(hm::GetLe16(got.data() + 2)), -4);
  EXPECT_EQ(hm::GetLe32(got.data() + 4), 0xBEEFu);
  // This field is 2 once the information is stored and becomes 4 when the data follows below.
  EXPECT_EQ(hm::GetLe32(got.data() + 8), 2u);
  Bytes expect = plain;
  expect[18] = 0x11;  // already the two-group layout
  EXPECT_EQ(Bytes(got.begin() + 12, got.end()), expect);
  // Counts are kept per meter. The record was made with meter 1, so meter 0 stays at zero.
  EXPECT_EQ(CatalogueCount(1), 1);
  EXPECT_EQ(CatalogueCount(0), 0);

  Bytes data = Blob(5000, 9);
  ASSERT_EQ(SF().UpdateData(7, int(data.size()), data.data()), 0);
  EXPECT_EQ(hm::GetLe32(Origin(7).data() + 8), 4u);
  Bytes dc = ReadAll(Data("Qvhx00000.dhy"));
  ASSERT_EQ(dc.size(), 4u + 5000);
  EXPECT_EQ(Bytes(dc.begin(), dc.begin() + 4), Magic("SDF", 1));
  EXPECT_EQ(Bytes(dc.begin() + 4, dc.end()), data);
  // GetData is told no capacity; the length is purely an output. The buffer therefore has the
  // largest size UpdateData accepts.
  Bytes buffer(STYLE_DATA_MAX);
  int length = 0;
  ASSERT_EQ(SF().GetData(0, 7, &length, buffer.data()), 0);
  ASSERT_EQ(length, 5000);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer.begin()));

  // Stored again: appended anew, counted once.
  ASSERT_EQ(SF().UpdateData(7, 10, data.data()), 0);
  // The first 5000 bytes stay in the container. The new 10 go behind them at 4 + 5000 = 5004,
  // which is the offset the catalogue record must now hold.
  EXPECT_EQ(fs::file_size(Data("Qvhx00000.dhy")), 4u + 5000 + 10);
  EXPECT_EQ(Nums().data, 1);
  SF().Release();
  std::vector<CatRec> list = ReadCatalogueFile(ReadAll(Cat("uflid.jst")));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].meter, 1);
  EXPECT_EQ(list[0].infoOffset, 4u);
  EXPECT_EQ(list[0].infoLength, 1780u);
  EXPECT_EQ(list[0].dataOffset, 5004u);
  EXPECT_EQ(list[0].dataLength, 10u);

  // With the list file up to date, a data arrival is written into it at once.
  Init();
  ASSERT_EQ(SF().UpdateData(7, 20, data.data()), 0);
  list = ReadCatalogueFile(ReadAll(Cat("uflid.jst")));
  // 5004 + 10 = 5014, the end of the container before this call. Neither Release nor SetUpdateDate
  // ran, so UpdateData itself updated the list file.
  EXPECT_EQ(list[0].dataOffset, 5014u);
  EXPECT_EQ(list[0].dataLength, 20u);
}

TEST_F(Updates, ContainersAreNumberedByIdInUpperCaseHex) {
  Init();
  // 109517 is 0x1ABCD. The information container takes the digits above the low four (0x1) and the
  // data container those above the low three (0x1A), which fits 65536 and 4096 ids a file.
  AddStyle(109517, 0);
  EXPECT_TRUE(Exists(Info("frm0001.lmd")));
  EXPECT_TRUE(Exists(Data("Qvhx0001A.dhy")));
}

TEST_F(Updates, StoringInformationConvertsTempoAndTheOlderSegmentLayout) {
  Init();
  // Tempo is held to 50..200. A count2 below 16 has an empty high nibble, which marks the older
  // layout: its low nibble, at most 4, is copied into both halves, so 0x02 gives 0x22 and 0x0F
  // gives 0x44. From 16 up the byte is kept, even 0x90.
  struct Case {
    int tempo, wantTempo;
    uint8_t count2, want2;
  };
  const Case cases[] = {{30, 50, 0x02, 0x22}, {250, 200, 0x21, 0x21}, {120, 120, 0x00, 0x00},
                        {50, 50, 0x0F, 0x44}, {200, 200, 0x90, 0x90}};
  uint32_t id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tempo);
    Update({{id, 0, 0, 0}});
    Bytes info = MakeInfo(0, c.tempo);
    info[18] = c.count2;
    info[19] = 0x11;
    for (int v = 0; v < 8; ++v) info[220 + v] = uint8_t(0xA0 + v);
    // The expectations need the record as sent, and UpdateDetail writes into the buffer it is
    // given.
    const Bytes sent = info;
    ASSERT_EQ(SF().UpdateDetail(int(id), info.data()), 0);
    Bytes got = Origin(int(id));
    ASSERT_FALSE(got.empty());
    const uint8_t* r = got.data() + 12;
    EXPECT_EQ(int16_t(hm::GetLe16(r + 8)), c.wantTempo);
    EXPECT_EQ(r[18], c.want2);
    EXPECT_EQ(r[19], 0x11);
    // Cuts out one 48-byte entry of the table at offset 244; slot 0 is entry 16, at 244 + 768 =
    // 1012.
    auto slot = [&](const uint8_t* base, int s) { return Bytes(base + 244 + (16 + s) * 48, base + 244 + (17 + s) * 48); };
    if (c.count2 < 16) {
      int n = std::min<int>(c.count2, 4);
      // The first n bytes from 220 are repeated at 224 and the others stay. For count2 0x02 the
      // four bytes become A0 A1 A6 A7.
      for (int v = 0; v < 4; ++v) EXPECT_EQ(r[224 + v], v < n ? 0xA0 + v : 0xA4 + v) << v;
      // Old slots 0 and 2 become 0 and 1, old 1 and 3 become 4 and 5, and slots 2 and 3 are
      // cleared. Slot 1 is both a source and a target, so code converting in place has to move it
      // out before slot 2 lands there.
      EXPECT_EQ(slot(r, 4), slot(sent.data(), 1));
      EXPECT_EQ(slot(r, 5), slot(sent.data(), 3));
      EXPECT_EQ(slot(r, 1), slot(sent.data(), 2));
      EXPECT_EQ(slot(r, 2), Bytes(48, 0));
      EXPECT_EQ(slot(r, 3), Bytes(48, 0));
      EXPECT_EQ(slot(r, 0), slot(sent.data(), 0));
    } else {
      EXPECT_EQ(Bytes(r + 220, r + 236), Bytes(sent.begin() + 220, sent.begin() + 236));
      EXPECT_EQ(Bytes(r + 244, r + 1780), Bytes(sent.begin() + 244, sent.end()));
    }
    ++id;
  }
}

TEST_F(Updates, TextsAreCutOnCharacterBoundaries) {
  Init();
  const std::string han = "\xE4\xB8\xAD";  // one 3-byte character
  struct Case {
    const char* what;
    std::string author, want;
  };
  // The field has 40 bytes, of which 39 may hold text. A character that would straddle the limit
  // is dropped whole: at 37..39 it goes, at 36..38 it just fits. With no lead byte to step back
  // to, the cut falls at 39.
  const Case cases[] = {
      {"45 ASCII bytes", std::string(45, 'a'), std::string(39, 'a')},
      {"exactly 39", std::string(39, 'b'), std::string(39, 'b')},
      {"character at 37..39", std::string(37, 'c') + han, std::string(37, 'c')},
      {"character at 36..38", std::string(36, 'd') + han + "x", std::string(36, 'd') + han},
      {"only continuation bytes", std::string(40, '\x80'), std::string(39, '\x80')},
  };
  uint32_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Update({{id, 0, 0, 0}});
    Bytes info = MakeInfo(0);
    std::memset(info.data() + 20, 0, 40);
    // Authors of 40 bytes or more fill the field without a terminating zero, so the store has to
    // supply one.
    std::memcpy(info.data() + 20, c.author.data(), std::min<size_t>(40, c.author.size()));
    // Behind a text's zero the bytes are left alone.
    std::memcpy(info.data() + 100, "short\0tail", 10);
    ASSERT_EQ(SF().UpdateDetail(int(id), info.data()), 0);
    Bytes got = Origin(int(id));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.data() + 32)), c.want);
    EXPECT_EQ(std::memcmp(got.data() + 112, "short\0tail", 10), 0);
    ++id;
  }
}

TEST_F(Updates, DataIsRefusedForUnknownStylesAndAboveTheLimit) {
  Init();
  Update({{1, 0, 0, 0}});
  // One byte more than the limit, so the refused length is still backed by real memory.
  Bytes big(STYLE_DATA_MAX + 1, 7);
  EXPECT_EQ(SF().UpdateData(2, 10, big.data()), -1);
  EXPECT_EQ(SF().UpdateData(1, STYLE_DATA_MAX + 1, big.data()), -1);
  EXPECT_EQ(SF().UpdateData(1, 0, big.data()), -1);
  EXPECT_EQ(SF().UpdateData(1, 10, nullptr), -1);
  EXPECT_EQ(Nums().data, 0);
  // The limit itself is accepted; the refusals before it left the count at 0.
  EXPECT_EQ(SF().UpdateData(1, STYLE_DATA_MAX, big.data()), 0);
  EXPECT_EQ(Nums().data, 1);
  Bytes info = MakeInfo(0);
  EXPECT_EQ(SF().UpdateDetail(2, info.data()), -1);
}

TEST_F(Updates, AnUnwritableContainerAnswersMinusOneAndTraces) {
  Init();
  Update({{1, 0, 0, 0}});
  // A directory standing at the container's path makes opening it for writing fail with EISDIR,
  // which is 21 on Linux.
  fs::create_directories(Info("frm0000.lmd"));
  TraceCapture trace;
  Bytes info = MakeInfo(0);
  EXPECT_EQ(SF().UpdateDetail(1, info.data()), -1);
  EXPECT_TRUE(trace.Has("open file " + Info("frm0000.lmd") + " failed, errno=21\n"));
  // A store that failed must not count the style as having information.
  EXPECT_EQ(CatalogueCount(0), 0);
}

TEST_F(Updates, ARecommendedListWaitsForTheDataOfItsStyles) {
  Init();
  AddStyle(1, 0);
  AddStyle(2, 0);
  // The last argument leaves style 3 without data, which is what holds the list back.
  AddStyle(3, 0, 0);
  int32_t ids[] = {1, 2, 3, 99}, out[4];
  int n = -1;
  // Just the listed styles still lacking data are answered, here 3. The unknown 99 is dropped from
  // the list without an error.
  ASSERT_EQ(SF().UpdateRecomlist(4, ids, &n, out), 0);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(out[0], 3);
  int count = 0;
  int32_t got[8];
  // The count goes in as the room in the array and comes out as the number of ids. The new list is
  // already answered from memory, although its file does not exist yet.
  count = 8;
  SF().GetRecomIDs(0, &count, got);
  EXPECT_EQ(std::vector<int32_t>(got, got + count), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_FALSE(Exists(Cat("plc.dar")));

  Bytes data = Blob(10, 3);
  // The last missing data arrives, and this call writes the waiting list: mark, number of ids,
  // then the ids in the order sent.
  ASSERT_EQ(SF().UpdateData(3, 10, data.data()), 0);
  hm::ByteWriter w;
  w.Bytes("SRF\x01", 4);
  w.U32(3);
  w.U32(1);
  w.U32(2);
  w.U32(3);
  EXPECT_EQ(ReadAll(Cat("plc.dar")), w.data());

  ASSERT_EQ(SF().UpdateRecomlist(0, ids, &n, out), 0);  // nothing sent: the list stays
  count = 8;
  SF().GetRecomIDs(0, &count, got);
  EXPECT_EQ(count, 3);
  count = 2;  // room for two
  SF().GetRecomIDs(0, &count, got);
  EXPECT_EQ(count, 2);
  Restart();
  // After the restart the list comes from its file. Zero room and no array ask for the full
  // number.
  count = 0;
  SF().GetRecomIDs(0, &count, nullptr);
  EXPECT_EQ(count, 3);
}

TEST_F(Updates, SharedStylesAreListedStoredAndWrittenWithTheirDate) {
  Init();
  // The second value is the listing state: 0 means not listed, so 60 is not answered and its
  // record is refused below.
  ShareUpdate u[] = {{50, 2, 0}, {40, 1, 0}, {60, 0, 0}};
  int32_t out[3];
  int n = -1;
  ASSERT_EQ(SF().UpdateSharelist(3, u, &n, out), 0);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(out[0], 50);
  EXPECT_EQ(out[1], 40);
  Bytes rec = MakeShare(2, "Li", "Shared one");
  EXPECT_EQ(SF().UpdateShare(60, rec.data()), -1);
  ASSERT_EQ(SF().UpdateShare(40, rec.data()), 0);
  int a, b, c, d;
  SF().GetStyleNumsEx(&a, &b, &c, &d);
  EXPECT_EQ(c, 1);
  Bytes info(STYLE_SHARE_SIZE);
  tagProStyle p{0, 0, info.data()};
  ASSERT_EQ(SF().GetInfo(1, 40, &p), 0);
  EXPECT_EQ(p.kind, 1);
  EXPECT_EQ(hm::GetLe16(info.data() + 4), 1u);
  Bytes expect = MakeShare(2, "Li", "Shared one");
  // Bytes 4 and 5 come back as the listing state of 40, which is 1, in place of what the sent
  // record held.
  hm::PutLe16(expect.data() + 4, 1);
  EXPECT_EQ(info, expect);

  // No longer listed: still in the list query, not answered alone.
  ShareUpdate off{40, 0, 0};
  SF().UpdateSharelist(1, &off, &n, out);
  EXPECT_EQ(SF().GetInfo(1, 40, &p), -1);
  int count = 0;
  SF().GetShareInfos(2, &count, nullptr);
  EXPECT_EQ(count, 1);

  // Setting the share date writes the list in id order, 40 before 50. The withdrawn 40 keeps its
  // record with state 0, and its 4360 bytes lie right behind a 4-byte mark. Style 50 has nothing
  // stored, so its offset and length are 0.
  ASSERT_EQ(SF().SetUpdateDate(3, 900), 0);
  hm::ByteWriter w;
  w.Bytes("SHR\x01", 4);
  w.U32(900);
  w.U32(2);
  w.U32(40);
  w.I16(0);
  w.U16(2);
  w.U32(4);
  w.U32(4360);
  w.U32(50);
  w.I16(2);
  w.U16(0);
  w.U32(0);
  w.U32(0);
  EXPECT_EQ(ReadAll(Cat("lidshr.lux")), w.data());
  EXPECT_EQ(SF().GetUpdateDate(3), 900);
}
