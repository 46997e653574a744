// The exported MM_ functions. Every export catches everything: no exception leaves the engine.
#include "Audiomotor.h"

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "AudioWriter.h"
#include "Recognizer.h"
#include "Engine.h"
#include "Files.h"
#include "Module.h"
#include "SoundFontInfo.h"
#include "Text.h"
#include "Trace.h"
#include "VstHost.h"

namespace am {

Engine& E() {
  static Engine* engine = new Engine();  // never destroyed: the mixing thread may outlive exit
  return *engine;
}

uint32_t PackLevel(const float* s, size_t n) {
  float hi = 0, lo = 0;
  for (size_t i = 0; i < n; ++i) {
    hi = std::max(hi, s[i]);
    lo = std::min(lo, s[i]);
  }
  uint32_t u = uint32_t(std::lround(std::min(1.0f, hi) * 32767));
  uint32_t l = uint32_t(std::lround(std::min(1.0f, -lo) * 32767));
  return (u << 16) | l;
}

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;
using AudioLock = std::lock_guard<std::mutex>;

template <typename F>
int Guard(const char* name, int failure, F&& f) {
  try {
    return f();
  } catch (const std::exception& ex) {
    DebugTrace("%s failed: %s\n", name, ex.what());
  } catch (...) {
    DebugTrace("%s failed.\n", name);
  }
  return failure;
}

void Post(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  if (w) PostMessageA(w, msg, wp, lp);
}

std::string RecordPath(const void* record) {
  if (!record) return std::string();
  return hm::FieldText(static_cast<const char*>(record), MM_RECORD_PATH_SIZE);
}

// Adds the audio tracks from frame `at` on (or only the solo track), each through its chain.
// Chains run past a track's end, so echoes and reverb tails are heard out.
void MixTracks(const std::vector<AudioTrack>& tracks, std::vector<std::unique_ptr<FxChain>>& chains,
               std::vector<float>& buf, int solo, int64_t at, float* out, int frames) {
  if (chains.size() != tracks.size()) {
    chains.clear();
    for (const AudioTrack& t : tracks) chains.push_back(std::make_unique<FxChain>(t.fx, t.temporary ? &*t.temporary : nullptr));
  }
  buf.resize(size_t(frames) * 2);
  for (size_t i = 0; i < tracks.size(); ++i) {
    if (solo >= 0 && int(i) != solo) continue;
    const AudioTrack& t = tracks[i];
    float l, r;
    t.Factors(l, r);
    if (solo >= 0) { l = r = 1.0f; }
    const auto& v = *t.samples;
    int64_t n = int64_t(v.size() / 2);
    if (chains[i]->empty() && (at >= n || at + frames <= 0)) continue;
    for (int k = 0; k < frames; ++k) {
      int64_t f = at + k;
      bool in = f >= 0 && f < n;
      buf[size_t(k) * 2] = in ? v[size_t(f) * 2] : 0.0f;
      buf[size_t(k) * 2 + 1] = in ? v[size_t(f) * 2 + 1] : 0.0f;
    }
    chains[i]->Process(buf.data(), frames);
    for (int k = 0; k < frames; ++k) {
      out[2 * k] += buf[size_t(k) * 2] * l;
      out[2 * k + 1] += buf[size_t(k) * 2 + 1] * r;
    }
  }
}

void MixTracks(Engine& e, int64_t at, float* out, int frames) {
  if (e.chains.size() != e.tracks.size()) {
    e.chains.clear();
    for (const AudioTrack& t : e.tracks) e.chains.push_back(std::make_unique<FxChain>(t.fx, t.temporary ? &*t.temporary : nullptr));
    const Engine::EditorSession& s = e.editor;
    if (s.fx && s.track >= 0 && size_t(s.track) < e.tracks.size()) {
      const AudioTrack& t = e.tracks[size_t(s.track)];
      size_t i = s.index == -1 ? t.fx.size() : size_t(s.index);
      e.chains[size_t(s.track)]->Replace(i, SharedEffect(s.fx));
    }
  }
  MixTracks(e.tracks, e.chains, e.trackScratch, e.soloTrack, at, out, frames);
}

// The effect chains start again (after an edit of a chain, or a new play).
void ResetChains(Engine& e) { e.chains.clear(); }

// The mixing thread: song, audition and live stream, then the playback volume and the meter.
void MixPart(Engine& e, float* out, int frames);
void MonitorInput(Engine& e, float* out, int frames);

// Takes the next frames of the input into the take; ends it at the range's end or the file's.
void TakeInput(Engine& e, int frames, float* out) {
  Engine::Take& t = e.take;
  std::vector<float> in(size_t(frames) * 2, 0.0f);
  if (t.file) {
    size_t n = std::min(in.size(), t.file->size() - std::min(t.file->size(), t.filePos));
    std::copy(t.file->begin() + long(t.filePos), t.file->begin() + long(t.filePos + n), in.begin());
    t.filePos += n;
    if (t.filePos >= t.file->size()) t.ended = true;
  } else {
    size_t n = std::min(in.size(), t.deviceQueue.size());
    std::copy(t.deviceQueue.begin(), t.deviceQueue.begin() + long(n), in.begin());
    t.deviceQueue.erase(t.deviceQueue.begin(), t.deviceQueue.begin() + long(n));
  }
  float vol = e.volRecord.load();
  for (float& v : in) v *= vol;
  e.inputLevel = PackLevel(in.data(), in.size());
  if (e.monitor && t.file)  // a device's input is heard through the monitor queue
    for (size_t i = 0; i < in.size(); ++i) out[i] += in[i];
  t.captured.insert(t.captured.end(), in.begin(), in.end());
  if (t.rangeTo >= 0 && t.startFrame + int64_t(t.captured.size() / 2) >= t.rangeTo) t.ended = true;
  t.sinceVolume += frames;
  if (t.sinceVolume >= kSampleRate / 10) {  // ten times a second
    t.sinceVolume = 0;
    uint32_t lv = e.inputLevel.load();
    Post(t.notify, UM_RECORD_VOLUME, WPARAM(std::max(MM_LEVEL_UPPER(lv), MM_LEVEL_LOWER(lv)) * 100 / 32767), 0);
  }
  if (t.ended) e.takeEnded.notify_all();
}

void Mix(void* context, float* out, int frames) {
  Engine& e = *static_cast<Engine*>(context);
  size_t n = size_t(frames) * 2;
  std::fill(out, out + n, 0.0f);
  {
    AudioLock lk(e.audio);
    int done = 0;
    Engine::Take& t = e.take;
    if (t.active && t.countIn > 0) {
      done = int(std::min<int64_t>(frames, t.countIn));
      if (t.countPlayer) {
        if (e.scratch.size() < n) e.scratch.resize(n);
        t.countPlayer->Render(e.scratch.data(), done);
        for (int i = 0; i < done * 2; ++i) out[i] += e.scratch[size_t(i)];
      }
      t.countIn -= done;
      if (t.countIn == 0 && !t.backingIsPrebeat) e.songPlaying = e.song != nullptr;
    }
    if (t.active && !t.ended && t.countIn == 0 && done < frames) {
      TakeInput(e, frames - done, out + done * 2);
      if (t.backingIsPrebeat && t.countPlayer) {  // the prebeat goes on as the backing
        if (e.scratch.size() < n) e.scratch.resize(n);
        t.countPlayer->Render(e.scratch.data(), frames - done);
        for (int i = 0; i < (frames - done) * 2; ++i) out[done * 2 + i] += e.scratch[size_t(i)];
      }
    }
    if (done < frames) MixPart(e, out + done * 2, frames - done);
    MonitorInput(e, out, frames);
  }
  float vol = e.volPlayback.load();
  for (size_t i = 0; i < n; ++i) out[i] *= vol;
  e.outputLevel = PackLevel(out, n);
}

// The record test's file input, and the monitored input of a capture device, into the output.
void MonitorInput(Engine& e, float* out, int frames) {
  size_t n = size_t(frames) * 2;
  if (e.testing && e.testFile && !e.testFile->empty()) {
    const auto& f = *e.testFile;
    float vol = e.volRecord.load();
    float hi = 0, lo = 0;
    for (size_t i = 0; i < n; ++i) {
      if (e.testPos >= f.size()) e.testPos = 0;
      float v = f[e.testPos++] * vol;
      hi = std::max(hi, v);
      lo = std::min(lo, v);
      if (e.monitor) out[i] += v;
    }
    e.inputLevel = (uint32_t(std::lround(std::min(1.0f, hi) * 32767)) << 16) |
                   uint32_t(std::lround(std::min(1.0f, -lo) * 32767));
    return;
  }
  if (e.monitorQueue.empty()) return;
  size_t m = std::min(n, e.monitorQueue.size());
  for (size_t i = 0; i < m; ++i) out[i] += e.monitorQueue[i];
  e.monitorQueue.erase(e.monitorQueue.begin(), e.monitorQueue.begin() + long(m));
}

void MixPart(Engine& e, float* out, int frames) {
  size_t n = size_t(frames) * 2;
  {
    if (e.scratch.size() < n) e.scratch.resize(n);
    float* tmp = e.scratch.data();
    auto add = [&](Player* p, float gain) {
      bool more = p->Render(tmp, frames);
      for (size_t i = 0; i < n; ++i) out[i] += tmp[i] * gain;
      return more;
    };
    if (e.song && e.songPlaying) MixTracks(e, e.song->position(), out, frames);
    if (e.song && e.songPlaying && !add(e.song.get(), e.soloTrack >= 0 ? 0.0f : e.volAccompaniment.load())) {
      e.songPlaying = false;
      Post(e.songNotify, UM_PLAYBACK_ENDED, 0, 0);
    }
    if (e.demoPlayer && e.demoPlaying && !add(e.demoPlayer.get(), 1.0f)) {
      e.demoPlaying = false;
      Post(e.demoNotify, UM_PLAYBACK_ENDED, 0, 0);
    }
    if (e.live) add(e.live.get(), 1.0f);
  }
}

void Capture(void* context, const float* in, int frames) {
  Engine& e = *static_cast<Engine*>(context);
  size_t n = size_t(frames) * 2;
  float vol = e.volRecord.load();
  float hi = 0, lo = 0;
  for (size_t i = 0; i < n; ++i) {
    hi = std::max(hi, in[i] * vol);
    lo = std::min(lo, in[i] * vol);
  }
  AudioLock lk(e.audio);
  // A file standing in for the input has the level; the device, left open, does not.
  if (!(e.take.active && e.take.file) && !(e.testing && e.testFile))
    e.inputLevel = (uint32_t(std::lround(std::min(1.0f, hi) * 32767)) << 16) |
                   uint32_t(std::lround(std::min(1.0f, -lo) * 32767));
  if (e.take.active && !e.take.file && e.take.countIn == 0 && e.take.deviceQueue.size() < size_t(kSampleRate) * 20)
    e.take.deviceQueue.insert(e.take.deviceQueue.end(), in, in + n);
  if (e.monitor && (e.testing || (e.take.active && e.take.countIn == 0))) {
    // At most a tenth of a second waits: a late output drops the oldest input, not the newest.
    const size_t room = size_t(kSampleRate) / 10 * 2;
    for (size_t i = 0; i < n; ++i) e.monitorQueue.push_back(in[i] * vol);
    if (e.monitorQueue.size() > room) e.monitorQueue.erase(e.monitorQueue.begin(), e.monitorQueue.end() - long(room));
  }
}

bool EnsurePlayback(Engine& e) {
  if (e.devices.playbackOpen()) return true;
  return e.devices.OpenPlayback(e.playDevice, Mix, &e) == 0;
}

FontSet FontsFor(Engine& e, int port, const std::string& path) {
  if (port < 0x80 && !path.empty()) return FontSet{{path}};
  if (port < 0x80) {
    auto it = e.portFonts.find(port);
    if (it != e.portFonts.end()) return FontSet{{it->second}};
  }
  return e.defaultFont;
}

// A stream of a VST instrument port: its path and state, or false when it is not loaded.
bool VstFor(Engine& e, int port, StreamSpec& sp) {
  auto it = e.vsti.find(port);
  if (it == e.vsti.end()) return false;
  sp.vstPath = it->second.path;
  sp.vstState = it->second.reference ? it->second.reference->State() : it->second.state;
  return true;
}

bool IsVstPort(int port) { return port >= 0x80 && port != 0xFF; }

uint32_t RoundUpToBar(uint32_t tick, int meter) {
  uint32_t bar = TicksPerBar(meter);
  return (tick + bar - 1) / bar * bar;
}

// The song as a player set-up, read under the API lock.
PlayerSetup SongSetup(Engine& e) {
  PlayerSetup s;
  s.bpm = e.bpm;
  s.params = e.params;
  s.holds = e.holds;
  uint32_t last = 0;
  bool any = false;
  for (const Composed& c : e.composes) {
    StreamSpec sp;
    sp.group = c.group;
    sp.seq = c.seq;
    if (IsVstPort(c.port)) VstFor(e, c.port, sp);
    else sp.fonts = FontsFor(e, c.port, c.fontPath);
    s.streams.push_back(sp);
    if (!c.seq->events.empty()) {
      any = true;
      last = std::max(last, c.seq->lastTick + 1);
    }
  }
  for (const AudioTrack& t : e.tracks) {
    if (t.frames() == 0) continue;
    any = true;
    last = std::max(last, uint32_t(std::ceil(SampleToTick(int64_t(t.frames()), e.bpm))));
  }
  s.endTick = any ? RoundUpToBar(last, e.meter) : 0;
  return s;
}

// A metronome: accented first beat, as many bars as a preview can want.
std::shared_ptr<Sequence> Metronome(int meter) {
  auto seq = std::make_shared<Sequence>();
  int beats = meter == 3 ? 6 : QuartersPerBar(meter);
  uint32_t step = meter == 3 ? kTicksPerQuarter / 2 : kTicksPerQuarter;
  for (int bar = 0; bar < 512; ++bar) {
    for (int b = 0; b < beats; ++b) {
      uint32_t t = uint32_t(bar * beats + b) * step;
      uint8_t note = b == 0 ? 76 : 77;
      seq->events.push_back({t, 0x99, note, uint8_t(b == 0 ? 120 : 90), 0});
      seq->events.push_back({t + step / 2, 0x89, note, 0, 0});
    }
  }
  seq->lastTick = seq->events.back().tick;
  seq->chunks.emplace_back();
  seq->names.emplace_back();
  return seq;
}

void StopMeter(Engine& e) {
  if (e.meterThread.joinable()) {
    e.meterRun = false;
    e.meterThread.join();
  }
  AudioLock al(e.audio);
  e.testing = false;
  e.testFile.reset();
  e.monitorQueue.clear();
  e.inputLevel = 0;  // no level of an input nobody listens to any more
}

// --- Export ---------------------------------------------------------------------------------

struct JobReport {
  HWND window;
  void Range(int from, int to) { Post(window, UM_JOB_RANGE, WPARAM(from), LPARAM(to)); }
  void Progress(int percent) { Post(window, UM_JOB_PROGRESS, WPARAM(percent), 0); }
  int Finish(int code) {
    if (code == 0) Post(window, UM_JOB_DONE, 0, 0);
    else Post(window, UM_JOB_FAILED, WPARAM(code), 0);
    return code;
  }
};

// Renders the song offline. The notes are shared out among synthesizers on worker threads,
// a chunk at a time; the mix is summed in a fixed order, so it does not depend on the threads.
// The synthesis and its reverb are linear, so the sum sounds as one synthesizer would.
int RenderToFile(const PlayerSetup& setup, float gain, const std::vector<AudioTrack>& tracks,
                 const std::string& path, int kind, JobReport& job) {
  Engine& e = E();
  if (setup.endTick == 0) return MM_ERR_NOTAVAIL;
  size_t parts = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 16);
  if (setup.streams.empty()) parts = 1;
  std::vector<std::unique_ptr<Player>> players;
  std::string why;
  for (size_t k = 0; k < parts; ++k) {
    PlayerSetup part = setup;
    part.parts = int(parts);
    part.part = int(k);
    auto p = std::make_unique<Player>();
    if (!p->Open(part, why)) {
      DebugTrace("Export does not start: %s\n", why.c_str());
      return MM_ERR_INIT;
    }
    p->Seek(0);
    players.push_back(std::move(p));
  }
  AudioWriter w;
  if (!w.Open(path, kind == MM_FILE_MP3 ? AudioWriter::kMp3 : AudioWriter::kWave, why)) {
    DebugTrace("Export file %s: %s\n", path.c_str(), why.c_str());
    return MM_ERR_FILEOPEN;
  }
  const int chunk = 16384;
  std::vector<std::vector<float>> bufs(parts, std::vector<float>(chunk * 2));
  std::vector<float> mix(chunk * 2), trackBuf;
  std::vector<std::unique_ptr<FxChain>> chains;
  int64_t end = players[0]->endSample(), pos = 0;
  int frames = 0;
  bool stop = false;
  std::barrier sync(std::ptrdiff_t(parts + 1));
  std::vector<std::thread> workers;
  for (size_t k = 0; k < parts; ++k) {
    workers.emplace_back([&, k] {
      for (;;) {
        sync.arrive_and_wait();
        if (stop) return;
        players[k]->Render(bufs[k].data(), frames);
        sync.arrive_and_wait();
      }
    });
  }
  int result = 0, lastPercent = -1;
  job.Range(0, 100);
  while (pos < end) {
    if (e.cancel) { result = MM_ERR_CANCELED; break; }
    frames = int(std::min<int64_t>(chunk, end - pos));
    sync.arrive_and_wait();  // the workers render
    sync.arrive_and_wait();  // and are done
    std::fill(mix.begin(), mix.begin() + frames * 2, 0.0f);
    for (size_t k = 0; k < parts; ++k)
      for (int i = 0; i < frames * 2; ++i) mix[size_t(i)] += bufs[k][size_t(i)];
    if (gain != 1.0f) for (int i = 0; i < frames * 2; ++i) mix[size_t(i)] *= gain;
    MixTracks(tracks, chains, trackBuf, -1, pos, mix.data(), frames);
    if (!w.Write(mix.data(), frames)) { result = MM_ERR_FILEOPEN; break; }
    pos += frames;
    int percent = int(pos * 100 / end);
    if (percent != lastPercent) { job.Progress(percent); lastPercent = percent; }
  }
  stop = true;
  sync.arrive_and_wait();
  for (auto& t : workers) t.join();
  if (!w.Close() && result == 0) result = MM_ERR_FILEOPEN;
  if (result != 0) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
  return result;
}

std::vector<uint8_t> ConductorTrack(int bpm, int meter, int key) {
  std::vector<uint8_t> t;
  uint32_t us = uint32_t(60000000 / std::clamp(bpm, 4, 1000));
  uint8_t tempo[] = {0x00, 0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)};
  t.insert(t.end(), tempo, tempo + sizeof tempo);
  static const uint8_t nums[] = {4, 3, 2, 6}, dens[] = {2, 2, 2, 3};
  int m = std::clamp(meter, 0, 3);
  uint8_t ts[] = {0x00, 0xFF, 0x58, 0x04, nums[m], dens[m], 24, 8};
  t.insert(t.end(), ts, ts + sizeof ts);
  if (key >= 0 && key < 12) {
    static const int8_t sharps[12] = {0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5};
    uint8_t ks[] = {0x00, 0xFF, 0x59, 0x02, uint8_t(sharps[key]), 0x00};
    t.insert(t.end(), ks, ks + sizeof ks);
  }
  uint8_t eot[] = {0x00, 0xFF, 0x2F, 0x00};
  t.insert(t.end(), eot, eot + sizeof eot);
  return t;
}

bool HasChannelEvents(const Sequence& s, size_t chunk) {
  return std::any_of(s.events.begin(), s.events.end(), [&](const MidiEvent& e) { return e.track == chunk; });
}

int WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return hm::WriteFileAtomic(path, bytes.data(), bytes.size()) ? 0 : MM_ERR_FILEOPEN;
}

int ExportSongMidi(Engine& e, const std::vector<Composed>& composes, int bpm, int meter, int key,
                   const std::string& path) {
  std::vector<std::vector<uint8_t>> bodies{ConductorTrack(bpm, meter, key)};
  for (size_t g = 0; g < composes.size(); ++g) {
    const Sequence& s = *composes[g].seq;
    for (size_t c = 0; c < s.chunks.size(); ++c) {
      if (!HasChannelEvents(s, c)) continue;  // a conductor track of its own
      // The port meta event keeps the channel groups apart in one file.
      std::vector<uint8_t> body{0x00, 0xFF, 0x21, 0x01, uint8_t(g)};
      body.insert(body.end(), s.chunks[c].begin(), s.chunks[c].end());
      bodies.push_back(std::move(body));
    }
  }
  if (bodies.size() == 1) return MM_ERR_NOTAVAIL;
  return WriteBytes(path, BuildSmf(bodies));
}

bool HasSoundFontExtension(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = file.rfind('.');
  if (dot == std::string::npos) return true;
  std::string ext = file.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".sf2";
}


// Puts the take into its track (inside the range when one was set), recognises the melody of
// a take on the first track, and tells the main window.
void FinishTake(Engine& e) {
  Engine::Take t;
  {
    AudioLock al(e.audio);
    if (!e.take.active) return;
    t.track = e.take.track;
    t.startFrame = e.take.startFrame;
    t.rangeFrom = e.take.rangeFrom;
    t.rangeTo = e.take.rangeTo;
    t.captured = std::move(e.take.captured);
    t.notify = e.take.notify;
    e.take = Engine::Take();
    e.songPlaying = false;
    e.recording = false;
    if (e.song) e.song->AllNotesOff();
  }
  e.devices.CloseCapture();
  int64_t from = t.startFrame, to = t.startFrame + int64_t(t.captured.size() / 2);
  if (t.rangeFrom >= 0) from = std::max(from, t.rangeFrom);
  if (t.rangeTo >= 0) to = std::min(to, t.rangeTo);
  int bpm, meter;
  Samples whole;
  {
    // The new samples are made under the API lock alone (every writer of the tracks holds
    // it); the mixing thread waits only for the swap.
    Lock lk(e.api);
    bpm = e.bpm;
    meter = e.meter;
    if (to > from && size_t(t.track) < e.tracks.size()) {
      std::vector<float> part(t.captured.begin() + long(from - t.startFrame) * 2, t.captured.begin() + long(to - t.startFrame) * 2);
      Samples next = OverwriteAt(e.tracks[size_t(t.track)].samples, from, part);
      if (t.track == 0) whole = next;
      AudioLock al(e.audio);
      e.tracks[size_t(t.track)].samples.swap(next);
      ResetChains(e);
      ++e.songVersion;
    }
  }
  if (whole && !whole->empty()) {
    RecognizedMelody m;
    std::atomic<bool> never{false};
    if (RecognizeMelody(*whole, bpm, meter, m, nullptr, never) == 0) {
      Lock lk(e.api);
      MelodyData md;
      md.pitches = m.pitches;
      md.lengths = m.lengths;
      md.meter = meter;
      md.tempo = bpm;
      md.key = m.key;
      md.firstBar = m.firstBar;
      md.barCount = m.barCount;
      e.melody = md;
    }
  }
  Post(t.notify, UM_RECORD_FINISHED, 0, 0);
}

// Ends a running take (from MM_Stop or when it ended by itself) and waits for the watcher.
void StopTake(Engine& e) {
  {
    AudioLock al(e.audio);
    if (e.take.active) e.take.ended = true;
  }
  e.takeEnded.notify_all();
  if (e.takeWatcher.joinable() && e.takeWatcher.get_id() != std::this_thread::get_id()) e.takeWatcher.join();
}

FxSetting* FindFx(AudioTrack& t, int index) {
  if (index == -1) return t.temporary ? &*t.temporary : nullptr;
  if (index < 0 || size_t(index) >= t.fx.size()) return nullptr;
  return &t.fx[size_t(index)];
}

void EditorResized(int width, int height, void* user) {
  auto* e = static_cast<Engine*>(user);
  Post(e->editor.form.load(), UM_VST_EDITOR_SIZE, WPARAM(width), LPARAM(height));
}

// Closes the editor's window; the edited instance stays until its state is kept or dropped.
void CloseEditorWindow(Engine& e) {
  Engine::EditorSession& s = e.editor;
  if (s.open) CloseEditor(s.handle);
  s.open = false;
  s.form = 0;
}

void DropEditor(Engine& e) {
  CloseEditorWindow(e);
  Engine::EditorSession& s = e.editor;
  std::shared_ptr<VstEffectHost> gone;
  {
    AudioLock al(e.audio);  // the playing chain lets the edited instance go first
    gone = std::move(s.fx);
    ResetChains(e);
  }
  gone.reset();
  s.instrument.reset();
  s.before.clear();
  s.handle = 0;
  s.track = -2;
  s.index = -1;
}
}  // namespace
}  // namespace am

using namespace am;

extern "C" {

int MM_GetVersion(void) { return MM_VERSION; }

int MM_InitialObjects(HWND mainWindow, const char* userDataFolder) {
  return Guard("MM_InitialObjects", MM_ERR_INIT, [&] {
    Engine& e = E();
    Lock lk(e.api);
    e.mainWindow = mainWindow;
    e.userFolder = userDataFolder ? userDataFolder : "";
    if (!e.devices.Start()) DebugTrace("No audio driver; export still works.\n");
    else if (!EnsurePlayback(e)) DebugTrace("No playback device.\n");
    e.ready = true;
    DebugTrace("Engine ready, driver %s.\n", e.devices.driver().c_str());
    return 0;
  });
}

int MM_DestroyObjects(void) {
  return Guard("MM_DestroyObjects", -1, [&] {
    Engine& e = E();
    StopTake(e);
    Lock lk(e.api);
    StopMeter(e);
    e.devices.Shutdown();  // the mixing thread ends here
    {
      AudioLock al(e.audio);
      e.song.reset();
      e.demoPlayer.reset();
      e.live.reset();
      e.songPlaying = e.demoPlaying = false;
    }
    e.composes.clear();
    DropEditor(e);
    e.vsti.clear();
    {
      AudioLock al(e.audio);
      e.chains.clear();  // effect chains may hold plug-ins
    }
    VstShutdown();
    e.ready = false;
    return 0;
  });
}

int MM_GetFontInfo(const char* path, char* name, int* melodicCount, SoundFontPreset* melodic,
                   int* drumCount, SoundFontPreset* drums) {
  return Guard("MM_GetFontInfo", -1, [&] {
    if (!path || !HasSoundFontExtension(path)) return -1;
    FontInfo info;
    if (!ReadFontInfo(path, info)) return -1;
    if (name) hm::CopyToField(name, 80, info.name);
    auto fill = [](const std::vector<PresetInfo>& list, int* count, SoundFontPreset* out) {
      int n = int(std::min<size_t>(list.size(), 128));
      if (count) *count = out ? n : int(list.size() > 128 ? 128 : list.size());
      for (int i = 0; out && i < n; ++i) {
        hm::CopyToField(out[i].name, sizeof out[i].name, list[size_t(i)].name);
        out[i].program = list[size_t(i)].program;
      }
    };
    fill(info.melodic, melodicCount, melodic);
    fill(info.drums, drumCount, drums);
    return 0;
  });
}

int MM_SetDefaultFont(int count, const char (*paths)[256]) {
  return Guard("MM_SetDefaultFont", -1, [&] {
    if (!paths || (count != 1 && count != 17)) return MM_ERR_ILLPARAM;
    FontSet set;
    for (int i = 0; i < count; ++i) {
      std::string p = hm::FieldText(paths[i], 256);
      FontInfo info;
      if (!ReadFontInfo(p, info)) {
        DebugTrace("Default font slot %d (%s) is not a sound font.\n", i, p.c_str());
        return MM_ERR_FORMAT;
      }
      set.paths.push_back(p);
    }
    Engine& e = E();
    Lock lk(e.api);
    e.defaultFont = set;
    ++e.songVersion;
    return 0;
  });
}

int MM_GetVSTInfo(const char* path, char* name, int* uniqueId, int* programCount,
                  char (*programNames)[64], int32_t* programNumbers) {
  return Guard("MM_GetVSTInfo", 0, [&] {
    if (!path) return 0;
    VstFileInfo info;
    if (!VstCheckFile(path, info)) return 0;
    KnowPluginFile(path);
    if (name) hm::CopyToField(name, 32, info.name);
    if (uniqueId) *uniqueId = info.uniqueId;
    if (programCount) {  // *programCount is the room of both lists
      int room = std::max(0, *programCount);
      std::vector<std::string> programs = VstListPrograms(path, info.kind);
      int n = std::min<int>(room, int(programs.size()));
      for (int i = 0; i < n; ++i) {
        if (programNames) hm::CopyToField(programNames[i], 64, programs[size_t(i)]);
        if (programNumbers) programNumbers[i] = i;
      }
      *programCount = n;
    }
    return info.kind == 1 ? 1 : 2;
  });
}

int MM_LoadVSTi(int instrumentId, const void* vstRecord) {
  return Guard("MM_LoadVSTi", MM_ERR_UNKNOWN, [&] {
    if (!IsVstPort(instrumentId) || instrumentId > 0xFE) return MM_ERR_ILLPARAM;
    std::string path = RecordPath(vstRecord);
    KnowPluginFile(path);
    VstFileInfo info;
    if (path.empty() || !VstCheckFile(path, info) || info.kind != 2) {
      DebugTrace("VST instrument 0x%X (%s) is not usable.\n", instrumentId, path.c_str());
      return MM_ERR_NOTAVAIL;
    }
    auto inst = std::make_shared<VstInstrument>();
    if (!inst->Open(path, {})) return MM_ERR_INIT;
    Engine& e = E();
    Lock lk(e.api);
    e.vsti[instrumentId] = Engine::LoadedVsti{path, inst, {}};
    ++e.songVersion;
    return 0;
  });
}

int MM_GetVSTiPrograms(int instrumentId, uint8_t* channelPerProgram, char (*names)[64]) {
  Engine& e = E();
  Lock lk(e.api);
  auto it = e.vsti.find(instrumentId);
  if (it == e.vsti.end() || !it->second.reference) return 0;
  return it->second.reference->Programs(channelPerProgram, names);
}

int MM_HandleVSTiPreset(int instrumentId, int* size, uint8_t* buf, int mode) {
  return Guard("MM_HandleVSTiPreset", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    Lock lk(e.api);
    auto it = e.vsti.find(instrumentId);
    if (!size) return MM_ERR_ILLPARAM;
    if (it == e.vsti.end() || !it->second.reference) {
      if (mode == 0) *size = 0;
      return MM_ERR_NOTAVAIL;
    }
    if (mode == 0) {
      std::vector<uint8_t> state = it->second.reference->State();
      if (state.empty() || !buf || *size < int(state.size())) {  // bounded by the caller's room
        *size = 0;
        return state.empty() ? MM_ERR_NOTAVAIL : MM_ERR_MEM;
      }
      std::memcpy(buf, state.data(), state.size());
      *size = int(state.size());
      return 0;
    }
    if (!buf || *size <= 0 || *size > 100000000) return MM_ERR_ILLPARAM;
    std::vector<uint8_t> state(buf, buf + *size);
    it->second.state = state;
    it->second.reference->SetState(state);
    ++e.songVersion;
    return 0;
  });
}

int MM_LoadMidiMelody(HWND progress, const char* path) {
  return Guard("MM_LoadMidiMelody", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    Lock lk(e.api);
    e.cancel = false;
    if (!path) return MM_ERR_ILLPARAM;
    JobReport job{progress};
    job.Range(0, 100);
    job.Progress(0);
    hm::ModuleHandle m = hm::LoadModule("Midiforge.dll");
    if (!m) { DebugTrace("Midiforge does not load.\n"); return MM_ERR_INIT; }
    int (*load)(const uint8_t*, int, int*, int*) = nullptr;
    int (*notes)(int*, int*, int*) = nullptr;
    int (*release)() = nullptr;
    if (!hm::Bind(m, "SM_LoadMelody", load) || !hm::Bind(m, "SM_GetMelodyNotes", notes) ||
        !hm::Bind(m, "SM_ReleaseFiles", release)) {
      hm::FreeModule(m);
      return MM_ERR_INIT;
    }
    int meter = 0, tempo = 120;
    int r = load(reinterpret_cast<const uint8_t*>(path), 0, &meter, &tempo);
    std::vector<int> p, l;
    if (r == 0) {
      for (int room = 4096; room <= (1 << 22); room *= 4) {
        p.assign(size_t(room), 0);
        l.assign(size_t(room), 0);
        int count = room;
        r = notes(p.data(), l.data(), &count);
        if (r == 0) { p.resize(size_t(count)); l.resize(size_t(count)); break; }
        if (r != int(0x81000003)) break;
      }
    }
    release();
    hm::FreeModule(m);
    if (r != 0) return r;
    if (e.cancel) return MM_ERR_CANCELED;
    MelodyData md;
    md.meter = meter == 4 ? e.meter : meter;
    md.tempo = tempo;
    for (size_t i = 0; i < p.size(); ++i) {
      int len = l[i];
      uint8_t pitch = p[i] < 0 || p[i] > 127 ? 0x80 : uint8_t(p[i]);
      while (len > 0) {  // a length past 16 bits becomes tied pieces
        int piece = std::min(len, 0xFFFF);
        md.pitches.push_back(pitch);
        md.lengths.push_back(uint16_t(piece));
        len -= piece;
      }
    }
    e.melody = md;
    job.Progress(100);
    return 0;
  });
}

int MM_LoadCompose(int group, const void* data, int length, int port, const void* instrumentRecord) {
  return Guard("MM_LoadCompose", MM_ERR_UNKNOWN, [&] {
    if (!data || length <= 0 || port < 0 || port > 0xFF) return MM_ERR_ILLPARAM;
    auto seq = std::make_shared<Sequence>();
    std::string why;
    if (!ParseSmf(static_cast<const uint8_t*>(data), size_t(length), *seq, why)) {
      DebugTrace("Compose data of group %d refused: %s\n", group, why.c_str());
      return MM_ERR_FORMAT;
    }
    Engine& e = E();
    Lock lk(e.api);
    Composed c{group, port, std::string(), seq};
    if (IsVstPort(port) && e.vsti.find(port) == e.vsti.end()) {
      DebugTrace("Group %d: VST instrument 0x%X is not loaded.\n", group, port);
      return MM_ERR_NOTAVAIL;
    }
    if (port < 0x80) {
      c.fontPath = RecordPath(instrumentRecord);
      if (!c.fontPath.empty()) e.portFonts[port] = c.fontPath;
    }
    if (!IsVstPort(port) && FontsFor(e, port, c.fontPath).empty()) {
      DebugTrace("Group %d: no sound font for port %d.\n", group, port);
      return MM_ERR_NOTAVAIL;
    }
    auto it = std::find_if(e.composes.begin(), e.composes.end(), [&](const Composed& x) { return x.group == group; });
    if (it != e.composes.end()) *it = c;
    else if (e.composes.size() >= 16) return MM_ERR_MEM;
    else e.composes.push_back(c);
    ++e.songVersion;
    return 0;
  });
}

int MM_FreeComposes(void) {
  Engine& e = E();
  Lock lk(e.api);
  {
    AudioLock al(e.audio);
    e.songPlaying = false;
    e.song.reset();
  }
  e.composes.clear();
  ++e.songVersion;
  return 0;
}

int MM_LoadPrebeat(const uint8_t* data, uint32_t size) {
  Engine& e = E();
  Lock lk(e.api);
  if (!data || size == 0) { e.prebeat.clear(); return 0; }
  Sequence s;
  std::string why;
  if (!ParseSmf(data, size, s, why)) { DebugTrace("Count-in refused: %s\n", why.c_str()); return MM_ERR_FORMAT; }
  e.prebeat.assign(data, data + size);
  return 0;
}

int MM_Play(HWND notify, double startBars, int flags) {
  return Guard("MM_Play", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    Lock lk(e.api);
    int solo = -1;
    if ((flags & MM_PLAY_AUDIO_TRACK_ONLY) != 0) {
      solo = flags & 0xFF;
      AudioLock al(e.audio);
      if (size_t(solo) >= e.tracks.size()) return MM_ERR_ILLPARAM;
    }
    if (!EnsurePlayback(e)) return MM_ERR_DRIVER;
    bool metronome = (flags & MM_PLAY_METRONOME) != 0 && !(flags & (MM_PLAY_SONG | MM_PLAY_SELECTION));
    PlayerSetup setup;
    if (metronome) {
      StreamSpec sp;
      sp.group = -3;
      sp.seq = Metronome(e.meter);
      sp.fonts = e.defaultFont;
      if (sp.fonts.empty()) return MM_ERR_NOTAVAIL;
      setup.bpm = e.bpm;
      setup.streams.push_back(sp);
      setup.endTick = sp.seq->lastTick + kTicksPerQuarter;
    } else {
      setup = SongSetup(e);
    }
    double startTick = std::max(0.0, startBars) * TicksPerBar(e.meter);
    bool reuse;
    {
      AudioLock al(e.audio);
      reuse = !metronome && e.song && e.songPlayerVersion == e.songVersion && e.song->bpm() == e.bpm;
      e.soloTrack = solo;
      ResetChains(e);
      if (reuse) {
        e.song->Seek(startTick);
        e.songNotify = notify ? notify : e.mainWindow;
        e.songPlaying = true;
      }
    }
    if (reuse) return 0;
    auto p = std::make_unique<Player>();
    std::string why;
    if (!p->Open(setup, why)) { DebugTrace("Playback does not start: %s\n", why.c_str()); return MM_ERR_INIT; }
    p->Seek(startTick);
    AudioLock al(e.audio);
    e.song = std::move(p);
    e.songPlayerVersion = metronome ? 0 : e.songVersion;
    e.songNotify = notify ? notify : e.mainWindow;
    e.songPlaying = true;
    return 0;
  });
}

int MM_Stop(void) {
  Engine& e = E();
  StopTake(e);
  Lock lk(e.api);
  StopMeter(e);
  AudioLock al(e.audio);
  e.songPlaying = false;
  e.demoPlaying = false;
  if (e.song) e.song->AllNotesOff();
  if (e.demoPlayer) e.demoPlayer->AllNotesOff();
  return 0;
}

int MM_CheckIODevice(int* playDevice, const char* playName, int* recordDevice, const char* recordName) {
  return Guard("MM_CheckIODevice", 0, [&] {
    Engine& e = E();
    Lock lk(e.api);
    e.devices.Start();
    auto find = [&](bool capture, const char* name, int* id) {
      std::string n = name ? name : "";
      if (n.empty() || n == "Default") { if (id) *id = -1; return true; }
      for (const DeviceEntry& d : e.devices.List(capture)) {
        if (d.name == n) { if (id) *id = int(d.id); return true; }
      }
      return false;
    };
    int r = 0;
    if (find(false, playName, playDevice)) r |= 1;
    if (find(true, recordName, recordDevice)) r |= 0x100;
    return r;
  });
}

int MM_SetIODevice(int* playDevice, int* playOutput, int* recordDevice, int* recordInput) {
  return Guard("MM_SetIODevice", (MM_ERR_UNKNOWN & 0xFFFF) << 16, [&] {
    Engine& e = E();
    Lock lk(e.api);
    e.devices.Start();
    int playCode = 0, recCode = 0;
    if (playDevice) {
      int want = *playDevice < 0 ? 0 : *playDevice;
      size_t count = e.devices.List(false).size();
      if (size_t(want) >= count) { playCode = MM_ERR_DEVICE; *playDevice = -1; want = 0; }
      if (uint32_t(want) != e.playDevice || !e.devices.playbackOpen()) {
        e.playDevice = uint32_t(want);
        int r = e.devices.OpenPlayback(e.playDevice, Mix, &e);
        if (r != 0 && want != 0) {  // back to the default device, and say so
          e.playDevice = 0;
          *playDevice = -1;
          r = e.devices.OpenPlayback(0, Mix, &e);
          if (playCode == 0) playCode = MM_ERR_DEVICE;
        }
        if (r != 0) playCode = r;
      }
    }
    if (playOutput && *playOutput > 0) { playCode = playCode ? playCode : MM_ERR_NOTAVAIL; *playOutput = 0; }
    if (recordDevice) {
      int want = *recordDevice < 0 ? 0 : *recordDevice;
      if (size_t(want) >= e.devices.List(true).size()) { recCode = MM_ERR_DEVICE; *recordDevice = -1; want = 0; }
      e.recordDevice = uint32_t(want);
    }
    if (recordInput && *recordInput > 0) { recCode = recCode ? recCode : MM_ERR_NOTAVAIL; *recordInput = 0; }
    return (playCode << 16) | recCode;
  });
}

static int FillDevices(bool capture, int max, tagDeviceInfo* out) {
  if (max <= 0 || !out) return 0;
  Engine& e = E();
  Lock lk(e.api);
  e.devices.Start();
  auto list = e.devices.List(capture);
  int n = int(std::min<size_t>(list.size(), size_t(max)));
  for (int i = 0; i < n; ++i) {
    std::memset(&out[i], 0, sizeof out[i]);
    out[i].id = list[size_t(i)].id;
    hm::CopyToField(out[i].name, sizeof out[i].name, list[size_t(i)].name);
    out[i].flags = MM_DEVICE_ENABLED | (list[size_t(i)].isDefault ? MM_DEVICE_DEFAULT : 0);
  }
  return n;
}

static int FillChannels(const char* const* names, int count, int max, AudioChannelInfo* out) {
  if (max <= 0 || !out) return 0;
  int n = std::min(count, max);
  for (int i = 0; i < n; ++i) hm::CopyToField(out[i].name, sizeof out[i].name, names[i]);
  return n;
}

int MM_GetPlaybackDeviceInfo(int max, tagDeviceInfo* devices) {
  return Guard("MM_GetPlaybackDeviceInfo", 0, [&] { return FillDevices(false, max, devices); });
}

int MM_GetPlaybackOutputInfo(int max, AudioChannelInfo* channels) {
  static const char* const names[] = {"1 + 2"};
  return FillChannels(names, 1, max, channels);
}

int MM_GetRecordDeviceInfo(int max, tagDeviceInfo* devices) {
  return Guard("MM_GetRecordDeviceInfo", 0, [&] { return FillDevices(true, max, devices); });
}

int MM_GetRecordInputInfo(int max, AudioChannelInfo* channels) {
  static const char* const names[] = {"1 + 2"};
  return FillChannels(names, 1, max, channels);
}

int MM_RecordTest(HWND dialog) {
  return Guard("MM_RecordTest", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    Lock lk(e.api);
    StopMeter(e);
    // The input: the WAVE file of the record setting, else the record device.
    const char* setting = std::getenv("HARMORA_RECORD_WAVE");
    if (setting && *setting) {
      auto file = std::make_shared<std::vector<float>>();
      std::string why;
      if (!DecodeAudioFile(setting, *file, why)) {
        DebugTrace("Record file %s: %s\n", setting, why.c_str());
        return MM_ERR_FILEOPEN;
      }
      if (!EnsurePlayback(e)) return MM_ERR_DRIVER;
      AudioLock al(e.audio);
      e.testFile = file;
      e.testPos = 0;
      e.testing = true;
    } else {
      int r = e.devices.OpenCapture(e.recordDevice, Capture, &e);
      if (r != 0) return r;
      AudioLock al(e.audio);
      e.testing = true;
    }
    e.meterRun = true;
    e.meterThread = std::thread([&e, dialog] {
      int last = -1;
      while (e.meterRun) {
        uint32_t level = e.inputLevel.load();
        float peak = std::max(MM_LEVEL_UPPER(level), MM_LEVEL_LOWER(level)) / 32767.0f;
        int vol = e.recordVolume.load();
        if (e.autoAdjust) {  // aim the peaks between a quarter and three quarters
          if (peak > 0.75f && vol > 0) vol = std::max(0, vol - 5);
          else if (peak > 0.0f && peak < 0.25f && vol < 100) vol = std::min(100, vol + 1);
          e.recordVolume = vol;
          e.volRecord = vol / 100.0f;
        }
        if (vol != last) { PostMessageA(dialog, UM_RECORD_VOLUME, WPARAM(vol), 0); last = vol; }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    return 0;
  });
}

int MM_SetRecordAutoAdjust(int on) {
  E().autoAdjust = on != 0;
  return 0;
}

int MM_SetRecordMoniter(int on) {
  Engine& e = E();
  AudioLock al(e.audio);
  e.monitor = on != 0;
  if (!e.monitor) e.monitorQueue.clear();
  return 0;
}

int MM_GetMidiInBuffer(uint8_t* buffer, int size) {
  Engine& e = E();
  Lock lk(e.api);
  if (!buffer || size <= 0) return int(e.midiIn.size());
  int n = int(std::min<size_t>(e.midiIn.size(), size_t(size)));
  std::memcpy(buffer, e.midiIn.data(), size_t(n));
  e.midiIn.erase(e.midiIn.begin(), e.midiIn.begin() + n);
  return n;
}

int MM_SetMidiInBuffer(const uint8_t* buffer, int size) {
  return Guard("MM_SetMidiInBuffer", -1, [&] {
    if (!buffer || size <= 0) return 0;
    Engine& e = E();
    Lock lk(e.api);
    const size_t cap = 65536;
    size_t keep = std::min<size_t>(size_t(size), cap);
    e.midiIn.insert(e.midiIn.end(), buffer, buffer + keep);
    if (e.midiIn.size() > cap) e.midiIn.erase(e.midiIn.begin(), e.midiIn.end() - cap);
    AudioLock al(e.audio);
    if (!e.live) return 0;
    uint8_t status = 0;
    for (int i = 0; i < size;) {  // channel messages go to the live stream
      uint8_t b = buffer[i];
      if (b >= 0xF0) { ++i; status = 0; continue; }
      if (b & 0x80) { status = b; ++i; }
      if (!status) { ++i; continue; }
      int need = ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 1 : 2;
      if (i + need > size) break;
      e.live->Send(0, status, buffer[i], need == 2 ? buffer[i + 1] : 0);
      i += need;
    }
    return 0;
  });
}

int MM_ShowAsioPanel(void) { return MM_ERR_NOTAVAIL; }   // no ASIO on this system
int MM_RestartAsioDevice(void) { return MM_ERR_NOTAVAIL; }

// The imported take becomes the first audio track, and its melody the song's melody.
int MM_LoadAudio(HWND progress, const char* path, int kind, int meter, int tempo) {
  return Guard("MM_LoadAudio", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    e.cancel = false;
    if (!path || meter < 0 || meter > 3 || tempo < 20 || tempo > 400) return MM_ERR_ILLPARAM;
    JobReport job{progress};
    job.Range(0, 30);
    job.Progress(0);
    std::vector<float> data;
    std::string why;
    if (!DecodeAudioFile(path, data, why)) {
      DebugTrace("Audio file %s: %s\n", path, why.c_str());
      return MM_ERR_FORMAT;
    }
    job.Progress(100);
    job.Range(30, 100);
    RecognizedMelody m;
    int r = RecognizeMelody(data, tempo, meter, m, [&](int p) { job.Progress(p); }, e.cancel);
    if (r != 0) return r;
    Lock lk(e.api);
    {
      AudioLock al(e.audio);
      e.tracks[0].samples = std::make_shared<const std::vector<float>>(std::move(data));
      ResetChains(e);
    }
    MelodyData md;
    md.pitches = m.pitches;
    md.lengths = m.lengths;
    md.meter = meter;
    md.tempo = tempo;
    md.key = m.key;
    md.firstBar = m.firstBar;
    md.barCount = m.barCount;
    e.melody = md;
    ++e.songVersion;
    return 0;
  });
}

int MM_GetMelodyInfo(int* meter, int* tempo) {
  Engine& e = E();
  Lock lk(e.api);
  if (meter) *meter = e.melody.meter;
  if (tempo) *tempo = e.melody.tempo;
  return e.melody.pitches.empty() ? -1 : 0;
}

int MM_GetMelodyBars(int* firstBar, int* barCount) {
  Engine& e = E();
  Lock lk(e.api);
  if (e.melody.barCount >= 0) {
    if (firstBar) *firstBar = e.melody.firstBar;
    if (barCount) *barCount = e.melody.barCount;
    return e.melody.barCount;
  }
  uint32_t bar = TicksPerBar(e.melody.meter);
  uint64_t t = 0, first = UINT64_MAX, last = 0;
  for (size_t i = 0; i < e.melody.pitches.size(); ++i) {
    if (e.melody.pitches[i] != 0x80) {
      first = std::min(first, t);
      last = t + e.melody.lengths[i];
    }
    t += e.melody.lengths[i];
  }
  int f = first == UINT64_MAX ? 0 : int(first / bar);
  int n = first == UINT64_MAX ? 0 : int((last + bar - 1) / bar) - f;
  if (firstBar) *firstBar = f;
  if (barCount) *barCount = n;
  return n;
}

int MM_GetMelodyNotes(uint8_t* pitches, uint16_t* lengths, int* key) {
  Engine& e = E();
  Lock lk(e.api);
  int n = int(e.melody.pitches.size());
  if (key && e.melody.key >= 0) *key = e.melody.key;
  if (pitches && n > 0) std::memcpy(pitches, e.melody.pitches.data(), size_t(n));
  if (lengths && n > 0) std::memcpy(lengths, e.melody.lengths.data(), size_t(n) * 2);
  return n;
}

int MM_CreateRealTimeMIDIStream(int kind) {
  return Guard("MM_CreateRealTimeMIDIStream", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    Lock lk(e.api);
    if (e.defaultFont.empty()) return MM_ERR_NOTAVAIL;
    if (!EnsurePlayback(e)) return MM_ERR_DRIVER;
    PlayerSetup s;
    StreamSpec sp;
    sp.group = -2;
    sp.fonts = e.defaultFont;
    s.streams.push_back(sp);
    auto p = std::make_unique<Player>();
    std::string why;
    if (!p->Open(s, why)) { DebugTrace("Live stream: %s\n", why.c_str()); return MM_ERR_INIT; }
    AudioLock al(e.audio);
    e.live = std::move(p);
    e.liveChannel = kind == 1 ? 9 : 0;
    return 0;
  });
}

int MM_FreeRealTimeMIDIStream(void) {
  Engine& e = E();
  Lock lk(e.api);
  AudioLock al(e.audio);
  e.live.reset();
  return 0;
}

int MM_RealTimeMIDINoteOn(int note) {
  Engine& e = E();
  AudioLock al(e.audio);
  if (!e.live || note < 0 || note > 127) return -1;
  e.live->Send(0, uint8_t(0x90 | e.liveChannel), uint8_t(note), 100);
  return 0;
}

int MM_RealTimeMIDINoteOff(int note) {
  Engine& e = E();
  AudioLock al(e.audio);
  if (!e.live || note < 0 || note > 127) return -1;
  e.live->Send(0, uint8_t(0x80 | e.liveChannel), uint8_t(note), 0);
  return 0;
}

int MM_LoadDemo(const uint8_t* data, uint32_t size) {
  return Guard("MM_LoadDemo", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    Lock lk(e.api);
    {
      AudioLock al(e.audio);
      e.demoPlaying = false;
      e.demoPlayer.reset();
    }
    e.demo.reset();
    if (!data || size == 0) return 0;
    auto seq = std::make_shared<Sequence>();
    std::string why;
    if (!ParseSmf(data, size, *seq, why)) { DebugTrace("Audition data refused: %s\n", why.c_str()); return MM_ERR_FORMAT; }
    e.demo = seq;
    return 0;
  });
}

int MM_PlayDemo(HWND notify, double startBars, int channel, int program, int instrumentId,
                const void* instrumentRecord) {
  return Guard("MM_PlayDemo", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    Lock lk(e.api);
    if (!e.demo) return MM_ERR_NOTAVAIL;
    if (!EnsurePlayback(e)) return MM_ERR_DRIVER;
    int port = instrumentId & 0xFF;
    if (instrumentId < 0) port = 0xFF;
    std::string path = port < 0x80 ? RecordPath(instrumentRecord) : std::string();
    PlayerSetup s;
    s.bpm = e.bpm;
    StreamSpec sp;
    sp.group = -1;
    sp.seq = e.demo;
    if (IsVstPort(port)) {
      if (!VstFor(e, port, sp)) return MM_ERR_NOTAVAIL;
    } else {
      sp.fonts = FontsFor(e, port, path);
      if (sp.fonts.empty()) return MM_ERR_NOTAVAIL;
    }
    sp.forceProgram = program >= 0 && program < 128 ? program : -1;
    sp.forceChannel = channel >= 0 && channel < 16 ? channel : -1;
    s.streams.push_back(sp);
    auto h = e.holds.find(-1);
    if (h != e.holds.end()) s.holds[-1] = h->second;
    s.endTick = RoundUpToBar(e.demo->lastTick + 1, e.meter);
    auto p = std::make_unique<Player>();
    std::string why;
    if (!p->Open(s, why)) { DebugTrace("Audition does not start: %s\n", why.c_str()); return MM_ERR_INIT; }
    p->Seek(std::max(0.0, startBars) * TicksPerBar(e.meter));
    AudioLock al(e.audio);
    e.demoPlayer = std::move(p);
    e.demoNotify = notify;
    e.demoPlaying = true;
    return 0;
  });
}

int MM_ChangeDemoParam(int channel, int unused) {
  Engine& e = E();
  AudioLock al(e.audio);
  if (!e.demoPlayer || channel < 0 || channel > 15) return -1;
  e.demoPlayer->SetForceChannel(0, channel);
  return 0;
}

int MM_SetTempo(int bpm) {
  Engine& e = E();
  Lock lk(e.api);
  if (bpm < 20 || bpm > 400) return MM_ERR_ILLPARAM;
  if (bpm != e.bpm) { e.bpm = bpm; ++e.songVersion; }
  return 0;
}

int MM_SetTimeSignature(int meterIndex) {
  Engine& e = E();
  Lock lk(e.api);
  if (meterIndex < 0 || meterIndex > 3) return MM_ERR_ILLPARAM;
  if (meterIndex != e.meter) { e.meter = meterIndex; ++e.songVersion; }
  return 0;
}

int MM_GetAudioVolume(int track, double positionBars) {
  Engine& e = E();
  Lock lk(e.api);
  AudioLock al(e.audio);
  if (track < 0 || size_t(track) >= e.tracks.size()) return 0;
  int64_t from = BarsToFrames(positionBars, e.bpm, e.meter);
  int64_t to = BarsToFrames(positionBars + 1.0 / 120, e.bpm, e.meter);
  return int(LevelOf(e.tracks[size_t(track)], from, std::max(to, from + 1)));
}

int MM_GetStreamVolume(int stream) {
  Engine& e = E();
  auto pct = [](float v) { return int(std::lround(v * 100)); };
  switch (stream) {
    case MM_STREAM_PLAYBACK: return pct(e.volPlayback);
    case MM_STREAM_RECORD: return e.recording ? int(e.inputLevel.load()) : pct(e.volRecord);
    case MM_STREAM_ACCOMPANIMENT: return pct(e.volAccompaniment);
    case MM_STREAM_LEVEL: return int(e.recording ? e.inputLevel.load() : e.outputLevel.load());
    case MM_STREAM_INPUT_LEVEL: return int(e.inputLevel.load());
    case MM_STREAM_OUTPUT_LEVEL: return int(e.outputLevel.load());
  }
  if (stream >= MM_STREAM_AUDIO_TRACK) {
    AudioLock al(e.audio);
    size_t n = size_t(stream - MM_STREAM_AUDIO_TRACK);
    if (n < e.tracks.size()) return pct(e.tracks[n].stream);
  }
  return -1;
}

int MM_SetStreamVolume(int stream, float volume) {
  Engine& e = E();
  if (!std::isfinite(volume)) return MM_ERR_ILLPARAM;
  float v = std::clamp(volume, 0.0f, 1.0f);
  switch (stream) {
    case MM_STREAM_PLAYBACK: e.volPlayback = v; return 0;
    case MM_STREAM_RECORD: e.volRecord = v; e.recordVolume = int(std::lround(v * 100)); return 0;
    case MM_STREAM_ACCOMPANIMENT: e.volAccompaniment = v; return 0;
  }
  if (stream >= MM_STREAM_AUDIO_TRACK) {
    AudioLock al(e.audio);
    size_t n = size_t(stream - MM_STREAM_AUDIO_TRACK);
    if (n < e.tracks.size()) { e.tracks[n].stream = v; return 0; }
  }
  return -1;
}

double MM_GetLatency(int stream) {
  Engine& e = E();
  Lock lk(e.api);
  return stream == MM_STREAM_RECORD ? e.devices.CaptureLatencyMs() : e.devices.PlaybackLatencyMs();
}

int MM_Save(HWND progress, int selection, const char* path, int fileKind) {
  JobReport job{progress};
  return job.Finish(Guard("MM_Save", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    e.cancel = false;
    if (!path || !*path) return MM_ERR_ILLPARAM;
    int kind = fileKind & 0xFF;
    int track = selection & 0xFF;
    bool accompaniment = (selection & MM_SELECT_ACCOMPANIMENT) || !(selection & MM_SELECT_RECORDINGS);
    // Everything the export reads of the song is copied here, before any rendering.
    bool recordings = (selection & MM_SELECT_RECORDINGS) || !(selection & MM_SELECT_ACCOMPANIMENT);
    PlayerSetup setup;
    std::vector<Composed> composes;
    std::vector<AudioTrack> tracks;
    int bpm, meter;
    float gain;
    {
      Lock lk(e.api);
      AudioLock al(e.audio);
      if (track > 0) {  // one audio track alone
        if (size_t(track) > e.tracks.size()) return MM_ERR_NOTAVAIL;
        auto keep = e.tracks[size_t(track - 1)];
        std::swap(tracks, e.tracks);
        e.tracks = {keep};
        setup = SongSetup(e);
        std::swap(tracks, e.tracks);
        setup.streams.clear();
        accompaniment = false;
      } else {
        setup = SongSetup(e);
        if (recordings) tracks = e.tracks;
        if (!accompaniment) setup.streams.clear();
      }
      composes = e.composes;
      bpm = e.bpm;
      meter = e.meter;
      gain = e.volAccompaniment;
    }
    if (kind == 0 || kind == MM_FILE_MIDI) {
      if (!accompaniment) return MM_ERR_NOTAVAIL;
      int key = kind == 0 ? (fileKind >> 8) & 0xFF : -1;
      job.Range(0, 100);
      int r = ExportSongMidi(e, composes, bpm, meter, key, path);
      if (r == 0) job.Progress(100);
      return r;
    }
    if (kind != MM_FILE_MP3 && kind != MM_FILE_WAVE) return MM_ERR_ILLPARAM;
    return RenderToFile(setup, gain, tracks, path, kind, job);
  }));
}

int MM_SaveMidi(HWND progress, const uint8_t* data, int length, int port, const char* path, int fileKind) {
  JobReport job{progress};
  int r = Guard("MM_SaveMidi", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    e.cancel = false;
    if (!data || length <= 0 || !path || !*path) return MM_ERR_ILLPARAM;
    auto seq = std::make_shared<Sequence>();
    std::string why;
    if (!ParseSmf(data, size_t(length), *seq, why)) {
      DebugTrace("MIDI data refused: %s\n", why.c_str());
      return MM_ERR_FORMAT;
    }
    PlayerSetup setup;
    int bpm, meter;
    {
      Lock lk(e.api);
      bpm = e.bpm;
      meter = e.meter;
      if (fileKind != MM_FILE_MIDI) {
        int p = port < 0 ? 0xFF : port & 0xFF;
        StreamSpec sp;
        sp.group = -4;
        sp.seq = seq;
        if (IsVstPort(p)) {
          if (!VstFor(e, p, sp)) return MM_ERR_NOTAVAIL;
        } else {
          sp.fonts = FontsFor(e, p, std::string());
          if (sp.fonts.empty()) return MM_ERR_NOTAVAIL;
        }
        setup.streams.push_back(sp);
        setup.bpm = bpm;
        setup.endTick = seq->events.empty() ? 0 : RoundUpToBar(seq->lastTick + 1, meter);
      }
    }
    if (fileKind == MM_FILE_MIDI) {
      if (length >= 4 && std::memcmp(data, "MThd", 4) == 0)
        return WriteBytes(path, std::vector<uint8_t>(data, data + length));
      std::vector<std::vector<uint8_t>> bodies{ConductorTrack(bpm, meter, -1)};
      for (auto& c : seq->chunks) bodies.push_back(c);
      return WriteBytes(path, BuildSmf(bodies));
    }
    if (fileKind != MM_FILE_MP3 && fileKind != MM_FILE_WAVE) return MM_ERR_ILLPARAM;
    return RenderToFile(setup, 1.0f, {}, path, fileKind, job);
  });
  return progress ? job.Finish(r) : r;
}

int MM_UserCanceled(void) {
  E().cancel = true;
  return 0;
}

}  // extern "C"

namespace {

// The project's instruments: a loaded one of the same plug-in takes its state; one not loaded
// is loaded from its file when that is still the same plug-in.
void RestoreInstruments(Engine& e, const std::vector<InstrumentState>& list) {
  for (const InstrumentState& is : list) {
    auto it = e.vsti.find(is.id);
    if (it != e.vsti.end() && it->second.reference && it->second.path == is.state.path &&
        FileUniqueId(is.state.path) != is.state.uniqueId) {
      DebugTrace("VST instrument 0x%X is another plug-in now.\n", is.id);
      continue;
    }
    if (it == e.vsti.end() || !it->second.reference || it->second.path != is.state.path) {
      if (!IsKnownPluginFile(is.state.path)) {
        DebugTrace("VST instrument 0x%X (%s) of the project is not a scanned plug-in.\n", is.id,
                   is.state.path.c_str());
        continue;
      }
      VstFileInfo info;
      auto inst = std::make_shared<VstInstrument>();
      if (!VstCheckFile(is.state.path, info) || info.kind != 2 || FileUniqueId(is.state.path) != is.state.uniqueId ||
          !inst->Open(is.state.path, {})) {
        DebugTrace("VST instrument 0x%X (%s) of the project is not here.\n", is.id, is.state.path.c_str());
        continue;
      }
      it = e.vsti.insert_or_assign(is.id, Engine::LoadedVsti{is.state.path, inst, {}}).first;
    }
    if (!ApplyState(it->second.reference->handle(), is.state)) {
      DebugTrace("VST instrument 0x%X refused the project's state.\n", is.id);
      continue;
    }
    it->second.state = it->second.reference->State();
    ++e.songVersion;
  }
}

}  // namespace

extern "C" {

int MM_SaveProject(int saveKind, HWND progress, const char* path) {
  return Guard("MM_SaveProject", -1, [&] {
    if (!path) return -1;
    Engine& e = E();
    std::vector<AudioTrack> tracks;
    std::vector<InstrumentState> instruments;
    {
      Lock lk(e.api);
      {
        AudioLock al(e.audio);
        tracks = e.tracks;
      }
      for (auto& [id, v] : e.vsti) {
        if (!v.reference) continue;
        InstrumentState is{id, CaptureState(v.reference->handle())};
        is.state.path = v.path;
        is.state.uniqueId = FileUniqueId(v.path);
        instruments.push_back(std::move(is));
      }
    }
    // The plug-in effects' whole state, outside the audio lock: each opens on its own.
    for (AudioTrack& t : tracks)
      for (FxSetting& fx : t.fx)
        if (fx.kind >= 0x10000 && !CaptureFxState(fx)) DebugTrace("VST effect %s keeps its last state.\n", fx.vstPath.c_str());
    int64_t added = AppendProjectPart(path, tracks, instruments);
    if (added < 0 || added > INT32_MAX) {
      DebugTrace("Engine part of %s not written.\n", path);
      return -1;
    }
    // The recognised melody's own block follows the engine's part.
    added += SaveMelodyBlock(path);
    return int(std::min<int64_t>(added, INT32_MAX));
  });
}

int MM_LoadProject(int saveKind, HWND progress, const char* path, int offset, uint32_t version) {
  return Guard("MM_LoadProject", -1, [&] {
    if (!path) return -1;
    Engine& e = E();
    std::vector<AudioTrack> tracks;
    std::vector<InstrumentState> instruments;
    std::string why;
    int64_t length = 0;
    if (!ReadProjectPart(path, offset, tracks, why, &length, &instruments)) {
      // A file without our part (older files, or one saved without audio) opens with empty tracks.
      DebugTrace("Engine part of %s at %d not read: %s\n", path, offset, why.c_str());
      return -1;
    }
    for (AudioTrack& t : tracks) {
      for (FxSetting& fx : t.fx) {
        if (fx.kind < 0x10000 || IsKnownPluginFile(fx.vstPath)) continue;
        // Kept with its state, so saving again loses nothing, but silent and never opened.
        fx.untrusted = true;
        DebugTrace("VST effect %s of the project is not a scanned plug-in.\n", fx.vstPath.c_str());
      }
    }
    Lock lk(e.api);
    RestoreInstruments(e, instruments);
    AudioLock al(e.audio);
    e.tracks = std::move(tracks);
    if (e.tracks.empty()) e.tracks.emplace_back();
    ResetChains(e);
    e.undo.clear();
    e.undoCursor = 0;
    ++e.songVersion;
    RecognizedMelody m;
    if (LoadMelodyBlock(path, offset + length, version, m) && !m.pitches.empty()) {
      MelodyData md;
      md.pitches = m.pitches;
      md.lengths = m.lengths;
      md.meter = e.meter;
      md.tempo = e.bpm;
      md.key = m.key;
      md.firstBar = m.firstBar;
      md.barCount = m.barCount;
      e.melody = md;
    }
    return 0;
  });
}

int MM_ResetProject(void) {
  Engine& e = E();
  StopTake(e);
  Lock lk(e.api);
  StopMeter(e);
  {
    AudioLock al(e.audio);
    e.songPlaying = e.demoPlaying = false;
    e.song.reset();
    e.demoPlayer.reset();
  }
  e.composes.clear();
  DropEditor(e);
  e.params.clear();
  e.holds.clear();
  e.prebeat.clear();
  e.demo.reset();
  e.melody = MelodyData();
  ClearMelodyBlock();
  {
    AudioLock al(e.audio);
    e.tracks = std::vector<AudioTrack>(1);
    ResetChains(e);
    e.soloTrack = -1;
    e.undo.clear();
    e.undoCursor = 0;
    e.undoOpen = false;
  }
  ++e.songVersion;
  return 0;
}

int MM_ActiveAPR(int on) {
  E().apr = on != 0;
  return 0;
}

int MM_SetTrackEvent(int type, int firstBar, int endBar, int channel, int value, int group) {
  Engine& e = E();
  Lock lk(e.api);
  if (type != 12 || channel < 0 || channel > 15 || value < 0 || value > 127 || firstBar < 0 || endBar <= firstBar)
    return MM_ERR_ILLPARAM;
  uint32_t bar = TicksPerBar(e.meter);
  VolumeHold h{uint32_t(firstBar) * bar, uint32_t(endBar) * bar, uint8_t(channel), uint8_t(value)};
  auto& list = e.holds[group];
  // A new hold replaces the parts of older ones it covers.
  std::vector<VolumeHold> kept;
  for (const VolumeHold& o : list) {
    if (o.channel != h.channel || o.end <= h.start || o.start >= h.end) { kept.push_back(o); continue; }
    if (o.start < h.start) kept.push_back({o.start, h.start, o.channel, o.value});
    if (o.end > h.end) kept.push_back({h.end, o.end, o.channel, o.value});
  }
  kept.push_back(h);
  list = kept;
  if (group != -1) ++e.songVersion;
  return 0;
}

// Opens a plug-in's editor inside `host` (an X11 window): track -1 for the instrument with id
// `index`, else the effect at `index` of the track's chain (-1 its temporary effect). All
// windows zero closes it. Width and height both -1: no editor; both 0: the editor sizes itself.
int MM_ShowVSTEditor(HWND form, HWND host, int* width, int* height, int track, int index, const void* vstRecord) {
  return Guard("MM_ShowVSTEditor", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    Lock lk(e.api);
    if (!form && !host) {
      CloseEditorWindow(e);
      return 0;
    }
    if (width) *width = -1;
    if (height) *height = -1;
    CloseEditorWindow(e);
    DropEditor(e);
    const char* display = std::getenv("DISPLAY");
    if (!host || !display || !*display) return MM_ERR_NOTAVAIL;  // editors need an X server
    Engine::EditorSession& s = e.editor;
    if (track == -1) {
      int id = index & 0xFF;
      auto it = e.vsti.find(id);
      if ((it == e.vsti.end() || !it->second.reference) && vstRecord && MM_LoadVSTi(id, vstRecord) == 0) it = e.vsti.find(id);
      if (it == e.vsti.end() || !it->second.reference) return MM_ERR_NOTAVAIL;
      s.instrument = it->second.reference;
      s.handle = s.instrument->handle();
      s.before = s.instrument->State();
      index = id;
    } else {
      FxSetting setting;
      {
        AudioLock al(e.audio);
        if (track < 0 || size_t(track) >= e.tracks.size()) return MM_ERR_ILLPARAM;
        FxSetting* fx = FindFx(e.tracks[size_t(track)], index);
        if (!fx || fx->kind < 0x10000) return MM_ERR_NOTAVAIL;
        setting = *fx;
      }
      std::shared_ptr<VstEffectHost> fx = OpenFxForEditing(setting);
      if (!fx) return MM_ERR_NOTAVAIL;
      s.handle = fx->handle();
      AudioLock al(e.audio);
      s.fx = std::move(fx);
      s.track = track;
      s.index = index;
      ResetChains(e);
    }
    s.track = track;
    s.index = index;
    s.form = form;
    int w = 0, h = 0;
    if (!OpenEditor(s.handle, uintptr_t(host), w, h, &EditorResized, &e)) {
      DropEditor(e);
      return MM_ERR_NOTAVAIL;
    }
    s.open = true;
    if (width) *width = w;
    if (height) *height = h;
    return 0;
  });
}

// Keeps the edited state: an effect's always (the program passes 0), an instrument's when
// keep is set, else the instrument goes back to its state before the editor.
int MM_SaveVSTParams(int track, int index, int keep) {
  return Guard("MM_SaveVSTParams", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    Lock lk(e.api);
    Engine::EditorSession& s = e.editor;
    if (!s.handle) return MM_ERR_NOTAVAIL;
    if (track == -1) {
      if (s.track != -1 || s.index != (index & 0xFF) || !s.instrument) return MM_ERR_NOTAVAIL;
      if (keep) {
        auto it = e.vsti.find(s.index);
        if (it != e.vsti.end() && it->second.reference == s.instrument) it->second.state = s.instrument->State();
      } else if (!s.before.empty()) {
        s.instrument->SetState(s.before);
      }
      s.before = s.instrument->State();
      ++e.songVersion;
    } else {
      if (s.track != track || s.index != index || !s.fx) return MM_ERR_NOTAVAIL;
      PluginState st = CaptureState(s.handle);
      AudioLock al(e.audio);
      if (size_t(track) >= e.tracks.size()) return MM_ERR_ILLPARAM;
      FxSetting* fx = FindFx(e.tracks[size_t(track)], index);
      if (!fx || fx->kind < 0x10000) return MM_ERR_NOTAVAIL;
      fx->program = st.program;
      fx->params = st.params;
      if (st.isChunk) fx->chunk = st.chunk;
      ResetChains(e);
    }
    if (!s.open) DropEditor(e);
    return 0;
  });
}

int MM_AudioNewTrack(void) {
  Engine& e = E();
  Lock lk(e.api);
  AudioLock al(e.audio);
  if (e.tracks.size() >= kMaxAudioTracks) return -1;
  e.tracks.emplace_back();
  ++e.songVersion;
  return int(e.tracks.size() - 1);
}

// Track 0 is never removed, only emptied: the program keeps a first track at all times.
int MM_AudioDeleteTrack(int track) {
  Engine& e = E();
  Lock lk(e.api);
  AudioLock al(e.audio);
  if (track < 0 || size_t(track) >= e.tracks.size()) return MM_ERR_ILLPARAM;
  if (track == 0) e.tracks[0] = AudioTrack();
  else e.tracks.erase(e.tracks.begin() + track);
  ResetChains(e);  // the playing chains go with their tracks, also when the count stays
  ++e.songVersion;
  return 0;
}


int MM_AudioRecord(HWND mainWindow, int track, double start, double rangeStart, double rangeEnd, int flags) {
  return Guard("MM_AudioRecord", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    StopTake(e);
    Lock lk(e.api);
    {
      AudioLock al(e.audio);
      if (track < 0 || size_t(track) >= e.tracks.size()) return MM_ERR_ILLPARAM;
    }
    if (!EnsurePlayback(e)) return MM_ERR_DRIVER;
    // The input: a WAVE file named by the setting, else the record device.
    std::shared_ptr<std::vector<float>> file;
    const char* setting = std::getenv("HARMORA_RECORD_WAVE");
    if (setting && *setting) {
      file = std::make_shared<std::vector<float>>();
      std::string why;
      if (!DecodeAudioFile(setting, *file, why)) {
        DebugTrace("Record file %s: %s\n", setting, why.c_str());
        return MM_ERR_FILEOPEN;
      }
    } else {
      int r = e.devices.OpenCapture(e.recordDevice, Capture, &e);
      if (r != 0) return r;
    }
    uint32_t bar = TicksPerBar(e.meter);
    double startTick = std::max(0.0, start) * bar;
    // The count-in: the prebeat when one is loaded (it goes on as the backing), else a bar of
    // metronome before the song.
    PlayerSetup count;
    count.bpm = e.bpm;
    StreamSpec sp;
    sp.group = -5;
    sp.fonts = e.defaultFont;
    bool prebeat = !e.prebeat.empty();
    auto seq = std::make_shared<Sequence>();
    std::string why;
    if (prebeat) ParseSmf(e.prebeat.data(), e.prebeat.size(), *seq, why);
    sp.seq = prebeat ? std::shared_ptr<const Sequence>(seq) : Metronome(e.meter);
    count.streams.push_back(sp);
    count.endTick = prebeat ? RoundUpToBar(seq->lastTick + 1, e.meter) + bar : bar;
    std::unique_ptr<Player> countPlayer;
    if (!sp.fonts.empty()) {
      countPlayer = std::make_unique<Player>();
      if (!countPlayer->Open(count, why)) countPlayer.reset();
      else countPlayer->Seek(0);
    }
    std::unique_ptr<Player> song;
    if (!prebeat && !e.composes.empty()) {
      PlayerSetup s = SongSetup(e);
      song = std::make_unique<Player>();
      if (!song->Open(s, why)) song.reset();
      else song->Seek(startTick);
    }
    {
      AudioLock al(e.audio);
      Engine::Take& t = e.take;
      t = Engine::Take();
      t.active = true;
      e.inputLevel = 0;  // nothing is taken during the count-in
      t.track = track;
      t.countIn = BarsToFrames(1.0, e.bpm, e.meter);
      t.startFrame = BarsToFrames(start, e.bpm, e.meter);
      t.rangeFrom = rangeStart >= 0 ? BarsToFrames(rangeStart, e.bpm, e.meter) : -1;
      t.rangeTo = rangeEnd >= 0 && rangeEnd > rangeStart ? BarsToFrames(rangeEnd, e.bpm, e.meter) : -1;
      t.file = file;
      t.countPlayer = std::move(countPlayer);
      t.backingIsPrebeat = prebeat;
      t.notify = mainWindow ? mainWindow : e.mainWindow;
      e.recording = true;
      e.songPlaying = false;
      if (song) {
        e.song = std::move(song);
        e.songPlayerVersion = 0;
        e.songNotify = 0;  // a take ends with its own message
      }
    }
    e.takeWatcher = std::thread([&e] {
      {
        std::unique_lock<std::mutex> ul(e.audio);
        e.takeEnded.wait(ul, [&e] { return !e.take.active || e.take.ended; });
      }
      FinishTake(e);
    });
    return 0;
  });
}

int MM_AudioMove(int target, double targetPos, int source, double sourceStart, double sourceEnd, int mode) {
  return Guard("MM_AudioMove", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    // The edit is made under the API lock alone (every writer of the tracks holds it); the
    // mixing thread waits only for the swap, and the old samples go after it.
    Lock lk(e.api);
    auto put = [&](int t, Samples next) {
      AudioLock al(e.audio);
      e.tracks[size_t(t)].samples.swap(next);
    };
    auto valid = [&](int t) { return t >= 0 && size_t(t) < e.tracks.size(); };
    int64_t f0 = BarsToFrames(sourceStart, e.bpm, e.meter), f1 = BarsToFrames(sourceEnd, e.bpm, e.meter);
    int64_t at = BarsToFrames(targetPos, e.bpm, e.meter);
    if (f1 < f0) std::swap(f0, f1);
    auto range = [&] {
      if (valid(source)) return *SliceOf(e.tracks[size_t(source)].samples, f0, f1);
      return std::vector<float>(size_t(f1 - f0) * 2, 0.0f);
    };
    switch (mode) {
      case 2:  // insert the source range (silence without a source) at the target
        if (!valid(target)) return MM_ERR_ILLPARAM;
        put(target, InsertAt(e.tracks[size_t(target)].samples, at, range()));
        break;
      case 3:  // remove the source range, later audio moves forward
        if (!valid(source)) return MM_ERR_ILLPARAM;
        put(source, RemoveRange(e.tracks[size_t(source)].samples, f0, f1));
        break;
      case 4:  // move: the source range goes to the target, silence stays behind
      case 5: {  // copy over the target
        if (!valid(source) || !valid(target)) return MM_ERR_ILLPARAM;
        if (source == target && f0 == at) return 0;
        std::vector<float> what = range();
        if (mode == 4) put(source, SilenceRange(e.tracks[size_t(source)].samples, f0, f1));
        put(target, OverwriteAt(e.tracks[size_t(target)].samples, at, what));
        break;
      }
      case 6:
        if (!valid(source)) return MM_ERR_ILLPARAM;
        put(source, SilenceRange(e.tracks[size_t(source)].samples, f0, f1));
        break;
      default:
        return MM_ERR_ILLPARAM;
    }
    ++e.songVersion;
    return 0;
  });
}

int MM_AudioFx(int track, int index, int on) {
  Engine& e = E();
  Lock lk(e.api);
  AudioLock al(e.audio);
  if (track < 0 || size_t(track) >= e.tracks.size()) return MM_ERR_ILLPARAM;
  AudioTrack& t = e.tracks[size_t(track)];
  FxSetting* fx = index == -1 ? (t.temporary ? &*t.temporary : nullptr)
                           : (index >= 0 && size_t(index) < t.fx.size() ? &t.fx[size_t(index)] : nullptr);
  if (!fx) return MM_ERR_ILLPARAM;
  fx->on = on != 0;
  ResetChains(e);
  return 0;
}

double MM_AudioLoad(int track, double start, double end, const char* path) {
  try {
    Engine& e = E();
    if (!path) return -1.0;
    std::vector<float> data;
    std::string why;
    if (!DecodeAudioFile(path, data, why)) {
      DebugTrace("Audio file %s: %s\n", path, why.c_str());
      return -1.0;
    }
    Lock lk(e.api);
    if (track < 0 || size_t(track) >= e.tracks.size()) return -1.0;
    int64_t at = BarsToFrames(start, e.bpm, e.meter);
    if (end > start) {
      size_t room = size_t(BarsToFrames(end, e.bpm, e.meter) - at) * 2;
      if (data.size() > room) data.resize(room);
    }
    if (data.empty()) return -1.0;
    Samples next = OverwriteAt(e.tracks[size_t(track)].samples, at, data);
    {
      AudioLock al(e.audio);  // the mixing thread waits only for the swap
      e.tracks[size_t(track)].samples.swap(next);
    }
    ++e.songVersion;
    return FramesToBars(int64_t(data.size() / 2), e.bpm, e.meter);
  } catch (...) {
    DebugTrace("MM_AudioLoad failed.\n");
    return -1.0;
  }
}

double MM_AudioGetLength(int track) {
  Engine& e = E();
  Lock lk(e.api);
  AudioLock al(e.audio);
  if (track < 0 || size_t(track) >= e.tracks.size() || e.tracks[size_t(track)].frames() == 0) return -1.0;
  return FramesToBars(int64_t(e.tracks[size_t(track)].frames()), e.bpm, e.meter);
}

// The engine's undo keeps whole snapshots of the track list; sample data is shared between
// snapshots, so a step costs little more than the audio it changed.
int MM_AddUndoBefore(int count, const int* tracks) {
  Engine& e = E();
  Lock lk(e.api);
  AudioLock al(e.audio);
  e.undoBefore = e.tracks;
  e.undoOpen = true;
  return 0;
}

int MM_AddUndoAfter(int count, const int* tracks) {
  Engine& e = E();
  Lock lk(e.api);
  AudioLock al(e.audio);
  if (!e.undoOpen) return -1;
  e.undo.resize(e.undoCursor);
  e.undo.push_back({std::move(e.undoBefore), e.tracks});
  e.undoCursor = e.undo.size();
  e.undoOpen = false;
  const size_t kSteps = 100;
  if (e.undo.size() > kSteps) {
    e.undo.erase(e.undo.begin());
    --e.undoCursor;
  }
  return 0;
}

int MM_CancelAddUndo(void) {
  Engine& e = E();
  Lock lk(e.api);
  e.undoOpen = false;
  e.undoBefore.clear();
  return 0;
}

int MM_Undo(int undo) {
  Engine& e = E();
  Lock lk(e.api);
  AudioLock al(e.audio);
  if (undo) {
    if (e.undoCursor == 0) return -1;
    e.tracks = e.undo[--e.undoCursor].before;
    ResetChains(e);
  } else {
    if (e.undoCursor >= e.undo.size()) return -1;
    e.tracks = e.undo[e.undoCursor++].after;
    ResetChains(e);
  }
  if (e.tracks.empty()) e.tracks.emplace_back();
  ResetChains(e);
  ++e.songVersion;
  return 0;
}


int MM_AudioAddFx(int track, int kind, const void* vstRecord, int program, int temporary) {
  Engine& e = E();
  Lock lk(e.api);
  if (track < 0 || size_t(track) >= e.tracks.size()) return MM_ERR_ILLPARAM;
  FxSetting setting{kind, FxDefaults(kind), true, std::string(), 0, 0, {}};
  if (kind >= 0x10000) {  // a VST effect: its parameters as the plug-in starts
    setting.vstPath = RecordPath(vstRecord);
    KnowPluginFile(setting.vstPath);
    setting.program = program;
    VstFileInfo info;
    VstEffectHost probe;
    if (setting.vstPath.empty() || !VstCheckFile(setting.vstPath, info) || info.kind != 1 || !probe.Open(setting.vstPath, program)) {
      DebugTrace("VST effect %s is not usable.\n", setting.vstPath.c_str());
      return MM_ERR_NOTAVAIL;
    }
    setting.params = probe.Params();
    setting.uniqueId = info.uniqueId;
  } else if (FxParamCount(kind) < 0) {
    return MM_ERR_ILLPARAM;
  }
  // The plug-in was tried above without holding up the mixing thread.
  AudioLock al(e.audio);
  AudioTrack& t = e.tracks[size_t(track)];
  if (temporary) t.temporary = setting;
  else if (t.fx.size() >= 16) return MM_ERR_MEM;
  else t.fx.push_back(setting);
  ResetChains(e);
  return 0;
}

int MM_AudioGetFxParam(int track, int index, float* values, int count) {
  Engine& e = E();
  Lock lk(e.api);
  AudioLock al(e.audio);
  if (track < 0 || size_t(track) >= e.tracks.size()) return MM_ERR_ILLPARAM;
  FxSetting* fx = FindFx(e.tracks[size_t(track)], index);
  if (!fx) return -1;
  int n = int(fx->params.size());
  if (!values || count <= 0) return n;
  n = std::min(n, count);
  std::copy(fx->params.begin(), fx->params.begin() + n, values);
  return n;
}

// (values, count) sets the values and switches the effect on; (null, 0) switches it off;
// ((float*)1, 0) switches it on. A real pointer with count 0 carries the kind's own number of
// values (the effect dialog calls it so for built-in kinds).
int MM_AudioSetFxParam(int track, int index, const float* values, int count) {
  Engine& e = E();
  Lock lk(e.api);
  AudioLock al(e.audio);
  if (track < 0 || size_t(track) >= e.tracks.size()) return MM_ERR_ILLPARAM;
  FxSetting* fx = FindFx(e.tracks[size_t(track)], index);
  if (!fx || count < 0) return MM_ERR_ILLPARAM;
  if (!values && count == 0) {
    fx->on = false;
  } else if (values == reinterpret_cast<const float*>(1)) {
    if (count != 0) return MM_ERR_ILLPARAM;
    fx->on = true;
  } else if (values) {
    int n = fx->kind >= 0x10000 ? int(fx->params.size()) : FxParamCount(fx->kind);
    if (count > 0) n = std::min(n, count);
    for (int i = 0; i < n; ++i)
      if (!std::isfinite(values[i])) return MM_ERR_ILLPARAM;
    std::copy(values, values + n, fx->params.begin());
    fx->on = true;
  } else {
    return MM_ERR_ILLPARAM;
  }
  ResetChains(e);
  return 0;
}

int MM_AudioMoveFx(int track, int index, int newIndex) {
  Engine& e = E();
  Lock lk(e.api);
  AudioLock al(e.audio);
  if (track < 0 || size_t(track) >= e.tracks.size()) return MM_ERR_ILLPARAM;
  AudioTrack& t = e.tracks[size_t(track)];
  if (index == -1 && newIndex == -1) {
    t.temporary.reset();
  } else {
    if (index < 0 || size_t(index) >= t.fx.size()) return MM_ERR_ILLPARAM;
    FxSetting fx = t.fx[size_t(index)];
    t.fx.erase(t.fx.begin() + index);
    if (newIndex >= 0) t.fx.insert(t.fx.begin() + std::min<long>(newIndex, long(t.fx.size())), fx);
  }
  ResetChains(e);
  return 0;
}

// Renders the track's temporary effect (or, without one, its chain) into its audio over
// [from, to); the effect starts fresh at `from` and its tail past `to` is cut.
int MM_AudioFxProcess(int track, double from, double to, HWND progress) {
  return Guard("MM_AudioFxProcess", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    e.cancel = false;
    JobReport job{progress};
    AudioTrack t;
    int64_t f0, f1;
    {
      Lock lk(e.api);
      AudioLock al(e.audio);
      if (track < 0 || size_t(track) >= e.tracks.size() || !(to > from)) return MM_ERR_ILLPARAM;
      t = e.tracks[size_t(track)];
      f0 = BarsToFrames(from, e.bpm, e.meter);
      f1 = std::min<int64_t>(BarsToFrames(to, e.bpm, e.meter), int64_t(t.frames()));
    }
    if (f1 <= f0) return MM_ERR_NOTAVAIL;
    FxChain chain = t.temporary ? FxChain({}, &*t.temporary) : FxChain(t.fx);
    std::vector<float> range = *SliceOf(t.samples, f0, f1);
    job.Range(0, 100);
    const int block = 8192;
    size_t frames = range.size() / 2;
    for (size_t i = 0; i < frames; i += block) {
      if (e.cancel) return MM_ERR_CANCELED;
      int n = int(std::min<size_t>(block, frames - i));
      chain.Process(range.data() + i * 2, n);
      job.Progress(int((i + size_t(n)) * 100 / frames));
    }
    Lock lk(e.api);
    if (size_t(track) >= e.tracks.size()) return MM_ERR_ILLPARAM;
    Samples next = OverwriteAt(e.tracks[size_t(track)].samples, f0, range);
    AudioLock al(e.audio);  // the mixing thread waits only for the swap
    e.tracks[size_t(track)].samples.swap(next);
    ++e.songVersion;
    ResetChains(e);
    return 0;
  });
}

int MM_SetMidiTrackParam(int group, int channel, int param, int value) {
  Engine& e = E();
  Lock lk(e.api);
  if (channel < 0 || channel > 15) return MM_ERR_ILLPARAM;
  ChannelParams& p = e.params[{group, channel}];
  switch (param) {
    case 0: p.volume = std::clamp(value, 0, 100); break;
    case 1: p.pan = std::clamp(value, -63, 63); break;
    case 2: p.gain = std::clamp(value, -127, 127); break;
    default: return MM_ERR_ILLPARAM;
  }
  AudioLock al(e.audio);
  if (e.song) e.song->SetChannelParams(group, channel, p);
  return 0;
}

int MM_SetAudioTrackParam(int track, int param, float value) {
  Engine& e = E();
  Lock lk(e.api);
  AudioLock al(e.audio);
  if (track < 0 || size_t(track) >= e.tracks.size() || !std::isfinite(value)) return MM_ERR_ILLPARAM;
  AudioTrack& t = e.tracks[size_t(track)];
  switch (param) {
    case 0: t.volume = std::clamp(value, 0.0f, 1.0f); return 0;
    case 1: t.pan = std::clamp(value, -1.0f, 1.0f); return 0;
    case 2: t.gain = std::clamp(value, -1.0f, 1.0f); return 0;
  }
  return MM_ERR_ILLPARAM;
}

}  // extern "C"
