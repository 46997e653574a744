// The system's edit window: one line of text with caret, selection, clipboard and one undo
// step, driven by the edit messages.
#include <algorithm>

#include "Backend.h"
#include "ControlsPrivate.h"

namespace {

enum : uint32_t { EC_LEFTMARGIN = 1, EC_RIGHTMARGIN = 2 };

class TEditProc : public TWindowClassProc {
 public:
  bool Handle(TWinControl* w, TMessage& m) override;

 private:
  void Notify(TWinControl* w) {
    w->Perform(CN_COMMAND, MAKEWPARAM(0, EN_CHANGE), LPARAM(w->Handle()));
  }
  void Replace(TWinControl* w, const UnicodeString& s, bool notify, bool undoable);
  void SetSel(int a, int b) {
    int n = int(FText.size());
    if (a < 0) {
      FStart = FEnd = FAnchor = std::min(FEnd, n);
      return;
    }
    if (b < 0 || b > n) b = n;
    a = std::min(a, n);
    FAnchor = a;
    FStart = std::min(a, b);
    FEnd = std::max(a, b);
    FCaret = b;
  }
  void MoveCaret(int pos, bool extend) {
    pos = std::clamp(pos, 0, int(FText.size()));
    if (!extend) FAnchor = pos;
    FCaret = pos;
    FStart = std::min(FAnchor, pos);
    FEnd = std::max(FAnchor, pos);
  }
  UnicodeString Shown() const {
    if (!FPassword) return FText;
    return UnicodeString(FText.size(), FPassword);
  }
  TRect FormatRect(TWinControl* w) const {
    if (FHasRect) return FRect;
    TRect r = w->ClientRect();
    r.Left += FMarginL;
    r.Right -= FMarginR;
    return r;
  }
  int HitTest(TWinControl* w, int x);
  void Paint(TWinControl* w, HDC dc);
  int WordStart(int p) const {
    while (p > 0 && FText[size_t(p - 1)] == u' ') --p;
    while (p > 0 && FText[size_t(p - 1)] != u' ') --p;
    return p;
  }
  int WordEnd(int p) const {
    int n = int(FText.size());
    while (p < n && FText[size_t(p)] != u' ') ++p;
    while (p < n && FText[size_t(p)] == u' ') ++p;
    return p;
  }
  void Copy() {
    if (FEnd > FStart && !FPassword && Application && Application->Backend())
      Application->Backend()->SetClipboardText(vcl::ToUtf8(FText.substr(size_t(FStart), size_t(FEnd - FStart))));
  }

  UnicodeString FText, FUndoText;
  int FStart = 0, FEnd = 0, FAnchor = 0, FCaret = 0, FUndoStart = 0, FUndoEnd = 0;
  bool FCanUndo = false, FReadOnly = false, FNumber = false, FWantReturn = false, FNoHideSel = false;
  int FCase = 0;  // 1 upper, 2 lower
  int FAlign = 0;  // 0 left, 1 centre, 2 right
  char16_t FPassword = 0;
  int FLimit = 0x7FFFFFFE;
  int FMarginL = 1, FMarginR = 1;
  bool FHasRect = false;
  TRect FRect;
  int FScroll = 0;
  bool FFocused = false, FSelecting = false;
};

int TextW(TWinControl* w, const UnicodeString& s) { return EditTextWidth(w, s); }

void TEditProc::Replace(TWinControl* w, const UnicodeString& s, bool notify, bool undoable) {
  if (undoable) {
    FUndoText = FText;
    FUndoStart = FStart;
    FUndoEnd = FEnd;
    FCanUndo = true;
  }
  UnicodeString in = s;
  if (FCase == 1)
    for (auto& c : in) c = (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
  if (FCase == 2)
    for (auto& c : in) c = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  int room = FLimit - (int(FText.size()) - (FEnd - FStart));
  if (int(in.size()) > room) in = in.substr(0, size_t(std::max(0, room)));
  FText = FText.substr(0, size_t(FStart)) + in + FText.substr(size_t(FEnd));
  FStart = FEnd = FAnchor = FCaret = FStart + int(in.size());
  w->Invalidate();
  if (notify) Notify(w);
}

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
    if (caretX - FScroll > r.Width() - 1) FScroll = caretX - r.Width() + 1;
    if (caretX - FScroll < 0) FScroll = caretX;
    if (FScroll < 0) FScroll = 0;
    origin = r.Left - FScroll;
  }
  c.IntersectClipRect(r);
  c.Brush()->Style = bsClear;
  c.TextOut(origin, r.Top, s);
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

bool TEditProc::Handle(TWinControl* w, TMessage& m) {
  switch (m.Msg) {
    case WM_CREATE:
      FReadOnly = (w->Style & ES_READONLY) != 0;
      FNumber = (w->Style & ES_NUMBER) != 0;
      FWantReturn = (w->Style & ES_WANTRETURN) != 0;
      FNoHideSel = (w->Style & ES_NOHIDESEL) != 0;
      FCase = (w->Style & ES_UPPERCASE) ? 1 : (w->Style & ES_LOWERCASE) ? 2 : 0;
      FAlign = (w->Style & ES_CENTER) ? 1 : (w->Style & ES_RIGHT) ? 2 : 0;
      if ((w->Style & ES_PASSWORD) && !FPassword) FPassword = u'*';
      return true;
    case WM_SETTEXT:
      FText = m.LParam ? *reinterpret_cast<const UnicodeString*>(m.LParam) : UnicodeString();
      FStart = FEnd = FAnchor = FCaret = 0;
      FScroll = 0;
      FCanUndo = false;
      w->Invalidate();
      m.Result = 1;
      return true;
    case WM_GETTEXT:
      if (m.LParam) *reinterpret_cast<UnicodeString*>(m.LParam) = FText;
      m.Result = LRESULT(FText.size());
      return true;
    case WM_GETTEXTLENGTH: m.Result = LRESULT(FText.size()); return true;
    case EM_GETSEL:
      if (m.WParam) *reinterpret_cast<DWORD*>(m.WParam) = DWORD(FStart);
      if (m.LParam) *reinterpret_cast<DWORD*>(m.LParam) = DWORD(FEnd);
      m.Result = MAKELONG(FStart, FEnd);
      return true;
    case EM_SETSEL:
      SetSel(int(intptr_t(m.WParam)), int(m.LParam));
      w->Invalidate();
      return true;
    case EM_REPLACESEL:
      if (m.LParam) Replace(w, *reinterpret_cast<const UnicodeString*>(m.LParam), true, m.WParam != 0);
      return true;
    case EM_SETPASSWORDCHAR:
      FPassword = char16_t(m.WParam);
      w->Invalidate();
      return true;
    case EM_SETREADONLY:
      FReadOnly = m.WParam != 0;
      if (FReadOnly) w->Style |= ES_READONLY;
      else w->Style &= ~uint32_t(ES_READONLY);
      m.Result = 1;
      return true;
    case EM_SETLIMITTEXT: FLimit = m.WParam ? int(m.WParam) : 0x7FFFFFFE; return true;
    case EM_SETMARGINS:
      if (m.WParam & EC_LEFTMARGIN) FMarginL = LOWORD(m.LParam);
      if (m.WParam & EC_RIGHTMARGIN) FMarginR = HIWORD(m.LParam);
      return true;
    case EM_SETRECT:
      if (m.LParam) {
        FRect = *reinterpret_cast<const TRect*>(m.LParam);
        FHasRect = true;
      } else {
        FHasRect = false;
      }
      w->Invalidate();
      return true;
    case EM_GETRECT:
      if (m.LParam) *reinterpret_cast<TRect*>(m.LParam) = FormatRect(w);
      return true;
    case EM_CANUNDO: m.Result = FCanUndo ? 1 : 0; return true;
    case EM_UNDO:
    case WM_UNDO:
      if (FCanUndo) {
        std::swap(FText, FUndoText);
        std::swap(FStart, FUndoStart);
        std::swap(FEnd, FUndoEnd);
        FAnchor = FStart;
        FCaret = FEnd;
        w->Invalidate();
        Notify(w);
        m.Result = 1;
      }
      return true;
    case EM_EMPTYUNDOBUFFER: FCanUndo = false; return true;
    case EM_SCROLLCARET: w->Invalidate(); return true;
    case WM_COPY: Copy(); return true;
    case WM_CUT:
      if (!FReadOnly && FEnd > FStart) {
        Copy();
        Replace(w, u"", true, true);
      }
      return true;
    case WM_CLEAR:
      if (!FReadOnly && FEnd > FStart) Replace(w, u"", true, true);
      return true;
    case WM_PASTE:
      if (!FReadOnly && Application && Application->Backend()) {
        UnicodeString t = vcl::FromUtf8(Application->Backend()->ClipboardText());
        UnicodeString one;
        for (char16_t ch : t)
          if (ch != u'\r' && ch != u'\n') one += ch;
        if (!one.empty()) Replace(w, one, true, true);
      }
      return true;
    case WM_SETFOCUS:
      FFocused = true;
      if (Application && Application->Backend()) Application->Backend()->StartTextInput();
      w->Invalidate();
      return false;
    case WM_KILLFOCUS:
      FFocused = false;
      w->Invalidate();
      return false;
    case WM_PAINT: Paint(w, reinterpret_cast<HDC>(m.WParam)); return true;
    case WM_ERASEBKGND: return false;
    case WM_LBUTTONDOWN:
      if (!w->Focused() && w->CanFocus()) w->SetFocus();
      MoveCaret(HitTest(w, m.XPos()), (m.WParam & MK_SHIFT) != 0);
      FSelecting = true;
      w->Invalidate();
      return false;
    case WM_LBUTTONDBLCLK: {
      int p = HitTest(w, m.XPos());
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
        case VK_LEFT: MoveCaret(ctrl ? WordStart(FCaret) : (!shift && FEnd > FStart ? FStart : FCaret - 1), shift); break;
        case VK_RIGHT: MoveCaret(ctrl ? WordEnd(FCaret) : (!shift && FEnd > FStart ? FEnd : FCaret + 1), shift); break;
        case VK_HOME: MoveCaret(0, shift); break;
        case VK_END: MoveCaret(int(FText.size()), shift); break;
        case VK_DELETE:
          if (FReadOnly) break;
          if (shift) {
            Copy();
            if (FEnd > FStart) Replace(w, u"", true, true);
            break;
          }
          if (FEnd == FStart && FEnd < int(FText.size())) FEnd = FEnd + 1;
          if (FEnd > FStart) Replace(w, u"", true, true);
          break;
        case VK_INSERT:
          if (ctrl) Copy();
          else if (shift) {
            TMessage p{WM_PASTE, 0, 0, 0};
            Handle(w, p);
          }
          break;
        default: return false;
      }
      w->Invalidate();
      return true;
    }
    case WM_CHAR: {
      char16_t ch = char16_t(m.WParam);
      switch (ch) {
        case 1: SetSel(0, -1); w->Invalidate(); return true;
        case 3: Copy(); return true;
        case 24: if (!FReadOnly) { Copy(); if (FEnd > FStart) Replace(w, u"", true, true); } return true;
        case 22: { TMessage p{WM_PASTE, 0, 0, 0}; Handle(w, p); return true; }
        case 26: { TMessage p{WM_UNDO, 0, 0, 0}; Handle(w, p); return true; }
        case 8:
          if (FReadOnly) return true;
          if (FEnd == FStart && FStart > 0) FStart = FStart - 1;
          if (FEnd > FStart) Replace(w, u"", true, true);
          return true;
        default: break;
      }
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
