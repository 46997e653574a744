// The instrument choice dialog through the layer's input path, over sound fonts and VST
// instruments made by the test: which libraries and programs each track sees, what a click, a
// double click and a tab switch do, and the VST instrument's channels after its own window.
#include <cstring>

#include "EditorFixture.h"
#include "Instruments.h"
#include "Settings.h"
#include "SwitchProgFormUnit.h"
#include "VSTiFormUnit.h"

namespace {

// The caller owns the returned record; the fixture's TearDown deletes those put in SoundFontList.
// The value initialisation zeroes every field, so copying at most one byte less than the field
// leaves a terminator even for an overlong name.
SoundFontRecord* Font(const char* name, std::vector<std::pair<const char*, int>> melodic,
                      std::vector<std::pair<const char*, int>> drums) {
  auto* f = new SoundFontRecord{};
  std::snprintf(f->path, sizeof f->path, "/fonts/%s.sf2", name);
  std::strncpy(f->name, name, sizeof f->name - 1);
  for (auto [n, p] : melodic) {
    SoundFontPreset s{};
    std::strncpy(s.name, n, sizeof s.name - 1);
    s.program = p;
    f->melodic.push_back(s);
  }
  for (auto [n, p] : drums) {
    SoundFontPreset s{};
    std::strncpy(s.name, n, sizeof s.name - 1);
    s.program = p;
    f->drums.push_back(s);
  }
  return f;
}

TModalResult g_vstiAnswer = mrOk;
int g_vstiChannel = -1;
bool g_vstiEditor = false;

class SwitchProgTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ExtendFont = false;
    // A library's port is its index in this list, not its row in the dialog, which leaves out
    // fonts without presets for the track's kind. A melodic track sees fonts 0 and 2 as rows 0 and
    // 1, a drum track fonts 0 and 1.
    SoundFontList = {Font("Pro default", {{"Grand", 0}, {"Bright", 1}, {"Strings", 48}}, {{"Standard", 0}}),
                     Font("Kit only", {}, {{"Rock Kit", 16}, {"Jazz Kit", 32}}),
                     Font("Melodic only", {{"Warm Pad", 89}, {"Soft EP", 4}}, {})};
    DefaultFontIndex = 0;
    synth = VstPluginRecord{};
    std::strcpy(synth.name, "Kit Synth");
    // The number is a zero-based channel. Channels 0 and 2 are named and channel 1 is not, so the
    // list has a gap to fill with a default caption.
    for (auto [name, channel] : {std::pair{"Lead", 0}, std::pair{"Bass", 2}}) {
      VstProgramEntry e{};
      std::strcpy(e.name, name);
      e.number = channel;
      synth.programs.push_back(e);
    }
    // The list holds the address of a fixture member, so TearDown only clears it, whereas the
    // fonts are deleted one by one.
    VstInstrumentList = {&synth};
    ::MM_Stop = [] {
      Calls().push_back("Stop");
      return 0;
    };
    ::MM_PlayDemo = [](HWND, double start, int channel, int program, int id, const void* record) {
      Calls().push_back(Format("PlayDemo(%g,%d,%d,0x%X,%s)", start, channel, program, id, record ? "record" : "null"));
      return 0;
    };
    ::MM_ShowVSTEditor = [](HWND, HWND, int* w, int* h, int, int, const void*) {
      // Either pointer may be null, so both are checked. The size is 200 by 100 with g_vstiEditor
      // set and -1 by -1 without it.
      if (w) *w = g_vstiEditor ? 200 : -1;
      if (h) *h = g_vstiEditor ? 100 : -1;
      return 0;
    };
    ::MM_SaveVSTParams = [](int track, int index, int keep) {
      Calls().push_back(Format("SaveVSTParams(%d,0x%X,%d)", track, index, keep));
      return 0;
    };
    ::MM_GetVSTiPrograms = [](int, uint8_t* channels, char (*names)[64]) {
      // Two entries are filled, for channels 1 and 5, and the returned 2 tells the caller how many
      // to read.
      channels[0] = 1;
      std::memset(names[0], 'n', 64);  // no terminator in the field
      channels[1] = 5;
      std::strcpy(names[1], "Choir");
      return 2;
    };
    g_vstiAnswer = mrOk;
    g_vstiChannel = -1;
    g_vstiEditor = false;
    // The hook is a static member and outlives the fixture, so its old value is kept here and put
    // back in TearDown.
    savedShow = TSwitchProgForm::ShowVstiForm;
    // Stands in for the modal run: the window is shown and its messages handled once, then a
    // channel is picked if the test set one, and the answer comes back without waiting for input.
    TSwitchProgForm::ShowVstiForm = [](TVSTiForm* f) {
      Calls().push_back("VSTiForm");
      f->Show();
      Application->ProcessMessages();
      if (g_vstiChannel >= 0) f->m_cbChannel->OnChange(nullptr, g_vstiChannel);
      return g_vstiAnswer;
    };
  }
  void TearDown() override {
    // The form goes first, while the fonts, the instrument list and the hook it was opened with
    // are still in place.
    delete Form;
    Form = nullptr;
    TSwitchProgForm::ShowVstiForm = savedShow;
    for (SoundFontRecord* f : SoundFontList) delete f;
    SoundFontList.clear();
    VstInstrumentList.clear();
    DefaultFontIndex = -1;
    EditorTest::TearDown();
  }
  void Open(uint8_t port, uint8_t program, uint8_t channel) {
    Form = new TSwitchProgForm(nullptr, port, program, channel);
    Form->Show();
    Application->ProcessMessages();
    // Calls made while opening are dropped, so each test compares only what its own clicks cause.
    Calls().clear();
  }
  static std::string Captions(TListPanel* list) {
    std::string s;
    for (int i = 0; i < list->ItemsCount(); ++i) s += (s.empty() ? "" : ",") + vcl::ToUtf8(list->GetItem(i)->Caption);
    return s;
  }
  // Hits the middle of a row: with an ItemHeight of 20, row 1 is clicked at y = 2 + 20 + 10 = 32.
  // Scrolling is not allowed for, so the row must be in view. Pause comes after the loop, so
  // nothing separates the two presses of a double click.
  void ClickRow(TListPanel* list, int row, bool twice = false) {
    TPoint p = list->ClientToScreen(TPoint(30, 2 + row * list->ItemHeight + list->ItemHeight / 2));
    Application->InjectMouseMove(p.X, p.Y);
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
      Application->InjectMouseDown(mbLeft, p.X, p.Y);
      Application->InjectMouseUp(mbLeft, p.X, p.Y);
    }
    Application->ProcessMessages();
    Pause();
  }
  TSwitchProgForm* Form = nullptr;
  VstPluginRecord synth;
  TModalResult (*savedShow)(TVSTiForm*) = nullptr;
};

TEST_F(SwitchProgTest, ADrumTrackListsOnlyDrumFontsByTheirPresetNames) {
  // Channel 9 makes it a drum track. Port 1 is "Kit only" and program 32 its second kit, so row 1
  // is selected in both lists.
  Open(1, 32, 9);
  EXPECT_EQ(Form->Caption(), u"音色选择");
  EXPECT_EQ(Captions(Form->LibraryList), "Pro default,Kit only");
  EXPECT_EQ(Form->LibraryList->SelectedItemIndex(), 1);
  EXPECT_EQ(Captions(Form->ProgramList), "Rock Kit,Jazz Kit");
  EXPECT_EQ(Form->ProgramList->SelectedItemIndex(), 1);
  EXPECT_TRUE(Form->m_btnOk->Enabled());
  EXPECT_FALSE(Form->m_btnSet->Visible());
  EXPECT_EQ(Form->m_lblProgram->Caption(), u"音色/乐器");
}

TEST_F(SwitchProgTest, TheDefaultSetShowsGeneralMidiNamesAndOthersTheirOwn) {
  Open(0, 48, 0);
  EXPECT_EQ(Captions(Form->LibraryList), "Pro default,Melodic only");
  EXPECT_EQ(Form->ProgramList->GetItem(0)->Caption, GmInstrumentNames[0]);
  // The caption is looked up by program and not by row: row 2 holds program 48. The font's own
  // name for it, "Strings", is not shown.
  EXPECT_EQ(Form->ProgramList->GetItem(2)->Caption, GmInstrumentNames[48]);
  EXPECT_EQ(Form->ProgramList->SelectedItemIndex(), 2);
  // Row 1 is the third font, since the drum-only one is left out, and so the chosen port is 2. The
  // old program doesn't carry over to the new library: 0xFF stands for none.
  ClickRow(Form->LibraryList, 1);
  EXPECT_EQ(CallsJoined(), "Stop");
  EXPECT_EQ(Form->ChosenPort, 2);
  EXPECT_EQ(Form->ChosenProgram, 0xFF);
  EXPECT_EQ(Captions(Form->ProgramList), "Warm Pad,Soft EP");
  EXPECT_FALSE(Form->m_btnOk->Enabled()) << "OK needs a program too";
  // Presets keep the font's order and are not sorted by program, so row 1 is "Soft EP" with
  // program 4.
  ClickRow(Form->ProgramList, 1);
  EXPECT_EQ(Form->ChosenProgram, 4);
  EXPECT_TRUE(Form->m_btnOk->Enabled());
}

TEST_F(SwitchProgTest, ATrackOnTheSongsLibraryOpensWithItAndADoubleClickAuditions) {
  Open(0xFF, 1, 0);
  EXPECT_EQ(Form->ChosenPort, TSwitchProgForm::SongLibraryPort());
  EXPECT_EQ(Form->LibraryList->SelectedItemIndex(), 0);
  Form->AuditionStart = 3;
  ClickRow(Form->ProgramList, 1, true);
  // Program 1 was selected on opening, and the two clicks on its row give a single audition and no
  // Stop. The 3 is AuditionStart handed through.
  EXPECT_EQ(CallsJoined(), "PlayDemo(3,-1,1,0x0,record)");
  ClickControl(Form->m_btnOk);
  EXPECT_EQ(Form->ModalResult(), mrOk);
  EXPECT_EQ(Form->ChosenPort, TSwitchProgForm::SongLibraryPort()) << "the caller stores 0xFF for it";
}

TEST_F(SwitchProgTest, AVstInstrumentListsItsChannelsAndASwitchForgetsTheOtherTab) {
  Open(0, 48, 0);
  // Picks program 0 in place of the track's 48, so that the 48 found after the two tab switches
  // shows this choice was dropped.
  ClickRow(Form->ProgramList, 0);
  ClickControl(Form->m_tabVSTi);
  EXPECT_TRUE(Form->VstiTab());
  EXPECT_TRUE(Form->m_tabVSTi->Down());
  EXPECT_FALSE(Form->m_tabSF2->Down());
  EXPECT_TRUE(Form->m_btnSet->Visible());
  EXPECT_FALSE(Form->m_btnSet->Enabled()) << "no instrument chosen";
  EXPECT_EQ(Form->m_lblProgram->Caption(), u"通道/乐器");
  EXPECT_EQ(Captions(Form->LibraryList), "Kit Synth");
  EXPECT_EQ(Form->LibraryList->SelectedItemIndex(), -1);
  EXPECT_EQ(Form->ProgramList->ItemsCount(), 0);
  EXPECT_FALSE(Form->m_btnOk->Enabled());
  ClickControl(Form->m_tabSF2);
  EXPECT_EQ(Form->ChosenProgram, 48) << "the track's again";
  delete Form;
  Form = nullptr;
  // Port 0x80 is the first VST instrument. Default captions count from 1, so channel 3 is row 3
  // and reads "Channel 4", while "Lead" and "Bass" name channels 0 and 2.
  Open(0x80, 0, 3);
  EXPECT_TRUE(Form->VstiTab());
  EXPECT_EQ(Captions(Form->ProgramList),
            "Lead,Channel 2,Bass,Channel 4,Channel 5,Channel 6,Channel 7,Channel 8,Channel 9,Channel 10,Channel 11,"
            "Channel 12,Channel 13,Channel 14,Channel 15,Channel 16");
  EXPECT_EQ(Form->ProgramList->SelectedItemIndex(), 3);
  EXPECT_TRUE(Form->m_btnSet->Enabled());
}

TEST_F(SwitchProgTest, TheInstrumentWindowRebuildsTheChannelsAndKeepsOrDropsTheEdits) {
  Open(0x80, 0, 3);
  g_vstiChannel = 5;
  g_vstiEditor = true;
  ClickControl(Form->m_btnSet);
  EXPECT_EQ(CallsJoined(), "Stop VSTiForm SaveVSTParams(-1,0x80,1)");
  // The entries from MM_GetVSTiPrograms replace "Lead" and "Bass" and are not added to them.
  ASSERT_EQ(synth.programs.size(), 2u);
  EXPECT_EQ(std::string(synth.programs[0].name), std::string(63, 'n')) << "cut to 63 bytes and a NUL";
  EXPECT_EQ(synth.programs[1].number, 5);
  EXPECT_EQ(Form->ChosenChannel, 5);
  EXPECT_EQ(Form->ProgramList->SelectedItemIndex(), 5);
  EXPECT_EQ(vcl::ToUtf8(Form->ProgramList->GetItem(1)->Caption), std::string(63, 'n'));
  EXPECT_EQ(vcl::ToUtf8(Form->ProgramList->GetItem(5)->Caption), "Choir");
  Calls().clear();
  g_vstiAnswer = mrCancel;
  ClickControl(Form->m_btnSet);
  // The last argument follows the window's answer: 1 after OK, 0 after Cancel.
  EXPECT_EQ(CallsJoined(), "Stop VSTiForm SaveVSTParams(-1,0x80,0)");
  EXPECT_EQ(Form->ChosenChannel, 5);
}

TEST_F(SwitchProgTest, ACancelledNewInstrumentGoesBackToTheTracksPort) {
  Open(0, 48, 0);
  ClickControl(Form->m_tabVSTi);
  Calls().clear();
  g_vstiAnswer = mrCancel;
  // Choosing an instrument on this tab opens its window at once. After Cancel no parameters are
  // saved and the port is the track's 0 again, which has no row on the VST tab.
  ClickRow(Form->LibraryList, 0);
  EXPECT_EQ(CallsJoined(), "Stop VSTiForm");
  EXPECT_EQ(Form->ChosenPort, 0);
  EXPECT_EQ(Form->LibraryList->SelectedItemIndex(), -1);
  EXPECT_FALSE(Form->m_btnOk->Enabled());
}

}  // namespace
