// What the parts of the plug-in host share: the audio library binding, the handle record and
// the handle services, the locks, and the entry points each source file offers the others.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "Bass.h"
#include "HashTable.h"
#include "Plugvane.h"
#include "Vst2.h"

namespace plugvane {

// ---- Audio library ("comp.bas", found loaded, never loaded here) ----

struct AudioLibrary {
  void* module = nullptr;
  const BASS_ADDON_TABLE* table = nullptr;
  PFN_BASS_GetVersion GetVersion = nullptr;
  PFN_BASS_GetConfig GetConfig = nullptr;
  PFN_BASS_ChannelGetInfo ChannelGetInfo = nullptr;
  PFN_BASS_StreamCreate StreamCreate = nullptr;
  PFN_BASS_StreamFree StreamFree = nullptr;
  PFN_BASS_ChannelSetDSP ChannelSetDSP = nullptr;
  PFN_BASS_ChannelRemoveDSP ChannelRemoveDSP = nullptr;
  PFN_BASS_ChannelSetSync ChannelSetSync = nullptr;
  PFN_BASS_ErrorGetCode ErrorGetCode = nullptr;
};
extern AudioLibrary g_bass;

bool BindAudioLibrary();
void UnbindAudioLibrary();
// Reports an outcome through the audio library's error code; nothing without its table.
void Report(int code);
bool Started();

// ---- Handles ----

constexpr int kMaxBuffers = 32;
constexpr int kMaxChain = 128;
constexpr int kMaxEvents = 2048;
constexpr uint32_t kHostVstVersion = 2400;
constexpr uint32_t kVendorVersion = 0x2040100;
constexpr double kDefaultRate = 96000.0;

enum HandleType : uint32_t { kProbe = 0, kEffect = 1, kInstrument = 2 };

using EventBlock = vst2::EventsOf<kMaxEvents>;

struct PluginHandle {
  uint32_t type = 0;
  uint32_t id = 0;
  std::atomic<uint32_t> channel{0};
  std::atomic<uint32_t> dsp{0};
  uint32_t loadFlags = 0;
  void* module = nullptr;
  vst2::Effect* effect = nullptr;
  uint32_t defaultCount = 0;
  float* defaults = nullptr;
  uint32_t cachedCount = 0;
  float* cached = nullptr;
  float* programValues = nullptr;
  char programName[128] = {};
  uint8_t* chunkCopy = nullptr;
  float* inputs[kMaxBuffers] = {};
  float* outputs[kMaxBuffers] = {};
  uint32_t bufferBytes = 0;
  float* conversion = nullptr;
  uint32_t conversionSize = 0;
  bool opened = false;
  std::atomic<bool> processing{false};
  uint32_t blockSize = 0;
  uint32_t bypass = 0;
  std::atomic<uint32_t> idleFlags{0};
  std::atomic<bool> editorOpen{false};
  std::atomic<int32_t> scope{0};
  std::atomic<PluginProc> proc{nullptr};
  std::atomic<void*> user{nullptr};
  std::atomic<uint32_t> notifyFlags{0};
  EventBlock* current = nullptr;
  EventBlock* spare = nullptr;
  std::mutex eventLock;
  vst2::TimeInfo time = {};
  uint32_t chain[kMaxChain] = {};
  std::atomic<uint32_t> chainCount{0};
  std::recursive_mutex pluginLock;
  // Taken under the table lock (never from 0); given back without it, the table lock being
  // taken only to remove the handle when the count reaches 0.
  std::atomic<uint32_t> references{1};
  uint32_t shellId = 0;
  std::atomic<uint32_t> lastProcessTime{0};
  std::atomic<uint64_t> lastProcessCounter{0};
  double msPerTick = 0.0;

  // The format of the channel last processed: a channel's format never changes, so the block
  // path asks the audio library only for a channel it has not seen.
  uint32_t formatChannel = 0;
  uint32_t formatChans = 0;
  uint32_t formatFlags = 0;
  // Messages waiting in the current event block; the block path skips the event lock at 0.
  std::atomic<int32_t> queued{0};

  // The creating call's reference is given back once, whichever freeing path comes first.
  std::atomic<bool> creationReleased{false};
};

PluginHandle* CreateHandle(uint32_t type, uint32_t id);
PluginHandle* AcquireHandle(uint32_t id);
int ReleaseHandle(uint32_t id);
// Gives back one reference of a handle the caller holds one of.
void ReleaseRef(PluginHandle* h);
// Under the table lock: adds a reference unless the handle is already being freed.
bool AddRef(PluginHandle* h);
// Gives back the creation reference unless a freeing path already did.
void ReleaseCreation(PluginHandle* h);
inline void LockHandle(PluginHandle* h) { h->pluginLock.lock(); }
inline void UnlockHandle(PluginHandle* h) { h->pluginLock.unlock(); }
inline bool TryLockHandle(PluginHandle* h) { return h->pluginLock.try_lock(); }

// Holds one reference for a scope.
class HandleRef {
 public:
  explicit HandleRef(uint32_t id) : h_(AcquireHandle(id)) {}
  ~HandleRef() {
    if (h_) ReleaseRef(h_);
  }
  HandleRef(const HandleRef&) = delete;
  HandleRef& operator=(const HandleRef&) = delete;
  PluginHandle* get() const { return h_; }
  PluginHandle* operator->() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void Release() {
    if (h_) ReleaseRef(h_);
    h_ = nullptr;
  }

 private:
  PluginHandle* h_;
};

using PluginGuard = std::lock_guard<std::recursive_mutex>;

// Calls the plug-in's dispatcher (the caller holds the plug-in lock where it matters).
inline intptr_t Dispatch(PluginHandle* h, int32_t op, int32_t index = 0, intptr_t value = 0,
                         void* ptr = nullptr, float opt = 0.0f) {
  vst2::Effect* e = h->effect;
  if (!e || !e->dispatcher) return 0;
  return e->dispatcher(e, op, index, value, ptr, opt);
}

// The table lock and the table, for the walkers.
std::mutex& TableLock();
HashTable& Table();

// Milliseconds per counter tick of the high-resolution counter (CLOCK_MONOTONIC).
double CounterMsPerTick();
uint64_t CounterNow();

// Sample rate of a channel, kDefaultRate when there is none or the query fails.
double ChannelRate(uint32_t channel);

// ---- Crash guard ----

// Runs fn(context), catching a crash inside it: false when it crashed.
bool RunGuarded(void (*fn)(void*), void* context);
void InstallCrashGuard();
void RemoveCrashGuard();

// ---- Loading (plug-in libraries) ----

// The id of the handle being loaded on this thread, for the host callback.
uint32_t LoadingId();
void SetLoadingId(uint32_t id);
void* OpenLibrary(const void* path, bool wide);
void CloseLibrary(void* module);
vst2::EntryProc FindEntry(void* module);

// ---- Host callback ----
intptr_t HostCallback(vst2::Effect* effect, int32_t opcode, int32_t index, intptr_t value,
                      void* ptr, float opt);

// ---- Processing ----
void PluginDspProc(HDSP dsp, DWORD channel, void* buffer, DWORD length, void* user);
DWORD PluginStreamProc(HSTREAM stream, void* buffer, DWORD length, void* user);
bool StartProcessing(PluginHandle* a, PluginHandle* b);
bool StopProcessing(PluginHandle* a);
void UpdateScopeChains();
void FreeProcessBuffers(PluginHandle* h);

// ---- Events ----
void FreeEventBlocks(PluginHandle* h);
// Hands the queued events to the plug-in; the caller holds the plug-in lock.
void DeliverEvents(PluginHandle* h, int32_t frames);

// ---- Idle timer, editor watch, library release ----
void IdleStart();
void IdleEnd();
// At process exit the timer ends before the objects of plug-in libraries loaded so far go.
void EndTimerBeforeLibrariesExit();
void UpdateIdleList(PluginHandle* h);
void IdleTick();
// Queues one release of a plug-in library for the timer.
void QueueLibraryRelease(void* module);
// Makes the next tick release the waiting libraries.
void ExpireUnloadWait();
int RefreshParamCache(PluginHandle* h);
void ForgetIdle(uint32_t id);

// ---- Parameters ----
void FillInfo(PluginHandle* h, PluginInfo* info);
// effGetChunk under the plug-in lock; answers the length and the plug-in's chunk address.
int ReadPluginChunk(PluginHandle* h, void** out, bool presetOnly);
// effBeginSetProgram, effSetChunk, effEndSetProgram; answers effSetChunk's result.
int WritePluginChunk(PluginHandle* h, const void* chunk, int length, bool presetOnly);

}  // namespace plugvane
