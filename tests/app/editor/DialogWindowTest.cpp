// The editor's dialogs and the on-screen keyboard opened for real under a private X server
// (Xvfb), as rendered headless; the screenshots go to screenshots/<name>.png in the build
// folder. Skips itself where Xvfb is missing.
#include "EditorFixture.h"
#include "KeyBoard.h"
#include "PrivateXServer.h"
#include "Settings.h"
#include "UserFolders.h"
#include "VSTPathFormUnit.h"
#include "VSTPluginFormUnit.h"
#include "VSTiFormUnit.h"
#include "SwitchProgFormUnit.h"
#include "Instruments.h"
#include <cstring>
#include "XShot.h"

namespace {

// Each test hands ShowForReal a function that builds and shows a window, with the name of its
// screenshot, and Expect judges the result.
class DialogWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running.
    if (!hmtest::PrivateXServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    InstallEngineStandIns();
    ResetModel();
    ::MM_CreateRealTimeMIDIStream = [](int) { return 0; };
    ::MM_FreeRealTimeMIDIStream = [] { return 0; };
    ::MM_RealTimeMIDINoteOn = [](int) { return 0; };
    ::MM_RealTimeMIDINoteOff = [](int) { return 0; };
  }
  // The keyboard test points MainForm at its own window, which must not be left there for the next
  // test.
  void TearDown() override { ::MainForm = nullptr; }
  // A skip or a failed assertion here leaves only this function, so the clean-up that a test does
  // after the call still runs. The total is checked because 0 equal pixels out of 0 would
  // otherwise pass.
  static void Expect(const hmtest::RealWindowResult& r) {
    if (!r.skipped.empty()) GTEST_SKIP() << r.skipped;
    ASSERT_TRUE(r.fault.empty()) << r.fault;
    EXPECT_GT(r.total, 0);
    EXPECT_EQ(r.same, r.total) << "the window differs from the headless rendering";
  }
};

TEST_F(DialogWindow, TheKeyboardShowsAsRenderedHeadless) {
  Expect(hmtest::ShowForReal(
      [] {
        auto* main = new TMainStandIn(nullptr);
        main->SetBounds(0, 0, 470, 185);
        main->SetColor(RGB(29, 31, 35));
        ::MainForm = main;
        auto* keys = new TKeyBoard(main);
        keys->SetParent(main);
        keys->SetLeft(20);
        keys->SetTop(20);
        main->Show();
        keys->SetActive(true);
        // No release follows, so the key is still held down when the window is compared.
        keys->m_pbKeys->OnMouseDown(keys->m_pbKeys, mbLeft, TShiftState(), 160, 100);  // D of the middle octave
        Application->ProcessMessages();
        return main;
      },
      "editor-keyboard.png"));
}

TEST_F(DialogWindow, TheVstFolderDialogShowsAsRenderedHeadless) {
  ::ProgramFolder = u"/opt/harmora/";
  ::VSTPluginsPath = u"/home/singer/.vst";
  Expect(hmtest::ShowForReal(
      [] {
        auto* f = new TVSTPathForm(nullptr, true);
        f->Show();
        Application->ProcessMessages();
        return f;
      },
      "editor-vstpath.png"));
  ::VSTPluginsPath.clear();
}

TEST_F(DialogWindow, ThePluginEntryDialogShowsAsRenderedHeadless) {
  // Static, so the lambda without captures can reach it; the programs are cleared because a static
  // keeps them if the test is repeated.
  static VstPluginRecord plugin{};
  plugin.programs.clear();
  for (const char* name : {"Room", "Hall", "Plate", "Spring", "Chamber"}) {
    VstProgramEntry e{};
    std::strcpy(e.name, name);
    plugin.programs.push_back(e);
  }
  Expect(hmtest::ShowForReal(
      [] {
        auto* f = new TVSTPluginForm(nullptr, &plugin);
        f->Show();
        Application->ProcessMessages();
        // The second entry, Hall, is chosen once the shown window has handled its first messages.
        f->List->SetSelectedItemIndex(1);
        Application->ProcessMessages();
        return f;
      },
      "editor-vstplugin.png"));
}

TEST_F(DialogWindow, TheInstrumentWindowWithoutAnEditorShowsAsRenderedHeadless) {
  static VstPluginRecord synth{};
  std::strcpy(synth.name, "Kit Synth");
  VstInstrumentList.assign(1, &synth);
  ::MM_ShowVSTEditor = [](HWND, HWND, int* w, int* h, int, int, const void*) {
    if (w) *w = -1;
    if (h) *h = -1;
    return 0;
  };
  Expect(hmtest::ShowForReal(
      [] {
        auto* f = new TVSTiForm(nullptr, 0x80, 0, 0, 4);
        f->Show();
        Application->ProcessMessages();
        return f;
      },
      "editor-vsti.png"));
  // The list holds a pointer to this test's record and must not carry it into other tests.
  VstInstrumentList.clear();
}

TEST_F(DialogWindow, TheInstrumentChoiceShowsAsRenderedHeadless) {
  auto* font = new SoundFontRecord{};
  std::strcpy(font->name, "Pro default");
  // Only the program number is set; the presets' other fields stay zero.
  for (int p : {0, 1, 4, 24, 25, 33, 40, 48, 52, 56, 65, 73}) {
    SoundFontPreset s{};
    s.program = p;
    font->melodic.push_back(s);
  }
  auto* other = new SoundFontRecord{};
  std::strcpy(other->name, "Orchestra");
  other->melodic.push_back(SoundFontPreset{"Strings", 48});
  SoundFontList = {font, other};
  DefaultFontIndex = 0;
  Expect(hmtest::ShowForReal(
      [] {
        // 33 is one of the programs given to the first font, which DefaultFontIndex names.
        auto* f = new TSwitchProgForm(nullptr, 0, 33, 1);
        f->Show();
        Application->ProcessMessages();
        return f;
      },
      "editor-instrument.png"));
  delete font;
  delete other;
  SoundFontList.clear();
  // With the list empty, index 0 would name no font.
  DefaultFontIndex = -1;
}

}  // namespace
