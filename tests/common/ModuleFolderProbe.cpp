// Prints the folder the module loader takes for the program itself.
#include <cstdio>

#include "Module.h"

int main() {
  std::printf("%s\n", hm::ModuleFolder().c_str());
  return 0;
}
