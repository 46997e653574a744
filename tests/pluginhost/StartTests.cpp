// Library start against a missing or wrong audio library, each in a process of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Bass.h"
#include "Module.h"
#include "Plugvane.h"
#include "Winapi.h"

namespace {

std::string Bin() { return std::getenv("HARMORA_BIN") ? std::getenv("HARMORA_BIN") : "."; }

std::vector<std::string>* g_trace;
void Capture(const char* text, void*) { g_trace->emplace_back(text); }

bool Traced(const std::string& piece) {
  for (const std::string& line : *g_trace)
    if (line.find(piece) != std::string::npos) return true;
  return false;
}

// Runs body in a child process; its exit status 0 means every check held.
template <typename Body>
int InChild(Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    g_trace = new std::vector<std::string>;
    SetDebugOutputHook(&Capture, nullptr);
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
    decltype(&VM_SetLanguage) setLanguage;
    decltype(&VM_ChannelCreate) create;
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
    decltype(&BASS_ErrorGetCode) error;
    if (!hm::Bind(bass, "BASS_ErrorGetCode", error)) return 2;
    hm::ModuleHandle host = hm::LoadModule((Bin() + "/Plugvane.so").c_str());
    if (!host) return 3;  // it loads: only its exports refuse
    if (!Traced("错误的组件版本")) return 4;
    decltype(&VM_SetLanguage) setLanguage;
    decltype(&VM_GetInfo) getInfo;
    decltype(&VM_ChannelSetDSP) setDsp;
    decltype(&VM_CheckPreset) checkPreset;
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
    decltype(&BASS_ErrorGetCode) error;
    if (!hm::Bind(bass, "BASS_ErrorGetCode", error)) return 2;
    hm::ModuleHandle host = hm::LoadModule((Bin() + "/Plugvane.so").c_str());
    if (!host) return 3;
    decltype(&VM_SetLanguage) setLanguage;
    if (!hm::Bind(host, "VM_SetLanguage", setLanguage)) return 4;
    if (setLanguage("de") != 1 || error() != 0) return 5;
    if (!g_trace->empty()) return 6;
    hm::FreeModule(host);  // library end runs without a plug-in left
    return 0;
  });
  EXPECT_EQ(r, 0);
}

}  // namespace
