// Takes and the record test.
#pragma once
#include "Engine.h"

namespace audiomotor {

// Ends the record test: its level thread, its file input and the monitor.
void StopMeter(Engine& e);
// Ends a running take (from MM_Stop or when it ended by itself) and waits for the watcher.
void StopTake(Engine& e);

}  // namespace audiomotor
