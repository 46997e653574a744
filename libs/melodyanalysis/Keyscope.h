// Keyscope: melody analysis. From a melody given as notes it names the major key
// (MA_KeyAnalysis) and, for a melody handed over with MA_SetMelodyNotes, cuts it into
// phrases and chooses the chord of every bar or half bar (MA_MelodyAnalysis).
//
// A melody is always passed as five values: the note count, the pitches (MIDI note numbers
// 0..127, MA_REST for a rest), the lengths in ticks, the ticks per beat (at least 12; the
// program passes 192) and the meter (MA_METER_*). Notes follow each other without gaps and
// the first note starts on a bar line, so a leading rest places the first sounding note.
//
// The library keeps one analysis context between MA_SetMelodyNotes and MA_Release. It starts
// no threads and takes no locks: call it from one thread at a time. MA_KeyAnalysis holds no
// shared state and may be called at any time.
//
// Bind the exports by name (hm::LoadModule "Keyscope.dll", hm::Bind); the PFN_MA_* types below
// are their signatures.
#pragma once
#include <stdint.h>

#include "HmExport.h"

// Pitch value of a rest (byte 0x80).
#define MA_REST HM_REST

// MeterIndex values. Beats per bar: 4, 3, 2, 3 (a 6/8 bar counts three beats).
#define MA_METER_4_4 HM_METER_4_4
#define MA_METER_3_4 HM_METER_3_4
#define MA_METER_2_4 HM_METER_2_4
#define MA_METER_6_8 HM_METER_6_8

// Chord codes: a chord named by its function in the key.
#define CHORD_I 0          // root on the tonic, major
#define CHORD_II 1         // 2 semitones above, minor
#define CHORD_III 2        // 4 semitones above, minor
#define CHORD_IV 3         // 5 semitones above, major
#define CHORD_V 4          // 7 semitones above, major
#define CHORD_VI 5         // 9 semitones above, minor
#define CHORD_III_MAJOR 18 // 4 semitones above, major

// The chords of one bar, 8 bytes, one row per bar in an array the caller owns.
// root[i]: root of the chord on beat i as a pitch class 0 (C) .. 11 (B); minor[i]: 1 when
// that chord is minor, 0 when major. With two chords a bar (4/4) slots 0,1 hold the first and
// 2,3 the second; with one chord a bar it fills the meter's beats and later slots are left as
// the caller filled them.
typedef struct ChordRow {
  uint8_t root[4];
  uint8_t minor[4];
} ChordRow;

#ifdef __cplusplus
static_assert(sizeof(ChordRow) == 8, "ChordRow is 8 bytes");
extern "C" {
#endif

// The key of the melody: tonic pitch class 0..11 of the major key that fits best (a minor
// melody answers its relative major); -1 for bad input (count < 1, a null array, ticks per
// beat < 12, meter outside 0..3, or one note that is a rest). Reads the arrays only.
HM_EXPORT int MA_KeyAnalysis(int count, const int8_t* pitches, const uint16_t* lengths,
                                   int ticksPerBeat, int meter);

// Stores a copy of the melody for MA_MelodyAnalysis. The same notes as stored keep every
// result computed so far; other notes reset the context. 0; -1 for bad input (as above),
// which changes nothing. Any number of bars is accepted.
HM_EXPORT int MA_SetMelodyNotes(int count, const int8_t* pitches, const uint16_t* lengths,
                                      int ticksPerBeat, int meter);

// Analyses the stored melody for key (tonic 0..11).
// *phraseCount 0 on entry: receives the number of phrases, phraseEnds the last bar of each,
//   ascending (element 0 is 0 with a pickup bar). Above 0: phraseEnds holds the caller's list
//   for this key (strictly ascending within 0..bars-1, else it is ignored); it is never written.
// *barCount 0 on entry: receives the bar count, chordRows one ChordRow per bar. Not 0: the
//   rows and the count are left alone.
// The caller sizes both buffers for one entry per bar. 0; -1 when no melody is stored or key
// is outside 0..11.
HM_EXPORT int MA_MelodyAnalysis(int key, int* barCount, uint8_t* chordRows,
                                      int* phraseCount, int32_t* phraseEnds);

// Frees the context and all it holds; the next MA_SetMelodyNotes starts a new one. 0.
HM_EXPORT int MA_Release(void);

// Function types of the exports, for binding by name.
typedef int (*PFN_MA_KeyAnalysis)(int count, const int8_t* pitches, const uint16_t* lengths,
                                  int ticksPerBeat, int meter);
typedef int (*PFN_MA_SetMelodyNotes)(int count, const int8_t* pitches, const uint16_t* lengths,
                                     int ticksPerBeat, int meter);
typedef int (*PFN_MA_MelodyAnalysis)(int key, int* barCount, uint8_t* chordRows, int* phraseCount,
                                     int32_t* phraseEnds);
typedef int (*PFN_MA_Release)(void);

#ifdef __cplusplus
}  // extern "C"
#endif
