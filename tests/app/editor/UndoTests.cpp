// The canvas's undo and redo of keys, chords and added or deleted audio tracks, from records as
// the edits push them: what the song, the selection, the views and the engine show after each
// step.
#include "EditorFixture.h"
#include "Fxdef.h"

namespace {

using namespace model;

// Adds a spy for the engine's own undo entry, which notes whether it was called with 1 for undo or
// 0 for redo.
class EditorUndoTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ::MM_Undo = [](int undo) {
      Calls().push_back(Format("Undo(%d)", undo));
      return 0;
    };
  }
  int BarKey(int bar) { return Bar(bar)->key; }
};

TEST_F(EditorUndoTest, ASongKeyFromTheEditorRekeysTheBarsBothWays) {
  // Two stages of four and two bars, all in key 2, which gives the six bars the loops go over.
  MakeSong({{0, 4, 2}, {1, 2, 2}}, 2);
  OpenCanvas(965, 300, true, VIEW_STYLE);
  Canvas->SetSongKey(7);
  for (int b = 0; b < 6; ++b) ASSERT_EQ(BarKey(b), 7);
  // Drops the messages of the edit itself, so the search below can only find those sent by the
  // undo.
  Main->Messages.clear();
  Canvas->UndoRedo(true);
  EXPECT_EQ(UndoHistory.cursor, 0);
  for (int b = 0; b < 6; ++b) EXPECT_EQ(BarKey(b), 2) << b;
  EXPECT_EQ(::SongKey, 2);
  EXPECT_NE(Main->MessagesJoined().find("0x1512(3,0)"), std::string::npos) << "playback stops first";
  Canvas->UndoRedo(false);
  EXPECT_EQ(UndoHistory.cursor, 1);
  for (int b = 0; b < 6; ++b) EXPECT_EQ(BarKey(b), 7) << b;
}

TEST_F(EditorUndoTest, ASongKeyFromTheSelectorRestoresTheTemplate) {
  MakeSong({{0, 4}});
  OpenCanvas(965, 300, true, VIEW_STYLE);
  auto* before = NewUndoStageList();
  auto* stage = new tagOpusStage;
  stage->kind = 0;
  // Three bars, while the song has four: the bar count after the undo shows that the recorded
  // stages replaced the current ones.
  for (int i = 0; i < 3; ++i) stage->bars.push_back(new tagBar);
  before->push_back(stage);
  // The step is built by hand, with 5 as the old key and 9 as the new one; the next line sets the
  // state such an edit would have left.
  UndoHistory.Add(UNDO_SET_SONG_KEY, 0, 5, 9, before, nullptr);
  ::SongKey = 9;
  Main->Messages.clear();
  Canvas->UndoRedo(true);
  EXPECT_EQ(::SongKey, 5);
  ASSERT_EQ(SongTheme.stages.size(), 1u);
  EXPECT_EQ(SongTheme.stages[0]->BarCount(), 3);
  EXPECT_NE(Main->MessagesJoined().find(Format("0x%X(0,0)", unsigned(UM_SYNC_KEY))), std::string::npos);
}

TEST_F(EditorUndoTest, EachBarGetsItsOwnKeyBackInTheStyleView) {
  MakeSong({{0, 2, 1}, {0, 2, 4}});
  OpenCanvas(965, 300, true, VIEW_CHORD);
  Main->Canvas = Canvas;
  Canvas->SetViewMode(VIEW_STYLE);
  // Bars 1 and 2 lie on both sides of the stage border, so their old keys differ (1 and 4) and a
  // single stored key could not restore both.
  Canvas->SetBarSelection(1, 2);
  Canvas->SetBarKey(9);
  ASSERT_EQ(BarKey(1), 9);
  ASSERT_EQ(BarKey(2), 9);
  // Leaves the style view, so the undo has to ask for it again through a message.
  Canvas->SetViewMode(VIEW_CHORD);
  Main->Messages.clear();
  Canvas->UndoRedo(true);
  EXPECT_NE(Main->MessagesJoined().find(Format("0x%X(3,0)", unsigned(UM_SET_VIEW))), std::string::npos);
  EXPECT_EQ(BarKey(0), 1);
  EXPECT_EQ(BarKey(1), 1);
  EXPECT_EQ(BarKey(2), 4);
  EXPECT_EQ(BarKey(3), 4);
  EXPECT_EQ(Canvas->SelFirstBar, 1);
  EXPECT_EQ(Canvas->SelLastBar, 2);
  Canvas->UndoRedo(false);
  EXPECT_EQ(BarKey(1), 9);
  EXPECT_EQ(BarKey(2), 9);
  // Bar 3 lies outside the selection and must keep its key through the redo.
  EXPECT_EQ(BarKey(3), 4);
}

// The chords of a range across bars, by the number of chord beats a bar of the time signature.
TEST_F(EditorUndoTest, ChordsAcrossBarsComeBackIn4And3Beats) {
  for (int beats : {4, 3}) {
    // Each pass needs a fresh song and an empty history, because the record count is checked to be
    // exactly 1.
    ResetModel();
    UndoHistory.Clear();
    ::MeterBeats = beats;
    MakeSong({{0, 4}});
    OpenCanvas(965, 300, true, VIEW_CHORD);
    Main->Canvas = Canvas;
    Canvas->SetChordSelection(0, beats - 1, 2, 0);
    // The last beat of bar 0, all beats of bar 1 and the first beat of bar 2: 6 chords for four
    // beats, 5 for three.
    const int count = 1 + beats + 1;
    std::vector<int> roots(size_t(count), 5), types(size_t(count), 1);
    Canvas->FillChords(roots.data(), types.data(), count, true);
    ASSERT_EQ(UndoHistory.records.size(), 1u) << beats;
    EXPECT_EQ(Bar(1)->root[0], 5) << beats;
    EXPECT_EQ(Bar(2)->type[0], 1) << beats;
    // Switching the view away makes the undo bring the chord view back before it restores the
    // range.
    Canvas->SetViewMode(VIEW_STYLE);
    Canvas->UndoRedo(true);
    EXPECT_EQ(Canvas->ViewMode, VIEW_CHORD) << beats;
    for (int bar : {0, 1, 2})
      for (int beat = 0; beat < beats; ++beat) {
        EXPECT_EQ(Bar(bar)->root[beat], 0) << beats << " " << bar << "." << beat;
        EXPECT_EQ(Bar(bar)->type[beat], 0) << beats << " " << bar << "." << beat;
      }
    EXPECT_EQ(Canvas->SelFirstBar, 0);
    EXPECT_EQ(Canvas->SelFirstBeat, beats - 1);
    EXPECT_EQ(Canvas->SelLastBar, 2);
    EXPECT_EQ(Canvas->SelLastBeat, 0);
    Canvas->UndoRedo(false);
    EXPECT_EQ(Bar(0)->root[beats - 1], 5) << beats;
    // The beats just outside the range, here and at beat 1 of bar 2, show that redo fills no more
    // than the selection.
    EXPECT_EQ(Bar(0)->root[0], 0) << beats;
    EXPECT_EQ(Bar(2)->root[0], 5) << beats;
    EXPECT_EQ(Bar(2)->root[1], 0) << beats;
    // The next pass opens its own canvas, so this one is deleted and both pointers to it are
    // cleared.
    delete Canvas;
    Canvas = nullptr;
    Main->Canvas = nullptr;
  }
  ::MeterBeats = 4;
}

TEST_F(EditorUndoTest, AnAddedTrackGoesAndComesBackAndTheSelectionFollows) {
  MakeSong({{0, 4}});
  ::StagePreset = 3;
  AddAudio([](int, int) { return 0; });
  OpenCanvas(965, 300);
  NewAudioTrack(GetBarCount(), true);
  Canvas->UpdateLayout(false);
  // Track 0, the one from AddAudio and the new one, which therefore has index 2.
  ASSERT_EQ(SongAudio->Count(), 3);
  // Looks up the row of audio track 2; the row that SelectTrack takes is one less than what
  // FindShowTrack returns.
  Canvas->SelectTrack(Canvas->FindShowTrack(1, 2) - 1, -1, -1, true);
  ASSERT_EQ(::SelectedAudioTrack, 2);
  Calls().clear();
  Main->Messages.clear();
  Canvas->UndoRedo(true);
  EXPECT_EQ(SongAudio->Count(), 2);
  EXPECT_EQ(::SelectedAudioTrack, -1) << "the selected track went";
  EXPECT_NE(CallsJoined().find("Undo(1)"), std::string::npos);
  EXPECT_NE(Main->MessagesJoined().find(Format("0x%X(0,0)", unsigned(UM_UPDATE_BUTTONS))), std::string::npos);
  Canvas->UndoRedo(false);
  EXPECT_EQ(SongAudio->Count(), 3);
  // Redo rebuilds the track with the song's four bars.
  EXPECT_EQ(SongAudio->Track(2)->BarCount(), 4);
  EXPECT_EQ(::SelectedAudioTrack, 2) << "the new track is selected";
  EXPECT_NE(CallsJoined().find("Undo(0)"), std::string::npos);
}

TEST_F(EditorUndoTest, DeletedTracksComeBackInPlaceAndRedoStartsAtTrack1) {
  MakeSong({{0, 4}});
  ::StagePreset = 3;
  // Each track's slots hold its own index, so a slot value later tells which track stands at a
  // position.
  for (int level : {1, 2, 3}) AddAudio([level](int, int) { return level; });
  OpenCanvas(965, 300);
  ASSERT_EQ(SongAudio->Count(), 4);
  // One track, the selected one.
  Canvas->SelectTrack(Canvas->FindShowTrack(1, 2) - 1, -1, -1, true);
  DeleteAudioTrack(2, true);
  Canvas->UpdateLayout(false);
  ASSERT_EQ(SongAudio->Count(), 3);
  Canvas->UndoRedo(true);
  ASSERT_EQ(SongAudio->Count(), 4);
  EXPECT_EQ(SongAudio->Track(2)->bars[0]->slots[0], 2);
  EXPECT_EQ(::SelectedAudioTrack, 2) << "its row is selected again";
  Canvas->UndoRedo(false);
  EXPECT_EQ(SongAudio->Count(), 3);
  // With track 2 gone, the former track 3 has moved down to index 2.
  EXPECT_EQ(SongAudio->Track(2)->bars[0]->slots[0], 3);
  // Brings all four tracks back, so that the second half starts from the full song.
  Canvas->UndoRedo(true);
  // All of them: track 0 stays.
  DeleteAudioTrack(-1, true);
  Canvas->UpdateLayout(false);
  ASSERT_EQ(SongAudio->Count(), 1);
  Canvas->UndoRedo(true);
  ASSERT_EQ(SongAudio->Count(), 4);
  // Every track must return to its own index, not merely the right number of tracks.
  for (int t : {1, 2, 3}) EXPECT_EQ(SongAudio->Track(t)->bars[0]->slots[0], t) << t;
  Canvas->UndoRedo(false);
  EXPECT_EQ(SongAudio->Count(), 1);
  EXPECT_EQ(::SelectedAudioTrack, -1);
}

}  // namespace
