// Loads the audio library and the plug-in host as the engine does (audio library first), binds
// every export, and finds the test plug-ins and their logs.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Bass.h"
#include "Module.h"
#include "Plugvane.h"

// Every export bound, each list written once for the declarations and the binding.
#define KIT_BASS_EXPORTS(X) \
  X(BASS_GetVersion) \
  X(BASS_ErrorGetCode) \
  X(BASS_SetConfig) \
  X(BASS_GetConfig) \
  X(BASS_Init) \
  X(BASS_Free) \
  X(BASS_SetOutputProc) \
  X(BASS_StreamCreate) \
  X(BASS_StreamFree) \
  X(BASS_ChannelGetInfo) \
  X(BASS_ChannelSetDSP) \
  X(BASS_ChannelRemoveDSP) \
  X(BASS_ChannelSetSync) \
  X(BASS_ChannelRemoveSync) \
  X(BASS_ChannelGetData) \
  X(BASS_ChannelPlay) \
  X(BASS_ChannelStop) \
  X(BASS_ChannelIsActive) \
  X(BASS_ChannelSetAttribute)
#define KIT_HOST_EXPORTS(X) \
  X(VM_CheckPreset) \
  X(VM_CheckVSTFile) \
  X(VM_ChannelSetDSP) \
  X(VM_ChannelSetDSPEx) \
  X(VM_ChannelRemoveDSP) \
  X(VM_ChannelCreate) \
  X(VM_ChannelCreateEx) \
  X(VM_ChannelFree) \
  X(VM_CleanUpPlugins) \
  X(VM_GetInfo) \
  X(VM_HasEditor) \
  X(VM_EditorInfo) \
  X(VM_EmbedEditor) \
  X(VM_GetParamCount) \
  X(VM_GetParam) \
  X(VM_SetParam) \
  X(VM_GetParamInfo) \
  X(VM_GetChunk) \
  X(VM_SetChunk) \
  X(VM_GetProgramCount) \
  X(VM_GetProgram) \
  X(VM_SetProgram) \
  X(VM_GetProgramName) \
  X(VM_SetProgramName) \
  X(VM_GetProgramParam) \
  X(VM_SetProgramParam) \
  X(VM_SetEditKnobMode) \
  X(VM_Dispatcher) \
  X(VM_GetMidiPrograms) \
  X(VM_Resume) \
  X(VM_SetBypass) \
  X(VM_GetBypass) \
  X(VM_SetScope) \
  X(VM_ProcessEvent) \
  X(VM_ProcessEventRaw) \
  X(VM_StorePreset) \
  X(VM_RecallPreset) \
  X(VM_HandlePreset) \
  X(VM_StoreOldPreset) \
  X(VM_ReadPresetInfo) \
  X(VM_SetCallback) \
  X(VM_SetLanguage) \
  X(VM_SetVendorProductStr)

namespace kit {

inline std::string Bin() {
  const char* bin = std::getenv("HARMORA_BIN");
  return bin ? bin : ".";
}
inline std::string KitPath(const std::string& kind) { return Bin() + "/../tests/kit/kit_" + kind + ".so"; }

struct Api {
  hm::ModuleHandle bass = nullptr;
  hm::ModuleHandle host = nullptr;
#define KIT_DECLARE(name) PFN_##name name = nullptr;
  KIT_BASS_EXPORTS(KIT_DECLARE)
  KIT_HOST_EXPORTS(KIT_DECLARE)
#undef KIT_DECLARE

  int missing = 0;
  template <typename Fn>
  void B(hm::ModuleHandle m, const char* name, Fn& fn) {
    if (!hm::Bind(m, name, fn)) ++missing;
  }

  // Loads comp.bas, and Plugvane unless bassOnly.
  bool Load(bool bassOnly = false) {
    bass = hm::LoadModule((Bin() + "/comp.bas").c_str());
    if (!bass) return false;
#define KIT_BIND(name) B(bass, #name, name);
    KIT_BASS_EXPORTS(KIT_BIND)
#undef KIT_BIND
    if (bassOnly) return missing == 0;
    host = hm::LoadModule((Bin() + "/Plugvane.so").c_str());
    if (!host) return false;
#define KIT_BIND(name) B(host, #name, name);
    KIT_HOST_EXPORTS(KIT_BIND)
#undef KIT_BIND
    return missing == 0;
  }
};

// One process-wide load, made with the idle timer driven by hand unless the first call says
// otherwise.
inline Api& A(bool manualTimer = true) {
  static Api* api = [manualTimer] {
    if (manualTimer) {
      setenv("PLUGVANE_IDLE_TIMER", "manual", 1);
      unsetenv("DISPLAY");  // no X server but those the editor tests start
    }
    auto* a = new Api;
    if (!a->Load()) ADD_FAILURE() << "modules did not load: " << a->missing << " missing";
    return a;
  }();
  return *api;
}

// The log of a kit plug-in (the same module the host loaded, found by its file).
inline std::string Log(const std::string& kind) {
  hm::ModuleHandle m = hm::LoadModule(KitPath(kind).c_str());
  if (!m) return "(not loaded)";
  int (*log)(char*, int) = nullptr;
  std::string text;
  if (hm::Bind(m, "kit_log", log)) {
    int n = log(nullptr, 0);
    text.resize(size_t(n) + 1);
    log(text.data(), n + 1);
    text.resize(size_t(n));
  }
  hm::FreeModule(m);
  return text;
}

inline void ClearLog(const std::string& kind) {
  hm::ModuleHandle m = hm::LoadModule(KitPath(kind).c_str());
  void (*clear)() = nullptr;
  if (m && hm::Bind(m, "kit_clear", clear)) clear();
  hm::FreeModule(m);
}

inline bool Has(const std::string& log, const std::string& line) {
  return ("\n" + log).find("\n" + line + "\n") != std::string::npos;
}

inline int Count(const std::string& log, const std::string& prefix) {
  int n = 0;
  size_t at = 0;
  std::string text = "\n" + log;
  while ((at = text.find("\n" + prefix, at)) != std::string::npos) {
    ++n;
    at += 1;
  }
  return n;
}

// Kit opcodes (see TestKit.cpp).
enum : int {
  kitCallHost = 1000,
  kitSetBehaviour = 1001,
  kitSetChunkSize = 1002,
  kitSetParamCount = 1003,
  kitTurnKnob = 1004,
  kitGetSampleRate = 1005,
  kitGetBlockSize = 1006,
  kitSetProgramCount = 1007,
  kitSleep = 1008,
};
enum : int {
  kTimeInProcess = 1,
  kNeedIdleInProcess = 2,
  kCrashNextProcess = 4,
  kLogProcess = 8,
  kIdleAnswersZero = 16,
};

// A decoding stream whose procedure plays a fixed frame pattern; the tests pull it.
struct Source {
  std::vector<float> pattern;  // one frame per channel, repeated
  std::vector<int16_t> pattern16;
  DWORD chans = 2;
  static DWORD Proc(HSTREAM, void* buffer, DWORD length, void* user) {
    auto* s = static_cast<Source*>(user);
    if (!s->pattern16.empty()) {
      auto* p = static_cast<int16_t*>(buffer);
      for (DWORD i = 0; i < length / 2; ++i) p[i] = s->pattern16[i % s->pattern16.size()];
    } else {
      auto* p = static_cast<float*>(buffer);
      for (DWORD i = 0; i < length / 4; ++i) p[i] = s->pattern.empty() ? 0.0f : s->pattern[i % s->pattern.size()];
    }
    return length;
  }
};

}  // namespace kit
