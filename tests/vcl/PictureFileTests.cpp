// Picture files by their extension, GIF's first frame, the size bound checked before any pixel
// memory, and the text stream that decodes UTF-8.
#include <gtest/gtest.h>

#include <filesystem>

#include "PictureFixtures.h"

namespace {

using namespace picturetest;
namespace fs = std::filesystem;

class PictureFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = (fs::temp_directory_path() / ("hm_pic_" + std::to_string(getpid()))).string();
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  std::string Put(const std::string& name, const std::string& bytes) {
    std::string p = folder + "/" + name;
    WriteBytes(p, bytes);
    return p;
  }
  std::string folder;
};

TEST_F(PictureFile, TheExtensionChoosesTheDecoder) {
  struct Case {
    const char* name;
    std::string bytes;
    const char16_t* kind;  // null: refused
  } cases[] = {
      {"a.png", PngBytes(5, 4, 0x102030), u"TPngImage"},
      {"b.PNG", PngBytes(5, 4, 0x102030), u"TPngImage"},
      {"c.jpg", JpegBytes(6, 3, 0x808080), u"TJPEGImage"},
      {"d.jpeg", JpegBytes(6, 3, 0x808080), u"TJPEGImage"},
      {"e.gif", GifBytes(3, 2, {0xFF0000}), u"TGIFImage"},
      {"f.tmp", PngBytes(5, 4, 0x102030), nullptr},    // no picture extension
      {"g.png", "just some text", nullptr},            // not what its name says
      {"h.bmp", PngBytes(5, 4, 0x102030), nullptr},    // a bitmap must be a bitmap
      {"i.gif", PngBytes(5, 4, 0x102030), nullptr},
      {"j.jpg", GifBytes(3, 2, {0xFF0000}), nullptr},
      {"k", PngBytes(5, 4, 0x102030), nullptr},
  };
  for (auto& c : cases) {
    std::string path = Put(c.name, c.bytes);
    TPicture p;
    if (c.kind) {
      ASSERT_NO_THROW(p.LoadFromFile(path)) << c.name;
      ASSERT_NE(p.Graphic(), nullptr);
      EXPECT_EQ(p.Graphic()->ClassName(), c.kind) << c.name;
      EXPECT_GT(p.Width(), 0);
    } else {
      EXPECT_THROW(p.LoadFromFile(path), EInvalidGraphic) << c.name;
      EXPECT_EQ(p.Graphic(), nullptr) << c.name;
    }
  }
  TPicture missing;
  EXPECT_THROW(missing.LoadFromFile(folder + "/none.png"), EInvalidGraphic);
}

TEST_F(PictureFile, AFailedLoadKeepsTheEarlierPicture) {
  TPicture p;
  p.LoadFromFile(Put("a.png", PngBytes(7, 2, 0x00FF00)));
  EXPECT_THROW(p.LoadFromFile(Put("b.png", "nope")), EInvalidGraphic);
  EXPECT_EQ(p.Width(), 7);
}

TEST_F(PictureFile, GifShowsItsFirstFrameWithItsTransparency) {
  TGIFImage g;
  std::string bytes = GifBytes(4, 3, {0x00FF00, 0x0000FF}, true);
  ASSERT_TRUE(g.LoadFromBytes(bytes.data(), bytes.size()));
  EXPECT_EQ(g.Width(), 4);
  EXPECT_EQ(g.Height(), 3);
  EXPECT_EQ(PixelOf(&g, 2, 1), 0xFF00FF00u);  // the first frame's green, not the second's blue
  EXPECT_EQ(PixelOf(&g, 0, 0) >> 24, 0u);     // the transparent index
  // Cut short or damaged: refused, never a crash.
  for (size_t n : {size_t(0), size_t(5), size_t(13), size_t(30), bytes.size() / 2})
    EXPECT_FALSE(TGIFImage().LoadFromBytes(bytes.data(), n)) << n;
}

TEST_F(PictureFile, APngTooLargeIsRefusedFromItsHeader) {
  std::string png = PngBytes(2, 2, 0);
  // The header's width and height (big-endian at 16 and 20) claim 100000 x 100000; the
  // decoder refuses before cairo would take 40 GB.
  std::string big = png;
  for (int at : {16, 20}) {
    big[size_t(at)] = 0;
    big[size_t(at) + 1] = 0x01;
    big[size_t(at) + 2] = char(0x86);
    big[size_t(at) + 3] = char(0xA0);
  }
  TPngImage p;
  EXPECT_FALSE(p.LoadFromBytes(big.data(), big.size()));
  std::string zero = png;
  std::memset(&zero[16], 0, 4);
  EXPECT_FALSE(p.LoadFromBytes(zero.data(), zero.size()));
  EXPECT_FALSE(p.LoadFromBytes(png.data(), 20));  // no whole header
  EXPECT_TRUE(p.LoadFromBytes(png.data(), png.size()));
  // The same bound for GIF's screen.
  std::string gif = GifBytes(2, 2, {0xFFFFFF});
  gif[6] = char(0xFF);
  gif[7] = char(0xFF);
  EXPECT_FALSE(TGIFImage().LoadFromBytes(gif.data(), gif.size()));
}

TEST(StringStream, DecodesUtf8) {
  TStringStream s;
  std::string bytes = "\xEF\xBB\xBF" "通知 ok \xFF!";
  s.Write(bytes.data(), int64_t(bytes.size()));
  EXPECT_EQ(s.DataString(), u"通知 ok \uFFFD!");
  TStringStream t(u"消息");
  EXPECT_EQ(t.Position(), 0);
  EXPECT_EQ(t.Size(), 6);
  EXPECT_EQ(t.DataString(), u"消息");
}

}  // namespace
