// Reads what a sound-font file offers without loading its samples: its name and presets.
#pragma once
#include <string>
#include <vector>

namespace audiomotor {

struct PresetInfo {
  std::string name;
  int bank;
  int program;
};

struct FontInfo {
  std::string name;
  std::vector<PresetInfo> melodic;  // one per program, bank 0 first
  std::vector<PresetInfo> drums;    // bank 128
};

// False for a file that is not a sound font (RIFF "sfbk" with a preset table).
bool ReadFontInfo(const std::string& path, FontInfo& out);

}  // namespace audiomotor
