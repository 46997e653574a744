// The compose driver and the project file with the real composition library, style store and
// engine: a song of a published starter style composes into the MIDI tracks' notes, and a song
// of a local style is saved, opened under a fresh profile without that style (restored from
// the file's copy) and composes the same notes.
#include <filesystem>
#include <tuple>

#include "ProjectModuleFixture.h"
#include "SmfBuilder.h"
#include "StyleLists.h"

namespace {

using Notes = std::vector<std::tuple<int, int, int, int>>;  // track, pitch, start, end

Notes NotesOfTracks() {
  Notes out;
  for (size_t t = 0; t < SongMidi->tracks.size(); ++t)
    for (const tagMidiNote* n : SongMidi->tracks[t]->notes) out.emplace_back(int(t), n->pitch, n->start, n->end);
  return out;
}

TEST_F(ProjectModuleTest, AStarterStyleSongComposesIntoTheMidiTracks) {
  tagProStyle* style = StarterTheme(8, {3, 7});
  ASSERT_NE(style, nullptr);
  ASSERT_GT(SongTheme.StageCount(), 0);
  // The parts take turns on two sound fonts by channel: two channel groups, one request each.
  SoundFontRecord* second = AddSoundFont("TimGM6mb 2");
  std::snprintf(second->path, sizeof second->path, "%s", font->path);
  for (tagOpusStage* s : SongTheme.stages)
    for (tagTrack* p : s->parts) p->port = uint8_t(p->channel % 2);
  SongOpus.Assign(style->kind, style->id, SongTheme.stages);
  SongMidi->SyncWithOpus();
  ASSERT_EQ(SongMidi->groups.size(), 2u);
  // Every group composed and loaded, and each has notes to show.
  EXPECT_TRUE(ComposeSong());
  for (const tagChnoUsed* g : SongMidi->groups) {
    size_t notes = 0;
    for (const TMidiTrack* t : SongMidi->tracks) notes += t->group == g->group ? t->notes.size() : 0;
    EXPECT_GT(notes, 0u) << "group " << int(g->group);
  }
  // Saved and opened again, the song composes the same notes.
  const Notes before = NotesOfTracks();
  ASSERT_EQ(WriteProjectFile(Path("starter.hpj").c_str(), SAVE_KIND_USER, progress), 1);
  ASSERT_EQ(ReadProjectFile(Path("starter.hpj").c_str(), progress), 1);
  EXPECT_EQ(Posted(progress), "0x507(0) 0x507(0)");
  EXPECT_TRUE(ComposeSong());
  EXPECT_EQ(NotesOfTracks(), before);
}

TEST_F(ProjectModuleTest, ALocalStyleSongOpensWithoutItsStyleAndComposesTheSameNotes) {
  // A local style of its own data: a lead imported from a MIDI file, saved.
  const std::string midi = Path("lead.mid");
  std::vector<smf::Note> notes;
  for (uint32_t q = 0; q < 8; ++q) notes.push_back({q * 192, 180, q % 2 ? 76 : 72, 3});
  WriteBytes(midi, smf::File(1, 192, {smf::Conductor(), smf::Melody(notes)}));
  int number = 0, flags = 0;
  uint8_t partList[64] = {};
  ASSERT_EQ(::CM_AddTempSegment(-1, 0, midi.c_str(), 0, 120, 0, &number, &flags, partList), 2);
  std::vector<uint8_t> rec(CM_LOCAL_INFO_SIZE, 0);
  rec[0] = 120;
  std::strcpy(reinterpret_cast<char*>(rec.data()) + 4, "Mine");
  for (int i = 0; i < 32; ++i) rec[64 + i] = 100;
  rec[44] = 1;
  uint8_t* entry = rec.data() + 96;  // kind 0, variant 0, part 0: the imported lead
  const int32_t tempKind = STYLE_KIND_TEMP, tempId = 0;
  std::memcpy(entry, &tempKind, 4);
  std::memcpy(entry + 4, &tempId, 4);
  entry[8] = uint8_t(number);
  entry[9] = 3;
  entry[10] = 73;
  entry[11] = 100;
  tagProStyle local{-1, 0, rec.data()};
  ASSERT_EQ(::CM_SaveLocalStyle(&local), 0);
  ::CM_DeleteTempStyle(-1);
  ::LoadStyleCatalog();
  ASSERT_NE(::FindStyle(local.kind, local.id), nullptr);

  auto* stage = MakeStage(0, 4);
  tagTrack* part = MakePart(local.kind, local.id, 3, 3, 73, 0x00, 0xFF);
  part->variant = uint8_t(number);
  stage->parts.push_back(part);
  SongTheme.stages.push_back(CopyStage(stage));
  SongOpus.InsertStage(-1, stage);
  SongMidi->SyncWithOpus();
  ASSERT_TRUE(ComposeSong());
  const Notes before = NotesOfTracks();
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(WriteProjectFile(Path("local.hpj").c_str(), SAVE_KIND_USER, progress), 1);

  FreshProfile();
  ASSERT_EQ(::FindStyle(local.kind, local.id), nullptr);
  ASSERT_EQ(ReadProjectFile(Path("local.hpj").c_str(), progress), 1);
  ASSERT_EQ(SongOpus.StageCount(), 1);
  EXPECT_EQ(SongOpus.stages[0]->parts[0]->styleKind, STYLE_KIND_TEMP);
  ASSERT_EQ(ProjectStyleRecords.size(), 1u);
  EXPECT_EQ(ProjectStyleRecords[0].kind, local.kind);
  EXPECT_EQ(ProjectStyleRecords[0].id, local.id);
  ASSERT_TRUE(ComposeSong());
  EXPECT_EQ(NotesOfTracks(), before);

  // A copy cut short is refused as damaged.
  std::vector<uint8_t> cut = Bytes(Path("local.hpj"));
  cut.resize(cut.size() / 2);
  hm::PutLe32(cut.data() + 4, uint32_t(cut.size()));
  WriteBytes(Path("cut.hpj"), cut);
  Posted(progress);
  EXPECT_EQ(ReadProjectFile(Path("cut.hpj").c_str(), progress), 0);
  EXPECT_EQ(Posted(progress), "0x505(263)");
}

}  // namespace
