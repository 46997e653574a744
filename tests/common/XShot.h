// What an X server shows of an SDL window, for the tests of real windows (link hmxshot).
#pragma once
#include <cstdint>
#include <vector>

struct SDL_Window;

// The window's pixels as 0x00RRGGBB, row by row; false when it is not an X11 window.
bool GrabSdlWindow(SDL_Window* win, int w, int h, std::vector<uint32_t>& out);
