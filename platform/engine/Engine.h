// The engine's state: one instance per process, created when the module loads. The API lock
// guards the song, the tracks and the settings; the mixing thread has its own state (Mixer.h),
// which it is handed.
#pragma once
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AudioTracks.h"
#include "Audiomotor.h"
#include "Device.h"
#include "MidiInput.h"
#include "Mixer.h"
#include "Player.h"
#include "Sequence.h"
#include "Trace.h"
#include "WinMessages.h"

namespace audiomotor {

struct Composed {
  int group;
  int port;
  std::string fontPath;  // the sound font of a port below 0x80; empty: the default library
  std::shared_ptr<const Sequence> seq;
};

struct MelodyData {
  std::vector<uint8_t> pitches;   // 0x80 a rest
  std::vector<uint16_t> lengths;  // ticks at 192 a quarter
  int meter = 0;
  int tempo = 120;
  int key = -1;
  int firstBar = -1;  // from the recogniser: bars of rest cut before the melody
  int barCount = -1;
};

struct Engine {
  std::recursive_mutex api;
  bool ready = false;
  HWND mainWindow = 0;
  std::string userFolder;
  int bpm = 75;
  int meter = 0;
  FontSet defaultFont;
  std::vector<Composed> composes;
  uint64_t songVersion = 1;
  std::map<std::pair<int, int>, ChannelParams> params;
  std::map<int, std::vector<VolumeHold>> holds;
  std::map<int, std::string> portFonts;  // ports below 0x80 seen with their record
  struct LoadedVsti {
    std::string path;
    std::shared_ptr<VstInstrument> reference;  // the instance whose state the editor and projects see
    std::vector<uint8_t> state;
    // A loaded instrument outlives a new project (a custom style's part may play on it in the
    // next song) but belongs to a song's file only once that song loads, plays or sets it.
    bool inProject = true;
  };
  std::map<int, LoadedVsti> vsti;  // by instrument id 0x80 + n
  std::vector<uint8_t> prebeat;
  std::shared_ptr<const Sequence> demo;
  int demoBpm = 120;  // the tempo the playing audition was started at
  MelodyData melody;
  bool autoAdjust = true;
  bool apr = false;
  uint32_t playDevice = 0;
  uint32_t recordDevice = 0;  // a capture device, or a MIDI input device (MM_DEVICE_KIND_MIDI_IN | n)
  // The raw MIDI input, under its own lock: the input's reader thread adds to it.
  std::mutex midiInLock;
  std::vector<uint8_t> midiIn;
  // The MIDI input devices as last listed (device n is midiPorts[n - 1]), the one open, and
  // the General MIDI program it sounds with.
  std::vector<SequencerPort> midiPorts;
  SequencerInput midiInput;
  int midiProgram = 0;
  Devices devices;
  std::atomic<bool> cancel{false};

  // The mixing thread (Mixer.h) and its hand-over (Handover.h). `post` is the calling side's
  // only: one sender of orders at a time, and the playback device's opening and closing.
  std::mutex post;
  bool mixing = false;  // under `post`: a playback device runs the mixing thread
  Ring<MixOrder> orders{4096};
  Ring<MixAnswer> answers{4096};
  // The newest track set the mixing thread has not taken yet. A later hand-over takes its
  // place, so edits in a row neither wait for the mixing thread nor pile up sets of samples.
  std::atomic<TrackSet*> nextTracks{nullptr};
  MixState rt;
  std::atomic<float> volPlayback{1.0f}, volRecord{1.0f}, volAccompaniment{1.0f};
  std::atomic<uint32_t> outputLevel{0}, inputLevel{0};
  std::atomic<bool> recording{false};
  // What the capture callback does, as the mixing thread and the calling side set it.
  std::atomic<bool> monitor{false};          // the input is heard
  std::atomic<bool> listenInput{false};      // a take after its count-in, or the record test
  std::atomic<bool> takeFromCapture{false};  // the capture device feeds the take
  std::atomic<bool> fileInput{false};        // a file stands in for the input: it has the level
  // Input from the capture device to the mixing thread (made before capture first opens).
  std::unique_ptr<Ring<float>> captureRing, monitorRing;

  // What the calling side knows of the mixing thread's objects, under `collect` (the answers
  // are read under it, by the helper thread and by a call that waits for one).
  std::mutex collect;
  std::unique_ptr<Player> parkedSong;  // the song's player, back from the mixing thread
  bool songOut = false;                // a song player is with the mixing thread
  uint64_t songPlayerVersion = 0;      // the song version of the current song player (0: none)
  TakeRecord* activeTake = nullptr;    // with the mixing thread, serviced by the helper
  std::condition_variable takeReleased;
  std::thread helper;
  std::atomic<bool> helperRun{false};
  // Which players the mixing thread has, for the calls that send to them.
  std::atomic<bool> hasDemo{false}, hasLive{false}, hasMidiIn{false};
  std::atomic<int> liveChannel{0};

  // Audio tracks, under `api`; track 0 always exists. The mixing thread plays a TrackSet made
  // of them (HandOverTracks).
  std::vector<AudioTrack> tracks = std::vector<AudioTrack>(1);
  int soloTrack = -1;  // MM_Play with 0x800 | n: only this track
  std::map<uint64_t, std::shared_ptr<Effect>> playingFx;  // by FxSetting::id
  uint64_t lastFxId = 0;

  // Undo of the audio tracks: snapshots before and after each bracketed edit.
  struct UndoStep {
    std::vector<AudioTrack> before, after;
  };
  std::vector<UndoStep> undo;
  size_t undoCursor = 0;
  bool undoOpen = false;
  std::vector<AudioTrack> undoBefore;

  // A recording: the take's thread waits for the mixing thread to let the take go, then puts
  // it into its track.
  std::thread takeWatcher;

  // Record test: a thread that reports the input level as the automatic level moves.
  std::thread meterThread;
  std::atomic<bool> meterRun{false};
  bool testing = false;  // under `api`
  // The plug-in editor being shown (under `api`): an effect of a chain edited on an instance
  // of its own, which the playing chain runs in its place (so the edits are heard) until its
  // state is kept; or an instrument's reference instance.
  struct EditorSession {
    bool open = false;
    int track = -2, index = -1;  // track -1: instrument id `index`
    std::shared_ptr<VstEffectHost> fx;
    std::shared_ptr<Effect> playing;  // fx as a chain member
    std::shared_ptr<VstInstrument> instrument;
    std::vector<uint8_t> before;  // the instrument's state when the editor opened
    uint32_t handle = 0;
    std::atomic<HWND> form{0};
  };
  EditorSession editor;

  std::atomic<int> recordVolume{80};
};

Engine& E();
// A packed level of a block: upper peak high 16 bits, lower peak low 16 bits.
uint32_t PackLevel(const float* samples, size_t count);

using Lock = std::lock_guard<std::recursive_mutex>;

// Runs an export's body; an exception becomes a trace line and the failure code.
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

inline void Post(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  if (w) PostMessageA(w, msg, wp, lp);
}

// The file path of a plug-in or sound font record the program hands over.
std::string RecordPath(const void* record);

// The progress messages of a job to the window the program gave.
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

}  // namespace audiomotor
