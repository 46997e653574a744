/*
 * Draws three numbers in fixed columns, splitting the work between two messages: erasing fills the
 * ground and sets the colons, while Paint writes the digits. SetPosition stores new values and
 * requests a repaint of the changed columns.
 */
#include "PlayTimePanel.h"

#include <cstdio>

#include "Globalunit.h"

namespace {
constexpr TColor kDigits = TColor(0xE5D6C9);
constexpr TColor kGround = TColor(0x58504A);
}  // namespace

TPlayTimePanel::TPlayTimePanel(TComponent* AOwner) : TPanel(AOwner) {
  ShowCaption = false;
  SetColor(kGround);
}

void TPlayTimePanel::SetUpCanvas(TCanvas* c) {
  c->Font()->SetName(u"Tahoma");
  c->Font()->SetSize(FontSize9);
  c->Font()->SetColor(kDigits);
  c->Brush()->Style = bsClear;
}

void TPlayTimePanel::CreateWnd() {
  TPanel::CreateWnd();
  SetUpCanvas(Canvas());
  SetHint(u"当前位置(节拍)");
  SetShowHint(true);
}

void TPlayTimePanel::Paint() {
  TCanvas* c = Canvas();
  SetUpCanvas(c);
  char text[16];
  static const char* const formats[3] = {"%03d", "%02d", "%03d"};
  for (int i = 0; i < 3; ++i) {
    // Fixed digit counts keep the columns steady: 7, 3 and 45 appear as 007, 03 and 045.
    std::snprintf(text, sizeof text, formats[i], values[i]);
    c->TextOut(lefts[i], 5, AnsiToWide(text));
  }
}

void TPlayTimePanel::SetPosition(int a, int b, int c) {
  const int v[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    if (values[i] == v[i]) continue;
    values[i] = v[i];
    // Before the window exists the value is just stored; the first Paint shows it.
    if (HandleAllocated()) {
      TRect r(lefts[i], 5, rights[i], 24);
      ::InvalidateRect(Handle(), &r, 0);
    }
  }
}

void TPlayTimePanel::Dispatch(TMessage& m) {
  if (m.Msg != WM_ERASEBKGND) return TPanel::Dispatch(m);
  TCanvas c;
  c.SetHandle(reinterpret_cast<HDC>(m.WParam));
  c.Brush()->Color = kGround;
  c.FillRect(ClientRect());
  SetUpCanvas(&c);
  c.TextOut(rights[0] - 6, 4, u":");
  c.TextOut(rights[1] - 6, 4, u":");
  // Tells Windows that the background is done.
  m.Result = 1;
}
