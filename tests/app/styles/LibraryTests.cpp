// The style library panel and its filter bar: filters, sorting, the service's results, the
// rename of a local style and the deletion of one another uses.
#include "StylesFixture.h"

#include "Bytes.h"
#include "MessageFormUnit.h"

using namespace styles_test;

namespace {

std::vector<uint8_t> g_renamed;
int RecordChange(tagProStyle* p) { return g_renamed.assign(p->info, p->info + 44), 0; }
int g_infoId = 0;
int AnswerInfo(int kind, int id, tagProStyle* out) {
  if (id != g_infoId || kind != 0) return -1;
  hm::PutLe32(out->info + 8, STYLE_DOWNLOADED);
  out->info[28] = 1;
  out->info[256] = 2;  // one part on channel 2
  out->info[257] = 33;
  return 0;
}
int g_recomCount = 0;
int AnswerRecom(int, int32_t* ids, int* count) {
  *count = g_recomCount;
  if (g_recomCount) ids[0] = 11;
  return 0;
}

class LibraryTest : public StylesTest {
 protected:
  void SetUp() override {
    StylesTest::SetUp();
    LoadStylePanelImages();
  }
  void TearDown() override {
    answer.SetEnabled(false);
    delete panel;
    delete MessageForm;
    MessageForm = nullptr;
    FreeStylePanelImages();
    StylesTest::TearDown();
  }
  tagProStyle* Style(int id, int8_t genre, int tempo, uint8_t program) {
    tagProStyle* p = Published(id);
    p->info[24] = uint8_t(genre);
    hm::PutLe16(p->info + 20, uint16_t(tempo));
    SetCount(p, 0, 1);
    SetPublishedPart(p, 0, 0, 0, 9, 0, 100);
    SetPublishedPart(p, 0, 0, 1, 2, program, 100);
    List(p);
    return p;
  }
  // Two local styles on a published one: "底子" with a part of it, and "组合" with that part and
  // one taken from "底子", in their first accompaniment.
  std::pair<tagProStyle*, tagProStyle*> LocalStyleAndOneTakingFromIt() {
    Style(30, 0, 90, 33);
    tagProStyle* used = Local(0x5F000000, 0x10001, "底子");
    SetCount(used, 0, 1);
    SetLocalPart(used, 0, 0, 0, STYLE_KIND_STORE, 30, 0, 2, 33, 100);
    tagProStyle* user = Local(0x5F000001, 0x20002, "组合");
    SetCount(user, 0, 1);
    SetLocalPart(user, 0, 0, 0, STYLE_KIND_STORE, 30, 0, 2, 33, 100);
    SetLocalPart(user, 0, 0, 1, 0x5F000000, 0x10001, 0, 2, 33, 100);
    return {used, user};
  }
  void Make() {
    panel = new TAudStylePanel(host);
    panel->SetParent(host);
    panel->SetBounds(20, 20, 240, 400);
    panel->Show();
    Application->ProcessMessages();
  }
  std::vector<int> Ids() {
    std::vector<int> v;
    for (TStyleItem* r : panel->RootItems) v.push_back(r->Style->id);
    return v;
  }
  void Rebuild() { panel->Perform(UM_STYLE_LIST_CHANGED, 0, 0); }
  // The message boxes that show from now on are read and answered with key, one a tick.
  void AnswerBoxes(WORD key) {
    if (!MessageForm) MessageForm = new TMessageForm(Application);
    boxes.clear();
    answer.SetInterval(50);
    answer.SetOnTimer([this, key](TObject*) {
      if (!MessageForm->Visible()) return;
      boxes.push_back(vcl::ToUtf8(MessageForm->m_lblMessage->Caption()));
      Application->InjectKeyDown(key);
      Application->InjectKeyUp(key);
    });
    answer.SetEnabled(true);
  }
  // How many UM_STYLE_LIST_CHANGED the panel gets while messages are processed.
  int Rebuilds() {
    int n = 0;
    TApplicationEvents watch(nullptr);
    watch.OnMessage = [&](MSG& m, bool&) { n += m.message == UM_STYLE_LIST_CHANGED; };
    Application->ProcessMessages();
    return n;
  }
  TAudStylePanel* panel = nullptr;
  TTimer answer{nullptr};
  std::vector<std::string> boxes;
};

TEST_F(LibraryTest, TheFilterBarsHeightsAtWidth238AndWhenTooNarrow) {
  Make();
  TStyleSelPanel* bar = panel->FilterBar;
  EXPECT_EQ(bar->Width(), 238);
  bar->CurrentTab = FILTER_TAB_GENRES;
  bar->Reset();
  EXPECT_EQ(bar->Height(), 121);
  bar->CurrentTab = FILTER_TAB_INSTRUMENTS;
  bar->Reset();
  EXPECT_EQ(bar->Height(), 142);
  // Narrower than a column: nothing laid out, nothing divided by zero.
  bar->SetWidth(90);
  bar->Reset();
  for (SearchItem* i : bar->InstrumentItems) EXPECT_FALSE(i->Visible());
}

TEST_F(LibraryTest, GenresInstrumentsAndSorting) {
  Style(11, 0, 90, 33);
  Style(12, 12, 120, 0);
  Style(13, 1, 100, 25);
  StoreStyles = {StoreStyles[0], StoreStyles[1], StoreStyles[2]};
  tagProStyle* local = Local(0x5F000000, 0x10001, "本地");
  SetCount(local, 0, 1);
  SetLocalPart(local, 0, 0, 0, STYLE_KIND_STORE, 11, 0, 2, 33, 100);
  List(local);
  CollectedStyles = {StoreStyles[0], local};
  Make();
  panel->ListKind = LIST_PUBLISHED;
  Rebuild();
  EXPECT_EQ(Ids(), (std::vector<int>{11, 12, 13}));  // number ascending: from the smallest id
  TStyleSelPanel* bar = panel->FilterBar;
  bar->SortOrder = SORT_DESCENDING;
  Rebuild();
  EXPECT_EQ(Ids(), (std::vector<int>{13, 12, 11}));
  bar->SortKey = STYLE_SORT_TEMPO;
  Rebuild();
  EXPECT_EQ(Ids(), (std::vector<int>{12, 13, 11}));
  // By score, equal scores in the order of the list's walk (here from the largest id).
  hm::PutLe16(StoreStyles[0]->info + 2, 300);
  hm::PutLe16(StoreStyles[1]->info + 2, 450);
  hm::PutLe16(StoreStyles[2]->info + 2, 300);
  bar->SortKey = STYLE_SORT_SCORE;
  Rebuild();
  EXPECT_EQ(Ids(), (std::vector<int>{12, 13, 11}));
  bar->SortOrder = SORT_ASCENDING;
  Rebuild();
  EXPECT_EQ(Ids(), (std::vector<int>{13, 11, 12}));
  bar->SortOrder = SORT_DESCENDING;
  bar->SortKey = STYLE_SORT_NUMBER;
  bar->SortOrder = SORT_ASCENDING;
  // "全不选" empties every tab but the local one; "其他" takes the genre above 8.
  bar->CurrentTab = FILTER_TAB_GENRES;
  bar->Reset();
  bar->GenreItems[11]->Click();
  EXPECT_TRUE(bar->GenreFilter.empty());
  Rebuild();
  EXPECT_TRUE(panel->RootItems.empty());
  panel->ListKind = LIST_LOCAL;
  Rebuild();
  EXPECT_EQ(Ids(), (std::vector<int>{0x10001})) << "the local tab takes no genre filter";
  panel->ListKind = LIST_PUBLISHED;
  bar->GenreItems[9]->Click();
  EXPECT_EQ(bar->GenreFilter, (std::vector<int>{GENRE_OTHER}));
  Rebuild();
  EXPECT_EQ(Ids(), (std::vector<int>{12}));
  // "其他" alone takes the local styles of the collected list too.
  panel->ListKind = LIST_COLLECTED;
  Rebuild();
  EXPECT_EQ(Ids(), (std::vector<int>{0x10001}));
  panel->ListKind = LIST_PUBLISHED;
  bar->GenreItems[10]->Click();
  EXPECT_EQ(bar->GenreFilter.size(), 10u);
  // A second instrument unticks the first; drums never match.
  bar->InstrumentItems[3]->Click();  // 木吉他 24, 25
  bar->InstrumentItems[0]->Click();  // 钢琴 0, 1
  EXPECT_FALSE(bar->InstrumentItems[3]->Checked());
  EXPECT_EQ(bar->InstrumentFilter, (std::vector<int>{0, 1}));
  Rebuild();
  ASSERT_EQ(Ids(), (std::vector<int>{12}));
  EXPECT_EQ(panel->RootItems[0]->Children[0]->Children.size(), 1u);  // the piano alone, no drums
  bar->InstrumentItems[0]->Click();
  EXPECT_TRUE(bar->InstrumentFilter.empty());
}

TEST_F(LibraryTest, TheSameComboEntryPostsNothing) {
  Make();
  TStyleSelPanel* bar = panel->FilterBar;
  Application->ProcessMessages();
  bar->SortCombos[0]->SetDefaultItem(bar->SortKey);
  bar->SortCombos[0]->OnChange(nullptr, bar->SortKey);
  EXPECT_EQ(Rebuilds(), 0);
  bar->SortCombos[1]->SetDefaultItem(SORT_DESCENDING);
  bar->SortCombos[1]->OnChange(nullptr, SORT_DESCENDING);
  EXPECT_EQ(bar->SortOrder, SORT_DESCENDING);
  EXPECT_EQ(Rebuilds(), 1);
  bar->SortCombos[1]->OnChange(nullptr, SORT_DESCENDING);
  EXPECT_EQ(Rebuilds(), 0);
  bar->SortCombos[0]->SetDefaultItem(STYLE_SORT_TEMPO);
  bar->SortCombos[0]->OnChange(nullptr, STYLE_SORT_TEMPO);
  EXPECT_EQ(bar->SortKey, STYLE_SORT_TEMPO);
  EXPECT_EQ(Rebuilds(), 1);
}

TEST_F(LibraryTest, LateInformationIsAppendedAndZeroRecommendedIdsChangeNothing) {
  Style(20, 0, 90, 33);
  Make();
  panel->ListKind = LIST_PUBLISHED;
  panel->FilterBar->SortOrder = SORT_DESCENDING;
  Rebuild();
  CM_GetStyleInfo = AnswerInfo;
  g_infoId = 11;
  panel->Perform(UM_SERVICE_RESULT, WPARAM(REPLY_STYLE_INFO << 16), 11);
  EXPECT_EQ(Ids(), (std::vector<int>{20, 11}));
  EXPECT_EQ(StoreStyles.front()->id, 11);  // the list stays in id order
  CM_GetStyleRecomIDs = AnswerRecom;
  RecomStyles = {StoreStyles[1]};
  g_recomCount = 0;
  panel->Perform(UM_SERVICE_RESULT, WPARAM(REPLY_RECOMMENDED_LIST << 16), 0);
  EXPECT_EQ(RecomStyles.size(), 1u);
  EXPECT_EQ(RecomStyles[0]->id, 20);
  g_recomCount = 1;
  panel->Perform(UM_SERVICE_RESULT, WPARAM(REPLY_RECOMMENDED_LIST << 16), 0);
  ASSERT_EQ(RecomStyles.size(), 1u);
  EXPECT_EQ(RecomStyles[0]->id, 11);
  // A failed information answer removes what the lists hold, and its row with it.
  panel->ListKind = LIST_PUBLISHED;
  Rebuild();
  ASSERT_EQ(Ids(), (std::vector<int>{20, 11}));
  g_infoId = 0;
  panel->Perform(UM_SERVICE_RESULT, WPARAM(REPLY_STYLE_INFO << 16), 11);
  EXPECT_EQ(FindStyle(0, 11), nullptr);
  EXPECT_EQ(Ids(), (std::vector<int>{20}));
  Application->PaintAll();
}

TEST_F(LibraryTest, TheCommittedNameIsCutOnACharacterAtOffsetFour) {
  EXPECT_EQ(stylerecord::CutUtf8("abc", 39), "abc");
  EXPECT_EQ(stylerecord::CutUtf8(std::string(13 * 3, 'x') + "\xe4\xb8\xad", 39), std::string(39, 'x'));
  EXPECT_EQ(stylerecord::CutUtf8("a\xe4\xb8\xad\xe4\xb8\xad", 5), "a\xe4\xb8\xad");
  Style(30, 0, 90, 33);
  tagProStyle* local = Local(0x5F000000, 0x10001, "旧名");
  SetCount(local, 0, 1);
  SetLocalPart(local, 0, 0, 0, STYLE_KIND_STORE, 30, 0, 2, 33, 100);
  List(local);
  CM_ChangeLocalStyle = RecordChange;
  Make();
  panel->ListKind = LIST_LOCAL;
  Rebuild();
  ASSERT_EQ(panel->RootItems.size(), 1u);
  panel->SelectItem(panel->RootItems[0], 0);
  panel->BeginRename(0);
  ASSERT_TRUE(panel->RenameEdit->Visible());
  EXPECT_EQ(panel->RenameEdit->Text(), u"旧名");
  panel->RenameEdit->SetText(u"  新名字 ");
  panel->CommitRename();
  panel->HideRename();
  ASSERT_EQ(g_renamed.size(), 44u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&g_renamed[4])), "新名字");
  // Blank or unchanged: nothing stored.
  g_renamed.clear();
  panel->RenameEdit->SetText(u"   ");
  panel->CommitRename();
  EXPECT_TRUE(g_renamed.empty());
}

std::vector<std::string> g_deleted;
int RecordDelete(int kind, int id) {
  g_deleted.push_back(std::to_string(kind) + "," + std::to_string(id));
  return 0;
}

TEST_F(LibraryTest, DeletingALocalStyleAnotherUsesNamesItAndRebuilds) {
  LoggedIn = StyleMakerRight = true;  // parts of local styles from local styles show
  auto [used, user] = LocalStyleAndOneTakingFromIt();
  List(used);
  List(user);
  g_deleted.clear();
  CM_DeleteLocalStyle = RecordDelete;
  Make();
  panel->ListKind = LIST_LOCAL;
  Rebuild();
  ASSERT_EQ(Ids(), (std::vector<int>{0x10001, 0x20002}));
  ASSERT_EQ(panel->RootItems[1]->Children[0]->Children.size(), 2u);
  // Cancel: nothing goes.
  AnswerBoxes(VK_ESCAPE);
  panel->DeleteItem(panel->RootItems[0], 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "确定删除本地风格【底子】？\n\n该操作将修改 L2【组合】等风格");
  EXPECT_TRUE(g_deleted.empty());
  EXPECT_EQ(panel->RootItems.size(), 2u);
  // OK: the library deletes it, the lists drop it and the tree is built again.
  AnswerBoxes(VK_RETURN);
  panel->DeleteItem(panel->RootItems[0], 0);
  EXPECT_EQ(g_deleted, (std::vector<std::string>{std::to_string(0x5F000000) + "," + std::to_string(0x10001)}));
  EXPECT_EQ(FindStyle(0x5F000000, 0x10001), nullptr);
  ASSERT_EQ(Ids(), (std::vector<int>{0x20002}));
  EXPECT_EQ(panel->RootItems[0]->Children[0]->Children.size(), 1u) << "its part from the deleted style is gone";
  // A style the song uses is never deleted.
  TStyleItem song(user, 0);
  SongStyleItem = &song;
  AnswerBoxes(VK_RETURN);
  panel->DeleteItem(panel->RootItems[0], 0);
  SongStyleItem = nullptr;
  EXPECT_EQ(boxes, (std::vector<std::string>{"该风格正在使用或编辑中，无法删除！"}));
  EXPECT_EQ(g_deleted.size(), 1u);
  EXPECT_EQ(panel->RootItems.size(), 1u);
  // With nobody referring to it, its row alone goes.
  AnswerBoxes(VK_RETURN);
  panel->DeleteItem(panel->RootItems[0], 0);
  EXPECT_EQ(boxes, (std::vector<std::string>{"确定删除本地风格【组合】？"}));
  EXPECT_TRUE(panel->RootItems.empty());
  EXPECT_EQ(panel->TotalRows, 0);
}

// Without the style-maker right a local style's parts from local styles are not shown; still,
// deleting their source packs that style's segments again, so the tree is built again rather
// than left on the old ones. A song whose style takes parts from it keeps it.
TEST_F(LibraryTest, DeletingAStyleOthersTakePartsFromRebuildsEvenWhenTheyAreHidden) {
  auto [used, mixed] = LocalStyleAndOneTakingFromIt();
  SetCount(mixed, 1, 1);
  SetLocalPart(mixed, 1, 0, 0, 0x5F000000, 0x10001, 0, 3, 34, 100);  // a fill of its parts alone
  for (tagProStyle* p : {used, mixed}) List(p);
  g_deleted.clear();
  CM_DeleteLocalStyle = RecordDelete;
  Make();
  panel->ListKind = LIST_LOCAL;
  Rebuild();
  ASSERT_EQ(Ids(), (std::vector<int>{0x10001, 0x20002}));
  ASSERT_EQ(panel->RootItems[1]->Children.size(), 1u) << "the fill from a local style is hidden";
  // The song's style takes parts from it: in use.
  TStyleItem song(mixed, 0);
  SongStyleItem = &song;
  AnswerBoxes(VK_RETURN);
  panel->DeleteItem(panel->RootItems[0], 0);
  SongStyleItem = nullptr;
  EXPECT_EQ(boxes, (std::vector<std::string>{"该风格正在使用或编辑中，无法删除！"}));
  EXPECT_TRUE(g_deleted.empty());
  // Otherwise it goes, no other style named, and the tree is built again from the lists.
  AnswerBoxes(VK_RETURN);
  panel->DeleteItem(panel->RootItems[0], 0);
  EXPECT_EQ(boxes, (std::vector<std::string>{"确定删除本地风格【底子】？"}));
  EXPECT_EQ(g_deleted.size(), 1u);
  ASSERT_EQ(Ids(), (std::vector<int>{0x20002}));
  EXPECT_EQ(panel->RootItems[0]->Style, FindStyle(0x5F000001, 0x20002));
  EXPECT_EQ(stylerecord::SegmentCount(mixed, 1), 0) << "its fill is gone from the record";
  EXPECT_FALSE(stylerecord::NamesSource(mixed, 0x5F000000, 0x10001));
  EXPECT_EQ(panel->TotalRows, 1);
  Application->PaintAll();
}

TEST_F(LibraryTest, ADoubleClickNeverRenamesASlowSecondClickDoes) {
  Style(30, 0, 90, 33);
  tagProStyle* local = Local(0x5F000000, 0x10001, "旧名");
  SetCount(local, 0, 1);
  SetLocalPart(local, 0, 0, 0, STYLE_KIND_STORE, 30, 0, 2, 33, 100);
  List(local);
  Make();
  Forward(panel);
  panel->ListKind = LIST_LOCAL;
  Rebuild();
  const int y = 25 + 9;
  Press(panel, 100, y);
  Release(panel, 100, y);
  ASSERT_EQ(panel->SelectedItem, panel->RootItems[0]);
  // A double click on the selected row: no rename, now or later.
  Press(panel, 100, y);
  Release(panel, 100, y);
  TPoint at = panel->ClientToScreen(TPoint(100, y));
  Application->InjectMouseDown(mbLeft, at.X, at.Y);
  Application->InjectMouseUp(mbLeft, at.X, at.Y);
  Application->ProcessMessages();
  Application->AdvanceTime(GetDoubleClickTime() * 3);
  Application->ProcessMessages();
  EXPECT_FALSE(panel->RenameEdit->Visible());
  // A slow second click: the rename starts once the double-click time has passed.
  Press(panel, 100, y);
  Release(panel, 100, y);
  Application->AdvanceTime(GetDoubleClickTime() - 10);
  Application->ProcessMessages();
  EXPECT_FALSE(panel->RenameEdit->Visible());
  Application->AdvanceTime(20);
  Application->ProcessMessages();
  ASSERT_TRUE(panel->RenameEdit->Visible());
  EXPECT_EQ(panel->RenameEdit->Text(), u"旧名");
  EXPECT_EQ(panel->RenameEdit->Top(), 25);
  EXPECT_EQ(panel->RenameEdit->Height(), 16);
  // Escape leaves the name as it was.
  Application->InjectKeyDown(VK_ESCAPE);
  Application->InjectKeyUp(VK_ESCAPE);
  Application->ProcessMessages();
  EXPECT_FALSE(panel->RenameEdit->Visible());
  EXPECT_EQ(StyleName(local), u"旧名");
  // Typed beyond 39 bytes of UTF-8: the character just typed goes again; Enter stores the name.
  CM_ChangeLocalStyle = RecordChange;
  g_renamed.clear();
  Press(panel, 100, y);
  Release(panel, 100, y);
  Application->AdvanceTime(GetDoubleClickTime() + 10);
  Application->ProcessMessages();
  ASSERT_TRUE(panel->RenameEdit->Visible());
  Application->InjectText("一二三四五六七八九十甲乙丙");
  Application->ProcessMessages();
  EXPECT_EQ(panel->RenameEdit->Text(), u"一二三四五六七八九十甲乙丙");
  Application->InjectText("丁");
  Application->ProcessMessages();
  EXPECT_EQ(panel->RenameEdit->Text(), u"一二三四五六七八九十甲乙丙");
  Application->InjectKeyDown(VK_RETURN);
  Application->InjectKeyUp(VK_RETURN);
  Application->ProcessMessages();
  EXPECT_FALSE(panel->RenameEdit->Visible());
  ASSERT_EQ(g_renamed.size(), 44u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&g_renamed[4]), 39), "一二三四五六七八九十甲乙丙");
  EXPECT_EQ(g_renamed[43], 0);
  EXPECT_EQ(StyleName(local), u"一二三四五六七八九十甲乙丙");
}

}  // namespace
