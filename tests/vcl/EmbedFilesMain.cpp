// Writes the embedding test's folder (EmbedFiles.h) into the folder named on the command line.
#include <cstdio>

#include "EmbedFiles.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  for (const EmbedFile& f : EmbedFiles()) {
    std::string path = std::string(argv[1]) + "/" + f.file;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 1;
    if (!f.bytes.empty() && std::fwrite(f.bytes.data(), 1, f.bytes.size(), out) != f.bytes.size()) return 1;
    std::fclose(out);
  }
  return 0;
}
