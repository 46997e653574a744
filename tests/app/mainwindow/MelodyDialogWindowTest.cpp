// The melody file dialog and the predefined-project dialog opened for real under a private X
// server (skipped where Xvfb is missing), each against its headless rendering; the screenshots
// go to the build folder.
#include <fstream>

#include "EngineDialogFixture.h"
#include "Globalunit.h"
#include "ImportFormUnit.h"
#include "PredefineProjectFormUnit.h"
#include "RealScreen.h"
#include "XShot.h"

namespace {

class MelodyDialogWindow : public dialogtest::EngineDialogTest {};

using hmtest::ExpectShownAsRenderedHeadless;

TEST_F(MelodyDialogWindow, TheMelodyFileDialogShowsAsRenderedHeadless) {
  const std::string path = home.path + "/melody.wav";
  std::ofstream(path) << "RIFF";
  SongTempo = 96;
  SongMeter = MeterIndex(0);
  ExpectShownAsRenderedHeadless(
      [&]() -> TWinControl* {
        auto* f = new TImportForm(nullptr, vcl::FromUtf8(path), 0, 96, IMPORT_MODE_MELODY);
        f->Position = poDesigned;
        f->SetBounds(20, 20, f->Width(), f->Height());
        f->Show();
        return f;
      },
      "melody-file-dialog.png");
}

TEST_F(MelodyDialogWindow, ThePredefinedProjectDialogShowsAsRenderedHeadless) {
  SongTempo = 80;
  SongMeter = MeterIndex(0);
  ExpectShownAsRenderedHeadless(
      []() -> TWinControl* {
        auto* f = new TPredefineProjectForm(nullptr);
        // The presets are drawn at random: both renderings show the same ones.
        f->mGroupPreset[0] = 3, f->mGroupPreset[1] = 1, f->mGroupPreset[2] = 5;
        f->Position = poDesigned;
        f->SetBounds(20, 20, f->Width(), f->Height());
        f->Show();
        return f;
      },
      "predefined-project-dialog.png");
}

}  // namespace
