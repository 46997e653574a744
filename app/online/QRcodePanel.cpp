/*
 * Drawing happens in two passes: the erase message paints the white ground, frame and caption, and
 * Paint adds only the dark modules. Without a matrix, or when a module would be under one pixel,
 * just the first pass shows.
 */
#include "QRcodePanel.h"

#include "Globalunit.h"
#include "SkinKit.h"

TQRcodePanel::TQRcodePanel(TComponent* AOwner, const UnicodeString& caption)
    : TPanel(AOwner), FCaptionText(caption) {
  ShowCaption = false;
}

void TQRcodePanel::Dispatch(TMessage& m) {
  if (m.Msg == WM_ERASEBKGND) return WMEraseBkgnd(m);
  TPanel::Dispatch(m);
}

void TQRcodePanel::WMEraseBkgnd(TMessage& m) {
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  m.Result = 1;
  if (!dc) return;
  TCanvas c;
  c.SetHandle(dc);
  const int w = Width(), h = Height();
  c.Brush()->Style = bsSolid;
  c.Brush()->Color = clWhite;
  c.FillRect(TRect(1, 1, w - 1, h - 1));
  controls::DrawCornerFrame(&c, w, h, kQrFrameLine, kQrFrameCorner);
  c.Font()->Assign(*Font());
  c.Font()->SetSize(FontSize9);
  c.Font()->SetColor(clBlack);
  c.Brush()->Style = bsClear;
  TSize ext = c.TextExtent(FCaptionText);
  c.TextOut((w - ext.cx) / 2, h - 5 - ext.cy, FCaptionText);
  // Detaches the device context, which belongs to the message's sender, before the canvas is
  // destroyed.
  c.SetHandle(nullptr);
}

void TQRcodePanel::Paint() {
  const int n = ModuleCount;
  if (n <= 0 || !Modules) return;
  const int w = Width(), h = Height();
  // Whole pixels per module: width 141 and 25 modules give 125 / 25 = 5, and x0 = (141 - 125) / 2
  // = 8.
  const int s = (w - 16) / n;
  if (s <= 0) return;
  const int x0 = (w - n * s) / 2, y0 = ((h - 16) - n * s) / 2;
  TCanvas* c = Canvas();
  c->Brush()->Style = bsSolid;
  c->Brush()->Color = clBlack;
  for (int r = 0; r < n; ++r)
    for (int col = 0; col < n; ++col)
      if (Modules[size_t(r) * size_t(n) + size_t(col)] & 1)
        c->FillRect(TRect(x0 + col * s, y0 + r * s, x0 + col * s + s, y0 + r * s + s));
}
