// Native X11 child windows inside the SDL backend's windows, apart from the layer's headers
// (Xlib's macros meet the layer's names).
#pragma once
#include <cstdint>

struct SDL_Window;

namespace vcl::x11child {
// A child of the top window's X11 window at (x, y) in its client area, not mapped; 0 when the
// window is not an X11 one.
uintptr_t Create(SDL_Window* top, int x, int y, int w, int h, uint32_t rgb);
void Place(SDL_Window* top, uintptr_t child, int x, int y, int w, int h, bool shown);
void Destroy(SDL_Window* top, uintptr_t child);
}  // namespace vcl::x11child
