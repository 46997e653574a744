// The main window's clock commands: the time-signature and tempo buttons with their dialog, the
// device settings, the user manual and the About window.
#include "AboutFormUnit.h"
#include "AudioTrack.h"
#include "Compose.h"
#include "Globalunit.h"
#include "MainFormUnit.h"
#include "MessageFormUnit.h"
#include "MicSetFormUnit.h"
#include "SetUpFormUnit.h"

namespace {
// The manual under the user folder, and the part of its viewer's title that names it.
const char16_t* const kManualFile = u"Help/RUZudManual.chm";
const char16_t* const kManualTitle = u"RUZudManual";
// What UM_STOP_PLAYBACK stops for the tempo dialog: everything.
constexpr WPARAM kStopAll = 15;

// More than one audio track, or the first holding bars.
bool SongHasAudio() {
  return model::SongAudio->Count() > 1 || (model::SongAudio->Count() == 1 && model::SongAudio->Track(0)->BarCount() > 0);
}
}  // namespace

void TMainForm::TTClick(TObject* Sender) {
  if (model::SongTheme.StageCount() > 0) {
    if (Sender == m_btnTS) {
      MessageForm->ShowMessageBox(u"新建工程才可以改变节拍！", MB_ICONERROR, UnicodeString());
      return;
    }
    UnicodeString warning = u"改变速度后将不能撤销。";
    if (SongHasAudio()) warning += u"\n音频数据将被清除！";
    MessageForm->ShowMessageBox(warning, MB_ICONINFORMATION, UnicodeString());
  }
  PostMessage(Handle(), UM_APPLY_TEMPO, 0, 0);
}

void TMainForm::UMApplyTempo(TMessage&) {
  Perform(UM_STOP_PLAYBACK, kStopAll, 0);
  HideKeyboard();
  TSetUpForm dialog(this);
  if (dialog.ShowModal() == mrOk) {
    SetTempoOrMeter(dialog.mTimeSignature, true);
    SetTempoOrMeter(dialog.mTempo, false);
    // The next new song starts on what the user chose last.
    TimeSignature = int(SongMeter);
    Tempo = SongTempo;
  } else {
    // The dialog's preview told the engine its own values.
    MM_SetTempo(SongTempo);
    MM_SetTimeSignature(int(SongMeter));
  }
}

void TMainForm::ShowDeviceSettings() {
  StopClick(this);
  TMicSetForm dialog(this);
  dialog.ShowModal();
}

void TMainForm::UMShowManual(TMessage&) {
  // Already open: brought forward, not opened twice.
  if (HWND viewer = FindWindowByTitlePart(kManualTitle)) {
    ShowWindow(viewer, SW_RESTORE);
    return;
  }
  std::string path = WideToAnsi(UserDataFolder + kManualFile);
  ShellExecuteA(Handle(), "Open", path.c_str(), nullptr, nullptr, SW_MAXIMIZE);
}

void TMainForm::UMShowAbout(TMessage&) {
  TAboutForm about(Application);
  about.ShowModal();
}
