// A plug-in's editor opened into a parent window on an X server (Xvfb), idled by the running
// timer, and closed.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "Fixture.h"
#include "PrivateXServer.h"

// Last: its macros would otherwise meet the test framework's names.
#include <X11/Xlib.h>

using namespace kit;

namespace {

// An X server for this test program: started on a free display, ended with it.
class XServer : public ::testing::Environment {
 public:
  // The assertion is fatal, and a fatal failure in a global environment's set-up keeps the test
  // framework from running the tests.
  void SetUp() override {
    ASSERT_TRUE(server_.Start("640x480x24")) << "Xvfb did not start (package xvfb, installed by scripts/deps)";
  }
  void TearDown() override { server_.Stop(); }

 private:
  hmtest::PrivateXServer server_;
};

::testing::Environment* const g_server = ::testing::AddGlobalTestEnvironment(new XServer);

// Counts the direct children only, or answers -1 when the query fails. Xlib allocates the list, so
// it is freed here; it is null when there are no children.
int Children(Display* d, Window w) {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  XSync(d, False);
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return -1;
  if (children) XFree(children);
  return int(n);
}

// Tries the condition before each 10 ms sleep and once more after the last, so a change during
// that sleep still counts: 2000 ms means 200 sleeps and up to 201 tries.
template <typename Pred>
bool WaitFor(Pred pred, int ms) {
  for (int i = 0; i < ms / 10; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

TEST(Editor, OpensIntoTheParentWindowIsIdledAndCloses) {
  // False leaves the timer running and DISPLAY set. The argument counts only in the first call of
  // the process: had another test called A() before, the wait for idle calls below would fail.
  Api& a = A(false);
  ASSERT_EQ(a.missing, 0);
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  Window parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 500, 400, 0, 0, 0);
  XMapWindow(d, parent);
  XSync(d, False);
  ClearLog("editor");
  uint32_t h = a.VM_ChannelSetDSP(0, KitPath("editor").c_str(), 0, 0);
  ASSERT_NE(h, 0u);
  char text[VM_TEXT_SIZE] = "";
  EXPECT_EQ(a.VM_EditorInfo(h, text), 1);
  EXPECT_STREQ(text, "400 300");
  ASSERT_EQ(a.VM_EmbedEditor(h, parent), 1);
  EXPECT_EQ(Children(d, parent), 1) << Log("editor");
  EXPECT_TRUE(WaitFor([] { return Count(Log("editor"), "editIdle") >= 3; }, 2000))
      << "the timer idles the editor by itself";
  // A second parent while the editor is open is refused, and the open editor stays; parent 0 is
  // what closes it.
  EXPECT_EQ(a.VM_EmbedEditor(h, parent), 0);
  EXPECT_EQ(a.BASS_ErrorGetCode(), VM_ERR_ALREADY);
  ASSERT_EQ(a.VM_EmbedEditor(h, 0), 1);
  EXPECT_TRUE(Has(Log("editor"), "editClose"));
  EXPECT_EQ(Children(d, parent), 0) << "the editor's window went with it";
  // Counted after closing, so a single tick in the following 200 ms would show as a difference.
  int idles = Count(Log("editor"), "editIdle");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(Count(Log("editor"), "editIdle"), idles) << "no idle calls after closing";
  // Freed with its editor open: the editor is closed first.
  ASSERT_EQ(a.VM_EmbedEditor(h, parent), 1);
  EXPECT_EQ(a.VM_ChannelRemoveDSP(0, h), 1);
  std::string log = Log("editor");
  // The search minds capitals, so "close\n" does not match the end of "editClose\n" and finds the
  // plug-in's own closing.
  EXPECT_LT(log.rfind("editClose"), log.rfind("close\n") + 0) << log;
  EXPECT_EQ(Children(d, parent), 0);
  XDestroyWindow(d, parent);
  XCloseDisplay(d);
}

TEST(Editor, RealPluginEditorOpensAndClosesInAWindow) {
  const char* path = "/usr/lib/vst/3BandEQ-vst.so";
  Api& a = A(false);
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  Window parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 640, 480, 0, 0, 0);
  XMapWindow(d, parent);
  XSync(d, False);
  uint32_t h = a.VM_ChannelSetDSP(0, path, 0, 0);
  // The plug-in must be installed at this path: handle 0 fails the test, it does not skip it.
  ASSERT_NE(h, 0u);
  ASSERT_EQ(a.VM_HasEditor(h), 1);
  char text[VM_TEXT_SIZE] = "";
  ASSERT_EQ(a.VM_EditorInfo(h, text), 1);
  int w = 0, ht = 0;
  ASSERT_EQ(std::sscanf(text, "%d %d", &w, &ht), 2) << text;
  EXPECT_GT(w, 0);
  EXPECT_GT(ht, 0);
  ASSERT_EQ(a.VM_EmbedEditor(h, parent), 1);
  EXPECT_TRUE(WaitFor([&] { return Children(d, parent) >= 1; }, 2000)) << "the editor's window is a child";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a few idle ticks
  ASSERT_EQ(a.VM_EmbedEditor(h, 0), 1);
  EXPECT_TRUE(WaitFor([&] { return Children(d, parent) == 0; }, 2000));
  EXPECT_EQ(a.VM_ChannelRemoveDSP(0, h), 1);
  XDestroyWindow(d, parent);
  XCloseDisplay(d);
}

}  // namespace
