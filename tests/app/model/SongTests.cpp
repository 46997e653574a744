#include "ModelFixture.h"

namespace {

class SongTest : public ModelTest {};

// A song of 255 bars in four sections, from its parts to its project sections.
TEST_F(SongTest, AWholeSong) {
  // Sections: intro 4 bars, accompaniment 120, fill 1, accompaniment 130.
  const int kinds[4] = {2, 0, 1, 0};
  const int bars[4] = {4, 120, 1, 130};
  for (int s = 0; s < 4; ++s) {
    tagOpusStage* stage = MakeStage(kinds[s], bars[s], s, 0);
    stage->parts.push_back(MakePart(0, 7, 9, 9, 0));         // drums
    stage->parts.push_back(MakePart(0, 7, 1, 1, 33));        // bass
    stage->parts.push_back(MakePart(0, 7, 0, 0, s == 2 ? 5 : 0));  // piano, a pad in the fill
    if (s == 3) stage->parts.push_back(MakePart(0, 7, 4, 4, 0, 0x80));  // a VST instrument
    SongOpus.InsertStage(-1, stage);
  }
  ASSERT_EQ(SongOpus.barCount, kMaxSongBars);
  EXPECT_EQ(Ranges(SongOpus), "0-3 4-123 124-124 125-254");

  // The parts get their tracks: one drum, bass and piano track for the song, the pad and the
  // VST part their own.
  SongMidi->SyncWithOpus();
  ASSERT_EQ(SongMidi->tracks.size(), 5u);
  EXPECT_EQ(SongMidi->tracks[0]->stages, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(SongMidi->tracks[3]->program, 5);
  EXPECT_EQ(SongMidi->tracks[3]->channel, 2);
  EXPECT_EQ(SongMidi->tracks[4]->group, 1);
  EXPECT_EQ(SongOpus.stages[2]->parts[2]->channel, 2);

  // An edit with its undo record: the second section is split at bar 64.
  SongOpus.TakeSnapshot();
  TOpusStageList* before = NewUndoStageList();
  SongOpus.GetContent(nullptr, nullptr, *before);
  SongOpus.SplitStage(1, 64);
  SongMidi->OnStageSplit(1);
  TOpusStageList* after = NewUndoStageList();
  SongOpus.GetContent(nullptr, nullptr, *after);
  UndoHistory.Add(UNDO_INSERT_BARS, 0, 0, 0, before, after);
  EXPECT_EQ(Ranges(SongOpus), "0-3 4-63 64-123 124-124 125-254");
  EXPECT_EQ(SongMidi->tracks[0]->stages, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(SongOpus.GetChanges(0x1F), OPUS_CHANGE_STRUCTURE);

  // The song moves to key 5: roots move with it, the intro takes the key itself.
  uint8_t root = SongOpus.stages[4]->bars[129]->root[0];
  SongOpus.TransposeBars(-1, -1, 5, nullptr);
  EXPECT_EQ(SongOpus.stages[0]->key, 5);
  EXPECT_EQ(SongOpus.stages[0]->bars[0]->root[0], 0);
  EXPECT_EQ(SongOpus.stages[0]->bars[0]->key, 0);
  EXPECT_EQ(SongOpus.stages[4]->bars[129]->root[0], (root + 5) % 12);
  EXPECT_EQ(SongOpus.stages[4]->bars[129]->key, 5);

  // Undone: the stages come back from the record, the tracks' stages with them.
  const tagUndoLite* r = UndoHistory.records[size_t(UndoHistory.cursor) - 1];
  SongOpus.Assign(SongOpus.styleKind, SongOpus.styleId, *static_cast<TOpusStageList*>(r->before));
  SongMidi->OnStageDeleted(2, true);
  --UndoHistory.cursor;
  EXPECT_EQ(Ranges(SongOpus), "0-3 4-123 124-124 125-254");
  EXPECT_EQ(SongOpus.stages[0]->key, 0);
  EXPECT_EQ(SongOpus.GetChanges(0x1F), 0u);
  EXPECT_EQ(SongMidi->RemoveUnusedTracks(), -1);
  EXPECT_EQ(UndoHistory.TopSerial(), 0u);

  // Audio: the melody take moves to track 1, which gets the default reverb.
  ::StagePreset = 0;
  for (int b = 0; b < kMaxSongBars; ++b) SongAudio->tracks[0]->bars.push_back(new tagWaveBar);
  FillSlots(SongAudio->tracks[0], 1);
  SplitFirstAudioTrack();
  ::StagePreset = 2;
  AddDefaultReverb(1, true);
  ASSERT_EQ(SongAudio->Count(), 2);
  EXPECT_EQ(SongAudio->tracks[1]->bars[254]->slots[119], 1 + 254 * 1000 + 119);

  // Mixing: the bass soloed, the drums muted.
  Engine().Clear();
  bool on = false, other = false;
  SetTrackMuteSolo(TRACK_KIND_MIDI, 1, TRACK_BIT_SOLO, on, other);
  SetTrackMuteSolo(TRACK_KIND_MIDI, 0, TRACK_BIT_MUTE, on, other);
  SongAudio->tracks[1]->volume = 90;
  Engine().Clear();
  ApplyTrackParams(true);
  EXPECT_EQ(Engine().Join(),
            "Audio(1,0,0) Audio(1,1,0) Audio(1,2,0) Midi(0,9,0,0) Midi(0,1,0,100) Midi(0,0,0,0) Midi(0,2,0,0) "
            "Midi(1,4,0,0)");

  // The project sections, against the bytes the layouts give.
  hm::ByteWriter midi;
  SongMidi->Write(midi);
  hm::ByteWriter wantMidi;
  wantMidi.U32(5);
  const uint8_t records[5][8] = {{1, 100, 0, 0, 0xFF, 9, 0, 0},
                                 {2, 100, 0, 0, 0xFF, 1, 33, 0},
                                 {0, 100, 0, 0, 0xFF, 0, 0, 0},
                                 {0, 100, 0, 0, 0xFF, 2, 5, 0},
                                 {0, 100, 0, 0, 0x80, 4, 0, 1}};
  for (const auto& rec : records) wantMidi.Bytes(rec, 8);
  EXPECT_EQ(midi.data(), wantMidi.data());

  hm::ByteWriter audio;
  SongAudio->Write(audio);
  hm::ByteWriter wantAudio;
  wantAudio.U32(2);
  wantAudio.U32(255);
  wantAudio.U8(TRACK_FLAG_HIDDEN);
  wantAudio.U8(100);
  wantAudio.U8(0);
  wantAudio.U8(0);
  wantAudio.U32(0);
  wantAudio.U32(255);
  wantAudio.U8(0);
  wantAudio.U8(90);
  wantAudio.U8(0);
  wantAudio.U8(0);
  wantAudio.U32(1);
  wantAudio.I32(3);
  wantAudio.I32(1);
  wantAudio.I16(0);
  wantAudio.I16(4);
  for (float v : {0.0f, -21.0f, 1573.0f, 0.001f}) wantAudio.F32(v);
  EXPECT_EQ(audio.data(), wantAudio.data());
}

}  // namespace
