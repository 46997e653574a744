/*
 * Drives the real program and its service as child processes, and works the windows through screen
 * coordinates, key presses and polling. Windows are told apart only by size: 410x230 is the folder
 * dialog, 314x140 a message box, 1024x680 the main window. A Service must have its port before
 * FirstStart runs, since the program gets that port through its environment. Waits are bounded, so
 * a stuck child ends in a failure or a return value.
 */
#include "ProgramSession.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "XDesktop.h"

namespace programtest {

namespace fs = std::filesystem;
using coretest::Bin;
using coretest::Child;
using coretest::ReadAll;

void Settle(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

Service::Service(const std::string& home) : state(home + "/service") {
  const std::string portFile = home + "/port";
  fs::create_directories(state);
  child = std::make_unique<Child>(std::vector<std::string>{Bin() + "/HM_Service", "--state", state, "--port", "0",
                                                           "--port-file", portFile, "--http-port", "0"},
                                  std::vector<std::string>{}, home + "/service.log");
  // Waits at most 500 x 10 ms, about five seconds, for the port file; the command line passes port
  // 0, so the number is known only from there.
  for (int i = 0; i < 500 && !fs::exists(portFile); ++i) Settle(10);
  port = ReadAll(portFile);
  while (!port.empty() && (port.back() == '\n' || port.back() == ' ')) port.pop_back();
}

void Service::AwaitQuiet() const {
  uintmax_t size = 0;
  for (int quiet = 0, i = 0; quiet < 15 && i < 300; ++i, Settle(100)) {
    std::error_code ec;
    const uintmax_t now = fs::file_size(state + "/requests.log", ec);
    // Any growth or a missing log restarts the count, so 15 equal readings in a row are needed;
    // after 300 passes it returns without reporting that the log never settled.
    quiet = !ec && now == size ? quiet + 1 : 0;
    size = ec ? 0 : now;
  }
}

void PassFolderDialog(const std::string& log) {
  ASSERT_TRUE(coretest::AwaitWindow(410, 230, 40)) << "no folder dialog:\n" << ReadAll(log);
  Settle();
  ASSERT_TRUE(coretest::PressKey("Escape"));
  ASSERT_TRUE(coretest::AwaitWindow(410, 230, 10, false));
}

void FirstStart(const Service& service, const std::string& log) {
  ASSERT_FALSE(service.port.empty()) << "the service did not start";
  Child first({Bin() + "/HM_Pro"}, {"HARMORA_SERVICE_PORT=" + service.port}, log);
  // An ASSERT inside the helper leaves only the helper, so this wrapper is what stops FirstStart
  // too.
  ASSERT_NO_FATAL_FAILURE(PassFolderDialog(log));
  service.AwaitQuiet();
  int fx, fy;
  ASSERT_TRUE(coretest::WindowAt(1024, 680, fx, fy));
  ASSERT_TRUE(coretest::ClickAt(fx + 1000, fy + 19));
  ASSERT_EQ(first.Wait(20), 0) << ReadAll(log);
}

::testing::AssertionResult AnswerBox(int seconds, const char* key) {
  if (!coretest::AwaitWindow(314, 140, seconds)) return ::testing::AssertionFailure() << "no message box";
  Settle(300);
  coretest::FocusWindow(314, 140);
  coretest::PressKey(key);
  if (!coretest::AwaitWindow(314, 140, 10, false)) return ::testing::AssertionFailure() << "the box stayed";
  Settle(300);
  coretest::FocusWindow(1024, 680);
  return ::testing::AssertionSuccess();
}

std::string Picture(const std::string& folder, int x, int y, int w, int h) {
  const std::string path = folder + "/picture.png";
  return coretest::SaveScreen(path, x, y, w, h) ? ReadAll(path) : std::string();
}

bool AwaitTrue(const std::function<bool()>& what, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // The condition is tested before the deadline, so it runs at least once even with seconds at 0.
  while (!what()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    Settle(100);
  }
  return true;
}

int CloseWithoutSaving(Child& program, int mx, int my) {
  // A click that could not be made also gives -1, without waiting for the program.
  if (!coretest::ClickAt(mx + 1000, my + 19)) return -1;
  // The question comes only for a song not saved.
  if (coretest::AwaitWindow(314, 140, 5)) {
    Settle(300);
    coretest::FocusWindow(314, 140);
    coretest::PressKey("n");
  }
  return program.Wait(20);
}

}  // namespace programtest
