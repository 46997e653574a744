// The QR-code encoder bound by name, as the program binds it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Module.h"
#include "QRcode.h"
#include "QrReader.h"

namespace {

class QRcodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("HARMORA_BIN");
    module = hm::LoadModule((std::string(bin ? bin : ".") + "/QRcode.so").c_str());
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(hm::Bind(module, "QR_Encode", encode));
  }
  void TearDown() override { hm::FreeModule(module); }
  hm::ModuleHandle module = nullptr;
  PFN_QR_Encode encode = nullptr;
};

// A finder pattern: a dark 7 x 7 ring, a light ring, a dark 3 x 3 core.
bool FinderAt(const std::vector<uint8_t>& m, int w, int x0, int y0) {
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x) {
      bool ring = x == 0 || y == 0 || x == 6 || y == 6;
      bool core = x >= 2 && x <= 4 && y >= 2 && y <= 4;
      if ((m[size_t((y0 + y) * w + x0 + x)] & 1) != ((ring || core) ? 1 : 0)) return false;
    }
  return true;
}

TEST_F(QRcodeTest, EncodesASymbolRowByRowWithBitZeroDark) {
  std::vector<uint8_t> buf(QR_BUFFER_SIZE, 0xEE);
  int w = encode("http://127.0.0.1:12071/", buf.data());
  ASSERT_GE(w, 21);
  EXPECT_EQ((w - 17) % 4, 0);  // a QR version's width
  EXPECT_TRUE(FinderAt(buf, w, 0, 0));
  EXPECT_TRUE(FinderAt(buf, w, w - 7, 0));
  EXPECT_TRUE(FinderAt(buf, w, 0, w - 7));
  // The timing row between the upper finders alternates, dark first.
  for (int x = 8; x < w - 8; ++x) EXPECT_EQ(buf[size_t(6 * w + x)], (x % 2 == 0) ? 1 : 0) << x;
  for (int i = 0; i < w * w; ++i) ASSERT_LE(buf[size_t(i)], 1);
  EXPECT_EQ(buf[size_t(w * w)], 0xEE);  // nothing past the symbol
  std::vector<uint8_t> again(QR_BUFFER_SIZE, 0);
  EXPECT_EQ(encode("http://127.0.0.1:12071/", again.data()), w);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + w * w, again.begin()));
}

// What a reader takes from the modules is the text, byte for byte: one byte, an address, and
// every byte value but the terminator.
TEST_F(QRcodeTest, TextsRoundTripThroughAReader) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += char(b);
  const std::string address = "http://127.0.0.1:12072/song.html?id=1234&from=client&k=abcde";
  ASSERT_EQ(address.size(), 60u);
  for (const std::string& text : {std::string("7"), address, all}) {
    std::vector<uint8_t> buf(QR_BUFFER_SIZE, 0xEE);
    int w = encode(text.c_str(), buf.data());
    ASSERT_GE(w, 21) << text.size();
    ASSERT_LE(w, QR_MAX_WIDTH);
    for (int i = 0; i < w * w; ++i) ASSERT_LE(buf[size_t(i)], 1) << text.size();
    std::vector<std::string> read = hmtest::ReadQrModules(buf.data(), w);
    ASSERT_EQ(read.size(), 1u) << text.size();
    EXPECT_EQ(read[0], text) << text.size();
  }
  // The smallest symbol: one byte at level M is version 1.
  std::vector<uint8_t> buf(QR_BUFFER_SIZE, 0);
  EXPECT_EQ(encode("7", buf.data()), 21);
}

TEST_F(QRcodeTest, RefusesWhatDoesNotFitAHundredModules) {
  std::vector<uint8_t> buf(QR_BUFFER_SIZE, 0);
  // The longest text that still fits makes a symbol of at most 100 modules; one more byte none.
  int lo = 1, hi = 2000;
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    if (encode(std::string(size_t(mid), 'a').c_str(), buf.data()) > 0) lo = mid;
    else hi = mid - 1;
  }
  EXPECT_GT(lo, 500);
  EXPECT_LE(encode(std::string(size_t(lo), 'a').c_str(), buf.data()), QR_MAX_WIDTH);
  EXPECT_EQ(encode(std::string(size_t(lo) + 1, 'a').c_str(), buf.data()), 0);
  EXPECT_EQ(encode("", buf.data()), 0);
  EXPECT_EQ(encode(nullptr, buf.data()), 0);
  EXPECT_EQ(encode("x", nullptr), 0);
}

}  // namespace
