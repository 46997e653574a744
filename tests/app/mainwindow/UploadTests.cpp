// The song upload command on a song of the model tests: the local service's refusal of the
// right check (the real service client against HM_Service on a free port), and, with the
// service client's upload in the test's hands, what each outcome of the right check and of the
// upload shows, where the rendering and the project copy go for a title that holds a path, the
// copy gone whatever the outcome, and the rendering reused while the song is unchanged.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "LoginFormUnit.h"
#include "MainWindowFixture.h"
#include "ManageSongFormUnit.h"
#include "MessageFormUnit.h"
#include "OnlineFixture.h"
#include "ProgressFormUnit.h"
#include "ProjectFixture.h"
#include "Startup.h"
#include "Text.h"
#include "Undo.h"
#include "UploadFormUnit.h"

namespace {

using namespace mainwindowtest;
using namespace onlinetest;
namespace fs = std::filesystem;

// What the service client's upload was asked, and what it answers.
struct UploadLog {
  int checks = 0, uploads = 0;
  int32_t checkStatus = 0, uploadStatus = 0;
  uint32_t songId = 4711;
  std::string title, audio, project;
  bool projectThere = false, audioThere = false;
};
UploadLog g_upload;

// Runs on the job's worker, while the user-interface thread waits in the progress dialog.
int32_t UploadSongStandIn(void*, void* info, void*, void* reply) {
  if (!info) {
    ++g_upload.checks;
    return g_upload.checkStatus;
  }
  const auto* song = static_cast<const tSongInfo*>(info);
  ++g_upload.uploads;
  g_upload.title = hm::FieldText(song->szSongName, sizeof song->szSongName);
  g_upload.audio = song->pszAudioFile ? song->pszAudioFile : "";
  g_upload.project = song->pszProjectFile ? song->pszProjectFile : "";
  std::error_code ec;
  g_upload.audioThere = fs::is_regular_file(g_upload.audio, ec);
  g_upload.projectThere = !g_upload.project.empty() && fs::is_regular_file(g_upload.project, ec);
  if (reply) std::memcpy(reply, &g_upload.songId, sizeof g_upload.songId);
  return g_upload.uploadStatus;
}

class UploadTest : public projecttest::ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    Application->UseVirtualClock(true);
    MessageForm = new TMessageForm(Application);
    InstallStandIns(folder);
    CommandLineProject.clear();
    std::vector<std::string> boxes;
    form = MakeMainForm(boxes);
    ASSERT_NE(form, nullptr);
    ::MainForm = form;
    TakePosted(form);
    Application->SetMainForm(form);
    form->Show();
    // The upload form's cover download finds no web side at once.
    std::strcpy(ServiceAddress, "127.0.0.1:1");
    MakeSong({4, 4});
    g_upload = UploadLog();
    InstallRenderingStandIns();
    data = vcl::ToUtf8(UserDataFolder);
  }
  void TearDown() override {
    driver.reset();
    StopCoverThread();
    client.reset();
    svc.reset();
    Application->SetMainForm(nullptr);
    ::MainForm = nullptr;
    CloseMainForm(form);
    FreeSoundFonts();
    DeviceRecords.clear();
    LoggedIn = OfflineMode = false;
    UserAccount = AccountInfo{};
    for (char* p : {g_infoSong.pszLyrics, g_infoSong.pszAudioFile, g_infoSong.pszCoverFile, g_infoSong.pszProjectFile})
      FreeSongInfoText(p);
    g_infoSong = tSongInfo{};
    ComposerInitialized = EngineObjectsCreated = ServiceStarted = false;
    RemoveRenderingStandIns();
    CS_UploadSong = nullptr;
    CS_GetWebPageURL = nullptr;
    std::strcpy(ServiceAddress, "127.0.0.1:12072");
    delete MessageForm;
    MessageForm = nullptr;
    ProjectTest::TearDown();
  }
  // The service client's upload in the test's hands, for a logged-in account.
  void StandInUpload() {
    CS_UploadSong = UploadSongStandIn;
    CS_GetWebPageURL = [](int32_t page, char* out) {
      std::snprintf(out, 256, "http://songs.example/page%d?from=client", int(page));
      return int32_t(0);
    };
    LoggedIn = true;
    UserAccount.userId = 77;
  }
  void Upload() { SendMessage(form->Handle(), UM_UPLOAD_SONG, 0, 0); }
  // A driver of its own for each command: a new window may take the address of one the last
  // driver handled.
  ModalDriver& Answers() {
    driver.reset();  // before the new one takes the idle hook
    driver = std::make_unique<ModalDriver>();
    return *driver;
  }
  // The upload form filled and confirmed with its OK button; met counts the forms met.
  static ModalDriver::Step ConfirmUpload(const char16_t* title, bool project, int* met = nullptr) {
    return [=](TCustomForm* top) {
      auto* u = dynamic_cast<TUploadForm*>(top);
      if (!u) return false;
      if (met) ++*met;
      u->m_editSongName->SetText(title);
      u->m_checkProject->SetChecked(project);
      Click(u->m_btnOk);
      return true;
    };
  }
  static ModalDriver::Step CancelUpload(int* met = nullptr) {
    return [=](TCustomForm* top) {
      auto* u = dynamic_cast<TUploadForm*>(top);
      if (!u) return false;
      if (met) ++*met;
      PressKey(VK_ESCAPE);
      return true;
    };
  }
  // The song management window: its text kept, left by its link (OK) or with Esc.
  ModalDriver::Step AnswerManageSong(bool followLink) {
    return [=, this](TCustomForm* top) {
      auto* m = dynamic_cast<TManageSongForm*>(top);
      if (!m) return false;
      manageText = vcl::ToUtf8(m->m_lbMsg->Caption());
      manageLink = vcl::ToUtf8(m->m_strLink);
      PressKey(followLink ? VK_RETURN : VK_ESCAPE);
      return true;
    };
  }
  // The files of the user data folder with this extension, as paths below it.
  std::vector<std::string> FilesEndingIn(const std::string& ext) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(data, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_regular_file() && it->path().extension() == ext)
        out.push_back(fs::relative(it->path(), data).string());
    return out;
  }

  TMainForm* form = nullptr;
  std::string data;
  std::unique_ptr<ModalDriver> driver;
  std::unique_ptr<LocalService> svc;
  std::unique_ptr<BoundClient> client;
  std::string manageText, manageLink;
};

TEST_F(UploadTest, TheLocalServiceRefusesTheRightWithItsText) {
  svc = std::make_unique<LocalService>(std::vector<std::string>{"--user", "alice:secret1:爱丽丝"});
  client = std::make_unique<BoundClient>();
  ASSERT_TRUE(client->Bound());
  ASSERT_EQ(client->Start(form->Handle(), *svc, folder), 0);
  // Not logged in: the login comes first, and has ended when the command goes on.
  bool loginShown = false;
  Answers().Then([&](TCustomForm* top) {
    auto* l = dynamic_cast<TLoginForm*>(top);
    if (!l) return false;
    loginShown = true;
    l->SetUserName(u"alice");
    l->SetPassWord(u"secret1");
    l->SetModalResult(mrOk);
    return true;
  });
  int uploadForms = 0;
  driver->ThenSame(CancelUpload(&uploadForms));
  Upload();
  EXPECT_TRUE(loginShown);
  EXPECT_TRUE(LoggedIn);
  ASSERT_EQ(driver->boxes.size(), 1u);
  EXPECT_EQ(driver->boxes[0], "验证失败!\n\n所需服务组件加载失败。");
  EXPECT_EQ(uploadForms, 0);
  // Nothing was rendered and no project copy is left.
  EXPECT_EQ(FilesEndingIn(".mp3"), std::vector<std::string>{});
  EXPECT_EQ(FilesEndingIn(".hpj"), std::vector<std::string>{});
  EXPECT_EQ(Renders(), 0);
}

TEST_F(UploadTest, WithoutALoginOrTheRightNoFormOpens) {
  CS_UploadSong = UploadSongStandIn;
  // A cancelled login ends the command without a message.
  Answers().Then([](TCustomForm* top) {
    auto* l = dynamic_cast<TLoginForm*>(top);
    if (!l) return false;
    l->SetModalResult(mrCancel);
    return true;
  });
  Upload();
  EXPECT_EQ(g_upload.checks, 0);
  EXPECT_TRUE(driver->boxes.empty());
  // At the upload limit the first check shows the limit form of the management window.
  StandInUpload();
  g_upload.checkStatus = 0x8010;
  int uploadForms = 0;
  Answers().Then(AnswerManageSong(false));
  driver->ThenSame(CancelUpload(&uploadForms));
  Upload();
  EXPECT_EQ(g_upload.checks, 1);
  EXPECT_EQ(manageText, "您上传的未发布歌曲数量已达上限\r\n\r\n请进入网站处理");
  EXPECT_EQ(uploadForms, 0);
  EXPECT_EQ(g_upload.uploads, 0);
}

TEST_F(UploadTest, TheHiddenButtonsClickDoesNothing) {
  StandInUpload();
  Answers();
  form->RefreshSongView();
  EXPECT_FALSE(form->m_btnUpload->Visible());
  ASSERT_TRUE(form->m_btnUpload->OnClick);
  form->m_btnUpload->OnClick(form->m_btnUpload);
  Application->ProcessMessages();
  EXPECT_EQ(g_upload.checks, 0);
  EXPECT_TRUE(driver->boxes.empty());
}

// Each outcome of the upload job: what shows after it, and whether the form comes again.
struct Outcome {
  const char* name;
  int32_t status;
  bool followLink;        // the management window's answer
  const char* manage;     // its text, "" when it does not show
  const char* box;        // the message box, "" when none
  int forms;              // upload forms met
};

class UploadOutcomeTest : public UploadTest, public ::testing::WithParamInterface<Outcome> {};

TEST_P(UploadOutcomeTest, ATitleWithAPathStaysInItsFoldersAndTheCopyGoes) {
  const Outcome& o = GetParam();
  StandInUpload();
  g_upload.uploadStatus = o.status;
  int forms = 0;
  Answers().Then(ConfirmUpload(u"../x", true, &forms));
  if (*o.manage) driver->Then(AnswerManageSong(o.followLink));
  // The same form again, when it comes.
  driver->ThenSame(CancelUpload(&forms));
  Upload();
  EXPECT_EQ(forms, o.forms);
  EXPECT_EQ(g_upload.checks, 1);
  ASSERT_EQ(g_upload.uploads, 1);
  // The service is told the title as typed; the files take the safe name, in their folders.
  EXPECT_EQ(g_upload.title, "../x");
  EXPECT_EQ(g_upload.audio, data + "Save/___x.mp3");
  EXPECT_TRUE(g_upload.audioThere);
  EXPECT_EQ(g_upload.project, data + "temp/___x.hpj");
  EXPECT_TRUE(g_upload.projectThere);
  EXPECT_FALSE(fs::exists(data + "temp/___x.hpj"));
  EXPECT_EQ(FilesEndingIn(".hpj"), std::vector<std::string>{});
  EXPECT_EQ(FilesEndingIn(".mp3"), std::vector<std::string>{"Save/___x.mp3"});
  EXPECT_EQ(manageText, o.manage);
  if (o.status == 0) EXPECT_EQ(manageLink, "http://songs.example/page10?from=client&musicId=4711");
  if (*o.box) {
    ASSERT_EQ(driver->boxes.size(), 1u);
    EXPECT_EQ(driver->boxes[0], o.box);
  } else {
    EXPECT_TRUE(driver->boxes.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, UploadOutcomeTest,
    ::testing::Values(
        Outcome{"Uploaded", 0, false, "歌曲上传成功\r\n\r\n请进入网站试听和分享", "", 1},
        Outcome{"LimitLeft", 0x8010, false, "您上传的未发布歌曲数量已达上限\r\n\r\n请进入网站处理", "", 1},
        Outcome{"LimitFollowed", 0x8010, true, "您上传的未发布歌曲数量已达上限\r\n\r\n请进入网站处理", "", 2},
        Outcome{"Cancelled", JOB_CANCELED, false, "", "", 2},
        Outcome{"NoConnection", -1, false, "", "", 2},
        Outcome{"Failed", 0x8002, false, "", "上传失败!\n\n网络超时，请稍后重试。", 1}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(UploadTest, AFailedRenderingSaysSoAndSendsNothing) {
  StandInUpload();
  MM_Save = [](HWND w, int, const char*, int) {
    PostMessage(w, UM_JOB_FAILED, 0x8013, 0);
    return 0;
  };
  int forms = 0;
  Answers().Then(ConfirmUpload(u"夏夜", true, &forms));
  driver->ThenSame(CancelUpload(&forms));
  Upload();
  EXPECT_EQ(forms, 1);
  ASSERT_EQ(driver->boxes.size(), 1u);
  EXPECT_EQ(driver->boxes[0], "上传失败!\n\n文件操作错误。");
  EXPECT_EQ(g_upload.uploads, 0);
  EXPECT_EQ(FilesEndingIn(".hpj"), std::vector<std::string>{});
  EXPECT_TRUE(form->m_strExportPath.empty());
}

TEST_F(UploadTest, AnUnchangedSongIsRenderedOnce) {
  StandInUpload();
  auto uploadAs = [&](const char16_t* title) {
    Answers().Then(ConfirmUpload(title, false));
    driver->Then(AnswerManageSong(false));
    Upload();
  };
  uploadAs(u"第一首");
  EXPECT_EQ(Renders(), 1);
  EXPECT_EQ(g_upload.audio, data + "Save/第一首.mp3");
  // Another title, the same song: the same file goes again.
  uploadAs(u"改名");
  EXPECT_EQ(Renders(), 1);
  EXPECT_EQ(g_upload.audio, data + "Save/第一首.mp3");
  EXPECT_EQ(g_upload.title, "改名");
  // A change of the song renders again, under the title now typed.
  model::UndoHistory.Add(model::UNDO_EDIT_CHORD, 0, 0, 0, nullptr, nullptr);
  uploadAs(u"改名");
  EXPECT_EQ(Renders(), 2);
  EXPECT_EQ(g_upload.audio, data + "Save/改名.mp3");
  // So does a rendering that has gone.
  fs::remove(data + "Save/改名.mp3");
  uploadAs(u"又一首");
  EXPECT_EQ(Renders(), 3);
  EXPECT_EQ(g_upload.audio, data + "Save/又一首.mp3");
  EXPECT_EQ(g_upload.uploads, 4);
}

}  // namespace
