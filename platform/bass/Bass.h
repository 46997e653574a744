// The audio library "comp.bas": channels with their sample format, streams filled by a
// procedure, DSP chains in priority order, syncs, a mixing thread that plays the streams (a
// stream at another rate than the output's through its own libsoxr converter), and
// decoding channels whose processed output is pulled with BASS_ChannelGetData (tests and offline
// rendering drive them without a thread). Version 2.4 of the interface.
//
// Every function sets the calling thread's error code (BASS_ErrorGetCode). Procedures run on
// the mixing thread, or on the thread that pulls a decoding channel; the free syncs run on the
// thread that frees the channel.
#pragma once
#include <cstdint>

#define BASS_EXPORT __attribute__((visibility("default")))

typedef uint32_t DWORD;
typedef uint64_t QWORD;
typedef int BOOL;
typedef DWORD HSTREAM;
typedef DWORD HCHANNEL;
typedef DWORD HDSP;
typedef DWORD HSYNC;

enum : DWORD { BASSVERSION = 0x204, BASS_VERSION_WORD = 0x02040000 };

// Error codes.
enum : int {
  BASS_OK = 0,
  BASS_ERROR_MEM = 1,
  BASS_ERROR_HANDLE = 5,
  BASS_ERROR_FORMAT = 6,
  BASS_ERROR_INIT = 8,
  BASS_ERROR_START = 9,
  BASS_ERROR_ALREADY = 14,
  BASS_ERROR_ILLTYPE = 19,
  BASS_ERROR_ILLPARAM = 20,
  BASS_ERROR_DEVICE = 23,
  BASS_ERROR_NOPLAY = 24,
  BASS_ERROR_NOTAVAIL = 37,
  BASS_ERROR_DECODE = 38,
  BASS_ERROR_ENDED = 45,
  BASS_ERROR_UNKNOWN = -1,
};

// Sample and stream flags.
enum : DWORD {
  BASS_SAMPLE_8BITS = 1,
  BASS_SAMPLE_FLOAT = 0x100,
  BASS_STREAM_DECODE = 0x200000,
  BASS_STREAMPROC_END = 0x80000000u,
};

// Configuration options.
enum : DWORD {
  BASS_CONFIG_BUFFER = 0,
  BASS_CONFIG_UPDATEPERIOD = 1,
  BASS_CONFIG_FLOATDSP = 9,
};

// Sync types.
enum : DWORD {
  BASS_SYNC_END = 2,
  BASS_SYNC_FREE = 8,
};

// Channel states answered by BASS_ChannelIsActive.
enum : DWORD {
  BASS_ACTIVE_STOPPED = 0,
  BASS_ACTIVE_PLAYING = 1,
  BASS_ACTIVE_PAUSED = 3,
};

// Channel attributes.
enum : DWORD {
  BASS_ATTRIB_VOL = 2,
  BASS_ATTRIB_PAN = 3,
};

// BASS_StreamCreate's stream procedure for a stream that only ever gives silence.
#define STREAMPROC_DUMMY ((STREAMPROC*)0)

struct BASS_CHANNELINFO {
  DWORD freq;   // sample rate
  DWORD chans;  // channel count
  DWORD flags;  // BASS_SAMPLE_FLOAT, BASS_SAMPLE_8BITS, BASS_STREAM_DECODE
  DWORD ctype;
  DWORD origres;  // bits per sample of the source
  DWORD plugin;
  DWORD sample;
  const char* filename;
};

// Fills buffer with up to length bytes; returns the bytes written, with BASS_STREAMPROC_END
// or-ed in when the stream has ended.
typedef DWORD(STREAMPROC)(HSTREAM handle, void* buffer, DWORD length, void* user);
// Processes length bytes of the channel's samples in place.
typedef void(DSPPROC)(HDSP handle, DWORD channel, void* buffer, DWORD length, void* user);
typedef void(SYNCPROC)(HSYNC handle, DWORD channel, DWORD data, void* user);
// Receives the mixed output (interleaved float frames at the output's rate and channel count).
typedef void(OUTPUTPROC)(const float* samples, DWORD frames, DWORD chans, void* user);

// The add-on table exported as "_": entry 0 sets the calling thread's error code, so that
// add-on libraries report through BASS_ErrorGetCode as the library's own calls do.
typedef void(BASS_SETERRORPROC)(int code);
struct BASS_ADDON_TABLE {
  BASS_SETERRORPROC* SetError;
  DWORD (*GetConfig)(DWORD option);
};

extern "C" {

BASS_EXPORT extern const BASS_ADDON_TABLE _;

BASS_EXPORT DWORD BASS_GetVersion(void);
BASS_EXPORT int BASS_ErrorGetCode(void);
BASS_EXPORT BOOL BASS_SetConfig(DWORD option, DWORD value);
BASS_EXPORT DWORD BASS_GetConfig(DWORD option);

// Starts the output: device 0 or -1 (there is no sound card; the mix goes to the output
// procedure, paced in real time). freq is the output rate; the output is stereo float.
BASS_EXPORT BOOL BASS_Init(int device, DWORD freq, DWORD flags, void* window, void* clsid);
// Stops the mixing thread and frees every channel.
BASS_EXPORT BOOL BASS_Free(void);
BASS_EXPORT BOOL BASS_SetOutputProc(OUTPUTPROC* proc, void* user);

BASS_EXPORT HSTREAM BASS_StreamCreate(DWORD freq, DWORD chans, DWORD flags, STREAMPROC* proc,
                                      void* user);
BASS_EXPORT BOOL BASS_StreamFree(HSTREAM handle);

BASS_EXPORT BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info);
BASS_EXPORT HDSP BASS_ChannelSetDSP(DWORD handle, DSPPROC* proc, void* user, int priority);
BASS_EXPORT BOOL BASS_ChannelRemoveDSP(DWORD handle, HDSP dsp);
BASS_EXPORT HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC* proc,
                                      void* user);
BASS_EXPORT BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync);
// Decoding channels only: pulls length bytes of processed output (stream, then DSP chain).
// Returns the bytes written, or (DWORD)-1 on failure.
BASS_EXPORT DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length);

BASS_EXPORT BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);
BASS_EXPORT BOOL BASS_ChannelStop(DWORD handle);
BASS_EXPORT BOOL BASS_ChannelPause(DWORD handle);
BASS_EXPORT DWORD BASS_ChannelIsActive(DWORD handle);
BASS_EXPORT BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value);
BASS_EXPORT BOOL BASS_ChannelGetAttribute(DWORD handle, DWORD attrib, float* value);

// Function types of the exports, for binding by name.
typedef DWORD (*PFN_BASS_GetVersion)(void);
typedef int (*PFN_BASS_ErrorGetCode)(void);
typedef BOOL (*PFN_BASS_SetConfig)(DWORD option, DWORD value);
typedef DWORD (*PFN_BASS_GetConfig)(DWORD option);
typedef BOOL (*PFN_BASS_Init)(int device, DWORD freq, DWORD flags, void* window, void* clsid);
typedef BOOL (*PFN_BASS_Free)(void);
typedef BOOL (*PFN_BASS_SetOutputProc)(OUTPUTPROC* proc, void* user);
typedef HSTREAM (*PFN_BASS_StreamCreate)(DWORD freq, DWORD chans, DWORD flags, STREAMPROC* proc,
                                         void* user);
typedef BOOL (*PFN_BASS_StreamFree)(HSTREAM handle);
typedef BOOL (*PFN_BASS_ChannelGetInfo)(DWORD handle, BASS_CHANNELINFO* info);
typedef HDSP (*PFN_BASS_ChannelSetDSP)(DWORD handle, DSPPROC* proc, void* user, int priority);
typedef BOOL (*PFN_BASS_ChannelRemoveDSP)(DWORD handle, HDSP dsp);
typedef HSYNC (*PFN_BASS_ChannelSetSync)(DWORD handle, DWORD type, QWORD param, SYNCPROC* proc,
                                         void* user);
typedef BOOL (*PFN_BASS_ChannelRemoveSync)(DWORD handle, HSYNC sync);
typedef DWORD (*PFN_BASS_ChannelGetData)(DWORD handle, void* buffer, DWORD length);
typedef BOOL (*PFN_BASS_ChannelPlay)(DWORD handle, BOOL restart);
typedef BOOL (*PFN_BASS_ChannelStop)(DWORD handle);
typedef BOOL (*PFN_BASS_ChannelPause)(DWORD handle);
typedef DWORD (*PFN_BASS_ChannelIsActive)(DWORD handle);
typedef BOOL (*PFN_BASS_ChannelSetAttribute)(DWORD handle, DWORD attrib, float value);
typedef BOOL (*PFN_BASS_ChannelGetAttribute)(DWORD handle, DWORD attrib, float* value);

}  // extern "C"
