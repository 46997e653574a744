// The skinned controls of the program, from which every window is built: PNG strip, caption
// and text buttons, check box and radio button, track bar, spin buttons, the dialog frame, the
// line edit, the double-buffered panel with its cell buttons, the skinned and the transparent
// scroll bars, the scrolling view, the table view and its lists (the reorderable list, the
// text list), the item list, the multi-state image button, the drop-down selector, the menus,
// the hint window and the message box. Colours are TColor values 0x00BBGGRR.
#pragma once
#include "BtnPanelUnit.h"
#include "CKBox.h"
#include "CapButton.h"
#include "ComboBoxComponent.h"
#include "GeneralDialogPanel.h"
#include "LineEdit.h"
#include "ListPanel.h"
#include "ListViewBase.h"
#include "ListViewMove.h"
#include "ListViewPattern.h"
#include "ListViewText.h"
#include "MenuUnit.h"
#include "MessageFormUnit.h"
#include "PNGButton.h"
#include "PanelDB.h"
#include "RadioBtn.h"
#include "ScrollViewUnit.h"
#include "SkinHintWindow.h"
#include "SkinScrollBarUnit.h"
#include "SkinTrackBar.h"
#include "TableViewUnit.h"
#include "ToolpalPanel.h"
#include "TextButton.h"
#include "TransSkinScrollBar.h"
#include "UpDownUnit.h"

// Makes every control class and its published properties known to the layout loader, so that
// layouts name them with every value written out (PngImg = resource '...', ModalResult = mrOk).
// Call once at start-up, before the first layout loads.
void RegisterSkinControls();
