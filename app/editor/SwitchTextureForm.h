// The texture replacement dialog's record of one texture, as the texture list reads it. The
// dialog owns the records.
#pragma once
#include <cstdint>

struct tagTextureInfo {
  int32_t styleKind;
  int32_t styleId;
  int8_t segmentKind;  // 0 to 3
  int8_t variant;      // from 0
  int8_t part;         // slot of the part within the variant
  uint8_t program;     // General MIDI program
  uint8_t volume;
  bool collected;      // one of the favourite textures; the list writes it
};
