// The program's drop-down selector. Its face is a caption button showing the chosen entry's
// text; a left press opens the list below (or above) the face: a borderless popup window owned
// by the face's parent, with a slim scroll bar of its own when not all entries fit. Choosing an
// entry closes the list, puts its text on the face and fires OnChange. The list also closes on
// Escape, on losing the focus (a press anywhere else, the user switching programs) and on a
// press outside it.
#pragma once
#include <vector>

#include "CapButton.h"

class TComboBoxItem;
class TDropListView;

// Sender: the chosen entry; Index: its position.
typedef std::function<void(TComboBoxItem* Sender, int Index)> TItemClickEvent;

// One entry: its text, a value of the user's (never read by the selector) and the handler the
// list calls when it is chosen.
class TComboBoxItem : public TObject {
 public:
  TComboBoxItem(const UnicodeString& text, TItemClickEvent onClick) : m_text(text), OnClick(std::move(onClick)) {}
  UnicodeString ClassName() const override { return u"TComboBoxItem"; }
  int32_t m_data = 0;
  UnicodeString m_text;
  TItemClickEvent OnClick;
};

// The face: the caption button, with a caption that repaints at once when it changes.
class CBCapButton : public TCapButton {
 public:
  explicit CBCapButton(TComponent* AOwner) : TCapButton(AOwner) {}
  UnicodeString ClassName() const override { return u"CBCapButton"; }
  void SetCaption(const UnicodeString& s) override;
};

// The list's scroll bar: vertical, 14 pixels wide, painted and driven by itself. Zones (equal to
// the scroll codes it sends the list): 0 up arrow, 1 down arrow, 2 track above the thumb,
// 3 track below it, 5 the thumb, -1 outside. A press sends first, then the bar moves by the
// step the list applies.
class TDropListScrollBar : public TScrollBar {
 public:
  explicit TDropListScrollBar(TDropListView* list);
  ~TDropListScrollBar() override;
  UnicodeString ClassName() const override { return u"TDropListScrollBar"; }

  // Each does nothing when the value is unchanged.
  void SetRange(int min, int max, bool redraw);
  void SetPageSize(int page, bool redraw);
  void SetPosition(int position, bool redraw);
  void GetRange(int* min, int* max) const {
    *min = FMin;
    *max = FMax;
  }
  int GetPageSize() const { return FPage; }
  int GetPosition() const { return FPosition; }
  int HitTest(int x, int y) const;
  int ThumbLength() const { return FThumbLength; }
  int ThumbTop() const { return FThumbTop; }

  void Dispatch(TMessage& m) override;

 protected:
  void PaintWindow(HDC dc) override;

 private:
  int Track() const { return Height() - 2 * Width(); }
  int LastPosition() const { return FMax - FMin - FPage + 1; }
  void CalcThumbLength();
  void CalcThumbTop();
  void ThumbLengthChanged(bool redraw);
  bool CanDraw() const;
  void DrawArrow(bool up, int frame);
  // thumbState 0 normal, 1 hover, 2 pressed; whole paints the full track.
  void DrawTrack(int thumbState, bool whole, int pressedZone);
  void ShowZone(int zone, bool hot);
  void Send(int code, int position = 0);
  void StepAsTheList(int zone);
  void Press(int x, int y);
  void Release(int x, int y);
  void Move(int x, int y, WPARAM keys);
  void RepeatTimer(TObject*);
  void DoMouseLeave(TObject*);

  TBitmap FUp, FDown;
  TControlCanvas* FCanvas;
  TTimer* FTimer;
  TDropListView* FList;
  int FMin = 0, FMax = 0, FPage = 0, FPosition = 0;
  int FThumbLength = 0, FThumbTop, FPrevThumbTop;
  int FDragStartY = 0, FDragStartPosition = 0, FDragPosition = 0;
  bool FDragging = false;
  int FPressedZone = -1, FHoverZone = -1;
  bool FPointerLeft = false, FLeaveRequested = false;
};

// The popup list: rows of ItemHeight, the hovered one lit, keys Up, Down, Enter and Escape.
class TDropListView : public TWinControl {
 public:
  explicit TDropListView(TComponent* AOwner);
  ~TDropListView() override;
  UnicodeString ClassName() const override { return u"TDropListView"; }

  TNotifyEvent OnHide, OnShow;
  int ItemHeight = 16;
  int DefItemIndex = -1;  // the selected entry, -1 none
  // 10 when empty, else ItemHeight x the rows in use.
  int ListHeight() const { return FItems.empty() ? 10 : ItemHeight * FVisible; }
  int ItemsCount() const { return int(FItems.size()); }
  int ShowItemsCount() const { return FShowItemsCount; }
  // Rebuilds the row rectangles when the value changes.
  void SetShowItemsCount(int n);

  // The entries belong to the list from here on.
  void AddItem(TComboBoxItem* item);
  void Clear();
  void RemoveItem(int index);
  TComboBoxItem* GetItem(int index) const;
  void SetFontSize(int size);
  void SetFont(const UnicodeString& name, int size);

  void UpdateVisibleCount();
  void BuildRows();
  void ShowList();
  // Nothing once hidden (hiding the focused list sends it WM_KILLFOCUS again).
  void CloseList();
  // An index that names no entry chooses nothing.
  void SelectItem(int index);
  void SetHoverIndex(int index);
  void EnsureVisible(int index);
  void ScrollTo(int first);
  void DrawItem(TComboBoxItem* item, TCanvas* canvas, bool hot, const TRect& row);

  int First() const { return FFirst; }
  int Last() const { return FLast; }
  int Hover() const { return FHover; }
  int VisibleCount() const { return FVisible; }
  int ItemAreaWidth() const { return FItemAreaWidth; }
  TDropListScrollBar* ScrollBar() const { return FScrollBar; }
  TCanvas* Canvas() { return &FCanvas; }

  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& p) override;
  void PaintWindow(HDC dc) override;
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
  void MouseMove(TShiftState s, int x, int y) override;
  void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;

 private:
  // The entry under a client point of the rows (bounds inclusive), or -1.
  int EntryAt(int x, int y) const;
  void Choose(TMouseButton b, int x, int y);
  void PaintRow(int index, bool hot);
  void KeyDownList(TMessage& m);
  void VScroll(TMessage& m);

  TControlCanvas FCanvas;
  std::vector<TRect> FRows;
  std::vector<TComboBoxItem*> FItems;
  TDropListScrollBar* FScrollBar;
  int FItemAreaWidth = 99;
  int FShowItemsCount = 10;
  HWND FPrevActive = 0;
  int FFirst = 0, FLast = 0, FHover = 0, FVisible = 0;
  TPoint FLastMouse;
};

enum TComboBoxMode { cbShowUp = 0, cbShowDown = 1 };

class TComboBoxComponent : public CBCapButton {
 public:
  explicit TComboBoxComponent(TComponent* AOwner);
  UnicodeString ClassName() const override { return u"TComboBoxComponent"; }

  TItemClickEvent OnChange;
  // Taken by the list at every opening.
  int ItemHeight = 20;
  int ShowItemCount = 5;
  TComboBoxMode ShowMode = cbShowDown;
  void SetItemHeight(int h) { ItemHeight = h; }
  void SetShowItemCount(int n) { ShowItemCount = n; }
  void SetShowMode(TComboBoxMode m) { ShowMode = m; }

  // The list's parent first, then the face's.
  void SetParent(TWinControl* p) override;
  void SetFontSize(int size) override;
  void SetFont(const UnicodeString& name, int size) override;

  TComboBoxItem* AddItem(const UnicodeString& text);
  TComboBoxItem* GetItem(int index) const { return FDropList->GetItem(index); }
  int GetItemsCount() const { return FDropList->ItemsCount(); }
  // Empties the list; the face keeps its caption.
  void Clear();
  void RemoveItem(int index);
  int GetDefaultItem() const { return FDropList->DefItemIndex; }
  // The caption and the selection, without OnChange; outside the entries: empty, -1.
  void SetDefaultItem(int index);

  TDropListView* DropList() const { return FDropList; }
  // 0 idle, 1 open, 2 closed with the pointer off the face, 3 closed with it on the face.
  int ListState() const { return FListState; }

 protected:
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
  void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;

 private:
  void DoItemClick(TComboBoxItem* item, int index);

  TDropListView* FDropList;
  bool FPointerInside = false;
  int FListState = 0;
};

// For the layout loader (RegisterSkinControls).
void RegisterComboBoxLayout();
