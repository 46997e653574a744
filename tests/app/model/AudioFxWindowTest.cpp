// The "音效" dialog opened for real under a private X server (Xvfb): the echo's rows as rendered
// headless (screenshots/audiofx-echo.png), and with the real engine the test kit's plug-in
// editor inside m_panShow (screenshots/audiofx-vst.png), a reverb's preset reaching the engine,
// and an editor of no height making the form sizeable. Skips itself where Xvfb is missing.
#include <SDL.h>

#include <cstring>
#include <filesystem>

#include "AudioFxFormUnit.h"
#include "Instruments.h"
#include "ModelFixture.h"
#include "Module.h"
#include "PrivateXServer.h"
#include "RealEngineScreen.h"
#include "XShot.h"

namespace {

int NoEngine(int, int, const float*, int) { return 0; }

// The windows inside one of the dialog's X windows, -1 when it cannot be asked.
int XChildren(SDL_Window* win, uintptr_t window) {
  std::vector<XChildWindow> children;
  return XChildWindows(win, window, children) ? int(children.size()) : -1;
}

class AudioFxWindow : public ModelTest {
 protected:
  void SetUp() override {
    if (!hmtest::PrivateXServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    ModelTest::SetUp();
    ::FontSize9 = 9;
  }
  void TearDown() override {
    if (!hmtest::PrivateXServer::Installed()) return;
    ModelTest::TearDown();
  }
};

TEST_F(AudioFxWindow, TheEchoShowsAsRenderedHeadless) {
  ::MM_AudioSetFxParam = NoEngine;
  hmtest::RealWindowResult r = hmtest::ShowForReal(
      [] {
        auto* f = new TAudioFxForm(nullptr, 0, 0, 2, 0, EFFECT_KIND_ECHO, -1);
        f->Show();
        Application->ProcessMessages();
        return f;
      },
      "audiofx-echo.png");
  if (!r.skipped.empty()) GTEST_SKIP() << r.skipped;
  ASSERT_EQ(r.fault, "");
  EXPECT_EQ(r.total, 406 * 339);
  EXPECT_GT(r.same, r.total * 99 / 100);
}

// With the real engine, its plug-in host and the kit's editor effect on track 0.
class AudioFxEngineWindow : public AudioFxWindow {
 protected:
  void SetUp() override {
    AudioFxWindow::SetUp();
    if (IsSkipped()) return;
    const std::string why = screen.Start("audiofx");
    ASSERT_EQ(why, "");
    const std::string& bin = screen.bin;
    kit = AddVstEffect(0x4B697447, {});
    std::snprintf(kit->path, sizeof kit->path, "%s/../tests/kit/kit_editor.so", bin.c_str());
    std::strcpy(kit->name, "Kit Editor");
    ASSERT_EQ(::MM_AudioAddFx(0, EFFECT_KIND_VST, kit, 0, 0), 0);
    ASSERT_EQ(::MM_AudioAddFx(0, EFFECT_KIND_REVERB, nullptr, 0, 0), 0);
    float reverb[6] = {};
    EffectPreset(EFFECT_KIND_REVERB, 0, reverb);
    ASSERT_EQ(::MM_AudioSetFxParam(0, 1, reverb, 0), 0);
    SongAudio->Track(0)->effects.push_back(NewAudioFx(EFFECT_KIND_VST, -1, 0, 0, nullptr));
    SongAudio->Track(0)->effects.push_back(NewAudioFx(EFFECT_KIND_REVERB, 0, 0, 4, reverb));
  }
  void TearDown() override {
    if (!hmtest::PrivateXServer::Installed()) return;
    delete form;
    screen.Stop();
    AudioFxWindow::TearDown();
  }
  TAudioFxForm* Open(int chainIndex, int kind) {
    form = new TAudioFxForm(nullptr, 0, 0, 2, chainIndex, kind, -1);
    form->Show();
    Application->ProcessMessages();
    return form;
  }
  // The native window the dialog gave the engine, as the X server has it.
  bool HostWindow(SDL_Window* win, XChildWindow& out) {
    std::vector<XChildWindow> all;
    if (!SdlChildWindows(win, all)) return false;
    for (const XChildWindow& c : all)
      if (c.id == uintptr_t(form->m_panShow->NativeChildWindow())) return out = c, true;
    return false;
  }
  hmtest::RealEngineScreen screen;
  ::VstPluginRecord* kit = nullptr;
  TAudioFxForm* form = nullptr;
};

TEST_F(AudioFxEngineWindow, ThePluginsEditorOpensInsideTheDialogAtItsSize) {
  Open(0, EFFECT_KIND_VST);
  EXPECT_EQ(form->m_BKGPanel->Caption(), u"音效 - Kit Editor");
  // The kit's editor is 400 x 300: the form is that plus 50 x 155.
  EXPECT_EQ(form->Width(), 450);
  EXPECT_EQ(form->Height(), 455);
  EXPECT_FALSE(form->Sizeable());
  SDL_Window* win = hmtest::FirstSdlWindow(form);
  ASSERT_NE(win, nullptr);
  XChildWindow host{};
  ASSERT_TRUE(HostWindow(win, host));
  EXPECT_EQ(host.x, 24);
  EXPECT_EQ(host.y, 72);
  EXPECT_EQ(host.w, 400);
  EXPECT_EQ(host.h, 300);
  EXPECT_TRUE(host.mapped);
  EXPECT_EQ(XChildren(win, host.id), 1) << "the editor's window is inside the panel";
  const char* b = getenv("HARMORA_BIN");
  EXPECT_GE(hmtest::CompareShot(win, 450, 455, {}, std::string(b ? b : ".") + "/../screenshots/audiofx-vst.png"), 0);
  // Switched off and on through the engine; OK keeps the plug-in's state; closing closes it.
  form->PowerClick(form->m_btnPowerOn);
  EXPECT_TRUE(form->IsEffectOff());
  form->PowerClick(form->m_btnPowerOff);
  form->OkClick(form->m_btnOk);
  form->Close();
  for (int i = 0; i < 100 && XChildren(win, host.id) > 0; ++i) SDL_Delay(20);
  EXPECT_EQ(XChildren(win, host.id), 0) << "the editor went with the dialog";
}

TEST_F(AudioFxEngineWindow, AReverbsPresetReachesTheEngine) {
  Open(1, EFFECT_KIND_REVERB);
  EXPECT_EQ(form->GetPresetIndex(), 0);
  form->m_cbPreset->DropList()->SelectItem(2);
  EXPECT_EQ(form->GetPresetIndex(), 2);
  float want[6] = {}, got[6] = {};
  EffectPreset(EFFECT_KIND_REVERB, 2, want);
  ASSERT_EQ(::MM_AudioGetFxParam(0, 1, got, 4), 4);
  for (int p = 0; p < 4; ++p) EXPECT_FLOAT_EQ(got[p], want[p]) << p;
  for (int p = 0; p < 4; ++p) EXPECT_FLOAT_EQ(form->ParamValues()[p], want[p]) << p;
}

int EditorOfNoHeight(HWND, HWND host, int* w, int* h, int, int, const void*) {
  if (!host) return 0;
  *w = 500;
  *h = 0;
  return 0;
}

TEST_F(AudioFxEngineWindow, AnEditorOfNoHeightMakesTheFormSizeable) {
  ::MM_ShowVSTEditor = EditorOfNoHeight;
  Open(0, EFFECT_KIND_VST);
  EXPECT_TRUE(form->Sizeable());
  EXPECT_EQ(form->Width(), 550);
  EXPECT_EQ(form->Height(), 305);
  SDL_Window* win = hmtest::FirstSdlWindow(form);
  ASSERT_NE(win, nullptr);
  XChildWindow host{};
  ASSERT_TRUE(HostWindow(win, host));
  EXPECT_EQ(host.w, 500);
  EXPECT_EQ(host.h, 150);
  // The edge answers the sizing codes; a larger form gives the panel the room.
  TPoint corner = form->ClientToScreen(TPoint(549, 304));
  EXPECT_EQ(form->Perform(WM_NCHITTEST, 0, MAKELPARAM(corner.X, corner.Y)), LRESULT(HTBOTTOMRIGHT));
  form->SetBounds(form->Left(), form->Top(), 600, 400);
  Application->ProcessMessages();
  ASSERT_TRUE(HostWindow(win, host));
  EXPECT_EQ(host.w, 550);
  EXPECT_EQ(host.h, 245);
  form->Close();
}

}  // namespace
