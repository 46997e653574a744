// The compose driver: the song's arrangement (SongOpus) turned into compose requests for the
// composition library, one per MIDI channel group, the composed groups loaded into the engine
// and the library's part summary turned into the notes of the MIDI tracks that the editor
// draws. User-interface thread.
#pragma once
#include <cstdint>

namespace model {

// Composes the whole song again when it changed since the last compose (a change of part
// volume alone does not count), loads every group into the engine and fills the MIDI tracks'
// notes; afterwards the arrangement is its own snapshot. False when a group failed to compose
// or load (that group then plays nothing and has no notes); the callers ignore it.
bool ComposeSong();

// The request's buffers and what a request part carries of a part's volume.
constexpr uint32_t kComposeDataCapacity = 2000000;
constexpr uint32_t kComposeSummaryCapacity = 1000000;
// A part switched off (negative) sends 0, else part x stage / 100, truncated.
int EffectiveVolume(int8_t partVolume, int8_t stageVolume);

}  // namespace model
