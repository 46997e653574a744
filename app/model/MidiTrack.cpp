/*
 * Assigns the arrangement's parts to tracks and keeps channel masks, stage lists and the parts'
 * own group and channel in step. SyncWithOpus visits the parts stage by stage and asks AddTrack
 * for those without a fitting track; that reuses a track, takes a free channel or opens a group. A
 * track enters the list through AddTrackRecord, which also takes its channel. Stage edits adjust
 * the lists through the OnStage methods, and RemoveUnusedTracks then frees tracks left without a
 * stage. Saving, loading and the note colours are here too.
 */
#include "MidiTrack.h"

#include <algorithm>

#include "Bytes.h"
#include "Compose.h"
#include "Project.h"
#include "ProjectInput.h"

namespace model {

namespace {
TMidi g_midi;

// A channel above 15 has no bit, so adding it to a mask changes nothing.
uint16_t ChannelBit(uint8_t channel) { return channel < 16 ? uint16_t(1u << channel) : 0; }
bool IsPluginPort(uint8_t port) { return port != 0xFF && port >= 0x80; }
constexpr size_t kTrackRecordBytes = 8;
}  // namespace

TMidi* const SongMidi = &g_midi;

TMidiTrack::~TMidiTrack() { ClearNotes(); }

void TMidiTrack::ClearNotes() {
  for (tagMidiNote* n : notes) delete n;
  notes.clear();
  // The limits start crossed, so the first note added sets both.
  lowPitch = 0xFF;
  highPitch = 0;
}

TMidi::~TMidi() { Clear(); }

void TMidi::Clear() {
  ClearNotes();
  for (TMidiTrack* t : tracks) delete t;
  tracks.clear();
  for (tagChnoUsed* g : groups) delete g;
  groups.clear();
  nextGroup = 0;
}

void TMidi::ClearNotes() {
  for (TMidiTrack* t : tracks) t->ClearNotes();
}

TMidiTrack* TMidi::FindTrack(uint8_t group, uint8_t channel) const {
  int i = IndexOfTrack(group, channel);
  return i < 0 ? nullptr : tracks[size_t(i)];
}

int TMidi::IndexOfTrack(uint8_t group, uint8_t channel) const {
  for (size_t i = 0; i < tracks.size(); ++i)
    if (tracks[i]->group == group && tracks[i]->channel == channel) return int(i);
  return -1;
}

tagChnoUsed* TMidi::FindGroup(uint8_t group, uint8_t port) {
  for (tagChnoUsed* g : groups)
    if (g->group == group && g->port == port) return g;
  // A miss creates the record, so the result is never null and callers use its mask directly.
  auto* g = new tagChnoUsed;
  g->group = group;
  g->port = port;
  InsertGroup(g);
  return g;
}

void TMidi::InsertGroup(tagChnoUsed* record) {
  // Stops at the first higher port: with ports 0, 0, 2 a new record for port 0 goes to index 2.
  // Searches that take the first fit therefore prefer the port's older groups.
  auto at = std::find_if(groups.begin(), groups.end(), [&](const tagChnoUsed* g) { return g->port > record->port; });
  groups.insert(at, record);
}

void TMidi::RemoveGroup(tagChnoUsed* record) {
  auto it = std::find(groups.begin(), groups.end(), record);
  if (it == groups.end()) return;
  groups.erase(it);
  delete record;
}

// Walks both lists once, which needs both ascending: {1, 4} against {2, 4} steps past 1, then past
// 2, and meets at 4. An empty list is disjoint from anything.
bool TMidi::StagesDisjoint(const TMidiTrack* track, const std::vector<int32_t>& stages) {
  auto a = track->stages.begin();
  auto b = stages.begin();
  while (a != track->stages.end() && b != stages.end()) {
    if (*a == *b) return false;
    if (*a < *b)
      ++a;
    else
      ++b;
  }
  return true;
}

void TMidi::AddStageToTrack(TMidiTrack* track, int stage) {
  // The binary search keeps the list ascending and leaves out a stage already present.
  auto at = std::lower_bound(track->stages.begin(), track->stages.end(), stage);
  if (at == track->stages.end() || *at != stage) track->stages.insert(at, stage);
}

bool TMidi::Compatible(const TMidiTrack* t, const std::vector<int32_t>& stages, uint8_t channel, uint8_t port,
                       uint8_t program) {
  if (t->port != port) return false;
  // On a plug-in port the channel decides and the program is ignored. Elsewhere channel 9 matches
  // only itself, whatever the program, and other channels match by program even when their numbers
  // differ.
  bool sameSound = IsPluginPort(port) ? t->channel == channel
                                      : (t->channel == 9 && channel == 9) ||
                                            (t->channel != 9 && channel != 9 && t->program == program);
  return sameSound && StagesDisjoint(t, stages);
}

TMidiTrack* TMidi::NewTrack(uint8_t group, uint8_t channel, uint8_t port, uint8_t program) {
  auto* t = new TMidiTrack;
  t->group = group;
  t->channel = channel;
  t->port = port;
  t->program = program;
  AddTrackRecord(t, -1);
  return t;
}

TMidiTrack* TMidi::AddTrack(const std::vector<int32_t>& stages, uint8_t group, uint8_t channel, uint8_t port,
                            uint8_t program) {
  TMidiTrack* track = nullptr;
  if (group != 0xFF) {
    track = FindTrack(group, channel);
    if (!track)
      track = NewTrack(group, channel, port, program);
    else if (!Compatible(track, stages, channel, port, program))
      track = nullptr;
  }
  if (!track) {
    for (TMidiTrack* t : tracks)
      if (Compatible(t, stages, channel, port, program)) {
        track = t;
        break;
      }
  }
  if (!track) {
    bool plugin = IsPluginPort(port);
    for (const tagChnoUsed* g : groups) {
      if (g->port != port) continue;
      uint16_t free = uint16_t(~g->mask);
      // Plug-ins and drums need exactly their channel, other parts accept any free one but 9. With
      // channels 0 to 2 taken, a part asking for 2 gets 3. This test also ensures that the loop
      // below finds a channel.
      bool room = plugin || channel == 9 ? (free & ChannelBit(channel)) != 0 : (free & ~ChannelBit(9)) != 0;
      if (!room) continue;
      uint8_t c = channel;
      if (!(free & ChannelBit(channel))) {
        for (c = 0; c < 16; ++c)
          if (c != 9 && (free & ChannelBit(c))) break;
      }
      track = NewTrack(g->group, c, port, program);
      break;
    }
  }
  if (!track) track = NewTrack(uint8_t(nextGroup++), channel, port, program);
  for (int32_t s : stages) AddStageToTrack(track, s);
  return track;
}

TMidiTrack* TMidi::TrackForPart(int stage, uint8_t group, uint8_t channel, uint8_t port, uint8_t program) {
  return AddTrack(std::vector<int32_t>{stage}, group, channel, port, program);
}

void TMidi::SyncWithOpus() {
  for (size_t s = 0; s < SongStageList->size(); ++s) {
    // A track that already holds the stage is the track of the part that names it, unless
    // another part of the stage took it in this pass.
    std::vector<const TMidiTrack*> taken;
    for (tagTrack* part : (*SongStageList)[s]->parts) {
      TMidiTrack* t = part->group != 0xFF ? FindTrack(part->group, part->channel) : nullptr;
      // The empty list limits Compatible to the sound. Passing stage s would fail, since the track
      // already holds it.
      bool own = t && std::find(taken.begin(), taken.end(), t) == taken.end() &&
                 std::binary_search(t->stages.begin(), t->stages.end(), int32_t(s)) &&
                 Compatible(t, {}, part->channel, part->port, part->program);
      if (!own) t = TrackForPart(int(s), part->group, part->channel, part->port, part->program);
      // Recorded for both outcomes, so a second part of the stage naming the same group and
      // channel is given a different track.
      taken.push_back(t);
      if (t->channel != part->channel || t->group != part->group) {
        part->channel = t->channel;
        part->group = t->group;
      }
    }
  }
}

tagChnoUsed* TMidi::AddTrackRecord(TMidiTrack* track, int index) {
  if (index >= 0 && index < int(tracks.size()))
    tracks.insert(tracks.begin() + index, track);
  else
    tracks.push_back(track);
  // Keeps fresh group ids clear of those in use: a track of group 5 raises nextGroup to 6.
  if (track->group >= nextGroup) nextGroup = track->group + 1;
  tagChnoUsed* g = FindGroup(track->group, track->port);
  g->mask |= ChannelBit(track->channel);
  return g;
}

uint8_t TMidi::AllocateChannel(uint8_t port, uint8_t channel) {
  for (tagChnoUsed* g : groups)
    if (g->port == port && !(g->mask & ChannelBit(channel))) {
      // Taken at once, before a track uses it, so a second request for the same port and channel
      // gets another group.
      g->mask |= ChannelBit(channel);
      return g->group;
    }
  auto* g = new tagChnoUsed;
  g->group = uint8_t(nextGroup++);
  g->port = port;
  g->mask = ChannelBit(channel);
  InsertGroup(g);
  return g->group;
}

void TMidi::ReassignTrack(int index, uint8_t group, uint8_t channel) {
  if (index < 0 || index >= int(tracks.size())) return;
  TMidiTrack* t = tracks[size_t(index)];
  // The parts are found by the track's old group and channel, so they must be changed before the
  // track is.
  for (int32_t s : t->stages) {
    if (s < 0 || size_t(s) >= SongStageList->size()) continue;
    for (tagTrack* part : (*SongStageList)[size_t(s)]->parts)
      if (part->group == t->group && part->channel == t->channel) {
        part->group = group;
        part->channel = channel;
        break;
      }
  }
  // Only the old bit is handled here. The new channel's bit must already be set, as
  // AllocateChannel does, for the mask to match the track.
  FindGroup(t->group, t->port)->mask &= uint16_t(~ChannelBit(t->channel));
  t->group = group;
  t->channel = channel;
}

void TMidi::OnStageInserted(int stage) {
  // The list is ascending, so going from the end can stop at the first lower stage: inserting at 2
  // turns {0, 2, 5} into {0, 3, 6}.
  for (TMidiTrack* t : tracks)
    for (auto it = t->stages.rbegin(); it != t->stages.rend() && *it >= stage; ++it) ++*it;
}

void TMidi::OnStageSplit(int stage) {
  for (TMidiTrack* t : tracks) {
    // Later stages move up before the second half is inserted, otherwise the new entry would be
    // moved too. Splitting 2 turns {1, 2, 4} into {1, 2, 3, 5}.
    for (auto it = t->stages.rbegin(); it != t->stages.rend() && *it > stage; ++it) ++*it;
    auto at = std::lower_bound(t->stages.begin(), t->stages.end(), stage);
    if (at != t->stages.end() && *at == stage) t->stages.insert(at + 1, stage + 1);
  }
}

void TMidi::OnStageDeleted(int stage, bool shift) {
  for (TMidiTrack* t : tracks) {
    auto at = std::lower_bound(t->stages.begin(), t->stages.end(), stage);
    // Whether or not the stage was listed, at now points to the first later one. Deleting 3 from
    // {1, 3, 4} leaves {1, 4}, or {1, 3} with shift.
    if (at != t->stages.end() && *at == stage) at = t->stages.erase(at);
    if (shift)
      for (; at != t->stages.end(); ++at) --*at;
  }
}

int TMidi::RemoveUnusedTracks() {
  int removed = -1;
  // Going from the end keeps the indices still to be visited valid and leaves the smallest one in
  // removed.
  for (int i = int(tracks.size()) - 1; i >= 0; --i) {
    TMidiTrack* t = tracks[size_t(i)];
    if (!t->stages.empty()) continue;
    tagChnoUsed* g = FindGroup(t->group, t->port);
    g->mask &= uint16_t(~ChannelBit(t->channel));
    if (g->mask == 0) RemoveGroup(g);
    delete t;
    tracks.erase(tracks.begin() + i);
    removed = i;
  }
  return removed;
}

// A bar is 120 units and touching an edge is not enough: for bars [2, 3), a note from 200 to 241
// counts and one ending at 240 does not. Open notes, with end -1, are skipped.
void TMidi::SetNoteVolume(int track, int firstBar, int endBar, uint8_t volume) {
  if (track < 0 || track >= int(tracks.size())) return;
  for (tagMidiNote* n : tracks[size_t(track)]->notes)
    if (n->end > n->start && n->start < endBar * 120 && n->end > firstBar * 120) n->volume = volume;
}

void TMidi::CollectPorts(std::vector<uint8_t>& ports) const {
  for (const TMidiTrack* t : tracks)
    if (t->port != 0xFF && std::find(ports.begin(), ports.end(), t->port) == ports.end()) ports.push_back(t->port);
}

// The field order must match Read. Stages and notes are not stored; SyncWithOpus and ComposeSong
// supply them again.
void TMidi::Write(hm::ByteWriter& out) const {
  out.U32(uint32_t(tracks.size()));
  for (const TMidiTrack* t : tracks) {
    t->WriteMixing(out);
    out.U8(t->port);
    out.U8(t->channel);
    out.U8(t->program);
    out.U8(t->group);
  }
}

uint32_t TMidi::Read(ProjectInput& in, uint32_t) {
  Clear();
  uint32_t count = in.U32();
  // Checked before the loop, so a damaged count cannot cause a flood of allocations.
  if (!in.Holds(count, kTrackRecordBytes)) return ProjOpenDamaged;
  std::vector<TMidiTrack*> read;
  for (uint32_t i = 0; i < count; ++i) {
    auto* t = new TMidiTrack;
    t->ReadMixing(in);
    t->port = in.U8();
    t->channel = in.U8();
    t->program = in.U8();
    t->group = in.U8();
    read.push_back(t);
  }
  // The tracks wait in a local list until the whole section has been read, which keeps the map
  // empty on failure.
  if (in.failed()) {
    for (TMidiTrack* t : read) delete t;
    return ProjOpenDamaged;
  }
  for (TMidiTrack* t : read) {
    if (t->channel > 15 || t->group == 0xFF)
      delete t;
    else
      AddTrackRecord(t, -1);
  }
  return 0;
}

// ---- Note colours ----

uint32_t NoteColors[64];

void BuildNoteColors() {
  const double a[3] = {52, 101, 100};   // loud
  const double b[3] = {162, 180, 180};  // quiet
  int c[3] = {int(a[0]), int(a[1]), int(a[2])};
  auto pack = [](const int* rgb) { return uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16; };
  NoteColors[63] = pack(c);
  for (int e = 62; e >= 1; --e) {
    // Each step starts from the truncated result of the last, so every component grows by 1: entry
    // 62 is 53, 102, 101 and entry 1 is 114, 163, 162. Entry 0 is set separately.
    for (int k = 0; k < 3; ++k) c[k] = int(c[k] + (b[k] - a[k]) / 64.0);
    NoteColors[e] = pack(c);
  }
  const int quiet[3] = {int(b[0]), int(b[1]), int(b[2])};
  NoteColors[0] = pack(quiet);
}

// Two neighbouring values share a colour: 100 and 101 both use entry 50. The clamp keeps the index
// within 0 to 63.
uint32_t NoteColor(int value) { return NoteColors[std::clamp(value, 0, 127) / 2]; }

}  // namespace model
