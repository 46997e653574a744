#include "SysInfo.h"
#include "TestSupport.h"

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

}  // namespace
