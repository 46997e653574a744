// The VST instrument window opened for real under a private X server (Xvfb), with the real
// engine and its plug-in host: the test kit's instrument editor inside m_panShow's X window at
// its own size, the form around it, a size the plug-in asks for, and the editor gone with the
// window (screenshots/editor-vsti-kit.png). Skips itself where Xvfb is missing.
#include <SDL.h>

#include <cstring>

#include "EditorFixture.h"
#include "Instruments.h"
#include "RealEngineScreen.h"
#include "VSTiFormUnit.h"
#include "XShot.h"

namespace {

int XChildren(SDL_Window* win, uintptr_t window) {
  std::vector<XChildWindow> children;
  return XChildWindows(win, window, children) ? int(children.size()) : -1;
}

class VSTiWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!hmtest::PrivateXServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    const std::string why = screen.Start("vsti-window");
    ASSERT_EQ(why, "");
    ::FontSize9 = 9;
    kit = new VstPluginRecord{};
    std::snprintf(kit->path, sizeof kit->path, "%s/../tests/kit/kit_synthedit.so", screen.bin.c_str());
    std::strcpy(kit->name, "Kit Synth");
    VstInstrumentList = {kit};
  }
  void TearDown() override {
    if (!hmtest::PrivateXServer::Installed()) return;
    delete form;
    screen.Stop();
    VstInstrumentList.clear();
    delete kit;
  }
  // The native window the form gave the engine, as the X server has it.
  bool HostWindow(SDL_Window* win, XChildWindow& out) {
    std::vector<XChildWindow> all;
    if (!SdlChildWindows(win, all)) return false;
    for (const XChildWindow& c : all)
      if (c.id == uintptr_t(form->m_panShow->NativeChildWindow())) return out = c, true;
    return false;
  }
  hmtest::RealEngineScreen screen;
  VstPluginRecord* kit = nullptr;
  TVSTiForm* form = nullptr;
};

TEST_F(VSTiWindow, TheKitsInstrumentEditorOpensInsideThePanelAtItsSize) {
  form = new TVSTiForm(nullptr, 0x80, 0, 0, 4);
  form->Show();
  Application->ProcessMessages();
  ASSERT_TRUE(form->EditorShown());
  EXPECT_FALSE(form->m_lblNoEditor->Visible());
  // The kit's editor is 400 x 300: the form is that and 50 x 134 around it.
  EXPECT_EQ(form->Width(), 450);
  EXPECT_EQ(form->Height(), 434);
  SDL_Window* win = hmtest::FirstSdlWindow(form);
  ASSERT_NE(win, nullptr);
  XChildWindow host{};
  ASSERT_TRUE(HostWindow(win, host));
  EXPECT_EQ(host.w, 400);
  EXPECT_EQ(host.h, 300);
  EXPECT_TRUE(host.mapped);
  for (int i = 0; i < 100 && XChildren(win, host.id) < 1; ++i) SDL_Delay(20);
  EXPECT_EQ(XChildren(win, host.id), 1) << "the editor's window is inside the panel";
  EXPECT_GE(hmtest::CompareShot(win, 450, 434, {}, screen.bin + "/../screenshots/editor-vsti-kit.png"), 0);
  // The plug-in asks for another size: the form and the host window follow.
  form->Perform(UM_VST_EDITOR_SIZE, 300, 200);
  Application->ProcessMessages();
  EXPECT_EQ(form->Width(), 350);
  EXPECT_EQ(form->Height(), 334);
  for (int i = 0; i < 50; ++i) {
    Application->ProcessMessages();
    if (HostWindow(win, host) && host.w == 300) break;
    SDL_Delay(20);
  }
  EXPECT_EQ(host.w, 300);
  EXPECT_EQ(host.h, 200);
  form->Close();
  Application->ProcessMessages();
  for (int i = 0; i < 100 && XChildren(win, host.id) > 0; ++i) SDL_Delay(20);
  EXPECT_EQ(XChildren(win, host.id), 0) << "the editor went with the window";
}

}  // namespace
