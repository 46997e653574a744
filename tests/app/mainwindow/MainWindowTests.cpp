// The main window on the headless screen, with the libraries' functions put in place by the
// test: the start-up and its failures, the first command, the title row and its menu bar, the
// keys, the transport's ticks, the save question and its mend, the export dialog's proposal and
// the shutdown's order.
#include <cstring>
#include <fstream>

#include "ContentPanelUnit.h"
#include "CoreFixture.h"
#include "MainFormUnit.h"
#include "MainWindowFixture.h"
#include "MenuBar.h"
#include "MessageFormUnit.h"
#include "PlayTimePanel.h"
#include "Project.h"
#include "SaveFormUnit.h"
#include "Startup.h"

namespace {

namespace fs = std::filesystem;

using namespace mainwindowtest;

class MainWindowTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    MessageForm = new TMessageForm(Application);
    InstallStandIns(home.path);
    CommandLineProject.clear();
  }
  void TearDown() override {
    FreeSoundFonts();
    DeviceRecords.clear();
    // These are globals that outlive the window. A test that leaves OfflineMode true, for example,
    // would otherwise hide the account label and shorten the export list in the next one.
    LoggedIn = OfflineMode = AutoLogin = PasswordRemembered = false;
    UserAccount = AccountInfo{};
    ComposerInitialized = EngineObjectsCreated = ServiceStarted = false;
    CommandLineProject.clear();
    delete MessageForm;
    MessageForm = nullptr;
    LayerTest::TearDown();
  }
  // Call this before Make, so that the start-up finds the flag already stored.
  static void SaveSettingsFlag(const char16_t* name, DWORD value) { SetFlagSetting(name, value); }
  TMainForm* Make(std::vector<std::string>& boxes) { return MakeMainForm(boxes); }
  static std::vector<uint32_t> Posted(TMainForm* f) { return TakePosted(f); }
  static void Close(TMainForm* f) { CloseMainForm(f); }
  coretest::Home home;
};

TEST_F(MainWindowTest, StartsWithAnEmptySongAndItsSelectorsFilled) {
  std::vector<std::string> boxes;
  TMainForm* f = Make(boxes);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(f->Caption(), u"Harmora专业版");
  EXPECT_EQ(f->Width(), 1024);
  EXPECT_EQ(f->Height(), 680);
  EXPECT_EQ(f->m_lblTitle->Caption(), u"Untitle");
  EXPECT_FALSE(f->m_btnPlay->Enabled());
  EXPECT_FALSE(f->m_btnSave->Enabled());
  EXPECT_FALSE(f->m_btnStop->Enabled());
  EXPECT_TRUE(f->m_btnRecord->Enabled());  // a melody may be recorded before any song
  EXPECT_EQ(model::ViewMode, VIEW_NONE);
  EXPECT_TRUE(f->m_tabStyle->Down());
  EXPECT_FALSE(f->m_tabChord->Enabled());
  EXPECT_EQ(f->m_cbKey->GetItemsCount(), 12);
  EXPECT_FALSE(f->m_cbKey->Enabled());
  EXPECT_EQ(f->m_cbPreStage->GetItemsCount(), 4);
  EXPECT_EQ(f->m_cbFontSelect->GetItemsCount(), 1);
  EXPECT_EQ(f->m_btnTS->Caption(), u"4/4");
  EXPECT_EQ(f->m_btnTempo->Caption(), u"75");
  EXPECT_EQ(f->m_lblWebsite->Caption(), u"http://127.0.0.1:12071");
  EXPECT_EQ(f->m_menuBar->Count(), 6);
  EXPECT_EQ(MenuBarBottom, MenuBarHeight + 9);
  EXPECT_EQ(f->m_lblTitle->Left(), f->m_menuBar->TotalWidth() + 74);
  // With no command-line path, no automatic save and no folder hint, the start-up posts just the
  // command for a new project. It is still in the queue here because nothing has processed
  // messages since the form was made.
  EXPECT_EQ(Posted(f), (std::vector<uint32_t>{UM_NEW_PROJECT}));
  EXPECT_EQ(Bound().calls, (std::vector<std::string>{"MM_InitialObjects", "CS_InitialService", "MM_ActiveAPR"}));
  Close(f);
}

TEST_F(MainWindowTest, AFailedHandshakeShowsItsMessageAndClosesTheWindow) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* text;
  };
  const Case cases[] = {
      {"F1", [] { Bound().serviceVersion = 0x40002; }, "提示|初始化网络服务组件失败!|确定|"},
      {"F2", [] { Bound().engineVersion = 0x20001; }, "提示|初始化媒体控制组件失败！|确定|"},
      {"F3", [this] { fs::remove(home.path + "/program/Fonts/Grand.sf2"); }, "提示|初始化音色库失败！|确定|"},
      {"F4", [] { Bound().service = -1; }, "提示|初始化风格组件失败!|确定|"},
  };
  for (const Case& c : cases) {
    SetUp();
    c.arrange();
    std::vector<std::string> boxes;
    TMainForm* f = Make(boxes);
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_EQ(boxes[0], c.text) << c.name;
    // WM_CLOSE alone means that the failed start-up asked the window to close and posted no
    // project command beside it.
    EXPECT_EQ(Posted(f), (std::vector<uint32_t>{WM_CLOSE})) << c.name;
    Close(f);
    TearDown();
  }
}

TEST_F(MainWindowTest, AnOfflineServiceIsToldOnceAndHidesTheAccount) {
  // A service result of 1 is a softer failure than the -1 of case F4 above: the user is told, but
  // the window stays usable in offline mode, where -1 closes it.
  Bound().service = 1;
  std::vector<std::string> boxes;
  TMainForm* f = Make(boxes);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "提示|网络服务启动失败!\n(将无法进行网络相关操作)|确定|");
  EXPECT_TRUE(OfflineMode);
  EXPECT_FALSE(f->m_lblLogon->Visible());
  Close(f);
}

TEST_F(MainWindowTest, ACommandLinePathWinsOverRecoveryAndTheFolderDialogHoldsItBack) {
  // Both sources are set at once, a recovery flag and a path, so that the single message posted
  // shows which one wins.
  SaveSettingsFlag(u"AutoSave", 1);
  CommandLineProject = u"/songs/a.hpj";
  std::vector<std::string> boxes;
  TMainForm* f = Make(boxes);
  EXPECT_EQ(Posted(f), (std::vector<uint32_t>{UM_OPEN_PROJECT_FILE}));
  EXPECT_EQ(f->m_strOpenPath, u"/songs/a.hpj");
  EXPECT_FALSE(AutoSave);  // the earlier automatic save is dropped
  Close(f);
  // A first start with no plug-in folders: the dialog comes first, the open waits for it.
  SaveSettingsFlag(u"ShowVSTPathHint", 1);
  // CommandLineProject still holds the path from the first window, so this start has both a file
  // to open and a folder dialog to show. Only the dialog's message may be in the queue.
  f = Make(boxes);
  EXPECT_EQ(Posted(f), (std::vector<uint32_t>{UM_VST_PATH_SETTINGS}));
  Close(f);
}

TEST_F(MainWindowTest, ClosingCallsTheLibrariesInOrderAndLeavesNoAutoSave) {
  std::vector<std::string> boxes;
  TMainForm* f = Make(boxes);
  fs::create_directories(home.path + "/data/Vellora/Hm_Pro/temp");
  // Closing must have a real file to remove, or the check at the end would pass without any
  // deletion. The folder is created first because the stream does not create it.
  std::ofstream(WideToAnsi(AutoSavePath)) << "x";
  // Being logged in is what brings CS_Logoff into the expected calls; the log-off has to come
  // before the service is destroyed.
  LoggedIn = true;
  // Drops the calls logged by the start-up, so that the list compared below holds the shutdown's
  // alone.
  Bound().calls.clear();
  // Numbers between the handled ones change nothing; a sent layout query is answered at once.
  f->Perform(0x1402, 0, 0);
  f->Perform(0x1516, 0, 0);
  uint32_t layout = 7;
  // The message carries the address of a local variable, which is sound because SendMessage
  // returns only after the window has handled it; a posted message could arrive after the variable
  // is gone. Starting from 7 proves that the handler wrote the 1.
  SendMessage(f->Handle(), UM_QUERY_LAYOUT, reinterpret_cast<WPARAM>(&layout), 0);
  EXPECT_EQ(layout, 1u);  // the canvas starts with its bars in rows
  Close(f);
  EXPECT_EQ(Bound().calls, (std::vector<std::string>{"CS_Logoff", "CS_DestroyService", "MM_DestroyObjects", "CM_Release"}));
  EXPECT_FALSE(fs::exists(WideToAnsi(AutoSavePath)));
  HKEY k;
  // v starts at 0, so the 1 checked below can only come from the stored setting.
  DWORD disp, v = 0, size = sizeof v;
  RegCreateKeyExW(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, &disp);
  EXPECT_EQ(RegQueryValueExW(k, u"NormalClosed", nullptr, nullptr, reinterpret_cast<uint8_t*>(&v), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(v, 1u);
  RegCloseKey(k);
}

class ShownMainWindow : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    std::vector<std::string> boxes;
    f = Make(boxes);
    Application->SetMainForm(f);
    f->SetBounds(0, 0, 1024, 680);
    f->Show();
    // Must come before ProcessMessages, which would otherwise carry out the posted new-project
    // command and change the empty state these tests start from.
    Posted(f);
    Application->ProcessMessages();
  }
  void TearDown() override {
    // The application must let go of the form before Close deletes it.
    Application->SetMainForm(nullptr);
    Close(f);
    MainWindowTest::TearDown();
  }
  // What the window answers at a client point.
  LRESULT HitAt(int x, int y) { return f->Perform(WM_NCHITTEST, 0, MAKELPARAM(f->Left() + x, f->Top() + y)); }
  TMainForm* f = nullptr;
};

TEST_F(ShownMainWindow, TheTitleRowAnswersTheHitTestByItsParts) {
  TTextMenu* first = f->m_menuBar->Item(0);
  TTextMenu* second = f->m_menuBar->Item(1);
  // The band of the menu reaches past its last item: 60 pixels right of the items still answers as
  // client area, while 80 pixels is already title strip. The tests below use the same 80 to hit
  // the strip.
  const int strip = f->m_menuBar->TotalWidth() + 80;
  struct Case {
    const char* what;
    int x, y;
    LRESULT hit;
  };
  // HTCAPTION makes the system treat the point as a title bar, which drags the window; HTCLIENT
  // leaves the mouse to the controls. Menu items and the account label must therefore answer
  // HTCLIENT, or they would get no clicks.
  const Case cases[] = {
      {"on a menu item", first->x + 5, 10, HTCLIENT},
      {"between two items", second->x, 10, HTCLIENT},
      {"right of the items, still in the band", f->m_menuBar->TotalWidth() + 60, 10, HTCLIENT},
      {"the title strip", strip, 10, HTCAPTION},
      {"the strip under the title label", f->m_lblTitle->Left() + 20, 10, HTCAPTION},
      {"below the title row", strip, MenuBarBottom + 5, HTCLIENT},
      {"over the account label", f->m_lblLogon->Left() + 5, 10, HTCLIENT},
  };
  for (const Case& c : cases) EXPECT_EQ(HitAt(c.x, c.y), c.hit) << c.what;
}

TEST_F(ShownMainWindow, TheMenuBarOpensByClickAndByAltAndFollowsThePointer) {
  TTextMenu* file = f->m_menuBar->Item(0);
  TTextMenu* edit = f->m_menuBar->Item(1);
  const int X = f->Left(), Y = f->Top();
  Application->InjectMouseMove(X + file->x + 10, Y + 12);
  Application->ProcessMessages();
  // The item's state is 1 under the pointer, 2 while its drop-down is open and 0 at rest, as the
  // checks further down show.
  EXPECT_EQ(file->state, 1);
  Application->InjectMouseDown(mbLeft, X + file->x + 10, Y + 12);
  Application->InjectMouseUp(mbLeft, X + file->x + 10, Y + 12);
  Application->ProcessMessages();
  ASSERT_NE(f->m_openMenu, nullptr);
  EXPECT_EQ(f->m_openMenu->Type, 1);
  std::vector<std::string> captions;
  // A disabled item gets a trailing "-", so one comparison covers both text and state: without a
  // song, saving and exporting are disabled, but new, open and exit are not.
  for (CMenuItem* i : *f->m_openMenu->Items()) captions.push_back(vcl::ToUtf8(i->m_caption) + (i->m_enabled ? "" : "-"));
  EXPECT_EQ(captions, (std::vector<std::string>{"新建工程", "打开工程...", "打开最近工程-", "保存工程-", "导出为...-", "-",
                                                "退出"}));
  // Along the bar the open drop-down follows.
  Application->InjectMouseMove(X + edit->x + 10, Y + 12);
  Application->ProcessMessages();
  ASSERT_NE(f->m_openMenu, nullptr);
  EXPECT_EQ(f->m_openMenu->Type, 2);
  EXPECT_EQ(file->state, 0);
  EXPECT_EQ(edit->state, 2);
  // A click off the items closes it.
  Application->InjectMouseDown(mbLeft, X + 500, Y + 300);
  Application->InjectMouseUp(mbLeft, X + 500, Y + 300);
  Application->ProcessMessages();
  EXPECT_EQ(f->m_openMenu, nullptr);
  // Alt+V opens the View menu.
  Application->InjectMouseMove(X + 500, Y + 400);
  // Alt stays down until V has been pressed and released, so that V arrives as a menu shortcut and
  // not as a plain key.
  Application->InjectKeyDown(VK_MENU);
  Application->InjectKeyDown('V');
  Application->InjectKeyUp('V');
  Application->InjectKeyUp(VK_MENU);
  Application->ProcessMessages();
  ASSERT_NE(f->m_openMenu, nullptr);
  EXPECT_EQ(f->m_openMenu->Type, 3);
}

TEST_F(ShownMainWindow, ARightClickOnTheTitleStripClosesTheMenu) {
  TTextMenu* file = f->m_menuBar->Item(0);
  const int X = f->Left(), Y = f->Top();
  Application->InjectMouseMove(X + file->x + 10, Y + 12);
  Application->InjectMouseDown(mbLeft, X + file->x + 10, Y + 12);
  Application->InjectMouseUp(mbLeft, X + file->x + 10, Y + 12);
  Application->ProcessMessages();
  ASSERT_NE(f->m_openMenu, nullptr);
  // This point answers HTCAPTION, so the press arrives as a non-client message, by another way
  // than the click on the canvas that closes the menu in the test above.
  const int strip = X + f->m_menuBar->TotalWidth() + 80;
  Application->InjectMouseMove(strip, Y + 12);
  Application->InjectMouseDown(mbRight, strip, Y + 12);
  Application->InjectMouseUp(mbRight, strip, Y + 12);
  Application->ProcessMessages();
  EXPECT_EQ(f->m_openMenu, nullptr);
  EXPECT_EQ(file->state, 0);
}

TEST_F(ShownMainWindow, TheLevelMeterLightsItsSegmentsInTheirColours) {
  // Level 53 lights segments 0 to 52, so the last one sampled below is also the last one lit.
  f->m_meterLevel = 53;
  f->m_pbVolLevel->Invalidate();
  Application->PaintAll();
  auto px = Application->WindowPixels(f);
  const TPoint at = f->m_pbVolLevel->ClientToScreen(TPoint(0, 5));
  // The pixels are those of the whole window, so the meter's screen position is brought back to
  // the window's own corner.
  const int x0 = at.X - f->Left(), y = at.Y - f->Top();
  struct Case {
    int segment;
    TColor colour;
  };
  // Segments start 3 pixels apart: segment 22 is read at x0 + 66. The pairs 21 and 22, and 51 and
  // 52, sit on either side of a colour change.
  for (const Case& c : {Case{0, TColor(563782)}, Case{21, TColor(563782)}, Case{22, TColor(192989)}, Case{35, TColor(31453)},
                        Case{51, TColor(151255)}, Case{52, TColor(255)}})
    EXPECT_EQ(Argb(px, x0 + 3 * c.segment, y), Rgb(c.colour)) << c.segment;
  // Between two segments the groove shows.
  EXPECT_NE(Argb(px, x0 + 2, y), Rgb(TColor(563782)));
}

TEST_F(ShownMainWindow, PauseKeepsThePositionAndStopReturnsToTheLastSeek) {
  // The seek to bar 3, tick 60 sets the place Stop returns to. The position is then moved to bar 5
  // by hand, so that pausing and stopping give different results.
  f->Perform(UM_SEEK, 3, 60);
  f->IsPlaying = true;
  f->m_playBar = 5;
  f->m_playTick = 12.0;
  f->PauseClick(f);
  EXPECT_FALSE(f->IsPlaying);
  EXPECT_EQ(f->m_playBar, 5);
  EXPECT_TRUE(f->m_btnPlay->Visible());
  EXPECT_FALSE(f->m_btnPause->Visible());
  f->StopClick(f);
  EXPECT_EQ(f->m_playBar, 3);
  EXPECT_DOUBLE_EQ(f->m_playTick, 60.0);
  // The panel counts from 1 while the fields count from 0: bar 3 shows as 4. In 4/4 a beat is 30
  // of the bar's 120 ticks, so tick 60 is two whole beats in and shows as beat 3.
  EXPECT_EQ(f->m_panelPlayTime->values[0], 4);
  EXPECT_EQ(f->m_panelPlayTime->values[1], 3);
  // W rewinds to the start.
  WORD w = 'W';
  f->FormKeyDown(f, w, TShiftState());
  EXPECT_EQ(f->m_playBar, 0);
  EXPECT_EQ(f->m_startBar, 0);
  // Without a song the function keys of the views change nothing.
  WORD f9 = VK_F1 + 8;
  f->FormKeyDown(f, f9, TShiftState());
  EXPECT_EQ(model::ViewMode, VIEW_NONE);
}

TEST_F(ShownMainWindow, ADoubleClickOnTheTitleStripMaximisesAndRestores) {
  const int x = f->m_menuBar->TotalWidth() + 80;
  f->Perform(WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(x, 10));
  EXPECT_EQ(f->WindowState, wsMaximized);
  // The global WindowState is separate from the form's property of the same name and must follow
  // it: 2 when maximised, 0 when normal.
  EXPECT_EQ(::WindowState, 2);
  EXPECT_TRUE(f->m_btnRest->Visible());
  f->Perform(WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(x, 10));
  EXPECT_EQ(f->WindowState, wsNormal);
  EXPECT_EQ(::WindowState, 0);
  // The same point with HTCLIENT must do nothing, since the hit code decides and not the position.
  f->Perform(WM_NCLBUTTONDBLCLK, HTCLIENT, MAKELPARAM(x, 10));
  EXPECT_EQ(f->WindowState, wsNormal);
}

TEST_F(ShownMainWindow, TheSongTimerMovesThePositionOnlyWhenItsNumbersChange) {
  f->IsPlaying = true;
  f->m_playBar = 4;
  f->m_playTick = 36.6;
  // 4/4 at 75: 3,200 ms a bar, so a 25 ms tick moves 0.9375 of a 1/120 bar.
  f->Perform(UM_MEDIA_TIMER, 1, 0);
  // The tick becomes 36.6 + 0.9375 = 37.5375. Bar 4 shows as 5; one whole beat of 30 has passed,
  // so the beat shows as 2; the remaining 7.5375 of 30 is about a quarter beat, shown as 30.
  EXPECT_EQ(f->m_panelPlayTime->values[0], 5);
  EXPECT_EQ(f->m_panelPlayTime->values[1], 2);
  EXPECT_EQ(f->m_panelPlayTime->values[2], 30);
  const double tick = f->m_playTick;
  f->Perform(UM_MEDIA_TIMER, 1, 0);
  EXPECT_GT(f->m_playTick, tick);
  // A song without bars ends at once at the bar's end; Stop returns to the last seek.
  f->Perform(UM_SEEK, 2, 30);
  f->IsPlaying = true;
  f->m_playBar = 3;
  // 119.9 + 0.9375 passes 120, so this one tick crosses the bar's end.
  f->m_playTick = 119.9;
  f->Perform(UM_MEDIA_TIMER, 1, 0);
  EXPECT_FALSE(f->IsPlaying);
  EXPECT_EQ(f->m_playBar, 2);
  EXPECT_DOUBLE_EQ(f->m_playTick, 30.0);
  // Mask 8 stops only the browser's audition.
  f->IsPlaying = true;
  f->Perform(UM_STOP_PLAYBACK, 8, 0);
  EXPECT_TRUE(f->IsPlaying);
  f->Perform(UM_PLAYBACK_ENDED, 0, 0);
  EXPECT_FALSE(f->IsPlaying);
}

TEST(PlayTimePanel, DrawsThreeFixedWidthNumbers) {
  TPlayTimePanel p(nullptr);
  // The numbers are kept as given: the step from counting at 0 to counting at 1 is not made here.
  p.SetPosition(5, 2, 30);
  EXPECT_EQ(p.values[0], 5);
  EXPECT_EQ(p.values[1], 2);
  EXPECT_EQ(p.values[2], 30);
}

TEST_F(MainWindowTest, TheExportDialogProposesUntitledFilesAndChecksTheirExtensions) {
  std::vector<std::string> boxes;
  TMainForm* f = Make(boxes);
  // With no song name, last path or project folder to build on, the proposal falls back to the
  // user's data folder and to "untitle" followed by the meter and tempo, 44 for 4/4 and 75.
  model::SongName.clear();
  LastSavePath.clear();
  CurrentProjectFolder.clear();
  LastSaveType = 1;
  auto* d = new TSaveForm(nullptr, EXPORT_ALL);
  EXPECT_EQ(d->m_SaveTypeCombo->GetItemsCount(), 4);
  EXPECT_EQ(d->mSelectedType, EXPORT_TYPE_MP3);
  EXPECT_EQ(d->mFileName, UserDataFolder + u"Save/untitle-44-75.mp3");
  EXPECT_TRUE(fs::is_directory(WideToAnsi(UserDataFolder + u"Save")));
  // The extension is compared without regard to case, so .MP3 passes for the MP3 type and .wav
  // does not.
  d->m_editFileName->SetText(UserDataFolder + u"Save/song.MP3");
  d->FileNameChange(d);  // the edit tells its change once shown
  EXPECT_TRUE(d->m_btnOk->Enabled());
  d->m_editFileName->SetText(UserDataFolder + u"Save/song.wav");
  d->FileNameChange(d);
  EXPECT_FALSE(d->m_btnOk->Enabled());
  // Row 0 is the project. Choosing it changes both folder and extension of the proposal, from Save
  // and .mp3 to Projects and .hpj.
  d->DoComboChange(0);
  EXPECT_EQ(d->mFileName, UserDataFolder + u"Projects/untitle-44-75.hpj");
  EXPECT_FALSE(d->m_ComposeCheck->Visible());
  delete d;
  // Offline only the project row.
  OfflineMode = true;
  d = new TSaveForm(nullptr, EXPORT_ALL);
  EXPECT_EQ(d->m_SaveTypeCombo->GetItemsCount(), 1);
  delete d;
  // A track export while offline has nothing to offer: not shown, ended as cancelled.
  d = new TSaveForm(nullptr, EXPORT_RECORDINGS);
  EXPECT_FALSE(d->HasRows());
  delete d;
  EXPECT_FALSE(f->ExportAs(EXPORT_RECORDINGS | 1));
  Close(f);
}

TEST_F(MainWindowTest, TheReadersTimeSignatureReachesTheButtonsCaption) {
  std::vector<std::string> boxes;
  TMainForm* f = Make(boxes);
  SetTimeSignature(METER_3_4, false);  // as an opened 3/4 file sets it
  // The first parameter picks what to set: 1 the meter, 0 the tempo. Here -1 passes no new meter,
  // so the caption has to come from the one SetTimeSignature has just stored.
  f->Perform(UM_SET_TEMPO_OR_METER, 1, -1);
  EXPECT_EQ(f->m_btnTS->Caption(), u"3/4");
  f->Perform(UM_SET_TEMPO_OR_METER, 0, 96);
  EXPECT_EQ(SongTempo, 96);
  EXPECT_EQ(f->m_btnTempo->Caption(), u"96");
  EXPECT_EQ(g_infoSong.iTempo, 96u);
  // Meter and tempo are program-wide, and other tests count on 4/4 and 75, in captions and in
  // proposed file names.
  SetTimeSignature(METER_4_4, false);
  SetTempo(75, false);
  Close(f);
}

TEST_F(MainWindowTest, FailureTextsByCodeAndPrefix) {
  std::vector<std::string> boxes;
  TMainForm* f = Make(boxes);
  struct Case {
    int code;
    const char16_t* prefix;
    const char* text;
  };
  // A prefix is followed by an empty line and then the reason; with an empty prefix the reason
  // stands alone, without leading line breaks.
  const Case cases[] = {
      {0x800E, u"保存失败!", "提示|保存失败!\n\n未知原因。|确定|"},
      {0x8013, u"保存失败!", "提示|保存失败!\n\n文件操作错误。|确定|"},
      {0x8001, u"", "提示|录音设备启动失败。|确定|"},
      {46, u"", "提示|录音设备被其它程序占用。|确定|"},
  };
  for (const Case& c : cases) {
    // boxes is replaced on each round, so the size check counts the boxes of this call only.
    boxes = coretest::AnswerBoxes([&] { f->ShowOperationError(c.code, c.prefix); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], c.text);
  }
  Close(f);
}

}  // namespace
