// The compose driver: the song's arrangement (SongOpus) turned into compose requests for the
// composition library, one per MIDI channel group, the composed groups loaded into the engine
// and the library's part summary turned into the notes of the MIDI tracks that the editor
// draws; and the requests of one track or of the whole song for auditions and exports.
//
// ComposeSong runs on the user-interface thread; ComposeTrack and ComposeSongForm there too
// (auditions) or on the job worker behind the modal progress dialog (exports). None takes a
// lock: the song is not edited meanwhile.
#pragma once
#include <cstdint>

#include "Compose.h"

namespace model {

// Auto-saves the project when it changed since the last save, then composes the whole song
// again when it changed since the last compose (a change of part volume alone does not count),
// loads every group into the engine and fills the MIDI tracks' notes; afterwards the
// arrangement is its own snapshot. False when a group failed to compose or load (that group
// then plays nothing and has no notes); the callers ignore it.
bool ComposeSong();

// One MIDI track (index in SongMidi) over bars first..last (first < 0: 0; last < 0: the song's
// last bar), one entry a stage, into buffer (*length: in the capacity, out the bytes). *skip:
// the bars at the start of the data before the range or before the track's first part;
// *barCount: the bars of the range (both may be null). CM_Compose's answer (0 composed), or
// kComposeBadRequest without calling it for a track or range outside the song.
int ComposeTrack(uint32_t* length, uint8_t* buffer, int track, int first, int last, int* skip, int* barCount);

// The whole song with every part in one request, adjacent equal sections merged, for a MIDI
// file; stages is a copy of the list (the stages are only read), key is not used, flag goes to
// the library and, set, lets each part's MIDI track volume count. CM_Compose's answer.
int ComposeSongForm(TOpusStageList stages, int32_t key, uint32_t* length, uint8_t* buffer, uint8_t flag);

// The request's buffers and what a request part carries of a part's volume.
constexpr uint32_t kComposeDataCapacity = 2000000;
constexpr uint32_t kComposeSummaryCapacity = 1000000;
// The composition library's own answer for missing stages or bad arguments.
constexpr int kComposeBadRequest = -2;
// A part switched off (negative) sends 0, else part x stage / 100, truncated.
int EffectiveVolume(int8_t partVolume, int8_t stageVolume);

}  // namespace model
