// Parameters, programs, program names, state chunks, MIDI program names and the raw path to a
// plug-in's dispatcher. Every call into the plug-in runs under its plug-in lock, so it never
// overlaps a processing block.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "Internal.h"
#include "Text.h"
#include "XDisplay.h"

namespace plugvane {

namespace {

// Both validity checks below build on this, so once ValidParam or ValidProgram has passed, an
// export uses h->effect and its two parameter procedures without a null test of its own.
bool HasParamProcs(const PluginHandle* h) {
  return h->effect && h->effect->getParameter && h->effect->setParameter;
}

bool ValidParam(const PluginHandle* h, int index) {
  return HasParamProcs(h) && index >= 0 && index < h->effect->numParams;
}

// Asks for the parameter procedures too, because VM_GetProgramParam and VM_SetProgramParam call
// them directly after this check. A plug-in with zero programs fails it for every number.
bool ValidProgram(const PluginHandle* h, int program) {
  return HasParamProcs(h) && program >= 0 && program < h->effect->numPrograms;
}

bool HasChunks(const PluginHandle* h) {
  return h->effect && (h->effect->flags & vst2::kFlagProgramChunks);
}

// Switches to a program for the lifetime of the object and back afterwards. The caller holds
// the plug-in lock.
class ProgramSwitch {
 public:
  // Declared after the PluginGuard wherever it is used: locals die in reverse order, so the old
  // program is restored while the lock is still held. With program 2 current and 5 wanted, it
  // sends 5 here and 2 in the destructor; with 2 wanted it sends nothing either time.
  ProgramSwitch(PluginHandle* h, int wanted) : h_(h) {
    current_ = int(Dispatch(h, vst2::effGetProgram));
    switched_ = wanted != current_;
    if (switched_) Dispatch(h, vst2::effSetProgram, 0, wanted);
  }
  ~ProgramSwitch() {
    if (switched_) Dispatch(h_, vst2::effSetProgram, 0, current_);
  }
  int current() const { return current_; }

 private:
  PluginHandle* h_;
  int current_;
  bool switched_;
};

// A text asked from the plug-in into a local buffer, cut to fit a field.
void AskInto(PluginHandle* h, int32_t op, int32_t index, char* field, size_t size) {
  // The plug-in writes into this larger buffer instead of the field, so an answer longer than the
  // field is cut by CopyToField and does not run over the field's neighbours. Zeroing it first
  // turns a plug-in that writes nothing into an empty text.
  char answer[512];
  std::memset(answer, 0, sizeof answer);
  Dispatch(h, op, index, 0, answer);
  answer[sizeof answer - 1] = 0;
  hm::CopyToField(field, size, answer);
}

// Opens an export on a handle: not started or no handle reports and answers false.
bool Enter(HandleRef& h) {
  if (!Started()) {
    Report(VM_ERR_NOT_STARTED);
    return false;
  }
  if (!h) {
    Report(VM_ERR_HANDLE);
    return false;
  }
  return true;
}

}  // namespace

// Hands out the pointer the plug-in supplies, not a copy as VM_GetChunk does; *out stays null if
// the plug-in sets none. The chunk flag is not checked here.
int ReadPluginChunk(PluginHandle* h, void** out, bool presetOnly) {
  PluginGuard g(h->pluginLock);
  *out = nullptr;
  return int(Dispatch(h, vst2::effGetChunk, presetOnly ? 1 : 0, 0, out));
}

// Brackets the chunk with the begin and end program calls, which VM_SetChunk does not send. The
// result is the plug-in's answer to effSetChunk alone.
int WritePluginChunk(PluginHandle* h, const void* chunk, int length, bool presetOnly) {
  PluginGuard g(h->pluginLock);
  Dispatch(h, vst2::effBeginSetProgram);
  int r = int(Dispatch(h, vst2::effSetChunk, presetOnly ? 1 : 0, length, const_cast<void*>(chunk)));
  Dispatch(h, vst2::effEndSetProgram);
  return r;
}

}  // namespace plugvane

using namespace plugvane;

extern "C" {

int VM_GetParamCount(uint32_t handle) {
  HandleRef h(handle);
  if (!Enter(h)) return 0;
  // A handle without an effect counts zero parameters and still reports VM_OK.
  int n = h->effect ? h->effect->numParams : 0;
  h.Release();
  Report(VM_OK);
  return n;
}

float VM_GetParam(uint32_t handle, int index) {
  HandleRef h(handle);
  if (!Enter(h)) return 0.0f;
  // The comma chain runs left to right: the handle is let go, the code is set, and the last
  // operand is returned. Since 0.0 is also an ordinary parameter value, only the error code tells
  // a failure apart.
  if (!ValidParam(h.get(), index)) return h.Release(), Report(VM_ERR_HANDLE), 0.0f;
  float v;
  {
    // The lock is reached through the handle, so the inner block ends the guard before
    // h.Release(). The other exports use the same nesting.
    PluginGuard g(h->pluginLock);
    v = h->effect->getParameter(h->effect, index);
  }
  h.Release();
  Report(VM_OK);
  return v;
}

int VM_SetParam(uint32_t handle, int index, float value) {
  HandleRef h(handle);
  if (!Enter(h)) return 0;
  if (!ValidParam(h.get(), index)) return h.Release(), Report(VM_ERR_HANDLE), 0;
  {
    // The cached value changes with the plug-in's, under the same lock the editor watch
    // reads both with, so the watch never reports the caller's own change.
    PluginGuard g(h->pluginLock);
    if (h->editorOpen && uint32_t(index) < h->cachedCount) h->cached[index] = value;
    h->effect->setParameter(h->effect, index, value);
  }
  h.Release();
  Report(VM_OK);
  return 1;
}

int VM_GetParamInfo(uint32_t handle, int index, ParamInfo* info) {
  HandleRef h(handle);
  if (!Enter(h)) return 0;
  if (!info) return h.Release(), Report(VM_ERR_ARGUMENT), 0;
  if (!ValidParam(h.get(), index)) return h.Release(), Report(VM_ERR_HANDLE), 0;
  std::memset(info, 0, 4);
  {
    PluginGuard g(h->pluginLock);
    AskInto(h.get(), vst2::effGetParamLabel, index, info->label, sizeof info->label);
    AskInto(h.get(), vst2::effGetParamDisplay, index, info->display, sizeof info->display);
    AskInto(h.get(), vst2::effGetParamName, index, info->name, sizeof info->name);
    // The default comes from the handle's stored values, not from the plug-in; an index beyond the
    // stored count reads 0.
    info->defaultValue = uint32_t(index) < h->defaultCount ? h->defaults[index] : 0.0f;
  }
  h.Release();
  Report(VM_OK);
  return 1;
}

void* VM_GetChunk(uint32_t handle, int presetOnly, int* length) {
  // Cleared ahead of every check, so each failing path leaves a length of 0.
  if (length) *length = 0;
  HandleRef h(handle);
  if (!Enter(h)) return nullptr;
  if (!HasChunks(h.get())) return h.Release(), Report(VM_ERR_NOT_AVAILABLE), nullptr;
  void* result;
  {
    PluginGuard g(h->pluginLock);
    void* data = nullptr;
    intptr_t r = Dispatch(h.get(), vst2::effGetChunk, presetOnly ? 1 : 0, 0, &data);
    // The upper bound keeps the length within an int. Any other answer, such as 0 or a null
    // pointer, drops the previous copy, and the caller gets null with VM_OK.
    if (r > 0 && r < INT32_MAX && data) {
      // The result goes into a separate pointer because a failed realloc leaves the old block
      // allocated; h->chunkCopy still holds it and can free it below.
      auto* copy = static_cast<uint8_t*>(std::realloc(h->chunkCopy, size_t(r)));
      if (copy) {
        std::memcpy(copy, data, size_t(r));
        h->chunkCopy = copy;
        if (length) *length = int(r);
      } else {
        std::free(h->chunkCopy);
        h->chunkCopy = nullptr;
      }
    } else {
      std::free(h->chunkCopy);
      h->chunkCopy = nullptr;
    }
    result = h->chunkCopy;
  }
  h.Release();
  Report(VM_OK);
  return result;
}

int VM_SetChunk(uint32_t handle, int presetOnly, const void* chunk, int length) {
  HandleRef h(handle);
  if (!Enter(h)) return 0;
  if (!HasChunks(h.get())) return h.Release(), Report(VM_ERR_NOT_AVAILABLE), 0;
  if (length <= 0 || !chunk) return h.Release(), Report(VM_ERR_ARGUMENT), 0;
  int r;
  {
    PluginGuard g(h->pluginLock);
    // The plug-in's own answer is returned, so VM_OK says only that the chunk was delivered.
    r = int(Dispatch(h.get(), vst2::effSetChunk, presetOnly ? 1 : 0, length, const_cast<void*>(chunk)));
  }
  h.Release();
  Report(VM_OK);
  return r;
}

int VM_GetProgramCount(uint32_t handle) {
  HandleRef h(handle);
  if (!Enter(h)) return 0;
  int n = h->effect ? h->effect->numPrograms : 0;
  h.Release();
  Report(VM_OK);
  return n;
}

int VM_GetProgram(uint32_t handle) {
  HandleRef h(handle);
  if (!Enter(h)) return 0;
  int p;
  {
    PluginGuard g(h->pluginLock);
    p = int(Dispatch(h.get(), vst2::effGetProgram));
  }
  h.Release();
  Report(VM_OK);
  return p;
}

int VM_SetProgram(uint32_t handle, int program) {
  HandleRef h(handle);
  if (!Enter(h)) return 0;
  if (!ValidProgram(h.get(), program)) return h.Release(), Report(VM_ERR_HANDLE), 0;
  {
    PluginGuard g(h->pluginLock);
    if (Dispatch(h.get(), vst2::effGetProgram) != program)
      Dispatch(h.get(), vst2::effSetProgram, 0, program);
  }
  h.Release();
  Report(VM_OK);
  return 1;
}

const char* VM_GetProgramName(uint32_t handle, int program) {
  HandleRef h(handle);
  if (!Enter(h)) return nullptr;
  if (!ValidProgram(h.get(), program)) return h.Release(), Report(VM_ERR_HANDLE), nullptr;
  const char* result;
  {
    PluginGuard g(h->pluginLock);
    char answer[512];
    std::memset(answer, 0, sizeof answer);
    // An answer of 0 is taken as no indexed name, and the name is then read by making the program
    // current for a moment.
    if (Dispatch(h.get(), vst2::effGetProgramNameIndexed, program, 0, answer) == 0) {
      // Removes anything the plug-in wrote while answering 0.
      std::memset(answer, 0, sizeof answer);
      ProgramSwitch s(h.get(), program);
      Dispatch(h.get(), vst2::effGetProgramName, 0, 0, answer);
    }
    answer[sizeof answer - 1] = 0;
    std::memset(h->programName, 0, sizeof h->programName);
    hm::CopyToField(h->programName, vst2::kMaxProgNameLen + 1, answer);
    result = h->programName;
  }
  h.Release();
  Report(VM_OK);
  return result;
}

int VM_SetProgramName(uint32_t handle, int program, const char* name) {
  HandleRef h(handle);
  if (!Enter(h)) return 0;
  if (!name) return h.Release(), Report(VM_ERR_ARGUMENT), 0;
  if (!ValidProgram(h.get(), program)) return h.Release(), Report(VM_ERR_HANDLE), 0;
  {
    PluginGuard g(h->pluginLock);
    char cut[vst2::kMaxProgNameLen + 1];
    hm::CopyToField(cut, sizeof cut, name);
    // effSetProgramName carries no program number and acts on the current program, hence the
    // switch.
    ProgramSwitch s(h.get(), program);
    Dispatch(h.get(), vst2::effSetProgramName, 0, 0, cut);
  }
  h.Release();
  Report(VM_OK);
  return 1;
}

float* VM_GetProgramParam(uint32_t handle, int program, int* count) {
  if (count) *count = 0;
  HandleRef h(handle);
  if (!Enter(h)) return nullptr;
  if (!ValidProgram(h.get(), program)) return h.Release(), Report(VM_ERR_HANDLE), nullptr;
  float* result = nullptr;
  {
    PluginGuard g(h->pluginLock);
    ProgramSwitch s(h.get(), program);
    vst2::Effect* e = h->effect;
    int n = e->numParams > 0 ? e->numParams : 0;
    // At least one float is requested, since realloc with size 0 may free the block and return
    // null. A plug-in without parameters thus gets a valid pointer and a count of 0.
    auto* values = static_cast<float*>(std::realloc(h->programValues, size_t(n ? n : 1) * 4));
    if (values) {
      h->programValues = values;
      for (int i = 0; i < n; ++i) values[i] = e->getParameter(e, i);
      if (count) *count = n;
      result = values;
    }
  }
  h.Release();
  Report(VM_OK);
  return result;
}

int VM_SetProgramParam(uint32_t handle, int program, const float* values, int count) {
  HandleRef h(handle);
  if (!Enter(h)) return 0;
  if (!values) return h.Release(), Report(VM_ERR_ARGUMENT), 0;
  if (!ValidProgram(h.get(), program)) return h.Release(), Report(VM_ERR_HANDLE), 0;
  {
    PluginGuard g(h->pluginLock);
    ProgramSwitch s(h.get(), program);
    vst2::Effect* e = h->effect;
    // Stops at the shorter of the two: 3 values for a plug-in with 10 parameters set the first 3
    // and leave the rest. A count of zero or less sets none and still returns 1.
    for (int i = 0; i < e->numParams && i < count; ++i) e->setParameter(e, i, values[i]);
  }
  h.Release();
  Report(VM_OK);
  return 1;
}

int VM_SetEditKnobMode(uint32_t handle, int mode) {
  HandleRef h(handle);
  if (!Enter(h)) return 0;
  {
    PluginGuard g(h->pluginLock);
    Dispatch(h.get(), vst2::effSetEditKnobMode, 0, mode);
  }
  h.Release();
  Report(VM_OK);
  return 1;
}

int64_t VM_Dispatcher(uint32_t handle, int opcode, int index, int64_t value, void* ptr,
                      float option) {
  HandleRef h(handle);
  if (!Enter(h)) return 0;
  // Refused before the lock is taken and before the plug-in sees the opcode. Other opcodes pass
  // through unfiltered.
  if (vst2::IsEditorOpcode(opcode) && !hm::XServerAnswers()) return h.Release(), Report(VM_ERR_NOT_AVAILABLE), 0;
  intptr_t r;
  {
    PluginGuard g(h->pluginLock);
    r = Dispatch(h.get(), opcode, index, intptr_t(value), ptr, option);
  }
  h.Release();
  Report(VM_OK);
  return int64_t(r);
}

int VM_GetMidiPrograms(uint32_t handle, signed char* channels, char* names) {
  if (!Started()) return Report(VM_ERR_NOT_STARTED), 0;
  HandleRef h(handle);
  if (!h || !channels || !names) return 0;
  int n = 0;
  PluginGuard g(h->pluginLock);
  // Only an exact 1 counts as support; any other answer ends with no names.
  if (Dispatch(h.get(), vst2::effCanDo, 0, 0, const_cast<char*>("midiProgramNames")) != 1) return 0;
  for (int ch = 0; ch < 16; ++ch) {
    vst2::MidiProgramName record;
    std::memset(&record, 0, sizeof record);
    intptr_t current = Dispatch(h.get(), vst2::effGetCurrentMidiProgram, ch, 0, &record);
    if (current < 0) continue;
    record.thisProgramIndex = int32_t(current);
    if (Dispatch(h.get(), vst2::effGetMidiProgramName, ch, 0, &record) <= 0) continue;
    record.name[sizeof record.name - 1] = 0;
    // An empty name or this placeholder, in any letter case, counts as no program on the channel.
    if (!record.name[0] || strcasecmp(record.name, "select patch...") == 0) continue;
    // Entries are packed by n, not by channel. If only channels 0 and 9 have names, channels holds
    // 0 and 9, the names start at bytes 0 and 64, and 2 is returned. The caller's buffers need
    // room for 16 entries, which is 1024 bytes of names.
    channels[n] = static_cast<signed char>(ch);
    hm::CopyToField(names + size_t(n) * 64, 64, record.name);
    ++n;
  }
  return n;
}

}  // extern "C"
