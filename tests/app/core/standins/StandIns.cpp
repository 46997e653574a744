// Stand-ins of the program's libraries for the start-up's tests: every export the program binds,
// answering what the environment says (HM_STANDIN_<name>), and a log of the calls that start
// or stop something (HM_STANDIN_LOG, one name a line). One source, built as Audiomotor.so,
// Arrangix.so and Wirelo.so, each also without one export.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Gives exported C functions that do no real work: they return fixed numbers or ones read from the
// environment, and some append their name to a log file. A macro set by the build, STANDIN_ENGINE,
// STANDIN_COMPOSER or STANDIN_SERVICE, picks the block that is compiled, and the STANDIN_WITHOUT_
// macros drop single exports from it. No state is kept between calls, so an earlier call never
// changes a later answer. A test steers the code through variables set before the call and reads
// the order of calls from the log.
#define STANDIN extern "C" __attribute__((visibility("default")))

namespace {

// Base 0 lets the value be decimal or hexadecimal: HM_STANDIN_MM_VERSION=0x20001 gives 131073.
// Unset or empty gives the fallback, but text that is no number gives 0.
int Setting(const char* name, int fallback) {
  char var[96];
  std::snprintf(var, sizeof var, "HM_STANDIN_%s", name);
  const char* v = std::getenv(var);
  return v && *v ? int(std::strtol(v, nullptr, 0)) : fallback;
}

// Opens, appends and closes for each line, so a line is in the file before the call returns and
// several libraries can write to the same log in turn. Without the variable nothing is logged.
void Log(const char* line) {
  const char* path = std::getenv("HM_STANDIN_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line);
    std::fclose(f);
  }
}

}  // namespace

// An export nothing in these tests calls with arguments it reads.
#define STANDIN_PLAIN(name) \
  STANDIN int name() { return 0; }

#if defined(STANDIN_ENGINE)
STANDIN int MM_GetVersion() { return Setting("MM_VERSION", 0x20002); }
// MM_INIT sets the result. Anything but 0 is logged as failed, so a test can tell an attempt from
// a success.
STANDIN int MM_InitialObjects(uintptr_t, const char*) {
  int r = Setting("MM_INIT", 0);
  Log(r == 0 ? "MM_InitialObjects" : "MM_InitialObjects failed");
  return r;
}
STANDIN int MM_DestroyObjects() {
  Log("MM_DestroyObjects");
  return 0;
}
// A font file of these tests: ".sf2" files whose first line names the font.
STANDIN int MM_GetFontInfo(const char* path, char* name, int* melodicCount, void* melodic, int* drumCount,
                           void* drums) {
  size_t n = std::strlen(path);
  // The ending is compared with its case, so "A.SF2" is refused like any other file. A file that
  // cannot be opened or is empty gives -1 too.
  if (n < 4 || std::strcmp(path + n - 4, ".sf2") != 0) return -1;
  FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  // Takes at most 79 characters of the first line.
  char line[80] = {};
  bool ok = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!ok) return -1;
  // Cuts at the newline; where there is none, the index is that of the end mark and nothing
  // changes.
  line[std::strcspn(line, "\n")] = 0;
  std::memcpy(name, line, std::strlen(line));
  *melodicCount = 1;
  *drumCount = 1;
  // One melodic and one drum entry are reported. The first 44 bytes of each list are cleared
  // before the name goes to their start, so the caller must give at least that much room in both.
  std::memset(melodic, 0, 44);
  std::memset(drums, 0, 44);
  std::strcpy(static_cast<char*>(melodic), "Piano");
  std::strcpy(static_cast<char*>(drums), "Standard");
  return 0;
}
// Logs the count and the first path only: two fonts starting with a.sf2 give "MM_SetDefaultFont 2
// a.sf2". With count 0 the paths are not read.
STANDIN int MM_SetDefaultFont(int count, const char (*paths)[256]) {
  char line[320];
  std::snprintf(line, sizeof line, "MM_SetDefaultFont %d %s", count, count > 0 ? paths[0] : "");
  Log(line);
  return 0;
}
STANDIN int MM_GetVSTInfo() { return 0; }
STANDIN int MM_CheckIODevice() { return 0x0101; }
STANDIN int MM_SetIODevice() { return 0; }
STANDIN int MM_SetRecordAutoAdjust(int) { return 0; }
// The same for every stream, whatever MM_SetStreamVolume was given.
STANDIN int MM_GetStreamVolume(int) { return 50; }
STANDIN int MM_SetStreamVolume(int, float) { return 0; }
STANDIN double MM_GetLatency() { return 0; }
STANDIN double MM_AudioLoad() { return -1; }
STANDIN double MM_AudioGetLength() { return 0; }
// A list of names that applies the macro X to each; given STANDIN_PLAIN, it becomes one function
// returning 0 per name. The melody calls and MM_Stop stand outside it so that a build can leave
// them out. A name must not be both here and defined by hand, or it would be defined twice.
#define STANDIN_ENGINE_PLAIN(X)                                                                                  \
  X(MM_LoadVSTi) X(MM_GetVSTiPrograms) X(MM_HandleVSTiPreset) X(MM_LoadMidiMelody) X(MM_LoadCompose)             \
  X(MM_FreeComposes) X(MM_LoadPrebeat) X(MM_Play) X(MM_GetPlaybackDeviceInfo) X(MM_GetPlaybackOutputInfo)        \
  X(MM_GetRecordDeviceInfo) X(MM_GetRecordInputInfo) X(MM_RecordTest) X(MM_SetRecordMoniter)                     \
  X(MM_GetMidiInBuffer) X(MM_SetMidiInBuffer) X(MM_ShowAsioPanel) X(MM_RestartAsioDevice) X(MM_LoadAudio)        \
  X(MM_GetMelodyInfo) X(MM_CreateRealTimeMIDIStream) X(MM_FreeRealTimeMIDIStream) X(MM_RealTimeMIDINoteOn)       \
  X(MM_RealTimeMIDINoteOff) X(MM_LoadDemo) X(MM_PlayDemo) X(MM_ChangeDemoParam) X(MM_SetTempo)                   \
  X(MM_SetTimeSignature) X(MM_GetAudioVolume) X(MM_Save) X(MM_SaveMidi) X(MM_UserCanceled) X(MM_SaveProject)     \
  X(MM_LoadProject) X(MM_ResetProject) X(MM_ActiveAPR) X(MM_SetTrackEvent) X(MM_ShowVSTEditor)                   \
  X(MM_SaveVSTParams) X(MM_AudioNewTrack) X(MM_AudioDeleteTrack) X(MM_AudioRecord) X(MM_AudioMove) X(MM_AudioFx) \
  X(MM_AddUndoBefore) X(MM_AddUndoAfter) X(MM_CancelAddUndo) X(MM_Undo) X(MM_AudioAddFx) X(MM_AudioGetFxParam)  \
  X(MM_AudioSetFxParam) X(MM_AudioMoveFx) X(MM_AudioFxProcess) X(MM_SetMidiTrackParam) X(MM_SetAudioTrackParam)
STANDIN_ENGINE_PLAIN(STANDIN_PLAIN)
#if !defined(STANDIN_WITHOUT_MELODY)
STANDIN_PLAIN(MM_GetMelodyBars)
STANDIN_PLAIN(MM_GetMelodyNotes)
#endif
#if !defined(STANDIN_WITHOUT_STOP)
STANDIN_PLAIN(MM_Stop)
#endif
#endif

#if defined(STANDIN_COMPOSER)
STANDIN int CM_GetVersion() { return Setting("CM_VERSION", 0x10003); }
// CM_INIT sets the result, and the log line tells success from failure as for the engine.
STANDIN int CM_Initialize() {
  int r = Setting("CM_INIT", 0);
  Log(r == 0 ? "CM_Initialize" : "CM_Initialize failed");
  return r;
}
STANDIN int CM_Release() {
  Log("CM_Release");
  return 0;
}
#define STANDIN_COMPOSER_PLAIN(X)                                                                              \
  X(CM_CheckStyle) X(CM_GetStyleRecomIDs) X(CM_GetStyleInfo) X(CM_GetStyleInfos) X(CM_SetMelodyNotes)           \
  X(CM_AutoChords) X(CM_Compose) X(CM_GetNextLocalID) X(CM_SaveLocalStyle) X(CM_ChangeLocalStyle)               \
  X(CM_DeleteLocalStyle) X(CM_AddTempSegment) X(CM_DeleteTempSegment) X(CM_DeleteTempStyle)                    \
  X(CM_ProjBackupStyle) X(CM_ProjRestoreStyle) X(CM_GetCollectionIDs) X(CM_SetCollectionStyle) X(CM_MakeStyle)
STANDIN_COMPOSER_PLAIN(STANDIN_PLAIN)
#endif

#if defined(STANDIN_SERVICE)
STANDIN int CS_GetVersion() { return Setting("CS_VERSION", 0x40003); }
// Logs the result and the six bytes at mac as twelve hexadecimal digits, so a test can check what
// the program passed: "CS_InitialService 0 0a1b2c3d4e5f". mac must point to six readable bytes.
STANDIN int CS_InitialService(uintptr_t, int, void*, char* address, const char*, const uint8_t* mac) {
  int r = Setting("CS_INIT", 0);
  char line[96];
  std::snprintf(line, sizeof line, "CS_InitialService %d %02x%02x%02x%02x%02x%02x", r, mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  Log(line);
  // A loopback address is written even when the result is a failure; the caller's buffer needs 23
  // bytes with the end mark.
  std::strcpy(address, "http://127.0.0.1:12071");
  return r;
}
STANDIN int CS_DestroyService() {
  Log("CS_DestroyService");
  return 0;
}
STANDIN int CS_Login() {
  Log("CS_Login");
  return 0;
}
// The flag goes into the log line, so a test sees which way the switch was set.
STANDIN int CS_AutoDownloadStyle(bool on) {
  Log(on ? "CS_AutoDownloadStyle 1" : "CS_AutoDownloadStyle 0");
  return 0;
}
// Works like the engine's list; CS_Logoff is kept out of it because it logs and can be left out of
// a build.
#define STANDIN_SERVICE_PLAIN(X)                                                                            \
  X(CS_Register) X(CS_CancelOperation) X(CS_DownloadStyle) X(CS_GetQnA) X(CS_SubmitQnA) X(CS_GetNotice)      \
  X(CS_GetNewNoticeNum) X(CS_UploadSong) X(CS_GetWebPageURL) X(CS_GetStyleNumsEx) X(CS_StyleScore)          \
  X(CS_UploadStyle)
STANDIN_SERVICE_PLAIN(STANDIN_PLAIN)
#if !defined(STANDIN_WITHOUT_LOGOFF)
STANDIN int CS_Logoff() {
  Log("CS_Logoff");
  return 0;
}
#endif
#endif
