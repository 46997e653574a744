// Library start and end, the audio library binding, error reports, the handle table with its
// reference counts, the information record, and the crash guard around plug-in code.
#include <dlfcn.h>
#include <link.h>
#include <sched.h>
#include <setjmp.h>
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "Internal.h"
#include "Text.h"
#include "Trace.h"
#include "XDisplay.h"

namespace plugvane {

// Starts the plug-in host when the library is loaded, ends it at unload, and keeps the state the
// exports depend on. Start binds to an audio library the process already holds, checks its
// version, prepares the handle table and the idle timer, and only then sets the started flag that
// the exports test first. Plug-ins are found by id in one table under one lock, and each handle
// lives by its reference count: the release that reaches zero removes the entry, then tears the
// plug-in down outside the lock. The crash guard is separate, a per-thread jump target that a
// signal handler returns to.
AudioLibrary g_bass;

namespace {

std::atomic<bool> g_started{false};
std::mutex g_tableLock;
HashTable g_table;
uint32_t g_idCounter = 0;  // under the table lock

// Matches on the file name alone, so "/opt/app/comp.bas" is found and its full path stored for
// dlopen. The nonzero answer ends the walk at the first match; entries without a name are skipped.
int FindLoaded(dl_phdr_info* info, size_t, void* data) {
  const char* name = info->dlpi_name;
  if (!name || !*name) return 0;
  const char* base = std::strrchr(name, '/');
  base = base ? base + 1 : name;
  if (std::strcmp(base, "comp.bas") != 0) return 0;
  *static_cast<std::string*>(data) = name;
  return 1;
}

template <typename Fn>
bool BindOne(void* module, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(dlsym(module, name));
  return fn != nullptr;
}

// Runs once the count is zero and the table entry is gone. The DSP is removed and processing
// stopped before the buffers go, and the plug-in gets its close calls while its code is still
// mapped. The library is only queued for release, so the idle timer unloads it later. Each guard
// sits in its own block because the lock is a member of the record deleted at the end.
void FreeHandle(PluginHandle* h) {
  h->idleFlags = 0;
  ForgetIdle(h->id);
  uint32_t channel = h->channel, dsp = h->dsp;
  if (channel && dsp && g_bass.ChannelRemoveDSP) g_bass.ChannelRemoveDSP(channel, dsp);
  if (h->processing) StopProcessing(h);
  if (h->editorOpen) {
    PluginGuard g(h->pluginLock);
    Dispatch(h, vst2::effEditClose);
    h->editorOpen = false;
  }
  if (h->opened) {
    PluginGuard g(h->pluginLock);
    Dispatch(h, vst2::effClose);
    h->opened = false;
  }
  if (h->module) QueueLibraryRelease(h->module);
  FreeEventBlocks(h);
  FreeProcessBuffers(h);
  std::free(h->defaults);
  std::free(h->cached);
  std::free(h->programValues);
  std::free(h->chunkCopy);
  std::free(h->conversion);
  delete h;
}

// ---- Crash guard ----

__attribute__((tls_model("initial-exec"))) thread_local sigjmp_buf* t_guard = nullptr;
const int kGuardedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_previous[4];
bool g_guardInstalled = false;

void OnCrash(int sig, siginfo_t*, void*) {
  sigjmp_buf* guard = t_guard;
  if (guard) {
    // Cleared before the jump, so a further crash before RunGuarded restores the outer target goes
    // to the previous handler instead of jumping here again.
    t_guard = nullptr;
    siglongjmp(*guard, 1);
  }
  // Not inside plug-in code: hand the signal to whoever had it before.
  for (int i = 0; i < 4; ++i)
    if (kGuardedSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
}

}  // namespace

void InstallCrashGuard() {
  // A second installation would save OnCrash as its own predecessor, and an unguarded crash would
  // then come back to it endlessly.
  if (g_guardInstalled) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = &OnCrash;
  // SA_NODEFER belongs with the zero passed to sigsetjmp: the mask is not restored by the jump, so
  // the signal must not be blocked while the handler runs, or it would stay blocked afterwards.
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 4; ++i) sigaction(kGuardedSignals[i], &sa, &g_previous[i]);
  g_guardInstalled = true;
}

void RemoveCrashGuard() {
  if (!g_guardInstalled) return;
  for (int i = 0; i < 4; ++i) sigaction(kGuardedSignals[i], &g_previous[i], nullptr);
  g_guardInstalled = false;
}

bool RunGuarded(void (*fn)(void*), void* context) {
  sigjmp_buf here;
  // Keeping the outer target lets guarded calls nest: after a crash or a normal return, the
  // enclosing call is protected again.
  sigjmp_buf* outer = t_guard;
  if (sigsetjmp(here, 0) != 0) {
    t_guard = outer;
    sched_yield();
    return false;
  }
  t_guard = &here;
  fn(context);
  t_guard = outer;
  return true;
}

// ---- Audio library ----

bool BindAudioLibrary() {
  std::string path;
  dl_iterate_phdr(&FindLoaded, &path);
  // RTLD_NOLOAD only takes another reference on the library already in memory. The failure path
  // below or UnbindAudioLibrary gives it back.
  void* module = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!module) {
    DebugTrace("Load comp.bas error! errcode=%d\n", ENOENT);
    return false;
  }
  AudioLibrary b;
  b.module = module;
  b.table = static_cast<const BASS_ADDON_TABLE*>(dlsym(module, "_"));
  bool ok = b.table != nullptr && BindOne(module, "BASS_GetVersion", b.GetVersion) &&
            BindOne(module, "BASS_GetConfig", b.GetConfig) &&
            BindOne(module, "BASS_ChannelGetInfo", b.ChannelGetInfo) &&
            BindOne(module, "BASS_StreamCreate", b.StreamCreate) &&
            BindOne(module, "BASS_StreamFree", b.StreamFree) &&
            BindOne(module, "BASS_ChannelSetDSP", b.ChannelSetDSP) &&
            BindOne(module, "BASS_ChannelRemoveDSP", b.ChannelRemoveDSP) &&
            BindOne(module, "BASS_ChannelSetSync", b.ChannelSetSync) &&
            BindOne(module, "BASS_ErrorGetCode", b.ErrorGetCode);
  if (!ok) {
    DebugTrace("comp.bas lacks a function the plug-in host needs\n");
    dlclose(module);
    return false;
  }
  // Copied only when every lookup has succeeded, so g_bass is either complete or empty.
  g_bass = b;
  return true;
}

void UnbindAudioLibrary() {
  void* module = g_bass.module;
  // Emptied before dlclose, so no pointer into the library outlives the reference.
  g_bass = AudioLibrary{};
  if (module) dlclose(module);
}

void Report(int code) {
  const BASS_ADDON_TABLE* table = g_bass.table;
  if (table && table->SetError) table->SetError(code);
}

bool Started() { return g_started.load(std::memory_order_acquire); }

double ChannelRate(uint32_t channel) {
  if (!channel || !g_bass.ChannelGetInfo) return kDefaultRate;
  BASS_CHANNELINFO info;
  if (!g_bass.ChannelGetInfo(channel, &info) || info.freq == 0) return kDefaultRate;
  return double(info.freq);
}

uint64_t CounterNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// One tick is a nanosecond, so this is 0.000001: 2,500,000 ticks make 2.5 ms.
double CounterMsPerTick() { return 1.0 / (1e9 * 0.001); }

// ---- Handles ----

std::mutex& TableLock() { return g_tableLock; }
HashTable& Table() { return g_table; }

PluginHandle* CreateHandle(uint32_t type, uint32_t id) {
  PluginHandle* h = new (std::nothrow) PluginHandle;
  if (!h) return nullptr;
  h->type = type;
  std::lock_guard<std::mutex> g(g_tableLock);
  if (id == 0) {
    int32_t next = int32_t(g_idCounter + 1);
    // Past 0x7FFFFFFF the signed value turns negative and numbering restarts at 1; 0 is never
    // given out, as it asks for a new id.
    if (next < 1) next = 1;
    g_idCounter = uint32_t(next);
    id = uint32_t(next);
  }
  if (HashFindInt(&g_table, int32_t(id))) {
    delete h;
    return nullptr;
  }
  h->id = id;
  // Getting the same pointer back means the insertion ran out of memory; a new key answers null.
  if (HashInsertInt(&g_table, int32_t(id), h) == h) {
    delete h;
    return nullptr;
  }
  return h;
}

bool AddRef(PluginHandle* h) {
  uint32_t n = h->references.load(std::memory_order_relaxed);
  do {
    if (n == 0) return false;  // its last reference is gone: it is being freed
  } while (!h->references.compare_exchange_weak(n, n + 1, std::memory_order_relaxed));
  return true;
}

PluginHandle* AcquireHandle(uint32_t id) {
  // Lookup and AddRef share one hold of the lock. The final release needs this lock to remove the
  // entry before freeing, so a pointer found here cannot be deleted before its count is tested.
  std::lock_guard<std::mutex> g(g_tableLock);
  auto* h = static_cast<PluginHandle*>(HashFindInt(&g_table, int32_t(id)));
  return h && AddRef(h) ? h : nullptr;
}

void ReleaseRef(PluginHandle* h) {
  // fetch_sub answers the count before the decrement: 2 means another holder remains, 1 means this
  // was the last.
  if (h->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  {
    std::lock_guard<std::mutex> g(g_tableLock);
    if (HashFindInt(&g_table, int32_t(h->id)) == h) HashInsertInt(&g_table, int32_t(h->id), nullptr);
  }
  // Called after the table lock is dropped, because the lock is not recursive and closing a
  // plug-in runs foreign code that may call back into the host.
  FreeHandle(h);
}

int ReleaseHandle(uint32_t id) {
  PluginHandle* h;
  {
    std::lock_guard<std::mutex> g(g_tableLock);
    h = static_cast<PluginHandle*>(HashFindInt(&g_table, int32_t(id)));
    if (!h || h->references.load(std::memory_order_relaxed) == 0) return 0;
  }
  ReleaseRef(h);
  return 1;
}

void ReleaseCreation(PluginHandle* h) {
  // The exchange lets just one caller see false, so a channel's free sync and an explicit removal
  // cannot both drop the creation reference.
  if (!h->creationReleased.exchange(true)) ReleaseRef(h);
}

namespace {

// Asks a text of the plug-in into a roomy local buffer and copies it into a field, cut on a
// character boundary and terminated.
void AskText(PluginHandle* h, int32_t op, char* field, size_t size) {
  // The plug-in receives only an address, not a size, so it writes here rather than straight into
  // the smaller field. With no answer the field stays empty.
  char answer[512];
  std::memset(answer, 0, sizeof answer);
  std::memset(field, 0, size);
  Dispatch(h, op, 0, 0, answer);
  answer[sizeof answer - 1] = 0;
  hm::CopyToField(field, size, answer);
}

}  // namespace

void FillInfo(PluginHandle* h, PluginInfo* info) {
  vst2::Effect* e = h->effect;
  info->channel = h->channel;
  info->uniqueId = e ? uint32_t(e->uniqueID) : 0;
  AskText(h, vst2::effGetEffectName, info->effectName, sizeof info->effectName);
  info->version = e ? uint32_t(e->version) : 0;
  info->vstVersion = uint32_t(Dispatch(h, vst2::effGetVstVersion));
  info->hostVstVersion = kHostVstVersion;
  AskText(h, vst2::effGetProductString, info->product, sizeof info->product);
  AskText(h, vst2::effGetVendorString, info->vendor, sizeof info->vendor);
  info->vendorVersion = uint32_t(Dispatch(h, vst2::effGetVendorVersion));
  info->inputs = e ? uint32_t(e->numInputs) : 0;
  info->outputs = e ? uint32_t(e->numOutputs) : 0;
  info->initialDelay = e ? uint32_t(e->initialDelay) : 0;
  info->hasEditor = (e && (e->flags & vst2::kFlagHasEditor)) ? 1 : 0;
  if (info->hasEditor && !hm::XServerAnswers()) {
    // Without an X server the editor is not asked even for its size.
    info->editorWidth = info->editorHeight = 0;
  } else if (info->hasEditor) {
    // The plug-in fills in a pointer to a rectangle of its own, so there is nothing to free here.
    vst2::Rect* rect = nullptr;
    Dispatch(h, vst2::effEditGetRect, 0, 0, &rect);
    if (rect) {
      info->editorWidth = uint32_t(rect->right - rect->left);
      info->editorHeight = uint32_t(rect->bottom - rect->top);
    }
  }
  info->effect = uint64_t(reinterpret_cast<uintptr_t>(e));
  info->instrument = h->type == kInstrument ? 1 : 0;
  info->dsp = h->dsp;
}

}  // namespace plugvane

using namespace plugvane;

namespace {

__attribute__((constructor)) void LibraryStart() {
  if (!BindAudioLibrary()) return;
  // The upper half holds the main version: 0x02040F00 shifted by 16 gives 0x0204.
  if ((g_bass.GetVersion() >> 16) != 0x0204) {
    // The engine reads the failure from every export; a start-up dialog would block it.
    DebugTrace("错误的组件版本 (comp.bas %08x)\n", g_bass.GetVersion());
    // The binding is kept although the host stays unstarted, so the exports can still report their
    // refusal through the library's error code.
    return;
  }
  HashInit(&Table(), HASH_KEY_INT, false);
  IdleStart();
  InstallCrashGuard();
  // Set last, with release order: a thread that sees true in Started also sees the binding and the
  // table ready.
  g_started.store(true, std::memory_order_release);
}

__attribute__((destructor)) void LibraryEnd() {
  bool wasStarted = g_started.exchange(false);
  g_bass.table = nullptr;
  if (!wasStarted) {
    UnbindAudioLibrary();
    return;
  }
  // Must come before the table is cleared and the library unbound, since its closing tick looks up
  // handles and may free one, which calls the audio library.
  IdleEnd();
  RemoveCrashGuard();
  {
    std::lock_guard<std::mutex> g(TableLock());
    HashClear(&Table());
  }
  UnbindAudioLibrary();
}

}  // namespace

extern "C" {

int VM_GetInfo(uint32_t handle, PluginInfo* info) {
  if (!Started()) return Report(VM_ERR_NOT_STARTED), 0;
  if (!info) return Report(VM_ERR_ARGUMENT), 0;
  HandleRef h(handle);
  if (!h) return Report(VM_ERR_HANDLE), 0;
  {
    PluginGuard g(h->pluginLock);
    FillInfo(h.get(), info);
  }
  // Released after the guard's block has ended, since this may delete the handle together with its
  // lock. The outcome is reported afterwards so that audio library calls made while freeing cannot
  // replace it.
  h.Release();
  Report(VM_OK);
  return 1;
}

int VM_SetCallback(uint32_t handle, PluginProc proc, void* user, uint32_t notifyFlags) {
  if (!Started()) return Report(VM_ERR_NOT_STARTED), 0;
  HandleRef h(handle);
  if (!h) return Report(VM_ERR_HANDLE), 0;
  h->user = user;
  h->notifyFlags = notifyFlags;
  // Stored after its user value and flags. The idle tick reads the procedure first, so once it
  // sees the new one it also finds what belongs to it.
  h->proc = proc;
  h.Release();
  Report(VM_OK);
  return 1;
}

}  // extern "C"
