#include "SysInfo.h"
#include "WindowTestSupport.h"

namespace {

TEST(SysInfo, ResolutionFontsAndVersion) {
  EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSY), 96);  // headless
  bool dejavu = false, cjk = false;
  int n = EnumFontFamilies([&](const UnicodeString& f, bool tt) {
    if (f == u"DejaVu Sans") dejavu = tt;
    if (f == u"WenQuanYi Micro Hei") cjk = true;
    return true;
  });
  EXPECT_GT(n, 0);
  EXPECT_TRUE(dejavu);
  EXPECT_TRUE(cjk) << "fonts-wqy-microhei is missing";
  int seen = 0;
  EnumFontFamilies([&](const UnicodeString&, bool) { return ++seen < 1; });
  EXPECT_EQ(seen, 1);
  uint32_t h;
  uint32_t size = GetFileVersionInfoSizeW(u"HM_Pro", &h);
  std::vector<uint8_t> data(size);
  ASSERT_TRUE(GetFileVersionInfoW(u"HM_Pro", h, size, data.data()));
  void* p = nullptr;
  uint32_t len = 0;
  ASSERT_TRUE(VerQueryValueW(data.data(), u"\\", &p, &len));
  auto* v = static_cast<VS_FIXEDFILEINFO*>(p);
  EXPECT_EQ(v->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(v->dwFileVersionMS, (5u << 16) | 7u);
  EXPECT_FALSE(VerQueryValueW(data.data(), u"\\StringFileInfo", &p, &len));
  EXPECT_FALSE(GetFileVersionInfoW(u"HM_Pro", h, 4, data.data()));
  vcl::SetCalendarClock([] { return int64_t(1700000000); });
  EXPECT_EQ(vcl::CalendarTime(), 1700000000);
  vcl::SetCalendarClock(nullptr);
  EXPECT_GT(vcl::CalendarTime(), 1700000000);
}

// The headless backend on a screen of another resolution.
class ScreenAt : public HeadlessWith {
 public:
  explicit ScreenAt(int dpi) : FDpi(dpi) {}
  int Dpi() override { return FDpi; }

 private:
  int FDpi;
};

// Points convert at the screen's resolution, so that sizes scaled down by it (N * 96 / DPI)
// come out as large as at 96 dpi.
TEST(SysInfo, FontPointsFollowTheScreensResolution) {
  TFont f;
  f.SetSize(9);
  EXPECT_EQ(f.Height(), -12);  // headless: 96 dpi
  EXPECT_EQ(f.Size(), 9);
  Application->SetBackend(std::make_unique<ScreenAt>(120));
  EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSY), 120);
  f.SetSize(9);
  EXPECT_EQ(f.Height(), -15);
  EXPECT_EQ(f.Size(), 9);
  int scaled9 = int(9 * 96.0 / GetDeviceCaps(nullptr, LOGPIXELSY) + 0.5);  // 7
  f.SetSize(scaled9);
  EXPECT_EQ(f.Height(), -12);  // the pixels of 9 points at 96 dpi
  Application->SetBackend(vcl::CreateHeadlessBackend());
  f.SetSize(9);
  EXPECT_EQ(f.Height(), -12);
}

}  // namespace
