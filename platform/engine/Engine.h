// The engine's state: one instance per process, created when the module loads. The API lock
// guards the song and settings; the audio lock guards what the mixing thread touches.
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
  };
  std::map<int, LoadedVsti> vsti;  // by instrument id 0x80 + n
  std::vector<uint8_t> prebeat;
  std::shared_ptr<const Sequence> demo;
  MelodyData melody;
  bool autoAdjust = true;
  bool monitor = false;
  bool apr = false;
  uint32_t playDevice = 0;
  uint32_t recordDevice = 0;
  std::vector<uint8_t> midiIn;
  Devices devices;
  std::atomic<bool> cancel{false};

  // Mixing thread side, under `audio`.
  std::mutex audio;
  std::unique_ptr<Player> song, demoPlayer, live;
  uint64_t songPlayerVersion = 0;
  bool songPlaying = false, demoPlaying = false;
  HWND songNotify = 0, demoNotify = 0;
  int liveChannel = 0;
  std::vector<float> scratch;
  std::atomic<float> volPlayback{1.0f}, volRecord{1.0f}, volAccompaniment{1.0f};
  std::atomic<uint32_t> outputLevel{0}, inputLevel{0};
  std::atomic<bool> recording{false};

  // Audio tracks, under `audio` (the mixing thread reads them); track 0 always exists.
  std::vector<AudioTrack> tracks = std::vector<AudioTrack>(1);
  int soloTrack = -1;  // MM_Play with 0x800 | n: only this track
  std::vector<std::unique_ptr<FxChain>> chains;  // the playing effect state, per track
  std::vector<float> trackScratch;

  // Undo of the audio tracks: snapshots before and after each bracketed edit.
  struct UndoStep {
    std::vector<AudioTrack> before, after;
  };
  std::vector<UndoStep> undo;
  size_t undoCursor = 0;
  bool undoOpen = false;
  std::vector<AudioTrack> undoBefore;

  // A recording (under `audio`): a bar of count-in, then the take from the input (a capture
  // device, or the WAVE file of the HARMORA_RECORD_WAVE setting when there is none).
  struct Take {
    bool active = false;
    bool ended = false;
    int track = 0;
    int64_t countIn = 0;        // frames of count-in still to play
    int64_t startFrame = 0;     // track frame of the song position recording began at
    int64_t rangeFrom = -1, rangeTo = -1;
    std::vector<float> captured;
    std::shared_ptr<const std::vector<float>> file;  // the input when it is a file
    size_t filePos = 0;
    std::vector<float> deviceQueue;  // what the capture device delivered
    std::unique_ptr<Player> countPlayer;
    bool backingIsPrebeat = false;
    HWND notify = 0;
    int64_t sinceVolume = 0;
  } take;
  std::condition_variable_any takeEnded;
  std::thread takeWatcher;

  // Record test: a thread that reports the input level as the automatic level moves.
  std::thread meterThread;
  std::atomic<bool> meterRun{false};
  // The record test's input when it is a file (under `audio`), played round and round.
  bool testing = false;
  std::shared_ptr<const std::vector<float>> testFile;
  size_t testPos = 0;
  // The plug-in editor being shown (under `api`): an effect of a chain edited on an instance
  // of its own, which the playing chain runs in its place (so the edits are heard) until its
  // state is kept; or an instrument's reference instance.
  struct EditorSession {
    bool open = false;
    int track = -2, index = -1;  // track -1: instrument id `index`
    std::shared_ptr<VstEffectHost> fx;  // set and reset under `audio` too
    std::shared_ptr<VstInstrument> instrument;
    std::vector<uint8_t> before;  // the instrument's state when the editor opened
    uint32_t handle = 0;
    std::atomic<HWND> form{0};
  };
  EditorSession editor;

  // Monitoring: what the capture device delivered, waiting for the output (under `audio`).
  std::vector<float> monitorQueue;
  std::atomic<int> recordVolume{80};
};

Engine& E();
// A packed level of a block: upper peak high 16 bits, lower peak low 16 bits.
uint32_t PackLevel(const float* samples, size_t count);

using Lock = std::lock_guard<std::recursive_mutex>;
using AudioLock = std::lock_guard<std::mutex>;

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
