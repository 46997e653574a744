// The style library on a real window under a private X server: the rows as rendered headless
// (screenshots/style-library.png in the build folder), and the right-click menu as a popup
// window of its own whose "收藏风格" collects the style (screenshots/style-library-menu.png).
#include <SDL.h>

#include "Backend.h"
#include "PrivateXServer.h"
#include "StylesFixture.h"
#include "XShot.h"

using namespace styles_test;

namespace {

// The right column of the main window as far as the library goes: the panel filling a form
// that stands for the main window (the panels post to it), with the program's popup menu.
class LibraryWindow : public TForm {
 public:
  LibraryWindow() : TForm(nullptr) {
    SetBounds(40, 40, 262, 440);
    SetColor(TColor(0x3B3531));
    ::MainForm = this;
    Application->SetMainForm(this);
    InitMenuResources();
    PopupMenuPanel = new TMenuPanel(this, 0);  // the main window owns it; the panels borrow it
    Panel = new TAudStylePanel(this);
    Panel->SetParent(this);
    Panel->SetBounds(1, 1, 260, 438);
    TAudStylePanel* p = Panel;
    // As the main window routes the panels' mouse (no drag here).
    p->OnMouseMove = [p](TObject*, TShiftState s, int x, int y) {
      p->Perform(UM_PANEL_MOUSE_MOVE, s.bits & 0xFFFF, (LPARAM(y) << 16) | (x & 0xFFFF));
    };
    p->OnMouseUp = [p](TObject*, TMouseButton b, TShiftState s, int x, int y) {
      p->Perform(UM_PANEL_MOUSE_UP, (s.bits & 0xFFFF) | (b == mbLeft ? PANEL_SHIFT_LEFT : PANEL_SHIFT_RIGHT),
                 (LPARAM(y) << 16) | (x & 0xFFFF));
    };
  }
  ~LibraryWindow() override {
    delete Panel;
    delete PopupMenuPanel;
    PopupMenuPanel = nullptr;
    FreeMenuResources();
    Application->SetMainForm(nullptr);
    ::MainForm = nullptr;
  }
  TAudStylePanel* Panel = nullptr;
};

// Five recommended styles of two accompaniments and a fill; the fourth is not downloaded.
void Fill() {
  Reset();
  FreeStylePanelImages();
  LoadStylePanelImages();
  const char* names[] = {"流行抒情", "民谣吉他", "摇滚乐队", "爵士三重奏", "电子舞曲"};
  for (int i = 0; i < 5; ++i) {
    tagProStyle* p = Published(101 + i, i == 3 ? STYLE_NOT_DOWNLOADED : STYLE_DOWNLOADED, names[i]);
    SetCount(p, 0, 2);
    SetCount(p, 1, 1);
    for (int v = 0; v < 2; ++v) {
      SetPublishedPart(p, 0, v, 0, 9, 0, 100);
      SetPublishedPart(p, 0, v, 1, 1, 33, 100);
      SetPublishedPart(p, 0, v, 2, 2, uint8_t(i * 8), 90);
    }
    SetPublishedPart(p, 1, 0, 0, 9, 0, 100);
    List(p);
    RecomStyles.push_back(p);
  }
}

// The library with the first style unfolded, a part selected and the pointer on a row.
LibraryWindow* g_window = nullptr;
TWinControl* ShowLibrary() {
  RegisterSkinControls();
  Fill();
  g_window = new LibraryWindow;
  g_window->Show();
  g_window->Panel->Show();
  Application->ProcessMessages();
  TAudStylePanel* panel = g_window->Panel;
  panel->ToggleFold(panel->RootItems[0], 0);
  panel->ToggleFold(panel->RootItems[0]->Children[0], 1);
  panel->SelectItem(panel->RootItems[0]->Children[0]->Children[2], 4);
  panel->Invalidate();
  TPoint p = panel->ClientToScreen(TPoint(120, 25 + 6 * 18 + 9));
  Application->InjectMouseMove(p.X, p.Y);
  Application->ProcessMessages();
  return g_window;
}

// The library with its filter bar open on the genres, "其他" unticked.
TWinControl* ShowFilterBar() {
  ShowLibrary();
  TAudStylePanel* panel = g_window->Panel;
  panel->ToggleFilterBar();
  TStyleSelPanel* bar = panel->FilterBar;
  bar->CurrentTab = FILTER_TAB_GENRES;
  bar->Reset();
  TMessage size;
  size.Msg = WM_SIZE;
  size.LParam = MAKELPARAM(panel->Width(), panel->Height());
  panel->LayoutTitleButtons(size);
  bar->GenreItems[9]->SetChecked(false);
  panel->Invalidate();
  Application->ProcessMessages();
  TPoint p = bar->ClientToScreen(TPoint(bar->Width() - 110, 12));  // over the instruments tab
  Application->InjectMouseMove(p.X, p.Y);
  Application->ProcessMessages();
  return g_window;
}

void Pump(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    Application->Backend()->PumpEvents(10);
    Application->ProcessMessages();
  }
}

TEST(StylesWindow, TheLibraryShowsAsRenderedHeadless) {
  hmtest::RealWindowResult r = hmtest::ShowForReal(ShowLibrary, "style-library.png");
  g_window = nullptr;  // ShowForReal freed it
  FreeStylePanelImages();
  Reset();
  if (!r.skipped.empty()) GTEST_SKIP() << r.skipped;
  ASSERT_TRUE(r.fault.empty()) << r.fault;
  EXPECT_GT(r.total, 0);
  EXPECT_EQ(r.same, r.total) << "the window differs from the headless rendering";
}

TEST(StylesWindow, TheFilterBarShowsAsRenderedHeadless) {
  hmtest::RealWindowResult r = hmtest::ShowForReal(ShowFilterBar, "style-library-filter.png");
  g_window = nullptr;
  FreeStylePanelImages();
  Reset();
  if (!r.skipped.empty()) GTEST_SKIP() << r.skipped;
  ASSERT_TRUE(r.fault.empty()) << r.fault;
  EXPECT_EQ(r.same, r.total) << "the window differs from the headless rendering";
}

TEST(StylesWindow, TheRowMenuIsAPopupWindowAndCollects) {
  if (!hmtest::PrivateXServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  Application->UseVirtualClock(true);
  hmtest::PrivateXServer x;
  if (!x.Start("800x600x24")) GTEST_SKIP() << "Xvfb did not start";
  auto sdl = vcl::CreateSdlBackend();
  ASSERT_NE(sdl, nullptr) << SDL_GetError();
  Application->SetBackend(std::move(sdl));
  ShowLibrary();
  TAudStylePanel* panel = g_window->Panel;
  ASSERT_NE(hmtest::FirstSdlWindow(g_window), nullptr);
  // A right click on the second style's row.
  TPoint q = panel->ClientToScreen(TPoint(120, 25 + 7 * 18 + 9));
  Application->InjectMouseMove(q.X, q.Y);
  Application->InjectMouseDown(mbRight, q.X, q.Y);
  Application->InjectMouseUp(mbRight, q.X, q.Y);
  Pump(30);
  ASSERT_TRUE(PopupMenuPanel->Visible());
  ASSERT_NE(PopupMenuPanel->TopWindow(), nullptr);
  EXPECT_NE(PopupMenuPanel->TopWindow()->native, g_window->TopWindow()->native) << "a window of its own";
  EXPECT_EQ(PopupMenuPanel->BoundsRect().TopLeft(), q) << "at the press point";
  auto* native = static_cast<SDL_Window*>(PopupMenuPanel->TopWindow()->native);
  int px = 0, py = 0, pw = 0, ph = 0;
  ASSERT_TRUE(SdlWindowPlace(native, &px, &py, &pw, &ph));
  EXPECT_EQ(TPoint(px, py), q) << "the X server has it there too";
  TRect all = g_window->BoundsRect().Union(PopupMenuPanel->BoundsRect());
  all = TRect(all.Left - 10, all.Top - 10, all.Right + 10, all.Bottom + 10).Intersect(TRect(0, 0, 800, 600));
  ASSERT_TRUE(hmtest::SaveScreenShot(native, all.Left, all.Top, all.Width(), all.Height(), "style-library-menu.png"));

  // "收藏风格" by a click on its row, as a user clicks it.
  const auto& items = *PopupMenuPanel->Items();
  int row = -1;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i]->m_caption == u"收藏风格") row = int(i);
  ASSERT_GE(row, 0);
  int y = 5;  // the menu's top margin, then the rows as the menu lays them out
  for (int i = 0; i < row; ++i) y += items[size_t(i)]->m_separator ? 5 : PopupMenuPanel->ItemHeight();
  TPoint item = PopupMenuPanel->ClientToScreen(TPoint(30, y + PopupMenuPanel->ItemHeight() / 2));
  Application->InjectMouseMove(item.X, item.Y);
  Pump(5);
  Application->InjectMouseDown(mbLeft, item.X, item.Y);
  Application->InjectMouseUp(mbLeft, item.X, item.Y);
  Pump(10);
  EXPECT_FALSE(PopupMenuPanel->Visible());
  EXPECT_TRUE(IsCollectedStyle(0, 102));
  delete g_window;
  g_window = nullptr;
  FreeStylePanelImages();
  Reset();
  Application->SetBackend(vcl::CreateHeadlessBackend());
}

}  // namespace
