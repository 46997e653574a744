// Real windows through SDL2: one borderless SDL window per top-level window, the back buffer
// copied in on present, and SDL's input turned into the layer's input events.
#include <SDL.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "Backend.h"
#include "Forms.h"
#include "NativeChild.h"
#include "OtherWindows.h"

namespace vcl {
int DesktopLogicalDpi();
// One row's run of a shaped window's pixels.
struct ShapeSpan {
  int x, y, width;
};
// X11's shape extension (ShapeSdl.cpp, apart from the layer's names that X11's clash with);
// whole gives the window its rectangle again.
void ShapeSdlWindow(SDL_Window* win, const std::vector<ShapeSpan>& spans, bool whole);
}

namespace {

// Maps an SDL key to a Windows virtual key code, or 0 when there is none, which Translate takes as
// a key to drop. Letters and digits land on their ASCII capitals and digits, so SDLK_c gives 'C'.
// SDL orders the keypad 1 to 9 and then 0, so the range starts at 1 and the keypad's 0 has a case
// of its own.
WORD VirtualKey(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return WORD('A' + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return WORD('0' + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return WORD(VK_F1 + (k - SDLK_F1));
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return WORD(VK_NUMPAD0 + 1 + (k - SDLK_KP_1));
  switch (k) {
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    default: return 0;
  }
}

// Each KMOD mask covers the left and the right key, so either one sets the flag.
TShiftState Shift(uint16_t mod) {
  TShiftState s;
  if (mod & KMOD_SHIFT) s << ssShift;
  if (mod & KMOD_CTRL) s << ssCtrl;
  if (mod & KMOD_ALT) s << ssAlt;
  return s;
}

// Owns the SDL side of the windows. CreateWindow enters each window in FWindows, PumpEvents draws
// SDL's events and Translate finds the control again by the window's id. The native handles passed
// around are SDL_Window pointers, valid until DestroyWindow.
class TSdl : public IBackend {
 public:
  // Reserves an event type of its own, which Wake pushes to end a wait.
  TSdl() : FDpi(vcl::DesktopLogicalDpi()) { FWake = SDL_RegisterEvents(1); }
  // The cursors have to be freed while the video system is still up. Quitting it balances the
  // start in CreateSdlBackend.
  ~TSdl() override {
    for (auto& c : FCursors) SDL_FreeCursor(c.second);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  const char* Name() const override { return "sdl"; }

  // The window starts hidden and appears with ShowWindow. When both tooltip and popup are set,
  // tooltip wins. Null comes back when SDL cannot create it, and nothing is recorded then.
  void* CreateWindow(TWinControl* w, const TRect& r, const TWindowFlags& f) override {
    uint32_t flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    if (f.tooltip) flags |= SDL_WINDOW_TOOLTIP | SDL_WINDOW_SKIP_TASKBAR;
    else if (f.popup) flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR;
    if (f.topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (f.noTaskbar) flags |= SDL_WINDOW_SKIP_TASKBAR;
    std::string title = vcl::ToUtf8(w->Caption());
    SDL_Window* win = SDL_CreateWindow(title.c_str(), r.Left, r.Top, std::max(1, r.Width()), std::max(1, r.Height()), flags);
    if (!win) return nullptr;
    // SDL's events name a window by its id, not by its pointer.
    FWindows[SDL_GetWindowID(win)] = w;
    return win;
  }
  void DestroyWindow(void* native) override {
    if (!native) return;
    // Its children go with it; the controls that made them find them forgotten.
    for (auto it = FChildren.begin(); it != FChildren.end();) {
      if (it->second != native) {
        ++it;
        continue;
      }
      // Children go before the SDL window, because Destroy asks that window for the X connection.
      // Erasing returns the next entry, which keeps the loop valid.
      vcl::x11child::Destroy(static_cast<SDL_Window*>(native), it->first);
      it = FChildren.erase(it);
    }
    // The id can only be asked for while the window exists, so the entry is removed before the
    // window is destroyed.
    FWindows.erase(SDL_GetWindowID(static_cast<SDL_Window*>(native)));
    SDL_DestroyWindow(static_cast<SDL_Window*>(native));
  }
  void ShowWindow(void* native, bool show, bool activate) override {
    auto* win = static_cast<SDL_Window*>(native);
    if (!win) return;
    if (show) {
      SDL_ShowWindow(win);
      // Raising also asks for the keyboard focus, so a window shown without activate leaves the
      // focus alone.
      if (activate) SDL_RaiseWindow(win);
    } else {
      SDL_HideWindow(win);
    }
  }
  void MoveWindow(void* native, const TRect& r) override {
    auto* win = static_cast<SDL_Window*>(native);
    if (!win) return;
    SDL_SetWindowPosition(win, r.Left, r.Top);
    // SDL refuses a width or height below 1, so an empty rectangle becomes one pixel.
    SDL_SetWindowSize(win, std::max(1, r.Width()), std::max(1, r.Height()));
  }
  // The window's pixels outside the polygon are not the window's: the screen beneath shows
  // there and takes the presses.
  void SetWindowShape(void* native, const TRegion* region) override {
    auto* win = static_cast<SDL_Window*>(native);
    if (!win) return;
    std::vector<vcl::ShapeSpan> spans;
    // No region or no polygon gives the full rectangle back. A polygon that covers no pixel is a
    // different case: whole stays false and the list of spans is empty.
    bool whole = !region || region->polygon.empty();
    if (!whole) {
      const TRect& b = region->rect;
      for (int y = b.Top; y < b.Bottom; ++y)
        for (int x = b.Left; x < b.Right;) {
          if (!region->ContainsPixel(x, y)) {
            ++x;
            continue;
          }
          // Each unbroken run becomes one span. When pixels 3 to 7 of a row are inside, the span
          // is x 3 with width 5; a row with a gap gives two.
          int x0 = x;
          while (x < b.Right && region->ContainsPixel(x, y)) ++x;
          spans.push_back({x0, y, x - x0});
        }
    }
    vcl::ShapeSdlWindow(win, spans, whole);
  }
  void Present(void* native, TSurface* buffer, const TRect& r) override {
    auto* win = static_cast<SDL_Window*>(native);
    if (!win || !buffer) return;
    // Asked for at each present, because SDL drops the old surface when the window changes size.
    SDL_Surface* dst = SDL_GetWindowSurface(win);
    if (!dst) return;
    buffer->Flush();
    uint32_t* row0 = buffer->Row(0);
    // The distance between the first two rows gives the true stride, including any filling at the
    // row ends. A buffer of one row has no second row to measure, so its width times 4 bytes
    // serves.
    int stride = buffer->height > 1 ? int(reinterpret_cast<uint8_t*>(buffer->Row(1)) - reinterpret_cast<uint8_t*>(row0))
                                    : buffer->width * 4;
    // The surface only wraps the buffer's memory, so freeing it below leaves the pixels alone. The
    // X in the format makes SDL ignore the top byte, and the pixels are copied without blending.
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(row0, buffer->width, buffer->height, 32, stride,
                                                          SDL_PIXELFORMAT_XRGB8888);
    if (!src) return;
    SDL_Rect rect{r.Left, r.Top, r.Width(), r.Height()};
    // Source and target share one rectangle, as the buffer and the window have the same
    // coordinates. SDL writes the clipped area back into it, so the update after this covers just
    // what was copied.
    SDL_BlitSurface(src, &rect, dst, &rect);
    SDL_FreeSurface(src);
    SDL_UpdateWindowSurfaceRects(win, &rect, 1);
  }

  // Waits at most once, for the first event, then drains the queue without waiting. A timeout of 0
  // or less never waits. Focus is settled after the drain, when the whole batch is known.
  void PumpEvents(int timeoutMs) override {
    SDL_Event ev;
    bool first = true;
    for (;;) {
      int got = first && timeoutMs > 0 ? SDL_WaitEventTimeout(&ev, timeoutMs) : SDL_PollEvent(&ev);
      first = false;
      if (!got) break;
      Translate(ev);
    }
    TellProgramFocus();
  }
  void Wake() override {
    // Pushing an event ends a wait in PumpEvents, and SDL allows it from other threads. Translate
    // has no case for this type and drops it.
    SDL_Event ev{};
    ev.type = FWake;
    SDL_PushEvent(&ev);
  }
  TRect DesktopRect() override {
    TRect all;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
      SDL_Rect b;
      if (SDL_GetDisplayBounds(i, &b) == 0) all = all.Union(TRect(b.x, b.y, b.x + b.w, b.y + b.h));
    }
    // When no display reports its bounds, a fixed size stands in, so callers do not get an empty
    // desktop.
    return all.IsEmpty() ? TRect(0, 0, 1920, 1080) : all;
  }
  TRect WorkArea(TPoint p) override {
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
      SDL_Rect b, u;
      if (SDL_GetDisplayBounds(i, &b) != 0) continue;
      // Displays that do not hold the point are passed over, except the last one. With two
      // displays, a point outside both gets the second one's area.
      if (!TRect(b.x, b.y, b.x + b.w, b.y + b.h).Contains(p) && i + 1 < SDL_GetNumVideoDisplays()) continue;
      // The usable bounds leave out panels and docks; when SDL cannot tell them, the full bounds
      // serve.
      if (SDL_GetDisplayUsableBounds(i, &u) == 0) return TRect(u.x, u.y, u.x + u.w, u.y + u.h);
      return TRect(b.x, b.y, b.x + b.w, b.y + b.h);
    }
    return TRect(0, 0, 1920, 1040);
  }
  int Dpi() override { return FDpi; }
  void SetCursor(TCursor c, const TCursorImage* custom) override {
    SDL_Cursor* cur = nullptr;
    // A cursor is made once for each number and then reused, so a number found here does not look
    // at custom again.
    auto it = FCursors.find(c);
    if (it != FCursors.end()) {
      cur = it->second;
    } else if (custom && custom->image) {
      // Drawing still pending in the image has to reach its memory before SDL reads it.
      custom->image->Flush();
      SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(custom->image->Row(0), custom->image->width,
                                                          custom->image->height, 32, custom->image->width * 4,
                                                          SDL_PIXELFORMAT_ARGB8888);
      if (s) {
        cur = SDL_CreateColorCursor(s, custom->hotspot.X, custom->hotspot.Y);
        SDL_FreeSurface(s);
      }
    } else {
      // Numbers without a case below keep the arrow.
      SDL_SystemCursor id = SDL_SYSTEM_CURSOR_ARROW;
      switch (c) {
        case crIBeam: id = SDL_SYSTEM_CURSOR_IBEAM; break;
        case crHourGlass: id = SDL_SYSTEM_CURSOR_WAIT; break;
        case crCross: id = SDL_SYSTEM_CURSOR_CROSSHAIR; break;
        case crSizeWE: case crHSplit: id = SDL_SYSTEM_CURSOR_SIZEWE; break;
        case crSizeNS: case crVSplit: id = SDL_SYSTEM_CURSOR_SIZENS; break;
        case crSizeNWSE: id = SDL_SYSTEM_CURSOR_SIZENWSE; break;
        case crSizeNESW: id = SDL_SYSTEM_CURSOR_SIZENESW; break;
        case crSizeAll: id = SDL_SYSTEM_CURSOR_SIZEALL; break;
        case crNoDrop: id = SDL_SYSTEM_CURSOR_NO; break;
        case crHandPoint: id = SDL_SYSTEM_CURSOR_HAND; break;
        default: break;
      }
      cur = SDL_CreateSystemCursor(id);
    }
    // A cursor that could not be made is not stored, so the current one stays and the next call
    // tries again.
    if (!cur) return;
    FCursors[c] = cur;
    SDL_SetCursor(cur);
  }
  void WarpPointer(TPoint p) override { SDL_WarpMouseGlobal(p.X, p.Y); }
  void SetTitle(void* native, const std::string& utf8) override {
    if (native) SDL_SetWindowTitle(static_cast<SDL_Window*>(native), utf8.c_str());
  }
  void Raise(void* native) override {
    if (native) SDL_RaiseWindow(static_cast<SDL_Window*>(native));
  }
  void SetAlwaysOnTop(void* native, bool on) override {
    if (native) SDL_SetWindowAlwaysOnTop(static_cast<SDL_Window*>(native), on ? SDL_TRUE : SDL_FALSE);
  }
  void Minimize(void* native, bool minimized) override {
    if (!native) return;
    if (minimized) SDL_MinimizeWindow(static_cast<SDL_Window*>(native));
    else SDL_RestoreWindow(static_cast<SDL_Window*>(native));
  }
  // Either pointer may be null when the caller does not want that value. The position is in screen
  // coordinates, whichever window the pointer is over.
  bool GlobalPointer(TPoint* p, bool* leftDown) override {
    int x, y;
    uint32_t b = SDL_GetGlobalMouseState(&x, &y);
    if (p) *p = TPoint(x, y);
    if (leftDown) *leftDown = (b & SDL_BUTTON_LMASK) != 0;
    return true;
  }
  void SetClipboardText(const std::string& utf8) override { SDL_SetClipboardText(utf8.c_str()); }
  std::string ClipboardText() override {
    // SDL allocates this text, so it is copied and then given back with SDL_free.
    char* t = SDL_GetClipboardText();
    std::string s = t ? t : "";
    SDL_free(t);
    return s;
  }
  void StartTextInput() override { SDL_StartTextInput(); }
  uintptr_t CreateChildWindow(void* top, const TRect& r, uint32_t rgb) override {
    uintptr_t child = vcl::x11child::Create(static_cast<SDL_Window*>(top), r.Left, r.Top, r.Width(), r.Height(), rgb);
    // Remembering the top window lets DestroyWindow take the child along. Off X11 Create returns
    // 0, and nothing is recorded.
    if (child) FChildren[child] = top;
    return child;
  }
  void PlaceChildWindow(void* top, uintptr_t child, const TRect& r, bool shown) override {
    auto it = FChildren.find(child);
    // A child that went with its top window is no longer in the map, so a control still holding
    // its id does nothing here. Without this test the X server would get a request for a window
    // that is gone.
    if (it == FChildren.end() || it->second != top) return;
    vcl::x11child::Place(static_cast<SDL_Window*>(top), child, r.Left, r.Top, r.Width(), r.Height(), shown);
  }
  void DestroyChildWindow(void* top, uintptr_t child) override {
    auto it = FChildren.find(child);
    if (it == FChildren.end() || it->second != top) return;
    vcl::x11child::Destroy(static_cast<SDL_Window*>(top), child);
    FChildren.erase(it);
  }
  std::vector<std::pair<uintptr_t, std::string>> OtherTopWindows() override {
    if (!OnX11()) return {};
    return vcl::x11top::List();
  }
  void ActivateOtherWindow(uintptr_t id) override {
    if (OnX11()) vcl::x11top::Activate(id);
  }

 private:
  // The Xlib helpers make sense only when SDL itself runs on X11; under Wayland the list of other
  // windows is empty and activation does nothing. The driver name is null while no video system is
  // running.
  static bool OnX11() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::string(driver) == "x11";
  }
  // True between SDL's begin and complete events; the paths gather in FDropFiles until then.
  bool FDropping = false;
  std::vector<std::string> FDropFiles;
  TWinControl* WindowOf(uint32_t id) {
    auto it = FWindows.find(id);
    return it == FWindows.end() ? nullptr : it->second;
  }
  // Adds the window's position: a point (10, 5) in a window at (100, 50) is (110, 55) on the
  // screen. For an id without a window the point stays as it is.
  TPoint ToScreen(uint32_t id, int x, int y) {
    SDL_Window* w = SDL_GetWindowFromID(id);
    int wx = 0, wy = 0;
    if (w) SDL_GetWindowPosition(w, &wx, &wy);
    return TPoint(wx + x, wy + y);
  }
  // A case that breaks fills e and sends it at the end; a case that returns has sent its own
  // input, only noted something, or has nothing to report. Events that come before Application
  // exists are dropped.
  void Translate(const SDL_Event& ev) {
    if (!Application) return;
    TInputEvent e;
    switch (ev.type) {
      case SDL_MOUSEMOTION:
        e.kind = TInputEvent::MouseMove;
        e.window = WindowOf(ev.motion.windowID);
        e.screen = ToScreen(ev.motion.windowID, ev.motion.x, ev.motion.y);
        if (ev.motion.state) {
          // A button is held (a drag, perhaps of the window itself): the screen's own pointer
          // position does not lag behind a window that moves.
          int gx, gy;
          SDL_GetGlobalMouseState(&gx, &gy);
          e.screen = TPoint(gx, gy);
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        e.kind = ev.type == SDL_MOUSEBUTTONDOWN ? TInputEvent::MouseDown : TInputEvent::MouseUp;
        e.window = WindowOf(ev.button.windowID);
        e.screen = ToScreen(ev.button.windowID, ev.button.x, ev.button.y);
        e.button = ev.button.button == SDL_BUTTON_RIGHT ? mbRight : ev.button.button == SDL_BUTTON_MIDDLE ? mbMiddle : mbLeft;
        // While a button is down the mouse is captured, so a drag that leaves the window still
        // delivers its motion and its release.
        SDL_CaptureMouse(ev.type == SDL_MOUSEBUTTONDOWN ? SDL_TRUE : SDL_FALSE);
        break;
      case SDL_MOUSEWHEEL:
        if (ev.wheel.y == 0) return;
        e.kind = TInputEvent::Wheel;
        e.screen = Application->CursorPos();
        // One input for each step: a y of -3 sends three with wheel -120. Purely sideways
        // scrolling has a y of 0 and has already returned.
        for (int i = 0; i < std::abs(ev.wheel.y); ++i) {
          e.wheel = ev.wheel.y > 0 ? 120 : -120;
          Application->Input(e);
        }
        return;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        e.kind = ev.type == SDL_KEYDOWN ? TInputEvent::KeyDown : TInputEvent::KeyUp;
        e.key = VirtualKey(ev.key.keysym.sym);
        e.shift = Shift(ev.key.keysym.mod);
        // A key without a code sends no key input, but the character it types still arrives as
        // SDL_TEXTINPUT.
        if (!e.key) return;
        break;
      case SDL_TEXTINPUT:
        e.kind = TInputEvent::Text;
        e.text = ev.text.text;
        break;
      // Files dropped together arrive as one drop.
      case SDL_DROPBEGIN:
        FDropping = true;
        FDropFiles.clear();
        return;
      case SDL_DROPFILE:
        // Within a begin and complete pair the path is collected; a file outside one goes into
        // this event and is sent at once. The path is copied into a string, as SDL leaves freeing
        // it to the receiver.
        if (ev.drop.file) (FDropping ? FDropFiles : e.files).push_back(ev.drop.file);
        SDL_free(ev.drop.file);
        if (FDropping) return;
        e.kind = TInputEvent::Drop;
        e.window = WindowOf(ev.drop.windowID);
        e.screen = Application->CursorPos();
        break;
      case SDL_DROPCOMPLETE:
        FDropping = false;
        // A sequence that brought no files, such as dropped text, sends nothing.
        if (FDropFiles.empty()) return;
        e.kind = TInputEvent::Drop;
        e.window = WindowOf(ev.drop.windowID);
        e.screen = Application->CursorPos();
        // e.files is still empty, so the swap also clears the collection for the next drop.
        e.files.swap(FDropFiles);
        break;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_LEAVE) {
          e.kind = TInputEvent::Leave;
          e.window = WindowOf(ev.window.windowID);
          break;
        }
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
          e.kind = TInputEvent::Close;
          e.window = WindowOf(ev.window.windowID);
          break;
        }
        // The window manager's minimise, maximise and restore reach the form's state.
        if (ev.window.event == SDL_WINDOWEVENT_MINIMIZED || ev.window.event == SDL_WINDOWEVENT_MAXIMIZED ||
            ev.window.event == SDL_WINDOWEVENT_RESTORED) {
          e.kind = TInputEvent::WindowState;
          e.window = WindowOf(ev.window.windowID);
          // 1 stands for minimised, 2 for maximised and 0 for restored.
          e.state = ev.window.event == SDL_WINDOWEVENT_MINIMIZED ? 1 : ev.window.event == SDL_WINDOWEVENT_MAXIMIZED ? 2 : 0;
          break;
        }
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST || ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
          // Only noted here, since a gain may follow in the same pump; TellProgramFocus decides
          // afterwards.
          FFocusChanged = true;
          return;
        }
        if (ev.window.event == SDL_WINDOWEVENT_EXPOSED || ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          if (TWinControl* w = WindowOf(ev.window.windowID)) w->Invalidate();
        }
        return;
      case SDL_QUIT:
        // Unlike the close of a single window, this one sets no window.
        e.kind = TInputEvent::Close;
        break;
      default: return;
    }
    Application->Input(e);
  }

  // After the events of a pump: the keyboard passing between the program's own windows (a loss
  // and a gain in one pump) is no loss; only when none of them keeps it has the program lost it.
  void TellProgramFocus() {
    if (!FFocusChanged || !Application) return;
    FFocusChanged = false;
    SDL_Window* k = SDL_GetKeyboardFocus();
    // Only a window listed in FWindows counts. When the focus moves from one own window to
    // another, this is true, equals FFocused, and no input is sent.
    bool focused = k && WindowOf(SDL_GetWindowID(k));
    if (focused == FFocused) return;
    FFocused = focused;
    TInputEvent e;
    e.kind = TInputEvent::ProgramFocus;
    e.focused = focused;
    Application->Input(e);
  }

  // Controls by SDL window id, not owned. An entry lasts from CreateWindow to DestroyWindow.
  std::map<uint32_t, TWinControl*> FWindows;
  std::map<uintptr_t, void*> FChildren;  // native child -> its top-level SDL window
  int FDpi;
  // FFocused starts true, so the first window gaining the focus is not reported, while a later
  // loss is.
  bool FFocusChanged = false, FFocused = true;
  // Owned here, one for each cursor number used so far, and freed in the destructor.
  std::map<TCursor, SDL_Cursor*> FCursors;
  uint32_t FWake = 0;
};

}  // namespace

namespace vcl {

std::unique_ptr<IBackend> CreateSdlBackend() {
  // The hints come before the video system starts, so they hold for every window made later. This
  // one keeps the desktop's compositor running.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The click that brings a window to the front also arrives as a button press, instead of being
  // used up by the focus change.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // The window's own framebuffer: an accelerated one makes SDL re-create the window at its first
  // present, which puts a main window painted late over the dialog it opened.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Null tells the caller that no display could be opened. On success the new object takes over
  // quitting the video system.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  return std::make_unique<TSdl>();
}

std::unique_ptr<IBackend> CreateDefaultBackend() {
  // HARMORA_HEADLESS wins by merely being set, even to "0". Otherwise a display variable must be
  // present, and a failed SDL start still falls through to the headless backend.
  if (!std::getenv("HARMORA_HEADLESS") && (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")))
    if (auto b = CreateSdlBackend()) return b;
  return CreateHeadlessBackend();
}

}  // namespace vcl
