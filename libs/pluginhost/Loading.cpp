// Loading plug-in libraries, opening the plug-in they hold as an effect, an instrument or a
// probe, listing the sub-plug-ins of a shell, and freeing channels and handles.
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Internal.h"
#include "Text.h"
#include "Utf16.h"

namespace plugvane {

namespace {

// Per thread, so that two loads at once each find their own handle.
thread_local uint32_t t_loadingId = 0;

constexpr int kMaxShellEntries = 4096;  // a shell that never ends its list is cut here

struct EntryCall {
  vst2::EntryProc entry;
  vst2::Effect* effect;
};

void CallEntry(void* context) {
  auto* call = static_cast<EntryCall*>(context);
  call->effect = call->entry(&HostCallback);
}

// Calls the entry point; a crash in it counts as no record.
vst2::Effect* RunEntry(vst2::EntryProc entry) {
  EntryCall call{entry, nullptr};
  if (!RunGuarded(&CallEntry, &call)) return nullptr;
  return call.effect;
}

bool Usable(const vst2::Effect* e) {
  if (!e || e->magic != vst2::kEffectMagic || !e->dispatcher) return false;
  if (e->process || e->processReplacing) return true;
  return (e->flags & vst2::kFlagCanDoubleReplacing) && e->processDoubleReplacing;
}

// Refuses an opened plug-in: effClose and the library released at once.
void CloseRefused(PluginHandle* h) {
  if (h->opened) Dispatch(h, vst2::effClose);
  h->opened = false;
  CloseLibrary(h->module);
  h->module = nullptr;
  h->effect = nullptr;
}

void ChannelFreeSync(HSYNC, DWORD, DWORD, void* user) {
  uint32_t id = uint32_t(reinterpret_cast<uintptr_t>(user));
  PluginHandle* h = AcquireHandle(id);
  if (!h) return;
  // The channel is gone: freeing must not remove a DSP from it.
  h->channel = 0;
  h->dsp = 0;
  ReleaseCreation(h);
  ReleaseRef(h);
  UpdateScopeChains();
}

// Loads and opens; 0 on success, else the outcome code (reported by the caller once its
// clean-up, which touches the audio library's code, is done).
int LoadPlugin(PluginHandle* h, const void* path, uint32_t flags, char* shellList, int listSize,
               uint32_t shellId) {
  PluginGuard g(h->pluginLock);
  h->loadFlags = flags;
  h->shellId = shellId;
  SetLoadingId(h->id);
  void* module = OpenLibrary(path, (flags & VM_FLAG_UTF16_PATH) != 0);
  if (!module) {
    // No bridge here: a library the process cannot load is simply not loadable.
    SetLoadingId(0);
    return VM_ERR_LOAD;
  }
  h->module = module;
  vst2::EntryProc entry = FindEntry(module);
  if (!entry) {
    CloseRefused(h);
    SetLoadingId(0);
    return VM_ERR_NOT_VST;
  }
  vst2::Effect* e = RunEntry(entry);
  if (!Usable(e)) {
    if (e && e->magic == vst2::kEffectMagic && e->dispatcher) {
      h->effect = e;
      Dispatch(h, vst2::effClose);
    }
    CloseRefused(h);
    SetLoadingId(0);
    return VM_ERR_NOT_VST;
  }
  h->effect = e;
  e->resvd1 = intptr_t(h->id);
  SetLoadingId(0);
  Dispatch(h, vst2::effOpen);
  h->opened = true;
  intptr_t category = Dispatch(h, vst2::effGetPlugCategory);

  if (shellId == 0 && category == vst2::kCategoryShell) {
    if (shellList && listSize > 0) {
      shellList[0] = 0;
      size_t used = 0;
      for (int n = 0; n < kMaxShellEntries; ++n) {
        char name[256];
        std::memset(name, 0, sizeof name);
        intptr_t id = Dispatch(h, vst2::effShellGetNextPlugin, 0, 0, name);
        name[64] = 0;  // the interface allows 64 characters
        if (!name[0] || id == 0) break;
        char line[128];
        int len = std::snprintf(line, sizeof line, "%s\t%ld\n", name, long(id));
        if (len < 0 || used + size_t(len) >= size_t(listSize)) break;
        std::memcpy(shellList + used, line, size_t(len) + 1);
        used += size_t(len);
      }
    }
    CloseRefused(h);
    return VM_ERR_NOT_STARTED;
  }
  if (h->type == kEffect && e->numInputs < 1) {
    CloseRefused(h);
    return VM_ERR_NO_INPUTS;
  }
  if (e->numOutputs < 1 || (h->type == kInstrument && !(e->flags & vst2::kFlagIsSynth))) {
    CloseRefused(h);
    return VM_ERR_NO_OUTPUTS;
  }
  if (category == vst2::kCategoryOfflineProcess) {
    CloseRefused(h);
    return VM_ERR_OFFLINE;
  }

  double rate = h->channel ? ChannelRate(h->channel) : kDefaultRate;
  Dispatch(h, vst2::effSetSampleRate, 0, 0, nullptr, float(rate));
  if (!(e->flags & vst2::kFlagHasEditor) && e->getParameter && e->setParameter && e->numParams > 0) {
    // Some plug-ins only settle their state after a first parameter change.
    float v = e->getParameter(e, 0);
    e->setParameter(e, 0, v < 0.5f ? 1.0f : 0.0f);
    e->setParameter(e, 0, v);
  }
  // The largest block it will be handed, before it is switched on, as hosts do: the
  // processing buffers are made for it when it is attached, never while it runs.
  h->blockSize = uint32_t(rate * 0.2);
  Dispatch(h, vst2::effSetBlockSize, 0, intptr_t(h->blockSize));
  Dispatch(h, vst2::effMainsChanged, 0, 1);

  h->defaultCount = 0;
  h->cachedCount = 0;
  if (e->getParameter) {
    if (Dispatch(h, vst2::effGetProgram) != 0) Dispatch(h, vst2::effSetProgram, 0, 0);
    int32_t n = e->numParams;
    if (n >= 0) {
      size_t bytes = n ? size_t(n) * 4 : 96;
      h->defaults = static_cast<float*>(std::calloc(1, bytes));
      h->cached = static_cast<float*>(std::calloc(1, bytes));
      if (!h->defaults || !h->cached) return VM_ERR_MEMORY;
      h->defaultCount = uint32_t(n);
      h->cachedCount = uint32_t(n);
      for (int32_t i = 0; i < n; ++i) h->defaults[i] = h->cached[i] = e->getParameter(e, i);
    }
  }
  return VM_OK;
}

}  // namespace

uint32_t LoadingId() { return t_loadingId; }
void SetLoadingId(uint32_t id) { t_loadingId = id; }

void* OpenLibrary(const void* path, bool wide) {
  if (!path) return nullptr;
  std::string file = wide ? hm::Utf16ToUtf8(static_cast<const char16_t*>(path))
                          : std::string(static_cast<const char*>(path));
  if (file.empty()) return nullptr;
  // A bare file name means the file in the current folder, never a system library.
  if (file.find('/') == std::string::npos) file = "./" + file;
  void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module) EndTimerBeforeLibrariesExit();
  return module;
}

void CloseLibrary(void* module) {
  if (module) dlclose(module);
}

vst2::EntryProc FindEntry(void* module) {
  link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0) map = nullptr;
  for (const char* name : {"VSTPluginMain", "main"}) {
    void* sym = dlsym(module, name);
    if (!sym) continue;
    // Only the library's own entry point: never one of a library it depends on.
    Dl_info info{};
    if (map && dladdr(sym, &info) && info.dli_fname && map->l_name &&
        std::strcmp(info.dli_fname, map->l_name) != 0)
      continue;
    return reinterpret_cast<vst2::EntryProc>(sym);
  }
  return nullptr;
}

}  // namespace plugvane

using namespace plugvane;

extern "C" {

int VM_CheckPreset(const void* path, int wide) {
  if (!Started()) return Report(VM_ERR_NOT_STARTED), 0;
  if (!path) return Report(VM_ERR_ARGUMENT), 0;
  void* module = OpenLibrary(path, wide < 0);
  if (!module) return Report(VM_ERR_LOAD), 0;
  bool entry = FindEntry(module) != nullptr;
  CloseLibrary(module);
  if (!entry) return Report(VM_ERR_NOT_VST), 0;
  return 1;
}

int VM_CheckVSTFile(const char* path, char* name, int* uniqueId, int* count, char* names,
                    int* ids) {
  if (!Started()) return Report(VM_ERR_NOT_STARTED), 0;
  if (!path) return Report(VM_ERR_ARGUMENT), 0;
  PluginHandle* h = CreateHandle(kProbe, 0);
  if (!h) return Report(VM_ERR_MEMORY), 0;
  int result = 0;
  int code = VM_OK;
  {
    PluginGuard g(h->pluginLock);
    h->module = OpenLibrary(path, false);
    vst2::EntryProc entry = h->module ? FindEntry(h->module) : nullptr;
    vst2::Effect* e = nullptr;
    if (!h->module) {
      code = VM_ERR_LOAD;
    } else if (!entry) {
      code = VM_ERR_NOT_VST;
      CloseRefused(h);
    } else {
      SetLoadingId(h->id);
      e = RunEntry(entry);
      if (!Usable(e)) {
        if (e && e->magic == vst2::kEffectMagic && e->dispatcher) {
          h->effect = e;
          Dispatch(h, vst2::effClose);
        }
        CloseRefused(h);
        code = VM_ERR_NOT_VST;
        e = nullptr;
      }
    }
    if (e) {
      h->effect = e;
      Dispatch(h, vst2::effOpen);
      h->opened = true;
      char answer[512];
      std::memset(answer, 0, sizeof answer);
      Dispatch(h, vst2::effGetEffectName, 0, 0, answer);
      answer[sizeof answer - 1] = 0;
      if (name) hm::CopyToField(name, VM_NAME_SIZE, answer);
      if (uniqueId) *uniqueId = e->uniqueID;
      e->resvd1 = intptr_t(h->id);
      SetLoadingId(0);
      intptr_t category = Dispatch(h, vst2::effGetPlugCategory);
      if (category == vst2::kCategoryOfflineProcess) {
        code = VM_ERR_OFFLINE;
      } else if (category != vst2::kCategoryShell) {
        if (count) *count = 0;
        if (e->numOutputs < 1) code = VM_ERR_NO_OUTPUTS;
        else if (e->flags & vst2::kFlagIsSynth) result = VM_FILE_INSTRUMENT;
        else if (e->numInputs >= 1) result = VM_FILE_EFFECT;
        else code = VM_ERR_NO_INPUTS;
      } else if (e->flags & vst2::kFlagIsSynth) {
        code = VM_ERR_NO_OUTPUTS;
      } else {
        int capacity = count ? *count : 0;
        int stored = 0;
        char sub[256];
        std::memset(sub, 0, sizeof sub);
        intptr_t id = Dispatch(h, vst2::effShellGetNextPlugin, 0, 0, sub);
        while (id != 0 && stored < capacity && stored < kMaxShellEntries) {
          sub[64] = 0;
          if (names) hm::CopyToField(names + size_t(stored) * VM_NAME_SIZE, VM_NAME_SIZE, sub);
          if (ids) ids[stored] = int(id);
          if (++stored >= capacity) break;
          std::memset(sub, 0, sizeof sub);
          id = Dispatch(h, vst2::effShellGetNextPlugin, 0, 0, sub);
        }
        if (stored > 0) {
          *count = stored;
          result = VM_FILE_SHELL;
        }
        code = VM_ERR_NOT_STARTED;
      }
    }
    SetLoadingId(0);
  }
  ReleaseCreation(h);
  ExpireUnloadWait();
  if (result != VM_FILE_EFFECT && result != VM_FILE_INSTRUMENT) Report(code);
  return result;
}

uint32_t VM_ChannelSetDSPEx(uint32_t channel, const void* path, uint32_t flags, int priority,
                            char* shellList, int listSize, uint32_t shellId) {
  if (!Started()) return Report(VM_ERR_NOT_STARTED), 0;
  if (!path) return Report(VM_ERR_ARGUMENT), 0;
  PluginHandle* h = CreateHandle(kEffect, 0);
  if (!h) return Report(VM_ERR_MEMORY), 0;
  uint32_t id = h->id;
  h->channel = channel;
  int code = LoadPlugin(h, path, flags, shellList, listSize, shellId);
  if (code != VM_OK) {
    ReleaseCreation(h);
    return Report(code), 0;
  }
  if (channel == 0) {
    UpdateScopeChains();
    Report(VM_OK);
    return id;
  }
  if (!StartProcessing(h, h)) {
    ReleaseCreation(h);
    return Report(VM_ERR_HANDLE), 0;
  }
  HDSP dsp = g_bass.ChannelSetDSP(channel, &PluginDspProc, reinterpret_cast<void*>(uintptr_t(id)),
                                  priority);
  if (!dsp) {
    int bassCode = g_bass.ErrorGetCode();
    ReleaseCreation(h);
    return Report(bassCode), 0;
  }
  h->dsp = dsp;
  if (!g_bass.ChannelSetSync(channel, BASS_SYNC_FREE, 0, &ChannelFreeSync,
                             reinterpret_cast<void*>(uintptr_t(id)))) {
    int bassCode = g_bass.ErrorGetCode();
    ReleaseCreation(h);
    return Report(bassCode), 0;
  }
  UpdateScopeChains();
  Report(VM_OK);
  return id;
}

uint32_t VM_ChannelSetDSP(uint32_t channel, const void* path, uint32_t flags, int priority) {
  return VM_ChannelSetDSPEx(channel, path, flags, priority, nullptr, 0, 0);
}

uint32_t VM_ChannelCreateEx(uint32_t freq, uint32_t chans, const void* path, uint32_t flags,
                            char* shellList, int listSize, uint32_t shellId) {
  if (!Started()) return Report(VM_ERR_NOT_STARTED), 0;
  if (!path) return Report(VM_ERR_ARGUMENT), 0;
  // Only the stream's own flags: bit 0 (no mono downmix) would make it 8-bit, bit 31 marks
  // the path. The stream is float or 16-bit.
  DWORD streamFlags = flags & ~(VM_FLAG_NO_MONO_DOWNMIX | VM_FLAG_UTF16_PATH);
  HSTREAM stream = g_bass.StreamCreate(freq, chans, streamFlags, &PluginStreamProc, nullptr);
  if (!stream) return 0;
  PluginHandle* h = CreateHandle(kInstrument, stream);
  if (!h) {
    g_bass.StreamFree(stream);
    return Report(VM_ERR_MEMORY), 0;
  }
  g_bass.ChannelSetSync(stream, BASS_SYNC_FREE, 0, &ChannelFreeSync,
                        reinterpret_cast<void*>(uintptr_t(stream)));
  h->channel = stream;
  int code = LoadPlugin(h, path, flags, shellList, listSize, shellId);
  // The creation reference goes first: the stream's free sync would otherwise free the handle
  // under our feet.
  if (code != VM_OK) {
    ReleaseCreation(h);
    g_bass.StreamFree(stream);
    return Report(code), 0;
  }
  h->msPerTick = CounterMsPerTick();
  h->lastProcessCounter = CounterNow();
  if (!StartProcessing(h, h)) {
    ReleaseCreation(h);
    g_bass.StreamFree(stream);
    return Report(VM_ERR_HANDLE), 0;
  }
  Report(VM_OK);
  return stream;
}

uint32_t VM_ChannelCreate(uint32_t freq, uint32_t chans, const void* path, uint32_t flags) {
  return VM_ChannelCreateEx(freq, chans, path, flags, nullptr, 0, 0);
}

int VM_ChannelRemoveDSP(uint32_t, uint32_t handle) {
  if (!Started()) return Report(VM_ERR_NOT_STARTED), 0;
  PluginHandle* h = AcquireHandle(handle);
  if (!h) return Report(VM_ERR_HANDLE), 0;
  ReleaseCreation(h);
  ReleaseRef(h);
  UpdateScopeChains();
  Report(VM_OK);
  return 1;
}

int VM_ChannelFree(uint32_t handle) {
  if (!Started()) return Report(VM_ERR_NOT_STARTED), 0;
  PluginHandle* h = AcquireHandle(handle);
  if (!h) return Report(VM_ERR_HANDLE), 0;
  // Only an instrument's own stream is freed; an effect's id is no stream of ours.
  bool ownStream = h->type == kInstrument && h->channel == h->id;
  ReleaseCreation(h);
  ReleaseRef(h);
  if (!ownStream) return Report(BASS_ERROR_HANDLE), 0;
  if (!g_bass.StreamFree(handle)) return 0;
  Report(VM_OK);
  return 1;
}

}  // extern "C"
