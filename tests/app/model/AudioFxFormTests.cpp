// The "音效" dialog on the headless screen with the engine's calls recorded: its size and rows
// per effect, presets and sliders and what reaches the engine, the power, the preview ticked
// by hand, closing, and the plug-in's editor as the engine reports it.
#include <chrono>
#include <cstring>
#include <thread>

#include "AudioFxFormUnit.h"
#include "Instruments.h"
#include "ModelFixture.h"
#include "WindowTestSupport.h"

namespace {

// All three doubles are passed whatever the pattern uses; surplus ones are ignored. %g prints
// whole numbers without a fraction, so Format("Set(%g,%g,", 0, -1) gives "Set(0,-1,". Only %g
// patterns fit, as the ints passed in arrive here as doubles.
std::string Format(const char* fmt, double a = 0, double b = 0, double c = 0) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

void Record(const std::string& s) { Engine().calls.push_back(s); }

// How many values the dialog's set calls carry (the count it passes is 0: the kind's own).
int g_values = 0;
// What MM_ShowVSTEditor reports: its answer and the editor's size.
int g_editorAnswer = -1, g_editorWidth = -1, g_editorHeight = -1;
// The panel window handed over by the last opening of an editor; a closing leaves it as it was.
HWND g_editorHost = 0;
// The preview timer as the dialog starts and stops it.
HWND g_timerWindow = 0;
// Milliseconds between ticks, as asked for by the last start; a stop does not reset it.
unsigned g_timerPeriod = 0;

// The values pointer has three meanings: address 1 is "on", null is "off", and anything else is an
// array of g_values floats.
int SetFxParam(int track, int index, const float* values, int count) {
  std::string s = Format("Set(%g,%g,", track, index);
  // Address 1 is a marker, not memory, so it has to be told apart before anything reads through
  // the pointer.
  if (values == reinterpret_cast<const float*>(1))
    s += "on";
  else if (!values)
    s += "off";
  else
    for (int i = 0; i < g_values; ++i) s += Format(i ? " %g" : "%g", values[i]);
  // A count other than 0 leaves " count" in the text, so each expected string without it also
  // checks that the dialog passed 0.
  Record(s + (count ? " count" : "") + ")");
  return 0;
}
// One engine function both opens and closes the editor. The test sets the answer and size
// beforehand through the g_editor variables, and the size is written even when the answer is a
// refusal.
int ShowVstEditor(HWND form, HWND host, int* w, int* h, int track, int index, const void* record) {
  // Closing is known by both windows being null. The host alone would not do, because on the
  // headless screen it is null for an opening too.
  if (!form && !host) {
    Record(Format("CloseEditor(%g,%g)", track, index));
    return 0;
  }
  g_editorHost = host;
  Record(Format("ShowEditor(%g,%g)", track, index) + (record ? "record" : ""));
  *w = g_editorWidth;
  *h = g_editorHeight;
  return g_editorAnswer;
}
// The flags are written in hex so that the track in the low digits stays readable, as in 0x802.
int Play(HWND, double start, int flags) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", unsigned(flags));
  Record(Format("Play(%g,", start) + hex + ")");
  return 0;
}
int Stop() {
  Record("Stop()");
  return 0;
}
int SaveVstParams(int track, int index, int keep) {
  Record(Format("SaveVST(%g,%g,%g)", track, index, keep));
  return 0;
}
// Starts nothing: it hands out the id 7, which Tick() posts as if the timer had fired, and clears
// the id on a stop. Time in the preview therefore passes only when a test ticks.
void Timer(bool start, unsigned* id, unsigned* resolution, HWND window, unsigned period) {
  if (start) {
    *id = 7;
    *resolution = 1;
    g_timerWindow = window;
    g_timerPeriod = period;
    Record("Timer(on)");
  } else {
    *id = 0;
    Record("Timer(off)");
  }
}

// Puts the recording functions in the engine's place for one dialog at a time. A test opens it
// with Open(), drives it with real mouse input or posted ticks, and compares Calls() with the
// expected text. The fixture owns form; a test that deletes it early must set it back to null.
class AudioFxTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    Application->UseVirtualClock(true);
    // Parks the pointer far outside the dialog, so that no control starts out under the mouse.
    Application->InjectMouseMove(5000, 5000);
    ::MM_AudioSetFxParam = SetFxParam;
    ::MM_ShowVSTEditor = ShowVstEditor;
    ::MM_Play = Play;
    ::MM_Stop = Stop;
    ::MM_SaveVSTParams = SaveVstParams;
    // MediaTimer is static and outlives the dialog, so TearDown has to put the core's own timer
    // back for later tests.
    TAudioFxForm::MediaTimer = Timer;
    // By default the engine refuses an editor and reports no size; a plug-in test sets its own
    // answer before Open().
    g_editorAnswer = -1;
    g_editorWidth = g_editorHeight = -1;
    g_editorHost = 0;
    g_timerWindow = 0;
    g_timerPeriod = 0;
    ::FontSize9 = 10;  // not the layout's own size
    // Two bars of 4/4 at 120 beats a minute.
    ::SongTempo = 120;
    ::BarBeats = 4;
    ::SelectedAudioTrack = 0;
  }
  void TearDown() override {
    // Comes before the engine's functions are cleared, since a dialog freed while it plays still
    // calls Stop and the timer. After a test that set form to null this does nothing.
    delete form;
    ::MM_Play = nullptr;
    ::MM_Stop = nullptr;
    ::MM_ShowVSTEditor = nullptr;
    ::MM_SaveVSTParams = nullptr;
    TAudioFxForm::MediaTimer = ::SetMediaTimer;
    Application->AdvanceTime(2000);
    Application->ProcessMessages();
    ModelTest::TearDown();
  }
  // The dialog of kind at chainIndex of track 0, shown; the calls of its opening kept.
  TAudioFxForm* Open(int kind, int chainIndex = 0, double from = 0, double to = 2, int program = -1) {
    // Must be set before the dialog exists: opening can already send a preset, and SetFxParam has
    // no other way to know how many floats to read.
    g_values = EffectParamCount(kind);
    form = new TAudioFxForm(nullptr, 0, from, to, chainIndex, kind, program);
    form->Show();
    Application->ProcessMessages();
    return form;
  }
  // Takes the calls and forgets them, so each expectation covers only what happened since the
  // previous one. A bare Calls() in a test discards what came before.
  std::string Calls() {
    std::string s = Engine().Join();
    Engine().calls.clear();
    return s;
  }
  // Goes through hit testing like a user's click, so a disabled control refuses it and a hidden
  // one cannot be pressed. The control must be on show for the click to land.
  void Click(TControl* c) {
    TPoint p = c->ClientToScreen(TPoint(c->Width() / 2, c->Height() / 2));
    // From elsewhere, so the control hears it come, and not as the second half of a double click.
    Application->AdvanceTime(1000);
    Application->InjectMouseMove(5000, 5000);
    Application->InjectMouseMove(p.X, p.Y);
    Application->InjectMouseDown(mbLeft, p.X, p.Y);
    Application->InjectMouseUp(mbLeft, p.X, p.Y);
    Application->ProcessMessages();
  }
  // Entry i chosen from the opened list, as the user does.
  void Choose(int i) {
    Click(form->m_cbPreset);
    TDropListView* list = form->m_cbPreset->DropList();
    // A failed assertion leaves only this helper; the calling test runs on.
    ASSERT_TRUE(list->Visible());
    // The middle of row i, counted from the top of an unscrolled list: with rows 20 high, entry 2
    // is pressed at 50.
    TPoint p = list->ClientToScreen(TPoint(20, i * list->ItemHeight + list->ItemHeight / 2));
    Application->InjectMouseMove(p.X, p.Y);
    Application->InjectMouseDown(mbLeft, p.X, p.Y);
    Application->InjectMouseUp(mbLeft, p.X, p.Y);
    Application->ProcessMessages();
  }
  std::string Entries() {
    std::string s;
    for (int i = 0; i < form->m_cbPreset->GetItemsCount(); ++i)
      s += (s.empty() ? "" : ",") + vcl::ToUtf8(form->m_cbPreset->GetItem(i)->m_text);
    return s;
  }
  std::string Positions() {
    std::string s;
    for (int p = 0; p < form->GetParamCount(); ++p) s += (p ? " " : "") + std::to_string(form->FParamSliders[p]->Position());
    return s;
  }
  // All n ticks are queued before any is handled, so ticks can still be waiting when the preview
  // stops. The 7 is the id that Timer() handed out.
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) PostMessage(form->Handle(), UM_MEDIA_TIMER, 7, 0);
    Application->ProcessMessages();
  }
  // Writes the preset with the same pattern as SetFxParam, so the two texts can be compared
  // directly. Six is the largest count used here, the equaliser's and the phaser's.
  std::string Preset0Values(int kind) {
    float v[6] = {};
    EffectPreset(kind, 0, v);
    std::string s;
    for (int i = 0; i < EffectParamCount(kind); ++i) s += Format(i ? " %g" : "%g", v[i]);
    return s;
  }
  TAudioFxForm* form = nullptr;
};

TEST_F(AudioFxTest, EchoOpensAt406x339WithFourRowsAndItsFirstPresetSent) {
  Open(EFFECT_KIND_ECHO);
  EXPECT_EQ(form->Width(), 406);
  // A dialog without rows is 179 high and each row adds 40: 179 + 4 * 40 = 339. The pitch shift's
  // single row gives 219 and the phaser's six give 419.
  EXPECT_EQ(form->Height(), 339);
  EXPECT_EQ(form->m_BKGPanel->Caption(), u"音效 - 回声");
  EXPECT_EQ(form->m_BKGPanel->Font()->Size(), 10);
  EXPECT_EQ(form->m_btnOk->Caption(), u"确定") << "an effect of the chain";
  EXPECT_EQ(Entries(), "小,中,大,自定义");
  EXPECT_EQ(form->GetPresetIndex(), 0);
  EXPECT_EQ(form->m_cbPreset->Caption(), u"小");
  ASSERT_EQ(form->GetParamCount(), 4);
  const char16_t* names[] = {u"干湿比:", u"反馈:", u"左延迟:", u"右延迟:"};
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(form->FParamLabels[p]->Caption(), names[p]);
    EXPECT_EQ(form->FParamLabels[p]->BoundsRect(), TRect(40, 24 + 40 * p, 100, 42 + 40 * p));
    EXPECT_EQ(form->FParamLabels[p]->Layout, tlBottom);
    EXPECT_EQ(form->FParamLabels[p]->Font()->Size(), 10);
    EXPECT_TRUE(form->FParamLabels[p]->Transparent());
    EXPECT_EQ(form->FParamSliders[p]->BoundsRect(), TRect(104, 24 + 40 * p, 313, 42 + 40 * p));
    EXPECT_EQ(form->FParamSliders[p]->Tag, p);
    EXPECT_EQ(form->FParamSliders[p]->Hint(), vcl::FromUtf8(std::to_string(form->FParamSliders[p]->Position())));
  }
  // The entries past the last row stay null, so the count has to be checked before one is used.
  EXPECT_EQ(form->FParamLabels[4], nullptr);
  // The preset's values as the sliders show them; the delays follow the clock (500 ms a beat).
  EXPECT_EQ(Positions(), "20 6 " + std::to_string(EffectValueToPercent(0, 2, form->ParamValues()[2])) + " " +
                             std::to_string(EffectValueToPercent(0, 3, form->ParamValues()[3])));
  // The track's chain is empty, so index 0 equals its length and the effect counts as new; that is
  // why the opening sends a preset.
  EXPECT_EQ(Calls(), "Set(0,0," + Preset0Values(EFFECT_KIND_ECHO) + ")");
  // Laid out for its height: the panel holds the rows, the transport and buttons below it.
  EXPECT_EQ(form->m_panShow->BoundsRect(), TRect(24, 72, 380, 256));
  // The transport keeps 69 from the lower edge, 339 - 69 = 270, and the panel above it takes the
  // form's height less 155.
  EXPECT_EQ(form->m_tbPosition->BoundsRect(), TRect(24, 270, 380, 289));
  EXPECT_EQ(form->m_btnPlay->Top(), 296);
  EXPECT_EQ(form->m_btnLoop->Top(), 296);
  EXPECT_EQ(form->m_btnOk->BoundsRect(), TRect(258, 297, 314, 322));
  EXPECT_EQ(form->m_btnCancel->BoundsRect(), TRect(323, 297, 379, 322));
  EXPECT_EQ(form->m_btnPowerOn->BoundsRect(), TRect(340, 38, 379, 64));
  EXPECT_TRUE(form->m_btnPowerOn->Visible());
  EXPECT_FALSE(form->m_btnPowerOff->Visible());
  EXPECT_FALSE(form->IsEffectOff());
  EXPECT_FALSE(form->m_lblNoParams->Visible());
  EXPECT_TRUE(form->m_lblPreset->Transparent());
}

TEST_F(AudioFxTest, SlidersSwitchToCustomAndAPresetSetsEverySliderAgain) {
  Open(EFFECT_KIND_REVERB);
  Choose(1);
  EXPECT_EQ(form->GetPresetIndex(), 1);
  EXPECT_EQ(form->m_cbPreset->Caption(), u"中");
  EXPECT_EQ(Positions(), "100 78 52 0");
  Calls();
  // A slider moved by a click on its groove: "自定义", the value from the percentage.
  TSkinTrackBar* ratio = form->FParamSliders[1];
  TPoint p = ratio->ClientToScreen(TPoint(ratio->Width() / 2, ratio->Height() / 2));
  Application->InjectMouseMove(p.X, p.Y);
  Application->InjectMouseDown(mbLeft, p.X, p.Y);
  Application->InjectMouseUp(mbLeft, p.X, p.Y);
  Application->ProcessMessages();
  // Makes sure the click really moved the slider; if the middle happened to be 78, the checks
  // below would prove nothing.
  ASSERT_NE(ratio->Position(), 78);
  EXPECT_EQ(form->GetPresetIndex(), 3);
  EXPECT_EQ(form->m_cbPreset->Caption(), u"自定义");
  EXPECT_FLOAT_EQ(form->ParamValues()[1], EffectPercentToValue(3, 1, ratio->Position()));
  EXPECT_EQ(ratio->Hint(), vcl::FromUtf8(std::to_string(ratio->Position())));
  // Only the moved value changes; the other three are still those of the preset chosen before, and
  // all four go out in one call.
  EXPECT_EQ(Calls(), Format("Set(0,0,0 %g 1573 0.001)", EffectPercentToValue(3, 1, ratio->Position())));
  // "小" again: every slider back, its values sent once.
  Choose(0);
  EXPECT_EQ(Positions(), "100 54 47 0");
  EXPECT_EQ(Calls(), "Set(0,0,0 -44 1428 0.001)");
  // "自定义" chosen by hand changes nothing.
  Choose(3);
  EXPECT_EQ(Positions(), "100 54 47 0");
  EXPECT_EQ(Calls(), "");
}

TEST_F(AudioFxTest, SwitchedOffItSendsNothingUntilSwitchedOn) {
  Open(EFFECT_KIND_CHORUS, -1);
  EXPECT_EQ(form->m_btnOk->Caption(), u"应用") << "the temporary effect of a range";
  Calls();
  // The button on show tells the present state, so pressing m_btnPowerOn switches the effect off
  // and m_btnPowerOff switches it on.
  Click(form->m_btnPowerOn);
  EXPECT_TRUE(form->IsEffectOff());
  EXPECT_FALSE(form->m_btnPowerOn->Visible());
  EXPECT_FALSE(form->m_btnOk->Enabled()) << "nothing to apply";
  EXPECT_EQ(Calls(), "Set(0,-1,off)");
  form->FParamSliders[0]->SetPosition(80);
  Choose(2);
  form->FParamSliders[4]->SetPosition(10);
  EXPECT_EQ(Calls(), "");
  // The slider moved after the preset was chosen, so the list is at "自定义" even though nothing was
  // sent.
  EXPECT_EQ(form->GetPresetIndex(), 3);
  // A click on the disabled button closes nothing.
  Click(form->m_btnOk);
  EXPECT_EQ(form->ModalResult(), mrNone);
  Click(form->m_btnPowerOff);
  EXPECT_FALSE(form->IsEffectOff());
  EXPECT_TRUE(form->m_btnOk->Enabled());
  // Switching on sends the state gathered meanwhile in one call: four values of preset 2 and the
  // last slider's 10 percent. The first slider's 80 is gone because the preset came after it.
  EXPECT_EQ(Calls(), Format("Set(0,-1,65 20 45 5 %g)", EffectPercentToValue(6, 4, 10)));
}

TEST_F(AudioFxTest, PitchShiftCountsSemitones) {
  Open(EFFECT_KIND_PITCH_SHIFT);
  EXPECT_EQ(form->m_BKGPanel->Caption(), u"音效 - 变调");
  EXPECT_EQ(Entries(), "默认,低八度,高八度,自定义");
  EXPECT_EQ(form->Height(), 219);
  TSkinTrackBar* s = form->FParamSliders[0];
  // This slider's position is the value itself in semitones, not a percentage, so it may be
  // negative and a page is one octave.
  EXPECT_EQ(s->Min(), -36);
  EXPECT_EQ(s->Max(), 36);
  EXPECT_EQ(s->PageSize, 12);
  EXPECT_EQ(s->Position(), 0);
  Calls();
  s->SetPosition(12);
  EXPECT_FLOAT_EQ(form->ParamValues()[0], 12);
  EXPECT_EQ(Calls(), "Set(0,0,12)");
  Choose(1);
  EXPECT_EQ(s->Position(), -12);
  EXPECT_EQ(s->Hint(), u"-12");
  EXPECT_EQ(Calls(), "Set(0,0,-12)");
}

TEST_F(AudioFxTest, AnEffectOfTheChainStartsFromItsRecordAndSendsNothing) {
  TAudioTrack* t = SongAudio->Track(0);
  const float values[9] = {-30, 40, 700, 4000, 2000, 9, 9, 9, 9};
  // Switched off, of preset 2; a record with more values than six gives six.
  t->effects.push_back(NewAudioFx(EFFECT_KIND_DISTORTION, 0, 1, 5, values));
  // Preset 7, which the list does not have, switched on and with nine values, of which the dialog
  // takes the first six.
  t->effects.push_back(NewAudioFx(EFFECT_KIND_EQUALISER, 7, 0, 9, values));
  Open(EFFECT_KIND_DISTORTION, 0);
  EXPECT_EQ(Entries(), "默认,自定义");
  EXPECT_EQ(form->GetPresetIndex(), 0);
  EXPECT_TRUE(form->IsEffectOff());
  EXPECT_EQ(Positions(), "50 40 7 49 24");
  // An effect already in the chain is shown from its record, and opening it must not send anything
  // to the engine.
  EXPECT_EQ(Calls(), "");
  delete form;
  // Without this TearDown would delete the same dialog again if the test ended before the next
  // Open().
  form = nullptr;
  Open(EFFECT_KIND_EQUALISER, 1);
  EXPECT_EQ(form->GetPresetIndex(), -1) << "a preset outside the list chooses none";
  EXPECT_EQ(form->m_cbPreset->Caption(), u"");
  EXPECT_FALSE(form->IsEffectOff());
  for (int p = 0; p < 6; ++p) EXPECT_FLOAT_EQ(form->ParamValues()[p], values[p]);
  EXPECT_EQ(Calls(), "");
  // At the chain's length it is the effect about to be added: the first preset's values.
  delete form;
  form = nullptr;
  Open(EFFECT_KIND_PHASER, 2);
  EXPECT_EQ(Calls(), "Set(0,2," + Preset0Values(EFFECT_KIND_PHASER) + ")");
  EXPECT_EQ(form->Height(), 419);
}

TEST_F(AudioFxTest, AKindOutsideTheCatalogueGetsNoRows) {
  Open(77);
  EXPECT_EQ(form->GetParamCount(), 0);
  EXPECT_EQ(Entries(), "自定义");
  EXPECT_EQ(form->Height(), 179);
  EXPECT_EQ(Calls(), "");
  // "自定义" is the only entry here and so has index 0; choosing it must not be taken for the first
  // preset.
  Choose(0);
  EXPECT_EQ(Calls(), "");
}

TEST_F(AudioFxTest, ThePreviewCountsTicksToTheEndOfItsRange) {
  ::SelectedAudioTrack = 2;
  Open(EFFECT_KIND_ECHO);
  Calls();
  Click(form->m_btnPlay);
  // The low part of the flags follows SelectedAudioTrack, 2 here, although the dialog was opened
  // for track 0; with track 0 selected the next test sees 0x800.
  EXPECT_EQ(Calls(), "Play(0,0x802) Timer(on)");
  EXPECT_EQ(g_timerWindow, form->Handle());
  EXPECT_EQ(g_timerPeriod, 50u);
  EXPECT_TRUE(form->Previewing());
  EXPECT_TRUE(form->m_btnStop->Visible());
  EXPECT_FALSE(form->m_btnPlay->Visible());
  // 12.5 a tick: 2 bars of 4 beats at 120 take 4 s, 80 ticks.
  Tick();
  EXPECT_EQ(form->m_tbPosition->Position(), 13);
  Tick(78);
  // 79 ticks make 987.5, shown as 988. The fraction has to be kept between ticks: adding the
  // rounded 13 each time would give 1027 and end the preview early.
  EXPECT_EQ(form->m_tbPosition->Position(), 988);
  EXPECT_EQ(Calls(), "");
  Tick();
  EXPECT_EQ(form->m_tbPosition->Position(), 0);
  EXPECT_EQ(Calls(), "Stop() Timer(off)");
  EXPECT_FALSE(form->Previewing());
  EXPECT_TRUE(form->m_btnPlay->Visible());
  Tick();  // one still queued moves nothing
  EXPECT_EQ(form->m_tbPosition->Position(), 0);
  // With Loop down the end starts the range again and the timer runs on.
  Click(form->m_btnLoop);
  EXPECT_TRUE(form->m_btnLoop->Down());
  Click(form->m_btnPlay);
  Tick(80);
  // The second Play comes from the 80th tick, with no Stop and no new timer before it.
  EXPECT_EQ(Calls(), "Play(0,0x802) Timer(on) Play(0,0x802)");
  EXPECT_TRUE(form->Previewing());
  Tick(2);
  // Two ticks of 12.5 counted from 0, so the restart left no remainder of the first round behind.
  EXPECT_EQ(form->m_tbPosition->Position(), 25);
  Click(form->m_btnStop);
  EXPECT_EQ(Calls(), "Stop() Timer(off)");
  Click(form->m_btnLoop);
  EXPECT_FALSE(form->m_btnLoop->Down());
}

TEST_F(AudioFxTest, APositionMovedByTheUserRestartsThePreviewThere) {
  Open(EFFECT_KIND_ECHO, 0, 3, 5);
  form->m_tbPosition->SetPosition(500);
  Calls();
  Click(form->m_btnPlay);
  // Position 500 of 1000 is half of the range from 3 to 5, hence bar 4.
  EXPECT_EQ(Calls(), "Play(4,0x800) Timer(on)");
  Tick();
  EXPECT_EQ(form->m_tbPosition->Position(), 513);
  form->m_tbPosition->SetPosition(250);
  // 3 + 0.25 * 2 = 3.5. The tick before moved the slider as well, yet only the move from outside
  // restarts the playing.
  EXPECT_EQ(Calls(), "Timer(off) Play(3.5,0x800) Timer(on)");
  Tick();
  EXPECT_EQ(form->m_tbPosition->Position(), 263);
}

// With no length there is no step per tick to work out, so neither the engine nor the timer may be
// started.
TEST_F(AudioFxTest, ARangeOfNoLengthPlaysNothing) {
  Open(EFFECT_KIND_ECHO, 0, 4, 4);
  Calls();
  Click(form->m_btnPlay);
  EXPECT_EQ(Calls(), "");
  EXPECT_FALSE(form->Previewing());
  EXPECT_TRUE(form->m_btnPlay->Visible());
}

TEST_F(AudioFxTest, ClosingStopsThePreviewAndOkKeepsThePluginsState) {
  Open(EFFECT_KIND_ECHO);
  Click(form->m_btnPlay);
  Calls();
  Click(form->m_btnCancel);
  EXPECT_EQ(form->ModalResult(), mrCancel);
  // The dialog was opened with Show and not modally, so the button only sets the result and the
  // test has to close it.
  form->Close();
  EXPECT_EQ(Calls(), "Stop() Timer(off)");
  EXPECT_FALSE(form->Previewing());
  delete form;
  form = nullptr;
  Open(EFFECT_KIND_REVERB, -1);
  Calls();
  Click(form->m_btnOk);
  EXPECT_EQ(form->ModalResult(), mrOk);
  // The state is saved for whatever kind the dialog shows; this one is a reverb, not a plug-in.
  EXPECT_EQ(Calls(), "SaveVST(0,-1,0)");
  // Freed while it plays, without a close.
  Click(form->m_btnPlay);
  Calls();
  delete form;
  form = nullptr;
  EXPECT_EQ(Calls(), "Stop() Timer(off)");
}

TEST_F(AudioFxTest, AVstEffectShowsItsEditorsSizeOrItsAbsence) {
  ::VstPluginRecord* plugin = AddVstEffect(0x4B697447, {0, 1});
  std::strcpy(plugin->name, "KitEcho");
  std::strcpy(plugin->programs[1].name, "Hall");
  // The form is the editor plus 50 by 155, so 400 x 300 gives 450 x 455. A side reported as 0
  // makes the form sizeable and counts as 300 wide or 150 high: 500 x 0 gives 550 x 305. Where no
  // size comes at all, the form is 406 x 238.
  struct Case {
    int answer, width, height, program;
    int formWidth, formHeight;
    bool sizeable, noParams;
    const char16_t* caption;
  } cases[] = {
      {-1, -1, -1, -1, 406, 238, false, false, u"音效 - KitEcho"},  // refused: headless, no window
      {0, -1, -1, 1, 406, 238, false, true, u"音效 - Hall"},       // no editor
      {0, 400, 300, 5, 450, 455, false, false, u"音效 - KitEcho"},  // a program beyond the list
      {0, 500, 0, -1, 550, 305, true, false, u"音效 - KitEcho"},
      {0, 0, 120, -1, 350, 275, true, false, u"音效 - KitEcho"},
  };
  for (const Case& c : cases) {
    g_editorAnswer = c.answer;
    g_editorWidth = c.width;
    g_editorHeight = c.height;
    Open(EFFECT_KIND_VST, 0, 0, 2, c.program);
    SCOPED_TRACE(c.width);
    EXPECT_EQ(form->Width(), c.formWidth);
    EXPECT_EQ(form->Height(), c.formHeight);
    EXPECT_EQ(form->Sizeable(), c.sizeable);
    EXPECT_EQ(form->m_lblNoParams->Visible(), c.noParams);
    EXPECT_EQ(form->m_BKGPanel->Caption(), c.caption);
    EXPECT_EQ(form->m_panShow->Width(), c.formWidth - 50);
    EXPECT_EQ(form->m_panShow->Height(), c.formHeight - 155);
    EXPECT_EQ(Entries(), "(默认)");
    EXPECT_EQ(form->GetParamCount(), 0);
    EXPECT_EQ(g_editorHost, HWND(0)) << "headless there is no native window";
    EXPECT_EQ(Calls(), "ShowEditor(0,0)");
    delete form;
    form = nullptr;
  }
  // The editor asks for another size; the power is the engine's "on" and "off".
  g_editorAnswer = 0;
  g_editorWidth = 400;
  g_editorHeight = 300;
  SongAudio->Track(0)->effects.push_back(NewAudioFx(EFFECT_KIND_VST, 0, 1, 0, nullptr));
  Open(EFFECT_KIND_VST, 0);
  EXPECT_TRUE(form->IsEffectOff()) << "as its record has it";
  const int left = form->Left(), top = form->Top();
  // The message carries the wanted width and height of the editor: 520 + 50 = 570 and 240 + 155 =
  // 395, with the form's corner staying in place.
  PostMessage(form->Handle(), UM_VST_EDITOR_SIZE, 520, 240);
  Application->ProcessMessages();
  EXPECT_EQ(form->BoundsRect(), TRect(left, top, left + 570, top + 395));
  EXPECT_EQ(form->m_tbPosition->Top(), 395 - 69);
  PostMessage(form->Handle(), UM_VST_EDITOR_SIZE, 0, 0);
  Application->ProcessMessages();
  // Zero sides take the same stand-by size as at the opening, 300 + 50 and 150 + 155.
  EXPECT_EQ(form->Width(), 350);
  EXPECT_EQ(form->Height(), 305);
  Calls();
  // The record has the effect switched off, so m_btnPowerOff is the button on show and the first
  // click switches it on.
  Click(form->m_btnPowerOff);
  Click(form->m_btnPowerOn);
  Choose(0);
  EXPECT_EQ(Calls(), "Set(0,0,on) Set(0,0,off)");
  form->Close();
  EXPECT_EQ(Calls(), "CloseEditor(0,0)");
}

// The core's own timer: real ticks, 50 ms apart, reach the dialog until the stop.
TEST_F(AudioFxTest, TheCoresTimerMovesThePreviewUntilItStops) {
  // Replaces the recording timer that SetUp installed; it has to happen before Play starts one.
  TAudioFxForm::MediaTimer = ::SetMediaTimer;
  Open(EFFECT_KIND_ECHO);
  Click(form->m_btnPlay);
  ASSERT_TRUE(form->Previewing());
  for (int i = 0; i < 100 && form->m_tbPosition->Position() < 25; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The ticks arrive as messages, so the position moves only while they are pumped; sleeping
    // alone would never end the loop early.
    Application->ProcessMessages();
  }
  EXPECT_GE(form->m_tbPosition->Position(), 25) << "two ticks in a second at least";
  Click(form->m_btnStop);
  EXPECT_FALSE(form->Previewing());
  const int stopped = form->m_tbPosition->Position();
  // Longer than two periods of 50 ms, so a timer still running would have shown itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  Application->ProcessMessages();
  EXPECT_EQ(form->m_tbPosition->Position(), stopped);
}

}  // namespace
