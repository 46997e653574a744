// Saving: the bytes of a project file against a file written from the layout's tables, the
// three save kinds, and saves that fail leaving the previous file as it was.
#include <filesystem>

#include "FileSizeLimit.h"
#include "ProjectFixture.h"
#include "Settings.h"

namespace {

constexpr int32_t kLocalKind = 1700000000;
constexpr int32_t kLocalId = 77;
constexpr int32_t kSynthId = 0x53594E54;

// Each expected file is built by hand beside the song that should produce it. A value changed in
// SmallSong needs the same change in ExpectedSmallSong.
class ProjectSaveTest : public ProjectTest {
 protected:
  // Two stages of a local style (a sound-font part in group 0, a VST drum part in group 1),
  // their MIDI tracks, an audio track with an effect, and the style as the current style.
  void SmallSong() {
    // Added first, so it answers to port 0x00; the instrument is the first of its own list and
    // answers to 0x80.
    AddSoundFont("GeneralUser");
    AddVstInstrument(kSynthId);
    tagProStyle* local = AddStyle(kLocalKind, kLocalId);
    ::SongKey = 2;
    ::SongTempo = 120;
    std::snprintf(::DefaultFontName, sizeof ::DefaultFontName, "GeneralUser");
    ::ExtendFont = true;
    AccompanimentVolume = 0.25f;
    AccompanimentMuted = true;
    // Two bars with roots 0 and 1; the stage below has one bar from root 5. The expected lists
    // show the same as Bar(0), Bar(1) and Bar(5).
    tagOpusStage* a = MakeStage(0, 2, 0);
    a->variant = 2;
    a->volume = 90;
    tagTrack* p1 = MakePart(kLocalKind, kLocalId, 0, 0, 5, 0x00, 0);
    p1->variant = 2;
    a->parts.push_back(p1);
    tagOpusStage* b = MakeStage(1, 1, 5);
    b->parts.push_back(MakePart(kLocalKind, kLocalId, 9, 9, 0, 0x80, 1));
    SongTheme.key = 2;
    SongTheme.pickup = 1;
    SongTheme.styleKind = kLocalKind;
    SongTheme.styleId = kLocalId;
    SongTheme.stages = {a, b};
    SongTheme.barCount = 3;
    // Assigned with reference (0, 0), yet the file is to name the local style for the arrangement:
    // that comes from the song's style item set next.
    SongOpus.Assign(0, 0, SongTheme.stages);
    ::SongStyleItem = new TStyleItem(local, 0);
    AddMidiTrack(0, 0, 0x00, 5);
    AddMidiTrack(1, 9, 0x80, 0);
    // The song already holds an empty track 0, so this is the second of the two audio tracks in
    // the file.
    auto* audio = new TAudioTrack;
    audio->bars = {new tagWaveBar, new tagWaveBar};
    const float params[2] = {0.5f, 0.25f};
    audio->effects.push_back(NewAudioFx(1, 3, 0, 2, params));
    SongAudio->tracks.push_back(audio);
    ::CurrentStyleItem = new TStyleItem(local, 0);
    TSegmentItem* segment = ::CurrentStyleItem->AddSegment(0, 2, false, 80, -1, 0, 0);
    segment->Bars = 4;
    segment->AddTrack(local, new tagTrack(*p1), -1, true, 0);
  }

  // The same song from the tables: the engine's part is the stand-in's.
  std::vector<uint8_t> ExpectedSmallSong(int saveKind, const std::vector<uint8_t>& embedded) {
    // The low half is 7, so the fields that depend on the version are all present: save kind,
    // extended fonts and the part's group.
    const uint32_t v = 0x00050007;
    FileBuilder f;
    f.Header(v, saveKind, 0, 120, 2, "GeneralUser");
    f.Levels(v, true, 0.5f, 0.75f, 0.25f, true);
    using P = FileBuilder::Part;
    const std::vector<FileBuilder::Stage> stages = {
        {0, 2, 0xFF, 90, {Bar(0), Bar(1)}, {P{kLocalKind, kLocalId, 2, 0, 0, 5, 5, 100, 100, 0x00, 0}}},
        {1, 0, 0xFF, 100, {Bar(5)}, {P{kLocalKind, kLocalId, 0, 9, 9, 0, 0, 100, 100, 0x80, 1}}}};
    f.I32(2);
    f.U8(1);
    f.I32(kLocalKind);
    f.I32(kLocalId);
    f.Stages(v, stages);
    // The arrangement repeats the style reference and the stages but has no key or pickup of its
    // own.
    f.I32(kLocalKind);
    f.I32(kLocalId);
    f.Stages(v, stages);
    // MIDI tracks: mixing head, port, channel, program, group.
    f.U32(2);
    for (uint8_t b : {0, 100, 0, 0, 0x00, 0, 5, 0}) f.U8(b);
    for (uint8_t b : {0, 100, 0, 0, 0x80, 9, 0, 1}) f.U8(b);
    // Ports: the sound font by name, the instrument by id without state.
    f.U32(2);
    f.U8(0x00);
    // Here the length is 11 and no zero follows, unlike the font name in the header, which is
    // stored as 12 with its zero.
    f.U8(11);
    f.Bytes("GeneralUser");
    f.U8(0x80);
    f.U32(uint32_t(kSynthId));
    f.U32(0);
    // An upload writes a count of zero in place of the tracks; apart from this and the save kind
    // the two files are equal.
    if (saveKind == SAVE_KIND_UPLOAD) {
      f.U32(0);
    } else {
      f.U32(2);
      f.U32(0);
      for (uint8_t b : {0, 100, 0, 0}) f.U8(b);
      f.U32(0);
      f.U32(2);
      for (uint8_t b : {0, 100, 0, 0}) f.U8(b);
      f.U32(1);
      f.I32(1);
      f.I32(3);
      f.w.I16(0);
      f.w.I16(2);
      f.w.F32(0.5f);
      f.w.F32(0.25f);
    }
    // Current style: one segment (kind 0, variant 2, volume 80, 4 bars) of one part.
    f.I32(kLocalKind);
    f.I32(kLocalId);
    f.U32(1);
    for (uint8_t b : {0, 2, 80}) f.U8(b);
    f.U32(4);
    f.U32(1);
    f.I32(kLocalKind);
    f.I32(kLocalId);
    // Seven bytes where a stage's part has nine: port and group are not stored for the current
    // style.
    for (uint8_t b : {2, 0, 0, 5, 5, 100, 100}) f.U8(b);
    f.Tail(2, 0, false, false);
    // One entry although the template, the arrangement and the current style all refer to it: a
    // style is embedded once.
    f.U32(1);
    f.I32(kLocalKind);
    f.I32(kLocalId);
    f.U32(uint32_t(embedded.size()));
    f.w.Bytes(embedded.data(), embedded.size());
    f.Bytes(std::string("AMEP") + std::string(4, '\x07'));
    return f.Finish();
  }
  // Every file of the folder but the settings' folders.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    // Only the top folder is listed and directories are skipped, so a temporary file left beside
    // the project would show up. Sorting is needed because the iterator gives no fixed order.
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ProjectSaveTest, ASmallSongIsWrittenAsTheTablesGiveIt) {
  SmallSong();
  ASSERT_EQ(WriteProjectFile(Path("song.hpj").c_str(), SAVE_KIND_USER, progress), 1);
  std::vector<uint8_t> file = Bytes(Path("song.hpj"));
  std::vector<uint8_t> expected = ExpectedSmallSong(SAVE_KIND_USER, BackupBytes(kLocalKind, kLocalId));
  ASSERT_EQ(file.size(), expected.size());
  for (size_t i = 0; i < file.size(); ++i) ASSERT_EQ(file[i], expected[i]) << "byte " << i;
  EXPECT_EQ(hm::GetLe32(file.data() + 4), file.size());
  // The uses of the style in the order met: (kind 0, variant 2), then (kind 1, variant 0).
  EXPECT_EQ(Log().Find("ProjBackupStyle"), "ProjBackupStyle 1700000000 77 0:2 1:0");
  // 128 is port 0x80, 100000 the room offered for the state, and mode 0 asks for it.
  EXPECT_EQ(Log().Find("HandleVSTiPreset"), "HandleVSTiPreset 128 100000 0");
  EXPECT_EQ(Log().Find("SaveProject"), "SaveProject 1");
  EXPECT_EQ(Files(), std::vector<std::string>{"song.hpj"});
}

TEST_F(ProjectSaveTest, AnUploadCopyHasNoAudioTracksAndChangesNothing) {
  SmallSong();
  ::CurrentProjectPath = u"/elsewhere/old.hpj";
  // Gives the history an entry, so that a save which wrongly moved the saved marks would show in
  // the checks below.
  UndoHistory.Add(UNDO_SET_SONG_KEY, 0, 0, 0, nullptr, nullptr);
  ASSERT_EQ(WriteProjectFile(Path("up.hpj").c_str(), SAVE_KIND_UPLOAD, 0), 1);
  EXPECT_EQ(Bytes(Path("up.hpj")), ExpectedSmallSong(SAVE_KIND_UPLOAD, BackupBytes(kLocalKind, kLocalId)));
  EXPECT_EQ(::CurrentProjectPath, u"/elsewhere/old.hpj");
  EXPECT_TRUE(::RecentProjectList.empty());
  EXPECT_EQ(SavedUndoTop, 0u);
  EXPECT_EQ(AutoSavedUndoTop, 0u);
}

TEST_F(ProjectSaveTest, ARestoredTemporaryStyleIsStoredAsItsFileHadIt) {
  SmallSong();
  // Temporary style 4 stands for the local style the file named. With the song pointed at it
  // everywhere, the file must still carry the local reference, while the backup is asked for by
  // the temporary one, -1 and 4.
  ProjectStyleRecords.push_back({4, kLocalKind, kLocalId});
  tagProStyle* temp = AddStyle(STYLE_KIND_TEMP, 4);
  SongTheme.ReplaceStyleRef(kLocalKind, kLocalId, 4);
  SongOpus.ReplaceStyleRef(kLocalKind, kLocalId, 4);
  ::SongStyleItem->Style = temp;
  ::CurrentStyleItem->Style = temp;
  ::CurrentStyleItem->Segment(0)->Track(0)->Part->styleKind = STYLE_KIND_TEMP;
  ::CurrentStyleItem->Segment(0)->Track(0)->Part->styleId = 4;
  ASSERT_EQ(WriteProjectFile(Path("song.hpj").c_str(), SAVE_KIND_USER, progress), 1);
  EXPECT_EQ(Bytes(Path("song.hpj")), ExpectedSmallSong(SAVE_KIND_USER, BackupBytes(STYLE_KIND_TEMP, 4)));
  EXPECT_EQ(Log().Find("ProjBackupStyle"), "ProjBackupStyle -1 4 0:2 1:0");
}

TEST_F(ProjectSaveTest, AnEmptySong) {
  ASSERT_EQ(WriteProjectFile(Path("empty.hpj").c_str(), SAVE_KIND_AUTO, 0), 1);
  const uint32_t v = 0x00050007;
  FileBuilder f;
  f.Header(v, SAVE_KIND_AUTO, 0, 120, -1, "");
  f.Levels(v, false, 0.5f, 0.75f, 1.0f, false);
  f.I32(-1);  // template: key, pickup, reference (-1, -1), no stages
  f.U8(0);
  f.I32(-1);
  f.I32(-1);
  f.U32(0);
  f.I32(0);  // arrangement: no style item
  f.I32(0);
  f.U32(0);
  f.U32(0);  // MIDI tracks
  f.U32(0);  // ports
  f.U32(1);  // track 0, empty
  f.U32(0);
  for (uint8_t b : {0, 100, 0, 0}) f.U8(b);
  f.U32(0);
  f.I32(0);  // no current style
  f.I32(0);
  f.U32(0);
  f.Tail(2, 0, false, false);
  f.U32(0);  // no styles
  f.Bytes(std::string("AMEP") + std::string(4, '\x07'));
  EXPECT_EQ(Bytes(Path("empty.hpj")), f.Finish());
  EXPECT_FALSE(Log().Called("ProjBackupStyle"));
}

TEST_F(ProjectSaveTest, PublishedStylesAreNotEmbeddedAndUnknownPortsAreLeftOut) {
  AddSoundFont("Piano");
  AddStyle(STYLE_KIND_STORE, 5);
  tagOpusStage* s = MakeStage(0, 1, 0);
  s->parts.push_back(MakePart(STYLE_KIND_STORE, 5, 0, 0, 0, 0x00, 0));
  s->parts.push_back(MakePart(STYLE_KIND_STORE, 5, 1, 1, 0, 0x07, 0));  // no sound font 7
  // Bit 0x80 selects the instruments and the rest is the place in the list, so 0x85 asks for
  // number 5.
  s->parts.push_back(MakePart(STYLE_KIND_STORE, 5, 2, 2, 0, 0x85, 0));  // no instrument 5
  SongTheme.stages = {s};
  ASSERT_EQ(WriteProjectFile(Path("p.hpj").c_str(), SAVE_KIND_AUTO, 0), 1);
  EXPECT_FALSE(Log().Called("ProjBackupStyle"));
  // Reopened, only the sound font's port was listed.
  Log().calls.clear();
  ASSERT_EQ(ReadProjectFile(Path("p.hpj").c_str(), 0), 1);
  ASSERT_EQ(SongTheme.StageCount(), 1);
  EXPECT_EQ(SongTheme.stages[0]->parts[0]->port, 0x00);
  // The part keeps its port number although the file lists no such port.
  EXPECT_EQ(SongTheme.stages[0]->parts[1]->port, 0x07);
}

TEST_F(ProjectSaveTest, TheLayoutFlagIsAskedOfTheMainForm) {
  TForm form(nullptr);
  form.WindowProc = [&](TMessage& m) {
    if (m.Msg == UM_QUERY_LAYOUT) *reinterpret_cast<uint32_t*>(m.WParam) = 1;
  };
  TCustomForm* before = Application->MainForm();
  Application->SetMainForm(&form);
  ASSERT_EQ(WriteProjectFile(Path("l.hpj").c_str(), SAVE_KIND_AUTO, 0), 1);
  Application->SetMainForm(before);
  std::vector<uint8_t> b = Bytes(Path("l.hpj"));
  // The tail ends 14 bytes before the engine's part: preset, layout, two flags, style count 0.
  ASSERT_GT(b.size(), 22u);
  // From the end: 8 bytes of the engine's part, then 14 of 4 + 4 + 1 + 1 + 4; adding 4 steps over
  // the preset to the layout. The file must therefore be longer than 22 bytes.
  EXPECT_EQ(hm::GetLe32(b.data() + b.size() - 8 - 14 + 4), 1u);
}

TEST_F(ProjectSaveTest, AUserSaveBecomesTheSavedState) {
  SmallSong();
  // An unsaved change and an older automatic save, both of which a user save has to settle.
  UndoHistory.Add(UNDO_SET_SONG_KEY, 0, 0, 0, nullptr, nullptr);
  std::filesystem::create_directories(folder + "/data/temp");
  WriteBytes(folder + "/data/temp/~last.sav", {1, 2, 3});
  ::SaveAutoSaveState(true);
  ::RecentProjectList = {u"/a/one.hpj", ::AnsiToWide(Path("SONG.HPJ")), u"/a/two.hpj"};
  ASSERT_EQ(WriteProjectFile(Path("song.hpj").c_str(), SAVE_KIND_USER, progress), 1);
  EXPECT_EQ(Posted(progress), "0x507(0)");
  EXPECT_EQ(::CurrentProjectPath, ::AnsiToWide(Path("song.hpj")));
  EXPECT_EQ(::CurrentProjectFolder, ::AnsiToWide(folder + "/"));
  // The entry equal but for letter case gives its place to the new path at the front.
  EXPECT_EQ(::RecentProjectList,
            (std::vector<UnicodeString>{::AnsiToWide(Path("song.hpj")), u"/a/one.hpj", u"/a/two.hpj"}));
  EXPECT_EQ(SavedUndoTop, UndoHistory.TopSerial());
  EXPECT_EQ(AutoSavedUndoTop, UndoHistory.TopSerial());
  EXPECT_FALSE(hm::FileExists(folder + "/data/temp/~last.sav"));
  EXPECT_FALSE(::AutoSave);
  EXPECT_FALSE(IsProjectModified(false));
  // Saved to the first entry again: the list stays as it is.
  ASSERT_EQ(WriteProjectFile(Path("song.hpj").c_str(), SAVE_KIND_USER, progress), 1);
  EXPECT_EQ(::RecentProjectList.size(), 3u);
  EXPECT_EQ(::RecentProjectList[0], ::AnsiToWide(Path("song.hpj")));
}

// A failed save leaves the previous file byte for byte and no project state changed.
class FailedSaveTest : public ProjectSaveTest {
 protected:
  // A good save first gives the bytes and the undo mark to compare with. The messages and calls of
  // that save are then dropped, so what a test finds comes from the failing one.
  void SetUp() override {
    ProjectSaveTest::SetUp();
    SmallSong();
    target = Path("song.hpj");
    ASSERT_EQ(WriteProjectFile(target.c_str(), SAVE_KIND_USER, progress), 1);
    old = Bytes(target);
    Posted(progress);
    ::CurrentProjectPath = u"/before.hpj";
    ::RecentProjectList = {u"/before.hpj"};
    savedTop = SavedUndoTop;
    UndoHistory.Add(UNDO_SET_SONG_KEY, 0, 0, 0, nullptr, nullptr);
    // A change, so the file would differ.
    SongTheme.stages[0]->bars[0]->root[0] = 9;
    Log().calls.clear();
  }
  // Reading the messages empties the queue, so this works once per failed save. The bytes compared
  // are those of target even when another path was tried; path only labels a failure.
  void ExpectNothingChanged(const std::string& path) {
    EXPECT_EQ(Posted(progress), "0x505(259)");
    EXPECT_EQ(Bytes(target), old);
    EXPECT_EQ(::CurrentProjectPath, u"/before.hpj");
    EXPECT_EQ(::RecentProjectList, std::vector<UnicodeString>{u"/before.hpj"});
    EXPECT_EQ(SavedUndoTop, savedTop);
    EXPECT_TRUE(IsProjectModified(false));
    EXPECT_EQ(Files(), std::vector<std::string>{"song.hpj"}) << path;
  }
  std::string target;
  std::vector<uint8_t> old;
  uint64_t savedTop = 0;
};

TEST_F(FailedSaveTest, AWriteCutShortByTheFileSizeLimit) {
  int written = -1;
  {
    // The song takes more than 100 bytes: header and levels 57, template reference 13, its stages
    // 89, and so on. The inner block lifts the limit before the checks run.
    hmtest::FileSizeLimit limit(100);
    ASSERT_TRUE(limit.active());
    written = WriteProjectFile(target.c_str(), SAVE_KIND_USER, progress);
  }
  EXPECT_EQ(written, 0);
  ExpectNothingChanged(target);
}

TEST_F(FailedSaveTest, AnEngineThatAppendsAndFails) {
  // The 8 bytes do get appended, so a file that has grown is no proof of success; the answer
  // counts as well.
  Log().saveAnswer = -1;
  EXPECT_EQ(WriteProjectFile(target.c_str(), SAVE_KIND_USER, progress), 0);
  ExpectNothingChanged(target);
}

TEST_F(FailedSaveTest, AnEngineThatFailsAndCutsItsPartBack) {
  Log().saveAppends = 0;
  Log().saveAnswer = -1;
  EXPECT_EQ(WriteProjectFile(target.c_str(), SAVE_KIND_USER, progress), 0);
  ExpectNothingChanged(target);
}

TEST_F(FailedSaveTest, AnEngineThatAddsLessThanItSays) {
  // 8 bytes arrive and 20 are claimed: a positive answer has to agree with the growth of the file.
  Log().saveAnswer = 20;
  EXPECT_EQ(WriteProjectFile(target.c_str(), SAVE_KIND_USER, progress), 0);
  ExpectNothingChanged(target);
}

TEST_F(FailedSaveTest, AFolderThatDoesNotExist) {
  std::string missing = Path("gone/song.hpj");
  EXPECT_EQ(WriteProjectFile(missing.c_str(), SAVE_KIND_USER, progress), 0);
  EXPECT_FALSE(Log().Called("SaveProject"));
  ExpectNothingChanged(missing);
}

TEST_F(FailedSaveTest, AFailedAutoSaveLeavesTheAutoSavedStateForTheNextCompose) {
  Log().saveAnswer = -1;
  // With the folder there, the failure comes from the engine's answer and not from the path.
  std::filesystem::create_directories(folder + "/data/temp");
  std::string path = ::WideToAnsi(::AutoSavePath);
  EXPECT_EQ(WriteProjectFile(path.c_str(), SAVE_KIND_AUTO, 0), 0);
  // True asks about the automatic save's mark, which must stay behind so the change still counts
  // as unsaved.
  EXPECT_TRUE(IsProjectModified(true));
  EXPECT_FALSE(hm::FileExists(path));
}

}  // namespace
