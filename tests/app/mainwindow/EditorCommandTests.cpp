// The canvas's commands as the main window reaches them: the Edit and Track drop-downs built by
// the canvas on every opening, a style panel's brush painted onto bars through the mouse, and
// the editor keys of each view, of which only a few act while a recording runs.
#include <cstring>

#include "AudStylePanel.h"
#include "ChordPanel.h"
#include "ContentPanelUnit.h"
#include "KeyBoard.h"
#include "PanelFixture.h"
#include "PreStylePanel.h"
#include "Project.h"
#include "StyleLists.h"
#include "StyleRecords.h"
#include "TrackPanel.h"
#include "UseStylePanel.h"

namespace {

using namespace mainwindowtest;
using namespace model;

constexpr WORD Fkey(int n) { return WORD(0x6F + n); }  // F1 is 0x70

tagProStyle* StoreStyle(int id) {
  if (tagProStyle* p = FindStyle(STYLE_KIND_STORE, id)) return p;
  tagProStyle* p = NewProStyle(STYLE_KIND_STORE, id, InfoSizeOfKind(STYLE_KIND_STORE));
  StoreStyles.push_back(p);
  return p;
}

tagTrack Part(int styleId, uint8_t channel, uint8_t program) {
  tagTrack t;
  t.styleKind = STYLE_KIND_STORE;
  t.styleId = styleId;
  t.srcChannel = t.channel = channel;
  t.program = t.srcProgram = program;
  t.volume = 100;
  t.srcVolume = 100;
  return t;
}

// "caption" per item, " off" when disabled, "-" for a separator.
std::string Captions(const TMenuPanel* menu) {
  std::string s;
  for (const CMenuItem* i : *menu->Items()) {
    if (!s.empty()) s += "; ";
    s += i->m_caption == u"-" ? std::string("-") : vcl::ToUtf8(i->m_caption) + (i->m_enabled ? "" : " off");
  }
  return s;
}

// A song of one accompaniment stage of 8 bars in style 1, with its tree in the arrangement
// panel, shown in the style view of the main window.
class EditorCommandTest : public MainPanelTest {
 protected:
  void SetUp() override {
    MainPanelTest::SetUp();
    ::MainForm = form;
    Application->SetMainForm(form);
    MM_Undo = [](int) { return 0; };
    MM_AddUndoBefore = [](int, const int*) { return 0; };
    MM_AddUndoAfter = [](int, const int*) { return 0; };
    MM_CancelAddUndo = [] { return 0; };
    MM_AudioMove = [](int, double, int, double, double, int) { return 0; };
    MM_SetTrackEvent = [](int, int, int, int, int, int) { return 0; };
    ClearStyleCatalog();
    auto* s = new tagOpusStage;
    s->kind = SEGMENT_KIND_ACCOMPANIMENT;
    for (int i = 0; i < 8; ++i) {
      auto* b = new tagBar;
      for (int k = 0; k < 4; ++k) b->root[k] = uint8_t(i % 12), b->type[k] = 0;
      s->bars.push_back(b);
    }
    StoreStyle(1);
    s->parts.push_back(new tagTrack(Part(1, 1, 33)));
    SongOpus.InsertStage(-1, s);
    for (int i = 0; i < 8; ++i) SongAudio->Track(0)->bars.push_back(new tagWaveBar{});
    SongAudio->Track(0)->bars[1]->slots[0] = 40;
    SongOpus.styleKind = STYLE_KIND_STORE;
    SongOpus.styleId = 1;
    SongTheme.stages.push_back(SongOpus.CopyStage(0));
    SongMidi->SyncWithOpus();
    CheckStyleFiles(SongOpus);
    form->m_panelUseStyle->AddStyleItem(SongStyleItem);
    UndoHistory.Clear();
    form->SetView(VIEW_STYLE, true);
    form->m_panelContent->RefreshAfterEdit(0, 0);
    Application->ProcessMessages();
  }
  void TearDown() override {
    form->m_btnRecord->SetDown(false);
    form->m_panelPreStyle->Clear();
    CurrentStyleItem = nullptr;
    ResetSong(RESET_ALL);
    // The canvas's rows pointed at the tracks just freed.
    form->SetView(VIEW_NONE, true);
    Application->SetMainForm(nullptr);
    ::MainForm = nullptr;
    MainPanelTest::TearDown();
    ClearStyleCatalog();
  }
  // The drop-down of the menu bar's item id as a click on the bar opens it.
  TMenuPanel* Open(int id) {
    form->Perform(UM_MENU_DROPDOWN, WPARAM(MAKELONG(id, 0)), 0);
    form->Perform(UM_MENU_DROPDOWN, WPARAM(MAKELONG(id, 1)), MAKELONG(60, 30));
    return form->m_openMenu;
  }
  void Key(WORD key, TShiftState shift = TShiftState()) {
    form->FormKeyDown(form, key, shift);
    form->FormKeyUp(form, key, shift);
  }
  // A point of the canvas, in screen coordinates, whose hit test gives the area and the bar.
  TPoint CanvasSpot(int area, int bar) {
    TContentPanel* c = form->m_panelContent;
    for (int y = 0; y < c->ClientHeight(); ++y)
      for (int x = 0; x < c->ClientWidth(); ++x) {
        int a = AREA_NONE;
        const int hit = c->HitTest(x, y, &a, false);
        if (a == area && hit >= 0 && (hit & 0xFFFF) == bar && (hit >> 16) >= 60)
          return c->ClientToScreen(TPoint(x, y));
      }
    ADD_FAILURE() << "no point of area " << area << " at bar " << bar;
    return TPoint(-1, -1);
  }
  // The screen point of the button of the item in row of a style panel.
  TPoint ButtonSpot(TStylePanel* p, int row, int button) {
    const int y = row * p->RowHeight + p->RowHeight / 2;
    for (int x = p->ClientWidth() - 1; x >= 0; --x) {
      uint16_t code = 0;
      TCommonItem* item = p->HitTest(x, y, code);
      if (item && item->ButtonAt(code) == button) return p->ClientToScreen(TPoint(x, p->TreeTop() + y));
    }
    ADD_FAILURE() << "no button " << button << " in row " << row;
    return TPoint(-1, -1);
  }
  void Click(TPoint p) {
    Application->InjectMouseMove(p.X, p.Y);
    Application->InjectMouseDown(mbLeft, p.X, p.Y);
    Application->InjectMouseUp(mbLeft, p.X, p.Y);
    Application->ProcessMessages();
  }
  std::string Stages() {
    std::string s;
    for (const tagOpusStage* st : SongOpus.stages)
      s += (s.empty() ? "" : " ") + std::to_string(st->parts.empty() ? 0 : st->parts[0]->styleId) + ":" +
           std::to_string(st->BarCount());
    return s;
  }
};

TEST_F(EditorCommandTest, TheEditAndTrackMenusAreTheCanvasesBuiltAtEachOpening) {
  TMenuPanel* edit = Open(2);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(Captions(edit).substr(0, 41), "撤销  off; 重做  off; -; 复制小节");
  EXPECT_NE(Captions(edit).find("全选"), std::string::npos);
  // The bars' entries follow the selection of the moment.
  const std::string unselected = Captions(edit);
  form->m_panelContent->SetBarSelection(1, 2);
  edit = Open(2);
  EXPECT_NE(Captions(edit), unselected);
  EXPECT_EQ(Captions(edit).find("复制小节 off"), std::string::npos);
  TMenuPanel* track = Open(4);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->Type, 4);
  EXPECT_EQ(Captions(track), "新增; 删除; 隐藏; 显示");
  // While a recording runs the canvas adds nothing to Edit and greys its Track entries.
  form->m_btnRecord->SetDown(true);
  EXPECT_EQ(Captions(Open(2)), "撤销  off; 重做  off");
  EXPECT_EQ(Captions(Open(4)), "新增 off; 删除 off; 隐藏 off; 显示 off");
  form->Perform(UM_MENU_DROPDOWN, WPARAM(MAKELONG(4, 0)), 0);
  EXPECT_EQ(form->m_openMenu, nullptr);
}

TEST_F(EditorCommandTest, ASegmentOfTheCustomStyleIsBrushedOntoBarsThroughTheMouse) {
  StoreStyle(2);
  auto* root = new TStyleItem(StoreStyle(2), 0);
  auto* segment = new TSegmentItem(root, SEGMENT_KIND_ACCOMPANIMENT, false, 100, 0, 4, ITEM_BUTTON_BRUSH, 0);
  root->InsertSegment(-1, segment, 4);
  segment->AddTrack(StoreStyle(2), new tagTrack(Part(2, 2, 5)), -1, true, 0);
  root->SetDownloadState(STYLE_DOWNLOADED);
  TPreStylePanel* custom = form->m_panelPreStyle;
  custom->AddStyleItem(root);
  CurrentStyleItem = root;
  ASSERT_TRUE(custom->Visible());
  Click(ButtonSpot(custom, 1, ITEM_BUTTON_BRUSH));
  TContentPanel* c = form->m_panelContent;
  ASSERT_TRUE(c->BrushDragActive);
  EXPECT_EQ(c->BrushItem, segment);
  EXPECT_EQ(int(Screen->Cursor()), 82);
  const TPoint from = CanvasSpot(AREA_BAR_ROW, 2), to = CanvasSpot(AREA_BAR_ROW, 4);
  Application->InjectMouseMove(from.X, from.Y);
  Application->ProcessMessages();
  Application->InjectMouseDown(mbLeft, from.X, from.Y);
  Application->ProcessMessages();
  Application->InjectMouseMove(to.X, to.Y);
  Application->ProcessMessages();
  EXPECT_EQ(c->SelFirstBar, 2);
  EXPECT_EQ(c->SelLastBar, 4);
  Application->InjectMouseUp(mbLeft, to.X, to.Y);
  Application->ProcessMessages();
  EXPECT_EQ(Stages(), "1:2 2:3 1:3");
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  EXPECT_EQ(UndoHistory.records[0]->code, UNDO_SET_BAR_STYLE);
  EXPECT_FALSE(c->BrushDragActive);
  EXPECT_EQ(c->BrushItem, nullptr);
  EXPECT_EQ(Screen->Cursor(), crDefault);
  // A brush posted for an item whose tree was rebuilt before the message came starts nothing.
  custom->Clear();
  CurrentStyleItem = nullptr;
  PostMessage(form->Handle(), UM_BEGIN_BRUSH_DRAG, 0, LPARAM(segment));
  Application->ProcessMessages();
  EXPECT_FALSE(c->BrushDragActive);
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

// Each editor key of each view, from a selection of bar 1 (or its first beat, or its first audio
// slots), against what the view's command leaves: the clipboard, the bars, the chords.
TEST_F(EditorCommandTest, TheEditorKeysRunTheCommandsOfTheirView) {
  TContentPanel* c = form->m_panelContent;
  struct Case {
    int view;
    WORD key;
    bool clip;  // bar 0 (its first beat, its first slots) put into the clipboard first
    const char* after;
  };
  const Case cases[] = {
      {VIEW_STYLE, 'A', false, "sel 0-7 clip -1 8 bars"},
      {VIEW_STYLE, 'C', false, "sel 1-1 clip 1 8 bars"},
      {VIEW_STYLE, 'X', false, "sel 1-1 clip 1 cut 8 bars"},
      {VIEW_STYLE, 'V', true, "sel 1-1 clip 1 9 bars chord 0"},
      {VIEW_STYLE, VK_DELETE, false, "sel -1--1 clip -1 7 bars chord 0"},
      {VIEW_CHORD, 'A', false, "sel 1-1 clip -1 8 bars"},
      {VIEW_CHORD, 'C', false, "sel 1-1 clip 1 8 bars"},
      {VIEW_CHORD, 'X', false, "sel 1-1 clip -1 8 bars"},
      {VIEW_CHORD, 'V', true, "sel 1-1 clip 0 8 bars chord 0"},
      {VIEW_CHORD, VK_INSERT, false, "sel 1-1 clip -1 8 bars"},
      {VIEW_CHORD, VK_DELETE, false, "sel 1-1 clip -1 8 bars chord 0"},
      {VIEW_TRACK, 'A', false, "sel 0-7 clip -1 8 bars"},
      {VIEW_TRACK, 'C', false, "sel 1-1 clip 1 8 bars"},
      {VIEW_TRACK, 'X', false, "sel 1-1 clip 1 cut 8 bars"},
      {VIEW_TRACK, VK_DELETE, false, "sel 1-1 clip -1 8 bars slot 0"},
  };
  auto state = [c] {
    int first = 0;
    const int stage = SongOpus.FindStageOfBar(1, &first);
    const int root = stage < 0 ? -1 : SongOpus.stages[size_t(stage)]->bars[size_t(1 - first)]->root[0];
    const int slot = SongAudio->Track(0)->bars[1]->slots[0];
    return "sel " + std::to_string(c->SelFirstBar) + "-" + std::to_string(c->SelLastBar) + " clip " +
           std::to_string(c->ClipFirstBar) + (c->ClipFirstBar >= 0 && c->ClipIsCut ? " cut" : "") + " " +
           std::to_string(c->BarCount) + " bars" + (root != 1 ? " chord " + std::to_string(root) : "") +
           (slot != 40 ? " slot " + std::to_string(slot) : "");
  };
  for (const Case& k : cases) {
    UndoHistory.Clear();
    form->SetView(k.view, true);
    c->CancelSelection();
    c->MarkBarClipboard(-1, -1, false);
    for (tagBar* b : SongOpus.stages[0]->bars) b->root[0] = uint8_t(b == SongOpus.stages[0]->bars[1] ? 1 : 0);
    SongAudio->Track(0)->bars[1]->slots[0] = 40;
    if (k.view == VIEW_STYLE) {
      if (k.clip) c->MarkBarClipboard(0, 0, false);
      c->SetBarSelection(1, 1);
    } else if (k.view == VIEW_CHORD) {
      if (k.clip) c->MarkChordClipboard(0, 0, 0, 0);
      c->SetChordSelection(1, 0, 1, 0);
    } else {
      c->SelectTrack(c->FindShowTrack(1, 0) - 1, 1, 0, true);
      c->SetTrackRange(1, 0, 1, 60, false);
    }
    Key(k.key, TShiftState(ssCtrl));
    EXPECT_EQ(state(), k.after) << "view " << k.view << " key " << k.key;
    if (!UndoHistory.records.empty()) form->UndoRedo(true);
  }
}

// While a recording runs only Space (which stops), Esc (for the piano), Ctrl, F6 and F7 act.
TEST_F(EditorCommandTest, WhileRecordingOnlySpaceEscCtrlF6AndF7Act) {
  static int stops;
  stops = 0;
  MM_Stop = [] { return ++stops, 0; };
  MM_CreateRealTimeMIDIStream = [](int) { return 0; };
  MM_FreeRealTimeMIDIStream = [] { return 0; };
  TContentPanel* c = form->m_panelContent;
  c->SetBarSelection(1, 2);
  form->m_btnRecord->SetDown(true);
  const struct {
    WORD key;
    TShiftState shift;
  } quiet[] = {{'A', TShiftState(ssCtrl)},       {'C', TShiftState(ssCtrl)},      {'X', TShiftState(ssCtrl)},
               {'V', TShiftState(ssCtrl)},       {VK_INSERT, TShiftState(ssCtrl)}, {VK_DELETE, TShiftState(ssCtrl)},
               {'Z', TShiftState(ssCtrl)},       {'Z', TShiftState(uint16_t(ssCtrl | ssShift))}, {VK_TAB, TShiftState(ssCtrl)},
               {'W', TShiftState()},             {Fkey(2), TShiftState()},         {Fkey(3), TShiftState()},
               {Fkey(4), TShiftState()},          {Fkey(5), TShiftState()},         {Fkey(8), TShiftState()},
               {Fkey(9), TShiftState()},          {Fkey(10), TShiftState()},        {Fkey(11), TShiftState()}};
  UndoHistory.Add(UNDO_SET_SOUND_LIBRARY, 0, 0, 0, nullptr, nullptr);
  const bool vertical = form->VerticalEditor();
  for (const auto& k : quiet) {
    const std::vector<std::string> boxes = AnswerEach([&] { Key(k.key, k.shift); }, {VK_ESCAPE});
    EXPECT_TRUE(boxes.empty()) << "key " << k.key;
    EXPECT_EQ(c->SelFirstBar, 1) << "key " << k.key;
    EXPECT_EQ(c->ClipFirstBar, -1) << "key " << k.key;
    EXPECT_EQ(UndoHistory.cursor, 1) << "key " << k.key;
    EXPECT_EQ(model::ViewMode, VIEW_STYLE) << "key " << k.key;
    EXPECT_EQ(form->VerticalEditor(), vertical) << "key " << k.key;
    EXPECT_EQ(stops, 0) << "key " << k.key;
  }
  UndoHistory.Clear();
  // F6 shows the piano, Esc hides it and keeps the selection; F7 hides it too.
  Key(Fkey(6));
  EXPECT_TRUE(form->m_keyBoard->Visible());
  Key(VK_ESCAPE);
  EXPECT_FALSE(form->m_keyBoard->Visible());
  EXPECT_EQ(c->SelFirstBar, 1);
  Key(Fkey(6));
  ASSERT_TRUE(form->m_keyBoard->Visible());
  // F7 opens the mixer, locked while recording; Esc closes it.
  const std::vector<std::string> mixer = AnswerEach([&] { Key(Fkey(7)); }, {VK_ESCAPE}, form);
  EXPECT_EQ(mixer.size(), 1u);
  EXPECT_FALSE(form->m_keyBoard->Visible());
  // Ctrl shows the copy cursor over a bars drag.
  DragActive = true;
  DragKind = DRAG_BARS;
  WORD ctrl = VK_CONTROL;
  form->FormKeyDown(form, ctrl, TShiftState(ssCtrl));
  EXPECT_EQ(Screen->Cursor(), crDrag);
  form->FormKeyUp(form, ctrl, TShiftState());
  EXPECT_EQ(Screen->Cursor(), crDefault);
  DragActive = false;
  // Space stops.
  form->m_btnPlay->Hide();
  form->m_btnPause->Hide();
  form->m_btnStop->SetEnabled(true);
  Key(VK_SPACE);
  EXPECT_EQ(stops, 1);
}

TEST_F(EditorCommandTest, TheProjectFilesLayoutReachesTheCanvas) {
  TContentPanel* c = form->m_panelContent;
  form->Perform(UM_REBUILD_EDITOR, 0, 0);
  EXPECT_FALSE(c->VerticalLayout);
  form->Perform(UM_REBUILD_EDITOR, 1, 0);
  EXPECT_TRUE(c->VerticalLayout);
  uint32_t layout = 7;
  SendMessage(form->Handle(), UM_QUERY_LAYOUT, reinterpret_cast<WPARAM>(&layout), 0);
  EXPECT_EQ(layout, 1u);
  // Without a song the message changes nothing.
  model::ViewMode = VIEW_NONE;
  form->Perform(UM_REBUILD_EDITOR, 0, 0);
  EXPECT_TRUE(c->VerticalLayout);
  model::ViewMode = VIEW_STYLE;
  form->Perform(UM_REBUILD_EDITOR, 0, 0);
  EXPECT_FALSE(c->VerticalLayout);
  SendMessage(form->Handle(), UM_QUERY_LAYOUT, reinterpret_cast<WPARAM>(&layout), 0);
  EXPECT_EQ(layout, 0u);
}

TEST_F(EditorCommandTest, ARecordingLocksThePanelsAndTheRecordRuleCountsShownAudio) {
  const std::vector<TControl*> panels{form->m_panelContent, form->m_panelUseStyle, form->m_panelAudStyle,
                                      form->m_panelPreStyle, form->m_panelTrack,   form->m_panelChord};
  OfflineMode = true;
  form->SetBusy(true);
  for (TControl* p : panels) EXPECT_FALSE(p->Enabled()) << vcl::ToUtf8(p->ClassName());
  form->SetBusy(false);
  for (TControl* p : panels) EXPECT_TRUE(p->Enabled()) << vcl::ToUtf8(p->ClassName());
  EXPECT_FALSE(form->m_btnUpload->Enabled());
  OfflineMode = false;
  EXPECT_TRUE(form->CanRecord());
  SongAudio->Track(0)->SetFlag(TRACK_FLAG_HIDDEN, true);
  EXPECT_FALSE(form->CanRecord());
  model::ViewMode = VIEW_NONE;
  EXPECT_TRUE(form->CanRecord());
  model::ViewMode = VIEW_STYLE;
  SongAudio->Track(0)->SetFlag(TRACK_FLAG_HIDDEN, false);
}

}  // namespace
