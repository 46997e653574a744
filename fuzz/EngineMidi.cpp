// Standard MIDI Files the engine reads itself: composed accompaniment, the count-in, the
// audition data and MIDI export. The whole input is the file.
#include "Engine.h"
#include "MidiSeeds.h"

namespace fuzz {

void Start() { StartEngine(); }

void Seeds(SeedSink& out) {
  for (const Bytes& f : MidiSeedFiles()) out.Add(f);
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz;
  if (size == 0 || size > (1 << 20)) return 0;
  static const std::string path = ScratchPath("out.mid");
  MM_LoadDemo(data, uint32_t(size));
  MM_LoadPrebeat(data, uint32_t(size));
  MM_LoadCompose(0, data, int(size), 0, nullptr);
  MM_SaveMidi(0, data, int(size), 0, path.c_str(), MM_FILE_MIDI);
  MM_FreeComposes();
  MM_LoadDemo(nullptr, 0);
  MM_LoadPrebeat(nullptr, 0);
  return 0;
}
