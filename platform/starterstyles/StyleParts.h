// Shorthands the style files write their parts with, and the intro and outro chord plans
// most styles share.
#pragma once
#include <cstdint>

#include "Patterns.h"

namespace starterstyles {

inline Part Bass(uint8_t program, const char* pitches, const char* rhythm, int gate = 88, uint8_t volume = 104) {
  return {1, program, volume, 64, Role::Bass, {{pitches, rhythm, gate}}, {}};
}
inline Part Keys(uint8_t channel, uint8_t program, uint8_t volume, uint8_t pan, const char* pitches,
                 const char* rhythm, int gate = 90) {
  return {channel, program, volume, pan, Role::Chords, {{pitches, rhythm, gate}}, {}};
}

// A short and a long intro and outro.
inline const Phrase kIntroShort{{"C", "G"}, {"Cm", "G"}, 0, 0};
inline const Phrase kIntroLong{{"C", "Am", "F", "G"}, {"Cm", "Ab", "Fm", "G"}, 1, 1};
inline const Phrase kOutroShort{{"F G", "C"}, {"Fm G", "Cm"}, 0, 0};
inline const Phrase kOutroLong{{"Am", "F", "F G", "C"}, {"Ab", "Fm", "Fm G", "Cm"}, 2, 2};

}  // namespace starterstyles
