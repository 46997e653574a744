// The program's single-line text field: a windowed control on the system's edit window that
// paints its frame and an inset shadow itself, centres its one line vertically, shows a grey
// placeholder while it is empty and unfocused, and can take digits only, within a range.
//
// Typing follows the rules below and pasted text passes them too (cut to what MaxLength
// leaves; with NumbersOnly taken only when all digits and within NumberMax). OnChange fires
// once per change, typed or set.
#pragma once
#include "SkinKit.h"

class TLineEdit : public TWinControl {
 public:
  explicit TLineEdit(TComponent* AOwner);
  ~TLineEdit() override;
  UnicodeString ClassName() const override { return u"TLineEdit"; }

  // The window's text, or the text kept while there is no window.
  UnicodeString GetText() const override;
  // Keeps the text; with a window also shows it, shows the placeholder exactly when it is
  // empty, and fires OnChange.
  void SetText(const UnicodeString& s);
  void SetCaption(const UnicodeString& s) override { SetText(s); }
  void Clear() { SetText(u""); }
  // The control's font and the placeholder's.
  void SetTextFont(const UnicodeString& name, int size);
  TNotifyEvent OnChange;
  void SetOnChange(TNotifyEvent e) { OnChange = std::move(e); }

  // Selection and clipboard, as messages to the window (nothing without one).
  void SelectAll();
  void ClearSelection();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void Undo();
  void ClearUndo();
  bool GetCanUndo();
  int GetSelStart();
  int GetSelLength();
  UnicodeString GetSelText();
  void SetSelStart(int start);
  void SetSelLength(int length);

  // What the user may type, in characters: 1 to 500, anything else 500.
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int n);
  // The largest number typed with NumbersOnly, -1 for none.
  int NumberMax() const { return FNumberMax; }
  void SetNumberMax(int n) { FNumberMax = n; }
  // The smallest number kept on leaving the field, -1 for none; never above NumberMax.
  int NumberMin() const { return FNumberMin; }
  void SetNumberMin(int n) { FNumberMin = n > FNumberMax ? FNumberMax : n; }

  // Window styles: a change recreates the window, keeping the text.
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment a);
  TEditCharCase CharCase() const { return FCharCase; }
  void SetCharCase(TEditCharCase c);
  bool HideSelection() const { return FHideSelection; }
  void SetHideSelection(bool v);
  bool NumbersOnly() const { return FNumbersOnly; }
  void SetNumbersOnly(bool v);
  // Stored and passed on as a style; there is no OEM code page here.
  bool OEMConvert() const { return FOEMConvert; }
  void SetOEMConvert(bool v);
  // '*' shows as ●, any other character as itself, 0 plain text.
  WideChar PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(WideChar c);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v);

  UnicodeString HintText() const { return FHintText; }
  void SetHintText(const UnicodeString& s);
  TColor HintColor() const { return FHintColor; }
  void SetHintColor(TColor c);
  TColor BorderColor() const { return FBorderColor; }
  void SetBorderColor(TColor c);
  // The colour at the edge of the inset shadow, which fades into Color in four steps.
  TColor ShadowColor() const { return FShadowColor; }
  void SetShadowColor(TColor c);
  TColor ShadowRamp(int i) const { return FShadowRamp[i]; }
  TLabel* HintLabel() const { return FHintLabel; }

  void SetFocus() override;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;

 private:
  // A style of the window: a change recreates it.
  template <class T>
  void SetStyle(T& field, T value) {
    if (field == value) return;
    field = value;
    RecreateWnd();
  }
  void AdjustThisSize();
  int CellHeight();
  void ShowHintText();
  void CreateShadowColor();
  // The current text with the selection taken out, and where the selection starts.
  UnicodeString TextBesideSelection(int* selStart);
  void WMChar(TMessage& m);
  void WMKeyDown(TMessage& m);
  void WMKillFocus(TMessage& m);
  void WMEraseBkgnd(TMessage& m);
  void PasteText(UnicodeString text);

  TEditCharCase FCharCase = ecNormal;
  TColor FBorderColor = 0x005F5954, FShadowColor = 0x004C463F;
  TAlignment FAlignment = taLeftJustify;
  WideChar FPasswordChar = 0;
  UnicodeString FKeptText, FHintText;
  TColor FHintColor = 0x00594D43;
  bool FHideSelection = false, FNumbersOnly = false, FOEMConvert = false, FReadOnly = false;
  int FMaxLength = 500, FNumberMax = -1, FNumberMin = -1;
  TControlCanvas FCanvas;
  TColor FShadowRamp[4] = {};
  bool FInitialText = false;
  bool FLowSurrogateDue = false;
  TLabel* FHintLabel;
  TColor FFontColor = 0;
};

// For the layout loader (RegisterSkinControls).
void RegisterLineEditLayout();
