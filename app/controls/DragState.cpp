// The drag state the main window shares with the side panels and the editor, defined once
// here, below every library that reads it.
#include "MainFormUnit.h"

TImage* DragImage = nullptr;
bool DragActive = false;
int DragKind = 0;
TPoint DragPos, DragPrevPos, DragOffset;
