// Plays composed MIDI streams through one FluidSynth synthesizer: each stream (channel group)
// gets sixteen channels of its own and its own sound font or the extended set of 17 fonts.
// Used by the live mixer and, with a fresh instance, by the offline export.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Sequence.h"
#include "VstHost.h"

struct _fluid_synth_t;
struct _fluid_hashtable_t;

namespace audiomotor {

// The fonts an instrument plays from: one font, or 17 (GM families by program / 8, drums).
struct FontSet {
  std::vector<std::string> paths;
  bool extended() const { return paths.size() == 17; }
  bool empty() const { return paths.empty(); }
};

struct ChannelParams {
  int volume = 100;  // 0-100
  int pan = 0;       // -63..63
  int gain = 0;      // -127..127, +-12 dB at the ends
};

// Channel volume held at `value` over [start, end) ticks on one channel.
struct VolumeHold {
  uint32_t start;
  uint32_t end;
  uint8_t channel;
  uint8_t value;
};

// The holds of one stream as a playing player follows them: their start and end points in
// time order (an end before a start at the same sample). Made on the calling side, where it may
// allocate, and handed to a playing player whole (Player::SwapHolds).
class HoldSchedule {
 public:
  HoldSchedule() = default;
  HoldSchedule(const std::vector<VolumeHold>& holds, int bpm);
  struct Point {
    int64_t sample;
    uint8_t channel;
    int16_t value;  // -1: the hold ends
  };
  std::vector<Point> points;
};

struct StreamSpec {
  int group = 0;
  std::shared_ptr<const Sequence> seq;
  FontSet fonts;
  int forceProgram = -1;  // all melodic channels play this program
  int forceChannel = -1;  // every event goes to this channel
  std::string vstPath;    // a VST instrument plays the stream instead of a font
  std::vector<uint8_t> vstState;
};

struct PlayerSetup {
  std::vector<StreamSpec> streams;
  std::map<std::pair<int, int>, ChannelParams> params;  // (group, channel)
  std::map<int, std::vector<VolumeHold>> holds;          // by group
  int bpm = 120;
  uint32_t endTick = 0;  // where the song ends
  bool reverb = true;
  // Threads the synthesizer renders its voices on; more than one only offline, where nothing
  // waits for a block in time.
  int cores = 1;
};

class Player {
 public:
  Player();
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Frames one Render call is ready for without allocating; longer calls are rendered in parts.
  static constexpr int kBlock = 4096;

  bool Open(const PlayerSetup& setup, std::string& why);
  // Silences everything, then applies programs and controllers up to tick.
  void Seek(double tick);
  // Mixing thread (or the export's): renders frames of interleaved stereo into out
  // (overwriting). False once the end passed. Render, Send, SetChannelParams, AllNotesOff and
  // SetForceChannel allocate nothing.
  bool Render(float* out, int frames);
  void SetChannelParams(int group, int channel, const ChannelParams& p);
  // A channel message on a stream's channel, now.
  void Send(int streamIndex, uint8_t status, uint8_t d1, uint8_t d2);
  void AllNotesOff();
  void SetForceChannel(int streamIndex, int channel);
  // Mixing thread: the stream follows `next` (owned from now on) from the current position;
  // answers the schedule it followed, for the calling side to free.
  HoldSchedule* SwapHolds(int streamIndex, HoldSchedule* next);

  int64_t position() const { return pos_; }
  int64_t endSample() const { return end_; }
  int bpm() const { return bpm_; }
  int voices() const;

 private:
  struct Event {
    int64_t sample;
    uint32_t tick;
    uint16_t chan;  // absolute synth channel
    uint8_t status; // message kind (high nibble)
    uint8_t d1;
    uint8_t d2;
  };
  struct Chan {
    int dataVolume = 100;
    int dataPan = 64;
    int holdValue = -1;
    int bank = 0;
    ChannelParams params;
    bool drum = false;
  };
  struct Slot {
    int group;
    std::vector<int> fontIds;
    int forceProgram;
    int forceChannel;
    std::shared_ptr<VstInstrument> vst;
    std::unique_ptr<HoldSchedule> holds;
    size_t holdCursor = 0;
  };

  void Dispatch(const Event& e, bool chasing);
  // The slot's holds as they stand just before sample `at`, and its cursor on the first point
  // from `at` on.
  void ChaseHolds(size_t slot, int64_t at);
  void DispatchHold(size_t slot, const HoldSchedule::Point& p);
  int64_t NextHoldSample() const;
  bool RenderPart(float* out, int frames);
  void SelectProgram(int chan, int program);
  void SendVolume(int chan);
  void SendPan(int chan);
  int FontFor(const std::string& path);

  void* settings_ = nullptr;
  _fluid_synth_t* synth_ = nullptr;
  std::map<std::string, int> fonts_;
  std::vector<Slot> slots_;
  std::vector<Chan> chans_;
  std::vector<Event> events_;
  size_t cursor_ = 0;
  int64_t pos_ = 0;
  int64_t end_ = 0;
  int bpm_ = 120;
  std::vector<float> left_, right_, vmix_;
};

}  // namespace audiomotor
