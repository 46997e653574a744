// The collection and the user's local styles: numbering, slots, data and the delete cascade.
#include <cstring>
#include <ctime>
#include <filesystem>

#include "StoreHarness.h"
#include "Winapi.h"

namespace fs = std::filesystem;

namespace {

// An empty result means the store does not know the style, which the tests use to see whether one
// was deleted.
Bytes LocalInfo(StyleRef s) {
  Bytes b(STYLE_LOCAL_SIZE, 0);
  tagProStyle p{0, 0, b.data()};
  if (SF().GetInfo(s.kind, s.id, &p) != 0) return {};
  return b;
}

// The single byte 0xEE marks a failed call and keeps it apart from a successful one with no data.
// The buffer has the largest permitted size because the length is known only afterwards.
Bytes LocalData(StyleRef s) {
  Bytes b(STYLE_DATA_MAX);
  int length = -1;
  if (SF().GetData(s.kind, s.id, &length, b.data()) != 0) return {0xEE};
  b.resize(size_t(length));
  return b;
}

// The data file's header stores, at byte 12, where its contents end. After a save or delete the
// tests expect this to equal the file size.
uint32_t EndOffset(const Bytes& file) { return hm::GetLe32(file.data() + 12); }

bool Same(const Part& a, const Part& b) {
  return a.kind == b.kind && a.id == b.id && a.part == b.part && a.channel == b.channel;
}

}  // namespace

using Local = StoreTest;

TEST_F(Local, TheFirstLocalStyleGetsTimeTickAndNumberOne) {
  Init();
  uint32_t tick = GetTickCount();
  time_t now = time(nullptr);
  LocalSpec spec;
  spec.meter = 2;
  spec.parts[0][0] = {{0, 5}};
  Bytes rec = MakeLocal(spec);
  // STYLE_KIND_TEMP with id 0 asks for a new style. SaveLocalStyle writes the kind and id it
  // assigned back into s.
  tagProStyle s{STYLE_KIND_TEMP, 0, rec.data()};
  ASSERT_EQ(SF().SaveLocalStyle(&s, 0, nullptr), 0);
  // The assigned kind is the time in seconds; two seconds of slack cover the clock moving on
  // between the two readings.
  EXPECT_LE(std::abs(long(s.kind) - long(now)), 2);
  EXPECT_EQ(s.id & 0xFFFF, 1);
  // The upper half of the id holds the low 16 bits of the tick count. The subtraction is done in
  // int, so a counter that wraps in between gives a negative difference, which passes.
  EXPECT_LE(uint16_t(uint32_t(s.id) >> 16) - uint16_t(tick), 2000);
  EXPECT_EQ(SF().GetNextLocalID(), 2);

  Bytes lbd = ReadAll(Info("lbd.lmd"));
  // A 4-byte signature followed by slots of 6240 bytes, so slot n starts at 4 + n * 6240.
  ASSERT_EQ(lbd.size(), 4u + 6240);
  EXPECT_EQ(Bytes(lbd.begin(), lbd.begin() + 4), Magic("SIL", 1));
  EXPECT_EQ(Bytes(lbd.begin() + 4, lbd.end()), rec);
  std::vector<LocRec> list = ReadLocalListFile(ReadAll(Cat("lidloc.uew")));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(int32_t(list[0].kind), s.kind);
  EXPECT_EQ(int32_t(list[0].id), s.id);
  EXPECT_EQ(list[0].meter, 2);
  EXPECT_EQ(list[0].infoOffset, 4u);
  EXPECT_EQ(list[0].infoLength, 6240u);
  // Offset 0 stands for a style without data. It cannot be mistaken for a blob, as blobs start
  // behind the 16-byte header.
  EXPECT_EQ(list[0].dataOffset, 0u);
  EXPECT_EQ(LocalCount(2), 1);
  EXPECT_EQ(LocalInfo({s.kind, s.id}), rec);
  // Saving a style without data must not create the data file.
  EXPECT_FALSE(Exists(Data("smtd.dhy")));

  // Reloading shows that number and record came from the files and not just from memory.
  Restart();
  EXPECT_EQ(SF().GetNextLocalID(), 2);
  EXPECT_EQ(LocalInfo({s.kind, s.id}), rec);
}

TEST_F(Local, AFreedNumberAndItsSlotAreTakenAgain) {
  Init();
  LocalSpec spec;
  spec.parts[0][0] = {{0, 5}};
  StyleRef one = SaveLocal(spec), two = SaveLocal(spec), three = SaveLocal(spec);
  EXPECT_EQ(three.id & 0xFFFF, 3);
  // Number 2 is freed from the middle, and the second delete must fail because the style is
  // already gone. The next free number is the lowest gap, 2, and not 4.
  ASSERT_EQ(SF().DeleteLocalStyle(two.kind, two.id), 0);
  EXPECT_EQ(SF().DeleteLocalStyle(two.kind, two.id), -1);
  EXPECT_EQ(SF().GetNextLocalID(), 2);
  spec.name = "again";
  StyleRef again = SaveLocal(spec);
  EXPECT_EQ(again.id & 0xFFFF, 2);
  EXPECT_EQ(SF().GetNextLocalID(), 4);
  std::vector<LocRec> list = ReadLocalListFile(ReadAll(Cat("lidloc.uew")));
  ASSERT_EQ(list.size(), 3u);
  // The list is in number order, so entry 1 is the new number 2. It reuses the freed slot at 4 +
  // 6240 = 6244, and the file stays at three slots.
  EXPECT_EQ(list[1].infoOffset, 6244u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(LocalInfo(again).data() + 4)), "again");
  EXPECT_FALSE(LocalInfo(one).empty());
  EXPECT_FALSE(LocalInfo(three).empty());
  EXPECT_EQ(fs::file_size(Info("lbd.lmd")), 4u + 3 * 6240);
}

TEST_F(Local, ANewStyleNeverTakesASlotInUse) {
  // A list whose only style, number 5, lies in slot 0: the new style number 1 belongs to list
  // position 0, whose slot is taken.
  LocalSpec five;
  five.name = "five";
  Bytes lbd = Magic("SIL", 1);
  Bytes rec5 = MakeLocal(five);
  lbd.insert(lbd.end(), rec5.begin(), rec5.end());
  WriteAll(Info("lbd.lmd"), lbd);
  // Fields in order: kind, id, meter, information offset and length, data offset and length. Both
  // files are written before Init so that the store loads them as existing state.
  WriteAll(Cat("lidloc.uew"), LocalListFile({{1000, 5, 0, 4, 6240, 0, 0}}));
  Init();
  EXPECT_EQ(SF().GetNextLocalID(), 1);
  LocalSpec spec;
  spec.name = "new";
  StyleRef s = SaveLocal(spec);
  EXPECT_EQ(s.id & 0xFFFF, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(LocalInfo({1000, 5}).data() + 4)), "five");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(LocalInfo(s).data() + 4)), "new");
  std::vector<LocRec> list = ReadLocalListFile(ReadAll(Cat("lidloc.uew")));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id & 0xFFFF, 1u);
  // Number 1 sorts first in the list but gets the second slot, at 6244. Taking the slot from the
  // list position would have overwritten number 5 at offset 4.
  EXPECT_EQ(list[0].infoOffset, 6244u);
  EXPECT_EQ(list[1].infoOffset, 4u);
}

TEST_F(Local, SavingWithDataMovesTheBlobsBehindAndTheirOffsetsFollow) {
  Init();
  LocalSpec spec;
  // Kind -1 means "the style being saved", whose final kind and id are not known to the caller
  // yet. The save replaces it, while parts of other styles, such as (0, 7), stay as they are.
  spec.parts[0][0] = {{-1, 0, 0, 9}, {0, 7, 1, 2}, {-1, 0, 2, 3}};
  spec.parts[0][1] = {{5, 0}, {-1, 0, 4, 4}};  // ended by (5, 0): the part behind stays
  const Bytes a = Blob(10000, 1), b = Blob(300, 2), c = Blob(100, 3);
  // Blobs are appended in the order of saving: a at 16, b at 10016, c at 10316.
  StyleRef sa = SaveLocal(spec, a), sb = SaveLocal(spec, b), sc = SaveLocal(spec, c);
  Bytes file = ReadAll(Data("smtd.dhy"));
  ASSERT_EQ(file.size(), 16u + 10400);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), Magic("LDF", 1));
  EXPECT_EQ(EndOffset(file), 16u + 10400);

  // The parts of the style being saved now name the saved style.
  Bytes info = LocalInfo(sb);
  std::vector<Part> slot0 = SlotParts(info, 0, 0);
  ASSERT_EQ(slot0.size(), 3u);
  EXPECT_TRUE(Same(slot0[0], Part{sb.kind, sb.id, 0, 9}));
  EXPECT_TRUE(Same(slot0[1], Part{0, 7, 1, 2}));
  EXPECT_TRUE(Same(slot0[2], Part{sb.kind, sb.id, 2, 3}));
  // Reads the second part of variant 1: parts start at 96, a variant takes 192 bytes and a part
  // 12. The part lies behind the end mark, so its -1 must not have been replaced.
  EXPECT_EQ(hm::GetLe32(info.data() + 96 + 192 + 12), uint32_t(-1));

  // A again with new data: its 10,000 bytes leave, b and c move down, the new blob goes last.
  Bytes rec = MakeLocal(spec);
  const Bytes a2 = Blob(50, 4);
  tagProStyle p{sa.kind, sa.id, rec.data()};
  ASSERT_EQ(SF().SaveLocalStyle(&p, int(a2.size()), a2.data()), 0);
  file = ReadAll(Data("smtd.dhy"));
  ASSERT_EQ(file.size(), 16u + 450);
  EXPECT_EQ(EndOffset(file), 16u + 450);
  // The 16 header bytes are taken from the file itself, so this comparison tests only the order
  // and contents of the blobs.
  Bytes expect(file.begin(), file.begin() + 16);
  for (const Bytes* x : {&b, &c, &a2}) expect.insert(expect.end(), x->begin(), x->end());
  EXPECT_EQ(file, expect);
  EXPECT_EQ(LocalData(sa), a2);
  EXPECT_EQ(LocalData(sb), b);
  EXPECT_EQ(LocalData(sc), c);
  std::vector<LocRec> list = ReadLocalListFile(ReadAll(Cat("lidloc.uew")));
  // The list stays in number order although the blobs do not: b now starts at 16, c at 316 and the
  // new a at 416.
  EXPECT_EQ(list[0].dataOffset, 16u + 400);
  EXPECT_EQ(list[1].dataOffset, 16u);
  EXPECT_EQ(list[2].dataOffset, 16u + 300);

  // Deleting every one leaves the bare 16-byte file.
  for (StyleRef s : {sb, sa, sc}) ASSERT_EQ(SF().DeleteLocalStyle(s.kind, s.id), 0);
  file = ReadAll(Data("smtd.dhy"));
  EXPECT_EQ(file.size(), 16u);
  EXPECT_EQ(EndOffset(file), 16u);
  EXPECT_EQ(LocalCount(0), 0);
}

TEST_F(Local, DeletingAStyleTakesItsPartsOutOfTheOthers) {
  Init();
  // Store style 7 supplies the parts that must survive next to those of the local styles.
  AddStyle(7, 0);
  LocalSpec src;
  src.parts[0][0] = {{-1, 0, 0, 1}};
  src.parts[2][0] = {{-1, 0, 1, 1}};
  // x is saved with data because deleting a style without data does not touch the others, as
  // AStyleWithoutDataIsDeletedAlone shows.
  StyleRef x = SaveLocal(src, Blob(200, 5));
  StyleRef w = SaveLocal(src, Blob(100, 6));

  LocalSpec onlyX;  // every part from x: deleted with it
  onlyX.parts[0][0] = {{x.kind, x.id, 0, 1}};
  StyleRef gone = SaveLocal(onlyX);
  // Puts the style into the collection, so the cascade has to clear its entry there too and not
  // just the style.
  ASSERT_EQ(SF().AddStoreStyle(0, gone.kind, gone.id), 0);

  LocalSpec mixed;  // parts from x and from others: keeps the others, without gaps
  // Variant 0 loses two of four parts, variant 1 all of them and variant 2 none. In kind 2 the
  // first variant of both groups empties, so the second must move up within its own group.
  mixed.parts[0][0] = {{x.kind, x.id, 0, 1}, {w.kind, w.id, 0, 2}, {x.kind, x.id, 1, 3}, {0, 7, 0, 4}};
  mixed.parts[0][1] = {{x.kind, x.id, 0, 5}};
  mixed.parts[0][2] = {{0, 7, 2, 6}};
  mixed.parts[2][0] = {{x.kind, x.id, 0, 7}};
  mixed.parts[2][1] = {{w.kind, w.id, 0, 8}};
  mixed.parts[2][4] = {{x.kind, x.id, 0, 9}};
  mixed.parts[2][5] = {{0, 7, 0, 10}};
  StyleRef keep = SaveLocal(mixed);

  LocalSpec other = onlyX;  // another meter is not looked at
  other.meter = 1;
  StyleRef elsewhere = SaveLocal(other);

  ASSERT_EQ(SF().DeleteLocalStyle(x.kind, x.id), 0);
  EXPECT_TRUE(LocalInfo(x).empty());
  EXPECT_TRUE(LocalInfo(gone).empty());
  EXPECT_TRUE(Collection(0).empty());
  EXPECT_FALSE(LocalInfo(elsewhere).empty());
  // x held number 1, which is now the lowest free one.
  EXPECT_EQ(SF().GetNextLocalID(), 1);

  Bytes k = LocalInfo(keep);
  ASSERT_FALSE(k.empty());
  // The counts are packed as nibbles. In byte 46 the low nibble counts group 0 and the high one
  // group 1, so one variant left in each gives 0x11.
  EXPECT_EQ(k[44], 0x02);  // kind 0: variants 0 and 2 kept, now 0 and 1
  EXPECT_EQ(k[46], 0x11);  // kind 2: group 0 variant 1 -> 0; group 1 variant 1 -> 0
  std::vector<Part> v0 = SlotParts(k, 0, 0);
  ASSERT_EQ(v0.size(), 2u);
  EXPECT_TRUE(Same(v0[0], Part{w.kind, w.id, 0, 2}));
  EXPECT_TRUE(Same(v0[1], Part{0, 7, 0, 4}));
  std::vector<Part> v1 = SlotParts(k, 0, 1);
  ASSERT_EQ(v1.size(), 1u);
  EXPECT_TRUE(Same(v1[0], Part{0, 7, 2, 6}));
  EXPECT_TRUE(SlotParts(k, 0, 2).empty());
  EXPECT_EQ(k[64], 50);  // levels follow their variants
  EXPECT_EQ(k[65], 52);
  // The place vacated by the move is cleared, so no stale level stays behind the last variant.
  EXPECT_EQ(k[66], 0);
  EXPECT_TRUE(Same(SlotParts(k, 2, 0).at(0), Part{w.kind, w.id, 0, 8}));
  EXPECT_TRUE(Same(SlotParts(k, 2, 4).at(0), Part{0, 7, 0, 10}));
  EXPECT_TRUE(SlotParts(k, 2, 1).empty());
  // The second variants, at positions 1 and 5, moved to 0 and 4 and brought their values along: 11
  // and 15 here, 51 and 55 at bytes 80 and 84.
  EXPECT_EQ(k[48], 11);  // per-variant bytes follow too
  EXPECT_EQ(k[52], 15);
  EXPECT_EQ(k[80], 51);
  EXPECT_EQ(k[84], 55);

  // x's blob is gone; w's moved to the front.
  EXPECT_EQ(LocalData(w), Blob(100, 6));
  EXPECT_EQ(fs::file_size(Data("smtd.dhy")), 16u + 100);
  Restart();
  // Left in meter 0 are w and the trimmed style. The one in meter 1 remains although it still
  // names x.
  EXPECT_EQ(LocalCount(0), 2);
  EXPECT_EQ(LocalCount(1), 1);
}

TEST_F(Local, AStyleWithoutDataIsDeletedAlone) {
  Init();
  LocalSpec a;
  a.parts[0][0] = {{0, 1}};
  StyleRef ra = SaveLocal(a);
  LocalSpec b;
  b.parts[0][0] = {{ra.kind, ra.id}};
  StyleRef rb = SaveLocal(b);
  // The deleted style was saved without data, so there is no cascade and the other style keeps a
  // part that names it.
  ASSERT_EQ(SF().DeleteLocalStyle(ra.kind, ra.id), 0);
  Bytes info = LocalInfo(rb);
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(SlotParts(info, 0, 0).size(), 1u);
}

TEST_F(Local, CountNibblesBeyondTheirSlotsAreBounded) {
  Init();
  LocalSpec src;
  src.parts[0][0] = {{-1, 0}};
  StyleRef x = SaveLocal(src, Blob(20, 1));
  LocalSpec big;
  big.parts[0][0] = {{x.kind, x.id}, {0, 3}};
  Bytes rec = MakeLocal(big);
  // Sets all count nibbles to 15, more than there are slots. The cascade walks by these counts, so
  // it must stop at the real slots.
  for (int k = 0; k < 4; ++k) rec[44 + k] = 0xFF;
  tagProStyle p{STYLE_KIND_TEMP, 0, rec.data()};
  ASSERT_EQ(SF().SaveLocalStyle(&p, 0, nullptr), 0);
  ASSERT_EQ(SF().DeleteLocalStyle(x.kind, x.id), 0);
  Bytes k = LocalInfo({p.kind, p.id});
  ASSERT_FALSE(k.empty());
  // The count is rebuilt from the variants that still have parts, so the false 15 shrinks to 1.
  // The part from store style 3 is what keeps variant 0.
  EXPECT_EQ(k[44], 0x01);
  EXPECT_EQ(SlotParts(k, 0, 0).size(), 1u);
}

TEST_F(Local, ChangingAndRefusing) {
  Init();
  LocalSpec spec;
  StyleRef s = SaveLocal(spec);
  Bytes rec = MakeLocal(spec);
  // Byte 4 is the first character of the name, so the record read back differs visibly from the
  // one saved.
  rec[4] = 'Q';
  tagProStyle p{s.kind, s.id, rec.data()};
  ASSERT_EQ(SF().ChangeLocalStyle(&p), 0);
  EXPECT_EQ(LocalInfo(s), rec);
  tagProStyle unknown{s.kind, s.id + 1, rec.data()};
  EXPECT_EQ(SF().ChangeLocalStyle(&unknown), -1);
  EXPECT_EQ(SF().DeleteLocalStyle(s.kind, s.id + 1), -1);
  // One byte over the limit is refused before anything is assigned: the kind stays
  // STYLE_KIND_TEMP, the count stays 1 and no data file appears.
  Bytes big(STYLE_DATA_MAX + 1);
  tagProStyle fresh{STYLE_KIND_TEMP, 0, rec.data()};
  EXPECT_EQ(SF().SaveLocalStyle(&fresh, int(big.size()), big.data()), -1);
  EXPECT_EQ(fresh.kind, STYLE_KIND_TEMP);
  // Kind 0 belongs to store styles, which cannot be saved as local ones.
  tagProStyle store{0, 5, rec.data()};
  EXPECT_EQ(SF().SaveLocalStyle(&store, 0, nullptr), -1);
  EXPECT_EQ(LocalCount(0), 1);
  EXPECT_FALSE(Exists(Data("smtd.dhy")));
}

TEST_F(Local, AMissingInformationFileChangesNothing) {
  Init();
  StyleRef s = SaveLocal(LocalSpec{}, Blob(30, 1));
  Bytes list = ReadAll(Cat("lidloc.uew"));
  // Takes the information file away while the store is running. The query has to fail with a count
  // of 0 yet leave the list alone, so the style is back as soon as the file is, with no restart.
  fs::rename(Info("lbd.lmd"), Base() + "/away");
  int n = 9;
  EXPECT_EQ(SF().GetLocalInfos(0, &n, nullptr), -1);
  EXPECT_EQ(n, 0);
  fs::rename(Base() + "/away", Info("lbd.lmd"));
  EXPECT_EQ(LocalCount(0), 1);
  EXPECT_EQ(ReadAll(Cat("lidloc.uew")), list);
  EXPECT_EQ(LocalData(s), Blob(30, 1));

  // A list query with room for one entry writes one.
  SaveLocal(LocalSpec{});
  // The 0x33 filling shows whether the store writes into the second entry, which n = 1 puts out of
  // bounds.
  Bytes a(STYLE_LOCAL_SIZE), b(STYLE_LOCAL_SIZE, 0x33);
  tagProStyle entries[2] = {{0, 0, a.data()}, {0, 0, b.data()}};
  n = 1;
  ASSERT_EQ(SF().GetLocalInfos(0, &n, entries), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(entries[0].id, s.id);
  EXPECT_EQ(entries[0].kind, s.kind);
  EXPECT_EQ(entries[1].id, 0);
  EXPECT_EQ(b, Bytes(STYLE_LOCAL_SIZE, 0x33));
}

TEST_F(Local, TheCollectionKeepsWhatIsAddedInOrder) {
  Init();
  AddStyle(5, 1);
  AddStyle(6, 1);
  StyleRef mine = SaveLocal([] { LocalSpec s; s.meter = 1; return s; }());
  ASSERT_EQ(SF().AddStoreStyle(0, 0, 6), 0);
  ASSERT_EQ(SF().AddStoreStyle(0, 0, 5), 0);
  ASSERT_EQ(SF().AddStoreStyle(0, 0, 5), 0);  // twice: listed twice
  ASSERT_EQ(SF().AddStoreStyle(0, mine.kind, mine.id), 0);
  ASSERT_EQ(SF().AddStoreStyle(0, 0, 99), 0);  // unknown: nothing
  ASSERT_EQ(SF().AddStoreStyle(1, 0, 6), 0);   // another collection: nothing
  std::vector<StyleRef> c = Collection(1);
  // Four entries: 6, 5, 5 and the local style. The unknown id 99 and collection 1 also answer 0
  // but add nothing.
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0].id, 6);
  EXPECT_EQ(c[1].id, 5);
  EXPECT_EQ(c[3].kind, mine.kind);
  // n starts at 5 so that the answer 0 for collection 1 is seen to be written by the call.
  int n = 5;
  SF().GetStoreIDs(1, 1, &n, nullptr);
  EXPECT_EQ(n, 0);
  // Room is declared for one entry only; the 9 in the second must still be there afterwards.
  StyleRef room[2] = {{1, 1}, {9, 9}};
  n = 1;
  SF().GetStoreIDs(0, 1, &n, room);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(room[1].id, 9);

  // Style 5 was listed twice and a delete removes one entry, leaving three.
  ASSERT_EQ(SF().DeleteStoreStyle(0, 0, 5), 0);
  EXPECT_EQ(Collection(1).size(), 3u);
  hm::ByteWriter w;
  w.Bytes("BSF\x01", 4);
  w.U32(3);
  // Three values per entry, kind, id and meter, in the order of adding and not sorted by id.
  for (uint32_t v : {0u, 6u, 1u, 0u, 5u, 1u, uint32_t(mine.kind), uint32_t(mine.id), 1u}) w.U32(v);
  EXPECT_EQ(ReadAll(Cat("col.daj")), w.data());
  Restart();
  EXPECT_EQ(Collection(1).size(), 3u);
}

TEST_F(Local, ABlobOutsideTheDataFileIsNotCut) {
  Bytes lbd = Magic("SIL", 1);
  for (int i = 0; i < 2; ++i) {
    Bytes r = MakeLocal(LocalSpec{});
    lbd.insert(lbd.end(), r.begin(), r.end());
  }
  WriteAll(Info("lbd.lmd"), lbd);
  Bytes data(16, 0);
  std::memcpy(data.data(), "LDF\x01", 4);
  Bytes blob = Blob(100, 8);
  data.insert(data.end(), blob.begin(), blob.end());
  // The end offset must match the contents, 16 + 100 = 116, so that the file loads as a regular
  // one and only the list entry is wrong.
  hm::PutLe32(data.data() + 12, uint32_t(data.size()));
  WriteAll(Data("smtd.dhy"), data);
  // The second style claims 100 bytes at offset 5000 of a 116-byte file. Deleting it must drop the
  // entry without moving or cutting the first style's blob.
  WriteAll(Cat("lidloc.uew"), LocalListFile({{1000, 1, 0, 4, 6240, 16, 100}, {1000, 2, 0, 6244, 6240, 5000, 100}}));
  Init();
  ASSERT_EQ(SF().DeleteLocalStyle(1000, 2), 0);
  EXPECT_EQ(ReadAll(Data("smtd.dhy")), data);
  EXPECT_EQ(LocalData({1000, 1}), blob);
  EXPECT_EQ(LocalCount(0), 1);
}

TEST_F(Local, ARecreatedInformationFileKeepsTheSlotsOfTheListedStyles) {
  Init();
  SaveLocal(LocalSpec{});
  // The list still names a style in slot 0 although the file that held it is gone.
  fs::remove(Info("lbd.lmd"));
  LocalSpec spec;
  spec.name = "later";
  StyleRef s = SaveLocal(spec);
  std::vector<LocRec> list = ReadLocalListFile(ReadAll(Cat("lidloc.uew")));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].infoOffset, 4u);
  // The new file is not filled from the start: slot 0 stays reserved for the listed style, so the
  // new record goes to 6244 and the two never share an offset.
  EXPECT_EQ(list[1].infoOffset, 6244u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(LocalInfo(s).data() + 4)), "later");
}
