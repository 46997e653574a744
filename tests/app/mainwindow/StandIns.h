// The libraries' functions the main window's start-up and shutdown call, put in place as
// stand-ins that log their calls, with a program folder of one sound font: for the main
// window's tests and benchmarks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mainwindowtest {

struct StandIns {
  std::vector<std::string> calls;
  int service = 0;  // what CS_InitialService answers
  int engineVersion = 0x20002, serviceVersion = 0x40003;
};
StandIns& Bound();

// Binds the start-up's and shutdown's functions (the project part of the engine is the caller's),
// gives ProgramFolder a Fonts folder with one sound font under home, and UserDataFolder.
void InstallStandIns(const std::string& home);
// The engine's song rendering: composing gives a token track, and each export writes a file
// of its own, numbered by Renders(), and reports its end. Remove puts the pointers back to null.
void InstallRenderingStandIns();
void RemoveRenderingStandIns();
int& Renders();
// A start after the first: the plug-in folder question is not asked (value 0), or it is (1).
void SetFlagSetting(const char16_t* name, uint32_t value);

}  // namespace mainwindowtest
