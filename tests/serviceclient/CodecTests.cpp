// The client's message codec and digest, byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ServiceMessage.h"
#include "Sha256.h"

using namespace wirelo;

namespace {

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

std::vector<uint8_t> Write(const ServiceMessage& m) {
  std::vector<uint8_t> out(kSendBuffer);
  uint16_t size = uint16_t(out.size());
  if (!WriteMessage(out.data(), size, m)) return {};
  out.resize(size);
  return out;
}

TEST(Codec, RequestHeaderGoldenBytes) {
  ServiceMessage m = Msg(MSG_STYLE_DATA, 0x1234, 0x0D06, {0x06, 0x00, 0x01, 0x00, 0x39, 0x30, 0x00, 0x00});
  const uint8_t mac[6] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  std::memcpy(m.mac, mac, 6);
  std::vector<uint8_t> want = {0x7E, 0x6E, 0x00, 0x08, 0x12, 0x34, 0x00, 0x65, 0x0D, 0x06, 0xAA, 0xBB,
                               0xCC, 0xDD, 0xEE, 0xFF, 0x06, 0x00, 0x01, 0x00, 0x39, 0x30, 0x00, 0x00};
  EXPECT_EQ(Write(m), want);
}

TEST(Codec, ProbeGoldenBytes) {
  ServiceMessage m = Msg(MSG_PROBE, 0, kProbeKind, {});
  std::vector<uint8_t> want = {0x7E, 0x6E, 0, 0, 0, 0, 0x00, 0x11, 0x0D, 0x01, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Write(m), want);
}

TEST(Codec, RequestLimits) {
  ServiceMessage m = Msg(MSG_QUESTION, 1, 0, {});
  m.length = 8176;
  EXPECT_EQ(Write(m).size(), 8192u);
  m.length = 8177;
  EXPECT_TRUE(Write(m).empty());
}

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
  EXPECT_EQ(r.GetU16(0), 0xCDAB);
  EXPECT_EQ(r.GetU32(0), 0u);  // past the body length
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
  m.PutText(4, 8, "abcdef\xE4\xB8\xAD");  // the 3-byte character does not fit 7 bytes
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.body + 4)), "abcdef");
  m.length = 6;
  EXPECT_EQ(m.GetText(4, 32), "ab");
}

TEST(Digest, Sha256Vectors) {
  char out[65];
  Sha256Hex("", out);
  EXPECT_STREQ(out, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  Sha256Hex("abc", out);
  EXPECT_STREQ(out, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", out);
  EXPECT_STREQ(out, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  LoginDigest("secret", out);
  EXPECT_STREQ(out, "3d91b58504a6cc3a159005ee7b16c7ae503ca6ac2a6a3c893837083c236b864a");
}

}  // namespace
