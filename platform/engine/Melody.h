// The song's melody beside audio track 0, the melody track it was sung into. Which side removes
// the bars before the melody from track 0 is told in Audiomotor.h, beside MM_GetMelodyBars.
#pragma once
#include <atomic>
#include <functional>
#include <vector>

#include "Engine.h"
#include "Recognizer.h"

namespace audiomotor {

// The engine's melody from what the recogniser found.
MelodyData MelodyOf(const RecognizedMelody& m, int meter, int tempo);

// Recognises the melody of a take from its bar 0: 0 with out set, or the recogniser's code
// (out untouched).
int RecognizeTake(const std::vector<float>& stereo, int tempo, int meter, MelodyData& out,
                  const std::function<void(int)>& progress, const std::atomic<bool>& cancel);

// Under the API lock, after MM_AudioMove changed track 0 over [from, to) bars with `mode`:
// the melody follows the audio.
void FollowFirstTrackEdit(Engine& e, int mode, double from, double to);

// Under the API lock: the melody of the whole of track 0, recognised again.
void RecognizeFirstTrack(Engine& e);

}  // namespace audiomotor
