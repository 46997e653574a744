// The audio row's range as the recording range, the clip of a double click, the transfer of
// audio with its undo record and engine bracket, and the scrolling at the edges during a drag.
#include <cstring>

#include "EditorFixture.h"

namespace {

using namespace model;

constexpr int kRow0 = 60, kRow1 = 91;
int BarX(int bar) { return 7 + 120 * bar; }
int32_t Level(int level) { return level << 16 | level; }

class AudioTest : public EditorTest {
 protected:
  // A song of 8 bars with one audio track (row 0), selected.
  void Open(const std::function<int32_t(int, int)>& level = [](int, int) { return 0; }) {
    MakeSong({{0, 8}});
    AddAudio(level);
    OpenCanvas(965, 300);
    Canvas->SelectTrack(0, -1, -1, true);
  }
  // Where the recording menu was opened: bar, x inside it.
  void RightClickAt(int bar, int x) {
    Canvas->PressX = BarX(bar) + x;
    Canvas->PressY = kRow0 + 10;
  }
  std::string Range() const {
    return std::to_string(Canvas->SelFirstBar) + ":" + std::to_string(Canvas->SelFirstPos) + "-" +
           std::to_string(Canvas->SelLastBar) + ":" + std::to_string(Canvas->SelLastPos);
  }
};

TEST_F(AudioTest, TheRecordingStartLeavesAtLeastTheShortestTake) {
  Open();
  RightClickAt(7, 115);  // 5/120 before the song's end
  Canvas->SetRecordStart();
  EXPECT_EQ(Range(), "7:109--1:-1");  // 959 - 10 = 949
  // 5/120 before the end pushes the end to 10/120 after the start.
  Canvas->SetTrackRange(-1, -1, 4, 0, false);
  RightClickAt(3, 115);
  Canvas->SetRecordStart();
  EXPECT_EQ(Range(), "3:115-4:5");
  // At or after the end, the end goes.
  RightClickAt(5, 0);
  Canvas->SetRecordStart();
  EXPECT_EQ(Range(), "5:0--1:-1");
}

TEST_F(AudioTest, TheRecordingEndBeforeTheStartRemovesTheStart) {
  Open();
  Canvas->SetTrackRange(3, 0, -1, -1, false);
  RightClickAt(2, 0);
  Canvas->SetRecordEnd();
  EXPECT_EQ(Range(), "-1:-1-2:0");
  // Close after the start, the start moves back to leave the shortest take.
  Canvas->SetTrackRange(3, 0, -1, -1, false);
  RightClickAt(3, 4);
  Canvas->SetRecordEnd();
  EXPECT_EQ(Range(), "2:114-3:4");
  // Never before the shortest take from the song's start; 15/120 in 2/4.
  Canvas->SetTrackRange(-1, -1, -1, -1, false);
  RightClickAt(0, 8);
  Canvas->SetRecordEnd();
  EXPECT_EQ(Range(), "-1:-1-0:10");
  SetTimeSignature(METER_2_4, false);
  RightClickAt(0, 8);
  Canvas->SetRecordEnd();
  EXPECT_EQ(Range(), "-1:-1-0:15");
  Canvas->SetTrackRange(1, 0, 2, 0, false);
  Canvas->ClearRecordStart();
  EXPECT_EQ(Range(), "-1:-1-2:0");
  Canvas->SetTrackRange(1, 0, 2, 0, false);
  Canvas->ClearRecordEnd();
  EXPECT_EQ(Range(), "1:0--1:-1");
}

TEST_F(AudioTest, ADoubleClickSelectsTheClipAroundIt) {
  // Loud in bar 2 from slot 10 to slot 100, with a quiet slot in its middle; quiet elsewhere.
  Open([](int bar, int slot) { return bar == 2 && slot >= 10 && slot <= 100 && slot != 50 ? Level(4000) : Level(300); });
  const int x = BarX(2) + 40, y = kRow0 + 10;
  Press(x, y);
  Release(x, y);
  Press(x, y);
  Release(x, y);
  EXPECT_EQ(Range(), "2:10-2:100");
  Pause();
  // In silence nothing is selected.
  Canvas->SetTrackRange(-1, -1, -1, -1, false);
  Canvas->SelectAudioClipAt(5, 60);
  EXPECT_EQ(Range(), "-1:-1--1:-1");
  // A clip that reaches the song's start or end runs to it.
  Canvas->SelectAudioClipAt(2, 40);
  EXPECT_EQ(Range(), "2:10-2:100");
  for (int s = 0; s < 30; ++s) SongAudio->Track(1)->bars[0]->slots[s] = Level(5000);
  for (int s = 100; s < 120; ++s) SongAudio->Track(1)->bars[7]->slots[s] = Level(5000);
  Canvas->SelectAudioClipAt(0, 5);
  EXPECT_EQ(Range(), "0:0-0:29");
  Canvas->SelectAudioClipAt(7, 110);
  EXPECT_EQ(Range(), "7:100-7:119");
}

TEST_F(AudioTest, AMoveToAnotherTrackIsOneRecordInOneEngineBracket) {
  MakeSong({{0, 8}});
  AddAudio([](int bar, int slot) { return bar == 1 ? Level(1000 + slot) : 0; });
  AddAudio([](int bar, int) { return bar == 7 ? Level(10) : 0; });
  OpenCanvas(965, 300);
  Canvas->SelectTrack(0, -1, -1, true);
  Canvas->SetTrackRange(1, 0, 2, 0, false);
  const size_t before = UndoHistory.records.size();
  Press(BarX(1) + 60, kRow0 + 10);
  Move(BarX(1) + 70, kRow0 + 10);
  ASSERT_TRUE(DragActive);
  Move(BarX(3) + 2, kRow1 + 10);
  EXPECT_EQ(Canvas->SelRow, 1);
  EXPECT_EQ(Canvas->CursorBar, 3);
  EXPECT_EQ(Canvas->CursorPos, 2);
  Calls().clear();
  Release(BarX(3) + 2, kRow1 + 10);
  EXPECT_EQ(CallsJoined(), "AddUndoBefore(2:2,1) AudioMove(2,3.01667,1,1,2,4) AddUndoAfter(2:2,1)");
  ASSERT_EQ(UndoHistory.records.size(), before + 1);
  const tagUndoLite* r = UndoHistory.records.back();
  EXPECT_EQ(r->code, UNDO_MOVE_AUDIO);
  EXPECT_EQ(r->param1, 2);
  EXPECT_EQ(r->param2, 3 << 16 | 2);
  EXPECT_EQ(r->param3, 4 << 16 | 2);
  EXPECT_EQ(r->amend1, 1);
  EXPECT_EQ(r->amend2, 1 << 16 | 0);
  EXPECT_EQ(r->amend3, 2 << 16 | 0);
  EXPECT_EQ(r->extra1, nullptr);
  const auto* was = static_cast<const int32_t*>(r->before);
  const auto* now = static_cast<const int32_t*>(r->after);
  EXPECT_EQ(was[0], 0);
  EXPECT_EQ(now[0], Level(1000));
  EXPECT_EQ(now[119], Level(1119));
  // The model moved: the source is silent, the destination holds the audio, selected.
  EXPECT_EQ(SongAudio->Track(1)->bars[1]->slots[5], 0);
  EXPECT_EQ(SongAudio->Track(2)->bars[3]->slots[2], Level(1000));
  EXPECT_EQ(Range(), "3:2-4:2");
  EXPECT_EQ(::SelectedAudioTrack, 2);
}

TEST_F(AudioTest, AMoveOntoAShorterRangeSavesAndClearsWhatDoesNotFit) {
  MakeSong({{0, 8}});
  AddAudio([](int bar, int slot) { return bar == 1 ? Level(1000 + slot) : 0; });
  AddAudio([](int, int) { return 0; });
  OpenCanvas(965, 300);
  // A paste of 1:0-2:0 into 5:0-5:60 of track 2: 60 slots fit.
  Canvas->SelectTrack(1, 5, 0, true);
  Canvas->SetTrackRange(5, 0, 5, 60, false);
  Calls().clear();
  Canvas->TransferAudio(1, 1, 0, 2, 0, true);
  EXPECT_EQ(CallsJoined(),
            "AddUndoBefore(2:2,1) AudioMove(-1,0,1,1.5,2,6) AudioMove(2,5,1,1,1.5,4) AddUndoAfter(2:2,1)");
  const tagUndoLite* r = UndoHistory.records.back();
  EXPECT_EQ(r->param3, 5 << 16 | 60);
  // The source's end as it was: the saved part runs from 1:60 to it.
  EXPECT_EQ(r->amend2, 1 << 16 | 0);
  EXPECT_EQ(r->amend3, 2 << 16 | 0);
  ASSERT_NE(r->extra1, nullptr);
  EXPECT_EQ(static_cast<const int32_t*>(r->extra1)[0], Level(1060));
  EXPECT_EQ(SongAudio->Track(1)->bars[1]->slots[70], 0);
}

TEST_F(AudioTest, ACopyIntoTrackZeroKeepsTheSongKeyAndLeavesTheBracketOpen) {
  MakeSong({{0, 4}}, 4);
  AddAudio([](int bar, int) { return bar == 1 ? Level(2000) : 0; });
  TAudioTrack* melody = SongAudio->Track(0);
  for (int b = 0; b < 4; ++b) melody->bars.push_back(new tagWaveBar);
  melody->SetFlag(TRACK_FLAG_HIDDEN, false);
  ::StagePreset = 0;
  OpenCanvas(965, 300);
  ASSERT_EQ(Canvas->FindShowTrack(1, 0), 1);
  Canvas->SelectTrack(0, 2, 0, true);
  EXPECT_EQ(::SelectedAudioTrack, 0);
  Calls().clear();
  Canvas->TransferAudio(1, 1, 0, 2, 0, false);
  EXPECT_EQ(CallsJoined(), "AddUndoBefore(1:0) AudioMove(0,2,1,1,2,5)");
  const tagUndoLite* r = UndoHistory.records.back();
  EXPECT_EQ(r->code, UNDO_COPY_AUDIO);
  EXPECT_EQ(r->param1, 0);
  EXPECT_EQ(r->param2, 4);
  EXPECT_EQ(r->param3, -1);
  EXPECT_EQ(r->after, nullptr);
  const auto* copy = static_cast<const TAudioTrack*>(r->before);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->BarCount(), 4);
  EXPECT_EQ(copy->bars[2]->slots[0], 0);  // as it was before the copy
  EXPECT_EQ(melody->bars[2]->slots[0], Level(2000));
}

TEST_F(AudioTest, TheEdgeScrollsAfter500And200Milliseconds) {
  MakeSong({{0, 80}});
  OpenCanvas(965, 300, true, VIEW_STYLE);  // 10 lines, 5 visible
  Press(BarX(1) + 10, 20);
  ASSERT_TRUE(Canvas->DragSelecting);
  Move(BarX(1) + 10, 295);  // within the cursor band's height of the bottom
  ASSERT_NE(Canvas->ScrollTimer, nullptr);
  Application->AdvanceTime(499);
  EXPECT_EQ(Canvas->FirstLine, 0);
  Application->AdvanceTime(1);
  EXPECT_EQ(Canvas->FirstLine, 1);
  Application->AdvanceTime(199);
  EXPECT_EQ(Canvas->FirstLine, 1);
  Application->AdvanceTime(1);
  EXPECT_EQ(Canvas->FirstLine, 2);
  Application->AdvanceTime(600);  // three more steps reach the last first line, 5
  EXPECT_EQ(Canvas->FirstLine, 5);
  EXPECT_EQ(Canvas->ScrollTimer, nullptr);
  // Back up at the top, and away from the edge the timer stops.
  Move(BarX(1) + 10, 5);
  ASSERT_NE(Canvas->ScrollTimer, nullptr);
  Application->AdvanceTime(500);
  EXPECT_EQ(Canvas->FirstLine, 4);
  Move(BarX(1) + 10, 150);
  EXPECT_EQ(Canvas->ScrollTimer, nullptr);
  Release(BarX(1) + 10, 150);
}

TEST_F(AudioTest, TheBarsScrollSidewaysPastTheCanvasEdges) {
  MakeSong({{0, 40}});
  AddAudio([](int, int) { return 0; });
  OpenCanvas(965, 300, false);
  Canvas->DragSelecting = true;
  // The side panel on the right: only a brush or a panel drag scrolls from beyond the edge.
  Canvas->UpdateAutoScroll(970, 100);
  EXPECT_EQ(Canvas->ScrollTimer, nullptr);
  DragActive = true;
  Canvas->UpdateAutoScroll(970, 100);
  ASSERT_NE(Canvas->ScrollTimer, nullptr);
  EXPECT_EQ(Canvas->ScrollTimer->Tag, 0x10001);
  Canvas->BrushDragActive = true;
  Canvas->UpdateAutoScroll(965 + 100, 100);
  EXPECT_NE(Canvas->ScrollTimer, nullptr);
  DragActive = false;
  Canvas->UpdateAutoScroll(965 + 130, 100);
  EXPECT_EQ(Canvas->ScrollTimer, nullptr);
  Canvas->BrushDragActive = false;
  Canvas->DragSelecting = false;
}

}  // namespace
