// The plug-in dialogs through the layer's input path: the folder dialog of the VST folders (its
// chooser answered by the test), the plug-in entry choice and the VST instrument window.
#include "Dialogs.h"
#include "EditorFixture.h"
#include "Settings.h"
#include "UserFolders.h"
#include "VSTPathFormUnit.h"
#include "VSTPluginFormUnit.h"
#include <cstring>

namespace {

class VSTPathTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    savedProgram = ::ProgramFolder;
    ::ProgramFolder = u"/opt/harmora/";
    ::VSTPluginsPath.clear();
    ::VSTiPluginsPath.clear();
  }
  void TearDown() override {
    vcl::SetFolderChooser(nullptr);
    delete Form;
    ::ProgramFolder = savedProgram;
    ::VSTPluginsPath.clear();
    ::VSTiPluginsPath.clear();
    EditorTest::TearDown();
  }
  void Open(bool firstStart) {
    Form = new TVSTPathForm(nullptr, firstStart);
    Form->Show();
    Application->ProcessMessages();
  }
  TVSTPathForm* Form = nullptr;
  UnicodeString savedProgram;
};

TEST_F(VSTPathTest, EmptySettingsShowTheProgramsVSTPluginsFolder) {
  Open(false);
  EXPECT_EQ(Form->Caption(), u"VST 路径设置");
  EXPECT_EQ(Form->Width(), 410);
  EXPECT_EQ(Form->Height(), 230);
  EXPECT_EQ(Form->m_editVST->GetText(), u"/opt/harmora/VSTPlugins/");
  EXPECT_EQ(Form->m_editVSTi->GetText(), u"/opt/harmora/VSTPlugins/");
  EXPECT_TRUE(Form->m_lblMessage->Visible());
  EXPECT_FALSE(Form->m_ckHide->Visible());
}

TEST_F(VSTPathTest, TheSettingsShowAndTheFirstStartOffersToHideTheHint) {
  ::VSTPluginsPath = u"/fx";
  ::VSTiPluginsPath = u"/instruments";
  Open(true);
  EXPECT_EQ(Form->m_editVST->GetText(), u"/fx");
  EXPECT_EQ(Form->m_editVSTi->GetText(), u"/instruments");
  EXPECT_FALSE(Form->m_lblMessage->Visible());
  EXPECT_TRUE(Form->m_ckHide->Visible());
  ClickControl(Form->m_ckHide);
  EXPECT_TRUE(Form->HideChecked());
}

TEST_F(VSTPathTest, BrowseStartsInTheFieldsFolderAndACancelKeepsIt) {
  static std::vector<std::string> seen;
  static bool pick;
  seen.clear();
  vcl::SetFolderChooser([](TWinControl* owner, const UnicodeString& title, const UnicodeString& start, UnicodeString& out) {
    seen.push_back(vcl::ToUtf8(title) + "|" + vcl::ToUtf8(start) + "|" + (owner ? vcl::ToUtf8(owner->ClassName()) : ""));
    if (pick) out = u"/chosen/vsti";
    return pick;
  });
  Open(false);
  pick = true;
  ClickControl(Form->m_btnVSTiPath);
  EXPECT_EQ(Form->m_editVSTi->GetText(), u"/chosen/vsti");
  EXPECT_EQ(Form->m_editVST->GetText(), u"/opt/harmora/VSTPlugins/");
  pick = false;
  ClickControl(Form->m_btnVSTPath);
  EXPECT_EQ(Form->m_editVST->GetText(), u"/opt/harmora/VSTPlugins/");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "请选择文件路径|/opt/harmora/VSTPlugins/|TVSTPathForm");
  EXPECT_EQ(seen[1], "请选择文件路径|/opt/harmora/VSTPlugins/|TVSTPathForm");
  // A field's text longer than a path buffer starts the dialog on its first 259 characters.
  Form->m_editVST->SetText(UnicodeString(300, u'a'));
  ClickControl(Form->m_btnVSTPath);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].size(), std::string("请选择文件路径|").size() + 259 + std::string("|TVSTPathForm").size());
}

TEST_F(VSTPathTest, OkHandsBothFoldersAndCancelAnswersNo) {
  Open(false);
  Form->m_editVST->SetText(u"/a");
  ClickControl(Form->m_BtnSure);
  EXPECT_EQ(Form->ModalResult(), mrOk);
  EXPECT_EQ(Form->VSTFolder, u"/a");
  EXPECT_EQ(Form->VSTiFolder, u"/opt/harmora/VSTPlugins/");
  delete Form;
  Form = nullptr;
  Open(false);
  ClickControl(Form->m_BtnCancel);
  EXPECT_EQ(Form->ModalResult(), mrNo);
  EXPECT_EQ(Form->VSTFolder, u"");
}

VstPluginRecord* ShellPlugin(std::vector<std::pair<std::string, int>> entries) {
  auto* p = new VstPluginRecord{};
  std::strcpy(p->path, "/vst/shell.so");
  std::strcpy(p->name, "Shell");
  for (const auto& [name, value] : entries) {
    VstProgramEntry e{};
    std::memcpy(e.name, name.data(), std::min(name.size(), sizeof e.name));
    e.number = value;
    p->programs.push_back(e);
  }
  return p;
}

TEST_F(EditorTest, ThePluginEntryDialogTakesTheClickedEntry) {
  std::unique_ptr<VstPluginRecord> plugin(ShellPlugin({{"Hall", 0x4861}, {"Plate", 0x506C}, {std::string(64, 'x'), 3}}));
  auto* f = new TVSTPluginForm(nullptr, plugin.get());
  f->Show();
  Application->ProcessMessages();
  EXPECT_EQ(f->Caption(), u"选择插件");
  EXPECT_EQ(f->Width(), 372);
  EXPECT_EQ(f->Height(), 338);
  ASSERT_EQ(f->List->ItemsCount(), 3);
  EXPECT_EQ(f->List->GetItem(1)->Caption, u"Plate");
  EXPECT_EQ(f->List->GetItem(1)->Tag, 0x506C);
  EXPECT_EQ(f->List->GetItem(2)->Caption, UnicodeString(64, u'x')) << "a name filling its field";
  EXPECT_FALSE(f->m_btnOk->Enabled());
  EXPECT_EQ(f->ChosenIndex(), -1);
  ClickControl(f->m_btnOk);
  EXPECT_EQ(f->ModalResult(), mrNone) << "OK is off until an entry is clicked";
  TPoint p = f->List->ClientToScreen(TPoint(30, 2 + 20 + 10));
  Application->InjectMouseMove(p.X, p.Y);
  Application->InjectMouseDown(mbLeft, p.X, p.Y);
  Application->InjectMouseUp(mbLeft, p.X, p.Y);
  Application->ProcessMessages();
  Pause();
  EXPECT_EQ(f->ChosenIndex(), 1);
  EXPECT_TRUE(f->m_btnOk->Enabled());
  ClickControl(f->m_btnOk);
  EXPECT_EQ(f->ModalResult(), mrOk);
  delete f;
}

}  // namespace
