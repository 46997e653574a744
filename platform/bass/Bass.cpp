// The mixing thread and a thread pulling a decoding channel make blocks without holding a lock
// that the calling side takes: the DSP chain and the syncs they run are copies the calling side
// replaces whole, freeing the old copy once no block reads it, and the calling side's changes
// to playback reach the mixing thread as requests it carries out. Functions named ...Rt run on
// those threads and allocate, free and wait for nothing.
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

  // The calling side's: the chain and the syncs as set, under `work`. Never held while a block
  // is made.
  std::mutex work;
  std::vector<Dsp> dsps;  // by priority, highest first; equal priorities in the order set
  std::vector<Sync> syncs;
  // What a block runs: copies of those, replaced whole; a copy replaced from inside a block of
  // this channel (a procedure calling back) waits in `spent` until the channel goes.
  std::atomic<const std::vector<Dsp>*> runDsps{nullptr};
  std::atomic<const std::vector<Sync>*> runSyncs{nullptr};
  std::vector<std::pair<const std::vector<Dsp>*, const std::vector<Sync>*>> spent;
  // Odd while a block is made; the calling side waits for it to move before it frees a copy.
  std::atomic<uint32_t> making{0};
  // One puller of a decoding channel at a time (never taken by the calling side's changes).
  std::recursive_mutex pull;
  std::atomic<bool> ended{false};
  bool endSynced = false;
  std::atomic<bool> freed{false};
  // Playback requests to the mixing thread (kRestartDue, kFlushDue), carried out at its next
  // block of the channel.
  std::atomic<uint32_t> due{0};
  std::atomic<DWORD> state{BASS_ACTIVE_STOPPED};
  std::atomic<float> volume{1.0f};
  std::atomic<float> pan{0.0f};

  // Mixing scratch, made with the channel so that the mixing thread allocates nothing: a raw
  // block, its float copy and its stereo frames, kMixChunk frames at most.
  std::vector<uint8_t> raw;
  std::vector<float> floats;
  std::vector<float> dspFloats;
  std::vector<float> stereo;
  // Present when the channel's rate differs from the output's: the one the mixing thread
  // converts with, and the other, which the calling side starts afresh (that allocates) for a
  // flush and the mixing thread then takes in its place.
  std::unique_ptr<StreamResampler> resamplers[2];
  DWORD outFreq = 0;        // the output's rate they convert to
  int liveResampler = 0;    // the mixing thread's
  int handedResampler = 0;  // under `work`: the one a flush request hands over

  DWORD BytesPerSample() const {
    if (flags & BASS_SAMPLE_FLOAT) return 4;
    if (flags & BASS_SAMPLE_8BITS) return 1;
    return 2;
  }
  bool Decoding() const { return (flags & BASS_STREAM_DECODE) != 0; }
  ~Channel() {
    delete runDsps.load();
    delete runSyncs.load();
    for (auto& [dsps, syncs] : spent) {
      delete dsps;
      delete syncs;
    }
  }
};

using ChannelPtr = std::shared_ptr<Channel>;

enum : uint32_t { kRestartDue = 1, kFlushDue = 2 };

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
  std::atomic<bool> stopping{false};
  std::atomic<bool> mixing{false};      // the mixing thread runs
  std::atomic<uint64_t> listed{0};      // the mixing thread's lists of playing channels so far
  OUTPUTPROC* output = nullptr;
  void* outputUser = nullptr;

  std::atomic<DWORD> floatDsp{0};
  std::atomic<DWORD> updatePeriod{10};
  std::atomic<DWORD> bufferMs{500};

  // Decoding channels found by a puller without the map's lock: a slot per handle modulo the
  // slot count, and the pullers looking now (the calling side waits for none to look before
  // it lets a channel go).
  static constexpr size_t kSlots = 4096;
  std::atomic<Channel*> slots[kSlots] = {};
  std::atomic<int> looking{0};
  std::vector<std::shared_ptr<Channel>> later;  // freed from inside their own block, under `lock`
};

Library& L() {
  static Library* library = new Library;  // never destroyed: threads may still call during exit
  return *library;
}

thread_local const Channel* t_making = nullptr;
thread_local bool t_mixer = false;

// Marks a block of the channel being made on this thread (once, however deep the calls back).
struct Making {
  Channel& ch;
  const Channel* outer;
  bool nested;
  explicit Making(Channel& c) : ch(c), outer(t_making), nested(t_making == &c) {
    if (!nested) ch.making.fetch_add(1);
    t_making = &ch;
  }
  ~Making() {
    t_making = outer;
    if (!nested) ch.making.fetch_add(1);
  }
};

// Until no block that may have read the channel's old copies runs (nothing to wait for on the
// thread making one).
void AfterBlock(const Channel& ch) {
  if (t_making == &ch) return;
  uint32_t m = ch.making.load();
  if (m & 1)
    while (ch.making.load() == m) std::this_thread::yield();
}

// Under ch.work: the copies a block runs, from the lists as set.
void Publish(Channel& ch) {
  const auto* dsps = new std::vector<Dsp>(ch.dsps);
  const auto* syncs = new std::vector<Sync>(ch.syncs);
  const std::vector<Dsp>* oldDsps = ch.runDsps.exchange(dsps);
  const std::vector<Sync>* oldSyncs = ch.runSyncs.exchange(syncs);
  if (t_making == &ch) {  // a procedure of this very block: its copies stay until the channel goes
    ch.spent.emplace_back(oldDsps, oldSyncs);
    return;
  }
  AfterBlock(ch);
  delete oldDsps;
  delete oldSyncs;
}

// Under the map's lock, or once nothing plays: no puller finds the channel any more.
void Unlist(Channel& ch) {
  Channel* self = &ch;
  L().slots[ch.handle % Library::kSlots].compare_exchange_strong(self, nullptr);
}

// A puller's look-up, without the map's lock: the channel stays while it looks.
thread_local int t_looking = 0;
struct Looking {
  Looking() {
    ++t_looking;
    L().looking.fetch_add(1);
  }
  ~Looking() {
    L().looking.fetch_sub(1);
    --t_looking;
  }
};
Channel* FindRt(DWORD handle) {
  Channel* ch = L().slots[handle % Library::kSlots].load();
  return ch && ch->handle == handle && !ch->freed ? ch : nullptr;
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

// Real time: runs the DSP chain over length bytes of the channel's samples (a 16-bit channel's
// as floats, in parts of the copy made when the channel was).
void RunDsp(Channel& ch, void* buffer, DWORD length) {
  const std::vector<Dsp>* chain = ch.runDsps.load();
  if (!chain || chain->empty() || length == 0) return;
  bool convert = L().floatDsp.load(std::memory_order_relaxed) && !(ch.flags & BASS_SAMPLE_FLOAT);
  if (!convert) {
    for (const Dsp& d : *chain) {
      if (ch.freed) break;
      d.proc(d.id, ch.handle, buffer, length, d.user);
    }
    return;
  }
  DWORD bps = ch.BytesPerSample(), samples = length / bps;
  DWORD part = DWORD(ch.dspFloats.size()) / ch.chans * ch.chans;
  for (DWORD at = 0; at < samples && part > 0; at += part) {
    DWORD n = std::min(part, samples - at);
    void* raw = static_cast<uint8_t*>(buffer) + size_t(at) * bps;
    ToFloat(ch, raw, n, ch.dspFloats.data());
    for (const Dsp& d : *chain) {
      if (ch.freed) break;
      d.proc(d.id, ch.handle, ch.dspFloats.data(), n * 4, d.user);
    }
    FromFloat(ch, ch.dspFloats.data(), n, raw);
  }
}

// Real time: the syncs of a type, from the copy a block runs.
void RunSyncs(Channel& ch, DWORD type) {
  if (type == BASS_SYNC_END) {
    if (ch.endSynced) return;
    ch.endSynced = true;
  }
  const std::vector<Sync>* syncs = ch.runSyncs.load();
  if (!syncs) return;
  for (const Sync& s : *syncs)
    if (s.type == type && !ch.freed) s.proc(s.id, ch.handle, 0, s.user);
}

// Makes up to length bytes (whole frames) of the channel's processed output: the stream
// procedure, then the DSP chain, inside a Making. Answers the bytes made.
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

// Real time: the converter's input.
uint32_t ResamplerSource(void* user, float* stereo, uint32_t frames, bool& ended) {
  Channel& ch = *static_cast<Channel*>(user);
  DWORD got = Pull(ch, stereo, std::min<DWORD>(frames, kMixChunk));
  ended = ch.ended || ch.freed;
  return got;
}

// Adds frames of the channel, at the output rate, into the stereo mix.
void MixChannelRt(Channel& ch, float* mix, DWORD frames) {
  // Real time: the mixing thread; nothing here allocates or waits.
  float vol = ch.volume.load(std::memory_order_relaxed);
  float pan = ch.pan.load(std::memory_order_relaxed);
  float gl = vol * (pan > 0 ? 1.0f - pan : 1.0f);
  float gr = vol * (pan < 0 ? 1.0f + pan : 1.0f);
  StreamResampler* resampler = ch.resamplers[ch.liveResampler].get();
  DWORD done = 0;
  while (done < frames && !ch.freed) {
    const float* in = ch.stereo.data();
    DWORD n = resampler ? resampler->Take(in, frames - done, &ResamplerSource, &ch)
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
  if (resampler ? resampler->Drained() : ch.ended.load()) {
    ch.state = BASS_ACTIVE_STOPPED;
    RunSyncs(ch, BASS_SYNC_END);
  }
}

// The mixing thread's own: the playback requests of the calling side, carried out. A flush
// takes the converter the calling side started afresh; the one it leaves is the calling side's
// from then on (Request).
void ApplyRequestsRt(Channel& ch) {
  uint32_t due = ch.due.exchange(0);
  if (due & kRestartDue) {
    ch.ended = false;
    ch.endSynced = false;
  }
  if ((due & kFlushDue) && ch.resamplers[0]) ch.liveResampler = 1 - ch.liveResampler;
}

void MixerLoop() {
  t_mixer = true;
  Library& l = L();
  using Clock = std::chrono::steady_clock;
  auto next = Clock::now();
  // Made before the first round: the longest round (a tenth of a second) and the most channels.
  std::vector<float> mix(size_t(std::max<DWORD>(l.outFreq, 8000)) / 10 * 2 + 2);
  std::vector<Channel*> playing(Library::kSlots);
  size_t count = 0;
  while (!l.stopping) {
    DWORD period = std::max<DWORD>(5, l.updatePeriod.load());
    DWORD freq = l.outFreq;
    OUTPUTPROC* output = nullptr;
    void* outputUser = nullptr;
    // The list of playing channels is renewed when the map is free; else the last one serves.
    if (l.lock.try_lock()) {
      output = l.output;
      outputUser = l.outputUser;
      count = 0;
      for (auto& [handle, ch] : l.channels)
        if (!ch->Decoding() && ch->state.load() == BASS_ACTIVE_PLAYING && count < playing.size())
          playing[count++] = ch.get();
      l.lock.unlock();
      l.listed.fetch_add(1);
    }
    DWORD frames = std::min<DWORD>(std::max<DWORD>(1, freq * period / 1000), DWORD(mix.size() / 2));
    std::fill(mix.begin(), mix.begin() + frames * 2, 0.0f);
    for (size_t i = 0; i < count; ++i) {
      Channel& ch = *playing[i];
      if (ch.freed || ch.state.load() != BASS_ACTIVE_PLAYING) continue;
      Making making(ch);
      if (ch.freed) continue;
      ApplyRequestsRt(ch);
      MixChannelRt(ch, mix.data(), frames);
    }
    if (output) output(mix.data(), frames, 2, outputUser);
    next += std::chrono::milliseconds(period);
    auto now = Clock::now();
    if (now - next > std::chrono::seconds(1)) next = now;  // fell far behind: do not race
    std::unique_lock<std::mutex> w(l.wakeLock);
    l.wake.wait_until(w, next, [&] { return l.stopping.load(); });
  }
}

// Until the mixing thread's list and the pullers hold the channel no more.
void AfterLists(const Channel& ch) {
  Library& l = L();
  if (!ch.Decoding() && l.mixing) {
    uint64_t listed = l.listed.load();
    while (l.mixing && l.listed.load() == listed) std::this_thread::yield();
  }
  while (l.looking.load() != 0) std::this_thread::yield();
}

// The channel's procedures run no more once this returns, and the mixing thread and the pullers
// hold it no more: the caller may let it go.
void FreeChannel(const ChannelPtr& ch) {
  std::vector<Sync> syncs;
  bool inBlock = t_making || t_looking > 0 || t_mixer;
  if (inBlock) {  // from a procedure of a block: the channel goes once that block is over
    std::lock_guard<std::mutex> g(L().lock);
    L().later.push_back(ch);
  }
  {
    std::lock_guard<std::mutex> g(ch->work);
    ch->freed = true;
    ch->state = BASS_ACTIVE_STOPPED;
    ch->dsps.clear();
    syncs.swap(ch->syncs);
    Publish(*ch);
  }
  if (!inBlock) AfterLists(*ch);
  for (const Sync& s : syncs)
    if (s.type == BASS_SYNC_FREE) s.proc(s.id, ch->handle, 0, s.user);
}

// A playback request to the mixing thread (kRestartDue: from the beginning; kFlushDue: what
// the converter holds is dropped). A flush gets a converter started afresh here, which the
// mixing thread takes at its next block of the channel: the one it is not converting with,
// or the one handed over before if it did not take that yet. False without the memory for it.
bool Request(Channel& ch, uint32_t what) {
  std::lock_guard<std::mutex> g(ch.work);
  uint32_t was = ch.due.exchange(0);  // a request not taken yet is taken back and renewed
  if (ch.resamplers[0]) {
    int spare = (was & kFlushDue) ? ch.handedResampler : 1 - ch.handedResampler;
    try {
      if (!ch.resamplers[spare]) {
        auto made = std::make_unique<StreamResampler>();
        if (!made->Open(ch.freq, ch.outFreq)) {
          ch.due = was;
          return false;
        }
        ch.resamplers[spare] = std::move(made);
      } else {
        ch.resamplers[spare]->Restart();
      }
    } catch (...) {
      ch.due = was;
      return false;
    }
    ch.handedResampler = spare;
  }
  ch.due = was | what;
  return true;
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
  l.mixing = true;
  try {
    l.mixer = std::thread(MixerLoop);
  } catch (...) {
    l.mixing = false;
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
  l.mixing = false;
  for (ChannelPtr& ch : all) {
    Unlist(*ch);
    FreeChannel(ch);
  }
  std::lock_guard<std::mutex> g(l.lock);
  l.later.clear();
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
  // What a block needs is made here, outside the library's lock, never while one is made:
  // the mixing thread's chunk and converter, and the DSPs' float copy of a 16-bit block for
  // the longest round of the mixing thread (a decoding channel's longer blocks go in parts).
  try {
    ch->dspFloats.resize(std::max<size_t>(kMixChunk, size_t(freq) / 10 + 64) * chans);
    if (!decode) {
      ch->raw.resize(size_t(kMixChunk) * chans * ch->BytesPerSample());
      ch->floats.resize(size_t(kMixChunk) * chans);
      ch->stereo.resize(size_t(kMixChunk) * 2);
      ch->outFreq = outFreq;
      if (freq != outFreq) {
        ch->resamplers[0] = std::make_unique<StreamResampler>();
        if (!ch->resamplers[0]->Open(freq, outFreq)) return Fail(BASS_ERROR_FORMAT, 0u);
      }
    }
  } catch (...) {
    return Fail(BASS_ERROR_MEM, 0u);
  }
  {
    std::lock_guard<std::mutex> w(ch->work);
    Publish(*ch);
  }
  std::lock_guard<std::mutex> g(l.lock);
  if (!decode && (!l.initialised || l.outFreq != outFreq)) return Fail(BASS_ERROR_INIT, 0u);
  // A number whose slot is free, so a puller finds the channel without the map's lock.
  for (size_t tries = 0; tries < Library::kSlots; ++tries) {
    if (l.nextStream == 0) l.nextStream = 0x80000000u;
    ch->handle = ++l.nextStream;
    if (!l.slots[ch->handle % Library::kSlots].load()) break;
  }
  Channel* empty = nullptr;
  l.slots[ch->handle % Library::kSlots].compare_exchange_strong(empty, ch.get());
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
    Unlist(*ch);
  }
  FreeChannel(ch);
  if (t_looking == 0 && !t_making && !t_mixer) {  // channels freed from inside blocks go now
    std::vector<ChannelPtr> later;
    {
      std::lock_guard<std::mutex> g(l.lock);
      later.swap(l.later);
    }
    for (ChannelPtr& c : later) {
      AfterBlock(*c);
      AfterLists(*c);
    }
  }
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
  std::lock_guard<std::mutex> g(ch->work);
  if (ch->freed) return Fail(BASS_ERROR_HANDLE, 0u);
  Dsp d{L().nextDsp++, proc, user, priority};
  auto at = std::find_if(ch->dsps.begin(), ch->dsps.end(),
                         [&](const Dsp& o) { return o.priority < priority; });
  ch->dsps.insert(at, d);
  Publish(*ch);
  return Ok(d.id);
}

BOOL BASS_ChannelRemoveDSP(DWORD handle, HDSP dsp) {
  ChannelPtr ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, 0);
  std::lock_guard<std::mutex> g(ch->work);
  auto it = std::find_if(ch->dsps.begin(), ch->dsps.end(), [&](const Dsp& d) { return d.id == dsp; });
  if (it == ch->dsps.end()) return Fail(BASS_ERROR_HANDLE, 0);
  ch->dsps.erase(it);
  Publish(*ch);  // the procedure is not called once this returns (but from its own block)
  return Ok(1);
}

HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC* proc, void* user) {
  if (!proc) return Fail(BASS_ERROR_ILLPARAM, 0u);
  DWORD kind = type & 0x00FFFFFF;
  if (kind != BASS_SYNC_FREE && kind != BASS_SYNC_END) return Fail(BASS_ERROR_ILLTYPE, 0u);
  ChannelPtr ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, 0u);
  std::lock_guard<std::mutex> g(ch->work);
  if (ch->freed) return Fail(BASS_ERROR_HANDLE, 0u);
  Sync s{L().nextSync++, kind, proc, user};
  ch->syncs.push_back(s);
  Publish(*ch);
  return Ok(s.id);
}

BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync) {
  ChannelPtr ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, 0);
  std::lock_guard<std::mutex> g(ch->work);
  auto it = std::find_if(ch->syncs.begin(), ch->syncs.end(), [&](const Sync& s) { return s.id == sync; });
  if (it == ch->syncs.end()) return Fail(BASS_ERROR_HANDLE, 0);
  ch->syncs.erase(it);
  Publish(*ch);
  return Ok(1);
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) {
  // Real time for its caller: no lock the calling side takes, nothing allocated.
  if (!buffer) return Fail(BASS_ERROR_ILLPARAM, DWORD(-1));
  Looking looking;
  Channel* ch = FindRt(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, DWORD(-1));
  if (!ch->Decoding()) return Fail(BASS_ERROR_NOTAVAIL, DWORD(-1));
  std::lock_guard<std::recursive_mutex> g(ch->pull);
  if (ch->freed) return Fail(BASS_ERROR_HANDLE, DWORD(-1));
  if (ch->ended) return Fail(BASS_ERROR_ENDED, DWORD(-1));
  Making making(*ch);
  DWORD made = Produce(*ch, buffer, length);
  if (ch->ended) RunSyncs(*ch, BASS_SYNC_END);
  if (made == 0 && ch->ended) return Fail(BASS_ERROR_ENDED, DWORD(-1));
  return Ok(made);
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
  ChannelPtr ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, 0);
  if (ch->Decoding()) return Fail(BASS_ERROR_DECODE, 0);
  if (ch->ended && !restart) return Fail(BASS_ERROR_ENDED, 0);
  if (restart && !Request(*ch, kRestartDue | kFlushDue)) return Fail(BASS_ERROR_MEM, 0);
  ch->state = BASS_ACTIVE_PLAYING;
  return Ok(1);
}

BOOL BASS_ChannelStop(DWORD handle) {
  ChannelPtr ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, 0);
  if (ch->Decoding()) return Fail(BASS_ERROR_DECODE, 0);
  ch->state = BASS_ACTIVE_STOPPED;
  // What the converter holds is dropped before the channel plays again.
  if (!Request(*ch, kFlushDue)) return Fail(BASS_ERROR_MEM, 0);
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
