// The custom style panel and its two dialogs on real windows under a private X server, each
// compared with its headless rendering and saved in the build folder's screenshots:
// custom-style.png, custom-style-instruments.png, custom-style-save.png.
#include "MultiSwitchProgForm.h"
#include "PreStylePanel.h"
#include "PrivateXServer.h"
#include "SaveLocalStyleFormUnit.h"
#include "StylesFixture.h"
#include "XShot.h"

using namespace styles_test;

namespace {

// Puts the style panel, the instrument dialog and the save dialog on a real window and requires
// each to match its headless rendering. Each Show function prepares the fixture through Fill,
// builds its window, brings it to a fixed state and returns it to hmtest::ShowForReal. The result
// carries a skip reason, a fault and two counts that must agree. The window, the tree, the current
// item and the local id hook are globals, so each test calls Check straight after the capture to
// restore them.
int NextLocalId() { return 3; }

// A published style of two accompaniments (drums, bass, piano), a fill and a major and a minor
// intro, as the custom style.
void Fill() {
  Reset();
  FreeStylePanelImages();
  LoadStylePanelImages();
  tagProStyle* p = Published(101, STYLE_DOWNLOADED, "流行抒情");
  SetCount(p, 0, 2);
  SetCount(p, 1, 1);
  // 0x11 holds two counts of one, a nibble each, for the major and the minor intro.
  SetCount(p, 2, 0x11);
  // Variants 0, 1 and 4 are filled for every kind, more than the counts above call for. The piano
  // program is v * 8, so it reads 0, 8 and 32.
  for (int k = 0; k < 3; ++k)
    for (int v : {0, 1, 4}) {
      SetPublishedPart(p, k, v, 0, 9, 0, 100);
      SetPublishedPart(p, k, v, 1, 1, 33, 100);
      SetPublishedPart(p, k, v, 2, 2, uint8_t(v * 8), 90);
    }
  List(p);
  CM_GetNextLocalID = NextLocalId;
}

class CustomWindow : public TForm {
 public:
  CustomWindow() : TForm(nullptr) {
    SetBounds(40, 40, 262, 440);
    SetColor(TColor(0x3B3531));
    ::MainForm = this;
    Application->SetMainForm(this);
    Panel = new TPreStylePanel(this);
    Panel->SetParent(this);
    Panel->SetBounds(1, 1, 260, 438);
  }
  // Panel goes while its parent window still exists; the main form pointers are then cleared so
  // that nothing reaches the destroyed form through them.
  ~CustomWindow() override {
    delete Panel;
    Application->SetMainForm(nullptr);
    ::MainForm = nullptr;
  }
  TPreStylePanel* Panel = nullptr;
};

CustomWindow* g_window = nullptr;
// Owned by the test: ShowInstruments and ShowSave create it, Check deletes it.
TStyleItem* g_tree = nullptr;

TWinControl* ShowPanel() {
  RegisterSkinControls();
  Fill();
  g_window = new CustomWindow;
  g_window->Show();
  g_window->Panel->Show();
  Application->ProcessMessages();
  TPreStylePanel* panel = g_window->Panel;
  panel->LoadStyle(STYLE_KIND_STORE, 101);
  panel->ToggleFold(panel->Root()->Segment(0), 1);
  panel->SelectItem(panel->Root()->Segment(0)->Track(2), 4);
  // y is 25 + 72 + 9 = 106, the middle of the fifth row when rows are 18 pixels high and start at
  // 25.
  TPoint at = panel->ClientToScreen(TPoint(120, 25 + 4 * 18 + 9));
  Application->InjectMouseMove(at.X, at.Y);
  Application->ProcessMessages();
  return g_window;
}

TWinControl* ShowInstruments() {
  RegisterSkinControls();
  Fill();
  g_tree = new TStyleItem(FindStyle(0, 101), 0);
  ::CurrentStyleItem = g_tree;
  for (int v = 0; v < 3; ++v) {
    TSegmentItem* s = g_tree->AddSegment(0, int8_t(v), false, 100, -1, 0, 0);
    s->AddTrackPart(FindStyle(0, 101), int8_t(v), 0, 100, 0, 9);
    s->AddTrackPart(FindStyle(0, 101), int8_t(v), 0, 100, 33, 1);
    s->AddTrackPart(FindStyle(0, 101), int8_t(v), 0, 90, uint8_t(v * 8), 2);
  }
  auto* form = new TMultiSwitchProgForm(nullptr, g_tree);
  form->Show();
  Application->ProcessMessages();
  TProgHandlePanel* t = form->Tree();
  t->TopLevelItem(1)->SetUnfold(true);
  t->TopLevelItem(1)->Child(1)->SetChecked(false);
  t->SelectItem(t->TopLevelItem(1)->Child(0));
  // The instrument list is fetched after the family click, so item 0 is taken from the list as
  // that click left it.
  form->FamilyList()->GetItem(5)->OnItemClicked(form->FamilyList(), 5);
  form->InstrumentList()->GetItem(0)->OnItemClicked(form->InstrumentList(), 0);
  Application->ProcessMessages();
  return form;
}

TWinControl* ShowSave() {
  RegisterSkinControls();
  Fill();
  g_tree = new TStyleItem(FindStyle(0, 101), 0);
  auto* form = new TSaveLocalStyleForm(nullptr, g_tree);
  form->Show();
  Application->ProcessMessages();
  return form;
}

void Check(const hmtest::RealWindowResult&) {
  // Null after the panel test, which delete accepts. The tree goes before Reset because its items
  // refer to the published style.
  delete g_tree;
  g_tree = nullptr;
  g_window = nullptr;  // ShowForReal freed it
  ::CurrentStyleItem = nullptr;
  CM_GetNextLocalID = nullptr;
  FreeStylePanelImages();
  Reset();
}

}  // namespace

TEST(CustomStyleWindow, ThePanelShowsAsRenderedHeadless) {
  hmtest::RealWindowResult r = hmtest::ShowForReal(ShowPanel, "custom-style.png");
  // Must precede the skip and the assertion: both return from the test at once, and the globals
  // would leak into the next one.
  Check(r);
  if (!r.skipped.empty()) GTEST_SKIP() << r.skipped;
  ASSERT_TRUE(r.fault.empty()) << r.fault;
  // Without this an empty comparison, 0 of 0, would pass the next check.
  EXPECT_GT(r.total, 0);
  EXPECT_EQ(r.same, r.total) << "the window differs from the headless rendering";
}

TEST(CustomStyleWindow, TheInstrumentChoiceShowsAsRenderedHeadless) {
  hmtest::RealWindowResult r = hmtest::ShowForReal(ShowInstruments, "custom-style-instruments.png");
  Check(r);
  if (!r.skipped.empty()) GTEST_SKIP() << r.skipped;
  ASSERT_TRUE(r.fault.empty()) << r.fault;
  EXPECT_EQ(r.same, r.total) << "the window differs from the headless rendering";
}

TEST(CustomStyleWindow, TheSaveDialogShowsAsRenderedHeadless) {
  hmtest::RealWindowResult r = hmtest::ShowForReal(ShowSave, "custom-style-save.png");
  Check(r);
  if (!r.skipped.empty()) GTEST_SKIP() << r.skipped;
  ASSERT_TRUE(r.fault.empty()) << r.fault;
  EXPECT_EQ(r.same, r.total) << "the window differs from the headless rendering";
}
