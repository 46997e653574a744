// Export: the song or given MIDI data rendered offline to MP3 or WAVE, or written as MIDI.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "AudioWriter.h"
#include "Engine.h"
#include "Files.h"
#include "Mixer.h"
#include "Transport.h"

namespace audiomotor {
namespace {

// The cores this process may run on, which a 2-core container or a taskset narrows.
int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

// A few chunk buffers passed from the synthesizer to the writer and back, so that the audio
// tracks' effects and the encoding run beside the synthesis.
class ChunkPipe {
 public:
  struct Chunk {
    std::vector<float> samples;
    int frames = 0;
  };
  ChunkPipe(size_t count, int frames) : chunks_(count) {
    for (Chunk& c : chunks_) c.samples.resize(size_t(frames) * 2);
  }
  // The next empty chunk to fill, or null once the writer gave up.
  Chunk* Empty() {
    std::unique_lock lk(m_);
    changed_.wait(lk, [&] { return closed_ || filled_ < chunks_.size(); });
    return closed_ ? nullptr : &chunks_[(head_ + filled_) % chunks_.size()];
  }
  void Fill() {
    std::lock_guard lk(m_);
    ++filled_;
    changed_.notify_all();
  }
  // The oldest filled chunk, or null once the synthesizer is done and all was taken.
  Chunk* Filled() {
    std::unique_lock lk(m_);
    changed_.wait(lk, [&] { return closed_ || done_ || filled_ > 0; });
    return filled_ > 0 && !closed_ ? &chunks_[head_] : nullptr;
  }
  void Release() {
    std::lock_guard lk(m_);
    head_ = (head_ + 1) % chunks_.size();
    --filled_;
    changed_.notify_all();
  }
  void Done() { Set(done_); }    // the synthesizer: no more chunks
  void Close() { Set(closed_); } // the writer: take no more

 private:
  void Set(bool& flag) {
    std::lock_guard lk(m_);
    flag = true;
    changed_.notify_all();
  }
  std::mutex m_;
  std::condition_variable changed_;
  std::vector<Chunk> chunks_;
  size_t head_ = 0, filled_ = 0;
  bool done_ = false, closed_ = false;
};

// Renders the song offline: one synthesizer on the usable cores (it shares its voices among
// threads of its own, with one loaded font and one reverb), while a writer thread mixes the
// audio tracks in and encodes what is done.
int RenderToFile(const PlayerSetup& setup, float gain, const std::vector<AudioTrack>& tracks,
                 const std::string& path, int kind, JobReport& job) {
  Engine& e = E();
  if (setup.endTick == 0) return MM_ERR_NOTAVAIL;
  PlayerSetup offline = setup;
  // Past about eight threads the reverb and the handing out of voices, which stay on one
  // thread, leave the others waiting.
  offline.cores = std::min(UsableCores(), 8);
  Player player;
  std::string why;
  if (!player.Open(offline, why)) {
    DebugTrace("Export does not start: %s\n", why.c_str());
    return MM_ERR_INIT;
  }
  player.Seek(0);
  AudioWriter w;
  if (!w.Open(path, kind == MM_FILE_MP3 ? AudioWriter::kMp3 : AudioWriter::kWave, why)) {
    DebugTrace("Export file %s: %s\n", path.c_str(), why.c_str());
    return MM_ERR_FILEOPEN;
  }
  const int chunk = 8192;
  const int64_t end = player.endSample();
  ChunkPipe pipe(3, chunk);
  std::atomic<int> writeResult{0};
  job.Range(0, 100);
  std::thread writer([&] {
    try {
      std::vector<std::unique_ptr<FxChain>> chains;
      std::vector<float> trackBuf;
      int64_t pos = 0;
      int lastPercent = -1;
      while (ChunkPipe::Chunk* c = pipe.Filled()) {
        float* mix = c->samples.data();
        if (gain != 1.0f) for (int i = 0; i < c->frames * 2; ++i) mix[i] *= gain;
        MixTracks(tracks, chains, trackBuf, -1, pos, mix, c->frames);
        if (!w.Write(mix, c->frames)) { writeResult = MM_ERR_FILEOPEN; break; }
        pos += c->frames;
        pipe.Release();
        int percent = int(pos * 100 / end);
        if (percent != lastPercent) { job.Progress(percent); lastPercent = percent; }
      }
    } catch (const std::exception& ex) {
      DebugTrace("Export mix failed: %s\n", ex.what());
      writeResult = MM_ERR_MEM;
    }
    pipe.Close();
  });
  int result = 0;
  try {
    for (int64_t pos = 0; pos < end;) {
      if (e.cancel) { result = MM_ERR_CANCELED; break; }
      ChunkPipe::Chunk* c = pipe.Empty();
      if (!c) break;
      c->frames = int(std::min<int64_t>(chunk, end - pos));
      player.Render(c->samples.data(), c->frames);
      pipe.Fill();
      pos += c->frames;
    }
  } catch (const std::exception& ex) {
    DebugTrace("Export render failed: %s\n", ex.what());
    result = MM_ERR_MEM;
  }
  if (result != 0) pipe.Close();
  else pipe.Done();
  writer.join();
  if (result == 0) result = writeResult;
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

}  // namespace
}  // namespace audiomotor

using namespace audiomotor;

extern "C" {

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

}  // extern "C"
