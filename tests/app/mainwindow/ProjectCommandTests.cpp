// The main window's project commands over the project file's real reader and writer (the
// engine's part and the style backup are the model tests' stand-ins): F3 writes the current
// version with a length equal to the file size, an open from the command line, the recent list
// and a drop takes the song over, a missing recent file drops its entry, the save question's
// three answers and a save that fails keeping the window.
#include <filesystem>
#include <fstream>

#include "ContentPanelUnit.h"
#include "MainWindowFixture.h"
#include "MenuBar.h"
#include "MessageFormUnit.h"
#include "ProjectFixture.h"
#include "Startup.h"

namespace {

using namespace mainwindowtest;
using namespace modeltest;
namespace fs = std::filesystem;

class ProjectCommands : public projecttest::ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    Application->UseVirtualClock(true);
    MessageForm = new TMessageForm(Application);
    InstallStandIns(folder);
    CommandLineProject.clear();
    AddStyle(STYLE_KIND_STORE, 7);  // a catalogue: File > Open acts only with one
    std::vector<std::string> boxes;
    f = MakeMainForm(boxes);
    ::MainForm = f;
    TakePosted(f);
    f->m_btnRecord->SetEnabled(true);
  }
  void TearDown() override {
    ::MainForm = nullptr;
    // The catalogue's record is the fixture's to free.
    StoreStyles.clear();
    CloseMainForm(f);
    FreeSoundFonts();
    DeviceRecords.clear();
    ComposerInitialized = EngineObjectsCreated = ServiceStarted = false;
    delete MessageForm;
    MessageForm = nullptr;
    ProjectTest::TearDown();
  }
  // A song of two sections, saved to path through F3's save, as the window shows it after.
  void SaveSong(const std::string& path) {
    MakeSong({4, 4});
    model::SetCurrentProject(AnsiToWide(path));
    model::ViewMode = VIEW_STYLE;
    std::vector<std::string> boxes = AnswerEach([&] { Key(WORD(VK_F1 + 2)); }, {});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "提示|工程文件保存成功。|确定|");
  }
  void Key(WORD k) {
    WORD key = k;
    f->FormKeyDown(f, key, TShiftState());
  }
  TMainForm* f = nullptr;
};

TEST_F(ProjectCommands, F3WritesTheCurrentVersionWithTheFileSizeAsItsLength) {
  const std::string path = Path("song.hpj");
  SaveSong(path);
  std::vector<uint8_t> b = Bytes(path);
  ASSERT_GE(b.size(), 8u);
  EXPECT_EQ(uint32_t(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24), 0x00050007u);
  EXPECT_EQ(uint32_t(b[4] | b[5] << 8 | b[6] << 16 | b[7] << 24), uint32_t(b.size()));
  // Without stages F3 does nothing.
  model::SongOpus.Clear();
  std::vector<std::string> boxes = AnswerEach([&] { Key(WORD(VK_F1 + 2)); }, {});
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ProjectCommands, AnOpenFromTheCommandLineTheRecentListAndADropShowsTheSong) {
  const std::string path = Path("two.hpj");
  SaveSong(path);
  model::SongOpus.Clear();
  model::ViewMode = VIEW_NONE;
  // The command line's path, opened by the first command.
  f->m_strOpenPath = AnsiToWide(path);
  std::vector<std::string> boxes = AnswerEach([&] { f->Perform(UM_OPEN_PROJECT_FILE, 0, 0); }, {});
  EXPECT_TRUE(boxes.empty()) << boxes[0];
  EXPECT_EQ(f->m_lblTitle->Caption(), u"two");
  EXPECT_EQ(CurrentProjectPath, AnsiToWide(path));
  EXPECT_EQ(model::ViewMode, VIEW_STYLE);
  EXPECT_TRUE(f->m_btnPlay->Enabled());
  EXPECT_TRUE(f->m_btnSave->Enabled());
  EXPECT_TRUE(f->m_cbKey->Enabled());
  EXPECT_TRUE(f->m_strOpenPath.empty());
  EXPECT_EQ(model::GetBarCount(), 8);
  // A recent entry: 256 + its place; the unchanged song asks nothing.
  RecentProjectList = {u"/nowhere/else.hpj", AnsiToWide(path)};
  boxes = AnswerEach([&] { f->OpenProject(257); }, {});
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(f->m_lblTitle->Caption(), u"two");
  // The opened file moved to the front; the one that is gone is second now: its text, the entry
  // dropped, an empty song.
  ASSERT_EQ(RecentProjectList.size(), 2u);
  EXPECT_EQ(RecentProjectList[0], AnsiToWide(path));
  boxes = AnswerEach([&] { f->OpenProject(257); }, {});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "提示|打开工程失败！\n\n文件不存在|确定|");
  EXPECT_EQ(RecentProjectList.size(), 1u);
  EXPECT_EQ(model::ViewMode, VIEW_NONE);
  EXPECT_EQ(f->m_lblTitle->Caption(), u"Untitle");
  EXPECT_FALSE(f->m_btnPlay->Enabled());
  // A drop: the path is taken whole, whatever its length.
  const std::string deep = Path(std::string(150, 'd')) + "/" + std::string(150, 'n') + ".hpj";
  fs::create_directories(fs::path(deep).parent_path());
  fs::copy_file(path, deep);
  TDropFiles drop;
  drop.files.push_back(AnsiToWide(deep));
  boxes = AnswerEach([&] { f->Perform(WM_DROPFILES, reinterpret_cast<WPARAM>(&drop), 0); }, {});
  EXPECT_TRUE(boxes.empty()) << boxes[0];
  EXPECT_EQ(CurrentProjectPath, AnsiToWide(deep));
  EXPECT_EQ(model::ViewMode, VIEW_STYLE);
}

TEST_F(ProjectCommands, TheSaveQuestionsThreeAnswersAndASaveThatFailsKeepsTheWindow) {
  const std::string path = Path("q.hpj");
  SaveSong(path);
  model::UndoHistory.Add(model::UNDO_EDIT_CHORD, 0, 0, 0, nullptr, nullptr);  // an edit since
  ASSERT_TRUE(model::IsProjectModified(false));
  bool can = false;
  // Cancel: the window stays, nothing written.
  std::vector<std::string> boxes = AnswerEach([&] { f->FormCloseQuery(f, can); }, {VK_ESCAPE});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "提示|是否保存当前工程？|是|否|取消|");
  EXPECT_FALSE(can);
  // No: it closes without saving.
  boxes = AnswerEach([&] { f->FormCloseQuery(f, can); }, {'N'});
  EXPECT_TRUE(can);
  EXPECT_TRUE(model::IsProjectModified(false));
  // Yes with a save that fails: the failure is told and the window stays, with the song.
  projecttest::Log().saveAnswer = -1;
  boxes = AnswerEach([&] { f->FormCloseQuery(f, can); }, {'Y'});
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "提示|工程文件保存失败!|确定|");
  EXPECT_FALSE(can);
  EXPECT_EQ(model::GetBarCount(), 8);
  // The same for a new song: it is not thrown away.
  boxes = AnswerEach([&] { Key(WORD(VK_F1 + 4)); }, {'Y'});
  EXPECT_EQ(model::GetBarCount(), 8);
  // Yes with a save that works: it closes.
  projecttest::Log().saveAnswer = 8;
  boxes = AnswerEach([&] { f->FormCloseQuery(f, can); }, {'Y'});
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "提示|工程文件保存成功。|确定|");
  EXPECT_TRUE(can);
  EXPECT_FALSE(model::IsProjectModified(false));
}

TEST_F(ProjectCommands, ANewSongsSaveAsksForAFileAndCancellingItKeepsTheWindow) {
  MakeSong({4, 4});
  model::ViewMode = VIEW_STYLE;
  CurrentProjectPath.clear();
  model::UndoHistory.Add(model::UNDO_EDIT_CHORD, 0, 0, 0, nullptr, nullptr);
  bool can = true;
  // Yes, then the export dialog (the project row only) cancelled.
  std::vector<std::string> boxes = AnswerEach([&] { f->FormCloseQuery(f, can); }, {'Y', VK_ESCAPE});
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].find("导出为"), std::string::npos) << boxes[1];
  EXPECT_NE(boxes[1].find("工程文件(*.hpj)"), std::string::npos) << boxes[1];
  EXPECT_FALSE(can);
  // Accepted: the proposed file in Projects/ is written and the title shows it.
  boxes = AnswerEach([&] { can = f->SaveProject(); }, {VK_RETURN, VK_RETURN});
  EXPECT_TRUE(can);
  // untitle-, the time signature's code, the tempo.
  const UnicodeString written = UserDataFolder + u"Projects/untitle-44-75.hpj";
  EXPECT_TRUE(fs::exists(WideToAnsi(written)));
  EXPECT_EQ(CurrentProjectPath, written);
  EXPECT_EQ(f->m_lblTitle->Caption(), u"untitle-44-75");
}

}  // namespace
