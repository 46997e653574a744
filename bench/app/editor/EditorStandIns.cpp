// What the editor's benchmarks stand in for: an engine and a composition library that answer
// at once.
#include "EditorStandIns.h"

#include "Globalunit.h"
#include "MainFormUnit.h"

namespace {
// Serves the three engine calls that take no arguments.
int Nothing() { return 0; }
}  // namespace

// Overwrites global function pointers and restores none, so the bindings outlast the fixture that
// calls this. The fixtures call it first, before building songs and canvases that may reach the
// engine.
void QuietEngine() {
  ::MM_Stop = Nothing;
  ::MM_FreeComposes = Nothing;
  ::MM_AudioNewTrack = Nothing;
  ::MM_LoadCompose = [](int, const void*, int, int, const void*) { return 0; };
  ::CM_Compose = [](uint32_t* n, uint8_t*, int, int, int, tagStage*, uint8_t, uint32_t* s, uint8_t*) {
    *n = 0;
    // A null s is skipped, whereas n is written unconditionally and must be valid. Both byte
    // buffers stay untouched.
    if (s) *s = 0;
    return 0;
  };
  ::MM_AudioMove = [](int, double, int, double, double, int) { return 0; };
  ::MM_AddUndoBefore = [](int, const int*) { return 0; };
  ::MM_AddUndoAfter = [](int, const int*) { return 0; };
  ::MM_Undo = [](int) { return 0; };
  ::MM_SetTrackEvent = [](int, int, int, int, int, int) { return 0; };
  ::MM_SetMidiTrackParam = [](int, int, int, int) { return 0; };
  ::MM_SetAudioTrackParam = [](int, int, float) { return 0; };
  ::MM_SetStreamVolume = [](int, float) { return 0; };
}
