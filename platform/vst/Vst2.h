// The VST 2 plug-in interface as hosts and plug-ins see it in memory: the plug-in record, the
// dispatcher and host-callback opcodes, time information, events and the few records passed
// through the dispatcher. Written from the published binary interface; the layouts follow the
// platform's native pointer size, as plug-ins built for it expect.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vst2 {

struct Effect;

using HostCallback = intptr_t (*)(Effect* effect, int32_t opcode, int32_t index, intptr_t value,
                                  void* ptr, float opt);
using DispatcherProc = intptr_t (*)(Effect* effect, int32_t opcode, int32_t index, intptr_t value,
                                    void* ptr, float opt);
using ProcessProc = void (*)(Effect* effect, float** inputs, float** outputs, int32_t frames);
using ProcessDoubleProc = void (*)(Effect* effect, double** inputs, double** outputs,
                                   int32_t frames);
using SetParameterProc = void (*)(Effect* effect, int32_t index, float value);
using GetParameterProc = float (*)(Effect* effect, int32_t index);
// The library's entry point ("VSTPluginMain", or "main" in older builds).
using EntryProc = Effect* (*)(HostCallback host);

// 'VstP' as one multi-character constant.
constexpr int32_t kEffectMagic = 0x56737450;

struct Effect {
  int32_t magic;
  DispatcherProc dispatcher;
  ProcessProc process;  // accumulating; old plug-ins only
  SetParameterProc setParameter;
  GetParameterProc getParameter;
  int32_t numPrograms;
  int32_t numParams;
  int32_t numInputs;
  int32_t numOutputs;
  int32_t flags;
  intptr_t resvd1;  // the host's own; we keep the handle id here
  intptr_t resvd2;
  int32_t initialDelay;
  int32_t realQualities;
  int32_t offQualities;
  float ioRatio;
  void* object;
  void* user;
  int32_t uniqueID;
  int32_t version;
  ProcessProc processReplacing;
  ProcessDoubleProc processDoubleReplacing;
  char future[56];
};

// Effect::flags
enum : int32_t {
  kFlagHasEditor = 1 << 0,
  kFlagCanReplacing = 1 << 4,
  kFlagProgramChunks = 1 << 5,
  kFlagIsSynth = 1 << 8,
  kFlagNoSoundInStop = 1 << 9,
  kFlagCanDoubleReplacing = 1 << 12,
};

// Dispatcher opcodes (host to plug-in).
enum : int32_t {
  effOpen = 0,
  effClose = 1,
  effSetProgram = 2,
  effGetProgram = 3,
  effSetProgramName = 4,
  effGetProgramName = 5,
  effGetParamLabel = 6,
  effGetParamDisplay = 7,
  effGetParamName = 8,
  effSetSampleRate = 10,
  effSetBlockSize = 11,
  effMainsChanged = 12,
  effEditGetRect = 13,
  effEditOpen = 14,
  effEditClose = 15,
  effEditDraw = 16,
  effEditMouse = 17,
  effEditKey = 18,
  effEditIdle = 19,
  effEditTop = 20,
  effEditSleep = 21,
  effGetChunk = 23,
  effSetChunk = 24,
  effProcessEvents = 25,
  effCanBeAutomated = 26,
  effGetProgramNameIndexed = 29,
  effConnectInput = 31,
  effConnectOutput = 32,
  effGetPlugCategory = 35,
  effGetEffectName = 45,
  effGetVendorString = 47,
  effGetProductString = 48,
  effGetVendorVersion = 49,
  effCanDo = 51,
  effIdle = 53,
  effGetVstVersion = 58,
  effEditKeyDown = 59,
  effEditKeyUp = 60,
  effSetEditKnobMode = 61,
  effGetMidiProgramName = 62,
  effGetCurrentMidiProgram = 63,
  effBeginSetProgram = 67,
  effEndSetProgram = 68,
  effShellGetNextPlugin = 70,
  effStartProcess = 71,
  effStopProcess = 72,
  effBeginLoadBank = 75,
};

// The opcodes that reach a plug-in's editor (which needs a window system).
constexpr bool IsEditorOpcode(int32_t op) {
  return (op >= effEditGetRect && op <= effEditSleep) || op == effEditKeyDown || op == effEditKeyUp;
}

// Host-callback opcodes (plug-in to host).
enum : int32_t {
  amAutomate = 0,
  amVersion = 1,
  amCurrentId = 2,
  amIdle = 3,
  amGetTime = 7,
  amProcessEvents = 8,
  amNeedIdle = 14,
  amSizeWindow = 15,
  amGetSampleRate = 16,
  amGetBlockSize = 17,
  amGetVendorString = 32,
  amGetProductString = 33,
  amGetVendorVersion = 34,
  amCanDo = 37,
  amGetLanguage = 38,
  amUpdateDisplay = 42,
  amBeginEdit = 43,
  amEndEdit = 44,
  amOpenFileSelector = 45,
  amCloseFileSelector = 46,
};

// Plug-in categories answered to effGetPlugCategory.
enum : int32_t {
  kCategoryUnknown = 0,
  kCategoryEffect = 1,
  kCategorySynth = 2,
  kCategoryOfflineProcess = 9,
  kCategoryShell = 10,
};

struct TimeInfo {
  double samplePos;
  double sampleRate;
  double nanoSeconds;
  double ppqPos;
  double tempo;
  double barStartPos;
  double cycleStartPos;
  double cycleEndPos;
  int32_t timeSigNumerator;
  int32_t timeSigDenominator;
  int32_t smpteOffset;
  int32_t smpteFrameRate;
  int32_t samplesToNextClock;
  int32_t flags;
};
static_assert(sizeof(TimeInfo) == 88);

// TimeInfo::flags, also the mask a plug-in passes with amGetTime.
enum : int32_t {
  kTimeTransportChanged = 1,
  kTimeTransportPlaying = 1 << 1,
  kTimeNanosValid = 1 << 8,
  kTimePpqPosValid = 1 << 9,
  kTimeTempoValid = 1 << 10,
  kTimeBarsValid = 1 << 11,
  kTimeCyclePosValid = 1 << 12,
  kTimeTimeSigValid = 1 << 13,
  kTimeSmpteValid = 1 << 14,
  kTimeClockValid = 1 << 15,
};

enum : int32_t { kEventMidi = 1, kEventSysex = 6 };
enum : int32_t { kMidiEventIsRealtime = 1 };

struct Event {
  int32_t type;
  int32_t byteSize;  // bytes behind the first two fields
  int32_t deltaFrames;
  int32_t flags;
  char data[16];
};

struct MidiEvent {
  int32_t type;
  int32_t byteSize;
  int32_t deltaFrames;
  int32_t flags;
  int32_t noteLength;
  int32_t noteOffset;
  char midiData[4];
  char detune;
  char noteOffVelocity;
  char reserved1;
  char reserved2;
};
static_assert(sizeof(MidiEvent) == 32);

struct MidiSysexEvent {
  int32_t type;
  int32_t byteSize;
  int32_t deltaFrames;
  int32_t flags;
  int32_t dumpBytes;
  intptr_t resvd1;
  char* sysexDump;
  intptr_t resvd2;
};

// The events block handed with effProcessEvents. Plug-ins read numEvents entries; the host
// sizes the array for its own capacity.
template <int N>
struct EventsOf {
  int32_t numEvents;
  intptr_t reserved;
  Event* events[N];
};
using Events = EventsOf<2>;

struct Rect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};
static_assert(sizeof(Rect) == 8);

enum : int32_t {
  kFileLoad = 0,
  kFileSave = 1,
  kFileMultipleLoad = 2,
  kDirectorySelect = 3,
};

struct FileType {
  char name[128];
  char macType[8];
  char dosType[8];
  char unixType[8];
  char mimeType1[128];
  char mimeType2[128];
};

struct FileSelect {
  int32_t command;
  int32_t type;
  int32_t macCreator;
  int32_t nbFileTypes;
  FileType* fileTypes;
  char title[1024];
  char* initialPath;
  char* returnPath;
  int32_t sizeReturnPath;
  char** returnMultiplePaths;
  int32_t nbReturnPaths;
  intptr_t reserved;  // the host keeps its own path buffer here
  char future[116];
};

struct PatchChunkInfo {
  int32_t version;
  int32_t pluginUniqueID;
  int32_t pluginVersion;
  int32_t numElements;
  char future[48];
};
static_assert(sizeof(PatchChunkInfo) == 64);

struct MidiProgramName {
  int32_t thisProgramIndex;
  char name[64];
  char midiProgram;
  char midiBankMsb;
  char midiBankLsb;
  char reserved;
  int32_t parentCategoryIndex;
  int32_t flags;
};
static_assert(sizeof(MidiProgramName) == 80);

// Text lengths plug-ins are allowed to write, terminator included.
constexpr int kMaxProgNameLen = 24;
constexpr int kMaxParamStrLen = 8;
constexpr int kMaxVendorStrLen = 64;
constexpr int kMaxProductStrLen = 64;
constexpr int kMaxEffectNameLen = 32;

}  // namespace vst2
