// The on-screen piano of the bottom row.
#include "KeyBoard.h"
#include "MainFormUnit.h"

// Shows or hides the on-screen piano through one toggle message, keeping the keyboard button
// pressed exactly while the piano is switched on; without a piano nothing happens.
void TMainForm::OnKeyBoard(TObject*) { Perform(UM_TOGGLE_KEYBOARD, 0, 0); }

void TMainForm::HideKeyboard() {
  if (!m_keyBoard || !m_keyBoard->Visible()) return;
  m_keyBoard->SetActive(false);
  if (m_btnKeyboard->Down()) m_btnKeyboard->SetDown(false);
}

void TMainForm::UMToggleKeyboard(TMessage&) {
  if (!m_keyBoard) return;
  if (m_keyBoard->Visible()) return HideKeyboard();
  m_keyBoard->SetActive(true);
  if (!m_btnKeyboard->Down()) m_btnKeyboard->SetDown(true);
}
