// The mixing thread's side of the engine: what the audio device's callbacks run.
#pragma once
#include <memory>
#include <vector>

#include "Engine.h"

namespace audiomotor {

// Real time: adds the tracks from frame `at` on (or only `solo`) through their chains into out.
void MixTracks(const std::vector<AudioTrack>& tracks, std::vector<std::unique_ptr<FxChain>>& chains,
               std::vector<float>& buf, int solo, int64_t at, float* out, int frames);
// The effect chains start again (after an edit of a chain, or a new play).
void ResetChains(Engine& e);
// The playback callback: the whole output of one block.
void Mix(void* context, float* out, int frames);
// The capture callback: the input level, the take's device queue and the monitor.
void Capture(void* context, const float* in, int frames);
// Opens the playback device with the mixer when it is not open.
bool EnsurePlayback(Engine& e);

}  // namespace audiomotor
