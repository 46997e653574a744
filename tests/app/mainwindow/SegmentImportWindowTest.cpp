// The MIDI segment import dialog opened for real under a private X server (skipped where Xvfb
// is missing), against its headless rendering; the screenshot goes to the build folder.
#include "EngineDialogFixture.h"
#include "ImportSegmentFormUnit.h"
#include "RealWindowCheck.h"

namespace {

class SegmentImportWindow : public dialogtest::EngineDialogTest {};

TEST_F(SegmentImportWindow, TheDialogShowsAsRenderedHeadless) {
  hmtest::ExpectShownAsRenderedHeadless(
      [&]() -> TWinControl* {
        // Without a custom style every kind has room.
        auto* f = new TImportSegmentForm(nullptr, nullptr);
        f->m_editFileName->SetText(u"/home/harmora/MIDI/groove.mid");
        f->Position = poDesigned;
        f->SetBounds(20, 20, f->Width(), f->Height());
        f->Show();
        return f;
      },
      "segment-import-dialog.png");
}

}  // namespace
