// The track panel through the layer's input path: rows and controls by kind, the sliders and the
// M and S toggles through the model and the engine (its calls noted by a spy), one undo step
// per drag, and the steps replayed.
#include <cstring>

#include "EditorFixture.h"
#include "Instruments.h"
#include "Messages.h"
#include "Settings.h"

using namespace model;

namespace {

// Fixture that swaps two engine entry points for spies which append a line of text to Calls() and
// return 0. Tests drive the panel with injected mouse input or direct calls, then compare the
// model, the controls, the spied calls and the text that Records() makes of the undo history.
class TrackPanelTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ::MM_SetMidiTrackParam = [](int group, int channel, int param, int value) {
      // Group, channel, parameter and value in that order, so "Midi(0,2,0,95)" is parameter 0 of
      // channel 2 in group 0 set to 95. The lambdas capture nothing, which is what lets them be
      // assigned to plain function pointers.
      Calls().push_back(Format("Midi(%d,%d,%d,%d)", group, channel, param, value));
      return 0;
    };
    ::MM_SetAudioTrackParam = [](int track, int param, float value) {
      // Two decimals keep the comparison textual and free of float noise: -0.37f prints as -0.37.
      Calls().push_back(Format("Audio(%d,%d,%.2f)", track, param, double(value)));
      return 0;
    };
    // The width of 280 is the base of the position checks in the first test and of the pixel
    // arithmetic in XOf.
    Tracks->SetBounds(1100, 450, 280, 340);
    Tracks->Show();
    Tracks->HandleNeeded();
    Application->ProcessMessages();
  }
  // The lists hold raw pointers, so the records are deleted before the lists are cleared. These
  // lists and the two font settings are globals and would otherwise leak into the next test.
  void TearDown() override {
    for (SoundFontRecord* f : SoundFontList) delete f;
    SoundFontList.clear();
    for (VstPluginRecord* v : VstInstrumentList) delete v;
    VstInstrumentList.clear();
    ::ExtendFont = false;
    DefaultFontIndex = -1;
    EditorTest::TearDown();
  }
  // A drag of slider param through the values, pressed at the first and released at the last.
  void Drag(int param, const std::vector<int>& values) {
    TSkinTrackBar* s = Tracks->ParamSliders[param];
    // Moves the pointer to the pixel that stands for v, halfway down the slider, and returns that
    // screen point for the press or release.
    auto at = [&](int v) {
      TPoint p = s->ClientToScreen(TPoint(XOf(s, v), s->Height() / 2));
      Application->InjectMouseMove(p.X, p.Y);
      return p;
    };
    TPoint p = at(values.front());
    Application->InjectMouseDown(mbLeft, p.X, p.Y);
    Application->ProcessMessages();
    // The first value is visited again after the press, so the slider also gets a move that
    // changes nothing. Messages are pumped after each move so that every value on the way is
    // handled by itself.
    for (int v : values) at(v), Application->ProcessMessages();
    p = at(values.back());
    Application->InjectMouseUp(mbLeft, p.X, p.Y);
    Application->ProcessMessages();
    Pause();
  }
  // The groove pixel the slider reads as v.
  static int XOf(TSkinTrackBar* s, int v) {
    // Inverts the slider's pixel-to-value formula by search, with 10 pixels left out at each end,
    // and takes the leftmost match. At width 136 the groove is 116 pixels: for 80 on a 0 to 100
    // slider, x = 102 gives 79.81, cut to 79, and x = 103 gives 80.67, cut to 80, so 103 is
    // returned. A range of -100 to 100 has more values than pixels, so some values have none.
    for (int x = 10; x <= s->Width() - 10; ++x)
      if (int(double(x - 10) / (s->Width() - 20) * (s->Max() - s->Min()) + s->Min() + 0.5) == v) return x;
    // A non-fatal failure: the test goes on with pixel 0, which lies left of the groove.
    ADD_FAILURE() << "no pixel for " << v;
    return 0;
  }
  // Writes the steps that can still be undone, those below the cursor, separated by spaces; undone
  // steps waiting for redo are left out. Code and param1 are in hex, before and after in decimal.
  // For the mute and solo steps param1 holds the track index in the high 16 bits and the kind in
  // the low ones: 10001 is audio track 1, 10000 is MIDI track 1.
  static std::string Records() {
    std::string s;
    for (int i = 0; i < UndoHistory.cursor; ++i) {
      // The before and after fields are pointer-sized and hold plain integers for the steps tested
      // here, hence the casts through intptr_t.
      const tagUndoLite* r = UndoHistory.records[size_t(i)];
      s += Format("%s0x%x:%x(%d,%d)", s.empty() ? "" : " ", r->code, r->param1, int(intptr_t(r->before)),
                  int(intptr_t(r->after)));
    }
    return s;
  }
  // The list keeps the pointer until TearDown deletes it. A name too long for the field is cut,
  // still terminated.
  static void AddFont(const char* name) {
    auto* f = new SoundFontRecord{};
    std::snprintf(f->name, sizeof f->name, "%s", name);
    SoundFontList.push_back(f);
  }
  static void AddVst(const char* name) {
    auto* v = new VstPluginRecord{};
    std::snprintf(v->name, sizeof v->name, "%s", name);
    VstInstrumentList.push_back(v);
  }
};

TEST_F(TrackPanelTest, BuildsItsRowsAndShowsNoTrack) {
  EXPECT_EQ(Tracks->TrackLabel->Caption(), u"轨道：未选");
  // Label width and toggle positions are measured from the right edge, which is why they are
  // written as 280 minus an offset.
  EXPECT_EQ(Tracks->TrackLabel->Width(), 280 - 100);
  EXPECT_EQ(Tracks->MuteButton->Left(), 280 - 56);
  EXPECT_EQ(Tracks->SoloButton->Left(), 280 - 36);
  EXPECT_EQ(Tracks->MuteButton->Top(), 25 + 14);
  for (int i = 0; i < 3; ++i) {
    // The slider rows are 28 pixels apart and start at 79, so their tops are 79, 107 and 135.
    EXPECT_EQ(Tracks->ParamSliders[i]->Top(), 25 + 14 + 40 + 28 * i);
    EXPECT_EQ(Tracks->ParamSliders[i]->Width(), 280 - 144);
    // Slider 0 runs from 0 to 100 and rests at 100; the other two run from -100 to 100 and rest at
    // the middle.
    EXPECT_EQ(Tracks->ParamSliders[i]->Position(), i == 0 ? 100 : 0);
    EXPECT_EQ(Tracks->ParamSliders[i]->Min(), i == 0 ? 0 : -100);
  }
  EXPECT_EQ(Tracks->ParamLabels[1]->Caption(), u"声像");
  EXPECT_EQ(Tracks->ChannelSelector->GetItemsCount(), 16);
  EXPECT_EQ(Tracks->ChannelSelector->GetItem(0)->m_text, u"ch: 01");
  EXPECT_EQ(Tracks->ChannelSelector->GetItem(15)->m_text, u"ch: 16");
  EXPECT_EQ(Tracks->SoundButtons[2]->Caption(), u"选择替换");
  // With no track shown there is nothing to edit, so the toggles and sliders must be disabled.
  EXPECT_FALSE(Tracks->MuteButton->Enabled());
  EXPECT_FALSE(Tracks->ParamSliders[0]->Enabled());
  EXPECT_EQ(Tracks->MuteButton->Font()->Name(), u"SimHei");
  EXPECT_EQ(Tracks->TrackLabel->EllipsisPosition, epEndEllipsis);
  // A narrower panel follows.
  Tracks->SetBounds(1100, 450, 240, 340);
  Application->ProcessMessages();
  // The same offsets at width 240: 240 - 100 = 140 for the label, 240 - 36 = 204 for the solo
  // toggle.
  EXPECT_EQ(Tracks->TrackLabel->Width(), 140);
  EXPECT_EQ(Tracks->SoloButton->Left(), 204);
  EXPECT_EQ(Tracks->SoundButtons[1]->Width(), 96);
}

TEST_F(TrackPanelTest, LabelsAndSourceNames) {
  // The order matters: this font gets index 0 and the next one index 1, and the cases tell them
  // apart by it.
  AddFont("Piano Font");
  AddFont("Song Font");
  AddVst("Synth One");
  struct Case {
    int kind;
    uint8_t port;
    bool extended;
    const char16_t* label;  // its start
    // Expected caption of the first sound button; nullptr skips that check for the audio case.
    const char16_t* source;
  } cases[] = {
      {0, 0xFF, false, u"MIDI轨道：", u"Song Font"},
      {0, 0xFF, true, u"MIDI轨道：", u"扩展音色库"},
      {0, 0x80, false, u"MIDI轨道：", u"Synth One"},
      {0, 0x00, true, u"MIDI轨道：", u"Piano Font"},
      {1, 0, false, u"音频轨道：音轨 0", nullptr},
  };
  // Selects "Song Font", the source expected for port 0xFF while ExtendFont is off. Port 0 still
  // names the font at index 0, even with ExtendFont on.
  DefaultFontIndex = 1;
  TMidiTrack* m = AddMidi(3, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << int(c.port) << " " << c.extended);
    m->port = c.port;
    ::ExtendFont = c.extended;
    // The panel does not read a track again while it is shown, so it is emptied first; otherwise
    // the new port and ExtendFont would not reach the captions.
    Tracks->ShowTrack(-1, -1);
    Tracks->ShowTrack(c.kind, 0);
    const std::u16string label = Tracks->TrackLabel->Caption();
    // Only the start is compared here, because a MIDI label goes on with the instrument name. The
    // full text is checked below.
    EXPECT_EQ(label.substr(0, std::char_traits<char16_t>::length(c.label)), c.label);
    if (c.source) EXPECT_EQ(Tracks->SoundButtons[0]->Caption(), c.source);
    if (c.kind == 0) {
      EXPECT_EQ(label, u"MIDI轨道：" + GetInstrumentName(m->port, m->channel, m->program));
      EXPECT_EQ(Tracks->SoundButtons[1]->Caption(), GetInstrumentName(m->port, m->channel, m->program));
      // Selector items count from 0, so channel 3 is item 3, though its text would read "ch: 04".
      EXPECT_EQ(Tracks->ChannelSelector->GetDefaultItem(), 3);
    }
  }
}

TEST_F(TrackPanelTest, ControlsByKindAndTheShownTrackIsNotReadAgain) {
  TMidiTrack* m = AddMidi(0, 0);
  m->volume = 70;
  TAudioTrack* a = SongAudio->Track(0);
  // Written straight into the model, so neither the undo history nor the engine hears of it.
  a->volume = 60, a->pan = -20, a->gain = 30, a->flags = TRACK_FLAG_MUTE;
  Tracks->ShowTrack(TRACK_KIND_MIDI, 0);
  EXPECT_TRUE(Tracks->ParamSliders[0]->Enabled());
  // A MIDI track leaves only the volume slider usable; the other two are enabled for audio tracks.
  EXPECT_FALSE(Tracks->ParamSliders[1]->Enabled());
  EXPECT_FALSE(Tracks->ParamSliders[2]->Enabled());
  EXPECT_TRUE(Tracks->ChannelSelector->Visible());
  EXPECT_TRUE(Tracks->MidiLabels[3]->Visible());
  EXPECT_FALSE(Tracks->EffectsLabel->Visible());
  EXPECT_EQ(Tracks->ParamSliders[0]->Position(), 70);
  EXPECT_FALSE(Tracks->MuteButton->Down());
  Tracks->ShowTrack(TRACK_KIND_AUDIO, 0);
  EXPECT_TRUE(Tracks->ParamSliders[1]->Enabled());
  EXPECT_TRUE(Tracks->ParamSliders[2]->Enabled());
  EXPECT_FALSE(Tracks->ChannelSelector->Visible());
  EXPECT_FALSE(Tracks->SoundButtons[0]->Visible());
  EXPECT_TRUE(Tracks->EffectsLabel->Visible());
  EXPECT_EQ(Tracks->ParamSliders[0]->Position(), 60);
  EXPECT_EQ(Tracks->ParamSliders[1]->Position(), -20);
  EXPECT_EQ(Tracks->ParamSliders[2]->Position(), 30);
  EXPECT_TRUE(Tracks->MuteButton->Down());
  // Changed behind the panel's back. Showing the same track again must keep the old 60; the
  // explicit SyncTrackControl call is what picks up the 10.
  a->volume = 10;
  Tracks->ShowTrack(TRACK_KIND_AUDIO, 0);
  EXPECT_EQ(Tracks->ParamSliders[0]->Position(), 60);
  Tracks->SyncTrackControl(0, false);
  EXPECT_EQ(Tracks->ParamSliders[0]->Position(), 10);
  // Loading values into the sliders must not count as an edit, so no engine call and no undo step
  // may come of it.
  EXPECT_TRUE(Calls().empty()) << CallsJoined();
  EXPECT_EQ(Records(), "");
}

TEST_F(TrackPanelTest, ADragIsOneStepAndADragBackIsNone) {
  TMidiTrack* m = AddMidi(2, 0);
  m->group = 0, m->volume = 80;
  Tracks->ShowTrack(TRACK_KIND_MIDI, 0);
  // Goes up to 95 and back to its start. The net change is nil, so no step stays, yet the engine
  // must have heard 95 on the way.
  Drag(0, {80, 85, 90, 95, 90, 85, 80});
  EXPECT_EQ(m->volume, 80);
  EXPECT_EQ(Records(), "");
  EXPECT_NE(CallsJoined().find("Midi(0,2,0,95)"), std::string::npos) << CallsJoined();
  Calls().clear();
  Drag(0, {80, 83, 88, 91, 95});
  EXPECT_EQ(m->volume, 95);
  EXPECT_EQ(Records(), "0x81:0(80,95)");
  EXPECT_EQ(Calls().back(), "Midi(0,2,0,95)");
  // The next drag is a step of its own only after another edit came between; here it amends.
  Drag(0, {95, 60});
  // Amending keeps the first before value: 80 to 95 followed by 95 to 60 becomes 80 to 60, so one
  // undo returns to 80.
  EXPECT_EQ(Records(), "0x81:0(80,60)");
}

// The model keeps the slider's value while the engine gets a scaled one. Audio values are divided
// by 100. MIDI volume passes as it is, pan is scaled to 63 and gain to 127 with the fraction cut:
// -37 * 0.63 = -23.31 gives -23, and 99 * 1.27 = 125.73 gives 125.
TEST_F(TrackPanelTest, EngineValuesByKind) {
  TMidiTrack* m = AddMidi(4, 0);
  m->group = 1;
  struct Case {
    int kind, param, value;
    const char* call;
  } cases[] = {
      {1, 1, -37, "Audio(0,1,-0.37)"}, {1, 0, 55, "Audio(0,0,0.55)"},   {1, 2, 100, "Audio(0,2,1.00)"},
      {0, 0, 73, "Midi(1,4,0,73)"},    {0, 1, -37, "Midi(1,4,1,-23)"},  {0, 2, 99, "Midi(1,4,2,125)"},
      {0, 1, 100, "Midi(1,4,1,63)"},   {0, 2, -100, "Midi(1,4,2,-127)"},
  };
  for (const Case& c : cases) {
    Tracks->ShowTrack(c.kind, 0);
    // Cleared after ShowTrack, so the comparison sees only what ApplyTrackParam sends.
    Calls().clear();
    Tracks->ApplyTrackParam(c.param, c.value, true);
    EXPECT_EQ(CallsJoined(), c.call);
  }
  // The unscaled values remain: -37 from the first case, and -100 from the last one for the MIDI
  // track's gain.
  EXPECT_EQ(SongAudio->Track(0)->pan, -37);
  EXPECT_EQ(m->gain, -100);
}

TEST_F(TrackPanelTest, ASilentTrackChangesModelAndSliderOnly) {
  // The solo on track 0 silences track 1, the one edited below. The engine must then hear nothing
  // of the drag, while the model, the slider and the undo step still change.
  AddMidi(0, 0)->SetFlag(TRACK_FLAG_SOLO, true);
  TMidiTrack* m = AddMidi(1, 0);
  Tracks->ShowTrack(TRACK_KIND_MIDI, 1);
  Calls().clear();
  Drag(0, {100, 40});
  EXPECT_EQ(m->volume, 40);
  EXPECT_EQ(Tracks->ParamSliders[0]->Position(), 40);
  EXPECT_EQ(CallsJoined(), "");
  EXPECT_EQ(Records(), "0x81:10000(100,40)");
}

TEST_F(TrackPanelTest, SoloOnAMutedTrackUnmutesIt) {
  // Track 0 holds the melody take and is not mixed once the song has stages.
  TAudioTrack* a = AddAudio([](int, int) { return 0; });
  a->flags = TRACK_FLAG_MUTE;
  Tracks->ShowTrack(TRACK_KIND_AUDIO, 1);
  EXPECT_TRUE(Tracks->MuteButton->Down());
  ClickControl(Tracks->SoloButton);
  // The mask keeps the two lowest flag bits, mute (1) and solo (2). Solo must replace mute, not
  // join it.
  EXPECT_EQ(a->flags & 3, TRACK_FLAG_SOLO);
  EXPECT_TRUE(Tracks->SoloButton->Down());
  EXPECT_FALSE(Tracks->MuteButton->Down());
  EXPECT_EQ(Records(), "0x80:10001(1,2)");
  // Undo toggles mute back, which un-solos it.
  Tracks->UndoRedo(true);
  EXPECT_EQ(a->flags & 3, TRACK_FLAG_MUTE);
  EXPECT_TRUE(Tracks->MuteButton->Down());
  EXPECT_FALSE(Tracks->SoloButton->Down());
  Tracks->UndoRedo(false);
  EXPECT_EQ(a->flags & 3, TRACK_FLAG_SOLO);
  // Redo moves the cursor back over the existing record; pushing a new one would make the count 2.
  EXPECT_EQ(UndoHistory.cursor, 1);
  EXPECT_EQ(UndoHistory.records.size(), 1u);
  // Pressed twice the toggle comes back and amends the step it made.
  ClickControl(Tracks->SoloButton);
  // Switching solo off does not bring the mute back, so the flags end at 0 and the step reads 1 to
  // 0.
  EXPECT_EQ(Records(), "0x80:10001(1,0)");
  ClickControl(Tracks->SoloButton);
  EXPECT_EQ(Records(), "0x80:10001(1,2)");
}

TEST_F(TrackPanelTest, TheCanvasCommandsGoThroughThePanel) {
  OpenCanvas();
  Tracks->ShowTrack(TRACK_KIND_AUDIO, 0);
  Canvas->MuteSelectedTrack();
  EXPECT_TRUE(SongAudio->Track(0)->Muted());
  EXPECT_TRUE(Tracks->MuteButton->Down());
  Canvas->SoloSelectedTrack();
  EXPECT_TRUE(SongAudio->Track(0)->Soloed());
  // Mute and then solo on the same track share one record: its before value stays 0 and its after
  // value goes from 1 to 2.
  EXPECT_EQ(Records(), "0x80:1(0,2)");
}

TEST_F(TrackPanelTest, AChannelChangeAndItsUndo) {
  TMidiTrack* m = AddMidi(2, 0);
  const int oldGroup = m->group;
  Tracks->ShowTrack(TRACK_KIND_MIDI, 0);
  int changes = 0;
  Calls().clear();
  Tracks->ChannelSelector->GetItem(5);
  // The handler is called directly, as a pick in the list would do, so the selector itself still
  // stands on the old channel.
  Tracks->ChannelChange(Tracks->ChannelSelector->GetItem(5), 5);
  EXPECT_EQ(m->channel, 5);
  // Group and channel are packed into one integer, the channel times 65536 plus the group, so that
  // one step restores both.
  EXPECT_EQ(Records(), Format("0x84:0(%d,%d)", oldGroup + 2 * 65536, m->group + 5 * 65536));
  EXPECT_EQ(CallsJoined(), "");
  // Puts the selector where a real pick would have left it; without this its return to 2 after the
  // undo would prove nothing.
  Tracks->ChannelSelector->SetDefaultItem(5);
  // Counts change events during the undo. The selector must move silently, or the undo would run
  // as a fresh channel change.
  Tracks->ChannelSelector->OnChange = [&](TComboBoxItem*, int) { ++changes; };
  Tracks->UndoRedo(true);
  EXPECT_EQ(m->channel, 2);
  EXPECT_EQ(m->group, oldGroup);
  EXPECT_EQ(Tracks->ChannelSelector->GetDefaultItem(), 2);
  EXPECT_EQ(changes, 0);
}

TEST_F(TrackPanelTest, UndoOnATrackNotShownSelectsItFirst) {
  MakeSong({{1, 4}});
  TMidiTrack* m = AddMidi(0, 0);
  OpenCanvas(965, 400, true);
  Tracks->Editor = Canvas;
  ASSERT_TRUE(Canvas->VerticalLayout);
  Tracks->ShowTrack(TRACK_KIND_MIDI, 0);
  Tracks->ApplyTrackParam(0, 50, true);
  Tracks->ShowTrack(TRACK_KIND_AUDIO, 1);
  // Leaves the panel empty, so the undo has to find its track from the record and show it again.
  Tracks->ShowTrack(-1, -1);
  Tracks->UndoRedo(true);
  // The undo of a track step also takes the canvas out of its vertical layout.
  EXPECT_FALSE(Canvas->VerticalLayout);
  EXPECT_EQ(Tracks->ShownKind, TRACK_KIND_MIDI);
  EXPECT_EQ(Tracks->ShownIndex, 0);
  EXPECT_EQ(m->volume, 100);
  EXPECT_EQ(Tracks->ParamSliders[0]->Position(), 100);
  EXPECT_EQ(UndoHistory.cursor, 0);
  // The undone record stays in the list above the cursor, ready for redo.
  EXPECT_EQ(UndoHistory.records.size(), 1u);
}

TEST_F(TrackPanelTest, SoundButtonsAskTheEditor) {
  OpenCanvas();
  Tracks->Editor = Canvas;
  AddMidi(0, 0);
  Tracks->ShowTrack(TRACK_KIND_MIDI, 0);
  std::vector<std::string> seen;
  // Notes only the wParam of the sound request and leaves the handled flag alone, so messages go
  // on to their usual target.
  auto hook = [&](MSG& msg, bool&) {
    if (msg.message == UM_REPLACE_TRACK_SOUND) seen.push_back(Format("%d", int(msg.wParam)));
  };
  TApplicationEvents events(nullptr);
  events.OnMessage = hook;
  for (TCapButton* b : Tracks->SoundButtons) ClickControl(b);
  // The first two buttons send the same request, 0; only the third sends 1.
  EXPECT_EQ(seen, (std::vector<std::string>{"0", "0", "1"}));
}

// The canvas's row toggles switch through the panel: one undo step each, on the row's track.
TEST_F(TrackPanelTest, TheRowTogglesOfTheCanvasSwitchThroughThePanel) {
  MakeSong({{0, 4}});
  AddMidi(0, 0);
  AddMidi(1, 0);
  OpenCanvas(965, 300, false);
  // Comes to 110, a height inside the second row. The two clicks differ only in x: 90 for mute,
  // 110 for solo.
  const int row1 = 91 - 1 + 20;
  Click(90, row1);  // row 1's mute toggle
  EXPECT_TRUE(SongMidi->tracks[1]->Muted());
  EXPECT_EQ(Tracks->ShownIndex, 1);
  EXPECT_TRUE(Tracks->MuteButton->Down());
  EXPECT_EQ(Records(), "0x80:10000(0,1)");
  Click(110, row1);  // its solo toggle: soloed, un-muted, one more step
  EXPECT_TRUE(SongMidi->tracks[1]->Soloed());
  EXPECT_FALSE(SongMidi->tracks[1]->Muted());
  // The solo click amends the mute step instead of adding one, so the single undo below clears
  // both flags.
  EXPECT_EQ(Records(), "0x80:10000(0,2)");
  Tracks->UndoRedo(true);
  EXPECT_EQ(SongMidi->tracks[1]->flags & 3, 0);
}

}  // namespace
