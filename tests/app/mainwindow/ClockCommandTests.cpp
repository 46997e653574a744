// The main window's clock commands on the headless screen, its start-up on stand-ins and the
// dialogs on the real engine: the time-signature and tempo buttons with the beat and tempo
// dialog, F8 and the Tools menu with the device settings, the user manual and the About window.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "AudioTrack.h"
#include "Compose.h"
#include "EngineDialogFixture.h"
#include "MainFormUnit.h"
#include "MainWindowFixture.h"
#include "MenuBar.h"
#include "MessageFormUnit.h"
#include "Module.h"
#include "OtherProgramWindows.h"
#include "Project.h"
#include "ContentPanelUnit.h"
#include "RealScreen.h"
#include "SetUpFormUnit.h"

namespace {

namespace fs = std::filesystem;
using dialogtest::CallsOf;
using dialogtest::ClickOn;
using dialogtest::EngineCalls;
using namespace mainwindowtest;

std::vector<int> g_catalogueMeters;

class ClockCommandTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    MessageForm = new TMessageForm(Application);
    InstallStandIns(home.path);
    g_catalogueMeters.clear();
    SongTempo = Tempo = 75;
    SongMeter = MeterIndex(0);
    TimeSignature = 0;
    CM_GetCollectionIDs = [](int meter, int* n, StyleRef*) {
      g_catalogueMeters.push_back(meter);
      *n = 0;
      return 0;
    };
  }
  void TearDown() override {
    Application->SetMainForm(nullptr);
    if (form) CloseMainForm(form);
    model::SongTheme.Clear();
    FreeSoundFonts();
    DeviceRecords.clear();
    ComposerInitialized = EngineObjectsCreated = ServiceStarted = false;
    delete MessageForm;
    MessageForm = nullptr;
    BindEngineApi(nullptr);
    if (engine) hm::FreeModule(engine);
    SetShellLauncher(nullptr, nullptr);
    CM_GetCollectionIDs = nullptr;
    LayerTest::TearDown();
  }
  // The window made on the stand-ins, then the real engine under its dialogs.
  void Make() {
    form = ShowMainForm();
    ASSERT_TRUE(form);
    g_catalogueMeters.clear();  // the start-up's own load of the empty catalogue
    const char* bin = getenv("HARMORA_BIN");
    engine = hm::LoadModule((std::string(bin ? bin : ".") + "/Audiomotor.so").c_str());
    ASSERT_TRUE(engine);
    ASSERT_EQ(BindEngineApi(engine), 0);
    ASSERT_EQ(::MM_InitialObjects(form->Handle(), (home.path + "/data").c_str()), 0);
    RECORD_ENGINE_CALL(MM_SetTempo);
    RECORD_ENGINE_CALL(MM_SetTimeSignature);
    EngineCalls().clear();
    // The style library loads the (empty) lists of the start-up's meter when it is shown.
    g_catalogueMeters.clear();
  }
  // The posted command, run as the message loop runs it; the modal windows it shows are
  // answered by keys (then Enter) and their texts answered.
  std::vector<std::string> RunPosted(const std::vector<WORD>& keys) {
    return AnswerEach([] { Application->ProcessMessages(); }, keys, form);
  }
  // A click on the menu bar's item (0 File .. 5 Help): its drop-down.
  TMenuPanel* OpenMenu(int index) {
    TTextMenu* item = form->m_menuBar->Item(index);
    ClickOn(form, item->x + 10, 12);
    return form->m_openMenu;
  }
  // The tempo command run, with `act` done in its dialog once it shows; whether it showed.
  bool InTheTempoDialog(const std::function<void(TSetUpForm*)>& act) {
    PostMessage(form->Handle(), UM_APPLY_TEMPO, 0, 0);
    bool shown = false;
    Application->OnIdle = [&](TObject*) {
      for (TWinControl* w : Application->TopWindows())
        if (auto* d = dynamic_cast<TSetUpForm*>(w); d && d->Visible() && !shown) {
          shown = true;
          act(d);
          return;
        }
    };
    Application->ProcessMessages();
    Application->OnIdle = nullptr;
    return shown;
  }
  void WithStages() { model::SongTheme.stages.push_back(new model::tagOpusStage); }

  coretest::Home home;
  TMainForm* form = nullptr;
  hm::ModuleHandle engine = nullptr;
};

bool Holds(const std::string& texts, const std::string& part) { return texts.find(part) != std::string::npos; }

TEST_F(ClockCommandTest, WithStagesTheTimeSignatureButtonOnlyTellsWhy) {
  Make();
  WithStages();
  auto boxes = AnswerEach([&] { ClickOn(form->m_btnTS); }, {}, form);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(Holds(boxes[0], "新建工程才可以改变节拍！")) << boxes[0];
  EXPECT_TRUE(MessageForm->m_iconError->Visible());
  EXPECT_TRUE(TakePosted(form).empty());
}

TEST_F(ClockCommandTest, TheTempoButtonWarnsWithAStageThenOpensTheDialog) {
  struct Case {
    bool stages, audio;
    const char* warning;  // "" none
  } cases[] = {
      {false, false, ""},
      {true, false, "改变速度后将不能撤销。|"},
      {true, true, "改变速度后将不能撤销。\n音频数据将被清除！|"},
  };
  Make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    if (c.stages) WithStages();
    if (c.audio) model::SongAudio->Track(0)->bars.push_back(new model::tagWaveBar);
    // The warning, then the dialog from the posted command.
    Application->AdvanceTime(1000);  // each click a click of its own, no double click
    std::vector<WORD> keys = {VK_ESCAPE};
    if (*c.warning) keys.insert(keys.begin(), VK_RETURN);
    auto seen = AnswerEach([&] { ClickOn(form->m_btnTempo); }, keys, form);
    ASSERT_EQ(seen.size(), keys.size());
    if (*c.warning) {
      EXPECT_TRUE(Holds(seen[0], std::string("|") + c.warning)) << seen[0];
      EXPECT_TRUE(MessageForm->m_iconInformation->Visible());
    }
    EXPECT_TRUE(Holds(seen.back(), "节拍速度设置")) << seen.back();
    model::SongTheme.Clear();
    for (model::tagWaveBar* b : model::SongAudio->Track(0)->bars) delete b;
    model::SongAudio->Track(0)->bars.clear();
  }
}

TEST_F(ClockCommandTest, OkAppliesTheTimeSignatureAndTheTempoToTheSong) {
  Make();
  model::ViewMode = VIEW_STYLE;
  bool shown = InTheTempoDialog([](TSetUpForm* d) {
    ClickOn(d->m_pTBBeat, d->m_pTBBeat->Width() - 8);  // 6/8
    ClickOn(d->m_pSpeedUD, 7, 3);                       // 76
    Application->AdvanceTime(600);
    ClickOn(d->m_pSpeedUD, 7, 3);                       // 77
    dialogtest::Key(VK_RETURN);
  });
  ASSERT_TRUE(shown);
  EXPECT_EQ(int(SongMeter), 3);
  EXPECT_EQ(SongTempo, 77);
  EXPECT_EQ(form->m_btnTS->Caption(), u"6/8");
  EXPECT_EQ(form->m_btnTempo->Caption(), u"77");
  EXPECT_EQ(g_infoSong.iMeter, 3);
  EXPECT_EQ(g_infoSong.iTempo, 77u);
  // A new time signature has styles of its own: the view starts again, on the new lists.
  EXPECT_EQ(model::ViewMode, VIEW_NONE);
  // (The style library asks again for the new meter's lists while they are empty.)
  ASSERT_FALSE(g_catalogueMeters.empty());
  EXPECT_EQ(std::count(g_catalogueMeters.begin(), g_catalogueMeters.end(), 3), int(g_catalogueMeters.size()));
  // The next new song starts on them, and they are what the settings keep.
  EXPECT_EQ(TimeSignature, 3);
  EXPECT_EQ(Tempo, 77);
  EXPECT_EQ(EngineCalls().back(), "MM_SetTempo(77)");
}

TEST_F(ClockCommandTest, CancelGivesTheEngineTheSongsOwnTempoAndTimeSignature) {
  Make();
  bool changed = InTheTempoDialog([](TSetUpForm* d) {
    ClickOn(d->m_pTBBeat, d->m_pTBBeat->Width() - 8);
    ClickOn(d->m_pSpeedUD, 7, 3);
    dialogtest::Key(VK_ESCAPE);
  });
  ASSERT_TRUE(changed);
  EXPECT_EQ(int(SongMeter), 0);
  EXPECT_EQ(SongTempo, 75);
  EXPECT_EQ(form->m_btnTempo->Caption(), u"75");
  EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"MM_SetTimeSignature(3)", "MM_SetTempo(76)", "MM_SetTempo(75)",
                                                     "MM_SetTimeSignature(0)"}));
  EXPECT_TRUE(g_catalogueMeters.empty());
}

TEST_F(ClockCommandTest, F8AndTheToolsMenuOpenTheDeviceSettings) {
  Make();
  dialogtest::SettleEngine();
  auto seen = AnswerEach([&] { dialogtest::Key(WORD(VK_F1 + 7)); }, {VK_ESCAPE}, form);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(Holds(seen[0], "音频设备设置|")) << seen[0];
  EXPECT_TRUE(Holds(seen[0], "系统默认设备")) << seen[0];
  // Tools > 音频设备设置...
  ASSERT_TRUE(OpenMenu(4));
  const CMenuItem* item = (*form->m_openMenu->Items())[2];
  EXPECT_EQ(item->m_caption, u"音频设备设置...");
  EXPECT_EQ(item->m_shortcut, u"F8");
  int y = 2 * form->m_openMenu->ItemHeight() + form->m_openMenu->ItemHeight() / 2;
  seen = AnswerEach([&] { ClickOn(form->m_openMenu, 40, y); }, {VK_ESCAPE}, form);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(Holds(seen[0], "音频设备设置|")) << seen[0];
}

int RecordLaunch(const char* target, void* context) {
  static_cast<std::vector<std::string>*>(context)->push_back(target);
  return 1;
}

TEST_F(ClockCommandTest, TheManualOpensOnlyWhenItsFileIsThere) {
  Make();
  std::vector<std::string> launched;
  SetShellLauncher(RecordLaunch, &launched);
  // Help > 用户手册 posts the command.
  ASSERT_TRUE(OpenMenu(5));
  EXPECT_EQ((*form->m_openMenu->Items())[1]->m_caption, u"用户手册");
  ClickOn(form->m_openMenu, 40, form->m_openMenu->ItemHeight() * 3 / 2);
  EXPECT_TRUE(launched.empty());
  std::string manual = WideToAnsi(UserDataFolder) + "Help/RUZudManual.chm";
  fs::create_directories(fs::path(manual).parent_path());
  std::ofstream(manual) << "ITSF";
  PostMessage(form->Handle(), UM_SHOW_MANUAL, 0, 0);
  Application->ProcessMessages();
  EXPECT_EQ(launched, std::vector<std::string>{manual});
}

TEST_F(ClockCommandTest, AboutOpensAndEscapeClosesIt) {
  Make();
  PostMessage(form->Handle(), UM_SHOW_ABOUT, 0, 0);
  auto seen = RunPosted({VK_ESCAPE});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(Holds(seen[0], "关于|")) << seen[0];
  // From the Help menu too.
  ASSERT_TRUE(OpenMenu(5));
  EXPECT_EQ((*form->m_openMenu->Items())[4]->m_caption, u"关于...");
  seen = AnswerEach([&] { ClickOn(form->m_openMenu, 40, form->m_openMenu->Height() - 12); }, {VK_ESCAPE}, form);
  EXPECT_EQ(seen.size(), 1u);
}

// Under a private X server: the manual open in another program's window is brought forward
// instead of opened a second time.
TEST_F(ClockCommandTest, AnOpenManualIsRestoredInsteadOfOpenedAgain) {
  hmtest::PrivateXServer x;
  std::string why = hmtest::StartRealScreen(x);
  if (!why.empty()) GTEST_SKIP() << why;
  {
    hmtest::OtherProgramWindows viewer;
    ASSERT_TRUE(viewer.Opened());
    unsigned long window = viewer.MakeWindow("RUZudManual.chm", true);
    Make();
    std::string manual = WideToAnsi(UserDataFolder) + "Help/RUZudManual.chm";
    fs::create_directories(fs::path(manual).parent_path());
    std::ofstream(manual) << "ITSF";
    std::vector<std::string> launched;
    SetShellLauncher(RecordLaunch, &launched);
    EXPECT_FALSE(viewer.Viewable(window));
    PostMessage(form->Handle(), UM_SHOW_MANUAL, 0, 0);
    Application->ProcessMessages();
    EXPECT_TRUE(viewer.Viewable(window));
    EXPECT_TRUE(launched.empty());
    Application->SetMainForm(nullptr);
    CloseMainForm(form);
    form = nullptr;
  }
  Application->SetBackend(vcl::CreateHeadlessBackend());
}

}  // namespace
