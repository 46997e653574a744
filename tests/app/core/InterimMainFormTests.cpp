// The interim main window's part of the start-up and its shutdown, with the libraries' functions
// put in place by the test: the handshakes, the devices and levels, the sound fonts, the service
// with the remembered login, its messages and the close.
#include <cstring>
#include <fstream>

#include "CoreFixture.h"
#include "InterimMainForm.h"
#include "MessageFormUnit.h"
#include "ProgressFormUnit.h"
#include "Startup.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> g_calls;
// The answers of CS_InitialService and MM_SetIODevice. For the service 0 is a normal start, 1 is
// offline and -1 is a style store that did not load; for the devices anything but 0 means they did
// not open.
int g_service = 0, g_setDevice = 0;
uint8_t g_mac[6];

class InterimMainFormTest : public LayerTest {
 protected:
  // Everything here has to be in place before Make, because the window's constructor already runs
  // the start-up and calls these functions.
  void SetUp() override {
    LayerTest::SetUp();
    MessageForm = new TMessageForm(Application);  // as WinMain makes it
    g_calls.clear();
    g_service = g_setDevice = 0;
    std::string program = home.path + "/program/";
    fs::create_directories(program + "Fonts");
    std::ofstream(program + "Fonts/Grand.sf2") << "Grand\n";
    ProgramFolder = AnsiToWide(program);
    UserDataFolder = AnsiToWide(home.path + "/data/Vellora/Hm_Pro/");
    CS_GetVersion = [] { return int32_t(0x40003); };
    MM_GetVersion = [] { return 0x20002; };
    MM_InitialObjects = [](HWND, const char*) { return g_calls.push_back("MM_InitialObjects"), 0; };
    MM_SetTimeSignature = [](int m) { return g_calls.push_back("MM_SetTimeSignature " + std::to_string(m)), 0; };
    MM_SetTempo = [](int t) { return g_calls.push_back("MM_SetTempo " + std::to_string(t)), 0; };
    MM_CheckIODevice = [](int*, const char*, int*, const char*) { return 0x0001; };  // no record device
    MM_SetIODevice = [](int*, int*, int*, int*) { return g_setDevice; };
    MM_SetRecordAutoAdjust = [](int) { return 0; };
    // Levels in percent: 50 and 80 are expected as 0.5 in SpeakerVolume and 0.8 in RecordVolume.
    MM_GetStreamVolume = [](int stream) { return stream == 0 ? 50 : 80; };
    // Logged although no expected list has it: a start without stored levels must not set any.
    MM_SetStreamVolume = [](int, float) { return g_calls.push_back("MM_SetStreamVolume"), 0; };
    // Any path with ".sf2" is a font named "Grand" with one melodic and one drum preset, so it can
    // become the default font.
    MM_GetFontInfo = [](const char* path, char* name, int* m, SoundFontPreset*, int* d, SoundFontPreset*) {
      std::strcpy(name, "Grand");
      *m = *d = 1;
      return std::strstr(path, ".sf2") ? 0 : -1;
    };
    MM_SetDefaultFont = [](int, const char (*)[256]) { return 0; };
    MM_GetVSTInfo = [](const char*, char*, int*, int*, char (*)[64], int32_t*) { return 0; };
    // The six bytes are copied during the call, so the test need not rely on the caller's buffer
    // afterwards.
    CS_InitialService = [](HWND, int32_t, VersionInfo*, char* address, const char*, const uint8_t* mac) {
      std::memcpy(g_mac, mac, 6);
      std::strcpy(address, "http://127.0.0.1:12071");
      g_calls.push_back("CS_InitialService");
      return int32_t(g_service);
    };
    CS_Login = [](AccountInfo* a, bool) { return g_calls.push_back(std::string("CS_Login ") + a->userName), int32_t(0); };
    CS_AutoDownloadStyle = [](bool) { return g_calls.push_back("CS_AutoDownloadStyle"), int32_t(0); };
    CS_Logoff = [] { return g_calls.push_back("CS_Logoff"), int32_t(0); };
    CS_DestroyService = [] { return g_calls.push_back("CS_DestroyService"), int32_t(0); };
    MM_DestroyObjects = [] { return g_calls.push_back("MM_DestroyObjects"), 0; };
    CM_Release = [] { return g_calls.push_back("CM_Release"), 0; };
    ComposerInitialized = true;
    // -1 means that no level was stored, which makes the start-up ask MM_GetStreamVolume.
    SpeakerVolume = RecordVolume = -1.0f;
    // Values as if remembered from an earlier run. They differ from -1, so a test can see which of
    // them the start-up keeps and which it resets.
    PlaybackDevice = 3;
    RecordInput = 2;
    std::strcpy(RecordDeviceName, "Mic");
  }
  // The program's state is global and outlives the window, so each value a test may have changed
  // goes back here. Otherwise a login or device would leak into the next test.
  void TearDown() override {
    MM_SetTimeSignature = nullptr;
    MM_SetTempo = nullptr;
    CommandLineProject.clear();
    FreeSoundFonts();
    DeviceRecords.clear();
    LoggedIn = OfflineMode = AutoLogin = PasswordRemembered = false;
    ServiceAddress[0] = 0;
    UserAccount = AccountInfo{};
    ComposerInitialized = EngineObjectsCreated = ServiceStarted = false;
    PlaybackDevice = PlaybackOutput = RecordDevice = RecordInput = -1;
    RecordDeviceName[0] = 0;
    // Application owns the form, but it is deleted here, before the layer is taken down, and the
    // pointer is cleared so that nothing reaches the old form.
    delete MessageForm;
    MessageForm = nullptr;
    LayerTest::TearDown();
  }
  // The window made as WinMain makes it; the boxes it showed go to `boxes`.
  TInterimMainForm* Make(std::vector<std::string>& boxes) {
    TInterimMainForm* f = nullptr;
    // The constructor shows its boxes modally and returns only once they are closed, so it has to
    // run inside AnswerBoxes.
    boxes = coretest::AnswerBoxes([&] { f = new TInterimMainForm(nullptr); });
    return f;
  }
  // Takes the About dialog's request out of the queue, so the window is not closed with it.
  bool TakeAboutRequest(TInterimMainForm* f) {
    MSG m;
    // The range holds this one message, so others stay queued. The result also tells whether the
    // start-up asked for the dialog at all.
    return PeekMessageA(&m, f->Handle(), 0x150A, 0x150A, PM_REMOVE);
  }
  // As a member it is built before SetUp and destroyed after TearDown, so the registry and folders
  // are private and present throughout both.
  coretest::Home home;
};

TEST_F(InterimMainFormTest, AFullStartLogsInWithTheRememberedLoginAndClosesInOrder) {
  SaveRememberedLogin(true, "alice", "pw123456");
  // The installation's record is made from the clock, so a fixed time makes it predictable.
  // 0x65000001 is stored low byte first: g_mac[0] is 0x01 and g_mac[3] is 0x65.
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
  EXPECT_FLOAT_EQ(SpeakerVolume, 0.5f);
  EXPECT_FLOAT_EQ(RecordVolume, 0.8f);
  EXPECT_EQ(RecordInput, -1);
  EXPECT_EQ(PlaybackDevice, 3);
  EXPECT_EQ(std::string(DefaultFontName), "Grand");
  // The service got the installation's record; the remembered login runs without waiting.
  EXPECT_EQ(g_mac[0], 0x01);
  EXPECT_EQ(g_mac[3], 0x65);
  EXPECT_TRUE(AutoLogin);
  EXPECT_EQ(f->m_lblLogon->Caption(), u"正在登录...");
  EXPECT_EQ(f->m_lblLogon->Tag, 1);
  EXPECT_EQ(f->m_lblLogon->Hint(), u"点击取消登录");
  EXPECT_EQ(AutoSavePath, UserDataFolder + u"temp/~last.sav");
  // The login's reply.
  AccountInfo reply{};
  std::strcpy(reply.nickName, "爱丽丝");
  reply.authFlags = 0x1000;
  // The high word names the reply, here 34 for the login, and the low word is 0. Perform returns
  // only after the message is handled, so the reply may live on the stack.
  f->Perform(UM_SERVICE_RESULT, WPARAM(34u << 16), reinterpret_cast<LPARAM>(&reply));
  EXPECT_TRUE(LoggedIn);
  EXPECT_TRUE(StyleMakerRight);
  EXPECT_EQ(f->m_lblLogon->Caption(), u"爱丽丝");
  f->Perform(UM_SERVICE_RESULT, WPARAM(33u << 16), 0);  // another reply changes nothing here
  EXPECT_EQ(f->m_lblLogon->Caption(), u"爱丽丝");
  // A second start brings a minimised window back.
  f->SetWindowState(wsMinimized);
  f->Perform(UM_ACTIVATE_INSTANCE, 0, 0);
  EXPECT_EQ(f->WindowState, wsNormal);
  TCloseAction action = caFree;
  // Called directly, so the shutdown runs while the window object still exists and can be deleted
  // below.
  f->FormClose(f, action);
  // The shutdown goes from the outside in: log off, end the service, then the engine's objects,
  // then the composer.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"MM_InitialObjects", "MM_SetTimeSignature 0", "MM_SetTempo 75", "CS_InitialService", "CS_Login alice",
                                               "CS_AutoDownloadStyle", "CS_Logoff", "CS_DestroyService",
                                               "MM_DestroyObjects", "CM_Release"}));
  EXPECT_TRUE(DeviceRecords.empty());
  EXPECT_TRUE(SoundFontList.empty());
  // The settings were saved with the flag: NormalClosed, and the device record.
  LoadSettings();
  // FormClose emptied the list, so the record found now was read back from the registry.
  ASSERT_EQ(DeviceRecords.size(), 1u);
  EXPECT_EQ(DeviceRecords[0].Time(), 0x65000001u);
  delete f;
}

TEST_F(InterimMainFormTest, AnOfflineServiceIsToldOnceAndNothingLogsIn) {
  // A login is remembered here too, so the missing CS_Login below is due to the service being
  // offline.
  SaveRememberedLogin(true, "alice", "pw123456");
  g_service = 1;
  g_setDevice = 5;  // the devices do not open: the system's defaults
  std::vector<std::string> boxes;
  TInterimMainForm* f = Make(boxes);
  ASSERT_EQ(boxes.size(), 1u);
  // TextsOf puts "|" after each caption, also the last: title, message, button.
  EXPECT_EQ(boxes[0], "提示|网络服务启动失败!\n(将无法进行网络相关操作)|确定|");
  EXPECT_TRUE(OfflineMode);
  EXPECT_FALSE(f->m_lblLogon->Visible());
  EXPECT_EQ(g_calls, (std::vector<std::string>{"MM_InitialObjects", "MM_SetTimeSignature 0", "MM_SetTempo 75",
                                               "CS_InitialService"}));
  // Since the devices did not open, the remembered playback device 3, input 2 and "Mic" are all
  // dropped.
  EXPECT_EQ(PlaybackDevice, -1);
  EXPECT_EQ(RecordInput, -1);
  EXPECT_STREQ(RecordDeviceName, "");
  EXPECT_TRUE(TakeAboutRequest(f));
  delete f;
}

TEST_F(InterimMainFormTest, AStyleStoreThatDoesNotLoadEndsTheStartWithoutSavingTheSettings) {
  g_service = -1;
  std::vector<std::string> boxes;
  TInterimMainForm* f = Make(boxes);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "提示|初始化风格组件失败!|确定|");
  EXPECT_FALSE(f->StartedUp());
  EXPECT_FALSE(TakeAboutRequest(f));
  MSG m;
  // The close is posted and not carried out inside the constructor. It is taken out here, and the
  // test calls FormClose itself.
  EXPECT_TRUE(PeekMessageA(&m, f->Handle(), WM_CLOSE, WM_CLOSE, PM_REMOVE));
  EXPECT_FALSE(SoundFontList.empty());  // so the window is shown and closes itself
  TCloseAction action = caFree;
  f->FormClose(f, action);
  // No CS_Logoff, as nobody logged in, but CS_DestroyService is called even though the service
  // failed to start.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"MM_InitialObjects", "MM_SetTimeSignature 0", "MM_SetTempo 75",
                                               "CS_InitialService", "CS_DestroyService",
                                               "MM_DestroyObjects", "CM_Release"}));
  HKEY k;
  DWORD disp, size = 0;
  RegCreateKeyExW(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, &disp);
  // With no data buffer the query only asks whether the value exists. The home is new for each
  // test, so its absence shows that this close saved nothing.
  EXPECT_NE(RegQueryValueExW(k, u"NormalClosed", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  RegCloseKey(k);
  delete f;
}

// The engine's melody: the file's answer, and what it holds once read.
int g_loadAnswer = 0;

TEST_F(InterimMainFormTest, AMelodyFileOnTheCommandLineIsImportedBeforeTheAboutDialog) {
  std::vector<std::string> boxes;
  TInterimMainForm* f = Make(boxes);
  ASSERT_TRUE(TakeAboutRequest(f));
  // Drops the start-up's calls; from here on only the import is of interest.
  g_calls.clear();
  CS_GetStyleNumsEx = nullptr;  // the About dialog's, which another test may have left bound
  // g_loadAnswer is read at the time of the call, so each case can set its own answer without
  // binding the function again.
  MM_LoadMidiMelody = [](HWND, const char* path) { return g_calls.push_back(std::string("MM_LoadMidiMelody ") + path), g_loadAnswer; };
  MM_LoadAudio = [](HWND, const char* path, int kind, int, int) {
    return g_calls.push_back(std::string("MM_LoadAudio ") + path + " " + std::to_string(kind)), g_loadAnswer;
  };
  MM_GetMelodyInfo = [](int* meter, int* tempo) {
    *meter = 1;
    *tempo = 100;
    return 0;
  };
  MM_GetMelodyBars = [](int* first, int* bars) {
    *first = 0;
    *bars = 3;
    return g_calls.push_back("MM_GetMelodyBars"), 3;
  };
  // With null arrays it only answers the count. Otherwise it gives one note of pitch 64 and length
  // 384, which appears below as "1 64/384".
  MM_GetMelodyNotes = [](uint8_t* p, uint16_t* l, int*) {
    if (p) p[0] = 64, l[0] = 384;
    return 1;
  };
  CM_SetMelodyNotes = [](int n, int8_t* p, int16_t* l, int ticks, int meter, int tempo) {
    char line[96];
    std::snprintf(line, sizeof line, "CM_SetMelodyNotes %d %d/%d %d %d %d", n, p[0], l[0], ticks, meter, tempo);
    return g_calls.push_back(line), 0;
  };
  // The rows run in order on one window. The MIDI row sets meter 1 and tempo 100; the WAV row
  // expects the same values at the composer without a call that sets them.
  struct Case {
    const char16_t* path;
    int answer;
    std::vector<std::string> calls;
    std::vector<std::string> boxes;  // besides the About dialog
  } cases[] = {
      {u"/曲/a.MID", 0,
       {"MM_LoadMidiMelody /曲/a.MID", "MM_SetTimeSignature 1", "MM_SetTempo 100", "MM_GetMelodyBars",
        "CM_SetMelodyNotes 1 64/384 192 1 100"},
       {}},
      {u"/曲/b.Wav", 0, {"MM_LoadAudio /曲/b.Wav 1", "MM_GetMelodyBars", "CM_SetMelodyNotes 1 64/384 192 1 100"}, {}},
      {u"/曲/c.mp3", int(0x81000000u), {"MM_LoadAudio /曲/c.mp3 0"}, {"提示|导入旋律失败！|确定|"}},
      {u"/曲/d.mp3", JOB_CANCELED, {"MM_LoadAudio /曲/d.mp3 0"}, {}},  // the user's cancel is not told
      {u"/曲/e.hpj", 0, {}, {}},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    g_loadAnswer = c.answer;
    CommandLineProject = c.path;
    // The message is sent by hand, as the queued one was taken out above. The main window is
    // passed as the exception, or it would itself be read as a box and answered with Enter.
    std::vector<std::string> seen = coretest::AnswerBoxes([&] { f->Perform(0x150A, 0, 0); }, f);
    // The About dialog closes the window: its shutdown is another test's.
    std::erase_if(g_calls, [](const std::string& call) {
      return call == "CS_Logoff" || call == "CS_DestroyService" || call == "MM_DestroyObjects" || call == "CM_Release";
    });
    std::vector<std::string> others;
    bool about = false;
    for (const auto& b : seen) {
      // The About dialog is told by its text and kept apart, so the remaining boxes can be
      // compared with the case's own.
      if (b.find("关于") != std::string::npos) about = true;
      else others.push_back(b);
    }
    EXPECT_TRUE(about) << vcl::ToUtf8(c.path);
    EXPECT_EQ(g_calls, c.calls) << vcl::ToUtf8(c.path);
    EXPECT_EQ(others, c.boxes) << vcl::ToUtf8(c.path);
  }
  MM_LoadMidiMelody = nullptr;
  MM_LoadAudio = nullptr;
  MM_GetMelodyInfo = nullptr;
  MM_GetMelodyBars = nullptr;
  MM_GetMelodyNotes = nullptr;
  CM_SetMelodyNotes = nullptr;
  // The imports changed the meter and tempo, so both return to the values the start-up sets. This
  // comes before TearDown, which unbinds MM_SetTimeSignature and MM_SetTempo.
  SetTimeSignature(0, true);
  SetTempo(75, true);
  delete f;
}

TEST_F(InterimMainFormTest, OnlyMelodyFilesHaveAKind) {
  struct Case {
    const char16_t* path;
    int kind;
  } cases[] = {{u"a.mid", MELODY_FILE_MIDI}, {u"/x/A.MID", MELODY_FILE_MIDI}, {u"b.WAV", MELODY_FILE_WAV},
               {u"c.Mp3", MELODY_FILE_MP3},  {u"d.midi", 0},                 {u"mid", 0},
               {u"e.hpj", 0},                {u"", 0},                       {u"f.mid.txt", 0}};
  // Only the last extension counts, in any letter case: "/x/A.MID" is MIDI, while "f.mid.txt",
  // "d.midi" and "mid" without a dot give 0. The function is static, so no window is needed.
  for (const Case& c : cases) EXPECT_EQ(TInterimMainForm::MelodyFileKind(c.path), c.kind) << vcl::ToUtf8(c.path);
}

}  // namespace
