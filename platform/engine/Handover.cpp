// The calling side of the hand-over: everything that allocates, frees or waits on behalf of the
// mixing thread.
#include "Handover.h"

#include <algorithm>
#include <chrono>

namespace audiomotor {

MixState::MixState() : scratch(kMaxBlock * 2), trackScratch(kMaxBlock * 2), input(kMaxBlock * 2) {}

TakeRecord::~TakeRecord() {
  float* b = nullptr;
  while (spare.Pop(b)) delete[] b;
  Block x;
  while (filled.Pop(x)) delete[] x.data;
  for (Block& y : blocks) delete[] y.data;
  delete[] current.data;
}

namespace {

using namespace std::chrono_literals;

// Room the answers keep for one order carried out here.
constexpr size_t kAnswerRoom = 4;

void CollectLocked(Engine& e);

// Under `post`, with no playback device running.
void ApplyHereLocked(Engine& e, const MixOrder& o) {
  if (e.answers.Room() < kAnswerRoom) {
    std::lock_guard<std::mutex> g(e.collect);
    CollectLocked(e);
  }
  ApplyOrderRt(e, o);
}

// Under `post`, with no playback device running: orders a device's thread did not take.
void ApplyWaitingLocked(Engine& e) {
  MixOrder o;
  while (e.orders.Pop(o)) ApplyHereLocked(e, o);
  if (TrackSet* set = e.nextTracks.exchange(nullptr)) ApplyHereLocked(e, MixOrder{MixOrder::kTracks, set});
}

// Under `collect`: new blocks ahead of need, the full ones collected, and the input level
// posted ten times a second of the take.
void ServeTakeLocked(Engine& e, TakeRecord& t) {
  while (t.spare.Size() < TakeRecord::kSpareBlocks) {
    float* b = new float[TakeRecord::kBlockFrames * 2];
    if (!t.spare.Push(b)) {
      delete[] b;
      break;
    }
  }
  TakeRecord::Block b;
  while (t.filled.Pop(b)) t.blocks.push_back(b);
  const int64_t step = kSampleRate / 10;
  for (int64_t taken = t.frames.load(std::memory_order_acquire); taken - t.reported >= step; t.reported += step) {
    uint32_t lv = e.inputLevel.load();
    Post(t.notify, UM_RECORD_VOLUME, WPARAM(std::max(MM_LEVEL_UPPER(lv), MM_LEVEL_LOWER(lv)) * 100 / 32767), 0);
  }
}

void CollectLocked(Engine& e) {
  MixAnswer a;
  while (e.answers.Pop(a)) {
    switch (a.kind) {
      case MixAnswer::kFreeTracks: delete static_cast<TrackSet*>(a.object); break;
      case MixAnswer::kFreePlayer: delete static_cast<Player*>(a.object); break;
      case MixAnswer::kFreeTest: delete static_cast<TestInput*>(a.object); break;
      case MixAnswer::kFreeHolds: delete static_cast<HoldSchedule*>(a.object); break;
      case MixAnswer::kParked:
        e.parkedSong.reset(static_cast<Player*>(a.object));
        e.songOut = false;
        break;
      case MixAnswer::kTakeReleased: {
        auto* t = static_cast<TakeRecord*>(a.object);
        ServeTakeLocked(e, *t);
        t->released = true;
        if (e.activeTake == t) e.activeTake = nullptr;
        e.takeReleased.notify_all();
        break;
      }
      case MixAnswer::kEnded: Post(a.window, UM_PLAYBACK_ENDED, 0, 0); break;
    }
  }
}

void HelperLoop(Engine& e) {
  while (e.helperRun) {
    {
      std::lock_guard<std::mutex> g(e.collect);
      CollectLocked(e);
      if (e.activeTake) ServeTakeLocked(e, *e.activeTake);
    }
    std::this_thread::sleep_for(5ms);
  }
}

void StartHelper(Engine& e) {
  if (e.helperRun) return;
  e.helperRun = true;
  e.helper = std::thread(HelperLoop, std::ref(e));
}

}  // namespace

void Send(Engine& e, const MixOrder& o) {
  std::lock_guard<std::mutex> g(e.post);
  if (!e.mixing) {
    ApplyHereLocked(e, o);
    return;
  }
  while (!e.orders.Push(o)) std::this_thread::sleep_for(1ms);  // the mixing thread is behind
}

void WaitTaken(Engine& e) {
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard<std::mutex> g(e.post);
      if (!e.mixing || (e.orders.Size() == 0 && !e.nextTracks.load())) return;
    }
    std::this_thread::sleep_for(1ms);
  }
}

void Replace(Engine& e, const MixOrder& o) {
  Send(e, o);
  WaitTaken(e);
  CollectAnswers(e);
}

int OpenPlayback(Engine& e, uint32_t id) {
  StartHelper(e);
  std::lock_guard<std::mutex> g(e.post);
  e.devices.ClosePlayback();
  e.mixing = false;
  ApplyWaitingLocked(e);
  e.mixing = true;
  int r = e.devices.OpenPlayback(id, Mix, &e);
  if (r != 0) {
    e.devices.ClosePlayback();
    e.mixing = false;
    ApplyWaitingLocked(e);
  }
  return r;
}

bool EnsurePlayback(Engine& e) {
  if (e.devices.playbackOpen()) return true;
  return OpenPlayback(e, e.playDevice) == 0;
}

void StopMixing(Engine& e) {
  {
    std::lock_guard<std::mutex> g(e.post);
    e.devices.Shutdown();  // the devices' threads end here
    e.mixing = false;
    ApplyWaitingLocked(e);
  }
  for (MixOrder::Kind k : {MixOrder::kTakeStop, MixOrder::kSong, MixOrder::kDemo, MixOrder::kLive, MixOrder::kMidiIn,
                           MixOrder::kTracks, MixOrder::kTest})
    Send(e, MixOrder{k});
  e.hasDemo = e.hasLive = e.hasMidiIn = false;
  if (e.helper.joinable()) {
    e.helperRun = false;
    e.helper.join();
  }
  std::lock_guard<std::mutex> g(e.collect);
  CollectLocked(e);
  e.parkedSong.reset();
  e.songOut = false;
  e.songPlayerVersion = 0;
}

void PrepareCapture(Engine& e) {
  if (!e.captureRing) e.captureRing = std::make_unique<Ring<float>>(size_t(kSampleRate) * 20 * 2);
  if (!e.monitorRing) e.monitorRing = std::make_unique<Ring<float>>(size_t(kSampleRate) / 2 * 2);
}

void HandOverTracks(Engine& e, bool fresh) {
  if (fresh) e.playingFx.clear();
  auto set = std::make_unique<TrackSet>();
  set->solo = e.soloTrack;
  std::map<uint64_t, std::shared_ptr<Effect>> kept;
  const Engine::EditorSession& editor = e.editor;
  for (size_t i = 0; i < e.tracks.size(); ++i) {
    AudioTrack& t = e.tracks[i];
    MixTrack m;
    m.samples = t.samples;
    t.Factors(m.left, m.right);
    if (int(i) == e.soloTrack) m.left = m.right = 1.0f;
    std::vector<FxChain::Member> members;
    auto add = [&](FxSetting& s, int index) {
      if (editor.playing && editor.track == int(i) && editor.index == index) {
        members.push_back({editor.playing, s.on});
        return;
      }
      if (s.id == 0) s.id = ++e.lastFxId;
      auto it = e.playingFx.find(s.id);
      std::shared_ptr<Effect> fx = it != e.playingFx.end() ? it->second : std::shared_ptr<Effect>(MakeEffect(s));
      bool on = s.on;
      if (fx && fx->TakesValuesWhilePlaying()) {
        fx->SetParams(s.params.empty() ? FxDefaults(s.kind) : s.params);
        fx->SetOn(s.on);
        on = true;
      }
      kept[s.id] = fx;  // a setting that does not open is not tried again until it changes
      members.push_back({fx, on});
    };
    for (size_t k = 0; k < t.fx.size(); ++k) add(t.fx[k], int(k));
    if (t.temporary) add(*t.temporary, -1);
    if (!members.empty()) m.chain = std::make_shared<FxChain>(std::move(members));
    set->tracks.push_back(std::move(m));
  }
  e.playingFx.swap(kept);  // effects left out go when the last set playing them comes back
  std::unique_ptr<TrackSet> untaken;
  {
    std::lock_guard<std::mutex> g(e.post);
    if (e.mixing) untaken.reset(e.nextTracks.exchange(set.release(), std::memory_order_acq_rel));
    else ApplyHereLocked(e, MixOrder{MixOrder::kTracks, set.release()});
  }
  untaken.reset();  // the mixing thread never saw it
  CollectAnswers(e);
}

std::unique_ptr<Player> TakeBackSong(Engine& e) {
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard<std::mutex> g(e.collect);
      CollectLocked(e);
      if (e.parkedSong) return std::move(e.parkedSong);
      if (!e.songOut) return nullptr;
    }
    if (i == 0) Send(e, MixOrder{MixOrder::kSongPark});
    else std::this_thread::sleep_for(1ms);
  }
  return nullptr;
}

void SendSong(Engine& e, std::unique_ptr<Player> player, uint64_t version) {
  bool nothingToReplace;
  {
    std::lock_guard<std::mutex> g(e.collect);
    CollectLocked(e);  // a song that came back by now is known to be back
    nothingToReplace = !player && !e.songOut;
    e.songOut = player != nullptr;
    e.songPlayerVersion = player ? version : 0;
    e.parkedSong.reset();
  }
  // No song with the mixing thread: no song sent, none waited for, so resets in a row of a
  // song that does not play cost nothing.
  if (nothingToReplace) return;
  Replace(e, MixOrder{MixOrder::kSong, player.release()});
}

void ServeTake(Engine& e, TakeRecord* take) {
  std::lock_guard<std::mutex> g(e.collect);
  ServeTakeLocked(e, *take);
  e.activeTake = take;
}

void WaitReleased(Engine& e, TakeRecord* take) {
  std::unique_lock<std::mutex> g(e.collect);
  while (!take->released) {
    CollectLocked(e);
    if (!take->released) e.takeReleased.wait_for(g, 20ms);
  }
}

void CollectAnswers(Engine& e) {
  std::lock_guard<std::mutex> g(e.collect);
  CollectLocked(e);
}

}  // namespace audiomotor
