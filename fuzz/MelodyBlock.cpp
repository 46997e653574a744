// The melody block at the end of a project file, read by Tonescan in the current layout or the
// older one with its pitch track, then prepared, fitted to a key, edited and written again.
// Choice byte: bit 0 the layout (0 current, 1 older), bits 1-4 the key asked for (12 and up:
// none, so the key analysis chooses one), bits 5-6 the edit.
#include "BlockBytes.h"
#include "FuzzTarget.h"
#include "Tonescan.h"

namespace fuzz {

namespace {

const uint32_t kVersions[] = {0x50007, 0x40003};

// A melody made of MIDI notes, saved by the library in the current layout.
Bytes SavedBlock(int tempo, int meter, const std::vector<int32_t>& pitches, const std::vector<int32_t>& lengths) {
  MR_ClearMelody();
  if (MR_CreateAnalyser(tempo, meter, 4096, 192) != 0) std::abort();
  MR_MidiAnalysis(int(pitches.size()), pitches.data(), lengths.data());
  MR_MergeMelody(0, 0);
  MR_DestroyAnalyser();
  int lead = 0, bars = 0, key = -1;
  MR_GetMelodyBars(&lead, &bars);
  MR_GetMelodyNotes(nullptr, nullptr, &key);
  const std::string path = ScratchPath("seed.hpj");
  WriteFile(path, Bytes());
  MR_SaveProject(path.c_str());
  MR_ClearMelody();
  return ReadFile(path);
}

}  // namespace

void Start() { KeepModules({"Keyscope.so"}); }

void Seeds(SeedSink& out) {
  out.Add(0x18, SavedBlock(100, 0, {60, 62, -1, 64, 65, 67}, {192, 192, 96, 288, 384, 768}));
  out.Add(7 << 1, SavedBlock(140, 1, {67, 69, -1, 71, 72}, {576, 288, 288, 576, 576}));
  out.Add(0x40 | 2 << 1, SavedBlock(80, 3, {55, -1, 57}, {100, 5000, 40000}));
  out.Add(0, SavedBlock(120, 2, {}, {}));
  tstest::OlderTrack track;
  for (int i = 0; i < 192; ++i) {
    track.pitches.push_back(i < 96 ? 64.0 + 0.01 * (i % 5) : (i < 150 ? 67.0 : -1.0));
    track.strengths.push_back(i < 150 ? 1.0 + 0.1 * (i % 3) : 0.0);
    track.frequencies.push_back(i < 150 ? 330.0 : 0.0);
  }
  track.maxStrength = 1.2;
  out.Add(0x19, tstest::OlderBlock(100, 0, 4096, 48, track, 7, {{64.0f, 96}, {67.0f, 54}}));
  out.Add(0x21 | 5 << 1, tstest::OlderBlock(120, 1, 2048, 24, {}, 2, {{60.0f, 48}, {-1.0f, 24}, {62.0f, 96}}));
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz;
  if (size < 1) return 0;
  static const std::string path = ScratchPath("in.hpj"), again = ScratchPath("out.hpj");
  WriteFile(path, data + 1, size - 1);
  if (MR_LoadProject(path.c_str(), 0, kVersions[data[0] & 1]) <= 0) return 0;
  const int asked = (data[0] >> 1) & 15;
  int meter = 0, tempo = 0, lead = 0, bars = 0, key = asked < 12 ? asked : -1;
  MR_GetMelodyInfo(&meter, &tempo);
  MR_GetMelodyBars(&lead, &bars);
  int n = MR_GetMelodyNotes(nullptr, nullptr, &key);
  if (n > 0) {
    std::vector<int8_t> pitches(static_cast<size_t>(n));
    std::vector<int16_t> lengths(static_cast<size_t>(n));
    MR_GetMelodyNotes(pitches.data(), lengths.data(), &key);
  }
  // Edits of what was read, and the block written back.
  MR_AddUndo();
  MR_MoveMelody(0.5, 1.5, 2.0, ((data[0] >> 5) & 3) + MR_MOVE_DELETE);
  MR_GetMelodyBars(&lead, &bars);
  MR_Undo(1);
  WriteFile(again, Bytes());
  MR_SaveProject(again.c_str());
  MR_ClearMelody();
  return 0;
}
