// The client's message codec and digest, byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ServiceMessage.h"
#include "Sha256.h"

using namespace wirelo;

namespace {

// Clear runs first so that what a test leaves alone, such as the mac, goes out as zeros, as the
// probe test expects. The length is derived from the body, so the two agree unless a test changes
// the length afterwards. An empty vector may have a null data pointer, hence the guard around the
// copy. The body must fit in m.body; nothing here checks it.
ServiceMessage Msg(uint16_t type, uint16_t seq, uint16_t kind, std::vector<uint8_t> body) {
  ServiceMessage m;
  m.Clear();
  m.type = type;
  m.sequence = seq;
  m.kindOrStatus = kind;
  m.length = uint16_t(body.size());
  if (!body.empty()) std::memcpy(m.body, body.data(), body.size());
  return m;
}

// The size goes in as the buffer's capacity and comes back as the number of bytes written, which
// trims the vector. A refusal gives an empty vector; it can't be mistaken for a written message,
// because even one without a body has its 16 header bytes.
std::vector<uint8_t> Write(const ServiceMessage& m) {
  std::vector<uint8_t> out(kSendBuffer);
  uint16_t size = uint16_t(out.size());
  if (!WriteMessage(out.data(), size, m)) return {};
  out.resize(size);
  return out;
}

// Header numbers are big-endian: after the magic 7E 6E come length 8, sequence 0x1234, type 0x65,
// kind 0x0D06 and the six mac bytes. The body is copied as it stands, so its 39 30 00 00 keeps its
// own order.
TEST(Codec, RequestHeaderGoldenBytes) {
  ServiceMessage m = Msg(MSG_STYLE_DATA, 0x1234, 0x0D06, {0x06, 0x00, 0x01, 0x00, 0x39, 0x30, 0x00, 0x00});
  const uint8_t mac[6] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  std::memcpy(m.mac, mac, 6);
  std::vector<uint8_t> want = {0x7E, 0x6E, 0x00, 0x08, 0x12, 0x34, 0x00, 0x65, 0x0D, 0x06, 0xAA, 0xBB,
                               0xCC, 0xDD, 0xEE, 0xFF, 0x06, 0x00, 0x01, 0x00, 0x39, 0x30, 0x00, 0x00};
  EXPECT_EQ(Write(m), want);
}

// Without a body the message is just the 16 header bytes, and the mac left at zero by Msg is still
// written out.
TEST(Codec, ProbeGoldenBytes) {
  ServiceMessage m = Msg(MSG_PROBE, 0, kProbeKind, {});
  std::vector<uint8_t> want = {0x7E, 0x6E, 0, 0, 0, 0, 0x00, 0x11, 0x0D, 0x01, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Write(m), want);
}

// Only the length field is changed, not the body. 16 header bytes and 8176 body bytes make exactly
// 8192, the largest message; one byte more is refused as a whole, not cut.
TEST(Codec, RequestLimits) {
  ServiceMessage m = Msg(MSG_QUESTION, 1, 0, {});
  m.length = 8176;
  EXPECT_EQ(Write(m).size(), 8192u);
  m.length = 8177;
  EXPECT_TRUE(Write(m).empty());
}

// A reply header is ten bytes and has no mac: magic, length, sequence, type and status, each a
// big-endian 16-bit number. The first case therefore reads as length 2, sequence 9, type 2, status
// 3 and the body AB CD.
TEST(Codec, ReplyChecks) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool ok;
  } cases[] = {
      {{0x7E, 0x6E, 0, 2, 0, 9, 0, 2, 0, 3, 0xAB, 0xCD}, true},
      {{0x00, 0x00, 0, 0, 0, 9, 0, 18, 0, 0}, true},             // any magic
      {{0x7E, 0x6E, 0, 0, 0, 9, 0, 151, 0, 0}, false},          // type past 150
      {{0x7E, 0x6E, 0, 0, 0, 9, 0, 0, 0, 0}, false},            // type 0
      {{0x7E, 0x6E, 0, 3, 0, 9, 0, 2, 0, 0, 1, 2}, false},      // body short
      {{0x7E, 0x6E, 0, 0, 0, 9}, false},                        // header short
  };
  for (auto& c : cases) {
    ServiceMessage r;
    r.Clear();
    EXPECT_EQ(ReadMessage(c.bytes.data(), int(c.bytes.size()), &r), c.ok);
  }
  ServiceMessage r;
  r.Clear();
  ASSERT_TRUE(ReadMessage(cases[0].bytes.data(), 12, &r));
  EXPECT_EQ(r.sequence, 9);
  EXPECT_EQ(r.type, 2);
  EXPECT_EQ(r.kindOrStatus, 3);
  EXPECT_EQ(r.length, 2);
  // Body values are little-endian, unlike the header: AB CD reads as 0xCDAB. A four-byte read from
  // the same two-byte body gives 0 instead of a partial value.
  EXPECT_EQ(r.GetU16(0), 0xCDAB);
  EXPECT_EQ(r.GetU32(0), 0u);  // past the body length
  // The length bytes 20 01 say 8193, which matches the bytes supplied, and the type is a valid 2.
  // That leaves the body size as the reason for the refusal.
  std::vector<uint8_t> big(10 + 8193, 0);
  big[2] = 0x20;
  big[3] = 0x01;
  big[7] = 2;
  EXPECT_FALSE(ReadMessage(big.data(), int(big.size()), &r));
  EXPECT_FALSE(ReadMessage(big.data(), int(big.size()), nullptr));
}

TEST(Codec, TextFieldsAreCutAndBounded) {
  ServiceMessage m;
  m.Clear();
  // A field of 8 bytes keeps one for the terminator. The text has 6 + 3 = 9 bytes; cutting at 7
  // would leave a third of the last character, so the cut falls back to 6.
  m.PutText(4, 8, "abcdef\xE4\xB8\xAD");  // the 3-byte character does not fit 7 bytes
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.body + 4)), "abcdef");
  // With a body of 6 bytes, only bytes 4 and 5 of the text lie inside it. The body length wins
  // over the larger limit of 32 passed to GetText.
  m.length = 6;
  EXPECT_EQ(m.GetText(4, 32), "ab");
}

TEST(Digest, Sha256Vectors) {
  // 64 hex digits and the terminator.
  char out[65];
  Sha256Hex("", out);
  EXPECT_STREQ(out, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  Sha256Hex("abc", out);
  EXPECT_STREQ(out, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // These 56 bytes no longer leave room for the padding byte and the 8-byte bit count in one
  // 64-byte block (56 + 1 + 8 = 65), so the padding has to spill into a second block.
  Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", out);
  EXPECT_STREQ(out, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // A million bytes are exactly 15625 blocks of 64, so the padding fills a block of its own after
  // a long run of full ones.
  std::string million(1000000, 'a');
  Sha256Hex(million.c_str(), out);
  EXPECT_STREQ(out, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // A null text is digested like an empty one, so the result equals the first vector.
  Sha256Hex(nullptr, out);
  EXPECT_STREQ(out, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  LoginDigest("secret", out);
  EXPECT_STREQ(out, "3d91b58504a6cc3a159005ee7b16c7ae503ca6ac2a6a3c893837083c236b864a");
}

}  // namespace

// ---- packed style records ----

#include "HelpStores.h"
#include "StylePack.h"
#include "Bytes.h"
#include "Files.h"
#include <filesystem>

namespace {

// Builds an unpacked record that the tests below pack, damage and compare. The entry table starts
// at 244: 4 kinds of 8 slots, 48 bytes a slot, or 16 triplets. Unused room there is 0xFF, while
// the unused rest of the texts is zero. Bytes 16 to 19 hold the entry counts of the four kinds,
// with the two groups in separate halves of the byte.
std::vector<uint8_t> MadeInfo() {
  std::vector<uint8_t> r(kStyleInfoSize, 0);
  std::memset(&r[236], 0xFF, kStyleInfoSize - 236);
  r[16] = 3;
  r[17] = 2;
  r[18] = 0x11;
  r[19] = 0x11;
  std::memcpy(&r[20], "Harmora", 7);
  std::memcpy(&r[60], "流行", 6);
  std::memcpy(&r[100], "desc", 4);
  r[220] = 2;
  r[224] = 2;
  // Slots 0, 1 and 4 are filled for every kind, whether or not its count covers them; the round
  // trip relies on that surplus. For example kind 1, slot 4, third triplet lands at 244 + 12 * 48
  // + 6 = 826. The other 39 bytes of a filled slot stay 0xFF.
  for (int k = 0; k < 4; ++k)
    for (int s : {0, 1, 4})
      for (int p = 0; p < 3; ++p) {
        uint8_t* t = &r[244 + (k * 8 + s) * 48 + p * 3];
        t[0] = uint8_t(p + 1);
        t[1] = uint8_t(10 * p);
        t[2] = 100;
      }
  return r;
}

TEST(StylePack, InfoRoundTrip) {
  std::vector<uint8_t> r = MadeInfo(), packed;
  EXPECT_EQ(PackStyleInfo(r.data(), packed), 0);
  // 20 head, 3 texts with lengths, 2 x 9 short fields, an empty list (59 bytes), then the
  // entries: kind 0 three (the third empty), kind 1 two, kinds 2 and 3 one of each group.
  EXPECT_EQ(packed.size(), 59u + 10 + 10 + 1 + 10 + 10 + 20 + 20);
  // Filling the target with 0xAA first means that a byte the unpacker forgets to set shows up in
  // the comparison.
  std::vector<uint8_t> back(kStyleInfoSize, 0xAA);
  ASSERT_EQ(UnpackStyleInfo(back.data(), packed.size(), packed.data()), 0);
  // Slots outside the counted entries do not travel.
  std::vector<uint8_t> want = r;
  // MadeInfo filled these four slots, but the counts leave them out: slot 4 belongs to the second
  // group, which kinds 0 and 1 do not use, and kinds 2 and 3 have only one entry in the first
  // group. They must come back as unused.
  for (auto [k, slot] : {std::pair{0, 4}, {1, 4}, {2, 1}, {3, 1}})
    std::memset(&want[244 + (k * 8 + slot) * 48], 0xFF, 48);
  EXPECT_EQ(back, want);
}

// Both texts hold two-byte characters in 40-byte fields. The first has no terminator, so at most
// 39 bytes may be kept, and the nearest whole character ends at 38. The second stops in the middle
// of a character. The result 1 instead of 0 reports that something was cut.
TEST(StylePack, PackCutsTextsOnCharacters) {
  std::vector<uint8_t> r = MadeInfo(), packed;
  std::string twoByte;
  for (int i = 0; i < 40; ++i) twoByte += "\xC3\xA9";
  std::memcpy(&r[20], twoByte.data(), 40);  // fills the field, no terminator
  std::memcpy(&r[60], twoByte.data(), 39);
  EXPECT_EQ(PackStyleInfo(r.data(), packed), 1);
  EXPECT_EQ(packed[20], 38);  // 19 whole characters
}

// Every case starts from the same good bytes and breaks one thing. The offsets follow the packed
// layout: 20 is the length of the first text, 20 + 8 + 7 + 5 = 40 that of the first short field,
// and 59 the triplet count of the first entry.
TEST(StylePack, DamagedInfoTable) {
  std::vector<uint8_t> r = MadeInfo(), good;
  PackStyleInfo(r.data(), good);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  auto with = [&](const char* what, auto change) {
    std::vector<uint8_t> b = good;
    change(b);
    cases.push_back({what, b});
  };
  with("one byte longer", [](auto& b) { b.push_back(0); });
  with("one byte short", [](auto& b) { b.pop_back(); });
  with("cut in the head", [](auto& b) { b.resize(10); });
  with("empty", [](auto& b) { b.clear(); });
  // The length grows from 7 to 45 and 38 bytes are inserted to match, so everything after the text
  // still lines up. Only the 40-byte limit of the field is broken.
  with("text past its field", [](auto& b) {
    b[20] = 45;
    b.insert(b.begin() + 21, 38, 'x');
  });
  with("text past the bytes", [](auto& b) { b[20] = 200; });
  with("short field over 8", [](auto& b) { b[20 + 8 + 7 + 5] = 9; });
  with("entry over 16 triplets", [](auto& b) { b[20 + 8 + 7 + 5 + 18 + 1] = 17; });
  with("group count over 8", [](auto& b) { b[16] = 0x1F; });
  for (auto& c : cases) {
    std::vector<uint8_t> rec(kStyleInfoSize);
    // For the emptied case the data pointer may be null, with a length of 0.
    EXPECT_EQ(UnpackStyleInfo(rec.data(), c.bytes.size(), c.bytes.data()), -1) << c.what;
  }
}

TEST(StylePack, OldLayoutCountBelowSixteen) {
  // Count byte 2 for kind 3 in the old layout: four entries of group 1.
  std::vector<uint8_t> b(20, 0);
  b[19] = 2;
  // Three empty texts, then two empty short fields and an empty list, each a single zero length
  // byte.
  for (int t = 0; t < 3; ++t) b.push_back(0);
  for (int f = 0; f < 3; ++f) b.push_back(0);
  // Each entry is a triplet count of 1 and one triplet. The entry's number is its first byte, so
  // the check below sees which slot it reached.
  for (int e = 0; e < 4; ++e) b.insert(b.end(), {1, uint8_t(e), 5, 100});
  std::vector<uint8_t> rec(kStyleInfoSize);
  ASSERT_EQ(UnpackStyleInfo(rec.data(), b.size(), b.data()), 0);
  for (int e = 0; e < 4; ++e) EXPECT_EQ(rec[244 + (3 * 8 + e) * 48], e);
  b[19] = 0x12;  // 18: one group-1 entry, one group-2 entry, the rest is surplus
  EXPECT_EQ(UnpackStyleInfo(rec.data(), b.size(), b.data()), -1);
}

// A share record has 128-byte slots from 264 on, 1024 bytes a kind. Three are used: slot 0 of kind
// 0, and slots 0 and 4 of kind 2, matching the counts at 12 and 14. Each packs to a count byte and
// one 8-byte item. The whole record must come back, so unused slots are zero here, not 0xFF as in
// a style record.
TEST(StylePack, ShareRoundTripAndDamage) {
  std::vector<uint8_t> r(kShareInfoSize, 0), packed;
  r[12] = 1;
  r[14] = 0x11;
  std::memcpy(&r[104], "shared", 6);
  for (int s : {0}) hm::PutLe32(&r[264 + s * 128], 1001);
  hm::PutLe32(&r[264 + 2 * 1024], 1002);
  hm::PutLe32(&r[264 + 2 * 1024 + 4 * 128], 1003);
  PackShareInfo(r.data(), packed);
  EXPECT_EQ(packed.size(), 64u + 1 + 1 + 6 + 1 + (1 + 8) * 3);
  std::vector<uint8_t> back(kShareInfoSize, 0xAA);
  ASSERT_EQ(UnpackShareInfo(back.data(), packed.size(), packed.data()), 0);
  EXPECT_EQ(back, r);
  packed.push_back(0);
  EXPECT_EQ(UnpackShareInfo(back.data(), packed.size(), packed.data()), -1);
  // The head and texts take 73 bytes, so 70 ends before the first entry.
  packed.resize(70);
  EXPECT_EQ(UnpackShareInfo(back.data(), packed.size(), packed.data()), -1);
}

// ---- the notice and question stores ----

std::string Fresh(const char* tag) {
  // The folder name depends only on the tag, so leftovers of an earlier run must go before the
  // store loads. Each test needs a tag of its own.
  std::string d = (std::filesystem::temp_directory_path() / ("hm_store_" + std::string(tag))).string();
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d;
}

// Writes an update as the notice store reads it: a count, then id and operation for each entry.
// Only operation 0 carries a fixed 7 and the two texts, each behind its length; a removal,
// operation 1, ends after the operation, and its title and text arguments are ignored.
std::vector<uint8_t> NoticeBlob(std::vector<std::tuple<uint32_t, uint16_t, std::string, std::string>> entries) {
  hm::ByteWriter w;
  w.U32(uint32_t(entries.size()));
  for (auto& [id, op, title, text] : entries) {
    w.U32(id);
    w.U16(op);
    if (op == 0) {
      w.U16(7);
      w.U32(uint32_t(title.size()));
      w.Bytes(title.data(), title.size());
      w.U32(uint32_t(text.size()));
      w.Bytes(text.data(), text.size());
    }
  }
  return w.data();
}

TEST(NoticeStoreTest, UpdatesCountsAndTheFile) {
  std::string base = Fresh("notice");
  NoticeStore s;
  s.Load(base);
  auto blob = NoticeBlob({{1, 0, "T1", "x"}, {2, 0, "T2", "y"}, {3, 0, "T3", "z"}, {4, 0, "T4", ""}, {5, 0, "T5", ""}});
  s.ApplyUpdate(blob.size(), blob.data(), 0);
  EXPECT_EQ(s.CountUnread(0), 5);
  int32_t count = 0;
  s.CopyNotices(&count, nullptr, 0);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(s.CountUnread(0), 5);  // counting reads nothing
  NoticeEntry e[2];
  // The count is the capacity on the way in and the total on the way out, so 2 entries are copied
  // but 5 reported. Only the copied ones become read, which leaves 3 unread.
  count = 2;
  s.CopyNotices(&count, e, 0);
  EXPECT_EQ(count, 5);
  EXPECT_STREQ(e[1].title, "T2");
  EXPECT_EQ(s.CountUnread(0), 3);
  // Notice 2 exists and 9 does not. Under the right kind, 2 goes and the unknown 9 is passed over
  // without harm, leaving 4 of 5.
  auto remove = NoticeBlob({{2, 1, "", ""}, {9, 1, "", ""}});
  s.ApplyUpdate(remove.size(), remove.data(), 7);  // another kind: nothing goes
  s.ApplyUpdate(remove.size(), remove.data(), 0);
  count = 0;
  s.CopyNotices(&count, nullptr, 0);
  EXPECT_EQ(count, 4);
  // The file, byte for byte for its head and first record.
  std::vector<uint8_t> file;
  ASSERT_TRUE(hm::ReadFile(base + "/Help/notice.ntc", file));
  std::vector<uint8_t> head = {'N', 't', 'c', 1, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 7, 0,
                               2, 0, 0, 0, 'T', '1', 1, 0, 0, 0, 'x'};
  // The range built from the file below needs at least this many bytes.
  ASSERT_GE(file.size(), head.size());
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + long(head.size())), head);
  s.Release();
  NoticeStore again;
  again.Load(base);
  // Notices 1 and 2 had been read and 2 was removed, so 3, 4 and 5 are unread. The read mark of 1
  // has survived the reload.
  EXPECT_EQ(again.CountUnread(0), 3);
  // Texts are bounded: a 70 KB title is kept as 64 KB.
  auto big = NoticeBlob({{8, 0, std::string(70000, 't'), "b"}});
  again.ApplyUpdate(big.size(), big.data(), 0);
  NoticeEntry one;
  count = 1;
  again.CopyNotices(&count, &one, 5);
  // A damaged blob stops at the damage.
  std::vector<uint8_t> cut(big.begin(), big.begin() + 40);
  EXPECT_EQ(again.ApplyUpdate(cut.size(), cut.data(), 0), 0);
  again.Release();
  std::filesystem::remove_all(base);
}

// Writes an update for the question store. Operation 5 is a removal and has no texts. The tests
// use 6 for an entry of the common list and 7 for the answer to a user's own question.
std::vector<uint8_t> QnABlob(std::vector<std::tuple<uint32_t, uint32_t, uint32_t, std::string, std::string>> entries) {
  hm::ByteWriter w;
  w.U32(uint32_t(entries.size()));
  for (auto& [id, kind, op, q, a] : entries) {
    w.U32(id);
    w.U32(kind);
    w.U32(op);
    if (op != 5) {
      w.U32(uint32_t(q.size()));
      w.Bytes(q.data(), q.size());
      w.U32(uint32_t(a.size()));
      w.Bytes(a.data(), a.size());
    }
  }
  return w.data();
}

TEST(QnAStoreTest, ListsVersionsAndOrder) {
  std::string base = Fresh("qna");
  QnAStore s;
  s.Load(base);
  EXPECT_EQ(s.ListVersion(), 0u);
  s.KeepQuestion(30, 12345, "later");
  s.KeepQuestion(20, 0, "earlier");  // kept in id order
  int32_t ids[4], n = 4;
  s.OwnQuestionIds(&n, ids);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(ids[0], 20);
  EXPECT_EQ(ids[1], 30);
  EXPECT_EQ(s.ListVersion(), 0u);  // no common list: 0 whatever the own version
  // Question 20 is already kept as an own question and now arrives for the common list too. It
  // gets its answer in both, which is why it appears in the own and the common copies below.
  auto blob = QnABlob({{10, 0, 6, "common?", "yes"}, {20, 0, 6, "earlier", "answered"}, {30, 12345, 7, "later", "own answer"}});
  s.ApplyUpdate(blob.size(), blob.data());
  s.SetListVersion(9);
  EXPECT_EQ(s.ListVersion(), 9u);
  QnAEntry e[4];
  int32_t count = 4;
  // With the flag true the own questions are listed: those of the given user and those kept under
  // 0. For 12345 that is 20 and 30; for 999 only 20.
  s.CopyQuestions(&count, e, true, 12345);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(e[0].answer, "answered");
  EXPECT_STREQ(e[1].answer, "own answer");
  count = 4;
  s.CopyQuestions(&count, e, true, 999);
  EXPECT_EQ(count, 1);  // only the kind-0 question
  count = 4;
  s.CopyQuestions(&count, e, false, 0);
  EXPECT_EQ(count, 2);
  // One removal takes question 20 out of both lists, leaving 10 in the common one and 30 in the
  // own one. A null array only counts.
  auto removal = QnABlob({{20, 0, 5, "", ""}});
  s.ApplyUpdate(removal.size(), removal.data());
  s.SetListVersion(10);
  count = 4;
  s.CopyQuestions(&count, nullptr, false, 0);
  EXPECT_EQ(count, 1);
  count = 4;
  s.CopyQuestions(&count, nullptr, true, 12345);
  EXPECT_EQ(count, 1);
  s.Release();
  QnAStore again;
  again.Load(base);
  EXPECT_EQ(again.ListVersion(), 10u);
  std::vector<uint8_t> file;
  // The head is the magic, the version 10 and a count of 1, the last two as little-endian 32-bit
  // numbers.
  ASSERT_TRUE(hm::ReadFile(base + "/Help/common.qna", file));
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 12),
            (std::vector<uint8_t>{'Q', 'n', 'A', 1, 10, 0, 0, 0, 1, 0, 0, 0}));
  again.Release();
  std::filesystem::remove_all(base);
}

}  // namespace

namespace {

// The question file, byte by byte, as the layout gives it.
TEST(QnAStoreTest, OwnFileBytes) {
  std::string base = Fresh("qnafile");
  QnAStore s;
  s.Load(base);
  // The id 0x0102 makes the byte order visible: it is stored as 2, 1, 0, 0. The file is read
  // before Release, so KeepQuestion itself must have written it.
  s.KeepQuestion(0x0102, 7, "why?");
  std::vector<uint8_t> file;
  ASSERT_TRUE(hm::ReadFile(base + "/Help/local.qna", file));
  std::vector<uint8_t> want = {'Q', 'n', 'A', 1, 0, 0, 0, 0, 1, 0, 0, 0,  // version 0, one record
                               2, 1, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0,        // id, state 0, kind 7
                               4, 0, 0, 0, 'w', 'h', 'y', '?', 0, 0, 0, 0};  // question, empty answer
  EXPECT_EQ(file, want);
  s.Release();
  std::filesystem::remove_all(base);
}

}  // namespace
