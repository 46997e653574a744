#include "Module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>

namespace hm {

namespace {
// Its address names the module that this copy of the code is compiled into.
void Anchor() {}

// The program's own file: the name the loader keeps for it is only how it was started
// (argv[0], a bare name when found through PATH).
std::string ProgramFile() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}
}  // namespace

std::string ModuleFolder() {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&Anchor), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0)
    return "./";
  // The program itself is the loader's first entry, with an empty name.
  bool program = map && (!map->l_name || !*map->l_name);
  std::string path = program ? ProgramFile() : info.dli_fname ? info.dli_fname : "";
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
