/*
 * Checks what the layer reports about the system: screen resolution, installed fonts, the
 * program's version block and the calendar clock. The font tests swap the application's backend,
 * or set the headless resolution, and watch GetDeviceCaps and TFont follow. Backend, resolution
 * and clock are shared by the whole process, so each test that changes one puts it back before it
 * ends.
 */
#include "Backend.h"
#include "SysInfo.h"
#include "WindowTestSupport.h"

namespace {

TEST(SysInfo, ResolutionFontsAndVersion) {
  EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSY), 96);  // headless
  // dejavu takes the callback's second argument, so the test needs the family to be reported as
  // TrueType and not merely listed; cjk asks for its presence alone.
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
  // Returning false stops the enumeration: the first call makes seen 1, and 1 < 1 fails, so no
  // second family is offered.
  EnumFontFamilies([&](const UnicodeString&, bool) { return ++seen < 1; });
  EXPECT_EQ(seen, 1);
  uint32_t h;
  // The calls build on each other: the size makes the buffer, the filled buffer is queried, and
  // the root entry gives the fixed version data.
  uint32_t size = GetFileVersionInfoSizeW(u"HM_Pro", &h);
  std::vector<uint8_t> data(size);
  ASSERT_TRUE(GetFileVersionInfoW(u"HM_Pro", h, size, data.data()));
  void* p = nullptr;
  uint32_t len = 0;
  ASSERT_TRUE(VerQueryValueW(data.data(), u"\\", &p, &len));
  auto* v = static_cast<VS_FIXEDFILEINFO*>(p);
  EXPECT_EQ(v->dwSignature, 0xFEEF04BDu);
  // The major number sits in the high 16 bits and the minor in the low ones: 5.7 is 0x00050007.
  EXPECT_EQ(v->dwFileVersionMS, (5u << 16) | 7u);
  EXPECT_FALSE(VerQueryValueW(data.data(), u"\\StringFileInfo", &p, &len));
  // Four bytes cannot hold the block, so the call must fail rather than fill part of it.
  EXPECT_FALSE(GetFileVersionInfoW(u"HM_Pro", h, 4, data.data()));
  vcl::SetCalendarClock([] { return int64_t(1700000000); });
  EXPECT_EQ(vcl::CalendarTime(), 1700000000);
  // A null clock brings back the real time, which is past the fixed moment set above.
  vcl::SetCalendarClock(nullptr);
  EXPECT_GT(vcl::CalendarTime(), 1700000000);
}

// The headless backend on a screen of another resolution.
class ScreenAt : public IBackend {
 public:
  // Holds a headless backend of its own and forwards windows, events, areas, cursor and clipboard
  // to it; the resolution is answered from FDpi.
  explicit ScreenAt(int dpi) : FDpi(dpi), FBase(vcl::CreateHeadlessBackend()) {}
  const char* Name() const override { return "headless"; }
  void* CreateWindow(TWinControl* w, const TRect& r, const TWindowFlags& f) override { return FBase->CreateWindow(w, r, f); }
  void DestroyWindow(void* n) override { FBase->DestroyWindow(n); }
  void ShowWindow(void* n, bool s, bool a) override { FBase->ShowWindow(n, s, a); }
  void MoveWindow(void* n, const TRect& r) override { FBase->MoveWindow(n, r); }
  void Present(void* n, TSurface* b, const TRect& r) override { FBase->Present(n, b, r); }
  void PumpEvents(int ms) override { FBase->PumpEvents(ms); }
  void Wake() override {}
  TRect DesktopRect() override { return FBase->DesktopRect(); }
  TRect WorkArea(TPoint p) override { return FBase->WorkArea(p); }
  int Dpi() override { return FDpi; }
  void SetCursor(TCursor c, const TCursorImage* i) override { FBase->SetCursor(c, i); }
  void SetClipboardText(const std::string& t) override { FBase->SetClipboardText(t); }
  std::string ClipboardText() override { return FBase->ClipboardText(); }

 private:
  int FDpi;
  std::unique_ptr<IBackend> FBase;
};

// Points convert at the screen's resolution, so that sizes scaled down by it (N * 96 / DPI)
// come out as large as at 96 dpi.
TEST(SysInfo, FontPointsFollowTheScreensResolution) {
  TFont f;
  f.SetSize(9);
  // A point is 1/72 inch, so 9 * 96 / 72 = 12 pixels; the minus sign marks a character height,
  // without the internal leading.
  EXPECT_EQ(f.Height(), -12);  // headless: 96 dpi
  EXPECT_EQ(f.Size(), 9);
  Application->SetBackend(std::make_unique<ScreenAt>(120));
  EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSY), 120);
  f.SetSize(9);
  EXPECT_EQ(f.Height(), -15);
  EXPECT_EQ(f.Size(), 9);
  // 9 * 96 / 120 + 0.5 = 7.7, cut to 7; 7 points at 120 dpi are 11.67 pixels, which round to 12.
  int scaled9 = int(9 * 96.0 / GetDeviceCaps(nullptr, LOGPIXELSY) + 0.5);  // 7
  f.SetSize(scaled9);
  EXPECT_EQ(f.Height(), -12);  // the pixels of 9 points at 96 dpi
  Application->SetBackend(vcl::CreateHeadlessBackend());
  f.SetSize(9);
  EXPECT_EQ(f.Height(), -12);
}

// One logical resolution: the headless screen's is what a test sets, and both the device
// caps and the fonts follow it; a desktop's is its Xft.dpi.
TEST(SysInfo, OneLogicalResolution) {
  vcl::SetHeadlessDpi(144);
  Application->SetBackend(vcl::CreateHeadlessBackend());
  EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSY), 144);
  EXPECT_EQ(Screen->PixelsPerInch(), 144);
  TFont f;
  f.SetSize(int(9 * 96.0 / 144 + 0.5));  // 6 points at 144 dpi: the pixels of 9 at 96
  EXPECT_EQ(f.Height(), -12);
  // The headless resolution outlives the backend, so it goes back to 96 before a new one is made;
  // other tests here count on 96.
  vcl::SetHeadlessDpi(96);
  Application->SetBackend(vcl::CreateHeadlessBackend());
  EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSY), 96);
  struct Case {
    const char* resources;
    int dpi;
  } cases[] = {{"Xft.dpi:\t120\n", 120},
               {"Xcursor.size:\t24\nXft.dpi:\t144.2\nXft.hinting:\t1\n", 144},
               {"Xft.antialias:\t1\n", 0},
               {"Xft.dpi:\t7\n", 0},
               {"", 0},
               {nullptr, 0}};
  // A fraction is dropped (144.2 gives 144); a missing entry, an implausible 7 and null resources
  // all give 0.
  for (const Case& c : cases) EXPECT_EQ(vcl::XftDpiOf(c.resources), c.dpi) << (c.resources ? c.resources : "null");
}

}  // namespace
