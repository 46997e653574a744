// The tests' own definitions of what the controls use of the main window and the editor, and what the tests set and read of those and of the core.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "FavorTextures.h"
#include "Globalunit.h"
#include "MainFormUnit.h"
#include "SwitchTextureForm.h"

namespace neighbours {

// The styles FindStyle answers, in the core's lists; the records stay the caller's.
void AddStyle(tagProStyle* style);
void ClearStyles();

// The program's trace lines since the last Reset.
std::vector<std::string>& Trace();

// The favourite textures held (the style browser's store), as "kind,id,segment,variant,part".
std::vector<std::string> Favourites();

// The colour GetSegmentColor answers for (group, index 0, not selected): the group's base colour.
TColor SegmentColor(int group);

// Everything back to the start: font sizes 7 to 16, ToolPanelShow 0, the clock 4/4 at 75 with
// no key, empty lists, no bound functions, no drag.
void Reset();

}  // namespace neighbours
