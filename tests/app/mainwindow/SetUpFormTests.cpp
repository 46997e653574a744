// The beat and tempo dialog with the real engine: tap tempo on a clock of the test's own, the
// tempo edit, the spin buttons and the slider following each other, the time-signature slider
// and the metronome preview, the keys, and the engine calls each of them makes.
#include "Compose.h"
#include "EngineDialogFixture.h"
#include "SetUpFormUnit.h"
#include "Winapi.h"

namespace {

using dialogtest::CallsOf;
using dialogtest::ClickOn;
using dialogtest::EngineCalls;
using dialogtest::Key;
using dialogtest::Type;

// Milliseconds of the fake tick count. It keeps its value from one test to the next, so a test
// that taps sets it first.
uint32_t g_now = 0;
// A plain function, because TapClock is a pointer that otherwise holds GetTickCount.
uint32_t TestClock() { return g_now; }

// The fixture owns the open form through a raw pointer. A test that opens several forms deletes
// each one itself and sets the pointer to null or reopens, so that TearDown does not delete it
// twice.
class SetUpFormTest : public dialogtest::EngineDialogTest {
 protected:
  void SetUp() override {
    EngineDialogTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone; without this check the
    // set-up would go on with an engine that is not there.
    if (HasFatalFailure()) return;
    RECORD_ENGINE_CALL(MM_SetTempo);
    RECORD_ENGINE_CALL(MM_SetTimeSignature);
    RECORD_ENGINE_CALL(MM_Play);
    RECORD_ENGINE_CALL(MM_Stop);
    RECORD_ENGINE_CALL(MM_CreateRealTimeMIDIStream);
    RECORD_ENGINE_CALL(MM_FreeRealTimeMIDIStream);
    RECORD_ENGINE_CALL(MM_RealTimeMIDINoteOn);
    TapClock = TestClock;
    // The run of taps is global and outlasts the form, so taps of an earlier test would otherwise
    // count here.
    TapState = TapTempoState();
    SongTempo = 90;
  }
  void TearDown() override {
    delete form;
    // The clock is global too: left in place, it would freeze the time for later tests in this
    // process.
    TapClock = GetTickCount;
    EngineDialogTest::TearDown();
  }
  TSetUpForm* Open() {
    form = new TSetUpForm(nullptr);
    form->Show();
    Application->ProcessMessages();
    return form;
  }
  // A press on the tap button at the test clock's time.
  void TapButton() {
    // Injected mouse events take screen coordinates, hence the conversion from a point on the
    // button.
    TPoint p = form->m_btnSpeed->ClientToScreen(TPoint(18, 18));
    Application->InjectMouseDown(mbLeft, p.X, p.Y);
    Application->InjectMouseUp(mbLeft, p.X, p.Y);
    Application->ProcessMessages();
  }
  TSetUpForm* form = nullptr;
};

TEST_F(SetUpFormTest, OpensOnTheSongsTempoAndTimeSignature) {
  SongMeter = MeterIndex(2);
  Open();
  EXPECT_EQ(form->ClientWidth(), 418);
  EXPECT_EQ(form->ClientHeight(), 238);
  EXPECT_EQ(form->m_pBKGPanel->Caption(), u"节拍速度设置");
  EXPECT_EQ(form->mTempo, 90);
  EXPECT_EQ(form->mTimeSignature, 2);
  EXPECT_EQ(form->m_pTBSpeed->Position(), 90);
  EXPECT_EQ(form->m_pTBSpeed->Min(), 50);
  EXPECT_EQ(form->m_pTBSpeed->Max(), 200);
  EXPECT_EQ(form->m_pSpeedUD->Position, 90);
  EXPECT_EQ(form->m_pEDspeed->GetText(), u"90");
  EXPECT_EQ(form->m_pTBBeat->Position(), 2);
  EXPECT_EQ(form->m_pTBBeat->Max(), 3);
  EXPECT_TRUE(form->m_pPNGBTPlayTry->Visible());
  EXPECT_FALSE(form->m_pPNGBTPlaying->Visible());
  EXPECT_EQ(form->m_btnSpeed->Hint(), u"设置速度\n连续点击鼠标或空格键");
  EXPECT_EQ(form->m_pEDspeed->Hint(), u"请输入50-200");
  EXPECT_EQ(form->m_plbBeat->Font()->Color(), TColor(0xBDAA9C));
  // The stream of the tap sound; the first values are the engine's already.
  EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"MM_CreateRealTimeMIDIStream(1)"}));
}

// A tempo needs three taps, and it is 60000 divided by the mean gap of the run. Gaps of 500, 500,
// 500 and 600 average 525 ms, which gives 114. The gaps 300, 300 and 0 average 200 ms, or 300 bpm,
// so the earlier 200 stays.
TEST_F(SetUpFormTest, TapTempo) {
  struct Case {
    const char* name;
    // The wrap case starts 512 ms before the 32-bit count overflows: the second tap is 12 ms
    // before zero and the third at 488. Unsigned subtraction still gives 500 ms between them.
    uint32_t start;
    std::vector<uint32_t> gaps;  // ms before each tap after the first
    std::vector<int> tempo;      // mTempo after each tap
    bool space = false;
  } cases[] = {
      {"500 ms sets 120 at the third tap, 600 then gives 114", 1000, {500, 500, 500, 600},
       {90, 90, 120, 120, 114}},
      {"250 ms never counts", 1000, {250, 250, 250, 250, 250}, {90, 90, 90, 90, 90, 90}},
      {"1300 ms starts a new run each time", 1000, {1300, 1300, 1300, 1300}, {90, 90, 90, 90, 90}},
      {"exactly 1200 ms counts", 1000, {1200, 1200}, {90, 90, 50}},
      {"an average over 200 bpm changes nothing", 1000, {300, 300, 0}, {90, 90, 200, 200}},
      {"the clock's wrap", 0xFFFFFE00u, {500, 500, 500}, {90, 90, 120, 120}},
      {"by the space bar", 1000, {400, 400}, {90, 90, 150}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a fresh state, the last taps of one case could join the run of the next.
    TapState = TapTempoState();
    Open();
    EngineCalls().clear();
    g_now = c.start;
    for (size_t i = 0; i < c.tempo.size(); ++i) {
      // The first tap has no gap before it, so tempo holds one entry more than gaps.
      if (i) g_now += c.gaps[i - 1];
      if (c.space) Key(VK_SPACE);
      else TapButton();
      EXPECT_EQ(form->mTempo, c.tempo[i]) << "tap " << i + 1;
    }
    int last = c.tempo.back();
    EXPECT_EQ(form->m_pTBSpeed->Position(), last);
    EXPECT_EQ(form->m_pSpeedUD->Position, last);
    EXPECT_EQ(form->m_pEDspeed->GetText(), vcl::FromUtf8(std::to_string(last)));
    // Each tap sounds, including those that leave the tempo alone, so the notes equal the taps in
    // number.
    EXPECT_EQ(CallsOf("MM_RealTimeMIDINoteOn"), std::vector<std::string>(c.tempo.size(), "MM_RealTimeMIDINoteOn(42)"));
    delete form;
    form = nullptr;
  }
}

TEST_F(SetUpFormTest, HeldSpaceRepeatsDoNotCountAndShowTheButtonPressed) {
  Open();
  g_now = 5000;
  // The key goes down and stays down until the release below; further key-downs in between are
  // what a keyboard's auto-repeat sends.
  Application->InjectKeyDown(VK_SPACE);
  Application->ProcessMessages();
  EXPECT_TRUE(form->m_btnSpeed->Down());
  // The key's repeats, every 30 ms for a second.
  for (int i = 0; i < 33; ++i) {
    g_now += 30;
    Application->InjectKeyDown(VK_SPACE);
    Application->ProcessMessages();
  }
  Application->InjectKeyUp(VK_SPACE);
  Application->ProcessMessages();
  EXPECT_FALSE(form->m_btnSpeed->Down());
  EXPECT_EQ(form->mTempo, 90);
  EXPECT_TRUE(CallsOf("MM_SetTempo").empty());
  // The 33 repeats cover 990 ms, yet the run holds just the first press.
  EXPECT_EQ(TapState.count, 1);
}

// The edit acts on each character. While "120" is typed, 1 and 12 are below 50 and change nothing,
// so the engine hears one tempo. A number over 200 is cut to 200 in the field as well, a letter
// empties the field, and 30 stays visible without being taken over.
TEST_F(SetUpFormTest, TheTempoEdit) {
  struct Case {
    const char* typed;
    const char16_t* shows;
    int tempo;  // mTempo after it, and what the engine was told (0: nothing)
    int told;
  } cases[] = {
      {"250", u"200", 200, 200}, {"7x", u"", 90, 0}, {"30", u"30", 90, 0}, {"120", u"120", 120, 120},
      {"50", u"50", 50, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Open();
    form->m_pEDspeed->Clear();
    ClickOn(form->m_pEDspeed);
    // Cleared after the emptying and the click, so that what remains comes from the typing.
    EngineCalls().clear();
    Type(c.typed);
    EXPECT_EQ(form->m_pEDspeed->GetText(), c.shows);
    EXPECT_EQ(form->mTempo, c.tempo);
    EXPECT_EQ(form->m_pTBSpeed->Position(), c.tempo);
    EXPECT_EQ(form->m_pSpeedUD->Position, c.tempo);
    std::vector<std::string> want;
    if (c.told) want.push_back("MM_SetTempo(" + std::to_string(c.told) + ")");
    // The whole list is compared: where told is 0, no recorded engine function may have been
    // called at all.
    EXPECT_EQ(EngineCalls(), want);
    delete form;
    form = nullptr;
  }
}

TEST_F(SetUpFormTest, TheSpinButtonsStopAtTheRangesEnds) {
  struct Case {
    int from;
    bool up;
    int clicks;
    int want;
  } cases[] = {{51, false, 3, 50}, {198, true, 4, 200}, {90, true, 1, 91}, {90, false, 1, 89}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    // The form reads the song's tempo as it opens, so this comes before Open().
    SongTempo = c.from;
    Open();
    EngineCalls().clear();
    int h = form->m_pSpeedUD->Height();
    // The upper half of the control counts up and the lower half down; 3 pixels from either edge
    // is well inside each.
    for (int i = 0; i < c.clicks; ++i) ClickOn(form->m_pSpeedUD, 7, c.up ? 3 : h - 3);
    EXPECT_EQ(form->m_pSpeedUD->Position, c.want);
    EXPECT_EQ(form->m_pTBSpeed->Position(), c.want);
    EXPECT_EQ(form->m_pEDspeed->GetText(), vcl::FromUtf8(std::to_string(c.want)));
    EXPECT_EQ(form->mTempo, c.want);
    // Each case moves the value at least once, so the list has a last entry. From 51, the first
    // click down reaches 50 and the other two must leave it there.
    EXPECT_EQ(CallsOf("MM_SetTempo").back(), "MM_SetTempo(" + std::to_string(c.want) + ")");
    delete form;
    form = nullptr;
  }
}

TEST_F(SetUpFormTest, TheSliderTheEditAndTheSpinFollowEachOther) {
  Open();
  // A click on the slider's groove puts the tempo there.
  ClickOn(form->m_pTBSpeed, form->m_pTBSpeed->Width() - 20);
  // The exact value depends on the slider's pixels, so it is read back and the other controls are
  // compared with it.
  int v = form->m_pTBSpeed->Position();
  EXPECT_GT(v, 180);
  EXPECT_EQ(form->m_pSpeedUD->Position, v);
  EXPECT_EQ(form->m_pEDspeed->GetText(), vcl::FromUtf8(std::to_string(v)));
  EXPECT_EQ(form->mTempo, v);
  EXPECT_EQ(CallsOf("MM_SetTempo").back(), "MM_SetTempo(" + std::to_string(v) + ")");
  // The wheel moves it by a step.
  Application->InjectWheel(-120);
  Application->ProcessMessages();
  EXPECT_EQ(form->m_pTBSpeed->Position(), v - 1);
  EXPECT_EQ(form->m_pEDspeed->GetText(), vcl::FromUtf8(std::to_string(v - 1)));
  EXPECT_EQ(form->m_pSpeedUD->Position, v - 1);
  // Typed, the slider and the spin follow.
  form->m_pEDspeed->Clear();
  ClickOn(form->m_pEDspeed);
  Type("77");
  // The first 7 alone is out of range; the slider moves when the second one makes it 77.
  EXPECT_EQ(form->m_pTBSpeed->Position(), 77);
  EXPECT_EQ(form->m_pSpeedUD->Position, 77);
}

TEST_F(SetUpFormTest, TheTimeSignatureSliderIsOnlyForASongWithoutStages) {
  Open();
  EXPECT_TRUE(form->m_pTBBeat->Enabled());
  delete form;
  model::SongTheme.stages.push_back(new model::tagOpusStage);
  Open();
  EXPECT_FALSE(form->m_pTBBeat->Enabled());
  EngineCalls().clear();
  // The same spot sets the last meter, 3, on an enabled slider, as the preview test below shows,
  // so a click that got through would be noticed.
  ClickOn(form->m_pTBBeat, form->m_pTBBeat->Width() - 10);
  EXPECT_EQ(form->m_pTBBeat->Position(), 0);
  EXPECT_TRUE(CallsOf("MM_SetTimeSignature").empty());
}

TEST_F(SetUpFormTest, AMeterChangeRestartsARunningPreviewATempoChangeDoesNot) {
  Open();
  EngineCalls().clear();
  ClickOn(form->m_pPNGBTPlayTry);
  // The preview stops whatever plays before it starts, and the form's own window handle goes to
  // the engine.
  EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"MM_Stop()", "MM_Play(" + std::to_string(form->Handle()) + ",0,16)"}));
  EXPECT_FALSE(form->m_pPNGBTPlayTry->Visible());
  EXPECT_TRUE(form->m_pPNGBTPlaying->Visible());
  EngineCalls().clear();
  ClickOn(form->m_pTBBeat, form->m_pTBBeat->Width() - 10);
  EXPECT_EQ(form->mTimeSignature, 3);
  // The order matters here: stop, new meter, then play again from the start.
  EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"MM_Stop()", "MM_SetTimeSignature(3)",
                                                     "MM_Play(" + std::to_string(form->Handle()) + ",0,16)"}));
  EngineCalls().clear();
  ClickOn(form->m_pSpeedUD, 7, 3);
  // The spin's step from 90 to 91 reaches the engine while the preview runs on, with neither a
  // stop nor a new play.
  EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"MM_SetTempo(91)"}));
  EXPECT_TRUE(form->m_pPNGBTPlaying->Visible());
  // Stopped, a meter change does not start it.
  EngineCalls().clear();
  ClickOn(form->m_pPNGBTPlaying);
  EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"MM_Stop()"}));
  EXPECT_TRUE(form->m_pPNGBTPlayTry->Visible());
  EngineCalls().clear();
  ClickOn(form->m_pTBBeat, 8);
  // The stop is sent even though nothing plays; what must be missing is the MM_Play after it.
  EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"MM_Stop()", "MM_SetTimeSignature(0)"}));
}

TEST_F(SetUpFormTest, ATapStopsThePreview) {
  Open();
  ClickOn(form->m_pPNGBTPlayTry);
  EngineCalls().clear();
  g_now = 100;
  TapButton();
  // A single tap gives no tempo yet, so no MM_SetTempo follows. The preview stops before the tap's
  // note sounds.
  EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"MM_Stop()", "MM_RealTimeMIDINoteOn(42)"}));
  EXPECT_TRUE(form->m_pPNGBTPlayTry->Visible());
  EXPECT_FALSE(form->m_pPNGBTPlaying->Visible());
}

TEST_F(SetUpFormTest, EnterConfirmsEscapeCancelsAndClosingFreesTheStream) {
  struct Case {
    WORD key;
    int result;
  } cases[] = {{VK_RETURN, mrOk}, {VK_ESCAPE, mrCancel}};
  for (const Case& c : cases) {
    form = new TSetUpForm(nullptr);
    // Drops the stream's creation, which the constructor has already asked for by now.
    EngineCalls().clear();
    // ShowModal blocks this function, so the key has to come from inside its message loop.
    Application->OnIdle = [&](TObject*) {
      if (!form->Visible()) return;
      Application->InjectKeyDown(c.key);
      Application->InjectKeyUp(c.key);
    };
    EXPECT_EQ(form->ShowModal(), c.result);
    // The handler refers to this round's case and must not outlive it.
    Application->OnIdle = nullptr;
    // Checked before the delete: closing the form is enough to free the stream.
    EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"MM_Stop()", "MM_FreeRealTimeMIDIStream()"}));
    delete form;
    form = nullptr;
  }
}

}  // namespace
