/*
 * Checks the audio tracks of a song together with the engine calls, undo records and window
 * messages their operations cause. Most tests lay down tracks whose slots hold numbers naming
 * their origin, run an operation, and then read the slots and the logs back. Reading the posted
 * messages also empties that log, so each check covers what happened since the previous one. Track
 * 0 is there from the start and behaves unlike the others when tracks are deleted, split or grown.
 */
#include "ModelFixture.h"

namespace {

class AudioTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    UseMainWindow();
  }
  // n tracks in all, each of bars bars with distinct slots, without the engine.
  void Tracks(int n, int bars) {
    for (int i = 0; i < n; ++i) {
      // Track 0 is already in the song, so it is only given bars; creating it again would shift
      // every number the tests use.
      TAudioTrack* t = i == 0 ? SongAudio->tracks[0] : NewAudioTrack(bars, false);
      if (i == 0)
        for (int b = 0; b < bars; ++b) t->bars.push_back(new tagWaveBar);
      // A slot reads (track + 1) * 100000 + bar * 1000 + slot, so 201060 came from track 1, bar 1,
      // slot 60, wherever it is found later.
      FillSlots(t, (i + 1) * 100000);
    }
    // Both logs are emptied so that the exact strings compared in the tests hold nothing from this
    // preparation.
    Engine().Clear();
    PostedMessages();
  }
  static int32_t Slot(int track, int bar, int slot) { return SongAudio->tracks[size_t(track)]->bars[size_t(bar)]->slots[slot]; }
};

TEST_F(AudioTest, NewTrackWithUndo) {
  TAudioTrack* t = NewAudioTrack(8, true);
  ASSERT_NE(t, nullptr);
  // The undo text gives a count and the track numbers: no track before, and one track, number 1,
  // after.
  EXPECT_EQ(Engine().Join(), "AudioNewTrack() AddUndoBefore(0:null) AddUndoAfter(1:1)");
  EXPECT_EQ(t->BarCount(), 8);
  EXPECT_EQ(t->bars[7]->slots[119], 0);
  EXPECT_EQ(t->volume, 100);
  EXPECT_TRUE(SongAudio->tracks[0]->Hidden());
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  EXPECT_EQ(UndoHistory.records[0]->code, UNDO_ADD_AUDIO_TRACK);
  EXPECT_EQ(UndoHistory.records[0]->param1, 1);
  EXPECT_EQ(PostedMessages(), "0x1523(0)");
}

TEST_F(AudioTest, SeventeenTracksAtMost) {
  // Sixteen new tracks beside track 0 make the full 17.
  for (int i = 1; i < 17; ++i) ASSERT_NE(NewAudioTrack(0, false), nullptr) << i;
  PostedMessages();
  // The refused track leaves no trace: undo is asked for, yet neither an engine call nor a message
  // follows.
  EXPECT_EQ(NewAudioTrack(0, true), nullptr);
  EXPECT_EQ(SongAudio->Count(), 17);
  EXPECT_EQ(PostedMessages(), "");
  EXPECT_TRUE(Engine().calls.empty());
}

TEST_F(AudioTest, DeleteAllTracksFromTheEnd) {
  Tracks(4, 3);
  DeleteAudioTrack(-1, true);
  // With -1 tracks 1 to 3 go and track 0 stays. Deleting from the highest number down keeps the
  // numbers of the tracks still waiting valid.
  EXPECT_EQ(Engine().Join(), "AddUndoBefore(3:1,2,3) AudioDeleteTrack(3) AudioDeleteTrack(2) AudioDeleteTrack(1)");
  EXPECT_EQ(SongAudio->Count(), 1);
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  const tagUndoLite* r = UndoHistory.records[0];
  EXPECT_EQ(r->code, UNDO_DELETE_ALL_AUDIO_TRACKS);
  EXPECT_EQ(r->param1, -1);
  EXPECT_EQ(r->param2, -1);
  auto* copies = static_cast<TAudioTrackList*>(r->before);
  ASSERT_EQ(copies->size(), 3u);
  // Copy 2 is track 3, so its base is 400000, and bar 1, slot 5 adds 1005.
  EXPECT_EQ((*copies)[2]->bars[1]->slots[5], 400000 + 1005);
  EXPECT_EQ(PostedMessages(), "0x1523(0)");
}

TEST_F(AudioTest, DeleteAllWithoutAStructure) {
  ::StagePreset = 0;
  // With StagePreset at 0 and track 0 still empty there is nothing to delete, hence no undo record
  // and no message.
  DeleteAudioTrack(-1, true);
  EXPECT_TRUE(Engine().calls.empty());
  EXPECT_TRUE(UndoHistory.records.empty());
  EXPECT_EQ(PostedMessages(), "");
  Tracks(2, 2);
  DeleteAudioTrack(-1, true);
  // Without a structure -1 comes down to track 0: it alone is saved and deleted, track 1 stays,
  // and the record holds 0 instead of -1.
  EXPECT_EQ(Engine().Join(), "AddUndoBefore(1:0) AudioDeleteTrack(0)");
  EXPECT_EQ(SongAudio->Count(), 2);
  EXPECT_TRUE(SongAudio->tracks[0]->bars.empty());
  EXPECT_EQ(UndoHistory.records[0]->code, UNDO_DELETE_ALL_AUDIO_TRACKS);
  EXPECT_EQ(UndoHistory.records[0]->param1, 0);
}

TEST_F(AudioTest, DeletingTrackZeroLeavesANewOne) {
  Tracks(3, 2);
  SongAudio->tracks[0]->volume = 40;
  SongAudio->tracks[0]->effects.push_back(NewAudioFx(3, 1, 0, 4, nullptr));
  TAudioTrack* second = SongAudio->tracks[1];
  DeleteAudioTrack(0, false);
  EXPECT_EQ(Engine().Join(), "AudioDeleteTrack(0)");
  EXPECT_EQ(SongAudio->Count(), 3);
  EXPECT_EQ(SongAudio->tracks[0]->volume, 100);
  EXPECT_TRUE(SongAudio->tracks[0]->bars.empty());
  EXPECT_TRUE(SongAudio->tracks[0]->effects.empty());
  // The same pointer at the same index shows that the tracks behind track 0 are not renumbered.
  EXPECT_EQ(SongAudio->tracks[1], second);
  // The song has three tracks, so 5 is out of range and the call count stays at one.
  DeleteAudioTrack(5, true);
  EXPECT_EQ(Engine().calls.size(), 1u);
}

TEST_F(AudioTest, SplitFirstTrack) {
  Tracks(1, 12);
  SongAudio->tracks[0]->volume = 80;
  SongAudio->tracks[0]->pan = -20;
  float reverb[4] = {0, -21, 1573, 0.001f};
  SongAudio->tracks[0]->effects.push_back(NewAudioFx(3, 1, 0, 4, reverb));
  SplitFirstAudioTrack();
  // The volume is sent as a fraction, 80 / 100 = 0.8, and the effect chain follows after the bars
  // have been copied.
  EXPECT_EQ(Engine().Join(),
            "AudioNewTrack() SetStreamVolume(17,0.8) AudioMove(1,0,0,0,12,2) AudioAddFx(1,3,null,0,0) "
            "AudioSetFxParam(1,0,[0,-21,1573,0.001])");
  ASSERT_EQ(SongAudio->Count(), 2);
  TAudioTrack* t0 = SongAudio->tracks[0];
  TAudioTrack* t1 = SongAudio->tracks[1];
  EXPECT_TRUE(t0->Hidden());
  EXPECT_FALSE(t1->Hidden());
  EXPECT_EQ(t0->BarCount(), 12);
  EXPECT_EQ(t1->BarCount(), 12);
  EXPECT_EQ(Slot(1, 11, 119), Slot(0, 11, 119));
  EXPECT_EQ(t1->pan, -20);
  ASSERT_EQ(t1->effects.size(), 1u);
  // The values must be a separate block, or editing or freeing one track's effect would reach into
  // the other's.
  EXPECT_NE(t1->effects[0]->params, t0->effects[0]->params);
  Engine().Clear();
  // Once a second track exists, splitting does nothing.
  SplitFirstAudioTrack();
  EXPECT_TRUE(Engine().calls.empty());
}

TEST_F(AudioTest, WholeBarMoveWithinATrack) {
  Tracks(2, 10);
  MoveAudioClips(1, 4.0, 6.0, 1, 2.0, AUDIO_MOVE_WHOLE_BARS | AUDIO_MOVE_MOVE);
  // The move is an insertion followed by a deletion. Two bars put in at 2 push the source from 4-6
  // to 6-8, which is why the second call names 6 and 8.
  EXPECT_EQ(Engine().Join(), "AudioMove(1,2,1,4,6,2) AudioMove(-1,0,1,6,8,3)");
  std::string order;
  // Taking off the base and dividing by 1000 gives the number each bar had before the move.
  for (int b = 0; b < SongAudio->tracks[1]->BarCount(); ++b) order += std::to_string((Slot(1, b, 0) - 200000) / 1000);
  EXPECT_EQ(order, "0145236789");
  EXPECT_EQ(PostedMessages(), "");
}

TEST_F(AudioTest, SlotWiseCopyAndClear) {
  Tracks(2, 6);
  // Positions are bars with a fraction of 120 slots: 1.5 is bar 1, slot 60, and 2.25 is bar 2,
  // slot 30. The 90 slots between them land on bar 4, slots 0 to 89, and slot 90 keeps its value.
  MoveAudioClips(1, 1.5, 2.25, 1, 4.0, AUDIO_MOVE_COPY);
  EXPECT_EQ(Engine().Join(), "AudioMove(1,4,1,1.5,2.25,5)");
  EXPECT_EQ(Slot(1, 4, 0), 200000 + 1060);
  EXPECT_EQ(Slot(1, 4, 59), 200000 + 1119);
  EXPECT_EQ(Slot(1, 4, 60), 200000 + 2000);
  EXPECT_EQ(Slot(1, 4, 89), 200000 + 2029);
  EXPECT_EQ(Slot(1, 4, 90), 200000 + 4090);
  EXPECT_EQ(PostedMessages(), "0x1525(5)");
  // 2.999 is bar 2, slot 120: the whole of bar 2.
  MoveAudioClips(1, 2.0, 2.999, -1, 0.0, AUDIO_MOVE_CLEAR);
  EXPECT_EQ(Slot(1, 2, 119), 0);
  EXPECT_EQ(Slot(1, 3, 0), 200000 + 3000);
  EXPECT_EQ(PostedMessages(), "0x1525(6)");
  ::SelectedAudioTrack = 1;
  MoveAudioClips(1, 0.0, 0.5, 1, 0.0, AUDIO_MOVE_COPY);  // onto itself: nothing
  EXPECT_EQ(Engine().calls.size(), 2u);
  MoveAudioClips(1, 0.0, 0.5, 1, 1.0, AUDIO_MOVE_MOVE);
  EXPECT_EQ(Slot(1, 0, 0), 0);
  EXPECT_EQ(Slot(1, 1, 59), 200000 + 59);
  // With track 1 selected the move posts nothing, while the two edits made before the selection
  // each posted a message.
  EXPECT_EQ(PostedMessages(), "");
}

TEST_F(AudioTest, SlotWiseMovePastTheEnd) {
  Tracks(2, 2);
  // Track 0 grows to hold the range, rounded up to a whole bar.
  MoveAudioClips(1, 0.5, 1.5, 0, 2.25, AUDIO_MOVE_COPY);
  // The 120 slots start at 2.25 and end at 3.25, so the track needs four bars.
  ASSERT_EQ(SongAudio->tracks[0]->BarCount(), 4);
  EXPECT_EQ(Slot(0, 2, 30), 200000 + 60);
  EXPECT_EQ(Slot(0, 3, 29), 200000 + 1059);
  EXPECT_EQ(Slot(0, 3, 30), 0);
  // Any other track keeps its bars: the copy stops at its last bar.
  MoveAudioClips(0, 2.0, 4.0, 1, 1.5, AUDIO_MOVE_COPY);
  // Starting at 1.5 only 60 of the 240 slots fit before the end of bar 1.
  ASSERT_EQ(SongAudio->tracks[1]->BarCount(), 2);
  EXPECT_EQ(Slot(1, 1, 60), Slot(0, 2, 0));
  EXPECT_EQ(Slot(1, 1, 119), Slot(0, 2, 59));
}

TEST_F(AudioTest, SlotBuffers) {
  Tracks(2, 6);
  int32_t* buffer = nullptr;
  // A null buffer is allocated and filled. The end is exclusive: 60 slots of bar 3, 120 of bar 4
  // and 30 of bar 5 make 210.
  EXPECT_EQ(CopyAudioSlots(1, 3, 60, 5, 30, &buffer), 210);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer[0], 200000 + 3060);
  EXPECT_EQ(buffer[60], 200000 + 4000);
  EXPECT_EQ(buffer[209], 200000 + 5029);
  // Written back one bar later, the buffer stops at the track's last bar.
  EXPECT_EQ(CopyAudioSlots(1, 4, 60, 6, 30, &buffer), 210);
  EXPECT_EQ(Slot(1, 4, 60), 200000 + 3060);
  EXPECT_EQ(Slot(1, 5, 119), 200000 + 4119);
  FreeUndoBytes(buffer);
}

TEST_F(AudioTest, BarRangesStopAtTheLastBar) {
  Tracks(2, 4);
  DeleteAudioBars(1, 2, 10);
  EXPECT_EQ(SongAudio->tracks[1]->BarCount(), 2);
  std::unique_ptr<TAudioTrack> source(ExtractAudioBars(0, 2, 5));
  EXPECT_EQ(source->BarCount(), 2);
  // Three bars go in before bar 1, read from the source's bar 1, which was bar 3 of track 0. The
  // source has no further bar, so the other two are silent.
  InsertAudioBars(1, 1, 3, source.get(), 1);
  ASSERT_EQ(SongAudio->tracks[1]->BarCount(), 5);
  EXPECT_EQ(Slot(1, 1, 7), 100000 + 3007);
  EXPECT_EQ(Slot(1, 2, 7), 0);  // past the source's end: silence
  EXPECT_EQ(Slot(1, 4, 7), 200000 + 1007);
  // A position past the end appends.
  InsertAudioBars(1, 9, 1, nullptr, 0);
  EXPECT_EQ(SongAudio->tracks[1]->BarCount(), 6);
}

TEST_F(AudioTest, AlignThereAndBack) {
  Tracks(2, 8);
  auto stages = [](std::initializer_list<std::pair<int, int>> list) {
    TOpusStageList l;
    for (auto [kind, bars] : list) l.push_back(MakeStage(kind, bars));
    return l;
  };
  TOpusStageList current = stages({{2, 2}, {0, 4}, {3, 2}});
  TOpusStageList target = stages({{2, 3}, {0, 4}, {3, 1}});
  SongOpus.Assign(0, 1, current);
  TAudioTrackList saved;
  // One track is saved although the song has two, since track 0 is left out.
  SongAudio->CopyRange(0, 8, saved, false);
  ASSERT_EQ(saved.size(), 1u);
  AlignAudioBarsToStages(target, nullptr, false);
  std::string layout;
  for (int b = 0; b < SongAudio->tracks[1]->BarCount(); ++b) {
    // Slots of track 1 start at 200000, so a zero can only mean a silent bar that was put in.
    int v = Slot(1, b, 0);
    layout += v ? std::to_string((v - 200000) / 1000) : "-";
  }
  // The intro grows from two bars to three and gains a silent one, the melody keeps bars 2 to 5,
  // and the ending drops bar 7.
  EXPECT_EQ(layout, "01-23456");
  EXPECT_EQ(SongAudio->tracks[0]->BarCount(), 8);
  SongOpus.Assign(0, 1, target);
  // Bar 7 is gone from the track by now, so it can only come back from the saved copy.
  AlignAudioBarsToStages(current, &saved, true);
  ASSERT_EQ(SongAudio->tracks[1]->BarCount(), 8);
  for (int b = 0; b < 8; ++b) EXPECT_EQ(Slot(1, b, 3), 200000 + b * 1000 + 3);
  // A stage that is not the melody's before a melody stage loses its bars.
  SongOpus.Assign(0, 1, current);
  TOpusStageList melodyFirst = stages({{0, 4}, {3, 2}});
  AlignAudioBarsToStages(melodyFirst, nullptr, false);
  EXPECT_EQ(SongAudio->tracks[1]->BarCount(), 6);
  EXPECT_EQ(Slot(1, 0, 0), 200000 + 2000);
  for (TAudioTrack* t : saved) delete t;
  FreeStageList(current);
  FreeStageList(target);
  FreeStageList(melodyFirst);
}

TEST_F(AudioTest, AssignGivesTheEngineTheChains) {
  Tracks(3, 1);
  TAudioTrackList list;
  list.push_back(CloneAudioTrack(SongAudio->tracks[2]));
  list[0]->effects.push_back(NewAudioFx(2, 0, 0, 1, nullptr));
  // The list leaves out track 0, so its first entry becomes track 1. The list's own track stays
  // with the caller, who deletes it below.
  SongAudio->Assign(list);
  ASSERT_EQ(SongAudio->Count(), 2);
  EXPECT_EQ(Slot(1, 0, 1), 300000 + 1);
  EXPECT_EQ(Engine().Join(), "AudioAddFx(1,2,null,0,0) AudioSetFxParam(1,0,[0])");
  delete list[0];
}

}  // namespace
