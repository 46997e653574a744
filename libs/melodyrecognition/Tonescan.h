// Tonescan: melody recognition. The audio engine hands it one magnitude spectrum per frame of a
// sung or hummed recording (or the notes of a MIDI melody); it answers the notes of the melody
// on the beat grid, fitted into a major key, and keeps the song's one stored melody with its
// own undo list and its own block at the end of the project file.
//
// Lengths are ticks at 192 per beat in the stored melody; the analyser counts frames. Positions
// passed to the merge and move calls are doubles in bars (bar index plus fraction of the bar).
// The key is the tonic pitch class 0..11 of a major key, -1 for none. It loads "Keyscope.dll"
// for MA_KeyAnalysis when its first analyser is made.
//
// Not re-entrant: call it from one thread. Bind the exports by name; MR_*Fn are the signatures.
#pragma once
#include <stdint.h>

#include "HmExport.h"

// Pitch byte of a rest in the fitted arrays; pitch value of a rest in a note list.
#define MR_REST_BYTE HM_REST
#define MR_REST_PITCH (-1.0f)

// MeterIndex values. Beats per bar: 4, 3, 2, 3.
#define MR_METER_4_4 HM_METER_4_4
#define MR_METER_3_4 HM_METER_3_4
#define MR_METER_2_4 HM_METER_2_4
#define MR_METER_6_8 HM_METER_6_8

#define MR_TICKS_PER_BEAT 192

// Block layouts: project versions from this one on carry the current layout.
#define MR_PROJECT_VERSION_CURRENT_LAYOUT 0x50000u

// MR_MoveMelody modes.
#define MR_MOVE_DELETE 3
#define MR_MOVE_MOVE 4
#define MR_MOVE_COPY 5
#define MR_MOVE_SILENCE 6

// One note of a note list: MIDI pitch with a fraction (69.0 is A4), -1.0 for a rest; length in
// ticks (stored melody) or frames (analyser).
typedef struct PitchNote {
  float pitch;
  int32_t length;
} PitchNote;

#ifdef __cplusplus
static_assert(sizeof(PitchNote) == 8, "PitchNote is 8 bytes");
extern "C" {
#endif

// Makes the analyser for one recording, replacing any earlier one. The spectra it is given hold
// fftSize / 2 + 1 magnitudes taken at 44,100 Hz; framesPerBeat frames make one beat at tempo.
// Clears the stored melody when tempo or meter differ from it. 0; -1 for frames per beat below
// 1, a meter outside 0..3, a tempo of 0 or less or an FFT size below 64 (nothing changes then).
HM_EXPORT int MR_CreateAnalyser(int tempo, int meter, int fftSize, int framesPerBeat);
// Frees the analyser and Keyscope. 0.
HM_EXPORT int MR_DestroyAnalyser(void);
// Estimates the pitch of one frame; frameIndex below 0 is the next frame. Without an analyser or
// spectrum nothing happens.
HM_EXPORT void MR_FrameAnalysis(int frameIndex, const float* spectrum);
// Corrections applied to the analyser's notes (fitted pitch minus measured pitch) and their start
// times in ticks; the arrays are filled when given, sized for one entry per note. The number of
// corrections; -1 without analyser.
HM_EXPORT int MR_GetPitchRevise(float* corrections, int32_t* times);
// Appends the melody block to the project file. Bytes appended; 0 when the file does not open;
// -1 when writing fails (the file is cut back to its old length).
HM_EXPORT int MR_SaveProject(const char* path);
// Replaces the stored melody by the block at offset. Bytes of the block (a block inside the file
// whose counts or values are damaged loads nothing but still counts as read); -1 for an empty or
// short block; 0 when the file does not open.
HM_EXPORT int MR_LoadProject(const char* path, int32_t offset, uint32_t version);
// Empties the stored melody and its undo list and frees the analyser.
HM_EXPORT void MR_ClearMelody(void);
// The stored meter and tempo (-1 when none) to the pointers that are given. 0.
HM_EXPORT int MR_GetMelodyInfo(int* meter, int* tempo);
// Appends MIDI notes (pitch -1 for a rest, lengths in the analyser's frames: ticks when it was
// made with 192 frames per beat) to the analyser. 0; -1 without analyser or with bad arrays.
HM_EXPORT int MR_MidiAnalysis(int count, const int32_t* pitches, const int32_t* lengths);
// Prepares the stored melody's fitted arrays; reports the whole bars of rest before its first
// note (cut from the melody) and its bar count. 0.
HM_EXPORT int MR_GetMelodyBars(int* leadingRestBars, int* barCount);
// The fitted notes: of the analyser while one exists, else of the stored melody. key: the key to
// fit to (-1 or null: the melody's own, chosen through Keyscope when it has none); without an
// analyser it receives the melody's key. Both buffers given: filled. The number of notes.
HM_EXPORT int MR_GetMelodyNotes(int8_t* pitches, int16_t* lengths, int* key);
// Puts the analyser's notes over start..end of the stored melody (end 0 or less: their length). 0.
HM_EXPORT int MR_MergeMelody(double start, double end);
// Deletes, moves, copies or silences start..end (end 0 or less: to the melody's end) of the stored
// melody. 0; -1 for a move or copy to a negative destination.
HM_EXPORT int MR_MoveMelody(double start, double end, double destination, int mode);
// Snapshot of the stored melody onto the undo list. 0.
HM_EXPORT int MR_AddUndo(void);
// Empties the undo list. 0.
HM_EXPORT int MR_ResetUndo(void);
// Steps back (low byte of back not 0) or forward. 0; 1 when there is nothing to step to.
HM_EXPORT int MR_Undo(int back);

// Function types of the exports, for binding by name.
typedef int (*PFN_MR_CreateAnalyser)(int tempo, int meter, int fftSize, int framesPerBeat);
typedef int (*PFN_MR_DestroyAnalyser)(void);
typedef void (*PFN_MR_FrameAnalysis)(int frameIndex, const float* spectrum);
typedef int (*PFN_MR_GetPitchRevise)(float* corrections, int32_t* times);
typedef int (*PFN_MR_SaveProject)(const char* path);
typedef int (*PFN_MR_LoadProject)(const char* path, int32_t offset, uint32_t version);
typedef void (*PFN_MR_ClearMelody)(void);
typedef int (*PFN_MR_GetMelodyInfo)(int* meter, int* tempo);
typedef int (*PFN_MR_MidiAnalysis)(int count, const int32_t* pitches, const int32_t* lengths);
typedef int (*PFN_MR_GetMelodyBars)(int* leadingRestBars, int* barCount);
typedef int (*PFN_MR_GetMelodyNotes)(int8_t* pitches, int16_t* lengths, int* key);
typedef int (*PFN_MR_MergeMelody)(double start, double end);
typedef int (*PFN_MR_MoveMelody)(double start, double end, double destination, int mode);
typedef int (*PFN_MR_AddUndo)(void);
typedef int (*PFN_MR_ResetUndo)(void);
typedef int (*PFN_MR_Undo)(int back);

#ifdef __cplusplus
}  // extern "C"
#endif
