// The program's one message box, as every part of the core shows it: the skinned TMessageForm
// that WinMain makes before the main window, through MessageForm->ShowMessageBox. Until the
// skinned box is part of the program, the layer's own box stands in its place behind these
// calls.
#pragma once
#include "Vcl.h"

namespace core {

enum : int { MB_ICONERROR_FLAG = 0x10 };

// Makes the message box form (owner: the application object), centred on the desktop.
void CreateMessageForm();
// From the message loop on, the box appears centred on the main window.
void PlaceMessageFormOnMainForm();
void DestroyMessageForm();
// Modal; flags 0x10 the error icon with an OK button; an empty caption is "提示". Answers the
// modal result.
int ShowMessageBox(const UnicodeString& text, int flags, const UnicodeString& caption = UnicodeString());

}  // namespace core
