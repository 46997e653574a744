// Plugvane: the plug-in host of the audio engine. It hosts VST 2 effects (a DSP procedure on a
// channel of the audio library "comp.bas", or unattached) and instruments (a stream of their
// own, driven by MIDI events). Every export reports its outcome through the audio library's
// error code, read with BASS_ErrorGetCode, as the audio library's own calls do.
//
// A plug-in's editor is asked nothing (not even its size) unless an X server answers at DISPLAY:
// without one its size reads 0 x 0, and opening it or sending it editor opcodes answers code 37.
//
// A handle is a 32-bit id; an instrument's handle is its stream. Texts are UTF-8 unless a flag
// says UTF-16. Records and buffers answered by an export belong to the handle and stay valid
// until the next call of the same export for that handle, or until the handle is freed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "HmExport.h"

// Outcome codes (the audio library's error code after every export).
enum : int {
  VM_OK = 0,
  VM_ERR_MEMORY = 1,        // out of memory, or the event queue is full
  VM_ERR_LOAD = 2,          // the plug-in library does not load
  VM_ERR_HANDLE = 5,        // no such handle, index or program; processing did not start
  VM_ERR_ALREADY = 14,      // editor already open, or not open
  VM_ERR_ARGUMENT = 20,     // null record or text, zero length, event number without meaning
  VM_ERR_NOT_PLAYING = 24,  // the handle is not processing
  VM_ERR_NOT_AVAILABLE = 37,  // no chunks, no editor, no X server for the editor
  VM_ERR_NOT_VST = 41,      // no entry point, wrong magic, no dispatcher or process procedure
  VM_ERR_NOT_STARTED = -1,  // the library is not started; also: a shell's list was delivered
  VM_ERR_NO_INPUTS = 3000,  // an effect without inputs
  VM_ERR_NO_OUTPUTS = 3001,  // no outputs, an instrument that is no synth, a shell that is one
  VM_ERR_OFFLINE = 3002,    // an offline-processing plug-in
};

// Load flags.
enum : uint32_t {
  VM_FLAG_NO_MONO_DOWNMIX = 1u,
  VM_FLAG_FLOAT = 0x100u,          // instrument stream of float samples (else 16-bit)
  VM_FLAG_DECODE = 0x200000u,      // instrument stream pulled by the caller, not mixed
  VM_FLAG_UTF16_PATH = 0x80000000u,
};

// Results of VM_CheckVSTFile.
enum : int { VM_FILE_NONE = 0, VM_FILE_EFFECT = 1, VM_FILE_INSTRUMENT = 2, VM_FILE_SHELL = 5 };

// Sizes of the callers' buffers that have none passed with them.
constexpr size_t VM_NAME_SIZE = 64;    // VM_CheckVSTFile's name buffer and each of its names
constexpr size_t VM_TEXT_SIZE = 1024;  // the text VM_EditorInfo and VM_ReadPresetInfo append to

#pragma pack(push, 4)
struct PluginInfo {
  uint32_t channel;
  uint32_t uniqueId;
  char effectName[80];
  uint32_t version;
  uint32_t vstVersion;
  uint32_t hostVstVersion;  // 2400
  char product[80];
  char vendor[80];
  uint32_t vendorVersion;
  uint32_t inputs;
  uint32_t outputs;
  uint32_t initialDelay;
  uint32_t hasEditor;
  uint32_t editorWidth;   // written only for an editor that answers its rectangle
  uint32_t editorHeight;
  uint64_t effect;        // address of the plug-in's record
  uint32_t instrument;
  uint32_t dsp;
};
#pragma pack(pop)
static_assert(sizeof(PluginInfo) == 304);
static_assert(offsetof(PluginInfo, effect) == 288);

struct ParamInfo {
  char name[24];
  char label[24];
  char display[24];
  float defaultValue;
};
static_assert(sizeof(ParamInfo) == 76);

// Handed to the caller's procedure with action 4, before the library answers a plug-in's
// request; clearing doDefault makes the procedure's result the answer.
struct AudioMasterRequest {
  void* effect;
  int32_t opcode;
  int32_t index;
  intptr_t value;
  void* ptr;
  float option;
  uint32_t doDefault;
};

// Actions of the caller's procedure, each enabled by the notify flag of the same value.
enum : uint32_t {
  VM_ACTION_PARAMS_CHANGED = 1,  // param1, param2: cached parameter counts before and after
  VM_ACTION_EDITOR_RESIZED = 2,  // param1, param2: new width and height
  VM_ACTION_AUDIO_MASTER = 4,    // param1: AudioMasterRequest*
  VM_ACTION_TIME_INFO = 8,       // user: the handle's time information, to fill
};

typedef intptr_t (*PluginProc)(uint32_t handle, uint32_t action, uintptr_t param1,
                               uintptr_t param2, void* user);

extern "C" {

HM_EXPORT int VM_CheckPreset(const void* path, int wide);
HM_EXPORT int VM_CheckVSTFile(const char* path, char* name, int* uniqueId, int* count,
                                    char* names, int* ids);
HM_EXPORT uint32_t VM_ChannelSetDSP(uint32_t channel, const void* path, uint32_t flags,
                                          int priority);
HM_EXPORT uint32_t VM_ChannelSetDSPEx(uint32_t channel, const void* path, uint32_t flags,
                                            int priority, char* shellList, int listSize,
                                            uint32_t shellId);
HM_EXPORT int VM_ChannelRemoveDSP(uint32_t channel, uint32_t handle);
HM_EXPORT uint32_t VM_ChannelCreate(uint32_t freq, uint32_t chans, const void* path,
                                          uint32_t flags);
HM_EXPORT uint32_t VM_ChannelCreateEx(uint32_t freq, uint32_t chans, const void* path,
                                            uint32_t flags, char* shellList, int listSize,
                                            uint32_t shellId);
HM_EXPORT int VM_ChannelFree(uint32_t handle);
HM_EXPORT int VM_CleanUpPlugins(void);

HM_EXPORT int VM_GetInfo(uint32_t handle, PluginInfo* info);
HM_EXPORT int VM_HasEditor(uint32_t handle);
HM_EXPORT int VM_EditorInfo(uint32_t handle, char* text);
HM_EXPORT int VM_EmbedEditor(uint32_t handle, uintptr_t parentWindow);

HM_EXPORT int VM_GetParamCount(uint32_t handle);
HM_EXPORT float VM_GetParam(uint32_t handle, int index);
HM_EXPORT int VM_SetParam(uint32_t handle, int index, float value);
HM_EXPORT int VM_GetParamInfo(uint32_t handle, int index, ParamInfo* info);
HM_EXPORT void* VM_GetChunk(uint32_t handle, int presetOnly, int* length);
HM_EXPORT int VM_SetChunk(uint32_t handle, int presetOnly, const void* chunk, int length);
HM_EXPORT int VM_GetProgramCount(uint32_t handle);
HM_EXPORT int VM_GetProgram(uint32_t handle);
HM_EXPORT int VM_SetProgram(uint32_t handle, int program);
HM_EXPORT const char* VM_GetProgramName(uint32_t handle, int program);
HM_EXPORT int VM_SetProgramName(uint32_t handle, int program, const char* name);
HM_EXPORT float* VM_GetProgramParam(uint32_t handle, int program, int* count);
HM_EXPORT int VM_SetProgramParam(uint32_t handle, int program, const float* values,
                                       int count);
HM_EXPORT int VM_SetEditKnobMode(uint32_t handle, int mode);
HM_EXPORT int64_t VM_Dispatcher(uint32_t handle, int opcode, int index, int64_t value,
                                      void* ptr, float option);
HM_EXPORT int VM_GetMidiPrograms(uint32_t handle, signed char* channels, char* names);

HM_EXPORT int VM_Resume(uint32_t handle);
HM_EXPORT int VM_SetBypass(uint32_t handle, int bypass);
HM_EXPORT int VM_GetBypass(uint32_t handle);
HM_EXPORT int VM_SetScope(uint32_t handle, int scope);

HM_EXPORT int VM_ProcessEvent(uint32_t handle, int midiChannel, int event, int param);
// length 0: data is not read; its value is a packed message (status in bits 16-23, data 1 in
// bits 8-15, data 2 in bits 0-7). Otherwise a system-exclusive message of length bytes.
HM_EXPORT int VM_ProcessEventRaw(uint32_t handle, const void* data, int length);

HM_EXPORT int VM_StorePreset(const char* path, int ignored, uint32_t handle);
HM_EXPORT int VM_RecallPreset(const char* path, uint32_t handle);
HM_EXPORT int VM_HandlePreset(uint32_t handle, const char* path, int load);
HM_EXPORT int VM_StoreOldPreset(const char* path, int ignored, uint32_t handle);
HM_EXPORT int VM_ReadPresetInfo(const char* path, char* text);

HM_EXPORT int VM_SetCallback(uint32_t handle, PluginProc proc, void* user,
                                   uint32_t notifyFlags);
HM_EXPORT int VM_SetLanguage(const char* code);
HM_EXPORT int VM_SetVendorProductStr(const char* vendor, const char* product);

// Function types of the exports, for binding by name.
typedef int (*PFN_VM_CheckPreset)(const void* path, int wide);
typedef int (*PFN_VM_CheckVSTFile)(const char* path, char* name, int* uniqueId, int* count,
                                   char* names, int* ids);
typedef uint32_t (*PFN_VM_ChannelSetDSP)(uint32_t channel, const void* path, uint32_t flags,
                                         int priority);
typedef uint32_t (*PFN_VM_ChannelSetDSPEx)(uint32_t channel, const void* path, uint32_t flags,
                                           int priority, char* shellList, int listSize,
                                           uint32_t shellId);
typedef int (*PFN_VM_ChannelRemoveDSP)(uint32_t channel, uint32_t handle);
typedef uint32_t (*PFN_VM_ChannelCreate)(uint32_t freq, uint32_t chans, const void* path,
                                         uint32_t flags);
typedef uint32_t (*PFN_VM_ChannelCreateEx)(uint32_t freq, uint32_t chans, const void* path,
                                           uint32_t flags, char* shellList, int listSize,
                                           uint32_t shellId);
typedef int (*PFN_VM_ChannelFree)(uint32_t handle);
typedef int (*PFN_VM_CleanUpPlugins)(void);
typedef int (*PFN_VM_GetInfo)(uint32_t handle, PluginInfo* info);
typedef int (*PFN_VM_HasEditor)(uint32_t handle);
typedef int (*PFN_VM_EditorInfo)(uint32_t handle, char* text);
typedef int (*PFN_VM_EmbedEditor)(uint32_t handle, uintptr_t parentWindow);
typedef int (*PFN_VM_GetParamCount)(uint32_t handle);
typedef float (*PFN_VM_GetParam)(uint32_t handle, int index);
typedef int (*PFN_VM_SetParam)(uint32_t handle, int index, float value);
typedef int (*PFN_VM_GetParamInfo)(uint32_t handle, int index, ParamInfo* info);
typedef void* (*PFN_VM_GetChunk)(uint32_t handle, int presetOnly, int* length);
typedef int (*PFN_VM_SetChunk)(uint32_t handle, int presetOnly, const void* chunk, int length);
typedef int (*PFN_VM_GetProgramCount)(uint32_t handle);
typedef int (*PFN_VM_GetProgram)(uint32_t handle);
typedef int (*PFN_VM_SetProgram)(uint32_t handle, int program);
typedef const char* (*PFN_VM_GetProgramName)(uint32_t handle, int program);
typedef int (*PFN_VM_SetProgramName)(uint32_t handle, int program, const char* name);
typedef float* (*PFN_VM_GetProgramParam)(uint32_t handle, int program, int* count);
typedef int (*PFN_VM_SetProgramParam)(uint32_t handle, int program, const float* values, int count);
typedef int (*PFN_VM_SetEditKnobMode)(uint32_t handle, int mode);
typedef int64_t (*PFN_VM_Dispatcher)(uint32_t handle, int opcode, int index, int64_t value,
                                     void* ptr, float option);
typedef int (*PFN_VM_GetMidiPrograms)(uint32_t handle, signed char* channels, char* names);
typedef int (*PFN_VM_Resume)(uint32_t handle);
typedef int (*PFN_VM_SetBypass)(uint32_t handle, int bypass);
typedef int (*PFN_VM_GetBypass)(uint32_t handle);
typedef int (*PFN_VM_SetScope)(uint32_t handle, int scope);
typedef int (*PFN_VM_ProcessEvent)(uint32_t handle, int midiChannel, int event, int param);
typedef int (*PFN_VM_ProcessEventRaw)(uint32_t handle, const void* data, int length);
typedef int (*PFN_VM_StorePreset)(const char* path, int ignored, uint32_t handle);
typedef int (*PFN_VM_RecallPreset)(const char* path, uint32_t handle);
typedef int (*PFN_VM_HandlePreset)(uint32_t handle, const char* path, int load);
typedef int (*PFN_VM_StoreOldPreset)(const char* path, int ignored, uint32_t handle);
typedef int (*PFN_VM_ReadPresetInfo)(const char* path, char* text);
typedef int (*PFN_VM_SetCallback)(uint32_t handle, PluginProc proc, void* user,
                                  uint32_t notifyFlags);
typedef int (*PFN_VM_SetLanguage)(const char* code);
typedef int (*PFN_VM_SetVendorProductStr)(const char* vendor, const char* product);

}  // extern "C"
