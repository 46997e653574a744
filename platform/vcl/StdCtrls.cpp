/*
 * Sets the stock controls' default sizes and style flags, and implements their setters, painting
 * and message handling. The panel, label, image and paint box draw on FCanvas from Paint, while
 * the radio button draws on the DC that WM_PAINT carries. The memo leaves line layout and
 * selection to an EDIT window, which it queries and drives through Perform. Its length, border and
 * read-only setters store the value first and send a message only once a handle exists;
 * CreateParams and CreateWnd apply what was stored before that.
 */
#include "StdCtrls.h"

#include <algorithm>

#include "Backend.h"

TPanel::TPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  ControlStyle << csAcceptsControls << csParentBackground << csOpaque;
  SetBounds(0, 0, 185, 41);
}

void TPanel::Paint() {
  TRect r = ClientRect();
  if (!ParentBackground()) {
    FCanvas.Brush()->Color = FColor;
    FCanvas.FillRect(r);
  }
  if (ShowCaption && !FText.empty()) {
    FCanvas.Font()->Assign(FFont);
    FCanvas.Brush()->Style = bsClear;
    uint32_t f = DT_SINGLELINE | DT_VCENTER;
    if (Alignment == taCenter) f |= DT_CENTER;
    if (Alignment == taRightJustify) f |= DT_RIGHT;
    FCanvas.DrawText(FText, r, f);
    FCanvas.Brush()->Style = bsSolid;
  }
}

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  ControlStyle << csOpaque;
  SetBounds(0, 0, 65, 17);
}

void TLabel::SetAutoSize(bool v) {
  FAutoSize = v;
  AdjustBounds();
}

// The setting has no field of its own: it is kept as the absence of csOpaque in ControlStyle.
void TLabel::SetTransparent(bool v) {
  if (v) ControlStyle >> csOpaque;
  else ControlStyle << csOpaque;
  Invalidate();
}

// The base must store the text first, as AdjustBounds measures FText.
void TLabel::SetCaption(const UnicodeString& s) {
  TGraphicControl::SetCaption(s);
  AdjustBounds();
}

// Fits the label to its text. DT_CALCRECT makes DrawText grow the rectangle instead of drawing, on
// a scratch bitmap's canvas, so this works outside a paint. With WordWrap the width is fixed and
// only the height follows the text.
void TLabel::AdjustBounds() {
  if (!FAutoSize) return;
  TBitmap scratch;
  scratch.SetSize(1, 1);
  TCanvas* c = scratch.Canvas();
  c->Font()->Assign(FFont);
  TRect r(0, 0, WordWrap ? FWidth : 0, 0);
  uint32_t f = DT_CALCRECT;
  if (WordWrap) f |= DT_WORDBREAK;
  if (!ShowAccelChar) f |= DT_NOPREFIX;
  // An empty caption is measured as a space, so the label keeps the height of one line.
  c->DrawText(FText.empty() ? u" " : FText, r, f);
  int w = WordWrap ? FWidth : r.Width();
  int l = FLeft;
  // Keeps the right edge in place: at left 100 and width 65, a text 40 wide moves the left to 125,
  // and the edge stays at 165.
  if (Alignment == taRightJustify && !WordWrap) l = FLeft + FWidth - w;
  SetBounds(l, FTop, w, r.Height());
}

void TLabel::Dispatch(TMessage& m) {
  if (m.Msg == CM_FONTCHANGED) {
    AdjustBounds();
    return;
  }
  TGraphicControl::Dispatch(m);
}

void TLabel::Paint() {
  TRect r = ClientRect();
  if (!Transparent()) {
    FCanvas.Brush()->Color = FColor;
    FCanvas.FillRect(r);
  }
  FCanvas.Brush()->Style = bsClear;
  FCanvas.Font()->Assign(FFont);
  uint32_t f = WordWrap ? uint32_t(DT_WORDBREAK) : uint32_t(DT_SINGLELINE);
  if (!ShowAccelChar) f |= DT_NOPREFIX;
  if (Alignment == taCenter) f |= DT_CENTER;
  if (Alignment == taRightJustify) f |= DT_RIGHT;
  if (!Enabled()) FCanvas.Font()->SetColor(clGray);
  TRect tr = r;
  if (Layout != tlTop) {
    TRect calc(0, 0, r.Width(), 0);
    FCanvas.DrawText(FText, calc, f | DT_CALCRECT);
    // Capping at the label's height keeps the top from going negative. In a label 40 high, text 17
    // high starts at 11 when centred and at 23 at the bottom.
    int h = std::min(calc.Height(), r.Height());
    tr.Top = Layout == tlCenter ? (r.Height() - h) / 2 : r.Height() - h;
  }
  UnicodeString text = FText;
  if (EllipsisPosition == epEndEllipsis && !WordWrap && FCanvas.TextWidth(text) > r.Width()) {
    // Whole characters go until the rest and the ellipsis fit.
    while (!text.empty() && FCanvas.TextWidth(text + u"\u2026") > r.Width()) {
      text.pop_back();
      // A character outside the BMP takes two UTF-16 units. Once its second is popped, the high
      // surrogate left at the end must go too, or half a character would be drawn.
      if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
    }
    text += u"\u2026";
  }
  FCanvas.DrawText(text, tr, f);
  FCanvas.Brush()->Style = bsSolid;
}

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner) {
  ControlStyle >> csOpaque;
  SetBounds(0, 0, 105, 105);
  FPicture.OnChange = [this](TObject*) {
    // A picture without width leaves the control's size alone, so clearing it doesn't collapse an
    // AutoSize image.
    if (AutoSize && FPicture.Width() > 0) SetBounds(FLeft, FTop, FPicture.Width(), FPicture.Height());
    Invalidate();
  };
}

void TImage::Paint() {
  TGraphic* g = FPicture.Graphic();
  if (!g || g->Empty()) return;
  if (Stretch) {
    FCanvas.StretchDraw(ClientRect(), g);
    return;
  }
  int x = Center ? (FWidth - g->Width()) / 2 : 0, y = Center ? (FHeight - g->Height()) / 2 : 0;
  FCanvas.Draw(x, y, g);
}

TPaintBox::TPaintBox(TComponent* AOwner) : TGraphicControl(AOwner) {
  ControlStyle >> csOpaque;
  SetBounds(0, 0, 105, 105);
}

void TPaintBox::Paint() {
  if (OnPaint) OnPaint(this);
}

TScrollBar::TScrollBar(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 121, 17); }

vcl::TUpDown::TUpDown(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 17, 25); }

TRadioButton::TRadioButton(TComponent* AOwner) : TWinControl(AOwner) {
  ControlStyle >> csOpaque;
  ControlStyle << csParentBackground;
  FText = u"";
  TabStop = true;
  SetBounds(0, 0, 113, 17);
}

// Checking a button unchecks the other radio buttons on the same parent, so each parent forms one
// group. The nested calls pass false, which skips the loop, so they go no deeper. Unchecking picks
// no replacement.
void TRadioButton::SetChecked(bool v) {
  if (v == FChecked) return;
  FChecked = v;
  if (v && FParent) {
    for (int i = 0; i < FParent->ControlCount(); ++i)
      if (auto* o = dynamic_cast<TRadioButton*>(FParent->Controls(i)))
        if (o != this) o->SetChecked(false);
  }
  Invalidate();
}

void TRadioButton::Click() {
  // Checked before the inherited Click, so that whatever it runs already sees the new state.
  SetChecked(true);
  TWinControl::Click();
}

void TRadioButton::Dispatch(TMessage& m) {
  if (m.Msg == WM_PAINT && m.WParam) {
    // The indicator: a 13-pixel circle in the skin's colours, with a dot when checked.
    HDC dc = reinterpret_cast<HDC>(m.WParam);
    TCanvas c;
    c.SetHandle(dc);
    // Centres the circle vertically: at the default height of 17, y is 2. The dot is inset by 4 on
    // each side, leaving 5 pixels, and the text starts at 17.
    int d = 13, y = (FHeight - d) / 2;
    c.Brush()->Color = 0x00332E2A;
    c.Pen()->Color = 0x0075695E;
    c.Ellipse(0, y, d, y + d);
    if (FChecked) {
      c.Brush()->Color = 0x00D8C8BA;
      c.Pen()->Color = 0x00D8C8BA;
      c.Ellipse(4, y + 4, d - 4, y + d - 4);
    }
    if (!FText.empty()) {
      c.Font()->Assign(FFont);
      c.Brush()->Style = bsClear;
      TRect r(d + 4, 0, FWidth, FHeight);
      c.DrawText(FText, r, DT_SINGLELINE | DT_VCENTER);
    }
    // Lets go of the DC, which came with the message, before the child controls are painted on it.
    c.SetHandle(nullptr);
    PaintControls(dc, nullptr);
    return;
  }
  TWinControl::Dispatch(m);
}

void TStyleServices::DrawParentBackground(HWND h, HDC dc, const TRect* r, bool) {
  TWinControl::DrawParentBackground(FindControl(h), dc, r);
}

void TStyleServices::DrawParentBackground(TControl* c, HDC dc, const TRect* r, bool) {
  TWinControl::DrawParentBackground(c, dc, r);
}

TStyleServices* StyleServices() {
  static TStyleServices s;
  return &s;
}

TMemo::TMemo(TComponent* AOwner) : TWinControl(AOwner) {
  ControlStyle << csCaptureMouse << csClickEvents << csDoubleClicks;
  SetBounds(0, 0, 185, 89);
  SetColor(clWindow);
  TabStop = true;
}

void TMemo::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  CreateSubClass(p, u"EDIT");
  p.Style |= ES_MULTILINE | ES_AUTOVSCROLL;
  if (WantReturns) p.Style |= ES_WANTRETURN;
  if (FReadOnly) p.Style |= ES_READONLY;
  if (FScrollBars == ssVertical || FScrollBars == ssBoth) p.Style |= WS_VSCROLL;
}

void TMemo::CreateWnd() {
  TWinControl::CreateWnd();
  // A limit set before the window existed was only stored, so it is sent now.
  Perform(EM_SETLIMITTEXT, WPARAM(FMaxLength));
  // The frame's pixel, and a little air beside the text.
  int m = FBorderStyle == bsSingle ? 3 : 2;
  Perform(EM_SETMARGINS, 3, MAKELPARAM(m, m));
}

void TMemo::SetMaxLength(int n) {
  FMaxLength = n < 0 ? 0 : n;
  if (HandleAllocated()) Perform(EM_SETLIMITTEXT, WPARAM(FMaxLength));
}

void TMemo::SetScrollBars(TScrollStyle s) {
  if (s == FScrollBars) return;
  FScrollBars = s;
  // The window reads the style as it lays out; nothing it holds is lost.
  if (s == ssVertical || s == ssBoth) Style |= WS_VSCROLL;
  else Style &= ~uint32_t(WS_VSCROLL);
  Invalidate();
}

void TMemo::SetBorderStyle(TBorderStyle b) {
  // Any style but bsNone counts as bsSingle. The margins below must match those in CreateWnd.
  FBorderStyle = b == bsNone ? bsNone : bsSingle;
  if (HandleAllocated()) {
    int m = FBorderStyle == bsSingle ? 3 : 2;
    Perform(EM_SETMARGINS, 3, MAKELPARAM(m, m));
  }
  Invalidate();
}

void TMemo::SetReadOnly(bool v) {
  FReadOnly = v;
  if (HandleAllocated()) Perform(EM_SETREADONLY, v ? 1 : 0);
}

int TMemo::LineCount() { return int(Perform(EM_GETLINECOUNT)); }

UnicodeString TMemo::Line(int index) {
  LRESULT at = Perform(EM_LINEINDEX, WPARAM(index));
  if (at < 0) return {};
  LRESULT len = Perform(EM_LINELENGTH, WPARAM(at));
  return GetText().substr(size_t(at), size_t(len));
}

int TMemo::FirstVisibleLine() { return int(Perform(EM_GETFIRSTVISIBLELINE)); }

int TMemo::SelStart() {
  DWORD a = 0, b = 0;
  Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  return int(a);
}

int TMemo::SelLength() {
  DWORD a = 0, b = 0;
  Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  return int(b - a);
}

void TMemo::SetSelStart(int p) { Perform(EM_SETSEL, WPARAM(p), LPARAM(p)); }
// Keeps the start and moves the end, so set the start first: SetSelStart(5), which collapses the
// selection, then SetSelLength(3) selects 5 to 8.
void TMemo::SetSelLength(int n) {
  int a = SelStart();
  Perform(EM_SETSEL, WPARAM(a), LPARAM(a + n));
}
void TMemo::SelectAll() { Perform(EM_SETSEL, 0, -1); }

void TMemo::PaintWindow(HDC dc) {
  TWinControl::PaintWindow(dc);
  if (FBorderStyle != bsSingle || !dc) return;
  TCanvas c;
  c.SetHandle(dc);
  // The frame goes over the text already painted, so its inside must stay unfilled.
  c.Brush()->Style = bsClear;
  c.Pen()->Color = clGray;
  c.Rectangle(ClientRect());
  c.SetHandle(nullptr);
}

void TMemo::Dispatch(TMessage& m) {
  // Typing is notified by the window; a text set by the program comes as CM_TEXTCHANGED, as
  // the multi-line window notifies none.
  if ((m.Msg == CN_COMMAND && HIWORD(m.WParam) == EN_CHANGE) || m.Msg == CM_TEXTCHANGED) {
    vcl::FireEvent(OnChange, this);
    return;
  }
  TWinControl::Dispatch(m);
}
