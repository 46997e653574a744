/*
 * Turns the arrangement into one compose request per channel group, loads each result into the
 * engine and rebuilds the notes from the returned summary. ComposeSong works through a list of
 * groups that grows while the pass for group 0 meets parts of other groups. A pass fills a
 * Request, fixes its pointers, composes into two buffers that the passes share, loads the data and
 * then lets SummaryToNotes read the summary through SummaryReader. Old notes are cleared before
 * the first pass, because new ones are appended to the tracks.
 */
#include "ComposeDriver.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "BaseTrack.h"
#include "Compose.h"
#include "Globalunit.h"
#include "MidiTrack.h"

namespace model {

// The off test comes first, so a negative part gives 0 whatever the stage holds. Part 90 in a
// stage of 75 gives 6750 / 100 = 67.
int EffectiveVolume(int8_t partVolume, int8_t stageVolume) {
  if (partVolume < 0) return 0;
  return int(partVolume) * int(stageVolume) / 100;
}

namespace {

// The request of one group: the entries and the chord rows and parts they point at.
struct Request {
  // The three vectors run in parallel: chords[i] and parts[i] belong to entries[i], so Open adds
  // to all three at once.
  std::vector<tagStage> entries;
  std::vector<std::vector<uint8_t>> chords;
  std::vector<std::vector<tagComposeTrack>> parts;

  void Open(const tagOpusStage* s) {
    tagStage e{};
    e.kind = uint8_t(s->kind);
    e.key = s->key;
    entries.push_back(e);
    chords.emplace_back();
    parts.emplace_back();
  }
  void AddChords(const tagOpusStage* s) {
    std::vector<uint8_t>& rows = chords.back();
    for (const tagBar* b : s->bars) {
      uint8_t row[8];
      std::memset(row, 0xFF, sizeof row);
      // One bar takes 8 bytes, root in bytes 0-3 and type in bytes 4-7.
      std::memcpy(row, b->root, 4);
      std::memcpy(row + 4, b->type, 4);
      rows.insert(rows.end(), row, row + 8);
    }
    // Added, not assigned, because a merged stage extends an entry already counted: 4 bars
    // followed by 8 give 12.
    entries.back().barCount += s->BarCount();
  }
  // The pointers once every vector stands still.
  void Fix() {
    // Adding rows or parts can move their buffers, so the addresses are taken last. Nothing may be
    // added after this, or the entries would point at freed memory.
    for (size_t i = 0; i < entries.size(); ++i) {
      entries[i].chords = chords[i].empty() ? nullptr : chords[i].data();
      entries[i].partCount = int32_t(parts[i].size());
      entries[i].parts = parts[i].empty() ? nullptr : parts[i].data();
    }
  }
};

tagComposeTrack RequestPart(const tagOpusStage* s, const tagTrack* p) {
  tagComposeTrack t{};
  t.styleKind = p->styleKind;
  t.styleId = p->styleId;
  // Intros and outros name their segment by group (1 major, 2 minor) and number.
  t.segment = s->IsMelodyStage() ? p->variant : uint8_t(((p->variant >> 2) + 1) << 4 | (p->variant & 3));
  t.sourceChannel = p->srcChannel;
  t.outputChannel = p->channel;
  t.program = p->program;
  t.volume = uint8_t(EffectiveVolume(p->volume, s->volume));
  t.groupKey = p->group;
  return t;
}

const void* InstrumentRecord(uint8_t port) {
  if (port < 0x80) return port < SoundFontList.size() ? SoundFontList[port] : nullptr;
  // Tested before the subtraction, which would otherwise turn 0xFF into plug-in index 127.
  if (port == 0xFF) return nullptr;
  size_t n = port - 0x80u;
  return n < VstInstrumentList.size() ? VstInstrumentList[n] : nullptr;
}

// Reads the library's summary, never past its length.
class SummaryReader {
 public:
  SummaryReader(const uint8_t* data, uint32_t size) : d_(data), n_(size) {}
  bool ok() const { return ok_; }
  uint8_t U8() { return Take(1) ? d_[at_ - 1] : 0; }
  uint16_t U16() { return Take(2) ? uint16_t(d_[at_ - 2] | d_[at_ - 1] << 8) : 0; }
  uint32_t U32() {
    if (!Take(4)) return 0;
    const uint8_t* p = d_ + at_ - 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }

 private:
  bool Take(uint32_t k) {
    // The subtraction cannot wrap, since at_ moves only after this test. A failure sticks: later
    // reads give 0 even where fewer bytes would still fit.
    if (!ok_ || n_ - at_ < k) return ok_ = false;
    at_ += k;
    return true;
  }
  const uint8_t* d_;
  uint32_t n_, at_ = 0;
  bool ok_ = true;
};

// The volume a note of (group, channel) shows in stage s; the previous one when s has no
// such part.
int StageNoteVolume(int s, uint8_t group, uint8_t channel, int previous) {
  if (s < 0 || s >= SongOpus.StageCount()) return previous;
  const tagOpusStage* stage = SongOpus.stages[size_t(s)];
  for (const tagTrack* p : stage->parts)
    if (p->group == group && p->channel == channel) return EffectiveVolume(p->volume, stage->volume);
  return previous;
}

// The summary is read as a track count, then per track a channel and an entry count, per entry a
// tick and a pair count, and then pairs of pitch and velocity. Velocity 0 ends a note.
void SummaryToNotes(uint8_t group, const uint8_t* summary, uint32_t size) {
  SummaryReader in(summary, size);
  int trackCount = in.U8();
  const int unitsPerQuarters = ::BarBeats * 192;
  for (int t = 0; t < trackCount && in.ok(); ++t) {
    uint8_t channel = in.U8();
    int entryCount = in.U16();
    TMidiTrack* track = SongMidi->FindTrack(group, channel);
    int stage = -1, volume = 0;
    for (int e = 0; e < entryCount && in.ok(); ++e) {
      uint32_t tick = in.U32();
      int pairs = in.U16();
      // Ticks are rounded to the nearest 1/120 bar: with BarBeats 4 a bar is 768 ticks, so tick
      // 100 gives 15.625 and becomes 16.
      int32_t time = unitsPerQuarters > 0 ? int32_t(double(tick) * 120.0 / unitsPerQuarters + 0.5) : 0;
      int s = FindStageOfBar(time / 120, nullptr);
      if (s != stage) {
        stage = s;
        volume = StageNoteVolume(s, group, channel, volume);
      }
      for (int k = 0; k < pairs && in.ok(); ++k) {
        uint8_t pitch = in.U8(), velocity = in.U8();
        // Tested after both bytes are read, so that a channel without a track still moves the
        // reader on to the next pair.
        if (!track || !in.ok()) continue;
        if (velocity > 0) {
          auto* n = new tagMidiNote;
          n->pitch = pitch;
          n->velocity = velocity;
          n->volume = uint8_t(volume);
          n->start = time;
          n->end = -1;
          track->notes.push_back(n);
          if (pitch < track->lowPitch) track->lowPitch = pitch;
          if (pitch > track->highPitch) track->highPitch = pitch;
          continue;
        }
        // Searched from the newest note back, so an end closes the latest open note of that pitch
        // and leaves an older one open for a later end.
        for (auto it = track->notes.rbegin(); it != track->notes.rend(); ++it) {
          tagMidiNote* n = *it;
          if (n->pitch != pitch || n->end >= 0) continue;
          // Start and end can round to the same position; one unit is added so the note keeps a
          // length.
          n->end = time == n->start ? time + 1 : time;
          break;
        }
      }
    }
    if (!track) continue;
    // Notes the summary never ends are dropped.
    std::vector<tagMidiNote*> kept;
    for (tagMidiNote* n : track->notes) {
      if (n->end < 0)
        delete n;
      else
        kept.push_back(n);
    }
    track->notes.swap(kept);
  }
}

}  // namespace

bool ComposeSong() {
  // The automatic backup before a compose comes with the project file's auto-save.
  if (SongOpus.GetChanges(0x1F) == 0) return true;
  ::MM_Stop();
  ::MM_FreeComposes();
  SongMidi->ClearNotes();
  SongOpus.TakeSnapshot();
  if (SongOpus.stages.empty()) return true;

  std::vector<uint8_t> data(kComposeDataCapacity), summary(kComposeSummaryCapacity);
  std::vector<uint8_t> groups{0};
  bool failed = false;
  // Indexed, and g is copied, because push_back in the loop can move the list. Parts in groups 0,
  // 2, 1, 2 make it {0, 2, 1}.
  for (size_t gi = 0; gi < groups.size(); ++gi) {
    const uint8_t g = groups[gi];
    uint8_t port = 0xFF;
    bool found = false;
    Request request;
    const TOpusStageList& stages = SongOpus.stages;
    for (size_t i = 0; i < stages.size(); ++i) {
      const tagOpusStage* s = stages[i];
      // Equal neighbouring melody stages travel as one longer entry.
      bool merge = i > 0 && s->IsMelodyStage() && stages[i - 1]->kind == s->kind &&
                   !StagesDiffer(stages[i - 1], s, true, false);
      if (!merge) {
        request.Open(s);
        for (const tagTrack* p : s->parts) {
          if (g == 0 && p->group != 0) {
            bool listed = false;
            for (size_t k = 1; k < groups.size(); ++k) listed = listed || groups[k] == p->group;
            if (!listed) groups.push_back(p->group);
          }
          if (p->group != g) continue;
          request.parts.back().push_back(RequestPart(s, p));
          port = p->port;
          found = true;
        }
      }
      if (s->IsMelodyStage())
        request.AddChords(s);
      else
        request.entries.back().barCount += s->BarCount();
    }
    // Group 0 is composed even without parts, then with port 0xFF and no instrument record.
    if (!found && g != 0) continue;
    request.Fix();
    // Both lengths go in as capacities and are read afterwards as sizes, so they are set again for
    // each group.
    uint32_t length = kComposeDataCapacity, summaryLength = kComposeSummaryCapacity;
    int r = ::CM_Compose(&length, data.data(), ::SongMeter, ::SongTempo, int(request.entries.size()),
                         request.entries.data(), 0, &summaryLength, summary.data());
    if (r != 0) {
      DebugPrint("Bank %d compose error.\n", port);
      failed = true;
      continue;
    }
    DebugPrint("File %d(Bank %d) compose  return buffer size = %d.\n", g, port, int(length));
    if (::MM_LoadCompose(g, data.data(), int(length), port, InstrumentRecord(port)) != 0) {
      DebugPrint("Load bank %d compose error.\n", port);
      failed = true;
      continue;
    }
    DebugPrint("Load File %d(bank %d) compose ok.\n", g, port);
    if (summaryLength > 0) SummaryToNotes(g, summary.data(), std::min(summaryLength, kComposeSummaryCapacity));
  }
  if (!failed) ApplyTrackParams(true);
  return !failed;
}

}  // namespace model
