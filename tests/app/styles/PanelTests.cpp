// The style panel base and its commands, on the library panel: rows and geometry, hit tests,
// hover hints, pixels, folding, the menus by download state, press and release, drags, and the
// audition's request through a recorder around CM_Compose.
#include "StylesFixture.h"

#include "Bytes.h"

using namespace styles_test;

namespace {

struct Recorder {
  std::vector<tagStage> stages;
  std::vector<std::vector<tagComposeTrack>> parts;
  std::vector<std::vector<uint8_t>> chords;
  int tempo = 0, composes = 0, loads = 0, plays = 0, stops = 0;
  std::vector<std::vector<int>> events;
  std::vector<std::string> collects;
} g;

int RecordCompose(uint32_t* len, uint8_t*, int, int tempo, int n, tagStage* st, uint8_t, uint32_t*, uint8_t*) {
  ++g.composes;
  g.tempo = tempo;
  g.stages.assign(st, st + n);
  g.parts.clear();
  g.chords.clear();
  for (int i = 0; i < n; ++i) {
    g.parts.emplace_back(st[i].parts, st[i].parts + st[i].partCount);
    g.chords.emplace_back(st[i].chords ? std::vector<uint8_t>(st[i].chords, st[i].chords + 8 * st[i].barCount)
                                       : std::vector<uint8_t>());
  }
  *len = 10;
  return 0;
}
int RecordLoad(const uint8_t*, uint32_t) { return ++g.loads, 0; }
int RecordPlay(HWND, double, int, int, int, const void*) { return ++g.plays, 0; }
int RecordStop() { return ++g.stops, 0; }
int RecordEvent(int type, int first, int end, int channel, int value, int group) {
  g.events.push_back({type, first, end, channel, value, group});
  return 0;
}
int RecordCollect(uint8_t add, int kind, int id) {
  g.collects.push_back(std::to_string(add) + "," + std::to_string(kind) + "," + std::to_string(id));
  return 0;
}

class PanelTest : public StylesTest {
 protected:
  void SetUp() override {
    StylesTest::SetUp();
    g = Recorder();
    LoadStylePanelImages();
    PopupMenuPanel = new TMenuPanel(host, 0);
  }
  void TearDown() override {
    delete DragImage;  // a drag the test left running
    DragImage = nullptr;
    delete panel;
    panel = nullptr;
    delete PopupMenuPanel;
    PopupMenuPanel = nullptr;
    FreeStylePanelImages();
    StylesTest::TearDown();
  }
  // n published styles of one accompaniment with a drum and a bass part, recommended.
  void Styles(int n, uint32_t state = STYLE_DOWNLOADED) {
    for (int i = 0; i < n; ++i) {
      tagProStyle* p = Published(10 + i, state, ("Style" + std::to_string(i)).c_str());
      SetCount(p, 0, 1);
      SetPublishedPart(p, 0, 0, 0, 9, 0, 100);
      SetPublishedPart(p, 0, 0, 1, 2, 33, 100);
      List(p);
      RecomStyles.push_back(p);
    }
  }
  void Make(int w = 238, int h = 300) {
    panel = new TAudStylePanel(host);
    panel->SetParent(host);
    panel->SetBounds(20, 20, w, h);
    panel->Show();
    Application->ProcessMessages();
    Forward(panel);
  }
  int RowY(int row) { return 25 + row * 18 + 9; }
  std::vector<UnicodeString> MenuCaptions() {
    std::vector<UnicodeString> v;
    for (CMenuItem* i : *PopupMenuPanel->Items()) v.push_back(i->m_caption);
    return v;
  }
  TColor PixelOfPanel(int x, int y) {
    TPoint o = panel->WindowOffset();
    uint32_t v = Application->WindowPixels(panel->TopLevel())->Pixel(o.X + x, o.Y + y) & 0xFFFFFF;
    return RGB(int(v >> 16), int((v >> 8) & 255), int(v & 255));
  }
  TColor InkIn(const TRect& r, TColor ground) {
    TColor best = ground;
    int bestD = -1;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) {
        TColor c = PixelOfPanel(x, y);
        int d = std::abs(GetRValue(c) - GetRValue(ground)) + std::abs(GetGValue(c) - GetGValue(ground)) +
                std::abs(GetBValue(c) - GetBValue(ground));
        if (d > bestD) bestD = d, best = c;
      }
    return best;
  }
  TAudStylePanel* panel = nullptr;
};

TEST_F(PanelTest, VisibleRowsCountALastRowCutByMoreThanThreePixels) {
  Styles(8);
  Make(238, 100);
  EXPECT_EQ(panel->VisibleRows, 4);
  panel->SetHeight(104);
  EXPECT_EQ(panel->VisibleRows, 5);
  // The partial fifth row is not a full one: 8 rows scroll with a page of 4.
  EXPECT_EQ(panel->ScrollBar()->GetPageSize(), 4);
  int min = 0, max = 0;
  panel->ScrollBar()->GetRange(&min, &max);
  EXPECT_EQ(max, 7);
}

TEST_F(PanelTest, HitTestsHoverHintsAndButtonsOnlyOnHotOrSelectedRows) {
  Styles(2);
  Make();
  uint16_t code = 0;
  EXPECT_EQ(panel->HitTest(25, 9, code), nullptr);  // the icon's and the body's border
  EXPECT_EQ(panel->HitTest(26, 9, code), panel->RootItems[0]);
  EXPECT_EQ(code, HOT_ZONE_ROW);
  EXPECT_EQ(panel->HitTest(15, 9, code), panel->RootItems[0]);
  EXPECT_EQ(code, HOT_ZONE_ICON);
  EXPECT_EQ(panel->HitTest(238 - 8, 9, code), nullptr);  // the right-hand strip
  EXPECT_EQ(panel->HitTest(238 - 9, 9, code), panel->RootItems[0]);
  EXPECT_EQ(code, 4);  // the rightmost button: collect
  // The buttons show on the hot row only.
  Application->PaintAll();
  const int buttonX = 238 - 8 - 10;
  EXPECT_EQ(PixelOfPanel(buttonX, 25 + 1), ITEM_COLOR_BACK);
  Move(panel, buttonX, RowY(0));
  EXPECT_EQ(panel->Hint(), u"收藏风格");
  EXPECT_EQ(panel->HotZone, 4);
  Application->PaintAll();
  EXPECT_NE(InkIn(TRect(238 - 8 - 21, 25, 238 - 8, 25 + 18), ITEM_COLOR_HOT), ITEM_COLOR_HOT) << "the hot row's buttons";
  EXPECT_EQ(InkIn(TRect(238 - 8 - 21, 25 + 18, 238 - 8, 25 + 36), ITEM_COLOR_BACK), ITEM_COLOR_BACK) << "none below";
  Move(panel, 238 - 8 - 30, RowY(0));
  EXPECT_EQ(panel->Hint(), u"当前评分：0.0\n   (点击评分)");
  Move(panel, 100, RowY(0));
  EXPECT_EQ(panel->Hint(), panel->RootItems[0]->GetHint());
  Move(panel, 15, RowY(0));
  EXPECT_EQ(panel->Hint(), u"展开");
}

TEST_F(PanelTest, SelectedRowAndUndownloadedCaptionByPixels) {
  Styles(1, STYLE_NOT_DOWNLOADED);
  Styles(1);
  Make();
  // The second row's style is downloaded: select it by a click on its body.
  Press(panel, 100, RowY(1));
  Release(panel, 100, RowY(1));
  Move(panel, 100, 280);
  Application->PaintAll();
  EXPECT_EQ(PixelOfPanel(60, 25 + 18 + 1), ITEM_COLOR_SELECTED);
  // The first style is not downloaded: its caption in 0x89837E on the row background.
  TColor ink = InkIn(TRect(30, 27, 120, 41), ITEM_COLOR_BACK);
  EXPECT_NEAR(GetRValue(ink), GetRValue(ITEM_COLOR_NOT_DOWNLOADED), 12);
  EXPECT_NEAR(GetBValue(ink), GetBValue(ITEM_COLOR_NOT_DOWNLOADED), 12);
}

TEST_F(PanelTest, MenusByDownloadState) {
  Styles(1, STYLE_NOT_DOWNLOADED);
  Make();
  Press(panel, 100, RowY(0), mbRight);
  Release(panel, 100, RowY(0), mbRight);
  EXPECT_TRUE(PopupMenuPanel->Visible());
  EXPECT_EQ(PopupMenuPanel->Parent(), panel);
  EXPECT_EQ(MenuCaptions(), (std::vector<UnicodeString>{u"展开", u"下载风格", u"全部下载"}));
  PopupMenuPanel->Hide();
  hm::PutLe32(panel->RootItems[0]->Style->info + 8, STYLE_DOWNLOADING);
  panel->BuildPopupMenu();
  EXPECT_EQ(MenuCaptions(), (std::vector<UnicodeString>{u"展开", u"取消下载"}));
  PopupMenuPanel->Hide();
  hm::PutLe32(panel->RootItems[0]->Style->info + 8, STYLE_DOWNLOADED);
  panel->RootItems[0]->ReplaceDownloadButton();
  panel->BuildPopupMenu();
  EXPECT_EQ(MenuCaptions(), (std::vector<UnicodeString>{u"展开", u"试听播放", u"停止试听", u"-", u"收藏风格", u"-",
                                                       u"替换使用风格", u"替换预编风格", u"-", u"重新下载风格"}));
  EXPECT_FALSE((*PopupMenuPanel->Items())[2]->m_enabled);  // nothing plays
  EXPECT_FALSE((*PopupMenuPanel->Items())[6]->m_enabled);  // the song has no sections
  PopupMenuPanel->Hide();
}

TEST_F(PanelTest, PressReleaseFoldAndDragThresholds) {
  Styles(2);
  Make();
  // A release outside the pressed zone does nothing, even on the same row.
  Press(panel, 15, RowY(0));
  Release(panel, 100, RowY(0));
  EXPECT_FALSE(panel->RootItems[0]->IsUnfold());
  Press(panel, 15, RowY(0));
  Release(panel, 15, RowY(0));
  EXPECT_TRUE(panel->RootItems[0]->IsUnfold());
  EXPECT_EQ(panel->TotalRows, 2 + 1 + 0);  // the segment shows, its parts are folded
  // Three pixels select without a drag; four start it.
  Press(panel, 100, RowY(1));
  Move(panel, 103, RowY(1));
  EXPECT_FALSE(DragActive);
  Release(panel, 103, RowY(1));
  EXPECT_EQ(panel->SelectedItem, panel->RootItems[0]->Children[0]);
  Press(panel, 100, RowY(1));
  Move(panel, 100, RowY(1) + 4);
  EXPECT_TRUE(DragActive);
  EXPECT_EQ(DragKind, DRAG_STYLE_ITEM);
  ASSERT_NE(DragImage, nullptr);
  EXPECT_EQ(DragImage->Width(), 238 - 75 - 21);
  EXPECT_EQ(DragImage->Height(), 16);
  // The grab point is kept: the image's corner lies at the row's left and top.
  EXPECT_EQ(panel->ScreenToClient(DragPos), TPoint(25, 25 + 18));
  EXPECT_EQ(DragOffset, TPoint(100 - 25, RowY(1) - 25 - 18));
  Release(panel, 100, RowY(1) + 4);
  EXPECT_FALSE(DragActive);
  EXPECT_EQ(DragImage, nullptr);
  EXPECT_EQ(panel->PressedItem, nullptr);
}

TEST_F(PanelTest, FoldingOverASelectedPartStopsTheAudition) {
  Styles(1);
  MM_Stop = RecordStop;
  Make();
  panel->ToggleFold(panel->RootItems[0], 0);
  panel->ToggleFold(panel->RootItems[0]->Children[0], 1);
  TCommonItem* part = panel->RootItems[0]->Children[0]->Children[1];
  panel->SelectItem(part, 3);
  panel->Auditioning = true;
  panel->ToggleFold(panel->RootItems[0], 0);
  EXPECT_EQ(panel->SelectedItem, nullptr);
  EXPECT_FALSE(panel->Auditioning);
  EXPECT_EQ(g.stops, 1);
  EXPECT_EQ(panel->TotalRows, 1);
}

TEST_F(PanelTest, DeletingTheTopItemWhileScrolledAndTheWheel) {
  Styles(1);
  Make(238, 100);
  panel->ToggleFold(panel->RootItems[0], 0);
  panel->ToggleFold(panel->RootItems[0]->Children[0], 1);
  EXPECT_EQ(panel->TotalRows, 4);
  panel->SetHeight(25 + 2 * 18 + 1);
  EXPECT_EQ(panel->VisibleRows, 2);
  Move(panel, 100, RowY(0));
  Application->InjectWheel(-120);
  Application->ProcessMessages();
  EXPECT_EQ(panel->TopRow, 1);
  Application->InjectWheel(-120);
  Application->ProcessMessages();
  EXPECT_EQ(panel->TopRow, 2);
  // The last part at the top goes: the row above it comes in.
  TCommonItem* last = panel->RootItems[0]->Children[0]->Children[1];
  ASSERT_EQ(panel->TopItem, panel->RootItems[0]->Children[0]->Children[0]);
  panel->ScrollToRow(3, true);
  ASSERT_EQ(panel->TopItem, last);
  panel->TStylePanel::DeleteItem(last, 0);
  EXPECT_EQ(panel->TotalRows, 3);
  EXPECT_EQ(panel->TopRow, 1);
  EXPECT_EQ(panel->ScrollBar()->GetPosition(), 1);
  EXPECT_FALSE(panel->HoldsItem(last));
  EXPECT_TRUE(panel->HoldsItem(panel->TopItem));
}

TEST_F(PanelTest, CollectingReachesTheStore) {
  Styles(1);
  CM_SetCollectionStyle = RecordCollect;
  Make();
  const int x = 238 - 8 - 10;
  Press(panel, x, RowY(0));
  Release(panel, x, RowY(0));
  EXPECT_EQ(CollectedStyles.size(), 1u);
  Press(panel, x, RowY(0));
  Release(panel, x, RowY(0));
  EXPECT_TRUE(CollectedStyles.empty());
  EXPECT_EQ(g.collects, (std::vector<std::string>{"1,0,10", "0,0,10"}));
}

TEST_F(PanelTest, TheAuditionsRequestSectionsChordsAndVolumes) {
  tagProStyle* p = Published(40);
  List(p);
  TStyleItem style(p, 0);
  for (int v = 0; v < 2; ++v) style.AddSegment(0, int8_t(v), false, 100, -1, 0, 0)->AddTrackPart(p, int8_t(v), 0, 100, 33, 2);
  TSegmentItem* fill = style.AddSegment(1, 0, false, 100, -1, 0, 0);
  fill->AddTrackPart(p, 0, 0, 100, 0, 9);
  TSegmentItem* outro = style.AddSegment(3, 5, false, 100, -1, 2, 0);
  outro->Bars = 2;
  outro->AddTrackPart(p, 5, 0, 100, 0, 1);
  // seed 0b110100: key 52 mod 12 = 4, mode 0, progressions 1 then 1.
  AuditionRequest r = BuildAudition(&style, 52, -1, 80);
  ASSERT_EQ(r.stages.size(), 4u);
  const int bars[4] = {3, 1, 3, 1}, kinds[4] = {0, 1, 0, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r.stages[size_t(i)].barCount, bars[i]);
    EXPECT_EQ(r.stages[size_t(i)].kind, kinds[i]);
  }
  // Progression 1 of mode 0: 0/0 9/1 5/0, then the fill bar 7/0; roots above the key 4.
  EXPECT_EQ(r.chords[0], (std::vector<uint8_t>{4, 4, 4, 4, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 9, 9, 9, 9, 0, 0, 0, 0}));
  EXPECT_EQ(r.chords[1], (std::vector<uint8_t>{11, 11, 11, 11, 0, 0, 0, 0}));
  EXPECT_EQ(r.stages[3].parts[0].sourceChannel, 9);
  // An outro: its own bars, no chords, the minor group mark.
  AuditionRequest o = BuildAudition(outro, 52, 2, 80);
  ASSERT_EQ(o.stages.size(), 1u);
  EXPECT_EQ(o.stages[0].barCount, 2);
  EXPECT_EQ(o.stages[0].chords, nullptr);
  EXPECT_EQ(o.stages[0].key, 2);
  EXPECT_EQ(o.parts[0][0].segment, 0x21);
  outro->Children[0]->GetStyleItem();
  static_cast<TTrackItem*>(outro->Children[0])->Part->variant = 1;
  EXPECT_EQ(BuildAudition(outro, 52, 2, 80).parts[0][0].segment, 0x11);
}

TEST_F(PanelTest, APartAtOneHundredInASegmentAtSeventy) {
  Styles(1);
  CM_Compose = RecordCompose;
  MM_LoadDemo = RecordLoad;
  MM_PlayDemo = RecordPlay;
  MM_SetTrackEvent = RecordEvent;
  Make();
  auto* seg = static_cast<TSegmentItem*>(panel->RootItems[0]->Children[0]);
  seg->Volume = 70;
  panel->ToggleFold(panel->RootItems[0], 0);
  panel->SelectItem(seg, 1);
  panel->Audition(seg, 75);
  EXPECT_EQ(g.composes, 1);
  EXPECT_EQ(g.plays, 1);
  EXPECT_TRUE(panel->Auditioning);
  EXPECT_EQ(g.parts[0][1].volume, 70);
  EXPECT_EQ(host->stops, (std::vector<uint32_t>{15}));
  // Live: 100 x 0.7f comes out one lower.
  panel->SetItemVolume(seg->Children[1], 100);
  ASSERT_EQ(g.events.size(), 1u);
  EXPECT_EQ(g.events[0], (std::vector<int>{12, 0, 4, 2, 69, -1}));
  panel->SetItemVolume(seg->Children[1], 0x80);
  EXPECT_EQ(g.events.back()[4], 0);
  EXPECT_TRUE(static_cast<TTrackItem*>(seg->Children[1])->IsMuted());
}

// A panel of the base's own drag behaviour (the arrangement panel's kind): folded published
// styles, every row selectable, every row a drop target that unfolds after a while.
class DropPanel : public TStylePanel {
 public:
  explicit DropPanel(TComponent* o) : TStylePanel(o) {}
  void Reload() override {
    for (tagProStyle* p : RecomStyles) {
      TStyleItem* item = NewStyleItem(p, 0);
      item->AddSegment(0, 0, false, 100, -1, 0, 0)->AddStyleTrack(p, 0, false, 0, 1);
    }
  }
  bool CanSelectItem() override { return true; }
  bool DragOverItem(int x, int y) override {
    uint16_t code = 0;
    TCommonItem* item = HitTest(x, y - TreeTop(), code);
    // As the derived panels do: the wait is armed while the old target is still marked.
    StartAutoUnfold(item, item);
    MarkItem(item, item ? (y - TreeTop()) / RowHeight : -1);
    return item != nullptr;
  }
};

TEST_F(PanelTest, AutoUnfoldAtFifteenHundredAndAutoScrollAtFiveHundredThenTwoHundred) {
  Styles(12);
  auto* drop = new DropPanel(host);
  drop->SetParent(host);
  drop->SetBounds(20, 20, 238, 25 + 5 * 18 + 1);
  drop->Show();
  Application->ProcessMessages();
  ASSERT_EQ(drop->TotalRows, 12);
  DragActive = true;
  DragKind = DRAG_STYLE_ITEM;
  // Over the first style as a drop target: it opens after 1500 ms, not before.
  auto over = [&](int row) {
    TPoint at = drop->ClientToScreen(TPoint(100, RowY(row)));
    DragPos = TPoint(at.X - DragOffset.X, at.Y - DragOffset.Y);
    EXPECT_TRUE(drop->UpdateDragRect(true, 0));
    DragPrevPos = DragPos;
  };
  DragOffset = TPoint(0, 0);
  drop->SetDragItem(drop->RootItems[5]);
  over(0);
  EXPECT_EQ(drop->MarkedItem, drop->RootItems[0]);
  Application->AdvanceTime(1000);
  over(0);  // moving on the same target keeps the wait
  Application->AdvanceTime(499);
  Application->ProcessMessages();
  EXPECT_FALSE(drop->RootItems[0]->IsUnfold());
  // Another target restarts the wait.
  over(1);
  Application->AdvanceTime(1000);
  Application->ProcessMessages();
  EXPECT_FALSE(drop->RootItems[1]->IsUnfold());
  Application->AdvanceTime(500);
  Application->ProcessMessages();
  EXPECT_TRUE(drop->RootItems[1]->IsUnfold());
  EXPECT_FALSE(drop->RootItems[0]->IsUnfold());
  EXPECT_EQ(drop->TotalRows, 13);
  EXPECT_TRUE(drop->RootItems[1]->Children[0]->Flags & ITEM_FLAG_MARKED) << "its rows join the mark";
  EXPECT_EQ(drop->DragTimer, nullptr);
  drop->MarkItem(nullptr, -1);
  drop->SetDragItem(nullptr);
  // Near the bottom edge: one row after 500 ms, then one every 200 ms.
  drop->ScrollBar()->Show();
  drop->DragAutoScroll(100, drop->Height() - 5);
  Application->AdvanceTime(499);
  Application->ProcessMessages();
  EXPECT_EQ(drop->TopRow, 0);
  Application->AdvanceTime(1);
  Application->ProcessMessages();
  EXPECT_EQ(drop->TopRow, 1);
  Application->AdvanceTime(199);
  Application->ProcessMessages();
  EXPECT_EQ(drop->TopRow, 1);
  Application->AdvanceTime(1);
  Application->ProcessMessages();
  EXPECT_EQ(drop->TopRow, 2);
  // On to the end of the list, where it stops.
  for (int i = 0; i < 20; ++i) {
    Application->AdvanceTime(200);
    Application->ProcessMessages();
  }
  EXPECT_EQ(drop->TopRow, drop->TotalRows - drop->VisibleRows);
  EXPECT_EQ(drop->DragTimer, nullptr);
  DragActive = false;
  DragKind = 0;
  delete drop;
}

TEST_F(PanelTest, TheWheelMovesTheTreeOrTheOpenSlider) {
  Styles(10);
  Make(238, 25 + 4 * 18 + 1);
  Move(panel, 100, RowY(1));
  Application->InjectWheel(-120);
  Application->ProcessMessages();
  EXPECT_EQ(panel->TopRow, 1);
  Application->InjectWheel(120);
  Application->ProcessMessages();
  EXPECT_EQ(panel->TopRow, 0);
  // The slider open on a segment: the wheel moves it, not the tree.
  panel->ToggleFold(panel->RootItems[0], 0);
  auto* seg = static_cast<TSegmentItem*>(panel->RootItems[0]->Children[0]);
  panel->SelectItem(seg, 1);
  panel->ShowVolumeBar(0);
  ASSERT_NE(panel->VolumeBar, nullptr);
  EXPECT_EQ(panel->VolumeBar->Max(), 100);
  EXPECT_EQ(panel->VolumeBar->Position(), 100);
  EXPECT_EQ(panel->VolumeBar->Left(), 238 - 71);
  EXPECT_EQ(panel->VolumeBar->Top(), 25 + 18 + 1);
  panel->Perform(WM_MOUSEWHEEL, WPARAM(uint32_t(-120) << 16), 0);
  EXPECT_EQ(panel->TopRow, 0);
  EXPECT_LT(panel->VolumeBar->Position(), 100);
  EXPECT_EQ(seg->Volume, panel->VolumeBar->Position()) << "the slider sets the segment's volume";
}

TEST_F(PanelTest, TheScoreButtonPostsItsPlaceOrDownloads) {
  static std::vector<int> asked;
  asked.clear();
  CS_DownloadStyle = [](int32_t id, HWND) { return asked.push_back(id), 0; };
  Styles(1);
  Styles(1, STYLE_NOT_DOWNLOADED);
  Make();
  // Downloaded: the score window's place under the row, in the main window's client area.
  const int x = 238 - 8 - 30;
  Press(panel, x, RowY(0));
  Release(panel, x, RowY(0));
  Application->ProcessMessages();
  const TMessage* score = nullptr;
  for (const TMessage& m : host->got)
    if (m.Msg == UM_SCORE_STYLE) score = &m;
  ASSERT_NE(score, nullptr);
  EXPECT_EQ(score->LParam, LPARAM(panel->RootItems[0]->Style));
  EXPECT_EQ(int(LOWORD(score->WParam)), 20 + 25 + 18);
  EXPECT_EQ(int(HIWORD(score->WParam)), 20 + 238 - panel->ScrollBar()->Width() - 2);
  EXPECT_EQ(panel->SelectedItem, panel->RootItems[0]);
  // Not downloaded: the button downloads instead, and the row shows it.
  host->got.clear();
  Press(panel, x, RowY(1));
  Release(panel, x, RowY(1));
  Application->ProcessMessages();
  for (const TMessage& m : host->got) EXPECT_NE(m.Msg, unsigned(UM_SCORE_STYLE));
  EXPECT_EQ(asked, (std::vector<int>{10}));
  EXPECT_EQ(panel->RootItems[1]->GetDownloadState(), STYLE_DOWNLOADING);
}

TEST_F(PanelTest, ASharedStyleDownloadsItsMissingSources) {
  static std::vector<int> asked;
  asked.clear();
  CS_DownloadStyle = [](int32_t id, HWND) { return asked.push_back(id), id == 12 ? 5 : 0; };
  tagProStyle* a = Published(10, STYLE_NOT_DOWNLOADED);
  tagProStyle* b = Published(11, STYLE_DOWNLOADED);
  tagProStyle* c = Published(12, STYLE_NOT_DOWNLOADED);
  for (tagProStyle* p : {a, b, c}) List(p);
  tagProStyle* mix = Shared(3);
  List(mix);
  static std::vector<std::string> trace;
  trace.clear();
  DebugPrintSink = [](const char* line) { trace.push_back(line); };
  Make();
  TStyleItem* root = panel->NewStyleItem(mix, ITEM_BUTTON_DOWNLOAD | ITEM_BUTTON_SCORE);
  TSegmentItem* seg = root->AddSegment(0, 0, false, 100, -1, 0, 0);
  seg->AddTrackPart(a, 0, 0, 100, 0, 1);
  seg->AddTrackPart(b, 0, 0, 100, 0, 2);
  seg->AddTrackPart(c, 0, 0, 100, 0, 3);
  panel->SetHotItem(root, 0, HOT_ZONE_ROW);
  panel->DownloadHotStyle();
  // The downloaded source is not asked for; the accepted one is on its way.
  EXPECT_EQ(asked, (std::vector<int>{10, 12}));
  EXPECT_EQ(hm::GetLe32(a->info + 8), STYLE_DOWNLOADING);
  EXPECT_EQ(hm::GetLe32(c->info + 8), STYLE_NOT_DOWNLOADED);
  EXPECT_EQ(root->GetDownloadState(), STYLE_NOT_DOWNLOADED);
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), "DownloadStyle error : 5\n");
  DebugPrintSink = nullptr;
}

}  // namespace
