// Shared helpers of the window tests (the layer's and the controls'): a virtual clock, a form on
// screen, a log of events, pixels.
#pragma once
#include <gtest/gtest.h>

#include <string>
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
