// The engine's part of a project file (audio tracks with their samples, effect chains and
// plug-in states, instruments) and the melody block behind it, opened by Audiomotor, heard
// through track 0's chain when it is short, and saved again. Choice byte: bit 0 the project
// version (0 current, 1 an older one, whose melody block has the older layout), bit 1 set to
// hear the track (rendering costs most of a run).
#include <cmath>

#include "Bytes.h"
#include "Engine.h"
#include "Module.h"
#include "Tonescan.h"

namespace fuzz {

namespace {

HWND g_window = 0;
const uint32_t kVersions[] = {0x50007, 0x40003};

// A stereo 16-bit WAVE file of a decaying tone.
Bytes Wave(double seconds, double hz) {
  const uint32_t frames = uint32_t(seconds * 44100);
  hm::ByteWriter w;
  w.Bytes("RIFF", 4);
  w.U32(36 + frames * 4);
  w.Bytes("WAVEfmt ", 8);
  w.U32(16);
  w.U16(1);
  w.U16(2);
  w.U32(44100);
  w.U32(44100 * 4);
  w.U16(4);
  w.U16(16);
  w.Bytes("data", 4);
  w.U32(frames * 4);
  for (uint32_t i = 0; i < frames; ++i) {
    double v = 0.5 * std::exp(-3.0 * i / 44100.0) * std::sin(2 * M_PI * hz * i / 44100.0);
    w.I16(int16_t(v * 32767));
    w.I16(int16_t(v * 16000));
  }
  return w.data();
}

// The song as it stands, saved behind a few bytes of the program's own.
Bytes Saved() {
  const std::string path = ScratchPath("seed.hpj");
  WriteFile(path, Bytes());
  MM_SaveProject(0, 0, path.c_str());
  return ReadFile(path);
}

}  // namespace

void Start() { g_window = StartEngine(); }

void Seeds(SeedSink& out) {
  MM_ResetProject();
  out.Add(0, Saved());
  const std::string wav = ScratchPath("tone.wav");
  WriteFile(wav, Wave(0.05, 440));
  MM_AudioLoad(0, 0.0, 0.0, wav.c_str());
  for (int kind = 0; kind < 12; ++kind) MM_AudioAddFx(0, kind, nullptr, 0, 0);
  out.Add(2, Saved());
  const float echo[] = {0.5f, 0.25f, 0.3f};
  MM_AudioSetFxParam(0, 0, echo, 3);
  MM_AudioNewTrack();
  MM_AudioLoad(1, 0.02, 0.0, wav.c_str());
  MM_SetAudioTrackParam(1, 0, 0.5f);
  std::vector<char> record(512, 0);
  std::snprintf(record.data(), 256, "%s/kit_chunk.so", FUZZ_KIT_DIR);
  MM_AudioAddFx(1, 0x10000, record.data(), 0, 0);
  out.Add(2, Saved());
  // A recognised melody, given to the recogniser the engine runs as MIDI notes: its block
  // follows the engine's part.
  MM_ResetProject();
  hm::ModuleHandle tonescan = hm::LoadModule("Tonescan.so");
  decltype(&::MR_CreateAnalyser) create = nullptr;
  decltype(&::MR_MidiAnalysis) notes = nullptr;
  decltype(&::MR_MergeMelody) merge = nullptr;
  decltype(&::MR_DestroyAnalyser) destroy = nullptr;
  if (!hm::Bind(tonescan, "MR_CreateAnalyser", create) || !hm::Bind(tonescan, "MR_MidiAnalysis", notes) ||
      !hm::Bind(tonescan, "MR_MergeMelody", merge) || !hm::Bind(tonescan, "MR_DestroyAnalyser", destroy))
    std::abort();
  const int32_t pitches[] = {60, 62, -1, 64, 67}, lengths[] = {192, 192, 96, 480, 768};
  create(120, 0, 4096, 192);
  notes(5, pitches, lengths);
  merge(0, 0);
  destroy();
  out.Add(0, Saved());
  out.Add(1, Saved());
  MM_ResetProject();
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz;
  if (size < 1 || size > (4 << 20)) return 0;
  static const std::string path = ScratchPath("in.hpj"), again = ScratchPath("out.hpj"), heard = ScratchPath("out.wav");
  WriteFile(path, data + 1, size - 1);
  if (MM_LoadProject(0, 0, path.c_str(), 0, kVersions[data[0] & 1]) == 0) {
    uint8_t pitches[4096];
    uint16_t lengths[4096];
    int key = 0;
    if (MM_GetMelodyNotes(nullptr, nullptr, &key) <= 4096) MM_GetMelodyNotes(pitches, lengths, &key);
    if ((data[0] & 2) && MM_AudioGetLength(0) < 1.0) MM_Save(g_window, 0x400 | 1, heard.c_str(), MM_FILE_WAVE);
    WriteFile(again, Bytes());
    MM_SaveProject(0, 0, again.c_str());
  }
  MM_ResetProject();
  return 0;
}
