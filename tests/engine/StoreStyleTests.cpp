// A song composed by the composition library from a store style, loaded per channel group,
// exported to MP3 and played to its end: the whole road from the style to the sound.
#include "../composition/ModuleFixture.h"

#include <filesystem>

#include "EngineApi.h"

namespace {

tst::Style BandStyle() {
  tst::Style s;
  tst::Segment a;
  a.number = 0;
  a.variants[0].push_back(tst::ChordTrack(0, 0, 2, {60, 64, 67}));
  a.variants[0].push_back(tst::ChordTrack(1, 33, 2, {36}));
  a.hasDrum = true;
  a.drum = tst::ChordTrack(9, -1, 2, {36, 42});
  tst::Segment fill = a;
  tst::Segment intro;
  intro.variants[0].push_back(tst::ChordTrack(0, 0, 2, {60, 64, 67}));
  intro.variants[1].push_back(tst::ChordTrack(0, 0, 2, {60, 63, 67}));
  tst::Segment outro = intro;
  s.kinds[0] = {a};
  s.kinds[1] = {fill};
  s.kinds[2] = {intro};
  s.kinds[3] = {outro};
  return s;
}

class StoreSong : public tst::ModuleTest {};

TEST_F(StoreSong, ComposedFromAStoreStyleExportedAndPlayed) {
  AddStoreStyle(7, BandStyle());
  // Two channel groups, as the compose driver makes them: piano and bass, then drums.
  tst::StageBuilder g0, g1;
  g0.Add(0, 0, 4, {{0, 0}, {0, 0}, {5, 0}, {7, 0}}, {tst::Part(7, 0, 0, 0, 0), tst::Part(7, 0, 1, 1, 33)});
  g1.Add(0, 0, 4, {{0, 0}}, {tst::Part(7, 0, 9, 9, 0, 100, 1)});
  auto r0 = Compose(g0.Build(), 0, 120);
  auto r1 = Compose(g1.Build(), 0, 120);
  ASSERT_EQ(r0.code, 0);
  ASSERT_EQ(r1.code, 0);

  EngineApi& e = ::Api();
  ASSERT_TRUE(e.missing.empty());
  e.MM_ResetProject();
  e.MM_SetTempo(120);
  e.MM_SetTimeSignature(0);
  ASSERT_EQ(e.MM_LoadCompose(0, r0.data.data(), int(r0.data.size()), 0xFF, nullptr), 0);
  ASSERT_EQ(e.MM_LoadCompose(1, r1.data.data(), int(r1.data.size()), 0xFF, nullptr), 0);
  std::string dir = TempDir(), mp3 = dir + "/song.mp3", mid = dir + "/song.mid";
  HWND win = CreateMessageWindow();
  ASSERT_EQ(e.MM_Save(win, 0x600, mp3.c_str(), MM_FILE_MP3), 0);
  Sound s;
  ASSERT_TRUE(ReadMp3(mp3, s));
  EXPECT_NEAR(double(s.frames()) / 44100, 8.0, 0.1);  // four bars at 120
  for (int bar = 0; bar < 4; ++bar)  // every bar sounds
    EXPECT_GT(s.Rms(size_t(bar) * 88200, size_t(bar + 1) * 88200), 0.01) << "bar " << bar;
  // The MIDI export holds the composed notes of both groups.
  ASSERT_EQ(e.MM_Save(win, 0x600, mid.c_str(), 0), 0);
  ReadFile f;
  ASSERT_TRUE(ReadSmf(Slurp(mid), f));
  size_t notes = 0, composed = 0;
  for (auto& t : f.events)
    for (auto& ev : t) notes += (ev.status & 0xF0) == 0x90 && ev.d2 > 0;
  for (auto* r : {&r0, &r1})
    for (auto& t : r->file.tracks)
      for (auto& n : t.notes) composed += n.velocity > 0;
  EXPECT_EQ(notes, composed);
  EXPECT_GT(notes, 0u);
  // Played from its last bar, the end is reported.
  Drain(win);
  ASSERT_EQ(e.MM_Play(win, 3.5, 2), 0);
  EXPECT_EQ(WaitFor(win, UM_PLAYBACK_ENDED, 4000).message, unsigned(UM_PLAYBACK_ENDED));
  DestroyMessageWindow(win);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
