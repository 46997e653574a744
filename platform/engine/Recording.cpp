// Recording: the record test with its automatic level, and takes into an audio track.
#include "Recording.h"

#include <algorithm>
#include <chrono>

#include "Handover.h"
#include "Melody.h"
#include "MidiRecord.h"
#include "Transport.h"

namespace audiomotor {

void StopMeter(Engine& e) {
  if (e.meterThread.joinable()) {
    e.meterRun = false;
    e.meterThread.join();
  }
  if (!e.testing) return;
  e.testing = false;
  Replace(e, MixOrder{MixOrder::kTest});
  e.inputLevel = 0;  // no level of an input nobody listens to any more
}

namespace {

// Puts the take into its track (inside the range when one was set), recognises the melody of
// a take on the first track, and tells the main window.
void FinishTake(Engine& e, TakeRecord& t) {
  e.devices.CloseCapture();
  e.recording = false;
  int64_t from = t.startFrame, to = t.startFrame + t.frames.load();
  if (t.rangeFrom >= 0) from = std::max(from, t.rangeFrom);
  if (t.rangeTo >= 0) to = std::min(to, t.rangeTo);
  if (t.lost > 0) DebugTrace("The take lost %lld frames: no block was ready.\n", (long long)t.lost.load());
  int bpm, meter;
  Samples whole;
  {
    // The new samples are made under the API lock alone (every writer of the tracks holds it).
    Lock lk(e.api);
    bpm = e.bpm;
    meter = e.meter;
    if (to > from && size_t(t.track) < e.tracks.size()) {
      std::vector<float> part(size_t(to - from) * 2, 0.0f);
      for (const TakeRecord::Block& b : t.blocks) {
        int64_t b0 = std::max(b.at, from), b1 = std::min(b.at + int64_t(b.frames), to);
        if (b1 > b0) std::copy(b.data + (b0 - b.at) * 2, b.data + (b1 - b.at) * 2, part.begin() + (b0 - from) * 2);
      }
      Samples next = OverwriteAt(e.tracks[size_t(t.track)].samples, from, Samples(std::move(part)));
      if (t.track == 0) whole = next;
      e.tracks[size_t(t.track)].samples = next;
      HandOverTracks(e);
      ++e.songVersion;
    }
  }
  // The whole track is recognised and kept: the program removes the bars before the melody.
  if (!whole.empty()) {
    MelodyData md;
    std::atomic<bool> never{false};
    if (RecognizeTake(*whole.Contiguous(), bpm, meter, md, nullptr, never) == 0) {
      Lock lk(e.api);
      e.melody = md;
    }
  }
  Post(t.notify, UM_RECORD_FINISHED, 0, 0);
}

}  // namespace

void StopTake(Engine& e) {
  bool active;
  {
    std::lock_guard<std::mutex> g(e.collect);
    active = e.activeTake != nullptr;
  }
  if (active) Send(e, MixOrder{MixOrder::kTakeStop});
  if (e.takeWatcher.joinable() && e.takeWatcher.get_id() != std::this_thread::get_id()) e.takeWatcher.join();
}

}  // namespace audiomotor

using namespace audiomotor;

extern "C" {

int MM_RecordTest(HWND dialog) {
  return Guard("MM_RecordTest", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    Lock lk(e.api);
    StopMeter(e);
    if (IsMidiInDevice(e.recordDevice)) return 0;  // no level to adjust: its notes sound as they come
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
      Replace(e, MixOrder{MixOrder::kTest, new TestInput{file}});
    } else {
      PrepareCapture(e);
      int r = e.devices.OpenCapture(e.recordDevice, Capture, &e);
      if (r != 0) return r;
      Replace(e, MixOrder{MixOrder::kTest, new TestInput{}});
    }
    e.testing = true;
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
  E().monitor = on != 0;  // the mixing thread lets what waits go once it is off
  return 0;
}

int MM_AudioRecord(HWND mainWindow, int track, double start, double rangeStart, double rangeEnd, int flags) {
  return Guard("MM_AudioRecord", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    StopTake(e);
    Lock lk(e.api);
    if (track < 0 || size_t(track) >= e.tracks.size()) return MM_ERR_ILLPARAM;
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
      PrepareCapture(e);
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
    auto t = std::make_unique<TakeRecord>();
    t->track = track;
    t->countIn = BarsToFrames(1.0, e.bpm, e.meter);
    t->startFrame = BarsToFrames(start, e.bpm, e.meter);
    t->rangeFrom = rangeStart >= 0 ? BarsToFrames(rangeStart, e.bpm, e.meter) : -1;
    t->rangeTo = rangeEnd >= 0 && rangeEnd > rangeStart ? BarsToFrames(rangeEnd, e.bpm, e.meter) : -1;
    t->file = file;
    t->countPlayer = std::move(countPlayer);
    t->backingIsPrebeat = prebeat;
    t->notify = mainWindow ? mainWindow : e.mainWindow;
    e.recording = true;
    if (song) SendSong(e, std::move(song), 0);
    Send(e, MixOrder{MixOrder::kSongPlay});  // a take ends with its own message
    TakeRecord* take = t.release();
    ServeTake(e, take);  // its first blocks are ready before it starts
    Send(e, MixOrder{MixOrder::kTake, take});
    e.takeWatcher = std::thread([&e, take] {
      WaitReleased(e, take);
      FinishTake(e, *take);
      delete take;
    });
    return 0;
  });
}

}  // extern "C"
