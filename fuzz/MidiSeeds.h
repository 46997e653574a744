// Standard MIDI Files for the seeds of the targets that read them, written event by event: a
// melody, an accompaniment of several channels, running status, note-offs as note-ons,
// meta and system-exclusive events, other divisions and formats.
#pragma once
#include <vector>

#include "SmfBuilder.h"

namespace fuzz {

inline std::vector<smf::Bytes> MidiSeedFiles() {
  using namespace smf;
  std::vector<Bytes> files;
  std::vector<Note> tune = {{0, 192, 60}, {192, 192, 62}, {384, 384, 64}, {960, 192, 65}, {1152, 576, 67}};
  files.push_back(File(1, 192, {Conductor(), Melody(tune)}));
  files.push_back(File(1, 480, {Conductor(400000, 3, 2), Melody({{0, 480, 67}, {480, 960, 69}}, true, true)}));
  files.push_back(File(1, 96, {Conductor(600000, 6, 3), Melody({{0, 48, 72}, {48, 48, 74}, {144, 96, 76}}, false, false, 96)}));
  {
    Track piano;
    piano.Program(0, 0, 0).On(0, 0, 60).On(0, 0, 64).Off(192, 0, 60).Off(0, 0, 64).Text(0, "piano");
    piano.Control(0, 0, 7, 100).Bend(96, 0, 0, 64).Sysex(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7}).End(96);
    Track bass;
    bass.Program(0, 1, 33).On(0, 1, 36).Off(384, 1, 36).On(0, 1, 43).Off(384, 1, 43).End();
    Track drums;
    for (int beat = 0; beat < 8; ++beat) drums.On(beat ? 96 : 0, 9, beat % 2 ? 38 : 36).Off(96, 9, beat % 2 ? 38 : 36);
    drums.End();
    files.push_back(File(1, 192, {Conductor(), piano, bass, drums}));
  }
  {
    Track one(true);
    one.Tempo(0, 500000).TimeSig(0, 4, 2).On(0, 0, 60).On(96, 0, 62).Off(96, 0, 60).Off(0, 0, 62).End();
    files.push_back(File(0, 192, {one}));
  }
  files.push_back(File(1, 0xE728, {Conductor(), Melody(tune)}));  // time-code division
  files.push_back(Header(1, 2, 192));                             // the header alone
  return files;
}

}  // namespace fuzz
