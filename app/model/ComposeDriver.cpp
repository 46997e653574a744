#include "ComposeDriver.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "BaseTrack.h"
#include "Bytes.h"
#include "Globalunit.h"
#include "MidiTrack.h"
#include "Project.h"

namespace model {

int EffectiveVolume(int8_t partVolume, int8_t stageVolume) {
  if (partVolume < 0) return 0;
  return int(partVolume) * int(stageVolume) / 100;
}

namespace {

// One request: the entries and the chord rows and parts they point at, which the request owns
// until the call returns.
struct Request {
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
  void AddBars(const tagOpusStage* s) { entries.back().barCount += s->BarCount(); }
  void AddChords(const tagOpusStage* s) {
    std::vector<uint8_t>& rows = chords.back();
    for (const tagBar* b : s->bars) {
      uint8_t row[8];
      std::memset(row, 0xFF, sizeof row);
      std::memcpy(row, b->root, 4);
      std::memcpy(row + 4, b->type, 4);
      rows.insert(rows.end(), row, row + 8);
    }
  }
  // The pointers, once every vector stands still.
  tagStage* Fix() {
    for (size_t i = 0; i < entries.size(); ++i) {
      entries[i].chords = chords[i].empty() ? nullptr : chords[i].data();
      entries[i].partCount = int32_t(parts[i].size());
      entries[i].parts = parts[i].empty() ? nullptr : parts[i].data();
    }
    return entries.data();
  }
  int Count() const { return int(entries.size()); }
};

tagComposeTrack RequestPart(const tagOpusStage* s, const tagTrack* p, int volume, uint8_t group) {
  tagComposeTrack t{};
  t.styleKind = p->styleKind;
  t.styleId = p->styleId;
  // Intros and outros name their segment by group (1 major, 2 minor) and number.
  t.segment = s->IsMelodyStage() ? p->variant : uint8_t(((p->variant >> 2) + 1) << 4 | (p->variant & 3));
  t.sourceChannel = p->srcChannel;
  t.outputChannel = p->channel;
  t.program = p->program;
  t.volume = uint8_t(volume);
  t.groupKey = group;
  return t;
}

// The entries of every stage, adjacent equal melody stages merged into one longer entry; take
// answers whether a part of a stage that opens an entry goes into the request, and its volume.
template <class Take>
void BuildMergedEntries(Request& request, const TOpusStageList& stages, bool ignoreGroup, Take take) {
  for (size_t i = 0; i < stages.size(); ++i) {
    const tagOpusStage* s = stages[i];
    bool merge = i > 0 && s->IsMelodyStage() && stages[i - 1]->kind == s->kind &&
                 !StagesDiffer(stages[i - 1], s, true, ignoreGroup);
    if (!merge) {
      request.Open(s);
      for (const tagTrack* p : s->parts) {
        int volume = 0;
        if (take(s, p, &volume)) request.parts.back().push_back(RequestPart(s, p, volume, p->group));
      }
    }
    request.AddBars(s);
    if (s->IsMelodyStage()) request.AddChords(s);
  }
}

const void* InstrumentRecord(uint8_t port) {
  if (port < 0x80) return port < SoundFontList.size() ? SoundFontList[port] : nullptr;
  if (port == 0xFF) return nullptr;
  size_t n = port - 0x80u;
  return n < VstInstrumentList.size() ? VstInstrumentList[n] : nullptr;
}

// The volume a note of (group, channel) shows in stage s; the previous one when s has no
// such part.
int StageNoteVolume(int s, uint8_t group, uint8_t channel, int previous) {
  if (s < 0 || s >= SongOpus.StageCount()) return previous;
  const tagOpusStage* stage = SongOpus.stages[size_t(s)];
  for (const tagTrack* p : stage->parts)
    if (p->group == group && p->channel == channel) return EffectiveVolume(p->volume, stage->volume);
  return previous;
}

// The library's summary of one group, read no further than the length it answered.
void SummaryToNotes(uint8_t group, const uint8_t* summary, uint32_t size) {
  hm::ByteReader in(summary, size);
  int trackCount = in.U8();
  const double unitsPerTick = ::BarBeats > 0 ? 120.0 / (::BarBeats * 192.0) : 0.0;
  for (int t = 0; t < trackCount && in.ok(); ++t) {
    uint8_t channel = in.U8();
    int entryCount = in.U16();
    TMidiTrack* track = SongMidi->FindTrack(group, channel);
    int stage = -1, volume = 0;
    for (int e = 0; e < entryCount && in.ok(); ++e) {
      uint32_t tick = in.U32();
      int pairs = in.U16();
      auto time = int32_t(double(tick) * unitsPerTick + 0.5);
      int s = FindStageOfBar(time / 120, nullptr);
      if (s != stage) {
        stage = s;
        volume = StageNoteVolume(s, group, channel, volume);
      }
      for (int k = 0; k < pairs && in.ok(); ++k) {
        uint8_t pitch = in.U8(), velocity = in.U8();
        if (!track || !in.ok()) continue;
        if (velocity > 0) {
          auto* n = new tagMidiNote;
          n->pitch = pitch;
          n->velocity = velocity;
          n->volume = uint8_t(volume);
          n->start = time;
          n->end = -1;
          track->notes.push_back(n);
          track->lowPitch = std::min(track->lowPitch, pitch);
          track->highPitch = std::max(track->highPitch, pitch);
          continue;
        }
        for (auto it = track->notes.rbegin(); it != track->notes.rend(); ++it) {
          tagMidiNote* n = *it;
          if (n->pitch != pitch || n->end >= 0) continue;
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
  AutoSaveProject();
  if (SongOpus.GetChanges(0x1F) == 0) return true;
  ::MM_Stop();
  ::MM_FreeComposes();
  SongMidi->ClearNotes();
  SongOpus.TakeSnapshot();
  if (SongOpus.stages.empty()) return true;

  std::vector<uint8_t> data(kComposeDataCapacity), summary(kComposeSummaryCapacity);
  std::vector<uint8_t> groups{0};
  bool failed = false;
  for (size_t gi = 0; gi < groups.size(); ++gi) {
    const uint8_t g = groups[gi];
    uint8_t port = 0xFF;
    bool found = false;
    Request request;
    BuildMergedEntries(request, SongOpus.stages, false, [&](const tagOpusStage* s, const tagTrack* p, int* volume) {
      if (g == 0 && p->group != 0 && std::find(groups.begin() + 1, groups.end(), p->group) == groups.end())
        groups.push_back(p->group);
      if (p->group != g) return false;
      *volume = EffectiveVolume(p->volume, s->volume);
      port = p->port;
      found = true;
      return true;
    });
    if (!found && g != 0) continue;
    uint32_t length = kComposeDataCapacity, summaryLength = kComposeSummaryCapacity;
    int r = ::CM_Compose(&length, data.data(), ::SongMeter, ::SongTempo, request.Count(), request.Fix(), 0,
                         &summaryLength, summary.data());
    if (r != 0) {
      DebugPrint("Bank %d compose error.\n", port);
      failed = true;
      continue;
    }
    DebugPrint("File %d(Bank %d) compose  return buffer size = %d.\n", g, port, int(length));
    // The engine gets no more than the buffer holds, whatever the library answered.
    length = std::min(length, kComposeDataCapacity);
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

int ComposeTrack(uint32_t* length, uint8_t* buffer, int track, int first, int last, int* skip, int* barCount) {
  const TMidiTrack* t = track >= 0 && track < int(SongMidi->tracks.size()) ? SongMidi->tracks[size_t(track)] : nullptr;
  if (first < 0) first = 0;
  if (last < 0) last = SongOpus.barCount - 1;
  int f0 = 0;
  const int s = SongOpus.FindStageOfBar(first, &f0);
  // A range outside the song would have no stage to start from.
  if (!t || s < 0 || last < first) return kComposeBadRequest;
  if (barCount) *barCount = last - first + 1;

  Request request;
  int cur = f0, used = -1;
  for (int i = s; i < SongOpus.StageCount(); ++i) {
    const tagOpusStage* stage = SongOpus.stages[size_t(i)];
    request.Open(stage);
    request.AddBars(stage);
    auto part = std::find_if(stage->parts.begin(), stage->parts.end(), [t](const tagTrack* p) {
      return p->group == t->group && p->channel == t->channel;
    });
    if (part != stage->parts.end()) {
      const tagTrack* p = *part;
      int volume = p->volume < 0 ? 0 : int(p->volume * (stage->volume / 100.0) * (t->volume / 100.0));
      request.parts.back().push_back(RequestPart(stage, p, volume, 0));
      if (stage->IsMelodyStage()) request.AddChords(stage);
      if (used < 0) used = cur;
    }
    cur += stage->BarCount();
    if (cur > last) {
      request.entries.back().barCount -= cur - last - 1;
      break;
    }
  }
  if (skip) *skip = std::max(first, used) - f0;
  return ::CM_Compose(length, buffer, ::SongMeter, ::SongTempo, request.Count(), request.Fix(), 0, nullptr, nullptr);
}

int ComposeSongForm(TOpusStageList stages, int32_t, uint32_t* length, uint8_t* buffer, uint8_t flag) {
  DebugPrint("//////////////////曲式分段输出/////////////////////");
  Request request;
  BuildMergedEntries(request, stages, true, [flag](const tagOpusStage* s, const tagTrack* p, int* volume) {
    int v = EffectiveVolume(p->volume, s->volume);
    if (v > 0 && flag) {
      if (const TMidiTrack* t = SongMidi->FindTrack(p->group, p->channel)) v = v * t->volume / 100;
    }
    *volume = v;
    return true;
  });
  int r = ::CM_Compose(length, buffer, ::SongMeter, ::SongTempo, request.Count(), request.Fix(), flag, nullptr,
                       nullptr);
  DebugPrint("Compose return buffer size = %d.\n", length ? int(*length) : 0);
  return r;
}

}  // namespace model
