// Audiomotor: the audio and MIDI engine. Sound fonts and VST instruments, playback of the
// composed song, auditions, live MIDI, devices, melody import and export to WAVE, MP3 and MIDI.
//
// Positions are doubles in bars (bar + units / 120). Paths are UTF-8. Calls come from the
// user-interface thread and from the job worker; results of long operations come back as
// posted window messages. Instrument ids: below 0x80 a sound font (its SoundFontRecord),
// 0x80 + n a VST instrument (its VstPluginRecord), 0xFF the song's default sound library.
#pragma once
#include <stdint.h>

#include "HmExport.h"
#include "WinMessages.h"

#define MM_VERSION 0x20002

// The engine posts UM_PLAYBACK_ENDED, UM_JOB_*, UM_RECORD_FINISHED, UM_RECORD_VOLUME and
// UM_VST_EDITOR_SIZE (WinMessages.h).

// Streams of MM_SetStreamVolume / MM_GetStreamVolume.
#define MM_STREAM_PLAYBACK 0      // volume
#define MM_STREAM_RECORD 1        // volume; the input level (packed) while recording
#define MM_STREAM_ACCOMPANIMENT 4 // volume
#define MM_STREAM_LEVEL 6         // always a level (packed): the output, or the input while recording
#define MM_STREAM_INPUT_LEVEL 7   // always the input level (packed)
#define MM_STREAM_OUTPUT_LEVEL 8  // always the output level (packed), the monitored input included
#define MM_STREAM_AUDIO_TRACK 0x10 // + n: volume of audio track n

// A packed level: high 16 bits the upper peak, low 16 bits the lower peak, each 0 to 32767.
#define MM_LEVEL_UPPER(v) (((uint32_t)(v) >> 16) & 0xFFFF)
#define MM_LEVEL_LOWER(v) ((uint32_t)(v) & 0xFFFF)

// Flags of MM_Play.
#define MM_PLAY_SONG 0x2
#define MM_PLAY_AUDIO 0x4
#define MM_PLAY_SELECTION 0x8
#define MM_PLAY_METRONOME 0x10
#define MM_PLAY_AUDIO_TRACK_ONLY 0x800 // | n: only audio track n with its effects

// File kinds of MM_Save / MM_SaveMidi. MM_Save also takes a kind whose low byte is 0 as a
// MIDI file with the song key in bits 8 to 15.
#define MM_FILE_MP3 1
#define MM_FILE_WAVE 2
#define MM_FILE_MIDI 3

// Selection of MM_Save: low 8 bits 0 for the whole song or n for track n (1-based);
// 0x200 the accompaniment, 0x400 the recordings (both when neither is given).
#define MM_SELECT_ACCOMPANIMENT 0x200
#define MM_SELECT_RECORDINGS 0x400

// Result codes besides 0, in the audio library's numbering where the caller expects it.
// Where the caller takes 0 or more as success (a count, the bytes MM_SaveProject added,
// MM_SetDefaultFont), a failure answers the code negated.
#define MM_ERR_MEM 1
#define MM_ERR_FILEOPEN 2
#define MM_ERR_DRIVER 3
#define MM_ERR_FORMAT 6
#define MM_ERR_INIT 8
#define MM_ERR_ILLPARAM 20
#define MM_ERR_DEVICE 23
#define MM_ERR_NOTAVAIL 37
#define MM_ERR_BUSY 46
#define MM_ERR_UNKNOWN (-1)
#define MM_ERR_CANCELED 0x8009 // the job was stopped by MM_UserCanceled

// A preset as MM_GetFontInfo lists it: name (zero-terminated) and program number.
typedef struct SoundFontPreset {
  char name[40];
  int32_t program;
} SoundFontPreset;

// A device of the device lists: id, name (zero-terminated), flags (MM_DEVICE_DEFAULT).
typedef struct tagDeviceInfo {
  uint32_t id;
  char name[256];
  uint32_t flags;
} tagDeviceInfo;
#define MM_DEVICE_DEFAULT 2
#define MM_DEVICE_ENABLED 1
// The kind bits of a device id: the recording list ends with the MIDI input devices (the ALSA
// sequencer's ports), MM_DEVICE_KIND_MIDI_IN | n from n = 1.
#define MM_DEVICE_KIND_MASK 0xF0000
#define MM_DEVICE_KIND_MIDI_IN 0x40000

// An output or input channel of the current device: its name at the start.
typedef struct AudioChannelInfo {
  char name[260];
} AudioChannelInfo;

static_assert(sizeof(SoundFontPreset) == 44, "preset record");
static_assert(sizeof(tagDeviceInfo) == 264, "device record");
static_assert(sizeof(AudioChannelInfo) == 260, "channel record");

// The caller's instrument records begin with the file's path in 256 bytes; the engine reads
// nothing else of them.
#define MM_RECORD_PATH_SIZE 256

// A program that binds the exports into pointers of the same names defines AUDIOMOTOR_TYPES_ONLY
// and takes the records and function types alone.
#ifndef AUDIOMOTOR_TYPES_ONLY
HM_EXPORT int MM_GetVersion(void);
// Creates the engine; later posts go to mainWindow. 0 when ready.
HM_EXPORT int MM_InitialObjects(HWND mainWindow, const char* userDataFolder);
HM_EXPORT int MM_DestroyObjects(void);
// 0 when path is a usable sound font (".sf2" or no extension); fills name (80 bytes), the
// melodic presets and the drum kits (at most 128 each).
HM_EXPORT int MM_GetFontInfo(const char* path, char* name, int* melodicCount,
                             SoundFontPreset* melodic, int* drumCount, SoundFontPreset* drums);
// count 1: the default font; 17: the extended set, slots 0-15 the General MIDI families
// (program / 8), slot 16 the drum kits. 0 when the fonts load, negative when not.
HM_EXPORT int MM_SetDefaultFont(int count, const char (*paths)[256]);
// > 0 usable (bit 0 set: an effect), <= 0 not. name 32 bytes; *programCount in the capacity.
HM_EXPORT int MM_GetVSTInfo(const char* path, char* name, int* uniqueId, int* programCount,
                            char (*programNames)[64], int32_t* programNumbers);
HM_EXPORT int MM_LoadVSTi(int instrumentId, const void* vstRecord);
// The program of each of the 16 channels: channelPerProgram[16], names[16][64]; the count.
HM_EXPORT int MM_GetVSTiPrograms(int instrumentId, uint8_t* channelPerProgram,
                                 char (*names)[64]);
// mode 0: state into buf (*size in the capacity, out the length); mode 1: state from buf.
HM_EXPORT int MM_HandleVSTiPreset(int instrumentId, int* size, uint8_t* buf, int mode);
// The melody of a Standard MIDI File; track 0 is emptied (see "The melody and audio track 0"
// below).
HM_EXPORT int MM_LoadMidiMelody(HWND progress, const char* path);
// Standard MIDI File track chunks (or a whole file) at 192 ticks a quarter as the stream of
// channel group `group`, played with instrument `port`. 0 when loaded.
HM_EXPORT int MM_LoadCompose(int group, const void* data, int length, int port,
                             const void* instrumentRecord);
HM_EXPORT int MM_FreeComposes(void);
HM_EXPORT int MM_LoadPrebeat(const uint8_t* data, uint32_t size);
// Plays from startBars (again while playing: seeks). UM_PLAYBACK_ENDED to notify at the end.
HM_EXPORT int MM_Play(HWND notify, double startBars, int flags);
HM_EXPORT int MM_Stop(void);
// Resolves saved devices by name; bit 0 set: playback device found, bit 8: record device.
HM_EXPORT int MM_CheckIODevice(int* playDevice, const char* playName, int* recordDevice,
                               const char* recordName);
// -1 = the system default, written back as the device opened (the lists' "Default", 0); a
// device that does not open is written back as -1. 0, or (playback code << 16) | record code.
// With a MIDI input device as the recording device, the recording input is the General MIDI
// program (0-111) its notes sound with; its bytes arrive in the raw MIDI input.
HM_EXPORT int MM_SetIODevice(int* playDevice, int* playOutput, int* recordDevice,
                             int* recordInput);
HM_EXPORT int MM_GetPlaybackDeviceInfo(int max, tagDeviceInfo* devices);
HM_EXPORT int MM_GetPlaybackOutputInfo(int max, AudioChannelInfo* channels);
HM_EXPORT int MM_GetRecordDeviceInfo(int max, tagDeviceInfo* devices);
// The recording device's inputs; for a MIDI input device the 112 programs it may sound with.
HM_EXPORT int MM_GetRecordInputInfo(int max, AudioChannelInfo* channels);
// Posts UM_RECORD_VOLUME (0-100) to dialog while the level adjusts, until MM_Stop.
HM_EXPORT int MM_RecordTest(HWND dialog);
HM_EXPORT int MM_SetRecordAutoAdjust(int on);
HM_EXPORT int MM_SetRecordMoniter(int on);
// Raw MIDI input bytes, from the MIDI input device: Get takes out what arrived (at most size
// bytes, answers the count; with no buffer, the count waiting);
// Set hands bytes in as if they arrived, and plays them on the live stream.
HM_EXPORT int MM_GetMidiInBuffer(uint8_t* buffer, int size);
HM_EXPORT int MM_SetMidiInBuffer(const uint8_t* buffer, int size);
HM_EXPORT int MM_ShowAsioPanel(void);
HM_EXPORT int MM_RestartAsioDevice(void);
// The melody and audio track 0 (the melody track). The notes begin at the melody's first bar;
// MM_GetMelodyBars answers how many whole bars of track 0 come before that bar (`first`) and
// how many bars the melody covers. Exactly one side removes the `first` bars from track 0:
// - MM_LoadAudio (a WAVE or MP3 melody): the engine. Track 0 is the take from the melody's
//   first bar on and `first` is 0, so the program reads the levels of bars 0 to barCount - 1.
// - MM_LoadMidiMelody: the engine. Whole bars of rest before the first note leave the notes,
//   track 0 is emptied, and `first` is 0.
// - MM_AudioRecord on track 0, MM_AudioLoad into track 0, an MM_AudioMove that changes track
//   0: the program. The engine recognises the melody of the whole of track 0 (an edit waits
//   for it, about 0.3 s for three minutes) and keeps the audio; the program removes the bars
//   from the engine as from its own track, MM_AudioMove(-1, 0.0, 0, 0.0, first, 3), before
//   MM_AddUndoAfter, so the undo step holds the trimmed track. A removal of whole bars before
//   the melody, or of audio after its last bar, keeps the notes (`first` goes down by the bars
//   removed); any other change of track 0 recognises it again. A melody from a MIDI file stays
//   through edits of track 0.
// A project keeps track 0 as it is, trimmed, and the melody from its first bar: after
// MM_LoadProject `first` is 0. MM_Undo steps the audio tracks only; the melody stays the one
// last recognised.
// The take of an audio file (kind 0 MP3, 1 WAVE) recognised at meter and tempo; it replaces
// track 0 and the melody. UM_JOB_RANGE and UM_JOB_PROGRESS go to progress.
HM_EXPORT int MM_LoadAudio(HWND progress, const char* path, int kind, int meter, int tempo);
HM_EXPORT int MM_GetMelodyInfo(int* meter, int* tempo);
// The melody's bars: first and barCount as told above; answers barCount (0: no melody).
HM_EXPORT int MM_GetMelodyBars(int* firstBar, int* barCount);
// Count of melody notes; with buffers: pitches (0x80 a rest), lengths in ticks of 192 a quarter.
HM_EXPORT int MM_GetMelodyNotes(uint8_t* pitches, uint16_t* lengths, int* key);
// kind 0: the on-screen keyboard (piano); 1: the tap sound (drums).
HM_EXPORT int MM_CreateRealTimeMIDIStream(int kind);
HM_EXPORT int MM_FreeRealTimeMIDIStream(void);
HM_EXPORT int MM_RealTimeMIDINoteOn(int note);
HM_EXPORT int MM_RealTimeMIDINoteOff(int note);
HM_EXPORT int MM_LoadDemo(const uint8_t* data, uint32_t size);
HM_EXPORT int MM_PlayDemo(HWND notify, double startBars, int channel, int program,
                          int instrumentId, const void* instrumentRecord);
HM_EXPORT int MM_ChangeDemoParam(int channel, int unused);
HM_EXPORT int MM_SetTempo(int bpm);
HM_EXPORT int MM_SetTimeSignature(int meterIndex);
HM_EXPORT int MM_GetAudioVolume(int track, double positionBars);
HM_EXPORT int MM_GetStreamVolume(int stream);
HM_EXPORT int MM_SetStreamVolume(int stream, float volume);
// Milliseconds.
HM_EXPORT double MM_GetLatency(int stream);
// Exports the song or one track; returns when done, after posting UM_JOB_DONE or
// UM_JOB_FAILED to progress. The answer is the same code (0 done).
HM_EXPORT int MM_Save(HWND progress, int selection, const char* path, int fileKind);
// progress 0, kind 3: writes the program's track chunks as a MIDI file. With a window and
// a port: renders that data with the instrument to an audio file of fileKind.
HM_EXPORT int MM_SaveMidi(HWND progress, const uint8_t* data, int length, int port,
                          const char* path, int fileKind);
HM_EXPORT int MM_UserCanceled(void);
// Appends the engine's part (and the recognised melody's block) to the program's closed file;
// the bytes added, or negative with the file cut back to the length it had.
HM_EXPORT int MM_SaveProject(int saveKind, HWND progress, const char* path);
HM_EXPORT int MM_LoadProject(int saveKind, HWND progress, const char* path, int offset,
                             uint32_t version);
HM_EXPORT int MM_ResetProject(void);
HM_EXPORT int MM_ActiveAPR(int on);
// type 12: channel volume value (0-127) on channel over bars [firstBar, endBar) of group
// (-1: the audition).
HM_EXPORT int MM_SetTrackEvent(int type, int firstBar, int endBar, int channel, int value,
                               int group);
HM_EXPORT int MM_ShowVSTEditor(HWND form, HWND host, int* width, int* height, int track,
                               int index, const void* vstRecord);
HM_EXPORT int MM_SaveVSTParams(int track, int index, int keep);
HM_EXPORT int MM_AudioNewTrack(void);
HM_EXPORT int MM_AudioDeleteTrack(int track);
// A take into track after a bar of count-in; UM_RECORD_FINISHED when it is in (on track 0
// with its melody recognised, untrimmed).
HM_EXPORT int MM_AudioRecord(HWND mainWindow, int track, double start, double rangeStart,
                             double rangeEnd, int flags);
// mode 2 inserts the source range (silence without a source) at targetPos, 3 removes it, 4
// moves it, 5 copies it over the target, 6 silences it. On track 0 the melody follows.
HM_EXPORT int MM_AudioMove(int target, double targetPos, int source, double sourceStart,
                           double sourceEnd, int mode);
HM_EXPORT int MM_AudioFx(int track, int index, int on);
// An audio file over track from start (up to end when end > start): the bars loaded, or -1.
// Into track 0 it replaces the melody, recognised untrimmed.
HM_EXPORT double MM_AudioLoad(int track, double start, double end, const char* path);
HM_EXPORT double MM_AudioGetLength(int track);
HM_EXPORT int MM_AddUndoBefore(int count, const int* tracks);
HM_EXPORT int MM_AddUndoAfter(int count, const int* tracks);
HM_EXPORT int MM_CancelAddUndo(void);
HM_EXPORT int MM_Undo(int undo);
HM_EXPORT int MM_AudioAddFx(int track, int kind, const void* vstRecord, int program,
                            int temporary);
// The count of the effect's values (null, 0), else the count copied; negative for no effect.
HM_EXPORT int MM_AudioGetFxParam(int track, int index, float* values, int count);
HM_EXPORT int MM_AudioSetFxParam(int track, int index, const float* values, int count);
HM_EXPORT int MM_AudioMoveFx(int track, int index, int newIndex);
HM_EXPORT int MM_AudioFxProcess(int track, double from, double to, HWND progress);
// param 0 volume 0-100, 1 pan -63..63, 2 gain -127..127.
HM_EXPORT int MM_SetMidiTrackParam(int group, int channel, int param, int value);
// param 0 volume 0..1, 1 pan -1..1, 2 gain -1..1.
HM_EXPORT int MM_SetAudioTrackParam(int track, int param, float value);
#endif

// Function types of the exports, for binding by name.
typedef int (*PFN_MM_GetVersion)(void);
typedef int (*PFN_MM_InitialObjects)(HWND mainWindow, const char* userDataFolder);
typedef int (*PFN_MM_DestroyObjects)(void);
typedef int (*PFN_MM_GetFontInfo)(const char* path, char* name, int* melodicCount,
                                  SoundFontPreset* melodic, int* drumCount, SoundFontPreset* drums);
typedef int (*PFN_MM_SetDefaultFont)(int count, const char (*paths)[256]);
typedef int (*PFN_MM_GetVSTInfo)(const char* path, char* name, int* uniqueId, int* programCount,
                                 char (*programNames)[64], int32_t* programNumbers);
typedef int (*PFN_MM_LoadVSTi)(int instrumentId, const void* vstRecord);
typedef int (*PFN_MM_GetVSTiPrograms)(int instrumentId, uint8_t* channelPerProgram,
                                      char (*names)[64]);
typedef int (*PFN_MM_HandleVSTiPreset)(int instrumentId, int* size, uint8_t* buf, int mode);
typedef int (*PFN_MM_LoadMidiMelody)(HWND progress, const char* path);
typedef int (*PFN_MM_LoadCompose)(int group, const void* data, int length, int port,
                                  const void* instrumentRecord);
typedef int (*PFN_MM_FreeComposes)(void);
typedef int (*PFN_MM_LoadPrebeat)(const uint8_t* data, uint32_t size);
typedef int (*PFN_MM_Play)(HWND notify, double startBars, int flags);
typedef int (*PFN_MM_Stop)(void);
typedef int (*PFN_MM_CheckIODevice)(int* playDevice, const char* playName, int* recordDevice,
                                    const char* recordName);
typedef int (*PFN_MM_SetIODevice)(int* playDevice, int* playOutput, int* recordDevice,
                                  int* recordInput);
typedef int (*PFN_MM_GetPlaybackDeviceInfo)(int max, tagDeviceInfo* devices);
typedef int (*PFN_MM_GetPlaybackOutputInfo)(int max, AudioChannelInfo* channels);
typedef int (*PFN_MM_GetRecordDeviceInfo)(int max, tagDeviceInfo* devices);
typedef int (*PFN_MM_GetRecordInputInfo)(int max, AudioChannelInfo* channels);
typedef int (*PFN_MM_RecordTest)(HWND dialog);
typedef int (*PFN_MM_SetRecordAutoAdjust)(int on);
typedef int (*PFN_MM_SetRecordMoniter)(int on);
typedef int (*PFN_MM_GetMidiInBuffer)(uint8_t* buffer, int size);
typedef int (*PFN_MM_SetMidiInBuffer)(const uint8_t* buffer, int size);
typedef int (*PFN_MM_ShowAsioPanel)(void);
typedef int (*PFN_MM_RestartAsioDevice)(void);
typedef int (*PFN_MM_LoadAudio)(HWND progress, const char* path, int kind, int meter, int tempo);
typedef int (*PFN_MM_GetMelodyInfo)(int* meter, int* tempo);
typedef int (*PFN_MM_GetMelodyBars)(int* firstBar, int* barCount);
typedef int (*PFN_MM_GetMelodyNotes)(uint8_t* pitches, uint16_t* lengths, int* key);
typedef int (*PFN_MM_CreateRealTimeMIDIStream)(int kind);
typedef int (*PFN_MM_FreeRealTimeMIDIStream)(void);
typedef int (*PFN_MM_RealTimeMIDINoteOn)(int note);
typedef int (*PFN_MM_RealTimeMIDINoteOff)(int note);
typedef int (*PFN_MM_LoadDemo)(const uint8_t* data, uint32_t size);
typedef int (*PFN_MM_PlayDemo)(HWND notify, double startBars, int channel, int program,
                               int instrumentId, const void* instrumentRecord);
typedef int (*PFN_MM_ChangeDemoParam)(int channel, int unused);
typedef int (*PFN_MM_SetTempo)(int bpm);
typedef int (*PFN_MM_SetTimeSignature)(int meterIndex);
typedef int (*PFN_MM_GetAudioVolume)(int track, double positionBars);
typedef int (*PFN_MM_GetStreamVolume)(int stream);
typedef int (*PFN_MM_SetStreamVolume)(int stream, float volume);
typedef double (*PFN_MM_GetLatency)(int stream);
typedef int (*PFN_MM_Save)(HWND progress, int selection, const char* path, int fileKind);
typedef int (*PFN_MM_SaveMidi)(HWND progress, const uint8_t* data, int length, int port,
                               const char* path, int fileKind);
typedef int (*PFN_MM_UserCanceled)(void);
typedef int (*PFN_MM_SaveProject)(int saveKind, HWND progress, const char* path);
typedef int (*PFN_MM_LoadProject)(int saveKind, HWND progress, const char* path, int offset,
                                  uint32_t version);
typedef int (*PFN_MM_ResetProject)(void);
typedef int (*PFN_MM_ActiveAPR)(int on);
typedef int (*PFN_MM_SetTrackEvent)(int type, int firstBar, int endBar, int channel, int value,
                                    int group);
typedef int (*PFN_MM_ShowVSTEditor)(HWND form, HWND host, int* width, int* height, int track,
                                    int index, const void* vstRecord);
typedef int (*PFN_MM_SaveVSTParams)(int track, int index, int keep);
typedef int (*PFN_MM_AudioNewTrack)(void);
typedef int (*PFN_MM_AudioDeleteTrack)(int track);
typedef int (*PFN_MM_AudioRecord)(HWND mainWindow, int track, double start, double rangeStart,
                                  double rangeEnd, int flags);
typedef int (*PFN_MM_AudioMove)(int target, double targetPos, int source, double sourceStart,
                                double sourceEnd, int mode);
typedef int (*PFN_MM_AudioFx)(int track, int index, int on);
typedef double (*PFN_MM_AudioLoad)(int track, double start, double end, const char* path);
typedef double (*PFN_MM_AudioGetLength)(int track);
typedef int (*PFN_MM_AddUndoBefore)(int count, const int* tracks);
typedef int (*PFN_MM_AddUndoAfter)(int count, const int* tracks);
typedef int (*PFN_MM_CancelAddUndo)(void);
typedef int (*PFN_MM_Undo)(int undo);
typedef int (*PFN_MM_AudioAddFx)(int track, int kind, const void* vstRecord, int program,
                                 int temporary);
typedef int (*PFN_MM_AudioGetFxParam)(int track, int index, float* values, int count);
typedef int (*PFN_MM_AudioSetFxParam)(int track, int index, const float* values, int count);
typedef int (*PFN_MM_AudioMoveFx)(int track, int index, int newIndex);
typedef int (*PFN_MM_AudioFxProcess)(int track, double from, double to, HWND progress);
typedef int (*PFN_MM_SetMidiTrackParam)(int group, int channel, int param, int value);
typedef int (*PFN_MM_SetAudioTrackParam)(int track, int param, float value);
