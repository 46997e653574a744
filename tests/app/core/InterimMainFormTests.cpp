// The interim main window's part of the start-up and its shutdown, with the libraries' functions
// put in place by the test: the handshakes, the devices and levels, the sound fonts, the service
// with the remembered login, its messages and the close.
#include <cstring>
#include <fstream>

#include "CoreFixture.h"
#include "InterimMainForm.h"
#include "Startup.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> g_calls;
int g_service = 0, g_setDevice = 0;
uint8_t g_mac[6];

class InterimMainFormTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    g_calls.clear();
    g_service = g_setDevice = 0;
    std::string program = home.path + "/program/";
    fs::create_directories(program + "Fonts");
    std::ofstream(program + "Fonts/Grand.sf2") << "Grand\n";
    core::ProgramFolder = core::AnsiToWide(program);
    core::UserDataFolder = core::AnsiToWide(home.path + "/data/Vellora/Hm_Pro/");
    using namespace core;
    core::CS_GetVersion = [] { return int32_t(0x40003); };
    core::MM_GetVersion = [] { return 0x20002; };
    core::MM_InitialObjects = [](HWND, const char*) { return g_calls.push_back("MM_InitialObjects"), 0; };
    core::MM_CheckIODevice = [](int*, const char*, int*, const char*) { return 0x0001; };  // no record device
    core::MM_SetIODevice = [](int*, int*, int*, int*) { return g_setDevice; };
    core::MM_SetRecordAutoAdjust = [](int) { return 0; };
    core::MM_GetStreamVolume = [](int stream) { return stream == 0 ? 50 : 80; };
    core::MM_SetStreamVolume = [](int, float) { return g_calls.push_back("MM_SetStreamVolume"), 0; };
    core::MM_GetFontInfo = [](const char* path, char* name, int* m, SoundFontPreset*, int* d, SoundFontPreset*) {
      std::strcpy(name, "Grand");
      *m = *d = 1;
      return std::strstr(path, ".sf2") ? 0 : -1;
    };
    core::MM_SetDefaultFont = [](int, const char (*)[256]) { return 0; };
    core::MM_GetVSTInfo = [](const char*, char*, int*, int*, char (*)[64], int32_t*) { return 0; };
    core::CS_InitialService = [](HWND, int32_t, VersionInfo*, char* address, const char*, const uint8_t* mac) {
      std::memcpy(g_mac, mac, 6);
      std::strcpy(address, "http://127.0.0.1:12071");
      g_calls.push_back("CS_InitialService");
      return int32_t(g_service);
    };
    core::CS_Login = [](AccountInfo* a, bool) { return g_calls.push_back(std::string("CS_Login ") + a->userName), int32_t(0); };
    core::CS_AutoDownloadStyle = [](bool) { return g_calls.push_back("CS_AutoDownloadStyle"), int32_t(0); };
    core::CS_Logoff = [] { return g_calls.push_back("CS_Logoff"), int32_t(0); };
    core::CS_DestroyService = [] { return g_calls.push_back("CS_DestroyService"), int32_t(0); };
    core::MM_DestroyObjects = [] { return g_calls.push_back("MM_DestroyObjects"), 0; };
    core::CM_Release = [] { return g_calls.push_back("CM_Release"), 0; };
    core::ComposerInitialized = true;
    core::SpeakerVolume = core::RecordVolume = -1.0f;
    core::PlaybackDevice = 3;
    core::RecordInput = 2;
    std::strcpy(core::RecordDeviceName, "Mic");
  }
  void TearDown() override {
    core::FreeSoundFonts();
    core::DeviceRecords.clear();
    core::LoggedIn = core::OfflineMode = core::AutoLogin = core::PasswordRemembered = false;
    core::ServiceAddress[0] = 0;
    core::UserAccount = AccountInfo{};
    core::ComposerInitialized = core::EngineObjectsCreated = core::ServiceStarted = false;
    core::PlaybackDevice = core::PlaybackOutput = core::RecordDevice = core::RecordInput = -1;
    core::RecordDeviceName[0] = 0;
    LayerTest::TearDown();
  }
  // The window made as WinMain makes it; the boxes it showed go to `boxes`.
  TInterimMainForm* Make(std::vector<std::string>& boxes) {
    TInterimMainForm* f = nullptr;
    boxes = coretest::AnswerBoxes([&] { f = new TInterimMainForm(nullptr); });
    return f;
  }
  // Takes the About dialog's request out of the queue, so the window is not closed with it.
  bool TakeAboutRequest(TInterimMainForm* f) {
    MSG m;
    return PeekMessageA(&m, f->Handle(), 0x150A, 0x150A, PM_REMOVE);
  }
  coretest::Home home;
};

TEST_F(InterimMainFormTest, AFullStartLogsInWithTheRememberedLoginAndClosesInOrder) {
  core::SaveRememberedLogin(true, "alice", "pw123456");
  vcl::SetCalendarClock([] { return int64_t(0x65000001); });
  std::vector<std::string> boxes;
  TInterimMainForm* f = Make(boxes);
  vcl::SetCalendarClock(nullptr);
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(f->StartedUp());
  EXPECT_TRUE(TakeAboutRequest(f));
  EXPECT_EQ(f->Width(), 1024);
  EXPECT_EQ(f->Height(), 680);
  EXPECT_EQ(f->Color(), TColor(0x58504A));
  EXPECT_EQ(f->Caption(), u"Harmora专业版");
  // Levels: not stored, so the engine's; the record device was not found, so its input is -1.
  EXPECT_FLOAT_EQ(core::SpeakerVolume, 0.5f);
  EXPECT_FLOAT_EQ(core::RecordVolume, 0.8f);
  EXPECT_EQ(core::RecordInput, -1);
  EXPECT_EQ(core::PlaybackDevice, 3);
  EXPECT_EQ(std::string(core::DefaultFontName), "Grand");
  // The service got the installation's record; the remembered login runs without waiting.
  EXPECT_EQ(g_mac[0], 0x01);
  EXPECT_EQ(g_mac[3], 0x65);
  EXPECT_TRUE(core::AutoLogin);
  EXPECT_EQ(f->m_lblLogon->Caption(), u"正在登录...");
  EXPECT_EQ(f->m_lblLogon->Tag, 1);
  EXPECT_EQ(f->m_lblLogon->Hint(), u"点击取消登录");
  EXPECT_EQ(core::AutoSavePath, core::UserDataFolder + u"temp/~last.sav");
  // The login's reply.
  AccountInfo reply{};
  std::strcpy(reply.nickName, "爱丽丝");
  reply.authFlags = 0x1000;
  f->Perform(UM_SERVICE_RESULT, WPARAM(34u << 16), reinterpret_cast<LPARAM>(&reply));
  EXPECT_TRUE(core::LoggedIn);
  EXPECT_TRUE(core::StyleMakerRight);
  EXPECT_EQ(f->m_lblLogon->Caption(), u"爱丽丝");
  f->Perform(UM_SERVICE_RESULT, WPARAM(33u << 16), 0);  // another reply changes nothing here
  EXPECT_EQ(f->m_lblLogon->Caption(), u"爱丽丝");
  // A second start brings a minimised window back.
  f->SetWindowState(wsMinimized);
  f->Perform(core::UM_ACTIVATE_INSTANCE, 0, 0);
  EXPECT_EQ(f->WindowState, wsNormal);
  TCloseAction action = caFree;
  f->FormClose(f, action);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"MM_InitialObjects", "CS_InitialService", "CS_Login alice",
                                               "CS_AutoDownloadStyle", "CS_Logoff", "CS_DestroyService",
                                               "MM_DestroyObjects", "CM_Release"}));
  EXPECT_TRUE(core::DeviceRecords.empty());
  EXPECT_TRUE(core::SoundFontList.empty());
  // The settings were saved with the flag: NormalClosed, and the device record.
  core::LoadSettings();
  ASSERT_EQ(core::DeviceRecords.size(), 1u);
  EXPECT_EQ(core::DeviceRecords[0].Time(), 0x65000001u);
  delete f;
}

TEST_F(InterimMainFormTest, AnOfflineServiceIsToldOnceAndNothingLogsIn) {
  core::SaveRememberedLogin(true, "alice", "pw123456");
  g_service = 1;
  g_setDevice = 5;  // the devices do not open: the system's defaults
  std::vector<std::string> boxes;
  TInterimMainForm* f = Make(boxes);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "网络服务启动失败!\n(将无法进行网络相关操作)|确定|");
  EXPECT_TRUE(core::OfflineMode);
  EXPECT_FALSE(f->m_lblLogon->Visible());
  EXPECT_EQ(g_calls, (std::vector<std::string>{"MM_InitialObjects", "CS_InitialService"}));
  EXPECT_EQ(core::PlaybackDevice, -1);
  EXPECT_EQ(core::RecordInput, -1);
  EXPECT_STREQ(core::RecordDeviceName, "");
  EXPECT_TRUE(TakeAboutRequest(f));
  delete f;
}

TEST_F(InterimMainFormTest, AStyleStoreThatDoesNotLoadEndsTheStartWithoutSavingTheSettings) {
  g_service = -1;
  std::vector<std::string> boxes;
  TInterimMainForm* f = Make(boxes);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "初始化风格组件失败!|确定|");
  EXPECT_FALSE(f->StartedUp());
  EXPECT_FALSE(TakeAboutRequest(f));
  MSG m;
  EXPECT_TRUE(PeekMessageA(&m, f->Handle(), WM_CLOSE, WM_CLOSE, PM_REMOVE));
  EXPECT_FALSE(core::SoundFontList.empty());  // so the window is shown and closes itself
  TCloseAction action = caFree;
  f->FormClose(f, action);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"MM_InitialObjects", "CS_InitialService", "CS_DestroyService",
                                               "MM_DestroyObjects", "CM_Release"}));
  HKEY k;
  DWORD disp, size = 0;
  RegCreateKeyExW(HKEY_CURRENT_USER, core::SettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, &disp);
  EXPECT_NE(RegQueryValueExW(k, u"NormalClosed", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  RegCloseKey(k);
  delete f;
}

}  // namespace
