// The track view's commands on whole tracks and their undo: hiding a row or every row of a
// kind records the index bytes of what it hid, clears a hidden selection, and undo and redo
// show and hide again without the engine.
#include "EditorFixture.h"

namespace {

using namespace model;

const tagUndoLite* Last() { return UndoHistory.records.empty() ? nullptr : UndoHistory.records.back(); }
const TValueList& Indices(const tagUndoLite* r) { return *static_cast<const TValueList*>(r->before); }

TEST_F(EditorTest, HidingTheSelectedRowRecordsItsTrackAndClearsTheSelection) {
  MakeSong({{0, 4}});
  AddMidi(0, 0);
  AddMidi(1, 0);
  OpenCanvas(965, 300, false);
  const int row = Canvas->FindShowTrack(0, 1) - 1;
  ASSERT_GE(row, 0);
  Canvas->SelectTrack(row, -1, -1, true);
  const size_t rows = Canvas->ShownRows.size();
  Calls().clear();
  Main->Messages.clear();
  Canvas->HideTracks(256 + row);
  EXPECT_TRUE(SongMidi->tracks[1]->Hidden());
  EXPECT_EQ(Canvas->ShownRows.size(), rows - 1);
  EXPECT_EQ(Canvas->SelRow, -1);
  ASSERT_NE(Last(), nullptr);
  EXPECT_EQ(Last()->code, UNDO_HIDE_MIDI_TRACK);
  EXPECT_EQ(Last()->param1, 0);
  EXPECT_EQ(Last()->param2, -1);
  EXPECT_EQ(Last()->param3, -1);
  EXPECT_EQ(Last()->after, nullptr);
  EXPECT_EQ(Indices(Last()), (TValueList{1}));
  EXPECT_EQ(Main->MessagesJoined().find("0x1523"), std::string::npos) << "only audio rows touch the record button";
  // Undone: shown again and selected; redone: hidden again. The engine hears nothing.
  Canvas->UndoRedo(true);
  EXPECT_EQ(UndoHistory.cursor, 0);
  EXPECT_FALSE(SongMidi->tracks[1]->Hidden());
  EXPECT_EQ(Canvas->SelRow, Canvas->FindShowTrack(0, 1) - 1);
  Canvas->UndoRedo(false);
  EXPECT_EQ(UndoHistory.cursor, 1);
  EXPECT_TRUE(SongMidi->tracks[1]->Hidden());
  EXPECT_EQ(Canvas->SelRow, -1);
  EXPECT_EQ(CallsJoined(), "");
}

TEST_F(EditorTest, HidingEveryAudioRowRecordsTheShownOnesOnce) {
  MakeSong({{0, 4}});
  AddAudio([](int, int) { return 100 << 16; });
  AddAudio([](int, int) { return 100 << 16; })->SetFlag(TRACK_FLAG_HIDDEN, true);
  AddAudio([](int, int) { return 100 << 16; });
  AddMidi(0, 0);
  OpenCanvas(965, 300, false);
  Main->Messages.clear();
  Canvas->HideTracks(1);
  ASSERT_NE(Last(), nullptr);
  EXPECT_EQ(Last()->code, UNDO_HIDE_ALL_AUDIO_TRACKS);
  EXPECT_EQ(Indices(Last()), (TValueList{1, 3}));
  EXPECT_FALSE(SongMidi->tracks[0]->Hidden());
  EXPECT_EQ(Main->MessagesJoined(), "0x1523(0,0)");
  // All hidden already: nothing is recorded.
  const size_t records = UndoHistory.records.size();
  Canvas->HideTracks(1);
  EXPECT_EQ(UndoHistory.records.size(), records);
  // More than one track: undone, none is selected.
  Canvas->UndoRedo(true);
  EXPECT_FALSE(SongAudio->Track(1)->Hidden());
  EXPECT_TRUE(SongAudio->Track(2)->Hidden()) << "hidden before the command";
  EXPECT_FALSE(SongAudio->Track(3)->Hidden());
  EXPECT_EQ(Canvas->SelRow, -1);
  // A row past the last is no row.
  Canvas->HideTracks(256 + 50);
  EXPECT_EQ(UndoHistory.records.size(), records);
}

TEST_F(EditorTest, UndoingAShowHidesAgainAndOtherRecordsAreLeftAlone) {
  MakeSong({{0, 4}});
  AddMidi(0, 0, true);
  OpenCanvas(965, 300, false);
  Canvas->ShowTracks(768);
  Canvas->UndoRedo(true);
  EXPECT_TRUE(SongMidi->tracks[0]->Hidden());
  Canvas->UndoRedo(false);
  EXPECT_FALSE(SongMidi->tracks[0]->Hidden());
  UndoHistory.Add(UNDO_SET_SONG_KEY, 0, 0, 0, nullptr, nullptr);
  const int cursor = UndoHistory.cursor;
  Canvas->UndoRedo(true);
  EXPECT_EQ(UndoHistory.cursor, cursor) << "not a record of this step";
}

}  // namespace
