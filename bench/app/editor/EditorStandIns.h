// What the editor's benchmarks stand in for (EditorStandIns.cpp).
#pragma once

// Binds the engine and composition calls the editor makes to stand-ins that do nothing.
void QuietEngine();
