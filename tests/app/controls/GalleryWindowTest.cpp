// The gallery opened for real under a private X server (Xvfb): what the server shows equals the
// headless rendering, both at 96 dpi. Its screenshot goes to screenshots/controls-buttons.png in
// the build folder. Skips itself when Xvfb is not installed.
#include <sys/stat.h>

#include <SDL.h>

#include "Gallery.h"
#include "PrivateXServer.h"
#include "WindowTestSupport.h"
#include "XShot.h"

namespace {

// The gallery shown with the pointer resting on its hover button; null with a message on a fault.
TGalleryForm* ShowGallery() {
  auto* g = new TGalleryForm(nullptr);
  std::string err;
  if (!g->Load(err)) {
    ADD_FAILURE() << err;
    delete g;
    return nullptr;
  }
  g->Show();
  TPoint hover = g->ClientToScreen(g->HoverPoint());
  Application->InjectMouseMove(hover.X, hover.Y);
  Application->ProcessMessages();
  return g;
}

TEST(GalleryWindow, ShowsEveryControlAsRenderedHeadless) {
  if (!hmtest::PrivateXServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  Application->UseVirtualClock(true);
  TGalleryForm* a = ShowGallery();
  ASSERT_NE(a, nullptr);
  const int w = a->Width(), h = a->Height();
  auto headless = Application->WindowPixels(a);
  std::vector<uint32_t> want;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) want.push_back(headless->Pixel(x, y) & 0xFFFFFF);
  delete a;
  Application->InjectMouseMove(5000, 5000);
  Application->ProcessMessages();

  hmtest::PrivateXServer x;
  if (!x.Start()) GTEST_SKIP() << "Xvfb did not start";
  auto sdl = vcl::CreateSdlBackend();
  ASSERT_NE(sdl, nullptr) << SDL_GetError();
  Application->SetBackend(std::move(sdl));
  EXPECT_EQ(Screen->PixelsPerInch(), 96);
  TGalleryForm* g = ShowGallery();
  ASSERT_NE(g, nullptr);
  SDL_Window* win = nullptr;
  for (int i = 0; i < 200 && !win; ++i) {
    Application->ProcessMessages();
    win = SDL_GetWindowFromID(1);
    if (!win) SDL_Delay(10);
  }
  ASSERT_NE(win, nullptr);
  for (int i = 0; i < 30; ++i) {
    Application->Backend()->PumpEvents(10);
    g->Invalidate();
    Application->ProcessMessages();
  }
  std::vector<uint32_t> got;
  ASSERT_TRUE(GrabSdlWindow(win, w, h, got));
  TBitmap shot;
  shot.SetSize(w, h);
  size_t same = 0;
  for (int y = 0; y < h; ++y)
    for (int xx = 0; xx < w; ++xx) {
      uint32_t p = got[size_t(y) * size_t(w) + size_t(xx)];
      shot.ScanLine(y)[xx] = 0xFF000000u | p;
      if (p == want[size_t(y) * size_t(w) + size_t(xx)]) ++same;
    }
  shot.Surface()->MarkDirty();
  const char* bin = getenv("HARMORA_BIN");
  std::string dir = std::string(bin ? bin : ".") + "/../screenshots";
  mkdir(dir.c_str(), 0755);
  EXPECT_TRUE(shot.SaveToPngFile(dir + "/controls-buttons.png"));
  EXPECT_EQ(same, want.size()) << "the window differs from the headless rendering";
  delete g;
  Application->SetBackend(vcl::CreateHeadlessBackend());
}

}  // namespace
