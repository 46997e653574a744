// The custom style panel: loading and new styles with the save question, the drop rules as one
// table, moving and deleting segments, the calls made to the composition library (through
// recorders around the bound functions) and the count-in beat's request.
#include "StylesFixture.h"

#include <algorithm>
#include <cstdio>

#include "Bytes.h"
#include "MessageFormUnit.h"
#include "PreStylePanel.h"
#include "SwitchTextureForm.h"

using namespace styles_test;

namespace {

struct Calls {
  std::vector<std::string> log;  // "DeleteTempSegment k,id,kind,v", "DeleteTempStyle id"
  std::vector<tagStage> stages;
  std::vector<tagComposeTrack> parts;
  std::vector<uint8_t> chords;
  int meter = -1, tempo = -1;
} g;

int RecordDeleteSegment(int kind, int id, int segKind, int v) {
  g.log.push_back("seg " + std::to_string(kind) + "," + std::to_string(id) + "," + std::to_string(segKind) + "," +
                  std::to_string(v));
  return 0;
}
int RecordDeleteStyle(int id) { return g.log.push_back("style " + std::to_string(id)), 0; }
int RecordCompose(uint32_t* len, uint8_t*, int meter, int tempo, int n, tagStage* st, uint8_t, uint32_t* sl, uint8_t* s) {
  g.meter = meter;
  g.tempo = tempo;
  g.stages.assign(st, st + n);
  if (n == 1) {
    g.parts.assign(st[0].parts, st[0].parts + st[0].partCount);
    g.chords.assign(st[0].chords, st[0].chords + 8 * st[0].barCount);
  }
  g.log.push_back(std::string("compose ") + (sl || s ? "summary" : "none"));
  *len = 100;
  return 0;
}

// The main window's stand-in: records what it gets; a save question's Yes may save.
class SaveHost : public HostForm {
 public:
  SaveHost() : HostForm(nullptr) {}
  void Dispatch(TMessage& m) override {
    if (m.Msg == UM_SAVE_LOCAL_STYLE && onSave) onSave();
    HostForm::Dispatch(m);
  }
  std::function<void()> onSave;
};

class CustomStyleTest : public StylesTest {
 protected:
  void SetUp() override {
    StylesTest::SetUp();
    ::MainForm = nullptr;
    Application->SetMainForm(nullptr);
    delete host;
    auto* h = new SaveHost;
    saveHost = h;
    host = h;
    host->SetBounds(50, 50, 600, 500);
    host->Show();
    Application->SetMainForm(host);
    ::MainForm = host;
    g = Calls();
    CM_DeleteTempSegment = RecordDeleteSegment;
    CM_DeleteTempStyle = RecordDeleteStyle;
    LoadStylePanelImages();
    MessageForm = new TMessageForm(Application);
    custom = new TPreStylePanel(host);
    custom->SetParent(host);
    custom->SetBounds(300, 0, 260, 460);
    custom->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    answer.SetEnabled(false);
    delete custom;
    delete library;
    delete MessageForm;
    MessageForm = nullptr;
    FreeStylePanelImages();
    CM_DeleteTempSegment = nullptr;
    CM_DeleteTempStyle = nullptr;
    CM_Compose = nullptr;
    delete song;
    StylesTest::TearDown();
  }
  // A published style: accompaniments (drums and a piano), fills, intros and outros by count
  // (kinds 2 and 3: low nibble major, high minor).
  tagProStyle* Style(int id, uint8_t acc, uint8_t fills = 0, uint8_t intros = 0, uint8_t outros = 0, int tempo = 100) {
    tagProStyle* p = Published(id, STYLE_DOWNLOADED, ("S" + std::to_string(id)).c_str());
    hm::PutLe16(p->info + 20, uint16_t(tempo));
    const uint8_t counts[4] = {acc, fills, intros, outros};
    for (int k = 0; k < 4; ++k) {
      SetCount(p, k, counts[k]);
      for (int v = 0; v < 8; ++v) {
        SetPublishedPart(p, k, v, 0, 9, uint8_t(v), 100);
        SetPublishedPart(p, k, v, 1, 2, uint8_t(id + v), 90);
      }
    }
    List(p);
    return p;
  }
  // The library panel beside the custom one, showing these styles.
  void Library(std::vector<tagProStyle*> styles) {
    for (tagProStyle* p : styles) RecomStyles.push_back(p);
    library = new TAudStylePanel(host);
    library->SetParent(host);
    library->SetBounds(0, 0, 290, 460);
    library->Show();
    Application->ProcessMessages();
  }
  TStyleItem* Root() { return custom->Root(); }
  TSegmentItem* Seg(TStyleItem* root, size_t i) { return root->Segment(i); }
  std::string Variants() {
    std::string s;
    for (size_t i = 0; i < Root()->SegmentTotal(); ++i) {
      TSegmentItem* seg = Seg(Root(), i);
      s += (s.empty() ? "" : " ") + std::to_string(seg->SegmentKind) + ":" + std::to_string(seg->Variant) + "/" +
           std::to_string(seg->Number);
    }
    return s;
  }
  // The client y of an item's row in the custom panel (it must be shown).
  int YOf(TCommonItem* item) {
    int row = 0;
    for (TCommonItem* i = custom->TopItem; i && i != item; i = TStylePanel::NextVisibleItem(i)) ++row;
    return custom->TreeTop() + row * 18 + 9;
  }
  // Drags `item` over `over` (null: below the rows) and drops it with the shift state.
  bool Drop(TCommonItem* item, TCommonItem* over, int32_t shift = 0) {
    custom->SetDragItem(item);
    const bool ok = custom->DragOverItem(100, over ? YOf(over) : custom->Height() - 5);
    if (ok) custom->DropItem(shift);
    custom->SetDragItem(nullptr);
    custom->MarkItem(nullptr, -1);
    return ok;
  }
  // The message boxes from now on are read and answered with key, one a tick.
  void AnswerBoxes(WORD key) {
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
  // The temporary style's record as the program keeps it (the import's stand-in).
  tagProStyle* Temp() {
    tagProStyle* t = NewProStyle(STYLE_KIND_TEMP, 0, 0);
    TempStyles.push_back(t);
    return t;
  }
  // A part from the temporary style in the custom style's segment.
  TTrackItem* TempPart(TSegmentItem* segment, int variant, int channel) {
    tagProStyle* t = FindStyle(STYLE_KIND_TEMP, 0);
    if (!t) t = Temp();
    auto* part = new tagTrack;
    part->styleKind = STYLE_KIND_TEMP;
    part->styleId = 0;
    part->variant = uint8_t(variant);
    part->srcChannel = part->channel = uint8_t(channel);
    part->program = part->srcProgram = 5;
    part->volume = 100;
    return segment->AddTrack(t, part, -1, true, ITEM_BUTTON_DELETE);
  }
  std::vector<UnicodeString> Buttons(TCommonItem* i) {
    std::vector<UnicodeString> v;
    for (int b : i->Buttons) v.push_back(vcl::FromUtf8(std::to_string(b)));
    return v;
  }
  int Count(uint32_t msg) {
    int n = 0;
    for (const TMessage& m : host->got) n += m.Msg == msg;
    return n;
  }

  SaveHost* saveHost = nullptr;
  TPreStylePanel* custom = nullptr;
  TAudStylePanel* library = nullptr;
  TStyleItem* song = nullptr;
  TTimer answer{nullptr};
  std::vector<std::string> boxes;
};

std::vector<int> Ints(std::initializer_list<uint32_t> l) { return std::vector<int>(l.begin(), l.end()); }

}  // namespace

// ---- Loading and new styles ----

TEST_F(CustomStyleTest, LoadingAStyleSetsTheCountsAndTheButtons) {
  Style(10, 2, 1, 0x21, 0x11);
  custom->LoadStyle(STYLE_KIND_STORE, 10);
  ASSERT_NE(Root(), nullptr);
  EXPECT_EQ(::CurrentStyleItem, Root());
  EXPECT_EQ(custom->IntroCounts[0], 1);
  EXPECT_EQ(custom->IntroCounts[1], 2);
  EXPECT_EQ(custom->OutroCounts[0], 1);
  EXPECT_EQ(custom->OutroCounts[1], 1);
  EXPECT_EQ(Variants(), "0:0/0 0:1/1 1:0/0 2:0/0 2:4/4 2:5/5 3:0/0 3:4/4");
  EXPECT_EQ(Root()->Buttons, Ints({ITEM_BUTTON_INSTRUMENT, ITEM_BUTTON_SAVE_LOCAL, ITEM_BUTTON_IMPORT_SEGMENT}));
  EXPECT_TRUE(Root()->IsUnfold());
  EXPECT_EQ(Seg(Root(), 0)->Buttons, Ints({ITEM_BUTTON_DELETE, ITEM_BUTTON_VOLUME, ITEM_BUTTON_BRUSH}));
  EXPECT_EQ(Seg(Root(), 3)->Buttons, Ints({ITEM_BUTTON_DELETE, ITEM_BUTTON_VOLUME}));
  EXPECT_EQ(Seg(Root(), 0)->Track(1)->Buttons,
            Ints({ITEM_BUTTON_DELETE, ITEM_BUTTON_VOLUME, ITEM_BUTTON_BRUSH, ITEM_BUTTON_INSTRUMENT, ITEM_BUTTON_TEXTURE}));
  EXPECT_EQ(Seg(Root(), 3)->Track(1)->Buttons, Ints({ITEM_BUTTON_DELETE, ITEM_BUTTON_VOLUME, ITEM_BUTTON_INSTRUMENT}));
  EXPECT_EQ(custom->TotalRows, 9);  // the style row and its eight segments, folded
  EXPECT_FALSE(custom->HasUnsavedStyle());
}

TEST_F(CustomStyleTest, TheImportButtonComesAndGoesWithTheEightPerKindRule) {
  Style(10, 8, 8, 0x44, 0x44);
  Style(11, 1);
  custom->LoadStyle(STYLE_KIND_STORE, 10);
  EXPECT_EQ(Root()->Buttons, Ints({ITEM_BUTTON_INSTRUMENT, ITEM_BUTTON_SAVE_LOCAL}));
  // Every kind holds eight: deleting one gives room again.
  custom->DeleteItem(Seg(Root(), 0), 1);
  EXPECT_EQ(Root()->Buttons, Ints({ITEM_BUTTON_INSTRUMENT, ITEM_BUTTON_SAVE_LOCAL, ITEM_BUTTON_IMPORT_SEGMENT}));
  custom->LoadStyle(STYLE_KIND_STORE, 11);
  EXPECT_EQ(Root()->Buttons.back(), int(ITEM_BUTTON_IMPORT_SEGMENT));
}

TEST_F(CustomStyleTest, AStyleTheListsDoNotKnowChangesNothing) {
  Style(10, 1);
  custom->LoadStyle(STYLE_KIND_STORE, 10);
  TStyleItem* before = Root();
  custom->LoadStyle(STYLE_KIND_STORE, 99);
  EXPECT_EQ(Root(), before);
  EXPECT_EQ(::CurrentStyleItem, before);
}

TEST_F(CustomStyleTest, ReloadShowsARecommendedStyleChosenByTheClock) {
  Style(10, 1);
  Style(11, 1);
  RecomStyles = {FindStyle(0, 10), FindStyle(0, 11)};
  CustomStyleClock = [] { return int64_t(7); };
  std::srand(7);
  const int want = 10 + std::rand() % 2;
  custom->Reload();
  CustomStyleClock = [] { return int64_t(std::time(nullptr)); };
  ASSERT_NE(Root(), nullptr);
  EXPECT_EQ(Root()->Style->id, want);
}

TEST_F(CustomStyleTest, NewCustomStyleAsksFirstWhileTheStyleIsUnsaved) {
  Style(10, 1);
  custom->LoadStyle(STYLE_KIND_STORE, 10);
  TempPart(Seg(Root(), 0), 0, 3);
  ASSERT_TRUE(custom->HasUnsavedStyle());
  TStyleItem* edited = Root();

  // Cancel keeps everything.
  AnswerBoxes(VK_ESCAPE);
  custom->NewCustomStyle();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "当前编辑的风格尚未保存，是否保存？");
  EXPECT_EQ(Root(), edited);
  EXPECT_TRUE(g.log.empty());

  // Yes, and the name dialog cancelled: the main window saved nothing, the style stays.
  AnswerBoxes('Y');
  custom->NewCustomStyle();
  EXPECT_EQ(Count(UM_SAVE_LOCAL_STYLE), 1);
  EXPECT_EQ(Root(), edited);
  EXPECT_NE(FindStyle(STYLE_KIND_TEMP, 0), nullptr);
  EXPECT_TRUE(g.log.empty());

  // No while the song plays the temporary style: the warning, the song reset, the style gone.
  song = new TStyleItem(nullptr, 0);
  TSegmentItem* section = song->AddSegment(0, 0, true, 100, 0, 4, 0);
  auto* songPart = new tagTrack{};
  songPart->styleKind = STYLE_KIND_TEMP;
  section->AddTrack(FindStyle(STYLE_KIND_TEMP, 0), songPart, -1, true, 0);
  ::SongStyleItem = song;
  AnswerBoxes('N');
  custom->NewCustomStyle();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "当前编辑的风格尚未保存，是否保存？\n\n警告：不保存将导致当前工程失效！");
  EXPECT_EQ(Count(UM_NEW_PROJECT), 1);
  EXPECT_EQ(g.log, (std::vector<std::string>{"style 0"}));
  EXPECT_EQ(FindStyle(STYLE_KIND_TEMP, 0), nullptr);
  ASSERT_NE(Root(), nullptr);
  EXPECT_EQ(Root()->Style, nullptr);
  EXPECT_EQ(::CurrentStyleItem, Root());
  EXPECT_EQ(vcl::ToUtf8(Root()->GetCaption()), "新建自定义风格");
  EXPECT_EQ(custom->TotalRows, 1);
  ::SongStyleItem = nullptr;
}

TEST_F(CustomStyleTest, YesWithASaveReplacesTheStyle) {
  Style(10, 1);
  custom->LoadStyle(STYLE_KIND_STORE, 10);
  TempPart(Seg(Root(), 0), 0, 3);
  // The main window's save: the parts take the saved style, the temporary style goes.
  tagProStyle* saved = Local(1700000000, 0x10001, "Mine");
  List(saved);
  saveHost->onSave = [&] {
    for (TCommonItem* c : Seg(Root(), 0)->Children) {
      auto* p = static_cast<TTrackItem*>(c);
      if (p->Source && p->Source->kind == STYLE_KIND_TEMP) p->Source = saved;
    }
  };
  AnswerBoxes('Y');
  custom->NewCustomStyle();
  EXPECT_EQ(Count(UM_SAVE_LOCAL_STYLE), 1);
  EXPECT_EQ(Root()->Style, nullptr);
  EXPECT_EQ(g.log, (std::vector<std::string>{"style 0"}));
}

// ---- Drops ----

TEST_F(CustomStyleTest, DropsFromTheLibraryAsOneTable) {
  tagProStyle* a = Style(10, 2, 1, 0x11, 0);
  tagProStyle* b = Style(11, 8, 1, 0x14, 0);
  Library({a, b});
  TStyleItem* la = library->RootItems[0];
  TStyleItem* lb = library->RootItems[1];
  auto in = [](TStyleItem* r, int kind, int variant) -> TSegmentItem* {
    for (TCommonItem* c : r->Children) {
      auto* s = static_cast<TSegmentItem*>(c);
      if (s->SegmentKind == kind && s->Variant == variant) return s;
    }
    return nullptr;
  };
  struct Case {
    const char* what;
    std::function<TCommonItem*()> dragged;
    std::function<TCommonItem*()> over;
    bool allowed;
    const char* variants;  // after the drop
  };
  std::vector<Case> cases = {
      {"a part onto an accompaniment", [&] { return in(lb, 0, 3)->Track(1); }, [&] { return Seg(Root(), 0); }, true,
       "0:0/0 0:1/1 1:0/0 2:0/0 2:4/4"},
      {"a part onto one of a segment's parts", [&] { return in(lb, 0, 4)->Track(1); },
       [&] { return Seg(Root(), 1); }, true, "0:0/0 0:1/1 1:0/0 2:0/0 2:4/4"},
      {"an accompaniment's part onto a fill", [&] { return in(lb, 0, 4)->Track(1); }, [&] { return Seg(Root(), 2); },
       false, "0:0/0 0:1/1 1:0/0 2:0/0 2:4/4"},
      {"a minor intro onto the major one goes to its own group", [&] { return in(lb, 2, 4); },
       [&] { return Seg(Root(), 3); }, true, "0:0/0 0:1/1 1:0/0 2:0/0 2:4/4 2:5/5"},
      {"an accompaniment onto the first", [&] { return in(lb, 0, 2); }, [&] { return Seg(Root(), 0); }, true,
       "0:0/0 0:1/1 0:2/2 1:0/0 2:0/0 2:4/4 2:5/5"},
      {"an accompaniment onto the intro goes to the end of its kind", [&] { return in(lb, 0, 5); },
       [&] { return Seg(Root(), 4); }, true, "0:0/0 0:1/1 0:2/2 0:3/3 1:0/0 2:0/0 2:4/4 2:5/5"},
  };
  Style(12, 0);  // an empty style for a fresh start
  custom->NewCustomStyle();
  custom->LoadStyle(STYLE_KIND_STORE, 10);
  for (const Case& c : cases) {
    TCommonItem* over = c.over();
    // The part onto a part: the row of the segment's second part.
    if (std::string(c.what).find("parts") != std::string::npos) {
      if (!over->IsUnfold()) custom->ToggleFold(over, 0);
      over = static_cast<TSegmentItem*>(over)->Track(1);
    }
    const size_t partsBefore = Seg(Root(), 0)->TrackCount() + Seg(Root(), 1)->TrackCount();
    EXPECT_EQ(Drop(c.dragged(), over), c.allowed) << c.what;
    EXPECT_EQ(Variants(), c.variants) << c.what;
    if (std::string(c.what).rfind("a part", 0) == 0 && c.allowed)
      EXPECT_EQ(Seg(Root(), 0)->TrackCount() + Seg(Root(), 1)->TrackCount(), partsBefore + 1) << c.what;
    // A dropped part is selected and carries this panel's buttons.
    if (&c == &cases[0]) {
      TTrackItem* dropped = Seg(Root(), 0)->Track(2);
      ASSERT_NE(dropped, nullptr);
      EXPECT_EQ(custom->SelectedItem, dropped);
      EXPECT_EQ(dropped->Buttons, Ints({ITEM_BUTTON_DELETE, ITEM_BUTTON_VOLUME, ITEM_BUTTON_BRUSH, ITEM_BUTTON_INSTRUMENT,
                                        ITEM_BUTTON_TEXTURE}));
    }
  }
  // A copied segment is the selected one, its parts owned copies with this panel's buttons.
  TSegmentItem* copy = Seg(Root(), 3);
  EXPECT_EQ(custom->SelectedItem, copy);
  EXPECT_TRUE(copy->ManageChannels);
  EXPECT_TRUE(copy->Track(1)->OwnsPart);
  EXPECT_EQ(copy->Track(1)->Buttons.size(), 5u);
}

TEST_F(CustomStyleTest, FullKindsAndFullSegmentsRefuseMore) {
  tagProStyle* full = Style(10, 8, 1, 0x04, 0);
  tagProStyle* other = Style(11, 2, 0, 0x11, 0);
  Library({full, other});
  custom->LoadStyle(STYLE_KIND_STORE, 10);
  TStyleItem* lo = library->RootItems[1];
  // A ninth accompaniment, a fifth major intro: no target anywhere.
  EXPECT_FALSE(Drop(lo->Segment(0), Seg(Root(), 0)));
  EXPECT_FALSE(Drop(lo->Segment(2), Seg(Root(), 9)));
  EXPECT_EQ(Root()->SegmentTotal(), 13u);
  // A minor intro still has room.
  EXPECT_TRUE(Drop(lo->Segment(3), Seg(Root(), 9)));
  EXPECT_EQ(custom->IntroCounts[1], 1);
  // A seventeenth part: the segment does not manage channels, yet its table holds sixteen.
  TSegmentItem* target = Seg(Root(), 0);
  for (int i = 0; i < 14; ++i) ASSERT_TRUE(Drop(lo->Segment(1)->Track(1), target)) << i;
  EXPECT_EQ(target->TrackCount(), 16u);
  EXPECT_FALSE(Drop(lo->Segment(1)->Track(1), target));
  EXPECT_EQ(target->TrackCount(), 16u);
  // A drum part still replaces the segment's drums.
  EXPECT_TRUE(Drop(lo->Segment(1)->Track(0), target));
  EXPECT_EQ(target->TrackCount(), 16u);
  EXPECT_EQ(target->Track(0)->Part->variant, 1);
}

TEST_F(CustomStyleTest, ASegmentTheCustomStyleHoldsIsSelectedNotCopied) {
  tagProStyle* a = Style(10, 2);
  Library({a});
  custom->LoadStyle(STYLE_KIND_STORE, 10);
  TSegmentItem* second = library->RootItems[0]->Segment(1);
  EXPECT_TRUE(Drop(second, Seg(Root(), 0)));
  EXPECT_EQ(Root()->SegmentTotal(), 2u);
  EXPECT_EQ(custom->SelectedItem, Seg(Root(), 1));
  EXPECT_EQ(custom->SelectedRow, 2);
}

TEST_F(CustomStyleTest, AWholeStyleWithCtrlPostsItsTempoWhileTheSongHasNoSections) {
  tagProStyle* a = Style(10, 1, 0, 0, 0, 132);
  tagProStyle* b = Style(11, 1, 0, 0, 0, 96);
  Library({a, b});
  custom->LoadStyle(STYLE_KIND_STORE, 10);
  EXPECT_TRUE(Drop(library->RootItems[1], nullptr, PANEL_SHIFT_CTRL));
  EXPECT_EQ(Root()->Style, b);
  Application->ProcessMessages();
  ASSERT_EQ(Count(UM_SET_TEMPO_OR_METER), 1);
  for (const TMessage& m : host->got)
    if (m.Msg == UM_SET_TEMPO_OR_METER) {
      EXPECT_EQ(m.WParam, 0u);
      EXPECT_EQ(m.LParam, 96);
    }
  // Without Ctrl, or with a song that has sections, no tempo.
  EXPECT_TRUE(Drop(library->RootItems[0], nullptr, 0));
  EXPECT_EQ(Root()->Style, a);
  song = new TStyleItem(nullptr, 0);
  song->AddSegment(0, 0, true, 100, 0, 4, 0);
  ::SongStyleItem = song;
  EXPECT_TRUE(Drop(library->RootItems[1], nullptr, PANEL_SHIFT_CTRL));
  Application->ProcessMessages();
  EXPECT_EQ(Count(UM_SET_TEMPO_OR_METER), 1);
  ::SongStyleItem = nullptr;
}

TEST_F(CustomStyleTest, PartsOfTheStyleBeingEditedAreRefused) {
  tagProStyle* mine = Local(1700000000, 0x10002, "Mine");
  SetCount(mine, 0, 1);
  tagProStyle* pub = Style(10, 1);
  SetLocalPart(mine, 0, 0, 0, 0, 10, 0, 2, 11, 90);
  List(mine);
  LocalStyles.back() = mine;
  Library({pub});
  library->ListKind = LIST_LOCAL;
  library->Perform(UM_STYLE_LIST_CHANGED, 0, 0);
  ASSERT_EQ(library->RootItems.size(), 1u);
  custom->LoadStyle(mine->kind, mine->id);
  Temp();
  AnswerBoxes(VK_RETURN);
  const size_t before = Seg(Root(), 0)->TrackCount();
  Drop(library->RootItems[0]->Segment(0)->Track(0), Seg(Root(), 0));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "该风格正在编辑中，不可使用！");
  EXPECT_EQ(Seg(Root(), 0)->TrackCount(), before);
}

// ---- Moving and deleting ----

TEST_F(CustomStyleTest, MovingAndSwappingSegmentsKeepVariantsAndNumbersInOrder) {
  Style(10, 4, 1);
  custom->LoadStyle(STYLE_KIND_STORE, 10);
  TSegmentItem* first = Seg(Root(), 0);
  custom->MoveSegment(0, 3);
  EXPECT_EQ(Variants(), "0:0/0 0:1/1 0:2/2 0:3/3 1:0/0");
  EXPECT_EQ(Seg(Root(), 3), first);
  EXPECT_EQ(first->Prev, Seg(Root(), 2));
  EXPECT_EQ(first->Next, Seg(Root(), 4));
  custom->MoveSegment(3, 1);
  EXPECT_EQ(Seg(Root(), 1), first);
  EXPECT_EQ(Variants(), "0:0/0 0:1/1 0:2/2 0:3/3 1:0/0");
  TSegmentItem* third = Seg(Root(), 2);
  custom->SwapSegments(1, 2);
  EXPECT_EQ(Seg(Root(), 1), third);
  EXPECT_EQ(Seg(Root(), 2), first);
  EXPECT_EQ(Variants(), "0:0/0 0:1/1 0:2/2 0:3/3 1:0/0");
  EXPECT_EQ(Seg(Root(), 0)->Next, third);
  // Within the panel: onto another kind, or a minor intro onto a major one, is no target.
  custom->SetDragItem(Seg(Root(), 0));
  EXPECT_FALSE(custom->DragOverItem(100, YOf(Seg(Root(), 4))));
  EXPECT_TRUE(custom->DragOverItem(100, YOf(Seg(Root(), 3))));
  custom->DropItem(0);
  custom->SetDragItem(nullptr);
  EXPECT_EQ(Variants(), "0:0/0 0:1/1 0:2/2 0:3/3 1:0/0");
}

TEST_F(CustomStyleTest, AMinorIntroCannotBeMovedOntoAMajorOne) {
  Style(10, 1, 0, 0x11);
  custom->LoadStyle(STYLE_KIND_STORE, 10);
  custom->SetDragItem(Seg(Root(), 2));
  EXPECT_FALSE(custom->DragOverItem(100, YOf(Seg(Root(), 1))));
  custom->SetDragItem(nullptr);
}

TEST_F(CustomStyleTest, DeletingTheLastPartOfASegmentDeletesTheSegmentAndRenumbers) {
  Style(10, 3, 0, 0x22);
  custom->LoadStyle(STYLE_KIND_STORE, 10);
  TSegmentItem* first = Seg(Root(), 0);
  custom->ToggleFold(first, 1);
  custom->DeleteItem(first->Track(1), 3);
  EXPECT_EQ(first->TrackCount(), 1u);
  custom->DeleteItem(first->Track(0), 2);
  EXPECT_EQ(Variants(), "0:0/0 0:1/1 2:0/0 2:1/1 2:4/4 2:5/5");
  // A major intro goes: the minor ones keep their numbers.
  custom->DeleteItem(Seg(Root(), 2), 3);
  EXPECT_EQ(Variants(), "0:0/0 0:1/1 2:0/0 2:4/4 2:5/5");
  EXPECT_EQ(custom->IntroCounts[0], 1);
  EXPECT_EQ(custom->IntroCounts[1], 2);
  EXPECT_EQ(custom->TotalRows, 6);
  EXPECT_TRUE(g.log.empty());  // a published style's segments leave the library alone
}

// ---- Calls made ----

TEST_F(CustomStyleTest, DeletingALocalStylesSegmentsGoesThroughTheTemporaryCopy) {
  tagProStyle* pub = Style(10, 1);
  tagProStyle* mine = Local(1700000000, 0x10003, "Mine");
  SetCount(mine, 0, 3);
  for (int v = 0; v < 3; ++v) SetLocalPart(mine, 0, v, 0, mine->kind, mine->id, uint8_t(v), 2, 11, 90);
  SetLocalPart(mine, 0, 2, 1, 0, pub->id, 0, 9, 0, 100);
  List(mine);
  LoggedIn = StyleMakerRight = true;  // the parts that name the style itself are followed
  custom->LoadStyle(mine->kind, mine->id);
  ASSERT_EQ(Root()->SegmentTotal(), 3u);
  ASSERT_EQ(Seg(Root(), 0)->TrackCount(), 1u);
  custom->DeleteItem(Seg(Root(), 0), 1);
  custom->DeleteItem(Seg(Root(), 0), 1);
  const std::string k = std::to_string(mine->kind), id = std::to_string(mine->id);
  EXPECT_EQ(g.log, (std::vector<std::string>{"seg " + k + "," + id + ",0,0", "seg -1,0,0,1"}));
  tagProStyle* temp = FindStyle(STYLE_KIND_TEMP, 0);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp->info, nullptr);
  // What is left plays the temporary copy, by source and by record; the published part stays.
  TTrackItem* left = nullptr;
  for (TCommonItem* c : Seg(Root(), 0)->Children)
    if (static_cast<TTrackItem*>(c)->Part->srcChannel == 2) left = static_cast<TTrackItem*>(c);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->Source, temp);
  EXPECT_EQ(left->Part->styleKind, STYLE_KIND_TEMP);
  EXPECT_EQ(left->Part->styleId, 0);
  EXPECT_EQ(Seg(Root(), 0)->Track(0)->Source, pub);
  EXPECT_TRUE(custom->HasUnsavedStyle());
  EXPECT_EQ(Variants(), "0:0/0");
  // Its temporary segment goes with its last part.
  g.log.clear();
  custom->DeleteItem(left, 2);
  EXPECT_EQ(g.log, (std::vector<std::string>{"seg -1,0,0,2"}));
}

TEST_F(CustomStyleTest, ATemporarySegmentAnotherPartPlaysOrTheSongUsesStays) {
  Style(10, 2);
  custom->LoadStyle(STYLE_KIND_STORE, 10);
  TSegmentItem* s0 = Seg(Root(), 0);
  TSegmentItem* s1 = Seg(Root(), 1);
  // An import gives one part a track: two parts of temporary segment 3.
  TTrackItem* a = TempPart(s0, 3, 4);
  TTrackItem* b = TempPart(s0, 3, 5);
  TempPart(s1, 6, 4);
  custom->ToggleFold(s0, 1);
  custom->DeleteItem(a, 4);
  EXPECT_TRUE(g.log.empty());
  EXPECT_EQ(s0->TrackCount(), 3u);
  // The song plays temporary segment 3: the last part that plays it cannot go.
  song = new TStyleItem(nullptr, 0);
  TSegmentItem* section = song->AddSegment(0, 0, true, 100, 0, 4, 0);
  auto* songPart = new tagTrack{};
  songPart->styleKind = STYLE_KIND_TEMP;
  songPart->variant = 3;
  section->AddTrack(FindStyle(STYLE_KIND_TEMP, 0), songPart, -1, true, 0);
  ::SongStyleItem = song;
  AnswerBoxes(VK_RETURN);
  custom->DeleteItem(b, 4);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "该片段正在使用中，无法删除！");
  EXPECT_EQ(s0->TrackCount(), 3u);
  EXPECT_TRUE(g.log.empty());
  // Another segment's temporary part the song does not play goes, and its segment with it.
  custom->DeleteItem(s1, 4);
  EXPECT_EQ(g.log, (std::vector<std::string>{"seg -1,0,0,6"}));
  EXPECT_EQ(Root()->SegmentTotal(), 1u);
  ::SongStyleItem = nullptr;
}

// ---- The count-in beat ----

TEST_F(CustomStyleTest, ComposeBackingAsksForFourBarsOfTheDrumsAlone) {
  CM_Compose = RecordCompose;
  uint8_t buffer[256];
  uint32_t length = sizeof buffer;
  // No drum part on channel 9 in an accompaniment: no beat.
  tagProStyle* p = Style(10, 1, 1);
  SetPublishedPart(p, 0, 0, 0, 3, 1, 100);
  custom->LoadStyle(STYLE_KIND_STORE, 10);
  EXPECT_FALSE(custom->ComposeBacking(buffer, &length));
  EXPECT_TRUE(g.log.empty());
  Style(11, 2);
  custom->LoadStyle(STYLE_KIND_STORE, 11);
  SongTempo = 88;
  ASSERT_TRUE(custom->ComposeBacking(buffer, &length));
  EXPECT_EQ(g.log, (std::vector<std::string>{"compose none"}));
  EXPECT_EQ(length, 100u);
  EXPECT_EQ(g.tempo, 88);
  EXPECT_EQ(g.meter, int(SongMeter));
  ASSERT_EQ(g.stages.size(), 1u);
  EXPECT_EQ(g.stages[0].kind, 0);
  EXPECT_EQ(g.stages[0].key, 0);
  EXPECT_EQ(g.stages[0].barCount, 4);
  EXPECT_EQ(g.chords, std::vector<uint8_t>(32, 0));
  ASSERT_EQ(g.parts.size(), 1u);
  const tagComposeTrack& t = g.parts[0];
  EXPECT_EQ(t.styleKind, 0);
  EXPECT_EQ(t.styleId, 11);
  EXPECT_EQ(t.segment, 0);
  EXPECT_EQ(t.sourceChannel, 9);
  EXPECT_EQ(t.outputChannel, 9);
  EXPECT_EQ(t.program, 0);
  EXPECT_EQ(t.volume, 110);
  EXPECT_EQ(t.groupKey, 0);
}

TEST_F(CustomStyleTest, AnImportedSegmentGoesToTheEndOfItsKindAndModeAndIsSelected) {
  Style(10, 2, 1, 0x11);
  custom->LoadStyle(STYLE_KIND_STORE, 10);
  // The import numbers its segment in the temporary style (0 here): that is its parts' source.
  auto* imported = new TSegmentItem(nullptr, 0, true, 100, 0, 0, ITEM_BUTTON_DELETE, 0);
  TTrackItem* part = TempPart(imported, 0, 3);
  custom->InsertSegment(imported);
  EXPECT_EQ(Variants(), "0:0/0 0:1/1 0:2/2 1:0/0 2:0/0 2:4/4");
  EXPECT_EQ(part->Part->variant, 0);
  EXPECT_EQ(custom->SelectedItem, imported);
  EXPECT_EQ(custom->SelectedRow, 3);
  EXPECT_EQ(custom->TotalRows, 7);
  auto* minor = new TSegmentItem(nullptr, 2, true, 100, 4, 2, ITEM_BUTTON_DELETE, 4);
  TempPart(minor, 4, 3);
  custom->InsertSegment(minor);
  EXPECT_EQ(Variants(), "0:0/0 0:1/1 0:2/2 1:0/0 2:0/0 2:4/4 2:5/5");
  EXPECT_EQ(custom->IntroCounts[1], 2);
  EXPECT_TRUE(custom->HasUnsavedStyle());
}

TEST_F(CustomStyleTest, TheStyleRowsButtonsOpenTheInstrumentChoiceAndAskForTheImport) {
  Style(10, 1);
  custom->LoadStyle(STYLE_KIND_STORE, 10);
  Forward(custom);
  const int y = custom->TreeTop() + 9;
  const int right = custom->Width() - 8 - 10;  // the rightmost button's middle
  // The import button (third from the right) posts the request.
  Press(custom, right - 2 * STYLE_CELL_WIDTH, y);
  Release(custom, right - 2 * STYLE_CELL_WIDTH, y);
  EXPECT_EQ(Count(UM_IMPORT_SEGMENT), 1);
  // The instrument button selects the row and opens the dialog; Esc closes it unchanged.
  const uint8_t program = Seg(Root(), 0)->Track(1)->Part->program;
  std::vector<std::string> shown;
  answer.SetInterval(50);
  answer.SetOnTimer([&](TObject*) {
    TCustomForm* f = Screen->ActiveForm();
    if (!f || f->ClassName() != u"TMultiSwitchProgForm") return;
    shown.push_back(vcl::ToUtf8(f->Caption()));
    Application->InjectKeyDown(VK_ESCAPE);
    Application->InjectKeyUp(VK_ESCAPE);
  });
  answer.SetEnabled(true);
  Press(custom, right, y);
  Release(custom, right, y);
  answer.SetEnabled(false);
  EXPECT_EQ(shown, (std::vector<std::string>{"批量更换音色/乐器"}));
  EXPECT_EQ(custom->SelectedItem, Root());
  EXPECT_EQ(Seg(Root(), 0)->Track(1)->Part->program, program);
}

TEST_F(CustomStyleTest, ASegmentDraggedWithTheMouseFromTheLibraryLandsInTheCustomStyle) {
  tagProStyle* a = Style(10, 1);
  tagProStyle* b = Style(11, 2);
  Library({a, b});
  custom->LoadStyle(STYLE_KIND_STORE, 10);
  Forward(library);
  Forward(custom);
  // The library's second style unfolded; its second accompaniment pressed and dragged.
  TStyleItem* lb = nullptr;
  for (TStyleItem* r : library->RootItems) lb = r->Style == b ? r : lb;
  ASSERT_NE(lb, nullptr);
  int row = 0;
  for (TCommonItem* i = library->TopItem; i && i != lb; i = TStylePanel::NextVisibleItem(i)) ++row;
  library->ToggleFold(lb, row);
  const int y = library->TreeTop() + (row + 2) * 18 + 9;
  Press(library, 80, y);
  ASSERT_EQ(library->PressedItem, lb->Segment(1));
  Move(library, 80, y + 6);
  ASSERT_TRUE(DragActive);
  // Over the custom style's accompaniment, then released there.
  TPoint over = custom->ClientToScreen(TPoint(100, YOf(Seg(Root(), 0))));
  TPoint in = library->ScreenToClient(over);
  Move(library, in.X, in.Y);
  EXPECT_EQ(custom->MarkedItem, Seg(Root(), 0));
  Release(library, in.X, in.Y);
  EXPECT_FALSE(DragActive);
  ASSERT_EQ(Root()->SegmentTotal(), 2u);
  EXPECT_EQ(Variants(), "0:0/0 0:1/1");
  EXPECT_EQ(custom->SelectedItem, Seg(Root(), 0));  // the copy took the target's place
  EXPECT_EQ(Seg(Root(), 0)->Track(1)->Part->program, 12);
  EXPECT_EQ(custom->MarkedItem, nullptr);
}

// ---- The texture button ----

namespace {

// The texture dialog as the program sets it: the inputs noted, answered by the test.
struct TextureDialog {
  std::vector<std::string> opened;  // "variant,channel,style,trackProgram,trackPort,program,mask"
  bool confirm = false;
  TTextureChoice choice;
} g_texture;

bool NoteTextureDialog(int variant, int channel, tagProStyle* style, int trackProgram, int trackPort, int program,
                       uint8_t mask, TTextureChoice* choice) {
  char line[80];
  std::snprintf(line, sizeof line, "%d,%d,%d,%d,%d,%d,%d", variant, channel, style ? style->id : -1, trackProgram,
                trackPort, program, mask);
  g_texture.opened.push_back(line);
  if (g_texture.confirm) *choice = g_texture.choice;
  return g_texture.confirm;
}

}  // namespace

TEST_F(CustomStyleTest, ThePartsTextureButtonOpensTheTextureDialogAndThePartTakesTheChoice) {
  Style(10, 1);
  tagProStyle* other = Style(11, 1);
  custom->LoadStyle(STYLE_KIND_STORE, 10);
  Forward(custom);
  TSegmentItem* segment = Seg(Root(), 0);
  custom->ToggleFold(segment, 1);
  TTrackItem* piano = segment->Track(1);
  piano->Part->program = 20;  // the user's own instrument, on a sound font
  piano->Part->port = 3;
  const auto& b = piano->Buttons;
  const int index = int(std::find(b.begin(), b.end(), int(ITEM_BUTTON_TEXTURE)) - b.begin());
  ASSERT_LT(index, int(b.size()));
  const int x = custom->Width() - 8 - index * STYLE_CELL_WIDTH - STYLE_CELL_WIDTH / 2, y = YOf(piano);
  auto click = [&] {
    Press(custom, x, y);
    Release(custom, x, y);
  };
  g_texture = TextureDialog();
  PartTextureDialog = nullptr;
  click();
  EXPECT_EQ(custom->SelectedItem, piano) << "unset, the button selects the row";
  PartTextureDialog = NoteTextureDialog;
  // Cancelled: the dialog had the part's texture with its program as the source style lists it.
  click();
  EXPECT_EQ(g_texture.opened, (std::vector<std::string>{"0,2,10,20,3,10,1"}));
  EXPECT_EQ(piano->Part->styleId, 10);
  // Another style's texture, its instrument kept.
  g_texture.confirm = true;
  g_texture.choice.replaceProgram = false;
  g_texture.choice.style = other;
  g_texture.choice.segmentKind = 0;
  g_texture.choice.variant = 0;
  g_texture.choice.channel = 9;
  g_texture.choice.program = g_texture.choice.styleProgram = 0;
  g_texture.choice.volume = g_texture.choice.styleVolume = 100;
  click();
  EXPECT_EQ(piano->Source, other);
  EXPECT_EQ(piano->Part->styleId, 11);
  EXPECT_EQ(piano->Part->srcChannel, 9);
  EXPECT_EQ(piano->Part->srcProgram, 0);
  EXPECT_EQ(piano->Part->srcVolume, 100);
  EXPECT_EQ(piano->Part->program, 20);
  EXPECT_EQ(piano->Part->port, 3);
  // With the texture's own instrument the part plays the song's sound library, switched off
  // if it was.
  piano->Part->volume = int8_t(piano->Part->volume | 0x80);
  g_texture.choice.replaceProgram = true;
  g_texture.choice.channel = 2;
  g_texture.choice.program = g_texture.choice.styleProgram = 11;
  g_texture.choice.volume = g_texture.choice.styleVolume = 90;
  click();
  EXPECT_EQ(g_texture.opened.back(), "0,9,11,20,3,0,1");
  EXPECT_EQ(piano->Part->srcChannel, 2);
  EXPECT_EQ(piano->Part->program, 11);
  EXPECT_EQ(piano->Part->volume, int8_t(0x80 | 90));
  EXPECT_EQ(piano->Part->port, 0xFF);
  // The temporary style has no record to read: the part's own source program stands in.
  TTrackItem* temp = TempPart(segment, 0, 4);
  temp->Part->srcProgram = 7;
  temp->Buttons = piano->Buttons;
  custom->ToggleFold(segment, 1);
  custom->ToggleFold(segment, 1);
  Press(custom, x, YOf(temp));
  Release(custom, x, YOf(temp));
  EXPECT_EQ(g_texture.opened.back(), "0,4,0,5,255,7,1");
  // A part of a shared style has no record of its own to start from: no dialog.
  tagProStyle* shared = Shared(12);
  List(shared);
  piano->Source = shared;
  const size_t opened = g_texture.opened.size();
  click();
  EXPECT_EQ(g_texture.opened.size(), opened);
  PartTextureDialog = nullptr;
}
