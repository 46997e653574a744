// The mixing thread: what the audio devices' callbacks run, and what they run on.
//
// The mixing thread plays only from objects it was handed: the audio tracks with their chains,
// the players, a take and the record test's input. The calling side builds each of them, then
// sends it as an order through a ring; the mixing thread reads the ring at the start of a
// block, never waiting, and answers with what it lets go through a second ring, from which the
// helper thread (Handover.h) frees it. Nothing here allocates, frees, locks or waits, and
// nothing here runs user code under a lock anyone else takes. Every function declared here and
// named ...Rt runs on the mixing thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "AudioTracks.h"
#include "Player.h"
#include "Ring.h"
#include "WinMessages.h"

namespace audiomotor {

struct Engine;

// Frames the mixing thread renders at once; a longer device block is mixed in parts.
constexpr int kMaxBlock = 4096;

// An audio track as the mixing thread plays it.
struct MixTrack {
  Samples samples;
  float left = 1.0f, right = 1.0f;
  std::shared_ptr<FxChain> chain;  // null without effects; shared with the next set while unchanged
};

// The audio tracks of one hand-over, with the track played alone (-1: all).
struct TrackSet {
  std::vector<MixTrack> tracks;
  int solo = -1;
};

// The record test's input when it is a file, played round and round.
struct TestInput {
  std::shared_ptr<const std::vector<float>> file;
  size_t pos = 0;
};

// A take: a bar of count-in, then the input (a capture device, or the file of the record
// setting) written into blocks that the helper thread hands over ahead of need and collects
// once they are full.
struct TakeRecord {
  static constexpr size_t kBlockFrames = 16384;
  static constexpr size_t kSpareBlocks = 16;  // kept ready: over six seconds of input
  struct Block {
    float* data = nullptr;  // kBlockFrames stereo frames
    int64_t at = 0;         // track frame of its first frame
    size_t frames = 0;      // frames written
  };
  TakeRecord() = default;
  TakeRecord(const TakeRecord&) = delete;
  TakeRecord& operator=(const TakeRecord&) = delete;
  ~TakeRecord();

  // Set on the calling side before the hand-over.
  int track = 0;
  int64_t countIn = 0;     // frames of count-in still to play
  int64_t startFrame = 0;  // track frame of the song position recording began at
  int64_t rangeFrom = -1, rangeTo = -1;
  std::shared_ptr<const std::vector<float>> file;  // the input when it is a file
  std::unique_ptr<Player> countPlayer;
  bool backingIsPrebeat = false;
  HWND notify = 0;
  Ring<float*> spare{64};   // helper to mixing thread
  Ring<Block> filled{64};   // mixing thread to helper

  // The mixing thread's.
  size_t filePos = 0;
  Block current;
  int64_t taken = 0;

  // Written by the mixing thread, read by the helper.
  std::atomic<int64_t> frames{0};  // taken so far
  std::atomic<int64_t> lost{0};    // frames no block was ready for

  // The helper's: the full blocks in order, and the frames reported in UM_RECORD_VOLUME.
  std::vector<Block> blocks;
  int64_t reported = 0;
  std::atomic<bool> released{false};  // the mixing thread let it go
};

// An order to the mixing thread. Objects travel as owning pointers.
struct MixOrder {
  enum Kind : uint8_t {
    kTracks,        // object: TrackSet*; while a device runs they come through Engine::nextTracks
    kSong,          // object: the song's Player* (null: none), stopped
    kSongPlay,      // a: 1 plays, 0 stops; window: told when it ends
    kSongPark,      // the song's player comes back to the calling side
    kDemo,          // object: the audition's Player* (null: none); window: told when it ends
    kDemoStop,
    kLive,          // object: the live stream's Player* (null: none)
    kMidiIn,        // object: the MIDI input's Player* (null: none)
    kMidi,          // a: the player (kSongPlayer, kDemoPlayer, kLivePlayer, kMidiInPlayer); b: stream; status, d1, d2
    kChannelParams, // to the song: group a, channel b, params
    kForceChannel,  // to the audition's first stream: channel a
    kDemoHolds,     // object: the audition's new HoldSchedule*, followed from now on
    kNotesOff,      // a: the player
    kTake,          // object: TakeRecord* (lent, not owned: it comes back released)
    kTakeStop,
    kTest,          // object: TestInput* (null: none)
  };
  explicit MixOrder(Kind k = kTracks, void* o = nullptr, HWND w = 0) : kind(k), object(o), window(w) {}
  Kind kind;
  void* object;
  HWND window;
  int a = 0, b = 0;
  uint8_t status = 0, d1 = 0, d2 = 0;
  ChannelParams params;
};
enum : int { kSongPlayer = 0, kDemoPlayer = 1, kLivePlayer = 2, kMidiInPlayer = 3 };

// What the mixing thread lets go or reports.
struct MixAnswer {
  enum Kind : uint8_t {
    kFreeTracks,    // object: TrackSet*
    kFreePlayer,    // object: Player*
    kFreeTest,      // object: TestInput*
    kFreeHolds,     // object: HoldSchedule*
    kParked,        // object: the song's Player*, stopped
    kTakeReleased,  // object: TakeRecord*
    kEnded,         // window: UM_PLAYBACK_ENDED to post
  };
  Kind kind = kFreeTracks;
  void* object = nullptr;
  HWND window = 0;
};

// The mixing thread's own state: only it touches this while a playback device runs, the
// calling side only while none does.
struct MixState {
  MixState();
  TrackSet* tracks = nullptr;
  Player* song = nullptr;
  bool songPlaying = false;
  HWND songNotify = 0;
  Player* demo = nullptr;
  bool demoPlaying = false;
  HWND demoNotify = 0;
  Player* live = nullptr;
  Player* midiIn = nullptr;  // what the MIDI input device plays
  TakeRecord* take = nullptr;
  TestInput* test = nullptr;
  // Scratch for one block of kMaxBlock frames.
  std::vector<float> scratch, trackScratch, input;
};

// The playback callback: the whole output of one block.
void Mix(void* context, float* out, int frames);
// The capture callback: the input level, the take's input and the monitor.
void Capture(void* context, const float* in, int frames);
// Carries out one order; the calling side runs it too, while no playback device runs.
void ApplyOrderRt(Engine& e, const MixOrder& order);
// Adds one track's samples from frame `at` on, through its chain and its factors, into out;
// `buf` holds `frames` stereo frames. A chain runs past the track's end, so tails are heard
// out. The offline export runs it too.
void AddTrackRt(const Samples& samples, float left, float right, FxChain* chain, float* buf,
                int64_t at, float* out, int frames);
// Every track of the set (or only its solo track).
void MixTracksRt(const TrackSet& set, float* buf, int64_t at, float* out, int frames);

}  // namespace audiomotor
