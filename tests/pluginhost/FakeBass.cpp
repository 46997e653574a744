// An audio library of another version, to see the plug-in host refuse to start on it.
#include "Bass.h"

namespace {
// Kept per thread: BASS_ErrorGetCode sees only what was set through the table on its own thread.
thread_local int t_error = 0;
void SetError(int code) { t_error = code; }
DWORD GetConfigEntry(DWORD) { return 0; }
}  // namespace

extern "C" {
// A const object at namespace scope is local to its file in C++; this extern declaration first
// gives the table a name other modules can link to.
BASS_EXPORT extern const BASS_ADDON_TABLE _;
const BASS_ADDON_TABLE _ = {&SetError, &GetConfigEntry};
BASS_EXPORT DWORD BASS_GetVersion(void) { return FAKE_VERSION; }
BASS_EXPORT int BASS_ErrorGetCode(void) { return t_error; }
BASS_EXPORT DWORD BASS_GetConfig(DWORD) { return 0; }
// These answer 0, so their names bind but nothing can be created.
BASS_EXPORT BOOL BASS_ChannelGetInfo(DWORD, BASS_CHANNELINFO*) { return 0; }
BASS_EXPORT HSTREAM BASS_StreamCreate(DWORD, DWORD, DWORD, STREAMPROC*, void*) { return 0; }
BASS_EXPORT BOOL BASS_StreamFree(HSTREAM) { return 0; }
BASS_EXPORT HDSP BASS_ChannelSetDSP(DWORD, DSPPROC*, void*, int) { return 0; }
BASS_EXPORT BOOL BASS_ChannelRemoveDSP(DWORD, HDSP) { return 0; }
BASS_EXPORT HSYNC BASS_ChannelSetSync(DWORD, DWORD, QWORD, SYNCPROC*, void*) { return 0; }
}
