// The track panel on a real window under a private X server, as rendered headless
// (screenshots/track-panel.png in the build folder): a muted MIDI track of a sound font shown,
// its volume lowered and the pointer on the solo toggle.
#include <cstdio>

#include <gtest/gtest.h>

#include "AudioTrack.h"
#include "Globalunit.h"
#include "Instruments.h"
#include "Startup.h"
#include "MidiTrack.h"
#include "SkinControls.h"
#include "TrackPanel.h"
#include "Undo.h"
#include "XShot.h"

namespace {

using namespace model;

// Main form for the panel, one pixel larger on each side, so a border of the form's own colour
// shows around it.
class TrackWindow : public TForm {
 public:
  TrackWindow() : TForm(nullptr) {
    SetBounds(40, 40, 262, 330);
    SetColor(TColor(0x3B3531));
    ::MainForm = this;
    Application->SetMainForm(this);
    Panel = new TTrackPanel(this);
    Panel->SetParent(this);
    Panel->SetBounds(1, 1, 260, 328);
  }
  ~TrackWindow() override {
    // The panel goes while its parent form still exists, and the global form pointers are cleared
    // so that none is left dangling.
    delete Panel;
    Application->SetMainForm(nullptr);
    ::MainForm = nullptr;
  }
  TTrackPanel* Panel = nullptr;
};

// Run before a scene is built and again after it was shown, so neither test sees the other's MIDI
// tracks, undo steps or fonts. Audio tracks are not touched here.
void Reset() {
  SongMidi->Clear();
  UndoHistory.Clear();
  for (SoundFontRecord* f : SoundFontList) delete f;
  SoundFontList.clear();
}

TWinControl* ShowTrackPanel() {
  RegisterSkinControls();
  Reset();
  auto* font = new SoundFontRecord{};
  std::snprintf(font->name, sizeof font->name, "%s", "GeneralUser GS");
  SoundFontPreset guitar{};
  std::snprintf(guitar.name, sizeof guitar.name, "%s", "Steel Guitar");
  // Matches the track's program 25 below, so the panel can show this preset's name as the
  // instrument.
  guitar.program = 25;
  font->melodic.push_back(guitar);
  SoundFontList.push_back(font);
  auto* t = new TMidiTrack;
  t->group = 0, t->channel = 3, t->port = 0, t->program = 25, t->volume = 72;
  t->flags = TRACK_FLAG_MUTE;
  SongMidi->AddTrackRecord(t, -1);
  auto* window = new TrackWindow;
  window->Show();
  window->Panel->Show();
  Application->ProcessMessages();
  window->Panel->ShowTrack(TRACK_KIND_MIDI, 0);
  // A point inside the solo toggle, which puts it in its hover state for the picture.
  TPoint p = window->Panel->SoloButton->ClientToScreen(TPoint(8, 8));
  Application->InjectMouseMove(p.X, p.Y);
  Application->ProcessMessages();
  return window;
}

TEST(TrackPanelWindow, ThePanelShowsAsRenderedHeadless) {
  hmtest::RealWindowResult r = hmtest::ShowForReal(ShowTrackPanel, "track-panel.png");
  // Comes before the checks, since both a skip and a failed ASSERT leave the test at once.
  Reset();
  if (!r.skipped.empty()) GTEST_SKIP() << r.skipped;
  ASSERT_TRUE(r.fault.empty()) << r.fault;
  // Without this an empty picture would pass, as 0 equals 0.
  EXPECT_GT(r.total, 0);
  EXPECT_EQ(r.same, r.total) << "the window differs from the headless rendering";
}

// An audio track with two effects, the second switched off, and the pointer on the add button.
TWinControl* ShowAudioTrack() {
  RegisterSkinControls();
  Reset();
  ::MM_AudioNewTrack = [] { return 0; };
  // Reuses track 1 if it is there, so building the scene twice adds no second track; its effects
  // are cleared for the same reason.
  TAudioTrack* t = SongAudio->Count() > 1 ? SongAudio->Track(1) : NewAudioTrack(4, false);
  t->ClearEffects();
  // The length must match the count passed to NewAudioFx: 4 here, 5 for the other effect.
  const float reverb[4] = {0, -10, 1000, 0.001f};
  t->effects.push_back(NewAudioFx(3, 1, 0, 4, reverb));
  const float echo[5] = {50, 50, 500, 500, 0};
  t->effects.push_back(NewAudioFx(0, 0, 1, 5, echo));
  t->volume = 90;
  t->pan = -20;
  auto* window = new TrackWindow;
  window->Show();
  window->Panel->Show();
  Application->ProcessMessages();
  window->Panel->ShowTrack(TRACK_KIND_AUDIO, 1);
  TPoint p = window->Panel->AddEffectButton->ClientToScreen(TPoint(8, 8));
  Application->InjectMouseMove(p.X, p.Y);
  Application->ProcessMessages();
  return window;
}

TEST(TrackPanelWindow, AnAudioTracksEffectChainShowsAsRenderedHeadless) {
  hmtest::RealWindowResult r = hmtest::ShowForReal(ShowAudioTrack, "track-panel-effects.png");
  Reset();
  // Reset leaves audio tracks alone, so the added ones are deleted here. Track 0 stays, as the
  // song keeps it throughout.
  for (size_t i = 1; i < SongAudio->tracks.size(); ++i) delete SongAudio->tracks[i];
  SongAudio->tracks.resize(1);
  if (!r.skipped.empty()) GTEST_SKIP() << r.skipped;
  ASSERT_TRUE(r.fault.empty()) << r.fault;
  EXPECT_GT(r.total, 0);
  EXPECT_EQ(r.same, r.total) << "the window differs from the headless rendering";
}

}  // namespace
