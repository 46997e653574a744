/*
 * Checks the drawing layer by reading single pixels back: canvas shapes, clipping, blending,
 * pictures, text, and how windows composite their children. The canvas tests draw into a small
 * bitmap of known colour and look at pixels on both sides of an edge, so an error of one pixel
 * shows. The window tests build a form, let ProcessMessages paint it and read the window's pixels.
 * Where blending or lossy coding rounds, a small tolerance is allowed.
 */
#include <cstdio>

#include "WindowTestSupport.h"

namespace {

// Drops the alpha byte and leaves 0xRRGGBB. VCL colour constants keep red in the low byte instead,
// so they go through Rgb() before being compared.
uint32_t At(TBitmap& b, int x, int y) { return b.ScanLine(y)[x] & 0xFFFFFF; }

// The caller owns the bitmap. The brush is left in the fill colour, so tests that need another one
// set it themselves.
TBitmap* Blank(int w, int h, TColor c = clBlack) {
  auto* b = new TBitmap;
  b->SetSize(w, h);
  b->Canvas()->Brush()->Color = c;
  b->Canvas()->FillRect(TRect(0, 0, w, h));
  return b;
}

TEST(Canvas, LineExcludesItsEndPoint) {
  std::unique_ptr<TBitmap> b(Blank(12, 12));
  TCanvas* c = b->Canvas();
  c->Pen()->Color = clWhite;
  c->MoveTo(2, 5);
  c->LineTo(8, 5);
  for (int x = 0; x < 12; ++x) EXPECT_EQ(At(*b, x, 5), (x >= 2 && x < 8) ? 0xFFFFFFu : 0u) << x;
  c->MoveTo(3, 1);
  c->LineTo(3, 4);
  EXPECT_EQ(At(*b, 3, 1), 0xFFFFFFu);
  EXPECT_EQ(At(*b, 3, 3), 0xFFFFFFu);
  EXPECT_EQ(At(*b, 3, 4), 0u);
  // A diagonal as the arrow glyphs draw it.
  c->MoveTo(0, 11);
  // The steps are (0,11), (1,10) and (2,9); the end point (3,8) stays black, as with straight
  // lines.
  c->LineTo(3, 8);
  EXPECT_EQ(At(*b, 0, 11), 0xFFFFFFu);
  EXPECT_EQ(At(*b, 2, 9), 0xFFFFFFu);
  EXPECT_EQ(At(*b, 3, 8), 0u);
}

TEST(Canvas, RectangleCoversLeftTopButNotRightBottom) {
  std::unique_ptr<TBitmap> b(Blank(10, 10));
  TCanvas* c = b->Canvas();
  c->Pen()->Color = clRed;
  c->Brush()->Color = clBlue;
  // Covers x 1..5 and y 1..4, the pen drawing the outermost pixels and the brush the inside.
  c->Rectangle(1, 1, 6, 5);
  EXPECT_EQ(At(*b, 1, 1), Rgb(clRed));
  EXPECT_EQ(At(*b, 5, 4), Rgb(clRed));
  EXPECT_EQ(At(*b, 6, 4), 0u);
  EXPECT_EQ(At(*b, 5, 5), 0u);
  EXPECT_EQ(At(*b, 3, 3), Rgb(clBlue));
  // With a clear brush just the outline is drawn, so the blue inside of the first rectangle
  // survives.
  c->Brush()->Style = bsClear;
  c->Pen()->Color = clLime;
  c->Rectangle(0, 0, 10, 10);
  EXPECT_EQ(At(*b, 3, 3), Rgb(clBlue));
  EXPECT_EQ(At(*b, 9, 9), Rgb(clLime));
  c->Brush()->Style = bsSolid;
  c->Brush()->Color = clWhite;
  // FillRect uses no pen: it fills 7..8 both ways and leaves the lime outline at 9 alone.
  c->FillRect(TRect(7, 7, 9, 9));
  EXPECT_EQ(At(*b, 8, 8), 0xFFFFFFu);
  EXPECT_EQ(At(*b, 9, 8), Rgb(clLime));
  c->Brush()->Color = clRed;
  // FrameRect draws its one-pixel edge with the brush, not the pen, and does not touch the inside
  // at (3,7).
  c->FrameRect(TRect(2, 6, 5, 9));
  EXPECT_EQ(At(*b, 2, 6), Rgb(clRed));
  EXPECT_EQ(At(*b, 4, 8), Rgb(clRed));
  EXPECT_EQ(At(*b, 3, 7), 0u);
}

TEST(Canvas, DottedPenPutsItsGapsInTheBrushColour) {
  std::unique_ptr<TBitmap> b(Blank(20, 3, clBlue));
  TCanvas* c = b->Canvas();
  c->Pen()->Style = psDot;
  c->Pen()->Color = clWhite;
  c->Brush()->Color = clBlack;
  c->MoveTo(0, 1);
  c->LineTo(12, 1);
  // Dots are three pixels on and three off. With a solid brush the gaps are painted black, which
  // shows against the blue ground.
  const char* want = "WWWBBBWWWBBB";
  for (int x = 0; x < 12; ++x) EXPECT_EQ(At(*b, x, 1), want[x] == 'W' ? 0xFFFFFFu : 0u) << x;
  EXPECT_EQ(At(*b, 12, 1), Rgb(clBlue));
  c->Brush()->Style = bsClear;
  c->MoveTo(0, 0);
  c->LineTo(6, 0);
  EXPECT_EQ(At(*b, 4, 0), Rgb(clBlue));  // clear brush: the gaps are left alone
}

TEST(Canvas, PixelsAndClipping) {
  std::unique_ptr<TBitmap> b(Blank(10, 10));
  TCanvas* c = b->Canvas();
  c->Pixels(3)[4] = clRed;
  EXPECT_EQ(TColor(c->Pixels(3)[4]), clRed);
  // The clip keeps x and y 2..4. It bounds single pixel writes as well as fills, so the write at
  // (8,8) below is lost.
  c->IntersectClipRect(TRect(2, 2, 5, 5));
  EXPECT_EQ(c->ClipRect(), TRect(2, 2, 5, 5));
  c->Brush()->Color = clWhite;
  c->FillRect(TRect(0, 0, 10, 10));
  c->Pixels(8)[8] = clRed;
  c->SelectClipRect(nullptr);
  EXPECT_EQ(At(*b, 2, 2), 0xFFFFFFu);
  EXPECT_EQ(At(*b, 4, 4), 0xFFFFFFu);
  EXPECT_EQ(At(*b, 5, 5), 0u);
  EXPECT_EQ(At(*b, 1, 3), 0u);
  EXPECT_EQ(At(*b, 8, 8), 0u);
  // Reading outside the bitmap answers -1, which no real colour equals.
  EXPECT_EQ(TColor(c->Pixels(-1)[0]), TColor(-1));
}

TEST(Canvas, ConstantAlphaBlend) {
  std::unique_ptr<TBitmap> dst(Blank(4, 4, clBlue));
  std::unique_ptr<TBitmap> src(Blank(4, 4, clRed));
  // The third value is the constant opacity, 100 of 255. Red becomes 255 * 100 / 255 = 100 and the
  // blue beneath keeps 155.
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 100, 0};
  AlphaBlend(dst->Canvas()->Handle(), 0, 0, 2, 2, src->Canvas()->Handle(), 0, 0, 2, 2, bf);
  uint32_t p = At(*dst, 1, 1);
  int r = int(p >> 16), g = int((p >> 8) & 255), bl = int(p & 255);
  EXPECT_NEAR(r, 255 * 100 / 255, 1);
  EXPECT_EQ(g, 0);
  EXPECT_NEAR(bl, 255 * 155 / 255, 1);
  EXPECT_EQ(At(*dst, 2, 2), Rgb(clBlue));
  // A blit copies as it stands.
  BitBlt(dst->Canvas()->Handle(), 2, 2, 2, 2, src->Canvas()->Handle(), 0, 0, SRCCOPY);
  EXPECT_EQ(At(*dst, 3, 3), Rgb(clRed));
}

std::vector<uint8_t> MakeStripPng() {
  // Three 10 x 10 frames: red, green, and blue at half coverage.
  TPngImage png;
  png.SetSize(30, 10);
  auto s = png.Surface();
  for (int y = 0; y < 10; ++y) {
    uint32_t* row = s->Row(y);
    // Pixels are ARGB with the colour already multiplied by alpha, so full blue at half coverage
    // is 0x80 in both bytes.
    for (int x = 0; x < 30; ++x) row[x] = x < 10 ? 0xFFFF0000u : x < 20 ? 0xFF00FF00u : 0x80000080u;
  }
  s->MarkDirty();
  char path[] = "/tmp/vclstripXXXXXX";
  // mkstemp creates the file to reserve its name; the descriptor is not needed, as saving and
  // loading go by path.
  int fd = mkstemp(path);
  close(fd);
  EXPECT_TRUE(png.SaveToFile(path));
  TMemoryStream m;
  m.LoadFromFile(path);
  std::remove(path);
  return std::vector<uint8_t>(m.Memory(), m.Memory() + m.Size());
}

TEST(Pictures, PngStripDrawnByFrameThroughAClip) {
  auto bytes = MakeStripPng();
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(bytes[1], 'P');
  TPngImage png;
  ASSERT_TRUE(png.LoadFromBytes(bytes.data(), bytes.size()));
  EXPECT_EQ(png.Width(), 30);
  std::unique_ptr<TBitmap> b(Blank(20, 10, clWhite));
  TCanvas* c = b->Canvas();
  for (int frame = 0; frame < 3; ++frame) {
    // Shifting the strip left by 10 pixels a frame brings the wanted frame to x 0..9, and the clip
    // hides its neighbours. Without it frame 0 would also put green at x = 15. The clip is lifted
    // each round because intersecting can only narrow it.
    c->IntersectClipRect(TRect(0, 0, 10, 10));
    c->Draw(-10 * frame, 0, &png);
    c->SelectClipRect(nullptr);
    uint32_t p = At(*b, 5, 5);
    if (frame == 0) {
      EXPECT_EQ(p, 0xFF0000u);
    } else if (frame == 1) {
      EXPECT_EQ(p, 0x00FF00u);
    } else {  // half-covered blue over the green before it
      EXPECT_NEAR(int(p & 255), 128, 1);
      EXPECT_NEAR(int((p >> 8) & 255), 127, 1);
    }
    EXPECT_EQ(At(*b, 15, 5), 0xFFFFFFu);
  }
  // Stretched, and a copy survives its source.
  TPngImage copy;
  copy.Assign(&png);
  // Thirty pixels squeezed into three leave one pixel for each frame: red at 10, green at 11.
  c->StretchDraw(TRect(10, 0, 13, 10), &copy);
  EXPECT_EQ(At(*b, 10, 5), 0xFF0000u);
  EXPECT_EQ(At(*b, 11, 5), 0x00FF00u);
  TPngImage broken;
  // The eight signature bytes are right, so the failure has to be found in the decoding that
  // follows.
  uint8_t junk[20] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 1, 2, 3};
  EXPECT_FALSE(broken.LoadFromBytes(junk, sizeof junk));
  EXPECT_TRUE(broken.Empty());
}

TEST(Pictures, JpegRoundTrip) {
  std::unique_ptr<TBitmap> b(Blank(16, 8, RGB(200, 40, 40)));
  TJPEGImage j;
  j.Assign(b.get());
  TMemoryStream m;
  ASSERT_TRUE(j.SaveToStream(&m));
  EXPECT_EQ(m.Memory()[0], 0xFF);
  EXPECT_EQ(m.Memory()[1], 0xD8);
  TJPEGImage back;
  ASSERT_TRUE(back.LoadFromBytes(m.Memory(), size_t(m.Size())));
  EXPECT_EQ(back.Width(), 16);
  uint32_t p = back.Surface()->Pixel(4, 4) & 0xFFFFFF;
  // JPEG is lossy, hence the margin of 6 on an even colour.
  EXPECT_NEAR(int(p >> 16), 200, 6);
  uint8_t junk[4] = {0xFF, 0xD8, 0, 0};
  EXPECT_FALSE(back.LoadFromBytes(junk, 4));
}

TEST(Pictures, JpegDamagedAfterItsPictureIsRefusedWithoutLeaking) {
  // The fault comes from the library once every row has been read; the leak checker of a
  // sanitized build sees what the failed load left behind.
  std::unique_ptr<TBitmap> b(Blank(16, 8, RGB(200, 40, 40)));
  TJPEGImage j;
  j.Assign(b.get());
  TMemoryStream m;
  ASSERT_TRUE(j.SaveToStream(&m));
  // Takes off the two-byte end marker, so the damaged table comes after complete picture data.
  std::vector<uint8_t> bad(m.Memory(), m.Memory() + m.Size() - 2);
  // A JPEG segment's length includes its own two bytes, so 1 cannot be valid.
  const uint8_t table[] = {0xFF, 0xC4, 0x00, 0x01, 0xFF, 0xD9};  // a table of impossible length
  bad.insert(bad.end(), table, table + sizeof table);
  TJPEGImage back;
  EXPECT_FALSE(back.LoadFromBytes(bad.data(), bad.size()));
  EXPECT_TRUE(back.Empty());
}

TEST(Pictures, ABitmapTooBigToMakeStaysEmpty) {
  TBitmap b;
  b.SetSize(40000, 4);  // wider than any surface may be
  EXPECT_TRUE(b.Empty());
  // Drawing on an empty bitmap must do nothing, and its rows are null. The same object can be
  // given a usable size afterwards.
  b.Canvas()->Pixels(10)[1] = clRed;
  b.Canvas()->Brush()->Color = clRed;
  b.Canvas()->FillRect(TRect(0, 0, 40000, 4));
  EXPECT_EQ(b.ScanLine(1), nullptr);
  b.SetSize(8, 4);
  EXPECT_EQ(b.Width(), 8);
}

TEST(Text, ExtentsOfAFixedFont) {
  std::unique_ptr<TBitmap> b(Blank(100, 30));
  TCanvas* c = b->Canvas();
  c->Font()->SetName(u"DejaVu Sans Mono");
  // A negative height asks for the character height without the leading, so the full line may come
  // out taller than 12, here up to 17.
  c->Font()->SetHeight(-12);
  int one = c->TextWidth(u"a");
  EXPECT_GT(one, 4);
  EXPECT_EQ(c->TextWidth(u"abcd"), 4 * one);
  EXPECT_EQ(c->TextWidth(u""), 0);
  TEXTMETRIC tm;
  GetTextMetricsOf(*c->Font(), &tm);
  EXPECT_EQ(c->TextHeight(u"x"), tm.tmHeight);
  EXPECT_GE(tm.tmHeight, 12);
  EXPECT_LE(tm.tmHeight, 17);
  // Measured the system's way too: the font selected into the screen's context.
  TEXTMETRIC viaDc{};
  HDC screen = GetDC(0);
  // The context measures with the font selected into it, so the selection has to come before
  // GetTextMetrics.
  SelectObject(screen, c->Font()->Handle());
  GetTextMetrics(screen, &viaDc);
  ReleaseDC(0, screen);
  EXPECT_EQ(viaDc.tmHeight, tm.tmHeight);
  // Chinese text measures and draws through the fallback family.
  EXPECT_GT(c->TextWidth(u"确定"), 2 * 8);
  c->Font()->SetColor(clWhite);
  c->Brush()->Style = bsClear;
  c->TextOut(10, 5, u"HH");
  int lit = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 100; ++x)
      if (At(*b, x, y)) {
        ++lit;
        // Both letters must stay within their cells, x from 10 to 10 + 2 * one and y from 5 over
        // one line height: TextOut takes the top left corner, not the baseline.
        EXPECT_GE(x, 10);
        EXPECT_LT(x, 10 + 2 * one);
        EXPECT_GE(y, 5);
        EXPECT_LT(y, 5 + tm.tmHeight);
      }
  // Without this count the checks in the loop would also pass if nothing had been drawn.
  EXPECT_GT(lit, 10);
}

TEST(Text, WordBreakMeasuresLines) {
  std::unique_ptr<TBitmap> b(Blank(10, 10));
  TCanvas* c = b->Canvas();
  c->Font()->SetName(u"DejaVu Sans Mono");
  c->Font()->SetHeight(-12);
  TRect one(0, 0, 1000, 0);
  // DT_CALCRECT draws nothing and stores the measured size in the rectangle. At 1000 pixels wide
  // the text stays on one line, which gives the unit for the next check.
  c->DrawText(u"alpha beta gamma", one, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  // Wide enough for any one of the words but not for two, so the text breaks into three lines.
  TRect narrow(0, 0, c->TextWidth(u"alpha") + 2, 0);
  c->DrawText(u"alpha beta gamma", narrow, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  EXPECT_EQ(narrow.Height(), 3 * one.Height());
  TRect amp(0, 0, 0, 0);
  // DT_NOPREFIX makes "&" an ordinary character; otherwise it would mark an accelerator and add no
  // width.
  c->DrawText(u"a&b", amp, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(amp.Width(), c->TextWidth(u"a&b"));
}

// A control without a window of its own whose painting each test supplies as a function.
class Painter : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  std::function<void(TCanvas*)> Draw;
  void Paint() override {
    if (Draw) Draw(Canvas());
  }
};

TEST_F(LayerTest, WindowsCompositeTransparentChildrenOverTheirParents) {
  TForm* f = MakeForm(100, 60);
  f->SetColor(clRed);
  auto* panel = new TPanel(f);
  panel->SetParent(f);
  panel->SetBounds(10, 10, 50, 40);  // parent background: shows the red form
  auto* opaque = new TPanel(f);
  opaque->SetParent(f);
  opaque->SetParentBackground(false);
  opaque->SetColor(clBlue);
  opaque->SetBounds(70, 10, 20, 20);
  auto* box = new Painter(f);
  box->SetParent(panel);
  // The box lies at (5,5) in a panel at (10,10), so it starts at (15,15) on the form. Its lime
  // square covers 15..19 there, and (22,22) is inside the box but unpainted.
  box->SetBounds(5, 5, 10, 10);
  box->Draw = [](TCanvas* c) {
    c->Brush()->Color = clLime;
    c->FillRect(TRect(0, 0, 5, 5));
  };
  Application->ProcessMessages();
  auto px = Application->WindowPixels(f);
  EXPECT_EQ(Argb(px, 2, 2), Rgb(clRed));
  EXPECT_EQ(Argb(px, 30, 30), Rgb(clRed));
  EXPECT_EQ(Argb(px, 75, 15), Rgb(clBlue));
  EXPECT_EQ(Argb(px, 16, 16), Rgb(clLime));
  EXPECT_EQ(Argb(px, 22, 22), Rgb(clRed));  // the rest of the box shows through
  // What lies beneath the box, drawn into a memory context.
  std::unique_ptr<TBitmap> mem(Blank(10, 10, clWhite));
  // The context's origin stands for the box's own corner, so the form's red arrives at (1,1)
  // through the transparent panel.
  TWinControl::DrawParentBackground(box, mem->Canvas()->Handle(), nullptr);
  EXPECT_EQ(At(*mem, 1, 1), Rgb(clRed));
  delete f;
}

TEST_F(LayerTest, PaintingAtOnceDoesNotPileUpAlpha) {
  TForm* f = MakeForm(40, 40);
  f->SetColor(clWhite);
  auto bytes = MakeStripPng();
  TPngImage png;
  png.LoadFromBytes(bytes.data(), bytes.size());
  auto* box = new Painter(f);
  box->SetParent(f);
  box->SetBounds(0, 0, 10, 10);
  box->Draw = [&](TCanvas* c) { c->Draw(-20, 0, &png); };  // the half-covered frame
  Application->ProcessMessages();
  uint32_t once = Argb(Application->WindowPixels(f), 5, 5);
  for (int i = 0; i < 3; ++i) {
    // Paints outside the normal paint pass. If the half-covered blue went over its own earlier
    // result, red would fall from 127 to about 63; the background has to be renewed first.
    box->Paint();
    Application->ProcessMessages();
  }
  EXPECT_EQ(Argb(Application->WindowPixels(f), 5, 5), once);
  EXPECT_NEAR(int(once >> 16), 127, 2);
  delete f;
}

TEST_F(LayerTest, ChildRegionLetsTheParentShowAtTheCorners) {
  TForm* f = MakeForm(60, 40);
  f->SetColor(clRed);
  auto* p = new TPanel(f);
  p->SetParent(f);
  p->SetParentBackground(false);
  p->SetColor(clBlue);
  p->SetBounds(10, 10, 30, 20);
  // The rounded region cuts the corner pixel at (10,10), where the form's red must show, while
  // (11,20) on the straight left side stays blue.
  SetWindowRgn(p->Handle(), CreateRoundRectRgn(0, 0, 31, 21, 3, 3), 1);
  Application->ProcessMessages();
  auto px = Application->WindowPixels(f);
  EXPECT_EQ(Argb(px, 10, 10), Rgb(clRed));
  EXPECT_EQ(Argb(px, 20, 20), Rgb(clBlue));
  EXPECT_EQ(Argb(px, 11, 20), Rgb(clBlue));
  delete f;
}

}  // namespace

namespace {

TEST(Canvas, PatternBrushTilesFromTheOrigin) {
  TBitmap pattern;
  pattern.SetSize(2, 2);
  pattern.Canvas()->Pixels(0)[0] = clWhite;
  pattern.Canvas()->Pixels(1)[1] = clWhite;
  std::unique_ptr<TBitmap> b(Blank(6, 6, clBlue));
  b->Canvas()->Brush()->Bitmap = &pattern;
  // Pixel (x, y) takes pattern pixel (x mod 2, y mod 2): (2,2) takes the white (0,0), and (3,2)
  // takes (1,0), which was left black.
  b->Canvas()->FillRect(TRect(1, 1, 5, 5));
  // The brush points at the local pattern, so it is detached once the fill is done.
  b->Canvas()->Brush()->Bitmap = nullptr;
  EXPECT_EQ(At(*b, 2, 2), 0xFFFFFFu);
  EXPECT_EQ(At(*b, 3, 2), 0u);
  EXPECT_EQ(At(*b, 3, 3), 0xFFFFFFu);
  EXPECT_EQ(At(*b, 0, 0), Rgb(clBlue));
  EXPECT_EQ(At(*b, 5, 5), Rgb(clBlue));
}

TEST(Canvas, PictureBitmapDrawnWithConstantAlpha) {
  TPicture pic;
  TBitmap* bar = pic.Bitmap();
  bar->SetSize(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) bar->Canvas()->Pixels(x)[y] = ((x + y) & 1) ? clWhite : clBlack;
  std::unique_ptr<TBitmap> dst(Blank(4, 4, RGB(0, 0, 200)));
  // The last argument is the opacity, 135 of 255, leaving 120 for the ground. White gives red 135
  // and blue (255 * 135 + 200 * 120) / 255 = 229; black gives blue 94.
  dst->Canvas()->Draw(0, 0, pic.Graphic(), 135);
  uint32_t white = At(*dst, 1, 0), black = At(*dst, 0, 0);
  EXPECT_NEAR(int(white >> 16), 135, 1);
  EXPECT_NEAR(int(white & 255), (255 * 135 + 200 * 120) / 255, 1);
  EXPECT_NEAR(int(black & 255), 200 * 120 / 255, 1);
}

TEST_F(LayerTest, DroppedFilesAndTheClipboard) {
  TForm* f = MakeForm();
  std::vector<UnicodeString> got;
  // The handler gets a bare pointer and a count, so the names are copied out before it returns.
  f->OnDropFiles = [&](TObject*, const UnicodeString* files, int n) { got.assign(files, files + n); };
  TInputEvent e;
  e.kind = TInputEvent::Drop;
  e.window = f;
  e.screen = TPoint(120, 120);
  // The event carries UTF-8 names and the handler sees UTF-16, so a Chinese name checks the
  // conversion.
  e.files = {"/home/u/歌.mid", "/tmp/b.wav"};
  Application->Input(e);
  Application->ProcessMessages();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], u"/home/u/歌.mid");
  Application->Backend()->SetClipboardText("和弦");
  EXPECT_EQ(Application->Backend()->ClipboardText(), "和弦");
  delete f;
}

}  // namespace
