// The gallery opened for real under a private X server (Xvfb): what the server shows equals the
// headless rendering, both at 96 dpi. Its screenshot goes to screenshots/controls-buttons.png in
// the build folder. Skips itself when Xvfb is not installed.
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
  std::vector<uint32_t> want = hmtest::RenderedPixels(a);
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
  SDL_Window* win = hmtest::FirstSdlWindow(g);
  ASSERT_NE(win, nullptr);
  const char* bin = getenv("HARMORA_BIN");
  long same =
      hmtest::CompareShot(win, w, h, want, std::string(bin ? bin : ".") + "/../screenshots/controls-buttons.png");
  EXPECT_EQ(same, long(want.size())) << "the window differs from the headless rendering";
  delete g;
  Application->SetBackend(vcl::CreateHeadlessBackend());
}

}  // namespace
