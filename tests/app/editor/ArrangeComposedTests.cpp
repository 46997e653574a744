// The arrangement panel on a song of the first 4/4 starter style, composed by the real
// composition library: the song rebuilt with an intro and an outro, bars moved and the move
// undone, the style applied again, a part auditioned and the count-in composed.
#include "ArrangeFixture.h"
#include "ComposeDriver.h"
#include "StarterSong.h"

namespace {

using namespace model;

class ArrangeComposedTest : public ArrangeTest {
 protected:
  void SetUp() override {
    ArrangeTest::SetUp();
    std::string error;
    ASSERT_TRUE(song.Open(error)) << error;
    ASSERT_TRUE(song.Build(16, 7, error)) << error;
    ::CM_Compose = real = ::CM_Compose;
  }
  void TearDown() override {
    song.Close();  // its style record is its own, not the style lists'
    ArrangeTest::TearDown();
  }
  size_t Notes() const {
    size_t n = 0;
    for (const TMidiTrack* t : SongMidi->tracks) n += t->notes.size();
    return n;
  }
  StarterSong song;
  PFN_CM_Compose real = nullptr;
};

TEST_F(ArrangeComposedTest, TheRebuiltSongComposesAndAMoveUndoesToTheSameSong) {
  ASSERT_NE(::CurrentStyleItem, nullptr);
  OpenCanvas(965, 400, false, VIEW_STYLE);
  Arrange->RebuildSong(::CurrentStyleItem, 1);
  ASSERT_GT(SongOpus.StageCount(), 2);
  EXPECT_TRUE(TreeMatchesSong());
  EXPECT_GT(Notes(), 0u) << "composed by the library";
  EXPECT_FALSE(CallsLike("LoadCompose").empty());
  const std::string before = Snapshot();
  const int bars = SongOpus.barCount;
  Arrange->EditBarRange(4, 7, BAR_EDIT_MOVE, bars - 2);
  EXPECT_TRUE(TreeMatchesSong());
  Arrange->UndoRedo(true);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(TreeMatchesSong());
  Arrange->ApplyStyle(::CurrentStyleItem);
  EXPECT_TRUE(TreeMatchesSong());
  EXPECT_GT(Notes(), 0u);
  Arrange->UndoRedo(true);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(ArrangeComposedTest, APartAuditionAndTheCountInCompose) {
  OpenCanvas(965, 400, true, VIEW_STYLE);
  Arrange->RebuildSong(::CurrentStyleItem, 1);
  ::CM_Compose = real;
  TTrackItem* part = Arrange->StageItem(1)->Track(0);
  ASSERT_NE(part, nullptr);
  std::vector<uint8_t> buffer(100000);
  uint32_t length = uint32_t(buffer.size());
  EXPECT_EQ(ComposePart(part, &length, buffer.data(), 0, 4), 0);
  EXPECT_GT(length, 0u);
  std::vector<uint8_t> countIn(1000000);
  uint32_t n = uint32_t(countIn.size());
  EXPECT_TRUE(Arrange->MakeCountIn(countIn.data(), &n));
  EXPECT_GT(n, 0u);
}

}  // namespace
