/*
 * Points the engine, composition and service function pointers at small lambdas, so that a main
 * window can start, run and close with none of those libraries loaded. The lambdas capture
 * nothing, as plain function pointers require, and therefore share their answers and call log
 * through Bound() and the file counter through Renders(). The rendering set replaces the silent
 * composing functions with ones that produce output, and can be taken away again by itself.
 */
#include "StandIns.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "Globalunit.h"

namespace mainwindowtest {

namespace fs = std::filesystem;

// Built on first use and kept for the process. The lambdas read it when called, so a test can
// change an answer after installing.
StandIns& Bound() {
  static StandIns s;
  return s;
}

int& Renders() {
  static int n = 0;
  return n;
}

void InstallRenderingStandIns() {
  Renders() = 0;
  MM_FreeComposes = [] { return 0; };
  // Four bytes are enough for a track that is not empty; the caller's buffer must hold them.
  CM_Compose = [](uint32_t* length, uint8_t* data, int, int, int, tagStage*, uint8_t, uint32_t*, uint8_t*) {
    std::memcpy(data, "MTrk", 4);
    *length = 4;
    return 0;
  };
  MM_LoadCompose = [](int, const void*, int, int, const void*) { return 0; };
  MM_SaveMidi = [](HWND, const uint8_t*, int, int, const char*, int) { return 0; };
  MM_Save = [](HWND w, int, const char* path, int) {
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // end is reported.
    std::ofstream(path, std::ios::binary) << "ID3 render " << ++Renders();
    // Posted, not sent: the message arrives through the window's queue, after MM_Save has
    // returned.
    PostMessage(w, UM_JOB_DONE, 0, 0);
    return 0;
  };
}

void RemoveRenderingStandIns() {
  MM_Save = nullptr;
  MM_SaveMidi = nullptr;
  MM_FreeComposes = nullptr;
  CM_Compose = nullptr;
  MM_LoadCompose = nullptr;
}

void InstallStandIns(const std::string& home) {
  // Forgets the calls and answers of an earlier test, so a test sets its own values after this
  // call.
  Bound() = StandIns();
  std::string program = home + "/program/";
  fs::create_directories(program + "Fonts");
  // Not a real sound font; the MM_GetFontInfo below looks at the path alone.
  std::ofstream(program + "Fonts/Grand.sf2") << "Grand\n";
  ProgramFolder = AnsiToWide(program);
  UserDataFolder = AnsiToWide(home + "/data/Vellora/Hm_Pro/");
  CS_GetVersion = [] { return int32_t(Bound().serviceVersion); };
  MM_GetVersion = [] { return Bound().engineVersion; };
  // The comma logs the call and then yields the 0 to return.
  MM_InitialObjects = [](HWND, const char*) { return Bound().calls.push_back("MM_InitialObjects"), 0; };
  MM_CheckIODevice = [](int*, const char*, int*, const char*) { return 0x0101; };
  MM_SetIODevice = [](int*, int*, int*, int*) { return 0; };
  MM_SetRecordAutoAdjust = [](int) { return 0; };
  MM_GetStreamVolume = [](int) { return 50; };
  // Where the pointer is tested first, a function the caller has already bound stays, such as one
  // that records. The unconditional ones replace whatever was there.
  if (!MM_SetStreamVolume) MM_SetStreamVolume = [](int, float) { return 0; };
  if (!MM_SetTempo) MM_SetTempo = [](int) { return 0; };
  if (!MM_SetTimeSignature) MM_SetTimeSignature = [](int) { return 0; };
  MM_ActiveAPR = [](int) { return Bound().calls.push_back("MM_ActiveAPR"), 0; };
  MM_Stop = [] { return 0; };
  MM_ResetProject = [] { return 0; };
  MM_GetFontInfo = [](const char* path, char* name, int* m, SoundFontPreset*, int* d, SoundFontPreset*) {
    std::strcpy(name, "Grand");
    *m = *d = 1;
    return std::strstr(path, ".sf2") ? 0 : -1;
  };
  MM_SetDefaultFont = [](int, const char (*)[256]) { return 0; };
  MM_GetVSTInfo = [](const char*, char*, int*, int*, char (*)[64], int32_t*) { return 0; };
  CS_InitialService = [](HWND, int32_t, VersionInfo*, char* address, const char*, const uint8_t*) {
    std::strcpy(address, "http://127.0.0.1:12071");
    Bound().calls.push_back("CS_InitialService");
    return int32_t(Bound().service);
  };
  CS_Login = [](AccountInfo*, bool) { return int32_t(0); };
  CS_AutoDownloadStyle = [](bool) { return int32_t(0); };
  CS_Logoff = [] { return Bound().calls.push_back("CS_Logoff"), int32_t(0); };
  CS_GetNewNoticeNum = [](int) { return 0; };
  CS_DestroyService = [] { return Bound().calls.push_back("CS_DestroyService"), int32_t(0); };
  MM_DestroyObjects = [] { return Bound().calls.push_back("MM_DestroyObjects"), 0; };
  CM_Release = [] { return Bound().calls.push_back("CM_Release"), 0; };
  // What the editing panels ask of the engine and the composition library for an empty song.
  if (!MM_AudioDeleteTrack) MM_AudioDeleteTrack = [](int) { return 0; };
  if (!MM_AudioNewTrack) MM_AudioNewTrack = [] { return 0; };
  if (!MM_FreeComposes) MM_FreeComposes = [] { return 0; };
  if (!MM_SetMidiTrackParam) MM_SetMidiTrackParam = [](int, int, int, int) { return 0; };
  if (!MM_SetAudioTrackParam) MM_SetAudioTrackParam = [](int, int, float) { return 0; };
  if (!MM_LoadCompose) MM_LoadCompose = [](int, const void*, int, int, const void*) { return 0; };
  // An empty song composes to a track of length 0, and the summary pointer may be null.
  if (!CM_Compose)
    CM_Compose = [](uint32_t* length, uint8_t*, int, int, int, tagStage*, uint8_t, uint32_t* summary, uint8_t*) {
      *length = 0;
      if (summary) *summary = 0;
      return 0;
    };
  ComposerInitialized = true;
  SetFlagSetting(u"ShowVSTPathHint", 0);
}

void SetFlagSetting(const char16_t* name, uint32_t value) {
  HKEY k;
  DWORD disp;
  // Opens the key if it exists and creates it otherwise, so a new profile works too.
  RegCreateKeyExW(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, &disp);
  DWORD v = value;
  RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const uint8_t*>(&v), sizeof v);
  RegCloseKey(k);
}

}  // namespace mainwindowtest
