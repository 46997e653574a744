// What the one-line edit window (EditWindow.cpp) and the multi-line one (MemoWindow.cpp)
// share: the text with its selection and one undo step, the clipboard, and the messages and
// keys both answer alike. Each window lays out, paints and replaces text by its own rules.
#pragma once
#include <algorithm>

#include "Controls.h"

class TTextEditCore : public TWindowClassProc {
 protected:
  enum : uint32_t { EC_LEFTMARGIN = 1, EC_RIGHTMARGIN = 2 };

  void Notify(TWinControl* w) { w->Perform(CN_COMMAND, MAKEWPARAM(0, EN_CHANGE), LPARAM(w->Handle())); }
  void Copy();
  // The selection becomes s, within the limit; the old text kept for the undo when asked.
  virtual void Replace(TWinControl* w, UnicodeString s, bool notify, bool undoable) = 0;
  // After the undo put the old text back, or after margins or rectangle changed.
  virtual void TextChanged(TWinControl* w) { w->Invalidate(); }
  virtual void LayoutChanged(TWinControl* w) { w->Invalidate(); }
  virtual TRect FormatRect(TWinControl* w) const = 0;
  // What a paste puts in of the clipboard's text.
  virtual UnicodeString Pasted(const UnicodeString& clip) const { return clip; }
  // The positions one character before and after p.
  virtual int Before(int p) const { return std::max(0, p - 1); }
  virtual int After(int p) const { return std::min(int(FText.size()), p + 1); }
  // A shown text that is not the text (a password) is never copied.
  virtual bool Hidden() const { return false; }
  void KeepForUndo() {
    FUndoText = FText;
    FUndoStart = FStart;
    FUndoEnd = FEnd;
    FCanUndo = true;
  }

  // The messages both windows answer alike: true when m is one, with the answer in result.
  bool HandleShared(TWinControl* w, TMessage& m, bool& result);
  // Ctrl+A, C, X, V, Z and Backspace of WM_CHAR: true when ch is one of them.
  bool SharedChar(TWinControl* w, char16_t ch);
  // Delete and Insert (with Shift or Ctrl) of WM_KEYDOWN: true when key is one of them.
  bool SharedKey(TWinControl* w, WPARAM key, bool shift, bool ctrl);
  virtual void SetSel(int a, int b);
  void DeleteSelection(TWinControl* w) {
    if (FEnd > FStart) Replace(w, u"", true, true);
  }

  UnicodeString FText, FUndoText;
  int FStart = 0, FEnd = 0, FAnchor = 0, FCaret = 0, FUndoStart = 0, FUndoEnd = 0;
  bool FCanUndo = false, FReadOnly = false, FWantReturn = false;
  int FLimit = 0x7FFFFFFE;
  int FMarginL = 1, FMarginR = 1;
  bool FHasRect = false;
  TRect FRect;
  bool FFocused = false, FSelecting = false;
};
