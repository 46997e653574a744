// The skinned controls of the program, from which every window is built: PNG strip, caption
// and text buttons, check box and radio button, track bar, spin buttons, the dialog frame, the
// line edit, the double-buffered panel with its cell buttons, the skinned scroll bar and the
// scrolling view, the drop-down selector, the menus, the hint window and the message box.
// Colours are TColor values 0x00BBGGRR.
#pragma once
#include "CKBox.h"
#include "CapButton.h"
#include "ComboBoxComponent.h"
#include "GeneralDialogPanel.h"
#include "LineEdit.h"
#include "MenuUnit.h"
#include "MessageFormUnit.h"
#include "PNGButton.h"
#include "PanelDB.h"
#include "RadioBtn.h"
#include "ScrollViewUnit.h"
#include "SkinHintWindow.h"
#include "SkinScrollBarUnit.h"
#include "SkinTrackBar.h"
#include "TextButton.h"
#include "UpDownUnit.h"

// Makes every control class and its published properties known to the layout loader, so that
// layouts name them with every value written out (PngImg = resource '...', ModalResult = mrOk).
// Call once at start-up, before the first layout loads.
void RegisterSkinControls();
