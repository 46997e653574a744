// The names of the 128 General MIDI programs, as the style data and the engine show them.
#pragma once

namespace hm {

// "Unknown" outside 0..127.
const char* GmProgramName(int program);

}  // namespace hm
