// The engine's instance, its start and its end. The exports live in the units of what they
// do; every export catches everything: no exception leaves the engine.
#include "Audiomotor.h"

#include <algorithm>
#include <cmath>

#include "Engine.h"
#include "Handover.h"
#include "MidiRecord.h"
#include "PluginEditor.h"
#include "Recording.h"
#include "Text.h"
#include "VstHost.h"

namespace audiomotor {

Engine& E() {
  static Engine* engine = new Engine();  // never destroyed: the mixing thread may outlive exit
  return *engine;
}

uint32_t PackLevel(const float* s, size_t n) {
  float hi = 0, lo = 0;
  for (size_t i = 0; i < n; ++i) {
    hi = std::max(hi, s[i]);
    lo = std::min(lo, s[i]);
  }
  uint32_t u = uint32_t(std::lround(std::min(1.0f, hi) * 32767));
  uint32_t l = uint32_t(std::lround(std::min(1.0f, -lo) * 32767));
  return (u << 16) | l;
}

std::string RecordPath(const void* record) {
  if (!record) return std::string();
  return hm::FieldText(static_cast<const char*>(record), MM_RECORD_PATH_SIZE);
}

}  // namespace audiomotor

using namespace audiomotor;

extern "C" {

int MM_GetVersion(void) { return MM_VERSION; }

int MM_InitialObjects(HWND mainWindow, const char* userDataFolder) {
  return Guard("MM_InitialObjects", MM_ERR_INIT, [&] {
    Engine& e = E();
    Lock lk(e.api);
    e.mainWindow = mainWindow;
    e.userFolder = userDataFolder ? userDataFolder : "";
    if (!e.devices.Start()) DebugTrace("No audio driver; export still works.\n");
    else if (!EnsurePlayback(e)) DebugTrace("No playback device.\n");
    e.ready = true;
    DebugTrace("Engine ready, driver %s.\n", e.devices.driver().c_str());
    return 0;
  });
}

int MM_DestroyObjects(void) {
  return Guard("MM_DestroyObjects", -1, [&] {
    Engine& e = E();
    StopTake(e);
    Lock lk(e.api);
    StopMeter(e);
    DropEditor(e);
    CloseMidiRecord(e);
    StopMixing(e);  // the mixing thread ends here, and all it played is freed
    e.composes.clear();
    e.playingFx.clear();  // effect chains may hold plug-ins
    e.vsti.clear();
    CollectAnswers(e);
    VstShutdown();
    e.ready = false;
    return 0;
  });
}

int MM_UserCanceled(void) {
  E().cancel = true;
  return 0;
}

}  // extern "C"
