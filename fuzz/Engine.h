// The audio engine as the program starts it, for the targets that feed it files: its siblings
// kept loaded, a message window, the default sound font when the system has one.
#pragma once
#include <sys/stat.h>

#include "Audiomotor.h"
#include "FuzzTarget.h"
#include "WinMessages.h"

namespace fuzz {

inline HWND StartEngine() {
  KeepModules({"comp.bas", "Plugvane.so", "Midiforge.so", "Tonescan.so", "Keyscope.so"});
  HWND window = CreateMessageWindow();
  const std::string folder = ScratchPath("engine");
  FreshFolder(folder);
  if (MM_InitialObjects(window, folder.c_str()) != 0) std::abort();
  struct stat st;
  const char* font = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (stat(font, &st) == 0) {
    char paths[1][256] = {};
    std::snprintf(paths[0], sizeof paths[0], "%s", font);
    MM_SetDefaultFont(1, paths);
  }
  return window;
}

}  // namespace fuzz
