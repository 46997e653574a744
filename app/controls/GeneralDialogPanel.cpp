/*
 * Builds and paints a dialog's frame, title and close button, and turns presses on the caption
 * band into window moves. The close button is fed from a strip image the panel loads first, and
 * its position is worked out again after each WM_SIZE. A click on it sets the form's result,
 * closes the form, then reaches the panel's OnCanceled through OnClick. Erasing fills the
 * interior, and Paint adds the border, separators and title.
 */
#include "GeneralDialogPanel.h"

#include "LayoutValues.h"

using namespace controls;

namespace {

// The dialog's face, whatever the panel's Color; the frame, its corner pixels, the caption
// band's three separator rows and the title.
const TColor kDialogFace = 0x004D4641;
const TColor kFrame = 0x00AA9C91, kFrameCorner = 0x007E736B;
const TColor kBandLight = 0x00867E76, kBandDark = 0x00292420;
const TColor kTitle = 0x00CFB9AB;

// Rows 0 to 22 belong to the band; Paint puts the separators on rows 23, 24 and 25.
const int kBandHeight = 23;

}  // namespace

CBTPNButton::CBTPNButton(TComponent* AOwner) : TSkinButton(AOwner) { SetBounds(0, 0, 75, 25); }

void CBTPNButton::SetPngImg(const TPngImage* strip) {
  FPngImg.Assign(strip);
  FitToStrip(&FPngImg);
  FState = StateNormal;
}

void CBTPNButton::SetEnabled(bool e) {
  if (e == Enabled()) return;
  ApplyEnabled(e);
  ShowState();
}

void CBTPNButton::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->Style = bsSolid;
  c->Brush()->Color = FBackColor;
  c->FillRect(ClientRect());
  DrawStripFrame(&FPngImg, FState);
}

void CBTPNButton::Click() {
  // With no form returned, closing is skipped but OnClick still fires.
  if (TCustomForm* f = SetHoldingFormResult(this, ModalResult)) f->Close();
  TGraphicControl::Click();
}

TGeneralDialogPanel::TGeneralDialogPanel(TComponent* AOwner) : TPanel(AOwner) {
  SetColor(kDialogFace);
  LoadArt(FCloseStrip, "DialogClose");
  FCloseButton = new CBTPNButton(nullptr);
  FCloseButton->SetStateCount(3);
  FCloseButton->SetPngImg(&FCloseStrip);
  // Copied once: a later change of the panel's Color does not reach the button.
  FCloseButton->SetBackColor(Color());
  PlaceCloseButton();
  FCloseButton->SetHint(u"关闭");
  FCloseButton->ModalResult = mrCancel;
  FCloseButton->SetParent(this);
  FCloseButton->OnClick = [this](TObject*) { vcl::FireEvent(OnCanceled, this); };
  Canvas()->Font()->SetSize(9);
}

// The button was created without an owner, so the panel must delete it.
TGeneralDialogPanel::~TGeneralDialogPanel() { delete FCloseButton; }

void TGeneralDialogPanel::PlaceCloseButton() {
  // The strip holds three frames side by side. With a panel 400 wide and a strip of 90, Left is
  // 400 - 30 - 2 = 368.
  FCloseButton->SetBounds(Width() - FCloseStrip.Width() / 3 - 2, 3, FCloseButton->Width(), FCloseButton->Height());
}

void TGeneralDialogPanel::CreateWnd() {
  TPanel::CreateWnd();
  Canvas()->Font()->Assign(*Font());
}

void TGeneralDialogPanel::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
  if (x > 10 && x < Width() - 50 && y < kBandHeight) {
    // The press captured the mouse; without this release the parent's move loop would not get the
    // mouse input.
    ReleaseCapture();
    if (TWinControl* p = Parent()) {
      TPoint at = ClientToScreen(TPoint(x, y));
      p->Perform(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(at.X, at.Y));
    }
    return;
  }
  TPanel::MouseDown(b, s, x, y);
}

void TGeneralDialogPanel::Paint() {
  TCanvas* c = Canvas();
  int W = Width(), H = Height();
  c->Pen()->Style = psSolid;
  c->SetPixel(0, 0, kFrameCorner);
  c->SetPixel(W - 1, 0, kFrameCorner);
  c->SetPixel(0, H - 1, kFrameCorner);
  c->SetPixel(W - 1, H - 1, kFrameCorner);
  auto line = [c](TColor k, int x0, int y0, int x1, int y1) {
    c->Pen()->Color = k;
    c->MoveTo(x0, y0);
    c->LineTo(x1, y1);
  };
  // LineTo leaves out its end point, so this covers x 1 to W - 2 and keeps the corner pixels.
  line(kFrame, 1, 0, W - 1, 0);
  line(kFrame, 1, H - 1, W - 1, H - 1);
  line(kFrame, 0, 1, 0, H - 1);
  line(kFrame, W - 1, 1, W - 1, H - 1);
  line(kBandLight, 1, kBandHeight, W - 1, kBandHeight);
  line(kBandDark, 1, kBandHeight + 1, W - 1, kBandHeight + 1);
  line(kBandLight, 1, kBandHeight + 2, W - 1, kBandHeight + 2);
  c->Font()->SetColor(kTitle);
  c->Brush()->Style = bsClear;
  TSize e = c->TextExtent(FText);
  // Centred, then shifted by one: a 60-pixel title on a 300-pixel panel starts at 121.
  c->TextOut((W - e.cx) / 2 + 1, (kBandHeight - e.cy) / 2 + 1, FText);
  c->Brush()->Style = bsSolid;
}

void TGeneralDialogPanel::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_SIZE:
      // The window's own handling only: the panel's size handling does not run.
      DefaultHandler(m);
      PlaceCloseButton();
      return;
    case WM_ERASEBKGND: {
      TRect r = ClientRect();
      // The outermost pixel is left for Paint's frame.
      FillLogicalRect(reinterpret_cast<HDC>(m.WParam), TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1), kDialogFace);
      m.Result = 1;
      return;
    }
    case CM_FONTCHANGED:
      // The layout's font decides the title's face and size, also when set after the window.
      if (HandleAllocated()) Canvas()->Font()->Assign(*Font());
      break;
    default: break;
  }
  TPanel::Dispatch(m);
}

void RegisterGeneralDialogPanelLayout() {
  vcl::RegisterLayoutClass("TGeneralDialogPanel", [](TComponent* o) { return new TGeneralDialogPanel(o); });
}
