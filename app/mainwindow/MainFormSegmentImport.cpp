// The custom-style panel's MIDI segment import: open to logged-in style makers only.
#include "Globalunit.h"
#include "ImportSegmentFormUnit.h"
#include "MainFormUnit.h"
#include "MessageFormUnit.h"

void TMainForm::UMImportSegment(TMessage&) {
  if (!LoggedIn) SendMessage(Handle(), UM_LOGIN_REQUEST, 1, 0);
  if (LoggedIn && StyleMakerRight) {
    auto* dialog = new TImportSegmentForm(nullptr, m_panelPreStyle);
    dialog->ShowModal();
    delete dialog;
    return;
  }
  MessageForm->ShowMessageBox(u"该功能仅向风格制作人开放\n\n请立即更新软件并申请制作人资格", MB_ICONINFORMATION,
                              UnicodeString());
}
