/*
 * Drives the open, save and folder dialogs by keyboard and checks the paths they give back.
 * Execute and BrowseForFolder return once the dialog is answered, so each test queues its keys
 * first and then opens the dialog, which consumes them. The fixture supplies a fresh folder tree
 * on the real file system, since the dialogs list folders and test whether files exist. The filter
 * parsing is checked apart, without a window.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Dialogs.h"
#include "WindowTestSupport.h"

namespace {

// Each test gets its own temporary folder with songs/a.hpj and songs/b.mid in it, removed again
// afterwards.
class FileDialogs : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char t[] = "/tmp/hm-dialog-XXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    dir = t;
    mkdir((dir + "/songs").c_str(), 0700);
    std::ofstream(dir + "/songs/a.hpj") << "x";
    std::ofstream(dir + "/songs/b.mid") << "x";
  }
  void TearDown() override {
    { std::error_code ignored; std::filesystem::remove_all(dir, ignored); }
    LayerTest::TearDown();
  }
  std::string dir;
};

TEST(DialogFilter, PatternsOfAnEntry) {
  // Entries are caption and pattern pairs counted from 1, so 2 is the MIDI pair with its two
  // patterns.
  auto p = vcl::FilterPatterns(u"工程文件 (*.hpj)|*.hpj|MIDI|*.mid;*.midi|所有文件|*.*", 2);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[1], "*.midi");
  // "*.*" becomes "*", so that names without a dot match too, and an empty filter also lets
  // everything through. Index 9 in a filter with one entry falls back to that entry.
  EXPECT_EQ(vcl::FilterPatterns(u"All|*.*", 1)[0], "*");
  EXPECT_EQ(vcl::FilterPatterns(u"", 1)[0], "*");
  EXPECT_EQ(vcl::FilterPatterns(u"A|*.a", 9)[0], "*.a");
  EXPECT_TRUE(vcl::MatchesPattern("Song.HPJ", "*.hpj"));
  EXPECT_FALSE(vcl::MatchesPattern("song.hpjx", "*.hpj"));
}

TEST_F(FileDialogs, OpenTakesATypedNameInTheStartFolder) {
  TOpenDialog d(nullptr);
  d.InitialDir = vcl::FromUtf8(dir + "/songs");
  d.Filter = u"工程文件 (*.hpj)|*.hpj";
  d.Options |= ofFileMustExist;
  Application->InjectText("missing.hpj");
  Application->InjectKeyDown(VK_RETURN);  // refused: the file must exist
  // The refused name is still in the edit field: Home and Shift+End select all of it and Backspace
  // clears it before the next name is typed.
  Application->InjectKeyDown(VK_HOME);
  Application->InjectKeyDown(VK_END, TShiftState(ssShift));
  Application->InjectKeyUp(VK_END);
  Application->InjectKeyDown(VK_BACK);
  Application->InjectText("a.hpj");
  Application->InjectKeyDown(VK_RETURN);
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(vcl::ToUtf8(d.FileName), dir + "/songs/a.hpj");
  Application->InjectKeyDown(VK_ESCAPE);
  EXPECT_FALSE(d.Execute());
}

TEST_F(FileDialogs, AStartFolderEndingInASeparatorGivesPlainPaths) {
  TOpenDialog d(nullptr);
  d.InitialDir = vcl::FromUtf8(dir + "/songs//");
  Application->InjectText("b.mid");
  Application->InjectKeyDown(VK_RETURN);
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(vcl::ToUtf8(d.FileName), dir + "/songs/b.mid");
}

TEST_F(FileDialogs, SaveAddsTheExtensionAndAsksBeforeReplacing) {
  TSaveDialog d(nullptr);
  d.InitialDir = vcl::FromUtf8(dir + "/songs");
  d.DefaultExt = u"hpj";
  d.Options |= ofOverwritePrompt;
  Application->InjectText("new");
  Application->InjectKeyDown(VK_RETURN);
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(vcl::ToUtf8(d.FileName), dir + "/songs/new.hpj");
  // An existing file: "N" in the prompt keeps the dialog open, Escape then cancels it.
  d.FileName = u"a";
  // The name comes from FileName, so Return alone accepts it. "a" is completed to a.hpj, which
  // exists, and that brings up the prompt.
  Application->InjectKeyDown(VK_RETURN);
  Application->InjectKeyDown('N');
  Application->InjectKeyDown(VK_ESCAPE);
  EXPECT_FALSE(d.Execute());
  d.FileName = u"a";
  Application->InjectKeyDown(VK_RETURN);
  Application->InjectKeyDown('Y');
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(vcl::ToUtf8(d.FileName), dir + "/songs/a.hpj");
}

}  // namespace

namespace {

TEST_F(FileDialogs, TheFolderDialogChoosesTheSelectedOrTheShownFolder) {
  mkdir((dir + "/songs/old").c_str(), 0700);
  UnicodeString folder = u"unchanged";
  Application->InjectKeyDown(VK_DOWN);  // ".."
  Application->InjectKeyDown(VK_DOWN);  // "songs": a file is never listed
  Application->InjectKeyDown(VK_RETURN);
  ASSERT_TRUE(vcl::BrowseForFolder(nullptr, u"请选择文件路径", vcl::FromUtf8(dir), folder));
  EXPECT_EQ(vcl::ToUtf8(folder), dir + "/songs/");
  // With no row selected, Return chooses the folder being shown. The result ends in a separator
  // although the start path has none.
  Application->InjectKeyDown(VK_RETURN);
  ASSERT_TRUE(vcl::BrowseForFolder(nullptr, u"请选择文件路径", vcl::FromUtf8(dir + "/songs"), folder));
  EXPECT_EQ(vcl::ToUtf8(folder), dir + "/songs/");
  Application->InjectKeyDown(VK_DOWN);
  Application->InjectKeyDown(VK_RETURN);  // ".." selected: the shown folder
  ASSERT_TRUE(vcl::BrowseForFolder(nullptr, u"请选择文件路径", vcl::FromUtf8(dir + "/songs"), folder));
  EXPECT_EQ(vcl::ToUtf8(folder), dir + "/songs/");
  // Down twice passes ".." and reaches "old"; the two files in songs take up no row.
  Application->InjectKeyDown(VK_DOWN);
  Application->InjectKeyDown(VK_DOWN);
  Application->InjectKeyDown(VK_RETURN);
  ASSERT_TRUE(vcl::BrowseForFolder(nullptr, u"请选择文件路径", vcl::FromUtf8(dir + "/songs"), folder));
  EXPECT_EQ(vcl::ToUtf8(folder), dir + "/songs/old/");
  folder = u"kept";
  Application->InjectKeyDown(VK_ESCAPE);
  EXPECT_FALSE(vcl::BrowseForFolder(nullptr, u"请选择文件路径", vcl::FromUtf8(dir), folder));
  EXPECT_EQ(folder, u"kept");
}

TEST_F(FileDialogs, AFolderChooserAnswersInPlaceOfTheDialog) {
  UnicodeString seenStart, seenTitle;
  // The chooser is global and captures this test's locals by reference, so it is taken out again
  // before they go and before another test opens the dialog.
  vcl::SetFolderChooser([&](TWinControl*, const UnicodeString& title, const UnicodeString& start, UnicodeString& out) {
    seenTitle = title;
    seenStart = start;
    out = u"/picked";
    return true;
  });
  UnicodeString folder;
  EXPECT_TRUE(vcl::BrowseForFolder(nullptr, u"T", u"/start", folder));
  vcl::SetFolderChooser(nullptr);
  // The chooser's path is passed on as given, with no separator added.
  EXPECT_EQ(folder, u"/picked");
  EXPECT_EQ(seenStart, u"/start");
  EXPECT_EQ(seenTitle, u"T");
}

}  // namespace
