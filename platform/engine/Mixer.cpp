// Real-time code only: everything here runs on an audio device's thread (ApplyOrderRt also on
// the calling side while no playback device runs). Nothing allocates, frees, locks or waits;
// what is let go goes back through the answers.
#include "Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine.h"

namespace audiomotor {

namespace {

// Room in the answers that one order or one block may need.
constexpr size_t kAnswerRoom = 4;
// Orders taken at the start of one block, at most: the rest wait for the next.
constexpr int kOrdersPerBlock = 256;

bool AnswerRt(Engine& e, MixAnswer::Kind kind, void* object, HWND window = 0) {
  return e.answers.Push(MixAnswer{kind, object, window});
}

Player* PlayerRt(MixState& s, int which) {
  switch (which) {
    case kSongPlayer: return s.song;
    case kDemoPlayer: return s.demo;
    case kLivePlayer: return s.live;
    case kMidiInPlayer: return s.midiIn;
  }
  return nullptr;
}

// What the capture callback is to do, from the take and the record test.
void UpdateInputRt(Engine& e) {
  const MixState& s = e.rt;
  bool takeListens = s.take && s.take->countIn == 0;
  e.listenInput = s.test != nullptr || takeListens;
  e.takeFromCapture = takeListens && !s.take->file;
  e.fileInput = (s.test && s.test->file) || (s.take && s.take->file);
}

// The song's player goes back to the calling side, stopped.
void ParkSongRt(Engine& e) {
  MixState& s = e.rt;
  s.songPlaying = false;
  if (!s.song) return;
  s.song->AllNotesOff();
  if (AnswerRt(e, MixAnswer::kParked, s.song)) s.song = nullptr;
}

void StartTakeRt(Engine& e) {
  if (e.captureRing) e.captureRing->Skip(e.captureRing->capacity());  // nothing stale gets in
  e.inputLevel = 0;  // nothing is taken during the count-in
  e.rt.songPlaying = false;
  UpdateInputRt(e);
}

// The take ends: its last block goes to the helper with the take, and the song stops.
void EndTakeRt(Engine& e) {
  MixState& s = e.rt;
  TakeRecord& t = *s.take;
  if (t.current.data && t.filled.Push(t.current)) t.current = TakeRecord::Block();
  AnswerRt(e, MixAnswer::kTakeReleased, &t);
  s.take = nullptr;
  UpdateInputRt(e);
  ParkSongRt(e);
}

// Writes frames of input into the take's blocks, taking a new one from the spare ones as each
// fills; without one ready the frames are lost (and counted), the rest keeps its place.
void WriteTakeRt(TakeRecord& t, const float* in, size_t frames) {
  size_t left = frames;
  while (left > 0) {
    if (t.current.data && t.current.frames == TakeRecord::kBlockFrames) {
      if (!t.filled.Push(t.current)) break;
      t.current = TakeRecord::Block();
    }
    if (!t.current.data) {
      float* block = nullptr;
      if (!t.spare.Pop(block)) break;
      t.current = TakeRecord::Block{block, t.startFrame + t.taken + int64_t(frames - left), 0};
    }
    size_t n = std::min(left, TakeRecord::kBlockFrames - t.current.frames);
    std::memcpy(t.current.data + t.current.frames * 2, in, n * 2 * sizeof(float));
    t.current.frames += n;
    in += n * 2;
    left -= n;
  }
  if (left > 0) t.lost.fetch_add(int64_t(left), std::memory_order_relaxed);
  t.taken += int64_t(frames);
  t.frames.store(t.taken, std::memory_order_release);
}

// Takes the next frames of the input into the take; true when the take ends with them (at
// the range's end or the file's).
bool TakeInputRt(Engine& e, int frames, float* out) {
  MixState& s = e.rt;
  TakeRecord& t = *s.take;
  size_t n = size_t(frames) * 2;
  float* in = s.input.data();
  size_t got;
  bool ended = false;
  if (t.file) {
    const std::vector<float>& f = *t.file;
    got = std::min(n, f.size() - std::min(f.size(), t.filePos));
    std::memcpy(in, f.data() + t.filePos, got * sizeof(float));
    t.filePos += got;
    ended = t.filePos >= f.size();
    if (ended) frames = int(got / 2);  // the take ends with the file's last frame
  } else {
    got = e.captureRing ? e.captureRing->Read(in, n) : 0;
  }
  std::fill(in + got, in + n, 0.0f);
  float vol = e.volRecord.load();
  for (size_t i = 0; i < n; ++i) in[i] *= vol;
  e.inputLevel = PackLevel(in, n);
  if (e.monitor && t.file)  // a device's input is heard through the monitor ring
    for (size_t i = 0; i < n; ++i) out[i] += in[i];
  WriteTakeRt(t, in, size_t(frames));
  if (t.rangeTo >= 0 && t.startFrame + t.taken >= t.rangeTo) ended = true;
  return ended;
}

void AddPlayerRt(MixState& s, Player* p, float gain, float* out, int frames, bool& more) {
  float* tmp = s.scratch.data();
  more = p->Render(tmp, frames);
  for (size_t i = 0; i < size_t(frames) * 2; ++i) out[i] += tmp[i] * gain;
}

// Song with its audio tracks, audition, live stream and MIDI input.
void MixPartRt(Engine& e, float* out, int frames) {
  MixState& s = e.rt;
  bool more = true;
  if (s.song && s.songPlaying) {
    if (s.tracks) MixTracksRt(*s.tracks, s.trackScratch.data(), s.song->position(), out, frames);
    bool solo = s.tracks && s.tracks->solo >= 0;
    AddPlayerRt(s, s.song, solo ? 0.0f : e.volAccompaniment.load(), out, frames, more);
    if (!more && e.answers.Room() >= kAnswerRoom) {
      AnswerRt(e, MixAnswer::kEnded, nullptr, s.songNotify);
      ParkSongRt(e);
    }
  }
  if (s.demo && s.demoPlaying) {
    AddPlayerRt(s, s.demo, 1.0f, out, frames, more);
    if (!more && AnswerRt(e, MixAnswer::kEnded, nullptr, s.demoNotify)) s.demoPlaying = false;
  }
  if (s.live) AddPlayerRt(s, s.live, 1.0f, out, frames, more);
  if (s.midiIn) AddPlayerRt(s, s.midiIn, 1.0f, out, frames, more);
}

// The record test's file input, and the monitored input of a capture device, into the output.
void MonitorInputRt(Engine& e, float* out, int frames) {
  MixState& s = e.rt;
  size_t n = size_t(frames) * 2;
  if (s.test && s.test->file && !s.test->file->empty()) {
    const std::vector<float>& f = *s.test->file;
    float vol = e.volRecord.load();
    float hi = 0, lo = 0;
    bool heard = e.monitor;
    for (size_t i = 0; i < n; ++i) {
      if (s.test->pos >= f.size()) s.test->pos = 0;
      float v = f[s.test->pos++] * vol;
      hi = std::max(hi, v);
      lo = std::min(lo, v);
      if (heard) out[i] += v;
    }
    e.inputLevel = (uint32_t(std::lround(std::min(1.0f, hi) * 32767)) << 16) |
                   uint32_t(std::lround(std::min(1.0f, -lo) * 32767));
    return;
  }
  if (!e.monitorRing) return;
  Ring<float>& q = *e.monitorRing;
  size_t have = q.Size();
  if (!e.monitor || !e.listenInput) {
    q.Skip(have);
    return;
  }
  // At most a tenth of a second waits: a late output drops the oldest input, not the newest.
  const size_t room = size_t(kSampleRate) / 10 * 2;
  if (have > room) q.Skip(have - room);
  float* in = s.input.data();
  size_t got = q.Read(in, n);
  for (size_t i = 0; i < got; ++i) out[i] += in[i];
}

// One block of at most kMaxBlock frames.
void MixBlockRt(Engine& e, float* out, int frames) {
  size_t n = size_t(frames) * 2;
  std::fill(out, out + n, 0.0f);
  MixOrder order;
  for (int i = 0; i < kOrdersPerBlock && e.answers.Room() >= kAnswerRoom && e.orders.Pop(order); ++i)
    ApplyOrderRt(e, order);
  // After the orders: a set handed over before an order taken above is seen here.
  if (e.answers.Room() >= kAnswerRoom && e.nextTracks.load(std::memory_order_acquire))
    ApplyOrderRt(e, MixOrder{MixOrder::kTracks, e.nextTracks.exchange(nullptr, std::memory_order_acq_rel)});
  MixState& s = e.rt;
  int done = 0;
  bool takeEnds = false;
  if (TakeRecord* t = s.take) {
    if (t->countIn > 0) {
      done = int(std::min<int64_t>(frames, t->countIn));
      if (t->countPlayer) {
        bool more;
        AddPlayerRt(s, t->countPlayer.get(), 1.0f, out, done, more);
      }
      t->countIn -= done;
      if (t->countIn == 0) {
        if (!t->backingIsPrebeat) s.songPlaying = s.song != nullptr;
        UpdateInputRt(e);
      }
    }
    if (t->countIn == 0 && done < frames) {
      takeEnds = TakeInputRt(e, frames - done, out + done * 2);
      if (t->backingIsPrebeat && t->countPlayer) {  // the prebeat goes on as the backing
        bool more;
        AddPlayerRt(s, t->countPlayer.get(), 1.0f, out + done * 2, frames - done, more);
      }
    }
  }
  if (done < frames) MixPartRt(e, out + done * 2, frames - done);
  MonitorInputRt(e, out, frames);
  if (takeEnds && e.answers.Room() >= kAnswerRoom) EndTakeRt(e);
  float vol = e.volPlayback.load();
  for (size_t i = 0; i < n; ++i) out[i] *= vol;
  e.outputLevel = PackLevel(out, n);
}

}  // namespace

void AddTrackRt(const Samples& v, float left, float right, FxChain* chain, float* buf,
                int64_t at, float* out, int frames) {
  // Real time: one track into the mix.
  int64_t n = int64_t(v.frames());
  bool effects = chain && !chain->empty();
  if (!effects && (at >= n || at + frames <= 0)) return;
  v.ReadRt(at, buf, size_t(frames));
  if (effects) chain->Process(buf, frames);
  for (int k = 0; k < frames; ++k) {
    out[2 * k] += buf[size_t(k) * 2] * left;
    out[2 * k + 1] += buf[size_t(k) * 2 + 1] * right;
  }
}

void MixTracksRt(const TrackSet& set, float* buf, int64_t at, float* out, int frames) {
  // Real time: the audio tracks into the mix.
  for (size_t i = 0; i < set.tracks.size(); ++i) {
    if (set.solo >= 0 && int(i) != set.solo) continue;
    const MixTrack& t = set.tracks[i];
    AddTrackRt(t.samples, t.left, t.right, t.chain.get(), buf, at, out, frames);
  }
}

void ApplyOrderRt(Engine& e, const MixOrder& o) {
  // Real time: one order; what it replaces is answered back.
  MixState& s = e.rt;
  switch (o.kind) {
    case MixOrder::kTracks:
      if (s.tracks) AnswerRt(e, MixAnswer::kFreeTracks, s.tracks);
      s.tracks = static_cast<TrackSet*>(o.object);
      return;
    case MixOrder::kSong:
      if (s.song) AnswerRt(e, MixAnswer::kFreePlayer, s.song);
      s.song = static_cast<Player*>(o.object);
      s.songPlaying = false;
      return;
    case MixOrder::kSongPlay:
      s.songPlaying = o.a != 0 && s.song;
      s.songNotify = o.window;
      if (!o.a && s.song) s.song->AllNotesOff();
      return;
    case MixOrder::kSongPark:
      ParkSongRt(e);
      return;
    case MixOrder::kDemo:
      if (s.demo) AnswerRt(e, MixAnswer::kFreePlayer, s.demo);
      s.demo = static_cast<Player*>(o.object);
      s.demoPlaying = s.demo != nullptr;
      s.demoNotify = o.window;
      return;
    case MixOrder::kDemoStop:
      s.demoPlaying = false;
      if (s.demo) s.demo->AllNotesOff();
      return;
    case MixOrder::kLive:
      if (s.live) AnswerRt(e, MixAnswer::kFreePlayer, s.live);
      s.live = static_cast<Player*>(o.object);
      return;
    case MixOrder::kMidiIn:
      if (s.midiIn) AnswerRt(e, MixAnswer::kFreePlayer, s.midiIn);
      s.midiIn = static_cast<Player*>(o.object);
      return;
    case MixOrder::kMidi:
      if (Player* p = PlayerRt(s, o.a)) p->Send(o.b, o.status, o.d1, o.d2);
      return;
    case MixOrder::kChannelParams:
      if (s.song) s.song->SetChannelParams(o.a, o.b, o.params);
      return;
    case MixOrder::kForceChannel:
      if (s.demo) s.demo->SetForceChannel(0, o.a);
      return;
    case MixOrder::kDemoHolds: {
      HoldSchedule* next = static_cast<HoldSchedule*>(o.object);
      AnswerRt(e, MixAnswer::kFreeHolds, s.demo ? s.demo->SwapHolds(0, next) : next);
      return;
    }
    case MixOrder::kNotesOff:
      if (Player* p = PlayerRt(s, o.a)) p->AllNotesOff();
      return;
    case MixOrder::kTake:
      if (s.take) EndTakeRt(e);
      s.take = static_cast<TakeRecord*>(o.object);
      if (s.take) StartTakeRt(e);
      return;
    case MixOrder::kTakeStop:
      if (s.take) EndTakeRt(e);
      return;
    case MixOrder::kTest:
      if (s.test) AnswerRt(e, MixAnswer::kFreeTest, s.test);
      s.test = static_cast<TestInput*>(o.object);
      UpdateInputRt(e);
      return;
  }
}

void Mix(void* context, float* out, int frames) {
  // Real time: the playback device's thread, the whole output of one device block.
  Engine& e = *static_cast<Engine*>(context);
  for (int done = 0; done < frames;) {
    int n = std::min(kMaxBlock, frames - done);
    MixBlockRt(e, out + size_t(done) * 2, n);
    done += n;
  }
}

void Capture(void* context, const float* in, int frames) {
  // Real time: the capture device's thread; it shares only atomics and rings.
  Engine& e = *static_cast<Engine*>(context);
  size_t n = size_t(frames) * 2;
  float vol = e.volRecord.load();
  float hi = 0, lo = 0;
  for (size_t i = 0; i < n; ++i) {
    hi = std::max(hi, in[i] * vol);
    lo = std::min(lo, in[i] * vol);
  }
  // A file standing in for the input has the level; the device, left open, does not.
  if (!e.fileInput)
    e.inputLevel = (uint32_t(std::lround(std::min(1.0f, hi) * 32767)) << 16) |
                   uint32_t(std::lround(std::min(1.0f, -lo) * 32767));
  if (e.takeFromCapture && e.captureRing) e.captureRing->Write(in, n);  // full: the newest is lost
  if (e.monitor && e.listenInput && e.monitorRing) {
    float part[512];
    for (size_t at = 0; at < n; at += 512) {
      size_t m = std::min<size_t>(512, n - at);
      for (size_t i = 0; i < m; ++i) part[i] = in[at + i] * vol;
      e.monitorRing->Write(part, m);
    }
  }
}

}  // namespace audiomotor
