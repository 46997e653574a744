// Loading sibling modules by name, as the libraries do on Windows with LoadLibrary.
#pragma once
#include <string>

namespace hm {

using ModuleHandle = void*;

// Loads a module. A name written "X.dll" (or plain "X") loads "X.so" from the folder of the
// module that calls; a name holding a '/' is taken as a path. The same file loaded twice is
// the same module (reference counted). Null when it does not load.
ModuleHandle LoadModule(const char* name);

// Binds a function by name; null when the module does not export it.
void* GetProc(ModuleHandle module, const char* name);

template <typename Fn>
bool Bind(ModuleHandle module, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(GetProc(module, name));
  return fn != nullptr;
}

// Gives back one reference; null is accepted.
void FreeModule(ModuleHandle module);

// The folder (with a trailing '/') of the module this code is compiled into.
std::string ModuleFolder();

// The file a module name stands for, as LoadModule would open it.
std::string ModulePath(const char* name);

}  // namespace hm
