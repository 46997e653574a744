// The program's one modal message box: an icon, a centred message, one to three text buttons
// and optionally a "不再提示" check box, on the dialog frame that carries the title. The start-up
// code creates the single instance into MessageForm; every message the user must see goes
// through ShowMessageBox on it.
#pragma once
#include "CKBox.h"
#include "GeneralDialogPanel.h"
#include "TextButton.h"

// The check box group of ShowMessageBox's flags (beside MB_ICON* and MB_OK...MB_YESNO).
enum : uint32_t { MB_CHECK_ON = 0x100, MB_CHECK_OFF = 0x200 };

class TMessageForm : public TForm {
 public:
  // The layout is streamed in from the program's resources.
  explicit TMessageForm(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TMessageForm"; }

  // Shows text modally under caption ("提示" when empty). flags: bits 4-7 the icon (0x10 error,
  // 0x20 question, 0x40 information), bits 0-3 the buttons (0 OK, 1 OK Cancel, 3 Yes No Cancel,
  // 4 Yes No; any other value OK), bits 8-11 the check box (0 hidden, MB_CHECK_ON,
  // MB_CHECK_OFF, another value shown as it was left). Answers the modal result (6 Yes, 1 OK,
  // 7 No, 2 Cancel), or -1 at once while a box is showing. The caller reads m_pbCheck after.
  int ShowMessageBox(const UnicodeString& text, uint32_t flags, const UnicodeString& caption);

  TImage* m_iconError = nullptr;
  TImage* m_iconInformation = nullptr;
  TImage* m_iconQuestion = nullptr;
  TLabel* m_lblMessage = nullptr;
  TCKBox* m_pbCheck = nullptr;
  TGeneralDialogPanel* m_panGeneral = nullptr;
  TTextButton* m_btnYes = nullptr;
  TTextButton* m_btnOk = nullptr;
  TTextButton* m_btnNo = nullptr;
  TTextButton* m_btnCancel = nullptr;

  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void FormCreate(TObject* Sender);

 protected:
  // The top 24 pixels drag the box.
  void Dispatch(TMessage& m) override;
};

// The single instance, made by the start-up code; null before.
extern TMessageForm* MessageForm;
