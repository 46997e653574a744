// Running plug-ins on audio: the DSP procedure of attached effects, the stream procedure of
// instruments, start and stop of processing, bypass, and the scope chains that feed unattached
// effects with the audio of their scope.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Internal.h"

namespace plugvane {

namespace {

// Chain ids and counts of every handle. Recursive: a chained plug-in's request may reach the
// caller, who may change scopes from there.
std::recursive_mutex g_scopeLock;
// One chain rebuild at a time; only ever tried. Recursive: a plug-in started or stopped by a
// rebuild may make the caller free a handle, which rebuilds again at once.
std::recursive_mutex g_chainWork;

void ResizeBlockLocked(PluginHandle* h, uint32_t frames) {
  Dispatch(h, vst2::effMainsChanged, 0, 0);
  Dispatch(h, vst2::effSetBlockSize, 0, intptr_t(frames));
  Dispatch(h, vst2::effMainsChanged, 0, 1);
  h->blockSize = frames;
}

void ResizeBlock(PluginHandle* h, uint32_t frames) {
  PluginGuard g(h->pluginLock);
  ResizeBlockLocked(h, frames);
}

struct RunCall {
  vst2::Effect* e;
  PluginHandle* buffers;
  int32_t frames;
};

void RunPlugin(void* context) {
  auto* c = static_cast<RunCall*>(context);
  vst2::Effect* e = c->e;
  PluginHandle* b = c->buffers;
  int32_t n = c->frames;
  if (e->processReplacing && ((e->flags & vst2::kFlagCanReplacing) || !e->process)) {
    e->processReplacing(e, b->inputs, b->outputs, n);
  } else if (e->process) {
    e->process(e, b->inputs, b->outputs, n);
  } else if ((e->flags & vst2::kFlagCanDoubleReplacing) && e->processDoubleReplacing) {
    // Each buffer holds twice its float size, so it widens to doubles in place.
    for (int s = 0; s < kMaxBuffers; ++s) {
      float* f = b->inputs[s];
      if (!f) continue;
      double* d = reinterpret_cast<double*>(f);
      for (int32_t i = n - 1; i >= 0; --i) d[i] = double(f[i]);
    }
    for (int s = 0; s < kMaxBuffers; ++s)
      if (b->outputs[s]) std::memset(b->outputs[s], 0, size_t(n) * 8);
    e->processDoubleReplacing(e, reinterpret_cast<double**>(b->inputs),
                              reinterpret_cast<double**>(b->outputs), n);
    for (float** side : {b->inputs, b->outputs}) {
      for (int s = 0; s < kMaxBuffers; ++s) {
        float* f = side[s];
        if (!f) continue;
        const double* d = reinterpret_cast<const double*>(f);
        for (int32_t i = 0; i < n; ++i) f[i] = float(d[i]);
      }
    }
  }
}

// Delivers P's events and runs P on B's buffers; false when the plug-in did not run to its end.
// The caller holds P's plug-in lock.
bool ProcessBlock(PluginHandle* p, PluginHandle* b, int32_t frames) {
  if (!p->processing) return false;
  vst2::Effect* e = p->effect;
  if (!e) return false;
  // A plug-in with more pins than the feeding handle has buffers would read past them. Buffers
  // are made from the first on, so the last one needed tells.
  int ins = e->numInputs, outs = e->numOutputs;
  if (ins > kMaxBuffers || outs > kMaxBuffers) return false;
  if ((ins > 0 && !b->inputs[ins - 1]) || (outs > 0 && !b->outputs[outs - 1])) return false;
  DeliverEvents(p, frames);
  RunCall call{e, b, frames};
  return RunGuarded(&RunPlugin, &call);  // a crash loses this block only
}

// A replacing plug-in writes every output it has.
bool Replaces(const vst2::Effect* e) {
  return e->processReplacing && ((e->flags & vst2::kFlagCanReplacing) || !e->process);
}

void ZeroOutputs(PluginHandle* h, int count, size_t bytes) {
  for (int i = 0; i < count; ++i)
    if (h->outputs[i]) std::memset(h->outputs[i], 0, bytes);
}

// Interleaved samples to one buffer per channel, and back; stereo, the usual case, gets loops
// the compiler can keep in registers.
void Split(const float* __restrict samples, float* const* buffers, int c, uint32_t frames) {
  if (c == 2) {
    float* __restrict l = buffers[0];
    float* __restrict r = buffers[1];
    for (uint32_t f = 0; f < frames; ++f) {
      l[f] = samples[2 * f];
      r[f] = samples[2 * f + 1];
    }
    return;
  }
  for (int k = 0; k < c; ++k) {
    float* __restrict b = buffers[k];
    for (uint32_t f = 0; f < frames; ++f) b[f] = samples[size_t(f) * size_t(c) + size_t(k)];
  }
}

void Join(float* const* buffers, float* __restrict samples, int c, uint32_t frames) {
  if (c == 2) {
    const float* __restrict l = buffers[0];
    const float* __restrict r = buffers[1];
    for (uint32_t f = 0; f < frames; ++f) {
      samples[2 * f] = l[f];
      samples[2 * f + 1] = r[f];
    }
    return;
  }
  for (int k = 0; k < c; ++k) {
    const float* __restrict b = buffers[k];
    for (uint32_t f = 0; f < frames; ++f) samples[size_t(f) * size_t(c) + size_t(k)] = b[f];
  }
}

bool AllocateBuffers(PluginHandle* h, int inputs, int outputs, uint32_t needed) {
  FreeProcessBuffers(h);
  for (int i = 0; i < inputs; ++i)
    if (!(h->inputs[i] = static_cast<float*>(std::calloc(1, size_t(needed) * 2)))) return false;
  for (int i = 0; i < outputs; ++i)
    if (!(h->outputs[i] = static_cast<float*>(std::calloc(1, size_t(needed) * 2)))) return false;
  return true;
}

}  // namespace

void FreeProcessBuffers(PluginHandle* h) {
  for (int i = 0; i < kMaxBuffers; ++i) {
    std::free(h->inputs[i]);
    std::free(h->outputs[i]);
    h->inputs[i] = h->outputs[i] = nullptr;
  }
  h->bufferBytes = 0;
}

void PluginDspProc(HDSP dsp, DWORD channel, void* buffer, DWORD length, void* user) {
  HandleRef h(uint32_t(reinterpret_cast<uintptr_t>(user)));
  if (!h || h->channel != channel || h->dsp != dsp || !buffer || !length) return;
  BASS_CHANNELINFO info;
  if (h->formatChannel == channel) {
    info.chans = h->formatChans;
    info.flags = h->formatFlags;
  } else {
    if (!g_bass.ChannelGetInfo(channel, &info) || info.chans == 0) return;
    h->formatChannel = channel;
    h->formatChans = info.chans;
    h->formatFlags = info.flags;
  }
  vst2::Effect* e = h->effect;
  if (!e) return;
  int c = int(std::min<DWORD>(info.chans, 1024));
  int inputs = std::max(c, int(e->numInputs));
  int outputs = std::max(c, int(e->numOutputs));

  bool isFloat = (info.flags & BASS_SAMPLE_FLOAT) ||
                 (h->type == kEffect && g_bass.GetConfig(BASS_CONFIG_FLOATDSP));
  float* samples;
  DWORD count;
  int16_t* pcm = nullptr;
  if (isFloat) {
    samples = static_cast<float*>(buffer);
    count = length / 4;
  } else {
    if (info.flags & BASS_SAMPLE_8BITS) return;
    pcm = static_cast<int16_t*>(buffer);
    count = length / 2;
    if (h->conversionSize < length * 2) {
      float* grown = static_cast<float*>(std::realloc(h->conversion, size_t(length) * 2));
      if (!grown) return;
      h->conversion = grown;
      h->conversionSize = length * 2;
    }
    samples = h->conversion;
    for (DWORD i = 0; i < count; ++i) samples[i] = float(pcm[i]) / 32767.0f;
  }
  if (count < DWORD(c)) return;
  uint32_t frames = count / DWORD(c);
  if (inputs > kMaxBuffers || outputs > kMaxBuffers) {
    FreeProcessBuffers(h.get());
    return;
  }
  uint32_t needed = std::max<uint32_t>(frames * 4, 256);
  if (h->bufferBytes < needed || !h->inputs[inputs - 1] || !h->outputs[outputs - 1]) {
    PluginGuard g(h->pluginLock);
    if (!AllocateBuffers(h.get(), inputs, outputs, needed)) {
      FreeProcessBuffers(h.get());
      return;
    }
    h->bufferBytes = needed;
    ResizeBlockLocked(h.get(), needed / 4);
    // Chained effects take the new size when they are next run (below), never by waiting here.
  }
  Split(samples, h->inputs, c, frames);
  for (int k = c; k < inputs; ++k) std::memset(h->inputs[k], 0, size_t(frames) * 4);

  bool monoOut = false;
  if (e->numInputs == 1 && e->numOutputs <= 2 && c >= 2 && !(h->loadFlags & VM_FLAG_NO_MONO_DOWNMIX)) {
    float gain = e->numOutputs == 1 ? 1.0f : 0.5f;
    float* in0 = h->inputs[0];
    const float* in1 = h->inputs[1];
    for (uint32_t f = 0; f < frames; ++f) in0[f] = (in0[f] + in1[f]) * gain;
    monoOut = e->numOutputs == 1;
  }

  // Chained handles are given back once the block has left its locks: one freed meanwhile is
  // closed then, never under this handle's lock or the scope lock.
  PluginHandle* fed[kMaxChain];
  uint32_t fedCount = 0;
  {
    PluginGuard g(h->pluginLock);
    if (h->bypass) return;
    double pos = h->time.samplePos + double(frames);
    h->time.samplePos = pos < 0.0 ? 0.0 : pos;
    if (h->chainCount.load(std::memory_order_relaxed) > 0) {
      // The chain is copied under the scope lock and run outside it: a chained plug-in whose
      // request makes the caller rebuild the chains never waits for a rebuild on another thread.
      uint32_t ids[kMaxChain];
      uint32_t n;
      {
        std::lock_guard<std::recursive_mutex> sg(g_scopeLock);
        n = std::min<uint32_t>(h->chainCount.load(std::memory_order_relaxed), kMaxChain);
        std::memcpy(ids, h->chain, n * sizeof ids[0]);
      }
      for (uint32_t i = 0; i < n; ++i) {
        ZeroOutputs(h.get(), outputs, size_t(frames) * 8);
        PluginHandle* chained = AcquireHandle(ids[i]);
        if (!chained) continue;
        fed[fedCount++] = chained;
        if (chained == h.get()) continue;
        if (!TryLockHandle(chained)) continue;  // busy: it misses this block
        if (chained->processing && chained->blockSize < h->blockSize)
          ResizeBlockLocked(chained, h->blockSize);
        ProcessBlock(chained, h.get(), int32_t(frames));
        UnlockHandle(chained);
      }
    }
    // Only outputs the plug-in does not write start silent; a block it did not finish is silence.
    int written = Replaces(e) ? std::clamp(int(e->numOutputs), 0, outputs) : 0;
    for (int i = written; i < outputs; ++i) std::memset(h->outputs[i], 0, size_t(frames) * 4);
    if (!ProcessBlock(h.get(), h.get(), int32_t(frames)) && written)
      ZeroOutputs(h.get(), written, size_t(frames) * 4);
    if (monoOut) {
      float* o0 = h->outputs[0];
      float* o1 = h->outputs[1];
      for (uint32_t f = 0; f < frames; ++f) o1[f] = o0[f] = o0[f] * 0.5f;
    }
    Join(h->outputs, samples, c, frames);
    if (pcm) {
      DWORD n = frames * DWORD(c);
      for (DWORD i = 0; i < n; ++i) {
        float v = std::clamp(samples[i] * 32767.0f, -32768.0f, 32767.0f);
        pcm[i] = v == v ? int16_t(v) : 0;  // not a number: nothing to convert, silence
      }
    }
  }
  for (uint32_t i = 0; i < fedCount; ++i) ReleaseRef(fed[i]);
}

DWORD PluginStreamProc(HSTREAM stream, void* buffer, DWORD length, void*) {
  if (!buffer || length == 0) return 0;
  std::memset(buffer, 0, length);
  PluginDspProc(0, stream, buffer, length, reinterpret_cast<void*>(uintptr_t(stream)));
  return length;
}

bool StartProcessing(PluginHandle* a, PluginHandle* b) {
  if (a->processing || !b->channel) return false;
  BASS_CHANNELINFO info;
  if (!g_bass.ChannelGetInfo(b->channel, &info)) return false;
  int c = int(info.chans);
  PluginGuard g(a->pluginLock);
  if (!a->effect) return false;
  // The pins named are the plug-in's own, so its own counts bound them.
  for (int i = 0; i < a->effect->numInputs; ++i) Dispatch(a, vst2::effConnectInput, i, i < c ? 1 : 0);
  for (int i = 0; i < a->effect->numOutputs; ++i) Dispatch(a, vst2::effConnectOutput, i, i < c ? 1 : 0);
  Dispatch(a, vst2::effStartProcess);
  a->processing = true;
  return true;
}

bool StopProcessing(PluginHandle* a) {
  if (!a->processing) return false;
  PluginGuard g(a->pluginLock);
  Dispatch(a, vst2::effStopProcess);
  a->processing = false;
  if (a->effect) {
    for (int i = 0; i < a->effect->numInputs; ++i) Dispatch(a, vst2::effConnectInput, i, 0);
    for (int i = 0; i < a->effect->numOutputs; ++i) Dispatch(a, vst2::effConnectOutput, i, 0);
  }
  return true;
}

namespace {

std::atomic<bool> g_rebuildDue{false};

void RebuildScopeChains() {
  struct Start {
    PluginHandle* a;
    PluginHandle* b;
  };
  struct Resize {
    PluginHandle* a;
    uint32_t frames;
  };
  std::vector<Start> starts;
  std::vector<Resize> resizes;
  std::vector<PluginHandle*> stops;
  std::vector<PluginHandle*> held;
  {
    std::lock_guard<std::recursive_mutex> sg(g_scopeLock);
    std::lock_guard<std::mutex> tg(TableLock());
    HashTable set;
    HashInit(&set, HASH_KEY_POINTER, false);
    std::vector<PluginHandle*> all;
    for (HashElement* el = Table().head; el; el = el->next) {
      auto* h = static_cast<PluginHandle*>(el->data);
      h->chainCount = 0;
      all.push_back(h);
      if (h->type == kEffect && h->channel == 0 && h->processing)
        HashInsert(&set, h, 0, reinterpret_cast<void*>(1));
    }
    // A handle whose last reference went meanwhile is being freed: nothing is done with it.
    auto hold = [&](PluginHandle* h) {
      if (!AddRef(h)) return false;
      held.push_back(h);
      return true;
    };
    for (PluginHandle* a : all) {
      if (a->type != kEffect || a->channel != 0 || !a->editorOpen) continue;
      for (PluginHandle* b : all) {
        if (b == a || b->channel == 0 || b->scope != a->scope) continue;
        uint32_t n = b->chainCount;
        if (n < kMaxChain - 1) {
          b->chain[n] = a->id;
          b->chainCount = n + 1;
        } else {
          b->chain[kMaxChain - 2] = a->id;
        }
        if (HashFind(&set, a, 0)) {
          HashInsert(&set, a, 0, nullptr);
          if (b->blockSize != 0 && hold(a)) resizes.push_back({a, b->blockSize});
        } else if (!a->processing && hold(a) && hold(b)) {
          starts.push_back({a, b});
        }
      }
    }
    for (HashElement* el = set.head; el; el = el->next) {
      auto* a = const_cast<PluginHandle*>(static_cast<const PluginHandle*>(el->key));
      if (hold(a)) stops.push_back(a);
    }
    HashClear(&set);
  }
  // No plug-in is called while the table lock is held.
  for (const Start& s : starts) StartProcessing(s.a, s.b);
  for (const Resize& r : resizes) ResizeBlock(r.a, r.frames);
  for (PluginHandle* a : stops) StopProcessing(a);
  for (PluginHandle* h : held) ReleaseRef(h);
}

}  // namespace

// A rebuild asked for while another thread rebuilds is left to that thread, which rebuilds once
// more before it leaves: nobody waits for the rebuild work, which calls plug-ins.
void UpdateScopeChains() {
  g_rebuildDue = true;
  while (g_chainWork.try_lock()) {
    while (g_rebuildDue.exchange(false)) RebuildScopeChains();
    g_chainWork.unlock();
    if (!g_rebuildDue) return;
  }
}

}  // namespace plugvane

using namespace plugvane;

extern "C" {

int VM_SetScope(uint32_t handle, int scope) {
  if (!Started()) return Report(VM_ERR_NOT_STARTED), 0;
  {
    HandleRef h(handle);
    if (!h) return Report(VM_ERR_HANDLE), 0;
    h->scope = scope;
  }
  UpdateScopeChains();
  Report(VM_OK);
  return 1;
}

int VM_SetBypass(uint32_t handle, int bypass) {
  if (!Started()) return Report(VM_ERR_NOT_STARTED), 0;
  {
    HandleRef h(handle);
    if (!h) return Report(VM_ERR_HANDLE), 0;
    if (!h->processing) {
      h.Release();
      return Report(VM_ERR_NOT_PLAYING), 0;
    }
    PluginGuard g(h->pluginLock);
    uint32_t wanted = bypass ? 1 : 0;
    if (h->bypass != wanted) {
      if (wanted == 0) {
        Dispatch(h.get(), vst2::effMainsChanged, 0, 1);
        h->bypass = 0;
      } else {
        h->bypass = 1;
        Dispatch(h.get(), vst2::effMainsChanged, 0, 0);
      }
    }
  }
  UpdateScopeChains();
  Report(VM_OK);
  return 1;
}

int VM_GetBypass(uint32_t handle) {
  if (!Started()) return Report(VM_ERR_NOT_STARTED), 0;
  HandleRef h(handle);
  if (!h) return Report(VM_ERR_HANDLE), 0;
  int bypass;
  {
    PluginGuard g(h->pluginLock);
    bypass = int(h->bypass);
  }
  h.Release();
  Report(VM_OK);
  return bypass;
}

int VM_Resume(uint32_t handle) {
  if (!Started()) return Report(VM_ERR_NOT_STARTED), 0;
  HandleRef h(handle);
  if (!h) return Report(VM_ERR_HANDLE), 0;
  if (!h->processing) {
    h.Release();
    return Report(VM_ERR_NOT_PLAYING), 0;
  }
  {
    PluginGuard g(h->pluginLock);
    Dispatch(h.get(), vst2::effMainsChanged, 0, 0);
    Dispatch(h.get(), vst2::effMainsChanged, 0, 1);
  }
  h.Release();
  Report(VM_OK);
  return 1;
}

}  // extern "C"
