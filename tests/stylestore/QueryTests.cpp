// Lists by time signature, single styles and their data, and calls from several threads.
#include <cstring>
#include <filesystem>
#include <thread>

#include "StoreHarness.h"

namespace fs = std::filesystem;

using Queries = StoreTest;

TEST_F(Queries, CatalogueListsHoldTheStylesOfOneMeterInIdOrder) {
  Init();
  // meter, has information, withdrawn
  struct S {
    uint32_t id;
    int meter;
    bool info, withdrawn;
  };
  // The ids go in out of order, so the lists below come back sorted only if the store sorts them.
  // Style 4 gets no information, and 70000 lies in information container 1 while the small ids
  // share container 0.
  const S styles[] = {{9, 1, true, false},  {3, 1, true, false},   {4, 1, false, false},
                      {5, 1, true, true},   {6, 0, true, false},   {70000, 1, true, false},
                      {8, 3, true, false},  {2, 2, true, false}};
  for (const S& s : styles) {
    AddCatalogue({s.id});
    if (s.info) {
      Bytes info = MakeInfo(s.meter);
      ASSERT_EQ(SF().UpdateDetail(int(s.id), info.data()), 0);
    }
  }
  // Status -1 withdraws style 5 after it already has its information. Of the five ids with meter 1
  // that leaves 3, 9 and 70000, since 4 never got a record.
  std::vector<CatalogueUpdate> w = {{5, -1, 0, 0}};
  int n = 0;
  int32_t out[1];
  SF().UpdateIDlist(1, w.data(), &n, out);
  EXPECT_EQ(CatalogueCount(1), 3);
  EXPECT_EQ(OriginIds(1), (std::vector<int32_t>{3, 9, 70000}));
  EXPECT_EQ(OriginIds(0), std::vector<int32_t>{6});
  EXPECT_EQ(OriginIds(2), std::vector<int32_t>{2});
  EXPECT_EQ(OriginIds(3), std::vector<int32_t>{8});
  EXPECT_EQ(CatalogueCount(4), 0);
  EXPECT_EQ(CatalogueCount(-1), 0);

  // The count passed in is the room in the array.
  Bytes a(STYLE_ORIGIN_SIZE), b(STYLE_ORIGIN_SIZE), guard(STYLE_ORIGIN_SIZE, 0x5A);
  tagProStyle list[3] = {{0, 0, a.data()}, {0, 0, b.data()}, {0, 77, guard.data()}};
  int count = 2;
  ASSERT_EQ(SF().GetOriginInfos(1, &count, list), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(list[1].id, 9);
  EXPECT_EQ(list[2].id, 77);
  EXPECT_EQ(guard, Bytes(STYLE_ORIGIN_SIZE, 0x5A));
  // Room for none is a valid request and answers 0. It is the null list, as in CatalogueCount,
  // that asks for the full number.
  count = 0;
  ASSERT_EQ(SF().GetOriginInfos(1, &count, list), 0);
  EXPECT_EQ(count, 0);

  // A container that cannot be read gives no entry, and the entry is not counted.
  fs::remove(Info("frm0001.lmd"));
  count = 3;
  // Clears the 77 so that the last check shows whether a third entry was filled: with 70000
  // unreadable, 3 and 9 are answered and this one stays at 0.
  list[2] = {0, 0, guard.data()};
  ASSERT_EQ(SF().GetOriginInfos(1, &count, list), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(list[1].id, 9);
  EXPECT_EQ(list[2].id, 0);
}

TEST_F(Queries, SingleStylesAnswerOnlyWhatIsStored) {
  Init();
  AddCatalogue({1, 2});
  Bytes buffer(STYLE_ORIGIN_SIZE);
  tagProStyle p{0, 0, buffer.data()};
  EXPECT_EQ(SF().GetInfo(0, 1, &p), -1);
  EXPECT_EQ(SF().GetInfo(0, 3, &p), -1);
  EXPECT_EQ(SF().GetInfo(STYLE_KIND_TEMP, 0, &p), -1);
  EXPECT_EQ(SF().GetInfo(123456, 1, &p), -1);
  EXPECT_EQ(SF().GetInfo(0, 1, nullptr), -1);

  Bytes data(STYLE_DATA_MAX);
  int length = 99;
  EXPECT_EQ(SF().GetData(0, 1, &length, data.data()), -1);  // no data container yet
  // Storing data for style 2 creates the container that style 1 shares, which turns the answer for
  // style 1 from -1 to success with length 0.
  AddStyle(2, 0);
  ASSERT_EQ(SF().GetData(0, 1, &length, data.data()), 0);  // container there, no data
  EXPECT_EQ(length, 0);
  EXPECT_EQ(SF().GetData(0, 3, &length, data.data()), -1);
  EXPECT_EQ(SF().GetData(1, 2, &length, data.data()), -1);
  EXPECT_EQ(SF().GetData(0, 2, nullptr, data.data()), -1);

  // Withdrawn styles are not answered.
  CatalogueUpdate w{2, -1, 0, 0};
  int n;
  int32_t out[1];
  SF().UpdateIDlist(1, &w, &n, out);
  EXPECT_EQ(SF().GetInfo(0, 2, &p), -1);
  EXPECT_EQ(SF().GetData(0, 2, &length, data.data()), -1);
}

TEST_F(Queries, DataLongerThanTheCallersBufferIsRefused) {
  // A damaged list file that claims a 1,500,000-byte blob.
  Bytes container = Magic("SDF", 1);
  container.resize(4 + 1500000, 0x42);
  WriteAll(Data("Qvhx00000.dhy"), container);
  Bytes info = Magic("SIF", 3);
  Bytes rec = MakeInfo(0);
  info.insert(info.end(), rec.begin(), rec.end());
  WriteAll(Info("frm0000.lmd"), info);
  // Both records point at the same information and the same data offset; just the length differs,
  // so the refusal of style 1 can only come from its 1,500,000 bytes.
  WriteAll(Cat("uflid.jst"), CatalogueFile(0, {{1, 0, 0, 0, 0, 4, 1780, 4, 1500000},
                                               {2, 0, 0, 0, 0, 4, 1780, 4, 400}}));
  Init();
  Bytes buffer(STYLE_DATA_MAX + 16, 0);
  int length = -5;
  EXPECT_EQ(SF().GetData(0, 1, &length, buffer.data()), -1);
  EXPECT_EQ(length, -5);
  EXPECT_EQ(buffer[0], 0);
  ASSERT_EQ(SF().GetData(0, 2, &length, buffer.data()), 0);
  EXPECT_EQ(length, 400);
  EXPECT_EQ(buffer[399], 0x42);
  EXPECT_EQ(buffer[400], 0);
}

TEST_F(Queries, AutoDownloadPicksTheFirstStyleWithoutData) {
  Init();
  EXPECT_EQ(SF().GetAutoDownloadStyle(1), 0);
  AddStyle(1, 0);
  AddCatalogue({2}, -1);
  // Style 5 arrives before 4, yet 4 is answered, so the order is by id and not by arrival. Style 1
  // is passed over because it has data and style 2 because it is withdrawn.
  AddCatalogue({5});
  AddCatalogue({4});
  EXPECT_EQ(SF().GetAutoDownloadStyle(1), 4);
  EXPECT_EQ(SF().GetAutoDownloadStyle(2), 0);
  Bytes d = Blob(3, 0);
  SF().UpdateData(4, 3, d.data());
  SF().UpdateData(5, 3, d.data());
  EXPECT_EQ(SF().GetAutoDownloadStyle(1), 0);
}

TEST_F(Queries, ThreadsOfBothCallersSeeAConsistentStore) {
  Init();
  std::thread service([] {
    Bytes info = MakeInfo(0), data = Blob(200, 1);
    for (uint32_t id = 1; id <= 300; ++id) {
      CatalogueUpdate u{id, 0, 0, 0};
      int n;
      int32_t out[1];
      SF().UpdateIDlist(1, &u, &n, out);
      Bytes copy = info;
      SF().UpdateDetail(int(id), copy.data());
      SF().UpdateData(int(id), int(data.size()), data.data());
    }
  });
  std::thread program([this] {
    for (int i = 0; i < 100; ++i) {
      int n = 0;
      SF().GetOriginInfos(0, &n, nullptr);
      // The extra element keeps list.data() from being null when n is 0, which would turn the call
      // into a count request.
      std::vector<Bytes> infos(size_t(n) + 1, Bytes(STYLE_ORIGIN_SIZE));
      std::vector<tagProStyle> list(size_t(n) + 1);
      for (size_t j = 0; j < list.size(); ++j) list[j].info = infos[j].data();
      int room = n;
      SF().GetOriginInfos(0, &room, list.data());
      // The other thread may add styles between the two calls. The second call must still stay
      // within the room it was given, so it may answer fewer than exist but not more than n.
      EXPECT_LE(room, n);
      LocalSpec spec;
      spec.name = "t" + std::to_string(i);
      if (i % 10 == 0) SaveLocal(spec, Blob(50, uint8_t(i)));
    }
  });
  service.join();
  program.join();
  int total = 0, data = 0;
  SF().GetStyleNums(&total, &data);
  EXPECT_EQ(total, 300);
  EXPECT_EQ(data, 300);
  EXPECT_EQ(CatalogueCount(0), 300);
  EXPECT_EQ(LocalCount(0), 10);
  // Counting again after a reload shows that the files agree with what was in memory.
  Restart();
  EXPECT_EQ(CatalogueCount(0), 300);
  EXPECT_EQ(LocalCount(0), 10);
}
