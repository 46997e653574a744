// The galleries opened for real under a private X server (Xvfb): what the server shows equals
// the headless rendering, both at 96 dpi. Their screenshots go to screenshots/controls-buttons.png,
// screenshots/controls-lists.png and screenshots/controls-menus.png in the build folder. Skip
// themselves when Xvfb is not installed.
#include <SDL.h>
#include <sys/stat.h>

#include "Gallery.h"
#include "ListsGallery.h"
#include "MenusGallery.h"
#include "Neighbours.h"
#include "PrivateXServer.h"
#include "RealScreen.h"
#include "WindowTestSupport.h"
#include "XShot.h"

namespace {

// A gallery shown with the pointer resting on its hover point; null with a message on a fault.
template <class Gallery>
TWinControl* ShowGallery() {
  auto* g = new Gallery(nullptr);
  std::string err;
  if (!g->Load(err)) {
    ADD_FAILURE() << err;
    delete g;
    return nullptr;
  }
  g->Show();
  Application->ProcessMessages();  // painted first: the lists place their rows as they paint
  TPoint hover = g->ClientToScreen(g->HoverPoint());
  Application->InjectMouseMove(hover.X, hover.Y);
  Application->ProcessMessages();
  return g;
}

using hmtest::ShowsAsRenderedHeadless;

TEST(GalleryWindow, ShowsEveryControlAsRenderedHeadless) {
  ShowsAsRenderedHeadless(ShowGallery<TGalleryForm>, "controls-buttons.png");
}

TEST(GalleryWindow, ShowsTheListsAsRenderedHeadless) {
  ShowsAsRenderedHeadless(ShowGallery<TListsGalleryForm>, "controls-lists.png");
}

// One top-level window as it stands: its place on the screen and its pixels.
struct Shot {
  TRect rect;
  std::vector<uint32_t> pixels;
  uint32_t At(TPoint p) const { return pixels[size_t(p.Y - rect.Top) * size_t(rect.Width()) + size_t(p.X - rect.Left)]; }
};

// Opens the menus gallery with every popup and runs look on its windows, the topmost first.
void OpenMenusGallery(const std::function<void(const std::vector<TWinControl*>&)>& look) {
  neighbours::Reset();
  auto* g = new TMenusGalleryForm(nullptr);
  std::string err;
  if (!g->Load(err)) {
    ADD_FAILURE() << err;
    delete g;
    return;
  }
  Application->SetMainForm(g);
  InitMenuResources();
  g->ShowEverything(look);
  FreeMenuResources();
  Application->SetMainForm(nullptr);
  delete MessageForm;
  MessageForm = nullptr;
  delete g;
  Application->InjectMouseMove(5000, 5000);
  Application->ProcessMessages();
}

TEST(GalleryWindow, EveryPopupIsAWindowOfItsOwnAtItsPlace) {
  if (!hmtest::PrivateXServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  Application->UseVirtualClock(true);
  std::vector<Shot> want;
  OpenMenusGallery([&](const std::vector<TWinControl*>& windows) {
    for (TWinControl* w : windows) want.push_back({w->BoundsRect(), hmtest::RenderedPixels(w)});
  });
  ASSERT_EQ(want.size(), 6u);

  hmtest::PrivateXServer x;
  if (!x.Start("1024x768x24")) GTEST_SKIP() << "Xvfb did not start";
  auto sdl = vcl::CreateSdlBackend();
  ASSERT_NE(sdl, nullptr) << SDL_GetError();
  Application->SetBackend(std::move(sdl));
  bool looked = false;
  OpenMenusGallery([&](const std::vector<TWinControl*>& windows) {
    looked = true;
    ASSERT_EQ(windows.size(), want.size());
    for (int i = 0; i < 30; ++i) {
      Application->Backend()->PumpEvents(10);
      for (TWinControl* w : windows) w->Invalidate();
      Application->ProcessMessages();
    }
    TRect all;
    for (size_t i = 0; i < windows.size(); ++i) {
      auto* native = static_cast<SDL_Window*>(windows[i]->TopWindow()->native);
      ASSERT_NE(native, nullptr) << i;
      int px = 0, py = 0, pw = 0, ph = 0;
      ASSERT_TRUE(SdlWindowPlace(native, &px, &py, &pw, &ph));
      EXPECT_EQ(TRect(px, py, px + pw, py + ph), want[i].rect) << "window " << i << " is not where it stands";
      all = all.Union(want[i].rect);
    }
    all = all.Intersect(TRect(0, 0, 1024, 768));
    all = TRect(all.Left - 10, all.Top - 10, all.Right + 10, all.Bottom + 10).Intersect(TRect(0, 0, 1024, 768));
    std::vector<uint32_t> shown;
    ASSERT_TRUE(GrabSdlScreen(static_cast<SDL_Window*>(windows.back()->TopWindow()->native), all.Left, all.Top,
                              all.Width(), all.Height(), shown));
    long compared = 0, same = 0;
    TBitmap shot;
    shot.SetSize(all.Width(), all.Height());
    for (int y = all.Top; y < all.Bottom; ++y)
      for (int xx = all.Left; xx < all.Right; ++xx) {
        uint32_t got = shown[size_t(y - all.Top) * size_t(all.Width()) + size_t(xx - all.Left)];
        shot.ScanLine(y - all.Top)[xx - all.Left] = 0xFF000000u | got;
        for (const Shot& s : want) {
          if (!s.rect.Contains(TPoint(xx, y))) continue;
          ++compared;
          same += s.At(TPoint(xx, y)) == got;
          break;
        }
      }
    EXPECT_GT(compared, 0);
    EXPECT_EQ(same, compared) << "the screen differs from the headless rendering";
    shot.Surface()->MarkDirty();
    const char* bin = getenv("HARMORA_BIN");
    std::string dir = std::string(bin ? bin : ".") + "/../screenshots";
    mkdir(dir.c_str(), 0755);
    shot.SaveToPngFile(dir + "/controls-menus.png");
  });
  EXPECT_TRUE(looked);
  Application->SetBackend(vcl::CreateHeadlessBackend());
}

}  // namespace
