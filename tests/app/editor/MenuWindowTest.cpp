// The canvas's right-click menu under a private X server: a popup window of its own over the
// canvas at the press point (screenshots/editor-bar-menu.png in the build folder), whose
// "插入空小节" inserts a bar. Skips itself where Xvfb is missing.
#include <SDL.h>

#include "ArrangeFixture.h"
#include "Backend.h"
#include "MenuUnit.h"
#include "PrivateXServer.h"
#include "XShot.h"

namespace {

using namespace model;

// The X server answers asynchronously, so window events and the application's messages are handled
// in turn over several rounds.
void Pump(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    Application->Backend()->PumpEvents(10);
    Application->ProcessMessages();
  }
}

// Runs the arrangement fixture on a real SDL backend, so that popups become native windows the X
// server can place and capture.
class MenuWindow : public ArrangeTest {
 protected:
  void SetUp() override {
    if (!hmtest::PrivateXServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    if (!x.Start("1440x860x24")) GTEST_SKIP() << "Xvfb did not start";
    auto sdl = vcl::CreateSdlBackend();
    ASSERT_NE(sdl, nullptr) << SDL_GetError();
    // The backend is switched before the base SetUp, so that the windows made from there on belong
    // to the private server.
    Application->SetBackend(std::move(sdl));
    // TearDown also runs after a skip; this flag keeps it from undoing a setup that never took
    // place.
    started = true;
    ArrangeTest::SetUp();
    InitMenuResources();
    PopupMenuPanel = new TMenuPanel(Main, 0);
  }
  void TearDown() override {
    if (!started) return;
    delete PopupMenuPanel;
    PopupMenuPanel = nullptr;
    FreeMenuResources();
    ArrangeTest::TearDown();
    // Later tests in the process get the headless backend back. The X server is a member, so it
    // outlives this switch.
    Application->SetBackend(vcl::CreateHeadlessBackend());
  }
  hmtest::PrivateXServer x;
  bool started = false;
};

TEST_F(MenuWindow, TheBarMenuIsAPopupOverTheCanvasAndInsertsABar) {
  const PartPlan drums{1, 9, 0}, bass{1, 1, 33};
  // The stages have 2, 8 and 2 bars, 12 in all.
  MakeArrangement({{2, 2, {drums}}, {0, 8, {drums, bass}}, {3, 2, {bass}}});
  AddMarkedAudio(1);
  OpenCanvas(965, 400, false, VIEW_STYLE);
  Pump(20);
  ASSERT_NE(hmtest::FirstSdlWindow(Main), nullptr);
  // A right click on the bar row of bar 4 (its column is the fifth after the header).
  const TPoint q = Canvas->ClientToScreen(TPoint(Canvas->BarsLeft + 4 * 120 + 60, 20));
  int area = AREA_NONE;
  // HitTest packs the bar in the low word and the pixel offset within it in the high word; the
  // mask keeps the bar.
  ASSERT_EQ(Canvas->HitTest(Canvas->BarsLeft + 4 * 120 + 60, 20, &area, true) & 0xFFFF, 4);
  ASSERT_EQ(area, AREA_BAR_ROW);
  Application->InjectMouseMove(q.X, q.Y);
  Application->InjectMouseDown(mbRight, q.X, q.Y);
  Application->InjectMouseUp(mbRight, q.X, q.Y);
  Pump(30);
  ASSERT_TRUE(PopupMenuPanel->Visible());
  ASSERT_NE(PopupMenuPanel->TopWindow(), nullptr);
  EXPECT_NE(PopupMenuPanel->TopWindow()->native, Main->TopWindow()->native) << "a window of its own";
  EXPECT_EQ(PopupMenuPanel->BoundsRect().TopLeft(), q) << "at the press point";
  EXPECT_EQ(Canvas->SelFirstBar, 4);
  auto* native = static_cast<SDL_Window*>(PopupMenuPanel->TopWindow()->native);
  int px = 0, py = 0, pw = 0, ph = 0;
  ASSERT_TRUE(SdlWindowPlace(native, &px, &py, &pw, &ph));
  EXPECT_EQ(TPoint(px, py), q) << "the X server has it there too";
  const TRect canvas(Canvas->ClientToScreen(TPoint(0, 0)), Canvas->ClientToScreen(TPoint(Canvas->Width(), Canvas->Height())));
  // The capture area is cut to the 1440 by 860 screen, since the menu or canvas may reach past its
  // edge.
  TRect all = canvas.Union(PopupMenuPanel->BoundsRect()).Intersect(TRect(0, 0, 1440, 860));
  ASSERT_TRUE(hmtest::SaveScreenShot(native, all.Left, all.Top, all.Width(), all.Height(), "editor-bar-menu.png"));

  // "插入空小节" by a click on its row.
  const auto& items = *PopupMenuPanel->Items();
  // The row is found by its caption, so the test does not depend on the menu's order.
  int row = -1;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i]->m_caption == u"插入空小节") row = int(i);
  ASSERT_GE(row, 0);
  // Rows start 5 pixels down, and a separator takes 5 pixels instead of a full row. With one
  // separator among three rows above, y is 5 + 5 + 2 item heights; half a row more aims at the
  // middle.
  int y = 5;
  for (int i = 0; i < row; ++i) y += items[size_t(i)]->m_separator ? 5 : PopupMenuPanel->ItemHeight();
  const TPoint item = PopupMenuPanel->ClientToScreen(TPoint(30, y + PopupMenuPanel->ItemHeight() / 2));
  Application->InjectMouseMove(item.X, item.Y);
  // The move is handled before the press, so the menu already knows which row is under the
  // pointer.
  Pump(5);
  Application->InjectMouseDown(mbLeft, item.X, item.Y);
  Application->InjectMouseUp(mbLeft, item.X, item.Y);
  Pump(10);
  EXPECT_FALSE(PopupMenuPanel->Visible());
  // 12 bars plus the inserted one.
  EXPECT_EQ(SongOpus.barCount, 13);
  ASSERT_FALSE(UndoHistory.records.empty());
  EXPECT_EQ(UndoHistory.records.back()->code, UNDO_INSERT_BARS);
}

}  // namespace
