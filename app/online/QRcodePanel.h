// The QR code panel: a ready-made module matrix drawn black on white in a thin frame, with a
// one-line caption under it. It encodes nothing; its creator asks the encoder for the matrix,
// owns it, keeps it alive while the panel shows and frees it after the panel.
#pragma once
#include "SkinControls.h"

class TQRcodePanel : public TPanel {
 public:
  // owner may be null: the creator destroys the panel then.
  TQRcodePanel(TComponent* AOwner, const UnicodeString& caption);
  UnicodeString ClassName() const override { return u"TQRcodePanel"; }

  // Set before the panel first shows: n modules a side, n × n bytes row by row, bit 0 dark.
  int32_t ModuleCount = 0;
  const uint8_t* Modules = nullptr;

  const UnicodeString& CaptionText() const { return FCaptionText; }
  void Paint() override;
  void Dispatch(TMessage& m) override;

 private:
  // White inside a frame with darker corner dots, and the caption 5 pixels above the bottom.
  void WMEraseBkgnd(TMessage& m);
  UnicodeString FCaptionText;
};

// The panel's colours, as the frame is drawn.
constexpr TColor kQrFrameCorner = 0x007E736B, kQrFrameLine = 0x00AA9C91;
