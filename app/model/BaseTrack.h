// The mixing head every audio and MIDI track begins with (mute, solo, hidden, volume, pan,
// gain), the rule that decides whether a track is heard, and the pushing of the tracks'
// values to the engine.
//
// The audio tracks that take part in mixing: track 0 alone while StagePreset is 0 (the song has
// no stage structure yet), else tracks 1 up (track 0 then holds the hidden melody take). Every
// MIDI track takes part. Mute and solo are never both set on one track by these operations.
// Each caller records its own undo step; engine results are not read.
#pragma once
#include <cstdint>

namespace hm {
class ByteWriter;
}

namespace model {

class ProjectInput;

constexpr uint8_t TRACK_FLAG_MUTE = 0x01;
constexpr uint8_t TRACK_FLAG_SOLO = 0x02;
constexpr uint8_t TRACK_FLAG_HIDDEN = 0x04;

struct TBaseTrack {
  uint8_t flags = 0;
  uint8_t volume = 100;  // 0-100
  int8_t pan = 0;        // -100 left .. 100 right
  int8_t gain = 0;       // -100 .. 100

  bool Muted() const { return flags & TRACK_FLAG_MUTE; }
  bool Soloed() const { return flags & TRACK_FLAG_SOLO; }
  bool Hidden() const { return flags & TRACK_FLAG_HIDDEN; }
  void SetFlag(uint8_t bit, bool on) { flags = on ? uint8_t(flags | bit) : uint8_t(flags & ~bit); }
  // The four bytes both track sections store first: flags, volume, pan, gain.
  void WriteMixing(hm::ByteWriter& out) const;
  void ReadMixing(ProjectInput& in);
};

constexpr int TRACK_KIND_MIDI = 0;   // IsTrackSilent: any other value is an audio track
constexpr int TRACK_KIND_AUDIO = 1;  // SetTrackMuteSolo: any other value is a MIDI track
constexpr int TRACK_BIT_MUTE = 1;
constexpr int TRACK_BIT_SOLO = 2;

// Muted, or not soloed while some track in the mix is.
bool IsTrackSilent(int kind, int index);
// Every mixed track's volume, pan and gain to the engine; withSolo false lets solo silence
// nothing (the export renders the whole song so).
void ApplyTrackParams(bool withSolo);
// Toggles mute (bit 1) or solo (bit 2) of audio track (kind 1) or MIDI track index and sends
// the volumes that change: soloing clears the track's mute, muting a soloed track clears its
// solo, and when the last solo goes the unmuted tracks play again. turnedOn: the bit was clear;
// otherChanged (the caller clears it first): the track's other bit was cleared.
void SetTrackMuteSolo(int kind, int index, int bit, bool& turnedOn, bool& otherChanged);

}  // namespace model
