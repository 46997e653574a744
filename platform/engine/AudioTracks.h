// The song's audio tracks: stereo float samples at 44,100 Hz, frame 0 at bar 0. Sample data
// is shared and never changed in place (Samples.h), so undo snapshots and the mixing thread
// can hold it.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Effects.h"
#include "Samples.h"

namespace audiomotor {

struct AudioTrack {
  Samples samples;
  float volume = 1.0f;  // 0..1
  float pan = 0.0f;     // -1..1
  float gain = 0.0f;    // -1..1, +-12 dB at the ends
  float stream = 1.0f;  // the stream volume (0x10 + n), 0 when muted
  std::vector<FxSetting> fx;          // the effect chain, in order
  std::optional<FxSetting> temporary; // the range effect being tried, after the chain
  size_t frames() const { return samples.frames(); }
  // The factors for the left and right channel.
  void Factors(float& left, float& right) const;
};

constexpr size_t kMaxAudioTracks = 17;

// Frames from bar 0 to a position in bars at a tempo and meter.
int64_t BarsToFrames(double bars, int bpm, int meter);
double FramesToBars(int64_t frames, int bpm, int meter);

// Edits answer the new sample data, in frames; a track grows with silence up to an edit past
// its end.
Samples SliceOf(const Samples& s, int64_t from, int64_t to);  // silence past the end
Samples InsertAt(const Samples& s, int64_t at, const Samples& what);
Samples RemoveRange(const Samples& s, int64_t from, int64_t to);
Samples OverwriteAt(const Samples& s, int64_t at, const Samples& what);
Samples SilenceRange(const Samples& s, int64_t from, int64_t to);

// The offline rendering's mix of the tracks from frame `at` on (or only `solo`, at unity)
// through chains of their own, made on the first call; `buf` is scratch.
void MixTracks(const std::vector<AudioTrack>& tracks, std::vector<std::unique_ptr<FxChain>>& chains,
               std::vector<float>& buf, int solo, int64_t at, float* out, int frames);

// The packed level (upper peak << 16 | lower peak) of frames [from, to); 0 for silence.
uint32_t LevelOf(const AudioTrack& t, int64_t from, int64_t to);

// Reads a WAVE (or any file libsndfile reads) or MP3 file as stereo at 44,100 Hz.
bool DecodeAudioFile(const std::string& path, std::vector<float>& out, std::string& why);

// A VST instrument's id (0x80 + n) with its plug-in and state.
struct InstrumentState {
  int id = 0;
  PluginState state;
};

// The engine's part of a project file. Layout, little-endian:
//   char[4] "AMEP"; u32 version (2); u32 header size (32); u32 track count (<= 17);
//   u32 sample rate (44100); u32 channels (2); u64 part length in bytes, header included;
//   per track: u32 record size (32); f32 volume; f32 pan; f32 gain; f32 stream volume;
//              u32 effect count (<= 16); u64 frames; u32 reserved (0);
//              per effect: i32 kind; u8 on; u8[3] reserved; u32 parameter count (<= 16; 0 for a
//                          plug-in); that many f32 values; a plug-in (kind >= 0x10000) then
//                          its plug-in state;
//              then frames x 2 f32 samples, left first;
//   u32 instrument count (<= 127); per instrument: i32 instrument id (0x80..0xFE), its plug-in
//              state. The part ends there.
//   A plug-in state: i32 unique id; char[256] file path (UTF-8, zero-filled); u8 kind (1 values,
//              2 chunk); u8[3] reserved; i32 program; u32 value count (<= 4096); that many f32
//              values (0..1); u32 chunk length (<= 16 MiB; 0 for kind 1, else above 0); the chunk.
// Version 1 (no plug-in effects on the chains, no instruments) is read as well.
// Answers the bytes appended to path, or -1.
int64_t AppendProjectPart(const std::string& path, const std::vector<AudioTrack>& tracks,
                          const std::vector<InstrumentState>& instruments = {});
// Reads the part at offset; false (tracks untouched) for anything that does not check out.
bool ReadProjectPart(const std::string& path, int64_t offset, std::vector<AudioTrack>& tracks,
                     std::string& why, int64_t* partLength = nullptr,
                     std::vector<InstrumentState>* instruments = nullptr);

}  // namespace audiomotor
