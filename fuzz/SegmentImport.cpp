// A Standard MIDI File imported by Arrangix as a segment of a temporary style, then composed.
// Choice byte: bits 0-1 the meter, bits 2-3 the segment kind.
#include "Compose.h"
#include "FuzzTarget.h"
#include "MidiSeeds.h"

namespace fuzz {

void Start() { StartComposer(); }

void Seeds(SeedSink& out) {
  uint8_t kind = 0;
  for (const Bytes& f : MidiSeedFiles()) out.Add(uint8_t((kind++ % 4) << 2), f);
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz;
  if (size < 1 || size > (1 << 20)) return 0;
  static const std::string path = ScratchPath("segment.mid");
  WriteFile(path, data + 1, size - 1);
  const int meter = data[0] & 3, kind = (data[0] >> 2) & 3;
  int number = 0, flags = 0;
  uint8_t parts[64] = {};
  int bars = CM_AddTempSegment(CM_STYLE_KIND_TEMP, 0, path.c_str(), meter, 120, kind, &number, &flags, parts);
  if (bars > 0) {
    // The parts listed (channel, program, volume; the drum track first), then zeros.
    std::vector<tagComposeTrack> played;
    for (int i = 0; i < 17 && (parts[i * 3] | parts[i * 3 + 1] | parts[i * 3 + 2]); ++i)
      played.push_back(StylePart(CM_STYLE_KIND_TEMP, 0, kind, number, parts[i * 3], parts[i * 3 + 1], parts[i * 3 + 2]));
    ComposeSection(uint8_t(kind), meter, bars, played);
  }
  CM_DeleteTempStyle(-1);
  return 0;
}
