/*
 * Turns the note events of one or more streams into interleaved stereo sound through one
 * FluidSynth instance, or through a plug-in for streams that name one. Stream i owns slot i and
 * the sixteen channels from i * 16 on. Open builds everything the other methods rely on and has to
 * succeed first: it turns ticks into samples and merges the streams into one sorted list. Render
 * then moves pos_ forward and sends out the events and volume holds that fall due, while Seek
 * replays the earlier ones without their notes. Live messages take the same dispatch path, so they
 * share the channel state with the sequence.
 */
#include "Player.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Trace.h"

namespace audiomotor {

namespace {
void QuietLog(int, const char*, void*) {}

// FluidSynth's log functions are process-wide, so setting them once serves every player; Open does
// it before its first call that could log.
void SilenceFluidLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    fluid_set_log_function(FLUID_PANIC, QuietLog, nullptr);
    fluid_set_log_function(FLUID_ERR, QuietLog, nullptr);
    fluid_set_log_function(FLUID_WARN, QuietLog, nullptr);
    fluid_set_log_function(FLUID_INFO, QuietLog, nullptr);
    fluid_set_log_function(FLUID_DBG, QuietLog, nullptr);
  });
}
}  // namespace

// Each hold becomes two points: its value at the start and -1 at the end, which gives the volume
// back to the stream's own data. Empty or reversed holds and channels above 15 are dropped. Holds
// of 90 over ticks 0-480 and 60 over 480-960 give 90, -1, 60, -1; with the middle two swapped, the
// -1 would cancel the 60.
HoldSchedule::HoldSchedule(const std::vector<VolumeHold>& holds, int bpm) {
  for (const VolumeHold& v : holds) {
    if (v.end <= v.start || v.channel > 15) continue;
    points.push_back({TickToSample(v.start, bpm), v.channel, int16_t(v.value)});
    points.push_back({TickToSample(v.end, bpm), v.channel, -1});
  }
  // One hold's end and the next one's start at the same point: the new value stays.
  std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
    return a.sample != b.sample ? a.sample < b.sample : a.value < 0 && b.value >= 0;
  });
}

Player::Player() = default;

Player::~Player() {
  // The synthesizer goes before the settings it was made from. Either may be null when Open was
  // not called or gave up early.
  if (synth_) delete_fluid_synth(synth_);
  if (settings_) delete_fluid_settings(static_cast<fluid_settings_t*>(settings_));
}

// Failures are cached too, as -1, so a font that does not load is tried and traced once per player
// however many streams name it.
int Player::FontFor(const std::string& path) {
  auto it = fonts_.find(path);
  if (it != fonts_.end()) return it->second;
  int id = fluid_synth_sfload(synth_, path.c_str(), 0);
  if (id == FLUID_FAILED) {
    DebugTrace("Sound font %s does not load.\n", path.c_str());
    id = -1;
  }
  fonts_[path] = id;
  return id;
}

bool Player::Open(const PlayerSetup& setup, std::string& why) {
  SilenceFluidLog();
  // Events, holds and the end all use this clamped tempo. A schedule given to SwapHolds later must
  // be built with the same one, since its points are compared with pos_.
  bpm_ = std::clamp(setup.bpm, 20, 400);
  auto* s = new_fluid_settings();
  settings_ = s;
  size_t slots = std::max<size_t>(1, setup.streams.size());
  // Sixteen slots of sixteen channels make 256, the most FluidSynth accepts.
  if (slots > 16) { why = "more than 16 channel groups"; return false; }
  fluid_settings_setnum(s, "synth.sample-rate", kSampleRate);
  fluid_settings_setint(s, "synth.midi-channels", int(16 * slots));
  fluid_settings_setint(s, "synth.polyphony", 512);
  // This turns off the synthesizer's own locking, so calls into one player must not overlap
  // between threads.
  fluid_settings_setint(s, "synth.threadsafe-api", 0);
  fluid_settings_setint(s, "synth.reverb.active", setup.reverb ? 1 : 0);
  fluid_settings_setint(s, "synth.chorus.active", 0);
  fluid_settings_setnum(s, "synth.gain", 0.5);
  fluid_settings_setint(s, "synth.cpu-cores", std::clamp(setup.cores, 1, 256));
  // Its helper threads work ahead offline: real-time priority would only starve the program.
  fluid_settings_setint(s, "audio.realtime-prio", 0);
  synth_ = new_fluid_synth(s);
  if (!synth_) { why = "the synthesizer does not start"; return false; }
  chans_.assign(16 * slots, Chan());
  for (size_t c = 0; c < chans_.size(); ++c) {
    chans_[c].drum = (c % 16) == 9;
    fluid_synth_set_channel_type(synth_, int(c), chans_[c].drum ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
  }
  for (size_t i = 0; i < setup.streams.size(); ++i) {
    const StreamSpec& sp = setup.streams[i];
    Slot slot{sp.group, {}, sp.forceProgram, sp.forceChannel, nullptr, nullptr, 0};
    if (!sp.vstPath.empty()) {
      slot.vst = std::make_shared<VstInstrument>();
      if (!slot.vst->Open(sp.vstPath, sp.vstState)) { why = "the VST instrument does not open"; return false; }
    } else {
      // An empty path keeps its place as -1, because SelectProgram finds fonts by position. One
      // loaded font is enough to go on.
      for (const auto& p : sp.fonts.paths) slot.fontIds.push_back(p.empty() ? -1 : FontFor(p));
      bool any = std::any_of(slot.fontIds.begin(), slot.fontIds.end(), [](int id) { return id >= 0; });
      if (!any) { why = "no sound font loads for group " + std::to_string(sp.group); return false; }
    }
    auto h = setup.holds.find(sp.group);
    // A slot has a schedule even without holds: the cursor code reads it with no null check.
    slot.holds = h != setup.holds.end() ? std::make_unique<HoldSchedule>(h->second, bpm_)
                                        : std::make_unique<HoldSchedule>();
    slots_.push_back(std::move(slot));
    for (int c = 0; c < 16; ++c) {
      auto it = setup.params.find({sp.group, c});
      if (it != setup.params.end()) chans_[i * 16 + c].params = it->second;
    }
  }
  // Without streams there is still one slot to match the sixteen channels, so stream index 0 stays
  // valid.
  if (setup.streams.empty()) slots_.push_back(Slot{0, {}, -1, -1, nullptr, std::make_unique<HoldSchedule>(), 0});
  // Needs the slots, fonts and channel parameters filled in above.
  for (size_t c = 0; c < chans_.size(); ++c) {
    SelectProgram(int(c), 0);
    SendVolume(int(c));
    SendPan(int(c));
  }
  // Merge every stream's events on the synth's channels; the holds keep lists of their own.
  for (size_t i = 0; i < setup.streams.size(); ++i) {
    const StreamSpec& sp = setup.streams[i];
    if (!sp.seq) continue;
    uint16_t base = uint16_t(i * 16);
    for (const MidiEvent& e : sp.seq->events) {
      int ch = sp.forceChannel >= 0 ? sp.forceChannel : (e.status & 0x0F);
      // The channel moves out of the status byte into a synth-wide number: channel 5 of stream 2
      // becomes 37.
      events_.push_back({TickToSample(e.tick, bpm_), e.tick, uint16_t(base + ch), uint8_t(e.status & 0xF0), e.d1, e.d2});
    }
  }
  // Stable, so that events on the same sample keep their order, such as a program change ahead of
  // its note.
  std::stable_sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) { return a.sample < b.sample; });
  end_ = TickToSample(setup.endTick, bpm_);
  left_.assign(kBlock, 0.0f);
  right_.assign(kBlock, 0.0f);
  vmix_.assign(size_t(kBlock) * 2, 0.0f);
  return true;
}

// With 17 fonts there is one for each family of eight programs and a last one for drums: program
// 40 takes font 5, a drum channel font 16. Program must be 0-127 to stay within them. Otherwise
// the first font serves, and a missing font is replaced by the first that loaded.
void Player::SelectProgram(int chan, int program) {
  const Slot& slot = slots_[size_t(chan / 16)];
  Chan& c = chans_[size_t(chan)];
  if (slot.forceProgram >= 0 && !c.drum) program = slot.forceProgram;
  int font = -1;
  if (slot.fontIds.size() == 17) font = slot.fontIds[c.drum ? 16 : size_t(program / 8)];
  else if (!slot.fontIds.empty()) font = slot.fontIds[0];
  if (font < 0) {
    for (int id : slot.fontIds) if (id >= 0) { font = id; break; }
  }
  if (font < 0) return;
  int bank = c.drum ? 128 : c.bank;
  // A preset the font lacks falls back to bank 0, then to program 0 there; drums stay in bank 128.
  if (fluid_synth_program_select(synth_, chan, font, bank, program) == FLUID_OK) return;
  if (fluid_synth_program_select(synth_, chan, font, c.drum ? 128 : 0, program) == FLUID_OK) return;
  fluid_synth_program_select(synth_, chan, font, c.drum ? 128 : 0, 0);
}

// A hold replaces the data volume, then the percentage and the gain apply, with 127 steps of gain
// being 12 dB. Data volume 20 at 80 percent and full gain gives 20 * 0.8 * 3.98, sent as 64;
// louder results stop at 127.
void Player::SendVolume(int chan) {
  Chan& c = chans_[size_t(chan)];
  double base = c.holdValue >= 0 ? c.holdValue : c.dataVolume;
  double gain = std::pow(10.0, (c.params.gain / 127.0) * 12.0 / 20.0);
  int v = int(std::lround(base * c.params.volume / 100.0 * gain));
  fluid_synth_cc(synth_, chan, 7, std::clamp(v, 0, 127));
}

// The parameter is an offset to the data's pan: 64 with -20 sends 44. dataPan itself stays
// unchanged, so repeated parameter changes do not add up.
void Player::SendPan(int chan) {
  Chan& c = chans_[size_t(chan)];
  fluid_synth_cc(synth_, chan, 10, std::clamp(c.dataPan + c.params.pan, 0, 127));
}

// When chasing, notes and key pressure are left out, so that a seek sets programs and controllers
// without sounding anything.
void Player::Dispatch(const Event& e, bool chasing) {
  int ch = e.chan;
  Chan& c = chans_[size_t(ch)];
  if (const auto& vst = slots_[size_t(ch / 16)].vst) {
    if (e.status >= 0x80 && !(chasing && (e.status == 0x80 || e.status == 0x90 || e.status == 0xA0)))
      vst->Send(uint8_t(e.status | (ch % 16)), e.d1, e.d2);
    return;
  }

  switch (e.status) {
    case 0x80: if (!chasing) fluid_synth_noteoff(synth_, ch, e.d1); return;
    case 0x90:
      if (chasing) return;
      if (e.d2 == 0) fluid_synth_noteoff(synth_, ch, e.d1);
      else fluid_synth_noteon(synth_, ch, e.d1, e.d2);
      return;
    case 0xA0: if (!chasing) fluid_synth_key_pressure(synth_, ch, e.d1, e.d2); return;
    case 0xB0:
      // Volume and pan are stored and sent combined; passed on raw, they would override the
      // channel parameters and a running hold.
      if (e.d1 == 7) { c.dataVolume = e.d2; SendVolume(ch); return; }
      if (e.d1 == 10) { c.dataPan = e.d2; SendPan(ch); return; }
      // Only remembered: the bank counts from the next program change.
      if (e.d1 == 0) { c.bank = e.d2; return; }
      if (e.d1 == 32) return;
      fluid_synth_cc(synth_, ch, e.d1, e.d2);
      return;
    case 0xC0: SelectProgram(ch, e.d1); return;
    case 0xD0: fluid_synth_channel_pressure(synth_, ch, e.d1); return;
    // Two 7-bit halves, low first: 0 and 64 give 8192, the centre.
    case 0xE0: fluid_synth_pitch_bend(synth_, ch, e.d1 | (e.d2 << 7)); return;
  }
}

void Player::DispatchHold(size_t slot, const HoldSchedule::Point& p) {
  if (slots_[slot].vst) return;  // a plug-in plays on at its own volume
  const int ch = int(slot * 16) + p.channel;
  chans_[size_t(ch)].holdValue = p.value;
  SendVolume(ch);
}

// Rebuilds the hold state from nothing, then resends only the volumes that changed. Points exactly
// at the position stay ahead of the cursor, for RenderPart to send.
void Player::ChaseHolds(size_t slot, int64_t at) {
  Slot& s = slots_[slot];
  int before[16];
  for (int c = 0; c < 16; ++c) {
    int& v = chans_[slot * 16 + size_t(c)].holdValue;
    before[c] = v;
    v = -1;
  }
  const std::vector<HoldSchedule::Point>& points = s.holds->points;
  size_t i = 0;
  for (; i < points.size() && points[i].sample < at; ++i) chans_[slot * 16 + points[i].channel].holdValue = points[i].value;
  s.holdCursor = i;
  if (s.vst) return;
  for (int c = 0; c < 16; ++c)
    if (chans_[slot * 16 + size_t(c)].holdValue != before[c]) SendVolume(int(slot * 16) + c);
}

int64_t Player::NextHoldSample() const {
  int64_t next = INT64_MAX;
  for (const Slot& s : slots_)
    if (s.holdCursor < s.holds->points.size()) next = std::min(next, s.holds->points[s.holdCursor].sample);
  return next;
}

// Takes ownership of next and returns the old schedule for the caller to free, so nothing is freed
// here. When refused, next itself comes back, and the caller can treat both results alike.
HoldSchedule* Player::SwapHolds(int streamIndex, HoldSchedule* next) {
  if (streamIndex < 0 || size_t(streamIndex) >= slots_.size() || !next) return next;
  Slot& s = slots_[size_t(streamIndex)];
  HoldSchedule* old = s.holds.release();
  s.holds.reset(next);
  ChaseHolds(size_t(streamIndex), pos_);
  return old;
}

// Replays from the first event, so the cost grows with the distance from the start. Events exactly
// on the target are left for the next Render, which plays their notes.
void Player::Seek(double tick) {
  fluid_synth_all_sounds_off(synth_, -1);
  int64_t target = TickToSample(std::max(0.0, tick), bpm_);
  cursor_ = 0;
  while (cursor_ < events_.size() && events_[cursor_].sample < target) Dispatch(events_[cursor_++], true);
  for (size_t i = 0; i < slots_.size(); ++i) ChaseHolds(i, target);
  pos_ = target;
}

// Cut into kBlock pieces, the size of the buffers made in Open. Sound goes on past the end, so
// notes can ring out; the result only tells whether the end is still ahead.
bool Player::Render(float* out, int frames) {
  bool more = pos_ < end_;
  for (int done = 0; done < frames;) {
    int n = std::min(kBlock, frames - done);
    more = RenderPart(out + size_t(done) * 2, n);
    done += n;
  }
  return more;
}

bool Player::RenderPart(float* out, int frames) {
  bool anyVst = std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.vst != nullptr; });
  if (anyVst) std::fill(vmix_.begin(), vmix_.begin() + size_t(frames) * 2, 0.0f);
  int done = 0;
  while (done < frames) {
    while (cursor_ < events_.size() && events_[cursor_].sample <= pos_) Dispatch(events_[cursor_++], false);
    for (size_t i = 0; i < slots_.size(); ++i) {
      Slot& s = slots_[i];
      while (s.holdCursor < s.holds->points.size() && s.holds->points[s.holdCursor].sample <= pos_)
        DispatchHold(i, s.holds->points[s.holdCursor++]);
    }
    int64_t next = std::min(cursor_ < events_.size() ? events_[cursor_].sample : INT64_MAX, NextHoldSample());
    // Each piece stops where the next event or hold is due, which keeps timing exact to the
    // sample. At position 1000 with an event at 1100, 256 frames render as 100 and then 156.
    int n = int(std::min<int64_t>(frames - done, std::max<int64_t>(1, next - pos_)));
    fluid_synth_write_float(synth_, n, left_.data() + done, 0, 1, right_.data() + done, 0, 1);
    for (auto& s : slots_)
      if (s.vst) s.vst->RenderAdd(vmix_.data() + size_t(done) * 2, n);
    done += n;
    pos_ += n;
  }
  for (int i = 0; i < frames; ++i) {
    out[2 * i] = left_[size_t(i)];
    out[2 * i + 1] = right_[size_t(i)];
  }
  if (anyVst)
    for (int i = 0; i < frames * 2; ++i) out[i] += vmix_[size_t(i)];
  return pos_ < end_;
}

void Player::SetChannelParams(int group, int channel, const ChannelParams& p) {
  if (channel < 0 || channel > 15) return;
  // Goes through all slots, as several streams may carry the same group.
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].group != group) continue;
    int ch = int(i * 16) + channel;
    chans_[size_t(ch)].params = p;
    SendVolume(ch);
    SendPan(ch);
  }
}

// Takes effect at the start of the next rendered piece. The low four status bits choose the
// channel within the stream: 0x93 to stream 1 plays on channel 19.
void Player::Send(int streamIndex, uint8_t status, uint8_t d1, uint8_t d2) {
  if (streamIndex < 0 || size_t(streamIndex) >= slots_.size()) return;
  int ch = streamIndex * 16 + (status & 0x0F);
  Dispatch({pos_, 0, uint16_t(ch), uint8_t(status & 0xF0), uint8_t(d1 & 0x7F), uint8_t(d2 & 0x7F)}, false);
}

int Player::voices() const { return fluid_synth_get_active_voice_count(synth_); }

// Notes are released and fade naturally, unlike the immediate cut in Seek. Plug-ins get controller
// 123 on each channel instead.
void Player::AllNotesOff() {
  fluid_synth_all_notes_off(synth_, -1);
  for (auto& s : slots_)
    if (s.vst)
      for (int c = 0; c < 16; ++c) s.vst->Send(uint8_t(0xB0 | c), 123, 0);
}

void Player::SetForceChannel(int streamIndex, int channel) {
  if (streamIndex < 0 || size_t(streamIndex) >= slots_.size() || channel > 15) return;
  Slot& s = slots_[size_t(streamIndex)];
  if (s.forceChannel == channel) return;
  // Comes before the events move: a note already sounding would otherwise get its note-off on the
  // new channel and hang.
  AllNotesOff();
  int old = s.forceChannel;
  s.forceChannel = channel;
  uint16_t base = uint16_t(streamIndex * 16);
  for (size_t i = cursor_; i < events_.size(); ++i) {
    Event& e = events_[i];
    if (e.chan / 16 != streamIndex || e.status < 0x80) continue;
    if (old >= 0 && channel >= 0) e.chan = uint16_t(base + channel);
  }
}

}  // namespace audiomotor
