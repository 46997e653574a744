// Composed data, playback, the audition, the live stream and the song's settings.
#include "Transport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Handover.h"
#include "MidiRecord.h"
#include "Recording.h"

namespace audiomotor {

// For ports below 0x80 a path passed in wins, then the font remembered for the port, then the
// default set. Ports from 0x80 up skip the first two steps, so a path given with them is ignored.
// The result is empty when the default set is what remains and none is loaded; MM_LoadCompose and
// MM_PlayDemo check for that.
FontSet FontsFor(Engine& e, int port, const std::string& path) {
  if (port < 0x80 && !path.empty()) return FontSet{{path}};
  if (port < 0x80) {
    auto it = e.portFonts.find(port);
    if (it != e.portFonts.end()) return FontSet{{it->second}};
  }
  return e.defaultFont;
}

// An open reference instance is asked for its current state, so edits made on it are heard; the
// stored bytes serve when there is none. On false, sp is left as it was.
bool VstFor(Engine& e, int port, StreamSpec& sp) {
  auto it = e.vsti.find(port);
  if (it == e.vsti.end()) return false;
  sp.vstPath = it->second.path;
  sp.vstState = it->second.reference ? it->second.reference->State() : it->second.state;
  return true;
}

// 0xFF lies in the upper range but means the default font here; MM_PlayDemo uses it for a negative
// instrument id.
bool IsVstPort(int port) { return port >= 0x80 && port != 0xFF; }

// Adding bar - 1 before the integer division rounds up, yet keeps exact multiples. With a bar of
// 1920 ticks, 1920 stays 1920 and 1921 becomes 3840; 0 stays 0.
uint32_t RoundUpToBar(uint32_t tick, int meter) {
  uint32_t bar = TicksPerBar(meter);
  return (tick + bar - 1) / bar * bar;
}

// The end is the later of the last MIDI event and the longest audio track, rounded up to a whole
// bar. With neither events nor audio it is 0. Streams without events are still added, but do not
// move the end.
PlayerSetup SongSetup(Engine& e) {
  PlayerSetup s;
  s.bpm = e.bpm;
  s.params = e.params;
  s.holds = e.holds;
  uint32_t last = 0;
  bool any = false;
  for (const Composed& c : e.composes) {
    StreamSpec sp;
    sp.group = c.group;
    sp.seq = c.seq;
    if (IsVstPort(c.port)) VstFor(e, c.port, sp);
    else sp.fonts = FontsFor(e, c.port, c.fontPath);
    s.streams.push_back(sp);
    if (!c.seq->events.empty()) {
      any = true;
      // The + 1 makes an event exactly on a bar line belong to the bar it opens: with bars of 1920
      // ticks, a last event at 1920 gives 1921 and so an end at 3840.
      last = std::max(last, c.seq->lastTick + 1);
    }
  }
  for (const AudioTrack& t : e.tracks) {
    if (t.frames() == 0) continue;
    any = true;
    // Audio length is in frames, so it goes through the tempo to ticks, rounded up to keep the
    // last partial tick inside the song.
    last = std::max(last, uint32_t(std::ceil(SampleToTick(int64_t(t.frames()), e.bpm))));
  }
  s.endTick = any ? RoundUpToBar(last, e.meter) : 0;
  return s;
}

std::unique_ptr<Player> LivePlayer(Engine& e, int group) {
  PlayerSetup s;
  StreamSpec sp;
  sp.group = group;
  sp.fonts = e.defaultFont;
  s.streams.push_back(sp);
  auto p = std::make_unique<Player>();
  std::string why;
  if (p->Open(s, why)) return p;
  DebugTrace("Live stream of group %d: %s\n", group, why.c_str());
  return nullptr;
}

void SendMidi(Engine& e, int player, uint8_t status, uint8_t d1, uint8_t d2) {
  MixOrder o{MixOrder::kMidi};
  o.a = player;
  o.status = status;
  o.d1 = d1;
  o.d2 = d2;
  Send(e, o);
}

// Meter 3 clicks six eighths a bar, the others one click per quarter. The note-off comes half a
// step after its note-on, before the next click, so the events are already in time order and the
// last one pushed gives lastTick.
std::shared_ptr<Sequence> Metronome(int meter) {
  auto seq = std::make_shared<Sequence>();
  int beats = meter == 3 ? 6 : QuartersPerBar(meter);
  uint32_t step = meter == 3 ? kTicksPerQuarter / 2 : kTicksPerQuarter;
  for (int bar = 0; bar < 512; ++bar) {
    for (int b = 0; b < beats; ++b) {
      uint32_t t = uint32_t(bar * beats + b) * step;
      uint8_t note = b == 0 ? 76 : 77;
      seq->events.push_back({t, 0x99, note, uint8_t(b == 0 ? 120 : 90), 0});
      seq->events.push_back({t + step / 2, 0x89, note, 0, 0});
    }
  }
  seq->lastTick = seq->events.back().tick;
  seq->chunks.emplace_back();
  seq->names.emplace_back();
  return seq;
}

}  // namespace audiomotor

using namespace audiomotor;

extern "C" {

int MM_LoadCompose(int group, const void* data, int length, int port, const void* instrumentRecord) {
  return Guard("MM_LoadCompose", MM_ERR_UNKNOWN, [&] {
    if (!data || length <= 0 || port < 0 || port > 0xFF) return MM_ERR_ILLPARAM;
    // Parsing runs before the API lock is taken, so a long file does not hold up other calls and
    // refused data changes nothing in the engine.
    auto seq = std::make_shared<Sequence>();
    std::string why;
    if (!ParseSmf(static_cast<const uint8_t*>(data), size_t(length), *seq, why)) {
      DebugTrace("Compose data of group %d refused: %s\n", group, why.c_str());
      return MM_ERR_FORMAT;
    }
    Engine& e = E();
    Lock lk(e.api);
    Composed c{group, port, std::string(), seq};
    // For ports that are not VST ports this is the end iterator, which is why the test near the
    // end marks just a real instrument as used by the song.
    auto vst = IsVstPort(port) ? e.vsti.find(port) : e.vsti.end();
    if (IsVstPort(port) && vst == e.vsti.end()) {
      DebugTrace("Group %d: VST instrument 0x%X is not loaded.\n", group, port);
      return MM_ERR_NOTAVAIL;
    }
    if (port < 0x80) {
      c.fontPath = RecordPath(instrumentRecord);
      // The font is remembered per port, so a later load or audition on the same port without a
      // path of its own finds it through FontsFor.
      if (!c.fontPath.empty()) e.portFonts[port] = c.fontPath;
    }
    if (!IsVstPort(port) && FontsFor(e, port, c.fontPath).empty()) {
      DebugTrace("Group %d: no sound font for port %d.\n", group, port);
      return MM_ERR_NOTAVAIL;
    }
    // A group holds one entry: loading it again replaces the old data, which works even when the
    // 16 places are taken.
    auto it = std::find_if(e.composes.begin(), e.composes.end(), [&](const Composed& x) { return x.group == group; });
    if (it != e.composes.end()) *it = c;
    else if (e.composes.size() >= 16) return MM_ERR_MEM;
    else e.composes.push_back(c);
    if (vst != e.vsti.end()) vst->second.inProject = true;  // the song plays on it
    // MM_Play compares this number with that of the parked player; without the step it could play
    // on with the old data.
    ++e.songVersion;
    return 0;
  });
}

// The song's player is replaced by none before the composed data is dropped, and the new version
// keeps a player of the old song from being taken back.
int MM_FreeComposes(void) {
  Engine& e = E();
  Lock lk(e.api);
  SendSong(e, nullptr, 0);
  e.composes.clear();
  ++e.songVersion;
  return 0;
}

// The parse is a check and its result is thrown away; what is kept is the raw bytes. Empty input
// clears the count-in, while refused data leaves the earlier one in place.
int MM_LoadPrebeat(const uint8_t* data, uint32_t size) {
  Engine& e = E();
  Lock lk(e.api);
  if (!data || size == 0) { e.prebeat.clear(); return 0; }
  Sequence s;
  std::string why;
  if (!ParseSmf(data, size, s, why)) { DebugTrace("Count-in refused: %s\n", why.c_str()); return MM_ERR_FORMAT; }
  e.prebeat.assign(data, data + size);
  return 0;
}

// Builds a set-up, takes back the parked player or opens a new one, seeks it, hands it over and
// then orders it to play. The parameter checks come first, so a bad track index changes nothing.
int MM_Play(HWND notify, double startBars, int flags) {
  return Guard("MM_Play", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    Lock lk(e.api);
    int solo = -1;
    if ((flags & MM_PLAY_AUDIO_TRACK_ONLY) != 0) {
      // With this flag the low byte of the flags is the track's index; without it solo stays -1.
      solo = flags & 0xFF;
      if (size_t(solo) >= e.tracks.size()) return MM_ERR_ILLPARAM;
    }
    if (!EnsurePlayback(e)) return MM_ERR_DRIVER;
    // The song and selection flags win over the metronome flag, so the click track plays by itself
    // or not at all.
    bool metronome = (flags & MM_PLAY_METRONOME) != 0 && !(flags & (MM_PLAY_SONG | MM_PLAY_SELECTION));
    PlayerSetup setup;
    if (metronome) {
      StreamSpec sp;
      sp.group = -3;
      sp.seq = Metronome(e.meter);
      sp.fonts = e.defaultFont;
      if (sp.fonts.empty()) return MM_ERR_NOTAVAIL;
      setup.bpm = e.bpm;
      setup.streams.push_back(sp);
      // One quarter past the last note-off gives the final click room to fade.
      setup.endTick = sp.seq->lastTick + kTicksPerQuarter;
    } else {
      setup = SongSetup(e);
    }
    // Starts before the song become 0, and fractions of a bar are kept: 2.5 bars of 1920 ticks
    // give tick 4800.
    double startTick = std::max(0.0, startBars) * TicksPerBar(e.meter);
    e.soloTrack = solo;
    HandOverTracks(e, true);
    // The player of the same song plays on from the new start; it seeks here, not in the mix.
    std::unique_ptr<Player> p;
    // Reuse needs an unchanged song version. Volume, pan and gain changes do not raise that
    // version, so they are set again on the player taken back.
    if (!metronome && e.songPlayerVersion == e.songVersion) {
      p = TakeBackSong(e);
      if (p && p->bpm() != e.bpm) p.reset();
      if (p)
        for (const auto& [key, params] : e.params) p->SetChannelParams(key.first, key.second, params);
    }
    if (!p) {
      p = std::make_unique<Player>();
      std::string why;
      if (!p->Open(setup, why)) { DebugTrace("Playback does not start: %s\n", why.c_str()); return MM_ERR_INIT; }
    }
    p->Seek(startTick);
    // The player goes out before the play order, so that the order finds the new one. The
    // metronome is sent under 0 instead of the song's version, since it does not hold the song.
    SendSong(e, std::move(p), metronome ? 0 : e.songVersion);
    MixOrder play{MixOrder::kSongPlay};
    play.a = 1;
    play.window = notify ? notify : e.mainWindow;
    Send(e, play);
    return 0;
  });
}

int MM_Stop(void) {
  Engine& e = E();
  // This runs before the API lock is taken; under the lock it would hold up other API calls for as
  // long as it takes.
  StopTake(e);
  Lock lk(e.api);
  StopMeter(e);
  Send(e, MixOrder{MixOrder::kSongPark});  // back for the next start from another place
  Send(e, MixOrder{MixOrder::kDemoStop});
  return 0;
}

int MM_ActiveAPR(int on) {
  E().apr = on != 0;
  return 0;
}

// Stores a volume hold over the bars from firstBar up to, not including, endBar, converted to
// ticks by the current meter. Type 12 is the one type accepted.
int MM_SetTrackEvent(int type, int firstBar, int endBar, int channel, int value, int group) {
  Engine& e = E();
  Lock lk(e.api);
  if (type != 12 || channel < 0 || channel > 15 || value < 0 || value > 127 || firstBar < 0 || endBar <= firstBar)
    return MM_ERR_ILLPARAM;
  uint32_t bar = TicksPerBar(e.meter);
  VolumeHold h{uint32_t(firstBar) * bar, uint32_t(endBar) * bar, uint8_t(channel), uint8_t(value)};
  auto& list = e.holds[group];
  // A new hold replaces the parts of older ones it covers.
  std::vector<VolumeHold> kept;
  // Holds of one channel are cut so that they do not overlap. An old hold over bars 0 to 8 and a
  // new one over 2 to 4 leave the old value on 0 to 2 and 4 to 8. The new hold goes last, so the
  // list is not sorted by start.
  for (const VolumeHold& o : list) {
    if (o.channel != h.channel || o.end <= h.start || o.start >= h.end) { kept.push_back(o); continue; }
    if (o.start < h.start) kept.push_back({o.start, h.start, o.channel, o.value});
    if (o.end > h.end) kept.push_back({h.end, o.end, o.channel, o.value});
  }
  kept.push_back(h);
  list = kept;
  // Group -1 is the audition, which is no part of the song and leaves its version alone.
  if (group != -1) {
    ++e.songVersion;  // the song's next player takes them
    return 0;
  }
  // The playing audition follows the new holds from its next block on.
  if (e.hasDemo) Send(e, MixOrder{MixOrder::kDemoHolds, new HoldSchedule(list, e.demoBpm)});
  return 0;
}

// Values out of range are clamped, so a volume of 150 becomes 100, while an unknown param or
// channel is refused. The order carries the group's whole set for the channel, and the song
// version stays, so a parked player remains usable.
int MM_SetMidiTrackParam(int group, int channel, int param, int value) {
  Engine& e = E();
  Lock lk(e.api);
  if (channel < 0 || channel > 15) return MM_ERR_ILLPARAM;
  ChannelParams& p = e.params[{group, channel}];
  switch (param) {
    case 0: p.volume = std::clamp(value, 0, 100); break;
    case 1: p.pan = std::clamp(value, -63, 63); break;
    case 2: p.gain = std::clamp(value, -127, 127); break;
    default: return MM_ERR_ILLPARAM;
  }
  MixOrder o{MixOrder::kChannelParams};  // a parked song player takes them when it plays again
  o.a = group;
  o.b = channel;
  o.params = p;
  Send(e, o);
  return 0;
}

// A null buffer or a size of 0 asks how many bytes wait and removes none. Otherwise the oldest
// bytes are taken: with 10 waiting and a size of 4, it returns 4 and leaves 6.
int MM_GetMidiInBuffer(uint8_t* buffer, int size) {
  Engine& e = E();
  std::lock_guard<std::mutex> g(e.midiInLock);
  if (!buffer || size <= 0) return int(e.midiIn.size());
  int n = int(std::min<size_t>(e.midiIn.size(), size_t(size)));
  if (n == 0) return 0;  // an empty input has no bytes to copy from
  std::memcpy(buffer, e.midiIn.data(), size_t(n));
  e.midiIn.erase(e.midiIn.begin(), e.midiIn.begin() + n);
  return n;
}

int MM_SetMidiInBuffer(const uint8_t* buffer, int size) {
  return Guard("MM_SetMidiInBuffer", -1, [&] {
    if (!buffer || size <= 0) return 0;
    Engine& e = E();
    AddMidiIn(e, buffer, size_t(size));
    if (!e.hasLive) return 0;
    uint8_t status = 0;
    for (int i = 0; i < size;) {  // channel messages go to the live stream
      uint8_t b = buffer[i];
      // Bytes from 0xF0 up are not forwarded and clear the running status, so data bytes after
      // them are skipped until the next channel status.
      if (b >= 0xF0) { ++i; status = 0; continue; }
      if (b & 0x80) { status = b; ++i; }
      // A data byte without a status byte uses the last one: 90 3C 64 40 64 gives two note-ons,
      // for 3C and 40.
      if (!status) { ++i; continue; }
      // Program change (0xC0) and channel pressure (0xD0) have one data byte, the other channel
      // messages two.
      int need = ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 1 : 2;
      // A message cut off by the buffer's end is not sent to the live stream.
      if (i + need > size) break;
      SendMidi(e, kLivePlayer, status, buffer[i], need == 2 ? buffer[i + 1] : 0);
      i += need;
    }
    return 0;
  });
}

int MM_CreateRealTimeMIDIStream(int kind) {
  return Guard("MM_CreateRealTimeMIDIStream", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    Lock lk(e.api);
    if (e.defaultFont.empty()) return MM_ERR_NOTAVAIL;
    if (!EnsurePlayback(e)) return MM_ERR_DRIVER;
    // The new player is opened before the old one is replaced, so a failure leaves the current
    // live stream running.
    auto p = LivePlayer(e, -2);
    if (!p) return MM_ERR_INIT;
    // Channel 9, counted from 0, is the percussion channel of General MIDI.
    e.liveChannel = kind == 1 ? 9 : 0;
    Replace(e, MixOrder{MixOrder::kLive, p.release()});
    e.hasLive = true;
    return 0;
  });
}

int MM_FreeRealTimeMIDIStream(void) {
  Engine& e = E();
  Lock lk(e.api);
  // Cleared before the player goes, so that later note calls return -1 instead of addressing an
  // empty place.
  e.hasLive = false;
  Replace(e, MixOrder{MixOrder::kLive});
  return 0;
}

// Returns -1 without a live stream or for a note outside 0 to 127; the velocity is fixed at 100.
int MM_RealTimeMIDINoteOn(int note) {
  Engine& e = E();
  if (!e.hasLive || note < 0 || note > 127) return -1;
  SendMidi(e, kLivePlayer, uint8_t(0x90 | e.liveChannel), uint8_t(note), 100);
  return 0;
}

int MM_RealTimeMIDINoteOff(int note) {
  Engine& e = E();
  if (!e.hasLive || note < 0 || note > 127) return -1;
  SendMidi(e, kLivePlayer, uint8_t(0x80 | e.liveChannel), uint8_t(note), 0);
  return 0;
}

// The old audition is dropped before the new data is looked at, so refused or empty data leaves
// none loaded.
int MM_LoadDemo(const uint8_t* data, uint32_t size) {
  return Guard("MM_LoadDemo", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    Lock lk(e.api);
    e.hasDemo = false;
    Replace(e, MixOrder{MixOrder::kDemo});
    e.demo.reset();
    // The volumes set for the last audition belong to it, not to the new data.
    e.holds.erase(-1);
    if (!data || size == 0) return 0;
    auto seq = std::make_shared<Sequence>();
    std::string why;
    if (!ParseSmf(data, size, *seq, why)) { DebugTrace("Audition data refused: %s\n", why.c_str()); return MM_ERR_FORMAT; }
    e.demo = seq;
    return 0;
  });
}

int MM_PlayDemo(HWND notify, double startBars, int channel, int program, int instrumentId,
                const void* instrumentRecord) {
  return Guard("MM_PlayDemo", MM_ERR_UNKNOWN, [&] {
    Engine& e = E();
    Lock lk(e.api);
    if (!e.demo) return MM_ERR_NOTAVAIL;
    if (!EnsurePlayback(e)) return MM_ERR_DRIVER;
    // The low byte of the id is the port: 0x181 gives 0x81, a VST port.
    int port = instrumentId & 0xFF;
    if (instrumentId < 0) port = 0xFF;
    std::string path = port < 0x80 ? RecordPath(instrumentRecord) : std::string();
    PlayerSetup s;
    s.bpm = e.bpm;
    StreamSpec sp;
    sp.group = -1;
    sp.seq = e.demo;
    if (IsVstPort(port)) {
      if (!VstFor(e, port, sp)) return MM_ERR_NOTAVAIL;
    } else {
      sp.fonts = FontsFor(e, port, path);
      if (sp.fonts.empty()) return MM_ERR_NOTAVAIL;
    }
    // A program or channel outside the MIDI range becomes -1, for nothing forced.
    sp.forceProgram = program >= 0 && program < 128 ? program : -1;
    sp.forceChannel = channel >= 0 && channel < 16 ? channel : -1;
    s.streams.push_back(sp);
    auto h = e.holds.find(-1);
    if (h != e.holds.end()) s.holds[-1] = h->second;
    s.endTick = RoundUpToBar(e.demo->lastTick + 1, e.meter);
    auto p = std::make_unique<Player>();
    std::string why;
    if (!p->Open(s, why)) { DebugTrace("Audition does not start: %s\n", why.c_str()); return MM_ERR_INIT; }
    // Kept because the engine's tempo may change while the audition plays; MM_SetTrackEvent builds
    // new hold schedules with this one.
    e.demoBpm = p->bpm();
    p->Seek(std::max(0.0, startBars) * TicksPerBar(e.meter));
    Replace(e, MixOrder{MixOrder::kDemo, p.release(), notify});
    e.hasDemo = true;
    return 0;
  });
}

int MM_ChangeDemoParam(int channel, int unused) {
  Engine& e = E();
  if (!e.hasDemo || channel < 0 || channel > 15) return -1;
  MixOrder o{MixOrder::kForceChannel};
  o.a = channel;
  Send(e, o);
  return 0;
}

int MM_SetTempo(int bpm) {
  Engine& e = E();
  Lock lk(e.api);
  if (bpm < 20 || bpm > 400) return MM_ERR_ILLPARAM;
  // Setting the same tempo again must not raise the version, or the parked player would be given
  // up for nothing.
  if (bpm != e.bpm) { e.bpm = bpm; ++e.songVersion; }
  return 0;
}

int MM_SetTimeSignature(int meterIndex) {
  Engine& e = E();
  Lock lk(e.api);
  if (meterIndex < 0 || meterIndex > 3) return MM_ERR_ILLPARAM;
  if (meterIndex != e.meter) { e.meter = meterIndex; ++e.songVersion; }
  return 0;
}

}  // extern "C"
