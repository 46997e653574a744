// The engine bound by name, as the program binds it, with small helpers for the tests:
// Standard MIDI File fixtures, message waits and sound-file reading.
#pragma once
#include <gtest/gtest.h>
#include <mpg123.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Smf.h"
#include "SmfBuilder.h"
#include "Audiomotor.h"
#include "Module.h"
#include "WinMessages.h"

#define AM_FUNCTIONS(X)                                                                          \
  X(MM_GetVersion) X(MM_InitialObjects) X(MM_DestroyObjects) X(MM_GetFontInfo)                  \
  X(MM_SetDefaultFont) X(MM_GetVSTInfo) X(MM_LoadVSTi) X(MM_GetVSTiPrograms)                    \
  X(MM_HandleVSTiPreset) X(MM_LoadMidiMelody) X(MM_LoadCompose) X(MM_FreeComposes)              \
  X(MM_LoadPrebeat) X(MM_Play) X(MM_Stop) X(MM_CheckIODevice) X(MM_SetIODevice)                 \
  X(MM_GetPlaybackDeviceInfo) X(MM_GetPlaybackOutputInfo) X(MM_GetRecordDeviceInfo)             \
  X(MM_GetRecordInputInfo) X(MM_RecordTest) X(MM_SetRecordAutoAdjust) X(MM_SetRecordMoniter)    \
  X(MM_GetMidiInBuffer) X(MM_SetMidiInBuffer) X(MM_ShowAsioPanel) X(MM_RestartAsioDevice)       \
  X(MM_LoadAudio) X(MM_GetMelodyInfo) X(MM_GetMelodyBars) X(MM_GetMelodyNotes)                  \
  X(MM_CreateRealTimeMIDIStream) X(MM_FreeRealTimeMIDIStream) X(MM_RealTimeMIDINoteOn)          \
  X(MM_RealTimeMIDINoteOff) X(MM_LoadDemo) X(MM_PlayDemo) X(MM_ChangeDemoParam) X(MM_SetTempo)  \
  X(MM_SetTimeSignature) X(MM_GetAudioVolume) X(MM_GetStreamVolume) X(MM_SetStreamVolume)       \
  X(MM_GetLatency) X(MM_Save) X(MM_SaveMidi) X(MM_UserCanceled) X(MM_SaveProject)               \
  X(MM_LoadProject) X(MM_ResetProject) X(MM_ActiveAPR) X(MM_SetTrackEvent) X(MM_ShowVSTEditor)  \
  X(MM_SaveVSTParams) X(MM_AudioNewTrack) X(MM_AudioDeleteTrack) X(MM_AudioRecord)              \
  X(MM_AudioMove) X(MM_AudioFx) X(MM_AudioLoad) X(MM_AudioGetLength) X(MM_AddUndoBefore)        \
  X(MM_AddUndoAfter) X(MM_CancelAddUndo) X(MM_Undo) X(MM_AudioAddFx) X(MM_AudioGetFxParam)      \
  X(MM_AudioSetFxParam) X(MM_AudioMoveFx) X(MM_AudioFxProcess) X(MM_SetMidiTrackParam)          \
  X(MM_SetAudioTrackParam)

struct EngineApi {
#define AM_FIELD(name) PFN_##name name = nullptr;
  AM_FUNCTIONS(AM_FIELD)
#undef AM_FIELD
  hm::ModuleHandle module = nullptr;
  std::vector<std::string> missing;

  bool Load() {
    const char* bin = std::getenv("HARMORA_BIN");
    module = hm::LoadModule((std::string(bin ? bin : ".") + "/Audiomotor.so").c_str());
    if (!module) return false;
#define AM_BIND(name) if (!hm::Bind(module, #name, name)) missing.push_back(#name);
    AM_FUNCTIONS(AM_BIND)
#undef AM_BIND
    return missing.empty();
  }
};

inline const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// One engine for the whole test program, set up as the program's start-up does.
inline EngineApi& Api() {
  static EngineApi* api = [] {
    auto* a = new EngineApi();
    if (!a->Load()) return a;
    HWND main = CreateMessageWindow();
    a->MM_InitialObjects(main, "/tmp");
    char path[1][256] = {};
    std::snprintf(path[0], 256, "%s", kSoundFont);
    a->MM_SetDefaultFont(1, path);
    return a;
  }();
  return *api;
}

// The engine ends as the program ends it, after the tests, which run on SDL's silent devices
// (or a sound card of the test's own). A test program registers one.
class EngineShutdown : public ::testing::Environment {
 public:
  void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 0); }
  void TearDown() override {
    if (Api().module) Api().MM_DestroyObjects();
  }
};

// A temporary folder for the files of one test.
inline std::string TempDir() {
  char tmpl[] = "/tmp/amtestXXXXXX";
  const char* d = mkdtemp(tmpl);
  return d ? d : "/tmp";
}

// A plug-in of the test kit that the plug-in host's tests build beside the test programs.
inline std::string KitPath(const char* kind) {
  const char* bin = std::getenv("HARMORA_BIN");
  return std::string(bin ? bin : ".") + "/../tests/kit/kit_" + kind + ".so";
}

// One test of the engine: a fresh project at a tempo in 4/4, a window for its messages and a
// folder for its files.
class EngineTest : public ::testing::Test {
 protected:
  explicit EngineTest(int tempo = 120) : tempo_(tempo) {}
  void SetUp() override {
    ASSERT_NE(Api().module, nullptr) << "Audiomotor.so does not load (is HARMORA_BIN set?)";
    a = &Api();
    a->MM_Stop();
    a->MM_ResetProject();
    a->MM_SetTempo(tempo_);
    a->MM_SetTimeSignature(0);
    dir = TempDir();
    win = CreateMessageWindow();
  }
  void TearDown() override {
    DestroyMessageWindow(win);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  EngineApi* a = nullptr;
  std::string dir;
  HWND win = 0;

 private:
  int tempo_;
};

// --- Standard MIDI File fixtures ------------------------------------------------------------

struct Note {
  uint32_t tick;
  uint32_t length;
  uint8_t channel;
  uint8_t pitch;
  uint8_t velocity;
};

struct TrackEvent {
  uint32_t tick;
  std::vector<uint8_t> bytes;
};

// An MTrk chunk: name first, then the events (a program change per channel given).
inline std::vector<uint8_t> TrackChunk(const std::string& name, const std::vector<Note>& notes,
                                       const std::vector<std::pair<uint8_t, uint8_t>>& programs = {}) {
  std::vector<TrackEvent> ev;
  for (auto& p : programs) ev.push_back({0, {uint8_t(0xC0 | p.first), p.second}});
  for (const Note& n : notes) {
    ev.push_back({n.tick, {uint8_t(0x90 | n.channel), n.pitch, n.velocity}});
    ev.push_back({n.tick + n.length, {uint8_t(0x80 | n.channel), n.pitch, 0}});
  }
  std::stable_sort(ev.begin(), ev.end(), [](const TrackEvent& a, const TrackEvent& b) { return a.tick < b.tick; });
  std::vector<uint8_t> body{0x00, 0xFF, 0x03, uint8_t(name.size())};
  body.insert(body.end(), name.begin(), name.end());
  uint32_t t = 0;
  for (auto& e : ev) {
    smf::Append(body, smf::Vlq(e.tick - t));
    t = e.tick;
    body.insert(body.end(), e.bytes.begin(), e.bytes.end());
  }
  body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
  return smf::Chunk(body);
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A tune of quarter notes on channel 0 filling `bars` bars of 4/4.
inline std::vector<Note> Tune(int bars, uint8_t channel = 0, int base = 60) {
  static const int steps[] = {0, 2, 4, 5, 7, 5, 4, 2};
  std::vector<Note> n;
  for (int i = 0; i < bars * 4; ++i) n.push_back({uint32_t(i * 192), 180, channel, uint8_t(base + steps[i % 8]), 100});
  return n;
}

// A melody file: format 1 at 192 ticks a quarter, a conductor track of 120 beats a minute and
// `beats` quarters a bar, then the melody's track.
inline std::vector<uint8_t> MelodyFile(uint8_t beats, const std::vector<Note>& notes) {
  std::vector<uint8_t> conductor{'M', 'T', 'r', 'k', 0, 0, 0, 19, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                                 0x00, 0xFF, 0x58, 0x04, beats, 2, 24, 8, 0x00, 0xFF, 0x2F, 0x00};
  return Concat({{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 192}, conductor, TrackChunk("Melody", notes)});
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

// Channel messages of a MIDI file's tracks, in each track's order: (tick, status, d1, d2).
struct ReadEvent {
  uint32_t tick;
  uint8_t status, d1, d2;
  bool operator==(const ReadEvent& o) const {
    return tick == o.tick && status == o.status && d1 == o.d1 && d2 == o.d2;
  }
};

struct ReadFile {
  int format = -1, tracks = 0, division = 0;
  std::vector<std::vector<ReadEvent>> events;
  std::vector<std::vector<std::vector<uint8_t>>> metas;  // per track: type then data
};

// A file the engine wrote, through the shared reader: every chunk's events and meta events.
inline bool ReadSmf(const std::vector<uint8_t>& d, ReadFile& out) {
  if (d.size() < 14 || std::memcmp(d.data(), "MThd", 4) != 0) return false;
  hm::ByteReader in(d.data(), d.size(), hm::Endian::Big);
  hm::SmfHeader h;
  if (hm::ReadSmfHeader(in, h) != hm::SmfRefusal::None) return false;
  out.format = h.format;
  out.tracks = h.tracks;
  out.division = h.division;
  while (in.left() >= 8) {
    hm::SmfChunk c;
    if (hm::ReadSmfChunk(in, c) != hm::SmfRefusal::None) return false;
    out.events.emplace_back();
    out.metas.emplace_back();
    hm::SmfTrackReader r(c.body, c.length);
    uint32_t tick = 0;
    while (!r.AtEnd()) {
      uint32_t delta = 0;
      hm::SmfEvent e;
      if (!r.ReadDelta(delta) || !r.ReadEvent(e)) return false;
      tick += delta;
      if (e.kind == hm::SmfEventKind::Meta) {
        std::vector<uint8_t> m{e.metaType};
        m.insert(m.end(), e.data, e.data + e.length);
        out.metas.back().push_back(m);
        continue;
      }
      if (e.kind != hm::SmfEventKind::Channel) return false;
      out.events.back().push_back({tick, e.status, e.d1, e.d2});
    }
  }
  return true;
}

inline std::vector<uint8_t> Slurp(const std::string& path) {
  std::vector<uint8_t> v;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return v;
  int c;
  while ((c = std::fgetc(f)) != EOF) v.push_back(uint8_t(c));
  std::fclose(f);
  return v;
}

// --- Sound files ----------------------------------------------------------------------------

struct Sound {
  int rate = 0, channels = 0;
  std::vector<float> samples;  // interleaved
  size_t frames() const { return channels ? samples.size() / size_t(channels) : 0; }
  double Rms(size_t from = 0, size_t to = SIZE_MAX) const {
    to = std::min(to, frames());
    double s = 0;
    for (size_t i = from * size_t(channels); i < to * size_t(channels); ++i) s += double(samples[i]) * samples[i];
    return to > from ? std::sqrt(s / double((to - from) * size_t(channels))) : 0.0;
  }
};

inline bool ReadWave(const std::string& path, Sound& out) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return false;
  out.rate = info.samplerate;
  out.channels = info.channels;
  out.samples.resize(size_t(info.frames) * size_t(info.channels));
  sf_readf_float(f, out.samples.data(), info.frames);
  sf_close(f);
  return true;
}

// Interleaved stereo at 44,100 Hz as a WAVE file (float samples, or format's).
inline bool WriteWave(const std::string& path, const std::vector<float>& stereo,
                      int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  bool ok = sf_writef_float(f, stereo.data(), sf_count_t(stereo.size() / 2)) == sf_count_t(stereo.size() / 2);
  return sf_close(f) == 0 && ok;
}

inline bool ReadMp3(const std::string& path, Sound& out) {
  mpg123_init();
  int err = 0;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  if (!h) return false;
  mpg123_format_none(h);
  mpg123_format(h, 44100, MPG123_STEREO, MPG123_ENC_FLOAT_32);
  bool ok = mpg123_open(h, path.c_str()) == MPG123_OK;
  long rate = 0;
  int ch = 0, enc = 0;
  if (ok) ok = mpg123_getformat(h, &rate, &ch, &enc) == MPG123_OK;
  std::vector<unsigned char> buf(65536);
  while (ok) {
    size_t done = 0;
    int r = mpg123_read(h, buf.data(), buf.size(), &done);
    const float* f = reinterpret_cast<const float*>(buf.data());
    out.samples.insert(out.samples.end(), f, f + done / sizeof(float));
    if (r != MPG123_OK) break;
  }
  out.rate = int(rate);
  out.channels = ch;
  mpg123_close(h);
  mpg123_delete(h);
  return ok;
}

// Waits for one message to the window; 0 when none came in time.
inline MSG WaitFor(HWND w, uint32_t message, int timeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  MSG m{};
  while (std::chrono::steady_clock::now() < until) {
    while (PeekMessageA(&m, w, 0, 0, PM_REMOVE)) {
      if (m.message == message) return m;
    }
    WaitForMessage(w, 20);
  }
  return MSG{};
}

inline std::vector<MSG> Drain(HWND w) {
  std::vector<MSG> out;
  MSG m{};
  while (PeekMessageA(&m, w, 0, 0, PM_REMOVE)) out.push_back(m);
  return out;
}
