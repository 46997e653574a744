// The real engine (with its plug-in host beside it in bin/) on a private X server with the
// layer's SDL backend: where the windows that hold a plug-in's editor are opened for real.
// Header only, for test programs that link the core's bindings (Bindings.h).
#pragma once
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Bindings.h"
#include "Module.h"
#include "PrivateXServer.h"
#include "Vcl.h"
#include "WinMessages.h"

namespace hmtest {

class RealEngineScreen {
 public:
  // The engine up with its data in a folder of its own; empty when it is, else why not.
  std::string Start(const std::string& name) {
    if (!x.Start()) return "Xvfb did not start";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const char* b = getenv("HARMORA_BIN");
    bin = b ? b : ".";
    engine = hm::LoadModule((bin + "/Audiomotor.so").c_str());
    if (!engine) return "the engine did not load";
    if (BindEngineApi(engine) != 0) return "the engine's exports did not bind";
    folder = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    window = CreateMessageWindow();
    if (::MM_InitialObjects(window, folder.c_str()) != 0) return "the engine did not start";
    auto sdl = vcl::CreateSdlBackend();
    if (!sdl) return "no SDL video on the private X server";
    Application->SetBackend(std::move(sdl));
    return "";
  }
  // Back to the headless backend, the engine gone and unbound (nothing may point into it).
  void Stop() {
    Application->SetBackend(vcl::CreateHeadlessBackend());
    if (::MM_DestroyObjects) ::MM_DestroyObjects();
    if (window) DestroyMessageWindow(window);
    window = 0;
#define HMTEST_UNBIND(name) ::name = nullptr;
    CORE_ENGINE_EXPORTS(HMTEST_UNBIND, HMTEST_UNBIND)
#undef HMTEST_UNBIND
    if (engine) hm::FreeModule(engine);
    engine = nullptr;
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
  std::string bin;  // the modules' folder

 private:
  PrivateXServer x;
  hm::ModuleHandle engine = nullptr;
  std::filesystem::path folder;
  HWND window = 0;
};

}  // namespace hmtest
