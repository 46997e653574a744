// The QR-code encoder bound into the program's pointer while it lives (from bin/, as start-up
// binds it), and a panel's pixels read back as a QR reader sees them.
#pragma once
#include "Module.h"
#include "OnlineFixture.h"
#include "QrReader.h"

namespace onlinetest {

class BoundQRcode {
 public:
  BoundQRcode() {
    module_ = hm::LoadModule((BinDir() + "/QRcode.so").c_str());
    EXPECT_NE(module_, nullptr);
    if (module_) EXPECT_TRUE(hm::Bind(module_, "QR_Encode", QR_Encode));
  }
  ~BoundQRcode() {
    QR_Encode = nullptr;
    if (module_) hm::FreeModule(module_);
  }

 private:
  hm::ModuleHandle module_ = nullptr;
};

// The texts a reader finds in a control as its window shows it.
inline std::vector<std::string> ReadQrOf(TControl* c) {
  TCustomForm* form = GetParentForm(c);
  auto s = Application->WindowPixels(form);
  TPoint at = form->ScreenToClient(c->ClientToScreen(TPoint(0, 0)));
  std::vector<uint8_t> grey(size_t(c->Width()) * size_t(c->Height()));
  for (int y = 0; y < c->Height(); ++y)
    for (int x = 0; x < c->Width(); ++x) {
      uint32_t p = s->Pixel(at.X + x, at.Y + y);
      grey[size_t(y * c->Width() + x)] = uint8_t(((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3);
    }
  return hmtest::ReadQrCodes(grey.data(), c->Width(), c->Height());
}

}  // namespace onlinetest
