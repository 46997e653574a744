// The plug-in dialogs through the layer's input path: the folder dialog of the VST folders (its
// chooser answered by the test), the plug-in entry choice and the VST instrument window.
#include "Dialogs.h"
#include "EditorFixture.h"
#include "Settings.h"
#include "UserFolders.h"
#include "VSTPathFormUnit.h"
#include "VSTPluginFormUnit.h"
#include "VSTiFormUnit.h"
#include <cstring>

namespace {

// Drives three plug-in forms with injected clicks and keys and checks their fields, sizes and
// answers. The two fixtures run EditorTest::SetUp first, then replace global state: the folder
// settings in one, the instrument list and the engine's functions in the other. A test shows its
// form without a modal loop and pumps messages, so it can read ModalResult itself. The fake engine
// functions append a line of text to Calls(), and the instrument tests compare that log in order.
// TearDown deletes the form before it resets the globals and calls EditorTest::TearDown.
class VSTPathTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    savedProgram = ::ProgramFolder;
    ::ProgramFolder = u"/opt/harmora/";
    ::VSTPluginsPath.clear();
    ::VSTiPluginsPath.clear();
  }
  void TearDown() override {
    vcl::SetFolderChooser(nullptr);
    // Null when a test opened nothing, which delete accepts. A test that opens a second form must
    // delete the first itself, since Open overwrites the pointer.
    delete Form;
    ::ProgramFolder = savedProgram;
    ::VSTPluginsPath.clear();
    ::VSTiPluginsPath.clear();
    EditorTest::TearDown();
  }
  void Open(bool firstStart) {
    Form = new TVSTPathForm(nullptr, firstStart);
    Form->Show();
    Application->ProcessMessages();
  }
  TVSTPathForm* Form = nullptr;
  UnicodeString savedProgram;
};

TEST_F(VSTPathTest, EmptySettingsShowTheProgramsVSTPluginsFolder) {
  Open(false);
  EXPECT_EQ(Form->Caption(), u"VST 路径设置");
  EXPECT_EQ(Form->Width(), 410);
  EXPECT_EQ(Form->Height(), 230);
  // Empty settings fall back to ProgramFolder plus "VSTPlugins/", the same folder for both fields.
  EXPECT_EQ(Form->m_editVST->GetText(), u"/opt/harmora/VSTPlugins/");
  EXPECT_EQ(Form->m_editVSTi->GetText(), u"/opt/harmora/VSTPlugins/");
  EXPECT_TRUE(Form->m_lblMessage->Visible());
  EXPECT_FALSE(Form->m_ckHide->Visible());
}

TEST_F(VSTPathTest, TheSettingsShowAndTheFirstStartOffersToHideTheHint) {
  ::VSTPluginsPath = u"/fx";
  ::VSTiPluginsPath = u"/instruments";
  // The settings are written before the form is built, because SetUp has just cleared them and the
  // fields are read straight after Open.
  Open(true);
  EXPECT_EQ(Form->m_editVST->GetText(), u"/fx");
  EXPECT_EQ(Form->m_editVSTi->GetText(), u"/instruments");
  EXPECT_FALSE(Form->m_lblMessage->Visible());
  EXPECT_TRUE(Form->m_ckHide->Visible());
  ClickControl(Form->m_ckHide);
  EXPECT_TRUE(Form->HideChecked());
}

TEST_F(VSTPathTest, BrowseStartsInTheFieldsFolderAndACancelKeepsIt) {
  // Static, so the lambda can use them without captures. They outlive the test, hence the clear()
  // before use.
  static std::vector<std::string> seen;
  static bool pick;
  seen.clear();
  vcl::SetFolderChooser([](TWinControl* owner, const UnicodeString& title, const UnicodeString& start, UnicodeString& out) {
    seen.push_back(vcl::ToUtf8(title) + "|" + vcl::ToUtf8(start) + "|" + (owner ? vcl::ToUtf8(owner->ClassName()) : ""));
    // A cancel returns false and leaves out untouched, so the field must keep its old text.
    if (pick) out = u"/chosen/vsti";
    return pick;
  });
  Open(false);
  pick = true;
  ClickControl(Form->m_btnVSTiPath);
  EXPECT_EQ(Form->m_editVSTi->GetText(), u"/chosen/vsti");
  EXPECT_EQ(Form->m_editVST->GetText(), u"/opt/harmora/VSTPlugins/");
  pick = false;
  ClickControl(Form->m_btnVSTPath);
  EXPECT_EQ(Form->m_editVST->GetText(), u"/opt/harmora/VSTPlugins/");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "请选择文件路径|/opt/harmora/VSTPlugins/|TVSTPathForm");
  // The VST field still starts at the default: the first pick changed the VSTi field alone.
  EXPECT_EQ(seen[1], "请选择文件路径|/opt/harmora/VSTPlugins/|TVSTPathForm");
  // A field's text longer than a path buffer starts the dialog on its first 259 characters.
  Form->m_editVST->SetText(UnicodeString(300, u'a'));
  ClickControl(Form->m_btnVSTPath);
  ASSERT_EQ(seen.size(), 3u);
  // The letter a is one byte in UTF-8, so 300 characters cut to 259 add exactly 259 bytes between
  // the title and the class name.
  EXPECT_EQ(seen[2].size(), std::string("请选择文件路径|").size() + 259 + std::string("|TVSTPathForm").size());
}

TEST_F(VSTPathTest, OkHandsBothFoldersAndCancelAnswersNo) {
  Open(false);
  Form->m_editVST->SetText(u"/a");
  ClickControl(Form->m_BtnSure);
  EXPECT_EQ(Form->ModalResult(), mrOk);
  EXPECT_EQ(Form->VSTFolder, u"/a");
  // This field was never edited, so OK hands over the default it displayed.
  EXPECT_EQ(Form->VSTiFolder, u"/opt/harmora/VSTPlugins/");
  delete Form;
  Form = nullptr;
  Open(false);
  ClickControl(Form->m_BtnCancel);
  EXPECT_EQ(Form->ModalResult(), mrNo);
  // The result stays empty on a cancel although the field showed the default folder.
  EXPECT_EQ(Form->VSTFolder, u"");
}

TEST_F(VSTPathTest, EnterAnswersOkWithTheFoldersAndEscapeNo) {
  Open(true);
  Form->m_editVSTi->SetText(u"/b");
  Application->InjectKeyDown(VK_RETURN);
  Application->ProcessMessages();
  EXPECT_EQ(Form->ModalResult(), mrOk);
  EXPECT_EQ(Form->VSTiFolder, u"/b");
  delete Form;
  Form = nullptr;
  Open(true);
  Application->InjectKeyDown(VK_ESCAPE);
  Application->ProcessMessages();
  EXPECT_EQ(Form->ModalResult(), mrNo);
  EXPECT_EQ(Form->VSTFolder, u"");
}

// Builds a plug-in record with one program entry for each name and number pair. The caller owns
// the result.
VstPluginRecord* ShellPlugin(std::vector<std::pair<std::string, int>> entries) {
  auto* p = new VstPluginRecord{};
  std::strcpy(p->path, "/vst/shell.so");
  std::strcpy(p->name, "Shell");
  for (const auto& [name, value] : entries) {
    VstProgramEntry e{};
    // The copy is capped at the field's size and adds no terminator. Shorter names end in the
    // zeros of e{}, while a name that fills the field has none, so readers must stop at its size.
    std::memcpy(e.name, name.data(), std::min(name.size(), sizeof e.name));
    e.number = value;
    p->programs.push_back(e);
  }
  return p;
}

TEST_F(EditorTest, ThePluginEntryDialogTakesTheClickedEntry) {
  // The form gets a raw pointer, so the record has to outlive it; f is deleted before plugin goes
  // out of scope.
  std::unique_ptr<VstPluginRecord> plugin(ShellPlugin({{"Hall", 0x4861}, {"Plate", 0x506C}, {std::string(64, 'x'), 3}}));
  auto* f = new TVSTPluginForm(nullptr, plugin.get());
  f->Show();
  Application->ProcessMessages();
  EXPECT_EQ(f->Caption(), u"选择插件");
  EXPECT_EQ(f->Width(), 372);
  EXPECT_EQ(f->Height(), 338);
  ASSERT_EQ(f->List->ItemsCount(), 3);
  EXPECT_EQ(f->List->GetItem(1)->Caption, u"Plate");
  // The tag carries the entry's own number, not its place in the list.
  EXPECT_EQ(f->List->GetItem(1)->Tag, 0x506C);
  EXPECT_EQ(f->List->GetItem(2)->Caption, UnicodeString(64, u'x')) << "a name filling its field";
  EXPECT_FALSE(f->m_btnOk->Enabled());
  EXPECT_EQ(f->ChosenIndex(), -1);
  ClickControl(f->m_btnOk);
  EXPECT_EQ(f->ModalResult(), mrNone) << "OK is off until an entry is clicked";
  // The y offset is 2 + 20 + 10 = 32: past the top edge and one 20-pixel row, then halfway into
  // the second, which gives index 1.
  TPoint p = f->List->ClientToScreen(TPoint(30, 2 + 20 + 10));
  Application->InjectMouseMove(p.X, p.Y);
  Application->InjectMouseDown(mbLeft, p.X, p.Y);
  Application->InjectMouseUp(mbLeft, p.X, p.Y);
  Application->ProcessMessages();
  Pause();
  EXPECT_EQ(f->ChosenIndex(), 1);
  EXPECT_TRUE(f->m_btnOk->Enabled());
  ClickControl(f->m_btnOk);
  EXPECT_EQ(f->ModalResult(), mrOk);
  delete f;
}

}  // namespace

namespace {

// What the fake MM_ShowVSTEditor answers. It is global because that lambda captures nothing; a
// test sets it before building the form.
struct EditorAnswer {
  int result, width, height;
} g_editor;
// Grows with each start of the fake timer and is not reset between tests. Tick sends the latest
// value.
unsigned g_timerId;

class VSTiTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // A result of -1 stands for a plug-in without an editor, the default for these tests.
    g_editor = {-1, 0, 0};
    ::MM_ShowVSTEditor = [](HWND form, HWND host, int* w, int* h, int track, int index, const void* record) {
      Calls().push_back(Format("ShowEditor(%s,%d,%d,%s)", form ? "form" : "0", track, index, record ? "record" : "null"));
      (void)host;
      if (w) *w = g_editor.width;
      if (h) *h = g_editor.height;
      return g_editor.result;
    };
    ::MM_PlayDemo = [](HWND, double start, int channel, int program, int id, const void*) {
      Calls().push_back(Format("PlayDemo(%g,%d,%d,0x%X)", start, channel, program, id));
      return 0;
    };
    ::MM_ChangeDemoParam = [](int channel, int unused) {
      Calls().push_back(Format("ChangeDemo(%d,%d)", channel, unused));
      return 0;
    };
    ::MM_Stop = [] {
      Calls().push_back("Stop");
      return 0;
    };
    savedTimer = TVSTiForm::MediaTimer;
    // This timer never fires by itself; time passes only through Tick, which keeps the slider
    // positions exact.
    TVSTiForm::MediaTimer = [](bool start, unsigned* id, unsigned*, HWND, unsigned period) {
      Calls().push_back(start ? Format("Timer(%u)", period) : "TimerOff");
      *id = start ? ++g_timerId : 0;
    };
    plugin = VstPluginRecord{};
    std::strcpy(plugin.name, "Kit Synth");
    // The list holds a pointer to a fixture member, so TearDown must empty it before the fixture
    // is destroyed.
    VstInstrumentList.push_back(&plugin);
    ::SongTempo = 120;
    ::BarBeats = 4;
  }
  void TearDown() override {
    delete Form;
    VstInstrumentList.clear();
    TVSTiForm::MediaTimer = savedTimer;
    ::SongTempo = 75;
    EditorTest::TearDown();
  }
  // start and length count bars, and channel is zero-based. The log is cleared at the end, so
  // tests that check the ShowEditor call build the form by hand instead.
  void Open(int start = 2, int length = 4, uint8_t channel = 3) {
    Form = new TVSTiForm(nullptr, 0x80, channel, start, length);
    Form->Show();
    Application->ProcessMessages();
    Calls().clear();
  }
  void Tick(int n) {
    // Perform calls the form's handler directly, so n ticks are finished on return without pumping
    // messages.
    for (int i = 0; i < n; ++i) Form->Perform(UM_MEDIA_TIMER, WPARAM(g_timerId), 0);
  }
  TVSTiForm* Form = nullptr;
  VstPluginRecord plugin;
  void (*savedTimer)(bool, unsigned*, unsigned*, HWND, unsigned) = nullptr;
};

TEST_F(VSTiTest, WithoutAnEditorTheFormKeepsItsSizeAndSaysSo) {
  Form = new TVSTiForm(nullptr, 0x80, 3, 2, 4);
  Form->Show();
  Application->ProcessMessages();
  EXPECT_EQ(CallsJoined(), "ShowEditor(form,-1,128,record)");
  EXPECT_EQ(Form->Caption(), u"VSTi设置 - Kit Synth");
  EXPECT_EQ(Form->m_BKGPanel->Caption(), u"VSTi设置 - Kit Synth");
  EXPECT_TRUE(Form->m_lblNoEditor->Visible());
  EXPECT_FALSE(Form->EditorShown());
  EXPECT_EQ(Form->Width(), 406);
  EXPECT_EQ(Form->Height(), 238);
  EXPECT_EQ(Form->m_cbChannel->GetDefaultItem(), 3);
  // Channels count from 0 inside and from 1 on screen: item 3 reads "4".
  EXPECT_EQ(Form->m_cbChannel->Text(), u"4");
  Calls().clear();
  Form->Close();
  EXPECT_EQ(CallsJoined(), "") << "no editor to close";
}

TEST_F(VSTiTest, AnEditorOfNoWidthMakesASizeableFormThatFollowsTheEditor) {
  // The editor opens but reports no width. The panel then takes 300 and keeps the reported height
  // of 200; the form adds 50 and 134, giving 350 x 334.
  g_editor = {0, 0, 200};
  Form = new TVSTiForm(nullptr, 0x80, 0, 0, 4);
  Form->Show();
  Application->ProcessMessages();
  EXPECT_FALSE(Form->m_lblNoEditor->Visible());
  EXPECT_EQ(Form->BorderStyle, bsSizeable);
  EXPECT_EQ(Form->Width(), 350);
  EXPECT_EQ(Form->Height(), 334);
  EXPECT_EQ(Form->m_panShow->Width(), 300);
  EXPECT_EQ(Form->m_panShow->Height(), 200);
  EXPECT_EQ(Form->m_tbPosition->Top(), 334 - 69);
  EXPECT_EQ(Form->m_btnOk->Left(), 350 - 148);
  EXPECT_EQ(Form->m_btnCancel->Top(), 334 - 42);
  const int left = Form->Left(), top = Form->Top();
  Form->Perform(UM_VST_EDITOR_SIZE, 500, 0);
  EXPECT_EQ(Form->Width(), 550);
  // A requested height of 0 becomes 150 for the panel, while the width of 500 is taken as it is.
  EXPECT_EQ(Form->Height(), 150 + 134);
  EXPECT_EQ(Form->Left(), left);
  EXPECT_EQ(Form->Top(), top);
  EXPECT_EQ(Form->m_panShow->Width(), 500);
  Calls().clear();
  Form->Close();
  // The editor is closed through the same engine function, with a null window and no record.
  EXPECT_EQ(CallsJoined(), "ShowEditor(0,-1,128,null)");
}

TEST_F(VSTiTest, TheAuditionRunsToTheSlidersEndAndReturnsToTheStart) {
  Open(2, 4, 3);
  // 120 beats a minute, 4 a bar, 4 bars: 8 s, 160 ticks of 50 ms; 1000 / 160 = 6.25 a tick.
  EXPECT_DOUBLE_EQ(Form->PositionStep(), 6.25);
  ClickControl(Form->m_btnPlay);
  EXPECT_TRUE(Form->Playing());
  // Playback starts at bar 2 on channel 3, with -1 as the program.
  EXPECT_EQ(CallsJoined(), "PlayDemo(2,3,-1,0x80) Timer(50)");
  Tick(80);
  // 80 ticks of 6.25 make 500, half of the slider's 1000.
  EXPECT_EQ(Form->m_tbPosition->Position(), 500);
  Calls().clear();
  Tick(80);
  // Tick 160 reaches 1000. The slider's return to 0 must not count as a move by the user, or
  // another PlayDemo would follow here.
  EXPECT_EQ(CallsJoined(), "Stop TimerOff");
  EXPECT_EQ(Form->m_tbPosition->Position(), 0);
  EXPECT_FALSE(Form->Playing());
  EXPECT_TRUE(Form->m_btnPlay->Visible());
}

TEST_F(VSTiTest, MovingTheSliderWhilePlayingPlaysFromThere) {
  Open(2, 4, 3);
  Form->m_tbPosition->SetPosition(250);
  EXPECT_EQ(CallsJoined(), "") << "not playing";
  ClickControl(Form->m_btnPlay);
  // 250 of 1000 is a quarter of 4 bars, so playback starts at 2 + 1 = bar 3.
  EXPECT_EQ(CallsJoined(), "PlayDemo(3,3,-1,0x80) Timer(50)");
  Calls().clear();
  Form->m_tbPosition->SetPosition(500);
  // The old timer ends before playback restarts at 2 + 2 = bar 4, and no Stop comes between.
  EXPECT_EQ(CallsJoined(), "TimerOff PlayDemo(4,3,-1,0x80) Timer(50)");
}

TEST_F(VSTiTest, TheChannelReachesTheEngineOnlyWhilePlaying) {
  Open();
  // Calls the handler with the chosen index directly, without opening the drop-down list.
  Form->m_cbChannel->OnChange(nullptr, 9);
  EXPECT_EQ(Form->Channel(), 9);
  EXPECT_EQ(CallsJoined(), "");
  ClickControl(Form->m_btnPlay);
  Calls().clear();
  Form->m_cbChannel->OnChange(nullptr, 0);
  EXPECT_EQ(CallsJoined(), "ChangeDemo(0,-1)");
  Calls().clear();
  Form->Close();
  // Closing during playback must end both the sound and the timer. No ShowEditor call follows, as
  // no editor was open.
  EXPECT_EQ(CallsJoined(), "Stop TimerOff");
}

TEST_F(VSTiTest, AnAuditionOfNoBarsHasNoStep) {
  Open(0, 0);
  // No bars means no ticks to divide 1000 by, so the step has to be 0 and the slider stays put
  // while ticks arrive.
  EXPECT_EQ(Form->PositionStep(), 0);
  ClickControl(Form->m_btnPlay);
  Tick(5);
  EXPECT_EQ(Form->m_tbPosition->Position(), 0);
}

}  // namespace
