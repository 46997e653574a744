// The private X server's screen as a person sees it: which windows are up, a picture of the
// screen, and key presses. Apart from the layer, as the X headers' names meet the layer's.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace coretest {

// Whether a mapped top-level window of w x h is on the screen now.
bool WindowShown(int w, int h);
// Saves the screen's rectangle (x, y, w, h; w 0 for the whole screen) as a PNG file, its folder
// made; false when the screen cannot be read.
bool SaveScreen(const std::string& path, int x = 0, int y = 0, int w = 0, int h = 0);
// The screen's colour at (x, y) as 0xRRGGBB; -1 when it cannot be read.
long ScreenPixel(int x, int y);
// The top-left corner of the mapped window of w x h; false when there is none.
bool WindowAt(int w, int h, int& x, int& y);
// Presses and releases a key by its X name ("Escape", "Return"), with another held down around
// it when held is given ("Control_L").
bool PressKey(const char* name, const char* held = nullptr);
// Waits until a window of w x h is up (or gone, with shown false); false when it did not come
// in time.
bool AwaitWindow(int w, int h, int seconds, bool shown = true);
// Moves the pointer to the screen point and clicks the left button there.
bool ClickAt(int x, int y);
// Presses the left button at one screen point, moves to the other in steps and lets go there.
bool DragFrom(int x, int y, int toX, int toY);
// Gives the keyboard to the mapped window of w x h, as a window manager gives it back to the
// window left on top when another closes (the private server runs none); false without one.
bool FocusWindow(int w, int h);

// Every top-level window shown from its making on, however briefly: their sizes ("400x100")
// in the order they were mapped.
class MapWatch {
 public:
  MapWatch();
  ~MapWatch();
  MapWatch(const MapWatch&) = delete;
  MapWatch& operator=(const MapWatch&) = delete;
  // All mapped so far.
  const std::vector<std::string>& Mapped();

 private:
  void* FDisplay = nullptr;
  std::map<unsigned long, std::string> FSizes;
  std::vector<std::string> FMapped;
};

}  // namespace coretest
