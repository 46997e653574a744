// The item list: owner-drawn text entries of one height on a panel, a selected and a hovered
// entry, the skinned vertical bar when not every entry fits, and a click handler per entry.
// Users fill it (Clear, AddItem, then SetSelectedItemIndex or UpdateScrollBar) and react to
// the entry's handler; the selection survives scrolling and Clear forgets it.
#pragma once
#include <vector>

#include "SkinScrollBarUnit.h"

class TListPanel;
typedef std::function<void(TListPanel* Sender, int Index)> TListPanelItemClick;

class TListPanelItem : public TObject {
 public:
  TListPanelItem(const UnicodeString& caption, TListPanelItemClick handler)
      : Caption(caption), OnItemClicked(std::move(handler)) {}
  UnicodeString ClassName() const override { return u"TListPanelItem"; }
  int Tag = 0;
  UnicodeString Caption;
  TListPanelItemClick OnItemClicked;
};

class TListPanel : public TPanel {
 public:
  explicit TListPanel(TComponent* Owner);
  ~TListPanel() override;
  UnicodeString ClassName() const override { return u"TListPanel"; }

  // Row height in pixels.
  int ItemHeight = 20;
  int SelectedItemIndex() const { return FSelected; }
  // Selects and shows entry i (-1, or one outside, selects none); the entry's handler does not run.
  void SetSelectedItemIndex(int i);
  int ItemsCount() const { return GetItemsCount(); }
  int GetItemsCount() const { return int(FItems.size()); }

  // Takes the entry; nothing is recounted or shown until UpdateScrollBar or a selection.
  void AddItem(TListPanelItem* item);
  void Clear();
  TListPanelItem* GetItem(int index) const;
  void SetFont(const UnicodeString& name, int size);
  // Counts the rows that show, keeps the selection in view, sets the bar, paints at once.
  void UpdateScrollBar();

  TSkinScrollBar* ScrollBar() const { return FScrollBar; }
  int FirstRow() const { return FFirst; }
  int Capacity() const { return FCapacity; }
  int HoverRow() const { return FHover; }

  void Paint() override;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateWnd() override;
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
  void MouseMove(TShiftState s, int x, int y) override;
  void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;

 private:
  enum RowState { RowHover = 1, RowSelected = 2, RowNormal = 3 };
  int RowHeight() const { return ItemHeight > 0 ? ItemHeight : 1; }
  void PlaceBar();
  void ScrollTo(int f);
  void DrawRow(int index, int state);
  void DrawItem(TListPanelItem* entry, TCanvas* canvas, int state, const TRect& r);
  bool InView(int index) const { return index >= FFirst && index < FLast; }
  // The entry under (x, y), or -1.
  int EntryAt(int x, int y) const;

  bool FButtonHeld = false;
  TRect FItemArea;
  std::vector<TListPanelItem*> FItems;
  TSkinScrollBar* FScrollBar;
  int FSelected = -1;
  int FFirst = 0, FLast = 0, FHover = -1, FCapacity = 0, FVisible = 0;
  TPoint FLastMouse{-1, -1};
};

// For the layout loader (RegisterSkinControls): ItemHeight, SelectedItemIndex.
void RegisterListPanelLayout();
