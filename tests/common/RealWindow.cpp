// The steps of the real-window tests on the layer; apart from the X grab, whose headers' names
// (Screen, None) meet the layer's.
#include <SDL.h>
#include <sys/stat.h>

#include "PrivateXServer.h"
#include "Vcl.h"
#include "XShot.h"

namespace hmtest {

// Row by row from the top, so pixel (x, y) lands at y * width + x, the index CompareShot uses. The
// top byte is masked off, leaving only the colour to compare.
std::vector<uint32_t> RenderedPixels(TWinControl* top) {
  auto s = Application->WindowPixels(top);
  std::vector<uint32_t> out;
  for (int y = 0; y < s->height; ++y)
    for (int x = 0; x < s->width; ++x) out.push_back(s->Pixel(x, y) & 0xFFFFFF);
  return out;
}

// Polls for the window with id 1, up to 200 times with 10 ms between, so about two seconds at
// least before it gives up with null.
SDL_Window* FirstSdlWindow(TWinControl* top) {
  SDL_Window* win = nullptr;
  for (int i = 0; i < 200 && !win; ++i) {
    Application->ProcessMessages();
    win = SDL_GetWindowFromID(1);
    if (!win) SDL_Delay(10);
  }
  if (!win) return nullptr;
  // Thirty more rounds of events and repaints give the window time to draw its content before it
  // is grabbed.
  for (int i = 0; i < 30; ++i) {
    Application->Backend()->PumpEvents(10);
    top->Invalidate();
    Application->ProcessMessages();
  }
  return win;
}

// Returns how many pixels match, or -1 when the grab fails. Pixels beyond the end of want count as
// different. The picture is saved whether or not it matches.
long CompareShot(SDL_Window* win, int w, int h, const std::vector<uint32_t>& want, const std::string& path) {
  std::vector<uint32_t> got;
  if (!GrabSdlWindow(win, w, h, got)) return -1;
  TBitmap shot;
  shot.SetSize(w, h);
  long same = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      size_t i = size_t(y) * size_t(w) + size_t(x);
      shot.ScanLine(y)[x] = 0xFF000000u | got[i];
      if (i < want.size() && got[i] == want[i]) ++same;
    }
  shot.Surface()->MarkDirty();
  size_t slash = path.rfind('/');
  // Makes only the last directory of the path; one that exists already is left as it is.
  if (slash != std::string::npos) mkdir(path.substr(0, slash).c_str(), 0755);
  shot.SaveToPngFile(path);
  return same;
}

bool SaveScreenShot(SDL_Window* win, int x, int y, int w, int h, const std::string& shot) {
  std::vector<uint32_t> shown;
  if (!GrabSdlScreen(win, x, y, w, h, shown)) return false;
  TBitmap picture;
  picture.SetSize(w, h);
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col)
      picture.ScanLine(row)[col] = 0xFF000000u | shown[size_t(row) * size_t(w) + size_t(col)];
  picture.Surface()->MarkDirty();
  const char* bin = getenv("HARMORA_BIN");
  const std::string dir = std::string(bin ? bin : ".") + "/../screenshots";
  mkdir(dir.c_str(), 0755);
  return picture.SaveToPngFile(dir + "/" + shot);
}

RealWindowResult ShowForReal(const std::function<TWinControl*()>& show, const std::string& shot,
                             const char* screen) {
  RealWindowResult r;
  // The comma sets the reason first, then returns r itself.
  if (!PrivateXServer::Installed()) return r.skipped = "Xvfb is not installed", r;
  Application->UseVirtualClock(true);
  TWinControl* a = show();
  if (!a) return r.fault = "the window was not made", r;
  const int w = a->Width(), h = a->Height();
  // Taken while the headless backend is still in place; this is what the real window must match.
  std::vector<uint32_t> want = RenderedPixels(a);
  delete a;
  Application->InjectMouseMove(5000, 5000);
  Application->ProcessMessages();

  PrivateXServer x;
  if (!x.Start(screen)) return r.skipped = "Xvfb did not start", r;
  auto sdl = vcl::CreateSdlBackend();
  if (!sdl) return r.fault = std::string("no SDL video: ") + SDL_GetError(), r;
  Application->SetBackend(std::move(sdl));
  // Noted but not final: the window is still shown and its picture saved.
  if (Screen->PixelsPerInch() != 96) r.fault = "the X server is not at 96 dpi";
  TWinControl* g = show();
  if (g) {
    if (SDL_Window* win = FirstSdlWindow(g)) {
      const char* bin = getenv("HARMORA_BIN");
      r.same = CompareShot(win, w, h, want, std::string(bin ? bin : ".") + "/../screenshots/" + shot);
      r.total = long(want.size());
    } else {
      r.fault = "no SDL window came";
    }
    delete g;
  } else {
    r.fault = "the window was not made again";
  }
  // Done before x goes out of scope, so the backend is switched while the private X server still
  // runs.
  Application->SetBackend(vcl::CreateHeadlessBackend());
  return r;
}

}  // namespace hmtest
