// Shared helpers of the window tests (the layer's and the controls'): a virtual clock, a form on
// screen, a log of events, pixels.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Vcl.h"

struct Log {
  std::vector<std::string> items;
  void Add(const std::string& s) { items.push_back(s); }
  std::string Join() const {
    std::string out;
    for (const auto& s : items) out += (out.empty() ? "" : ",") + s;
    return out;
  }
  void Clear() { items.clear(); }
};

// Runs the message loop in real time until done holds; false after ms (tests on the real
// engine or service, whose answers come from other threads).
template <class Done>
bool AwaitInRealTime(Done done, int ms = 20000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->UseVirtualClock(true);
    Application->InjectMouseMove(5000, 5000);
    Application->ProcessMessages();
  }
  void TearDown() override {
    Application->SetCaptureControl(nullptr);
    Application->SetFocusedControl(nullptr);
    Application->AdvanceTime(2000);  // lets any double-click window pass
    Application->ProcessMessages();
  }
  // A shown form at (100, 100).
  TForm* MakeForm(int w = 200, int h = 120) {
    auto* f = new TForm(nullptr);
    f->SetBounds(100, 100, w, h);
    f->SetColor(clBlack);
    f->Show();
    Application->ProcessMessages();
    return f;
  }
};

// The headless backend, any of whose calls a test may take over (a screen of another resolution,
// the cursors watched).
class HeadlessWith : public IBackend {
 public:
  HeadlessWith() : FBase(vcl::CreateHeadlessBackend()) {}
  const char* Name() const override { return "headless"; }
  void* CreateWindow(TWinControl* w, const TRect& r, const TWindowFlags& f) override { return FBase->CreateWindow(w, r, f); }
  void DestroyWindow(void* n) override { FBase->DestroyWindow(n); }
  void ShowWindow(void* n, bool s, bool a) override { FBase->ShowWindow(n, s, a); }
  void MoveWindow(void* n, const TRect& r) override { FBase->MoveWindow(n, r); }
  void Present(void* n, TSurface* b, const TRect& r) override { FBase->Present(n, b, r); }
  void PumpEvents(int ms) override { FBase->PumpEvents(ms); }
  void Wake() override {}
  TRect DesktopRect() override { return FBase->DesktopRect(); }
  TRect WorkArea(TPoint p) override { return FBase->WorkArea(p); }
  int Dpi() override { return FBase->Dpi(); }
  void SetCursor(TCursor c, const TCursorImage* i) override { FBase->SetCursor(c, i); }
  void SetClipboardText(const std::string& t) override { FBase->SetClipboardText(t); }
  std::string ClipboardText() override { return FBase->ClipboardText(); }

 private:
  std::unique_ptr<IBackend> FBase;
};

inline uint32_t Argb(std::shared_ptr<TSurface> s, int x, int y) { return s->Pixel(x, y) & 0xFFFFFF; }
inline uint32_t Rgb(TColor c) { return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | uint32_t(GetBValue(c)); }

// Whether the loader refuses a layout with a message that holds `want`.
inline ::testing::AssertionResult LayoutRefused(const char* text, const char* want) {
  auto* f = new TForm(nullptr);
  vcl::TLayoutBinder b;
  std::string err;
  bool loaded = vcl::LoadLayout(f, text, b, err);
  delete f;
  if (loaded) return ::testing::AssertionFailure() << "the layout loaded";
  if (err.find(want) == std::string::npos) return ::testing::AssertionFailure() << err;
  return ::testing::AssertionSuccess();
}
