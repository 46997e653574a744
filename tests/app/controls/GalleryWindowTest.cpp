// The galleries opened for real under a private X server (Xvfb): what the server shows equals
// the headless rendering, both at 96 dpi. Their screenshots go to screenshots/controls-buttons.png
// and screenshots/controls-lists.png in the build folder. Skips itself when Xvfb is not
// installed.
#include "Gallery.h"
#include "ListsGallery.h"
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

void ShowsAsRenderedHeadless(const std::function<TWinControl*()>& show, const char* shot) {
  hmtest::RealWindowResult r = hmtest::ShowForReal(show, shot);
  if (!r.skipped.empty()) GTEST_SKIP() << r.skipped;
  ASSERT_TRUE(r.fault.empty()) << r.fault;
  EXPECT_GT(r.total, 0);
  EXPECT_EQ(r.same, r.total) << "the window differs from the headless rendering";
}

TEST(GalleryWindow, ShowsEveryControlAsRenderedHeadless) {
  ShowsAsRenderedHeadless(ShowGallery<TGalleryForm>, "controls-buttons.png");
}

TEST(GalleryWindow, ShowsTheListsAsRenderedHeadless) {
  ShowsAsRenderedHeadless(ShowGallery<TListsGalleryForm>, "controls-lists.png");
}

}  // namespace
