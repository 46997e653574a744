// "局部音效处理" from the canvas: the engine's temporary effect, the effect dialog and the render
// (answered by the test), the range's slots before and after as one undo step, and what a
// cancel or a failure leaves.
#include <cstring>

#include "AudioFxFormUnit.h"
#include "EditorFixture.h"
#include "Instruments.h"
#include "MessageFormUnit.h"
#include "VSTPluginFormUnit.h"

namespace {

using namespace model;

// A bar has 120 slots and the values run on across bars, so each position has its own: bar 1, slot
// 30 gives 1000 + 120 + 30 = 1150. Four bars end at 1479, far below the 50000 where rendered
// values start, so the two cannot be confused.
int32_t Level(int bar, int slot) { return 1000 + bar * 120 + slot; }
// What the rendered audio measures at a position.
int32_t Rendered(double at) { return 50000 + int32_t(at * 120 + 0.5); }

// The render stub answers with result and job, and notes its calls in runs, from and to.
struct Render {
  int result = mrOk;
  int32_t job = 0;
  int runs = 0;
  double from = -1, to = -1;
};
Render g_render;
// The installed dialog stub forwards here, so a test can change the answer midway and use a lambda
// with captures.
std::function<TModalResult(TForm*)> g_dialog;

class LocalEffectTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    g_render = Render();
    g_dialog = [](TForm*) { return TModalResult(mrOk); };
    // Both hooks are global, so the old values are kept before they are overwritten and put back
    // in TearDown.
    savedDialog = ShowEditorDialog;
    savedRender = RenderRangeEffects;
    ShowEditorDialog = [](TForm* f) { return g_dialog(f); };
    RenderRangeEffects = [](double from, double to, int32_t* job) {
      ++g_render.runs;
      g_render.from = from;
      g_render.to = to;
      *job = g_render.job;
      return g_render.result;
    };
    ::MM_AudioAddFx = [](int track, int kind, const void* vst, int value, int temporary) {
      // The plug-in pointer is logged as a word, since its address differs from run to run.
      Calls().push_back(Format("AudioAddFx(%d,0x%X,%s,%d,%d)", track, kind, vst ? "vst" : "null", value, temporary));
      return refuse ? -1 : 0;
    };
    ::MM_AudioMoveFx = [](int track, int from, int to) {
      Calls().push_back(Format("AudioMoveFx(%d,%d,%d)", track, from, to));
      return 0;
    };
    ::MM_CancelAddUndo = [] {
      Calls().push_back("CancelAddUndo");
      return 0;
    };
    ::MM_GetAudioVolume = [](int, double at) { return int(Rendered(at)); };
    ::MM_Undo = [](int undo) {
      Calls().push_back(Format("Undo(%d)", undo));
      return 0;
    };
    // Being static, the flag would otherwise carry over from an earlier test.
    refuse = false;
    MakeSong({{0, 4}});
    AddAudio([](int bar, int slot) { return Level(bar, slot); });
    OpenCanvas(965, 300);
    Canvas->SelectTrack(0, -1, -1, true);
    ASSERT_EQ(::SelectedAudioTrack, 1);
    Calls().clear();
    Main->Messages.clear();
  }
  void TearDown() override {
    ShowEditorDialog = savedDialog;
    RenderRangeEffects = savedRender;
    // The VST test leaves a lambda here that refers to its local variable, so it is dropped.
    g_dialog = nullptr;
    EditorTest::TearDown();
  }
  int32_t Slot(int bar, int slot) const { return SongAudio->Track(1)->bars[size_t(bar)]->slots[slot]; }
  // Static so that the captureless AudioAddFx stub can read it.
  static inline bool refuse = false;
  decltype(ShowEditorDialog) savedDialog = nullptr;
  decltype(RenderRangeEffects) savedRender = nullptr;
};

TEST_F(LocalEffectTest, ARangeEndingInsideABarIsRenderedSlotForSlotAsOneStep) {
  Canvas->SetTrackRange(1, 30, 2, 45, true);
  Canvas->ProcessRangeWithBuiltinFx(9);  // the menu's last built-in item
  // The text compared is 12 characters long, so only the first message is checked and later ones
  // are left open.
  EXPECT_EQ(Main->MessagesJoined().substr(0, 12), "0x1512(15,0)");
  EXPECT_EQ(CallsJoined().find("AudioAddFx(1,0x100,null,0,1)"), 0u) << CallsJoined();
  // The temporary effect is removed only after both undo snapshots have been taken.
  EXPECT_NE(CallsJoined().find("AddUndoBefore(1:1) AddUndoAfter(1:1) AudioMoveFx(1,-1,-1)"), std::string::npos)
      << CallsJoined();
  // Positions become fractions of a bar: 30 / 120 = 0.25 and 45 / 120 = 0.375.
  EXPECT_DOUBLE_EQ(g_render.from, 1.25);
  EXPECT_DOUBLE_EQ(g_render.to, 2.375);
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  const tagUndoLite* r = UndoHistory.records[0];
  EXPECT_EQ(r->code, UNDO_LOCAL_EFFECT);
  EXPECT_EQ(r->param1, 1);
  // A position packs the bar in the high word and the slot in the low one, so bar 1, slot 30 is
  // 65566.
  EXPECT_EQ(r->param2, 1 * 65536 + 30);
  EXPECT_EQ(r->param3, 2 * 65536 + 45);
  // The end is exclusive: slots 150 to 284 make 135, the last being bar 2, slot 44.
  const int count = 2 * 120 + 45 - (120 + 30);
  ASSERT_EQ(count, 135);
  const auto* before = static_cast<const int32_t*>(r->before);
  const auto* after = static_cast<const int32_t*>(r->after);
  for (int i = 0; i < count; ++i) {
    const int unit = 120 + 30 + i;
    EXPECT_EQ(before[i], Level(unit / 120, unit % 120)) << i;
    // Rendered adds 0.5 before it truncates, so a product that lands just under a whole number
    // still gives the right slot: 150 / 120.0 gives 50150.
    EXPECT_EQ(after[i], Rendered(unit / 120.0)) << i;
    EXPECT_EQ(Slot(unit / 120, unit % 120), Rendered(unit / 120.0)) << i;
  }
  EXPECT_EQ(Slot(1, 29), Level(1, 29)) << "before the range";
  EXPECT_EQ(Slot(2, 45), Level(2, 45)) << "the range ends before its end position";
  // Undone, the slots before come back; redone, the rendered ones.
  Canvas->UndoRedo(true);
  EXPECT_EQ(Slot(1, 30), Level(1, 30));
  EXPECT_EQ(Slot(2, 44), Level(2, 44));
  Canvas->UndoRedo(false);
  EXPECT_EQ(Slot(1, 30), Rendered(1.25));
  EXPECT_EQ(Slot(2, 44), Rendered(2 + 44 / 120.0));
}

TEST_F(LocalEffectTest, WithoutASelectionTheWholeSongIsRendered) {
  Canvas->SetTrackRange(-1, -1, -1, -1, true);
  Canvas->ProcessAudioRangeFx(3);
  EXPECT_DOUBLE_EQ(g_render.from, 0.0);
  EXPECT_DOUBLE_EQ(g_render.to, 4.0);
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  EXPECT_EQ(UndoHistory.records[0]->param2, 0);
  // The end is bar 4, slot 0, one past the last slot of the four-bar song.
  EXPECT_EQ(UndoHistory.records[0]->param3, 4 * 65536);
  EXPECT_EQ(Slot(3, 119), Rendered(3 + 119 / 120.0));
}

TEST_F(LocalEffectTest, CancelsAndRefusalsLeaveNoRecordAndNoTemporaryEffect) {
  Canvas->SetTrackRange(0, 0, 1, 0, true);
  // The effect dialog cancelled: the temporary effect goes.
  g_dialog = [](TForm*) { return TModalResult(mrCancel); };
  Canvas->ProcessAudioRangeFx(1);
  EXPECT_EQ(CallsJoined().find("AddUndoBefore"), std::string::npos);
  EXPECT_NE(CallsJoined().find("AudioMoveFx(1,-1,-1)"), std::string::npos);
  EXPECT_EQ(g_render.runs, 0);
  // The engine refuses the effect: nothing else happens.
  refuse = true;
  Calls().clear();
  g_dialog = [](TForm*) { return TModalResult(mrOk); };
  Canvas->ProcessAudioRangeFx(1);
  // The whole log is compared: an effect that was never added must not be removed, so no
  // AudioMoveFx follows.
  EXPECT_EQ(CallsJoined(), "AudioAddFx(1,0x1,null,0,1)");
  refuse = false;
  // The render cancelled by the user: the engine's snapshot is dropped, and no message.
  MessageForm = new TMessageForm(Application);
  int boxes = 0;
  // A message box runs its own modal loop, so the idle handler counts it and presses Enter to let
  // the call return. Outside a modal loop it sends no key.
  Application->OnIdle = [&](TObject*) {
    if (Application->ModalLevel() == 0) return;
    ++boxes;
    Application->InjectKeyDown(VK_RETURN);
  };
  g_render.result = mrCancel;
  // Both cancelled runs return mrCancel; the job value decides about the message. 0x8009 stays
  // silent, while -3 below brings up the failure text.
  g_render.job = 0x8009;
  Calls().clear();
  Canvas->ProcessAudioRangeFx(1);
  EXPECT_NE(CallsJoined().find("AddUndoBefore(1:1) CancelAddUndo AudioMoveFx(1,-1,-1)"), std::string::npos)
      << CallsJoined();
  EXPECT_EQ(boxes, 0);
  // A failed render says so.
  g_render.job = -3;
  Canvas->ProcessAudioRangeFx(1);
  EXPECT_GT(boxes, 0);
  EXPECT_EQ(MessageForm->m_lblMessage->Caption(), u"局部音效处理未成功!");
  // The handler refers to the local counter and must go before the test ends.
  Application->OnIdle = nullptr;
  delete MessageForm;
  MessageForm = nullptr;
  EXPECT_TRUE(UndoHistory.records.empty());
  EXPECT_EQ(Slot(0, 5), Level(0, 5));
}

TEST_F(LocalEffectTest, AVstEffectWithEntriesRendersTheChosenOne) {
  VstPluginRecord shell{};
  std::strcpy(shell.name, "Shell");
  for (auto [name, number] : {std::pair{"Hall", 0x4861}, std::pair{"Plate", 0x506C}}) {
    VstProgramEntry e{};
    std::strcpy(e.name, name);
    e.number = number;
    shell.programs.push_back(e);
  }
  // The list holds a pointer to a local record, which is why it is cleared at the end of the test.
  VstEffectList = {&shell};
  ::MM_ShowVSTEditor = [](HWND, HWND, int* w, int* h, int, int, const void*) {
    if (w) *w = -1;
    if (h) *h = -1;
    return 0;
  };
  Canvas->SetTrackRange(0, 0, 1, 0, true);
  g_dialog = [](TForm* f) {
    if (auto* choice = dynamic_cast<TVSTPluginForm*>(f)) return TModalResult(mrCancel);
    return TModalResult(mrOk);
  };
  Canvas->ProcessRangeWithVstFx(0);
  EXPECT_TRUE(Calls().empty()) << "the entry dialog cancelled: " << CallsJoined();
  // Becomes 1 only if the effect dialog is shown, which proves that it follows the entry dialog.
  int program = -2;
  g_dialog = [&](TForm* f) {
    if (auto* choice = dynamic_cast<TVSTPluginForm*>(f)) {
      // Row 1 is Plate, whose number 0x506C is the 20588 expected in the engine call.
      choice->ItemClick(choice->List, 1);
      return TModalResult(mrOk);
    }
    if (dynamic_cast<TAudioFxForm*>(f)) program = 1;
    return TModalResult(mrOk);
  };
  Canvas->ProcessRangeWithVstFx(0);
  EXPECT_EQ(CallsJoined().find("AudioAddFx(1,0x10000,vst,20588,1)"), 0u) << CallsJoined();
  EXPECT_EQ(program, 1);
  EXPECT_EQ(UndoHistory.records.size(), 1u);
  VstEffectList.clear();
}

}  // namespace
