/*
 * Checks how the MIDI model gives the parts of a song their tracks, groups and channels, and how
 * it keeps those records right afterwards. Most tests push parts into the stages of SongOpus, call
 * SyncWithOpus and then read both sides: the track list, and the group and channel that the sync
 * wrote back into the parts. The others put track records straight into the model and call one
 * operation on them. All of them work on the global song, which the base fixture empties before
 * each test.
 */
#include "ModelFixture.h"

namespace {

class MidiTest : public ModelTest {
 protected:
  // Bound once, when the fixture is constructed and before SetUp runs. It stays valid because
  // SetUp clears the object in place and does not replace it.
  TMidi& midi = *SongMidi;

  // "group/channel" of every track.
  std::string Tracks() const {
    // Follows the order of the track list, so an expected string such as "0/2 0/0" also checks
    // that the new track was appended behind the old one.
    std::string s;
    for (const TMidiTrack* t : midi.tracks)
      s += (s.empty() ? "" : " ") + std::to_string(t->group) + "/" + std::to_string(t->channel);
    return s;
  }
  static std::string Stages(const TMidiTrack* t) {
    std::string s;
    for (int32_t v : t->stages) s += (s.empty() ? "" : ",") + std::to_string(v);
    return s;
  }
};

// A part as (stage, channel, port, program).
struct PartCase {
  int stage;
  uint8_t channel;
  uint8_t port;
  uint8_t program;
};

TEST_F(MidiTest, PartsGetTracksGroupsAndChannels) {
  struct Case {
    const char* name;
    std::vector<PartCase> parts;
    const char* tracks;  // after SyncWithOpus
    // Channels of the parts after the sync, in stage order. They are compared separately because
    // the sync may move a part off the channel it asked for.
    const char* partChannels;
  };
  std::vector<PartCase> sixteen;
  // Fifteen fill the group's melodic channels; the sixteenth asks for a taken one.
  for (uint8_t i = 0; i < 15; ++i) sixteen.push_back({0, uint8_t(i < 9 ? i : i + 1), 0, uint8_t(i + 1)});
  // Program 30 matches none of the programs 1 to 15 above, so this part cannot share a track. With
  // every melodic channel of group 0 in use it keeps channel 3 and opens group 1, hence "1/3".
  sixteen.push_back({0, 3, 0, 30});
  // A melodic part whose channel is taken moves to the lowest free one: the second part asking for
  // channel 2 gets 0. A VST part changes group instead, so its second part in stage 0 becomes 1/3,
  // and the third, in another stage, shares a track although its program differs.
  const Case cases[] = {
      {"same sound in two stages shares a track", {{0, 2, 0, 5}, {1, 2, 0, 5}}, "0/2", "2 2"},
      {"same sound in one stage gets two tracks", {{0, 2, 0, 5}, {0, 2, 0, 5}}, "0/2 0/0", "2 0"},
      {"second part on its free channel", {{0, 2, 0, 5}, {0, 4, 0, 5}}, "0/2 0/4", "2 4"},
      {"drums share whatever their programs", {{0, 9, 0, 1}, {1, 9, 0, 25}}, "0/9", "9 9"},
      {"other programs, other tracks", {{0, 2, 0, 5}, {1, 2, 0, 6}}, "0/2 0/0", "2 0"},
      {"another port opens its own group", {{0, 2, 0, 5}, {0, 2, 1, 5}}, "0/2 1/2", "2 2"},
      {"16 melodic parts open a second group",
       sixteen,
       "0/0 0/1 0/2 0/3 0/4 0/5 0/6 0/7 0/8 0/10 0/11 0/12 0/13 0/14 0/15 1/3",
       "0 1 2 3 4 5 6 7 8 10 11 12 13 14 15 3"},
      {"a VST part keeps its channel", {{0, 3, 0x80, 5}, {0, 3, 0x80, 6}, {1, 3, 0x80, 7}}, "0/3 1/3", "3 3 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases run inside one test, so both the song and the tracks must be emptied here; tracks
    // left from the case before would be found again by the sync.
    SongOpus.Clear();
    midi.Clear();
    int stages = 0;
    // Stages are numbered from 0, so the highest number used plus one is how many to create before
    // any part can be placed.
    for (const PartCase& p : c.parts) stages = std::max(stages, p.stage + 1);
    for (int s = 0; s < stages; ++s) SongOpus.InsertStage(-1, MakeStage(0, 1));
    for (const PartCase& p : c.parts)
      SongOpus.stages[size_t(p.stage)]->parts.push_back(MakePart(0, 1, p.channel, p.channel, p.program, p.port));
    midi.SyncWithOpus();
    EXPECT_EQ(Tracks(), c.tracks);
    std::string channels;
    for (const tagOpusStage* s : SongOpus.stages)
      for (const tagTrack* p : s->parts) {
        channels += (channels.empty() ? "" : " ") + std::to_string(p->channel);
        // The group and channel stored in a part must lead back to a track on the same port.
        EXPECT_EQ(midi.FindTrack(p->group, p->channel)->port, p->port);
      }
    EXPECT_EQ(channels, c.partChannels);
    // A second sync finds the same tracks.
    size_t count = midi.tracks.size();
    midi.SyncWithOpus();
    EXPECT_EQ(midi.tracks.size(), count);
  }
}

TEST_F(MidiTest, GroupRecordsFollowTheTracks) {
  MakeSong({1, 1});
  // The parts arrive with ports 2, 0 and 0x80, so the sorted group list below cannot come from
  // insertion order alone.
  SongOpus.stages[0]->parts.push_back(MakePart(0, 1, 9, 9, 0, 2));
  SongOpus.stages[0]->parts.push_back(MakePart(0, 1, 1, 1, 0, 0));
  SongOpus.stages[1]->parts.push_back(MakePart(0, 1, 1, 1, 0, 0x80));
  midi.SyncWithOpus();
  ASSERT_EQ(midi.groups.size(), 3u);
  // Ordered by port.
  EXPECT_EQ(midi.groups[0]->port, 0);
  // Bit n of the mask stands for channel n in use.
  EXPECT_EQ(midi.groups[0]->mask, 1 << 1);
  EXPECT_EQ(midi.groups[1]->port, 2);
  EXPECT_EQ(midi.groups[1]->mask, 1 << 9);
  EXPECT_EQ(midi.groups[2]->port, 0x80);
  EXPECT_EQ(midi.nextGroup, 3);
  // A part whose group no track has yet gets exactly that group.
  SongOpus.stages[1]->parts.push_back(MakePart(0, 1, 5, 5, 0, 0, 7));
  midi.SyncWithOpus();
  EXPECT_EQ(midi.IndexOfTrack(7, 5), 3);
  // The next id is one above the highest in use, 7 + 1, not the number of groups.
  EXPECT_EQ(midi.nextGroup, 8);
  EXPECT_EQ(midi.IndexOfTrack(7, 6), -1);
}

// A sync after the first keeps every part on its track; two parts of one stage that name the
// same track (a copied part) do not share it.
TEST_F(MidiTest, SyncingAgainKeepsTheTracks) {
  MakeSong({1, 1});
  SongOpus.stages[0]->parts.push_back(MakePart(0, 1, 2, 2, 5, 0));
  SongOpus.stages[1]->parts.push_back(MakePart(0, 1, 2, 2, 5, 0));
  midi.SyncWithOpus();
  midi.SyncWithOpus();
  EXPECT_EQ(Tracks(), "0/2");
  EXPECT_EQ(Stages(midi.tracks[0]), "0,1");
  // The copy carries group 0 and channel 2 from its original. The first part in the stage keeps
  // that track and the copy is moved to channel 0.
  SongOpus.stages[1]->parts.push_back(new tagTrack(*SongOpus.stages[1]->parts[0]));
  midi.SyncWithOpus();
  EXPECT_EQ(Tracks(), "0/2 0/0");
  EXPECT_EQ(SongOpus.stages[1]->parts[1]->channel, 0);
  midi.SyncWithOpus();
  EXPECT_EQ(Tracks(), "0/2 0/0");
}

TEST_F(MidiTest, StageBookkeeping) {
  auto* t = new TMidiTrack;
  // The list is set afresh before each operation, so every result starts from 1, 2, 5. A split of
  // stage 2 yields 2 and 3 and shifts 5 to 6; an insertion at 2 shifts 2 and 5 up by one.
  t->stages = {1, 2, 5};
  midi.AddTrackRecord(t, -1);
  midi.OnStageSplit(2);
  EXPECT_EQ(Stages(t), "1,2,3,6");
  t->stages = {1, 2, 5};
  midi.OnStageInserted(2);
  EXPECT_EQ(Stages(t), "1,3,6");
  t->stages = {1, 2, 5};
  // With true the later stages close the gap, so 5 becomes 4; with false stage 2 is dropped and 5
  // keeps its number.
  midi.OnStageDeleted(2, true);
  EXPECT_EQ(Stages(t), "1,4");
  t->stages = {1, 2, 5};
  midi.OnStageDeleted(2, false);
  EXPECT_EQ(Stages(t), "1,5");
  TMidi::AddStageToTrack(t, 3);
  // Adding a stage twice leaves one entry, and the list stays sorted.
  TMidi::AddStageToTrack(t, 3);
  EXPECT_EQ(Stages(t), "1,3,5");
  EXPECT_FALSE(TMidi::StagesDisjoint(t, {0, 5}));
  EXPECT_TRUE(TMidi::StagesDisjoint(t, {0, 2, 4, 6}));
}

TEST_F(MidiTest, RemoveUnusedTracks) {
  MakeSong({1, 1});
  SongOpus.stages[0]->parts.push_back(MakePart(0, 1, 1, 1, 0, 0));
  SongOpus.stages[1]->parts.push_back(MakePart(0, 1, 2, 2, 7, 1));
  midi.SyncWithOpus();
  EXPECT_EQ(midi.RemoveUnusedTracks(), -1);
  // Only the stage lists of the tracks are told of the deletion. The second track served stage 1
  // alone, so its list is now empty, which is what makes it unused.
  midi.OnStageDeleted(1, true);
  EXPECT_EQ(midi.RemoveUnusedTracks(), 1);
  EXPECT_EQ(midi.tracks.size(), 1u);
  EXPECT_EQ(midi.groups.size(), 1u);  // the emptied group went with its last track
  EXPECT_EQ(midi.nextGroup, 2);       // and its id is not given out again
  EXPECT_EQ(midi.AllocateChannel(1, 4), 2);
}

TEST_F(MidiTest, AllocateAndReassign) {
  MakeSong({1});
  SongOpus.stages[0]->parts.push_back(MakePart(0, 1, 3, 3, 0, 0));
  midi.SyncWithOpus();
  // Channel 3 is taken in the only group: a new group, though other channels are free.
  uint8_t group = midi.AllocateChannel(0, 3);
  EXPECT_EQ(group, 1);
  midi.ReassignTrack(0, group, 3);
  EXPECT_EQ(SongOpus.stages[0]->parts[0]->group, 1);
  EXPECT_EQ(midi.tracks[0]->group, 1);
  ASSERT_EQ(midi.groups.size(), 2u);
  EXPECT_EQ(midi.groups[0]->mask, 0);  // the old record stays
  // The emptied group is used again before a new one is opened.
  EXPECT_EQ(midi.AllocateChannel(0, 5), 0);
}

TEST_F(MidiTest, PassedOverStoredTrack) {
  MakeSong({1});
  SongOpus.stages[0]->parts.push_back(MakePart(0, 1, 2, 2, 5, 0, 0));
  auto* stored = new TMidiTrack;
  stored->group = 0;
  stored->channel = 2;
  stored->port = 0;
  stored->program = 9;  // another sound
  // This record sits on the very group and channel the part names, but its program is 9 and the
  // part's is 5. The sync must leave it without stages and give the part a new track on channel 0.
  midi.AddTrackRecord(stored, -1);
  midi.SyncWithOpus();
  ASSERT_EQ(midi.tracks.size(), 2u);
  EXPECT_TRUE(midi.tracks[0]->stages.empty());
  EXPECT_EQ(SongOpus.stages[0]->parts[0]->channel, 0);
  EXPECT_EQ(SongOpus.stages[0]->parts[0]->group, 0);
}

TEST_F(MidiTest, NoteVolumeAndClearing) {
  auto* t = new TMidiTrack;
  midi.AddTrackRecord(t, -1);
  auto note = [&](int start, int end) {
    auto* n = new tagMidiNote;
    n->start = start;
    n->end = end;
    n->volume = 1;
    t->notes.push_back(n);
  };
  note(0, 60);
  note(200, 250);
  note(240, 400);
  note(360, 360);
  // Notes 1 and 2 overlap each other and both take the new volume; the earlier note and the
  // zero-length one keep theirs.
  midi.SetNoteVolume(0, 2, 3, 90);
  EXPECT_EQ(t->notes[0]->volume, 1);
  EXPECT_EQ(t->notes[1]->volume, 90);
  EXPECT_EQ(t->notes[2]->volume, 90);
  EXPECT_EQ(t->notes[3]->volume, 1);
  t->lowPitch = 3;
  midi.ClearNotes();
  EXPECT_TRUE(t->notes.empty());
  // Low above high marks an empty pitch range.
  EXPECT_EQ(t->lowPitch, 0xFF);
  EXPECT_EQ(t->highPitch, 0);
}

TEST_F(MidiTest, NoteColours) {
  BuildNoteColors();
  // Colours are packed with red in the low byte, then green, then blue. Volumes 0 and 1 give the
  // same colour, and values above 127 give that of 127.
  EXPECT_EQ(NoteColor(0), 162u | 180u << 8 | 180u << 16);
  EXPECT_EQ(NoteColor(1), NoteColor(0));
  EXPECT_EQ(NoteColor(127), 52u | 101u << 8 | 100u << 16);
  EXPECT_EQ(NoteColors[62], 53u | 102u << 8 | 101u << 16);
  EXPECT_EQ(NoteColors[1], 114u | 163u << 8 | 162u << 16);
  EXPECT_EQ(NoteColor(500), NoteColor(127));
}

TEST_F(MidiTest, CollectPorts) {
  for (uint8_t port : {uint8_t(3), uint8_t(0xFF), uint8_t(0x80), uint8_t(3)})
    AddMidiTrack(0, uint8_t(midi.tracks.size()), port);
  std::vector<uint8_t> ports{0x80};
  midi.CollectPorts(ports);
  // Port 0xFF is left out, and 0x80, already in the list, and the second 3 are not added again.
  EXPECT_EQ(ports, (std::vector<uint8_t>{0x80, 3}));
}

}  // namespace
