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

namespace kit {

inline std::string Bin() {
  const char* bin = std::getenv("HARMORA_BIN");
  return bin ? bin : ".";
}
inline std::string KitPath(const std::string& kind) { return Bin() + "/../tests/kit/kit_" + kind + ".so"; }

struct Api {
  hm::ModuleHandle bass = nullptr;
  hm::ModuleHandle host = nullptr;
#define BASS_FN(name) decltype(&::name) name = nullptr;
  BASS_FN(BASS_GetVersion)
  BASS_FN(BASS_ErrorGetCode)
  BASS_FN(BASS_SetConfig)
  BASS_FN(BASS_GetConfig)
  BASS_FN(BASS_Init)
  BASS_FN(BASS_Free)
  BASS_FN(BASS_SetOutputProc)
  BASS_FN(BASS_StreamCreate)
  BASS_FN(BASS_StreamFree)
  BASS_FN(BASS_ChannelGetInfo)
  BASS_FN(BASS_ChannelSetDSP)
  BASS_FN(BASS_ChannelRemoveDSP)
  BASS_FN(BASS_ChannelSetSync)
  BASS_FN(BASS_ChannelRemoveSync)
  BASS_FN(BASS_ChannelGetData)
  BASS_FN(BASS_ChannelPlay)
  BASS_FN(BASS_ChannelStop)
  BASS_FN(BASS_ChannelIsActive)
  BASS_FN(BASS_ChannelSetAttribute)
#define VM_FN(name) decltype(&::name) name = nullptr;
  VM_FN(VM_CheckPreset)
  VM_FN(VM_CheckVSTFile)
  VM_FN(VM_ChannelSetDSP)
  VM_FN(VM_ChannelSetDSPEx)
  VM_FN(VM_ChannelRemoveDSP)
  VM_FN(VM_ChannelCreate)
  VM_FN(VM_ChannelCreateEx)
  VM_FN(VM_ChannelFree)
  VM_FN(VM_CleanUpPlugins)
  VM_FN(VM_GetInfo)
  VM_FN(VM_HasEditor)
  VM_FN(VM_EditorInfo)
  VM_FN(VM_EmbedEditor)
  VM_FN(VM_GetParamCount)
  VM_FN(VM_GetParam)
  VM_FN(VM_SetParam)
  VM_FN(VM_GetParamInfo)
  VM_FN(VM_GetChunk)
  VM_FN(VM_SetChunk)
  VM_FN(VM_GetProgramCount)
  VM_FN(VM_GetProgram)
  VM_FN(VM_SetProgram)
  VM_FN(VM_GetProgramName)
  VM_FN(VM_SetProgramName)
  VM_FN(VM_GetProgramParam)
  VM_FN(VM_SetProgramParam)
  VM_FN(VM_SetEditKnobMode)
  VM_FN(VM_Dispatcher)
  VM_FN(VM_GetMidiPrograms)
  VM_FN(VM_Resume)
  VM_FN(VM_SetBypass)
  VM_FN(VM_GetBypass)
  VM_FN(VM_SetScope)
  VM_FN(VM_ProcessEvent)
  VM_FN(VM_ProcessEventRaw)
  VM_FN(VM_StorePreset)
  VM_FN(VM_RecallPreset)
  VM_FN(VM_HandlePreset)
  VM_FN(VM_StoreOldPreset)
  VM_FN(VM_ReadPresetInfo)
  VM_FN(VM_SetCallback)
  VM_FN(VM_SetLanguage)
  VM_FN(VM_SetVendorProductStr)
#undef BASS_FN
#undef VM_FN

  int missing = 0;
  template <typename Fn>
  void B(hm::ModuleHandle m, const char* name, Fn& fn) {
    if (!hm::Bind(m, name, fn)) ++missing;
  }

  // Loads comp.bas, and Plugvane unless bassOnly.
  bool Load(bool bassOnly = false) {
    bass = hm::LoadModule((Bin() + "/comp.bas").c_str());
    if (!bass) return false;
#define BASS_FN(name) B(bass, #name, name);
    BASS_FN(BASS_GetVersion)
    BASS_FN(BASS_ErrorGetCode)
    BASS_FN(BASS_SetConfig)
    BASS_FN(BASS_GetConfig)
    BASS_FN(BASS_Init)
    BASS_FN(BASS_Free)
    BASS_FN(BASS_SetOutputProc)
    BASS_FN(BASS_StreamCreate)
    BASS_FN(BASS_StreamFree)
    BASS_FN(BASS_ChannelGetInfo)
    BASS_FN(BASS_ChannelSetDSP)
    BASS_FN(BASS_ChannelRemoveDSP)
    BASS_FN(BASS_ChannelSetSync)
    BASS_FN(BASS_ChannelRemoveSync)
    BASS_FN(BASS_ChannelGetData)
    BASS_FN(BASS_ChannelPlay)
    BASS_FN(BASS_ChannelStop)
    BASS_FN(BASS_ChannelIsActive)
    BASS_FN(BASS_ChannelSetAttribute)
#undef BASS_FN
    if (bassOnly) return missing == 0;
    host = hm::LoadModule((Bin() + "/Plugvane.so").c_str());
    if (!host) return false;
#define VM_FN(name) B(host, #name, name);
    VM_FN(VM_CheckPreset)
    VM_FN(VM_CheckVSTFile)
    VM_FN(VM_ChannelSetDSP)
    VM_FN(VM_ChannelSetDSPEx)
    VM_FN(VM_ChannelRemoveDSP)
    VM_FN(VM_ChannelCreate)
    VM_FN(VM_ChannelCreateEx)
    VM_FN(VM_ChannelFree)
    VM_FN(VM_CleanUpPlugins)
    VM_FN(VM_GetInfo)
    VM_FN(VM_HasEditor)
    VM_FN(VM_EditorInfo)
    VM_FN(VM_EmbedEditor)
    VM_FN(VM_GetParamCount)
    VM_FN(VM_GetParam)
    VM_FN(VM_SetParam)
    VM_FN(VM_GetParamInfo)
    VM_FN(VM_GetChunk)
    VM_FN(VM_SetChunk)
    VM_FN(VM_GetProgramCount)
    VM_FN(VM_GetProgram)
    VM_FN(VM_SetProgram)
    VM_FN(VM_GetProgramName)
    VM_FN(VM_SetProgramName)
    VM_FN(VM_GetProgramParam)
    VM_FN(VM_SetProgramParam)
    VM_FN(VM_SetEditKnobMode)
    VM_FN(VM_Dispatcher)
    VM_FN(VM_GetMidiPrograms)
    VM_FN(VM_Resume)
    VM_FN(VM_SetBypass)
    VM_FN(VM_GetBypass)
    VM_FN(VM_SetScope)
    VM_FN(VM_ProcessEvent)
    VM_FN(VM_ProcessEventRaw)
    VM_FN(VM_StorePreset)
    VM_FN(VM_RecallPreset)
    VM_FN(VM_HandlePreset)
    VM_FN(VM_StoreOldPreset)
    VM_FN(VM_ReadPresetInfo)
    VM_FN(VM_SetCallback)
    VM_FN(VM_SetLanguage)
    VM_FN(VM_SetVendorProductStr)
#undef VM_FN
    return missing == 0;
  }
};

// One process-wide load, made with the idle timer driven by hand unless the first call says
// otherwise.
inline Api& A(bool manualTimer = true) {
  static Api* api = [manualTimer] {
    if (manualTimer) {
      setenv("PLUGVANE_IDLE_TIMER", "manual", 1);
      unsetenv("DISPLAY");  // editors here open without a window; the X tests have their own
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
