// The files of a folder that the embedding test compiles in: names with and without dots, text,
// every byte value, and an empty file. Written by embed_files at build time and compared by the
// test, both from this one list.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct EmbedFile {
  std::string file;  // file name in the folder
  std::string name;  // the resource name it gets
  std::vector<uint8_t> bytes;
};

inline std::vector<EmbedFile> EmbedFiles() {
  std::vector<uint8_t> every;
  for (int k = 0; k < 3; ++k)
    for (int b = 0; b < 256; ++b) every.push_back(uint8_t(b));
  std::string text = "object F: TForm\n  Caption = '提示'\nend\n";
  return {
      {"TNoteForm.layout", "TNoteForm", std::vector<uint8_t>(text.begin(), text.end())},
      {"AllBytes.bin", "AllBytes", every},
      {"Empty.layout", "Empty", {}},
      {"two.dots.txt", "two.dots", {'x', '\r', '\n'}},
  };
}
