// A song made from a starter style and composed for real, as the canvas shows it in both
// layouts: the MIDI rows come from the composition and show its notes.
#include "EditorFixture.h"
#include "StarterSong.h"

namespace {

using namespace model;

class ComposedSongTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    std::string error;
    ASSERT_TRUE(song.Open(error)) << error;
  }
  void TearDown() override {
    EditorTest::TearDown();
    song.Close();
  }
  StarterSong song;
};

TEST_F(ComposedSongTest, TheHorizontalLayoutShowsTheComposedTracks) {
  std::string error;
  ASSERT_TRUE(song.Build(16, 7, error)) << error;
  ASSERT_FALSE(SongMidi->tracks.empty());
  AddAudio([](int bar, int slot) { return bar < 4 ? (3000 + 40 * slot) << 16 | (3000 + 40 * slot) : 0; });
  OpenCanvas(965, 400);
  EXPECT_EQ(Canvas->BarCount, 16);
  ASSERT_EQ(Canvas->ShownRows.size(), 1u);  // the vertical layout: the audio track alone
  // The switch composes the song again and builds the rows after it.
  SongOpus.stages[0]->bars[0]->root[0] = 2;
  Canvas->SetVerticalLayout(false);
  EXPECT_EQ(Canvas->ShownRows.size(), SongMidi->tracks.size() + 1);
  for (size_t i = 0; i < SongMidi->tracks.size(); ++i) {
    EXPECT_EQ(Canvas->ShownRows[i]->kind, 0);
    EXPECT_EQ(Canvas->ShownRows[i]->track, SongMidi->tracks[i]);
  }
  size_t notes = 0;
  for (const TMidiTrack* t : SongMidi->tracks) notes += t->notes.size();
  EXPECT_GT(notes, 0u);
  // Some row shows notes in colours of the note table.
  Paint();
  int noted = 0;
  for (int r = 0; r < Canvas->VisibleRows && r < int(SongMidi->tracks.size()); ++r)
    for (int x = Canvas->BarsLeft; x < 900; x += 3)
      for (int y = 60 + 31 * r; y < 60 + 31 * r + 30; ++y) {
        TColor c = Pixel(x, y);
        for (uint32_t n : NoteColors) noted += c == TColor(n);
      }
  EXPECT_GT(noted, 0);
}

}  // namespace
