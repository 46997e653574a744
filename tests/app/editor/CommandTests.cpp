// The track view's commands on whole tracks and their undo: hiding a row or every row of a
// kind records the index bytes of what it hid, clears a hidden selection, and undo and redo
// show and hide again without the engine.
#include "EditorFixture.h"

namespace {

using namespace model;

// Answers the newest record wherever the cursor stands, so it still names the same command after
// an undo.
const tagUndoLite* Last() { return UndoHistory.records.empty() ? nullptr : UndoHistory.records.back(); }
// The record's before pointer is untyped, so this cast holds only for records of hidden tracks; a
// delete of audio keeps int32_t slots in the same field.
const TValueList& Indices(const tagUndoLite* r) { return *static_cast<const TValueList*>(r->before); }

TEST_F(EditorTest, HidingTheSelectedRowRecordsItsTrackAndClearsTheSelection) {
  MakeSong({{0, 4}});
  AddMidi(0, 0);
  AddMidi(1, 0);
  OpenCanvas(965, 300, false);
  // FindShowTrack answers one more than the row's index. The assertion matters because a negative
  // row would make 256 + row fall below 256, where the argument no longer means a single row.
  const int row = Canvas->FindShowTrack(0, 1) - 1;
  ASSERT_GE(row, 0);
  Canvas->SelectTrack(row, -1, -1, true);
  const size_t rows = Canvas->ShownRows.size();
  Calls().clear();
  Main->Messages.clear();
  // 256 and up names a single row, so row 1 is passed as 257; the plain 1 used in the next test
  // means the audio rows as a whole.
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
  // The recorded bytes are positions in SongMidi->tracks, not row numbers: 1 is the second track
  // added.
  EXPECT_EQ(Indices(Last()), (TValueList{1}));
  EXPECT_EQ(Main->MessagesJoined().find("0x1523"), std::string::npos) << "only audio rows touch the record button";
  // Undone: shown again and selected; redone: hidden again. The engine hears nothing.
  Canvas->UndoRedo(true);
  EXPECT_EQ(UndoHistory.cursor, 0);
  EXPECT_FALSE(SongMidi->tracks[1]->Hidden());
  // The row is looked up again, as hiding and showing rebuild the rows and an older index may name
  // another one.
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
  // Index 0 is the track that always exists, so the three added here are 1, 2 and 3, and number 2
  // is hidden before the command runs.
  AddAudio([](int, int) { return 100 << 16; })->SetFlag(TRACK_FLAG_HIDDEN, true);
  AddAudio([](int, int) { return 100 << 16; });
  AddMidi(0, 0);
  OpenCanvas(965, 300, false);
  Main->Messages.clear();
  Canvas->HideTracks(1);
  ASSERT_NE(Last(), nullptr);
  EXPECT_EQ(Last()->code, UNDO_HIDE_ALL_AUDIO_TRACKS);
  // Track 2 is left out because undo shows exactly what the record lists; with it in the list,
  // undo would reveal a track that the command never hid.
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
  // Undo moved the cursor and kept the record in the list, so the count taken before it can still
  // be compared.
  EXPECT_EQ(UndoHistory.records.size(), records);
}

TEST_F(EditorTest, UndoingAShowHidesAgainAndOtherRecordsAreLeftAlone) {
  MakeSong({{0, 4}});
  // The track starts hidden, so that showing it makes a record whose undo has to hide it again.
  AddMidi(0, 0, true);
  OpenCanvas(965, 300, false);
  Canvas->ShowTracks(768);
  Canvas->UndoRedo(true);
  EXPECT_TRUE(SongMidi->tracks[0]->Hidden());
  Canvas->UndoRedo(false);
  EXPECT_FALSE(SongMidi->tracks[0]->Hidden());
  // This record is now the next to be undone. The canvas must stop at it and leave the cursor
  // alone, not pass over it to the show record below.
  UndoHistory.Add(UNDO_SET_SONG_KEY, 0, 0, 0, nullptr, nullptr);
  const int cursor = UndoHistory.cursor;
  Canvas->UndoRedo(true);
  EXPECT_EQ(UndoHistory.cursor, cursor) << "not a record of this step";
}

}  // namespace

namespace {

// Puts the same level in both 16-bit halves of a slot: Level(100) is 100 * 65536 + 100 = 6553700.
// Levels must stay small and not negative, or the halves would mix.
int32_t Level(int level) { return level << 16 | level; }

// Gives each slot its own level, 100 + bar * 120 + slot, running from 100 to 1059 over 8 bars, so
// a slot that was silenced, moved or restored to the wrong place shows up in a plain comparison.
class AudioCommandTest : public EditorTest {
 protected:
  // 8 bars; track 1 (row 0, selected) sounds everywhere, by bar and slot.
  void Open() {
    MakeSong({{0, 8}});
    AddAudio([](int bar, int slot) { return Level(100 + bar * 120 + slot); });
    OpenCanvas(965, 300);
    Canvas->SelectTrack(0, -1, -1, true);
    // Row 0 is audio index 1, because index 0 is the empty track that ResetModel makes.
    ASSERT_EQ(::SelectedAudioTrack, 1);
    Calls().clear();
    Main->Messages.clear();
  }
  int32_t Slot(int bar, int slot) const { return SongAudio->Track(1)->bars[size_t(bar)]->slots[slot]; }
};

TEST_F(AudioCommandTest, RefusedDeletesChangeAndRecordNothing) {
  Open();
  struct Case {
    const char* what;
    int firstBar, firstPos, lastBar, lastPos;
    bool gesture;
  } cases[] = {
      {"both ends open", -1, -1, -1, -1, false},
      {"during a gesture", 2, 0, 3, 0, true},
  };
  for (const Case& c : cases) {
    // A bar and position of -1 leave that end open. One open end is filled in, as the next two
    // tests show, but with both open there is no range to delete.
    Canvas->SetTrackRange(c.firstBar, c.firstPos, c.lastBar, c.lastPos, false);
    Canvas->DragSelecting = c.gesture;
    Calls().clear();
    Canvas->DeleteAudio();
    Canvas->CutAudio();
    // Cleared before the checks, so the next case starts without a gesture.
    Canvas->DragSelecting = false;
    EXPECT_TRUE(UndoHistory.records.empty()) << c.what;
    EXPECT_EQ(CallsJoined(), "") << c.what;
    EXPECT_EQ(Canvas->ClipTrack, -1) << c.what;
    // Bar 2, slot 5 holds level 345 and lies inside the second case's range, so a delete that went
    // through would have zeroed it.
    EXPECT_EQ(Slot(2, 5), Level(100 + 2 * 120 + 5)) << c.what;
  }
}

TEST_F(AudioCommandTest, DeletingFromAnOpenStartSilencesTheRangeAsOneStep) {
  Open();
  Canvas->SetTrackRange(-1, -1, 2, 30, false);
  Canvas->DeleteAudio();
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  const tagUndoLite* r = UndoHistory.records[0];
  EXPECT_EQ(r->code, UNDO_DELETE_AUDIO);
  EXPECT_EQ(r->param1, 1);
  EXPECT_EQ(r->param2, 0);
  // Bar and position are packed into one number, the bar in the upper 16 bits: 131072 + 30 =
  // 131102.
  EXPECT_EQ(r->param3, 2 * 65536 + 30);
  const auto* before = static_cast<const int32_t*>(r->before);
  ASSERT_NE(before, nullptr);
  // The record keeps one value per slot, counted from the start of the range. Unit 245, for
  // example, is bar 2, slot 5, and the range holds 270 units.
  for (int u = 0; u < 2 * 120 + 30; ++u) EXPECT_EQ(before[u], Level(100 + u)) << u;
  for (int u = 0; u < 2 * 120 + 30; ++u) EXPECT_EQ(Slot(u / 120, u % 120), 0) << u;
  EXPECT_EQ(Slot(2, 30), Level(100 + 2 * 120 + 30)) << "the end is not part of the range";
  // The engine takes positions in bars, so unit 30 of bar 2 is 2 + 30 / 120 = 2.25. A target of -1
  // moves the audio nowhere, and the two snapshots must enclose the move.
  EXPECT_EQ(CallsJoined(), "AddUndoBefore(1:1) AudioMove(-1,-1,1,0,2.25,6) AddUndoAfter(1:1)");
}

TEST_F(AudioCommandTest, AnOpenEndRunsToTheLastBarsLastUnit) {
  Open();
  Canvas->SetTrackRange(6, 60, -1, -1, false);
  Canvas->DeleteAudio();
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  // The open end becomes bar 7, unit 119, packed as 458752 + 119 = 458871; slot 118 is the last
  // one before it.
  EXPECT_EQ(UndoHistory.records[0]->param3, 7 * 65536 + 119);
  EXPECT_EQ(Slot(7, 118), 0);
  EXPECT_EQ(Slot(6, 59), Level(100 + 6 * 120 + 59));
}

TEST_F(AudioCommandTest, TheMainWindowInsertsAndExportsAndTheClipKnowsCopyFromCut) {
  Open();
  Canvas->SetTrackRange(1, 0, 3, 60, false);
  Canvas->CutAudio();
  EXPECT_EQ(Canvas->ClipTrack, 1);
  EXPECT_TRUE(Canvas->ClipIsCut);
  Canvas->CopyAudio();
  EXPECT_FALSE(Canvas->ClipIsCut);
  EXPECT_TRUE(UndoHistory.records.empty()) << "nothing changes before the paste";
  Canvas->CursorBar = 4;
  Canvas->CursorPos = 12;
  Canvas->InsertAudioFile();
  Canvas->ExportTrack();
  ::SelectedAudioTrack = -1;
  ::SelectedMidiTrack = -1;
  Canvas->ExportTrack();
  Application->ProcessMessages();
  // The insert carries the cursor's bar and position. The export's two values differ between an
  // audio track being selected and no track at all.
  EXPECT_EQ(Main->MessagesJoined(), "0x1524(4,12) 0x1408(1024,2) 0x1408(512,0)");
}

TEST_F(AudioCommandTest, PastingOnTheClipsOwnStartDoesNothingAndACutClipPastesOnce) {
  Open();
  Canvas->SetTrackRange(1, 0, 2, 0, false);
  Canvas->CutAudio();
  Canvas->CursorBar = 1;
  Canvas->CursorPos = 0;
  Canvas->PasteAudio();
  EXPECT_TRUE(UndoHistory.records.empty());
  EXPECT_EQ(CallsJoined(), "");
  Canvas->SetTrackRange(-1, -1, -1, -1, false);
  Canvas->CursorBar = 5;
  Canvas->CursorPos = 0;
  // The refused paste kept the clip, so the same cut can still be pasted at bar 5.
  Canvas->PasteAudio();
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  EXPECT_EQ(UndoHistory.records[0]->code, UNDO_MOVE_AUDIO);
  // Slot 7 of bar 1 held 100 + 120 + 7 = 227, which now stands in bar 5.
  EXPECT_EQ(Slot(5, 7), Level(100 + 1 * 120 + 7));
  EXPECT_EQ(Slot(1, 7), 0) << "moved";
  EXPECT_EQ(Canvas->ClipTrack, -1);
  Canvas->PasteAudio();
  EXPECT_EQ(UndoHistory.records.size(), 1u) << "the clip went with the first paste";
}

}  // namespace

namespace {

TEST_F(AudioCommandTest, ADeletedRangeIsUndoneAndRedoneWithTheEngine) {
  Open();
  ::MM_Undo = [](int undo) {
    Calls().push_back(Format("Undo(%d)", undo));
    return 0;
  };
  Canvas->SetTrackRange(2, 10, 3, 20, false);
  Canvas->DeleteAudio();
  // Drops the selection, so that the track and range checked below can only come from the undo.
  Canvas->SelectTrack(-1, -1, -1, true);
  Calls().clear();
  Canvas->UndoRedo(true);
  EXPECT_EQ(UndoHistory.cursor, 0);
  // The range covers units 250 to 379, 130 slots across the bar line.
  for (int u = 2 * 120 + 10; u < 3 * 120 + 20; ++u) EXPECT_EQ(Slot(u / 120, u % 120), Level(100 + u)) << u;
  EXPECT_EQ(CallsJoined(), "Undo(1)") << "the engine restores its own snapshot";
  EXPECT_EQ(::SelectedAudioTrack, 1);
  EXPECT_EQ(Canvas->SelFirstBar, 2);
  EXPECT_EQ(Canvas->SelFirstPos, 10);
  EXPECT_EQ(Canvas->SelLastBar, 3);
  EXPECT_EQ(Canvas->SelLastPos, 20);
  Calls().clear();
  Canvas->UndoRedo(false);
  EXPECT_EQ(UndoHistory.cursor, 1);
  for (int u = 2 * 120 + 10; u < 3 * 120 + 20; ++u) EXPECT_EQ(Slot(u / 120, u % 120), 0) << u;
  EXPECT_EQ(Slot(3, 20), Level(100 + 3 * 120 + 20));
  // Redo steps the engine's history and then repeats the move without new snapshots. The positions
  // are 2 + 10 / 120 and 3 + 20 / 120, printed with six digits.
  EXPECT_EQ(CallsJoined(), "Undo(0) AudioMove(-1,-1,1,2.08333,3.16667,6)");
}

}  // namespace

namespace {

TEST_F(AudioCommandTest, AnUndoneMoveGivesBothRangesBackAndSelectsTheSource) {
  Open();
  ::MM_Undo = [](int) { return 0; };
  Canvas->SetTrackRange(1, 0, 2, 0, false);
  Canvas->CutAudio();
  Canvas->SetTrackRange(-1, -1, -1, -1, false);
  Canvas->CursorBar = 5;
  Canvas->CursorPos = 0;
  Canvas->PasteAudio();
  ASSERT_EQ(UndoHistory.records.size(), 1u);
  Canvas->UndoRedo(true);
  // The first, an inner and the last slot of each bar: bar 1 must hold 220 to 339 again, and bar
  // 5, which the paste overwrote, 700 to 819.
  for (int slot : {0, 7, 119}) {
    EXPECT_EQ(Slot(1, slot), Level(100 + 120 + slot)) << slot;
    EXPECT_EQ(Slot(5, slot), Level(100 + 5 * 120 + slot)) << slot;
  }
  EXPECT_EQ(Canvas->SelFirstBar, 1);
  EXPECT_EQ(Canvas->SelLastBar, 2);
  Canvas->UndoRedo(false);
  EXPECT_EQ(Slot(1, 7), 0);
  EXPECT_EQ(Slot(5, 7), Level(100 + 120 + 7));
}

}  // namespace

namespace {

TEST_F(EditorTest, DeletingATextureNeedsAMidiRowPlayingInTheSelection) {
  MakeSong({{0, 4}, {0, 4}});
  AddAudio([](int, int) { return 0; });
  TMidiTrack* piano = AddMidi(0, 0);
  piano->stages = {1};  // plays only in the second stage
  OpenCanvas(965, 300, false);
  // Both rows are looked up after the canvas is open, since the rows do not exist before.
  const int midiRow = Canvas->FindShowTrack(0, 0) - 1, audioRow = Canvas->FindShowTrack(1, 1) - 1;
  ASSERT_GE(midiRow, 0);
  ASSERT_GE(audioRow, 0);
  struct Case {
    const char* what;
    int row, firstBar, lastBar, force;
  } refused[] = {
      {"no row", -1, 4, 6, -1},
      {"an audio row", audioRow, 4, 6, -1},
      {"a selection ending at bar 0", midiRow, 0, 0, 0},
      {"no start", midiRow, -1, 6, 0},
      {"a stage the track does not play in", midiRow, 0, 3, 0},
  };
  for (const Case& c : refused) {
    Canvas->SelectTrack(c.row, -1, -1, true);
    // The bounds are written straight into the fields, so each case gets exactly these values,
    // even a range of 0 to 0.
    Canvas->SelFirstBar = c.firstBar;
    Canvas->SelLastBar = c.lastBar;
    Main->Messages.clear();
    Canvas->DeleteTexture(c.force);
    // Only 0x1512 has to be missing; selecting a row may send other messages. Bars 0 to 3 are the
    // first stage, where this track is silent.
    EXPECT_EQ(Main->MessagesJoined().find("0x1512"), std::string::npos) << c.what;
    EXPECT_TRUE(UndoHistory.records.empty()) << c.what;
  }
}

}  // namespace
