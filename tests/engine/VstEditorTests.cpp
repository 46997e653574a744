// Plug-in editors of chain effects and instruments opened inside a window on an X server of
// this test program's own (Xvfb), resized by the plug-in, closed, and their state kept.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "EngineApi.h"
#include "Plugvane.h"
#include "PrivateXServer.h"
#include "Vst2.h"

// Last: its macros would otherwise meet the test framework's names.
#include <X11/Xlib.h>

namespace {

bool g_haveX = false;

class XServer : public ::testing::Environment {
 public:
  void SetUp() override {
    unsetenv("DISPLAY");
    g_haveX = server_.Start("800x600x24");  // no Xvfb here: the tests skip
  }
  void TearDown() override { server_.Stop(); }

 private:
  hmtest::PrivateXServer server_;
};

::testing::Environment* const g_server = ::testing::AddGlobalTestEnvironment(new XServer);

std::vector<char> Record(const std::string& path) {
  std::vector<char> rec(512, 0);
  std::snprintf(rec.data(), 256, "%s", path.c_str());
  return rec;
}

template <typename Pred>
bool Eventually(Pred pred, int ms) {
  for (int i = 0; i < ms / 10; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

// The plug-in host the engine runs on, the same library in this process: the tests reach the
// kit plug-in through it as its editor's user would.
struct Host {
  hm::ModuleHandle m = nullptr;
  PFN_VM_GetInfo getInfo = nullptr;
  PFN_VM_Dispatcher dispatcher = nullptr;
  bool Load() {
    const char* bin = std::getenv("HARMORA_BIN");
    m = hm::LoadModule((std::string(bin ? bin : ".") + "/Plugvane.so").c_str());
    return m && hm::Bind(m, "VM_GetInfo", getInfo) && hm::Bind(m, "VM_Dispatcher", dispatcher);
  }
  // An effect handle whose plug-in shows an editor with the kit's id (the one being edited).
  uint32_t FindKitEditor() {
    PluginInfo info{};
    for (uint32_t id = 1; id < 5000; ++id)
      if (getInfo(id, &info) && info.uniqueId == 0x4B697447 && info.hasEditor) return id;
    return 0;
  }
};

class VstEditors : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_haveX) GTEST_SKIP() << "no Xvfb: editors need an X server (package xvfb)";
    ASSERT_NE(Api().module, nullptr);
    a = &Api();
    a->MM_ResetProject();
    d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 700, 500, 0, 0, 0);
    XMapWindow(d, parent);
    XSync(d, False);
    form = CreateMessageWindow();
    dir = TempDir();
  }
  void TearDown() override {
    if (!g_haveX) return;
    a->MM_ShowVSTEditor(0, 0, nullptr, nullptr, 0, 0, nullptr);
    if (d) {
      XDestroyWindow(d, parent);
      XCloseDisplay(d);
    }
    DestroyMessageWindow(form);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  int Children() {
    Window root, up, *children = nullptr;
    unsigned n = 0;
    XSync(d, False);
    if (!XQueryTree(d, parent, &root, &up, &children, &n)) return -1;
    if (children) XFree(children);
    return int(n);
  }
  void LoadTone() {
    std::string p = dir + "/in.wav";
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<float> v(44100 * 2 * 2, 0.25f);  // two seconds
    sf_writef_float(f, v.data(), 44100 * 2);
    sf_close(f);
    ASSERT_GT(a->MM_AudioLoad(0, 0.0, 0.0, p.c_str()), 0.0);
  }

  EngineApi* a = nullptr;
  Display* d = nullptr;
  Window parent = 0;
  HWND form = 0;
  std::string dir;
};

TEST_F(VstEditors, KitEffectEditorOpensResizesKeepsItsStateAndCloses) {
  LoadTone();
  auto rec = Record(KitPath("editor"));
  ASSERT_EQ(a->MM_AudioAddFx(0, 0x10000, rec.data(), 0, 0), 0);
  ASSERT_EQ(a->MM_AudioAddFx(0, 3, nullptr, 0, 0), 0);  // a built-in reverb has no editor
  int w = 0, h = 0;
  EXPECT_NE(a->MM_ShowVSTEditor(form, HWND(parent), &w, &h, 0, 1, nullptr), 0);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);
  ASSERT_EQ(a->MM_ShowVSTEditor(form, HWND(parent), &w, &h, 0, 0, nullptr), 0);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 300);
  EXPECT_TRUE(Eventually([&] { return Children() == 1; }, 2000)) << "the editor is inside the parent";

  Host host;
  ASSERT_TRUE(host.Load());
  uint32_t edited = host.FindKitEditor();
  ASSERT_NE(edited, 0u);
  // The plug-in asks for another size: the form hears of it.
  host.dispatcher(edited, 1000, vst2::amSizeWindow, 240, nullptr, 520.0f);
  MSG m = WaitFor(form, UM_VST_EDITOR_SIZE, 1000);
  EXPECT_EQ(m.message, unsigned(UM_VST_EDITOR_SIZE));
  EXPECT_EQ(m.wParam, 520u);
  EXPECT_EQ(m.lParam, 240);
  // The user turns the gain knob; the chain takes it when the state is kept.
  host.dispatcher(edited, 1004, 0, 0, nullptr, 0.125f);
  // The track's preview runs the edited instance: the turned knob is heard at once.
  a->MM_SetStreamVolume(MM_STREAM_PLAYBACK, 1.0f);
  ASSERT_EQ(a->MM_Play(form, 0.0, 0x800 | 0), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  uint32_t most = 0;
  for (int i = 0; i < 20; ++i) {
    most = std::max(most, MM_LEVEL_UPPER(uint32_t(a->MM_GetStreamVolume(MM_STREAM_OUTPUT_LEVEL))));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  a->MM_Stop();
  EXPECT_NEAR(most / 32767.0, 0.25 * 0.25, 0.01);
  float before[3] = {};
  ASSERT_EQ(a->MM_AudioGetFxParam(0, 0, before, 3), 3);
  EXPECT_FLOAT_EQ(before[0], 0.5f);
  ASSERT_EQ(a->MM_ShowVSTEditor(0, 0, nullptr, nullptr, 0, 0, nullptr), 0);
  EXPECT_TRUE(Eventually([&] { return Children() == 0; }, 2000)) << "the editor's window went with it";
  ASSERT_EQ(a->MM_SaveVSTParams(0, 0, 0), 0);
  float after[3] = {};
  ASSERT_EQ(a->MM_AudioGetFxParam(0, 0, after, 3), 3);
  EXPECT_FLOAT_EQ(after[0], 0.125f);
  EXPECT_NE(a->MM_SaveVSTParams(0, 0, 0), 0) << "nothing is being edited any more";
  EXPECT_EQ(host.FindKitEditor(), 0u) << "the editing instance is gone";

  // Opened again: the kept state is what the editor shows; a second open replaces the first.
  ASSERT_EQ(a->MM_ShowVSTEditor(form, HWND(parent), &w, &h, 0, 0, nullptr), 0);
  ASSERT_EQ(a->MM_ShowVSTEditor(form, HWND(parent), &w, &h, 0, 0, nullptr), 0);
  EXPECT_TRUE(Eventually([&] { return Children() == 1; }, 2000));
  a->MM_ResetProject();  // a new project closes it
  EXPECT_TRUE(Eventually([&] { return Children() == 0; }, 2000));
  EXPECT_NE(a->MM_ShowVSTEditor(form, HWND(parent), &w, &h, 5, 0, nullptr), 0);
  EXPECT_EQ(w, -1);
}

TEST_F(VstEditors, DebianEffectEditorOnAChain) {
  LoadTone();
  auto rec = Record("/usr/lib/vst/3BandEQ-vst.so");
  ASSERT_EQ(a->MM_AudioAddFx(0, 0x10000, rec.data(), 0, 0), 0) << "dpf-plugins-vst is missing: run scripts/deps";
  int w = -5, h = -5;
  ASSERT_EQ(a->MM_ShowVSTEditor(form, HWND(parent), &w, &h, 0, 0, nullptr), 0);
  EXPECT_GE(w, 0);
  EXPECT_GE(h, 0);
  EXPECT_TRUE(Eventually([&] { return Children() >= 1; }, 3000)) << "the real editor is inside the parent";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a few idle ticks
  ASSERT_EQ(a->MM_ShowVSTEditor(0, 0, nullptr, nullptr, 0, 0, nullptr), 0);
  EXPECT_TRUE(Eventually([&] { return Children() == 0; }, 3000));
  EXPECT_EQ(a->MM_SaveVSTParams(0, 0, 0), 0);
}

TEST_F(VstEditors, DebianInstrumentEditorKeepsOrDropsTheEditedState) {
  auto rec = Record("/usr/lib/vst/Nekobi-vst.so");
  int w = -5, h = -5;
  // Not loaded yet: the record given loads it.
  ASSERT_EQ(a->MM_ShowVSTEditor(form, HWND(parent), &w, &h, -1, 0x86, rec.data()), 0);
  EXPECT_GE(w, 0);
  EXPECT_GE(h, 0);
  EXPECT_TRUE(Eventually([&] { return Children() >= 1; }, 3000));
  std::vector<uint8_t> start(100000);
  int size = int(start.size());
  ASSERT_EQ(a->MM_HandleVSTiPreset(0x86, &size, start.data(), 0), 0);
  start.resize(size_t(size));
  // An edit of the first value, as the editor would make it, then dropped.
  bool values = start.size() >= 16 && std::memcmp(start.data(), "AMPS", 4) == 0;
  if (values) {
    auto edited = start;
    float v = 0.123f;
    std::memcpy(&edited[12], &v, 4);
    int n = int(edited.size());
    ASSERT_EQ(a->MM_HandleVSTiPreset(0x86, &n, edited.data(), 1), 0);
  }
  ASSERT_EQ(a->MM_ShowVSTEditor(0, 0, nullptr, nullptr, 0, 0, nullptr), 0);
  EXPECT_TRUE(Eventually([&] { return Children() == 0; }, 3000));
  ASSERT_EQ(a->MM_SaveVSTParams(-1, 0x86, 0), 0);
  std::vector<uint8_t> back(100000);
  size = int(back.size());
  ASSERT_EQ(a->MM_HandleVSTiPreset(0x86, &size, back.data(), 0), 0);
  back.resize(size_t(size));
  EXPECT_EQ(back, start) << "a dropped edit leaves the state it had";
}

}  // namespace
