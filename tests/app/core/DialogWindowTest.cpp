// The job runner's dialog and the preferences opened for real under a private X server (Xvfb):
// what the server shows equals the headless rendering, both at 96 dpi. Their screenshots go to
// screenshots/core-progress.png and screenshots/core-preferences.png in the build folder. Skip
// themselves when Xvfb is not installed.
#include <gtest/gtest.h>

#include "CustomerSettingFormUnit.h"
#include "Globalunit.h"
#include "ProgressFormUnit.h"
#include "RealWindowCheck.h"

namespace {

using hmtest::ExpectShownAsRenderedHeadless;

TEST(DialogWindow, TheProgressDialogHalfWayThroughAnImport) {
  ExpectShownAsRenderedHeadless(
      [] {
        auto* f = new TProgressForm(nullptr);
        f->m_DialogPanel->SetCaption(u"正在处理");
        f->m_nPos = 200;  // as a job's progress leaves it
        f->Show();
        Application->ProcessMessages();
        return f;
      },
      "core-progress.png");
}

TEST(DialogWindow, ThePreferencesWithEnglishChordNames) {
  bool chord = ChordDisplayType;
  int color = SegColorMode;
  ChordDisplayType = true;
  SegColorMode = 1;
  ExpectShownAsRenderedHeadless(
      [] {
        auto* f = new TCustomerSettingForm(nullptr);
        // Away from the middle of the screen, where the server keeps its pointer.
        f->Position = poDesigned;
        f->SetBounds(0, 0, f->Width(), f->Height());
        f->Show();
        Application->ProcessMessages();
        return f;
      },
      "core-preferences.png");
  ChordDisplayType = chord;
  SegColorMode = color;
}

}  // namespace
