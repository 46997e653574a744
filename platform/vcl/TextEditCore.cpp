/*
 * Edits the text that the edit windows share, working on FText and the range from FStart up to,
 * but not including, FEnd. Messages enter through HandleShared, characters through SharedChar and
 * keys through SharedKey; their edits end in the window's own Replace, except for the undo, which
 * swaps the stored text in and calls TextChanged. FAnchor and FCaret keep the direction of a
 * selection while FStart and FEnd keep it sorted. The clipboard is reached through Application's
 * backend, and nothing is copied or pasted without one.
 */
#include "TextEditCore.h"

#include "Backend.h"

void TTextEditCore::Copy() {
  if (FEnd > FStart && !Hidden() && Application && Application->Backend())
    Application->Backend()->SetClipboardText(vcl::ToUtf8(FText.substr(size_t(FStart), size_t(FEnd - FStart))));
}

// A negative a drops the selection to a caret at its end; a b that is negative or past the end
// means the end of the text, so (0, -1) selects everything. The order of a and b is kept: (5, 2)
// in ten characters gives anchor 5 and caret 2, but FStart 2 and FEnd 5.
void TTextEditCore::SetSel(int a, int b) {
  int n = int(FText.size());
  if (a < 0) {
    FStart = FEnd = FAnchor = FCaret = std::min(FEnd, n);
    return;
  }
  if (b < 0 || b > n) b = n;
  a = std::min(a, n);
  FAnchor = a;
  FCaret = b;
  FStart = std::min(a, b);
  FEnd = std::max(a, b);
}

bool TTextEditCore::HandleShared(TWinControl* w, TMessage& m, bool& result) {
  result = true;
  switch (m.Msg) {
    case WM_GETTEXT:
      if (m.LParam) *reinterpret_cast<UnicodeString*>(m.LParam) = FText;
      m.Result = LRESULT(FText.size());
      return true;
    case WM_GETTEXTLENGTH: m.Result = LRESULT(FText.size()); return true;
    case EM_GETSEL:
      if (m.WParam) *reinterpret_cast<DWORD*>(m.WParam) = DWORD(FStart);
      if (m.LParam) *reinterpret_cast<DWORD*>(m.LParam) = DWORD(FEnd);
      // The packed result holds only 16 bits of each position; the two pointers receive them
      // whole.
      m.Result = MAKELONG(FStart, FEnd);
      return true;
    case EM_REPLACESEL:
      if (m.LParam) Replace(w, *reinterpret_cast<const UnicodeString*>(m.LParam), true, m.WParam != 0);
      return true;
    case EM_SETREADONLY:
      FReadOnly = m.WParam != 0;
      if (FReadOnly) w->Style |= ES_READONLY;
      else w->Style &= ~uint32_t(ES_READONLY);
      w->Invalidate();
      m.Result = 1;
      return true;
    case EM_SETLIMITTEXT: FLimit = m.WParam ? int(m.WParam) : 0x7FFFFFFE; return true;
    case EM_SETMARGINS:
      if (m.WParam & EC_LEFTMARGIN) FMarginL = LOWORD(m.LParam);
      if (m.WParam & EC_RIGHTMARGIN) FMarginR = HIWORD(m.LParam);
      LayoutChanged(w);
      return true;
    case EM_SETRECT:
      FHasRect = m.LParam != 0;
      if (FHasRect) FRect = *reinterpret_cast<const TRect*>(m.LParam);
      LayoutChanged(w);
      return true;
    case EM_GETRECT:
      if (m.LParam) *reinterpret_cast<TRect*>(m.LParam) = FormatRect(w);
      return true;
    case EM_CANUNDO: m.Result = FCanUndo ? 1 : 0; return true;
    case EM_UNDO:
    case WM_UNDO:
      // The swap leaves the text just replaced in the undo fields and FCanUndo stays set, so a
      // second undo brings that text back.
      if (FCanUndo) {
        std::swap(FText, FUndoText);
        std::swap(FStart, FUndoStart);
        std::swap(FEnd, FUndoEnd);
        FAnchor = FStart;
        FCaret = FEnd;
        TextChanged(w);
        Notify(w);
        m.Result = 1;
      }
      return true;
    case EM_EMPTYUNDOBUFFER: FCanUndo = false; return true;
    case WM_COPY: Copy(); return true;
    case WM_CUT:
      if (!FReadOnly && FEnd > FStart) {
        Copy();
        Replace(w, u"", true, true);
      }
      return true;
    case WM_CLEAR:
      if (!FReadOnly) DeleteSelection(w);
      return true;
    case WM_PASTE:
      if (!FReadOnly && Application && Application->Backend()) {
        UnicodeString t = Pasted(vcl::FromUtf8(Application->Backend()->ClipboardText()));
        // An empty paste is dropped here, since Replace would otherwise delete the selection and
        // put nothing in its place.
        if (!t.empty()) Replace(w, t, true, true);
      }
      return true;
    case WM_SETFOCUS:
      FFocused = true;
      if (Application && Application->Backend()) Application->Backend()->StartTextInput();
      w->Invalidate();
      // The message is recognised, but a false result leaves the rest of its handling to the
      // caller.
      result = false;
      return true;
    case WM_ERASEBKGND: result = false; return true;
    default: return false;
  }
}

bool TTextEditCore::SharedChar(TWinControl* w, char16_t ch) {
  TMessage again{0, 0, 0, 0};
  switch (ch) {
    case 1:
      SetSel(0, -1);
      w->Invalidate();
      return true;
    case 3: Copy(); return true;
    case 24:
      if (!FReadOnly) {
        Copy();
        DeleteSelection(w);
      }
      return true;
    // Paste and undo are sent on through Handle, so they follow the same path as the messages
    // themselves.
    case 22: again.Msg = WM_PASTE; break;
    case 26: again.Msg = WM_UNDO; break;
    case 8:
      if (FReadOnly) return true;
      // With nothing selected, the character before the caret becomes the selection; at position 0
      // Before gives 0, the range stays empty and DeleteSelection does nothing.
      if (FEnd == FStart) FStart = Before(FStart);
      DeleteSelection(w);
      return true;
    default: return false;
  }
  Handle(w, again);
  return true;
}

bool TTextEditCore::SharedKey(TWinControl* w, WPARAM key, bool shift, bool ctrl) {
  switch (key) {
    case VK_DELETE:
      if (FReadOnly) return true;
      if (shift) {
        Copy();
        DeleteSelection(w);
        return true;
      }
      // Delete reaches forward in the same way, and at the end of the text After leaves the range
      // empty.
      if (FEnd == FStart) FEnd = After(FEnd);
      DeleteSelection(w);
      return true;
    case VK_INSERT:
      if (ctrl) {
        Copy();
      } else if (shift) {
        TMessage p{WM_PASTE, 0, 0, 0};
        Handle(w, p);
      }
      return true;
    default: return false;
  }
}
