// The on-screen piano of the bottom row.
#include "MainFormUnit.h"

void TMainForm::OnKeyBoard(TObject*) { Perform(UM_TOGGLE_KEYBOARD, 0, 0); }

void TMainForm::HideKeyboard() {}

void TMainForm::UMToggleKeyboard(TMessage&) {}
