// Edits of the audio tracks and their effect chains.
#pragma once
#include "AudioTracks.h"

namespace audiomotor {

// The effect at `index` of a track's chain (-1 its temporary effect), or null.
FxSetting* FindFx(AudioTrack& t, int index);

}  // namespace audiomotor
