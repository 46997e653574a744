#include "Art.h"
#include "WindowTestSupport.h"

namespace {

struct Want {
  const char* name;
  int w, h;
};

TEST(Art, EveryNamedPictureIsThereAtItsSize) {
  RegisterArtResources();
  const Want wants[] = {
      {"SBLineUp", 42, 14},     {"SBLineDown", 42, 14},   {"SBLineLeft", 14, 42},   {"SBLineRight", 14, 42},
      {"round", 12, 12},        {"imgCollect", 63, 15},   {"imgUnCollect", 63, 15}, {"ImgSubMenu", 20, 11},
      {"ImgUpMenu", 80, 10},    {"ImgDownMenu", 80, 10},  {"imgAlphaChord", 60, 20}, {"DropGlyph", 11, 10},
      {"DropGlyphHot", 11, 10}, {"CheckMark", 12, 11},    {"DialogClose", 69, 18},  {"DropListUp", 42, 14},
      {"DropListDown", 42, 14}, {"IconError", 28, 28},    {"IconInformation", 28, 28}, {"IconQuestion", 28, 28},
      {"CursorBrush", 32, 32},  {"imgBeatHint1", 96, 96}, {"NoticeBk", 18, 14},      {"CursorDrag", 32, 32},
      {"SplashBack", 400, 148}, {"AboutName", 166, 36},   {"AboutLogo", 90, 90},    {"DefaultAvatar", 100, 100},
      {"imgProgressLeft", 20, 20}, {"imgProgressRight", 20, 20},
      {"HelpPNG", 320, 28},     {"HelpMinimize", 69, 13}, {"HelpMaximize", 63, 18}, {"HelpRestore", 66, 22},
  };
  for (const Want& w : wants) {
    TPngImage p;
    ASSERT_NO_THROW(p.LoadFromResourceName(HInstance, vcl::FromUtf8(w.name))) << w.name;
    EXPECT_EQ(p.Width(), w.w) << w.name;
    EXPECT_EQ(p.Height(), w.h) << w.name;
  }
  TPngImage missing;
  EXPECT_THROW(missing.LoadFromResourceName(HInstance, u"NoSuchPicture"), EResNotFound);
  // Bitmap resources load as opaque bitmaps; names are matched without regard to case.
  TBitmap b;
  b.LoadFromResourceName(HInstance, u"sblineup");
  ASSERT_EQ(b.Width(), 42);
  uint32_t normal = b.ScanLine(3)[3] & 0xFFFFFF, hover = b.ScanLine(3)[17] & 0xFFFFFF, pressed = b.ScanLine(3)[31] & 0xFFFFFF;
  EXPECT_NE(normal, hover);
  EXPECT_NE(hover, pressed);
  EXPECT_EQ(b.ScanLine(0)[0] & 0xFFFFFF, 0x1D1F23u);  // the frame
}

// The progress strip's tiles lie side by side without a seam: every row repeats every ten
// pixels, so the first column follows the last as it follows the tenth.
TEST(Art, TheProgressTilesJoinSideBySide) {
  RegisterArtResources();
  for (const char* name : {"imgProgressLeft", "imgProgressRight"}) {
    TBitmap b;
    b.LoadFromResourceName(HInstance, vcl::FromUtf8(name));
    ASSERT_EQ(b.Width(), 20) << name;
    int worst = 0;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < 10; ++x)
        for (int k = 0; k < 24; k += 8)
          worst = std::max(worst, std::abs(int((b.ScanLine(y)[x] >> k) & 255) - int((b.ScanLine(y)[x + 10] >> k) & 255)));
    EXPECT_LE(worst, 1) << name;
  }
  // Done and remaining look apart: the done part is the lighter, bluer one.
  TBitmap done, left;
  done.LoadFromResourceName(HInstance, u"imgProgressLeft");
  left.LoadFromResourceName(HInstance, u"imgProgressRight");
  uint32_t d = done.ScanLine(10)[10], r = left.ScanLine(10)[10];
  EXPECT_GT(d & 255, (r & 255) + 60);  // blue
}

TEST(Art, ContactSheet) {
  RegisterArtResources();
  // Every picture on the skin's background, three times its size, for a person to look at.
  const char* names[] = {"SBLineUp", "SBLineDown", "SBLineLeft", "SBLineRight", "DropListUp", "DropListDown",
                         "round", "imgCollect", "imgUnCollect", "ImgSubMenu", "ImgUpMenu", "ImgDownMenu",
                         "imgAlphaChord", "imgNewStyle", "DropGlyph", "DropGlyphHot", "CheckMark", "DialogClose",
                         "IconError", "IconInformation", "IconQuestion", "CursorBrush", "CursorBrushAdd",
                         "CursorBrushNo", "CursorDrag", "imgTrackOn", "imgDelete", "imgDownload", "imgVolume", "imgTabSelect",
                         "imgItemChecked", "chordUp", "chordMaj", "imgBeatHint3", "imgProgressLeft",
                         "imgProgressRight", "HelpPNG", "HelpMinimize", "HelpMaximize", "HelpRestore"};
  TBitmap sheet;
  sheet.SetSize(300, 300);
  TCanvas* c = sheet.Canvas();
  c->Brush()->Color = 0x002F2A27;
  c->FillRect(TRect(0, 0, 300, 300));
  int x = 4, y = 4, rowH = 0;
  for (const char* n : names) {
    TPngImage p;
    p.LoadFromResourceName(HInstance, vcl::FromUtf8(n));
    if (x + p.Width() > 296) {
      x = 4;
      y += rowH + 4;
      rowH = 0;
    }
    c->Draw(x, y, &p);
    x += p.Width() + 4;
    rowH = std::max(rowH, p.Height());
  }
  TBitmap big;
  big.SetSize(900, 900);
  big.Canvas()->StretchDraw(TRect(0, 0, 900, 900), &sheet);
  const char* dir = getenv("HARMORA_BIN");
  EXPECT_TRUE(big.SaveToPngFile(std::string(dir ? dir : ".") + "/../art-sheet.png"));
}

// The headless backend, writing down the cursors it is asked to show.
class CursorWatch : public HeadlessWith {
 public:
  void SetCursor(TCursor c, const TCursorImage* i) override {
    shown = c;
    image = i;
  }
  TCursor shown = crDefault;
  const TCursorImage* image = nullptr;
};

// The drag cursor is the art's picture, shown by its number as the layer's own cursors are.
TEST(Art, TheDragCursorIsDrawn) {
  RegisterArtResources();
  auto watch = std::make_unique<CursorWatch>();
  CursorWatch* w = watch.get();
  Application->SetBackend(std::move(watch));
  Screen->SetCursor(crDrag);
  EXPECT_EQ(w->shown, crDrag);
  ASSERT_NE(w->image, nullptr);
  ASSERT_NE(w->image->image, nullptr);
  EXPECT_EQ(w->image->image->width, 32);
  EXPECT_EQ(w->image->hotspot, TPoint(1, 1));
  EXPECT_EQ(Screen->Cursors.count(crDrag), 1u);
  // The arrow's tip is the hot spot; its body is opaque, the corner beside it clear.
  EXPECT_GT(w->image->image->Pixel(1, 1) >> 24, 0xC0u);
  EXPECT_EQ(w->image->image->Pixel(3, 9) >> 24, 0xFFu);
  EXPECT_EQ(w->image->image->Pixel(30, 2) >> 24, 0u);
  Screen->SetCursor(crNoDrop);
  EXPECT_EQ(w->image, nullptr);  // the system's own picture
  Screen->SetCursor(crDefault);
  Application->SetBackend(vcl::CreateHeadlessBackend());
}

}  // namespace

TEST(Art, StyleRowIconsAreTwoFrameStrips) {
  RegisterArtResources();
  // Normal, then under the mouse; the fold marks are 12 x 12 a frame, the check boxes 20 x 20.
  struct Want {
    const char* name;
    int frame;
  } wants[] = {{"imgFold", 12},     {"imgUnfold", 12},        {"imgTrackOn", 16},
               {"imgTrackOff", 16}, {"imgItemChecked", 20}, {"imgItemUnchecked", 20}};
  for (const Want& w : wants) {
    TPngImage p;
    p.LoadFromResourceName(HInstance, vcl::FromUtf8(w.name));
    EXPECT_EQ(p.Width(), 2 * w.frame) << w.name;
    EXPECT_EQ(p.Height(), w.frame) << w.name;
  }
}
