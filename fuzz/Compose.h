// Composing a short section over parts of a style that a target has just read, so that what the
// reader kept is also played through.
#pragma once
#include <vector>

#include "Arrangix.h"
#include "FuzzTarget.h"

namespace fuzz {

// The composition library started over an empty style store of the run's own.
inline void StartComposer() {
  KeepModules({"Zpack.so", "Keyscope.so"});
  const std::string base = ScratchPath("store");
  FreshFolder(base);
  SF_Initialize(0, base.c_str());
  if (CM_Initialize() != 0) std::abort();
}

// One section of `kind` and `bars` over the parts, in 4/4 or the meter given; CM_Compose's result.
inline int ComposeSection(uint8_t kind, int meter, int bars, std::vector<tagComposeTrack> parts) {
  static std::vector<uint8_t> data(2000000), summary(1000000);
  static const uint8_t roots[4] = {0, 5, 7, 0};
  std::vector<uint8_t> chords(kind < 2 ? size_t(bars) * 8 : 0);
  for (int b = 0; kind < 2 && b < bars; ++b)
    for (int j = 0; j < 4; ++j) {
      chords[size_t(b * 8 + j)] = roots[(b + j) % 4];
      chords[size_t(b * 8 + 4 + j)] = uint8_t(j == 3 ? 1 : 0);
    }
  tagStage stage{};
  stage.kind = kind;
  stage.barCount = bars;
  stage.chords = chords.empty() ? nullptr : chords.data();
  stage.partCount = int(parts.size());
  stage.parts = parts.empty() ? nullptr : parts.data();
  uint32_t length = uint32_t(data.size()), summaryLength = uint32_t(summary.size());
  return CM_Compose(&length, data.data(), meter, 120, 1, &stage, 0, &summaryLength, summary.data());
}

// A part taken from a style's segment: kinds 2 and 3 name the group too (1 major).
inline tagComposeTrack StylePart(int32_t styleKind, int32_t styleId, int segmentKind, int number, int source,
                                 int program = 0, int volume = 100) {
  tagComposeTrack p{};
  p.styleKind = styleKind;
  p.styleId = styleId;
  p.segment = uint8_t(segmentKind < 2 ? number : (1 << 4) | (number & 15));
  p.sourceChannel = uint8_t(source);
  p.outputChannel = 255;
  p.program = uint8_t(program);
  p.volume = uint8_t(volume);
  return p;
}

}  // namespace fuzz
