// The plug-in editor being shown.
#pragma once
#include "Engine.h"

namespace audiomotor {

// Closes the editor and lets its edited instance go, unkept.
void DropEditor(Engine& e);

}  // namespace audiomotor
