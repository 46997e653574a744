// Arrangix, the composition library: turns a compose request (song sections with chords per
// bar and parts taken from styles) into one Standard MIDI File of accompaniment tracks, keeps
// style information and decoded styles, the user's temporary styles, saves local styles, packs
// styles for publishing and embeds them in project files. Flat C exports, prefix CM_.
#pragma once
#include <stdint.h>

#include "HmExport.h"

#define CM_VERSION 0x10003

#define CM_ERR_BAD_DATA ((int32_t)0x80000000)
#define CM_ERR_PART_FAILED ((int32_t)0x80000001)
#define CM_ERR_NO_ROOM ((int32_t)0x80000002)
#define CM_ERR_NO_TRACK ((int32_t)0x80000003)
#define CM_ERR_BAD_EVENT ((int32_t)0x80000004)
#define CM_ERR_NO_SOURCE ((int32_t)0x80000005)
#define CM_ERR_METER_MISMATCH ((int32_t)0x80000006)
#define CM_ERR_OPEN_FAILED ((int32_t)0x80000009)
#define CM_ERR_NO_STYLE ((int32_t)0x8000000B)
#define CM_ERR_NO_SEGMENT ((int32_t)0x8000000D)

// Result flags of CM_AddTempSegment.
#define SEGFLAG_BAD_MIDI 0x02
#define SEGFLAG_METER 0x04
#define SEGFLAG_TOO_SHORT 0x10
#define SEGFLAG_TOO_LONG 0x20
#define SEGFLAG_NO_TRACK 0x40
#define SEGFLAG_NO_SLOT 0x80

#define CM_STYLE_KIND_STORE 0
#define CM_STYLE_KIND_SHARED 1
#define CM_STYLE_KIND_TEMP (-1)

// Information record sizes by style kind.
#define CM_ORIGIN_INFO_SIZE 1792
#define CM_SHARE_INFO_SIZE 4360
#define CM_LOCAL_INFO_SIZE 6240
#define CM_MAKE_STYLE_INFO_SIZE 1784

// StyleRef and tagProStyle are the style store's records.
#include "../stylestore/Stylvault.h"

// One instrument part of a song section.
typedef struct tagComposeTrack {
  int32_t styleKind;
  int32_t styleId;
  uint8_t segment;        // kinds 0, 1: segment number; 2, 3: group (1 major, 2 minor) << 4 | number
  uint8_t sourceChannel;  // 9 takes the segment's drum track
  uint8_t outputChannel;  // 255: the composer chooses
  uint8_t program;
  uint8_t volume;
  uint8_t groupKey;       // channel-group id of the part's track
  uint8_t reserved[2];
} tagComposeTrack;

// One song section.
typedef struct tagStage {
  uint8_t kind;  // 0 accompaniment, 1 fill, 2 intro or interlude, 3 outro
  uint8_t key;   // root pitch class of the single chord of kinds 2 and 3
  uint8_t reserved[2];
  int32_t barCount;
  uint8_t* chords;  // kinds 0, 1: 8 bytes a bar: four roots, then four chord types
  int32_t partCount;
  tagComposeTrack* parts;
} tagStage;

// A segment a project uses: kind, then number (kinds 2, 3: 4 to 7 the minor versions).
typedef struct SegmentUse {
  uint16_t kind;
  uint16_t number;
} SegmentUse;

// The information block of a style packed for publishing: two words, then the 1,780-byte
// catalogue information record.
typedef struct tagMakeStyleInfo {
  uint16_t words[2];
  uint8_t record[1780];
} tagMakeStyleInfo;

static_assert(sizeof(StyleRef) == 8, "StyleRef");
static_assert(sizeof(tagComposeTrack) == 16, "tagComposeTrack");
static_assert(sizeof(SegmentUse) == 4, "SegmentUse");
static_assert(sizeof(tagMakeStyleInfo) == 1784, "tagMakeStyleInfo");

// A program that binds the exports into pointers of the same names defines ARRANGIX_TYPES_ONLY
// and takes the records and function types alone.
#ifndef ARRANGIX_TYPES_ONLY
// 0x10003.
HM_EXPORT int CM_GetVersion(void);
// Loads and binds Zpack, Stylvault and Keyscope; 0, or -1 with everything unloaded again.
HM_EXPORT int CM_Initialize(void);
// Unloads everything; 0.
HM_EXPORT int CM_Release(void);
// Empties the information cache and drops every temporary and decoded style; 0.
HM_EXPORT int CM_Clear(void);
// Composes the stages into one Standard MIDI File of accompaniment tracks in data (*dataLength:
// in the room, out the bytes), and a summary when one is asked; meter or tempo negative: the
// defaults. 0, or an error code (CM_ERR_*, -1).
HM_EXPORT int CM_Compose(uint32_t* dataLength, uint8_t* data, int meter, int tempo, int stageCount,
                         tagStage* stages, uint8_t autoChannels, uint32_t* summaryLength, uint8_t* summary);
// The information of a list (1 catalogue, 2 local, 3 shared) of a meter into array (null: only
// *count); the store's result, -1 for another list or no store.
HM_EXPORT int CM_GetStyleInfos(int list, int meter, tagProStyle* array, int* count);
// A style's information into out->info (sized by its kind, caller's buffer), with kind and id;
// 0, -1 when unknown.
HM_EXPORT int CM_GetStyleInfo(int kind, int id, tagProStyle* out);
// Nonzero when the style's data loads and decodes.
HM_EXPORT int CM_CheckStyle(int kind, int id);
// The recommended style ids of a meter (*count: in the room, out the number); the store's
// result, -1 without a store.
HM_EXPORT int CM_GetStyleRecomIDs(int meter, int32_t* ids, int* count);
// Keeps meter and tempo as the compose defaults and hands the melody to the analysis library;
// its result, -1 when it is not bound.
HM_EXPORT int CM_SetMelodyNotes(int count, int8_t* pitches, int16_t* durations, int ticksPerBeat, int meter,
                                int tempo);
// The chord rows (8 bytes a bar) and phrases of the melody in key; 0 at once when both counts
// are already nonzero, else 0, or -1 when the analysis fails or is not bound.
HM_EXPORT int CM_AutoChords(int key, int* barCount, uint8_t* chordRows, int* phraseCount, int32_t* phrases);
// The id the next local style will get (the store's answer).
HM_EXPORT int CM_GetNextLocalID(void);
// Saves a local style from the caller's local information (with the custom style's data when a
// part refers to it); 0, or an error code (CM_ERR_NO_STYLE, -1, the store's).
HM_EXPORT int CM_SaveLocalStyle(tagProStyle* style);
// Changes a local style's information in the store; the store's result.
HM_EXPORT int CM_ChangeLocalStyle(tagProStyle* style);
// Deletes a local style from the store; the store's result.
HM_EXPORT int CM_DeleteLocalStyle(int kind, int id);
// Imports a segment from a MIDI file into a temporary style started from the source style
// (*segmentNumber in/out, *flags SEGFLAG_* out, partList three bytes a track); the bar count, or
// -1.
HM_EXPORT int CM_AddTempSegment(int sourceKind, int sourceId, const char* midiPath, int meter, int tempo,
                                int segmentKind, int* segmentNumber, int* flags, uint8_t* partList);
// Deletes a segment of a temporary style.
HM_EXPORT int CM_DeleteTempSegment(int sourceKind, int sourceId, int segmentKind, int segmentNumber);
// Deletes a temporary style (-1: all of them).
HM_EXPORT int CM_DeleteTempStyle(int id);
// Packs a style with the segments a project uses into buffer (*length: in the room, out the
// bytes) for the project file; 0, or -1.
HM_EXPORT int CM_ProjBackupStyle(int kind, int id, int entryCount, SegmentUse* entries, uint32_t* length,
                                 uint8_t* buffer);
// Restores a style from a project file's bytes as a temporary style; its id, or -1.
HM_EXPORT int CM_ProjRestoreStyle(int length, const uint8_t* data);
// The collection's styles of a meter into array (null: only *count); the store's result.
HM_EXPORT int CM_GetCollectionIDs(int meter, int* count, StyleRef* array);
// Adds (add nonzero) or removes a style of the collection; the store's result.
HM_EXPORT int CM_SetCollectionStyle(uint8_t add, int kind, int id);
// Packs a local style for publishing: the 1,784-byte information block, then its data, into
// output (*length: in the room, out the bytes); 0, CM_ERR_NO_ROOM, or another error code.
HM_EXPORT int CM_MakeStyle(int kind, int id, tagMakeStyleInfo* info, int* length, uint8_t* output);
#endif

// Function types of the exports, for binding by name.
typedef int (*PFN_CM_GetVersion)(void);
typedef int (*PFN_CM_Initialize)(void);
typedef int (*PFN_CM_Release)(void);
typedef int (*PFN_CM_Clear)(void);
typedef int (*PFN_CM_Compose)(uint32_t* dataLength, uint8_t* data, int meter, int tempo,
                              int stageCount, tagStage* stages, uint8_t autoChannels,
                              uint32_t* summaryLength, uint8_t* summary);
typedef int (*PFN_CM_GetStyleInfos)(int list, int meter, tagProStyle* array, int* count);
typedef int (*PFN_CM_GetStyleInfo)(int kind, int id, tagProStyle* out);
typedef int (*PFN_CM_CheckStyle)(int kind, int id);
typedef int (*PFN_CM_GetStyleRecomIDs)(int meter, int32_t* ids, int* count);
typedef int (*PFN_CM_SetMelodyNotes)(int count, int8_t* pitches, int16_t* durations,
                                     int ticksPerBeat, int meter, int tempo);
typedef int (*PFN_CM_AutoChords)(int key, int* barCount, uint8_t* chordRows, int* phraseCount,
                                 int32_t* phrases);
typedef int (*PFN_CM_GetNextLocalID)(void);
typedef int (*PFN_CM_SaveLocalStyle)(tagProStyle* style);
typedef int (*PFN_CM_ChangeLocalStyle)(tagProStyle* style);
typedef int (*PFN_CM_DeleteLocalStyle)(int kind, int id);
typedef int (*PFN_CM_AddTempSegment)(int sourceKind, int sourceId, const char* midiPath, int meter,
                                     int tempo, int segmentKind, int* segmentNumber, int* flags,
                                     uint8_t* partList);
typedef int (*PFN_CM_DeleteTempSegment)(int sourceKind, int sourceId, int segmentKind,
                                        int segmentNumber);
typedef int (*PFN_CM_DeleteTempStyle)(int id);
typedef int (*PFN_CM_ProjBackupStyle)(int kind, int id, int entryCount, SegmentUse* entries,
                                      uint32_t* length, uint8_t* buffer);
typedef int (*PFN_CM_ProjRestoreStyle)(int length, const uint8_t* data);
typedef int (*PFN_CM_GetCollectionIDs)(int meter, int* count, StyleRef* array);
typedef int (*PFN_CM_SetCollectionStyle)(uint8_t add, int kind, int id);
typedef int (*PFN_CM_MakeStyle)(int kind, int id, tagMakeStyleInfo* info, int* length,
                                uint8_t* output);
