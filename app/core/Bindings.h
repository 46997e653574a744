// The libraries the program loads at start-up and the functions it binds from them by name:
// one global pointer per export, named as the export, null until bound. Every other unit of
// the program calls a library only through these pointers; nothing is linked against the
// libraries at build time.
#pragma once
#include <string>

#include "Module.h"
// The service client's header first: the engine's names its window messages as macros.
#include "Wirelo.h"
#include "Arrangix.h"
#include "Audiomotor.h"
#include "QRcode.h"

namespace core {

// The engine's exports in binding order; O marks the two it may lack.
#define CORE_ENGINE_EXPORTS(X, O)                                                                              \
  X(MM_GetVersion) X(MM_InitialObjects) X(MM_DestroyObjects) X(MM_GetFontInfo) X(MM_SetDefaultFont)            \
  X(MM_GetVSTInfo) X(MM_LoadVSTi) X(MM_GetVSTiPrograms) X(MM_HandleVSTiPreset) X(MM_LoadMidiMelody)            \
  X(MM_LoadCompose) X(MM_FreeComposes) X(MM_LoadPrebeat) X(MM_Play) X(MM_Stop) X(MM_CheckIODevice)             \
  X(MM_SetIODevice) X(MM_GetPlaybackDeviceInfo) X(MM_GetPlaybackOutputInfo) X(MM_GetRecordDeviceInfo)          \
  X(MM_GetRecordInputInfo) X(MM_RecordTest) X(MM_SetRecordAutoAdjust) X(MM_SetRecordMoniter)                   \
  X(MM_GetMidiInBuffer) X(MM_SetMidiInBuffer) X(MM_ShowAsioPanel) X(MM_RestartAsioDevice) X(MM_LoadAudio)      \
  X(MM_GetMelodyInfo) O(MM_GetMelodyBars) O(MM_GetMelodyNotes) X(MM_CreateRealTimeMIDIStream)                  \
  X(MM_FreeRealTimeMIDIStream) X(MM_RealTimeMIDINoteOn) X(MM_RealTimeMIDINoteOff) X(MM_LoadDemo)               \
  X(MM_PlayDemo) X(MM_ChangeDemoParam) X(MM_SetTempo) X(MM_SetTimeSignature) X(MM_GetAudioVolume)              \
  X(MM_GetStreamVolume) X(MM_SetStreamVolume) X(MM_GetLatency) X(MM_Save) X(MM_SaveMidi) X(MM_UserCanceled)    \
  X(MM_SaveProject) X(MM_LoadProject) X(MM_ResetProject) X(MM_ActiveAPR) X(MM_SetTrackEvent)                   \
  X(MM_ShowVSTEditor) X(MM_SaveVSTParams) X(MM_AudioNewTrack) X(MM_AudioDeleteTrack) X(MM_AudioRecord)         \
  X(MM_AudioMove) X(MM_AudioFx) X(MM_AudioLoad) X(MM_AudioGetLength) X(MM_AddUndoBefore) X(MM_AddUndoAfter)    \
  X(MM_CancelAddUndo) X(MM_Undo) X(MM_AudioAddFx) X(MM_AudioGetFxParam) X(MM_AudioSetFxParam)                  \
  X(MM_AudioMoveFx) X(MM_AudioFxProcess) X(MM_SetMidiTrackParam) X(MM_SetAudioTrackParam)

// The composition library's 22.
#define CORE_COMPOSER_EXPORTS(X)                                                                               \
  X(CM_GetVersion) X(CM_Initialize) X(CM_Release) X(CM_CheckStyle) X(CM_GetStyleRecomIDs) X(CM_GetStyleInfo)   \
  X(CM_GetStyleInfos) X(CM_SetMelodyNotes) X(CM_AutoChords) X(CM_Compose) X(CM_GetNextLocalID)                 \
  X(CM_SaveLocalStyle) X(CM_ChangeLocalStyle) X(CM_DeleteLocalStyle) X(CM_AddTempSegment)                      \
  X(CM_DeleteTempSegment) X(CM_DeleteTempStyle) X(CM_ProjBackupStyle) X(CM_ProjRestoreStyle)                   \
  X(CM_GetCollectionIDs) X(CM_SetCollectionStyle) X(CM_MakeStyle)

// The service client's 18.
#define CORE_SERVICE_EXPORTS(X)                                                                                \
  X(CS_GetVersion) X(CS_InitialService) X(CS_DestroyService) X(CS_Register) X(CS_Login) X(CS_Logoff)           \
  X(CS_CancelOperation) X(CS_DownloadStyle) X(CS_GetQnA) X(CS_SubmitQnA) X(CS_GetNotice)                       \
  X(CS_GetNewNoticeNum) X(CS_UploadSong) X(CS_GetWebPageURL) X(CS_GetStyleNumsEx) X(CS_StyleScore)             \
  X(CS_AutoDownloadStyle) X(CS_UploadStyle)

#define CORE_DECLARE_POINTER(name) extern decltype(&::name) name;
CORE_ENGINE_EXPORTS(CORE_DECLARE_POINTER, CORE_DECLARE_POINTER)
CORE_COMPOSER_EXPORTS(CORE_DECLARE_POINTER)
CORE_SERVICE_EXPORTS(CORE_DECLARE_POINTER)
CORE_DECLARE_POINTER(QR_Encode)  // null: QR codes cannot be drawn

// The libraries' handles, null while not loaded.
extern hm::ModuleHandle EngineModule, ComposerModule, ServiceModule, QrModule;

constexpr int COMPOSE_API_VERSION = 0x10003;
constexpr int SERVICE_API_VERSION = 0x40003;
constexpr int ENGINE_API_VERSION = 0x20002;

enum : int {
  MODULES_OK = 0,
  LOAD_ENGINE_FAILED = 1,
  BIND_ENGINE_FAILED = 2,
  LOAD_COMPOSER_FAILED = 3,
  BIND_COMPOSER_FAILED = 4,
  LOAD_SERVICE_FAILED = 5,
  BIND_SERVICE_FAILED = 6,
};

// Loads "Audiomotor", "Arrangix", "Wirelo" and, optionally, "QRcode" from ProgramFolder in this
// order, with the splash texts, and answers the first failure (codes above). What loaded before
// a failure stays loaded.
int LoadModules();
// 0 when usable, 1 when not; each binds every pointer of its library before testing.
int BindEngineApi(hm::ModuleHandle module);
int BindComposerApi(hm::ModuleHandle module);  // also CM_GetVersion, then CM_Initialize
int BindServiceApi(hm::ModuleHandle module);
int BindQrApi(hm::ModuleHandle module);  // always 0
// The message WinMain shows for a failure code, empty for any other code.
std::u16string ModuleFailureMessage(int code);
// Stops what the libraries still run (the service, the engine's objects, the composition
// library) when the main window's own shutdown did not: each once, only when it was started.
void StopStartedLibraries();
// Frees the libraries in the order Arrangix, Audiomotor, Wirelo, QRcode.
void FreeModules();

// What the libraries were started with, so that StopStartedLibraries stops only those; the
// main window's shutdown clears each as it stops it.
extern bool ComposerInitialized, EngineObjectsCreated, ServiceStarted;

}  // namespace core
