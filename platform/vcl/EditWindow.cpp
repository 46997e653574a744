// The system's edit window: one line of text with caret, selection, clipboard and one undo
// step, driven by the edit messages.
#include <algorithm>

#include "Backend.h"
#include "ControlsPrivate.h"
#include "TextEditCore.h"

namespace {

// Adds to the shared editing core what a single line needs: alignment, sideways scrolling,
// password masking and case conversion. Positions are character indexes from 0 to FText.size().
// FStart and FEnd bound the selection in order, while FAnchor and FCaret are its fixed and moving
// ends.
class TEditProc : public TTextEditCore {
 public:
  bool Handle(TWinControl* w, TMessage& m) override;

 private:
  void Replace(TWinControl* w, UnicodeString s, bool notify, bool undoable) override;
  bool Hidden() const override { return FPassword != 0; }
  // One line takes no line break of the clipboard's.
  UnicodeString Pasted(const UnicodeString& clip) const override {
    UnicodeString one;
    for (char16_t ch : clip)
      if (ch != u'\r' && ch != u'\n') one += ch;
    return one;
  }
  // Clamps pos, so callers may pass FCaret - 1 at the start or FCaret + 1 at the end. When
  // extending, the anchor stays: anchor 5 and pos 2 select from 2 to 5 with the caret at 2.
  void MoveCaret(int pos, bool extend) {
    pos = std::clamp(pos, 0, int(FText.size()));
    if (!extend) FAnchor = pos;
    FCaret = pos;
    FStart = std::min(FAnchor, pos);
    FEnd = std::max(FAnchor, pos);
  }
  // The masked text has as many characters as FText, so a caret or selection index fits both.
  UnicodeString Shown() const {
    if (!FPassword) return FText;
    return UnicodeString(FText.size(), FPassword);
  }
  // A rectangle set explicitly wins over the client area less its margins.
  TRect FormatRect(TWinControl* w) const override {
    if (FHasRect) return FRect;
    TRect r = w->ClientRect();
    r.Left += FMarginL;
    r.Right -= FMarginR;
    return r;
  }
  int HitTest(TWinControl* w, int x);
  void Paint(TWinControl* w, HDC dc);
  // Skips blanks to the left, then the word before them: in "ab cd", 4 gives 3 and 3 gives 0.
  int WordStart(int p) const {
    while (p > 0 && FText[size_t(p - 1)] == u' ') --p;
    while (p > 0 && FText[size_t(p - 1)] != u' ') --p;
    return p;
  }
  // Skips the rest of the word and then the blanks after it, so in "ab cd" position 1 gives 3, the
  // start of the next word.
  int WordEnd(int p) const {
    int n = int(FText.size());
    while (p < n && FText[size_t(p)] != u' ') ++p;
    while (p < n && FText[size_t(p)] == u' ') ++p;
    return p;
  }

  bool FNumber = false, FNoHideSel = false;
  int FCase = 0;  // 1 upper, 2 lower
  int FAlign = 0;  // 0 left, 1 centre, 2 right
  // Zero means the text is shown as it is.
  char16_t FPassword = 0;
  // Pixels the text is shifted to the left; used for left alignment, and brought up to date by
  // Paint.
  int FScroll = 0;
};

int TextW(TWinControl* w, const UnicodeString& s) { return EditTextWidth(w, s); }

// Puts the new text in place of the selection, or at the caret when nothing is selected, and
// leaves the caret behind it. The undo state must be kept first, while the old text and selection
// still stand. Case conversion covers the letters a to z only.
void TEditProc::Replace(TWinControl* w, UnicodeString in, bool notify, bool undoable) {
  if (undoable) KeepForUndo();
  if (FCase == 1)
    for (auto& c : in) c = (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
  if (FCase == 2)
    for (auto& c : in) c = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  // The selection is about to go, so its length counts as free: limit 10, text 8 and selection 3
  // leave room for 5. The room can be negative when the text is already over the limit; then
  // nothing is inserted, but the selection is still removed.
  int room = FLimit - (int(FText.size()) - (FEnd - FStart));
  if (int(in.size()) > room) in = in.substr(0, size_t(std::max(0, room)));
  FText = FText.substr(0, size_t(FStart)) + in + FText.substr(size_t(FEnd));
  FStart = FEnd = FAnchor = FCaret = FStart + int(in.size());
  w->Invalidate();
  if (notify) Notify(w);
}

// Finds the character boundary nearest to x by measuring each prefix of the shown text. On a tie
// the left one wins, as the comparison is strict. The origin must be worked out as in Paint, or
// clicks would land beside the drawn characters.
int TEditProc::HitTest(TWinControl* w, int x) {
  TRect r = FormatRect(w);
  UnicodeString s = Shown();
  int origin = r.Left - FScroll;
  if (FAlign) {
    int tw = TextW(w, s);
    origin = FAlign == 1 ? r.Left + (r.Width() - tw) / 2 : r.Right - tw;
  }
  int best = 0, bestD = 1 << 30;
  for (int i = 0; i <= int(s.size()); ++i) {
    int px = origin + TextW(w, s.substr(0, size_t(i)));
    int d = std::abs(px - x);
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

void TEditProc::Paint(TWinControl* w, HDC dc) {
  if (!dc) return;
  bool inactive = FReadOnly || !w->Enabled();
  // The handler of this message may set the text colour, background colour and mode in dc, which
  // are read just below, so it has to come first.
  w->Perform(inactive ? CN_CTLCOLORSTATIC : CN_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), LPARAM(w->Handle()));
  TCanvas c;
  c.SetHandle(dc);
  c.Font()->Assign(*w->Font());
  c.Font()->SetColor(dc->TextColor);
  if (dc->BkMode == OPAQUE) {
    c.Brush()->Color = dc->BkColor;
    c.FillRect(w->ClientRect());
  }
  TRect r = FormatRect(w);
  UnicodeString s = Shown();
  int caretX = TextW(w, s.substr(0, size_t(FCaret)));
  int tw = TextW(w, s);
  int origin;
  if (FAlign == 1) origin = r.Left + (r.Width() - tw) / 2;
  else if (FAlign == 2) origin = r.Right - tw;
  else {
    // Scrolls just far enough to keep the caret visible: with a width of 100 and the caret at 150,
    // FScroll becomes 51 and the caret stands on pixel 99, the last one.
    if (caretX - FScroll > r.Width() - 1) FScroll = caretX - r.Width() + 1;
    if (caretX - FScroll < 0) FScroll = caretX;
    if (FScroll < 0) FScroll = 0;
    origin = r.Left - FScroll;
  }
  c.IntersectClipRect(r);
  c.Brush()->Style = bsClear;
  c.TextOut(origin, r.Top, s);
  // The whole line is already drawn; the selected part is painted over it in highlight colours, at
  // the same origin so that the characters coincide.
  if (FEnd > FStart && (FFocused || FNoHideSel)) {
    int x0 = origin + TextW(w, s.substr(0, size_t(FStart)));
    int x1 = origin + TextW(w, s.substr(0, size_t(FEnd)));
    int h = c.TextHeight(u"Ag");
    c.Brush()->Style = bsSolid;
    c.Brush()->Color = clHighlight;
    c.FillRect(TRect(x0, r.Top, x1, r.Top + h));
    c.Brush()->Style = bsClear;
    c.Font()->SetColor(clHighlightText);
    c.TextOut(x0, r.Top, s.substr(size_t(FStart), size_t(FEnd - FStart)));
  }
  if (FFocused && !FReadOnly) {
    int h = c.TextHeight(u"Ag");
    c.Brush()->Style = bsSolid;
    c.Brush()->Color = c.Font()->Color();
    c.Brush()->Color = dc->TextColor;
    c.FillRect(TRect(origin + caretX, r.Top, origin + caretX + 1, r.Top + h));
  }
  c.SelectClipRect(nullptr);
  c.SetHandle(nullptr);
}

// The shared core goes first, and its answer in shared counts only if HandleShared returns true.
// The mouse and focus cases return false even after doing their part.
bool TEditProc::Handle(TWinControl* w, TMessage& m) {
  bool shared;
  if (HandleShared(w, m, shared)) return shared;
  switch (m.Msg) {
    case WM_CREATE:
      FReadOnly = (w->Style & ES_READONLY) != 0;
      FNumber = (w->Style & ES_NUMBER) != 0;
      FWantReturn = (w->Style & ES_WANTRETURN) != 0;
      FNoHideSel = (w->Style & ES_NOHIDESEL) != 0;
      FCase = (w->Style & ES_UPPERCASE) ? 1 : (w->Style & ES_LOWERCASE) ? 2 : 0;
      FAlign = (w->Style & ES_CENTER) ? 1 : (w->Style & ES_RIGHT) ? 2 : 0;
      // A mask character set before the window is created is kept.
      if ((w->Style & ES_PASSWORD) && !FPassword) FPassword = u'*';
      return true;
    case WM_SETTEXT:
      // LParam points to a UnicodeString, not to raw characters; null empties the text. The text
      // is stored directly and not through Replace, so no case conversion or limit applies, and
      // the undo step is dropped because it belonged to the old text.
      FText = m.LParam ? *reinterpret_cast<const UnicodeString*>(m.LParam) : UnicodeString();
      FStart = FEnd = FAnchor = FCaret = 0;
      FScroll = 0;
      FCanUndo = false;
      w->Invalidate();
      m.Result = 1;
      return true;
    case EM_SETSEL:
      SetSel(int(intptr_t(m.WParam)), int(m.LParam));
      w->Invalidate();
      return true;
    case EM_SETPASSWORDCHAR:
      FPassword = char16_t(m.WParam);
      w->Invalidate();
      return true;
    case EM_SCROLLCARET: w->Invalidate(); return true;
    case WM_KILLFOCUS:
      FFocused = false;
      w->Invalidate();
      return false;
    case WM_PAINT: Paint(w, reinterpret_cast<HDC>(m.WParam)); return true;
    case WM_LBUTTONDOWN:
      if (!w->Focused() && w->CanFocus()) w->SetFocus();
      MoveCaret(HitTest(w, m.XPos()), (m.WParam & MK_SHIFT) != 0);
      FSelecting = true;
      w->Invalidate();
      return false;
    case WM_LBUTTONDBLCLK: {
      int p = HitTest(w, m.XPos());
      // Starting from p + 1 matters at the beginning of a word: in "ab cd" with p = 3,
      // WordStart(4) gives 3, where WordStart(3) would go back to 0. The selection takes the
      // blanks after the word with it.
      FAnchor = WordStart(std::min(p + 1, int(FText.size())));
      MoveCaret(WordEnd(p), true);
      w->Invalidate();
      return false;
    }
    case WM_MOUSEMOVE:
      if (FSelecting && (m.WParam & MK_LBUTTON)) {
        MoveCaret(HitTest(w, m.XPos()), true);
        w->Invalidate();
      }
      return false;
    case WM_LBUTTONUP: FSelecting = false; return false;
    case WM_KEYDOWN: {
      bool shift = vcl::KeyShift().Contains(ssShift), ctrl = vcl::KeyShift().Contains(ssCtrl);
      switch (m.WParam) {
        // Without Shift or Ctrl, an arrow key first collapses a selection to its end on that side
        // instead of moving one character.
        case VK_LEFT: MoveCaret(ctrl ? WordStart(FCaret) : (!shift && FEnd > FStart ? FStart : FCaret - 1), shift); break;
        case VK_RIGHT: MoveCaret(ctrl ? WordEnd(FCaret) : (!shift && FEnd > FStart ? FEnd : FCaret + 1), shift); break;
        case VK_HOME: MoveCaret(0, shift); break;
        case VK_END: MoveCaret(int(FText.size()), shift); break;
        default:
          if (!SharedKey(w, m.WParam, shift, ctrl)) return false;
      }
      w->Invalidate();
      return true;
    }
    case WM_CHAR: {
      char16_t ch = char16_t(m.WParam);
      if (SharedChar(w, ch)) return true;
      if (ch < 0x20) return true;  // return, tab, escape: one line takes none of them
      if (FReadOnly) return true;
      if (FNumber && (ch < u'0' || ch > u'9')) {
        MessageBeep(0);
        return true;
      }
      Replace(w, UnicodeString(1, ch), true, true);
      return true;
    }
    default: return false;
  }
}

}  // namespace

// Measures through a 1x1 bitmap made on the first call and kept for the life of the program, so a
// width can be had outside painting. The font is assigned on every call because all edit windows
// share the bitmap.
int EditTextWidth(TWinControl* w, const UnicodeString& s) {
  static TBitmap* scratch = [] {
    auto* b = new TBitmap;
    b->SetSize(1, 1);
    return b;
  }();
  scratch->Canvas()->Font()->Assign(*w->Font());
  return scratch->Canvas()->TextWidth(s);
}

std::unique_ptr<TWindowClassProc> CreateEditClassProc() { return std::make_unique<TEditProc>(); }
