// The audio device settings with the real engine and its own device lists (SDL's dummy driver,
// the input test reading a tone file): the lists as they show, the failure texts, OK storing
// the choices, anything else giving the engine the settings back, the level slider against the
// automatic level and the engine's level messages, the latency display; and a MIDI input with
// its instrument sounds, on lists of the test's own and on a sequencer port of the engine's.
#include <unistd.h>

#include <cstring>

#include "EngineDialogFixture.h"
#include "FakeSequencer.h"
#include "MessageFormUnit.h"
#include "MicSetFormUnit.h"

namespace {

using dialogtest::CallsOf;
using dialogtest::ClickOn;
using dialogtest::EngineCalls;

// The device opening, its values shown as they went in and as they came back.
PFN_MM_SetIODevice g_realSetIODevice = nullptr;
// Logs a device opening in the form name(asked)=result:written back. The engine may change the
// four values through the pointers, so they are put into text once before the call and once after
// it. In both groups the order is playback device, playback output, record device, record input.
// Without a real function behind it, the call returns 0 and leaves the values as asked.
int RecordedSetIODevice(int* p, int* o, int* r, int* i) {
  std::string in = std::to_string(*p) + "," + std::to_string(*o) + "," + std::to_string(*r) + "," + std::to_string(*i);
  int result = g_realSetIODevice ? g_realSetIODevice(p, o, r, i) : 0;
  EngineCalls().push_back("MM_SetIODevice(" + in + ")=" + std::to_string(result) + ":" + std::to_string(*p) + "," +
                          std::to_string(*o) + "," + std::to_string(*r) + "," + std::to_string(*i));
  return result;
}

// A recording list of the test's own (the engine's first, then these).
std::vector<tagDeviceInfo> g_extraRecord;
// True leaves the engine's own recording devices out, so that g_extraRecord is the whole list.
bool g_onlyExtraRecord = false;
PFN_MM_GetRecordDeviceInfo g_realRecordDevices = nullptr;
// The engine fills the array from the start and the test's devices follow, which is why tests
// reach an added device as the last entry of the box. Entries beyond max are dropped, and the
// count returned never includes them.
int RecordDevices(int max, tagDeviceInfo* out) {
  int n = g_onlyExtraRecord ? 0 : g_realRecordDevices(max, out);
  for (const tagDeviceInfo& d : g_extraRecord)
    if (n < max) out[n++] = d;
  return n;
}
// The zeroed record and the copy of at most size minus one characters keep the name terminated
// even when it is cut.
tagDeviceInfo Device(uint32_t id, const char* name, uint32_t flags) {
  tagDeviceInfo d{};
  d.id = id;
  std::strncpy(d.name, name, sizeof d.name - 1);
  d.flags = flags;
  return d;
}

// At namespace scope because the function pointer that reads it takes a lambda without captures.
double g_latency = 23.26;

// Opens the dialog on an engine whose device, level and input test calls are logged, starting from
// unset devices, automatic level on, monitoring off and a level of 0.5. The expected texts in the
// tests build on these values.
class MicSetFormTest : public dialogtest::EngineDialogTest {
 protected:
  void SetUp() override {
    EngineDialogTest::SetUp();
    // A failed ASSERT in the base only leaves the base's own function, so without this check the
    // lines below would go on with an engine that is not there.
    if (HasFatalFailure()) return;
    UseRecordFile();
    PlaybackDevice = PlaybackOutput = RecordDevice = RecordInput = -1;
    PlaybackDeviceName[0] = RecordDeviceName[0] = 0;
    RecordAutoAdjust = true;
    RecordMonitor = false;
    RecordVolume = 0.5f;
    g_extraRecord.clear();
    g_onlyExtraRecord = false;
    // Kept before the pointer is replaced, as the recording function forwards through it.
    g_realSetIODevice = ::MM_SetIODevice;
    ::MM_SetIODevice = RecordedSetIODevice;
    g_realRecordDevices = ::MM_GetRecordDeviceInfo;
    ::MM_GetRecordDeviceInfo = RecordDevices;
    // These make the calls appear in the log that the tests count by name or compare in order.
    RECORD_ENGINE_CALL(MM_RecordTest);
    RECORD_ENGINE_CALL(MM_Stop);
    RECORD_ENGINE_CALL(MM_SetRecordAutoAdjust);
    RECORD_ENGINE_CALL(MM_SetRecordMoniter);
    RECORD_ENGINE_CALL(MM_SetStreamVolume);
  }
  void TearDown() override {
    // The dialog goes while the engine it talks to is still set up. The pointer is null when a
    // test opened none or has deleted its own.
    delete form;
    EngineDialogTest::TearDown();
  }
  // Shown without a modal loop, so a test can drive the controls directly after this returns. The
  // form stays in the member for TearDown to delete.
  TMicSetForm* Open() {
    EngineAsSettings();
    form = new TMicSetForm(nullptr);
    form->Show();
    dialogtest::SettleEngine();
    return form;
  }
  // The dialog shown modally until run has done its part (then Escape, unless it closed).
  int RunModal(const std::function<void()>& run) {
    EngineAsSettings();
    form = new TMicSetForm(nullptr);
    bool done = false;
    // ShowModal does not return until the dialog closes, so the test's part runs from the idle
    // handler inside its loop. The done flag is set before run, because run may process messages
    // itself and bring the handler in again.
    Application->OnIdle = [&](TObject*) {
      if (done || !form->Visible()) return;
      done = true;
      dialogtest::SettleEngine();
      run();
      // A run that already closed the dialog keeps its result; otherwise Escape ends the loop,
      // also when a failed ASSERT left run early.
      if (form->Visible() && form->ModalResult() == mrNone) dialogtest::Key(VK_ESCAPE);
    };
    int r = form->ShowModal();
    // The handler refers to local variables by reference and must be gone before they are.
    Application->OnIdle = nullptr;
    return r;
  }
  static std::vector<std::string> Items(TComboBoxComponent* cb) {
    std::vector<std::string> out;
    for (int i = 0; i < cb->GetItemsCount(); ++i) out.push_back(vcl::ToUtf8(cb->GetItem(i)->m_text));
    return out;
  }
  TMicSetForm* form = nullptr;
};

TEST_F(MicSetFormTest, OpensOnTheEnginesDevicesWithTheDefaultAsTheSystemDefault) {
  Open();
  EXPECT_EQ(form->ClientWidth(), 382);
  EXPECT_EQ(form->ClientHeight(), 324);
  EXPECT_EQ(form->m_panGeneral->Caption(), u"音频设备设置");
  // The unset devices were completed with the engine's defaults.
  ASSERT_FALSE(CallsOf("MM_SetIODevice").empty());
  // All four values went in unset; the engine returned 0 and filled in device 0 for playback and
  // recording, leaving output and input at -1. The input 0 expected further down is therefore not
  // the engine's answer to this call.
  EXPECT_EQ(CallsOf("MM_SetIODevice")[0], "MM_SetIODevice(-1,-1,-1,-1)=0:0,-1,0,-1");
  EXPECT_EQ(form->mPlaybackDevice, 0);
  EXPECT_EQ(form->mRecordDevice, 0);
  EXPECT_EQ(form->mRecordInput, 0);
  EXPECT_TRUE(form->m_rbCommon->Checked());
  EXPECT_TRUE(form->m_rbCommon->Enabled());
  // No ASIO or WASAPI drivers on this system, and no MIDI inputs in the engine's lists.
  EXPECT_FALSE(form->m_rbASIO->Enabled());
  EXPECT_FALSE(form->m_rbWASAPI->Enabled());
  EXPECT_FALSE(form->m_ckMIDI->Enabled());
  EXPECT_FALSE(form->m_lblASIO->Visible());
  ASSERT_GE(form->m_cbPlayDev->GetItemsCount(), 1);
  EXPECT_EQ(Items(form->m_cbPlayDev)[0], "系统默认设备");
  EXPECT_EQ(form->m_cbPlayDev->Caption(), u"系统默认设备");
  EXPECT_EQ(Items(form->m_cbOutput), std::vector<std::string>{"默认输出"});
  EXPECT_EQ(form->m_cbRecDev->Caption(), u"系统默认设备");
  EXPECT_EQ(Items(form->m_cbInput), std::vector<std::string>{"1 + 2"});
  EXPECT_EQ(form->m_cbInput->Caption(), u"1 + 2");
  EXPECT_EQ(form->m_lblInput->Caption(), u"录音输入：");
  EXPECT_TRUE(form->m_ckAuto->Visible() && form->m_ckAuto->Checked());
  EXPECT_TRUE(form->m_ckMoniter->Visible() && !form->m_ckMoniter->Checked());
  // The input test runs: the automatic level starts at the top.
  EXPECT_EQ(CallsOf("MM_RecordTest").size(), 1u);
  EXPECT_EQ(form->m_lblLatencyTime->Caption(), u"0.0 ms");
  EXPECT_TRUE(form->m_tbVolume->Enabled());
  EXPECT_EQ(form->m_tbVolume->Position(), 100);
  EXPECT_EQ(form->m_tbVolume->Hint(), u"100");
  // The slider counts from 0 to 100 and the engine from 0 to 1, so position 100 arrives as level 1
  // on stream 1.
  EXPECT_EQ(CallsOf("MM_SetStreamVolume"), std::vector<std::string>{"MM_SetStreamVolume(1,1)"});
  EXPECT_EQ(form->m_lblType->Font()->Color(), TColor(0xBDAA9C));
}

TEST_F(MicSetFormTest, WithoutAutomaticLevelTheSliderStartsAtTheSettingsLevel) {
  RecordAutoAdjust = false;
  RecordVolume = 0.25f;
  Open();
  EXPECT_FALSE(form->m_ckAuto->Checked());
  EXPECT_EQ(form->m_tbVolume->Position(), 25);
  EXPECT_EQ(form->m_tbVolume->Hint(), u"25");
  // With the automatic level off, opening takes the slider from the setting, 0.25 becoming 25, and
  // sends the engine no level.
  EXPECT_TRUE(CallsOf("MM_SetStreamVolume").empty());
}

TEST_F(MicSetFormTest, ShowDeviceErrorTexts) {
  Open();
  // A code holds two errors: the high 16 bits for the output, the low 16 for the input. 0x002E0000
  // is error 46 on the output alone, and plain 46 is the same error on the input. When both halves
  // are set the input's decides the wording: 0x00250003 has 37 and 3 and reads as invalid,
  // 0x00030025 has them the other way round and reads as cannot be opened. Error 1 gives the
  // memory text from either half.
  struct Case {
    int code;
    bool inputs, outputs;
    const char* text;  // "" shows nothing
  } cases[] = {
      {0x002E0000, true, true, "输出设备被其它程序独占。"},
      {0x002E0000, true, false, ""},
      {1, true, true, "内存空间不足。设备启动失败。"},
      {0x00010000, true, true, "内存空间不足。设备启动失败。"},
      {3, true, true, "输入设备无效。"},
      {23, true, true, "输入设备无效。"},
      {37, true, true, "输入设备无法打开。"},
      {46, true, true, "输入设备被其它程序独占。"},
      {8, true, true, "输入设备启动失败。"},
      {0x00170017, true, true, "输入输出设备无效。"},
      {0x00250003, true, true, "输入输出设备无效。"},
      {0x00030025, true, true, "输入输出设备无法打开。"},
      {23, false, true, ""},
  };
  for (const Case& c : cases) {
    // The trace prints the code in decimal: 0x002E0000 appears as 3014656.
    SCOPED_TRACE(c.code);
    // Both lists are filled anew for each case, since an earlier one may have emptied them.
    form->FillOutputs();
    form->FillInputs();
    // An empty list means there is no device on that side, and its error is then expected to stay
    // silent.
    if (!c.inputs) form->m_cbInput->Clear();
    if (!c.outputs) form->m_cbOutput->Clear();
    auto boxes = coretest::AnswerBoxes([&] { form->ShowDeviceError(c.code); });
    if (!*c.text) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    // The bars on both sides demand the whole message, so a longer text that merely contains it
    // does not pass.
    EXPECT_NE(boxes[0].find(std::string("|") + c.text + "|"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("提示"), std::string::npos);
    EXPECT_TRUE(MessageForm->m_iconError->Visible());
  }
}

TEST_F(MicSetFormTest, OkStoresTheFourValuesBothNamesTheLevelAndTheFlags) {
  RecordMonitor = false;
  int level = -1;
  int r = RunModal([&] {
    ClickOn(form->m_ckMoniter);
    // Where a pixel lands on the slider's scale is not assumed: the position is read back, checked
    // only to lie between 10 and 90, and the stored level must be that position divided by 100, so
    // 40 would store 0.4.
    ClickOn(form->m_tbVolume, form->m_tbVolume->Width() * 2 / 5);
    level = form->m_tbVolume->Position();
    ClickOn(form->m_btnOk);
  });
  EXPECT_EQ(r, mrOk);
  EXPECT_EQ(PlaybackDevice, 0);
  EXPECT_EQ(PlaybackOutput, -1);
  EXPECT_EQ(RecordDevice, 0);
  EXPECT_EQ(RecordInput, 0);
  EXPECT_STREQ(PlaybackDeviceName, "Default");
  EXPECT_STREQ(RecordDeviceName, "Default");
  EXPECT_GT(level, 10);
  EXPECT_LT(level, 90);
  EXPECT_FLOAT_EQ(RecordVolume, float(level / 100.0));
  EXPECT_FALSE(RecordAutoAdjust);  // the slider's move took it off
  EXPECT_TRUE(RecordMonitor);
  EXPECT_EQ(CallsOf("MM_SetRecordMoniter").back(), "MM_SetRecordMoniter(1)");
  // The input test ends with the dialog; OK gives the engine nothing back.
  ASSERT_GE(EngineCalls().size(), 2u);
  EXPECT_EQ(EngineCalls()[EngineCalls().size() - 2], "MM_SetRecordMoniter(1)");
  EXPECT_EQ(EngineCalls().back(), "MM_Stop()");
  // The one opening is that of the dialog's start; OK keeps the devices as they are open.
  EXPECT_EQ(CallsOf("MM_SetIODevice").size(), 1u);
}

TEST_F(MicSetFormTest, EnterAndSpaceConfirmEscapeCancels) {
  struct Case {
    WORD key;
    int result;
  } cases[] = {{VK_RETURN, mrOk}, {VK_SPACE, mrOk}, {VK_ESCAPE, mrCancel}};
  for (const Case& c : cases) {
    // A confirmed pass stores its choices in the settings, so the values are unset again before
    // the next key.
    PlaybackDevice = RecordDevice = -1;
    PlaybackDeviceName[0] = 0;
    EXPECT_EQ(RunModal([&] { dialogtest::Key(c.key); }), c.result);
    EXPECT_STREQ(PlaybackDeviceName, c.result == mrOk ? "Default" : "");
    // RunModal overwrites the pointer with a new form, so this one has to be deleted here.
    delete form;
    form = nullptr;
  }
}

TEST_F(MicSetFormTest, CancelAfterChangesGivesTheEngineTheSettingsDevicesLevelAndFlags) {
  // Set to real devices, so that the call giving them back has known values: 0, no output, 0 and
  // 0.
  PlaybackDevice = 0;
  RecordDevice = 0;
  RecordInput = 0;
  g_extraRecord = {Device(7, "USB 麦克风", MM_DEVICE_ENABLED)};
  int r = RunModal([&] {
    // A recording device the engine cannot open: it says so and writes back none.
    auto boxes = coretest::AnswerBoxes([&] {
      // The added device is listed after the engine's own, hence the last index.
      dialogtest::ChooseItem(form->m_cbRecDev, form->m_cbRecDev->GetItemsCount() - 1);
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("|输入设备无效。|"), std::string::npos) << boxes[0];
    EXPECT_EQ(form->mRecordDevice, -1);
    EXPECT_FALSE(form->m_tbVolume->Enabled());
    // Both flags are turned away from their settings, so that the 1 and 0 sent on cancel differ
    // from what the engine last heard.
    ClickOn(form->m_ckAuto);
    ClickOn(form->m_ckMoniter);
    EngineCalls().clear();
  });
  EXPECT_EQ(r, mrCancel);
  // The order matters: the input test stops before the devices are opened again, and flags and
  // level follow the opening. The level is the setting's 0.5, not the 1 the automatic level
  // started with.
  EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"MM_Stop()", "MM_SetIODevice(0,-1,0,0)=0:0,-1,0,0",
                                                     "MM_SetRecordAutoAdjust(1)", "MM_SetRecordMoniter(0)",
                                                     "MM_SetStreamVolume(1,0.5)"}));
  EXPECT_EQ(RecordDevice, 0);
  EXPECT_TRUE(RecordAutoAdjust);
  EXPECT_FALSE(RecordMonitor);
}

TEST_F(MicSetFormTest, OkAfterAFailedOpenKeepsWhatTheEngineWroteBack) {
  PlaybackDevice = RecordDevice = RecordInput = 0;
  std::strcpy(RecordDeviceName, "Default");
  g_extraRecord = {Device(7, "USB 麦克风", MM_DEVICE_ENABLED)};
  int r = RunModal([&] {
    // The failed opening shows a message box, which must be answered before the choice can return.
    coretest::AnswerBoxes([&] { dialogtest::ChooseItem(form->m_cbRecDev, form->m_cbRecDev->GetItemsCount() - 1); });
    ClickOn(form->m_btnOk);
  });
  EXPECT_EQ(r, mrOk);
  // OK stores the device as the engine wrote it back, even when that is none.
  EXPECT_EQ(RecordDevice, -1);
  EXPECT_STREQ(RecordDeviceName, "Default");  // no entry named -1
  EXPECT_FALSE(RecordMonitor);
}

TEST_F(MicSetFormTest, MovingTheSliderSwitchesTheAutomaticLevelOff) {
  Open();
  ASSERT_TRUE(form->m_ckAuto->Checked());
  EngineCalls().clear();
  ClickOn(form->m_tbVolume, form->m_tbVolume->Width() / 2);
  int v = form->m_tbVolume->Position();
  EXPECT_NEAR(v, 50, 10);
  EXPECT_FALSE(form->m_ckAuto->Checked());
  EXPECT_EQ(form->m_tbVolume->Hint(), vcl::FromUtf8(std::to_string(v)));
  // A stream writes 0.5 where std::to_string would write 0.500000, and the log holds the short
  // form.
  std::ostringstream level;
  level << "MM_SetStreamVolume(1," << float(v / 100.0) << ")";
  // The automatic level goes off before the new level is sent, and nothing else is called.
  EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"MM_SetRecordAutoAdjust(0)", level.str()}));
  // Already off, a move only sets the level.
  EngineCalls().clear();
  // One wheel notch, taken by the slider that was just clicked.
  Application->InjectWheel(120);
  Application->ProcessMessages();
  EXPECT_EQ(CallsOf("MM_SetRecordAutoAdjust").size(), 0u);
  EXPECT_EQ(CallsOf("MM_SetStreamVolume").size(), 1u);
}

TEST_F(MicSetFormTest, TheEnginesLevelMessageMovesTheSliderQuietly) {
  Open();
  EngineCalls().clear();
  // The message carries the slider position itself. It is queued, so nothing moves until the
  // messages are processed.
  PostMessage(form->Handle(), UM_RECORD_VOLUME, 37, 0);
  Application->ProcessMessages();
  EXPECT_EQ(form->m_tbVolume->Position(), 37);
  EXPECT_EQ(form->m_tbVolume->Hint(), u"37");
  EXPECT_TRUE(form->m_ckAuto->Checked());
  // A level that came from the engine must not be sent back to it, nor count as a move by the
  // user, which would switch the automatic level off.
  EXPECT_TRUE(EngineCalls().empty());
  // The user's own move still reaches the engine afterwards.
  Application->InjectMouseMove(0, 0);
  // About four fifths along the slider, far from 37, so the click is a real change.
  ClickOn(form->m_tbVolume, 5 + (form->m_tbVolume->Width() - 20) * 80 / 100);
  EXPECT_EQ(CallsOf("MM_SetStreamVolume").size(), 1u);
}

TEST_F(MicSetFormTest, TheCheckBoxesTellTheEngineAtOnce) {
  Open();
  EngineCalls().clear();
  ClickOn(form->m_ckAuto);
  ClickOn(form->m_ckMoniter);
  ClickOn(form->m_ckAuto);
  // Each click makes exactly one call; switching the automatic level on again sends no level with
  // it.
  EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"MM_SetRecordAutoAdjust(0)", "MM_SetRecordMoniter(1)",
                                                     "MM_SetRecordAutoAdjust(1)"}));
}

TEST_F(MicSetFormTest, TheLatencyShowsEveryQuarterSecondWhileTheTestRuns) {
  ::MM_GetLatency = [](int stream) { return stream == 1 ? g_latency : -1.0; };
  Open();
  EXPECT_EQ(form->m_lblLatencyTime->Caption(), u"0.0 ms");
  // The application's clock is moved by hand: 249 ms stays just under the quarter second, and the
  // 2 ms after it make 251. The label then shows 23.26 rounded to one decimal.
  Application->AdvanceTime(249);
  Application->ProcessMessages();
  EXPECT_EQ(form->m_lblLatencyTime->Caption(), u"0.0 ms");
  Application->AdvanceTime(2);
  Application->ProcessMessages();
  EXPECT_EQ(form->m_lblLatencyTime->Caption(), u"23.3 ms");
  // A failed test shows none and stops the display.
  ::MM_RecordTest = [](HWND) { return 3; };
  // The replaced function fails with code 3, so starting the test brings up an error box that has
  // to be answered.
  coretest::AnswerBoxes([&] { form->SetRecordTest(true); });
  EXPECT_EQ(form->m_lblLatencyTime->Caption(), u"---- ms");
  EXPECT_FALSE(form->m_tbVolume->Enabled());
  // A display still running would show this value during the next second, which is four times its
  // interval.
  g_latency = 40;
  Application->AdvanceTime(1000);
  Application->ProcessMessages();
  EXPECT_EQ(form->m_lblLatencyTime->Caption(), u"---- ms");
}

// A MIDI input device, on lists and an opening of the test's own (the engine lists none).
class MidiInputTest : public MicSetFormTest {
 protected:
  void SetUp() override {
    MicSetFormTest::SetUp();
    if (HasFatalFailure()) return;
    g_realSetIODevice = nullptr;  // every opening succeeds as asked
    g_onlyExtraRecord = true;
    // The id is the bare kind value, device 0 of the MIDI inputs; the log prints it as 262144,
    // which is 0x40000.
    g_extraRecord = {Device(DEVICE_KIND_MIDI_IN, "Virtual Keyboard", MM_DEVICE_ENABLED)};
    PlaybackDevice = 0;
    RecordDevice = DEVICE_KIND_MIDI_IN;
    // For a MIDI input this value is the program number, so the box is expected to open on the
    // sixth name, index 5.
    RecordInput = 5;
  }
};

TEST_F(MidiInputTest, ShowsTheInstrumentSoundsInPlaceOfTheInputs) {
  Open();
  EXPECT_TRUE(form->m_ckMIDI->Enabled());
  EXPECT_TRUE(form->m_ckMIDI->Checked());
  EXPECT_EQ(form->m_lblInput->Caption(), u"乐器音色：");
  EXPECT_EQ(form->m_cbInput->GetItemsCount(), 112);
  EXPECT_EQ(form->m_cbInput->GetItem(0)->m_text, GmInstrumentNames[0]);
  EXPECT_EQ(form->m_cbInput->GetItem(111)->m_text, GmInstrumentNames[111]);
  EXPECT_EQ(form->m_cbInput->Caption(), GmInstrumentNames[5]);
  EXPECT_FALSE(form->m_ckAuto->Visible());
  EXPECT_FALSE(form->m_ckMoniter->Visible());
  EXPECT_EQ(form->m_cbRecDev->Caption(), u"Virtual Keyboard");
  // Another sound: the engine is told it as the input.
  EngineCalls().clear();
  // The index in the list is the program number, and it arrives as the last value of the opening.
  dialogtest::ChooseItem(form->m_cbInput, 7);
  EXPECT_EQ(CallsOf("MM_SetIODevice"), std::vector<std::string>{"MM_SetIODevice(0,-1,262144,7)=0:0,-1,262144,7"});
  EXPECT_EQ(form->mRecordInput, 7);
  EXPECT_EQ(form->m_cbInput->Caption(), GmInstrumentNames[7]);
}

TEST_F(MidiInputTest, MonitoringIsStoredOffForAMidiInput) {
  // Switched on beforehand, since the dialog hides the check box for a MIDI input and the stored
  // value must change all the same.
  RecordMonitor = true;
  EXPECT_EQ(RunModal([&] { ClickOn(form->m_btnOk); }), mrOk);
  EXPECT_EQ(RecordDevice, DEVICE_KIND_MIDI_IN);
  EXPECT_STREQ(RecordDeviceName, "Virtual Keyboard");
  EXPECT_FALSE(RecordMonitor);
  EXPECT_EQ(CallsOf("MM_SetRecordMoniter").back(), "MM_SetRecordMoniter(0)");
}

TEST_F(MidiInputTest, LeavingTheMidiInputWithoutARecordingDeviceOfTheKindAsksForNone) {
  Open();
  EngineCalls().clear();
  ClickOn(form->m_ckMIDI);
  EXPECT_FALSE(form->m_ckMIDI->Checked());
  // Not the bare kind value 0: the common recording list is empty.
  EXPECT_EQ(CallsOf("MM_SetIODevice"), std::vector<std::string>{"MM_SetIODevice(0,-1,-1,-1)=0:0,-1,-1,-1"});
  EXPECT_EQ(form->mRecordDevice, -1);
  EXPECT_EQ(form->m_cbRecDev->GetItemsCount(), 0);
  EXPECT_FALSE(form->m_cbRecDev->Enabled());
  EXPECT_EQ(form->m_lblInput->Caption(), u"录音输入：");
  EXPECT_TRUE(form->m_ckAuto->Visible());
  // And back to the MIDI input, sounding with the first program.
  Application->AdvanceTime(1000);  // not a double click
  EngineCalls().clear();
  ClickOn(form->m_ckMIDI);
  // The sound starts again at program 0; the 5 the settings came with is not taken up.
  EXPECT_EQ(CallsOf("MM_SetIODevice"), std::vector<std::string>{"MM_SetIODevice(0,-1,262144,0)=0:0,-1,262144,0"});
  EXPECT_EQ(form->m_cbInput->Caption(), GmInstrumentNames[0]);
}

// The engine's own MIDI input device: a port of a sequencer of the test's own.
class EngineMidiInputTest : public MicSetFormTest {
 protected:
  void SetUp() override {
    // The port is added before the base set-up brings up the engine, so that it is there when the
    // engine's inputs are listed.
    fakeseq::Reset();
    fakeseq::AddPort(20, "Virtual Keyboard", 0, "Virtual Keyboard");
    MicSetFormTest::SetUp();
  }
  void TearDown() override {
    // The engine is taken down first, while the sequencer it may still be subscribed to keeps its
    // port.
    MicSetFormTest::TearDown();
    fakeseq::Reset();
  }
};

TEST_F(EngineMidiInputTest, ThePortPlaysIntoTheEngineWithTheChosenProgramAndMonitoringIsStoredOff) {
  RecordMonitor = true;
  // Room for more than the three bytes expected, so that surplus bytes would show in the
  // comparison.
  std::vector<uint8_t> arrived(8);
  int programs = 0;
  int r = RunModal([&] {
    ASSERT_TRUE(form->m_ckMIDI->Enabled());
    EngineCalls().clear();
    ClickOn(form->m_ckMIDI);
    // The MIDI kind 0x40000 with 1 added, printed as 262145 in the log.
    EXPECT_EQ(form->mRecordDevice, 0x40001);
    EXPECT_EQ(form->m_cbRecDev->Caption(), u"Virtual Keyboard");
    EXPECT_EQ(form->m_lblInput->Caption(), u"乐器音色：");
    EXPECT_EQ(form->m_cbInput->GetItemsCount(), 112);
    EXPECT_FALSE(form->m_ckMoniter->Visible());
    dialogtest::ChooseItem(form->m_cbInput, 3);
    EXPECT_EQ(CallsOf("MM_SetIODevice"), (std::vector<std::string>{"MM_SetIODevice(0,-1,262145,0)=0:0,-1,262145,0",
                                                                    "MM_SetIODevice(0,-1,262145,3)=0:0,-1,262145,3"}));
    EXPECT_TRUE(fakeseq::Subscribed(20, 0));
    AudioChannelInfo inputs[200];
    programs = ::MM_GetRecordInputInfo(200, inputs);
    fakeseq::NoteOn(20, 0, 0, 60, 100);
    // The note does not have to arrive at once, so the number of waiting bytes is polled, asked
    // for with no buffer, for up to 200 times 5 ms, one second in all.
    for (int i = 0; i < 200 && ::MM_GetMidiInBuffer(nullptr, 0) < 3; ++i) usleep(5000);
    // The vector is cut to the number of bytes read. This has to happen before OK is clicked, as
    // the input test ends with the dialog.
    arrived.resize(size_t(::MM_GetMidiInBuffer(arrived.data(), int(arrived.size()))));
    ClickOn(form->m_btnOk);
  });
  EXPECT_EQ(r, mrOk);
  EXPECT_EQ(programs, 112);
  // A MIDI note-on for channel 0, note 60, velocity 100, just as the port sent it.
  EXPECT_EQ(arrived, (std::vector<uint8_t>{0x90, 60, 100}));
  EXPECT_EQ(RecordDevice, 0x40001);
  EXPECT_EQ(RecordInput, 3);
  EXPECT_STREQ(RecordDeviceName, "Virtual Keyboard");
  EXPECT_FALSE(RecordMonitor);
  EXPECT_EQ(CallsOf("MM_SetRecordMoniter").back(), "MM_SetRecordMoniter(0)");
}

}  // namespace
