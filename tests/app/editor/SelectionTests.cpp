// The selections of the three views, the clipboard marks, Select All and Cancel, the double
// clicks, and the key, chord and show-track commands with the undo records they leave.
#include <cstring>

#include "EditorFixture.h"

namespace {

using namespace model;

// The chord row covers y 32 to 60, 28 pixels high, so the first track row begins where it ends.
constexpr int kChordRow = 32, kRow0 = 60;
// Left edge of a bar in canvas pixels: a margin of 7, then 120 a bar, so bar 2 starts at 247. A
// bar also has 120 positions here, which makes one pixel one position and one beat 30 pixels.
int BarX(int bar) { return 7 + 120 * bar; }
// Puts the same level into both 16-bit halves; the shift binds before the or, so 100 gives
// 6553700.
int32_t Level(int level) { return level << 16 | level; }

// Writes the chords of the bars first to last as "root/type", one for each of four beats,
// separated by spaces. Bars are numbered over the whole song while each stage keeps its own list,
// so the stage's first bar f is taken off to get the index. The bars asked for must exist, since
// the stage found is used unchecked.
std::string Chords(int first, int last) {
  std::string s;
  for (int bar = first; bar <= last; ++bar) {
    int f = 0;
    int st = FindStageOfBar(bar, &f);
    const tagBar* b = SongOpus.stages[size_t(st)]->bars[size_t(bar - f)];
    for (int k = 0; k < 4; ++k) s += (s.empty() ? "" : " ") + std::to_string(b->root[k]) + "/" + std::to_string(b->type[k]);
  }
  return s;
}

// The newest undo record, or null while the history is empty. Tests that dereference it directly
// count on the command just run having recorded something.
const tagUndoLite* Last() { return UndoHistory.records.empty() ? nullptr : UndoHistory.records.back(); }

TEST_F(EditorTest, ARangeWithOnlyAnEndStartsAtTheSongsStart) {
  MakeSong({{0, 8}});
  AddAudio([](int, int) { return 0; });
  OpenCanvas(965, 300);
  // Puts the cursor at bar 2, position 10, so that its later move to 0:0 can only come from the
  // range. Row 0 shows audio track 1, as track 0 is kept for the melody.
  Canvas->SelectTrack(0, 2, 10, true);
  EXPECT_EQ(::SelectedAudioTrack, 1);
  EXPECT_EQ(Canvas->CursorBar, 2);
  // A start of -1 means the range is open there: the cursor goes to 0:0, but the stored start
  // stays -1.
  Canvas->SetTrackRange(-1, -1, 3, 60, false);
  EXPECT_EQ(Canvas->CursorBar, 0);
  EXPECT_EQ(Canvas->CursorPos, 0);
  EXPECT_EQ(Canvas->SelFirstBar, -1);
  EXPECT_EQ(Canvas->SelLastPos, 60);
  // Shown open at the start: lit from bar 0 on, up to the end.
  EXPECT_EQ(Pixel(BarX(0) + 10, kRow0 + 5), RGB(255, 255, 255));
  // The end at position 60 of bar 3 lies at x 427, so x 417 is still lit and x 437 has the plain
  // row colour again.
  EXPECT_EQ(Pixel(BarX(3) + 50, kRow0 + 5), RGB(255, 255, 255));
  EXPECT_EQ(Pixel(BarX(3) + 70, kRow0 + 5), RGB(216, 215, 215));
  int fb, fp, lb, lp;
  // The getter hands out the open start as -1, not as the bar 0 where the cursor stands. Its
  // callers have to cope with that value.
  Canvas->GetTrackSelection(&fb, &fp, &lb, &lp);
  EXPECT_EQ(fb, -1);
  EXPECT_EQ(lb, 3);
}

TEST_F(EditorTest, APressNearTheSongsStartSnapsToIt) {
  MakeSong({{0, 8}});
  AddAudio([](int, int) { return 0; });
  OpenCanvas(965, 300);
  // Three pixels into the song snaps to position 0, while five pixels, below, is kept as position
  // 5. The limit lies between the two.
  Click(BarX(0) + 3, kRow0 + 10);
  EXPECT_EQ(Canvas->SelRow, 0);
  EXPECT_EQ(Canvas->CursorBar, 0);
  EXPECT_EQ(Canvas->CursorPos, 0);
  Click(BarX(0) + 5, kRow0 + 10);
  EXPECT_EQ(Canvas->CursorPos, 5);
  // Inside a later bar the press is taken as it is: x 137 is bar 1, position 10.
  Click(BarX(1) + 10, kRow0 + 10);
  EXPECT_EQ(Canvas->CursorBar, 1);
  EXPECT_EQ(Canvas->CursorPos, 10);
}

TEST_F(EditorTest, SelectAllTakesTheWholeSongInItsView) {
  MakeSong({{0, 8}});
  AddAudio([](int, int) { return 0; });
  OpenCanvas(965, 300, true, VIEW_CHORD);
  // The chord view has no select-all range, so the first bar stays at -1.
  Canvas->SelectAll();
  EXPECT_EQ(Canvas->SelFirstBar, -1);
  Canvas->SetViewMode(VIEW_STYLE);
  Canvas->SelectAll();
  // The style view selects whole bars, counted from 0 and with the last one included: 0 to 7 for
  // eight bars.
  EXPECT_EQ(Canvas->SelFirstBar, 0);
  EXPECT_EQ(Canvas->SelLastBar, 7);
  Canvas->SetViewMode(VIEW_TRACK);
  Canvas->SelectAll();  // no row selected: only the cursor goes
  EXPECT_EQ(Canvas->SelFirstBar, -1);
  // With -1 for bar and position the row is selected without placing a cursor, which is enough for
  // Select All to have a track to work on.
  Canvas->SelectTrack(0, -1, -1, true);
  Canvas->SelectAll();
  EXPECT_EQ(Canvas->SelFirstBar, 0);
  EXPECT_EQ(Canvas->SelFirstPos, 0);
  EXPECT_EQ(Canvas->SelLastBar, 7);
  // The end is inclusive, so a whole bar of 120 positions ends at 119.
  EXPECT_EQ(Canvas->SelLastPos, 119);
}

TEST_F(EditorTest, CancelClearsTheRangeTheMarkAndTheMouse) {
  MakeSong({{0, 8}});
  AddAudio([](int, int) { return 0; });
  OpenCanvas(965, 300);
  Canvas->SelectTrack(0, 1, 0, true);
  Canvas->SetTrackRange(1, 0, 2, 60, false);
  Canvas->MarkAudioClipboard(1, 0, 2, 60);
  EXPECT_EQ(Canvas->ClipTrack, 1);
  // Sets by hand the flags of a drag in progress, so that cancelling is seen to end the mouse
  // action as well as the range.
  Canvas->DragSelecting = Canvas->BrushDragActive = true;
  Canvas->CancelSelection();
  EXPECT_EQ(Canvas->SelFirstBar, -1);
  EXPECT_EQ(Canvas->SelLastBar, -1);
  // The clipboard mark goes together with the selection; a cancel that left it would keep showing
  // a copied range.
  EXPECT_EQ(Canvas->ClipFirstBar, -1);
  EXPECT_EQ(Canvas->ClipTrack, -1);
  EXPECT_FALSE(Canvas->DragSelecting);
  EXPECT_FALSE(Canvas->BrushDragActive);
  EXPECT_EQ(Canvas->PressBar, -1);
}

TEST_F(EditorTest, ADoubleClickSelectsTheRunOfEqualChordsInItsBar) {
  MakeSong({{0, 6}});
  // Leaves 5 on beat 0 and the default chord on beats 1 to 3. The equal run goes on into bar 3,
  // which shows whether the double click stops at the bar line.
  Bar(2)->root[0] = 5;  // beats 1 to 3 of bar 2 and all of bar 3 hold C
  OpenCanvas(965, 300, true, VIEW_CHORD);
  // x is 247 + 60 + 5 = 312, five pixels into beat 2, and y is ten pixels into the chord row.
  const int x = BarX(2) + 2 * 30 + 5, y = kChordRow + 10;  // beat 2
  Press(x, y);
  Release(x, y);
  // The first click selects just its own beat; the second one widens that to the run, beats 1 to
  // 3.
  EXPECT_EQ(Canvas->SelFirstBeat, 2);
  Press(x, y);  // within the double-click time
  Release(x, y);
  EXPECT_EQ(Canvas->SelFirstBar, 2);
  EXPECT_EQ(Canvas->SelFirstBeat, 1);
  EXPECT_EQ(Canvas->SelLastBar, 2);
  EXPECT_EQ(Canvas->SelLastBeat, 3);
}

TEST_F(EditorTest, ADoubleClickInTheStyleViewSelectsTheStage) {
  MakeSong({{0, 4}, {1, 4}});
  CheckStyleFiles(SongOpus);
  // Gives the stages their rows in the arrangement tree. Without them StageItem(1) would be null
  // and the comparison at the end would say little.
  Arrange->AddStyleItem(::SongStyleItem);
  OpenCanvas(965, 300, true, VIEW_STYLE);
  // Bar 5 is the second bar of the second stage, which covers bars 4 to 7, so the selection has to
  // grow in both directions.
  const int x = BarX(5) + 60, y = 20;
  Press(x, y);
  Release(x, y);
  Press(x, y);
  Release(x, y);
  EXPECT_EQ(Canvas->SelFirstBar, 4);
  EXPECT_EQ(Canvas->SelLastBar, 7);
  EXPECT_EQ(Arrange->SelectedItem, Arrange->StageItem(1));
}

TEST_F(EditorTest, ChangingOneEndOfAChordSelectionRepaintsItsBeatsOnly) {
  MakeSong({{0, 6}});
  OpenCanvas(965, 300, true, VIEW_CHORD);
  Canvas->SetChordSelection(1, 1, 3, 2);
  Paint();
  // The painting above must have emptied the dirty area, otherwise the rectangles below would
  // include older repaints.
  ASSERT_TRUE(Main->TopWindow()->dirty.IsEmpty());
  Canvas->SetChordSelection(1, 1, 3, 3);
  // The dirty area is kept in the top window's coordinates, so the canvas offset is added to each
  // expected edge.
  const TPoint o = Canvas->WindowOffset();
  // Moving the end from beat 2 to beat 3 repaints both, the old end and the new one. That is x 427
  // to 487 on the canvas, with one more pixel on either side for the edge.
  EXPECT_EQ(Main->TopWindow()->dirty,
            TRect(o.X + BarX(3) + 60 - 1, o.Y + kChordRow, o.X + BarX(3) + 120 + 1, o.Y + kChordRow + 28));
  Paint();
  Canvas->SetChordSelection(1, 0, 3, 3);
  // The same at the other end: the start moves from beat 1 to beat 0, and the first two beats of
  // bar 1 are repainted, x 127 to 187 and a pixel around.
  EXPECT_EQ(Main->TopWindow()->dirty,
            TRect(o.X + BarX(1) - 1, o.Y + kChordRow, o.X + BarX(1) + 60 + 1, o.Y + kChordRow + 28));
}

TEST_F(EditorTest, TheKeyOfTheFirstBarsIsTheSongKey) {
  MakeSong({{0, 6, 0}}, 0);
  OpenCanvas(965, 300, true, VIEW_STYLE);
  Canvas->SetBarSelection(0, 3);
  // The range includes bar 0, so the song key follows. The chords are transposed along with the
  // key: root 0 in key 0 becomes 5, while bar 4, outside the range, keeps its key.
  Canvas->SetBarKey(5);
  EXPECT_EQ(::SongKey, 5);
  EXPECT_NE(Main->MessagesJoined().find("0x1521(0,0)"), std::string::npos);
  EXPECT_EQ(Bar(3)->key, 5);
  EXPECT_EQ(Bar(3)->root[0], 5);
  EXPECT_EQ(Bar(4)->key, 0);
  const tagUndoLite* r = Last();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->code, UNDO_SET_BAR_KEY);
  EXPECT_EQ(r->param2, 0);
  EXPECT_EQ(r->param3, 3);
  // The new key is stored in the pointer itself, not in memory it points to, so this field must
  // not be dereferenced for this code.
  EXPECT_EQ(reinterpret_cast<intptr_t>(r->after), 5);
  int32_t old[4];
  // The old keys are one 32-bit value for each bar of the range, here four for bars 0 to 3.
  std::memcpy(old, r->before, sizeof old);
  for (int32_t k : old) EXPECT_EQ(k, 0);
  // Keying later bars leaves the song key.
  Main->Messages.clear();
  // Bars 4 and 5 leave out bar 0, so neither the song key nor its message may change.
  Canvas->SetBarSelection(4, 5);
  Canvas->SetBarKey(9);
  EXPECT_EQ(::SongKey, 5);
  EXPECT_EQ(Main->MessagesJoined().find("0x1521"), std::string::npos);
}

TEST_F(EditorTest, TheUndoRecordsOfKeysAndChordsHoldTheirBytes) {
  MakeSong({{0, 4, 0}, {2, 1, 0}}, 0);
  OpenCanvas(965, 300, true, VIEW_CHORD);
  Canvas->SetSongKey(7);
  const tagUndoLite* song = UndoHistory.records.at(0);
  EXPECT_EQ(song->code, UNDO_SET_SONG_KEY);
  EXPECT_EQ(song->param1, 0);
  EXPECT_EQ(song->param2, 0);
  // The new key fits into param3, so a song key record has no data blocks and both pointers stay
  // null.
  EXPECT_EQ(song->param3, 7);
  EXPECT_EQ(song->before, nullptr);
  EXPECT_EQ(song->after, nullptr);
  EXPECT_EQ(Bar(2)->root[0], 7);
  EXPECT_EQ(SongOpus.stages[1]->key, 7);  // the intro takes the key itself

  // Both bars were moved to key 7 by the song key above, which is what the record must keep as
  // their old keys.
  Canvas->SetBarSelection(1, 2);
  Canvas->SetBarKey(2);
  const tagUndoLite* keys = Last();
  EXPECT_EQ(keys->code, UNDO_SET_BAR_KEY);
  const auto* before = static_cast<const int32_t*>(keys->before);
  EXPECT_EQ(before[0], 7);
  EXPECT_EQ(before[1], 7);

  // Writes to the model directly, without an undo record, so that the two beats edited next have
  // different old bytes, 2/0 and 4/1.
  Bar(1)->root[1] = 4;
  Bar(1)->type[1] = 1;
  Canvas->SetChordSelection(1, 0, 1, 1);
  ASSERT_TRUE(Canvas->ApplyChord(9, 3));
  const tagUndoLite* chord = Last();
  EXPECT_EQ(chord->code, UNDO_EDIT_CHORD);
  EXPECT_EQ(chord->param1, 0);
  // Bar and beat are packed as bar << 16 | beat: 1:0 is 65536 and 1:1 is 65537.
  EXPECT_EQ(chord->param2, 1 << 16 | 0);
  EXPECT_EQ(chord->param3, 1 << 16 | 1);
  const auto* old = static_cast<const uint8_t*>(chord->before);
  const auto* now = static_cast<const uint8_t*>(chord->after);
  // A chord is one byte, root * 16 + type, one for each beat of the edit. The old beats are 32 and
  // 65, and both new ones are 9 * 16 + 3 = 147.
  EXPECT_EQ(old[0], 2 * 16 + 0);
  EXPECT_EQ(old[1], 4 * 16 + 1);
  EXPECT_EQ(now[0], 9 * 16 + 3);
  EXPECT_EQ(now[1], 9 * 16 + 3);
  EXPECT_EQ(Chords(1, 1), "9/3 9/3 2/0 2/0");
  // A backward selection writes nothing.
  Canvas->SelFirstBeat = 2;
  Canvas->SelLastBeat = 1;
  // The start, beat 2, now lies after the end, beat 1, and the refusal is reported by the result.
  EXPECT_FALSE(Canvas->ApplyChord(0, 0));
}

TEST_F(EditorTest, AOneBeatEditWidensOverItsEqualNeighbours) {
  MakeSong({{0, 4}});
  OpenCanvas(965, 300, true, VIEW_CHORD);
  Canvas->SetChordSelection(1, 0, 1, 0);
  // One beat is selected and its four neighbours in the bar are equal, so the whole bar changes.
  // Bar 2 holds the same chord but lies over the bar line and stays.
  ASSERT_TRUE(Canvas->ApplyChord(5, 1));
  EXPECT_EQ(Chords(1, 1), "5/1 5/1 5/1 5/1");
  // The record covers the widened range up to 1:3, not the selected beat, so an undo can restore
  // all that was changed.
  EXPECT_EQ(Last()->param3, 1 << 16 | 3);
  EXPECT_EQ(Canvas->SelLastBeat, 0);  // the selection itself stays
  EXPECT_EQ(Chords(2, 2), "0/0 0/0 0/0 0/0");
  // While the template mirrors the song, it takes the chord too.
  ::StagePreset = 0;
  // Gives the template the same stages as the song, so that one chord edit can be looked up at the
  // same place in both.
  SongTheme.Assign(SongOpus.styleKind, SongOpus.styleId, SongOpus.stages);
  Canvas->SetChordSelection(2, 3, 2, 3);
  Canvas->ApplyChord(7, 2);
  EXPECT_EQ(SongTheme.stages[0]->bars[2]->root[3], 7);
}

TEST_F(EditorTest, PastedChordsRepeatOverTheSelection) {
  MakeSong({{0, 4}});
  const int roots[3] = {0, 5, 7}, types[3] = {0, 1, 2};
  // Beats 0 to 2 get 0/0, 5/1 and 7/2; beat 3 keeps 0/0 and is left out of the copy.
  for (int k = 0; k < 3; ++k) Bar(0)->root[k] = uint8_t(roots[k]), Bar(0)->type[k] = uint8_t(types[k]);
  OpenCanvas(965, 300, true, VIEW_CHORD);
  Canvas->SetChordSelection(0, 0, 0, 2);
  Canvas->CopyChords();
  EXPECT_EQ(Canvas->ClipFirstBar, 0);
  EXPECT_EQ(Canvas->ClipLastBeat, 2);
  Canvas->SetChordSelection(1, 0, 2, 3);  // 8 beats
  Canvas->PasteChords();
  // Three copied chords fill eight beats as 3 + 3 + 2, running on over the bar line, so the last
  // beat gets the second chord, 5/1.
  EXPECT_EQ(Chords(1, 2), "0/0 5/1 7/2 0/0 5/1 7/2 0/0 5/1");
  EXPECT_EQ(Last()->code, UNDO_EDIT_CHORD);
  EXPECT_EQ(Last()->param3, 2 << 16 | 3);
  // Onto the clipboard's own start nothing happens.
  const size_t records = UndoHistory.records.size();
  // The target starts where the copy was taken. Were it pasted, beat 3 would become 0/0 again, so
  // the record count is the real evidence here.
  Canvas->SetChordSelection(0, 0, 0, 3);
  Canvas->PasteChords();
  EXPECT_EQ(UndoHistory.records.size(), records);
  EXPECT_EQ(Chords(0, 0), "0/0 5/1 7/2 0/0");
  // The chord before the selection, here at the end of the previous bar.
  Canvas->SetChordSelection(1, 0, 1, 0);
  // Bar 0 now ends with 11/0. The beat at 1:0 has no earlier beat in its own bar, so the command
  // has to look into the previous bar.
  Bar(0)->root[3] = 11;
  Canvas->SameAsPreviousChord();
  EXPECT_EQ(Chords(1, 1).substr(0, 4), "11/0");
}

TEST_F(EditorTest, TheSelectionsChordIsOneChordOrNone) {
  MakeSong({{0, 2, 0}, {0, 2, 5}});
  OpenCanvas(965, 300, true, VIEW_CHORD);
  int key, root, type;
  // Crosses a bar line inside one key: the first stage has bars 0 and 1 in key 0, the second bars
  // 2 and 3 in key 5.
  Canvas->SetChordSelection(0, 2, 1, 1);
  Canvas->GetSelectionChord(&key, &root, &type);
  EXPECT_EQ(root, 0);
  EXPECT_EQ(key, 0);
  Canvas->SetChordSelection(1, 0, 2, 0);  // into a bar of another key
  Canvas->GetSelectionChord(&key, &root, &type);
  // Mixed values are reported as -1. Root 0 is a real chord root, so callers must not test for
  // zero.
  EXPECT_EQ(root, -1);
  EXPECT_EQ(key, -1);
  // One beat of a different type is enough to make the type -1 for the whole bar.
  Bar(0)->type[1] = 1;
  Canvas->SetChordSelection(0, 0, 0, 3);
  Canvas->GetSelectionChord(&key, &root, &type);
  EXPECT_EQ(type, -1);
}

TEST_F(EditorTest, ShowingOneHiddenTrackSelectsItsRow) {
  MakeSong({{0, 4}});
  AddMidi(0, 0);
  AddMidi(1, 0, true);
  OpenCanvas(965, 300, false);
  // A command of 768 plus an index shows that MIDI track, 512 plus an index that audio track, and
  // 1 all the audio tracks.
  Canvas->ShowTracks(768 + 1);
  EXPECT_FALSE(SongMidi->tracks[1]->Hidden());
  // FindShowTrack counts rows from 1 while SelRow counts from 0, so result 2 and row 1 are the
  // same row.
  ASSERT_EQ(Canvas->FindShowTrack(0, 1), 2);
  EXPECT_EQ(Canvas->SelRow, 1);
  EXPECT_EQ(::SelectedMidiTrack, 1);
  const tagUndoLite* r = Last();
  EXPECT_EQ(r->code, UNDO_SHOW_MIDI_TRACK);
  EXPECT_EQ(r->param2, -1);
  EXPECT_EQ(r->param3, -1);
  // The record lists the tracks that were hidden, which is what an undo needs to hide them again.
  EXPECT_EQ(*static_cast<const TValueList*>(r->before), (TValueList{1}));
  EXPECT_EQ(Main->MessagesJoined().find("0x1523"), std::string::npos);
  // Nothing hidden, nothing recorded.
  const size_t records = UndoHistory.records.size();
  Canvas->ShowTracks(0);
  EXPECT_EQ(UndoHistory.records.size(), records);
}

TEST_F(EditorTest, ShowingAllAudioTracksSelectsNoneAndRefreshesTheRecordButton) {
  MakeSong({{0, 4}});
  AddAudio([](int, int) { return Level(100); })->SetFlag(TRACK_FLAG_HIDDEN, true);
  AddAudio([](int, int) { return Level(100); })->SetFlag(TRACK_FLAG_HIDDEN, true);
  AddAudio([](int, int) { return Level(100); });
  OpenCanvas(965, 300);
  Canvas->SelectTrack(0, -1, -1, true);
  // Lets messages still queued by the selection arrive before the list is cleared, so that what
  // remains below comes from ShowTracks.
  Application->ProcessMessages();
  Main->Messages.clear();
  Canvas->ShowTracks(1);
  EXPECT_EQ(Canvas->ShownRows.size(), 3u);
  EXPECT_EQ(Canvas->SelRow, -1);
  EXPECT_EQ(Last()->code, UNDO_SHOW_ALL_AUDIO_TRACKS);
  // The third track was already visible and is not listed, so an undo would leave it shown.
  EXPECT_EQ(*static_cast<const TValueList*>(Last()->before), (TValueList{1, 2}));
  EXPECT_EQ(Main->MessagesJoined(), "0x1523(0,0)");
  // Track 0 holds the melody: it counts only while the song has no stage structure.
  SongAudio->Track(0)->bars.push_back(new tagWaveBar);
  // Hidden and with one bar, the melody track is now a candidate for being shown; what still
  // decides is the stage preset.
  SongAudio->Track(0)->SetFlag(TRACK_FLAG_HIDDEN, true);
  const size_t records = UndoHistory.records.size();
  Canvas->ShowTracks(512);
  EXPECT_EQ(UndoHistory.records.size(), records);
  ::StagePreset = 0;
  Canvas->ShowTracks(512);
  EXPECT_FALSE(SongAudio->Track(0)->Hidden());
  EXPECT_EQ(Last()->code, UNDO_SHOW_AUDIO_TRACK);
}

TEST_F(EditorTest, RefreshAfterDeletedBarsDropsTheSelection) {
  MakeSong({{0, 4}, {0, 4}});
  OpenCanvas(965, 300, true, VIEW_STYLE);
  // The selection and the play cursor are put into bars 4 to 7, which go with stage 1, whereas the
  // clipboard mark at bars 1 and 2 lies in bars that stay.
  Canvas->SetBarSelection(5, 6);
  Canvas->SetPlayCursor(7, 0);
  Canvas->MarkBarClipboard(1, 2, false);
  SongOpus.DeleteStage(1);
  Canvas->RefreshAfterEdit(1, 3);
  Application->ProcessMessages();
  EXPECT_EQ(Canvas->BarCount, 4);
  EXPECT_EQ(Canvas->SelFirstBar, -1);
  // The mark is dropped although its bars still exist, as bar numbers are not relied on after a
  // deletion.
  EXPECT_EQ(Canvas->ClipFirstBar, -1);
  EXPECT_EQ(Canvas->PlayCursorBar, 0);
  EXPECT_EQ(Main->MessagesJoined(), "0x1510(0,0) 0x1500(3,0)");
  // Styles changed while the template mirrors the song: it is rebuilt, the preset kept.
  ::StagePreset = 0;
  Main->Messages.clear();
  Canvas->RefreshAfterEdit(0, 1);
  Application->ProcessMessages();
  // No bar went this time, so the first of the two earlier messages is not sent again.
  EXPECT_EQ(Main->MessagesJoined(), "0x1500(0,0)");
  EXPECT_EQ(SongTheme.StageCount(), 1);
}

}  // namespace
