// The gallery of the menus, lists and panels, headless: every popup open at once, each a window
// of its own at its place on the screen.
#include "ControlsFixture.h"
#include "MenusGallery.h"
#include "Neighbours.h"

namespace {

TEST_F(ControlsTest, TheMenusGalleryOpensEveryPopupAtOnce) {
  neighbours::Reset();
  auto* g = new TMenusGalleryForm(nullptr);
  std::string err;
  ASSERT_TRUE(g->Load(err)) << err;
  Application->SetMainForm(g);
  InitMenuResources();
  bool looked = false;
  g->ShowEverything([&](const std::vector<TWinControl*>& windows) {
    looked = true;
    ASSERT_EQ(windows.size(), 6u);
    for (TWinControl* w : windows) {
      EXPECT_TRUE(w->Showing()) << vcl::ToUtf8(w->ClassName());
      EXPECT_EQ(w->TopLevel(), w);
      ASSERT_NE(w->TopWindow(), nullptr);
    }
    EXPECT_EQ(windows[1]->ClassName(), u"TMenuPanel");  // the sub-menu
    EXPECT_EQ(windows[1]->Left(), windows[2]->Left() + windows[2]->Width());
    EXPECT_EQ(windows[2]->BoundsRect().Left, 630);
    TDropListView* list = g->m_cbStyle->DropList();
    EXPECT_EQ(windows[3], list);
    EXPECT_EQ(list->First(), 2);
    EXPECT_EQ(list->Hover(), 4);
    EXPECT_EQ(list->Top(), g->m_cbStyle->ClientToScreen(TPoint(0, 24)).Y);
    EXPECT_TRUE(g->m_cbStyle->Down());
    EXPECT_EQ(windows[4], MessageForm);
    EXPECT_EQ(MessageForm->BoundsRect(), TRect(640, 40, 954, 180));
    EXPECT_EQ(windows[0]->BoundsRect().Left, 638);
    // The popups stand apart; each lies on the form or beside it.
    for (size_t i = 0; i + 1 < windows.size(); ++i)
      for (size_t j = i + 1; j + 1 < windows.size(); ++j)
        EXPECT_TRUE(windows[i]->BoundsRect().Intersect(windows[j]->BoundsRect()).IsEmpty()) << i << "," << j;
  });
  EXPECT_TRUE(looked);
  EXPECT_FALSE(g->m_cbStyle->DropList()->Visible());
  EXPECT_FALSE(g->m_mnuPopup->Visible());
  EXPECT_FALSE(MessageForm->Visible());
  FreeMenuResources();
  Application->SetMainForm(nullptr);
  delete MessageForm;
  MessageForm = nullptr;
  delete g;
}

}  // namespace
