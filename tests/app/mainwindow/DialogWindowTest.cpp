// The beat and tempo dialog and the audio device settings opened for real under a private X
// server (skipped where Xvfb is missing), with the real engine, each against its headless
// rendering; the screenshots go to the build folder.
#include "EngineDialogFixture.h"
#include "MicSetFormUnit.h"
#include "SetUpFormUnit.h"
#include "XShot.h"
#include "RealScreen.h"

namespace {

class DialogWindow : public dialogtest::EngineDialogTest {};

// A new dialog shown away from the pointer at the screen's centre.
template <class Dialog>
TWinControl* ShowDialog() {
  auto* f = new Dialog(nullptr);
  f->Position = poDesigned;
  f->SetBounds(20, 20, f->Width(), f->Height());
  f->Show();
  return f;
}

using hmtest::ExpectShownAsRenderedHeadless;

TEST_F(DialogWindow, TheTempoDialogShowsAsRenderedHeadless) {
  SongTempo = 120;
  SongMeter = MeterIndex(1);
  ExpectShownAsRenderedHeadless(ShowDialog<TSetUpForm>, "tempo-dialog.png");
}

TEST_F(DialogWindow, TheDeviceSettingsShowAsRenderedHeadless) {
  UseRecordFile();
  PlaybackDevice = PlaybackOutput = RecordDevice = RecordInput = -1;
  RecordAutoAdjust = false;
  RecordVolume = 0.7f;
  EngineAsSettings();
  ExpectShownAsRenderedHeadless(ShowDialog<TMicSetForm>, "device-settings.png");
}

}  // namespace
