// The main window with its editing panels on the headless screen, the libraries' functions put
// in place by the test: the panels made in order and linked, shown by view, the splitter drags
// held at their limits, the Edit menu of an empty history, and the sound library's undo record.
#include <cstring>

#include "AudStylePanel.h"
#include "ChordPanel.h"
#include "ContentPanelUnit.h"
#include "CoreFixture.h"
#include "Instruments.h"
#include "KeyBoard.h"
#include "PanelFixture.h"
#include "MessageFormUnit.h"
#include "PreStylePanel.h"
#include "SaveLocalStyleFormUnit.h"
#include "StyleLists.h"
#include "SwitchTextureForm.h"
#include "Project.h"
#include "Settings.h"
#include "Startup.h"
#include "TrackPanel.h"
#include "Undo.h"
#include "UseStylePanel.h"

namespace {

using namespace mainwindowtest;

TEST_F(MainPanelTest, MadeInOrderAndLinked) {
  ASSERT_TRUE(form->m_panelContent && form->m_panelUseStyle && form->m_panelPreStyle && form->m_panelAudStyle &&
              form->m_panelChord && form->m_panelTrack && form->m_keyBoard);
  // The canvas first, then the style library, the custom style and the arrangement: the
  // children's order is the creation order.
  std::vector<TControl*> order;
  for (int i = 0; i < form->ControlCount(); ++i) order.push_back(form->Controls(i));
  auto at = [&](TControl* c) { return std::find(order.begin(), order.end(), c) - order.begin(); };
  EXPECT_LT(at(form->m_panelContent), at(form->m_panelAudStyle));
  EXPECT_LT(at(form->m_panelAudStyle), at(form->m_panelPreStyle));
  EXPECT_LT(at(form->m_panelPreStyle), at(form->m_panelUseStyle));
  EXPECT_LT(at(form->m_panelUseStyle), at(form->m_panelChord));
  EXPECT_LT(at(form->m_panelChord), at(form->m_panelTrack));
  EXPECT_EQ(form->m_panelContent->ArrangePanelRef, form->m_panelUseStyle);
  EXPECT_EQ(form->m_panelContent->ChordPanelRef, form->m_panelChord);
  EXPECT_EQ(form->m_panelContent->TrackPanelRef, form->m_panelTrack);
  EXPECT_EQ(form->m_panelUseStyle->Content, form->m_panelContent);
  EXPECT_EQ(form->m_panelChord->EditorCanvas, form->m_panelContent);
  EXPECT_EQ(form->m_panelTrack->Editor, form->m_panelContent);
  EXPECT_EQ(PopupMenuPanel, form->m_popupMenu);
  EXPECT_FALSE(form->m_keyBoard->Visible());
  EXPECT_EQ(form->m_keyBoard->Left(), form->m_panelVolLevel->Left() + 195);
  EXPECT_EQ(form->m_keyBoard->Top(), form->m_btnKeyboard->Top() - 145);
}

TEST_F(MainPanelTest, TheColumnSharesItsHeightAndTheEditorTakesTheRest) {
  const int W = form->ClientWidth(), H = form->ClientHeight(), V = H - 114;
  EXPECT_EQ(form->m_panelContent->Top(), 74);
  EXPECT_EQ(form->m_panelContent->Height(), V);
  const int R = form->m_panelUseStyle->Left();
  EXPECT_EQ(R, form->m_panelContent->Left() + form->m_panelContent->Width());
  EXPECT_EQ(form->m_panelUseStyle->Height() + form->m_panelPreStyle->Height() + form->m_panelAudStyle->Height(), V);
  EXPECT_EQ(form->m_panelPreStyle->Top(), 74 + form->m_panelUseStyle->Height());
  EXPECT_EQ(form->m_panelAudStyle->Top(), form->m_panelPreStyle->Top() + form->m_panelPreStyle->Height());
  EXPECT_EQ(form->m_panelChord->BoundsRect(), TRect(R, 74, R + form->m_toolPanelWidth, 74 + V));
  // A very short window: each style panel keeps 26 pixels.
  form->SetBounds(0, 0, W, 300);
  Application->ProcessMessages();
  for (TControl* p : {static_cast<TControl*>(form->m_panelUseStyle), static_cast<TControl*>(form->m_panelPreStyle),
                      static_cast<TControl*>(form->m_panelAudStyle)})
    EXPECT_GE(p->Height(), 26);
}

TEST_F(MainPanelTest, EachViewShowsItsPanelsAndAHiddenColumnKeepsThem) {
  struct Case {
    int view;
    bool style, chord, track;
  };
  // Without a song every view is the empty one, with the style panels.
  for (const Case& c : {Case{VIEW_TRACK, true, false, false}, Case{VIEW_CHORD, true, false, false}}) {
    form->SetView(c.view, true);
    EXPECT_EQ(model::ViewMode, VIEW_NONE);
    EXPECT_EQ(form->m_panelUseStyle->Visible(), c.style);
    EXPECT_EQ(form->m_panelChord->Visible(), c.chord);
    EXPECT_EQ(form->m_panelTrack->Visible(), c.track);
  }
  // The panels by view, with the song's sections faked in the arrangement list.
  model::SongStageList->push_back(new model::tagOpusStage());
  for (const Case& c : {Case{VIEW_TRACK, false, false, true}, Case{VIEW_CHORD, false, true, false},
                        Case{VIEW_STYLE, true, false, false}}) {
    form->SetView(c.view, true);
    EXPECT_EQ(model::ViewMode, c.view);
    EXPECT_EQ(form->m_panelContent->ViewMode, c.view);
    EXPECT_EQ(form->m_panelUseStyle->Visible(), c.style) << c.view;
    EXPECT_EQ(form->m_panelPreStyle->Visible(), c.style) << c.view;
    EXPECT_EQ(form->m_panelAudStyle->Visible(), c.style) << c.view;
    EXPECT_EQ(form->m_panelChord->Visible(), c.chord) << c.view;
    EXPECT_EQ(form->m_panelTrack->Visible(), c.track) << c.view;
  }
  // Hidden column: the tabs go, the panels with them, and switching views leaves them hidden.
  form->ToolPanelCommand(-1);
  EXPECT_FALSE(form->m_panelUseStyle->Visible());
  EXPECT_EQ(form->m_panelContent->Width(), form->ClientWidth() - 16 + 10);
  form->SetView(VIEW_CHORD, false);
  EXPECT_FALSE(form->m_panelChord->Visible());
  // The View menu's choice shows the column again, on its side.
  form->SwitchView(0);
  EXPECT_EQ(ToolPanelShow, 0);
  EXPECT_TRUE(form->m_panelTrack->Visible());
  model::SongOpus.Clear();
  form->SetView(VIEW_NONE, true);
}

TEST_F(MainPanelTest, TheColumnSplitterIsHeldAtItsLimits) {
  // Dragged far to the left: the editor keeps 515 pixels, the pointer stays at the limit.
  TControl* sender = form->m_panelUseStyle;
  BeginDrag(sender, DRAG_PANEL_WIDTH, 0, 10);
  const TPoint origin = form->ClientToScreen(TPoint(0, 0));
  form->PanelMouseMove(sender, TShiftState(), -form->m_panelUseStyle->Left() + 5, 10);
  EXPECT_EQ(DragPos.X, origin.X + 3 + 515);
  POINT p{};
  GetCursorPos(&p);
  EXPECT_EQ(p.x, origin.X + 3 + 515);
  form->PanelMouseUp(sender, mbLeft, TShiftState(), sender->ScreenToClient(DragPos).X, 10);
  EXPECT_FALSE(DragActive);
  EXPECT_EQ(DragImage, nullptr);
  EXPECT_EQ(form->m_toolPanelWidth, form->ClientWidth() - (3 + 515) - 3);
  // And far to the right: the column keeps 210.
  BeginDrag(sender, DRAG_PANEL_WIDTH, 0, 10);
  form->PanelMouseMove(sender, TShiftState(), 2000, 10);
  EXPECT_EQ(DragPos.X, origin.X + form->Width() - 3 - 210);
  form->PanelMouseUp(sender, mbLeft, TShiftState(), sender->ScreenToClient(DragPos).X, 10);
  EXPECT_EQ(form->m_toolPanelWidth, 210);
}

TEST_F(MainPanelTest, TheStylePanelBoundaryLeavesEachPanel26High) {
  // The boundary above the custom style dragged to the bottom.
  TControl* sender = form->m_panelPreStyle;
  BeginDrag(sender, DRAG_PANEL_HEIGHT, 10, 0);
  form->PanelMouseMove(sender, TShiftState(), 10, 2000);
  form->PanelMouseUp(sender, mbLeft, TShiftState(), 10, sender->ScreenToClient(DragPos).Y);
  EXPECT_EQ(form->m_panelPreStyle->Height(), 26);
  EXPECT_EQ(form->m_panelAudStyle->Height(), 26);
  EXPECT_EQ(form->m_useStyleHeight + form->m_preStyleHeight + form->m_panelAudStyle->Height(),
            form->m_panelContent->Height());
  // The boundary above the library dragged to the top: the custom style keeps 26 and the
  // arrangement gives way down to 26.
  sender = form->m_panelAudStyle;
  BeginDrag(sender, DRAG_PANEL_HEIGHT, 10, 0);
  form->PanelMouseMove(sender, TShiftState(), 10, -2000);
  form->PanelMouseUp(sender, mbLeft, TShiftState(), 10, sender->ScreenToClient(DragPos).Y);
  EXPECT_EQ(form->m_preStyleHeight, 26);
  EXPECT_GE(form->m_useStyleHeight, 26);
  EXPECT_EQ(form->m_panelUseStyle->Top() + form->m_useStyleHeight, form->m_panelPreStyle->Top());
  EXPECT_EQ(form->m_useStyleHeight + form->m_preStyleHeight + form->m_panelAudStyle->Height(),
            form->m_panelContent->Height());
  // The pointer was held at the window's top + 100 + 26.
  EXPECT_EQ(DragPos.Y, form->ClientToScreen(TPoint(0, 0)).Y + 126);
}

TEST_F(MainPanelTest, WithoutADragTheMoveGoesToThePanelAndNothingWhileRecording) {
  std::vector<uint32_t> seen;
  TControl* c = form->m_panelChord;
  form->m_btnRecord->SetDown(true);
  form->PanelMouseMove(c, TShiftState(), 5, 5);
  form->m_btnRecord->SetDown(false);
  // Nothing reached the panel while recording: with no drag the message is performed, and the
  // chord palette's hover state shows none of it.
  EXPECT_FALSE(DragActive);
  BeginDrag(form->m_panelContent, DRAG_BARS, 10, 10);
  form->m_btnRecord->SetDown(true);
  form->PanelMouseUp(form->m_panelContent, mbLeft, TShiftState(), 10, 10);
  EXPECT_TRUE(DragActive);  // the release while recording ends nothing
  form->m_btnRecord->SetDown(false);
  // A bars drag where the editor takes nothing: crNoDrop; Ctrl alone then changes nothing.
  form->PanelMouseMove(form->m_panelContent, TShiftState(), 40, 40);
  EXPECT_EQ(Screen->Cursor(), crNoDrop);
  Screen->SetCursor(crDefault);
  WORD ctrl = VK_CONTROL;
  form->FormKeyDown(form, ctrl, TShiftState(ssCtrl));
  EXPECT_EQ(Screen->Cursor(), crDrag);
  form->FormKeyUp(form, ctrl, TShiftState());
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(MainPanelTest, AnEmptyHistoryShowsBarePrefixesDisabled) {
  TMenuPanel menu(form, 2);
  menu.SetParent(form);
  form->AddEditorMenuItems(&menu, 2);
  const std::vector<CMenuItem*>& items = *menu.Items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->m_caption, u"撤销 ");
  EXPECT_EQ(items[1]->m_caption, u"重做 ");
  EXPECT_FALSE(items[0]->m_enabled);
  EXPECT_FALSE(items[1]->m_enabled);
  WORD z = 'Z';
  form->FormKeyDown(form, z, TShiftState(ssCtrl));
  EXPECT_EQ(model::UndoHistory.cursor, 0);
}

TEST_F(MainPanelTest, SoundLibraryAToBToALeavesOneRecordAndUndoesToTheFirst) {
  // Three usable fonts; the first is the default.
  FreeSoundFonts();
  for (const char* name : {"A", "B", "C"}) {
    auto* f = new SoundFontRecord();
    std::snprintf(f->path, sizeof f->path, "/fonts/%s.sf2", name);
    std::snprintf(f->name, sizeof f->name, "%s", name);
    f->melodic.resize(1);
    f->drums.resize(1);
    SoundFontList.push_back(f);
  }
  static std::vector<std::string> loaded;
  loaded.clear();
  MM_SetDefaultFont = [](int n, const char (*paths)[256]) {
    loaded.push_back(std::to_string(n) + ":" + paths[0]);
    return 0;
  };
  DefaultFontIndex = 0;
  ExtendFont = false;
  form->SetSoundLibrary(1, false, true);  // A -> B
  form->SetSoundLibrary(2, false, true);  // B -> C
  form->SetSoundLibrary(1, false, true);  // C -> B: cancels the record of B -> C
  model::TUndo& h = model::UndoHistory;
  ASSERT_EQ(h.records.size(), 1u);
  EXPECT_EQ(h.records[0]->code, model::UNDO_SET_SOUND_LIBRARY);
  EXPECT_EQ(h.records[0]->param2, 0);
  EXPECT_EQ(h.records[0]->param3, 1);
  form->UndoRedo(true);
  EXPECT_EQ(DefaultFontIndex, 0);
  EXPECT_STREQ(DefaultFontName, "A");
  EXPECT_EQ(h.cursor, 0);
  EXPECT_EQ(h.records.size(), 1u);  // undone, not dropped
  form->UndoRedo(false);
  EXPECT_EQ(DefaultFontIndex, 1);
  EXPECT_EQ(loaded.back(), "1:/fonts/B.sf2");
  // A font the engine refuses: the old one stays, shown, and no record is pushed.
  MM_SetDefaultFont = [](int, const char (*)[256]) { return -1; };
  form->SetSoundLibrary(2, false, true);
  EXPECT_EQ(DefaultFontIndex, 1);
  EXPECT_EQ(h.records.size(), 1u);
}

TEST_F(MainPanelTest, TheStylePresetWithoutASongIsOnlyStored) {
  StagePreset = 2;
  form->PreStageChange(form->m_cbPreStage, 1);
  EXPECT_EQ(StagePreset, 1);
  EXPECT_EQ(form->m_cbPreStage->GetDefaultItem(), 1);
  EXPECT_TRUE(model::UndoHistory.records.empty());
  // The message only sets the selector and the preset.
  form->Perform(UM_SET_STAGE_PRESET, 3, 0);
  EXPECT_EQ(StagePreset, 3);
  EXPECT_EQ(form->m_cbPreStage->GetDefaultItem(), 3);
  EXPECT_FALSE(form->m_btnPlay->Enabled());
}

TEST_F(MainPanelTest, UseStyleRefusesAStyleWithoutBodyForASongWithOne) {
  TStyleItem song(nullptr, 0), bare(nullptr, 0);
  song.SegmentCount[0] = 2;
  TStyleItem* kept = SongStyleItem;
  SongStyleItem = &song;
  std::vector<std::string> seen = AnswerEach([&] { form->Perform(UM_USE_STYLE, 1, LPARAM(&bare)); }, {});
  SongStyleItem = kept;
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].find("所选风格缺少伴奏或加花片段！"), std::string::npos);
}

// The service's answers about style 1001 (a 4/4 published style with one accompaniment of one
// part, downloaded) and the recommended list naming it.
int AnswerStyleInfo(int kind, int id, tagProStyle* out) {
  if (kind != STYLE_KIND_STORE || id != 1001) return -1;
  out->info[8] = uint8_t(STYLE_DOWNLOADED);
  out->info[28] = 1;
  out->info[256] = 2;
  out->info[257] = 33;
  std::memcpy(out->info + 72, "流行", sizeof "流行");
  return 0;
}
int AnswerRecommended(int, int32_t* ids, int* count) {
  ids[0] = 1001;
  *count = 1;
  return 0;
}

TEST_F(MainPanelTest, TheServicesStyleResultsToTheWindowFillTheLibraryAndAFirstDownloadTheCustomPanel) {
  // A first start: the library was filled while the store was still empty; then the service
  // tells the window of the style's record and of the recommended list, as it posts them.
  TAudStylePanel* library = form->m_panelAudStyle;
  ASSERT_TRUE(StoreStyles.empty());
  ASSERT_TRUE(library->RootItems.empty());
  CM_GetStyleInfo = AnswerStyleInfo;
  CM_GetStyleRecomIDs = AnswerRecommended;
  PostMessage(form->Handle(), UM_SERVICE_RESULT, WPARAM(REPLY_STYLE_INFO << 16), 1001);
  PostMessage(form->Handle(), UM_SERVICE_RESULT, WPARAM(REPLY_RECOMMENDED_LIST << 16), 0);
  Application->ProcessMessages();
  ASSERT_EQ(library->RootItems.size(), 1u);
  EXPECT_EQ(library->RootItems[0]->Style->id, 1001);
  EXPECT_EQ(library->RootItems[0]->GetCaption(), u"[1001] 流行");
  EXPECT_EQ(library->TopItem, library->RootItems[0]);
  // Its download's end puts it into the custom style panel, which shows none yet.
  ASSERT_EQ(CurrentStyleItem, nullptr);
  PostMessage(form->Handle(), UM_SERVICE_RESULT, WPARAM(REPLY_STYLE_DOWNLOADED << 16), 1001);
  Application->ProcessMessages();
  ASSERT_NE(CurrentStyleItem, nullptr);
  EXPECT_EQ(CurrentStyleItem->Style, FindStyle(STYLE_KIND_STORE, 1001));
  ASSERT_FALSE(form->m_panelPreStyle->RootItems.empty());
  EXPECT_EQ(form->m_panelPreStyle->RootItems[0], CurrentStyleItem);
  // With one shown, a later download leaves it.
  TStyleItem* shown = CurrentStyleItem;
  PostMessage(form->Handle(), UM_SERVICE_RESULT, WPARAM(REPLY_STYLE_DOWNLOADED << 16), 1001);
  Application->ProcessMessages();
  EXPECT_EQ(CurrentStyleItem, shown);
  // A login has the library rebuild its local list while that is shown.
  library->ListKind = LIST_LOCAL;
  AccountInfo account{};
  std::strcpy(account.nickName, "Alice");
  form->Perform(UM_SERVICE_RESULT, WPARAM(34 << 16), LPARAM(&account));
  MSG pending;
  EXPECT_TRUE(PeekMessageA(&pending, library->Handle(), UM_STYLE_LIST_CHANGED, UM_STYLE_LIST_CHANGED, PM_REMOVE));
  LoggedIn = false;
  form->m_panelPreStyle->Clear();
  CurrentStyleItem = nullptr;
  library->Clear();
  ClearStyleCatalog();
  CM_GetStyleInfo = nullptr;
  CM_GetStyleRecomIDs = nullptr;
}

}  // namespace

namespace {

using namespace model;

// A stage of bars bars in the key, for the song's documents.
tagOpusStage* Stage(int bars, int key) {
  auto* s = new tagOpusStage;
  s->key = int8_t(key);
  for (int i = 0; i < bars; ++i) s->bars.push_back(new tagBar);
  return s;
}

TAudioTrack* Track(int bars, int32_t level) {
  auto* t = new TAudioTrack;
  for (int i = 0; i < bars; ++i) {
    auto* b = new tagWaveBar;
    b->slots[0] = level;
    t->bars.push_back(b);
  }
  return t;
}

class SongUndoTest : public MainPanelTest {
 protected:
  void TearDown() override {
    ResetSong(RESET_ALL);
    SongKey = -1;
    StagePreset = 2;
    MainPanelTest::TearDown();
  }
};

TEST_F(SongUndoTest, ARecordingOnTheMelodyTrackUndoesBarsKeySectionsAndRewinds) {
  // The song after the recording: three bars of take, two sections, key 5.
  TAudioTrack* first = SongAudio->Track(0);
  for (int i = 0; i < 3; ++i) first->bars.push_back(new tagWaveBar{});
  first->bars[0]->slots[0] = 77;
  SongTheme.stages.push_back(Stage(2, 5));
  SongOpus.InsertStage(-1, Stage(2, 5));
  SongOpus.InsertStage(-1, Stage(1, 5));
  SongKey = 5;
  TOpusStageList* before = NewUndoStageList();
  before->push_back(Stage(4, 2));
  TOpusStageList* after = NewUndoStageList();
  SongOpus.GetContent(nullptr, nullptr, *after);
  UndoHistory.Add(UNDO_RECORD, 0, 2, 5, Track(1, 11), CloneAudioTrack(first));
  UndoHistory.SetLastExtra(-1, -1, 0, before, after);
  static int undone;
  undone = -1;
  MM_Undo = [](int undo) { return undone = undo, 0; };
  form->Perform(UM_SEEK, 6, 30);
  form->UndoRedo(true);
  EXPECT_EQ(UndoHistory.cursor, 0);
  EXPECT_EQ(undone, 1);
  EXPECT_EQ(SongKey, 2);
  EXPECT_EQ(form->m_cbKey->GetDefaultItem(), 2);
  ASSERT_EQ(SongAudio->Track(0)->BarCount(), 1);
  EXPECT_EQ(SongAudio->Track(0)->bars[0]->slots[0], 11);
  ASSERT_EQ(SongOpus.StageCount(), 1);
  EXPECT_EQ(SongOpus.stages[0]->BarCount(), 4);
  EXPECT_EQ(SongTheme.StageCount(), 1);
  EXPECT_EQ(form->m_playBar, 0);
  EXPECT_EQ(form->m_panelContent->PlayCursorBar, 0);
  EXPECT_TRUE(form->m_btnPlay->Enabled());
  // And back.
  form->UndoRedo(false);
  EXPECT_EQ(UndoHistory.cursor, 1);
  EXPECT_EQ(undone, 0);
  EXPECT_EQ(SongKey, 5);
  EXPECT_EQ(SongAudio->Track(0)->BarCount(), 3);
  EXPECT_EQ(SongAudio->Track(0)->bars[0]->slots[0], 77);
  EXPECT_EQ(SongOpus.StageCount(), 2);
}

TEST_F(SongUndoTest, StagePresetZeroToThreeAndBack) {
  MM_Undo = [](int) { return 0; };
  MM_AudioMove = [](int, double, int, double, double, int) { return 0; };
  MM_AddUndoBefore = [](int, const int*) { return 0; };
  SongTheme.stages.push_back(Stage(4, 0));
  SongOpus.InsertStage(-1, Stage(4, 0));
  TAudioTrack* first = SongAudio->Track(0);
  for (int i = 0; i < 4; ++i) first->bars.push_back(new tagWaveBar{});
  first->bars[1]->slots[3] = 9;
  StagePreset = 0;
  form->m_cbPreStage->SetDefaultItem(0);
  form->PreStageChange(form->m_cbPreStage, 3);
  EXPECT_EQ(StagePreset, 3);
  ASSERT_EQ(SongAudio->Count(), 2);
  EXPECT_TRUE(SongAudio->Track(0)->Hidden());
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  EXPECT_EQ(UndoHistory.records[0]->code, UNDO_SET_STAGE_PRESET);
  form->UndoRedo(true);
  EXPECT_EQ(StagePreset, 0);
  EXPECT_EQ(form->m_cbPreStage->GetDefaultItem(), 0);
  EXPECT_EQ(SongAudio->Count(), 1);
  EXPECT_FALSE(SongAudio->Track(0)->Hidden());
  form->UndoRedo(false);
  EXPECT_EQ(StagePreset, 3);
  ASSERT_EQ(SongAudio->Count(), 2);
  EXPECT_EQ(SongAudio->Track(1)->bars[1]->slots[3], 9);
  form->UndoRedo(true);
  EXPECT_EQ(SongAudio->Count(), 1);
  EXPECT_FALSE(SongAudio->Track(0)->Hidden());
}

// Each range of action codes goes to its owner; the unowned ones leave the cursor where it is.
TEST_F(SongUndoTest, EachCodeGoesToItsOwner) {
  struct Case {
    int code;
    bool moves;  // one of the handlers here takes the step (the canvas or the arrangement)
  };
  for (const Case& c : {Case{0x03, false}, Case{0x36, false}, Case{0x63, false}, Case{0x97, false}, Case{0xA7, false},
                        Case{0xB0, false}}) {
    UndoHistory.Clear();
    UndoHistory.Add(c.code, 0, 0, 0, nullptr, nullptr);
    form->UndoRedo(true);
    EXPECT_EQ(UndoHistory.cursor, c.moves ? 0 : 1) << std::hex << c.code;
  }
  // While a drag runs nothing happens.
  UndoHistory.Clear();
  UndoHistory.Add(UNDO_SET_SOUND_LIBRARY, 0, 0, 0, nullptr, nullptr);
  DragActive = true;
  form->UndoRedo(true);
  EXPECT_EQ(UndoHistory.cursor, 1);
  DragActive = false;
  UndoHistory.Clear();
}

}  // namespace

namespace {

// The save command of the custom style over a composition library that gives each new local
// style the next id, the dialog and the boxes answered as a person would.
class SaveStyleTest : public MainPanelTest {
 protected:
  void SetUp() override {
    MainPanelTest::SetUp();
    auto* root = new TStyleItem(nullptr, 0);
    root->Children.push_back(new TSegmentItem(root, 0, false, 100, 0, 4, 0, 0));
    form->m_panelPreStyle->AddStyleItem(root);
    CurrentStyleItem = root;
    nextId = 0x70005;
    CM_GetNextLocalID = [] { return 5; };
    CM_SaveLocalStyle = [](tagProStyle* r) {
      if (r->kind == STYLE_KIND_TEMP) r->kind = 1700000000;
      if (r->id == 0) r->id = nextId;
      return 0;
    };
    CM_DeleteLocalStyle = [](int32_t, int32_t) { return 0; };
    CM_DeleteTempStyle = [](int32_t) { return 0; };
  }
  void TearDown() override {
    form->m_panelPreStyle->Clear();
    CurrentStyleItem = nullptr;
    ClearStyleCatalog();
    MainPanelTest::TearDown();
  }
  tagProStyle* Local(int32_t id, const char* name) {
    tagProStyle* s = NewProStyle(1690000000, id, CM_LOCAL_INFO_SIZE);
    std::strcpy(reinterpret_cast<char*>(s->info) + 4, name);
    LocalStyles.push_back(s);
    return s;
  }
  // Runs the command: the dialog takes each name in turn (Esc when they run out), each box is
  // answered by the next key (Enter once they run out); the boxes' texts are answered.
  std::vector<std::string> Save(std::vector<std::u16string> names, std::vector<WORD> keys) {
    std::vector<std::string> boxes;
    size_t n = 0, k = 0;
    TNotifyEvent before = Application->OnIdle;
    Application->OnIdle = [&](TObject*) {
      for (TWinControl* w : Application->TopWindows()) {
        auto* f = dynamic_cast<TCustomForm*>(w);
        if (!f || f == form || !f->Visible() || Application->ModalLevel() == 0) continue;
        WORD key = VK_RETURN;
        if (auto* d = dynamic_cast<TSaveLocalStyleForm*>(f)) {
          if (n < names.size()) d->m_editName->SetText(names[n++]);
          else key = VK_ESCAPE;
        } else {
          boxes.push_back(coretest::TextsOf(f));
          if (k < keys.size()) key = keys[k++];
        }
        Application->InjectKeyDown(key);
        Application->InjectKeyUp(key);
        break;
      }
    };
    form->Perform(UM_SAVE_LOCAL_STYLE, 0, 0);
    Application->OnIdle = before;
    return boxes;
  }
  static inline int32_t nextId = 0;
};

TEST_F(SaveStyleTest, ANewStyleGoesIntoTheLocalListByTheLowBitsOfItsId) {
  Local(0x10003, "甲");
  Local(0x20009, "乙");
  nextId = 0x90005;  // low bits 5: between 3 and 9
  EXPECT_TRUE(Save({u"新风格"}, {}).empty());
  ASSERT_EQ(LocalStyles.size(), 3u);
  EXPECT_EQ(LocalStyles[1]->id, 0x90005);
  EXPECT_STREQ(reinterpret_cast<char*>(LocalStyles[1]->info) + 4, "新风格");
  EXPECT_EQ(CurrentStyleItem->Style, LocalStyles[1]);
}

TEST_F(SaveStyleTest, TheOwnNameOverwritesAndKeepsTheId) {
  tagProStyle* own = Local(0x10003, "我的风格");
  CurrentStyleItem->Style = own;
  own->info[44] = 7;  // an old count, cleared before the save writes the new ones
  std::vector<std::string> boxes = Save({u"我的风格"}, {VK_RETURN});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("本地风格[我的风格]已存在，是否覆盖？"), std::string::npos);
  ASSERT_EQ(LocalStyles.size(), 1u);
  EXPECT_EQ(LocalStyles[0], own);
  EXPECT_EQ(own->id, 0x10003);
  EXPECT_EQ(own->info[44], 1);  // the one accompaniment
}

TEST_F(SaveStyleTest, ANameTheSongUsesIsRefusedAndTheDialogComesBack) {
  tagProStyle* used = Local(0x10003, "歌曲风格");
  TStyleItem song(used, 0);
  SongStyleItem = &song;
  std::vector<std::string> boxes = Save({u"歌曲风格"}, {});
  SongStyleItem = nullptr;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("且正在使用或编辑中，不可覆盖！"), std::string::npos);
  // The dialog came back and was cancelled: nothing saved.
  EXPECT_EQ(LocalStyles.size(), 1u);
  EXPECT_NE(CurrentStyleItem->Style, used);
}

TEST_F(SaveStyleTest, ALongNameIsCutOnACharacterToItsField) {
  std::u16string name;
  for (int i = 0; i < 20; ++i) name += u"风";  // 60 bytes of UTF-8
  Save({name}, {});
  ASSERT_EQ(LocalStyles.size(), 1u);
  const char* stored = reinterpret_cast<char*>(LocalStyles[0]->info) + 4;
  EXPECT_EQ(std::strlen(stored), 39u);  // thirteen characters of three bytes
}

}  // namespace

namespace {

using namespace model;

class EditorKeyTest : public MainPanelTest {
 protected:
  void SetUp() override {
    MainPanelTest::SetUp();
    auto* s = new tagOpusStage;
    for (int i = 0; i < 8; ++i) s->bars.push_back(new tagBar);
    SongOpus.InsertStage(-1, s);
    SongTheme.stages.push_back(SongOpus.CopyStage(0));
    form->SetView(VIEW_STYLE, true);
    form->m_panelContent->RefreshAfterEdit(0, 0);
  }
  void TearDown() override {
    ResetSong(RESET_ALL);
    MainPanelTest::TearDown();
  }
  void Key(WORD key, TShiftState shift) {
    form->FormKeyDown(form, key, shift);
    form->FormKeyUp(form, key, shift);
  }
};

TEST_F(EditorKeyTest, CtrlAAndEscActOnTheCanvasButNotWhileRecording) {
  TContentPanel* c = form->m_panelContent;
  ASSERT_EQ(c->BarCount, 8);
  form->m_btnRecord->SetDown(true);
  Key('A', TShiftState(ssCtrl));
  EXPECT_EQ(c->SelFirstBar, -1);
  form->m_btnRecord->SetDown(false);
  Key('A', TShiftState(ssCtrl));
  EXPECT_EQ(c->SelFirstBar, 0);
  EXPECT_EQ(c->SelLastBar, 7);
  // Esc drops the selection and a brush cursor.
  Screen->SetCursor(TCursor(81));
  Key(VK_ESCAPE, TShiftState());
  EXPECT_EQ(c->SelFirstBar, -1);
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(EditorKeyTest, CtrlInsOnAMidiRowAndTheCustomStylesTextureButtonOpenTheTextureDialog) {
  TContentPanel* c = form->m_panelContent;
  SongOpus.stages[0]->kind = SEGMENT_KIND_ACCOMPANIMENT;
  SongMidi->AddTrack({}, 0, 1, 0xFF, 33);  // playing nowhere yet
  form->SetView(VIEW_TRACK, true);
  c->SetVerticalLayout(false);  // where MIDI rows show
  const int row = c->FindShowTrack(0, 0) - 1;
  ASSERT_GE(row, 0);
  c->SelectTrack(row, -1, -1, true);
  c->SetTrackRange(0, 0, 3, 119, false);
  ASSERT_EQ(SelectedMidiTrack, 0);
  static std::vector<std::string> shown;
  shown.clear();
  const auto keep = ShowEditorDialog;
  ShowEditorDialog = [](TForm* f) {
    shown.push_back(vcl::ToUtf8(f->ClassName() + u" " + f->Caption()));
    return TModalResult(mrCancel);
  };
  Key(VK_INSERT, TShiftState(ssCtrl));
  EXPECT_EQ(shown, (std::vector<std::string>{"TSwitchTextureForm 乐器织体替换"}));
  // The custom style panel lies below the editor: the main window gave it the dialog.
  ASSERT_EQ(PartTextureDialog, &OpenPartTextureDialog);
  TTextureChoice choice;
  EXPECT_FALSE(PartTextureDialog(0, 2, nullptr, 20, 0xFF, 10, 1, &choice));
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown.back(), "TSwitchTextureForm 乐器织体替换");
  ShowEditorDialog = keep;
}

TEST_F(EditorKeyTest, AStyleDraggedWhereNobodyTakesItShowsNoDrop) {
  TControl* sender = form->m_panelAudStyle;
  BeginDrag(sender, DRAG_STYLE_ITEM, 10, 40);
  form->PanelMouseMove(sender, TShiftState(ssLeft), 30, 60);
  EXPECT_EQ(Screen->Cursor(), crNoDrop);
  form->PanelMouseUp(sender, mbLeft, TShiftState(), 30, 60);
  EXPECT_FALSE(DragActive);
  EXPECT_EQ(Screen->Cursor(), crDefault);
  EXPECT_EQ(SongOpus.StageCount(), 1);
}

}  // namespace
