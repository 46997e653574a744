// The melody file object: loading a file, timing, building a melody, and writing it out.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files.h"
#include "Midiforge.h"
#include "MidiforgeFile.h"
#include "Trace.h"

namespace midiforge {

// Loads a Standard MIDI File of one or two tracks into timing values and one melody track, and
// writes them back as big-endian chunks. In Load, the result of reading the first track decides
// whether a second one is read as the melody. SetTiming and MakeMelodyTrack fill the same fields
// from plain values and arrays instead of a file. OutputFile puts the head track and, if it holds
// a note, the melody into one size-limited writer before anything reaches the caller or the disk.
// Tempo is kept in microseconds per quarter note, and 0 means that the default is used.
uint32_t TempoMicros(int bpm) {
  if (bpm < 4) return 0;  // slower does not fit the file's three bytes
  // 120 bpm gives 500000. 4 bpm gives 15000000, which three bytes can hold; 3 bpm would need
  // 20000000.
  const int64_t us = int64_t(60000000.0 / bpm + 0.5);
  return us < 1 ? 0 : uint32_t(us);
}

// ---- Output ----

int CMidiforgeTrack::WriteChunk(RoomWriter& out, bool withHeader) {
  if (withHeader && !out.Put("MTrk", 4)) return SM_ERR_ROOM;
  // The length is known only at the end, so zero holds its place. PatchBe32 fills it in later,
  // without counting the four length bytes themselves.
  const size_t lengthAt = out.size();
  if (!out.Be32(0)) return SM_ERR_ROOM;
  const uint8_t ch = channel == 0xFF ? 0 : (channel & 0x0F);
  uint8_t last = 0;
  auto status = [&out, &last](uint8_t s) {
    // Running status: a status byte equal to the last one is left out. Note ends are written as
    // 0x90 with velocity 0, so a run of starts and ends needs the byte only once. last begins at
    // 0, which no status equals, so the first is always written.
    if (s == last) return true;
    last = s;
    return out.Byte(s);
  };
  int64_t carry = 0;
  for (const auto& group : groups) {
    carry += group->delta;
    if (group->Empty()) continue;  // its time goes to the next moment
    const int64_t delta = std::max<int64_t>(0, carry);
    if (delta > kMaxTicks) return SM_ERR_VALUE;
    carry = 0;
    if (!out.Vlq(uint32_t(delta))) return SM_ERR_ROOM;
    bool first = true;
    for (const MidiEvent* e : group->events) {
      // Only the first message of a group carries its delta; the others follow with delta 0.
      if (!first && !out.Byte(0)) return SM_ERR_ROOM;
      first = false;
      if (!status(uint8_t(e->kind | ch)) || !out.Byte(e->d1)) return SM_ERR_ROOM;
      // Program change (0xC0) and channel pressure (0xD0) have one data byte, the other channel
      // messages two.
      if (e->kind != 0xC0 && e->kind != 0xD0 && !out.Byte(e->d2)) return SM_ERR_ROOM;
    }
    for (const MidiNote* n : group->notes) {
      if (!first && !out.Byte(0)) return SM_ERR_ROOM;
      first = false;
      if (!status(uint8_t(0x90 | ch)) || !out.Byte(n->pitch) || !out.Byte(n->velocity)) return SM_ERR_ROOM;
    }
  }
  static const uint8_t kEnd[] = {0x00, 0xFF, 0x2F, 0x00};
  if (!out.Put(kEnd, sizeof kEnd)) return SM_ERR_ROOM;
  out.PatchBe32(lengthAt, uint32_t(out.size() - lengthAt - 4));
  return 0;
}

int CMidiforgeFile::WriteHead(RoomWriter& out, int melodyTracks) const {
  static const uint8_t kNumerator[] = {4, 3, 2, 6};
  // The format stores the lower number as a power of two: index 3 gives 6 over 2^3, which is 6/8.
  static const uint8_t kPower[] = {2, 2, 2, 3};
  if (!out.Put("MThd", 4) || !out.Be32(6) || !out.Be16(format) || !out.Be16(uint16_t(melodyTracks + 1)) ||
      !out.Be16(division))
    return SM_ERR_ROOM;
  if (!out.Put("MTrk", 4)) return SM_ERR_ROOM;
  const size_t lengthAt = out.size();
  if (!out.Be32(0)) return SM_ERR_ROOM;
  static const uint8_t kTempo[] = {0x00, 0xFF, 0x51, 0x03};
  if (!out.Put(kTempo, 4) || !out.Be24(tempo ? tempo : kDefaultTempo)) return SM_ERR_ROOM;
  // Both tables have four entries, so this test must come before they are indexed.
  if (meter > 3) return SM_ERR_VALUE;
  const uint8_t sig[] = {0x00, 0xFF, 0x58, 0x04, kNumerator[meter], kPower[meter], clocksPerClick,
                         thirtySecondsPerQuarter};
  if (!out.Put(sig, sizeof sig)) return SM_ERR_ROOM;
  static const uint8_t kEnd[] = {0x00, 0xFF, 0x2F, 0x00};
  if (!out.Put(kEnd, sizeof kEnd)) return SM_ERR_ROOM;
  out.PatchBe32(lengthAt, uint32_t(out.size() - lengthAt - 4));
  return 0;
}

// With size given, target is a memory buffer and *size its room; without it, target is the path of
// a file to write.
int CMidiforgeFile::OutputFile(char* target, int* size) {
  // A meter the file cannot name writes nothing at all.
  if (meter > 3) return SM_ERR_VALUE;
  // A larger value would set the top bit, which marks a division in frames per second.
  if (division < 1 || division > 0x7FFF) return SM_ERR_VALUE;
  size_t room = SIZE_MAX;
  if (size) room = (target && *size > 0) ? size_t(*size) : 0;
  RoomWriter out(room);
  const bool counts = melody && melody->HoldsNote();
  int rc = WriteHead(out, counts ? 1 : 0);
  if (rc == 0 && counts) rc = melody->WriteChunk(out, true);
  if (size) {
    // The bytes written so far and their count are handed over even when rc is not 0, so the
    // caller must check the return value before using them.
    if (target && out.size()) std::memcpy(target, out.data().data(), out.size());
    *size = int(out.size());
    return rc;
  }
  if (rc != 0) return rc;
  if (!target || !*target || !hm::WriteFileAtomic(target, out.data().data(), out.size())) {
    DebugTrace("Cannot open file '%s' for write!\n", target ? target : "");
    return SM_ERR_OPEN;
  }
  return 0;
}

// ---- Timing and building ----

void CMidiforgeFile::SetTiming(int meterIndex, int bpm, int div, int prog) {
  division = uint16_t(div);
  meter = (meterIndex >= 0 && meterIndex <= 3) ? uint8_t(meterIndex) : kMeterNone;
  tempo = TempoMicros(bpm);
  // The cast turns a negative program into a large number, so one comparison refuses both ends;
  // the timing above is set all the same.
  if (unsigned(prog) < 128) {
    if (!melody) {
      melody = std::make_unique<CMidiforgeTrack>();
      melody->volume = 110;
      // 120 bpm at 192 ticks per beat makes 384 ticks per second.
      melody->ticksPerSecond = bpm / 60.0 * div;
      MidiGroup* g = melody->AppendGroup(0);
      melody->AddEvent(g, 0xC0, uint8_t(prog), 0);
      // Controller 7 is the channel volume, with the same 110 as the volume field.
      melody->AddEvent(g, 0xB0, 7, 110);
    }
    melody->program = uint8_t(prog);
  }
}

// Replaces any earlier melody. Each note becomes a start and an end with velocity 0: a rest of 192
// followed by a note of 96 puts them at 192 and 288. Rests only move the time on.
void CMidiforgeFile::MakeMelodyTrack(const int8_t* pitches, const uint16_t* lengths, int count) {
  melody = std::make_unique<CMidiforgeTrack>();
  melody->channel = 0;
  melody->program = 0;
  melody->volume = 110;
  int32_t t = 0;
  for (int i = 0; i < count; ++i) {
    if (pitches[i] == SM_REST_IN) {
      t += lengths[i];
      continue;
    }
    melody->InsertNote(uint8_t(pitches[i]), 96, t);
    t += lengths[i];
    melody->InsertNote(uint8_t(pitches[i]), 0, t);
  }
}

// ---- Reading ----

namespace {

// Ticks per quarter note of a division in frames per second and ticks per frame, at the
// file's own tempo: such a file counts time in seconds, not in beats.
double SmpteTicksPerQuarter(uint16_t div, uint32_t tempo) {
  // The high byte is the negative frame rate. 0xE728 means 25 frames of 40 ticks, or 1000 ticks a
  // second; at 500000 microseconds per quarter that is 500 ticks.
  const int fps = -int(int8_t(div >> 8));
  const int perFrame = div & 0xFF;
  double rate;
  switch (fps) {
    case 24: rate = 24; break;
    case 25: rate = 25; break;
    // 29 stands for the 29.97 rate, not for 29 whole frames.
    case 29: rate = 30000.0 / 1001.0; break;
    case 30: rate = 30; break;
    default: return 0;
  }
  return rate * perFrame * (tempo ? tempo : kDefaultTempo) / 1e6;
}

// The track chunk at the reader's position; false when there is none whole.
bool TrackChunk(hm::ByteReader& file, hm::SmfChunk& c) {
  return hm::ReadSmfChunk(file, c) == hm::SmfRefusal::None && c.IsTrack();
}

}  // namespace

int CMidiforgeFile::Load(const uint8_t* data, size_t length, int* meterOut, int* tempoOut) {
  if (!data || length < 26 || std::memcmp(data, "MThd", 4) != 0) return SM_ERR_FORMAT;
  hm::ByteReader file(data, length, hm::Endian::Big);
  hm::SmfHeader head;
  if (hm::ReadSmfHeader(file, head) != hm::SmfRefusal::None || head.length != 6 || head.format > 2)
    return SM_ERR_FORMAT;
  const uint16_t fileFormat = head.format;
  const uint16_t tracks = head.tracks;
  // Tested before the general track limit, so a format 0 file with three tracks gets this more
  // specific code.
  if (fileFormat == 0 && tracks >= 2) return SM_ERR_FORMAT0_TRACKS;
  if (tracks >= 3) return SM_ERR_TOO_MANY_TRACKS;
  const uint16_t fileDivision = head.division;
  const bool smpte = (fileDivision & 0x8000) != 0;
  if (fileDivision == 0) return SM_ERR_FORMAT;
  // The file's tempo is not known yet; the default serves just to refuse an unlisted frame rate or
  // zero ticks per frame.
  if (smpte && SmpteTicksPerQuarter(fileDivision, kDefaultTempo) <= 0) return SM_ERR_FORMAT;

  hm::SmfChunk first;
  if (!TrackChunk(file, first)) return SM_ERR_FORMAT;
  CMidiforgeGlobalTrack conductor;
  int rc;
  {
    hm::ByteReader chunk(first.body, first.length, hm::Endian::Big);
    // The conductor's own times are not kept, so its ticks need no conversion.
    rc = conductor.ReadEvents(chunk, smpte ? double(kDivision) : double(fileDivision));
  }
  if (rc == 0 || rc == 1) {
    // Set before the melody is read, because a division in frames needs the conductor's tempo to
    // find its ticks per quarter.
    division = smpte ? kDivision : fileDivision;
    meter = conductor.meter;
    tempo = conductor.tempo;
  }
  if (rc == 1) {
    division = kDivision;
    hm::SmfChunk second;
    if (!TrackChunk(file, second)) {
      rc = SM_ERR_FORMAT;
    } else {
      melody = std::make_unique<CMidiforgeTrack>();
      hm::ByteReader chunk(second.body, second.length, hm::Endian::Big);
      const double ticks = smpte ? SmpteTicksPerQuarter(fileDivision, tempo) : double(fileDivision);
      rc = melody->ReadEvents(chunk, ticks);
      // A track without notes is not kept as a melody, whatever its read returned; rc still
      // decides the outcome.
      if (melody->notes.empty()) {
        melody.reset();
        DebugTrace("empty track\n");
      }
    }
  }
  // Both 0 and 1 are success here. The outputs are written only after this, so a failed load
  // leaves the caller's values alone.
  if (rc != 0 && rc != 1) return rc;
  if (meterOut) *meterOut = meter;
  if (tempoOut) *tempoOut = tempo ? int(60000000.0 / tempo + 0.5) : int(60000000 / kDefaultTempo);
  return 0;
}

}  // namespace midiforge
