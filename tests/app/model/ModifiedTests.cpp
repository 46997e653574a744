// The modified state against the undo history and the saved snapshot, and the auto-save that
// a compose makes first.
#include <filesystem>

#include "ProjectFixture.h"
#include "Settings.h"

namespace {

int ComposeNothing(uint32_t* length, uint8_t*, int, int, int, tagStage*, uint8_t, uint32_t* summaryLength, uint8_t*) {
  *length = 0;
  if (summaryLength) *summaryLength = 0;
  return 0;
}
int LoadNothing(int, const void*, int, int, const void*) { return 0; }
int Nothing() { return 0; }

class ModifiedTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    SongTheme.stages.push_back(MakeStage(0, 2));
    SongOpus.InsertStage(-1, MakeStage(0, 2));
    std::snprintf(::DefaultFontName, sizeof ::DefaultFontName, "Piano");
    ClearSavedSnapshot();
  }
  void Edit() { UndoHistory.Add(UNDO_EDIT_CHORD, 0, 0, 0, nullptr, nullptr); }
  std::string autoSaved() const { return ::WideToAnsi(::AutoSavePath); }
};

TEST_F(ModifiedTest, ANewSongWithAFontReadsAsModifiedButIsNotAutoSaved) {
  EXPECT_TRUE(IsProjectModified(false));  // the snapshot's font name is empty
  EXPECT_FALSE(IsProjectModified(true));
  AutoSaveProject();
  EXPECT_FALSE(hm::FileExists(autoSaved()));
  // A song without stages never reads as modified.
  SongTheme.Clear();
  EXPECT_FALSE(IsProjectModified(false));
}

TEST_F(ModifiedTest, UndoAndRedoAgainstTheUserSave) {
  Edit();
  Edit();
  ASSERT_EQ(WriteProjectFile(Path("s.hpj").c_str(), SAVE_KIND_USER, progress), 1);
  EXPECT_FALSE(IsProjectModified(false));
  UndoHistory.cursor--;  // undo
  EXPECT_TRUE(IsProjectModified(false));
  EXPECT_TRUE(IsProjectModified(true));
  UndoHistory.cursor++;  // redo brings the same record back on top
  EXPECT_FALSE(IsProjectModified(false));
  // Undone past the save, then a new edit: its record was never saved.
  UndoHistory.cursor--;
  Edit();
  EXPECT_TRUE(IsProjectModified(false));
}

TEST_F(ModifiedTest, TheSongsSettingsCountOnlyForTheUserSave) {
  ASSERT_EQ(WriteProjectFile(Path("s.hpj").c_str(), SAVE_KIND_USER, progress), 1);
  EXPECT_FALSE(IsProjectModified(false));
  struct Case {
    const char* what;
    std::function<void()> change, back;
  } cases[] = {
      {"tempo", [] { ::SongTempo = 99; }, [] { ::SongTempo = 120; }},
      {"key", [] { ::SongKey = 3; }, [] { ::SongKey = -1; }},
      {"font", [] { ::DefaultFontName[0] = 'Q'; }, [] { ::DefaultFontName[0] = 'P'; }},
      {"record level", [] { ::RecordVolume = 0.1f; }, [] { ::RecordVolume = 0.5f; }},
      {"playback level", [] { ::SpeakerVolume = NAN; }, [] { ::SpeakerVolume = 0.75f; }},
  };
  for (const Case& c : cases) {
    c.change();
    EXPECT_TRUE(IsProjectModified(false)) << c.what;
    EXPECT_FALSE(IsProjectModified(true)) << c.what;
    c.back();
    EXPECT_FALSE(IsProjectModified(false)) << c.what;
  }
}

TEST_F(ModifiedTest, TheCustomStyleBeingBuiltIsNotSavedAutomatically) {
  EXPECT_EQ(CheckSongStyleUsable(), 0);  // no style tree
  tagProStyle* store = AddStyle(STYLE_KIND_STORE, 5);
  ::SongStyleItem = new TStyleItem(nullptr, 0);
  EXPECT_EQ(CheckSongStyleUsable(), ProjSaveStyleMissing);
  ::SongStyleItem->Style = store;
  EXPECT_EQ(CheckSongStyleUsable(), 0);
  AddStyle(STYLE_KIND_TEMP, 0);
  EXPECT_EQ(CheckSongStyleUsable(), ProjSaveStyleMissing);
  Edit();
  AutoSaveProject();
  EXPECT_FALSE(hm::FileExists(autoSaved()));
}

TEST_F(ModifiedTest, AComposeAutoSavesFirstAndTheCopyOpensAsTheProjectItBelongsTo) {
  ::CM_Compose = ComposeNothing;
  ::MM_LoadCompose = LoadNothing;
  ::MM_Stop = Nothing;
  ::MM_FreeComposes = Nothing;
  ::CurrentProjectPath = ::AnsiToWide(Path("mine.hpj"));
  Edit();
  ComposeSong();
  ASSERT_TRUE(hm::FileExists(autoSaved()));
  EXPECT_EQ(Log().Find("SaveProject"), "SaveProject 0");
  std::vector<uint8_t> b = Bytes(autoSaved());
  EXPECT_EQ(hm::GetLe32(b.data() + 8), uint32_t(SAVE_KIND_AUTO));
  EXPECT_TRUE(::AutoSave);
  EXPECT_FALSE(IsProjectModified(true));
  // The registry holds the project the copy belongs to.
  ::CurrentProjectPath.clear();
  ::LoadAutoSavePath();
  EXPECT_EQ(::CurrentProjectPath, ::AnsiToWide(Path("mine.hpj")));
  // Nothing changed since: no second auto-save.
  Log().calls.clear();
  SongOpus.stages[0]->bars[0]->root[0] = 7;
  ComposeSong();
  EXPECT_FALSE(Log().Called("SaveProject"));
  // Restored at start-up without a progress window: the path stays the one read.
  ASSERT_EQ(ReadProjectFile(autoSaved().c_str(), 0), 1);
  EXPECT_EQ(::CurrentProjectPath, ::AnsiToWide(Path("mine.hpj")));
  EXPECT_EQ(SongOpus.StageCount(), 1);
  ::CM_Compose = nullptr;
  ::MM_LoadCompose = nullptr;
  ::MM_Stop = nullptr;
  ::MM_FreeComposes = nullptr;
}

TEST_F(ModifiedTest, DeletingTheAutoSaveFile) {
  ::SaveAutoSaveState(true);
  DeleteAutoSaveFile();  // none there: only the state is cleared
  EXPECT_FALSE(::AutoSave);
  std::filesystem::create_directories(folder + "/data/temp");
  WriteBytes(autoSaved(), {1});
  ::SaveAutoSaveState(true);
  DeleteAutoSaveFile();
  EXPECT_FALSE(::AutoSave);
  EXPECT_FALSE(hm::FileExists(autoSaved()));
}

}  // namespace
