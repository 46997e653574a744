/*
 * Saves and loads a track's mixing head and turns volume, mute and solo into the levels sent to
 * the engine. Solo spans audio and MIDI tracks together: one soloed track silences the unsoloed
 * ones of both kinds. Silencing sends volume 0 and leaves the stored volume alone, so it can be
 * sent again later. SetTrackMuteSolo sends only what a click changes, while ApplyTrackParams sends
 * the state of every mixed track.
 */
#include "BaseTrack.h"

#include "AudioTrack.h"
#include "Bytes.h"
#include "Globalunit.h"
#include "MidiTrack.h"
#include "ProjectInput.h"

namespace model {

// Four bytes in the order ReadMixing expects; pan and gain are signed.
void TBaseTrack::WriteMixing(hm::ByteWriter& out) const {
  out.U8(flags);
  out.U8(volume);
  out.I8(pan);
  out.I8(gain);
}

void TBaseTrack::ReadMixing(ProjectInput& in) {
  flags = in.U8();
  volume = in.U8();
  pan = in.I8();
  gain = in.I8();
}

namespace {

// The audio tracks in the mix: track 0 alone while the song has no stage structure, else
// tracks 1 up.
int FirstMixed() { return ::StagePreset == 0 ? 0 : 1; }
int EndMixed() { return ::StagePreset == 0 ? (SongAudio->Count() > 0 ? 1 : 0) : SongAudio->Count(); }

bool AnySoloed() {
  for (int i = FirstMixed(); i < EndMixed(); ++i)
    if (SongAudio->tracks[size_t(i)]->Soloed()) return true;
  for (const TMidiTrack* t : SongMidi->tracks)
    if (t->Soloed()) return true;
  return false;
}

int SoloCount() {
  int n = 0;
  for (int i = FirstMixed(); i < EndMixed(); ++i) n += SongAudio->tracks[size_t(i)]->Soloed();
  for (const TMidiTrack* t : SongMidi->tracks) n += t->Soloed();
  return n;
}

void SendAudioVolume(int index, bool silent) {
  // Audio volume goes out as a fraction, 80 as 0.8, while MIDI volume is sent as stored.
  const TAudioTrack* t = SongAudio->tracks[size_t(index)];
  ::MM_SetAudioTrackParam(index, 0, silent ? 0.0f : float(t->volume / 100.0));
}

void SendMidiVolume(const TMidiTrack* t, bool silent) {
  ::MM_SetMidiTrackParam(t->group, t->channel, 0, silent ? 0 : t->volume);
}

TBaseTrack* TrackOf(int kind, int index) {
  if (kind == TRACK_KIND_AUDIO) return SongAudio->Track(index);
  return index >= 0 && index < int(SongMidi->tracks.size()) ? SongMidi->tracks[size_t(index)] : nullptr;
}

void Send(int kind, int index, bool silent) {
  if (kind == TRACK_KIND_AUDIO)
    SendAudioVolume(index, silent);
  else
    SendMidiVolume(SongMidi->tracks[size_t(index)], silent);
}

}  // namespace

// Mute wins over the track's own solo, and a track with neither is silent while any mixed track is
// soloed.
bool IsTrackSilent(int kind, int index) {
  const TBaseTrack* t = kind == TRACK_KIND_MIDI ? TrackOf(TRACK_KIND_MIDI, index) : TrackOf(TRACK_KIND_AUDIO, index);
  if (!t) return false;
  if (t->Muted()) return true;
  if (t->Soloed()) return false;
  return AnySoloed();
}

void ApplyTrackParams(bool withSolo) {
  // Without withSolo only muted tracks are silenced, whatever is soloed.
  bool soloing = withSolo && AnySoloed();
  for (int i = FirstMixed(); i < EndMixed(); ++i) {
    const TAudioTrack* t = SongAudio->tracks[size_t(i)];
    SendAudioVolume(i, t->Muted() || (soloing && !t->Soloed()));
    ::MM_SetAudioTrackParam(i, 1, float(t->pan / 100.0));
    ::MM_SetAudioTrackParam(i, 2, float(t->gain / 100.0));
  }
  for (const TMidiTrack* t : SongMidi->tracks) SendMidiVolume(t, t->Muted() || (soloing && !t->Soloed()));
}

void SetTrackMuteSolo(int kind, int index, int bit, bool& turnedOn, bool& otherChanged) {
  TBaseTrack* t = TrackOf(kind, index);
  if (!t || (bit != TRACK_BIT_MUTE && bit != TRACK_BIT_SOLO)) return;
  int self = kind == TRACK_KIND_AUDIO ? TRACK_KIND_AUDIO : TRACK_KIND_MIDI;
  bool mute = bit == TRACK_BIT_MUTE;
  // Neither output is set on the early return above, and otherChanged is only ever raised, so the
  // caller must initialise both.
  turnedOn = !(t->flags & bit);
  int soloed = SoloCount();
  // Whether this track is one of the soloed tracks counted above.
  bool selfCounted = t->Soloed() && (self == TRACK_KIND_MIDI || (index >= FirstMixed() && index < EndMixed()));
  bool othersSoloed = soloed - (selfCounted ? 1 : 0) > 0;
  if (soloed == 0) {
    if (mute) {
      Send(self, index, turnedOn);
      t->SetFlag(TRACK_FLAG_MUTE, turnedOn);
      return;
    }
    // First solo: every other track is silenced. This one is already sounding unless it was muted,
    // in which case its volume is sent and the mute dropped.
    for (int i = FirstMixed(); i < EndMixed(); ++i)
      if (!(self == TRACK_KIND_AUDIO && i == index)) SendAudioVolume(i, true);
    for (size_t i = 0; i < SongMidi->tracks.size(); ++i)
      if (!(self == TRACK_KIND_MIDI && int(i) == index)) SendMidiVolume(SongMidi->tracks[i], true);
    if (t->Muted()) {
      Send(self, index, false);
      t->SetFlag(TRACK_FLAG_MUTE, false);
      otherChanged = true;
    }
    t->SetFlag(TRACK_FLAG_SOLO, true);
    return;
  }
  if (!selfCounted) {
    // Another track's solo already keeps this one silent, so a mute changes the flag without an
    // engine call.
    if (mute) {
      t->SetFlag(TRACK_FLAG_MUTE, turnedOn);
      return;
    }
    Send(self, index, false);
    t->SetFlag(TRACK_FLAG_SOLO, true);
    if (t->Muted()) {
      t->SetFlag(TRACK_FLAG_MUTE, false);
      otherChanged = true;
    }
    return;
  }
  // From here the track is soloed and loses its solo. It falls silent if it is being muted or if
  // other solos remain.
  if (mute || othersSoloed) {
    Send(self, index, true);
    if (mute) {
      t->SetFlag(TRACK_FLAG_MUTE, true);
      otherChanged = true;
    }
  }
  // The last solo is gone, so every unmuted track gets its volume back. The mute flag must be set
  // before this loop, or the track just muted would sound again.
  if (!othersSoloed) {
    for (int i = FirstMixed(); i < EndMixed(); ++i)
      if (!SongAudio->tracks[size_t(i)]->Muted()) SendAudioVolume(i, false);
    for (const TMidiTrack* m : SongMidi->tracks)
      if (!m->Muted()) SendMidiVolume(m, false);
  }
  t->SetFlag(TRACK_FLAG_SOLO, false);
}

}  // namespace model
