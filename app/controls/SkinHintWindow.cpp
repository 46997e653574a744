/*
 * Draws a hint as a filled, framed box and places its window itself. ActivateHint stores the text
 * as the caption, positions and shows the window, then invalidates it so that Paint draws the new
 * caption.
 */
#include "SkinHintWindow.h"

namespace {
// The box and its frame; the text takes the screen's hint font.
const TColor kBox = 3090983, kFrame = 7826532;
}  // namespace

void TSkinHintWindow::CreateParams(TCreateParams& p) {
  THintWindow::CreateParams(p);
  // Paint draws the frame inside the client area, so a system border would double it.
  p.Style &= ~WS_BORDER;
}

void TSkinHintWindow::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  c->Font()->Assign(*Font());
  c->Brush()->Style = bsSolid;
  c->Brush()->Color = kBox;
  c->FillRect(r);
  c->Pen()->Style = psSolid;
  c->Pen()->Color = kFrame;
  c->Rectangle(r);
  c->Brush()->Style = bsClear;
  r.Left += 5;
  r.Top += 3;
  if (!Caption().empty()) c->DrawText(Caption(), r, DT_WORDBREAK | DT_NOPREFIX);
  c->Brush()->Style = bsSolid;
}

void TSkinHintWindow::ActivateHint(TRect Rect, const UnicodeString& AHint) {
  SetCaption(AHint);
  TRect r(Rect.Left - 2, Rect.Top - 2, Rect.Right + 2, Rect.Bottom + 4);
  const int w = r.Width(), h = r.Height();
  int left = r.Left, top = r.Top;
  const int vx = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int vw = GetSystemMetrics(SM_CXVIRTUALSCREEN), vh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (top + h > vh) top = vh - h;
  if (left + w > vw) left = vw - w;
  // Tested last, so a hint too wide for the screen keeps its start visible.
  if (left < vx) left = vx;
  HandleNeeded();
  // The system owns the region after this call, so it is not deleted here.
  SetWindowRgn(Handle(), CreateRectRgn(0, 0, w, h), 1);
  SetWindowPos(Handle(), HWND_TOPMOST, left, top, w, h, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  Invalidate();
}
