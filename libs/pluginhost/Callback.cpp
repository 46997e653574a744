// The host callback every plug-in receives: versions, time information, idle requests, window
// sizes, file selection and the list of what the host can do.
#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "FileDialog.h"
#include "Internal.h"
#include "Text.h"
#include "Winapi.h"

namespace plugvane {

namespace {

// Atomic because VM_SetLanguage may store a new code while a plug-in's callback reads it in
// Answer.
std::atomic<int> g_language{1};
// Answered to audioMasterGetVendorString.
const char kVendorString[] = "Harmora";
const char kProductString[] = "HM_Pro VST Host";

std::mutex g_textLock;
char g_vendor[64];
char g_product[64];

const char* const kCanDo[] = {
    "supplyIdle",        "receiveVstEvents",
    "receiveVstMidiEvent", "sendVstEvents",
    "sendVstMidiEvent",  "sendVstMidiEventFlagIsRealtime",
    "sendVstTimeInfo",   "openFileSelector",
    "closeFileSelector", "sizeWindow",
    "shellCategory",     "startStopProcess",
};

// Answers 1 for a listed ability and -1 for anything else, a null name included. Letter case does
// not matter, so "SIZEWINDOW" gets 1.
intptr_t CanDo(const void* ptr) {
  if (!ptr) return -1;
  char text[128];
  std::memset(text, 0, sizeof text);
  // At most 127 bytes are taken into the zeroed array, so the text stays terminated even when the
  // plug-in's string is longer.
  std::memcpy(text, ptr, strnlen(static_cast<const char*>(ptr), sizeof text - 1));
  for (const char* c : kCanDo)
    if (strcasecmp(text, c) == 0) return 1;
  return -1;
}

void CopyAnswer(void* ptr, const char* text) {
  // Plug-ins give room for 64 characters with the terminator.
  if (ptr) hm::CopyToField(static_cast<char*>(ptr), vst2::kMaxVendorStrLen, text);
}

// Fills the handle's own time record and returns its address, so the result lives as long as the
// handle and the next request overwrites it. The flags are rebuilt on each call and name just the
// fields this request has filled.
intptr_t TimeRequest(PluginHandle* h, intptr_t mask) {
  vst2::TimeInfo& t = h->time;
  t.flags = vst2::kTimeTransportPlaying;
  t.sampleRate = ChannelRate(h->channel);
  intptr_t r = 0;
  PluginProc proc = h->proc;
  // The caller is asked only about musical time and only if it subscribed. It receives the record
  // itself where other notifications pass h->user, so it can write tempo and time signature in
  // place.
  if ((mask & (vst2::kTimeTimeSigValid | vst2::kTimeTempoValid | vst2::kTimePpqPosValid)) && proc &&
      (h->notifyFlags & VM_ACTION_TIME_INFO))
    r = proc(h->id, VM_ACTION_TIME_INFO, 0, 0, &t);
  if (mask & vst2::kTimeTimeSigValid) {
    // A zero result means that the caller gave no answer, so 4/4 and, below, 120 beats per minute
    // stand in. Any other result leaves the record's values alone.
    if (r == 0) {
      t.timeSigNumerator = 4;
      t.timeSigDenominator = 4;
    }
    t.flags |= vst2::kTimeTimeSigValid;
  }
  // The musical position is computed from the tempo, so asking for the position makes the tempo
  // valid too.
  if (mask & (vst2::kTimeTempoValid | vst2::kTimePpqPosValid)) {
    if (r == 0) t.tempo = 120.0;
    t.flags |= vst2::kTimeTempoValid;
  }
  if (mask & vst2::kTimePpqPosValid) {
    // Samples to seconds to quarter notes: 88200 samples at 44100 Hz are 2 seconds, which at tempo
    // 120 gives 2 * 120 / 60 = 4.
    t.ppqPos = t.samplePos / t.sampleRate * t.tempo / 60.0;
    t.flags |= vst2::kTimePpqPosValid;
  }
  if (mask & vst2::kTimeSmpteValid) {
    t.smpteFrameRate = 0;  // 24 frames per second
    double seconds = t.samplePos / t.sampleRate;
    // The offset counts 80ths of a frame within the current second: half a second gives 0.5 * 24 *
    // 80 = 960.
    t.smpteOffset = int32_t((seconds - std::floor(seconds)) * 24.0 * 80.0);
    t.flags |= vst2::kTimeSmpteValid;
  }
  if (mask & vst2::kTimeNanosValid) {
    // The tick count is in milliseconds, hence the factor of one million. The value moves no finer
    // than that clock.
    t.nanoSeconds = double(GetTickCount()) * 1000000.0;
    t.flags |= vst2::kTimeNanosValid;
  }
  if (mask & vst2::kTimeCyclePosValid) {
    t.cycleStartPos = t.cycleEndPos = 0.0;
    t.flags |= vst2::kTimeCyclePosValid;
  }
  return reinterpret_cast<intptr_t>(&t);
}

constexpr size_t kSelectorBuffer = 4128;  // 4096 for the path, then room for one pointer

// Runs the dialog for one request and hangs the path buffer on fs->reserved. Unless the path is
// copied into the plug-in's own memory, the buffer stays there until CloseFileSelector frees it,
// also after a cancelled dialog.
intptr_t OpenFileSelector(PluginHandle* h, vst2::FileSelect* fs) {
  if (!h || !fs) return 1;
  char* buffer = static_cast<char*>(std::calloc(1, kSelectorBuffer));
  if (!buffer) return 1;
  fs->reserved = reinterpret_cast<intptr_t>(buffer);
  // The title may fill its array without a terminator, so the copy is one byte longer and is ended
  // by hand.
  char title[sizeof fs->title + 1];
  std::memcpy(title, fs->title, sizeof fs->title);
  title[sizeof fs->title] = 0;
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  // The filter is a list of description and pattern pairs closed by an empty string. The literal's
  // implicit terminator supplies that last zero.
  ofn.lpstrFilter = "*.*\0*.*\0";
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = 4095;
  ofn.lpstrTitle = title;
  int chosen = 0;
  switch (fs->command) {
    case vst2::kFileLoad:
    case vst2::kFileMultipleLoad:
    case vst2::kDirectorySelect: chosen = GetOpenFileNameA(&ofn); break;
    case vst2::kFileSave: chosen = GetSaveFileNameA(&ofn); break;
    default: return 1;
  }
  if (!chosen) return 1;
  buffer[4095] = 0;
  if (fs->command == vst2::kDirectorySelect) {
    char* slash = std::strrchr(buffer, '/');
    char* back = std::strrchr(buffer, '\\');
    // The later of the two separators wins. For a directory request the chosen file is cut off
    // behind it, so "/music/banks/a.fxb" becomes "/music/banks/".
    if (!slash || (back && back > slash)) slash = back;
    if (slash) slash[1] = 0;
  }
  if (fs->command == vst2::kFileMultipleLoad) {
    // The one-entry path array lives in the same allocation, right behind the path, so a single
    // free releases both.
    char** slot = reinterpret_cast<char**>(buffer + 4096);
    *slot = buffer;
    fs->returnMultiplePaths = slot;
    fs->nbReturnPaths = 1;
    return 1;
  }
  if (fs->returnPath) {
    size_t len = std::strlen(buffer);
    // The plug-in's buffer bounds the copy, as well as the usual 1,000 characters.
    if (len <= 999 && (fs->sizeReturnPath <= 0 || len < size_t(fs->sizeReturnPath)))
      std::memcpy(fs->returnPath, buffer, len + 1);
    std::free(buffer);
    fs->reserved = 0;
  } else {
    // With no memory from the plug-in, the buffer itself becomes the result, and reserved keeps it
    // for CloseFileSelector.
    fs->returnPath = buffer;
  }
  return 1;
}

// Clears only pointers that lead into the host's buffer, so a path array or return path owned by
// the plug-in is left as it is. Zeroing reserved makes a second call do nothing.
void CloseFileSelector(vst2::FileSelect* fs) {
  if (!fs || !fs->reserved) return;
  char* buffer = reinterpret_cast<char*>(fs->reserved);
  if (fs->returnPath == buffer) fs->returnPath = nullptr;
  if (reinterpret_cast<char*>(fs->returnMultiplePaths) == buffer + 4096) {
    fs->returnMultiplePaths = nullptr;
    fs->nbReturnPaths = 0;
  }
  std::free(buffer);
  fs->reserved = 0;
}

// The built-in answers. The caller must hold a reference on h throughout, and an opcode without a
// case gets 0.
intptr_t Answer(PluginHandle* h, int32_t opcode, int32_t index, intptr_t value, void* ptr) {
  switch (opcode) {
    case vst2::amVersion: return kHostVstVersion;
    case vst2::amCurrentId: return h->shellId;
    case vst2::amIdle: IdleTick(); return 0;
    case vst2::amGetTime: return TimeRequest(h, value);
    case vst2::amNeedIdle:
      // fetch_or returns the earlier flags, so the idle list is updated only by the request that
      // first sets bit 2. Bit 1 belongs to an open editor.
      if (!(h->idleFlags.fetch_or(2) & 2)) UpdateIdleList(h);
      return 1;
    case vst2::amSizeWindow: {
      PluginProc proc = h->proc;
      if (proc && (h->notifyFlags & VM_ACTION_EDITOR_RESIZED))
        proc(h->id, VM_ACTION_EDITOR_RESIZED, uintptr_t(index), uintptr_t(value), h->user);
      return 0;
    }
    case vst2::amGetSampleRate: return intptr_t(ChannelRate(h->channel));
    case vst2::amGetVendorString: CopyAnswer(ptr, kVendorString); return 1;
    case vst2::amGetProductString: CopyAnswer(ptr, kProductString); return 1;
    case vst2::amGetVendorVersion: return kVendorVersion;
    case vst2::amCanDo: return CanDo(ptr);
    case vst2::amGetLanguage: return g_language.load();
    case vst2::amUpdateDisplay: {
      if (!h->processing) return 0;
      uint32_t before, after;
      {
        // The guard ends with this block, so the caller is notified outside the plug-in lock, with
        // the parameter counts before and after the refresh.
        PluginGuard g(h->pluginLock);
        before = h->cachedCount;
        after = uint32_t(RefreshParamCache(h));
      }
      PluginProc proc = h->proc;
      if (proc) proc(h->id, VM_ACTION_PARAMS_CHANGED, before, after, h->user);
      return 0;
    }
    case vst2::amOpenFileSelector: return OpenFileSelector(h, static_cast<vst2::FileSelect*>(ptr));
    case vst2::amCloseFileSelector: CloseFileSelector(static_cast<vst2::FileSelect*>(ptr)); return 0;
    default: return 0;
  }
}

}  // namespace

// Offers the request to the caller first, if it subscribed, and falls back to Answer unless the
// caller clears doDefault.
intptr_t HostCallback(vst2::Effect* effect, int32_t opcode, int32_t index, intptr_t value,
                      void* ptr, float opt) {
  // While a plug-in is still being loaded its effect may be null or not yet carry an id, so the id
  // of the load in progress is used.
  uint32_t id = (effect && effect->resvd1) ? uint32_t(effect->resvd1) : LoadingId();
  PluginHandle* h = AcquireHandle(id);
  if (!h) return 0;
  PluginProc proc = h->proc;
  if (proc && (h->notifyFlags & VM_ACTION_AUDIO_MASTER)) {
    AudioMasterRequest request{effect, opcode, index, value, ptr, opt, 1};
    void* user = h->user;
    // No reference is held during the caller's procedure, which may therefore free the handle.
    // That is why user is read beforehand and the handle is looked up again by id afterwards.
    ReleaseRef(h);
    intptr_t r = proc(id, VM_ACTION_AUDIO_MASTER, reinterpret_cast<uintptr_t>(&request), 0, user);
    if (request.doDefault == 0) return r;
    h = AcquireHandle(id);
    if (!h) return 0;
  }
  intptr_t answer = Answer(h, opcode, index, value, ptr);
  ReleaseRef(h);
  return answer;
}

}  // namespace plugvane

using namespace plugvane;

extern "C" {

int VM_SetLanguage(const char* code) {
  char text[9] = {};
  if (code) std::memcpy(text, code, strnlen(code, 8));
  // Only the first two letters count: "fr_CA" is cut to "fr" and selects 3. A null or unlisted
  // code selects 1.
  text[2] = 0;
  int language = 1;
  if (strcasecmp(text, "de") == 0) language = 2;
  else if (strcasecmp(text, "fr") == 0) language = 3;
  else if (strcasecmp(text, "it") == 0) language = 4;
  else if (strcasecmp(text, "es") == 0) language = 5;
  else if (strcasecmp(text, "jp") == 0) language = 6;
  g_language = language;
  Report(Started() ? VM_OK : VM_ERR_NOT_STARTED);
  return Started() ? 1 : 0;
}

int VM_SetVendorProductStr(const char* vendor, const char* product) {
  if (!Started()) return Report(VM_ERR_NOT_STARTED), 0;
  {
    std::lock_guard<std::mutex> g(g_textLock);
    if (vendor) hm::CopyToField(g_vendor, sizeof g_vendor, vendor);
    if (product) hm::CopyToField(g_product, sizeof g_product, product);
  }
  Report(VM_OK);
  return 1;
}

}  // extern "C"
