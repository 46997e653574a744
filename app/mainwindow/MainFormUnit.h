// The main window's drag state, shared with the side panels and the editor: the main window
// follows the pointer and applies the size, the panels start the drag and paint its bar. The
// main window defines it.
#pragma once
#include "Vcl.h"

// Drag kinds of the side panels (the main window and the editor use 3 to 6).
constexpr int DRAG_PANEL_WIDTH = 1;
constexpr int DRAG_PANEL_HEIGHT = 2;

extern TImage* DragImage;     // the bar being dragged; null when no drag
extern bool DragActive;       // a drag with feedback runs
extern int DragKind;
extern TPoint DragPos;        // the bar's top-left on the screen, now
extern TPoint DragPrevPos;    // and where it was last painted
extern TPoint DragOffset;     // the pointer's offset from the bar, taken at the press
