// The backend without a display: windows exist only as their back buffers.
#include "Backend.h"

namespace {

// Fills the backend interface for a program that runs without a display: creating a window answers
// null, and showing, moving and presenting do nothing. Screen sizes are fixed answers, while the
// cursor and the clipboard text live in the object's own fields.
int g_headlessDpi = 96;

class THeadless : public IBackend {
 public:
  const char* Name() const override { return "headless"; }
  void* CreateWindow(TWinControl*, const TRect&, const TWindowFlags&) override { return nullptr; }
  void DestroyWindow(void*) override {}
  void ShowWindow(void*, bool, bool) override {}
  void MoveWindow(void*, const TRect&) override {}
  void Present(void*, TSurface*, const TRect&) override {}
  void PumpEvents(int timeoutMs) override {
    // With no system events to fetch, a positive timeout is spent waiting for a message; zero or
    // less returns at once.
    if (timeoutMs > 0) WaitForMessage(0, uint32_t(timeoutMs));
  }
  void Wake() override {}
  TRect DesktopRect() override { return TRect(0, 0, 1920, 1080); }
  TRect WorkArea(TPoint) override { return TRect(0, 0, 1920, 1040); }
  int Dpi() override { return g_headlessDpi; }
  void SetCursor(TCursor c, const TCursorImage*) override { FCursor = c; }
  void SetClipboardText(const std::string& utf8) override { FClip = utf8; }
  std::string ClipboardText() override { return FClip; }

 private:
  std::string FClip;
  TCursor FCursor = crDefault;
};

}  // namespace

namespace vcl {
std::unique_ptr<IBackend> CreateHeadlessBackend() { return std::make_unique<THeadless>(); }
void SetHeadlessDpi(int dpi) { g_headlessDpi = dpi > 0 ? dpi : 96; }
}  // namespace vcl
