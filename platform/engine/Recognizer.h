// Melody recognition of sung or hummed audio through Tonescan: the audio is cut into frames on
// the song's beat grid, each frame's magnitude spectrum goes to the analyser, and the notes it
// finds replace the song's stored melody.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace audiomotor {

struct RecognizedMelody {
  std::vector<uint8_t> pitches;   // 0x80 a rest
  std::vector<uint16_t> lengths;  // ticks at 192 a quarter
  int firstBar = 0;               // whole bars of rest before the first note
  int barCount = 0;
  int key = -1;
};

// Frames a beat for a tempo: about 10 ms each.
int FramesPerBeat(int tempo);

// Recognises the melody of interleaved stereo audio at 44,100 Hz starting at bar 0; it becomes
// the stored melody, from its first bar on (firstBar tells how many came before). progress
// gets 0..100; a cancel stops it. 0, MM_ERR_CANCELED, or a code when Tonescan is missing or
// refuses the set-up.
int RecognizeMelody(const std::vector<float>& stereo, int tempo, int meter, RecognizedMelody& out,
                    const std::function<void(int)>& progress, const std::atomic<bool>& cancel);

// The recogniser's own block of the project file, after the engine's part: bytes appended
// (0 when there is no recogniser or nothing to write); reading fills out from the stored melody.
int SaveMelodyBlock(const std::string& path);
bool LoadMelodyBlock(const std::string& path, int64_t offset, uint32_t version, RecognizedMelody& out);
// Forgets the stored melody (a new project).
void ClearMelodyBlock();

}  // namespace audiomotor
