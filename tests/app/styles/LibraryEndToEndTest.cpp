// The style library end to end: the program's libraries loaded as the start-up loads them, the
// local service with its starter styles, an empty profile and automatic download off. The
// library fills, a style not yet downloaded is double-clicked and fetched, its row turns to
// collect, it plays, it is collected and one of its parts becomes a favourite; the store's
// collection and the favourites file are read back by bytes.
#include <chrono>
#include <thread>

#include "Files.h"
#include "ProgramFixture.h"

using namespace styles_test;

namespace {

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::vector<uint8_t> b;
  hm::ReadFile(path, b);
  return b;
}

class LibraryEndToEnd : public ProgramTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    host = new ProgramHost;
    ASSERT_NO_FATAL_FAILURE(StartProgram("library", host, 300));
    PopupMenuPanel = new TMenuPanel(host, 0);
    panel = new TAudStylePanel(host);
    panel->SetParent(host);
    panel->SetBounds(0, 0, 300, 620);
    host->library = panel;
    // The main window's mouse routing, without drags.
    panel->OnMouseMove = [this](TObject*, TShiftState s, int x, int y) {
      panel->Perform(UM_PANEL_MOUSE_MOVE, s.bits & 0xFFFF, (LPARAM(y) << 16) | (x & 0xFFFF));
    };
    panel->OnMouseUp = [this](TObject*, TMouseButton b, TShiftState s, int x, int y) {
      panel->Perform(UM_PANEL_MOUSE_UP, (s.bits & 0xFFFF) | (b == mbLeft ? PANEL_SHIFT_LEFT : PANEL_SHIFT_RIGHT),
                     (LPARAM(y) << 16) | (x & 0xFFFF));
    };
    panel->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    if (MM_Stop) MM_Stop();
    host->library = nullptr;
    delete panel;
    delete PopupMenuPanel;
    PopupMenuPanel = nullptr;
    StopProgram();
    LayerTest::TearDown();
  }
  int RowY(int row) const { return panel->TreeTop() + row * 18 + 9; }
  void Click(int x, int y) {
    Application->AdvanceTime(GetDoubleClickTime() + 10);
    TPoint p = panel->ClientToScreen(TPoint(x, y));
    Application->InjectMouseMove(p.X, p.Y);
    Application->InjectMouseDown(mbLeft, p.X, p.Y);
    Application->InjectMouseUp(mbLeft, p.X, p.Y);
    Application->ProcessMessages();
  }
  void DoubleClick(int x, int y) {
    Click(x, y);
    TPoint p = panel->ClientToScreen(TPoint(x, y));
    Application->InjectMouseDown(mbLeft, p.X, p.Y);
    Application->InjectMouseUp(mbLeft, p.X, p.Y);
    Application->ProcessMessages();
  }
  int RowOf(const TStyleItem* item) const {
    int row = 0;
    for (const TCommonItem* i = panel->TopItem; i && i != item; i = TStylePanel::NextVisibleItem(const_cast<TCommonItem*>(i)))
      ++row;
    return row;
  }

  ProgramHost* host = nullptr;
  TAudStylePanel* panel = nullptr;
};

TEST_F(LibraryEndToEnd, AStyleIsFetchedPlayedCollectedAndAPartBecomesAFavourite) {
  // The recommended styles of 4/4 come first.
  ASSERT_TRUE(Await([&] { return !panel->RootItems.empty(); })) << "the library stayed empty";
  EXPECT_EQ(panel->ListKind, LIST_RECOMMENDED);
  for (TStyleItem* r : panel->RootItems) EXPECT_NE(std::find(RecomStyles.begin(), RecomStyles.end(), r->Style), RecomStyles.end());
  // Every published style of 4/4 on its tab, by number from the smallest (the bar's start).
  ASSERT_TRUE(Await([&] { return StoreStyles.size() >= 8; }));
  TPNGButton* published = panel->TitleButtons()[4];
  ASSERT_EQ(published->Tag, LIST_PUBLISHED);
  TPoint tab = published->ClientToScreen(TPoint(published->Width() / 2, published->Height() / 2));
  Application->AdvanceTime(GetDoubleClickTime() + 10);
  Application->InjectMouseMove(tab.X, tab.Y);
  Application->InjectMouseDown(mbLeft, tab.X, tab.Y);
  Application->InjectMouseUp(mbLeft, tab.X, tab.Y);
  Application->ProcessMessages();
  ASSERT_EQ(panel->ListKind, LIST_PUBLISHED);
  ASSERT_EQ(panel->RootItems.size(), StoreStyles.size());
  EXPECT_LT(panel->RootItems.front()->Style->id, panel->RootItems.back()->Style->id);
  // A style not downloaded (automatic download is off, the recommended ones came by themselves).
  TStyleItem* style = nullptr;
  for (TStyleItem* r : panel->RootItems)
    if (r->GetDownloadState() == STYLE_NOT_DOWNLOADED) style = r;
  ASSERT_NE(style, nullptr);
  const int32_t id = style->Style->id;
  EXPECT_EQ(style->Buttons, (std::vector<int>{int(ITEM_BUTTON_DOWNLOAD), int(ITEM_BUTTON_SCORE)}));
  const int before = service->Count("type=101 ");
  DoubleClick(120, RowY(RowOf(style)));
  EXPECT_NE(style->GetDownloadState(), STYLE_NOT_DOWNLOADED);  // asked for (it may be in already)
  ASSERT_TRUE(Await([&] { return style->GetDownloadState() == STYLE_DOWNLOADED; })) << service->Log();
  EXPECT_EQ(service->Count("type=101 "), before + 1) << "one style-data request";
  EXPECT_EQ(style->Buttons, (std::vector<int>{int(ITEM_BUTTON_COLLECT), int(ITEM_BUTTON_SCORE)}));

  // It plays: the engine's output rises.
  DoubleClick(120, RowY(RowOf(style)));
  EXPECT_TRUE(panel->Auditioning);
  EXPECT_EQ(panel->AuditionItem, style);
  EXPECT_TRUE(Await([] { return (MM_GetStreamVolume(MM_STREAM_OUTPUT_LEVEL) & 0xFFFF) > 0; }, 5000)) << "silence";

  // Collected by its row button: the store's collection file holds it.
  Click(300 - 8 - 10, RowY(RowOf(style)));
  EXPECT_TRUE(IsCollectedStyle(STYLE_KIND_STORE, id));
  std::vector<uint8_t> collection = FileBytes(user + "profile/vu_rora/col.daj");
  std::vector<uint8_t> want = {'B', 'S', 'F', 1, 1, 0, 0, 0, 0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) want.push_back(uint8_t(uint32_t(id) >> (8 * k)));
  want.insert(want.end(), {0, 0, 0, 0});
  EXPECT_EQ(collection, want);

  // Its first accompaniment unfolded, its first part a favourite.
  const int row = RowOf(style);
  Click(10, RowY(row));
  ASSERT_TRUE(style->IsUnfold());
  Click(31, RowY(row + 1));
  auto* segment = static_cast<TSegmentItem*>(style->Children.front());
  ASSERT_TRUE(segment->IsUnfold());
  auto* part = static_cast<TTrackItem*>(segment->Children.front());
  const auto collect = std::find(part->Buttons.begin(), part->Buttons.end(), int(ITEM_BUTTON_COLLECT));
  ASSERT_NE(collect, part->Buttons.end());
  Click(300 - 8 - 10 - 21 * int(collect - part->Buttons.begin()), RowY(row + 2));
  EXPECT_TRUE(part->IsCollected());
  std::vector<uint8_t> favourites = FileBytes(user + "profile/vu_rora/colIns.daj");
  std::vector<uint8_t> record = {'T', 'X', 'T', 1, 1, 0, 0, 0, 0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) record.push_back(uint8_t(uint32_t(id) >> (8 * k)));
  record.insert(record.end(), {uint8_t(segment->SegmentKind), part->Part->variant, part->Part->srcChannel, 0});
  EXPECT_EQ(favourites, record);
  panel->StopAuditionCommand();
  EXPECT_FALSE(panel->Auditioning);
}

}  // namespace
