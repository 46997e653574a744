// The effect chain of the track panel's audio track with the real engine (its calls noted on
// their way to it): adding, editing, switching, deleting and moving effects keep the engine's
// chain, the model's and the list's rows in step, and their undo steps replay them.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "AudioFxFormUnit.h"
#include "Bindings.h"
#include "EditorFixture.h"
#include "Fxdef.h"
#include "Instruments.h"
#include "MenuUnit.h"
#include "MessageFormUnit.h"
#include "Messages.h"
#include "Module.h"
#include "VSTPluginFormUnit.h"

using namespace model;

namespace {

PFN_MM_AudioAddFx g_add;
PFN_MM_AudioMoveFx g_move;
PFN_MM_AudioSetFxParam g_set;

std::string Values(const float* v, int count) {
  if (v == reinterpret_cast<const float*>(1)) return "on";
  if (!v) return "null";
  std::string s;
  for (int i = 0; i < count; ++i) s += Format(i ? " %g" : "%g", double(v[i]));
  return s.empty() ? "values" : s;
}

class TrackEffectTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    char tmpl[] = "/tmp/hm-effects-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    home = tmpl;
    std::filesystem::create_directories(home + "/data");
    const char* bin = getenv("HARMORA_BIN");
    bindir = bin ? bin : ".";
    engine = hm::LoadModule((bindir + "/Audiomotor.so").c_str());
    ASSERT_TRUE(engine);
    ASSERT_EQ(BindEngineApi(engine), 0);
    ASSERT_EQ(::MM_InitialObjects(Main->Handle(), (home + "/data").c_str()), 0);
    g_add = ::MM_AudioAddFx;
    g_get = ::MM_AudioGetFxParam;
    g_move = ::MM_AudioMoveFx;
    g_set = ::MM_AudioSetFxParam;
    ::MM_AudioAddFx = [](int track, int kind, const void* record, int program, int temporary) {
      Calls().push_back(Format("Add(%d,%d)", track, kind));
      return g_add(track, kind, record, program, temporary);
    };
    ::MM_AudioMoveFx = [](int track, int from, int to) {
      Calls().push_back(Format("Move(%d,%d,%d)", track, from, to));
      return g_move(track, from, to);
    };
    ::MM_AudioSetFxParam = [](int track, int index, const float* v, int count) {
      Calls().push_back(Format("Set(%d,%d,", track, index) + Values(v, count) + Format(",%d)", count));
      return g_set(track, index, v, count);
    };
    MessageForm = new TMessageForm(Application);
    PopupMenuPanel = new TMenuPanel(Main, 0);
    PopupMenuPanel->SetParent(Main);
    Tracks->SetBounds(1100, 450, 280, 340);
    Tracks->Show();
    Tracks->HandleNeeded();
    Tracks->ShowTrack(TRACK_KIND_AUDIO, 0);
    Application->ProcessMessages();
    Calls().clear();
  }
  void TearDown() override {
    TTrackPanel::ChooseProgram = nullptr;
    delete PopupMenuPanel;
    PopupMenuPanel = nullptr;
    delete MessageForm;
    MessageForm = nullptr;
    for (VstPluginRecord* v : VstEffectList) delete v;
    VstEffectList.clear();
    EditorTest::TearDown();
    if (::MM_DestroyObjects) ::MM_DestroyObjects();
    BindEngineApi(nullptr);
    hm::FreeModule(engine);
    InstallEngineStandIns();
    std::error_code e;
    std::filesystem::remove_all(home, e);
  }

  // Runs `run`; each modal form shown meanwhile is handed once to act.
  void WhileModal(const std::function<void()>& run, const std::function<void(TCustomForm*)>& act) {
    std::vector<TCustomForm*> seen;
    TNotifyEvent before = Application->OnIdle;
    Application->OnIdle = [&](TObject*) {
      if (Application->ModalLevel() == 0) return;
      for (TWinControl* w : Application->TopWindows()) {
        auto* f = dynamic_cast<TCustomForm*>(w);
        if (!f || !f->Visible() || std::find(seen.begin(), seen.end(), f) != seen.end()) continue;
        seen.push_back(f);
        act(f);
        break;
      }
    };
    run();
    Application->OnIdle = before;
    modalSeen = seen.size();
  }
  void ClickAt(TControl* c) {
    TPoint p = c->ClientToScreen(TPoint(c->Width() / 2, c->Height() / 2));
    Application->AdvanceTime(1000);
    Application->InjectMouseMove(p.X, p.Y);
    Application->InjectMouseDown(mbLeft, p.X, p.Y);
    Application->InjectMouseUp(mbLeft, p.X, p.Y);
  }
  // The effect dialog's answer: its power button pressed first when toggle, then OK or Cancel.
  std::function<void(TCustomForm*)> Dialog(bool ok, bool toggle = false) {
    return [this, ok, toggle](TCustomForm* f) {
      auto* d = dynamic_cast<TAudioFxForm*>(f);
      ASSERT_TRUE(d) << "not the effect dialog";
      if (toggle) ClickAt(d->m_btnPowerOn->Visible() ? d->m_btnPowerOn : d->m_btnPowerOff);
      ClickAt(ok ? d->m_btnOk : d->m_btnCancel);
    };
  }
  static std::function<void(TCustomForm*)> Key(WORD key) {
    return [key](TCustomForm*) {
      Application->InjectKeyDown(key);
      Application->InjectKeyUp(key);
    };
  }
  void Add(int kind, bool ok = true, bool toggle = false) {
    WhileModal([&] { Tracks->AddEffect(kind); }, Dialog(ok, toggle));
  }
  std::vector<tagAudioFx*>& ModelChain() { return SongAudio->Track(0)->effects; }
  // The engine's chain: each effect's value count and first value.
  static std::string EngineChain() {
    std::string s;
    for (int i = 0;; ++i) {
      const int n = g_get(0, i, nullptr, 0);
      if (n < 0) break;
      float v[64] = {};
      if (n > 0) g_get(0, i, v, std::min(n, 64));
      s += Format(s.empty() ? "%d:%g" : " %d:%g", n, double(v[0]));
    }
    return s;
  }
  // The model's chain the same way, with "off" for an effect switched off.
  std::string ModelChainText() {
    std::string s;
    for (const tagAudioFx* fx : ModelChain())
      s += Format(s.empty() ? "%d:%g%s" : " %d:%g%s", fx->paramCount, fx->params ? double(fx->params[0]) : 0.0,
                  fx->off ? "off" : "");
    return s;
  }
  std::string Rows() {
    std::string s;
    for (int i = 0; i < Tracks->EffectList->ItemCount(); ++i) {
      const tagDataInfo* d = Tracks->EffectList->Item(i);
      s += (s.empty() ? "" : "|") + vcl::ToUtf8(d->Caption) + (d->On ? "" : "(off)");
    }
    return s;
  }
  static std::string Records() {
    std::string s;
    for (int i = 0; i < UndoHistory.cursor; ++i) {
      const tagUndoLite* r = UndoHistory.records[size_t(i)];
      s += Format("%s0x%x(%d,%d)", s.empty() ? "" : " ", r->code, r->param2, r->param3);
    }
    return s;
  }
  // Three effects of different kinds whose values differ: echo, reverb, chorus.
  void AddThree() {
    for (int kind : {EFFECT_KIND_ECHO, EFFECT_KIND_REVERB, EFFECT_KIND_CHORUS}) Add(kind);
    ASSERT_EQ(ModelChain().size(), 3u);
  }
  // The engine's and the model's chains agree, effect by effect.
  void ExpectInStep() {
    std::string model;
    for (const tagAudioFx* fx : ModelChain())
      model += Format(model.empty() ? "%d:%g" : " %d:%g", fx->paramCount, fx->params ? double(fx->params[0]) : 0.0);
    EXPECT_EQ(EngineChain(), model);
    EXPECT_EQ(Tracks->EffectList->ItemCount(), int(ModelChain().size()));
  }
  VstPluginRecord* AddPlugin(const std::string& path, int programs) {
    auto* v = new VstPluginRecord{};
    std::snprintf(v->path, sizeof v->path, "%s", path.c_str());
    std::snprintf(v->name, sizeof v->name, "kit");
    for (int i = 0; i < programs; ++i) {
      VstProgramEntry e{};
      std::snprintf(e.name, sizeof e.name, "Entry %d", i);
      e.number = i;
      v->programs.push_back(e);
    }
    VstEffectList.push_back(v);
    return v;
  }

  static inline PFN_MM_AudioGetFxParam g_get = nullptr;
  std::string home, bindir;
  hm::ModuleHandle engine = nullptr;
  size_t modalSeen = 0;
};

TEST_F(TrackEffectTest, AddingAndCancelling) {
  Add(EFFECT_KIND_REVERB);
  EXPECT_EQ(Calls().front(), "Add(0,3)");
  EXPECT_EQ(Rows(), "混响");
  EXPECT_EQ(Tracks->EffectList->IndSel, 0);
  EXPECT_EQ(Records(), "0x70(-1,0)");
  ExpectInStep();
  const tagAudioFx* copy = static_cast<const tagAudioFx*>(UndoHistory.records[0]->after);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, ModelChain()[0]);
  EXPECT_EQ(copy->paramCount, ModelChain()[0]->paramCount);
  // Cancelled: the engine's effect of the preview goes, nothing else happens.
  Calls().clear();
  Add(EFFECT_KIND_ECHO, false);
  EXPECT_EQ(Calls().back(), "Move(0,1,-1)");
  EXPECT_EQ(Rows(), "混响");
  EXPECT_EQ(Records(), "0x70(-1,0)");
  ExpectInStep();
  // Switched off in the dialog and then OK: the record and the row say off.
  Add(EFFECT_KIND_CHORUS, true, true);
  EXPECT_EQ(Rows(), "混响|合唱(off)");
  EXPECT_EQ(ModelChain()[1]->off, 1);
}

TEST_F(TrackEffectTest, APluginWhoseChooserIsCancelledCallsNoEngine) {
  AddPlugin(bindir + "/../tests/kit/kit_gain.so", 2);
  int asked = 0;
  TTrackPanel::ChooseProgram = [&](const VstPluginRecord*) { return ++asked, -1; };
  Tracks->AddEffect(EFFECT_KIND_VST + 0);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(CallsJoined(), "");
  EXPECT_TRUE(ModelChain().empty());
  EXPECT_EQ(UndoHistory.cursor, 0);
  // The program's own chooser, cancelled.
  TTrackPanel::ChooseProgram = nullptr;
  WhileModal([&] { Tracks->AddEffect(EFFECT_KIND_VST + 0); },
             [this](TCustomForm* f) {
               auto* chooser = dynamic_cast<TVSTPluginForm*>(f);
               ASSERT_TRUE(chooser);
               ClickAt(chooser->m_btnCancel);
             });
  EXPECT_EQ(modalSeen, 1u);
  EXPECT_EQ(CallsJoined(), "");
  EXPECT_TRUE(ModelChain().empty());
}

TEST_F(TrackEffectTest, DeleteAsksAndMoveLandsBeforeTheInsertionPlace) {
  AddThree();
  UndoHistory.Clear();
  const std::string three = ModelChainText();
  // No: nothing changes.
  WhileModal([&] { EXPECT_FALSE(Tracks->DoLstItemDelete(1, -1)); }, Key('N'));
  EXPECT_EQ(modalSeen, 1u);
  EXPECT_EQ(ModelChainText(), three);
  EXPECT_EQ(UndoHistory.cursor, 0);
  // Row 1 dragged past the last row lands at 2; onto its own place it records nothing.
  EXPECT_FALSE(Tracks->DoLstItemMovEnd(1, 2));
  EXPECT_EQ(UndoHistory.cursor, 0);
  Calls().clear();
  EXPECT_TRUE(Tracks->DoLstItemMovEnd(1, 3));
  EXPECT_EQ(CallsJoined(), "Move(0,1,2)");
  EXPECT_EQ(Records(), "0x72(1,2)");
  Tracks->EffectList->MoveItem(1, 2);  // as the list does after the answer
  EXPECT_EQ(Rows(), "回声|合唱|混响");
  ExpectInStep();
  // Yes: the middle effect goes from the engine and the chain, into the record.
  tagAudioFx* middle = ModelChain()[1];
  WhileModal([&] { EXPECT_TRUE(Tracks->DoLstItemDelete(1, -1)); }, Key(VK_RETURN));
  Tracks->EffectList->DeleteItem(1, true);
  EXPECT_EQ(Records(), "0x72(1,2) 0x71(1,-1)");
  EXPECT_EQ(UndoHistory.records[1]->before, middle);
  EXPECT_EQ(Rows(), "回声|混响");
  ExpectInStep();
}

TEST_F(TrackEffectTest, SwitchingRecordsOneStepOrNone) {
  Add(EFFECT_KIND_REVERB);
  UndoHistory.Clear();
  const int preset = ModelChain()[0]->preset;
  // Off and on again through the row's toggle: no record.
  Tracks->DoLstItemStateChange(0, false);
  Tracks->DoLstItemStateChange(0, true);
  EXPECT_EQ(UndoHistory.cursor, 0);
  EXPECT_EQ(ModelChain()[0]->off, 0);
  Calls().clear();
  Tracks->DoLstItemStateChange(0, false);
  EXPECT_EQ(CallsJoined(), "Set(0,0,null,0)");
  ASSERT_EQ(UndoHistory.cursor, 1);
  const tagUndoLite* r = UndoHistory.records[0];
  EXPECT_EQ(r->code, UNDO_SET_EFFECT_PARAMS);
  EXPECT_EQ(r->param2, preset);
  EXPECT_EQ(r->param3, preset + 65536);
  EXPECT_EQ(r->amend1, 0);
  EXPECT_EQ(r->param1, 1 | 0 << 16);
}

TEST_F(TrackEffectTest, EditingRecordsOnlyAChangeAndACancelPutsTheEngineBack) {
  Add(EFFECT_KIND_REVERB);
  UndoHistory.Clear();
  // OK without a change.
  WhileModal([&] { Tracks->EditEffect(0); }, Dialog(true));
  EXPECT_EQ(UndoHistory.cursor, 0);
  // Switched off in the dialog and cancelled: the engine gets the record's state (on) back.
  Calls().clear();
  WhileModal([&] { Tracks->EditEffect(0); }, Dialog(false, true));
  EXPECT_EQ(UndoHistory.cursor, 0);
  EXPECT_EQ(ModelChain()[0]->off, 0);
  ASSERT_FALSE(Calls().empty());
  EXPECT_EQ(Calls().back(), "Set(0,0," + Values(ModelChain()[0]->params, ModelChain()[0]->paramCount) +
                                Format(",%d)", ModelChain()[0]->paramCount));
  // The same for an effect that is off: switched on and cancelled, it is off again.
  Tracks->DoLstItemStateChange(0, false);
  Calls().clear();
  WhileModal([&] { Tracks->EditEffect(0); }, Dialog(false, true));
  EXPECT_EQ(Calls().back(), "Set(0,0,null,0)");
  // Switched on with OK: the row on, and the switch-off before is taken back with its record.
  ASSERT_EQ(UndoHistory.cursor, 1);
  WhileModal([&] { Tracks->EditEffect(0); }, Dialog(true, true));
  EXPECT_EQ(Rows(), "混响");
  EXPECT_EQ(ModelChain()[0]->off, 0);
  EXPECT_EQ(UndoHistory.cursor, 0);
}

TEST_F(TrackEffectTest, DisplayNamesAndTheAddMenu) {
  struct Case {
    const char* path;
    int preset;
    const char* name;
  } cases[] = {
      {"/home/u/VSTPlugins/Tape Echo.so", -1, "Tape Echo"},
      {"/home/u/my.plugins/NoExtension", -1, "NoExtension"},
      {"C:\\Plugins\\Old.Reverb.dll", -1, "Old.Reverb"},
      {"/x/Bank.so", 1, "Entry 1"},
  };
  for (const Case& c : cases) {
    AddPlugin(c.path, 2);
    tagAudioFx fx{EFFECT_KIND_VST + int(VstEffectList.size()) - 1, c.preset, 0, 0, nullptr};
    EXPECT_EQ(vcl::ToUtf8(TTrackPanel::EffectDisplayName(fx)), c.name) << c.path;
  }
  tagAudioFx pitch{EFFECT_KIND_PITCH_SHIFT, 0, 0, 0, nullptr};
  EXPECT_EQ(vcl::ToUtf8(TTrackPanel::EffectDisplayName(pitch)), "变调");
  // The menu: nine built-in kinds (no pitch shift), the plug-ins with " ..." for programs.
  VstEffectList.back()->programs.clear();
  Tracks->AddEffectClick(nullptr);
  const std::vector<CMenuItem*>* items = PopupMenuPanel->Items();
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0]->m_caption, u"Fx音效");
  ASSERT_EQ((*items)[0]->m_subItems.size(), 9u);
  EXPECT_EQ((*items)[0]->m_subItems[0]->m_caption, u"回声");
  EXPECT_EQ((*items)[0]->m_subItems[8]->m_caption, u"移相");
  for (const CMenuItem* sub : (*items)[0]->m_subItems) EXPECT_NE(sub->m_tag, EFFECT_KIND_PITCH_SHIFT);
  EXPECT_TRUE((*items)[1]->m_enabled);
  ASSERT_EQ((*items)[1]->m_subItems.size(), 4u);
  EXPECT_EQ((*items)[1]->m_subItems[0]->m_caption, u"Tape Echo ...");
  EXPECT_EQ((*items)[1]->m_subItems[3]->m_caption, u"Bank");
  // A chosen item posts the request to the panel, which stops the song first.
  (*items)[0]->m_subItems[3]->OnClick(3);
  Main->Messages.clear();
  WhileModal([&] { Application->ProcessMessages(); }, Dialog(false));
  EXPECT_EQ(Main->MessagesJoined(), "0x1512(15,0)");
  EXPECT_EQ(Calls().front(), "Add(0,3)");
  PopupMenuPanel->Hide();
  for (VstPluginRecord* v : VstEffectList) delete v;
  VstEffectList.clear();
  Tracks->AddEffectClick(nullptr);
  EXPECT_FALSE((*PopupMenuPanel->Items())[1]->m_enabled);
  PopupMenuPanel->Hide();
}

TEST_F(TrackEffectTest, AddUndoneRedoneAndUndoneAgain) {
  Add(EFFECT_KIND_ECHO);
  Add(EFFECT_KIND_REVERB, true, true);
  const std::string both = ModelChainText();
  Tracks->UndoRedo(true);
  EXPECT_EQ(Rows(), "回声");
  ExpectInStep();
  Tracks->UndoRedo(false);
  EXPECT_EQ(ModelChainText(), both);
  EXPECT_EQ(Rows(), "回声|混响(off)");
  ExpectInStep();
  Tracks->UndoRedo(true);
  EXPECT_EQ(Rows(), "回声");
  ExpectInStep();
  EXPECT_EQ(UndoHistory.cursor, 1);
}

TEST_F(TrackEffectTest, UndoingTheDeleteOfTheMiddleKeepsTheEngineInOrder) {
  AddThree();
  const std::string three = ModelChainText();
  WhileModal([&] { Tracks->DoLstItemDelete(1, -1); }, Key(VK_RETURN));
  Tracks->EffectList->DeleteItem(1, true);
  Calls().clear();
  Tracks->UndoRedo(true);
  EXPECT_EQ(Calls()[0], "Add(0,3)");
  EXPECT_EQ(Calls()[1], "Move(0,2,1)");
  EXPECT_EQ(ModelChainText(), three);
  EXPECT_EQ(Rows(), "回声|混响|合唱");
  ExpectInStep();
  // A move from 0 to 2, undone.
  EXPECT_TRUE(Tracks->DoLstItemMovEnd(0, 3));
  Tracks->EffectList->MoveItem(0, 2);
  EXPECT_EQ(Rows(), "混响|合唱|回声");
  Tracks->UndoRedo(true);
  EXPECT_EQ(Rows(), "回声|混响|合唱");
  EXPECT_EQ(ModelChainText(), three);
  ExpectInStep();
}

TEST_F(TrackEffectTest, UndoingAnEditOpensTheDialogAndASwitchDoesNot) {
  Add(EFFECT_KIND_REVERB);
  Tracks->DoLstItemStateChange(0, false);
  WhileModal([&] { Tracks->UndoRedo(true); }, Dialog(false));
  EXPECT_EQ(modalSeen, 0u);
  EXPECT_EQ(Rows(), "混响");
  // A record with values: its undo puts them back and opens the dialog on the effect.
  tagAudioFx* fx = ModelChain()[0];
  std::vector<float> old(fx->params, fx->params + fx->paramCount);
  auto* before = static_cast<float*>(NewUndoRecord(sizeof(float) * old.size()));
  auto* after = static_cast<float*>(NewUndoRecord(sizeof(float) * old.size()));
  std::copy(old.begin(), old.end(), before);
  std::copy(old.begin(), old.end(), after);
  after[0] = before[0] + 1;
  fx->params[0] = after[0];
  UndoHistory.Truncate(UndoHistory.cursor);
  Tracks->PushEffectUndo(0, fx->preset, fx->preset, before, after);
  WhileModal([&] { Tracks->UndoRedo(true); }, Dialog(false));
  EXPECT_EQ(modalSeen, 1u);
  EXPECT_EQ(fx->params[0], old[0]);
  ExpectInStep();
}

// After a refused re-add the chain is shorter than the later records expect: those steps
// only move the cursor.
TEST_F(TrackEffectTest, AfterARefusedReAddLaterStepsTouchNothing) {
  const std::string copy = home + "/Gain.so";
  std::filesystem::copy_file(bindir + "/../tests/kit/kit_gain.so", copy);
  AddPlugin(copy, 0);
  Add(EFFECT_KIND_VST + 0);
  ASSERT_EQ(ModelChain().size(), 1u) << CallsJoined();
  Tracks->DoLstItemStateChange(0, false);
  ASSERT_EQ(UndoHistory.cursor, 2);
  Tracks->UndoRedo(true);
  Tracks->UndoRedo(true);
  EXPECT_TRUE(ModelChain().empty());
  // Gone from the disk and so from the program's list, as after the next scan.
  std::filesystem::remove(copy);
  delete VstEffectList[0];
  VstEffectList.clear();
  Calls().clear();
  Tracks->UndoRedo(false);
  Tracks->UndoRedo(false);
  EXPECT_EQ(UndoHistory.cursor, 2);
  EXPECT_EQ(CallsJoined(), "");
  EXPECT_TRUE(ModelChain().empty());
  EXPECT_EQ(Rows(), "");
  Tracks->UndoRedo(true);
  Tracks->UndoRedo(true);
  EXPECT_EQ(UndoHistory.cursor, 0);
  EXPECT_EQ(CallsJoined(), "");
}

}  // namespace
