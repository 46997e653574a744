// What the control, window-call and application units share among themselves. Not for the
// layer's callers.
#pragma once
#include <memory>
#include <thread>

#include "Controls.h"

namespace vcl {
// The thread that set up the layer: the user-interface thread.
std::thread::id UiThread();
bool IsMouseMsg(uint32_t m);
// The part of a control not cut away by its parents, in top-level coordinates.
TRect VisibleRectOf(const TControl* c);
}  // namespace vcl

// Runs a message for a window made by AllocateHWnd; false when none has its handle.
bool DispatchToMessageProc(MSG& msg);
// A message sent from the user-interface thread's queue on behalf of another thread.
bool RunCrossSend(const MSG& m);
void PaintWindowTree(TWinControl* top, std::shared_ptr<TSurface> buffer, const TRect& r);
// The behaviour of the system's edit window (EditWindow.cpp), and of its multi-line kind that
// wraps its lines (MemoWindow.cpp: ES_MULTILINE with ES_AUTOVSCROLL).
std::unique_ptr<TWindowClassProc> CreateEditClassProc();
std::unique_ptr<TWindowClassProc> CreateMemoClassProc();
// The width of a text in an edit window's font.
int EditTextWidth(TWinControl* w, const UnicodeString& s);
