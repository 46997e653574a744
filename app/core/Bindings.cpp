/*
 * Defines the global function pointers and fills them by loading the libraries one after another.
 * LoadModules stops at the first required library that fails to load or bind. At the end
 * StopStartedLibraries has to run before FreeModules, because it calls into the libraries through
 * these pointers.
 */
#include "Bindings.h"

#include "Globalunit.h"
#include "SplashFormUnit.h"

namespace core {

// The type comes from the declaration in the library's header. decltype does not evaluate its
// operand, so naming the function here needs no linking.
#define CORE_DEFINE_POINTER(name) decltype(&::name) name = nullptr;
CORE_ENGINE_EXPORTS(CORE_DEFINE_POINTER, CORE_DEFINE_POINTER)
CORE_COMPOSER_EXPORTS(CORE_DEFINE_POINTER)
CORE_SERVICE_EXPORTS(CORE_DEFINE_POINTER)
CORE_DEFINE_POINTER(QR_Encode)

hm::ModuleHandle EngineModule = nullptr, ComposerModule = nullptr, ServiceModule = nullptr, QrModule = nullptr;
bool ComposerInitialized = false, EngineObjectsCreated = false, ServiceStarted = false;

namespace {

// "X.dll" of the program's folder, as the file it stands for here.
hm::ModuleHandle LoadLibraryFile(const char* dllName) {
  std::string stem = dllName;
  // Cuts the four characters of the extension, so "Wirelo.dll" becomes "Wirelo.so"; a shorter name
  // would break the subtraction.
  stem.resize(stem.size() - 4);
  return hm::LoadModule((WideToAnsi(ProgramFolder) + stem + ".so").c_str());
}

void Status(const char16_t* text) {
  if (SplashForm) SplashForm->SetStatusText(text);
}

}  // namespace

int BindEngineApi(hm::ModuleHandle module) {
  bool all = true;
// Bind stands left of &&, so it still runs after an earlier export has failed.
#define CORE_BIND_REQUIRED(name) all = hm::Bind(module, #name, name) && all;
// The result is dropped: a missing optional export does not fail the library, and callers test the
// pointer.
#define CORE_BIND_OPTIONAL(name) hm::Bind(module, #name, name);
  CORE_ENGINE_EXPORTS(CORE_BIND_REQUIRED, CORE_BIND_OPTIONAL)
  return all ? 0 : 1;
}

int BindComposerApi(hm::ModuleHandle module) {
  bool all = true;
  CORE_COMPOSER_EXPORTS(CORE_BIND_REQUIRED)
  if (!all || CM_GetVersion() != COMPOSE_API_VERSION) return 1;
  // Reached only with the expected version. The flag is set after success, so CM_Release is not
  // called for a library that never initialized.
  if (CM_Initialize() != 0) return 1;
  ComposerInitialized = true;
  return 0;
}

int BindServiceApi(hm::ModuleHandle module) {
  bool all = true;
  CORE_SERVICE_EXPORTS(CORE_BIND_REQUIRED)
  return all ? 0 : 1;
}

int BindQrApi(hm::ModuleHandle module) {
  hm::Bind(module, "QR_Encode", QR_Encode);
  return 0;
}

int LoadModules() {
  Status(u"加载媒体模块...");
  if (!(EngineModule = LoadLibraryFile("Audiomotor.dll"))) return LOAD_ENGINE_FAILED;
  if (BindEngineApi(EngineModule) == 1) return BIND_ENGINE_FAILED;
  Status(u"加载编曲模块...");
  if (!(ComposerModule = LoadLibraryFile("Arrangix.dll"))) return LOAD_COMPOSER_FAILED;
  if (BindComposerApi(ComposerModule) == 1) return BIND_COMPOSER_FAILED;
  Status(u"加载网络模块...");
  if (!(ServiceModule = LoadLibraryFile("Wirelo.dll"))) return LOAD_SERVICE_FAILED;
  if (BindServiceApi(ServiceModule) == 1) return BIND_SERVICE_FAILED;
  // A missing QR library is no failure; start-up goes on without it.
  if ((QrModule = LoadLibraryFile("QRcode.dll"))) BindQrApi(QrModule);
  return MODULES_OK;
}

std::u16string ModuleFailureMessage(int code) {
  switch (code) {
    case LOAD_ENGINE_FAILED: return u"加载媒体模块失败！";
    case BIND_ENGINE_FAILED: return u"获取媒体模块函数失败！";
    case LOAD_COMPOSER_FAILED: return u"加载编曲模块失败！";
    case BIND_COMPOSER_FAILED: return u"获取编曲模块函数失败！";
    case LOAD_SERVICE_FAILED: return u"加载网络服务模块失败！";
    case BIND_SERVICE_FAILED: return u"获取网络服务函数失败！";
    default: return {};
  }
}

void StopStartedLibraries() {
  // Clearing each flag after its stop makes a second call do nothing.
  if (ServiceStarted && CS_DestroyService) CS_DestroyService();
  ServiceStarted = false;
  if (EngineObjectsCreated && MM_DestroyObjects) MM_DestroyObjects();
  EngineObjectsCreated = false;
  if (ComposerInitialized && CM_Release) CM_Release();
  ComposerInitialized = false;
}

void FreeModules() {
  // The function pointers keep their values here, so nothing may be called through them
  // afterwards.
  for (hm::ModuleHandle* m : {&ComposerModule, &EngineModule, &ServiceModule, &QrModule}) {
    hm::FreeModule(*m);
    *m = nullptr;
  }
}

}  // namespace core
