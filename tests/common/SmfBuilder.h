// Builds Standard MIDI Files for the tests, byte by byte: chunks, variable-length numbers,
// running status and every kind of event, including damaged ones.
#pragma once
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "Bytes.h"

namespace smf {

using Bytes = std::vector<uint8_t>;

inline Bytes Vlq(uint32_t v) {
  Bytes out{uint8_t(v & 0x7F)};
  for (v >>= 7; v; v >>= 7) out.insert(out.begin(), uint8_t(0x80 | (v & 0x7F)));
  return out;
}

inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// One track's events. Channel events leave out a status equal to the last one while
// running status is on.
class Track {
 public:
  explicit Track(bool running = false) : running_(running) {}

  Track& Delta(uint32_t d) {
    Append(b_, Vlq(d));
    return *this;
  }
  Track& Raw(std::initializer_list<uint8_t> bytes) {
    b_.insert(b_.end(), bytes);
    return *this;
  }
  Track& Raw(const Bytes& bytes) {
    Append(b_, bytes);
    return *this;
  }
  Track& Channel(uint32_t delta, uint8_t status, uint8_t d1, int d2 = -1) {
    Delta(delta);
    if (!running_ || status != last_) b_.push_back(status);
    last_ = status;
    b_.push_back(d1);
    if (d2 >= 0) b_.push_back(uint8_t(d2));
    return *this;
  }
  Track& On(uint32_t delta, int ch, int pitch, int velocity = 100) {
    return Channel(delta, uint8_t(0x90 | ch), uint8_t(pitch), velocity);
  }
  // A note-off as 0x80 or, as many writers do, a note-on of velocity 0.
  Track& Off(uint32_t delta, int ch, int pitch, bool asNoteOn = false) {
    return asNoteOn ? Channel(delta, uint8_t(0x90 | ch), uint8_t(pitch), 0)
                    : Channel(delta, uint8_t(0x80 | ch), uint8_t(pitch), 64);
  }
  Track& Program(uint32_t delta, int ch, int program) { return Channel(delta, uint8_t(0xC0 | ch), uint8_t(program)); }
  Track& Control(uint32_t delta, int ch, int c, int v) { return Channel(delta, uint8_t(0xB0 | ch), uint8_t(c), v); }
  Track& Bend(uint32_t delta, int ch, int lo, int hi) { return Channel(delta, uint8_t(0xE0 | ch), uint8_t(lo), hi); }
  Track& Meta(uint32_t delta, uint8_t type, const Bytes& data) {
    Delta(delta).Raw({0xFF, type});
    Append(b_, Vlq(uint32_t(data.size())));
    Append(b_, data);
    last_ = 0;
    return *this;
  }
  Track& Text(uint32_t delta, const std::string& text) { return Meta(delta, 0x01, Bytes(text.begin(), text.end())); }
  Track& Tempo(uint32_t delta, uint32_t us) {
    return Meta(delta, 0x51, {uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
  }
  Track& TimeSig(uint32_t delta, int n, int power, int clocks = 24, int thirtySeconds = 8) {
    return Meta(delta, 0x58, {uint8_t(n), uint8_t(power), uint8_t(clocks), uint8_t(thirtySeconds)});
  }
  Track& Sysex(uint32_t delta, const Bytes& data) {
    Delta(delta).Raw({0xF0});
    Append(b_, Vlq(uint32_t(data.size())));
    Append(b_, data);
    last_ = 0;
    return *this;
  }
  Track& End(uint32_t delta = 0) {
    Delta(delta).Raw({0xFF, 0x2F, 0x00});
    return *this;
  }
  const Bytes& bytes() const { return b_; }

 private:
  Bytes b_;
  bool running_;
  uint8_t last_ = 0;
};

inline Bytes Chunk(const Bytes& body, const char* id = "MTrk") {
  hm::ByteWriter w(hm::Endian::Big);
  w.Bytes(id, 4);
  w.U32(uint32_t(body.size()));
  w.Bytes(body.data(), body.size());
  return w.data();
}

inline Bytes Header(int format, int tracks, int division) {
  hm::ByteWriter w(hm::Endian::Big);
  w.Bytes("MThd", 4);
  w.U32(6);
  w.U16(uint16_t(format));
  w.U16(uint16_t(tracks));
  w.U16(uint16_t(division));
  return w.data();
}

inline Bytes File(int format, int division, const std::vector<Track>& tracks) {
  Bytes out = Header(format, int(tracks.size()), division);
  for (const Track& t : tracks) Append(out, Chunk(t.bytes()));
  return out;
}

// A conductor track: tempo (0 = none) and time signature (n 0 = none).
inline Track Conductor(uint32_t tempo = 500000, int n = 4, int power = 2) {
  Track t;
  if (tempo) t.Tempo(0, tempo);
  if (n) t.TimeSig(0, n, power);
  return t.End();
}

// A note by absolute time in the file's ticks.
struct Note {
  uint32_t start;
  uint32_t length;
  int pitch;
  int channel = 0;
};

// A melody track from notes: at one moment note-offs come before note-ons, otherwise the
// notes keep the order given.
inline Track Melody(const std::vector<Note>& notes, bool running = false, bool offAsNoteOn = false,
                    uint32_t tail = 0) {
  struct Ev {
    uint32_t time;
    int order;
    bool on;
    const Note* note;
  };
  std::vector<Ev> evs;
  for (size_t i = 0; i < notes.size(); ++i) {
    evs.push_back({notes[i].start, int(i), true, &notes[i]});
    evs.push_back({notes[i].start + notes[i].length, int(i), false, &notes[i]});
  }
  std::stable_sort(evs.begin(), evs.end(), [](const Ev& a, const Ev& b) {
    if (a.time != b.time) return a.time < b.time;
    if (a.on != b.on) return !a.on;
    return a.order < b.order;
  });
  Track t(running);
  uint32_t now = 0;
  for (const Ev& e : evs) {
    if (e.on) {
      t.On(e.time - now, e.note->channel, e.note->pitch);
    } else {
      t.Off(e.time - now, e.note->channel, e.note->pitch, offAsNoteOn);
    }
    now = e.time;
  }
  return t.End(tail);
}

}  // namespace smf
