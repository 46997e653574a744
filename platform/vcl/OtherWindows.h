// The top-level windows of other programs on the X11 display, apart from the layer's headers
// (Xlib's macros meet the layer's names). Each call opens a connection of its own for its length.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vcl::x11top {
// The window manager's client list (_NET_CLIENT_LIST), else the root window's children, with
// their titles (_NET_WM_NAME, else WM_NAME) in UTF-8; empty when the display does not open.
std::vector<std::pair<uintptr_t, std::string>> List();
// A _NET_ACTIVE_WINDOW request for the window, which a window manager answers by restoring and
// raising it; the window is also mapped and raised, for a display without a manager.
void Activate(uintptr_t window);
}  // namespace vcl::x11top
