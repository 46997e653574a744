// Midiforge: the melody file library. Reads the melody of a Standard MIDI File into pitch and
// length arrays, writes a melody as a Standard MIDI File (a conductor track and one melody
// track) to a path or into the caller's buffer, and builds a melody from raw MIDI bytes
// recorded with their times. Not re-entrant: call it from one thread at a time.
//
// Times are ticks at 192 per quarter note for everything read from a file or recorded.
// Paths are UTF-8.
#pragma once
#include <stdint.h>

#include "HmExport.h"

// Result codes.
#define SM_OK 0
#define SM_ERR_FORMAT 0x81000000          // not a MIDI file read here, or a damaged chunk or event
#define SM_ERR_FORMAT0_TRACKS 0x81000001  // format 0 with more than one track
#define SM_ERR_TOO_MANY_TRACKS 0x81000002 // more than two tracks
#define SM_ERR_ROOM 0x81000003            // the caller's room or buffer is too small
#define SM_ERR_VALUE 0x81000004           // channel data without a status to run on, or a value
                                          // the writer cannot write (meter, tempo, division, pitch)
#define SM_ERR_OPEN 0x81000006            // the file cannot be opened or created
#define SM_ERR_NO_MELODY 0x81000007       // no melody track
#define SM_NO_OBJECT (-1)                 // no melody object (load or start a recording first)

// Rest value of the pitch arrays given to SM_GenerateMidiFile.
#define SM_REST_IN HM_REST
// Rest value of the pitch arrays answered by SM_GetMelodyNotes.
#define SM_REST_OUT (-1)

#ifdef __cplusplus
extern "C" {
#endif

// Deletes the melody object, if any. Answers 0.
HM_EXPORT int SM_ReleaseFiles(void);

// Reads a Standard MIDI File (a conductor track and one melody track) into a new melody
// object. length 0: data is a zero-terminated path. meter: 0 4/4, 1 3/4, 2 2/4, 3 6/8,
// 4 unknown; tempo in beats per minute (120 when the file has none). Either may be null.
HM_EXPORT int SM_LoadMelody(const uint8_t* data, int length, int* meter, int* tempo);

// The loaded or recorded melody as one line of notes: pitch (SM_REST_OUT for a rest) and
// length in ticks, each counted from the previous entry. count: in the room, out the entries
// written. SM_ERR_ROOM (count unchanged) when the room is too small.
HM_EXPORT int SM_GetMelodyNotes(int* pitches, int* lengths, int* count);

// Writes a melody as a Standard MIDI File. size null: out is the path to write; otherwise out
// is a buffer of *size bytes and *size becomes the bytes written. tempo in beats per minute
// (4 or more), division 1 to 0x7FFF ticks per quarter note, pitches 0 to 127 or SM_REST_IN.
HM_EXPORT int SM_GenerateMidiFile(char* out, int* size, int meter, int tempo, int division,
                                  const int8_t* pitches, const uint16_t* lengths, int count);

// Writes the loaded or recorded melody (cleaned to one line first), as SM_GenerateMidiFile
// does. SM_NO_OBJECT without an object.
HM_EXPORT int SM_GetMelodyFile(char* out, int* size);

// Starts a recording: a new object with this meter and tempo (beats per minute, 4 or more).
// program 0 to 127 makes the melody track with that instrument; -1 (or 128 and above) makes
// none, and SM_DecodeRaw then answers SM_ERR_NO_MELODY.
HM_EXPORT int SM_NewMidi(int meter, int tempo, int program);

// Adds raw MIDI messages (no delta times) that arrived at time seconds into the recording.
// Answers 0, 1 after an end-of-track meta event, an error code, SM_NO_OBJECT.
HM_EXPORT int SM_DecodeRaw(int length, const uint8_t* bytes, double time);

// Keeps bars first to first + count - 1 of the melody, moved to the start.
HM_EXPORT int SM_Cutoff(int firstBar, int barCount);

// Function types of the exports, for binding by name.
typedef int (*PFN_SM_ReleaseFiles)(void);
typedef int (*PFN_SM_LoadMelody)(const uint8_t* data, int length, int* meter, int* tempo);
typedef int (*PFN_SM_GetMelodyNotes)(int* pitches, int* lengths, int* count);
typedef int (*PFN_SM_GenerateMidiFile)(char* out, int* size, int meter, int tempo, int division,
                                       const int8_t* pitches, const uint16_t* lengths, int count);
typedef int (*PFN_SM_GetMelodyFile)(char* out, int* size);
typedef int (*PFN_SM_NewMidi)(int meter, int tempo, int program);
typedef int (*PFN_SM_DecodeRaw)(int length, const uint8_t* bytes, double time);
typedef int (*PFN_SM_Cutoff)(int firstBar, int barCount);

#ifdef __cplusplus
}
#endif
