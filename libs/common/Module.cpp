#include "Module.h"

#include <dlfcn.h>

#include <cstring>

namespace hm {

namespace {
// Its address names the module that this copy of the code is compiled into.
void Anchor() {}
}  // namespace

std::string ModuleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&Anchor), &info) == 0 || !info.dli_fname) return "./";
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "./";
  return path.substr(0, slash + 1);
}

std::string ModulePath(const char* name) {
  if (!name || !*name) return {};
  std::string n = name;
  if (n.find('/') != std::string::npos) return n;
  size_t len = n.size();
  if (len > 4 && strcasecmp(n.c_str() + len - 4, ".dll") == 0) n.resize(len - 4);
  if (n.size() < 3 || n.compare(n.size() - 3, 3, ".so") != 0) {
    // Names with another ending ("comp.bas") stay as they are.
    if (n.find('.') == std::string::npos) n += ".so";
  }
  return ModuleFolder() + n;
}

ModuleHandle LoadModule(const char* name) {
  std::string path = ModulePath(name);
  if (path.empty()) return nullptr;
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* GetProc(ModuleHandle module, const char* name) {
  if (!module || !name) return nullptr;
  return dlsym(module, name);
}

void FreeModule(ModuleHandle module) {
  if (module) dlclose(module);
}

}  // namespace hm
