// Library start against a missing or wrong audio library, each in a process of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Bass.h"
#include "Module.h"
#include "Plugvane.h"
#include "TraceCapture.h"
#include "Winapi.h"

namespace {

std::string Bin() { return std::getenv("HARMORA_BIN") ? std::getenv("HARMORA_BIN") : "."; }

bool Traced(const std::string& piece) { return hmtest::TraceCapture::Has(piece); }

// Runs body in a child process; its exit status 0 means every check held.
template <typename Body>
int InChild(Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    static hmtest::TraceCapture trace;  // the child's lines, until it exits
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(LibraryStart, WithoutTheAudioLibraryNothingStartsAndTheTraceSaysSo) {
  int r = InChild([] {
    hm::ModuleHandle host = hm::LoadModule((Bin() + "/Plugvane.so").c_str());
    if (!host) return 1;
    if (!Traced("Load comp.bas error! errcode=")) return 2;
    PFN_VM_SetLanguage setLanguage;
    PFN_VM_ChannelCreate create;
    if (!hm::Bind(host, "VM_SetLanguage", setLanguage) || !hm::Bind(host, "VM_ChannelCreate", create)) return 3;
    if (setLanguage("de") != 0) return 4;
    if (create(44100, 2, "/nowhere.so", 0) != 0) return 5;
    return 0;
  });
  EXPECT_EQ(r, 0);
}

TEST(LibraryStart, AWrongVersionLeavesTheLibraryUnstartedAndEveryExportReportsIt) {
  int r = InChild([] {
    hm::ModuleHandle bass = hm::LoadModule((Bin() + "/../tests/fakebass_old/comp.bas").c_str());
    if (!bass) return 1;
    PFN_BASS_ErrorGetCode error;
    if (!hm::Bind(bass, "BASS_ErrorGetCode", error)) return 2;
    hm::ModuleHandle host = hm::LoadModule((Bin() + "/Plugvane.so").c_str());
    if (!host) return 3;  // it loads: only its exports refuse
    if (!Traced("错误的组件版本")) return 4;
    PFN_VM_SetLanguage setLanguage;
    PFN_VM_GetInfo getInfo;
    PFN_VM_ChannelSetDSP setDsp;
    PFN_VM_CheckPreset checkPreset;
    if (!hm::Bind(host, "VM_SetLanguage", setLanguage) || !hm::Bind(host, "VM_GetInfo", getInfo) ||
        !hm::Bind(host, "VM_ChannelSetDSP", setDsp) || !hm::Bind(host, "VM_CheckPreset", checkPreset))
      return 5;
    PluginInfo info;
    if (getInfo(1, &info) != 0 || error() != VM_ERR_NOT_STARTED) return 6;
    if (setDsp(0, "/nowhere.so", 0, 0) != 0 || error() != VM_ERR_NOT_STARTED) return 7;
    if (setLanguage("fr") != 0 || error() != VM_ERR_NOT_STARTED) return 8;
    if (checkPreset("/nowhere.so", 0) != 0 || error() != VM_ERR_NOT_STARTED) return 9;
    return 0;
  });
  EXPECT_EQ(r, 0);
}

TEST(LibraryStart, TheRightVersionStartsAndReportsSuccess) {
  int r = InChild([] {
    hm::ModuleHandle bass = hm::LoadModule((Bin() + "/comp.bas").c_str());
    if (!bass) return 1;
    PFN_BASS_ErrorGetCode error;
    if (!hm::Bind(bass, "BASS_ErrorGetCode", error)) return 2;
    hm::ModuleHandle host = hm::LoadModule((Bin() + "/Plugvane.so").c_str());
    if (!host) return 3;
    PFN_VM_SetLanguage setLanguage;
    if (!hm::Bind(host, "VM_SetLanguage", setLanguage)) return 4;
    if (setLanguage("de") != 1 || error() != 0) return 5;
    if (!hmtest::TraceCapture::Lines().empty()) return 6;
    hm::FreeModule(host);  // library end runs without a plug-in left
    return 0;
  });
  EXPECT_EQ(r, 0);
}

// A process that ends while the library is loaded, with the idle timer stopped after a plug-in
// no longer wanted idle calls, ends.
TEST(LibraryEnd, TheProcessEndsWithTheLibraryLoadedAndItsTimerStopped) {
  pid_t pid = fork();
  if (pid == 0) {
    unsetenv("PLUGVANE_IDLE_TIMER");
    hm::ModuleHandle bass = hm::LoadModule((Bin() + "/comp.bas").c_str());
    hm::ModuleHandle host = hm::LoadModule((Bin() + "/Plugvane.so").c_str());
    PFN_VM_ChannelSetDSP setDsp;
    PFN_VM_Dispatcher dispatcher;
    if (!bass || !host || !hm::Bind(host, "VM_ChannelSetDSP", setDsp) || !hm::Bind(host, "VM_Dispatcher", dispatcher))
      _exit(1);
    uint32_t h = setDsp(0, (Bin() + "/../tests/kit/kit_gain.so").c_str(), 0, 0);
    if (!h) _exit(2);
    dispatcher(h, 1001, 0, 16, nullptr, 0.0f);   // the kit answers effIdle with 0 from now on
    dispatcher(h, 1000, 14, 0, nullptr, 0.0f);   // it asks for idle calls once: the timer runs
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a few ticks: the timer stops
    std::exit(0);
  }
  int status = -1;
  for (int i = 0; i < 1000 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the process did not end";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
