// What the controls' tests share: the layer's test fixture with the controls registered, the
// pixels of a form, strips and fonts made by code.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>

#include "SkinControls.h"
#include "WindowTestSupport.h"

// Steps run one per tick of a timer (every 50 ms), for what happens inside a modal loop that the
// test then enters.
class TimerSteps {
 public:
  explicit TimerSteps(std::deque<std::function<void()>> steps) : FSteps(std::move(steps)) {
    FTimer.SetInterval(50);
    FTimer.SetOnTimer([this](TObject*) {
      if (FSteps.empty()) return FTimer.SetEnabled(false);
      auto step = FSteps.front();
      FSteps.pop_front();
      step();
    });
  }

 private:
  std::deque<std::function<void()>> FSteps;
  TTimer FTimer{nullptr};
};

class ControlsTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    RegisterSkinControls();
  }
};

// The mouse at (x, y) from a screen origin (a control's top left), through the layer's input
// path; each step runs before the next.
struct Mouse {
  TPoint origin;
  void Move(int x, int y) const {
    Application->InjectMouseMove(origin.X + x, origin.Y + y);
    Application->ProcessMessages();
  }
  void Down(int x, int y, TMouseButton b = mbLeft) const {
    Application->InjectMouseDown(b, origin.X + x, origin.Y + y);
    Application->ProcessMessages();
  }
  void Up(int x, int y, TMouseButton b = mbLeft) const {
    Application->InjectMouseUp(b, origin.X + x, origin.Y + y);
    Application->ProcessMessages();
  }
};

// `over` at alpha (of 255) over `under`, and whether two colours are that within one step a
// channel (blends round either way).
inline TColor Blended(TColor under, TColor over, int alpha) {
  auto ch = [alpha](int u, int o) { return (u * (255 - alpha) + o * alpha + 127) / 255; };
  return RGB(ch(GetRValue(under), GetRValue(over)), ch(GetGValue(under), GetGValue(over)),
             ch(GetBValue(under), GetBValue(over)));
}
inline ::testing::AssertionResult NearColour(TColor got, TColor want) {
  if (std::abs(GetRValue(got) - GetRValue(want)) <= 1 && std::abs(GetGValue(got) - GetGValue(want)) <= 1 &&
      std::abs(GetBValue(got) - GetBValue(want)) <= 1)
    return ::testing::AssertionSuccess();
  char buf[64];
  snprintf(buf, sizeof buf, "%06X, not %06X", unsigned(got), unsigned(want));
  return ::testing::AssertionFailure() << buf;
}

// The colour a control shows at (x, y) of its own coordinates (a form's: of its client area),
// as a TColor (0x00BBGGRR).
inline TColor PixelOf(TControl* c, int x, int y) {
  TPoint o = c->WindowOffset();
  uint32_t p = Application->WindowPixels(c->TopLevel())->Pixel(o.X + x, o.Y + y) & 0xFFFFFF;
  return RGB(int(p >> 16), int((p >> 8) & 255), int(p & 255));
}

// An opaque strip of `frames` frames w x h, frame i all in colours[i].
inline std::unique_ptr<TPngImage> MakeStrip(int frames, int w, int h, const TColor* colours) {
  auto png = std::make_unique<TPngImage>();
  png->SetSize(frames * w, h);
  TSurface* s = png->Surface().get();
  s->Flush();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < frames * w; ++x) {
      TColor c = colours[x / w];
      s->Row(y)[x] = 0xFF000000u | uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | uint32_t(GetBValue(c));
    }
  s->MarkDirty();
  return png;
}

// Whether any pixel of the control's rectangle r (own coordinates) has colour c.
inline bool AnyPixel(TControl* ctl, const TRect& r, TColor c) {
  auto s = Application->WindowPixels(ctl->TopLevel());
  TPoint o = ctl->WindowOffset();
  uint32_t want = uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | uint32_t(GetBValue(c));
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      if ((s->Pixel(o.X + x, o.Y + y) & 0xFFFFFF) == want) return true;
  return false;
}

// The pixel of r (own coordinates) that differs most from `ground`: the ink of a text drawn there.
inline TColor InkOf(TControl* ctl, const TRect& r, TColor ground) {
  TColor best = ground;
  int bestD = -1;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      TColor c = PixelOf(ctl, x, y);
      int d = std::abs(GetRValue(c) - GetRValue(ground)) + std::abs(GetGValue(c) - GetGValue(ground)) +
              std::abs(GetBValue(c) - GetBValue(ground));
      if (d > bestD) {
        bestD = d;
        best = c;
      }
    }
  return best;
}

// Whether a text's ink is the colour `ink` on `ground`: its strongest pixel lies on the way from
// the ground to that colour, at least three quarters of it (the edges of a glyph are blended).
inline ::testing::AssertionResult InkedWith(TControl* ctl, const TRect& r, TColor ground, TColor ink) {
  TColor got = InkOf(ctl, r, ground);
  auto channel = [](int g, int i, int c) {
    if (std::abs(i - g) < 8) return std::abs(c - g) <= 8;
    double t = double(c - g) / double(i - g);
    return t >= 0.75 && t <= 1.0 + 8.0 / std::abs(i - g);
  };
  if (channel(GetRValue(ground), GetRValue(ink), GetRValue(got)) &&
      channel(GetGValue(ground), GetGValue(ink), GetGValue(got)) &&
      channel(GetBValue(ground), GetBValue(ink), GetBValue(got)))
    return ::testing::AssertionSuccess();
  char buf[96];
  snprintf(buf, sizeof buf, "the ink is %06X, not %06X on %06X", unsigned(got), unsigned(ink), unsigned(ground));
  return ::testing::AssertionFailure() << buf;
}
