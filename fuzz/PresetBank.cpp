// VST 2 bank and program files (and the text preset lists the host writes beside them), read by
// Plugvane into the test kit's plug-ins: one of parameters, one of chunks. Choice byte: bit 0
// the plug-in, bit 1 the family of bank operations (recall or handle).
#include <cstdlib>

#include "FuzzTarget.h"
#include "Module.h"
#include "Plugvane.h"

namespace fuzz {

namespace {

#define FUZZ_HOST_EXPORTS(X)                                                                    \
  X(VM_ChannelSetDSP) X(VM_SetParam) X(VM_SetProgram) X(VM_CheckPreset) X(VM_StorePreset)          \
  X(VM_RecallPreset) X(VM_HandlePreset) X(VM_StoreOldPreset) X(VM_ReadPresetInfo) X(VM_Dispatcher)
struct Host {
#define FUZZ_DECLARE(name) decltype(&::name) name = nullptr;
  FUZZ_HOST_EXPORTS(FUZZ_DECLARE)
#undef FUZZ_DECLARE
};
Host g_host;
uint32_t g_plugins[2];

}  // namespace

void Start() {
  // The idle timer would release the plug-ins' libraries behind the fuzzer's back.
  setenv("PLUGVANE_IDLE_TIMER", "manual", 1);
  KeepModules({"comp.bas", "Plugvane.so"});
  hm::ModuleHandle vm = hm::LoadModule("Plugvane.so");
#define FUZZ_BIND(name) \
  if (!hm::Bind(vm, #name, g_host.name)) std::abort();
  FUZZ_HOST_EXPORTS(FUZZ_BIND)
#undef FUZZ_BIND
  const char* kinds[2] = {"kit_gain.so", "kit_chunk.so"};
  for (int i = 0; i < 2; ++i) {
    std::string path = std::string(FUZZ_KIT_DIR) + "/" + kinds[i];
    if (!dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE)) std::abort();
    g_plugins[i] = g_host.VM_ChannelSetDSP(0, path.c_str(), 0, 0);
    if (!g_plugins[i]) std::abort();
  }
}

void Seeds(SeedSink& out) {
  const std::string path = ScratchPath("seed.fxb");
  for (int i = 0; i < 2; ++i) {
    uint32_t h = g_plugins[i];
    for (int p = 0; p < 3; ++p) g_host.VM_SetParam(h, p, 0.1f * float(p + i + 1));
    g_host.VM_StorePreset(path.c_str(), 0, h);
    out.Add(uint8_t(i), ReadFile(path));
    g_host.VM_StoreOldPreset(path.c_str(), 0, h);
    out.Add(uint8_t(i), ReadFile(path));
    g_host.VM_SetProgram(h, 1);
    g_host.VM_HandlePreset(h, path.c_str(), 0);
    out.Add(uint8_t(2 | i), ReadFile(path));
    g_host.VM_SetProgram(h, 0);
  }
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz;
  if (size < 1 || size > (1 << 20)) return 0;
  static const std::string path = ScratchPath("in.fxb");
  WriteFile(path, data + 1, size - 1);
  const uint32_t h = g_plugins[data[0] & 1];
  char text[VM_TEXT_SIZE] = {};
  g_host.VM_CheckPreset(path.c_str(), 0);
  g_host.VM_ReadPresetInfo(path.c_str(), text);
  if (data[0] & 2)
    g_host.VM_HandlePreset(h, path.c_str(), 1);
  else
    g_host.VM_RecallPreset(path.c_str(), h);
  return 0;
}
