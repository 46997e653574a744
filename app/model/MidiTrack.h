// The map from the arrangement's parts to MIDI tracks. A MIDI track is one sound (port,
// channel, program, channel group): the parts that play it in different stages share it, so
// the mixer and the editor show one row per sound. A channel group is up to 16 channels on
// one port; the compose driver composes and the engine mixes per group and channel.
//
// Invariants: every track's (group, port) has a group record with the track's channel bit
// set; no two tracks share a group and channel; nextGroup is above every track's group. A
// part's group 0xFF means none chosen yet. A stage is a position in SongStageList.
// User-interface thread (and the open and save jobs behind the modal progress dialog).
#pragma once
#include <cstdint>
#include <vector>

#include "BaseTrack.h"

namespace hm {
class ByteWriter;
}

namespace model {

class ProjectInput;

// One composed note; positions in 1/120 bar from the song's start.
struct tagMidiNote {
  uint8_t pitch = 0;
  uint8_t velocity = 0;
  uint8_t volume = 0;  // shown loudness: the part's volume times its stage's, 0 when off
  int32_t start = 0;
  int32_t end = -1;    // -1 while the note is open during loading
};

// The channels a group takes on a port.
struct tagChnoUsed {
  uint16_t mask = 0;  // bit n: channel n is taken
  uint8_t group = 0;
  uint8_t port = 0;
};

class TMidiTrack : public TBaseTrack {
 public:
  uint8_t port = 0xFF;
  uint8_t channel = 0;  // 9 the drums
  uint8_t program = 0;
  uint8_t group = 0xFF;
  uint8_t lowPitch = 0xFF;  // of the notes; 0xFF without notes
  uint8_t highPitch = 0;
  std::vector<int32_t> stages;      // the stages whose parts play here, ascending
  std::vector<tagMidiNote*> notes;  // owned, as the last compose loaded them

  TMidiTrack() = default;
  TMidiTrack(const TMidiTrack&) = delete;
  TMidiTrack& operator=(const TMidiTrack&) = delete;
  ~TMidiTrack();
  void ClearNotes();
};

using TMidiTrackList = std::vector<TMidiTrack*>;

class TMidi {
 public:
  TMidiTrackList tracks;              // owned; the index is the track's number everywhere
  std::vector<tagChnoUsed*> groups;   // owned; ordered by port, one port's in creation order
  int32_t nextGroup = 0;

  TMidi() = default;
  TMidi(const TMidi&) = delete;
  TMidi& operator=(const TMidi&) = delete;
  ~TMidi();

  // Frees every track and group record; group ids start again at 0.
  void Clear();
  void ClearNotes();
  TMidiTrack* FindTrack(uint8_t group, uint8_t channel) const;
  int IndexOfTrack(uint8_t group, uint8_t channel) const;
  // The record of (group, port), made (mask 0) when there is none.
  tagChnoUsed* FindGroup(uint8_t group, uint8_t port);
  // After the records of the same port and the lower ports.
  void InsertGroup(tagChnoUsed* record);
  void RemoveGroup(tagChnoUsed* record);
  // The track the stages' part (group, channel, port, program) plays on, made when none fits;
  // the stages are added to it.
  TMidiTrack* AddTrack(const std::vector<int32_t>& stages, uint8_t group, uint8_t channel, uint8_t port,
                       uint8_t program);
  TMidiTrack* TrackForPart(int stage, uint8_t group, uint8_t channel, uint8_t port, uint8_t program);
  // Gives every part of every stage its track and writes the track's group and channel into it.
  void SyncWithOpus();
  static bool StagesDisjoint(const TMidiTrack* track, const std::vector<int32_t>& stages);
  static void AddStageToTrack(TMidiTrack* track, int stage);
  // Puts the track (owned from now) at index (outside: at the end) and takes its channel.
  tagChnoUsed* AddTrackRecord(TMidiTrack* track, int index);
  // Takes the channel in the first group of the port that has it free, or in a new group.
  uint8_t AllocateChannel(uint8_t port, uint8_t channel);
  // The track and the parts that play on it move to (group, channel); the old channel is
  // given up (an emptied group record stays).
  void ReassignTrack(int index, uint8_t group, uint8_t channel);
  // Keep the tracks' stage lists in step with the stage list.
  void OnStageInserted(int stage);
  void OnStageSplit(int stage);
  void OnStageDeleted(int stage, bool shift);
  // Removes the tracks no stage uses; the smallest index removed, or -1.
  int RemoveUnusedTracks();
  // The notes that sound in bars [firstBar, endBar) take the volume.
  void SetNoteVolume(int track, int firstBar, int endBar, uint8_t volume);
  void CollectPorts(std::vector<uint8_t>& ports) const;

  // The MIDI-track section of the project file: a count, then 8 bytes a track.
  void Write(hm::ByteWriter& out) const;
  // Reads the section into the emptied map: 0, or ProjOpenDamaged (the map stays empty) for
  // a section cut short or counting more tracks than its bytes hold. A track on a channel
  // above 15 or in group 0xFF is not taken.
  uint32_t Read(ProjectInput& in, uint32_t version);

 private:
  static bool Compatible(const TMidiTrack* t, const std::vector<int32_t>& stages, uint8_t channel, uint8_t port,
                         uint8_t program);
  TMidiTrack* NewTrack(uint8_t group, uint8_t channel, uint8_t port, uint8_t program);
};

extern TMidi* const SongMidi;

// The 64 colours of notes by loudness, loud dark; BuildNoteColors fills them once.
extern uint32_t NoteColors[64];
void BuildNoteColors();
// The colour (0x00BBGGRR) of a note of loudness 0-127.
uint32_t NoteColor(int value);

}  // namespace model
