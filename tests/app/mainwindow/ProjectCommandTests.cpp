// The main window's project commands over the project file's real reader and writer (the
// engine's part and the style backup are the model tests' stand-ins): F3 writes the current
// version with a length equal to the file size, an open from the command line, the recent list
// and a drop takes the song over, a missing recent file drops its entry, the save question's
// three answers and a save that fails keeping the window.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ContentPanelUnit.h"
#include "MainWindowFixture.h"
#include "MenuBar.h"
#include "MessageFormUnit.h"
#include "ProjectFixture.h"
#include "Startup.h"
#include "UseStylePanel.h"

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
  // The song's tree in the arrangement panel, the canvas on the opened bars.
  ASSERT_NE(::SongStyleItem, nullptr);
  ASSERT_FALSE(f->m_panelUseStyle->RootItems.empty());
  EXPECT_EQ(f->m_panelUseStyle->RootItems.front(), ::SongStyleItem);
  EXPECT_EQ(f->m_panelContent->BarCount, 8);
  EXPECT_TRUE(f->m_panelUseStyle->Visible());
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

TEST_F(ProjectCommands, ASecondStartsPathIsOpenedThroughTheHandOver) {
  const std::string path = Path("handed.hpj");
  SaveSong(path);
  model::SongOpus.Clear();
  f->ResetProject();
  // This process is the running one; a second start hands its path over.
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  HWND target = CreateMessageWindow();
  ASSERT_EQ(SingleInstanceAcquire("HM_Pro_test_handover", target, 0x7002), 1);
  ASSERT_EQ(SingleInstanceHandOver("HM_Pro_test_handover", path.c_str()), 1);
  MSG m;
  for (int i = 0; i < 200 && !PeekMessageA(&m, target, 0x7002, 0x7002, PM_REMOVE); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::vector<std::string> boxes = AnswerEach(
      [&] {
        DeliverHandOvers();  // as the core's window does when the listener tells it
        Application->ProcessMessages();
      },
      {});
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(CurrentProjectPath, AnsiToWide(path));
  EXPECT_EQ(model::ViewMode, VIEW_STYLE);
  // Without a waiting path the message opens nothing.
  f->m_strOpenPath.clear();
  EXPECT_EQ(f->Perform(UM_OPEN_PROJECT_FILE, 0, 12), 1);
  SingleInstanceRelease();
  DestroyMessageWindow(target);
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

TEST_F(ProjectCommands, TheAutoSavedProjectIsOfferedBackAndDecliningForgetsItsPath) {
  const std::string path = Path("kept.hpj");
  SaveSong(path);
  fs::create_directories(fs::path(WideToAnsi(AutoSavePath)).parent_path());
  fs::copy_file(path, WideToAnsi(AutoSavePath));
  SaveAutoSaveState(true);  // what an unclean end left: the flag and the project's path
  f->ResetProject();
  ASSERT_EQ(model::ViewMode, VIEW_NONE);
  std::vector<std::string> boxes = AnswerEach([&] { f->Perform(UM_OFFER_RECOVERY, 0, 0); }, {'Y'});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "提示|将恢复上次未保存的工程。\n是否恢复工程?|恢复工程|放弃恢复工程|");
  EXPECT_EQ(model::ViewMode, VIEW_STYLE);
  EXPECT_EQ(CurrentProjectPath, AnsiToWide(path));
  EXPECT_EQ(f->m_lblTitle->Caption(), u"kept");
  for (const UnicodeString& r : RecentProjectList) EXPECT_NE(r, AutoSavePath);
  EXPECT_FALSE(AutoSave);
  // Later boxes have their own captions again.
  boxes = AnswerEach([&] { f->ShowOperationError(1, u""); }, {});
  EXPECT_EQ(boxes[0], "提示|内存空间不足。|确定|");
  // Declined: the path is forgotten.
  SaveAutoSaveState(true);
  f->ResetProject();
  CurrentProjectPath = AnsiToWide(path);
  SaveAutoSaveState(true);
  boxes = AnswerEach([&] { f->Perform(UM_OFFER_RECOVERY, 0, 0); }, {'N'});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(CurrentProjectPath.empty());
  EXPECT_EQ(model::ViewMode, VIEW_NONE);
}

TEST_F(ProjectCommands, ASecondFullMixMp3IsACopyUntilTheSongChanges) {
  MakeSong({4, 4});
  model::ViewMode = VIEW_STYLE;
  InstallRenderingStandIns();
  LastSaveType = EXPORT_TYPE_MP3;
  LastSaveOption2 = 0x600;
  LastSavePath = AnsiToWide(Path("out/"));
  fs::create_directories(Path("out"));
  // Each export: the dialog's proposal taken with Enter, then the success told.
  auto exportAs = [&](const std::string& name) {
    model::SongName = name;
    return AnswerEach([&] { f->ExportAs(EXPORT_ALL); }, {VK_RETURN, VK_RETURN});
  };
  std::vector<std::string> boxes = exportAs("a");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "导出|媒体文件导出成功。|确定|");
  EXPECT_EQ(Renders(), 1);
  // Unchanged: a byte copy of the first.
  boxes = exportAs("b");
  EXPECT_EQ(Renders(), 1);
  EXPECT_EQ(Bytes(Path("out/b.mp3")), Bytes(Path("out/a.mp3")));
  // Any new undo record renders again; so does a tempo change, which pushes none.
  model::UndoHistory.Add(model::UNDO_EDIT_CHORD, 0, 0, 0, nullptr, nullptr);
  exportAs("c");
  EXPECT_EQ(Renders(), 2);
  f->SetTempoOrMeter(90, false);
  exportAs("d");
  EXPECT_EQ(Renders(), 3);
  // A copy that cannot be written is a failure, not a success: the copy's temporary file is
  // kept from being made, the target itself is writable.
  fs::create_directories(Path("out/e.mp3.copy-tmp/inside"));
  boxes = exportAs("e");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "提示|保存失败!\n\n文件操作错误。|确定|");
  EXPECT_FALSE(fs::exists(Path("out/e.mp3")));
  EXPECT_EQ(Renders(), 3);
  // A target that can neither be opened nor made: the same code, nothing rendered.
  fs::create_directories(Path("out/f.mp3/inside"));  // a folder in the file's place
  boxes = exportAs("f");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "提示|保存失败!\n\n文件操作错误。|确定|");
  EXPECT_EQ(Renders(), 3);
  // WAVE never becomes the remembered rendering.
  LastSaveType = EXPORT_TYPE_WAVE;
  const UnicodeString remembered = f->m_strExportPath;
  exportAs("w");
  EXPECT_EQ(Renders(), 4);
  EXPECT_EQ(f->m_strExportPath, remembered);
  RemoveRenderingStandIns();
}

}  // namespace
