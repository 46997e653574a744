// Real-time code: everything here runs on the audio device's thread under the audio lock, or
// is called by the export on its own buffers. It takes no API lock and waits on nothing else.
#include "Mixer.h"

#include <algorithm>
#include <cmath>

namespace audiomotor {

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

void ResetChains(Engine& e) { e.chains.clear(); }

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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

}  // namespace audiomotor
