// The favourite textures store, by the file's bytes.
#include <filesystem>
#include <fstream>
#include <set>

#include "StylesFixture.h"

using namespace styles_test;

namespace {

// Checks the favourites store by comparing its file byte for byte with files assembled here.
// Record and File build the expected or the damaged bytes, Write plants them, and Bytes reads back
// what the store saved. The fixture gives each test its own temporary user folder and a style
// lookup that knows only the ids in Known. The store keeps a full list across meters and a second
// one for the song's meter, so after changing SongMeter a test calls RebuildMeterFavourites before
// it goes on.
std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Twelve bytes: kind and id as 32-bit little-endian numbers, then segment, variant, part and meter
// in one byte each.
std::vector<uint8_t> Record(uint32_t kind, uint32_t id, int8_t seg, int8_t var, int8_t part, uint8_t meter) {
  return {uint8_t(kind), uint8_t(kind >> 8), uint8_t(kind >> 16), uint8_t(kind >> 24), uint8_t(id), uint8_t(id >> 8),
          uint8_t(id >> 16), uint8_t(id >> 24), uint8_t(seg), uint8_t(var), uint8_t(part), meter};
}

// An eight-byte header precedes the records. A negative count means the real number of records;
// another value is written as given, which lets a test state a false one.
std::vector<uint8_t> File(std::vector<std::vector<uint8_t>> records, int32_t count = -1) {
  if (count < 0) count = int32_t(records.size());
  std::vector<uint8_t> f = {'T', 'X', 'T', 1, uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
  for (auto& r : records) f.insert(f.end(), r.begin(), r.end());
  return f;
}

// KnownInfo is installed as a plain function pointer and can capture nothing, so its set has to be
// reachable from a function.
std::set<int32_t>& Known() {
  static std::set<int32_t> s;
  return s;
}
int KnownInfo(int, int id, tagProStyle*) { return Known().count(id) ? 0 : -1; }

class FavouriteTest : public StylesTest {
 protected:
  void SetUp() override {
    StylesTest::SetUp();
    // A writable array, because mkdtemp replaces the six X characters in place.
    char tmpl[] = "/tmp/favourites-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    folder = tmpl;
    std::filesystem::create_directories(folder + "/profile/vu_rora");
    UserDataFolder = vcl::FromUtf8(folder + "/");
    path = folder + "/profile/vu_rora/colIns.daj";
    Known() = {5, 7, 9};
    CM_GetStyleInfo = KnownInfo;
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    StylesTest::TearDown();
  }
  void Write(const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::string folder, path;
};

TEST_F(FavouriteTest, TheFileHoldsTheRecordsInDescendingOrder) {
  SetFavorTexture(0, 5, 1, 2, 3, true);
  SetFavorTexture(1, 7, 0, 0, 9, true);
  SongMeter = METER_3_4;
  // From here marks carry the 3/4 meter, stored as 1, while the two earlier ones keep 0. The
  // expected order sorts by kind first, then by id: 1/7, 0/9, 0/5.
  RebuildMeterFavourites();
  SetFavorTexture(0, 9, 0, 1, 2, true);
  EXPECT_EQ(Bytes(path), File({Record(1, 7, 0, 0, 9, 0), Record(0, 9, 0, 1, 2, 1), Record(0, 5, 1, 2, 3, 0)}));
  // Adding one again writes nothing; removing one not marked writes nothing.
  std::filesystem::remove(path);
  SetFavorTexture(0, 9, 0, 1, 2, true);
  SetFavorTexture(0, 9, 0, 1, 3, false);
  SetFavorTexture(0, 5, 1, 2, 3, false);  // another meter's: not removed
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(IsFavorTexture(0, 9, 0, 1, 2));
  EXPECT_FALSE(IsFavorTexture(0, 5, 1, 2, 3));
  SetFavorTexture(0, 9, 0, 1, 2, false);
  EXPECT_EQ(Bytes(path), File({Record(1, 7, 0, 0, 9, 0), Record(0, 5, 1, 2, 3, 0)}));
}

TEST_F(FavouriteTest, ReadingDropsUnknownStylesAndTornRecordsAndKeepsOtherMeters) {
  auto torn = File({Record(0, 9, 0, 0, 1, 0), Record(0, 8, 0, 0, 1, 0), Record(0, 7, 0, 0, 1, 2), Record(0, 5, 0, 0, 1, 0)}, 4);
  // 8 + 4 * 12 = 56 bytes become 51, so three whole records and 7 bytes of the fourth remain
  // although the header still says 4.
  torn.resize(torn.size() - 5);  // the last record cut short
  Write(torn);
  RebuildMeterFavourites();
  // Style 8 is gone, the cut record is dropped; the 3/4 favourite stays in the file.
  EXPECT_EQ(Bytes(path), File({Record(0, 9, 0, 0, 1, 0), Record(0, 7, 0, 0, 1, 2)}));
  EXPECT_TRUE(IsFavorTexture(0, 9, 0, 0, 1));
  EXPECT_FALSE(IsFavorTexture(0, 7, 0, 0, 1));
  EXPECT_EQ(MeterFavourites.size(), 1u);
  // A count larger than the file is bounded by it.
  ClearFavourites(true);
  Write(File({Record(0, 9, 0, 0, 1, 0)}, 0x7FFFFFFF));
  LoadFavorTextures();
  EXPECT_EQ(FullFavourites.size(), 1u);
  // Another magic or version reads as empty.
  ClearFavourites(true);
  auto bad = File({Record(0, 9, 0, 0, 1, 0)});
  // Byte 3 is the version, which File writes as 1.
  bad[3] = 2;
  Write(bad);
  LoadFavorTextures();
  EXPECT_TRUE(FullFavourites.empty());
}

TEST_F(FavouriteTest, AFailedWriteKeepsTheOldFile) {
  SetFavorTexture(0, 5, 1, 2, 3, true);
  const auto before = Bytes(path);
  // A directory under that name makes opening the file for writing fail, and it stays there for
  // the explicit save below.
  std::filesystem::create_directory(path + ".new");  // the sibling cannot be written
  SetFavorTexture(0, 7, 1, 2, 3, true);
  EXPECT_EQ(Bytes(path), before);
  EXPECT_EQ(FullFavourites.size(), 2u);  // the change stays in memory
  EXPECT_FALSE(SaveFavorTextures());
}

}  // namespace
