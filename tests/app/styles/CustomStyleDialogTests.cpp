// The custom style's two dialogs: the instrument choice (groups, lists, the tree's scroll bar,
// OK and reset) and the save-as-local-style dialog (the proposed name, the byte limit, the keys,
// and the record SaveStyle writes, by bytes).
#include "StylesFixture.h"

#include "Bytes.h"
#include "MultiSwitchProgForm.h"
#include "SaveLocalStyleFormUnit.h"

using namespace styles_test;

namespace {

// The fixed 7 makes the proposed name predictable: the save dialog tests expect it at the end of
// the default name.
int NextLocalId() { return 7; }
// A copy of the record's info bytes taken during the save call, so a test can still compare them
// after the record has changed or been deleted.
std::vector<uint8_t> g_saved;
int g_saveResult = 0;
// Copies the bytes before looking at the result, so a failed save can be inspected too. The
// record's info must hold at least CM_LOCAL_INFO_SIZE bytes. Success also gives the record its
// saved kind and id, which the tests then look for in the parts that played the temporary style; a
// failure leaves both as they were.
int RecordSave(tagProStyle* p) {
  g_saved.assign(p->info, p->info + CM_LOCAL_INFO_SIZE);
  if (g_saveResult == 0) p->kind = 1700000000, p->id = 0x10009;
  return g_saveResult;
}
std::vector<int> g_tempDeletes;
// The comma expression notes the id and then answers 0, so the list shows which temporary styles
// were deleted and how often.
int RecordDeleteTemp(int id) { return g_tempDeletes.push_back(id), 0; }

// Replaces the three CM_ function pointers with recorders for the length of one test and owns the
// two style trees a test may build. The pointers and the recorded results are global, so SetUp
// clears the records and TearDown puts the pointers back to null.
class DialogTest : public StylesTest {
 protected:
  void SetUp() override {
    StylesTest::SetUp();
    LoadStylePanelImages();
    g_saved.clear();
    g_tempDeletes.clear();
    g_saveResult = 0;
    CM_GetNextLocalID = NextLocalId;
    CM_SaveLocalStyle = RecordSave;
    CM_DeleteTempStyle = RecordDeleteTemp;
  }
  // The trees hold pointers to styles, so they are deleted before the base fixture's own TearDown
  // runs. A test that built no tree leaves null here, which delete accepts.
  void TearDown() override {
    delete tree;
    delete song;
    CM_GetNextLocalID = nullptr;
    CM_SaveLocalStyle = nullptr;
    CM_DeleteTempStyle = nullptr;
    // The list holds plain pointers and clearing it frees nothing: a test that adds a font deletes
    // it itself, and this drops the pointer left behind.
    SoundFontList.clear();
    DefaultFontIndex = -1;
    FreeStylePanelImages();
    StylesTest::TearDown();
  }
  // A custom style tree of the published style's parts: per segment (kind, variant, bars),
  // parts (channel, program).
  struct SegmentSpec {
    // The volume belongs to the segment; the parts made by Tree all get 100, so the two can be
    // told apart in the saved bytes.
    int kind, variant, bars, volume;
    std::vector<std::pair<int, int>> parts;
  };
  // The fixture keeps the tree and deletes it in TearDown, so a test calls this once. A null
  // source is used only with segments that have no parts.
  TStyleItem* Tree(tagProStyle* source, const std::vector<SegmentSpec>& segments) {
    tree = new TStyleItem(source, 0);
    for (const SegmentSpec& s : segments) {
      TSegmentItem* seg = tree->AddSegment(int8_t(s.kind), int8_t(s.variant), true, int8_t(s.volume), -1, 0, 0);
      seg->Bars = s.bars;
      // The pairs are written channel first, but AddTrackPart takes the program before the
      // channel.
      for (auto [channel, program] : s.parts) seg->AddTrackPart(source, int8_t(s.variant), 0, 100, uint8_t(program), uint8_t(channel));
    }
    return tree;
  }
  TStyleItem* tree = nullptr;
  TStyleItem* song = nullptr;
};

TListPanelItem* Entry(TListPanel* l, int i) { return l->GetItem(i); }
// Runs the entry's own click handler without a mouse message, so the entry need not be scrolled
// into view.
void ClickEntry(TListPanel* l, int i) { l->GetItem(i)->OnItemClicked(l, i); }
std::vector<std::string> Entries(TListPanel* l) {
  std::vector<std::string> v;
  for (int i = 0; i < l->ItemsCount(); ++i) v.push_back(vcl::ToUtf8(Entry(l, i)->Caption));
  return v;
}

}  // namespace

// ---- The instrument choice ----

TEST_F(DialogTest, ADrumPartOpensTheDrumGroupWithThePresetKits) {
  auto* font = new SoundFontRecord{};
  // The kits are numbered 0 and 8 while their rows are 0 and 1, so a row chosen by mistake for a
  // kit number would show up below.
  SoundFontPreset kits[2] = {{"Standard", 0}, {"Room", 8}};
  font->drums.assign(kits, kits + 2);
  SoundFontList.push_back(font);
  DefaultFontIndex = 0;
  tagProStyle* p = Published(10);
  List(p);
  Tree(p, {{0, 0, 0, 100, {{9, 8}, {2, 33}}}});
  // Given one track instead of the tree, the form handles that part alone: the second part on
  // channel 2 makes no group.
  TMultiSwitchProgForm form(nullptr, tree->Segment(0)->Track(0));
  form.Show();
  Application->ProcessMessages();
  EXPECT_EQ(vcl::ToUtf8(form.m_panelBk->Caption()), "更换音色/乐器");
  EXPECT_EQ(vcl::ToUtf8(form.Caption()), "更换音色/乐器");
  ASSERT_EQ(form.Groups().size(), 1u);
  EXPECT_EQ(form.Groups()[0]->channel, 9);
  EXPECT_EQ(Entries(form.FamilyList()), (std::vector<std::string>{"预设鼓组"}));
  EXPECT_EQ(Entries(form.InstrumentList()), (std::vector<std::string>{"Standard", "Room"}));
  // Kit 8 is found by its number and selects row 1.
  EXPECT_EQ(form.InstrumentList()->SelectedItemIndex(), 1);  // the part's kit
  EXPECT_EQ(vcl::ToUtf8(form.m_lblInstrument->Caption()), "鼓组");
  // A kit clicked marks the group; the mark stays even on the opening kit.
  ClickEntry(form.InstrumentList(), 0);
  EXPECT_EQ(vcl::ToUtf8(form.Tree()->TopLevelItem(0)->Caption()), "GM鼓*");
  ClickEntry(form.InstrumentList(), 1);
  EXPECT_EQ(vcl::ToUtf8(form.Tree()->TopLevelItem(0)->Caption()), "GM鼓*");
  form.Hide();
  delete font;
}

// One pass through the batch mode: grouping, selection, the change mark, unticking a part and what
// OK finally writes.
TEST_F(DialogTest, TheStyleRowGroupsPartsByInstrumentAndOKChangesTheTickedOnes) {
  tagProStyle* p = Published(10);
  List(p);
  // Piano (0) in two accompaniments and a minor intro, a bass (33) in one.
  Tree(p, {{0, 0, 0, 100, {{9, 0}, {2, 0}}}, {0, 1, 0, 100, {{2, 0}, {3, 33}}}, {2, 4, 2, 100, {{2, 0}}}});
  TMultiSwitchProgForm form(nullptr, tree);
  form.Show();
  Application->ProcessMessages();
  EXPECT_EQ(vcl::ToUtf8(form.Caption()), "批量更换音色/乐器");
  // Five parts make three groups. The drum part and the piano parts share program 0, so the
  // channel has to keep them apart.
  ASSERT_EQ(form.Groups().size(), 3u);
  EXPECT_EQ(form.Groups()[0]->channel, 9);  // the drum group first
  TProgHandlePanel* t = form.Tree();
  ASSERT_EQ(t->TopLevelItemCount(), 3);
  TProgHandleItem* piano = t->TopLevelItem(1);
  EXPECT_EQ(vcl::ToUtf8(piano->Caption()), vcl::ToUtf8(GmInstrumentNames[0]));
  ASSERT_EQ(piano->ChildCount(), 3);
  EXPECT_EQ(vcl::ToUtf8(piano->Child(0)->Caption()), "伴奏-1");
  EXPECT_EQ(vcl::ToUtf8(piano->Child(1)->Caption()), "伴奏-2");
  // The number shown is the variant plus one, so variant 4 reads 5, and this variant of an intro
  // is also labelled minor.
  EXPECT_EQ(vcl::ToUtf8(piano->Child(2)->Caption()), "前/间奏-5 小调");
  EXPECT_FALSE(piano->IsUnfold());
  // The first group is selected at show: the drums; then the piano's family and program.
  EXPECT_EQ(t->SelectedItem(), t->TopLevelItem(0));
  // Selecting a child fills the lists from its group's program, here program 0: family 0, row 0.
  t->SelectItem(piano->Child(1));
  EXPECT_EQ(Entries(form.FamilyList()).size(), 16u);
  EXPECT_EQ(Entries(form.FamilyList())[1], "音阶打击乐器");
  EXPECT_EQ(form.FamilyList()->SelectedItemIndex(), 0);
  EXPECT_EQ(form.InstrumentList()->SelectedItemIndex(), 0);
  EXPECT_EQ(vcl::ToUtf8(form.m_lblInstrument->Caption()), "乐器");
  // Strings (family 5), the third: program 42, marked; the opening one again clears the mark.
  ClickEntry(form.FamilyList(), 5);
  EXPECT_EQ(Entry(form.InstrumentList(), 0)->Caption, GmInstrumentNames[40]);
  // Each family covers eight programs, so family 5 starts at 5 * 8 = 40. The group still has
  // program 0, which is not among them, and no row is selected.
  EXPECT_EQ(form.InstrumentList()->SelectedItemIndex(), -1);
  ClickEntry(form.InstrumentList(), 2);
  EXPECT_EQ(vcl::ToUtf8(piano->Caption()), vcl::ToUtf8(GmInstrumentNames[42]) + "*");
  ClickEntry(form.FamilyList(), 0);
  ClickEntry(form.InstrumentList(), 0);
  // A melodic group compares its choice with the program it opened with, unlike the drum group in
  // the test above, whose mark stays.
  EXPECT_EQ(piano->Caption(), GmInstrumentNames[0]);
  ClickEntry(form.FamilyList(), 5);
  ClickEntry(form.InstrumentList(), 2);
  // The minor intro unticked keeps its piano on OK.
  piano->Child(2)->SetChecked(false);
  form.DoOkClick(nullptr);
  EXPECT_EQ(form.ModalResult(), mrOk);
  // Track 0 of this segment is the drum part, so the piano is track 1.
  EXPECT_EQ(tree->Segment(0)->Track(1)->Part->program, 42);
  EXPECT_EQ(tree->Segment(1)->Track(0)->Part->program, 42);
  EXPECT_EQ(tree->Segment(2)->Track(0)->Part->program, 0);
  EXPECT_EQ(tree->Segment(1)->Track(1)->Part->program, 33);
  // Two piano parts were ticked and changed. The drums and the bass were ticked as well, but their
  // programs stayed the same and they are not counted.
  EXPECT_EQ(form.Changed().size(), 2u);
  form.Hide();
}

TEST_F(DialogTest, ResetRestoresEveryProgramAndEmptiesBothLists) {
  tagProStyle* p = Published(10);
  List(p);
  Tree(p, {{0, 0, 0, 100, {{2, 0}, {3, 33}}}});
  TMultiSwitchProgForm form(nullptr, tree);
  form.Show();
  Application->ProcessMessages();
  TProgHandlePanel* t = form.Tree();
  // Nothing was selected by hand: the first group is already selected at show, and without a drum
  // part that is the piano.
  ClickEntry(form.InstrumentList(), 4);  // piano group: program 4
  t->SelectItem(t->TopLevelItem(1));
  ClickEntry(form.InstrumentList(), 1);  // bass group: 33 -> 33 (its family 4), then 34
  // The bass family starts at 4 * 8 = 32, so row 2 is program 34.
  ClickEntry(form.InstrumentList(), 2);
  EXPECT_EQ(form.Groups()[0]->program, 4);
  EXPECT_EQ(form.Groups()[1]->program, 34);
  form.DoReset(nullptr);
  EXPECT_EQ(form.Groups()[0]->program, 0);
  EXPECT_EQ(form.Groups()[1]->program, 33);
  EXPECT_EQ(t->TopLevelItem(0)->Caption(), GmInstrumentNames[0]);
  EXPECT_EQ(t->TopLevelItem(1)->Caption(), GmInstrumentNames[33]);
  // Reset also drops the selection, and with no group selected there is nothing for the two lists
  // to show.
  EXPECT_EQ(t->SelectedItem(), nullptr);
  EXPECT_EQ(form.FamilyList()->ItemsCount(), 0);
  EXPECT_EQ(form.InstrumentList()->ItemsCount(), 0);
  form.DoOkClick(nullptr);
  // After the reset each program equals the one it opened with, so OK finds no part to change.
  EXPECT_TRUE(form.Changed().empty());
  form.Hide();
}

TEST_F(DialogTest, TheTreeShowsItsBarWithMoreNodesThanRowsAndHidesItAfterFolding) {
  tagProStyle* p = Published(10);
  List(p);
  // Two instruments in six accompaniments: two groups of six children.
  std::vector<SegmentSpec> segments;
  for (int v = 0; v < 6; ++v) segments.push_back({0, v, 0, 100, {{2, 0}, {3, 33}}});
  Tree(p, segments);
  TMultiSwitchProgForm form(nullptr, tree);
  form.Show();
  Application->ProcessMessages();
  TProgHandlePanel* t = form.Tree();
  // 221 / 20 rounds down to 11 full rows; the 4 is a margin of two pixels above and below.
  EXPECT_EQ(t->RowsFit(), (225 - 4) / 20);
  ASSERT_EQ(t->TopLevelItemCount(), 2);
  EXPECT_FALSE(t->ScrollBar()->Visible());  // folded at first
  t->TopLevelItem(0)->SetUnfold(true);
  t->TopLevelItem(1)->SetUnfold(true);
  // Two groups and twelve children are 14 nodes, three more than the 11 rows.
  EXPECT_EQ(t->VisibleCount(), 14);
  EXPECT_TRUE(t->ScrollBar()->Visible());
  int min = 0, max = 0;
  t->ScrollBar()->GetRange(&min, &max);
  // The range runs over node indexes from 0, so its end is 13 and not 14.
  EXPECT_EQ(max, 13);
  EXPECT_EQ(t->ScrollBar()->GetPageSize(), t->RowsFit());
  // To the bottom: the last node's check box sits in the last row, the first one's off the panel.
  t->Perform(WM_VSCROLL, SB_BOTTOM, 0);
  // 14 - 11 = 3 is the furthest the tree can scroll while the last row stays filled.
  EXPECT_EQ(t->FirstShown(), 14 - t->RowsFit());
  TProgHandleItem* last = t->VisibleItem(13);
  // The last row starts at 2 + 20 * 10 = 202.
  EXPECT_EQ(last->CheckButton()->Top(), 2 + 20 * (t->RowsFit() - 1));
  EXPECT_EQ(last->CheckButton()->Width(), 20);
  // A node scrolled out of view has its buttons moved to the left of the panel, so their position
  // tells whether it is shown.
  EXPECT_LT(t->VisibleItem(0)->FoldButton()->Left(), 0);
  // A notch of the wheel scrolls one row back.
  t->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  EXPECT_EQ(t->FirstShown(), 14 - t->RowsFit() - 1);
  // Folding one group: eight nodes fit, the bar goes.
  t->TopLevelItem(1)->SetUnfold(false);
  EXPECT_EQ(t->VisibleCount(), 8);
  EXPECT_FALSE(t->ScrollBar()->Visible());
  // The position was 2 before the fold. It must return to 0, because without the bar the first
  // nodes could not be reached again.
  EXPECT_EQ(t->FirstShown(), 0);
  form.Hide();
}

TEST_F(DialogTest, WithoutAnyPartOKAndResetAreDisabled) {
  Tree(nullptr, {{0, 0, 0, 100, {}}});
  TMultiSwitchProgForm form(nullptr, tree);
  form.Show();
  Application->ProcessMessages();
  EXPECT_TRUE(form.Groups().empty());
  EXPECT_FALSE(form.m_btnOk->Enabled());
  EXPECT_FALSE(form.m_btnReset->Enabled());
  EXPECT_TRUE(form.m_btnCancel->Enabled());
  form.Hide();
}

// ---- The save dialog ----

TEST_F(DialogTest, TheProposedNameUsesTheNextLocalId) {
  tagProStyle* pub = Published(10);
  List(pub);
  Tree(pub, {});
  TSaveLocalStyleForm a(nullptr, tree);
  EXPECT_EQ(vcl::ToUtf8(a.m_editName->GetText()), "自定义风格7");
  EXPECT_EQ(vcl::ToUtf8(a.Caption()), "保存风格");
  tagProStyle* mine = Local(1700000000, 0x10004, "我的风格");
  List(mine);
  // The proposed name depends on the tree's style when the dialog is built: a local style offers
  // its own name, while a published style or none leads to the numbered default.
  tree->Style = mine;
  TSaveLocalStyleForm b(nullptr, tree);
  EXPECT_EQ(vcl::ToUtf8(b.m_editName->GetText()), "我的风格");
  tree->Style = nullptr;
  TSaveLocalStyleForm c(nullptr, tree);
  EXPECT_EQ(vcl::ToUtf8(c.m_editName->GetText()), "自定义风格7");
}

TEST_F(DialogTest, AFourteenthChineseCharacterIsRemovedAtOnce) {
  Tree(nullptr, {});
  TSaveLocalStyleForm f(nullptr, tree);
  f.Show();
  Application->ProcessMessages();
  const std::string thirteen = "一二三四五六七八九十百千万";
  f.m_editName->SetText(vcl::FromUtf8(thirteen));
  EXPECT_EQ(vcl::ToUtf8(f.m_editName->GetText()), thirteen);
  f.m_editName->SetText(vcl::FromUtf8(thirteen + "亿"));
  // The limit is 39 bytes of UTF-8: thirteen characters of three bytes fill it and the fourteenth
  // would make 42. With a closing zero, that just fits between the name at offset 4 of the record
  // and the counts at offset 44.
  EXPECT_EQ(vcl::ToUtf8(f.m_editName->GetText()), thirteen);
  // The caret is counted in characters, not bytes, and stays at the end of the text.
  EXPECT_EQ(f.m_editName->GetSelStart(), 13);
  // Thirty-nine ASCII bytes fit; a fortieth goes.
  f.m_editName->SetText(vcl::FromUtf8(std::string(40, 'a')));
  EXPECT_EQ(vcl::ToUtf8(f.m_editName->GetText()), std::string(39, 'a'));
  f.Hide();
}

TEST_F(DialogTest, EnterWithAnEmptyNameStaysAndEscAnswersTwo) {
  Tree(nullptr, {});
  {
    TSaveLocalStyleForm f(nullptr, tree);
    f.Show();
    Application->ProcessMessages();
    f.m_editName->SetText(u"");
    WORD enter = VK_RETURN;
    f.FormKeyDown(&f, enter, TShiftState());
    EXPECT_EQ(f.ModalResult(), mrNone);
    EXPECT_TRUE(f.m_editName->Focused());
    f.m_editName->SetText(u"Mine");
    // The handler takes the key by reference and may change it, so it is set again before the
    // second call.
    enter = VK_RETURN;
    f.FormKeyDown(&f, enter, TShiftState());
    EXPECT_EQ(f.ModalResult(), 1);
    f.Hide();
  }
  TSaveLocalStyleForm f(nullptr, tree);
  // ShowModal does not return until the dialog closes, so the key has to be waiting in the queue
  // before the call.
  Application->InjectKeyDown(VK_ESCAPE);
  Application->InjectKeyUp(VK_ESCAPE);
  EXPECT_EQ(f.ShowModal(), 2);
}

// Checks a whole save: the bytes handed to the save function, then both trees moved from the
// temporary style to the saved one, then the temporary style's removal.
TEST_F(DialogTest, SaveStyleWritesTheRecordFieldByField) {
  tagProStyle* pub = Published(10);
  List(pub);
  tagProStyle* temp = NewProStyle(STYLE_KIND_TEMP, 0, 0);
  TempStyles.push_back(temp);
  // Two accompaniments, a fill, a major intro (variant 1) and a minor one (variant 5).
  Tree(pub, {{0, 0, 0, 80, {{9, 0}, {2, 5}}},
             {0, 1, 0, 70, {{2, 6}}},
             {1, 0, 0, 60, {{2, 7}}},
             {2, 1, 3, 90, {{2, 8}}},
             {2, 5, 2, 95, {{4, 9}}}});
  // The minor intro's part comes from the temporary style, muted.
  TTrackItem* fromTemp = tree->Segment(4)->Track(0);
  // The item's source pointer and the part's kind and id name the style separately, so the test
  // sets both here and checks both after the save.
  fromTemp->Source = temp;
  fromTemp->Part->styleKind = STYLE_KIND_TEMP;
  fromTemp->Part->styleId = 0;
  // The top bit is the mute flag and the lower seven bits are the volume, 64. The byte must reach
  // the record with the flag still set.
  fromTemp->Part->volume = int8_t(0x80 | 64);
  // The song plays that temporary part in its second section.
  song = new TStyleItem(temp, 0);
  // This part plays the published style, so the save must leave it alone although the song's own
  // style is the temporary one.
  song->AddSegment(0, 0, true, 100, 0, 4, 0)->AddTrackPart(pub, 0, 0, 100, 1, 2);
  TSegmentItem* section = song->AddSegment(2, 5, true, 100, 1, 2, 0);
  // A separate copy of the part: the song's record has to be changed on its own, not through the
  // edited tree.
  auto* songPart = new tagTrack(*fromTemp->Part);
  section->AddTrack(temp, songPart, -1, true, 0);
  ::SongStyleItem = song;
  ::CurrentStyleItem = tree;

  tagProStyle* record = NewProStyle(STYLE_KIND_TEMP, 0, CM_LOCAL_INFO_SIZE);
  std::memcpy(record->info + 4, "Mine", 4);
  // The name and this value are in the record before SaveStyle runs and must come through
  // unchanged.
  hm::PutLe16(record->info, 75);
  TSaveLocalStyleForm f(nullptr, tree);
  ASSERT_TRUE(f.SaveStyle(record));
  ASSERT_EQ(g_saved.size(), size_t(CM_LOCAL_INFO_SIZE));
  // Starts with zeros and is compared as a whole, so a stray write anywhere in the record fails
  // the test.
  std::vector<uint8_t> want(CM_LOCAL_INFO_SIZE, 0);
  hm::PutLe16(want.data(), 75);
  std::memcpy(want.data() + 4, "Mine", 4);
  // The numbers of accompaniments and fills. The next byte packs two counts of intros, major and
  // minor, into its two halves: one of each gives 0x11.
  want[44] = 2;
  want[45] = 1;
  want[46] = 0x11;
  // Bars are stored at 32 + kind * 8 + variant, and the segment volumes below follow the same
  // pattern from 64.
  want[32 + 2 * 8 + 1] = 3;  // offset 49
  want[32 + 2 * 8 + 5] = 2;  // offset 53
  want[64 + 0] = 80;
  want[64 + 1] = 70;
  want[64 + 8] = 60;
  want[64 + 16 + 1] = 90;
  want[64 + 16 + 5] = 95;
  // Part entries start at 96 and take 12 bytes each: sixteen to a variant make 192, eight variants
  // to a kind make 1536. The minor intro's part, kind 2 and variant 5, lies at 96 + 3072 + 960 =
  // 4128.
  auto entry = [&](int k, int v, int j, int32_t kind, int32_t id, uint8_t variant, uint8_t channel, uint8_t program,
                   uint8_t volume) {
    uint8_t* e = want.data() + 96 + k * 1536 + v * 192 + j * 12;
    hm::PutLe32(e, uint32_t(kind));
    hm::PutLe32(e + 4, uint32_t(id));
    e[8] = variant;
    e[9] = channel;
    e[10] = program;
    e[11] = volume;
  };
  entry(0, 0, 0, 0, 10, 0, 9, 0, 100);
  entry(0, 0, 1, 0, 10, 0, 2, 5, 100);
  entry(0, 1, 0, 0, 10, 1, 2, 6, 100);
  entry(1, 0, 0, 0, 10, 0, 2, 7, 100);
  entry(2, 1, 0, 0, 10, 1, 2, 8, 100);
  // The bytes are captured during the save, before the parts are pointed at the new style, so this
  // entry still carries the temporary kind and id.
  entry(2, 5, 0, -1, 0, 5, 4, 9, 0x80 | 64);
  EXPECT_EQ(g_saved, want);
  EXPECT_EQ(g_saved[46], 0x11);
  EXPECT_EQ(g_saved[49], 3);
  EXPECT_EQ(g_saved[53], 2);
  // Both trees' temporary parts now play the saved style, by source and record.
  EXPECT_EQ(tree->Style, record);
  EXPECT_EQ(fromTemp->Source, record);
  EXPECT_EQ(fromTemp->Part->styleKind, 1700000000);
  EXPECT_EQ(fromTemp->Part->styleId, 0x10009);
  EXPECT_EQ(song->Style, record);
  EXPECT_EQ(songPart->styleKind, 1700000000);
  EXPECT_EQ(song->Segment(1)->Track(0)->Source, record);
  EXPECT_EQ(song->Segment(0)->Track(0)->Source, pub);
  UnicodeString tag;
  StyleIdTag(fromTemp, tag);
  // The label shows only the low part of the id: 0x10009 reads as 9.
  EXPECT_EQ(vcl::ToUtf8(tag), "[L9] ");
  EXPECT_EQ(g_tempDeletes, std::vector<int>{0});
  EXPECT_EQ(FindStyle(STYLE_KIND_TEMP, 0), nullptr);
  ::SongStyleItem = ::CurrentStyleItem = nullptr;
  DeleteProStyle(record);
}

TEST_F(DialogTest, SaveStyleWritesSixteenPartsASegmentAndKeepsTheTemporaryStyleWhenTheSaveFails) {
  tagProStyle* pub = Published(10);
  List(pub);
  tagProStyle* temp = NewProStyle(STYLE_KIND_TEMP, 0, 0);
  TempStyles.push_back(temp);
  SegmentSpec crowded{0, 0, 0, 100, {}};
  // The program equals the part's index, so a saved byte tells which part wrote it. Index 9 moves
  // to channel 10, since channel 9 is the drums.
  for (int j = 0; j < 17; ++j) crowded.parts.push_back({j == 9 ? 10 : j, j});
  Tree(pub, {crowded, {0, 1, 0, 100, {{2, 99}}}});
  ASSERT_EQ(tree->Segment(0)->TrackCount(), 17u);
  // A part on the temporary style gives the failed save something it could wrongly repoint.
  tree->Segment(1)->Track(0)->Source = temp;
  tagProStyle* record = NewProStyle(STYLE_KIND_TEMP, 0, CM_LOCAL_INFO_SIZE);
  g_saveResult = -1;
  TSaveLocalStyleForm f(nullptr, tree);
  EXPECT_FALSE(f.SaveStyle(record));
  // The seventeenth part is not written over the next variant's first entry.
  EXPECT_EQ(g_saved[96 + 192 + 10], 99);
  // The sixteenth part is the last to be written. One more would start at 96 + 16 * 12 = 288,
  // which is exactly where the next variant begins.
  EXPECT_EQ(g_saved[96 + 15 * 12 + 10], 15);
  // Nothing was saved: the temporary style and its parts stay.
  EXPECT_EQ(tree->Segment(1)->Track(0)->Source, temp);
  EXPECT_EQ(FindStyle(STYLE_KIND_TEMP, 0), temp);
  EXPECT_TRUE(g_tempDeletes.empty());
  DeleteProStyle(record);
}
