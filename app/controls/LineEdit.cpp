/*
 * Runs a one-line text field on top of the EDIT window class, with a frame, an inset shadow and a
 * placeholder label laid over the text area. Dispatch receives the window's messages: typed
 * characters go through WMChar and pastes through PasteText, which hold them to MaxLength and the
 * numeric rules before the edit control gets them. Text set with SetText passes none of those
 * rules, and NumberMin is applied only when the focus leaves. Until the window exists the text
 * lives in FKeptText, and the first CreateWnd hands it over. From then on the window holds the
 * text, and GetText reads it there.
 */
#include "LineEdit.h"

#include <algorithm>
#include <cmath>

#include "LayoutValues.h"

using namespace controls;

namespace {

// The field's own colours: its face by default and the placeholder's by default (the frame
// and shadow colours are properties).
const TColor kFace = 0x00C4B4A8, kPlaceholder = 0x00594D43;

enum : WPARAM { EC_LEFTMARGIN = 1, EC_RIGHTMARGIN = 2 };
const WideChar kPasswordDot = 0x25CF;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The text as a 32-bit number, as the numeric checks read it; false for anything else (a
// text only pasting or the program could have put there).
bool ReadNumber(const UnicodeString& s, int& out) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  if (i == s.size()) return false;
  int64_t n = 0;
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) return false;
    n = n * 10 + (s[i] - u'0');
    // Stopping here keeps n far from overflowing however long the text is. The bound is one above
    // INT32_MAX so that "-2147483648" still gets through; an unsigned "2147483648" passes here and
    // is refused after the loop.
    if (n > int64_t(INT32_MAX) + 1) return false;
  }
  if (negative) n = -n;
  if (n > INT32_MAX || n < INT32_MIN) return false;
  out = int(n);
  return true;
}

// True for an empty text as well.
bool AllDigits(const UnicodeString& s) {
  for (char16_t c : s)
    if (!IsDigit(c)) return false;
  return true;
}

}  // namespace

TLineEdit::TLineEdit(TComponent* AOwner) : TWinControl(AOwner), FCanvas(this) {
  // Created without an owner, so the destructor deletes it.
  FHintLabel = new TLabel(nullptr);
  FHintLabel->SetTransparent(true);
  FHintLabel->Font()->SetColor(kPlaceholder);
  // The label lies over the text area and takes the presses there, so it passes the focus on to
  // the field.
  FHintLabel->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { SetFocus(); };
  SetBounds(Left(), Top(), 124, 24);
  SetColor(kFace);
  TabStop = true;
  CreateShadowColor();
}

TLineEdit::~TLineEdit() {
  FCanvas.ReleaseDirect();
  delete FHintLabel;
}

// The styles are read from the fields each time a window is created. ES_MULTILINE is there
// although the field has one line: EM_SETRECT, with which AdjustThisSize centres the text
// vertically, works only on multi-line edit controls.
void TLineEdit::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  CreateSubClass(p, u"EDIT");
  // Indexed by TAlignment, whose order is left, right, centre; kCase below likewise follows
  // TEditCharCase.
  static const uint32_t kAlign[] = {ES_LEFT, ES_RIGHT, ES_CENTER};
  static const uint32_t kCase[] = {0, ES_UPPERCASE, ES_LOWERCASE};
  p.Style |= kAlign[FAlignment] | kCase[FCharCase] | ES_AUTOHSCROLL | ES_MULTILINE;
  if (!FHideSelection) p.Style |= ES_NOHIDESEL;
  if (FNumbersOnly) p.Style |= ES_NUMBER;
  if (FOEMConvert) p.Style |= ES_OEMCONVERT;
  if (FPasswordChar) p.Style |= ES_PASSWORD;
  if (FReadOnly) p.Style |= ES_READONLY;
}

void TLineEdit::CreateWnd() {
  TWinControl::CreateWnd();
  FHintLabel->SetParent(this);
  if (FPasswordChar) Perform(EM_SETPASSWORDCHAR, FPasswordChar == u'*' ? kPasswordDot : FPasswordChar);
  if (FReadOnly) Perform(EM_SETREADONLY, 1);
  // Only the first window takes the kept text. SetText has a window by now, so this also fires
  // OnChange.
  if (!FInitialText) {
    FInitialText = true;
    SetText(FKeptText);
  }
  SetMaxLength(FMaxLength);
  AdjustThisSize();
}

int TLineEdit::CellHeight() {
  TEXTMETRIC tm{};
  GetTextMetricsOf(*Font(), &tm);
  return tm.tmHeight;
}

void TLineEdit::AdjustThisSize() {
  // A region leaves out its right and bottom edges, hence the added pixel. The window owns the
  // region once it is set, so it is not deleted here.
  SetWindowRgn(Handle(), CreateRoundRectRgn(0, 0, Width() + 1, Height() + 1, 3, 3), 1);
  // Centres one text line: in a field 24 high with a cell height of 16 the text starts at 4. The
  // label gets the same top and the same 4 pixels at each side, so the placeholder stands where
  // typed text will.
  int top = (Height() - CellHeight()) / 2;
  TRect r = ClientRect();
  r.Left += 4;
  r.Right -= 4;
  r.Top = top;
  FHintLabel->SetBounds(r.Left, top, r.Width(), FHintLabel->Height());
  Perform(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
  Perform(EM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
}

UnicodeString TLineEdit::GetText() const { return HandleAllocated() ? TWinControl::GetText() : FKeptText; }

// Without a window the text is only kept and OnChange stays silent. With one, OnChange is fired by
// hand, because a multi-line edit control sends no EN_CHANGE for WM_SETTEXT.
void TLineEdit::SetText(const UnicodeString& s) {
  FKeptText = s;
  if (!HandleAllocated()) return;
  FHintLabel->SetVisible(s.empty());
  Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(&s));
  vcl::FireEvent(OnChange, this);
}

void TLineEdit::SetTextFont(const UnicodeString& name, int size) {
  Font()->SetName(name);
  Font()->SetSize(size);
  FHintLabel->Font()->SetName(name);
  FHintLabel->Font()->SetSize(size);
}

void TLineEdit::ShowHintText() { FHintLabel->SetVisible(GetText().empty() && !Focused()); }

void TLineEdit::SelectAll() {
  if (HandleAllocated()) Perform(EM_SETSEL, 0, -1);
}
void TLineEdit::ClearSelection() {
  if (HandleAllocated()) Perform(WM_CLEAR);
}
void TLineEdit::CopyToClipboard() {
  if (HandleAllocated()) Perform(WM_COPY);
}
void TLineEdit::CutToClipboard() {
  if (HandleAllocated()) Perform(WM_CUT);
}
// The message comes back through Dispatch to PasteText, so a paste made by the program obeys the
// same rules as one made by the user.
void TLineEdit::PasteFromClipboard() {
  if (HandleAllocated()) Perform(WM_PASTE);
}
void TLineEdit::Undo() {
  if (HandleAllocated()) Perform(EM_UNDO);
}
void TLineEdit::ClearUndo() {
  if (HandleAllocated()) Perform(EM_EMPTYUNDOBUFFER);
}
bool TLineEdit::GetCanUndo() { return HandleAllocated() && Perform(EM_CANUNDO) != 0; }

int TLineEdit::GetSelStart() {
  DWORD a = 0, b = 0;
  if (HandleAllocated()) Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  return int(a);
}

int TLineEdit::GetSelLength() {
  DWORD a = 0, b = 0;
  if (HandleAllocated()) Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  return int(b) - int(a);
}

UnicodeString TLineEdit::GetSelText() {
  UnicodeString t = GetText();
  // substr throws on a start past the end, hence the clamp; a length that runs too far is simply
  // cut.
  size_t start = std::min(size_t(GetSelStart()), t.size());
  return t.substr(start, size_t(std::max(0, GetSelLength())));
}

// Leaves an empty selection at start, so it has to come before SetSelLength: start 2, then length
// 3, selects the characters from 2 up to 5.
void TLineEdit::SetSelStart(int start) {
  if (HandleAllocated()) Perform(EM_SETSEL, WPARAM(start), start);
}

void TLineEdit::SetSelLength(int length) {
  if (!HandleAllocated()) return;
  int start = GetSelStart();
  Perform(EM_SETSEL, WPARAM(start), start + length);
  Perform(EM_SCROLLCARET);
}

// 500 is both the ceiling and the value for anything out of range: 0, -1 and 501 all become 500.
// The limit is only stored here; WMChar and PasteText enforce it.
void TLineEdit::SetMaxLength(int n) { FMaxLength = n < 1 || n > 500 ? 500 : n; }

void TLineEdit::SetAlignment(TAlignment a) {
  FHintLabel->Alignment = a;
  SetStyle(FAlignment, a);
}

void TLineEdit::SetCharCase(TEditCharCase c) { SetStyle(FCharCase, c); }
void TLineEdit::SetHideSelection(bool v) { SetStyle(FHideSelection, v); }
void TLineEdit::SetNumbersOnly(bool v) { SetStyle(FNumbersOnly, v); }
void TLineEdit::SetOEMConvert(bool v) { SetStyle(FOEMConvert, v); }
void TLineEdit::SetPasswordChar(WideChar c) { SetStyle(FPasswordChar, c); }
void TLineEdit::SetReadOnly(bool v) { SetStyle(FReadOnly, v); }

void TLineEdit::SetHintText(const UnicodeString& s) {
  if (s == FHintText) return;
  FHintText = s;
  FHintLabel->SetCaption(s);
}

void TLineEdit::SetHintColor(TColor c) {
  if (c == FHintColor) return;
  FHintColor = c;
  FHintLabel->Font()->SetColor(c);
}

void TLineEdit::SetBorderColor(TColor c) {
  // The message sent below makes Dispatch rebuild the shadow ramp and repaint.
  if (c == FBorderColor) return;
  FBorderColor = c;
  Perform(CM_COLORCHANGED);
}

void TLineEdit::SetShadowColor(TColor c) {
  if (c == FShadowColor) return;
  FShadowColor = c;
  Perform(CM_COLORCHANGED);
}

// The inset shadow fades from ShadowColor into Color along an arc-tangent curve.
void TLineEdit::CreateShadowColor() {
  // The scale is int(500 * atan(1.57)) = 501, and t runs 0, 241, 404, 501 over the four steps. The
  // first shade is therefore ShadowColor itself and the last exactly Color. A channel going from 0
  // to 200 gets 0, 96, 161, 200.
  const int m = int(500 * std::atan(1.57));
  TColor shadow = ColorToRGB(FShadowColor), face = ColorToRGB(Color());
  auto mix = [m](int from, int to, int t) { return ((m - t) * from + t * to) / m; };
  for (int i = 0; i < 4; ++i) {
    int t = int(500 * std::atan(i * 0.5233333333333333));
    FShadowRamp[i] = RGB(mix(GetRValue(shadow), GetRValue(face), t), mix(GetGValue(shadow), GetGValue(face), t),
                         mix(GetBValue(shadow), GetBValue(face), t));
  }
}

void TLineEdit::SetFocus() {
  FHintLabel->Hide();
  TWinControl::SetFocus();
}

// What remains once the selection is replaced, and where the new text will go: "12345" with "23"
// selected gives "145" and start 1. The checks on typing and pasting build on this, so typing over
// a selection works even in a full field.
UnicodeString TLineEdit::TextBesideSelection(int* selStart) {
  UnicodeString t = GetText();
  DWORD a = 0, b = 0;
  Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  size_t start = std::min(size_t(a), t.size()), end = std::clamp(size_t(b), start, t.size());
  if (selStart) *selStart = int(start);
  return t.substr(0, start) + t.substr(end);
}

// A character reaches the edit control only through TWinControl::Dispatch; a plain return drops
// it.
void TLineEdit::WMChar(TMessage& m) {
  char16_t c = char16_t(m.WParam);
  if (c < 0x20) {
    if (c == 1 || c == 3) {
      SelectAll();
      // Ctrl+C also copies what it selected (a password field refuses).
      if (c == 3) CopyToClipboard();
      return;
    }
    if (c == 22) {  // Ctrl+V: the paste passes the typing rules
      PasteFromClipboard();
      return;
    }
    // Other control characters, such as Backspace and Ctrl+X, go to the edit control unchecked.
    TWinControl::Dispatch(m);
    return;
  }
  // The second half of a character whose first half was let through.
  if (IsLowSurrogate(c)) {
    // If the first half was refused, the second goes too, so half a character never gets in.
    if (!FLowSurrogateDue) return;
    FLowSurrogateDue = false;
    TWinControl::Dispatch(m);
    return;
  }
  FLowSurrogateDue = false;
  if (c == u' ' && FNumbersOnly) return;
  int at = 0;
  UnicodeString t = TextBesideSelection(&at);
  // Spaces count too: typed text never exceeds MaxLength, nor splits a character at the limit.
  if (int(t.size()) + (IsHighSurrogate(c) ? 2 : 1) > FMaxLength) return;
  if (FNumbersOnly) {
    if (!IsDigit(c)) return;
    // With -1 there is no upper bound, and digits are limited by MaxLength alone.
    if (FNumberMax != -1) {
      int n;
      if (!t.empty()) {
        if (!ReadNumber(t, n)) return;
        // Keeps zeros from piling up in front: 0 is refused before "5" and next to "0", but
        // accepted in an empty field.
        if (c == u'0' && (at == 0 || n == 0)) return;
      }
      UnicodeString next = t;
      next.insert(size_t(at), 1, c);
      // Tests the number as it would stand after the key. With a maximum of 300, "30" accepts a
      // final 0 but not a final 1.
      if (!ReadNumber(next, n) || n > FNumberMax) return;
    }
  }
  // Set only after every check has passed, so the second half is let in only behind an accepted
  // first half.
  if (IsHighSurrogate(c)) FLowSurrogateDue = true;
  TWinControl::Dispatch(m);
}

// Line breaks are removed first, since the multi-line control underneath would keep them. The rest
// is cut to the room left, and only then put to the numeric rules, which take or refuse it whole.
void TLineEdit::PasteText(UnicodeString text) {
  if (FReadOnly) return;
  UnicodeString one;
  for (char16_t ch : text)
    if (ch != u'\r' && ch != u'\n') one += ch;
  int at = 0;
  UnicodeString t = TextBesideSelection(&at);
  int room = FMaxLength - int(t.size());
  if (room <= 0 || one.empty()) return;
  if (int(one.size()) > room) {
    one = one.substr(0, size_t(room));
    // The cut may fall inside a surrogate pair; the orphaned first half goes too, which can leave
    // nothing to insert.
    if (IsHighSurrogate(one.back())) one.pop_back();
  }
  if (FNumbersOnly) {
    if (!AllDigits(one)) return;
    if (FNumberMax != -1) {
      UnicodeString next = t;
      next.insert(size_t(at), one);
      int n;
      // Unlike typing, a paste may bring leading zeros: "007" counts as 7.
      if (!ReadNumber(next, n) || n > FNumberMax) return;
    }
  }
  // Replacing with an empty text would delete the selection, so nothing is sent then. The 1 makes
  // the paste undoable.
  if (!one.empty()) Perform(EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(&one));
}

void TLineEdit::WMKeyDown(TMessage& m) {
  if (m.WParam == VK_RETURN && TWinControl::Enabled() && !FReadOnly) MessageBeep(0);
  if (m.WParam == VK_INSERT && vcl::KeyShift().Contains(ssShift) && !vcl::KeyShift().Contains(ssCtrl)) {
    PasteFromClipboard();
    return;
  }
  TWinControl::Dispatch(m);
}

void TLineEdit::WMKillFocus(TMessage& m) {
  ShowHintText();
  TWinControl::Dispatch(m);
  UnicodeString t = GetText();
  int n;
  // The minimum has to wait until the focus leaves, because a number being typed passes through
  // smaller ones: with a minimum of 20, "25" begins as "2". Empty or unreadable text, and text
  // that fills MaxLength, stays as it is.
  if (!t.empty() && int(t.size()) < FMaxLength && FNumbersOnly && FNumberMin != -1 && ReadNumber(t, n) &&
      n < FNumberMin)
    SetText(vcl::FromUtf8(std::to_string(FNumberMin)));
  Invalidate();
}

void TLineEdit::WMEraseBkgnd(TMessage& m) {
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  // The message's device context is lent to the canvas only if it has none, and taken back at the
  // end, so the canvas does not hold on to it after the message.
  bool took = !FCanvas.HandleAllocated();
  if (took) FCanvas.SetHandle(dc);
  TRect r = ClientRect();
  FCanvas.Brush()->Style = bsSolid;
  FCanvas.Brush()->Color = Color();
  FCanvas.FillRect(r);
  FCanvas.Brush()->Color = FBorderColor;
  FCanvas.FrameRect(r);
  r = TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
  FCanvas.Brush()->Color = FShadowRamp[0];
  FCanvas.FrameRect(r);
  // Each pass draws an L, up the left side and along the top, one pixel further in. In a field of
  // 124 x 24 the first runs from (2, 21) up to (2, 2) and then right towards x = 122. The right
  // and bottom sides get only the two frames above.
  for (int i = 1; i <= 3; ++i) {
    FCanvas.Pen()->Color = FShadowRamp[i];
    FCanvas.MoveTo(r.Left + i, r.Bottom - 2);
    FCanvas.LineTo(r.Left + i, r.Top + i);
    FCanvas.LineTo(r.Right - 1, r.Top + i);
  }
  if (took) FCanvas.SetHandle(nullptr);
  m.Result = 1;
}

void TLineEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_SIZE: {
      int h = CellHeight();
      // Corrects one dimension at a time and leaves the rest to the size message the correction
      // causes. The window is laid out only once both fit: a cell height of 16 needs a height of
      // at least 20.
      if (h + 4 > Height()) SetHeight(h + 4);
      else if (Width() < 20) SetWidth(20);
      else if (HandleAllocated()) AdjustThisSize();
      return;
    }
    case WM_SETFOCUS:
      FHintLabel->Hide();
      break;
    case WM_KILLFOCUS: WMKillFocus(m); return;
    case WM_ERASEBKGND: WMEraseBkgnd(m); return;
    case WM_KEYDOWN: WMKeyDown(m); return;
    case WM_CHAR: WMChar(m); return;
    case WM_PASTE:
      if (Application && Application->Backend()) PasteText(vcl::FromUtf8(Application->Backend()->ClipboardText()));
      return;
    case CM_COLORCHANGED:
      CreateShadowColor();
      Invalidate();
      break;
    case CM_FONTCHANGED:
      // FFontColor tells a change of colour, which needs only a repaint, from a change of face or
      // size. The latter is copied to the placeholder and recreates the window, so that CreateWnd
      // centres the text anew.
      if (Font()->Color() != FFontColor) {
        FFontColor = Font()->Color();
        Invalidate();
      } else {
        FHintLabel->Font()->SetName(Font()->Name());
        FHintLabel->Font()->SetHeight(Font()->Height());
        RecreateWnd();
      }
      return;
    case CN_COMMAND:
      if (HIWORD(m.WParam) == EN_CHANGE) {
        // Text is drawn with a transparent background, so the field is repainted to clear the old
        // characters.
        Invalidate();
        vcl::FireEvent(OnChange, this);
      }
      return;
    case CN_CTLCOLOREDIT:
    // An edit control that is read-only or disabled asks for its colours with the static message,
    // so both are answered here.
    case CN_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(m.WParam);
      if (m.Msg == CN_CTLCOLORSTATIC || dc->TextColor != Font()->Color()) SetTextColor(dc, Font()->Color());
      SetBkMode(dc, TRANSPARENT);
      m.Result = 0;
      return;
    }
    default: break;
  }
  TWinControl::Dispatch(m);
}

void RegisterLineEditLayout() {
  vcl::RegisterLayoutClass("TLineEdit", [](TComponent* o) { return new TLineEdit(o); });
  // Returns true only when the key is known and the value is of the right kind; otherwise the
  // field is left unchanged.
  vcl::RegisterPropertySetter([](TComponent* c, const std::string& key, const vcl::TLayoutValue& v) {
    auto* e = dynamic_cast<TLineEdit*>(c);
    if (!e) return false;
    int n;
    bool on;
    UnicodeString s;
    if (key == "BorderColor" && vcl::LayoutInt(v, n)) return e->SetBorderColor(n), true;
    if (key == "ShadowColor" && vcl::LayoutInt(v, n)) return e->SetShadowColor(n), true;
    if (key == "Alignment" && vcl::LayoutEnum(v, {"taLeftJustify", "taRightJustify", "taCenter"}, n))
      return e->SetAlignment(TAlignment(n)), true;
    if (key == "CharCase" && vcl::LayoutEnum(v, {"ecNormal", "ecUpperCase", "ecLowerCase"}, n))
      return e->SetCharCase(TEditCharCase(n)), true;
    if (key == "HideSelection" && vcl::LayoutBool(v, on)) return e->SetHideSelection(on), true;
    if (key == "HintText" && vcl::LayoutText(v, s)) return e->SetHintText(s), true;
    if (key == "HintColor" && vcl::LayoutInt(v, n)) return e->SetHintColor(n), true;
    if (key == "MaxLength" && vcl::LayoutInt(v, n)) return e->SetMaxLength(n), true;
    if (key == "NumbersOnly" && vcl::LayoutBool(v, on)) return e->SetNumbersOnly(on), true;
    if (key == "OEMConvert" && vcl::LayoutBool(v, on)) return e->SetOEMConvert(on), true;
    // An empty text turns the password character off; more than one character is refused.
    if (key == "PasswordChar" && vcl::LayoutText(v, s) && s.size() <= 1) return e->SetPasswordChar(s.empty() ? 0 : s[0]), true;
    if (key == "ReadOnly" && vcl::LayoutBool(v, on)) return e->SetReadOnly(on), true;
    if (key == "NumberMax" && vcl::LayoutInt(v, n)) return e->SetNumberMax(n), true;
    if (key == "NumberMin" && vcl::LayoutInt(v, n)) return e->SetNumberMin(n), true;
    return false;
  });
}
