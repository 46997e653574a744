// Test fixtures for the composition library: a small style model written into the exact
// big-endian "KSD" layout, a Standard MIDI File writer and reader, and trace capture.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Smf.h"
#include "SmfBuilder.h"

namespace tst {

// One event of a model track: a note (on..off) or a controller/program event.
struct Note {
  int start, end, pitch, velocity;
};
struct Ctl {
  int tick, status, d1, d2;
};

struct Track {
  int channel = 0;
  int program = -1;  // a program change at tick 0 when set
  int length = 0;    // the 2-byte length field
  std::vector<Note> notes;
  std::vector<Ctl> controls;
};

struct Segment {
  int number = 0;
  std::vector<Track> variants[8];
  bool hasDrum = false;
  Track drum;
};

struct Style {
  int meter = 0, cpc = 24, tspq = 8;
  int tempo = 500000;
  int variantCount = 1;  // V for kinds 0 and 1
  int kindsWritten = 4;
  std::vector<Segment> kinds[4];
};

inline void Vlq(std::vector<uint8_t>& o, uint32_t v) { smf::Append(o, smf::Vlq(v)); }
inline void Be(std::vector<uint8_t>& o, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) o.push_back(uint8_t(v >> (8 * i)));
}

// A track body: events sorted by tick, offs before ons at a tick, running status, end of track
// at the length (or the last event).
inline std::vector<uint8_t> TrackBody(const Track& t, bool running = true) {
  struct Ev {
    int tick, order, st, d1, d2, n;
  };
  std::vector<Ev> evs;
  int ch = t.channel & 15;
  if (t.program >= 0) evs.push_back({0, 0, 0xC0 | ch, t.program, 0, 1});
  for (const Ctl& c : t.controls)
    evs.push_back({c.tick, 1, (c.status & 0xF0) | ch, c.d1, c.d2, ((c.status & 0xF0) == 0xC0 || (c.status & 0xF0) == 0xD0) ? 1 : 2});
  for (const Note& n : t.notes) {
    evs.push_back({n.start, 3, 0x90 | ch, n.pitch, n.velocity, 2});
    evs.push_back({n.end, 2, 0x80 | ch, n.pitch, 0, 2});
  }
  std::stable_sort(evs.begin(), evs.end(), [](const Ev& a, const Ev& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });
  std::vector<uint8_t> o;
  int last = 0, status = -1;
  for (const Ev& e : evs) {
    Vlq(o, uint32_t(e.tick - last));
    last = e.tick;
    if (!running || e.st != status) o.push_back(uint8_t(e.st));
    status = e.st;
    o.push_back(uint8_t(e.d1));
    if (e.n == 2) o.push_back(uint8_t(e.d2));
  }
  Vlq(o, uint32_t(std::max(0, t.length - last)));
  o.insert(o.end(), {0xFF, 0x2F, 0x00});
  return o;
}

inline void TrackBlock(std::vector<uint8_t>& o, const Track& t) {
  std::vector<uint8_t> body = TrackBody(t);
  Be(o, uint32_t(t.length), 2);
  Be(o, uint32_t(body.size()), 4);
  o.insert(o.end(), body.begin(), body.end());
}

inline std::vector<uint8_t> KsdText(const Style& s) {
  std::vector<uint8_t> o = {'K', 'S', 'D', 1, 0, 0, 0, 0};
  o.push_back(uint8_t(s.meter));
  o.push_back(uint8_t(s.cpc));
  o.push_back(uint8_t(s.tspq));
  o.push_back(uint8_t(s.kindsWritten));
  o.push_back(uint8_t(s.variantCount));
  Be(o, uint32_t(s.tempo), 3);
  for (int k = 0; k < s.kindsWritten && k < 4; ++k) {
    o.push_back(uint8_t(s.kinds[k].size()));
    for (const Segment& seg : s.kinds[k]) {
      o.push_back(uint8_t(seg.number));
      int variants = k < 2 ? s.variantCount : 2;
      for (int v = 0; v < variants; ++v) {
        o.push_back(uint8_t(seg.variants[v].size()));
        for (const Track& t : seg.variants[v]) TrackBlock(o, t);
      }
      if (k < 2 && seg.hasDrum) {
        o.push_back(0xFF);
        o.push_back(0x01);
        TrackBlock(o, seg.drum);
      }
    }
  }
  uint32_t rest = uint32_t(o.size() - 8);
  for (int i = 0; i < 4; ++i) o[4 + i] = uint8_t(rest >> (24 - 8 * i));
  return o;
}

inline std::vector<uint8_t> Compress(const std::vector<uint8_t>& text) {
  uLongf n = compressBound(text.size());
  std::vector<uint8_t> out(n);
  ::compress(out.data(), &n, text.data(), text.size());
  out.resize(n);
  return out;
}

inline std::vector<uint8_t> Uncompress(const uint8_t* data, size_t size) {
  uLongf n = 1000000;
  std::vector<uint8_t> out(n);
  if (::uncompress(out.data(), &n, data, size) != Z_OK) return {};
  out.resize(n);
  return out;
}

inline std::vector<uint8_t> Blob(const Style& s) { return Compress(KsdText(s)); }

// A one-track pattern: notes every beat of a chord over C, a given length in bars of 4/4.
inline Track ChordTrack(int channel, int program, int bars, std::vector<int> pitches, int velocity = 90) {
  Track t;
  t.channel = channel;
  t.program = program;
  t.length = bars * 768;
  for (int b = 0; b < bars * 4; ++b)
    for (int p : pitches) t.notes.push_back({b * 192, b * 192 + 180, p, velocity});
  return t;
}

// ---- Standard MIDI File reading ---------------------------------------------------------

struct MidiNote {
  int tick, channel, pitch, velocity;
  bool operator==(const MidiNote& o) const {
    return tick == o.tick && channel == o.channel && pitch == o.pitch && velocity == o.velocity;
  }
};

struct MidiEvent {
  int tick;
  std::vector<uint8_t> bytes;  // status (channel included) and data, or FF type data
};

struct MidiTrack {
  std::string name;
  std::vector<MidiNote> notes;     // note-ons and note-offs (velocity 0)
  std::vector<MidiEvent> events;   // every event
  int endTick = 0;
  bool ended = false;
};

struct MidiFile {
  bool ok = false;
  std::string error;
  int format = -1, trackCount = 0, division = 0;
  std::vector<MidiTrack> tracks;
};

// A strict reader of the composer's output, over the shared codec: it also refuses what a
// strict player would (system exclusive, bytes after an end of track or after the last track).
inline MidiFile ReadMidi(const uint8_t* d, size_t size) {
  MidiFile f;
  auto fail = [&](const std::string& e) {
    f.ok = false;
    f.error = e;
    return f;
  };
  if (size < 14 || std::string((const char*)d, 4) != "MThd") return fail("no header");
  hm::ByteReader in(d, size, hm::Endian::Big);
  hm::SmfHeader h;
  if (hm::ReadSmfHeader(in, h) != hm::SmfRefusal::None || h.length != 6) return fail("header length");
  f.format = h.format;
  f.trackCount = h.tracks;
  f.division = h.division;
  for (int t = 0; t < f.trackCount; ++t) {
    hm::SmfChunk c;
    hm::SmfRefusal refused = hm::ReadSmfChunk(in, c);
    if (refused != hm::SmfRefusal::None || !c.IsTrack()) return fail(refused == hm::SmfRefusal::ChunkCutOff ? "track too long" : "no track");
    hm::SmfTrackReader r(c.body, c.length);
    MidiTrack tr;
    int tick = 0;
    while (!r.AtEnd()) {
      uint32_t delta;
      hm::SmfEvent e;
      if (!r.ReadDelta(delta) || !r.ReadEvent(e)) return fail(hm::SmfRefusalText(r.refusal()));
      tick += int(delta);
      MidiEvent ev{tick, {}};
      if (e.kind == hm::SmfEventKind::Meta) {
        ev.bytes = {0xFF, e.metaType};
        ev.bytes.insert(ev.bytes.end(), e.data, e.data + e.length);
        if (e.metaType == 0x03) tr.name.assign((const char*)e.data, e.length);
        tr.events.push_back(ev);
        if (e.metaType == 0x2F) {
          tr.ended = true;
          tr.endTick = tick;
          if (!r.AtEnd()) return fail("data after end of track");
          break;
        }
        continue;
      }
      if (e.kind != hm::SmfEventKind::Channel) return fail("sysex in output");
      int type = e.status & 0xF0;
      ev.bytes = {e.status, e.d1};
      if (hm::HasTwoDataBytes(e.status)) ev.bytes.push_back(e.d2);
      if (type == 0x90 || type == 0x80)
        tr.notes.push_back({tick, e.status & 15, e.d1, type == 0x80 ? 0 : e.d2});
      tr.events.push_back(ev);
    }
    if (!tr.ended) return fail("track without end");
    f.tracks.push_back(tr);
  }
  if (in.left() != 0) return fail("bytes after the last track");
  f.ok = true;
  return f;
}

// Notes that sound (on..off) per track: (start, end, channel, pitch).
struct Sounding {
  int start, end, channel, pitch;
};
inline std::vector<Sounding> SoundingNotes(const MidiTrack& t) {
  std::vector<Sounding> out;
  std::map<std::pair<int, int>, std::vector<size_t>> open;
  for (const MidiNote& n : t.notes) {
    auto key = std::make_pair(n.channel, n.pitch);
    if (n.velocity > 0) {
      open[key].push_back(out.size());
      out.push_back({n.tick, -1, n.channel, n.pitch});
    } else if (!open[key].empty()) {
      out[open[key].front()].end = n.tick;
      open[key].erase(open[key].begin());
    }
  }
  return out;
}

}  // namespace tst

namespace tst {

// ---- Standard MIDI File writing (segment import fixtures) --------------------------------

struct FileEvent {
  int tick;
  std::vector<uint8_t> bytes;  // status and data, FF type len data, or F0 len data F7
};

struct FileTrack {
  std::vector<FileEvent> events;
  bool endOfTrack = true;
  int endTick = -1;  // the end-of-track event's tick (-1: at the last event)
};

inline FileEvent On(int tick, int ch, int pitch, int vel = 100) { return {tick, {uint8_t(0x90 | ch), uint8_t(pitch), uint8_t(vel)}}; }
inline FileEvent Off(int tick, int ch, int pitch) { return {tick, {uint8_t(0x80 | ch), uint8_t(pitch), 0}}; }
inline FileEvent Program(int tick, int ch, int program) { return {tick, {uint8_t(0xC0 | ch), uint8_t(program)}}; }
inline FileEvent Tempo(int micros) { return {0, {0xFF, 0x51, 3, uint8_t(micros >> 16), uint8_t(micros >> 8), uint8_t(micros)}}; }
inline FileEvent TimeSig(int num, int pow) { return {0, {0xFF, 0x58, 4, uint8_t(num), uint8_t(pow), 24, 8}}; }
inline FileEvent Sysex(int tick) { return {tick, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}; }

// Notes of a pattern: one note of each pitch on every beat, for bars of beats at division.
inline FileTrack Beats(int ch, int program, int bars, int beatsPerBar, int division, std::vector<int> pitches) {
  FileTrack t;
  if (program >= 0) t.events.push_back(Program(0, ch, program));
  for (int b = 0; b < bars * beatsPerBar; ++b)
    for (int p : pitches) {
      t.events.push_back(On(b * division, ch, p));
      t.events.push_back(Off(b * division + division * 7 / 8, ch, p));
    }
  t.endTick = bars * beatsPerBar * division;
  return t;
}

// Events sorted by tick (stable), running status for channel messages when asked.
inline std::vector<uint8_t> MidiFileBytes(int format, int division, const std::vector<FileTrack>& tracks,
                                          bool running = true) {
  std::vector<uint8_t> o = smf::Header(format, int(tracks.size()), division);
  for (const FileTrack& t : tracks) {
    std::vector<FileEvent> ev = t.events;
    std::stable_sort(ev.begin(), ev.end(), [](const FileEvent& a, const FileEvent& b) { return a.tick < b.tick; });
    std::vector<uint8_t> body;
    int last = 0, status = 0;
    for (const FileEvent& e : ev) {
      Vlq(body, uint32_t(e.tick - last));
      last = e.tick;
      uint8_t st = e.bytes[0];
      if (st < 0xF0) {
        if (!running || st != status) body.push_back(st);
        status = st;
        body.insert(body.end(), e.bytes.begin() + 1, e.bytes.end());
      } else if (st == 0xF0) {
        body.push_back(0xF0);
        Vlq(body, uint32_t(e.bytes.size() - 1));
        body.insert(body.end(), e.bytes.begin() + 1, e.bytes.end());
        status = 0;
      } else {
        body.insert(body.end(), e.bytes.begin(), e.bytes.end());
        status = 0;
      }
    }
    if (t.endOfTrack) {
      Vlq(body, uint32_t(std::max(0, (t.endTick < 0 ? last : t.endTick) - last)));
      body.insert(body.end(), {0xFF, 0x2F, 0x00});
    }
    smf::Append(o, smf::Chunk(body));
  }
  return o;
}

inline FileTrack Conductor(int num = 4, int pow = 2, int micros = 500000) {
  FileTrack c;
  c.events.push_back(Tempo(micros));
  if (num > 0) c.events.push_back(TimeSig(num, pow));
  return c;
}

}  // namespace tst
