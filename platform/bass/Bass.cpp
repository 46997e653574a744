#include "Bass.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "StreamResampler.h"

namespace {

thread_local int t_error = BASS_OK;

template <typename T>
T Fail(int code, T value) {
  t_error = code;
  return value;
}
template <typename T>
T Ok(T value) {
  t_error = BASS_OK;
  return value;
}

struct Dsp {
  HDSP id;
  DSPPROC* proc;
  void* user;
  int priority;
};

struct Sync {
  HSYNC id;
  DWORD type;
  SYNCPROC* proc;
  void* user;
};

struct Channel {
  DWORD handle = 0;
  DWORD freq = 0;
  DWORD chans = 0;
  DWORD flags = 0;
  STREAMPROC* proc = nullptr;
  void* user = nullptr;

  // Held while a block is made (stream procedure and DSP chain) and while the chain changes,
  // so a DSP is never removed in the middle of its call. Recursive: procedures may call back.
  std::recursive_mutex work;
  std::vector<Dsp> dsps;  // by priority, highest first; equal priorities in the order set
  std::vector<Dsp> running;
  std::vector<Sync> syncs;
  bool ended = false;
  bool endSynced = false;
  bool freed = false;
  std::atomic<DWORD> state{BASS_ACTIVE_STOPPED};
  std::atomic<float> volume{1.0f};
  std::atomic<float> pan{0.0f};

  // Mixing scratch, made with the channel so that the mixing thread allocates nothing: a raw
  // block, its float copy and its stereo frames, kMixChunk frames at most.
  std::vector<uint8_t> raw;
  std::vector<float> floats;
  std::vector<float> dspFloats;
  std::vector<float> stereo;
  // Present when the channel's rate differs from the output's.
  std::unique_ptr<StreamResampler> resampler;

  DWORD BytesPerSample() const {
    if (flags & BASS_SAMPLE_FLOAT) return 4;
    if (flags & BASS_SAMPLE_8BITS) return 1;
    return 2;
  }
  bool Decoding() const { return (flags & BASS_STREAM_DECODE) != 0; }
};

using ChannelPtr = std::shared_ptr<Channel>;

constexpr DWORD kMixChunk = StreamResampler::kChunk;

struct Library {
  std::mutex lock;  // the channel map, the output and the mixing thread's start and stop
  std::unordered_map<DWORD, ChannelPtr> channels;
  // Stream numbers have the top bit set and are never given twice, so they cannot be taken
  // for the small ids of add-on libraries or for a stream freed earlier.
  DWORD nextStream = 0x80000000u;
  std::atomic<DWORD> nextDsp{1};
  std::atomic<DWORD> nextSync{1};

  bool initialised = false;
  DWORD outFreq = 44100;
  std::thread mixer;
  std::mutex wakeLock;
  std::condition_variable wake;
  bool stopping = false;
  OUTPUTPROC* output = nullptr;
  void* outputUser = nullptr;

  std::atomic<DWORD> floatDsp{0};
  std::atomic<DWORD> updatePeriod{10};
  std::atomic<DWORD> bufferMs{500};
};

Library& L() {
  static Library* library = new Library;  // never destroyed: threads may still call during exit
  return *library;
}

ChannelPtr Find(DWORD handle) {
  Library& l = L();
  std::lock_guard<std::mutex> g(l.lock);
  auto it = l.channels.find(handle);
  return it == l.channels.end() ? nullptr : it->second;
}

void ToFloat(const Channel& ch, const void* data, DWORD samples, float* out) {
  if (ch.flags & BASS_SAMPLE_FLOAT) {
    std::memcpy(out, data, size_t(samples) * 4);
  } else if (ch.flags & BASS_SAMPLE_8BITS) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (DWORD i = 0; i < samples; ++i) out[i] = (float(p[i]) - 128.0f) / 128.0f;
  } else {
    const int16_t* p = static_cast<const int16_t*>(data);
    for (DWORD i = 0; i < samples; ++i) out[i] = float(p[i]) / 32768.0f;
  }
}

void FromFloat(const Channel& ch, const float* in, DWORD samples, void* data) {
  if (ch.flags & BASS_SAMPLE_FLOAT) {
    std::memcpy(data, in, size_t(samples) * 4);
  } else if (ch.flags & BASS_SAMPLE_8BITS) {
    uint8_t* p = static_cast<uint8_t*>(data);
    for (DWORD i = 0; i < samples; ++i) {
      float x = std::isnan(in[i]) ? 0.0f : in[i];  // a DSP's not-a-number becomes silence
      float v = std::clamp(x * 128.0f + 128.0f, 0.0f, 255.0f);
      p[i] = uint8_t(v);
    }
  } else {
    int16_t* p = static_cast<int16_t*>(data);
    for (DWORD i = 0; i < samples; ++i) {
      float x = std::isnan(in[i]) ? 0.0f : in[i];
      float v = std::clamp(x * 32768.0f, -32768.0f, 32767.0f);
      p[i] = int16_t(v);
    }
  }
}

// Runs the DSP chain over length bytes of the channel's samples. The caller holds ch.work.
void RunDsp(Channel& ch, void* buffer, DWORD length) {
  if (ch.dsps.empty() || length == 0) return;
  ch.running = ch.dsps;  // procedures may change the chain while it runs
  bool convert = L().floatDsp.load(std::memory_order_relaxed) && !(ch.flags & BASS_SAMPLE_FLOAT);
  if (!convert) {
    for (const Dsp& d : ch.running) {
      if (ch.freed) break;
      d.proc(d.id, ch.handle, buffer, length, d.user);
    }
    return;
  }
  DWORD samples = length / ch.BytesPerSample();
  if (ch.dspFloats.size() < samples) ch.dspFloats.resize(samples);
  ToFloat(ch, buffer, samples, ch.dspFloats.data());
  for (const Dsp& d : ch.running) {
    if (ch.freed) break;
    d.proc(d.id, ch.handle, ch.dspFloats.data(), samples * 4, d.user);
  }
  FromFloat(ch, ch.dspFloats.data(), samples, buffer);
}

void RunSyncs(Channel& ch, DWORD type) {
  if (type == BASS_SYNC_END) {
    if (ch.endSynced) return;
    ch.endSynced = true;
  }
  std::vector<Sync> due;
  for (const Sync& s : ch.syncs)
    if (s.type == type) due.push_back(s);
  for (const Sync& s : due) s.proc(s.id, ch.handle, 0, s.user);
}

// Makes up to length bytes (whole frames) of the channel's processed output: the stream
// procedure, then the DSP chain. The caller holds ch.work. Answers the bytes made.
DWORD Produce(Channel& ch, void* buffer, DWORD length) {
  DWORD frameBytes = ch.chans * ch.BytesPerSample();
  length -= length % frameBytes;
  if (ch.ended || length == 0) return 0;
  DWORD made = length;
  if (ch.proc) {
    DWORD r = ch.proc(ch.handle, buffer, length, ch.user);
    if (r & BASS_STREAMPROC_END) ch.ended = true;
    made = std::min<DWORD>(r & ~BASS_STREAMPROC_END, length);
    made -= made % frameBytes;
  } else {
    std::memset(buffer, (ch.flags & BASS_SAMPLE_8BITS) ? 0x80 : 0, length);
  }
  if (made) RunDsp(ch, buffer, made);
  return made;
}

// Makes up to frames (at most kMixChunk) of the channel's output as stereo floats; answers
// the frames made (fewer when the stream ended or has nothing yet).
DWORD Pull(Channel& ch, float* stereo, DWORD frames) {
  DWORD bytes = frames * ch.chans * ch.BytesPerSample();
  DWORD made = Produce(ch, ch.raw.data(), bytes);
  if (ch.freed) return 0;
  DWORD got = made / (ch.chans * ch.BytesPerSample());
  ToFloat(ch, ch.raw.data(), got * ch.chans, ch.floats.data());
  for (DWORD f = 0; f < got; ++f) {
    const float* s = &ch.floats[size_t(f) * ch.chans];
    stereo[2 * f] = s[0];
    stereo[2 * f + 1] = ch.chans > 1 ? s[1] : s[0];
  }
  return got;
}

uint32_t ResamplerSource(void* user, float* stereo, uint32_t frames, bool& ended) {
  Channel& ch = *static_cast<Channel*>(user);
  DWORD got = Pull(ch, stereo, std::min<DWORD>(frames, kMixChunk));
  ended = ch.ended || ch.freed;
  return got;
}

// Adds frames of the channel, at the output rate, into the stereo mix.
void MixChannel(Channel& ch, float* mix, DWORD frames) {
  // Real-time: the mixing thread; nothing here allocates or waits.
  float vol = ch.volume.load(std::memory_order_relaxed);
  float pan = ch.pan.load(std::memory_order_relaxed);
  float gl = vol * (pan > 0 ? 1.0f - pan : 1.0f);
  float gr = vol * (pan < 0 ? 1.0f + pan : 1.0f);
  DWORD done = 0;
  while (done < frames && !ch.freed) {
    const float* in = ch.stereo.data();
    DWORD n = ch.resampler ? ch.resampler->Take(in, frames - done, &ResamplerSource, &ch)
                           : Pull(ch, ch.stereo.data(), std::min(frames - done, kMixChunk));
    if (n == 0) break;
    float* out = mix + size_t(done) * 2;
    for (DWORD j = 0; j < n; ++j) {
      out[2 * j] += in[2 * j] * gl;
      out[2 * j + 1] += in[2 * j + 1] * gr;
    }
    done += n;
  }
  if (ch.freed) return;
  if (ch.resampler ? ch.resampler->Drained() : ch.ended) {
    ch.state = BASS_ACTIVE_STOPPED;
    RunSyncs(ch, BASS_SYNC_END);
  }
}

void MixerLoop() {
  Library& l = L();
  using Clock = std::chrono::steady_clock;
  auto next = Clock::now();
  std::vector<float> mix;
  std::vector<ChannelPtr> playing;
  for (;;) {
    DWORD period = std::max<DWORD>(5, l.updatePeriod.load());
    DWORD freq;
    OUTPUTPROC* output;
    void* outputUser;
    {
      std::lock_guard<std::mutex> g(l.lock);
      if (l.stopping) break;
      freq = l.outFreq;
      output = l.output;
      outputUser = l.outputUser;
      playing.clear();
      for (auto& [handle, ch] : l.channels)
        if (!ch->Decoding() && ch->state.load() == BASS_ACTIVE_PLAYING) playing.push_back(ch);
    }
    DWORD frames = std::max<DWORD>(1, freq * period / 1000);
    mix.assign(size_t(frames) * 2, 0.0f);
    for (ChannelPtr& ch : playing) {
      std::lock_guard<std::recursive_mutex> g(ch->work);
      if (!ch->freed && ch->state.load() == BASS_ACTIVE_PLAYING)
        MixChannel(*ch, mix.data(), frames);
    }
    playing.clear();
    if (output) output(mix.data(), frames, 2, outputUser);
    next += std::chrono::milliseconds(period);
    auto now = Clock::now();
    if (now - next > std::chrono::seconds(1)) next = now;  // fell far behind: do not race
    std::unique_lock<std::mutex> w(l.wakeLock);
    l.wake.wait_until(w, next, [&] {
      std::lock_guard<std::mutex> g(l.lock);
      return l.stopping;
    });
  }
}

void FreeChannel(const ChannelPtr& ch) {
  std::vector<Sync> syncs;
  {
    std::lock_guard<std::recursive_mutex> g(ch->work);
    ch->freed = true;
    ch->state = BASS_ACTIVE_STOPPED;
    ch->dsps.clear();
    ch->resampler.reset();
    syncs.swap(ch->syncs);
  }
  for (const Sync& s : syncs)
    if (s.type == BASS_SYNC_FREE) s.proc(s.id, ch->handle, 0, s.user);
}

void SetErrorEntry(int code) { t_error = code; }
DWORD GetConfigEntry(DWORD option) { return BASS_GetConfig(option); }

}  // namespace

extern "C" {

const BASS_ADDON_TABLE _ = {&SetErrorEntry, &GetConfigEntry};

DWORD BASS_GetVersion(void) { return BASS_VERSION_WORD | 0x0F00; }

int BASS_ErrorGetCode(void) { return t_error; }

BOOL BASS_SetConfig(DWORD option, DWORD value) {
  Library& l = L();
  switch (option) {
    case BASS_CONFIG_FLOATDSP: l.floatDsp = value ? 1 : 0; return Ok(1);
    case BASS_CONFIG_UPDATEPERIOD:
      if (value < 5 || value > 100) return Fail(BASS_ERROR_ILLPARAM, 0);
      l.updatePeriod = value;
      return Ok(1);
    case BASS_CONFIG_BUFFER: l.bufferMs = std::clamp<DWORD>(value, 10, 5000); return Ok(1);
    default: return Fail(BASS_ERROR_ILLTYPE, 0);
  }
}

DWORD BASS_GetConfig(DWORD option) {
  Library& l = L();
  switch (option) {
    case BASS_CONFIG_FLOATDSP: return Ok(l.floatDsp.load());
    case BASS_CONFIG_UPDATEPERIOD: return Ok(l.updatePeriod.load());
    case BASS_CONFIG_BUFFER: return Ok(l.bufferMs.load());
    default: return Fail(BASS_ERROR_ILLTYPE, DWORD(-1));
  }
}

BOOL BASS_Init(int device, DWORD freq, DWORD flags, void* window, void* clsid) {
  if (device != 0 && device != -1 && device != 1) return Fail(BASS_ERROR_DEVICE, 0);
  if (freq == 0 || freq > 384000) return Fail(BASS_ERROR_FORMAT, 0);
  Library& l = L();
  std::lock_guard<std::mutex> g(l.lock);
  if (l.initialised) return Fail(BASS_ERROR_ALREADY, 0);
  l.outFreq = freq;
  l.stopping = false;
  try {
    l.mixer = std::thread(MixerLoop);
  } catch (...) {
    return Fail(BASS_ERROR_START, 0);
  }
  l.initialised = true;
  return Ok(1);
}

BOOL BASS_Free(void) {
  Library& l = L();
  std::vector<ChannelPtr> all;
  std::thread mixer;
  {
    std::lock_guard<std::mutex> g(l.lock);
    if (!l.initialised) return Fail(BASS_ERROR_INIT, 0);
    l.stopping = true;
    l.initialised = false;
    mixer.swap(l.mixer);
    for (auto& [handle, ch] : l.channels) all.push_back(ch);
    l.channels.clear();
  }
  {
    std::lock_guard<std::mutex> w(l.wakeLock);
    l.wake.notify_all();
  }
  if (mixer.joinable()) mixer.join();
  for (ChannelPtr& ch : all) FreeChannel(ch);
  return Ok(1);
}

BOOL BASS_SetOutputProc(OUTPUTPROC* proc, void* user) {
  Library& l = L();
  std::lock_guard<std::mutex> g(l.lock);
  l.output = proc;
  l.outputUser = user;
  return Ok(1);
}

HSTREAM BASS_StreamCreate(DWORD freq, DWORD chans, DWORD flags, STREAMPROC* proc, void* user) {
  if (freq == 0 || freq > 384000 || chans == 0 || chans > 32) return Fail(BASS_ERROR_FORMAT, 0u);
  if ((flags & BASS_SAMPLE_8BITS) && (flags & BASS_SAMPLE_FLOAT)) return Fail(BASS_ERROR_FORMAT, 0u);
  Library& l = L();
  ChannelPtr ch;
  try {
    ch = std::make_shared<Channel>();
  } catch (...) {
    return Fail(BASS_ERROR_MEM, 0u);
  }
  ch->freq = freq;
  ch->chans = chans;
  ch->flags = flags & (BASS_SAMPLE_8BITS | BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE);
  ch->proc = proc;
  ch->user = user;
  bool decode = (flags & BASS_STREAM_DECODE) != 0;
  DWORD outFreq = 0;
  {
    std::lock_guard<std::mutex> g(l.lock);
    if (!decode && !l.initialised) return Fail(BASS_ERROR_INIT, 0u);
    outFreq = l.outFreq;
  }
  // What the mixing thread needs is made here, outside the library's lock.
  if (!decode) {
    try {
      ch->raw.resize(size_t(kMixChunk) * chans * ch->BytesPerSample());
      ch->floats.resize(size_t(kMixChunk) * chans);
      ch->dspFloats.resize(size_t(kMixChunk) * chans);
      ch->stereo.resize(size_t(kMixChunk) * 2);
      if (freq != outFreq) {
        ch->resampler = std::make_unique<StreamResampler>();
        if (!ch->resampler->Open(freq, outFreq)) return Fail(BASS_ERROR_FORMAT, 0u);
      }
    } catch (...) {
      return Fail(BASS_ERROR_MEM, 0u);
    }
  }
  std::lock_guard<std::mutex> g(l.lock);
  if (!decode && (!l.initialised || l.outFreq != outFreq)) return Fail(BASS_ERROR_INIT, 0u);
  if (l.nextStream == 0) l.nextStream = 0x80000000u;
  ch->handle = ++l.nextStream;
  l.channels[ch->handle] = ch;
  return Ok(ch->handle);
}

BOOL BASS_StreamFree(HSTREAM handle) {
  Library& l = L();
  ChannelPtr ch;
  {
    std::lock_guard<std::mutex> g(l.lock);
    auto it = l.channels.find(handle);
    if (it == l.channels.end()) return Fail(BASS_ERROR_HANDLE, 0);
    ch = it->second;
    l.channels.erase(it);
  }
  FreeChannel(ch);
  return Ok(1);
}

BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info) {
  if (!info) return Fail(BASS_ERROR_ILLPARAM, 0);
  ChannelPtr ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, 0);
  std::memset(info, 0, sizeof *info);
  info->freq = ch->freq;
  info->chans = ch->chans;
  info->flags = ch->flags;
  info->ctype = 0x10000;  // a user stream
  info->origres = ch->BytesPerSample() * 8;
  return Ok(1);
}

HDSP BASS_ChannelSetDSP(DWORD handle, DSPPROC* proc, void* user, int priority) {
  if (!proc) return Fail(BASS_ERROR_ILLPARAM, 0u);
  ChannelPtr ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, 0u);
  std::lock_guard<std::recursive_mutex> g(ch->work);
  if (ch->freed) return Fail(BASS_ERROR_HANDLE, 0u);
  Dsp d{L().nextDsp++, proc, user, priority};
  auto at = std::find_if(ch->dsps.begin(), ch->dsps.end(),
                         [&](const Dsp& o) { return o.priority < priority; });
  ch->dsps.insert(at, d);
  ch->running.reserve(ch->dsps.size());
  return Ok(d.id);
}

BOOL BASS_ChannelRemoveDSP(DWORD handle, HDSP dsp) {
  ChannelPtr ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, 0);
  std::lock_guard<std::recursive_mutex> g(ch->work);
  auto it = std::find_if(ch->dsps.begin(), ch->dsps.end(), [&](const Dsp& d) { return d.id == dsp; });
  if (it == ch->dsps.end()) return Fail(BASS_ERROR_HANDLE, 0);
  ch->dsps.erase(it);
  return Ok(1);
}

HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC* proc, void* user) {
  if (!proc) return Fail(BASS_ERROR_ILLPARAM, 0u);
  DWORD kind = type & 0x00FFFFFF;
  if (kind != BASS_SYNC_FREE && kind != BASS_SYNC_END) return Fail(BASS_ERROR_ILLTYPE, 0u);
  ChannelPtr ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, 0u);
  std::lock_guard<std::recursive_mutex> g(ch->work);
  if (ch->freed) return Fail(BASS_ERROR_HANDLE, 0u);
  Sync s{L().nextSync++, kind, proc, user};
  ch->syncs.push_back(s);
  return Ok(s.id);
}

BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync) {
  ChannelPtr ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, 0);
  std::lock_guard<std::recursive_mutex> g(ch->work);
  auto it = std::find_if(ch->syncs.begin(), ch->syncs.end(), [&](const Sync& s) { return s.id == sync; });
  if (it == ch->syncs.end()) return Fail(BASS_ERROR_HANDLE, 0);
  ch->syncs.erase(it);
  return Ok(1);
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) {
  if (!buffer) return Fail(BASS_ERROR_ILLPARAM, DWORD(-1));
  ChannelPtr ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, DWORD(-1));
  if (!ch->Decoding()) return Fail(BASS_ERROR_NOTAVAIL, DWORD(-1));
  std::lock_guard<std::recursive_mutex> g(ch->work);
  if (ch->freed) return Fail(BASS_ERROR_HANDLE, DWORD(-1));
  if (ch->ended) return Fail(BASS_ERROR_ENDED, DWORD(-1));
  DWORD made = Produce(*ch, buffer, length);
  if (ch->ended) RunSyncs(*ch, BASS_SYNC_END);
  if (made == 0 && ch->ended) return Fail(BASS_ERROR_ENDED, DWORD(-1));
  return Ok(made);
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
  ChannelPtr ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, 0);
  if (ch->Decoding()) return Fail(BASS_ERROR_DECODE, 0);
  std::lock_guard<std::recursive_mutex> g(ch->work);
  if (ch->ended && !restart) return Fail(BASS_ERROR_ENDED, 0);
  if (restart) {
    ch->ended = ch->endSynced = false;
    if (ch->resampler) ch->resampler->Restart();
  }
  ch->state = BASS_ACTIVE_PLAYING;
  return Ok(1);
}

BOOL BASS_ChannelStop(DWORD handle) {
  ChannelPtr ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, 0);
  if (ch->Decoding()) return Fail(BASS_ERROR_DECODE, 0);
  std::lock_guard<std::recursive_mutex> g(ch->work);
  ch->state = BASS_ACTIVE_STOPPED;
  if (ch->resampler) ch->resampler->Restart();
  return Ok(1);
}

BOOL BASS_ChannelPause(DWORD handle) {
  ChannelPtr ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, 0);
  if (ch->Decoding()) return Fail(BASS_ERROR_DECODE, 0);
  if (ch->state.load() != BASS_ACTIVE_PLAYING) return Fail(BASS_ERROR_NOPLAY, 0);
  ch->state = BASS_ACTIVE_PAUSED;
  return Ok(1);
}

DWORD BASS_ChannelIsActive(DWORD handle) {
  ChannelPtr ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, DWORD(BASS_ACTIVE_STOPPED));
  if (ch->Decoding()) {
    std::lock_guard<std::recursive_mutex> g(ch->work);
    return Ok(ch->ended ? DWORD(BASS_ACTIVE_STOPPED) : DWORD(BASS_ACTIVE_PLAYING));
  }
  return Ok(ch->state.load());
}

BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value) {
  ChannelPtr ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, 0);
  if (std::isnan(value)) return Fail(BASS_ERROR_ILLPARAM, 0);
  switch (attrib) {
    case BASS_ATTRIB_VOL: ch->volume = std::max(0.0f, value); return Ok(1);
    case BASS_ATTRIB_PAN: ch->pan = std::clamp(value, -1.0f, 1.0f); return Ok(1);
    default: return Fail(BASS_ERROR_ILLTYPE, 0);
  }
}

BOOL BASS_ChannelGetAttribute(DWORD handle, DWORD attrib, float* value) {
  if (!value) return Fail(BASS_ERROR_ILLPARAM, 0);
  ChannelPtr ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, 0);
  switch (attrib) {
    case BASS_ATTRIB_VOL: *value = ch->volume; return Ok(1);
    case BASS_ATTRIB_PAN: *value = ch->pan; return Ok(1);
    default: return Fail(BASS_ERROR_ILLTYPE, 0);
  }
}

}  // extern "C"
