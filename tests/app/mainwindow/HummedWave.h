// Takes the tests sing: WAVE files of a hummed tune or of silence, written sample by sample.
#pragma once
#include <string>
#include <vector>

namespace melodytest {

// A hummed melody: a voice-like tone (a fundamental and two overtones) per note, each note
// given in beats at tempo, 0 a rest; lead seconds of silence first. 16-bit stereo 44.1 kHz.
struct HummedNote {
  int pitch;  // MIDI note, 0 rest
  double beats;
};
void WriteHummedWave(const std::string& path, int tempo, double leadSeconds, const std::vector<HummedNote>& notes);
// The same length of silence.
void WriteSilentWave(const std::string& path, double seconds);
// A tune of bars bars of quarter notes over C major scale steps.
std::vector<HummedNote> ScaleTune(int bars, int beatsPerBar);

}  // namespace melodytest
